// The lower budget's debt book delivered as a workbook, taken on the whole demo installation
// through the program's window: "2 ВВОД" → "3 Кредиты", the page "Импорт данных", the district
// chosen in its list, "Импорт Excel"; the sheets become the exchange table, its review is closed
// section by section, and the storing puts the district's rows into the month's debt book. The
// stored debts are checked against the workbook's own totals, read by an independent reader.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include "apps/orvefin/commands.h"
#include "apps/orvefin/tests/window.h"
#include "debtbook/formvars.h"
#include "debtbook/klassd.h"
#include "platform/testsupport/testsupport.h"
#include "platform/core/paths.h"
#include "platform/mem/memfile.h"
#include "platform/mem/varstore.h"
#include "platform/ui/browse.h"
#include "platform/ui/events.h"
#include "platform/ui/interaction.h"
#include "platform/ui/mainwindow.h"
#include "shell/startup.h"
#include "shell/state.h"
#include "tools/demo/debtsheets.h"
#include "tools/demo/demo.h"

using namespace orve;
using namespace orve::apptest;

TEST(DebtSheetsOnDemo, TheDistrictsWorkbookReachesTheMonthsBook) {
  WholeDemo d(2024, 5);
  const QString& dir = d.dir;
  ui::ScriptedInteraction& talk = d.talk;
  const demo::Layout& l = d.l;
  // The regional budget's workstation, whose credits form takes the lower budgets' books.
  {
    paths::setInstallRoot(dir);
    VarStore standard;
    const QString mem = l.databaseFolder + QStringLiteral("/stust.mem");
    ASSERT_TRUE(restoreMem(mem, QStringLiteral("vvv*"), standard));
    standard.set(QStringLiteral("vvvbud"), Value(1));
    saveMem(mem, QStringLiteral("vvv*"), standard);
  }
  ui::MainWindow w;
  ASSERT_EQ(d.start(w, QDate(2024, 5, 20)), shell::StartOutcome::Running) << talk.texts().join(u'|').toStdString();
  QAction* credits = menuBar(w, "2 ВВОД", "3 Кредиты");
  ASSERT_TRUE(credits);

  QStringList reviewed, listed;
  QString button;
  // Each browse of the review is closed by Ctrl+W as it shows.
  QTimer closer;
  closer.setInterval(20);
  QObject::connect(&closer, &QTimer::timeout, &w, [&] {
    for (QWidget* c : QApplication::allWidgets())
      if (auto* b = qobject_cast<ui::BrowseWindow*>(c); b && b->isVisible() && !reviewed.contains(b->windowTitle() + b->objectName())) {
        reviewed << b->windowTitle() + b->objectName();
        QWidget* target = b->focusWidget() ? b->focusWidget() : b;
        ui::pressKey(target, Qt::Key_W, Qt::ControlModifier);
        return;
      }
  });
  // The form's import page, the district, "Импорт Excel", then the exit button.
  const bool done = runForm(w, [credits] { credits->trigger(); }, "formkred", [&](QWidget* form) {
    auto* list = form->findChild<QTreeWidget*>(QStringLiteral("Listr"));
    ASSERT_TRUE(list);
    closer.start();
    // The page "Импорт данных" in front, by its tab.
    if (auto* pages = form->findChild<QTabWidget*>(QStringLiteral("Pageframe1")))
      for (int i = 0; i < pages->count(); ++i)
        if (pages->widget(i)->isAncestorOf(list))
          QTest::mouseClick(pages->tabBar(), Qt::LeftButton, Qt::NoModifier, pages->tabBar()->tabRect(i).center());
    QCoreApplication::processEvents();
    for (int i = 0; i < list->topLevelItemCount(); ++i) listed << list->topLevelItem(i)->text(1).trimmed();
    // The window active, so that the focus leaving the list reaches it as on the screen.
    QApplication::setActiveWindow(&w);
    list->setFocus(Qt::MouseFocusReason);
    for (int i = 0; i < list->topLevelItemCount(); ++i)
      if (list->topLevelItem(i)->text(1).trimmed() == QLatin1String(demo::kDebtSheetsBudget)) {
        list->scrollToItem(list->topLevelItem(i));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->visualItemRect(list->topLevelItem(i)).center());
      }
    talk.answer(ui::Answer::Yes);
    QWidget* page = list->parentWidget();
    while (page->parentWidget() && !page->findChild<QPushButton*>(QStringLiteral("Command1"))) page = page->parentWidget();
    if (auto* imp = page->findChild<QPushButton*>(QStringLiteral("Command1"))) {
      button = imp->text();
      imp->setFocus(Qt::MouseFocusReason);  // the list is left, and hands its choice on
      QTest::mouseClick(imp, Qt::LeftButton);
    }
    closer.stop();
    ui::pressKey(form->findChild<QPushButton*>(QStringLiteral("Exit"), Qt::FindDirectChildrenOnly), Qt::Key_Space);
  });
  closer.stop();
  ASSERT_TRUE(done) << talk.texts().join(u'|').toStdString();
  EXPECT_TRUE(listed.contains(QLatin1String(demo::kDebtSheetsBudget))) << listed.join(u',').toStdString();
  const QString messages = talk.texts().join(u'|');
  EXPECT_EQ(button, u("Импорт Excel"));
  EXPECT_GE(reviewed.size(), 1) << messages.toStdString();

  // The converted table beside the stored book, and the workbook's totals, by other readers.
  const QString mm = QStringLiteral("%1").arg(l.workingMonth, 2, 10, QLatin1Char('0'));
  const QString converted = dir + QStringLiteral("/DOLG/DBF/DK") + QLatin1String(demo::kDebtSheetsBudget) + mm + QStringLiteral(".dbf");
  ASSERT_TRUE(QFileInfo::exists(converted)) << messages.toStdString();
  const auto sums = test::runPython(
      "import sys, dbfread, openpyxl\n"
      "wb = openpyxl.load_workbook(open(sys.argv[1], 'rb'), data_only=True)\n"
      "cols = ['ES', 'EL', 'ET', 'Y', 'EM']\n"
      "book = []\n"
      "for ws, c in zip(wb.worksheets, cols):\n"
      "    for row in ws.iter_rows(min_row=7):\n"
      "        if str(row[1].value or '').strip() == 'Итого': book.append('%.2f' % float(ws[c + str(row[1].row)].value))\n"
      "def by(path, krn):\n"
      "    s = {}\n"
      "    for r in dbfread.DBF(path, encoding='cp1251'):\n"
      "        if r['KRN'].strip() != krn or 'ИТОГ' in (r['KORGP'] or '').upper(): continue\n"
      "        k = r['RASD'].strip() + '.' + (r['PODRASD'] or '').strip()\n"
      "        s[k] = s.get(k, 0) + round(r['ZADOL'] * 100)\n"
      "    return ';'.join('%s=%.2f' % (k, v / 100) for k, v in sorted(s.items()))\n"
      "print(';'.join(book))\n"
      "print(by(sys.argv[2], sys.argv[4]))\n"
      "print(by(sys.argv[3], sys.argv[4]))\n"
      "print('%.2f' % sum(r['NOM24'] for r in dbfread.DBF(sys.argv[5], encoding='cp1251') if r['KRN'].strip() == sys.argv[4] and 'ИТОГО' not in r['NOM1'] and 'Всего' not in r['NOM1']))\n",
      {dir + QStringLiteral("/DOLG/EXCEL/DK") + QLatin1String(demo::kDebtSheetsBudget) + mm + QStringLiteral(".xls"), converted,
       l.databaseFolder + QStringLiteral("/ispol/dolg") + mm + QStringLiteral(".dbf"), QLatin1String(demo::kDebtSheetsBudget),
       dir + QStringLiteral("/DOLG/DBF/DC") + QLatin1String(demo::kDebtSheetsBudget) + mm + QStringLiteral(".dbf")});
  ASSERT_EQ(sums.exitCode, 0) << sums.err.toStdString();
  const QStringList lines = sums.out.trimmed().split(u'\n');
  ASSERT_EQ(lines.size(), 4) << sums.out.toStdString();
  QStringList totals;
  for (const char* t : demo::kDebtSheetsTotals) totals << QString::fromLatin1(t);
  EXPECT_EQ(lines[0], totals.join(u';'));
  // Sections 1.1, 1.2, 2 and 4 in the exchange table and in the month's book; the securities
  // have their own register.
  const QString expected = QStringLiteral("1.1=%1;1.2=%2;2.=%3;4.=%4").arg(totals[0], totals[1], totals[2], totals[4]);
  EXPECT_EQ(lines[1], expected);
  EXPECT_EQ(lines[2], expected) << messages.toStdString();
  // The issue of securities, in the register the conversion made of its sheet (its total rows
  // left aside).
  EXPECT_EQ(lines[3], totals[3]);
}
