// The path layer. Stored paths are Windows paths ("C:\F2015\budget.dbc", "ispol\kg01.dbf"):
// either separator, any letter case. resolve() turns one into a real path on this machine by
// looking every component up without regard to case; toStored() writes a real path back.
// A drive root stands for the root of the installation unless that drive is assigned a folder.
// All file access of the system goes through here.
//
// A stored path never leads out of the installation, whatever a table or a settings file holds:
//   "C:\x" lies in the root (or in the folder of an assigned drive), "\x" and a network share
//   "\\server\share\x" lie in the root; ".." goes up no higher than that folder;
//   a real path "/x" (how the program keeps a folder it was given outside the root, such as the
//   workstation folder) is taken only inside the root, an assigned drive's folder or a folder
//   let in by allowFolder(); any other is refused;
//   a relative path goes from the current folder, ".." no higher than the area holding it;
//   a symbolic link on the way is followed only when it leads to a place inside that folder.
// A refusal is an orve::Error "Путь выходит за пределы папки установки" naming the stored path.
#pragma once

#include <QString>

namespace orve::paths {

// An empty folder leaves the path layer without a root: every real path is taken as it stands.
void setInstallRoot(const QString& dir);
QString installRoot();
// Gives a drive letter its own folder (the floppy drive A: of the backups, say); empty clears it.
void setDrive(QChar letter, const QString& folder);
bool driveAssigned(QChar letter);
// Lets real paths inside `real` be used (the workstation folder named by the launcher, say).
// setInstallRoot() forgets these folders.
void allowFolder(const QString& real);
// True when the real path, links followed, lies in the installation (the root, a drive's folder
// or a folder let in by allowFolder()).
bool insideInstallation(const QString& real);

// True for "C:\x", "c:x", "\x", "/x" and "\\server\share".
bool isAbsoluteStored(const QString& stored);
// The real path. Relative paths are taken from the current folder. Components that do not exist
// are kept as written, so the result can be used to create a file. Throws orve::Error for a
// path that would lead out of the installation (see above).
QString resolve(const QString& stored);
// Resolves `name` inside the real folder `dir` (case-insensitive lookup of each component):
// ".." stops at `dir`, and a symbolic link leading out of `dir` is refused (orve::Error).
QString resolveIn(const QString& dir, const QString& name);
// The lookup of a name that must name a file below `dir` (a report form, a template): refused
// with orve::Error naming `name` when it has a drive, begins with a separator or holds "..".
QString nameIn(const QString& dir, const QString& name);
// Back to the stored form: inside the installation root the drive "C:" and backslashes; outside
// it the real path as it stands (which resolve() takes only inside an area of the installation).
QString toStored(const QString& real);
// A folder the user chose in a folder dialog ("Обзор"), as the workstation's own settings keep
// it, with its closing separator: inside the root its stored form; outside it (a removable disk,
// a mounted share) the real path as chosen, let in by allowFolder(). Only for the workstation's
// own choices: a real path read from a shared table stays refused.
QString chosenFolder(const QString& real);
// A folder chosenFolder() gave, read back from the workstation's own settings, let in again (a
// real path by allowFolder(); a stored one needs nothing).
void allowChosen(const QString& stored);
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
// A path as messages, window titles and wait windows show it: the real path on this machine
// for a stored absolute path ("C:\F2015\budget.dbc"), a real or relative path as it stands, and
// a path the layer refuses as it was written. Files and tables keep the stored form.
QString shown(const QString& path);
// A stored folder, blanks trimmed, with its trailing separator (a backslash where it had none, a
// slash for a real path); empty stays empty.
QString withSlash(const QString& folder);

// While one lives, the lookups of this thread that miss an exact name list each folder once and
// remember what they found, and a name they do not find is remembered as the caller will create
// it, so a later name differing from it only in case leads to the same file. An unpacking of
// many members into one folder so costs one listing, not one per member. Only for a step that
// alone writes the folders it resolves in while it runs (an extraction).
class ListingCache {
 public:
  ListingCache();
  ~ListingCache();
  ListingCache(const ListingCache&) = delete;
  ListingCache& operator=(const ListingCache&) = delete;

 private:
  bool owner_;  // the outermost of nested ones keeps the listings
};

}  // namespace orve::paths
