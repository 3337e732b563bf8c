// Column widths of browses kept per layout name in the workstation's layout file `orvelay.ini`
// (one group per name, one width per field). Nothing is kept without a workstation folder.
#pragma once

#include <QString>
#include <map>

#include "platform/ui/browse.h"

namespace orve::shell {

// The widths kept under `name`, by field name in capitals.
std::map<QString, int> storedLayout(const QString& name);
// Keeps the widths of every field column of `w` under `name`, replacing what was kept.
void saveLayout(const QString& name, ui::BrowseWindow& w);
// Gives the columns of `w` the widths kept under `name` (columns without one keep theirs).
void restoreLayout(const QString& name, ui::BrowseWindow& w);

}  // namespace orve::shell
