// The shared variables of the books-and-statements form `formot1` and the frame of its
// controls: what the form and the report selection panel standing on it both use, so that
// neither includes the other. The panel reaches the form's own routines through `panelHost`,
// which the form fills when it mounts the panel.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QString>
#include <QTabWidget>
#include <QTreeWidget>
#include <functional>

#include "platform/mem/varstore.h"
#include "platform/ui/forms.h"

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

// Run after the ledger has been written, so the code tree can be built again (set by the
// report selection panel).
inline std::function<void()> treeRebuildHook;

// What the selection panel asks of the form it stands on.
struct PanelHost {
  std::function<void()> ledger;                             // the general ledger, silently
  std::function<void(Frame&, const QString&)> reportDate;  // a month ("01" to "12") chosen as the report date
};
inline PanelHost panelHost;

}  // namespace orve::books
