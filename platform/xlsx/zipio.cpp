/*
 * Reads and writes ZIP packages through minizip. A reader has one handle with one open entry at a
 * time, so a ZipPart must be finished or destroyed before the next read() or open(); both ways of
 * reading add their unpacked bytes to one total through count(). A writer fills a temporary file,
 * with begin(), append() and end() for each part, and only commit() puts it in place of the
 * target.
 */
#include "platform/xlsx/zipio.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cstdio>
#include <minizip/unzip.h>
#include <minizip/zip.h>

#include "platform/core/error.h"

namespace orve::xlsx {
namespace {
// A part larger than this is taken for a damaged or hostile package.
constexpr uint64_t kMaxPart = uint64_t(1) << 30;
}

ZipReader::ZipReader(const QString& path, const QString& tooBig) : path_(path), tooBig_(tooBig) {
  QByteArray p = QFile::encodeName(path);
  zip_ = unzOpen64(p.constData());
  if (!zip_) throw Error(QStringLiteral("Файл не открывается как документ Office (ZIP)"), path);
}

ZipReader::~ZipReader() {
  if (zip_) unzClose(static_cast<unzFile>(zip_));
}

// Moves the handle's current entry. The 2 asks minizip to ignore letter case in the name.
bool ZipReader::has(const QString& name) const {
  QByteArray n = name.toUtf8();
  return unzLocateFile(static_cast<unzFile>(zip_), n.constData(), 2) == UNZ_OK;
}

void ZipReader::throwTooBig(const QString& what) const { throw Error(tooBig_ + QStringLiteral(": ") + what, path_); }

// The total belongs to the reader, not to a part: reading the same part twice counts it twice.
bool ZipReader::count(int64_t bytes) const {
  inflated_ += bytes;
  return inflated_ <= limit_;
}

// On success the entry stays open and the caller must close it. `size` is what the package
// declares, not a measured length.
void ZipReader::openCurrent(const QString& name, uint64_t* size) const {
  unzFile z = static_cast<unzFile>(zip_);
  QByteArray n = name.toUtf8();
  if (unzLocateFile(z, n.constData(), 2) != UNZ_OK)
    throw Error(QStringLiteral("В документе нет части ") + name, path_);
  unz_file_info64 info;
  if (unzGetCurrentFileInfo64(z, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK || unzOpenCurrentFile(z) != UNZ_OK)
    throw Error(QStringLiteral("Повреждена часть документа ") + name, path_);
  *size = info.uncompressed_size;
}

// A negative `maxBytes` sets no limit of the caller's own; kMaxPart and the reader's total still
// apply.
QByteArray ZipReader::read(const QString& name, int64_t maxBytes) const {
  unzFile z = static_cast<unzFile>(zip_);
  uint64_t size = 0;
  openCurrent(name, &size);
  // Closes the entry before throwing, so that the handle can go on to another part. It never
  // returns, so the code after a call needs no exit of its own.
  auto tooBig = [&] {
    unzCloseCurrentFile(z);
    throwTooBig(QStringLiteral("часть %1 больше %2 МБ").arg(name).arg(maxBytes >> 20));
  };
  // the size the package declares may lie; it only spares a read that is sure to be refused
  if (maxBytes >= 0 && size > uint64_t(maxBytes)) tooBig();
  if (size > kMaxPart) {
    unzCloseCurrentFile(z);
    throw Error(QStringLiteral("Повреждена часть документа ") + name, path_);
  }
  QByteArray out;
  // A part declared as 900 MB reserves 64 MB at first, and the array grows only as real data
  // arrives.
  out.reserve(qsizetype(std::min<uint64_t>(size, uint64_t(64) << 20)));  // the declared size may lie
  char buf[65536];
  for (;;) {
    int got = unzReadCurrentFile(z, buf, sizeof buf);
    if (got < 0) {
      unzCloseCurrentFile(z);
      throw Error(QStringLiteral("Повреждена часть документа ") + name, path_);
    }
    if (got == 0) break;
    out.append(buf, got);
    // Tested on the real length after each piece, so `out` passes the limit by at most one buffer
    // (64 KB) before the read is refused.
    if (maxBytes >= 0 && out.size() > maxBytes) tooBig();
    if (!count(got)) {
      unzCloseCurrentFile(z);
      throwTooBig(QStringLiteral("распакованные части больше %1 МБ").arg(limit_ >> 20));
    }
    if (uint64_t(out.size()) > kMaxPart) {
      unzCloseCurrentFile(z);
      throw Error(QStringLiteral("Повреждена часть документа ") + name, path_);
    }
  }
  // Once all data is read, closing compares the checksum, so the bytes are returned only if it
  // matches.
  if (unzCloseCurrentFile(z) != UNZ_OK) throw Error(QStringLiteral("Повреждена часть документа ") + name, path_);
  return out;
}

// The part works on this reader's handle, so the reader must outlive it. The declared size is not
// tested here; readData() counts the bytes as they are unpacked.
std::unique_ptr<ZipPart> ZipReader::open(const QString& name) const {
  uint64_t size = 0;
  openCurrent(name, &size);
  std::unique_ptr<ZipPart> p(new ZipPart(*this, name));
  p->QIODevice::open(QIODevice::ReadOnly);
  return p;
}

ZipPart::~ZipPart() {
  // A part read to its end has already closed its entry in readData().
  if (!atEnd_) unzCloseCurrentFile(static_cast<unzFile>(z_.zip_));
}

qint64 ZipPart::readData(char* data, qint64 maxSize) {
  if (damaged_ || overLimit_) return -1;
  if (atEnd_ || maxSize <= 0) return atEnd_ ? -1 : 0;
  // Capping a request at 1 MB keeps it within minizip's unsigned length; a short read is normal
  // for a QIODevice.
  int got = unzReadCurrentFile(static_cast<unzFile>(z_.zip_), data, unsigned(std::min<qint64>(maxSize, 1 << 20)));
  if (got < 0) {
    damaged_ = true;
    return -1;
  }
  if (got == 0) {
    // the end of the part: the checksum is tested when it is closed
    atEnd_ = true;
    // A wrong checksum shows only here, after the data has been handed out, so a caller must call
    // check() before relying on what it read.
    if (unzCloseCurrentFile(static_cast<unzFile>(z_.zip_)) != UNZ_OK) damaged_ = true;
    return damaged_ ? -1 : 0;
  }
  // The piece that breaks the limit is not delivered, and later reads fail as well.
  if (!z_.count(got)) {
    overLimit_ = true;
    return -1;
  }
  return got;
}

// Turns the flags left by readData() into exceptions. A consumer such as XmlPull sees a failed
// read merely as the end of input, so this is where the real cause comes out.
void ZipPart::check() const {
  if (overLimit_) z_.throwTooBig(QStringLiteral("распакованные части больше %1 МБ").arg(z_.limit_ >> 20));
  if (damaged_) throw Error(QStringLiteral("Повреждена часть документа ") + name_, z_.path_);
}

QStringList ZipReader::names() const {
  QStringList out;
  unzFile z = static_cast<unzFile>(zip_);
  for (int rc = unzGoToFirstFile(z); rc == UNZ_OK; rc = unzGoToNextFile(z)) {
    char name[1024];
    unz_file_info64 info;
    if (unzGetCurrentFileInfo64(z, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK) break;
    out << QString::fromUtf8(name);
  }
  return out;
}

ZipWriter::ZipWriter(const QString& path) : path_(path) {
  QFileInfo fi(path);
  // "report.xlsx" is written as ".~report.xlsx.tmp" in the same folder, so the final rename stays
  // within one file system.
  temp_ = fi.absolutePath() + QStringLiteral("/.~") + fi.fileName() + QStringLiteral(".tmp");
  QFile::remove(temp_);
  QByteArray t = QFile::encodeName(temp_);
  zip_ = zipOpen64(t.constData(), APPEND_STATUS_CREATE);
  if (!zip_) throw Error(QStringLiteral("Не удалось создать файл"), path);
}

ZipWriter::~ZipWriter() {
  // The handle is still set only if commit() was not reached: the unfinished file is closed and
  // removed, and the target stays as it was.
  if (zip_) {
    zipClose(static_cast<zipFile>(zip_), nullptr);
    QFile::remove(temp_);
  }
}

void ZipWriter::begin(const QString& name) {
  zip_fileinfo zi{};
  QDateTime now = QDateTime::currentDateTime();
  zi.tmz_date.tm_year = uInt(now.date().year());
  // minizip counts months from 0, Qt from 1: January is passed as 0.
  zi.tmz_date.tm_mon = uInt(now.date().month() - 1);
  zi.tmz_date.tm_mday = uInt(now.date().day());
  zi.tmz_date.tm_hour = uInt(now.time().hour());
  zi.tmz_date.tm_min = uInt(now.time().minute());
  zi.tmz_date.tm_sec = uInt(now.time().second());
  QByteArray n = name.toUtf8();
  // The last two arguments are deflate level 1, the fastest, and ZIP64, which lets a part exceed 4
  // GB though its size is not known yet.
  if (zipOpenNewFileInZip64(static_cast<zipFile>(zip_), n.constData(), &zi, nullptr, 0, nullptr, 0, nullptr,
                            Z_DEFLATED, 1, 1) != ZIP_OK)
    throw Error(QStringLiteral("Ошибка записи файла"), path_);
  open_ = true;
}

void ZipWriter::append(std::string_view bytes) {
  while (!bytes.empty()) {
    // minizip takes an unsigned length, so 2.5 GB goes out as pieces of 1, 1 and 0.5 GB.
    unsigned chunk = unsigned(std::min<size_t>(bytes.size(), 1u << 30));
    if (zipWriteInFileInZip(static_cast<zipFile>(zip_), bytes.data(), chunk) != ZIP_OK)
      throw Error(QStringLiteral("Ошибка записи файла"), path_);
    bytes.remove_prefix(chunk);
  }
}

void ZipWriter::end() {
  open_ = false;
  if (zipCloseFileInZip(static_cast<zipFile>(zip_)) != ZIP_OK) throw Error(QStringLiteral("Ошибка записи файла"), path_);
}

void ZipWriter::commit() {
  int rc = zipClose(static_cast<zipFile>(zip_), nullptr);
  // Cleared whatever the result, so the destructor does not close the handle again; the failure
  // paths below therefore remove the temporary file themselves.
  zip_ = nullptr;
  if (rc != ZIP_OK) {
    QFile::remove(temp_);
    throw Error(QStringLiteral("Ошибка записи файла"), path_);
  }
  if (std::rename(QFile::encodeName(temp_).constData(), QFile::encodeName(path_).constData()) != 0) {
    QFile::remove(temp_);
    throw Error(QStringLiteral("Не удалось записать файл (он занят или папка недоступна)"), path_);
  }
}

}  // namespace orve::xlsx
