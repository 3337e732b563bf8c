// "Архив данных" of the journals page: the postings of `td01` for the period `ndr` to `kdr`,
// every field with the organisation's name, in a browse with the record tool bar. Journal 8
// opens the same extract narrowed to the counterparty and expense code of an act row.
//
// What is written, and when:
// - The marks (a chief administrator's database from 2018: the postings that the conversion by
//   orders 255н and 65н deals with) are a set of record numbers held by the open extract. They
//   reach the decorator through the rule relation "metki" and show in the column of `krn`; the
//   stored `krn` (a lower budget's code, by which the register save deletes postings) is never
//   touched. Outside the editing mode `td01` is only read.
// - The editing mode (Ctrl+Q just before the button, administrator only): `td01` is held
//   exclusively for the whole browse, so no other workstation reads or writes it meanwhile.
//   The browse edits a copy of the shown postings in the workstation folder (`qarh.dbf`, the
//   record numbers of `td01` kept beside it); when the browse closes, the changed, deleted,
//   recalled and appended rows go into `td01` in one transaction under its file lock. A failure
//   rolls all of it back and says so; a workstation killed while browsing leaves `td01` as it
//   was, one killed while writing leaves a journal that the next opener rolls back.
//   When `td01` cannot be had exclusively the extract opens read-only, as for any other role.
#pragma once

#include <QDate>
#include <QSet>
#include <QString>
#include <functional>
#include <set>
#include <vector>

#include "platform/dbf/dbf.h"

namespace orve::ui {
class BrowseWindow;
}

namespace orve::books::journals {
struct JournalsPage;
}

namespace orve::books::journals::extract {

inline const char* kTitle = " Выписка из архива";
inline const char* kActTail = ". Серые стр.-ручной ввод. Жир.шрифт-без трансфертов.";
inline const char* kNotWritten = "Изменения в архиве данных не записаны. ";
inline const char* kUnavailable = "Архив данных недоступен. ";

// An act row of journal 8 under the right mouse button.
struct ActRow {
  QString account;   // `ЛС`: the counterparty's `nrs` + `nomb`, 23 characters
  QString code;      // `КБК`: the expense code string
  QString transfer;  // `Код_т`: carried for the caller; the extract does not narrow by it, since
                     // the postings of that code without a transfer code are the ones it shows bold
  bool month = false;  // the column under the cursor is a month column ("МЕС_"): only `kdr`'s month
};

// ---- Marks ----

struct MarkRules {
  bool on = false;         // marks are taken at all
  bool outdated = false;   // 2018 without the rows of order 255н: the wait message, no marks
  QSet<QString> totals;    // total KOSGU codes marked "+" (st begins with "1", it_str, imdop "+")
  QSet<QString> groups;    // first two characters of every st marked "+"
};
// The rules of a database of kind `vidbud` and year `year` from the KOSGU classifier (nullptr:
// none, so nothing is marked).
MarkRules markRules(const QString& vidbud, int year, DbfTable* tsp14);
// Whether the posting is marked: a revenue side on a total KOSGU code marked "+", or account 205
// whose group disagrees with the KOSGU group of the other account.
bool marked(const DbfRecord& r, const MarkRules& m);

// ---- Rows ----

// The expense code string of a posting's side (`rk`, one blank, `rasdr`, `cst`, `cstv`, the
// sub-kind, `st`, at the fields' widths; the credit side with the suffix "1"). The sub-kind is
// the whole `pvid` when `wholeSubKind` ("с ПВР"), else its first three characters.
QString codeString(const DbfRecord& r, bool credit, bool wholeSubKind);
// The act row's condition: either side's code string equals `КБК` (without "с ПВР" also in the
// act's own form, which leaves `pvid` out) and `nrs` + `nomb` equals `ЛС` (trailing blanks not
// significant); for a month column only `kdr`'s month.
bool matchesAct(const DbfRecord& r, const ActRow& a, bool wholeSubKind, const QDate& kdr);
// The browse name: "vis_ar" for an act row, "pros0" in a chief administrator's database, else "prosm".
QString browseName(const QString& vidbud, bool act);
// " Выписка из архива за период с dd/mm/yyyy по dd/mm/yyyy", for an act row on a month column
// " Выписка из архива за " + the month of `kdr`, and for an act row the tail on grey and bold rows.
QString title(const QDate& ndr, const QDate& kdr, const ActRow* act);

// ---- Editing ----

// Whether Ctrl+Q before the button opens the editing mode for the session's access code.
bool editingAllowed(bool ctrlQ, const QString& access);
// Copies the rows `recnos` of `td01` (marked deleted or not) into a new table at `copyReal`.
void copyRows(DbfTable& td01, const std::vector<uint32_t>& recnos, const QString& copyReal);
// Writes what the copy changed into `td01` in one transaction under its file lock: row i of the
// copy is record `recnos[i-1]` of `td01`; rows beyond them are appended (unless deleted again).
// Returns the number of postings written; throws orve::Error with nothing written.
int writeBack(DbfTable& td01, DbfTable& copy, const std::vector<uint32_t>& recnos);

// ---- The extract ----

// The state of the open extract that its decorator and the tests read.
struct View {
  QString name;
  bool editing = false;
  std::vector<uint32_t> rows;  // record numbers of `td01` shown
  std::set<uint32_t> marks;    // record numbers of `td01` marked
};
// The open extract, nullptr when none.
const View* openView();

// The click of `Command18`: `ctrlQ` when the last key before it was Ctrl+Q. Ends when its
// browse closes.
void arhiv(bool ctrlQ);
// Journal 8's right click on an act row: the extract of that counterparty and code, read-only,
// over the act's browse and with its tool bar; the act is current again afterwards.
void forActRow(const ActRow& row);
// Runs once as the extract's browse shows its first rows; tests drive it here.
std::function<void(ui::BrowseWindow&)>& viewOpened();

// "journal.Command18" in the command registry, and Ctrl+Q remembered on the page.
void registerExtract();
void wireExtract(JournalsPage& p);

}  // namespace orve::books::journals::extract
