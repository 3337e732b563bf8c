/*
 * Builds the general ledger for a report date: postings of `td01` and opening balances of `kg00`
 * are summed per department, budget code and account, given "Всего" rows, and marked where account
 * and code do not fit. `run` calls `compute`, then stores the result if `writeAllowed` agrees.
 * `compute` either reads the stored after-closing table or scans the postings, splitting a posting
 * into a debit and a credit side. It yields two row sets: `full`, which goes to disk, and `shown`,
 * the copy that may be collapsed to "00x" and carries the marks. On the way it may append unknown
 * counterparties to `bsporg1`, so computing is not free of side effects.
 */
#include "books/ledger/ledger.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <algorithm>
#include <cstring>
#include <map>
#include <unordered_map>
#include <unordered_set>

#include "platform/core/codepage.h"
#include "platform/core/fileops.h"
#include "platform/core/paths.h"
#include "platform/dbf/journal.h"
#include "platform/dbf/rawscan.h"
#include "platform/ui/interaction.h"
#include "shell/routines.h"

namespace orve::books::ledger {

namespace {

const QString kTotal = QStringLiteral("Всего");
const QString kZeroSource = QStringLiteral("00 00 00 00 00 0000 000");
const QString kRevenueMask = QStringLiteral("9 99 99999 99 9999 999");
const QString kSourceMask = QStringLiteral("99 99 99 99 99 9999 999");

QString tablePath(const QString& folder, const QString& name) { return paths::resolveIn(folder, name); }

bool fileExists(const QString& realPath) { return QFileInfo::exists(realPath); }

// One side's key of a ledger row before regrouping.
struct Key {
  QString ved, code, ndnk;  // code: kind digit, blank, layout
  // `std::map` walks its rows in this order: department first, then kind and code, then account.
  // The displayed order is different and is made later by `sortRows`.
  bool operator<(const Key& o) const {
    if (int c = compareText(ved, o.ved)) return c < 0;
    if (int c = compareText(code, o.code)) return c < 0;
    return compareText(ndnk, o.ndnk) < 0;
  }
};

// The opening balance and the debit and credit turnovers of three spans: before the report month,
// from its first day to the report date, and on the report date itself. The day is contained in
// the month, so the two must not be added together.
struct Sums {
  Decimal ost0, dBefore, cBefore, dMonth, cMonth, dDay, cDay;
  void add(const Sums& o) {
    ost0 += o.ost0; dBefore += o.dBefore; cBefore += o.cBefore;
    dMonth += o.dMonth; cMonth += o.cMonth; dDay += o.dDay; cDay += o.cDay;
  }
};

// The sixteen grouping fields of a posting, and their field numbers in td01.
const char* const kGroupFields[] = {"rasdd", "rasdd1", "ist", "ist1", "rasdr", "cst", "cstv", "st",
                                    "rasdr1", "cst1", "cstv1", "st1", "rk", "rk1", "nd", "nk"};
// The order must follow `kGroupFields`, since these values index the field numbers looked up from
// it; NG, the last one, is the number of fields.
enum G { RASDD, RASDD1, IST, IST1, RASDR, CST, CSTV, ST, RASDR1, CST1, CSTV1, ST1, RK, RK1, ND, NK, NG };

// The first nonblank of `rasdd` and `ist` supplies the department in its first three characters,
// with `rk` as the fallback. `compositeCode` skips those same three characters when it lays out
// the code.
QString department(const QString& rasdd, const QString& ist, const QString& rk) {
  if (!rasdd.trimmed().isEmpty()) return rasdd.left(3);
  if (!ist.trimmed().isEmpty()) return ist.left(3);
  return rk.left(3);
}

QString padded(const QString& s, int n) { return s.left(n).leftJustified(n, QLatin1Char(' ')); }

// Blank parts are filled so that the columns stay at fixed places, which `markRows` relies on when
// it cuts `bk` by position. With `kolscst` 10, `cstv` stands at offset 16 and `st` at offset 21,
// after two blanks.
QString expenseLayout(const QString& rasdr, const QString& cst, const QString& cstv, const QString& st, int kolscst) {
  QString out = padded(rasdr.trimmed(), 4) + QLatin1Char(' ');
  out += (cst.trimmed().isEmpty() ? QString(kolscst, QLatin1Char('0')) : padded(cst.trimmed(), kolscst)) + QLatin1Char(' ');
  out += (cstv.trimmed().isEmpty() ? QStringLiteral("000") : padded(cstv.trimmed(), 3)) + QLatin1Char(' ');
  out += QLatin1Char(' ');
  out += (st.trimmed().isEmpty() ? QStringLiteral("   ") : padded(st.trimmed(), 3)) + QLatin1Char(' ');
  return out;
}

// Kind digit, blank and the layout of the side's code.
QString compositeCode(const QString& rasdd, const QString& rasdr, const QString& cst, const QString& cstv,
                      const QString& st, const QString& ist, int kolscst) {
  // The order of the tests decides the kind when several codes are filled: `rasdd` gives kind 1,
  // then `rasdr` kind 2, then `ist` kind 3. A side with none of them still gets a kind 3 key with
  // a code of zeros.
  if (!rasdd.trimmed().isEmpty()) return QStringLiteral("1 ") + shell::f_bbc1(rasdd.mid(3, 17), kRevenueMask, QStringLiteral(" "));
  if (!rasdr.trimmed().isEmpty()) return QStringLiteral("2 ") + expenseLayout(rasdr, cst, cstv, st, kolscst);
  if (!ist.trimmed().isEmpty()) return QStringLiteral("3 ") + shell::f_bbc1(ist.mid(3, 17), kSourceMask, QStringLiteral(" "));
  return QStringLiteral("3 ") + kZeroSource;
}

QString account(const QString& nd) { return shell::accountShown(nd); }

// Brings an amount to the unit `rub` with `sp2` decimals; with a unit of 1 it is just rounded.
Decimal scaled(const Decimal& v, const Params& p) {
  Decimal one = Decimal::fromInt(1);
  if (p.rub == one) return v.round(p.sp2);
  return v.divide(p.rub, p.sp2);
}

// Sorts rows by vo, bk, ved, ndnk in cp1251 order.
void sortRows(std::vector<Row>& rows) {
  // Department comes after the code here, so the departments sharing a code stand next to each
  // other.
  std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
    if (int c = compareText(a.vo, b.vo)) return c < 0;
    if (int c = compareText(a.bk, b.bk)) return c < 0;
    if (int c = compareText(a.ved, b.ved)) return c < 0;
    return compareText(a.ndnk, b.ndnk) < 0;
  });
}

