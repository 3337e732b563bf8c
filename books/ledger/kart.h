// The account card ("Расчёт карточки", `Command8` of page 1): every side of a posting of `td01`
// that touches the chosen accounting account, with its date, both accounts, budget code,
// counterparty, primary document, contract and note, as a debit or a credit of the account; the
// statement opening balances at 1 January (`ispol\ved00.dbf`) first, as rows without a date;
// the total "Всего по бюджету" last. No balance column: the total holds the sums of the debits
// and of the credits, opening rows included.
//
// The card chooses its postings as the account statement does (the same parameters), but
// matches the account on the digits as stored: at level 9 with characters 7-9 read "000", at
// level 14 at the end of the trimmed account, at any other level at its start. Each side's
// amount is `sumst` × `edizm` (an empty or zero `edizm` counts as 1) divided by the unit and
// rounded to the decimals on its own, before any total. Nothing is written to the database.
#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <vector>

#include "books/ledger/vedsch.h"
#include "platform/core/decimal.h"
#include "platform/dbf/dbf.h"

namespace orve::books::kart {

struct CardParams : vedsch::StatementParams {
  int ck999 = 10;  // digits of the chosen account level
};

struct CardRow {
  QString nd, nk, bk, dkd, korg;
  Decimal debd, kred;
  QDate dv;
  QString nd0;
  QDate dd0;
  QString ndog;
  QDate ddog;
  QString pri, pvid, rk, nrs, nomb, nbank, chet, nrs1, nomb1, krn;
  int64_t idtd = 0;
};

struct Card {
  std::vector<CardRow> rows;  // opening rows and posting sides in date order, the total last
  QString rbasa;              // report form: "kart2" with the additional classification, else "kart"
  QString iscl_exl;           // fields left out of the browse and of Excel output
  QStringList hidden;
};

// The digits the account is matched on: `rnd` without blanks cut to `ck999`.
QString accountDigits(const QString& rnd, int ck999);
// Whether an account as stored matches `krnd` at the level `ck`.
bool accountMatches(const QString& account, const QString& krnd, int ck);

// The card of `p`; throws orve::Error when a table cannot be read.
Card compute(const CardParams& p);
// "Карточка по счёту " + rnd ... (without the chapter part, which `chapterPart` gives).
QString title(const CardParams& p);
QString chapterPart(const CardParams& p);

std::vector<DbfField> q10Fields(int decimals = 2);
void writeQ10(const QString& path, const std::vector<CardRow>& rows, int decimals = 2);

}  // namespace orve::books::kart
