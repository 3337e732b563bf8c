// The journals of operations over small databases: the chart's check, the rows of transfers
// between accounts of one journal, opening balances and turnovers, the counterparty choice, and
// the totals of many postings against an independent sum in kopecks.
#include <gtest/gtest.h>

#include <random>

#include "books/journals/frame.h"
#include "books/journals/operations.h"
#include "books/journals/tests/fixture.h"

namespace orve::books::journals {
namespace {

using test::d;
using test::day;
using test::Row;
using test::s;
using test::writeTable;

// Builds one td01 row. The default date lies in March 2024, the month that start() sets, and the
// default counterparty 40101/001 is one that organisations() writes; a test overrides the trailing
// arguments to step outside the period or the classifier.
Row posting(const char* nd, const char* nk, const char* sum, const char* dv = "20240315", const char* nrs = "40101",
            const char* nomb = "001") {
  return {{"nd", s(nd)}, {"nk", s(nk)}, {"sumst", d(sum)}, {"dv", day(dv)}, {"nrs", s(nrs)}, {"nomb", s(nomb)},
          {"pri", s("операция")}};
}

struct Ops : test::PageFixture {
  explicit Ops(std::vector<Row> chart = {}) {
    // An empty argument stands for the default chart, so an empty pbch.dbf cannot be had through
    // this constructor; a test that wants no matching accounts passes a row with another `pr`.
    if (chart.empty())
      chart = {{{"bch", s("121002000")}, {"pr", s("2")}}, {{"bch", s("130405000")}, {"pr", s("2")}},
               {{"bch", s("120511000")}, {"pr", s("5")}}, {{"bch", s("140110000")}, {"pr", s("8")}},
               {{"bch", s("130205000")}, {"pr", s("8")}}};
    writeTable(db.file("pbch.dbf"), {DbfField::C("bch", 9), DbfField::C("pr", 1), DbfField::C("im", 60)}, chart);
    // Names a single pair of accounts, the one whose period row is later expected to show this
    // text in `im`.
    writeTable(db.file("tsp4.dbf"), {DbfField::C("nd", 17), DbfField::C("nk", 17), DbfField::C("im", 60)},
               {{{"nd", s("130405211")}, {"nk", s("121002000")}, {"im", s("Перечисление")}}});
    organisations();
    // The folder is created empty, which means no opening balances; the tests that need them write
    // kg00.dbf and ved00.dbf here before start().
    QDir(db.path()).mkpath("ispol");
  }
  // The form's opening adds the postings' unknown counterparties to the classifier: written
  // again after it, so that they stay unknown.
  void organisations() {
    // A dash in `korg1`, with or without spaces around it, marks a justice organisation, so 40202
    // and 40303 are such and 40101 is not. Counterparty 49999/009, used by some tests, is absent
    // on purpose.
    writeTable(db.file("bsporg1.dbf"),
               {DbfField::C("nrs", 20), DbfField::C("nomb", 3), DbfField::C("korg", 60), DbfField::C("korg1", 60)},
               {{{"nrs", s("40101")}, {"nomb", s("001")}, {"korg", s("Управление")}, {"korg1", s("")}},
                {{"nrs", s("40202")}, {"nomb", s("002")}, {"korg", s("Суд")}, {"korg1", s(" - ")}},
                {{"nrs", s("40303")}, {"nomb", s("003")}, {"korg", s("Прокуратура")}, {"korg1", s("-")}}});
  }
  // Owns the table behind the records that rows() and total() return. They can be read until the
  // next rows(), total() or run(), which close or replace it.
  std::unique_ptr<DbfTable> shown;
  bool run(int journal) {
    // Closes q29.dbf before the journal is built again, so no handle of the test's own is left on
    // the table.
    shown.reset();
    return journalOfOperations(journal);
  }
  void postings(const std::vector<Row>& rows) { writeTable(db.file("td01.dbf"), statement::td01Fields(), rows); }
  void start() {
    // The database files must be written before this call, because opening the form and showing
    // page 2 already read them. The month is set last, so that it is March whatever the set-up has
    // put there.
    open();
    page2();
    organisations();
    m2 = QStringLiteral("03");
  }
  std::vector<DbfRecord> rows() {
    std::vector<DbfRecord> out;
    shown = DbfTable::open(station.file("q29.dbf"));  // the records read their fields through it
    shown->scan([&](const DbfRecord& r) {
      out.push_back(r);
      return true;
    });
    return out;
  }
  // The totals row.
  DbfRecord total() {
    // The totals row is found by its text, as the number of period rows before it varies. The
    // returned copy outlives this vector because `shown` still holds the table open.
    for (const DbfRecord& r : rows())
      if (r.get("im").text().trimmed() == "ИТОГО") return r;
    // ASSERT macros need a function returning void, so a missing row is recorded as a failure here
    // and an empty record goes back to the caller.
    ADD_FAILURE() << "no totals row";
    return {};
  }
};

Decimal num(const DbfRecord& r, const char* f) { return r.get(QString::fromLatin1(f)).number(); }
QString txt(const DbfRecord& r, const char* f) { return r.get(QString::fromLatin1(f)).text().trimmed(); }

TEST(JournalsOfOperations, ChartWithoutTheJournalsAccountsStopsBeforeAnyTable) {
  for (const char* n : {"2", "5", "8"}) {
    // The chart has one account, of kind 9, so none of the three journals finds its own; the empty
    // but existing td01.dbf leaves the chart as the reason for the refusal.
    Ops x({{{"bch", s("199999000")}, {"pr", s("9")}}});
    x.postings({});
    x.start();
    EXPECT_FALSE(x.run(QString::fromLatin1(n).toInt()));
    EXPECT_EQ(x.ui.last().text, QStringLiteral("В плане счетов отсутствуют счета для журнала операций ") + n);
    EXPECT_EQ(x.ui.last().title, "Выполните обновление классификатора");
    // The refusal has to come before the result table is made, otherwise a journal without
    // accounts would leave a q29.dbf behind.
    EXPECT_FALSE(QFile::exists(x.station.file("q29.dbf")));
  }
}

TEST(JournalsOfOperations, TransfersWithinOneJournalAndMembership) {
  Ops x;
  x.postings({posting("130405211", "121002000", "100.00"),   // both journal 2: two rows
              posting("130406211", "140110000", "7.00"),     // 304 06 is not 304 05: not journal 2
              posting("140110151", "130205000", "30.00"),    // both journal 8: one row
              posting("140110151", "121002000", "5.00"),     // journals 8 and 2: not in journal 8
              posting("130405211", "121002000", "9.00", "20240220")});  // before March
  x.start();
  ASSERT_TRUE(x.run(2));
  EXPECT_EQ(shell::zag.get(), "Журнал операций № 2 по банковскому счету ");
  EXPECT_EQ(shell::rbasa.get(), "zhurnal8.frx");
  EXPECT_EQ(nzhur.get(), "2");
  EXPECT_EQ(shell::mgrbrw.get(), "zhurna");
  auto rows = x.rows();
  // 100 both sides, 5 credit; totals; two ledger rows.
  ASSERT_EQ(rows.size(), 6u);
  int debit = 0, credit = 0;
  // A positive `pr1` marks the row of the debit side; the credit rows are the 100.00 transfer's
  // second row and the 5.00.
  for (int i = 0; i < 3; ++i) (num(rows[i], "pr1").sign() > 0 ? debit : credit)++;
  EXPECT_EQ(debit, 1);
  EXPECT_EQ(credit, 2);
  EXPECT_EQ(txt(rows[0], "nd"), "1 304 05 211");
  EXPECT_EQ(txt(rows[0], "im"), "Перечисление");
  EXPECT_EQ(txt(rows[0], "korg"), "Управление");
  const DbfRecord t = rows[3];
  EXPECT_EQ(txt(t, "im"), "ИТОГО");
  // The row's own sum is debit less credit: 100.00 - 105.00 = -5.00, where 105.00 is the
  // transfer's credit side plus the 5.00.
  EXPECT_EQ(num(t, "sumst"), d("-5.00"));
  EXPECT_EQ(num(t, "sum99d"), d("100.00"));
  EXPECT_EQ(num(t, "sum99k"), d("105.00"));
  // The February transfer of 9.00 falls before the period and lies within the journal, so it
  // enters both opening sides. Closing is opening plus turnover: 9 + 100 = 109 debit and 9 + 105 =
  // 114 credit.
  EXPECT_EQ(num(t, "ost0d"), d("9.00"));
  EXPECT_EQ(num(t, "ost0k"), d("9.00"));
  EXPECT_EQ(num(t, "ost2d"), d("109.00"));
  EXPECT_EQ(num(t, "ost2k"), d("114.00"));
  bool twice = false;
  for (size_t i = 4; i < rows.size(); ++i) {
    EXPECT_EQ(txt(rows[i], "im"), "Обороты для главной книги");
    // The 100.00 transfer stands in two period rows, so its ledger row is expected at 200.00,
    // although the totals count it once on each side. Without such a row the flag stays false and
    // the test fails.
    if (txt(rows[i], "nd") == "1 304 05 211") twice = num(rows[i], "sumst") == d("200.00");
  }
  EXPECT_TRUE(twice);

  ASSERT_TRUE(x.run(8));
  rows = x.rows();
  // Inside journal 8 a transfer takes one row that carries both turnovers, unlike the two rows of
  // journal 2. Neither the 7.00 nor the 5.00 posting is expected here.
  ASSERT_EQ(rows.size(), 3u);  // one period row, totals, one ledger row
  EXPECT_EQ(num(rows[0], "pr1"), d("1"));
  EXPECT_EQ(num(rows[0], "sum99d"), d("30.00"));
  EXPECT_EQ(num(rows[0], "sum99k"), d("30.00"));
  EXPECT_EQ(num(rows[1], "sum99d"), d("30.00"));
  EXPECT_EQ(num(rows[1], "sum99k"), d("30.00"));
  EXPECT_EQ(shell::zag.get(), "Журнал операций № 8 по прочим операциям ");
}

TEST(JournalsOfOperations, OpeningBalancesFromTheFilesOfTheFirstOfJanuary) {
  Ops x;
  x.postings({posting("120511561", "140110151", "10.00", "20240110"), posting("140110151", "120511561", "4.00", "20240305")});
  // Journal 2 opens from this file: 50.00 goes to debit and -20.00, by its sign, to credit as
  // 20.00. The row marked as a total in `bk` must be skipped, or debit would become 120.00; the
  // 99.00 belongs to an account of another journal.
  writeTable(x.db.file("ispol/kg00.dbf"), {DbfField::C("ndnk", 14), DbfField::C("bk", 30), DbfField::N("ost0", 16, 2)},
             {{{"ndnk", s("1 210 02 000")}, {"ost0", d("50.00")}},
              {{"ndnk", s("1 304 05 000")}, {"ost0", d("-20.00")}},
              {{"ndnk", s("1 304 05 000")}, {"bk", s("ИТОГО")}, {"ost0", d("70.00")}},
              {{"ndnk", s("1 401 10 000")}, {"ost0", d("99.00")}}});
  // Journals 5 and 8 open from this file. For journal 5 just the first row counts: the second has
  // another `vo` and the third belongs to a justice organisation while the box is off.
  writeTable(x.db.file("ispol/ved00.dbf"),
             {DbfField::C("vo", 1), DbfField::C("ndnk", 14), DbfField::C("bk", 30), DbfField::C("nrs", 20),
              DbfField::C("nomb", 3), DbfField::N("ost0", 16, 2)},
             {{{"vo", s("1")}, {"ndnk", s("1 205 11 000")}, {"nrs", s("40101")}, {"nomb", s("001")}, {"ost0", d("3.00")}},
              {{"vo", s("2")}, {"ndnk", s("1 205 11 000")}, {"nrs", s("40101")}, {"nomb", s("001")}, {"ost0", d("1.00")}},
              {{"vo", s("1")}, {"ndnk", s("1 205 11 000")}, {"nrs", s("40202")}, {"nomb", s("002")}, {"ost0", d("8.00")}},
              {{"vo", s("2")}, {"ndnk", s("1 401 10 000")}, {"nrs", s("40101")}, {"nomb", s("001")}, {"ost0", d("-6.00")}}});
  x.start();
  ASSERT_TRUE(x.run(2));
  DbfRecord t = x.total();
  EXPECT_EQ(num(t, "ost0d"), d("50.00"));
  EXPECT_EQ(num(t, "ost0k"), d("20.00"));
  ASSERT_TRUE(x.run(5));  // kind 1 only, the justice counterparty left out
  t = x.total();
  // The opening debit is 3.00 from ved00 plus the January posting of 10.00. The March posting
  // credits 4.00, so closing debit stays 13.00 and closing credit becomes 4.00.
  EXPECT_EQ(num(t, "ost0d"), d("13.00"));
  EXPECT_EQ(num(t, "ost0k"), d("0"));
  EXPECT_EQ(num(t, "ost2d"), d("13.00"));
  EXPECT_EQ(num(t, "ost2k"), d("4.00"));
  EXPECT_EQ(x.rows().front().get("dv").date(), day("20240305"));
  ASSERT_TRUE(x.run(8));  // every kind; postings touching journal 5 are not here
  t = x.total();
  EXPECT_EQ(num(t, "ost0d"), d("0"));
  // The -6.00 of kind 2 turns into a credit of 6.00, and the 99.00 that kg00 holds for the same
  // account is not taken. With both postings left out, the totals row stands alone.
  EXPECT_EQ(num(t, "ost0k"), d("6.00"));
  EXPECT_EQ(num(t, "sum99d"), d("0"));
  EXPECT_EQ(x.rows().size(), 1u);
}

TEST(JournalsOfOperations, CounterpartyChoice) {
  Ops x;
  // The sums are powers of two, so a total tells which postings were counted: 6.00 can only be
  // 2.00 + 4.00. The 8.00 has an unknown counterparty and appears in none of the expected totals.
  x.postings({posting("120511561", "140110151", "1.00", "20240315", "40101", "001"),
              posting("120511561", "140110151", "2.00", "20240315", "40202", "002"),
              posting("120511561", "140110151", "4.00", "20240315", "40303", "003"),
              posting("120511561", "140110151", "8.00", "20240315", "49999", "009")});
  x.start();
  struct Case {
    bool justice;
    const char* nrs;
    const char* nomb;
    const char* korg;
    const char* turnover;
    const char* title;
  };
  // Box off: organisations that are not of justice. Box on without a choice: the justice ones
  // together. Box on with a choice: that organisation alone, its name closing the title.
  for (const Case& c : std::vector<Case>{
           {false, "", "", "", "1.00", "Журнал операций № 5 расчетов с дебиторами по доходам "},
           {true, "", "", "", "6.00", "Журнал операций № 5 расчетов с дебиторами по доходам  по Юстиции"},
           {true, "40303", "003", "Прокуратура", "4.00",
            "Журнал операций № 5 расчетов с дебиторами по доходам по Прокуратура"}}) {
    x.p->check("Check9")->setChecked(c.justice);
    unrs1 = s(c.nrs);
    unomb1 = s(c.nomb);
    ukorg1 = s(c.korg);
    ASSERT_TRUE(x.run(5));
    EXPECT_EQ(num(x.total(), "sum99d"), d(c.turnover)) << c.title;
    EXPECT_EQ(shell::zag.get(), s(c.title));
  }
  // The last case leaves the box ticked and Прокуратура chosen in the global variables, so the
  // title of journal 2 carries the name as well.
  ASSERT_TRUE(x.run(2));
  EXPECT_EQ(shell::zag.get(), "Журнал операций № 2 по банковскому счету по Прокуратура");

  // The box: the justice organisations in q19 and Combo2; a choice, then a double click.
  x.p->check("Check9")->setChecked(false);
  // setChecked() signals a change only when the state differs, and the last case left the box
  // ticked. It is therefore unticked first, so that this tick really runs the box's handler.
  x.p->check("Check9")->setChecked(true);
  EXPECT_EQ(DbfTable::open(x.station.file("q19.dbf"))->recordCount(), 2u);
  auto* combo = qobject_cast<QComboBox*>(x.p->control("Combo2"));
  ASSERT_EQ(combo->count(), 2);
  // Index 0 is the first of the two justice organisations, 40202; the call is expected to copy its
  // three fields into the variables that the journals filter by.
  justiceChosen(*x.p, 0);
  EXPECT_EQ(unrs1.get(), "40202");
  EXPECT_EQ(unomb1.get(), "002");
  EXPECT_EQ(ukorg1.get(), "Суд");
  justiceCleared(*x.p);
  EXPECT_TRUE(unrs1.get().isEmpty() && unomb1.get().isEmpty() && ukorg1.get().isEmpty());
  x.p->check("Check9")->setChecked(false);
  EXPECT_EQ(combo->count(), 0);
}

// Many postings over the three journals against sums in integer kopecks.
TEST(JournalsOfOperations, TotalsOfManyPostingsAgreeWithKopecks) {
  Ops x;
  const char* accounts[] = {"121002000", "130405211", "120511561", "140110151", "130205000", "150113000"};
  std::mt19937 gen(54);
  std::vector<Row> rows;
  struct P {
    int a, b, month;
    int64_t kop;
    bool known;
  };
  std::vector<P> ps;
  for (int i = 0; i < 20000; ++i) {
    // A braced list evaluates its gen() calls from left to right, so the fixed seed gives the same
    // postings each run. Months run from 1 to 5, sums from 0.00 to 9999.99, about one counterparty
    // in ten is unknown, and both accounts may coincide.
    P p{int(gen() % 6), int(gen() % 6), int(gen() % 5) + 1, int64_t(gen() % 1000000), gen() % 10 != 0};
    ps.push_back(p);
    // The kopecks are padded to two digits: 1205 must become 12.05, not 12.5.
    const QString sum = QString::number(p.kop / 100) + "." + QString::number(p.kop % 100).rightJustified(2, '0');
    const QString dv = QStringLiteral("2024%1%2").arg(p.month, 2, 10, QChar('0')).arg(int(gen() % 28) + 1, 2, 10, QChar('0'));
    rows.push_back({{"nd", s(accounts[p.a])}, {"nk", s(accounts[p.b])}, {"sumst", *Decimal::parse(sum)},
                    {"dv", QDate::fromString(dv, "yyyyMMdd")}, {"nrs", s(p.known ? "40101" : "49999")},
                    {"nomb", s(p.known ? "001" : "009")}, {"nd0", QString::number(i % 7)}});
  }
  x.postings(rows);
  writeTable(x.db.file("ispol/kg00.dbf"), {DbfField::C("ndnk", 14), DbfField::N("ost0", 16, 2)},
             {{{"ndnk", s("1 210 02 000")}, {"ost0", d("123.45")}}});
  writeTable(x.db.file("ispol/ved00.dbf"),
             {DbfField::C("vo", 1), DbfField::C("ndnk", 14), DbfField::C("nrs", 20), DbfField::C("nomb", 3),
              DbfField::N("ost0", 16, 2)},
             {{{"vo", s("1")}, {"ndnk", s("1 205 11 000")}, {"nrs", s("40101")}, {"nomb", s("001")}, {"ost0", d("-7.10")}},
              {{"vo", s("3")}, {"ndnk", s("1 401 10 000")}, {"nrs", s("40101")}, {"nomb", s("001")}, {"ost0", d("2.00")}}});
  x.start();
  // Journal of each account: 2, 2, 5, 8, 8 and none.
  const int journalOf[] = {2, 2, 5, 8, 8, 0};
  // Debit and credit in kopecks by journal. The negative -7.10 written to ved00 above is therefore
  // the pair {0, 710}.
  const std::map<int, std::pair<int64_t, int64_t>> opening = {{2, {12345, 0}}, {5, {0, 710}}, {8, {200, 0}}};
  for (int option : {1, 2}) {
    x.p->optiongroup1->setValue(option);
    // The dates are set under both options: option 1 must ignore them and take March from m2,
    // while option 2 starts in February. Hence `from` is 3 or 2.
    ndr = day("20240201");
    kdr = day("20240331");
    const int from = option == 1 ? 3 : 2;
    for (int j : {2, 5, 8}) {
      int64_t d99 = 0, k99 = 0, d0 = opening.at(j).first, k0 = opening.at(j).second;
      for (const P& p : ps) {
        if (!p.known || p.month > 3) continue;
        const int ja = journalOf[p.a], jb = journalOf[p.b];
        // Journal 8 takes what journals 2 and 5 do not touch on either side. An account of no
        // journal, 0 in the table, does not exclude the posting.
        if (j == 8 && (ja == 2 || ja == 5 || jb == 2 || jb == 5)) continue;
        // Earlier months feed the opening, the rest the turnover. A posting with both accounts in
        // the journal adds its sum to debit and to credit.
        int64_t& dd = p.month >= from ? d99 : d0;
        int64_t& kk = p.month >= from ? k99 : k0;
        if (ja == j) dd += p.kop;
        if (jb == j) kk += p.kop;
      }
      ASSERT_TRUE(x.run(j));
      const DbfRecord t = x.total();
      // At scale 2 the mantissa is the sum in kopecks, so 123.45 gives 12345 and the comparison
      // stays in integers.
      const auto kop = [&](const char* f) { return static_cast<int64_t>(num(t, f).withScale(2).mantissa()); };
      EXPECT_EQ(kop("sum99d"), d99) << j << " " << option;
      EXPECT_EQ(kop("sum99k"), k99) << j << " " << option;
      // The opening is compared as a balance, debit less credit, so the way it is split between
      // the sides is left open here; the two checks below tie the closing sides to it.
      EXPECT_EQ(kop("ost0d") - kop("ost0k"), d0 - k0) << j << " " << option;
      EXPECT_EQ(kop("ost2d"), kop("ost0d") + d99);
      EXPECT_EQ(kop("ost2k"), kop("ost0k") + k99);
    }
  }
}

}  // namespace
}  // namespace orve::books::journals
