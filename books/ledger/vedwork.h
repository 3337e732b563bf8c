// The work of one opening of the statement balances over its rows: names from the classifiers,
// the administrator codes of transfer recipients, the corrections of the year, the conversion
// postings of 1 January, new organisations, the marks, the 401 49 12x rows of budget "1032",
// the checks after the browse and the previous state.
//
// Each step is a plain function over the rows and the tables of the database folder `folder`
// (a real path). A step that writes a shared table (`bsporg1`, `td01`, `tsp4`) writes in one
// transaction under the table's file lock: another station holding it means nothing written.
#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "books/ledger/vedost.h"
#include "platform/core/decimal.h"

namespace orve::ledger {

// Names: with `fromMinistries` (the page's `Check6`) the transfer rows take the ministry's name
// of `tsp11` and, where they have no counterparty, the account of the organisation whose `rk`
// is their department; a name cut to 40 characters makes every known counterparty take its
// name from `bsporg1`. Without it every known counterparty does.
void fillNames(std::vector<VedRow>& rows, const QString& folder, bool fromMinistries);

// True when some row with an additional classification belongs to account 205 51 or 205 61.
bool hasTransferRows(const std::vector<VedRow>& rows);

// The administrator codes of a chief administrator's organisations (only when the file has no
// transfer rows): `rk` given by name from `tsp11` (written), then the two messages, each empty
// when there is nothing to report.
struct AdminCodes {
  int given = 0;
  QString missingDepartments;  // "В классификаторе организаций не совпадают / ..."
  QString organisationsWithoutCode;  // "В классификаторе организаций не проставлен код ..."
};
AdminCodes giveAdminCodes(const std::vector<VedRow>& rows, const QString& folder);

// 2021: the additional classification of the transfer rows from the revenue classifier.
enum class TransferCodes { NotNeeded, Outdated, Replaced };
TransferCodes replaceTransferCodes(std::vector<VedRow>& rows, const QString& folder);

// The letters of accounts 1 401 49 151 and 161 move one place down, when some of those rows
// holds the letter C (Latin or Cyrillic). Returns whether a row changed.
bool shiftLetters(std::vector<VedRow>& rows);

// 2021: whether the KOSGU question is asked (some account holds "205 51 000"), and the
// replacement of "000" by the KOSGU of the balance's sign.
bool offersKosguXx1(const std::vector<VedRow>& rows);
int replaceKosguXx1(std::vector<VedRow>& rows);

// Conversion postings of 1 January: the rows to convert (401 49 151/161 without a letter).
std::vector<const VedRow*> rowsToConvert(const std::vector<VedRow>& rows);
// Whether `td01` already holds such a posting dated 1 January of `year`.
bool hasConversionPostings(const QString& td01, int year);
// The budget account of the first posting touching account 20551; nullopt when there is none.
struct BudgetAccount {
  QString chet, nbank;
};
std::optional<BudgetAccount> transferAccount(const QString& td01);
// Appends one posting per row to `td01` and the missing pairs to `tsp4`, in one transaction
// under both file locks. Returns the postings written.
int writeConversionPostings(const QString& td01, const QString& tsp4, const std::vector<const VedRow*>& rows,
                            const BudgetAccount& account, int year);
// The message after the postings were written.
QString conversionDoneText(const BudgetAccount& account, int year);

// New organisations (tax number "9900000088"): the counterparties of the rows unknown to
// `bsporg1`, one per account and bank (the values of its last row).
std::vector<VedRow> newOrganisations(const std::vector<VedRow>& rows, const QString& folder);
int appendOrganisations(const QString& folder, const std::vector<VedRow>& orgs);

// Marks `pr2`, `pr6`, `pol1` and `pol2` of every row (total rows too).
void markVed(std::vector<VedRow>& rows, const QString& folder, bool chief, int year);

// A list shown after or within the work: title, column captions and rows of texts (amounts
// as written in tables).
struct VedList {
  QString title;
  QStringList captions;
  std::vector<QStringList> rows;
};

// Budget "1032": the pairs of 401 49 12x and 205 2x that do not match, and the rows formed
// from 205 2x in place of 401 49 12x (returns the rows added).
VedList mismatch2052(const std::vector<VedRow>& rows);
int form40149From2052(std::vector<VedRow>& rows);

// The checks after the browse.
VedList mismatch205(const std::vector<VedRow>& rows);
VedList wrongKosgu(const std::vector<VedRow>& rows);

// The previous state `ved00p.dbf` as the browse shows it: the rows with ИТОГО per kind,
// account, code and classification and ВСЕГО per kind and account at the end.
std::vector<VedRow> previousState(const std::vector<VedRow>& rows);

}  // namespace orve::ledger
