#pragma once
// The windows of an expense register's import on the statement editor: the review browse
// "klrasl" of the new expense codes with sub-kinds, with its record tool bar, where F1 (or the
// choice button) links the entry to a revenue code chosen in "kldohh"; and the choice lists of
// expense codes, where the user marks the codes to take with "1".

#include <QString>

#include "statement/treasury.h"

namespace orve::statement::expenseform {

// The review over `borgkod` (its real path) in the program window, until the user leaves it.
void review(const QString& borgkodReal);
// The message of the list (titled "Внимание!"), then the list in the program window; only
// "Выбор" can be edited.
void choiceList(const treasury::Choice& c);

}  // namespace orve::statement::expenseform
