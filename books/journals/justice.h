// The operations of justice organisations (rows of `bsporg1` whose `korg1` is "-"): the journal
// of their movements (`ved_us`), the closing of one organisation's accounts (`kgzaku`, whose
// memorial order and save are the record tool bar's, orders.h) with the carry-over of its
// remains into the next year's `ispol\ved00.dbf` and `ispol\kg00.dbf`, and their general ledger
// (`kgp1`), before or after the closing.
#pragma once

#include <QDate>
#include <QString>
#include <vector>

#include "platform/core/decimal.h"

namespace orve::books::journals::justice {

// "Журнал операций по Юстиции", "Закрытие счетов", "Главная книга по Юстиции".
bool journal();
bool closeAccounts();
bool ledger();

// ---- The carry-over into the next year ----

// A remainder: a row of `ved00.dbf` (the account in its display form "9 999 99 999 A").
struct Remainder {
  QString vo, nrs, nomb, ndnk, ved, bk, korg;
  Decimal ost0;
  QString kosgu;  // the three KOSGU characters the account had before
};
// An account without separators in the display form of `ved00.dbf`.
QString vedAccount(const QString& plain);
// The rows carried: the KOSGU turned by the sign of each sum, the first "000" account given the
// KOSGU of its group's first row with one, the non-zero sums.
std::vector<Remainder> carried(const std::vector<Remainder>& rows);
// Writes the next year's `ispol\ved00.dbf` (the rows of other organisations kept, then `rows`
// for the organisation `nrs` + `nomb`) and rebuilds its `ispol\kg00.dbf` from it, both files
// new and swapped in together. FileInUse, with neither changed, when another station holds
// either of them.
void storeRemainders(const QString& nextFolder, const QString& nrs, const QString& nomb, const std::vector<Remainder>& rows);

// The chosen organisation's rows of the current year's `ved00.dbf` and its revenue postings on
// unmarked accounts of `q18`, as remainders (before `carried`).
std::vector<Remainder> remaindersOf(const QString& nrs, const QString& nomb, const QString& q18Path);
// The question and the carry-over after the closing's browse. True when written.
bool carryOver(const QString& q18Path);

void registerJustice();

}  // namespace orve::books::journals::justice
