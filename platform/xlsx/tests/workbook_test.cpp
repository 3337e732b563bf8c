#include <gtest/gtest.h>

#include "platform/testsupport/testsupport.h"
#include "platform/core/error.h"
#include "platform/xlsx/workbook.h"

using namespace orve;
using namespace orve::xlsx;

namespace {
CellStyle boldGrey() {
  CellStyle s;
  s.font.bold = true;
  s.fill = Fill::solid(Color::fromIndex(15));
  s.numberFormat = QStringLiteral("#,##0.00");
  return s;
}
}  // namespace

// A table area of three template rows at row 5: inserting rows below the start row gives them
// the start row's formats and moves everything below, formulas, merges and title rows included.
TEST(XlsxWorkbook, InsertRowsTakesTheFormatsOfTheRowAbove) {
  Workbook book;
  Sheet& sh = book.addSheet();
  sh.setStyle(5, 1, boldGrey());
  sh.setStyle(5, 3, boldGrey());
  sh.setRowHeight(5, 30);
  sh.setValue(20, 1, QStringLiteral("<FormatLine1>"));
  sh.setFormula(25, 2, QStringLiteral("=SUM(B5:B7)+B20"));
  sh.merge(Range(22, 1, 22, 4));
  sh.pageSetup().titleRowFirst = 3;
  sh.pageSetup().titleRowLast = 4;
  Sheet& other = book.addSheet(QStringLiteral("Другой"));
  other.setFormula(1, 1, QStringLiteral("'Лист1'!B25*2"));

  sh.insertRows(6, 7);  // a table of 10 rows: 7 rows more

  for (int r = 6; r <= 12; ++r) {
    EXPECT_TRUE(sh.style(r, 1).font.bold) << r;
    EXPECT_EQ(sh.style(r, 3).fill.foreground.colorIndex(), 15) << r;
    EXPECT_EQ(sh.rowHeight(r), 30) << r;
    EXPECT_FALSE(sh.style(r, 2).font.bold) << r;
  }
  EXPECT_EQ(sh.text(27, 1), QStringLiteral("<FormatLine1>"));
  EXPECT_EQ(sh.formula(32, 2), QStringLiteral("SUM(B5:B14)+B27"));
  EXPECT_EQ(other.formula(1, 1), QStringLiteral("'Лист1'!B32*2"));
  ASSERT_EQ(sh.merges().size(), 1u);
  EXPECT_EQ(sh.merges()[0].toString(), QStringLiteral("A29:D29"));
  EXPECT_EQ(sh.pageSetup().titleRowFirst, 3);  // above the insertion: unchanged

  // a format line and its two spare rows removed: what was below moves up by three
  sh.deleteRows(26, 3);
  EXPECT_EQ(sh.formula(29, 2), QStringLiteral("SUM(B5:B14)+#REF!"));
  EXPECT_EQ(sh.merges()[0].toString(), QStringLiteral("A26:D26"));
}

TEST(XlsxWorkbook, InsertedCopiesOfARowCarryItsContentsAndMovedFormulas) {
  Workbook book;
  Sheet& sh = book.addSheet();
  sh.setValue(6, 1, QStringLiteral("образец"));
  sh.setFormula(6, 2, QStringLiteral("A6&\"!\""));
  sh.setStyle(6, 1, boldGrey());
  sh.merge(Range(6, 3, 6, 4));
  sh.setValue(7, 1, QStringLiteral("ниже"));
  sh.insertRowCopies(6, 7, 2);
  EXPECT_EQ(sh.text(7, 1), QStringLiteral("образец"));
  EXPECT_EQ(sh.formula(8, 2), QStringLiteral("A8&\"!\""));
  EXPECT_TRUE(sh.style(8, 1).font.bold);
  EXPECT_TRUE(sh.mergeAt(8, 4).has_value());
  EXPECT_EQ(sh.text(9, 1), QStringLiteral("ниже"));
}

TEST(XlsxWorkbook, CopyRowFormatsLeavesTheContents) {
  Workbook book;
  Sheet& sh = book.addSheet();
  sh.setStyle(30, 2, boldGrey());
  sh.setRowHeight(30, 22);
  sh.setValue(10, 2, Decimal::fromInt(12345, 2));
  sh.copyRowFormats(30, 10);
  EXPECT_TRUE(sh.style(10, 2).font.bold);
  EXPECT_EQ(sh.value(10, 2).number(), Decimal::fromInt(12345, 2));
  EXPECT_EQ(sh.rowHeight(10), 22);
}

