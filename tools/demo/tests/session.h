// The demo installation laid for a test in `root` and the session started on it as the program
// starts it: the working state cleared, the installation's root and a workstation folder
// `station` beside it, today the 20th of the month laid.
#pragma once

#include <QDir>

#include "platform/core/paths.h"
#include "platform/mem/varstore.h"
#include "shell/areas.h"
#include "shell/settings.h"
#include "shell/state.h"
#include "tools/demo/demo.h"

namespace orve::demo::test {

inline Layout laySession(const QString& root, int year, int month, bool full) {
  VarStore::global().clear();
  shell::WorkAreas::session().closeAll();
  shell::settings::reset();
  Options o;
  o.year = year;
  o.month = month;
  o.full = full;
  Layout l = lay(root, o);
  paths::setInstallRoot(root);
  QDir(root).mkpath(QStringLiteral("station"));
  shell::initState({root, root + QStringLiteral("/station")}, QDate(year, month, 20));
  return l;
}

}  // namespace orve::demo::test
