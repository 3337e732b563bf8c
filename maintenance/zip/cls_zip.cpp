#include "maintenance/zip/cls_zip.h"

#include "maintenance/zip/zip_window.h"
#include "platform/core/error.h"
#include "platform/core/fileops.h"
#include "platform/core/paths.h"
#include "platform/zip/names.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

#include <fcntl.h>
#include <sys/stat.h>

namespace orve::zip {
namespace {

const QString kBr = QStringLiteral("\n");

QByteArray osPath(const QString& real) { return QFile::encodeName(real); }

// The archive's entries as read by the first pass of unpacking.
struct Planned {
  QStringList parts;   // folders and file name
  bool folder = false;
  qint64 size = 0;
};

ZipRow rowOf(const ZipEntry& e) {
  ZipRow r;
  r.name = e.name;
  r.size = e.size;
  r.csize = e.packedSize;
  r.date = e.date;
  r.hour = e.hour;
  r.minute = e.minute;
  r.second = e.second;
  r.time = QStringLiteral("%1:%2:%3")
               .arg(r.hour, 2, 10, QLatin1Char('0'))
               .arg(r.minute, 2, 10, QLatin1Char('0'))
               .arg(r.second, 2, 10, QLatin1Char('0'));
  r.attributes = static_cast<int>(e.attributes & 0xFFFF);
  return r;
}

// Takes the data of an entry that has no file to go to, so that its checksum is still tested.
class Discard : public QIODevice {
 public:
  Discard() { open(QIODevice::WriteOnly); }

