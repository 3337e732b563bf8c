#include "platform/dbf/extent.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/core/filelock.h"
#include "platform/core/fileops.h"
#include "platform/dbf/dbf.h"
#include "platform/dbf/journal.h"

namespace orve {
namespace {

uint32_t le32(const unsigned char* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
int64_t le16(const unsigned char* p) { return int64_t(p[0]) | int64_t(p[1]) << 8; }

// The most bytes after the last whole record that are taken for a record cut short (and kept
// aside); more is no torn record but a damaged file, left as it is.
constexpr int64_t kMostTorn = 16 << 20;

// The table's file, held exclusively as an exclusive open holds it, and still the file its
// name leads to.
class HeldFile {
 public:
  explicit HeldFile(const QString& path) : path_(path) {
    const QByteArray p = QFile::encodeName(path);
    fd_ = ::open(p.constData(), O_RDWR | O_CLOEXEC);
    if (fd_ < 0) {
      if (errno == ENOENT) throw Error(QStringLiteral("Файл не найден"), path);
      throw Error(QStringLiteral("Файл не открывается (%1)").arg(QString::fromLocal8Bit(std::strerror(errno))), path);
    }
    struct stat a {}, b {};
    if (!locks::lock(fd_, locks::kOpenByte, locks::Kind::Exclusive) || ::fstat(fd_, &a) != 0 ||
        ::stat(p.constData(), &b) != 0 || a.st_dev != b.st_dev || a.st_ino != b.st_ino) {
      ::close(fd_);
      throw FileInUse(QStringLiteral("Файл открыт с другой рабочей станции"), path);
    }
    size_ = a.st_size;
  }
  ~HeldFile() { ::close(fd_); }
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;

  int fd() const { return fd_; }
  int64_t size() const { return size_; }
  QByteArray read(int64_t pos, int64_t len) const {
    QByteArray out(len, '\0');
    int64_t done = 0;
    while (done < len) {
      const ssize_t n = ::pread(fd_, out.data() + done, static_cast<size_t>(len - done), pos + done);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) throw Error(QStringLiteral("Ошибка чтения файла (%1)").arg(QString::fromLocal8Bit(std::strerror(errno))), path_);
      if (n == 0) break;
      done += n;
    }
    out.truncate(done);
    return out;
  }

 private:
  QString path_;
  int fd_ = -1;
  int64_t size_ = 0;
};

DbfExtent extentOf(const HeldFile& f, const QString& path) {
  DbfExtent e;
  e.fileSize = f.size();
  const QByteArray h = f.read(0, 32);
  if (h.size() < 32) throw NotATable(QStringLiteral("Файл не является таблицей или повреждён (короткий заголовок)"), path);
  const auto* u = reinterpret_cast<const unsigned char*>(h.constData());
  e.headerCount = le32(u + 4);
  e.headerLength = le16(u + 8);
  e.recordLength = le16(u + 10);
  if (!DbfTable::codePageOfByte(u[29]) || e.headerLength < 33 || e.recordLength < 1 || e.headerLength > e.fileSize)
    throw NotATable(QStringLiteral("Файл повреждён: неверный заголовок"), path);
  const int64_t data = e.fileSize - e.headerLength;
  int64_t whole = data / e.recordLength;
  // The records past the header's count are taken up to an end-of-file byte where a record
  // would begin (read a run of records at a time: only their first bytes are looked at).
  const int64_t perRun = std::max<int64_t>(1, (1 << 20) / e.recordLength);
  for (int64_t k = e.headerCount; k < whole;) {
    const int64_t n = std::min(perRun, whole - k);
    const QByteArray run = f.read(e.headerLength + k * e.recordLength, n * e.recordLength);
    int64_t i = 0;
    while (i < n && run.at(static_cast<qsizetype>(i * e.recordLength)) != '\x1A') ++i;
    k += i;
    if (i < n) whole = k;
  }
  e.wholeRows = static_cast<uint32_t>(whole);
  const int64_t end = e.headerLength + whole * e.recordLength;
  if (e.fileSize - end > kMostTorn)
    throw NotATable(QStringLiteral("Файл повреждён: после записи %1 %2 байт не являются записями")
                        .arg(whole)
                        .arg(e.fileSize - end),
                    path);
  QByteArray rest = f.read(end, e.fileSize - end);
  if (rest != QByteArray(1, '\x1A')) e.torn = rest;
  return e;
}

}  // namespace

DbfExtent dbfExtent(const QString& realPath) {
  Transactions::recoverFolder(QFileInfo(realPath).absolutePath());
  HeldFile f(realPath);
  return extentOf(f, realPath);
}

void mendExtent(const QString& realPath, const DbfExtent& e) {
  HeldFile f(realPath);
  const DbfExtent now = extentOf(f, realPath);
  if (now.fileSize != e.fileSize || now.headerCount != e.headerCount || now.wholeRows != e.wholeRows ||
      now.torn != e.torn)
    throw Error(QStringLiteral("Таблица изменилась во время проверки"), realPath);
  if (e.sound()) return;
  const int64_t end = e.headerLength + int64_t(e.wholeRows) * e.recordLength;
  const char eof = 0x1A;
  char count[4];
  for (int i = 0; i < 4; ++i) count[i] = static_cast<char>((e.wholeRows >> (8 * i)) & 0xFF);
  // The count last: a kill before it leaves the file as a later check finds it again.
  if (!fileops::writeAll(f.fd(), &eof, 1, end) || !fileops::truncate(f.fd(), end + 1) ||
      !fileops::writeAll(f.fd(), count, 4, 4) || !fileops::sync(f.fd()))
    throw Error(QStringLiteral("Ошибка записи файла (%1)").arg(QString::fromLocal8Bit(std::strerror(errno))), realPath);
}

}  // namespace orve
