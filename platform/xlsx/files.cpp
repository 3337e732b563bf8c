/*
 * Maps the names reports use to .xlsx files on disk and passes a finished workbook on to a
 * replaceable hook. The hook is process-wide state under one mutex; saving comes before opening.
 */
#include "platform/xlsx/files.h"

#include <QFileInfo>
#include <QMutex>

#include "platform/core/paths.h"

namespace orve::xlsx {
namespace {
QMutex g_hookMutex;
OpenHook g_hook;

bool workbookEnding(const QString& name) {
  for (const char* e : {".xls", ".xlt", ".xlsx", ".xltx"})
    if (name.endsWith(QLatin1String(e), Qt::CaseInsensitive)) return true;
  return false;
}
}  // namespace

QString xlsxName(const QString& name) {
  // Only the last ending is replaced: "a.b.XLS" gives "a.b.xlsx".
  if (workbookEnding(name)) return name.left(name.lastIndexOf(QLatin1Char('.'))) + QStringLiteral(".xlsx");
  return name + QStringLiteral(".xlsx");
}

QString findTemplate(const QString& folder, const QString& name) {
  QString n = name.trimmed();
  if (n.isEmpty()) return QString();
  QString real = paths::nameIn(folder, xlsxName(n));
  QFileInfo fi(real);
  return fi.isFile() ? real : QString();
}

void setOpenHook(OpenHook hook) {
  QMutexLocker l(&g_hookMutex);
  g_hook = std::move(hook);
}

void openWithAssociatedProgram(const QString& path) {
  // The hook is called on a copy after the mutex is released, so one that calls setOpenHook does
  // not deadlock.
  OpenHook h;
  {
    QMutexLocker l(&g_hookMutex);
    h = g_hook;
  }
  if (h) h(path);
}

void saveAndShow(const Workbook& book, const QString& path, const Progress& progress) {
  writeXlsx(book, path, progress);
  openWithAssociatedProgram(path);
}

}  // namespace orve::xlsx
