// BIFF workbooks (.xls). LibreOffice, where it is installed, converts them to .xlsx, and our
// reader takes it from there: formula results, error values, times and every BIFF version
// LibreOffice knows come through. freexl is the fall-back for a machine without LibreOffice; it
// has read crafted files out of bounds, so it runs in a child process (forked, limited in
// memory and time) that hands the cells back through a pipe: a file that crashes it is refused
// with a message, and the program goes on.
//
// The pipe carries records: 'S' name (a sheet), 'C' row col kind value (a cell), 'E' (the end);
// integers little-endian, texts as a 32-bit length and UTF-8 bytes.
#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <freexl.h>
#include <poll.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/core/error.h"
#include "platform/xlsx/io.h"
#include "platform/xlsx/numbers.h"
#include "platform/xlsx/office.h"

// The address sanitizer reserves terabytes of shadow memory: no address-space limit under it.
#if defined(__SANITIZE_ADDRESS__)
#define ORVE_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ORVE_ASAN 1
#endif
#endif

namespace orve::xlsx {
namespace {

constexpr int kChildSeconds = 60;

// ---- the child: freexl to the pipe ----

class PipeOut {
 public:
  explicit PipeOut(int fd) : fd_(fd) {}
  void byte(char c) { put(&c, 1); }
  void u32(uint32_t v) {
    char b[4] = {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
    put(b, 4);
  }
  void u64(uint64_t v) {
    u32(uint32_t(v));
    u32(uint32_t(v >> 32));
  }
  void text(const char* s) {
    size_t n = s ? std::strlen(s) : 0;
    u32(uint32_t(n));
    put(s, n);
  }
  bool flush() {
    size_t off = 0;
    while (off < buf_.size()) {
      ssize_t w = ::write(fd_, buf_.data() + off, buf_.size() - off);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) return false;
      off += size_t(w);
    }
    buf_.clear();
    return true;
  }

 private:
  void put(const char* p, size_t n) {
    buf_.append(p, n);
    if (buf_.size() > (1 << 16) && !flush()) ::_exit(4);
  }
  int fd_;
  std::string buf_;
};

int dumpWithFreexl(const char* path, int fd) {
  const void* h = nullptr;
  if (freexl_open(path, &h) != FREEXL_OK) return 2;
  PipeOut out(fd);
  unsigned int count = 0;
  if (freexl_get_info(h, FREEXL_BIFF_SHEET_COUNT, &count) != FREEXL_OK) return 3;
  for (unsigned short s = 0; s < count; ++s) {
    const char* name = nullptr;
    if (freexl_get_worksheet_name(h, s, &name) != FREEXL_OK) name = nullptr;
    out.byte('S');
    out.text(name);
    if (freexl_select_active_worksheet(h, s) != FREEXL_OK) continue;
    unsigned int rows = 0;
    unsigned short cols = 0;
    if (freexl_worksheet_dimensions(h, &rows, &cols) != FREEXL_OK) continue;
    for (unsigned int r = 0; r < rows && r < unsigned(kMaxRows); ++r) {
      for (unsigned short c = 0; c < cols; ++c) {
        FreeXL_CellValue v;
        if (freexl_get_cell_value(h, r, c, &v) != FREEXL_OK || v.type == FREEXL_CELL_NULL) continue;
        out.byte('C');
        out.u32(r + 1);
        out.u32(c + 1u);
        out.byte(char(v.type));
        switch (v.type) {
          case FREEXL_CELL_INT:
            out.u64(uint64_t(int64_t(v.value.int_value)));
            break;
          case FREEXL_CELL_DOUBLE: {
            uint64_t bits;
            std::memcpy(&bits, &v.value.double_value, 8);
            out.u64(bits);
            break;
          }
          default:
            out.text(v.value.text_value);
        }
      }
    }
  }
  out.byte('E');
  freexl_close(h);
  return out.flush() ? 0 : 4;
}

// ---- the parent: the pipe to a workbook ----

class PipeIn {
 public:
  explicit PipeIn(const QByteArray& b) : b_(b) {}
  bool more() const { return i_ < b_.size(); }
  char byte() {
    need(1);
    return b_[i_++];
  }
  uint32_t u32() {
    need(4);
    const auto* p = reinterpret_cast<const unsigned char*>(b_.constData() + i_);
    i_ += 4;
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
  }
  uint64_t u64() {
    uint64_t lo = u32();
    return lo | uint64_t(u32()) << 32;
  }
  QByteArray text() {
    uint32_t n = u32();
    need(n);
    QByteArray t = b_.mid(i_, n);
    i_ += n;
    return t;
  }

