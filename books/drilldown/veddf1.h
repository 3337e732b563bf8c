// The card of disposals by target code (`veddf1`) for a report browse whose rows carry a target
// code `dopkod`: the disposals of the row's target code (of every target code when the row has
// none) with their expense codes and documents, in roubles, for the report's period.
//
// A report offers the card by arming its browse (`arm`): F1 on a row, or the choice button,
// opens it over the report under the report's own browse name, with the choice button hidden
// while it is open. Leaving gives the report back with F1 still armed. The card reads `td01`
// and the own `bsporg1` and writes only its work table `q21` of the workstation folder.
#pragma once

#include <QDate>
#include <QString>
#include <vector>

#include "platform/core/decimal.h"
#include "platform/ui/browse.h"

namespace orve::books::drilldown::veddf1 {

// What the report that arms the card hands it.
struct Report {
  QDate from, to;       // `ndr`, `kdr`
  QString td01;         // the path of the postings
  bool kodadm = false;  // the report shows administrator codes: so does the card
};

struct Line {
  QDate dv;
  QString korg, rk, rasdr, cst, cstv, pvid, st, dopkod, nd0, nbank, chet;
  QDate dd0;
  Decimal kas;  // roubles, signed
};

struct Sheet {
  QString title;
  std::vector<Line> lines;  // sorted, then the total row ("ИТОГО" in `rasdr`)
};

// The card of the target code `dopkod` (trimmed; empty: every target code).
Sheet compute(const Report& r, const QString& dopkod);
// Writes `q21.dbf` of the workstation folder anew.
void write(const Sheet& s);
std::vector<ui::BrowseColumn> columns(const Report& r);

// Arms the card on the report's browse open in `report` (armed in the browse kit).
void arm(ui::BrowseWindow& report, const Report& r);
// Puts the card in the command registry under "veddf1".
void registerCard();

}  // namespace orve::books::drilldown::veddf1
