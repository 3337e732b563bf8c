// Table helpers of the workstation layer (see tables.h).
#include "workstation/tables.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>

#include "platform/core/fileops.h"
#include "platform/core/paths.h"

namespace orve::workstation {


bool fileAtPath(const QString& stored) {
  const QString s = stored.trimmed();
  if (s.isEmpty()) return false;
  const QString r = paths::resolve(s);
  QFileInfo fi(r);
  if (!fi.exists() || !fi.isFile()) return false;
  // A link or a ".." on the way makes the file system's own path differ from the one asked for.
  return fi.canonicalFilePath().compare(fi.absoluteFilePath(), Qt::CaseInsensitive) == 0;
}

QString dateText(const QDate& d) { return d.toString(QStringLiteral("dd/MM/yyyy")); }

std::unique_ptr<DbfTable> openShared(const QString& realPath) {
  if (!QFileInfo::exists(realPath)) return nullptr;
  try {
    return DbfTable::open(realPath, OpenMode::Shared);
  } catch (const Error&) {
    return nullptr;
  }
}

int fieldCountOf(const QString& realPath) {
  try {
    return DbfTable::open(realPath, OpenMode::ReadOnly)->fieldCount();
  } catch (const Error&) {
    return -1;
  }
}

bool replaceTable(const QString& realPath, const std::vector<DbfField>& fields,
                  const std::function<void(DbfTable&)>& fill) {
  // The old file is held exclusively until the new one has taken its name, so no other
  // workstation opens it in between (and one that holds it now keeps it as it is).
  std::unique_ptr<DbfTable> held;
  if (QFileInfo::exists(realPath)) {
    try {
      held = DbfTable::open(realPath, OpenMode::Exclusive);
    } catch (const Error&) {
      return false;  // held elsewhere, or not a table: left as it is
    }
  }
  QFileInfo fi(realPath);
  const QString fresh = fi.absolutePath() + QStringLiteral("/~") + fi.completeBaseName() + QStringLiteral(".new");
  QFile::remove(fresh);
  // The new table stays held exclusively (from its creation) until it has the name.
  std::unique_ptr<DbfTable> t;
  try {
    t = DbfTable::create(fresh, fields);
    if (fill) fill(*t);
    t->flush();
    t->sync();
  } catch (const Error&) {
    t.reset();
    QFile::remove(fresh);
    return false;
  }
  if (!fileops::rename(fresh, realPath)) {
    t.reset();
    QFile::remove(fresh);
    return false;
  }
  if (!fileops::syncFolder(fileops::folderOf(realPath)))
    reportLostError(Error(QStringLiteral("Замена таблицы не записана на диск"), realPath));
  return true;
}

}  // namespace orve::workstation
