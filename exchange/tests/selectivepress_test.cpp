// The presses of the page "Своды" that pick report lines or export for Excel, through the
// window: the list `mon` and its file, the 200-line limit, the selective browse and its Excel
// quick report, the export workbook read back by LibreOffice, the Excel folder and the refusals.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QTimer>

#include "exchange/formotra.h"
#include "exchange/formvars.h"
#include "exchange/selective.h"
#include "exchange/tests/fixture.h"
#include "output/formexl.h"
#include "output/gridexl.h"
#include "platform/mem/memfile.h"
#include "platform/ui/browse.h"
#include "platform/ui/events.h"
#include "platform/ui/keys.h"
#include "platform/ui/mainwindow.h"
#include "shell/brwtoolbar.h"
#include "shell/commands.h"

namespace orve::exchange {
namespace {

using test::kRaifo;

const std::vector<DbfField> kScheme = {DbfField::N("u", 6), DbfField::C("vo", 1), DbfField::C("kod", 30), DbfField::C("im", 40)};
const std::vector<DbfField> kMonitor = {DbfField::N("u", 6), DbfField::C("kod", 30), DbfField::C("im", 40), DbfField::C("krim", 20),
                                        DbfField::C("pri", 1)};
const char* const kExpense = "000 0104 0020400 500 211";

// What one browse showed.
struct Seen {
  QString title;
  QStringList headers;
  QStringList cells;  // row by row, the shown texts joined by "|"
};

// The regional centre, where the page's Excel buttons show, before 2006, while the page is open
// there.
struct Svody : test::Installation {
  ui::MainWindow main;
  ui::Form form{QStringLiteral("formotra"), QString::fromUtf8(kFormCaption)};
  Frame f;
  QTimer poll, dialogPoll;  // two: a timer does not fire again inside its own handler
  std::map<QString, Seen> seen;  // by browse name, the last one shown
  std::map<QString, std::function<void(ui::BrowseWindow&)>> work;  // done in the open browse before Esc
  std::function<void(QDialog&)> excel;  // done in the Excel generator's window
  bool excelOpened = false;

  Svody() : Installation(2024, 3) {
    shell::grgod = QStringLiteral("2005");
    shell::vvvbud = 1;
    shell::vvvobf = 1;
    ui::installKeyDispatcher();
    main.show();
    replaceRows(QStringLiteral("tsp2"), {{{"krn", "1001"}, {"org", "Район Первый"}},
                                         {{"krn", "10010001"}, {"org", "Поселение А"}},
                                         {{"krn", "10010002"}, {"org", "Поселение Б"}},
                                         {{"krn", "1002"}, {"org", "Район Второй"}}});
    std::vector<test::Row> lines;
    for (int u : {10, 20, 30}) lines.push_back({{"u", u}, {"vo", "2"}, {"kod", kExpense}, {"im", QStringLiteral("Строка %1").arg(u)}});
    for (const char* s : {"tsp428.dbf", "tsp3n.dbf"}) test::layTable(file(QString::fromLatin1(s)), kScheme, lines);
    test::layTable(file(QStringLiteral("ispol/raifo03.dbf")), kRaifo,
                   {{{"krn", "1001"}, {"u", 10}, {"vo", "2"}, {"kod", kExpense}, {"fm", test::dec("100.25")}},
                    {{"krn", "10010001"}, {"u", 10}, {"vo", "2"}, {"kod", kExpense}, {"fm", 30}},
                    {{"krn", "10010002"}, {"u", 20}, {"vo", "2"}, {"kod", kExpense}, {"fm", 50}},
                    {{"krn", "1002"}, {"u", 20}, {"vo", "2"}, {"kod", kExpense}, {"fm", 7}}});
    shell::Commands::instance().add(QStringLiteral("formexl"), [](const shell::CommandArgs&) { output::formexl(); });
    shell::Commands::instance().add(QStringLiteral("grid_exl"), [](const shell::CommandArgs& a) {
      if (a.size() == 1 && a[0].isText()) output::grid_exl(a[0].text());
    });
    registerConsolidation();
    f = buildFrame(form);
    openFrame(f);
    form.show();
    QApplication::processEvents();
    QObject::connect(&poll, &QTimer::timeout, &main, [this] { step(); });
    QObject::connect(&dialogPoll, &QTimer::timeout, &main, [this] { dialogStep(); });
    poll.start(10);
    dialogPoll.start(10);
  }
  ~Svody() { closeFrame(f); }

