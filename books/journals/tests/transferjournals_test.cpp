// Journals 10 and 11 of a chief administrator over small databases (postings in `td01`, opening
// balances in `ispol\ved00.dbf` of the statement's layout): the year's accounts and headers, the
// sets of journal 10 with their December rules, the re-coding of returned residues, the codes
// shown, the colours, and journal 10 against the exact sums of a generated `td01`.
#include <QApplication>
#include <QTimer>
#include <gtest/gtest.h>
#include <random>

#include "books/journals/card.h"
#include "books/journals/movement.h"
#include "books/journals/notice805.h"
#include "output/printbtn.h"
#include "output/templates.h"
#include "shell/brwtoolbar.h"
#include "books/journals/tests/cards.h"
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
  QStringList lines(std::initializer_list<const char*> fields) const { return test::lines(station.file("q48.dbf"), fields); }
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


const char* const kR = "905010001000000000000000219";  // the code a return is paid under
const QString kGrey = QStringLiteral("#d8d0c8"), kCyan = QStringLiteral("#80ffff"), kWhite = QStringLiteral("#ffffff");

QString row10(const char* kosgu, const char* rasdd, const QString& dkd, const char* amounts) {
  return s(kosgu) + "|" + s(rasdd) + "|" + dkd + "||" + s(amounts);
}

// The sets' own rules: December closings in a report of January to March, a reversal in December
// and in November, the closing account of 2019, and postings with one revenue code or no
// transfer code shown nowhere.
TEST(TransferMovement, SetsAndDecember) {
  Journals x("2024");
  const QString x23 = s(kX).left(23);
  x.postings({{"140141151", "130305731", "40.00", "20241220", k202, k219},
              {"121002151", "120551661", "100.00", "20240210"},
              {"121002151", "120551661", "9.00", "20240211", k202, ""},
              {"121002151", "120551661", "8.00", "20240212", k219, k202},
              {"140141151", "120551661", "3.00", "20240212", kDot, kDot}});
  ASSERT_TRUE(journalOfTransfers());
  const QString one = "0.00|0.00|100.00|0.00|-100.00|0.00|100.00|40.00";
  EXPECT_EQ(x.lines(J10), QStringList({row10("151", k202, x23, one.toLatin1()), row10("151", k202, "ИТОГО", one.toLatin1()),
                                       "151|ИТОГО|||" + one}));

  // A reversal of an accrual in December corrects the plan, in November it lowers the accrual.
  x.postings({{"120551561", "140141151", "50.00", "20240310"},
              {"140141151", "120551661", "15.00", "20241215"},
              {"140141151", "120551661", "7.00", "20241115"},
              {"140141151", "120551661", "4.00", "20241216", k202, k219}});  // December without a 202 credit code
  kdr = QDate(2024, 12, 31);
  ASSERT_TRUE(journalOfTransfers());
  EXPECT_EQ(x.lines(J10).value(0), row10("151", k202, x23, "0.00|43.00|0.00|0.00|43.00|15.00|0.00|0.00"));

  // 2019: the year is closed against 20551 and 20561.
  shell::grgod = QStringLiteral("2019");
  ndr = QDate(2019, 1, 1);
  kdr = QDate(2019, 3, 31);
  x.postings({{"140140151", "120551661", "12.00", "20191220", k202, k219},
              {"140140151", "130305731", "5.00", "20191220", k202, k219}});
  ASSERT_TRUE(journalOfTransfers());
  EXPECT_EQ(x.lines(J10).value(0), row10("151", k202, x23, "0.00|0.00|0.00|0.00|0.00|0.00|0.00|12.00"));
}

// Returned residues of 2021: a return paid back and the accrual of that return count, under the
// accrual's transfer, as less received; a January return does not; one return is re-coded once
// however many accruals of its amount there are; a confirmed need re-codes a refund received.
TEST(TransferMovement, ReturnedResidues) {
  struct Case {
    const char* what;
    const char* returned;
    int accruals;
    const char* expected;
  } cases[] = {
      {"February", "20210215", 1, "0.00|-25.00|-25.00|0.00|-50.00|0.00|-25.00|0.00"},
      {"January", "20210115", 1, "0.00|-25.00|0.00|0.00|-25.00|0.00|0.00|0.00"},
      {"two accruals", "20210215", 2, "0.00|-50.00|-25.00|0.00|-75.00|0.00|-25.00|0.00"},
  };
  for (const Case& c : cases) {
    Journals x("2021");
    std::vector<P> ps{{"130305831", "121002151", "25.00", c.returned, k219, k219, kR, kR}};
    for (int i = 0; i < c.accruals; ++i) ps.push_back({"140141151", "130305731", "25.00", "20210301", k202, k219, kX, kR});
    x.postings(ps);
    x.tick("Check18");
    ASSERT_TRUE(journalOfTransfers());
    EXPECT_EQ(x.lines(J10).value(0), row10("151", k202, s(kX), c.expected)) << c.what;
  }
  // A refund received back (negative) and the confirmation of need for it.
  Journals x("2021");
  x.postings({{"130305831", "121002151", "-30.00", "20210210", k219, k219, kR, kR},
              {"130305831", "140141151", "30.00", "20210211", k219, k202, kR, kX}});
  x.tick("Check18");
  ASSERT_TRUE(journalOfTransfers());
  EXPECT_EQ(x.lines(J10).value(0), row10("151", k202, s(kX), "0.00|30.00|30.00|0.00|0.00|0.00|30.00|0.00"));
}

