// The pages and the main grid: column sets and their changes between pages, page filters,
// saved layouts, colour rules, and what the grid does on moves.
#include <QDir>
#include <gtest/gtest.h>

#include "platform/core/paths.h"
#include "platform/engine/cursor.h"
#include "platform/mem/memfile.h"
#include "platform/testsupport/testsupport.h"
#include "shell/state.h"
#include "statement/grid.h"
#include "statement/pages.h"
#include "statement/posting.h"

namespace orve::statement {
namespace {

// Column numbers start at 1, as in the names Column1, Column2 and so on, so all(3) is {1, 2, 3}.
std::vector<int> all(int n) {
  std::vector<int> v;
  for (int i = 1; i <= n; ++i) v.push_back(i);
  return v;
}

// Each number is erased by value, not by position, so the result does not depend on the order of
// the list, and a number that is absent changes nothing.
std::vector<int> without(std::vector<int> v, std::initializer_list<int> gone) {
  for (int g : gone) std::erase(v, g);
  return v;
}

// Columns put back land at the end, so the sets are compared sorted wherever the order is not what
// is being tested.
std::vector<int> sorted(std::vector<int> v) {
  std::sort(v.begin(), v.end());
  return v;
}

TEST(Pages, BaseSetsOfTheTwoCharts) {
  // The first argument selects the chart: 1 gives the 19 columns of the 26-character one, 2 the 23
  // of the 9-character one. The vectors count from 0, so two[20] is Column21.
  const auto one = baseColumns(1, 10, 0), two = baseColumns(2, 10, 1);
  ASSERT_EQ(one.size(), 19u);
  ASSERT_EQ(two.size(), 23u);
  EXPECT_EQ(one[3].header, QStringLiteral("Дебет (26)"));
  EXPECT_EQ(two[20].field, QStringLiteral("dopkod"));
  EXPECT_EQ(two[20].name(), QStringLiteral("Column21"));
  EXPECT_EQ(two[17].header, QStringLiteral("ДопКлДох_кре"));
  EXPECT_TRUE(one[2].mask.isEmpty());
  EXPECT_EQ(two[2].mask, shell::f_summa.get());
  EXPECT_EQ(columnSide(one[3]), Side::Debit);
  EXPECT_EQ(columnSide(one[4]), Side::Credit);
  EXPECT_EQ(columnSide(two[8]), Side::Credit);   // rasdd1
  EXPECT_EQ(columnSide(two[2]), Side::None);     // the amount
  EXPECT_EQ(columnSide(two[15]), Side::None);    // the note
  // Space clears a transfer code together with its companion field: rasddr with dkdr on the debit
  // side, and the pair ending in 1 on the credit side. For other columns the list is empty, which
  // means the key has nothing to clear.
  EXPECT_EQ(clearedBySpace(two[18]), (QStringList{"rasddr", "dkdr"}));
  EXPECT_EQ(clearedBySpace(two[19]), (QStringList{"rasddr1", "dkdr1"}));
  EXPECT_TRUE(clearedBySpace(two[16]).isEmpty());
  // A closed statement: only the document, contract and note columns stay editable.
  QStringList open;
  for (const GridColumn& c : two)
    if (editableOnClosed(c)) open << c.field;
  EXPECT_EQ(open, (QStringList{"nd0", "dd0", "ndog", "ddog", "pri"}));
}

TEST(Pages, ColumnsRemovedAndPutBackInTheNineCharacterChart) {
  std::vector<int> p = all(23);
  // The arguments are the new page and then the page being left. The change depends on both,
  // because the columns hidden by the old page must return before or while those of the new one
  // go.
  changeColumns(p, 2, 1);
  EXPECT_EQ(sorted(p), without(all(23), {6, 7, 19, 20}));
  changeColumns(p, 3, 2);
  EXPECT_EQ(sorted(p), without(all(23), {8, 9, 17, 18}));
  // The return value lists the columns put back, here the four that page 3 had hidden. Columns the
  // user could see all along are not in it.
  const auto added = changeColumns(p, 1, 3);
  EXPECT_EQ(sorted(p), all(23));
  EXPECT_EQ(added, (std::vector<int>{8, 9, 17, 18}));
  // A column added back goes last.
  EXPECT_EQ(p.back(), 18);

  p = all(23);
  changeColumns(p, 4, 1);
  // Page 4 hides everything pages 2 and 3 hide, and column 21 as well: nine of 23.
  EXPECT_EQ(sorted(p), without(all(23), {6, 7, 8, 9, 17, 18, 19, 20, 21}));
  changeColumns(p, 1, 4);
  EXPECT_EQ(sorted(p), all(23));
}

TEST(Pages, PageFilters) {
  orve::test::TempDir tmp;
  auto t = DbfTable::create(tmp.file(QStringLiteral("o.dbf")), opinfFields());
  // The first three codes belong to the debit side and the last three to the credit side. The row
  // is returned as read back from the table, so blank codes arrive as the table stores them.
  auto row = [&](const char* rasdd, const char* rasd, const char* ist, const char* rasdd1, const char* rasd1, const char* ist1) {
    DbfRecord r = t->blank();
    r.set(QStringLiteral("rasdd"), Value(rasdd));
    r.set(QStringLiteral("rasd"), Value(rasd));
    r.set(QStringLiteral("ist"), Value(ist));
    r.set(QStringLiteral("rasdd1"), Value(rasdd1));
    r.set(QStringLiteral("rasd1"), Value(rasd1));
    r.set(QStringLiteral("ist1"), Value(ist1));
    return t->read(t->append(r));
  };
  // This row has a revenue code on the debit side and an expense code on the credit side. It still
  // shows on page 2, so a matching code on one side is enough.
  const DbfRecord revenue = row("1", "", "", "", "2", "");
  const DbfRecord expense = row("", "2", "", "", "2", "");
  const DbfRecord source = row("", "", "3", "", "", "3");
  const DbfRecord bare = row("", "", "", "", "", "");
  EXPECT_TRUE(pageShows(2, revenue));
  EXPECT_FALSE(pageShows(2, expense));
  EXPECT_TRUE(pageShows(3, expense));
  EXPECT_FALSE(pageShows(3, source));
  EXPECT_TRUE(pageShows(4, source));
  EXPECT_FALSE(pageShows(4, revenue));
  // A row without any code shows on all four pages. Otherwise a new, still empty row would vanish
  // as soon as the user changed the page.
  for (int p = 1; p <= 4; ++p) EXPECT_TRUE(pageShows(p, bare)) << p;
}

TEST(Pages, FlagsAndSavedLayouts) {
  // The variable store is global to the process, so values left by an earlier test could otherwise
  // end up in the saved layout.
  VarStore::global().clear();
  orve::test::TempDir tmp;
  paths::setInstallRoot(tmp.path());
  QDir(tmp.path()).mkdir(QStringLiteral("ST"));
  shell::dfoxus = QStringLiteral("C:\\ST\\");
  EXPECT_EQ(layoutFile(2, 2), QStringLiteral("C:\\ST\\sosvip2.mem"));
  EXPECT_EQ(layoutFile(2, 1), QStringLiteral("C:\\ST\\sosvip226.mem"));

  for (int p = 1; p <= 6; ++p) setFlag(p, 1);
  EXPECT_TRUE(needsRebuild(3));
  // Building page 3 clears its own flag and no other, so page 1 still reports 1 afterwards.
  pageBuilt(3);
  EXPECT_FALSE(needsRebuild(3));
  EXPECT_EQ(flag(1), 1);

  // No file: the view mode 2, nothing placed.
  Layout none = readLayout(2, 2, 23);
  EXPECT_EQ(none.option, 2);
  EXPECT_TRUE(none.position.empty());

  VarStore& s = VarStore::global();
  // The variables encode the layout by name: msosop5 is the view option, msoscol1 = 3 puts column
  // 1 in third place, and msoswid1 = 80 is its width. Number 30 lies beyond the 23 columns passed
  // to readLayout and is skipped.
  s.set(QStringLiteral("msosop5"), Value(3));
  s.set(QStringLiteral("msoscol1"), Value(3));
  s.set(QStringLiteral("msoswid1"), Value(80));
  s.set(QStringLiteral("msoscol30"), Value(1));  // a column the grid does not have
  saveMem(layoutFile(2, 2), QStringLiteral("msos*"));
  s.set(QStringLiteral("msoscol5"), Value(9));    // in force before the read: dropped
  // Reading starts from a clean set of msos variables. msoscol5 was set after the save and is not
  // in the file, so it must not leak into the layout and is gone from the store as well.
  const Layout l = readLayout(2, 2, 23);
  EXPECT_EQ(l.option, 3);
  EXPECT_EQ(l.position, (std::map<int, int>{{1, 3}}));
  EXPECT_EQ(l.width, (std::map<int, int>{{1, 80}}));
  EXPECT_FALSE(s.has(QStringLiteral("msoscol5")));

  std::vector<int> order{1, 2, 3, 4};
  std::map<int, int> widths;
  applyLayout(order, widths, l);
  // Column 1 moves to position 3 and the others close up without changing their own order, so {1,
  // 2, 3, 4} becomes {2, 3, 1, 4}.
  EXPECT_EQ(order, (std::vector<int>{2, 3, 1, 4}));
  EXPECT_EQ(widths[1], 80);
}

// SetUp builds three small lookup tables and registers them in rel under the aliases the colour
// and name rules ask for. The tables are locals of SetUp, so rel must answer from what it took
// over in add().
class Colours : public ::testing::Test {
 protected:
  void SetUp() override {
    t = DbfTable::create(tmp.file(QStringLiteral("o.dbf")), opinfFields());
    auto org = DbfTable::create(tmp.file(QStringLiteral("org.dbf")), {DbfField::C("nrs", 20), DbfField::C("nomb", 3), DbfField::C("korg", 40)});
    DbfRecord o = org->blank();
    o.set(0, Value("40101810000000000001"));
    o.set(1, Value("001"));
    org->append(o);
    // The key is the pair of nrs and nomb. korg is left blank in the row, so the colour tests
    // depend on the key being found and not on the name behind it.
    rel.add(QStringLiteral("bsporg1"), *org, {"nrs", "nomb"}, QStringLiteral("korg"));
    auto rev = DbfTable::create(tmp.file(QStringLiteral("rev.dbf")),
                                {DbfField::C("rasd", 20), DbfField::C("dkd", 50), DbfField::C("kim", 30), DbfField::C("im", 50)});
    DbfRecord r = rev->blank();
    r.set(0, Value("18210102010011000110"));
    r.set(3, Value("НДФЛ"));
    rev->append(r);
    // The key has three parts, of which only rasd is filled. A posting matches when its own two
    // other parts are blank too, as they are in rows made by row().
    rel.add(QStringLiteral("tsp2n"), *rev, {"rasd", "dkd", "kim"}, QStringLiteral("im"));
    auto cor = DbfTable::create(tmp.file(QStringLiteral("cor.dbf")),
                                {DbfField::C("nd", 10), DbfField::C("prd", 1), DbfField::C("nk", 10), DbfField::C("prk", 1)});
    DbfRecord c = cor->blank();
    c.set(0, Value("121011510"));
    c.set(1, Value("1"));
    c.set(2, Value("140110110"));
    c.set(3, Value("1"));
    cor->append(c);
    rel.add(QStringLiteral("tsp4"), *cor, {"nd", "prd", "nk", "prk"}, QStringLiteral("im"));
  }
  // The bank, the credit account and both kinds are fixed to values present in the lookup tables.
  // A missing match therefore always comes from one of the arguments.
  DbfRecord row(const char* nrs, const char* nd, const char* rasdd, int amount, bool deleted = false, const char* metki = "") {
    DbfRecord r = t->blank();
    r.set(QStringLiteral("nrs"), Value(nrs));
    r.set(QStringLiteral("nomb"), Value("001"));
    r.set(QStringLiteral("nd"), Value(nd));
    r.set(QStringLiteral("prd"), Value("1"));
    r.set(QStringLiteral("nk"), Value("140110110"));
    r.set(QStringLiteral("prk"), Value("1"));
    r.set(QStringLiteral("rasdd"), Value(rasdd));
    r.set(QStringLiteral("sumst"), Value(amount));
    r.set(QStringLiteral("metki"), Value(metki));
    r.setDeleted(deleted);
    return t->read(t->append(r));
  }
  orve::test::TempDir tmp;
  std::unique_ptr<DbfTable> t;
  RowClassifiers rel;
};

TEST_F(Colours, RulesOfTheCells) {
  ColourContext c;
  c.ch26 = 2;
  c.year = 2017;
  c.vidbud = QStringLiteral("2");
  c.rel = &rel;
  const char* known = "40101810000000000001";
  const char* unknown = "40101810000000000999";
  const char* badCode = "18210102010011000999";
  struct Case {
    const char* what;
    DbfRecord r;
    int column;
    QColor expected;
  };
  // A missing match paints the cell green, except on deleted rows and, where amount 0 is tried, on
  // those without an amount. Column 8 also needs a full debit account: with "121" it stays white.
  // Column 4 looks up accounts and kinds together, so 121011999 fails although its credit side is
  // known.
  const Case cases[] = {
      {"counterparty known", row(known, "121011510", "", 5), 1, kWhite},
      {"counterparty missing", row(unknown, "121011510", "", 5), 1, kGreen},
      {"bank column too", row(unknown, "121011510", "", 5), 2, kGreen},
      {"missing, amount 0", row(unknown, "121011510", "", 0), 1, kWhite},
      {"missing, deleted", row(unknown, "121011510", "", 5, true), 1, kWhite},
      {"revenue code known", row(known, "121011510", "18210102010011000110", 5), 8, kWhite},
      {"revenue code missing", row(known, "121011510", badCode, 5), 8, kGreen},
      {"missing, short debit account", row(known, "121", badCode, 5), 8, kWhite},
      {"missing, deleted row", row(known, "121011510", badCode, 5, true), 8, kWhite},
      {"debit account fits", row(known, "121011510", "", 5), 4, kWhite},
      {"debit account not in tsp4", row(known, "121011999", "", 5), 4, kGreen},
      {"debit account empty", row(known, "", "", 5), 4, kGreen},
      {"not in tsp4, amount 0", row(known, "121011999", "", 0), 4, kWhite},
  };
  for (const Case& x : cases) EXPECT_EQ(cellColour(c, x.r, x.column), x.expected) << x.what;

  // The organising body before 2018: grey when no code's KOSGU part fits the account, on any row.
  c.vidbud = QStringLiteral("1");
  // The row is deleted and has amount 0, which would have kept it white under the rules above.
  // Grey follows other conditions and ignores both.
  EXPECT_EQ(cellColour(c, row(known, "121011510", "", 0, true), 4), kGrey);
  // The code ends in 510 and so does the account 121011510, so the KOSGU part fits and the cell
  // stays white.
  EXPECT_EQ(cellColour(c, row(known, "121011510", "18210102010011000510", 5), 4), kWhite);
  // A chief administrator from 2018: grey by the mark of its side, deleted rows included.
  c.vidbud = QStringLiteral("2");
  c.year = 2018;
  // The mark "d" greys the debit column 4 and leaves the credit column 5 white, while "k" greys
  // column 5. The colour is read from metki, so it relies on the marks having been written
  // beforehand.
  EXPECT_EQ(cellColour(c, row(known, "120511560", "", 5, true, "d"), 4), kGrey);
  EXPECT_EQ(cellColour(c, row(known, "120511560", "", 5, false, "d"), 5), kWhite);
  EXPECT_EQ(cellColour(c, row(known, "120511560", "", 5, false, "k"), 5), kGrey);
  // A revenue column put back on page 2 is painted only while the main grid is in control.
  c.page = 2;
  c.readded = {8};
  c.mainGrid = false;
  // The same short debit account "121" that kept column 8 white in the table above gives green two
  // lines further on, once mainGrid is true.
  EXPECT_EQ(cellColour(c, row(known, "121", badCode, 5), 8), kWhite);
  c.mainGrid = true;
  EXPECT_EQ(cellColour(c, row(known, "121", badCode, 5), 8), kGreen);  // no length condition
}

TEST_F(Colours, NameBoxesOfTheSides) {
  const DbfRecord r = row("x", "121011510", "18210102010011000110", 5);
  NameSource s = nameSource(Side::Debit, QStringLiteral("nd"), r, QString(), 2);
  // The cursor is on the account column nd, yet the name comes from the revenue classifier,
  // because the row has a revenue code on that side.
  EXPECT_EQ(s.alias, QStringLiteral("tsp2n"));  // the filled revenue code
  EXPECT_EQ(s.tooltip, QStringLiteral("Код доходов бюджета"));
  EXPECT_EQ(nameText(s, r, rel), QStringLiteral("НДФЛ"));
  // On the column of a code the column itself decides: the row has no rasdd1, and the tooltip is
  // still that of the revenue code.
  EXPECT_EQ(nameSource(Side::Credit, QStringLiteral("rasdd1"), r, QString(), 2).tooltip, QStringLiteral("Код доходов бюджета"));
  EXPECT_EQ(nameSource(Side::Credit, QStringLiteral("nk"), r, QStringLiteral("3"), 2).tooltip, QStringLiteral("Код ИФДБ"));
  const NameSource sec = nameSource(Side::Debit, QStringLiteral("rasd"), r, QString(), 2);
  EXPECT_TRUE(sec.section());
  EXPECT_EQ(expenseTooltips(true).at(0), QStringLiteral("Вид расходов бюджета"));
  EXPECT_TRUE(nameSource(Side::None, QStringLiteral("sumst"), r, QString(), 2).alias.isEmpty());
  EXPECT_EQ(rel.kind(r, false), QStringLiteral("1"));
}

TEST(Grid, FreeEntrySplitsAndTheCorrespondenceGivesTheKinds) {
  orve::test::TempDir tmp;
  {
    auto t = DbfTable::create(tmp.file(QStringLiteral("o.dbf")), opinfFields());
    DbfRecord r = t->blank();
    // The code splits as 901, 0104, 0110100010, 244, 12345 and 226, that is 3 + 4 + 10 + 3 + 5 + 3
    // = 28 characters. The 10 and 3 passed to splitCombined are the widths of the third and fourth
    // parts.
    r.set(QStringLiteral("rasd"), Value("9010104011010001024412345226"));
    r.set(QStringLiteral("rk1"), Value("777"));
    r.set(QStringLiteral("nd"), Value("121011510"));
    r.set(QStringLiteral("nk"), Value("140110110"));
    r.set(QStringLiteral("sumst"), Value(5));
    t->append(r);
    auto tsp4 = DbfTable::create(tmp.file(QStringLiteral("tsp4.dbf")),
                                 {DbfField::C("nd", 10), DbfField::C("prd", 1), DbfField::C("nk", 10), DbfField::C("prk", 1)});
    // Two entries share the same accounts and differ in the debit kind. The one with 3 is stored
    // first, so the test can tell the first in file order from the lowest value.
    for (const char* prd : {"3", "1"}) {
      DbfRecord c = tsp4->blank();
      c.set(0, Value("121011510"));
      c.set(1, Value(prd));
      c.set(2, Value("140110110 "));
      c.set(3, Value("2"));
      tsp4->append(c);
    }
  }
  auto o = engine::Cursor::open(tmp.file(QStringLiteral("o.dbf")));
  o->goTop();
  EXPECT_TRUE(splitCombined(*o, 10, 3));
  EXPECT_EQ(o->get(QStringLiteral("rk")).text(), QStringLiteral("901"));
  EXPECT_EQ(o->get(QStringLiteral("rasdr")).text(), QStringLiteral("0104"));
  EXPECT_EQ(o->get(QStringLiteral("cst")).text().trimmed(), QStringLiteral("0110100010"));
  EXPECT_EQ(o->get(QStringLiteral("cstv")).text().trimmed(), QStringLiteral("244"));
  EXPECT_EQ(o->get(QStringLiteral("pvid")).text().trimmed(), QStringLiteral("12345"));
  EXPECT_EQ(o->get(QStringLiteral("st")).text(), QStringLiteral("226"));
  EXPECT_EQ(o->get(QStringLiteral("rk1")).text(), QStringLiteral("777"));  // an empty rasd1 leaves its parts
  // The parts already agree with the combined code, so a second split changes nothing and returns
  // false.
  EXPECT_FALSE(splitCombined(*o, 10, 3));

  auto tsp4 = engine::Cursor::open(tmp.file(QStringLiteral("tsp4.dbf")));
  EXPECT_TRUE(kindsFromCorrespondence(*o, *tsp4));
  EXPECT_EQ(o->get(QStringLiteral("prd")).text(), QStringLiteral("3"));  // the first in order
  EXPECT_EQ(o->get(QStringLiteral("prk")).text(), QStringLiteral("2"));
  // The kind is blanked again and the amount set to 0. A matching entry still exists, so the false
  // result and the blank prd are due to the amount alone.
  o->replace(QStringLiteral("prd"), Value(" "));
  o->replace(QStringLiteral("sumst"), Value(0));
  EXPECT_FALSE(kindsFromCorrespondence(*o, *tsp4));
  EXPECT_EQ(o->get(QStringLiteral("prd")).text().trimmed(), QString());
}

TEST(Grid, MbtButtonOfChiefAdministrators) {
  // The folder name is matched whatever its letter case: lower-case 2_grbs and upper-case 4_GRMR
  // both count, while a path without such a folder does not.
  EXPECT_TRUE(mbtShown(QStringLiteral("C:\\F2018\\2_grbs\\")));
  EXPECT_TRUE(mbtShown(QStringLiteral("C:\\F2018\\4_GRMR\\")));
  EXPECT_FALSE(mbtShown(QStringLiteral("C:\\F2018\\")));
  // In a chief administrator's folder the caption is replaced by a fixed text whose trailing
  // spaces are part of the comparison. Elsewhere the caption passed in comes back unchanged.
  EXPECT_EQ(optiongroup6Second(QStringLiteral("C:\\2_GRBS\\"), QStringLiteral("x")), QStringLiteral("Мем. орд.                     "));
  EXPECT_EQ(optiongroup6Second(QStringLiteral("C:\\F\\"), QStringLiteral("Мемориальный ордер")), QStringLiteral("Мемориальный ордер"));
}

}  // namespace
}  // namespace orve::statement
