// Lease and penalty accruals into the opening balances of the statement (the import run from
// the statement of balances `kgf2`): the accrued amount `sumkor` of each imported row, the
// balance rows summed per organisation and contract, their merge into the browse's `q14` and
// the new `ispol\ved00.dbf` and `ved00p.dbf`.
#pragma once

#include <QDate>
#include <QString>
#include <functional>
#include <vector>

#include "books/ledger/vedost.h"
#include "import/lease_postings.h"

namespace orve::import::lease {

// Which accrual the description asks for: its name holding "земл" under the budget code "1032"
// land lease, else holding "пеня" penalties, else lease by months.
enum class BalanceKind { Land, Penalties, Months };
BalanceKind balanceKindOf(const QString& name, const QString& budgetCode);

// The closing date: the end, or the termination when it is filled and earlier.
QDate closingDate(const QDate& end, const QDate& termination);
// Land lease from kStartYear to the closing date at an annual rate, plus the imported amount.
Decimal landBalance(const Decimal& annual, const QDate& closing, const Decimal& amount);
// Lease by months from kStartYear to the closing date at a monthly rate, plus the amount.
Decimal monthsBalance(const Decimal& monthly, const QDate& closing, const Decimal& amount);

// The rows of `q11` (`rows`) with their accrual `sumkor`; `total` the sum over the rows
// computed (the rows set aside with their own amount come after, outside it). Land lease joins
// the rows with the contract list `contracts` (the rows of `q23`); a row without a contract
// drops out.
std::vector<Row> balanceAccruals(BalanceKind kind, const std::vector<Row>& rows, const std::vector<Row>& contracts,
                                 Decimal& total);

// What a balance row takes of the classifiers and masks.
struct BalanceCoding {
  std::function<QString(const QString& account)> section;  // `vo` of the chart of accounts
  QString accountMask, codeMask;                           // f_ndnk, ff_rasdd
};
// The balance rows of the accrued rows, one per organisation, contract number and date, the
// fields taken from the group's last row and `ost0` the exact sum of `sumkor`.
std::vector<ledger::VedRow> balanceRows(const std::vector<Row>& accrued, const RunValues& run, const BalanceCoding& coding);

// The rows of `q14` of the description's account, code and classification with a non-zero
// balance (the question is asked when there are any); `remove` drops all of them, zero ones too.
bool holdsBalancesOf(const std::vector<ledger::VedRow>& q14, const RunValues& run);
std::vector<ledger::VedRow> withoutBalancesOf(const std::vector<ledger::VedRow>& q14, const RunValues& run);
// One row per `vo`, `ndnk`, `ved`, `bk`, `dkd` with the counterparty "-" (total rows left out).
std::vector<ledger::VedRow> withoutCounterparties(const std::vector<ledger::VedRow>& rows);
// The kept rows and the new ones in the order of `vo`, `ndnk`, `ved`, `bk`, `dkd`, `korg`,
// `ndog`, `ddog`.
std::vector<ledger::VedRow> mergedStatement(std::vector<ledger::VedRow> kept, const std::vector<ledger::VedRow>& added);

// `ved00.dbf` (and with `counterparties` `ved00p.dbf`) of `ispolFolder` written anew from
// `rows` but the total rows, each a new file swapped in, under the statement's lock: the one
// this program's statement browse holds, else taken here. False, nothing changed, when the lock
// is another workstation's or a write fails.
bool writeBalances(const QString& ispolFolder, const std::vector<ledger::VedRow>& rows, bool counterparties);

// The run's step in the statement of balances: the accruals of `q11`, the land lease list, the
// questions, the new rows merged into `q14` and the statement files written.
void balanceStep(RunContext& c);
// The same over the hand-over table at `q11Path` (real path) and the description's values.
void addOpeningBalances(const QString& q11Path, const RunValues& run);

}  // namespace orve::import::lease
