// The contracts classifier `ispol\dogovor.dbf` kept in step with the postings: the update
// "Обновление КД" of the credits form, run at every opening and after each settings editor.
//
// The contracts are found in the postings `td01` (debit side by `nd`, credit side by `nk`) and
// in the opening balances `ispol\ved00.dbf` on the accounts of the kind "2" and "3" rows of
// `ispol\ustdolg.dbf`; a contract is its kind, section, subsection, name, number and date. The
// rows of the classifier under a found key are refreshed (`ndnk`, `pri`, `dv`, the mark "*",
// the stamp), new contracts appended, and the rows an earlier update found (mark "*") that no
// posting or balance names any more are marked deleted; a row typed in by hand (no mark) that
// nothing names yet is kept as it stands; rows of other kinds than "2" and "3" (statement contracts of the reference
// data) are left alone. What the bookkeeper typed into a row (sum, terms, rate, currency, forms, party
// codes) stays as long as its key does; a contract whose account moved to another section takes
// over its old row (the same name, number and date, not found under its own key), attributes
// and all.
//
// The whole change is one transaction under the classifier's file lock: two workstations
// updating at once run one after the other, and a killed one leaves the table as it was. A lock
// another workstation holds skips the update without a message (the next opening runs it).
#pragma once

#include <QDate>
#include <QString>
#include <vector>

#include "platform/dbf/dbf.h"

namespace orve::debtbook {

// The layout of the classifier as the debt book keeps it (a classifier the reference data
// created has fewer fields; the update writes the ones the table has).
std::vector<DbfField> debtContractFields();

// One contract as the postings and balances give it.
struct FoundContract {
  QString vo, rasd, podrasd, korg, ndog;
  QDate ddog, dv;
  QString ndnk, pri, vidbud;
  bool posted = false;  // false when only an opening balance names it
};

// The settings rows the update reads: kind "2" or "3" with an account.
struct ContractAccount {
  QString ndnk, vo, rasd, podrasd;
};
std::vector<ContractAccount> contractAccounts(DbfTable& ustdolg);

// The contracts of the postings (null: none), named through `bsporg1` (null: empty names), and
// of the opening balances (null: none), grouped by key; ordered by key.
std::vector<FoundContract> findContracts(const std::vector<ContractAccount>& accounts, DbfTable* td01, DbfTable* bsporg1,
                                         DbfTable* ved00);

struct ContractsUpdate {
  bool done = false;  // false: no classifier, or another workstation held it
  int refreshed = 0, taken = 0, added = 0, removed = 0;
};
// Applies the found contracts to the classifier in one transaction under its file lock (see
// the file comment); FileInUse when another workstation holds it.
ContractsUpdate applyContracts(DbfTable& dogovor, const std::vector<FoundContract>& found, const QString& stamp);

// The update over the tables of the database: nothing when the classifier or the settings
// table is missing; a held classifier is skipped.
ContractsUpdate updateContracts();

}  // namespace orve::debtbook
