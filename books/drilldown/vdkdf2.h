// The card of journal 9 by target code (`vdkdf2`): for the journal's row under the cursor (a
// target code, or the total row "ИТОГО") and the column it stands in, the transfers received
// under the code, the budget department's payments that financed them, the disposals, or
// financing and disposals side by side, for the journal's period and with its options.
//
// The card lists exactly what the journal counted in the cell (`targets::trace`): on a code's
// row the amounts counted under that code, on the total row every amount of every code, so
// its "ИТОГО" is the cell. The sheets are those of journal 1's card (`vdkdf1::assemble`):
// the same work tables, totals rows, report forms and handling of the department's database.
#pragma once

#include <vector>

#include "books/drilldown/vdkdf1.h"
#include "books/journals/targets.h"

namespace orve::books::drilldown::vdkdf2 {

using vdkdf1::Kind;
using vdkdf1::Line;
using vdkdf1::Sheet;

// The journal's row under the cursor.
struct RowRef {
  QString dkd;         // the target code, trimmed; "ИТОГО" on the total row
  Decimal prix, ost0;  // in the journal's unit
};

// The card of `column` for `row`, computed with the journal's options `o`; `zagvfo` ends the title.
Sheet compute(const journals::targets::Options& o, const RowRef& row, const QString& column, const QString& zagvfo);
std::vector<ui::BrowseColumn> columns(const Sheet& s, const journals::targets::Options& o);

// Puts the card in the command registry under "vdkdf2", in the place of the journal's stand-in.
void registerCard();

}  // namespace orve::books::drilldown::vdkdf2
