// The protocol every F1 pick-list of the system follows: a list over a reference table, opened
// from a key of an open browse, whose chosen row fills fields of the caller's current row.
//
// While the list is open the record tool bar acts on it: `mgrbrw` is the list's own name (the
// owner's kept in `mgrbrw1`), the choice button is shown and takes the list's current row
// (`otkrdoku` Ctrl+W), and the list allows no append, edit or deletion unless it is made
// editable. The keys the owner bound in its own window (F1, the arrows) are out of the list's
// reach, since the list is a window of its own. Afterwards `mgrbrw` is back, the choice button re-opens the lookup (`otkrdoku` F1)
// and the last-key register holds Alt+1, so the caller never sees the key that closed the list.
#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/dbf/dbf.h"
#include "platform/ui/browse.h"
#include "platform/ui/keys.h"

namespace orve::engine {
class Cursor;
}

namespace orve::refdata {

// The register's code the list leaves behind (Alt+1).
constexpr int kAlt1 = 376;

struct PickList {
  QString name;  // the list's browse name while it is open
  QString title;
  DbfTable* table = nullptr;
  engine::Cursor* cursor = nullptr;  // the list's work area, when it has one
  std::vector<ui::BrowseColumn> columns;
  std::optional<std::vector<uint32_t>> rows;  // the rows shown, in order; nullopt: every row
  uint32_t start = 0;                         // the row the list stands on first (0: the first)
  bool editable = false;                      // rows may be changed and added in the list
};

struct PickResult {
  int endKey = ui::key::Esc;  // Ctrl+W, Esc, or 0 when the window was closed another way
  uint32_t recno = 0;         // the list's current row when it ended (0: none)
  bool deleted = false;       // that row is marked deleted
  // Ended with Ctrl+W on a row not marked deleted.
  bool chosen() const { return endKey == ui::key::CtrlW && recno && !deleted; }
  // Ended any way but Esc on a row not marked deleted.
  bool taken() const { return endKey != ui::key::Esc && recno && !deleted; }
};

// Shows the list and returns how it ended (see the top of this file).
PickResult showPickList(const PickList& list);

// The position of a list: the first of `rows` whose key (`keyOf`) equals `value`, else the
// first whose key contains it, else the first row; 0 for no rows.
uint32_t pickStart(const std::vector<uint32_t>& rows, const std::function<QString(uint32_t)>& keyOf, const QString& value);

}  // namespace orve::refdata
