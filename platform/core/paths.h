// The path layer. Stored paths are Windows paths ("C:\F2015\budget.dbc", "ispol\kg01.dbf"):
// either separator, any letter case. resolve() turns one into a real path on this machine by
// looking every component up without regard to case; toStored() writes a real path back.
// A drive root stands for the root of the installation unless that drive is assigned a folder.
// All file access of the system goes through here.
#pragma once

#include <QString>

namespace orve::paths {

void setInstallRoot(const QString& dir);
QString installRoot();
// Gives a drive letter its own folder (the floppy drive A: of the backups, say); empty clears it.
void setDrive(QChar letter, const QString& folder);
bool driveAssigned(QChar letter);

// True for "C:\x", "c:x", "\x", "/x" and "\\server\share".
bool isAbsoluteStored(const QString& stored);
// The real path. Relative paths are taken from the current folder. Components that do not exist
// are kept as written, so the result can be used to create a file.
QString resolve(const QString& stored);
// Resolves `name` inside the real folder `dir` (case-insensitive lookup of each component).
QString resolveIn(const QString& dir, const QString& name);
// Back to the stored form: inside the installation root the drive "C:" and backslashes.
QString toStored(const QString& real);
// Joins a stored folder and a name with a backslash, adding one where it is missing.
QString joinStored(const QString& folder, const QString& name);
// Folder part with a trailing separator, file name, name without extension, extension (no dot).
QString folderOf(const QString& path);
QString fileName(const QString& path);
QString baseName(const QString& path);
QString extension(const QString& path);
// Replaces (or adds) the extension of a stored or real path.
QString withExtension(const QString& path, const QString& ext);
bool exists(const QString& stored);
// The real path of a stored path: resolve() under the short name the routines use.
inline QString real(const QString& stored) { return resolve(stored); }
// A stored folder, blanks trimmed, with its trailing separator (a backslash where it had none);
// empty stays empty.
QString withSlash(const QString& folder);

}  // namespace orve::paths
