// The journal of expense codes behind a row of the two journals of transfer balances: what
// "!" opens over the journal by revenue code (`veddkd1`) and over the journal by target code
// (`veddkd2`).
//
// For the journal's current row it lists what was received under the transfer's code (the
// postings of `td01`), what the budget department financed from it (the payment orders
// `bd11.dbf` of the folder `vvvput`) and what left the budget (the disposal postings of
// `td01`), per expense code, with the remainder of the row. The column under the cursor
// chooses the financing, the disposals or both. The result is the work table `q45`, shown in a
// nested browse named "transf" over the journal.
//
// Amounts are exact: each row is divided by `rub` and rounded to `sp2` decimals (half away
// from zero), and the totals are the sums of the rounded rows. The department's tables are
// opened read-only for the computation and closed again on every way out.
#pragma once

#include <QDate>
#include <QString>
#include <vector>

#include "platform/core/decimal.h"
#include "platform/mem/varstore.h"

namespace orve::shell::expcodes {

// Run values the journals of transfer balances leave set while their browse is open.
inline Var<QDate> ndr{"ndr"}, kdr{"kdr"};
inline Var<int> sp2{"sp2"}, pkax{"pkax", 1}, vdot{"vdot"}, vadmk{"vadmk"}, vadmk1{"vadmk1"}, vpvr{"vpvr"},
    kodadm{"kodadm"};
inline Var<QString> zagvfo{"zagvfo"}, uflvf0{"uflvf0"}, itt{"itt"}, svf{"svf"};

enum class Journal { byRevenue, byTarget };  // veddkd1, veddkd2
enum class Column { financing, disposals, both };

// The column chosen by the control source of the column under the cursor.
Column columnOf(const QString& controlSource);

// The journal's current row (amounts already in report units).
struct JournalRow {
  QString rasdd;  // revenue code, or "ИТОГО" on a totals row (veddkd1)
  QString dkd;    // additional classification (veddkd1) or target code (veddkd2)
  Decimal prix, ost0;
};

// Everything the computation reads from the shared state.
struct Params {
  QDate ndr, kdr;
  int rub = 1, sp2 = 2;
  QString vvvput;  // the department's folder as stored
  int vvvkar = 0, vvvobf = 0, pkax = 1, vdot = 0, vadmk = 0, vadmk1 = 0, vpvr = 0, kodadm = 0;
  QString chet_akk, zagvfo, uflvf0;
  int year = 0;
  bool counterparties = true;  // apply `usl_ustic` (counterparties of `bsporg1` not marked "-")
  static Params fromState();
};

struct Line {
  QString rasdel;  // "1" receipts, "2" expense codes, "3" remainder; empty on the expenses total
  QString bk;
  Decimal sumf, kas;
};

struct Result {
  QString title;
  std::vector<Line> lines;
  bool financingShown = false, disposalsShown = false;
  // Financing was asked for without the department's payment orders: nothing is shown.
  bool noDepartment = false;
};

// The journal of expense codes of a row; reads `td01`, `tsp2n`/`sdopkod` and `bsporg1` of the
// database folder `puth` and the department's `bd11`, `bsp9`, `bchet`.
Result compute(Journal journal, const JournalRow& row, Column column, const Params& p);

// Writes `q45` of the workstation folder anew; returns its real path.
QString writeTable(const Result& r);

// A revenue code as seven groups of 3, 1, 2, 5, 2, 4 and 3 characters.
QString revenueCodeText(const QString& code);

// The branch of "!" in the journals `veddkd1` and `veddkd2`: the nested browse, shown and
// closed before it returns, and the journal's state put back.
void press(Journal journal);

}  // namespace orve::shell::expcodes
