/*
 * Checks crossTabulate, which turns triples of row key, column key and amount into one table with
 * a cell for each pair. The first test holds small inputs against tables written out by hand, down
 * to the printed form of each cell; the second holds a large random input against sums kept in
 * nested maps. It then lets the progress callback refuse, which must give an empty table and raise
 * the flag.
 */
#include "platform/query/crosstab.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

namespace orve::query {
namespace {

Decimal dec(const char* s) { return *Decimal::parse(std::string_view(s)); }

struct Case {
  const char* what;
  std::vector<CrossInput> in;
  QStringList columns;
  std::vector<std::pair<QString, std::vector<const char*>>> rows;
};

TEST(CrossTabulate, Cases) {
  // Column keys are trimmed and sorted as texts, so C_10 stands before C_2. Cells print with a
  // common length of fraction: 0.1 + 0.2 + 0.000 gives 0.300, and 1 becomes 1.00 beside 3.25.
  const std::vector<Case> cases = {
      {"empty input", {}, {}, {}},
      {"any order, keys ascending, total first, missing pairs zero",
       {{"b", "1001", dec("2.50")}, {"a", " 1031 ", dec("1")}, {"a", "00000000", dec("3.25")}, {"b", "00000000", dec("2.5")}},
       {"C_00000000", "C_1001", "C_1031"},
       {{"a", {"3.25", "0.00", "1.00"}}, {"b", {"2.50", "2.50", "0.00"}}}},
      {"two inputs of one pair summed exactly",
       {{"x", "1", dec("0.1")}, {"x", "1", dec("0.2")}, {"x", "1 ", dec("0.000")}},
       {"C_1"},
       {{"x", {"0.300"}}}},
      {"cp1251 order: blank before digit before letter",
       {{"Б", "2", dec("1")}, {"  9", "10", dec("1")}, {"А", "2", dec("-1")}},
       {"C_10", "C_2"},
       {{"  9", {"1", "0"}}, {"А", {"0", "-1"}}, {"Б", {"0", "1"}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const CrossTable t = crossTabulate(QStringLiteral("rasd"), c.in);
    EXPECT_EQ(t.keyName, QStringLiteral("rasd"));
    EXPECT_EQ(t.columns, c.columns);
    ASSERT_EQ(t.rows.size(), c.rows.size());
    for (size_t i = 0; i < c.rows.size(); ++i) {
      EXPECT_EQ(t.rows[i].key, c.rows[i].first);
      ASSERT_EQ(t.rows[i].cells.size(), c.rows[i].second.size());
      for (size_t j = 0; j < c.rows[i].second.size(); ++j)
        EXPECT_EQ(t.rows[i].cells[j].toString(), QString::fromLatin1(c.rows[i].second[j])) << i << "," << j;
    }
  }
  EXPECT_EQ(CrossTable::keyOf(QStringLiteral("C_10010002")), QStringLiteral("10010002"));
}

// Against a plain map over shuffled input: same rows, order and exact sums.
TEST(CrossTabulate, SameAsPlainComputation) {
  std::mt19937 rng(7);
  std::vector<CrossInput> in;
  std::map<QString, std::map<QString, Decimal>> plain;
  for (int i = 0; i < 20000; ++i) {
    // Padding to eight places makes text order equal number order, so the plain map iterates in
    // the order expected of the table. 300 by 40 keys give 12000 pairs for 20000 inputs, so many
    // pairs get several amounts.
    const QString r = QString::number(rng() % 300).rightJustified(8, QLatin1Char(' '));
    const QString c = QString::number(1000 + rng() % 40);
    const Decimal v = Decimal::fromInt(static_cast<int64_t>(rng() % 2000000) - 1000000, 2);
    in.push_back({r, c, v});
    plain[r][c] += v;
  }
  std::shuffle(in.begin(), in.end(), rng);
  int calls = 0;
  const CrossTable t = crossTabulate(QStringLiteral("k"), in, [&](qsizetype, qsizetype) { return ++calls > 0; });
  EXPECT_GT(calls, 0);
  ASSERT_EQ(t.rows.size(), plain.size());
  size_t i = 0;
  for (const auto& [r, cols] : plain) {
    EXPECT_EQ(t.rows[i].key, r);
    // Goes through the pairs the map has; cells without input are covered by the cases above.
    for (const auto& [c, v] : cols) EXPECT_EQ(t.rows[i].cells[static_cast<size_t>(t.column("C_" + c))], v);
    ++i;
  }
  bool cancelled = false;
  const CrossTable none = crossTabulate(QStringLiteral("k"), in, [](qsizetype, qsizetype) { return false; }, &cancelled);
  EXPECT_TRUE(cancelled);
  EXPECT_TRUE(none.rows.empty());
}

}  // namespace
}  // namespace orve::query