// Codes shown and colours: codes equal in 23 characters merge; without MBT codes no code column
// and no subtotals; in December a subtotal is grey only when it closes, in other months only
// negatives are cyan; the headers of column 8 by year.
TEST(TransferMovement, CodesColoursHeaders) {
  ui::MainWindow main;
  main.show();
  Journals x("2024");
  kdr = QDate(2024, 12, 31);
  x.postings({{"120551561", "140141151", "30.00", "20240310"},
              {"120551561", "140141151", "20.00", "20240311", k202, k202, kX2, kX2},
              {"140141151", "120551661", "50.00", "20241215"},
              {"120551561", "140141151", "20.00", "20240310", k202b, k202b, kY, kY}});
  m2 = QStringLiteral("12");
  Shown shown = show(&journalOfTransfers);
  EXPECT_EQ(x.lines({"rasdd", "dkd", "plan", "korp"}),
            QStringList({s(k202) + "|" + s(kX).left(23) + "|50.00|50.00", s(k202) + "|ИТОГО|50.00|50.00",
                         s(k202b) + "|" + s(kY).left(23) + "|20.00|0.00", s(k202b) + "|ИТОГО|20.00|0.00", "ИТОГО||70.00|50.00"}));
  QStringList colours;
  for (const QColor& c : shown.colours) colours << c.name();
  EXPECT_EQ(colours, QStringList({kWhite, kGrey, kCyan, kCyan, kGrey}));
  EXPECT_EQ(shown.headers.value(2), "Доп.классиф.");
  EXPECT_EQ(shown.headers.value(10), "8. Закрытие расчетов 140141151 (202) - 130305731 (219)");
  EXPECT_EQ(shown.title, "Журнал движения межбюджетных трансфертов за период с 01/01/2024 по 31/12/2024 . (В руб.)");
  m2 = QStringLiteral("03");
  shown = show(&journalOfTransfers);
  colours.clear();
  for (const QColor& c : shown.colours) colours << c.name();
  EXPECT_EQ(colours, QStringList({kWhite, kGrey, kWhite, kGrey, kGrey}));

  x.tick("Check6");
  shown = show(&journalOfTransfers);
  EXPECT_EQ(x.lines({"rasdd", "dkd", "plan"}), QStringList({s(k202) + "||50.00", s(k202b) + "||20.00", "ИТОГО||70.00"}));
  EXPECT_FALSE(shown.headers.contains("Доп.классиф."));
  x.tick("Check6", false);
  for (const auto& [year, header] : {std::pair{"2019", "8. Закрытие расчетов 140140151 (202) - 120551661 (219)"},
                                     std::pair{"2020", "8. Закрытие расчетов 140140151 (202) - 130305731 (219)"}}) {
    shell::grgod = QString::fromLatin1(year);
    x.tick("Check18");
    shown = show(&journalOfTransfers);
    EXPECT_EQ(shown.headers.value(shown.headers.size() - 1), s(header)) << year;
    EXPECT_FALSE(shown.headers.contains("Тип средств")) << year;
  }
}

