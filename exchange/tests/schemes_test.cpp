// The totals of the two report schemes and the balance test, on small sets of lines.
#include <gtest/gtest.h>

#include "exchange/schemes.h"
#include "exchange/tests/fixture.h"

namespace orve::exchange {
namespace {

using test::dec;

// One scheme line written compactly: the three amounts as text, and only those itog columns that
// hold a code.
struct Src {
  int u;
  const char* gm;
  const char* tm;
  const char* fm;
  std::vector<std::pair<int, const char*>> itog;  // column (1..15), code
  const char* vidbud = "";
};

std::vector<Line> lines428(const std::vector<Src>& src) {
  std::vector<Line> out;
  for (const Src& s : src) {
    Line l;
    l.u = s.u;
    l.a = {dec(s.gm), dec(s.tm), dec(s.fm)};
    // Columns are numbered from 1 in the cases and from 0 in the array, so {2, "-105"} lands in
    // itog[1].
    for (const auto& [col, code] : s.itog) l.itog[size_t(col - 1)] = dec(code);
    l.vidbud = QString::fromLatin1(s.vidbud);
    out.push_back(l);
  }
  return out;
}

QString amounts(const std::vector<Line>& lines, int u) {
  for (const Line& l : lines)
    if (l.u == u) return l.a.gm.toString(2) + QLatin1Char('|') + l.a.tm.toString(2) + QLatin1Char('|') + l.a.fm.toString(2);
  return QStringLiteral("<none>");
}

TEST(TotalsByCodes, ColumnsSignsAndOrderOfColumns) {
  struct Case {
    const char* what;
    std::vector<Src> lines;
    int target;
    const char* expected;
  };
  const std::vector<Case> cases = {
      {"105.13 adds annual and current; the cash column comes from the other source",
       {{1, "10", "20", "30", {{1, "105.13"}}}, {2, "1", "2", "3", {{1, "105.20"}}}, {105, "9", "9", "9", {}}},
       105, "10.00|20.00|3.00"},
      {"-105.13 subtracts them",
       {{1, "10", "20", "30", {{1, "-105.13"}}}, {105, "9", "9", "9", {}}}, 105, "-10.00|-20.00|0.00"},
      {"-105 in itog2 subtracts all three",
       {{1, "10", "20", "30", {{2, "-105"}}}, {105, "9", "9", "9", {}}}, 105, "-10.00|-20.00|-30.00"},
      {".03 and .10 as .00 and .13", {{1, "1", "2", "4", {{1, "7.03"}}}, {2, "10", "20", "40", {{1, "7.10"}}}, {7, "", "", "", {}}},
       7, "11.00|22.00|4.00"},
      {".23 takes the cash column only", {{1, "10", "20", "30", {{1, "7.23"}}}, {7, "", "", "", {}}}, 7, "0.00|0.00|30.00"},
      {".50 contributes nothing", {{1, "10", "20", "30", {{1, "7.50"}}}, {2, "1", "1", "1", {{1, "7"}}}, {7, "", "", "", {}}},
       7, "1.00|1.00|1.00"},
      {"A into B by itog1, B into C by itog2: C gets A's value",
       {{1, "5", "6", "7", {{1, "2"}}}, {2, "100", "100", "100", {{2, "3"}}}, {3, "", "", "", {}}}, 3, "5.00|6.00|7.00"},
      {"both in itog1: C gets B's value from before",
       {{1, "5", "6", "7", {{1, "2"}}}, {2, "100", "100", "100", {{1, "3"}}}, {3, "", "", "", {}}}, 3, "100.00|100.00|100.00"},
      {"a target with vidbud keeps its typed amounts",
       {{1, "5", "6", "7", {{1, "3"}}}, {3, "1", "2", "3", {}, "1"}}, 3, "1.00|2.00|3.00"},
      {"sources that net to 0 give 0", {{1, "5", "6", "7", {{1, "3"}}}, {2, "5", "6", "7", {{1, "-3"}}}, {3, "8", "8", "8", {}}},
       3, "0.00|0.00|0.00"},
  };
  for (const Case& c : cases) {
    // Built anew for each case because the totals are written into the lines themselves.
    std::vector<Line> l = lines428(c.lines);
    totalsByCodes(l);
    EXPECT_EQ(amounts(l, c.target), QString::fromLatin1(c.expected)) << c.what;
  }
}

struct L3 {
  int u;
  const char* vo;
  const char* kod;
  const char* gm;
  const char* tm;
  const char* fm;
};

std::vector<Line> lines3n(const std::vector<L3>& src) {
  std::vector<Line> out;
  for (const L3& s : src) {
    Line l;
    l.u = s.u;
    l.vo = QString::fromLatin1(s.vo);
    l.kod = QString::fromLatin1(s.kod);
    l.a = {dec(s.gm), dec(s.tm), dec(s.fm)};
    out.push_back(l);
  }
  return out;
}

// The parameters put zn before gr, while Term holds gr before zn, so the two are swapped in the
// braces. uf is the level, nf the result line and u the source line; form "50" is the default
// because only its rows count in the totals.
Term term(int uf, int nf, int u, const char* zn = "", const char* gr = "", const char* isk = "", const char* form = "50") {
  return {QString::fromLatin1(form), uf, nf, u, QString::fromLatin1(gr), QString::fromLatin1(zn), QString::fromLatin1(isk), {}};
}

TEST(TotalsByLevels, LevelsTermsAndSections) {
  // Lines 1 and 2 typed, 10 and 20 results, 30 a further line.
  const std::vector<L3> base = {{1, "1", "000 1 01", "10", "20", "30"},
                                {2, "1", "000 1 02", "1", "2", "3"},
                                {10, "1", "000 1 00", "7", "7", "7"},
                                {20, "1", "000 8 00", "0", "0", "0"}};
  struct Case {
    const char* what;
    std::vector<Term> terms;
    int line;
    const char* expected;
  };
  const std::vector<Case> cases = {
      {"a level-2 term on a level-1 result uses the result", {term(1, 10, 1), term(1, 10, 2), term(2, 20, 10)}, 20,
       "11.00|22.00|33.00"},
      {"the same term at level 1 sees the result before it is made: nothing",
       {term(1, 10, 1), term(1, 10, 2), term(1, 20, 10)}, 20, "0.00|0.00|0.00"},
      {"zn \"-\" subtracts", {term(1, 10, 1), term(1, 10, 2, "-")}, 10, "9.00|18.00|27.00"},
      {"a term on column FC adds nothing", {term(1, 10, 1), term(1, 10, 2, "", "fc")}, 10, "10.00|20.00|30.00"},
      {"a term on column FK adds nothing", {term(1, 10, 1, "", "FK")}, 10, "0.00|0.00|0.00"},
      {"a term with isk is left out", {term(1, 10, 1), term(1, 10, 2, "", "", "x")}, 10, "10.00|20.00|30.00"},
      {"terms of the reference table's form do not count", {term(1, 10, 1), term(1, 10, 2, "", "", "", "51")}, 10,
       "10.00|20.00|30.00"},
      {"a typed source keeps its amounts", {term(1, 10, 1)}, 1, "10.00|20.00|30.00"},
  };
  for (const Case& c : cases) {
    std::vector<Line> l = lines3n(base);
    // True tells that there were usable formula rows, which holds here even where some of the
    // terms are left out.
    EXPECT_TRUE(totalsByLevels(l, c.terms)) << c.what;
    EXPECT_EQ(amounts(l, c.line), QString::fromLatin1(c.expected)) << c.what;
  }
}

TEST(TotalsByLevels, ExpenseSectionsAndNoFormulas) {
  // Codes 0100 and 0200 are section lines, and 0102, 0104 and 0201 the lines under them. The first
  // section must come to 1 + 10, 2 + 0 and 3 + 0.
  const std::vector<L3> base = {{1, "1", "000 1 01", "10", "20", "30"},
                                {5, "2", "0100", "99", "99", "99"},
                                {6, "2", "0102", "1", "2", "3"},
                                {7, "2", "0104", "10", "0", "0"},
                                {8, "2", "0200", "5", "5", "5"},
                                {9, "2", "0201", "0", "0", "0"}};
  std::vector<Line> l = lines3n(base);
  ASSERT_TRUE(totalsByLevels(l, {term(1, 50, 1)}));
  EXPECT_EQ(amounts(l, 5), QStringLiteral("11.00|2.00|3.00"));  // typed 99 replaced by its section's sum
  EXPECT_EQ(amounts(l, 8), QStringLiteral("0.00|0.00|0.00"));   // a section whose lines carry nothing
  // No formula rows of form "50": nothing changes, the section lines included.
  std::vector<Line> same = lines3n(base);
  // Neither row is usable: the first belongs to form "51", the second has form "50" but level 0.
  // The call returns false and leaves the lines as typed.
  EXPECT_FALSE(totalsByLevels(same, {term(1, 5, 1, "", "", "", "51"), term(0, 5, 1)}));
  EXPECT_EQ(amounts(same, 5), QStringLiteral("99.00|99.00|99.00"));
}

TEST(BalanceTest, ByScheme) {
  struct Case {
    const char* what;
    Scheme scheme;
    std::vector<L3> lines;
    bool planShown;
    bool expected;
  };
  const std::vector<Case> cases = {
      {"no balance line", Scheme::F428, {{1, "1", "", "5", "5", "5"}}, true, true},
      {"the first vo 9 line of tsp428 counts",
       Scheme::F428, {{1, "9", "", "0", "0", "0"}, {2, "9", "", "0", "0", "4"}}, true, true},
      {"fm 0 with gm 5 is out of balance", Scheme::F428, {{1, "9", "", "5", "0", "0"}}, false, false},
      {"tsp3n: line 90000", Scheme::F3n, {{1, "9", "", "0", "0", "4"}, {90000, "", "", "0", "0", "0"}}, true, true},
      {"tsp3n: fm not 0", Scheme::F3n, {{90000, "", "", "0", "0", "0.01"}}, false, false},
      {"tsp3n: gm 5 with the plan shown", Scheme::F3n, {{90000, "", "", "5", "0", "0"}}, true, false},
      {"tsp3n: gm 5 with the plan left out", Scheme::F3n, {{90000, "", "", "5", "0", "0"}}, false, true},
  };
  for (const Case& c : cases) EXPECT_EQ(inBalance(lines3n(c.lines), c.scheme, c.planShown), c.expected) << c.what;
}

// The scheme and the formula table read from their files, deleted rows and missing fields aside.
TEST(SchemeTables, ReadByFieldName) {
  orve::test::TempDir dir;
  // The table has no tm or fm and just one of the itog columns, so the reader must find fields by
  // name and cope with absent ones.
  test::layTable(dir.file("tsp428.dbf"),
                 {DbfField::N("u", 5), DbfField::C("vo", 1), DbfField::C("kod", 30), DbfField::N("itog2", 8, 2),
                  DbfField::C("vidbud", 1), DbfField::N("gm", 16, 2)},
                 {{{"u", 105}, {"vo", "1"}, {"itog2", dec("-7.13")}, {"gm", dec("1.5")}}, {{"u", 7}}});
  {
    auto t = DbfTable::open(dir.file("tsp428.dbf"), OpenMode::Exclusive);
    t->setDeleted(2, true);
    const std::vector<Line> l = readLines(*t);
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0].u, 105);
    // The field itog2 belongs at index 1, with its sign and fraction kept exactly, since both are
    // part of the code.
    EXPECT_EQ(l[0].itog[1], dec("-7.13"));
    EXPECT_EQ(l[0].a.gm, dec("1.5"));
    // There is no fm field in this table, and the amount must then read as zero.
    EXPECT_TRUE(l[0].a.fm.isZero());
  }
  test::layTable(dir.file("contfint.dbf"),
                 {DbfField::C("f5051", 2), DbfField::N("uf", 2), DbfField::N("nf", 6), DbfField::N("u", 6), DbfField::C("gr", 2),
                  DbfField::C("zn", 1), DbfField::C("isk", 1)},
                 {{{"f5051", "50"}, {"uf", 1}, {"nf", 10}, {"u", 1}, {"zn", "-"}}});
  auto f = DbfTable::open(dir.file("contfint.dbf"), OpenMode::Shared);
  const std::vector<Term> terms = readTerms(*f);
  ASSERT_EQ(terms.size(), 1u);
  EXPECT_EQ(terms[0].nf, 10);
  EXPECT_EQ(terms[0].zn, QStringLiteral("-"));
}

}  // namespace
}  // namespace orve::exchange
