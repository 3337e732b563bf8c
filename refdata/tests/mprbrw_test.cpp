// The classifier browser on a demo installation: the menu's bars, the picker protocol, roles,
// layouts and the key routines of the open browse.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QMouseEvent>
#include <QTimer>

#include "platform/core/paths.h"
#include "platform/engine/container.h"
#include "platform/engine/cursor.h"
#include "platform/testsupport/desktopkeys.h"
#include "platform/testsupport/testsupport.h"
#include "platform/ui/browse.h"
#include "platform/ui/events.h"
#include "platform/ui/interaction.h"
#include "platform/ui/keys.h"
#include "platform/ui/mainwindow.h"
#include "refdata/klassif.h"
#include "refdata/mprbrw.h"
#include "refdata/structedit.h"
#include "shell/areas.h"
#include "shell/browsekit.h"
#include "shell/brwtoolbar.h"
#include "shell/commands.h"
#include "shell/menu.h"
#include "shell/state.h"
#include "refdata/tests/demo_setup.h"
#include "tools/demo/demo.h"

using namespace orve;
using namespace orve::refdata;
using shell::WorkAreas;

namespace {

// Ctrl+letter as a key code is the letter's place in the alphabet, so Q gives 17 and R gives 18.
// Tests pass these to ui::setLastKey before a browse to stand for a key pressed just before the
// classifier was opened, which is how the browser is switched to its other modes.
constexpr int kCtrlQ = 17, kCtrlR = 18;

// Gives each test its own demo installation in a temporary directory, a main window and a scripted
// user. A test sets the globals the browser reads at its start (role, blokirovka, last key), calls
// browse(), acts on the window inside the callback, and after the return checks the globals, the
// work areas and the table files. blokirovka 0 stands for the menu's browse and 1 for the picker.
class BrowserTest : public ::testing::Test {
 protected:
  // The demo is laid before the browser is registered and the window made. Journal, role,
  // blokirovka and last key are process-wide, so they are put back here: a Ctrl+Q or Ctrl+R left
  // by an earlier test would otherwise change how the first browse opens.
  void SetUp() override {
    dir = tmp.file(QStringLiteral("demo"));
    refdata::fixtures::layDemo(dir, 20);
    shell::Commands::instance().clearJournal();
    registerBrowser();
    main = std::make_unique<ui::MainWindow>();
    main->resize(1000, 700);
    main->show();
    role(QStringLiteral("KOVRIDAN01"));
    shell::blokirovka = 0;
    ui::setLastKey(0);
  }
  // The opened hook holds a callback whose captures refer to locals of the finished test, so it
  // has to go before another test runs. The open tables are closed while the temporary directory
  // still exists. structureEditor() is not reset here: a test that installs one empties it itself.
  void TearDown() override {
    klassifHooks() = {};
    v_usl() = {};
    WorkAreas::session().closeAll();
    main.reset();
  }
  // Takes effect at the next browse. Clearing klnomo along with it keeps a value from an earlier
  // role out of the new one.
  void role(const QString& code) {
    shell::grparol = code;
    shell::klnomo = QString();
  }
  // Asks the budget container where the table lies, so the tests reach the same file that the
  // browser opens by alias.
  QString path(const QString& table) {
    return engine::Container::open(dir + QStringLiteral("/F2016/budget.dbc"))->tablePath(table);
  }
  // Digest of the whole table file. Equal digests before and after a browse show that nothing was
  // written, whichever field or record might have been touched.
  QByteArray bytes(const QString& table) {
    QFile f(path(table));
    f.open(QIODevice::ReadOnly);
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha1);
  }
  // Replaces the rows of a classifier: each row a list of field=value pairs.
  void rows(const QString& table, const std::vector<std::vector<std::pair<const char*, QString>>>& rs) {
    // After the zap the rows get record numbers 1, 2, 3 in the order given, and the tests count on
    // these numbers. Fields not named in a row stay blank. The exclusive open means no work area
    // or other handle may hold the table at this moment.
    auto t = DbfTable::open(path(table), OpenMode::Exclusive);
    t->zap();
    for (const auto& r : rs) {
      DbfRecord rec = t->blank();
      for (const auto& [f, v] : r) rec.set(QString::fromLatin1(f), Value(v));
      t->append(rec);
    }
    // The first handle is let go before the cursor asks for the same file exclusively. The rows
    // went in through DbfTable, so the tags are rebuilt afterwards; the browse takes its row order
    // from them.
    t.reset();
    auto c = engine::Cursor::open(path(table), OpenMode::Exclusive);
    c->tags().reindex();
  }
  // Runs the browser; `drive` runs once the window shows its rows, then the window ends with
  // Esc unless `drive` ended it.
  void browse(const QString& table, const QString& key, const QString& title,
              std::function<void(ui::BrowseWindow&)> drive = {}) {
    // The hook runs inside mprbrw, while the browse is open. Checking ended() first keeps the key
    // that the test ended with: a Ctrl+W choice must not be turned into Esc. The hook stays
    // installed until the next browse() or TearDown replaces it.
    klassifHooks().opened = [drive](ui::BrowseWindow& w) {
      if (drive) drive(w);
      if (!w.ended()) w.end(ui::key::Esc);
    };
    mprbrw(table, key, title);
  }
  // Finds the column by field name, so a test does not depend on the order in which the browse
  // lays out its columns.
  static void go(ui::BrowseWindow& w, int row, const char* field) {
    w.setCurrent(row, w.model().columnOfField(QString::fromLatin1(field)));
  }
  // Character fields of a DBF are padded with blanks to their width; the trim lets tests compare
  // with the bare value.
  static QString cell(ui::BrowseWindow& w, int row, const char* field) {
    return w.model().displayText(row, w.model().columnOfField(QString::fromLatin1(field))).trimmed();
  }
  // Texts of the wait messages alone, in the order shown; questions are looked at through
  // talk.questions().
  QStringList waits() const {
    QStringList out;
    for (const auto& s : talk.shown())
      if (s.kind == ui::Shown::Wait) out << s.text;
    return out;
  }

