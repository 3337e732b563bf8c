// Registration of the database choice with the shell: the commands "fset" (the settings form,
// argument "1" or "2"), "fadm" (the access form), "admpr" (the registration) and
// "parentStatements" (the statements of the parent body). What the choice needs of later
// layers it runs through the same registry, where an entry nobody filled names itself in a
// message: "nvers06" (the data version check), "zipcopy" (the daily backup), "bcakk" (the
// cash-expense change-over of the standard settings), "servis" (the page "Сервисные функции"
// of the settings form) and the command in `readeven` that ends the start-up's wait.
#pragma once

#include <QString>

class QWidget;

namespace orve::workstation {

void registerCommands();

// The program's main window: its caption (and maximised).
void showCaption(const QString& caption);
// The database and settings buttons of the main tool bar off (true) or on again (false), the
// background-colour button the other way round.
void mainToolBar(bool formOpen);

// The page "Сервисные функции" of the settings form open now (null when none is open): the
// command "servis", run whenever the page becomes the current page, builds its controls on it
// the first time and shows their state.
QWidget* servicePage();

}  // namespace orve::workstation
