// The keyword table of the description-driven import: the fixed list of captions and result
// fields every column map of xl_compv.dbf is made from. `mas_bas` builds it whenever the import
// form opens, in memory (33 entries, the last four blank, kept until the program ends: the
// description editor and the import run read it after the form has closed) and as `qmas.dbf`
// of the workstation folder (one record per filled entry, written aside and swapped in).
//
// A map row belongs to an entry when its result field equals `masc` and the first 50 characters
// of its caption equal `masi`. `masl` is the width the import cuts the column's text to (empty
// for "ЦСР": the target-item width plus one); `masv` the further result fields, each followed by
// a comma, that the result must carry whenever this field is mapped.
#pragma once

#include <QString>
#include <vector>

#include "import/editors.h"
#include "platform/dbf/dbf.h"

namespace orve::import {

struct KeywordEntry {
  QString masi, masc, masl, masv;
};

// The 33 entries as the last `mas_bas` left them; empty before the first.
const std::vector<KeywordEntry>& max_ar();
// Builds the table in memory and writes `qmas.dbf` (masi C(50), masc C(10), masl C(3),
// masv C(50)) into the workstation folder. Throws orve::Error when the file cannot be written;
// the table in memory stands either way.
void mas_bas();
std::vector<DbfField> qmasFields();
// The captions and fields the description editor makes its maps from.
std::vector<Keyword> editorKeywords();

}  // namespace orve::import
