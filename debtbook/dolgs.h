// The book of budget loans the organisation has issued ("Ссуды выданные", page 4 of the credits
// form): one section of it computed for the report date from the postings `td01`, the opening
// balances `ispol\ved00.dbf` and the contracts classifier, shown in the work table `q39`, and
// kept in the month file `ispol\dolgs<mm>.dbf`.
//
// The month file holds the books of every report date, budget part and section of the month (a
// book is the set of rows with one `dat`, `fil` as a number and `rasd`; total rows are never
// stored). A book is replaced whole in one transaction under the file's lock (storeRows of
// dolg.h), so another workstation, and a workstation killed half-way, sees the old book or the
// new one; two workstations storing the first books of a month both keep theirs. Amounts are
// stored in the unit of the computation, `edizm` naming it; every view scales by `edizm` ÷ `drub`.
//
// A month file of the earlier layout (`korg`, `org` for the parties, a form of security `foo`)
// is rewritten into the current one before anything is computed into it or written back: every
// row kept, `korg` → `korgp`, `org` → `orgp`, `foo` kept as a 20th field; a new file is swapped
// in while the old one is held exclusively, so the rewrite happens whole or not at all and never
// while another workstation has the file open.
#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

#include "debtbook/dolg.h"
#include "debtbook/ustdolg.h"

class QWidget;

namespace orve::ui {
class BrowseWindow;
}

namespace orve::debtbook {

// The 19 fields of the month file (`fil` … `pri`).
std::vector<DbfField> loanFields();
// The same and, for a file that had one, the form of security `foo` as the 20th.
std::vector<DbfField> loanFieldsWithFoo();
// The work table q39 of the book: the fields of the file with `foo`, and the blank columns of
// the debt book's print form it lacks (`podrasd`, `sroki`, `srokp`, `zadol0`, `ii1`), so the print fills it.
std::vector<DbfField> loanWorkFields();
// The month file of the report date.
QString loanMonthFile(const QDate& dat2dk);

// ---- Settings: the kind "2" rows of ispol\ustdolg.dbf ----
// An account of the month's general ledger (masked) is one of issued loans when its characters
// 10 to 12 are "540", "640" or "000".
bool loanAccount(const QString& masked);
// The accounts of a section as stored (blanks kept, trailing ones cut), each once.
QStringList loanAccounts(DbfTable& ustdolg, const QString& rasd);
// Whether any kind "2" row has a section.
bool loansConfigured(DbfTable& ustdolg);
// The kind "2" accounts stored, blanks removed.
QStringList storedLoanAccounts(DbfTable& ustdolg);

// ---- The computation ----
struct LoanBook {
  std::vector<BookRow> rows;  // the rows in order, then "ИТОГО"; none when nothing was found
  bool budgets = false;       // an account holds the Latin "b": loans to budgets (the КРН column)
};
// The book of `in.rasd` for `in.dat2dk` in the unit `in.drub` (see the top of this file).
LoanBook computeLoans(const BookInputs& in, const BookSources& src);

// ---- The month file ----
enum class Migrated { None, Done, Busy };
// Rewrites a month file of the earlier layout into the current one (see the top); Busy while
// another workstation has it open, nothing changed.
Migrated migrateLoans(const QString& monthPath);
// The rows to store of a book: not the total, with a non-empty `field` (the borrower `orgp` for a
// computation, the creditor `korgp` for a write-back), a number or a date; the key's fields set.
// Amounts stay in the unit shown, `edizm` = `drub`.
std::vector<BookRow> loanRowsToStore(const std::vector<BookRow>& shown, const BookKey& key, int drub, bool byCreditor);
// The earlier layout rewritten, then the book replaced. Busy when either finds the file held.
Stored storeLoans(const QString& monthPath, const BookKey& key, const std::vector<BookRow>& rows);
// The stored rows of a book (either layout), by borrower, number and date; amounts scaled from
// each row's `edizm` to `drub` at `vsp1` places, `edizm` = `drub`, `zadol` recomputed, numbered,
// then the total row. Empty when the book is not stored.
std::vector<BookRow> storedLoans(const QString& monthPath, const BookKey& key, int drub, int vsp1);
// The rows of a table of the month file's layouts (dates kept as dates).
std::vector<BookRow> readLoanRows(DbfTable& t);

// ---- The page ----
// The section option (1 to 3): `rasdss`, `zagv2`, `iscl_exl`.
void chooseLoanSection(int option);
// "Настройка параметров".
void loanSettings();
// "Расчет долговой книги": the refusals, the computation with its progress window, the browse
// "dolgp" of q39 and "Выйти с записью?".
void dolg1();
void raschetDolgs();
// "Просмотр долговой книги": the stored book in the unit of the form, written back on Yes.
void viewLoans();
// Its right click: the month file itself, row by row.
void loanMonthFileBrowse();

// Connects the controls of page 4 (`rasdel`, `Command2`, `Bcdobutton1`, `Command3` and its right
// click) to the routines above.
void wireLoansPage(QWidget* page);

// Run once the page's browses have opened (tests drive them here).
std::function<void(ui::BrowseWindow&)>& loansOpened();

}  // namespace orve::debtbook
