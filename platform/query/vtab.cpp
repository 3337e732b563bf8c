// The virtual-table module "orvedbf": a dBASE table seen by SQLite in place, without copying.
//
// Reading: a scan reads the file in blocks of consecutive records straight from its descriptor
// (a fresh record count at every scan, so rows appended by other workstations are seen) and
// skips rows marked deleted (unless the table is attached to show them). SQLite asks for columns one by one; each is decoded from the raw
// record bytes, so columns a query does not use cost nothing. Column types: C and M are
// TEXT COLLATE ORVE (exact, trailing blanks not significant, cp1251 order), N without decimals
// INTEGER, N with decimals NUMERIC (see numeric.cpp for how they travel), D TEXT 'YYYY-MM-DD'
// ('' for the empty date), L INTEGER 1/0. The rowid is the record number.
//
// Filtering: comparisons of a date column with a value (=, <, <=, >, >=, BETWEEN) reach the
// scan, which passes over rows whose date bytes cannot satisfy them before SQLite sees them;
// SQLite still tests every row it gets, so a value the scan cannot read as a date (or the
// empty date '') only makes it keep the rows. The plan's cost stays that of the full scan.
//
// Writing goes through the table engine: INSERT appends (under the engine's append region),
// UPDATE and DELETE take the record's lock region (exclusive, with the file-lock byte shared,
// each with the retry count) and keep it until the statement or its transaction ends; UPDATE
// reads the record afresh under the lock and changes only the columns the statement sets, so a
// change another workstation made to other fields of the row before the statement began is
// kept; a row another workstation changed while the statement read (its view does not show the
// change) is not written over: the statement is refused (FileInUse) and rolled back.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/core/filelock.h"
#include "platform/dbf/readview.h"
#include "platform/query/detail.h"

namespace orve::query::detail {

void Attached::lockRecord(uint32_t recno) {
  if (fileLockHeld) return;
  if (!fileByteShared) {
    if (!locks::lock(table->fd(), locks::kFileLockByte, locks::Kind::Shared))
      throw FileInUse(QStringLiteral("Файл заблокирован другой рабочей станцией"), path);
    fileByteShared = true;
  }
  if (lockedRecords.count(recno)) return;
  if (!locks::lock(table->fd(), locks::kRecordBase + recno, locks::Kind::Exclusive))
    throw Error(QStringLiteral("Запись %1 занята другой рабочей станцией").arg(recno), path);
  lockedRecords.insert(recno);
}

void Attached::releaseLocks() {
  for (uint32_t r : lockedRecords) locks::unlock(table->fd(), locks::kRecordBase + r);
  lockedRecords.clear();
  if (fileByteShared) locks::unlock(table->fd(), locks::kFileLockByte);
  fileByteShared = false;
}

QString columnDeclaration(const DbfField& f) {
  switch (f.type) {
    case 'C': case 'M': return QStringLiteral("TEXT COLLATE ORVE");
    case 'N': case 'F': return f.decimals == 0 ? QStringLiteral("INTEGER") : QStringLiteral("NUMERIC");
    case 'I': case 'L': return QStringLiteral("INTEGER");
    case 'Y': case 'B': return QStringLiteral("NUMERIC");
    case 'D': case 'T': return QStringLiteral("TEXT");
    default: return QStringLiteral("BLOB");
  }
}

namespace {

constexpr int kBlockBytes = 256 * 1024;
constexpr int64_t kTen15 = 1000000000000000LL;
constexpr int64_t kTwo52 = 4503599627370496LL;
constexpr double kPow10[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10,
                             1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20};

struct Vtab {
  sqlite3_vtab base{};
  Attached* at = nullptr;
};

// A comparison of a date field's bytes with a date (yyyymmdd, 0 for the empty date).
struct DateTest {
  int offset = 0;
  unsigned char op = 0;  // SQLITE_INDEX_CONSTRAINT_EQ, GT, LE, LT, GE
  int key = 0;
};

struct Cursor {
  sqlite3_vtab_cursor base{};
  Vtab* vt = nullptr;
  uint32_t count = 0;
  uint32_t recno = 0;
  uint32_t last = 0;  // the last record this scan visits
  QByteArray block;
  uint32_t blockFirst = 0;
  uint32_t blockCount = 0;
  const char* rec = nullptr;
  std::string buf;
  std::vector<DateTest> dateTests;
};

int fail(sqlite3_vtab* vt, std::exception_ptr e) {
  QByteArray m = messageOf(e).toUtf8();
  sqlite3_free(vt->zErrMsg);
  vt->zErrMsg = sqlite3_mprintf("%s", m.constData());
  keepError(std::move(e));
  return SQLITE_ERROR;
}

int connect(sqlite3* db, void* aux, int argc, const char* const* argv, sqlite3_vtab** out, char** err) {
  auto* reg = static_cast<Registry*>(aux);
  int token = argc > 3 ? std::atoi(argv[3]) : -1;
  if (token < 0 || token >= static_cast<int>(reg->byToken.size()) || !reg->byToken[static_cast<size_t>(token)]) {
    *err = sqlite3_mprintf("%s", "Таблица не подключена");
    return SQLITE_ERROR;
  }
  Attached* at = reg->byToken[static_cast<size_t>(token)];
  QString ddl = QStringLiteral("CREATE TABLE x(");
  const auto& fields = at->table->fields();
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i) ddl += QStringLiteral(", ");
    QString name = fields[i].name.toLower();
    name.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    ddl += QLatin1Char('"') + name + QStringLiteral("\" ") + columnDeclaration(fields[i]);
  }
  ddl += QLatin1Char(')');
  int rc = sqlite3_declare_vtab(db, ddl.toUtf8().constData());
  if (rc != SQLITE_OK) {
    *err = sqlite3_mprintf("%s", sqlite3_errmsg(db));
    return rc;
  }
  auto* vt = new Vtab();
  vt->at = at;
  *out = &vt->base;
  return SQLITE_OK;
}

