// Internals of the query layer shared by its source files: how values travel inside SQLite,
// the virtual-table module and the SQL functions. Not for use outside this folder.
#pragma once

#include <sqlite3.h>

#include <QByteArray>
#include <QString>
#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/core/value.h"
#include "platform/dbf/dbf.h"

namespace orve::query::detail {

// ---- the temporary-storage budget of a connection (tempvfs.cpp)

// A VFS of one connection over SQLite's default one, counting the bytes of its temporary files;
// a write past the limit fails with SQLITE_FULL and marks the budget exceeded.
class TempBudget {
 public:
  TempBudget();
  ~TempBudget();
  TempBudget(const TempBudget&) = delete;
  TempBudget& operator=(const TempBudget&) = delete;
  const char* vfsName() const { return name_.constData(); }
  sqlite3_vfs* real() const { return real_; }
  void setLimit(int64_t bytes) { limit_ = bytes; }  // 0: none
  int64_t limit() const { return limit_; }
  // Whether a write was refused since the last reset.
  bool exceeded() const { return exceeded_; }
  void resetExceeded() { exceeded_ = false; }
  bool take(sqlite3_int64 bytes);  // false, nothing taken, when over the limit
  void release(sqlite3_int64 bytes);

 private:
  sqlite3_vfs* real_;
  sqlite3_vfs* vfs_ = nullptr;
  QByteArray name_;
  std::atomic<int64_t> limit_{0}, used_{0};
  std::atomic<bool> exceeded_{false};
};

// ---- numbers in transit (see the comment at the top of numeric.cpp)

// The decimal a double stands for: the decimal of fewest digits after the point (at most 18)
// that rounds to exactly this double, when it has at most 15 significant digits or at most 4
// decimals with a mantissa below 2^52; beyond that the double's 15 significant digits.
// nullopt for NaN and infinities.
std::optional<Decimal> decimalOfDouble(double v);
// Decimal of any SQLite value as our aggregates read it: INTEGER exactly, REAL by
// decimalOfDouble, TEXT parsed (nullopt when it is no number), NULL nullopt.
std::optional<Decimal> decimalOfValue(sqlite3_value* v);
// Exact values of doubles that cannot carry them (numbers beyond the double's exact range):
// kept while a statement runs (an ExactScope is alive on this thread), found by the very
// double. Two different values on one double leave that double without an exact value.
void noteExact(double carried, const Decimal& exact);
std::optional<Decimal> exactOf(double carried);
struct ExactScope {
  ExactScope();
  ~ExactScope();
  ExactScope(const ExactScope&) = delete;
  ExactScope& operator=(const ExactScope&) = delete;
};
// A decimal with its trailing zeros after the point removed.
Decimal normalized(const Decimal& d);
// The decimal nearest to a double at `decimals` places (half away from zero): how a REAL
// result is read into a field of that many decimals. Throws on NaN, infinities and overflow.
Decimal roundedDouble(double v, int decimals);
// Puts a decimal into a result: INTEGER when `integral` is allowed and it has no fraction and
// fits 64 bits, REAL when the double gives it back exactly (see numeric.cpp), and beyond that
// INTEGER when it is whole, else the nearest REAL. Never TEXT.
void resultDecimal(sqlite3_context* ctx, const Decimal& d, bool preferInteger);
int bindDecimal(sqlite3_stmt* st, int index, const Decimal& d);

// ---- dates in transit: 'YYYY-MM-DD', the empty date as ''
QString isoDate(const QDate& d);
// Accepts 'YYYY-MM-DD', 'YYYYMMDD', 'YYYY-MM-DD HH:MM:SS' (the date part) and '' / blanks for
// the empty date; nullopt for anything else.
std::optional<QDate> parseIsoDate(const QString& s);

// ---- values
QString textOf(sqlite3_value* v);
// A SQLite value as a Value without knowledge of a field: INTEGER and REAL become numbers,
// TEXT text, BLOB binary, NULL null.
Value valueOf(sqlite3_value* v);
// A SQLite value converted for a field of the given type (C N F I Y B D T L M G);
// throws orve::Error when it does not convert.
Value valueForField(sqlite3_value* v, const DbfField& f);
void resultValue(sqlite3_context* ctx, const Value& v);
int bindValue(sqlite3_stmt* st, int index, const Value& v);

// ---- text
// cp1251 bytes to UTF-8 (appended to `out`).
void appendUtf8(std::string& out, const char* p, int n);
// The text order of the system on UTF-8: cp1251 byte order, trailing blanks not significant.
int collateOrve(const char* a, int na, const char* b, int nb);

// ---- errors raised inside SQLite callbacks
// Keeps the exception so that the caller of the statement sees it whole (type and message).
void keepError(std::exception_ptr e);
std::exception_ptr takeError();
QString messageOf(const std::exception_ptr& e);

// ---- tables exposed to SQLite
// One table attached under an SQL name. The virtual table reads it straight from its file and
// writes through the table engine; record locks taken by a statement are kept here until the
// statement (or the transaction around it) ends.
struct Attached {
  QString name;   // SQL name, lower case
  QString path;   // real path
  std::unique_ptr<DbfTable> own;
  DbfTable* table = nullptr;
  bool fileLockHeld = false;  // the caller holds the file lock: no record locks are needed
  bool showDeleted = false;   // rows marked deleted are read too
  std::unordered_set<uint32_t> lockedRecords;
  bool fileByteShared = false;
  void lockRecord(uint32_t recno);
  void releaseLocks();
};

// Virtual tables find their table by the number given in CREATE VIRTUAL TABLE ... USING orvedbf(n).
struct Registry {
  std::vector<Attached*> byToken;
};

// ---- registration
void registerFunctions(sqlite3* db);
int registerModule(sqlite3* db, Registry* registry);
// The declared SQL type of a field's column (its affinity and collation).
QString columnDeclaration(const DbfField& f);

}  // namespace orve::query::detail
