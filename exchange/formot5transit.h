// The comparison after a chief administrator's export of the statement balances of the accounts
// 1 401 49 (`ispol\ved00.dbf`) with the postings of `td01` that carry them to 1 401 41, and the
// rebuild of those postings from the balances: the postings of every date are deleted and one
// posting per balance is added on 1 January, in one transaction under the file lock of `td01`.
#pragma once

#include <QDate>
#include <QString>
#include <optional>
#include <vector>

#include "platform/core/decimal.h"
#include "platform/dbf/dbf.h"

namespace orve::exchange {

// A balance of 1 401 49 (its key without blanks: counterparty account, bank, account, the
// department and code, additional classification, kind of funds).
struct TransitBalance {
  QString account, nrs, nomb, kod, dkd, kim;  // `account` and `kod` without blanks
  Decimal ost;
  QString key() const;
};
// A posting 140149… / 140141… of `td01`, keyed the same way.
struct TransitPosting {
  QString nd, nrs, nomb, kod, dkd, kim;
  Decimal sumst;
  QDate dv;
  QString key() const;
};
std::vector<TransitBalance> transitBalances(const QString& ved00Path);
std::vector<TransitPosting> transitPostings(DbfTable& td01);

// One line of the list: a posting whose amount is not the balance's, a posting without a
// balance, or a balance without a posting, in that order.
struct TransitMismatch {
  std::optional<TransitBalance> balance;
  std::optional<TransitPosting> posting;
};
std::vector<TransitMismatch> transitMismatches(const std::vector<TransitBalance>& balances, const std::vector<TransitPosting>& postings);

// The budget account of the new postings.
struct BudgetAccount {
  QString chet, nbank;
};
// That of the first posting with "20551" in one of its accounts.
std::optional<BudgetAccount> accountOfPostings(DbfTable& td01);

enum class Rebuilt { Done, Busy };
// Deletes the postings 140149…/140141… (151 or 161) of every date and adds one per balance.
Rebuilt rebuildTransit(const QString& td01Path, const std::vector<TransitBalance>& balances, const BudgetAccount& account, int year);

// The whole step after the export: the list when something differs, the question, the choice of
// the budget account and the rebuild.
void transitCheck();

}  // namespace orve::exchange