// A generated `td01` in which each posting falls into one set: the code rows carry the exact sums
// of their sets with their signs, every row keeps its two formulas, the KOSGU totals sum the rows
// and the code subtotals recompute the formulas.
TEST(TransferMovement, AgainstGeneratedPostings) {
  Journals x("2024");
  kdr = QDate(2024, 12, 31);
  x.tick("Check18");
  struct Set {
    const char* nd;  // "%1": the KOSGU 151 or 161
    const char* nk;
    int column;  // 0 ost0 … 7 zakr
    int sign;
    int months;  // 0 any, 1 not December, 2 December
    bool credit219;
    bool creditCodes;  // the row takes the credit codes
  };
  const Set sets[] = {
      {"120551561", "140141%1", 1, 1, 0, false, false},   // B1
      {"140141%1", "120551661", 1, -1, 1, false, false},  // B2
      {"130305831", "140141%1", 1, 1, 0, false, true},    // B3
      {"140141%1", "130305731", 1, -1, 1, true, false},   // B4
      {"121002%1", "120551661", 2, 1, 0, false, false},   // C1
      {"120551561", "121002%1", 2, -1, 0, false, false},  // C2
      {"140141%1", "140110%1", 3, 1, 0, false, false},    // D1
      {"140110%1", "140141%1", 3, -1, 0, false, false},   // D2
      {"140141%1", "120551661", 5, 1, 2, false, false},   // E
      {"140141%1", "130305731", 7, 1, 2, true, false},    // F
  };
  const char* revenue[] = {k202, k202b};
  const char* mbtCodes[] = {kX, kY};
  const char* kims[] = {"01", "02"};
  std::mt19937 gen(62);
  auto pick = [&gen](int n) { return std::uniform_int_distribution<int>(0, n - 1)(gen); };
  using Key = std::tuple<QString, QString, QString, QString>;
  std::map<Key, std::array<Decimal, 8>> expected;
  std::vector<Row> rows, opening;
  for (int i = 0; i < 400; ++i) {
    const Set& set = sets[pick(10)];
    const QString k = pick(2) ? QStringLiteral("151") : QStringLiteral("161");
    const char* rasdd = revenue[pick(2)];
    const char* dkd = mbtCodes[pick(2)];
    const char* kim = kims[pick(2)];
    const int month = set.months == 2 ? 12 : 1 + pick(set.months == 1 ? 11 : 12);
    const Decimal sum = Decimal::fromInt(1 + pick(1000000), 2);
    const QString debitRevenue = set.creditCodes ? s(k219) : s(rasdd);
    const QString creditRevenue = set.credit219 ? s(k219) : s(rasdd);
    rows.push_back({{"nd", QString::fromLatin1(set.nd).replace("%1", k)}, {"nk", QString::fromLatin1(set.nk).replace("%1", k)},
                    {"sumst", sum}, {"dv", QDate(2024, month, 1 + pick(28))}, {"rasdd", debitRevenue},
                    {"rasdd1", creditRevenue}, {"dkd", s(dkd)}, {"dkd1", s(dkd)}, {"kim", s(kim)}, {"kim1", s(kim)}});
    expected[{k, s(rasdd), s(dkd), s(kim)}][set.column] += set.sign > 0 ? sum : -sum;
  }
  for (int i = 0; i < 20; ++i) {
    const QString k = pick(2) ? QStringLiteral("151") : QStringLiteral("161");
    const Decimal sum = Decimal::fromInt(1 + pick(1000000), 2);
    const char* dkd = mbtCodes[pick(2)];
    const char* kim = kims[pick(2)];
    const bool second = pick(2);
    opening.push_back({{"vo", s("1")}, {"ndnk", "1 401 41 " + k}, {"ved", s("905")},
                       {"bk", second ? s("2 02 30024 04 0000 150") : s("2 02 29999 04 0000 150")}, {"dkd", s(dkd)},
                       {"kim", s(kim)}, {"ost0", -sum}});
    expected[{k, s(second ? k202b : k202), s(dkd), s(kim)}][0] += sum;
  }
  writeTable(x.db.file("td01.dbf"), statement::td01Fields(), rows);
  x.balances(opening);
  ASSERT_TRUE(journalOfTransfers());

  const char* names[] = {"ost0", "plan", "cpol", "fact", "nedop", "korp", "ost1", "zakr"};
  test::Rows r(x.station.file("q48.dbf"));
  std::map<QString, std::array<Decimal, 8>> kosguTotals, fromRows;
  std::map<std::pair<QString, QString>, std::array<Decimal, 8>> codeSums;
  size_t codeRows = 0;
  for (size_t i = 0; i < r.size(); ++i) {
    std::array<Decimal, 8> a;
    for (int c = 0; c < 8; ++c) a[c] = r.number(i, names[c]);
    const QString kosgu = r.text(i, "kosgu"), rasdd = r.text(i, "rasdd"), dkd = r.text(i, "dkd");
    if (rasdd == "ИТОГО") {
      kosguTotals[kosgu] = a;
      continue;
    }
    EXPECT_EQ(a[4], a[0] + a[1] - a[2].abs()) << i;
    EXPECT_EQ(a[6], a[2] - a[3]) << i;
    if (dkd == "ИТОГО") {
      auto& sums = codeSums[{kosgu, rasdd}];
      for (int c : {0, 1, 2, 3, 5, 7}) EXPECT_EQ(a[c], sums[c]) << i << names[c];
      continue;
    }
    ++codeRows;
    const auto e = expected.find({kosgu, rasdd, dkd, r.text(i, "kim")});
    ASSERT_NE(e, expected.end()) << i;
    for (int c : {0, 1, 2, 3, 5, 7}) EXPECT_EQ(a[c], e->second[c]) << i << names[c];
    for (int c = 0; c < 8; ++c) {
      codeSums[{kosgu, rasdd}][c] += a[c];
      fromRows[kosgu][c] += a[c];
    }
  }
  EXPECT_EQ(codeRows, expected.size());
  EXPECT_EQ(kosguTotals.size(), 2u);
  for (const auto& [k, a] : kosguTotals)
    for (int c = 0; c < 8; ++c) EXPECT_EQ(a[c], fromRows[k][c]) << k.toStdString() << names[c];
}


// ---- The notice of form 0504805 ----------------------------------------------------------------

const char* const kZ = "906030003000000000000000100";  // a transfer of another chapter