int disconnect(sqlite3_vtab* p) {
  delete reinterpret_cast<Vtab*>(p);
  return SQLITE_OK;
}

int bestIndex(sqlite3_vtab* p, sqlite3_index_info* info) {
  auto* vt = reinterpret_cast<Vtab*>(p);
  for (int i = 0; i < info->nConstraint; ++i) {
    const auto& c = info->aConstraint[i];
    if (c.usable && c.iColumn == -1 && c.op == SQLITE_INDEX_CONSTRAINT_EQ) {
      info->aConstraintUsage[i].argvIndex = 1;
      info->aConstraintUsage[i].omit = 1;
      info->idxNum = 1;
      info->estimatedCost = 1;
      info->estimatedRows = 1;
      info->idxFlags = SQLITE_INDEX_SCAN_UNIQUE;
      return SQLITE_OK;
    }
  }
  uint32_t n = 0;
  try {
    n = vt->at->table->recordCount();
  } catch (...) {
  }
  info->idxNum = 0;
  // Date comparisons the scan tests first (idxStr: the column and the operator of each).
  std::string plan;
  int argv = 0;
  for (int i = 0; i < info->nConstraint; ++i) {
    const auto& c = info->aConstraint[i];
    if (!c.usable || c.iColumn < 0 || c.iColumn >= vt->at->table->fieldCount()) continue;
    if (vt->at->table->field(c.iColumn).type != 'D') continue;
    if (c.op != SQLITE_INDEX_CONSTRAINT_EQ && c.op != SQLITE_INDEX_CONSTRAINT_GT && c.op != SQLITE_INDEX_CONSTRAINT_LE &&
        c.op != SQLITE_INDEX_CONSTRAINT_LT && c.op != SQLITE_INDEX_CONSTRAINT_GE)
      continue;
    const char* coll = sqlite3_vtab_collation(info, i);
    if (coll && sqlite3_stricmp(coll, "BINARY") != 0) continue;
    info->aConstraintUsage[i].argvIndex = ++argv;
    info->aConstraintUsage[i].omit = 0;
    plan += std::to_string(c.iColumn) + ':' + std::to_string(c.op) + ',';
  }
  if (argv > 0) {
    info->idxNum = 3;
    info->idxStr = sqlite3_mprintf("%s", plan.c_str());
    info->needToFreeIdxStr = 1;
  }
  info->estimatedRows = std::max<uint32_t>(n, 1);
  info->estimatedCost = static_cast<double>(std::max<uint32_t>(n, 1)) * 10;
  return SQLITE_OK;
}

int open(sqlite3_vtab* p, sqlite3_vtab_cursor** out) {
  auto* c = new Cursor();
  c->vt = reinterpret_cast<Vtab*>(p);
  *out = &c->base;
  return SQLITE_OK;
}

int close(sqlite3_vtab_cursor* p) {
  delete reinterpret_cast<Cursor*>(p);
  return SQLITE_OK;
}