// Sums rows per ved, vo, bk, ndnk (used by "00x"); ost1 and ost2 are sums too.
std::vector<Row> regroup(const std::vector<Row>& in, int sp2) {
  std::map<Key, Row> m;
  for (const Row& r : in) {
    Key k{r.ved, r.vo + QLatin1Char(' ') + r.bk, r.ndnk};
    // The first row of a key is stored whole, amounts included, so it must be skipped below or it
    // would count twice. Its fields other than the amounts stand for the merged row.
    auto [it, fresh] = m.try_emplace(k, r);
    if (fresh) continue;
    Row& t = it->second;
    t.ost0 += r.ost0; t.debg += r.debg; t.kreg += r.kreg; t.ost1 += r.ost1; t.debm += r.debm;
    t.krem += r.krem; t.debd += r.debd; t.kred += r.kred; t.ost2 += r.ost2;
  }
  std::vector<Row> out;
  for (auto& [k, r] : m) {
    for (Decimal* d : {&r.ost0, &r.debg, &r.kreg, &r.ost1, &r.debm, &r.krem, &r.debd, &r.kred, &r.ost2}) *d = d->round(sp2);
    out.push_back(r);
  }
  sortRows(out);
  return out;
}

std::vector<Row> collapse00x(const std::vector<Row>& full, const QStringList& kos00x, int sp2) {
  std::vector<Row> c = full;
  for (Row& r : c) {
    // Characters 9 and 10 of the account become zeros when they are in the list: "1 205 31 561"
    // has "56" there and turns into "1 205 31 001". Rows that become equal this way are then added
    // up by `regroup`.
    if (r.ndnk.size() >= 11 && kos00x.contains(r.ndnk.mid(9, 2))) r.ndnk.replace(9, 2, QStringLiteral("00"));
  }
  return regroup(c, sp2);
}

// Counterparties of bsporg1: the pairs nrs+nomb and whether korg1 is "-".
struct Orgs {
  std::unordered_map<QString, bool> excluded;  // key nrs(20)+nomb(3)
};

// Both parts are brought to a fixed width, so two different pairs cannot run together into one
// key. Lookups must go through this function, otherwise padding differences would hide a match.
QString orgKey(const QString& nrs, const QString& nomb) { return padded(nrs, 20) + padded(nomb, 3); }

Orgs readOrgs(DbfTable& t) {
  Orgs o;
  int fn = t.requireField(QStringLiteral("nrs")), fb = t.requireField(QStringLiteral("nomb")),
      fk = t.requireField(QStringLiteral("korg1"));
  t.scan([&](const DbfRecord& r) {
    if (r.deleted()) return true;
    bool minus = r.text(fk).trimmed() == QStringLiteral("-");
    auto [it, fresh] = o.excluded.try_emplace(orgKey(r.text(fn), r.text(fb)), minus);
    // When a pair is listed more than once, a single "-" is enough to exclude it, whatever the
    // order of the records.
    if (!fresh && minus) it->second = true;
    return true;
  });
  return o;
}

// pol1, pol2 of the revenue rows from the first row of `tsp2n` (in key order) of their code
// with a KOSGU list `kosgu1` other than "000".
void fillAllowedKosgu(std::vector<Row>& rows, const Params& p) {
  const QString path = tablePath(p.folder, QStringLiteral("tsp2n.dbf"));
  if (!fileExists(path)) return;
  auto t = DbfTable::open(path, OpenMode::ReadOnly);
  const int fr = t->requireField(QStringLiteral("rasd")), fk = t->requireField(QStringLiteral("kosgu")),
            fk1 = t->requireField(QStringLiteral("kosgu1")), fd = t->fieldIndex(QStringLiteral("dkd")),
            fm = t->fieldIndex(QStringLiteral("kim"));
  std::map<QString, std::pair<QString, std::pair<QString, QString>>> first;  // rasd -> (key, (kosgu1, kosgu))
  t->scan([&](const DbfRecord& r) {
    if (r.deleted()) return true;
    const QString k1 = r.text(fk1).trimmed();
    if (k1.isEmpty() || k1 == QStringLiteral("000")) return true;
    const QString rasd = r.text(fr).trimmed();
    const QString key = r.text(fr) + (fd >= 0 ? r.text(fd) : QString()) + (fm >= 0 ? r.text(fm) : QString());
    auto it = first.find(rasd);
    // The table is read in record order, so the lowest key is picked by comparison: `rasd`, then
    // `dkd` and `kim` where those columns exist. On equal keys the record met first stays.
    if (it == first.end() || compareText(key, it->second.first) < 0) first[rasd] = {key, {r.text(fk1), r.text(fk)}};
    return true;
  });
  for (Row& r : rows) {
    if (r.total()) continue;
    // The lookup key is the department followed by the code without its blanks, the same form as
    // `rasd`.
    auto it = first.find(r.ved + QString(r.bk).remove(QLatin1Char(' ')));
    if (it == first.end()) continue;
    const QString k1 = it->second.second.first.leftJustified(16, QLatin1Char(' ')), k = it->second.second.second;
    QStringList groups;
    for (int i = 0; i < 4; ++i) {
      // The list is read as four slots of four characters, keeping the second and third of each.
      // With `kosgu1` "120 130" and `kosgu` "140", `pol1` becomes "20,30,40" and `pol2` "120
      // 130,140".
      const QString g = k1.mid(i * 4 + 1, 2).trimmed();
      if (!g.isEmpty()) groups << g;
    }
    const QString own = k.mid(1, 2).trimmed();
    if (!own.isEmpty() && !groups.contains(own)) groups << own;
    r.pol1 = groups.join(QLatin1Char(','));
    r.pol2 = it->second.second.first.trimmed() + QLatin1Char(',') + k.trimmed();
  }
}

