// The card of journal 1 by income code: which card each column opens, the cards tied to the
// journal's cells over generated postings and payments, the received card's signs and totals,
// the kinds of row, money in transit, the financing card with and without the department's
// database, the merge of the combined card, and leaving the card back to the journal.
#include "books/drilldown/vdkdf1.h"

#include <QTimer>
#include <gtest/gtest.h>
#include <random>

#include "books/journals/card.h"
#include "books/drilldown/tests/cards.h"
#include "books/journals/tests/fixture.h"
#include "platform/core/paths.h"
#include "platform/report/form.h"
#include "platform/report/printing.h"
#include "platform/ui/mainwindow.h"
#include "shell/browsekit.h"
#include "shell/brwtoolbar.h"
#include "shell/commands.h"

namespace orve::books::drilldown::vdkdf1 {
namespace {

namespace jr = journals;
using jr::balances::Options;
using jr::test::Row;
using jr::test::s;
using test::names;
using test::total;

// The tests tell these codes apart by the three digits after the leading "000". Refunds under
// "202" lower the received card, a refund under "219" lands on the disposals card, and "218" is
// counted from debits on 20551/20561. C202 and C202B share "202" but are two separate keys, so a
// total by code must not mix them.
const char* const C202 = "00020229999050000150";
const char* const C202B = "00020245160050000150";
const char* const C219 = "00021960010050000150";
const char* const C218 = "00021860010050000150";
const char* const DKD = "053-21-0001";

// Called from the base initialiser of `Fx`, so the install root is already cleared when
// PageFixture's constructor starts; a call in the body of `Fx`'s constructor would come too late.
// `vidbud` passes through unchanged.
const char* rootless(const char* vidbud) {
  paths::setInstallRoot(QString());
  return vidbud;
}

// Postings gather in `td` and reach the disk only through store(), while department() writes its
// payments at once and points `vvvput` at them. opts() copies the shell's globals as they stand.
// Hence the order post, store, department, opts; a global changed after that needs a fresh opts().
struct Fx : jr::test::PageFixture {
  orve::test::TempDir dep;
  std::vector<Row> td;
  explicit Fx(const char* vidbud = "1") : PageFixture(rootless(vidbud)) {
    jr::test::writeTable(db.file("tsp17.dbf"), {DbfField::C("dkd", 50), DbfField::C("im", 100)},
                         {{{"dkd", s(DKD)}, {"im", s("Субсидия")}}});
    jr::test::writeTable(db.file("bsporg1.dbf"),
                         {DbfField::C("nrs", 20), DbfField::C("nomb", 3), DbfField::C("korg", 40), DbfField::C("korg1", 1)},
                         {{{"nrs", s("40101")}, {"nomb", s("001")}, {"korg", s("Поселение")}}});
    // The shell's globals outlive a test, so what another one set, such as `vvvkar` 1 in
    // DisposalsAndCombinedCards, is put back here. An empty `vvvput` means no department database,
    // which is the starting state of each fixture.
    shell::vvvput = QString();
    shell::vvvkar = 0;
    shell::vvvobf = 1;
    shell::usl_ustic = QString();
  }
  // `dep` belongs to this fixture, so the global path to it is dropped before the member is
  // destroyed and the next test cannot pick it up.
  ~Fx() { shell::vvvput = QString(); }
  // The row is a copy, filled in only where the caller left a field out: 10 March 2021, 100.00,
  // organisation 40101/001. `nrs` and `nomb` are filled as a pair, so a caller that gives its own
  // `nrs` must give `nomb` too.
  void post(Row r) {
    if (!r.count("dv")) r["dv"] = QDate(2021, 3, 10);
    if (!r.count("sumst")) r["sumst"] = jr::test::d("100.00");
    if (!r.count("nrs")) r["nrs"] = s("40101"), r["nomb"] = s("001");
    td.push_back(r);
  }
  // Writes the whole of `td`, so a posting added afterwards is not in the table until store() runs
  // again.
  void store() { jr::test::writeTable(db.file("td01.dbf"), statement::td01Fields(), td); }
  // The department's database with one operation of financing and one budget account.
  void department(const std::vector<Row>& payments) {
    // This assignment is what makes the department exist for the cards: options taken before it
    // carry an empty path, and the financing and combined cards are then not shown.
    shell::vvvput = dep.path();
    std::vector<Row> rows;
    for (Row r : payments) {
      if (!r.count("dv")) r["dv"] = QDate(2021, 3, 10);
      if (!r.count("vo")) r["vo"] = s("01");
      // Account and bank number go together, as do `rasdd` and `dkd` below: a payment that names
      // only the first of a pair gets no default for the second. `rk` has no default here, so a
      // test that needs an administrator sets it.
      if (!r.count("chet")) r["chet"] = s("40201"), r["nbank"] = s("001");
      if (!r.count("rasdd")) r["rasdd"] = s(C202), r["dkd"] = s(DKD);
      rows.push_back(r);
    }
    // The three operations differ in what the cards make of them: "01" and "02" are both
    // financing, only "01" has `prvd` "rr" and so survives `pkax` 2, and "03" is shut out by its
    // "-".
    test::writeDepartment(dep, {{{"vo", s("01")}, {"prvd", s("rr")}}, {{"vo", s("02")}}, {{"vo", s("03")}, {"pr", s("-")}}},
                          "Посел. деп.", rows);
  }
  // A snapshot for the whole of 2021. Tests change the copy to vary a single setting, for example
  // `rub`, `fullCode` or `transit`, without touching the shell.
  Options opts() const {
    Options o;
    o.vidbud = shell::vidbud.get();
    o.year = 2021;
    o.from = QDate(2021, 1, 1);
    o.to = QDate(2021, 12, 31);
    o.vvvput = shell::vvvput.get();
    o.vvvkar = shell::vvvkar.get();
    o.vvvobf = shell::vvvobf.get();
    o.chetAkk = shell::chet_akk.get();
    return o;
  }
};

// Stands in for the journal row the cursor is on. `prix` and `ost0` matter to the financing card,
// whose first line is their sum; the received card is computed from the postings, so the zero
// defaults do for it.
RowRef row(const char* code, const char* dkd = DKD, const char* prix = "0", const char* ost0 = "0") {
  return {s(code), s(dkd), jr::test::d(prix), jr::test::d(ost0)};
}
TEST(Vdkdf1, ColumnsOpenTheirCards) {
  Fx x;
  x.post({{"nd", s("120211510")}, {"nk", s("140110151")}, {"rasdd1", s(C202)}, {"dkd1", s(DKD)}});
  x.store();
  // An empty list of payments is enough: the financing and combined cards need the department's
  // database to be there, not to hold anything.
  x.department({});
  const QString tail = s(C202) + " " + DKD + " по 1 ВФО ";
  // `contt` is compared as well because the financing and disposals cards share the form
  // veddkdr.frx and differ there only by "f" and "k". The disposals and combined cards share their
  // title, so for them the form is what tells one from the other.
  struct Case {
    const char* column;
    Kind kind;
    const char* rbasa;
    const char* contt;
    const char* title;
  };
  for (const Case& c : std::vector<Case>{
           {"RASDD", Kind::received, "veddkdd.frx", "", "Карточка полученных трансфертов по коду "},
           {"PRIX", Kind::received, "veddkdd.frx", "", "Карточка полученных трансфертов по коду "},
           {"SUMF", Kind::financing, "veddkdr.frx", "f", "Карточка переданных трансфертов по коду "},
           {"KAS", Kind::disposals, "veddkdr.frx", "k", "Карточка выбытий переданных трансфертов по коду "},
           {"DKD", Kind::combined, "veddkdp.frx", "", "Карточка выбытий переданных трансфертов по коду "},
           {"OST0", Kind::combined, "veddkdp.frx", "", "Карточка выбытий переданных трансфертов по коду "},
           {"OST", Kind::combined, "veddkdp.frx", "", "Карточка выбытий переданных трансфертов по коду "},
           {"OST1", Kind::combined, "veddkdp.frx", "", "Карточка выбытий переданных трансфертов по коду "},
           {"IM", Kind::combined, "veddkdp.frx", "", "Карточка выбытий переданных трансфертов по коду "}}) {
    SCOPED_TRACE(c.column);
    // The last argument is the journal's own heading text; it ends up unchanged at the end of the
    // title, after the two codes.
    const Sheet sh = compute(x.opts(), row(C202), s(c.column), s(" по 1 ВФО "));
    EXPECT_EQ(sh.kind, c.kind);
    EXPECT_TRUE(sh.shown);
    EXPECT_EQ(sh.rbasa, s(c.rbasa));
    EXPECT_EQ(sh.contt, s(c.contt));
    EXPECT_EQ(sh.title, s(c.title) + tail);
    EXPECT_EQ(sh.basa, c.kind == Kind::received ? "q37.dbf" : "q45.dbf");
  }
}

// Generated postings and payments of a finance body: every card's "ИТОГО" is its journal cell.
TEST(Vdkdf1, CardsAddUpToTheirCells) {
  Fx x;
  // A fixed seed repeats the same postings from run to run, so a row that fails can be looked at
  // again.
  std::mt19937 rnd(57);
  const char* codes[] = {C202, C202B, C219};
  // The third code is longer than the 23 characters compared when `fullCode` is off, so the
  // journal and the card have to shorten it in the same way for their amounts to meet.
  const char* dkds[] = {DKD, "053-21-0002", "053-21-0003 251 000000000000000000000000"};
  // Gives 0 to n-1, so n must be above zero. With `1 + pick(28)` the day exists in each month,
  // February included.
  const auto pick = [&](int n) { return int(rnd() % unsigned(n)); };
  // Whole kopecks: a draw of 123456 becomes 1234.56, and the largest amount is 9999.99. The
  // remainder is below a million, so the cast to int cannot overflow.
  const auto money = [&] { return Decimal::fromInt(int(rnd() % 1000000)) / Decimal::fromInt(100); };
  for (int i = 0; i < 5000; ++i) {
    const QString code = s(codes[pick(3)]), dkd = s(dkds[pick(3)]);
    const QDate dv(2021, 1 + pick(12), 1 + pick(28));
    // Four kinds in turn: a receipt, its refund, a disposal and a returned disposal. Receipt and
    // return debit the same account, and refund and disposal credit it; what separates them is
    // `cstv` or `cstv1` and the fields the codes stand in, `rasdd`/`dkd` against `rasddr`/`dkdr`.
    switch (pick(4)) {
      case 0: x.post({{"dv", dv}, {"nd", s("120211510")}, {"nk", s("140110151")}, {"rasdd1", code}, {"dkd1", dkd}, {"sumst", money()}}); break;
      case 1: x.post({{"dv", dv}, {"nd", s("140110151")}, {"nk", s("120211510")}, {"rasdd", code}, {"dkd", dkd}, {"sumst", money()}}); break;
      case 2:
        x.post({{"dv", dv}, {"nd", s("140110151")}, {"nk", s("120211510")}, {"cstv", s("540")}, {"rasddr", code}, {"dkdr", dkd},
                {"rk", s("000")}, {"rasdr", s("1403")}, {"cst", s("0000012345")}, {"st", s("251")}, {"nd0", s(QByteArray::number(i))},
                {"sumst", money()}});
        break;
      default:
        x.post({{"dv", dv}, {"nd", s("120211510")}, {"nk", s("140110151")}, {"cstv1", s("540")}, {"rasddr1", code}, {"dkdr1", dkd},
                {"sumst", money()}});
    }
  }
  x.store();
  // Mixed on purpose: about a third of the payments use the excluded operation "03", half have
  // administrator "181", half lack a recipient account and fall back on the organisation, and 500
  // payments share 40 register numbers. The journal and the card must leave out the same ones.
  std::vector<Row> pays;
  for (int i = 0; i < 500; ++i)
    pays.push_back({{"dv", QDate(2021, 1 + pick(12), 1 + pick(28))}, {"rasdd", s(codes[pick(3)])}, {"dkd", s(dkds[pick(3)])},
                    {"vo", s(pick(3) == 0 ? "03" : "01")}, {"rk", s(pick(2) ? "181" : "000")}, {"nre", s(QByteArray::number(i % 40))},
                    {"lich", s(pick(2) ? "03001" : "")}, {"nrs", s("40101")}, {"nomb", s("001")}, {"sum1", money()}, {"sum2", money()}});
  x.department(pays);
  for (int obf : {1, 2}) {
    shell::vvvobf = obf;
    // Taken inside the loop because opts() copies `vvvobf`; options made before the assignment
    // above would test the same value twice.
    Options o = x.opts();
    const auto journal = jr::balances::compute(o);
    // Without this guard an empty journal would run through the loop below without a single
    // comparison.
    ASSERT_GT(journal.rows.size(), 10u);
    int details = 0;
    for (const auto& r : journal.rows) {
      // Grand totals, totals by code and rows without a code are passed over; KindsOfRow covers
      // how the card treats several of them.
      if (r.rasdd.trimmed() == "ИТОГО" || r.dkd.contains(s("ИТОГО")) || r.rasdd.trimmed().isEmpty()) continue;
      ++details;
      SCOPED_TRACE((r.rasdd + " " + r.dkd).toStdString());
      // Journal texts are trimmed because the row is looked up by its bare codes. `prix` and
      // `ost0` come from the journal too, as they would when the card is opened from it.
      const RowRef ref{r.rasdd.trimmed(), r.dkd.trimmed(), r.prix, r.ost0};
      if (obf == 1) {
        EXPECT_EQ(total(compute(o, ref, s("PRIX"), {}), &Line::prix), r.prix);
        EXPECT_EQ(total(compute(o, ref, s("KAS"), {}), &Line::kas), r.kas);
      }
      EXPECT_EQ(total(compute(o, ref, s("SUMF"), {}), &Line::sumf), r.sumf);
    }
    // Three income codes by three transfer codes give nine detail rows, which shows that the
    // filter above has not dropped any of them.
    EXPECT_EQ(details, 9);
  }
  // In thousands: every total is the sum of its rounded rows.
  Options o = x.opts();
  // Rounding goes row by row. Two rows of 1004.00 become 1.00 each and total 2.00, whereas
  // rounding their sum, 2.008, would give 2.01 and a total that disagrees with the rows above it.
  o.rub = 1000;
  for (const char* column : {"PRIX", "SUMF", "KAS", "DKD"}) {
    SCOPED_TRACE(column);
    const Sheet sh = compute(o, row(C202, DKD), s(column), {});
    Decimal sumf, kas, prix;
    // Only detail lines have a valid date. Adding the daily subtotals and the final total as well
    // would count each amount more than once.
    for (const Line& l : sh.lines)
      if (l.dv.isValid()) sumf += l.sumf, kas += l.kas, prix += l.prix;
    // The received card is left out because it shows refunds without a sign: rows of 300.00 and
    // 40.00 stand over a total of 260.00, so its rows do not add up to "ИТОГО".
    if (QByteArray(column) != "PRIX") {
      EXPECT_EQ(total(sh, &Line::sumf), sumf);
      EXPECT_EQ(total(sh, &Line::kas), kas);
    }
    for (const Line& l : sh.lines)
      for (const Decimal& a : {l.prix, l.sumf, l.kas}) EXPECT_EQ(a, a.round(2));
  }
}

TEST(Vdkdf1, ReceivedCardSignsAndTotals) {
  Fx x;
  x.post({{"nd", s("120211510")}, {"nk", s("140110151")}, {"rasdd1", s(C202)}, {"dkd1", s(DKD)}, {"sumst", jr::test::d("300.00")}});
  // Dated two days after the receipt so that the refund has a daily subtotal of its own, where the
  // missing sign can be seen as well as on the line itself.
  x.post({{"dv", QDate(2021, 3, 12)}, {"nd", s("140110151")}, {"nk", s("120211510")}, {"rasdd", s(C202)}, {"dkd", s(DKD)},
          {"sumst", jr::test::d("40.00")}});
  // A refund under a "219" code: not a refund of this card, a disposal of the other.
  x.post({{"nd", s("140110151")}, {"nk", s("120211510")}, {"rasdd", s(C219)}, {"dkd", s(DKD)}});
  // Code group "218": only debit sides on 20551/20561.
  x.post({{"nd", s("120551000")}, {"nk", s("140110151")}, {"rasdd", s(C218)}, {"dkd", s(DKD)}, {"sumst", jr::test::d("7.00")}});
  // Has the right code but debits 120211510, so its default 100.00 must stay out: the total
  // checked below is 7.00, not 107.00.
  x.post({{"nd", s("120211510")}, {"nk", s("140110151")}, {"rasdd1", s(C218)}, {"dkd1", s(DKD)}});
  x.store();
  const Sheet sh = compute(x.opts(), row(C202), s("PRIX"), {});
  EXPECT_EQ(names(sh), (QStringList{" Поселение", "ИТОГО за дату", " Поселение", "ИТОГО за дату", "ИТОГО"}));
  EXPECT_EQ(sh.lines[2].prix, jr::test::d("40.00"));  // the refund without sign
  EXPECT_EQ(sh.lines[3].prix, jr::test::d("40.00"));
  // 300.00 less 40.00: the sign that the line and its daily subtotal leave out still counts in the
  // final total.
  EXPECT_EQ(total(sh, &Line::prix), jr::test::d("260.00"));
  const Sheet g218 = compute(x.opts(), row(C218), s("PRIX"), {});
  EXPECT_EQ(total(g218, &Line::prix), jr::test::d("7.00"));
  EXPECT_EQ(g218.lines[0].nd, "120551000");
  // A zero here also proves that the line "ИТОГО" exists, since total() returns -999999 when it
  // finds none.
  EXPECT_EQ(total(compute(x.opts(), row(C219), s("PRIX"), {}), &Line::prix), Decimal());
  EXPECT_EQ(total(compute(x.opts(), row(C219), s("KAS"), {}), &Line::kas), jr::test::d("100.00"));
}

TEST(Vdkdf1, KindsOfRow) {
  Fx x;
  const char* other = "053-21-0002";
  x.post({{"nd", s("120211510")}, {"nk", s("140110151")}, {"rasdd1", s(C202)}, {"dkd1", s(DKD)}});
  x.post({{"nd", s("120211510")}, {"nk", s("140110151")}, {"rasdd1", s(C202)}, {"dkd1", s(other)}});
  x.post({{"nd", s("120211510")}, {"nk", s("140110151")}, {"rasdd1", s(C202B)}, {"dkd1", s(DKD)}});
  x.post({{"nd", s("120211510")}, {"nk", s("140110151")}, {"rasdd1", s("00020229999050000180")}, {"dkd1", s(DKD)}});  // KOSGU 18
  // A long transfer code: its first 23 characters, unless the full code is asked for.
  x.post({{"nd", s("120211510")}, {"nk", s("140110151")}, {"rasdd1", s(C202B)}, {"dkd1", s("053-21-0001-0000000000000X")}});
  x.store();
  const Options o = x.opts();
  const auto prix = [&](const RowRef& r, const Options& opt) { return total(compute(opt, r, s("PRIX"), {}), &Line::prix); };
  // Five postings of 100.00 are stored, and the one whose code ends in "180" is not counted. The
  // next check takes only the two under C202, whatever their transfer code.
  EXPECT_EQ(prix(row("ИТОГО", ""), o), jr::test::d("400.00"));     // every posting of KOSGU group 15
  EXPECT_EQ(prix(row(C202, "ИТОГО"), o), jr::test::d("200.00"));   // the code key, any transfer code
  EXPECT_EQ(names(compute(o, row("ИТОГО", DKD), s("PRIX"), {})), QStringList{"ИТОГО"});
  EXPECT_EQ(prix(row("", "ИТОГО по 202"), o), Decimal());
  // The row holds just the first 23 characters of the stored code. The result is 100.00 and not
  // 200.00, so the posting under the plain "053-21-0001" is not matched merely because the row
  // begins with it.
  EXPECT_EQ(prix(row(C202B, "053-21-0001-00000000000"), o), jr::test::d("100.00"));
  Options full = o;
  full.fullCode = true;
  EXPECT_EQ(prix(row(C202B, "053-21-0001-0000000000000X"), full), jr::test::d("100.00"));
  // With the full code asked for, the shortened text equals no stored code, so the same row that
  // found 100.00 above now finds nothing.
  EXPECT_EQ(prix(row(C202B, "053-21-0001-00000000000"), full), Decimal());
}

TEST(Vdkdf1, MoneyInTransitByWorkingDay) {
  struct Case {
    int year;
    QDate dispatch;
    const char* dispatched;
    QDate arrival;
    const char* want;
  };
  // An arrival in March is paired with a dispatch of the same amount on February's last working
  // day, hence Friday the 27th and Friday the 26th in the second and third cases. One kopeck of
  // difference, or an arrival before the dispatch, breaks the pair and leaves the total at zero.
  for (const Case& c : std::vector<Case>{{2023, {2023, 2, 28}, "50.00", {2023, 3, 15}, "50.00"},
                                         {2015, {2015, 2, 27}, "50.00", {2015, 3, 2}, "50.00"},   // the 28th a Saturday
                                         {2021, {2021, 2, 26}, "50.00", {2021, 3, 31}, "50.00"},  // the 28th a Sunday
                                         {2023, {2023, 2, 28}, "50.01", {2023, 3, 15}, "0"},
                                         {2023, {2023, 2, 28}, "50.00", {2023, 1, 15}, "0"}}) {
    SCOPED_TRACE(c.dispatch.toString().toStdString());
    Fx x;
    // Only the dispatch carries the income and transfer codes; the arrival below has none, so the
    // card can place the money under C202 only by finding its dispatch. On its own the dispatch
    // adds nothing, as the zero cases show.
    x.post({{"dv", c.dispatch}, {"nd", s("120212510")}, {"nk", s("140110151")}, {"rasdd1", s(C202)}, {"dkd1", s(DKD)},
            {"sumst", jr::test::d(c.dispatched)}});
    x.post({{"dv", c.arrival}, {"nd", s("120211510")}, {"nk", s("120212510")}, {"sumst", jr::test::d("50.00")}});
    x.store();
    Options o = x.opts();
    o.year = c.year;
    o.from = QDate(c.year, 1, 1);
    o.to = QDate(c.year, 12, 31);
    o.transit = true;
    const Sheet sh = compute(o, row(C202), s("PRIX"), {});
    EXPECT_EQ(total(sh, &Line::prix), jr::test::d(c.want));
    if (QByteArray(c.want) != "0") {
      // The line is dated by the day the money came in, not the day it was sent.
      EXPECT_EQ(sh.lines[0].dv, c.arrival);
    }
  }
}

TEST(Vdkdf1, FinancingCard) {
  Fx x;
  x.post({{"nd", s("120211510")}, {"nk", s("140110151")}, {"rasdd1", s(C202)}, {"dkd1", s(DKD)}});
  x.store();
  // No department: no card.
  EXPECT_FALSE(compute(x.opts(), row(C202), s("SUMF"), {}).shown);
  EXPECT_FALSE(compute(x.opts(), row(C202), s("DKD"), {}).shown);
  // Six payments, of which two count. The first gives 11.00 from `sum1` and `sum4` together, the
  // second 5.00; each 900.00 is ruled out for a reason of its own, so a filter that failed would
  // show at once in the total.
  x.department({{{"lich", s("03001")}, {"nre", s("7")}, {"dre", QDate(2021, 3, 9)}, {"sum1", jr::test::d("10.00")}, {"sum4", jr::test::d("1.00")}},
                {{"nrs", s("40101")}, {"nomb", s("001")}, {"ndp", s("55")}, {"ddp", QDate(2021, 3, 8)}, {"vo", s("02")}, {"sum1", jr::test::d("5.00")}},
                {{"lich", s("03001")}, {"vo", s("03")}, {"sum1", jr::test::d("900.00")}},                                     // pr "-"
                {{"lich", s("03001")}, {"chet", s("40202")}, {"nbank", s("001")}, {"sum1", jr::test::d("900.00")}},        // pbank "-"
                {{"lich", s("03001")}, {"chet", s("49999")}, {"nbank", s("001")}, {"sum1", jr::test::d("900.00")}},        // no such account
                {{"lich", s("03001")}, {"rk", s("181")}, {"sum1", jr::test::d("900.00")}}});                               // the branch's
  std::remove(x.dep.file("bspl.dbf").toLocal8Bit().constData());
  jr::test::writeTable(x.dep.file("bspl.dbf"), {DbfField::C("lich", 20), DbfField::C("korg", 40)}, {{{"lich", s("03001")}, {"korg", s("Школа")}}});
  const Sheet sh = compute(x.opts(), row(C202, DKD, "100.00", "20.00"), s("SUMF"), {});
  ASSERT_TRUE(sh.shown);
  // "Посел. деп." is the name in the department's own `bsporg1`; the journal's database calls the
  // same account "Поселение". The payment has no recipient account, so its name is found through
  // `nrs` and `nomb`.
  EXPECT_EQ(names(sh), (QStringList{"ПОСТУПИЛО ВСЕГО ", " Посел. деп.", " Школа", "ИТОГО за дату", "ИТОГО", "ОСТАТОК "}));
  // Money received plus the opening balance, 100.00 + 20.00. The closing line takes the payments
  // off it: 120.00 - 16.00 = 104.00.
  EXPECT_EQ(sh.lines[0].sumf, jr::test::d("120.00"));
  EXPECT_EQ(sh.lines[1].nre, "55");  // without register number: the payment's own
  EXPECT_EQ(sh.lines[1].dre, QDate(2021, 3, 8));
  EXPECT_EQ(sh.lines[2].sumf, jr::test::d("11.00"));
  EXPECT_EQ(sh.lines[2].nre, "7");
  EXPECT_EQ(total(sh, &Line::sumf), jr::test::d("16.00"));
  EXPECT_EQ(sh.lines.back().sumf, jr::test::d("104.00"));
  // "Из финансирования": operations of `prvd` "rr" only.
  Options rr = x.opts();
  rr.pkax = 2;
  // The 5.00 paid under operation "02" drops out, since that operation has no `prvd`.
  EXPECT_EQ(total(compute(rr, row(C202, DKD, "100.00"), s("SUMF"), {}), &Line::sumf), jr::test::d("11.00"));
}

TEST(Vdkdf1, DisposalsAndCombinedCards) {
  for (int kar : {0, 1}) {
    SCOPED_TRACE(kar);
    Fx x;
    shell::vvvkar = kar;
    shell::chet_akk = QStringLiteral("120211510");  // the posting's organisation account is not its budget account
    // Number, date, budget account, organisation and expense codes agree with the payment below,
    // although the fields differ in name (`nd0` and `nre`, `dd0` and `dre`, `rasdr` and `rasd`).
    // The combined card can join the two only because of this.
    x.post({{"nd", s("140110151")}, {"nk", s("120211510")}, {"cstv", s("540")}, {"rasddr", s(C202)}, {"dkdr", s(DKD)},
            {"rk", s("000")}, {"rasdr", s("1403")}, {"cst", s("0000012345")}, {"st", s("251")}, {"nd0", s("123")},
            {"dd0", QDate(2021, 3, 9)}, {"chet", s("40201")}, {"nbank", s("001")}, {"sumst", jr::test::d("30.00")}});
    x.store();
    x.department({{{"nrs", s("40101")}, {"nomb", s("001")}, {"nre", s("123")}, {"dre", QDate(2021, 3, 9)}, {"rk", s("000")},
                   {"rasd", s("1403")}, {"cst", s("0000012345")}, {"cstv", s("540")}, {"st", s("251")}, {"sum1", jr::test::d("30.00")}}});
    const Options o = x.opts();
    const Sheet k = compute(o, row(C202), s("KAS"), {});
    const Decimal kas = jr::test::d(kar ? "-30.00" : "30.00");  // disposals by cash expenses change sign
    EXPECT_EQ(total(k, &Line::kas), kas);
    EXPECT_EQ(k.lines[1].bkn, "000 1403 0000012345 540       251");
    const Sheet p = compute(o, row(C202), s("OST"), {});
    // One detail line for two sources. Its name is the one from the posting's database, not the
    // department's "Посел. деп.".
    EXPECT_EQ(names(p), (QStringList{"ПОСТУПИЛО ВСЕГО ", " Поселение", "ИТОГО за дату", "ИТОГО", "ОСТАТОК "}));
    EXPECT_EQ(p.lines[1].sumf, jr::test::d("30.00"));
    // The payment "р.123" and the disposal "123" are one row.
    EXPECT_EQ(p.lines[1].kas, kas);
    EXPECT_EQ(p.lines[1].nre, "123");
    // The second argument goes into `sum000` of the written rows, as the table read back below
    // shows. With `vvvkar` 1 only `kas` turns negative there; the financing stays 30.00.
    write(p, jr::test::d("1.00"));
    EXPECT_EQ(jr::test::lines(x.station.file("q45.dbf"), {"korg", "sumf", "kas", "sum000"})[1],
              kar == 0 ? s("Поселение|30.00|30.00|1.00") : s("Поселение|30.00|-30.00|1.00"));
  }
}

// From the journal's browse: F1 on a column opens its card over the journal, Esc gives the
// journal back as it was, and F1 opens another cell's card; without the department's database
// the financing column opens nothing and F1 stays armed.
TEST(Vdkdf1, OpensFromTheJournalAndGivesItBack) {
  for (bool department : {true, false}) {
    SCOPED_TRACE(department);
    Fx x;
    registerCard();
    ui::MainWindow main;
    main.show();
    shell::grgod = QStringLiteral("2021");
    x.post({{"nd", s("120211510")}, {"nk", s("140110151")}, {"rasdd1", s(C202)}, {"dkd1", s(DKD)}});
    x.post({{"nd", s("140110151")}, {"nk", s("120211510")}, {"cstv", s("540")}, {"rasddr", s(C202)}, {"dkdr", s(DKD)},
            {"sumst", jr::test::d("60.00")}});
    x.store();
    if (department) x.department({{{"lich", s("03001")}, {"sum1", jr::test::d("40.00")}}});
    x.open();
    x.page2();
    books::ndr = QDate(2021, 1, 1);
    books::kdr = QDate(2021, 12, 31);
    struct Seen {
      QString mgrbrw, basa, rbasa, title;
      QStringList korg;
      std::vector<QColor> colours;
    };
    std::vector<Seen> seen;
    QString after;
    // The starting values differ on purpose: if the timer's body returned early, the comparisons
    // of row and column at the end would fail instead of passing on equal defaults.
    int rowBefore = -1, rowAfter = -2, colBefore = -1, colAfter = -2;
    // Runs while the card is open, notes what the shell and the browse show, then ends the card
    // with Esc so that the waiting F1 call can go on. With no card found it still adds an entry,
    // and the checks on its contents fail.
    const auto look = [&] {
      shell::Browse* b = shell::browseNamed(QStringLiteral("f1vdkd"));
      Seen v{shell::mgrbrw.get(), shell::basa.get(), shell::rbasa.get(), b ? b->window()->title() : QString(), {}, {}};
      if (b)
        for (int r = 0; r < b->model().rowCount(); ++r) {
          v.korg << b->model().record(r).get(QStringLiteral("korg")).text().trimmed();
          v.colours.push_back(b->model().colourAt(r, 0));
        }
      seen.push_back(v);
      if (b) b->window()->end(ui::key::Esc);
    };
    // Queued before the command runs, because run() below does not come back until the journal is
    // closed. The second timer puts the work one turn of the event loop later.
    QTimer::singleShot(0, [&] { QTimer::singleShot(0, [&] {
      shell::Browse* j = shell::browseNamed(QStringLiteral("veddkd1"));
      if (!j) return;
      ui::BrowseWindow& w = *j->window();
      int detail = 0;
      for (int r = 0; r < j->model().rowCount(); ++r)
        if (j->model().record(r).get(QStringLiteral("dkd")).text().trimmed() == DKD &&
            j->model().record(r).get(QStringLiteral("rasdd")).text().trimmed() == C202)
          detail = r;
      const auto f1 = [&](const char* field, bool opens = true) {
        for (int c = 0; c < j->model().columnCount(); ++c)
          if (j->model().column(c).field == QString::fromLatin1(field)) w.setCurrent(detail, c);
        rowBefore = w.currentRow();
        colBefore = w.currentColumn();
        // Has to be queued before the key is triggered, since the card holds control until
        // something closes it. When no card is expected the timer is left out: it would find
        // nothing open and add an entry too many.
        if (opens) QTimer::singleShot(0, [&] { QTimer::singleShot(0, look); });  // once decorated
        w.keys().trigger(QKeySequence(Qt::Key_F1));
        if (!opens) seen.push_back({shell::mgrbrw.get(), shell::basa.get(), {}, {}, {}, {}});
      };
      // Without the department the disposals column takes the place of financing. Both use q45.dbf
      // and veddkdr.frx, so the checks on the first entry hold in either case.
      f1(department ? "sumf" : "kas");
      f1("prix");
      f1("ost1", department);  // the combined card, none without the department's database
      after = shell::mgrbrw.get() + "|" + shell::basa.get() + "|" + shell::rbasa.get();
      rowAfter = w.currentRow();
      colAfter = w.currentColumn();
      w.end(ui::key::Esc);
    }); });
    shell::Commands::instance().run(QStringLiteral("journal.Command6"));
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].mgrbrw, "f1vdkd");
    EXPECT_EQ(seen[0].basa, "q45.dbf");
    EXPECT_EQ(seen[0].rbasa, "veddkdr.frx");
    EXPECT_EQ(seen[0].korg, department ? QStringList({"ПОСТУПИЛО ВСЕГО", "Школа", "ИТОГО за дату", "ИТОГО", "ОСТАТОК"})
                                       : QStringList({"ПОСТУПИЛО ВСЕГО", "Поселение", "ИТОГО за дату", "ИТОГО", "ОСТАТОК"}));
    EXPECT_EQ(seen[1].title.trimmed(), s("Карточка полученных трансфертов по коду ") + C202 + " " + DKD);
    EXPECT_EQ(seen[1].korg, QStringList({"Поселение", "ИТОГО за дату", "ИТОГО"}));
    if (department) {
      // The payment and the disposal of other accounts: two dated rows, financing unlike disposals.
      EXPECT_EQ(seen[2].korg, QStringList({"ПОСТУПИЛО ВСЕГО", "Поселение", "Школа", "ИТОГО за дату", "ИТОГО", "ОСТАТОК"}));
      ASSERT_EQ(seen[2].colours.size(), 6u);
      EXPECT_EQ(seen[2].colours[1], QColor(128, 255, 255));
      EXPECT_EQ(seen[2].colours[2], QColor(128, 255, 255));
      EXPECT_EQ(seen[2].colours[4], QColor(216, 208, 200));
    } else {
      EXPECT_EQ(seen[2].mgrbrw, "veddkd1");  // nothing opened
    }
    // The card put its own browse, table and form names into the shell; a journal left with those
    // would go on to work on the card's table.
    EXPECT_EQ(after, "veddkd1|q29.dbf|veddkd.frx");
    EXPECT_EQ(rowAfter, rowBefore);
    EXPECT_EQ(colAfter, colBefore);
    EXPECT_FALSE(jr::cardOpen());
    x.close();
    // Commands is shared by the whole process, so the card registered at the top of the loop is
    // taken out again before the next pass or test.
    shell::Commands::instance().remove(QStringLiteral("vdkdf1"));
  }
}

