// The debts of the whole demo installation (`Options::full`): the year's borrowings and
// repayments on contracts the debt book registers, a bank's credit line, the district's bonds, a budget credit issued
// to a settlement with its interest accrued and paid, and the settings, contracts and opening
// balances the debt book, its cards and the book of issued loans read.
#pragma once

#include <QDate>
#include <QString>
#include <vector>

#include "tools/demo/catalogue.h"

namespace orve::demo {

// The contracts of the debts, as `ispol\dogovor.dbf` and the postings name them.
struct DebtContract {
  const char* vo;
  const char* rasd;
  const char* podrasd;
  int org;           // the party, an index into orgs()
  const char* ndog;  // %1 stands for the year's last two digits
  int yearsBack;     // 0: a contract of the working year, 1: of the year before
  int month, day;
  const char* sumdog;
  const char* ndnk;
  const char* procst;
  const char* pri;
};
const std::vector<DebtContract>& debtContracts();
QString contractNumber(const DebtContract& c, int year);
QDate contractDate(const DebtContract& c, int year);

// The year's debt operations up to `until` added to the postings and the region's monthly
// credits put on their contracts (the January repayments on the last year's credit while it
// lasts, capped at what is owed); the postings end ordered by date and numbered day by day.
void addDebtPostings(std::vector<Posting>& postings, const QDate& until);

// The tables of the debts in the database folder `db` (its container, `ispol\ustdolg.dbf`,
// `ispol\dogovor.dbf` and `ispol\ved00.dbf` already laid): the chart's accounts, the sources and
// the interest's revenue code in the container; the settings of the book (kind "3"), of issued
// loans (kind "2") and of the cards (kind "1"); the contracts in the debt book's layout; the
// opening balances of last year's contracts.
void layDebts(const QString& db, int year);

}  // namespace orve::demo
