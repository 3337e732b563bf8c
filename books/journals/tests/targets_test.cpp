// Journal 9, the balances by target codes: the account rules of both kinds of database, the
// department's financing, the order and totals, exact sums over generated postings and payments,
// and the browse with its title, columns, colours and the writer's button.
#include "books/journals/targets.h"

#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>
#include <random>

#include "books/journals/tests/fixture.h"
#include "platform/core/paths.h"
#include "platform/ui/mainwindow.h"
#include "shell/browsekit.h"
#include "shell/commands.h"

namespace orve::books::journals {
namespace {

using targets::Options;
using targets::Result;
using test::Row;
using test::s;

// Put into the `rasdd` and `rasdd1` fields, this makes a posting a receipt or a refund; the same
// posting without it leaves receipts at 0.00.
const char* const CODE = "00020229999050000150";

// Collects postings in `td` and writes them to the database when `compute` is called. Two target
// codes exist from the start, A1 with an opening balance of 10.00 and B2 with zero, so a test can
// check a code's row even if no posting moved it.
struct J9 : test::PageFixture {
  std::vector<Row> td;
  // The comma expression clears the install root before the base class is constructed, then passes
  // `vidbud` on as its argument. Clearing it in the body would come after the base constructor had
  // run.
  explicit J9(const char* vidbud = "1") : PageFixture((paths::setInstallRoot(QString()), vidbud)) {
    classifier({{"A1", "Цель А", "10.00"}, {"B2", "Цель Б", "0"}}, true);
    // These are globals that outlive a test, so each fixture sets them again.
    shell::vvvput = QString();
    shell::usl_ustic = QString();
    shell::vvvkar = 0;  // disposals as posted, whatever a journal before set
  }
  // Writes sdopkod.dbf from the given rows. With `withOst0` false the field is left out of the
  // table altogether, which is a different case from a zero balance, and the third text of each
  // row is not parsed, so it may be empty.
  void classifier(std::vector<std::tuple<const char*, const char*, const char*>> rows, bool withOst0) {
    std::vector<Row> r;
    std::vector<DbfField> f{DbfField::C("dopkod", 10), DbfField::C("im", 100)};
    if (withOst0) f.push_back(DbfField::N("ost0", 16, 2));
    for (auto& [k, n, o] : rows) {
      Row x{{"dopkod", s(k)}, {"im", s(n)}};
      if (withOst0) x["ost0"] = test::d(o);
      r.push_back(x);
    }
    test::writeTable(db.file("sdopkod.dbf"), f, r);
  }
  // Fills in what a test leaves out: a date inside the period of `opts`, 100.00 and code A1. The
  // check is for the key's presence, so a `dopkod` given as an empty text stays empty.
  void post(Row r) {
    if (!r.count("dv")) r["dv"] = QDate(2024, 2, 10);
    if (!r.count("sumst")) r["sumst"] = test::d("100.00");
    if (!r.count("dopkod")) r["dopkod"] = s("A1");
    td.push_back(r);
  }
  Options opts() const {
    Options o;
    o.vidbud = shell::vidbud.get();
    o.year = 2024;
    o.from = QDate(2024, 1, 1);
    o.to = QDate(2024, 3, 31);
    return o;
  }
  // Writes the table from all postings gathered so far, so they must be posted before this call,
  // and repeated calls see the same postings.
  Result compute(const Options& o) {
    test::writeTable(db.file("td01.dbf"), statement::td01Fields(), td);
    return targets::compute(o);
  }
};

// Returns a pointer into `r`, or null if no row has the code; the result must outlive it. The
// comparison is exact, so trailing spaces count.
const targets::Row* row(const Result& r, const char* code) {
  for (const auto& x : r.rows)
    if (x.dkd == QString::fromUtf8(code)) return &x;
  return nullptr;
}

// The department's folder: operations "01" and "A1" (a target code), account 40201 paying,
// 40202 marked "-".
void department(const orve::test::TempDir& dep, const std::vector<Row>& pays) {
  test::writeTable(dep.file("bsp9.dbf"), {DbfField::C("vo", 3), DbfField::C("prvd", 2), DbfField::C("pr", 1)},
                   {{{"vo", s("01")}}, {{"vo", s("A1")}}, {{"vo", s("02")}, {"pr", s("-")}}});
  test::writeTable(dep.file("bchet.dbf"), {DbfField::C("chet", 20), DbfField::C("nomb", 3), DbfField::C("pbank", 1)},
                   {{{"chet", s("40201")}, {"nomb", s("001")}}, {{"chet", s("40202")}, {"nomb", s("001")}, {"pbank", s("-")}}});
  std::vector<DbfField> f{DbfField::D("dv"), DbfField::C("dopkod", 10), DbfField::C("rk", 3), DbfField::C("vo", 3),
                          DbfField::C("chet", 20), DbfField::C("nbank", 3)};
  // The payments table has four amount fields; `pay` fills the first one.
  for (const char* n : {"sum1", "sum2", "sum3", "sum4"}) f.push_back(DbfField::N(n, 16, 2));
  test::writeTable(dep.file("bd11.dbf"), f, pays);
}
// The bank number 001 is the one both accounts carry in bchet.dbf, so the account and the
// operation decide whether a payment counts.
Row pay(const char* dopkod, const char* vo, const char* rk, const char* chet, const char* sum) {
  return {{"dv", QDate(2024, 2, 1)}, {"dopkod", s(dopkod)}, {"vo", s(vo)}, {"rk", s(rk)}, {"chet", s(chet)},
          {"nbank", s("001")}, {"sum1", test::d(sum)}};
}

TEST(Journal9, PostingsByKindOfDatabase) {
  struct Case {
    const char* vidbud;
    int vvvkar;
    Row posting;
    const char* prix;
    const char* kas;
  } cases[] = {
      // Kind "1": receipts and their refunds.
      {"1", 0, {{"nd", s("120211510")}, {"nk", s("140110151")}, {"rasdd1", s(CODE)}}, "100.00", "0.00"},
      {"1", 0, {{"nd", s("140110151")}, {"nk", s("120211510")}, {"rasdd", s(CODE)}}, "-100.00", "0.00"},
      {"1", 0, {{"nd", s("120211510")}, {"nk", s("140110151")}}, "0.00", "0.00"},  // no revenue code
      // Debit-side disposal needs only `cstv`; a credit-side one needs its transfer code too.
      {"1", 0, {{"nd", s("140110151")}, {"nk", s("120211510")}, {"cstv", s("001")}}, "0.00", "100.00"},
      {"1", 0, {{"nd", s("120211510")}, {"nk", s("140110151")}, {"cstv1", s("001")}}, "0.00", "0.00"},
      {"1", 0, {{"nd", s("120211510")}, {"nk", s("140110151")}, {"cstv1", s("001")}, {"rasddr1", s(CODE)}, {"dkdr1", s("053")}},
       "0.00", "-100.00"},
      // Kind "2": 2055156 on the debit is a disposal unless the credit is the budget's cash.
      {"2", 0, {{"nd", s("120551561")}, {"nk", s("140110151")}}, "0.00", "100.00"},
      {"2", 0, {{"nd", s("120551561")}, {"nk", s("121002151")}, {"rasdd", s(CODE)}}, "-100.00", "0.00"},
      {"2", 0, {{"nd", s("121002151")}, {"nk", s("120551000")}, {"rasdd1", s(CODE)}}, "100.00", "0.00"},
      {"2", 0, {{"nd", s("140110151")}, {"nk", s("120551661")}, {"rasdd", s(CODE)}, {"dkd1", s("053")}}, "0.00", "-100.00"},
      // `vvvkar` 1: only payments out of the accumulation account to another one, sign reversed.
      {"1", 1, {{"nd", s("140110151")}, {"nk", s("120211510")}, {"cstv", s("001")}, {"chet", s("40201")}, {"nrs", s("40999")}},
       "0.00", "-100.00"},
      {"1", 1, {{"nd", s("140110151")}, {"nk", s("120211510")}, {"cstv", s("001")}, {"chet", s("40201")}, {"nrs", s("40201")}},
       "0.00", "0.00"},
      {"1", 1, {{"nd", s("140110151")}, {"nk", s("120299510")}, {"cstv", s("001")}, {"chet", s("40201")}, {"nrs", s("40999")}},
       "0.00", "0.00"},
  };
  // Each case gets its own fixture, because the kind of database is fixed at construction and
  // postings pile up in `td`.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.vidbud << " " << c.vvvkar << " " << c.posting.at("nd").text().toStdString() << " "
                                    << c.posting.at("nk").text().toStdString());
    J9 x(c.vidbud);
    x.post(c.posting);
    // In the first case this posting would raise `prix` from 100.00 to 200.00 if the end of the
    // period were ignored.
    x.post({{"dv", QDate(2024, 4, 1)}, {"nd", s("120211510")}, {"rasdd1", s(CODE)}});  // after the period
    x.post({{"nd", s("120211510")}, {"rasdd1", s(CODE)}, {"dopkod", s("")}});         // no target code
    Options o = x.opts();
    o.vvvkar = c.vvvkar;
    // Given with spaces while the postings hold 120211510 without them; the two must still match
    // for the first `vvvkar` 1 case to give -100.00. The last case credits 120299510 and gives
    // nothing.
    o.chetAkk = QStringLiteral("1 202 11 510");
    const Result r = x.compute(o);
    const targets::Row* a = row(r, "A1");
    // The row is required even where the posting counts for nothing, as in the third case: the
    // opening balance of 10.00 keeps A1 in the journal.
    ASSERT_TRUE(a);
    EXPECT_EQ(a->prix, test::d(c.prix));
    EXPECT_EQ(a->kas, test::d(c.kas));
    EXPECT_EQ(a->ost0, test::d("10.00"));
    // For the first case this is 10.00 + 100.00 - 0.00 = 110.00; for the refund after it, 10.00 -
    // 100.00 = -90.00, so the balance may go negative.
    EXPECT_EQ(a->ost1, a->ost0 + a->prix - a->kas);
    EXPECT_EQ(a->im, s("Цель А"));
    EXPECT_FALSE(r.financing);
  }
  // Without `ost0` in the classifier there are no balances: no row for a code without postings.
  J9 x;
  x.classifier({{"A1", "Цель А", ""}}, false);
  x.post({{"nd", s("120211510")}, {"rasdd1", s(CODE)}});
  const Result r = x.compute(x.opts());
  // The two rows are A1, present through its posting, and the total.
  ASSERT_EQ(r.rows.size(), 2u);
  EXPECT_EQ(r.rows[0].ost0, Decimal());
  EXPECT_EQ(r.rows[1].dkd, s("ИТОГО "));
}

