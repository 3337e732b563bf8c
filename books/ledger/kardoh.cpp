/*
 * Builds the revenue card as of one day from the postings of td01: amounts per revenue code,
 * totals by shortened code and a grand total. compute filters and sums the postings into
 * turnovers, assigns these to codes by debit and credit side, rounds the code rows and derives the
 * totals from them, then drops empty and repeated rows, sorts and numbers. The other public
 * functions check the parameters, word the title and number picture, and write the rows to a work
 * table. Nothing is kept between calls, and td01 is opened read-only.
 */
#include "books/ledger/kardoh.h"

#include <QDir>
#include <algorithm>
#include <map>

#include "books/ledger/codesel.h"
#include "books/ledger/ledger.h"
#include "books/ledger/statement_common.h"
#include "platform/core/codepage.h"
#include "shell/routines.h"

namespace orve::books::kardoh {

namespace {

// The mask makes a code 22 characters long; the lengths in kCuts, the padding of `rrasdd` and the
// width of field `bk` rely on that.
const QString kRevenueMask = QStringLiteral("9 99 99999 99 9999 999");
const QString kTotal = QStringLiteral("Всего");

// The cut of a code at each level box: the characters kept, then the zero tail.
struct Cut {
  int keep;
  const char* tail;
};
// In each entry `keep` and the length of `tail` add up to 22, for instance 7 + 15. The index is
// the level index of `ticked` and kLevels, so the table must stay parallel to them.
constexpr Cut kCuts[] = {{2, "00 00000 00 0000 000"}, {5, "00000 00 0000 000"}, {7, "000 00 0000 000"}, {11, "00 0000 000"},
                         {14, "0000 000"},            {19, "000"},               {22, ""}};

// Level 2 turns "1 11 05013 10 0000 120" into "1 11 05000 00 0000 000". A code shorter than `keep`
// is padded first, so the tail stays in its columns.
QString cut(const QString& bk, int level) {
  return bk.left(kCuts[level].keep).leftJustified(kCuts[level].keep, QLatin1Char(' ')) + QString::fromLatin1(kCuts[level].tail);
}

// The balances ost1 and ost2 are not summed: rowOf derives them again from these six amounts after
// adding and rounding.
struct Amounts {
  Decimal debg, kreg, debm, krem, debd, kred;
  void add(const Amounts& o) {
    debg += o.debg, kreg += o.kreg, debm += o.debm, krem += o.krem, debd += o.debd, kred += o.kred;
  }
  void round(int sp2) {
    for (Decimal* d : {&debg, &kreg, &debm, &krem, &debd, &kred}) *d = d->round(sp2);
  }
};

RevenueRow rowOf(const QString& rk, const QString& bk, const QString& nd, const QString& bk1, const Amounts& a) {
  RevenueRow r;
  r.rk = rk, r.bk = bk, r.nd = nd, r.bk1 = bk1;
  r.debg = a.debg, r.kreg = a.kreg, r.debm = a.debm, r.krem = a.krem, r.debd = a.debd, r.kred = a.kred;
  // ost2 is the closing balance, and ost1 takes the month's turnover back out of it. With debg
  // 1000, kreg 300, debm 200 and krem 50, ost2 is 700 and ost1 is 700 - 200 + 50 = 550.
  r.ost2 = r.debg - r.kreg;
  r.ost1 = r.ost2 - r.debm + r.krem;
  return r;
}

Amounts amountsOf(const RevenueRow& r) { return {r.debg, r.kreg, r.debm, r.krem, r.debd, r.kred}; }

// One non-zero amount keeps a row: debg and kreg of 100 each leave ost2 at zero, yet the row
// stays.
bool allZero(const RevenueRow& r) {
  for (const Decimal* d : {&r.debg, &r.kreg, &r.ost1, &r.debm, &r.krem, &r.debd, &r.kred, &r.ost2})
    if (!d->isZero()) return false;
  return true;
}

// The key of a turnover group: debit code, credit code, debit account, credit account.
struct Turnover {
  QString rasdd, rasdd1, nd, nk;
  // One set of sums serves both sides: it is added to the debit amounts under `rasdd` and `nd`,
  // and to the credit amounts under `rasdd1` and `nk`.
  Decimal gsum, msum, dsum;
};

}  // namespace

// With `vidbud` "2" an account must be chosen, since compute compares against `rnd`; other values
// are ready without one.
bool accountReady(const RevenueParams& p) { return p.vidbud.trimmed() != QStringLiteral("2") || !p.rnd.trimmed().isEmpty(); }

RevenueCard compute(const RevenueParams& p) {
  RevenueCard out;
  const bool base1 = p.vidbud.trimmed() == QStringLiteral("1");
  const bool only20211 = p.check11 && base1;
  const stmt::Organisations orgs = stmt::Organisations::read(p.folder);
  const QStringList kinds = ledger::kindsOf(p.myvfo);
  const int rmonth = p.rdv.month();
  // Invalid in January, which switches off the extra count of the previous month's transfers
  // below.
  const QDate prevStart = rmonth > 1 ? QDate(p.rdv.year(), rmonth - 1, 1) : QDate();

  // Turnovers, summed per group of codes and accounts.
  std::map<QString, Turnover> groups;
  {
    auto td = DbfTable::open(QDir(p.folder).filePath(QStringLiteral("td01.dbf")), OpenMode::ReadOnly);
    auto field = [&](const char* n) { return td->requireField(QString::fromLatin1(n)); };
    const int fdv = field("dv"), fnd = field("nd"), fnk = field("nk"), frasdd = field("rasdd"), frasdd1 = field("rasdd1"),
              fsum = field("sumst"), fchet = field("chet"), fnbank = field("nbank"), fnrs = field("nrs"), fnomb = field("nomb");
    std::map<QString, Turnover> raw, second;
    td->scan([&](const DbfRecord& r) {
      if (r.deleted()) return true;
      const QString rasdd = r.text(frasdd), rasdd1 = r.text(frasdd1), nd = r.text(fnd), nk = r.text(fnk);
      // One code is enough to keep a posting, since its two sides are examined separately further
      // down.
      if (rasdd.trimmed().isEmpty() && rasdd1.trimmed().isEmpty()) return true;
      const QDate dv = r.date(fdv);
      // An invalid bound leaves that end of the period open. A posting without a valid date fails
      // as soon as either bound is set.
      if (p.ndr.isValid() && (!dv.isValid() || dv < p.ndr)) return true;
      if (p.kdr.isValid() && (!dv.isValid() || dv > p.kdr)) return true;
      // `rnomb1` matters only together with `rchet1`: without an account the bank is not looked
      // at.
      if (!p.rchet1.trimmed().isEmpty() &&
          (r.text(fchet).trimmed() != p.rchet1.trimmed() || r.text(fnbank).trimmed() != p.rnomb1.trimmed()))
        return true;
      if (!codesel::section5Holds(p.ucheck5, nd)) return true;
      if (!ledger::kindChosen(kinds, nd)) return true;
      if (!orgs.counted(r.text(fnrs), r.text(fnomb))) return true;
      if (only20211 && nd.mid(1, 5) != QStringLiteral("20211") && nk.mid(1, 5) != QStringLiteral("20211")) return true;
      const QString key = rasdd + QChar(0x1f) + rasdd1 + QChar(0x1f) + nd + QChar(0x1f) + nk;
      const Decimal s = r.number(fsum);
      Turnover& t = raw[key];
      t.rasdd = rasdd, t.rasdd1 = rasdd1, t.nd = nd, t.nk = nk;
      // With rdv on 15 March, a posting of 10 February enters gsum, one of 10 March gsum and msum,
      // one of 15 March all three. Months are compared by number, so ndr and kdr have to keep the
      // postings within one year.
      if (dv.month() <= rmonth) t.gsum += s;
      if (dv == p.rdv) t.dsum += s;
      if (dv.month() == rmonth && dv <= p.rdv) t.msum += s;
      // The transfers 20212 → 40210 of the month before count once more in the month's turnover.
      if (!only20211 && prevStart.isValid() && nd.mid(1, 5) == QStringLiteral("20212") && nk.mid(1, 5) == QStringLiteral("40210") &&
          dv >= prevStart && dv.month() == rmonth - 1 && dv <= p.rdv) {
        // Just msum is filled here, so gsum and the balance ost2 stay as they are while the
        // month's turnover grows, which shifts ost1.
        Turnover& x = second[key];
        x.rasdd = rasdd, x.rasdd1 = rasdd1, x.nd = nd, x.nk = nk;
        x.msum += s;
      }
      return true;
    });
    for (auto* m : {&raw, &second})
      for (auto& [k, t] : *m) {
        // Amounts are scaled after summing, once per group and map; here the two parts of a group
        // come together.
        Turnover& g = groups[k];
        g.rasdd = t.rasdd, g.rasdd1 = t.rasdd1, g.nd = t.nd, g.nk = t.nk;
        g.gsum += stmt::scaled(t.gsum, p.rub, p.sp2);
        g.msum += stmt::scaled(t.msum, p.rub, p.sp2);
        g.dsum += stmt::scaled(t.dsum, p.rub, p.sp2);
      }
  }

  // The conditions on a side's account and code.
  const int ckk = p.ck == 9 ? 14 : p.ck;
  // Works on the account as shown, not as stored. With ckk 5 and rnd "1 205 11", allKinds compares
  // just "205", so "2 205 21" holds too; without it "1 205" must agree. For base1 the chosen
  // account plays no part.
  auto accountHolds = [&](const QString& account) {
    if (base1) return account.mid(2, 2) == QStringLiteral("40");
    if (p.allKinds) return account.mid(2, ckk - 2) == p.rnd.leftJustified(14, QLatin1Char(' ')).mid(2, ckk - 2);
    return account.left(ckk) == p.rnd.leftJustified(14, QLatin1Char(' ')).left(ckk);
  };
  const bool anyTicked = std::any_of(p.ticked.begin(), p.ticked.end(), [](bool b) { return b; });
  // The last ticked level wins. Without a tick the value stays 1 and does not filter, because
  // byCode is then false.
  int cd1 = 1;
  for (size_t i = 0; i < kLevels.size(); ++i)
    if (p.ticked[i]) cd1 = kLevels[i];
  out.cd1 = cd1;
  const bool byCode = !p.rrasdd.trimmed().isEmpty() && anyTicked;
  auto codeHolds = [&](const QString& code) {
    if (byCode) return code.left(cd1) == p.rrasdd.leftJustified(22, QLatin1Char(' ')).left(cd1);
    return !code.trimmed().isEmpty();
  };

  // Sides: the debit under the debit code and account, the credit under the credit code and account.
  const bool oneAdministrator = p.rnode1.startsWith(QStringLiteral("_5")) && !p.nrkrn.trimmed().isEmpty();
  // When this is false, rk is emptied below, and postings of different administrators merge into
  // one row per code.
  const bool perAdministrator = oneAdministrator || p.rnode1 == QStringLiteral("_5");
  std::map<QString, RevenueRow> sides;  // per administrator, code, account
  std::vector<QString> order;
  for (const auto& [k, t] : groups) {
    const QString nd = shell::accountShown(t.nd),
                  nk = shell::accountShown(t.nk);
    for (bool debit : {true, false}) {
      const QString& raw = debit ? t.rasdd : t.rasdd1;
      // The first three characters of the stored code are the administrator, the next 17 the code
      // that is put into the mask. A blank code stays empty.
      const QString code = raw.trimmed().isEmpty() ? QString() : shell::f_bbc1(raw.mid(3, 17), kRevenueMask, QStringLiteral(" "));
      const QString account = debit ? nd : nk;
      if (!accountHolds(account) || !codeHolds(code)) continue;
      QString rk = raw.left(3);
      if (oneAdministrator && rk.trimmed() != p.nrkrn.trimmed()) continue;
      if (!perAdministrator) rk = QString();
      // With `ind` set the card narrows to the chosen account, its kind included, even where base1
      // or allKinds let more through above; `irasdd` then narrows it to one whole code.
      if (!p.ind.trimmed().isEmpty()) {
        if (account.left(ckk) != p.rnd.leftJustified(14, QLatin1Char(' ')).left(ckk)) continue;
        if (!p.irasdd.trimmed().isEmpty() && code.trimmed() != p.irasdd.trimmed()) continue;
      }
      // Code rows: per administrator and code, the account of the last row kept.
      const QString key = rk + QChar(0x1f) + code;
      auto it = sides.find(key);
      if (it == sides.end()) {
        it = sides.emplace(key, RevenueRow{}).first;
        it->second.rk = rk;
        it->second.bk = code;
        order.push_back(key);
      }
      RevenueRow& r = it->second;
      r.nd = account;
      if (debit) r.debg += t.gsum, r.debm += t.msum, r.debd += t.dsum;
      else r.kreg += t.gsum, r.krem += t.msum, r.kred += t.dsum;
    }
  }
  std::vector<RevenueRow> codes;
  for (auto& [k, r] : sides) {
    // Rounded before the totals are formed, so a total adds up the amounts the code rows show.
    Amounts a = amountsOf(r);
    a.round(p.sp2);
    codes.push_back(rowOf(r.rk, r.bk, r.nd, QString(), a));
  }

  // Totals per cut code, in order of first appearance.
  auto totals = [&](int level, const QString& bk1) {
    // Totals carry no administrator and no account: codes of different administrators with the
    // same cut code fall into one sum.
    std::map<QString, Amounts> sums;
    for (const RevenueRow& r : codes) sums[cut(r.bk, level)].add(amountsOf(r));
    std::vector<RevenueRow> t;
    for (auto& [bk, a] : sums) {
      a.round(p.sp2);
      t.push_back(rowOf(QString(), bk, QString(), bk1, a));
    }
    return t;
  };
  std::vector<RevenueRow> all;
  if (p.op1 == 2) {
    // The trailing blank in bk1 sets the totals of the first level apart from those of the other
    // levels.
    for (size_t i = 0; i < kLevels.size(); ++i)
      if (p.ticked[i])
        for (RevenueRow& r : totals(int(i), i == 0 ? kTotal + QLatin1Char(' ') : kTotal)) all.push_back(r);
  } else {
    all = codes;
    // Here the ticked boxes do not choose the totals: the first two levels always follow the code
    // rows.
    for (int level : {0, 1})
      for (RevenueRow& r : totals(level, kTotal)) all.push_back(r);
  }
  const bool b1032 = p.vvvkrn.trimmed() == QStringLiteral("1032");
  if (b1032) {
    Amounts a;
    for (const RevenueRow& r : codes) {
      const QString head = r.bk.left(4);
      // Takes codes whose first four characters lie between "1 11" and "1 19", both ends included;
      // "1 20" is already out.
      if (compareText(head, QStringLiteral("1 11")) >= 0 && compareText(head, QStringLiteral("1 19")) <= 0) a.add(amountsOf(r));
    }
    a.round(p.sp2);
    RevenueRow extra = rowOf(QString(), QStringLiteral("1 11 _1900 00 0000 000"), QString(), kTotal + QLatin1Char(' '), a);
    // Set before numbering so that the loop below recognises this row and leaves its number alone.
    extra.nn = 3;
    all.push_back(extra);
  }

  // Composition: no all-zero rows, one row per code and administrator (the last), by code.
  std::map<QString, size_t> last;
  std::vector<RevenueRow> kept;
  for (RevenueRow& r : all) {
    if (allZero(r)) continue;
    const QString key = r.bk + QChar(0x1f) + r.rk;
    auto it = last.find(key);
    // The later row takes the earlier one's place. A code row "1 11 00000 00 0000 000" without
    // administrator has the key of its own second-level total, so the total, which was added
    // later, replaces it.
    if (it != last.end()) kept[it->second] = r;
    else last.emplace(key, kept.size()), kept.push_back(r);
  }
  std::stable_sort(kept.begin(), kept.end(), [](const RevenueRow& a, const RevenueRow& z) {
    if (const int c = compareText(a.bk, z.bk)) return c < 0;
    return compareText(a.rk, z.rk) < 0;
  });
  int n = 1;
  for (RevenueRow& r : kept) {
    if (r.nn == 3 && b1032 && r.bk1 == kTotal + QLatin1Char(' ') && r.bk.startsWith(QStringLiteral("1 11 _19"))) continue;
    // Number 3 is passed over in every card, which leaves it free for the extra row. Four ordinary
    // rows get 1, 2, 4 and 5, and the grand total gets 6.
    if (n == 3) ++n;
    r.nn = n++;
  }
  // The sort by code put the extra row among the codes; ordering by number moves it behind rows 1
  // and 2.
  if (b1032)
    std::stable_sort(kept.begin(), kept.end(), [](const RevenueRow& a, const RevenueRow& z) { return a.nn < z.nn; });

  // Summed from the code rows, because `kept` also holds totals and would count amounts twice. The
  // row is added after the zero check, so a card without postings still has this one line,
  // numbered 1.
  Amounts grand;
  for (const RevenueRow& r : codes) grand.add(amountsOf(r));
  grand.round(p.sp2);
  RevenueRow g = rowOf(QString(), kTotal, QString(), kTotal, grand);
  g.nn = n;
  kept.push_back(g);
  out.rows = std::move(kept);
  return out;
}

QString title(const RevenueParams& p) {
  const QString fmt = QStringLiteral("dd/MM/yyyy");
  // The wording "from ... to" appears when the period starts on a valid day other than 1 January
  // of `year`; otherwise the title names the end date alone.
  QString t = p.ndr.isValid() && p.ndr != QDate(p.year, 1, 1)
                  ? QStringLiteral("Карточка доходов за период ") + QStringLiteral(" с ") + p.ndr.toString(fmt) +
                        QStringLiteral(" по ") + p.kdr.toString(fmt)
                  : QStringLiteral("Карточка доходов бюджета ") + QStringLiteral(" на ") + p.kdr.toString(fmt) + QStringLiteral(" г.");
  if (!p.rchet1.trimmed().isEmpty()) t += QStringLiteral(" по счету ") + p.rchet1.trimmed();
  if (!p.myvfo.trimmed().isEmpty()) t += QStringLiteral(" по ") + p.myvfo.trimmed() + QStringLiteral(" ВФО ");
  if (p.rnode1.startsWith(QStringLiteral("_5")) && !p.nrkrn.trimmed().isEmpty())
    t += QStringLiteral(" По администратору ") + p.nrkrn.trimmed() + QStringLiteral(". ");
  return t;
}

QString amountPicture(const QString& razdel, int rub, int sp2) {
  const QString base = razdel.section(QLatin1Char('.'), 0, 0);
  // The picture's own decimals are replaced. "999999.99" becomes "999999.999" for rub 2 and sp2 3,
  // keeps two places for rub 1, and loses the point when sp2 is 0.
  const int places = rub == 1 ? std::min(sp2, 2) : sp2;
  return places > 0 ? base + QLatin1Char('.') + QString(places, QLatin1Char('9')) : base;
}

std::vector<DbfField> q27Fields(int decimals) {
  // The width of 18 includes sign and decimal point, so more decimals leave less room for the
  // whole part: with 2 decimals 15 characters remain, with 8 only 9.
  const int d = std::clamp(decimals, 0, 8);
  std::vector<DbfField> f{DbfField::C("rk", 3), DbfField::C("bk", 22)};
  for (const char* n : {"debg", "kreg", "ost1", "debm", "krem", "debd", "kred", "ost2"}) f.push_back(DbfField::N(n, 18, d));
  // Six characters hold the total mark with its trailing blank. DBF pads text with blanks, so both
  // forms of the mark look alike once stored.
  f.push_back(DbfField::C("bk1", 6));
  f.push_back(DbfField::N("nn", 6));
  f.push_back(DbfField::C("nd", 14));
  return f;
}

void writeQ27(const QString& path, const std::vector<RevenueRow>& rows, int decimals) {
  stmt::writeWork(path, q27Fields(decimals), rows.size(), [&](size_t i, DbfRecord& r) {
    const RevenueRow& x = rows[i];
    r.set(QStringLiteral("rk"), x.rk);
    r.set(QStringLiteral("bk"), x.bk);
    r.set(QStringLiteral("bk1"), x.bk1);
    r.set(QStringLiteral("nd"), x.nd);
    r.set(QStringLiteral("nn"), Decimal::fromInt(x.nn));
    // Fields are set by name, so these names must match q27Fields, while their order may differ.
    const std::pair<const char*, const Decimal*> amounts[] = {{"debg", &x.debg}, {"kreg", &x.kreg}, {"ost1", &x.ost1},
                                                              {"debm", &x.debm}, {"krem", &x.krem}, {"debd", &x.debd},
                                                              {"kred", &x.kred}, {"ost2", &x.ost2}};
    for (const auto& [n, v] : amounts) r.set(QLatin1String(n), *v);
  });
}

}  // namespace orve::books::kardoh
