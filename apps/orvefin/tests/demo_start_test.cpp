// The main program on the demo installation: into menu and tool bar, and out three ways.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QMenuBar>

#include "apps/orvefin/commands.h"
#include "platform/testsupport/testsupport.h"
#include "platform/ui/interaction.h"
#include "platform/ui/mainwindow.h"
#include "shell/commands.h"
#include "shell/startup.h"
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
  }
}
