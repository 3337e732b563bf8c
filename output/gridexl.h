// grid_exl: a snapshot of what a browse shows, for the Excel report generator.
//
// The snapshot `qgridexl.dbf` of the workstation folder holds one field per grid column,
// COL_1 … COL_n in the order the columns were defined (not the order the user moved them
// into on the screen), with the column's value for every row the browse shows (its filter and
// order) that also meets `usl_exl`; a logical column holds "да" or two blanks. The caption
// table `tnaim.dbf` beside it holds one row per column: `kod` "COL_n", `im` the header (where
// the workstation folder is the program folder, whose tnaim.dbf is the caption dictionary, the
// captions go to `qgridnam.dbf` instead, still opened as "tnaim").
// Both are left open as work areas "qgridexl" and "tnaim", the snapshot current; the generator
// knows a snapshot by the open `tnaim`. A grid of 100 columns or more, or a failed write,
// closes `tnaim` and leaves the grid's own table as it was.
#pragma once

#include <QString>
#include <functional>
#include <vector>

#include "platform/core/value.h"
#include "platform/dbf/dbf.h"

namespace orve::output {

// One column of a grid: its header and where its value comes from (a field, or a computation).
struct GridColumn {
  QString header;
  QString field;                                   // empty for a computed column
  std::function<Value(const DbfRecord&)> compute;  // used when `field` is empty
};

// Writes the snapshot of `rows` (record numbers, in order) of `table` into the workstation
// folder `wsReal` (its real path). False, and nothing left open, when
// the grid has more than 99 columns or a file cannot be written.
bool writeGridSnapshot(DbfTable& table, const std::vector<GridColumn>& columns, const std::vector<uint32_t>& rows,
                       const QString& wsReal);

// The snapshot of the browse the record tool bar acts on, `name` being the name it is known
// by; nothing when `name` is empty or no browse is open. True when a snapshot was made.
bool grid_exl(const QString& name);

}  // namespace orve::output
