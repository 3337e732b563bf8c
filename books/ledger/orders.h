// The memorial orders of the record tool bar other than the year closing (closing.h), and the
// stores of its save button: plain functions over rows and files, which the tool bar's
// presses (orderbar.h) call.
//
// - closing by operations of one organisation (`q23`), stored into `ispol\memord1.dbf`;
// - carry-over of account 19 (`q48`) into `ispol\nev00.dbf` of the next year's database;
// - the register's order by correspondences (`q19`);
// - the order and statement of information transfer with the parent database (`q03`);
// - a lower budget's register written into the postings `td01`;
// - the parent's attributes copied into an organisation or a contract.
//
// Amounts are exact. Files written whole are built under a temporary name and renamed over.
#pragma once

#include <QDate>
#include <QHash>
#include <QString>
#include <functional>
#include <vector>

#include "books/ledger/closing.h"
#include "platform/core/decimal.h"
#include "platform/dbf/dbf.h"
#include "platform/engine/cursor.h"

namespace orve::books::orders {

// ---- Closing by operations (`q23`, `memord1.dbf`) ----

// A posting or opening balance of the organisation (`q36`).
struct OpPosting {
  QString kod, nrs, nomb, nd, nk, prd, prk;
  Decimal sumd, sumk;
};
std::vector<OpPosting> readOperations(const QString& q36Path);

// One line of the order: `nd`, `nk` unformatted, `bk1` the code, `ost0` the amount.
struct OpLine {
  QString nrs, nomb, nd, nk, bk1;
  Decimal ost0;
  bool total() const { return bk1.contains(QStringLiteral("Итого")); }
};
inline constexpr const char* kOperationsAccount = "140130000";
inline constexpr const char* kOperationsForm = "memeordu";

// The credit-entry lines, then the debit-entry lines, non-zero, then "Итого".
std::vector<OpLine> operationsOrder(const std::vector<OpPosting>& q36, const closing::Marks& marks);
QString operationsTitle(const QString& zzko);
QString memord1Path(const QString& folder);
std::vector<DbfField> opLineFields();
std::vector<OpLine> readOpLines(const QString& path);
void writeOpLines(const QString& path, const std::vector<OpLine>& lines);  // a work table
// Stores the order into `memord1.dbf`: its organisations' rows replaced (new rows first), the
// others kept. The file is held exclusively from the read to the swap: FileInUse when another
// workstation has it.
void storeOperationsOrder(const QString& path, const std::vector<OpLine>& q23);
// The save button's step: "Выполена запись ордера", or "Файл занят. Повторите попытку.".
bool saveOperationsOrder(const QString& folder, const std::vector<OpLine>& q23);

// ---- Carry-over of account 19 (`q48`, `nev00.dbf`) ----

struct CarryRow {
  QString chet, nomb, god, kod;
  Decimal ost;
};
// The statement `q11` (`ost1` the closing balance), "ИТОГО" rows included.
std::vector<CarryRow> readStatement19(const QString& q11Path);
// The non-zero rows but "ИТОГО", then "ИТОГО" with the total.
std::vector<CarryRow> carryOver(const std::vector<CarryRow>& q11);
// The next year's database folder, the one rule of the year closing and of the order bar:
// `puth` with its year folder (the nearest folder upward whose name ends with the working year
// `grgod`) named for the year after; empty when `grgod` is not a year of four digits or no
// folder carries it.
QString nextYearFolder(const QString& puth, const QString& grgod);
std::vector<DbfField> nev00Fields();
void writeCarryOver(const QString& path, const std::vector<CarryRow>& q48);  // whole, swapped in
// The step after the list: refuses without next year's folder, else writes `ispol\nev00.dbf`
// there. `realFolder` maps a stored folder to the disk. True when written.
bool storeCarryOver(const QString& nextFolder, const QString& realNextFolder, const std::vector<CarryRow>& q48);

// ---- The register's order (`q19`) ----

struct RegLine {
  QString nd, nk, im;
  Decimal sumst;
};
// Per `nd`, `nk` (in that order) the sum of `sumst` of the rows not deleted, named from `tsp4`
// (nd + nk → name); then "ИТОГО ПО ОРДЕРУ ".
std::vector<RegLine> registerOrder(DbfTable& q01, const QHash<QString, QString>& names);
QHash<QString, QString> correspondenceNames(const QString& tsp4Path);

// ---- Information transfer (`q03`) ----

struct TransferRow {
  QDate dv;
  QString chet, nbank, nd, nk, ndu, nku;
  Decimal sumstu, sumst, ost;
  bool total = false;
};
struct TransferInput {
  QString parentTd01, parentTsp4;  // real paths
  QString ownTd01, ownTsp4;
  QString vvvrkr, vvvmf;
  QSet<QString> excluded;     // `p_nrs`: counterparty nrs + nomb, padded
  QSet<QString> transfers;    // `mbt_ndnk`: nd + prd + nk + prk, padded
  // The browse's filter as a condition text, through the restricted evaluator with the shared
  // values bound, on both sides. Empty: none.
  QString filterText;
  // `usl_ustic` on the own postings: the counterparty (nrs + nomb) is an organisation of this
  // `bsporg1` not marked "-" in `korg1`. Empty: no such check.
  QString ownBsporg1;
};
// The parent side and the own side, own rows first.
std::vector<TransferRow> transferRows(const TransferInput& in);
// The order (`byDate` false: per nd, nk, dated `rdv`) or the statement (per date, chet, nd, nk),
// ordered by the grouping, with the totals row.
std::vector<TransferRow> transferOrder(const std::vector<TransferRow>& rows, bool byDate, const QDate& rdv);
QSet<QString> commaList(const QString& list, int width);  // ",a,b" → {a, b}
std::vector<DbfField> transferFields();

// ---- A lower budget's register into `td01` ----

struct RegisterSettings {
  QDate rdv;
  QString vvvrcht, vvvnomb, vvvrkr, rkrn, stamp;
  int grgod = 0;
};
// One posting per register row not deleted, in the layout of `td01`.
std::vector<DbfRecord> registerPostings(DbfTable& q03, DbfTable& td01, const RegisterSettings& s);
struct RegisterResult {
  enum Outcome { Written, Nothing, Refused, Failed, Cancelled } outcome = Nothing;
  QString error;
};
inline const char* kRegisterCancelled = "Запись реестра прервана, база данных не изменена.";
// Under the file locks of `td01` and `bsporg1`, one transaction: the new organisations, the
// deletion of what this register wrote before (date, account, bank, `krn` head), the appends.
// With `progressWindow` a save of 100,000 postings and more (those of `td01` read and the new
// ones) shows a progress window whose cancel rolls the transaction back (Cancelled).
RegisterResult writeRegister(DbfTable& q03, const QString& td01Path, const QString& bsporg1Path, const RegisterSettings& s,
                             bool progressWindow = false);
// The save button's question and write; "Запись выполнена." only after the commit.
bool saveRegister(DbfTable& q03, const QString& td01Path, const QString& bsporg1Path, const RegisterSettings& s);

// ---- The parent's attributes into the classifiers ----

// `nmrw`: the question, then, under the record lock of the classifier's row, `korg`, `org`, `inn`, `inn1` of the `bsporg1` row of `nrs` +
// `nomb` and the `q20` row. True when a row changed.
bool replaceOrganisation(DbfTable& q20, uint32_t recno, engine::Cursor& bsporg1);
// `nmrwdog`: the same for `dogovor` by `vo`, `rasd`, `podrasd`, `korg`, `ndog` and the date text.
bool replaceContract(DbfTable& q20, uint32_t recno, engine::Cursor& dogovor);

}  // namespace orve::books::orders
