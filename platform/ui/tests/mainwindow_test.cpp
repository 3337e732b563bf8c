// The main window: menu skip conditions, tool-bar dock positions kept between sessions, working
// areas running modally with the tool bars usable, and a picture of the whole for a look.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSpinBox>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>

#include "platform/testsupport/testsupport.h"
#include "platform/ui/browse.h"
#include "platform/ui/forms.h"
#include "platform/ui/events.h"
#include "platform/ui/interaction.h"
#include "platform/ui/mainwindow.h"
#include "platform/ui/textpage.h"

using namespace orve;
using namespace orve::ui;

namespace {

// State that the menu's skip conditions read and its commands change. The tests alter it directly
// and then look at what the menu makes of it.
struct Shared {
  // The conditions compare with 1, so only that value locks the pads.
  int blokirovka = 0;
  bool observer = false;
  // Counts the runs of the first bar's command under "mynci".
  int opened = 0;
};

// The conditions and the command keep a reference to s, so s has to outlive the window that holds
// the menu. The tests declare it before the window for that reason.
std::vector<MenuItem> menuOf(Shared& s) {
  auto locked = [&s] { return s.blokirovka == 1; };
  // Used for one bar only, which lets a test skip that bar while its neighbour and the pad stay
  // usable.
  auto lockedOrObserver = [&s] { return s.blokirovka == 1 || s.observer; };
  MenuItem nsi{.name = "mynci", .caption = "1 НСИ", .hotKey = QKeySequence(Qt::ALT | Qt::Key_1),
               .message = "Нормативно-справочная информация.", .skip = locked};
  // Bars carry no name of their own. They are reached by the pad's name and their position counted
  // from 1, so this one is "mynci/1".
  nsi.items = {{.caption = "  3 Классификатор распорядителей  бюджетных средств", .skip = locked,
                .command = [&s] { ++s.opened; }}};
  MenuItem vvod{.name = "myvvod", .caption = "2 ВВОД", .hotKey = QKeySequence(Qt::ALT | Qt::Key_2),
                .message = "Ввод,просмотр,корректировка оперативной информации.", .skip = locked};
  vvod.items = {{.caption = "1 Оперативные документы", .skip = lockedOrObserver},
                {.caption = "3 Кредиты", .skip = locked}};
  // Has no skip condition and therefore stays enabled while the lock is set.
  MenuItem edit{.name = "edit", .caption = "Правка"};
  edit.items = {{.caption = "Отменить", .hotKey = QKeySequence(Qt::CTRL | Qt::Key_Z)}};
  return {nsi, vvod, edit};
}


// Builds a small ledger on disk with two groups of rows, each closed by a totals row. The field
// order matters: the colour rule in the picture test addresses fields by number, 3 for ost1, 6 for
// ost2 and 7 for im.
std::unique_ptr<DbfTable> ledger(const QString& path) {
  auto t = DbfTable::create(path, {DbfField::C("vo", 1), DbfField::C("bk", 30), DbfField::C("ndnk", 10),
                                   DbfField::N("ost1", 16, 2), DbfField::N("debm", 16, 2), DbfField::N("krem", 16, 2),
                                   DbfField::N("ost2", 16, 2), DbfField::C("im", 40)});
  // The figures agree: in the first row 120000 + 35000 - 1000 = 154000, and the first totals row
  // opens with 120000 + 5000 - 300 = 124700. Only the third row has negative balances, -300 and
  // -450.
  const char* rows[][8] = {
      {"1", "182 1 01 02010 01 0000 110", "10201001", "120000.00", "35000.00", "1000.00", "154000.00", "Налог на доходы"},
      {"1", "182 1 05 03010 01 0000 110", "10201001", "5000.00", "200.00", "0.00", "5200.00", "Сельхозналог"},
      {"1", "000 1 11 05013 05 0000 120", "10201001", "-300.00", "0.00", "150.00", "-450.00", "Аренда земли"},
      {"1", "", "", "124700.00", "35200.00", "1150.00", "158750.00", "ИТОГО"},
      {"2", "0104 0020400 121 211", "20302011", "0.00", "54000.00", "54000.00", "0.00", "Оплата труда"},
      {"2", "0104 0020400 121 213", "20302013", "0.00", "16300.00", "16300.00", "0.00", "Начисления"},
      {"2", "", "", "0.00", "70300.00", "70300.00", "0.00", "ИТОГО"},
  };
  for (auto& r : rows) {
    DbfRecord rec = t->blank();
    // The values are set as text for numeric fields too. The bound 8 has to match both the fields
    // created above and the strings in a row.
    for (int i = 0; i < 8; ++i) rec.set(i, QString::fromUtf8(r[i]));
    t->append(rec);
  }
  return t;
}

}  // namespace

