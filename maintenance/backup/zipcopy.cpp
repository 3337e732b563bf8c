/*
 * Writes the backup of a database folder, either into one of five rotating slots or into a named
 * archive. Both ways close the tables through a hook, let dirall check the files, and end in
 * write, which turns the ZIP result into a CopyResult and shows a notice unless the archive is
 * complete. The daily way first has to pass the checks of the container and of chooseSlot.
 */
#include "maintenance/backup/zipcopy.h"

#include "maintenance/backup/archiving.h"
#include "platform/core/filelock.h"
#include "platform/core/paths.h"
#include "platform/ui/interaction.h"

#include <QDir>
#include <QFileInfo>

namespace orve::backup {
namespace {

using paths::withSlash;

QString slotName(int n) { return QStringLiteral("vdbf%1.zip").arg(n); }

// Closes everything when the routine leaves, whichever way.
struct CloseAtEnd {
  // As a destructor this also covers the early returns, and it runs after the result has been
  // computed. The hook may be unset.
  ~CloseAtEnd() {
    if (hooks().closeAll) hooks().closeAll();
  }
};

void notice(const QString& shownArchive) {
  ui::interaction().wait(QStringLiteral("Резервная копия базы данных не создана: ") + paths::shown(shownArchive), 5, true);
}

CopyResult write(const QString& puth, const QString& realArchive, const QString& shownArchive) {
  std::unique_ptr<zip::ZipProgressView> view = hooks().progressWindow ? hooks().progressWindow() : nullptr;
  ZipResult r = zipFolderReplacing(paths::resolve(puth), realArchive, databaseFilter(), view.get(), false);
  // The progress window is destroyed before the notice is shown.
  view.reset();
  if (r == ZipResult::Complete) return CopyResult::Written;
  notice(shownArchive);
  return r == ZipResult::Stopped ? CopyResult::Stopped : CopyResult::Failed;
}

}  // namespace

int chooseSlot(const QString& copyDir, const QDate& today, const QString& slotPattern) {
  int candidate = 1;
  QDate candidateDate;
  for (int n = 1; n <= 5; ++n) {
    QFileInfo fi(paths::resolveIn(copyDir, slotPattern.arg(n)));
    if (!fi.exists()) return n;
    QDate d = fi.lastModified().date();
    if (d == today) return 0;
    // The first slot sets the starting date, since candidateDate is still invalid. The strict
    // comparison keeps the lower number among equal dates: ages 4, 4, 4, 4, 4 give slot 1.
    if (n == 1 || d < candidateDate) {
      candidate = n;
      candidateDate = d;
    }
  }
  return candidate;
}

CopyResult zipcopy(CopyState& state, const QString& im_zip) {
  CloseAtEnd closeAtEnd;
  const QString puth = withSlash(state.puth);
  state.grptcp = puth + QStringLiteral("Copy\\");
  const QString copyDir = paths::resolve(state.grptcp);

  if (!im_zip.isEmpty()) {
    QString archive = im_zip;
    // A name such as "fp1227" becomes "fp1227.ZIP"; one already ending in .zip, in either case,
    // stays as it is.
    if (!archive.endsWith(QStringLiteral(".zip"), Qt::CaseInsensitive)) archive += QStringLiteral(".ZIP");
    if (hooks().closeAll) hooks().closeAll();
    if (!dirall(puth, databaseFilter())) return CopyResult::InUse;
    return write(puth, paths::resolve(archive), archive);
  }

  if (!QFileInfo::exists(paths::resolveIn(copyDir, slotName(1)))) QDir().mkpath(copyDir);  // failure shows later
  state.basebdg = state.grptbc;
  if (hooks().closeAll) hooks().closeAll();
  const QString container = paths::resolve(state.grptbc);
  if (locks::inUse(container)) return CopyResult::InUse;  // another workstation has the database
  // This test follows the one for use, so a held container gives InUse whatever its name is.
  if (paths::baseName(state.grptbc).toLower() != QStringLiteral("budget")) return CopyResult::NotNeeded;

  int slot = chooseSlot(copyDir, QDate::currentDate());
  if (slot == 0) return CopyResult::NotNeeded;
  if (hooks().closeAll) hooks().closeAll();
  if (!dirall(puth, databaseFilter())) return CopyResult::InUse;
  // The real path is for writing, the stored one only for the notice.
  return write(puth, paths::resolveIn(copyDir, slotName(slot)), state.grptcp + slotName(slot));
}

}  // namespace orve::backup
