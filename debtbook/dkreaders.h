// The readers of a lower budget's debt-book workbook `DK<krn><mm>.xls`: one sheet a section
// (1.1, 1.2, 2, 3 securities, 4), each found on its sheet by its layout row of
// `nvers\xl_set.dbf` ("ДК. Раздел 1.1." …) and read cell by cell into the rows of the exchange
// table `DK<krn><mm>.dbf`, the securities into the register rows of `DC<krn><mm>.dbf`.
//
// A layout's start row S (or the row above the start key) is the sheet's first row; the end row
// E counts from there, so with S and E the sheet rows S to E-2 are read and the total tested on
// E-1; with an end key its row is the total row. A zero total skips the section. A start or end
// key that is not found stops the conversion with the section's layout message; the workbook is
// only read, never changed.
#pragma once

#include <QDate>
#include <QString>
#include <optional>
#include <vector>

#include "debtbook/dolg.h"
#include "debtbook/order119.h"
#include "platform/xlsx/workbook.h"

namespace orve::debtbook {

// The budget whose workbook is read and the day its book is for.
struct DkBudget {
  QString krn, name;
  QDate dat2dk;
  bool centre = false;  // the regional centre: the securities total stands in `Y`, else `X`
};

// What a conversion ended with: stopped with a message (the conversion goes no further).
struct DkStop {
  QString message;
  QString title;  // empty: a plain message box
};

// A layout row of `xl_set.dbf`: the start row or the start key in its column, the end row or
// the end key in its column (columns numbered from 1).
struct DkLayout {
  int begRow = 0, begCol = 0;
  QString begKey;
  int endRow = 0, endCol = 0;
  QString endKey;
};

// The sections as the conversion reads them: sheet, layout row, total column.
enum class DkSheet { S11, S12, S2, S3, S4 };
QString dkLayoutName(DkSheet s);
QString dkLayoutMessage(DkSheet s);

// The undeleted row of `xl_set.dbf` named exactly `vid`; nullopt when there is none.
std::optional<DkLayout> dkLayout(DbfTable& xlSet, const QString& vid);

// One section sheet read into `out`; the stop when the conversion must end.
std::optional<DkStop> readDkSection(const xlsx::Sheet& sheet, const std::optional<DkLayout>& layout, DkSheet which,
                                    const DkBudget& b, std::vector<BookRow>& out);
// The securities sheet: nullopt in `out` when its total is zero (no register table then).
std::optional<DkStop> readDkSecurities(const xlsx::Sheet& sheet, const std::optional<DkLayout>& layout,
                                       const DkBudget& b, std::optional<std::vector<Issue>>& out);

// The whole workbook, sheets 1, 2, 3, 5, 4 in this order.
struct DkConverted {
  std::vector<BookRow> rows;
  std::optional<std::vector<Issue>> securities;
  std::optional<DkStop> stop;
};
DkConverted convertDkWorkbook(const xlsx::Workbook& book, DbfTable& xlSet, const DkBudget& b);

// The 35 fields of the exchange table in their order.
std::vector<DbfField> dkExchangeFields();

// The fixed layout of reporting dates before June 2005: five sheets, rows 1 to 5 left out, the
// end at the first `B` holding "ВСЕГО"; `A` … `N`. The rows carry `dgash1` in `ii1`.
std::vector<BookRow> readDkFixed(const xlsx::Workbook& book, const QDate& dat2dk);

}  // namespace orve::debtbook

class QWidget;
namespace orve::debtbook {

// The page's buttons "Импорт Excel" (`Command1`, its right click the fixed layout), "Просмотр
// Excel" (`Command4`), "Настройка параметров " (`Command2`) and the folders' "Обзор 1"
// (`Bcdobutton1`) and "Обзор 2" (`Bcdobutton3`), made on `page` when it lacks them.
void wireImportExcel(QWidget* page);

// The marks of the list after a folder was chosen: the chosen folder's pass last, so its
// file's mark wins ("exl" after "Обзор 2", "arj"/"dbf" after "Обзор 1").
QString folderPassMark(const QString& krn, const QString& mm, const QString& excelFolder, const QString& dbfFolder,
                       bool excelLast);

}  // namespace orve::debtbook
