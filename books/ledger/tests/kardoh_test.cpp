// The revenue card: the chief administrator's check, a tie-out in kopecks over generated
// postings, both sides of a posting between two revenue accounts, the level totals and the
// composition of the card, the transfers of the month before, and the browse state it leaves.
#include <gtest/gtest.h>

#include <QFile>
#include <QRandomGenerator>

#include "books/ledger/formot1.h"
#include "books/ledger/kardoh.h"
#include "books/ledger/kardoh_page.h"
#include "books/ledger/levels.h"
#include "books/ledger/selpanel.h"
#include "books/ledger/tests/statement_fixture.h"
#include "books/ledger/vedsch_page.h"
#include "platform/ui/interaction.h"
#include "platform/ui/keys.h"
#include "shell/state.h"

namespace orve::books {
namespace {

using kardoh::RevenueRow;
using test::Db;

// Turns an amount into whole kopecks, so that the comparisons below are exact integer ones. Fixing
// the scale first matters: 7.0 held with one decimal has the mantissa 70, with two decimals 700.
int64_t kop(const Decimal& d) { return int64_t(d.withScale(2).mantissa()); }

// The first quarter of 2024, with the report date on its last day. The fields not set here keep
// the defaults of the struct, and the tests change single fields on top of this.
kardoh::RevenueParams params(const Db& db) {
  kardoh::RevenueParams p;
  p.folder = db.dir.path();
  p.ndr = QDate(2024, 1, 1);
  p.kdr = QDate(2024, 3, 31);
  p.rdv = QDate(2024, 3, 31);
  p.year = 2024;
  return p;
}

// Flattens the card to one string per row, so that a whole composition compares in one step and in
// order. Only rk is trimmed: a trailing blank in bk or bk1 stays visible, which tells "Всего "
// from "Всего".
QStringList codesOf(const kardoh::RevenueCard& c) {
  QStringList out;
  for (const RevenueRow& r : c.rows) out << r.rk.trimmed() + "|" + r.bk + "|" + r.bk1;
  return out;
}

// Drives the click through the global state twice, first down the path that ends in the message,
// then down the one that writes q27.dbf and opens the browse. The second half relies on the
// globals left by the first, the empty rnd among them.
TEST(RevenueCard, ChiefBaseWithoutAnAccountOnlyShowsTheMessageElseBrowseKd) {
  Db db;
  test::TempDir ws;
  ui::ScriptedInteraction ui;
  ui::ScopedInteraction scope{ui};
  // The postings are read from one folder and the result goes to another, so the file checks on ws
  // see only what the click wrote.
  shell::puth = db.dir.path() + QLatin1Char('/');
  shell::dfoxus = ws.path();
  shell::grgod = QStringLiteral("2024");
  formDefaults();
  panelDefaults();
  // Set after the two calls that load defaults, so that the dates, the unit and the decimals
  // chosen here are the ones in force at the click.
  ndr = QDate(2024, 1, 1);
  kdr = QDate(2024, 3, 31);
  shell::rdv = QDate(2024, 3, 31);
  shell::rub = 1;
  sp2 = 2;
  // One March credit of 100.00 on a revenue account is enough for a card of four rows: one code
  // and the three totals over it.
  db.post({{"dv", "2024-03-05"}, {"nd", "1205515611"}, {"prd", "1"}, {"nk", "1401100001"}, {"prk", "1"}, {"sumst", "100.00"},
           {"rasdd1", test::kCode1}, {"nrs", test::kAlpha}});
  std::vector<ui::BrowseSpec> specs;
  // Stands in for the browse window: it keeps the spec and answers Esc, so the click returns
  // without a user. It holds a reference to the local specs and must be cleared before the test
  // ends.
  browseHook = [&](const ui::BrowseSpec& spec, DbfTable&) {
    specs.push_back(spec);
    return int(ui::key::Esc);
  };
  shell::vidbud = QStringLiteral("2");
  rnd = QString();
  EXPECT_FALSE(command3Click(nullptr));
  ASSERT_EQ(ui.shown().size(), 1u);
  EXPECT_EQ(ui.shown()[0].text, "Установите счет для расчета карточки");
  EXPECT_EQ(ui.shown()[0].title, "Возврат");
  EXPECT_EQ(ui.shown()[0].icon, ui::Icon::Warning);
  EXPECT_TRUE(specs.empty());
  EXPECT_FALSE(QFile::exists(ws.file("q27.dbf")));

  // The account stays empty from the first half. Only vidbud changes, so the success of this click
  // shows that the account is demanded for "2" and not for "1".
  shell::vidbud = QStringLiteral("1");
  cd1 = 4;  // the box cd2 stands for the level
  // A leftover list of hidden fields, as another report would leave it. The click has to clear it,
  // which is checked further down.
  iscl_exl = QStringLiteral("BK ");
  ASSERT_TRUE(command3Click(nullptr));
  ASSERT_EQ(specs.size(), 1u);
  EXPECT_EQ(specs[0].name, "kd");
  EXPECT_EQ(specs[0].title, "Карточка доходов бюджета  на 31/03/2024 г.");
  EXPECT_EQ(shell::basa.get(), "q27.dbf");
  EXPECT_EQ(shell::rbasa.get(), "dkniga");
  EXPECT_EQ(mmes.get(), "03");
  EXPECT_EQ(cd1.get(), 4);
  EXPECT_EQ(iscl_exl.get(), "");
  EXPECT_EQ(otkrdoku.get(), "");
  auto q27 = DbfTable::open(ws.file("q27.dbf"), OpenMode::ReadOnly);
  EXPECT_EQ(q27->recordCount(), 4u);  // the group, the subgroup, the code and the grand total
  // Both are globals that outlive this test. A hook left in place would write into the destroyed
  // specs when a later test opens a browse.
  browseHook = nullptr;
  shell::mgrbrw = QString();
}

// Generated postings, no posting with both accounts in 40x; the code rows against sums here.
TEST(RevenueCard, TiesOutInKopecksWithTheRevenueSides) {
  Db db;
  // The fixed seed gives the same postings on every run, so a difference in kopecks can be
  // reproduced.
  QRandomGenerator rng(101);
  const char* revenueAccounts[] = {"1401100001", "1402100001", "1401200002"};
  const char* otherAccounts[] = {"1205515611", "1202120001", "1302000001"};
  const char* orgs[] = {test::kAlpha, test::kBeta, test::kMissing, test::kMinus};
  const char* codes[] = {test::kCode1, test::kCode2, test::kCode3, ""};
  int64_t debg = 0, kreg = 0, debm = 0, krem = 0;
  {
    // The table is open only inside this block and goes out of scope before compute reads the same
    // folder.
    auto td = db.openPostings();
    for (int i = 0; i < 20000; ++i) {
      const bool revenueDebit = rng.bounded(2) == 0;
      const QString nd = QString::fromLatin1(revenueDebit ? revenueAccounts[rng.bounded(3)] : otherAccounts[rng.bounded(3)]);
      const QString nk = QString::fromLatin1(revenueDebit ? otherAccounts[rng.bounded(3)] : revenueAccounts[rng.bounded(3)]);
      const QString rasdd = QString::fromLatin1(codes[rng.bounded(4)]), rasdd1 = QString::fromLatin1(codes[rng.bounded(4)]);
      const QString nrs = QString::fromLatin1(orgs[rng.bounded(4)]);
      // The days run from 1 January to 29 May 2024, so a good part of the postings falls after the
      // period and has to be left out by the card.
      const QDate dv = QDate(2024, 1, 1).addDays(int(rng.bounded(150)));
      const int64_t k = int64_t(rng.bounded(10000000));
      DbfRecord r = td->blank();
      r.set("dv", dv);
      r.set("nd", nd);
      r.set("nk", nk);
      r.set("prd", QStringLiteral("1"));
      r.set("prk", QStringLiteral("1"));
      r.set("rasdd", rasdd);
      r.set("rasdd1", rasdd1);
      r.set("nrs", nrs);
      r.set("nomb", QStringLiteral("001"));
      r.set("sumst", Decimal::fromInt(k, 2));
      td->append(r);
      // The posting is already in the table at this point. Skipping it here only keeps it out of
      // the expected sums, so the card itself must drop late dates and the organisations kMissing
      // and kMinus.
      if (dv > QDate(2024, 3, 31) || (nrs != test::kAlpha && nrs != test::kBeta)) continue;
      if (nd.startsWith("140") && !rasdd.isEmpty()) {  // 40x: characters 3-4 of "1 40x ..."
        debg += k;
        // Comparing the month alone is enough, since dates after 31 March were skipped above.
        debm += dv.month() == 3 ? k : 0;
      }
      if (nk.startsWith("140") && !rasdd1.isEmpty()) {
        kreg += k;
        krem += dv.month() == 3 ? k : 0;
        // The transfers 20212 → 40210 of February count once more in March.
        if (dv.month() == 2 && nd.mid(1, 5) == "20212" && nk.mid(1, 5) == "40210") krem += k;
      }
    }
  }
  const kardoh::RevenueCard c = kardoh::compute(params(db));
  int64_t sums[4] = {};
  Decimal grand[8];
  for (const RevenueRow& r : c.rows) {
    // The closing balance is debits less credits, and the opening one takes the month's turnover
    // back out. For example, debits of 100 and credits of 30, all in March, give ost2 = 70 and
    // ost1 = 70 - 100 + 30 = 0.
    EXPECT_EQ(r.ost2, r.debg - r.kreg);
    EXPECT_EQ(r.ost1, r.ost2 - r.debm + r.krem);
    // An empty bk1 marks a code row. Total rows carry text there, and adding them would count the
    // same postings again at each level.
    if (!r.bk1.isEmpty()) continue;
    sums[0] += kop(r.debg), sums[1] += kop(r.kreg), sums[2] += kop(r.debm), sums[3] += kop(r.krem);
    int i = 0;
    for (const Decimal* d : {&r.debg, &r.kreg, &r.ost1, &r.debm, &r.krem, &r.debd, &r.kred, &r.ost2}) grand[i++] += *d;
  }
  EXPECT_EQ(sums[0], debg);
  EXPECT_EQ(sums[1], kreg);
  EXPECT_EQ(sums[2], debm);
  EXPECT_EQ(sums[3], krem);
  const RevenueRow& g = c.rows.back();
  EXPECT_EQ(g.bk, "Всего");
  EXPECT_EQ(g.bk1, "Всего");
  // The list must name the eight fields in the same order as the loop that filled grand, because
  // the two are matched by position alone.
  int i = 0;
  for (const Decimal* d : {&g.debg, &g.kreg, &g.ost1, &g.debm, &g.krem, &g.debd, &g.kred, &g.ost2}) EXPECT_EQ(*d, grand[i++]);
  EXPECT_EQ(c.cd1, 1);
}

// A handful of postings with known amounts, so that each figure can be traced by hand. The same
// postings then serve the January card and the table of choices.
TEST(RevenueCard, LevelTotalsCompositionAndTheMonthBefore) {
  Db db;
  // Between two revenue accounts: a debit under the debit code, a credit under the credit code.
  db.post({{"dv", "2024-03-10"}, {"nd", "1401100001"}, {"prd", "1"}, {"nk", "1401200001"}, {"prk", "1"}, {"sumst", "100.00"},
           {"rasdd", test::kCode1}, {"rasdd1", test::kCode2}, {"nrs", test::kAlpha}});
  // The code is stored as twenty digits, and the card shows it without the first three: 163
  // 11105010100000120 becomes "1 11 05010 10 0000 120".
  db.post({{"dv", "2024-03-31"}, {"nd", "1205515611"}, {"prd", "1"}, {"nk", "1401100001"}, {"prk", "1"}, {"sumst", "30.00"},
           {"rasdd1", "16311105010100000120"}, {"nrs", test::kAlpha}});
  // February's transfer 20212 → 40210.
  db.post({{"dv", "2024-02-15"}, {"nd", "1202120001"}, {"prd", "1"}, {"nk", "1402100001"}, {"prk", "1"}, {"sumst", "7.00"},
           {"rasdd1", test::kCode1}, {"nrs", test::kBeta}});
  // January's transfer counts once, whatever the month.
  db.post({{"dv", "2024-01-20"}, {"nd", "1202120001"}, {"prd", "1"}, {"nk", "1402100001"}, {"prk", "1"}, {"sumst", "2.00"},
           {"rasdd1", test::kCode2}, {"nrs", test::kBeta}});
  // A posting on 20211 for the box "20211".
  db.post({{"dv", "2024-03-11"}, {"nd", "1202110001"}, {"prd", "1"}, {"nk", "1401100001"}, {"prk", "1"}, {"sumst", "5.00"},
           {"rasdd1", test::kCode3}, {"nrs", test::kBeta}});

  const kardoh::RevenueCard plain = kardoh::compute(params(db));
  // Looks for code rows only, since a total may share the bk. A code that is not on the card
  // yields a default row, which then fails the checks for non-zero amounts.
  auto find = [](const kardoh::RevenueCard& c, const QString& bk) {
    for (const RevenueRow& r : c.rows)
      if (r.bk == bk && r.bk1.isEmpty()) return r;
    return RevenueRow{};
  };
  const RevenueRow one = find(plain, "1 01 02010 01 1000 110"), two = find(plain, "1 01 02010 01 2000 110");
  EXPECT_EQ(kop(one.debg), 10000);
  EXPECT_EQ(kop(one.kreg), 700);
  EXPECT_EQ(kop(one.krem), 700);  // February's transfer, once more in March's turnover only
  // 100.00 from the posting between two revenue accounts plus January's 2.00. The March turnover
  // on the next line has only the 100.00, as January is not the month before March.
  EXPECT_EQ(kop(two.kreg), 10200);
  EXPECT_EQ(kop(two.krem), 10000);
  EXPECT_TRUE(two.debg.isZero());
  EXPECT_EQ(kop(find(plain, "1 11 05010 10 0000 120").kred), 3000);  // the day of the report date
  // Totals stand above the rows they sum, the grand total last. The group "1 00" comes first, then
  // each subgroup followed by its codes in ascending order.
  EXPECT_EQ(codesOf(plain), (QStringList{"|1 00 00000 00 0000 000|Всего", "|1 01 00000 00 0000 000|Всего",
                                         "|1 01 02010 01 1000 110|", "|1 01 02010 01 2000 110|", "|1 01 02010 01 3000 110|",
                                         "|1 11 00000 00 0000 000|Всего", "|1 11 05010 10 0000 120|", "|Всего|Всего"}));
  std::vector<int> numbers;
  for (const RevenueRow& r : plain.rows) numbers.push_back(r.nn);
  // The numbers are not row positions: 3 is skipped here, so eight rows end at 9.
  EXPECT_EQ(numbers, (std::vector<int>{1, 2, 4, 5, 6, 7, 8, 9}));

  // In January there is no month before.
  kardoh::RevenueParams jan = params(db);
  // Both dates have to move together. Only the 2.00 posting of 20 January is left, hence one code
  // under its group and subgroup.
  jan.kdr = jan.rdv = QDate(2024, 1, 31);
  const kardoh::RevenueCard january = kardoh::compute(jan);
  EXPECT_EQ(codesOf(january), (QStringList{"|1 00 00000 00 0000 000|Всего", "|1 01 00000 00 0000 000|Всего",
                                           "|1 01 02010 01 2000 110|", "|Всего|Всего"}));
  EXPECT_EQ(kop(find(january, "1 01 02010 01 2000 110").krem), 200);

  // Each case changes a few parameters and lists the complete rows expected. With op1 = 2 only
  // totals of the ticked level remain, and with no box ticked only the grand total.
  struct Case {
    const char* name;
    // The index into ticked does not follow the box names evenly: "Cd1" is 0 and "cd2" is 1, yet
    // "Cd6" is 6.
    std::function<void(kardoh::RevenueParams&)> set;
    QStringList rows;
  } cases[] = {
      {"cd2", [](auto& p) { p.op1 = 2, p.ticked[1] = true; },
       {"|1 01 00000 00 0000 000|Всего", "|1 11 00000 00 0000 000|Всего", "|Всего|Всего"}},
      {"Cd1", [](auto& p) { p.op1 = 2, p.ticked[0] = true; }, {"|1 00 00000 00 0000 000|Всего ", "|Всего|Всего"}},
      {"Cd6", [](auto& p) { p.op1 = 2, p.ticked[6] = true; },
       {"|1 01 02010 01 1000 110|Всего", "|1 01 02010 01 2000 110|Всего", "|1 01 02010 01 3000 110|Всего",
        "|1 11 05010 10 0000 120|Всего", "|Всего|Всего"}},
      {"no box", [](auto& p) { p.op1 = 2; }, {"|Всего|Всего"}},
      {"20211", [](auto& p) { p.op1 = 2, p.ticked[6] = true, p.check11 = true; }, {"|1 01 02010 01 3000 110|Всего", "|Всего|Всего"}},
      {"a chosen code", [](auto& p) { p.ticked[1] = true, p.rrasdd = QStringLiteral("1 11 05010 10 0000 120"); },
       {"|1 00 00000 00 0000 000|Всего", "|1 11 00000 00 0000 000|Всего", "|1 11 05010 10 0000 120|", "|Всего|Всего"}},
      {"1032", [](auto& p) { p.op1 = 2, p.ticked[1] = true, p.vvvkrn = QStringLiteral("1032"); },
       {"|1 01 00000 00 0000 000|Всего", "|1 11 00000 00 0000 000|Всего", "|1 11 _1900 00 0000 000|Всего ", "|Всего|Всего"}},
  };
  for (const Case& x : cases) {
    // Built anew for each case, so no setting leaks from one case into the next.
    kardoh::RevenueParams p = params(db);
    x.set(p);
    const kardoh::RevenueCard c = kardoh::compute(p);
    EXPECT_EQ(codesOf(c), x.rows) << x.name;
    if (QByteArray(x.name) == "1032") {
      EXPECT_EQ(c.rows[2].nn, 3);
      // The extra row carries the 30.00 credited under subgroup 1 11, the only posting there.
      EXPECT_EQ(kop(c.rows[2].kreg), 3000);
    }
    if (QByteArray(x.name) == "Cd6") {
      EXPECT_EQ(c.cd1, 22);
    }
  }

  // The titles.
  kardoh::RevenueParams p = params(db);
  // With a start on 1 January and no account, the title gives the end date only. A start in
  // February and a chosen account bring in both dates and the account number.
  EXPECT_EQ(kardoh::title(p), "Карточка доходов бюджета  на 31/03/2024 г.");
  p.ndr = QDate(2024, 2, 1);
  p.rchet1 = QStringLiteral("03231643706100006600");
  EXPECT_EQ(kardoh::title(p), "Карточка доходов за период  с 01/02/2024 по 31/03/2024 по счету 03231643706100006600");
  // The decimals asked for, 3, take effect for thousands. With the unit 1 the picture comes back
  // unchanged, with its two kopeck digits.
  EXPECT_EQ(kardoh::amountPicture(QStringLiteral("9 999 999 999 999.99"), 1, 3), "9 999 999 999 999.99");
  EXPECT_EQ(kardoh::amountPicture(QStringLiteral("9 999 999 999 999.99"), 1000, 3), "9 999 999 999 999.999");
}

}  // namespace
}  // namespace orve::books
