// The connection: tables attached as virtual tables, statements with bound parameters, results
// into memory or into a new table, and every write statement inside a transaction of the table
// engine so that it is all-or-nothing.
#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <set>
#include <thread>
#include <unistd.h>

#include "platform/core/filelock.h"
#include "platform/core/fileops.h"
#include "platform/core/paths.h"
#include "platform/dbf/journal.h"
#include "platform/dbf/readview.h"
#include "platform/engine/container.h"
#include "platform/query/detail.h"
#include "platform/query/query.h"

namespace orve::query {

using detail::Attached;

// Case is ignored, and the first match wins when a result has two columns of one name; -1 means
// there is none.
int Cursor::columnIndex(const QString& name) const {
  for (size_t i = 0; i < columns.size(); ++i)
    if (columns[i].name.compare(name, Qt::CaseInsensitive) == 0) return static_cast<int>(i);
  return -1;
}

// An unknown column is an Error, while a row outside the result leaves at() as std::out_of_range.
// The reference points into this cursor and holds as long as its rows are not changed.
const Value& Cursor::value(int row, const QString& column) const {
  int c = columnIndex(column);
  if (c < 0) throw Error(QStringLiteral("Нет столбца %1 в результате запроса").arg(column));
  return rows.at(static_cast<size_t>(row)).at(static_cast<size_t>(c));
}

// Text counts as a date when parseIsoDate() accepts it, and a DateTime loses its time part. Null,
// numbers and other text give an invalid QDate instead of an error, so the caller has to test
// isValid().
QDate toDate(const Value& v) {
  if (v.isDate()) return v.date();
  if (v.isText()) return detail::parseIsoDate(v.text()).value_or(QDate());
  if (v.type() == ValueType::DateTime) return v.dateTime().date();
  return QDate();
}

namespace {

// Names of tables and functions: ASCII letters, Cyrillic from U+0400 to U+045F, '_' and, after the
// first character, digits. parseTypes() and assignFieldNames() spell out the same set of
// characters, so a change here concerns them too.
bool validName(const QString& name) {
  static const QRegularExpression re(QStringLiteral("^[A-Za-z_\\x{0400}-\\x{045F}][A-Za-z0-9_\\x{0400}-\\x{045F}]*$"));
  return re.match(name).hasMatch();
}

// A quote inside the name is doubled, as SQL wants it in a quoted identifier: a"b becomes "a""b".
QString quoted(const QString& name) { return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"'); }

// Owns a prepared statement, so that run() finalizes it on every way out, exceptions included.
// Finalizing null does nothing, which covers a prepare() that failed.
struct Stmt {
  sqlite3_stmt* st = nullptr;
  ~Stmt() { sqlite3_finalize(st); }
};

// "sm N(16,2), naim C(80), dt D" -> fields by lower-case name.
QHash<QString, DbfField> parseTypes(const QString& text) {
  QHash<QString, DbfField> out;
  static const QRegularExpression re(QStringLiteral(
      "^\\s*([A-Za-z_\\x{0400}-\\x{045F}][A-Za-z0-9_\\x{0400}-\\x{045F}]*)\\s+([CNFDLMIT])\\s*(?:\\(\\s*(\\d+)\\s*(?:,\\s*(\\d+)\\s*)?\\))?\\s*$"),
      QRegularExpression::CaseInsensitiveOption);
  // Commas inside parentheses belong to N(16,2): split on the others.
  QStringList items;
  QString cur;
  // In "sm N(16,2), dt D" the first comma is met at depth 1 and stays in the item; the second, at
  // depth 0, ends it. The items are "sm N(16,2)" and " dt D", and the pattern takes the blanks
  // around them.
  int depth = 0;
  for (QChar c : text) {
    if (c == QLatin1Char('(')) ++depth;
    if (c == QLatin1Char(')')) --depth;
    if (c == QLatin1Char(',') && depth == 0) {
      items << cur;
      cur.clear();
    } else {
      cur += c;
    }
  }
  // A blank tail is dropped, so an empty text or a trailing comma is accepted. An empty item
  // between two commas does reach the pattern and is an error.
  if (!cur.trimmed().isEmpty()) items << cur;
  for (const QString& item : items) {
    auto m = re.match(item);
    if (!m.hasMatch()) throw Error(QStringLiteral("Неверное описание столбца результата \"%1\"").arg(item.trimmed()));
    DbfField f;
    f.name = m.captured(1);
    f.type = m.captured(2).toUpper().at(0).toLatin1();
    f.width = m.captured(3).isEmpty() ? 0 : m.captured(3).toInt();
    f.decimals = m.captured(4).isEmpty() ? 0 : m.captured(4).toInt();
    // C, N and F must state a width, since a missing one was read as 0; the other types pass with
    // width 0.
    if ((f.type == 'C' || f.type == 'N' || f.type == 'F') && f.width == 0)
      throw Error(QStringLiteral("Не задана ширина столбца результата \"%1\"").arg(item.trimmed()));
    // The lower-case key is what columnsOf() looks up. A column described twice keeps the later
    // description.
    out.insert(f.name.toLower(), f);
  }
  return out;
}

// Field names of a result table: the column names made valid, cut to 10, made unique.
void assignFieldNames(std::vector<Column>& cols) {
  static const QRegularExpression bad(QStringLiteral("[^A-Za-z0-9_\\x{0400}-\\x{045F}]+"));
  QStringList used;
  for (size_t i = 0; i < cols.size(); ++i) {
    // Each run of unfit characters becomes one '_', and those at the ends are cut: "count(*)"
    // turns into "count_" and then "count", "sum(sm)" into "sum_sm".
    QString n = cols[i].name;
    n.replace(bad, QStringLiteral("_"));
    while (n.startsWith(QLatin1Char('_'))) n.remove(0, 1);
    while (n.endsWith(QLatin1Char('_'))) n.chop(1);
    // Nothing left, or a digit in front, cannot be a field name: the third column "12" becomes
    // "exp_3", counted from 1.
    if (n.isEmpty() || n.at(0).isDigit()) n = QStringLiteral("exp_%1").arg(i + 1);
    n = n.left(10).toLower();
    QString base = n;
    // The suffix replaces the tail instead of lengthening the name, so 10 characters are never
    // exceeded: a second "a_very_lon" becomes "a_very_l_2". Names are already in lower case here,
    // so two that differ in case alone also count as equal.
    for (int k = 2; used.contains(n); ++k) {
      QString suffix = QStringLiteral("_%1").arg(k);
      n = base.left(10 - static_cast<int>(suffix.size())) + suffix;
    }
    used << n;
    cols[i].field.name = n;
  }
}

// The memo file lies beside the table and follows the case of its extension: A.DBF goes with
// A.FPT, a.dbf with a.fpt. Inner dots stay, as completeBaseName() cuts the last extension alone.
QString memoPathOf(const QString& dbfPath) {
  QFileInfo fi(dbfPath);
  bool upper = fi.suffix() == fi.suffix().toUpper() && !fi.suffix().isEmpty();
  return fi.path() + QLatin1Char('/') + fi.completeBaseName() + (upper ? QStringLiteral(".FPT") : QStringLiteral(".fpt"));
}

}  // namespace

struct Database::Impl {
  detail::TempBudget temp;  // before the connection, which uses its VFS to its end
  sqlite3* db = nullptr;
  detail::Registry registry;
  // Held by pointer because the registry keeps the raw addresses, which must not move when this
  // vector grows.
  std::vector<std::unique_ptr<Attached>> tables;
  std::vector<TableLookup> lookups;
  QStringList refused;  // base names in lower case
  std::vector<std::unique_ptr<UserFunction>> functions;
  QStringList functionNames;  // lower case
  std::function<bool()> progress;
  bool interrupted = false;
  Limits limits;
  QElapsedTimer started;  // of the statement running
  bool timedOut = false;

