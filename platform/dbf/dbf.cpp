/*
 * Reads and writes dBASE and FoxPro tables in place, with locks so that several processes can
 * share a file. open() and create() give a DbfTable whose header has been checked; rows travel as
 * DbfRecord copies, whose get() and set() translate between raw bytes and Value. Rows are read
 * through readInto(), which applies an active read view, and changed through writeAt(), which
 * announces the change first and drops the row cache. Memo data goes to its own file before the
 * row that points to it, and an append writes the record count after the rows.
 */
#include "platform/dbf/dbf.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/core/codepage.h"
#include "platform/core/paths.h"
#include "platform/core/filelock.h"
#include "platform/core/fileops.h"
#include "platform/dbf/journal.h"
#include "platform/dbf/readview.h"

namespace orve {

namespace {

// Extended headers reserve this many bytes after the field list for the name of the owning
// database; create() writes the area and readFields() reads it.
constexpr int kBacklinkSize = 263;
// Bounds one block of rows: with 100-byte records a block holds 262144 / 100 = 2621 of them.
constexpr uint32_t kCacheBytes = 256 * 1024;

// The casts to unsigned char matter: where char is signed, the byte 0xC9 would widen to a negative
// number and spoil the higher bits.
uint16_t le16(const char* p) {
  return static_cast<uint16_t>(static_cast<unsigned char>(p[0]) | (static_cast<unsigned char>(p[1]) << 8));
}
uint32_t le32(const char* p) {
  return static_cast<uint32_t>(static_cast<unsigned char>(p[0])) |
         (static_cast<uint32_t>(static_cast<unsigned char>(p[1])) << 8) |
         (static_cast<uint32_t>(static_cast<unsigned char>(p[2])) << 16) |
         (static_cast<uint32_t>(static_cast<unsigned char>(p[3])) << 24);
}
// The FPT memo file keeps its counters with the high byte first, unlike the table: 00 00 02 00 is
// 512 here.
uint32_t be32(const char* p) {
  return (static_cast<uint32_t>(static_cast<unsigned char>(p[0])) << 24) |
         (static_cast<uint32_t>(static_cast<unsigned char>(p[1])) << 16) |
         (static_cast<uint32_t>(static_cast<unsigned char>(p[2])) << 8) |
         static_cast<uint32_t>(static_cast<unsigned char>(p[3]));
}
void putLe16(char* p, uint16_t v) {
  p[0] = static_cast<char>(v & 0xFF);
  p[1] = static_cast<char>(v >> 8);
}
void putLe32(char* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
void putBe32(char* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<char>((v >> (8 * (3 - i))) & 0xFF);
}

// The answer decides several layout matters at once: whether field flags are read, whether new
// memo pointers are 4 binary bytes or 10 digits, and whether a backlink area follows the fields.
bool isExtended(uint8_t v) { return v == 0x30 || v == 0x31 || v == 0x32; }
bool usesFpt(uint8_t v) { return isExtended(v) || v == 0xF5; }
bool hasMemoType(char t) { return t == 'M' || t == 'G' || t == 'P'; }

// Julian day number of 1 January 1 BC... as the extended format stores it in T fields.
constexpr int64_t kJulianOfQtZero = 0;  // QDate::toJulianDay is already the Julian day number

QString fieldMsg(const DbfField& f, uint32_t recno) {
  return QStringLiteral("поле %1, запись %2").arg(f.name).arg(recno);
}

// The number a value stands for in a numeric field: a text must be a number written with a
// point (or a comma) and nothing else; a date or a binary value is no number.
Decimal numberFor(const Value& v, const DbfField& f, const QString& path) {
  // Value::number() would turn unreadable text into zero; here it is an error, so that a mistyped
  // amount is not stored as 0. Null arrives here only for a field that is not nullable, and
  // becomes zero.
  switch (v.type()) {
    case ValueType::Null: return Decimal();
    case ValueType::Number: case ValueType::Logical: return v.number();
    case ValueType::Text:
      if (auto d = Decimal::parse(v.text())) return *d;
      break;
    default: break;
  }
  throw Error(QStringLiteral("Недопустимое число \"%1\" для поля %2").arg(v.display().trimmed(), f.name), path);
}

[[noreturn]] void tooBig(const Decimal& d, const DbfField& f, const QString& path) {
  throw Error(QStringLiteral("Число %1 не помещается в поле %2 (%3)").arg(d.toString(), f.name, QChar::fromLatin1(f.type)), path);
}

}  // namespace

// ---------------------------------------------------------------- record

// A number of the record that the decimal cannot hold (a planted table's N(20,19) or a B field
// of 255 decimals) is a damaged value like any other, reported with the file.
Value DbfRecord::get(int i) const try {
  const DbfField& f = table_->field(i);
  const char* p = raw_.constData() + f.offset;
  // The null bit is tested first, because the bytes under a null are only filler.
  if ((f.flags & 0x02) && table_->nullFlag(raw_, i)) return Value();
  switch (f.type) {
    case 'C':
      // Flag 0x04 marks binary content, which a code page conversion would alter.
      if (f.flags & 0x04) return Value::blob(QByteArray(p, f.width));
      return decode(table_->textCp_, std::string_view(p, static_cast<size_t>(f.width)));
    case 'N':
    case 'F':
      return number(i);
    case 'D':
      return date(i);
    case 'L': {
      char c = p[0];
      if (c == 'T' || c == 't' || c == 'Y' || c == 'y') return true;
      // A blank, a question mark or a zero byte is a logical nobody has filled in and reads as
      // false; a byte outside both lists is reported as damage.
      if (c == 'F' || c == 'f' || c == 'N' || c == 'n' || c == '?' || c == ' ' || c == 0) return false;
      throw Error(QStringLiteral("Недопустимое логическое значение (%1)").arg(fieldMsg(f, recno_)), table_->path());
    }
    case 'I':
      // The cast through int32_t brings the sign back: FF FF FF FF is -1, not 4294967295.
      return Decimal::fromInt(static_cast<int32_t>(le32(p)));
    case 'Y': {
      // Currency is a signed 64-bit count of ten-thousandths, low half first: 12345 stands for
      // 1.2345.
      int64_t v = static_cast<int64_t>(static_cast<uint64_t>(le32(p)) | (static_cast<uint64_t>(le32(p + 4)) << 32));
      return Decimal::fromInt(v, 4);
    }
    case 'B': {
      double d;
      std::memcpy(&d, p, 8);
      auto n = Decimal::ofDouble(d);
      if (!n) throw Error(QStringLiteral("Недопустимое число (%1)").arg(fieldMsg(f, recno_)), table_->path());
      // The field's decimals only say how it is shown; a number that cannot show that many
      // keeps its own.
      const int shown = std::min(f.decimals, static_cast<int>(Decimal::kMaxScale));
      // Reading may add zeros but does not round: with two decimals declared, a stored value of
      // one decimal gets a second, and a value of three keeps all three.
      if (n->scale() >= shown) return *n;
      try {
        return n->withScale(shown);
      } catch (const DecimalOverflow&) {
        return *n;
      }
    }
    case 'T': {
      // The first four bytes are the Julian day number and the next four the milliseconds since
      // midnight: 1 January 2000 is day 2451545. Both being zero is the empty date-time.
      int32_t day = static_cast<int32_t>(le32(p));
      int32_t ms = static_cast<int32_t>(le32(p + 4));
      if (day == 0 && ms == 0) return QDateTime();
      QDate d = QDate::fromJulianDay(day + kJulianOfQtZero);
      return QDateTime(d, QTime(0, 0).addMSecs(ms));
    }
    case 'M':
    case 'G':
    case 'P': {
      // Memo data set on this record but not yet written wins over the file, so a caller reads
      // back what it has just set.
      for (const auto& m : memos_)
        if (m.first == i) return f.type == 'M' && !(f.flags & 0x04) ? Value(decode(table_->textCp_, m.second)) : Value::blob(m.second);
      QByteArray data = table_->readMemo(p, f);
      if (f.type == 'M' && !(f.flags & 0x04)) return decode(table_->textCp_, data);
      return Value::blob(data);
    }
    default:
      return decode(table_->textCp_, std::string_view(p, static_cast<size_t>(f.width)));
  }
} catch (const DecimalOverflow&) {
  throw Error(QStringLiteral("Недопустимое число (%1)").arg(fieldMsg(table_->field(i), recno_)), table_->path());
}

Value DbfRecord::get(const QString& name) const { return get(table_->requireField(name)); }

QString DbfRecord::text(int i) const {
  const DbfField& f = table_->field(i);
  // A C field is decoded straight from the row bytes; other types take the longer way through
  // get().
  if (f.type != 'C') return get(i).text();
  return decode(table_->textCp_, std::string_view(raw_.constData() + f.offset, static_cast<size_t>(f.width)));
}

Decimal DbfRecord::number(int i) const try {
  const DbfField& f = table_->field(i);
  // get() calls number() for N and F, and number() calls get() for the rest. This test is what
  // keeps the two from calling each other forever, so both lists of types must change together.
  if (f.type != 'N' && f.type != 'F') return get(i).number();
  std::string_view s(raw_.constData() + f.offset, static_cast<size_t>(f.width));
  auto d = Decimal::parse(s);
  if (!d) {
    throw Error(QStringLiteral("Недопустимое число \"%1\" (%2)")
                    .arg(QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size())).trimmed(), fieldMsg(f, recno_)),
                table_->path());
  }
  // An N field comes back with its declared decimals, so "12.5" in a field of two decimals gives
  // 12.50; an F field keeps the decimals it was written with.
  if (f.type == 'N' && d->scale() < f.decimals) return d->withScale(f.decimals);
  return *d;
} catch (const DecimalOverflow&) {
  throw Error(QStringLiteral("Недопустимое число (%1)").arg(fieldMsg(table_->field(i), recno_)), table_->path());
}

