// Journals 5 and 6 and journal 6's card over a small database and a budget department's folder:
// the split of disposals and plan into financial help and own funds, the rows of the code
// structure, the organisations' rows, and the card against the journal's row, also over a
// generated database.
#include <QApplication>
#include <QTimer>
#include <gtest/gtest.h>
#include <random>

#include "books/journals/card.h"
#include "books/journals/frame.h"
#include "books/journals/sources.h"
#include "books/journals/tests/fixture.h"
#include "platform/report/form.h"
#include "platform/ui/mainwindow.h"
#include "shell/browsekit.h"
#include "shell/brwtoolbar.h"

namespace orve::books::journals {
namespace {

using test::d;
using test::day;
using test::Row;
using test::s;
using test::writeTable;

const char* const kT1 = "00020202999050000151";
const char* const kT2 = "00020202999050000152";
const char* const kX[] = {"0102", "9900000001", "121", "211"};
const char* const kY[] = {"0104", "9900000002", "244", ""};

// An expense posting of an organisation on a code, the debit side or the credit side (a refund).
Row expense(const char* sum, const char* nrs, const char* const code[4], const char* transfer = "", const char* dkd = "",
            bool credit = false, const char* nd = "130211000", const char* dv = "20240310") {
  const QString x = credit ? QStringLiteral("1") : QString();
  Row r{{"nd", s(nd)}, {"nk", s("140201900")}, {"sumst", d(sum)}, {"dv", day(dv)}, {"nrs", s(nrs)},
        {"nomb", s("001")}, {"chet", s("40204")}, {"nbank", s("001")}, {"rk", s("905")}};
  r[QStringLiteral("rasdr") + x] = s(code[0]);
  r[QStringLiteral("cst") + x] = s(code[1]);
  r[QStringLiteral("cstv") + x] = s(code[2]);
  r[QStringLiteral("st") + x] = s(code[3]);
  r[QStringLiteral("rasddr") + x] = s(transfer);
  r[QStringLiteral("dkdr") + x] = s(dkd);
  return r;
}

// A plan row of the department.
Row planRow(const char* sum, const char* vo, const char* rk, const char* rasd, const char* cst, const char* st,
            const char* chet = "40204", const char* nrs = "40101", const char* lich = "", const char* dv = "20240201") {
  return {{"vo", s(vo)},     {"chet", s(chet)},   {"nbank", s("001")}, {"dv", day(dv)}, {"rk", s(rk)},
          {"rasd", s(rasd)}, {"cst", s(cst)},     {"cstv", s("121")},  {"pvid", s("")}, {"st", s(st)},
          {"sum1", d(sum)},  {"sum2", d("0")},    {"nrs", s(nrs)},     {"nomb", s("001")}, {"lich", s(lich)}};
}

std::vector<DbfField> planFields() {
  return {DbfField::C("vo", 5),    DbfField::C("chet", 20),   DbfField::C("nbank", 3), DbfField::D("dv"),
          DbfField::C("rk", 3),    DbfField::C("rasd", 5),    DbfField::C("cst", 11),  DbfField::C("cstv", 4),
          DbfField::C("pvid", 5),  DbfField::C("st", 6),      DbfField::N("sum1", 15, 2), DbfField::N("sum2", 15, 2),
          DbfField::N("sum3", 15, 2), DbfField::N("sum4", 15, 2), DbfField::C("nrs", 20), DbfField::C("nomb", 3),
          DbfField::C("lich", 20)};
}

struct Sources : test::PageFixture {
  orve::test::TempDir dep;
  Sources() : test::PageFixture("1") {
    open();
    page2();
    writeTable(db.file("bsporg1.dbf"),
               {DbfField::C("nrs", 20), DbfField::C("nomb", 3), DbfField::C("korg", 40), DbfField::C("korg1", 40)},
               {{{"nrs", s("40101")}, {"nomb", s("001")}, {"korg", s("Школа")}},
                {{"nrs", s("40102")}, {"nomb", s("001")}, {"korg", s("Школа")}},
                {{"nrs", s("40201")}, {"nomb", s("001")}, {"korg", s("Больница")}},
                {{"nrs", s("40901")}, {"nomb", s("001")}, {"korg", s("Суд")}, {"korg1", s("-")}},
                {{"nrs", s("LICH1")}, {"korg", s("Лицей")}}});
    writeTable(db.file("td01.dbf"), statement::td01Fields(),
               {expense("100.00", "40101", kX, kT1, "ДК 1"), expense("30.00", "40102", kX, kT2, "ДК2"),
                expense("10.00", "40101", kX, kT1, "ДК1X", true), expense("5.00", "40201", kY),
                expense("7.00", "40101", kY, "", "", false, "230211000"), expense("9.00", "40901", kX, kT1),
                expense("4.00", "40101", kX, kT1, "", false, "130211000", "20240410")});
    ndr = QDate(2024, 1, 1);
    kdr = QDate(2024, 3, 31);
    zzzzzzzdoh = QString::fromLatin1(kT1) + QStringLiteral("ДК1");
    myvfo = QString();
    shell::vvvkar = 0;
    shell::vvvobf = 0;
    shell::chet_akk = QStringLiteral("140201900");
    shell::vvvput = QString();
    shell::rub = 1;
    sp2 = 2;
    prub = QStringLiteral("(В руб.)");
  }
  ~Sources() { shell::vvvput = QString(); }
  void tick(const char* name, bool on) { p->check(QString::fromLatin1(name))->setChecked(on); }
  // The budget department: kinds of operation, accounts, codes and the three plan tables.
  void department(const char* markedKind = "") {
    shell::vvvput = dep.path();
    writeTable(dep.file("bsp9.dbf"),
               {DbfField::C("vo", 5), DbfField::C("pr", 1), DbfField::C("planfakt", 10), DbfField::C("plan", 10),
                DbfField::C("vidbd", 1), DbfField::C("pr_b", 1)},
               {{{"vo", s("01")}, {"planfakt", s("План")}, {"pr_b", s(markedKind)}},
                {{"vo", s("02")}, {"planfakt", s("План")}, {"vidbd", s("2")}},
                {{"vo", s("03")}, {"planfakt", s("План")}, {"plan", s("Лимиты")}},
                {{"vo", s("04")}, {"planfakt", s("План")}, {"pr", s("-")}}});
    writeTable(dep.file("bchet.dbf"),
               {DbfField::C("chet", 20), DbfField::C("nomb", 3), DbfField::C("p_f", 1), DbfField::C("pbank", 1)},
               {{{"chet", s("40204")}, {"nomb", s("001")}},
                {{"chet", s("40205")}, {"nomb", s("001")}, {"p_f", s("ф")}},
                {{"chet", s("40206")}, {"nomb", s("001")}, {"pbank", s("-")}}});
    writeTable(dep.file("borgkod.dbf"),
               {DbfField::C("rk", 3), DbfField::C("rasd", 5), DbfField::C("cst", 11), DbfField::C("cstv", 4),
                DbfField::C("pvid", 5), DbfField::C("rasdd", 20), DbfField::C("dkd", 50)},
               {{{"rk", s("905")}, {"rasd", s("0102 ")}, {"cst", s("9900000001 ")}, {"cstv", s("121 ")}, {"rasdd", s(kT1)},
                 {"dkd", s("ДК1")}},
                {{"rk", s("905")}, {"rasd", s("0104 ")}, {"cst", s("9900000002 ")}, {"cstv", s("121 ")}},
                {{"rk", s("181")}, {"rasd", s("0102 ")}, {"cst", s("9900000001 ")}, {"cstv", s("121 ")}, {"rasdd", s(kT1)}}});
    writeTable(dep.file("bd01.dbf"), planFields(),
               {planRow("1000.00", "01", "905", "0102", "9900000001", "211"),
                planRow("50.00", "01", "905", "0102", "9900000001", "211", "40205"),
                planRow("60.00", "01", "905", "0102", "9900000001", "211", "40206"),
                planRow("70.00", "03", "905", "0102", "9900000001", "211"),
                planRow("80.00", "01", "905", "0105", "9900000001", "211"),
                planRow("90.00", "01", "181", "0102", "9900000001", "211"),
                planRow("11.00", "02", "905", "0102", "9900000001", "211"),
                planRow("12.00", "01", "905", "0102", "9900000001", "211", "40204", "40101", "", "20240501")});
    writeTable(dep.file("bd02.dbf"), planFields(),
               {planRow("400.00", "01", "905", "0104", "9900000002", "226", "40204", "40201", "LICH1")});
    writeTable(dep.file("bd03.dbf"), planFields(),
               {planRow("300.00", "01", "905", "0102", "9900000001", "211", "40204", "40901")});
  }
  QStringList q29() {
    return test::lines(station.file("q29.dbf"), {"rk", "rasdr", "cst", "cstv", "st", "plan", "plan1", "plan2", "kas", "kas1", "kas2"});
  }
  QStringList q37() { return test::lines(station.file("q37.dbf"), {"korg", "plan", "plan1", "plan2", "kas", "kas1", "kas2"}); }
  QString total5() {
    for (const QString& l : q29())
      if (l.startsWith(QStringLiteral("|ИТОГО|"))) return l.section(QLatin1Char('|'), 5);
    return QString();
  }
};

// Without saved transfer codes neither journal computes anything.
TEST(SourcesJournals, EmptySavedListStops) {
  Sources x;
  zzzzzzzdoh = QStringLiteral(" ");
  x.ui.clear();
  EXPECT_FALSE(sources::journal5());
  EXPECT_FALSE(sources::journal6());
  ASSERT_EQ(x.ui.questions().size(), 2u);
  for (const ui::Shown& m : x.ui.questions()) {
    EXPECT_EQ(m.text, "Не выбраны коды доходов для расчета журнала");
    EXPECT_EQ(m.title, "Возрат");
    EXPECT_EQ(m.buttons, ui::Buttons::Ok);
  }
  EXPECT_FALSE(QFile::exists(x.station.file("q29.dbf")));
  EXPECT_FALSE(QFile::exists(x.station.file("q37.dbf")));
}

// Journal 5's rows: each total above what it totals, the KOSGU groups of 211, a code without
// KOSGU shown once (its kind's total is the same row), then "ИТОГО " and the KOSGU totals with
// the code without KOSGU first. A transfer code outside the list, the credit-side refund, the
// other kind without "с ПДД", the justice organisation and the posting after the period.
TEST(SourcesJournals, Journal5RowsAndStructure) {
  Sources x;
  ASSERT_TRUE(sources::journal5());
  EXPECT_EQ(x.q29(), QStringList({
                         "|0100||||0.00|0.00|0.00|125.00|90.00|35.00",
                         "|0100|||200|0.00|0.00|0.00|120.00|90.00|30.00",
                         "|0100|||210|0.00|0.00|0.00|120.00|90.00|30.00",
                         "|0100|||211|0.00|0.00|0.00|120.00|90.00|30.00",
                         "|0102||||0.00|0.00|0.00|120.00|90.00|30.00",
                         "|0102|9900000001|||0.00|0.00|0.00|120.00|90.00|30.00",
                         "|0102|9900000001|121||0.00|0.00|0.00|120.00|90.00|30.00",
                         "|0102|9900000001|121|200|0.00|0.00|0.00|120.00|90.00|30.00",
                         "|0102|9900000001|121|210|0.00|0.00|0.00|120.00|90.00|30.00",
                         "|0102|9900000001|121|211|0.00|0.00|0.00|120.00|90.00|30.00",
                         "|0104||||0.00|0.00|0.00|5.00|0.00|5.00",
                         "|0104|9900000002|||0.00|0.00|0.00|5.00|0.00|5.00",
                         "|0104|9900000002|244||0.00|0.00|0.00|5.00|0.00|5.00",
                         "|ИТОГО||||0.00|0.00|0.00|125.00|90.00|35.00",
                         "|||||0.00|0.00|0.00|5.00|0.00|5.00",
                         "||||200|0.00|0.00|0.00|120.00|90.00|30.00",
                         "||||210|0.00|0.00|0.00|120.00|90.00|30.00",
                         "||||211|0.00|0.00|0.00|120.00|90.00|30.00",
                     }))
      << x.q29().join('\n').toStdString();
  EXPECT_EQ(shell::zag.get() + zag1.get() + prub.get(),
            "Журнал расходов по видам источников финансирования за период с 01/01/2024 по 31/03/2024 . (В руб.)");
  // With the administrator shown its block is headed by its total.
  x.tick("Check4", true);
  ASSERT_TRUE(sources::journal5());
  EXPECT_EQ(x.q29().value(0), "905|||||0.00|0.00|0.00|125.00|90.00|35.00");
  EXPECT_EQ(x.q29().value(1), "905|0100||||0.00|0.00|0.00|125.00|90.00|35.00");
}

// The options on the cash columns, on the totals row "ИТОГО " (kas|kas1|kas2).
TEST(SourcesJournals, Journal5Options) {
  struct Case {
    const char* what;
    std::function<void(Sources&)> set;
    const char* total;
  } cases[] = {
      {"as saved", [](Sources&) {}, "125.00|90.00|35.00"},
      {"cash expenses", [](Sources&) { shell::vvvkar = 1; }, "-125.00|-90.00|-35.00"},
      {"с ПДД", [](Sources& x) { x.tick("Check10", true); }, "132.00|90.00|42.00"},
      {"kind 2 chosen", [](Sources&) { myvfo = QStringLiteral("2"); }, "0.00|0.00|0.00"},
      {"one code, classification", [](Sources& x) { x.tick("Check11", true); }, "125.00|100.00|25.00"},
      {"two codes", [](Sources&) { zzzzzzzdoh = QString::fromLatin1(kT1) + "ДК1, " + kT2 + "ДК2"; }, "125.00|120.00|5.00"},
      {"two codes, classification",
       [](Sources& x) {
         zzzzzzzdoh = QString::fromLatin1(kT1) + "ДК1, " + kT2 + "ДК2";
         x.tick("Check11", true);
       },
       "125.00|130.00|-5.00"},
  };
  for (const Case& c : cases) {
    Sources x;
    c.set(x);
    ASSERT_TRUE(sources::journal5()) << c.what;
    EXPECT_EQ(x.total5().section('|', 3), c.total) << c.what;
  }
}

// The plan of journal 5: the three tables add up; other accounts, kinds, codes, the branch's
// administrator and dates are out; the marked kind finances its whole plan.
TEST(SourcesJournals, Journal5Plan) {
  struct Case {
    const char* what;
    const char* marked;
    int obf;
    bool pdd;
    const char* total;  // plan|plan1|plan2
  } cases[] = {
      {"saved codes", "", 0, false, "1700.00|1300.00|400.00"},
      {"kind marked", "1", 0, false, "1700.00|1700.00|0.00"},
      {"branch", "", 2, false, "90.00|90.00|0.00"},
      {"с ПДД", "", 0, true, "1711.00|1311.00|400.00"},
  };
  for (const Case& c : cases) {
    Sources x;
    x.department(c.marked);
    shell::vvvobf = c.obf;
    x.tick("Check10", c.pdd);
    ASSERT_TRUE(sources::journal5()) << c.what;
    EXPECT_EQ(x.total5().section('|', 0, 2), c.total) << c.what;
  }
  // A missing plan table of the three adds nothing; a missing classifier gives no plan.
  Sources x;
  x.department();
  QFile::remove(x.dep.file("bd02.dbf"));
  ASSERT_TRUE(sources::journal5());
  EXPECT_EQ(x.total5().section('|', 0, 2), "1300.00|1300.00|0.00");
  QFile::remove(x.dep.file("borgkod.dbf"));
  ASSERT_TRUE(sources::journal5());
  EXPECT_EQ(x.total5().section('|', 0, 2), "0.00|0.00|0.00");
}

// KOSGU 211 and 213 under one code: 200, 210, 211, 213 under the code, and again after "ИТОГО ".
TEST(SourcesJournals, KosguGroupsOfTwoArticles) {
  sources::Amounts a, b;
  a.kas = d("1.00");
  b.kas = d("2.00");
  const std::map<sources::Code, sources::Amounts> details{{{"", "0102", "9900000001", "121", "", "211"}, a},
                                                          {{"", "0102", "9900000001", "121", "", "213"}, b}};
  QStringList rows;
  for (const auto& [c, x] : sources::codeRows(details))
    if (c.cstv == "121" || c.rasdr.startsWith("ИТОГО") || c.rasdr.isEmpty())
      rows << c.rasdr.trimmed() + "|" + c.st + "|" + x.kas.toString();
  EXPECT_EQ(rows, QStringList({"0102||3.00", "0102|200|3.00", "0102|210|3.00", "0102|211|1.00", "0102|213|2.00",
                               "ИТОГО||3.00", "|200|3.00", "|210|3.00", "|211|1.00", "|213|2.00"}));
}

// The six amounts in thousands without decimals: own funds taken before the rounding.
TEST(SourcesJournals, RoundingAfterTheSplit) {
  sources::Amounts raw;
  raw.plan = d("1600.00");
  raw.plan1 = d("1400.00");
  raw.kas = d("2500.00");
  raw.kas1 = d("400.00");
  const sources::Amounts a = sources::rounded(raw, 1000, 0);
  EXPECT_EQ(QStringList({a.plan.toString(), a.plan1.toString(), a.plan2.toString(), a.kas.toString(), a.kas1.toString(),
                         a.kas2.toString()}),
            QStringList({"2", "1", "0", "3", "0", "2"}));
}

// Journal 6: one row per short name, the plan by `lich` to the account of blank bank, the
// justice organisation with its plan only, "ИТОГО " last; cash expenses reverse the cash only.
TEST(SourcesJournals, Journal6Rows) {
  Sources x;
  x.department();
  ASSERT_TRUE(sources::journal6());
  const QStringList want{"Больница|0.00|0.00|0.00|5.00|0.00|5.00", "Лицей|400.00|0.00|400.00|0.00|0.00|0.00",
                         "Суд|300.00|300.00|0.00|0.00|0.00|0.00", "Школа|1000.00|1000.00|0.00|120.00|90.00|30.00",
                         "ИТОГО|1700.00|1300.00|400.00|125.00|90.00|35.00"};
  EXPECT_EQ(x.q37(), want) << x.q37().join('\n').toStdString();
  EXPECT_EQ(shell::zag.get() + zag1.get() + prub.get(),
            "Журнал расходов по организациям по видам источников финансирования за период с 01/01/2024 по 31/03/2024 . "
            "(В руб.)");
  // "За месяц" gives the same journal.
  x.p->optiongroup1->setValue(1);
  ASSERT_TRUE(sources::journal6());
  EXPECT_EQ(x.q37(), want);
  shell::vvvkar = 1;
  ASSERT_TRUE(sources::journal6());
  EXPECT_EQ(x.q37().value(3), "Школа|1000.00|1000.00|0.00|-120.00|-90.00|-30.00");
}

// F1 on journal 6's row opens the card of every organisation of that short name, by code with
// the KOSGU groups, "ИТОГО " equal to the row, under its own tool bar without the choice button,
// which stays; the journal's report form comes back. Without a department the journal has no
// plan columns, the card has them.
TEST(SourcesJournals, CardOverJournal6) {
  ui::MainWindow main;
  main.show();
  Sources x;
  x.department();
  QStringList card, headers, cardHeaders;
  QString title, inCard, after;
  bool choiceInCard = true, choiceAfter = true;
  QTimer::singleShot(0, [&] {
    shell::Browse* j = shell::browseNamed(QStringLiteral("znevpos"));
    if (!j) return;
    for (int i = 0; i < 5 && !j->window()->isOpened(); ++i) QApplication::processEvents();
    j->window()->setCurrent(3);  // Школа
    QTimer::singleShot(0, [&] {
      shell::Browse* c = shell::currentBrowse();
      title = c->window()->title();
      card = x.q29();
      inCard = shell::basa.get() + "|" + shell::rbasa.get() + "|" + shell::mgrbrw.get();
      choiceInCard = shell::brotlbBar()->isShown(QStringLiteral("bcctrlwbutton1"));
      c->window()->end(ui::key::Esc);
    });
    j->window()->keys().trigger(QKeySequence(Qt::Key_F1));
    after = shell::basa.get() + "|" + shell::rbasa.get() + "|" + shell::mgrbrw.get();
    choiceAfter = shell::brotlbBar()->isShown(QStringLiteral("bcctrlwbutton1"));
    j->window()->end(ui::key::Esc);
  });
  ASSERT_TRUE(sources::journal6());
  EXPECT_EQ(title, "Журнал расходов по видам источников финансирования по организации: Школа за период с 01/01/2024 по "
                   "31/03/2024 . (В руб.)");
  EXPECT_EQ(card, QStringList({"|0100||||1000.00|1000.00|0.00|120.00|90.00|30.00",
                               "|0100|||200|1000.00|1000.00|0.00|120.00|90.00|30.00",
                               "|0100|||210|1000.00|1000.00|0.00|120.00|90.00|30.00",
                               "|0100|||211|1000.00|1000.00|0.00|120.00|90.00|30.00",
                               "|0102||||1000.00|1000.00|0.00|120.00|90.00|30.00",
                               "|0102|9900000001|||1000.00|1000.00|0.00|120.00|90.00|30.00",
                               "|0102|9900000001|121||1000.00|1000.00|0.00|120.00|90.00|30.00",
                               "|0102|9900000001|121|200|1000.00|1000.00|0.00|120.00|90.00|30.00",
                               "|0102|9900000001|121|210|1000.00|1000.00|0.00|120.00|90.00|30.00",
                               "|0102|9900000001|121|211|1000.00|1000.00|0.00|120.00|90.00|30.00",
                               "|ИТОГО||||1000.00|1000.00|0.00|120.00|90.00|30.00",
                               "||||200|1000.00|1000.00|0.00|120.00|90.00|30.00",
                               "||||210|1000.00|1000.00|0.00|120.00|90.00|30.00",
                               "||||211|1000.00|1000.00|0.00|120.00|90.00|30.00"}))
      << card.join('\n').toStdString();
  EXPECT_EQ(inCard, "q29.dbf|vedzhfin.frx|zhrvif");
  EXPECT_FALSE(choiceInCard);
  EXPECT_EQ(after, "q37.dbf|vedzhorg.frx|znevpos");
  EXPECT_FALSE(choiceAfter);

  shell::vvvput = QString();
  QTimer::singleShot(0, [&] {
    shell::Browse* j = shell::browseNamed(QStringLiteral("znevpos"));
    if (!j) return;
    for (const ui::BrowseColumn& c : j->model().columns()) headers << c.field;
    j->window()->end(ui::key::Esc);
  });
  ASSERT_TRUE(sources::journal6());
  EXPECT_EQ(headers, QStringList({"korg", "kas", "kas1", "kas2"}));
}

// The card computed without a main window over journal 6's row `row`; its rows.
QStringList cardOn(Sources& x, int row) {
  auto q37 = DbfTable::open(x.station.file("q37.dbf"));
  ui::BrowseSpec spec;
  spec.name = QStringLiteral("znevpos");
  ui::BrowseWindow w(*q37, spec);
  shell::armBrowse(w);
  w.setCurrent(row);
  sources::card6();
  return x.q29();
}

// The card on "ИТОГО " covers every organisation; two administrators under one code merge
// without the administrator shown and keep their blocks with "с Адм.".
TEST(SourcesJournals, CardOrganisationsAndAdministrators) {
  Sources x;
  Row other = expense("3.00", "40102", kY);
  other[QStringLiteral("rk")] = s("906");
  {
    auto td = DbfTable::open(x.db.file("td01.dbf"));
    DbfRecord r = td->blank();
    for (const auto& [k, v] : other) r.set(k, v);
    td->append(r);
  }
  ASSERT_TRUE(sources::journal6());
  ASSERT_EQ(x.q37().size(), 3u);  // Больница, Школа, ИТОГО
  EXPECT_TRUE(cardOn(x, 2).contains("|ИТОГО||||0.00|0.00|0.00|128.00|90.00|38.00"));
  EXPECT_TRUE(cardOn(x, 1).contains("|0104|9900000002|244||0.00|0.00|0.00|3.00|0.00|3.00"));
  x.tick("Check4", true);
  ASSERT_TRUE(sources::journal6());
  const QStringList card = cardOn(x, 2);
  for (const char* row : {"905|||||0.00|0.00|0.00|125.00|90.00|35.00", "905|0104|9900000002|244||0.00|0.00|0.00|5.00|0.00|5.00",
                          "906|||||0.00|0.00|0.00|3.00|0.00|3.00", "906|0104|9900000002|244||0.00|0.00|0.00|3.00|0.00|3.00"})
    EXPECT_TRUE(card.contains(row)) << row << "\n" << card.join('\n').toStdString();
  EXPECT_LT(card.indexOf("905|||||0.00|0.00|0.00|125.00|90.00|35.00"), card.indexOf("906|||||0.00|0.00|0.00|3.00|0.00|3.00"));
}

// A generated database: journal 5's totals are the exact sums of the qualifying postings and
// plan rows, journal 6's cash totals are journal 5's, each totals row sums its rows, and the card
// of every row of journal 6 totals to that row, with a kind of support chosen and plan rows that
// name an organisation both by account and by personal account.
TEST(SourcesJournals, GeneratedDatabase) {
  Sources x;
  x.department();
  std::mt19937 rng(60);
  const auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  const char* const orgs[] = {"40101", "40102", "40201", "40901", "49999"};  // justice, unknown
  const char* const* codes[] = {kX, kY};
  const char* const transfers[] = {kT1, kT2, ""};
  int64_t kas = 0, kas1 = 0, plan = 0, plan1 = 0;
  std::vector<Row> postings;
  for (int i = 0; i < 10000; ++i) {
    const int64_t kop = 1 + pick(1000000);
    const int org = pick(5), code = pick(2), tr = pick(3);
    const bool credit = pick(4) == 0, kind1 = pick(5) != 0, inPeriod = pick(10) != 0;
    const QString sum = Decimal::fromInt(kop, 2).toString();
    postings.push_back(expense(sum.toLatin1().constData(), orgs[org], codes[code], transfers[tr], "", credit,
                               kind1 ? "130211000" : "230211000", inPeriod ? "20240215" : "20240420"));
    if (!inPeriod || !kind1 || org >= 3) continue;
    const int64_t signedKop = credit ? -kop : kop;
    kas += signedKop;
    if (tr == 0) kas1 += signedKop;
  }
  writeTable(x.db.file("td01.dbf"), statement::td01Fields(), postings);
  // Plan rows: both codes, good and bad accounts, the branch's administrator, by `lich` or not.
  const char* const accounts[] = {"40204", "40204", "40205"};
  for (const char* table : {"bd01.dbf", "bd02.dbf", "bd03.dbf"}) {
    std::vector<Row> rows;
    for (int i = 0; i < 100; ++i) {
      const int64_t kop = 1 + pick(10000000);
      const bool x0102 = pick(2) == 0, good = pick(3) != 2, admin905 = pick(4) != 0, byLich = pick(3) == 0;
      const QString sum = Decimal::fromInt(kop, 2).toString();
      rows.push_back(planRow(sum.toLatin1().constData(), "01", admin905 ? "905" : "181", x0102 ? "0102" : "0104",
                             x0102 ? "9900000001" : "9900000002", x0102 ? "211" : "226", accounts[good ? 0 : 2],
                             orgs[pick(5)], byLich ? "LICH1" : ""));
      if (!good || !admin905) continue;
      plan += kop;
      if (x0102) plan1 += kop;
    }
    writeTable(x.dep.file(table), planFields(), rows);
  }
  myvfo = QStringLiteral("1");
  x.tick("Check10", true);
  ASSERT_TRUE(sources::journal5());
  const QString want = QStringList{Decimal::fromInt(plan, 2).toString(), Decimal::fromInt(plan1, 2).toString(),
                                   Decimal::fromInt(plan - plan1, 2).toString(), Decimal::fromInt(kas, 2).toString(),
                                   Decimal::fromInt(kas1, 2).toString(), Decimal::fromInt(kas - kas1, 2).toString()}
                           .join('|');
  EXPECT_EQ(x.total5(), want);
  // The section totals partition the detail rows.
  Decimal sections;
  for (const QString& l : x.q29()) {
    const QStringList f = l.split('|');
    if (f[1].endsWith("00") && f[2].isEmpty() && f[4].isEmpty()) sections += *Decimal::parse(f[8]);
  }
  EXPECT_EQ(sections.toString(), Decimal::fromInt(kas, 2).toString());

  ASSERT_TRUE(sources::journal6());
  const QStringList rows = x.q37();
  ASSERT_GE(rows.size(), 4);
  EXPECT_EQ(rows.last().section('|', 4, 5), want.section('|', 3, 4));
  Decimal sum[6];
  for (int i = 0; i + 1 < rows.size(); ++i)
    for (int k = 0; k < 6; ++k) sum[k] += *Decimal::parse(rows[i].section('|', k + 1, k + 1));
  QStringList sums{QStringLiteral("ИТОГО")};
  for (const Decimal& v : sum) sums << v.toString();
  EXPECT_EQ(rows.last(), sums.join('|'));
  for (int i = 0; i < rows.size(); ++i) {
    const QStringList card = cardOn(x, i);
    QString total;
    for (const QString& l : card)
      if (l.startsWith(QStringLiteral("|ИТОГО|"))) total = l.section('|', 5);
    EXPECT_EQ(total, rows[i].section('|', 1)) << rows[i].toStdString();
  }
}

// The report forms print the tables the journals leave, every column a field of its table.
TEST(SourcesJournals, ReportForms) {
  Sources x;
  ASSERT_TRUE(sources::journal5());
  ASSERT_TRUE(sources::journal6());
  for (const auto& [form, table] : {std::pair{"vedzhfin", "q29.dbf"}, {"vedzhorg", "q37.dbf"}}) {
    const QString path = report::findForm(QStringLiteral(ORVE_JOURNALS_FORMS), QString::fromLatin1(form));
    ASSERT_FALSE(path.isEmpty()) << form;
    const report::ReportForm f = report::loadForm(path);
    auto t = DbfTable::open(x.station.file(table));
    for (const report::Column& c : f.columns) EXPECT_GE(t->fieldIndex(c.value), 0) << form << " " << c.value.toStdString();
  }
}

}  // namespace
}  // namespace orve::books::journals
