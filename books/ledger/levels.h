// Page 1 of the books form: the code-level boxes and the code boxes (the levels to which the
// statements compare and total each kind of code) and the report options (grouping of
// organisations, counterparty width, budget account, kinds of financial provision, notes,
// section 5, closing state and the report switches).
//
// Every box only sets shared variables; the commands read them when they run. The handlers are
// connected to the user's clicks (`clicked`), so putting the boxes back from the levels
// (`showLevels`) runs none of them. Controls are found by parent and name: the page holds its own
// `Check5` ("С кодом доп.классификации") beside the form-level one of the selection panel.
#pragma once

#include <QString>

#include "books/ledger/codesel.h"
#include "platform/mem/varstore.h"

class QWidget;
class QCheckBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QVBoxLayout;

namespace orve::ui {
class OptionGroup;
}

namespace orve::books {

struct Frame;

inline Var<int> ck999{"ck999", 10}, cpvid{"cpvid"}, cadm{"cadm", 4}, cadm1{"cadm1"}, check5value{"check5value"},
    iskld{"iskld"}, iskli{"iskli"}, isklr{"isklr"}, op1{"op1"}, op2{"op2"};
inline Var<QString> radm{"radm"}, radm1{"radm1"};

// Names of the boxes of each level group, in ascending order of level, with their levels.
struct LevelBox {
  const char* name;
  int level;
};
inline constexpr LevelBox kRevenueBoxes[] = {{"Cd1", 1}, {"cd2", 4}, {"cd23", 7}, {"Cd3", 10},
                                             {"Cd4", 13}, {"Cd5", 18}, {"Cd6", 22}};
inline constexpr LevelBox kSourceBoxes[] = {{"Ci1", 2}, {"Ci2", 5}, {"Ci3", 8}, {"Ci4", 11},
                                            {"Ci5", 14}, {"Ci6", 19}, {"Ci7", 23}};
// `ck` given by each account box switched on (0: none) and its `ck999` digits.
struct AccountBox {
  const char* name;
  int level, digits;
};
inline constexpr AccountBox kAccountBoxes[] = {{"Ck1", 0, 1},  {"Ck2", 5, 4},   {"Ck3", 8, 6},  {"Ck4", 10, 7},
                                               {"Ck5", 12, 9}, {"Ck6", 14, 10}, {"Ck7", 9, 11}, {"Ck8", 0, 0}};

// Builds the level block and the report options into page 1 (`l1` is the page's layout);
// `cs` is the frame's target-item box, which the block places and serves.
void buildPage1(Frame& f, QVBoxLayout* l1);
// The code boxes and the balances button show the shared variables again.
void refreshPage1(const Frame& f);
// Gives the boxes their state at opening.
void resetPage1(const Frame& f);

// The exclusion flags from the boxes as a command derives them when it runs; also `op1`.
void deriveExclusions(const Frame& f, codesel::ExpenseBoxes counted);
// Ticks the box of each group's level and clears the others (a restored set).
void showLevels(const Frame& f);

// The controls by name.
QCheckBox* page1Box(const Frame& f, const QString& name);
QLineEdit* page1Text(const Frame& f, const QString& name);
ui::OptionGroup* page1Options(const Frame& f, const QString& name);
QPushButton* page1Button(const Frame& f, const QString& name);

// The tips of the report switches as they stand.
QString switchTip(const QString& name, bool on, bool clicked);

}  // namespace orve::books
