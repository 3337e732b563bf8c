// The stored reports and reference tables of the lower budgets on the whole demo installation,
// through the main window: "3 ОТЧЕТЫ" → "3 Реестры из ЗКиРО районов", the district chosen in the
// tree, the view of its file on both pages and the deletion of its own rows.
#include <gtest/gtest.h>

#include <QDir>
#include <QMouseEvent>
#include <QTabWidget>
#include <QTreeWidget>
#include <map>

#include "apps/orvefin/commands.h"
#include "apps/orvefin/tests/window.h"
#include "platform/dbf/dbf.h"
#include "platform/testsupport/testsupport.h"
#include "platform/ui/browse.h"
#include "platform/ui/interaction.h"
#include "shell/startup.h"
#include "tools/demo/demo.h"
#include "tools/demo/lower.h"

using namespace orve;
using namespace orve::apptest;

namespace {

void click(QWidget* w, QPoint at, Qt::MouseButton b = Qt::LeftButton) {
  QMouseEvent down(QEvent::MouseButtonPress, at, w->mapToGlobal(at), b, b, Qt::NoModifier);
  QMouseEvent up(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), b, Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(w, &down);
  QCoreApplication::sendEvent(w, &up);
}

// Budget code -> rows of the month's file not marked deleted.
std::map<QString, int> stored(const QString& path) {
  std::map<QString, int> out;
  auto t = DbfTable::open(path, OpenMode::ReadOnly);
  for (uint32_t i = 1; i <= t->recordCount(); ++i) {
    const DbfRecord r = t->read(i);
    if (!r.deleted()) ++out[r.get(QStringLiteral("krn")).text().trimmed()];
  }
  return out;
}

}  // namespace

TEST(OrvefinOnWholeDemo, LowerBudgetsFilesViewedAndADistrictsOwnRowsDeleted) {
  WholeDemo d(2024, 2, 40);
  const QString& dir = d.dir;
  ui::ScriptedInteraction& talk = d.talk;
  ui::MainWindow w;
  ASSERT_EQ(d.start(w, QDate(2024, 1, 20)), shell::StartOutcome::Running);
  talk.clear();

  const QString district = QString::fromLatin1(demo::kLowerBudgets[0]);
  const QString settlement = district + QStringLiteral("0001");
  const QString reports = dir + QStringLiteral("/F2024/ispol/raifo01.dbf");
  const QString tables = dir + QStringLiteral("/F2024/ispol/raifos01.dbf");
  const std::map<QString, int> reportsBefore = stored(reports), tablesBefore = stored(tables);
  ASSERT_GT(reportsBefore.count(district) ? reportsBefore.at(district) : 0, 0);
  ASSERT_GT(reportsBefore.count(settlement) ? reportsBefore.at(settlement) : 0, 0);
  ASSERT_GT(tablesBefore.count(district) ? tablesBefore.at(district) : 0, 0);
  ASSERT_GT(tablesBefore.count(settlement) ? tablesBefore.at(settlement) : 0, 0);

  // Each browse the view opens is looked at once and left by Esc.
  std::map<QString, int> shownRows;  // browse name -> rows shown
  QTimer views;
  views.setInterval(20);
  QObject::connect(&views, &QTimer::timeout, &w, [&] {
    for (const char* name : {"otra", "fsp"}) {
      auto* b = w.findChild<ui::BrowseWindow*>(QString::fromLatin1(name));
      if (!b || !b->isOpened() || b->ended() || shownRows.count(QString::fromLatin1(name))) continue;
      shownRows[QString::fromLatin1(name)] = b->model().rowCount();
      ui::pressKey(&b->view(), Qt::Key_Escape);
    }
  });
  views.start();

  QAction* bar = menuBar(w, "3 ОТЧЕТЫ", "3 Реестры из ЗКиРО районов");
  ASSERT_TRUE(bar);
  w.refreshMenu();
  ASSERT_TRUE(bar->isEnabled());
  QStringList questions;
  ASSERT_TRUE(runForm(w, [bar] { bar->trigger(); }, "formotra", [&](QWidget* f) {
    auto* tree = f->findChild<QTreeWidget*>(QStringLiteral("tree"));
    auto* pages = f->findChild<QTabWidget*>(QStringLiteral("Pageframe1"));
    ASSERT_TRUE(tree && pages);
    QTreeWidgetItem* node = nullptr;
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
      if ((*it)->text(0).startsWith(district + QLatin1Char(' '))) node = *it;
    ASSERT_TRUE(node);
    tree->scrollToItem(node);
    click(tree->viewport(), tree->visualItemRect(node).center());
    for (int page : {1, 2}) {
      pages->setCurrentIndex(page - 1);
      QWidget* p = pages->widget(page - 1);
      QWidget* view = p->findChild<QWidget*>(QStringLiteral("Bcdobutton1"));
      QWidget* deletion = p->findChild<QWidget*>(QStringLiteral("Bcdobutton6"));
      ASSERT_TRUE(view && deletion) << page;
      click(view, view->rect().center());
      talk.answer(ui::Answer::Yes);
      click(deletion, deletion->rect().center());
    }
    for (const ui::Shown& q : talk.questions()) questions << q.text;
    ui::pressKey(f, Qt::Key_Escape);
  }));
  views.stop();

  // The view shows the district with its settlement.
  EXPECT_EQ(shownRows[QStringLiteral("otra")], reportsBefore.at(district) + reportsBefore.at(settlement));
  EXPECT_EQ(shownRows[QStringLiteral("fsp")], tablesBefore.at(district) + tablesBefore.at(settlement));
  // The deletion takes the district's own rows and leaves its settlement's.
  // The code as the tree's node gives it: its first eight characters.
  const QString code = district.leftJustified(8);
  EXPECT_EQ(questions, QStringList({u("Удалить отчет по КРН ") + code, u("Удалить справочную таблицу по КРН ") + code}));
  std::map<QString, int> reportsAfter = reportsBefore, tablesAfter = tablesBefore;
  reportsAfter.erase(district);
  tablesAfter.erase(district);
  EXPECT_EQ(stored(reports), reportsAfter);
  EXPECT_EQ(stored(tables), tablesAfter);
}
