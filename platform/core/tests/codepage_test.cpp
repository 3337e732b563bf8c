#include <gtest/gtest.h>

#include "platform/core/codepage.h"
#include "platform/core/paths.h"

using namespace orve;

TEST(CodePage, RoundTripsEveryCp1251Character) {
  QByteArray all;
  for (int b = 0; b < 256; ++b)
    if (b != 0x98) all.append(static_cast<char>(b));
  QString text = decode(CodePage::Cp1251, all);
  EXPECT_EQ(encode(CodePage::Cp1251, text), all);
  EXPECT_EQ(decode(CodePage::Cp1251, QByteArray("\xCF\xC1\xD1")), QStringLiteral("ПБС"));
  EXPECT_EQ(decode(CodePage::Cp1251, QByteArray("\xA8\xB8\xB9")), QStringLiteral("Ёё№"));
}

TEST(CodePage, Cp866NamesOfZipEntries) {
  EXPECT_EQ(encode(CodePage::Cp866, QStringLiteral("Свод")), QByteArray("\x91\xA2\xAE\xA4"));
  EXPECT_EQ(decode(CodePage::Cp866, QByteArray("\xAE\xE2\xE7\xF1\xE2")), QStringLiteral("отчёт"));
  // A character outside the code page becomes '?', never a silent drop.
  EXPECT_EQ(encode(CodePage::Cp1251, QStringLiteral("a\u4E2Db")), QByteArray("a?b"));
}

TEST(CodePage, FixedWidthFieldIsCutAndPadded) {
  char buf[6];
  encodeInto(CodePage::Cp1251, QStringLiteral("КБК"), buf, 5);
  EXPECT_EQ(QByteArray(buf, 5), QByteArray("\xCA\xC1\xCA  "));
  encodeInto(CodePage::Cp1251, QStringLiteral("abcdefgh"), buf, 5);
  EXPECT_EQ(QByteArray(buf, 5), QByteArray("abcde"));
}

TEST(CodePage, ComparisonIgnoresTrailingBlanksAndOrdersByCp1251) {
  struct Case {
    const char16_t* a;
    const char16_t* b;
    int expected;
  } cases[] = {
      {u"abc", u"abc   ", 0},
      {u"abc", u"abcd", -1},
      {u"ab", u"ab c", -1},
      {u"Ё", u"А", -1},   // 0xA8 before 0xC0
      {u"№", u"А", -1},   // 0xB9 before 0xC0
      {u"я", u"Я", 1},    // lower case after upper case, as in the code page
      {u"Z", u"А", -1},   // Latin before Cyrillic
      {u"", u"   ", 0},
      {u"a", u"a\u0001", -1},  // a shorter text first, even before a character below the blank
      {u"a\u4e00", u"a\u4e01", -1},  // both unknown to cp1251: by the character
      {u"a\u4e00", u"a?", 1},
  };
  for (const Case& c : cases) {
    QString a = QString::fromUtf16(c.a), b = QString::fromUtf16(c.b);
    int r = compareText(a, b);
    EXPECT_EQ((r > 0) - (r < 0), c.expected) << a.toStdString() << " vs " << b.toStdString();
    EXPECT_EQ(textEquals(a, b), c.expected == 0);
    // Sort keys compare the same way, alone and with a second text after them.
    QByteArray ka, kb;
    appendSortKey(ka, a);
    appendSortKey(kb, b);
    EXPECT_EQ((ka > kb) - (ka < kb), c.expected) << a.toStdString() << " vs " << b.toStdString();
    appendSortKey(ka, QStringLiteral("я"));
    appendSortKey(kb, QStringLiteral("Ё"));
    if (c.expected != 0) EXPECT_EQ((ka > kb) - (ka < kb), c.expected) << a.toStdString() << " vs " << b.toStdString();
    else EXPECT_GT(ka, kb);  // equal first texts: the second decides
  }
}

// The one trim of field text and the one folder-with-separator of stored paths, for every
// caller: blanks go, tabs stay; a folder gets one backslash unless it already ends in either
// separator.
TEST(StoredText, TrailingBlanksAndFolderSeparators) {
  const struct {
    const char* in;
    const char* trimmed;
    const char* folder;
  } cases[] = {
      {"", "", ""},
      {"   ", "", ""},
      {"F2026   ", "F2026", "F2026\\"},
      {"  C:\\ADMFIN  ", "  C:\\ADMFIN", "C:\\ADMFIN\\"},
      {"C:\\F2026\\", "C:\\F2026\\", "C:\\F2026\\"},
      {"C:/F2026/ ", "C:/F2026/", "C:/F2026/"},
      {"имя\t", "имя\t", "имя\\"},
      {"имя\t  ", "имя\t", "имя\\"},
  };
  for (const auto& c : cases) {
    const QString in = QString::fromUtf8(c.in);
    EXPECT_EQ(rtrim(in), QString::fromUtf8(c.trimmed)) << c.in;
    EXPECT_EQ(paths::withSlash(in), QString::fromUtf8(c.folder)) << c.in;
  }
}

TEST(CodePage, RussianTextTellsItsCodePage) {
  const QString text = QStringLiteral("ООО «Ромашка»|Налог на доходы физических лиц за март, ИНН 7701000001; Ёлкин Пётр|щука съела ящерицу");
  EXPECT_EQ(russianCodePage(encode(CodePage::Cp1251, text)), CodePage::Cp1251);
  EXPECT_EQ(russianCodePage(encode(CodePage::Cp866, text)), CodePage::Cp866);
  // Words of the letters both code pages read as letters (р–я of cp866 are а–п of cp1251).
  EXPECT_EQ(russianCodePage(encode(CodePage::Cp866, QStringLiteral("рубль сто"))), CodePage::Cp866);
  EXPECT_EQ(russianCodePage(encode(CodePage::Cp1251, QStringLiteral("БАНК"))), CodePage::Cp1251);
  EXPECT_EQ(russianCodePage(QByteArray("18210102010011000110|1500.50")), CodePage::Cp1251);
  EXPECT_EQ(codePageName(CodePage::Cp866), QStringLiteral("cp866"));
}