  // The progress handler: the caller's tick, and the time budget of a statement.
  void watch() {
    // With neither a tick nor a time limit the handler is taken off, so statements don't pay for
    // it. Whoever changes one of the two calls watch() again, as setProgress() and setLimits() do.
    if (!progress && limits.milliseconds <= 0) {
      sqlite3_progress_handler(db, 0, nullptr, nullptr);
      return;
    }
    sqlite3_progress_handler(
        db, 100000,
        [](void* p) -> int {
          auto* impl = static_cast<Impl*>(p);
          if (impl->limits.milliseconds > 0 && impl->started.isValid() &&
              impl->started.elapsed() > impl->limits.milliseconds) {
            // A non-zero return makes SQLite stop with SQLITE_INTERRUPT. That code is the same for
            // both causes, so this flag and `interrupted` tell run() which message to give.
            impl->timedOut = true;
            return 1;
          }
          if (!impl->progress) return 0;
          bool go = true;
          // An exception must not unwind through SQLite's C frames, so a tick that throws counts
          // as a request to stop.
          try {
            go = impl->progress();
          } catch (...) {
            go = false;
          }
          if (!go) impl->interrupted = true;
          return go ? 0 : 1;
        },
        this);
  }
  // Depth of Database::transaction() calls; while it is above 0, releaseLocks() keeps all locks.
  int txDepth = 0;
  int internal = 0;  // statements of ours (attaching a table) running right now
  bool readOnly = false;     // a statement from outside is being prepared: it may only read
  bool recursive = false;    // ... and it asked for a recursive WITH, which was refused
  std::set<QString> reads;   // tables the statement being prepared reads (lower case)

  // Every statement's preparation passes here: the tables it reads are noted (they are read
  // under one consistent view), and a statement from outside is refused anything but reading.
  static int authorize(void* self, int action, const char* a3, const char*, const char*, const char*) {
    Impl& d = *static_cast<Impl*>(self);
    // For SQLITE_READ the third argument is the table. SQLite also reports a table of which no
    // column is used, as in count(*), with an empty column name, so such a table is noted too.
    if (action == SQLITE_READ && a3 != nullptr) d.reads.insert(QString::fromUtf8(a3).toLower());
    // The reads are noted before this exit, because run() needs them for ordinary statements as
    // well. `internal` lets the CREATE VIRTUAL TABLE of a lookup through while a read-only
    // statement is being prepared.
    if (!d.readOnly || d.internal > 0) return SQLITE_OK;
    switch (action) {
      case SQLITE_SELECT:
      case SQLITE_READ:
      case SQLITE_FUNCTION:
        return SQLITE_OK;
      case SQLITE_RECURSIVE:
        // SQLite reports this refusal in the same words as a refused write; the flag lets
        // selectReadOnly() name the real cause.
        d.recursive = true;
        return SQLITE_DENY;
      default:
        return SQLITE_DENY;
    }
  }

  Attached* find(const QString& name) const {
    QString n = name.toLower();
    for (const auto& t : tables)
      if (t->name == n) return t.get();
    return nullptr;
  }

  void execRaw(const QString& sql) {
    // Counts up for the length of this call, also when it throws, so that authorize() knows the
    // statement is ours.
    struct Depth {
      int& n;
      explicit Depth(int& v) : n(v) { ++n; }
      ~Depth() { --n; }
    } depth(internal);
    char* err = nullptr;
    if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &err) != SQLITE_OK) {
      QString m = QString::fromUtf8(err ? err : "");
      sqlite3_free(err);
      // An exception kept by a callback is the real cause and carries its own type, so it goes
      // ahead of SQLite's text. The message was copied above, before sqlite3_free().
      if (auto e = detail::takeError()) std::rethrow_exception(e);
      throw Error(QStringLiteral("Ошибка запроса: %1").arg(m));
    }
  }

