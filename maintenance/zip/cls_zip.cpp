#include "maintenance/zip/cls_zip.h"

#include "maintenance/zip/zip_names.h"
#include "maintenance/zip/zip_window.h"
#include "platform/core/error.h"
#include "platform/core/paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <fcntl.h>
#include <sys/stat.h>

#include <minizip/unzip.h>
#include <minizip/zip.h>
#include <zlib.h>

namespace orve::zip {
namespace {

constexpr qint64 kBlock = 65536;
const QString kBr = QStringLiteral("\n");

QByteArray osPath(const QString& real) { return QFile::encodeName(real); }

// The archive's entries as read by the first pass of unpacking.
struct Entry {
  QStringList parts;   // folders and file name
  bool folder = false;
  qint64 size = 0;
};

bool readCurrent(unzFile uf, unz_file_info64* info, QString* name) {
  if (unzGetCurrentFileInfo64(uf, info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) return false;
  QByteArray raw(static_cast<int>(info->size_filename), '\0');
  if (unzGetCurrentFileInfo64(uf, info, raw.data(), static_cast<uLong>(raw.size()), nullptr, 0, nullptr, 0) != UNZ_OK)
    return false;
  *name = decodeEntryName(raw, (info->flag & 0x800) != 0);
  return true;
}

ZipRow rowOf(const unz_file_info64& info, const QString& name) {
  ZipRow r;
  r.name = name;
  r.size = static_cast<qint64>(info.uncompressed_size);
  r.csize = static_cast<qint64>(info.compressed_size);
  r.date = QDate(static_cast<int>(info.tmu_date.tm_year), static_cast<int>(info.tmu_date.tm_mon) + 1,
                 static_cast<int>(info.tmu_date.tm_mday));
  r.hour = static_cast<int>(info.tmu_date.tm_hour);
  r.minute = static_cast<int>(info.tmu_date.tm_min);
  r.second = static_cast<int>(info.tmu_date.tm_sec);
  r.time = QStringLiteral("%1:%2:%3")
               .arg(r.hour, 2, 10, QLatin1Char('0'))
               .arg(r.minute, 2, 10, QLatin1Char('0'))
               .arg(r.second, 2, 10, QLatin1Char('0'));
  r.attributes = static_cast<int>(info.external_fa & 0xFFFF);
  return r;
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

cls_zip::~cls_zip() {
  if (handle_) zipClose(static_cast<zipFile>(handle_), nullptr);
}

void cls_zip::alert(const QString& text) {
  lastMessage_ = text;
  if (alert_) alert_(alertheader, text);
}

QString cls_zip::damaged(const QString& archive) const {
  return QStringLiteral("Файл ") + archive + kBr + QStringLiteral("не является ZIP-файлом, или поврежден.");
}

bool cls_zip::zipopen(const QString& archive, bool replace) {
  if (archive.isEmpty()) return fail(QStringLiteral("Не указан путь для распаковки!"));
  if (handle_) zipclose();
  QString refusal;
  QString real = realOf(archive, &refusal);
  if (!refusal.isEmpty()) return fail(refusal);
  int mode = !replace && QFileInfo::exists(real) ? APPEND_STATUS_ADDINZIP : APPEND_STATUS_CREATE;
  handle_ = zipOpen64(osPath(real).constData(), mode);
  if (!handle_) return fail(QStringLiteral("Ошибка создания ZIP-файла!"));
  zipfilename = archive;
  return true;
}

bool cls_zip::zipfile(const QString& file) {
  if (file.isEmpty()) return fail(QStringLiteral("Не указан файл для сжатия!"));
  if (!handle_) return fail(QStringLiteral("Не открыт Zip-файл!"));
  QString name = includepath ? file : lastPart(file);
  QString refusal;
  const QString real = realOf(file, &refusal);
  if (!refusal.isEmpty()) return fail(refusal);
  return addEntry(name, real, EntryInfo{});
}

bool cls_zip::addEntry(const QString& entryName, const QString& realPath, const EntryInfo& info,
                       const std::function<void(qint64)>& onBlock) {
  if (!handle_) return fail(QStringLiteral("Не открыт Zip-файл!"));
  QFile source(realPath);
  qint64 size = 0;
  if (!realPath.isEmpty()) {
    if (!source.open(QIODevice::ReadOnly))
      return fail(QStringLiteral("Не удалось прочитать файл ") + realPath + kBr + source.errorString());
    size = source.size();
  }
  zip_fileinfo zi{};
  if (info.modified.isValid()) {
    QDate d = info.modified.date();
    QTime t = info.modified.time();
    zi.tmz_date.tm_sec = static_cast<uInt>(t.second());
    zi.tmz_date.tm_min = static_cast<uInt>(t.minute());
    zi.tmz_date.tm_hour = static_cast<uInt>(t.hour());
    zi.tmz_date.tm_mday = static_cast<uInt>(d.day());
    zi.tmz_date.tm_mon = static_cast<uInt>(d.month() - 1);
    zi.tmz_date.tm_year = static_cast<uInt>(d.year());
  }
  zi.external_fa = info.attributes;
  zipFile zf = static_cast<zipFile>(handle_);
  QByteArray name = encodeEntryName(entryName);
  int rc = zipOpenNewFileInZip4_64(zf, name.constData(), &zi, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                   Z_DEFAULT_COMPRESSION, 0, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY, nullptr, 0,
                                   /*versionMadeBy: MS-DOS*/ 0, /*flagBase*/ 0, size >= 0xFFFFFFFFLL ? 1 : 0);
  if (rc != ZIP_OK) return fail(QStringLiteral("Ошибка записи ZIP-файла ") + zipfilename);
  bool ok = true;
  QString why;
  if (source.isOpen()) {
    QByteArray block(static_cast<int>(kBlock), '\0');
    for (;;) {
      qint64 n = source.read(block.data(), kBlock);
      if (n < 0) {
        ok = false;
        why = QStringLiteral("Не удалось прочитать файл ") + realPath + kBr + source.errorString();
        break;
      }
      if (n == 0) break;
      if (zipWriteInFileInZip(zf, block.constData(), static_cast<unsigned>(n)) != ZIP_OK) {
        ok = false;
        why = QStringLiteral("Ошибка записи ZIP-файла ") + zipfilename;
        break;
      }
      if (onBlock) onBlock(n);
    }
  }
  if (zipCloseFileInZip(zf) != ZIP_OK && ok) {
    ok = false;
    why = QStringLiteral("Ошибка записи ZIP-файла ") + zipfilename;
  }
  return ok ? true : fail(why);
}

bool cls_zip::zipclose() {
  if (!handle_) return true;
  int rc = zipClose(static_cast<zipFile>(handle_), nullptr);
  handle_ = nullptr;
  QString was = zipfilename;
  zipfilename.clear();
  if (rc != ZIP_OK) return fail(QStringLiteral("Ошибка записи ZIP-файла ") + was);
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
  if (!handle_) return fail(QStringLiteral("Не открыт Zip-файл!"));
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
  unzFile uf = unzOpen64(osPath(real).constData());
  if (!uf) return fail(damaged(archive));

  // First pass: every name is read and checked before anything is written.
  std::vector<Entry> entries;
  for (int rc = unzGoToFirstFile(uf); rc != UNZ_END_OF_LIST_OF_FILE; rc = unzGoToNextFile(uf)) {
    unz_file_info64 info;
    QString name;
    if (rc != UNZ_OK || !readCurrent(uf, &info, &name)) {
      unzClose(uf);
      return fail(damaged(archive));
    }
    std::optional<QStringList> parts = safeParts(name);
    if (!parts) {
      unzClose(uf);
      return fail(QStringLiteral("Файл ") + archive + kBr + QStringLiteral("содержит недопустимое имя: ") + name);
    }
    Entry e;
    e.parts = *parts;
    e.folder = name.endsWith(QLatin1Char('/')) || name.endsWith(QLatin1Char('\\')) ||
               ((info.external_fa & 0x10) != 0 && info.uncompressed_size == 0);
    e.size = static_cast<qint64>(info.uncompressed_size);
    entries.push_back(e);
  }

  QString dest = folder.isEmpty() ? QDir::currentPath() : realOf(folder, &refusal);
  if (!refusal.isEmpty()) {
    unzClose(uf);
    return fail(refusal);
  }
  if (!QFileInfo(dest).isDir()) {
    lerror = true;
    if (!QDir().mkpath(dest)) {
      unzClose(uf);
      return fail(QStringLiteral("Не удалось создать папку ") + dest);
    }
    lerror = false;
  }
  // Nothing is written through a symbolic link that leads out of the destination.
  for (const Entry& e : entries) {
    try {
      paths::resolveIn(dest, includepath ? joinReal(e.parts) : e.parts.last());
    } catch (const Error& err) {
      unzClose(uf);
      return fail(QStringLiteral("Файл ") + archive + kBr + err.text());
    }
  }

  QString firstFailure;
  qint64 done = 0;
  size_t index = 0;
  for (int rc = unzGoToFirstFile(uf); rc == UNZ_OK && index < entries.size(); rc = unzGoToNextFile(uf), ++index) {
    const Entry& e = entries[index];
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
    Unpacked u = unpackEntry(uf, target, shown);
    if (u == Unpacked::Damaged) {
      unzClose(uf);
      return fail(damaged(archive));
    }
    if (u == Unpacked::NotWritten) {
      if (firstFailure.isEmpty()) firstFailure = QStringLiteral("Не удалось записать файл ") + target;
      continue;
    }
    done += e.size;
    if (progress_) progress_->say(done, all_size);
  }
  unzClose(uf);
  if (!firstFailure.isEmpty()) return fail(firstFailure);
  return true;
}

// Writes the current entry to a temporary file beside `target` and puts it in place only when
// the data was read whole and its checksum matched.
cls_zip::Unpacked cls_zip::unpackEntry(void* handle, const QString& target, const QString& shownName) {
  unzFile uf = static_cast<unzFile>(handle);
  if (unzOpenCurrentFile(uf) != UNZ_OK) return Unpacked::Damaged;
  QSaveFile out(target);
  bool opened = out.open(QIODevice::WriteOnly);
  QByteArray block(static_cast<int>(kBlock), '\0');
  bool broken = false;
  for (;;) {
    int n = unzReadCurrentFile(uf, block.data(), static_cast<unsigned>(kBlock));
    if (n < 0) {
      broken = true;
      break;
    }
    if (n == 0) break;
    if (progress_) progress_->setText(QStringLiteral("Извлечение из архива файла: ") + shownName);
    if (opened && out.write(block.constData(), n) != n) opened = false;
  }
  int crc = unzCloseCurrentFile(uf);
  if (broken || crc != UNZ_OK) {
    out.cancelWriting();
    return Unpacked::Damaged;
  }
  if (!opened || !out.commit()) return Unpacked::NotWritten;
  return Unpacked::Ok;
}

bool cls_zip::listInto(const QString& archive, const std::function<bool(const ZipRow&)>& onRow) {
  QString refusal;
  QString real = realOf(archive, &refusal);
  unzFile uf = QFileInfo(real).isFile() ? unzOpen64(osPath(real).constData()) : nullptr;
  if (!uf) return false;
  bool ok = true;
  for (int rc = unzGoToFirstFile(uf); rc != UNZ_END_OF_LIST_OF_FILE; rc = unzGoToNextFile(uf)) {
    unz_file_info64 info;
    QString name;
    if (rc != UNZ_OK || !readCurrent(uf, &info, &name)) {
      ok = false;
      break;
    }
    if (!onRow(rowOf(info, name))) break;
  }
  unzClose(uf);
  return ok;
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
