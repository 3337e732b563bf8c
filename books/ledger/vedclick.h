// "Остатки по ведомости" (`Command6` of page 1): one click opens the statement opening balances
// of the whole file or of the chosen account, runs the year's corrections and the conversion
// postings, shows the statement in browse "kgf2" over the work table `q14`, checks it and
// stores it; the right click shows the previous state `ispol\ved00p.dbf`.
//
// The click holds the statement's lock (`VedLock`) from the choice of mode to its end: the
// station that has it corrects and stores, any other one only looks.
#pragma once

#include <QString>
#include <functional>
#include <optional>

#include "books/ledger/vedost.h"
#include "books/ledger/vedwork.h"
#include "platform/dbf/dbf.h"

namespace orve::books {
struct Frame;
}

namespace orve::ledger {

// What a click reads of the working state.
struct VedClickInput {
  QString folder;  // database folder (real path)
  QString work;    // workstation folder (real path): q14, q04
  int year = 0;
  QString vidbud, vvvkrn, grinn;
  bool fromMinistries = true;  // Check6
  bool roubles = true;         // the unit is roubles when the browse closes
  VedSelection sel;
};

// The steps that reach the user beyond messages; the program shows browses, tests replace them.
struct VedHooks {
  // Shows the statement (browse "kgf2" over q14); returns when it is closed.
  std::function<void(DbfTable& q14, bool correction, bool wholeFile, const QString& title)> statement;
  // Shows a list (the checks); returns when it is closed.
  std::function<void(const VedList&)> list;
  // The budget account marked by the user in `bchet`; nullopt when none is marked.
  std::function<std::optional<BudgetAccount>(const QString& folder)> chooseAccount;
  // Shows the previous state (browse "kgf2" over q04) read-only.
  std::function<void(DbfTable& q04, const QString& title)> previous;
};
VedHooks& vedHooks();

struct VedOutcome {
  bool correction = false;
  bool stored = false;
  QString title;  // the browse's title with its mode prefix
  int postings = 0;
};

// The click over `in`; throws orve::Error for a file that cannot be read or written.
VedOutcome vedClick(const VedClickInput& in);
// The right click: false when there is no previous state.
bool vedRightClick(const VedClickInput& in);

// The input from the shared state and the page (`Check6`).
VedClickInput vedInput(bool check6);
// The handlers of the page: the unit back to roubles, then the click; messages for errors.
void command6Click(const books::Frame& f);
void command6RightClick(const books::Frame& f);

}  // namespace orve::ledger