  void attach(const QString& sqlName, std::unique_ptr<DbfTable> own, DbfTable* table, const QString& path) {
    // Exactly one of `own` and `table` is expected: `own` is a table opened for this connection
    // and closed with its Attached, `table` belongs to the caller and must live as long as it
    // stays attached. A name already in use is detached first, so the new table replaces the old
    // one.
    if (!validName(sqlName)) throw Error(QStringLiteral("Недопустимое имя таблицы в запросе \"%1\"").arg(sqlName));
    if (find(sqlName)) detach(sqlName);
    auto at = std::make_unique<Attached>();
    at->name = sqlName.toLower();
    at->path = path;
    at->own = std::move(own);
    at->table = table ? table : at->own.get();
    // The token is the slot in byToken and is written into the CREATE statement as the module's
    // argument. Slots are set to null but never removed, as removing one would shift the tokens of
    // the tables after it. The entry is filled before the statement runs, so the module can find
    // it during CREATE.
    size_t token = registry.byToken.size();
    registry.byToken.push_back(at.get());
    Attached* raw = at.get();
    tables.push_back(std::move(at));
    try {
      execRaw(QStringLiteral("CREATE VIRTUAL TABLE temp.%1 USING orvedbf(%2)").arg(quoted(raw->name)).arg(token));
    } catch (...) {
      // Takes back both registrations, so a failed attach leaves neither a name nor a pointer to
      // the object freed by pop_back().
      registry.byToken[token] = nullptr;
      tables.pop_back();
      throw;
    }
  }

  void detach(const QString& sqlName) {
    Attached* at = find(sqlName);
    if (!at) return;
    // The drop comes first, while the Attached still exists for the module to use. If it throws,
    // nothing has been changed and the table stays attached. Erasing the object comes last, after
    // its registry slot has been set to null.
    execRaw(QStringLiteral("DROP TABLE temp.%1").arg(quoted(at->name)));
    at->releaseLocks();
    for (auto& p : registry.byToken)
      if (p == at) p = nullptr;
    std::erase_if(tables, [&](const std::unique_ptr<Attached>& t) { return t.get() == at; });
  }

  void releaseLocks() {
    // Inside Database::transaction() the locks stay until the outermost call ends, so that no
    // other workstation changes a record between two statements of one transaction.
    if (txDepth > 0) return;
    for (auto& t : tables) t->releaseLocks();
  }

  // Prepares one statement; a table name unknown to SQLite is asked of the lookups first.
  void prepare(const QString& sql, Stmt& s) {
    QByteArray text = sql.toUtf8();
    // SQLite names one missing table at a time, so each round attaches one and prepares again. The
    // bound ends a search that never settles: 63 tables can be looked up for one statement, and
    // needing a 64th gives the error below the loop.
    for (int attempt = 0; attempt < 64; ++attempt) {
      reads.clear();
      const char* tail = nullptr;
      int rc = sqlite3_prepare_v2(db, text.constData(), static_cast<int>(text.size()), &s.st, &tail);
      if (rc == SQLITE_OK) {
        // Blank text or a mere comment prepares without error but yields no statement.
        if (!s.st) throw Error(QStringLiteral("Пустой запрос"));
        // SQLite compiles the first command and points `tail` at the rest. Blanks and semicolons
        // may follow; any other character means a second command, which would otherwise be dropped
        // silently.
        for (const char* p = tail; p && *p; ++p)
          if (*p != ' ' && *p != '\n' && *p != '\t' && *p != '\r' && *p != ';')
            throw Error(QStringLiteral("В запросе больше одной команды"));
        return;
      }
      QString msg = QString::fromUtf8(sqlite3_errmsg(db));
      sqlite3_finalize(s.st);
      s.st = nullptr;
      static const QLatin1String kNoTable("no such table: ");
      if (msg.startsWith(kNoTable)) {
        QString name = msg.mid(kNoTable.size()).trimmed();
        // Both prefixes are five characters long: "temp.td01" is looked up as "td01".
        if (name.startsWith(QLatin1String("main.")) || name.startsWith(QLatin1String("temp."))) name = name.mid(5);
        if (validName(name) && !find(name)) {
          bool found = false;
          for (const TableLookup& l : lookups) {
            QString path = l(name.toLower());
            if (path.isEmpty()) continue;
            // Checked under the name in the query and under the file's base name, so a lookup that
            // adds a prefix doesn't hide a refused table: "arc_pay" leading to pay.dbf is refused
            // when "pay" is on the list.
            if (refused.contains(name.toLower()) || refused.contains(QFileInfo(path).completeBaseName().toLower()))
              throw Error(QStringLiteral("Таблица %1 недоступна для запроса").arg(name));
            // The table stays attached after the statement, so the next query finds it without
            // asking the lookups. Lookups are asked in the order they were added, and the first
            // path wins.
            attach(name, DbfTable::open(path, OpenMode::Shared), nullptr, path);
            found = true;
            break;
          }
          if (found) continue;
          throw Error(QStringLiteral("Нет таблицы %1").arg(name));
        }
      }
      if (auto e = detail::takeError()) std::rethrow_exception(e);
      throw Error(QStringLiteral("Ошибка в запросе: %1").arg(msg));
    }
    throw Error(QStringLiteral("Ошибка в запросе: слишком много таблиц"));
  }

