// The region's securities, for the credits form's "Импорт Excel" of section 3 on the whole
// installation (`Options::full`).
#pragma once

#include <QString>

namespace orve::demo {

// The workbook of the region's bond issues in the layout the securities import reads: headings in
// rows 1 to 6, one issue a row from row 7 in columns B to Y (the register's 24 columns), and the
// row "ИТОГО" in column B closing the data.
QString securitiesWorkbook(const QString& db);
void laySecuritiesWorkbook(const QString& db, int year);

}  // namespace orve::demo