TEST(MainWindow, SkipConditionsAreEvaluatedWheneverTheMenuShows) {
  Shared s;
  MainWindow w;
  w.installMenu(menuOf(s));
  w.resize(800, 500);
  w.show();
  QApplication::processEvents();
  EXPECT_TRUE(w.menuAction("mynci")->isEnabled());
  EXPECT_EQ(w.menuAction("mynci")->text(), QStringLiteral("1 НСИ"));
  EXPECT_EQ(w.menuAction("mynci")->statusTip(), QStringLiteral("Нормативно-справочная информация."));

  // The shared flag changes; the next display of the menu shows the pads skipped, the
  // platform's pad usable.
  s.blokirovka = 1;
  // Stands for the pointer moving onto the menu bar, one of the moments when the pads are
  // evaluated; the test does not call refreshMenu here.
  QEvent enter(QEvent::Enter);
  QApplication::sendEvent(w.menuBar(), &enter);
  EXPECT_FALSE(w.menuAction("mynci")->isEnabled());
  EXPECT_FALSE(w.menuAction("myvvod")->isEnabled());
  EXPECT_TRUE(w.menuAction("edit")->isEnabled());
  // A skipped pad does not open on its hot key.
  pressKey(&w, Qt::Key_2, Qt::AltModifier);
  // No active pad means that Alt+2 opened nothing.
  EXPECT_EQ(w.menuBar()->activeAction(), nullptr);

  // Bars are evaluated as their pop-up opens.
  s.blokirovka = 0;
  s.observer = true;
  QMenu* vvod = w.padMenu("myvvod");
  // popup() returns at once, unlike exec(), so the bars can be checked while the menu is open.
  vvod->popup(QPoint(10, 10));
  QApplication::processEvents();
  // The observer flag alone skips this bar; the second bar asks only about the lock and stays
  // enabled.
  EXPECT_FALSE(w.menuAction("myvvod/1")->isEnabled());
  EXPECT_TRUE(w.menuAction("myvvod/2")->isEnabled());
  vvod->hide();
  s.observer = false;
  // Opening the same menu again evaluates its bars afresh, so the cleared flag takes effect
  // without any other call.
  vvod->popup(QPoint(10, 10));
  QApplication::processEvents();
  EXPECT_TRUE(w.menuAction("myvvod/1")->isEnabled());
  vvod->hide();

  // A bar's command runs once the menu has closed.
  w.refreshMenu();
  // Triggering only queues the command. The count stays 0 until the event loop runs.
  w.menuAction("mynci/1")->trigger();
  EXPECT_EQ(s.opened, 0);
  QApplication::processEvents();
  EXPECT_EQ(s.opened, 1);
  // ... and not when a working area has opened in between.
  w.menuAction("mynci/1")->trigger();
  // The lock is set after the trigger but before the queued command gets its turn, and that is
  // enough to stop it: the count stays at 1.
  s.blokirovka = 1;
  QApplication::processEvents();
  EXPECT_EQ(s.opened, 1);
  EXPECT_EQ(w.menuAction("edit/1")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Z));
}

