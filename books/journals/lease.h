// Journal 12 "Журнал учета арендной платы" of a chief administrator (`Command36` on page 2)
// into `q12`, and its F1 card `zhurnal12` into `q17`, both in the workstation folder.
//
// The journal follows lease income by KOSGU, revenue code, additional classification, lessee
// and contract through the accounts 1 401 49 12x (deferred income of later years), 1 401 41 12x
// (of the current year), 1 401 10 12x (income of the year), 1 205 2x (settlements) and
// 1 210 02 12x (settlements with the finance body), over `ndr` to `kdr`. A lessee is named by the
// first `bsporg1` row by key with its account, so an account held under several banks counts
// once. A missing `ispol\ved00.dbf` gives no opening balances. Amounts in roubles as stored.
//
// The card lists what the journal counted in the cell, as the journal counted it (a posting
// against the column's direction shows and counts negative), so its "ИТОГО" equals the cell.
#pragma once

namespace orve::books::journals {

// Runs journal 12; F1 on its amount columns opens the card.
bool leaseJournal();
// Puts the press of `Command36` into the command registry.
void registerLeaseJournal();

}  // namespace orve::books::journals
