// The books-and-statements form `formot1` ("3 ОТЧЕТЫ" → "1 Книги и ведомости") and its command
// "По бюдж. кодам": the shared variables of the form's reports, and the general ledger run over
// them, shown as browse "kgp" or silently for other commands.
#pragma once

#include <QDate>
#include <QString>

#include "books/ledger/ledger.h"
#include "platform/mem/varstore.h"

namespace orve::books {

// Shared variables of the form that the ledger reads or leaves.
inline Var<QString> m2{"m2"}, mmes{"mmes"}, rchet1{"rchet1"}, rnomb1{"rnomb1"}, myvfo{"myvfo"}, mongj{"mongj"},
    kos00x{"kos00x"}, ucheck5{"ucheck5"}, frfbds{"frfbds"}, rfbds{"rfbds"}, usl{"usl"}, usl_exl{"usl_exl"},
    otkrdoku{"otkrdoku"}, iscl_exl{"iscl_exl"}, svf{"svf"}, prub{"prub"};
inline Var<QDate> kdr{"kdr"};
inline Var<int> sp2{"sp2"}, zakr{"zakr"}, zanat{"zanat"}, pet{"pet"}, op3{"op3"}, ipa{"ipa"}, pacti1{"pacti1"},
    pacti2{"pacti2"}, check00x{"check00x"}, optiongroup5{"optiongroup5"};

// The caption of the form while it is open.
inline const char* const kFormCaption = "Доходы,расходы и ИФДБ бюджета.";

// Gives the form's variables their defaults (each opening does).
void formDefaults();
// The ledger parameters from the shared variables; the section-5 option by its caption.
ledger::Params ledgerParams();
// "По бюдж. кодам": computes, writes when allowed, leaves q16 (q17) in the workstation folder
// and the shared results, and shows browse "kgp" unless `mgrbrw` is "нет" or `zanat` is 1.
ledger::Outcome kgp();

// Registers "formot1" in the command registry.
void registerCommands();

}  // namespace orve::books
