// The program's place on the desktop: the Russian texts of the toolkit's own dialogs, the
// window every dialog stands over, and where our windows open.
//
// The toolkit's standard buttons and dialogs ("Cancel", "Look in", the calendar's month and day
// names) speak the language of the translator loaded and of the default locale. Only what is
// shown follows the Russian locale: numbers, dates and names written into tables, files and
// queries are formatted locale-free by the code that writes them, never through QLocale().
//
// Without a window manager nothing maximises the main window and nothing places a new window:
// the main window takes the screen's available geometry itself, and a window of ours that
// nobody has placed opens centred on the main window rather than at the screen's corner, over
// the menu and the tool bar.
#pragma once

#include <QString>

class QWidget;
class QApplication;

namespace orve::ui {

// Loads the toolkit's Russian translation (qtbase_ru.qm from the toolkit's translations folder)
// and makes Russian the default locale of what is shown. Returns false when no translation
// was found (the dialogs then keep the toolkit's own texts).
bool installRussian(QApplication& app);

// The window a dialog should stand over: the active modal dialog, the active window, else the
// visible main window of the program (nullptr when none is shown).
QWidget* dialogParent();

// Moves `w` so that it stands centred on `over` (on the screen when `over` is null), kept
// inside the screen's available area.
void centreOn(QWidget* w, QWidget* over);

// Gives `w` the geometry of the available area of its screen (a window manager that
// maximises windows does the same; without one this is what makes the window fill the screen).
void fillScreen(QWidget* w);

// From now on every window of the program that opens without a place of its own (no move()
// before it is shown) opens centred on `main`. Installed once; menus, tool tips and the main
// window itself are left alone.
void placeWindowsOver(QWidget* main);

}  // namespace orve::ui