  void bind(sqlite3_stmt* st, const Params& params) {
    int n = sqlite3_bind_parameter_count(st);
    size_t nextPositional = 0;
    for (int i = 1; i <= n; ++i) {
      const char* raw = sqlite3_bind_parameter_name(st, i);
      const Value* v = nullptr;
      QString label;
      if (!raw || raw[0] == '?') {
        // "?5" carries its number, so k is 4 and a plain "?" after it takes the sixth value.
        // SQLite counts parameters up to the highest number, so "?5" alone gives n = 5; the four
        // unnamed places before it are visited as plain ones and need values too.
        size_t k = raw && raw[1] ? static_cast<size_t>(std::atoi(raw + 1) - 1) : nextPositional++;
        if (raw && raw[1]) nextPositional = k + 1;
        if (k < params.positional().size()) v = &params.positional()[k];
        label = QString::number(k + 1);
      } else {
        // Skips the mark (':', '@' or '$') and compares in lower case, so :God and @god take the
        // same value.
        label = QString::fromUtf8(raw + 1).toLower();
        auto it = params.named().constFind(label);
        if (it != params.named().constEnd()) v = &it.value();
        label = QLatin1Char(':') + label;
      }
      if (!v) throw Error(QStringLiteral("Не задан параметр запроса %1").arg(label));
      if (detail::bindValue(st, i, *v) != SQLITE_OK)
        throw Error(QStringLiteral("Параметр запроса %1 не передан: %2").arg(label, QString::fromUtf8(sqlite3_errmsg(db))));
    }
  }

  // Runs a statement; `onRow` sees each row. A write runs as one transaction of the table engine.
  void run(const QString& sql, const Params& params, const std::function<void(sqlite3_stmt*)>& onStart,
           const std::function<void(sqlite3_stmt*)>& onRow) {
    // Throws away an exception left by earlier work, which would otherwise be reported as the
    // failure of this statement.
    detail::takeError();
    interrupted = false;
    timedOut = false;
    temp.resetExceeded();
    // The budget counts while this statement runs, not between statements.
    struct Clock {
      QElapsedTimer& t;
      explicit Clock(QElapsedTimer& timer) : t(timer) { t.start(); }
      ~Clock() { t.invalidate(); }
    } clock(started);
    detail::ExactScope exact;
    Stmt s;
    prepare(sql, s);
    bind(s.st, params);
    const bool writes = !sqlite3_stmt_readonly(s.st);
    // The tables read are seen as one moment: no other workstation's transaction half-way.
    std::vector<DbfTable*> read;
    // The authorizer's list also holds names that are not ours, such as SQLite's schema table;
    // find() gives null for those. The view can't be made earlier, since the tables are known once
    // prepare() has returned.
    for (const QString& name : reads)
      if (Attached* at = find(name)) read.push_back(at->table);
    ReadView view(read);
    // Begun after preparing and binding, so a faulty statement or a missing parameter throws
    // before there is a transaction to roll back.
    if (writes) Transactions::instance().begin();
    try {
      if (onStart) onStart(s.st);
      for (;;) {
        int rc = sqlite3_step(s.st);
        if (rc == SQLITE_DONE) break;
        if (rc == SQLITE_ROW) {
          if (onRow) onRow(s.st);
          continue;
        }
        // The kept exception is asked for first: when a callback failed, SQLite's own code says no
        // more than that something went wrong. The more particular causes follow, and SQLite's
        // text is the last resort.
        if (auto e = detail::takeError()) std::rethrow_exception(e);
        if (rc == SQLITE_INTERRUPT && interrupted) throw Error(QStringLiteral("Запрос прерван пользователем."));
        if (rc == SQLITE_INTERRUPT && timedOut) {
          throw Error(QStringLiteral("Запрос выполняется дольше %1 с и остановлен.")
                          .arg(static_cast<double>(limits.milliseconds) / 1000.0));
        }
        if (rc == SQLITE_TOOBIG) throw Error(QStringLiteral("Слишком длинная строка в запросе."));
        if (temp.exceeded()) {
          throw Error(QStringLiteral("Запросу нужно больше %1 МБ временных файлов, он остановлен.")
                          .arg(temp.limit() >> 20));
        }
        throw Error(QStringLiteral("Ошибка запроса: %1").arg(QString::fromUtf8(sqlite3_errmsg(db))));
      }
    } catch (...) {
      if (writes) {
        // Resetting ends the statement's work on the tables before the engine undoes its changes.
        sqlite3_reset(s.st);
        Transactions::instance().rollback();
      }
      releaseLocks();
      throw;
    }
    // Ends the transaction before the locks go, so others don't get at the records while the
    // changes are still pending.
    if (writes) Transactions::instance().end();
    releaseLocks();
  }

  // Columns of a statement with their fields where the query takes them from a table or the
  // caller declared them; `known` false for computed columns left to be inferred.
  std::vector<Column> columnsOf(sqlite3_stmt* st, const QHash<QString, DbfField>& types, std::vector<bool>& known) {
    int n = sqlite3_column_count(st);
    std::vector<Column> cols(static_cast<size_t>(n));
    known.assign(static_cast<size_t>(n), false);
    for (int i = 0; i < n; ++i) {
      Column& c = cols[static_cast<size_t>(i)];
      c.name = QString::fromUtf8(sqlite3_column_name(st, i));
      // SQLite gives the real table and column even behind an alias, and null for an expression.
      // So "select sm as x" is still traced to the field sm, while "sm * 2" has no origin and
      // stays unknown.
      if (const char* t = sqlite3_column_table_name(st, i)) c.table = QString::fromUtf8(t);
      if (const char* o = sqlite3_column_origin_name(st, i)) c.origin = QString::fromUtf8(o);
      auto ov = types.constFind(c.name.toLower());
      // The caller's description goes ahead of the table's field, so `types` can also change the
      // width or type of a plain column.
      if (ov != types.constEnd()) {
        c.field = *ov;
        known[static_cast<size_t>(i)] = true;
      } else if (Attached* at = c.table.isEmpty() ? nullptr : find(c.table)) {
        int fi = at->table->fieldIndex(c.origin);
        if (fi >= 0) {
          c.field = at->table->field(fi);
          c.field.flags = 0;
          known[static_cast<size_t>(i)] = true;
        }
      }
    }
    for (auto it = types.constBegin(); it != types.constEnd(); ++it) {
      // A description that fits no column is most likely a misspelt name, so it is an error and
      // not ignored.
      bool used = std::any_of(cols.begin(), cols.end(), [&](const Column& c) { return c.name.toLower() == it.key(); });
      if (!used) throw Error(QStringLiteral("Нет столбца %1 в результате запроса").arg(it.key()));
    }
    return cols;
  }
};

