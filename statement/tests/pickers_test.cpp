// The classifier pickers of a statement line: the column routing, the buttons, the filters and
// the writes of a chosen row with the other side adjusted.
#include <gtest/gtest.h>

#include "statement/pickers.h"
#include "statement/posting.h"

namespace orve::statement {
namespace {

TEST(Pickers, ColumnRoutingFirstMatchWins) {
  struct Case {
    const char* source;
    bool panelHidden, sdopkod;
    int kset;
    Picker expected;
  };
  const Case cases[] = {
      {"pri", true, false, 2, Picker::Notes},
      {"pri", false, false, 2, Picker::None},
      {"nrs", true, false, 2, Picker::Organisations},
      {"nomb", true, false, 2, Picker::Organisations},
      {"nd", true, false, 2, Picker::Correspondences},
      {"nk", true, false, 2, Picker::Correspondences},
      {"nk1", true, false, 2, Picker::Correspondences},
      {"rasd", true, false, 2, Picker::Expense},
      {"rasd1", true, false, 2, Picker::Expense},
      {"rasdd", true, false, 2, Picker::Revenue},
      {"rasdd1", true, false, 2, Picker::Revenue},
      {"rasddr", true, false, 2, Picker::Revenue},
      {"ist1", true, false, 2, Picker::Sources},
      {"st", true, false, 2, Picker::Kosgu},
      {"opinf.st1", true, false, 2, Picker::Kosgu},
      {"st", true, false, 1, Picker::BudgetGrid},
      {"ndog", true, false, 2, Picker::Contracts},
      {"ddog", true, false, 2, Picker::Contracts},
      {"dopkod", true, true, 2, Picker::PurposeCodes},
      {"dopkod", true, false, 2, Picker::None},
      {"dkd", true, true, 2, Picker::None},
      {"rasdr", true, true, 2, Picker::None},
      {"cst", true, true, 2, Picker::None},
      {"", true, true, 2, Picker::None},
  };
  for (const Case& c : cases)
    EXPECT_EQ(pickerFor(QString::fromLatin1(c.source), c.panelHidden, c.sdopkod, c.kset), c.expected) << c.source;
}

TEST(Pickers, ButtonsCarryTheirTableKeyAndTitle) {
  EXPECT_EQ(pickerButton(1, 2).key, "nrs+nomb");
  EXPECT_EQ(pickerButton(2, 2).title, "КЛАССИФИКАТОР КОРРЕСПОНДЕНЦИЙ СЧЕТОВ БЮДЖЕТНОГО УЧЁТА.");
  EXPECT_EQ(pickerButton(3, 2).caption, "Коды расходов ");
  EXPECT_EQ(pickerButton(3, 2).key, "rk+rasd+cst+cstv+pvid");
  EXPECT_EQ(pickerButton(4, 2).table, "tsp14");
  EXPECT_EQ(pickerButton(4, 1).caption, "Бюджетная сетка");
  EXPECT_EQ(pickerButton(9, 1).title, "Сетка бюджетных кодов");
  EXPECT_EQ(pickerButton(5, 2).key, "rasd+dkd+kim");
  EXPECT_EQ(pickerButton(6, 2).title, "ИСТОЧНИКИ ФИНАНСИРОВАНИЯ ДЕФИЦИТА БЮДЖЕТА");
  EXPECT_EQ(pickerButton(8, 2).table, "tsp11");
  for (int n = 1; n <= 9; ++n) EXPECT_EQ(pickerButton(n, 2).shown, n != 7) << n;
}

Line full() {
  Line l;
  for (const QString& y : {QString(), QStringLiteral("1")})
    for (const char* f : {"rk", "rasdr", "cst", "cstv", "pvid", "st", "rasd", "rasdd", "dkd", "kim", "ist", "rasddr", "dkdr"})
      l[QString::fromLatin1(f) + y] = QStringLiteral("x") + f + y;
  return l;
}

// Cases A-D of the other side, each through the same function.
TEST(Pickers, OtherSideCases) {
  struct Case {
    const char* name;
    Side picked;
    CodeKind kind;
    Kinds kinds;
    const char* vidbud;
    char expectedCase;
    QStringList cleared, kept;  // fields of the line
  };
  const Case cases[] = {
      {"debit expense, credit kind 1", Side::Debit, CodeKind::Expense, {"2", "1"}, "2", 'B',
       {"ist1", "rasdr1", "st1", "rasd1", "rasddr1", "dkdr1"}, {"rasdd1", "dkd1", "kim1"}},
      {"credit expense, debit kind 1", Side::Credit, CodeKind::Expense, {"1", "2"}, "2", 'B',
       {"ist", "rasdr", "rasd"}, {"rasddr", "dkdr", "rasdd"}},
      {"debit revenue, vidbud 1, credit kind 3", Side::Debit, CodeKind::Revenue, {"1", "3"}, "1", 'A',
       {"rasdd1", "rasdr1", "kim1"}, {}},
      // A finance body's revenue pick leaves a side of revenue or expense kind its own code.
      {"debit revenue, vidbud 1, credit kind 1", Side::Debit, CodeKind::Revenue, {"1", "1"}, "1", 'B',
       {"ist1", "rasdr1", "rasd1"}, {"rasdd1", "dkd1", "kim1"}},
      {"credit revenue, vidbud 1, debit kind 1", Side::Credit, CodeKind::Revenue, {"1", "1"}, "1", 'B',
       {"ist", "rasdr", "rasd"}, {"rasdd", "dkd", "kim"}},
      {"debit revenue, vidbud 1, credit kind 2", Side::Debit, CodeKind::Revenue, {"1", "2"}, "1", 'C',
       {"ist1", "rasdd1", "kim1"}, {"rasdr1", "rasd1"}},
      {"debit expense, vidbud 1, credit kind 2", Side::Debit, CodeKind::Expense, {"2", "2"}, "1", 'C',
       {"ist1", "rasdd1"}, {"rasdr1", "rasddr1"}},
      {"debit expense, vidbud 1, credit kind 3", Side::Debit, CodeKind::Expense, {"2", "3"}, "1", 'A',
       {"rasdd1", "rasdr1", "rasddr1"}, {}},
      {"debit source, credit kind 3", Side::Debit, CodeKind::Source, {"3", "3"}, "2", 'D',
       {"rasdd1", "rasdr1"}, {"ist1"}},
  };
  for (const Case& c : cases) {
    Line l = full();
    PickSettings s;
    s.vidbud = QString::fromLatin1(c.vidbud);
    EXPECT_EQ(clearOtherSide(l, c.picked, c.kind, c.kinds, s), c.expectedCase) << c.name;
    for (const QString& f : c.cleared) EXPECT_EQ(l[f], QString()) << c.name << " " << f.toStdString();
    for (const QString& f : c.kept) EXPECT_EQ(l[f], "x" + f) << c.name << " " << f.toStdString();
  }
}

TEST(Pickers, CaseAFillsAnEmptySourceWithTheDefault) {
  PickSettings s;
  s.vidbud = "1";
  s.us610 = "61000000000000000000123";
  s.us510 = "51000000000000000000456";
  // A revenue pick fills it where the credit side is of source kind or of no kind.
  for (const char* credit : {"3", ""}) {
    Line l;
    writeRevenue(l, Side::Debit, {"10102010010000110", "", "1"}, {"1", credit}, s, false, 2);
    EXPECT_EQ(l["ist1"], s.us610) << credit;
  }
  // A revenue side on the other side keeps its code and gets no source.
  Line r;
  r["rasdd1"] = "10102010010000110";
  writeRevenue(r, Side::Debit, {"10102010010000110", "", "1"}, {"1", "1"}, s, false, 2);
  EXPECT_EQ(r["ist1"], QString());
  EXPECT_EQ(r["rasdd1"], "10102010010000110");
  // An expense pick only with credit kind "3".
  Line e;
  writeExpense(e, Side::Debit, {"001", "0102", "1000000000", "121", "00000", "", ""}, {"2", "1"}, s);
  EXPECT_EQ(e["ist1"], QString());
  Line f;
  writeExpense(f, Side::Debit, {"001", "0102", "1000000000", "121", "00000", "", ""}, {"2", "3"}, s);
  EXPECT_EQ(f["ist1"], s.us610);
  // A filled source stays; in chart variant 1 the KOSGU follows it.
  s.ch26 = 1;
  Line g;
  g["ist"] = "99900000000000000777000";
  writeExpense(g, Side::Credit, {"001", "0102", "1000000000", "121", "00000", "", ""}, {"3", "2"}, s);
  EXPECT_EQ(g["ist"], "99900000000000000777000");
  EXPECT_EQ(g["st"], "777");
}

TEST(Pickers, SimultaneousRevenueChoice) {
  PickSettings s;
  s.vidbud = "2";
  s.mtuskddo = 1;
  const RevenueRow row{"18210102010011000110", "0001", "1"};
  auto pick = [&](const QString& nd, const QString& nk, Kinds k, Side side, const PickSettings& st) {
    Line l;
    l["nd"] = nd;
    l["nk"] = nk;
    l["ist"] = "src";
    l["ist1"] = "src1";
    writeRevenue(l, side, row, k, st, false, 2);
    return l;
  };
  Line both = pick("140110000", "120101000", {"1", "1"}, Side::Credit, s);
  EXPECT_EQ(both["rasdd"], row.rasd);
  EXPECT_EQ(both["dkd"], row.dkd);
  EXPECT_EQ(both["kim"], row.kim);
  EXPECT_EQ(both["rasdd1"], row.rasd);
  EXPECT_EQ(both["ist"], QString());
  EXPECT_EQ(both["ist1"], QString());
  // The pairs of one side: debit characters 2-6 and credit 2-4.
  for (const auto& [nd, nk] : {std::pair{"130305000", "1205"}, std::pair{"140141000", "1303"},
                               std::pair{"130305000", "1401"}, std::pair{"140110000", "1303"}}) {
    Line one = pick(nd, nk, {"1", "1"}, Side::Debit, s);
    EXPECT_EQ(one["rasdd"], row.rasd) << nd;
    EXPECT_EQ(one["rasdd1"], QString()) << nd;
  }
  // "507"/"504" on any workstation, whatever the setting.
  PickSettings off;
  off.vidbud = "3";
  off.mtuskddo = 0;
  Line any = pick("050700000", "050400000", {"1", "3"}, Side::Debit, off);
  EXPECT_EQ(any["rasdd1"], row.rasd);
  // The setting off: the picked side only.
  s.mtuskddo = 0;
  EXPECT_EQ(pick("140110000", "120101000", {"1", "1"}, Side::Debit, s)["rasdd1"], QString());
}

TEST(Pickers, SimultaneousExpenseChoice) {
  PickSettings s;
  s.vidbud = "2";
  s.mtuskdra = 1;
  Line l;
  l["st"] = "211";
  writeExpense(l, Side::Debit, {"001", "0102", "1000000000", "121", "00000", "20215001", "0002"}, {"2", "2"}, s);
  for (const char* f : {"rasdr", "cst", "cstv", "pvid", "st", "rasddr", "dkdr", "rasd"})
    EXPECT_EQ(l[QString::fromLatin1(f) + "1"], l[QString::fromLatin1(f)]) << f;
  EXPECT_TRUE(l["rasd1"].startsWith("001"));
  s.mtuskdra = 0;
  Line m;
  writeExpense(m, Side::Debit, {"001", "0102", "1000000000", "121", "00000", "", ""}, {"2", "2"}, s);
  EXPECT_EQ(m["rasdr1"], QString());
}

TEST(Pickers, ExpenseAndRevenueWrites) {
  PickSettings s;
  Line l = full();
  writeExpense(l, Side::Debit, {"001", "0102", "1000000000", "121", "00000", "20215001", "0002"}, {"2", "2"}, s);
  EXPECT_EQ(l["rasdr"], "0102");
  EXPECT_EQ(l["rk"], "001");
  EXPECT_EQ(l["rasddr"], "20215001");
  EXPECT_EQ(l["dkdr"], "0002");
  EXPECT_EQ(l["rasdd"], QString());
  EXPECT_EQ(l["ist"], QString());
  EXPECT_EQ(l["rasd"], joinRasd({"001", "0102", "1000000000", "121", "00000", "xst"}, 10, 3));
  // A transfer column, or the page "Расходы": only the transfer pair.
  for (const auto& [column, page] : {std::pair{true, 2}, std::pair{false, 3}}) {
    Line t = full();
    const Line before = t;
    writeRevenue(t, Side::Debit, {"20215001", "0003", "2"}, {"1", "1"}, s, column, page);
    EXPECT_EQ(t["rasddr"], "20215001");
    EXPECT_EQ(t["dkdr"], "0003");
    EXPECT_EQ(t["rasddr1"], QString());
    for (const char* f : {"rasdd", "kim", "rasdr", "ist", "rasdd1", "ist1"}) EXPECT_EQ(t[f], before[f]) << f;
  }
}

TEST(Pickers, RevenueSuggestionForAnEmptyCode) {
  EXPECT_TRUE(revenueSuggested("00020215001000000150000", "130000150", "120000000"));
  EXPECT_TRUE(revenueSuggested("00020215001000000150000", "120000000", "130000160"));
  EXPECT_TRUE(revenueSuggested("00020215001000000150000", "120550000", "120000000"));
  EXPECT_FALSE(revenueSuggested("00020215001000000140000", "130000150", "120000000"));
  EXPECT_FALSE(revenueSuggested("00020215001000000150000", "130000170", "120000000"));
  // By the account: characters 18-20 from 7-9 of a "40210" account.
  EXPECT_TRUE(revenueSuggested("00020215001000000130000", "140210130", "120000000"));
}

TEST(Pickers, RowFilters) {
  EXPECT_TRUE(viewShows(1, true, "+", ""));
  EXPECT_FALSE(viewShows(1, true, " ", "x"));
  EXPECT_TRUE(viewShows(3, true, "0", "x"));
  EXPECT_FALSE(viewShows(3, true, "+", ""));
  EXPECT_TRUE(viewShows(3, false, "", ""));  // no "Из базы" for KOSGU
  EXPECT_FALSE(viewShows(2, true, "0", "x"));
  EXPECT_TRUE(correspondenceShown(2, "1", "2"));
  EXPECT_TRUE(correspondenceShown(2, "", ""));
  EXPECT_FALSE(correspondenceShown(2, "2", "3"));
  EXPECT_FALSE(correspondenceShown(4, "3", "1"));
  EXPECT_TRUE(correspondenceShown(1, "2", "3"));
  EXPECT_TRUE(lineWritable(QDate(2026, 3, 1), QDate(2026, 3, 31)));
  EXPECT_FALSE(lineWritable(QDate(2026, 2, 28), QDate(2026, 3, 1)));
}

TEST(Pickers, Correspondence) {
  PickSettings s;
  Line l;
  l["nd"] = "140110000";
  l["sumst"] = "10";
  l["pri"] = "note";
  const CorrespondenceRow row{"140110000", "1", "121000000", "1", "140120000", "130000000", "", ""};
  std::optional<Line> second = writeCorrespondence(l, row, s);
  EXPECT_EQ(l["nk"], "121000000");
  EXPECT_EQ(l["prd"], "1");
  ASSERT_TRUE(second);
  EXPECT_EQ((*second)["nd"], "140120000");
  EXPECT_EQ((*second)["nk"], "130000000");
  EXPECT_EQ((*second)["prd"], QString());  // the kinds as before the pick
  EXPECT_EQ((*second)["pri"], "note");
  EXPECT_EQ(secondPostingQuestion(row), "Добавить вторую проводку 140120000 130000000?");
  // A line that already had a credit account gets no question.
  Line had;
  had["nd"] = "140110000";
  had["nk"] = "1";
  EXPECT_FALSE(writeCorrespondence(had, row, s));
  // Debit kind 3: the default source; with vidbud 1 and a credit source, us510 and no debit codes.
  s.vidbud = "1";
  s.us510 = "51000000000000000000456";
  Line src = full();
  src["ist"] = QString();
  writeCorrespondence(src, {"150100000", "3", "130100000", "2", "", "", "", ""}, s);
  EXPECT_EQ(src["ist"], s.us510);
  EXPECT_EQ(src["rasdr"], QString());
  EXPECT_EQ(src["rasdd"], QString());
  EXPECT_EQ(src["rasdr1"], "xrasdr1");
  Line def;
  writeCorrespondence(def, {"150100000", "3", "130100000", "2", "", "", "01000000000000000000510", ""}, s);
  EXPECT_EQ(def["ist"], "01000000000000000000510");
}

TEST(Pickers, Organisation) {
  const OrganisationRow row{"40702810000000000001", "044525000", "905", "ООО \"Ромашка\"", "за услуги"};
  Line l;
  writeOrganisation(l, row, true);
  EXPECT_EQ(l["nrs"], row.nrs);
  EXPECT_EQ(l["nomb"], row.nomb);
  EXPECT_EQ(l["pri"], "за услуги");
  EXPECT_EQ(l["rk"], "905");
  Line kept;
  kept["pri"] = "своя";
  kept["rk"] = "001";
  writeOrganisation(kept, row, true);
  EXPECT_EQ(kept["pri"], "своя");
  EXPECT_EQ(kept["rk"], "001");
  Line revenue;
  OrganisationRow forms = row;
  forms.korg1 = "1,0,0,0,0";
  writeOrganisation(revenue, forms, false);
  EXPECT_EQ(revenue["pri"], QString());
  EXPECT_EQ(revenue["rk"], QString());
  EXPECT_TRUE(noteEmpty("1,0,0,0,0"));
  EXPECT_FALSE(noteEmpty("1,0,2"));
  Line e;
  e["rasdr1"] = "0102";
  EXPECT_TRUE(expenseLine(e, {"1", "1"}, 2));
  EXPECT_FALSE(expenseLine(Line{}, {"1", "3"}, 2));
  EXPECT_EQ(linkedAccountText(" ООО \"Ромашка\" ", OrganisationRow{"40101810 ", "", "", "УФК ", ""}),
            "40101810УФК//ООО \"Ромашка\"");
  EXPECT_EQ(linkedAccountText("ООО \"Ромашка\"", std::nullopt), "ООО \"Ромашка\"");
}

TEST(Pickers, BudgetGridCreditPick) {
  PickSettings s;
  Line l = full();
  l["rasdr"] = QString();
  writeGrid(l, Side::Credit, {"905", "0702", "0210000000", "611", "00000", "241"}, {"2", "2"}, s);
  EXPECT_EQ(l["rasdr1"], "0702");
  EXPECT_EQ(l["st1"], "241");
  EXPECT_EQ(l["rk1"], "905");
  EXPECT_EQ(l["rasd1"], joinRasd({"905", "0702", "0210000000", "611", "00000", "241"}, 10, 3));
  EXPECT_EQ(l["rasd"], QString());
}

}  // namespace
}  // namespace orve::statement
