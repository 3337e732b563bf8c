// Every bar of the main menu opened on the whole demo installation through the main window: no
// command is missing, no table or file the demo should hold is missing, nothing ends "not done",
// and a browse the demo fills has rows. What a bar opens is closed again by its Esc key, its
// dialog's rejection or its closing.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QSet>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTimer>
#include <algorithm>
#include <map>

#include "apps/orvefin/commands.h"
#include "apps/orvefin/tests/menu_support.h"
#include "platform/testsupport/testsupport.h"
#include "platform/ui/events.h"
#include "platform/ui/interaction.h"
#include "platform/ui/mainwindow.h"
#include "platform/ui/textpage.h"
#include "shell/startup.h"
#include "shell/state.h"
#include "tools/demo/demo.h"

using namespace orve;
using namespace orve::app::test;

namespace {

// Bars not opened, each with its reason.
const std::map<QString, QString>& notOpened() {
  // The keys must equal the path collect() builds: pad and bar captions joined by a slash, with
  // ampersands removed and blanks trimmed. A caption changed in the menu therefore needs the same
  // change here, or the bar is opened after all.
  static const std::map<QString, QString> m{
      {u("4 СЕРВИС/1 Выход"), u("ends the program")},
      {u("Файл/Выход"), u("ends the program")},
  };
  return m;
}

// Empty views that fill only on a later choice of the form, each with its reason.
const std::map<QString, QString>& emptyAtOpening() {
  // The key is the bar's path, a vertical line and the view's object name, so one view is excused
  // without excusing the others of the same form.
  static const std::map<QString, QString> m{
      {u("3 ОТЧЕТЫ/1 Книги и ведомости|List1"), u("the list of notes fills when the notes are asked for")},
  };
  return m;
}


}  // namespace

