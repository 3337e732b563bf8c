// The classifier steps of the transfer from the parent database: the pre-transfer
// synchronisation, the completion of the revenue codes, the code synchronisation with its write
// and the correspondence update.
#include "statement/parentsync.h"

#include <QFileInfo>
#include <QSet>
#include <functional>

#include "platform/core/codepage.h"
#include "platform/core/paths.h"
#include "platform/dbf/journal.h"
#include "platform/engine/container.h"
#include "platform/ui/interaction.h"
#include "shell/areas.h"
#include "shell/state.h"
#include "statement/revkosgu.h"

namespace orve::statement {

namespace {

QString L(const char* s) { return QString::fromLatin1(s); }

int fieldOf(const DbfTable& t, const char* name) { return t.fieldIndex(L(name)); }
// A missing field, index -1, reads as empty, so the key builders need no test of their own.
QString textOf(const DbfRecord& r, int f) { return f < 0 ? QString() : r.text(f); }
QString textOf(const DbfRecord& r, const char* name) { return textOf(r, r.table()->fieldIndex(L(name))); }

// Missing fields stay in the list as -1, so the parts of a key keep their positions in both
// tables.
std::vector<int> fieldsOf(const DbfTable& t, const std::vector<const char*>& names) {
  std::vector<int> v;
  for (const char* n : names) v.push_back(fieldOf(t, n));
  return v;
}

// A key compared whole, field by field (trailing blanks not significant).
QString wholeKey(const DbfRecord& r, const std::vector<int>& fields) {
  // The mark after each field keeps "1", "23" apart from "12", "3". `namedKey`, `rowCode` and the
  // key built in `completeRevenueCodes` are compared with this one, so the four must change
  // together.
  QString k;
  for (int f : fields) k += rtrim(textOf(r, f)) + QChar(0x1f);
  return k;
}
// A key of the fields each without surrounding blanks, run together.
QString trimmedKey(const DbfRecord& r, const std::vector<int>& fields) {
  // Leading blanks are ignored here too, unlike in `wholeKey`. A map filled with this key must
  // also be searched with it.
  QString k;
  for (int f : fields) k += textOf(r, f).trimmed();
  return k;
}

// Values go by field name so that a row can be put into a table with a different structure. The
// deletion mark is not carried along.
NamedRow named(const DbfRecord& r) {
  NamedRow row;
  const DbfTable& t = *r.table();
  for (int f = 0; f < t.fieldCount(); ++f) row.emplace_back(t.field(f).name, r.get(f));
  return row;
}

// Puts into `r` every field of `row` that its table has; true when a value changed.
bool fill(DbfRecord& r, const NamedRow& row) {
  // The raw bytes are compared rather than the values, so a value that is stored the same way does
  // not count as a change and causes no write.
  const DbfTable& t = *r.table();
  bool changed = false;
  for (const auto& [name, v] : row) {
    const int f = t.fieldIndex(name);
    if (f < 0) continue;
    const QByteArray before = r.raw();
    r.set(f, v);
    changed = changed || r.raw() != before;
  }
  return changed;
}

// A name the row lacks gives an empty text, which makes an empty part in `namedKey`, just as a
// missing field does in `wholeKey`.
Value valueIn(const NamedRow& row, const QString& name) {
  for (const auto& [n, v] : row)
    if (n.compare(name, Qt::CaseInsensitive) == 0) return v;
  return Value(QString());
}

QString namedKey(const NamedRow& row, const std::vector<const char*>& fields) {
  QString k;
  for (const char* f : fields) k += rtrim(valueIn(row, L(f)).text()) + QChar(0x1f);
  return k;
}

// What a step writes into one table: rows changed in place and rows appended.
struct Plan {
  std::vector<DbfRecord> changed;  // ascending record numbers
  std::vector<NamedRow> appended;
  // Record numbers to be marked as deleted; the records themselves stay in the table.
  std::vector<uint32_t> deleted;
  bool empty() const { return changed.empty() && appended.empty() && deleted.empty(); }
};

// Works the plan out, and when there is anything to write works it out again under the table's
// file lock and writes it in one transaction. False when another workstation holds the table.
bool apply(DbfTable& t, const QString& name, const std::function<Plan()>& plan) {
  // The first run takes no lock, so a table that needs nothing is never held. As `plan` can run
  // twice, it must begin from fresh local data each time and change nothing outside itself.
  if (plan().empty()) return true;
  try {
    writeUnderFileLock(t, [&] {
      // The plans read through `rowsOf`, which refreshes the table, so this run sees what other
      // workstations wrote before the lock was obtained.
      const Plan p = plan();
      if (!p.changed.empty()) t.write(p.changed);
      for (uint32_t recno : p.deleted) t.setDeleted(recno, true);
      for (const NamedRow& row : p.appended) {
        DbfRecord n = t.blank();
        fill(n, row);
        t.append(n);
      }
    });
  } catch (const FileInUse&) {
    // The user has been told at this point, so callers just pass the false on and show no second
    // message.
    showBusy(name);
    return false;
  }
  return true;
}

// The parent rows whose whole key the current table lacks, one per key; `parentLive` and
// `currentLive` tell whether rows marked deleted are left out on either side.
Plan missingRows(DbfTable& parent, DbfTable& current, const std::vector<const char*>& key, bool parentLive,
                 bool currentLive, const std::function<bool(const DbfRecord&)>& take = {}) {
  Plan p;
  const std::vector<int> pk = fieldsOf(parent, key), ck = fieldsOf(current, key);
  QSet<QString> have;
  // With `currentLive` false a row marked deleted still counts as present, and a code deleted here
  // is not appended again.
  for (const DbfRecord& r : rowsOf(current))
    if (!currentLive || !r.deleted()) have.insert(wholeKey(r, ck));
  for (const DbfRecord& r : rowsOf(parent)) {
    if (parentLive && r.deleted()) continue;
    // This test comes before the key is noted, so a refused row does not use the key up: a later
    // parent row with the same key can still be taken.
    if (take && !take(r)) continue;
    const QString k = wholeKey(r, pk);
    if (have.contains(k)) continue;
    have.insert(k);
    p.appended.push_back(named(r));
  }
  return p;
}

// ---- The pre-transfer steps ----

bool additionalClassification(ParentTables& parent, CurrentTables& current) {
  DbfTable* src = parent.table(L("tsp17"));
  DbfTable* dst = current.table(L("tsp17"));
  // A missing table or field means there is nothing to do and returns true; false is kept for
  // cases that must stop the transfer. The other steps follow the same rule.
  if (src == nullptr || dst == nullptr || fieldOf(*src, "dkd") < 0 || fieldOf(*dst, "dkd") < 0) return true;
  return apply(*dst, L("tsp17"), [&] { return missingRows(*src, *dst, {"dkd"}, true, true); });
}

bool okatoOfAccounts(ParentTables& parent, CurrentTables& current) {
  DbfTable* src = parent.table(L("bsporg1"));
  DbfTable* dst = current.table(L("bsporg1"));
  if (src == nullptr || dst == nullptr) return true;
  const int so = fieldOf(*src, "okato"), co = fieldOf(*dst, "okato");
  if (so < 0 || co < 0) return true;
  const std::vector<int> sk = fieldsOf(*src, {"nrs", "nomb"}), ck = fieldsOf(*dst, {"nrs", "nomb"});
  return apply(*dst, L("bsporg1"), [&] {
    std::map<QString, QString> okato;
    // `emplace` keeps the first entry, so among live parent rows of one account the first with a
    // filled `okato` counts.
    for (const DbfRecord& r : rowsOf(*src))
      if (!r.deleted() && !r.text(so).trimmed().isEmpty()) okato.emplace(trimmedKey(r, sk), r.text(so));
    Plan p;
    // Each row is a copy, so setting a field touches nothing in the table until `apply` writes the
    // plan.
    for (DbfRecord r : rowsOf(*dst)) {
      if (r.deleted()) continue;
      auto it = okato.find(trimmedKey(r, ck));
      // Accounts unknown to the parent keep their value, and equal values are skipped so that a
      // repeated run has an empty plan and takes no lock.
      if (it == okato.end() || rtrim(r.text(co)) == rtrim(it->second)) continue;
      r.set(co, Value(it->second));
      p.changed.push_back(r);
    }
    return p;
  });
}

// Shared by the steps that work on `tsp2n`. The table calls the revenue code `rasd`, while the
// transferred rows carry it as `rasdd`.
const std::vector<const char*> kRevenueKey{"rasd", "dkd", "kim"};

bool newRevenueCodes(ParentTables& parent, CurrentTables& current) {
  DbfTable* src = parent.table(L("tsp2n"));
  DbfTable* dst = current.table(L("tsp2n"));
  if (src == nullptr || dst == nullptr) return true;
  // Both flags are false: parent rows marked deleted are taken as well, and current rows marked
  // deleted count as present.
  return apply(*dst, L("tsp2n"), [&] { return missingRows(*src, *dst, kRevenueKey, false, false); });
}

// The live parent rows that carry a balance: `ost0` not 0 or `nrs_` filled.
bool carriesBalance(const DbfRecord& r, int ost0, int nrs) {
  // An index of -1 counts as no balance, so a parent table with neither field has no row that
  // qualifies.
  return !r.deleted() && ((ost0 >= 0 && !r.number(ost0).isZero()) || (nrs >= 0 && !r.text(nrs).trimmed().isEmpty()));
}

bool openingBalances(ParentTables& parent, CurrentTables& current) {
  DbfTable* src = parent.table(L("tsp2n"));
  DbfTable* dst = current.table(L("tsp2n"));
  if (dst == nullptr) return true;
  const int co = fieldOf(*dst, "ost0"), cn = fieldOf(*dst, "nrs_");
  if (co < 0) return true;
  const std::vector<int> ck = fieldsOf(*dst, kRevenueKey);
  // The reset and the refill are one write: no workstation ever sees the balances half reset.
  return apply(*dst, L("tsp2n"), [&] {
    // Without a parent table this stays empty, and each `ost0` below becomes 0. When several
    // parent rows share a key, the first that carries a balance is used.
    std::map<QString, DbfRecord> balance;
    if (src != nullptr) {
      const int so = fieldOf(*src, "ost0"), sn = fieldOf(*src, "nrs_");
      const std::vector<int> sk = fieldsOf(*src, kRevenueKey);
      for (const DbfRecord& r : rowsOf(*src))
        if (carriesBalance(r, so, sn)) balance.emplace(trimmedKey(r, sk), r);
    }
    Plan p;
    for (DbfRecord r : rowsOf(*dst)) {
      const QByteArray before = r.raw();
      auto it = balance.find(trimmedKey(r, ck));
      if (it == balance.end()) {
        // Example: a parent balance of 500 replaces 300 here, while a key with no parent balance
        // goes from 300 to 0. In the second case `nrs_` is left as it was.
        r.set(co, Value(Decimal()));
      } else {
        r.set(co, it->second.get(L("ost0")));
        if (cn >= 0 && it->second.table()->fieldIndex(L("nrs_")) >= 0) r.set(cn, it->second.get(L("nrs_")));
      }
      // Rows already holding the right values stay out of the plan, so running the step again
      // writes nothing.
      if (r.raw() != before) p.changed.push_back(r);
    }
    return p;
  });
}

bool balanceCheck(ParentTables& parent, CurrentTables& current) {
  DbfTable* src = parent.table(L("tsp2n"));
  DbfTable* dst = current.table(L("tsp2n"));
  if (src == nullptr || dst == nullptr || fieldOf(*dst, "ost0") < 0 || fieldOf(*src, "ost0") < 0) return true;
  const int so = fieldOf(*src, "ost0"), sn = fieldOf(*src, "nrs_"), co = fieldOf(*dst, "ost0");
  // The parent side adds up only rows that pass `carriesBalance`; the current side adds up all its
  // rows, including those marked deleted, because the earlier steps gave them balances too.
  auto balanced = [&] {
    Decimal parentSum, currentSum;
    for (const DbfRecord& r : rowsOf(*src))
      if (carriesBalance(r, so, sn)) parentSum += r.number(so);
    for (const DbfRecord& r : rowsOf(*dst)) currentSum += r.number(co);
    return parentSum == currentSum;
  };
  if (balanced()) return true;
  return apply(*dst, L("tsp2n"), [&] {
    // Different sums suggest parent rows with a balance that have no counterpart here, so just
    // such rows are appended. The sums are not compared again after the write.
    return missingRows(*src, *dst, kRevenueKey, true, false,
                       [&](const DbfRecord& r) { return carriesBalance(r, so, sn); });
  });
}

bool kindsOfFunds(ParentTables& parent, CurrentTables& current) {
  DbfTable* src = parent.table(L("tsp2n"));
  DbfTable* dst = current.table(L("tsp2n"));
  if (src == nullptr || dst == nullptr) return true;
  const int sd = fieldOf(*src, "dkd"), sm = fieldOf(*src, "kim"), cm = fieldOf(*dst, "kim");
  if (sd < 0 || sm < 0 || cm < 0) return true;
  const std::vector<int> sk = fieldsOf(*src, kRevenueKey), ck = fieldsOf(*dst, kRevenueKey);
  return apply(*dst, L("tsp2n"), [&] {
    std::map<QString, QString> kim;
    // A parent row takes part only when both `dkd` and `kim` are filled, so a blank never replaces
    // a value.
    for (const DbfRecord& r : rowsOf(*src))
      if (!r.deleted() && !r.text(sd).trimmed().isEmpty() && !r.text(sm).trimmed().isEmpty())
        kim.emplace(trimmedKey(r, sk), r.text(sm));
    Plan p;
    for (DbfRecord r : rowsOf(*dst)) {
      auto it = kim.find(trimmedKey(r, ck));
      if (it == kim.end() || rtrim(r.text(cm)) == rtrim(it->second)) continue;
      r.set(cm, Value(it->second));
      p.changed.push_back(r);
    }
    return p;
  });
}

bool purposeCodes(ParentTables& parent, CurrentTables& current) {
  DbfTable* src = parent.table(L("sdopkod"));
  DbfTable* dst = current.table(L("sdopkod"));
  if (src == nullptr || dst == nullptr) return true;
  const std::vector<const char*> key{"dopkod", "rasdd", "dkd", "kim"};
  if (dst->recordCount() == 0)
    return apply(*dst, L("sdopkod"), [&] {
      Plan p;
      // Tested again because this also runs under the lock: if another workstation filled the
      // table in the meantime, the plan is empty and no row is entered twice.
      if (dst->recordCount() != 0) return p;
      for (const DbfRecord& r : rowsOf(*src))
        if (!r.deleted()) p.appended.push_back(named(r));
      return p;
    });
  const int so = fieldOf(*src, "ost0"), co = fieldOf(*dst, "ost0");
  const std::vector<int> sk = fieldsOf(*src, key), ck = fieldsOf(*dst, key);
  // Present rows get their balances first and missing ones are appended later with the parent's
  // values. A busy table ends the step before the append.
  if (so >= 0 && co >= 0 && !apply(*dst, L("sdopkod"), [&] {
        std::map<QString, Decimal> ost;
        for (const DbfRecord& r : rowsOf(*src))
          if (!r.deleted()) ost.emplace(trimmedKey(r, sk), r.number(so));
        Plan p;
        for (DbfRecord r : rowsOf(*dst)) {
          auto it = ost.find(trimmedKey(r, ck));
          if (it == ost.end() || r.number(co) == it->second) continue;
          r.set(co, Value(it->second));
          p.changed.push_back(r);
        }
        return p;
      }))
    return false;
  uint32_t live = 0;
  for (const DbfRecord& r : rowsOf(*src))
    if (!r.deleted()) ++live;
  if (live == dst->recordCount()) return true;
  return apply(*dst, L("sdopkod"), [&] { return missingRows(*src, *dst, key, true, false); });
}

// ---- The code synchronisation ----

struct CodeKind {
  const char* table;
  // Each inner list is one place in a row where the code can stand, such as debit and credit. Its
  // fields must follow the order of `key`, as the comparison goes by position and not by name.
  std::vector<std::vector<const char*>> codes;  // the fields of the transferred rows, per code
  std::vector<const char*> key;                 // the classifier's key
  bool overwrite;                               // a present key takes the parent's row
};

// In the order of the write.
const std::vector<CodeKind>& codeKinds() {
  // An empty `codes` list, as for `bspbank`, takes the parent's whole table. In `tsp2n` the key
  // field `rasd` is matched with `rasdd` or `rasdd1` of the rows, and `nomb` of `bchet` with
  // `nbank`. Where `overwrite` is false, a row already present keeps its own data.
  static const std::vector<CodeKind> k{
      {"bspbank", {}, {"nomb"}, true},
      {"bsprk", {{"rk"}, {"rk1"}}, {"rk"}, true},
      {"tsp16", {{"pvid"}, {"pvid1"}}, {"pvid"}, true},
      {"bchet", {{"chet", "nbank"}}, {"chet", "nomb"}, false},
      {"tsp14", {{"st"}, {"st1"}}, {"st"}, true},
      {"tsp12", {{"cst"}, {"cst1"}}, {"cst"}, true},
      {"tsp13", {{"cstv"}, {"cstv1"}}, {"cstv"}, true},
      {"tsp1n", {{"rasdr"}, {"rasdr1"}}, {"rasd"}, true},
      {"tsp2n", {{"rasdd", "dkd", "kim"}, {"rasdd1", "dkd1", "kim1"}}, {"rasd", "dkd", "kim"}, false},
      {"tsp15", {{"ist"}, {"ist1"}}, {"ist"}, true},
      {"bsporg1", {{"nrs", "nomb"}}, {"nrs", "nomb"}, false},
  };
  return k;
}

// A blank first field means that the row has no such code. Blanks in the later fields are allowed
// and form part of the key: a revenue code without `dkd` and `kim` is still looked up.
QString rowCode(const DbfRecord& r, const std::vector<const char*>& fields) {
  if (textOf(r, fields.front()).trimmed().isEmpty()) return QString();
  QString k;
  for (const char* f : fields) k += rtrim(textOf(r, f)) + QChar(0x1f);
  return k;
}

Plan writePlan(DbfTable& t, const CodeKind& kind, const std::vector<NamedRow>& rows) {
  Plan p;
  const std::vector<int> key = fieldsOf(t, kind.key);
  std::map<QString, DbfRecord> present;
  // Rows marked deleted are included, so their keys are not appended again. The first row of a key
  // stands for it.
  for (const DbfRecord& r : rowsOf(t)) present.emplace(wholeKey(r, key), r);
  std::map<uint32_t, DbfRecord> changed;
  for (const NamedRow& row : rows) {
    const QString k = namedKey(row, kind.key);
    auto it = present.find(k);
    if (it == present.end()) {
      p.appended.push_back(row);
      // The planned row is entered under its key, so a second incoming row with the same key is
      // not appended as well.
      DbfRecord n = t.blank();
      fill(n, row);
      present.emplace(k, n);
      continue;
    }
    // Record number 0 stands for a row planned just above, which has no place in the table yet and
    // so cannot be changed there.
    if (!kind.overwrite || it->second.recno() == 0) continue;
    DbfRecord r = it->second;
    if (fill(r, row)) changed[r.recno()] = r;
  }
  // The map is ordered by record number, which gives the ascending order that `Plan::changed` asks
  // for.
  for (auto& [recno, r] : changed) p.changed.push_back(r);
  return p;
}

Plan targetNamesPlan(DbfTable& t, const CollectedCodes& codes) {
  Plan p;
  const int fc = fieldOf(t, "cst"), fi = fieldOf(t, "im"), fd = fieldOf(t, "imdop");
  if (fc < 0 || fi < 0) return p;
  // Goes through the whole table, so names are renewed for target codes that the transferred rows
  // do not use as well.
  for (DbfRecord r : rowsOf(t)) {
    auto it = codes.targetNames.find(r.text(fc).trimmed());
    if (it == codes.targetNames.end()) continue;
    const QByteArray before = r.raw();
    r.set(fi, it->second.first);
    if (fd >= 0) r.set(fd, it->second.second);
    if (r.raw() != before) p.changed.push_back(r);
  }
  return p;
}

}  // namespace

std::vector<DbfRecord> rowsOf(DbfTable& t) {
  // The refresh brings in what others have written, which the second run of a plan in `apply`
  // depends on. The rows come back as copies, including those marked deleted, so callers may write
  // to the table while going through them and must test `deleted()` themselves.
  t.refresh();
  std::vector<DbfRecord> v;
  t.scan([&](const DbfRecord& r) {
    v.push_back(r);
    return true;
  });
  return v;
}

// ---- Tables ----

ParentTables::ParentTables(const QString& realFolder) : folder_(realFolder) {
  // A folder passed in is used as it stands. Otherwise `puth01` is taken, or `puth` when `puth01`
  // is blank, and resolved from its stored form.
  if (folder_.isEmpty()) {
    const QString stored = shell::puth01.get().trimmed().isEmpty() ? shell::puth.get() : shell::puth01.get();
    folder_ = paths::resolve(stored);
  }
}

ParentTables::~ParentTables() = default;

DbfTable* ParentTables::table(const QString& name) {
  const QString key = name.toLower();
  // A table whose file was not found is remembered as null, so the disk is asked once per name.
  // The object keeps ownership of the returned table.
  if (auto it = open_.find(key); it != open_.end()) return it->second.get();
  const QString path = paths::resolveIn(folder_, key + QStringLiteral(".dbf"));
  std::unique_ptr<DbfTable> t;
  if (QFileInfo(path).isFile()) t = DbfTable::open(path, OpenMode::ReadOnly);
  DbfTable* raw = t.get();
  open_.emplace(key, std::move(t));
  return raw;
}

// Pointers handed out by `table` are invalid after this.
void ParentTables::close() { open_.clear(); }

CurrentTables::CurrentTables()
    : folder_(paths::resolve(shell::puth.get())), container_(shell::basebdg.get().trimmed()) {}

CurrentTables::~CurrentTables() = default;

DbfTable* CurrentTables::table(const QString& name) {
  const QString key = name.toLower();
  // A table already open in the session is used as it is, not opened a second time. It belongs to
  // the session, whereas the ones opened below belong to this object.
  if (engine::Cursor* c = shell::WorkAreas::session().find(key)) return &c->table();
  if (auto it = open_.find(key); it != open_.end()) return it->second.get();
  QString path;
  if (!container_.isEmpty()) {
    // The container may place a table elsewhere than in the folder. If it cannot be opened or
    // read, the path stays empty and the folder is used instead.
    try {
      const QString dbc = paths::resolve(container_);
      if (QFileInfo(dbc).isFile()) path = engine::Container::open(dbc, OpenMode::Shared)->tablePath(key);
    } catch (const Error&) {
    }
  }
  if (path.isEmpty() || !QFileInfo(path).isFile()) path = paths::resolveIn(folder_, key + QStringLiteral(".dbf"));
  std::unique_ptr<DbfTable> t;
  if (QFileInfo(path).isFile()) t = DbfTable::open(path, OpenMode::Shared);
  DbfTable* raw = t.get();
  open_.emplace(key, std::move(t));
  return raw;
}

QString busyText(const QString& table) {
  return QStringLiteral("Классификатор ") + table + QStringLiteral(" занят другой станцией. Перенос прерван.");
}

void showBusy(const QString& table) {
  ui::interaction().message(busyText(table), QStringLiteral("Внимание!"), ui::Icon::Warning);
}

// Catches the case where a table is already held when a step opens or reads it; `apply` deals with
// its own lock. The message uses the file's base name in lower case, so `TSP4.DBF` is shown as
// `tsp4`. Other errors pass through.
bool unlessBusy(const std::function<bool()>& step) {
  try {
    return step();
  } catch (const FileInUse& e) {
    showBusy(QFileInfo(e.file()).completeBaseName().toLower());
    return false;
  }
}

// ---- The steps ----

bool syncBeforeTransfer() {
  // The first step that returns false ends the run. Each step writes its own transaction, so what
  // earlier steps wrote stays. New revenue codes come before the opening balances so that the
  // appended rows get theirs as well.
  return unlessBusy([] {
    ParentTables parent;
    CurrentTables current;
    const int year = shell::grgod.get().trimmed().toInt();
    if (!additionalClassification(parent, current) || !okatoOfAccounts(parent, current)) return false;
    // From here on rows marked deleted take part like live rows.
    if (!newRevenueCodes(parent, current) || !openingBalances(parent, current)) return false;
    // Runs after the new codes are in, so `siblingFill` works on the completed table.
    if (DbfTable* tsp2n = current.table(QStringLiteral("tsp2n"))) {
      try {
        siblingFill(*tsp2n);
      } catch (const FileInUse&) {
        showBusy(QStringLiteral("tsp2n"));
        return false;
      }
      // The check comes after several writes: when the field is missing, the transfer stops but
      // the codes and balances already brought over remain.
      if (year >= 2019 && fieldOf(*tsp2n, "kosgu1") < 0) {
        ui::interaction().message(QStringLiteral("Выполните корректировку структуры БД"), QStringLiteral("Возврат"),
                                  ui::Icon::Warning);
        return false;
      }
    }
    return balanceCheck(parent, current) && kindsOfFunds(parent, current) && purposeCodes(parent, current);
  });
}

bool completeRevenueCodes(const std::vector<DbfRecord>& rows, int* appended) {
  // Set first, so that an early return or a busy table reports 0.
  if (appended) *appended = 0;
  return unlessBusy([&] {
    CurrentTables current;
    DbfTable* dst = current.table(QStringLiteral("tsp2n"));
    if (dst == nullptr) return true;
    const std::vector<int> ck = fieldsOf(*dst, kRevenueKey);
    auto plan = [&] {
      QSet<QString> have;
      // Rows marked deleted count as present, so their codes are not appended again.
      for (const DbfRecord& r : rowsOf(*dst)) have.insert(wholeKey(r, ck));
      Plan p;
      for (const DbfRecord& r : rows) {
        const QString rasd = textOf(r, "rasdd");
        if (rasd.trimmed().isEmpty()) continue;
        const QString dkd = textOf(r, "dkd"), kim = textOf(r, "kim");
        // Must have the same form as `wholeKey` over `kRevenueKey`: `rasd`, `dkd`, `kim`, each
        // without trailing blanks and closed by the mark.
        const QString k = rtrim(rasd) + QChar(0x1f) + rtrim(dkd) + QChar(0x1f) + rtrim(kim) + QChar(0x1f);
        if (have.contains(k)) continue;
        have.insert(k);
        p.appended.push_back({{L("rasd"), Value(rasd)}, {L("dkd"), Value(dkd)}, {L("kim"), Value(kim)}});
      }
      return p;
    };
    // Counted before the write, because afterwards the same plan finds the keys present and would
    // give 0.
    const size_t n = plan().appended.size();
    if (!apply(*dst, QStringLiteral("tsp2n"), plan)) return false;
    if (appended) *appended = static_cast<int>(n);
    return true;
  });
}

CollectedCodes collectCodes(const std::vector<DbfRecord>& rows) {
  CollectedCodes out;
  ParentTables parent;
  for (const CodeKind& kind : codeKinds()) {
    DbfTable* src = parent.table(L(kind.table));
    if (src == nullptr) continue;
    // Gathers the codes that occur in the rows, from either side where the kind lists two places,
    // so that only classifier rows in use are copied below.
    QSet<QString> used;
    for (const DbfRecord& r : rows)
      for (const auto& fields : kind.codes) {
        const QString code = rowCode(r, fields);
        if (!code.isEmpty()) used.insert(code);
      }
    const std::vector<int> key = fieldsOf(*src, kind.key);
    QSet<QString> taken;
    std::vector<NamedRow>& into = out.rows[L(kind.table)];
    for (const DbfRecord& r : rowsOf(*src)) {
      const QString k = wholeKey(r, key);
      // The parent's first row for a key is taken and later ones are passed over. A kind without
      // `codes` skips the test for use.
      if (taken.contains(k) || (!kind.codes.empty() && !used.contains(k))) continue;
      taken.insert(k);
      into.push_back(named(r));
    }
    if (QLatin1String(kind.table) == QLatin1String("tsp12")) {
      const int fc = fieldOf(*src, "cst"), fi = fieldOf(*src, "im"), fd = fieldOf(*src, "imdop");
      if (fc < 0 || fi < 0) continue;
      out.haveTargetNames = true;
      // Covers all live parent rows with a filled `im`, not just the codes in use, because
      // `targetNamesPlan` renews names throughout the current table.
      for (const DbfRecord& r : rowsOf(*src))
        if (!r.deleted() && !r.text(fi).trimmed().isEmpty())
          out.targetNames.emplace(r.text(fc).trimmed(),
                                  std::make_pair(r.get(fi), fd >= 0 ? r.get(fd) : Value(QString())));
    }
  }
  // The parent tables can be closed here because `out` holds names and values, not records that
  // refer to a table.
  parent.close();
  return out;
}

bool writeCollectedCodes(const CollectedCodes& codes, int workingCopyRows) {
  if (workingCopyRows <= 0) return true;
  return unlessBusy([&] {
    CurrentTables current;
    // Tables are written one by one in the order of `codeKinds`. When one is busy, the ones before
    // it stay written and the ones after it are not touched.
    for (const CodeKind& kind : codeKinds()) {
      const QString name = L(kind.table);
      DbfTable* dst = current.table(name);
      if (dst == nullptr) continue;
      auto it = codes.rows.find(name);
      if (it != codes.rows.end() && !it->second.empty())
        if (!apply(*dst, name, [&] { return writePlan(*dst, kind, it->second); })) return false;
      // Comes after the rows of `tsp12` are written, so that rows just appended get their names
      // too and the names set here are the ones that remain.
      if (name == QLatin1String("tsp12") && codes.haveTargetNames)
        if (!apply(*dst, name, [&] { return targetNamesPlan(*dst, codes); })) return false;
    }
    return true;
  });
}

bool updateCorrespondences(const std::vector<DbfRecord>& rows) {
  return unlessBusy([&] {
    CurrentTables current;
    DbfTable* tsp4 = current.table(QStringLiteral("tsp4"));
    DbfTable* tsp2n = current.table(QStringLiteral("tsp2n"));
    const std::vector<const char*> pair{"nd", "prd", "nk", "prk"};
    if (tsp4 != nullptr && tsp2n != nullptr && fieldOf(*tsp2n, "kosgu") >= 0) {
      const std::vector<int> key = fieldsOf(*tsp4, pair);
      auto plan = [&] {
        QSet<QString> have;
        // Correspondences marked deleted count as present. One that the last step marked in an
        // earlier run is therefore not appended again.
        for (const DbfRecord& r : rowsOf(*tsp4)) have.insert(wholeKey(r, key));
        Plan p;
        for (const DbfRecord& r : rows) {
          // The field positions are looked up for each row, as they depend on the table the row
          // came from. The row must have a table.
          const QString k = wholeKey(r, fieldsOf(*r.table(), pair));
          if (have.contains(k)) continue;
          have.insert(k);
          // The whole line is handed over; `fill` then takes just the fields that `tsp4` has.
          p.appended.push_back(named(r));
        }
        return p;
      };
      if (!apply(*tsp4, QStringLiteral("tsp4"), plan)) return false;
    }
    // The chart of accounts: positions 2 to 9 of each account with its section.
    DbfTable* pbch = current.table(QStringLiteral("pbch"));
    QSet<QString> chart;
    bool anyLive = false;
    if (pbch != nullptr) {
      const int fb = fieldOf(*pbch, "bch"), fr = fieldOf(*pbch, "rasdel");
      for (const DbfRecord& r : rowsOf(*pbch)) {
        anyLive = anyLive || !r.deleted();
        // The account is padded or cut to 9 characters before positions 2 to 9 are taken, and one
        // character of the section follows. Account 140120211 with section 1 gives `401202111`.
        chart.insert(textOf(r, fb).leftJustified(9, QLatin1Char(' '), true).mid(1, 8) +
                     textOf(r, fr).leftJustified(1, QLatin1Char(' '), true));
      }
    }
    // Stops before the deletion step, since with an empty chart no account would be found and each
    // correspondence would be marked deleted. A missing `pbch` ends here too. Correspondences
    // appended above stay.
    if (!anyLive) {
      ui::interaction().message(QStringLiteral("План счетов пуст. Выполните обновление плана счетов"),
                                QStringLiteral("Внимание!"));
      return false;
    }
    if (tsp4 == nullptr) return true;
    const int nd = fieldOf(*tsp4, "nd"), prd = fieldOf(*tsp4, "prd"), nk = fieldOf(*tsp4, "nk"),
              prk = fieldOf(*tsp4, "prk");
    // Builds the same nine characters as the entries of `chart`; the two must be cut and padded
    // alike, or valid accounts would not be found.
    auto side = [](const QString& account, const QString& kind) {
      return account.leftJustified(9, QLatin1Char(' '), true).mid(1, 8) + kind.leftJustified(1, QLatin1Char(' '), true);
    };
    return apply(*tsp4, QStringLiteral("tsp4"), [&] {
      Plan p;
      for (const DbfRecord& r : rowsOf(*tsp4)) {
        if (r.deleted()) continue;
        const QString d = textOf(r, prd), k = textOf(r, prk);
        // Both sides must hold: one blank kind, or one account missing from the chart under its
        // section, is enough to mark the row. Rows appended in the first part are checked as well.
        if (d.trimmed().isEmpty() || k.trimmed().isEmpty() || !chart.contains(side(textOf(r, nd), d)) ||
            !chart.contains(side(textOf(r, nk), k)))
          p.deleted.push_back(r.recno());
      }
      return p;
    });
  });
}

}  // namespace orve::statement
