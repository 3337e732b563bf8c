// The readers against files of other programs made here by LibreOffice (an .xls with formulas,
// the same merged table as .rtf and .docx), Word's text boxes and symbols, and amounts that
// must survive our writer and reader exactly whatever the process locale.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <clocale>
#include <cstdlib>

#include "platform/core/error.h"
#include "platform/testsupport/testsupport.h"
#include "platform/xlsx/io.h"
#include "platform/xlsx/office.h"
#include "platform/xlsx/tests/office.h"
#include "platform/xlsx/word.h"
#include "platform/xlsx/zipio.h"

using namespace orve;
using namespace orve::xlsx;

namespace {

// The parse result is dereferenced without a check, so every literal passed here must be a valid
// decimal number.
Decimal dec(const char* s) { return *Decimal::parse(std::string_view(s)); }

// Wraps the body in a root element that declares the prefixes w, mc, v, wps, wp and a; a body
// using any other prefix would not be namespace-valid XML. The call inside is qualified because
// the bare name would find this function again and recurse.
void writeDocx(const QString& path, const QByteArray& body) {
  test::writeDocx(path,
                  "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><w:document "
                  "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
                  "xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\" "
                  "xmlns:v=\"urn:schemas-microsoft-com:vml\" xmlns:wps=\"http://schemas.microsoft.com/office/word/2010/wordprocessingShape\" "
                  "xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\" "
                  "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"><w:body>" +
                      body + "<w:sectPr/></w:body></w:document>");
}

// One cell holding one paragraph with one run. The text goes in as raw XML, so markup characters
// in it must already be escaped. Extra cell properties in `pr` land after the width, inside
// w:tcPr.
QByteArray tc(const char* text, const char* pr = "") {
  return QByteArray("<w:tc><w:tcPr><w:tcW w:w=\"2000\" w:type=\"dxa\"/>") + pr + "</w:tcPr><w:p><w:r><w:t>" + text +
         "</w:t></w:r></w:p></w:tc>";
}

// A table of a register: a heading over two columns, a number merged down two rows.
QByteArray mergedTable() {
  // The replace acts on the first heading cell only, since the member call binds before the plus:
  // that cell spans two columns, so its width becomes 2000 + 2000 = 4000. The lower half of the
  // vertical merge is spelled out by hand, because it needs an empty paragraph and a w:vMerge
  // without a value, which continues the merge begun by "restart".
  return "<w:tbl><w:tblPr><w:tblW w:w=\"6000\" w:type=\"dxa\"/></w:tblPr><w:tblGrid><w:gridCol w:w=\"2000\"/>"
         "<w:gridCol w:w=\"2000\"/><w:gridCol w:w=\"2000\"/></w:tblGrid>"
         "<w:tr>" + tc("Получатель", "<w:gridSpan w:val=\"2\"/>").replace("w:w=\"2000\"", "w:w=\"4000\"") + tc("Сумма") + "</w:tr>"
         "<w:tr>" + tc("1", "<w:vMerge w:val=\"restart\"/>") + tc("ООО") + tc("10.50") + "</w:tr>"
         "<w:tr><w:tc><w:tcPr><w:tcW w:w=\"2000\" w:type=\"dxa\"/><w:vMerge/></w:tcPr><w:p/></w:tc>" + tc("ИП") + tc("2.25") + "</w:tr>"
         "</w:tbl><w:p/>";
}

// The same table as an older writer puts it in RTF: merges marked on the cells.
const char* kMergedRtf =
    "{\\rtf1\\ansi\\ansicpg1251{\\fonttbl{\\f0\\fcharset204 Arial;}}\\f0 "
    "\\trowd\\clmgf\\cellx2000\\clmrg\\cellx4000\\cellx6000\\pard\\intbl \\'cf\\'ee\\'eb\\'f3\\'f7\\'e0\\'f2\\'e5\\'eb\\'fc\\cell\\cell "
    "\\'d1\\'f3\\'ec\\'ec\\'e0\\cell\\row"
    "\\trowd\\clvmgf\\cellx2000\\cellx4000\\cellx6000\\pard\\intbl 1\\cell \\'ce\\'ce\\'ce\\cell 10.50\\cell\\row"
    "\\trowd\\clvmrg\\cellx2000\\cellx4000\\cellx6000\\pard\\intbl \\cell \\'c8\\'cf\\cell 2.25\\cell\\row\\pard\\par}";

// Checks the form every source of the table must come to. `rows` is counted from 0 but `cell(row,
// column)` from 1, and its column counts the cells of that row, not grid columns: "Сумма" is cell
// (1, 2) although it stands over the third column. A failed ASSERT leaves only this function, so
// the calling test goes on with its next source; the trace tells which source failed.
void expectMergedTable(const word::Document& d, const char* what) {
  SCOPED_TRACE(what);
  ASSERT_GE(d.tables.size(), 1u);
  const word::DocTable& t = d.tables[0];
  ASSERT_EQ(t.rowCount(), 3);
  ASSERT_EQ(t.rows[0].cells.size(), 2u);
  EXPECT_EQ(t.cell(1, 1)->text, QStringLiteral("Получатель"));
  EXPECT_EQ(t.cell(1, 1)->gridSpan, 2);
  EXPECT_EQ(t.cell(1, 2)->text, QStringLiteral("Сумма"));
  EXPECT_EQ(t.cell(1, 2)->gridSpan, 1);
  ASSERT_EQ(t.rows[1].cells.size(), 3u);
  ASSERT_EQ(t.rows[2].cells.size(), 3u);
  // A vertical merge does not shorten the lower row: the covered cell remains as a cell of its own
  // with the flag set, which is why both rows must have three cells.
  EXPECT_FALSE(t.cell(2, 1)->mergedFromAbove);
  EXPECT_TRUE(t.cell(3, 1)->mergedFromAbove);
  EXPECT_EQ(t.cell(2, 3)->text, QStringLiteral("10.50"));
  EXPECT_EQ(t.cell(3, 2)->text, QStringLiteral("ИП"));
  // The span of the heading must not leak into the rows below it.
  for (int r = 2; r <= 3; ++r)
    for (int c = 1; c <= 3; ++c) EXPECT_EQ(t.cell(r, c)->gridSpan, 1) << r << c;
}

}  // namespace

