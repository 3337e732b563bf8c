// The recalculation "!" and import buttons of the record tool bar for the report browses.
//
// "!" recomputes the totals rows of the table the open browse shows, chosen by the browse
// name `mgrbrw` (and, for the securities book, by the report form `rbasa`): the statement of
// balances `kgf2`, the debt books `dolgp` and `dolg1` (the table named by `imsel`), the
// securities book (`rbasa` "zaim", or the browse "zaima") and the credit statement `kuifd`; in the journals of
// transfer balances `veddkd1`/`veddkd2` it opens the journal of expense codes (expcodes.h).
// Totals rows are told apart by their marker texts and are never deleted; every computed totals
// row updates its match or is appended, so a click repeated gives the same table.
//
// The import button: in `kg` (a chief administrator's opening balances of the ledger) it
// refills the shown table from the statement balances `ispol\ved00.dbf`; in `kgf2` it opens the
// file import form; in any other browse it does nothing.
//
// Every write to a table runs under its file lock in one transaction, so a workstation killed
// midway leaves the table as it was.
#pragma once

#include <QString>
#include <functional>
#include <memory>

#include "platform/dbf/dbf.h"
#include "platform/mem/varstore.h"

namespace orve::shell {

inline Var<QString> imsel{"imsel"};  // the alias of the debt table of the debt-book browses

// The branches, each over the table of its browse.
void recalcBalances(DbfTable& t);    // kgf2
void recalcDebtBook(DbfTable& t);    // dolgp
void recalcLowerDebt(DbfTable& t);   // dolg1 (creditor in `korg`, or `korgp`)
void recalcSecurities(DbfTable& t);  // zaim
void recalcCredits(DbfTable& t);     // kuifd

// The ledger's opening balances from the statement balances: `q16` emptied and filled with the
// sums of `ved00` by kind, account, code and department (accounts marked "-" in `korg1` of
// `bsporg1` left out) and one balancing row on "1 401 30 000". Returns the rows written.
int importOpeningBalances(DbfTable& q16, DbfTable& ved00, DbfTable* bsporg1);

// The presses (the default ones of every record tool bar once registered).
void bcrachbutton();
void bcimpbutton();

// The counterparties' accounts `bsporg1` of the database (its container, else the database
// folder), nullptr when there is none.
std::unique_ptr<DbfTable> openCounterparties();

// Puts the two presses on every record tool bar made from now on.
void registerRecalc();

}  // namespace orve::shell