TEST(XlsxWorkbook, ColumnsInsertAndDelete) {
  Workbook book;
  Sheet& sh = book.addSheet();
  sh.setValue(1, 1, 1);
  sh.setValue(1, 2, 2);
  sh.setColumnWidth(2, 20);
  sh.setFormula(2, 1, QStringLiteral("A1+B1"));
  sh.insertColumns(2, 1);
  EXPECT_EQ(sh.value(1, 3).number(), Decimal::fromInt(2));
  EXPECT_EQ(sh.columnWidth(3), 20);
  EXPECT_EQ(sh.formula(2, 1), QStringLiteral("A1+C1"));
  sh.deleteColumns(1, 1);
  EXPECT_EQ(sh.formula(2, 1), QString());  // the formula's own cell went with column A
  EXPECT_EQ(sh.value(1, 2).number(), Decimal::fromInt(2));
}

TEST(XlsxWorkbook, PatternsOfTheSearch) {
  struct Case {
    const char* pattern;
    const char* text;
    bool whole, matchCase, expected;
  };
  const Case cases[] = {
      {"<TableName>=*", "<TableName>=q01", true, false, true},
      {"<tablename>=*", "<TableName>=q01", true, false, true},   // letter case ignored
      {"<tablename>=*", "<TableName>=q01", true, true, false},
      {"<TableName>=*", "x<TableName>=q01", true, false, false},  // must begin the cell
      {"<TEXT", "a <TEXT1> b", false, true, true},                // part of a cell
      {"Итого", "итого по разделу", false, false, true},
      {"a?c", "abc", true, false, true},
      {"~*", "*", true, false, true},
      {"~*", "x", true, false, false},
      {"*", "", true, false, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(matchPattern(QString::fromUtf8(c.pattern), QString::fromUtf8(c.text), c.whole, c.matchCase), c.expected)
        << c.pattern << " / " << c.text;
}

// The search starts after A1 and meets A1 last; by columns it goes down column A first.
TEST(XlsxWorkbook, FindOrderFollowsTheSpreadsheet) {
  Workbook book;
  Sheet& sh = book.addSheet();
  sh.setValue(1, 1, QStringLiteral("<TEXT1>"));
  sh.setValue(2, 3, QStringLiteral("<TEXT2>"));
  sh.setValue(5, 1, QStringLiteral("<TEXT3>"));
  sh.setFormula(7, 2, QStringLiteral("SUM(B1:B6)"));
  sh.setValue(8, 2, Decimal::fromInt(150, 1));
  FindOptions part;
  part.wholeCell = false;
  EXPECT_EQ(sh.find(QStringLiteral("<TEXT"), part), (CellRef{2, 3}));
  part.byRows = false;
  EXPECT_EQ(sh.find(QStringLiteral("<TEXT"), part), (CellRef{5, 1}));
  part.after = CellRef{5, 1};
  EXPECT_EQ(sh.find(QStringLiteral("<TEXT"), part), (CellRef{2, 3}));
  part.after = CellRef{2, 3};
  EXPECT_EQ(sh.find(QStringLiteral("<TEXT"), part), (CellRef{1, 1}));  // wrapped round
  EXPECT_EQ(sh.find(QStringLiteral("=SUM(*")), (CellRef{7, 2}));
  FindOptions values;
  values.inFormulas = false;
  EXPECT_FALSE(sh.find(QStringLiteral("=SUM(*"), values));
  EXPECT_EQ(sh.find(QStringLiteral("15")), (CellRef{8, 2}));  // 15.0 is shown as 15
  EXPECT_EQ(sh.findAll(QStringLiteral("<TEXT*")).size(), 3u);
  EXPECT_FALSE(sh.find(QStringLiteral("<LIST*")));
}

TEST(XlsxWorkbook, LastUsedCellCountsFormattedCells) {
  Workbook book;
  Sheet& sh = book.addSheet();
  EXPECT_EQ(sh.lastUsedCell(), (CellRef{0, 0}));
  sh.setValue(3, 2, QStringLiteral("x"));
  sh.setValue(1, 5, QStringLiteral("y"));
  EXPECT_EQ(sh.lastUsedCell(), (CellRef{3, 5}));
  sh.setStyle(9, 1, boldGrey());
  EXPECT_EQ(sh.lastUsedCell(), (CellRef{9, 5}));
}

TEST(XlsxWorkbook, SheetCopiesAreNamedAsTheSpreadsheetNamesThem) {
  Workbook book;
  Sheet& s1 = book.addSheet(QStringLiteral("Форма"));
  s1.setValue(1, 1, QStringLiteral("<COPY>=0"));
  s1.setStyle(1, 1, boldGrey());
  book.addSheet(QStringLiteral("Итог"));
  Sheet& c1 = book.copySheet(1);
  EXPECT_EQ(c1.name(), QStringLiteral("Форма (2)"));
  EXPECT_EQ(book.sheet(2).name(), QStringLiteral("Форма (2)"));  // right after the original
  EXPECT_TRUE(c1.style(1, 1).font.bold);
  c1.setValue(1, 1, QStringLiteral("изменено"));
  EXPECT_EQ(s1.text(1, 1), QStringLiteral("<COPY>=0"));  // a copy, not a view
  EXPECT_EQ(book.copySheet(2, 3).name(), QStringLiteral("Форма (3)"));
  EXPECT_EQ(book.sheet(4).name(), QStringLiteral("Форма (3)"));
  EXPECT_EQ(book.copyName(QString(31, QLatin1Char('x'))), QString(27, QLatin1Char('x')) + QStringLiteral(" (2)"));
  book.deleteSheet(1);
  EXPECT_EQ(book.sheetCount(), 3);
  EXPECT_EQ(book.indexOf(QStringLiteral("итог")), 2);
  EXPECT_THROW(book.addSheet(QStringLiteral("ИТОГ")), Error);
  EXPECT_THROW(book.addSheet(QStringLiteral("a/b")), Error);

  Workbook other;
  Sheet& far = other.copySheetFrom(book.sheet(1));
  EXPECT_TRUE(far.style(1, 1).font.bold);  // formats carried into the other workbook's pool
  EXPECT_EQ(far.name(), QStringLiteral("Форма (2)"));
}

TEST(XlsxWorkbook, EqualFormatsShareOneNumber) {
  Workbook book;
  Sheet& sh = book.addSheet();
  for (int r = 1; r <= 1000; ++r) sh.setStyle(r, 1, boldGrey());
  sh.modifyStyle(Range(1, 1, 1000, 3), [](CellStyle& s) { s.border = Border::box(LineStyle::Thin); });
  EXPECT_LE(book.styles().size(), 4u);
  EXPECT_EQ(sh.style(500, 3).border.left.style, LineStyle::Thin);
  EXPECT_TRUE(sh.style(500, 1).font.bold);
  EXPECT_FALSE(sh.style(500, 2).font.bold);
}

// Names are found whatever was done to the sheets since: added, renamed, moved, deleted, copied.
TEST(XlsxWorkbook, SheetNamesAreFoundAfterEveryChange) {
  Workbook b;
  b.addSheet(QStringLiteral("Доходы"));
  b.addSheet(QStringLiteral("Расходы"));
  b.addSheet(QStringLiteral("Итог"), 1);
  EXPECT_EQ(b.indexOf(QStringLiteral("ДОХОДЫ")), 2);
  b.sheet(3).setName(QStringLiteral("Затраты"));
  EXPECT_EQ(b.indexOf(QStringLiteral("расходы")), 0);
  EXPECT_EQ(b.indexOf(QStringLiteral("затраты")), 3);
  b.moveSheet(3, 1);
  EXPECT_EQ(b.indexOf(QStringLiteral("Затраты")), 1);
  EXPECT_EQ(b.indexOf(QStringLiteral("Итог")), 2);
  b.deleteSheet(1);
  EXPECT_EQ(b.indexOf(QStringLiteral("Затраты")), 0);
  EXPECT_EQ(b.indexOf(QStringLiteral("Доходы")), 2);
  b.copySheet(2);
  EXPECT_EQ(b.indexOf(QStringLiteral("Доходы (2)")), 3);
  EXPECT_THROW(b.addSheet(QStringLiteral("итог")), Error);
  Workbook moved = std::move(b);
  EXPECT_EQ(moved.sheet(QStringLiteral("доходы"))->name(), QStringLiteral("Доходы"));
}

// Rows are kept only where something is; inserts and deletes move them and the merged ranges,
// and rows pushed past the last row of the sheet fall off.
TEST(XlsxWorkbook, KeptRowsAndMergesMoveWithInsertsAndDeletes) {
  Workbook b;
  Sheet& s = b.addSheet();
  s.setValue(3, 1, QStringLiteral("три"));
  s.setRowHeight(1048575, 20);
  s.setValue(1048576, 2, QStringLiteral("низ"));
  s.merge(Range(5, 1, 6, 2));
  s.merge(Range(10, 1, 10, 3));
  EXPECT_EQ(s.rows().size(), 3u);
  EXPECT_EQ(s.row(4), nullptr);
  s.insertRows(2, 1);
  EXPECT_EQ(s.text(4, 1), QStringLiteral("три"));
  EXPECT_EQ(s.rowHeight(1048576), 20);
  EXPECT_EQ(s.rows().size(), 2u);  // the last row fell off the sheet
  EXPECT_EQ(s.mergeAt(7, 2)->toString(), QStringLiteral("A6:B7"));
  s.deleteRows(1, 3);
  EXPECT_EQ(s.text(1, 1), QStringLiteral("три"));
  EXPECT_EQ(s.mergeAt(3, 1)->toString(), QStringLiteral("A3:B4"));
  EXPECT_EQ(s.mergeAt(8, 3)->toString(), QStringLiteral("A8:C8"));
  s.merge(Range(4, 2, 8, 2));  // overlaps both: they go
  ASSERT_EQ(s.merges().size(), 1u);
  EXPECT_EQ(s.merges()[0].toString(), QStringLiteral("B4:B8"));
  EXPECT_FALSE(s.mergeAt(3, 1));
  EXPECT_EQ(s.rowHeight(1048573), 20);
  EXPECT_EQ(s.lastUsedCell(), (CellRef{8, 2}));
}

// The lines LibreOffice breaks these texts into (10-point Arial, regular and bold, each alone in
// a wrapped cell of the width given, converted to PDF and its lines counted): the estimate takes
// each character's width in the face, so a name that fits its column stays on one line.
TEST(XlsxWorkbook, WrappedLinesAreTheLinesLibreOfficeShows) {
  struct Case {
    const char* text;
    double chars;
    bool bold;
    int lines;
  };
  const Case cases[] = {
      {"Платежное поручение", 10, false, 2},
      {"Мемориальный ордер", 10, false, 2},
      {"Наименование показателя", 10, true, 3},
      {"Наименование показателя", 28, false, 1},
      {"Администрация Ульдинского района", 10, false, 4},
      {"Администрация Ульдинского района", 40, true, 1},
      {"Возврат остатков субсидий прошлых лет", 16, false, 3},
      {"Возврат остатков субсидий прошлых лет", 28, true, 2},
      {"Возврат остатков субсидий прошлых лет", 40, false, 1},
      {"Оплата услуг связи по договору № 15 от 01.02.2026", 28, false, 2},
      {"Заработная плата работников учреждений культуры", 28, true, 2},
      {"Поступление доходов от уплаты налога на доходы физических лиц", 22, false, 3},
      {"ГОСУДАРСТВЕННОЕ БЮДЖЕТНОЕ УЧРЕЖДЕНИЕ ЗДРАВООХРАНЕНИЯ", 16, true, 5},
      {"40101810000000012345 Отделение НБ", 10, false, 4},  // a word longer than the line is broken
      {"ИТОГО", 10, true, 1},
  };
  for (const Case& c : cases) {
    Font f;
    f.bold = c.bold;
    EXPECT_EQ(wrappedLines(QString::fromUtf8(c.text), c.chars, f), c.lines) << c.text << " in " << c.chars;
  }
  Font f;
  EXPECT_EQ(wrappedLines(QStringLiteral("Первая строка\nвторая"), 40, f), 2);
  f.size = 20;  // twice the size, half the room
  EXPECT_EQ(wrappedLines(QStringLiteral("Администрация Ульдинского района"), 40, f), 2);
}

// Fitting gives a wrapped text of several lines their height, a merged cell the width of its
// columns, and leaves one-line texts, unwrapped cells and texts over several rows alone.
TEST(XlsxWorkbook, AutoFitRowsGivesWrappedTextsTheirLines) {
  Workbook book;
  Sheet& sh = book.addSheet();
  sh.setColumnWidth(1, 16);
  sh.setColumnWidth(2, 24);
  CellStyle wrap;
  wrap.alignment.wrap = true;
  const QString name = QStringLiteral("Возврат остатков субсидий прошлых лет");  // 3 lines in 16, 1 in 40
  for (int r = 1; r <= 5; ++r) {
    sh.setValue(r, 1, r == 2 ? QStringLiteral("Платежное") : name);
    if (r != 3) sh.setStyle(r, 1, wrap);
  }
  sh.merge(Range(4, 1, 4, 2));
  sh.merge(Range(5, 1, 6, 1));
  sh.autoFitRows(1, 6);
  EXPECT_DOUBLE_EQ(sh.rowHeight(1), 3 * 12.75);
  EXPECT_DOUBLE_EQ(sh.rowHeight(2), sh.defaultRowHeight());
  EXPECT_DOUBLE_EQ(sh.rowHeight(3), sh.defaultRowHeight());
  EXPECT_DOUBLE_EQ(sh.rowHeight(4), sh.defaultRowHeight());
  EXPECT_DOUBLE_EQ(sh.rowHeight(5), sh.defaultRowHeight());
}
