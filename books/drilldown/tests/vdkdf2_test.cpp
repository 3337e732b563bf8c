// The card of journal 9 by target code: the card and title of each column, the cards tied to the
// journal's cells over generated postings and payments, the received card's signs, the code
// column of a chief administrator's disposals, payments without a target code under a
// target-code operation, and F1 from the journal's browse and back.
#include "books/drilldown/vdkdf2.h"

#include <QTimer>
#include <gtest/gtest.h>
#include <random>

#include "books/journals/card.h"
#include "books/drilldown/tests/cards.h"
#include "books/journals/tests/fixture.h"
#include "platform/core/paths.h"
#include "platform/ui/mainwindow.h"
#include "shell/browsekit.h"
#include "shell/commands.h"

namespace orve::books::drilldown::vdkdf2 {
namespace {

namespace jr = journals;
using jr::targets::Options;
using jr::test::d;
using jr::test::Row;
using jr::test::s;
using test::names;
using test::total;

// One income code for all postings, so what separates the cards in these tests is the target code
// in `dopkod`.
const char* const CODE = "00020229999050000150";

// Clears the install root while the argument for PageFixture is being evaluated, that is, before
// the base constructor runs.
const char* rootless(const char* vidbud) {
  paths::setInstallRoot(QString());
  return vidbud;
}

// Works in the order post, store, department, opts, since opts() copies globals that department()
// changes. Only A1 has an opening balance, 10.00, and postings may also use codes that
// `sdopkod.dbf` does not hold.
struct Fx : jr::test::PageFixture {
  orve::test::TempDir dep;
  std::vector<Row> td;
  explicit Fx(const char* vidbud = "1") : PageFixture(rootless(vidbud)) {
    jr::test::writeTable(db.file("sdopkod.dbf"), {DbfField::C("dopkod", 10), DbfField::C("im", 100), DbfField::N("ost0", 16, 2)},
                         {{{"dopkod", s("A1")}, {"im", s("Цель А")}, {"ost0", d("10.00")}},
                          {{"dopkod", s("B2")}, {"im", s("Цель Б")}},
                          {{"dopkod", s("C3")}, {"im", s("Цель В")}}});
    jr::test::writeTable(db.file("bsporg1.dbf"),
                         {DbfField::C("nrs", 20), DbfField::C("nomb", 3), DbfField::C("korg", 40), DbfField::C("korg1", 1)},
                         {{{"nrs", s("40101")}, {"nomb", s("001")}, {"korg", s("Поселение")}}});
    shell::vvvput = QString();
    shell::vvvkar = 0;
    shell::vvvobf = 1;
    shell::usl_ustic = QString();
  }
  // Clears the global path to `dep` before the folder's owner is destroyed.
  ~Fx() { shell::vvvput = QString(); }
  // Missing fields are filled in the copy, with target code A1 as the default. A posting meant for
  // another card must therefore name its `dopkod`, or it is added to A1's amounts.
  void post(Row r) {
    if (!r.count("dv")) r["dv"] = QDate(2024, 2, 10);
    if (!r.count("sumst")) r["sumst"] = d("100.00");
    if (!r.count("dopkod")) r["dopkod"] = s("A1");
    if (!r.count("nrs")) r["nrs"] = s("40101"), r["nomb"] = s("001");
    td.push_back(r);
  }
  void store() { jr::test::writeTable(db.file("td01.dbf"), statement::td01Fields(), td); }
  // The department: operations "01" and "A1" (a target code) of financing, "02" marked "-";
  // account 40201 paying, 40202 marked "-".
  void department(const std::vector<Row>& payments) {
    shell::vvvput = dep.path();
    std::vector<Row> rows;
    // Unlike `post`, this fills in no target code, so a payment without `dopkod` stays without
    // one. A test that wants the organisation rather than the recipient must pass an empty `lich`,
    // as a missing one becomes 03001.
    for (Row r : payments) {
      if (!r.count("dv")) r["dv"] = QDate(2024, 2, 10);
      if (!r.count("vo")) r["vo"] = s("01");
      if (!r.count("rk")) r["rk"] = s("921");
      if (!r.count("chet")) r["chet"] = s("40201"), r["nbank"] = s("001");
      if (!r.count("lich")) r["lich"] = s("03001");
      rows.push_back(r);
    }
    test::writeDepartment(dep, {{{"vo", s("01")}}, {{"vo", s("A1")}}, {{"vo", s("02")}, {"pr", s("-")}}}, "Поселение", rows);
  }
  // The period ends on 31 March 2024, so later postings and payments are in the tables but outside
  // both the journal and the card.
  Options opts() const {
    Options o;
    o.vidbud = shell::vidbud.get();
    o.year = 2024;
    o.from = QDate(2024, 1, 1);
    o.to = QDate(2024, 3, 31);
    o.vvvput = shell::vvvput.get();
    o.vvvkar = shell::vvvkar.get();
    o.vvvobf = shell::vvvobf.get();
    o.chetAkk = shell::chet_akk.get();
    return o;
  }
};

// A receipt and a disposal of the finance body under `code`.
Row receipt(const char* code, const char* sum) {
  return {{"nd", s("120211510")}, {"nk", s("140110151")}, {"rasdd1", s(CODE)}, {"dkd1", s("053-21-0001")},
          {"dopkod", s(code)}, {"sumst", d(sum)}};
}
// Two calls with the same code differ only in the sum: document "17", the expense codes and the
// defaults of `post` are the same, so the card shows them as one line. Change `nd0` to get a
// second one.
Row disposal(const char* code, const char* sum) {
  return {{"nd", s("140110151")}, {"nk", s("120211510")}, {"cstv", s("540")}, {"rk", s("921")}, {"rasdr", s("1403")},
          {"cst", s("0000012345")}, {"st", s("251")}, {"nd0", s("17")}, {"dopkod", s(code)}, {"sumst", d(sum)}};
}

TEST(Vdkdf2, ColumnsOpenTheirCards) {
  Fx x;
  x.post(receipt("A1", "100.00"));
  x.store();
  x.department({});
  // Titles are written out in full because their spacing differs: one space before the code on the
  // received card, two on the others.
  struct Case {
    const char* column;
    Kind kind;
    const char* basa;
    const char* rbasa;
    const char* contt;
    const char* title;
  };
  for (const Case& c : std::vector<Case>{
           {"PRIX", Kind::received, "q33.dbf", "veddkdd.frx", "", "Карточка полученных трансфертов по коду цели A1 по 1 ВФО "},
           {"SUMF", Kind::financing, "q45.dbf", "veddkdr.frx", "f", "Карточка финансирования по коду цели  A1 по 1 ВФО "},
           {"KAS", Kind::disposals, "q45.dbf", "veddkdr.frx", "k", "Карточка выбытий по коду цели  A1 по 1 ВФО "},
           {"DKD", Kind::combined, "q45.dbf", "veddkdp.frx", "", "Карточка выбытий по коду цели  A1 по 1 ВФО "},
           {"OST0", Kind::combined, "q45.dbf", "veddkdp.frx", "", "Карточка выбытий по коду цели  A1 по 1 ВФО "},
           {"OST", Kind::combined, "q45.dbf", "veddkdp.frx", "", "Карточка выбытий по коду цели  A1 по 1 ВФО "},
           {"OST1", Kind::combined, "q45.dbf", "veddkdp.frx", "", "Карточка выбытий по коду цели  A1 по 1 ВФО "},
           {"IM", Kind::combined, "q45.dbf", "veddkdp.frx", "", "Карточка выбытий по коду цели  A1 по 1 ВФО "}}) {
    SCOPED_TRACE(c.column);
    // The row's `prix` and `ost0` are left at zero, as neither the kind of card nor its title
    // depends on them.
    const Sheet sh = compute(x.opts(), {s("A1"), {}, {}}, s(c.column), s(" по 1 ВФО "));
    EXPECT_EQ(sh.kind, c.kind);
    EXPECT_TRUE(sh.shown);
    EXPECT_EQ(sh.basa, s(c.basa));
    EXPECT_EQ(sh.rbasa, s(c.rbasa));
    EXPECT_EQ(sh.contt, s(c.contt));
    EXPECT_EQ(sh.title, s(c.title));
  }
  // Without the department's database the financing and combined cards give nothing.
  shell::vvvput = QString();
  for (const char* column : {"SUMF", "OST"}) EXPECT_FALSE(compute(x.opts(), {s("A1"), {}, {}}, s(column), {}).shown);
  EXPECT_TRUE(compute(x.opts(), {s("A1"), {}, {}}, s("KAS"), {}).shown);
}

// Generated postings and payments: for every code row and the total row, the card's "ИТОГО"
// under `PRIX`, `KAS` and `SUMF` is the journal's cell, in both kinds of database and with
// disposals by cash expenses.
TEST(Vdkdf2, CardsAddUpToTheirCells) {
  for (const char* vidbud : {"1", "2"}) {
    for (int kar : {0, 1}) {
      SCOPED_TRACE(testing::Message() << vidbud << " " << kar);
      Fx x(vidbud);
      // Set after the fixture is built, since its constructor puts `vvvkar` back to 0.
      shell::vvvkar = kar;
      shell::chet_akk = QStringLiteral("120211510");
      const bool two = QByteArray(vidbud) == "2";
      // Seeded anew for each combination, so the passes with `vvvkar` 0 and 1 over one kind of
      // database get the same postings and payments.
      std::mt19937 rnd(58);
      // "Z9" is not in `sdopkod.dbf`: the postings bring in a code that the list of codes does not
      // know, and the card must still agree with the journal.
      const char* codes[] = {"A1", "B2", "C3", "Z9"};
      const auto pick = [&](int n) { return int(rnd() % unsigned(n)); };
      const auto money = [&] { return Decimal::fromInt(int(rnd() % 1000000)) / Decimal::fromInt(100); };
      // Accounts of receipts, refunds, disposals and returns of each kind of database.
      const char* acc[2][4][2] = {{{"120211510", "140110151"}, {"140110151", "120211510"}, {"140110151", "120211510"}, {"120211510", "140110151"}},
                                  {{"121002151", "120551000"}, {"120551561", "121002151"}, {"120551561", "120211510"}, {"140110151", "120551661"}}};
      for (int i = 0; i < 3000; ++i) {
        const int k = pick(4);
        // Days 0 to 90 fall within the period and days 91 to 119 run from 1 to 29 April, so the
        // generated data also tests the upper limit of the dates. The codes of both sides are
        // filled in, and the accounts decide which are read.
        Row r{{"dv", QDate(2024, 1, 1).addDays(pick(120))}, {"nd", s(acc[two][k][0])}, {"nk", s(acc[two][k][1])},
              {"dopkod", s(codes[pick(4)])}, {"sumst", money()}, {"chet", s("40201")}, {"nbank", s("001")},
              {"rasdd1", s(CODE)}, {"rasdd", s(CODE)}, {"dkd1", s("053")}, {"rk", s("921")}, {"rasdr", s("1403")}, {"st", s("251")}};
        // In database "1" a refund and a disposal have the same accounts, and so have a receipt
        // and a return; only `cstv` or `cstv1` "540" tells them apart. In database "2" the
        // accounts themselves differ.
        if (k == 2) r["cstv"] = s("540");
        if (k == 3) r["cstv1"] = s("540"), r["rasddr1"] = s(CODE), r["dkdr1"] = s("053");
        x.post(r);
      }
      x.store();
      // A quarter of the payments have no target code, and of those only the ones under operation
      // "A1" belong to a code's card. Another quarter have administrator "181", which the journal
      // and the cards both leave out.
      std::vector<Row> pays;
      for (int i = 0; i < 400; ++i)
        pays.push_back({{"dv", QDate(2024, 1, 1).addDays(pick(120))}, {"dopkod", s(pick(4) ? codes[pick(4)] : "")},
                        {"vo", s(pick(3) ? "01" : "A1")}, {"rk", s(pick(4) ? "921" : "181")}, {"nre", s(QByteArray::number(i % 30))},
                        {"lich", s(pick(2) ? "03001" : "")}, {"nrs", s("40101")}, {"nomb", s("001")}, {"sum1", money()}, {"sum2", money()}});
      x.department(pays);
      for (int obf : {1, 2}) {
        shell::vvvobf = obf;  // administrator "181" stays out of the journal and its cards either way
        // Taken after `vvvobf` is set, because the options hold a copy of it.
        const Options o = x.opts();
        const jr::targets::Result journal = jr::targets::compute(o);
        // Fixes the number of rows first, so that a journal that came out empty cannot pass the
        // loop without a comparison.
        ASSERT_EQ(journal.rows.size(), 5u);
        for (const jr::targets::Row& r : journal.rows) {
          SCOPED_TRACE(r.dkd.toStdString());
          const RowRef ref{r.dkd.trimmed(), r.prix, r.ost0};
          EXPECT_EQ(total(compute(o, ref, s("PRIX"), {}), &Line::prix), r.prix);
          EXPECT_EQ(total(compute(o, ref, s("KAS"), {}), &Line::kas), r.kas);
          EXPECT_EQ(total(compute(o, ref, s("SUMF"), {}), &Line::sumf), r.sumf);
          // The combined card has to give the same two totals as the separate ones: joining a
          // payment with a disposal in one line must neither lose an amount nor count it twice.
          const Sheet both = compute(o, ref, s("IM"), {});
          EXPECT_EQ(total(both, &Line::sumf), r.sumf);
          EXPECT_EQ(total(both, &Line::kas), r.kas);
          EXPECT_EQ(both.lines.back().kas, r.ost1);  // "ОСТАТОК " of the disposals
        }
      }
    }
  }
}

TEST(Vdkdf2, ReceivedCardKeepsSigns) {
  Fx x;
  x.post(receipt("A1", "300.00"));
  x.post({{"dv", QDate(2024, 2, 12)}, {"nd", s("140110151")}, {"nk", s("120211510")}, {"rasdd", s(CODE)}, {"dkd", s("053-21-0002")},
          {"sumst", d("40.00")}});
  x.post(receipt("B2", "5.00"));
  x.store();
  const Sheet sh = compute(x.opts(), {s("A1"), {}, {}}, s("PRIX"), {});
  EXPECT_EQ(names(sh), (QStringList{" Поселение", "ИТОГО за дату", " Поселение", "ИТОГО за дату", "ИТОГО"}));
  EXPECT_EQ(sh.lines[0].prix, d("300.00"));
  EXPECT_EQ(sh.lines[0].rasdd, s(CODE));
  EXPECT_EQ(sh.lines[0].dkd, s("053-21-0001"));
  EXPECT_EQ(sh.lines[0].dopkod, s("A1"));
  // Unlike the card of journal 1, where the same refund shows as 40.00, the rows here add up to
  // the total as they stand: 300.00 - 40.00 = 260.00.
  EXPECT_EQ(sh.lines[2].prix, d("-40.00"));  // the refund keeps its sign
  EXPECT_EQ(sh.lines[2].dkd, s("053-21-0002"));
  EXPECT_EQ(total(sh, &Line::prix), d("260.00"));
  // The total row lists every code's.
  EXPECT_EQ(total(compute(x.opts(), {s("ИТОГО"), {}, {}}, s("PRIX"), {}), &Line::prix), d("265.00"));
  // Both cards use one `Sheet` type, so the other card's write() serves here; the table it fills
  // is named by the sheet, q33.dbf in this case.
  vdkdf1::write(sh, Decimal());
  EXPECT_EQ(jr::test::lines(x.station.file("q33.dbf"), {"rasdd", "dkd", "dopkod", "prix"})[2],
            s(CODE) + s("|053-21-0002|A1|-40.00"));
}

// The code column of the disposals card: the expense code of the side in a finance body's
// database, the posting's `rasdd` and `dkd1` in a chief administrator's, for both sides.
TEST(Vdkdf2, DisposalsCodeColumn) {
  struct Case {
    const char* vidbud;
    Row posting;
    const char* code;
    const char* kas;
  };
  // The two sides have different values throughout, so a code read from the wrong side shows up:
  // 921 against 922, 1403 against 0502. The `dkd` "053-24-9999" is there to be ignored; the card
  // has to take `dkd1`.
  const Row codes{{"rasdd", s(CODE)}, {"dkd1", s("053-24-0007")}, {"dkd", s("053-24-9999")}, {"rk", s("921")}, {"rasdr", s("1403")},
                  {"cst", s("0000012345")}, {"cstv", s("540")}, {"st", s("251")}, {"rk1", s("922")}, {"rasdr1", s("0502")},
                  {"cst1", s("0000054321")}, {"cstv1", s("244")}, {"st1", s("226")}, {"rasddr1", s(CODE)}, {"dkdr1", s("053")}};
  // emplace() leaves existing keys alone, so the accounts given by the case stay and only missing
  // fields are added.
  const auto with = [&](Row r) {
    for (const auto& [k, v] : codes) r.emplace(k, v);
    return r;
  };
  // In each kind of database the first case is a disposal and the second a return, whose 100.00
  // counts as -100.00. In database "1" the return takes its expense code from the fields ending in
  // 1; in "2" the code column is the same for both.
  for (const Case& c : std::vector<Case>{
           {"1", with({{"nd", s("140110151")}, {"nk", s("120211510")}}), "921 1403 0000012345 540       251", "100.00"},
           {"1", with({{"nd", s("120211510")}, {"nk", s("140110151")}}), "922 0502 0000054321 244       226", "-100.00"},
           {"2", with({{"nd", s("120551561")}, {"nk", s("140110151")}}), "00020229999050000150 053-24-0007", "100.00"},
           {"2", with({{"nd", s("140110151")}, {"nk", s("120551661")}}), "00020229999050000150 053-24-0007", "-100.00"}}) {
    SCOPED_TRACE(testing::Message() << c.vidbud << " " << c.posting.at("nd").text().toStdString());
    Fx x(c.vidbud);
    x.post(c.posting);
    x.store();
    const Sheet sh = compute(x.opts(), {s("A1"), {}, {}}, s("KAS"), {});
    EXPECT_EQ(names(sh), (QStringList{"ПОСТУПИЛО ВСЕГО ", " Поселение", "ИТОГО за дату", "ИТОГО", "ОСТАТОК "}));
    EXPECT_EQ(sh.lines[1].bkn, s(c.code));
    EXPECT_EQ(total(sh, &Line::kas), d(c.kas));
    const std::vector<ui::BrowseColumn> cols = vdkdf2::columns(sh, x.opts());
    // The heading is checked for both kinds of database: it stays the same even where the column
    // holds an income code and a transfer code.
    EXPECT_EQ(cols[4].header, s("Код расходов"));
  }
}

// Postings alike in everything the disposals card shows are one line; another document is not.
TEST(Vdkdf2, DisposalsAlikeAreOneLine) {
  Fx x;
  x.post(disposal("A1", "30.00"));
  x.post(disposal("A1", "12.50"));
  // Differs from the first two in the document number alone, which is enough for a line of its
  // own. The others become one line: 30.00 + 12.50 = 42.50.
  Row other = disposal("A1", "5.00");
  other["nd0"] = s("18");
  x.post(other);
  x.post(disposal("B2", "900.00"));
  x.store();
  const Sheet sh = compute(x.opts(), {s("A1"), {}, {}}, s("KAS"), {});
  EXPECT_EQ(names(sh), (QStringList{"ПОСТУПИЛО ВСЕГО ", " Поселение", " Поселение", "ИТОГО за дату", "ИТОГО", "ОСТАТОК "}));
  EXPECT_EQ(sh.lines[1].nre, s("17"));
  EXPECT_EQ(sh.lines[1].kas, d("42.50"));
  EXPECT_EQ(sh.lines[2].kas, d("5.00"));
  EXPECT_EQ(total(sh, &Line::kas), d("47.50"));
}

// A payment without a target code whose operation is a target code: on that code's financing
// and combined cards, merged there with the disposal of the same document.
TEST(Vdkdf2, PaymentUnderTargetCodeOperation) {
  Fx x;
  x.post(receipt("A1", "100.00"));
  Row dis = disposal("A1", "30.00");
  // Number, date and account are set to match the payment below; with the "17" that `disposal`
  // gives, the two would have different document numbers and could not be one document on the
  // combined card.
  dis["nd0"] = s("123");
  dis["dd0"] = QDate(2024, 2, 9);
  dis["chet"] = s("40201");
  dis["nbank"] = s("001");
  x.post(dis);
  x.store();
  // `lich` is given empty so that department() does not fill in 03001. The payment then belongs to
  // organisation 40101/001, the same as the disposal's.
  x.department({{{"vo", s("A1")}, {"lich", s("")}, {"nrs", s("40101")}, {"nomb", s("001")}, {"nre", s("123")}, {"dre", QDate(2024, 2, 9)},
                 {"rk", s("921")}, {"rasd", s("1403")}, {"cst", s("0000012345")}, {"cstv", s("540")}, {"st", s("251")},
                 {"sum1", d("30.00")}},
                {{"vo", s("01")}, {"sum1", d("900.00")}},                    // neither a target code nor a target-code operation
                {{"vo", s("A1")}, {"rk", s("181")}, {"sum1", d("900.00")}}});  // the branch's
  const RowRef a1{s("A1"), d("100.00"), d("10.00")};
  const Sheet f = compute(x.opts(), a1, s("SUMF"), {});
  EXPECT_EQ(names(f), (QStringList{"ПОСТУПИЛО ВСЕГО ", " Поселение", "ИТОГО за дату", "ИТОГО", "ОСТАТОК "}));
  EXPECT_EQ(f.lines[1].vo, s("A1"));
  EXPECT_EQ(f.lines[1].sumf, d("30.00"));
  // The opening line is 100.00 + 10.00 = 110.00, and the payment of 30.00 leaves 80.00. Either
  // payment of 900.00, if let in, would push this below zero.
  EXPECT_EQ(f.lines.back().sumf, d("80.00"));
  const Sheet p = compute(x.opts(), a1, s("OST"), {});
  // One detail line and not two, with 30.00 in both `sumf` and `kas`: the payment and the disposal
  // were recognised as the same document.
  EXPECT_EQ(names(p), (QStringList{"ПОСТУПИЛО ВСЕГО ", " Поселение", "ИТОГО за дату", "ИТОГО", "ОСТАТОК "}));
  EXPECT_EQ(p.lines[1].sumf, d("30.00"));
  EXPECT_EQ(p.lines[1].kas, d("30.00"));
  // The operation's code decides the card: the payment counted under A1 must not turn up under B2.
  EXPECT_EQ(total(compute(x.opts(), {s("B2"), {}, {}}, s("SUMF"), {}), &Line::sumf), Decimal());
}

// F1 in journal 9 opens the card of the cell, Esc gives the journal back; on the total row the
// card lists every code's postings.
TEST(Vdkdf2, OpensFromJournal9AndGivesItBack) {
  Fx x;
  registerCard();
  ui::MainWindow main;
  main.show();
  x.post(receipt("A1", "100.00"));
  x.post(receipt("B2", "50.00"));
  x.post(disposal("B2", "20.00"));
  x.store();
  x.open();
  x.page2();
  // The command takes its period from these globals and not from `opts`, which this test does not
  // use.
  books::ndr = QDate(2024, 1, 1);
  books::kdr = QDate(2024, 3, 31);
  books::myvfo = QString();
  struct Seen {
    QString mgrbrw, title;
    QStringList korg;
  };
  std::vector<Seen> seen;
  QString after;
  // Called while the card is open; ending the browse with Esc lets the F1 that opened it return,
  // and the next cell can then be tried.
  const auto look = [&] {
    shell::Browse* b = shell::browseNamed(QStringLiteral("f1vdkd"));
    Seen v{shell::mgrbrw.get(), b ? b->window()->title() : QString(), {}};
    if (b)
      for (int r = 0; r < b->model().rowCount(); ++r) v.korg << b->model().record(r).get(QStringLiteral("korg")).text().trimmed();
    seen.push_back(v);
    if (b) b->window()->end(ui::key::Esc);
  };
  // Queued ahead of run(), which holds the test until the journal closes. The inner timer delays
  // the work until the journal's browse can be found by name.
  QTimer::singleShot(0, [&] { QTimer::singleShot(0, [&] {
    shell::Browse* j = shell::browseNamed(QStringLiteral("veddkd2"));
    if (!j) return;
    ui::BrowseWindow& w = *j->window();
    // Moves the cursor to the row with the code and the column with the field, then triggers F1.
    // The look at the card is queued first, as nothing after trigger() runs until the card is
    // closed.
    const auto f1 = [&](const char* code, const char* field) {
      for (int r = 0; r < j->model().rowCount(); ++r)
        if (j->model().record(r).get(QStringLiteral("dkd")).text().trimmed() == s(code))
          for (int c = 0; c < j->model().columnCount(); ++c)
            if (j->model().column(c).field == QString::fromLatin1(field)) w.setCurrent(r, c);
      QTimer::singleShot(0, [&] { QTimer::singleShot(0, look); });
      w.keys().trigger(QKeySequence(Qt::Key_F1));
    };
    f1("B2", "prix");
    f1("ИТОГО", "prix");
    f1("B2", "kas");
    // Read after the third card has closed but before the journal does, so it shows what the card
    // gave back to the journal.
    after = shell::mgrbrw.get() + "|" + shell::basa.get();
    w.end(ui::key::Esc);
  }); });
  shell::Commands::instance().run(QStringLiteral("journal.Command16"));
  // Fewer than three entries means that the journal or one of the cards did not open; stopping
  // here keeps the indexing below within bounds.
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].mgrbrw, "f1vdkd");
  EXPECT_TRUE(seen[0].title.startsWith(s("Карточка полученных трансфертов по коду цели B2"))) << seen[0].title.toStdString();
  EXPECT_EQ(seen[0].korg, QStringList({"Поселение", "ИТОГО за дату", "ИТОГО"}));
  // The receipts of A1 and B2 fall on the same day, so two detail lines share one daily subtotal.
  EXPECT_EQ(seen[1].korg, QStringList({"Поселение", "Поселение", "ИТОГО за дату", "ИТОГО"}));
  EXPECT_TRUE(seen[2].title.startsWith(s("Карточка выбытий по коду цели  B2")));
  EXPECT_EQ(seen[2].korg, QStringList({"ПОСТУПИЛО ВСЕГО", "Поселение", "ИТОГО за дату", "ИТОГО", "ОСТАТОК"}));
  EXPECT_EQ(after, "veddkd2|q29.dbf");
  EXPECT_FALSE(jr::cardOpen());
  x.close();
  // The registration is shared by the whole process and would otherwise last beyond this test.
  shell::Commands::instance().remove(QStringLiteral("vdkdf2"));
}

}  // namespace
}  // namespace orve::books::drilldown::vdkdf2
