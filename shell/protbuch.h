// The statement journal protbuch.dbf of the database folder: one row per opening of a day's
// statement by a workstation (who, when, which date and account, control sums and counts when
// opened and when stored, when work ended). A row without `timk` marks a statement being worked
// on. Other writers create it with `kc` and `kcz` as N(4,0); every reader takes either form.
//
// proto() keeps the file in the layout below. It rebuilds only when it gets the journal for
// itself (exclusive open): the rows not marked deleted are written into a new file beside the
// journal, which is then renamed over it, so a row appended meanwhile cannot be lost and a
// failure leaves the old file as it was. A journal another workstation has open is left alone.
#pragma once

#include <QString>
#include <vector>

#include "platform/dbf/dbf.h"

namespace orve::shell {

// The fourteen fields in their order.
std::vector<DbfField> journalFields();

enum class ProtoResult {
  NoFolder,  // no database folder known, or it does not exist
  Created,   // there was no journal: an empty one was made
  Rebuilt,   // rewritten in the layout without its deleted rows
  InUse,     // held by another workstation (or open in this run): left as it was
  Skipped,   // a journal without a numeric `kc`: left as it was
  Failed,    // reading, writing or swapping failed: the old file stays as it was
};

// Run by the start-up. Never throws: the start-up goes on whatever happens here. Leaves the
// current work area as it was.
ProtoResult proto();

}  // namespace orve::shell