struct Notice : Journals {
  Notice() : Journals("2021") {
    kdr = QDate(2021, 12, 31);
    writeTable(db.file("tsp11.dbf"), {DbfField::C("ved", 3), DbfField::C("im", 100)},
               {{{"ved", s("905")}, {"im", s("Министерство финансов ")}}});
  }
  NoticeResult result;
  bool compute(const NoticeOptions& o, const char* dkd = kX) {
    return computeNotice(s(k202), s(dkd), period(2, m2.get(), ndr.get(), kdr.get(), shell::grgod.get()), o, result);
  }
  // The rows of q44 as "priz|nd|nk|dkd|dkd1|sumst|k_name" (priz as stored, k_name cut to 12).
  QStringList rows() const {
    test::Rows r(station.file("q44.dbf"));
    QStringList out;
    for (size_t i = 0; i < r.size(); ++i)
      out << r[i].get(QStringLiteral("priz")).text() + "|" + r.text(i, "nd") + "|" + r.text(i, "nk") + "|" +
                 r.text(i, "dkd") + "|" + r.text(i, "dkd1") + "|" + r.number(i, "sumst").toString() + "|" +
                 r.text(i, "k_name").left(12);
    return out;
  }
  QStringList priz() const {
    QStringList out;
    for (const QString& r : rows()) out << r.section(QLatin1Char('|'), 0, 0);
    return out;
  }
};

NoticeOptions only(bool c20, bool c21, bool c22, bool c23) {
  NoticeOptions o;
  o.confirmations = c20;
  o.closing = c21;
  o.allItems = c22;
  o.column4 = c23;
  return o;
}

// Without an item option: the message and nothing written. With none of the row's postings: the
// two headings and a zero total. With the defaults: the items in order (the "a" of "1.a) "
// Latin, the "а" of "2.а) " Cyrillic), the total, the turnovers; the memo of each item row.
TEST(Notice805, GateAndDefaults) {
  Notice x;
  x.ui.clear();
  EXPECT_FALSE(x.compute(only(false, false, false, false)));
  ASSERT_EQ(x.ui.shown().size(), 1u);
  EXPECT_EQ(x.ui.last().text, s(kNoNoticeItems));
  EXPECT_EQ(x.ui.last().title, "Внимание!");
  EXPECT_EQ(x.ui.last().buttons, ui::Buttons::Ok);
  EXPECT_FALSE(QFile::exists(x.station.file("q44.dbf")));

  ASSERT_TRUE(x.compute(NoticeOptions{}));
  EXPECT_EQ(x.rows(), QStringList({"1.   |||||0.00|Признание в ", "2.   |||||0.00|Закрытие рас", "Итого|||||0.00|"}));

  const QString x23 = s(kX).left(23);
  x.postings({{"140141151", "140110151", "10.00", "20211201"},
              {"140141151", "120551661", "20.00", "20211202"},
              {"140141151", "130305731", "30.00", "20211220", k202, k219},
              {"130305831", "140141151", "40.00", "20210520", k219, k202, kR, kX},
              {"140141151", "140110151", "5.00", "20211201", k202, k202, kY, kY},   // another transfer
              {"140141151", "140110151", "6.00", "20211201", k202b, k202, kX, kX},  // another revenue code
              {"140141151", "140110151", "7.00", "20211201", kDot, k202, kX, kX}}); // a dotation
  ASSERT_TRUE(x.compute(NoticeOptions{}));
  EXPECT_EQ(x.priz(), QStringList({"1.   ", "1.a) ", "2.   ", QString::fromUtf8("2.\u0431) "), QString::fromUtf8("2.\u0430) "),
                                   "3.)  ", "Итого", "     ", "     ", "     ", "     "}));
  const QStringList r = x.rows();
  EXPECT_EQ(r.value(1), "1.a) |140141151|140110151|" + x23 + "|" + x23 + "|10.00|начисление д");
  EXPECT_EQ(r.value(6), "Итого|||||100.00|");
  EXPECT_EQ(r.value(7), "     |140141151|140110151|" + x23 + "|" + x23 + "|10.00|Обороты в жу");
  EXPECT_EQ(r.value(10), "     |130305831|140141151|" + s(kR).left(23) + "|" + x23 + "|40.00|");
  test::Rows q(x.station.file("q44.dbf"));
  EXPECT_EQ(q[1].get(QStringLiteral("im_name")).text(),
            "1.a) начисление доходов (расходов) текущего (отчетного) финансового года по МБТ ");
  EXPECT_TRUE(q[0].get(QStringLiteral("im_name")).text().endsWith("принятых в целях достижения значений результатов "
                                                                   "предоставленного МБТ с условиями):"));
  EXPECT_TRUE(q[7].get(QStringLiteral("im_name")).text().isEmpty());
  EXPECT_EQ(x.result.title, "Извещение по главе 905 Министерство финансов, по коду трансферта " + x23 + " от 31/12/2021");
  EXPECT_EQ(x.result.rbasa, "f_mbt805.xlt");
  EXPECT_EQ(x.result.kod0, s(k202));
  EXPECT_EQ(x.result.kod1, x23);
  EXPECT_EQ(x.result.nglav, "Министерство финансов");
}

