// The cash-expense change-over (`bcakk` of the standard settings): a database that moves to
// accounting of disposals by cash expenses rewrites its financing, once, as accumulation on the
// personal accounts.
//
// The on-demand copy of the database into its COPY folder is made first, exactly as the
// service page makes it; when it cannot be made (a file held by another workstation, a failed
// archive) nothing more is done. The expense postings (rows of `td01` with a section code on
// either side) give two sets of accumulation entries, A and B (`accumulationEntries`), kept in
// the work tables q01 and q02 of the workstation folder. Then, after the questions and the
// browse of B, one transaction under the file lock of `td01` either marks the expense postings
// deleted or empties their transfer codes, appends A and B, and adds B's budget accounts that
// `bsporg1` lacks. A failure leaves both tables as they were and says so; the success message
// comes only after the commit. The observer role cannot run it.
#pragma once

#include <QString>
#include <functional>
#include <vector>

#include "platform/dbf/dbf.h"

namespace orve::versions {

// True for a row that carries a section code of an expense code on the debit (`rasdr`) or the
// credit side (`rasdr1`) and is not deleted.
bool isExpensePosting(const DbfRecord& r);

struct AccumulationEntries {
  std::vector<DbfRecord> a, b;
};
// The entries A and B of the expense postings (rows of a table with the fields of `td01`),
// with the credit account `akk`.
AccumulationEntries accumulationEntries(const std::vector<DbfRecord>& postings, const QString& akk);

struct ChangeOverHooks {
  // Shows the entries B (the work table q02) and returns when the user has closed the browse.
  // Default: a plain browse over the main window, when the program has one.
  std::function<void(DbfTable& entriesB)> browse;
  // Called after each row appended to `td01` or `bsporg1` (tests break the change-over there).
  std::function<void(int appended)> afterAppend;
};
ChangeOverHooks& changeOverHooks();

enum class ChangeOverResult { Refused, NoCopy, Declined, Busy, Failed, Done };
ChangeOverResult cashChangeOver();

}  // namespace orve::versions