  void dialogStep() {
    for (QWidget* top : QApplication::topLevelWidgets()) {
      auto* d = qobject_cast<QDialog*>(top);
      if (!d || d->objectName() != QLatin1String("formexl") || !d->isVisible() || d->property("seen").toBool()) continue;
      d->setProperty("seen", true);
      excelOpened = true;
      if (excel) excel(*d);
      if (d->isVisible()) d->reject();
    }
  }
  void step() {
    for (auto* w : main.findChildren<ui::BrowseWindow*>()) {
      if (!w->isOpened() || w->ended() || w->property("seen").toBool()) continue;
      w->setProperty("seen", true);
      Seen s;
      s.title = w->title();
      const auto& m = w->model();
      for (int c = 0; c < m.columnCount(); ++c) s.headers << m.headerData(c, Qt::Horizontal, Qt::DisplayRole).toString().trimmed();
      for (int r = 0; r < m.rowCount(); ++r) {
        QStringList row;
        for (int c = 0; c < m.columnCount(); ++c) row << m.data(m.index(r, c), Qt::DisplayRole).toString().trimmed();
        s.cells << row.join(QLatin1Char('|'));
      }
      seen[w->objectName()] = s;
      if (auto it = work.find(w->objectName()); it != work.end() && it->second) it->second(*w);
      ui::pressKey(&w->view(), Qt::Key_Escape);
    }
  }
  template <typename W = QWidget>
  W* control(const char* n) { return f.page[2]->findChild<W*>(QString::fromLatin1(n)); }
  void press(const char* button, Qt::MouseButton b = Qt::LeftButton) {
    seen.clear();
    f.pages->setCurrentIndex(2);
    activatePage(f, 3);
    QWidget* w = control(button);
    ASSERT_NE(w, nullptr) << button;
    const QPointF at(6, w->height() / 2.0);
    QMouseEvent down(QEvent::MouseButtonPress, at, w->mapToGlobal(at), b, b, Qt::NoModifier);
    QMouseEvent up(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), b, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &down);
    QCoreApplication::sendEvent(w, &up);
  }
  QString monitor() const { return file(QStringLiteral("ispol/monitor.dbf")); }
  // The stored list as python3-dbfread reads it: "u|krim|pri" per row.
  QStringList stored() const {
    auto r = orve::test::runPython(QStringLiteral(R"(
import sys, dbfread
for rec in dbfread.DBF(sys.argv[1], encoding="cp1251"):
    print("%d|%s|%s" % (rec["U"], rec["KRIM"].strip(), rec["PRI"]))
)"),
                                   {monitor()});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    return r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  }
  QStringList messages() const { return ui.texts(); }
};

void rightClick(ui::BrowseWindow& w, int row) {
  const QRect cell = w.view().visualRect(w.model().index(row, 0));
  const QPoint at = cell.center();
  QMouseEvent down(QEvent::MouseButtonPress, at, w.view().viewport()->mapToGlobal(at), Qt::RightButton, Qt::RightButton, Qt::NoModifier);
  QMouseEvent up(QEvent::MouseButtonRelease, at, w.view().viewport()->mapToGlobal(at), Qt::RightButton, Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(w.view().viewport(), &down);
  QCoreApplication::sendEvent(w.view().viewport(), &up);
}

// The list binds neither the column sum nor the filter to their keys: Alt+S there sums nothing.
TEST(SelectivePress, TheListBindsNoSumOrFilterKeys) {
  Svody p;
  QStringList said;
  bool sumBound = true, filterBound = true;
  p.work[QStringLiteral("mon")] = [&](ui::BrowseWindow& w) {
    const size_t before = p.ui.shown().size();
    ui::pressKey(&w.view(), Qt::Key_S, Qt::AltModifier);
    QApplication::processEvents();
    for (size_t i = before; i < p.ui.shown().size(); ++i) said << p.ui.shown()[i].text;
    sumBound = w.keys().isBound(QKeySequence(Qt::ALT | Qt::Key_S));
    filterBound = w.keys().isBound(QKeySequence(Qt::ALT | Qt::Key_F1));
  };
  p.press("Command5");
  ASSERT_TRUE(p.seen.count(QStringLiteral("mon")));
  EXPECT_TRUE(said.isEmpty()) << said.join(QLatin1Char('|')).toStdString();
  EXPECT_FALSE(sumBound);
  EXPECT_FALSE(filterBound);
}

// The list: a fresh one from the scheme, marked with the right mouse and stored whole; Yes shows
// the stored marked lines with their short names, No a fresh list; Yes on a list without marks
// is an empty list, stored, and "Нет отчета.".
TEST(SelectivePress, TheListIsMarkedStoredAndOfferedAgain) {
  Svody p;
  p.work[QStringLiteral("mon")] = [](ui::BrowseWindow& w) {
    rightClick(w, 0);
    rightClick(w, 2);
  };
  p.press("Command5");
  ASSERT_TRUE(p.seen.count(QStringLiteral("mon"))) << p.messages().join(QLatin1Char(';')).toStdString();
  const Seen& mon = p.seen[QStringLiteral("mon")];
  EXPECT_EQ(mon.title, QStringLiteral("ПрКнМыши - признак учета для свода"));
  EXPECT_EQ(mon.headers, (QStringList{"№ стр.", "Код отчета", "Наименование", "Краткое наим.", "Признак"}));
  EXPECT_EQ(mon.cells.size(), 3);
  EXPECT_TRUE(p.ui.questions().empty() || p.ui.questions()[0].text != QStringLiteral("Сохранить настройки?"));
  EXPECT_EQ(p.stored(), (QStringList{"10||»", "20||", "30||»"}));
  ASSERT_TRUE(p.seen.count(QStringLiteral("otras")));

  // Short names typed into the stored list; Yes shows only the marked lines with them.
  test::layTable(p.monitor(), kMonitor,
                 {{{"u", 30}, {"kod", kExpense}, {"krim", "Третья"}, {"pri", "»"}},
                  {{"u", 10}, {"kod", kExpense}, {"krim", "Первая"}, {"pri", "»"}},
                  {{"u", 20}, {"kod", kExpense}, {"pri", " "}}});
  p.work.clear();
  p.ui.clear();
  p.ui.answer(ui::Answer::Yes);
  p.press("Command5");
  ASSERT_GE(p.ui.questions().size(), 1u);
  EXPECT_EQ(p.ui.questions()[0].text, QStringLiteral("Сохранить настройки?"));
  EXPECT_EQ(p.ui.questions()[0].title, QString());
  EXPECT_EQ(p.ui.questions()[0].buttons, ui::Buttons::YesNo);
  EXPECT_EQ(p.seen[QStringLiteral("mon")].cells, (QStringList{"10|" + QString::fromLatin1(kExpense) + "||Первая|»",
                                                               "30|" + QString::fromLatin1(kExpense) + "||Третья|»"}));
  EXPECT_EQ(p.stored(), (QStringList{"10|Первая|»", "30|Третья|»"}));

  // No: a fresh list of the scheme.
  p.ui.clear();
  p.ui.answer(ui::Answer::No);
  p.press("Command5");
  EXPECT_EQ(p.seen[QStringLiteral("mon")].cells.size(), 3);
  EXPECT_EQ(p.stored(), (QStringList{"10||", "20||", "30||"}));
  EXPECT_EQ(p.ui.shown().back().kind, ui::Shown::Wait);
  EXPECT_EQ(p.ui.shown().back().text, QStringLiteral("Нет отчета."));

  // Yes on that list without marks: an empty list, stored empty, and no report.
  p.ui.clear();
  p.ui.answer(ui::Answer::Yes);
  p.press("Command5");
  EXPECT_TRUE(p.seen[QStringLiteral("mon")].cells.isEmpty());
  EXPECT_TRUE(p.stored().isEmpty());
  EXPECT_EQ(p.ui.shown().back().text, QStringLiteral("Нет отчета."));
  EXPECT_FALSE(p.seen.count(QStringLiteral("otras")));
}

// A list another workstation holds open is not replaced: the message says so and the
// consolidation goes on with the list as edited.
TEST(SelectivePress, AListHeldElsewhereStays) {
  Svody p;
  test::layTable(p.monitor(), kMonitor, {{{"u", 20}, {"kod", kExpense}, {"krim", "Вторая"}, {"pri", "»"}}});
  const QString path = p.monitor();
  orve::test::HeldElsewhere other([path] {
    static std::unique_ptr<DbfTable> t;
    t = DbfTable::open(path, OpenMode::Shared);
  });
  p.work[QStringLiteral("mon")] = [](ui::BrowseWindow& w) { rightClick(w, 0); };  // unmarks it
  p.ui.answer(ui::Answer::Yes);
  p.press("Command5");
  EXPECT_TRUE(p.messages().contains(QStringLiteral("Список отбора не сохранён: файл занят."))) << p.messages().join(QLatin1Char(';')).toStdString();
  EXPECT_EQ(p.stored(), (QStringList{"20|Вторая|»"}));
  EXPECT_EQ(p.ui.shown().back().text, QStringLiteral("Нет отчета."));  // the edited list has no mark
}

// More than 200 marked lines stop with the marks stored; unmarking one in the list runs.
TEST(SelectivePress, TwoHundredLinesAtMost) {
  Svody p;
  std::vector<test::Row> lines, marked;
  for (int u = 1; u <= 201; ++u) {
    lines.push_back({{"u", u * 10}, {"vo", "2"}, {"kod", kExpense}});
    marked.push_back({{"u", u * 10}, {"kod", kExpense}, {"pri", "»"}});
  }
  test::layTable(p.file(QStringLiteral("tsp428.dbf")), kScheme, lines);
  test::layTable(p.monitor(), kMonitor, marked);
  p.ui.answer(ui::Answer::Yes);
  p.press("Command5");
  EXPECT_EQ(p.seen[QStringLiteral("mon")].cells.size(), 201);
  ASSERT_FALSE(p.ui.questions().empty());
  EXPECT_EQ(p.ui.questions().back().text, QStringLiteral("Выбрано слишком много позиций"));
  EXPECT_EQ(p.ui.questions().back().title, QStringLiteral("Возврат"));
  EXPECT_FALSE(p.seen.count(QStringLiteral("otras")));
  EXPECT_EQ(p.stored().size(), 201);
  EXPECT_EQ(p.stored().filter(QStringLiteral("»")).size(), 201);

  p.ui.clear();
  p.ui.answer(ui::Answer::Yes);
  p.work[QStringLiteral("mon")] = [](ui::BrowseWindow& w) { rightClick(w, 200); };
  p.press("Command5");
  EXPECT_EQ(p.seen[QStringLiteral("mon")].cells.size(), 201);
  ASSERT_TRUE(p.seen.count(QStringLiteral("otras"))) << p.messages().join(QLatin1Char(';')).toStdString();
  EXPECT_EQ(p.seen[QStringLiteral("otras")].headers.size(), 201);  // "КРН" and 200 lines
}

// The result: "КРН", one column per picked line captioned by its short name or its number, the
// total first; the right click in whole numbers; the Excel quick report of both captions them
// by the short names.
TEST(SelectivePress, ResultAndItsExcelCaptions) {
  Svody p;
  test::layTable(p.monitor(), kMonitor,
                 {{{"u", 10}, {"kod", kExpense}, {"krim", "Первая"}, {"pri", "»"}},
                  {{"u", 20}, {"kod", kExpense}, {"pri", "»"}},
                  {{"u", 30}, {"kod", kExpense}, {"pri", " "}}});
  sp2 = 2;
  struct Case {
    Qt::MouseButton button;
    QStringList total;
  };
  for (const Case& c : {Case{Qt::LeftButton, {"00000000  ВСЕГО", "130.25", "57.00"}}, Case{Qt::RightButton, {"00000000  ВСЕГО", "130", "57"}}}) {
    SCOPED_TRACE(c.button == Qt::LeftButton ? "left" : "right");
    QString rbasaInBrowse;
    p.work[QStringLiteral("otras")] = [&](ui::BrowseWindow&) {
      rbasaInBrowse = shell::rbasa.get();
      test::click(shell::brotlbBar()->button(QStringLiteral("bcexlbutton1")));
    };
    p.excel = [](QDialog& d) { test::click(d.findChild<QWidget*>(QStringLiteral("Command2"))); };
    p.ui.clear();
    p.ui.answer(ui::Answer::Yes);
    p.press("Command5", c.button);
    ASSERT_TRUE(p.seen.count(QStringLiteral("otras"))) << p.messages().join(QLatin1Char(';')).toStdString();
    const Seen& s = p.seen[QStringLiteral("otras")];
    EXPECT_EQ(s.headers, (QStringList{"КРН", "Первая", "20"}));
    EXPECT_EQ(s.cells.size(), 5);  // the total, four budgets of tsp2
    EXPECT_EQ(s.cells[0].split(QLatin1Char('|')), c.total);
    EXPECT_TRUE(s.title.startsWith(QStringLiteral("Свод месячных отчетов нижестоящих бюджетов  на 1 апреля 2005. Кассовое исполнение.")));
    EXPECT_EQ(rbasaInBrowse, QStringLiteral("viborot"));
    EXPECT_TRUE(shell::rbasa.get().isEmpty());
    EXPECT_TRUE(p.excelOpened);
    p.excelOpened = false;
    const QString told = p.messages().filter(QStringLiteral("Быстрый отчет записан в файл")).value(0);
    const QString book = told.section(QLatin1Char('"'), 1, 1);
    ASSERT_TRUE(QFileInfo::exists(book)) << p.messages().join(QLatin1Char(';')).toStdString();
    auto r = orve::test::runPython(QStringLiteral(R"(
import sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]
for row in ws.iter_rows(values_only=True):
    if row and row[0] == "КРН Наименование":
        print("|".join("" if v is None else str(v).strip() for v in row))
)"),
                                   {book});
    EXPECT_EQ(r.out.trimmed(), QStringLiteral("КРН Наименование|Первая|20")) << r.err.toStdString();
    QFile::remove(book);
  }
}

// LibreOffice's CSV of every sheet of a workbook, by sheet name.
std::map<QString, QStringList> sheetsOf(const QString& book, const QString& out) {
  QDir().mkpath(out);
  const auto r = orve::test::runProgram(
      QStringLiteral("soffice"),
      {QStringLiteral("-env:UserInstallation=file://") + out + QStringLiteral("/profile"), QStringLiteral("--headless"),
       QStringLiteral("--convert-to"), QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,-1"),
       QStringLiteral("--outdir"), out, book});
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  std::map<QString, QStringList> sheets;
  const QString base = QFileInfo(book).completeBaseName() + QLatin1Char('-');
  for (const QFileInfo& fi : QDir(out).entryInfoList({QStringLiteral("*.csv")}, QDir::Files)) {
    QFile f(fi.filePath());
    if (!f.open(QIODevice::ReadOnly)) continue;
    sheets[fi.completeBaseName().mid(base.size())] = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  }
  return sheets;
}

// The export of all reports through the page: stale files gone, the workbook in the workstation
// folder and its copy in the Excel folder, every sheet holding the rows of its q10<nn> file.
TEST(SelectivePress, ExportOfAllReportsBuildsTheWorkbook) {
  Svody p;
  test::layTable(p.file(QStringLiteral("ispol/f5003.dbf")), test::kF50,
                 {{{"u", 10}, {"vo", "2"}, {"kod", kExpense}, {"fk", test::dec("500.5")}, {"fc", 200}}});
  test::layTable(p.station(QStringLiteral("q1042.dbf")), {DbfField::C("rasd", 5)}, {{{"rasd", "old"}}});
  const QString out = p.dir.file(QStringLiteral("ВЫГРУЗКА"));
  QDir().mkpath(out);
  obzexl = QStringLiteral("C:\\ВЫГРУЗКА\\");
  p.excel = [](QDialog& d) { test::click(d.findChild<QWidget*>(QStringLiteral("Command2"))); };
  p.press("Command3");
  ASSERT_TRUE(p.excelOpened) << p.messages().join(QLatin1Char(';')).toStdString();
  EXPECT_FALSE(QFileInfo::exists(p.station(QStringLiteral("q1042.dbf"))));
  EXPECT_TRUE(QFileInfo::exists(p.station(QStringLiteral("q1001.dbf"))));
  EXPECT_FALSE(QFileInfo::exists(p.station(QStringLiteral("q1002.dbf"))));  // no settlement rows
  EXPECT_EQ(shell::zag.get(), QStringLiteral("Свод отчетов на 1 апреля 2005 г. Кассовое исполнение. "));
  EXPECT_TRUE(shell::rbasa.get().isEmpty());
  ASSERT_TRUE(QFileInfo::exists(p.station(QStringLiteral("ОТЧЕТ_03r.xlsx"))));
  const QString copy = out + QStringLiteral("/ОТЧЕТ_03.xlsx");
  ASSERT_TRUE(QFileInfo::exists(copy));
  bool told = false;
  for (const ui::Shown& s : p.ui.questions()) told = told || (s.title == QStringLiteral("Сформирована сводная таблица Excel") && s.text == copy);
  EXPECT_TRUE(told) << p.messages().join(QLatin1Char(';')).toStdString();
  auto sheets = sheetsOf(copy, p.dir.file(QStringLiteral("csv")));
  ASSERT_EQ(sheets.size(), 2u);
  // Each sheet: the title, the captions, then one row per row of its file.
  for (const auto& [sheet, lines] : sheets) {
    SCOPED_TRACE(sheet.toStdString());
    auto t = DbfTable::open(p.station(QStringLiteral("q") + sheet + QStringLiteral(".dbf")), OpenMode::ReadOnly);
    QStringList expected;
    t->scan([&](const DbfRecord& r) {
      QStringList cells;
      for (int i = 0; i < static_cast<int>(t->fields().size()); ++i) {
        const Value v = r.get(i);
        cells << (v.isNumber() ? v.number().toString() : rtrim(v.text()));
      }
      expected << cells.join(QLatin1Char('|'));
      return true;
    });
    QStringList got;
    for (const QString& l : lines) {
      QStringList cells = l.split(QLatin1Char(','));
      for (QString& c : cells) c = c.remove(QLatin1Char('"')).trimmed().remove(QLatin1Char(' '));
      if (!cells.isEmpty() && cells[0] == QString::fromLatin1(kExpense).remove(QLatin1Char(' '))) got << cells.join(QLatin1Char('|'));
    }
    for (QString& e : expected) e.remove(QLatin1Char(' '));
    EXPECT_FALSE(expected.isEmpty());
    EXPECT_EQ(got, expected) << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(lines[0].contains(QStringLiteral("Свод отчетов на 1 апреля 2005 г. Кассовое исполнение."))) << lines[0].toStdString();
  }
  EXPECT_TRUE(sheets.count(QStringLiteral("1000")) && sheets.count(QStringLiteral("1001")));
}

// "Обзор": the folder dialog at `obzor` with the month's text; a chosen folder kept in
// `asosotra.mem` and restored by the next opening; a cancel leaves it; with no folder chosen the
// workbook goes to "Отчёты Excel" at the installation root.
TEST(SelectivePress, TheExcelFolder) {
  Svody p;
  obzor = QStringLiteral("C:\\ПРИЕМ\\");
  p.ui.reply(QStringLiteral("C:\\ВЫГРУЗКА"));
  p.press("Bcdobutton5");
  ASSERT_FALSE(p.ui.shown().empty());
  EXPECT_EQ(p.ui.shown().back().kind, ui::Shown::Folder);
  EXPECT_EQ(p.ui.shown().back().title, QStringLiteral("Передача в Excel на 1 апреля"));
  EXPECT_EQ(p.ui.shown().back().text, QStringLiteral("C:\\ПРИЕМ\\"));
  EXPECT_EQ(obzexl.get(), QStringLiteral("C:\\ВЫГРУЗКА\\"));
  EXPECT_EQ(p.control<QLineEdit>("obzor")->text(), QStringLiteral("C:\\ВЫГРУЗКА\\"));
  VarStore kept;
  ASSERT_TRUE(restoreMem(optionFile(), QStringLiteral("asos*"), kept));
  EXPECT_EQ(kept.get(QStringLiteral("asosexl")).text(), QStringLiteral("C:\\ВЫГРУЗКА\\"));
  p.ui.cancel();
  p.press("Bcdobutton5");
  EXPECT_EQ(obzexl.get(), QStringLiteral("C:\\ВЫГРУЗКА\\"));
  obzexl = QString();
  openState();
  EXPECT_EQ(obzexl.get(), QStringLiteral("C:\\ВЫГРУЗКА\\"));

  // No folder ever chosen.
  QFile::remove(paths::resolve(optionFile()));
  obzexl = QStringLiteral(" ");
  p.excel = [](QDialog& d) { test::click(d.findChild<QWidget*>(QStringLiteral("Command2"))); };
  p.press("Command3");
  EXPECT_TRUE(QFileInfo::exists(p.dir.file(QStringLiteral("Отчёты Excel/ОТЧЕТ_03.xlsx")))) << p.messages().join(QLatin1Char(';')).toStdString();
  EXPECT_EQ(obzexl.get(), QStringLiteral(" "));
}

// The refusals: no month's file for either press, no reference table, no district's rows; the
// December title of the next year.
TEST(SelectivePress, Refusals) {
  Svody p;
  QFile::remove(p.file(QStringLiteral("ispol/raifo03.dbf")));
  QFile::remove(p.file(QStringLiteral("ispol/raifos03.dbf")));
  struct Case {
    const char* button;
    const char* text;
  };
  for (const Case& c : {Case{"Command5", "Нет файла отчета за 03 месяц"}, Case{"Command3", "Нет файла отчета за 03 месяц."},
                        Case{"Command4", "Нет файла справочной таблицы за 03 месяц."}}) {
    p.ui.clear();
    p.press(c.button);
    ASSERT_EQ(p.ui.questions().size(), 1u) << c.button;
    EXPECT_EQ(p.ui.questions()[0].text, QString::fromUtf8(c.text));
    EXPECT_EQ(p.ui.questions()[0].title, QStringLiteral("Возврат"));
  }
  // A reference table with only settlements' rows: district files, no summary.
  test::layTable(p.file(QStringLiteral("ispol/raifos03.dbf")), test::kRaifos,
                 {{{"krn", "10010001"}, {"vo", "2"}, {"ctr", "010"}, {"kodsp", "0104"}, {"kodso1", "211"}, {"fm", 5}}});
  p.ui.clear();
  p.press("Command4");
  ASSERT_EQ(p.ui.questions().size(), 1u);
  EXPECT_EQ(p.ui.questions()[0].text, QStringLiteral("Нет данных"));
  {
    auto t = DbfTable::open(p.station(QStringLiteral("q1001.dbf")), OpenMode::ReadOnly);
    QStringList fields;
    for (const DbfField& fd : t->fields()) fields << fd.name.toLower();
    EXPECT_EQ(fields, (QStringList{"ctr", "kodsp", "kodso1", "c_0000", "c_10010001", "im"}));
    ASSERT_EQ(t->recordCount(), 1u);
    EXPECT_EQ(t->read(1).get(QStringLiteral("kodsp")).text().trimmed(), QStringLiteral("0104"));
    EXPECT_EQ(t->read(1).get(QStringLiteral("c_10010001")).number(), Decimal::fromInt(5));
  }
  EXPECT_EQ(shell::zag.get(), QStringLiteral("Свод справочных таблиц на 1 апреля 2005 г. "));
  EXPECT_EQ(VarStore::global().get(QStringLiteral("imre")).text(), QStringLiteral("СПР_ТАБ_03"));
  // A district with more settlements than a dBASE table has fields: refused, nothing cut.
  std::vector<test::Row> many{{{"krn", "1001"}, {"u", 10}, {"vo", "2"}, {"kod", kExpense}, {"fm", 1}}};
  for (int s = 1; s <= 260; ++s)
    many.push_back({{"krn", QStringLiteral("1001%1").arg(s, 4, 10, QLatin1Char('0'))}, {"u", 10}, {"vo", "2"}, {"kod", kExpense}, {"fm", 1}});
  test::layTable(p.file(QStringLiteral("ispol/raifo03.dbf")), kRaifo, many);
  p.ui.clear();
  p.press("Command3");
  ASSERT_EQ(p.ui.questions().size(), 1u);
  EXPECT_EQ(p.ui.questions()[0].text, QStringLiteral("Слишком много бюджетов для печати: 260"));
  EXPECT_FALSE(QFileInfo::exists(p.station(QStringLiteral("q1001.dbf"))));
  EXPECT_FALSE(p.excelOpened);
}

}  // namespace
}  // namespace orve::exchange
