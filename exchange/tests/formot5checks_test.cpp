// The list of incorrect postings after a chief administrator's export: each check on rows of a
// written file, by year, and the classifiers it reads.
#include "exchange/formot5checks.h"

#include <gtest/gtest.h>

#include "exchange/tests/fixture.h"

namespace orve::exchange {
namespace {

using test::dec;
using test::Row;

const std::vector<DbfField> kFile = {DbfField::C("nd", 12),    DbfField::C("nk", 12),     DbfField::C("rasdd", 17),
                                     DbfField::C("dkd", 50),   DbfField::C("rasdr", 4),   DbfField::C("dkdr", 20),
                                     DbfField::C("cst", 10),   DbfField::C("cstv", 9),    DbfField::C("st", 4),
                                     DbfField::C("ist", 17),   DbfField::C("rasdd1", 17), DbfField::C("dkd1", 50),
                                     DbfField::C("adm", 3),    DbfField::C("adm1", 3),    DbfField::N("gsum", 16, 2),
                                     DbfField::D("dv")};

// The tables of a small database: KOSGU 210 a total and 13x marked; the chart's accounts; the
// revenue codes 182 1 01 02010 01 0000 110 and …410 with KOSGU 110.
CheckTables tables() {
  CheckTables t;
  t.totalKosgu = {QStringLiteral("210")};
  t.markedPrefixes = {QStringLiteral("13")};
  for (const char* a : {"120211000", "120511000", "140110110", "140110211", "130305000", "120513000", "140110130", "120200000", "120510000"})
    t.chart.insert(QString::fromLatin1(a).mid(1, 8));
  t.totalChart = {QStringLiteral("20200000")};
  for (const char* code : {"18210102010010000110", "18210102010010000410"})
    t.kosgu.insert(QString::fromLatin1(code), kosguLists(QStringLiteral("110"), QStringLiteral("110")));
  return t;
}

// "nd/nk: error" of the list.
QStringList errors(const test::Installation& i, const std::vector<Row>& rows, int year) {
  const QString path = i.dir.path() + QStringLiteral("/export.dbf");
  QFile::remove(path);
  test::layTable(path, kFile, rows);
  QStringList out;
  for (const IncorrectRow& r : incorrectPostings(path, year, tables())) out << r.nd + QLatin1Char('/') + r.nk + QStringLiteral(": ") + r.pril;
  return out;
}

Row row(const char* nd, const char* nk, const char* gsum = "10") { return {{"nd", nd}, {"nk", nk}, {"gsum", dec(gsum)}}; }

TEST(Formot5Checks, EachCheckByYear) {
  test::Installation i(2024, 3, 5);
  struct Case {
    Row row;
    int year;
    QStringList want;
  } cases[] = {
      // Letters of the alphabet at character 6 or 9 of an account, not at 2 or 7; not on a zero row.
      {row("12021Д000", "120211000"), 2024, {"12021Д000/120211000: В проводкаx присутствуют русские буквы", "12021Д000/120211000: Код счета по дебету отсутствует в плане счетов"}},
      {row("120211000", "14011011ж"), 2024, {"120211000/14011011ж: В проводкаx присутствуют русские буквы", "120211000/14011011ж: Код счета по кредиту отсутствует в плане счетов"}},
      {row("12021Д000", "120211000", "0"), 2024, {"12021Д000/120211000: Код счета по дебету отсутствует в плане счетов"}},
      {row("1Д0211000", "120211000"), 2024, {"1Д0211000/120211000: Код счета по дебету отсутствует в плане счетов"}},
      {row("120211Д00", "120211000"), 2024, {"120211Д00/120211000: Код счета по дебету отсутствует в плане счетов"}},
      // "117" is not looked for in the chart; a 409 account and a "5" account neither.
      {row("117", "140110211"), 2024, {}},
      {row("140110900", "150000000"), 2024, {}},
      // A total KOSGU in an account before 2019, a total account from 2019.
      {row("120211000", "140110211"), 2018, {}},
      {row("140110210", "120211000"), 2018, {"140110210/120211000: Итоговый КОСГУ в кодe счета по дебету", "140110210/120211000: Код счета по дебету отсутствует в плане счетов"}},
      {row("120200000", "140110110"), 2018, {}},
      {row("120200000", "140110110"), 2019, {"120200000/140110110: Итоговый код счета по дебету "}},
      {row("140110210", "120211000"), 2019, {"140110210/120211000: Код счета по дебету отсутствует в плане счетов"}},
      // Analytics against the KOSGU of the other side, before 2019 only.
      {row("120511000", "140110130"), 2018, {"120511000/140110130: Несоответствие кода аналитики по дебету с КОСГУ кода счета по кредиту"}},
      {row("120511000", "140110130"), 2019, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(errors(i, {c.row}, c.year), c.want) << c.row.at("nd").text().toStdString() << " " << c.year;
}

// The table of revenue codes, from 2019: the analytics of 205 and the KOSGU of 210 02 and 401 10
// against the lists of the side's code; codes of KOSGU 4.. and of 207 are not tested.
TEST(Formot5Checks, TableOfRevenueCodes) {
  test::Installation i(2024, 3, 5);
  auto with = [](Row r, const char* adm, const char* rasdd, bool credit) {
    r[credit ? "adm1" : "adm"] = adm;
    r[credit ? "rasdd1" : "rasdd"] = rasdd;
    return r;
  };
  const char* code = "10102010010000110";
  EXPECT_EQ(errors(i, {with(row("120510000", "140110110"), "182", code, false)}, 2024), QStringList{});
  EXPECT_EQ(errors(i, {with(row("120513000", "140110110"), "182", code, false)}, 2024),
            QStringList{"120513000/140110110: Аналитика кода счета по дебету не соответствует КОСГУ для кода БК из таблицы соответствия"});
  EXPECT_EQ(errors(i, {with(row("120211000", "140110130"), "182", code, true)}, 2024),
            QStringList{"120211000/140110130: КОСГУ кода счета по кредиту не соответствует КОСГУ для кода БК из таблицы соответствия"});
  EXPECT_EQ(errors(i, {with(row("120211000", "140110130"), "182", "10102010010000410", true)}, 2024), QStringList{});
  EXPECT_EQ(errors(i, {with(row("120211000", "140110130"), "999", code, true)}, 2024), QStringList{});
  // The list row carries the revenue codes in these checks.
  const QString path = i.dir.path() + QStringLiteral("/export.dbf");
  QFile::remove(path);
  Row r = with(with(row("120513000", "140110110"), "182", code, false), "182", "20705030100000180", true);
  r["dkd"] = "77";
  test::layTable(path, kFile, {r});
  const auto one = incorrectPostings(path, 2024, tables());
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].kod, QString::fromLatin1(code));
  EXPECT_EQ(one[0].kod1, QStringLiteral("20705030100000180"));
  EXPECT_EQ(one[0].dkd, QStringLiteral("77"));
  EXPECT_EQ(kosguLists(QStringLiteral(" 130 140"), QStringLiteral("150")).shortList, QStringLiteral("13,14,50"));
  EXPECT_EQ(kosguLists(QStringLiteral("000"), QStringLiteral("150")).fullList, QString());
}

// The classifiers of the demo database: the total KOSGU, the chart with its total accounts, the
// lists of the revenue codes.
TEST(Formot5Checks, ReadsTheClassifiers) {
  test::Installation i(2024, 3, 5);
  const CheckTables t = readCheckTables();
  EXPECT_TRUE(t.totalKosgu.contains(QStringLiteral("210")));
  EXPECT_FALSE(t.totalKosgu.contains(QStringLiteral("211")));
  EXPECT_TRUE(t.chart.contains(QStringLiteral("20211510")));
  EXPECT_TRUE(t.totalChart.contains(QStringLiteral("20211000")));
  EXPECT_FALSE(t.totalChart.contains(QStringLiteral("20211510")));
  ASSERT_TRUE(t.kosgu.contains(QStringLiteral("18210102010011000110")));
  EXPECT_EQ(t.kosgu.value(QStringLiteral("18210102010011000110")).fullList, QStringLiteral("110,110"));
}

}  // namespace
}  // namespace orve::exchange