  // Members are destroyed in reverse order of declaration, so the directory goes last, after
  // everything that may still have files in it.
  test::TempDir tmp;
  QString dir;
  ui::ScriptedInteraction talk;
  // Declared after talk on purpose: the scope refers to it, so talk must be constructed first and
  // destroyed later.
  ui::ScopedInteraction scope{talk};
  std::unique_ptr<ui::MainWindow> main;
};

// Walks the menu depth first and lists the items that carry a command, a parent ahead of its
// children. The result points into the caller's vectors, so the menu must stay alive and unchanged
// as long as the list is used.
void collect(const std::vector<ui::MenuItem>& items, std::vector<const ui::MenuItem*>& out) {
  for (const ui::MenuItem& i : items) {
    if (i.command) out.push_back(&i);
    collect(i.items, out);
  }
}

}  // namespace

// Compares the bars with the table by position: a bar added, removed or moved in the menu needs
// the same change in expected. Each bar is then run through its own command, as a choice in the
// menu would do.
TEST_F(BrowserTest, EveryBarOfTheMenuOpensItsClassifier) {
  struct Bar {
    const char* table;
    const char* key;
    const char* title;
  } expected[] = {
      {"bsporg1", "nrs+nomb", "КЛАССИФИКАТОР РАСЧЁТНЫХ И ЛИЦЕВЫХ СЧЕТОВ ОРГАНИЗАЦИЙ."},
      {"bsporg", "korg", "КЛАССИФИКАТОР ОРГАНИЗАЦИЙ ПО НАИМЕНОВАНИЯМ."},
      {"gruppa", "grup", "КЛАССИФИКАТОР ГРУПП ОРГАНИЗАЦИЙ."},
      {"tsp2", "krn", "КЛАССИФИКАТОР  МБ (местных бюджетов) или МО (муниципальных образований)."},
      {"bspbank", "nomb", "КЛАССИФИКАТОР БАНКОВ"},
      {"bchet", "nomb+chet", "КЛАССИФИКАТОР РАСЧЕТНЫХ СЧЕТОВ"},
      {"bsprk", "rk", "РАСПОРЯДИТЕЛИ БЮДЖЕТНЫХ СРЕДСТВ"},
      {"borgkod", "rk+rasd+cst+cstv+pvid", "КОДЫ РАСХОДОВ БЮДЖЕТА"},
      {"tsp2n", "rasd+dkd+kim", "КЛАССИФИКАТОР  РАЗДЕЛОВ И ПОДРАЗДЕЛОВ ДОХОДОВ БЮДЖЕТА."},
      {"tsp17", "dkd", "ДОПОЛНИТЕЛЬНАЯ КЛАССИФИКАЦИЯ  КОДОВ ДОХОДОВ БЮДЖЕТА."},
      {"tsp1n", "rasd", "КЛАССИФИКАТОР  РАЗДЕЛОВ И ПОДРАЗДЕЛОВ РАСХОДОВ БЮДЖЕТА."},
      {"tsp12", "cst", "ЦЕЛЕВЫЕ  СТАТЬИ  РАСХОДОВ  БЮДЖЕТА"},
      {"tsp13", "cstv", "ВИДЫ  РАСХОДОВ  БЮДЖЕТА"},
      {"tsp16", "pvid", "ПОДВИДЫ  РАСХОДОВ  БЮДЖЕТА"},
      {"tsp14", "st", "ЭКОНОМИЧЕСКИЕ СТАТЬИ РАСХОДОВ БЮДЖЕТА"},
      {"tsp15", "ist", "ИСТОЧНИКИ ФИНАНСИРОВАНИЯ ДЕФИЦИТА БЮДЖЕТА"},
      {"tspgs", "vop", "ОПЕРАЦИИ СЕКТОРА ГОСУДАРСТВЕННОГО УПРАВЛЕНИЯ"},
      {"tsp11", "ved", "ВЕДОМСТВЕННАЯ  СТРУКТУРА  РАСХОДОВ."},
      {"sdopkod", "dopkod+rasdd+dkd", "ДОПОЛНИТЕЛЬНАЯ КЛАССИФИКАЦИЯ. КОД ЦЕЛИ."},
      {"tsp2n2", "kod", "КЛАССИФИКАТОР ПОДВИДОВ ДОХОДОВ БЮДЖЕТА."},
      {"pbch", "bch+rasdel", "ПЛАН СЧЕТОВ БЮДЖЕТНОГО УЧЁТА"},
      {"tsp4", "nd+prd+nk+prk", "КОРРЕСПОНДЕНЦИИ СЧЕТОВ БЮДЖЕТНОГО УЧЁТА."},
  };
  std::vector<ui::MenuItem> menu = shell::buch06();
  std::vector<const ui::MenuItem*> bars;
  collect(menu.front().items, bars);
  ASSERT_EQ(menu.front().caption, QStringLiteral("1 НСИ"));
  // The bar for contracts has no row in expected, so it is left out before the counts are
  // compared; otherwise the bars after it would be checked against the wrong rows.
  std::vector<const ui::MenuItem*> browsers;
  for (const ui::MenuItem* b : bars)
    if (!b->caption.contains(QStringLiteral("Классификатор договоров"))) browsers.push_back(b);
  ASSERT_EQ(browsers.size(), std::size(expected));
  for (size_t i = 0; i < browsers.size(); ++i) {
    const Bar& e = expected[i];
    const QString title = QString::fromUtf8(e.title);
    QString shownTitle, shownKey;
    bool skipped = false, klassif = false;
    // pole, blocked() and mgrbrw have to be read while the browse is open: after the return the
    // test expects blokirovka back at 0 and mgrbrw empty.
    klassifHooks().opened = [&](ui::BrowseWindow& w) {
      shownTitle = w.title();
      shownKey = shell::pole.get();
      skipped = shell::blocked();
      klassif = shell::mgrbrw.get() == u"klassif" && shell::blokirovka.get() == 1;
      w.end(ui::key::Esc);
    };
    // With the journal emptied for each bar, its front entry is the command of this bar and not of
    // the one before.
    shell::Commands::instance().clearJournal();
    browsers[i]->command();
    ASSERT_FALSE(shell::Commands::instance().journal().isEmpty()) << e.table;
    EXPECT_EQ(shell::Commands::instance().journal().front(),
              QStringLiteral("mprbrw(%1, %2, %3)").arg(QLatin1String(e.table), QLatin1String(e.key), title));
    // The window title is a clock, a blank and the text klassifTitle makes of the menu's title, as
    // in "09:05:07 ...". The end is compared with the text, and the first 8 characters must parse
    // as a time.
    const QString want = klassifTitle(QString::fromLatin1(e.table), title);
    EXPECT_TRUE(shownTitle.endsWith(u' ' + want)) << e.table << " " << shownTitle.toStdString();
    EXPECT_TRUE(QTime::fromString(shownTitle.left(8), QStringLiteral("hh:mm:ss")).isValid()) << shownTitle.toStdString();
    EXPECT_EQ(shownKey, QString::fromLatin1(e.key)) << e.table;  // the demo's sdopkod has rasdd
    EXPECT_TRUE(skipped) << e.table;
    EXPECT_TRUE(klassif) << e.table;
    EXPECT_FALSE(WorkAreas::session().isOpen(QString::fromLatin1(e.table))) << e.table;
    EXPECT_EQ(shell::blokirovka.get(), 0);
    EXPECT_EQ(shell::mgrbrw.get(), QString());
  }
  EXPECT_TRUE(talk.questions().empty()) << talk.texts().join(u'|').toStdString();
}

