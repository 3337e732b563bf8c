// The fix-ups the classifier browser runs around a browse, keeping classifiers consistent with
// the postings and with each other:
//   at opening  SDOPKOD: the offer to delete three-character target codes;
//               TSP4 (menu, a role that may edit): the first digit "0" → "1" of budget accounts
//               in the correspondences and the ledger and debt files, and the code kinds and
//               names of the correspondences from the chart of accounts;
//   at closing  the update merge's markers (klasmerge.h); after TSP2N the expense codes'
//               revenue codes paired with this year's (`borgkod`), and in menu mode the marks of
//               the revenue codes postings use with the KOSGU spread; after TSP15 the marks of
//               the sources used.
// `ptsp4` converts the correspondences to the chart of accounts of 2011; nothing calls it yet.
//
// Every write over many rows is one transaction under the file locks of the tables written
// (a table held elsewhere changes nothing and is named); the rewrites of a whole file go
// through a new file swapped in (swaprows.h).
#pragma once

#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "platform/dbf/dbf.h"

namespace orve::refdata {

// ---- Target codes ----
// Rows not marked deleted whose trimmed `dopkod` has exactly three characters.
std::vector<uint32_t> threeCharacterCodes(DbfTable& sdopkod);
void sdopkodOffer();

// ---- Correspondences ----
// True when the value begins with "0" and is longer than 10 characters once trimmed.
bool oldBudgetAccount(const QString& account);
bool needsFirstDigit(DbfTable& tsp4);
// The first-digit change in tsp4 and, where they exist, `ndnk` of ispol\kg00.dbf,
// ispol\ustdolg.dbf, ispol\ved00.dbf, `bch` of tsps.dbf and `nd` of ispol\ctab.dbf of the
// database folder `databaseFolder` (real path). One transaction; FileInUse names a file held
// elsewhere, nothing changed. Returns the correspondences converted.
int firstDigitChange(DbfTable& tsp4, const QString& databaseFolder);
// `prd`/`prk` and `im` of the correspondences from the chart `pbch`. Returns rows changed.
int codeKinds(DbfTable& tsp4, DbfTable& pbch);
void tsp4FixUps();

// ---- Used codes ----
// `kod` of every row emptied, then `kod` = `codeField` for rows not marked deleted whose code a
// posting of `td01` not marked deleted uses (`creditField` when filled, else `debitField`).
int usedCodeMarks(DbfTable& classifier, const QString& codeField, DbfTable& td01, const QString& debitField,
                  const QString& creditField);
// The KOSGU spread of the revenue codes (from 2019): nullopt when the table lacks `kosgu1`,
// else the rows changed.
std::optional<int> kosguSpread(DbfTable& tsp2n);
inline constexpr const char* kNoKosgu1 =
    "Выполните корректировку структуры базы данныx и обновите классификатор кодов доxодов повторно";

// ---- Expense codes paired with revenue codes ----
// When some row of borgkod (real path) has "-00000-" in `dkd`, every row whose trimmed `rasdd`
// and first 23 characters of `dkd` equal those of a revenue code of `year` (characters 26-27 of
// its `dkd`) takes that code's whole `dkd`; the file is written anew with every row and its
// deletion mark. Returns the rows corrected, nullopt when nothing was to do. FileInUse when
// the file cannot be had exclusively.
std::optional<int> borgkodPairing(const QString& borgkodPath, DbfTable& tsp2n, const QString& year);
inline constexpr const char* kBorgkodBusy = "Классификатор кодов расходов занят. Коды доходов не обновлены.";

// The browser's closing step.
void klassifClosing();

// ---- Conversion to the chart of 2011 ----
// `pbchv` maps old accounts `bchst` to new ones `bch`; `show` presents the work table q30 and
// returns false when the user declines (Esc). Returns true when tsp4 was converted.
bool ptsp4(const QString& tsp4Path, DbfTable& pbchv, const QString& td01Path, const QString& workFolder,
           const std::function<bool(DbfTable& q30)>& show);

// Fills the browser's hooks with the merge and the fix-ups.
void registerFixUps();

}  // namespace orve::refdata