QDate DbfRecord::date(int i) const {
  const DbfField& f = table_->field(i);
  // The same arrangement as in number(): get() sends D fields here, so only other types may go
  // back to get().
  if (f.type != 'D') return get(i).date();
  const char* p = raw_.constData() + f.offset;
  // Blanks, zeros and zero bytes in any mixture are the empty date, so "00000000" is not reported
  // as damage.
  bool blank = true;
  for (int k = 0; k < 8; ++k)
    if (p[k] != ' ' && p[k] != '0' && p[k] != 0) blank = false;
  if (blank) return QDate();
  int v[8];
  for (int k = 0; k < 8; ++k) {
    if (p[k] < '0' || p[k] > '9') {
      throw Error(QStringLiteral("Недопустимая дата \"%1\" (%2)").arg(QString::fromLatin1(p, 8), fieldMsg(f, recno_)),
                  table_->path());
    }
    v[k] = p[k] - '0';
  }
  // "20260305" gives 2026, 3 and 5. Digits alone do not make a date: "20260231" gets this far and
  // is refused by isValid().
  QDate d(v[0] * 1000 + v[1] * 100 + v[2] * 10 + v[3], v[4] * 10 + v[5], v[6] * 10 + v[7]);
  if (!d.isValid()) {
    throw Error(QStringLiteral("Недопустимая дата \"%1\" (%2)").arg(QString::fromLatin1(p, 8), fieldMsg(f, recno_)),
                table_->path());
  }
  return d;
}

// A value beyond the decimal's range on its way to the field is too big for it as well.
void DbfRecord::set(int i, const Value& v) try {
  // Changes only this copy of the row; the file changes when the record is passed to write() or
  // append().
  const DbfField& f = table_->field(i);
  char* p = raw_.data() + f.offset;
  if (f.flags & 0x02) {
    // Nullable field: maintain its bit in the null-flags field.
    int bit = table_->nullBit_[static_cast<size_t>(i)];
    // Bit 9 lies in byte 1 of the flags field under the mask 1 << 1. A value that is not null has
    // to clear its bit, or the field would go on reading as null.
    if (bit >= 0 && table_->nullFlagsOffset_ >= 0 && bit / 8 < table_->nullFlagsWidth_) {
      char* nf = raw_.data() + table_->nullFlagsOffset_;
      if (v.isNull()) nf[bit / 8] = static_cast<char>(nf[bit / 8] | (1 << (bit % 8)));
      else nf[bit / 8] = static_cast<char>(nf[bit / 8] & ~(1 << (bit % 8)));
    }
    if (v.isNull()) {
      // Gives the bytes under a null a neutral filling, blanks for C, N, F and D and zeros for the
      // rest, so that no earlier value stays in the row.
      std::memset(p, f.type == 'C' || f.type == 'N' || f.type == 'F' || f.type == 'D' ? ' ' : 0, static_cast<size_t>(f.width));
      return;
    }
  }
  switch (f.type) {
    case 'C':
      if (f.flags & 0x04) {
        // left() bounds the copy to the field's width, so memcpy cannot run into the next field.
        QByteArray b = v.bytes().left(f.width);
        std::memset(p, ' ', static_cast<size_t>(f.width));
        std::memcpy(p, b.constData(), static_cast<size_t>(b.size()));
      } else {
        encodeInto(table_->textCp_, v.text(), p, f.width);
      }
      break;
    case 'N':
    case 'F': {
      Decimal d = numberFor(v, f, table_->path());
      // toField() rounds to the field's decimals and gives nothing when the result is too wide:
      // 12345.6 in N(6,2) would need the eight places of 12345.60. The number is refused, since
      // cut digits would read as another amount.
      auto t = d.toField(f.width, f.decimals);
      if (!t) {
        throw Error(QStringLiteral("Число %1 не помещается в поле %2 (N %3,%4)")
                        .arg(d.toString(), f.name).arg(f.width).arg(f.decimals),
                    table_->path());
      }
      std::memcpy(p, t->data(), static_cast<size_t>(f.width));
      break;
    }
    case 'D': {
      QDate d = v.date();
      // Blanks are the stored form of an empty date, which date() reads back as QDate().
      if (!d.isValid()) std::memset(p, ' ', 8);
      else std::memcpy(p, d.toString(QStringLiteral("yyyyMMdd")).toLatin1().constData(), 8);
      break;
    }
    case 'L':
      p[0] = v.logical() ? 'T' : 'F';
      break;
    case 'I': {
      // Rounding comes before the range check: 2147483647.4 still fits, while 2147483647.5 rounds
      // to 2147483648 and is refused.
      const Decimal d = numberFor(v, f, table_->path()).round(0);
      if (d < Decimal::fromInt(INT32_MIN) || d > Decimal::fromInt(INT32_MAX)) tooBig(d, f, table_->path());
      putLe32(p, static_cast<uint32_t>(static_cast<int32_t>(d.toInt64())));
      break;
    }
    case 'Y': {
      const Decimal d = numberFor(v, f, table_->path()).withScale(4);
      // At scale 4 the mantissa is the count of ten-thousandths that gets stored, so the 64-bit
      // limits apply to it directly; the largest amount is 922337203685477.5807.
      if (d.mantissa() < INT64_MIN || d.mantissa() > INT64_MAX) tooBig(d, f, table_->path());
      uint64_t u = static_cast<uint64_t>(static_cast<int64_t>(d.mantissa()));
      putLe32(p, static_cast<uint32_t>(u & 0xFFFFFFFF));
      putLe32(p + 4, static_cast<uint32_t>(u >> 32));
      break;
    }
    case 'B': {
      double d = numberFor(v, f, table_->path()).toDouble();
      std::memcpy(p, &d, 8);
      break;
    }
    case 'T': {
      QDateTime t = v.dateTime();
      if (!t.isValid()) {
        std::memset(p, 0, 8);
      } else {
        putLe32(p, static_cast<uint32_t>(t.date().toJulianDay() - kJulianOfQtZero));
        putLe32(p + 4, static_cast<uint32_t>(t.time().msecsSinceStartOfDay()));
      }
      break;
    }
    case 'M':
    case 'G':
    case 'P': {
      // Text is put into the table's code page now, but the bytes wait in memos_. The pointer in
      // the row stays as it was until encodeMemos() runs during a write.
      QByteArray data = (f.type == 'M' && !(f.flags & 0x04) && !(v.type() == ValueType::Blob))
                            ? encode(table_->textCp_, v.text())
                            : v.bytes();
      // A field has at most one waiting entry: setting it twice replaces the first data, so only
      // the last takes up room in the memo file.
      for (auto& m : memos_)
        if (m.first == i) {
          m.second = data;
          return;
        }
      memos_.emplace_back(i, data);
      break;
    }
    default:
      encodeInto(table_->textCp_, v.text(), p, f.width);
  }
} catch (const DecimalOverflow&) {
  throw Error(QStringLiteral("Число не помещается в поле %1").arg(table_->field(i).name), table_->path());
}

void DbfRecord::set(const QString& name, const Value& v) { set(table_->requireField(name), v); }

// Copies the bytes as they are, without code page, number check or change of the null bit. The
// width must match exactly, because there is no padding here.
void DbfRecord::setBytes(int i, std::string_view bytes) {
  const DbfField& f = table_->field(i);
  if (static_cast<int>(bytes.size()) != f.width) throw Error(QStringLiteral("Недопустимая ширина поля %1").arg(f.name), table_->path());
  std::memcpy(raw_.data() + f.offset, bytes.data(), bytes.size());
}

// ---------------------------------------------------------------- table

DbfTable::~DbfTable() {
  // A destructor must not throw, so a failure is reported instead. flush() needs the descriptor
  // still open, and the table leaves the Transactions registry before its files are closed.
  try {
    flush();
  } catch (const Error& e) {
    reportLostError(e);  // the date of the last change in the header
  }
  Transactions::instance().detach(this);
  if (logFd_ >= 0) ::close(logFd_);
  if (memoFd_ >= 0) ::close(memoFd_);
  if (fd_ >= 0) ::close(fd_);
}

