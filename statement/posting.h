// The posting record: one row of `td01`, one posting of one day's statement of one budget
// account. The working copy `opinf.dbf` has the same fields followed by `rasd` and `rasd1`.
#pragma once

#include <vector>

#include "platform/dbf/dbf.h"

namespace orve::statement {

// Index tags of `td01`. `td` finds the stored row of a working-copy row (the store evaluates
// the same expression on the working copy, whose fields have the same names): statement date,
// account, bank, memorial order and row number. `dord` orders the postings for the document
// registers: date, then the number of the primary document.
inline constexpr const char* kTdTag = "td";
inline constexpr const char* kTdTagKey = "dtos(dv)+chet+nbank+nord+str(n_zap,5)";
inline constexpr const char* kDordTag = "dord";
inline constexpr const char* kDordTagKey = "dtos(dv)+nd0";

// Field list of `td01` as the database structure installs it. Code fields are as wide as the
// classifier fields they are checked against (refdata/widths.h).
std::vector<DbfField> td01Fields();
// Field list of the working copy: every field of `td01`, then `rasd` and `rasd1`.
std::vector<DbfField> opinfFields(int rasdWidth = 28);

}  // namespace orve::statement