// The marks of a chief administrator's revenue rows.
bool revenueMarked(const Row& r, bool x00) {
  // With the revenue layout, offset 19 is the first digit of the last group: in "1 13 02992 02
  // 0000 130" it is the "1" of "130". Codes with another digit there, or starting with "2 07", are
  // left to the later checks.
  if (r.bk.mid(19, 1) != QStringLiteral("1") || r.bk.startsWith(QStringLiteral("2 07"))) return false;
  const QString synthetic = r.ndnk.mid(2, 3);
  // For accounts 205 and 209 the two digits after the synthetic account must be among the groups
  // of `pol1`. This is not tested in "00x" mode, and a blank `pol1` means there is nothing to
  // compare with.
  if (!x00 && (synthetic == QStringLiteral("205") || synthetic == QStringLiteral("209")) && !r.pol1.trimmed().isEmpty() &&
      !r.pol1.split(QLatin1Char(',')).contains(r.ndnk.mid(6, 2)) && !r.ndnk.contains(QStringLiteral("205 61")))
    return true;
  // For 210 02 and 401 10 it is the last three digits of the account that must occur somewhere in
  // the text of `pol2`, apart from the exceptions listed.
  const QString head = r.ndnk.mid(2, 6);
  return (head == QStringLiteral("210 02") || head == QStringLiteral("401 10")) && !r.pol2.trimmed().isEmpty() &&
         !r.pol2.contains(r.ndnk.mid(9, 3)) && !r.ndnk.contains(QStringLiteral("401 10 17")) &&
         !r.ndnk.contains(QStringLiteral("161"));
}

// Sets `pr2` to 1 on rows whose account and code do not fit together, leaving "Всего" rows alone.
// The first check that fails settles a row; the later ones are then skipped. `fillAllowedKosgu`
// has to run before the loop because `revenueMarked` reads `pol1` and `pol2`.
void markRows(std::vector<Row>& rows, const Params& p) {
  std::vector<std::pair<QString, QString>> chart;  // bch 2-9, rasdel
  QSet<QString> bch8, bch9;
  const QString pbch = tablePath(p.folder, QStringLiteral("pbch.dbf"));
  if (fileExists(pbch)) {
    auto t = DbfTable::open(pbch, OpenMode::ReadOnly);
    int fb = t->requireField(QStringLiteral("bch")), fr = t->fieldIndex(QStringLiteral("rasdel"));
    t->scan([&](const DbfRecord& r) {
      if (r.deleted()) return true;
      const QString b = r.text(fb).leftJustified(9, QLatin1Char(' ')).mid(1, 8);
      bch8.insert(b);
      if (fr >= 0) bch9.insert(b + r.text(fr).left(1));
      return true;
    });
  }
  const bool chief = p.vidbud == QStringLiteral("2") && p.year >= 2019;
  if (chief) fillAllowedKosgu(rows, p);
  for (Row& r : rows) {
    if (r.total()) continue;
    if (chief && r.vo == QStringLiteral("1") && revenueMarked(r, p.x00)) {
      r.pr2 = 1;
      continue;
    }
    // Drops the blanks and the leading kind digit to match the form cut from `bch`: "1 205 31 561"
    // gives "20531561".
    const QString acc8 = QString(r.ndnk).remove(QLatin1Char(' ')).mid(1, 8);
    if (!p.x00) {
      // The account must be in the chart. Accounts containing "900" and those whose first digit
      // after the kind is 5 are exempt. In "00x" mode the chart checks are skipped, as the
      // collapsed accounts carry zeros in place of real digits.
      if (!r.ndnk.contains(QStringLiteral("900")) && r.ndnk.mid(2, 1) != QStringLiteral("5") && !bch8.contains(acc8)) {
        r.pr2 = 1;
        continue;
      }
      // From 2019 the chart must also list the account for the row's own kind: `rasdel` is matched
      // with `vo`. Accounts containing "000" are exempt here as well.
      if (p.year >= 2019 && !r.ndnk.contains(QStringLiteral("900")) && r.ndnk.mid(2, 1) != QStringLiteral("5") &&
          !r.ndnk.contains(QStringLiteral("000")) && !bch9.contains(acc8 + r.vo)) {
        r.pr2 = 1;
        continue;
      }
    }
    if (p.vidbud == QStringLiteral("1") && !r.ndnk.contains(QStringLiteral("900"))) {
      const QString code = r.ndnk.mid(9, 3);
      if (code == QStringLiteral("000") || code.trimmed().isEmpty()) continue;
      const QString bkt = r.bk.trimmed();
      QString expected = bkt.right(3);
      // In an expense row from 2016 on, the account's ending is compared with `cstv` at offset 16
      // instead of the end of the code. For "0104 9900000000 244  211" the expected value is
      // "244", while before 2016 it would be "211".
      if (p.year >= 2016 && r.vo == QStringLiteral("2")) expected = r.bk.mid(16, 3);
      if (code != expected) r.pr2 = 1;
    }
  }
}

