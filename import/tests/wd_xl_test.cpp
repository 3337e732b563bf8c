// Word and RTF tables written as the HTML workbook: the file byte for byte, its place and name,
// the cell texts cleaned and escaped, the grid as our sheet session and LibreOffice read it back,
// and the failures (an unreadable document, an earlier file of ours, a file that is not ours).
#include <gtest/gtest.h>

#include <QProcess>
#include <QStandardPaths>

#include "import/tests/fixture.h"
#include "import/wd_xl.h"
#include "platform/core/codepage.h"

namespace orve::import::test {
namespace {

// An RTF cell: its text and whether it starts (1) or continues (2) a merge across columns.
struct RtfCell {
  QString text;
  int merge = 0;
};
using RtfRow = std::vector<RtfCell>;

QByteArray rtfText(const QString& s) {
  QByteArray out;
  for (QChar c : s) {
    if (c == QLatin1Char('\\') || c == QLatin1Char('{') || c == QLatin1Char('}')) out += '\\';
    const int b = cp1251Byte(c);
    if (b >= 0x80) out += "\\'" + QByteArray::number(b, 16);
    else out += char(b);
  }
  return out;
}

// A document of the tables given, with a paragraph between them.
QByteArray rtf(const std::vector<std::vector<RtfRow>>& tables) {
  QByteArray out = "{\\rtf1\\ansi\\ansicpg1251{\\fonttbl{\\f0\\fcharset204 Arial;}}\\f0 \\pard " + rtfText(QStringLiteral("Реестр")) + "\\par ";
  for (const auto& t : tables) {
    for (const RtfRow& r : t) {
      out += "\\trowd";
      int edge = 0;
      for (const RtfCell& c : r) {
        if (c.merge == 1) out += "\\clmgf";
        if (c.merge == 2) out += "\\clmrg";
        out += "\\cellx" + QByteArray::number(edge += 1500);
      }
      out += "\\pard\\intbl ";
      for (const RtfCell& c : r) out += rtfText(c.text) + "\\cell ";
      out += "\\row";
    }
    out += "\\pard\\par ";
  }
  return out + "}";
}

const QByteArray kHead =
    "\r\n<html>\r\n<body>\r\n<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1251\">"
    "\r\n<table border=\"1\" cellspacing=\"0\" >";

QByteArray td(const QString& text) {
  return "\r\n<td height=\"20\" width=\"        70\">\xA0" + toCp1251(text) + "</td>";
}

// Two tables of 3 and 2 rows; the second row of the first has two cells merged.
const std::vector<std::vector<RtfRow>> kTables{
    {{{QStringLiteral(" Итого. ")}, {QStringLiteral("1234.56")}, {QStringLiteral("01.02.2024")}},
     {{QStringLiteral("A<b>&c"), 1}, {QString(), 2}, {QStringLiteral("x")}},
     {{QStringLiteral("0012")}, {QString()}, {QStringLiteral("ё")}}},
    {{{QStringLiteral("Код")}, {QStringLiteral("Сумма")}}, {{QStringLiteral("18210102010011000110")}, {QStringLiteral("5")}}}};

TEST(WdXl, TablesOfADocumentBecomeOneHtmlTableBesideIt) {
  Station st;
  const QString doc = st.file("R1.rtf");
  writeFile(doc, rtf(kTables));
  const std::optional<QString> written = wd_xl(doc);
  ASSERT_TRUE(written);
  EXPECT_EQ(*written, st.file("R1.XLS"));
  const QByteArray expected = kHead +                                                                          //
                              "\r\n<tr>" + td("Итого,") + td("1234,56") + td("01,02,2024") + "\r\n</tr>" +      //
                              "\r\n<tr>" + td("A&lt;b&gt;&amp;c") + td("x") + "\r\n</tr>" +                   //
                              "\r\n<tr>" + td("0012") + td("") + td("ё") + "\r\n</tr>" +                      //
                              "\r\n<tr>" + td("Код") + td("Сумма") + "\r\n</tr>" +                            //
                              "\r\n<tr>" + td("18210102010011000110") + td("5") + "\r\n</tr>" + "\r\n</table>";
  EXPECT_EQ(readFile(*written), expected);

  // The row of dots: 2, 1, 0 for the table of three rows, 1, 0 for the table of two.
  QStringList dots;
  for (const ui::Shown& s : st.ui.shown())
    if (s.kind == ui::Shown::ProgressStep) dots << s.text;
  EXPECT_EQ(dots, (QStringList{QStringLiteral(".."), QStringLiteral("."), QString(), QStringLiteral("."), QString()}));

  // Read back as a sheet: one cell per Word cell, the texts as written, "A<b>&c" whole.
  SheetSession back(*written);
  const QString nb(QChar(0xA0));
  EXPECT_EQ(back.value(1, 1).text(), nb + QStringLiteral("Итого,"));
  EXPECT_EQ(back.value(2, 1).text(), nb + QStringLiteral("A<b>&c"));
  EXPECT_EQ(back.value(2, 2).text(), nb + QStringLiteral("x"));
  EXPECT_TRUE(back.value(2, 3).isNull());
  EXPECT_EQ(back.value(3, 1).text(), nb + QStringLiteral("0012"));
  EXPECT_EQ(back.value(5, 1).text(), nb + QStringLiteral("18210102010011000110"));
  EXPECT_EQ(back.lastColumn(), 3);

  // A document of the same name ending .doc writes the same file anew.
  const QString other = st.file("R1.doc");
  writeFile(other, rtf({{{{QStringLiteral("один")}}}}));
  ASSERT_EQ(wd_xl(other), st.file("R1.XLS"));
  EXPECT_EQ(readFile(st.file("R1.XLS")), kHead + "\r\n<tr>" + td("один") + "\r\n</tr>\r\n</table>");

  // No tables: the four opening lines and the end of the table.
  const QString none = st.file("пусто.rtf");
  writeFile(none, "{\\rtf1\\ansi \\pard text\\par }");
  ASSERT_EQ(wd_xl(none), st.file("пусто.XLS"));
  EXPECT_EQ(readFile(st.file("пусто.XLS")), kHead + "\r\n</table>");
}

TEST(WdXl, LibreOfficeReadsTheSameGrid) {
  const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
  if (soffice.isEmpty()) GTEST_SKIP() << "no LibreOffice";
  Station st;
  const QString doc = st.file("R1.rtf");
  writeFile(doc, rtf(kTables));
  ASSERT_TRUE(wd_xl(doc));
  QProcess p;
  p.start(soffice, {QStringLiteral("-env:UserInstallation=file://") + st.dir.path() + QStringLiteral("/lo"), QStringLiteral("--headless"),
                    QStringLiteral("--infilter=HTML (StarCalc)"), QStringLiteral("--convert-to"),
                    QStringLiteral("csv:Text - txt - csv (StarCalc):59,34,76"), QStringLiteral("--outdir"), st.dir.path() + QStringLiteral("/csv"),
                    st.file("R1.XLS")});
  p.waitForFinished(120000);
  QString csv = QString::fromUtf8(readFile(st.dir.path() + QStringLiteral("/csv/R1.csv")));
  csv.remove(QChar(0xA0));
  csv.remove(QLatin1Char('\r'));
  // The same rows and cells; LibreOffice, unlike the spreadsheet the file is made for, takes a
  // code or a leading zero for a number, so only the texts are compared.
  QStringList got = csv.trimmed().split(QLatin1Char('\n'));
  ASSERT_EQ(got.size(), 5);
  for (QString& line : got) {
    line.remove(QLatin1Char('"'));
    EXPECT_EQ(line.count(QLatin1Char(';')), 2) << line.toStdString();
  }
  EXPECT_EQ(got[0], QStringLiteral("Итого,;1234,56;01,02,2024"));
  EXPECT_EQ(got[1], QStringLiteral("A<b>&c;x;"));
  EXPECT_TRUE(got[2].endsWith(QStringLiteral(";;ё")));
  EXPECT_EQ(got[3], QStringLiteral("Код;Сумма;"));
}

TEST(WdXl, FailuresWriteNothingAndLeaveOtherFilesAlone) {
  Station st;
  // An unreadable document: our earlier output is gone, nothing new is written.
  const QString bad = st.file("R2.rtf");
  writeFile(bad, "это не документ");
  writeFile(st.file("R2.XLS"), kHead + "\r\n</table>");
  EXPECT_FALSE(wd_xl(bad));
  EXPECT_FALSE(QFile::exists(st.file("R2.XLS")));
  ASSERT_EQ(st.ui.questions().size(), 1u);
  EXPECT_FALSE(st.ui.questions()[0].text.isEmpty());

  // A workbook of that name that is not ours stays as it is.
  st.ui.clear();
  const QString doc = st.file("R3.rtf");
  writeFile(doc, rtf(kTables));
  const QByteArray foreign = "<html><table><tr><td>чужое</td></tr></table></html>";
  writeFile(st.file("R3.XLS"), foreign);
  EXPECT_FALSE(wd_xl(doc));
  EXPECT_EQ(readFile(st.file("R3.XLS")), foreign);
  EXPECT_EQ(st.ui.texts(), QStringList{QStringLiteral("Файл ") + st.file("R3.XLS") + QStringLiteral(" уже существует.")});
}

}  // namespace
}  // namespace orve::import::test
