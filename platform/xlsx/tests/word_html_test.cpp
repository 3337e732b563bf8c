/*
 * Checks that tables in Word-like files reach the same in-memory form whichever way they were
 * stored: as HTML under a spreadsheet name, as docx, as RTF, or as a binary .doc converted by an
 * outside program. Each reading test puts its input in a temporary folder, runs the reader on it
 * and compares cell texts. The docx, .doc and real LibreOffice tests share one XML document and
 * one checker, so the conversion paths are held to the same result as the direct read. The office
 * program and the open hook are settings kept outside the calls that use them, so a test that sets
 * one has to reset it. The last tests cover output names, template lookup and cut-off input.
 */
#include <gtest/gtest.h>

#include <QFile>

#include "platform/core/codepage.h"
#include "platform/core/error.h"
#include "platform/testsupport/testsupport.h"
#include "platform/xlsx/files.h"
#include "platform/xlsx/io.h"
#include "platform/xlsx/tests/office.h"
#include "platform/xlsx/word.h"
#include "platform/xlsx/zipio.h"

using namespace orve;
using namespace orve::xlsx;
using orve::word::Document;

namespace {

// Opening with WriteOnly alone truncates, so writing the same name again leaves only the new
// bytes. The QFile destructor closes and flushes, so the data is on disk once this returns. A
// failed ASSERT here leaves only this helper; the calling test goes on.
void writeFile(const QString& path, const QByteArray& data) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(data);
}

// The file that Word's tables are saved as for the imports: windows-1251, a no-break space in
// front of every cell, every line after a line break.
QByteArray wordTablesHtml(const std::vector<std::vector<QString>>& rows) {
  // Cell texts go in unescaped, so callers must not pass & or <. The body and html tags are never
  // closed, which the reader has to accept.
  QString s = QStringLiteral("\r\n<html>\r\n<body>\r\n<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1251\">"
                             "\r\n<table border=\"1\" cellspacing=\"0\" >");
  for (const auto& r : rows) {
    s += QStringLiteral("\r\n<tr>");
    // An empty string still yields a cell holding one no-break space, which becomes the single
    // byte A0 in windows-1251.
    for (const QString& c : r) s += QStringLiteral("\r\n<td height=\"20\" width=\"        70\">") + QChar(0xA0) + c + QStringLiteral("</td>");
    s += QStringLiteral("\r\n</tr>");
  }
  s += QStringLiteral("\r\n</table>");
  return toCp1251(s);
}

// The first table has three grid columns and three rows, with a cell across two columns, a
// vertical merge, split runs, a tab, a break and tracked changes. The paragraph after it keeps the
// 2 by 2 table separate. expectRegister and DocxTablesByRowAndCell rely on these exact positions
// and texts.
const char* kDocumentXml = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body>
<w:p><w:r><w:t>Реестр платежей</w:t></w:r></w:p>
<w:tbl><w:tblGrid><w:gridCol/><w:gridCol/><w:gridCol/></w:tblGrid>
<w:tr><w:tc><w:p><w:r><w:t>№</w:t></w:r></w:p></w:tc><w:tc><w:tcPr><w:gridSpan w:val="2"/></w:tcPr><w:p><w:r><w:t>Получатель</w:t></w:r></w:p></w:tc></w:tr>
<w:tr><w:tc><w:tcPr><w:vMerge w:val="restart"/></w:tcPr><w:p><w:r><w:t>1</w:t></w:r></w:p></w:tc><w:tc><w:p><w:r><w:t xml:space="preserve">ООО </w:t></w:r><w:r><w:rPr><w:b/></w:rPr><w:t>"Ромашка"</w:t></w:r></w:p><w:p><w:r><w:t>второй абзац</w:t><w:tab/><w:t>таб</w:t><w:br/><w:t>строка</w:t></w:r></w:p></w:tc><w:tc><w:p><w:r><w:t>1234.56</w:t></w:r></w:p></w:tc></w:tr>
<w:tr><w:tc><w:tcPr><w:vMerge/></w:tcPr><w:p/></w:tc><w:tc><w:p><w:ins><w:r><w:t>вставлено</w:t></w:r></w:ins><w:del><w:r><w:delText>удалено</w:delText></w:r></w:del></w:p></w:tc><w:tc><w:p><w:r><w:t>Итого.</w:t></w:r></w:p></w:tc></w:tr>
</w:tbl>
<w:p><w:r><w:t>Между таблицами</w:t></w:r></w:p>
<w:tbl><w:tblGrid><w:gridCol/><w:gridCol/></w:tblGrid><w:tr><w:tc><w:p><w:r><w:t>a</w:t></w:r></w:p></w:tc><w:tc><w:p><w:r><w:t>b</w:t></w:r></w:p></w:tc></w:tr>
<w:tr><w:tc><w:p><w:r><w:t>c</w:t></w:r></w:p></w:tc><w:tc><w:p><w:r><w:t>d</w:t></w:r></w:p></w:tc></w:tr></w:tbl>
<w:p/><w:sectPr/></w:body></w:document>)";

