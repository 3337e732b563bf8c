// The lower-budget reports form `formotra` ("Отчёты об исполнении нижестоящих бюджетов. "):
// its frame, the state it shares with its pages, opening and closing, the pages by kind of
// budget and role, the report date, and the form-level controls (month list, unit, decimals,
// the tree's click).
//
// The logic is plain functions over the shared state (formvars.h) and the tables; the frame
// only makes the named controls and wires them. What later parts of the form bring (the
// buttons of the pages, the silent check table, the pages "Справочная таблица", "Своды" and
// "Реестры") plugs in through `formotraHooks()`; a press nobody filled names itself.
#pragma once

#include <QDate>
#include <QSpinBox>
#include <QString>
#include <QStringList>
#include <QTabWidget>
#include <array>
#include <functional>
#include <map>
#include <vector>

#include "exchange/budtree.h"
#include "platform/ui/forms.h"
#include "platform/ui/tree.h"

namespace orve::exchange {

// Which pages a budget of each kind and role gets.
struct PageRules {
  int opening = 1;          // page made active (1 "Отчёт" .. 4 "Реестры")
  std::vector<int> blank;   // pages with a blank caption, disabled
  bool excel = false;       // the Excel buttons, "Обзор" and folder box of the page "Своды"
  QString print;            // print format of the page "Своды": "А3" or "А4"
  bool silentCheck = false;  // the check table computed silently at opening
};
PageRules pageRules(int vvvbud, int vvvobf, bool observer, int year);

// The unit, decimals and formula table a working month opens with.
struct MonthUnit {
  int rub = 1;
  int sp2 = 2;
  int option = 1;  // 1 "Руб.", 2 "Тыс.руб."
  QString fcont;   // file name in the database folder
};
MonthUnit unitOfMonth(const QString& month);

// The report date of month `m2` of `year`: the day after the month's last day.
QDate reportDate(const QString& m2, int year);
// The last day of the month (what the page "Реестры" sets).
QDate lastDayOf(const QString& m2, int year);
// The month list's items " на 1 февраля" .. " на 1 января".
QStringList monthItems();

// `ispol\raifo<mm>.dbf` and `ispol\raifos<mm>.dbf` of the database folder `dbFolder` (real
// path), made empty when missing: with the layout of `ispol\raif.dbf` / `ispol\raifs.dbf` when
// those exist, else with the rows' own layout. A file made here is built under a name of its
// own and linked into place only while the name is free, so another workstation's file, and
// the rows in it, are never replaced.
void ensureMonthFiles(const QString& dbFolder, const QString& mm);
// `ispol\raifos<mm>.dbf` made empty when missing, in the layout of the schema `tsps` alone (what
// the archive import of the reference tables makes; the template is not read).
void ensureReferenceFile(const QString& dbFolder, const QString& mm);
QString monthFile(const QString& dbFolder, const QString& prefix, const QString& mm);

// The real path of table `name` of the current database: the container's file when the
// container lists it, else the file of that name in the database folder.
QString tableOf(const QString& name);

// The form's state when it opens (steps without controls): form state, unit and formula table
// by the working month, `blokirovka` 1, `rfbd` "qotch", `obzor`, `obzexl` from `asosotra.mem`.
void openState();
// The month list's change to item `n` (1 " на 1 февраля" .. 12 " на 1 января"): `vids`, `m2`,
// `m3`, `dzag`, `rdv`, the month's files, `rub` and the unit option it implies.
void monthChanged(int n);
// The unit option: 1 "Руб.", 2 "Тыс.руб.".
void unitChanged(int option);
// Closing: `rub` 1, `blokirovka` 0, `uslprint`, `rfbd`, `rfbds` empty, `sp2` released, every
// table closed.
void closeState();
// `asosotra.mem` of the workstation folder.
QString optionFile();

// The transferred sums of the working state (regional budgets only; empty otherwise), written
// to q01 and then to q00 of the workstation folder, and the tree over `tsp2`.
TreeModel treeRas();
// The tree's click: `rnode`, `rkrn`, `rakk`.
void nodeClick(const QString& key);

// The right mouse of the selective consolidation list: the current row's `pri` becomes "»" when
// blank, else blank, and the cursor moves one row down.
void otmet();

// "Остатки на 1.01 для МО": the classifier browser over `tsp2`.
void comorg();
QString comorgTitle();

// The frame's controls.
struct Frame {
  ui::Form* form = nullptr;
  QTabWidget* pages = nullptr;
  std::array<QWidget*, 4> page{};
  ui::KeyedTree* tree = nullptr;
  QComboBox* combo1 = nullptr;
  ui::OptionGroup* unit = nullptr;   // the form's `Optiongroup2`
  QSpinBox* sp2 = nullptr;
  ui::OptionGroup* plan = nullptr;   // `Optiongroup3` of the page "Отчёт"
  ui::OptionGroup* print = nullptr;  // `Optiongroup1` of the page "Своды"
  PageRules rules;
};

// What later parts of the form plug in.
struct Press {
  std::function<void()> left, right;
};
struct FormotraHooks {
  // Presses of the pages' buttons by page number and control name ("1/Command1").
  std::map<QString, Press> presses;
  // The check table computed silently while the form opens.
  std::function<void()> silentCheck;
  // Puts a page's controls on it when the frame is built (pages 2, 3 and 4), and runs each
  // time the page becomes active.
  std::array<std::function<void(Frame&)>, 4> mount, activate;
};
FormotraHooks& formotraHooks();

Frame buildFrame(ui::Form& form);
// The opening, in this order: the state, the month, the pages by kind and role, the tree.
void openFrame(Frame& f);
// A page becomes active (1 .. 4).
void activatePage(Frame& f, int page);
// Sizes: the page frame fills the form beside the tree, the tree the page frame's height less 30.
void applyLayout(Frame& f);
void closeFrame(Frame& f);
// The frame opened last and not yet closed (the presses read the page's options from it), or
// null.
Frame* activeFrame();

// Registers "formotra".
void registerCommands();

}  // namespace orve::exchange
