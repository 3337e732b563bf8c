// The change journal of the main tool bar carries the record tool bar of the browse kit.
#include <gtest/gtest.h>

#include <QApplication>

#include "platform/ui/browse.h"
#include "shell/browsekit.h"
#include "shell/brwtoolbar.h"
#include "shell/tests/startup_fixture.h"

using namespace orve;
using namespace orve::shell;

// Starts the program on a test installation and presses the change journal twice: the first press
// opens its window with a docked record tool bar and armed keys, the second closes both. In
// between it checks which buttons show and which keys are bound.
TEST(ChangeJournal, CarriesTheRecordToolBarWithItsKeys) {
  test::Installation inst;
  inst.useDatabase();
  ui::MainWindow w;
  ASSERT_EQ(inst.start(w), StartOutcome::Running);
  grparol = QStringLiteral("KOVRIDANS1");
  pressChangeJournal(w);
  auto* win = qobject_cast<ui::BrowseWindow*>(changeJournalWindow());
  ASSERT_TRUE(win);
  // Held weakly, so that the last checks can see the bar destroyed without touching a dead object.
  QPointer<bcbrwtoolbar> bar = brotlbBar();
  ASSERT_TRUE(bar);
  EXPECT_EQ(currentBrowse()->window(), win);
  EXPECT_EQ(w.toolBarPosition(bar), ustgldp.get());
  EXPECT_TRUE(bar->isShown(QStringLiteral("bcfilterbutton1")));
  for (const char* n : {"bcctrlwbutton1", "bcappebutton1", "bcdelebutton1", "bcexibutton1", "bcprintbutton1"})
    EXPECT_FALSE(bar->isShown(QString::fromLatin1(n))) << n;
  EXPECT_EQ(otkrdoku.get(), QStringLiteral("ctrl+w"));
  for (auto k : {Qt::ALT | Qt::Key_F1, Qt::ALT | Qt::Key_S, Qt::ALT | Qt::Key_F3, QKeyCombination(Qt::Key_F12)})
    EXPECT_TRUE(win->keys().isBound(QKeySequence(k)));
  pressChangeJournal(w);  // closed: the tool bar goes with it
  // Deferred deletions wait for an event loop, and none runs here, so they are delivered by hand.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(bar.isNull());
  EXPECT_EQ(currentBrowse(), nullptr);
}
