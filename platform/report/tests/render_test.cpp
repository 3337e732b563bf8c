// Reports over a fixture table, checked through the text of the PDF they make.
#include <QApplication>
#include <QFile>
#include <QRegularExpression>
#include <QTimer>
#include <QWidget>
#include <QPrinter>
#include <gtest/gtest.h>

#include "platform/core/error.h"
#include "platform/dbf/dbf.h"
#include "platform/report/layout.h"
#include "platform/report/printing.h"
#include "platform/testsupport/testsupport.h"

using namespace orve;
using namespace orve::report;

namespace {

// Small dbf tables are filled from Row lists, printed through a form to a PDF, and the PDF is
// turned back into text by the pdftotext program, which must be installed. Whole table lines are
// then compared with blanks squeezed, so the figures, their rounding and their place in the line
// are checked together. Variables and the thousands format come from shared helpers, and the model
// form is loaded from a folder fixed at build time. Column paging and amount formatting are also
// tested directly, without a PDF.
QString u(const char* s) { return QString::fromUtf8(s); }

// The amount is text so that it reaches the table as an exact decimal. The pointers are borrowed:
// the strings must live until ledger() has copied them into records.
struct Row {
  const char* vo;
  const char* bk;
  const char* im;
  const char* sum;
  bool pr;
  bool deleted;
};

// A ledger-like table: kind, code, name, amount, mark; one deleted row.
std::unique_ptr<DbfTable> ledger(const QString& path, const std::vector<Row>& rows) {
  auto t = DbfTable::create(path, {DbfField::C(QStringLiteral("vo"), 1), DbfField::C(QStringLiteral("bk"), 30),
                                   DbfField::C(QStringLiteral("im"), 60), DbfField::N(QStringLiteral("sumst"), 16, 2),
                                   DbfField::D(QStringLiteral("dv")), DbfField::L(QStringLiteral("pr"))});
  for (const Row& r : rows) {
    DbfRecord rec = t->blank();
    rec.set(QStringLiteral("vo"), u(r.vo));
    rec.set(QStringLiteral("bk"), u(r.bk));
    rec.set(QStringLiteral("im"), u(r.im));
    rec.set(QStringLiteral("sumst"), *Decimal::parse(std::string_view(r.sum)));
    rec.set(QStringLiteral("dv"), QDate(2026, 12, 1));
    rec.set(QStringLiteral("pr"), r.pr);
    // Record numbers start at 1 and are what setDeleted and RenderOptions::order take. A deleted
    // record is only marked, so it keeps its number and the later ones do not shift.
    const uint32_t n = t->append(rec);
    if (r.deleted) t->setDeleted(n, true);
  }
  return t;
}

// The undeleted rows add up to 2100.00 for kind 1 and 1999997.40 for kind 2, 2002097.40 in all.
// The deleted row's 999999.00 is large enough to show in any total that counted it, and record 2
// is the one undeleted row without the mark.
const std::vector<Row> kRows = {
    {"1", "000 1 01 02010 01 0000 110", "Налог на доходы физических лиц", "1050.00", true, false},
    {"1", "000 1 05 03010 01 0000 110", "Единый сельскохозяйственный налог", "1050.00", false, false},
    {"1", "000 1 08 03010 01 0000 110", "Удаленная строка", "999999.00", true, true},
    {"2", "000 0104 9900000000 121", "Фонд оплаты труда", "2000000.40", true, false},
    {"2", "000 0104 9900000000 129", "Взносы по обязательному страхованию", "-3.00", true, false},
};

// The model form kept beside the tests, found by name as the print button finds its forms.
ReportForm ledgerForm() {
  const QString path = findForm(QStringLiteral(ORVE_REPORT_TEST_FORMS), QStringLiteral("LEDGER"));
  EXPECT_FALSE(path.isEmpty());
  return loadForm(path);
}

QString pdfText(const QString& pdf) {
  // With -layout the cells of a table row stay on one text line in their visual order, which
  // lineWith depends on; the final "-" sends the text to standard output.
  const test::ProcessResult r = test::runProgram(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  return r.out;
}

// The text of one line of the PDF that holds `needle`, blanks squeezed.
QString lineWith(const QString& text, const QString& needle) {
  // The first matching line wins, so a needle has to be particular enough. When nothing matches,
  // the empty string returned makes the caller's comparison fail.
  for (const QString& l : text.split(u'\n'))
    if (l.contains(needle)) return l.simplified();
  return QString();
}

// ORVE_REPORT_KEEP names a folder to keep the PDFs in, for looking at them.
void keep(const QString& pdf) {
  const QString dir = qEnvironmentVariable("ORVE_REPORT_KEEP");
  if (dir.isEmpty()) return;
  const QString name = QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name());
  // QFile::copy refuses to overwrite, so a PDF kept from an earlier run has to go first.
  QFile::remove(dir + u'/' + name + QStringLiteral(".pdf"));
  QFile::copy(pdf, dir + u'/' + name + QStringLiteral(".pdf"));
}

// kdr is a real date, not text, so the forms have to format it themselves, as in "31.12.2026".
Variables reportVars() {
  return {{QStringLiteral("zag"), u("Главная книга за декабрь 2026 г.")},
          {QStringLiteral("prub"), u("тыс.руб.")},
          {QStringLiteral("kdr"), QDate(2026, 12, 31)}};
}

// Thousands of roubles with one decimal, as the ledger's caller asks.
AmountFormat thousands() {
  AmountFormat f;
  f.unit = Decimal::fromInt(1000);
  f.decimals = 1;
  return f;
}

}  // namespace

