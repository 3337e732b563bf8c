// kgf1: the F1 pick-list of the ledger, opening-balance and debt-book settings browses. On the
// field under the cursor of the current row it opens the classifier of that code (budget
// accounts, revenue codes, deficit sources, the chart of accounts) and writes the chosen code,
// formatted for the browse, into the row on Ctrl+W. In the ledger by budget codes ("kgp") the
// account only shows the chart's entries of that account, and sources open nothing.
//
// It follows the pick-list protocol of refdata/picklist.h; while a list is open `mgrbrw` is
// "obkla" and `basa` names the list's table. Each list table is opened shared in a work area
// of its own beside any the session has ("<table>_f1") and stays open for the lists that follow.
#pragma once

#include <QString>

namespace orve::refdata {

// The F1 key command of the current browse.
void kgf1();
// Whether a chosen revenue code goes into `bk` after its administrator and a blank (the general
// ledger of a date keeps administrators in the code, not in `ved`). Off unless the browse sets it.
void setCodeWithDepartment(bool on);
// A row kind kgf1 will not look up.
bool kgf1Refuses(const QString& vo);

// The F1 key command of the statement of balances on 1 January ("kgf2"): organisations'
// accounts, revenue codes with their additional classification and kind of funds, sources,
// accounts and the contracts of the row's organisation. Print, sum and "!" are hidden while
// a list is open; afterwards the down arrow adds a row to the statement.
void kgf2();
// A row kgf2 will not look up: a kind outside "1"-"3" with an account longer than 4 characters.
bool kgf2Refuses(const QString& vo, const QString& ndnk);

// Puts "kgf1" and "kgf2" into the command registry.
void registerLedgerLists();

}  // namespace orve::refdata