// All columns take the place of the closing and the confirmations, item 4 once with column 4
// too; the whole chapter; the recipient's template over the same rows; an unknown chapter.
TEST(Notice805, Options) {
  Notice x;
  x.postings({{"120551561", "140141151", "10.00", "20210301"},
              {"140141151", "140110151", "20.00", "20210302"},
              {"140141151", "120551661", "30.00", "20211202"},
              {"120551561", "140141151", "1.00", "20210303", k202, k202, kY, kY},
              {"120551561", "140141151", "2.00", "20210304", k202b, k202, kZ, kZ}});
  const QStringList all{"1.)  ", "4.)  ", "9.)  ", "Итого", "     ", "     ", "     "};
  ASSERT_TRUE(x.compute(only(true, true, true, false)));
  EXPECT_EQ(x.priz(), all);
  ASSERT_TRUE(x.compute(only(true, true, true, true)));
  EXPECT_EQ(x.priz(), all);
  ASSERT_TRUE(x.compute(only(false, false, false, true)));
  EXPECT_EQ(x.rows(), QStringList({"4.)  |140141151|140110151|" + s(kX).left(23) + "|" + s(kX).left(23) + "|20.00|Признание в ",
                                   "Итого|||||20.00|", "     |140141151|140110151|" + s(kX).left(23) + "|" +
                                   s(kX).left(23) + "|20.00|Обороты в жу"}));

  NoticeOptions chapter = only(true, true, true, false);
  chapter.byChapter = true;
  ASSERT_TRUE(x.compute(chapter));
  // X and Y of chapter 905 in one row with the codes of its first posting; Z is of 906.
  EXPECT_EQ(x.rows().value(0), "1.)  |120551561|140141151|" + s(kX).left(23) + "|" + s(kX).left(23) + "|11.00|Начисление д");
  EXPECT_EQ(x.result.title, "Извещение по главе 905 Министерство финансов от 31/12/2021");
  EXPECT_TRUE(x.result.kod0.isEmpty());
  EXPECT_TRUE(x.result.kod1.isEmpty());

  NoticeOptions recipient = only(true, true, false, false);
  ASSERT_TRUE(x.compute(recipient));
  const QStringList sender = x.rows();
  recipient.recipient = true;
  ASSERT_TRUE(x.compute(recipient));
  EXPECT_EQ(x.rows(), sender);
  EXPECT_EQ(x.result.rbasa, "f_mbt8051.xlt");

  ASSERT_TRUE(x.compute(recipient, kZ));
  EXPECT_EQ(x.result.title, "Извещение по главе 906 , по коду трансферта " + s(kZ).left(23) + " от 31/12/2021");
}

// Items 6, 6a and 9 under their rules: a receipt of need without a code takes the code of a
// confirmation of its amount; a restored residue's return becomes item 11 unless the opening
// balances hold returned residues of the code; an accrual closed by a receipt becomes item 8.
TEST(Notice805, Fallbacks) {
  Notice x;
  x.postings({{"121002151", "130305731", "70.00", "20210301", k219, k219, kR, ""},
              {"130305831", "140141151", "70.00", "20210302", k219, k202, kR, kX},
              {"130305831", "121002151", "15.00", "20210303", k219, k219, kR, kX},
              {"140110151", "130305731", "15.00", "20210304", k219, k219, kR, kX},
              {"140141151", "120551661", "12.00", "20210305"},
              {"121002151", "120551661", "12.00", "20210306"},
              {"121002151", "130305731", "9.00", "20210307", k219, k219, kR, ""}});  // no confirmation of 9.00
  const QString x23 = s(kX).left(23), r23 = s(kR).left(23);
  ASSERT_TRUE(x.compute(only(false, false, true, false)));
  QStringList rows = x.rows().mid(0, 7);
  EXPECT_EQ(rows, QStringList({"2.)  |121002151|120551661|" + x23 + "|" + x23 + "|12.00|Поступление ",
                               "6a.) |121002151|130305731|" + s(kX) + "|" + s(kX) + "|70.00|Поступление ",
                               "7.)  |130305831|140141151|" + r23 + "|" + x23 + "|70.00|Начисление в",
                               "8.)  |140141151|120551661|" + x23 + "|" + x23 + "|12.00|Закрытие рас",
                               "11.) |130305831|121002151|" + r23 + "|" + x23 + "|15.00|Перечисление",
                               "10.) |140110151|130305731|" + r23 + "|" + x23 + "|15.00|Начисление р",
                               "Итого|||||194.00|"}));
  x.balances({balance("1 303 05 731", "-15.00", "2 19 60010 04 0000 150", kX)});
  ASSERT_TRUE(x.compute(only(false, false, true, false)));
  EXPECT_EQ(x.priz().mid(0, 7), QStringList({"2.)  ", "6.)  ", "6a.) ", "7.)  ", "8.)  ", "10.) ", "Итого"}));
}