// Used for the docx itself and for each converted form, so it checks only what should survive a
// conversion. cell() counts rows and cells from 1, while the rows and cells vectors count from 0.
// A failed ASSERT ends this function, not the test that called it.
void expectRegister(const Document& d) {
  ASSERT_EQ(d.tables.size(), 2u);
  const auto& t = d.tables[0];
  ASSERT_EQ(t.rowCount(), 3);
  EXPECT_EQ(t.rows[0].cells.size(), 2u);  // a cell merged across two columns is one cell
  EXPECT_EQ(t.cell(1, 2)->text, QStringLiteral("Получатель"));
  // The two runs of the first paragraph join without a gap, the space coming from the first run.
  // The second paragraph follows after \r, while a tab element gives \t and a break inside a
  // paragraph gives \n.
  EXPECT_EQ(t.cell(2, 2)->text, QStringLiteral("ООО \"Ромашка\"\rвторой абзац\tтаб\nстрока"));
  EXPECT_EQ(t.cell(2, 3)->text, QStringLiteral("1234.56"));
  EXPECT_EQ(t.cell(3, 3)->text, QStringLiteral("Итого."));
  EXPECT_EQ(t.columnCount(), 3);
  EXPECT_EQ(d.tables[1].cell(2, 2)->text, QStringLiteral("d"));
  EXPECT_EQ(t.cell(1, 3), nullptr);
}

}  // namespace

TEST(XlsxHtml, WordTablesSavedAsAnXlsFileReadAsOneSheet) {
  test::TempDir dir;
  writeFile(dir.file("R1.XLS"), wordTablesHtml({{QStringLiteral("01,02,2024"), QStringLiteral("Итого,")},
                                                {QStringLiteral("1234,56"), QString()},
                                                {QStringLiteral("«код» 000"), QStringLiteral("x")}}));
  // The kind comes from the content: the name says XLS, yet the bytes are HTML, and readWorkbook
  // must take the same route.
  EXPECT_EQ(sniffFile(dir.file("R1.XLS")), FileKind::Html);
  Workbook b = readWorkbook(dir.file("R1.XLS"));
  const Sheet& s = b.sheet(1);
  const QString nb(QChar(0xA0));
  EXPECT_EQ(s.text(1, 1), nb + QStringLiteral("01,02,2024"));
  EXPECT_EQ(s.text(1, 2), nb + QStringLiteral("Итого,"));
  EXPECT_EQ(s.value(2, 1).type(), ValueType::Text);  // the no-break space keeps numbers as text
  EXPECT_EQ(s.text(2, 2), nb);
  EXPECT_EQ(s.text(3, 1), nb + QStringLiteral("«код» 000"));
  EXPECT_EQ(s.lastUsedCell(), (CellRef{3, 2}));
}

