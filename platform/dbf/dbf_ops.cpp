// Whole-table operations: structure copies, appends by field name, column changes.
// Every rewrite builds complete new files beside the old ones and renames them over it.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <optional>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "platform/core/filelock.h"
#include "platform/core/fileops.h"
#include "platform/dbf/dbf.h"

namespace orve {

namespace {

// The options of a table like `t`. A rewrite in place keeps its code-page byte (a 0x57 table
// still finds its `.cpg` file once the new file has the name); a copy under another name, where
// no `.cpg` file follows it, gets the byte that names the code page by itself.
DbfCreateOptions optionsOf(const DbfTable& t, bool inPlace) {
  DbfCreateOptions o;
  uint8_t v = t.version();
  if (v == 0x30 || v == 0x31 || v == 0x32 || v == 0xF5) o.format = DbfFormat::FoxPro;
  else o.format = DbfFormat::Dbase3;
  o.codePage = t.codePage() == 0x57 && !inPlace ? DbfTable::byteOfCodePage(t.textCodePage()) : t.codePage();
  o.textCodePage = t.textCodePage();
  o.backlink = t.backlink();
  return o;
}

bool hasMemo(const std::vector<DbfField>& fs) {
  for (const DbfField& f : fs)
    if (f.type == 'M' || f.type == 'G') return true;
  return false;
}

bool numeric(char t) { return t == 'N' || t == 'F' || t == 'I' || t == 'Y' || t == 'B'; }
bool textual(char t) { return t == 'C' || t == 'M'; }

// The leading number of a text ("12.5 руб" gives 12.5), 0 when it starts with none.
Decimal leadingNumber(const QString& text) {
  const QString s = text.trimmed();
  qsizetype n = 0;
  if (n < s.size() && (s[n] == QLatin1Char('-') || s[n] == QLatin1Char('+'))) ++n;
  bool point = false;
  while (n < s.size() && (s[n].isDigit() || (s[n] == QLatin1Char('.') && !point))) {
    if (s[n] == QLatin1Char('.')) point = true;
    ++n;
  }
  return Decimal::parse(s.left(n)).value_or(Decimal());
}

// Copies the matching fields of `src` into a blank record of `dst`.
void copyByName(const DbfRecord& from, DbfRecord& to, const std::vector<std::pair<int, int>>& map, bool raw) {
  for (auto [s, d] : map) {
    const DbfField& fs = from.table()->field(s);
    const DbfField& fd = to.table()->field(d);
    if (raw && fs.type == fd.type && fs.width == fd.width && fs.decimals == fd.decimals && fs.type != 'M' &&
        fs.type != 'G') {
      QByteArray& dst = const_cast<QByteArray&>(to.raw());
      std::memcpy(dst.data() + fd.offset, from.raw().constData() + fs.offset, static_cast<size_t>(fs.width));
    } else {
      to.set(d, convertField(from.get(s), fs, fd));
    }
  }
}

std::vector<std::pair<int, int>> mapFields(const DbfTable& src, const DbfTable& dst) {
  std::vector<std::pair<int, int>> map;
  for (int i = 0; i < src.fieldCount(); ++i) {
    int j = dst.fieldIndex(src.field(i).name);
    if (j >= 0) map.emplace_back(i, j);
  }
  return map;
}

// Renames the new files over the old ones (the memo first: a table whose rename failed still
// finds a memo file of its own structure only if nothing was renamed) and syncs the folder.
void replaceFiles(const QString& tmpDbf, const QString& tmpMemo, const QString& dbf, const QString& memo) {
  if (!tmpMemo.isEmpty() && !fileops::rename(tmpMemo, memo)) throw Error(QStringLiteral("Файл примечаний не заменён"), memo);
  if (!fileops::rename(tmpDbf, dbf)) throw Error(QStringLiteral("Таблица не заменена"), dbf);
  if (!fileops::syncFolder(fileops::folderOf(dbf))) throw Error(QStringLiteral("Ошибка записи на диск"), dbf);
}


QString memoOf(const QString& dbf) {
  QFileInfo fi(dbf);
  return fi.path() + QLatin1Char('/') + fi.completeBaseName() + QStringLiteral(".fpt");
}

void rewrite(const QString& path, const std::function<std::vector<DbfField>(const std::vector<DbfField>&)>& change) {
  auto src = DbfTable::open(path, OpenMode::Exclusive);
  std::vector<DbfField> fields = change(src->fields());
  QFileInfo fi(path);
  // The new memo file must carry the table's own base name after the swap: create the temporary
  // table under a name whose memo file we rename by hand.
  QString tmpDir = fi.path() + QLatin1Char('/') + QStringLiteral(".rw$") + fi.completeBaseName();
  QDir().mkpath(tmpDir);
  QString tmpTable = tmpDir + QLatin1Char('/') + fi.fileName();
  try {
    // Both the old table and the new one stay held exclusively until the new one has the name:
    // no other workstation can open either in between.
    auto dst = DbfTable::create(tmpTable, fields, optionsOf(*src, true));
    auto map = mapFields(*src, *dst);
    src->scan([&](const DbfRecord& r) {
      DbfRecord n = dst->blank();
      copyByName(r, n, map, true);
      n.setDeleted(r.deleted());
      dst->append(n);
      return true;
    });
    dst->flush();
    dst->sync();
    QString oldMemo = src->memoPath();
    QString newMemo = memoOf(tmpTable);
    bool memo = hasMemo(fields);
    replaceFiles(tmpTable, memo ? newMemo : QString(), path, oldMemo.isEmpty() ? memoOf(path) : oldMemo);
    if (!memo && !oldMemo.isEmpty()) QFile::remove(oldMemo);
    dst.reset();
    src.reset();
    QDir(tmpDir).removeRecursively();
  } catch (...) {
    QDir(tmpDir).removeRecursively();
    throw;
  }
}

}  // namespace

ExclusiveHold::ExclusiveHold(const QString& path) {
  fd_ = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC);
  if (fd_ >= 0 && !locks::lock(fd_, locks::kOpenByte, locks::Kind::Exclusive)) {
    ::close(fd_);
    fd_ = -1;
    throw FileInUse(QStringLiteral("Файл открыт с другой рабочей станции"), path);
  }
}