// Over journal 10: F1 on the column of MBT codes opens the notice with its browse state, which the
// print button prints as the sender's part, and gives journal 10's back; elsewhere, and with no item option, nothing opens and F1 stays armed.
TEST(Notice805, FromJournal10) {
  ui::MainWindow main;
  main.show();
  Notice x;
  orve::test::TempDir program;
  shell::dfoxus1 = program.path() + QStringLiteral("/");
  output::writeTemplates(program.file("OT_EXL"));
  output::registerPrintButton();
  x.postings({{"140141151", "140110151", "10.00", "20211201"}});
  x.ui.clear();
  QStringList books;
  QString inNotice, after, elsewhere, gated;
  QTimer::singleShot(0, [&] {
    shell::Browse* j = shell::browseNamed(QStringLiteral("veddkd9"));
    if (!j) return;
    for (int i = 0; i < 5 && !j->window()->isOpened(); ++i) QApplication::processEvents();
    const QString zag1Before = zag1.get();
    j->window()->setCurrent(0, 2);
    QTimer::singleShot(0, [&] {
      shell::Browse* c = shell::currentBrowse();
      inNotice = QStringList{shell::basa.get(), shell::rbasa.get(), shell::mgrbrw.get(), itt.get(), zagsw.get(),
                             zag1.get(), VarStore::global().get(QStringLiteral("kod0")).text()}
                     .join(QLatin1Char('|'));
      shell::brotlbBar()->press(QStringLiteral("bcprintbutton1"));
      books = QDir(x.station.path()).entryList({QStringLiteral("*.xlsx")}, QDir::Files, QDir::Name);
      c->window()->end(ui::key::Esc);
    });
    j->window()->keys().trigger(QKeySequence(Qt::Key_F1));
    after = QStringList{shell::basa.get(), shell::rbasa.get(), shell::mgrbrw.get(), itt.get(), shell::otkrdoku.get(),
                        QString::number(zag1.get() == zag1Before)}
                .join(QLatin1Char('|'));
    j->window()->setCurrent(0, 3);
    j->window()->keys().trigger(QKeySequence(Qt::Key_F1));
    elsewhere = shell::currentBrowse() == j ? shell::basa.get() : QStringLiteral("card");
    for (const char* c : {"Check20", "Check21"}) x.tick(c, false);
    x.ui.clear();
    j->window()->setCurrent(0, 2);
    j->window()->keys().trigger(QKeySequence(Qt::Key_F1));
    gated = shell::basa.get() + "|" + shell::otkrdoku.get() + "|" + QString::number(x.ui.shown().size());
    j->window()->end(ui::key::Esc);
  });
  ASSERT_TRUE(journalOfTransfers());
  const QString x23 = s(kX).left(23);
  EXPECT_EQ(inNotice, "q44.dbf|f_mbt805.xlt|zhh805|Итого|Извещение по главе 905 Министерство финансов, по коду трансферта " +
                          x23 + " от 31/12/2021| от 31/12/2021|" + s(k202));
  EXPECT_EQ(after, "q48.dbf|f_mbt10.xlt|veddkd9|ИТОГО|F1|1");
  EXPECT_EQ(elsewhere, "q48.dbf");
  EXPECT_EQ(gated, "q48.dbf|F1|1");
  EXPECT_EQ(x.ui.last().text, s(kNoNoticeItems));
  EXPECT_EQ(books, QStringList({"211231 f_mbt805.xlsx"}));  // the sender's part printed from the notice
}


// ---- The cards of journals 10 and 11 -----------------------------------------------------------

#define CARD10 {"rasdd", "nd", "nk", "sumst", "nd1", "nk1", "sum1"}

