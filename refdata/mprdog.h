// The contracts classifier `ispol\dogovor.dbf` of the database folder and its browse
// "klass_d" (`mprdog`, menu "1 НСИ", bar "8 Классификатор договоров").
//
// A contract is identified by `korg` + `ndog` + the date text of `ddog`; the classifier keeps
// one row per identity. Opening and closing rewrite the file without duplicates and without
// rows marked deleted (the first row of an identity in file order survives), by a new file
// swapped in. The tag `dogovor` is built only when the table has none: the first builder's key
// stays, so a file indexed by the debt book lists its contracts by kind, section and
// subsection first. The browse holds the file exclusively from opening to closing.
//
// The administrator's update file `nvers\DOGOVORV.dbf` is merged in one transaction and leaves
// `nvers` only after the commit; its working copy `ispol\DOGOVORV.dbf` stays. Merged rows keep
// "***" in front of their stamp.
//
// `zapdog` appends the contracts a statement carries but the classifier lacks, under the
// classifier's file lock; nothing calls it yet.
#pragma once

#include <QDate>
#include <QString>
#include <functional>
#include <map>
#include <vector>

#include "platform/dbf/dbf.h"

namespace orve::ui {
class BrowseWindow;
}

namespace orve::refdata {

// The layout the statement editor's picker creates the file with.
std::vector<DbfField> dogovorFields();
// The keys of the tag `dogovor`: this classifier's, and the debt book's.
inline constexpr const char* kDogovorKey = "korg+ndog+DTOC(ddog)";
inline constexpr const char* kDogovorDebtKey = "vo+rasd+podrasd+korg+ndog+DTOC(ddog)";

// The real paths of the classifier and of its update file.
QString dogovorPath();
QString dogovorUpdatePath();

// The identity of a row: `korg` + `ndog` + the date text of `ddog` (dd/mm/yyyy).
QString contractIdentity(const QString& korg, const QString& ndog, const QDate& ddog);
// The short names `korg` of the organisations of `bsporg1` by account and bank: the key is the
// trimmed `nrs`, "|" and the trimmed `nomb` (rows marked deleted left out).
std::map<QString, QString> organisationNames(DbfTable& bsporg1);

// Rewrites the file with one row per identity (the first in file order) and no deleted rows,
// ordered by name, number and date. Returns the rows dropped. FileInUse when it cannot be had.
int dedupContracts(const QString& path);
// Builds the tag `dogovor` on kDogovorKey when the table has no such tag; true when built.
bool ensureDogovorTag(const QString& path);

struct ContractMerge {
  int changed = 0, added = 0;
};
// Merges the rows of `update` not marked deleted into the classifier (open exclusively or
// shared), in one transaction: a known contract is overwritten in every field and its `klient`
// becomes "***", three blanks and `stamp`; a new one is added with "***" before its own stamp.
ContractMerge mergeContracts(DbfTable& dogovor, DbfTable& update, const QString& stamp);

// The import button: every `korg`, `ndog`, `ddog` of the postings `td01` (the organisation
// through `bsporg1` by account and bank where the postings carry none) and of the statement
// balances `ved00` not yet in the classifier, added once; an empty or "-" name is dropped.
// Returns the contracts added.
int importContracts(DbfTable& dogovor, DbfTable* td01, DbfTable* bsporg1, DbfTable* ved00);


// The browse of the menu.
void mprdog();
// Runs once the browse shows its first rows (tests drive the browse here).
std::function<void(ui::BrowseWindow&)>& mprdogOpened();

// zapdog: the contracts of the rows of `rfbd` missing from the classifier go to the work
// table q32 of the workstation folder; when there are some they are shown (`show`) and, on
// Yes, appended under the classifier's file lock.
using ContractListShow = std::function<void(DbfTable& q32)>;
void zapdog(const ContractListShow& show = {});
inline constexpr const char* kContractsBusy = "Файл договоров занят. Повоторите попытку.";

// Puts "mprdog" into the command registry.
void registerContracts();

}  // namespace orve::refdata
