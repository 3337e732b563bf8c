// BIFF workbooks (.xls). LibreOffice, where it is installed, converts them to .xlsx, and our
// reader takes it from there: formula results, error values, times and every BIFF version
// LibreOffice knows come through. freexl is the fall-back for a machine without LibreOffice; it
// has read crafted files out of bounds, so it runs in a child process (forked, limited in
// memory and time) that hands the cells back through a pipe: a file that crashes it is refused
// with a message, and the program goes on.
//
// Neither reading gives every formula's result as the file holds it: LibreOffice computes its
// own (an error value where it lacks the function the file's author had), freexl gives none. So
// the workbook stream itself is read too, in a child of the same kind, through libgsf (the
// compound file) and our reading of its records: the FORMULA records' cached results, the
// worksheets' names, how many cells the stream holds, and whether the file is encrypted. The
// cached results then stand in the workbook in place of what the converter computed.
//
// The pipes carry records: 'S' name (a sheet), 'C' row col kind value (a cell), 'R' row col
// kind value (a cached result), 'H' status cells (what the scan found), 'E' (the end); integers
// little-endian, texts as a 32-bit length and UTF-8 bytes.
#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-stdio.h>
#include <gsf/gsf-input.h>
#include <gsf/gsf-utils.h>

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <freexl.h>
#include <poll.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/core/codepage.h"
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

// Takes the records a child sent, each but the closing 'E' to `onRecord`; false when they end
// before it or one is not understood (onRecord throws std::runtime_error). An orve::Error that
// onRecord throws goes to the caller.
bool readRecords(const QByteArray& dump, const std::function<void(char, PipeIn&)>& onRecord) {
  PipeIn in(dump);
  try {
    while (in.more()) {
      char k = in.byte();
      if (k == 'E') return true;
      onRecord(k, in);
    }
  } catch (const Error&) {
    throw;
  } catch (const std::exception&) {
  }
  return false;
}

QString tooMuchHeld(const ReadLimits& lim) {
  return QStringLiteral("Книга слишком велика: ячейкам нужно больше %1 МБ памяти").arg(lim.heldBytes >> 20);
}

Workbook fromDump(const QByteArray& dump, const QString& path) {
  const ReadLimits lim = readLimits();
  Workbook book;
  Sheet* sh = nullptr;
  int64_t cells = 0, text = 0, held = 0;
  auto hold = [&](int64_t bytes) {
    if ((held += bytes) > lim.heldBytes) throw Error(tooMuchHeld(lim), path);
  };
  const bool ended = readRecords(dump, [&](char k, PipeIn& in) {
    if (k == 'S') {
      QString name = QString::fromUtf8(in.text());
      if (!Workbook::validSheetName(name) || book.indexOf(name)) name.clear();
      sh = &book.addSheet(name);
    } else if (k == 'C' && sh) {
      int row = int(in.u32()), col = int(in.u32());
      int type = static_cast<unsigned char>(in.byte());
      if (++cells > lim.cells) throw Error(QStringLiteral("Книга слишком велика: больше %1 ячеек").arg(lim.cells), path);
      bool inSheet = row >= 1 && row <= kMaxRows && col >= 1 && col <= kMaxColumns;
      hold(Held::cell);
      if (type == FREEXL_CELL_INT) {
        int64_t v = int64_t(in.u64());
        if (inSheet) sh->setValue(row, col, Decimal::fromInt(v));
        return;
      }
      if (type == FREEXL_CELL_DOUBLE) {
        uint64_t bits = in.u64();
        double d;
        std::memcpy(&d, &bits, 8);
        if (inSheet) sh->setValue(row, col, decimalFromDouble(d));
        return;
      }
      QString t = QString::fromUtf8(in.text());
      text += t.size();
      hold(Held::text(t));
      if (text > lim.textChars) throw Error(QStringLiteral("Книга слишком велика: больше %1 знаков текста").arg(lim.textChars), path);
      if (!inSheet) return;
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
  });
  if (!ended) throw Error(QStringLiteral("Повреждена книга Excel 97-2003"), path);
  if (book.sheetCount() == 0) book.addSheet();
  return book;
}

}  // namespace

