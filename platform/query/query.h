// The query engine: SQL (SQLite) over our dBASE tables, which SQLite sees in place through a
// virtual-table module of ours; nothing is copied into SQLite before a query.
//
//   query::Database db;
//   db.attachTable("td01", paths::resolve("C:\\F2026\\td01.dbf"));
//   db.attachFolder(paths::resolve("C:\\F2026"));            // every *.dbf under its base name
//   Cursor c = db.select("SELECT nd, SUM(sumst) AS sm FROM td01 WHERE dv BETWEEN :d1 AND :d2 "
//                        "GROUP BY nd ORDER BY nd", Params().set("d1", d1).set("d2", d2));
//   db.selectInto(workPath, "SELECT ...", params, "sm N(16,2)");
//   db.exec("UPDATE td01 SET pri = ? WHERE rowid = ?", {text, recno});
//
// Semantics, as the system has them everywhere:
//  - rows marked deleted are not seen (setShowDeleted makes a table show them); the rowid of
//    a row is its record number;
//  - text columns compare exactly with trailing blanks not significant and sort in cp1251 byte
//    order ("Ё" and "№" before "А"): they are declared TEXT COLLATE ORVE. Texts keep their
//    trailing blanks in values (LENGTH and || see the field's width, LIKE sees the blanks too
//    and is case-sensitive). The result of a function or of || has no collation of its own:
//    write COLLATE ORVE after it to compare or sort it as the system does
//    (ORDER BY trim(im) COLLATE ORVE); conditions translated by tosql.h always do;
//  - a grouped query may select columns that are neither grouped nor aggregated: SQLite (3.40,
//    as Debian ships it) takes their value from the first row of the group in the order the
//    rows reach the grouping, which is record order for a scan of one table (a subquery's
//    ORDER BY is not a reliable way to choose another row). With exactly one MIN() or MAX() in
//    the query they come from that row instead: MAX(rowid) picks the group's last record;
//  - dates are text 'YYYY-MM-DD', the empty date '' (it sorts before every date and is equal
//    only to itself); bound QDate parameters arrive in that form; MKDATE, DTOS, DTOC, CTOD,
//    YEAR, MONTH, DAY, GOMONTH, DADD, DDIFF work on them. Logical fields are 1 and 0;
//  - numbers are numbers, in their natural units (never text): SUM, TOTAL, AVG and ROUND are
//    exact; every N value comes back exact in a result column, as MIN/MAX or as a group's
//    value; comparisons and ORDER BY are exact below 2^52 units of the last decimal; + - * /
//    of SQLite give the exact amount below 10^13 at 2 decimals ("Amounts in SQL" of
//    platform/query/README.md, and numeric.cpp, say what holds beyond);
//  - values from users and files enter only as bound parameters (positional ? and ?NNN,
//    named :name), never spliced into the text. Only one statement per call.
// Writes (INSERT, UPDATE, DELETE) go through the table engine with its locks; each statement
// is all-or-nothing: it runs inside a transaction of the table engine (a save point within the
// caller's transaction), and a failure leaves the tables as they were.
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

#include "platform/core/value.h"
#include "platform/dbf/dbf.h"

struct sqlite3;

namespace orve::engine {
class Container;
}

namespace orve::query {

// Parameters of a statement: positional in order, and named (without the colon).
class Params {
 public:
  Params() = default;
  Params(std::initializer_list<Value> positional) : positional_(positional) {}
  Params& add(const Value& v) {
    positional_.push_back(v);
    return *this;
  }
  Params& set(const QString& name, const Value& v) {
    named_.insert(name.startsWith(QLatin1Char(':')) ? name.mid(1).toLower() : name.toLower(), v);
    return *this;
  }
  const std::vector<Value>& positional() const { return positional_; }
  const QHash<QString, Value>& named() const { return named_; }
  bool hasNamed(const QString& name) const { return named_.contains(name.toLower()); }