void DbfTable::fail(const QString& message) const { throw Error(message, path_); }
// Damage to the structure has an exception type of its own, so a caller can tell it from a failed
// read or write.
void DbfTable::damaged(const QString& message) const { throw NotATable(message, path_); }

// The result is shorter than asked when the file ends first; callers that need all the bytes
// compare the size.
QByteArray DbfTable::readAt(int64_t pos, int64_t len) const {
  QByteArray b(static_cast<qsizetype>(len), Qt::Uninitialized);
  b.resize(static_cast<qsizetype>(readInto(pos, len, b.data())));
  return b;
}

// pread may return less than asked or be interrupted by a signal, hence the loop. A return of 0 is
// the end of the file, so the count given back can be below len without an error.
int64_t DbfTable::readInto(int64_t pos, int64_t len, char* dst) const {
  int64_t done = 0;
  while (done < len) {
    ssize_t n = ::pread(fd_, dst + done, static_cast<size_t>(len - done), pos + done);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail(QStringLiteral("Ошибка чтения файла (%1)").arg(QString::fromLocal8Bit(std::strerror(errno))));
    }
    if (n == 0) break;
    done += n;
  }
  // Under a consistent view: the bytes as the view began with them.
  isolation::patch(fd_, pos, done, dst);
  return done;
}

// The order matters: notifyWrite runs while the file still holds the old bytes, checkOwnWrite has
// its say before anything changes, and wrote is told only of a write that succeeded.
void DbfTable::writeAt(int64_t pos, const char* data, int64_t len) {
  if (mode_ == OpenMode::ReadOnly) fail(QStringLiteral("Таблица открыта только для чтения"));
  notifyWrite(fd_, path_, pos, len, data);
  isolation::checkOwnWrite(fd_, pos, len, path_);
  // Dropped whole, and before the write, so that even a write failing half-way leaves no outdated
  // rows in the cache.
  cacheCount_ = 0;
  if (!fileops::writeAll(fd_, data, static_cast<size_t>(len), pos))
    fail(QStringLiteral("Ошибка записи файла (%1)").arg(QString::fromLocal8Bit(std::strerror(errno))));
  isolation::wrote(fd_, pos, len);
  dirty_ = true;
}