ExclusiveHold::~ExclusiveHold() {
  if (fd_ >= 0) ::close(fd_);
}

void replaceWhole(const QString& path, const QString& tmp, const std::vector<DbfField>& fields,
                  const std::function<void(DbfTable&)>& fill) {
  QFile::remove(tmp);
  try {
    {
      auto t = DbfTable::create(tmp, fields);
      fill(*t);
      t->flush();
      t->sync();
    }
    if (!fileops::rename(tmp, path)) throw Error(QStringLiteral("Таблица не заменена"), path);
    if (!fileops::syncFolder(fileops::folderOf(path))) throw Error(QStringLiteral("Ошибка записи на диск"), path);
  } catch (...) {
    QFile::remove(tmp);
    throw;
  }
}

Value convertField(const Value& v, const DbfField& from, const DbfField& to) {
  if (v.isNull()) return v;
  if (textual(to.type)) {
    if (numeric(from.type)) return Value(from.type == 'N' || from.type == 'F' ? v.number().toString(from.decimals) : v.number().toString());
    if (from.type == 'D') return Value(v.date().isValid() ? v.date().toString(QStringLiteral("dd/MM/yyyy")) : QString());
    if (from.type == 'L') return Value(v.logical() ? QStringLiteral("T") : QStringLiteral("F"));
    return v;  // a text is cut at the target's width as it is written
  }
  if (numeric(to.type)) {
    if (textual(from.type)) return Value(leadingNumber(v.text()));
    if (from.type == 'D' || from.type == 'T') return Value(Decimal());
    return v;
  }
  if (to.type == 'D' || to.type == 'T') {
    if (textual(from.type)) {
      const QString s = v.text().trimmed();
      QDate d = QDate::fromString(s, QStringLiteral("dd/MM/yyyy"));
      if (!d.isValid()) d = QDate::fromString(s, QStringLiteral("yyyyMMdd"));
      return Value(d);
    }
    if (from.type != 'D' && from.type != 'T') return Value(QDate());
    return v;
  }
  if (to.type == 'L') {
    if (textual(from.type)) {
      const QString s = v.text().trimmed().toUpper();
      return Value(s.startsWith(QLatin1Char('T')) || s.startsWith(QLatin1Char('Y')));
    }
    if (numeric(from.type)) return Value(!v.number().isZero());
    if (from.type != 'L') return Value(false);
    return v;
  }
  return v;
}

