// The desktop in Russian and the placing of windows: the toolkit's own buttons and dialogs
// translated, the file dialogs carrying the captions asked for, machine formats untouched,
// the main window filling the screen and new windows centred on it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include "platform/testsupport/testsupport.h"
#include "platform/ui/desktop.h"
#include "platform/ui/interaction.h"
#include "platform/ui/mainwindow.h"

using namespace orve;
using namespace orve::ui;

namespace {

// What the dialog on screen showed, read while it is open; then it is answered.
struct Seen {
  QString title, accept, cancel, fileLabel, fileName;
  QFileDialog::AcceptMode mode = QFileDialog::AcceptOpen;
};

void inspectNextDialog(Seen& seen, bool acceptIt) {
  QTimer::singleShot(0, qApp, [&seen, acceptIt] {
    auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    ASSERT_TRUE(d);
    seen.title = d->windowTitle();
    seen.accept = d->labelText(QFileDialog::Accept);
    seen.fileLabel = d->labelText(QFileDialog::FileName);
    seen.mode = d->acceptMode();
    if (auto* box = d->findChild<QDialogButtonBox*>()) {
      if (QPushButton* c = box->button(QDialogButtonBox::Cancel)) seen.cancel = c->text();
      for (QAbstractButton* b : box->buttons())
        if (box->buttonRole(b) == QDialogButtonBox::AcceptRole) seen.accept = b->text();
    }
    if (auto* name = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) seen.fileName = name->text();
    if (acceptIt) QMetaObject::invokeMethod(d, "accept");
    else d->reject();
  });
}

}  // namespace

TEST(Desktop, RussianButtonsAndLocaleWhileMachineFormatsStayLocaleFree) {
  ASSERT_TRUE(installRussian(*qApp)) << "qtbase_ru.qm of qt6-translations-l10n is missing";
  QMessageBox box;
  box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
  EXPECT_EQ(box.button(QMessageBox::Cancel)->text(), QStringLiteral("Отмена"));
  EXPECT_EQ(QLocale().language(), QLocale::Russian);
  EXPECT_EQ(QLocale().standaloneMonthName(12, QLocale::LongFormat).toLower(), QStringLiteral("декабрь"));
  // What is written into tables, files and queries does not follow the locale.
  EXPECT_EQ(QString::number(1234.5), QStringLiteral("1234.5"));
  EXPECT_EQ(QDate(2026, 12, 1).toString(QStringLiteral("dd MMM yyyy")), QStringLiteral("01 Dec 2026"));
  EXPECT_DOUBLE_EQ(QStringLiteral("0.25").toDouble(), 0.25);
}

TEST(Desktop, FileDialogsCarryTheCaptionsAskedFor) {
  installRussian(*qApp);
  test::TempDir tmp;
  QtInteraction qt;
  Seen open;
  inspectNextDialog(open, false);
  DialogTexts texts;
  texts.accept = QStringLiteral("Выбрать");
  texts.fileLabel = QStringLiteral("C:\\F2015\\budget.dbc");
  EXPECT_TRUE(qt.openFileName(QStringLiteral("Выбрать базу \\BUDGET.dbc"), tmp.path(), QStringLiteral("База данных (*.dbc)"), texts)
                  .isEmpty());
  EXPECT_EQ(open.title, QStringLiteral("Выбрать базу \\BUDGET.dbc"));
  EXPECT_EQ(open.accept, QStringLiteral("Выбрать"));
  EXPECT_EQ(open.fileLabel, QStringLiteral("C:\\F2015\\budget.dbc"));
  EXPECT_EQ(open.cancel, QStringLiteral("Отмена"));

  // The save dialog as folder picker: the proposed name, and the folder of the answer back.
  QDir(tmp.path()).mkpath(QStringLiteral("ADMFIN"));
  Seen picker;
  inspectNextDialog(picker, true);
  DialogTexts folder;
  folder.accept = QStringLiteral("Назначить");
  folder.fileLabel = QStringLiteral("Назначить");
  folder.fileName = QStringLiteral("папку администрирования.txt");
  const QString chosen = qt.folderName(QStringLiteral("Выбор папки администрирования"), tmp.file(QStringLiteral("ADMFIN")), folder);
  EXPECT_EQ(picker.mode, QFileDialog::AcceptSave);
  EXPECT_EQ(picker.accept, QStringLiteral("Назначить"));
  EXPECT_EQ(picker.fileName, QStringLiteral("папку администрирования.txt"));
  EXPECT_EQ(QDir(chosen).canonicalPath(), QDir(tmp.file(QStringLiteral("ADMFIN"))).canonicalPath());
  EXPECT_FALSE(QFile::exists(tmp.file(QStringLiteral("ADMFIN/папку администрирования.txt"))));  // nothing written
}

TEST(Desktop, MainWindowFillsTheScreenAndNewWindowsOpenCentredOnIt) {
  MainWindow main;
  main.showMain(QStringLiteral("Окно"));
  const QRect area = main.screen()->availableGeometry();
  EXPECT_EQ(main.geometry().size(), area.size());
  // A tool window nobody placed opens over the middle of the main window …
  auto* tool = new QWidget(&main, Qt::Tool);
  tool->resize(300, 200);
  tool->show();
  EXPECT_LE(std::abs(tool->frameGeometry().center().x() - main.frameGeometry().center().x()), 2);
  EXPECT_LE(std::abs(tool->frameGeometry().center().y() - main.frameGeometry().center().y()), 2);
  // … one its owner placed stays where it was put.
  auto* placed = new QWidget(&main, Qt::Tool);
  placed->resize(100, 100);
  placed->move(area.topLeft() + QPoint(5, 7));
  placed->show();
  EXPECT_EQ(placed->pos(), area.topLeft() + QPoint(5, 7));
  // A dialog stands over the main window when nothing else is active.
  EXPECT_EQ(dialogParent() == &main || dialogParent() == QApplication::activeWindow(), true);
}