// Each card's report form prints its table: every column a field of it, every row printed.
TEST(Vdkdf1, ReportFormsPrintTheCards) {
  Fx x;
  x.post({{"nd", s("120211510")}, {"nk", s("140110151")}, {"rasdd1", s(C202)}, {"dkd1", s(DKD)}});
  x.post({{"nd", s("140110151")}, {"nk", s("120211510")}, {"cstv", s("540")}, {"rasddr", s(C202)}, {"dkdr", s(DKD)}});
  x.store();
  x.department({{{"lich", s("03001")}, {"sum1", jr::test::d("40.00")}}});
  // The four columns reach all three forms, with veddkdr.frx used twice under its two values of
  // `contt`.
  for (const char* column : {"PRIX", "SUMF", "KAS", "DKD"}) {
    SCOPED_TRACE(column);
    const Sheet sh = compute(x.opts(), row(C202), s(column), {});
    // The form prints from the table on disk, so the sheet has to be written before the table is
    // opened.
    write(sh, Decimal());
    auto t = DbfTable::open(x.station.file(sh.basa));
    const report::ReportForm f =
        report::loadForm(report::findForm(QStringLiteral(ORVE_DRILLDOWN_FORMS), QFileInfo(sh.rbasa).completeBaseName()));
    // The loop over the columns would pass for a form with none, so that case is stopped here.
    ASSERT_FALSE(f.columns.empty());
    for (const report::Column& c : f.columns) EXPECT_GE(t->fieldIndex(c.value), 0) << c.value.toStdString();
    report::RenderOptions opt;
    opt.vars[QStringLiteral("zagsw")] = sh.title;
    opt.vars[QStringLiteral("contt")] = sh.contt;
    const report::PrintResult printed = report::printToPdf(f, *t, opt, x.station.file("card.pdf"));
    EXPECT_TRUE(printed.printed);
    EXPECT_EQ(printed.rows, int(sh.lines.size()));
  }
}

}  // namespace
}  // namespace orve::books::drilldown::vdkdf1
