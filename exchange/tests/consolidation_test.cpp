// The consolidations of the page "Своды" computed from rows in memory.
#include "exchange/consolidation.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

#include "platform/core/codepage.h"

namespace orve::exchange {
namespace {

// Dereferences the parse result unchecked, so callers must pass a well-formed decimal literal.
Decimal dec(const char* s) { return *Decimal::parse(std::string_view(s)); }

// Builds one stored line, with `krn` padded to eight characters so that a district code such as
// "1001" has the same width as a settlement's "10010001". The text goes through Latin-1, so names
// in Cyrillic have to be set on the returned row afterwards.
StoredRow row(const char* krn, int u, const char* vo, const char* kod, const char* fm) {
  StoredRow r;
  r.krn = QString::fromLatin1(krn).leftJustified(8);
  r.u = u;
  r.vo = QString::fromLatin1(vo);
  r.kod = QString::fromLatin1(kod);
  r.fm = dec(fm);
  return r;
}

const QString kExpense = QStringLiteral("000 0104 0020400 500 211");

// Looks the column up by its "C_" name. An absent column reads as zero, so a zero from here
// doesn't prove that the column exists; tests that care compare the column list as well. `row`
// must be a valid index.
Decimal cell(const Consolidation& c, size_t row, const QString& code) {
  const int i = c.table.column(QStringLiteral("C_") + code);
  return i < 0 ? Decimal() : c.table.rows[row].cells[static_cast<size_t>(i)];
}

// Every district cell is its `fm` on the line, every total the exact sum of the districts; lines
// zero everywhere are left out.
TEST(Consolidation, DistrictsAtTheCentreAreExact) {
  // A fixed seed repeats the same amounts on every run, so a failure can be reproduced.
  std::mt19937 rng(3);
  std::vector<StoredRow> rows;
  std::map<int, Decimal> sums;
  std::map<std::pair<int, QString>, Decimal> own;
  for (int d = 0; d < 30; ++d) {
    const QString district = QString::number(1001 + d);
    // Step 0 is the district itself, steps 1 to 10 its settlements: "1001" with 2 gives
    // "10010002". The settlements' amounts go into the input but not into the expected figures, so
    // a consolidation that added them to a district or to the total would fail.
    for (int s = 0; s <= 10; ++s) {
      const QString krn = s == 0 ? district : district + QString::number(s).rightJustified(4, QLatin1Char('0'));
      for (int u = 1; u <= 200; ++u) {
        // Every seventh line is zero in all budgets at once, which makes it a line that must
        // vanish from the result.
        const bool zero = u % 7 == 0;
        const Decimal fm = zero ? Decimal::fromInt(0, 2) : Decimal::fromInt(static_cast<int64_t>(rng() % 10000000), 2);
        StoredRow r = row("", u * 10, "2", "", "0");
        r.krn = krn.leftJustified(8);
        r.kod = kExpense;
        r.fm = fm;
        rows.push_back(r);
        if (s == 0) {
          sums[u * 10] += fm;
          own[{u * 10, district}] = fm;
        }
      }
    }
  }
  // An empty node with `vvvobf` 1 chooses all districts, and there is no column to compare with
  // the total.
  const BudgetChoice choice = budgetChoice(QString(), 1, 1, QString());
  EXPECT_FALSE(choice.difference);
  ReportChoice how;
  how.part = 3;
  const Consolidation c = consolidateReports(rows, choice, how, {}, {}, {{QStringLiteral("1001"), QStringLiteral("Район 1 ")}});
  // The total plus 30 districts. This has to hold before the captions and cells below are read.
  ASSERT_EQ(c.table.columns.size(), 31);
  EXPECT_EQ(c.table.columns.front(), QStringLiteral("C_00000000"));
  EXPECT_EQ(c.captions[0], QStringLiteral("ВСЕГО"));
  EXPECT_EQ(c.captions[1], QStringLiteral("Район 1"));
  EXPECT_TRUE(c.difference.isEmpty());
  // Integer division gives 28 zero lines, leaving 172 of the 200.
  ASSERT_EQ(c.table.rows.size(), 200u - 200u / 7);
  size_t i = 0;
  for (const auto& [u, sum] : sums) {
    // Lines are numbered in tens, so the zero ones are the multiples of 70. They have no row in
    // the table, hence `i` moves on only for lines that are shown.
    if (u % 70 == 0) continue;
    EXPECT_EQ(c.table.rows[i].key, kExpense);
    EXPECT_EQ(cell(c, i, QStringLiteral("00000000")), sum);
    for (int d = 0; d < 30; ++d) {
      const QString district = QString::number(1001 + d);
      EXPECT_EQ(cell(c, i, district), own[std::make_pair(u, district)]);
    }
    ++i;
  }
  // No scheme was passed, so the name falls back to the "not in the classifier" text, indented by
  // eight spaces.
  EXPECT_EQ(c.names[0], QString(8, QLatin1Char(' ')) + QStringLiteral("Раздела НЕТ в классификаторе !"));
}

TEST(Consolidation, BudgetChoiceByNode) {
  struct Case {
    const char* node;
    int vvvobf;
    bool difference;
    int ptch;
    const char* addition;
  };
  // The code is read from the first eight characters of the node and the addition is the name
  // after them with a leading space. 1001 and 1031 are both district codes, yet only the first
  // gives a difference; the root node gives neither a difference nor an addition.
  for (const Case& c : {Case{"1001    Район Первый", 1, true, 3, " Район Первый"}, Case{"1031    Район Дальний", 1, false, 2, " Район Дальний"},
                        Case{"10010002Поселок Второй", 1, true, 3, " Поселок Второй"}, Case{"10000000 Бюджеты", 1, false, 2, ""}}) {
    SCOPED_TRACE(c.node);
    const BudgetChoice b = budgetChoice(QString::fromUtf8(c.node), c.vvvobf, 1, QString());
    EXPECT_EQ(b.difference, c.difference);
    EXPECT_EQ(b.ptch, c.ptch);
    EXPECT_EQ(b.addition, QString::fromUtf8(c.addition));
  }
  // Choosing a settlement takes in its whole district: the district's row and sibling settlements
  // such as 10010007. The district's own row is taken but kept out of the total, since it is
  // compared with the settlements' sum.
  const BudgetChoice settlement = budgetChoice(QStringLiteral("10010002Поселок"), 1, 1, QString());
  EXPECT_TRUE(settlement.takes(QStringLiteral("1001    ")));
  EXPECT_TRUE(settlement.takes(QStringLiteral("10010007")));
  EXPECT_FALSE(settlement.takes(QStringLiteral("1002    ")));
  EXPECT_FALSE(settlement.inTotal(QStringLiteral("1001    ")));
  EXPECT_TRUE(settlement.inTotal(QStringLiteral("10010007")));
  // With `vvvobf` 2 and no node the budgets are limited by the code in the last argument: 10400001
  // begins with 1040 and is taken, 1041 is not.
  const BudgetChoice branch = budgetChoice(QString(), 2, 1, QStringLiteral("1040"));
  EXPECT_TRUE(branch.takes(QStringLiteral("10400001")));
  EXPECT_FALSE(branch.takes(QStringLiteral("1041    ")));
}

// The district's own column, the settlements' total and the difference the browse shows.
TEST(Consolidation, DistrictTotalsSettlementsOnly) {
  const std::vector<StoredRow> rows = {row("1001", 10, "2", "000 0104 0020400 500 211", "100.00"),
                                       row("10010001", 10, "2", "000 0104 0020400 500 211", "30.00"),
                                       row("10010002", 10, "2", "000 0104 0020400 500 211", "50.00"),
                                       row("1002", 10, "2", "000 0104 0020400 500 211", "999.00")};
  ReportChoice how;
  how.right = true;
  // The total is 30 + 50 = 80: the district's own 100 stays in its column only, and 1002 lies
  // outside the chosen district. `difference` holds the name of the column to compare with the
  // total, not an amount.
  const Consolidation c = consolidateReports(rows, budgetChoice(QStringLiteral("1001    Район"), 1, 1, QString()), how, {{10, "Расходы"}}, {}, {});
  EXPECT_EQ(c.table.columns, (QStringList{"C_00000000", "C_1001", "C_10010001", "C_10010002"}));
  ASSERT_EQ(c.table.rows.size(), 1u);
  EXPECT_EQ(cell(c, 0, "00000000"), dec("80"));
  EXPECT_EQ(c.difference, QStringLiteral("C_1001"));
  EXPECT_EQ(c.names[0], QStringLiteral("Расходы"));
}

TEST(Consolidation, RevenueLevels) {
  struct Case {
    const char* kod;
    int cd1;
    const char* shown;  // nullptr: not taken
  };
  // `cd1` counts the characters kept after the leading "000 ", spaces included; the rest is shown
  // as zeros. With 7, "1 01 02" is kept: 02000 passes because its remaining digits are zero, 02010
  // is refused. With 4, 02000 is refused for its 02. With 22 the whole code stays.
  for (const Case& c : {Case{"000 1 01 02000 01 0000 110", 7, "1 01 02000 00 0000 000"}, Case{"000 1 01 02010 01 0000 110", 7, nullptr},
                        Case{"000 1 01 00000 00 0000 000", 4, "1 01 00000 00 0000 000"}, Case{"000 1 01 02000 01 0000 110", 4, nullptr},
                        Case{"000 1 00 00000 00 0000 000", 1, "1 00 00000 00 0000 000"}, Case{"000 8 50 00000 00 0000 000", 1, "8 50 00000 00 0000 000"},
                        Case{"000 1 01 02010 01 0000 110", 22, "1 01 02010 01 0000 110"}}) {
    SCOPED_TRACE(std::string(c.kod) + " " + std::to_string(c.cd1));
    const auto got = revenueCode(QString::fromLatin1(c.kod), c.cd1);
    // Asserted, so that a wrong refusal ends the test before the comparison below.
    ASSERT_EQ(got.has_value(), c.shown != nullptr);
    if (got) {
      EXPECT_EQ(*got, QString::fromLatin1(c.shown));
    }
  }
}

TEST(Consolidation, RoundingBreakdownAndRefusals) {
  const QHash<int, QString> scheme{{200000, QStringLiteral("Расходы всего")}};
  // Two budgets of 1.004 each: cells 1.00, the total summed before rounding.
  {
    // The sum 2.008 rounds to 2.01, while adding the rounded cells would give 2.00. The empty
    // `kod` also shows that such a line gets the key "Нет".
    const std::vector<StoredRow> rows = {row("1001", 5, "2", "", "1.004"), row("1002", 5, "2", "", "1.004")};
    ReportChoice how;
    const Consolidation c = consolidateReports(rows, budgetChoice(QString(), 1, 1, QString()), how, {}, {}, {});
    ASSERT_EQ(c.table.rows.size(), 1u);
    EXPECT_EQ(c.table.rows[0].key, QStringLiteral("Нет"));
    EXPECT_EQ(cell(c, 0, "1001").toString(), QStringLiteral("1.00"));
    EXPECT_EQ(cell(c, 0, "00000000").toString(), QStringLiteral("2.01"));
    how.right = true;
    EXPECT_EQ(cell(consolidateReports(rows, budgetChoice(QString(), 1, 1, QString()), how, {}, {}, {}), 0, "00000000").toString(),
              QStringLiteral("2"));
  }
  // The KOSGU breakdown after the base line, the left click only.
  const std::vector<StoredRow> rows = {row("1001", 200000, "2", "000 9800 0000000 000 000", "10"),
                                       row("1001", 300100, "2", "000 0104 0020400 500 211", "7"),
                                       row("1001", 300200, "2", "000 0113 0020400 500 212", "2"),
                                       row("1002", 300300, "2", "000 0104 0020400 500 211", "5"),
                                       row("1002", 300400, "2", "000 0100 0000000 000 211", "100")};
  const QHash<QString, QString> kosgu{{"211", "Заработная плата"}, {"212", "Прочие выплаты"}};
  ReportChoice how;
  const Consolidation c = consolidateReports(rows, budgetChoice(QString(), 1, 1, QString()), how, scheme, kosgu, {});
  std::vector<QString> keys;
  for (const auto& r : c.table.rows) keys.push_back(rtrim(r.key));
  ASSERT_GE(keys.size(), 3u);
  EXPECT_EQ(keys[0], QStringLiteral("000 9800 0000000 000 000"));
  EXPECT_EQ(keys[1], QStringLiteral("000 9800 0000000 000 211"));
  EXPECT_EQ(keys[2], QStringLiteral("000 9800 0000000 000 212"));
  EXPECT_EQ(c.names[1], QStringLiteral("Заработная плата"));
  EXPECT_EQ(cell(c, 1, "1001"), dec("7"));
  EXPECT_EQ(cell(c, 1, "1002"), dec("5"));  // subsection 00 left out
  EXPECT_EQ(cell(c, 1, "00000000"), dec("12"));
  // These parts find no lines among the rows, which all carry `vo` "2", and the outcome is a
  // refusal text.
  for (int part : {2, 4}) {
    how.part = part;
    EXPECT_EQ(consolidateReports(rows, budgetChoice(QString(), 1, 1, QString()), how, scheme, kosgu, {}).refusal, QStringLiteral("Нет отчета."));
  }
  how.part = 1;
  how.right = true;
  // The right click leaves the five stored lines as they are, with no breakdown lines added.
  EXPECT_EQ(consolidateReports(rows, budgetChoice(QString(), 1, 1, QString()), how, scheme, kosgu, {}).table.rows.size(), 5u);
  // No base line: no breakdown, the rest shown.
  how.right = false;
  const std::vector<StoredRow> noBase(rows.begin() + 1, rows.end());
  EXPECT_EQ(consolidateReports(noBase, budgetChoice(QString(), 1, 1, QString()), how, scheme, kosgu, {}).table.rows.size(), 4u);
}

TEST(Consolidation, ReferenceTables) {
  // Every row gets the same `u` and `kodso1`, so the lines can be told apart only by `vo`, `ctr`
  // and `kodsp`.
  auto ref = [](const char* krn, const char* vo, const char* ctr, const char* kodsp, const char* fm) {
    StoredRow r = row(krn, 1, vo, "", fm);
    r.ctr = QString::fromLatin1(ctr);
    r.kodsp = QString::fromLatin1(kodsp);
    r.kodso1 = QStringLiteral("226");
    r.im = QStringLiteral("Строка ") + QString::fromLatin1(ctr);
    return r;
  };
  const std::vector<StoredRow> rows = {ref("1001", "2", "010", "0104", "3.50"), ref("1002", "2", "010", "0104", "1.50"),
                                       ref("1002", "", "020", "0105", "9"), ref("1002", "6", "030", "0000", "4")};
  // The first two rows agree in everything but the budget and merge into one line: 3.50 + 1.50 =
  // 5.00.
  const Consolidation c = consolidateReferences(rows, budgetChoice(QString(), 1, 1, QString()), 1, false, 2, {});
  ASSERT_EQ(c.table.rows.size(), 2u);
  EXPECT_EQ(c.table.keyName, QStringLiteral("kod"));
  // The key is positional: `vo` "2" followed by `ctr` "010" gives "2010", and `kodso1` stands at
  // offset 34. Changing the width of any part before it moves that offset.
  EXPECT_EQ(c.table.rows[0].key.left(4), QStringLiteral("2010"));
  EXPECT_EQ(c.table.rows[0].key.mid(34, 3), QStringLiteral("226"));
  EXPECT_EQ(cell(c, 0, "00000000"), dec("5.00"));
  EXPECT_EQ(c.captions[0], QStringLiteral("ИТОГО"));
  EXPECT_EQ(c.names[0], QStringLiteral("Строка 010"));
  // A table number with no matching rows gives a refusal instead of an empty table.
  EXPECT_EQ(consolidateReferences(rows, budgetChoice(QString(), 1, 1, QString()), 3, false, 2, {}).refusal, QStringLiteral("Нет данных"));
}

TEST(Consolidation, Titles) {
  // The date in a title is the first day after the report month, so month 12 of 2025 reads 1
  // January 2026, while month 03 below stays in 2025.
  TitleParts t{QStringLiteral("12"), QStringLiteral("января"), 2025, 1, false};
  EXPECT_EQ(reportTitle(t, 1, Amount::Cash, QString()),
            QStringLiteral("Свод месячных отчетов нижестоящих бюджетов  на 1 января 2026. Кассовое исполнение. В рублях "));
  t.m2 = QStringLiteral("03");
  t.m3 = QStringLiteral("апреля");
  t.rub = 1000;
  EXPECT_EQ(reportTitle(t, 3, Amount::Annual, QStringLiteral(" Район")),
            QStringLiteral("Свод месячных отчетов нижестоящих бюджетов  на 1 апреля 2025. Расходы. Назначения на год. В тыс.руб.  Район"));
  // With `right` set the reference title says thousands even though `rub` is 1.
  t.right = true;
  t.rub = 1;
  EXPECT_EQ(referenceTitle(t, 4, QString()), QStringLiteral("Свод справочных таблиц нижестоящих бюджетов на 1 апреля 2025. Расчеты.  В тыс.руб."));
}

}  // namespace
}  // namespace orve::exchange