// Makes c->rec point at record c->recno, reading the block that holds it when needed.
void load(Cursor* c) {
  if (c->recno < c->blockFirst || c->recno >= c->blockFirst + c->blockCount) {
    DbfTable& t = *c->vt->at->table;
    const int64_t len = t.recordLength();
    uint32_t per = std::max<uint32_t>(1, static_cast<uint32_t>(kBlockBytes / len));
    uint32_t n = std::min(per, c->last - c->recno + 1);
    int64_t want = len * n;
    if (c->block.size() < want) c->block.resize(want);
    int64_t pos = t.headerLength() + static_cast<int64_t>(c->recno - 1) * len;
    int64_t done = 0;
    while (done < want) {
      ssize_t r = ::pread(t.fd(), c->block.data() + done, static_cast<size_t>(want - done), pos + done);
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) break;
      done += r;
    }
    if (done < len) throw Error(QStringLiteral("Файл усечён: нет данных записи %1").arg(c->recno), c->vt->at->path);
    // The rows as the statement's view began with them (platform/dbf/readview.h).
    isolation::patch(t.fd(), pos, done, c->block.data());
    c->blockFirst = c->recno;
    c->blockCount = static_cast<uint32_t>(done / len);
  }
  c->rec = c->block.constData() + static_cast<int64_t>(c->recno - c->blockFirst) * c->vt->at->table->recordLength();
}

// A date field's bytes as the column reads them: yyyymmdd, 0 for the empty date; false for
// bytes of another form (the column's reader decides about those).
bool dateKeyOfBytes(const char* v, int& key) {
  bool blank = true, digits = true;
  int k = 0;
  for (int i = 0; i < 8; ++i) {
    if (v[i] != ' ' && v[i] != 0) blank = false;
    if (v[i] < '0' || v[i] > '9') digits = false;
    else k = k * 10 + (v[i] - '0');
  }
  if (blank) key = 0;
  else if (digits) key = k;
  else return false;
  return true;
}

// Whether the current row may satisfy the date comparisons of the plan.
bool datesPass(const Cursor* c) {
  for (const DateTest& t : c->dateTests) {
    int key;
    if (!dateKeyOfBytes(c->rec + t.offset, key)) continue;
    switch (t.op) {
      case SQLITE_INDEX_CONSTRAINT_EQ: if (key != t.key) return false; break;
      case SQLITE_INDEX_CONSTRAINT_GT: if (key <= t.key) return false; break;
      case SQLITE_INDEX_CONSTRAINT_GE: if (key < t.key) return false; break;
      case SQLITE_INDEX_CONSTRAINT_LT: if (key >= t.key) return false; break;
      case SQLITE_INDEX_CONSTRAINT_LE: if (key > t.key) return false; break;
      default: break;
    }
  }
  return true;
}

// The date a comparison's value stands for as a column's text compares ('YYYY-MM-DD', '' the
// empty date); false for any other value.
bool dateKeyOfValue(sqlite3_value* v, int& key) {
  if (sqlite3_value_type(v) != SQLITE_TEXT) return false;
  const char* s = reinterpret_cast<const char*>(sqlite3_value_text(v));
  const int n = sqlite3_value_bytes(v);
  if (n == 0) {
    key = 0;
    return true;
  }
  if (n != 10 || s[4] != '-' || s[7] != '-') return false;
  int k = 0;
  for (int i = 0; i < 10; ++i) {
    if (i == 4 || i == 7) continue;
    if (s[i] < '0' || s[i] > '9') return false;
    k = k * 10 + (s[i] - '0');
  }
  key = k;
  return true;
}

// From c->recno on, the first row not marked deleted (or past the end); every row when the
// table was attached to show them.
void settle(Cursor* c) {
  while (c->recno <= c->last) {
    load(c);
    if ((c->rec[0] != '*' || c->vt->at->showDeleted) && datesPass(c)) return;
    ++c->recno;
  }
}

