// The presses of the page "Своды" through the window: the browse of a consolidation, its print
// copy and form read back as a PDF, the level boxes and the refusals.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QRegularExpression>
#include <QTimer>

#include "exchange/consolidation.h"
#include "exchange/formotra.h"
#include "exchange/formvars.h"
#include "exchange/tests/fixture.h"
#include "output/printer.h"
#include "platform/report/printing.h"
#include "platform/ui/browse.h"
#include "platform/ui/events.h"
#include "platform/ui/keys.h"
#include "platform/ui/mainwindow.h"
#include "shell/brwtoolbar.h"

namespace orve::exchange {
namespace {

using test::kRaifo;

// Drives the page at index 2 of the form with mouse events and records the browse that a press
// opens. The constructor lays the March table, opens the frame and starts a timer. press() clears
// the former record and clicks a button; while that press still waits in its browse, the timer
// copies the title, headings and cells, runs `work` and sends Escape, so the press returns with
// the record complete. A test lays its tables and sets the globals before press(), then looks at
// `done` first: it stays false when a press is refused without a browse.
struct Page : test::Installation {
  ui::MainWindow main;
  ui::Form form{QStringLiteral("formotra"), QString::fromUtf8(kFormCaption)};
  Frame f;
  QTimer poll;
  // `name` is the object name the timer searches for. A press that opens a browse of another name
  // needs it set beforehand, or nothing would end that browse.
  QString title, name = QStringLiteral("otras");
  QStringList headers;
  QStringList cells;  // row by row, the shown texts joined by "|"
  std::function<void(ui::BrowseWindow&)> work;  // done in the open browse before it ends
  bool done = false;
  Page() : Installation(2024, 3) {
    ui::installKeyDispatcher();
    main.show();
    // Four rows share `vo` 2 and one code, so they fold into one line with a column per budget:
    // district 1001 has 100 of its own, its settlements 30 and 50, district 1002 has 7. The one
    // row with `vo` 1 holds zero, which lets a test meet a table that has rows but no amount.
    test::layTable(file(QStringLiteral("ispol/raifo03.dbf")), kRaifo,
                   {{{"krn", "1001"}, {"u", 10}, {"vo", "2"}, {"kod", "000 0104 0020400 500 211"}, {"fm", 100}},
                    {{"krn", "10010001"}, {"u", 10}, {"vo", "2"}, {"kod", "000 0104 0020400 500 211"}, {"fm", 30}},
                    {{"krn", "10010002"}, {"u", 10}, {"vo", "2"}, {"kod", "000 0104 0020400 500 211"}, {"fm", 50}},
                    {{"krn", "1002"}, {"u", 10}, {"vo", "2"}, {"kod", "000 0104 0020400 500 211"}, {"fm", 7}},
                    {{"krn", "1002"}, {"u", 20}, {"vo", "1"}, {"kod", "000 1 01 02000 01 0000 110"}, {"fm", 0}}});
    registerConsolidation();
    f = buildFrame(form);
    openFrame(f);
    form.show();
    QApplication::processEvents();
    QObject::connect(&poll, &QTimer::timeout, &main, [this] {
      auto* w = main.findChild<ui::BrowseWindow*>(name);
      // The timer also fires before the browse is open and after it has ended; those ticks are
      // passed over.
      if (!w || !w->isOpened() || w->ended() || done) return;
      // Set before anything is read, because `work` may run an event loop in which the timer fires
      // again, and that tick must not record or press Escape a second time.
      done = true;
      title = w->title();
      const auto& m = w->model();
      for (int c = 0; c < m.columnCount(); ++c) headers << m.headerData(c, Qt::Horizontal, Qt::DisplayRole).toString().trimmed();
      for (int r = 0; r < m.rowCount(); ++r) {
        QStringList row;
        for (int c = 0; c < m.columnCount(); ++c) row << m.data(m.index(r, c), Qt::DisplayRole).toString().trimmed();
        cells << row.join(QLatin1Char('|'));
      }
      if (work) work(*w);
      ui::pressKey(&w->view(), Qt::Key_Escape);
    });
    poll.start(10);
  }
  // The frame is closed in the destructor's body, while the form and the main window it was built
  // on still exist; the members are destroyed after that.
  ~Page() { closeFrame(f); }
  template <typename W = QWidget>
  W* control(const char* n) { return f.page[2]->findChild<W*>(QString::fromLatin1(n)); }
  void click(QWidget* w, Qt::MouseButton b = Qt::LeftButton) {
    // Six pixels from the left edge at half height falls on the box of a check box as well as on a
    // push button, so one helper serves both.
    const QPointF at(6, w->height() / 2.0);
    QMouseEvent down(QEvent::MouseButtonPress, at, w->mapToGlobal(at), b, b, Qt::NoModifier);
    // On a release the button is named as the cause but is no longer among the held ones, hence
    // NoButton here and `b` twice in the press above.
    QMouseEvent up(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), b, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &down);
    QCoreApplication::sendEvent(w, &up);
  }
  // sendEvent delivers at once, so this returns after the button's handler has finished, its
  // browse included. `title` is not cleared and keeps the former text if no browse opens.
  void press(const char* button, Qt::MouseButton b = Qt::LeftButton) {
    done = false;
    headers.clear();
    cells.clear();
    f.pages->setCurrentIndex(2);
    activatePage(f, 3);
    click(control(button), b);
  }
};

// The pages of a PDF of the print copy `table` through the form the press wrote, with the report
// variables the print button gives.
QStringList printedPages(const Page& p, const QString& form, const QString& table) {
  // The PDF stays at the station under the table's name and is overwritten by the next call for
  // the same table.
  const QString pdf = p.station(table + QStringLiteral(".pdf"));
  report::RenderOptions o;
  for (const QString& n : VarStore::global().names()) o.vars[n] = VarStore::global().get(n);
  auto t = DbfTable::open(p.station(table + QStringLiteral(".dbf")), OpenMode::ReadOnly);
  // A form that loads but prints no line would leave the text checks with little to explain the
  // failure, so the row count is checked here.
  EXPECT_GE(report::printToPdf(output::ReportPrinter::load(form), *t, o, pdf).rows, 1);
  // `-layout` keeps the columns of a line on one text line, which the row patterns need. pdftotext
  // ends a page with a form feed, so the split leaves an empty string after the last page.
  return orve::test::runProgram(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")}).out.split(QLatin1Char('\f'));
}

// A district at the centre: its own column, its settlements', their total and the difference;
// the print copy and its form carry the captions and the total.
TEST(ConsolidationPress, DistrictBrowsePrintCopyAndForm) {
  Page p;
  shell::vvvbud = 1;
  shell::vvvobf = 1;
  // The code is padded to the eight characters of `krn` and the name follows; the title is
  // expected to end with that name.
  rnode = QStringLiteral("1001    Район Первый");
  sp2 = 2;
  p.press("Command1");
  // A refused press opens no browse; the texts shown to the user then tell why.
  ASSERT_TRUE(p.done) << p.ui.texts().join(QLatin1Char(';')).toStdString();
  EXPECT_TRUE(p.title.startsWith(QStringLiteral("Свод месячных отчетов нижестоящих бюджетов  на 1 апреля 2024. Кассовое исполнение.")))
      << p.title.toStdString();
  EXPECT_TRUE(p.title.endsWith(QStringLiteral(" Район Первый")));
  ASSERT_GE(p.headers.size(), 6);
  EXPECT_EQ(p.headers.mid(0, 4), (QStringList{"Код", "Наименование", "Разность", "ВСЕГО"}));
  ASSERT_EQ(p.cells.size(), 1);
  // The settlements make 30 + 50 = 80, the district's own report says 100, and the difference is
  // 80 - 100 = -20. The order is difference, total, own column, settlements. District 1002 is
  // outside the chosen node and adds nothing.
  EXPECT_TRUE(p.cells[0].contains(QRegularExpression(QStringLiteral("-20\\.00\\|80\\.00\\|100\\.00\\|30\\.00\\|50\\.00$"))))
      << p.cells[0].toStdString();
  EXPECT_EQ(VarStore::global().get(QStringLiteral("ptch")).number(), Decimal::fromInt(3));
  EXPECT_EQ(shell::basa.get(), QStringLiteral("q34.dbf"));
  EXPECT_EQ(shell::rbasa.get(), QStringLiteral("oaotrago.frx"));
  const QString text = printedPages(p, QStringLiteral("oaotrago.frx"), QStringLiteral("q34")).join(QLatin1Char('\n'));
  EXPECT_TRUE(text.contains(QStringLiteral("ВСЕГО"))) << text.toStdString();
  EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("000 0104 0020400 .*80[.,]00 +100[.,]00 +30[.,]00 +50[.,]00"))))
      << text.toStdString();
  // The right click of the districts: whole numbers, thousands, no difference.
  rnode = QString();
  p.press("Command1", Qt::RightButton);
  ASSERT_TRUE(p.done);
  EXPECT_TRUE(p.title.endsWith(QStringLiteral(" В тыс.руб."))) << p.title.toStdString();
  EXPECT_FALSE(p.headers.contains(QStringLiteral("Разность")));
  // With no node chosen the columns are the districts: 100 + 7 = 107. The settlements' 30 and 50
  // stay out, since they would count the same money twice.
  EXPECT_TRUE(p.cells[0].endsWith(QStringLiteral("|107|100|7"))) << p.cells[0].toStdString();
  // "А3": the other form, on A3 sheets.
  p.f.print->setValue(2);
  p.press("Command1");
  ASSERT_TRUE(p.done);
  EXPECT_EQ(shell::rbasa.get(), QStringLiteral("oagoa3.frx"));
  EXPECT_TRUE(printedPages(p, QStringLiteral("oagoa3.frx"), QStringLiteral("q34")).join(QString()).contains(QStringLiteral("ВСЕГО")));
  // Reads the PDF of the printedPages call just above; the earlier call wrote the same file in the
  // other form, so the order matters.
  const auto info = orve::test::runProgram(QStringLiteral("pdfinfo"), {p.station(QStringLiteral("q34.pdf"))});
  EXPECT_TRUE(info.out.contains(QRegularExpression(QStringLiteral("Page size: .*\\(A3\\)")))) << info.out.toStdString();
}