// ---------------------------------------------------------------- conversion of result rows

namespace {

Value cellValue(sqlite3_value* v, const Column& c, bool known) {
  // A computed column has no field to convert by yet; inferTypes() settles it once all rows are
  // there.
  if (!known) return detail::valueOf(v);
  // NULL stays null except for D and L, where valueForField() decides what an empty date or
  // logical is.
  if (sqlite3_value_type(v) == SQLITE_NULL && c.field.type != 'D' && c.field.type != 'L') return Value();
  Value out = detail::valueForField(v, c.field);
  // Brings every number of the column to the field's decimals: 1.5 in an N(16,2) column becomes
  // 1.50.
  if ((c.field.type == 'N' || c.field.type == 'F') && out.isNumber()) return out.number().withScale(c.field.decimals);
  return out;
}

// A computed value that came as a double, kept to be read again at the column's decimals.
struct RealCell {
  // Place of the cell in the cursor, valid as long as no row or column is moved before
  // inferTypes() has run.
  size_t row, col;
  double v;
};

// Types of the computed columns from the values they hold.
void inferTypes(Cursor& cur, const std::vector<bool>& known, const std::vector<RealCell>& reals) {
  std::vector<bool> anyRealIn(cur.columns.size(), false);
  for (const RealCell& r : reals) anyRealIn[r.col] = true;
  for (size_t c = 0; c < cur.columns.size(); ++c) {
    if (known[c]) continue;
    bool anyText = false, anyNumber = false, anyReal = anyRealIn[c], anyBlob = false;
    int maxLen = 0, maxScale = 0;
    for (size_t r = 0; r < cur.rows.size(); ++r) {
      const Value& v = cur.rows[r][c];
      if (v.isText()) {
        anyText = true;
        maxLen = std::max(maxLen, static_cast<int>(v.text().size()));
      } else if (v.isNumber()) {
        anyNumber = true;
        maxScale = std::max(maxScale, v.number().scale());
      } else if (v.type() == ValueType::Blob) {
        anyBlob = true;
      }
    }
    DbfField& f = cur.columns[c].field;
    // The kinds are tried from the widest down: one blob makes the column G, otherwise one text
    // makes it C or M, and anything else becomes N. A column of nulls alone ends as N(20,2).
    if (anyBlob) {
      f.type = 'G';
      f.width = 4;
    } else if (anyText) {
      // A mixed column becomes text. Its numbers are rewritten first and the length measured
      // again, since a number may be longer than the longest text: "ab" and 12345 give C(5).
      if (anyNumber) {
        for (auto& row : cur.rows)
          if (row[c].isNumber()) row[c] = row[c].number().toString();
        for (auto& row : cur.rows)
          if (row[c].isText()) maxLen = std::max(maxLen, static_cast<int>(row[c].text().size()));
      }
      // 254 is the widest C field of the table format; longer text goes to a memo. A column of
      // empty strings still gets width 1.
      if (maxLen > 254) {
        f.type = 'M';
        f.width = 4;
      } else {
        f.type = 'C';
        f.width = std::max(1, maxLen);
      }
    } else {
      f.type = 'N';
      f.width = 20;
      // Whole numbers alone give 0 decimals. A fraction or a noted double gives at least 2 and at
      // most 18: 1.5 gives 2, while 1.5 with 2.125 gives 3. Cells are then set to that scale, so
      // the column is uniform.
      f.decimals = anyNumber ? (anyReal || maxScale > 0 ? std::clamp(maxScale, 2, 18) : 0) : 2;
      for (auto& row : cur.rows)
        if (row[c].isNumber()) row[c] = row[c].number().withScale(f.decimals);
    }
  }
  // Doubles read again at their column's decimals: SQLite's arithmetic on amounts comes back
  // as the exact amount (numeric.cpp), where the first reading saw only 15 digits.
  for (const RealCell& r : reals) {
    // Runs after all columns have their type, because the rounding depends on the final decimals.
    // Columns that turned into text are passed over, and a double that can't be converted keeps
    // its first reading.
    const DbfField& f = cur.columns[r.col].field;
    if (f.type != 'N' || !cur.rows[r.row][r.col].isNumber()) continue;
    try {
      cur.rows[r.row][r.col] = detail::roundedDouble(r.v, f.decimals);
    } catch (const std::exception&) {
    }
  }
}

}  // namespace

// ---------------------------------------------------------------- Database

