// The reference tables of lower budgets brought in on the page "Справочная таблица" of
// `formotra`: from a workbook through the import form (`2/Command3`), or from the member
// `O65101.dbf` of the exchange archive `MO<code><mm>.ARJ` (`2/Command4`). Both roads leave the
// table's rows pending (q01 of the workstation folder, `impext`) for the entry (`2/Bcdobutton4`);
// at the regional centre the archive's rows also replace the district's tables (its own and its
// municipalities') in `ispol\raifos<mm>.dbf`, laid on the schema `tsps` first.
//
// The archive is read as the page "Отчёт" reads its own (roads.h): only `O65101.dbf` leaves it,
// and at the centre rows of budgets outside the district are counted, not taken.
#pragma once

#include <QString>
#include <functional>
#include <vector>

#include "exchange/receive/reports.h"
#include "exchange/receive/roads.h"

namespace orve::exchange::receive {

// One row of a reference table.
struct TableRow {
  QString krn;  // 8 characters: a district's four and blanks, or a municipality's eight
  int u = 0;    // row of the schema; 0 for a row the schema lacks
  QString vo, kodsp, kodso1, ctr, im;
  Decimal fm;
  QString u1, u2;  // the schema's row attribute and mark, where the table has them
  QString kbk;  // code 1 and code 2 joined as the exchange file gives them (not stored)
};

// The import form's output: code 1 n2, code 2 n3, line n4 and the amount n7 rounded to whole
// units; rows whose amount is 0 are left out.
std::vector<TableRow> sheetRows(const QString& realPath);

// The schema's rows (`u`, `vo`, `kodsp`, `kodso1`, `ctr`, `im`), rows marked deleted left out.
std::vector<TableRow> readSchema(const QString& realPath);

// The rows not marked deleted whose `krn` is `krn` (trailing blanks not significant).
std::vector<TableRow> readTables(const QString& realPath, const QString& krn);

// District 1037's code of a row: every blank out, and for kinds "4" and "5" regrouped
// 3-2-2-2-2-2-4 and the rest.
QString respacedTable(const QString& kbk, const QString& vo);

// The centre's rows of a district from the exchange rows with `P1`, laid on the schema by
// line + code 1 + code 2 (each without blanks at the ends).
struct CentreTables {
  std::vector<TableRow> rows;
  int tables = 0;   // distinct budgets taken
  int refused = 0;  // rows of budgets outside the district
  Decimal district, municipalities;  // control sums of `fm`
};
CentreTables centreTables(const std::vector<ExchangeRow>& exchange, const QString& district, const std::vector<TableRow>& schema);
// Another budget's pending rows: code 1 the whole `KBK`, code 2 blank.
std::vector<TableRow> budgetTables(const std::vector<ExchangeRow>& exchange);

// The pending rows of q01 (written whole; `impext` their number) and their reading.
void writeTablePending(const std::vector<TableRow>& rows);
std::vector<TableRow> readTablePending();
// Appends the rows to a table of reference-table rows (the fields it has).
void appendTables(DbfTable& t, const std::vector<TableRow>& rows);
// The centre's store of a district's tables into the month's file `month`: its rows (those whose
// krn starts with `district`) replaced by `rows` under the file's exclusive use, in one
// transaction; false when the file stayed busy and `retry` gave up.
bool storeCentreTables(const QString& month, const QString& district, const std::vector<TableRow>& rows,
                       const std::function<bool()>& retry);

// "Импорт справочной таблицы из Excel".
void excelTableImport();
// "Импорт таблицы из файлов "Орве-плюс"".
void archiveTableImport(const PageOptions& options);

// Fills `2/Command3` and `2/Command4`.
void registerTablePresses();

}  // namespace orve::exchange::receive
