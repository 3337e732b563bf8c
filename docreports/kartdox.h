// Option 4 of the reports panel, "Карт. дох.": the card of the budget's revenues, for each code
// of the revenue classifier the debit and credit turnovers of the revenue accounts (those with
// "40" in characters 2 and 3) of the year, of the month and of the day, the net figures before
// the month and to date, and totals at the upper levels of the code; into q03, shown in the
// editable browse `kd` and printed through `dkniga1` (with the additional classification) or
// `dkniga2`. Nothing is stored.
#pragma once

#include <QString>
#include <vector>

#include "docreports/selection.h"
#include "platform/core/decimal.h"

namespace orve::docreports::kartdox {

struct Row {
  QString rk, bk, dkd, bk1, im;
  Decimal debg, kreg, ost1, debm, krem, debd, kred, ost2;
};

// The total codes of a 17-character revenue code: level A, B, C, D, E.
QString levelCode(const QString& code17, char level);

// The card's rows in order with the grand total "Всего" last.
std::vector<Row> compute(const Scope& s, bool dopd);
QString title(const Scope& s);

void click();

}  // namespace orve::docreports::kartdox
