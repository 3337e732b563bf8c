// Journal 8, the act of reconciliation with the budget department: the expenses paid out of
// transfers as the postings record them beside the department's payments, per organisation,
// transfer code and expense code, for the report month and from the start of the period, with
// the differences; a detail of an act row on the choice button; the department's payments left
// in a work table of their own for the transfer-code writer.
#pragma once

#include <QDate>
#include <QString>
#include <vector>

#include "platform/core/decimal.h"
#include "platform/dbf/dbf.h"
#include "platform/mem/varstore.h"

namespace orve::books::journals {

// The department's payments of the last act, in the workstation folder (the writer of transfer
// codes reads them; another work table of the journals is named q25 as well).
inline const char* const kActPayments = "q25s.dbf";

// `pr24` is 1 while the act is shown.
inline Var<int> pr24{"pr24"}, asvadm1{"asvadm1"};

// One row of either side before summing.
struct ActLine {
  QString nrs;  // organisation account, 23 characters
  QString bk;   // expense code string
  QString kod;  // transfer code
  QDate dv;
  QString chet;  // budget account and bank
  QString nd0;
  QDate dd0;
  Decimal sumgod, summes, sumgod1, summes1;
};

// What one run of the act computed.
struct Act {
  QString title;         // the act's title with its date part
  int reportMonth = 0;
  std::vector<ActLine> lines;   // detail rows and total rows, summed
  bool payments = false;        // the department's payments were found and kept
};

// Computes the act from `td01` and the department's `bd11.dbf` into `q24.dbf` (and the payments
// into kActPayments); false, after the message, when the department's folder is not set.
bool computeAct(Act& act, bool withSubkind);
// Builds `q45.dbf`, the detail table, from the act's lines.
void writeDetail(const Act& act);
// The browse has ended on `row` (nullptr: none) with `endKey`: true when a detail was shown
// and the act is to be shown again.
bool actEnded(const Act& act, const DbfRecord* row, int endKey, bool& detailBuilt);
// Whether the writer of transfer codes may run after the act (the act's differences, `Cd1`
// without `Check5`).
bool writerAllowed(bool paymentsKept, bool byDocuments, bool withSubkind);

// The expense code string of a posting's debit or credit side, as the act and the writer of
// transfer codes compare it (without trailing blanks).
QString sideCode(const DbfTable& td01, const DbfRecord& r, bool credit, bool withSubkind);

// The expense code string of a department's payment (`bd11.dbf`).
QString paymentCodeOf(const DbfTable& bd11, const DbfRecord& r, bool withSubkind);

// The press of `Command14`.
void reconciliationAct();
void registerReconciliation();

}  // namespace orve::books::journals