TEST_F(BrowserTest, StarPreparesTheToolBarAndOpensNothing) {
  const QString q40 = dir + QStringLiteral("/station/q40.dbf");
  // The table is created and its handle dropped at once, leaving a file on disk that the call is
  // expected to remove.
  DbfTable::create(q40, {DbfField::C("a", 1)}).reset();
  shell::Commands::instance().run(QStringLiteral("mprbrw"), {QStringLiteral("*")});
  ASSERT_FALSE(waits().isEmpty());
  EXPECT_EQ(waits().front(), QStringLiteral("Загрузка параметров сеанса..."));
  EXPECT_TRUE(WorkAreas::session().aliases().isEmpty());
  EXPECT_FALSE(QFileInfo::exists(q40));
  EXPECT_EQ(shell::brotlbBar(), nullptr);
  // Every call erases q40.
  DbfTable::create(q40, {DbfField::C("a", 1)}).reset();
  browse(QStringLiteral("bsprk"), QStringLiteral("rk"), QStringLiteral("Т"));
  EXPECT_FALSE(QFileInfo::exists(q40));
}

TEST_F(BrowserTest, PickerLeavesTheChosenRowCurrentWithoutFilterOrOrder) {
  // The rows are entered out of order: record 1 is "003", record 2 is "001", record 3 is "002".
  // Ordered by rk, browse rows 0, 1, 2 are therefore records 2, 3, 1, so a mix-up of row and
  // record number shows in the checks below.
  rows(QStringLiteral("bsprk"), {{{"rk", "003"}, {"im", "Третий"}}, {{"rk", "001"}, {"im", "Первый"}}, {{"rk", "002"}, {"im", "Второй"}}});
  // The caller opened the table, stands on record 2 and ordered it itself.
  engine::Cursor& c = WorkAreas::session().open(QStringLiteral("bsprk"), path(QStringLiteral("bsprk")));
  c.setOrder(QStringLiteral("bsprk"));
  c.setFilter([](const DbfRecord&) { return true; });
  // The picker must open on the caller's current record, here "001", which is checked through
  // startedOn.
  c.go(2);
  shell::blokirovka = 1;
  uint32_t startedOn = 0;
  browse(QStringLiteral("bsprk"), QStringLiteral("rk"), QStringLiteral("Т"), [&](ui::BrowseWindow& w) {
    startedOn = w.model().recnoAt(w.currentRow());
    EXPECT_EQ(w.model().recnoAt(0), 2u);  // ordered by rk
    w.setCurrent(2, 0);                    // "003", record 1
    w.end(ui::key::CtrlW);
  });
  EXPECT_EQ(startedOn, 2u);
  EXPECT_EQ(ui::lastKey(), ui::key::CtrlW);
  EXPECT_EQ(shell::blokirovka.get(), 1);
  EXPECT_EQ(shell::l_vib.get(), 1);
  ASSERT_TRUE(WorkAreas::session().isOpen(QStringLiteral("bsprk")));
  EXPECT_EQ(WorkAreas::session().selected().toLower(), QStringLiteral("bsprk"));
  EXPECT_EQ(c.recno(), 1u);
  // The caller's order is not restored: he gets the table positioned on the chosen record but in
  // no order, and must set his own again if he needs it.
  EXPECT_EQ(c.order(), QString());
  EXPECT_EQ(shell::rzap.get(), 1);

  // The choice button: Ctrl+W and vixod 0.
  browse(QStringLiteral("bsprk"), QStringLiteral("rk"), QStringLiteral("Т"), [&](ui::BrowseWindow& w) {
    // Row 1 in rk order is "002", record 3, the number expected after the button is pressed.
    w.setCurrent(1, 0);
    ASSERT_TRUE(shell::brotlbBar()->isShown(QStringLiteral("bcctrlwbutton1")));
    shell::brotlbBar()->press(QStringLiteral("bcctrlwbutton1"));
  });
  EXPECT_EQ(ui::lastKey(), ui::key::CtrlW);
  EXPECT_EQ(shell::vixod.get(), 0);
  EXPECT_EQ(c.recno(), 3u);

  // Giving up: Esc, on the row where the user was.
  browse(QStringLiteral("bsprk"), QStringLiteral("rk"), QStringLiteral("Т"), [&](ui::BrowseWindow& w) { w.setCurrent(0, 0); });
  // The cursor moves on Esc too, here to record 2 from row 0. A caller must therefore tell a
  // choice from giving up by the last key and not by a changed position.
  EXPECT_EQ(ui::lastKey(), ui::key::Esc);
  EXPECT_EQ(c.recno(), 2u);
  EXPECT_EQ(shell::blokirovka.get(), 1);

  // A table the caller did not open is closed on return.
  browse(QStringLiteral("tsp11"), QStringLiteral("ved"), QStringLiteral("Т"), [&](ui::BrowseWindow& w) { w.end(ui::key::CtrlW); });
  EXPECT_FALSE(WorkAreas::session().isOpen(QStringLiteral("tsp11")));
  EXPECT_EQ(shell::blokirovka.get(), 1);

  // A right click off the flag column of a table with a captioned flag chooses.
  rows(QStringLiteral("tsp12"), {{{"cst", "0100000000"}, {"im", "А"}}, {{"cst", "0200000000"}, {"im", "Б"}}});
  // Under the flag column a right click writes to the table; the digest shows that elsewhere in
  // the row the click only chose.
  const QByteArray before = bytes(QStringLiteral("tsp12"));
  browse(QStringLiteral("tsp12"), QStringLiteral("cst"), QStringLiteral("Т"), [&](ui::BrowseWindow& w) {
    go(w, 1, "im");
    proccoob();
  });
  EXPECT_EQ(ui::lastKey(), ui::key::CtrlW);
  EXPECT_EQ(bytes(QStringLiteral("tsp12")), before);
}

