// The journal for chosen accounts over a small database: period rows, totals, balances by pair
// of accounts and at 1 January, the net balance, dropped zero rows, titles and the justice choice.
#include <gtest/gtest.h>

#include "books/journals/chosen.h"
#include "books/journals/frame.h"
#include "books/journals/tests/fixture.h"
#include "platform/core/paths.h"

namespace orve::books::journals {
namespace {

using test::d;
using test::day;
using test::Row;
using test::s;
using test::writeTable;

Row posting(const char* nd, const char* nk, const char* sum, const char* dv, const char* nrs = "40101") {
  return {{"nd", s(nd)},   {"nk", s(nk)},       {"sumst", d(sum)},      {"dv", day(dv)},
          {"nrs", s(nrs)}, {"nomb", s("001")},  {"nd0", s("15")},       {"pri", s("операция")}};
}

struct Chosen : test::PageFixture {
  Chosen() : test::PageFixture("2") {
    writeTable(db.file("td01.dbf"), statement::td01Fields(),
               {posting("130405211", "121002000", "100.00", "20240315"),   // between the two chosen accounts
                posting("130405211", "140110151", "20.00", "20240316"),    // from a chosen one
                posting("130405211", "140110151", "30.00", "20240210"),    // before March
                posting("130405211", "140110999", "0.00", "20240317"),     // a zero row, dropped
                posting("121002000", "140110151", "4.00", "20240318", "40202"),  // a justice counterparty
                posting("140110151", "140210151", "9.00", "20240318")});   // neither chosen
    writeTable(db.file("tsp4.dbf"), {DbfField::C("nd", 17), DbfField::C("nk", 17), DbfField::C("im", 60)},
               {{{"nd", s("130405211")}, {"nk", s("121002000")}, {"im", s("Перечисление")}}});
    writeTable(db.file("ispol/kg00.dbf"),
               {DbfField::C("vo", 1), DbfField::C("bk", 40), DbfField::C("ndnk", 20), DbfField::N("ost0", 16, 2)},
               {{{"bk", s("1")}, {"ndnk", s("1 210 02 000")}, {"ost0", d("-50.00")}},
                {{"bk", s("2")}, {"ndnk", s("1 304 05 211")}, {"ost0", d("80.00")}},
                {{"bk", s("ИТОГО")}, {"ndnk", s("1 304 05 211")}, {"ost0", d("999.00")}}});
    open();
    page2();
    writeTable(db.file("bsporg1.dbf"), {DbfField::C("nrs", 20), DbfField::C("nomb", 3), DbfField::C("korg", 40), DbfField::C("korg1", 40)},
               {{{"nrs", s("40101")}, {"nomb", s("001")}, {"korg", s("Управление")}},
                {{"nrs", s("40202")}, {"nomb", s("001")}, {"korg", s("Суд")}, {"korg1", s("-")}}});
    m2 = QStringLiteral("03");
    mychet = QStringLiteral("130405211, 121002000");
  }
  // q21 as "nd|nk|ost0|sumst|ost2|im".
  QStringList lines() {
    test::Rows r(station.file("q21.dbf"));
    QStringList out;
    for (size_t i = 0; i < r.size(); ++i)
      out << QStringList{r.text(i, "nd"), r.text(i, "nk"), r.number(i, "ost0").toString(), r.number(i, "sumst").toString(),
                         r.number(i, "ost2").toString(), r.text(i, "im")}
                 .join(QLatin1Char('|'));
    return out;
  }
};

TEST(JournalOfChosenAccounts, PeriodRowsPairsOpeningBalancesAndTheNetBalance) {
  Chosen x;
  ASSERT_TRUE(journalOfChosenAccounts());
  // The transfer between the chosen accounts is one period row and leaves the net balance; the
  // negative balance at 1 January shows under the credit as positive and counts negative.
  EXPECT_EQ(x.lines(), QStringList({"1 304 05 211|1 210 02 000|0.00|100.00|0.00|Перечисление",
                                    "1 304 05 211|1 401 10 151|0.00|20.00|0.00|",
                                    "ИТОГО|ЗА ПЕРИОД|0.00|120.00|0.00|ИТОГО",
                                    "|1 210 02 000|50.00|0.00|50.00|Остаток на начало года",
                                    "1 304 05 211||80.00|0.00|80.00|Остаток на начало года",
                                    "1 304 05 211|1 210 02 000|0.00|100.00|100.00|Перечисление",
                                    "1 304 05 211|1 401 10 151|30.00|20.00|50.00|",
                                    "ИТОГО|С НАЧ. ГОДА|160.00|120.00|280.00|ИТОГО",
                                    "САЛЬДО||60.00|20.00|80.00|САЛЬДО"}));
  EXPECT_EQ(shell::zag.get(), "Журнал операций по счетам ");
  EXPECT_EQ(shell::basa.get(), "q21.dbf");
  EXPECT_EQ(shell::rbasa.get(), "zhurnal.frx");
  EXPECT_EQ(shell::mgrbrw.get(), "zhurna");
  EXPECT_EQ(itt1.get(), "САЛЬДО");

  // "По Юстиции": the postings of the justice group only; the balances at 1 January stay whole.
  x.p->check(QStringLiteral("Check9"))->setChecked(true);
  mychet = QStringLiteral("121002000");
  ASSERT_TRUE(journalOfChosenAccounts());
  EXPECT_EQ(x.lines(), QStringList({"1 210 02 000|1 401 10 151|0.00|4.00|0.00|", "ИТОГО|ЗА ПЕРИОД|0.00|4.00|0.00|ИТОГО",
                                    "|1 210 02 000|50.00|0.00|50.00|Остаток на начало года",
                                    "1 210 02 000|1 401 10 151|0.00|4.00|4.00|",
                                    "ИТОГО|С НАЧ. ГОДА|50.00|4.00|54.00|ИТОГО", "САЛЬДО||-50.00|4.00|-46.00|САЛЬДО"}));
  EXPECT_EQ(shell::zag.get(), "Журнал операций по счету 121002000по Юстиции");
}

// The database folder as the settings store it, a path of the installation ("C:\\"), not a real one.
TEST(JournalOfChosenAccounts, ReadsTheDatabaseFolderByItsStoredPath) {
  Chosen x;
  paths::setInstallRoot(x.db.path());
  paths::allowFolder(x.station.path());
  shell::puth = QStringLiteral("C:\\");
  const bool ran = journalOfChosenAccounts();
  const QStringList lines = x.lines();
  paths::setInstallRoot(QString());
  ASSERT_TRUE(ran);
  ASSERT_FALSE(lines.isEmpty());
  EXPECT_EQ(lines.first(), "1 304 05 211|1 210 02 000|0.00|100.00|0.00|Перечисление");
}

TEST(JournalOfChosenAccounts, MembershipIsContainmentInTheChosenList) {
  const QString chosen = QStringLiteral("130405211, 121002000");
  const struct {
    const char* account;
    bool in;
  } cases[] = {{"130405211", true}, {"1304052", true}, {"130405211  ", true}, {"130405212", false}, {"", false},
               {"   ", false}};
  for (const auto& c : cases) EXPECT_EQ(isChosen(QString::fromLatin1(c.account), chosen), c.in) << c.account;
}

}  // namespace
}  // namespace orve::books::journals