 protected:
  qint64 readData(char*, qint64) override { return -1; }
  qint64 writeData(const char*, qint64 n) override { return n; }
};

// The archive open for reading, or nullptr when it is no ZIP archive.
// What an archive may unpack to: a multiple of its own size (data tables of blanks pack some
// fifty to one; a thousand to one is a bomb, not data), at least a floor for small archives of
// such tables, and never more than the destination's free space.
constexpr int64_t kInflateFactor = 200;
constexpr int64_t kInflateFloor = int64_t(64) << 20;

int64_t inflateLimit(const QString& realArchive, const QString& realDest) {
  int64_t limit = std::max<int64_t>(kInflateFactor * QFileInfo(realArchive).size(), kInflateFloor);
  const qint64 free = QStorageInfo(realDest).bytesAvailable();
  if (free >= 0) limit = std::min<int64_t>(limit, free);
  return limit;
}

std::unique_ptr<ZipReader> openArchive(const QString& real) {
  try {
    return std::make_unique<ZipReader>(real);
  } catch (const Error&) {
    return nullptr;
  }
}

QString joinReal(const QStringList& parts) { return parts.join(QLatin1Char('/')); }

// The real path of a stored one; empty with the refusal's text when it leads out of the
// installation.
QString realOf(const QString& stored, QString* refusal) {
  try {
    return paths::resolve(stored);
  } catch (const Error& e) {
    *refusal = e.text();
    return QString();
  }
}

}  // namespace

bool setModified(const QString& realPath, const QDateTime& when) {
  struct timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = static_cast<time_t>(when.toSecsSinceEpoch());
  times[1].tv_nsec = 0;
  return utimensat(AT_FDCWD, osPath(realPath).constData(), times, 0) == 0;
}

cls_zip::cls_zip() = default;

cls_zip::~cls_zip() = default;

void cls_zip::alert(const QString& text) {
  lastMessage_ = text;
  if (alert_) alert_(alertheader, text);
}

QString cls_zip::tooBig(const QString& archive, int64_t limit) const {
  return QStringLiteral("Файл ") + archive + kBr +
         QStringLiteral("распаковывается в файлы больше %1 МБ: архив не распакован.").arg(limit >> 20);
}

QString cls_zip::damaged(const QString& archive) const {
  return QStringLiteral("Файл ") + archive + kBr + QStringLiteral("не является ZIP-файлом, или поврежден.");
}

bool cls_zip::zipopen(const QString& archive, bool replace) {
  if (archive.isEmpty()) return fail(QStringLiteral("Не указан путь для распаковки!"));
  if (writer_) zipclose();
  QString refusal;
  QString real = realOf(archive, &refusal);
  if (!refusal.isEmpty()) return fail(refusal);
  try {
    ZipWriter::Options o;
    o.mode = replace ? ZipWriter::Mode::Create : ZipWriter::Mode::AddTo;
    writer_ = std::make_unique<ZipWriter>(real, o);
  } catch (const Error&) {
    return fail(QStringLiteral("Ошибка создания ZIP-файла!"));
  }
  zipfilename = archive;
  return true;
}

bool cls_zip::zipfile(const QString& file) {
  if (file.isEmpty()) return fail(QStringLiteral("Не указан файл для сжатия!"));
  if (!writer_) return fail(QStringLiteral("Не открыт Zip-файл!"));
  QString name = includepath ? file : lastPart(file);
  QString refusal;
  const QString real = realOf(file, &refusal);
  if (!refusal.isEmpty()) return fail(refusal);
  return addEntry(name, real, EntryInfo{});
}

bool cls_zip::addEntry(const QString& entryName, const QString& realPath, const EntryInfo& info,
                       const std::function<void(qint64)>& onBlock) {
  if (!writer_) return fail(QStringLiteral("Не открыт Zip-файл!"));
  QFile source(realPath);
  EntryOptions entry{info.modified, info.attributes, 0};
  if (!realPath.isEmpty()) {
    if (!source.open(QIODevice::ReadOnly))
      return fail(QStringLiteral("Не удалось прочитать файл ") + realPath + kBr + source.errorString());
    entry.size = source.size();
  }
  try {
    if (source.isOpen())
      writer_->addFrom(entryName, source, realPath, entry, onBlock);
    else
      writer_->add(entryName, QByteArray(), entry);
  } catch (const SourceUnreadable& e) {
    return fail(e.message());
  } catch (const Error&) {
    return fail(QStringLiteral("Ошибка записи ZIP-файла ") + zipfilename);
  }
  return true;
}

bool cls_zip::zipclose() {
  if (!writer_) return true;
  std::unique_ptr<ZipWriter> w = std::move(writer_);
  QString was = zipfilename;
  zipfilename.clear();
  try {
    w->commit();
  } catch (const Error&) {
    return fail(QStringLiteral("Ошибка записи ZIP-файла ") + was);
  }
  return true;
}

bool cls_zip::ziponefile(const QString& file, const QString& archive) {
  if (file.isEmpty()) return fail(QStringLiteral("Не указан файл для сжатия!"));
  QString target = archive;
  if (target.isEmpty()) {
    QString name = lastPart(file);
    int dot = name.lastIndexOf(QLatin1Char('.'));
    target = dot < 0 ? file + QStringLiteral(".zip") : file.left(file.size() - name.size() + dot) + QStringLiteral(".zip");
  }
  zipopen(target);
  if (!writer_) return fail(QStringLiteral("Не открыт Zip-файл!"));
  bool added = zipfile(file);
  bool closed = zipclose();
  return added && closed;
}

bool cls_zip::unzip(const QString& archive, const QString& folder) {
  if (archive.isEmpty()) return fail(QStringLiteral("Не указано имя файла для распаковки!"));
  QString refusal;
  QString real = realOf(archive, &refusal);
  if (!refusal.isEmpty()) return fail(refusal);
  if (!QFileInfo(real).isFile())
    return fail(QStringLiteral("Файл ") + archive + kBr + QStringLiteral("не существует!"));
  std::unique_ptr<ZipReader> zip = openArchive(real);
  if (!zip || zip->directoryDamaged()) return fail(damaged(archive));

  // Every member is looked up in the destination; its folders are listed once, not per member.
  const paths::ListingCache listings;
  // First pass: every name is read and checked before anything is written.
  std::vector<Planned> entries;
  for (const ZipEntry& entry : zip->entries()) {
    std::optional<QStringList> parts = safeParts(entry.name);
    if (!parts)
      return fail(QStringLiteral("Файл ") + archive + kBr + QStringLiteral("содержит недопустимое имя: ") + entry.name);
    entries.push_back({*parts, entry.folder(), entry.size});
  }

  QString dest = folder.isEmpty() ? QDir::currentPath() : realOf(folder, &refusal);
  if (!refusal.isEmpty()) return fail(refusal);
  if (!QFileInfo(dest).isDir()) {
    lerror = true;
    if (!QDir().mkpath(dest)) return fail(QStringLiteral("Не удалось создать папку ") + dest);
    lerror = false;
  }
  // A crafted archive of little size may unpack to more than the disk holds: the sizes it
  // declares are checked first, and what it really unpacks is bounded as it goes.
  const int64_t limit = inflateLimit(real, dest);
  zip->setInflateLimit(limit);
  int64_t declared = 0;
  for (const Planned& e : entries) declared += std::max<int64_t>(0, e.size);
  if (declared > limit) return fail(tooBig(archive, limit));
  // Nothing is written through a symbolic link that leads out of the destination.
  for (const Planned& e : entries) {
    try {
      paths::resolveIn(dest, includepath ? joinReal(e.parts) : e.parts.last());
    } catch (const Error& err) {
      return fail(QStringLiteral("Файл ") + archive + kBr + err.text());
    }
  }

  QString firstFailure;
  qint64 done = 0;
  for (size_t index = 0; index < entries.size(); ++index) {
    const Planned& e = entries[index];
    if (e.folder && !includepath) continue;
    QString target;
    QString shown;
    bool placeable = true;
    if (includepath) {
      // Each folder of the name is made below the destination; an empty file in its way gives
      // way to the folder, a file with data stays and the entry is not written.
      int folders = e.folder ? static_cast<int>(e.parts.size()) : static_cast<int>(e.parts.size()) - 1;
      for (int k = 1; k <= folders && placeable; ++k) {
        QString p = paths::resolveIn(dest, joinReal(e.parts.mid(0, k)));
        QFileInfo fi(p);
        if (fi.exists() && !fi.isDir()) {
          if (fi.size() == 0 && QFile::remove(p)) {
            // falls through to make the folder
          } else {
            placeable = false;
            break;
          }
        }
        if (!QFileInfo(p).isDir()) {
          lerror = true;
          if (!QDir().mkpath(p)) {
            placeable = false;
            break;
          }
          lerror = false;
        }
      }
      target = paths::resolveIn(dest, joinReal(e.parts));
      shown = e.parts.join(QLatin1Char('\\'));
    } else {
      target = paths::resolveIn(dest, e.parts.last());
      shown = e.parts.last();
    }
    if (!placeable) {
      if (firstFailure.isEmpty()) firstFailure = QStringLiteral("Не удалось записать файл ") + target;
      continue;
    }
    if (e.folder) continue;
    if (progress_) progress_->setText(QStringLiteral("Извлечение из архива файла: ") + shown);
    Unpacked u = unpackEntry(*zip, zip->entries()[index], target, shown);
    if (u == Unpacked::Damaged) return fail(damaged(archive));
    if (u == Unpacked::TooBig) return fail(tooBig(archive, limit));
    if (u == Unpacked::NotWritten) {
      if (firstFailure.isEmpty()) firstFailure = QStringLiteral("Не удалось записать файл ") + target;
      continue;
    }
    done += e.size;
    if (progress_) progress_->say(done, all_size);
  }
  if (!firstFailure.isEmpty()) return fail(firstFailure);
  if (!fileops::syncFileSystem(dest)) return fail(QStringLiteral("Не удалось записать файл ") + dest);
  return true;
}

// Writes the current entry to a temporary file beside `target` and puts it in place only when
// the data was read whole and its checksum matched. The file is not synced here: the unpacking
// syncs the destination's file system once, after its last member.
cls_zip::Unpacked cls_zip::unpackEntry(const ZipReader& zip, const ZipEntry& entry, const QString& target,
                                       const QString& shownName) {
  QString aside;
  try {
    aside = fileops::createUnique(target + QStringLiteral("."), QStringLiteral(".part"));
  } catch (const Error&) {
  }
  QFile out(aside);
  const bool opened = !aside.isEmpty() && out.open(QIODevice::WriteOnly | QIODevice::Truncate);
  Discard nowhere;
  bool written = false;
  try {
    written = zip.extract(entry, opened ? static_cast<QIODevice&>(out) : nowhere, [&](qint64) {
      if (progress_) progress_->setText(QStringLiteral("Извлечение из архива файла: ") + shownName);
    });
  } catch (const Error&) {
    out.close();
    if (!aside.isEmpty()) QFile::remove(aside);
    return zip.overLimit() ? Unpacked::TooBig : Unpacked::Damaged;
  }
  const bool flushed = opened && out.flush() && out.error() == QFileDevice::NoError;
  out.close();
  if (!opened || !written || !flushed) {
    if (!aside.isEmpty()) QFile::remove(aside);
    return Unpacked::NotWritten;
  }
  // An entry made on Unix keeps its mode in the high half of its attributes: its execute bits
  // are given back (the others are the folder's default), so a program unpacked can be run.
  const quint32 mode = entry.attributes >> 16;
  if (mode & 0111) {
    QFileDevice::Permissions p = QFile::permissions(aside);
    if (mode & 0100) p |= QFileDevice::ExeOwner | QFileDevice::ExeUser;
    if (mode & 0010) p |= QFileDevice::ExeGroup;
    if (mode & 0001) p |= QFileDevice::ExeOther;
    if (!QFile::setPermissions(aside, p)) {
      QFile::remove(aside);
      return Unpacked::NotWritten;
    }
  }
  if (!fileops::rename(aside, target)) {
    QFile::remove(aside);
    return Unpacked::NotWritten;
  }
  return Unpacked::Ok;
}

bool cls_zip::listInto(const QString& archive, const std::function<bool(const ZipRow&)>& onRow) {
  QString refusal;
  QString real = realOf(archive, &refusal);
  std::unique_ptr<ZipReader> zip = QFileInfo(real).isFile() ? openArchive(real) : nullptr;
  if (!zip) return false;
  for (const ZipEntry& e : zip->entries())
    if (!onRow(rowOf(e))) return true;
  return !zip->directoryDamaged();
}

bool cls_zip::zip_list(const QString& archive) {
  azip.clear();
  all_size = 0;
  return listInto(archive, [this](const ZipRow& r) {
    azip.push_back(r);
    all_size += r.size;
    return true;
  });
}

bool cls_zip::zip_list_m(const QString& archive) {
  str_fil.clear();
  azip.clear();
  all_size = 0;
  QString refusal;
  QString folder = QFileInfo(realOf(archive, &refusal)).absolutePath();
  return listInto(archive, [&](const ZipRow& r) {
    azip.push_back(r);
    if (!str_fil.isEmpty()) str_fil += QLatin1Char(',');
    str_fil += r.name;
    if (std::optional<QStringList> parts = safeParts(r.name)) {
      QString file = paths::resolveIn(folder, joinReal(*parts));
      QDateTime when(r.date, QTime(r.hour, r.minute, r.second));
      if (when.isValid() && QFileInfo::exists(file)) setModified(file, when);
    }
    all_size += r.size;
    return true;
  });
}

QString cls_zip::zip_list_m(const QString& archive, bool findExecutable) {
  if (!findExecutable) {
    zip_list_m(archive);
    return QString();
  }
  str_fil.clear();
  azip.clear();
  all_size = 0;
  QString key;
  listInto(archive, [&](const ZipRow& r) {
    azip.push_back(r);
    QString lower = r.name.toLower();
    if (lower.startsWith(QStringLiteral("orvefin")) && lower.contains(QStringLiteral(".exe"))) {
      key = archiveKey(QDateTime(r.date, QTime(r.hour, r.minute, r.second)), r.name);
      return false;
    }
    return true;
  });
  return key;
}

QString cls_zip::archiveKey(const QDateTime& when, const QString& name) {
  int h = when.time().hour() - 6;
  QString hour = h >= 0 ? QStringLiteral("%1").arg(h, 2, 10, QLatin1Char('0')) : QString::number(h);
  return when.date().toString(QStringLiteral("yyyyMMdd")) + hour + QLatin1Char(':') +
         QStringLiteral("%1").arg(when.time().minute(), 2, 10, QLatin1Char('0')) + name;
}

}  // namespace orve::zip