TEST(ReportRender, LedgerWithGroupsTotalsAndUnitInThousands) {
  test::TempDir dir;
  auto t = ledger(dir.file(QStringLiteral("q25.dbf")), kRows);
  RenderOptions opt;
  opt.vars = reportVars();
  opt.amounts = thousands();
  const QString pdf = dir.file(QStringLiteral("out.pdf"));
  const PrintResult r = printToPdf(ledgerForm(), *t, opt, pdf);
  EXPECT_TRUE(r.printed);
  EXPECT_EQ(r.rows, 4);
  EXPECT_EQ(r.pages, 1);
  const QString text = pdfText(pdf);
  EXPECT_TRUE(text.contains(u("Главная книга за декабрь 2026 г."))) << text.toStdString();
  EXPECT_TRUE(text.contains(u("Единица измерения: тыс.руб.")));
  EXPECT_TRUE(text.contains(u("Налог на доходы физических лиц")));
  EXPECT_FALSE(text.contains(u("Удаленная строка")));
  // 1050.00 is 1.05 thousand, shown as 1.1; the group's total is the exact 2100.00, that is 2.1,
  // not the 2.2 that adding the rounded rows would give.
  EXPECT_EQ(lineWith(text, u("Налог на доходы")), u("000 1 01 02010 01 0000 110 Налог на доходы физических лиц 1.1 1"));
  // The last figure of a total line is the number of rows, whereas in the detail lines it is the
  // row's own kind: "Взносы" ends in 2 for kind 2, "ВСЕГО:" in 4 for four rows.
  EXPECT_EQ(lineWith(text, u("Итого по виду 1:")), u("Итого по виду 1: 2.1 2"));
  EXPECT_EQ(lineWith(text, u("Фонд оплаты")), u("000 0104 9900000000 121 Фонд оплаты труда 2 000.0 2"));
  // -3.00 is -0.003 thousand. It rounds to zero and must then lose its minus sign.
  EXPECT_EQ(lineWith(text, u("Взносы")), u("000 0104 9900000000 129 Взносы по обязательному страхованию 0.0 2"));
  EXPECT_EQ(lineWith(text, u("Итого по виду 2:")), u("Итого по виду 2: 2 000.0 2"));
  // The exact sum 2002097.40 is divided by 1000 and rounded once: 2002.0974 becomes 2 002.1.
  EXPECT_EQ(lineWith(text, u("ВСЕГО:")), u("ВСЕГО: 2 002.1 4"));
  EXPECT_TRUE(text.contains(u("Отчет на 31.12.2026")));
  EXPECT_TRUE(text.contains(u("Стр. 1 из 1")));
  EXPECT_TRUE(text.contains(u("Вид 2")));
  keep(pdf);
}

