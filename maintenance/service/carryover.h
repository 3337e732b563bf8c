// The carry-over of a database into a new structure: the steps of the structure correction
// that move the data. They work on three names: the corrected folder C (the database folder),
// the structure folder S (an unpacked database of the new structure, by default C followed by
// the package folder name) and the package folder name N ("N0000", or "B0000"). C and S are
// stored Windows paths ending with a backslash; paths are compared trimmed and in upper case.
//
// Rows are carried by `appendFrom` (fields matched by name, converted to the target's type and
// width; a text cut at a narrower field is named and asked about at the end, see
// kCarryCutQuestion); each table's carry is one transaction, so a table of S either gains all the old rows
// or none. The old tables in C are only read until the write-back: a carry-over that stops or is
// killed leaves C as it was (apart from the container rebuild, which frees C's tables from a
// damaged container in one transaction, and `tgmem.dbf`, which is replaced whole).
//
// Every failure to open, append, copy or rebuild names its table on the main window's text page
// and makes the step return false, so the correction stops before the write-back; the one
// exception is a free table that is no table at all, which is named in a message box and left.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

#include "platform/dbf/dbf.h"

namespace orve::engine {
class Container;
}

namespace orve::service {

struct CarryFolders {
  QString c;  // the corrected folder
  QString s;  // the structure folder
  QString n;  // the package folder name
  int year = 0;    // the working year
  QString access;  // the access code
};

// The list windows, replaceable by tests. Unset: an editable browse in the main window (nothing
// shown without one; Ctrl+T marks a row left out); a row marked deleted in the free-table list
// is left out.
struct CarryHooks {
  std::function<void(DbfTable& list, const QString& title)> list;
};
CarryHooks& carryHooks();

inline constexpr const char* kContainerListTitle = "Таблицы базы данных";
inline constexpr const char* kFreeListTitle = "Свободные таблицы";

// The tables of `container` as stored paths below `folder` (the container's folder as stored),
// upper case; without names holding "DIR" or "BD.DBF", and before 2009 "TPLAT".
QStringList containerList(engine::Container& container, const QString& folder, int year);
// The tables of C, C's PLATPOR and C's ISPOL as stored paths, upper case, without the names the
// lists leave out and without the paths of `containerList`.
QStringList freeList(const QString& c, const QStringList& containerList, int year);

// The lists: both made anew in the workstation folder (`dir2.dbf`, `dir1.dbf`, one field `fiel`
// C(100)) from the old container `basebdg` and the folder C, shown, and read back.
struct CarryLists {
  QStringList container, free;
  bool ok = true;
};
CarryLists carryLists(const CarryFolders& f);

// The container rebuild, for the rebuild codes only (false without doing anything otherwise):
// the old catalogue's relations and tags dropped, its tables freed with their files kept, the
// container's ".dcx" and the ".cdx" files of its folder erased. False when something failed.
bool rebuildContainer(const CarryFolders& f, const QStringList& freeTables);

// Every table of S's container takes the rows of its namesake in C; the old paths carried are
// added to `carried`.
bool carryContainerTables(const CarryFolders& f, QStringList& carried);
// The workstation record `tgmem.dbf` of the folder above S carried into S's and copied back.
bool carryStationRecord(const CarryFolders& f, QStringList& carried);
// The loose files copied from C into S.
bool carryLooseFiles(const CarryFolders& f);
// The free tables: carried into their counterparts in S, or copied there whole (without a last
// field RABPOLE); paths in `carried` are left out.
bool carryFreeTables(const CarryFolders& f, const QStringList& freeTables, const QStringList& carried);

// The lists, the container rebuilt where the access code asks it, the container's tables, the
// workstation record, the loose files and the free tables, in that order; false when any of
// them failed (the correction then stops).
bool carryover(const CarryFolders& f);

// After the write-back: the monthly report files of C's ispol re-created from their patterns
// with their rows carried back; each file is built beside the old one and renamed over it.
bool reshapeMonthlyFiles(const QString& c);
inline constexpr const char* const kMonthlyPatterns[][2] = {
    {"raif", "raifo"}, {"raifs", "raifos"}, {"f50", "f50"}, {"f51", "f51"}};

// At the end, before 2016: the kinds of postings `prd` and `prk` of `td01` from the first row
// of `tsp4` with their debit and credit account, in one transaction.
bool refreshPostingKinds(const QString& c, int year);

// The container tables and the free tables are carried under a progress window; stopping it
// ends the step after the table in work, the step then fails (the correction stops before the
// write-back, C as it was).
inline constexpr const char* kCarryStopped = "Перенос данных прерван.";

// Texts longer than their field in the new structure are cut; the carry-over names each such
// field (table, field, its widths, the rows cut) on the page and, at its end, in a question
// (No preselected) whose No stops the correction before the write-back.
inline constexpr const char* kCarryCutQuestion = "При переносе в новую структуру обрезаны значения полей:";
inline constexpr const char* kCarryCutGoOn = "Продолжить корректировку структуры?";

inline constexpr const char* kDamagedTable = "Файл %1 разрушен и должен быть удалён.  ";

}  // namespace orve::service
