// Smaller rules of the start-up, the main tool bar, the signatures and the platform's pads,
// each through its own function where it has one.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QStandardItemModel>
#include <QTableView>
#include <QTimer>

#include "platform/core/codepage.h"
#include "platform/dbf/journal.h"
#include "platform/expr/expr.h"
#include "platform/mem/memfile.h"
#include "platform/ui/browse.h"
#include "platform/ui/events.h"
#include "shell/editing.h"
#include "shell/signatures.h"
#include "shell/tests/startup_fixture.h"
#include "shell/thelp.h"

using namespace orve;
using namespace orve::shell;

namespace {

QString fixedUser() { return QStringLiteral("HOST# Иванов  А П "); }

}  // namespace

TEST(Mended, StartUpRules) {
  test::Installation inst;
  inst.useDatabase();
  // A working month raised by the settings names its month too.
  VarStore::global().set(QStringLiteral("vvvmes"), QStringLiteral("05"));
  saveMem(inst.db + QStringLiteral("/stust.mem"), QStringLiteral("vvvmes"));
  // Positions saved last time: only the main tool bar's holds.
  QDir(inst.root).mkpath(QStringLiteral("station"));
  VarStore::global().set(QStringLiteral("ustgldp"), 2);
  VarStore::global().set(QStringLiteral("ustgldp1"), 0);
  VarStore::global().set(QStringLiteral("ustglprot"), 0);
  saveMem(inst.tmp.file(QStringLiteral("station/ustglmem.mem")), QStringLiteral("ustgl*"));
  // The structure package of the administrator folder goes to the start folder, the old
  // self-extracting packages leave it.
  orve::test::writeFile(inst.tmp.file(QStringLiteral("ADMFIN/N0000.zip")), "package");
  orve::test::writeFile(inst.tmp.file(QStringLiteral("N0000.exe")), "old");
  setMachineUserSource(&fixedUser);
  ui::MainWindow w;
  ASSERT_EQ(inst.start(w), StartOutcome::Running);
  setMachineUserSource(nullptr);
  EXPECT_EQ(grmes.get(), QStringLiteral("05"));
  EXPECT_EQ(grmon.get(), QStringLiteral("МАЙ"));
  EXPECT_EQ(ustgldp1.get(), 0);
  EXPECT_EQ(ustgldp.get(), 3);
  EXPECT_EQ(ustglprot.get(), 1);
  EXPECT_TRUE(QFile::exists(inst.tmp.file(QStringLiteral("N0000.zip"))));
  EXPECT_TRUE(QFile::exists(inst.db + QStringLiteral("/N0000.zip")));
  EXPECT_FALSE(QFile::exists(inst.tmp.file(QStringLiteral("N0000.exe"))));
  EXPECT_EQ(r_sys0.get(), QStringLiteral("ИвановАП"));  // every blank removed
  EXPECT_FALSE(w.windowIcon().isNull());
  EXPECT_TRUE(w.isVisible());
}

