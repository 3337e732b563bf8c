// vidot: the F1 pick-list of a row of the organisations classifier `bsporg1`. On `inn` it lists
// the distinct tax numbers, on `nrs1`/`nomb1` the consolidated accounts, and on `korg1` the sets
// of report forms the organisation submits (`vidot.DBF` of the database folder, created with
// five sets when missing, edited in the list: each column 0 or 1). The set is written into
// `korg1` as its five digits separated by commas ("1,0,0,1,0").
//
// It follows the pick-list protocol of refdata/picklist.h in a reduced form: `mgrbrw` and the
// owner's F1 stay as they are. No browse binds it yet.
#pragma once

#include <QString>

namespace orve::refdata {

void vidot();

// The real path of `vidot.DBF`, created first when missing: a complete file built under a name
// of its own and renamed into place only when no other workstation made it meanwhile.
QString ensureVidot();

}  // namespace orve::refdata