Database::Database() : d_(std::make_unique<Impl>()) {
  if (sqlite3_open_v2(":memory:", &d_->db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, d_->temp.vfsName()) != SQLITE_OK)
    throw Error(QStringLiteral("Не открывается соединение запросов"));
  sqlite3_set_authorizer(d_->db, &Impl::authorize, d_.get());
  // SQLite's own temp store and cache size: a big GROUP BY or ORDER BY sorts in runs merged from
  // temporary files by worker threads instead of one huge list in memory. The threads are set
  // before any virtual table exists, as SQLite wants.
  const unsigned cores = std::max(1u, std::min(2u, std::thread::hardware_concurrency()));
  d_->execRaw(QStringLiteral("PRAGMA threads = %1").arg(cores));
  detail::registerFunctions(d_->db);
  detail::registerModule(d_->db, &d_->registry);
  // Text comparisons are exact everywhere in the system, LIKE included.
  d_->execRaw(QStringLiteral("PRAGMA case_sensitive_like = ON"));
}

Database::~Database() {
  d_->tables.clear();
  sqlite3_close_v2(d_->db);
}

sqlite3* Database::handle() const { return d_->db; }

void Database::setProgress(std::function<bool()> tick) {
  d_->progress = std::move(tick);
  d_->watch();
}

void Database::setLimits(const Limits& limits) {
  d_->limits = limits;
  d_->temp.setLimit(limits.maxTempBytes);
  // Passing -1 reads a limit without changing it. The value is read once per process, ahead of the
  // first change made here, so that a maxLength of 0 or less can bring SQLite's own length back.
  static const int kSqliteLength = sqlite3_limit(d_->db, SQLITE_LIMIT_LENGTH, -1);
  sqlite3_limit(d_->db, SQLITE_LIMIT_LENGTH, limits.maxLength > 0 ? limits.maxLength : kSqliteLength);
  d_->watch();
}

void Database::attachTable(const QString& sqlName, const QString& realPath, OpenMode mode) {
  d_->attach(sqlName, DbfTable::open(realPath, mode), nullptr, realPath);
}

void Database::attachTable(const QString& sqlName, DbfTable& table) { d_->attach(sqlName, nullptr, &table, table.path()); }

int Database::attachFolder(const QString& realFolder, const QString& prefix) {
  QDir dir(realFolder);
  int n = 0;
  for (const QFileInfo& fi : dir.entryInfoList(QDir::Files, QDir::Name)) {
    if (fi.suffix().compare(QLatin1String("dbf"), Qt::CaseInsensitive) != 0) continue;
    QString name = prefix + fi.completeBaseName().toLower();
    // A file whose name can't stand in a query, or whose name is already taken, is skipped without
    // an error and not counted. Of two files that differ in case alone, the first in the listing
    // is attached.
    if (!validName(name) || d_->find(name)) continue;
    attachTable(name, fi.filePath());
    ++n;
  }
  return n;
}

void Database::addTableLookup(TableLookup lookup) { d_->lookups.push_back(std::move(lookup)); }

void Database::addFolderLookup(const QString& realFolder, const QString& prefix) {
  QString pre = prefix.toLower();
  addTableLookup([realFolder, pre](const QString& name) -> QString {
    // prepare() passes names in lower case, hence the lowered prefix. With the prefix "arc_" the
    // name "arc_td01" leads to td01.dbf; an empty answer hands the name on to the next lookup.
    if (!name.startsWith(pre)) return QString();
    QString path = paths::resolveIn(realFolder, name.mid(pre.size()) + QStringLiteral(".dbf"));
    return QFileInfo::exists(path) ? path : QString();
  });
}

void Database::addContainerLookup(engine::Container& container, const QString& prefix) {
  QString pre = prefix.toLower();
  // Holds the container by reference, so it must outlive this database, which has no way to take a
  // lookup back.
  addTableLookup([&container, pre](const QString& name) -> QString {
    if (!name.startsWith(pre)) return QString();
    QString table = name.mid(pre.size());
    return container.hasTable(table) ? container.tablePath(table) : QString();
  });
}

void Database::refuseTables(const QStringList& baseNames) {
  for (const QString& n : baseNames) d_->refused << n.toLower();
}

void Database::detachTable(const QString& sqlName) { d_->detach(sqlName); }
bool Database::hasTable(const QString& sqlName) const { return d_->find(sqlName) != nullptr; }
DbfTable* Database::table(const QString& sqlName) const {
  Attached* at = d_->find(sqlName);
  return at ? at->table : nullptr;
}
QStringList Database::tableNames() const {
  QStringList out;
  for (const auto& t : d_->tables) out << t->name;
  return out;
}

void Database::setFileLockHeld(const QString& sqlName, bool held) {
  Attached* at = d_->find(sqlName);
  // The setting belongs to one attachment: the table must be attached already, and a detach loses
  // it.
  if (!at) throw Error(QStringLiteral("Нет таблицы %1").arg(sqlName));
  at->fileLockHeld = held;
}

void Database::setShowDeleted(const QString& sqlName, bool show) {
  Attached* at = d_->find(sqlName);
  if (!at) throw Error(QStringLiteral("Нет таблицы %1").arg(sqlName));
  at->showDeleted = show;
}

namespace {
void callUser(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  auto* fn = static_cast<UserFunction*>(sqlite3_user_data(ctx));
  // As in the progress handler, nothing may be thrown through SQLite. The exception is kept for
  // run() to rethrow with its own type, and SQLite gets its message, which stops the statement.
  try {
    std::vector<Value> args;
    args.reserve(static_cast<size_t>(argc));
    for (int i = 0; i < argc; ++i) args.push_back(detail::valueOf(argv[i]));
    detail::resultValue(ctx, (*fn)(args));
  } catch (...) {
    std::exception_ptr e = std::current_exception();
    QByteArray m = detail::messageOf(e).toUtf8();
    detail::keepError(std::move(e));
    sqlite3_result_error(ctx, m.constData(), static_cast<int>(m.size()));
  }
}
}  // namespace

