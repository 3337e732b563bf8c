// The grid commands of the statement editor's command row: the sums of the statement's
// amounts ("Расчёт суммы"), the layout files of the main grid and the register print's
// default form.
#pragma once

#include <QString>
#include <functional>
#include <vector>

#include "platform/core/decimal.h"
#include "platform/dbf/dbf.h"
#include "platform/mem/varstore.h"

namespace orve::statement {

inline Var<QString> us610{"us610"};
inline const char* kSumTitle = "Сумма по колонке";
inline const char* kLayoutSaved = "Выполнено сохранение параметров для выбора по умолчанию";

// ---- Sort ----
// The order of a sort by `field` of `t`: a stand-alone index "qv"/"qu" + alias[1-6] + ".cdx" in
// the workstation folder (`left(f,100)` for long texts), its record numbers, reversed when
// descending. Errors (the file cannot be written) are passed on.
std::vector<uint32_t> sortOrder(DbfTable& t, const QString& field, bool descending, const QString& alias);

// ---- Sums ----
struct SumInput {
  QString vidbud;                 // "1" organising body, "2" chief administrator
  QString us510, us610;           // default receipt and disposal source codes
  bool accumulation = false;      // `vvvkar` 1
  QString picture;                // `razdel`: digit groups when not empty
  QString nd0;                    // only rows of this document number (the nd0 column active)
  bool byDocument = false;
  QString currentNd, currentNk;   // the current row's accounts (chief administrator)
};
// The message of the sums over `rows` (the rows the grid shows, in order; rows marked deleted
// are not counted). With a row whose stamp `klient` begins with "*", only such rows count.
QString sumsText(const std::vector<DbfRecord>& rows, const SumInput& in);

// ---- Layout files ----
// (The file of a page is layoutFile() of pages.h, a stored path.)
struct ColumnPlace {
  int number = 0;  // Column<number>
  int position = 0, width = 0;
};
// Sets and writes `msoscol<i>`, `msosWID<i>` of every column, `msosop5` and every other `msos*`
// variable in force to the file at the stored `path` (replacing it whole).
void saveLayout(const QString& path, const std::vector<ColumnPlace>& columns, int option);
// Erases the layout file; the wait text " Удалён файл " + its name, empty when there was none.
QString eraseLayout(const QString& path);

}  // namespace orve::statement
