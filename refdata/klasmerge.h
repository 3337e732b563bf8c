// The classifier update merge: an update file `nvers\<TABLE>V.dbf` of the database folder,
// delivered with the yearly version package, is applied to the classifier by key when the
// administrator opens it from the menu and agrees.
//
// The update file's rows are instructions: a row not marked deleted overwrites (or adds) the
// row of its key, a row marked deleted deletes it. Every row the merge touches shows a marker
// in `klient` while the browse is open ("*изм. ", "*новый", "*ош. удаления", each followed by
// three blanks and the stamp); closing the browse leaves only the stamp, except where a
// deletion was refused.
//
// All of one merge is one transaction under the classifier's file lock, and the update file
// leaves `nvers` only after the commit: a merge killed halfway leaves the classifier as it was
// (the next open of the folder rolls it back) and the file still waiting. The copy of the
// update file beside the classifier ("<table>V.dbf") tells the closing step that a merge ran.
#pragma once

#include <QString>
#include <vector>

#include "platform/dbf/dbf.h"
#include "platform/engine/container.h"
#include "platform/engine/cursor.h"

namespace orve::refdata {

struct MergeSettings {
  QString vvvrkr;        // chief administrator, 3 characters ("000" when the setting is empty)
  QString vvvel;         // budget element, 2 characters
  QString stamp;         // this workstation's change stamp
  QString previousTsp2n; // real path of last year's tsp2n.dbf; empty when there is none
};

struct MergeCounts {
  int changed = 0, added = 0, deleted = 0, refused = 0;
};

// Markers written into `klient`.
QString mergeMarker(const QString& marker, const QString& stamp);

// Applies the update rows to the classifier `table` (upper case) open in `c`, keyed by
// `keyExpression`. `container` checks deletions (nullptr: none refused). One transaction under
// the file lock; throws orve::Error (FileInUse when another workstation holds a row or the
// file) with nothing changed.
MergeCounts applyUpdate(const QString& table, engine::Cursor& c, const QString& keyExpression, DbfTable& update,
                        const MergeSettings& s, engine::Container* container);

// Closing: in every row (deleted ones included) "***", "*новый" and "*изм. " become a blank
// and `klient` is trimmed; "*ош. удаления" stays. One transaction under the file lock.
int stripMarkers(DbfTable& t);

// The real paths of the update file of a table in the database folder and of its copy beside
// the classifier's file.
QString updateFilePath(const QString& table);
QString updateCopyPath(const QString& classifierPath);

// The browser's steps, on the classifier it has open (shared state `basa`, `rbasa`, `pole`):
// the merge at opening when its conditions hold, the removal of the markers at closing.
void klassifMerge();
void klassifStripMarkers();

}  // namespace orve::refdata
