// The F1 card of a journal: a second browse over the journal's, listing what lies behind the
// cell under the cursor for the journal's period. Every card of the journals page runs through
// `openCard`, which keeps the journal's browse state while the card is open and gives it back
// when the card closes.
//
// While a card is open: F1 does nothing (only one card at a time), the tool bar's choice button
// closes the card, `basa`, `rbasa`, `itt` and the title `zagsw` are the card's, and the print
// button prints the card. On leaving, by any key or button, the journal's `basa`, `rbasa`,
// `mgrbrw`, `itt` and `zagsw` come back, `otkrdoku` is the F1 keystroke again, the choice button
// is shown, and the journal's browse has the focus on the row and column it had. The card never
// writes the journal's table.
#pragma once

#include <QString>
#include <functional>
#include <vector>

#include "books/journals/frame.h"
#include "platform/ui/browse.h"

namespace orve::books::journals {

// What the card is given when it opens.
struct CardContext {
  const JournalContext* journal = nullptr;  // what the journal used for its rows
  DbfRecord row;                            // the journal's current row
  int rowIndex = -1;
  QString column;                           // field of the column under the cursor, upper case
  // A field of the current row, trimmed ('' when the journal's table has no such field).
  QString text(const QString& field) const;
};

// What the card's computation hands back.
struct CardRun {
  QString basa;   // the card's work table in the workstation folder
  QString rbasa;  // its report form or template
  QString itt = QStringLiteral("ИТОГО");
  QString title;  // `zagsw`
  std::vector<ui::BrowseColumn> columns;
};

struct Card {
  QString mgrbrw;           // the card's browse name; empty keeps the journal's
  bool ownToolBar = false;  // puts a tool bar of its own in the journal's place and leaves it there
  // Builds the card's table; false shows nothing and leaves at once.
  std::function<bool(const CardContext&, CardRun&)> compute;
  // Runs when the card closes, before the journal's state comes back.
  std::function<void()> leave;
  // With `ownToolBar`: that tool bar has no choice button, also once the card has closed.
  bool hideChoice = false;
};

// Opens `c` over the journal's browse open now (F1 or the choice button) and returns when it
// has closed. Does nothing while another card is open or when no journal browse is open.
void openCard(const Card& c);
// Whether a card is open now.
bool cardOpen();

}  // namespace orve::books::journals
