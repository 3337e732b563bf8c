// The card of journal 1 by income code (`vdkdf1`): for the journal's row under the cursor and the
// column it stands in, the transfers received, the budget department's payments that financed
// them, the transfers disposed of, or financing and disposals side by side, for the journal's
// period and with the journal's own options.
//
// The card lists exactly the amounts the journal counted in the cell (it asks the journal for
// them, `balances::trace`), so its "ИТОГО" is the cell. The department's tables are read first
// and closed before `td01` is read; without the department's database the financing and the
// combined cards open nothing and say nothing. The card writes only its work table (`q37` or
// `q45` of the workstation folder). The sheets are assembled from the journal's traces by
// `assemble`, which journal 9's card by target code shares.
#pragma once

#include <QDate>
#include <QString>
#include <vector>

#include <functional>

#include "books/journals/balances.h"
#include "books/journals/card.h"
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
  QString korg, rasdd, dkd, dopkod, nd, nk, nrs, nomb, lich, nre, bkn, vo, nbank, chet;
  QDate dre;  // register or document date
  Decimal prix, sumf, kas;
};

struct Sheet {
  Kind kind = Kind::received;
  bool shown = true;  // false: no card (the department's database is missing)
  QString title, basa, rbasa, contt;
  std::vector<Line> lines;  // in the browse's order, totals rows included
  int rub = 1, sp2 = 2;     // the unit and decimals of its amounts
};

// What differs between the cards of two journals.
struct Cards {
  QString received, financing, disposals;  // the titles; the combined card takes the disposals'
  QString receivedBasa = QStringLiteral("q37.dbf");
  bool signedReceived = false;  // the received card's lines keep their signs
  bool sumDisposals = false;    // the disposals card sums postings alike into one line
  // Whether the journal counted an amount in the row's cell; the transfer code a received line
  // shows; the code column of disposals and payments in the disposals and combined cards.
  std::function<bool(const journals::balances::Trace&)> belongs;
  std::function<QString(const journals::balances::Trace&)> transfer, code;
};
// The card of `kind` over the amounts of the journal's `trace` that `c.belongs` keeps; `received`
// is the row's received total in the journal's unit. The financing and combined cards read the
// department's names first (and give a sheet not shown without its database), then the trace.
Sheet assemble(const journals::balances::Options& o, Kind kind, const Decimal& received,
               const std::function<std::vector<journals::balances::Trace>()>& trace, const Cards& c);

// The card of `column` for `row`, computed with the journal's options `o`; `zagvfo` ends the title.
Sheet compute(const journals::balances::Options& o, const RowRef& row, const QString& column, const QString& zagvfo);
// Writes the card's work table anew; `sum000` goes to every row for the colour of the combined card.
void write(const Sheet& s, const Decimal& sum000);

// The browse columns of a card of journal 1.
std::vector<ui::BrowseColumn> columns(const Sheet& s, const journals::balances::Options& o);
// Opens a card over the journal's browse open now, in the browse `f1vdkd`: `make` computes the
// sheet of the row under the cursor (`prix` and `ost0` read from it) with the options the journal
// ran with; its table is written and shown with `cols`. A sheet not shown opens nothing.
using Make = std::function<Sheet(const journals::balances::Options&, const journals::CardContext&, const Decimal& prix,
                                 const Decimal& ost0)>;
using Columns = std::function<std::vector<ui::BrowseColumn>(const Sheet&, const journals::balances::Options&)>;
void openOverJournal(const Make& make, const Columns& cols);

// Puts the card in the command registry under "vdkdf1", in the place of the journal's stand-in.
void registerCard();

}  // namespace orve::books::drilldown::vdkdf1
