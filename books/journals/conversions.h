// The three bulk conversions of stored postings on the journals page: the negative postings that
// clear unidentified receipts turned positive with the accounts swapped ("Преобразование НП"),
// the revenues of the federal and regional budget elements re-posted from settlements on account
// 205 to 1 401 10, and the revenue accounts brought into line with orders 255н and 65н.
//
// Each works under the file locks of `td01` and `tsp4`, in one transaction with its `tsp4`
// appends, and shows its result only once that transaction has committed. Another workstation
// holding either table refuses it with "База данных занята для корректировки" and nothing
// changes. Accounts are the posting's `nd` and `nk` without blanks: position 1 the kind of
// financial support, 2 to 4 the synthetic account, 5 and 6 the group, 7 to 9 the analytic part.
#pragma once

#include <QString>

namespace orve::books::journals {

struct JournalsPage;

// "Преобразование НП". Returns whether the conversion ran (false: refused, nothing written).
bool convertUnidentified();
// "Преобразование доxодов с ..." for the elements ticked ("01" federal, "02" regional).
bool convertElements(bool federal, bool regional);
// "Преобразование доходов по  пр.255н и 65н", by the kind of database `vidbud`.
bool convertByOrders();

// Disables the three buttons for the observer.
void wireConversions(JournalsPage& p);
// Puts the three presses into the command registry.
void registerConversions();

}  // namespace orve::books::journals