// Locks first and parses afterwards, because a header read before the lock could belong to a file
// just being replaced. An exception on the way destroys the half-built table, whose destructor
// closes the descriptors.
std::unique_ptr<DbfTable> DbfTable::open(const QString& realPath, OpenMode mode) {
  // A transaction that died half-way in this folder is rolled back before anything is read.
  Transactions::recoverFolder(QFileInfo(realPath).absolutePath());
  std::unique_ptr<DbfTable> t(new DbfTable());
  t->path_ = realPath;
  t->mode_ = mode;
  QByteArray p = QFile::encodeName(realPath);
  for (int attempt = 0;; ++attempt) {
    // Set anew on each attempt, because the fallback below may have turned it to read-only.
    t->mode_ = mode;
    t->fd_ = ::open(p.constData(), (mode == OpenMode::ReadOnly ? O_RDONLY : O_RDWR) | O_CLOEXEC);
    // A file without write permission still opens, but for reading only; a caller that asked for
    // more learns of it at the first writeAt().
    if (t->fd_ < 0 && mode != OpenMode::ReadOnly && errno == EACCES) {
      t->fd_ = ::open(p.constData(), O_RDONLY | O_CLOEXEC);
      t->mode_ = OpenMode::ReadOnly;
    }
    if (t->fd_ < 0) {
      if (errno == ENOENT) throw Error(QStringLiteral("Файл не найден"), realPath);
      throw Error(QStringLiteral("Файл не открывается (%1)").arg(QString::fromLocal8Bit(std::strerror(errno))), realPath);
    }
    locks::Kind kind = mode == OpenMode::Exclusive ? locks::Kind::Exclusive : locks::Kind::Shared;
    if (!locks::lock(t->fd_, locks::kOpenByte, kind)) {
      throw FileInUse(mode == OpenMode::Exclusive ? QStringLiteral("Файл открыт с другой рабочей станции")
                                                  : QStringLiteral("Файл занят монопольно другой рабочей станцией"),
                      realPath);
    }
    // A whole-file swap (pack, a column change) may have renamed a new file over the name while
    // we waited for the lock: the file we hold must still be the one the name leads to.
    struct stat a {}, b {};
    // Device and inode together identify a file. If they differ, the lock is on a file that no
    // longer bears the name, so it is closed and the name opened again, eleven times at most.
    if (::fstat(t->fd_, &a) == 0 && ::stat(p.constData(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino)
      break;
    ::close(t->fd_);
    t->fd_ = -1;
    if (attempt >= 10) throw FileInUse(QStringLiteral("Файл заменяется другой рабочей станцией"), realPath);
  }
  // Comes before openMemo(), which searches the field list filled here for memo types.
  t->readHeader();
  t->openMemo(false);
  t->openChangeLog();
  Transactions::instance().attach(t.get());
  return t;
}

// Tables with a tag file keep a change log beside it: every record written, by any process,
// appends its number (4 bytes, little-endian) to "<name>.olg"; open tags read the log to learn
// which keys to compute anew.
void DbfTable::openChangeLog() {
  if (mode_ == OpenMode::ReadOnly) return;  // writes nothing: no log made for it
  QFileInfo fi(path_);
  QString tags = paths::resolveIn(fi.absolutePath(), fi.completeBaseName() + QStringLiteral(".otx"));
  if (!QFileInfo::exists(tags)) return;
  // The log takes its folder and base name from the tag file as found on disk, so processes that
  // spell the table's name in different letter case still share one log.
  QString log = QFileInfo(tags).path() + QLatin1Char('/') + QFileInfo(tags).completeBaseName() + QStringLiteral(".olg");
  // O_APPEND puts each write at the current end of the file, so entries from several processes do
  // not overwrite one another.
  logFd_ = ::open(QFile::encodeName(log).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
}

// Called once the row's bytes are in the file: whoever computes a key anew after this notice must
// find the new row there.
void DbfTable::notifyRecord(uint32_t recno) {
  if (logFd_ >= 0) {
    char b[4];
    putLe32(b, recno);
    if (::write(logFd_, b, 4) != 4) fail(QStringLiteral("Ошибка записи журнала изменений"));
  }
  for (DbfWriteHook* h : hooks_) h->recordWritten(recno);
}

// Inside a transaction append() keeps its lock until this call. The loop runs over a copy of the
// list, so a hook that removes itself meanwhile does not upset it.
void DbfTable::releaseTransactionLocks() {
  if (appendHeld_) {
    appendHeld_ = false;
    locks::unlock(fd_, locks::kAppendByte);
  }
  std::vector<DbfWriteHook*> hooks = hooks_;
  for (DbfWriteHook* h : hooks) h->transactionEnded();
}

void DbfTable::sync() {
  if (fd_ >= 0 && mode_ != OpenMode::ReadOnly && !fileops::sync(fd_)) fail(QStringLiteral("Ошибка записи на диск"));
  if (memoFd_ >= 0 && mode_ != OpenMode::ReadOnly && !fileops::sync(memoFd_))
    throw Error(QStringLiteral("Ошибка записи на диск"), memoPath_);
}

// Forgets what is remembered of the file: the cached rows and the count, which is bytes 4 to 7 of
// the header. If these cannot be read, the old count stays.
void DbfTable::reload() {
  cacheCount_ = 0;
  char b[4];
  if (::pread(fd_, b, 4, 4) == 4) count_ = le32(b);
}

// An unknown byte gives nothing, so that opening fails instead of showing wrong letters. 0x57 is
// listed for create(), which checks its byte here; codePageAt() treats that byte separately.
std::optional<CodePage> DbfTable::codePageOfByte(uint8_t b) {
  switch (b) {
    case 0x00: case 0x03: case 0x57: case 0xC9: return CodePage::Cp1251;
    case 0x26: case 0x65: return CodePage::Cp866;
    case 0x01: return CodePage::Cp437;
    case 0x02: return CodePage::Cp850;
    case 0x64: return CodePage::Cp852;
    case 0x66: return CodePage::Cp865;
    default: return std::nullopt;
  }
}

// Not an exact inverse of codePageOfByte(): 0x03 is read as Cp1251, but Cp1251 is given back as
// 0xC9.
uint8_t DbfTable::byteOfCodePage(CodePage cp) {
  switch (cp) {
    case CodePage::Cp1251: return 0xC9;
    case CodePage::Cp866: return 0x65;
    case CodePage::Cp437: return 0x01;
    case CodePage::Cp850: return 0x02;
    case CodePage::Cp852: return 0x64;
    case CodePage::Cp865: return 0x66;
  }
  return 0xC9;
}

namespace {

// The `.cpg` file of the table at `realPath` (same base name, any case), empty when there is none.
QString cpgFileOf(const QString& realPath) {
  const QFileInfo fi(realPath);
  const QString base = fi.completeBaseName();
  for (const QString& ext : {QStringLiteral(".cpg"), QStringLiteral(".CPG")}) {
    const QString p = fi.dir().filePath(base + ext);
    if (QFileInfo(p).isFile()) return p;
  }
  // QDir's name filters ignore case by default, so this also finds a spelling such as "Table.Cpg".
  // The folder is listed only after both usual spellings have missed.
  const QStringList found = fi.dir().entryList({base + QStringLiteral(".cpg")}, QDir::Files);
  return found.isEmpty() ? QString() : fi.dir().filePath(found.first());
}

// What a `.cpg` file's first line names: "1251", "CP1251", "ANSI 1251", "windows-1251", "866",
// "OEM" …; 1252 is read as 1251 like the byte 0x03, since the data of this system are Russian.
std::optional<CodePage> codePageNamed(QString name) {
  name = name.trimmed().toUpper();
  if (name.isEmpty() || name == QLatin1String("ANSI")) return CodePage::Cp1251;
  if (name == QLatin1String("OEM")) return CodePage::Cp866;
  // Only the first prefix that matches is cut off, then a hyphen after it: "ANSI 1251" and
  // "CP-1251" both leave "1251".
  for (const char* prefix : {"ANSI", "OEM", "WINDOWS-", "WINDOWS", "CP", "IBM", "MS-DOS", "DOS"}) {
    const QLatin1String p(prefix);
    if (name.startsWith(p)) {
      name = name.mid(p.size()).trimmed();
      if (name.startsWith(QLatin1Char('-'))) name = name.mid(1);
      break;
    }
  }
  bool ok = false;
  // toInt gives 0 for anything that is not a whole number, so a name such as "UTF-8" ends in the
  // default branch as unknown.
  switch (name.toInt(&ok)) {
    case 1251: case 1252: return CodePage::Cp1251;
    case 866: return CodePage::Cp866;
    case 437: return CodePage::Cp437;
    case 850: return CodePage::Cp850;
    case 852: return CodePage::Cp852;
    case 865: return CodePage::Cp865;
    default: return std::nullopt;
  }
}

QString unknownCodePage(uint8_t b, const QString& named) {
  QString text = QStringLiteral("Неизвестная кодовая страница таблицы (байт %1").arg(b, 2, 16, QLatin1Char('0'));
  if (!named.isEmpty()) text += QStringLiteral(", ") + named;
  return text + QLatin1Char(')');
}

}  // namespace

// Only 0x57 leaves the choice to a .cpg file; other bytes decide by themselves. Without such a
// file 0x57 means Cp1251. named is filled only when the file names an unknown page, so that the
// error text can quote it.
std::optional<CodePage> DbfTable::codePageAt(uint8_t b, const QString& realPath, QString* named) {
  if (b != 0x57) return codePageOfByte(b);
  const QString cpg = cpgFileOf(realPath);
  if (cpg.isEmpty()) return CodePage::Cp1251;
  QFile f(cpg);
  if (!f.open(QIODevice::ReadOnly)) throw Error(QStringLiteral("Файл не читается"), cpg);
  const QString text = QString::fromLatin1(f.readLine(256)).trimmed();
  const std::optional<CodePage> cp = codePageNamed(text);
  if (!cp && named) *named = QFileInfo(cpg).fileName() + QStringLiteral(": ") + text;
  return cp;
}

// Checks the type byte first, as the other positions have a meaning only in a known format, then
// takes the sizes from the fixed 32 bytes and reads the header again in full for the field list.
void DbfTable::readHeader() {
  QByteArray h = readAt(0, 32);
  if (h.size() < 32) damaged(QStringLiteral("Файл не является таблицей или повреждён (короткий заголовок)"));
  version_ = static_cast<uint8_t>(h[0]);
  switch (version_) {
    case 0x02: case 0x03: case 0x04: case 0x05: case 0x30: case 0x31: case 0x32:
    case 0x43: case 0x63: case 0x83: case 0x8B: case 0x8E: case 0xCB: case 0xF5: case 0xFB:
      break;
    default:
      damaged(QStringLiteral("Файл не является таблицей (неизвестный тип %1)").arg(version_, 2, 16, QLatin1Char('0')));
  }
  count_ = le32(h.constData() + 4);
  headerLength_ = le16(h.constData() + 8);
  recordLength_ = le16(h.constData() + 10);
  tableFlags_ = static_cast<uint8_t>(h[28]);
  codePage_ = static_cast<uint8_t>(h[29]);
  // create() has chosen the page already and sets this flag, so its choice is not replaced by what
  // the header byte would give.
  if (!textCpGiven_) {
    QString named;
    auto cp = codePageAt(codePage_, path_, &named);
    if (!cp) fail(unknownCodePage(codePage_, named));
    textCp_ = *cp;
  }
  struct stat st {};
  ::fstat(fd_, &st);
  // 33 is the fixed 32 bytes and the 0x0D that ends the field list. The record length must not be
  // zero, as it is a divisor below and in the block sizes of read() and scanBytes().
  if (headerLength_ < 33 || recordLength_ < 1 || headerLength_ > st.st_size)
    damaged(QStringLiteral("Файл повреждён: неверный заголовок"));
  QByteArray hdr = readAt(0, headerLength_);
  readFields(hdr);
  // Multiplied in 64 bits, since a large table can pass 4 GB. With a header of 296 bytes, 10
  // records of 50 need 796. A longer file is accepted, because the end mark 0x1A follows the last
  // row.
  int64_t need = static_cast<int64_t>(headerLength_) + static_cast<int64_t>(count_) * recordLength_;
  if (st.st_size < need) {
    damaged(QStringLiteral("Файл повреждён или усечён: %1 записей в заголовке, данных на %2")
             .arg(count_)
             .arg((st.st_size - headerLength_) / recordLength_));
  }
}

// Every typed field is read and written with its type's own width (a date is 8 bytes, an
// integer 4), so a header that gives it another width would make those reads and writes run past
// the field, or past the record; such a table is refused on open rather than trusted.
void DbfTable::checkWidth(const DbfField& f, bool wide) const {
  bool ok = true;
  switch (f.type) {
    case 'D': ok = f.width == 8; break;
    case 'I': ok = f.width == 4; break;
    case 'B': case 'Y': case 'T': ok = f.width == 8; break;
    // A memo pointer is either 4 binary bytes or 10 digits; readMemo() tells the two apart by this
    // width.
    case 'M': case 'G': case 'P': ok = f.width == 4 || f.width == 10; break;
    case 'N': case 'F': ok = f.width <= 20; break;
    // Only a C field whose width was put together from two bytes may be wider than 254.
    case 'C': ok = wide || f.width <= 254; break;
    default: break;
  }
  if (!ok) {
    damaged(QStringLiteral("Файл повреждён: недопустимая ширина %1 поля %2 (%3)")
             .arg(f.width).arg(f.name, QChar::fromLatin1(f.type)));
  }
}

void DbfTable::readFields(const QByteArray& hdr) {
  fields_.clear();
  nullBit_.clear();
  // Offsets begin at 1 because byte 0 of a row is the deletion mark.
  int pos = 32, offset = 1, nullable = 0;
  std::vector<DbfField> all;
  while (pos + 32 <= hdr.size() && hdr[pos] != 0x0D) {
    const char* d = hdr.constData() + pos;
    DbfField f;
    int len = 0;
    while (len < 11 && d[len] != 0) ++len;
    f.name = fromCp1251(std::string_view(d, static_cast<size_t>(len))).trimmed();
    f.type = static_cast<char>(std::toupper(static_cast<unsigned char>(d[11])));
    f.width = static_cast<unsigned char>(d[16]);
    f.decimals = static_cast<unsigned char>(d[17]);
    f.flags = isExtended(version_) ? static_cast<uint8_t>(d[18]) : 0;
    bool wide = false;
    if (f.type == 'C' && !isExtended(version_) && f.decimals > 0) {
      // The high byte of the width sits in the decimals byte: 44 with decimals 1 gives 44 + 256 =
      // 300.
      f.width += f.decimals * 256;  // long character fields of older writers
      f.decimals = 0;
      wide = true;
    }
    if (f.name.isEmpty() || f.width == 0)
      damaged(QStringLiteral("Файл повреждён: неверное описание поля %1").arg(all.size() + 1));
    checkWidth(f, wide);
    f.offset = offset;
    offset += f.width;
    all.push_back(f);
    pos += 32;
  }
  if (pos >= hdr.size() || hdr[pos] != 0x0D) {
    if (pos + 32 > hdr.size() && pos < hdr.size() && hdr[pos] != 0x0D)
      damaged(QStringLiteral("Файл повреждён: нет конца описания полей"));
  }
  if (all.empty()) damaged(QStringLiteral("Файл повреждён: в таблице нет полей"));
  // The offsets are added up from the widths, so the sum must meet the header's record length
  // exactly: the deletion mark, a C of 10 and an N of 8 make 19. Otherwise fields would be cut at
  // the wrong places.
  if (offset != recordLength_) damaged(QStringLiteral("Файл повреждён: длина записи не совпадает с полями"));
  if (isExtended(version_) && pos + 1 + kBacklinkSize <= hdr.size()) {
    QByteArray bl = hdr.mid(pos + 1, kBacklinkSize);
    int n = bl.indexOf('\0');
    backlink_ = fromCp1251(std::string_view(bl.constData(), static_cast<size_t>(n < 0 ? bl.size() : n))).trimmed();
  }
  for (const DbfField& f : all) {
    // Hidden fields have already taken their share of the offsets, but they get no entry in
    // fields_, so field indexes do not count them.
    if (f.type == '0' || f.hidden()) {
      if (f.name.compare(QLatin1String("_NullFlags"), Qt::CaseInsensitive) == 0) {
        nullFlagsOffset_ = f.offset;
        nullFlagsWidth_ = f.width;
      }
      continue;
    }
    fields_.push_back(f);
    // nullBit_ runs parallel to fields_ and needs an entry for every visible field; -1 marks one
    // that cannot be null.
    int bit = -1;
    if (f.flags & 0x02) bit = nullable++;
    if (f.type == 'V' || f.type == 'Q') ++nullable;  // varying fields take a bit as well
    nullBit_.push_back(bit);
  }
}

// Bit 10 is bit 2 of byte 1. Without a flags field, or with one too narrow for the bit, the answer
// is not null, by the same bounds that set() applies.
bool DbfTable::nullFlag(const QByteArray& raw, int field) const {
  int bit = nullBit_[static_cast<size_t>(field)];
  if (bit < 0 || nullFlagsOffset_ < 0 || bit / 8 >= nullFlagsWidth_) return false;
  return (raw[nullFlagsOffset_ + bit / 8] >> (bit % 8)) & 1;
}

bool DbfTable::extendedFormat() const { return isExtended(version_); }

// Without memo fields nothing is opened and memoFd_ stays as it was. With create set the file is
// started empty; otherwise a missing one is an error, because the rows point into it.
void DbfTable::openMemo(bool create) {
  bool needs = false;
  for (const DbfField& f : fields_)
    if (hasMemoType(f.type)) needs = true;
  if (!needs) return;
  memoDbt_ = !usesFpt(version_);
  QString ext = memoDbt_ ? QStringLiteral("dbt") : QStringLiteral("fpt");
  QFileInfo fi(path_);
  QString candidate = fi.path() + QLatin1Char('/') + fi.completeBaseName() + QLatin1Char('.') + ext;
  QString found;
  if (QFileInfo::exists(candidate)) found = candidate;
  else {
    // Searches the folder without regard to case, so that TABLE.FPT is found beside table.dbf on a
    // file system that tells the two apart.
    QDir d(fi.path());
    for (const QString& e : d.entryList(QDir::Files))
      if (e.compare(fi.completeBaseName() + QLatin1Char('.') + ext, Qt::CaseInsensitive) == 0)
        found = fi.path() + QLatin1Char('/') + e;
  }
  if (found.isEmpty() && !create) fail(QStringLiteral("Не найден файл примечаний (.%1)").arg(ext.toUpper()));
  memoPath_ = found.isEmpty() ? candidate : found;
  QByteArray p = QFile::encodeName(memoPath_);
  int flags = (mode_ == OpenMode::ReadOnly ? O_RDONLY : O_RDWR) | O_CLOEXEC | (create ? O_CREAT | O_TRUNC : 0);
  memoFd_ = ::open(p.constData(), flags, 0666);
  if (memoFd_ < 0) throw Error(QStringLiteral("Файл примечаний не открывается"), memoPath_);
  if (create) {
    QByteArray h(512, '\0');
    // The counter of the next free block starts behind the 512-byte header: block 8 with blocks of
    // 64 bytes, since (512 + 63) / 64 = 8, and block 1 with blocks of 1024.
    putBe32(h.data(), static_cast<uint32_t>((512 + memoBlock_ - 1) / memoBlock_));
    h[6] = static_cast<char>(memoBlock_ >> 8);
    h[7] = static_cast<char>(memoBlock_ & 0xFF);
    if (!fileops::writeAll(memoFd_, h.constData(), 512, 0)) throw Error(QStringLiteral("Ошибка записи"), memoPath_);
    return;
  }
  char h[8];
  if (::pread(memoFd_, h, 8, 0) != 8) throw Error(QStringLiteral("Файл примечаний повреждён"), memoPath_);
  if (memoDbt_) {
    memoBlock_ = 512;
  } else {
    // The block size is two bytes, high byte first; pointers in the rows are multiplied by it, so
    // a wrong value would lead them all astray.
    memoBlock_ = (static_cast<unsigned char>(h[6]) << 8) | static_cast<unsigned char>(h[7]);
    if (memoBlock_ == 0) memoBlock_ = 1;  // very old writers keep 0 for byte-addressed memos
  }
}

QByteArray DbfTable::readMemo(const char* p, const DbfField& f) const {
  uint32_t block = 0;
  if (f.width == 4) {
    block = le32(p);
  } else {
    std::string_view s(p, static_cast<size_t>(f.width));
    auto d = Decimal::parse(s);
    if (!d) throw Error(QStringLiteral("Неверная ссылка на примечание (поле %1)").arg(f.name), path_);
    // Ten blanks parse as zero, so an unused pointer in text form ends as block 0 like a binary
    // one.
    block = static_cast<uint32_t>(d->toInt64());
  }
  // Block 0 belongs to the file's own header, so as a pointer it can stand for an empty memo.
  if (block == 0) return QByteArray();
  if (memoFd_ < 0) throw Error(QStringLiteral("Не найден файл примечаний"), path_);
  struct stat st {};
  ::fstat(memoFd_, &st);
  // Needs 64 bits: block 70000000 of 64 bytes begins at 4480000000, past the range of 32 bits.
  int64_t pos = static_cast<int64_t>(block) * memoBlock_;
  if (pos + 8 > st.st_size) throw Error(QStringLiteral("Файл примечаний повреждён (ссылка за концом файла)"), memoPath_);
  if (memoDbt_) {
    char h[8];
    if (::pread(memoFd_, h, 8, pos) != 8) throw Error(QStringLiteral("Ошибка чтения"), memoPath_);
    if (static_cast<unsigned char>(h[0]) == 0xFF && static_cast<unsigned char>(h[1]) == 0xFF) {
      uint32_t len = le32(h + 4);
      // In this block form the length includes the 8 bytes of its own heading, so 8 is an empty
      // text and less is damage. The FPT length further down counts the data alone.
      if (len < 8 || pos + len > st.st_size) throw Error(QStringLiteral("Файл примечаний повреждён"), memoPath_);
      QByteArray b(static_cast<qsizetype>(len - 8), Qt::Uninitialized);
      if (::pread(memoFd_, b.data(), len - 8, pos + 8) != static_cast<ssize_t>(len - 8))
        throw Error(QStringLiteral("Ошибка чтения"), memoPath_);
      return b;
    }
    // dBASE III: the text runs to 0x1A 0x1A.
    QByteArray out;
    char buf[512];
    while (pos < st.st_size) {
      ssize_t n = ::pread(memoFd_, buf, sizeof buf, pos);
      if (n <= 0) break;
      for (ssize_t i = 0; i < n; ++i) {
        if (buf[i] == 0x1A) return out;
        out.append(buf[i]);
      }
      pos += n;
    }
    return out;
  }
  char h[8];
  if (::pread(memoFd_, h, 8, pos) != 8) throw Error(QStringLiteral("Ошибка чтения"), memoPath_);
  uint32_t len = be32(h + 4);
  // The length is held against the size of the file before a buffer is made for it, so a damaged
  // length cannot ask for more memory than the file has bytes.
  if (pos + 8 + static_cast<int64_t>(len) > st.st_size)
    throw Error(QStringLiteral("Файл примечаний повреждён (поле %1)").arg(f.name), memoPath_);
  QByteArray b(static_cast<qsizetype>(len), Qt::Uninitialized);
  if (len && ::pread(memoFd_, b.data(), len, pos + 8) != static_cast<ssize_t>(len))
    throw Error(QStringLiteral("Ошибка чтения"), memoPath_);
  return b;
}

// Has to run before the row is written, since it puts the new block numbers into the row's bytes.
// Each waiting memo goes to fresh blocks at the end; an empty one takes no block and gets a zero
// or blank pointer.
void DbfTable::encodeMemos(DbfRecord& rec) {
  if (rec.memos_.empty()) return;
  if (memoFd_ < 0) fail(QStringLiteral("Нет файла примечаний"));
  if (memoDbt_) fail(QStringLiteral("Запись примечаний в файл .DBT не поддерживается"));
  for (auto& [i, data] : rec.memos_) {
    const DbfField& f = fields_[static_cast<size_t>(i)];
    char* p = rec.raw_.data() + f.offset;
    if (data.isEmpty()) {
      if (f.width == 4) putLe32(p, 0);
      else std::memset(p, ' ', static_cast<size_t>(f.width));
      continue;
    }
    QByteArray block(8, '\0');
    putBe32(block.data(), f.type == 'M' ? 1 : 0);
    putBe32(block.data() + 4, static_cast<uint32_t>(data.size()));
    block += data;
    // Rounded up to whole blocks: 100 bytes of text and 8 of heading take two blocks of 64, and 20
    // zero bytes fill the rest.
    int64_t blocks = (block.size() + memoBlock_ - 1) / memoBlock_;
    block.append(QByteArray(static_cast<qsizetype>(blocks * memoBlock_ - block.size()), '\0'));
    // Every process allocates from the one next-free counter in the memo header: read, write
    // the block, advance, all under the memo file's own lock. A memo block is never rewritten
    // in place, so a transaction needs no copy of it: a rollback restores the row's old pointer.
    bool shared = mode_ != OpenMode::Exclusive;
    if (shared && !locks::lockWait(memoFd_, locks::kAppendByte, locks::Kind::Exclusive))
      throw Error(QStringLiteral("Файл примечаний не блокируется"), memoPath_);
    uint32_t next = 0;
    bool ok = false;
    char h[4];
    if (::pread(memoFd_, h, 4, 0) == 4) {
      next = be32(h);
      int64_t pos = static_cast<int64_t>(next) * memoBlock_;
      putBe32(h, static_cast<uint32_t>(next + blocks));
      // The block goes first and the counter second. If the counter is not advanced, the space
      // still counts as free and no row points to it yet.
      ok = fileops::writeAll(memoFd_, block.constData(), static_cast<size_t>(block.size()), pos) &&
           fileops::writeAll(memoFd_, h, 4, 0);
    }
    if (shared) locks::unlock(memoFd_, locks::kAppendByte);
    if (!ok) throw Error(QStringLiteral("Ошибка записи"), memoPath_);
    if (f.width == 4) {
      putLe32(p, next);
    } else {
      // The text form of a pointer is right-aligned: block 8 becomes nine blanks and the digit.
      QByteArray t = QByteArray::number(next).rightJustified(f.width, ' ');
      std::memcpy(p, t.constData(), static_cast<size_t>(f.width));
    }
  }
  rec.memos_.clear();
}

// Checks and lays out the fields before touching the disk, because O_TRUNC empties a file that
// already bears the name. It then reads its own header back through readHeader(), so a new table
// passes the same checks as an opened one.
std::unique_ptr<DbfTable> DbfTable::create(const QString& realPath, std::vector<DbfField> fields,
                                           const DbfCreateOptions& o) {
  if (fields.empty()) throw Error(QStringLiteral("Нельзя создать таблицу без полей"), realPath);
  if (fields.size() > 255) throw Error(QStringLiteral("В таблице больше 255 полей"), realPath);
  std::optional<CodePage> textCp = o.textCodePage;
  QString named;
  if (!textCp) textCp = codePageAt(o.codePage, realPath, &named);
  // Two things must be known here: the page used for the text and the byte that goes into the
  // header.
  if (!textCp || !codePageOfByte(o.codePage)) throw Error(unknownCodePage(o.codePage, named), realPath);
  uint8_t version = static_cast<uint8_t>(o.format);
  bool memo = false;
  int offset = 1;
  for (DbfField& f : fields) {
    f.name = o.keepNameCase ? f.name.trimmed() : f.name.trimmed().toUpper();
    // The length is counted in cp1251 bytes, not in QString characters: the header gives a name 11
    // bytes, the last of them zero.
    if (f.name.isEmpty() || toCp1251(f.name).size() > 10)
      throw Error(QStringLiteral("Недопустимое имя поля \"%1\"").arg(f.name), realPath);
    switch (f.type) {
      // Types of a fixed size override the width the caller gave, so that the file satisfies
      // checkWidth() when it is opened.
      case 'D': f.width = 8; f.decimals = 0; break;
      case 'L': f.width = 1; f.decimals = 0; break;
      case 'I': f.width = 4; f.decimals = 0; break;
      case 'T': case 'Y': case 'B': f.width = 8; if (f.type != 'B') f.decimals = f.type == 'Y' ? 4 : 0; break;
      case 'M': case 'G': f.width = isExtended(version) ? 4 : 10; memo = true; break;
      case 'C': if (f.width < 1 || f.width > 254) throw Error(QStringLiteral("Недопустимая ширина поля %1").arg(f.name), realPath); break;
      case 'N': case 'F':
        // Decimals need two more places, for the point and a digit before it: N(5,3) is accepted
        // and N(5,4) refused.
        if (f.width < 1 || f.width > DbfField::kWidestNumber || f.decimals < 0 || (f.decimals > 0 && f.decimals > f.width - 2))
          throw Error(QStringLiteral("Недопустимая ширина поля %1").arg(f.name), realPath);
        break;
      default: throw Error(QStringLiteral("Недопустимый тип поля %1").arg(f.name), realPath);
    }
    f.offset = offset;
    offset += f.width;
  }
  // At this point offset is the record length with the deletion mark included, and the header has
  // only two bytes for it.
  if (offset > 65500) throw Error(QStringLiteral("Длина записи больше 65500 байт"), realPath);
  if (memo && version == 0x03) version = 0x83;
  // These formats keep memos in a .dbt file, which encodeMemos() does not write, so the refusal
  // comes before a file exists.
  if (memo && (version == 0x83 || version == 0x8B))
    throw Error(QStringLiteral("Примечания пишутся только в формате FoxPro"), realPath);
  bool ext = isExtended(version);
  int headerLength = 32 + 32 * static_cast<int>(fields.size()) + 1 + (ext ? kBacklinkSize : 0);
  QByteArray h(headerLength, '\0');
  h[0] = static_cast<char>(version);
  QDate today = QDate::currentDate();
  // The year is kept in one byte, counted from 1900: 2026 is 126.
  h[1] = static_cast<char>(today.year() - 1900);
  h[2] = static_cast<char>(today.month());
  h[3] = static_cast<char>(today.day());
  putLe16(h.data() + 8, static_cast<uint16_t>(headerLength));
  putLe16(h.data() + 10, static_cast<uint16_t>(offset));
  uint8_t flags = 0;
  if (memo && ext) flags |= 0x02;
  h[28] = static_cast<char>(flags);
  h[29] = static_cast<char>(o.codePage);
  for (size_t i = 0; i < fields.size(); ++i) {
    char* d = h.data() + 32 + 32 * static_cast<int>(i);
    QByteArray n = toCp1251(fields[i].name);
    std::memcpy(d, n.constData(), static_cast<size_t>(n.size()));
    d[11] = fields[i].type;
    if (ext) putLe32(d + 12, static_cast<uint32_t>(fields[i].offset));
    d[16] = static_cast<char>(fields[i].width & 0xFF);
    d[17] = static_cast<char>(fields[i].decimals);
    d[18] = static_cast<char>(fields[i].flags);
  }
  int term = 32 + 32 * static_cast<int>(fields.size());
  h[term] = 0x0D;
  if (ext && !o.backlink.isEmpty()) {
    QByteArray bl = toCp1251(o.backlink).left(kBacklinkSize);
    std::memcpy(h.data() + term + 1, bl.constData(), static_cast<size_t>(bl.size()));
  }
  // With no rows the end mark follows the header directly; the first append writes its row over
  // it.
  h.append('\x1A');
  QByteArray p = QFile::encodeName(realPath);
  int fd = ::open(p.constData(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0)
    throw Error(QStringLiteral("Файл не создаётся (%1)").arg(QString::fromLocal8Bit(std::strerror(errno))), realPath);
  if (::write(fd, h.constData(), static_cast<size_t>(h.size())) != h.size()) {
    ::close(fd);
    throw Error(QStringLiteral("Ошибка записи"), realPath);
  }
  ::close(fd);
  std::unique_ptr<DbfTable> t(new DbfTable());
  t->path_ = realPath;
  t->mode_ = OpenMode::Exclusive;
  t->fd_ = ::open(p.constData(), O_RDWR | O_CLOEXEC);
  if (t->fd_ < 0 || !locks::tryLock(t->fd_, locks::kOpenByte, locks::Kind::Exclusive))
    throw FileInUse(QStringLiteral("Файл открыт с другой рабочей станции"), realPath);
  // Must be set before openMemo(true), which writes the block size into the new memo file and
  // works out the first free block from it.
  t->memoBlock_ = o.memoBlockSize;
  t->textCp_ = *textCp;
  t->textCpGiven_ = true;
  t->readHeader();
  if (memo) t->openMemo(true);
  Transactions::instance().attach(t.get());
  return t;
}

void DbfTable::setBacklink(const QString& container) {
  if (!extendedFormat()) fail(QStringLiteral("У таблицы этого формата нет ссылки на базу данных"));
  int term = 32 + 32 * static_cast<int>(fields_.size() + (nullFlagsOffset_ >= 0 ? 1 : 0));
  // The whole area is written, padded with zeros, so nothing remains of a longer name that stood
  // there before.
  QByteArray bl(kBacklinkSize, '\0');
  QByteArray enc = toCp1251(container).left(kBacklinkSize);
  std::memcpy(bl.data(), enc.constData(), static_cast<size_t>(enc.size()));
  writeAt(term + 1, bl.constData(), kBacklinkSize);
  backlink_ = container;
}

const DbfField& DbfTable::field(int i) const {
  if (i < 0 || static_cast<size_t>(i) >= fields_.size())
    throw Error(QStringLiteral("В таблице нет поля с номером %1").arg(i + 1), path_);
  return fields_[static_cast<size_t>(i)];
}

// Ignores case and outer blanks and gives -1 for an unknown name; requireField() is the variant
// that throws.
int DbfTable::fieldIndex(const QString& name) const {
  QString n = name.trimmed();
  for (size_t i = 0; i < fields_.size(); ++i)
    if (fields_[i].name.compare(n, Qt::CaseInsensitive) == 0) return static_cast<int>(i);
  return -1;
}

int DbfTable::requireField(const QString& name) const {
  int i = fieldIndex(name);
  if (i < 0) throw Error(QStringLiteral("Нет поля %1 в таблице").arg(name), path_);
  return i;
}

// Other stations may append at any moment, so unless the table is held exclusively the count is
// read anew on each call, as the active read view shows it.
uint32_t DbfTable::recordCount() {
  if (mode_ != OpenMode::Exclusive) {
    char b[4];
    if (::pread(fd_, b, 4, 4) == 4) {
      isolation::patch(fd_, 4, 4, b);
      uint32_t c = le32(b);
      if (c != count_) {
        count_ = c;
        cacheCount_ = 0;
      }
    }
  }
  return count_;
}

// Unlike recordCount() this applies no read view. Writers need the count the file has now, or a
// new row could land on one that another station has just added.
uint32_t DbfTable::fileCount() const {
  char b[4];
  if (mode_ == OpenMode::Exclusive || ::pread(fd_, b, 4, 4) != 4) return count_;
  return le32(b);
}

void DbfTable::refresh() {
  cacheCount_ = 0;
  recordCount();
}

DbfRecord DbfTable::blank() const {
  DbfRecord r;
  r.table_ = this;
  r.raw_ = QByteArray(recordLength_, ' ');
  for (const DbfField& f : fields_) {
    char* p = r.raw_.data() + f.offset;
    switch (f.type) {
      case 'I': case 'Y': case 'B': case 'T': std::memset(p, 0, static_cast<size_t>(f.width)); break;
      case 'L': p[0] = 'F'; break;
      case 'M': case 'G': case 'P': if (f.width == 4) std::memset(p, 0, 4); break;
      default: break;
    }
  }
  if (nullFlagsOffset_ >= 0) std::memset(r.raw_.data() + nullFlagsOffset_, 0, static_cast<size_t>(nullFlagsWidth_));
  return r;
}

DbfRecord DbfTable::read(uint32_t recno) {
  // The remembered count is tried first, and the file is asked only for a number beyond it, which
  // another station may have added since.
  if (recno < 1 || recno > count_) {
    if (recno < 1 || recno > recordCount()) fail(QStringLiteral("Нет записи %1").arg(recno));
  }
  DbfRecord r;
  r.table_ = this;
  r.recno_ = recno;
  if (mode_ != OpenMode::Exclusive) {
    // Another workstation may change any row at any time: a single read goes to the file.
    r.raw_ = readAt(headerLength_ + static_cast<int64_t>(recno - 1) * recordLength_, recordLength_);
    if (r.raw_.size() != recordLength_) fail(QStringLiteral("Файл усечён: нет данных записи %1").arg(recno));
    return r;
  }
  // Only an exclusive table gets here, as nobody else can change its rows. The block starts at the
  // record asked for, so reading forwards is served from memory, while reading backwards loads a
  // block at each step.
  if (recno < cacheFirst_ || recno >= cacheFirst_ + cacheCount_) {
    uint32_t per = std::max<uint32_t>(1, kCacheBytes / static_cast<uint32_t>(recordLength_));
    uint32_t n = std::min<uint32_t>(per, count_ - recno + 1);
    cache_ = readAt(headerLength_ + static_cast<int64_t>(recno - 1) * recordLength_, static_cast<int64_t>(n) * recordLength_);
    cacheFirst_ = recno;
    cacheCount_ = static_cast<uint32_t>(cache_.size() / recordLength_);
    if (cacheCount_ == 0) fail(QStringLiteral("Файл усечён: нет данных записи %1").arg(recno));
  }
  // Copies the row out, so the record stays valid when the cache is replaced.
  r.raw_ = QByteArray(cache_.constData() + static_cast<qsizetype>(recno - cacheFirst_) * recordLength_, recordLength_);
  return r;
}

bool DbfTable::isDeleted(uint32_t recno) { return read(recno).deleted(); }

// Touches only the first byte of the row, where an asterisk means deleted; the data stays in the
// file until pack().
void DbfTable::setDeleted(uint32_t recno, bool deleted) {
  if (recno < 1 || recno > fileCount()) fail(QStringLiteral("Нет записи %1").arg(recno));
  char c = deleted ? '*' : ' ';
  writeAt(headerLength_ + static_cast<int64_t>(recno - 1) * recordLength_, &c, 1);
  notifyRecord(recno);
}

void DbfTable::write(const DbfRecord& rec) {
  if (rec.recno_ < 1 || rec.recno_ > fileCount()) fail(QStringLiteral("Нет записи %1").arg(rec.recno_));
  // Works on a copy, so the caller's record keeps its waiting memos: writing it a second time
  // stores them in new blocks again.
  DbfRecord r = rec;
  r.table_ = this;
  encodeMemos(r);
  writeAt(headerLength_ + static_cast<int64_t>(r.recno_ - 1) * recordLength_, r.raw_.constData(), recordLength_);
  notifyRecord(r.recno_);
}

// Joins records with consecutive numbers into one write: 5, 6, 7 and 9 give a run of three and a
// run of one. The list is not sorted, so records out of order only make shorter runs.
void DbfTable::write(const std::vector<DbfRecord>& recs) {
  constexpr int64_t kRunBytes = 1 << 20;  // bounds one write and the copy a journal keeps of it
  const uint32_t count = fileCount();
  size_t i = 0;
  while (i < recs.size()) {
    QByteArray run;
    const uint32_t first = recs[i].recno_;
    size_t j = i;
    // The run ends at a gap in the numbers or before it would pass 1 MB; j == i lets the first
    // record in regardless, so the outer loop always moves on.
    for (; j < recs.size() && recs[j].recno_ == first + (j - i) && (j == i || run.size() + recordLength_ <= kRunBytes); ++j) {
      if (recs[j].recno_ < 1 || recs[j].recno_ > count) fail(QStringLiteral("Нет записи %1").arg(recs[j].recno_));
      if (recs[j].raw_.size() != recordLength_) fail(QStringLiteral("Запись другой таблицы"));
      DbfRecord r = recs[j];
      r.table_ = this;
      encodeMemos(r);
      run.append(r.raw_);
    }
    writeAt(headerLength_ + static_cast<int64_t>(first - 1) * recordLength_, run.constData(), run.size());
    for (size_t k = i; k < j; ++k) notifyRecord(recs[k].recno_);
    i = j;
  }
}

uint32_t DbfTable::append(const DbfRecord& rec) {
  DbfRecord r = rec;
  if (r.raw_.size() != recordLength_) fail(QStringLiteral("Запись другой таблицы"));
  r.table_ = this;
  // Appends of several workstations are serialised by the append region.
  bool shared = mode_ != OpenMode::Exclusive && !appendHeld_;
  // Not requested again when an earlier append in the same transaction has left the lock in this
  // table's hands.
  if (shared && !locks::lockWait(fd_, locks::kAppendByte, locks::Kind::Exclusive))
    fail(QStringLiteral("Таблица не блокируется для добавления записи"));
  if (shared && holdingLocks()) {
    appendHeld_ = true;  // kept to the end of the transaction: a rollback cuts the file back
    shared = false;
  }
  try {
    encodeMemos(r);
    // The count is taken from the file only under the lock; read earlier, two stations could
    // arrive at the same record number.
    uint32_t n = fileCount() + 1;
    QByteArray data = r.raw_;
    data.append('\x1A');
    // The row and a new end mark go in first and the count second, so other stations do not see
    // the record before its bytes are complete.
    writeAt(headerLength_ + static_cast<int64_t>(n - 1) * recordLength_, data.constData(), data.size());
    writeCount(n);
    if (shared) locks::unlock(fd_, locks::kAppendByte);
    notifyRecord(n);
    return n;
  } catch (...) {
    if (shared) locks::unlock(fd_, locks::kAppendByte);
    throw;
  }
}

// Gives the number of the first new record, or the present count for an empty list. Sizes are
// checked for the whole list before a byte is written.
uint32_t DbfTable::append(const std::vector<DbfRecord>& recs) {
  if (recs.empty()) return recordCount();
  if (recs.size() == 1) return append(recs.front());
  for (const DbfRecord& r : recs)
    if (r.raw_.size() != recordLength_) fail(QStringLiteral("Запись другой таблицы"));
  bool shared = mode_ != OpenMode::Exclusive && !appendHeld_;
  if (shared && !locks::lockWait(fd_, locks::kAppendByte, locks::Kind::Exclusive))
    fail(QStringLiteral("Таблица не блокируется для добавления записи"));
  if (shared && holdingLocks()) {
    appendHeld_ = true;
    shared = false;
  }
  try {
    constexpr int64_t kRunBytes = 1 << 20;
    const uint32_t first = fileCount() + 1;
    uint32_t n = first;
    QByteArray run;  // made once, its room kept from one run to the next
    // The extra byte leaves room for the end mark after the last run.
    run.reserve(std::min<int64_t>(kRunBytes, static_cast<int64_t>(recs.size()) * recordLength_) + 1);
    for (size_t i = 0; i < recs.size(); ++i) {
      DbfRecord r = recs[i];
      r.table_ = this;
      encodeMemos(r);
      run.append(r.raw_);
      const bool last = i + 1 == recs.size();
      if (last || run.size() + recordLength_ > kRunBytes) {
        if (last) run.append('\x1A');
        // The division drops the end mark: three rows of 50 bytes with the mark are 151 bytes,
        // still three rows.
        const uint32_t rows = static_cast<uint32_t>(run.size() / recordLength_);
        writeAt(headerLength_ + static_cast<int64_t>(n - 1) * recordLength_, run.constData(), run.size());
        n += rows;
        run.resize(0);
      }
    }
    // n is now one past the last new row. The count is written once for all runs, so until then
    // the other stations see none of the new records.
    writeCount(n - 1);
    if (shared) locks::unlock(fd_, locks::kAppendByte);
    for (uint32_t k = first; k < n; ++k) notifyRecord(k);
    return first;
  } catch (...) {
    if (shared) locks::unlock(fd_, locks::kAppendByte);
    throw;
  }
}

uint32_t DbfTable::appendBlank() { return append(blank()); }

void DbfTable::writeCount(uint32_t count) {
  char b[4];
  putLe32(b, count);
  // Goes through writeAt(), so the change of the count is announced like that of a row.
  writeAt(4, b, 4);
  count_ = count;
}

void DbfTable::touchHeader() {
  QDate today = QDate::currentDate();
  char d[3] = {static_cast<char>(today.year() - 1900), static_cast<char>(today.month()), static_cast<char>(today.day())};
  // Writes directly rather than through writeAt(), which would set dirty_ again just after flush()
  // has cleared it.
  if (!fileops::writeAll(fd_, d, 3, 1)) fail(QStringLiteral("Ошибка записи"));
}

void DbfTable::flush() {
  if (!dirty_ || fd_ < 0) return;
  dirty_ = false;
  touchHeader();
}

// One record is refilled for all rows, so the reference given to f changes with the next row; a
// caller that wants to keep a row must copy it. data() detaches shared bytes, so such a copy stays
// as it was.
void DbfTable::scan(const std::function<bool(const DbfRecord&)>& f, uint32_t from) {
  DbfRecord r;
  r.table_ = this;
  r.raw_ = QByteArray(recordLength_, ' ');
  scanBytes(
      [&](const RecordBytes& b) {
        std::memcpy(r.raw_.data(), b.data(), static_cast<size_t>(recordLength_));
        r.recno_ = b.recno();
        return f(r);
      },
      from);
}

void DbfTable::scanBytes(const std::function<bool(const RecordBytes&)>& f, uint32_t from) {
  // A scan sees the table as one transaction left it, never half-way through another's.
  ReadView view(*this);
  // Taken once, inside the view, so records added while the scan runs are not visited.
  uint32_t count = recordCount();
  RecordBytes r;
  r.table_ = this;
  uint32_t per = std::max<uint32_t>(1, kCacheBytes / static_cast<uint32_t>(recordLength_));
  // One buffer for the whole scan, read into a block of records at a time.
  std::vector<char> block(static_cast<size_t>(per) * static_cast<size_t>(recordLength_));
  // A start of 0 is treated as 1. The last block is cut to the rows that remain: with 3000 rows
  // and 2621 to a block, the second holds 379.
  for (uint32_t first = std::max<uint32_t>(from, 1); first <= count; first += per) {
    uint32_t n = std::min(per, count - first + 1);
    const int64_t want = static_cast<int64_t>(n) * recordLength_;
    if (readInto(headerLength_ + static_cast<int64_t>(first - 1) * recordLength_, want, block.data()) < want)
      fail(QStringLiteral("Файл усечён"));
    for (uint32_t i = 0; i < n; ++i) {
      // Points into the shared block, which the next read overwrites, so f must not keep it;
      // record() makes a lasting copy.
      r.p_ = block.data() + static_cast<size_t>(i) * static_cast<size_t>(recordLength_);
      r.recno_ = first + i;
      if (!f(r)) return;
    }
  }
}

// Copies the bytes, so the result outlives the buffer of the scan.
DbfRecord RecordBytes::record() const {
  DbfRecord r;
  r.table_ = table_;
  r.raw_ = QByteArray(p_, table_->recordLength());
  r.recno_ = recno_;
  return r;
}

void DbfTable::zap() {
  if (mode_ != OpenMode::Exclusive) fail(QStringLiteral("Для очистки таблица должна быть открыта монопольно"));
  // A rollback puts bytes back but cannot give back a cut-off or swapped file.
  if (holdingLocks()) fail(QStringLiteral("Очистка таблицы внутри транзакции невозможна"));
  // The count drops to zero before the file is cut, so at no moment does the header promise rows
  // that are gone.
  writeCount(0);
  char eof = 0x1A;
  writeAt(headerLength_, &eof, 1);
  if (!fileops::truncate(fd_, headerLength_ + 1)) fail(QStringLiteral("Ошибка записи"));
}

// Rows behind a deleted one move up and change their numbers: of 1, 2 and 3 with 2 deleted, the
// old 3 becomes 2.
void DbfTable::pack() {
  if (mode_ != OpenMode::Exclusive) fail(QStringLiteral("Для упаковки таблица должна быть открыта монопольно"));
  if (holdingLocks()) fail(QStringLiteral("Упаковка таблицы внутри транзакции невозможна"));
  // The kept rows go to a new file that replaces the table only when it is complete; the memo
  // file stays as it is (its blocks are addressed by the rows, which keep their pointers).
  uint32_t count = recordCount();
  QString tmp = path_ + QStringLiteral(".pk$");
  QByteArray tp = QFile::encodeName(tmp);
  int out = ::open(tp.constData(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (out < 0) fail(QStringLiteral("Не создаётся временный файл упаковки"));
  // The new file is held exclusively from its creation: once renamed over the table it is the
  // table, and no other workstation may open it before this one lets it go.
  if (!locks::tryLock(out, locks::kOpenByte, locks::Kind::Exclusive)) {
    ::close(out);
    fail(QStringLiteral("Не создаётся временный файл упаковки"));
  }
  // A failed write removes the temporary file and leaves the table as it was, since nothing has
  // been renamed yet.
  auto put = [&](const QByteArray& b, int64_t pos) {
    if (!fileops::writeAll(out, b.constData(), static_cast<size_t>(b.size()), pos)) {
      ::close(out);
      ::unlink(tp.constData());
      fail(QStringLiteral("Ошибка записи при упаковке"));
    }
  };
  QByteArray header = readAt(0, headerLength_);
  uint32_t kept = 0;
  int64_t pos = headerLength_;
  // The kept rows are written in runs of about 4 MB, not one write each.
  QByteArray run;
  int64_t runAt = pos;
  scan([&](const DbfRecord& r) {
    if (!r.deleted()) {
      run += r.raw();
      pos += recordLength_;
      ++kept;
      if (run.size() >= (4 << 20)) {
        // runAt is where the waiting run begins and pos where the next row will go, so the start
        // moves up to pos after each write.
        put(run, runAt);
        runAt = pos;
        run.clear();
      }
    }
    return true;
  });
  if (!run.isEmpty()) put(run, runAt);
  // The new header is the old one with only the count replaced, as fields, lengths and code page
  // stay the same.
  putLe32(header.data() + 4, kept);
  put(header, 0);
  put(QByteArray(1, '\x1A'), pos);
  // The contents are synced before the rename; otherwise a power failure could leave the name on a
  // file whose rows never reached the disk.
  if (!fileops::sync(out) || !fileops::rename(tmp, path_)) {
    ::close(out);
    ::unlink(tp.constData());
    fail(QStringLiteral("Таблица не упакована: файл не заменён"));
  }
  ::close(fd_);
  // The rename itself is a change in the folder, which needs a sync of its own to survive a power
  // failure.
  if (!fileops::syncFolder(fileops::folderOf(path_))) {
    fd_ = out;
    fail(QStringLiteral("Ошибка записи на диск после упаковки"));
  }
  fd_ = out;
  count_ = kept;
  // Cached rows still carry their old numbers.
  cacheCount_ = 0;
  (void)count;
}

}  // namespace orve
