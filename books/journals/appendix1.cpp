// Journal 4, the movement of subventions and subsidies (Appendix 1), into `q18`: per transfer
// code and GRBS the balance at the start of the year, receipts, refunds of the year and of past
// years, cash expenses and the balance at the end, each split into the regional part (no target
// code `dopkod`) and the federal part.
//
// Remainders are computed in roubles and each of the eighteen amounts of a row is then divided
// by the unit and rounded; the totals rows add the rounded rows.
#include <array>
#include <map>

#include "books/journals/frame.h"
#include "books/journals/grbs.h"
#include "books/journals/page.h"
#include "books/journals/postings.h"
#include "books/ledger/formot1.h"
#include "platform/ui/interaction.h"
#include "shell/state.h"

namespace orve::books::journals {

namespace {

using grbs::Posting;

// The six measures, each as total (0), regional (1) and federal (2).
enum Measure { kOst0, kPrix, kVozt, kVozp, kKas, kOst1, kMeasures };
// Indexed by `Measure`, so the order must follow the enum. With the part's digit added these
// become the fields of `q18`: "ost0" gives `ost00` to `ost02`, "ost1" gives `ost10` to `ost12`.
const char* const kNames[kMeasures] = {"ost0", "prix", "vozt", "vozp", "kas", "ost1"};
const char* const kHeaders[kMeasures][3] = {
    {"Ост.на НГ всего", "Ост.на НГ обл.", "Ост.на НГ фед."},
    {"Поступило всего", "Поступило обл.", "Поступило фед."},
    {"Возврат тек.г. всего", "Возврат тек. обл.", "Возврат тек.фед."},
    {"Возврат пр.лет всего", "Возврат пр. обл.", "Возврат пр.фед."},
    {"Касс.расходы всего", "Касс.расходы обл.", "Касс.расходы фед."},
    {"Ост. на конец всего", "Ост. на кон. обл.", "Ост.на кон.фед."}};

// Rows are filled in parts 1 and 2 only; part 0 and the closing balance come from `derive`.
struct Amounts {
  std::array<std::array<Decimal, 3>, kMeasures> v;
  Decimal& at(Measure m, int part) { return v[m][part]; }
  // For each part the closing balance is opening plus receipts, less both refunds and the cash
  // expenses: 100 + 50 - 10 - 5 - 80 = 55. It must be set before the second loop, which adds the
  // parts of every measure, the closing balance included.
  void derive() {
    for (int p = 1; p <= 2; ++p)
      v[kOst1][p] = v[kOst0][p] + v[kPrix][p] - v[kVozt][p] - v[kVozp][p] - v[kKas][p];
    for (int m = 0; m < kMeasures; ++m) v[m][0] = v[m][1] + v[m][2];
  }
  // Adds the totals and closing balances as they stand; deriving them again from rounded parts
  // could give other figures than the rows show.
  void add(const Amounts& o) {
    for (int m = 0; m < kMeasures; ++m)
      for (int p = 0; p < 3; ++p) v[m][p] += o.v[m][p];
  }
  // Tests the totals alone, so it has a meaning only after `derive`.
  bool zero() const {
    for (Measure m : {kOst0, kPrix, kKas, kOst1, kVozt, kVozp})
      if (!v[m][0].isZero()) return false;
    return true;
  }
};

// Replaces the first three characters with zeros and keeps the next seventeen:
// "90020225555050000150" becomes "00020225555050000150". Codes that differ only in those three
// characters thus share a row.
QString shownCode(const QString& rasdd) { return QStringLiteral("000") + rasdd.mid(3, 17); }

bool oneOf(const QString& part, std::initializer_list<const char*> values) {
  for (const char* v : values)
    if (part == QLatin1String(v)) return true;
  return false;
}

// The opening balances of the statement kept for the year: the accounts of settlements on
// transfers, and the question when the transfer codes are not spread over them.
bool statementBalances(int year, std::map<std::pair<QString, QString>, Decimal>& regional) {
  auto t = openData(QStringLiteral("ispol/ved00.dbf"));
  // Without the statement the journal goes on, with no regional opening balances.
  if (!t) return true;
  Fields f{*t};
  const int ndnk = f("ndnk"), bk = f("bk"), dkd = f("dkd"), ost0 = f("ost0");
  // Skips the first two characters and compares the next six, inner blank included: "1 303 05 000"
  // gives "303 05". The accounts changed with 2021, so the year chooses the set.
  const auto ours = [&](const QString& account) {
    const QString a = account.mid(2, 6);
    return year >= 2021 ? a == QLatin1String("303 05") : (a == QLatin1String("205 51") || a == QLatin1String("205 61"));
  };
  // Without a `dkd` column nothing can be spread, so the question is asked whatever the rows hold.
  bool unspread = dkd < 0;
  // Collected apart from `regional`, which stays untouched when the user answers no.
  std::map<std::pair<QString, QString>, Decimal> found;
  t->scan([&](const DbfRecord& r) {
    if (r.deleted() || !ours(text(r, ndnk))) return true;
    const QString code = text(r, bk).trimmed(), k = text(r, dkd).trimmed();
    if (dkd >= 0 && code.contains(QLatin1String("2 19")) && k.isEmpty()) unspread = true;
    const Decimal o = number(r, ost0);
    if (dkd >= 0 && !code.startsWith(QLatin1String("2 02")) && !o.isZero() && !k.isEmpty())
      found[{QStringLiteral("000") + noBlanks(code), k.left(3)}] -= o;
    return true;
  });
  // Closes the statement first, so that it is not held open while the question waits for an
  // answer.
  t.reset();
  if (unspread) {
    ui::Question q;
    q.text = QStringLiteral("В остаткаx по ведомости не разнесены коды трансфертов по счет") +
             (year >= 2021 ? QStringLiteral("у 130305000") : QStringLiteral("ам 120551000, 120561000"));
    q.title = QStringLiteral("Продолжить?");
    q.buttons = ui::Buttons::YesNo;
    q.preselected = ui::Answer::Yes;
    q.icon = ui::Icon::Question;
    if (ui::interaction().ask(q) != ui::Answer::Yes) return false;
  }
  for (const auto& [k, v] : found) regional[k] += v;
  return true;
}

struct Rows4 {
  std::map<std::pair<QString, QString>, Amounts> rows;  // by GRBS and code
  QString chosen;
  void put(const QString& grbs, const QString& code, Measure m, int part, const Decimal& v) {
    // With a GRBS chosen, everything of another one is dropped here, before a row is created for
    // it.
    if (!chosen.isEmpty() && grbs.left(3) != chosen) return;
    rows[{grbs.left(3), code}].at(m, part) += v;
  }
};

bool compute4(JournalRun& run) {
  const grbs::Filters filters;
  const int year = shell::grgod.get().trimmed().toInt();
  const bool second = shell::vidbud.get().trimmed() == QLatin1String("2");
  const QString dot = mdot.get();
  // Looks for the five characters after the first three anywhere in the `mdot` text: for
  // "00020225555050000150" that is "20225".
  const auto dotation = [&](const QString& code) { return dot.contains(code.mid(3, 5)); };
  Rows4 out;
  out.chosen = grbs::chosenGrbs();

  // Regional balances at the start of the year.
  std::map<std::pair<QString, QString>, Decimal> regional;  // by code and GRBS
  // The statement is the source only for budget kind "2" from 2018 on; otherwise the balances come
  // from `tsp2n`, and a table that is absent or has no `ost0` simply gives none.
  if (!second || year < 2018) {
    if (auto t = openData(QStringLiteral("tsp2n.dbf")); t && t->fieldIndex(QStringLiteral("ost0")) >= 0) {
      Fields f{*t};
      const int rasd = f("rasd"), dkd = f("dkd"), ost0 = f("ost0");
      t->scan([&](const DbfRecord& r) {
        const QString code = text(r, rasd).trimmed(), k = text(r, dkd).trimmed();
        const Decimal o = number(r, ost0);
        if (!r.deleted() && grbs::transferCode(code) && !dotation(code) && code.mid(3, 3) != QLatin1String("202") &&
            !o.isZero() && !k.isEmpty())
          regional[{shownCode(code), k.left(3)}] += o;
        return true;
      });
    }
  } else if (!statementBalances(year, regional)) {
    // The user declined to go on; nothing has been written yet.
    return false;
  }
  // Federal balances of the target codes, taken from the regional ones of the same code.
  std::map<std::pair<QString, QString>, Decimal> federal;
  if (auto t = openData(QStringLiteral("sdopkod.dbf")); t && t->fieldIndex(QStringLiteral("ost0")) >= 0) {
    Fields f{*t};
    const int rasdd = f("rasdd"), dkd = f("dkd"), ost0 = f("ost0");
    // By code: the first non-blank GRBS met and the sum of all its rows. The whole federal balance
    // of a code therefore stands under one GRBS.
    std::map<QString, std::pair<QString, Decimal>> byCode;
    t->scan([&](const DbfRecord& r) {
      const Decimal o = number(r, ost0);
      if (r.deleted() || o.isZero()) return true;
      auto& e = byCode[shownCode(text(r, rasdd).trimmed())];
      if (e.first.isEmpty()) e.first = text(r, dkd).trimmed().left(3);
      e.second += o;
      return true;
    });
    for (const auto& [code, e] : byCode) {
      federal[{code, e.first}] += e.second;
      auto it = regional.find({code, e.first});
      // The regional figure read above includes the federal money, so it is taken out: 100 with 30
      // federal leaves 70 regional and the total stays 100. Where there is no regional entry the
      // federal balance stands alone.
      if (it != regional.end()) it->second -= e.second;
    }
  }
  // These maps are keyed by code and then GRBS, the reverse of `rows`, hence the swapped
  // arguments.
  for (const auto& [k, v] : regional) out.put(k.second, k.first, kOst0, 1, v);
  for (const auto& [k, v] : federal) out.put(k.second, k.first, kOst0, 2, v);

  // The movement of the period.
  const auto receiptAccount = [&](const QString& nd) {
    return second ? oneOf(nd.mid(1, 7), {"2100215", "2100216"}) : nd.mid(1, 3) == QLatin1String("202");
  };
  const auto expenseAccount = [&](const QString& a) {
    return second ? oneOf(a.mid(1, 7), {"4011015", "4011016"}) : a.mid(1, 3) == QLatin1String("202");
  };
  grbs::scanPeriod(run.period, [&](const Posting& p) {
    if (!filters.takes(p)) return;
    const QString nd = noBlanks(p("nd")), nk = noBlanks(p("nk"));
    // A target code makes the amount federal, its absence regional.
    const int part = p("dopkod").isEmpty() ? 1 : 2;
    const bool target = part == 2;
    const Decimal sum = p.sumst();
    const QString rasdd = p("rasdd"), rasdd1 = p("rasdd1"), dkd = p("dkd"), dkd1 = p("dkd1");
    const auto ours = [&](const QString& code) { return grbs::transferCode(code) && !dotation(code); };
    const bool past = rasdd.mid(3, 3) == QLatin1String("219"), past1 = rasdd1.mid(3, 3) == QLatin1String("219");
    // Money in: the account is debited, so the transfer code and the GRBS come from the credit
    // fields, `rasdd1` and `dkd1`.
    if (receiptAccount(nd)) {
      // The GRBS may be blank only when there is a target code; such an amount goes to a row with
      // an empty GRBS.
      if ((!dkd1.isEmpty() || target) && ours(rasdd1) && !past1) out.put(dkd1, shownCode(rasdd1), kPrix, part, sum);
      // A past-year refund on this side lowers `vozp`: a sum of 200 enters as -200. The `mdot`
      // exclusion is not applied to these codes.
      if (!second && past1 && grbs::transferCode(rasdd1)) out.put(dkd1, shownCode(rasdd1), kVozp, part, Decimal() - sum);
    }
    // Money out: the account is credited and the plain fields give the code. `past` sends the sum
    // either to the refunds of past years or to those of the current one, never to both.
    if (receiptAccount(nk)) {
      if ((!dkd.isEmpty() || target) && ours(rasdd) && !past) out.put(dkd, shownCode(rasdd), kVozt, part, sum);
      if (past && grbs::transferCode(rasdd)) out.put(dkd, shownCode(rasdd), kVozp, part, sum);
    }
    // This filter limits the cash expenses alone, so it must stay below the receipts and refunds.
    if (!filters.cashTakes(p)) return;
    const Decimal cash = filters.cashMode() ? Decimal() - sum : sum;
    // Tests the account opposite to the side whose codes it reads: `nk` for the debit codes, `nd`
    // for the credit ones. A credit side enters with the reverse sign, so in the cash mode 300
    // gives -300 by debit and 300 by credit.
    const auto side = [&](bool debit) {
      if (!expenseAccount(debit ? nk : nd)) return;
      const QString code = second ? rasdd : p(debit ? "rasddr" : "rasddr1");
      const QString g = second ? dkd1 : p(debit ? "dkdr" : "dkdr1");
      // Before 2018 budget kind "2" is filtered by the side's own GRBS while the row goes under
      // `dkd1`. The amount is therefore added to `rows` directly, as `put` would test the row's
      // GRBS instead.
      const QString tested = second && year >= 2018 ? dkd1 : p(debit ? "dkdr" : "dkdr1");
      if ((g.isEmpty() && !target) || !ours(code)) return;
      if (!out.chosen.isEmpty() && tested.left(3) != out.chosen) return;
      out.rows[{g.left(3), shownCode(code)}].at(kKas, part) += debit ? cash : Decimal() - cash;
    };
    side(true);
    side(false);
  });

  // Remainders, rounding, the dropped rows and the totals.
  std::vector<std::tuple<QString, QString, Amounts>> lines;  // GRBS, code column, amounts
  // The unit is a divisor, so zero or a negative setting falls back to roubles.
  const int rub = shell::rub.get() > 0 ? shell::rub.get() : 1;
  Amounts grand;
  std::map<QString, Amounts> byGrbs;
  for (auto& [k, a] : out.rows) {
    // Derived from exact roubles and rounded afterwards, each figure on its own. With a unit of
    // 1000 and no decimals, parts of 1400 and 1400 show as 1 and 1 beside a total of 3.
    a.derive();
    for (auto& m : a.v)
      for (Decimal& x : m) x = amount(x, rub, sp2.get());
    // Tested after rounding, so a row whose totals all round to nothing is left out of the journal
    // and out of the sums below.
    if (a.zero()) continue;
    lines.emplace_back(k.first, k.second, a);
    grand.add(a);
    byGrbs[k.first].add(a);
  }
  // With a single GRBS chosen its subtotal would only repeat the grand total.
  if (out.chosen.isEmpty())
    for (const auto& [g, a] : byGrbs) lines.emplace_back(g, QStringLiteral("ИТОГО по коду ГРБС ") + g.trimmed(), a);
  // Within a GRBS the codes begin with a digit and sort before the Cyrillic "ИТОГО", which puts
  // each subtotal under its own rows.
  std::stable_sort(lines.begin(), lines.end(), [](const auto& x, const auto& y) {
    return std::tie(std::get<0>(x), std::get<1>(x)) < std::tie(std::get<0>(y), std::get<1>(y));
  });
  // The GRBS was needed on the subtotals for the sort and is blanked only now. The grand total is
  // appended later still, so that its empty GRBS does not bring it to the top.
  for (auto& l : lines)
    if (std::get<1>(l).contains(QStringLiteral("ИТОГО"))) std::get<0>(l).clear();
  lines.emplace_back(QString(), QStringLiteral("ИТОГО "), grand);

  std::vector<DbfField> fields{DbfField::C(QStringLiteral("rasddk"), 40), DbfField::C(QStringLiteral("grbs"), 3)};
  for (const char* n : kNames)
    for (int p = 0; p < 3; ++p) fields.push_back(amountField(QString::fromLatin1(n) + QString::number(p)));
  fields.push_back(DbfField::N(QStringLiteral("formatline"), 1));
  auto t = createWork(QStringLiteral("q18.dbf"), fields);
  for (const auto& [g, code, a] : lines) {
    DbfRecord r = t->blank();
    r.set(QStringLiteral("rasddk"), code);
    r.set(QStringLiteral("grbs"), g);
    for (int m = 0; m < kMeasures; ++m)
      for (int p = 0; p < 3; ++p) r.set(QString::fromLatin1(kNames[m]) + QString::number(p), a.v[m][p]);
    // Totals rows are known by their text, so a change of the word "ИТОГО" must be made in every
    // place that looks for it.
    r.set(QStringLiteral("formatline"), Decimal::fromInt(code.contains(QStringLiteral("ИТОГО")) ? 1 : 0));
    t->append(r);
  }
  t.reset();

  // The GRBS name for the printed form.
  QString name;
  if (!out.chosen.isEmpty())
    if (auto t11 = openData(QStringLiteral("tsp11.dbf"))) {
      Fields f{*t11};
      const int ved = f("ved"), im = f("im");
      t11->scan([&](const DbfRecord& r) {
        if (!r.deleted() && text(r, ved).trimmed() == out.chosen) {
          name = text(r, im).trimmed();
          // Ends the scan at the first match.
          return false;
        }
        return true;
      });
    }
  // Both are set on every run, also to empty text, so that the form does not keep the name of a
  // GRBS chosen earlier.
  main1 = name;
  uslkod = out.chosen;

  run.zag = QStringLiteral("Сведения о движении денежных средств, передаваемых в виде субвенций и субсидий ") + zagvfo.get();
  const QString pic = amountPicture();
  run.columns.push_back({QStringLiteral("rasddk"), QStringLiteral("Код дохода")});
  // With one GRBS chosen the column would repeat a single value; the field is in `q18` all the
  // same.
  if (out.chosen.isEmpty()) run.columns.push_back({QStringLiteral("grbs"), QStringLiteral("ГРБС")});
  for (int m = 0; m < kMeasures; ++m)
    for (int p = 0; p < 3; ++p)
      run.columns.push_back({QString::fromLatin1(kNames[m]) + QString::number(p), QString::fromUtf8(kHeaders[m][p]), pic});
  return true;
}

}  // namespace

bool journalOfFundsMovement() {
  // The question about the statement's balances comes before anything is shown or written.
  Journal j;
  j.mgrbrw = QStringLiteral("veddkdpp");
  j.basa = QStringLiteral("q18.dbf");
  j.rbasa = QStringLiteral("veddkdp1.frx");
  j.itt = QStringLiteral("ИТОГО");
  return runComputedFirst(j, compute4);
}

}  // namespace orve::books::journals
