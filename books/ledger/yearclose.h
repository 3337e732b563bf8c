// "Закрытие книги " (`Command9` of page 1 of the books-and-statements form): the year closing.
// One click brings the December ledger up to date without showing it, offers the ledger's
// accounts to mark for closing (browse "kgzak" over `q18`, where the record tool bar's order
// and save buttons make the closing order and the ledger after closing), and, once the ledger
// after closing exists and the next year's database exists, carries the balances into the next
// year's `ispol\kg00.dbf` and `ispol\ved00.dbf` on the user's confirmation (carryover.h).
#pragma once

#include <QString>
#include <vector>

#include "books/ledger/formot1.h"
#include "platform/mem/varstore.h"

namespace orve::books::yearclose {

// What the tool bar's order and save buttons read while browse "kgzak" is open.
inline Var<QString> fkg12{"fkg12"};      // the December ledger file
inline Var<QString> chetzak{"chetzak"};  // the closing account after its first character

// The texts of the closing.
inline const char* const kButtonCaption = "Закрытие книги ";
inline const char* const kNotStored =
    "Книга главная за декабрь не записана. Выполните расчет книги главной в рублях по всем счетам.";
inline const char* const kNoMarks = "Выполните обновление Плана счетов бюджетного учета";
inline const char* const kMarksTitle = "ПрКнМыши - отметить счет для закрытия";
inline const char* const kCarryQuestion = "Выполнить перенос остатков на следующий год?";
inline const char* const kBusy = "Файл занят. Повторите попытку";

// One row of the list of accounts to close.
struct Mark {
  QString vo, ndnk, priz;
};
// The list `q18` from the December ledger: one row per kind and account in order, marked by the
// closing mark `zak` of the chart-of-accounts row of the same account (characters 2 to 9);
// accounts without a chart row and accounts of section 5 unmarked.
std::vector<Mark> marksOf(const QString& kg12Path, const QString& pbchPath);
// Whether the chart of accounts has closing marks at all (a field `zak` with a non-blank value).
bool chartHasMarks(const QString& pbchPath);
// Writes `q18` (`vo` C(1), `ndnk` C(14), `priz` C(1)) anew.
void writeMarks(const QString& path, const std::vector<Mark>& marks);

// How a closing ended.
enum class Outcome {
  Refused,         // observer, or not December
  LedgerStopped,   // the December ledger is held elsewhere, failed, or was not stored
  NoMarks,         // the chart of accounts has no closing marks
  NoClosedLedger,  // no `kg13.dbf` after the marking
  NoNextYear,      // no next year's database, or it is this one
  Declined,        // No to a question
  Busy,            // a next year's file is held elsewhere
  Failed,          // an error was shown
  Carried,         // both next year's files written
};

// The button's click. `frame` (may be null) gets the closing-state option switched.
Outcome closeYear(Frame* frame);

// The carry-over alone (stage 3), from the existing ledger after closing.
Outcome carryOver(Frame* frame);

}  // namespace orve::books::yearclose
