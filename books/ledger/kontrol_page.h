// "Контроль->" (`Command11` of page 1): the control list of spending units (`kont_BO`) or of
// contracts (`kont_dog`) written into the work table `q11`, its picker `vpbs` (F1, the choice
// button or the right click of the button) and the store of an accepted list into `bsporg1`.
// Plain functions over the shared state; `browseHook` of the account statement stands in for
// the browses in tests.
#pragma once

#include "books/ledger/kontrol.h"
#include "platform/dbf/dbf.h"

namespace orve::books {

struct Frame;

// The selection of the page as it stands: level boxes, period, section 5, the trees' conditions.
kontrol::Params controlParams(const Frame* f);
// The click: true when a list was shown.
bool command11Click(const Frame* f);
// The picker of the list row `recno` of the open list table `list` (q11); true when a pick was
// accepted into the row.
bool pickControlRow(DbfTable& list, uint32_t recno);
// The right click: the picker of the current list row, while a list is open.
void command11RightClick();

std::vector<DbfField> controlFields();
void writeControl(const QString& path, const std::vector<kontrol::ListRow>& rows);
kontrol::ListRow readControl(const DbfRecord& r);

}  // namespace orve::books
