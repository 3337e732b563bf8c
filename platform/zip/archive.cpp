/*
 * Reads and writes ZIP archives through minizip and turns its failure codes into exceptions naming
 * the archive. Opening a reader walks the central directory once, filling a vector of entries and
 * a hash of folded names; unpacking then jumps to the position kept in the entry. Whole reads and
 * extraction both pull from a ZipPart, which counts bytes against the caps and only sets flags on
 * failure, so check() must follow the loop to throw the reason. The parts of a reader share one
 * current entry. The writer goes begin, append, end for each entry, then commit.
 */
#include "platform/zip/archive.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTemporaryFile>
#include <algorithm>
#include <cstdio>
#include <minizip/unzip.h>
#include <minizip/zip.h>
#include <zlib.h>

namespace orve::zip {
namespace {

// An entry larger than this is not read into memory: it is taken for a damaged or hostile one.
constexpr uint64_t kMaxInMemory = uint64_t(1) << 30;
constexpr qint64 kBlock = 65536;
constexpr uLong kUtf8Flag = 0x800;

unzFile uz(void* p) { return static_cast<unzFile>(p); }

// An entry found by its name whatever its case and its separators ("ispol\\x.dbf" finds
// "ispol/x.dbf" and the reverse); a folder also without its closing separator.
QString lookupKey(const QString& name) {
  QString k = name.toCaseFolded();
  k.replace(QLatin1Char('\\'), QLatin1Char('/'));
  while (k.endsWith(QLatin1Char('/'))) k.chop(1);
  return k;
}
zipFile zz(void* p) { return static_cast<zipFile>(p); }

}  // namespace

bool ZipEntry::folder() const {
  return name.endsWith(QLatin1Char('/')) || name.endsWith(QLatin1Char('\\')) ||
         ((attributes & kAttrFolder) != 0 && size == 0);
}

QDateTime ZipEntry::modified() const {
  QTime t(hour, minute, second);
  // Qt would take midnight for an invalid time beside a valid date, so a stored hour of 25 is
  // refused here instead of changing the time.
  if (!date.isValid() || !t.isValid()) return QDateTime();
  return QDateTime(date, t);
}

// ---- reading --------------------------------------------------------------------------------

ZipReader::ZipReader(const QString& path, ReaderTexts texts, NameCoding unflagged)
    : path_(path), texts_(std::move(texts)) {
  QByteArray p = QFile::encodeName(path);
  zip_ = unzOpen64(p.constData());
  if (!zip_) throw Error(texts_.notZip, path);
  unzFile z = uz(zip_);
  // The code is tested inside the loop: a failed step to the next entry enters the body once more
  // and is noted as damage, while the end of the list just stops.
  for (int rc = unzGoToFirstFile(z); rc != UNZ_END_OF_LIST_OF_FILE; rc = unzGoToNextFile(z)) {
    unz_file_info64 info;
    unz64_file_pos pos;
    if (rc != UNZ_OK || unzGetCurrentFileInfo64(z, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK ||
        unzGetFilePos64(z, &pos) != UNZ_OK) {
      directoryDamaged_ = true;
      break;
    }
    QByteArray raw(qsizetype(info.size_filename), '\0');
    if (unzGetCurrentFileInfo64(z, &info, raw.data(), uLong(raw.size()), nullptr, 0, nullptr, 0) != UNZ_OK) {
      directoryDamaged_ = true;
      break;
    }
    ZipEntry e;
    e.utf8Name = (info.flag & kUtf8Flag) != 0;
    e.name = decodeEntryName(raw, e.utf8Name, unflagged);
    // Capped at INT64_MAX, a huge declared size cannot turn negative in the qint64 and slip under
    // a caller's cap in read().
    e.size = qint64(std::min<uint64_t>(info.uncompressed_size, uint64_t(INT64_MAX)));
    e.packedSize = qint64(std::min<uint64_t>(info.compressed_size, uint64_t(INT64_MAX)));
    e.date = QDate(int(info.tmu_date.tm_year), int(info.tmu_date.tm_mon) + 1, int(info.tmu_date.tm_mday));
    e.hour = int(info.tmu_date.tm_hour);
    e.minute = int(info.tmu_date.tm_min);
    e.second = int(info.tmu_date.tm_sec);
    e.attributes = quint32(info.external_fa);
    e.dirOffset_ = pos.pos_in_zip_directory;
    e.number_ = pos.num_of_file;
    // the first of two entries of one name is the one found, as a linear search found it
    const QString key = lookupKey(e.name);
    // The index is taken before the push_back below, so it is the place e will get; a pointer
    // would dangle when the vector grows.
    if (!byName_.contains(key)) byName_.insert(key, entries_.size());
    entries_.push_back(std::move(e));
  }
}

ZipReader::~ZipReader() {
  if (zip_) unzClose(uz(zip_));
}

QStringList ZipReader::names() const {
  QStringList out;
  for (const ZipEntry& e : entries_) out << e.name;
  return out;
}

const ZipEntry* ZipReader::find(const QString& name) const {
  auto it = byName_.constFind(lookupKey(name));
  return it == byName_.cend() ? nullptr : &entries_[*it];
}

void ZipReader::throwTooBig(const QString& what) const { throw Error(texts_.tooBig + QStringLiteral(": ") + what, path_); }

void ZipReader::throwDamaged(const QString& name) const { throw Error(texts_.damaged + name, path_); }

// Bytes are added before the test and stay counted, so a reader at exactly its limit passes, and
// one past it refuses further data until the limit is raised.
bool ZipReader::count(int64_t bytes) const {
  inflated_ += bytes;
  return limit_ < 0 || inflated_ <= limit_;
}

void ZipReader::openCurrent(const ZipEntry& entry) const {
  unz64_file_pos pos{entry.dirOffset_, entry.number_};
  if (unzGoToFilePos64(uz(zip_), &pos) != UNZ_OK || unzOpenCurrentFile(uz(zip_)) != UNZ_OK) throwDamaged(entry.name);
}

QByteArray ZipReader::read(const QString& name, int64_t maxBytes) const {
  const ZipEntry* e = find(name);
  if (!e) throw Error(texts_.missing + name, path_);
  return read(*e, maxBytes);
}

QByteArray ZipReader::read(const ZipEntry& entry, int64_t maxBytes) const {
  const QString& name = entry.name;
  // the size the archive declares may lie; it only spares a read that is sure to be refused
  if (maxBytes >= 0 && entry.size > maxBytes)
    throwTooBig(texts_.entryOver.arg(name, QString::number(maxBytes >> 20)));
  if (uint64_t(entry.size) > kMaxInMemory) throwDamaged(name);
  std::unique_ptr<ZipPart> part = open(entry);
  part->cap_ = maxBytes;
  QByteArray out;
  // The declared size is only a hint here: an entry that claims 900 MB reserves 64 MB, and the
  // array grows beyond that only with bytes really unpacked.
  out.reserve(qsizetype(std::min<uint64_t>(uint64_t(entry.size), uint64_t(64) << 20)));
  char buf[kBlock];
  for (;;) {
    qint64 got = part->read(buf, sizeof buf);
    if (got <= 0) break;
    out.append(buf, qsizetype(got));
    if (uint64_t(out.size()) > kMaxInMemory) throwDamaged(name);
  }
  part->check();
  if (!part->complete()) throwDamaged(name);
  return out;
}

std::unique_ptr<ZipPart> ZipReader::open(const QString& name) const {
  const ZipEntry* e = find(name);
  if (!e) throw Error(texts_.missing + name, path_);
  return open(*e);
}

std::unique_ptr<ZipPart> ZipReader::open(const ZipEntry& entry) const {
  openCurrent(entry);
  std::unique_ptr<ZipPart> p(new ZipPart(*this, entry.name));
  // Without this the QIODevice is closed and its read() returns -1 without reaching readData().
  p->QIODevice::open(QIODevice::ReadOnly);
  return p;
}

bool ZipReader::extract(const ZipEntry& entry, QIODevice& out, const BlockProgress& onBlock) const {
  std::unique_ptr<ZipPart> part = open(entry);
  QByteArray block(kBlock, '\0');
  bool written = true;
  for (;;) {
    qint64 got = part->read(block.data(), kBlock);
    if (got <= 0) break;
    // A refused write stops the writing, not the reading: the checksum is still tested, and damage
    // throws before false can be returned.
    if (written && out.write(block.constData(), got) != got) written = false;
    if (onBlock) onBlock(got);
  }
  part->check();
  if (!part->complete()) throwDamaged(entry.name);
  return written;
}

ZipPart::~ZipPart() {
  // At the end readData() has closed the entry already; another close could hit one opened since.
  if (!atEnd_) unzCloseCurrentFile(uz(z_.zip_));
}

qint64 ZipPart::readData(char* data, qint64 maxSize) {
  if (damaged_ || overLimit_ || overCap_) return -1;
  if (atEnd_ || maxSize <= 0) return atEnd_ ? -1 : 0;
  int got = unzReadCurrentFile(uz(z_.zip_), data, unsigned(std::min<qint64>(maxSize, 1 << 20)));
  if (got < 0) {
    damaged_ = true;
    return -1;
  }
  if (got == 0) {
    // the end of the entry: the checksum is tested when it is closed
    atEnd_ = true;
    if (unzCloseCurrentFile(uz(z_.zip_)) != UNZ_OK) damaged_ = true;
    return damaged_ ? -1 : 0;
  }
  // The count comes before the hand-over: with blocks of 65536 bytes and a cap of 1048576, sixteen
  // pass and the seventeenth, at 1114112, is withheld.
  given_ += got;
  if (cap_ >= 0 && given_ > cap_) {
    overCap_ = true;
    return -1;
  }
  if (!z_.count(got)) {
    overLimit_ = true;
    return -1;
  }
  return got;
}

void ZipPart::check() const {
  if (overCap_) z_.throwTooBig(z_.texts_.entryOver.arg(name_, QString::number(cap_ >> 20)));
  if (overLimit_) z_.throwTooBig(z_.texts_.allOver.arg(z_.limit_ >> 20));
  if (damaged_) z_.throwDamaged(name_);
}

// ---- writing --------------------------------------------------------------------------------

ZipWriter::ZipWriter(const QString& path, Options options) : path_(path), options_(options) {
  QString target = path;
  int mode = APPEND_STATUS_CREATE;
  if (options_.mode == Mode::Aside) {
    // A name of our own, made exclusively: another writer of the same target builds its own.
    QFileInfo fi(path);
    // The temporary file lies in the target's own folder so that commit() renames within one file
    // system; its name is reserved here, and minizip then opens it again by that name.
    QTemporaryFile t(fi.absolutePath() + QStringLiteral("/.~") + fi.fileName() + QStringLiteral(".XXXXXX.tmp"));
    t.setAutoRemove(false);
    if (!t.open()) throw Error(QStringLiteral("Не удалось создать файл"), path);
    temp_ = t.fileName();
    target = temp_;
  } else if (options_.mode == Mode::AddTo && QFileInfo::exists(path)) {
    mode = APPEND_STATUS_ADDINZIP;
  }
  zip_ = zipOpen64(QFile::encodeName(target).constData(), mode);
  if (!zip_) {
    // The destructor does not run for a constructor that throws, so the temporary file is removed
    // here.
    if (!temp_.isEmpty()) QFile::remove(temp_);
    throw Error(QStringLiteral("Не удалось создать файл"), path);
  }
}

ZipWriter::~ZipWriter() {
  if (!zip_) return;
  if (open_) zipCloseFileInZip(zz(zip_));
  zipClose(zz(zip_), nullptr);
  if (!temp_.isEmpty()) QFile::remove(temp_);
}

void ZipWriter::writeError() const { throw Error(QStringLiteral("Ошибка записи файла"), path_); }

void ZipWriter::begin(const QString& name, const EntryOptions& entry) {
  if (!zip_) writeError();
  zip_fileinfo zi{};
  QDateTime when = entry.modified;
  if (!when.isValid() && options_.stampNow) when = QDateTime::currentDateTime();
  if (when.isValid()) {
    zi.tmz_date.tm_year = uInt(when.date().year());
    zi.tmz_date.tm_mon = uInt(when.date().month() - 1);
    zi.tmz_date.tm_mday = uInt(when.date().day());
    zi.tmz_date.tm_hour = uInt(when.time().hour());
    zi.tmz_date.tm_min = uInt(when.time().minute());
    zi.tmz_date.tm_sec = uInt(when.time().second());
  }
  zi.external_fa = entry.attributes;
  const QString stored = storedEntryName(name, entry.attributes);
  QByteArray n = encodeEntryName(stored, options_.names);
  uLong flags = needsUtf8Flag(stored, options_.names) ? kUtf8Flag : 0;
  // 0xFFFFFFFF itself marks a ZIP64 entry in the 32-bit size fields, so 4294967294 is the largest
  // size kept in them; the choice is made before data comes, so an unknown size takes ZIP64.
  int zip64 = entry.size < 0 || entry.size >= 0xFFFFFFFFLL ? 1 : 0;
  if (zipOpenNewFileInZip4_64(zz(zip_), n.constData(), &zi, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, options_.level,
                              0, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY, nullptr, 0, /*versionMadeBy: MS-DOS*/ 0, flags,
                              zip64) != ZIP_OK)
    writeError();
  open_ = true;
}

void ZipWriter::append(std::string_view bytes) {
  while (!bytes.empty()) {
    unsigned chunk = unsigned(std::min<size_t>(bytes.size(), 1u << 30));
    if (zipWriteInFileInZip(zz(zip_), bytes.data(), chunk) != ZIP_OK) writeError();
    bytes.remove_prefix(chunk);
  }
}

void ZipWriter::end() {
  // Cleared first, so that after a failed close the destructor does not close the entry again.
  open_ = false;
  if (zipCloseFileInZip(zz(zip_)) != ZIP_OK) writeError();
}

void ZipWriter::addFrom(const QString& name, QIODevice& source, const QString& sourceName, const EntryOptions& entry,
                        const BlockProgress& onBlock) {
  begin(name, entry);
  QByteArray block(kBlock, '\0');
  for (;;) {
    qint64 n = source.read(block.data(), kBlock);
    if (n < 0) {
      QString why = source.errorString();
      // The entry is closed before the throw, so the archive can take further entries; a failure
      // to close it is thrown instead of the source's.
      end();
      throw SourceUnreadable(QStringLiteral("Не удалось прочитать файл ") + sourceName + QStringLiteral("\n") + why);
    }
    if (n == 0) break;
    append(std::string_view(block.constData(), size_t(n)));
    if (onBlock) onBlock(n);
  }
  end();
}

void ZipWriter::commit() {
  int rc = zipClose(zz(zip_), nullptr);
  // zipClose frees the handle even when it fails to write, so it is cleared before the result is
  // looked at, or the destructor would close it twice.
  zip_ = nullptr;
  if (rc != ZIP_OK) {
    if (!temp_.isEmpty()) QFile::remove(temp_);
    writeError();
  }
  if (temp_.isEmpty()) return;
  // On POSIX rename() replaces an existing target in one step, which QFile::rename would refuse; a
  // reader opens either the earlier archive or the new one.
  if (std::rename(QFile::encodeName(temp_).constData(), QFile::encodeName(path_).constData()) != 0) {
    QFile::remove(temp_);
    throw Error(QStringLiteral("Не удалось записать файл (он занят или папка недоступна)"), path_);
  }
}

}  // namespace orve::zip
