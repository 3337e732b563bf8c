// ZIP archives over zlib's minizip: the one place of both programs that reads and writes them.
//
// Reading: ZipReader lists the central directory once, when it opens (names decoded by each
// entry's flag, the DOS date, time and attributes), and unpacks one entry at a time, whole into
// memory or in pieces (ZipPart, a QIODevice for a pull parser, or extract() into a device).
// Nothing it unpacks can pass the entry's declared size (minizip stops there and the checksum
// then fails), and a caller may cap one entry (`maxBytes`) and all entries together
// (setInflateLimit), so a crafted archive cannot fill memory or disk.
//
// Writing: ZipWriter makes a new archive, adds entries after those of an existing one, or
// builds a new one aside under a name of its own beside the target and puts it in the
// target's place only when it is finished, so a failed or killed write leaves an earlier file
// as it was and two writers of one target never share a temporary file.
//
// Failures are orve::Error naming the archive; the reader's texts are the caller's to choose
// (a workbook speaks of its "части", an archive of its files).
#pragma once

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QIODevice>
#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/core/error.h"
#include "platform/zip/names.h"

namespace orve::zip {

// The DOS attribute bits of an entry's external attributes.
constexpr quint32 kAttrReadOnly = 0x01;
constexpr quint32 kAttrFolder = 0x10;
constexpr quint32 kAttrArchive = 0x20;

// One entry of an archive's central directory.
struct ZipEntry {
  QString name;            // decoded by the entry's flag
  bool utf8Name = false;   // the entry's UTF-8 flag
  qint64 size = 0;         // unpacked, as the archive declares it
  qint64 packedSize = 0;
  QDate date;              // the DOS date (invalid when the archive holds zeros)
  int hour = 0, minute = 0, second = 0;
  quint32 attributes = 0;  // external attributes: DOS bits in the low byte
  // A folder entry: its name ends with a separator, or it has the folder bit and no data.
  bool folder() const;
  // The DOS date and time as local time; invalid when the archive holds no valid date.
  QDateTime modified() const;

 private:
  friend class ZipReader;
  quint64 dirOffset_ = 0, number_ = 0;  // its place in the central directory
};

// The texts of a reader's failures. `missing` and `damaged` are followed by the entry's name,
// `entryOver` takes the name and the cap in MB, `allOver` the cap in MB; `tooBig` and a colon
// go before the last two.
struct ReaderTexts {
  QString notZip = QStringLiteral("Файл не является ZIP-файлом, или поврежден");
  QString missing = QStringLiteral("В архиве нет файла ");
  QString damaged = QStringLiteral("Поврежден файл архива ");
  QString tooBig = QStringLiteral("Архив слишком велик");
  QString entryOver = QStringLiteral("файл %1 больше %2 МБ");
  QString allOver = QStringLiteral("распакованные файлы больше %1 МБ");
};

class ZipReader;

// One entry read in pieces: the unpacked bytes never sit in memory whole. A read that fails
// (damaged data, a bad checksum at the end, the reader's limit passed) ends the stream;
// check() then throws the reason as orve::Error.
class ZipPart : public QIODevice {
 public:
  ~ZipPart() override;
  bool isSequential() const override { return true; }
  // Throws orve::Error when the entry was damaged or over the limit; nothing otherwise.
  void check() const;
  // True once the whole entry was read and its checksum matched.
  bool complete() const { return atEnd_ && !damaged_; }

 protected:
  qint64 readData(char* data, qint64 maxSize) override;
  qint64 writeData(const char*, qint64) override { return -1; }

 private:
  friend class ZipReader;
  ZipPart(const ZipReader& z, const QString& name) : z_(z), name_(name) {}
  const ZipReader& z_;
  QString name_;
  int64_t cap_ = -1, given_ = 0;  // read(): the most this entry may give
  bool damaged_ = false, overLimit_ = false, overCap_ = false, atEnd_ = false;
};

// A source that could not be read while its entry was written (the archive itself is sound).
class SourceUnreadable : public Error {
 public:
  using Error::Error;
};

// Told the length of each block read or written.
using BlockProgress = std::function<void(qint64 bytes)>;

class ZipReader {
 public:
  // Throws orve::Error (texts.notZip) naming the file when it is no ZIP archive. Names without
  // the UTF-8 flag are read in `unflagged` (code page 866 unless the caller's format says
  // otherwise).
  explicit ZipReader(const QString& path, ReaderTexts texts = {}, NameCoding unflagged = NameCoding::Cp866);
  virtual ~ZipReader();
  ZipReader(const ZipReader&) = delete;
  ZipReader& operator=(const ZipReader&) = delete;