TEST(XlsxReaders, RtfAndDocxOfOneMergedTableReadAlike) {
  test::TempDir dir;
  writeDocx(dir.file("t.docx"), mergedTable());
  // The heading row in the RTF defines three cells, ending at 2000, 4000 and 6000, and marks the
  // second as merged into the first. The check wants two cells with a span of 2 on the first, so
  // the reader has to fold these marks into the form that w:gridSpan gives directly.
  test::writeFile(dir.file("old.rtf"), kMergedRtf);
  expectMergedTable(word::readDocument(dir.file("t.docx")), "our .docx");
  expectMergedTable(word::readDocument(dir.file("old.rtf")), "RTF with merge marks");
  // Skipping returns from the test, so it stands after the checks that need no LibreOffice; those
  // run everywhere.
  if (test::soffice().isEmpty()) GTEST_SKIP() << "LibreOffice is not installed";
  QDir().mkpath(dir.file("lo"));
  // The result keeps the base name of the source: t.docx becomes lo/t.rtf, and old.rtf becomes
  // lo/old.docx.
  QString rtf = test::officeConvert(dir.file("t.docx"), QStringLiteral("rtf"), dir.file("lo"), QStringLiteral("rtf"));
  QString docx = test::officeConvert(dir.file("old.rtf"), QStringLiteral("docx"), dir.file("lo"), QStringLiteral("docx"));
  // An empty path means a non-zero exit code or no output file; both count as a reason to skip
  // here, not as a failure.
  if (rtf.isEmpty() || docx.isEmpty()) GTEST_SKIP() << "LibreOffice Writer is not installed";
  expectMergedTable(word::readDocument(rtf), "LibreOffice's RTF of the .docx");
  expectMergedTable(word::readDocument(docx), "LibreOffice's .docx of the RTF");
}

