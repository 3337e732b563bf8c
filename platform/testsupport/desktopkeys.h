// A key pressed as the desktop delivers it: the window's shortcuts (the menu's hot keys) are
// offered the key first and take it when nothing claims it, as a real key press goes; the
// plain synthetic press of platform/ui/events.h reaches the widget directly.
#pragma once

#include <Qt>

class QWidget;

namespace orve::test {

void pressAsDesktop(QWidget* target, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

}  // namespace orve::test
