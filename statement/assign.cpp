/*
 * Turns the budget plan lines of a department's documents, posted on a day, in a month or from the
 * start of the year, into rows of a statement's working copy. `run` checks files and asks its
 * questions first, then picks the documents, groups their plan lines, joins the groups with the
 * documents and repeats each resulting row for every chosen correspondence. Along the way it adds
 * counterparties, classifier codes and account pairs that the local tables lack. Rows stored
 * earlier under the same mark are left out of the working copy, and the returned `pending` tells
 * the later store which rows to remove. The helpers above `run` supply the comparison keys, the
 * year digit and the account numbers it relies on.
 */
#include "statement/assign.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <tuple>

#include "platform/core/paths.h"
#include "platform/dbf/journal.h"
#include "statement/paysave.h"
#include "statement/posting.h"
#include "statement/workcopy.h"

namespace orve::statement::assign {

namespace {

QString u(const char* s) { return QString::fromUtf8(s); }
// Gives exactly `n` characters: longer text is cut, shorter text is padded with blanks, so an
// empty string becomes `n` blanks.
QString fit(const QString& s, int n) { return s.left(n).leftJustified(n, QLatin1Char(' ')); }
QString trimmedText(const DbfRecord& r, const char* f) { return fieldText(r, f).trimmed(); }
// Both parts are trimmed so that fields of different widths compare equal. The bar keeps "12" with
// "3" apart from "1" with "23".
QString pairKey(const QString& a, const QString& b) { return a.trimmed() + QLatin1Char('|') + b.trimmed(); }

// Returns nullptr when the file does not exist. Callers in `run` either test the pointer or have
// checked that the file exists before dereferencing it.
std::unique_ptr<DbfTable> openDept(const QString& folder, const QString& name) {
  const QString p = paths::resolveIn(folder, name);
  if (!QFileInfo::exists(p)) return nullptr;
  return DbfTable::open(p, OpenMode::Shared);
}

// A plan table of the department and the note its rows carry.
struct Plan {
  const char* file;
  // Used twice: compared without regard to case with `plan` of bsp9 to decide whether the table is
  // read, and written into `pri` of the rows.
  const char* note;
  bool whole;  // its KOSGU taken whole, not cut to the KOSGU length
};
// Read on every run, whatever bsp9 says; the tables of `kPlans` are read only when an operation of
// the kind feeds them.
const Plan kMain{"bd01.dbf", "Основной", true};
const Plan kPlans[] = {{"bd02.dbf", "Уточненный", false}, {"bd03.dbf", "Ассигнования", false}, {"bd05.dbf", "Лимиты", false}};

// The classifiers completed from the department's of the same name, by key, with the key's fields.
struct Completed {
  const char* table;
  const char* key;
  const char* fields;
};
// Keys are compared trimmed: the department's fields may be wider than the local ones.
const Completed kCompleted[] = {{"tsp14", "alltrim(st)", "st"},
                                {"tsp1n", "alltrim(rasd)", "rasd"},
                                {"tsp12", "alltrim(cst)", "cst"},
                                {"tsp13", "alltrim(cstv)", "cstv"},
                                {"tsp16", "alltrim(pvid)", "pvid"},
                                {"bsprk", "alltrim(rk)", "rk"},
                                {"sdopkod", "alltrim(dopkod)", "dopkod"},
                                {"borgkod", "alltrim(rk)+alltrim(rasd)+alltrim(cst)+alltrim(cstv)+alltrim(pvid)",
                                 "rk,rasd,cst,cstv,pvid"},
                                {"bspbank", "alltrim(nomb)", "nomb"}};

// One line of a plan table as step of the grouping reads it.
struct Group {
  // The id the rows go under. In a summary run this is the summary document, not the one whose
  // line was read.
  qint64 doc = 0;
  QString nre, rk, rasdr, cst, cstv, pvid, st, dopkod, ist, lich, note;
  QDate dre;
  QChar year;
  // Must compare every field of the struct: two lines that differ only in a field left out here
  // would be summed into one group.
  bool operator<(const Group& o) const {
    return std::tie(doc, nre, dre, lich, ist, rk, rasdr, cst, cstv, pvid, st, dopkod, year, note) <
           std::tie(o.doc, o.nre, o.dre, o.lich, o.ist, o.rk, o.rasdr, o.cst, o.cstv, o.pvid, o.st, o.dopkod, o.year,
                    o.note);
  }
};

// A row of the statement as the grouping of the plan lines gives it, in the order of the rows.
struct RowKey {
  // Holds no document id, so lines of two documents with the same number, date, account and codes
  // end in one row. `RowSum::idtd` then keeps the lower id.
  QChar year;
  QString nd0;
  QDate dd0;
  QString rk, rasdr, cst, cstv, pvid, st, dopkod, ist, nrs, note;
  bool operator<(const RowKey& o) const {
    return std::tie(year, nd0, dd0, rk, rasdr, cst, cstv, pvid, st, dopkod, ist, nrs, note) <
           std::tie(o.year, o.nd0, o.dd0, o.rk, o.rasdr, o.cst, o.cstv, o.pvid, o.st, o.dopkod, o.ist, o.nrs, o.note);
  }
};
struct RowSum {
  Decimal sum;
  qint64 idtd = 0;  // the lowest document id summed into it
};

// The keys (by `key`) of every row of `t`, deleted ones included.
std::set<QString> keysOf(DbfTable& t, const std::function<QString(const DbfRecord&)>& key) {
  std::set<QString> out;
  t.refresh();
  t.scan([&](const DbfRecord& r) {
    out.insert(key(r));
    return true;
  });
  return out;
}

// Appends the rows whose key `t` lacks (its deleted rows count as present), tested again and
// written in one transaction under its file lock; each key once. Returns the rows appended.
int appendMissing(DbfTable& t, const std::vector<std::map<QString, Value>>& rows,
                  const std::function<QString(const DbfRecord&)>& keyOfRecord,
                  const std::function<QString(const std::map<QString, Value>&)>& keyOfRow) {
  // Adding each new key to `have` also drops repeats within `rows`: the first row with a key wins.
  // The pointers refer to elements of `rows`, which must stay unchanged until the appending is
  // done.
  auto missing = [&] {
    std::set<QString> have = keysOf(t, keyOfRecord);
    std::vector<const std::map<QString, Value>*> out;
    for (const auto& r : rows)
      if (have.insert(keyOfRow(r)).second) out.push_back(&r);
    return out;
  };
  // A first look without the lock, so a run with nothing to add never asks for it.
  if (missing().empty()) return 0;
  int added = 0;
  writeUnderFileLock(t, [&] {
    // Computed afresh under the lock, because another station may have added the same keys since
    // the first look.
    for (const auto* r : missing()) {
      DbfRecord o = t.blank();
      for (const auto& [name, v] : *r)
        if (t.fieldIndex(name) >= 0) o.set(name, v);
      t.append(o);
      ++added;
    }
  });
  return added;
}

// A field the row does not carry reads as an empty string, the same as a blank one.
QString rowText(const std::map<QString, Value>& r, const char* f) {
  auto it = r.find(QString::fromLatin1(f));
  return it == r.end() ? QString() : it->second.text();
}

}  // namespace

// As `run` reads these fields, `scst` is the `ident` of the document a line belongs to, and the
// four sums are counted in units of `edizm`.
std::vector<DbfField> planFields() {
  using F = DbfField;
  return {F::N("scst", 10),   F::C("chet", 20),    F::C("nbank", 3),    F::C("rk", 3),       F::C("rasd", 4),
          F::C("cst", 10),    F::C("cstv", 3),     F::C("st", 6),       F::C("pvid", 5),     F::C("dopkod", 3),
          F::C("ist", 25),    F::N("sum1", 15, 2), F::N("sum2", 15, 2), F::N("sum3", 15, 2), F::N("sum4", 15, 2),
          F::N("edizm", 5),   F::C("lich", 20),    F::C("blich", 3),    F::C("nre", 10),     F::D("dre")};
}

// The value stored in `z_v`. It is how a later run recognises the rows of its own kind, so
// changing it would orphan the rows already stored.
QString mark(Kind k) { return k == Kind::Limits ? u("Л") : u("А"); }

QString periodTitle(const QDate& rdv) { return u("Запись на ") + rdv.toString(QStringLiteral("dd/MM/yyyy")); }

// Every value but 2 gets the year-to-date wording. `run` asks only for 2 and 3, since a single day
// needs no confirmation.
QString periodQuestion(int pdp) {
  if (pdp == 2) return u("Выполнить запись бюджетных данных\nЗА МЕСЯЦ независимо от даты проведения?");
  return u("Выполнить запись бюджетных данных\nс начала года ПО ТЕКУЩИЙ МЕСЯЦ\nнезависимо от даты проведения.");
}

// `selected` holds the trimmed `nd` and `nk` joined without a separator, so the caller must build
// its keys the same way. The result follows the order of the table, not of the selection.
std::vector<Chosen> chosenCorrespondences(DbfTable& qbc4, const QSet<QString>& selected) {
  std::vector<Chosen> out;
  qbc4.scan([&](const DbfRecord& r) {
    const QString nd = trimmedText(r, "nd"), nk = trimmedText(r, "nk");
    if (!r.deleted() && selected.contains(nd + nk)) out.push_back({nd, nk, trimmedText(r, "im")});
    return true;
  });
  return out;
}

// Maps an account and bank to the digit of its plan year, taking only rows with `p_f` blank or "п"
// and skipping years before `grgod`. With `grgod` 2024, the year 2025 gives 2, 2026 gives 3, and
// 2024, a later year or a blank one gives 1.
PlanYears::PlanYears(DbfTable& bchet, int grgod) {
  bchet.scan([&](const DbfRecord& r) {
    if (r.deleted()) return true;
    const QString pf = trimmedText(r, "p_f").toLower();
    const QString god = trimmedText(r, "god");
    if (!(pf.isEmpty() || pf == u("п"))) return true;
    if (!god.isEmpty() && god.toInt() < grgod) return true;
    const int y = god.toInt();
    const QChar digit = y == grgod + 1 ? QLatin1Char('2') : y == grgod + 2 ? QLatin1Char('3') : QLatin1Char('1');
    // `emplace` keeps the first row when an account and bank occur more than once.
    years_.emplace(pairKey(fieldText(r, "chet"), fieldText(r, "nomb")), digit);
    return true;
  });
}

// An account that is not in the map, including one the constructor passed over, gets 3.
QChar PlanYears::of(const QString& chet, const QString& nomb) const {
  auto it = years_.find(pairKey(chet, nomb));
  return it == years_.end() ? QLatin1Char('3') : it->second;
}

// Builds nine characters: the first four of the template, the year digit in place of the fifth,
// the sixth, then three of the KOSGU. Template "150313", year 2, `st` "226" and a blank `ist` give
// "150323226". With `ist` filled, its characters 18 to 20 take the place of `st`. Padding the
// template first keeps the positions right when it is short.
QString planAccount(const QString& templ, QChar year, const QString& st, const QString& ist) {
  const QString t = templ.leftJustified(6, QLatin1Char(' '));
  const QString kosgu = ist.trimmed().isEmpty() ? fit(st.trimmed(), 3) : fit(ist.mid(17, 3), 3);
  return t.left(4) + year + t.mid(5, 1) + kosgu;
}

// The caller should look at `refusal` and `declined` before anything else: `pending` is filled
// only at the very end, and nothing is deleted from the stored rows here.
Result run(const Input& in) {
  Result res;
  const Settings& s = in.settings;
  const QString zv = mark(in.kind);
  if (in.chosen.empty()) {
    res.refusal = u(kNoCorrespondence);
    return res;
  }
  if (in.pdp < 1 || in.pdp > 3) {
    res.refusal = u(kNoPeriod);
    return res;
  }
  // The department's files, each refused by name before anything is asked or written.
  const QString dept = in.departmentReal;
  const QString tplatReal = paths::resolveIn(dept, QStringLiteral("platpor/tplat.dbf"));
  if (!QFileInfo::exists(tplatReal)) {
    res.refusal = u(paysave::kNoArchive);
    return res;
  }
  // These tables are opened further down without a test for nullptr, so their presence has to be
  // settled here.
  for (const char* f : {"platpor/platmem9.dbf", "bsp9.dbf", "bchet.dbf", "tsp14.dbf", kMain.file})
    if (!QFileInfo::exists(paths::resolveIn(dept, QString::fromLatin1(f)))) {
      res.refusal = paysave::missingFile(QFileInfo(QString::fromLatin1(f)).fileName());
      return res;
    }
  // The plan tables the kind's operations feed.
  std::vector<Plan> plans{kMain};
  {
    auto bsp9 = openDept(dept, QStringLiteral("bsp9.dbf"));
    const QString kindDigit = in.kind == Kind::Limits ? QStringLiteral("2") : QStringLiteral("1");
    std::set<QString> fed;
    bsp9->scan([&](const DbfRecord& r) {
      // `ofk_rr` is searched for the digit, so an operation with both digits feeds its plan for
      // limits and assignments alike.
      if (!r.deleted() && fieldText(r, "ofk_rr").contains(kindDigit)) fed.insert(trimmedText(r, "plan").toLower());
      return true;
    });
    for (const Plan& p : kPlans) {
      // Limits are never read for assignments, even when an operation in bsp9 names them.
      if (in.kind == Kind::Assignments && QLatin1String(p.file) == QLatin1String("bd05.dbf")) continue;
      if (!fed.count(u(p.note).toLower())) continue;
      if (!QFileInfo::exists(paths::resolveIn(dept, QString::fromLatin1(p.file)))) {
        res.refusal = paysave::missingFile(QString::fromLatin1(p.file));
        return res;
      }
      plans.push_back(p);
    }
  }
  // Without a callback each question counts as answered no, and the run ends as declined.
  auto ask = [&](const QString& text, const QString& title) { return in.ask && in.ask(text, title); };
  if (in.pdp != 1 && !ask(periodQuestion(in.pdp), periodTitle(s.rdv))) {
    res.declined = true;
    return res;
  }

  // The account settings.
  auto platmem = openDept(dept, QStringLiteral("platpor/platmem9.dbf"));
  int itog = 0;
  QString kodGrbs;
  {
    // The settings row with the statement's bank is preferred; otherwise the first row of the
    // account serves. With neither, `itog` stays 0 and `kodGrbs` empty.
    std::optional<DbfRecord> exact, first;
    platmem->scan([&](const DbfRecord& r) {
      if (r.deleted() || trimmedText(r, "marker") != QLatin1String("AP") || trimmedText(r, "kactchet") != s.rchet.trimmed())
        return true;
      if (!first) first = r;
      if (trimmedText(r, "kactbank") == s.rnbank.trimmed()) {
        exact = r;
        return false;
      }
      return true;
    });
    const std::optional<DbfRecord>& row = exact ? exact : first;
    if (row) {
      itog = static_cast<int>(fieldNumber(*row, "itog").toInt64());
      // `kod_grbs` counts only when `rk` of the settings is 1; it then replaces the `rk` of every
      // plan line.
      if (fieldNumber(*row, "rk").toInt64() == 1) kodGrbs = trimmedText(*row, "kod_grbs");
    }
  }

  // The statement's stored rows.
  {
    // The rows written below carry their document id in `idtd`, so a table without that field is
    // refused. The block closes the table before it is set aside.
    auto td01 = DbfTable::open(in.td01Real, OpenMode::Shared);
    if (td01->fieldIndex(QStringLiteral("idtd")) < 0) {
      res.refusal = u(kNoStructure);
      return res;
    }
  }
  // Cuts the last four characters, so the path must end in an extension of three letters:
  // "opinf.dbf" gives "opinf_a.dbf".
  const QString scratch = in.opinfReal.left(in.opinfReal.size() - 4) + QStringLiteral("_a.dbf");
  StoredAside aside(in.td01Real, scratch, s.rdv, s.rchet, s.rnbank, s.kolscst, s.st);
  DbfTable& stored = aside.table();
  bool earlier = false;
  stored.scan([&](const DbfRecord& r) {
    earlier = earlier || fieldText(r, "z_v").trimmed() == zv;
    // Returning false ends the scan at the first row of the kind; one is enough to ask about
    // replacing.
    return !earlier;
  });
  if (earlier && !ask(u(kAlreadyWritten), u(kReplaceTitle))) {
    res.declined = true;
    return res;
  }

  auto deptTsp14 = openDept(dept, QStringLiteral("tsp14.dbf"));
  const int kosgu = paysave::kosguLength(deptTsp14.get(), s.st);
  deptTsp14.reset();
  std::unique_ptr<PlanYears> years;
  {
    auto bchet = openDept(dept, QStringLiteral("bchet.dbf"));
    years = std::make_unique<PlanYears>(*bchet, s.year);
  }

  // The documents of the period, on the account.
  auto tplat = DbfTable::open(tplatReal, OpenMode::Shared);
  // The last day is found from the next month's first: for 15.02.2024 that is 01.03.2024 less a
  // day, 29.02.2024.
  const QDate monthStart(s.rdv.year(), s.rdv.month(), 1), monthEnd = monthStart.addMonths(1).addDays(-1);
  // A document without a valid `dpro` is never in the period. Period 3 runs to the end of the
  // statement's month, not to its date, so later days of that month count too.
  auto inPeriod = [&](const QDate& d) {
    if (!d.isValid()) return false;
    if (in.pdp == 1) return d == s.rdv;
    if (in.pdp == 2) return d >= monthStart && d <= monthEnd;
    return d.year() == s.rdv.year() && d <= monthEnd;
  };
  std::map<qint64, DbfRecord> docs;  // ident -> document
  std::vector<DbfRecord> period;
  tplat->scan([&](const DbfRecord& r) {
    if (r.deleted() || !inPeriod(fieldDate(r, "dpro"))) return true;
    if (trimmedText(r, "chet") + trimmedText(r, "mfo") != s.rchet.trimmed() + s.rcmfo.trimmed()) return true;
    period.push_back(r);
    docs.emplace(fieldNumber(r, "ident").toInt64(), r);
    return true;
  });
  // Written before the test for an empty period, so the table then holds no rows instead of those
  // of an earlier run. Values are copied by position, which works because it is created with the
  // fields of `tplat`.
  replaceWhole(in.qtplatReal, in.qtplatReal + QStringLiteral(".new"), tplat->fields(), [&](DbfTable& q) {
    for (const DbfRecord& r : period) {
      DbfRecord o = q.blank();
      for (int i = 0; i < tplat->fieldCount(); ++i) o.set(i, r.get(i));
      q.append(o);
    }
  });
  res.documents = static_cast<int>(period.size());
  if (period.empty()) {
    res.refusal = u(kNothingPosted);
    return res;
  }
  // The documents whose lines are read, each with the id its lines go under.
  std::map<qint64, qint64> readAs;  // ident of the document read -> document id of the rows
  // In a summary run the lines come from the documents that point to one of the period through
  // `ident_sv`. If 11 and 12 both point to 40, the lines of both go under 40. Their own dates are
  // not tested; only the summary document has to be in the period.
  if (itog == 1) {
    tplat->scan([&](const DbfRecord& r) {
      const qint64 sv = fieldNumber(r, "ident_sv").toInt64();
      if (!r.deleted() && sv != 0 && docs.count(sv)) readAs.emplace(fieldNumber(r, "ident").toInt64(), sv);
      return true;
    });
  } else {
    for (const auto& [id, d] : docs) readAs.emplace(id, id);
  }
  // The documents read from `tplat` stay valid while it is open.

  // The lines, grouped.
  std::map<Group, Decimal> groups;
  for (const Plan& p : plans) {
    auto t = openDept(dept, QString::fromLatin1(p.file));
    t->scan([&](const DbfRecord& r) {
      if (r.deleted()) return true;
      auto read = readAs.find(fieldNumber(r, "scst").toInt64());
      // Lines of other documents and of id 0 are passed over. That leaves 0 free to mean "none
      // yet" in `RowSum::idtd`.
      if (read == readAs.end() || read->second == 0) return true;
      // Brings the line to single units: sums of 1.50 and 2.00 with `edizm` 1000 give 3500. The
      // rows are therefore stored with `edizm` 1.
      const Decimal amount = (fieldNumber(r, "sum1") + fieldNumber(r, "sum2") + fieldNumber(r, "sum3") + fieldNumber(r, "sum4")) *
                             fieldNumber(r, "edizm");
      if (amount.isZero()) return true;
      Group g;
      g.doc = read->second;
      // Left blank in a summary run, so that lines of different subordinate documents are not kept
      // apart by their numbers.
      g.nre = itog == 1 ? QString() : trimmedText(r, "nre");
      g.dre = fieldDate(r, "dre");
      g.lich = fieldText(r, "lich").trimmed() + fieldText(r, "blich").trimmed();
      g.ist = trimmedText(r, "ist");
      const QString rk = trimmedText(r, "rk");
      // The code from the account settings comes first, then the line's own, and "000" stands in
      // for a blank one.
      g.rk = !kodGrbs.isEmpty() ? kodGrbs : rk.isEmpty() ? QStringLiteral("000") : rk;
      g.rasdr = trimmedText(r, "rasd");
      g.cst = trimmedText(r, "cst");
      g.cstv = trimmedText(r, "cstv");
      g.pvid = trimmedText(r, "pvid");
      // With a KOSGU length of 3, "226100" becomes "226". The second trim removes the padding
      // `fit` adds to shorter codes, so equal codes still group together.
      g.st = p.whole ? trimmedText(r, "st") : fit(trimmedText(r, "st"), kosgu).trimmed();
      g.dopkod = trimmedText(r, "dopkod");
      g.year = years->of(fieldText(r, "chet"), fieldText(r, "nbank"));
      g.note = u(p.note);
      groups[g] = groups[g] + amount;
      return true;
    });
  }

  // The rows, joined with their documents and summed once more.
  std::map<RowKey, RowSum> rowSums;
  QSet<qint64> runIds;
  for (const auto& [g, sum] : groups) {
    // Lines that cancel out, such as 100 and -100, leave no row.
    if (sum.isZero()) continue;
    auto d = docs.find(g.doc);
    if (d == docs.end()) continue;
    // A document with neither `ndp` nor `nre` contributes no rows, and its id stays out of
    // `runIds`.
    if (trimmedText(d->second, "ndp").isEmpty() && trimmedText(d->second, "nre").isEmpty()) continue;
    RowKey k;
    k.year = g.year;
    k.nd0 = u("р.") + trimmedText(d->second, "nre");
    k.dd0 = fieldDate(d->second, "dre");
    k.rk = g.rk;
    k.rasdr = g.rasdr;
    k.cst = g.cst;
    k.cstv = g.cstv;
    k.pvid = g.pvid;
    k.st = g.st;
    k.dopkod = g.dopkod;
    // `ist` is kept only when `rasdr` reads as zero, blank included. A value over 20 characters is
    // taken as spaced out: "2 02 15001 02 0000 150" has 22, shrinks to 17 without blanks, and with
    // `rk` "092" in front makes 20. `planAccount` depends on this, as it then finds "150" in
    // characters 18 to 20.
    if (g.rasdr.toLongLong() == 0 && !g.ist.isEmpty()) k.ist = g.ist.size() > 20 ? g.rk + QString(g.ist).remove(QLatin1Char(' ')) : g.ist;
    k.nrs = fit(trimmedText(d->second, "lich"), 20);
    k.note = g.note;
    RowSum& rs = rowSums[k];
    rs.sum = rs.sum + sum;
    rs.idtd = rs.idtd == 0 ? g.doc : std::min(rs.idtd, g.doc);
    // Collects every contributing document, not just the lowest id kept in the row, since the
    // pending deletion works with the whole set.
    runIds.insert(g.doc);
  }

  using Row = std::map<QString, Value>;
  std::vector<Row> rows;
  for (const auto& [k, rs] : rowSums) {
    Row r;
    auto put = [&](const char* f, const Value& v) { r[QString::fromLatin1(f)] = v; };
    put("sumst", rs.sum);
    const std::pair<const char*, const QString*> codes[] = {{"rk", &k.rk},   {"rasdr", &k.rasdr}, {"cst", &k.cst}, {"cstv", &k.cstv},
                                                            {"st", &k.st},   {"pvid", &k.pvid}};
    for (const auto& [f, v] : codes) {
      put(f, *v);
      // The same code goes into the field and into its twin with "1" appended, so both sides of
      // the posting start out alike.
      r[QString::fromLatin1(f) + QLatin1Char('1')] = *v;
    }
    put("dopkod", k.dopkod);
    put("ist", k.ist);
    put("ist1", k.ist);
    put("nrs", k.nrs);
    put("nomb", QString());
    put("nd0", k.nd0);
    put("dd0", k.dd0);
    put("pri", k.note);
    put("z_v", zv);
    put("idtd", Decimal::fromInt(rs.idtd));
    put("dv", s.rdv);
    put("chet", s.rchet);
    put("nbank", s.rnbank);
    put("nord", s.rnord);
    put("edizm", 1);
    // Carried along only to give `planAccount` its year digit once the correspondences are known.
    put("_year", QString(k.year));
    rows.push_back(std::move(r));
  }

  // Gives nullptr when there is no callback, no path or no file; the steps that use it then skip
  // that table.
  auto local = [&](const char* name) -> std::unique_ptr<DbfTable> {
    if (!in.localTable) return nullptr;
    const QString p = in.localTable(QString::fromLatin1(name));
    if (p.isEmpty() || !QFileInfo::exists(p)) return nullptr;
    return DbfTable::open(p, OpenMode::Shared);
  };

  // Counterparties the local list lacks: the department's personal accounts and its own rows.
  if (auto bspl = openDept(dept, QStringLiteral("bspl.dbf")))
    if (auto bsporg1 = local("bsporg1")) {
      auto key = [](const DbfRecord& r) { return pairKey(fieldText(r, "nrs"), fieldText(r, "nomb")); };
      const std::set<QString> have = keysOf(*bsporg1, key);
      std::set<QString> wanted;  // nrs+nomb of the rows the list lacks
      // `bspl` is searched by account alone, while the department's own `bsporg1` must match
      // account and `nomb` together, hence the two sets.
      std::set<QString> accounts;  // their trimmed nrs
      for (const Row& r : rows) {
        const QString nrs = rowText(r, "nrs");
        if (nrs.trimmed().isEmpty() || have.count(pairKey(nrs, rowText(r, "nomb")))) continue;
        wanted.insert(pairKey(nrs, rowText(r, "nomb")));
        accounts.insert(nrs.trimmed());
      }
      std::vector<Row> add;
      if (!wanted.empty()) {
        bspl->scan([&](const DbfRecord& b) {
          const QString lich = trimmedText(b, "lich");
          if (!accounts.count(lich)) return true;
          Row o;
          o[QStringLiteral("nrs")] = fit(lich, 20);
          for (const char* f : {"nomb", "org", "korg", "inn"}) o[QString::fromLatin1(f)] = fieldText(b, f);
          // These rows come before those of the department's `bsporg1`, so for a key found in
          // both, `appendMissing` keeps this one.
          add.push_back(std::move(o));
          return true;
        });
        if (auto own = openDept(dept, QStringLiteral("bsporg1.dbf")))
          own->scan([&](const DbfRecord& b) {
            if (!wanted.count(key(b))) return true;
            Row o;
            // Names are lowered because `rowText` looks fields up by their lower-case names;
            // otherwise the key of the row would come out empty.
            for (int i = 0; i < own->fieldCount(); ++i) o[own->field(i).name.toLower()] = b.get(i);
            add.push_back(std::move(o));
            return true;
          });
      }
      if (!add.empty())
        res.counterparties = appendMissing(*bsporg1, add, key, [](const Row& o) { return pairKey(rowText(o, "nrs"), rowText(o, "nomb")); });
    }

  // Every row on each chosen correspondence, the templates made real.
  std::vector<Row> posted;
  // Each row is repeated in full for every correspondence: three rows on two correspondences make
  // six postings, each with the whole amount.
  for (const Chosen& c : in.chosen)
    for (const Row& r0 : rows) {
      Row r = r0;
      // Cannot be empty: every row was given one year digit when it was built.
      const QChar y = rowText(r, "_year").at(0);
      r[QStringLiteral("nd")] = planAccount(c.nd, y, rowText(r, "st"), rowText(r, "ist"));
      r[QStringLiteral("nk")] = planAccount(c.nk, y, rowText(r, "st"), rowText(r, "ist"));
      r[QStringLiteral("im")] = c.im;
      // The kinds of the pair as the correspondences get it below, so the store finds the pair.
      r[QStringLiteral("prd")] = rowText(r, "ist").trimmed().isEmpty() ? QStringLiteral("2") : QStringLiteral("3");
      // Kind 2 stands for a blank `ist1` and 3 for a filled one. As `ist` and `ist1` are set from
      // the same value, both sides get the same kind.
      r[QStringLiteral("prk")] = rowText(r, "ist1").trimmed().isEmpty() ? QStringLiteral("2") : QStringLiteral("3");
      posted.push_back(std::move(r));
    }
  rows.clear();

  // The department's codes the local classifiers lack.
  for (const Completed& c : kCompleted) {
    const QString source = paths::resolveIn(dept, QString::fromLatin1(c.table) + QStringLiteral(".dbf"));
    if (!QFileInfo::exists(source)) continue;
    // The caller's own routine takes precedence; without it the local table is completed directly,
    // and a classifier with neither is left as it is.
    if (in.addCodes) {
      res.codes += in.addCodes(QString::fromLatin1(c.key), QString::fromLatin1(c.fields), QString::fromLatin1(c.table), source);
    } else if (auto t = local(c.table)) {
      res.codes += zapKl(*t, QString::fromLatin1(c.key), QString::fromLatin1(c.fields), source);
    }
  }

  // The new pairs of accounts into the correspondences.
  {
    auto tsp4 = DbfTable::open(in.tsp4Real, OpenMode::Shared);
    // One entry for each posting, repeats included. `appendMissing` reduces them to distinct
    // pairs, so the count returned is of pairs really added.
    std::vector<Row> add;
    for (const Row& r : posted) {
      Row o;
      o[QStringLiteral("nd")] = rowText(r, "nd");
      o[QStringLiteral("nk")] = rowText(r, "nk");
      o[QStringLiteral("prd")] = rowText(r, "prd");
      o[QStringLiteral("prk")] = rowText(r, "prk");
      o[QStringLiteral("im")] = rowText(r, "im");
      add.push_back(std::move(o));
    }
    res.correspondences = appendMissing(
        *tsp4, add, [](const DbfRecord& r) { return pairKey(fieldText(r, "nd"), fieldText(r, "nk")); },
        [](const Row& o) { return pairKey(rowText(o, "nd"), rowText(o, "nk")); });
  }

  // The working copy: the stored rows without the kind's, then the new ones.
  std::vector<DbfRecord> keep;
  // Rows of the other kind are carried over unchanged; those with this run's mark are dropped and
  // replaced by the new ones.
  stored.scan([&](const DbfRecord& r) {
    if (fieldText(r, "z_v").trimmed() != zv) keep.push_back(r);
    return true;
  });
  res.stored = static_cast<int>(keep.size());
  res.added = static_cast<int>(posted.size());
  if (keep.empty() && posted.empty()) {
    res.refusal = u(kNothingChosen);
    return res;
  }
  res.setAside = buildWorkingCopy(in.opinfReal, stored.fields(), false, s.year, [&](DbfTable& out) {
    for (const DbfRecord& r : keep) {
      DbfRecord o = out.blank();
      // Copying by position is right only because the working copy is created from the fields of
      // `stored`, in the same order.
      for (int i = 0; i < out.fieldCount(); ++i) o.set(i, r.get(i));
      out.append(o);
    }
    for (const Row& r : posted) {
      DbfRecord o = out.blank();
      for (const auto& [name, v] : r)
        if (out.fieldIndex(name) >= 0) o.set(name, v);
      // Worked out last because `rasdOfRow` is handed the filled row. Rows with an `ist` keep
      // `rasd` and `rasd1` blank.
      if (rowText(r, "ist").trimmed().isEmpty()) {
        o.set(QStringLiteral("rasd"), Value(rasdOfRow(o, QString(), s.kolscst, s.st)));
        o.set(QStringLiteral("rasd1"), Value(rasdOfRow(o, QStringLiteral("1"), s.kolscst, s.st)));
      }
      out.append(o);
    }
  });

  // What the store removes with this statement: the earlier rows of the kind on the account.
  PendingDeletion p;
  // Describes what the store is to remove. For a single day `from` and `to` stay unset and `dv`
  // gives the date; the longer periods set their bounds below.
  p.marks = {zv};
  p.chet = p.statementChet = s.rchet;
  p.nbank = p.statementBank = s.rnbank;
  p.dv = s.rdv;
  if (in.pdp == 2) {
    p.from = monthStart;
    p.to = monthEnd;
  } else if (in.pdp == 3) {
    p.from = QDate(s.rdv.year(), 1, 1);
    p.to = monthEnd;
  }
  // For a day or a month the deletion also carries the ids of this run's documents. A year-to-date
  // run leaves them out and is described by its mark, account and dates.
  if (in.pdp != 3) p.idtd = runIds;
  // A date's run that brought no rows of its own removes nothing.
  if (in.pdp != 1 || !runIds.isEmpty()) res.pending = p;
  return res;
}

}  // namespace orve::statement::assign