// A row that starts one column in and a row that ends one column short read with their cells
// under those of the full row, from .docx and from RTF alike.
TEST(XlsxReaders, RowsSkippingGridColumnsReadAlikeFromDocxAndRtf) {
  test::TempDir dir;
  writeDocx(dir.file("g.docx"),
            "<w:tbl><w:tblGrid><w:gridCol w:w=\"2000\"/><w:gridCol w:w=\"2000\"/><w:gridCol w:w=\"2000\"/></w:tblGrid>"
            "<w:tr>" + tc("Код") + tc("Наименование") + tc("Сумма") + "</w:tr>"
            "<w:tr><w:trPr><w:gridBefore w:val=\"1\"/><w:wBefore w:w=\"2000\" w:type=\"dxa\"/></w:trPr>" + tc("Итого") + tc("12.50") + "</w:tr>"
            "<w:tr><w:trPr><w:gridAfter w:val=\"1\"/><w:wAfter w:w=\"2000\" w:type=\"dxa\"/></w:trPr>" + tc("01") + tc("Налог") + "</w:tr>"
            "</w:tbl><w:p/>");
  // The same gaps in RTF terms: the second row declares 2000 of space before it and its first cell
  // ends at 4000, so that cell covers 2000 to 4000. The third row ends at 4000 and declares 2000
  // of space after it.
  test::writeFile(dir.file("g.rtf"),
                  "{\\rtf1\\ansi\\ansicpg1251{\\fonttbl{\\f0\\fcharset204 Arial;}}\\f0 "
                  "\\trowd\\cellx2000\\cellx4000\\cellx6000\\pard\\intbl \\'ca\\'ee\\'e4\\cell "
                  "\\'cd\\'e0\\'e8\\'ec\\'e5\\'ed\\'ee\\'e2\\'e0\\'ed\\'e8\\'e5\\cell \\'d1\\'f3\\'ec\\'ec\\'e0\\cell\\row"
                  "\\trowd\\trwWidthB2000\\trftsWidthB3\\cellx4000\\cellx6000\\pard\\intbl \\'c8\\'f2\\'ee\\'e3\\'ee\\cell 12.50\\cell\\row"
                  "\\trowd\\trwWidthA2000\\trftsWidthA3\\cellx2000\\cellx4000\\pard\\intbl 01\\cell \\'cd\\'e0\\'eb\\'ee\\'e3\\cell\\row\\pard\\par}");
  // A skipped grid column has to come back as an empty cell with a span of 1, so each row has
  // three cells and a column number means the same column in all of them.
  auto expectColumns = [](const word::Document& d, const char* what) {
    SCOPED_TRACE(what);
    ASSERT_EQ(d.tables.size(), 1u);
    const word::DocTable& t = d.tables[0];
    ASSERT_EQ(t.rowCount(), 3);
    // A null QString compares equal to an empty one, so these entries match a filler cell
    // whichever of the two it holds.
    const std::vector<std::vector<QString>> want{{QStringLiteral("Код"), QStringLiteral("Наименование"), QStringLiteral("Сумма")},
                                                 {QString(), QStringLiteral("Итого"), QStringLiteral("12.50")},
                                                 {QStringLiteral("01"), QStringLiteral("Налог"), QString()}};
    for (int r = 1; r <= 3; ++r) {
      ASSERT_EQ(t.rows[size_t(r - 1)].cells.size(), 3u) << r;
      for (int c = 1; c <= 3; ++c) {
        EXPECT_EQ(t.cell(r, c)->text, want[size_t(r - 1)][size_t(c - 1)]) << r << c;
        EXPECT_EQ(t.cell(r, c)->gridSpan, 1) << r << c;
      }
    }
    // The filler must also reach the sheet: without it "12.50" would land in column 2, under
    // "Наименование", instead of column 3.
    xlsx::Workbook b = word::tablesToWorkbook(d);
    EXPECT_EQ(b.sheet(1).text(2, 3), QStringLiteral("12.50"));
  };
  expectColumns(word::readDocument(dir.file("g.docx")), ".docx");
  expectColumns(word::readDocument(dir.file("g.rtf")), "RTF");
  if (test::soffice().isEmpty()) GTEST_SKIP() << "LibreOffice is not installed";
  QDir().mkpath(dir.file("lo"));
  QString rtf = test::officeConvert(dir.file("g.docx"), QStringLiteral("rtf"), dir.file("lo"), QStringLiteral("rtf"));
  if (rtf.isEmpty()) GTEST_SKIP() << "LibreOffice Writer is not installed";
  expectColumns(word::readDocument(rtf), "LibreOffice's RTF of the .docx");
}