// ---- the workbook stream's own records ------------------------------------------------------

namespace {

enum class ScanStatus : uint8_t { Ok, NoWorkbook, Encrypted, Damaged, TooBig, TooManyCells };
enum class ResultKind : uint8_t { Number, Text, Logical, Error, Empty };

struct CachedResult {
  int row = 0, col = 0;  // from 1
  ResultKind kind = ResultKind::Number;
  double number = 0;
  bool logical = false;
  QString text;  // of a text, or the error value
};

struct ScanSheet {
  QString name;
  std::vector<CachedResult> results;
};

struct Scan {
  ScanStatus status = ScanStatus::Ok;
  bool biff5 = false;  // the "Book" stream of Excel 5 and 95, not the "Workbook" of 97 to 2003
  int64_t cells = 0;   // cell records of the worksheets
  std::vector<ScanSheet> sheets;
};

// The records of a BIFF5 or BIFF8 stream: type, length, data, bounds checked.
class Records {
 public:
  Records(const uint8_t* d, size_t n) : d_(d), n_(n) {}
  void seek(size_t pos) { pos_ = pos; }
  // The next record; false at the end or where a record runs past the stream.
  bool next() {
    if (pos_ + 4 > n_) return false;
    type = uint16_t(d_[pos_] | d_[pos_ + 1] << 8);
    len = uint16_t(d_[pos_ + 2] | d_[pos_ + 3] << 8);
    if (pos_ + 4 + len > n_) return false;
    p = d_ + pos_ + 4;
    pos_ += 4 + size_t(len);
    return true;
  }
  // The type of the record after this one, without moving; 0 at the end.
  uint16_t peek() const { return pos_ + 4 <= n_ ? uint16_t(d_[pos_] | d_[pos_ + 1] << 8) : 0; }
  uint16_t u16(size_t at) const { return at + 2 <= len ? uint16_t(p[at] | p[at + 1] << 8) : 0; }
  uint32_t u32(size_t at) const { return at + 4 <= len ? uint32_t(u16(at)) | uint32_t(u16(at + 2)) << 16 : 0; }
  uint8_t u8(size_t at) const { return at < len ? p[at] : 0; }

  uint16_t type = 0, len = 0;
  const uint8_t* p = nullptr;

