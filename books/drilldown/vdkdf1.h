// The card of journal 1 by income code (`vdkdf1`): for the journal's row under the cursor and the
// column it stands in, the transfers received, the budget department's payments that financed
// them, the transfers disposed of, or financing and disposals side by side, for the journal's
// period and with the journal's own options.
//
// The card lists exactly the amounts the journal counted in the cell (it asks the journal for
// them, `balances::trace`), so its "ИТОГО" is the cell. The department's tables are read first
// and closed before `td01` is read; without the department's database the financing and the
// combined cards open nothing and say nothing. The card writes only its work table (`q37` or
// `q45` of the workstation folder); journal 9's card by target code reuses the sheets below.
#pragma once

#include <QDate>
#include <QString>
#include <vector>

#include "books/journals/balances.h"
#include "platform/core/decimal.h"

namespace orve::books::drilldown::vdkdf1 {

enum class Kind { received, financing, disposals, combined };
// The card a column of the journal opens (`RASDD`, `PRIX`, `SUMF`, `KAS`, anything else).
Kind kindOf(const QString& column);

// The journal's row under the cursor.
struct RowRef {
  QString rasdd, dkd;  // trimmed
  Decimal prix, ost0;  // in the journal's unit
};

// One line of a card: a posting or payment (or several alike summed), or a totals row.
struct Line {
  QDate dv;
  QString korg, rasdd, dkd, nd, nk, nrs, nomb, lich, nre, bkn, vo, nbank, chet;
  QDate dre;  // register or document date
  Decimal prix, sumf, kas;
};

struct Sheet {
  Kind kind = Kind::received;
  bool shown = true;  // false: no card (the department's database is missing)
  QString title, basa, rbasa, contt;
  std::vector<Line> lines;  // in the browse's order, totals rows included
};

// The card of `column` for `row`, computed with the journal's options `o`; `zagvfo` ends the title.
Sheet compute(const journals::balances::Options& o, const RowRef& row, const QString& column, const QString& zagvfo);
// Writes the card's work table anew; `sum000` goes to every row for the colour of the combined card.
void write(const Sheet& s, const Decimal& sum000);

// Puts the card in the command registry under "vdkdf1", in the place of the journal's stand-in.
void registerCard();

}  // namespace orve::books::drilldown::vdkdf1
