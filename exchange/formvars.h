// The shared state of the lower-budget reports form `formotra`: what the frame sets when the
// form opens and every page, button and program of the form reads when it is pressed. One
// copy of each value lives in the variable store, so the handles here and those of other
// modules of the same name see the same value.
#pragma once

#include <QString>

#include "platform/core/decimal.h"
#include "platform/mem/varstore.h"

namespace orve::exchange {

// The report month ("01" .. "12"), the genitive of the month after it, the month as a number,
// the year of the report date, the text of the month list's item.
inline Var<QString> m2{"m2"}, m3{"m3"}, dzag{"dzag"};
inline Var<int> vids{"vids"}, godik{"godik"};
// The month's report file and its alias.
inline Var<QString> fot{"fot"}, fos{"fos"};
// The chosen node of the tree, the budget code a handler took from it, the root's key; the
// centre's transferred sum of the chosen budget.
inline Var<QString> rnode{"rnode"}, rkrn{"rkrn"}, rkrn0{"rkrn0"};
inline Var<Decimal> rakk{"rakk"};
// The accumulation account, the exchange folder, the Excel folder of the page "Своды".
inline Var<QString> otraakk{"otraakk"}, obzor{"obzor"}, obzexl{"obzexl"};
// Pending imported rows; the formula table in force; the entry's extra column; the unit's caption.
inline Var<int> impext{"impext"};
inline Var<QString> fcont{"fcont"}, kont{"kont"}, prub{"prub"};
// Width of the budget-code part of the consolidations; the active page and the page flags
// (1 not active, 2 active); the form's size.
inline Var<int> cd1{"cd1", 22}, ipa{"ipa", 1}, pacti1{"pacti1", 1}, pacti2{"pacti2", 1}, pacti3{"pacti3", 1},
    pacti4{"pacti4", 1}, frmh{"frmh"}, frmw{"frmw"};
// Decimals of the amounts shown.
inline Var<int> sp2{"sp2"};
// The option file's folder for Excel output.
inline Var<QString> asosexl{"asosexl", QStringLiteral(" ")};

// The form's caption.
inline const char* const kFormCaption = "Отчёты об исполнении нижестоящих бюджетов. ";
// The accumulation account whose turnovers with lower budgets the tree shows.
inline const char* const kAccumulation = "140201900";

}  // namespace orve::exchange
