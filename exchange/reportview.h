// The month's stored files worked on directly, without the scheme: the reports
// `ispol\raifo<mm>.dbf` ("Просмотр файла отчёта " `1/Bcdobutton1`, "Удаление отчета"
// `1/Bcdobutton6` of the page "Отчёт") and the reference tables `ispol\raifos<mm>.dbf`
// (`2/Bcdobutton1` and `2/Bcdobutton6` of the page "Справочная таблица").
#pragma once

#include <QString>

#include "platform/dbf/dbf.h"

namespace orve::exchange {

// The rows a budget choice shows (the first 8 characters of `rnode`): every row for an empty
// choice or the root 10000000, a district's rows and its settlements' for a four-character
// code, else the rows of that code.
bool inChoice(const QString& node, const QString& krn);

// The two corrections of the view, on one row; true when the row changed. `clearPlan` sets
// `tm` to 0; `recode` turns a revenue or source code ("1", "4", "5") beginning with "9" into
// one beginning "000".
bool clearPlan(const DbfRecord& row, DbfRecord& out);
bool recode(const DbfRecord& row, DbfRecord& out);

enum class Stored { Report, Reference };

// The view of the chosen budget's rows. Read-only unless Ctrl+Q was the last key and the user is
// not an observer. The reports' view has the two corrections, its right click the recoding only.
void viewStored(Stored which, bool right);
// Marks the chosen budget's rows deleted (its settlements' stay) after the question, then
// compacts the table unless another workstation holds it.
void deleteStored(Stored which);

void registerReportView();

}  // namespace orve::exchange