// A column caption takes report variables in {slots} (the turnover columns named by the card
// kind); "{{" stays a brace.
TEST(ReportRender, CaptionsFillTheirSlots) {
  test::TempDir dir;
  auto t = ledger(dir.file(QStringLiteral("q25.dbf")), kRows);
  ReportForm form = ledgerForm();
  ASSERT_GE(form.columns.size(), 3u);
  // No variable бк is supplied, so reading this as a slot would find no value. The doubled closing
  // brace shrinks to one just as the opening one does.
  form.columns[0].caption = QStringLiteral("Код {{бк}}");
  form.columns[2].caption = u("Сумма, {prub}");
  RenderOptions opt;
  opt.vars = reportVars();
  const QString pdf = dir.file(QStringLiteral("out.pdf"));
  ASSERT_TRUE(printToPdf(form, *t, opt, pdf).printed);
  const QString text = pdfText(pdf);
  EXPECT_TRUE(text.contains(u("Сумма, тыс.руб."))) << text.toStdString();
  EXPECT_TRUE(text.contains(u("Код {бк}"))) << text.toStdString();
}

TEST(ReportRender, AmountsFollowUnitDecimalsAndPicture) {
  // The amount is divided by the unit, then rounded to the decimals, then grouped: 1234567.89 over
  // 1000000 is 1.23456789, shown with three decimals as 1.235. Halves go away from zero on both
  // sides, so 1.5 gives 2 and -2.5 gives -3.
  struct Case {
    const char* amount;
    int rub;
    int sp2;
    const char* svf;
    const char* expected;
  } cases[] = {
      {"1234567.89", 1, 2, nullptr, "1 234 567.89"},
      {"1234567.89", 1000, 2, nullptr, "1 234.57"},
      {"1234567.89", 1000000, 3, nullptr, "1.235"},
      {"1500.00", 1000, 0, nullptr, "2"},     // half away from zero
      {"-2500.00", 1000, 0, nullptr, "-3"},
      {"-1234567.80", 1, 1, nullptr, "-1 234 567.8"},
      {"999.99", 1, 2, nullptr, "999.99"},
      {"1234567.89", 1, 2, "999,999,999.99", "1,234,567.89"},
      {"1234567.89", 1, 2, "999999999.99", "1234567.89"},
      {"0.00", 1000, 2, nullptr, "0.00"},
  };
  for (const Case& c : cases) {
    AmountFormat f;
    f.unit = Decimal::fromInt(c.rub);
    f.decimals = c.sp2;
    // The picture supplies just the thousands separator: a comma when it has one, none when it is
    // all digits. Without a picture the default stays, a space.
    if (c.svf) f.group = AmountFormat::groupOf(QString::fromLatin1(c.svf));
    EXPECT_EQ(formatAmount(*Decimal::parse(std::string_view(c.amount)), f), QString::fromLatin1(c.expected))
        << c.amount << " / " << c.rub;
  }
  // No unit given: roubles with two decimals.
  EXPECT_EQ(formatAmount(*Decimal::parse(std::string_view("12.5")), {}), "12.50");
}

TEST(ReportRender, LongReportBreaksIntoNumberedPagesWithCaptionsOnEach) {
  test::TempDir dir;
  std::vector<Row> rows;
  std::vector<QByteArray> names;
  // The names are collected first because Row keeps bare pointers into them; `names` owns the
  // bytes and has to outlive the filling of the table.
  for (int i = 0; i < 130; ++i) names.push_back(QStringLiteral("Строка номер %1").arg(i + 1).toUtf8());
  // Seventy rows of kind 1 and sixty of kind 2, at 1.00 apiece, make each total equal to its row
  // count, so a row lost or doubled at a page break would show in the sums.
  for (int i = 0; i < 130; ++i) rows.push_back({i < 70 ? "1" : "2", "000", names[static_cast<size_t>(i)].constData(), "1.00", true, false});
  auto t = ledger(dir.file(QStringLiteral("q25.dbf")), rows);
  RenderOptions opt;
  opt.vars = reportVars();
  std::vector<int> seen;
  // Returning true lets the output go on; `total` is the number of rows, and the last call must
  // report all 130 as done.
  opt.progress = [&](int done, int total) {
    seen.push_back(done);
    EXPECT_EQ(total, 130);
    return true;
  };
  const QString pdf = dir.file(QStringLiteral("long.pdf"));
  const PrintResult r = printToPdf(ledgerForm(), *t, opt, pdf);
  ASSERT_GE(r.pages, 3);
  EXPECT_EQ(seen.back(), 130);
  // In the row pattern below, the word boundary after the number keeps row 1 from also matching
  // rows 10 to 19 and 100 to 130.
  const QString text = pdfText(pdf);
  // Every row once, the captions and the page number on every page.
  for (int i = 0; i < 130; ++i)
    EXPECT_EQ(text.count(QRegularExpression(QStringLiteral("Строка номер %1\\b").arg(i + 1))), 1) << i;
  EXPECT_EQ(text.count(u("Код бюджетной классификации")), r.pages);
  // Page 1 already names the final page count, so the number of pages must be settled before its
  // footer is filled.
  for (int p = 1; p <= r.pages; ++p) EXPECT_TRUE(text.contains(u("Стр. %1 из %2").arg(p).arg(r.pages))) << p;
  EXPECT_EQ(text.count(u("Главная книга за декабрь")), 1);  // the title on the first page only
  EXPECT_EQ(lineWith(text, u("Итого по виду 1:")), u("Итого по виду 1: 70.00 70"));
  EXPECT_EQ(lineWith(text, u("ВСЕГО:")), u("ВСЕГО: 130.00 130"));
  keep(pdf);
}

