// Option 9 of the reports panel, "Ф.0511009": the consolidated register of receipts into and
// disposals from the budget's accounts 202 for the working date (or from 1 January to the end of
// the working month): one row per posting and 202 side under the section of its correspondence
// (`f_009` of `tsp4`: "1" receipts, "2" disposals), totals by code and by section, and the
// balance at the start and at the end of the day, into q40, filled into `f0511009.xlt` by the
// print button.
#pragma once

#include <QString>
#include <vector>

#include "docreports/selection.h"
#include "platform/core/decimal.h"

namespace orve::docreports::f009 {

// A row of `tsp4` as the sections see it.
struct Correspondence {
  QString nd, prd, nk, prk, f009;
};
// The section of each row by the four rules (a later one overwriting an earlier), for rows whose
// two accounts are filled; blank where no rule applies.
QString sectionByRules(const Correspondence& c);

// The sections of the correspondences of the folder in the key order of `tsp4`. When no row has
// `f_009` filled they are computed by the rules and, unless `observer`, stored into every row in
// one transaction under the table's file lock (FileInUse when another workstation holds a row:
// nothing stored, the run goes on with the computed sections).
std::vector<Correspondence> sections(const QString& folder, bool observer);

struct Row {
  QString vo, nbank, chet, kod, ndnk, nd0, pri;
  Decimal sumk, sumd;
  QString inn, kpp, okato, inn1, kpp1;
};

struct Register {
  std::vector<Row> rows;  // listed rows, totals and the two balance rows last
  Decimal rrrost00, rrrost1;
  QString zagd;           // the period's title part
};

// The register of the scope (`kg00.dbf` created empty when missing).
Register compute(const Scope& s, bool observer);

// " за dd.mm.yyyy г." or " с начала года по <month> месяц".
QString periodPart(const Scope& s);

// Writes the register into the work table q40 of the scope's workstation folder.
void writeRegister(const Scope& s, const Register& r);

// The click of button 9.
void click();

}  // namespace orve::docreports::f009
