// The reporting product's folders of the demo installation (see product.h).
#include "tools/demo/product.h"

#include <QDir>

#include "platform/core/error.h"
#include "platform/engine/container.h"

namespace orve::demo {

// Names the container that `layReportingProduct` creates under the root, so a change of folder or
// file name must be made in both.
QString reportingDatabaseStored(int year) { return QStringLiteral("C:\\ORVEPLUS\\REX%1\\REXBASE.DBC").arg(year); }

// `mkpath` also creates missing parents and accepts existing folders. The year's folder must exist
// before the container is created in it.
void layReportingProduct(const QString& root, int year) {
  const QString product = root + QStringLiteral("/Orveplus");
  const QString database = product + QStringLiteral("/REX%1").arg(year);
  for (const QString& folder : {product + QStringLiteral("/res"), database})
    if (!QDir().mkpath(folder)) throw Error(QStringLiteral("Не удалось создать папку"), folder);
  engine::Container::create(database + QStringLiteral("/REXBASE.DBC"));
}

}  // namespace orve::demo
