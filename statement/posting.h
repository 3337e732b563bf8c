// The posting record: one row of `td01`, one posting of one day's statement of one budget
// account. The working copy `opinf.dbf` has the same fields followed by `rasd` and `rasd1`.
#pragma once

#include <vector>

#include "platform/dbf/dbf.h"

namespace orve::statement {

// Field list of `td01` as the database structure installs it.
std::vector<DbfField> td01Fields();
// Field list of the working copy: every field of `td01`, then `rasd` and `rasd1`.
std::vector<DbfField> opinfFields(int rasdWidth = 28);

}  // namespace orve::statement