// Of several mc:Choice elements only the first is read: the text and the table are not doubled.
TEST(XlsxReaders, OnlyTheFirstChoiceIsRead) {
  test::TempDir dir;
  // Puts the same content into two choices and the fallback, so each extra branch that is read
  // shows up as a repeat.
  auto choices = [](const QByteArray& content) {
    return "<mc:AlternateContent><mc:Choice Requires=\"wps\">" + content + "</mc:Choice><mc:Choice Requires=\"v\">" + content +
           "</mc:Choice><mc:Fallback>" + content + "</mc:Fallback></mc:AlternateContent>";
  };
  // The alternatives are nested: the outer ones hold the whole table, the inner ones the text of a
  // run. Reading both choices at each level would give two tables, each with "разраз".
  writeDocx(dir.file("c.docx"),
            choices("<w:tbl><w:tr><w:tc><w:p><w:r>" + choices("<w:t>раз</w:t>") + "</w:r></w:p></w:tc></w:tr></w:tbl>") + "<w:p/>");
  word::Document d = word::readDocument(dir.file("c.docx"));
  ASSERT_EQ(d.tables.size(), 1u);
  ASSERT_EQ(d.tables[0].rowCount(), 1);
  EXPECT_EQ(d.tables[0].cell(1, 1)->text, QStringLiteral("раз"));
}

TEST(XlsxReaders, TextBoxesSymbolsAndSoftHyphensAsWordShowsThem) {
  test::TempDir dir;
  // The text of the box is there twice, as a drawing and as the older VML shape in the fallback;
  // the cell must show it once.
  const QByteArray box =
      "<w:r><mc:AlternateContent><mc:Choice Requires=\"wps\"><w:drawing><wp:anchor><a:graphic><a:graphicData><wps:wsp><wps:txbx>"
      "<w:txbxContent><w:p><w:r><w:t>в рамке</w:t></w:r></w:p></w:txbxContent></wps:txbx></wps:wsp></a:graphicData></a:graphic>"
      "</wp:anchor></w:drawing></mc:Choice><mc:Fallback><w:pict><v:shape><v:textbox><w:txbxContent><w:p><w:r><w:t>в рамке</w:t>"
      "</w:r></w:p></w:txbxContent></v:textbox></v:shape></w:pict></mc:Fallback></mc:AlternateContent></w:r>";
  writeDocx(dir.file("b.docx"),
            "<w:tbl><w:tr><w:tc><w:p>" + box + "</w:p></w:tc>"
            "<w:tc><w:p><w:r><w:sym w:font=\"Symbol\" w:char=\"F0B1\"/><w:t>5</w:t><w:sym w:font=\"Symbol\" w:char=\"F0A3\"/>"
            "<w:sym w:font=\"Wingdings\" w:char=\"F0FC\"/><w:sym w:font=\"Arial\" w:char=\"2116\"/></w:r></w:p></w:tc>"
            "<w:tc><w:p><w:r><w:t>пере</w:t><w:softHyphen/><w:t>нос</w:t></w:r></w:p></w:tc></w:tr></w:tbl>");
  word::Document d = word::readDocument(dir.file("b.docx"));
  ASSERT_EQ(d.tables.size(), 1u);
  EXPECT_EQ(d.tables[0].cell(1, 1)->text, QStringLiteral("в рамке"));
  // Symbol characters become their Unicode equivalents: F0B1 gives ± and F0A3 gives ≤. The
  // Wingdings character keeps its private-use code F0FC, and the Arial one is taken as the code
  // point it names, 2116.
  EXPECT_EQ(d.tables[0].cell(1, 2)->text, QStringLiteral("±5≤\uF0FC№"));
  // The soft hyphen is kept as U+00AD, neither dropped nor turned into a visible hyphen; the RTF
  // control \- below must give the same character.
  EXPECT_EQ(d.tables[0].cell(1, 3)->text, QStringLiteral("пере\u00ADнос"));
  test::writeFile(dir.file("h.rtf"), "{\\rtf1\\ansi\\ansicpg1251\\trowd\\cellx1000\\pard\\intbl \\'ef\\'e5\\'f0\\'e5\\-\\'ed\\'ee\\'f1\\cell\\row}");
  EXPECT_EQ(word::readDocument(dir.file("h.rtf")).tables[0].cell(1, 1)->text, QStringLiteral("пере\u00ADнос"));
}

