// Option 11 of the reports panel, "Ф.0504833": the postings of a day for the accounting
// certificate, into q19 one row per posting in stored order, filled into the workbook template
// `f0504833.xlt` by the print button. A click lists every counterparty but the justice
// institutions (organisations marked "-"), a right click those alone; "НДН" leaves out the
// postings on cash accounts. Nothing is stored.
#pragma once

#include <QString>
#include <vector>

#include "docreports/selection.h"
#include "platform/core/decimal.h"
#include "platform/mem/varstore.h"

namespace orve::docreports::f833 {

inline Var<QString> zagp{"zagp"}, zagp0{"zagp0"};

struct Row {
  QString nd, nk, nd0;
  QDate dd0;
  QString pri;
  Decimal sumst;
};

// Whether an account is one of the cash accounts "НДН" leaves out (characters 2 to 6 a whole
// code of the fixed list).
bool cashAccount(const QString& account);
std::vector<Row> compute(const Scope& s, bool justice, bool nonCash);
// The day in two characters, the month in the genitive, the year and " г."; empty without a date.
QString dateWords(const QDate& rdv, int grgod);

void click(bool justice, bool nonCash);

}  // namespace orve::docreports::f833