// A double-click on a row of the picker chooses it, as Ctrl+W does; in the menu's browse it
// chooses nothing.
TEST_F(BrowserTest, DoubleClickChoosesInThePicker) {
  rows(QStringLiteral("bsprk"), {{{"rk", "001"}, {"im", "Первый"}}, {{"rk", "002"}, {"im", "Второй"}}});
  engine::Cursor& c = WorkAreas::session().open(QStringLiteral("bsprk"), path(QStringLiteral("bsprk")));
  // Sends the four events of a real double-click: press, release, double-click, release. They go
  // to the viewport because that is the widget where an item view gets its mouse events.
  // processEvents then delivers whatever the click has queued, before ended() is read.
  auto doubleClick = [](ui::BrowseWindow& w, int row) {
    QWidget* port = w.view().viewport();
    const QPointF at = w.view().visualRect(w.model().index(row, 1)).center();
    const QPointF global = port->mapToGlobal(at);
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                              QEvent::MouseButtonRelease}) {
      const bool down = type != QEvent::MouseButtonRelease;
      QMouseEvent e(type, at, global, Qt::LeftButton, down ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
      QApplication::sendEvent(port, &e);
    }
    QApplication::processEvents();
  };
  shell::blokirovka = 1;
  bool ended = false;
  browse(QStringLiteral("bsprk"), QStringLiteral("rk"), QStringLiteral("Т"), [&](ui::BrowseWindow& w) {
    doubleClick(w, 1);
    // Read inside the callback, because browse() ends a window that is still open right
    // afterwards, and later the two cases could not be told apart.
    ended = w.ended();
  });
  EXPECT_TRUE(ended);
  EXPECT_EQ(ui::lastKey(), ui::key::CtrlW);
  EXPECT_EQ(c.recno(), 2u);
  // Puts the caller's side back to how the menu starts: table closed and blokirovka 0. The
  // reference c must not be used after this.
  WorkAreas::session().close(QStringLiteral("bsprk"));
  shell::blokirovka = 0;
  // Set to true so that the false expected below can only come from the callback.
  ended = true;
  browse(QStringLiteral("bsprk"), QStringLiteral("rk"), QStringLiteral("Т"), [&](ui::BrowseWindow& w) {
    doubleClick(w, 1);
    ended = w.ended();
  });
  EXPECT_FALSE(ended);
}

// Enter on a row of the picker chooses it; in the menu's browse it chooses nothing.
TEST_F(BrowserTest, EnterChoosesInThePicker) {
  rows(QStringLiteral("bsprk"), {{{"rk", "001"}, {"im", "Первый"}}, {{"rk", "002"}, {"im", "Второй"}}});
  engine::Cursor& c = WorkAreas::session().open(QStringLiteral("bsprk"), path(QStringLiteral("bsprk")));
  for (const int picker : {1, 0}) {
    shell::blokirovka = picker;
    bool ended = false;
    browse(QStringLiteral("bsprk"), QStringLiteral("rk"), QStringLiteral("Т"), [&](ui::BrowseWindow& w) {
      w.setCurrent(1, 0);
      w.view().setFocus();
      // Key_Return is the main Enter key; the one on the numeric keypad has its own code in Qt,
      // Key_Enter. The view gets the focus first, as it would have under a user's hands.
      ui::pressKey(&w.view(), Qt::Key_Return);
      ended = w.ended();
    });
    EXPECT_EQ(ended, picker == 1);
    if (picker == 1) {
      EXPECT_EQ(ui::lastKey(), ui::key::CtrlW);
      EXPECT_EQ(c.recno(), 2u);
    }
  }
  shell::blokirovka = 0;
}

// The flag goes from blank through "+", "1", "2", "3" and "0" back to blank, so six clicks make
// one full round. Each click also moves the browse one row down.
TEST_F(BrowserTest, RightClickCyclesTheFlagAndMovesOn) {
  std::vector<std::vector<std::pair<const char*, QString>>> rs;
  // Eight accounts, "10" to "17", with iskl left blank, so the round starts from the blank value
  // and there are rows to move on to.
  for (int i = 0; i < 8; ++i) rs.push_back({{"bch", QStringLiteral("1%1").arg(i)}, {"im", QStringLiteral("Счёт")}});
  rows(QStringLiteral("pbch"), rs);
  QStringList flags;
  int after = -1;
  browse(QStringLiteral("pbch"), QStringLiteral("bch+rasdel"), QStringLiteral("Т"), [&](ui::BrowseWindow& w) {
    for (int i = 0; i < 6; ++i) {
      // The click before has moved on to row 1; without going back, each click would start the
      // round on a new row.
      go(w, 0, "iskl");
      proccoob();
      after = w.currentRow();
      // Read from row 0, the row clicked, and not from the current row, which is already the next
      // one.
      flags << cell(w, 0, "iskl");
    }
  });
  EXPECT_EQ(flags, (QStringList{"+", "1", "2", "3", "0", ""}));
  EXPECT_EQ(after, 1);
  ASSERT_EQ(waits().size(), 6);
  EXPECT_EQ(waits().front(), QStringLiteral("Счёт добавлен в краткий список."));
  EXPECT_EQ(waits().back(), QStringLiteral("Счёт исключён из краткого списка."));
  // A value outside the cycle stays; the click still moves on.
  rows(QStringLiteral("tsp14"), {{{"st", "211"}, {"iskl", "7"}}, {{"st", "212"}}});
  QString kept;
  browse(QStringLiteral("tsp14"), QStringLiteral("st"), QStringLiteral("Т"), [&](ui::BrowseWindow& w) {
    go(w, 0, "iskl");
    proccoob();
    kept = cell(w, 0, "iskl");
    after = w.currentRow();
  });
  EXPECT_EQ(kept, QStringLiteral("7"));
  EXPECT_EQ(after, 1);
}

