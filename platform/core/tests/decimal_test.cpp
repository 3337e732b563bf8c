/*
 * Pins down Decimal, an exact number kept as an integer mantissa and a decimal scale: which texts
 * it reads, how it rounds, that arithmetic loses no digit, and what happens at the limits of a
 * field's width and of the mantissa. Operands written as text go through D, and comparing
 * toStdString checks the number of decimals kept along with the value.
 */
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "platform/core/decimal.h"

using namespace orve;

// Dereferences the parse result unchecked, so it may be given only texts that parse; refused texts
// are passed to Decimal::parse directly.
static Decimal D(const char* s) { return *Decimal::parse(std::string_view(s)); }

TEST(Decimal, ParsesFieldTexts) {
  EXPECT_EQ(D("  -123.45").toStdString(), "-123.45");
  EXPECT_EQ(D("1,5").toStdString(), "1.5");
  EXPECT_EQ(D("+.5").toStdString(), "0.5");
  // A blank field reads as zero, whereas a lone sign is refused.
  EXPECT_EQ(D("    ").toStdString(), "0");
  EXPECT_EQ(D("00012").toStdString(), "12");
  EXPECT_FALSE(Decimal::parse(std::string_view("12a")).has_value());
  EXPECT_FALSE(Decimal::parse(std::string_view("1.2.3")).has_value());
  EXPECT_FALSE(Decimal::parse(std::string_view("-")).has_value());
  EXPECT_FALSE(Decimal::parse(std::string_view("***")).has_value());
}

TEST(Decimal, RoundsHalfAwayFromZero) {
  // Negative digits round left of the point: 1250 at -2 is 12.5 hundreds, a tie, so it becomes
  // 1300. 7 at 2 stays "7", since round adds no decimals; withScale does.
  struct Case {
    const char* in;
    int digits;
    const char* out;
  } cases[] = {
      {"2.345", 2, "2.35"}, {"-2.345", 2, "-2.35"}, {"2.344", 2, "2.34"}, {"0.5", 0, "1"},
      {"-0.5", 0, "-1"},    {"1250", -2, "1300"},   {"1249", -2, "1200"}, {"1.005", 2, "1.01"},
      {"7", 2, "7"},
  };
  for (const Case& c : cases) EXPECT_EQ(D(c.in).round(c.digits).toStdString(), c.out) << c.in;
  EXPECT_EQ(D("1.5").withScale(3).toStdString(), "1.500");
}

TEST(Decimal, ArithmeticIsExact) {
  EXPECT_EQ((D("0.1") + D("0.2")).toStdString(), "0.3");
  EXPECT_EQ((D("100.10") - D("0.105")).toStdString(), "99.995");
  EXPECT_EQ((D("12.50") * D("3")).toStdString(), "37.50");
  EXPECT_EQ(D("10").divide(D("3"), 2).toStdString(), "3.33");
  EXPECT_EQ(D("2").divide(D("3"), 2).toStdString(), "0.67");
  EXPECT_EQ(D("-1000000").divide(D("1000"), 3).toStdString(), "-1000.000");
  EXPECT_THROW(D("1").divide(D("0"), 2), std::domain_error);
  // Equality looks at the value, not at the scale.
  EXPECT_TRUE(D("1.10") == D("1.1"));
  EXPECT_TRUE(D("-0.01") < D("0"));
}

TEST(Decimal, SumOfManyKopeckAmountsEqualsIntegerSum) {
  // The fixed seed makes a failure repeatable.
  std::mt19937_64 rng(42);
  std::uniform_int_distribution<int64_t> dist(-99999999999LL, 99999999999LL);
  Decimal sum;
  __int128 exact = 0;
  for (int i = 0; i < 100000; ++i) {
    int64_t kop = dist(rng);
    exact += kop;
    sum += Decimal::fromInt(kop, 2);
  }
  EXPECT_EQ(sum.scale(), 2);
  EXPECT_TRUE(sum.mantissa() == exact);
}

TEST(Decimal, FieldTextRightAlignedOrRefused) {
  // 1234.50 takes seven of the sixteen places, so nine blanks lead.
  EXPECT_EQ(*D("1234.5").toField(16, 2), "         1234.50");
  EXPECT_EQ(*D("-0.004").toField(5, 2), " 0.00");  // no negative zero
  EXPECT_FALSE(D("123456").toField(5, 0).has_value());
}

// Every operation that scales the mantissa up refuses before the product could wrap: a wrapped
// number would pass as another, smaller or of the other sign (and is undefined in C++).
TEST(Decimal, OverflowIsRefusedBeforeItHappens) {
  // 35 digits fit the mantissa, but 18 more would pass the 38 or so that 128 bits can hold.
  const Decimal big = D("12345678901234567890123456789012345");
  struct Case {
    const char* what;
    std::function<Decimal()> op;
  };
  const Case overflow[] = {
      {"withScale", [&] { return big.withScale(18); }},
      {"divide", [&] { return big.divide(D("0.000000000000000001"), 18); }},
      {"multiply", [&] { return big * big; }},
  };
  for (const Case& c : overflow) EXPECT_THROW(c.op(), DecimalOverflow) << c.what;
  // Parsing does not wrap either.
  EXPECT_THROW(Decimal::parse(std::string_view("9999999999999999999999999999999999999999")), DecimalOverflow);
  // Up to the edge the results are exact; a unit beyond every digit rounds to zero.
  EXPECT_EQ(D("12345678901234567890").withScale(18).toStdString(),
            "12345678901234567890.000000000000000000");
  EXPECT_EQ(big.round(-100).toStdString(), "0");
  EXPECT_EQ(D("5").round(-40).toStdString(), "0");
}
