#include <gtest/gtest.h>

#include "platform/xlsx/cellref.h"
#include "platform/testsupport/testsupport.h"
#include "platform/xlsx/numbers.h"

using namespace orve;
using namespace orve::xlsx;

TEST(XlsxCellRef, ColumnLettersBothWays) {
  const std::pair<int, const char*> cases[] = {{1, "A"},    {26, "Z"},   {27, "AA"},    {52, "AZ"},
                                               {53, "BA"},  {256, "IV"}, {702, "ZZ"},   {703, "AAA"},
                                               {16384, "XFD"}};
  for (auto [n, s] : cases) {
    EXPECT_EQ(columnName(n), QString::fromLatin1(s)) << n;
    EXPECT_EQ(columnNumber(QString::fromLatin1(s)), n) << s;
  }
  EXPECT_EQ(columnName(0), QString());
  EXPECT_EQ(columnNumber(u"XFE"), 0);
  EXPECT_EQ(columnNumber(u"A1"), 0);
  EXPECT_EQ(columnNumber(u"ab"), 28);
}

TEST(XlsxCellRef, ParsesReferencesAndRanges) {
  EXPECT_EQ(CellRef::parse(u"$C$7"), (CellRef{7, 3}));
  EXPECT_FALSE(CellRef::parse(u"C0"));
  EXPECT_FALSE(CellRef::parse(u"7C"));
  auto r = Range::parse(u"C3:A1");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->toString(), QStringLiteral("A1:C3"));
  EXPECT_EQ(Range::parse(u"B2")->toString(), QStringLiteral("B2"));
}

