/*
 * Replaces a table with a newly written copy whose rows a callback chooses. The tag definitions
 * are read from the old table first, the callback fills a table of the same structure under a
 * temporary name, and the tags are built once the rows are in. The memo file, the table and the
 * tag file are then renamed in that order and the folder is synced. A refusal by the callback or
 * an exception removes the temporary files.
 */
#include "refdata/swaprows.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <memory>

#include "platform/core/filelock.h"
#include "platform/core/fileops.h"
#include "platform/dbf/journal.h"
#include "platform/engine/tags.h"

namespace orve::refdata {

bool rewriteTable(const QString& realPath, const std::function<bool(DbfTable&, DbfTable&)>& fill) {
  auto old = DbfTable::open(realPath, OpenMode::Exclusive);
  // Definitions are copied out as values because the tag set they come from ends with this block.
  std::vector<engine::TagDef> defs;
  {
    engine::TagSet tags(*old);
    for (const auto& t : tags.tags()) defs.push_back(t->def());
  }
  const QFileInfo info(realPath);
  const QDir dir = info.absoluteDir();
  const QString base = info.completeBaseName();
  const QString tmp = dir.filePath(QStringLiteral("~rw_") + base + QStringLiteral(".dbf"));
  auto sibling = [&](const QString& b, const char* ext) { return dir.filePath(b + QLatin1String(ext)); };
  const QString tmpBase = QStringLiteral("~rw_") + base;
  for (const char* ext : {".dbf", ".fpt", ".otx", ".olg"}) QFile::remove(sibling(tmpBase, ext));
  auto cleanup = [&] {
    for (const char* ext : {".dbf", ".fpt", ".otx", ".olg"}) QFile::remove(sibling(tmpBase, ext));
  };
  try {
    std::unique_ptr<DbfTable> out = copyStructure(*old, tmp);
    if (!fill(*old, *out)) {
      // The new table is closed before its files are removed. On an exception, leaving the try
      // block has already destroyed it by the time the handler cleans up.
      out.reset();
      cleanup();
      return false;
    }
    {
      engine::TagSet tags(*out);
      for (const engine::TagDef& d : defs) tags.create(d);
    }
    out->sync();
    const bool memo = !out->memoPath().isEmpty() && QFileInfo::exists(out->memoPath());
    // The table before its tags: the old tag file is marked out of date first, so a table
    // swapped in beside it has its tags rebuilt on open.
    QFile::remove(sibling(base, ".olg"));
    engine::TagSet::markStale(realPath);
    if (memo && !fileops::rename(sibling(tmpBase, ".fpt"), sibling(base, ".fpt")))
      throw Error(QStringLiteral("Не удалось заменить таблицу."), realPath);
    if (!fileops::rename(tmp, realPath)) throw Error(QStringLiteral("Не удалось заменить таблицу."), realPath);
    if (!defs.empty() && !fileops::rename(sibling(tmpBase, ".otx"), sibling(base, ".otx")))
      throw Error(QStringLiteral("Не удалось заменить теги таблицы."), realPath);
    if (!fileops::syncFolder(dir.absolutePath())) throw Error(QStringLiteral("Ошибка записи на диск"), realPath);
    out.reset();
  } catch (...) {
    cleanup();
    throw;
  }
  // Also needed after success: files that were not renamed, such as a change log of the new table,
  // would otherwise stay under the temporary name.
  cleanup();
  return true;
}

}  // namespace orve::refdata
