// The administrator's list of databases planbasb.dbf: a free table of six fields (nputh ngod
// pri dost PROGRN oputh) in the administrator folder, shared by every workstation.
//
// `nputh` is the database's path below the installation root: the container file for the
// organising body's own database ("F2015\budget.dbc"), the sub-folder with its trailing
// backslash for the others ("F2015\2_GRBS\"). A row's database path is this workstation's
// installation root followed by `nputh` (and "budget.dbc" when `nputh` lacks it).
//
// Building the list keeps it in that layout: a list of another layout (or without rows) is
// written anew with its rows kept by field name, rows with an empty `nputh` go, and rows marked
// deleted are dropped by writing the list anew. Every rewrite is a new file swapped in, done
// only while no other workstation holds the list open; otherwise the list stays as it is and
// the next building tries again. The note `pri` carries one leading "?" while the row's
// database cannot be found.
#pragma once

#include <QString>
#include <cstdint>
#include <vector>

namespace orve::workstation {

struct ListRow {
  uint32_t recno = 0;
  bool deleted = false;
  QString nputh, ngod, pri, dost, progrn, oputh;  // without trailing blanks
};

// The rows of the list in physical order (empty when it cannot be read).
std::vector<ListRow> readList(const QString& listReal);
// `nputh` with "budget.dbc" appended when it does not name the container.
QString rowContainer(const QString& nputh);
// The database path of a row under `root`.
QString rowPath(const ListRow& row, const QString& root);
// Index of the first row (not deleted) that stands for `container` under `root`; -1 for none.
int rowOf(const std::vector<ListRow>& rows, const QString& container, const QString& root);

// Steps of the building that touch only the file: the layout, empty paths, deleted rows and
// the availability marks. `root` fills empty `oputh` of rows carried into a new layout and
// prefixes `nputh` for the marks. False when the list is missing and could not be made (the
// administrator folder is missing, say).
bool buildListFile(const QString& listReal, const QString& root);

// Appends a row; false when the list cannot be written.
bool appendRow(const QString& listReal, const ListRow& row);
// Writes `ngod` of record `recno`.
bool setYear(const QString& listReal, uint32_t recno, const QString& year);

}  // namespace orve::workstation
