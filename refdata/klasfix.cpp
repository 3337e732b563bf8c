/*
 * Brings the accounting classifiers into line with related tables: old accounts get a new first
 * digit, kinds and names are filled from the chart, used codes are marked, expense codes take
 * their revenue pairs, and correspondences are converted to the 2011 chart. sdopkodOffer,
 * tsp4FixUps and klassifClosing are installed as hooks by registerFixUps and take their context
 * from shared shell variables and open work areas. They settle conditions, questions and messages,
 * then hand the row work to functions that receive their tables as arguments. Those mostly scan
 * first to build a lookup in memory and then write under a file lock.
 */
#include "refdata/klasfix.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <map>
#include <set>

#include "platform/core/paths.h"
#include "platform/dbf/journal.h"
#include "platform/engine/container.h"
#include "platform/ui/interaction.h"
#include "refdata/klasmerge.h"
#include "refdata/klassif.h"
#include "refdata/mprbrw.h"
#include "refdata/swaprows.h"
#include "shell/areas.h"
#include "shell/browsekit.h"
#include "shell/state.h"

namespace orve::refdata {

using namespace orve::shell;

namespace {

// Positions count from 1, so chars("abcdef", 2, 3) gives "bcd". A range running past the end gives
// a shorter or empty string, which callers rely on when a code is short.
QString chars(const QString& s, int from, int n) { return s.mid(from - 1, n); }
// Takes off trailing spaces and nothing else; leading spaces stay, because character positions in
// the codes matter.
QString trimmedRight(QString s) {
  while (s.endsWith(u' ')) s.chop(1);
  return s;
}

// The real path of a table of the database: from the container, else the database folder.
QString tablePath(const QString& name) {
  // A container that cannot be opened is not an error here: the exception is swallowed and the
  // path is built from `puth`. The same fallback serves a container that lacks the table. `puth`
  // is joined to the name as it stands, so it has to bring its own separator.
  try {
    auto c = engine::Container::open(paths::resolve(basebdg.get()), OpenMode::Shared);
    if (c->hasTable(name)) return c->tablePath(name);
  } catch (const Error&) {
  }
  return paths::resolve(puth.get() + name + QStringLiteral(".dbf"));
}

void warn(const Error& e, const QString& title = QStringLiteral("Сообщение")) {
  ui::interaction().message(e.text() + (e.file().isEmpty() ? QString() : u'\n' + e.file()), title, ui::Icon::Warning);
}

// A value that is not an old budget account comes back unchanged, so this can be applied to both
// halves of a pair without testing them first: "01234567890" becomes "11234567890", while "0123"
// stays.
QString firstDigit(const QString& v) { return oldBudgetAccount(v) ? u'1' + v.mid(1) : v; }

}  // namespace

// ---- Target codes ----

std::vector<uint32_t> threeCharacterCodes(DbfTable& t) {
  // Gives record numbers instead of changing rows, so the caller can ask the user before it takes
  // a lock. A table without `dopkod` gives an empty list, the same as a table with nothing to
  // remove.
  std::vector<uint32_t> out;
  const int f = t.fieldIndex(QStringLiteral("dopkod"));
  if (f < 0) return out;
  t.scan([&](const DbfRecord& r) {
    if (!r.deleted() && r.text(f).trimmed().size() == 3) out.push_back(r.recno());
    return true;
  });
  return out;
}

void sdopkodOffer() {
  // The offer is made only while `klnomo` is blank; tsp4FixUps has the same condition.
  if (!klnomo.get().trimmed().isEmpty()) return;
  try {
    auto t = DbfTable::open(tablePath(QStringLiteral("sdopkod")), OpenMode::Shared);
    const std::vector<uint32_t> rows = threeCharacterCodes(*t);
    if (rows.empty()) return;
    if (!ui::interaction().confirm(QStringLiteral("Удалить коды цели длиной 3 знака?"), QString(), true)) return;
    // The lock is taken after the answer, so other stations do not wait on an open question. Rows
    // are marked deleted, not removed, and their record numbers therefore stay valid through the
    // loop.
    writeUnderFileLock(*t, [&] {
      for (uint32_t n : rows) t->setDeleted(n, true);
    });
    ui::interaction().message(QStringLiteral("Удаление выполнено. Выполните в Сервисе \"Проверку базы данных и таблиц\""));
  } catch (const Error& e) {
    warn(e);
  }
}

// ---- Correspondences ----

bool oldBudgetAccount(const QString& a) { return a.startsWith(u'0') && a.trimmed().size() > 10; }

// Decides whether the question in tsp4FixUps is asked at all. Just `nd` and `nk` are examined, not
// `nd1` and `nk1`, and rows marked deleted count too. A row that firstDigitChange had to leave
// because its new pair was taken still answers true here.
bool needsFirstDigit(DbfTable& t) {
  const int nd = t.requireField(QStringLiteral("nd")), nk = t.requireField(QStringLiteral("nk"));
  bool found = false;
  t.scan([&](const DbfRecord& r) {
    found = oldBudgetAccount(r.text(nd)) || oldBudgetAccount(r.text(nk));
    // Returning false ends the scan, so it stops at the first old account.
    return !found;
  });
  return found;
}

// Converts the correspondences together with the tables that repeat their accounts. The result
// counts rows whose `nd`/`nk` pair was converted; rows where just `nd1` or `nk1` changed, and rows
// of the other tables, are not in it.
int firstDigitChange(DbfTable& t, const QString& folder) {
  struct Other {
    const char* file;
    const char* field;
  };
  static const Other others[] = {{"ispol/kg00.dbf", "ndnk"}, {"ispol/ustdolg.dbf", "ndnk"}, {"tsps.dbf", "bch"},
                                 {"ispol/ved00.dbf", "ndnk"}, {"ispol/ctab.dbf", "nd"}};
  // `files` and `fields` run in parallel: a table without the column still gets an entry, with
  // index -1, and is skipped when writing. Absent files get no entry in either.
  std::vector<std::unique_ptr<DbfTable>> files;
  std::vector<int> fields;
  for (const Other& o : others) {
    const QString path = paths::resolveIn(folder, QString::fromLatin1(o.file));
    if (path.isEmpty() || !QFileInfo::exists(path)) continue;
    try {
      files.push_back(DbfTable::open(path, OpenMode::Shared));
    } catch (const FileInUse&) {
      // All files are opened before anything is written, so one held by another station stops the
      // conversion with no row changed. The path travels with the error for the caller's message.
      throw FileInUse(QStringLiteral("Файл занят другой станцией."), path);
    }
    fields.push_back(files.back()->fieldIndex(QString::fromLatin1(o.field)));
  }
  std::vector<DbfTable*> all{&t};
  for (auto& f : files) all.push_back(f.get());
  const int nd = t.requireField(QStringLiteral("nd")), nk = t.requireField(QStringLiteral("nk"));
  const int nd1 = t.fieldIndex(QStringLiteral("nd1")), nk1 = t.fieldIndex(QStringLiteral("nk1"));
  int converted = 0;
  // All the tables are locked together, so the correspondences and the accounts copied elsewhere
  // change under one hold.
  writeUnderFileLocks(all, [&] {
    const uint32_t n = t.recordCount();
    // Number of rows holding each pair, deleted ones included. It has to be complete before the
    // second pass, since a row may clash with one further down the table.
    std::map<std::pair<QString, QString>, int> pairs;
    for (uint32_t i = 1; i <= n; ++i) {
      const DbfRecord r = t.read(i);
      ++pairs[{trimmedRight(r.text(nd)), trimmedRight(r.text(nk))}];
    }
    for (uint32_t i = 1; i <= n; ++i) {
      DbfRecord r = t.read(i);
      bool changed = false;
      // These two are not part of the pair, so they are converted whether or not the pair can be.
      for (int f : {nd1, nk1})
        if (f >= 0 && oldBudgetAccount(r.text(f))) {
          r.set(f, Value(firstDigit(r.text(f))));
          changed = true;
        }
      const QString d = trimmedRight(r.text(nd)), k = trimmedRight(r.text(nk));
      if (oldBudgetAccount(d) || oldBudgetAccount(k)) {
        const std::pair<QString, QString> to{firstDigit(d), firstDigit(k)};
        // A pair is converted only when no row has the result yet. With rows (01234567890, 5) and
        // (11234567890, 5) the first stays as it is, because converting it would repeat the
        // second. Of two rows with the same old pair, the first is converted and raises the count
        // to 1, which holds the second back.
        if (pairs[to] == 0) {
          --pairs[{d, k}];
          ++pairs[to];
          r.set(nd, Value(to.first));
          r.set(nk, Value(to.second));
          changed = true;
          ++converted;
        }
      }
      if (changed) t.write(r);
    }
    for (size_t i = 0; i < files.size(); ++i) {
      DbfTable& f = *files[i];
      if (fields[i] < 0) continue;
      const uint32_t count = f.recordCount();
      for (uint32_t j = 1; j <= count; ++j) {
        DbfRecord r = f.read(j);
        const QString v = r.text(fields[i]);
        // There is no uniqueness check for these tables: each old account in the column is
        // converted.
        if (!oldBudgetAccount(v)) continue;
        r.set(fields[i], Value(firstDigit(v)));
        f.write(r);
      }
    }
  });
  return converted;
}

// Fills blank kinds (`prd`, `prk`) and a blank `im` from the chart `pbch`; values already present
// are left alone. Returns the number of rows written.
int codeKinds(DbfTable& t, DbfTable& pbch) {
  const int bch = pbch.requireField(QStringLiteral("bch")), rasdel = pbch.fieldIndex(QStringLiteral("rasdel"));
  const int iskl = pbch.requireField(QStringLiteral("iskl")), pim = pbch.requireField(QStringLiteral("im"));
  std::map<QString, std::pair<QString, QString>> chart;  // key → iskl, im
  pbch.scan([&](const DbfRecord& r) {
    // emplace keeps the first undeleted row of a repeated key. The map's sorted order is what
    // makes the prefix search below work.
    if (!r.deleted()) chart.emplace(r.text(bch) + (rasdel >= 0 ? r.text(rasdel) : QString()), std::pair{r.text(iskl).trimmed(), r.text(pim)});
    return true;
  });
  auto rowOf = [&](const QString& account) -> const std::pair<QString, QString>* {
    // The account's first character is replaced by 0 and characters 2 to 12 are kept, so "12345"
    // is looked up as "02345". The first chart key not less than the prefix is the match if it
    // begins with the prefix; otherwise no key does.
    const QString prefix = trimmedRight(u'0' + chars(account, 2, 11));
    // A blank account shrinks to "0", which would match the first chart key starting with 0, so it
    // is turned away.
    if (prefix.size() < 2) return nullptr;
    auto it = chart.lower_bound(prefix);
    return it != chart.end() && it->first.startsWith(prefix) ? &it->second : nullptr;
  };
  const int im = t.requireField(QStringLiteral("im"));
  struct Side {
    int account, kind;
  };
  const Side sides[] = {{t.requireField(QStringLiteral("nd")), t.requireField(QStringLiteral("prd"))},
                        {t.requireField(QStringLiteral("nk")), t.requireField(QStringLiteral("prk"))}};
  int changed = 0;
  writeUnderFileLock(t, [&] {
    const uint32_t n = t.recordCount();
    for (uint32_t i = 1; i <= n; ++i) {
      DbfRecord r = t.read(i);
      bool dirty = false;
      // The `nd` side goes first, so when both sides could supply a name the one from `nd` is
      // taken: `im` is no longer blank when `nk` comes round.
      for (const Side& s : sides) {
        const auto* row = rowOf(r.text(s.account));
        if (!row) continue;
        if ((row->first == u"1" || row->first == u"2" || row->first == u"3") && r.text(s.kind).trimmed().isEmpty()) {
          r.set(s.kind, Value(row->first));
          dirty = true;
        }
        // Read again after the step above, so a kind filled a moment ago already counts. Kinds 1
        // and 2 bring a name; 3 does not.
        const QString kind = r.text(s.kind).trimmed();
        if (r.text(im).trimmed().isEmpty() && (kind == u"1" || kind == u"2") && !row->second.trimmed().isEmpty()) {
          r.set(im, Value(row->second.left(200)));
          dirty = true;
        }
      }
      if (dirty) {
        t.write(r);
        ++changed;
      }
    }
  });
  return changed;
}

void tsp4FixUps() {
  engine::Cursor* c = WorkAreas::session().find(QStringLiteral("tsp4"));
  // Works on the open `tsp4` area and does nothing when there is none.
  if (!c || !klnomo.get().trimmed().isEmpty()) return;
  DbfTable& t = c->table();
  try {
    if (needsFirstDigit(t) &&
        ui::interaction().confirm(QStringLiteral("Заменить в первой позиции 0 на 1 для бюджетных счетов?    После замены "
                                                 "необходимо установить отчётный месяц ЯНВАРЬ и пересчитать главную книгу по "
                                                 "текущий месяц."),
                                  QStringLiteral("Выход"), false)) {
      // The `td01` area is closed before the conversion and is not reopened here.
      WorkAreas::session().close(QStringLiteral("td01"));
      firstDigitChange(t, paths::resolve(puth.get()));
    }
  } catch (const Error& e) {
    ui::interaction().message(e.text() + QStringLiteral("\n") + QFileInfo(e.file()).fileName() +
                                  QStringLiteral("\nЗамена не выполнена."),
                              QStringLiteral("Выход"), ui::Icon::Warning);
  }
  // A separate try, so the kinds are filled even when the digit was declined or its replacement
  // failed.
  try {
    // An already open `pbch` area is borrowed; otherwise the table is opened here, and `own` must
    // outlive the codeKinds call because `pbch` points into it.
    std::unique_ptr<DbfTable> own;
    DbfTable* pbch = nullptr;
    if (engine::Cursor* p = WorkAreas::session().find(QStringLiteral("pbch"))) pbch = &p->table();
    else {
      own = DbfTable::open(tablePath(QStringLiteral("pbch")), OpenMode::Shared);
      pbch = own.get();
    }
    codeKinds(t, *pbch);
  } catch (const Error& e) {
    warn(e);
  }
  // The rows were changed through the table under the cursor, so it is refreshed before the cursor
  // goes back to the top.
  t.refresh();
  c->goTop();
}

// ---- Used codes ----

int usedCodeMarks(DbfTable& t, const QString& codeField, DbfTable& td01, const QString& debitField, const QString& creditField) {
  // Writes the row's own code into `kod` when `td01` uses it and blanks `kod` when it does not.
  // The result counts the rows in use, including those that were already marked and needed no
  // write.
  const int code = t.requireField(codeField), kod = t.requireField(QStringLiteral("kod"));
  const int debit = td01.requireField(debitField), credit = td01.requireField(creditField);
  std::set<QString> used;
  td01.scan([&](const DbfRecord& r) {
    if (r.deleted()) return true;
    const QString c = r.text(credit).trimmed();
    const QString d = r.text(debit).trimmed();
    // One code is taken per posting: the credit field if filled, the debit field otherwise. Credit
    // "12" with debit "34" marks 12 alone; a blank credit with debit "34" marks 34.
    if (!c.isEmpty()) used.insert(c);
    else if (!d.isEmpty()) used.insert(d);
    return true;
  });
  int marked = 0;
  writeUnderFileLock(t, [&] {
    const uint32_t n = t.recordCount();
    for (uint32_t i = 1; i <= n; ++i) {
      DbfRecord r = t.read(i);
      const QString value = r.text(code).trimmed();
      // A deleted row wants a blank mark, so an earlier one is cleared. Blank codes never enter
      // `used` and thus are not marked.
      const QString want = !r.deleted() && used.count(value) ? r.text(code) : QString();
      if (!want.isEmpty()) ++marked;
      // Rows that already hold the right mark are not written again.
      if (r.text(kod).trimmed() == want.trimmed()) continue;
      r.set(kod, Value(want));
      t.write(r);
    }
  });
  return marked;
}

// Nothing returned means that the table has no `kosgu1` column; 0 means that the column is there
// but blank throughout, or that nothing needed changing. klassifClosing shows its message on the
// first case alone.
std::optional<int> kosguSpread(DbfTable& t) {
  const int k1 = t.fieldIndex(QStringLiteral("kosgu1"));
  if (k1 < 0) return std::nullopt;
  const int rasd = t.requireField(QStringLiteral("rasd")), kosgu = t.requireField(QStringLiteral("kosgu"));
  // Two codes belong together when characters 4 to 13 and 18 to 20 agree; the first three
  // characters and those between the parts are ignored.
  auto part = [](const QString& code) { return chars(code, 4, 10) + u'|' + chars(code, 18, 3); };
  std::map<QString, QString> mapping;
  bool any = false;
  t.scan([&](const DbfRecord& r) {
    const QString v = r.text(k1).trimmed();
    any = any || !v.isEmpty();
    // Rows whose `rasd` begins with 000 act as patterns for the others; the first pattern of a
    // repeated part wins.
    if (!v.isEmpty() && r.text(rasd).startsWith(QStringLiteral("000"))) mapping.emplace(part(r.text(rasd)), r.text(k1));
    return true;
  });
  if (!any) return 0;
  int changed = 0;
  writeUnderFileLock(t, [&] {
    const uint32_t n = t.recordCount();
    for (uint32_t i = 1; i <= n; ++i) {
      DbfRecord r = t.read(i);
      bool dirty = false;
      auto it = mapping.find(part(r.text(rasd)));
      // The pattern replaces a different `kosgu1` even when that one is filled.
      if (it != mapping.end() && r.text(k1) != it->second) {
        r.set(k1, Value(it->second));
        dirty = true;
      }
      // Taken after the pattern is applied, so a value just received can go on into a blank
      // `kosgu`. A single value such as "5" is copied; a list such as "5,6" leaves no one choice
      // and is not.
      const QString list = r.text(k1).trimmed();
      if (r.text(kosgu).trimmed().isEmpty() && !list.isEmpty() && !list.contains(u',')) {
        r.set(kosgu, Value(list));
        dirty = true;
      }
      if (dirty) {
        t.write(r);
        ++changed;
      }
    }
  });
  return changed;
}

// ---- Expense codes paired with revenue codes ----

std::optional<int> borgkodPairing(const QString& path, DbfTable& tsp2n, const QString& year) {
  // The last two characters, compared with characters 26 and 27 of `dkd`: for "2024", rows with
  // "24" there are taken.
  const QString yy = year.trimmed().right(2);
  const int rasd = tsp2n.requireField(QStringLiteral("rasd")), rdkd = tsp2n.requireField(QStringLiteral("dkd"));
  std::map<QString, QString> revenue;  // trimmed rasd + first 23 characters of dkd → dkd
  tsp2n.scan([&](const DbfRecord& r) {
    const QString d = r.text(rdkd);
    if (!r.deleted() && d.contains(u'-') && chars(d, 26, 2) == yy) revenue.emplace(r.text(rasd).trimmed() + d.left(23), d);
    return true;
  });
  if (revenue.empty()) return std::nullopt;
  // Exclusive use is asked only when a marked row has a revenue code to take: a workstation
  // merely browsing the expense codes is no reason to warn.
  {
    auto shared = DbfTable::open(path, OpenMode::ReadOnly);
    const int rasdd = shared->requireField(QStringLiteral("rasdd")), dkd = shared->requireField(QStringLiteral("dkd"));
    // The two conditions may be met by different rows: one holding "-00000-", and one whose code
    // differs from its revenue code. The scan stops once both are found.
    bool marked = false, pairs = false;
    shared->scan([&](const DbfRecord& r) {
      marked = marked || r.text(dkd).contains(QStringLiteral("-00000-"));
      auto it = revenue.find(r.text(rasdd).trimmed() + r.text(dkd).left(23));
      pairs = pairs || (it != revenue.end() && r.text(dkd) != it->second);
      return !(marked && pairs);
    });
    if (!marked || !pairs) return std::nullopt;
  }
  int corrected = 0;
  // The shared handle above is closed by now, so it does not stand in the way of the rewrite.
  const bool replaced = rewriteTable(path, [&](DbfTable& old, DbfTable& out) {
    const int rasdd = old.requireField(QStringLiteral("rasdd")), dkd = old.requireField(QStringLiteral("dkd"));
    // Looked up afresh, since the table could have changed between the check and this opening.
    bool marked = false;
    old.scan([&](const DbfRecord& r) {
      marked = r.text(dkd).contains(QStringLiteral("-00000-"));
      return !marked;
    });
    if (!marked || revenue.empty()) return false;
    const uint32_t n = old.recordCount();
    // All rows are copied in record order with their deletion marks. Any row with a matching key
    // takes the revenue code, not just those with "-00000-"; as the first 23 characters are part
    // of the key, the difference lies after them.
    for (uint32_t i = 1; i <= n; ++i) {
      const DbfRecord r = old.read(i);
      DbfRecord to = out.blank();
      for (int f = 0; f < old.fieldCount(); ++f) to.set(f, r.get(f));
      auto it = revenue.find(r.text(rasdd).trimmed() + r.text(dkd).left(23));
      if (it != revenue.end()) {
        if (r.text(dkd) != it->second) ++corrected;
        to.set(dkd, Value(it->second));
      }
      to.setDeleted(r.deleted());
      out.append(to);
    }
    return true;
  });
  if (!replaced) return std::nullopt;
  return corrected;
}

// ---- Closing ----

void klassifClosing() {
  klassifStripMarkers();
  const QString table = basa.get().trimmed().toUpper();
  engine::Cursor* c = WorkAreas::session().find(rbasa.get());
  if (!c || (table != u"TSP2N" && table != u"TSP15")) return;
  const bool menu = l_vib.get() == 0;
  // Pairing is skipped while `opinf` is open. The session's own `borgkod` area is closed first,
  // because otherwise it would itself keep the file busy for the rewrite.
  if (table == u"TSP2N" && !WorkAreas::session().isOpen(QStringLiteral("opinf"))) {
    WorkAreas::session().close(QStringLiteral("borgkod"));
    try {
      borgkodPairing(tablePath(QStringLiteral("borgkod")), c->table(), grgod.get());
    } catch (const FileInUse&) {
      ui::interaction().message(QString::fromUtf8(kBorgkodBusy), QStringLiteral("Сообщение"), ui::Icon::Warning);
    } catch (const Error& e) {
      warn(e);
    }
  }
  // What follows, the marks and the `kosgu` values, is done only when `l_vib` is 0.
  if (!menu) return;
  c->setFilter({});
  c->setOrder(QString());
  WorkAreas::session().close(QStringLiteral("td01"));
  try {
    auto td01 = DbfTable::open(tablePath(QStringLiteral("td01")), OpenMode::Shared);
    if (table == u"TSP15") {
      usedCodeMarks(c->table(), QStringLiteral("ist"), *td01, QStringLiteral("ist"), QStringLiteral("ist1"));
      return;
    }
    usedCodeMarks(c->table(), QStringLiteral("rasd"), *td01, QStringLiteral("rasdd"), QStringLiteral("rasdd1"));
    // The test is on the optional, not on the number: a result of 0 shows no message.
    if (grgod.get().trimmed().toInt() >= 2019 && !kosguSpread(c->table())) ui::interaction().message(QString::fromUtf8(kNoKosgu1));
  } catch (const Error& e) {
    warn(e);
  }
}

// ---- Conversion to the chart of 2011 ----

bool ptsp4(const QString& tsp4Path, DbfTable& pbchv, const QString& td01Path, const QString& workFolder,
           const std::function<bool(DbfTable&)>& show) {
  // Decides between two ways of replacing: with any record in `td01` the table is corrected in
  // place and its rows are kept; with none, or with no such file, it is rebuilt from the converted
  // rows.
  bool postings = false;
  if (QFileInfo::exists(td01Path)) {
    auto td = DbfTable::open(td01Path, OpenMode::Shared);
    postings = td->recordCount() > 0;
  }
  const int bchst = pbchv.requireField(QStringLiteral("bchst")), bch = pbchv.requireField(QStringLiteral("bch"));
  std::map<QString, QString> map;  // characters 2-9 of the old account → new account
  pbchv.scan([&](const DbfRecord& r) {
    if (!r.deleted() && !r.text(bchst).trimmed().isEmpty()) map.emplace(chars(r.text(bchst), 2, 8), r.text(bch).trimmed());
    return true;
  });
  // Characters 2 to 9 are swapped while the first character and everything from the tenth on stay.
  // If "ABCDEFGH" maps to "0PQRSTUVW", then "1ABCDEFGHxyz" becomes "1PQRSTUVWxyz". A blank or
  // unmapped account gives an empty string, which later means not converted.
  auto converted = [&](const QString& v) -> QString {
    if (v.trimmed().isEmpty()) return QString();
    auto it = map.find(chars(v, 2, 8));
    if (it == map.end()) return QString();
    return v.left(1) + it->second.mid(1) + v.mid(9);
  };
  const QString q30Path = QDir(workFolder).filePath(QStringLiteral("q30.dbf"));
  static const char* const kSides[] = {"nd", "nk", "nd1", "nk1"};
  std::unique_ptr<DbfTable> q30;
  {
    // The block closes the source before the exclusive opening or the rewrite further down.
    auto src = DbfTable::open(tsp4Path, OpenMode::Shared);
    std::vector<DbfField> fields = src->fields();
    for (const char* s : kSides) fields.push_back(DbfField::C(QString::fromLatin1(s) + QStringLiteral("_11"), 14));
    QFile::remove(q30Path);
    q30 = DbfTable::create(q30Path, fields);
    src->scan([&](const DbfRecord& r) {
      if (r.deleted()) return true;
      DbfRecord to = q30->blank();
      for (int f = 0; f < src->fieldCount(); ++f) to.set(f, r.get(f));
      for (const char* s : kSides) {
        const int f = src->fieldIndex(QString::fromLatin1(s));
        if (f >= 0) to.set(QString::fromLatin1(s) + QStringLiteral("_11"), Value(converted(r.text(f))));
      }
      q30->append(to);
      return true;
    });
  }
  // The work table is handed over before anything in `tsp4` changes. The new accounts and deletion
  // marks are read from it afterwards, so edits made there take effect, and a refusal leaves the
  // classifier untouched.
  if (!show(*q30)) return false;
  auto fresh = [&](const DbfRecord& r, const char* s) { return r.get(QString::fromLatin1(s) + QStringLiteral("_11")).text().trimmed(); };
  const QString stamp = klientStamp();
  if (postings) {
    std::unique_ptr<DbfTable> t;
    try {
      t = DbfTable::open(tsp4Path, OpenMode::Exclusive);
    } catch (const Error&) {
      ui::interaction().message(QStringLiteral("Классификатор корреспонденций счетов используется."), QStringLiteral("Прерывание"),
                                ui::Icon::Warning);
      return false;
    }
    const int nd = t->requireField(QStringLiteral("nd")), nk = t->requireField(QStringLiteral("nk")), im = t->requireField(QStringLiteral("im"));
    writeUnderFileLock(*t, [&] {
      const uint32_t n = t->recordCount();
      // Old pair to its first record. It is filled before any account changes, so a row converted
      // below cannot be found again under its new pair.
      std::map<std::pair<QString, QString>, uint32_t> byPair;
      for (uint32_t i = 1; i <= n; ++i) {
        DbfRecord r = t->read(i);
        byPair.emplace(std::pair{r.text(nd).trimmed(), r.text(nk).trimmed()}, i);
        // Each row is first marked with "? "; the second pass takes the mark off the rows it
        // converts, and it stays on the rest.
        r.set(im, Value(QStringLiteral("? ") + r.text(im)));
        t->write(r);
      }
      q30->scan([&](const DbfRecord& q) {
        // Both main accounts must have a new value; a row with one of them missing is left with
        // its mark.
        if (q.deleted() || fresh(q, "nd").isEmpty() || fresh(q, "nk").isEmpty()) return true;
        auto it = byPair.find({q.get(QStringLiteral("nd")).text().trimmed(), q.get(QStringLiteral("nk")).text().trimmed()});
        if (it == byPair.end()) return true;
        DbfRecord r = t->read(it->second);
        for (const char* s : kSides) {
          const int f = t->fieldIndex(QString::fromLatin1(s));
          if (f >= 0 && !fresh(q, s).isEmpty()) r.set(f, Value(fresh(q, s)));
        }
        const QString name = r.text(im);
        // Cutting after the last question mark also removes marks left by earlier runs: "? ? Name"
        // becomes "Name".
        r.set(im, Value(name.mid(name.lastIndexOf(u'?') + 1).trimmed()));
        t->write(r);
        return true;
      });
    });
    ui::interaction().wait(QStringLiteral("Идет замена"), 0.2, true);
    return true;
  }
  try {
    rewriteTable(tsp4Path, [&](DbfTable& old, DbfTable& out) {
      // Rows are collected in memory because they have to be sorted before being appended. Those
      // without both new accounts are left out of the new table.
      std::vector<DbfRecord> rows;
      q30->scan([&](const DbfRecord& q) {
        if (q.deleted() || fresh(q, "nd").isEmpty() || fresh(q, "nk").isEmpty()) return true;
        DbfRecord to = out.blank();
        for (int f = 0; f < old.fieldCount(); ++f) to.set(f, q.get(old.field(f).name));
        for (const char* s : kSides) {
          const int f = out.fieldIndex(QString::fromLatin1(s));
          if (f >= 0 && !fresh(q, s).isEmpty()) to.set(f, Value(fresh(q, s)));
        }
        if (out.fieldIndex(QStringLiteral("klient")) >= 0) to.set(QStringLiteral("klient"), Value(stamp));
        rows.push_back(to);
        return true;
      });
      const int nd = out.requireField(QStringLiteral("nd")), nk = out.requireField(QStringLiteral("nk"));
      // Ordered by the new `nd`, then `nk`; equal pairs keep the order they had in the work table.
      std::stable_sort(rows.begin(), rows.end(), [&](const DbfRecord& a, const DbfRecord& b) {
        return std::pair{a.text(nd), a.text(nk)} < std::pair{b.text(nd), b.text(nk)};
      });
      for (const DbfRecord& r : rows) out.append(r);
      return true;
    });
  } catch (const FileInUse&) {
    ui::interaction().message(QStringLiteral("Классификатор корреспонденций занят.\nЗамена не выполнена."), QStringLiteral("Прерывание."),
                              ui::Icon::Warning);
    return false;
  }
  ui::interaction().wait(QStringLiteral("Выполнена замена классификатора корреспонденций счетов."), 1, true);
  return true;
}

// Fills the hook table through which the classifier code reaches these steps, so it has to run
// before the hooks are needed. Repeating it just sets the same functions again.
void registerFixUps() {
  KlassifHooks& h = klassifHooks();
  h.sdopkodOffer = sdopkodOffer;
  h.tsp4FixUps = tsp4FixUps;
  h.merge = klassifMerge;
  h.closing = klassifClosing;
}

}  // namespace orve::refdata