TEST(ReportRender, ColumnsWiderThanTheSheetGoToFollowingPages) {
  ReportForm f;
  f.page.orientation = QPageLayout::Portrait;  // 180 mm between the margins of A4
  // The repeated first column takes 60 mm of each page. Then 60+50+50 is 160 and another 50 would
  // pass 180, so columns 3 and 4 move on; 100 fits beside the 60 on a third page. The 300 mm
  // column can fit nowhere and still gets a page of its own. At 1000 mm all 660 mm go on one page.
  const double widths[] = {60, 50, 50, 50, 50, 100, 300};
  for (double w : widths) {
    Column c;
    c.value = QStringLiteral("bk");
    c.width = w;
    f.columns.push_back(c);
  }
  f.columns[0].repeat = true;
  using Pages = std::vector<std::vector<int>>;
  EXPECT_EQ(columnPages(f, 180), (Pages{{0, 1, 2}, {0, 3, 4}, {0, 5}, {0, 6}}));
  EXPECT_EQ(columnPages(f, 1000), (Pages{{0, 1, 2, 3, 4, 5, 6}}));

  test::TempDir dir;
  auto t = ledger(dir.file(QStringLiteral("q25.dbf")), kRows);
  // The columns take 260 mm. On the default page 60+100 fits and the next 60 does not, so the
  // second page holds the repeated code with the amount and the date, 160 mm again.
  const ReportForm wide = parseForm(u(R"([form]
[title]
line = Ведомость
[column]
caption = Код
value = bk
width = 60
repeat = yes
[column]
caption = Наименование
value = im
width = 100
[column]
caption = Сумма
value = sumst
kind = amount
width = 60
total = sum
[column]
caption = Дата проводки
value = dv
width = 40
[summary]
caption = ВСЕГО:
[footer]
line = right | Стр. {_pageno}
)"));
  const QString pdf = dir.file(QStringLiteral("wide.pdf"));
  const PrintResult r = printToPdf(wide, *t, {}, pdf);
  keep(pdf);
  EXPECT_EQ(r.columnPages, 2);
  EXPECT_EQ(columnPageCount(wide, {}), 2);
  // Column pages count from 0, and the answer skips the repeated column: bk opens both pages, yet
  // im and sumst are named. An index past the last page gives an empty string, not an error.
  EXPECT_EQ(firstColumnOf(wide, {}, 0), "im");
  EXPECT_EQ(firstColumnOf(wide, {}, 1), "sumst");
  EXPECT_EQ(firstColumnOf(wide, {}, 2), "");
  RenderOptions a3;
  // A page setup in the options overrides the form's own. A3 landscape is 420 mm wide, 390 between
  // these margins, enough for all 260.
  a3.page = PageSetup{QPageSize::A3, QPageLayout::Landscape, QMarginsF(20, 10, 10, 10)};
  EXPECT_EQ(columnPageCount(wide, a3), 1);
  EXPECT_EQ(r.pages, 2);
  const QString first = test::runProgram(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), QStringLiteral("-l"), QStringLiteral("1"), pdf, QStringLiteral("-")}).out;
  const QString second = test::runProgram(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), QStringLiteral("-f"), QStringLiteral("2"), pdf, QStringLiteral("-")}).out;
  EXPECT_TRUE(first.contains(u("Наименование")) && !first.contains(u("Сумма")));
  EXPECT_TRUE(second.contains(u("Код")) && second.contains(u("Сумма")) && second.contains(u("Дата проводки")));
  EXPECT_TRUE(second.contains(u("01.12.2026")));
  EXPECT_FALSE(second.contains(u("Наименование")) || second.contains(u("Ведомость")));
  // The summary caption stands in the repeated column, so it is printed again beside the total,
  // which falls on the second page.
  EXPECT_EQ(lineWith(second, u("ВСЕГО:")), u("ВСЕГО: 2 002 097.40"));
  EXPECT_TRUE(first.contains(u("Стр. 1")) && second.contains(u("Стр. 2")));

  // One page of columns at a time, as the print button pages through them.
  RenderOptions only;
  // Index 1 is the second page of columns. Printed alone it becomes the first sheet and so carries
  // the title, which it lacks in the full report. Index 2 lies past the end and throws, unlike in
  // firstColumnOf.
  only.columnPage = 1;
  const PrintResult one = printToPdf(wide, *t, only, pdf);
  EXPECT_EQ(one.pages, 1);
  const QString page = pdfText(pdf);
  EXPECT_TRUE(page.contains(u("Ведомость")) && page.contains(u("Сумма")) && !page.contains(u("Наименование")));
  only.columnPage = 2;
  EXPECT_THROW(printToPdf(wide, *t, only, pdf), Error);
}

