// The ARJ archiver interface: the exchange archives with the higher body, the ARJ copies of the
// database and the program version packages are made and unpacked by the external archiver.
//
// The archiver is Debian's `arj`, looked up on the PATH at every call (absolute PATH entries
// only, so an `arj` or `arj.exe` lying in a data folder or the current folder is never run). It
// is run as a child process with an argument list, never through a shell, with its default
// switches (ARJ_SW) cleared and no input, and each call waits for it to end. Any exit status
// but 0 is a failure: `arj` stores a path as given and matches names case-sensitively, so the
// layer picks the files itself (case-insensitively, as on the workstations' file systems),
// runs the archiver in the archived folder with the relative names in a list file, and leaves
// out masks that match nothing (for which `arj` would end with status 1).
//
// Extraction lists the members with our own reader first and refuses the whole archive when a
// name could reach outside the target (members.h); then `arj` extracts into a new temporary
// folder inside the target, and only after it ended with 0 are the regular files moved into
// the target, each renamed over the file it replaces. A failure leaves the target as it was.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

#include "platform/core/process.h"

class QProcess;

namespace orve::arj {

// The archiver found on the PATH (real path), or empty.
QString archiver();

struct Outcome {
  bool ok = false;
  int exitCode = -1;   // the archiver's status; -1 when it was not run
  int added = 0;       // files handed to the archiver (adding)
  QString message;     // Russian reason when not ok
  QString output;      // what the archiver printed (diagnostics)
};

// "arj a -e" archive file: the file is added without its folder (the archive created when missing).
Outcome addFile(const QString& realArchive, const QString& realFile);

// Each file added in turn with addFile; then the names the archive lists (our own reader), or
// nullopt when the archiver is missing, a run failed or the archive cannot be read.
std::optional<QStringList> addFilesListed(const QString& realArchive, const QStringList& realFiles);

// "arj a" archive base masks exclusions [-r]: the files of `realFolder` that match one of the
// masks, stored with their paths relative to it. A mask is a name pattern ("*.dbf",
// "budget.*", "*.*"), optionally behind sub-folders ("ISPOL\*.*", "ISPOL\" for all its files);
// with `recursive` the files of sub-folders match as well. Exclusions are name patterns
// ("*.arj") matched at every depth. The archive itself is never added. A selection that
// matches nothing runs nothing and is ok with `added` 0.
struct Selection {
  QStringList masks{QStringLiteral("*.*")};
  QStringList exclusions;
  bool recursive = false;
};
Outcome addFolder(const QString& realArchive, const QString& realFolder, const Selection& selection);

// "arj e" archive folder "*.*" "-y": every member into the folder without its stored path,
// existing files replaced, all or none: the members are extracted beside the folder first, and
// a file that cannot take its place leaves every file of the folder as it was. `extracted`
// gets the names written (may be null).
Outcome extractFlat(const QString& realArchive, const QString& realFolder, QStringList* extracted = nullptr);

// "arj e" archive folder <member> "-y" for the members named `fileName` (any letter case, in
// any stored folder): only those are written, into the folder without their stored path, as
// extractFlat places files. Other members are never written, whatever their names; an archive
// without such a member is ok with `extracted` empty.
Outcome extractMember(const QString& realArchive, const QString& realFolder, const QString& fileName,
                      QStringList* extracted = nullptr);

// "arj t": the archiver's own check of the archive (6 missing, 3 damaged, 9 not an archive).
Outcome test(const QString& realArchive);

// The relative names (with "/") that a selection takes from a folder, sorted; for tests and
// for callers that want to tell beforehand.
QStringList select(const QString& realFolder, const Selection& selection, const QString& realArchive = QString());

// Waiting for a started child process: orve::waitForExit (platform/core/process.h).
using orve::waitForExit;

}  // namespace orve::arj
