// The two schemes of a lower budget's monthly report and their totals.
//
// A report is worked on as a list of lines in memory (`Line`), keyed by the line number `u`:
// the report entry reads the scheme and the formula table once per pass, lays the typed and
// imported amounts on the lines, and calls the totals and the balance test at every pass. No
// work table is joined here.
//
//   tsp428  the scheme of form 0521428: every line carries fifteen total codes `itog1` ..
//           `itog15`; a code's integer part names the target line, its sign adds or subtracts,
//           its two decimals choose the amount columns (.00/.03 all three, .10/.13 annual and
//           current assignments, .20/.23 cash execution, any other none).
//   tsp3n   the newer scheme: its totals come from a formula table (`contfint.dbf`,
//           `contf428.dbf`) evaluated level by level, and every expense section line (a code
//           with "00" in positions 3 and 4) takes the sum of its section.
#pragma once

#include <QString>
#include <array>
#include <vector>

#include "platform/core/decimal.h"
#include "platform/dbf/dbf.h"

namespace orve::exchange {

struct Amounts {
  Decimal gm, tm, fm;  // annual assignments, current-period assignments, cash execution
  bool any() const { return !gm.isZero() || !tm.isZero() || !fm.isZero(); }
};

struct Line {
  int u = 0;
  QString vo, kod, im, u1, u2, vidbud;
  Amounts a;
  std::array<Decimal, 15> itog{};  // tsp428 only
};

// One term of a formula (a row of the formula table).
struct Term {
  QString f5051;  // "50" the monthly report, "51" the reference table
  int uf = 0;     // level
  int nf = 0;     // result line
  int u = 0;      // source line
  QString gr;     // column of the source in the body's own report ("FK", "FC" add nothing here)
  QString zn;     // "-": subtracted
  QString isk;    // filled: left out
  QString vo;
};

enum class Scheme { F428, F3n };

// The scheme's lines in the table's order, rows marked deleted left out; fields a table lacks
// stay blank.
std::vector<Line> readLines(DbfTable& t);
// The terms of a formula table in the table's order, rows marked deleted left out.
std::vector<Term> readTerms(DbfTable& t);

// Which columns a total code takes part with: its decimals as the table of the scheme says.
struct Columns {
  bool gm = false, tm = false, fm = false;
};
Columns columnsOf(const Decimal& code);

// Totals by total codes (scheme tsp428): rewrites the amounts of every target line whose
// `vidbud` is blank, column by column, each column reading what the columns before it wrote.
void totalsByCodes(std::vector<Line>& lines);

// Totals by formula levels (scheme tsp3n) with the terms of the formula table in force.
// Returns false (amounts untouched) when no term of form "50" takes part.
bool totalsByLevels(std::vector<Line>& lines, const std::vector<Term>& terms);

// Whether the balance line is in balance; `planShown` is the entry's plan option "Вкл. план".
bool inBalance(const std::vector<Line>& lines, Scheme scheme, bool planShown);

}  // namespace orve::exchange