void fillRecord(DbfTable& t, const Row& r, int rowNo) {
  DbfRecord rec = t.blank();
  rec.set(QStringLiteral("ved"), r.ved);
  rec.set(QStringLiteral("vo"), r.vo);
  rec.set(QStringLiteral("bk"), r.bk);
  rec.set(QStringLiteral("ndnk"), r.ndnk);
  const std::pair<const char*, const Decimal*> amounts[] = {
      {"ost0", &r.ost0}, {"debg", &r.debg}, {"kreg", &r.kreg}, {"ost1", &r.ost1}, {"debm", &r.debm},
      {"krem", &r.krem}, {"debd", &r.debd}, {"kred", &r.kred}, {"ost2", &r.ost2}};
  for (const auto& [name, v] : amounts) {
    // The width is tested before the value is set, so an amount too large for N(16,2) stops the
    // write with an error naming the amount and the row.
    if (!v->toField(16, 2))
      throw Error(QStringLiteral("Сумма %1 = %2 не помещается в поле книги главной (строка %3: %4 %5 %6 %7)")
                      .arg(QLatin1String(name), v->toString(), QString::number(rowNo), r.ved, r.vo, r.bk.trimmed(), r.ndnk),
                  t.path());
    rec.set(QLatin1String(name), Value(*v));
  }
  rec.set(QStringLiteral("pr2"), r.pr2);
  rec.set(QStringLiteral("pol1"), r.pol1);
  rec.set(QStringLiteral("pol2"), r.pol2);
  t.append(rec);
}

void fillTable(DbfTable& t, const std::vector<Row>& rows) {
  int n = 0;
  for (const Row& r : rows) fillRecord(t, r, ++n);
  // The rows must be on disk before `writeLedgerFile` renames the table over the old one.
  t.flush();
  t.sync();
}

}  // namespace

SideKey sideKey(const SideFields& s, int kolscst) {
  // The first character is the kind and the layout starts at offset 2, after the blank; `compute`
  // splits its row keys in the same way.
  const QString code = compositeCode(s.rasdd, s.rasdr, s.cst, s.cstv, s.st, s.ist, kolscst);
  return {department(s.rasdd, s.ist, s.rk), code.left(1), code.mid(2), account(s.account)};
}

LeftOut::LeftOut(const QString& folder) {
  const QString path = tablePath(folder, QStringLiteral("bsporg1.dbf"));
  // Without `bsporg1` the set stays empty and `contains` answers false for every pair.
  if (!fileExists(path)) return;
  auto t = DbfTable::open(path, OpenMode::ReadOnly);
  for (const auto& [k, minus] : readOrgs(*t).excluded)
    if (minus) keys_.insert(k);
}

bool LeftOut::contains(const QString& nrs, const QString& nomb) const { return keys_.contains(orgKey(nrs, nomb)); }

QDate reportDate(const Params& p) {
  // An explicit date wins; otherwise it is the last day of month `m2`: year 2024 with "02" gives
  // 29 February 2024. An `m2` that is no month gives an invalid date, which callers have to
  // expect.
  if (p.kdr.isValid()) return p.kdr;
  const QDate first(p.year, p.m2.toInt(), 1);
  return first.isValid() ? QDate(p.year, p.m2.toInt(), first.daysInMonth()) : QDate();
}

QStringList defaultKos00x() {
  // These are compared with characters 9 and 10 of the account, not with its full three-digit
  // ending.
  return QStringList{"51", "52", "53", "54", "55", "56", "61", "62", "63", "64", "65", "66", "71", "73", "81", "83"};
}

// The names must agree with those set in `fillRecord`, and the N(16,2) of the amounts with the
// limit it tests.
std::vector<DbfField> ledgerFields() {
  std::vector<DbfField> f{DbfField::C(QStringLiteral("ved"), 3), DbfField::C(QStringLiteral("vo"), 1),
                          DbfField::C(QStringLiteral("bk"), 28), DbfField::C(QStringLiteral("ndnk"), 14)};
  for (const char* n : {"ost0", "debg", "kreg", "ost1", "debm", "krem", "debd", "kred", "ost2"})
    f.push_back(DbfField::N(QLatin1String(n), 16, 2));
  f.push_back(DbfField::N(QStringLiteral("pr2"), 1, 0));
  f.push_back(DbfField::C(QStringLiteral("pol1"), 23));
  f.push_back(DbfField::C(QStringLiteral("pol2"), 23));
  return f;
}

// `mm` is normally a month, but "00" names the opening balances and "13" the table after closing.
QString ledgerPath(const QString& folder, const QString& mm) {
  return paths::resolveIn(folder, QStringLiteral("ispol/kg") + mm + QStringLiteral(".dbf"));
}

void forEachOpeningBalance(const Params& p, const std::function<void(const QString& vo, const QString& ved, const QString& bk,
                                                                     const QString& ndnk, const Decimal& ost0)>& visit) {
  const QString kg00 = ledgerPath(p.folder, QStringLiteral("00"));
  // Opening balances are not given for section 5 alone, nor when `kg00.dbf` does not exist; the
  // caller then simply gets no visits.
  if (!fileExists(kg00) || p.section5 == Section5::Only) return;
  const QStringList kinds = kindsOf(p.myvfo);
  auto t = DbfTable::open(kg00, OpenMode::ReadOnly);
  const int fvo = t->requireField(QStringLiteral("vo")), fved = t->requireField(QStringLiteral("ved")),
            fbk = t->requireField(QStringLiteral("bk")), fnd = t->requireField(QStringLiteral("ndnk")),
            fo = t->requireField(QStringLiteral("ost0")), fc = t->fieldIndex(QStringLiteral("chet")),
            fb = t->fieldIndex(QStringLiteral("nbank"));
  t->scan([&](const DbfRecord& r) {
    if (r.deleted()) return true;
    const QString vo = r.text(fvo), bk = r.text(fbk), ndnk = r.text(fnd);
    // Total lines, kind 9 and accounts of four characters or fewer are not balances of an account;
    // visiting the totals would count their amounts twice.
    if (vo.trimmed() == QStringLiteral("9") || ndnk.contains(QStringLiteral("Итого")) || bk.contains(kTotal) ||
        ndnk.trimmed().size() <= 4)
      return true;
    // `chet` and `nbank` are optional columns. If a bank account is chosen and either is absent,
    // no record can be matched to it, so none is visited.
    if (!p.rchet1.trimmed().isEmpty() &&
        (fc < 0 || fb < 0 || r.text(fc).trimmed() != p.rchet1.trimmed() || r.text(fb).trimmed() != p.rnomb1.trimmed()))
      return true;
    if (!kindChosen(kinds, ndnk)) return true;
    visit(vo.left(1), r.text(fved), bk.trimmed(), ndnk.trimmed(), r.number(fo));
    return true;
  });
}

