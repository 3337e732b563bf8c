// The control of spending units and contracts ("Контроль->" of page 1): the counterparty
// accounts of the chosen postings, each with its spending unit from `bsporg1` (`kont_BO`) or,
// when the contracts of parent payments `dog_rp.dbf` hold rows, with its contract (`kont_dog`);
// the pickers that fill a list row, and the store of an accepted list into `bsporg1`.
#pragma once

#include <QDate>
#include <QString>
#include <vector>

#include "books/ledger/codesel.h"

namespace orve::books::kontrol {

enum class Kind { Units, Contracts };  // browse "kont_BO", "kont_dog"

inline const char* const kUnitsTitle = "Контроль наличия ПБС в классификаторе.";
inline const char* const kContractsTitle = "Контроль наличия ДОГОВОРА. ";
inline const char* const kPickUnitTitle = "Выбор ПБС.";
inline const char* const kPickContractTitle = "Выбор договора.";
inline const char* const kStoreTitle = "Кл. счетов организаций";

struct Params {
  QString folder;  // database folder (real path)
  codesel::Selection sel;
  QDate ndr, kdr;
  QString m2, rchet1, rnomb1, radm1;
  QString ucheck5;  // section-5 condition on the debit account
  QString uisnd;    // account left out on either side (without blanks)
  QString uslorg;   // organisation condition, evaluated per posting
  int op1 = 1;  // 2: the codes shown at the levels of totals
  int op3 = 1;  // 2: without the code column
};

struct Contract {
  QString ndog, lich, dfio, rfio1, rfio2, korg;
  QDate ddog;
};

struct ListRow {
  QString nrs, nomb, nrs1, nomb1, korg, org, bk, korg1, ndog, dfio, rfio1, rfio2, lich, lorg;
  QDate ddog;
  QString ndogRp;  // the link held in bsporg1, for the match
  QDate ddogRp;
};

// The contracts of `dog_rp.dbf` of the folder (rows not marked deleted); none without the file.
std::vector<Contract> readContracts(const QString& folder);
inline Kind kindOf(const std::vector<Contract>& contracts) { return contracts.empty() ? Kind::Units : Kind::Contracts; }

// Whether a contract belongs to the row: the personal account, and the number with the date or
// the child's name equal to the note (blanks removed, case ignored).
bool contractMatches(const ListRow& row, const Contract& c);

// The list: one row per counterparty account of the postings that pass the debit-side or the
// credit-side choice, ordered by `nrs1`, then `nrs`. Throws orve::Error when a table cannot be read.
std::vector<ListRow> select(const Params& p, Kind kind, const std::vector<Contract>& contracts);

// The picker of a spending unit: the rows of bsporg1 that are somebody's `nrs1`+`nomb1` (every
// row when no row has one); acceptance fills the list row.
struct Unit {
  QString nrs, nomb, name;
};
std::vector<Unit> unitChoices(const QString& folder, const std::vector<ListRow>& rows);
void acceptUnit(ListRow& row, const Unit& u);

// The picker of a contract: the contracts of the row's personal account (all when it has none),
// the position the picker opens on, and acceptance.
std::vector<Contract> contractChoices(const std::vector<Contract>& contracts, const ListRow& row);
int contractPosition(const std::vector<Contract>& choices, const QString& note);
void acceptContract(ListRow& row, const Contract& c);

// The accepted list into bsporg1, in one transaction under its file lock. Units: `nrs1`/`nomb1`
// of the rows of equal account; contracts: the links, contract and note (rows marked deleted
// included), and the accounts missing from the classifier appended.
struct Stored {
  int replaced = 0, added = 0;
};
Stored store(const QString& folder, Kind kind, const std::vector<ListRow>& rows);

}  // namespace orve::books::kontrol

namespace orve::books::kontrol {

// The correction mode's three bulk changes of td01 (each one transaction under its file lock):
// the postings other than parent payments marked deleted; the contract of each posting whose
// counterparty has a contract link written from bsporg1; the note of those postings replaced by
// the child's name. Throws orve::Error (FileInUse when another workstation holds td01).
enum class Correction { RemoveOthers, WriteContracts, WriteNotes };
void correct(const Params& p, Correction what);

}  // namespace orve::books::kontrol