TEST(XlsxHtml, SpansEntitiesNumbersAndCodePages) {
  test::TempDir dir;
  // The second row writes only two cells because the rowspan from the first row already fills
  // column 3. The last row leaves a td open, which the next td has to close.
  QString html = QStringLiteral(
      "<html><head><meta charset=\"utf-8\"><style>td{color:red}</style></head><body><!-- <table><tr><td>нет</td></tr></table> -->"
      "<table><tr><th colspan=2>Шапка &amp; ещё</th><td rowspan=\"2\">Бок</td></tr>"
      "<tr><td x:num=\"1234.5\">1 234,50</td><td x:num>-7,25</td></tr>"
      "<tr><td>a<br>b</td><td>  много    пробелов  </td><td>&#8470;&nbsp;5<td>без закрытия</tr></table>"
      "<p>текст вне таблиц</p><table><tr><td>вторая</td></tr></table></body></html>");
  writeFile(dir.file("u.htm"), html.toUtf8());
  Workbook b = readHtml(dir.file("u.htm"));
  const Sheet& s = b.sheet(1);
  // The table inside the HTML comment takes no row, otherwise this header would start lower.
  EXPECT_EQ(s.text(1, 1), QStringLiteral("Шапка & ещё"));
  EXPECT_EQ(s.text(1, 3), QStringLiteral("Бок"));
  // The value in x:num wins over the shown text: 12345 with one decimal place is 1234.5. In the
  // next cell x:num has no value, so the shown -7,25 is parsed with its decimal comma into -725
  // with two places.
  EXPECT_EQ(s.value(2, 1).number(), Decimal::fromInt(12345, 1));
  EXPECT_EQ(s.value(2, 2).number(), Decimal::fromInt(-725, 2));
  EXPECT_EQ(s.text(3, 1), QStringLiteral("a\nb"));
  EXPECT_EQ(s.text(3, 2), QStringLiteral("много пробелов"));
  EXPECT_EQ(s.text(3, 3), QStringLiteral("№\u00A05"));
  EXPECT_EQ(s.text(3, 4), QStringLiteral("без закрытия"));
  // The second table starts in the row right after the three rows of the first; the paragraph
  // between them takes no row.
  EXPECT_EQ(s.text(4, 1), QStringLiteral("вторая"));
  ASSERT_EQ(s.merges().size(), 2u);
  EXPECT_EQ(s.merges()[0].toString(), QStringLiteral("A1:B1"));
  EXPECT_EQ(s.merges()[1].toString(), QStringLiteral("C1:C2"));

  // without a meta tag: bytes that are not UTF-8 are windows-1251
  writeFile(dir.file("c.html"), toCp1251(QStringLiteral("<table><tr><td>Доходы</td></tr></table>")));
  // The first two bytes here are C4 EE. C4 would open a two-byte UTF-8 sequence, but EE cannot
  // continue it, so the text falls back to windows-1251.
  EXPECT_EQ(readWorkbook(dir.file("c.html")).sheet(1).text(1, 1), QStringLiteral("Доходы"));
}

TEST(XlsxWord, DocxTablesByRowAndCell) {
  test::TempDir dir;
  test::writeDocx(dir.file("r.docx"), kDocumentXml);
  Document d = word::readDocument(dir.file("r.docx"));
  expectRegister(d);
  // A vMerge without a value continues the cell above, while "restart" begins a merge, so row 3 is
  // marked and row 2 is not.
  EXPECT_TRUE(d.tables[0].cell(3, 1)->mergedFromAbove);
  EXPECT_FALSE(d.tables[0].cell(2, 1)->mergedFromAbove);
  EXPECT_EQ(d.tables[0].cell(1, 2)->gridSpan, 2);
  // Inserted text counts as part of the cell and deleted text is dropped, as if the tracked
  // changes were accepted.
  EXPECT_EQ(d.tables[0].cell(3, 2)->text, QStringLiteral("вставлено"));

  // all tables on one sheet, one after another
  Workbook b = word::tablesToWorkbook(d);
  const Sheet& s = b.sheet(1);
  EXPECT_EQ(s.text(1, 2), QStringLiteral("Получатель"));
  EXPECT_EQ(s.text(3, 3), QStringLiteral("Итого."));
  // The first table fills rows 1 to 3, so row 1 of the second lands on row 4 and its "d" at row 5,
  // column 2.
  EXPECT_EQ(s.text(4, 1), QStringLiteral("a"));
  EXPECT_EQ(s.text(5, 2), QStringLiteral("d"));
  // The row comes from the second table and the column from the first, which is the wider one.
  EXPECT_EQ(s.lastUsedCell(), (CellRef{5, 3}));
}

