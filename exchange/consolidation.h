// The consolidations of the page "Своды": the month's stored reports or reference tables of the
// chosen budgets as one table of lines by budgets with a total column.
//
// The computation takes the rows as read and returns the table with its names, captions and
// title; the presses (`consolidateReports`, `consolidateReferences`) read the month's file, write
// the work tables q34/q20 of the workstation and show the browse.
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "platform/core/decimal.h"
#include "platform/dbf/dbf.h"
#include "platform/query/crosstab.h"

namespace orve::exchange {

// Which budgets a consolidation takes and which of them the total sums.
struct BudgetChoice {
  enum class Rows { Prefix, Districts, All } rows = Rows::All;
  QString prefix;    // the district (or the branch's own code) whose rows are taken
  QString addition;  // of the title: a blank and the clicked node's name
  bool difference = false;  // "Разность" in the browse (the regional centre, districts to 1030)
  int ptch = 2;

  bool takes(const QString& krn) const;
  bool inTotal(const QString& krn) const;
};
// `node` the tree's last clicked key (`rnode`); `vvvobf`, `vvvbud`, `vvvkrn` of the database.
BudgetChoice budgetChoice(const QString& node, int vvvobf, int vvvbud, const QString& vvvkrn);

// The code of a revenue row at the level `cd1` (22, 7, 4, 1), or nothing when the level does not
// take the row; group 8 is taken whole.
std::optional<QString> revenueCode(const QString& kod, int cd1);

// The year of a title: the next one for December's reports.
int titleYear(int grgod, const QString& m2);

struct StoredRow {
  QString krn;
  int u = 0;
  QString vo, kod, ctr, kodsp, kodso1, im;
  Decimal gm, tm, fm;
};

// The rows of a month's file not marked deleted (of the chosen budgets only, when given), in the
// file's order; the table is opened shared and closed before this returns.
std::vector<StoredRow> readStored(const QString& path, const BudgetChoice* choice = nullptr);

// Writes a cross table as a work table swapped in whole: the `lead` fields, filled for each row
// by `lead` values, the first `columns` amount columns (at most 20 digits, 4 decimals), then
// `im` when `names` are given.
void writeCrossTable(const QString& path, const std::vector<DbfField>& lead,
                     const std::function<std::vector<Value>(const query::CrossTable::Row&)>& leadValues,
                     const query::CrossTable& t, int columns, const std::vector<QString>* names);

struct Consolidation {
  query::CrossTable table;  // the row key (code) and the budget columns, total first
  std::vector<QString> names;  // `im` of each row
  QStringList captions;     // of each budget column
  QString difference;       // the chosen district's column for "Разность", empty when none
  QString refusal;          // "Нет отчета." and the like: nothing to show
};

// Parts of the report (`Optiongroup2`) and of the reference table (`Optiongroup3`), 1-based.
enum class Amount { Cash = 1, Annual, Current };  // `Optiongroup4`: fm, gm, tm
Decimal amountOf(const StoredRow& r, Amount a);

struct ReportChoice {
  int part = 1;  // 1 whole, 2 revenues, 3 expenses, 4 sources
  Amount amount = Amount::Cash;
  bool right = false;
  int cd1 = 22;
  int sp2 = 2;
  QString m2;
};

// `scheme` the names of the lines by `u`; `kosgu` the names of `tsp14` by trimmed `st`; `budgets`
// the names of `tsp2` by trimmed `krn`.
Consolidation consolidateReports(const std::vector<StoredRow>& rows, const BudgetChoice& choice, const ReportChoice& how,
                                 const QHash<int, QString>& scheme, const QHash<QString, QString>& kosgu,
                                 const QHash<QString, QString>& budgets, const query::CrossProgress& progress = {});
Consolidation consolidateReferences(const std::vector<StoredRow>& rows, const BudgetChoice& choice, int part, bool right,
                                    int sp2, const QHash<QString, QString>& budgets,
                                    const query::CrossProgress& progress = {});

struct TitleParts {
  QString m2, m3;
  int grgod = 0;
  int rub = 1;
  bool right = false;
};
QString reportTitle(const TitleParts& t, int part, Amount amount, const QString& addition);
QString referenceTitle(const TitleParts& t, int part, const QString& addition);

// The page's option group `name` ("Optiongroup4") of the open form, `otherwise` without one.
int pageOption(const char* name, int otherwise);
// The parts of a title from the form's state at the press.
TitleParts pressTitleParts(bool right);
// The part, amount column, level, decimals and month of the page at the press.
ReportChoice pressReportChoice(bool right);

// The presses of `3/Command1` and `3/Command2` and the page's own controls.
void consolidateReports(bool right);
void consolidateReferences(bool right);
void registerConsolidation();

}  // namespace orve::exchange
