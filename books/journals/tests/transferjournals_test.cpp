// Journals 10 and 11 of a chief administrator over small databases (postings in `td01`, opening
// balances in `ispol\ved00.dbf` of the statement's layout): the year's accounts and headers, the
// sets of journal 10 with their December rules, the re-coding of returned residues, the codes
// shown, the colours, and journal 10 against the exact sums of a generated `td01`.
#include <QApplication>
#include <QTimer>
#include <gtest/gtest.h>
#include <random>

#include "books/journals/movement.h"
#include "books/journals/tests/fixture.h"
#include "books/ledger/formot1.h"
#include "books/ledger/vedost.h"
#include "platform/ui/mainwindow.h"
#include "shell/browsekit.h"

namespace orve::books::journals {
namespace {

using test::d;
using test::day;
using test::Row;
using test::s;
using test::writeTable;

// Revenue codes: transfers (202), returns of past years' residues (219), a dotation.
const char* const k202 = "90520229999040000150";
const char* const k202b = "90520230024040000150";
const char* const k219 = "90521960010040000150";
const char* const kDot = "90520215001040000150";
// MBT codes: X and X2 agree in their first 23 characters.
const char* const kX = "905010001000000000000000121";
const char* const kX2 = "905010001000000000000000122";
const char* const kY = "905020002000000000000000100";

struct P {
  const char* nd;
  const char* nk;
  const char* sum;
  const char* dv;
  const char* rasdd = k202;
  const char* rasdd1 = k202;
  const char* dkd = kX;
  const char* dkd1 = kX;
  const char* kim = "";
  const char* kim1 = "";
};

Row posting(const P& p) {
  return {{"nd", s(p.nd)},         {"nk", s(p.nk)},       {"sumst", d(p.sum)}, {"dv", day(p.dv)},
          {"rasdd", s(p.rasdd)},   {"rasdd1", s(p.rasdd1)}, {"dkd", s(p.dkd)},  {"dkd1", s(p.dkd1)},
          {"kim", s(p.kim)},       {"kim1", s(p.kim1)}};
}

Row balance(const char* ndnk, const char* ost0, const char* bk = "2 02 29999 04 0000 150", const char* dkd = kX,
            const char* kim = "") {
  return {{"vo", s("1")}, {"ndnk", s(ndnk)}, {"ved", s("905")}, {"bk", s(bk)}, {"dkd", s(dkd)}, {"kim", s(kim)},
          {"ost0", d(ost0)}};
}

struct Journals : test::PageFixture {
  explicit Journals(const char* year = "2021") : test::PageFixture("2") {
    open();
    page2();
    shell::grgod = QString::fromLatin1(year);
    ndr = QDate(QString::fromLatin1(year).toInt(), 1, 1);
    kdr = QDate(QString::fromLatin1(year).toInt(), 3, 31);
    m2 = QStringLiteral("03");
  }
  void postings(const std::vector<P>& ps) {
    std::vector<Row> rows;
    for (const P& p : ps) rows.push_back(posting(p));
    writeTable(db.file("td01.dbf"), statement::td01Fields(), rows);
  }
  void balances(const std::vector<Row>& rows) { writeTable(db.file("ispol/ved00.dbf"), orve::ledger::vedLayout(), rows); }
  void tick(const char* name, bool on = true) { p->check(QString::fromLatin1(name))->setChecked(on); }
  // The rows of q48 as their fields joined by "|", amounts as numbers.
  QStringList lines(std::initializer_list<const char*> fields) const {
    test::Rows r(station.file("q48.dbf"));
    QStringList out;
    for (size_t i = 0; i < r.size(); ++i) {
      QStringList l;
      for (const char* f : fields) {
        const Value v = r[i].get(QString::fromLatin1(f));
        l << (v.isNumber() ? v.number().toString() : v.text().trimmed());
      }
      out << l.join(QLatin1Char('|'));
    }
    return out;
  }
};

// What the browse of a journal shows: its title, headers and the colour of each row.
struct Shown {
  QString title;
  QStringList headers;
  std::vector<QColor> colours;
};
Shown show(bool (*journal)()) {
  Shown out;
  QTimer::singleShot(0, [&] {
    shell::Browse* b = shell::currentBrowse();
    if (!b) return;
    for (int i = 0; i < 5 && !b->window()->isOpened(); ++i) QApplication::processEvents();
    out.title = b->window()->title();
    for (const ui::BrowseColumn& c : b->model().columns()) out.headers << c.header;
    for (int r = 0; r < b->model().rowCount(); ++r) out.colours.push_back(b->model().colourAt(r, 0));
    b->window()->end(ui::key::Esc);
  });
  journal();
  return out;
}

const char* const k11 = "ngod|chet|rasdd|dkd|kim|ost0|plan|korp|ost1";
#define J11 {"ngod", "chet", "rasdd", "dkd", "kim", "ost0", "plan", "korp", "ost1"}
#define J10 {"kosgu", "rasdd", "dkd", "kim", "ost0", "plan", "cpol", "fact", "nedop", "korp", "ost1", "zakr"}

// 2020: the group 401 40; a balance of the year after next under its year, one without a letter
// left to journal 10; the account's "ИТОГО" after its codes and "ВСЕГО" last; amounts in
// roubles whatever the unit.
TEST(DeferredIncome, Year2020) {
  ui::MainWindow main;
  main.show();
  Journals x("2020");
  x.balances({balance("1 401 40 151b", "-100.00"), balance("1 401 40 151", "-50.00"),
              balance("1 401 40 151a", "-7.00", "2 02 15001 04 0000 150")});  // a dotation, left out
  x.postings({{"120551561", "140140151a", "30.00", "20200210"},
              {"140140151a", "120551661", "10.00", "20200211"},
              {"140140151a", "120551661", "4.00", "20200212", k202, k219},  // a 219 credit code: no correction
              {"120551561", "140140151a", "5.00", "20200212", kDot},        // a dotation
              {"120551561", "140140151a", "6.00", "20200212", k202, ""},    // one side's code only
              {"120551561", "140140151a", "8.00", "20200401"}});            // after the period
  x.tick("Check18");
  shell::rub = 1000;
  prub = QStringLiteral("(В тыс.руб.)");
  const Shown shown = show(&journalOfDeferredIncome);
  shell::rub = 1;
  EXPECT_EQ(x.lines(J11), QStringList({"2021|140140151a|" + s(k202) + "|" + s(kX) + "||0.00|30.00|10.00|20.00",
                                       "2021|140140151a|ИТОГО|||0.00|30.00|10.00|20.00",
                                       "2022|140140151b|" + s(k202) + "|" + s(kX) + "||100.00|0.00|0.00|100.00",
                                       "2022|140140151b|ИТОГО|||100.00|0.00|0.00|100.00",
                                       "||ВСЕГО|||100.00|30.00|10.00|120.00"}))
      << k11;
  EXPECT_EQ(shown.headers, QStringList({"Год", "Счет", "Код доходов", "Доп.классиф.", "1. Остаток на НГ",
                                        "2. Начислено 120551561-140140151", "3. Корр-ка плана 140140151-120551661",
                                        "4. Остаток на КГ"}));
  EXPECT_EQ(shown.title, "Журнал доходов будущих периодов за период с 01/01/2020 по 31/03/2020 . (В руб.)");
  ASSERT_EQ(shown.colours.size(), 5u);
  EXPECT_EQ(shown.colours[1], QColor(216, 208, 200));
  EXPECT_EQ(shown.colours[4], QColor(216, 208, 200));
  EXPECT_NE(shown.colours[0], QColor(216, 208, 200));
}

// From 2021 the group is 401 49; without MBT codes the type of funds keeps rows apart, with no
// code column; with full codes the type of funds shows.
TEST(DeferredIncome, Year2021Codes) {
  ui::MainWindow main;
  main.show();
  Journals x("2021");
  x.postings({{"120551561", "140140151a", "30.00", "20210210"},
              {"120551561", "140149151a", "20.00", "20210210", k202, k202, kX, kX, "01"},
              {"120551561", "140149151a", "5.00", "20210211", k202, k202, kX2, kX, "02"}});
  x.tick("Check6");
  Shown shown = show(&journalOfDeferredIncome);
  EXPECT_EQ(x.lines(J11), QStringList({"2022|140149151a|" + s(k202) + "||01|0.00|20.00|0.00|20.00",
                                       "2022|140149151a|" + s(k202) + "||02|0.00|5.00|0.00|5.00",
                                       "2022|140149151a|ИТОГО|||0.00|25.00|0.00|25.00",
                                       "||ВСЕГО|||0.00|25.00|0.00|25.00"}));
  EXPECT_FALSE(shown.headers.contains("Доп.классиф."));
  EXPECT_TRUE(shown.headers.contains("2. Начислено 120551561-140149151"));
  // Codes cut to 23 characters merge, and the type of funds goes; with full codes it shows.
  x.tick("Check6", false);
  show(&journalOfDeferredIncome);
  EXPECT_EQ(x.lines(J11), QStringList({"2022|140149151a|" + s(k202) + "|" + s(kX).left(23) + "||0.00|25.00|0.00|25.00",
                                       "2022|140149151a|ИТОГО|||0.00|25.00|0.00|25.00",
                                       "||ВСЕГО|||0.00|25.00|0.00|25.00"}));
  x.tick("Check18");
  shown = show(&journalOfDeferredIncome);
  EXPECT_EQ(x.lines(J11).size(), 4);
  EXPECT_TRUE(shown.headers.contains("Тип средств"));
}

}  // namespace
}  // namespace orve::books::journals
