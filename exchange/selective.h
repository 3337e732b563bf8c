// The selective consolidation of the page "Своды" (one row per budget, one column per picked
// report line) and the export tables of all districts' reports and reference tables for the
// Excel generator (`q1000` and one `q<district>` per district).
//
// The computations take the rows as read and return the tables; the presses
// (selectivepress.cpp) read the month's files, keep the list of picked lines in
// `ispol\monitor.dbf`, write the work tables of the workstation and show the browses.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "exchange/budtree.h"
#include "exchange/consolidation.h"

namespace orve::exchange {

// At most this many lines take part in a selective consolidation.
constexpr int kMaxPicked = 200;
// The districts that get a sheet of their own in the export, and the report lines no export
// file carries.
inline const QString kFirstDistrict = QStringLiteral("1001"), kLastDistrict = QStringLiteral("1030");
inline constexpr int kExcludedLines[] = {9800, 9810, 10840, 10850};

// A line of the selective list (`ispol\monitor.dbf`).
struct ListLine {
  int u = 0;
  QString kod, im, krim, pri;
  bool marked() const { return !pri.trimmed().isEmpty(); }
};

// Writes the whole list as `ispol\monitor.dbf` (`path`, layout `fields`): a new file swapped in
// while the old one is held exclusively, so a list another workstation has open is refused
// (FileInUse) and stays, and a killed writer leaves the old list or the whole new one.
void storeList(const QString& path, const std::vector<DbfField>& fields, const std::vector<ListLine>& lines);

// A picked line as the work table q08 holds it: the short name, or the line number right-aligned
// in 20 characters when there is none.
struct PickedLine {
  int u = 0;
  QString kod, krim, im;
};
std::vector<PickedLine> pickedLines(const std::vector<ListLine>& list);

// The budget choice of the selective consolidation: as the page's rule, but before any node has
// been clicked (outside a regional branch) every budget is taken and totalled.
BudgetChoice selectiveChoice(const QString& node, int vvvobf, int vvvbud, const QString& vvvkrn);

struct Selective {
  query::CrossTable table;  // `krn` (code, blank, name) and one column per picked line
  QStringList captions;     // of each line column
  QString refusal;          // "Нет отчета.": no pair taken
};
// `rows` the month's report rows; `budgets` the rows of `tsp2`.
Selective consolidateSelected(const std::vector<StoredRow>& rows, const std::vector<Budget>& budgets,
                              const std::vector<PickedLine>& picked, const BudgetChoice& choice, const ReportChoice& how,
                              const query::CrossProgress& progress = {});
// Its title is that of the report consolidation (`reportTitle`).

// A line of a report scheme.
struct SchemeLine {
  int u = 0;
  QString vo, kod, im;
};
// The region's own row of a month (`ispol\f50<mm>.dbf` with the chosen pair of amounts, or
// `ispol\f51<mm>.dbf`): the consolidated budget's amount and the region's own.
struct RegionRow {
  int u = 0;
  QString vo, kod, ctr, kodsp, kodso1, im;
  Decimal consolidated, own;
};

// One export file: its row fields (`rasd`, or `ctr`, `kodsp`, `kodso1`), the amount columns of
// the cross-tabulation and `im`.
struct ExportTable {
  QString name;  // "q1001" .. "q1030", "q1000"
  // The row key: the line's code (the line number cut off), or `ctr` (3), `kodsp` (30) and
  // `kodso1` (3) run together for a reference table.
  query::CrossTable table;
  std::vector<QString> names;
  bool reference = false;
};
// The export of all reports: the district files that have rows, then the summary when any
// district's own report was taken. `scheme` is `tsp428`. `progress` is told of each district
// (done, total); a false answer stops the export with nothing.
std::vector<ExportTable> exportReports(const std::vector<StoredRow>& rows, const std::vector<RegionRow>& own,
                                       const std::vector<SchemeLine>& scheme, Amount amount, int sp2,
                                       const query::CrossProgress& progress = {});
// The export of all reference tables (whole numbers).
std::vector<ExportTable> exportReferences(const std::vector<StoredRow>& rows, const std::vector<RegionRow>& own,
                                          const query::CrossProgress& progress = {});

QString exportTitle(const TitleParts& t, Amount amount);
QString exportName(Amount amount, const QString& m2);
QString referenceExportTitle(const TitleParts& t);

// The presses of `3/Command5` (both clicks), `3/Command3`, `3/Command4` and `3/Bcdobutton5`.
void consolidateSelected(bool right);
void exportReports();
void exportReferences();
void chooseExcelFolder();
void registerSelective();

}  // namespace orve::exchange