TEST(Journal9, FinancingOfTheDepartment) {
  J9 x;
  orve::test::TempDir dep;
  // The payments that must be left out are 900.00 each, so one counted by mistake stands out
  // against the expected 5.00 and 7.00.
  department(dep, {pay("B2", "01", "921", "40201", "7.00"),   // counts under B2
                   pay("", "A1", "921", "40201", "5.00"),     // no target code: under its operation A1
                   pay("", "01", "921", "40201", "900.00"),   // no code and no target-code operation
                   pay("B2", "01", "181", "40201", "900.00"), // administrator 181
                   pay("B2", "01", "921", "40202", "900.00"), // account marked "-"
                   pay("B2", "02", "921", "40201", "900.00")}); // operation marked "-"
  // This disposal of 100.00 falls under A1 but must not touch `ost`, which is reduced by financing
  // and not by disposals.
  x.post({{"nd", s("140110151")}, {"nk", s("120211510")}, {"cstv", s("001")}});
  // The result must be the same for all three values, set both in the shell's global and in the
  // options.
  for (int vvvobf : {0, 1, 2}) {
    shell::vvvobf = vvvobf;
    Options o = x.opts();
    o.vvvput = dep.path();
    o.vvvobf = vvvobf;
    const Result r = x.compute(o);
    EXPECT_TRUE(r.financing);
    ASSERT_TRUE(row(r, "A1") && row(r, "B2"));
    EXPECT_EQ(row(r, "A1")->sumf, test::d("5.00"));
    EXPECT_EQ(row(r, "B2")->sumf, test::d("7.00"));
    EXPECT_EQ(row(r, "A1")->ost, test::d("5.00"));  // 10 + 0 - 5
    EXPECT_EQ(r.rows.back().dkd, s("ИТОГО "));
    EXPECT_EQ(r.rows.back().sumf, test::d("12.00"));
    // The figure equals 5.00 + 7.00 + 12.00, the two codes plus the total row, which is twice the
    // financing.
    EXPECT_EQ(r.sum000, test::d("24.00"));
  }
  // The fixture's constructor does not reset this global, so the test puts it back itself.
  shell::vvvobf = 0;
}