void Database::registerFunction(const QString& name, int nargs, UserFunction fn) {
  if (!validName(name)) throw Error(QStringLiteral("Недопустимое имя функции \"%1\"").arg(name));
  // SQLite keeps the raw address of the function, so each one lives behind its own pointer until
  // the database goes. Registering a name again adds another object and leaves the earlier one in
  // place.
  d_->functions.push_back(std::make_unique<UserFunction>(std::move(fn)));
  if (!d_->functionNames.contains(name.toLower())) d_->functionNames << name.toLower();
  if (sqlite3_create_function_v2(d_->db, name.toUtf8().constData(), nargs, SQLITE_UTF8, d_->functions.back().get(),
                                 callUser, nullptr, nullptr, nullptr) != SQLITE_OK)
    throw Error(QStringLiteral("Функция %1 не зарегистрирована: %2").arg(name, QString::fromUtf8(sqlite3_errmsg(d_->db))));
}

bool Database::hasFunction(const QString& name) const { return d_->functionNames.contains(name.toLower()); }

// The values of the current row of a statement; the doubles of computed columns are noted.
static std::vector<Value> rowValues(sqlite3_stmt* st, const std::vector<Column>& columns, const std::vector<bool>& known,
                                    size_t rowIndex, std::vector<RealCell>& reals) {
  std::vector<Value> row;
  row.reserve(columns.size());
  for (size_t i = 0; i < columns.size(); ++i) {
    sqlite3_value* v = sqlite3_column_value(st, static_cast<int>(i));
    // Notes a double of a computed column that exactOf() has no exact value for. Its final
    // decimals depend on all rows, so inferTypes() has to read it again later.
    if (!known[i] && sqlite3_value_type(v) == SQLITE_FLOAT && !detail::exactOf(sqlite3_value_double(v)))
      reals.push_back({rowIndex, i, sqlite3_value_double(v)});
    row.push_back(cellValue(v, columns[i], known[i]));
  }
  return row;
}

Cursor Database::select(const QString& sql, const Params& params, const QString& types) {
  QHash<QString, DbfField> overrides = parseTypes(types);
  Cursor cur;
  std::vector<bool> known;
  std::vector<RealCell> reals;
  d_->run(
      sql, params, [&](sqlite3_stmt* st) { cur.columns = d_->columnsOf(st, overrides, known); },
      [&](sqlite3_stmt* st) {
        // Tested before the row is added, so exactly maxRows rows pass and the next one throws. 0
        // means no limit.
        if (d_->limits.maxRows > 0 && static_cast<int64_t>(cur.rows.size()) >= d_->limits.maxRows)
          throw Error(QStringLiteral("Запрос возвращает больше %1 строк.").arg(d_->limits.maxRows));
        cur.rows.push_back(rowValues(st, cur.columns, known, cur.rows.size(), reals));
      });
  inferTypes(cur, known, reals);
  assignFieldNames(cur.columns);
  return cur;
}

namespace {

// While a read-only statement is prepared: reading, selecting and calling functions pass;
// anything else (writes, ATTACH, PRAGMA, schema changes, a recursive WITH) is refused
// (Impl::authorize).
// Statements of ours that attach a table on the way are let through.
struct ReadOnlyGuard {
  bool& flag;
  bool& recursive;
  ReadOnlyGuard(bool& readOnly, bool& wasRecursive) : flag(readOnly), recursive(wasRecursive) {
    // `recursive` is cleared at the start and left alone at the end, because selectReadOnly()
    // reads it in its handler after a failure.
    flag = true;
    recursive = false;
  }
  ~ReadOnlyGuard() { flag = false; }
};

}  // namespace

Cursor Database::selectReadOnly(const QString& sql, const Params& params, const QString& types) {
  ReadOnlyGuard guard(d_->readOnly, d_->recursive);
  try {
    return select(sql, params, types);
  } catch (const Error& e) {
    // Recursion is asked about first, since the test below would also fit it and blame a write.
    if (guard.recursive) throw Error(QStringLiteral("Рекурсивный запрос (WITH RECURSIVE) не допускается: %1").arg(sql));
    // The code may already be overwritten by a later call on the connection, so the text of the
    // error is looked at as well. Errors that have nothing to do with permission go on unchanged.
    if (sqlite3_errcode(d_->db) == SQLITE_AUTH || e.message().contains(QLatin1String("not authorized")))
      throw Error(QStringLiteral("Запрос может только читать таблицы: %1").arg(sql));
    throw;
  }
}

namespace {

// A result table being written: a file of its own beside the target, renamed over the target
// when complete, so that a failure or a reader in between never sees half a table.
class ResultWriter {
 public:
  ResultWriter(const QString& realPath, const std::vector<Column>& cols) : target_(realPath) {
    std::vector<DbfField> fields;
    for (const Column& c : cols) {
      DbfField f = c.field;
      // Offset and flags describe the place in the source table; the new table gets its own
      // layout.
      f.offset = 0;
      f.flags = 0;
      fields.push_back(f);
    }
    QFileInfo fi(realPath);
    // A name no other workstation's result can have, made before anything is written to it.
    tmp_ = fileops::createUnique(fi.path() + QStringLiteral("/~q"), QLatin1Char('_') + fi.completeBaseName() + QStringLiteral(".dbf"));
    tmpMemo_ = memoPathOf(tmp_);
    try {
      table_ = DbfTable::create(tmp_, fields);
    } catch (...) {
      // A constructor that throws gets no destructor call, so the file made by createUnique() is
      // removed here.
      cleanup();
      throw;
    }
  }
  ~ResultWriter() {
    if (!done_) {
      // Closes the table before its files are removed.
      table_.reset();
      cleanup();
    }
  }
  void add(const std::vector<Value>& row) {
    DbfRecord r = table_->blank();
    // Nulls are left as blank() made them, so they are stored as the field's empty value.
    for (size_t i = 0; i < row.size(); ++i)
      if (!row[i].isNull()) r.set(static_cast<int>(i), row[i]);
    table_->append(r);
  }
  void commit() {
    bool memo = !table_->memoPath().isEmpty();
    // The contents go to disk before the renames. In the other order a power cut could leave the
    // target's name on a file whose data was never written.
    table_->flush();
    table_->sync();
    // The old table and the new one (held since its creation) stay held exclusively until the
    // new one has the name: no other workstation opens either in between.
    ExclusiveHold old(target_);
    // The memo goes first, so that by the time the table has its final name the memo it points to
    // is in place. The folder is synced last to make the new names themselves durable.
    if (memo && !fileops::rename(tmpMemo_, memoPathOf(target_))) throw Error(QStringLiteral("Файл не заменён"), target_);
    if (!fileops::rename(tmp_, target_)) throw Error(QStringLiteral("Файл не заменён"), target_);
    if (!fileops::syncFolder(fileops::folderOf(target_))) throw Error(QStringLiteral("Ошибка записи на диск"), target_);
    table_.reset();
    done_ = true;
  }