// A form wider than the sheet in pages of columns: at the centre a district's total stands on
// every page beside its settlements (`ptch` 3), in a branch only on the first (`ptch` 2).
TEST(ConsolidationPress, PagesOfColumnsFollowPtch) {
  struct Case {
    int vvvobf, ptch;
    bool totalOnLastPage;
  };
  for (const Case& c : {Case{1, 3, true}, Case{2, 2, false}}) {
    Page p;
    std::vector<test::Row> rows{{{"krn", "1001"}, {"u", 10}, {"vo", "2"}, {"kod", "000 0104 0020400 500 211"}, {"fm", 7}}};
    // Settlements 10010001 to 10010020 get 101 to 120, together 20 * 100 + 210 = 2210, and the
    // district's own 7 is not part of it. Twenty columns do not fit one sheet, and 120 marks the
    // last of them.
    for (int s = 1; s <= 20; ++s)
      rows.push_back({{"krn", QStringLiteral("1001%1").arg(s, 4, 10, QLatin1Char('0'))}, {"u", 10}, {"vo", "2"}, {"kod", "000 0104 0020400 500 211"}, {"fm", 100 + s}});
    // Replaces the table the fixture laid; the press reads the month's file when it is clicked, so
    // this has to come before it.
    test::layTable(p.file(QStringLiteral("ispol/raifo03.dbf")), kRaifo, rows);
    shell::vvvbud = 1;
    shell::vvvobf = c.vvvobf;
    rnode = QStringLiteral("1001    Район Первый");
    sp2 = 2;
    p.press("Command1");
    ASSERT_TRUE(p.done);
    EXPECT_EQ(VarStore::global().get(QStringLiteral("ptch")).number(), Decimal::fromInt(c.ptch));
    QStringList pages = printedPages(p, QStringLiteral("oaotrago.frx"), QStringLiteral("q34"));
    // Drops the empty string after the last form feed; otherwise last() would be that string and
    // not a page.
    pages.removeAll(QString());
    ASSERT_GE(pages.size(), 2);
    EXPECT_TRUE(pages.first().contains(QStringLiteral("ВСЕГО"))) << pages.first().toStdString();
    // The thousands may be printed with or without a blank between them, and the decimal sign may
    // be a point or a comma.
    EXPECT_TRUE(pages.first().contains(QRegularExpression(QStringLiteral("2\\s?210[.,]00"))));
    EXPECT_TRUE(pages.last().contains(QRegularExpression(QStringLiteral("120[.,]00")))) << pages.last().toStdString();
    EXPECT_EQ(pages.last().contains(QStringLiteral("ВСЕГО")), c.totalOnLastPage) << c.vvvobf << pages.last().toStdString();
    EXPECT_EQ(pages.last().contains(QRegularExpression(QStringLiteral("2\\s?210[.,]00"))), c.totalOnLastPage) << c.vvvobf;
    EXPECT_TRUE(pages.last().contains(QStringLiteral("000 0104 0020400")));  // the key on every page
  }
}