TEST(ReportRender, OrderAndFilterChooseTheRows) {
  test::TempDir dir;
  auto t = ledger(dir.file(QStringLiteral("q25.dbf")), kRows);
  ReportForm f = parseForm(u("[column]\nvalue = im\nwidth = 100\n"));
  RenderOptions opt;
  opt.order = {5, 3, 2, 1};  // 3 is deleted, 2 is not marked
  opt.filter = QStringLiteral("pr");
  const QString pdf = dir.file(QStringLiteral("o.pdf"));
  EXPECT_EQ(printToPdf(f, *t, opt, pdf).rows, 2);
  const QString text = pdfText(pdf);
  // Position in the text shows the order: record 5 has to come above record 1, as listed in
  // opt.order and against the table's own order.
  const qsizetype a = text.indexOf(u("Взносы")), b = text.indexOf(u("Налог на доходы"));
  EXPECT_TRUE(a >= 0 && b > a) << text.toStdString();
  EXPECT_FALSE(text.contains(u("Единый")) || text.contains(u("Удаленная")));

  RenderOptions clauses;
  applyClauses(QString(), clauses);
  EXPECT_TRUE(clauses.filter.isEmpty());
  // The word FOR and the blanks around the condition are dropped and the rest becomes the filter.
  // An empty clause sets none, and a clause of another kind is refused. The filter lets records 1,
  // 4 and 5 through, hence three rows.
  applyClauses(QStringLiteral("  FOR pr "), clauses);
  EXPECT_EQ(clauses.filter, "pr");
  EXPECT_EQ(printToPdf(f, *t, clauses, pdf).rows, 3);
  EXPECT_THROW(applyClauses(QStringLiteral("to file x.txt"), clauses), Error);

  // A number beyond the five records is a fault that names it, whereas a deleted record in the
  // order, as above, is passed over quietly.
  opt.order = {1, 9};
  try {
    printToPdf(f, *t, opt, pdf);
    ADD_FAILURE();
  } catch (const Error& e) {
    EXPECT_TRUE(e.text().contains(u("Номер записи 9 вне таблицы")));
  }
  // The bad order is cleared so that the next error can come from the filter alone: im yields
  // text, not a logical value.
  opt.order.clear();
  opt.filter = QStringLiteral("im");
  EXPECT_THROW(printToPdf(f, *t, opt, pdf), Error);  // not a condition

  // No row passes: one sheet with the title, the captions and zero totals.
  RenderOptions none;
  none.vars = reportVars();
  none.amounts = thousands();
  none.filter = QStringLiteral(".F.");
  const PrintResult r = printToPdf(ledgerForm(), *t, none, pdf);
  EXPECT_EQ(r.rows, 0);
  EXPECT_EQ(r.pages, 1);
  const QString empty = pdfText(pdf);
  EXPECT_TRUE(empty.contains(u("Главная книга")) && empty.contains(u("Код бюджетной классификации")));
  EXPECT_EQ(lineWith(empty, u("ВСЕГО:")), u("ВСЕГО: 0.0 0"));
  EXPECT_TRUE(empty.contains(u("Стр. 1 из 1")));
}