TEST(MainWindow, DockPositionsAreSavedByNameAndRestored) {
  test::TempDir dir;
  // Declared outside the inner block so that the second window finds what the first one saved.
  ToolBarPositions store(dir.path());
  {
    MainWindow w;
    auto* main = new QToolBar(QStringLiteral("Основная панель инструментов"), &w);
    // The object name is the key under which the position is stored; the second window's tool bar
    // has the same name and no title.
    main->setObjectName(QStringLiteral("budgetst"));
    // Besides placing the bar, this ties it to the store: later moves are written there without a
    // further call.
    w.restoreToolBar(main, store, 1);
    EXPECT_EQ(w.toolBarPosition(main), 1);  // nothing saved yet: the default
    w.show();
    QApplication::processEvents();
    w.dockToolBar(main, 0);
    // The second argument is what comes back when nothing is saved. As -1 is no dock position, a 0
    // here must have come from the store.
    EXPECT_EQ(store.position("budgetst", -1), 0);
    // Moved by Qt itself (as a drag ends): noticed all the same.
    w.addToolBar(Qt::RightToolBarArea, main);
    // The move is noticed once events are processed, so the position is read only after this.
    QApplication::processEvents();
    EXPECT_EQ(w.toolBarPosition(main), 2);
    EXPECT_EQ(store.position("budgetst", -1), 2);
    // A tool bar docked without the store keeps its position for the session only.
    auto* rec = new QToolBar(QStringLiteral("Элементы управления записями"), &w);
    rec->setObjectName(QStringLiteral("bcbrwtoolbar"));
    w.dockToolBar(rec, 1);
    // The bar stands at 1, yet the fallback 3 is returned, so nothing was stored under its name.
    EXPECT_EQ(store.position("bcbrwtoolbar", 3), 3);
  }
  MainWindow again;
  auto* main = new QToolBar(&again);
  main->setObjectName(QStringLiteral("budgetst"));
  again.restoreToolBar(main, store, 1);
  // The default passed was 1; 2 is the right-hand side where the first window left the bar.
  EXPECT_EQ(again.toolBarPosition(main), 2);
  EXPECT_EQ(areaOf(3), Qt::BottomToolBarArea);
  EXPECT_EQ(positionOf(Qt::LeftToolBarArea), 1);
}

TEST(MainWindow, WorkingAreasRunModallyWhileToolBarsActOnTheBrowse) {
  test::TempDir dir;
  // The browse works on this table, so it is declared first and outlives the browse.
  auto t = ledger(dir.file("kg01.dbf"));
  Shared s;
  MainWindow w;
  w.installMenu(menuOf(s));
  auto* tools = new QToolBar(&w);
  tools->setObjectName(QStringLiteral("bcbrwtoolbar"));
  w.dockToolBar(tools, 3);
  w.resize(900, 500);
  w.show();
  QApplication::processEvents();

  BrowseWindow browse(*t, {.name = "kg", .title = "Главная книга"});
  QAction* next = tools->addAction(QStringLiteral("Следующая"), [&] { browse.next(); });
  std::vector<QString> steps;
  browse.keys().bind(QKeySequence(Qt::ALT | Qt::Key_S), [&] { steps.push_back("sum"); });
  BrowseSpec formSpec;
  // Queued before runBrowse, which blocks until the browse ends. The body runs inside the browse's
  // event loop and drives it from there, closing it with its last key.
  QTimer::singleShot(0, [&] {
    steps.push_back(QStringLiteral("depth %1").arg(w.workingAreaDepth()));
    EXPECT_FALSE(w.menuAction("mynci")->isEnabled());  // the owner set blokirovka
    // The tool bar's action moves the browse while it runs as a working area: from row 0, two
    // calls lead to row 2.
    next->trigger();
    next->trigger();
    EXPECT_EQ(browse.currentRow(), 2);
    pressKey(&browse.view(), Qt::Key_S, Qt::AltModifier);
    // A form opened from the browse runs on top of it and returns first.
    Form card(QStringLiteral("kartka"), QStringLiteral("Карточка"));
    button(&card, QStringLiteral("Bcsave"), QStringLiteral("Записать"), [&] { card.release(); });
    // Armed before runForm for the same reason as the outer timer. It fires in the form's loop,
    // one level deeper, and the button's release() lets runForm return.
    QTimer::singleShot(0, [&] {
      steps.push_back(QStringLiteral("depth %1").arg(w.workingAreaDepth()));
      card.control<QPushButton>(QStringLiteral("Bcsave"))->click();
    });
    runForm(w, card);
    steps.push_back(QStringLiteral("form closed"));
    // Ctrl+W ends the browse and is registered as key code 23, which is checked at the end.
    pressKey(&browse.view(), Qt::Key_W, Qt::ControlModifier);
  });
  // The caller sets the lock around the working area. It must stand before runBrowse, since the
  // pad is expected to be skipped once the browse is up.
  s.blokirovka = 1;
  runBrowse(w, browse);
  s.blokirovka = 0;
  steps.push_back(QStringLiteral("browse closed"));
  w.refreshMenu();
  EXPECT_TRUE(w.menuAction("mynci")->isEnabled());
  EXPECT_EQ(w.workingAreaDepth(), 0);
  // The order shows the nesting: the form closes before the browse does, and each call returns
  // only when its own area has ended.
  EXPECT_EQ(steps, (std::vector<QString>{"depth 1", "sum", "depth 2", "form closed", "browse closed"}));
  EXPECT_EQ(lastKey(), 23);
}

