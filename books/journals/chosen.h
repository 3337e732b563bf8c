// The journal of operations for any accounts chosen in the account list (`Command4`): the
// period's postings on them, the period total, the balances by pair of corresponding accounts,
// the accounts' balances at 1 January, the total from the beginning of the year and the net
// balance of the chosen accounts.
#pragma once

#include <QString>

namespace orve::books::journals {

// Whether `account` counts as chosen: its text without trailing blanks occurs within `chosen`
// (`mychet`), so a shorter leading part of a chosen account counts too.
bool isChosen(const QString& account, const QString& chosen);
// False, after "Выберите для расчета счет", when no account is chosen.
bool chosenAccountsGiven();
// Runs the journal; false when no account is chosen.
bool journalOfChosenAccounts();

}  // namespace orve::books::journals
