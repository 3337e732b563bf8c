// Two lower budgets of the demo installation and what they send up (`Options::full`): their
// codes in `tsp2`, their exchange archives `MO<krn><mm>.ARJ` of every month laid in the exchange folder
// (the report rows `O65001.dbf` and the register of operations `reestr.dbf`), and the first
// budget's report already taken into each month's table `ispol\raifo<mm>.dbf`, so the
// lower-budget reports form opens on rows and the second archive waits to be imported.
#pragma once

#include <QString>

namespace orve::engine {
class Container;
}

namespace orve::demo {

// The exchange folder as `vvvfput` names it, and its folder name under the installation root.
inline constexpr const char* kExchangeStored = "C:\\OBMEN\\";
inline constexpr const char* kExchangeFolder = "OBMEN";

// The lower budgets' districts (four characters) and their settlements (eight).
inline constexpr const char* kLowerBudgets[] = {"1011", "1012"};

// Appends the lower budgets and a settlement of each to `tsp2`.
void layLowerBudgetCodes(engine::Container& container);

// Lays the archives of month `mm` ("01" .. "12") of `year` into `exchange` (real path) and the
// first budget's report rows into the month's table of the database folder `db`. Needs the
// archiver on the PATH; throws orve::Error when it cannot pack.
void layLowerBudgets(const QString& exchange, const QString& db, int year, const QString& mm);

}  // namespace orve::demo
