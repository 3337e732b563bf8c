// Rewriting a whole table by a new file: the rows a step keeps are written into a complete,
// synced file beside the table, with its tags built, and that file is renamed over the table.
// The old table is held exclusively from the start through the rename and the new one from
// its creation, so no other workstation opens either in between; a failure before the rename
// leaves the table as it was, and a killed run leaves at most the unfinished file beside it
// (a "~rw_" name, removed by the next rewrite).
#pragma once

#include <QString>
#include <functional>
#include <vector>

#include "platform/dbf/dbf.h"

namespace orve::refdata {

// Opens the table at `realPath` exclusively (FileInUse when another workstation has it open)
// and lets `fill` append the new rows to `out` (the table's layout; deletion marks as given)
// while reading `old`; `fill` returning false leaves the table as it was. The tags of the old
// table are built anew over the new rows. True when the table was replaced.
bool rewriteTable(const QString& realPath, const std::function<bool(DbfTable& old, DbfTable& out)>& fill);


}  // namespace orve::refdata
