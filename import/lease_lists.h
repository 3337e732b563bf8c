// The lists of the lease steps shown in the program's window: each over a work table of the
// workstation folder, opened in a work area of its own (current while it is shown, so the
// record tool bar's Excel button takes its rows) and closed after, the area current before
// current again.
#pragma once

#include <QString>

#include "platform/ui/browse.h"

namespace orve::import::lease {

// A read-only list with a record tool bar of its own docked at the bottom: the navigation,
// the sorts, the search and "Передача в Excel" (append mode, delete, add row, end of view,
// filter, column sum, print and save hidden); the tool bar is released with the list, and the
// Esc that ended it is not left as the last key (it refuses nothing).
void showWithExcel(const QString& path, ui::BrowseSpec spec);
// An editable list (values typed, rows appended and marked deleted) acted on by the record tool
// bar of the browse below it, which stays that browse's once the list is left.
void showEditable(const QString& path, ui::BrowseSpec spec);

}  // namespace orve::import::lease