TEST(XlsxWord, RtfTablesInTheDocumentsCodePage) {
  test::TempDir dir;
  // The first two \row marks make one table; the plain paragraph after them ends it, so the third
  // starts another. The font, colour, generator and title groups must add nothing to the cells.
  QByteArray rtf =
      "{\\rtf1\\ansi\\ansicpg1251\\deff0{\\fonttbl{\\f0\\froman\\fcharset204 Times New Roman;}{\\f1\\fcharset0 Arial;}}"
      "{\\colortbl;\\red0\\green0\\blue0;}{\\*\\generator Writer;}{\\info{\\title \\'c7\\'e0\\'e3\\'ee\\'eb\\'ee\\'e2\\'ee\\'ea}}"
      "\\pard\\plain \\'d0\\'e5\\'e5\\'f1\\'f2\\'f0\\par\n"
      "\\trowd\\cellx1000\\cellx2000\\pard\\intbl \\'c8\\'f2\\'ee\\'e3\\'ee.\\cell \\pard\\intbl 12\\'a0345\\cell\\row\n"
      "\\trowd\\cellx1000\\cellx2000\\pard\\intbl {\\b \\u1044?\\u1072?}\\par \\'e0\\'e1\\cell\\pard\\intbl \\{x\\}\\tab y\\line z\\cell\\row\n"
      "\\pard\\par\n"
      "\\trowd\\cellx1000\\pard\\intbl{\\*\\bkmkstart b}{\\field{\\*\\fldinst HYPERLINK x}{\\fldrslt ссылка}}\\cell\\row\n"
      "}";
  // the literal UTF-8 "ссылка" above is not how RTF carries it; put the cp1251 bytes instead
  rtf.replace(QByteArray("ссылка"), toCp1251(QStringLiteral("ссылка")));
  writeFile(dir.file("doc.doc"), rtf);  // an RTF file with a .doc name
  EXPECT_EQ(sniffFile(dir.file("doc.doc")), FileKind::Rtf);
  Document d = word::readDocument(dir.file("doc.doc"));
  ASSERT_EQ(d.tables.size(), 2u);
  const auto& t = d.tables[0];
  ASSERT_EQ(t.rowCount(), 2);
  EXPECT_EQ(t.cell(1, 1)->text, QStringLiteral("Итого."));
  EXPECT_EQ(t.cell(1, 2)->text, QStringLiteral("12\u00A0345"));
  EXPECT_EQ(t.cell(2, 1)->text, QStringLiteral("Да\rаб"));
  EXPECT_EQ(t.cell(2, 2)->text, QStringLiteral("{x}\ty\nz"));
  // Only the field's result is text; its instruction and the bookmark are left out.
  EXPECT_EQ(d.tables[1].cell(1, 1)->text, QStringLiteral("ссылка"));
}

