/*
 * Carries report rows between ReportRow lists and DBF tables, resolving columns by name for each
 * opened table. Reading scans a table and skips rows marked deleted. The replacing functions all
 * end in markRowsAndAppend, which marks the old rows and then calls an Append for the new ones;
 * they differ in how the table is opened and guarded. Compacting follows only when something was
 * marked and the marking has been committed. The pending table takes another path: it is rebuilt
 * whole, and the shared `impext` receives its row count.
 */
#include "exchange/monthrows.h"

#include <QFile>

#include "exchange/formvars.h"
#include "platform/core/codepage.h"
#include "platform/core/paths.h"
#include "platform/dbf/journal.h"
#include "shell/state.h"

namespace orve::exchange {
namespace {

// Column positions looked up once per open table. A negative position means the table lacks the
// column: rowOf then yields an empty text or zero, and put leaves the value out.
struct Fields {
  int krn, u, vo, kod, gm, tm, fm, im;
  explicit Fields(const DbfTable& t)
      : krn(t.fieldIndex(QStringLiteral("krn"))), u(t.fieldIndex(QStringLiteral("u"))), vo(t.fieldIndex(QStringLiteral("vo"))),
        kod(t.fieldIndex(QStringLiteral("kod"))), gm(t.fieldIndex(QStringLiteral("gm"))), tm(t.fieldIndex(QStringLiteral("tm"))),
        fm(t.fieldIndex(QStringLiteral("fm"))), im(t.fieldIndex(QStringLiteral("im"))) {}
};

// Texts lose their trailing blanks here, except `krn`, which keeps the padding that tells a
// district's code from a settlement's.
ReportRow rowOf(const DbfRecord& r, const Fields& f) {
  ReportRow row;
  auto text = [&](int i) { return i >= 0 ? r.text(i) : QString(); };
  auto number = [&](int i) { return i >= 0 ? r.number(i) : Decimal(); };
  row.krn = text(f.krn);
  row.u = int(number(f.u).truncated().toInt64());
  row.vo = rtrim(text(f.vo));
  row.kod = rtrim(text(f.kod));
  row.im = rtrim(text(f.im));
  row.a = {number(f.gm), number(f.tm), number(f.fm)};
  return row;
}

void put(DbfTable& t, const Fields& f, const ReportRow& row) {
  DbfRecord r = t.blank();
  auto set = [&](int i, const Value& v) {
    if (i >= 0) r.set(i, v);
  };
  set(f.krn, row.krn);
  set(f.u, row.u);
  set(f.vo, row.vo);
  set(f.kod, row.kod);
  set(f.gm, row.a.gm);
  set(f.tm, row.a.tm);
  set(f.fm, row.a.fm);
  set(f.im, row.im);
  t.append(r);
}

// Marks the rows `whose` takes and appends the new ones; true when a row was marked.
bool markRowsAndAppend(DbfTable& t, const WhoseRow& whose, const Append& append) {
  // Matches are collected first and written after the scan, so the table does not change under the
  // scan. Appending comes last, so `whose` is never asked about the new rows, which usually carry
  // the same `krn`.
  std::vector<DbfRecord> marked;
  t.scan([&](const DbfRecord& r) {
    if (!r.deleted() && whose(t, r)) {
      DbfRecord m = r;
      m.setDeleted(true);
      marked.push_back(std::move(m));
    }
    return true;
  });
  if (!marked.empty()) t.write(marked);
  append(t);
  return !marked.empty();
}

// requireField, unlike the lenient lookup in Fields, is used because without `krn` no row could be
// matched to its budget.
bool markAndAppend(DbfTable& t, const Whose& whose, const Append& append) {
  const int krn = t.requireField(QStringLiteral("krn"));
  return markRowsAndAppend(t, [&](const DbfTable&, const DbfRecord& r) { return whose(r.text(krn)); }, append);
}

// The returned function holds a reference to `rows`, not a copy, so it must be called while the
// caller's vector is alive. The callers here use it up within their own call.
Append appending(const std::vector<ReportRow>& rows) {
  return [&rows](DbfTable& t) {
    const Fields f(t);
    for (const ReportRow& row : rows) put(t, f, row);
  };
}

std::vector<DbfField> pendingFields() {
  return {DbfField::C(QStringLiteral("krn"), 8),   DbfField::N(QStringLiteral("u"), 6),
          DbfField::C(QStringLiteral("vo"), 1),    DbfField::C(QStringLiteral("kod"), 30),
          DbfField::N(QStringLiteral("gm"), 16, 2), DbfField::N(QStringLiteral("tm"), 16, 2),
          DbfField::N(QStringLiteral("fm"), 16, 2), DbfField::C(QStringLiteral("im"), 254)};
}

}  // namespace

std::vector<ReportRow> readRows(const QString& realPath, const QString& krn) {
  std::vector<ReportRow> out;
  // A month without a file reads as a report without rows, not as an error.
  if (!QFile::exists(realPath)) return out;
  auto t = DbfTable::open(realPath, OpenMode::Shared);
  const Fields f(*t);
  t->scan([&](const DbfRecord& r) {
    if (!r.deleted() && compareText(r.text(f.krn), krn) == 0) out.push_back(rowOf(r, f));
    return true;
  });
  return out;
}

bool replaceExclusive(const QString& realPath, const Whose& whose, const std::vector<ReportRow>& rows,
                      const std::function<bool()>& retry) {
  return replaceExclusive(realPath, whose, appending(rows), retry);
}

bool replaceExclusive(const QString& realPath, const Whose& whose, const Append& append, const std::function<bool()>& retry) {
  std::unique_ptr<DbfTable> t;
  // Only FileInUse leads to another attempt; any other failure to open leaves the function as an
  // exception.
  while (!t) {
    try {
      t = DbfTable::open(realPath, OpenMode::Exclusive);
    } catch (const FileInUse&) {
      if (!retry()) return false;
    }
  }
  Transactions& tx = Transactions::instance();
  tx.begin();
  bool marked = false;
  try {
    marked = markAndAppend(*t, whose, append);
    tx.end();
  } catch (...) {
    // A failure in marking, appending or ending the transaction undoes both halves, and the caller
    // still gets the exception.
    tx.rollback();
    throw;
  }
  if (marked) t->pack();
  return true;
}

void replaceShared(const QString& realPath, const Whose& whose, const std::vector<ReportRow>& rows) {
  replaceSharedWith(realPath, whose, appending(rows));
}

namespace {

// Compacting after a shared replacement, skipped while another workstation has the table open:
// the rows marked stay until a later compacting.
void packWhenFree(const QString& realPath) {
  try {
    DbfTable::open(realPath, OpenMode::Exclusive)->pack();
  } catch (const FileInUse&) {
  }
}

}  // namespace

void replaceSharedWith(const QString& realPath, const Whose& whose, const Append& append) {
  bool marked = false;
  {
    // The inner block closes this shared handle before packWhenFree asks for the same file
    // exclusively.
    auto t = DbfTable::open(realPath, OpenMode::Shared);
    writeUnderFileLock(*t, [&] { marked = markAndAppend(*t, whose, append); });
  }
  if (marked) packWhenFree(realPath);
}

void replaceSharedRows(const QString& realPath, const WhoseRow& whose, const Append& append) {
  bool marked = false;
  {
    auto t = DbfTable::open(realPath, OpenMode::Shared);
    writeUnderFileLock(*t, [&] { marked = markRowsAndAppend(*t, whose, append); });
  }
  if (marked) packWhenFree(realPath);
}

QString pendingFile() { return paths::resolve(paths::joinStored(shell::dfoxus.get(), QStringLiteral("q01.dbf"))); }

void writePending(const std::vector<ReportRow>& rows) {
  const QString path = pendingFile();
  replaceWhole(path, path + QStringLiteral(".new"), pendingFields(), [&](DbfTable& t) {
    const Fields f(t);
    for (const ReportRow& row : rows) put(t, f, row);
  });
  // Set after the table is written, so a write that throws leaves the earlier count in place.
  impext = int(rows.size());
}

std::vector<ReportRow> readPending() {
  std::vector<ReportRow> out;
  if (!QFile::exists(pendingFile())) return out;
  auto t = DbfTable::open(pendingFile(), OpenMode::Shared);
  const Fields f(*t);
  t->scan([&](const DbfRecord& r) {
    if (!r.deleted()) out.push_back(rowOf(r, f));
    return true;
  });
  return out;
}

}  // namespace orve::exchange
