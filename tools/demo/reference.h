// The lower budgets' reference tables of the demo installation (`Options::full`): the schema of
// the reference table `tsps.dbf` and the first district's table, with its settlement's, already
// taken into the month's file `ispol\raifos<mm>.dbf`, so the page "Справочная таблица" of the
// lower-budget reports form shows, enters and deletes rows on the demo.
#pragma once

#include <QString>

namespace orve::demo {

// Lays the schema into the database folder `db` and the first lower budget's rows into the
// month `mm`'s file (the lower budgets laid before).
void layLowerReferenceTables(const QString& db, const QString& mm);

}  // namespace orve::demo
