// Input pictures and numeric pictures.
#include <gtest/gtest.h>

#include "platform/ui/picture.h"

using namespace orve::ui;
using orve::Decimal;

// Blanks in a picture are written out between groups, and N positions take digits here. A code
// that ends early stops the output there, with no blank or filler after it.
TEST(Picture, CodesThroughPicturesAndBack) {
  struct Case {
    const char* stored;
    const char* picture;
    const char* shown;
  };
  const Case cases[] = {
      {"10201001", "9 999 9N 99N", "1 020 10 01"},
      {"1020100111", "9 999 9N 99N A", "1 020 10 011 1"},
      {"1020", "9 999 9N 99N", "1 020"},  // a short code is not padded
      {"12345", "", "12345"},
      {"abc", "!!!", "ABC"},
  };
  for (const Case& c : cases) {
    QString stored = QString::fromUtf8(c.stored), pic = QString::fromUtf8(c.picture);
    EXPECT_EQ(applyPicture(stored, pic), QString::fromUtf8(c.shown)) << c.stored << " " << c.picture;
    // "!!!" turns "abc" into "ABC", and stripping cannot bring the small letters back, so the
    // stored code is compared in capitals. Digits are the same either way.
    EXPECT_EQ(stripPicture(QString::fromUtf8(c.shown), pic), stored.toUpper())
        << c.stored;
  }
  // Text beyond the picture's positions is cut.
  EXPECT_EQ(applyPicture(QStringLiteral("1234567"), QStringLiteral("99-99")), QStringLiteral("12-34"));
}

TEST(Picture, InputMaskEscapesLiteralsThatQtReads) {
  // 9 becomes Qt's optional digit 0, and N its optional letter or digit n. The ";_" tail makes Qt
  // show unfilled positions as underscores.
  EXPECT_EQ(inputMaskOf(QStringLiteral("9 999 9N")), QStringLiteral("0 000 0n;_"));
  // 'H', 'b', 'D' are mask characters in Qt: as literals they are escaped.
  EXPECT_EQ(inputMaskOf(QStringLiteral("99H99")), QStringLiteral("00\\H00;_"));
  // An empty picture gives an empty mask without the ";_" tail, which a Qt line edit takes as no
  // mask.
  EXPECT_TRUE(inputMaskOf(QString()).isEmpty());
}

TEST(Picture, AmountsThroughNumericPicture) {
  struct Case {
    const char* value;
    const char* shown;
  };
  // The picture has 11 places before the point. The 15-digit case goes past them and still keeps
  // its digits and grouping.
  const QString pic = QStringLiteral("99 999 999 999.99");
  const Case cases[] = {
      {"1234567.5", "1 234 567.50"}, {"0", "0.00"},          {"-1234.567", "-1 234.57"},
      {"999", "999.00"},             {"123456789012345", "123 456 789 012 345.00"},  // never cut
  };
  // The parse result is dereferenced unchecked, so a new case needs text that Decimal accepts.
  for (const Case& c : cases)
    EXPECT_EQ(formatNumber(*Decimal::parse(QString::fromUtf8(c.value)), pic), QString::fromUtf8(c.shown)) << c.value;
  // Without decimals in the picture 12.6 rounds to 13, and the two unused positions add no
  // padding.
  EXPECT_EQ(formatNumber(*Decimal::parse(QStringLiteral("12.6")), QStringLiteral("9999")), QStringLiteral("13"));
  EXPECT_TRUE(isNumericPicture(pic));
  // Nines alone do not make a picture numeric: the N positions mark this one as a code.
  EXPECT_FALSE(isNumericPicture(QStringLiteral("9 999 9N 99N")));
}
