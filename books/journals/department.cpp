/*
 * Gives read-only access to the tables of a department's database folder, one by one through
 * `table` and `scan` or together through `database`. A folder or table that can't be used shows up
 * as an empty path, a null pointer or no rows, not as an error. Opened tables are kept until
 * `close`, and the two functions at the end build their sets from them.
 */
#include "books/journals/department.h"
#include "books/journals/postings.h"

#include <QDir>
#include <QFileInfo>

#include "platform/core/error.h"
#include "platform/core/paths.h"
#include "shell/state.h"

namespace orve::books::journals {

Department::Department() : Department(shell::vvvput.get()) {}

Department::Department(const QString& storedFolder) {
  const QString s = storedFolder.trimmed();
  if (s.isEmpty()) return;
  try {
    folder_ = paths::resolve(s);
  } catch (const Error&) {
    folder_.clear();  // a path outside the installation is no department database
  }
}

Department::~Department() { close(); }

// Empty when the folder or the file is absent or the name leads outside. "platpor\tplat" becomes
// "platpor/tplat.dbf" below the folder.
QString Department::path(const QString& table) const {
  if (folder_.isEmpty() || !QFileInfo(folder_).isDir()) return QString();
  try {
    QString name = table;
    if (!name.endsWith(QStringLiteral(".dbf"), Qt::CaseInsensitive)) name += QStringLiteral(".dbf");
    const QString p = paths::resolveIn(folder_, name.replace(QLatin1Char('\\'), QLatin1Char('/')));
    return QFileInfo(p).isFile() ? p : QString();
  } catch (const Error&) {
    return QString();
  }
}

// The pointer belongs to this object and dies with `close`. Failures are not remembered, so a
// later call tries to open the table again.
DbfTable* Department::table(const QString& name) {
  const QString key = name.toLower();
  if (auto it = tables_.find(key); it != tables_.end()) return it->second.get();
  const QString p = path(name);
  if (p.isEmpty()) return nullptr;
  try {
    auto t = DbfTable::open(p, OpenMode::ReadOnly);
    DbfTable* raw = t.get();
    tables_[key] = std::move(t);
    return raw;
  } catch (const Error&) {
    return nullptr;
  }
}

// `f` sees live rows only; returning false ends the scan.
void Department::scan(const QString& name, const std::function<bool(const DbfRecord&)>& f) {
  DbfTable* t = table(name);
  if (!t) return;
  t->scan([&](const DbfRecord& r) { return r.deleted() ? true : f(r); });
}

// Attached once, under names such as `dep_bsp9`; files added later appear only after `close`.
query::Database& Department::database() {
  if (!db_) {
    db_ = std::make_unique<query::Database>();
    if (!folder_.isEmpty() && QFileInfo(folder_).isDir()) {
      const QDir dir(folder_);
      for (const QString& f : dir.entryList({QStringLiteral("*.dbf"), QStringLiteral("*.DBF")}, QDir::Files)) {
        try {
          db_->attachTable(QStringLiteral("dep_") + QFileInfo(f).completeBaseName().toLower(), dir.filePath(f),
                           OpenMode::ReadOnly);
        } catch (const Error&) {
          // a table another workstation holds exclusively is left out
        }
      }
    }
  }
  return *db_;
}

void Department::close() {
  db_.reset();
  tables_.clear();
}

std::set<QString> financingOperations(Department& dep, bool rr) {
  std::set<QString> ops;
  DbfTable* t = dep.table(QStringLiteral("bsp9"));
  if (!t) return ops;
  Fields f{*t};
  const int vo = f("vo"), pr = f("pr"), prvd = f("prvd");
  dep.scan(QStringLiteral("bsp9"), [&](const DbfRecord& r) {
    // With `rr` the mark must be present; without it a blank `pr` is accepted and only "-"
    // excludes.
    if (rr ? text(r, prvd).trimmed() == QLatin1String("rr") : text(r, pr).trimmed() != QLatin1String("-"))
      ops.insert(text(r, vo).trimmed());
    return true;
  });
  return ops;
}

std::set<QString> payingAccounts(Department& dep) {
  std::set<QString> accounts;
  DbfTable* t = dep.table(QStringLiteral("bchet"));
  if (!t) return accounts;
  Fields f{*t};
  const int chet = f("chet"), nomb = f("nomb"), pbank = f("pbank");
  dep.scan(QStringLiteral("bchet"), [&](const DbfRecord& r) {
    // A blank `pbank` counts as paying. The key comes from `orgKey`, so lookups must build theirs
    // the same way.
    if (text(r, pbank).trimmed() != QLatin1String("-")) accounts.insert(orgKey(text(r, chet), text(r, nomb)));
    return true;
  });
  return accounts;
}

}  // namespace orve::books::journals
