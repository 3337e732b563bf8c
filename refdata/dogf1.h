// dogf1: the F1 pick-list of a contract row of the debt book. In the contracts classifier
// (browse "klass_d", while it is writable, and the edit cycle on `dogovor.dbf`) and in the
// credits form's classifier of residents (browse "resident") F1 on a field of the current row
// opens the classifier of its codes: organisations, the budget code grid of the workstation,
// sources, accounts, currencies, legal forms and the forms of debt obligations; Ctrl+W writes
// the chosen value into the row. Outside the residents every lookup, Esc included, stamps the
// row's `klient`.
//
// It follows the pick-list protocol of refdata/picklist.h. The tables of organisations,
// sources, accounts and the grid copy are closed again when this lookup opened them; the
// currencies, the legal forms and the two classifiers of forms stay open in the session. The
// list of other debt obligations (`kformo1.dbf`) is editable, each row written under its lock.
#pragma once

#include <QString>

#include "platform/mem/varstore.h"

namespace orve::shell {
class Browse;
}

namespace orve::refdata {

// The credits form's choice: section and subsection of the debt book, section of the loans
// granted (blank when none is chosen).
inline Var<QString> rasdsv{"rasdsv"}, purasd{"purasd"}, rasdss{"rasdss"};

// The F1 key command of the current browse.
void dogf1();
// A row kind dogf1 will not look up (anything but "2" and "3").
bool dogf1Refuses(const QString& vo);

// F1 and the right mouse of a writable contracts browse run dogf1; unbinding takes back F1 and
// the arrows a lookup bound.
void bindDogf1(shell::Browse& b);
void unbindDogf1(shell::Browse& b);

// Makes the edit cycle's lookup run dogf1 on the contracts classifier's table.
void registerContractLists();

}  // namespace orve::refdata