// An .xls of formulas made by LibreOffice from our workbook: its formula results, its error
// value and its time of day come through; without LibreOffice freexl reads its values in a
// child process, and mangled copies of it are read or refused, never the end of the program.
TEST(XlsxReaders, XlsFormulaResultsErrorsAndTimes) {
  if (test::soffice().isEmpty()) GTEST_SKIP() << "LibreOffice is not installed";
  test::TempDir dir;
  Workbook b;
  Sheet& s = b.addSheet(QStringLiteral("Расчёт"));
  // The expected results follow from these two numbers: C1 is 12.5 + 0.35 = 12.85, and E1 is 12.5
  // + 0.35 + 12.85 = 25.7. D1 divides by zero on purpose.
  s.setValue(1, 1, dec("12.5"));
  s.setValue(1, 2, dec("0.35"));
  s.setFormula(1, 3, QStringLiteral("A1+B1"));
  s.setFormula(1, 4, QStringLiteral("A1/0"));
  s.setFormula(1, 5, QStringLiteral("SUM(A1:C1)"));
  s.setValue(2, 1, QDateTime(QDate(1899, 12, 31), QTime(12, 30)));
  // An .xls stores a time as a plain number, and only the cell's number format marks it as a time.
  // Further down just the time of day is compared, not the date.
  s.setNumberFormat(Range(2, 1, 2, 1), QStringLiteral("hh:mm"));
  s.setValue(2, 2, QStringLiteral("Итого"));
  writeXlsx(b, dir.file("calc.xlsx"));
  QString xls = test::officeConvert(dir.file("calc.xlsx"), QStringLiteral("xls"), dir.path(), QStringLiteral("xls"));
  // Unlike the other tests, a failed conversion is a failure here, not a skip.
  ASSERT_FALSE(xls.isEmpty());

  Workbook r = readWorkbook(xls);
  const Sheet& t = r.sheet(1);
  EXPECT_EQ(t.name(), QStringLiteral("Расчёт"));
  EXPECT_EQ(t.value(1, 3).number(), dec("12.85"));
  EXPECT_EQ(t.formula(1, 3), QStringLiteral("A1+B1"));
  EXPECT_EQ(t.error(1, 4), QStringLiteral("#DIV/0!"));
  // An error cell has its text in `error` and a null value, so it cannot be mistaken for a number
  // or a string.
  EXPECT_TRUE(t.value(1, 4).isNull());
  EXPECT_EQ(t.value(1, 5).number(), dec("25.7"));
  EXPECT_EQ(t.value(2, 1).dateTime().time(), QTime(12, 30));
  EXPECT_EQ(t.text(2, 2), QStringLiteral("Итого"));

  Workbook f = readXlsWithFreexl(xls);
  EXPECT_EQ(f.sheet(1).name(), QStringLiteral("Расчёт"));
  EXPECT_EQ(f.sheet(1).value(1, 1).number(), dec("12.5"));
  EXPECT_EQ(f.sheet(1).text(2, 2), QStringLiteral("Итого"));

  QByteArray bytes = test::readFile(xls);
  for (int k = 0; k < 24; ++k) {
    QByteArray m = bytes;
    // Spreads the damage evenly over the file and leaves the first 512 bytes alone. For a file of
    // 6744 bytes the step is 6144 / 24 = 256, so the copies are hit at 512, 768 and so on up to
    // 6400.
    qsizetype at = 512 + (m.size() - 600) * k / 24;
    // Overwrites up to 48 bytes with a fixed pattern (FF, DA, B5 …), so a failing copy is the same
    // on every run with the same file.
    for (int i = 0; i < 48 && at + i < m.size(); ++i) m[at + i] = char(0xFF ^ (i * 37));
    test::writeFile(dir.file("m.xls"), m);
    // Reading without an exception passes whatever the values are. A refusal must be an Error
    // whose text names the file; an exception of another type fails the test.
    try {
      readXlsWithFreexl(dir.file("m.xls"));
    } catch (const Error& e) {
      EXPECT_TRUE(e.text().contains(dir.file("m.xls"))) << e.text().toStdString();
    }
  }
  // With two thirds of the file gone, reading must be refused; partial data is not accepted.
  test::writeFile(dir.file("cut.xls"), bytes.left(bytes.size() / 3));
  EXPECT_THROW(readXlsWithFreexl(dir.file("cut.xls")), Error);
}

