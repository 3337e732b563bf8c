// Synthetic input for tests.
#include "platform/ui/events.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPixmap>
#include <QWidget>

namespace orve::ui {

void pressKey(QWidget* target, int key, Qt::KeyboardModifiers modifiers, const QString& text) {
  if (!target) target = QApplication::focusWidget();
  if (!target) return;
  QKeyEvent down(QEvent::KeyPress, key, modifiers, text);
  QApplication::sendEvent(target, &down);
  QKeyEvent up(QEvent::KeyRelease, key, modifiers, text);
  QApplication::sendEvent(target, &up);
  QApplication::processEvents();
}

void typeText(QWidget* target, const QString& text) {
  // With a null target the focus widget is looked up again for each character, so typing follows a
  // focus that moves on.
  for (QChar c : text) {
    // Key codes of ASCII letters and digits equal their upper-case characters: 'a' gives 65, which
    // is Qt::Key_A. Other characters except the space go with key 0 and are carried by the text
    // alone.
    int key = c.isLetterOrNumber() && c.unicode() < 128 ? c.toUpper().unicode() : 0;
    if (c == u' ') key = Qt::Key_Space;
    pressKey(target, key, Qt::NoModifier, QString(c));
  }
}

void showActive(QWidget& window) {
  window.show();
  window.activateWindow();
  QApplication::setActiveWindow(&window);
  QApplication::processEvents();
}

bool savePicture(QWidget& widget, const QString& file) { return widget.grab().save(file, "PNG"); }

}  // namespace orve::ui
