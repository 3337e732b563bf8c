// Option 8 of the reports panel, "Ордер по выбытиям": the order of disposals, the outflows from
// the budget by expense code for one day (left click with a working date), one month (right
// click with a date) or from the start of the year (no date), with the total "ИТОГО", into the
// work table q17, printed through the report form `vedufk`. Nothing is stored.
#pragma once

#include <QString>
#include <vector>

#include "docreports/selection.h"
#include "platform/core/decimal.h"
#include "platform/mem/varstore.h"

namespace orve::docreports::vedufk {

// The period kind the report form prints.
inline Var<QString> period{"period"};

struct Row {
  QString bk;
  Decimal sumst;
};

// The expense code of a side: the administrator (`rk` trimmed, "000" without the administrator
// flag), section, target item, kind of expense and KOSGU, each trimmed and joined by one blank;
// a blank part leaves two blanks side by side.
QString code(const Scope& s, const Posting& p, bool credit);

// The rows by code with the total last; the left click leaves out codes whose sum is zero.
std::vector<Row> compute(const Scope& s, bool right);
// "Ведомость по выбытиям из бюджета" with the period and the account parts.
QString title(const Scope& s, bool right);
// The period kind the report form prints: "с начала года", "ежедневная", "месячная".
QString periodKind(const Scope& s, bool right);

void click(bool right);

}  // namespace orve::docreports::vedufk
