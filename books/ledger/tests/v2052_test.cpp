// The statement of the accounts 205 2x by organisation and contract: its rows, netted subtotals
// and the totals for form 169, a tie-out in kopecks over generated postings, and the card of a
// row through the browses of the button.
#include <gtest/gtest.h>

#include <random>

#include "books/ledger/formot1.h"
#include "books/ledger/selpanel.h"
#include "books/ledger/tests/statement_fixture.h"
#include "books/ledger/v2052.h"
#include "books/ledger/v2052_page.h"
#include "books/ledger/vedsch_page.h"
#include "platform/ui/interaction.h"
#include "shell/brwtoolbar.h"
#include "shell/commands.h"
#include "shell/state.h"

namespace orve::books {
namespace {

using test::Db;
using v2052::Row;

// Postings carry accounts as ten digits without blanks, while the opening balances write them
// spaced. The digits 2052 after the first one bring a posting into the statement; 40118 on the
// other side moves its amount from the turnover to the opening balance.
const char* const kInc = "1205215611";  // 1 205 21 561 1
const char* const kDec = "1205216611";  // 1 205 21 661 1
const char* const kCash = "1401100001";
const char* const k40118 = "1401180001";

// Shortens Db::post() to the fields the statement depends on. `code1` is the posting's second
// income code and, like the contract, is empty unless given; the bank stays at the default 001.
void post(Db& db, const char* dv, const char* nd, const char* nk, const char* sum, const char* code, const char* nrs,
          const char* ndog = "", const char* code1 = "") {
  db.post({{"dv", dv}, {"nd", nd}, {"nk", nk}, {"sumst", sum}, {"rasdd", code}, {"rasdd1", code1}, {"nrs", nrs}, {"ndog", ndog}});
}

// The postings behind the expected rows below. For Альфа's contract Д1 they give an opening 50.00,
// debit 100.00 and credit 30.00, so a closing 120.00.
void fill(Db& db) {
  post(db, "2024-03-01", kInc, kCash, "100.00", test::kCode1, test::kAlpha, "Д1");
  post(db, "2024-03-02", kCash, kDec, "30.00", test::kCode1, test::kAlpha, "Д1");
  post(db, "2024-03-03", kInc, k40118, "50.00", test::kCode1, test::kAlpha, "Д1");  // the opening column
  post(db, "2024-03-04", kInc, kCash, "20.00", test::kCode1, test::kMissing);
  post(db, "2024-03-05", kCash, kInc, "10.00", test::kCode1, test::kBeta);
  post(db, "2024-03-06", kInc, kCash, "5.00", test::kCode2, test::kGamma);
  post(db, "2024-03-07", kCash, kInc, "7.00", test::kCode2, test::kGamma, "", test::kCode3);  // under its debit code
  post(db, "2024-05-01", kInc, kCash, "1000.00", test::kCode1, test::kAlpha);                 // after the period
  post(db, "2024-03-08", kCash, "1210020001", "900.00", test::kCode1, test::kAlpha);          // no 2052
  // The third balance, 99.00 on 1 205 51, lies outside 205 2x and must not reach the statement.
  // The other two give 40.00 and -15.00, which with the 50.00 posted against 40118 make the
  // opening total of 75.00.
  db.opening({{"1", QStringLiteral("1 205 21 561 1"), "182", "1 01 02010 01 1000 110", test::kAlpha, 4000},
              {"1", QStringLiteral("1 205 21 661 1"), "182", "1 01 02010 01 1000 110", test::kBeta, -1500},
              {"1", QStringLiteral("1 205 51 561 1"), "182", "1 01 02010 01 1000 110", test::kBeta, 9900}});
}

// The period is March 2024, both end days included.
v2052::Params params(const Db& db) {
  v2052::Params p;
  p.folder = db.dir.path();
  p.ndr = QDate(2024, 3, 1);
  p.kdr = QDate(2024, 3, 31);
  return p;
}

// Joins a row into one text, so that a whole statement is compared at once and a failure shows the
// rows side by side. Only the last four digits of the code are kept, and these are 0110 for all
// the test codes; the full codes need checks of their own.
QString line(const Row& r) {
  return QStringList{r.ndd, r.rasdd.right(4), r.korg, r.ndog, r.itt, r.sum0.toString(2), r.sum1d.toString(2), r.sum1k.toString(2),
                     r.sum1.toString(2)}
      .join('|');
}

TEST(Statement2052, RowsSubtotalsOrderAndForm169) {
  Db db;
  fill(db);
  // 561 and 661 give the same key, which is how increases and decreases of one account meet in one
  // row.
  EXPECT_EQ(v2052::nddOf(QStringLiteral("1 205 21 561")), "120521001");
  EXPECT_EQ(v2052::nddOf(QStringLiteral("1 205 21 661")), "120521001");
  const std::vector<Row> rows = v2052::compute(params(db));
  QStringList got;
  for (const Row& r : rows) got << line(r);
  EXPECT_EQ(got, (QStringList{
                     "1205210011|0110|||" "|0.00|20.00|0.00|20.00",         // missing from bsporg1: first, no name
                     "1205210011|0110|Альфа||" "|40.00|0.00|0.00|40.00",    // the opening balance
                     "1205210011|0110|Альфа|Д1|" "|50.00|100.00|30.00|120.00",  // 561 and 661, 40118 in the opening
                     "1205210011|0110|Бета||" "|-15.00|0.00|10.00|-25.00",
                     "1205210011|0110|||ИТОГО по коду дох.|75.00|80.00|0.00|155.00",
                     "1205210011|0110|Гамма||" "|0.00|5.00|7.00|-2.00",
                     "1205210011|0110|||ИТОГО по коду дох.|0.00|0.00|2.00|-2.00",
                     "1205210011||||ИТОГО по коду счета|75.00|78.00|0.00|153.00",
                     "1205210011|0110|||ИТОГИ для ф.169|75.00|120.00|40.00|155.00",
                     "1205210011|0110|||ИТОГИ для ф.169|0.00|5.00|7.00|-2.00",
                     "120521000||||ИТОГИ для ф.169|75.00|125.00|47.00|153.00"}));
  EXPECT_EQ(rows[0].rasdd, test::kCode1);
  EXPECT_EQ(rows[5].rasdd, test::kCode2);  // the credit code of the posting is not taken
  EXPECT_EQ(v2052::title(params(db)), "Оборотная ведомость  за период с 01/03/2024 по 31/03/2024");
  // A code subtotal of debit 100 and credit 30 nets to 70 and 0.
  Db two;
  post(two, "2024-03-01", kInc, kCash, "100.00", test::kCode1, test::kAlpha);
  post(two, "2024-03-02", kCash, kInc, "30.00", test::kCode1, test::kBeta);
  const std::vector<Row> t = v2052::compute(params(two));
  // Two organisations, the code and account subtotals, and two lines for form 169.
  ASSERT_EQ(t.size(), 6u);
  EXPECT_EQ(t[2].itt, "ИТОГО по коду дох.");
  EXPECT_EQ(t[2].sum1d.toString(2), "70.00");
  EXPECT_EQ(t[2].sum1k.toString(2), "0.00");
}

// Adds up the expected totals in whole kopecks while writing random postings, then compares them
// with the detail rows and these in turn with the lines for form 169. Integers leave no room for a
// rounding difference.
TEST(Statement2052, TiesOutInKopecksOverGeneratedPostings) {
  Db db;
  const char* accounts[] = {kInc, kDec, "1205225611", kCash, k40118, "1210020001"};
  const char* nrs[] = {test::kAlpha, test::kBeta, test::kMissing};
  const char* codes[] = {test::kCode1, test::kCode2};
  // The fixed seed gives the same postings on every run, so a failure can be repeated.
  std::mt19937 g(52);
  int64_t turnoverD = 0, turnoverK = 0, opening = 0;
  {
    // One handle serves all the postings. It is exclusive, so the block closes it before the
    // statement is computed.
    auto td = db.openPostings();
    for (int i = 0; i < 300; ++i) {
      const char* nd = accounts[g() % 6];
      const char* nk = accounts[g() % 6];
      const int64_t kop = 1 + int64_t(g() % 100000);
      // The dates run from 20 February to 9 April, so postings fall before, within and after the
      // period.
      const QDate dv = QDate(2024, 2, 20).addDays(int(g() % 50));
      DbfRecord r = td->blank();
      r.set("nd", QString::fromLatin1(nd));
      r.set("nk", QString::fromLatin1(nk));
      r.set("rasdd", QString::fromLatin1(codes[g() % 2]));
      r.set("nrs", QString::fromLatin1(nrs[g() % 3]));
      r.set("nomb", QStringLiteral("001"));
      r.set("ndog", g() % 2 ? QStringLiteral("Д7") : QString());
      r.set("dv", dv);
      r.set("sumst", Decimal::fromInt(kop, 2));
      td->append(r);
      const QString d = QString::fromLatin1(nd), k = QString::fromLatin1(nk);
      const bool dIs = d.mid(1, 4) == "2052", kIs = k.mid(1, 4) == "2052";
      // The posting is already in the table at this point; it is only left out of the expected
      // totals, as the statement has to leave it out too.
      if (dv < QDate(2024, 3, 1) || dv > QDate(2024, 3, 31) || (!dIs && !kIs)) continue;
      // With 40118 on either side the amount goes to the opening balance, added for a debit to
      // 2052 and subtracted for a credit.
      if (d.contains("40118") || k.contains("40118")) {
        if (dIs) opening += kop;
        if (kIs) opening -= kop;
      } else if (dIs) {
        turnoverD += kop;
      }
      // Separate from the debit branch, because a posting with 2052 on both sides counts in both
      // turnovers. The test for 40118 is repeated, as this line is reached after an opening
      // posting as well.
      if (kIs && !d.contains("40118") && !k.contains("40118")) turnoverK += kop;
    }
  }
  db.opening({{"1", QStringLiteral("1 205 21 561 1"), "182", "1 01 02010 01 1000 110", test::kAlpha, 12345},
              {"1", QStringLiteral("1 205 22 561 1"), "182", "1 01 02010 01 2000 110", test::kBeta, -678}});
  // The two opening balances in kopecks: 123.45 - 6.78 = 116.67.
  opening += 12345 - 678;
  const std::vector<Row> rows = v2052::compute(params(db));
  int64_t d = 0, k = 0, o = 0;
  std::map<QString, std::array<Decimal, 6>> f169;
  for (const Row& r : rows) {
    // Rows with a text in `itt` are totals; adding them would count the same amounts again.
    if (!r.itt.isEmpty()) continue;
    d += r.sum1d.withScale(2).mantissa();
    k += r.sum1k.withScale(2).mantissa();
    o += r.sum0.withScale(2).mantissa();
    // The closing balance is sumd less sumk, so both take in the opening amounts, while sum1d and
    // sum1k hold the turnover of the period alone.
    EXPECT_EQ(r.sum1, r.sumd - r.sumk);
    EXPECT_EQ(r.sum0, r.sumd0 - r.sumk0);
    // Gathers the detail rows by account and code, the same grouping as the lines for form 169.
    auto& s = f169[r.ndd + "|" + r.rasdd];
    s[0] += r.sumd, s[1] += r.sumk, s[2] += r.sumd0, s[3] += r.sumk0, s[4] += r.sum1d, s[5] += r.sum1k;
  }
  EXPECT_EQ(d, turnoverD);
  EXPECT_EQ(k, turnoverK);
  EXPECT_EQ(o, opening);
  size_t seen = 0;
  for (const Row& r : rows) {
    // A line for form 169 without a code is the grand total, which has no single group to match.
    if (r.itt != QString::fromUtf8(v2052::kForm169) || r.rasdd.isEmpty()) continue;
    // at() throws for a line that no detail row stands behind, which fails the test.
    const auto& s = f169.at(r.ndd + "|" + r.rasdd);
    EXPECT_EQ((std::array<Decimal, 6>{r.sumd, r.sumk, r.sumd0, r.sumk0, r.sum1d, r.sum1k}), s);
    EXPECT_EQ(r.sum1, r.sumd - r.sumk);
    EXPECT_EQ(r.sum0, r.sumd0 - r.sumk0);
    ++seen;
  }
  // The loop checks only the lines it finds; the count shows that no group lacks its line.
  EXPECT_EQ(seen, f169.size());
}

// A workstation over the filled database, with scripted messages in place of real dialogs. `ui` is
// declared before `scope`, which refers to it and so has to be destroyed first.
struct Station {
  Db db;
  test::TempDir ws;
  ui::ScriptedInteraction ui;
  ui::ScopedInteraction scope{ui};
  Station() {
    fill(db);
    // No organisation and no bank.
    db.post({{"dv", "2024-03-09"}, {"nd", kInc}, {"nk", kCash}, {"sumst", "3.00"}, {"rasdd", test::kCode1}, {"nomb", ""}});
    shell::puth = db.dir.path() + QLatin1Char('/');
    shell::dfoxus = ws.path();
    formDefaults();
    panelDefaults();
    ndr = QDate(2024, 3, 1);
    kdr = QDate(2024, 3, 31);
    shell::rub = 1;
    sp2 = 2;
  }
  // The hooks set by the tests refer to their local variables and must not outlive them.
  ~Station() { browseHook = nullptr; }
};

// First each named row is checked against its card, then the button is run with a hook in place of
// the browses. The hook calls F1 from inside the statement, so it is entered again for the card
// before the first call has returned.
TEST(Statement2052, BrowseColoursAndTheCardOfEachRow) {
  Station s;
  const v2052::Params p = statement2052Params();
  const std::vector<Row> rows = v2052::compute(p);
  // The card of every detail row of an organisation adds up to the row.
  for (const Row& r : rows) {
    // Totals and rows without a name are left out; the card of a subtotal is checked through the
    // browse below.
    if (!r.itt.isEmpty() || r.korg.isEmpty()) continue;
    Decimal d, k;
    for (const v2052::CardRow& c : v2052::card(p, r)) {
      d += c.sumd;
      k += c.sumk;
    }
    EXPECT_EQ(d, r.sumd) << r.korg.toStdString();
    EXPECT_EQ(k, r.sumk) << r.korg.toStdString();
  }
  QStringList names;
  int cards = 0;
  // Stands for the modal browse: it gets the columns and the open table, and the key it returns is
  // the one that ends the browse.
  browseHook = [&](const ui::BrowseSpec& spec, DbfTable& t) -> int {
    names << spec.name;
    if (spec.name == "v_2052") {
      EXPECT_EQ(spec.title, "Оборотная ведомость  за период с 01/03/2024 по 31/03/2024");
      QStringList heads;
      for (const ui::BrowseColumn& c : spec.columns) heads << c.header + ":" + QString::number(c.width);
      EXPECT_EQ(heads, (QStringList{"Код счета:0", "Код доходов:26", "Наименование организации:40", "№ договора:14", "Итоги:0",
                                    "Остаток НГ:20", "Оборот по дебету:20", "Оборот по кредиту:20", "Остаток КГ :20"}));
      EXPECT_EQ(shell::basa.get(), "q11.dbf");
      EXPECT_EQ(otkrdoku.get(), "F1");
      std::vector<QColor> colours;
      // Records count from 1 and the vector from 0, so colours[3] belongs to record 4, Бета with
      // its closing of -25.00.
      for (uint32_t i = 1; i <= t.recordCount(); ++i) colours.push_back(spec.colour(t.read(i), 0));
      EXPECT_EQ(colours[3], QColor(128, 255, 255));  // Бета: a credit balance
      EXPECT_EQ(colours[2], QColor(255, 255, 255));
      EXPECT_EQ(colours[4], QColor(216, 208, 200));  // a code subtotal
      // F1 on the code subtotal: only the posting without organisation, contract and bank.
      EXPECT_EQ(rows[4].itt, "ИТОГО по коду дох.");
      // The argument is the row counted from 0: 4 is the code subtotal, 2 is Альфа with the
      // contract Д1.
      ved_2052(4);
      ved_2052(2);  // F1 again after the return
      // The card works on q39.dbf under a browse name of its own, so the statement's table, browse
      // and F1 command have to be back once it closes; without them the next F1 would act on the
      // wrong table.
      EXPECT_EQ(shell::basa.get(), "q11.dbf");
      EXPECT_EQ(shell::mgrbrw.get(), "v_2052");
      EXPECT_EQ(otkrdoku.get(), "F1");
      EXPECT_EQ(svf.get(), "999 999 999 999.99");
      return int(ui::key::Esc);
    }
    EXPECT_EQ(spec.name, "fff");
    EXPECT_EQ(shell::basa.get(), "q39.dbf");
    QStringList heads;
    for (const ui::BrowseColumn& c : spec.columns) heads << c.header;
    EXPECT_EQ(heads, (QStringList{"Дебет", "Кредит", "Дата выписки", "Сумма по дебету", "Сумма по кредиту"}));
    // The first card is that of the subtotal, which has no contract to name in its title; the
    // second is that of Д1.
    if (cards++ == 0) {
      EXPECT_EQ(spec.title, "Карточка по коду 1205210011. " + QString::fromLatin1(test::kCode1) +
                                ", за период с 01/03/2024 по 31/03/2024");
      EXPECT_EQ(t.recordCount(), 1u);
      // 3.00 is the posting added by Station. The 20.00 of the account missing from bsporg1 has a
      // bank and an account, and so stays out.
      EXPECT_EQ(t.read(1).get("sumd").number().toString(2), "3.00");
    } else {
      EXPECT_EQ(spec.title, "Карточка по коду 1205210011. " + QString::fromLatin1(test::kCode1) +
                                ", № договора Д1, за период с 01/03/2024 по 31/03/2024");
      EXPECT_EQ(t.recordCount(), 3u);  // 561, 661 and 40118
    }
    // Must return without opening a browse; a card opened here would add a fourth name to the list
    // checked at the end.
    ved_2052(2);  // no second card while one is open
    return int(ui::key::CtrlW);
  };
  ASSERT_TRUE(command2052Click(nullptr));
  EXPECT_EQ(names, (QStringList{"v_2052", "fff", "fff"}));
  // The F1 command is cleared once the statement has closed.
  EXPECT_EQ(otkrdoku.get(), "");
}

// The Excel button pressed inside the statement must send the browse itself, by its name, and then
// call formexl, in that order and once each.
TEST(Statement2052, ExcelSendsTheStatementToTheGrid) {
  Station s;
  // Static because the commands registered below stay in the shared list after the test and still
  // write to it.
  static QStringList calls;  // the output subsystem's commands, recorded
  calls.clear();
  auto& c = shell::Commands::instance();
  c.add(QStringLiteral("grid_exl"), [](const shell::CommandArgs& a) { calls << "grid_exl " + a.at(0).text(); });
  c.add(QStringLiteral("formexl"), [](const shell::CommandArgs&) { calls << "formexl"; });
  // A form name left from another browse, set here to show that it does not change what is sent.
  shell::rbasa = QStringLiteral("zhlbo1.frx");  // left by the journal: not this statement's form
  browseHook = [&](const ui::BrowseSpec& spec, DbfTable&) -> int {
    if (spec.name == "v_2052") shell::brw::excel();
    return int(ui::key::Esc);
  };
  ASSERT_TRUE(command2052Click(nullptr));
  EXPECT_EQ(calls, (QStringList{"grid_exl v_2052", "formexl"}));
}

}  // namespace
}  // namespace orve::books