TEST(ReportRender, FaultOrStopLeavesTheEarlierPdfAsItWas) {
  test::TempDir dir;
  auto t = ledger(dir.file(QStringLiteral("q25.dbf")), kRows);
  const QString pdf = dir.file(QStringLiteral("out.pdf"));
  {
    // The inner block closes the file, so "earlier" is on disk before any printing starts.
    QFile f(pdf);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("earlier");
  }
  auto unchanged = [&] {
    QFile f(pdf);
    return f.open(QIODevice::ReadOnly) && f.readAll() == "earlier";
  };
  try {
    // The form has two faults, a variable that was not supplied and a field the table lacks. The
    // test pins which is reported: the title's variable.
    printToPdf(parseForm(u("[title]\nline = {zag}\n[column]\nvalue = nosuch\n")), *t, {}, pdf);
    ADD_FAILURE();
  } catch (const Error& e) {
    EXPECT_TRUE(e.text().contains(u("«zag»"))) << e.text().toStdString();
  }
  EXPECT_TRUE(unchanged());
  RenderOptions stop;
  // A hook that returns false stops the output. That is no error: the result comes back with
  // `cancelled` set and `printed` clear, and the target file must not have been replaced.
  stop.progress = [](int, int) { return false; };
  const PrintResult r = printToPdf(parseForm(u("[column]\nvalue = im\n")), *t, stop, pdf);
  EXPECT_TRUE(r.cancelled);
  EXPECT_FALSE(r.printed);
  EXPECT_TRUE(unchanged());
}

TEST(ReportRender, QuickReportShowsEveryFieldAndIsSavedForShaping) {
  test::TempDir dir;
  auto t = ledger(dir.file(QStringLiteral("q25.dbf")), kRows);
  bool created = false;
  const QString forms = dir.file(QStringLiteral("forms"));
  // The extension in the requested name is dropped, giving "q25". There is one column per table
  // field, six here, and the form is written to a folder that did not exist before.
  const ReportForm f = formOrQuick(forms, QStringLiteral("q25.frx"), *t, u("Быстрый отчет"), true, &created);
  EXPECT_TRUE(created);
  EXPECT_EQ(f.name, "q25");
  ASSERT_EQ(f.columns.size(), 6u);
  const QString pdf = dir.file(QStringLiteral("q.pdf"));
  printToPdf(f, *t, {}, pdf);
  keep(pdf);
  const QString text = pdfText(pdf);
  // The quick report prints amounts as plain numbers without grouping, 2000000.40, and shows the
  // unmarked record 2 as "Нет".
  for (const char* s : {"VO", "BK", "IM", "SUMST", "DV", "PR", "Быстрый отчет", "Налог на доходы физических лиц",
                        "1050.00", "2000000.40", "-3.00", "01.12.2026", "Нет", "Стр. 1"})
    EXPECT_TRUE(text.contains(u(s))) << s << "\n" << text.toStdString();
  EXPECT_FALSE(text.contains(u("Удаленная")));
  // The saved quick report is found next time and prints the same.
  const ReportForm again = formOrQuick(forms, QStringLiteral("Q25"), *t, QString(), true, &created);
  // `created` was left true by the first call, so the second has to clear it. The empty title
  // passed there has no effect, since the saved form, found despite the different case, brings its
  // own.
  EXPECT_FALSE(created);
  EXPECT_EQ(formText(again), formText(f));
}

TEST(ReportRender, PrinterAndPreviewPaths) {
  test::TempDir dir;
  auto t = ledger(dir.file(QStringLiteral("q25.dbf")), kRows);
  const ReportForm f = ledgerForm();
  RenderOptions opt;
  opt.vars = reportVars();
  opt.amounts = thousands();
  opt.copies = 2;
  // Output goes to a PDF file, so the path through QPrinter runs without a real printer.
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  const QString pdf = dir.file(QStringLiteral("printer.pdf"));
  printer.setOutputFileName(pdf);
  const PrintResult r = printToPrinter(f, *t, opt, printer);
  EXPECT_TRUE(r.printed);
  // Copies and orientation are read back from the caller's own printer object: printing sets them
  // there, the former from the options and the latter from the form.
  EXPECT_EQ(printer.copyCount(), 2);
  EXPECT_EQ(printer.pageLayout().orientation(), QPageLayout::Landscape);
  EXPECT_EQ(lineWith(pdfText(pdf), u("ВСЕГО:")), u("ВСЕГО: 2 002.1 4"));

  // The preview opens, paints its pages and is closed without printing.
  QTimer::singleShot(300, [] {
    if (QWidget* w = QApplication::activeModalWidget()) w->close();
  });
  const PrintResult p = printPreview(f, *t, opt);
  EXPECT_FALSE(p.printed);
  // The page count comes from the layout, so it is filled in even though nothing was printed.
  EXPECT_EQ(p.pages, 1);
}