// The rows come either from the stored after-closing table or from postings plus opening balances.
// Amounts are gathered per key first, "Всего" rows are derived from the finished keys, and
// balances are worked out last. Marks are put on `shown`, so the `full` that `run` writes stays
// without them.
Ledger compute(const Params& p) {
  Ledger out;
  const QDate kdr = reportDate(p);
  const QStringList kinds = kindsOf(p.myvfo);

  // After closing: the stored table of kg13.dbf.
  const QString kg13 = ledgerPath(p.folder, QStringLiteral("13"));
  if (p.zakr == 2 && p.grmes == QStringLiteral("12") && p.m2 == QStringLiteral("12") && p.section5 != Section5::Only &&
      fileExists(kg13)) {
    out.afterClosing = true;
    auto t = DbfTable::open(kg13, OpenMode::ReadOnly);
    t->scan([&](const DbfRecord& rec) {
      if (rec.deleted()) return true;
      Row r;
      r.ved = rec.get(QStringLiteral("ved")).text();
      r.vo = rec.get(QStringLiteral("vo")).text();
      r.bk = rec.get(QStringLiteral("bk")).text();
      r.ndnk = rec.get(QStringLiteral("ndnk")).text();
      const QString third = r.ndnk.mid(2, 1);
      if (p.section5 == Section5::Exclude && third == QStringLiteral("5")) return true;
      if (!kindChosen(kinds, r.ndnk)) return true;
      auto num = [&](const char* n) { return rec.get(QLatin1String(n)).number(); };
      r.ost0 = num("ost0"); r.debg = num("debg"); r.kreg = num("kreg"); r.ost1 = num("ost1"); r.debm = num("debm");
      r.krem = num("krem"); r.debd = num("debd"); r.kred = num("kred"); r.ost2 = num("ost2");
      // Total rows lose the last three digits of their account: "1 205 31 561" becomes "1 205 31
      // 000".
      if (r.total()) r.ndnk = r.ndnk.left(8) + QStringLiteral(" 000");
      out.full.push_back(r);
      return true;
    });
    // Department is not compared here, so rows equal in kind, code and account keep the order they
    // have in the table.
    std::stable_sort(out.full.begin(), out.full.end(), [](const Row& a, const Row& b) {
      if (int c = compareText(a.vo, b.vo)) return c < 0;
      if (int c = compareText(a.bk, b.bk)) return c < 0;
      return compareText(a.ndnk, b.ndnk) < 0;
    });
    out.shown = p.x00 ? collapse00x(out.full, p.kos00x, p.sp2) : out.full;
    markRows(out.shown, p);
    return out;
  }

  // One pass over td01: the counterparties missing from bsporg1 (every posting not deleted),
  // and the selected postings grouped by their two sides, on the records' bytes: a side is
  // decoded only when new, a counterparty only when new.
  const QString td01Path = tablePath(p.folder, QStringLiteral("td01.dbf"));
  auto td = DbfTable::open(td01Path, OpenMode::ReadOnly);
  std::unique_ptr<DbfTable> org = DbfTable::open(tablePath(p.folder, QStringLiteral("bsporg1.dbf")),
                                                 p.observer ? OpenMode::ReadOnly : OpenMode::Shared);
  Orgs orgs = readOrgs(*org);
  int fi[NG];
  for (int i = 0; i < NG; ++i) fi[i] = td->requireField(QLatin1String(kGroupFields[i]));
  const int fdv = td->requireField(QStringLiteral("dv")), fsum = td->requireField(QStringLiteral("sumst")),
            fnrs = td->requireField(QStringLiteral("nrs")), fnomb = td->requireField(QStringLiteral("nomb")),
            fchet = td->requireField(QStringLiteral("chet")), fbank = td->requireField(QStringLiteral("nbank"));
  // The fields of a side: the code fields, then the account.
  const int debitFields[] = {RASDD, IST, RK, RASDR, CST, CSTV, ST, ND};
  // The positions must mirror the debit list, because `sideOf` reads both by index: 0 to 6 are the
  // code fields and 7 is the account.
  const int creditFields[] = {RASDD1, IST1, RK1, RASDR1, CST1, CSTV1, ST1, NK};
  raw::Slice sdebit[8], scredit[8];
  for (int i = 0; i < 8; ++i) {
    sdebit[i] = raw::slice(*td, fi[debitFields[i]]);
    scredit[i] = raw::slice(*td, fi[creditFields[i]]);
  }
  const raw::Slice snrs = raw::slice(*td, fnrs), snomb = raw::slice(*td, fnomb);
  const int sumScale = td->field(fsum).decimals;
  const int kdrKey = raw::dateKey(kdr);

  std::vector<std::pair<QString, QString>> missing;
  QSet<QString> missingKeys;
  raw::KeyIds orgIds;
  // Indexed by the number `orgIds` hands out, just as `debits` and `credits` are by theirs. Each
  // new number must be followed by exactly one push, even for something not taken, or later
  // positions would shift.
  std::vector<char> orgTaken;
  // A side: its ledger key, whether its account is taken and whether a selected posting has
  // it; with its sums (before, month, day) when they are kept by side.
  struct Side {
    Key key;
    bool taken = false, used = false;
    raw::Sum sums[3] = {0, 0, 0};
  };
  raw::KeyIds debitIds, creditIds;
  std::vector<Side> debits, credits;
  auto sideOf = [&](const RecordBytes& r, const int (&fields)[8], bool debit) {
    Side s;
    const QString acc = raw::text(r, fi[fields[7]]);
    s.taken = acc.trimmed().size() > 3;
    // Section 5 and the chosen kinds are judged by the debit account; the credit side just needs
    // an account longer than three characters. The raw account has no blank after the kind, so the
    // section digit is at offset 1, not 2 as in `ndnk`.
    if (s.taken && debit) {
      if (p.section5 == Section5::Exclude && acc.mid(1, 1) == QStringLiteral("5")) s.taken = false;
      if (p.section5 == Section5::Only && acc.mid(1, 1) != QStringLiteral("5")) s.taken = false;
      if (!kindChosen(kinds, acc)) s.taken = false;
    }
    if (!s.taken) return s;
    QString f[7];
    for (int i = 0; i < 7; ++i) f[i] = raw::text(r, fi[fields[i]]);
    s.key = Key{department(f[0], f[1], f[2]), compositeCode(f[0], f[3], f[4], f[5], f[6], f[1], p.kolscst), account(acc)};
    return s;
  };
  // Each combination of a debit and a credit side is scaled by itself (the amount unit and the
  // decimals shown); when that leaves every sum as it is, the sums are kept by side.
  const bool bySide = p.rub == Decimal::fromInt(1) && p.sp2 >= td->field(fsum).decimals;
  raw::GroupedSums groups(3);
  std::string key;
  const bool byAccount = !p.rchet1.trimmed().isEmpty();
  td->scanBytes([&](const RecordBytes& r) {
    if (r.deleted()) return true;
    key.clear();
    raw::append(key, r, snrs);
    raw::append(key, r, snomb);
    bool fresh = false;
    const uint32_t oid = orgIds.id(key, &fresh);
    if (fresh) {
      const QString nrs = raw::text(r, fnrs), nomb = raw::text(r, fnomb), k = orgKey(nrs, nomb);
      auto o = orgs.excluded.find(k);
      if (o == orgs.excluded.end() && !missingKeys.contains(k)) {
        missingKeys.insert(k);
        missing.emplace_back(nrs, nomb);
      }
      orgTaken.push_back(o == orgs.excluded.end() || !o->second);
    }
    // Stands after the counterparty step on purpose: a pair missing from `bsporg1` is collected
    // even when its posting belongs to another bank account.
    if (byAccount && (raw::text(r, fchet).trimmed() != p.rchet1.trimmed() || raw::text(r, fbank).trimmed() != p.rnomb1.trimmed()))
      return true;
    key.clear();
    for (const raw::Slice& f : sdebit) raw::append(key, r, f);
    const uint32_t did = debitIds.id(key, &fresh);
    if (fresh) debits.push_back(sideOf(r, debitFields, true));
    // Leaving here keeps the credit side undecoded; a credit side gets its number once a taken
    // debit side has met it.
    if (!debits[did].taken) return true;
    key.clear();
    for (const raw::Slice& f : scredit) raw::append(key, r, f);
    const uint32_t cid = creditIds.id(key, &fresh);
    if (fresh) credits.push_back(sideOf(r, creditFields, false));
    if (!credits[cid].taken || !orgTaken[oid]) return true;
    Side &d = debits[did], &c = credits[cid];
    // Set before the dates are looked at, so a selected posting dated after the report date still
    // brings its rows into the ledger, with zero turnover from it.
    d.used = c.used = true;
    raw::Sum *ds = d.sums, *cs = c.sums;
    if (!bySide) {
      const uint32_t pair[2] = {did, cid};
      // The two side numbers serve as the group's key in their raw bytes and are copied back out
      // when the groups are turned into rows. Debit and credit then share one set of sums.
      ds = cs = groups.add(std::string_view(reinterpret_cast<const char*>(pair), sizeof pair));
    }
    const int dv = raw::dateKey(r, fdv);
    const raw::Sum v = raw::units(r, fsum);
    if (dv == 0 || kdrKey == 0) return true;
    int at = -1;
    // Dividing the date key by 100 leaves year and month. For a report date of 15 March, 28
    // February goes to "before" and 1 March to "month"; 15 March goes to "month" and "day", while
    // 20 March is left out.
    if (dv / 100 < kdrKey / 100) at = 0;
    else if (dv / 100 == kdrKey / 100 && dv <= kdrKey) at = 1;
    if (at < 0) return true;
    ds[at] += v;
    if (dv == kdrKey) ds[2] += v;
    // Grouped sums are shared by both sides, so adding again would double the amount.
    if (cs != ds) {
      cs[at] += v;
      if (dv == kdrKey) cs[2] += v;
    }
    return true;
  });
  td.reset();
  out.combinations = 0;
  // Counts the distinct debit and credit sides in use, not the pairs they form.
  for (const std::vector<Side>* sides : {&debits, &credits})
    for (const Side& side : *sides) out.combinations += side.used;

  for (const auto& [nrs, nomb] : missing) orgs.excluded.emplace(orgKey(nrs, nomb), false);
  if (!p.observer && !missing.empty()) {
    // Under the file lock, and only the pairs still missing then: two workstations computing
    // at once append each counterparty once. A workstation holding a row of the classifier
    // keeps the rows out this time; the postings count all the same.
    const int fk = org->requireField(QStringLiteral("korg"));
    try {
      writeUnderFileLock(*org, [&] {
        // The table is read again under the lock, since another workstation may have added some of
        // the pairs after the first reading.
        org->refresh();
        const Orgs now = readOrgs(*org);
        for (const auto& [nrs, nomb] : missing) {
          if (now.excluded.count(orgKey(nrs, nomb))) continue;
          DbfRecord rec = org->blank();
          rec.set(QStringLiteral("nrs"), nrs);
          rec.set(QStringLiteral("nomb"), nomb);
          rec.set(fk, nrs.left(org->field(fk).width));
          org->append(rec);
        }
      });
    } catch (const FileInUse&) {
    }
  }
  org.reset();

  // Halves of each combination (or side), each side's row looked up once.
  std::map<Key, Sums> rows;
  if (bySide) {
    for (const bool debit : {true, false})
      for (const Side& side : debit ? debits : credits) {
        if (!side.used) continue;
        Sums& s = rows[side.key];
        const Decimal before = Decimal::fromRaw(side.sums[0], sumScale), month = Decimal::fromRaw(side.sums[1], sumScale),
                      day = Decimal::fromRaw(side.sums[2], sumScale);
        if (debit) s.dBefore += before, s.dMonth += month, s.dDay += day;
        else s.cBefore += before, s.cMonth += month, s.cDay += day;
      }
  }
  // Pointers into `rows` stay valid while further keys are inserted, because `std::map` does not
  // move its elements. Another container would need a check on this point. When the sums were kept
  // by side there are no groups and the loop below does nothing.
  std::vector<Sums*> debitRow(debits.size(), nullptr), creditRow(credits.size(), nullptr);
  for (size_t g = 0; g < groups.size(); ++g) {
    uint32_t pair[2];
    std::memcpy(pair, groups.keyOf(g).data(), sizeof pair);
    Sums*& d = debitRow[pair[0]];
    if (!d) d = &rows[debits[pair[0]].key];
    Sums*& c = creditRow[pair[1]];
    if (!c) c = &rows[credits[pair[1]].key];
    // Rounding before adding keeps debit and credit equal, as both sides receive the same rounded
    // figure. With no decimals, two combinations of 0.40 add 0 and 0, although their sum of 0.80
    // would round to 1.
    const Decimal before = scaled(groups.sum(g, 0, sumScale), p), month = scaled(groups.sum(g, 1, sumScale), p),
                  day = scaled(groups.sum(g, 2, sumScale), p);
    d->dBefore += before; d->dMonth += month; d->dDay += day;
    c->cBefore += before; c->cMonth += month; c->cDay += day;
  }
  {
    std::map<Key, Decimal> open;
    forEachOpeningBalance(p, [&](const QString& vo, const QString& ved, const QString& bk, const QString& ndnk,
                                 const Decimal& v) { open[Key{ved, vo + QLatin1Char(' ') + bk, ndnk}] += v; });
    // Records sharing a key were added together first, so their sum is rounded once. A balance
    // without postings gets a row of its own here.
    for (const auto& [k, v] : open) rows[k].ost0 += scaled(v, p);
  }

  // "Всего" rows per department and account, of the smallest kind of their rows.
  std::map<std::pair<QString, QString>, std::pair<QString, Sums>> totals;
  // Totals are gathered apart and added after the loop, so that no total can be summed into
  // another. If an account of a department has rows of kinds 1 and 3, its single "Всего" row is
  // filed under kind 1. Accounts starting with "Б" get none.
  for (const auto& [k, s] : rows) {
    if (k.ndnk.startsWith(QStringLiteral("Б"))) continue;
    auto [it, fresh] = totals.try_emplace({k.ved, k.ndnk}, k.code.left(1), s);
    if (fresh) continue;
    it->second.second.add(s);
    if (compareText(k.code.left(1), it->second.first) < 0) it->second.first = k.code.left(1);
  }
  for (const auto& [k, t] : totals) rows[Key{k.first, t.first + QLatin1Char(' ') + kTotal, k.second}].add(t.second);

  // Final form.
  for (const auto& [k, s] : rows) {
    Row r;
    r.ved = k.ved;
    r.vo = k.code.left(1);
    r.bk = k.code.mid(2);
    r.ndnk = k.ndnk;
    auto rd = [&](const Decimal& v) { return v.round(p.sp2); };
    r.ost0 = rd(s.ost0);
    // `debg` and `kreg` include the report month, while `ost1` stops before it. With an opening
    // 100, 50 debit and 20 credit before the month, 30 and 10 within it, the row shows `debg` 80,
    // `kreg` 30, `ost1` 130 and `ost2` 150.
    r.debg = rd(s.dBefore + s.dMonth);
    r.kreg = rd(s.cBefore + s.cMonth);
    r.ost1 = rd(s.ost0 + s.dBefore - s.cBefore);
    r.debm = rd(s.dMonth);
    r.krem = rd(s.cMonth);
    r.debd = rd(s.dDay);
    r.kred = rd(s.cDay);
    r.ost2 = rd(s.ost0 + s.dBefore - s.cBefore + s.dMonth - s.cMonth);
    out.full.push_back(r);
  }
  sortRows(out.full);
  out.shown = p.x00 ? collapse00x(out.full, p.kos00x, p.sp2) : out.full;
  markRows(out.shown, p);
  return out;
}