// 1234567890123456.78 has more digits than a double: it goes into the file as it stands and
// comes back exactly, as do the figures of the sheet under a locale whose decimal separator
// is a comma (the bookkeeper's ru_RU.UTF-8, compiled here into a temporary folder).
TEST(XlsxReaders, AmountsAndFiguresSurviveExactlyWhateverTheLocale) {
  test::TempDir dir;
  bool russian = false;
  QDir().mkpath(dir.file("locale"));
  // localedef exits with 1 when it gave warnings but still wrote the locale, so that counts as
  // success. Whether the locale really works is settled by setlocale below.
  if (test::runProgram(QStringLiteral("localedef"), {QStringLiteral("-i"), QStringLiteral("ru_RU"), QStringLiteral("-f"),
                                                     QStringLiteral("UTF-8"), dir.file("locale/ru_RU.UTF-8")})
              .exitCode <= 1) {
    ::setenv("LOCPATH", QFile::encodeName(dir.file("locale")).constData(), 1);
    // LOCPATH has to be set before this call, since the C library looks there while loading the
    // locale. The separator is checked as well, because a locale without the comma would prove
    // nothing.
    russian = std::setlocale(LC_ALL, "ru_RU.UTF-8") != nullptr && std::string(std::localeconv()->decimal_point) == ",";
  }
  // The locale and LOCPATH belong to the whole process, so they are put back however the test
  // ends, including the return made by a skip. Being declared after `dir`, this object is
  // destroyed first, while the folder with the locale still exists.
  struct Restore {
    ~Restore() {
      std::setlocale(LC_ALL, "C");
      ::unsetenv("LOCPATH");
    }
  } restore;
  Workbook b;
  Sheet& s = b.addSheet();
  const char* amounts[] = {"1234567890123456.78", "123456789012345.67", "-0.01", "12.50", "99999999999999999.99"};
  // The bound is written out here and in the comparison below; a new amount needs both changed.
  for (int i = 0; i < 5; ++i) s.setValue(1, i + 1, dec(amounts[i]));
  s.setRowHeight(1, 12.75);
  s.setColumnWidth(2, 10.5);
  s.pageSetup().leftMargin = 45.5;
  writeXlsx(b, dir.file("exact.xlsx"));
  // Looks at the raw XML because a round trip alone would not notice a writer and a reader that
  // make the same mistake.
  ZipReader z(dir.file("exact.xlsx"));
  QByteArray xml = z.read(QStringLiteral("xl/worksheets/sheet1.xml"));
  EXPECT_TRUE(xml.contains("<v>1234567890123456.78</v>"));
  EXPECT_TRUE(xml.contains("ht=\"12.75\"")) << xml.toStdString();
  // A comma followed by 5 is what a figure such as 10.5 would leave behind if it were printed with
  // the locale's separator.
  EXPECT_FALSE(xml.contains(",5"));
  Workbook r = readXlsx(dir.file("exact.xlsx"));
  for (int i = 0; i < 5; ++i) EXPECT_EQ(r.sheet(1).value(1, i + 1).number(), dec(amounts[i])) << amounts[i];
  // The height must come back exactly, while the width and the margin may differ by up to 0.01.
  EXPECT_EQ(r.sheet(1).rowHeight(1), 12.75);
  EXPECT_NEAR(r.sheet(1).columnWidth(2), 10.5, 0.01);
  EXPECT_NEAR(r.sheet(1).pageSetup().leftMargin, 45.5, 0.01);
  // Comes last so that all checks have run in either locale; the skip only reports that the comma
  // case was not covered.
  if (!russian) GTEST_SKIP() << "no ru_RU locale could be made: checked in the C locale only";
}
