// The daily rotating backup: five slots Copy\vdbf1.zip … vdbf5.zip in the database folder, at
// most one backup a day, written only when no other workstation has the database open, each
// new one in place of the oldest. With an archive name, one backup into that archive instead
// (the copies kept before a table check or a structure correction).
//
// The backup is written under a temporary name in Copy\ and renamed over the slot only when
// complete; a failed or stopped write leaves the slot's previous backup as it was and shows a
// notice that does not stop the start-up. On return every table and the container are closed.
#pragma once

#include <QDate>
#include <QString>

namespace orve::backup {

// The shared values the backup reads and sets.
struct CopyState {
  QString puth;     // database folder (stored path)
  QString grptbc;   // database container (stored path)
  QString grptcp;   // set: the backup folder, puth followed by "Copy\"
  QString basebdg;  // set by the daily variant: the container
};

enum class CopyResult {
  Written,    // the backup was written
  NotNeeded,  // a backup of today exists, or the container is not `budget`
  InUse,      // another workstation has the database or one of its files
  Failed,     // not written; the notice was shown
  Stopped,    // stopped by the user; the notice was shown
};

// The daily variant with an empty `im_zip`, else the named one.
CopyResult zipcopy(CopyState& state, const QString& im_zip = QString());

// The slot the daily backup would write in the real folder `copyDir` (1..5), or 0 when a slot
// is dated `today` before any slot is missing. `slotPattern` names slot n with "%1" (the ARJ
// copies rotate the same way over "vbdbf%1.arj").
int chooseSlot(const QString& copyDir, const QDate& today, const QString& slotPattern = QStringLiteral("vdbf%1.zip"));

}  // namespace orve::backup
