/*
 * Small stateless helpers through which the statement calculations read tables, test and print
 * periods, and replace their work tables.
 */
#include "books/ledger/statwork.h"

#include <QFileInfo>

#include "platform/core/paths.h"

namespace orve::books::stat {

QString tableIn(const QString& folder, const QString& name) { return paths::resolveIn(folder, name); }

void eachRow(const QString& path, const std::function<void(const DbfTable&, const DbfRecord&)>& f) {
  if (!QFileInfo::exists(path)) return;
  auto t = DbfTable::open(path, OpenMode::ReadOnly);
  t->scan([&](const DbfRecord& r) {
    if (!r.deleted()) f(*t, r);
    return true;
  });
}

// A misspelt field name therefore reads as blank text and does not show up as an error.
QString text(const DbfTable& t, const DbfRecord& r, const char* name) {
  const int i = t.fieldIndex(QLatin1String(name));
  return i < 0 ? QString() : r.text(i);
}

QString noBlanks(QString s) { return s.remove(QLatin1Char(' ')); }


Decimal units(const Decimal& edizm) { return edizm.isZero() ? Decimal::fromInt(1) : edizm; }

namespace {
QString day(const QDate& d) { return d.toString(QStringLiteral("dd/MM/yyyy")); }
}  // namespace

QString periodText(const QDate& ndr, const QDate& kdr) {
  if (kdr == ndr) return QStringLiteral(" за ") + day(kdr);
  return rangeText(ndr, kdr);
}

QString rangeText(const QDate& ndr, const QDate& kdr) {
  return QStringLiteral(" за период с ") + day(ndr) + QStringLiteral(" по ") + day(kdr);
}

// Both bounds are inclusive, and an invalid bound is open. A row without a valid date passes only
// when both bounds are open.
bool inPeriod(const QDate& dv, const QDate& ndr, const QDate& kdr) {
  if (ndr.isValid() && (!dv.isValid() || dv < ndr)) return false;
  if (kdr.isValid() && (!dv.isValid() || dv > kdr)) return false;
  return true;
}

void writeWork(const QString& path, const std::vector<DbfField>& fields, const std::function<void(DbfTable&)>& fill) {
  // The temporary name is the target's own plus a suffix, which keeps both files in one folder, as
  // a rename over the old table needs.
  replaceWhole(path, path + QStringLiteral(".new$"), fields, fill);
}

}  // namespace orve::books::stat