// The monthly file must hold the full ledger in exact amounts. Views narrowed to a bank account,
// to kinds or to section 5 are refused, as are observers, coarser units and fewer than two
// decimals.
bool writeAllowed(const Params& p) {
  if (p.zakr == 2 || p.section5 == Section5::Only) return false;
  if (!p.rchet1.trimmed().isEmpty() || !p.myvfo.trimmed().isEmpty() || p.observer) return false;
  if (!(p.rub == Decimal::fromInt(1)) || p.sp2 < 2) return false;
  // The months are compared as text, which gives calendar order because both have two characters:
  // "09" is less than "10".
  if (p.m2.size() != 2 || p.grmes.size() != 2 || p.m2 < p.grmes) return false;
  const QDate kdr = reportDate(p);
  // The report date has to lie in month `m2` of the ledger year, or one month's file would receive
  // figures for another. The value "1032" of `vvvkrn` lifts this check.
  if (p.vvvkrn.trimmed() != QStringLiteral("1032") &&
      (!kdr.isValid() || kdr.year() != p.year || kdr.month() != p.m2.toInt()))
    return false;
  return true;
}

void writeLedgerFile(const QString& path, const std::vector<Row>& rows) {
  // The old file is held exclusively (FileInUse when another workstation has it open) from here
  // until the new file has its name; the new one is held from its creation.
  ExclusiveHold old(path);
  const QString tmp = path + QStringLiteral(".nw$");
  // A temporary file left by an interrupted write is cleared before the new table is created under
  // that name.
  QFile::remove(tmp);
  try {
    {
      auto t = DbfTable::create(tmp, ledgerFields());
      fillTable(*t, rows);
      // The rename comes after the rows are synced and while the new table is still open. An error
      // before this point leaves the old file as it was.
      if (!fileops::rename(tmp, path)) throw Error(QStringLiteral("Таблица не заменена"), path);
    }
    if (!fileops::syncFolder(fileops::folderOf(path))) throw Error(QStringLiteral("Ошибка записи на диск"), path);
  } catch (...) {
    QFile::remove(tmp);
    throw;
  }
}