 private:
  const uint8_t* d_;
  size_t n_;
  size_t pos_ = 0;
};

constexpr uint16_t kBof = 0x0809, kEof = 0x000A, kFilePass = 0x002F, kCodePage = 0x0042, kBoundSheet = 0x0085,
                   kFormula = 0x0006, kString = 0x0207, kContinue = 0x003C;

bool isCellRecord(uint16_t t) {
  switch (t) {
    case 0x0006: case 0x0203: case 0x027E: case 0x00BD: case 0x00FD: case 0x0204: case 0x0205: case 0x00D6:
      return true;
    default:
      return false;
  }
}

QString errorText(uint8_t code) {
  switch (code) {
    case 0x00: return QStringLiteral("#NULL!");
    case 0x07: return QStringLiteral("#DIV/0!");
    case 0x0F: return QStringLiteral("#VALUE!");
    case 0x17: return QStringLiteral("#REF!");
    case 0x1D: return QStringLiteral("#NAME?");
    case 0x24: return QStringLiteral("#NUM!");
    default: return QStringLiteral("#N/A");
  }
}

// The encoding a CODEPAGE record names, as Qt's converters know it; empty for one they do not.
QByteArray codePageName(int codePage) {
  switch (codePage) {
    case 367: return "US-ASCII";
    case 437: return "IBM437";
    case 737: return "IBM737";
    case 775: return "IBM775";
    case 850: return "IBM850";
    case 852: return "IBM852";
    case 855: return "IBM855";
    case 857: return "IBM857";
    case 860: return "IBM860";
    case 861: return "IBM861";
    case 862: return "IBM862";
    case 863: return "IBM863";
    case 864: return "IBM864";
    case 865: return "IBM865";
    case 869: return "IBM869";
    case 874: return "windows-874";
    case 932: return "Shift_JIS";
    case 936: return "GBK";
    case 949: return "windows-949";
    case 950: return "Big5";
    case 1250: case 1252: case 1253: case 1254: case 1255: case 1256: case 1257: case 1258:
      return "windows-" + QByteArray::number(codePage);
    case 10000: case 32768: return "macintosh";
    case 32769: return "windows-1252";  // BIFF's name for Windows ANSI
    default: return {};
  }
}

QString bytesText(const uint8_t* p, size_t n, int codePage) {
  std::string_view b(reinterpret_cast<const char*>(p), n);
  if (codePage == 866) return decode(CodePage::Cp866, b);
  if (codePage == 1251) return fromCp1251(b);
  const QByteArray name = codePageName(codePage);
  if (!name.isEmpty()) {
    QStringDecoder decoder(name.constData());
    if (decoder.isValid()) return decoder.decode(QByteArrayView(b.data(), qsizetype(b.size())));
  }
  return QString::fromLatin1(b.data(), qsizetype(b.size()));
}

// Characters of a BIFF8 string from `at`: one byte each (Latin-1) or two (UTF-16); the rest
// of a long one in the CONTINUE records that follow, each opening with its own flags byte.
QString unicodeChars(Records& r, size_t at, size_t count, bool wide) {
  QString out;
  for (;;) {
    while (count > 0 && at + (wide ? 2 : 1) <= r.len) {
      out += QChar(char16_t(wide ? r.u16(at) : r.u8(at)));
      at += wide ? 2 : 1;
      --count;
    }
    if (count == 0 || r.peek() != kContinue || !r.next() || r.len == 0) return out;
    wide = (r.u8(0) & 1) != 0;
    at = 1;
  }
}

Scan scanRecords(const uint8_t* d, size_t n, bool biff5) {
  Scan scan;
  scan.biff5 = biff5;
  Records r(d, n);
  if (!r.next() || r.type != kBof) {
    scan.status = ScanStatus::Damaged;
    return scan;
  }
  int codePage = 1252;
  struct Bound {
    uint32_t pos;
    QString name;
  };
  std::vector<Bound> bounds;
  int64_t results = 0;
  bool ended = false;  // the globals reach their EOF record: a stream cut or overwritten does not
  while (r.next() && !(ended = r.type == kEof)) {
    if (r.type == kFilePass) {
      scan.status = ScanStatus::Encrypted;
      return scan;
    }
    if (r.type == kCodePage) {
      codePage = r.u16(0);
    } else if (r.type == kBoundSheet && r.len >= 8) {
      if ((r.u8(5) & 0x0F) != 0) continue;  // a chart, a macro sheet: no cells of ours
      size_t cch = r.u8(6);
      QString name;
      if (biff5) name = bytesText(r.p + 7, std::min<size_t>(cch, r.len - 7u), codePage);
      else name = unicodeChars(r, 8, cch, (r.u8(7) & 1) != 0);
      bounds.push_back({r.u32(0), name});
    }
  }
  if (!ended) {
    scan.status = ScanStatus::Damaged;
    return scan;
  }
  for (const Bound& b : bounds) {
    ScanSheet sheet;
    sheet.name = b.name;
    r.seek(b.pos);
    if (!r.next() || r.type != kBof) {
      // a worksheet that is not where the file says it is
      scan.status = ScanStatus::Damaged;
      return scan;
    }
    int depth = 1;  // charts inside a sheet open substreams of their own
    CachedResult* pendingText = nullptr;
    while (depth > 0 && r.next()) {
      if (r.type == kBof) ++depth;
      else if (r.type == kEof) --depth;
      if (depth != 1) continue;
      if (isCellRecord(r.type)) ++scan.cells;
      if (r.type == kFormula && r.len >= 20) {
        CachedResult c;
        c.row = r.u16(0) + 1;
        c.col = r.u16(2) + 1;
        pendingText = nullptr;
        if (r.u16(12) == 0xFFFF) {
          switch (r.u8(6)) {
            case 0: c.kind = ResultKind::Text; break;  // the text follows in a STRING record
            case 1: c.kind = ResultKind::Logical; c.logical = r.u8(8) != 0; break;
            case 2: c.kind = ResultKind::Error; c.text = errorText(r.u8(8)); break;
            default: c.kind = ResultKind::Empty; break;
          }
        } else {
          std::memcpy(&c.number, r.p + 6, 8);
        }
        // a result is a cell of the workbook: no more of them than a read may have
        if (++results > readLimits().cells) {
          scan.status = ScanStatus::TooManyCells;
          return scan;
        }
        sheet.results.push_back(std::move(c));
        if (sheet.results.back().kind == ResultKind::Text) pendingText = &sheet.results.back();
      } else if (r.type == kString && pendingText) {
        size_t cch = r.u16(0);
        if (biff5) pendingText->text = bytesText(r.p + 2, std::min<size_t>(cch, r.len > 2 ? r.len - 2u : 0), codePage);
        else pendingText->text = unicodeChars(r, 3, cch, (r.u8(2) & 1) != 0);
        pendingText = nullptr;
      }
    }
    scan.sheets.push_back(std::move(sheet));
  }
  return scan;
}

// The child's side: the compound file opened by libgsf, its workbook stream read and scanned.
int scanToPipe(const char* path, int fd) {
  PipeOut out(fd);
  auto status = [&](ScanStatus st, int64_t cells) {
    out.byte('H');
    out.byte(char(st));
    out.u64(uint64_t(cells));
  };
  gsf_init();
  GError* err = nullptr;
  GsfInput* in = gsf_input_stdio_new(path, &err);
  GsfInfile* ole = in ? gsf_infile_msole_new(in, &err) : nullptr;
  Scan scan;
  if (!ole) {
    scan.status = ScanStatus::Damaged;
  } else if (GsfInput* enc = gsf_infile_child_by_name(ole, "EncryptedPackage")) {
    // a workbook of Excel 2007 and later saved with a password
    g_object_unref(enc);
    scan.status = ScanStatus::Encrypted;
  } else {
    bool biff5 = false;
    GsfInput* wb = gsf_infile_child_by_name(ole, "Workbook");
    if (!wb) wb = gsf_infile_child_by_name(ole, "WORKBOOK");
    if (!wb && (wb = gsf_infile_child_by_name(ole, "Book"))) biff5 = true;
    if (!wb) {
      scan.status = ScanStatus::NoWorkbook;
    } else {
      gsf_off_t size = gsf_input_size(wb);
      if (size < 0 || size > readLimits().inflatedBytes) {
        scan.status = ScanStatus::TooBig;
      } else {
        std::vector<uint8_t> data(static_cast<size_t>(size));
        if (size > 0 && !gsf_input_read(wb, size_t(size), data.data())) scan.status = ScanStatus::Damaged;
        else scan = scanRecords(data.data(), data.size(), biff5);
      }
      g_object_unref(wb);
    }
  }
  if (ole) g_object_unref(ole);
  if (in) g_object_unref(in);
  if (err) g_error_free(err);
  status(scan.status, scan.cells);
  out.byte(scan.biff5 ? '5' : '8');
  for (const ScanSheet& sh : scan.sheets) {
    out.byte('S');
    out.text(sh.name.toUtf8().constData());
    for (const CachedResult& c : sh.results) {
      out.byte('R');
      out.u32(uint32_t(c.row));
      out.u32(uint32_t(c.col));
      out.byte(char(c.kind));
      uint64_t bits;
      std::memcpy(&bits, &c.number, 8);
      out.u64(bits);
      out.byte(c.logical ? 1 : 0);
      out.text(c.text.toUtf8().constData());
    }
  }
  out.byte('E');
  return out.flush() ? 0 : 4;
}

// Runs `work` on the file in a forked child (CPU time, and address space beyond what the
// program already has, limited) and gives what it sent through the pipe; throws
// Error(refused, path) when the child fails, crashes or runs past its time.
QByteArray runChild(const QString& path, int (*work)(const char* path, int fd), const QString& refused) {
  QByteArray p = QFile::encodeName(path);
  // the child starts with the parent's address space: its limit is that and 2 GB more
  rlim_t have = 0;
  {
    QFile vm(QStringLiteral("/proc/self/statm"));
    if (vm.open(QIODevice::ReadOnly)) have = rlim_t(vm.readAll().split(' ').value(0).toLongLong()) * rlim_t(::sysconf(_SC_PAGESIZE));
  }
  const rlim_t space = have + (rlim_t(2) << 30);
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
    rlimit as{space, space};
    ::setrlimit(RLIMIT_AS, &as);
#else
    (void)space;
#endif
    int rc = 5;
    try {
      rc = work(p.constData(), fds[1]);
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
  return dump;
}

const QString kDamaged = QStringLiteral("Повреждена книга Excel 97-2003");

Scan scanXls(const QString& path) {
  QByteArray dump = runChild(path, &scanToPipe, kDamaged);
  Scan scan;
  const bool ended = readRecords(dump, [&](char k, PipeIn& in) {
    if (k == 'H') {
      scan.status = ScanStatus(in.byte());
      scan.cells = int64_t(in.u64());
    } else if (k == '5' || k == '8') {
      scan.biff5 = k == '5';
    } else if (k == 'S') {
      scan.sheets.push_back({QString::fromUtf8(in.text()), {}});
    } else if (k == 'R' && !scan.sheets.empty()) {
      CachedResult c;
      c.row = int(in.u32());
      c.col = int(in.u32());
      c.kind = ResultKind(in.byte());
      uint64_t bits = in.u64();
      std::memcpy(&c.number, &bits, 8);
      c.logical = in.byte() != 0;
      c.text = QString::fromUtf8(in.text());
      scan.sheets.back().results.push_back(std::move(c));
    } else {
      throw std::runtime_error("record");
    }
  });
  if (!ended) throw Error(kDamaged, path);
  return scan;
}

// The cached results put on the workbook read from the same file, on every cell a FORMULA
// record names, keeping the formula the reading found there. A cell of an array formula other
// than its first has a FORMULA record of its own but comes from the converter as a constant
// (what it computed, #NAME? for a function it lacks): the file's result replaces that too.
void applyResults(const Scan& scan, Workbook& book, const QString& path) {
  const ReadLimits lim = readLimits();
  int64_t text = 0, held = 0;
  for (size_t i = 0; i < scan.sheets.size(); ++i) {
    const ScanSheet& s = scan.sheets[i];
    Sheet* sh = book.sheet(s.name);
    if (!sh && int(i) < book.sheetCount()) sh = &book.sheet(int(i) + 1);
    if (!sh) continue;
    for (const CachedResult& c : s.results) {
      if (c.row < 1 || c.row > kMaxRows || c.col < 1 || c.col > kMaxColumns) continue;
      const Cell* old = sh->cell(c.row, c.col);
      // past the cap the rest would keep what the converter computed: the file is refused
      if ((text += c.text.size()) > lim.textChars)
        throw Error(QStringLiteral("Книга слишком велика: больше %1 знаков текста").arg(lim.textChars), path);
      // a cell the reading did not have, and a text, are memory the workbook keeps
      held += (old ? 0 : Held::cell) + Held::text(c.text);
      if (held > lim.heldBytes) throw Error(tooMuchHeld(lim), path);
      const QString formula = old ? old->formula() : QString();
      switch (c.kind) {
        case ResultKind::Number:
          sh->setFormula(c.row, c.col, formula,
                         cellNumberValue(decimalFromDouble(c.number), sh->style(c.row, c.col).numberFormat, book.date1904()));
          break;
        case ResultKind::Text:
          sh->setFormula(c.row, c.col, formula, c.text);
          break;
        case ResultKind::Logical:
          sh->setFormula(c.row, c.col, formula, c.logical);
          break;
        case ResultKind::Error:
          sh->setFormula(c.row, c.col, formula);
          sh->setError(c.row, c.col, c.text);
          break;
        case ResultKind::Empty:
          sh->setFormula(c.row, c.col, formula, QString());
          break;
      }
    }
  }
}

bool hasContent(const Workbook& book) {
  for (int i = 1; i <= book.sheetCount(); ++i)
    for (const Sheet::RowEntry& r : book.sheet(i).rows())
      for (const auto& e : r.row.cells)
        if (e.cell.hasContent()) return true;
  return false;
}

bool isCompoundFile(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) && f.read(8) == QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
}

}  // namespace

