#pragma once
// The working copy `opinf.dbf` as the writers of imported documents build it: a copy left in
// the workstation folder that the opening would not replace without a word (a live row of a
// non-zero amount, or a file that cannot be read) is first moved to opinf_<yyyymmddhhmmss>.dbf,
// never lost; then the new copy is written whole beside its name and renamed into place, so an
// interrupted build leaves no half-written copy. The opening takes it over with `rfbd` "opinf".

#include <QString>
#include <functional>
#include <vector>

#include "platform/dbf/dbf.h"

namespace orve::statement {

// Returns the real path the earlier copy was moved to (empty when there was none to keep).
// `nineChar` and `year` are the opening's test of a live row (9-character chart: of the year).
QString buildWorkingCopy(const QString& realPath, const std::vector<DbfField>& fields, bool nineChar, int year,
                         const std::function<void(DbfTable&)>& fill);

}  // namespace orve::statement