// Runs the same editing steps under three roles and compares the file. The first two codes look
// alike: "KOVRIDANO1", the observer, has the letter O where "KOVRIDAN01" has the digit 0. Mixing
// them up turns the expectations round.
TEST_F(BrowserTest, RolesDecideWhatTheBrowseMayChange) {
  rows(QStringLiteral("tsp2n"), {{{"rasd", "18210102010010000110"}, {"im", "Главный"}, {"iskl", ""}},
                                 {{"rasd", "18210102010011000110"}, {"im", "старое"}}});
  struct Case {
    const char* code;
    bool edits;
  } cases[] = {{"KOVRIDANO1", false}, {"KOVRIDAN01", true}, {"KOVRIDANS1", true}};
  for (const Case& rc : cases) {
    role(QString::fromLatin1(rc.code));
    // Taken anew in each pass, since the passes work on the same file and an earlier role may have
    // changed it.
    const QByteArray before = bytes(QStringLiteral("tsp2n"));
    QStringList visible;
    browse(QStringLiteral("tsp2n"), QStringLiteral("rasd+dkd+kim"), QStringLiteral("Т"), [&](ui::BrowseWindow& w) {
      visible = shell::brotlbBar()->visibleMembers();
      auto* b = shell::currentBrowse();
      shell::TableFilter f;
      // Ctrl+F1 does nothing while no filter is set, so a clause that accepts each row is given to
      // bring the filtered write into play.
      f.clauses.push_back({QStringLiteral("IM"), QStringLiteral("всё"), [](const DbfRecord&) { return true; }});
      b->setFilter(f);
      go(w, 0, "iskl");
      // The answer is lined up before the key is pressed, because the question comes while the
      // trigger is still running.
      talk.answer(ui::Answer::Yes);
      w.keys().trigger(QKeySequence(Qt::CTRL | Qt::Key_F1));
      w.keys().trigger(QKeySequence(Qt::ALT | Qt::Key_R));
      // The flag click matters for the later passes: once Alt+R has given record 2 the name
      // "Главный" there is nothing left to rename, but the flag still steps on and so changes the
      // file for a role that may edit.
      go(w, 0, "iskl");
      proccoob();
    });
    const bool changed = bytes(QStringLiteral("tsp2n")) != before;
    EXPECT_EQ(changed, rc.edits) << rc.code;
    for (const char* n : {"bcfilterbutton1", "bceditbutton1", "bcdelebutton1", "bcvosvratbutton1", "bcappebutton1"})
      EXPECT_EQ(visible.contains(QString::fromLatin1(n)), rc.edits) << rc.code << " " << n;
    talk.clear();
  }
  // Ctrl+Q before the call: writable in place, a typed change is written.
  role(QStringLiteral("KOVRIDAN01"));
  ui::setLastKey(kCtrlQ);
  browse(QStringLiteral("tsp2n"), QStringLiteral("rasd+dkd+kim"), QStringLiteral("Т"), [&](ui::BrowseWindow& w) {
    EXPECT_FALSE(w.model().readOnly());
    // edit() gives back an empty string when the cell takes the value. Row 1 is record 2, because
    // its code sorts after that of record 1.
    EXPECT_EQ(w.model().edit(1, w.model().columnOfField(QStringLiteral("im")), QStringLiteral("вписано")), QString());
  });
  EXPECT_EQ(shell::rtop.get(), 99);
  // Read again from the file after the browse has closed, to show that the typed text was written
  // and not merely displayed.
  auto t = DbfTable::open(path(QStringLiteral("tsp2n")), OpenMode::Shared);
  EXPECT_EQ(t->read(2).get(QStringLiteral("im")).text().trimmed(), QStringLiteral("вписано"));
  // ... but not for the observer, and the key fields of the organisations stay read-only.
  role(QStringLiteral("KOVRIDANO1"));
  ui::setLastKey(kCtrlQ);
  bool readOnly = false;
  browse(QStringLiteral("tsp2n"), QStringLiteral("rasd+dkd+kim"), QStringLiteral("Т"),
         [&](ui::BrowseWindow& w) { readOnly = w.model().readOnly(); });
  EXPECT_TRUE(readOnly);
  // rtop tells the two outcomes apart: 99 when Ctrl+Q opened the browse for writing, 0 when the
  // role kept it read-only.
  EXPECT_EQ(shell::rtop.get(), 0);
  role(QStringLiteral("KOVRIDAN01"));
  ui::setLastKey(kCtrlQ);
  bool keyLockedShown = false, nameOpen = false;
  browse(QStringLiteral("bsporg1"), QStringLiteral("nrs+nomb"), QStringLiteral("Т"), [&](ui::BrowseWindow& w) {
    // The lock sits on the column here: nrs is part of the key nrs+nomb and stays closed, while
    // org in the same browse can be typed into.
    keyLockedShown = w.model().column(w.model().columnOfField(QStringLiteral("nrs"))).readOnly;
    nameOpen = !w.model().column(w.model().columnOfField(QStringLiteral("org"))).readOnly;
  });
  EXPECT_TRUE(keyLockedShown);
  EXPECT_TRUE(nameOpen);
}

