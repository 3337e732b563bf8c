// The statement editor's settings panel `Cont1` (page "Сервис") apart from its widgets: the
// options with their defaults, the panel's start, the save into the options file of the
// database ("<database folder name>.mem", `mtus*` only), the rules of the grid control, the
// chart variant and the transfer period, and the copy of the budget code grid into the
// workstation folder.
//
// The options file is read only for `mtus*` names, and a chief administrator's database reads
// only `mtuskddo`, `mtuskdra`, `mtusrasd5` and `mtusvfo` from its parent's file; nothing in
// either file is run.
#pragma once

#include <QString>

#include "platform/mem/varstore.h"

namespace orve::statement {

// ---- Options (besides `klassv`, `kset`, `us510` of opening.h, `us610` of gridcmds.h and the
// statement switches `dopd`, `traktd`, `nevpos`, `asvadm` of editor.h) ----
inline Var<QString> ch510{"ch510"}, ch610{"ch610"};
inline Var<int> zappr{"zappr"}, zappvid{"zappvid"};
inline Var<int> mtuszap{"mtuszap"}, mtuskddo{"mtuskddo"}, mtuskdra{"mtuskdra"}, mtusrasd5{"mtusrasd5"}, mtusvfo{"mtusvfo"};
inline Var<int> vvvdbo{"vvvdbo"};  // transfers in the act with the budget body; 0 without a setting
// The section-5 group (1 "Вкл. 5 разд.", 2 "Искл. 5 разд.", 3 "По 5 разд.") and the spinner
// "Вид фин.обеспечения" (0 all, 1-7) as the page shows them; the reports panel reads them.
inline Var<int> rasd5{"rasd5", 1}, vfo{"vfo"};

inline const char* kOptionsSaved = "Выполнено сохранение параметров текущего сеанса";
inline const char* kGridCopied = "Записана сетка бюджетных кодов для ввода данных.";
inline const char* kGridCaption = "Бюджетная сетка";
inline const char* kKosguCaption = "КОСГУ расходов";

// The memorial-order accounts of the organising body, padded to 14.
QString defaultAccount510();
QString defaultAccount610();

// The panel's start, before the form's own: the defaults, a chief administrator's four names
// from the parent's file, the database's own file, then the options taken from the `mtus*`
// values; the remembered account becomes the statement account when `bchet` still has it
// (else no account). `ch26` is 2 under `vvv_st`.
void panelStart();

// "Сохранить установки текущего сеанса ": every option into its `mtus*` name (the account only
// when `mtuszap` is 1), the options file replaced with every `mtus*` value. `rasd5` is the
// section-5 group (1-3), `vfo` the spinner. Throws orve::Error when the file cannot be written.
void saveOptions(int rasd5, int vfo);

// Whether a budget code grid exists: the workstation's `ksetka.dbf`, or `nvers\filsetka.dbf`,
// `filsetka.dbf` in the budget department's folder `vvvput`.
bool gridExists();
// The grid control's value after choosing `chosen` (1 "Применить", 2 "Отменить"): 2 without a
// grid. `kset` is set.
int chooseGridControl(int chosen);
// The caption of the KOSGU picker button for `kset`.
QString kosguCaption(int kset);
// The chart variant after choosing `chosen` (1 "26 разрядов ", 2 "9 разрядов + бюджетные коды"):
// 2 from 2016 and under `vvv_st`. `ch26` is set.
int chooseChart(int chosen);
// Whether "Включать трансферты в акт сверки с БО" is shown: characters 1-5 of the last six of
// `vvvput` are not all blank.
bool boShown(const QString& vvvput);

// "Запись сетки": the first of `bsetka.dbf`, `nvers\filsetka.dbf`, `filsetka.dbf` in `vvvput`
// (the database folder when it is empty) becomes the workstation's `ksetka.dbf` (rows with
// `st` filled) and `filsetka.dbf` (all rows), each written anew and renamed into place. False
// (and nothing written) without a source. Throws orve::Error when a copy cannot be written.
bool copyGrid();

}  // namespace orve::statement
