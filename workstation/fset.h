// The settings form `fset`: its frame (opening in mode "1" database choice or "2" standard
// settings, page selection, closing) and page 1, the choice of the database from the
// administrator's list, by its container file or by year, with the working month and the
// start-up option. Everything here runs without widgets; fset_form.h only wires controls to it.
//
// The form keeps its state in shared variables that stay after it closes (tgod is read later by
// the data version installation). A choice sets the shared working state of the database,
// records it in the workstation record (only when the recorded database exists), registers the
// user (`admpr`) and runs the data version check; the daily backup runs when the form closes
// after a choice of an existing container.
#pragma once

#include <QString>
#include <cstdint>
#include <functional>

#include "platform/mem/varstore.h"

namespace orve::workstation {

// ---- Form state ----
inline Var<int> f_ipa{"f_ipa"};    // page selected last, 0 before any
inline Var<int> sblok{"sblok"};    // `blokirovka` at opening
inline Var<QString> tbas{"tbas"};  // container shown as the current database
inline Var<QString> tadm{"tadm"};  // administrator folder shown
inline Var<QString> tdr{"tdr"};    // installation root: tadm without its last folder
inline Var<int> tgod{"tgod"};      // chosen year
inline Var<QString> bbas{"bbas"};  // list row made current last: path ending in the container,
inline Var<int> bgod{"bgod"};      //   year,
inline Var<QString> bdost{"bdost"};  // and kind
inline Var<int> papadm{"papadm"};  // 1: the administrator folder is unreachable
inline Var<QString> bascop{"bascop"};  // "zipcopy" after a choice of an existing container
inline Var<QString> readev{"readev"};  // the start-up's wait command, run at closing
inline Var<QString> tparol{"tparol"};
inline Var<QString> totdel{"totdel"};
inline Var<QString> vvvokpo{"vvvokpo"};
inline Var<QString> vvvkpp{"vvvkpp"};

// The notes and kinds of the databases of a year folder, in the list's order.
struct FolderKind {
  QString folder;  // "" for the year folder itself, else "2_GRBS\" …
  QString dost;
  QString pri;
};
const std::vector<FolderKind>& folderKinds();

// ---- Frame ----
void fsetOpen(const QString& mode);
QString fsetMode();
// "Стандартные установки.   Версия ПП от 05/03/2026  14:20.": the date and time of the running
// program's own file (of `programFile` when given); one blank for them when the file is missing.
QString formCaption(const QString& programFile = QString());
void selectPage(int page);
void fsetClose();
// Both "Обзор" buttons and the grid's editing: for a code beginning with the administrator code.
bool adminTools();

// ---- Page 1 ----
// Builds the list and positions it (spbas); adds the current organising body's databases (addbas).
void spbas();
void addbas();
bool listOpen();
// The list row current in the grid (its record number, 0 for none) and making a row current.
uint32_t currentRow();
void takeRow(uint32_t recno);
// Rows marked deleted are shown (after the list has been built, until the form closes).
bool showDeleted();
void setShowDeleted(bool show);

void chooseAdminFolder();           // button "Обзор" of the administrator folder
void chooseByFile();                // button "Обзор" of the database: the file dialog
void takeContainer(const QString& stored);  // the same after the dialog answered
void chooseDatabase();              // "Выбрать базу данных из общего списка"
// Leaving the year field; false when the field keeps the focus.
bool leaveYear(int year);
// `tbas` with the year folder (the nearest folder upward from the database folder whose name
// ends with `from`) renamed to end with `to`.
QString yearCandidate(const QString& path, const QString& from, const QString& to);
void setMonth(int month);           // 1..12
void setStartOption(bool skipForm); // the check box
QStringList monthNames();

// The raw list (an editable browse that shows rows marked deleted): a right click on the
// administrator folder's "Обзор" right after Ctrl+Q, for the administrator only.
bool rawListAllowed();
// Called while a choice registers the user and checks the data version (true), and after.
void setChoiceMarker(std::function<void(bool choosing)> f);

// Called when the list file is about to be rewritten (false) and when it may be shown again
// (true); the grid lets go of the file meanwhile.
void setListBinding(std::function<void(bool bound)> f);

}  // namespace orve::workstation
