// What the parts of the classifier's edit cycle share (the opening and confirmation, the append
// step, the lookup): the key of a row, the work tables `qv`/`qe`, and the row the cycle began on.
#pragma once

#include <QString>
#include <cstdint>
#include <functional>

#include "platform/dbf/dbf.h"

namespace orve::shell {
class Browse;
class bcbrwtoolbar;
}
namespace orve::ui {
class BrowseWindow;
}

namespace orve::refdata::edit {

// The value of the browser's key expression `pole` on a row, trailing blanks cut.
QString keyOf(const DbfTable& t, const DbfRecord& r);
// The stored path of work table `n` ("e", "v") in the workstation folder.
QString workPath(const QString& n);
// Closes work table `n` and erases its files.
void dropWorkTable(const QString& n);
// Selects the classifier's work area (`basa`) again.
void reselect();

// The record tool bar as the cycle has it: undo, delete, append and choice enabled, the viewing
// buttons (find, Excel, print, navigation, exit, filter, sorts) disabled. Moves of the cursor
// refresh the navigation buttons, so this is set again after each step that moves it.
void cycleButtons(shell::bcbrwtoolbar* bar);

// Windows the cycle opens inside the classifier browse (the append browse, the lookup's lists):
// runs once each has opened. Tests drive them here.
std::function<void(ui::BrowseWindow&)>& nestedOpened();
// Shows a window in the main window's working area until it ends (nothing without one).
void runNested(ui::BrowseWindow& w);

}  // namespace orve::refdata::edit
