// Button 2 of the reports panel: the memorial order of the working date (or of the period from
// 1 January) into the work table q17, and the sanction statement of the section-5 accounts
// into q18.
//
// The memorial order lists the postings that bring money into the budget's cash accounts or
// take it out, summed by correspondence, with its total, each bank account's closing balance
// and, on request, the split of the balance into unidentified receipts and the balance to be
// distributed. Amounts are exact sums of `sumst`.
#pragma once

#include <QString>
#include <vector>

#include "docreports/selection.h"
#include "platform/core/decimal.h"

namespace orve::docreports::memord {

// A row of q17.
struct Row {
  QString vo, nd, nk, nbank, imba, chet;
  Decimal dsum;
  QString im;
};

// A row of q18.
struct SanctionRow {
  QString nd, nk;
  Decimal dsum, msum, gsum;
  QString im, period;
};

inline const char* kTotal = "ИТОГО ПО ОРДЕРУ";
inline const char* kBankBalance = "Остаток по банку";
inline const char* kAccountBalance = "ОСТАТОК ПО СЧЕТУ ";
inline const char* kUnidentified = "Невыясненные поступления";
inline const char* kToDistribute = "Остаток к распределению";

// The cash rule: a debit account is a cash-in account against the increase account `inc`
// (blanks removed), a credit account a cash-out account against the decrease account. An
// empty rule account admits every account.
bool cashAccount(const QString& account, const QString& rule);

// The opening balances file of the scope's database (ispol\kg00.dbf of a base of kind "1",
// ispol\ved00.dbf of kind "2"), created empty in its layout when missing. Returns its real path.
QString balanceFile(const Scope& s);

// The memorial order of the scope.
std::vector<Row> compute(const Scope& s);
// The sanction statement of the scope.
std::vector<SanctionRow> sanction(const Scope& s);

// Titles.
QString title(const Scope& s);
QString sanctionTitle(const Scope& s);

// Erases the work tables q00 to q50 of the workstation folder, closing any that is open.
void eraseWorkTables(const Scope& s);
// Writes q17 / q18 anew; returns the real path.
QString writeOrder(const Scope& s, const std::vector<Row>& rows);
QString writeSanction(const Scope& s, const std::vector<SanctionRow>& rows);

// The click (left) and the right click of button 2: computes and shows the browse. The right
// click without "По 5 разд." does nothing.
void click();
void rightClick();

}  // namespace orve::docreports::memord
