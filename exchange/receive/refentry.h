// "Ввод и корректировка справочной таблицы" (`2/Bcdobutton4`): a lower budget's reference
// table laid on the schema `tsps`, its sum and control rows computed level by level from the
// formula table `contro51`, shown for correction pass after pass in the browse over q11 of the
// workstation folder, and stored in `ispol\raifos<mm>.dbf` under the budget's code. The left
// click (and both imports, which leave their rows pending) checks the expense rows against the
// budget's monthly report in `ispol\raifo<mm>.dbf` (browse `fsp`); the right click does not
// (browse `fsp1`).
//
// The formulas, the value set of a computation and the report's amounts live in memory; the
// working table is read back after each browse and written again after each computation.
#pragma once

#include <QDate>
#include <QHash>
#include <QString>
#include <vector>

#include "exchange/monthrows.h"
#include "exchange/receive/reftables.h"

namespace orve::exchange::receive {

// One row of the working table.
struct RefLine {
  int u = 0;
  QString vo, kodsp, kodso1, ctr, u2, cm;
  Decimal fm;
};

// One row of `contro51`.
struct Formula {
  int uf = 0, nf = 0, u = 0;
  QString vo, isk, f5051, nz, nkod, ukod, zn, gr;
};
std::vector<Formula> readFormulas(const QString& realPath);

// A table naming a row number that is not 0 and below the current schema's first (10000000).
bool oldNumbers(const std::vector<int>& numbers);

// One computation of the totals: the rows of sum formulas cleared and marked "1", control rows
// marked "2", then each level's formulas applied to the values as they stood when the level
// began; each row takes the earliest value of its key (number, line, code 1, code 2). Without
// an active formula nothing changes.
void computeTotals(std::vector<RefLine>& lines, const std::vector<Formula>& formulas);

// The source's amounts laid on the rows by line + code 1 + code 2, rounded to the unit's
// decimals (2 in roubles, 0 in thousands).
void layTables(std::vector<RefLine>& lines, const std::vector<TableRow>& source, int rub);

// The report's cash execution of the budget's expense rows, by kind + characters 5–8 and
// 22–24 of the code (the first row of a key).
using ReportAmounts = QHash<QString, Decimal>;
ReportAmounts reportAmounts(const std::vector<ReportRow>& rows);
Decimal reportAmount(const RefLine& line, const ReportAmounts& report);
// An expense row of line 16 or below with a non-zero code 1 whose amount is not the report's.
bool failsCheck(const RefLine& line, const Decimal& report);

// The browse's title (with the check the window's text puts the Ctrl+R hint first).
QString tableTitle(const QString& rnode, const QDate& rdv, bool check, int rub);

// The rows with an amount, by row number, code 1 and code 2, under the budget's code.
std::vector<TableRow> tablesToStore(const std::vector<RefLine>& lines, const std::vector<TableRow>& schema, const QString& krn);

// The entry: `check` for the left click, `filled` the page's option (2 "По заполненным").
void referenceEntry(bool check, int filled);

// The computed rows of the schema (real path) marked in `u2` from every formula: a row that is
// the result of its first formula "1" for a sum, "2" for a control; the rows of a line that a
// line sum formula computes "1" where characters 3–4 of code 1 are "00", blank otherwise; the
// others left as they are. One transaction under the schema's file lock (FileInUse while
// another workstation holds it); the number of rows changed.
int markSchema(const QString& tsps, const std::vector<Formula>& formulas);

// "Формулы расчёта и контрольные соотношения": the browse `cpr`, editable when Ctrl+Q was the
// last key (never for the observer); an old formula table is refused.
void formulaBrowse();
// "Схема справочной таблицы": the browse `TSPRA`, the computed rows marked first (not by the
// observer, whose browse is read only).
void schemaBrowse();

// Fills `2/Bcdobutton4`, `2/Bcdobutton2` and `2/Bcdobutton3`.
void registerReferenceEntry();

}  // namespace orve::exchange::receive
