// Journal 12 of lease payments and its card over small databases: the rows of the opening
// balances and turnovers, the lessee's name, the journal against the exact sums of a generated
// `td01` with its colours, and the card of every cell against the journal.
#include <QApplication>
#include <gtest/gtest.h>
#include <random>

#include "books/journals/lease.h"
#include "books/journals/tests/cards.h"
#include "books/journals/tests/fixture.h"
#include "books/ledger/formot1.h"
#include "books/ledger/vedost.h"
#include "platform/ui/mainwindow.h"
#include "statement/posting.h"

namespace orve::books::journals {
namespace {

using test::d;
using test::day;
using test::Row;
using test::s;
using test::writeTable;

const char* const kCode = "90511105012040000120";  // lease income
const char* const kSettlement = "120521671";

// Each instance opens the form on its second page, then sets the shared period to the whole of
// 2024 and the month to "03", so a test that wants another month must assign `m2` after
// constructing it.
struct Lease : test::PageFixture {
  Lease() : test::PageFixture("2") {
    open();
    page2();
    ndr = QDate(2024, 1, 1);
    kdr = QDate(2024, 12, 31);
    m2 = QStringLiteral("03");
    // 40101 and 40102 bear one name, so their postings under one contract merge into one row.
    // 40103 is entered under two `nomb` values, with 002 first; postings carry 001, and the D3 row
    // must show the name of 001 with its 7.00 not doubled.
    writeTable(db.file("bsporg1.dbf"), {DbfField::C("nrs", 20), DbfField::C("nomb", 3), DbfField::C("korg", 40)},
               {{{"nrs", s("40101")}, {"nomb", s("001")}, {"korg", s("Арендатор А")}},
                {{"nrs", s("40102")}, {"nomb", s("001")}, {"korg", s("Арендатор А")}},
                {{"nrs", s("40103")}, {"nomb", s("002")}, {"korg", s("Б второй банк")}},
                {{"nrs", s("40103")}, {"nomb", s("001")}, {"korg", s("Б")}}});
  }
  // Code, `dkd` and `nomb` are fixed, so rows of the journal can differ only by KOSGU, lessee's
  // name and contract.
  static Row posting(const QString& nd, const QString& nk, const Decimal& sum, const QDate& dv, const char* nrs,
                     const char* ndog) {
    return {{"nd", nd}, {"nk", nk}, {"sumst", sum}, {"dv", dv}, {"rasdd", s(kCode)}, {"dkd", s("01")},
            {"nrs", s(nrs)}, {"nomb", s("001")}, {"ndog", s(ndog)}};
  }
  // Must run before the journal is opened, since the constructor leaves `td01` to the test.
  void postings(const std::vector<Row>& rows) { writeTable(db.file("td01.dbf"), statement::td01Fields(), rows); }
};

const QColor kGrey(216, 208, 200), kCyan(128, 255, 255);

// Balances of 1 401 49 121 taken and of 122 not; November's corrections lower the accruals,
// December's are the correction of the plan; a transfer of plan under 122; one lessee's two
// accounts in one row per contract, an account under two banks named once, an unknown one
// unnamed; the card of a cell, of a totals row and of columns without a card.
TEST(LeaseJournal, RowsAndCard) {
  ui::MainWindow main;
  main.show();
  Lease x;
  // `ved` and `bk` without its spaces join into `kCode`: 905 and 11105012040000120. That puts the
  // 121 balance in the same row as the D1 postings, with its sign turned: -5000.00 becomes
  // 5000.00. The -300.00 under 122 must leave that row's `ost0` at 0.00.
  writeTable(x.db.file("ispol/ved00.dbf"), orve::ledger::vedLayout(),
             {{{"ndnk", s("1 401 49 121")}, {"ved", s("905")}, {"bk", s("1 11 05012 04 0000 120")}, {"dkd", s("01")},
               {"nrs", s("40101")}, {"ndog", s("D1")}, {"ost0", d("-5000.00")}},
              {{"ndnk", s("1 401 49 122")}, {"ved", s("905")}, {"bk", s("1 11 05012 04 0000 120")}, {"dkd", s("01")},
               {"nrs", s("40101")}, {"ndog", s("D1")}, {"ost0", d("-300.00")}}});
  const QString settle = s(kSettlement);
  // For D1 under 121, `plan1` is 10.00 + 20.00 - 100.00 = -70.00, while December's 40.00 goes to
  // `korp` unsubtracted. The last posting gives 122 its only row.
  x.postings({Lease::posting(settle, "140141121", d("10.00"), day("20240210"), "40101", "D1"),
              Lease::posting(settle, "140141121", d("20.00"), day("20240211"), "40102", "D1"),
              Lease::posting(settle, "140141121", d("5.00"), day("20240212"), "40101", "D2"),
              Lease::posting(settle, "140141121", d("7.00"), day("20240213"), "40103", "D3"),
              Lease::posting(settle, "140141121", d("3.00"), day("20240214"), "49999", "D9"),
              Lease::posting("140141121", settle, d("100.00"), day("20241110"), "40101", "D1"),
              Lease::posting("140141121", settle, d("40.00"), day("20241210"), "40101", "D1"),
              Lease::posting("140149122", "140141122", d("200.00"), day("20240301"), "40101", "D1")});
  test::Shown1 korp, totals, plan2, text, after;
  // Row numbers count from 0 in the order of `q12`: 0 is the unnamed lessee's D9, 1 is D1 and 4 is
  // the total of 121. The cards are copied out while the journal is open and compared after it
  // closes.
  ASSERT_TRUE(test::overJournal(&leaseJournal, "zharpl", [&](shell::Browse* j) {
    korp = test::f1(j, 1, "korp", x.station.path(), {"nd", "nk", "sumst"});
    totals = test::f1(j, 4, "plan1", x.station.path(), {"rasdd", "sumst"});
    plan2 = test::f1(j, 1, "plan2", x.station.path(), {"sumst"});
    text = test::f1(j, 1, "korg", x.station.path(), {"sumst"});
    after = test::f1(j, 1, "ost0", x.station.path(), {"nd", "nk", "sumst"});
  }));
  // The unnamed lessee comes first because an empty name sorts before the others. The total of 121
  // in `plan1` is 3.00 - 70.00 + 5.00 + 7.00 = -55.00.
  EXPECT_EQ(test::lines(x.station.file("q12.dbf"), {"kosgu", "rasdd", "korg", "ndog", "ost0", "plan", "plan1", "korp"}),
            QStringList({"121|" + s(kCode) + "||D9|0.00|0.00|3.00|0.00",
                         "121|" + s(kCode) + "|Арендатор А|D1|5000.00|0.00|-70.00|40.00",
                         "121|" + s(kCode) + "|Арендатор А|D2|0.00|0.00|5.00|0.00",
                         "121|" + s(kCode) + "|Б|D3|0.00|0.00|7.00|0.00",
                         "121|||ИТОГО|5000.00|0.00|-55.00|40.00",
                         "122|" + s(kCode) + "|Арендатор А|D1|0.00|200.00|0.00|0.00",
                         "122|||ИТОГО|0.00|200.00|0.00|0.00"}));
  EXPECT_EQ(korp.rows, QStringList({"140141121|" + settle + "|40.00", "||40.00"}));
  EXPECT_EQ(korp.basa + "|" + korp.rbasa + "|" + korp.mgrbrw + "|" + korp.itt + "|" + korp.itt1,
            "q17.dbf|f_mbt11.xlt|veddkd40|ИТОГО|ВСЕГО");
  EXPECT_EQ(korp.title, "Выписка по КОСГУ 121, по коду " + s(kCode) +
                            " 01, Арендатор А, D1 , корректировка плана, за период с 01/01/2024 по 31/12/2024 . ");
  // A totals row has no postings of its own: its card opens with just a zero total, although the
  // cell holds -55.00.
  EXPECT_EQ(totals.rows, QStringList({"ИТОГО|0.00"}));
  EXPECT_FALSE(plan2.opened);
  EXPECT_FALSE(text.opened);
  // The opening balance comes from `ved00` and not from a posting, so the card shows it as one row
  // with an empty debit account.
  EXPECT_EQ(after.rows, QStringList({"|140149121|5000.00", "||5000.00"}));
}

// Generated postings over every account pair of the journal, in integer kopecks: the columns
// hold the exact signed sums, each KOSGU's totals its rows, every row its formulas; the colours
// in March and in December; and the card of every amount cell adds up to the cell.
TEST(LeaseJournal, AgainstGeneratedPostings) {
  ui::MainWindow main;
  main.show();
  // These values index `expected`, `group` and `all`, so their order must match that of `fields`.
  enum { ost0, plan, plan1, cpol, fact, korp };
  // One direction of an account pair, with the column it feeds. Swapping debit and credit turns
  // the sign.
  struct Pair {
    const char* nd;  // "%1": the KOSGU; "S": the settlement account
    const char* nk;
    int column, sign;
  };
  const Pair pairs[] = {{"S", "140149%1", ost0, 1},      {"140149%1", "S", ost0, -1},   {"140149%1", "140141%1", plan, 1},
                        {"S", "140141%1", plan1, 1},     {"140141%1", "S", plan1, -1},  {"121002%1", "S", cpol, 1},
                        {"S", "121002%1", cpol, -1},     {"140141%1", "140110%1", fact, 1}, {"140110%1", "140141%1", fact, -1}};
  const char* kosgus[] = {"121", "123", "129"};
  const char* lessees[] = {"40101", "40102", "40103", "49999"};
  const char* contracts[] = {"D1", "D2"};
  // The seed is fixed and the generator runs on from March to December, so the two passes get
  // different postings. Expected sums are built from the same draws and do not depend on the
  // sequence itself.
  std::mt19937 gen(12);
  auto pick = [&gen](int n) { return std::uniform_int_distribution<int>(0, n - 1)(gen); };
  const char* fields[] = {"ost0", "plan", "plan1", "cpol", "fact", "korp"};
  for (const char* month : {"03", "12"}) {
    Lease x;
    m2 = QString::fromLatin1(month);
    std::vector<Row> rows;
    std::array<Decimal, 6> expected{};
    for (int i = 0; i < 300; ++i) {
      // The arguments of `pick` are the sizes of the arrays and must change with them.
      const Pair& p = pairs[pick(9)];
      const QString k = QString::fromLatin1(kosgus[pick(3)]);
      auto account = [&](const char* t) { return t[0] == 'S' ? s(kSettlement) : QString::fromLatin1(t).replace("%1", k); };
      // Days stop at 28 so that every month, February included, gives a valid date.
      const QDate dv(2024, 1 + pick(12), 1 + pick(28));
      const Decimal sum = Decimal::fromInt(1 + pick(100000), 2);
      // Only the reversing direction moves in December: 40.00 from 140141 to settlement adds 40.00
      // to `korp`, but in November it takes 40.00 from `plan1`. Direct accruals of December stay
      // in `plan1`.
      const int column = p.column == plan1 && p.sign < 0 && dv.month() == 12 ? korp : p.column;
      expected[column] += column == korp || p.sign > 0 ? sum : -sum;
      rows.push_back(Lease::posting(account(p.nd), account(p.nk), sum, dv, lessees[pick(4)], contracts[pick(2)]));
    }
    x.postings(rows);
    int cards = 0;
    std::vector<QColor> colours;
    ASSERT_TRUE(test::overJournal(&leaseJournal, "zharpl", [&](shell::Browse* j) {
      for (int r = 0; r < j->model().rowCount(); ++r) colours.push_back(j->model().colourAt(r, 0));
      // Colours are collected in both passes, cards are opened only in March.
      if (QLatin1String(month) != QLatin1String("03")) return;
      test::Rows q(x.station.file("q12.dbf"));
      for (size_t i = 0; i < q.size(); ++i) {
        // Totals rows are left out because their cards add up to zero, not to the cell.
        if (q.text(i, "ndog") == "ИТОГО") continue;
        for (const char* f : fields) {
          const test::Shown1 card = test::f1(j, static_cast<int>(i), f, x.station.path(), {"rasdd", "sumst"});
          EXPECT_EQ(card.last, "ИТОГО|" + q.number(i, f).toString()) << i << f;
          ++cards;
        }
      }
    }));
    test::Rows q(x.station.file("q12.dbf"));
    // Stops the test on a mismatch, since `colours[i]` below is indexed by the table's rows.
    ASSERT_EQ(colours.size(), q.size());
    std::array<Decimal, 6> all{}, group{};
    int totalsRows = 0;
    for (size_t i = 0; i < q.size(); ++i) {
      const Decimal nedop = q.number(i, "nedop"), ost1 = q.number(i, "ost1"), korpCell = q.number(i, "korp");
      EXPECT_EQ(q.number(i, "plan2"), q.number(i, "plan") + q.number(i, "plan1")) << i;
      EXPECT_EQ(nedop, q.number(i, "plan2") - q.number(i, "cpol")) << i;
      EXPECT_EQ(ost1, q.number(i, "cpol") - q.number(i, "fact")) << i;
      const bool total = q.text(i, "ndog") == "ИТОГО";
      // In March a total is grey even when negative. In December `nedop` must also equal `korp`: a
      // row with 5.00 accrued and nothing else is white in March but cyan in December, as 5.00
      // differs from 0.00. A December total with matching, non-negative `nedop` stays grey even if
      // `ost1` is negative.
      QColor want = Qt::white;
      if (QLatin1String(month) == QLatin1String("12")) {
        if (total && nedop == korpCell && nedop.sign() >= 0) want = kGrey;
        else if (nedop != korpCell || nedop.sign() < 0 || ost1.sign() < 0) want = kCyan;
      } else if (total) {
        want = kGrey;
      } else if (nedop.sign() < 0 || ost1.sign() < 0) {
        want = kCyan;
      }
      EXPECT_EQ(colours[i], want) << month << " row " << i;
      for (int c = 0; c < 6; ++c) {
        // Relies on each totals row following the rows of its KOSGU; the sum is cleared there for
        // the next one.
        if (total) {
          EXPECT_EQ(q.number(i, fields[c]), group[c]) << i << fields[c];
          group[c] = Decimal();
        } else {
          group[c] += q.number(i, fields[c]);
          all[c] += q.number(i, fields[c]);
        }
      }
      totalsRows += total;
    }
    EXPECT_EQ(totalsRows, 3);
    // Compares the whole table with the generated sums, so a posting lost or put in a wrong column
    // shows even when the group totals agree.
    for (int c = 0; c < 6; ++c) EXPECT_EQ(all[c], expected[c]) << fields[c];
    if (QLatin1String(month) == QLatin1String("03")) {
      // Three KOSGUs, three distinct names (the empty one included) and two contracts give at most
      // 18 rows, or 108 cards; the bound proves that the loop over the cells really ran.
      EXPECT_GT(cards, 100);
    }
  }
}

}  // namespace
}  // namespace orve::books::journals