// The level boxes behave as a choice of one, and the presses without usable data are refused by a
// message. The table files are removed between presses to reach the refusals in turn.
TEST(ConsolidationPress, LevelBoxesAndRefusals) {
  Page p;
  auto* label = p.control<QLabel>("Label6");
  auto* whole = p.control<QCheckBox>("Cd6");
  auto* three = p.control<QCheckBox>("cd2");
  // isVisibleTo asks about the label relative to its page, so the answer does not depend on which
  // page is in front.
  EXPECT_FALSE(label->isVisibleTo(p.f.page[2]));
  p.f.pages->setCurrentIndex(2);
  p.control<ui::OptionGroup>("Optiongroup2")->setValue(2);
  EXPECT_TRUE(label->isVisibleTo(p.f.page[2]));
  p.click(three);
  EXPECT_EQ(cd1.get(), 4);
  EXPECT_FALSE(whole->isChecked());
  p.click(three);  // unticking the ticked box keeps the level
  EXPECT_EQ(cd1.get(), 4);
  EXPECT_TRUE(three->isChecked());
  // Nothing non-zero among the revenues of the districts.
  p.press("Command1");
  EXPECT_FALSE(p.done);
  QFile::remove(p.file(QStringLiteral("ispol/raifo03.dbf")));
  p.press("Command1");
  ASSERT_FALSE(p.ui.questions().empty());
  EXPECT_EQ(p.ui.questions().back().title, QStringLiteral("Возврат"));
  p.press("Command2");  // the month's empty reference tables
  QFile::remove(p.file(QStringLiteral("ispol/raifos03.dbf")));
  p.press("Command2");
  QStringList shown;
  for (const auto& s : p.ui.shown())
    if (s.text.startsWith(QStringLiteral("Нет"))) shown << s.text;
  // One refusal for each of the four presses, in their order: revenues that are all zero, no month
  // table, empty reference tables, no reference table. Other messages are filtered out above.
  EXPECT_EQ(shown, (QStringList{"Нет отчета.", "Нет файла отчета за 03 месяц", "Нет данных", "Нет отчета."}));
}

