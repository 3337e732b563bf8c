// The posting rules of 1C documents: which correspondence a document of the list gets when a
// file is read, and what the save makes of the list's rows (amounts with signs, source codes,
// the side of the codes).
#pragma once

#include <QString>
#include <functional>
#include <vector>

#include "platform/dbf/dbf.h"

namespace orve::stmtimport {

// A correspondence for 1C documents: a row of `tsp4` whose kind of operation `vo` holds "$".
struct Correspondence {
  QString nd, prd, nk, prk;
};
// The "$" correspondences of `tsp4` in table order.
std::vector<Correspondence> dollarCorrespondences(DbfTable& tsp4);

// Each correspondence in turn gives its accounts and kinds to the live rows it fits (a write-off
// whose code, or code found in the purpose, ends in the debit account's characters 7 to 9; a
// receipt by the credit account), so the last fitting one wins. Returns the rows written.
int assignCorrespondences(DbfTable& q50, const std::vector<Correspondence>& all);

inline constexpr const char* kSignQuestion = "Есть списанные со счета суммы без корреспонденции.\nЗаменить их знак на минус?";

struct SaveSettings {
  QString us510, us610;  // source codes of the deficit's receipts and disposals
  int kolscst = 10;      // characters of the target item in the year's composite code
  int st = 3;            // characters of KOSGU
};
// The save of the list: rows marked deleted are removed (the table packed; it must be open
// exclusively), then the sign and source rules, the sign question (`askSign`, asked once when
// needed; true for minus), the codes moved to the expense side and the expense-code parts cut
// from the composite codes.
void saveRows(DbfTable& q50, const SaveSettings& s, const std::function<bool()>& askSign);

}  // namespace orve::stmtimport
