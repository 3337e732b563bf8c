// The unidentified receipts of the whole demo installation (`Options::full`): their balances at
// 1 January by the year they arose, `ispol\nev00.dbf`, which the journal of unidentified
// receipts and its statements ask for before they run. The receipts themselves are the month's
// postings on the code of unidentified receipts.
#pragma once

#include <QString>

#include "platform/core/decimal.h"

namespace orve::demo {

// The revenue code of unidentified receipts, and what the balances laid add up to.
inline constexpr const char* kUnidentifiedCode = "80211701050050000180";
Decimal unidentifiedAtYearStart();

// Lays `ispol\nev00.dbf` of the database folder `db` for `year`: two rows (two years before and
// the year before) and the total row.
void layUnidentifiedBalances(const QString& db, int year);

}  // namespace orve::demo