// Checks the journal against sums kept separately in whole hundredths, where no rounding can creep
// in. Every posting and payment is added to the expected sums as it is generated, provided its
// date is within the period.
TEST(Journal9, GeneratedPostingsAndPayments) {
  J9 x;
  orve::test::TempDir dep;
  // Z9 and 7 are not in the classifier, so their rows have to come from the postings and payments
  // alone.
  const char* codes[] = {"A1", "B2", "Z9", "7"};
  // The seed is fixed, so each run generates the same data and a failure can be repeated.
  std::mt19937 rng(9);
  std::map<QString, int64_t> prix, kas, sumf;
  // Turns hundredths into a decimal. The sign is written apart because -5 / 100 is 0 in integers
  // and would lose it: -5 becomes "-0.05", and 1205 becomes "12.05" thanks to the padding.
  const auto money = [](int64_t k) {
    return *Decimal::parse((k < 0 ? "-" : "") + QString::number(std::abs(k) / 100) + "." +
                           QString::number(std::abs(k) % 100).rightJustified(2, '0'));
  };
  for (int i = 0; i < 5000; ++i) {
    const int64_t k = 1 + int64_t(rng() % 1000000);
    const QString code = s(codes[rng() % 4]);
    // The offsets 0 to 119 reach from 1 January to 29 April 2024, so roughly a quarter of the
    // postings fall after 31 March and must be ignored.
    const QDate dv = QDate(2024, 1, 1).addDays(int(rng() % 120));
    const bool in = dv <= QDate(2024, 3, 31);
    switch (rng() % 3) {
      case 0:
        x.post({{"dv", dv}, {"nd", s("120211510")}, {"nk", s("140110151")}, {"rasdd1", s(CODE)}, {"dopkod", code}, {"sumst", money(k)}});
        if (in) prix[code] += k;
        break;
      case 1:
        // A refund lowers receipts and is not a disposal, so it is taken off `prix` and `kas`
        // stays as it was.
        x.post({{"dv", dv}, {"nd", s("140110151")}, {"nk", s("120211510")}, {"rasdd", s(CODE)}, {"dopkod", code}, {"sumst", money(k)}});
        if (in) prix[code] -= k;
        break;
      default:
        x.post({{"dv", dv}, {"nd", s("140110151")}, {"nk", s("120211510")}, {"cstv", s("001")}, {"dopkod", code}, {"sumst", money(k)}});
        if (in) kas[code] += k;
    }
  }
  std::vector<Row> pays;
  for (int i = 0; i < 1000; ++i) {
    const int64_t k = 1 + int64_t(rng() % 100000);
    const QString code = s(codes[rng() % 4]);
    // The zero amount is a placeholder, replaced together with the date in the next lines. The
    // temporary byte array lives until the end of this statement, long enough for the call.
    Row p = pay(code.toUtf8().constData(), "01", "921", "40201", "0");
    p["sum1"] = money(k);
    p["dv"] = QDate(2024, 1, 1).addDays(int(rng() % 120));
    if (p["dv"].date() <= QDate(2024, 3, 31)) sumf[code] += k;
    pays.push_back(p);
  }
  department(dep, pays);
  Options o = x.opts();
  o.vvvput = dep.path();
  const Result r = x.compute(o);
  int64_t tp = 0, tk = 0, tf = 0;
  for (const char* c : codes) {
    SCOPED_TRACE(c);
    const targets::Row* a = row(r, c);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->prix, money(prix[s(c)]));
    EXPECT_EQ(a->kas, money(kas[s(c)]));
    EXPECT_EQ(a->sumf, money(sumf[s(c)]));
    // Summing the four expected values gives what the total row must show, so a row under any
    // other code that carried money would break the checks below.
    tp += prix[s(c)], tk += kas[s(c)], tf += sumf[s(c)];
  }
  EXPECT_EQ(r.rows.back().dkd, s("ИТОГО "));
  EXPECT_EQ(r.rows.back().prix, money(tp));
  EXPECT_EQ(r.rows.back().kas, money(tk));
  EXPECT_EQ(r.rows.back().sumf, money(tf));
}

