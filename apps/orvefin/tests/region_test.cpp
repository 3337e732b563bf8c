// The lower budgets' reports form of a region's budget opened from the main menu on the whole
// demo, for a year before 2006 and one after. A program of its own: a second run of the menu in
// the process of the whole-menu test sees its forms close as they open.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMenuBar>
#include <QStackedWidget>
#include <QTabWidget>

#include "apps/orvefin/commands.h"
#include "apps/orvefin/tests/menu_support.h"
#include "platform/testsupport/testsupport.h"
#include "platform/ui/events.h"
#include "platform/ui/mainwindow.h"
#include "shell/startup.h"
#include "shell/state.h"
#include "tools/demo/demo.h"

using namespace orve;
using namespace orve::app::test;

// A region's budget is the centre whose lower budgets' reports form opens by the year: from
// 2006 on its page "Реестры" alone, before 2006 on the page of reports with every page open.
TEST(OrvefinMenu, TheRegionsLowerBudgetsFormOpensThePagesOfItsYear) {
  struct Case {
    int year;
    int opening;  // the page shown, from 0
    QStringList captions;
  };
  const Case cases[] = {
      {2005, 0, {u("    Отчёт"), u("Справочная таблица"), u("Своды"), u("Реестры")}},
      {2024, 3, {QString(), QString(), QString(), u("Реестры")}},
  };
  freshEventLoops();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.year);
    test::TempDir tmp;
    const QString dir = tmp.file(QStringLiteral("demo"));
    Declining talk;
    ui::ScopedInteraction scope{talk};
    demo::Options o;
    o.year = c.year;
    o.month = 3;
    o.postings = 40;
    o.full = true;
    o.region = true;
    demo::lay(dir, o);
    app::registerCommands();
    QDir::setCurrent(dir);
    ui::MainWindow w;
    ASSERT_EQ(shell::startup(w, {dir, dir}, QDate(c.year, 3, 20)), shell::StartOutcome::Running)
        << talk.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(shell::vvvbud.get(), 1);
    std::vector<Leaf> leaves;
    for (QAction* pad : w.menuBar()->actions())
      if (pad->menu()) collect(pad->menu(), pad->text().remove(u'&').trimmed(), leaves);
    const auto bar = std::find_if(leaves.begin(), leaves.end(), [](const Leaf& l) { return l.path == u("3 ОТЧЕТЫ/3 Реестры из ЗКиРО районов"); });
    ASSERT_NE(bar, leaves.end());
    w.refreshMenu();
    ASSERT_TRUE(bar->action->isEnabled());
    QTabWidget* pages = nullptr;
    int tries = 0;
    QTimer closer;
    closer.setInterval(200);
    QObject::connect(&closer, &QTimer::timeout, &w, [&] {
      if (QWidget* modal = QApplication::activeModalWidget()) {
        modal->close();
        return;
      }
      auto* stack = qobject_cast<QStackedWidget*>(w.centralWidget());
      QWidget* area = w.workingAreaDepth() > 0 && stack ? stack->currentWidget() : nullptr;
      if (!area) return;
      if (!pages && (pages = area->findChild<QTabWidget*>())) {
        EXPECT_EQ(pages->currentIndex(), c.opening);
        QStringList shown;
        for (int i = 0; i < pages->count(); ++i) {
          shown << pages->tabText(i);
          EXPECT_EQ(pages->isTabEnabled(i), !c.captions.value(i).isEmpty()) << i;
        }
        EXPECT_EQ(shown, c.captions);
      }
      ++tries;
      QWidget* focus = QApplication::focusWidget();
      if (tries <= 2) ui::pressKey(focus && area->isAncestorOf(focus) ? focus : area, Qt::Key_Escape);
      else if (QAbstractButton* exit = exitButton(area); exit && tries <= 6) ui::pressKey(exit, Qt::Key_Space);
      else area->close();
    });
    closer.start();
    bar->action->trigger();
    QElapsedTimer since;
    since.start();
    while ((!pages || w.workingAreaDepth() > 0) && since.elapsed() < 15000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    closer.stop();
    EXPECT_NE(pages, nullptr) << talk.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(w.workingAreaDepth(), 0);
    for (const QString& t : talk.texts()) EXPECT_FALSE(faulty(t)) << t.toStdString();
  }
}