// Unlike `writeLedgerFile`, it deletes the old table first and writes in place, so after an error
// the previous contents are gone.
void writeWorkTable(const QString& path, const std::vector<Row>& rows) {
  QFile::remove(path);
  auto t = DbfTable::create(path, ledgerFields());
  fillTable(*t, rows);
}

QString title(const Params& p) {
  QString t = (p.zakr == 2 ? QStringLiteral("Главная книга после закрытия на ") : QStringLiteral("Главная книга на ")) +
              reportDate(p).toString(QStringLiteral("dd/MM/yyyy")) + QStringLiteral(" г. ");
  if (!p.myvfo.trimmed().isEmpty()) t += QStringLiteral(" по ") + p.myvfo.trimmed() + QStringLiteral(" ВФО ");
  if (!p.rchet1.trimmed().isEmpty()) t += QStringLiteral(" по счету ") + p.rchet1.trimmed();
  return t;
}

QString amountPicture(const Decimal& rub, int sp2) {
  QString s = QStringLiteral("9 999 999 999 999");
  const bool roubles = rub == Decimal::fromInt(1);
  // In roubles at most two decimals are shown: `sp2` 4 gives ".99", whereas with a unit of 1000
  // `sp2` 3 gives ".999". With zero decimals the point is left out too.
  const int d = roubles ? std::min(sp2, 2) : sp2;
  if (d > 0) s += QLatin1Char('.') + QString(d, QLatin1Char('9'));
  return s;
}