TEST_F(BrowserTest, StructureEditorForTheAdministratorOnly) {
  int asked = 0;
  // Stands in for the editor dialog: counts its calls and returns the old fields plus a new one,
  // novoe, of 5 characters. A returned list is the structure to put in place; the last test
  // returns nullopt to leave the table as it is.
  structureEditor() = [&](const QString&, const std::vector<DbfField>& fs) -> std::optional<std::vector<DbfField>> {
    ++asked;
    std::vector<DbfField> out = fs;
    out.push_back(DbfField::C(QStringLiteral("novoe"), 5));
    return out;
  };
  role(QStringLiteral("KOVRIDAN01"));
  ui::setLastKey(kCtrlR);
  browse(QStringLiteral("tsp16"), QStringLiteral("pvid"), QStringLiteral("Т"));
  EXPECT_EQ(asked, 0);
  role(QStringLiteral("KOVRIDANS1"));
  {
    // Another workstation holds the table: reopened shared, no editor.
    auto other = DbfTable::open(path(QStringLiteral("tsp16")), OpenMode::Shared);
    // The other handle lives to the end of this block, so the table cannot be had exclusively
    // during this browse. The classifier must still open, only without the editor.
    ui::setLastKey(kCtrlR);
    bool shown = false;
    browse(QStringLiteral("tsp16"), QStringLiteral("pvid"), QStringLiteral("Т"), [&](ui::BrowseWindow&) { shown = true; });
    EXPECT_TRUE(shown);
    EXPECT_EQ(asked, 0);
  }
  // Set again for each opening: the browse before ended with Esc, and that is now the last key.
  ui::setLastKey(kCtrlR);
  int columns = 0;
  browse(QStringLiteral("tsp16"), QStringLiteral("pvid"), QStringLiteral("Т"),
         [&](ui::BrowseWindow& w) { columns = w.model().columnOfField(QStringLiteral("novoe")); });
  EXPECT_EQ(asked, 1);
  EXPECT_GE(columns, 0);
  auto c = engine::Cursor::open(path(QStringLiteral("tsp16")), OpenMode::Shared);
  EXPECT_GE(c->table().fieldIndex(QStringLiteral("novoe")), 0);
  // The tag must survive the change of structure, since the browse orders its rows by it.
  EXPECT_TRUE(c->tags().find(QStringLiteral("tsp16")));
  // The stub refers to the local counter asked, so it is removed before the test ends.
  structureEditor() = {};
}

// Column widths are stored under a name made of "m" and the alias for the menu, "m_" and the alias
// for the picker, so 333 set from the menu must not show in the picker, nor the picker's 222 in
// the menu.
TEST_F(BrowserTest, MenuAndPickerKeepSeparateLayouts) {
  auto widthOfIm = [](ui::BrowseWindow& w) { return w.view().columnWidth(w.model().columnOfField(QStringLiteral("im"))); };
  auto setIm = [](ui::BrowseWindow& w, int px) { w.view().setColumnWidth(w.model().columnOfField(QStringLiteral("im")), px); };
  browse(QStringLiteral("tsp11"), QStringLiteral("ved"), QStringLiteral("Т"), [&](ui::BrowseWindow& w) { setIm(w, 333); });
  EXPECT_EQ(storedLayout(QStringLiteral("mTSP11"))[QStringLiteral("IM")], 333);
  int pickerStart = 0, menuStart = 0;
  shell::blokirovka = 1;
  browse(QStringLiteral("tsp11"), QStringLiteral("ved"), QStringLiteral("Т"), [&](ui::BrowseWindow& w) {
    pickerStart = widthOfIm(w);
    setIm(w, 222);
  });
  EXPECT_NE(pickerStart, 333);
  EXPECT_EQ(storedLayout(QStringLiteral("m_TSP11"))[QStringLiteral("IM")], 222);
  // A caller's own layout: kept under the caller's name, none of the browser's.
  v_usl().layout = QStringLiteral("formad");
  browse(QStringLiteral("tsp11"), QStringLiteral("ved"), QStringLiteral("Т"), [&](ui::BrowseWindow& w) { setIm(w, 111); });
  EXPECT_EQ(storedLayout(QStringLiteral("m_TSP11"))[QStringLiteral("IM")], 222);
  EXPECT_EQ(storedLayout(QStringLiteral("formad"))[QStringLiteral("IM")], 111);
  int ownStart = 0;
  browse(QStringLiteral("tsp11"), QStringLiteral("ved"), QStringLiteral("Т"), [&](ui::BrowseWindow& w) { ownStart = widthOfIm(w); });
  EXPECT_EQ(ownStart, 111);
  v_usl() = {};
  shell::blokirovka = 0;
  // "&" before the call: none either.
  ui::setLastKey('&');
  browse(QStringLiteral("tsp11"), QStringLiteral("ved"), QStringLiteral("Т"), [&](ui::BrowseWindow& w) { setIm(w, 99); });
  EXPECT_EQ(storedLayout(QStringLiteral("mTSP11"))[QStringLiteral("IM")], 333);
  browse(QStringLiteral("tsp11"), QStringLiteral("ved"), QStringLiteral("Т"), [&](ui::BrowseWindow& w) { menuStart = widthOfIm(w); });
  EXPECT_EQ(menuStart, 333);
}