Workbook readXlsWithFreexl(const QString& path) {
  return fromDump(runChild(path, &dumpWithFreexl, QStringLiteral("Файл не читается как книга Excel 97-2003 (.xls)")), path);
}

Workbook readXls(const QString& path) {
  if (!QFileInfo(path).isFile()) throw Error(QStringLiteral("Нет файла"), path);
  // BIFF2 to BIFF4 files are a bare stream of records, not a compound file: no scan of theirs
  Scan scan;
  if (isCompoundFile(path)) scan = scanXls(path);
  switch (scan.status) {
    case ScanStatus::Encrypted:
      throw Error(QStringLiteral("Книга защищена паролем: откройте её в Excel, снимите пароль и сохраните заново"), path);
    case ScanStatus::NoWorkbook:
      throw Error(QStringLiteral("Файл не является книгой Excel 97-2003 (.xls)"), path);
    case ScanStatus::Damaged:
      throw Error(kDamaged, path);
    case ScanStatus::TooBig:
      throw Error(QStringLiteral("Книга слишком велика: поток книги больше %1 МБ").arg(readLimits().inflatedBytes >> 20), path);
    case ScanStatus::TooManyCells:
      throw Error(QStringLiteral("Книга слишком велика: больше %1 ячеек").arg(readLimits().cells), path);
    case ScanStatus::Ok:
      break;
  }
  Workbook book;
  bool read = false;
  if (officeInstalled()) {
    QTemporaryDir dir;
    if (!dir.isValid()) throw Error(QStringLiteral("Не удалось создать временную папку"), path);
    QString converted;
    try {
      // the filter named, so that a file it cannot read fails rather than comes in as text
      const QString filter = !isCompoundFile(path) ? QString() : scan.biff5 ? QStringLiteral("MS Excel 95") : QStringLiteral("MS Excel 97");
      converted = convertWithOffice(path, QStringLiteral("xlsx"), dir.path(),
                                    QStringLiteral("LibreOffice не смог прочитать книгу Excel 97-2003"), filter);
    } catch (const Error&) {
      // freexl may still read what LibreOffice refused
    }
    if (!converted.isEmpty()) {
      try {
        book = readXlsx(converted);
      } catch (const Error& e) {
        throw Error(e.message(), path);  // the user's file, not the temporary copy
      }
      read = true;
    }
  }
  if (!read) book = readXlsWithFreexl(path);
  applyResults(scan, book, path);
  // a stream that holds cells read as none is a file neither reader understood
  if (scan.cells > 0 && !hasContent(book)) throw Error(kDamaged, path);
  return book;
}

}  // namespace orve::xlsx