// A binary .doc goes through LibreOffice when there is one; here a stand-in program plays its
// part, as the real one is checked below where its Writer is installed.
TEST(XlsxWord, BinaryDocIsConvertedOrRefused) {
  test::TempDir dir;
  test::writeDocx(dir.file("converted.docx"), kDocumentXml);
  // The length is passed explicitly, and the loop below writes "WordDocument" with a zero byte
  // after each letter, starting at offset 520. There is no table in these bytes, so the texts
  // checked later can come only from converted.docx.
  QByteArray ole("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
  ole += QByteArray(512, '\0');
  for (char c : QByteArray("WordDocument")) ole += QByteArray(1, c) + QByteArray(1, '\0');
  writeFile(dir.file("Реестр.doc"), ole);
  EXPECT_EQ(sniffFile(dir.file("Реестр.doc")), FileKind::Doc);

  QString script = dir.file("soffice-stand-in.sh");
  // The script depends on argument positions: $2, $4, $6 and $7 are the headless switch, the
  // format, the output folder and the input. A different order exits with 3. It copies the
  // prepared docx under the input's base name, so the reader must look for Реестр.docx in the
  // output folder.
  writeFile(script, "#!/bin/sh\n# args: -env:... --headless --convert-to docx --outdir DIR FILE\n"
                    "out=\"$6\"; in=\"$7\"; base=$(basename \"$in\" .doc)\n"
                    "[ \"$2\" = --headless ] && [ \"$4\" = docx ] || exit 3\n"
                    "cp \"$(dirname \"$0\")/converted.docx\" \"$out/$base.docx\"\n");
  QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  // The program stays set for later calls, so each case below replaces it and the end of the test
  // resets it.
  word::setOfficeProgram(script);
  expectRegister(word::readDocument(dir.file("Реестр.doc")));

  writeFile(dir.file("fail.sh"), "#!/bin/sh\nexit 1\n");
  QFile::setPermissions(dir.file("fail.sh"), QFile::ReadOwner | QFile::ExeOwner);
  word::setOfficeProgram(dir.file("fail.sh"));
  EXPECT_THROW(word::readDocument(dir.file("Реестр.doc")), Error);

  word::setOfficeProgram(dir.file("нет-такой-программы"));
  // A plain EXPECT_THROW would not do, since the message must name both LibreOffice and the file.
  try {
    word::readDocument(dir.file("Реестр.doc"));
    ADD_FAILURE() << "a .doc without LibreOffice must be refused";
  } catch (const Error& e) {
    EXPECT_TRUE(e.text().contains(QStringLiteral("LibreOffice"))) << e.text().toStdString();
    EXPECT_TRUE(e.text().contains(QStringLiteral("Реестр.doc")));
  }
  word::setOfficeProgram(QString());
  EXPECT_THROW(word::readDocument(dir.file("нет.docx")), Error);
}

TEST(XlsxWord, RealLibreOfficeDocAndRtfOfOurDocument) {
  if (test::soffice().isEmpty()) GTEST_SKIP() << "LibreOffice is not installed";
  test::TempDir dir;
  test::writeDocx(dir.file("r.docx"), kDocumentXml);
  QString doc = test::officeConvert(dir.file("r.docx"), QStringLiteral("doc"), dir.path(), QStringLiteral("doc"));
  QString rtf = test::officeConvert(dir.file("r.docx"), QStringLiteral("rtf"), dir.path(), QStringLiteral("rtf"));
  // An empty path from either conversion counts as a missing Writer and skips the test.
  if (doc.isEmpty() || rtf.isEmpty()) GTEST_SKIP() << "LibreOffice Writer is not installed";
  expectRegister(word::readDocument(rtf));
  expectRegister(word::readDocument(doc));
}

TEST(XlsxFiles, TemplatesOutputNamesAndTheOpenHook) {
  // Only a known extension is replaced: "Отчёт 1.5" keeps its ".5" and gains .xlsx.
  const std::pair<const char*, const char*> names[] = {{"240131 f0504036.xls", "240131 f0504036.xlsx"},
                                                       {"glknd1.XLT", "glknd1.xlsx"},
                                                       {"bdg", "bdg.xlsx"},
                                                       {"Отчёт 1.5", "Отчёт 1.5.xlsx"},
                                                       {"x.xlsx", "x.xlsx"}};
  for (auto [in, out] : names) EXPECT_EQ(xlsxName(QString::fromUtf8(in)), QString::fromUtf8(out)) << in;

  test::TempDir dir;
  QDir().mkpath(dir.file("ot_exl"));
  Workbook t;
  t.addSheet();
  writeXlsx(t, dir.file("ot_exl/RASSUB.xlsx"));
  // The lookup accepts backslashes, ignores letter case, swaps the old extension and returns the
  // name as it is on disk. A name that isn't found gives an empty string, not an error.
  EXPECT_EQ(findTemplate(dir.path(), QStringLiteral("OT_EXL\\rassub.xls")), dir.file("ot_exl/RASSUB.xlsx"));
  EXPECT_EQ(findTemplate(dir.file("ot_exl"), QStringLiteral("Rassub")), dir.file("ot_exl/RASSUB.xlsx"));
  EXPECT_EQ(findTemplate(dir.file("ot_exl"), QStringLiteral("nothere.xlt")), QString());
  EXPECT_EQ(findTemplate(dir.file("ot_exl"), QString()), QString());
  // A template name never leads out of the templates' folder, by "..", a drive or a link.
  QDir().mkpath(dir.file("outside"));
  writeXlsx(t, dir.file("outside/evil.xlsx"));
  ASSERT_TRUE(QFile::link(dir.file("outside/evil.xlsx"), dir.file("ot_exl/linked.xlsx")));
  for (const char* bad : {"..\\outside\\evil", "..\\..\\outside\\evil", "C:\\outside\\evil", "\\outside\\evil", "linked"}) {
    // These names must throw; even an empty result counts as a failure. The message has to end
    // with the name after xlsxName, for example "linked.xlsx".
    try {
      findTemplate(dir.file("ot_exl"), QString::fromUtf8(bad));
      ADD_FAILURE() << bad;
    } catch (const Error& e) {
      EXPECT_TRUE(e.text().endsWith(xlsxName(QString::fromUtf8(bad)))) << e.text().toStdString();
    }
  }

  openWithAssociatedProgram(dir.file("ot_exl/RASSUB.xlsx"));  // no hook yet: nothing happens
  QStringList opened;
  setOpenHook([&](const QString& p) { opened << p; });
  saveAndShow(t, dir.file("shown.xlsx"));
  // The hook holds a reference to the local list, so it must be cleared before the test ends.
  setOpenHook({});
  ASSERT_EQ(opened.size(), 1);
  EXPECT_EQ(opened[0], dir.file("shown.xlsx"));
  EXPECT_EQ(readXlsx(opened[0]).sheetCount(), 1);
}

// Cut-off files either read or are refused with our message; nothing crashes or hangs.
TEST(XlsxWord, TruncatedFilesReadOrAreRefused) {
  test::TempDir dir;
  test::writeDocx(dir.file("full.docx"), kDocumentXml);
  Workbook wb;
  wb.addSheet().setValue(1, 1, QStringLiteral("x"));
  writeXlsx(wb, dir.file("full.xlsx"));
  QByteArray rtf = "{\\rtf1\\ansi\\ansicpg1251{\\fonttbl{\\f0\\fcharset204 Arial;}}\\trowd\\cellx1000\\pard\\intbl "
                   "\\'c8\\u1044?{\\*\\x y}\\cell\\row\\pard\\par}";
  QByteArray html = wordTablesHtml({{QStringLiteral("а"), QStringLiteral("б")}});
  auto bytes = [](const QString& p) {
    QFile f(p);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
  };
  const std::pair<QString, QByteArray> files[] = {{QStringLiteral("t.rtf"), rtf},
                                                  {QStringLiteral("t.xls"), html},
                                                  {QStringLiteral("t.docx"), bytes(dir.file("full.docx"))},
                                                  {QStringLiteral("t.xlsx"), bytes(dir.file("full.xlsx"))}};
  for (const auto& [name, data] : files) {
    // This makes about 40 cuts per file: 400 bytes give a step of 10 and lengths 1, 11, up to 391.
    // The lower bound of 1 keeps the loop moving for files under 40 bytes. The full length is
    // never tried.
    int step = std::max<int>(1, int(data.size()) / 40);
    for (int n = 1; n < data.size(); n += step) {
      writeFile(dir.file(name), data.left(n));
      try {
        if (name.endsWith(QLatin1String("docx")) || name.endsWith(QLatin1String("rtf"))) word::readDocument(dir.file(name));
        else readWorkbook(dir.file(name));
      } catch (const Error& e) {
        // A successful read passes whatever it returns. A refusal must name the file, and an
        // exception of another type is not caught here, so it fails the test.
        EXPECT_TRUE(e.text().contains(name)) << e.text().toStdString();
      }
    }
  }
}