TEST(Mended, ToolBarRules) {
  test::Installation inst;
  inst.useDatabase();
  {
    auto t = DbfTable::create(inst.tmp.file(QStringLiteral("tklab.dbf")),
                              {DbfField::C(QStringLiteral("klab"), 10), DbfField::C(QStringLiteral("zna"), 60),
                               DbfField::C(QStringLiteral("nom"), 3), DbfField::C(QStringLiteral("nkla"), 10)});
    DbfRecord r = t->blank();
    r.set(0, QStringLiteral("F1"));
    t->append(r);
  }
  ui::MainWindow w;
  ASSERT_EQ(inst.start(w), StartOutcome::Running);
  grparol = QStringLiteral("KOVRIDANS1");

  // The change journal gives the browse name of its caller back.
  mgrbrw = QStringLiteral("tsp14");
  pressChangeJournal(w);
  EXPECT_EQ(mgrbrw.get(), QStringLiteral("fprot"));
  pressChangeJournal(w);
  EXPECT_EQ(mgrbrw.get(), QStringLiteral("tsp14"));

  // The key table answers the help key with the help form on "klab", only while it is open:
  // the topic of the manual of the program folder.
  test::writeFile(inst.tmp.file(QStringLiteral("HLP/thelp.txt")),
                  toCp1251(QStringLiteral("[klab]\r\nНовая клавиша вводится в колонке \"НОВАЯ КЛ.\".\r\n[other]\r\nДругое.\r\n")));
  Commands::instance().clearJournal();
  pressKeyTable(w);
  auto* keys = qobject_cast<ui::BrowseWindow*>(keyTableWindow());
  ASSERT_TRUE(keys);
  ui::pressKey(&keys->view(), Qt::Key_F2);
  EXPECT_TRUE(Commands::instance().journal().contains(QStringLiteral("thelp(klab)")));
  ASSERT_TRUE(helpWindow());
  EXPECT_TRUE(helpWindow()->isVisible());
  EXPECT_EQ(helpWindow()->findChild<QPlainTextEdit*>(QStringLiteral("text"))->toPlainText(),
            QStringLiteral("Новая клавиша вводится в колонке \"НОВАЯ КЛ.\"."));
  helpWindow()->close();
  pressKeyTable(w);
  EXPECT_FALSE(keyTableWindow());

  // Calculator: a decimal comma; the button 10 narrower while the calculator is open.
  struct Typed {
    const char* in;
    const char* out;
  };
  for (const Typed& c : {Typed{"12,5*2", "12.5*2"}, Typed{"1.5+1,25", "1.5+1.25"}, Typed{"7", "7"}})
    EXPECT_EQ(calculatorText(QString::fromLatin1(c.in)), QString::fromLatin1(c.out)) << c.in;
  expr::MapResolver none;
  EXPECT_EQ(expr::evaluate(calculatorText(QStringLiteral("12,5*2")), none).number().toString(), QStringLiteral("25.0"));
  budgetst* bar = otlboBar();
  ASSERT_TRUE(bar);
  QWidget* calc = bar->button(QStringLiteral("bccalcbutton1"));
  const int width = calc->width();
  bar->button(QStringLiteral("bccalcbutton1"))->press();
  EXPECT_EQ(calc->width(), width - 10);
  EXPECT_FALSE(bar->actionOf(QStringLiteral("bccleabutton1"))->isEnabled());
  bar->button(QStringLiteral("bccalcbutton1"))->press();
  EXPECT_EQ(calc->width(), width);

  // The clock stands at row 0, column 100 of the main window's desk.
  bar->button(QStringLiteral("bcclockbutton1"))->press();
  auto* clock = w.findChild<QLabel*>(QStringLiteral("clock"));
  ASSERT_TRUE(clock);
  EXPECT_EQ(clock->pos(), QPoint(100 * w.centralWidget()->fontMetrics().averageCharWidth(), 0));
  EXPECT_EQ(clock->parentWidget(), w.centralWidget());
  bar->button(QStringLiteral("bcclockbutton1"))->press();
}

TEST(Mended, SignatureKindIsRefusedWithItsTitle) {
  test::Installation inst;
  inst.useDatabase();
  ui::MainWindow w;
  ASSERT_EQ(inst.start(w), StartOutcome::Running);
  VarStore::global().set(QStringLiteral("kltpodp"), 0);
  signatures::press();
  auto* window = w.findChild<ui::BrowseWindow*>(QStringLiteral("tpodp"));
  ASSERT_TRUE(window);
  if (window->model().rowCount() == 0) window->appendRow();
  ASSERT_GT(window->model().rowCount(), 0);
  inst.talk.clear();
  EXPECT_FALSE(window->model().edit(0, 0, QString::fromUtf16(u"Х1")).isEmpty());
  ASSERT_EQ(inst.talk.questions().size(), 1u);
  EXPECT_EQ(inst.talk.questions()[0].title, QStringLiteral("Ошибка!"));
  EXPECT_EQ(inst.talk.questions()[0].text, signatures::dokMessage());
  EXPECT_TRUE(window->model().column(0).keepEditing);
  signatures::press();  // closes it
}