 private:
  std::vector<Value> positional_;
  QHash<QString, Value> named_;
};

// A column of a result: its name and the field it becomes in a result table.
struct Column {
  QString name;       // as the query names it
  DbfField field;     // type, width, decimals (name: the field name in a result table)
  QString table;      // source table and field, when the column is a plain field
  QString origin;
};

// A result held in memory.
struct Cursor {
  std::vector<Column> columns;
  std::vector<std::vector<Value>> rows;
  int size() const { return static_cast<int>(rows.size()); }
  int columnIndex(const QString& name) const;  // without regard to case; -1 when absent
  const Value& value(int row, const QString& column) const;
};

// A function of ours called per row by name from SQL; arguments arrive as text, numbers
// (exact), null or binary; dates as their 'YYYY-MM-DD' text (toDate reads them).
using UserFunction = std::function<Value(const std::vector<Value>&)>;
QDate toDate(const Value& v);

// Bounds on the statements of one Database that runs text from outside (a statement typed into
// a template, a stored condition): what one statement may cost in time, in the length of one
// text or blob it builds, and in the rows it brings back. Zero leaves a bound off.
struct Limits {
  int64_t milliseconds = 0;
  int maxLength = 0;  // bytes of one text or blob (SQLite's length limit)
  int64_t maxRows = 0;
  // Bytes of the temporary files one statement may make (sorts, temporary tables); 0: none.
  int64_t maxTempBytes = 0;
};

class Database {
 public:
  Database();
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  // Exposes the table at `realPath` under `sqlName` (letters, digits and '_'; case does not
  // matter); an earlier table of that name is let go. Throws orve::Error (FileInUse when held).
  void attachTable(const QString& sqlName, const QString& realPath, OpenMode mode = OpenMode::Shared);
  // The same for a table the caller has open (it must outlive the attachment). Locks share the
  // caller's open: record locks a statement takes are let go when it ends, so a caller that
  // keeps locks of its own on that table holds the file lock and says so (setFileLockHeld).
  void attachTable(const QString& sqlName, DbfTable& table);
  // Every *.dbf of a real folder under its base name in lower case, with an optional prefix
  // ("p_" for the parent database's tables); returns how many. Names already attached are kept.
  int attachFolder(const QString& realFolder, const QString& prefix = QString());
  // Tables looked up when a statement names one that is not attached: the hook returns the
  // real path of the table, or an empty text when it knows no such table. The container
  // catalogue plugs in here; lookups are tried in the order they were added.
  using TableLookup = std::function<QString(const QString& sqlName)>;
  void addTableLookup(TableLookup lookup);
  // A lookup of "<prefix><name>" as <name>.dbf in a real folder (any letter case).
  void addFolderLookup(const QString& realFolder, const QString& prefix = QString());
  // A lookup of "<prefix><name>" among the tables of a database container (which must stay
  // open as long as this Database uses the lookup).
  void addContainerLookup(engine::Container& container, const QString& prefix = QString());
  // Tables no lookup gives, by the base name of their file (any letter case): a statement
  // that names one fails with a message, whichever folder or container would have it.
  void refuseTables(const QStringList& baseNames);
  void detachTable(const QString& sqlName);
  bool hasTable(const QString& sqlName) const;
  DbfTable* table(const QString& sqlName) const;
  QStringList tableNames() const;
  // While set, the caller holds the file lock of the table (a statement being stored):
  // updates and deletes take no record locks of their own.
  void setFileLockHeld(const QString& sqlName, bool held);
  // While set, statements read the table's rows marked deleted as well (counts that take in
  // what users deleted but the table check has not removed yet).
  void setShowDeleted(const QString& sqlName, bool show);

  // `nargs` -1 for any number of arguments.
  void registerFunction(const QString& name, int nargs, UserFunction fn);
  bool hasFunction(const QString& name) const;

  // SELECT into memory. `types` overrides or declares result fields: "sm N(16,2), naim C(80),
  // dt D, fl L, txt M". Column types otherwise: a plain field keeps its type, width and
  // decimals; a computed column of text becomes C of the longest value (1 to 254; M beyond),
  // of integers N(20,0), of numbers with a fraction N(20,d) with d the most decimals seen
  // (at least 2); with no value to judge by, N(20,2).
  Cursor select(const QString& sql, const Params& params = {}, const QString& types = QString());
  // SELECT of text that came from outside (a template, a form): refused unless it only reads
  // (no write, ATTACH, PRAGMA or schema change), with "Запрос может только читать таблицы", and
  // refused when it recurses (WITH RECURSIVE, whose rows have no bound).
  Cursor selectReadOnly(const QString& sql, const Params& params = {}, const QString& types = QString());
  // SELECT into a new dBASE table at `realPath` (the file is written beside it and renamed over
  // it when complete; FileInUse when another workstation has the old one open). A table of
  // this Database attached at that path is reopened on the new file. Returns the row count.
  int selectInto(const QString& realPath, const QString& sql, const Params& params = {},
                 const QString& types = QString());
  // Writes the cursor into a new table at `realPath` as selectInto does.
  static void writeTable(const Cursor& cursor, const QString& realPath);
  // INSERT, UPDATE, DELETE (or any statement); returns the number of rows changed.
  int64_t exec(const QString& sql, const Params& params = {});
  // The first column of the first row, or null.
  Value scalar(const QString& sql, const Params& params = {});
  // Runs `body` as one transaction of the table engine: all of its statements, or none.
  // Record locks taken by its statements are kept until it ends.
  void transaction(const std::function<void()>& body);

  // Called now and then while a statement runs (every 100,000 steps of SQLite's engine, some
  // milliseconds), for a wait window; returning false stops the statement with
  // "Запрос прерван пользователем." and it changes nothing. An empty function removes it.
  void setProgress(std::function<bool()> tick);
  // Bounds every later statement: past its time the statement stops with "Запрос выполняется
  // дольше … с и остановлен", a longer text or blob with "Слишком длинная строка в запросе",
  // more rows with "Запрос возвращает больше … строк"; nothing is changed by a stopped statement.
  void setLimits(const Limits& limits);

  sqlite3* handle() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> d_;
};

}  // namespace orve::query
