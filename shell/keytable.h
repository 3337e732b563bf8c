// The key table `tklab.dbf` of the program folder: the keys of the program and what they do,
// with a new key the user may choose for each (`nkla`). A table of the older three-field layout
// is converted when first shown.
#pragma once

#include <QString>

namespace orve::shell::keytable {

// Re-creates a three-field table with `nom` C(3) and `nkla` C(10), the rows in their physical
// order numbered "0" to "9", then "224", "225", …; returns true when it converted.
bool convert(const QString& realPath);
// After the window: `f1` / `f2` take the new key of the rows F1 and F2 when it is filled.
void applyNewKeys(const QString& realPath);
// The row numbers of the conversion: 0..9 as themselves, then 224 upward.
QString rowNumber(int index);

}  // namespace orve::shell::keytable