TEST(ReportRender, FormsTakeExpressionsOfTheLanguage) {
  try {
    // A trial expression shows whether the evaluator is present. If it throws, the test is
    // skipped, not failed.
    defaultEvaluator()(QStringLiteral("1 + 1"), {});
  } catch (const Error&) {
    GTEST_SKIP() << "built without the expression layer";
  }
  test::TempDir dir;
  auto t = ledger(dir.file(QStringLiteral("q25.dbf")), kRows);
  // The expressions reach report variables both plainly and through the m. prefix, and fields both
  // plainly and through the table's name, q25, which is that of the file.
  const ReportForm f = parseForm(u(R"([title]
line = {ALLTRIM(m.zag) + " на " + DTOC(kdr)}
[column]
caption = Раздел
value = SUBSTR(bk, 5, 4)
width = 20
[column]
caption = Наименование
value = UPPER(q25.im)
width = 100
[column]
caption = Вдвое
value = sumst * 2
kind = amount
width = 30
total = sum
[group]
by = LEFT(bk, 6)
footer = Итого {LEFT(bk, 6)}, строк {_count}:
)"));
  RenderOptions opt;
  opt.vars = reportVars();
  opt.vars[QStringLiteral("zag")] = u("  Ведомость  ");
  // The mark drops record 2, the sign drops record 5 and record 3 is deleted, which leaves 1 and
  // 4.
  opt.filter = QStringLiteral("pr .AND. sumst > 0");
  const QString pdf = dir.file(QStringLiteral("e.pdf"));
  EXPECT_EQ(printToPdf(f, *t, opt, pdf).rows, 2);
  const QString text = pdfText(pdf);
  EXPECT_TRUE(text.contains(u("Ведомость на 31.12.2026"))) << text.toStdString();
  // SUBSTR counts from 1: characters 5 to 8 of "000 1 01 02010..." are "1 01". The amount is
  // 1050.00 doubled.
  EXPECT_EQ(lineWith(text, u("НАЛОГ")), u("1 01 НАЛОГ НА ДОХОДЫ ФИЗИЧЕСКИХ ЛИЦ 2 100.00"));
  // LEFT gives "000 1 " with a blank at the end, yet the comma follows the 1 directly, so the slot
  // drops trailing blanks. The other code gives "000 01", a separate group of one row.
  EXPECT_EQ(lineWith(text, u("Итого 000 1,")), u("Итого 000 1, строк 1: 2 100.00"));
  EXPECT_EQ(lineWith(text, u("Итого 000 01")), u("Итого 000 01, строк 1: 4 000 000.80"));
}

TEST(ReportRender, NumbersAndLongCodesAreNeverCut) {
  test::TempDir dir;
  auto t = ledger(dir.file(QStringLiteral("q25.dbf")),
                  {{"1", "00010102010010000110", "x", "123456789012.34", true, false}});
  const ReportForm f = parseForm(u(R"([column]
caption = Код
value = bk
width = 12
[column]
caption = Сумма
value = sumst
kind = amount
width = 22
[column]
caption = Узко
value = sumst
kind = amount
width = 4
)"));
  const QString pdf = dir.file(QStringLiteral("n.pdf"));
  printToPdf(f, *t, {}, pdf);
  keep(pdf);
  const QString text = pdfText(pdf);
  // The amount in a smaller type on one line; the code broken over lines but whole.
  EXPECT_TRUE(text.contains(u("123 456 789 012.34"))) << text.toStdString();
  // The pieces of the broken code are the first words of their lines, so joining the first words
  // made of digits alone must restore all twenty digits in order.
  QString code;
  for (const QString& line : text.split(u'\n'))
    if (line.simplified().section(u' ', 0, 0).contains(QRegularExpression(QStringLiteral("^[0-9]+$"))))
      code += line.simplified().section(u' ', 0, 0);
  EXPECT_EQ(code, u("00010102010010000110"));
  // In the 4 mm column the amount does not fit even in smaller type, and a star stands in its
  // place, since part of a number would read as a different amount.
  EXPECT_EQ(lineWith(text, u("123 456")).section(u' ', -1), u("*"));
}
