// The revenue card ("Карточка доходов", `Command3` of page 1): the turnovers and balances of the
// revenue accounts by administrator and revenue code for the period and the report date, with
// totals by the levels of the revenue code, shown read-only as browse "kd" over the work table
// `q27` and printed through the report form `dkniga`.
//
// In the base of the body organising budget execution (`vidbud` "1") the card covers the accounts
// with "40" in characters 3-4 of the formatted account, in a chief administrator's base the
// account chosen in the code tree. Every turnover group (debit code, credit code, both accounts)
// is divided by the unit and rounded to the decimals before anything is summed. A posting
// counts under its debit code as a debit of its debit account and under its credit code as a
// credit of its credit account. Balances are debit minus credit of these turnovers; no opening
// balance is added. Nothing is written to the database.
#pragma once

#include <QDate>
#include <QString>
#include <array>
#include <vector>

#include "platform/core/decimal.h"
#include "platform/dbf/dbf.h"

namespace orve::books::kardoh {

// The revenue-code level boxes in their order: Cd1, cd2, cd23, Cd3, Cd4, Cd5, Cd6.
inline constexpr std::array<int, 7> kLevels{1, 4, 7, 10, 13, 18, 22};

struct RevenueParams {
  QString folder;              // database folder (real path): td01, bsporg1
  QString vidbud = QStringLiteral("1");
  QString rnd;                 // the chosen account (formatted), required in a base of kind "2"
  int ck = 14;
  bool allKinds = false;       // Ck1: the first character of the account is ignored
  QString rrasdd;              // chosen revenue code (formatted)
  std::array<bool, 7> ticked{};  // the level boxes
  int op1 = 1;                 // 1 codes with their totals, 2 totals of the ticked levels only
  QString rchet1, rnomb1, myvfo, ucheck5;
  QString rnode1, nrkrn;       // the organisation tree's node and its administrator
  bool check11 = false;        // "20211"
  QString vvvkrn;
  QString ind, irasdd;         // the code tree's node account and code
  Decimal rub = Decimal::fromInt(1);
  int sp2 = 2;
  QDate ndr, kdr, rdv;
  int year = 0;
};

struct RevenueRow {
  QString rk, bk, nd, bk1;
  Decimal debg, kreg, ost1, debm, krem, debd, kred, ost2;
  int nn = 0;
};

struct RevenueCard {
  std::vector<RevenueRow> rows;  // in the card's order, the grand total last
  int cd1 = 1;                   // the last ticked level, or 1
};

inline const char* const kChooseRevenueAccount = "Установите счет для расчета карточки";

// Whether the card can run: false in a chief administrator's base without a chosen account.
bool accountReady(const RevenueParams& p);
// The card of `p`; throws orve::Error when a table cannot be read.
RevenueCard compute(const RevenueParams& p);
QString title(const RevenueParams& p);
// The amount picture: the integer part of `razdel` and `sp2` decimals (at most two in roubles).
QString amountPicture(const QString& razdel, int rub, int sp2);

std::vector<DbfField> q27Fields(int decimals = 2);
void writeQ27(const QString& path, const std::vector<RevenueRow>& rows, int decimals = 2);

}  // namespace orve::books::kardoh
