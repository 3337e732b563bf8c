// The database choice as the start-up shows it, with the real settings form: the main window
// and its tool bar are on screen before the form, the form stands in the window, a first start
// reaches the question after the file dialog is cancelled, and the form is never stacked.
#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <gtest/gtest.h>

#include "shell/areas.h"
#include "shell/tests/startup_fixture.h"
#include "workstation/commands.h"
#include "workstation/fset.h"
#include "workstation/fset_form.h"

namespace orve::workstation::test {
namespace {

using namespace orve::shell;

// Waits (inside whatever event loop runs) for the settings form, looks at it, then closes it.
struct FormWatch {
  ui::MainWindow& main;
  int seen = 0;
  bool mainVisible = false, barVisible = false, formVisible = false, formInMain = false;
  QTimer timer;

  explicit FormWatch(ui::MainWindow& m) : main(m) {
    timer.setInterval(20);
    QObject::connect(&timer, &QTimer::timeout, [this] {
      auto* form = main.findChild<FsetForm*>();
      if (!form || !form->isVisible()) return;
      ++seen;
      mainVisible = main.isVisible();
      barVisible = otlboBar() && otlboBar()->isVisible();
      formVisible = form->isVisible();
      formInMain = form->window() == &main;
      form->control<QPushButton>(QStringLiteral("zakr"))->click();
    });
    timer.start();
  }
};

TEST(StartupChoice, WithUmolZeroTheFormStandsInTheShownMainWindow) {
  orve::test::Installation inst;
  inst.useDatabase(0);
  registerCommands();  // the real settings form in place of the fixture's stand-in
  ui::MainWindow w;
  FormWatch watch(w);
  ASSERT_EQ(inst.start(w), StartOutcome::Running);
  EXPECT_EQ(watch.seen, 1);
  EXPECT_TRUE(watch.mainVisible);
  EXPECT_TRUE(watch.barVisible);
  EXPECT_TRUE(watch.formVisible);
  EXPECT_TRUE(watch.formInMain);
  // The window has its icon and, without a window manager, the screen's size.
  EXPECT_FALSE(w.windowIcon().isNull());
  EXPECT_EQ(w.geometry().size(), w.screen()->availableGeometry().size());
  EXPECT_EQ(blokirovka.get(), 0);
  setOtlbo(nullptr);
}

TEST(StartupChoice, FirstStartReachesTheQuestionAfterTheFileDialogIsCancelled) {
  orve::test::Installation inst(false);
  registerCommands();
  inst.talk.cancel();                    // the file dialog of the database
  inst.talk.answer(ui::Answer::No);      // "База данных не выбрана или недоступна. Выбрать базу данных?"
  ui::MainWindow w;
  FormWatch watch(w);
  EXPECT_EQ(inst.start(w), StartOutcome::Quit);
  EXPECT_EQ(watch.seen, 1);
  EXPECT_TRUE(watch.mainVisible);
  const auto& shown = inst.talk.shown();
  ASSERT_GE(shown.size(), 2u);
  EXPECT_EQ(shown[0].kind, ui::Shown::OpenFile);
  EXPECT_EQ(shown[0].title, QStringLiteral("Выбрать базу \\BUDGET.dbc"));
  EXPECT_EQ(shown[0].dialogTexts.accept, QStringLiteral("Выбрать"));
  ASSERT_EQ(inst.talk.questions().size(), 1u);
  EXPECT_EQ(inst.talk.questions()[0].text, QStringLiteral("База данных не выбрана или недоступна. Выбрать базу данных?"));
  EXPECT_EQ(inst.talk.questions()[0].title, QStringLiteral("Прерывание"));
  EXPECT_EQ(inst.talk.questions()[0].preselected, ui::Answer::No);
  // The quit told every event loop to end; an application loop run once clears that for the
  // tests after this one.
  QTimer::singleShot(0, qApp, &QCoreApplication::quit);
  QCoreApplication::exec();
  setOtlbo(nullptr);
}

// Pressing one button of the pair while the form of the other is open, then closing; the
// order of the requests either way round.
void stackedCase(const char* first, const char* second) {
  orve::test::Installation inst;
  inst.useDatabase(1);
  ui::MainWindow w;
  ASSERT_EQ(inst.start(w), StartOutcome::Running);
  registerCommands();
  budgetst* bar = otlboBar();
  ASSERT_TRUE(bar);
  const int before = blokirovka.get();
  int opened = 0;
  bool secondIsNoForm = false;
  QTimer::singleShot(0, &w, [&] {
    opened = static_cast<int>(w.findChildren<FsetForm*>().size());
    // The second request while the first form is open: it brings that one forward.
    bar->button(QString::fromLatin1(second))->press();
    secondIsNoForm = w.findChildren<FsetForm*>().size() == 1;
    EXPECT_EQ(blokirovka.get(), 1);
    EXPECT_FALSE(w.menuAction(QStringLiteral("mynci"))->isEnabled());
    w.findChild<FsetForm*>()->control<QPushButton>(QStringLiteral("zakr"))->click();
  });
  bar->button(QString::fromLatin1(first))->press();
  EXPECT_EQ(opened, 1);
  EXPECT_TRUE(secondIsNoForm);
  // Closed: a later request opens a form again, and the pads and `sblok` are as before.
  EXPECT_EQ(blokirovka.get(), before);
  EXPECT_EQ(sblok.get(), before);
  w.refreshMenu();
  for (const char* pad : {"mynci", "myvvod", "myot", "myservic"}) EXPECT_TRUE(w.menuAction(QString::fromLatin1(pad))->isEnabled()) << pad;
  QTimer::singleShot(0, &w, [&] { w.findChild<FsetForm*>()->control<QPushButton>(QStringLiteral("zakr"))->click(); });
  bar->button(QString::fromLatin1(second))->press();
  EXPECT_EQ(blokirovka.get(), before);
  setOtlbo(nullptr);
}

TEST(StartupChoice, SettingsThenDatabaseChoiceKeepsOneForm) { stackedCase("bcustbutton1", "bcbasbutton1"); }
TEST(StartupChoice, DatabaseChoiceThenSettingsKeepsOneForm) { stackedCase("bcbasbutton1", "bcustbutton1"); }

}  // namespace
}  // namespace orve::workstation::test
