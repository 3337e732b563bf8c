// Helpers the service routines share: the files of a folder found without regard to case, the
// rewrite of changed rows in one transaction, and the window of a table list.
#pragma once

#include <QString>
#include <QStringList>
#include <vector>

#include "platform/dbf/dbf.h"

namespace orve::service {

// The files of a folder (not its sub-folders), in name order.
QStringList filesOf(const QString& dir);
// The file of `dir` named `name` without regard to case; empty when there is none.
QString fileIn(const QString& dir, const QString& name);
// The sub-folder `name` of `dir` without regard to case, as it exists, else as written.
QString folderIn(const QString& dir, const QString& name);

// Writes the changed rows of `t` in one transaction: all of them, or none when anything fails
// (the error is thrown after the rollback). The journal syncs once per write, so rows a little
// apart are written as one run together with the unchanged rows between them (their bytes as
// they are): a change of every tenth posting costs a few hundred journal entries, not one for
// each posting.
void writeInOneTransaction(DbfTable& t, std::vector<DbfRecord>& rows);

// A table list in an editable browse of the main window (nothing without one), its rows marked
// deleted shown with their mark; Ctrl+T marks the current row left out, or takes it back.
void browseTableList(DbfTable& list, const QString& name, const QString& title);

}  // namespace orve::service