 private:
  void need(qsizetype n) {
    if (b_.size() - i_ < n) throw std::runtime_error("short");
  }
  const QByteArray& b_;
  qsizetype i_ = 0;
};

Workbook fromDump(const QByteArray& dump, const QString& path) {
  const ReadLimits lim = readLimits();
  Workbook book;
  Sheet* sh = nullptr;
  int64_t cells = 0, text = 0;
  PipeIn in(dump);
  bool ended = false;
  try {
    while (in.more() && !ended) {
      char k = in.byte();
      if (k == 'E') {
        ended = true;
      } else if (k == 'S') {
        QString name = QString::fromUtf8(in.text());
        if (!Workbook::validSheetName(name) || book.indexOf(name)) name.clear();
        sh = &book.addSheet(name);
      } else if (k == 'C' && sh) {
        int row = int(in.u32()), col = int(in.u32());
        int type = static_cast<unsigned char>(in.byte());
        if (++cells > lim.cells) throw Error(QStringLiteral("Книга слишком велика: больше %1 ячеек").arg(lim.cells), path);
        bool inSheet = row >= 1 && row <= kMaxRows && col >= 1 && col <= kMaxColumns;
        if (type == FREEXL_CELL_INT) {
          int64_t v = int64_t(in.u64());
          if (inSheet) sh->setValue(row, col, Decimal::fromInt(v));
          continue;
        }
        if (type == FREEXL_CELL_DOUBLE) {
          uint64_t bits = in.u64();
          double d;
          std::memcpy(&d, &bits, 8);
          if (inSheet) sh->setValue(row, col, decimalFromDouble(d));
          continue;
        }
        QString t = QString::fromUtf8(in.text());
        text += t.size();
        if (text > lim.textChars) throw Error(QStringLiteral("Книга слишком велика: больше %1 знаков текста").arg(lim.textChars), path);
        if (!inSheet) continue;
        switch (type) {
          case FREEXL_CELL_DATE:
            sh->setValue(row, col, QDate::fromString(t, QStringLiteral("yyyy-MM-dd")));
            break;
          case FREEXL_CELL_DATETIME:
            sh->setValue(row, col, QDateTime::fromString(t, QStringLiteral("yyyy-MM-dd HH:mm:ss")));
            break;
          case FREEXL_CELL_TIME: {
            // a time of day, as the .xlsx reader gives one: on the spreadsheet's day 0
            QTime tm = QTime::fromString(t, QStringLiteral("HH:mm:ss"));
            if (tm.isValid()) sh->setValue(row, col, QDateTime(QDate(1899, 12, 31), tm));
            else sh->setValue(row, col, t);
            break;
          }
          default:
            sh->setValue(row, col, t);
        }
      } else {
        throw std::runtime_error("record");
      }
    }
  } catch (const Error&) {
    throw;
  } catch (const std::exception&) {
    ended = false;
  }
  if (!ended) throw Error(QStringLiteral("Повреждена книга Excel 97-2003"), path);
  if (book.sheetCount() == 0) book.addSheet();
  return book;
}

}  // namespace

Workbook readXlsWithFreexl(const QString& path) {
  const QString refused = QStringLiteral("Файл не читается как книга Excel 97-2003 (.xls)");
  QByteArray p = QFile::encodeName(path);
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) throw Error(refused, path);
  pid_t pid = ::fork();
  if (pid < 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    throw Error(refused, path);
  }
  if (pid == 0) {
    // the child holds nothing of the parent's but the pipe: no table's descriptor (and so no
    // lock of a shared table) outlives the parent's own close of it
    int w = fds[1];
    if (w > 3) ::close_range(3, unsigned(w) - 1, 0);
    ::close_range(unsigned(w) + 1, ~0U, 0);
    rlimit cpu{kChildSeconds, kChildSeconds};
    ::setrlimit(RLIMIT_CPU, &cpu);
#ifndef ORVE_ASAN
    rlimit as{rlim_t(2) << 30, rlim_t(2) << 30};
    ::setrlimit(RLIMIT_AS, &as);
#endif
    int rc = 5;
    try {
      rc = dumpWithFreexl(p.constData(), fds[1]);
    } catch (...) {
      rc = 6;
    }
    ::_exit(rc);
  }
  ::close(fds[1]);
  // read what the child sends while it runs (a full pipe would stop it), up to the time limit
  QByteArray dump;
  const int64_t maxDump = readLimits().inflatedBytes;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kChildSeconds + 5);
  bool failed = false;
  char buf[65536];
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) {
      failed = true;
      break;
    }
    pollfd pf{fds[0], POLLIN, 0};
    int pr = ::poll(&pf, 1, int(std::min<int64_t>(left, 1000)));
    if (pr < 0 && errno == EINTR) continue;
    if (pr < 0) {
      failed = true;
      break;
    }
    if (pr == 0) continue;
    ssize_t got = ::read(fds[0], buf, sizeof buf);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    dump.append(buf, got);
    if (dump.size() > maxDump) {
      failed = true;
      break;
    }
  }
  ::close(fds[0]);
  if (failed) ::kill(pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (failed || !WIFEXITED(status) || WEXITSTATUS(status) != 0) throw Error(refused, path);
  return fromDump(dump, path);
}

Workbook readXls(const QString& path) {
  if (!QFileInfo(path).isFile()) throw Error(QStringLiteral("Нет файла"), path);
  if (officeInstalled()) {
    QTemporaryDir dir;
    if (!dir.isValid()) throw Error(QStringLiteral("Не удалось создать временную папку"), path);
    QString converted;
    try {
      converted = convertWithOffice(path, QStringLiteral("xlsx"), dir.path(),
                                    QStringLiteral("LibreOffice не смог прочитать книгу Excel 97-2003"));
    } catch (const Error&) {
      // freexl may still read what LibreOffice refused
    }
    if (!converted.isEmpty()) {
      try {
        return readXlsx(converted);
      } catch (const Error& e) {
        throw Error(e.message(), path);  // the user's file, not the temporary copy
      }
    }
  }
  return readXlsWithFreexl(path);
}

}  // namespace orve::xlsx
