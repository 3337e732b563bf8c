// The main program on the demo installation: into menu and tool bar, and out three ways.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTimer>

#include "apps/orvefin/commands.h"
#include "platform/testsupport/testsupport.h"
#include "platform/ui/events.h"
#include "platform/ui/interaction.h"
#include "platform/ui/mainwindow.h"
#include "shell/commands.h"
#include "shell/startup.h"
#include "shell/state.h"
#include "shell/toolbar.h"
#include "tools/demo/demo.h"

using namespace orve;

namespace {

struct Demo {
  test::TempDir tmp;
  QString dir = tmp.file(QStringLiteral("demo"));
  ui::ScriptedInteraction talk;
  ui::ScopedInteraction scope{talk};
  Demo() {
    demo::Options o;
    o.year = 2016;
    o.month = 3;
    demo::lay(dir, o);
    app::registerCommands();
    QDir::setCurrent(dir);
  }
  shell::StartOutcome start(ui::MainWindow& w) {
    return shell::startup(w, {dir, dir}, QDate(2016, 3, 10));
  }
};

}  // namespace

TEST(OrvefinOnDemo, StartsIntoMenuAndToolBar) {
  Demo d;
  ui::MainWindow w;
  ASSERT_EQ(d.start(w), shell::StartOutcome::Running) << d.talk.texts().join(QLatin1Char('|')).toStdString();
  EXPECT_TRUE(d.talk.questions().empty()) << d.talk.texts().join(QLatin1Char('|')).toStdString();
  EXPECT_EQ(w.menuBar()->actions().size(), 8);
  ASSERT_TRUE(shell::otlboBar());
  EXPECT_TRUE(w.windowTitle().endsWith(QStringLiteral(" База данных ") + d.dir + QStringLiteral("/F2016/budget.dbc"), Qt::CaseInsensitive))
      << w.windowTitle().toStdString();
  // The daily backup of the first start of the day.
  EXPECT_TRUE(QFileInfo::exists(d.dir + QStringLiteral("/F2016/Copy/vdbf1.zip")));
  w.resize(1280, 800);
  QImage shot = w.grab().toImage();
  EXPECT_FALSE(shot.isNull());
  shot.save(QCoreApplication::applicationDirPath() + QStringLiteral("/orvefin_demo.png"));  // for a look
}

// "2 ВВОД" → "3 Кредиты" opens the credits form in the working area with the menu blocked and
// the database button disabled; its exit button gives both back.
TEST(OrvefinOnDemo, TheCreditsFormOpensFromTheInputMenu) {
  Demo d;
  ui::MainWindow w;
  ASSERT_EQ(d.start(w), shell::StartOutcome::Running);
  QAction* credits = nullptr;
  for (QAction* pad : w.menuBar()->actions())
    if (pad->menu() && pad->text().remove(u'&').startsWith(QStringLiteral("2 ВВОД")))
      for (QAction* bar : pad->menu()->actions())
        if (bar->text().remove(u'&') == QStringLiteral("3 Кредиты")) credits = bar;
  ASSERT_TRUE(credits);
  ASSERT_TRUE(credits->isEnabled());
  QString caption;
  bool blocked = false, baseOff = false;
  // Looks for the form once its working area runs, then leaves it by its exit button.
  QTimer look;
  look.setInterval(10);
  QObject::connect(&look, &QTimer::timeout, &w, [&] {
    QWidget* form = nullptr;
    for (QWidget* c : QApplication::allWidgets())
      if (c->objectName() == QStringLiteral("formkred")) form = c;
    if (!form || !form->isVisible()) return;
    look.stop();
    caption = form->windowTitle();
    blocked = shell::blokirovka.get() == 1;
    baseOff = !shell::otlboBar()->button(QStringLiteral("bcbasbutton1"))->isEnabled();
    ui::pressKey(form->findChild<QPushButton*>(QStringLiteral("Exit"), Qt::FindDirectChildrenOnly), Qt::Key_Space);
  });
  look.start();
  credits->trigger();  // the menu runs its command once the click is over
  QElapsedTimer waited;
  waited.start();
  while ((caption.isEmpty() || shell::blokirovka.get() != 0) && waited.elapsed() < 20000) QCoreApplication::processEvents();
  look.stop();
  EXPECT_EQ(caption, QStringLiteral("КРЕДИТЫ. ССУДЫ. ДОЛГОВАЯ КНИГА."));
  EXPECT_TRUE(blocked);
  EXPECT_TRUE(baseOff);
  EXPECT_EQ(shell::blokirovka.get(), 0);
  EXPECT_TRUE(shell::otlboBar()->button(QStringLiteral("bcbasbutton1"))->isEnabled());
  EXPECT_TRUE(d.talk.questions().empty()) << d.talk.texts().join(QLatin1Char('|')).toStdString();
}

TEST(OrvefinOnDemo, QuitsThreeWays) {
  for (int way = 0; way < 3; ++way) {
    Demo d;
    ui::MainWindow w;
    ASSERT_EQ(d.start(w), shell::StartOutcome::Running);
    EXPECT_FALSE(shell::quitRequested());
    if (way == 0) {
      shell::Commands::instance().run(QStringLiteral("pexit"));
    } else if (way == 1) {
      d.talk.answer(ui::Answer::Yes);
      EXPECT_TRUE(shell::pressExit());
    } else {
      w.close();
    }
    EXPECT_TRUE(shell::quitRequested()) << way;
    // The quit asked the application to end its event processing, which every later working
    // area's loop would obey at once; a loop of the application's own, ended at once, clears that
    // for the tests that follow in this process.
    QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
  }
}

