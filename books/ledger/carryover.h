// The carry-over of the year's balances into the next year's database: the opening balances of
// the general ledger (`ispol\kg00.dbf`) and of the statements (`ispol\ved00.dbf`) of the next
// year, computed from this year's opening balances, the postings of `td01` on the accounts that
// are carried, and the ledger after closing `ispol\kg13.dbf`.
//
// Plain functions over the tables of the database folder; the closing (yearclose.h) asks the
// questions and shows the messages. Amounts are exact.
#pragma once

#include <QDate>
#include <QSet>
#include <QString>
#include <vector>

#include "books/ledger/vedost.h"
#include "platform/core/decimal.h"
#include "platform/dbf/dbf.h"

namespace orve::books::carryover {

// What the carry-over needs of the running database.
struct Params {
  QString folder;       // this year's database folder (real path)
  QString vidbud;       // "1" body organising budget execution, "2" chief administrator
  int year = 0;         // this year
  QString vvvkrn;       // budget code ("1032" moves some counterparties)
  int kolscst = 10;     // digits of the target item, as the ledger lays expense codes
};

// An account in the ledger's form, 14 characters ("1 401 20 211 0"), from one with or without blanks.
QString ledgerAccount(const QString& account);

// The accounts carried, without blanks: accounts of `kg13.dbf` rows with a closing balance and
// of `kg00.dbf` rows with an opening balance, leaving out section 5, rows without a code and
// total rows.
QSet<QString> carriedAccounts(const QString& folder);

// One side of a posting on a carried account, for one kind of code it carries.
struct Side {
  QString vo, ved, bk, ndnk;  // kind, department, code, account in the ledger's form
  Decimal sum;                // debit side: sumst; credit side: minus sumst
  QString dkd, kim, nrs, nomb, ndog, pri, nbank, chet;
  QDate ddog;
};
// The sides of the undeleted postings of `td01` whose account is carried. `counterpartyOk`
// leaves out postings whose counterparty is missing from `bsporg1` or marked "-" there.
std::vector<Side> postingSides(const QString& folder, const QSet<QString>& carried, bool counterpartyOk);

// A row of the next year's `kg00.dbf`.
struct LedgerRow {
  QString vo, ved, bk, ndnk, nbank, chet;
  Decimal ost0;
};
// The next year's opening balances of the general ledger, in the order written: the closing
// balances of the ledger after closing (`kg13.dbf`) row by row, so the next year opens each
// account with what this year closed it with; section 5 is not carried and the balancing row
// takes its remainder. Accounts 202 are split by the bank and budget account of this year's
// opening balances and postings.
std::vector<LedgerRow> nextLedger(const Params& p);
// The balancing account of the next year's ledger.
QString balancingAccount(const QString& vidbud);
// The layout of the next year's `kg00.dbf`: `npp`, then the fields of the opening balances.
std::vector<DbfField> nextLedgerFields();

// The next year's statement opening balances, and the rows of accounts 205 51 and 205 61 whose
// sums are below zero (reported, not fatal).
struct Statement {
  std::vector<orve::ledger::VedRow> rows;
  std::vector<orve::ledger::VedRow> negatives;
};
Statement nextStatement(const Params& p);
// The message about the negative balances.
QString negativesMessage();
// The layout of the next year's `ved00.dbf`; `korg` as wide as in the organisations classifier.
std::vector<DbfField> nextStatementFields(int korgWidth);

// Writes both next-year files: each new file complete beside its target, then both swapped in,
// while each target is held exclusively. A target another workstation holds is FileInUse and
// neither file changes. The rows of `ved00.dbf` of justice organisations (note "-" in
// `bsporg1` of either year) stay in the next year's file.
void writeNextYear(const QString& nextFolder, const QString& thisFolder, const std::vector<LedgerRow>& kg00,
                   const std::vector<orve::ledger::VedRow>& ved00);

// A chief administrator's check of organisations before the carry-over. `giveDepartmentCodes` writes `rk`
// (one transaction); the two texts are the questions to ask, empty when there is nothing.
int giveDepartmentCodes(const QString& folder);
QString departmentsQuestion(const QString& folder);
QString organisationsQuestion(const QString& folder);

}  // namespace orve::books::carryover
