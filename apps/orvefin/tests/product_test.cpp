// The export for the reporting product on the whole demo installation, through the main window:
// "3 ОТЧЕТЫ" → "5 Отчетность", the product's container chosen by "Обзор", then "Экспорт с
// переходом в ТАРНЕЛЬ" writes the export file and starts the demo's stand-in of the product.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTimer>

#include "apps/orvefin/commands.h"
#include "platform/dbf/dbf.h"
#include "platform/testsupport/testsupport.h"
#include "platform/ui/events.h"
#include "platform/ui/interaction.h"
#include "platform/ui/mainwindow.h"
#include "shell/startup.h"
#include "shell/state.h"
#include "tools/demo/catalogue.h"
#include "tools/demo/demo.h"
#include "tools/demo/product.h"

using namespace orve;

namespace {

QString u(const char* s) { return QString::fromUtf8(s); }

QAction* menuBar(ui::MainWindow& w, const char* pad, const char* bar) {
  for (QAction* p : w.menuBar()->actions())
    if (p->menu() && p->text().remove(u'&').trimmed() == u(pad))
      for (QAction* b : p->menu()->actions())
        if (b->text().remove(u'&').trimmed() == u(bar)) return b;
  return nullptr;
}

}  // namespace

TEST(OrvefinOnWholeDemo, ExportWithTheStartOfTheReportingProduct) {
  test::TempDir tmp;
  const QString dir = tmp.file(QStringLiteral("demo"));
  ui::ScriptedInteraction talk;
  ui::ScopedInteraction scope{talk};
  demo::Options o;
  o.year = 2024;
  o.month = 2;
  o.postings = 60;
  o.full = true;
  demo::lay(dir, o);
  app::registerCommands();
  QDir::setCurrent(dir);
  ui::MainWindow w;
  ASSERT_EQ(shell::startup(w, {dir, dir}, QDate(2024, 1, 20)), shell::StartOutcome::Running)
      << talk.texts().join(QLatin1Char('|')).toStdString();
  talk.clear();

  const QString product = dir + QLatin1Char('/') + QLatin1String(demo::kProductFolder);
  ASSERT_TRUE(QFile::exists(product + QStringLiteral("/REXBASE.DBC")));
  QAction* bar = menuBar(w, "3 ОТЧЕТЫ", "5 Отчетность");
  ASSERT_TRUE(bar);
  w.refreshMenu();
  ASSERT_TRUE(bar->isEnabled());

  // The file dialog answers as it does on this machine: with the real path.
  talk.reply(product + QStringLiteral("/REXBASE.DBC"));
  bool pressed = false;
  QTimer look;
  look.setInterval(20);
  QObject::connect(&look, &QTimer::timeout, &w, [&] {
    QWidget* form = nullptr;
    for (QWidget* c : QApplication::allWidgets())
      if (c->objectName() == QStringLiteral("formot5") && c->isVisible()) form = c;
    if (!form) return;
    look.stop();
    pressed = true;
    ui::pressKey(form->findChild<QPushButton*>(QStringLiteral("Bcdobutton1")), Qt::Key_Space);
    ui::pressKey(form->findChild<QPushButton*>(QStringLiteral("Command2")), Qt::Key_Space);
  });
  look.start();
  bar->trigger();
  QElapsedTimer waited;
  waited.start();
  while ((!pressed || w.workingAreaDepth() > 0) && waited.elapsed() < 60000) QCoreApplication::processEvents();
  look.stop();
  ASSERT_TRUE(pressed);
  EXPECT_EQ(w.workingAreaDepth(), 0) << "the form stays open after the product ended";
  EXPECT_EQ(shell::blokirovka.get(), 0);

  // The export file of the budget, with the month's postings in it.
  const QString exported = product + QStringLiteral("/res/") + QLatin1String(demo::kBudgetCode) + QStringLiteral(".dbf");
  ASSERT_TRUE(QFile::exists(exported)) << talk.texts().join(QLatin1Char('|')).toStdString();
  EXPECT_GT(DbfTable::open(exported, OpenMode::ReadOnly)->recordCount(), 0u);

  // The product ran once, told the organisation's INN with its container's folder and the
  // working month with the budget's folder, both as the installation stores them.
  QFile log(product + QLatin1Char('/') + QLatin1String(demo::kProductLog));
  ASSERT_TRUE(log.open(QIODevice::ReadOnly)) << talk.texts().join(QLatin1Char('|')).toStdString();
  const QStringList runs = QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  ASSERT_EQ(runs.size(), 1);
  EXPECT_TRUE(runs[0].endsWith(QStringLiteral(" 7123000222*C:\\ORVEPLUS\\ 01*C:\\F2024\\"))) << runs[0].toStdString();
  for (const QString& t : talk.texts()) EXPECT_FALSE(t.contains(u("Нет файла")) || t.contains(u("Выберите"))) << t.toStdString();
}
