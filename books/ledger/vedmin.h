// The statement of the accounts of settlements with other budgets 205 51 and 205 61 by revenue
// code and by the ministry that the transfer code names (the right click of "Расчёт ведомости",
// also run from the account statement's browse), and its drill-down card `f1ved` of the
// postings behind a cell.
//
// The chapter (the first three characters of the additional classification) names a ministry:
// the rows of a chapter stand under the organisation of `bsporg1` that carries that ministry
// code in `rk` (the first in key order when several do), else under the ministry's name in
// `tsp11`. Amounts stay in roubles whatever unit the form names. Opening balances are taken for
// any period. Nothing in the database changes; the statement is `q32`, the card `q08`.
#pragma once

#include <QDate>
#include <QString>
#include <optional>
#include <vector>

#include "platform/core/decimal.h"
#include "platform/dbf/dbf.h"

namespace orve::books::vedmin {

struct MinParams {
  QString folder;  // database folder (real path): td01, bsporg1, tsp11, ispol\ved00.dbf
  QString rnd, rrasdd;
  int cd1 = 22;
  bool iskld = false;      // revenue codes excluded by the last statement
  bool fullDkd = true;     // Check9: the additional classification in full, else 23 characters
  QDate ndr, kdr;
  QString m2;
  int year = 0;
};

// Whether the chosen account is one of 205 51 and 205 61 (its characters 3-8).
bool applies(const QString& rnd);

struct MinRow {
  QString vo, ndnk1, adm, ved, bk, dkd, korg, nrs, nomb, ndnk;
  Decimal ost0;
};

struct MinStatement {
  std::vector<MinRow> rows;     // detail rows, account and chapter totals, "Всего" last
  std::vector<MinRow> opening;  // the opening rows the statement took (the card reads them)
  QString codePart;             // " по коду доходов " + rrasdd, or empty
  QString periodPart;
  QString title;
};

inline const char* const kAccountTotal = "Итого по коду счета";
inline const char* const kChapterTotal = "Итого по коду главы";

// The statement; throws orve::Error when a table cannot be read.
MinStatement compute(const MinParams& p);
std::vector<DbfField> q32Fields();
void writeQ32(const QString& path, const std::vector<MinRow>& rows);
MinRow readRow(const DbfRecord& r);

// ---- The card ----

struct CardRow {
  QString bk, dkd, korg;
  Decimal debd, kred;
  QString nd, nk;
  QDate dv;
  QString adm, nd0;
  QDate dd0;
  QString chet, nbank, nrs, nomb;
};

struct Card {
  std::vector<CardRow> rows;  // the postings and opening rows, "Всего" last
  QString title;
};

inline const char* const kChooseColumn =
    "Выберите код доxодов, или код доп.класс.доxодов, или наименование министерства, или сумму";

// The card of the statement row `row` by the column `column` (a field name of q32, any case);
// nullopt for a column that chooses nothing.
std::optional<Card> card(const MinParams& p, const MinStatement& st, const MinRow& row, const QString& column);
std::vector<DbfField> q08Fields();
void writeQ08(const QString& path, const std::vector<CardRow>& rows);

}  // namespace orve::books::vedmin