// F12 puts the current field on the carry list and, pressed again on the same field, takes it off.
// The list pf12 has a comma on both sides of each name, so that one name is not found inside
// another.
TEST_F(BrowserTest, CarryListAndFilteredWrite) {
  QString afterTwice, afterRasd;
  browse(QStringLiteral("borgkod"), QStringLiteral("rk+rasd+cst+cstv+pvid"), QStringLiteral("Т"), [&](ui::BrowseWindow& w) {
    go(w, 0, "im");
    w.keys().trigger(QKeySequence(Qt::Key_F12));
    w.keys().trigger(QKeySequence(Qt::Key_F12));
    afterTwice = shell::pf12.get();
    // RASDD goes in before RASD on purpose: a search for the bare text RASD would find it inside
    // RASDD and take it for a second press. With the commas, ",RASD," does not occur in ",RASDD,"
    // and both end up on the list.
    go(w, 0, "rasdd");
    w.keys().trigger(QKeySequence(Qt::Key_F12));
    go(w, 0, "rasd");
    w.keys().trigger(QKeySequence(Qt::Key_F12));
    afterRasd = shell::pf12.get();
  });
  EXPECT_EQ(afterTwice, QStringLiteral(","));
  EXPECT_EQ(afterRasd, QStringLiteral(",RASDD,RASD,"));

  // The filter nomb=001 used below lets through records 1 and 3. Their grup values are 5 and 2,
  // while record 2, outside the filter, has 1.
  rows(QStringLiteral("bsporg1"), {{{"nrs", "L01"}, {"nomb", "001"}, {"grup", "5"}},
                                   {{"nrs", "L02"}, {"nomb", "002"}, {"grup", "1"}},
                                   {{"nrs", "L03"}, {"nomb", "001"}, {"grup", "2"}}});
  const QByteArray before = bytes(QStringLiteral("bsporg1"));
  browse(QStringLiteral("bsporg1"), QStringLiteral("nrs+nomb"), QStringLiteral("Т"), [&](ui::BrowseWindow& w) {
    go(w, 0, "grup");
    w.keys().trigger(QKeySequence(Qt::CTRL | Qt::Key_F1));  // no filter: nothing
    shell::TableFilter f;
    f.clauses.push_back({QStringLiteral("NOMB"), QStringLiteral("nomb=001"),
                         [](const DbfRecord& r) { return r.get(QStringLiteral("nomb")).text().trimmed() == u"001"; }});
    shell::currentBrowse()->setFilter(f);
    go(w, 0, "org");
    w.keys().trigger(QKeySequence(Qt::CTRL | Qt::Key_F1));  // another column: nothing
    // The current cell supplies the value: row 0 is "L01" with grup 5, hence the 5 in the
    // question.
    go(w, 0, "grup");
    talk.answer(ui::Answer::No);
    w.keys().trigger(QKeySequence(Qt::CTRL | Qt::Key_F1));
  });
  EXPECT_EQ(bytes(QStringLiteral("bsporg1")), before);
  // One question for three presses shows that the press without a filter and the one on org asked
  // nothing.
  ASSERT_EQ(talk.questions().size(), 1u);
  EXPECT_EQ(talk.questions()[0].text, QStringLiteral("Записать 5 в отмеченные фильтром строки?"));
  EXPECT_EQ(talk.questions()[0].title, QStringLiteral("Запись"));
  EXPECT_EQ(talk.questions()[0].preselected, ui::Answer::No);
  browse(QStringLiteral("bsporg1"), QStringLiteral("nrs+nomb"), QStringLiteral("Т"), [&](ui::BrowseWindow& w) {
    shell::TableFilter f;
    f.clauses.push_back({QStringLiteral("NOMB"), QStringLiteral("nomb=001"),
                         [](const DbfRecord& r) { return r.get(QStringLiteral("nomb")).text().trimmed() == u"001"; }});
    shell::currentBrowse()->setFilter(f);
    go(w, 0, "grup");
    // Now with Yes: record 3 goes from 2 to 5, record 1 had 5 already, and record 2 keeps its 1
    // because the filter hides it.
    talk.answer(ui::Answer::Yes);
    w.keys().trigger(QKeySequence(Qt::CTRL | Qt::Key_F1));
  });
  auto t = DbfTable::open(path(QStringLiteral("bsporg1")), OpenMode::Shared);
  EXPECT_EQ(t->read(1).get(QStringLiteral("grup")).text().trimmed(), QStringLiteral("5"));
  EXPECT_EQ(t->read(2).get(QStringLiteral("grup")).text().trimmed(), QStringLiteral("1"));
  EXPECT_EQ(t->read(3).get(QStringLiteral("grup")).text().trimmed(), QStringLiteral("5"));
}

TEST_F(BrowserTest, AltRRunsOncePerOpeningAndOnlyFromTheMenuForOrganisations) {
  rows(QStringLiteral("tsp2n"), {{{"rasd", "18210102010010000110"}, {"im", "Главный"}},
                                 {{"rasd", "18210102010011000110"}, {"im", "старое"}}});
  // Starts as true, so that the false expected below must come from inside the browse, after Alt+R
  // has run and taken its own binding away.
  bool secondBound = true;
  browse(QStringLiteral("tsp2n"), QStringLiteral("rasd+dkd+kim"), QStringLiteral("Т"), [&](ui::BrowseWindow& w) {
    EXPECT_TRUE(w.keys().trigger(QKeySequence(Qt::ALT | Qt::Key_R)));
    secondBound = w.keys().isBound(QKeySequence(Qt::ALT | Qt::Key_R));
  });
  EXPECT_FALSE(secondBound);
  auto t = DbfTable::open(path(QStringLiteral("tsp2n")), OpenMode::Shared);
  // Record 2 has taken over the name of record 1, whose code differs from it in one digit.
  EXPECT_EQ(t->read(2).get(QStringLiteral("im")).text().trimmed(), QStringLiteral("Главный"));
  bool menuBound = false, pickerBound = true;
  browse(QStringLiteral("bsporg1"), QStringLiteral("nrs+nomb"), QStringLiteral("Т"),
         [&](ui::BrowseWindow& w) { menuBound = w.keys().isBound(QKeySequence(Qt::ALT | Qt::Key_R)); });
  shell::blokirovka = 1;
  browse(QStringLiteral("bsporg1"), QStringLiteral("nrs+nomb"), QStringLiteral("Т"),
         [&](ui::BrowseWindow& w) { pickerBound = w.keys().isBound(QKeySequence(Qt::ALT | Qt::Key_R)); });
  EXPECT_TRUE(menuBound);
  EXPECT_FALSE(pickerBound);
}

TEST_F(BrowserTest, AnotherWorkstationsChangeShowsAtTheRefresh) {
  rows(QStringLiteral("tsp11"), {{{"ved", "001"}, {"im", "Было"}}});
  QString before, after;
  int interval = 0;
  browse(QStringLiteral("tsp11"), QStringLiteral("ved"), QStringLiteral("Т"), [&](ui::BrowseWindow& w) {
    before = cell(w, 0, "im");
    // The timer is a child of the window and is found by its object name, so renaming it in the
    // browser breaks this test. Its interval is 40000 ms, that is 40 seconds.
    auto* timer = w.findChild<QTimer*>(QStringLiteral("klassifRefresh"));
    ASSERT_TRUE(timer);
    interval = timer->interval();
    EXPECT_TRUE(timer->isActive());
    {
      // A second cursor on the same file plays the other workstation. The block ends its life, so
      // its change is finished before the refresh looks.
      auto other = engine::Cursor::open(path(QStringLiteral("tsp11")), OpenMode::Shared);
      other->go(1);
      other->replace(QStringLiteral("im"), Value(QStringLiteral("Стало")));
    }
    // Called directly instead of waiting 40 seconds for the timer.
    klassifRefresh();
    after = cell(w, 0, "im");
  });
  EXPECT_EQ(interval, 40000) << talk.texts().join(u'|').toStdString();
  EXPECT_EQ(before, QStringLiteral("Было"));
  EXPECT_EQ(after, QStringLiteral("Стало"));
}

