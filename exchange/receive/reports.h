// A lower budget's monthly report brought in on the page "Отчёт" of `formotra`: from a
// workbook through the import form, or from the exchange archive `MO<code><mm>.ARJ` the budget
// sends up. Both roads leave the report's rows pending for the report entry; at the regional
// centre the archive's rows also replace the district's report (its own rows and those of its
// settlements) in the month's table.
//
// The archive is read through the ARJ layer: only the report member `O65001.dbf` is taken from
// it, into a temporary folder first and then moved into the extraction folder, so an archive
// never writes any other file. At the centre only rows of the chosen district and its
// settlements are taken; rows of other budgets are counted and named in the message.
#pragma once

#include <QString>
#include <functional>
#include <vector>

#include "exchange/monthrows.h"
#include "exchange/receive/roads.h"
#include "exchange/schemes.h"
#include "platform/dbf/dbf.h"

namespace orve::exchange::receive {

// The amount of a worksheet cell as the import form writes it: blanks out, a comma taken for
// the point, rounded to `decimals`; a text that is no number gives 0.
Decimal cellAmount(const QString& text, int decimals = 2);
// The rows of the import form's output table: `kod` from n1, `gm` n5, `tm` n8, `fm` n12; the
// header row and rows without an amount are left out.
std::vector<ReportRow> excelRows(const QString& realPath);

// What the plan option of the page (1 "Вкл. план", 2 "Искл. план", 3 "Искл. текущий план ")
// takes of an exchange row's annual (`P1`), current (`P4`) and cash (`P7`) columns.
Amounts planned(const Decimal& p1, const Decimal& p4, const Decimal& p7, int option, bool right);

// A code of district "1037" regrouped by its section: revenues 3-1-2-5-2-4-3 digits, expenses
// (left click only) 3-4-7-3-3, sources (`vo` above "3") 3-2-2-2-2-2-4-3; other codes as given.
QString respaced(const QString& kod, const QString& vo, bool right);

// The regional centre's rows of a district from the exchange rows.
struct CentreRows {
  std::vector<ReportRow> rows;
  int reports = 0;   // distinct budgets taken
  int refused = 0;   // rows of budgets outside the district
  Decimal district, settlements;  // control sums of the built rows
};
CentreRows centreRows(const std::vector<ExchangeRow>& exchange, const QString& district, int plan, bool right,
                      const std::vector<Line>& scheme);
// Another budget's rows: `krn` is `vvvkrn` followed by the sender's code in four characters.
std::vector<ReportRow> budgetRows(const std::vector<ExchangeRow>& exchange, const QString& vvvkrn, int plan, bool right);
// The left click's look at the pending rows: an expense code shorter than six characters
// gives the old scheme's message (returned); otherwise the transfer line "…05000 00…" takes
// the code "…05000 03…" when the report has none.
QString checkCodes(std::vector<ReportRow>& rows);

// The Excel road ("Импорт отчета  из таблиц Excel").
void excelImport();
// The archive road, left or right click.
void archiveImport(bool right, const PageOptions& options);
// "Обзор": the exchange folder (shown on the pages "Отчёт", "Справочная таблица" and "Реестры").
void chooseFolder();

// Fills the presses of the page "Отчёт" that bring reports in.
void registerPresses();

}  // namespace orve::exchange::receive
