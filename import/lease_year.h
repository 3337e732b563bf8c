// Lease accruals of the year as postings (budget code "1032", a description with an income
// code whose name has no "земл"): the future-period income of the whole contract, the current
// year's income and the transfer between them, chosen by the correspondence, on the rows of
// `q11` (one contract each, `sumst` its monthly rate, its annual rate under the form code "год").
#pragma once

#include <QDate>
#include <QString>
#include <optional>

#include "import/lease_postings.h"

namespace orve::import::lease {

// The monthly rate divided by the days of the month of `day`, rounded to kopecks.
Decimal dailyRate(const Decimal& monthly, const QDate& day);
// The future-period accrual of a contract at a monthly rate: from the later of the start and
// 1 January after the working year to the closing date, plus the rest of the start year.
Decimal futureMonthly(const Decimal& monthly, const Term& t, int workingYear);
// The same at an annual rate (the first year's days counted to the start date).
Decimal futureAnnual(const Decimal& annual, const Term& t, int workingYear);
// The accrual of the working year at a monthly rate; nullopt when the contract is not in force
// in it.
Decimal yearMonthly(const Decimal& monthly, const Term& t, int workingYear);

// The analytic part of the debit account by the institution type: "564" "Юр", "566" "ИП",
// "567" "Физ", "563" "МУП", a later match winning; empty for none.
QString analyticPart(const QString& type);
// The debit account with the analytic part as its characters 7 to 9.
QString withAnalytic(const QString& debit, const QString& part);

struct YearResult {
  // 1 future-period income ("205" and "40149"), 2 current income ("205" and "40141"), 3 future
  // income brought into the year ("40149" and "40141"), 4 any other correspondence
  int kind = 4;
  std::vector<Row> rows;  // the result, which replaces q11
  std::vector<Row> listed;
  Decimal total;
  QString title;
  QString failure;        // a refusal: nothing replaces q11
  QString message;        // shown, the run goes on
};
// The postings of the rows by the correspondence of `run`; `kosgu` the one of the income code.
YearResult yearPostings(const std::vector<Row>& rows, const RunValues& run, int workingYear, const QString& kosgu);

// The columns of the list of a kind of postings.
std::vector<ListColumn> yearColumns(int kind);

// The run's step: q11 replaced by the postings, the list shown, the counterparties appended to
// `bsporg1`.
void leaseOfTheYear(RunContext& c);
void leaseOfTheYear(const QString& q11Path, const RunValues& run);

}  // namespace orve::import::lease