// Rows another workstation appends while the browse is open join it at the refresh, in the
// browse's order, and the user stays on the row he was on.
TEST_F(BrowserTest, RowsAnotherWorkstationAppendedShowAtTheRefresh) {
  rows(QStringLiteral("tsp11"), {{{"ved", "003"}, {"im", "Третий"}}, {{"ved", "001"}, {"im", "Первый"}}});
  QStringList shown;
  QString stayed;
  browse(QStringLiteral("tsp11"), QStringLiteral("ved"), QStringLiteral("Т"), [&](ui::BrowseWindow& w) {
    // Ordered by ved the browse shows "001", then "003", so row 1 is record 1.
    go(w, 1, "im");  // "003"
    const QString table = path(QStringLiteral("tsp11"));
    // The append is made in a process of its own, as another workstation would do it. The path is
    // worked out beforehand and captured by value, so the code in there needs nothing of the
    // fixture.
    ASSERT_TRUE(test::inProcesses(1, [table] {
      auto other = engine::Cursor::open(table, OpenMode::Shared);
      DbfRecord r = other->table().blank();
      r.set(QStringLiteral("ved"), Value(QStringLiteral("002")));
      r.set(QStringLiteral("im"), Value(QStringLiteral("Второй")));
      other->append(r);
    }));
    // The new "002" comes between the two rows and pushes "003" from row 1 to row 2. The current
    // row has to follow the record and not keep its number, or the user would suddenly stand on
    // "002".
    klassifRefresh();
    for (int row = 0; row < w.model().rowCount(); ++row) shown << cell(w, row, "ved");
    stayed = cell(w, w.currentRow(), "ved");
  });
  EXPECT_EQ(shown, (QStringList{"001", "002", "003"}));
  EXPECT_EQ(stayed, QStringLiteral("003"));
}

// A row marked deleted stays in the browse with its deletion mark beside it; Ctrl+T in the
// writable browse marks and recalls the current row.
TEST_F(BrowserTest, RowsMarkedDeletedShowTheirMark) {
  rows(QStringLiteral("tsp11"), {{{"ved", "001"}, {"im", "Живой"}}, {{"ved", "002"}, {"im", "Удалённый"}}});
  {
    auto t = DbfTable::open(path(QStringLiteral("tsp11")), OpenMode::Shared);
    // The argument is the record number, counted from 1, while the browse counts its rows from 0:
    // record 2 is row 1.
    t->setDeleted(2, true);
  }
  ui::setLastKey(kCtrlQ);  // writable in place
  QStringList marks, afterCtrlT;
  bool markColumn = false;
  browse(QStringLiteral("tsp11"), QStringLiteral("ved"), QStringLiteral("Т"), [&](ui::BrowseWindow& w) {
    markColumn = w.view().verticalHeader()->isVisible();
    // The mark is the row's text in the vertical header: empty for a live row, a black square for
    // a deleted one. The header must therefore be visible for the user to see it.
    auto mark = [&](int row) { return w.model().headerData(row, Qt::Vertical, Qt::DisplayRole).toString(); };
    for (int row = 0; row < w.model().rowCount(); ++row) marks << cell(w, row, "im") + ":" + mark(row);
    // Ctrl+T is tried both ways: row 0 is live and gets marked, row 1 is marked and gets recalled,
    // so the marks end up exchanged.
    go(w, 0, "im");
    ui::pressKey(&w.view(), Qt::Key_T, Qt::ControlModifier);
    go(w, 1, "im");
    ui::pressKey(&w.view(), Qt::Key_T, Qt::ControlModifier);
    for (int row = 0; row < w.model().rowCount(); ++row) afterCtrlT << mark(row);
  });
  EXPECT_TRUE(markColumn);
  EXPECT_EQ(marks, (QStringList{QStringLiteral("Живой:"), QStringLiteral("Удалённый:\u25A0")}));
  EXPECT_EQ(afterCtrlT, (QStringList{QStringLiteral("\u25A0"), QString()}));
}

// Ctrl+R pressed in the main window reaches the browser although the menu's "Переделать"
// holds it as its hot key: the administrator's next classifier opens in the structure editor.
TEST_F(BrowserTest, CtrlRPressedBeforeTheMenuOpensTheStructureEditor) {
  const std::vector<ui::MenuItem> menu = shell::buch06();
  // The menu is installed so that its hot key really competes for Ctrl+R; without it the key would
  // reach the browser unopposed and the test would show nothing.
  main->installMenu(menu);
  std::vector<const ui::MenuItem*> bars;
  collect(menu.front().items, bars);
  const ui::MenuItem* subkinds = nullptr;
  for (const ui::MenuItem* b : bars)
    if (b->caption.contains(QStringLiteral("подвиды расходов"))) subkinds = b;
  ASSERT_NE(subkinds, nullptr);
  int asked = 0;
  // Returns nullopt, the user leaving the editor without a new structure. The classifier must open
  // all the same.
  structureEditor() = [&](const QString&, const std::vector<DbfField>&) -> std::optional<std::vector<DbfField>> {
    ++asked;
    return std::nullopt;
  };
  role(QStringLiteral("KOVRIDANS1"));
  // The window is made active first, so that the key press goes the way a key from the desktop
  // does, past the menu's hot keys.
  ui::showActive(*main);
  test::pressAsDesktop(main.get(), Qt::Key_R, Qt::ControlModifier);
  EXPECT_EQ(ui::lastKey(), kCtrlR);
  bool opened = false;
  klassifHooks().opened = [&](ui::BrowseWindow& w) {
    opened = true;
    w.end(ui::key::Esc);
  };
  // The command is called directly, so no further key press replaces Ctrl+R as the last key before
  // the browser reads it.
  subkinds->command();  // the bar chosen with the mouse
  EXPECT_TRUE(opened);
  EXPECT_EQ(asked, 1);
  structureEditor() = {};
}