std::unique_ptr<DbfTable> copyStructure(DbfTable& src, const QString& dstPath) {
  return DbfTable::create(dstPath, src.fields(), optionsOf(src, false));
}

uint32_t appendFrom(DbfTable& dst, DbfTable& src) {
  auto map = mapFields(src, dst);
  uint32_t n = 0;
  // Rows go in batches of about 1 MB: inside a transaction a batch is one journal entry.
  const size_t batch = std::max<size_t>(1, (1u << 20) / static_cast<size_t>(dst.recordLength()));
  std::vector<DbfRecord> rows;
  src.scan([&](const DbfRecord& r) {
    if (r.deleted()) return true;
    DbfRecord out = dst.blank();
    copyByName(r, out, map, dst.textCodePage() == src.textCodePage());
    rows.push_back(std::move(out));
    ++n;
    if (rows.size() >= batch) {
      dst.append(rows);
      rows.clear();
    }
    return true;
  });
  dst.append(rows);
  dst.flush();
  return n;
}

void addColumn(const QString& path, const DbfField& field) {
  rewrite(path, [&](const std::vector<DbfField>& old) {
    for (const DbfField& f : old)
      if (f.name.compare(field.name, Qt::CaseInsensitive) == 0)
        throw Error(QStringLiteral("Поле %1 уже есть в таблице").arg(field.name), path);
    std::vector<DbfField> fs = old;
    fs.push_back(field);
    return fs;
  });
}

void dropColumn(const QString& path, const QString& name) {
  rewrite(path, [&](const std::vector<DbfField>& old) {
    std::vector<DbfField> fs;
    for (const DbfField& f : old)
      if (f.name.compare(name, Qt::CaseInsensitive) != 0) fs.push_back(f);
    if (fs.size() == old.size()) throw Error(QStringLiteral("Нет поля %1 в таблице").arg(name), path);
    return fs;
  });
}

void copyTable(const QString& srcPath, const QString& dstPath) {
  // The copies are complete and synced before they take the names; the destination table is
  // held exclusively (refused when another workstation has it open) through the swap, and so is
  // the new file that replaces it.
  // A table marked 0x57 leaves its code page to the `.cpg` file beside it, which does not
  // follow it: the copy gets the byte that names the code page by itself.
  std::optional<char> mark;
  auto copyOne = [&mark](const QString& from, const QString& to, bool table) {
    QString tmp = to + QStringLiteral(".cp$");
    QFile::remove(tmp);
    if (!QFile::copy(from, tmp)) throw Error(QStringLiteral("Файл не скопирован"), from);
    std::unique_ptr<ExclusiveHold> fresh;
    if (table) fresh = std::make_unique<ExclusiveHold>(tmp);
    int fd = ::open(QFile::encodeName(tmp).constData(), O_RDWR | O_CLOEXEC);
    bool ok = fd >= 0 && (!table || !mark || fileops::writeAll(fd, &*mark, 1, 29)) && fileops::sync(fd);
    if (fd >= 0) ::close(fd);
    if (!ok || !fileops::rename(tmp, to)) {
      QFile::remove(tmp);
      throw Error(QStringLiteral("Файл не скопирован"), to);
    }
    if (!fileops::syncFolder(fileops::folderOf(to))) throw Error(QStringLiteral("Ошибка записи на диск"), to);
  };
  auto t = DbfTable::open(srcPath, OpenMode::ReadOnly);
  if (t->codePage() == 0x57) mark = static_cast<char>(DbfTable::byteOfCodePage(t->textCodePage()));
  QString memo = t->memoPath();
  ExclusiveHold old(dstPath);
  if (!memo.isEmpty()) copyOne(memo, memoOf(dstPath), false);
  copyOne(srcPath, dstPath, true);
}

}  // namespace orve
