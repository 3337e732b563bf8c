// The books-and-statements form `formot1` ("3 ОТЧЕТЫ" → "1 Книги и ведомости") and its command
// "По бюдж. кодам": the shared variables of the form's reports, and the general ledger run over
// them, shown as browse "kgp" or silently for other commands.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QString>
#include <QTreeWidget>
#include <functional>

#include "platform/ui/browse.h"
#include "platform/ui/forms.h"

#include "books/ledger/ledger.h"
#include "platform/mem/varstore.h"

namespace orve::books {

// Shared variables of the form that the ledger reads or leaves.
inline Var<QString> m2{"m2"}, mmes{"mmes"}, rchet1{"rchet1"}, rnomb1{"rnomb1"}, myvfo{"myvfo"}, mongj{"mongj"},
    kos00x{"kos00x"}, ucheck5{"ucheck5"}, ucheck50{"ucheck50"}, frfbds{"frfbds"}, rfbds{"rfbds"}, usl{"usl"}, usl_exl{"usl_exl"},
    otkrdoku{"otkrdoku"}, iscl_exl{"iscl_exl"}, svf{"svf"}, prub{"prub"};
inline Var<QDate> kdr{"kdr"};
inline Var<int> sp2{"sp2"}, zakr{"zakr"}, zanat{"zanat"}, pet{"pet"}, op3{"op3"}, ipa{"ipa"}, pacti1{"pacti1"},
    pacti2{"pacti2"}, check00x{"check00x"}, optiongroup5{"optiongroup5"}, vids{"vids"}, cs8{"cs8"};
// Frame state and the journals page's lists of transfer codes.
inline Var<QString> m3{"m3"}, m4{"m4"}, mdot{"mdot"}, mdot1{"mdot1"}, mdot2{"mdot2"}, qq400{"qq400"}, rnbank{"rnbank"},
    mypril{"mypril"};
inline Var<QDate> ndr{"ndr"};
// The filler the journals append to a KOSGU cut to `_st_` characters.
inline Var<QString> p_st_{"p_st_"};
// The kept boxes and options of both pages (the values of `formot.mem`).
inline Var<int> zzzzzzznorg{"zzzzzzznorg", 1}, zzzzzzzoox{"zzzzzzzoox"}, zzzzzzzmbt{"zzzzzzzmbt", 1},
    zzzzzzzch{"zzzzzzzch"};
inline Var<QString> zzzzzzz5ras{"zzzzzzz5ras"}, zzzzzzznk{"zzzzzzznk"}, zzzzzzzdoh{"zzzzzzzdoh"};

// The caption of the form while it is open.
inline const char* const kFormCaption = "Доходы,расходы и ИФДБ бюджета.";

// Gives the form's variables their defaults (each opening does).
void formDefaults();
// The ledger parameters from the shared variables; the section-5 option by its caption.
ledger::Params ledgerParams();
// "По бюдж. кодам": computes, writes when allowed, leaves q16 (q17) in the workstation folder
// and the shared results, and shows browse "kgp" unless `mgrbrw` is "нет" or `zanat` is 1.
ledger::Outcome kgp();
// The columns of browse "kgp" over the fields of q16: headers from the caption dictionary,
// amounts in the picture `svf`.
std::vector<ui::BrowseColumn> kgpColumns(const std::vector<DbfField>& fields);

// The form's controls the frame addresses; found again by parent and name. The trees and the
// page-1 lists stand empty until the selection panel fills them.
struct Frame {
  ui::Form* form = nullptr;
  QTabWidget* pages = nullptr;
  QWidget* page1 = nullptr;
  QWidget* page2 = nullptr;
  QTreeWidget* tree = nullptr;   // code tree (form level)
  QTreeWidget* tree1 = nullptr;  // organisation tree, in the place of the code tree
  QPushButton* exit = nullptr;
  QCheckBox* check6 = nullptr;   // organisation names from the ministries classifier
  QCheckBox* check9 = nullptr;   // statement of account 205 with the full transfer code
  QCheckBox* check10 = nullptr;  // "00x"
  QCheckBox* check11 = nullptr;  // "20211"
  QCheckBox* cs = nullptr;       // total box of the target item
  QPushButton* closing = nullptr;     // "Закрытие книги "
  QPushButton* account2052 = nullptr;  // "Сч.2052 по орг., № договора"
  ui::OptionGroup* optiongroup5 = nullptr;  // "До закрытия" / "После закрытия"
  ui::OptionGroup* optiongroup7 = nullptr;  // section 5 of the chart of accounts
  ui::OptionGroup* optiongroup3 = nullptr;  // "по БюдКодам" / "без БюдКодов", read by the statements
  QListWidget* list3 = nullptr;             // kinds of financial provision (rows of q400)
  QListWidget* list1 = nullptr;             // notes (rows of qpril)
  QComboBox* combo1 = nullptr;              // budget account of page 1
  QLabel* combo1Label = nullptr;            // "Бюджетный счет"
};

// Width of the trees and how much shorter than the page frame they are.
inline constexpr int kTreeWidth = 320;
inline constexpr int kTreeShorter = 75;

// Captions of the section-5 option, in order.
QStringList section5Captions();
// The form's variable file in the workstation folder.
QString formotMem();
// Builds the form's pages and controls (nothing is applied yet).
Frame buildFrame(ui::Form& form);
// Opening: defaults, closing rules, `formot.mem`, the report date of the working month, page 1.
void openFrame(Frame& f);
// The report-date list's change handler for month `month` ("01" to "12").
void reportDateChanged(Frame& f, const QString& month);
// Activation of page 1 (also when the form opens on it) and of page 2.
void activatePage1(Frame& f);
void activatePage2(Frame& f);
// The layout, on every resize and activation of the form: the page frame fills the window below
// its top edge, the trees stand in one place as tall as the page frame less 75, the section-5
// option and the budget account stay at the foot of page 1; `bchet` is opened shared again.
void applyLayout(Frame& f);
// Selects the items of the list of kinds of financial provision that occur in `myvfo`.
void selectKinds(QListWidget* list);
// Saves the kept boxes and options to `formot.mem`.
void saveFrame(const Frame& f);
// Closing: releases the record tool bars and the browse keys, frees the menu and the
// database-choice button, saves `formot.mem` and closes every table.
void closeFrame(Frame& f);
// Writes `q400` (one row per distinct first character of `nd` of undeleted postings) and
// fills the list of kinds of financial provision, hidden when it has fewer than two rows.
int rebuildKinds(Frame& f);
// Run after the ledger has been written, so the code tree can be built again (set by the
// report selection panel).
inline std::function<void()> treeRebuildHook;

// Reads `formot.mem` additively, setting only the `zzzzzzz` variables the program declares, each
// with the type it has and a text no wider than its field; anything else in the file is passed
// over. Returns false when there is no file.
bool restoreFormot();

// The journals page (page 2), mounted by the subsystem that builds it: `mount` puts its controls
// on the page when the frame is built, `activate` runs whenever page 2 is brought forward,
// `leave` takes its share of `formot.mem` from its controls before page 1 writes the file, and
// `close` runs at the form's closing, before the file is written. Until it is filled page 2 stays
// a caption.
struct JournalsPage {
  std::function<void(Frame&)> mount, activate, leave, close;
};
inline JournalsPage journalsPage;

// Registers "formot1" in the command registry.
void registerCommands();

}  // namespace orve::books
