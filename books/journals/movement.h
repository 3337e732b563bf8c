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

#include <QDate>
#include <QString>
#include <functional>

#include "platform/core/decimal.h"

namespace orve::books::journals {

struct JournalsPage;
struct JournalContext;

// One amount a transfer journal counted in a cell: the row's codes as the journal keeps them
// before they are shown (journal 11: `kosgu` holds the account), the column, the amount as
// counted, and the posting or opening balance it came from (a balance is undated, its account
// in `nd`).
struct TransferEntry {
  QString kosgu, rasdd, dkd, kim;
  const char* column;
  Decimal v;
  struct Source {
    QDate dv;
    QString nd, nk;
    QString codes[6];  // rasdd, dkd, kim, rasdd1, dkd1, kim1 (a returned residue: as re-coded)
  } from;
};
// Computes journal 10 (11) again with the options of its run in `j` and hands every amount to
// `entry`; writes nothing.
void transferEntries(const JournalContext& j, const std::function<void(const TransferEntry&)>& entry);
void deferredEntries(const JournalContext& j, const std::function<void(const TransferEntry&)>& entry);
// A row's MBT code and type of funds as the journal of the run in `j` shows them.
void shownCodes(const JournalContext& j, QString& dkd, QString& kim, bool deferred);

// Runs journal 10; F1 on its column of MBT codes opens the notice of form 0504805, on its other
// amount columns the card `zhurnal10`.
bool journalOfTransfers();
// Runs journal 11; F1 opens the card `zhurnal11`.
bool journalOfDeferredIncome();
// Captions and tooltips of the transfer journals' options on the page.
void wireTransferOptions(JournalsPage& p);
// Puts the presses of `Command34` and `Command35` into the command registry.
void registerTransferJournals();

}  // namespace orve::books::journals