// Column 5: the opening balance undated with its account under "Дебет", the accrual in the main
// group, the receipt in the second, "ИТОГО" and "САЛЬДО" equal to the cell. The column of MBT
// codes opens the notice, and F1 opens the card again after it; a KOSGU totals row lists the
// December corrections of both codes, a code subtotals row no postings, a text column nothing.
TEST(TransferCards, Journal10Cells) {
  ui::MainWindow main;
  main.show();
  Journals x("2021");
  kdr = QDate(2021, 12, 31);
  x.balances({balance("1 401 41 151", "-100.00")});
  x.postings({{"120551561", "140141151", "30.00", "20210310"},
              {"121002151", "120551661", "20.00", "20210311"},
              {"140141151", "120551661", "5.00", "20211210"},
              {"140141151", "120551661", "7.00", "20211211", k202b, k202b}});
  const QString q48 = x.station.file("q48.dbf"), x23 = s(kX).left(23);
  int code = -1;
  test::Shown1 nedop, notice, again, totals, codeTotal, text, after;
  QString leftState;
  ASSERT_TRUE(test::overJournal(&journalOfTransfers, "veddkd9", [&](shell::Browse* j) {
    code = test::rowWhere(q48, {{"rasdd", s(k202)}, {"dkd", x23}});
    const int subtotal = test::rowWhere(q48, {{"rasdd", s(k202)}, {"dkd", "ИТОГО"}});
    const int kosguTotal = test::rowWhere(q48, {{"rasdd", "ИТОГО"}});
    nedop = test::f1(j, code, "nedop", x.station.path(), CARD10);
    leftState = QStringList{shell::basa.get(), shell::rbasa.get(), shell::mgrbrw.get(), itt.get(), itt1.get(),
                            shell::otkrdoku.get(), zagsw.get().left(7)}.join('|');
    notice = test::f1(j, code, "dkd", x.station.path(), {"sumst"});
    again = test::f1(j, code, "plan", x.station.path(), CARD10);
    totals = test::f1(j, kosguTotal, "korp", x.station.path(), CARD10);
    codeTotal = test::f1(j, subtotal, "plan", x.station.path(), CARD10);
    text = test::f1(j, code, "rasdd", x.station.path(), CARD10);
    after = test::f1(j, code, "fact", x.station.path(), CARD10);
  }));
  ASSERT_GE(code, 0);
  const QString a = s(k202), b = s(k202b);
  EXPECT_EQ(nedop.rows, QStringList({a + "|140141151||100.00|||0.00", a + "|120551561|140141151|30.00|||0.00",
                                     a + "|||0.00|121002151|120551661|20.00", "ИТОГО|||130.00|||20.00",
                                     "САЛЬДО|||0.00|||110.00"}));
  EXPECT_EQ(x.lines({"nedop"}).value(code), "110.00");
  EXPECT_EQ(nedop.title, "Выписка по КОСГУ 151, по коду " + s(k202) + " " + x23 +
                             ",  , недополучено, за период с 01/01/2021 по 31/12/2021 . ");
  EXPECT_EQ(QStringList({nedop.basa, nedop.rbasa, nedop.mgrbrw, nedop.itt, nedop.itt1}).join('|'),
            "q17.dbf|f_mbt11.xlt|veddkd10|ИТОГО|САЛЬДО");
  EXPECT_EQ(leftState, "q48.dbf|f_mbt10.xlt|veddkd9|ИТОГО||F1|Журнал ");
  EXPECT_EQ(notice.basa + "|" + notice.mgrbrw, "q44.dbf|zhh805");
  EXPECT_EQ(again.basa + "|" + again.last, "q17.dbf|ИТОГО|||30.00|||0.00");
  EXPECT_EQ(totals.rows, QStringList({a + "|140141151|120551661|5.00|||0.00", b + "|140141151|120551661|7.00|||0.00",
                                      "ИТОГО|||12.00|||0.00"}));
  EXPECT_EQ(codeTotal.rows, QStringList({"ИТОГО|||0.00|||0.00"}));
  EXPECT_FALSE(text.opened);
  EXPECT_EQ(after.last, "ИТОГО|||0.00|||0.00");
}

// 2021: a return received and confirmed for the row's transfer counts under the row's code in
// column 3, the card listing it; the MBT code of the confirmation's 219 side must be the
// return's own, whether the journal shows MBT codes or not.
TEST(TransferCards, ReturnedResidues) {
  ui::MainWindow main;
  main.show();
  for (const bool withoutMbt : {false, true}) {
    for (const bool sameCode : {true, false}) {
      SCOPED_TRACE(std::string(withoutMbt ? "without" : "with") + " MBT codes, " + (sameCode ? "same" : "other") + " code");
      Journals x("2021");
      const char* confirmed = sameCode ? kR : kX2;  // the 219 side's MBT code of the confirmation
      x.postings({{"121002151", "130305831", "50.00", "20210315", k219, k219, kR, kR},
                  {"130305831", "140141151", "50.00", "20210316", k219, k202, confirmed, kX}});
      x.tick("Check6", withoutMbt);
      const QString q48 = x.station.file("q48.dbf");
      int row = -1;
      test::Shown1 card;
      ASSERT_TRUE(test::overJournal(&journalOfTransfers, "veddkd9", [&](shell::Browse* j) {
        row = test::rowWhere(q48, {{"rasdd", s(k202)}, {"dkd", withoutMbt ? QString() : s(kX).left(23)}});
        if (row >= 0) card = test::f1(j, row, "cpol", x.station.path(), {"rasdd", "dkd", "rasdd1", "nd", "nk", "sumst"});
      }));
      ASSERT_GE(row, 0);
      if (sameCode) {
        EXPECT_EQ(card.rows, QStringList({s(k202) + "|" + s(kX) + "|" + s(k202) + "|121002151|130305831|50.00",
                                          "ИТОГО|||||50.00"}));
        EXPECT_EQ(x.lines({"cpol"}).value(row), "50.00");
      } else {
        EXPECT_EQ(card.rows, QStringList({"ИТОГО|||||0.00"}));
        EXPECT_EQ(x.lines({"cpol"}).value(row), "0.00");
      }
    }
  }
}

