// The card of accrued and paid amounts of the credits form's page "Карточки" (card kind "3"),
// which runs in a chief administrator's database, on the whole installation
// (`Options::full`).
#pragma once

#include <QString>

namespace orve::demo {

// Adds to the debt book's settings `ispol\ustdolg.dbf` of the chief administrator's database
// `db` the document kind "1" of card kind "3" on the budget credit's two accounts (its
// drawings and repayments, which the database's month holds), adds to its month a repayment in
// thousands and a drawing on the regional finance body's contract, and lays its opening balances
// of the year `ispol\ved00.dbf` (the month `month`: the one its own postings lie in): a credit balance on the drawings' account and a debit balance
// on the repayments' account of the regional finance body's contract, and a balance of another
// kind that the card leaves out.
void layDebtCards(const QString& db, int year, int month);

}  // namespace orve::demo
