// Closing a statement ("Выход") and the row commands of the command row: the carry list of
// appended rows ("F12"), "Добавить строку", and the move, deletion or copy of a statement's
// documents.
//
// The close releases the journal row taken by the opening (its date and account, kept in
// `rdvis` and `rchetis`, this workstation, today) under the journal's file lock: the row gets
// its end time, or, when the statement was empty at opening and nothing was stored, every
// field is emptied so that the next opening reuses it. Rows of other workstations and of other
// days are never touched. The working copy is then deleted, unless the last store wrote it to a
// temporary file (`opz` 1): then it is offered at the next opening.
//
// A move, a deletion and a copy run the store unchanged, so each is all-or-nothing under the
// lock of `td01`; the close that follows asks about unsaved changes when that store failed.
#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <QTime>

#include "platform/dbf/dbf.h"

namespace orve::engine {
class Cursor;
}

namespace orve::statement {

inline const char* kUnsavedQuestion = "Есть несохраненные на сервере изменения. Вернуться к выписке?";
inline const char* kNoColumn = "Не выбрана колонка";
inline const char* kCarryWait = "Перенос значения";
inline const char* kNoDateOrAccount = "Не выбрана дата или бюджетный счет";
inline const char* kMoveTitle = "ПЕРЕНОС ВЫПИСКИ.";
inline const char* kDeleteTitle = "УДАЛЕНИЕ ВЫПИСКИ.";
inline const char* kCopyTitle = "КОПИРОВАНИЕ ВЫПИСКИ.";
// The first presses ("нoвую" has a Latin "o", as users know it).
inline const char* kMoveFirst =
    "Для переноса документов по выписке задайте нoвую дату или бюджетный счёт и повторно нажмите данную кнопку. "
    "Для удаления документа задайте пустую дату. Продолжить?";
inline const char* kCopyFirst =
    "Для копирования документов по выписке задайте дату или бюджетный счёт и повторно     нажмите правой кнопкой "
    "мыши. Продолжить?";

// ---- The close ----
// The close asks first: a control sum other than the signed sum differs from the kept ones,
// or the working copy was handed over by an import and not stored since (`zappl` 1).
bool unsavedChanges(DbfTable& opinf);

enum class Released { Ended, Emptied, NotFound, NoJournal, Failed };
// The journal row of the statement opened at `dv` on `chet` by `station` today, with a blank
// end time: `timk` := `now` as hh:mm:ss, or every field emptied when its `ks`, `kc`, `ksz`
// and `kcz` are all 0. One transaction under the journal's file lock.
Released releaseJournal(const QString& journalPath, const QString& station, const QDate& today, const QDate& dv,
                        const QString& chet, const QTime& now);
// The journal row of the open statement released (`rdvis`, `rchetis`, this workstation,
// today, the current time).
Released releaseOpenStatement();
// Erases the working copy `opinf.dbf` (and its memo and tag files) unless `opz` is 1; the
// working copy must be closed. False when it was kept or could not be erased.
bool discardWorkingCopy();

// ---- Carry list ----
// The run of fields that the carry-over command adds or removes for a column whose bound field
// (or, for a computed column, control source) is `field`.
QStringList carryGroup(const QString& field);
// `list` with the group of `field` removed when its run is in it, else appended.
QString toggleCarry(const QString& list, const QString& field);
// The carried field names of `list`, lower case.
QStringList carriedFields(const QString& list);

// ---- "Добавить строку" ----
struct NewRowHeader {
  QDate dv;
  QString chet, nbank, nord;
};
// The new row: before any column command (`columnCommand` false) only the header; after one,
// the non-empty values of `current` for the fields of `list` except `DV` (no date).
DbfRecord addedRow(DbfTable& opinf, const DbfRecord* current, bool columnCommand, const QString& list,
                   const NewRowHeader& header);

// ---- Move, deletion, copy ----
QString deleteQuestion(const QString& chetFrom, const QDate& from);
QString moveQuestion(const QString& chetFrom, const QDate& from, const QString& chetTo, const QDate& to);
QString copyQuestion(const QString& chetFrom, const QDate& from, const QString& chetTo, const QDate& to);
// Appends to the working copy every posting of `td01` not marked deleted with date `dv`,
// account `chet` and bank `nbank`, with the open statement's `toDv`, `toChet`, `toNbank` and
// `rasd`/`rasd1` derived as the opening derives them. Returns the number of rows.
int appendPostings(DbfTable& td01, engine::Cursor& opinf, const QDate& dv, const QString& chet, const QString& nbank,
                   const NewRowHeader& to, int kolscst, int st);

}  // namespace orve::statement
