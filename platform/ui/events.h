// Synthetic input for tests of forms and browses: key presses delivered as the desktop would
// (through the key dispatcher and the widgets' own handling), a window made active so that
// focus works under the offscreen platform, and a picture of a window saved for a look.
#pragma once

#include <QString>
#include <Qt>

class QWidget;

namespace orve::ui {

// Presses and releases a key at `target` (the focus widget when null), then lets events run.
void pressKey(QWidget* target, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = QString());
// Types each character of `text` into `target` as key presses.
void typeText(QWidget* target, const QString& text);
// Shows a window and makes it the active one.
void showActive(QWidget& window);
// Saves a picture of the widget as PNG; false when it could not be written.
bool savePicture(QWidget& widget, const QString& file);

}  // namespace orve::ui