// Over generated postings of every set, for a year through December and for January to March
// of a year whose December is entered: the "ИТОГО" of the cards of columns 2, 3, 4, 6 and 8 of
// every code row equals the cell.
TEST(TransferCards, AgainstJournal10) {
  ui::MainWindow main;
  main.show();
  struct Set {
    const char* nd;
    const char* nk;
    int month;  // 0 any
  };
  const Set sets[] = {{"120551561", "140141%1", 0}, {"140141%1", "120551661", 0}, {"130305831", "140141%1", 0},
                      {"121002%1", "120551661", 0}, {"120551561", "121002%1", 0}, {"140141%1", "140110%1", 0},
                      {"140110%1", "140141%1", 0},  {"140141%1", "120551661", 12}, {"140141%1", "130305731", 12}};
  const char* revenue[] = {k202, k202b};
  const char* mbtCodes[] = {kX, kY};
  std::mt19937 gen(63);
  auto pick = [&gen](int n) { return std::uniform_int_distribution<int>(0, n - 1)(gen); };
  for (const int lastMonth : {12, 3}) {
    Journals x("2024");
    kdr = QDate(2024, lastMonth, lastMonth == 12 ? 31 : 31);
    x.tick("Check18");
    std::vector<Row> rows;
    for (int i = 0; i < 200; ++i) {
      const Set& set = sets[pick(9)];
      const QString k = pick(2) ? QStringLiteral("151") : QStringLiteral("161");
      const char* rasdd = revenue[pick(2)];
      const char* dkd = mbtCodes[pick(2)];
      const QString kim = pick(2) ? QStringLiteral("01") : QStringLiteral("02");
      const bool fromReturn = QString::fromLatin1(set.nd).startsWith(QLatin1String("1303"));
      const bool toClosing = QString::fromLatin1(set.nk).startsWith(QLatin1String("1303"));
      rows.push_back({{"nd", QString::fromLatin1(set.nd).replace("%1", k)}, {"nk", QString::fromLatin1(set.nk).replace("%1", k)},
                      {"sumst", Decimal::fromInt(1 + pick(1000000), 2)},
                      {"dv", QDate(2024, set.month ? set.month : 1 + pick(12), 1 + pick(28))},
                      {"rasdd", fromReturn ? s(k219) : s(rasdd)}, {"rasdd1", toClosing ? s(k219) : s(rasdd)},
                      {"dkd", s(dkd)}, {"dkd1", s(dkd)}, {"kim", kim}, {"kim1", kim}});
    }
    writeTable(x.db.file("td01.dbf"), statement::td01Fields(), rows);
    const char* columns[] = {"plan", "cpol", "fact", "korp", "zakr"};
    int compared = 0;
    ASSERT_TRUE(test::overJournal(&journalOfTransfers, "veddkd9", [&](shell::Browse* j) {
      test::Rows q(x.station.file("q48.dbf"));
      for (size_t i = 0; i < q.size(); ++i) {
        if (q.text(i, "rasdd") == "ИТОГО" || q.text(i, "dkd") == "ИТОГО") continue;
        for (const char* c : columns) {
          const test::Shown1 card = test::f1(j, static_cast<int>(i), c, x.station.path(), {"rasdd", "sumst"});
          EXPECT_EQ(card.last, "ИТОГО|" + q.number(i, c).toString()) << lastMonth << " row " << i << " " << c;
          ++compared;
        }
      }
    }));
    EXPECT_GT(compared, 40) << lastMonth;
  }
}

// Journal 11: column 3 of an account lists its own corrections, not another year's account's;
// column 2 its accruals; other columns open nothing; leaving gives back "ИТОГО" and "ВСЕГО".
TEST(TransferCards, Journal11) {
  ui::MainWindow main;
  main.show();
  Journals x("2020");
  x.postings({{"120551561", "140140151a", "30.00", "20200210"},
              {"120551561", "140140151b", "6.00", "20200210"},
              {"140140151a", "120551661", "10.00", "20200211"},
              {"140140151b", "120551661", "4.00", "20200212"}});
  int row = -1;
  test::Shown1 korp, plan, ost1;
  QString left;
  ASSERT_TRUE(test::overJournal(&journalOfDeferredIncome, "veddkd40", [&](shell::Browse* j) {
    row = test::rowWhere(x.station.file("q48.dbf"), {{"chet", "140140151a"}, {"rasdd", s(k202)}});
    korp = test::f1(j, row, "korp", x.station.path(), {"nd", "nk", "sumst"});
    left = itt.get() + "|" + itt1.get() + "|" + shell::basa.get();
    plan = test::f1(j, row, "plan", x.station.path(), {"nd", "nk", "sumst"});
    ost1 = test::f1(j, row, "ost1", x.station.path(), {"nd", "nk", "sumst"});
  }));
  ASSERT_GE(row, 0);
  EXPECT_EQ(korp.rows, QStringList({"140140151a|120551661|10.00", "||10.00"}));
  EXPECT_EQ(korp.basa + "|" + korp.rbasa + "|" + korp.mgrbrw, "q04.dbf|f_mbt10_.xlt|veddkd10");
  EXPECT_TRUE(korp.title.startsWith("Выписка по счету 140140151a, по коду " + s(k202))) << korp.title.toStdString();
  EXPECT_EQ(left, "ИТОГО|ВСЕГО|q48.dbf");
  EXPECT_EQ(plan.rows, QStringList({"120551561|140140151a|30.00", "||30.00"}));
  EXPECT_FALSE(ost1.opened);
}

}  // namespace
}  // namespace orve::books::journals
