// What the credits form's opening prepares and its closing saves, as plain functions over the
// shared state and the tables, so that tests call them without the form.
//
// Files of the database folder the opening touches:
//   ispol\ustdolg.dbf   the settings table: created empty when missing; account numbers stored
//                       with blanks (the first non-empty account has a blank as its second
//                       character) lose their blanks in every row, in one transaction under the
//                       table's file lock, so a killed opening leaves all of them or none
//                       changed; a table already without blanks is not written at all.
//   ispol\ustdolg1.dbf  normalised alike when it exists; never created.
//   ispol\dogovor.dbf   the contracts classifier: a table of fewer than 22 fields gains `dvst`
//                       C(100), swapped in under exclusive use; held by another workstation it
//                       is left as it is, without a message (the next opening tries again). Its
//                       tag `dogovor` is built when the table has none, on the debt book's key;
//                       a tag built first by the reference data keeps its own key.
//   klval, kformo, kformo1, kvidbud (.dbf)   required; none is created.
// The closing packs the month files and the contracts classifier, each only under exclusive
// use; a file another workstation holds is skipped without a message.
#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

#include "platform/core/error.h"
#include "platform/dbf/dbf.h"

namespace orve::debtbook {

// ---- Who and where ----
// The credits viewer role: it sees the debt book and writes nothing; every writing handler of
// the form asks this first and refuses.
bool creditsViewer();
// The regional budget's central workstation (`vvvbud` 1, `vvvobf` 1).
bool regionCentre();

// ---- Report date ----
// The last day of `month` of `year` (by the calendar).
QDate reportDate(int year, int month);
// `m3` for the report month: "На 1 <month after> <year> г.", December naming January of the
// next year.
QString monthCaption(int month, int year);
// `zagv0`: " На dd/mm/yyyy г. ".
QString reportDateTitle(const QDate& d);
// Sets `dat2dk`, `m2`, `m3`, `zagv0` from the date; `m3` names the working year `grgod`.
void setReportDate(const QDate& d);
// The year-2005 rules of page 1: the 119н view is shown and the carry-over enabled except in
// 2005, where the view needs June and the carry-over July.
struct Year2005 {
  bool show119 = true;
  bool carryOver = true;
};
Year2005 year2005(int year, int month);

// ---- Files ----
// The real path of a file of the database folder (`puth`), and of its `ispol` folder.
QString dbFile(const QString& name);
QString ispolFile(const QString& name);
// The real path of a file of the workstation folder (`dfoxus`).
QString stationFile(const QString& name);

// A table of the database's container (`basebdg`) opened shared; nullptr when the container or
// the table is missing.
std::unique_ptr<DbfTable> containerTable(const QString& name);
// A table opened shared, nullptr when the file is missing.
std::unique_ptr<DbfTable> openIfThere(const QString& path);

std::vector<DbfField> ustdolgFields();
// Creates ispol\ustdolg.dbf empty when it is missing; true when created.
bool ensureUstdolg();
// Removes the blanks of `ndnk` in every row when the first non-empty account has a blank as
// its second character. Returns the rows changed (0: the table was not written).
int normaliseAccounts(const QString& path);

enum class ContractsState { Missing, Upgraded, Kept, Busy };
// Brings ispol\dogovor.dbf to 22 fields and gives it its tag (see the file comment).
ContractsState upgradeContracts(const QString& path);

// The message of the first required classifier missing from the database folder, empty when
// all are there.
QString missingClassifier();

// ---- Lists of the pages ----
struct LowerBudget {
  QString krn, korg, prz1;
};
// The lower budgets of `tsp2` rows (code, name): at the centre the 4-character codes other than
// `own`, at a branch the 8-character codes with `krn` their characters 5 to 8; ordered by
// `krn`, each marked by the files of its month in the two folders (stored or real paths, empty
// when not set): "exl" for DK<krn4><mm>.xls in `excelFolder`, then "arj" for .arj in `dbfFolder`.
std::vector<LowerBudget> lowerBudgets(const std::vector<std::pair<QString, QString>>& tsp2, bool centre,
                                      const QString& own, const QString& mm, const QString& excelFolder,
                                      const QString& dbfFolder);
// The file mark alone, as the opening sets it.
QString fileMark(const QString& krn, const QString& mm, const QString& excelFolder, const QString& dbfFolder);
// The mark the report-date field recomputes: "exl" as above, then the DBF folder's file of the
// month, ".dbf" for months 01 to 09 and ".arj" for 10 to 12, gives "dbf" or "arj". A set Excel
// folder clears the `former` mark first; with neither folder set it stands.
QString fileMarkForDate(const QString& krn, const QString& mm, const QString& excelFolder, const QString& dbfFolder,
                        const QString& former = QString());
// The rows of `tsp2` of the database's container (code, name).
std::vector<std::pair<QString, QString>> budgetsClassifier();
// Work table q07 of the workstation folder, written whole.
void writeLowerBudgets(const std::vector<LowerBudget>& rows);

// Work tables q15 (one row per card kind and document kind of the kind "1" settings rows,
// ordered by document kind) and q05 (`pim` = document kind, a blank and 100 characters of the
// name; `rasd`; `pr` blank; ordered by `pim`). Returns the `pim` texts in order.
QStringList buildCardKinds();

// ---- Options of the workstation ----
// Defaults, then `asoskr.mem` of the workstation folder over them (only `asos` names, each of
// the type it has), then the form-wide values; the folders chosen by "Обзор" outside the
// installation are let in again (paths::allowChosen).
void restoreOptions();
// The form-wide values into the `asos` names and `asoskr.mem`.
void saveOptions();
// The folder boxes of the form show a folder as it lies on this machine (blank stays blank), and
// are read back in the stored form: untouched, the folder they showed; typed over, as typed (a
// real path of this machine as a folder this workstation chose).
QString shownFolder(const QString& stored);
QString folderFromBox(const QString& text, const QString& stored);

// ---- Closing ----
// Packs the table when it can be had exclusively (a work area of the session holding it is
// closed first); false when another workstation has it open, which is no error.
bool packIfFree(const QString& path);
// Packs ispol\dolg<mm>.dbf, dolgs<mm>.dbf, dolgcb<mm>.dbf and dogovor.dbf where each can be had
// exclusively; returns the files packed.
QStringList packMonthFiles(const QString& mm);

// ---- Contracts classifier update ----
// The update "Обновление КД" of the form's hidden button (contracts.h), counted.
void obnovlenieKd();
int obnovlenieKdCalls();

// ---- Long computations ----
// Runs `compute` under a progress window that Esc cancels: `compute` is handed the step to tell
// how far it is (done, in all). False when the user cancelled: the last key is then Esc and
// whatever `compute` made is to be dropped.
using ProgressStep = std::function<void(uint32_t done, uint32_t total)>;
bool computeWithProgress(const QString& title, const QString& text, const std::function<void(const ProgressStep&)>& compute);

// ---- Messages ----
// A warning box, titled "Возврат" unless told otherwise.
void warn(const QString& text, const QString& title = QStringLiteral("Возврат"));
// A failure shown as it is, titled "Ошибка".
void warnError(const Error& e);
// Another workstation holds the file: "Повторите попытку", title "Файл занят.".
void fileBusy();
// A book of the key is stored already: "Выполнить расчет долговой книги?" (title "Долговая книга
// уже существует"), true on Yes.
bool recalculateStored();
// Runs `f`; a failure is shown (warnError) instead of leaving the handler.
void guarded(const std::function<void()>& f);
// Runs a book's calculation from its page's button: a failure is shown, a calculation ended
// with Esc says "Расчет прерван клавишей Esc.", and `blokirovka` is set afterwards.
void runCalculation(const std::function<void()>& calculate);

}  // namespace orve::debtbook
