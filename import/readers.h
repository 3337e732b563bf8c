// The readers of the register import `fot_imp`: the treasury's text registers (also inside ZIP
// archives), xlsx workbooks through the converter's text file, and the five kinds of register
// workbook chosen by the layout's identifier. registerReaders() puts them in place of the
// form's branches; the program does so when it registers its commands.
#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <map>
#include <vector>

#include "import/fot_imp.h"
#include "platform/ui/browse.h"

namespace orve::import {

void registerReaders();

Outcome readTextIncomes(FotImp& form, const RegisterLayout& l);
Outcome readTextExpenses(FotImp& form, const RegisterLayout& l);
Outcome readXlsx(FotImp& form, const RegisterLayout& l);
Outcome readByCode(FotImp& form, const RegisterLayout& l);
Outcome readPaymentDocuments(FotImp& form, const RegisterLayout& l);
Outcome readPersonalAccounts(FotImp& form, const RegisterLayout& l);
Outcome readByOrganisations(FotImp& form, const RegisterLayout& l);
Outcome readExpenseReport(FotImp& form, const RegisterLayout& l);

// The converter of an xlsx workbook: the active sheet of `workbook` as `textPath`, cp1251, one
// line a row, the cells in column order separated by "|" (numbers as decimal text, dates
// "dd.mm.yyyy", a "|" or a line break inside a cell as a blank). The earlier file is erased
// first; false (and no file) when the workbook cannot be read.
bool convertWorkbook(const QString& workbook, const QString& textPath);

// The fields of a delimited line: split on "|", a field in double quotes loses them.
QStringList registerFields(const QString& line);
// The total of a review's title: "999 999 999 999.99", trimmed.
QString registerTotal(const Decimal& total);

// What a title says after the total when no row was taken: "; строк нет: лист пуст" when the
// source held no rows at all, else "; строк нет: ни одна строка не подошла под описание —
// проверьте номера столбцов"; empty when some row was taken.
QString emptyResult(size_t taken, bool sourceEmpty);

// A classifier row: the texts of the fields asked for (a logical field "T" or "F", a field the
// table lacks empty).
using ClassifierRow = std::map<QString, QString>;
// The rows of a classifier of the database folder in its key order (the fields of `key` joined
// at their widths, compared as the system compares texts); none without the table.
std::vector<ClassifierRow> classifierRows(const QString& name, const QStringList& key, const QStringList& wanted);

// One row of `q_vipis.dbf` as a reader builds it.
struct VipisRow {
  QString idp, ndp;
  QDate ddp;
  QString kod;
  Decimal sumpl;
  QString rasd, inn, kpp, nrs, k_name, tipsr, kodc, pri;
};
// `q_vipis.dbf` of the workstation folder replaced by `rows` (with `period_z` when given).
void writeVipis(const std::vector<VipisRow>& rows, const QString& periodZ = QString());
// The review browse over a table of the workstation folder (only where the program window runs).
void reviewBrowse(const QString& realPath, const QString& name, const QString& title, std::vector<ui::BrowseColumn> columns);

}  // namespace orve::import