 private:
  void cleanup() {
    QFile::remove(tmp_);
    QFile::remove(tmpMemo_);
  }
  QString target_, tmp_, tmpMemo_;
  std::unique_ptr<DbfTable> table_;
  bool done_ = false;
};

}  // namespace

void Database::writeTable(const Cursor& cursor, const QString& realPath) {
  ResultWriter w(realPath, cursor.columns);
  for (const auto& row : cursor.rows) w.add(row);
  w.commit();
}

int Database::selectInto(const QString& realPath, const QString& sql, const Params& params, const QString& types) {
  QHash<QString, DbfField> overrides = parseTypes(types);
  const QString target = QFileInfo(realPath).absoluteFilePath();
  std::vector<std::pair<QString, bool>> reopen;  // our own opens of the old file
  // Tables the caller owns are not in this list, as the connection can't close or reopen them. The
  // lock flag is saved because detaching loses it.
  for (const auto& t : d_->tables)
    if (t->own && QFileInfo(t->path).absoluteFilePath() == target) reopen.emplace_back(t->name, t->fileLockHeld);
  // Held by another workstation: say so before the query runs.
  if (reopen.empty() && QFileInfo::exists(realPath) && locks::inUse(realPath))
    throw FileInUse(QStringLiteral("Файл открыт с другой рабочей станции"), realPath);

  // Rows go straight into the new table when every column's field is known; otherwise they are
  // collected first, for the widths of computed columns.
  Cursor cur;
  std::vector<bool> known;
  std::vector<RealCell> reals;
  std::unique_ptr<ResultWriter> writer;
  int count = 0;
  d_->run(
      sql, params,
      [&](sqlite3_stmt* st) {
        cur.columns = d_->columnsOf(st, overrides, known);
        // Known while the statement starts, before the first row. One computed column without a
        // description is enough to collect all rows in memory instead.
        if (std::all_of(known.begin(), known.end(), [](bool k) { return k; })) {
          assignFieldNames(cur.columns);
          writer = std::make_unique<ResultWriter>(realPath, cur.columns);
        }
      },
      [&](sqlite3_stmt* st) {
        std::vector<Value> row = rowValues(st, cur.columns, known, cur.rows.size(), reals);
        ++count;
        if (writer) writer->add(row);
        else cur.rows.push_back(std::move(row));
      });
  if (!writer) {
    inferTypes(cur, known, reals);
    assignFieldNames(cur.columns);
    writer = std::make_unique<ResultWriter>(realPath, cur.columns);
    for (const auto& row : cur.rows) writer->add(row);
  }
  // Waits until the query is over, because the query may read the very table it replaces. The
  // connection's opens must be gone before commit() asks for the target exclusively.
  for (const auto& r : reopen) d_->detach(r.first);
  std::exception_ptr failure;
  try {
    writer->commit();
  } catch (...) {
    // Held back so that the tables are attached again first: after a failure as after success, the
    // connection has the same names as before.
    failure = std::current_exception();
  }
  // Lets go of the new file, or removes the temporary one after a failure, before the target is
  // opened again.
  writer.reset();
  for (const auto& r : reopen) {
    attachTable(r.first, realPath);
    setFileLockHeld(r.first, r.second);
  }
  if (failure) std::rethrow_exception(failure);
  return count;
}

int64_t Database::exec(const QString& sql, const Params& params) {
  d_->run(sql, params, nullptr, nullptr);
  // SQLite keeps the count of the last INSERT, UPDATE or DELETE, so the number has meaning right
  // after one of these and not after other statements.
  return sqlite3_changes64(d_->db);
}

Value Database::scalar(const QString& sql, const Params& params) {
  Value out;
  bool first = true;
  d_->run(sql, params, nullptr, [&](sqlite3_stmt* st) {
    // Later rows are stepped through and ignored. A query without rows leaves `out` as a default
    // Value.
    if (!first) return;
    first = false;
    out = detail::valueOf(sqlite3_column_value(st, 0));
  });
  return out;
}

void Database::transaction(const std::function<void()>& body) {
  Transactions::instance().begin();
  // Raised once begin() has succeeded, so a failing begin() leaves the depth as it was. Statements
  // inside `body` open transactions of their own within this one.
  ++d_->txDepth;
  try {
    body();
  } catch (...) {
    // Lowered before releaseLocks(), which does nothing at a depth above 0. In a nested call the
    // depth is still above 0 here, so the locks wait for the outermost one.
    --d_->txDepth;
    Transactions::instance().rollback();
    d_->releaseLocks();
    throw;
  }
  --d_->txDepth;
  Transactions::instance().end();
  d_->releaseLocks();
}

}  // namespace orve::query
