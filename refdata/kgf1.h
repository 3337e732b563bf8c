// kgf1: the F1 pick-list of the ledger, opening-balance and debt-book settings browses. On the
// field under the cursor of the current row it opens the classifier of that code (budget
// accounts, revenue codes, deficit sources, the chart of accounts) and writes the chosen code,
// formatted for the browse, into the row on Ctrl+W. In the ledger by budget codes ("kgp") the
// account only shows the chart's entries of that account, and sources open nothing.
//
// It follows the pick-list protocol of refdata/picklist.h; while a list is open `mgrbrw` is
// "obkla" and `basa` names the list's table.
#pragma once

#include <QString>

namespace orve::refdata {

// The F1 key command of the current browse.
void kgf1();
// A row kind kgf1 will not look up.
bool kgf1Refuses(const QString& vo);

// Puts "kgf1" into the command registry.
void registerLedgerLists();

}  // namespace orve::refdata