bool kosguOutdated(const Params& p) {
  if (p.year != 2018) return false;
  const QString path = tablePath(p.folder, QStringLiteral("tsp14.dbf"));
  if (!fileExists(path)) return false;
  auto t = DbfTable::open(path, OpenMode::ReadOnly);
  const int fs = t->requireField(QStringLiteral("st")), fd = t->fieldIndex(QStringLiteral("document"));
  bool found = false;
  t->scan([&](const DbfRecord& r) {
    // One live record with `st` starting with "1" and "255" in `document` proves the classifier
    // current. A table without the `document` column therefore counts as outdated, while a table
    // that does not exist does not.
    if (!r.deleted() && r.text(fs).startsWith(QLatin1Char('1')) && fd >= 0 && r.text(fd).contains(QStringLiteral("255")))
      found = true;
    return !found;
  });
  return !found;
}

Outcome run(const Params& p, bool shortMessage) {
  Outcome o;
  o.ledger = compute(p);
  // The computation goes on with an outdated classifier; the user is told to update it.
  if (kosguOutdated(p)) ui::interaction().wait(QStringLiteral("Выполните обновление классификатора КОСГУ расxодов"));
  // An after-closing ledger was itself read from disk and is not stored again. In this case and
  // when writing is refused, the caller still gets the computed rows.
  if (o.ledger.afterClosing || !writeAllowed(p)) return o;
  const QString path = ledgerPath(p.folder, p.m2);
  try {
    writeLedgerFile(path, o.ledger.full);
  } catch (const FileInUse&) {
    // A busy file sets `mongj` as well as `pet`, which lets the caller tell it from other write
    // errors; those set `pet` alone.
    ui::interaction().wait(QStringLiteral("Файл занят. Повторите запись книги главной."), 5, false);
    o.mongj = QStringLiteral("4");
    o.pet = 1;
    return o;
  } catch (const Error& e) {
    ui::interaction().message(e.message() + QStringLiteral("\nКнига главная не записана, прежний файл сохранён."));
    o.pet = 1;
    return o;
  }
  o.written = true;
  if (shortMessage) ui::interaction().wait(QStringLiteral("Выполнена запись книги главной"), 0.3, true);
  return o;
}

// The kinds of financial provision chosen (`myvfo`, "1,2"), one character each; empty: all.
QStringList kindsOf(const QString& myvfo) {
  QStringList out;
  // Blank pieces are dropped and the rest cut to their first character, so "1, 2" gives "1" and
  // "2".
  for (const QString& k : myvfo.split(QLatin1Char(','), Qt::SkipEmptyParts))
    if (!k.trimmed().isEmpty()) out << k.trimmed().left(1);
  return out;
}

// The kind is the first character of the account, which holds both for the raw form of `td01` and
// for the spaced `ndnk`.
bool kindChosen(const QStringList& kinds, const QString& account) { return kinds.isEmpty() || kinds.contains(account.left(1)); }

}  // namespace orve::books::ledger
