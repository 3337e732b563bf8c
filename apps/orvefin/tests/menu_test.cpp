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
#include "platform/testsupport/testsupport.h"
#include "platform/ui/events.h"
#include "platform/ui/interaction.h"
#include "platform/ui/mainwindow.h"
#include "platform/ui/textpage.h"
#include "shell/startup.h"
#include "shell/state.h"
#include "tools/demo/demo.h"

using namespace orve;

namespace {

QString u(const char* s) { return QString::fromUtf8(s); }

// Bars not opened, each with its reason.
const std::map<QString, QString>& notOpened() {
  static const std::map<QString, QString> m{
      {u("4 СЕРВИС/1 Выход"), u("ends the program")},
      {u("Файл/Выход"), u("ends the program")},
  };
  return m;
}

// Empty views that fill only on a later choice of the form, each with its reason.
const std::map<QString, QString>& emptyAtOpening() {
  static const std::map<QString, QString> m{
      {u("3 ОТЧЕТЫ/1 Книги и ведомости|List1"), u("the list of notes fills when the notes are asked for")},
  };
  return m;
}

// Every question declined (No, else Cancel, else the one button), so a bar that would change
// the data asks and goes no further.
class Declining : public ui::ScriptedInteraction {
 public:
  bool accepting = false;  // every question answered Yes (or OK) instead
  ui::Answer ask(const ui::Question& q) override {
    if (accepting) return ScriptedInteraction::ask(q);
    const std::vector<ui::Answer> offered = ui::answersOf(q.buttons);
    for (ui::Answer a : {ui::Answer::No, ui::Answer::Cancel, ui::Answer::Abort})
      if (std::find(offered.begin(), offered.end(), a) != offered.end()) {
        answer(a);
        break;
      }
    return ScriptedInteraction::ask(q);
  }
  // The main window's text page as each wait window found it.
  QStringList pageAtWait;
  void wait(const QString& text, double timeoutSeconds, bool nowait) override {
    pageAtWait << ui::textPage().lines();
    ScriptedInteraction::wait(text, timeoutSeconds, nowait);
  }
};

// Messages that tell the demo lacks something, or a command of the build is missing.
bool faulty(const QString& text) {
  for (const char* s : {"не подключена", "Не найден", "не выполнена", "не полностью"})
    if (text.contains(u(s))) return true;
  return false;
}

// The form's own exit button: named so, or captioned or tipped "Выход".
QAbstractButton* exitButton(QWidget* area) {
  for (QAbstractButton* b : area->findChildren<QAbstractButton*>()) {
    if (!b->isVisible() || !b->isEnabled()) continue;
    if (b->objectName().contains(QStringLiteral("exit"), Qt::CaseInsensitive) || b->text().remove(u'&') == u("Выход") ||
        b->toolTip() == u("Выход"))
      return b;
  }
  return nullptr;
}

struct Leaf {
  QString path;
  QPointer<QAction> action;
};

void collect(QMenu* menu, const QString& prefix, std::vector<Leaf>& out) {
  for (QAction* a : menu->actions()) {
    if (a->isSeparator()) continue;
    const QString path = prefix + QLatin1Char('/') + a->text().remove(u'&').trimmed();
    if (a->menu()) collect(a->menu(), path, out);
    else out.push_back({path, a});
  }
}

}  // namespace

TEST(OrvefinMenu, EveryBarOpensOnTheWholeDemo) {
  test::TempDir tmp;
  const QString dir = tmp.file(QStringLiteral("demo"));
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

  std::vector<Leaf> leaves;
  for (QAction* pad : w.menuBar()->actions())
    if (pad->menu()) collect(pad->menu(), pad->text().remove(u'&').trimmed(), leaves);
  ASSERT_GT(leaves.size(), 40u);
  auto* stack = qobject_cast<QStackedWidget*>(w.centralWidget());

  QStringList faults, opened;
  for (const Leaf& leaf : leaves) {
    if (notOpened().count(leaf.path) || !leaf.action) continue;
    if (const QString only = qEnvironmentVariable("ORVE_MENU_ONLY"); !only.isEmpty() && !leaf.path.contains(only)) continue;
    w.refreshMenu();
    if (!leaf.action->isEnabled()) continue;
    SCOPED_TRACE(leaf.path.toStdString());
    if (qEnvironmentVariableIsSet("ORVE_MENU_TRACE")) fprintf(stderr, "bar %s\n", leaf.path.toUtf8().constData());
    talk.clear();
    talk.pageAtWait.clear();
    // The table check is run through: it must end fully on the demo.
    talk.accepting = leaf.path == u("4 СЕРВИС/3 Проверка базы данных и таблиц");
    QSet<QWidget*> before;
    for (QWidget* t : QApplication::topLevelWidgets())
      if (t->isVisible()) before.insert(t);
    QElapsedTimer since;
    since.start();
    bool emptyBrowse = false, sawArea = false;
    int escapes = 0;
    QTimer closer;
    closer.setInterval(100);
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
    while (since.elapsed() < 30000) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
      bool open = w.workingAreaDepth() > 0 || QApplication::activeModalWidget();
      for (QWidget* t : QApplication::topLevelWidgets())
        if (t != &w && t->isVisible() && !before.contains(t) && !qobject_cast<QMenu*>(t)) open = true;
      if (!open && since.elapsed() > 600) break;
    }
    closer.stop();
    opened << leaf.path;
    if (qEnvironmentVariableIsSet("ORVE_MENU_TRACE"))
      for (const QString& t : talk.texts()) fprintf(stderr, "  said: %s\n", t.left(160).toUtf8().constData());
    for (const QString& t : talk.texts())
      if (faulty(t)) faults << leaf.path + QStringLiteral(": ") + t;
    if (talk.accepting) {
      bool done = false;
      for (const ui::Shown& sh : talk.shown()) done = done || sh.text.contains(u("Реорганизация базы и  таблиц завершена"));
      for (const QString& line : talk.pageAtWait) {
        if (qEnvironmentVariableIsSet("ORVE_MENU_TRACE")) fprintf(stderr, "  page: %s\n", line.toUtf8().constData());
        if (faulty(line) || line.contains(u("недоступен"))) faults << leaf.path + QStringLiteral(": ") + line;
      }
      if (!done) faults << leaf.path + QStringLiteral(": the check did not end");
    }
    if (emptyBrowse) faults << leaf.path + QStringLiteral(": an empty browse");
    if (w.workingAreaDepth() > 0) {
      faults << leaf.path + QStringLiteral(": its working area did not end");
      break;
    }
  }
  if (qEnvironmentVariableIsEmpty("ORVE_MENU_ONLY")) {
    EXPECT_GT(opened.size(), 30) << opened.join(QLatin1Char('\n')).toStdString();
  }
  // The demo is the centre of its lower budgets: their reports' form is open to it.
  if (qEnvironmentVariableIsEmpty("ORVE_MENU_ONLY")) {
    EXPECT_TRUE(opened.contains(u("3 ОТЧЕТЫ/3 Реестры из ЗКиРО районов")));
  }
  EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
}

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
    EXPECT_NE(pages, nullptr);
    EXPECT_EQ(w.workingAreaDepth(), 0);
    for (const QString& t : talk.texts()) EXPECT_FALSE(faulty(t)) << t.toStdString();
  }
}
