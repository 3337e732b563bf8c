// The F1 cards of journals 10 and 11 (`zhurnal10`, `zhurnal11`): the postings, and for the
// column of amounts not received the opening balances, behind the cell under the cursor, into
// `q17` (journal 10) or `q04` (journal 11) of the workstation folder. A card lists exactly what
// the journal counted in the cell, as the journal counted it, so its "ИТОГО" (and for the
// columns not received and not used, its "САЛЬДО") equals the cell. Amounts in roubles as stored.
#pragma once

namespace orve::books::journals {

// F1 of journal 10: the notice of form 0504805 on the column of MBT codes, the card elsewhere.
void zhurnal10();
// F1 of journal 11.
void zhurnal11();

}  // namespace orve::books::journals
