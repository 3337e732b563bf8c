/*
 * Builds the ministry statement and its card from the same two sources: opening balances stored in
 * ved00.dbf and postings scanned from td01. compute() gathers both into rows, puts ministries'
 * organisations or names on them, merges what then coincides, adds totals and sorts. card() takes
 * `opening` and `periodPart` from a finished statement, so compute() has to come first, with the
 * same parameters. Both go through scanPostings(), which keeps their date and account rules alike.
 * The write functions and readRow() move rows to and from work tables by field name.
 */
#include "books/ledger/vedmin.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QSet>
#include <algorithm>
#include <map>

#include "books/ledger/statement_common.h"
#include "books/ledger/vedost.h"
#include "books/ledger/vedsch.h"
#include "platform/core/codepage.h"
#include "shell/routines.h"

namespace orve::books::vedmin {

namespace {

using stmt::blanks;
using stmt::padded;

// Seventeen digit places and five blanks make 22 characters: the 17 that revenueShown() cuts out,
// and the default `cd1` that codeHolds() compares.
const QString kRevenueMask = QStringLiteral("9 99 99999 99 9999 999");
// Compared exactly, letter included, with the trimmed account on the opposite side of a posting; a
// match keeps the settlement side out of both statement and card.
const QStringList kExcludedOther = {QStringLiteral("140140151a"), QStringLiteral("140140161a"), QStringLiteral("140140151b"),
                                    QStringLiteral("140140161b"), QStringLiteral("140140151c"), QStringLiteral("140140161c")};

// Takes the unspaced account of td01: "1205510001" gives "20551". The spaced form of the opening
// rows is tested by applies() instead.
bool settlementAccount(const QString& raw) {
  const QString a = raw.mid(1, 5);
  return a == QStringLiteral("20551") || a == QStringLiteral("20561");
}

// The account of a posting side as the statement groups it: "1 205 51 000 1".
QString groupedAccount(const QString& raw) {
  // Only positions 0 to 5 and 9 are used, so "1205510001" becomes "1 205 51 000 1" whatever stood
  // at positions 6 to 8. The result is 14 characters, the width of `ndnk`.
  const QString a = padded(raw, 10);
  return a.left(1) + QLatin1Char(' ') + a.mid(1, 3) + QLatin1Char(' ') + a.mid(4, 2) + QStringLiteral(" 000 ") + a.mid(9, 1);
}

// Brings an opening row's account to the form groupedAccount() gives: positions 9 to 11 of "1 205
// 51 000 1" are the three digits overwritten. Without it the opening balances and turnovers of one
// account would not meet.
QString with000(const QString& ndnk) {
  QString a = padded(ndnk, 14);
  a.replace(9, 3, QStringLiteral("000"));
  return a;
}

// A posting without a valid date passes only while neither bound is set. The `m2` limit looks at
// the month alone, not the year: "3" rejects April of any year. Text that is not a number converts
// to 0 and switches the limit off.
bool dateHolds(const QDate& dv, const MinParams& p) {
  if (p.ndr.isValid() && (!dv.isValid() || dv < p.ndr)) return false;
  if (p.kdr.isValid() && (!dv.isValid() || dv > p.kdr)) return false;
  const int m = p.m2.toInt();
  return !(m > 0 && dv.isValid() && dv.month() > m);
}

// An empty `rrasdd` or a set `iskld` lets every code through. Otherwise the first `cd1` characters
// are compared in the spaced form, so callers pass the formatted code and not the raw digits.
bool codeHolds(const QString& formatted, const MinParams& p) {
  if (p.rrasdd.trimmed().isEmpty() || p.iskld) return true;
  return padded(formatted, p.cd1).left(p.cd1) == padded(p.rrasdd, p.cd1).left(p.cd1);
}

// Turns a shown code back into the run of digits that card() compares with the raw code of a
// posting.
QString noBlanks(QString s) { return s.remove(QLatin1Char(' ')); }

// One organisation per ministry code: the first in key order among `orgs`.
QHash<QString, const stmt::Organisation*> ministries(const std::vector<const stmt::Organisation*>& orgs, bool* several) {
  // The first organisation wins, so the caller's order of `orgs` decides. Blank codes are skipped,
  // otherwise rows without a chapter could find an organisation.
  QHash<QString, const stmt::Organisation*> out;
  QHash<QString, int> count;
  for (const stmt::Organisation* o : orgs) {
    const QString rk = o->rk.trimmed();
    if (rk.isEmpty()) continue;
    if (!out.contains(rk)) out.insert(rk, o);
    ++count[rk];
  }
  // One repeated code anywhere sets the flag for the whole list; it does not tell which code
  // repeats.
  if (several) {
    *several = false;
    for (int c : count) *several = *several || c > 1;
  }
  return out;
}

QHash<QString, QString> ministryNames(const QString& folder) {
  return stmt::names(folder, QStringLiteral("tsp11.dbf"), QStringLiteral("ved"), QStringLiteral("im"), 0);
}

// The postings of both settlement accounts, each side given to `visit` with its sign.
struct PostingSide {
  // Points at the record the scan is on, so read it inside `visit` and do not keep it.
  const DbfRecord* rec;
  bool debit;
  QString account, rasdd, dkd, nrs, nomb;
  Decimal sumst;
};
void scanPostings(const MinParams& p, const std::function<void(const PostingSide&)>& visit) {
  auto td = DbfTable::open(QDir(p.folder).filePath(QStringLiteral("td01.dbf")), OpenMode::ReadOnly);
  auto f = [&](const char* n) { return td->requireField(QString::fromLatin1(n)); };
  const int fdv = f("dv"), fnd = f("nd"), fnk = f("nk"), fr = f("rasdd"), fr1 = f("rasdd1"), fd = f("dkd"), fd1 = f("dkd1"),
            fsum = f("sumst"), fnrs = f("nrs"), fnomb = f("nomb");
  td->scan([&](const DbfRecord& r) {
    if (r.deleted() || !dateHolds(r.date(fdv), p)) return true;
    const QString nd = r.text(fnd), nk = r.text(fnk);
    const QString nrs = r.text(fnrs), nomb = r.text(fnomb);
    const Decimal s = r.number(fsum);
    // The credit side goes with `rasdd1` and `dkd1`, the debit side with `rasdd` and `dkd`. The
    // two tests are independent, so a posting between two settlement accounts is visited twice,
    // once for each side. A side with a blank revenue code is not visited.
    if (!r.text(fr1).trimmed().isEmpty() && settlementAccount(nk) && !kExcludedOther.contains(nd.trimmed()))
      visit({&r, false, nk, r.text(fr1), r.text(fd1), nrs, nomb, s});
    if (!r.text(fr).trimmed().isEmpty() && settlementAccount(nd) && !kExcludedOther.contains(nk.trimmed()))
      visit({&r, true, nd, r.text(fr), r.text(fd), nrs, nomb, s});
    return true;
  });
}

// The first three characters of the raw code are the administrator, kept apart in `ved`; the 17
// after them are the revenue code.
QString revenueShown(const QString& rasdd) { return shell::f_bbc1(rasdd.mid(3, 17), kRevenueMask, QStringLiteral(" ")); }

}  // namespace

// Expects the spaced account: "1 205 51 000 1" gives "205 51".
bool applies(const QString& rnd) {
  const QString a = rnd.mid(2, 6);
  return a == QStringLiteral("205 51") || a == QStringLiteral("205 61");
}

// Rows are merged twice. Postings are first grouped by their own account and organisation; after
// the ministry step has rewritten names, rows that used to differ may be equal, and the detail
// step adds them up. Totals come from the detail rows, so they have to follow both merges.
MinStatement compute(const MinParams& p) {
  MinStatement out;
  // The pointers in `named`, `byAccount` and `byCode` lead into these rows, so `all` has to
  // outlive them.
  const stmt::Organisations all = stmt::Organisations::read(p.folder);
  // The organisations for names.
  std::vector<const stmt::Organisation*> named;
  QHash<QString, const stmt::Organisation*> byAccount;
  for (const stmt::Organisation& o : all.rows()) {
    // Organisations marked "-" give neither account names nor ministries to the statement.
    if (o.korg1.trimmed() == QStringLiteral("-")) continue;
    named.push_back(&o);
    const QString k = padded(o.nrs, 20) + padded(o.nomb, 3);
    if (!byAccount.contains(k)) byAccount.insert(k, &o);
  }
  // An unknown account gives a null pointer from value(), hence an empty name.
  auto nameOf = [&](const QString& nrs, const QString& nomb) {
    const stmt::Organisation* o = byAccount.value(padded(nrs, 20) + padded(nomb, 3));
    return o ? o->korg : QString();
  };
  // The title mentions the code under the same condition under which codeHolds() filters by it.
  if (!p.rrasdd.trimmed().isEmpty() && !p.iskld) out.codePart = QStringLiteral(" по коду доходов ") + p.rrasdd;
  out.periodPart = vedsch::periodPart(p.ndr, p.kdr, p.year);
  out.title = QStringLiteral("Ведомость по счёту 120551000 с учетом наименований министерств") + out.codePart + out.periodPart;

  std::vector<MinRow> rows;
  // The opening rows, for any period.
  const QString vedFile = QDir(p.folder).filePath(QStringLiteral("ispol/ved00.dbf"));
  for (const ledger::VedRow& v : ledger::readVed(vedFile)) {
    // Stored totals must stay out, or their amounts would count again beside the rows they sum.
    if (v.total() || v.ost0.isZero() || v.bk.trimmed().isEmpty() || !applies(v.ndnk) || !codeHolds(v.bk, p)) continue;
    MinRow r;
    r.vo = v.vo;
    r.ndnk = with000(v.ndnk);
    // The 12 characters drop the account's last digit: "1 205 51 000 1" and "1 205 51 000 2" both
    // give "1 205 51 000", so the detail step can merge them.
    r.ndnk1 = r.ndnk.left(12);
    r.adm = v.dkd.left(3);
    r.ved = orve::rtrim(v.ved);
    r.bk = orve::rtrim(v.bk);
    r.dkd = orve::rtrim(v.dkd);
    r.nrs = orve::rtrim(v.nrs);
    r.nomb = orve::rtrim(v.nomb);
    r.korg = nameOf(v.nrs, v.nomb);
    r.ost0 = v.ost0;
    // Copied before the ministry names and the 23-character cut are applied, so card() gets the
    // full classification and makes its own replacement.
    out.opening.push_back(r);
    rows.push_back(r);
  }
  // The turnovers, grouped.
  std::map<QString, size_t> at;
  scanPostings(p, [&](const PostingSide& s) {
    MinRow r;
    r.vo = QStringLiteral("1");
    r.ndnk = groupedAccount(s.account);
    r.ndnk1 = r.ndnk.left(12);
    r.ved = s.rasdd.left(3);
    r.bk = revenueShown(s.rasdd);
    if (!codeHolds(r.bk, p)) return;
    r.dkd = orve::rtrim(s.dkd);
    r.adm = s.dkd.left(3);
    r.nrs = orve::rtrim(s.nrs);
    r.nomb = orve::rtrim(s.nomb);
    // The 0x1f separator keeps neighbouring fields from running together: "12" with "3" and "1"
    // with "23" remain different keys.
    const QString k = r.ndnk + QChar(0x1f) + r.ved + QChar(0x1f) + r.bk + QChar(0x1f) + orve::rtrim(r.dkd) + QChar(0x1f) +
                      orve::rtrim(r.nrs) + QChar(0x1f) + orve::rtrim(r.nomb);
    // Debits add and credits subtract, as in the signed opening balance: a debit of 100 and a
    // credit of 30 in one group leave 70.
    const Decimal amount = s.debit ? s.sumst : -s.sumst;
    const auto it = at.find(k);
    if (it != at.end()) {
      rows[it->second].ost0 += amount;
      return;
    }
    r.korg = nameOf(s.nrs, s.nomb);
    r.ost0 = amount;
    at.emplace(k, rows.size());
    rows.push_back(r);
  });
  // The ministries.
  bool several = false;
  const QHash<QString, const stmt::Organisation*> byCode = ministries(named, &several);
  const QHash<QString, QString> names = ministryNames(p.folder);
  for (MinRow& r : rows) {
    const QString chapter = r.adm.trimmed();
    // A row without a chapter keeps the name found by its own account.
    if (chapter.isEmpty()) continue;
    if (const stmt::Organisation* o = byCode.value(chapter)) {
      // When some ministry code is shared by several organisations, rows whose formatted code
      // contains "2 18" keep their own account and name.
      if (several && r.bk.contains(QStringLiteral("2 18"))) continue;
      r.nrs = o->nrs;
      r.nomb = o->nomb;
      r.korg = o->korg;
    } else if (names.contains(chapter)) {
      // Only the name is known here, so the account fields stay those of the row.
      r.korg = names.value(chapter);
    }
  }
  // Without the full classification only its first 23 characters stay.
  if (!p.fullDkd)
    for (MinRow& r : rows) r.dkd = r.dkd.left(23);
  // The detail rows.
  std::vector<MinRow> detail;
  std::map<QString, size_t> di;
  for (const MinRow& r : rows) {
    if (!codeHolds(r.bk, p)) continue;
    // `nrs` and `nomb` are not in the key: rows of different accounts under one name are added up
    // and show the account of the first. `vo` is, so opening rows with another `vo` than the
    // turnovers' "1" stay apart.
    const QString k = r.vo + QChar(0x1f) + r.ndnk1 + QChar(0x1f) + orve::rtrim(r.adm) + QChar(0x1f) + r.ved + QChar(0x1f) + r.bk +
                      QChar(0x1f) + orve::rtrim(r.dkd) + QChar(0x1f) + orve::rtrim(r.korg);
    const auto it = di.find(k);
    if (it != di.end()) {
      detail[it->second].ost0 += r.ost0;
      continue;
    }
    di.emplace(k, detail.size());
    detail.push_back(r);
  }
  Decimal grand;
  std::map<QString, MinRow> accountTotals, chapterTotals;
  for (const MinRow& r : detail) {
    grand += r.ost0;
    const QString acc8 = r.ndnk.left(8);
    MinRow& a = accountTotals[r.vo + QChar(0x1f) + acc8];
    // An empty `korg` marks an entry that operator[] has just created; the heading set below is
    // never empty, so the fields are filled once.
    if (a.korg.isEmpty()) {
      a.vo = r.vo;
      a.ndnk = acc8 + QStringLiteral(" 000");
      // The sort key ends in 999 while the shown `ndnk` ends in 000: "1 205 51 999" places the
      // total after the details under "1 205 51 000".
      a.ndnk1 = acc8 + QStringLiteral(" 999");
      a.korg = QString::fromUtf8(kAccountTotal);
    }
    a.ost0 += r.ost0;
    MinRow& c = chapterTotals[r.vo + QChar(0x1f) + acc8 + QChar(0x1f) + r.adm];
    if (c.korg.isEmpty()) {
      c.vo = r.vo;
      c.ndnk = acc8 + QStringLiteral(" 000");
      c.ndnk1 = c.ndnk;
      // The 9999 serves the sort only and is cut off again when the rows are copied out.
      c.dkd = r.adm + QStringLiteral(" 9999");
      c.korg = QString::fromUtf8(kChapterTotal);
    }
    c.ost0 += r.ost0;
  }
  // What is shown, in order.
  std::vector<MinRow> shown;
  // Zero details and zero account totals are hidden, yet the totals above have already been summed
  // from all details. Chapter totals are added whatever their amount.
  for (const MinRow& r : detail)
    if (!r.ost0.isZero()) shown.push_back(r);
  for (const auto& [k, r] : accountTotals)
    if (!r.ost0.isZero()) shown.push_back(r);
  // Runs parallel to `shown`, so anything pushed to one has to be pushed to the other.
  std::vector<bool> isChapter(shown.size(), false);
  for (const auto& [k, r] : chapterTotals) {
    shown.push_back(r);
    isChapter.push_back(true);
  }
  std::vector<size_t> order(shown.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  // Indexes are sorted instead of the rows, because moving the rows would break their pairing with
  // `isChapter`. Rows equal in all seven fields keep the order in which they were added.
  std::stable_sort(order.begin(), order.end(), [&](size_t x, size_t y) {
    const MinRow &a = shown[x], &b = shown[y];
    for (const auto& [u, v] : {std::pair{&a.vo, &b.vo}, {&a.ndnk1, &b.ndnk1}, {&a.dkd, &b.dkd}, {&a.adm, &b.adm},
                               {&a.ved, &b.ved}, {&a.bk, &b.bk}, {&a.korg, &b.korg}})
      if (const int c = compareText(*u, *v)) return c < 0;
    return false;
  });
  for (size_t i : order) {
    MinRow r = shown[i];
    if (isChapter[i]) r.dkd = r.dkd.left(3);
    out.rows.push_back(r);
  }
  // Added after the sort, which keeps it last.
  MinRow total;
  total.korg = QStringLiteral("Всего");
  total.ost0 = grand;
  out.rows.push_back(total);
  return out;
}

std::vector<DbfField> q32Fields() {
  // `kim` closes the layout so that the report form of the statement opening balances prints
  // the table as it prints its own.
  return {DbfField::C("vo", 1),   DbfField::C("ndnk1", 12), DbfField::C("adm", 3),      DbfField::C("ved", 3),
          DbfField::C("bk", 30),  DbfField::C("dkd", 50),   DbfField::C("korg", 254),   DbfField::C("nrs", 20),
          DbfField::C("nomb", 3), DbfField::C("ndnk", 14),  DbfField::N("ost0", 18, 2), DbfField::C("ndog", 14),
          DbfField::D("ddog"),    DbfField::C("pri", 100),  DbfField::C("kim", 30)};
}

// Sets ten texts and the amount; `ndog`, `ddog`, `pri` and `kim` get no value here.
void writeQ32(const QString& path, const std::vector<MinRow>& rows) {
  stmt::writeWork(path, q32Fields(), rows.size(), [&](size_t i, DbfRecord& r) {
    const MinRow& x = rows[i];
    const std::pair<const char*, const QString*> texts[] = {{"vo", &x.vo},   {"ndnk1", &x.ndnk1}, {"adm", &x.adm},
                                                            {"ved", &x.ved}, {"bk", &x.bk},       {"dkd", &x.dkd},
                                                            {"korg", &x.korg}, {"nrs", &x.nrs},   {"nomb", &x.nomb},
                                                            {"ndnk", &x.ndnk}};
    for (const auto& [n, v] : texts) r.set(QLatin1String(n), *v);
    r.set(QStringLiteral("ost0"), x.ost0);
  });
}

// Reads back the eleven fields writeQ32() sets. Padding in `bk` and `dkd` does no harm to card(),
// which strips it.
MinRow readRow(const DbfRecord& r) {
  MinRow x;
  auto t = [&](const char* n) { return r.get(QLatin1String(n)).text(); };
  x.vo = t("vo");
  x.ndnk1 = t("ndnk1");
  x.adm = t("adm");
  x.ved = t("ved");
  x.bk = t("bk");
  x.dkd = t("dkd");
  x.korg = t("korg");
  x.nrs = t("nrs");
  x.nomb = t("nomb");
  x.ndnk = t("ndnk");
  x.ost0 = r.get(QStringLiteral("ost0")).number();
  return x;
}

// ---- The card ----

std::optional<Card> card(const MinParams& p, const MinStatement& st, const MinRow& row, const QString& column) {
  // The cell's values are taken in the form the conditions need: the code without blanks, the
  // classification trimmed, the amount without its sign.
  const QString col = column.trimmed().toLower();
  const QString kodbk = noBlanks(row.bk);
  const QString ddkd = row.dkd.trimmed();
  const QString chapter = ddkd.left(3);
  const Decimal amount = row.ost0.abs();
  // The condition on a side: its code digits (without the administrator), its additional
  // classification and its amount.
  std::function<bool(const QString&, const QString&, const Decimal&)> holds;
  QString part;
  if (col == QLatin1String("bk")) {
    holds = [=](const QString& code, const QString&, const Decimal&) { return code == kodbk; };
    part = QStringLiteral(" по коду БК ") + kodbk;
  } else if (col == QLatin1String("dkd")) {
    // Uses contains() and not equality, because the row may carry only the first 23 characters of
    // the classification. An empty one matches every posting.
    holds = [=](const QString&, const QString& dkd, const Decimal&) { return dkd.contains(ddkd); };
    part = QStringLiteral("по коду трансферта ") + ddkd;
  } else if (col == QLatin1String("korg")) {
    holds = [=](const QString& code, const QString& dkd, const Decimal&) { return dkd.left(3) == chapter && code == kodbk; };
    part = QStringLiteral(" по коду БК ") + kodbk + QStringLiteral(" и по коду министерства ") + chapter;
  } else if (col == QLatin1String("ost0")) {
    // Signs are ignored: a cell of -70 finds single debits and single credits of 70 with the same
    // code and classification.
    holds = [=](const QString& code, const QString& dkd, const Decimal& a) {
      return a.abs() == amount && code == kodbk && dkd.contains(ddkd);
    };
    part = QStringLiteral(" по коду БК ") + kodbk + QStringLiteral(", по коду трансферта ") + ddkd + QStringLiteral(", по сумме ") +
           amount.toString(2);
  } else {
    // Leaves before any table is read.
    return std::nullopt;
  }
  Card c;
  c.title = QStringLiteral("Выписка по счету 120551 ") + part + st.periodPart;
  for (const MinRow& o : st.opening) {
    if (!holds(noBlanks(o.bk), o.dkd.trimmed(), o.ost0)) continue;
    CardRow r;
    // The administrator in front gives the opening row the same shape as the raw `rasdd` of a
    // posting.
    r.bk = o.ved + noBlanks(o.bk);
    r.dkd = o.dkd;
    r.korg = o.korg;
    const QString acc = noBlanks(o.ndnk);
    // compute() takes no zero balances, so the other branch means a negative one: -50 is shown as
    // a credit of 50.
    if (o.ost0.sign() > 0) {
      r.debd = o.ost0;
      r.nd = acc;
    } else {
      r.kred = -o.ost0;
      r.nk = acc;
    }
    r.adm = o.adm;
    r.nrs = o.nrs;
    r.nomb = o.nomb;
    c.rows.push_back(r);
  }
  const stmt::Organisations all = stmt::Organisations::read(p.folder);
  scanPostings(p, [&](const PostingSide& s) {
    // The result of find() below is used without a test and relies on this check having passed.
    if (!all.counted(s.nrs, s.nomb)) return;
    if (!holds(s.rasdd.mid(3, 17).trimmed(), s.dkd.trimmed(), s.sumst)) return;
    const DbfRecord& rec = *s.rec;
    CardRow r;
    r.bk = s.rasdd;
    r.dkd = s.dkd;
    r.korg = all.find(s.nrs, s.nomb)->korg;
    (s.debit ? r.debd : r.kred) = s.sumst;
    r.nd = rec.get(QStringLiteral("nd")).text();
    r.nk = rec.get(QStringLiteral("nk")).text();
    r.dv = rec.get(QStringLiteral("dv")).date();
    r.adm = s.dkd.left(3);
    r.nd0 = rec.get(QStringLiteral("nd0")).text();
    r.dd0 = rec.get(QStringLiteral("dd0")).date();
    r.chet = rec.get(QStringLiteral("chet")).text();
    r.nbank = rec.get(QStringLiteral("nbank")).text();
    r.nrs = s.nrs;
    r.nomb = s.nomb;
    c.rows.push_back(r);
  });
  // Rows of a ministry's chapter stand under its organisation (the whole classifier).
  std::vector<const stmt::Organisation*> every;
  // Here the organisations marked "-" take part too, unlike in compute().
  for (const stmt::Organisation& o : all.rows()) every.push_back(&o);
  const QHash<QString, const stmt::Organisation*> byCode = ministries(every, nullptr);
  // Has to run before the sort, which orders by the `nrs` and `nomb` replaced here.
  for (CardRow& r : c.rows)
    if (const stmt::Organisation* o = byCode.value(r.adm.trimmed()); o && !r.adm.trimmed().isEmpty()) {
      r.nrs = o->nrs;
      r.nomb = o->nomb;
      r.korg = o->korg;
    }
  // Rows without a date come first, which puts the opening rows, whose `dv` is never set, ahead of
  // the dated postings.
  std::stable_sort(c.rows.begin(), c.rows.end(), [](const CardRow& a, const CardRow& b) {
    if (a.dv != b.dv) return !a.dv.isValid() || (b.dv.isValid() && a.dv < b.dv);
    for (const auto& [u, v] : {std::pair{&a.nrs, &b.nrs}, {&a.nomb, &b.nomb}, {&a.nd, &b.nd}, {&a.nk, &b.nk}, {&a.bk, &b.bk},
                               {&a.dkd, &b.dkd}})
      if (const int x = compareText(*u, *v)) return x < 0;
    return false;
  });
  // Debit and credit are summed separately, not netted, and the row is added after the sort to
  // stay last.
  CardRow total;
  total.korg = QStringLiteral("Всего");
  for (const CardRow& r : c.rows) {
    total.debd += r.debd;
    total.kred += r.kred;
  }
  c.rows.push_back(total);
  return c;
}

std::vector<DbfField> q08Fields() {
  return {DbfField::C("bk", 30),      DbfField::C("dkd", 50),     DbfField::C("korg", 254),  DbfField::N("debd", 18, 2),
          DbfField::N("kred", 18, 2), DbfField::C("nd", 10),      DbfField::C("nk", 10),     DbfField::D("dv"),
          DbfField::C("adm", 3),      DbfField::C("nd0", 10),     DbfField::D("dd0"),        DbfField::C("chet", 20),
          DbfField::C("nbank", 3),    DbfField::C("nrs", 20),     DbfField::C("nomb", 3),    DbfField::C("pri", 100)};
}

// Of the q08 layout only `pri` gets no value here.
void writeQ08(const QString& path, const std::vector<CardRow>& rows) {
  stmt::writeWork(path, q08Fields(), rows.size(), [&](size_t i, DbfRecord& r) {
    const CardRow& x = rows[i];
    const std::pair<const char*, const QString*> texts[] = {
        {"bk", &x.bk},   {"dkd", &x.dkd}, {"korg", &x.korg},   {"nd", &x.nd},       {"nk", &x.nk},   {"adm", &x.adm},
        {"nd0", &x.nd0}, {"chet", &x.chet}, {"nbank", &x.nbank}, {"nrs", &x.nrs}, {"nomb", &x.nomb}};
    for (const auto& [n, v] : texts) r.set(QLatin1String(n), *v);
    r.set(QStringLiteral("debd"), x.debd);
    r.set(QStringLiteral("kred"), x.kred);
    r.set(QStringLiteral("dv"), x.dv);
    r.set(QStringLiteral("dd0"), x.dd0);
  });
}

}  // namespace orve::books::vedmin
