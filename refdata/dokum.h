// The review list `dokum` of the classifier cleanup and the menu's entries into it.
//
// The list shows the run's classifier whole, marked rows among the rest in their own colour, in
// the order its kind gives. Ctrl+T sets or withdraws the mark of the current row through the
// run (so that Esc can give every row back its state from before the run); the shown fields
// can be edited, the composed ones of the expense codes cannot; Ctrl+W or the tool bar's
// choice button keeps the marks, Esc drops the kind's cleanup. No decorator and no right
// mouse marking act on it.
#pragma once

#include <QString>
#include <functional>
#include <vector>

#include "platform/ui/browse.h"
#include "refdata/cleanup.h"

namespace orve::refdata::cleanup {

QString dokumTitle();  // "Esc-отменить чистку класс. Ctrl-T-отменить чистку по строке. Ctrl-W-изменить."
// The columns of the list of a classifier, and the key expression of its order (empty: the
// order of the records).
std::vector<ui::BrowseColumn> dokumColumns(const QString& table);
QString dokumOrder(const QString& table);

// Shows the list over the run in the main window; true when it was left keeping the marks.
// Without a main window (nothing to show it in) the marks are kept as they are.
bool dokum(Run& run);

// Runs once the list shows its first rows (tests drive it here).
std::function<void(ui::BrowseWindow&)>& dokumOpened();

// The menu's commands "dnrs123" (kind "nrs", "ndnk", "chet" or "bch") and "dkod" (1 to 6) on
// the session's database, access code and workstation.
void registerCleanup();

}  // namespace orve::refdata::cleanup
