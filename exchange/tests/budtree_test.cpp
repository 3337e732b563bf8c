// The tree of lower budgets and the month's transferred sums.
#include <gtest/gtest.h>

#include <random>

#include "exchange/budtree.h"
#include "exchange/formotra.h"
#include "exchange/formvars.h"
#include "exchange/tests/fixture.h"

namespace orve::exchange {
namespace {

using test::dec;

std::vector<Budget> budgets(std::initializer_list<std::pair<const char*, const char*>> rows) {
  std::vector<Budget> out;
  for (const auto& [k, o] : rows) out.push_back({QString::fromUtf8(k).leftJustified(8), QString::fromUtf8(o)});
  return out;
}

QStringList lines(const TreeModel& m) {
  QStringList out;
  for (const ui::TreeNode& n : m.nodes) out << n.parent + QStringLiteral(" > ") + n.key + QStringLiteral(" : ") + n.text;
  return out;
}

TEST(BudgetTree, NodesAtTheCentreAndAtABranch) {
  const auto b = budgets({{"1001", "Район один "}, {"10010001", "Поселение"}, {"1002", "Район два"}, {"2001", "Город"}});
  const QHash<QString, Decimal> sums = {{QStringLiteral("1001"), dec("1234.5")}, {QStringLiteral("1002"), dec("0")}};
  const TreeModel centre = treeModel(b, &sums, false);
  EXPECT_EQ(lines(centre), (QStringList{
                               " > 10000000 Бюджеты : НИЖЕСТОЯЩИЕ БЮДЖЕТЫ.",
                               "10000000 Бюджеты > 1001    Район один : 1001    Район один 1234.50",
                               "1001    Район один > 10010001Поселение : 10010001Поселение",
                               "10000000 Бюджеты > 1002    Район два : 1002    Район два",
                               " > 20000000 Бюджеты : НИЖЕСТОЯЩИЕ БЮДЖЕТЫ.",
                               "20000000 Бюджеты > 2001    Город : 2001    Город",
                           }));
  EXPECT_EQ(centre.root, QStringLiteral("20000000 Бюджеты"));
  EXPECT_EQ(centre.selected, centre.root);
  // Without the centre's sums the texts are the keys; a branch selects its last district.
  const TreeModel branch = treeModel(b, nullptr, true);
  EXPECT_EQ(branch.nodes[1].text, branch.nodes[1].key);
  EXPECT_EQ(branch.selected, QStringLiteral("2001    Город"));
  EXPECT_TRUE(branch.expanded.contains(QStringLiteral("2001    Город")));
  // A settlement before every district of its root sits under the root; an empty classifier
  // gives no node and no selection.
  const TreeModel early = treeModel(budgets({{"10000001", "Рано"}, {"1001", "Район"}}), nullptr, false);
  EXPECT_EQ(early.nodes[1].parent, QStringLiteral("10000000 Бюджеты"));
  const TreeModel none = treeModel({}, nullptr, true);
  EXPECT_TRUE(none.nodes.empty());
  EXPECT_TRUE(none.selected.isEmpty());
}

TEST(BudgetTree, ClassifierReadInKeyOrderWithoutDeletedRows) {
  orve::test::TempDir dir;
  test::layTable(dir.file("tsp2.dbf"), {DbfField::C("krn", 8), DbfField::C("org", 30)},
                 {{{"krn", "1002"}, {"org", "Б"}}, {{"krn", "10010001"}, {"org", "П"}}, {{"krn", "1001"}, {"org", "А"}},
                  {{"krn", "1003"}, {"org", "удалён"}}});
  DbfTable::open(dir.file("tsp2.dbf"), OpenMode::Exclusive)->setDeleted(4, true);
  QStringList keys;
  for (const Budget& b : readBudgets(dir.file("tsp2.dbf"))) keys << b.krn + b.org;
  EXPECT_EQ(keys, (QStringList{"1001    А", "10010001П", "1002    Б"}));
}

// Over a generated month of postings, each budget's sum is what an independent count in integer
// kopecks gives: the report month's debits minus credits of the accumulation account with the
// budget's organisations, earlier months, the statement account of the branches, organisations
// without a budget code and deleted postings left out.
TEST(TransferredSums, TieOutInKopecks) {
  test::Installation inst(2024, 3, 0);
  const QString acc = QString::fromLatin1(kAccumulation);
  shell::vvvrcht = QStringLiteral("40101810000000000001");
  shell::vvvnomb = QStringLiteral("009");
  std::vector<test::Row> orgs;
  for (int i = 0; i < 30; ++i)
    orgs.push_back({{"nrs", QStringLiteral("4020481000000000%1").arg(i, 4, 10, QLatin1Char('0'))}, {"nomb", "001"},
                    {"krn", i < 27 ? QStringLiteral("%1").arg(1001 + i) : QString()}, {"org", QStringLiteral("Орг %1").arg(i)}});
  inst.replaceRows(QStringLiteral("bsporg1"), orgs);
  std::mt19937 rng(7);
  std::map<QString, int64_t> expected;
  std::vector<test::Row> postings;
  std::vector<int> deleted;
  const QString other = QStringLiteral("120211000");
  for (int i = 0; i < 10000; ++i) {
    const int org = int(rng() % 30), month = 1 + int(rng() % 3);
    const int64_t kop = int64_t(rng() % 5000000);
    const bool debit = rng() % 2 == 0, branch = rng() % 10 == 0, unrelated = rng() % 8 == 0, gone = rng() % 25 == 0;
    test::Row r{{"dv", QDate(2024, month, 1 + int(rng() % 28))},
                {"nd", unrelated ? other : (debit ? acc : other)},
                {"nk", unrelated ? other : (debit ? other : acc)},
                {"sumst", Decimal::fromInt(kop, 2)},
                {"nrs", orgs[size_t(org)].at("nrs")},
                {"nomb", QStringLiteral("001")},
                {"chet", branch ? shell::vvvrcht.get() : QStringLiteral("40101810000000000002")},
                {"nbank", branch ? shell::vvvnomb.get() : QStringLiteral("009")}};
    if (gone) deleted.push_back(i);
    postings.push_back(r);
    if (gone || branch || unrelated || org >= 27 || month != 3) continue;
    expected[QString::number(1001 + org)] += debit ? kop : -kop;
  }
  inst.replaceRows(QStringLiteral("td01"), postings);
  {
    auto t = DbfTable::open(inst.table(QStringLiteral("td01")), OpenMode::Exclusive);
    const uint32_t first = t->recordCount() - uint32_t(postings.size()) + 1;
    for (int d : deleted) t->setDeleted(first + uint32_t(d), true);
  }
  vids = 3;
  otraakk = acc;
  const QHash<QString, Decimal> sums = transferredSums({inst.table(QStringLiteral("td01")), inst.table(QStringLiteral("bsporg1")), 3,
                                                        acc, shell::vvvrcht.get(), shell::vvvnomb.get()});
  EXPECT_EQ(sums.size(), 27);
  for (const auto& [krn, kop] : expected) EXPECT_EQ(sums.value(krn), Decimal::fromInt(kop, 2)) << krn.toStdString();
  // The work tables the tree leaves: q00 gives the click its sum.
  treeRas();
  const auto& [krn, kop] = *expected.begin();
  EXPECT_EQ(sumOf(inst.station("q00.dbf"), krn), Decimal::fromInt(kop, 2));
  EXPECT_EQ(sumOf(inst.station("q01.dbf"), krn), Decimal::fromInt(kop, 2));
  // Cancelled in its progress window: the tree comes without sums.
  inst.ui.cancelProgressAtStep(1);
  shell::vvvobf = 1;
  const TreeModel m = treeRas();
  EXPECT_TRUE(sumOf(inst.station("q00.dbf"), krn).isZero());
  for (const ui::TreeNode& n : m.nodes) EXPECT_TRUE(n.parent.isEmpty() || n.text == n.key) << n.text.toStdString();
}

}  // namespace
}  // namespace orve::exchange
