// How numbers, dates and texts travel inside SQLite: the pieces the exactness rests on.
#include <gtest/gtest.h>

#include <random>

#include "platform/core/codepage.h"
#include "platform/query/detail.h"

namespace orve::query::detail {
namespace {

// The expected texts show rounding to 15 significant digits: 0.1 + 0.2, which as a double is
// 0.30000000000000004, comes back as 0.3, and 1/3 as fifteen threes. Infinity has no decimal and
// yields no value.
TEST(QueryNumeric, DoublesGiveBackTheDecimalTheyCameFrom) {
  struct Case {
    double v;
    const char* want;
  } cases[] = {
      {0.1, "0.1"},           {12345.67, "12345.67"},     {-0.01, "-0.01"},
      {9999999999999.99, "9999999999999.99"},             {0.1 + 0.2, "0.3"},
      {100.0, "100"},         {1e20, "100000000000000000000"}, {2.675, "2.675"},
      {1.0 / 3.0, "0.333333333333333"},                   {-1234567.891, "-1234567.891"},
  };
  for (const Case& c : cases) {
    auto d = decimalOfDouble(c.v);
    ASSERT_TRUE(d) << c.want;
    EXPECT_EQ(d->toStdString(), c.want);
  }
  EXPECT_FALSE(decimalOfDouble(std::numeric_limits<double>::infinity()));
}

TEST(QueryNumeric, EveryKopeckAmountOfAnN16_2FieldSurvivesTheTrip) {
  std::mt19937_64 rng(7);
  // The bounds are 9999999999999.99 in kopecks, the largest amount 16 places hold with a point and
  // two decimals. That is 15 digits, the most that a double is sure to give back unchanged.
  std::uniform_int_distribution<int64_t> dist(-999999999999999LL, 999999999999999LL);
  for (int i = 0; i < 200000; ++i) {
    int64_t kop = dist(rng);
    double carried = static_cast<double>(kop) / 100.0;
    auto back = decimalOfDouble(carried);
    ASSERT_TRUE(back);
    // Trailing zeros are lost on the way, 100.0 coming back as 100, so the scale is set to 2 again
    // before the mantissas are compared.
    ASSERT_EQ(back->withScale(2).mantissa(), kop) << kop;
  }
}

TEST(QueryNumeric, DatesInTransit) {
  EXPECT_EQ(isoDate(QDate(2026, 1, 5)), QStringLiteral("2026-01-05"));
  EXPECT_EQ(isoDate(QDate()), QString());
  EXPECT_EQ(parseIsoDate(QStringLiteral("2026-01-05")), QDate(2026, 1, 5));
  EXPECT_EQ(parseIsoDate(QStringLiteral("20260105")), QDate(2026, 1, 5));
  EXPECT_EQ(parseIsoDate(QStringLiteral("2026-01-05 10:11:12")), QDate(2026, 1, 5));
  // Blanks are the empty date, which is a value; text that names no day, such as 30 February,
  // gives no value at all.
  EXPECT_EQ(parseIsoDate(QStringLiteral("   ")), QDate());
  EXPECT_FALSE(parseIsoDate(QStringLiteral("2026-02-30")));
  EXPECT_FALSE(parseIsoDate(QStringLiteral("05.01.2026")));
}

// The collation must order exactly as compareText does, on the UTF-8 that SQLite holds.
TEST(QueryCollation, AgreesWithTheSystemTextOrder) {
  // Holds a control character below the blank and a character that cp1251 lacks, besides both
  // alphabets.
  const QString alphabet = QStringLiteral("  aAzZ09АаЁёЯя№-.\"Ђ€™z\u4E2D\u0001\t");
  std::mt19937 rng(11);
  auto randomText = [&] {
    QString s;
    int n = static_cast<int>(rng() % 6);
    for (int i = 0; i < n; ++i) s += alphabet[static_cast<qsizetype>(rng() % alphabet.size())];
    return s;
  };
  for (int i = 0; i < 20000; ++i) {
    QString a = randomText(), b = randomText();
    if (i % 3 == 0) b = a + QStringLiteral("  ");
    if (i % 5 == 0) b = a + randomText();  // a common start, as grouped codes have
    QByteArray ua = a.toUtf8(), ub = b.toUtf8();
    int want = compareText(a, b);
    int got = collateOrve(ua.constData(), static_cast<int>(ua.size()), ub.constData(), static_cast<int>(ub.size()));
    // The signs have to agree, not the sizes.
    ASSERT_EQ(got < 0 ? -1 : got > 0 ? 1 : 0, want < 0 ? -1 : want > 0 ? 1 : 0) << a.toStdString() << " | " << b.toStdString();
  }
}

TEST(QueryCollation, Cp1251BytesBecomeUtf8) {
  std::string out;
  QByteArray cp = toCp1251(QStringLiteral("№ Ёж abc"));
  appendUtf8(out, cp.constData(), static_cast<int>(cp.size()));
  EXPECT_EQ(QString::fromStdString(out), QStringLiteral("№ Ёж abc"));
}

}  // namespace
}  // namespace orve::query::detail
