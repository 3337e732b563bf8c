// The archiving routines through which the program archives and unpacks folders:
//   add_zip  a folder tree into a new archive, with the archive filters, a progress window
//            with Esc, and the floppy split when the archive goes to drive A:;
//   zip_one  one file into an archive;
//   ext_zip  an archive, with its folders, into a folder;
//   dirall   whether every file an archiving would take can be had exclusively, i.e. no
//            other workstation holds it.
// A routine that writes an archive writes it under a temporary name beside the target and puts
// it in place only when it is complete (or stopped by the user, who then has what was added so
// far), so a failed write never costs the previous archive of that name.
//
// Questions, messages and dialogs go through the interaction layer (orve::ui); the progress
// window and the "held by another workstation" test are hooks, so tests can script them.
#pragma once

#include <QRegularExpression>

#include "maintenance/zip/zip_window.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace orve::backup {

// The archive filters: folders taken directly in the archived folder (empty: every file and
// folder at all, extensions not consulted) and extensions taken at every depth (empty: all).
// Names are compared whole and without regard to case.
struct ArchiveFilter {
  QStringList yes_dir;
  QStringList yes_ext;
};

// The filter of every database backup.
ArchiveFilter databaseFilter();

enum class ZipResult { Complete, Stopped, Failed };

struct Hooks {
  // True when another workstation (another open of the file) holds it. Default: the table
  // engine's open marker.
  std::function<bool(const QString& realPath)> heldByOther;
  // The progress window of add_zip and ext_zip. Default: the archiver's window when a
  // QApplication runs, else none.
  std::function<std::unique_ptr<zip::ZipProgressView>()> progressWindow;
  // Folder of the program, where the table `pkunzip` with the DOS unpacker would lie.
  QString programFolder;
  // Free bytes of the drive holding a real folder (the diskette of a floppy split).
  std::function<qint64(const QString& realFolder)> freeSpace;
  // Closes every table and database of the program (the container included) before the daily
  // backup reads them. Default: the session's work areas.
  std::function<void()> closeAll;
};
Hooks& hooks();

// The message of the last routine that failed (also shown to the user where the routine shows
// messages).
QString lastError();

// The folder ends with "\"; the archive path gets ".ZIP" when it does not end in ".zip". Empty
// ones are asked for. `folder` and `archive` are left as completed (for drive A: the archive
// is the temporary one).
ZipResult add_zip(int kind, QString& folder, QString& archive, const QStringList& yes_dir,
                  const QStringList& yes_ext);
bool zip_one(QString file, QString archive);
bool ext_zip(QString& archive, QString& folder);
bool dirall(const QString& folder, const ArchiveFilter& filter = {});

// The adding itself: the tree of the real folder into the real archive path, created anew.
// No dialogs and no swap; `view` may be null.
ZipResult zipFolder(const QString& realFolder, const QString& realArchive, const ArchiveFilter& filter,
                    zip::ZipProgressView* view, const QStringList& skip = {});
// Removes the files of `realFolder` whose names match `names` and whose "opened" byte no one
// holds: the temporary files of a write that was killed (a live write holds its file). Returns
// how many went.
int removeAbandoned(const QString& realFolder, const QRegularExpression& names);

// Writes into a temporary file beside `realArchive` (held while it is written; those a killed
// write left beside it are removed first) and renames it over the target when the result is
// Complete (or Stopped, when `keepStopped`); otherwise the target stays as it was.
ZipResult zipFolderReplacing(const QString& realFolder, const QString& realArchive, const ArchiveFilter& filter,
                             zip::ZipProgressView* view, bool keepStopped);

// Cuts the real archive `tempArchive` into diskette parts and copies them, with
// "Распаковать.bat", to the folder of `target` (a stored path on A:).
ZipResult floppySplit(const QString& tempArchive, const QString& target);
constexpr qint64 kFloppyPart = 1400000;

}  // namespace orve::backup
