// The data version installation `nvers06` and the classifier package installation `filcop`.
//
// `nvers06` lays a version archive "F<year>.zip" of the administrator folder over the year's
// database tree, refreshes the program folder's structure package "N0000.zip" and caption
// dictionary "TNAIM.DBF", and reminds the administrator of a database on a local disk to
// correct the structure when a newer structure package has arrived. `filcop` lays the
// classifier package "fin.zip" over the year folder by its copy list `fincop.dbf`.
//
// Several workstations may start at once: the version archive is claimed by renaming it to a
// name of this process ("F2015.zip.<host>-<pid>.inst"), held open under the table engine's
// "opened" lock, so exactly one of them installs it. It is copied into the database tree only
// after it was unpacked whole, and erased then; an archive that cannot be unpacked gets its
// name back and stays for the administrator. A claim whose lock is free and which is older
// than five minutes was left by a workstation that died: the next one takes it over. Every file copied replaces its target by
// a new file written beside it and renamed over it, so a failure (a file held elsewhere) leaves
// the old content; such failures inside the database tree are passed over, as the next
// version brings the file again.
//
// The year folder is the nearest folder upwards from the database folder whose name ends with
// the year. Copy-list rows stay inside it: a target sub-folder with "..", a drive or a leading
// separator, and a relative source leaving "fin\", are refused (their `res` stays blank).
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>

namespace orve::versions {

// A file counts as newer than another when its date is later, or when the dates are equal and
// its time in hours and minutes is later; seconds are not compared.
bool newerFile(const QDateTime& a, const QDateTime& b);
// The same for two real files; false when `a` is missing; true when only `b` is missing.
bool newerFileAt(const QString& realA, const QString& realB);

// The stored year folder (with its backslash) of a stored database folder, or "" when no
// folder on the way up ends with `year`.
QString yearFolderOf(const QString& dbFolder, const QString& year);

// The sixteen sub-folders of a version archive, in the order they are handled.
const QStringList& versionFolders();

// Replaces the real file `to` by a copy of `from` (modification time kept), written beside it
// and renamed over it. False, and `to` as it was, on failure; `error` gets errno then.
bool copyOver(const QString& from, const QString& to, int* error = nullptr);

struct NversHooks {
  // True when the real folder lies on a fixed local disk (no nfs, cifs/smb or fuse file system,
  // no removable medium mounted below /media or /run/media; an unknown one counts as network).
  std::function<bool(const QString& realFolder)> localDisk;
};
NversHooks& nversHooks();
bool onLocalDisk(const QString& realFolder);

// The structure-correction reminder.
inline constexpr const char* kStructureReminder = "Выполните в меню <Cервис> <Корректировку структуры базы данных> .";

void nvers06();
void filcop();

}  // namespace orve::versions
