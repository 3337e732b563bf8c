// Option 10 of the reports panel, "Реестр ПП": the register of payment orders behind the
// budget's revenues, one row per posting and revenue code (refunds with the sign reversed
// first, then receipts), numbered, with the total "Всего " last, into q49, filled into the
// workbook template `reepp6.xlt` by the print button. Nothing is stored.
#pragma once

#include <QString>
#include <vector>

#include "docreports/selection.h"
#include "platform/core/decimal.h"

namespace orve::docreports::reepp {

struct Row {
  int npp = 0;
  QString nd0, dd0;
  Decimal sumst;
  QString pri_plat, rasch, org, nrs, kbk, pri;
};

std::vector<Row> compute(const Scope& s);
// " по счету " + account + bank when either is chosen, else empty.
QString accountPart(const Scope& s);
// " за " + date + " г.", or " с начала года по " + month + " месяц".
QString periodPart(const Scope& s);

void click();

}  // namespace orve::docreports::reepp
