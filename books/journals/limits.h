// The journal of limits of budget obligations and of appropriations (the right click of
// `Command2`) for the first account chosen in the account list, its card of an organisation's
// postings (`kartlbo`, F1 or the choice button), printed through `zhlbo1` or as form 0504062,
// and the caption of `Command2` that follows the account list's current row.
//
// Both show the amounts in roubles as the postings hold them, whatever unit the page names, so
// their titles end "(В руб.)".
#pragma once

#include <QString>

namespace orve::books::journals {

struct JournalsPage;

// The card's kind by the first chosen account: appropriations when its first six characters
// hold "1503", else limits of budget obligations; the Excel title and the form's kind words.
struct CardKind {
  QString title, words;
};
CardKind cardKind(const QString& account);
// Whether a note begins with the Cyrillic "О", which the month column of the journal leaves out.
bool leftOutOfMonth(const QString& pri);
// Runs the journal; false when no account is chosen.
bool journalOfLimits();
// The card of the journal's current row (nothing while a card is open or no journal is shown).
void cardOfLimits();
// The caption of `Command2` by the account list's current row: "1 501…" limits, "1 503…"
// appropriations, any other account leaves it.
void command2Caption(JournalsPage& p);
// The list's current row drives the caption.
void wireLimits(JournalsPage& p);
// Puts the journal's and the chosen accounts' presses into the command registry.
void registerLimits();

}  // namespace orve::books::journals
