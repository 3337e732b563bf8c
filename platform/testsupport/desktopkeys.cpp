/*
 * Sends a key click to the given widget, else the focused one, and processes the events that
 * follow.
 */
#include "platform/testsupport/desktopkeys.h"

#include <QApplication>
#include <QTest>
#include <QWidget>

namespace orve::test {

void pressAsDesktop(QWidget* target, Qt::Key key, Qt::KeyboardModifiers modifiers) {
  if (!target) target = QApplication::focusWidget();
  if (!target) return;
  QTest::keyClick(target, key, modifiers);
  QApplication::processEvents();
}

}  // namespace orve::test
