/*
 * Checks the xlsx writer and readers by round trip: a workbook is built in memory, saved into a
 * temporary folder, read back, and compared cell by cell with the literals it was built from. The
 * larger round trip shares one fixture workbook between the code that builds it and the test that
 * checks it, so the two have to be changed together. Other tests cover failed writes, damaged
 * input and filling a report template. Where LibreOffice is installed it serves as an independent
 * second reader, through CSV or .xls conversion; without it those checks are skipped.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "platform/core/error.h"
#include "platform/testsupport/testsupport.h"
#include "platform/xlsx/files.h"
#include "platform/xlsx/io.h"
#include "platform/xlsx/tests/office.h"
#include "platform/testsupport/testsupport.h"

using namespace orve;
using namespace orve::xlsx;

namespace {

// The parse result is dereferenced without a check, so pass only literals that are valid decimal
// numbers. Going through text keeps amounts such as 0.1 from being rounded by a double first.
Decimal dec(const char* s) { return *Decimal::parse(std::string_view(s)); }

// A 2 by 1 pixel PNG.
QByteArray png2x1() {
  return QByteArray::fromBase64(
      "iVBORw0KGgoAAAANSUhEUgAAAAIAAAABCAIAAAB7QOjdAAAAEElEQVR4nGP4z8DAwMDAAAAH/gH/7ph/SAAAAABJRU5ErkJggg==");
}

// ASSERT_TRUE needs a function returning void, and on failure it leaves just this helper: the
// calling test runs on. The file is closed by the destructor of f, so the data is on disk when the
// call returns.
void writeFile(const QString& path, const QByteArray& data) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(data);
}

// A workbook with one of everything a report puts into a sheet.
Workbook richBook(const QString& picture) {
  Workbook b;
  Sheet& s = b.addSheet(QStringLiteral("Отчёт"));
  s.setValue(1, 1, QStringLiteral("Главная книга за январь"));
  // Sixteen significant digits, one more than a double is sure to keep, so a reader or writer that
  // rounds to 15 digits would show here.
  s.setValue(2, 1, dec("12345678901234.56"));
  s.setValue(2, 2, dec("-0.01"));
  s.setValue(2, 3, 42);
  s.setValue(3, 1, QDate(2024, 1, 31));
  s.setValue(3, 2, QDateTime(QDate(2024, 5, 5), QTime(13, 45, 10)));
  s.setValue(3, 3, true);
  // The second argument is the stored result, twice A2: 2 × 12345678901234.56 = 24691357802469.12.
  // The leading "=" is given here and left out for the hidden sheet's formula; both come back
  // without it.
  s.setFormula(4, 1, QStringLiteral("=A2*2"), dec("24691357802469.12"));
  // The first run has no font of its own, the second carries a bold one. Read as plain text, the
  // cell is the two runs joined.
  s.setRichText(5, 1, {{QStringLiteral("Итого: "), std::nullopt}, {QStringLiteral("жирно"), Font{QStringLiteral("Arial"), 12, true}}});
  // Hard cases for XML text: spaces at both ends, a line break, markup characters, and the control
  // character 1, which XML 1.0 does not allow even as a character reference, so the writer has to
  // encode it some other way.
  s.setValue(6, 1, QStringLiteral("  пробелы и\nперенос \x01 <&>\" "));
  // An empty text is still a value: it must come back with the type Text.
  s.setValue(6, 2, QString());

  CellStyle head;
  head.font = Font{QStringLiteral("Times New Roman"), 14, true, true};
  head.font.underline = Underline::DoubleAccounting;
  head.font.color = Color::fromIndex(3);
  head.fill = Fill::solid(Color::fromIndex(15));
  head.border = Border::box(LineStyle::Medium);
  // Must follow the assignment of the box, which sets the whole border and would overwrite this
  // bottom line.
  head.border.bottom = BorderLine{LineStyle::Double, Color::fromRgb(0x123456)};
  head.alignment = Alignment{HAlign::Center, VAlign::Center, true, false, 90, 0};
  s.setStyle(1, 1, head);
  CellStyle money;
  money.numberFormat = QStringLiteral("#,##0.00");
  // Covers a downward angle. The xlsx format has no negative rotation and stores -90 as 180, so
  // the sign has to survive a conversion both ways.
  money.alignment.orientation = -90;
  money.fill = Fill::solid(Color::fromIndex(39));
  s.setStyle(2, 1, money);
  CellStyle stacked;
  // 255 is not an angle but the xlsx mark for letters stacked upright, so it must pass through
  // without being converted as one.
  stacked.alignment.orientation = 255;
  stacked.alignment.shrinkToFit = true;
  stacked.numberFormat = QStringLiteral("dd/mm/yyyy");
  s.setStyle(3, 1, stacked);
  // The order is first row, first column, last row, last column: this is A1:D1, and the next one
  // is B7:C9.
  s.merge(Range(1, 1, 1, 4));
  s.merge(Range(7, 2, 9, 3));
  s.setColumnWidth(1, 25.5);
  s.setColumnWidth(3, 10);
  s.setRowHeight(1, 30);
  s.freezePanes(CellRef{3, 2});
  s.setShowGridLines(false);
  s.setZoom(85);
  PageSetup& p = s.pageSetup();
  p.orientation = PageSetup::Orientation::Landscape;
  // Zero is a margin that was set, not a missing one, and must not turn into a default when read.
  p.leftMargin = p.rightMargin = p.bottomMargin = p.headerMargin = p.footerMargin = 0;
  p.topMargin = 30;
  p.centerHorizontally = true;
  p.fitToPages = true;
  p.fitWidth = 1;
  p.fitHeight = 300;
  p.titleRowFirst = p.titleRowLast = 2;
  p.headerRight = QStringLiteral("Лист &P");
  // Anchored at row 10, column 2, with a width of 100 and no height: the height follows from the
  // image, 100 × 1 / 2 = 50.
  s.addPicture(picture, 10, 2, 100);
  Sheet& hidden = b.addSheet(QStringLiteral("Скрытый"));
  hidden.setHidden(true);
  hidden.setFormula(1, 1, QStringLiteral("'Отчёт'!A2+1"));
  b.definedNames().push_back({QStringLiteral("Итог"), QStringLiteral("'Отчёт'!$A$4"), 0});
  return b;
}

}  // namespace

TEST(XlsxFile, ValuesFormatsAndMergesSurviveOurReadBack) {
  test::TempDir dir;
  // The picture file is put in place before richBook is given its path.
  writeFile(dir.file("p.png"), png2x1());
  QString path = dir.file("книга.xlsx");
  writeXlsx(richBook(dir.file("p.png")), path);
  Workbook b = readXlsx(path);
  ASSERT_EQ(b.sheetCount(), 2);
  // Sheets, rows and columns count from 1, while the lists of merges, pictures, text runs and
  // defined names are indexed from 0.
  const Sheet& s = b.sheet(1);
  EXPECT_EQ(s.name(), QStringLiteral("Отчёт"));
  EXPECT_EQ(s.text(1, 1), QStringLiteral("Главная книга за январь"));
  EXPECT_EQ(s.value(2, 1).number(), dec("12345678901234.56"));
  EXPECT_EQ(s.value(2, 2).number(), dec("-0.01"));
  EXPECT_EQ(s.value(2, 3).number(), Decimal::fromInt(42));
  EXPECT_EQ(s.value(3, 1).type(), ValueType::Date);
  EXPECT_EQ(s.value(3, 1).date(), QDate(2024, 1, 31));
  // The fixture sets no number format on this cell, yet it must be read as a moment and not as a
  // bare number.
  EXPECT_EQ(s.value(3, 2).dateTime(), QDateTime(QDate(2024, 5, 5), QTime(13, 45, 10)));
  EXPECT_TRUE(s.value(3, 3).logical());
  EXPECT_EQ(s.formula(4, 1), QStringLiteral("A2*2"));
  EXPECT_EQ(s.value(4, 1).number(), dec("24691357802469.12"));
  // An ASSERT, because the second run is indexed below and would be out of bounds if the runs had
  // been merged into one.
  ASSERT_EQ(s.cell(5, 1)->rich().size(), 2u);
  EXPECT_EQ(s.text(5, 1), QStringLiteral("Итого: жирно"));
  EXPECT_TRUE(s.cell(5, 1)->rich()[1].font->bold);
  EXPECT_EQ(s.text(6, 1), QStringLiteral("  пробелы и\nперенос \x01 <&>\" "));
  EXPECT_EQ(s.value(6, 2).type(), ValueType::Text);

  const CellStyle& h = s.style(1, 1);
  EXPECT_EQ(h.font.name, QStringLiteral("Times New Roman"));
  EXPECT_EQ(h.font.size, 14);
  EXPECT_TRUE(h.font.bold && h.font.italic);
  EXPECT_EQ(h.font.underline, Underline::DoubleAccounting);
  // The palette index itself must survive, not just the colour it resolves to; the bottom border
  // covers the case of a direct RGB colour.
  EXPECT_EQ(h.font.color.colorIndex(), 3);
  EXPECT_EQ(h.fill.pattern, QStringLiteral("solid"));
  EXPECT_EQ(h.fill.foreground.colorIndex(), 15);
  EXPECT_EQ(h.border.left.style, LineStyle::Medium);
  EXPECT_EQ(h.border.bottom.style, LineStyle::Double);
  EXPECT_EQ(h.border.bottom.color.toRgb(), 0x123456u);
  EXPECT_EQ(h.alignment.horizontal, HAlign::Center);
  EXPECT_EQ(h.alignment.vertical, VAlign::Center);
  EXPECT_TRUE(h.alignment.wrap);
  EXPECT_EQ(h.alignment.orientation, 90);
  EXPECT_EQ(s.style(2, 1).numberFormat, QStringLiteral("#,##0.00"));
  EXPECT_EQ(s.style(2, 1).alignment.orientation, -90);
  EXPECT_EQ(s.style(2, 1).fill.foreground.colorIndex(), 39);
  EXPECT_EQ(s.style(3, 1).alignment.orientation, 255);
  EXPECT_TRUE(s.style(3, 1).alignment.shrinkToFit);
  EXPECT_EQ(s.style(3, 1).numberFormat, QStringLiteral("dd/mm/yyyy"));

  ASSERT_EQ(s.merges().size(), 2u);
  EXPECT_EQ(s.merges()[0].toString(), QStringLiteral("A1:D1"));
  EXPECT_EQ(s.merges()[1].toString(), QStringLiteral("B7:C9"));
  EXPECT_NEAR(s.columnWidth(1), 25.5, 0.01);
  EXPECT_NEAR(s.columnWidth(3), 10, 0.01);
  EXPECT_EQ(s.rowHeight(1), 30);
  EXPECT_EQ(s.frozenAt(), (CellRef{3, 2}));
  EXPECT_FALSE(s.showGridLines());
  EXPECT_EQ(s.zoom(), 85);
  const PageSetup& p = s.pageSetup();
  EXPECT_EQ(p.orientation, PageSetup::Orientation::Landscape);
  EXPECT_NEAR(p.topMargin, 30, 1e-6);
  EXPECT_EQ(p.leftMargin, 0);
  EXPECT_TRUE(p.centerHorizontally);
  EXPECT_TRUE(p.fitToPages);
  EXPECT_EQ(p.fitHeight, 300);
  EXPECT_EQ(p.titleRowFirst, 2);
  EXPECT_EQ(p.titleRowLast, 2);
  EXPECT_EQ(p.headerRight, QStringLiteral("Лист &P"));
  ASSERT_EQ(s.pictures().size(), 1u);
  EXPECT_EQ(s.pictures()[0].row, 10);
  EXPECT_EQ(s.pictures()[0].col, 2);
  EXPECT_NEAR(s.pictures()[0].width, 100, 0.01);
  EXPECT_NEAR(s.pictures()[0].height, 50, 0.01);  // proportions of the 2 by 1 image kept
  // The image bytes must come back identical, so the picture may not be re-encoded on the way.
  EXPECT_EQ(s.pictures()[0].data, png2x1());

  EXPECT_TRUE(b.sheet(2).hidden());
  EXPECT_EQ(b.sheet(2).formula(1, 1), QStringLiteral("'Отчёт'!A2+1"));
  // The xlsx format keeps repeated title rows as a built-in defined name. The fixture sets title
  // rows too, so a count of one also shows that they are not listed among the book's own names.
  ASSERT_EQ(b.definedNames().size(), 1u);
  EXPECT_EQ(b.definedNames()[0].name, QStringLiteral("Итог"));
}

TEST(XlsxFile, AFailedWriteLeavesTheEarlierFile) {
  test::TempDir dir;
  QString path = dir.file("out.xlsx");
  Workbook b;
  b.addSheet().setValue(1, 1, QStringLiteral("первый"));
  writeXlsx(b, path);
  // The parent folders do not exist; the write must throw instead of creating them.
  EXPECT_THROW(writeXlsx(b, dir.file("нет/такой/папки.xlsx")), Error);
  EXPECT_EQ(readXlsx(path).sheet(1).text(1, 1), QStringLiteral("первый"));
  // The one file is out.xlsx. QDir::Hidden makes the count include a leftover whose name starts
  // with a dot.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);  // no temporary left
}

// A date with a time of day under a format that shows the date only keeps its time; a cell
// of elapsed time ("[h]:mm:ss") is a duration, read as its number of days, not as a moment.
TEST(XlsxFile, DateTimesKeepTheirTimeAndDurationsStayDurations) {
  test::TempDir dir;
  Workbook b;
  Sheet& s = b.addSheet();
  const QDateTime at(QDate(2024, 3, 1), QTime(18, 45));
  s.setValue(1, 1, at);
  s.setNumberFormat(Range(1, 1, 1, 1), QStringLiteral("dd.mm.yyyy"));
  s.setValue(1, 2, QDate(2024, 3, 1));
  s.setNumberFormat(Range(1, 2, 1, 2), QStringLiteral("dd.mm.yyyy"));
  // Shown in Excel, 1.5 days would be 36:00:00, 0.25 would be 360:00 and 2 would be 48:00. In the
  // last format a colour stands in brackets before the hours, so looking at the first bracket
  // alone is not enough to recognise a duration.
  const std::pair<const char*, const char*> durations[] = {{"[h]:mm:ss", "1.5"}, {"[mm]:ss", "0.25"}, {"[Red][h]:mm", "2"}};
  int col = 3;
  for (auto [format, days] : durations) {
    s.setValue(1, col, dec(days));
    s.setNumberFormat(Range(1, col, 1, col), QString::fromLatin1(format));
    ++col;
  }
  writeXlsx(b, dir.file("d.xlsx"));
  Workbook r = readXlsx(dir.file("d.xlsx"));
  const Sheet& t = r.sheet(1);
  // This cell and the next share one date-only format, so the format cannot tell them apart; 18:45
  // is 0.78125 of a day, and that fraction must not be lost.
  ASSERT_EQ(t.value(1, 1).type(), ValueType::DateTime);
  EXPECT_EQ(t.value(1, 1).dateTime(), at);
  ASSERT_EQ(t.value(1, 2).type(), ValueType::Date);
  EXPECT_EQ(t.value(1, 2).date(), QDate(2024, 3, 1));
  col = 3;
  for (auto [format, days] : durations) {
    ASSERT_EQ(t.value(1, col).type(), ValueType::Number) << format;
    EXPECT_EQ(t.value(1, col).number(), dec(days)) << format;
    ++col;
  }
}

TEST(XlsxFile, DamagedFilesAreRefusedWithAMessage) {
  test::TempDir dir;
  // Starts with the zip signature, so a look at the first bytes is not enough to refuse it; the
  // failure comes from reading the archive.
  writeFile(dir.file("bad.xlsx"), "PK\x03\x04 not really a zip");
  writeFile(dir.file("text.xls"), "просто текст");
  try {
    readXlsx(dir.file("bad.xlsx"));
    FAIL();
  } catch (const Error& e) {
    // The message has to name the file, so that a user can tell which one was refused.
    EXPECT_TRUE(e.text().contains(QStringLiteral("bad.xlsx")));
  }
  EXPECT_THROW(readWorkbook(dir.file("text.xls")), Error);
  EXPECT_THROW(readWorkbook(dir.file("missing.xlsx")), Error);
}

// The Excel template of a report: slot tags in texts, a table area of three rows whose start
// row carries the formats, a total row below; filled with ten rows.
TEST(XlsxFile, TemplateIsFilledAndItsRowsInsertedWithTheStartRowsFormats) {
  test::TempDir dir;
  QDir().mkpath(dir.file("Шаблоны"));
  {
    Workbook t;
    Sheet& s = t.addSheet(QStringLiteral("Лист1"));
    s.setValue(1, 1, QStringLiteral("Ведомость на <TEXT1> (<TEXT2>)"));
    s.setValue(3, 2, QStringLiteral("<TableName>="));
    CellStyle row;
    row.border = Border::box(LineStyle::Thin);
    row.font.italic = true;
    // A copy of the row style, so the amounts keep its italics and borders and add just the number
    // format.
    CellStyle amount = row;
    amount.numberFormat = QStringLiteral("#,##0.00");
    for (int r = 3; r <= 5; ++r) {  // the table area of three rows
      s.setStyle(r, 2, row);
      s.setStyle(r, 3, amount);
      s.setRowHeight(r, 18);
    }
    s.setValue(6, 2, QStringLiteral("Итого"));
    s.setFormula(6, 3, QStringLiteral("SUM(C3:C5)"));
    writeXlsx(t, dir.file("Шаблоны/GlKnd1.xlsx"));
  }
  // The name asked for differs from the file in case and extension: glknd1.xlt has to find
  // GlKnd1.xlsx.
  QString tpl = findTemplate(dir.file("Шаблоны"), QStringLiteral("glknd1.xlt"));
  ASSERT_FALSE(tpl.isEmpty());
  Workbook b = readXlsx(tpl);
  Sheet& s = b.sheet(1);
  FindOptions part;
  // The tags stand inside a longer text, which a match of the whole cell would miss.
  part.wholeCell = false;
  // Each search starts afresh, so the loop ends only because the pass removes what it found. A tag
  // such as <TEXT3>, matched by the search but not replaced below, would keep it running forever.
  while (auto c = s.find(QStringLiteral("<TEXT"), part)) {
    QString t = s.text(c->row, c->col);
    t.replace(QStringLiteral("<TEXT1>"), QStringLiteral("31.01.2024")).replace(QStringLiteral("<TEXT2>"), QStringLiteral("руб."));
    s.setValue(c->row, c->col, t);
  }
  auto start = s.find(QStringLiteral("<TableName>=*"));
  ASSERT_TRUE(start);
  const int rows = 10;
  // The area starts at row 3 and has three rows, so 7 are inserted at row 4. Inserting inside
  // C3:C5 rather than after it is what stretches the sum to C3:C12; the total moves from row 6 to
  // row 13.
  s.insertRows(start->row + 1, rows - 3);
  for (int i = 0; i < rows; ++i) {
    // The first pass also overwrites the <TableName>= tag, which stands in this column of the
    // start row.
    s.setValue(start->row + i, 2, QStringLiteral("Строка %1").arg(i + 1));
    s.setValue(start->row + i, 3, Decimal::fromInt(100 * (i + 1) + 1, 2));  // 1.01, 2.01 …
  }
  QString out = dir.file(xlsxName(QStringLiteral("240131 glknd1.xls")));
  std::vector<int64_t> seen;
  saveAndShow(b, out, [&](int64_t done, int64_t) { seen.push_back(done); });
  EXPECT_FALSE(seen.empty());

  Workbook r = readXlsx(out);
  const Sheet& f = r.sheet(1);
  EXPECT_EQ(f.text(1, 1), QStringLiteral("Ведомость на 31.01.2024 (руб.)"));
  // Row 3 is the start row, 4 to 10 are the inserted ones, and 11 and 12 are the template's old
  // rows 4 and 5.
  for (int row = 3; row <= 12; ++row) {
    EXPECT_TRUE(f.style(row, 2).font.italic) << row;
    EXPECT_EQ(f.style(row, 3).numberFormat, QStringLiteral("#,##0.00")) << row;
    EXPECT_EQ(f.style(row, 3).border.bottom.style, LineStyle::Thin) << row;
    EXPECT_EQ(f.rowHeight(row), 18) << row;
  }
  EXPECT_EQ(f.value(12, 3).number(), dec("10.01"));
  EXPECT_EQ(f.text(13, 2), QStringLiteral("Итого"));
  EXPECT_EQ(f.formula(13, 3), QStringLiteral("SUM(C3:C12)"));

  // Skipped only at this point, so the checks above run on machines without LibreOffice too.
  if (test::soffice().isEmpty()) GTEST_SKIP() << "LibreOffice is not installed";
  QString csv = test::officeConvert(out, QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,true"),
                                    dir.path(), QStringLiteral("csv"));
  ASSERT_FALSE(csv.isEmpty());
  // Empty lines are kept on purpose: row 2 is blank, and dropping it would shift the index, where
  // lines[12] is row 13.
  QStringList lines = test::readUtf8(csv).split(QLatin1Char('\n'));
  ASSERT_GE(lines.size(), 13);
  // The rows hold 1.01 to 10.01, so the total is 55 + 10 × 0.01 = 55.10, printed without the last
  // zero.
  EXPECT_EQ(lines[12].trimmed(), QStringLiteral(",Итого,55.1"));  // the total computed by another program
}

// The same cell values, read by another program.
TEST(XlsxFile, LibreOfficeReadsTheSameValues) {
  if (test::soffice().isEmpty()) GTEST_SKIP() << "LibreOffice is not installed";
  test::TempDir dir;
  Workbook b;
  Sheet& s = b.addSheet(QStringLiteral("Данные"));
  s.setValue(1, 1, QStringLiteral("Код"));
  s.setValue(1, 2, QStringLiteral("Сумма"));
  s.setValue(1, 3, QStringLiteral("Дата"));
  // Digits stored as text: the leading zeros show that the cell was not turned into a number.
  s.setValue(2, 1, QStringLiteral("00012"));
  s.setValue(2, 2, dec("9999999999999.99"));
  s.setValue(2, 3, QDate(2024, 2, 29));
  s.setNumberFormat(Range(2, 3, 2, 3), QStringLiteral("dd.mm.yyyy"));
  s.setValue(3, 1, QStringLiteral("текст, с \"кавычками\""));
  s.setValue(3, 2, dec("-1234.5"));
  // No result is stored with the formula, so the other program has to compute it: 9999999999999.99
  // - 1234.5 = 9999999998765.49.
  s.setFormula(3, 3, QStringLiteral("B2+B3"));
  s.setValue(4, 2, dec("0.05"));
  writeXlsx(b, dir.file("data.xlsx"));
  QString csv = test::officeConvert(dir.file("data.xlsx"), QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,true"),
                                    dir.path(), QStringLiteral("csv"));
  ASSERT_FALSE(csv.isEmpty());
  // Here the rows are filled without gaps, so dropping empty parts removes just the one after the
  // final line break.
  QStringList lines = test::readUtf8(csv).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  ASSERT_EQ(lines.size(), 4);
  EXPECT_EQ(lines[0], QStringLiteral("Код,Сумма,Дата"));
  EXPECT_EQ(lines[1], QStringLiteral("00012,9999999999999.99,29.02.2024"));
  EXPECT_EQ(lines[2], QStringLiteral("\"текст, с \"\"кавычками\"\"\",-1234.5,9999999998765.49"));
  // Row 4 has a value in column B alone; the commas stand for its empty neighbours.
  EXPECT_EQ(lines[3], QStringLiteral(",0.05,"));
}

// A workbook saved by LibreOffice as .xls reads back through freexl.
// Read back through LibreOffice, and through freexl as on a machine without it.
TEST(XlsxFile, AnXlsMadeFromOurWorkbookReadsBack) {
  if (test::soffice().isEmpty()) GTEST_SKIP() << "LibreOffice is not installed";
  test::TempDir dir;
  Workbook b;
  Sheet& s = b.addSheet(QStringLiteral("Отчёт"));
  s.setValue(1, 1, QStringLiteral("Доходы"));
  s.setValue(1, 2, dec("1234567.89"));
  s.setValue(2, 1, QDate(2024, 12, 31));
  s.setValue(2, 2, 15);
  s.setValue(3, 3, dec("0.1"));
  b.addSheet(QStringLiteral("Второй")).setValue(2, 2, QStringLiteral("ещё"));
  writeXlsx(b, dir.file("book.xlsx"));
  QString xls = test::officeConvert(dir.file("book.xlsx"), QStringLiteral("xls"), dir.path(), QStringLiteral("xls"));
  ASSERT_FALSE(xls.isEmpty());
  EXPECT_EQ(sniffFile(xls), FileKind::Xls);
  // Both reads finish before the first check. The list holds copies of the workbooks and lives as
  // long as the loop, so the reference r stays valid.
  for (const Workbook& r : {readWorkbook(xls), readXlsWithFreexl(xls)}) {
    ASSERT_EQ(r.sheetCount(), 2);
    const Sheet& t = r.sheet(1);
    EXPECT_EQ(t.name(), QStringLiteral("Отчёт"));
    EXPECT_EQ(t.text(1, 1), QStringLiteral("Доходы"));
    EXPECT_EQ(t.value(1, 2).number(), dec("1234567.89"));
    EXPECT_EQ(t.value(2, 1).date(), QDate(2024, 12, 31));
    EXPECT_EQ(t.value(2, 2).number(), Decimal::fromInt(15));
    EXPECT_EQ(t.value(3, 3).number(), dec("0.1"));
    EXPECT_EQ(r.sheet(2).text(2, 2), QStringLiteral("ещё"));
  }
}
