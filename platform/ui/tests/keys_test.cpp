// Key codes, bindings by scope, and protected fields driven by real key events.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

#include "platform/ui/forms.h"
#include "platform/ui/events.h"
#include "platform/ui/interaction.h"
#include "platform/ui/keys.h"

using namespace orve::ui;

TEST(Keys, CodesOfTheKeysThatEndAnEdit) {
  struct Case {
    int key;
    Qt::KeyboardModifiers mods;
    int code;
  };
  const Case cases[] = {
      {Qt::Key_W, Qt::ControlModifier, 23}, {Qt::Key_Escape, {}, 27}, {Qt::Key_Return, {}, 13},
      {Qt::Key_Enter, Qt::KeypadModifier, 13}, {Qt::Key_Tab, {}, 9}, {Qt::Key_Backtab, Qt::ShiftModifier, 15},
      {Qt::Key_End, Qt::ControlModifier, 23}, {Qt::Key_F1, {}, 28}, {Qt::Key_F2, {}, -1}, {Qt::Key_F12, {}, 134},
      {Qt::Key_Y, Qt::ControlModifier, 25}, {Qt::Key_Shift, Qt::ShiftModifier, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(keyCode(c.key, c.mods), c.code) << c.key;
  EXPECT_EQ(keyCode(0x0416, {}, QStringLiteral("Ж")), 0xC6);  // cp1251 byte of the letter
}

TEST(Keys, InnermostScopeWinsAndUnbindGivesTheEarlierBindingBack) {
  QWidget window;
  auto* inner = new QLineEdit(&window);
  auto* other = new QLineEdit(&window);
  new QVBoxLayout(&window);
  window.layout()->addWidget(inner);
  window.layout()->addWidget(other);
  showActive(window);
  QStringList ran;
  KeyBindings global;
  KeyBindings outer(&window);
  KeyBindings near(inner);
  global.bind(Qt::Key_F1, [&] { ran << "help"; });
  outer.bind(Qt::Key_F1, [&] { ran << "form"; });
  near.bind(Qt::Key_F1, [&] { ran << "pick"; });
  pressKey(inner, Qt::Key_F1);
  pressKey(other, Qt::Key_F1);
  near.bind(Qt::Key_F1, [&] { ran << "card"; });
  pressKey(inner, Qt::Key_F1);
  near.unbind(Qt::Key_F1);
  pressKey(inner, Qt::Key_F1);
  near.unbind(Qt::Key_F1);
  outer.clear();
  pressKey(inner, Qt::Key_F1);
  EXPECT_EQ(ran, (QStringList{"pick", "form", "card", "pick", "help"}));
  EXPECT_EQ(lastKey(), 28);
  EXPECT_TRUE(global.trigger(Qt::Key_F1));
  EXPECT_FALSE(outer.trigger(Qt::Key_F1));
}

// A form's Esc bound outside editors runs from its fields and from a grid, but a cell being
// typed into keeps the key: Esc there drops the typing and the form stays.
TEST(Keys, ABindingOutsideEditorsLeavesTheKeyToACellEditor) {
  QWidget window;
  auto* field = new QLineEdit(&window);
  auto* grid = new QTableView(&window);
  QStandardItemModel model(2, 1);
  model.setItem(0, 0, new QStandardItem(QStringLiteral("было")));
  grid->setModel(&model);
  new QVBoxLayout(&window);
  window.layout()->addWidget(field);
  window.layout()->addWidget(grid);
  showActive(window);
  int ran = 0;
  KeyBindings form(&window);
  form.bindOutsideEditors(Qt::Key_Escape, [&] { ++ran; });
  pressKey(field, Qt::Key_Escape);
  EXPECT_EQ(ran, 1);
  grid->setFocus();
  grid->setCurrentIndex(model.index(0, 0));
  pressKey(grid, Qt::Key_Escape);
  EXPECT_EQ(ran, 2);
  grid->edit(model.index(0, 0));
  auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
  ASSERT_NE(editor, nullptr);
  ASSERT_NE(editor, field);
  editor->setText(QStringLiteral("стало"));
  pressKey(editor, Qt::Key_Escape);
  EXPECT_EQ(ran, 2);
  EXPECT_EQ(grid->indexWidget(model.index(0, 0)), nullptr);  // the editor closed
  EXPECT_EQ(model.item(0, 0)->text(), QStringLiteral("было"));
  EXPECT_EQ(lastKey(), 27);
  pressKey(grid, Qt::Key_Escape);
  EXPECT_EQ(ran, 3);
}

TEST(Keys, LeavingAProtectedFieldKeepsAChangeOnlyWithCtrlW) {
  struct Case {
    bool changed;
    int endKey;
    bool allowed;
    bool keep;
  };
  const Case cases[] = {{true, key::CtrlW, false, true}, {true, key::Tab, false, false}, {true, key::Enter, false, false},
                        {true, key::Esc, false, false},  {true, 0, false, false},          {false, key::Tab, false, true},
                        {true, key::Tab, true, true}};
  for (const Case& c : cases) {
    ProtectedLeave r = leaveProtected(c.changed, c.endKey, c.allowed, QStringLiteral("Нарушение права доступа."));
    EXPECT_EQ(r.keep, c.keep) << c.endKey;
    EXPECT_EQ(r.message.isEmpty(), c.keep);
  }
}

TEST(Keys, ProtectedFieldDrivenByTabAndByCtrlW) {
  ScriptedInteraction s;
  ScopedInteraction scope(s);
  QWidget form;
  auto* layout = new QVBoxLayout(&form);
  TextBox* days = textBox(&form, QStringLiteral("Text5"), QString(), QStringLiteral("10"));
  TextBox* next = textBox(&form, QStringLiteral("Text6"));
  layout->addWidget(days);
  layout->addWidget(next);
  ProtectedField* guard = protectField(days);
  QVariant kept;
  guard->onKept = [&](const QVariant& v) { kept = v; };
  showActive(form);

  // Left with Tab: the old value returns with the message.
  days->setFocus();
  QApplication::processEvents();
  days->setText(QStringLiteral("30"));
  pressKey(days, Qt::Key_Tab);
  EXPECT_EQ(days->text(), QStringLiteral("10"));
  EXPECT_EQ(lastKey(), key::Tab);
  EXPECT_TRUE(next->hasFocus());
  EXPECT_EQ(s.texts(), QStringList{QStringLiteral("Нарушение права доступа.")});
  EXPECT_FALSE(kept.isValid());

  // Another window coming up and going does not count as leaving, nor as a new start.
  days->setFocus();
  QApplication::processEvents();
  days->setText(QStringLiteral("31"));
  QFocusEvent away(QEvent::FocusOut, Qt::ActiveWindowFocusReason), back(QEvent::FocusIn, Qt::ActiveWindowFocusReason);
  QApplication::sendEvent(days, &away);
  QApplication::sendEvent(days, &back);
  EXPECT_EQ(s.texts().size(), 1);
  pressKey(days, Qt::Key_Tab);
  EXPECT_EQ(days->text(), QStringLiteral("10"));
  EXPECT_EQ(s.texts().size(), 2);

  // Left with Ctrl+W: the change stays, no message, and the register says 23.
  days->setFocus();
  QApplication::processEvents();
  days->setText(QStringLiteral("30"));
  pressKey(days, Qt::Key_W, Qt::ControlModifier);
  EXPECT_EQ(days->text(), QStringLiteral("30"));
  EXPECT_EQ(lastKey(), key::CtrlW);
  EXPECT_TRUE(next->hasFocus());
  EXPECT_EQ(s.texts().size(), 2);
  EXPECT_EQ(kept.toString(), QStringLiteral("30"));

  // A check box is guarded by its state the same way.
  QCheckBox* ts = checkBox(&form, QStringLiteral("Check1"), QStringLiteral("Терминальный режим"));
  layout->addWidget(ts);
  protectField(ts, QStringLiteral("Режим не изменён."));
  ts->setFocus();
  QApplication::processEvents();
  ts->setChecked(true);
  pressKey(ts, Qt::Key_Tab);
  EXPECT_FALSE(ts->isChecked());
  EXPECT_EQ(s.texts().last(), QStringLiteral("Режим не изменён."));

  // Enter leaves an ordinary field for the next one and is registered as 13.
  next->setFocus();
  QApplication::processEvents();
  pressKey(next, Qt::Key_Return);
  EXPECT_EQ(lastKey(), key::Enter);
  EXPECT_FALSE(next->hasFocus());
}

// A form inside the program window taken down while one of its fields has the focus: the field
// is told it loses the focus from inside its own destructor, and neither the field's leave rules
// nor a hook on its focus see that. Leaving it by Tab reaches both.
TEST(Keys, AFieldDestroyedWithTheFocusIsNotLeft) {
  ScriptedInteraction s;
  ScopedInteraction scope(s);
  QWidget window;
  auto* outer = new QVBoxLayout(&window);
  auto* form = new QWidget(&window);
  outer->addWidget(form);
  auto* layout = new QVBoxLayout(form);
  TextBox* days = textBox(form, QStringLiteral("Text5"), QString(), QStringLiteral("10"));
  TextBox* next = textBox(form, QStringLiteral("Text6"));
  layout->addWidget(days);
  layout->addWidget(next);
  protectField(days);
  int left = 0, hooked = 0;
  QObject::connect(FieldKeys::of(days), &FieldKeys::left, [&left](int) { ++left; });
  onEvent(days, QEvent::FocusOut, [&hooked] { ++hooked; });
  showActive(window);

  days->setFocus();
  QApplication::processEvents();
  days->setText(QStringLiteral("30"));
  pressKey(days, Qt::Key_Tab);
  EXPECT_EQ(left, 1);
  EXPECT_EQ(hooked, 1);
  EXPECT_EQ(s.texts().size(), 1);  // the protected field's message

  days->setFocus();
  QApplication::processEvents();
  ASSERT_TRUE(days->hasFocus());
  days->setText(QStringLiteral("31"));
  delete form;
  EXPECT_EQ(left, 1);
  EXPECT_EQ(hooked, 1);
  EXPECT_EQ(s.texts().size(), 1);
}