// The reference tables: the key split into its parts, the total "ИТОГО", the name last.
TEST(ConsolidationPress, ReferenceTablesBrowse) {
  Page p;
  test::layTable(p.file(QStringLiteral("ispol/raifos03.dbf")),
                 {DbfField::C("krn", 8), DbfField::C("vo", 1), DbfField::N("u", 6), DbfField::C("ctr", 3), DbfField::C("kodsp", 30),
                  DbfField::C("kodso1", 3), DbfField::N("fm", 16, 2), DbfField::C("im", 60)},
                 {{{"krn", "1001"}, {"vo", "2"}, {"u", 1}, {"ctr", "010"}, {"kodsp", "0104"}, {"kodso1", "226"}, {"fm", 4}, {"im", "Услуги"}},
                  {{"krn", "1002"}, {"vo", "2"}, {"u", 1}, {"ctr", "010"}, {"kodsp", "0104"}, {"kodso1", "226"}, {"fm", 6}, {"im", "Услуги"}},
                  {{"krn", "1002"}, {"vo", ""}, {"u", 2}, {"ctr", "020"}, {"kodsp", "0105"}, {"kodso1", "226"}, {"fm", 9}}});
  shell::vvvobf = 1;
  rnode = QString();
  // This press opens a browse of another name than the consolidation's.
  p.name = QStringLiteral("otssv");
  p.press("Command2");
  QStringList shown;
  for (const auto& s : p.ui.shown()) shown << s.text;
  ASSERT_TRUE(p.done) << shown.join(QLatin1Char(';')).toStdString();
  EXPECT_TRUE(p.title.startsWith(QStringLiteral("Свод справочных таблиц нижестоящих бюджетов на 1 апреля 2024. "))) << p.title.toStdString();
  EXPECT_EQ(p.headers.mid(0, 4), (QStringList{"ВО", "Стр.", "Раздел", "Ст."}));
  EXPECT_EQ(p.headers.value(4), QStringLiteral("ИТОГО"));
  EXPECT_EQ(p.headers.last(), QStringLiteral("Наименование"));
  ASSERT_EQ(p.cells.size(), 1);
  // The two rows with the same key become one line, 4 + 6 = 10, with a column for each district.
  // The third row has an empty `vo` and gives no line, though its amount is 9.
  EXPECT_TRUE(p.cells[0].startsWith(QStringLiteral("2|010|0104|226|10.00|4.00|6.00|Услуги"))) << p.cells[0].toStdString();
  EXPECT_EQ(shell::basa.get(), QStringLiteral("q20.dbf"));
  EXPECT_EQ(shell::rbasa.get(), QStringLiteral("otspr.frx"));
}

