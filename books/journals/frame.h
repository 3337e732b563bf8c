// The frame every journal of the journals page runs in: preconditions, options, period, the
// computation into a work table, the record tool bar, the browse state the tool-bar buttons and
// the decorator read, the keys, and a read-only browse of the result.
//
// A journal describes itself in a `Journal` and calls `run`; it states only its own parts (the
// check and its message, the computation, the table, browse name, report form or template,
// title, columns, totals markers, card). What `run` leaves set (`basa`, `rbasa`, `mgrbrw`, the
// titles, the key bindings and the tool bar) stays until the next journal or the form's closing.
#pragma once

#include <QString>
#include <functional>
#include <map>
#include <vector>

#include "books/journals/page.h"
#include "platform/ui/browse.h"

namespace orve::books::journals {

// Browse state of the journals besides the shell's (`basa`, `rbasa`, `mgrbrw`, `zag`).
inline Var<QString> zag1{"zag1"}, zagsw{"zagsw"}, zagvfo{"zagvfo"}, nzhur{"nzhur"}, itt{"itt"}, itt1{"itt1"},
    itt2{"itt2"};

// What a journal's computation hands back to the frame.
struct JournalRun {
  Period period;                         // the page's period choice, or `ndr` to `kdr`
  QString zag;                           // title without period and unit
  QString zag1;                          // period part; the frame's default when left empty
  QString title;                         // the browse's title; empty: zag + zag1 + the unit
  std::vector<ui::BrowseColumn> columns; // empty: every field
  int startRow = 0;                      // row the browse opens on
  QString unit;                          // unit caption of the title; empty: `prub`
  std::map<QString, QString> options;    // values the journal read, for its card
};

// What the open journal used for its rows, handed to its F1 card.
struct JournalContext {
  Period period;
  int rub = 1, sp2 = 2;
  QString td01;                         // path of the postings
  Decimal sum000;                       // sum of financing
  QString zag, zag1, unit;              // the journal's titles
  QString mgrbrw, basa, rbasa;          // its browse state
  std::map<QString, QString> options;   // the option values it read
  QString option(const QString& name) const {
    auto it = options.find(name);
    return it == options.end() ? QString() : it->second;
  }
};
// The context of the journal run last.
const JournalContext& journalContext();

struct Journal {
  QString mgrbrw;  // browse name
  QString basa;    // work table shown: "q" + two digits + ".dbf" in the workstation folder
  QString shown;   // the table the browse shows when it is not `basa` (which then goes to print)
  QString rbasa;   // report form or template; empty hides the print button
  QString itt, itt1, itt2, nzhur;
  bool periodChoice = false;  // reads "За месяц" / "За период"; else `ndr` to `kdr`
  bool recalc = false;        // shows "!"
  QString recalcTip;          // its tooltip, when the journal gives one
  bool altKeys = true;        // Alt+F1 and Alt+S run the tool bar's filter and column sum
  // The journal's own check, run first: false (after its own message) stops the run with
  // nothing changed.
  std::function<bool()> check;
  // Computes the journal's table (`basa`) and fills the titles and columns.
  std::function<void(JournalRun&)> compute;
  // The F1 card on the current row; empty for a journal without one.
  std::function<void()> card;
  // Runs just before the browse opens (the decorator's relations, say).
  std::function<void()> beforeBrowse;
  // The choice button is shown and ends the browse as Ctrl+W does.
  bool choice = false;
  // Which rows show (empty: all) and their colours (empty: the decorator's).
  std::function<bool(const DbfRecord&)> rows;
  ui::ColourRule colour;
  // Runs once the browse has ended, with its current row (nullptr when it showed none) and the
  // key that ended it; true shows the browse again.
  std::function<bool(const DbfRecord* row, int endKey)> afterBrowse;
  // The name its column widths are kept under in the workstation's layout file (empty: none).
  QString layout;
  // The right mouse button on a row (empty: the browse kit's).
  std::function<void(ui::BrowseWindow&, int row)> rightClick;
};

// Runs a journal: returns false when its check failed, true once its browse has closed (at once
// when there is no main window, as in a batch run).
bool run(const Journal& j);
// Releases the record tool bar of the journal run before, as a new journal's tool bar does; for a
// plain browse a journal shows before its own (which then has no tool bar under it).
void releaseToolBar();
// The period text of journals that always take `ndr` to `kdr`.
QString periodText();
// Kinds of financial support chosen on the page, as the title's part.
QString kindsTitle();
// A column of a journal's browse.
ui::BrowseColumn column(const char* field, const QString& header, int width = 0, const QString& picture = QString());

}  // namespace orve::books::journals
