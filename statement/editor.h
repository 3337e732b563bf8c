// The statement editor's frame: the working state every part of the editor shares, the rules
// of the header (statement date, memorial-order number, budget account), the closed-date
// rule, the statement journal as the editor creates and cleans it, the options file, and the
// start and the close of the form apart from its widgets.
//
// The working state lives in the shared variable store: it is created by the start and not
// released by the close, so later windows see what the editor left (only `vidbud` and
// `blokirovka` are put back).
#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "platform/mem/varstore.h"
#include "statement/sums.h"

namespace orve::engine {
class Cursor;
}

namespace orve::statement {

// ---- Working state (besides the shell's `rdv`, `rchet`, `rfbd`, `rfbds`, `p_nrs`, ...) ----
inline Var<QString> rnbank{"rnbank"}, rimba{"rimba"}, rcmfo{"rcmfo"}, vidbd_{"vidbd_"}, rnord{"rnord"};
inline Var<int> sp1_{"sp1_"}, sp2_{"sp2_"}, ch26{"ch26"}, st_{"_st_"}, ipa{"ipa"}, gr_kc{"gr_kc"};
inline Var<QDate> rdvis{"rdvis"};
inline Var<QString> rchetis{"rchetis"}, bankis{"bankis"}, rvidbud{"rvidbud"}, nform{"nform"};
inline Var<QString> opin12{"opin12"}, mbt_ndnk{"mbt_ndnk"}, fplat{"fplat"}, prub{"prub"}, svf{"svf"};
inline Var<int> zappl{"zappl"}, opz{"opz"}, nzap{"nzap"}, frmh{"frmh"}, frmw{"frmw"}, acg1{"acg1"}, arg1{"arg1"};
inline Var<int> dopd{"dopd"}, traktd{"traktd"}, nevpos{"nevpos"}, asvadm{"asvadm"}, zoppv{"zoppv"}, vbrw{"vbrw"};
inline Var<bool> pokrr{"pokrr"}, d_{"d_"};
inline Var<int> rks1{"rks1"}, rks2{"rks2"}, rks3{"rks3"}, rks4{"rks4"}, rks5{"rks5"}, rks7{"rks7"};

// ---- Today ----
// Today's date for every rule of the editor; tests put a fixed day in.
QDate today();
void setTodaySource(std::function<QDate()> source);  // empty: the system's date

// ---- Statement date ----
// The date the form starts with: `rdv` when it lies in the working year; else 1 January or
// 31 December when today is before or after that year; else today when today's month is the
// working month, the first of the working month otherwise.
QDate defaultDate(const QDate& rdv, int year, int month, const QDate& today);
// Also `rdvis` at the start.
QDate defaultRdvis(const QDate& rdv, int year, const QDate& today);

enum class DateEntry { Accepted, WrongYear, NotCurrentMonth };
// Leaving the date field: a date of another year is refused; a past month is refused only
// while page 5 is active (`page5`). An empty date is accepted.
DateEntry checkDateEntry(const QDate& entered, int year, int month, bool page5);
// Entering the date field: the calendar window's date when it has one, else `rdv` as it is.
QDate dateOnEntry(const QDate& rdv, const QDate& calendar);
// The date field's tooltip: the weekday of `rdv` in Russian, empty for an empty date.
QString weekdayName(const QDate& rdv);
inline const char* kWrongYear = "Не верно установлен год.";
inline const char* kNotCurrentMonth = "Месяц не является текущим.";

// ---- Open options `Optiongroup1` ----
// Their captions: the organising body ("1") has the first two, other databases also the
// transfer from the parent database.
QStringList openOptions(const QString& vidbud);
// The tooltip of "Архив данных" outside the organising body, else empty.
QString archiveTip(const QString& vidbud);

// ---- Closed-date rule ----
// Month of `rdv` before the working month (an empty date is month 0).
bool closedByMonth(const QDate& rdv, int month);
// The organising body's second half: `vidbud` "1" and `rdv` before today - sp1 - sp2 days.
bool closedByAge(const QDate& rdv, const QString& vidbud, int sp1, int sp2, const QDate& today);
bool isClosed(const QDate& rdv, int month, const QString& vidbud, int sp1, int sp2, const QDate& today);
// The working-table fields a closed statement still lets the user edit.
bool editableWhenClosed(const QString& field);
// `sp1_`: `vvvsp1` when `vvvdat` is 1, else 730.
int closingDays(int vvvdat, int vvvsp1);

// ---- Statement journal protbuch.dbf ----
inline const char* kJournalUnavailable = "Журнал выписок protbuch.dbf недоступен.";
// The layout the editor creates: as the shell's journal, with `kc` and `kcz` N(4,0).
std::vector<DbfField> editorJournalFields();
// Creates the journal in the real database folder when missing; true when it created it.
// Throws orve::Error when it can neither find nor create it.
bool ensureJournal(const QString& realFolder);
// Deletes the rows with an empty `klient` and the rows of `station` with an empty `timk`
// (this workstation's statement locks left from an earlier session). A row another
// workstation holds locked is left. Returns how many rows were deleted.
int clearStaleLocks(engine::Cursor& journal, const QString& station);
// The memorial-order number proposed for `rdv`: `nord` of the first row of that date (any
// account); else the greatest `nord` of the month plus one, two digits; "01" when the month
// has none. Empty when the greatest is "99" (the user types a number).
QString orderNumber(engine::Cursor& journal, const QDate& rdv);

// ---- Budget account ----
struct AccountRow {
  QString chet, nomb, im, vidbd, mfo;
  int kolDen = 0;  // `kol_den`, 0 when empty or null
};
// The non-deleted row of `bchet` with account `chet` (compared trimmed); the bank's `mfo`
// from `bspbank` when given.
std::optional<AccountRow> findAccount(engine::Cursor& bchet, engine::Cursor* bspbank, const QString& chet);
// Sets `rchet`, `rnbank`, `sp2_`, `rimba` (bank number + name), `vidbd_`, `rcmfo`.
void applyAccount(const AccountRow& a);
// No account: `rchet`, `rnbank`, `rimba`, `rcmfo` empty, `sp2_` 0.
void clearAccount();

// ---- Lists of the start ----
// `mbt_ndnk`: for this database's tsp4 rows with prd "1" and prk "1", each row of the
// parent's tsp4 with the same nd+nk (parent fields nd1, nk1) and prd or prk "2" gives
// "," + nd+prd+nk+prk.
QString transferCorrespondences(engine::Cursor& ownTsp4, engine::Cursor& parentTsp4);
// `p_nrs`: nrs+nomb+"*" of each bsporg1 row with `iskl` "-", in table order.
QString excludedAccounts(engine::Cursor& bsporg1);

// `qbspkorg1` (municipal treasury, `vvvkaz` 1): the rows of `bsporg1` whose account
// nrs+nomb is the linked account nrs1+nomb1 of another row, written to `realPath`; false when
// no row has a linked account (nothing is written).
bool linkedAccounts(engine::Cursor& bsporg1, const QString& realPath);

// ---- Options file ----
// "<database folder name>.mem" in the database folder (stored path).
QString optionsFile(const QString& storedFolder);
// Defaults, then the file over them, then every `mtus*` written back (creating the file).
void loadOptions(const QString& storedFolder);

// ---- Start and close ----
struct StartResult {
  bool quit = false;         // td01 has no readable `dopkod`: the application is ended
  bool journalOk = false;    // the journal could be created and cleaned
  QStringList failed;        // classifiers that could not be opened
};
// The form's start apart from its widgets (data environment, working state, journal, number,
// account, lists). The caption of the form is caption().
StartResult start();
QString caption();
// The close: `rodiplata` 0, `vidbud` back, `blokirovka` 0, every table closed.
void close();
// The tables the start opens, in order, with their aliases (second openings of the credit side).
struct OpenSpec {
  QString alias, table;
};
const std::vector<OpenSpec>& startTables();

}  // namespace orve::statement
