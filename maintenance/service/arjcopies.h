// The ARJ copies of the open database (`puth`, container `grptbc`) in its Copy folder.
//
// copybas: one archive a day, Copy\<folder><MMDD>.arj, where <folder> is the database
// folder's name with the four-digit working year shortened to its last two digits (F2023 on
// 5 March: F230305.arj); the folder's own files, then ISPOL and PLATPOR, without *.arj, *.tbk
// and *.bak. Runs of one day add to the same archive. No lock is taken.
//
// arjcopy: a copy rotating over Copy\vbdbf1.arj … vbdbf5.arj, made only while this
// workstation holds the container exclusively (nobody else in the database): the first
// missing slot, none when a slot of today comes first, otherwise the oldest (the lower number
// among equally old ones). The new copy is written under a temporary name in Copy and renamed
// over the slot only after all four archiver runs ended well, so a failure leaves the slot's
// old copy as it was. Every run that got the container adds a row to the journal protcop.dbf
// beside the container (klient, dat, tim, im: the slot written, empty when none) and rewrites
// protcop.txt from it (CP1251, one line a row). The last run, of the container's own files,
// comes after every table and the container have been closed.
#pragma once

#include <QDate>
#include <QString>
#include <QTime>

namespace orve::service {

// The stored path of copybas's archive for today.
QString copybasArchive(const QDate& today = QDate::currentDate());
// True when the copy was made (the notice "Создана копия …"); false after the failure notice.
bool copybas(const QDate& today = QDate::currentDate());

enum class ArjcopyResult {
  Written,     // the slot was written, journalled and told
  NotToday,    // a slot of today: no copy, journalled and told
  Failed,      // the archiver failed: journalled with an empty slot, the failure told
  NoArchiver,  // no arj: told, nothing journalled
  InUse,       // the container could not be had exclusively (or is no `budget`): nothing at all
};
ArjcopyResult arjcopy(const QDate& today = QDate::currentDate(), const QTime& now = QTime::currentTime());

// The journal's stored paths, beside the container.
QString protcopTable();
QString protcopText();

}  // namespace orve::service
