// The journals of operations Nos. 2, 5 and 8: the period's postings on the accounts the chart
// marks with the journal's number, one totals row with opening balances, turnovers and closing
// balances, and the turnovers by correspondence for the general ledger.
#pragma once

#include <QString>

namespace orve::books::journals {

// Whether posting account `account` (without blanks) belongs to the journal whose chart accounts
// are `marked`: characters 2 to 6 for journal 2, 2 to 4 for journals 5 and 8.
bool belongs(int journal, const QString& account, const QStringList& marked);

// Runs journal 2, 5 or 8 in the journal frame; false when the chart has no account for it.
bool journalOfOperations(int journal);

// Puts the journals' presses into the command registry.
void registerOperations();

}  // namespace orve::books::journals

namespace orve::books::journals {
struct JournalsPage;
// "По Юстиции" and its organisation box: ticking writes the justice organisations into `q19`
// and lists them in `Combo2`; a choice sets `unrs1`, `unomb1`, `ukorg1`; a double click empties them.
void wireJusticeChoice(JournalsPage& p);
void justiceToggled(JournalsPage& p, bool on);
void justiceChosen(JournalsPage& p, int index);
void justiceCleared(JournalsPage& p);
}  // namespace orve::books::journals