  // The entries in the archive's order. A central directory damaged part way gives the
  // entries before the damage, and directoryDamaged() is true.
  const std::vector<ZipEntry>& entries() const { return entries_; }
  bool directoryDamaged() const { return directoryDamaged_; }
  QStringList names() const;
  // The first entry of that name, compared without regard to case; nullptr when there is none.
  const ZipEntry* find(const QString& name) const;
  bool has(const QString& name) const { return find(name) != nullptr; }

  // The entry's bytes; throws orve::Error when it is missing or damaged, or when it unpacks to
  // more than `maxBytes` (when given) or to more than 1 GB, more than memory should hold.
  QByteArray read(const QString& name, int64_t maxBytes = -1) const;
  QByteArray read(const ZipEntry& entry, int64_t maxBytes = -1) const;
  // The entry for reading in pieces; one entry is open at a time, and the ZipPart must go
  // before the next read, open or extract.
  std::unique_ptr<ZipPart> open(const QString& name) const;
  std::unique_ptr<ZipPart> open(const ZipEntry& entry) const;
  // Unpacks the entry into `out` in blocks, telling `onBlock` of each. Throws orve::Error when
  // the entry is damaged (its checksum is tested at the end, so `out` may hold part of it);
  // returns false when `out` refused a write (the entry is still read to its end and tested).
  bool extract(const ZipEntry& entry, QIODevice& out, const BlockProgress& onBlock = {}) const;

  // Unpacked bytes this reader may give out in all, over every read, open part and extract;
  // past it a read throws "<tooBig>: <allOver>". A negative limit (the default) is none.
  void setInflateLimit(int64_t bytes) { limit_ = bytes; }
  // Whether the reads so far went past that limit.
  bool overLimit() const { return limit_ >= 0 && inflated_ > limit_; }
  const QString& path() const { return path_; }
  [[noreturn]] void throwTooBig(const QString& what) const;

 private:
  friend class ZipPart;
  void openCurrent(const ZipEntry& entry) const;
  bool count(int64_t bytes) const;  // false when the limit is passed
  [[noreturn]] void throwDamaged(const QString& name) const;
  void* zip_ = nullptr;
  QString path_;
  ReaderTexts texts_;
  std::vector<ZipEntry> entries_;
  QHash<QString, size_t> byName_;  // case-folded name to the entry, so a lookup is no search
  bool directoryDamaged_ = false;
  int64_t limit_ = -1;
  mutable int64_t inflated_ = 0;
};

// What is stored with an entry besides its data.
struct EntryOptions {
  QDateTime modified;      // local time; invalid: the writer's `stampNow`, else zeros
  quint32 attributes = 0;  // external attributes (DOS bits)
  qint64 size = -1;        // the data's size when known; unknown or 4 GB and more: ZIP64
};

class ZipWriter {
 public:
  enum class Mode {
    Create,  // a new archive in the target's place
    AddTo,   // the existing archive with new entries after its own (a new one when missing)
    Aside,   // a new archive built beside the target, put in its place by commit()
  };
  struct Options {
    Mode mode = Mode::Create;
    NameCoding names = NameCoding::Cp866;
    int level = -1;          // zlib's level; -1 its default
    bool stampNow = false;   // entries without a time get the time they are written
  };
  // Throws orve::Error ("Не удалось создать файл") naming the target.
  ZipWriter(const QString& path, Options options);
  // Finishes an archive written in place; abandons one built aside that was not committed.
  virtual ~ZipWriter();
  ZipWriter(const ZipWriter&) = delete;
  ZipWriter& operator=(const ZipWriter&) = delete;

  // An entry written in pieces: begin, append any number of times, end. Each throws
  // orve::Error ("Ошибка записи файла") naming the target.
  void begin(const QString& name, const EntryOptions& entry = {});
  void append(std::string_view bytes);
  void append(const QByteArray& b) { append(std::string_view(b.constData(), size_t(b.size()))); }
  void end();
  void add(const QString& name, const QByteArray& data, const EntryOptions& entry = {}) {
    begin(name, entry);
    append(data);
    end();
  }
  // Copies `source` to its end as the entry `name`, in blocks told to `onBlock`. A source that
  // fails to read throws SourceUnreadable ("Не удалось прочитать файл <sourceName>" and the
  // reason); the entry is closed either way, with what was read.
  void addFrom(const QString& name, QIODevice& source, const QString& sourceName, const EntryOptions& entry = {},
               const BlockProgress& onBlock = {});
  // Closes the archive (and, built aside, puts it in the target's place); throws orve::Error
  // on failure, when an archive built aside is dropped and the target stays as it was.
  void commit();
  const QString& path() const { return path_; }

 private:
  [[noreturn]] void writeError() const;
  void* zip_ = nullptr;
  QString path_;
  QString temp_;  // built aside: the file being written
  Options options_;
  bool open_ = false;
};

}  // namespace orve::zip