// Runs the journal's command as the page does, once with the department's folder and once without,
// and looks at the window while it is open.
TEST(Journal9, BrowseTitleColumnsColoursAndWriterButton) {
  for (bool withDepartment : {true, false}) {
    SCOPED_TRACE(withDepartment);
    J9 x;
    orve::test::TempDir dep;
    ui::MainWindow main;
    main.show();
    x.post({{"nd", s("140110151")}, {"nk", s("120211510")}, {"cstv", s("001")}, {"sumst", test::d("5.00")}});
    x.post({{"nd", s("140110151")}, {"nk", s("120211510")}, {"cstv", s("001")}, {"dopkod", s("B2")}, {"sumst", test::d("7.00")}});
    // Written directly, since here the command does the computing and the fixture's `compute` is
    // not called.
    test::writeTable(x.db.file("td01.dbf"), statement::td01Fields(), x.td);
    shell::vvvput = withDepartment ? dep.path() : QString();
    if (withDepartment) department(dep, {pay("A1", "01", "921", "40201", "5.00")});
    x.open();
    x.page2();
    ndr = QDate(2024, 1, 1);
    kdr = QDate(2024, 3, 31);
    myvfo = QString();
    prub = QStringLiteral("(В руб.)");
    QPushButton* writer = x.p->button(QStringLiteral("Command21"));
    ASSERT_TRUE(writer);
    // Disabled beforehand, so finding it enabled at the end proves that running the journal
    // enabled it.
    writer->setEnabled(false);
    QString title;
    QStringList headers;
    std::map<QString, QColor> colours;
    // Starts as true so that the check for false fails if the browse was never found and the
    // callback returned early.
    bool enabledWhileOpen = true;
    int cards = 0;
    // A counter stands in for the command that F1 should run. It refers to local variables, so it
    // has to be removed before this pass of the loop ends.
    shell::Commands::instance().remove(QStringLiteral("vdkdf2"));
    shell::Commands::instance().add(QStringLiteral("vdkdf2"), [&](const shell::CommandArgs&) { ++cards; });
    // The checks are queued before the command starts, because it returns after the browse is
    // closed. The inner timer is started from the outer one and so fires on a later turn of the
    // event loop, when the browse should be up.
    QTimer::singleShot(0, [&] { QTimer::singleShot(0, [&] {
      shell::Browse* b = shell::browseNamed(QStringLiteral("veddkd2"));
      if (!b) return;
      ui::BrowseWindow& w = *b->window();
      title = w.title();
      enabledWhileOpen = writer->isEnabled();
      for (int c = 0; c < b->model().columnCount(); ++c) headers << b->model().column(c).header;
      // Codes are trimmed for the map, which is why the total is looked up below without its
      // trailing space.
      for (int row = 0; row < b->model().rowCount(); ++row)
        colours[b->model().record(row).get(QStringLiteral("dkd")).text().trimmed()] = b->model().colourAt(row, 0);
      // F1 must reach the counting command once; Esc then closes the browse, which lets the
      // command below return.
      w.keys().trigger(QKeySequence(Qt::Key_F1));
      w.end(ui::key::Esc);
    }); });
    shell::Commands::instance().run(QStringLiteral("journal.Command16"));
    EXPECT_TRUE(title.startsWith(s("Журнал остатков по кодам цели ")));
    EXPECT_TRUE(title.endsWith(s(" за период с 01/01/2024 по 31/03/2024 . (В руб.)"))) << title.toStdString();
    QStringList want{"Код цели", "Остаток на 1.01", "Поступления", "Финансирование", "Выбытия", "Остаток фин.", "Остаток выб.",
                     "Наименование"};
    // Without the department's folder, both the financing column and the balance worked out from
    // it must be gone.
    if (!withDepartment) want.removeAll("Финансирование"), want.removeAll("Остаток фин.");
    EXPECT_EQ(headers, want);
    EXPECT_EQ(cards, 1);
    EXPECT_FALSE(enabledWhileOpen);
    EXPECT_TRUE(writer->isEnabled());
    const QColor cyan(128, 255, 255), white(255, 255, 255), grey(216, 208, 200);
    EXPECT_EQ(colours[s("ИТОГО")], grey);
    EXPECT_EQ(colours[s("A1")], white);  // financing 5 equals disposals 5
    // B2 has disposals of 7.00 and no financing, so the two differ and the row is cyan when the
    // department is there.
    EXPECT_EQ(colours[s("B2")], withDepartment ? cyan : white);  // without financing no row is cyan
    shell::Commands::instance().remove(QStringLiteral("vdkdf2"));
    shell::vvvput = QString();
  }
}

}  // namespace
}  // namespace orve::books::journals