TEST(OrvefinMenu, EveryBarOpensOnTheWholeDemo) {
  freshEventLoops();
  test::TempDir tmp;
  const QString dir = tmp.file(QStringLiteral("demo"));
  // Declared before the scope and the window, so it outlives both when the locals are destroyed in
  // reverse order.
  Declining talk;
  ui::ScopedInteraction scope{talk};
  demo::Options o;
  o.year = 2024;
  o.month = 5;
  o.full = true;
  demo::lay(dir, o);
  app::registerCommands();
  QDir::setCurrent(dir);
  ui::MainWindow w;
  ASSERT_EQ(shell::startup(w, {dir, dir}, QDate(2024, 5, 20)), shell::StartOutcome::Running)
      << talk.texts().join(QLatin1Char('|')).toStdString();
  talk.clear();

  // Gathered once, before any bar runs. Each leaf holds its action through a QPointer, which turns
  // null if the action is deleted meanwhile; the loop then passes over it.
  std::vector<Leaf> leaves;
  for (QAction* pad : w.menuBar()->actions())
    if (pad->menu()) collect(pad->menu(), pad->text().remove(u'&').trimmed(), leaves);
  ASSERT_GT(leaves.size(), 40u);
  auto* stack = qobject_cast<QStackedWidget*>(w.centralWidget());

  QStringList faults, opened;
  int areas = 0;  // the bars whose working area was seen open
  for (const Leaf& leaf : leaves) {
    if (notOpened().count(leaf.path) || !leaf.action) continue;
    // A part of a path in ORVE_MENU_ONLY narrows the run to the matching bars; the minimum counts
    // at the end are then not checked.
    if (const QString only = qEnvironmentVariable("ORVE_MENU_ONLY"); !only.isEmpty() && !leaf.path.contains(only)) continue;
    // Refreshed for each bar, because the one before may have changed what is enabled. A disabled
    // bar is passed over without a fault, which is why the end of the test demands a minimum
    // number opened.
    w.refreshMenu();
    if (!leaf.action->isEnabled()) continue;
    SCOPED_TRACE(leaf.path.toStdString());
    if (qEnvironmentVariableIsSet("ORVE_MENU_TRACE")) fprintf(stderr, "bar %s\n", leaf.path.toUtf8().constData());
    talk.clear();
    talk.pageAtWait.clear();
    // The table check is run through: it must end fully on the demo.
    talk.accepting = leaf.path == u("4 СЕРВИС/3 Проверка базы данных и таблиц");
    // Windows already visible before the bar runs; a top-level window outside this set counts as
    // opened by the bar and gets closed.
    QSet<QWidget*> before;
    for (QWidget* t : QApplication::topLevelWidgets())
      if (t->isVisible()) before.insert(t);
    // One clock serves the closer's first delay, the shortest wait and the time limit of this bar.
    QElapsedTimer since;
    since.start();
    bool emptyBrowse = false, sawArea = false;
    int escapes = 0;
    QTimer closer;
    closer.setInterval(100);
    // The timer fires inside nested event loops too, so it can close a dialog or form that holds
    // up its caller. Each tick deals with one layer, a modal window first, then the working area,
    // then other windows, and leaves what lies beneath to the next tick.
    QObject::connect(&closer, &QTimer::timeout, &w, [&] {
      if (since.elapsed() < 400) return;
      if (QWidget* modal = QApplication::activeModalWidget()) {
        if (auto* d = qobject_cast<QDialog*>(modal)) d->reject();
        else modal->close();
        return;
      }
      if (w.workingAreaDepth() > 0 && stack) {
        QWidget* area = stack->currentWidget();
        if (!area) return;
        // Emptiness is judged once per bar, at the first sight of a working area and before the
        // first Esc reaches it. A view without columns is not counted as empty.
        if (!sawArea) {
          sawArea = true;
          for (QAbstractItemView* v : area->findChildren<QAbstractItemView*>())
            if (v->isVisible() && v->model() && v->model()->rowCount() == 0 && v->model()->columnCount() > 0 &&
                !emptyAtOpening().count(leaf.path + QLatin1Char('|') + v->objectName())) {
              emptyBrowse = true;
              if (qEnvironmentVariableIsSet("ORVE_MENU_TRACE"))
                fprintf(stderr, "  empty %s %s in %s\n", v->metaObject()->className(), v->objectName().toUtf8().constData(),
                        v->parentWidget() ? v->parentWidget()->objectName().toUtf8().constData() : "");
            }
        }
        QWidget* target = QApplication::focusWidget() && area->isAncestorOf(QApplication::focusWidget())
                              ? QApplication::focusWidget()
                              : area;
        if (qEnvironmentVariableIsSet("ORVE_MENU_TRACE"))
          fprintf(stderr, "  area %s, Esc to %s\n", area->metaObject()->className(), target->metaObject()->className());
        ++escapes;
        // The means grow stronger by tick: Esc on the first two, the exit button on the third to
        // sixth, and from the seventh a plain close, which comes as early as the third if no
        // usable exit button is found. The count runs per bar, not per area.
        if (escapes <= 2) {
          ui::pressKey(target, Qt::Key_Escape);
        } else if (QAbstractButton* exit = exitButton(area); exit && escapes <= 6) {
          ui::pressKey(exit, Qt::Key_Space);
        } else {
          area->close();
        }
        return;
      }
      for (QWidget* t : QApplication::topLevelWidgets())
        if (t != &w && t->isVisible() && !before.contains(t) && !qobject_cast<QMenu*>(t)) {
          if (qEnvironmentVariableIsSet("ORVE_MENU_TRACE"))
            fprintf(stderr, "  closing %s %s\n", t->metaObject()->className(), t->objectName().toUtf8().constData());
          t->close();
        }
    });
    closer.start();
    leaf.action->trigger();
    // Nothing open is believed only after 600 ms, later than the closer's 400 ms, so a bar that
    // merely shows a message takes at least that long. Past 30 seconds the wait is given up.
    while (since.elapsed() < 30000) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
      bool open = w.workingAreaDepth() > 0 || QApplication::activeModalWidget();
      for (QWidget* t : QApplication::topLevelWidgets())
        if (t != &w && t->isVisible() && !before.contains(t) && !qobject_cast<QMenu*>(t)) open = true;
      if (!open && since.elapsed() > 600) break;
    }
    closer.stop();
    opened << leaf.path;
    if (sawArea) ++areas;
    if (qEnvironmentVariableIsSet("ORVE_MENU_TRACE"))
      for (const QString& t : talk.texts()) fprintf(stderr, "  said: %s\n", t.left(160).toUtf8().constData());
    for (const QString& t : talk.texts())
      if (faulty(t)) faults << leaf.path + QStringLiteral(": ") + t;
    if (talk.accepting) {
      bool done = false;
      // The text is matched literally, including its two blanks before the last noun.
      for (const ui::Shown& sh : talk.shown()) done = done || sh.text.contains(u("Реорганизация базы и  таблиц завершена"));
      for (const QString& line : talk.pageAtWait) {
        if (qEnvironmentVariableIsSet("ORVE_MENU_TRACE")) fprintf(stderr, "  page: %s\n", line.toUtf8().constData());
        if (faulty(line) || line.contains(u("недоступен"))) faults << leaf.path + QStringLiteral(": ") + line;
      }
      if (!done) faults << leaf.path + QStringLiteral(": the check did not end");
    }
    if (emptyBrowse) faults << leaf.path + QStringLiteral(": an empty browse");
    // An area still open would lie under every later bar and spoil its result, so the run stops
    // here.
    if (w.workingAreaDepth() > 0) {
      faults << leaf.path + QStringLiteral(": its working area did not end");
      break;
    }
  }
  if (qEnvironmentVariableIsEmpty("ORVE_MENU_ONLY")) {
    EXPECT_GT(opened.size(), 30) << opened.join(QLatin1Char('\n')).toStdString();
    EXPECT_GT(areas, 20) << "the forms must be seen open, not only their bars triggered";
  }
  // The demo is the centre of its lower budgets: their reports' form is open to it.
  if (qEnvironmentVariableIsEmpty("ORVE_MENU_ONLY")) {
    // Named explicitly because a disabled bar would otherwise be skipped in silence.
    EXPECT_TRUE(opened.contains(u("3 ОТЧЕТЫ/3 Реестры из ЗКиРО районов")));
  }
  EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
}