// More budgets than a dBASE table has fields: the browse shows them all, its print and Excel
// buttons refuse with their count.
TEST(ConsolidationPress, TooManyBudgetsShownNotPrinted) {
  Page p;
  std::vector<test::Row> rows;
  // Settlement number s gets the amount s, so a cell tells which budget it belongs to. District
  // 1001 has no row of its own here, and so there is neither an own column nor a difference.
  for (int s = 1; s <= 300; ++s)
    rows.push_back({{"krn", QStringLiteral("1001%1").arg(s, 4, 10, QLatin1Char('0'))}, {"u", 10}, {"vo", "2"}, {"kod", "000 0104 0020400 500 211"}, {"fm", s}});
  test::layTable(p.file(QStringLiteral("ispol/raifo03.dbf")), kRaifo, rows);
  rnode = QStringLiteral("1001    Район");
  sp2 = 2;
  QStringList refused;
  p.work = [&](ui::BrowseWindow&) {
    shell::bcbrwtoolbar* bar = shell::brotlbBar();
    // A failed assertion leaves this function alone; the timer goes on to send Escape, and the
    // press still ends.
    ASSERT_TRUE(bar);
    for (const char* n : {"bcprintbutton1", "bcexlbutton1"}) {
      // The count before the click tells a new refusal from the one the other button left.
      const size_t before = p.ui.questions().size();
      test::click(bar->button(QString::fromLatin1(n)));
      if (p.ui.questions().size() > before) refused << p.ui.questions().back().text;
    }
  };
  p.press("Command1");
  ASSERT_TRUE(p.done) << p.ui.texts().join(QLatin1Char(';')).toStdString();
  // The key, the name, the total and the 300 settlements.
  ASSERT_EQ(p.headers.size(), 303);
  EXPECT_EQ(p.headers[2], QStringLiteral("ВСЕГО"));
  ASSERT_EQ(p.cells.size(), 1);
  const QStringList cells = p.cells[0].split(QLatin1Char('|'));
  EXPECT_EQ(cells[2], QStringLiteral("45 150.00"));  // 1 + 2 + ... + 300
  EXPECT_EQ(cells[3], QStringLiteral("1.00"));
  // Settlement s stands at index s + 2, after the key, the name and the total: index 255 is
  // settlement 253.
  EXPECT_EQ(cells[255], QStringLiteral("253.00"));  // the last one the work table holds
  EXPECT_EQ(cells[256], QStringLiteral("254.00"));  // the first one beyond it
  EXPECT_EQ(cells[302], QStringLiteral("300.00"));
  EXPECT_EQ(refused, QStringList(2, QStringLiteral("Слишком много бюджетов для печати: 300")));
}

}  // namespace
}  // namespace orve::exchange
