/*
 * Builds the journal of the accounts held in `mychet` as the work table `q21.dbf`. One scan of
 * `td01.dbf` splits the postings into documents of the period and sums per account pair before it;
 * opening balances come from the ledger. The table lists the documents with their total, then the
 * opening balances and the pairs, and last a year total and a net balance. The check for chosen
 * accounts is handed to the journal's run along with the computation.
 */
#include "books/journals/chosen.h"

#include <map>
#include <tuple>

#include "books/journals/frame.h"
#include "books/journals/page.h"
#include "books/journals/postings.h"
#include "platform/ui/interaction.h"
#include "refdata/widths.h"
#include "shell/state.h"

namespace orve::books::journals {

namespace {

// One row of the work table. Document rows fill only `sumst` of the three amounts; opening and
// pair rows have no date or document and keep `ost2` equal to `ost0` plus `sumst`.
struct Line {
  QDate dv;
  QString nd0, pri, nd, nk, im;
  Decimal ost0, sumst, ost2;
};

// The names must match those `compute` sets on each record and lists in `run.columns`.
std::vector<DbfField> q21Fields() {
  return {DbfField::D(QStringLiteral("dv")),          DbfField::C(QStringLiteral("nd0"), 10),
          DbfField::C(QStringLiteral("pri"), 210),    DbfField::C(QStringLiteral("nd"), 17),
          DbfField::C(QStringLiteral("nk"), 17),      amountField(QStringLiteral("ost0")),
          amountField(QStringLiteral("sumst")), amountField(QStringLiteral("ost2")),
          DbfField::C(QStringLiteral("im"), 120)};
}

void compute(JournalRun& run) {
  const QString chosen = mychet.get();
  // A unit of zero or less falls back to 1.
  const int rub = shell::rub.get() > 0 ? shell::rub.get() : 1;
  const int dec = sp2.get();
  auto round = [&](const Decimal& d) { return amount(d, rub, dec); };
  const Organisations orgs = organisations();
  QString suffix;
  const Counterparty cp = counterpartyChoice(orgs, false, suffix);

  // Period rows by date, document, note and accounts; pairs of accounts before and in the period.
  std::map<std::tuple<QString, QString, QString, QString, QString>, std::pair<QDate, Decimal>> period;
  // Keyed by debit and credit account, since nothing else of an earlier posting is shown.
  std::map<std::pair<QString, QString>, Decimal> before;
  if (auto t = openData(QStringLiteral("td01.dbf"))) {
    Fields f{*t};
    const int dv = f("dv"), nd = f("nd"), nk = f("nk"), sumst = f("sumst"), nrs = f("nrs"), nomb = f("nomb"),
              nd0 = f("nd0"), pri = f("pri");
    t->scan([&](const DbfRecord& r) {
      if (r.deleted()) return true;
      const QDate d = r.date(dv);
      const bool in = run.period.in(d), earlier = run.period.before(d);
      if (!in && !earlier) return true;
      const QString a = text(r, nd).trimmed(), b = text(r, nk).trimmed();
      // One chosen side is enough, so the other account of a pair may be any.
      if (!isChosen(a, chosen) && !isChosen(b, chosen)) return true;
      if (!cp.takes(text(r, nrs), text(r, nomb))) return true;
      if (earlier) {
        before[{a, b}] += number(r, sumst);
        return true;
      }
      // The date as yyyyMMdd text sorts by time, which gives the rows their order. Postings equal
      // in all five parts merge: 100 and 250 become one row of 350.
      auto& row = period[{d.toString(QStringLiteral("yyyyMMdd")), text(r, nd0).trimmed(), text(r, pri).trimmed(), a, b}];
      row.first = d;
      row.second += number(r, sumst);
      return true;
    });
  }
  const auto names = operationNames();
  auto nameOf = [&](const QString& a, const QString& b) {
    auto it = names.find({noBlanks(a), noBlanks(b)});
    return it == names.end() ? QString() : it->second;
  };

  std::vector<Line> lines;
  std::map<std::pair<QString, QString>, Decimal> pairPeriod;
  Decimal periodTotal;
  for (const auto& [k, v] : period) {
    const auto& [dv, nd0, pri, a, b] = k;
    const Decimal s = round(v.second);
    // Totals add the rounded amounts, so they agree with the rows shown.
    periodTotal += s;
    pairPeriod[{a, b}] += s;
    lines.push_back({v.first, nd0, pri, a, b, nameOf(a, b), {}, s, {}});
  }
  lines.push_back({{}, {}, {}, QStringLiteral("ИТОГО"), QStringLiteral("ЗА ПЕРИОД"), QStringLiteral("ИТОГО"), {}, periodTotal, {}});

  // Balances at 1 January of the chosen accounts, then the pairs.
  std::vector<Line> balances;
  std::map<QString, Decimal> opening;
  ledgerOpenings([&](const QString& account, const Decimal& o) {
    // Entries of one account are summed unrounded and rounded once afterwards.
    if (isChosen(account, chosen)) opening[account] += o;
  });
  for (const auto& [a, o] : opening) {
    const Decimal s = round(o);
    // The sign picks the side: an opening of -500 is shown as 500 under credit, one of 500 as 500
    // under debit.
    const Decimal shown = s.sign() < 0 ? Decimal() - s : s;
    balances.push_back({{}, {}, {}, s.sign() < 0 ? QString() : a, s.sign() < 0 ? a : QString(),
                        QStringLiteral("Остаток на начало года"), shown, {}, shown});
  }
  // Credit openings have an empty `nd` and so come before the debit ones.
  std::stable_sort(balances.begin(), balances.end(),
                   [](const Line& x, const Line& y) { return std::tie(x.nd, x.nk) < std::tie(y.nd, y.nk); });
  std::map<std::pair<QString, QString>, std::pair<Decimal, Decimal>> pairs;
  for (const auto& [k, s] : before) pairs[k].first = round(s);
  // Already rounded per document, so not rounded again; a pair found on one side only keeps zero
  // for the other.
  for (const auto& [k, s] : pairPeriod) pairs[k].second = s;
  for (const auto& [k, v] : pairs)
    balances.push_back({{}, {}, {}, k.first, k.second, nameOf(k.first, k.second), v.first, v.second, v.first + v.second});

  Line year{{}, {}, {}, QStringLiteral("ИТОГО"), QStringLiteral("С НАЧ. ГОДА "), QStringLiteral("ИТОГО"), {}, {}, {}};
  Line net{{}, {}, {}, QStringLiteral("САЛЬДО"), {}, QStringLiteral("САЛЬДО"), {}, {}, {}};
  // Runs over `balances` alone, because the pairs already contain the period's documents. The net
  // adds debit and subtracts credit: a debit opening of 500, a debit pair with 200 before and 100
  // in the period, and a credit pair with 50 in the period give 700, 50 and 750. A pair with both
  // accounts chosen cancels out in the net but still counts in the year total.
  for (const Line& l : balances) {
    year.ost0 += l.ost0;
    year.sumst += l.sumst;
    year.ost2 += l.ost2;
    if (isChosen(l.nd, chosen)) {
      net.ost0 += l.ost0;
      net.sumst += l.sumst;
      net.ost2 += l.ost2;
    }
    if (isChosen(l.nk, chosen)) {
      net.ost0 -= l.ost0;
      net.sumst -= l.sumst;
      net.ost2 -= l.ost2;
    }
  }
  lines.insert(lines.end(), balances.begin(), balances.end());
  lines.push_back(year);
  lines.push_back(net);

  auto out = createWork(QStringLiteral("q21.dbf"), q21Fields());
  for (const Line& l : lines) {
    // Applies to the total rows as well: with no movement in the period its total is left out.
    if (l.ost0.isZero() && l.sumst.isZero() && l.ost2.isZero()) continue;
    DbfRecord r = out->blank();
    r.set(QStringLiteral("dv"), l.dv);
    r.set(QStringLiteral("nd0"), l.nd0);
    r.set(QStringLiteral("pri"), l.pri);
    // Accounts take their display form only here; the tests and sums above work on the stored one.
    r.set(QStringLiteral("nd"), shownAccount(l.nd));
    r.set(QStringLiteral("nk"), shownAccount(l.nk));
    r.set(QStringLiteral("ost0"), l.ost0);
    r.set(QStringLiteral("sumst"), l.sumst);
    r.set(QStringLiteral("ost2"), l.ost2);
    r.set(QStringLiteral("im"), l.im);
    out->append(r);
  }
  out.reset();

  run.zag = (chosen.contains(QStringLiteral(", ")) ? QStringLiteral("Журнал операций по счетам ")
                                                   : QStringLiteral("Журнал операций по счету ") + chosen) +
            suffix;
  const QString pic = amountPicture();
  run.columns = {{QStringLiteral("dv"), QStringLiteral("Дата док.")},
                 {QStringLiteral("nd0"), QStringLiteral("№ док.")},
                 {QStringLiteral("pri"), QStringLiteral("Наименование")},
                 {QStringLiteral("nd"), QStringLiteral("Дебет")},
                 {QStringLiteral("nk"), QStringLiteral("Кредит")},
                 {QStringLiteral("ost0"), QStringLiteral("Ост. на начало"), pic},
                 {QStringLiteral("sumst"), QStringLiteral("Сумма за мес."), pic},
                 {QStringLiteral("ost2"), QStringLiteral("Ост. на конец"), pic},
                 {QStringLiteral("im"), QStringLiteral("Содержание операции")}};
}

}  // namespace

bool isChosen(const QString& account, const QString& chosen) {
  QString a = account;
  while (a.endsWith(QLatin1Char(' '))) a.chop(1);
  // Every string contains the empty one, so without the first test the blank side of an opening
  // row would count as chosen and cancel it in the net.
  return !a.isEmpty() && chosen.contains(a);
}

// Returning false after the message tells the caller that there is nothing to compute for.
bool chosenAccountsGiven() {
  if (!mychet.get().trimmed().isEmpty()) return true;
  ui::interaction().message(QStringLiteral("Выберите для расчета счет"), QStringLiteral("Возврат"), ui::Icon::Warning);
  return false;
}

bool journalOfChosenAccounts() {
  Journal j;
  j.mgrbrw = QStringLiteral("zhurna");
  j.basa = QStringLiteral("q21.dbf");
  j.rbasa = QStringLiteral("zhurnal.frx");
  j.itt = QStringLiteral("ИТОГО");
  j.itt1 = QStringLiteral("САЛЬДО");
  j.periodChoice = true;
  j.check = chosenAccountsGiven;
  j.compute = compute;
  return run(j);
}

}  // namespace orve::books::journals
