// The two browse patterns of the reports panel's statements, and the progress under which a
// statement is computed.
//
// Read-only: the record tool bar is made anew (filter, column sum, print and end of view shown;
// append, delete and add row hidden), docked where the user last put it (`ustgldp`), Alt+F1 and
// Alt+S bound while the browse is open, the decorator `palit` run once as it opens, the browse
// state (`mgrbrw`, `basa`, `rbasa`, `zag`) left for the tool bar's print and Excel buttons, and
// the work area current before the click current again afterwards.
//
// Editable: as the read-only one, but the save button hidden too, the tool bar docked at the
// bottom, Alt+F3 clearing the filter, the shown values editable, rows appended and marked for
// deletion from the keyboard (marked rows shown while it is open); at its end the Excel-output
// parameters `iscl_exl`, `usl_exl`, the browse condition `usl` and the choice command
// `otkrdoku` are cleared.
#pragma once

#include <QString>
#include <functional>
#include <vector>

#include "platform/ui/browse.h"

namespace orve::docreports {

struct StatementBrowse {
  QString mgrbrw;   // browse name
  QString table;    // work table of the workstation folder ("q17")
  QString rbasa;    // report form or template
  QString basa;     // `basa` left for the tool bar when it is not the browse's table
  QString title;    // `zag`
  std::vector<ui::BrowseColumn> columns;
  bool decorate = true;  // `palit` as the browse opens
  bool fixedRows = false;  // editable: values only, rows neither appended nor deleted
  // Runs once as the browse shows its first rows (tests drive the browse here).
  std::function<void(ui::BrowseWindow&)> onOpened;
  // Read-only browses that choose a row: the choice button shown (its command Ctrl+W).
  bool choice = false;
  bool print = true;  // the print button shown
  // `basa` and `rbasa` left as they were (a browse without a print form of its own).
  bool keepState = false;
  QString layout;       // the name its column widths are kept under (empty: `mgrbrw`)
  QString windowTitle;  // the window's title when it is not `title`
  std::function<bool(const DbfRecord&)> rows;  // which rows show (empty: all)
  // Runs once the browse has ended, with its current row (nullptr when it showed none) and the
  // key that ended it, while its table is still open.
  std::function<void(const DbfRecord* row, int endKey)> ended;
};

// The header of a statement's field: the caption dictionary's, else the statements' own words
// for their fields (the day's turnovers `debd`, `kred` and the others of the ledger and the
// card), so no raw field name heads a column; the field's name only when neither knows it.
QString fieldHeader(const QString& field);

ui::BrowseColumn column(const char* source, const char* header, int width = 0);
// An amount column in the picture `svf`.
ui::BrowseColumn amountColumn(const char* field, const char* header);

void showReadOnly(const StatementBrowse& b);
void showEditable(const StatementBrowse& b);

// Runs `work` under a cancellable progress window titled `text`; false when the user cancelled
// (Esc) or `work` failed, whose message is then shown. The statements' scans report their steps
// to the window while it stands.
bool runComputation(const QString& text, const std::function<void()>& work);
// A step of the scan under way: throws to abandon the computation once the user cancelled.
void computationStep();

// Runs once as a statement's browse opens (tests drive the browse here); cleared after use.
std::function<void(ui::BrowseWindow&)>& nextBrowseOpened();

}  // namespace orve::docreports
