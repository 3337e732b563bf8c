// Reading the tables of a database folder row by row: a table by its name in the folder, its
// undeleted rows in stored order, and a field's value by name (blank or zero when the table
// has no such field). A missing table has no rows.
#pragma once

#include <QDate>
#include <QFile>
#include <QString>
#include <functional>

#include "platform/core/decimal.h"
#include "platform/core/paths.h"
#include "platform/dbf/dbf.h"

namespace orve::tablerows {

inline QString tableIn(const QString& folder, const char* name) { return paths::resolveIn(folder, QString::fromLatin1(name)); }

inline void eachRow(const QString& path, const std::function<void(const DbfTable&, const DbfRecord&)>& f) {
  if (path.isEmpty() || !QFile::exists(path)) return;
  auto t = DbfTable::open(path, OpenMode::Shared);
  t->scan([&](const DbfRecord& r) {
    if (!r.deleted()) f(*t, r);
    return true;
  });
}

inline QString field(const DbfTable& t, const DbfRecord& r, const char* name) {
  const int i = t.fieldIndex(QString::fromLatin1(name));
  return i < 0 ? QString() : r.text(i);
}

inline Decimal amount(const DbfTable& t, const DbfRecord& r, const char* name) {
  const int i = t.fieldIndex(QString::fromLatin1(name));
  return i < 0 ? Decimal() : r.number(i);
}

inline QDate date(const DbfTable& t, const DbfRecord& r, const char* name) {
  const int i = t.fieldIndex(QString::fromLatin1(name));
  return i < 0 ? QDate() : r.date(i);
}

}  // namespace orve::tablerows
