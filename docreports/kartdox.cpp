/*
 * Builds the revenue card from the stored postings and opens it in an editable browse. compute()
 * sums the postings per revenue code and account pair, turns those sums into debit and credit
 * turnovers, rolls the detail rows up through levelCode() into totals, and drops rows that the
 * classifier does not know or whose amounts are zero. click() takes the scope once, runs compute()
 * through runComputation(), writes the rows to q03 and sets the shared browse variables before the
 * browse opens.
 */
#include "docreports/kartdox.h"

#include <map>

#include "books/ledger/formvars.h"
#include "books/ledger/statement_common.h"
#include "docreports/revenue.h"
#include "docreports/statbrowse.h"
#include "platform/core/codepage.h"
#include "shell/expcodes.h"
#include "shell/state.h"
#include "statement/editor.h"

namespace orve::docreports::kartdox {

namespace {

// The second total text of the browse state.
Var<QString> itt1{"itt1"};

// Serves detail rows, level totals and the grand total alike, so += has to cover all six sums or a
// total would fall short of its rows.
struct Turnover {
  Decimal debg, kreg, debm, krem, debd, kred;
  Turnover& operator+=(const Turnover& o) {
    debg += o.debg, kreg += o.kreg, debm += o.debm, krem += o.krem, debd += o.debd, kred += o.kred;
    return *this;
  }
};

// Year, month and day sums of one group of postings.
struct Sums {
  Decimal year, month, day;
};

// Ordered by code, then administrator, then classification. Texts that compareText() finds equal
// make one key, so their sums merge in the maps of compute().
struct Key {
  QString adm, code, dkd;
  bool operator<(const Key& o) const {
    if (const int c = compareText(code, o.code)) return c < 0;
    if (const int c = compareText(adm, o.adm)) return c < 0;
    return compareText(dkd, o.dkd) < 0;
  }
};

bool revenueAccount(const QString& account) { return chars(account, 2, 2) == u"40"; }

Row rowOf(const Key& k, const Turnover& t, bool total) {
  Row r;
  r.rk = k.adm;
  r.bk = k.code;
  r.dkd = k.dkd;
  r.bk1 = total ? QStringLiteral("Всего") : QString();
  r.debg = t.debg, r.kreg = t.kreg, r.debm = t.debm, r.krem = t.krem, r.debd = t.debd, r.kred = t.kred;
  // The net before the month is the year to date less the month. With debg 100, debm 30, kreg 250
  // and krem 50, ost1 is 70 - 200 = -130 and ost2 is 100 - 250 = -150.
  r.ost1 = (t.debg - t.debm) - (t.kreg - t.krem);
  r.ost2 = t.debg - t.kreg;
  return r;
}

// Tests the turnovers as well as the nets, so a code whose debit and credit cancel out still keeps
// its row.
bool allZero(const Row& r) {
  for (const Decimal* d : {&r.debg, &r.kreg, &r.ost1, &r.debm, &r.krem, &r.debd, &r.kred, &r.ost2})
    if (!d->isZero()) return false;
  return true;
}

}  // namespace

QString levelCode(const QString& code17, char level) {
  // A shorter code is filled with blanks, so the positions read below exist; a kept position
  // beyond its end stays blank, not "0".
  const QString c = code17.leftJustified(17, u' ', true);
  // The pairs are first and last positions, counted from 1 and both included; the other positions
  // become "0".
  auto keep = [&](std::initializer_list<std::pair<int, int>> parts) {
    QString out(17, u'0');
    for (const auto& [from, to] : parts)
      for (int i = from; i <= to; ++i) out[i - 1] = c[i - 1];
    return out;
  };
  // For 10102010011000110 level A gives 10102000000000110 and level D gives 10100000000000000.
  switch (level) {
    case 'A': return keep({{1, 5}, {15, 17}});
    case 'B': return keep({{1, 5}, {9, 10}, {15, 17}});
    case 'C': return keep({{1, 4}, {15, 17}});
    case 'D': return keep({{1, 3}});
    // Level E, and any other letter, keeps the first digit alone.
    default: return keep({{1, 1}});
  }
}

std::vector<Row> compute(const Scope& s, bool dopd) {
  const auto orgs = books::stmt::Organisations::read(s.folder);
  const auto tsp2n = RevenueClassifier::read(s.folder);
  const QDate rdv = s.rdv;
  // The account pair is part of the key because only later is it decided, from nd and nk, whether
  // a sum is a debit or a credit turnover.
  struct GroupKey {
    Key k;
    QString nd, nk;
    bool operator<(const GroupKey& o) const {
      if (k < o.k) return true;
      if (o.k < k) return false;
      return std::tie(nd, nk) < std::tie(o.nd, o.nk);
    }
  };
  std::map<GroupKey, Sums> groups;
  int n = 0;
  eachPosting(s, [&](const Posting& p) {
    if (++n % 20000 == 0) computationStep();
    const QDate dv = p.date("dv");
    if (!dv.isValid()) return;
    bool inYear, inMonth, inDay;
    if (rdv.isValid()) {
      inYear = dv.month() <= rdv.month() && dv <= rdv;
      inMonth = dv.month() == rdv.month() && dv <= rdv;
      inDay = dv == rdv;
    } else {
      // Without a date the month number alone decides, and the day columns stay zero.
      inYear = dv.month() <= s.grmes;
      inMonth = dv.month() == s.grmes;
      inDay = false;
    }
    if (!inYear) return;
    if (!common(s, orgs, p)) return;
    const Decimal sumst = p.number("sumst");
    for (int side = 0; side < 2; ++side) {
      const QString code = p.text(side == 0 ? "rasdd" : "rasdd1");
      // A side without a revenue code adds nothing; a posting with codes on both sides is entered
      // once for each.
      if (code.trimmed().isEmpty()) continue;
      // The first three characters are the administrator and the next 17 the code. With asvadm
      // off, "000" stands for the administrator, so rows that differ only in it merge.
      GroupKey g{{s.asvadm ? code.left(3) : QStringLiteral("000"), chars(code, 4, 17),
                  dopd ? p.text(side == 0 ? "dkd" : "dkd1").trimmed() : QString()},
                 p.text("nd").trimmed(), p.text("nk").trimmed()};
      Sums& x = groups[g];
      x.year += sumst;
      if (inMonth) x.month += sumst;
      if (inDay) x.day += sumst;
    }
  });
  // Detail rows by administrator, code and classification, each side from its "40" account.
  std::map<Key, Turnover> detail;
  for (const auto& [g, x] : groups) {
    // The entry is created even when neither account is a "40" one. Such a row stays at zero and
    // is dropped by allZero() later, but its code still takes part in the level A check below.
    Turnover& t = detail[g.k];
    if (revenueAccount(g.nd)) t.debg += x.year, t.debm += x.month, t.debd += x.day;
    if (revenueAccount(g.nk)) t.kreg += x.year, t.krem += x.month, t.kred += x.day;
  }
  struct Kept {
    Key k;
    Turnover t;
    bool total;
  };
  std::vector<Kept> rows;
  Turnover grand;
  for (const auto& [k, t] : detail) {
    rows.push_back({k, t, false});
    // Summed from detail rows only, since the level totals repeat the same money.
    grand += t;
  }
  const auto levelTotals = [&](char level) {
    std::map<QString, Turnover> out;
    for (const auto& [k, t] : detail) out[levelCode(k.code, level)] += t;
    return out;
  };
  const QString none = QStringLiteral("000");
  for (char level : {'E', 'B', 'A', 'D'})
    for (const auto& [code, t] : levelTotals(level)) rows.push_back({{none, code, QString()}, t, true});
  bool formC = false;
  // One level A code missing from the classifier is enough to bring in the level C totals, which
  // cut the code after its fourth digit instead of its fifth.
  for (const auto& [code, t] : levelTotals('A'))
    if (!tsp2n.hasCode(code)) formC = true;
  if (formC) {
    const auto c = levelTotals('C');
    // Rows that already carry a level C code go first, so that the code does not appear twice.
    std::erase_if(rows, [&](const Kept& r) { return c.count(r.k.code) > 0; });
    for (const auto& [code, t] : c) rows.push_back({{none, code, QString()}, t, true});
  }
  // With the additional classification a code is split over several rows; this adds one total per
  // code over the rows whose classification is filled.
  if (dopd) {
    std::map<QString, Turnover> perCode;
    for (const auto& [k, t] : detail)
      if (!k.dkd.isEmpty()) perCode[k.code] += t;
    for (const auto& [code, t] : perCode) rows.push_back({{none, code, QString()}, t, true});
  }
  std::vector<Row> out;
  for (const Kept& kept : rows) {
    // Rows with an unknown code are not shown, yet their detail sums remain in the grand total.
    if (!tsp2n.hasCode(kept.k.code)) continue;
    Row r = rowOf(kept.k, kept.t, kept.total);
    // The name is looked up by administrator, code and classification; if there is none, the first
    // classifier row with the same five leading digits lends its name.
    r.im = tsp2n.name(kept.k.adm + kept.k.code, kept.k.dkd);
    if (r.im.isEmpty())
      if (const RevenueRow* f = tsp2n.firstOfPrefix(kept.k.code.left(5))) r.im = f->im;
    r.bk = shownRevenue(kept.k.code);
    // Blanked before the sort, so totals and merged rows are ordered by an empty administrator.
    if (r.rk == none) r.rk = QString();
    if (allZero(r)) continue;
    out.push_back(std::move(r));
  }
  std::stable_sort(out.begin(), out.end(), [](const Row& a, const Row& b) {
    if (const int c = compareText(a.bk, b.bk)) return c < 0;
    if (const int c = compareText(a.rk, b.rk)) return c < 0;
    return compareText(a.dkd, b.dkd) < 0;
  });
  // Appended after the sort and outside the classifier and zero tests, so it is last and present
  // even when there are no other rows.
  Row total = rowOf({QStringLiteral("000"), QStringLiteral("Всего"), QString()}, grand, true);
  out.push_back(total);
  return out;
}

QString title(const Scope& s) {
  const QString period = s.rdv.isValid() ? QStringLiteral(" на ") + dateText(s.rdv) + QStringLiteral(" г.")
                                         : QStringLiteral(" с начала года по ") + s.grmon + QStringLiteral(" месяц");
  return QStringLiteral("Карточка доходов бюджета ") + period + accountTitle(s);
}

void click() {
  const Scope s = currentScope();
  const bool dopd = statement::dopd.get() == 1;
  std::vector<Row> rows;
  // When the computation reports false, q03 is not rewritten and no browse opens.
  if (!runComputation(QStringLiteral("Расчет карточки доходов."), [&] { rows = compute(s, dopd); })) return;
  const char* const amounts[] = {"debg", "kreg", "ost1", "debm", "krem", "debd", "kred", "ost2"};
  std::vector<DbfField> fields{DbfField::C("rk", 3), DbfField::C("bk", 30), DbfField::C("dkd", 50), DbfField::C("nd", 10)};
  for (const char* a : amounts) fields.push_back(DbfField::N(a, 18, 2));
  fields.push_back(DbfField::C("bk1", 5));
  fields.push_back(DbfField::C("im", 250));
  books::stmt::writeWork(workTable(s, QStringLiteral("q03")), fields, rows.size(), [&](size_t i, DbfRecord& r) {
    const Row& x = rows[i];
    r.set("rk", Value(x.rk));
    r.set("bk", Value(x.bk));
    r.set("dkd", Value(x.dkd));
    // Must follow the order of amounts, because the index j pairs each value with its field name.
    const Decimal* v[] = {&x.debg, &x.kreg, &x.ost1, &x.debm, &x.krem, &x.debd, &x.kred, &x.ost2};
    for (int j = 0; j < 8; ++j) r.set(QString::fromLatin1(amounts[j]), Value(*v[j]));
    r.set("bk1", Value(x.bk1));
    r.set("im", Value(x.im));
  });
  statement::svf = QStringLiteral("999 999 999 999.99");
  shell::expcodes::itt = QStringLiteral("Всего");
  itt1 = QStringLiteral("000");
  books::kdr = s.rdv;
  books::m2 = s.rdv.isValid() ? shell::monthName(QString::number(s.rdv.year()), QString::number(s.rdv.month())) : QString();
  books::m3 = QString();
  StatementBrowse b;
  b.mgrbrw = QStringLiteral("kd");
  b.table = QStringLiteral("q03");
  b.rbasa = dopd ? QStringLiteral("dkniga1") : QStringLiteral("dkniga2");
  b.title = title(s);
  // A column that shows the field as it is, without an amount picture.
  auto plain = [](const char* f) {
    ui::BrowseColumn c;
    c.field = QString::fromLatin1(f);
    c.header = fieldHeader(c.field);
    return c;
  };
  b.columns = {plain("rk"), plain("bk")};
  if (dopd) b.columns.push_back(plain("dkd"));
  for (const char* a : amounts) {
    // The amount picture only where the installation asks for it.
    ui::BrowseColumn c = shell::vvvbrw.get() == 1 ? amountColumn(a, "") : plain(a);
    c.header = fieldHeader(c.field);
    c.readOnly = false;
    b.columns.push_back(c);
  }
  b.columns.push_back(plain("im"));
  // The card has no F1: no pick-list or card behind its rows, and no choice left by an earlier
  // browse runs one.
  b.onOpened = [](ui::BrowseWindow& w) {
    // Repeated until no binding is left, as the key may be bound more than once.
    const QKeySequence f1(Qt::Key_F1);
    while (w.keys().isBound(f1)) w.keys().unbind(f1);
    shell::otkrdoku = QString();
  };
  showEditable(b);
}

}  // namespace orve::docreports::kartdox
