// Forms: controls found by their names, option groups counted from 1, text boxes through
// pictures, and a button whose logic is a plain function the test also calls directly.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QContextMenuEvent>
#include <QProgressDialog>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include "platform/ui/browse.h"
#include "platform/ui/forms.h"
#include "platform/ui/interaction.h"

using namespace orve::ui;

namespace {

// The logic of a settings button: what it stores, decided without widgets.
QString periodOf(int option, bool withDays, int days) {
  QString p = option == 1 ? QStringLiteral("месяц") : option == 2 ? QStringLiteral("период") : QStringLiteral("год");
  return withDays ? p + QStringLiteral(" %1").arg(days) : p;
}

}  // namespace

TEST(Forms, ControlsByNameAndTheirValues) {
  Form f(QStringLiteral("fset"), QStringLiteral("Стандартные установки"));
  auto* layout = new QVBoxLayout(&f);
  QTabWidget* frame = pageFrame(&f, QStringLiteral("Pageframe1"));
  layout->addWidget(frame);
  QWidget* p1 = page(frame, QStringLiteral("Page1"), QStringLiteral("Выбор базы данных"));
  QWidget* p2 = page(frame, QStringLiteral("Page2"), QStringLiteral("Стандартные установки"));
  auto* l2 = new QVBoxLayout(p2);
  OptionGroup* op = optionGroup(p2, QStringLiteral("Op111"), {QStringLiteral("Месяц"), QStringLiteral("Период"), QStringLiteral("Год")});
  QCheckBox* check = checkBox(p2, QStringLiteral("Check5"), QStringLiteral("Закрытие прошлых дат"));
  QSpinBox* days = spinner(p2, QStringLiteral("Spinner1"), 0, 99, 5);
  TextBox* acc = textBox(p2, QStringLiteral("Text1"), QStringLiteral("9 999 9N 99N"), QStringLiteral("10201001"));
  comboBox(p2, QStringLiteral("Combo1"), {QStringLiteral("руб."), QStringLiteral("тыс.руб."), QStringLiteral("млн.руб.")});
  QTreeWidget* tree = treeView(p1, QStringLiteral("Tree1"), {QStringLiteral("База")});
  listBox(p1, QStringLiteral("List1"), {QStringLiteral("F2024")});
  QString stored;
  button(p2, QStringLiteral("Bcsave"), QStringLiteral("Записать"),
         [&] { stored = periodOf(op->value(), check->isChecked(), days->value()); });
  for (QWidget* w : std::initializer_list<QWidget*>{op, check, days, acc}) l2->addWidget(w);
  new QTreeWidgetItem(tree, {QStringLiteral("F2024")});

  EXPECT_EQ(f.control<QTabWidget>("Pageframe1")->count(), 2);
  EXPECT_EQ(f.control<QWidget>("Page2"), p2);
  EXPECT_EQ(f.control<OptionGroup>("Op111")->value(), 0);
  f.control<OptionGroup>("Op111")->option(2)->click();
  EXPECT_EQ(op->value(), 2);
  op->setValue(0);
  EXPECT_EQ(op->value(), 0);
  op->setValue(3);
  EXPECT_EQ(f.control<QRadioButton>("Option3")->isChecked(), true);
  EXPECT_EQ(acc->displayText(), QStringLiteral("1 020 10 01_"));
  EXPECT_EQ(acc->value(), QStringLiteral("10201001"));
  EXPECT_EQ(f.control<QComboBox>("Combo1")->count(), 3);
  EXPECT_EQ(f.control<QTreeWidget>("Tree1")->topLevelItemCount(), 1);
  EXPECT_NE(f.control<QListWidget>("List1"), nullptr);

  f.control<QCheckBox>("Check5")->setChecked(true);
  f.control<QPushButton>("Bcsave")->click();
  EXPECT_EQ(stored, periodOf(3, true, 5));
  EXPECT_EQ(stored, QStringLiteral("год 5"));
}