int filter(sqlite3_vtab_cursor* p, int idxNum, const char* idxStr, int argc, sqlite3_value** argv) {
  auto* c = reinterpret_cast<Cursor*>(p);
  try {
    c->blockCount = 0;
    c->dateTests.clear();
    c->count = c->vt->at->table->recordCount();
    if (idxNum == 1 && argc == 1) {
      sqlite3_int64 r = sqlite3_value_int64(argv[0]);
      if (sqlite3_value_numeric_type(argv[0]) != SQLITE_INTEGER || r < 1 || r > c->count) {
        c->recno = 1;
        c->last = 0;
        return SQLITE_OK;
      }
      c->recno = c->last = static_cast<uint32_t>(r);
    } else {
      c->recno = 1;
      c->last = c->count;
    }
    if (idxNum == 3 && idxStr) {
      const DbfTable& t = *c->vt->at->table;
      int k = 0;
      for (const QByteArray& term : QByteArray(idxStr).split(',')) {
        const int colon = term.indexOf(':');
        if (colon < 0) continue;
        if (k >= argc) break;
        sqlite3_value* v = argv[k++];
        DateTest d;
        if (!dateKeyOfValue(v, d.key)) continue;
        d.offset = t.field(term.left(colon).toInt()).offset;
        d.op = static_cast<unsigned char>(term.mid(colon + 1).toInt());
        c->dateTests.push_back(d);
      }
    }
    settle(c);
    return SQLITE_OK;
  } catch (...) {
    return fail(p->pVtab, std::current_exception());
  }
}

int next(sqlite3_vtab_cursor* p) {
  auto* c = reinterpret_cast<Cursor*>(p);
  try {
    ++c->recno;
    settle(c);
    return SQLITE_OK;
  } catch (...) {
    return fail(p->pVtab, std::current_exception());
  }
}

int eof(sqlite3_vtab_cursor* p) {
  auto* c = reinterpret_cast<Cursor*>(p);
  return c->recno > c->last;
}

bool asciiOnly(const char* p, int n) {
  for (int i = 0; i < n; ++i)
    if (static_cast<unsigned char>(p[i]) >= 0x80) return false;
  return true;
}

// An N field's text as an integer mantissa and its scale; false for anything unusual (the
// table engine's reader then decides, and names the record in its message).
bool fastNumber(const char* p, int w, int64_t& m, int& scale) {
  int i = 0;
  while (i < w && p[i] == ' ') ++i;
  bool neg = false;
  if (i < w && p[i] == '-') {
    neg = true;
    ++i;
  }
  int64_t v = 0;
  int digits = 0;
  scale = -1;
  for (; i < w; ++i) {
    char ch = p[i];
    if (ch >= '0' && ch <= '9') {
      if (++digits > 18) return false;
      v = v * 10 + (ch - '0');
      if (scale >= 0) ++scale;
    } else if (ch == '.' && scale < 0) {
      scale = 0;
    } else {
      break;
    }
  }
  for (; i < w; ++i)
    if (p[i] != ' ') return false;
  if (scale < 0) scale = 0;
  m = neg ? -v : v;
  return true;
}

int column(sqlite3_vtab_cursor* p, sqlite3_context* ctx, int i) {
  auto* c = reinterpret_cast<Cursor*>(p);
  if (sqlite3_vtab_nochange(ctx)) return SQLITE_OK;  // an UPDATE that leaves this column alone
  Attached* at = c->vt->at;
  DbfTable& t = *at->table;
  const DbfField& f = t.field(i);
  const char* v = c->rec + f.offset;
  try {
    if ((f.flags & 0x02) && t.nullFlag(QByteArray::fromRawData(c->rec, t.recordLength()), i)) {
      sqlite3_result_null(ctx);
      return SQLITE_OK;
    }
    switch (f.type) {
      case 'C':
        if (f.flags & 0x04) break;
        if (asciiOnly(v, f.width)) {
          sqlite3_result_text(ctx, v, f.width, SQLITE_TRANSIENT);
        } else if (t.textCodePage() != CodePage::Cp1251) {
          break;  // a DOS table: the table engine decodes it
        } else {
          c->buf.clear();
          appendUtf8(c->buf, v, f.width);
          sqlite3_result_text(ctx, c->buf.data(), static_cast<int>(c->buf.size()), SQLITE_TRANSIENT);
        }
        return SQLITE_OK;
      case 'N':
      case 'F': {
        int64_t m;
        int scale;
        if (!fastNumber(v, f.width, m, scale)) break;
        if (f.decimals == 0 && scale == 0) sqlite3_result_int64(ctx, m);
        else if (const int64_t a = m < 0 ? -m : m; a < kTen15 || (a < kTwo52 && scale <= 4))
          sqlite3_result_double(ctx, static_cast<double>(m) / kPow10[scale]);  // exact (numeric.cpp)
        else resultDecimal(ctx, Decimal::fromInt(m, scale), false);
        return SQLITE_OK;
      }
      case 'D': {
        bool blank = true, digits = true;
        for (int k = 0; k < 8; ++k) {
          if (v[k] != ' ' && v[k] != 0) blank = false;
          if (v[k] < '0' || v[k] > '9') digits = false;
        }
        if (blank) {
          sqlite3_result_text(ctx, "", 0, SQLITE_STATIC);
          return SQLITE_OK;
        }
        if (!digits) break;
        char iso[10] = {v[0], v[1], v[2], v[3], '-', v[4], v[5], '-', v[6], v[7]};
        if (std::memcmp(v, "00000000", 8) == 0) {
          sqlite3_result_text(ctx, "", 0, SQLITE_STATIC);
          return SQLITE_OK;
        }
        sqlite3_result_text(ctx, iso, 10, SQLITE_TRANSIENT);
        return SQLITE_OK;
      }
      case 'L': {
        char ch = v[0];
        sqlite3_result_int(ctx, ch == 'T' || ch == 't' || ch == 'Y' || ch == 'y');
        return SQLITE_OK;
      }
      default:
        break;
    }
    // Other types and unusual contents: the table engine's reader.
    resultValue(ctx, t.read(c->recno).get(i));
    return SQLITE_OK;
  } catch (...) {
    std::exception_ptr e = std::current_exception();
    QByteArray m = messageOf(e).toUtf8();
    keepError(std::move(e));
    sqlite3_result_error(ctx, m.constData(), static_cast<int>(m.size()));
    return SQLITE_ERROR;
  }
}

