// "Сч.2052 по орг., № договора" of page 1: the statement of the accounts 205 2x written into the
// work table `q11` and shown as browse "v_2052"; F1 (or "Выбор") there opens the card `ved_2052`
// of the current row (browse "fff" over `q39`). Plain functions over the shared state, so a test
// runs them without clicking; `browseHook` of the account statement stands in for the browses.
#pragma once

#include <QColor>

#include "books/ledger/v2052.h"
#include "platform/dbf/dbf.h"

namespace orve::books {

struct Frame;

v2052::Params statement2052Params();
// The click: true when a statement was computed.
bool command2052Click(const Frame* f);
// F1 in the statement: the card of row `row` of q11 (statement rows in table order).
void ved_2052(int row);
// The row colour of "v_2052": a credit balance cyan, total rows grey, others white.
QColor colour2052(const DbfRecord& r);

}  // namespace orve::books