// A click on a button while a message is up ends the message and still presses the button,
// once the routine that showed the message has gone on; a key ends it and is taken.
TEST(Forms, AClickDuringAMessageIsNotLost) {
  QtInteraction qt;
  QWidget w;
  auto* b = new QPushButton(QStringLiteral("Выход"), &w);
  w.show();
  int clicks = 0;
  QObject::connect(b, &QPushButton::clicked, [&] { ++clicks; });
  const QPoint at = b->rect().center();
  for (const double timeout : {5.0, 0.0}) {
    const int before = clicks;
    QTimer::singleShot(0, [&] {
      QMouseEvent press(QEvent::MouseButtonPress, at, b->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(b, &press);
    });
    qt.wait(QStringLiteral("Данные записаны на сервер."), timeout, false);
    EXPECT_EQ(clicks, before);  // nothing of the window runs inside the routine
    QApplication::processEvents();
    QMouseEvent release(QEvent::MouseButtonRelease, at, b->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(b, &release);
    EXPECT_EQ(clicks, before + 1) << timeout;
  }
  // A key ends the message and is taken by it.
  QTimer::singleShot(0, [&] { QTest::keyClick(b, Qt::Key_Space); });
  qt.wait(QStringLiteral("Ждите"), 5.0, false);
  QApplication::processEvents();
  EXPECT_EQ(clicks, 2);
}

TEST(Forms, RealDialogsSpeakRussianAndPreselectAsAsked) {
  QtInteraction qt;
  QStringList captions;
  QString preselected;
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    for (QAbstractButton* b : box->buttons()) captions << b->text();
    preselected = box->defaultButton() ? box->defaultButton()->text() : QString();
    EXPECT_EQ(box->windowTitle(), QStringLiteral("Выход"));
    for (QAbstractButton* b : box->buttons())
      if (b->text() == QStringLiteral("Да")) b->click();
  });
  Answer a = qt.ask({QStringLiteral("Завершить работу с данными?"), QStringLiteral("Выход"), Buttons::YesNo, Answer::No, Icon::Question});
  EXPECT_EQ(a, Answer::Yes);
  captions.sort();
  EXPECT_EQ(captions, (QStringList{QStringLiteral("Да"), QStringLiteral("Нет")}));
  EXPECT_EQ(preselected, QStringLiteral("Нет"));

  // A window closed without a button gives No (or Cancel where offered).
  QTimer::singleShot(0, [] { QApplication::activeModalWidget()->close(); });
  EXPECT_EQ(qt.ask({QStringLiteral("Продолжить?"), QString(), Buttons::YesNoCancel}), Answer::Cancel);
  // A wait window that does not wait returns at once.
  qt.wait(QStringLiteral("Ждите..."), 0.1, true);

  // The progress window offers "Отмена" where the caller allows it, and a press stops the work.
  auto p = qt.progress(QStringLiteral("Резервное копирование"), QStringLiteral("Добавление в архив файла: "), 10, true);
  EXPECT_TRUE(p->step(1));
  QProgressDialog* dialog = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* d = qobject_cast<QProgressDialog*>(w)) dialog = d;
  ASSERT_NE(dialog, nullptr);
  auto* cancel = dialog->findChild<QPushButton*>();
  ASSERT_NE(cancel, nullptr);
  EXPECT_EQ(cancel->text(), QStringLiteral("Отмена"));
  cancel->click();
  EXPECT_FALSE(p->step(2));
  EXPECT_TRUE(p->cancelled());
  p->finish();
  auto fixed = qt.progress(QStringLiteral("Проверка"), QString(), 3, false);
  EXPECT_TRUE(fixed->step(1));
}

// The right click runs its work once per click, only while the button is enabled; the left click
// stays the button's own, and the button opens no context menu.
TEST(Forms, RightClickOfAButton) {
  QWidget w;
  int left = 0, right = 0, menus = 0;
  QPushButton* b = button(&w, QStringLiteral("Command1"), QStringLiteral("Импорт"), [&] { ++left; });
  w.setContextMenuPolicy(Qt::CustomContextMenu);
  QObject::connect(&w, &QWidget::customContextMenuRequested, [&] { ++menus; });
  onRightClick(b, [&] { ++right; });
  w.show();
  QTest::mouseClick(b, Qt::RightButton);
  QTest::mouseClick(b, Qt::LeftButton);
  QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(1, 1), b->mapToGlobal(QPoint(1, 1)));
  QApplication::sendEvent(b, &menu);
  EXPECT_EQ(right, 1);
  EXPECT_EQ(left, 1);
  EXPECT_EQ(menus, 0);
  b->setEnabled(false);
  QTest::mouseClick(b, Qt::RightButton);
  EXPECT_EQ(right, 1);
}