TEST(Mended, EditPadFindsAndReplaces) {
  test::Installation inst;
  inst.useDatabase();
  ui::MainWindow w;
  ASSERT_EQ(inst.start(w), StartOutcome::Running);
  // "Правка" in the menu's order, with the search keys bound.
  QMenu* pravka = w.padMenu(QStringLiteral("pravka"));
  ASSERT_TRUE(pravka);
  QStringList captions;
  for (QAction* a : pravka->actions())
    if (!a->isSeparator()) captions << a->text();
  EXPECT_EQ(captions, (QStringList{"Отменить", "Переделать", "Вырезать", "Копировать", "Вставить", "Специальная вставка...",
                                   "Очистить", "Выделить все", "Найти...", "Повторить поиск", "Заменить...",
                                   "Вставить объект...", "Объект...", "Связи...", "Свойства..."}));
  auto keyOf = [&](const char* caption) {
    for (QAction* a : pravka->actions())
      if (a->text() == QString::fromUtf8(caption)) return a->shortcut().toString();
    return QString();
  };
  EXPECT_EQ(keyOf("Найти..."), QStringLiteral("Ctrl+F"));
  EXPECT_EQ(keyOf("Повторить поиск"), QStringLiteral("Ctrl+G"));
  EXPECT_EQ(keyOf("Заменить..."), QStringLiteral("Ctrl+L"));

  // In a text field: found from the cursor on, round again; replaced in place.
  QLineEdit field;
  field.setText(QStringLiteral("сумма и ещё сумма"));
  field.setCursorPosition(0);
  EXPECT_TRUE(editing::findIn(&field, QStringLiteral("СУММА")));
  EXPECT_EQ(field.selectionStart(), 0);
  EXPECT_TRUE(editing::findIn(&field, QStringLiteral("сумма")));
  EXPECT_EQ(field.selectionStart(), 12);
  EXPECT_TRUE(editing::findIn(&field, QStringLiteral("сумма")));
  EXPECT_EQ(field.selectionStart(), 0);
  EXPECT_FALSE(editing::findIn(&field, QStringLiteral("итог")));
  EXPECT_TRUE(editing::replaceIn(&field, QStringLiteral("сумма"), QStringLiteral("итог")));
  EXPECT_EQ(field.text(), QStringLiteral("итог и ещё сумма"));

  // In a browse: cell by cell from the current one; only an editable cell is replaced.
  QStandardItemModel model(3, 2);
  const char16_t* cells[3][2] = {{u"0101", u"Налог"}, {u"0102", u"Сбор"}, {u"0103", u"Налог на имущество"}};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 2; ++c) model.setItem(r, c, new QStandardItem(QString::fromUtf16(cells[r][c])));
  model.item(0, 1)->setEditable(false);
  QTableView view;
  view.setModel(&model);
  view.setCurrentIndex(model.index(0, 0));
  EXPECT_TRUE(editing::findIn(&view, QStringLiteral("налог")));
  EXPECT_EQ(view.currentIndex(), model.index(0, 1));
  EXPECT_TRUE(editing::findIn(&view, QStringLiteral("налог")));
  EXPECT_EQ(view.currentIndex(), model.index(2, 1));
  view.setCurrentIndex(model.index(0, 0));
  EXPECT_TRUE(editing::replaceIn(&view, QStringLiteral("налог"), QStringLiteral("Пошлина")));
  EXPECT_EQ(model.item(0, 1)->text(), QStringLiteral("Налог"));  // read-only: passed over
  EXPECT_EQ(model.item(2, 1)->text(), QStringLiteral("Пошлина на имущество"));

  // The menu's search on the focused field asks for the text and says when it finds nothing.
  QLineEdit focused(&w);
  focused.setText(QStringLiteral("остаток"));
  focused.show();
  QApplication::setActiveWindow(&w);
  focused.setFocus();
  if (QApplication::focusWidget() == &focused) {
    inst.talk.clear();
    inst.talk.reply(QStringLiteral("дебет"));
    Commands::instance().run(QStringLiteral("edit_find"));
    ASSERT_EQ(inst.talk.questions().size(), 1u);
    EXPECT_EQ(inst.talk.questions()[0].text, QStringLiteral("Текст не найден."));
  }
}

