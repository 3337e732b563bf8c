// The land lease database of the whole demo installation: a settlement whose budget code is the
// one the land lease imports belong to, with the outside program's contract register and the
// workbook of lease payments beside it.
#pragma once

#include <QString>
#include <cstdint>

namespace orve::demo {

// The database's folder under the finance body's database folder, and the register's folder under
// the installation root.
inline constexpr const char* kLeaseFolder = "ARENDA";
inline constexpr const char* kLeaseRegisterFolder = "ZEMLYA";
inline constexpr const char* kLeaseBudgetCode = "1032";

// Lays the database `db`/ARENDA (a small installation of its own whose settings name the budget
// code "1032", listed in `adminFolder`'s `planbasb`), its land lease descriptions and column maps
// in its `nvers` folder, and under `root`/ZEMLYA the register `es_3`, `es_8`, `es_9` with the
// workbook of lease payments `zemlya.xlsx` and the workbook of lease contracts `arenda.xlsx`.
void layLeaseDatabase(const QString& db, const QString& adminFolder, const QString& root, int year, int month,
                      uint32_t seed);

}  // namespace orve::demo
