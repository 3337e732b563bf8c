/*
 * Checks the conversions between values and text by calling them directly, without parsing an
 * expression: transform with its pictures, strOf, valOf, ctod, dtos and monthName. Number pictures
 * and date texts are tables, and the other cases are single expectations.
 */
#include <gtest/gtest.h>

#include "platform/expr/format.h"

using namespace orve;
using namespace orve::expr;

namespace {
Decimal D(const char* s) { return *Decimal::parse(std::string_view(s)); }
}  // namespace

// The output is as wide as the picture unless @T trims it. Separators with no digit to their left
// turn into blanks, surplus decimals are rounded (1234.567 to 1,234.57), and a value or sign that
// does not fit fills the whole width with stars.
TEST(ExprFormat, NumberPictures) {
  struct Case {
    const char* value;
    const char* picture;
    const char* out;
  } cases[] = {
      {"1234567.8", "99 999 999 999.99", "     1 234 567.80"},  // the amount mask of the browses
      {"-1234.5", "99 999.99", "-1 234.50"},
      {"0.5", "999.99", "  0.50"},
      {"12345", "999.99", "******"},
      {"-123", "999", "***"},  // no room for the sign
      {"1234.567", "9,999.99", "1,234.57"},
      {"12", "@B 9999", "12  "},
      {"0", "@Z 999.99", "      "},
      {"7", "@T 9999", "7"},
      {"12.50", "", "12.50"},
      {"0.5", ".99", ".50"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(transform(D(c.value), QString::fromUtf8(c.picture)), QString::fromUtf8(c.out)) << c.value << " " << c.picture;
}

TEST(ExprFormat, TextDateAndLogicalPictures) {
  EXPECT_EQ(transform(QStringLiteral("abc"), QStringLiteral("@!")), QStringLiteral("ABC"));
  EXPECT_EQ(transform(QStringLiteral("1234"), QStringLiteral("99-99")), QStringLiteral("12-34"));
  EXPECT_EQ(transform(QStringLiteral("ab"), QStringLiteral("!XXX")), QStringLiteral("Ab  "));
  EXPECT_EQ(transform(QDate(2024, 1, 5)), QStringLiteral("05.01.2024"));
  EXPECT_EQ(transform(QDate()), QStringLiteral("  .  .    "));
  EXPECT_EQ(transform(true), QStringLiteral(".T."));
  EXPECT_EQ(transform(Value()), QStringLiteral(".NULL."));
}

TEST(ExprFormat, StrValAndDates) {
  // Rounding comes before the width check: 99.995 becomes 100.00, which just fills six places. For
  // 0.50 in three places only the leading zero is dropped.
  EXPECT_EQ(strOf(D("99.995"), 6, 2), QStringLiteral("100.00"));
  EXPECT_EQ(strOf(D("-12345"), 5), QStringLiteral("*****"));
  EXPECT_EQ(strOf(D("1"), 0), QString());
  EXPECT_EQ(strOf(D("0.5"), 3, 2), QStringLiteral(".50"));
  EXPECT_EQ(strOf(D("-0.5"), 4, 2), QStringLiteral("-.50"));
  EXPECT_EQ(strOf(D("0.5"), 4, 2), QStringLiteral("0.50"));
  EXPECT_EQ(valOf(QStringLiteral("  +7.25abc")).toString(), QStringLiteral("7.25"));
  EXPECT_EQ(valOf(QStringLiteral("-")).toString(), QStringLiteral("0"));
  // A number too large for Decimal gives 0 here, not an exception.
  EXPECT_EQ(valOf(QStringLiteral("99999999999999999999999999999999999999999")).toString(), QStringLiteral("0"));
  // Two-digit years fall in the 2000s, so 99 means 2099. Incomplete, impossible or trailing text
  // gives the empty date.
  struct D2 {
    const char* text;
    QDate date;
  } dates[] = {
      {"05.01.2024", QDate(2024, 1, 5)}, {"5/1/24", QDate(2024, 1, 5)},  {"31.12.99", QDate(2099, 12, 31)},
      {"^2024-02-29", QDate(2024, 2, 29)}, {"29.02.2023", QDate()},       {"  .  .    ", QDate()},
      {"1.2", QDate()},                  {"01.01.2024 г.", QDate()},
  };
  for (const D2& d : dates) EXPECT_EQ(ctod(QString::fromUtf8(d.text)), d.date) << d.text;
  EXPECT_EQ(dtos(QDate(2024, 1, 5)), QStringLiteral("20240105"));
  EXPECT_EQ(monthName(QDate(2024, 12, 1)), QStringLiteral("Декабрь"));
}
