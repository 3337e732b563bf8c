// `Command2` "Собств.дох." beside the reports panel: the receipts of the budget's revenues of
// the year, the working month and the working date against the year's revenue plan that the
// budget department keeps in its `pland.dbf`, with the share of the plan received. A left
// click gives the own revenues (groups 108, 114 and 116 summed by group, codes from "20202" on
// left out, the kind of financial provision applied to the postings); a right click every
// revenue code by article.
//
// The plan table is opened read-only through `books::journals::Department` and closed as soon
// as it is read. A key the revenue classifier `tsp2n` does not name is left out of the rows and
// of the totals alike.
#pragma once

#include <QDate>
#include <QString>
#include <vector>

#include "docreports/selection.h"
#include "platform/core/decimal.h"

namespace orve::docreports::sobdoh {

inline const char* const kTaxTotal = "ИТОГО НАЛОГОВЫЕ, НЕНАЛОГОВЫЕ ДОХОДЫ";
inline const char* const kAllTotal = "ИТОГО ДОХОДОВ";

struct Row {
  QString bk;  // key, a blank, the name; or a total's caption
  Decimal plan, gsum, msum, dsum, procent;
  QString rasdel;
};

// The 8-character key of a 20-character revenue code, or empty when the click leaves it out.
QString keyOf(const QString& rasd, bool all);

// The next working day: a Friday gives the Monday, a Saturday too, any other day the next.
QDate nextWorkingDay(const QDate& d);
QString titleOf(const QDate& rdv);
// The date part of the title (" на " + date + " г.").
QString datePart(const QDate& rdv);

// The rows of q01 in order, totals included. `vvvput` is the department's folder as stored;
// false when its plan table is not there.
bool compute(const Scope& s, const QString& vvvput, bool all, std::vector<Row>& out);

std::vector<DbfField> fields();

// The clicks of `Command2`.
void click(bool all);

}  // namespace orve::docreports::sobdoh
