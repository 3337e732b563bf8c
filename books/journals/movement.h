// Journals 10 "Журнал движения трансфертов" and 11 "Журнал доходов будущих периодов" of a chief
// administrator (`Command34`, `Command35` on page 2), both into `q48` of the workstation folder,
// and the option controls of page 2 beside them (`Check6`, the notice's `Optiongroup3`,
// `Check19` to `Check23`).
//
// Journal 10 follows each transfer (KOSGU, revenue code, MBT code, type of funds) through the
// deferred-income accounts: opening balance, accrued, received (with returned residues re-coded
// to the transfer they were confirmed for), used, not received, plan corrections, not used and
// the closing of the year; journal 11 shows the deferred income of the next three years by year
// of recognition and account. Amounts stay in roubles as the postings hold them, whatever unit
// the page names, so the titles end "(В руб.)". A missing `ispol\ved00.dbf` gives the journals
// without opening balances.
#pragma once

#include <QString>

namespace orve::books::journals {

struct JournalsPage;

// Runs journal 10; F1 on its column of MBT codes opens the notice of form 0504805.
bool journalOfTransfers();
// Runs journal 11.
bool journalOfDeferredIncome();
// Captions and tooltips of the transfer journals' options on the page.
void wireTransferOptions(JournalsPage& p);
// Puts the presses of `Command34` and `Command35` into the command registry.
void registerTransferJournals();

}  // namespace orve::books::journals
