// The export for the reporting product on the whole demo installation, through the main window:
// "3 ОТЧЕТЫ" → "5 Отчетность", the product's container chosen by "Обзор", then "Экспорт с
// переходом в ТАРНЕЛЬ" writes the export file and starts the demo's stand-in of the product.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <map>

#include "apps/orvefin/commands.h"
#include "platform/dbf/dbf.h"
#include "platform/testsupport/testsupport.h"
#include "platform/ui/events.h"
#include "platform/ui/interaction.h"
#include "platform/ui/mainwindow.h"
#include "shell/startup.h"
#include "shell/state.h"
#include "apps/orvefin/tests/window.h"
#include "shell/toolbar.h"
#include "tools/demo/catalogue.h"
#include "tools/demo/chief.h"
#include "tools/demo/demo.h"
#include "tools/demo/product.h"

using namespace orve;
using namespace orve::apptest;

TEST(OrvefinOnWholeDemo, ExportWithTheStartOfTheReportingProduct) {
  WholeDemo d(2024, 2, 60);
  const QString& dir = d.dir;
  ui::ScriptedInteraction& talk = d.talk;
  ui::MainWindow w;
  ASSERT_EQ(d.start(w, QDate(2024, 1, 20)), shell::StartOutcome::Running)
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

// The chief administrator's database chosen from the administrator's list by the tool bar's
// database button: its export writes layout B named by the INN field, and every pair of
// accounts of its postings carries the postings' sum.
TEST(OrvefinOnWholeDemo, ChiefAdministratorsExportFromItsDatabase) {
  WholeDemo d(2024, 2, 40);
  const QString& dir = d.dir;
  ui::ScriptedInteraction& talk = d.talk;
  ui::MainWindow w;
  ASSERT_EQ(d.start(w, QDate(2024, 1, 20)), shell::StartOutcome::Running);
  talk.clear();

  ASSERT_TRUE(runForm(w, [] { ui::pressKey(shell::otlboBar()->button(QStringLiteral("bcbasbutton1")), Qt::Key_Space); },
                      "fset", [](QWidget* f) {
                        auto* grid = f->findChild<QAbstractItemView*>(QStringLiteral("grid1"));
                        ASSERT_TRUE(grid);
                        // The chief administrator's database, whichever row of the list it is.
                        int chief = -1;
                        for (int r = 0; r < grid->model()->rowCount() && chief < 0; ++r)
                          for (int c = 0; c < grid->model()->columnCount() && chief < 0; ++c)
                            if (grid->model()->index(r, c).data().toString().contains(QLatin1String(demo::kChiefFolder)))
                              chief = r;
                        if (chief < 0) {
                          ADD_FAILURE() << "no row of " << demo::kChiefFolder;
                          press(f, "zakr");
                          return;
                        }
                        grid->setCurrentIndex(grid->model()->index(chief, 0));
                        press(f, "vybor");
                        press(f, "zakr");
                      }));
  ASSERT_EQ(shell::vidbud.get(), QStringLiteral("2")) << talk.texts().join(QLatin1Char('|')).toStdString();
  ASSERT_TRUE(shell::puth.get().contains(QLatin1String(demo::kChiefFolder), Qt::CaseInsensitive)) << shell::puth.get().toStdString();

  QAction* bar = menuBar(w, "3 ОТЧЕТЫ", "5 Отчетность");
  ASSERT_TRUE(bar);
  w.refreshMenu();
  talk.clear();
  // The checks after the export list what will not reach the reports; the list is closed by Esc.
  bool listed = false;
  QTimer list;
  list.setInterval(50);
  QObject::connect(&list, &QTimer::timeout, &w, [&] {
    for (QWidget* c : QApplication::allWidgets())
      if (c->objectName() == QStringLiteral("kform05") && c->isVisible()) {
        listed = true;
        QWidget* grid = c->findChild<QWidget*>(QStringLiteral("grid"));
        ui::pressKey(grid ? grid : c, Qt::Key_Escape);
        return;
      }
  });
  list.start();
  ASSERT_TRUE(runForm(w, [bar] { bar->trigger(); }, "formot5", [](QWidget* f) {
    press(f, "Command1");
    ui::pressKey(f, Qt::Key_Escape);
  }));
  list.stop();
  // The demo's receipts on 1 210 02 000 carry the KOSGU "000", which the table of revenue codes
  // gives none of its codes: the list of rows that will not reach the reports opens.
  EXPECT_TRUE(listed);
  const QString file = dir + QLatin1Char('/') + QLatin1String(demo::kProductFolder) + QStringLiteral("/res/23000222.dbf");
  bool told = false;
  for (const QString& t : talk.texts()) told = told || t.startsWith(u("Сформирован файл из базы ГРБС"));
  EXPECT_TRUE(told) << talk.texts().join(QLatin1Char('|')).toStdString();
  ASSERT_TRUE(QFile::exists(file));

  auto key = [](const DbfRecord& r) { return r.get(QStringLiteral("nd")).text().trimmed() + QLatin1Char('/') + r.get(QStringLiteral("nk")).text().trimmed(); };
  std::map<QString, Decimal> posted, exported;
  {
    auto t = DbfTable::open(dir + QStringLiteral("/F2024/2_GRBS/td01.dbf"), OpenMode::ReadOnly);
    for (uint32_t i = 1; i <= t->recordCount(); ++i) {
      const DbfRecord r = t->read(i);
      if (!r.deleted()) posted[key(r)] = posted[key(r)] + r.get(QStringLiteral("sumst")).number();
    }
  }
  ASSERT_FALSE(posted.empty());
  {
    auto t = DbfTable::open(file, OpenMode::ReadOnly);
    for (uint32_t i = 1; i <= t->recordCount(); ++i) {
      const DbfRecord r = t->read(i);
      EXPECT_EQ(r.get(QStringLiteral("inn")).text().trimmed(), QStringLiteral("7123000222"));
      exported[key(r)] = exported[key(r)] + r.get(QStringLiteral("gsum")).number();
    }
  }
  for (const auto& [pair, sum] : posted) {
    SCOPED_TRACE(pair.toStdString());
    EXPECT_EQ(exported[pair].toString(), sum.toString());
  }
}