// Formulas follow the rows and columns that move, as the spreadsheet adjusts them.
TEST(XlsxCellRef, ShiftsFormulaReferences) {
  struct Case {
    const char* formula;
    Shift shift;
    const char* expected;
  };
  const Case cases[] = {
      {"SUM(C3:C4)+C10", {true, 4, 2}, "SUM(C3:C6)+C12"},          // inserted inside the range grows it
      {"A1*$B$5", {true, 5, 1}, "A1*$B$6"},                        // absolute references move too
      {"C5", {true, 5, -1}, "#REF!"},                             // the cell itself deleted
      {"SUM(A2:A9)", {true, 3, -2}, "SUM(A2:A7)"},                 // part of a range deleted
      {"SUM(A3:A4)", {true, 3, -2}, "SUM(#REF!)"},                 // all of it
      {"\"C5 stays\"&C5", {true, 1, 1}, "\"C5 stays\"&C6"},         // text literals untouched
      {"LOG10(A1)+ROUND(B2,2)", {true, 1, 1}, "LOG10(A2)+ROUND(B3,2)"},
      {"Лист2!B2+'Мой лист'!B2+B2", {true, 1, 1}, "Лист2!B2+'Мой лист'!B3+B3"},
      {"B1+C1", {false, 2, 1}, "C1+D1"},                           // a column inserted before B
      {"SUM(1:3)", {true, 2, 1}, "SUM(1:4)"},
      {"SUM(A:A)", {true, 1, 5}, "SUM(A:A)"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(shiftFormula(QString::fromUtf8(c.formula), c.shift, true, QStringLiteral("Мой лист")),
              QString::fromUtf8(c.expected))
        << c.formula;
  // from another sheet only references qualified with the moved sheet's name move
  EXPECT_EQ(shiftFormula(QStringLiteral("B2+'Мой лист'!B2"), {true, 1, 1}, false, QStringLiteral("мой лист")),
            QStringLiteral("B2+'Мой лист'!B3"));
}

TEST(XlsxCellRef, OffsetsCopiedFormulas) {
  EXPECT_EQ(offsetFormula(QStringLiteral("A1*$B$1+B$2"), 2, 1), QStringLiteral("B3*$B$1+C$2"));
  EXPECT_EQ(offsetFormula(QStringLiteral("A1"), -1, 0), QStringLiteral("#REF!"));
}

TEST(XlsxNumbers, ParsesFileNumbersExactly) {
  const std::pair<const char*, const char*> cases[] = {
      {"12345678901234.56", "12345678901234.56"},
      {"-0.5", "-0.5"},
      {"1.5E-3", "0.0015"},
      {"2E+5", "200000"},
      {"0.30000000000000004", "0.3"},  // a double's noise beyond 15 digits
      {"1234.5600", "1234.56"},
      {"7", "7"},
      {"9999999999999.99", "9999999999999.99"},
      {"1234567890123456", "1234567890123456"},
      // more digits than a double keeps: the text as it stands
      {"1234567890123456.78", "1234567890123456.78"},
      {"-98765432109876543.21", "-98765432109876543.21"},
      {"123456789012345.670", "123456789012345.67"},  // a zero at the end: no double's text
      {"123456789012345.67", "123456789012345.67"},   // up to 4 places: an amount, never rounded
      {"987654321098765.4321", "987654321098765.4321"},
      {"1.2100000000000002", "1.21"},                // more places: a double's text
      {"0.33333333333333331", "0.333333333333333"},  // Excel's 17 digits of a double
      {"1E+29", "100000000000000000000000000000"},
      {"1.5E+36", "1500000000000000000000000000000000000"},
      {"1.23E-20", "0"},                                // below the 18 places a Decimal keeps
      {"1.5E-18", "0.000000000000000002"},
  };
  for (auto [in, out] : cases) {
    auto d = parseNumber(QString::fromLatin1(in));
    ASSERT_TRUE(d) << in;
    EXPECT_EQ(numberText(*d), QString::fromLatin1(out)) << in;
  }
  EXPECT_FALSE(parseNumber(u"1E+40"));  // beyond a Decimal: the reader keeps the text
  // what our writer puts in a cell reads back to the same value
  for (const char* v : {"123456789012345.67", "12345678901234568", "0.30000000000000004", "1234567890123456.78", "-0.01"}) {
    Decimal d = *Decimal::parse(std::string_view(v));
    EXPECT_EQ(parseNumber(std::string_view(cellNumberText(d))), d) << v;
  }
  // amounts between 10^14 and 10^15 with kopecks, whichever of them look like a double's text
  for (int64_t k = 0; k < 1000; ++k) {
    const int64_t kopecks = int64_t(100'000'000'000'000'00) + k * 897'654'321'987'653 % int64_t(900'000'000'000'000'00);
    const Decimal amount = Decimal::fromInt(kopecks, 2);
    EXPECT_EQ(parseNumber(amount.toStdString()), amount) << amount.toStdString();
  }
  EXPECT_FALSE(parseNumber(u"12,5"));
  EXPECT_FALSE(parseNumber(u"abc"));
  EXPECT_EQ(numberText(decimalFromDouble(0.1 + 0.2)), QStringLiteral("0.3"));
  EXPECT_EQ(numberText(decimalFromDouble(1234.56)), QStringLiteral("1234.56"));
}

TEST(XlsxNumbers, DateSerialsCountTheSpreadsheetsLeapDay) {
  EXPECT_EQ(numberText(dateToSerial(QDate(1900, 1, 1))), QStringLiteral("1"));
  EXPECT_EQ(numberText(dateToSerial(QDate(1900, 2, 28))), QStringLiteral("59"));
  EXPECT_EQ(numberText(dateToSerial(QDate(1900, 3, 1))), QStringLiteral("61"));
  EXPECT_EQ(numberText(dateToSerial(QDate(2024, 1, 31))), QStringLiteral("45322"));
  EXPECT_EQ(serialToValue(Decimal::fromInt(45322), false).date(), QDate(2024, 1, 31));
  EXPECT_EQ(serialToValue(Decimal::fromInt(61), false).date(), QDate(1900, 3, 1));
  QDateTime noon(QDate(2024, 5, 5), QTime(12, 0));
  EXPECT_EQ(numberText(dateTimeToSerial(noon)), QStringLiteral("45417.5"));
  EXPECT_EQ(serialToValue(dateTimeToSerial(noon), true).dateTime(), noon);
  EXPECT_EQ(numberText(dateToSerial(QDate(1904, 1, 2), true)), QStringLiteral("1"));
}
