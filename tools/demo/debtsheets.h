// The debt book a lower budget delivers as a workbook (`Options::full`): the first district's
// `DK<krn><mm>.xls` in the Excel folder `DOLG\EXCEL` (one sheet per section of the book, the
// cells in the many narrow columns of the form), the layouts of its five sheets in
// `nvers\xl_set.dbf`, and the credits form's folders (Excel and DBF) in the workstation's
// `asoskr.mem`, so that "Импорт Excel" of the page "Импорт данных" runs on it.
#pragma once

#include <QString>

namespace orve::demo {

// The folders as `asoskr.mem` names them, and under the installation root.
inline constexpr const char* kDebtExcelStored = "C:\\DOLG\\EXCEL\\";
inline constexpr const char* kDebtDbfStored = "C:\\DOLG\\DBF\\";
inline constexpr const char* kDebtExcelFolder = "DOLG/EXCEL";
inline constexpr const char* kDebtDbfFolder = "DOLG/DBF";

// The district whose workbook is laid, and the debt each sheet totals (sections 1.1, 1.2, 2,
// 3 and 4), in roubles.
inline constexpr const char* kDebtSheetsBudget = "1011";
inline constexpr const char* kDebtSheetsTotals[] = {"6500000.00", "350000.00", "800000.00", "3000000.00", "1200000.00"};

// Lays the workbook of month `mm` ("01" .. "12") of `year` under `root` (the installation root
// and the workstation folder), and the layouts into the database folder `db`.
void layDebtSheets(const QString& root, const QString& db, int year, const QString& mm);

}  // namespace orve::demo