TEST(Mended, ToolBarsDialogAndMissingCommandsNameTheMenuText) {
  test::Installation inst;
  inst.useDatabase();
  ui::MainWindow w;
  ASSERT_EQ(inst.start(w), StartOutcome::Running);
  QDialog* d = editing::toolBarsDialog(w);
  auto* box = d->findChild<QCheckBox*>(QStringLiteral("budgetst"));
  ASSERT_TRUE(box);
  EXPECT_EQ(box->text(), QStringLiteral("Основная панель инструментов"));
  EXPECT_TRUE(box->isChecked());
  box->setChecked(false);
  EXPECT_FALSE(otlboBar()->isVisible());
  box->setChecked(true);
  EXPECT_TRUE(otlboBar()->isVisible());
  delete d;

  // A bar whose routine this build lacks names the bar as the menu shows it.
  Commands::instance().remove(QStringLiteral("formad"));
  grparol = QStringLiteral("KOVRIDAN01");
  blokirovka = 0;
  inst.talk.clear();
  QAction* bar = w.menuAction(QStringLiteral("myvvod/1"));
  ASSERT_TRUE(bar);
  w.refreshMenu();
  bar->trigger();
  QCoreApplication::processEvents();
  ASSERT_EQ(inst.talk.questions().size(), 1u);
  EXPECT_EQ(inst.talk.questions()[0].text, QStringLiteral("Команда \"1 Оперативные документы\" не подключена."));
  EXPECT_EQ(inst.talk.questions()[0].icon, ui::Icon::Information);
}

TEST(Mended, TheApplicationQuittingOtherwiseStoresOpenTransactions) {
  test::Installation inst;
  inst.useDatabase();
  ui::MainWindow w;
  ASSERT_EQ(inst.start(w), StartOutcome::Running);
  QString td = inst.db + QStringLiteral("/td01.dbf");
  DbfTable::create(td, {DbfField::C(QStringLiteral("nord"), 2)}).reset();
  {
    auto t = DbfTable::open(td);
    Transactions::instance().begin();
    t->appendBlank();
    // The desktop ends the application (its session, or a quit not of our making).
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    QCoreApplication::exec();
    EXPECT_EQ(Transactions::instance().level(), 0);
    EXPECT_TRUE(quitRequested());
  }
  EXPECT_EQ(DbfTable::open(td)->recordCount(), 1u);
  // The shutdown handler told every loop to end; one more application loop clears that.
  QTimer::singleShot(0, qApp, &QCoreApplication::quit);
  QCoreApplication::exec();
}

// The journal of calls keeps its latest entries only, oldest first, however long the session.
TEST(Mended, CommandJournalKeepsABoundedTail) {
  Commands& c = Commands::instance();
  c.add(QStringLiteral("tick"), [](const CommandArgs&) {});
  c.clearJournal();
  const qsizetype n = Commands::kJournalSize + 25;
  for (qsizetype i = 0; i < n; ++i) c.run(QStringLiteral("tick"), {Value(static_cast<int64_t>(i))});
  ASSERT_EQ(c.journal().size(), Commands::kJournalSize);
  EXPECT_EQ(c.journal().front(), QStringLiteral("tick(25)"));
  EXPECT_EQ(c.journal().back(), QStringLiteral("tick(%1)").arg(n - 1));
  c.remove(QStringLiteral("tick"));
  c.clearJournal();
}