int rowid(sqlite3_vtab_cursor* p, sqlite3_int64* out) {
  *out = reinterpret_cast<Cursor*>(p)->recno;
  return SQLITE_OK;
}

uint32_t recnoOf(sqlite3_value* v, uint32_t count) {
  sqlite3_int64 r = sqlite3_value_int64(v);
  if (r < 1 || r > count) throw Error(QStringLiteral("Нет записи %1").arg(r));
  return static_cast<uint32_t>(r);
}

int update(sqlite3_vtab* p, int argc, sqlite3_value** argv, sqlite3_int64* outRowid) {
  auto* vt = reinterpret_cast<Vtab*>(p);
  Attached* at = vt->at;
  DbfTable& t = *at->table;
  try {
    if (argc == 1) {  // DELETE: the row gets the deletion mark
      uint32_t r = recnoOf(argv[0], t.recordCount());
      at->lockRecord(r);
      t.setDeleted(r, true);
      return SQLITE_OK;
    }
    const int n = t.fieldCount();
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {  // INSERT
      if (sqlite3_value_type(argv[1]) != SQLITE_NULL)
        throw Error(QStringLiteral("Номер новой записи задаёт таблица, а не запрос"), at->path);
      DbfRecord rec = t.blank();
      for (int i = 0; i < n && i + 2 < argc; ++i)
        if (sqlite3_value_type(argv[i + 2]) != SQLITE_NULL) rec.set(i, valueForField(argv[i + 2], t.field(i)));
      *outRowid = t.append(rec);
      return SQLITE_OK;
    }
    uint32_t r = recnoOf(argv[0], t.recordCount());  // UPDATE
    if (sqlite3_value_int64(argv[1]) != r)
      throw Error(QStringLiteral("Номер записи не изменяется"), at->path);
    at->lockRecord(r);
    t.refresh();
    DbfRecord rec = t.read(r);
    for (int i = 0; i < n && i + 2 < argc; ++i)
      if (!sqlite3_value_nochange(argv[i + 2])) rec.set(i, valueForField(argv[i + 2], t.field(i)));
    t.write(rec);
    return SQLITE_OK;
  } catch (...) {
    return fail(p, std::current_exception());
  }
}

sqlite3_module makeModule() {
  sqlite3_module m;
  std::memset(&m, 0, sizeof m);
  m.iVersion = 1;
  m.xCreate = connect;
  m.xConnect = connect;
  m.xBestIndex = bestIndex;
  m.xDisconnect = disconnect;
  m.xDestroy = disconnect;
  m.xOpen = open;
  m.xClose = close;
  m.xFilter = filter;
  m.xNext = next;
  m.xEof = eof;
  m.xColumn = column;
  m.xRowid = rowid;
  m.xUpdate = update;
  return m;
}

}  // namespace

int registerModule(sqlite3* db, Registry* registry) {
  static const sqlite3_module module = makeModule();
  return sqlite3_create_module(db, "orvedbf", &module, registry);
}

}  // namespace orve::query::detail