TEST(MainWindow, PictureOfTheWindowWithFrozenColumnsAndRowColours) {
  test::TempDir dir;
  auto t = ledger(dir.file("kg01.dbf"));
  Shared s;
  s.blokirovka = 1;  // a working area is open: the application's pads are skipped
  MainWindow w;
  w.setWindowTitle(QStringLiteral("АРМ \"ВЕРИДАН\"."));
  w.installMenu(menuOf(s));
  auto* mainBar = new QToolBar(QStringLiteral("Основная панель инструментов"), &w);
  mainBar->setObjectName(QStringLiteral("budgetst"));
  for (const char* tip : {"БД", "Доступ", "Протокол", "Установки", "Подписи", "Выход"}) mainBar->addAction(QString::fromUtf8(tip));
  ToolBarPositions store(dir.path());
  // The folder is new and holds no saved position, so the main bar takes the default place 1, on
  // the left.
  w.restoreToolBar(mainBar, store, 1);
  auto* recBar = new QToolBar(QStringLiteral("Элементы управления записями"), &w);
  recBar->setObjectName(QStringLiteral("bcbrwtoolbar"));
  for (const char* tip : {"|<", "<", ">|", ">", "Сумма", "Фильтр", "Поиск", "exl", "Конец"}) recBar->addAction(QString::fromUtf8(tip));
  QSpinBox* sp = spinner(recBar, QStringLiteral("Sp"), 0, 9, 2);
  recBar->addWidget(sp);
  w.dockToolBar(recBar, 3);
  w.resize(1000, 560);
  w.show();
  w.statusBar()->showMessage(QStringLiteral("Книги и ведомости "));
  QApplication::processEvents();

  // The pixel scan below looks for exactly these two colours, so they have to differ from each
  // other and from the colours of the rest of the window.
  const QColor totals(216, 208, 200), negative(128, 255, 255);
  BrowseSpec spec{.name = "kg", .title = "ГЛАВНАЯ КНИГА ЗА ЯНВАРЬ 2024 г.", .frozen = 2};
  spec.caption = [](const QString& f) {
    static const QMap<QString, QString> tnaim{{"vo", "Вид"}, {"bk", "Бюджетный код"}, {"ndnk", "Счет"},
                                               {"ost1", "Остаток на начало"}, {"debm", "Дебет"}, {"krem", "Кредит"},
                                               {"ost2", "Остаток на конец"}, {"im", "Наименование"}};
    return tnaim.value(f);
  };
  // The columns follow the table's field order. The colour rule uses its column number as a field
  // number too, so reordering this list alone could make it test the wrong field.
  spec.columns = {{.field = "vo"}, {.field = "bk"}, {.field = "ndnk", .picture = "9 999 9N 99N"},
                  {.field = "ost1", .picture = "99 999 999 999.99"}, {.field = "debm", .picture = "99 999 999 999.99"},
                  {.field = "krem", .picture = "99 999 999 999.99"}, {.field = "ost2", .picture = "99 999 999 999.99"},
                  {.field = "im", .width = 30}};
  // The totals rule comes first, so a totals row takes its own colour even where a balance is
  // negative. In the third ledger row columns 3 and 6, with -300 and -450, get the other colour.
  // An invalid QColor leaves the cell without a colour from this rule.
  spec.colour = [&](const DbfRecord& r, int column) {
    if (r.text(7).contains(QStringLiteral("ИТОГО"))) return totals;
    if ((column == 3 || column == 6) && r.number(column).sign() < 0) return negative;
    return QColor();
  };
  // Written to the current directory rather than the temporary one, so the picture is still there
  // after the test.
  QString png = QDir::current().filePath(QStringLiteral("ui_mainwindow.png"));
  QImage shot;
  // Runs once the browse is up, inside runBrowse. It takes the picture while the window is on
  // screen and then ends the browse, which lets runBrowse return.
  spec.onOpened = [&](BrowseWindow& b) {
    b.setCurrent(1, 4);
    // Scrolled fully to the right, the view shows the last columns while the two frozen ones stay
    // in place.
    b.view().horizontalScrollBar()->setValue(b.view().horizontalScrollBar()->maximum());
    QApplication::processEvents();
    shot = w.grab().toImage();
    b.end();
  };
  BrowseWindow browse(*t, spec);
  runBrowse(w, browse);
  // A null image means that onOpened never ran or grabbed nothing; saving and scanning would be
  // pointless.
  ASSERT_FALSE(shot.isNull());
  ASSERT_TRUE(shot.save(png));
  // Puts the path into the test report, so that the picture can be found from there.
  RecordProperty("picture", png.toStdString());
  // Not compared pixel by pixel; the colours of the rules must be on it, and the frozen view shown.
  bool hasTotals = false, hasNegative = false;
  // Every second pixel in both directions is enough, as a cell's background covers far more than
  // one.
  for (int y = 0; y < shot.height(); y += 2)
    for (int x = 0; x < shot.width(); x += 2) {
      QColor c = shot.pixelColor(x, y);
      hasTotals |= c == totals;
      hasNegative |= c == negative;
    }
  EXPECT_TRUE(hasTotals);
  EXPECT_TRUE(hasNegative);
  EXPECT_EQ(browse.view().frozenColumns(), 2);
  // The browse has closed by now, so plain isVisible() would be false. This asks whether the
  // frozen view would show if the browse did.
  EXPECT_TRUE(browse.view().frozenView()->isVisibleTo(&browse));
  EXPECT_FALSE(w.menuAction("mynci")->isEnabled());
}

// The text page shows on the desk while it holds lines, and goes with the last of them; lines
// written before the window was made show too.
TEST(MainWindow, TextPageShowsTheLinesARoutineWrites) {
  // The text page is shared by the whole process, so lines left by an earlier test would spoil the
  // comparison below.
  textPage().clear();
  textPage().say(QStringLiteral("C:\\F2023\\td01.dbf"));
  {
    MainWindow w;
    w.showMain(QStringLiteral("Главное окно"));
    auto* page = w.findChild<QPlainTextEdit*>(QStringLiteral("textPage"));
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->isVisible());
    textPage().say(QStringLiteral("Таблица проверена"));
    EXPECT_EQ(page->toPlainText(), QStringLiteral("C:\\F2023\\td01.dbf\nТаблица проверена"));
    // Clearing empties the page and hides its widget at once, with no event processing in between.
    textPage().clear();
    EXPECT_FALSE(page->isVisible());
    EXPECT_TRUE(page->toPlainText().isEmpty());
  }
  textPage().say(QStringLiteral("без окна"));  // the window is gone: the page keeps its lines alone
  EXPECT_EQ(textPage().lines(), QStringList{QStringLiteral("без окна")});
  // Leaves the shared page empty for tests that run later.
  textPage().clear();
}
