// The selective consolidation and the export tables of all districts computed from rows in memory.
#include "exchange/selective.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <map>
#include <set>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/core/codepage.h"
#include "platform/dbf/dbf.h"
#include "platform/testsupport/testsupport.h"

namespace orve::exchange {
namespace {

Decimal dec(const char* s) { return *Decimal::parse(std::string_view(s)); }

StoredRow row(const QString& krn, int u, const char* vo, const char* kod, const char* fm) {
  StoredRow r;
  r.krn = krn.leftJustified(8);
  r.u = u;
  r.vo = QString::fromLatin1(vo);
  r.kod = QString::fromLatin1(kod);
  r.fm = dec(fm);
  r.gm = dec(fm) * Decimal::fromInt(10);
  return r;
}

const char* const kExpense = "000 0104 0020400 500 211";
const char* const kRevenue = "000 1 01 02000 01 0000 110";
const char* const kGroup8 = "000 8 50 00000 00 0000 000";

// Each row of a table as "key:cell|cell|…" with its columns' names first.
QStringList shown(const query::CrossTable& t) {
  QStringList out{t.columns.join(QLatin1Char('|'))};
  for (const auto& r : t.rows) {
    QStringList cells;
    for (const Decimal& d : r.cells) cells << d.toString();
    out << rtrim(r.key) + QLatin1Char(':') + cells.join(QLatin1Char('|'));
  }
  return out;
}

// Budgets of the classifier × picked lines, by part, level and node: who is a row, what is 0 and
// what the total sums.
TEST(Selective, PairsAndBudgets) {
  const std::vector<Budget> budgets = {{QStringLiteral("1001    "), QStringLiteral("Район")},
                                       {QStringLiteral("10010001"), QStringLiteral("Первое")},
                                       {QStringLiteral("10010002"), QStringLiteral("Второе")},
                                       {QStringLiteral("1002    "), QStringLiteral("Молчащий")}};
  const std::vector<StoredRow> rows = {row("1001", 10, "2", kExpense, "100"), row("1001", 20, "1", kRevenue, "5"),
                                       row("1001", 30, "1", kGroup8, "9"),     row("10010001", 10, "2", kExpense, "30.004"),
                                       row("10010002", 20, "1", kRevenue, "7")};
  const std::vector<PickedLine> picked = {{10, kExpense, QStringLiteral("расх"), {}},
                                          {20, kRevenue, QStringLiteral("дох"), {}},
                                          {30, kGroup8, QStringLiteral("гр8"), {}}};
  struct Case {
    const char* what;
    QString node;
    int part, cd1;
    QStringList expected;  // empty: "Нет отчета."
  };
  const QString cols = QStringLiteral("C_00000010|C_00000020|C_00000030");
  const Case cases[] = {
      {"whole report, no node: every budget, silent ones as zeros", QString(), 1, 22,
       {cols, "00000000  ВСЕГО:130.00|12.00|9.00", "1001     Район:100.00|5.00|9.00", "10010001 Первое:30.00|0.00|0.00",
        "10010002 Второе:0.00|7.00|0.00", "1002     Молчащий:0.00|0.00|0.00"}},
      {"expenses: only budgets with the line", QString(), 3, 22,
       {cols, "00000000  ВСЕГО:130.00|0.00|0.00", "1001     Район:100.00|0.00|0.00", "10010001 Первое:30.00|0.00|0.00"}},
      {"revenues: group 8 never, the level as the code's", QString(), 2, 22,
       {cols, "00000000  ВСЕГО:0.00|12.00|0.00", "1001     Район:0.00|5.00|0.00", "10010002 Второе:0.00|7.00|0.00"}},
      {"revenues at 5 digits: the article ends in 000", QString(), 2, 7,
       {cols, "00000000  ВСЕГО:0.00|12.00|0.00", "1001     Район:0.00|5.00|0.00", "10010002 Второе:0.00|7.00|0.00"}},
      {"revenues at 3 digits: no code passes", QString(), 2, 4, {}},
      {"the root: districts only", QStringLiteral("10000000 Бюджеты"), 1, 22,
       {cols, "00000000  ВСЕГО:100.00|5.00|9.00", "1001     Район:100.00|5.00|9.00", "1002     Молчащий:0.00|0.00|0.00"}},
      {"a district: it and its settlements, the total over the settlements", QStringLiteral("1001    Район"), 1, 22,
       {cols, "00000000  ВСЕГО:30.00|7.00|0.00", "1001     Район:100.00|5.00|9.00", "10010001 Первое:30.00|0.00|0.00",
        "10010002 Второе:0.00|7.00|0.00"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ReportChoice how;
    how.part = c.part;
    how.cd1 = c.cd1;
    const Selective s = consolidateSelected(rows, budgets, picked, selectiveChoice(c.node, 1, 1, QString()), how);
    if (c.expected.isEmpty()) {
      EXPECT_EQ(s.refusal, QStringLiteral("Нет отчета."));
      continue;
    }
    const QStringList got = shown(s.table);
    EXPECT_EQ(got, c.expected) << got.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(s.captions, (QStringList{"расх", "дох", "гр8"}));
  }
  // The right click: five-digit keys, whole numbers, the annual plan when asked.
  ReportChoice how;
  how.right = true;
  how.amount = Amount::Annual;
  const Selective s = consolidateSelected(rows, budgets, picked, selectiveChoice(QString(), 1, 1, QString()), how);
  EXPECT_EQ(shown(s.table).mid(0, 2), (QStringList{"C_00010|C_00020|C_00030", "00000000  ВСЕГО:1300|120|90"}));
  // In a regional branch with no node the own code's budgets are taken.
  const Selective branch = consolidateSelected(rows, budgets, picked, selectiveChoice(QString(), 2, 1, QStringLiteral("1001")), ReportChoice{});
  EXPECT_EQ(branch.table.rows.size(), 4u);
}

// The picked lines are the marked ones in line order, a blank short name read as the line number.
TEST(Selective, PickedLines) {
  const std::vector<ListLine> list = {{30, "c", "", "", "»"}, {10, "a", "", "Итог", "x"}, {20, "b", "", "", " "}};
  const std::vector<PickedLine> p = pickedLines(list);
  ASSERT_EQ(p.size(), 2u);
  EXPECT_EQ(p[0].u, 10);
  EXPECT_EQ(p[0].krim, QStringLiteral("Итог"));
  EXPECT_EQ(p[1].krim, QString(18, QLatin1Char(' ')) + QStringLiteral("30"));
}

// The export of all reports: 30 districts with settlements and 3 above "1030"; sheets only for
// districts with settlement rows up to 1030, the summary of every district with the region's own
// pair, the excluded lines and the scheme's kind 9 nowhere, totals exact.
TEST(Selective, ExportOfAllReportsIsExact) {
  const std::vector<SchemeLine> scheme = {{10, "2", kExpense, "Расходы"}, {20, "1", kRevenue, "Доходы"}, {40, "2", "", "Без кода"},
                                          {50, "9", "000 9999", "Вид 9"},   {9800, "2", "000 9800", "a"},   {9810, "2", "000 9810", "b"},
                                          {10840, "2", "000 10840", "c"},   {10850, "2", "000 10850", "d"}};
  std::vector<StoredRow> rows;
  std::map<int, int64_t> kopecks;  // districts' own fm by line
  for (int d = 1001; d <= 1033; ++d) {
    const QString district = QString::number(d);
    for (int s = 0; s <= 3; ++s) {
      if (d == 1005 && s > 0) continue;  // a district whose settlements sent nothing
      const QString krn = s == 0 ? district : district + QString::number(s).rightJustified(4, QLatin1Char('0'));
      for (int u : {10, 20, 40, 50, 9800, 9810, 10840, 10850, 70}) {
        const int64_t k = d * 7 + s * 13 + u + 1;  // kopecks, different everywhere
        StoredRow r = row(krn, u, u == 20 ? "1" : "2", u == 40 ? "" : u == 20 ? kRevenue : kExpense, "0");
        if (u >= 50 && u != 70) r.kod = QStringLiteral("000 %1").arg(u);
        r.fm = Decimal::fromInt(k, 2);
        rows.push_back(r);
        if (s == 0) kopecks[u] += k;
      }
    }
  }
  RegionRow own{10, "2", kExpense, {}, {}, {}, "Расходы", dec("1000.50"), dec("200.25")};
  const std::vector<ExportTable> files = exportReports(rows, {own}, scheme, Amount::Cash, 2);
  QStringList names;
  for (const ExportTable& e : files) names << e.name;
  QStringList expected;
  for (int d = 1001; d <= 1030; ++d)
    if (d != 1005) expected << QStringLiteral("q%1").arg(d);
  expected << QStringLiteral("q1000");
  EXPECT_EQ(names, expected);
  const ExportTable& q1001 = files.front();
  EXPECT_EQ(q1001.table.columns, (QStringList{"C_0000", "C_10010001", "C_10010002", "C_10010003"}));
  const ExportTable& sum = files.back();
  ASSERT_EQ(sum.table.columns.size(), 36);
  EXPECT_EQ(sum.table.columns.mid(0, 4), (QStringList{"C_0000", "C_0001", "C_0002", "C_1001"}));
  EXPECT_EQ(sum.table.columns.last(), QStringLiteral("C_1033"));
  // Rows: lines 10, 20 and 40 ("Нет"), in line order; nothing of 50, 70 or the four excluded.
  for (const ExportTable& e : files) {
    QStringList keys;
    for (const auto& r : e.table.rows) keys << rtrim(r.key);
    EXPECT_EQ(keys, (QStringList{kExpense, kRevenue, "Нет"})) << e.name.toStdString();
    EXPECT_EQ(e.names, (std::vector<QString>{"Расходы", "Доходы", "Без кода"}));
  }
  const std::map<int, size_t> rowOf = {{10, 0}, {20, 1}, {40, 2}};
  for (const auto& [u, r] : rowOf) {
    const Decimal total = sum.table.rows[r].cells[2];
    EXPECT_EQ(total, Decimal::fromInt(kopecks[u], 2)) << u;
  }
  EXPECT_EQ(sum.table.rows[0].cells[0], dec("1000.50"));
  EXPECT_EQ(sum.table.rows[0].cells[1], dec("200.25"));
  // The district file's total is its settlements' sum.
  const int64_t settlements = (1001 * 7 + 13 + 11) + (1001 * 7 + 26 + 11) + (1001 * 7 + 39 + 11);
  EXPECT_EQ(q1001.table.rows[0].cells[0], Decimal::fromInt(settlements, 2));
  // No district report: no summary.
  std::vector<StoredRow> onlySettlements;
  for (const StoredRow& r : rows)
    if (rtrim(r.krn).size() == 8) onlySettlements.push_back(r);
  const std::vector<ExportTable> none = exportReports(onlySettlements, {own}, scheme, Amount::Cash, 2);
  EXPECT_NE(none.back().name, QStringLiteral("q1000"));
  // A cancel at the fifth district: nothing.
  int steps = 0;
  EXPECT_TRUE(exportReports(rows, {own}, scheme, Amount::Cash, 2, [&](qsizetype, qsizetype) { return ++steps < 5; }).empty());
  EXPECT_EQ(steps, 5);
}

// The export of all reference tables: district files without kind 9 or a blank kind, the
// summary with every kind of the districts' own tables and the region's table but kinds 1 and 9.
TEST(Selective, ExportOfReferenceTables) {
  auto ref = [](const char* krn, const char* vo, const char* ctr, const char* fm) {
    StoredRow r = row(QString::fromLatin1(krn), 1, vo, "", fm);
    r.ctr = QString::fromLatin1(ctr);
    r.kodsp = QStringLiteral("0104");
    r.kodso1 = QStringLiteral("211");
    r.im = QStringLiteral("Строка ") + QString::fromLatin1(ctr);
    return r;
  };
  const std::vector<StoredRow> rows = {ref("10010001", "2", "010", "10.6"), ref("10010002", "9", "090", "5"),
                                       ref("10010002", "", "100", "4"),     ref("1001", "9", "090", "3"),
                                       ref("1001", "", "100", "2.4"),       ref("1001", "2", "010", "1")};
  const std::vector<RegionRow> own = {{0, "1", {}, "001", "0104", "211", "Вид 1", dec("9"), dec("9")},
                                      {0, "2", {}, "010", "0104", "211", "Строка 010", dec("50.2"), dec("20")}};
  const std::vector<ExportTable> files = exportReferences(rows, own);
  auto key = [](const char* ctr) { return QString::fromLatin1(ctr) + QStringLiteral("0104").leftJustified(30) + QStringLiteral("211"); };
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(shown(files[0].table), (QStringList{"C_0000|C_10010001", key("010") + ":11|11"}));
  EXPECT_EQ(files[0].names, (std::vector<QString>{"Строка 010"}));
  EXPECT_EQ(shown(files[1].table),
            (QStringList{"C_0000|C_0001|C_0002|C_1001", key("010") + ":50|20|1|1", key("090") + ":0|0|3|3", key("100") + ":0|0|2|2"}));
}

// The selective list of the database: two workstations closing their lists at once leave one of
// the two lists whole; one holding it open keeps it; a writer killed at any moment leaves the
// earlier list or its whole new one.
TEST(Selective, TheListFileFromTwoWorkstationsAndAKilledOne) {
  orve::test::TempDir dir;
  const QString path = dir.file("monitor.dbf");
  const std::vector<DbfField> fields = {DbfField::N("u", 6), DbfField::C("kod", 30), DbfField::C("im", 40), DbfField::C("krim", 20),
                                        DbfField::C("pri", 1)};
  auto list = [&](int n, const char* krim) {
    std::vector<ListLine> l;
    for (int i = 1; i <= n; ++i) l.push_back({i, QString::fromLatin1(kExpense), QString(), QString::fromLatin1(krim), QStringLiteral("»")});
    storeList(path, fields, l);
  };
  auto shape = [&] {
    std::set<QString> krims;
    int n = 0;
    auto t = DbfTable::open(path, OpenMode::ReadOnly);
    t->scan([&](const DbfRecord& r) {
      ++n;
      krims.insert(rtrim(r.get(QStringLiteral("krim")).text()));
      return true;
    });
    QStringList k(krims.begin(), krims.end());
    return QString::number(n) + QLatin1Char('x') + k.join(QLatin1Char(','));
  };
  list(3, "a");
  EXPECT_TRUE(orve::test::inProcesses(2, [&] {
    const char* me = getpid() % 2 ? "odd" : "even";
    for (int round = 0; round < 20; ++round) {
      try {
        list(200, me);
      } catch (const FileInUse&) {
        usleep(1000);
      }
    }
  }));
  EXPECT_TRUE(shape() == "200xodd" || shape() == "200xeven") << shape().toStdString();
  {
    orve::test::HeldElsewhere other([&] {
      static std::unique_ptr<DbfTable> t;
      t = DbfTable::open(path, OpenMode::Shared);
    });
    EXPECT_THROW(list(5, "held"), FileInUse);
  }
  EXPECT_NE(shape(), QStringLiteral("5xheld"));
  for (int delay : {0, 2, 5, 10}) {
    list(3, "a");
    const pid_t pid = fork();
    if (pid == 0)
      for (;;) list(30000, "b");
    usleep(useconds_t(delay * 1000));
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    const QString s = shape();
    EXPECT_TRUE(s == "3xa" || s == "30000xb") << delay << " " << s.toStdString();
  }
}

TEST(Selective, TitlesAndNames) {
  TitleParts t{QStringLiteral("03"), QStringLiteral("апреля"), 2024, 1, false};
  EXPECT_EQ(exportTitle(t, Amount::Cash), QStringLiteral("Свод отчетов на 1 апреля 2024 г. Кассовое исполнение. "));
  EXPECT_EQ(exportName(Amount::Cash, t.m2), QStringLiteral("ОТЧЕТ_03"));
  EXPECT_EQ(exportName(Amount::Annual, t.m2), QStringLiteral("ПЛ_ГОД_03"));
  EXPECT_EQ(exportName(Amount::Current, t.m2), QStringLiteral("ПЛ_КВ_03"));
  TitleParts dec12{QStringLiteral("12"), QStringLiteral("января"), 2024, 1000, false};
  EXPECT_EQ(exportTitle(dec12, Amount::Annual), QStringLiteral("Свод отчетов на 1 января 2025 г. Годовые назначения. "));
  EXPECT_EQ(referenceExportTitle(dec12), QStringLiteral("Свод справочных таблиц на 1 января 2025 г. "));
}

}  // namespace
}  // namespace orve::exchange
