// The reporting product's folders of the whole demo installation (`Options::full`): its
// exchange folder `Orveplus\res\`, where the export form writes the reporting export file by
// default, and its database of the year `Orveplus\REX<year>\REXBASE.DBC` (an empty container),
// which the export form's "Обзор" chooses before the product is started. The product's programs
// lie outside the installation and are not laid.
#pragma once

#include <QString>

namespace orve::demo {

// The product's database as the export form's "Обзор" stores it.
QString reportingDatabaseStored(int year);

// Lays both folders under the installation root `root`.
void layReportingProduct(const QString& root, int year);

}  // namespace orve::demo
