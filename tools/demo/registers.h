// The treasury's expense register of the demo installation (`Options::expenseRegister`).
#pragma once

#include <QString>

namespace orve::engine {
class Container;
}

namespace orve::demo {

// The register workbook under the installation root `root`.
QString expenseRegisterFile(const QString& root);
// Lays the workbook under `root`, its layout and column map in `db`/nvers, the import form's
// settings `for_impv.mem` in `root` (naming the workbook under `finalRoot`, where the
// installation ends up) and the correspondences and revenue codes its rows need in `container`.
void layExpenseRegister(engine::Container& container, const QString& root, const QString& finalRoot, const QString& db,
                        int year, int month);

}  // namespace orve::demo
