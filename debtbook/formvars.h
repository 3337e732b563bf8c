// The form-wide working values of the credits form `formkred`: created by its opening, read by
// name by every routine the form calls (the debt-book calculation, the views, the exports), so
// they live in the shared variable store. The options of the workstation (`asos*`) are kept in
// `asoskr.mem` of the workstation folder between openings.
#pragma once

#include <QDate>
#include <QString>

#include "platform/mem/varstore.h"

namespace orve::debtbook {

// Report date and its captions.
inline Var<QDate> dat2dk{"dat2dk"}, dat1kr{"dat1kr"}, dat2kr{"dat2kr"}, kdr{"kdr"};
inline Var<QString> m2{"m2"}, m3{"m3"}, zagv0{"zagv0"};
// Units and pictures of amounts.
inline Var<QString> prub{"prub"}, svf{"svf"};
inline Var<int> drub{"drub"}, vsp1{"vsp1"}, pfil{"pfil"};
// Section choices of pages 1, 3 and 4 and the titles they set.
inline Var<QString> rasdsv{"rasdsv"}, purasd{"purasd"}, rasdss{"rasdss"}, rasdkr{"rasdkr"};
inline Var<QString> zagv2{"zagv2"}, zagv3{"zagv3"}, zagv{"zagv"}, zag0{"zag0"}, zagpe{"zagpe"};
inline Var<QString> iscl_exl{"iscl_exl"}, u231{"u231"};
// Guarantee inputs of page 1 and the folders of pages 1 and 2.
inline Var<QString> kgarant{"kgarant"}, obzord{"obzord"}, obzorim{"obzorim"}, obzor1{"obzor1"};
inline Var<int> kid_3{"kid_3"}, kyulov3{"kyulov3"}, kokopf3{"kokopf3"};
// How many lower budgets the import buttons of page 2 take (their codes are `rkrn`, klassd.h).
inline Var<int> llk{"llk"};
// What the closing puts back, the budget of this database.
inline Var<QString> rvidbud{"rvidbud"}, grkrn{"grkrn"};
inline Var<int> pekl{"pekl"};
// Page preparation flags: 1 prepared at the next activation, 2 prepared and current.
inline Var<int> pacti1{"pacti1"}, pacti2{"pacti2"}, pacti3{"pacti3"}, pacti4{"pacti4"};
// 1 when the form must close at its first activation (a required classifier is missing).
inline Var<int> prsvet{"prsvet"};

// The options of the workstation, saved whole into `asoskr.mem`.
inline Var<QString> asosd1{"asosd1"}, asosim{"asosim"}, asosob1{"asosob1"}, asosgar{"asosgar"};
inline Var<int> asosid{"asosid"}, asosylov{"asosylov"}, asosokop{"asosokop"};

// The caption of the form.
inline constexpr const char* kFormCaption = "КРЕДИТЫ. ССУДЫ. ДОЛГОВАЯ КНИГА.";

// Sets every working value of the form to its first value (the report date and its captions
// are set by the opening from the working month).
void formDefaults();

}  // namespace orve::debtbook
