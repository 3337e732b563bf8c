/*
 * Brings the journal protbuch.dbf, in the folder named by puth, to the layout of journalFields.
 * proto calls keepJournal, which creates a missing file or copies the rows of an existing one into
 * a temporary table that then replaces it. Nobody else may have the file open meanwhile, and the
 * result tells the caller which way it went.
 */
#include "shell/protbuch.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>

#include "platform/core/paths.h"
#include "shell/areas.h"
#include "shell/state.h"

namespace orve::shell {

// Rebuilding matches columns by name, so renaming a field here drops its old contents from
// existing journals.
std::vector<DbfField> journalFields() {
  return {DbfField::C("klient", 45), DbfField::D("td"),        DbfField::D("dv"),
          DbfField::C("tim", 16),    DbfField::C("chet", 20),  DbfField::C("nbank", 3),
          DbfField::N("ks", 16, 2),  DbfField::I("kc"),        DbfField::N("ksz", 16, 2),
          DbfField::I("kcz"),        DbfField::C("pri", 20),   DbfField::C("vr", 1),
          DbfField::C("timk", 16),   DbfField::C("nord", 2)};
}

namespace {

ProtoResult keepJournal() {
  const QString folder = puth.get();
  if (folder.trimmed().isEmpty()) return ProtoResult::NoFolder;
  const QString realFolder = paths::resolve(folder);
  if (!QFileInfo(realFolder).isDir()) return ProtoResult::NoFolder;
  KeepArea keep;

  const QString real = paths::resolveIn(realFolder, QStringLiteral("protbuch.dbf"));
  if (!QFileInfo::exists(real)) {
    DbfTable::create(real, journalFields());
    return ProtoResult::Created;
  }
  if (!WorkAreas::session().aliasOfFile(real).isEmpty()) return ProtoResult::InUse;

  std::unique_ptr<DbfTable> old;
  try {
    old = DbfTable::open(real, OpenMode::Exclusive);
  } catch (const FileInUse&) {
    return ProtoResult::InUse;
  }
  const int kc = old->fieldIndex(QStringLiteral("kc"));
  // Without a numeric kc the file is left untouched.
  if (kc < 0 || (old->field(kc).type != 'N' && old->field(kc).type != 'I')) return ProtoResult::Skipped;

  // Placed beside the journal, so the rename stays within one folder; a leftover from an
  // interrupted run is removed first.
  const QString tmp = real + QStringLiteral(".new");
  QFile::remove(tmp);
  try {
    std::unique_ptr<DbfTable> fresh = DbfTable::create(tmp, journalFields());
    std::vector<std::pair<int, int>> map;  // new field -> old field
    for (int i = 0; i < fresh->fieldCount(); ++i) {
      int j = old->fieldIndex(fresh->field(i).name);
      if (j >= 0) map.emplace_back(i, j);
    }
    const uint32_t n = old->recordCount();
    for (uint32_t r = 1; r <= n; ++r) {
      DbfRecord src = old->read(r);
      if (src.deleted()) continue;
      DbfRecord dst = fresh->blank();
      for (const auto& [i, j] : map) {
        Value v = src.get(j);
        // A fractional number is rounded for an integer field, 12.6 to 13.
        if (fresh->field(i).type == 'I' && v.isNumber()) v = Value(v.number().round(0));
        try {
          dst.set(i, v);
        } catch (const Error&) {
          // A value the new layout cannot hold stays blank; the row is kept.
        }
      }
      fresh->append(dst);
    }
    fresh->flush();
  } catch (...) {
    // The journal itself is unchanged until the rename, so dropping the partial copy is enough.
    QFile::remove(tmp);
    throw;
  }
  if (::rename(QFile::encodeName(tmp).constData(), QFile::encodeName(real).constData()) != 0) {
    QFile::remove(tmp);
    throw Error(QStringLiteral("Не удалось заменить файл"), real);
  }
  return ProtoResult::Rebuilt;
}

}  // namespace

ProtoResult proto() {
  try {
    // Only Error becomes Failed; other exceptions pass to the caller.
    return keepJournal();
  } catch (const Error&) {
    return ProtoResult::Failed;
  }
}

}  // namespace orve::shell
