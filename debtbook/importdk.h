// "Импорт dbf" of the page "Импорт данных": a lower budget's debt book joins the month's book.
//
// The exchange table `DK<krn><mm>.dbf` comes out of the archive `DK<krn><mm>.arj` of the DBF
// folder (or is the table the page's Excel conversion has just made, `poexl` 1). Only that
// member is extracted, into a new temporary folder of the workstation folder, then moved there:
// an archive carrying option files, signatures or names with ".." writes nothing else. Its rows
// go to the work table `q20`; the total rows are recomputed from the rows, the rows numbered
// per section, the debt recomputed and the codes set; then sections 1.1, 1.2, 2 and 4 are shown
// one after the other in the browse "dolg1" (`q21`, `q22`, `q23`, `q25`) and checked away from
// the regional centre; the securities table `DC<krn><mm>.dbf`, when there is one, gets its
// three total rows and is shown in the browse "zaima".
//
// Storing ("Выполнить запись в долговую книгу?"): the budget's rows of the report date in
// `ispol\dolg<mm>.dbf` — at the centre the rows of budget part "2" whose `krn` begins with the
// code, at a branch the rows whose `krn` is the branch's code followed by the code — are marked
// deleted and the reviewed rows appended with `dat` the report date, in one transaction under
// the file lock (`replaceRows`); a missing month file is made with the book's 37 fields. The
// securities book `ispol\dolgcb<mm>.dbf` likewise: its rows whose `krn` begins with the code
// give way to the securities table's rows, in one transaction under its lock. Another
// workstation sees either the budget's former rows or the new ones, and a workstation killed
// half-way leaves the former ones.
//
// The ARJ archiver is reached through `dkArchiver()` and `dkExtract()`, which the program's
// entry point sets to the ARJ layer (this folder builds before it).
#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <functional>
#include <set>
#include <vector>

#include "debtbook/dolg.h"
#include "platform/dbf/dbf.h"
#include "platform/mem/varstore.h"

class QWidget;

namespace orve::ui {
class BrowseWindow;
}

namespace orve::debtbook {

// 1 when the page's Excel conversion has just made the exchange table.
inline Var<int> poexl{"poexl"};

// The archiver: its program found on the PATH, empty when there is none.
std::function<QString()>& dkArchiver();
// Extracts the members named `member` (any letter case) of `archive` into `folder`, nothing
// else; false with the reason when the archiver failed or the archive was refused.
struct DkExtracted {
  bool ok = false;
  QString message;
};
std::function<DkExtracted(const QString& archive, const QString& folder, const QString& member)>& dkExtract();

// Whether a row of the exchange table is a total row (its creditor holds "ИТОГО").
bool importTotal(const BookRow& r);

// The rows of an exchange table (deleted ones left out). The creditor, recipient, number,
// repayment term, security, note, terms, forms of obligation and of budget and the guarantor
// are read as cp1251 whatever the table's code-page mark says; the other texts by the mark.
std::vector<BookRow> readExchange(DbfTable& t);

// What the import of one budget works with.
struct ImportInputs {
  QString code;        // the lower budget's four-character code
  QDate dat2dk;        // the report date
  bool centre = true;  // the regional centre (else a branch)
  QString own;         // the branch's own code (at a branch)
};

// The preparation over `q20`'s rows: recipients from `bsporg1` (may be null), the order, the
// totals merged, the numbers, the debt and the codes.
void prepareImport(std::vector<BookRow>& rows, const ImportInputs& in, DbfTable* bsporg1);
// Steps of it, for tests and for the earlier variant.
void orderImport(std::vector<BookRow>& rows);
void mergeTotals(std::vector<BookRow>& rows);
void numberSections(std::vector<BookRow>& rows);

// The sections reviewed, in order: 1.1, 1.2, 2, 4 (section 3 is neither shown nor stored).
struct ImportSection {
  const char* rasd;
  const char* podrasd;
  const char* table;   // work table
  const char* report;  // report form
  const char* title;
  const char* title0;
};
const std::vector<ImportSection>& importSections();
// The rows of q20 of a section (its total row included), ordered by row number.
std::vector<BookRow> sectionRows(const std::vector<BookRow>& rows, const ImportSection& s);
// The messages of the section's check, none when it passes. `names` gives the names of a
// classifier of the database folder ("kformo1.dbf", "kformo.dbf", "kvidbud.dbf").
std::vector<QString> sectionCheck(const std::vector<BookRow>& rows, const ImportSection& s,
                                  const std::function<std::set<QString>(const QString&)>& names);

// Replaces the budget's rows of the report date in the month file (see the top of this file)
// by the non-total rows given, dated `dat2dk` (`earlier`: a missing file takes the earlier 20
// fields). Busy: another workstation holds the file.
Stored storeImported(const QString& monthPath, const ImportInputs& in, const std::vector<BookRow>& rows, bool earlier = false);

// The securities table: its three total rows ("Внутренний долг ИТОГО" and "Всего" with the
// sums of `nom10`, `nom13`, `nom21` … `nom24` over the other rows, "Внешний долг ИТОГО" without
// amounts), each with `fil` "2" and `krn` the code, updated or appended, in one transaction.
void securitiesTotals(const QString& dcPath, const QString& code);
// Replaces the rows of `dolgcb<mm>.dbf` whose `krn` begins with the code by the securities
// table's rows with a part `fil`; a missing file takes the securities table's fields.
Stored storeSecurities(const QString& cbPath, const QString& dcPath, const QString& code);

// The button's click and its right click (books of the first half of 2005).
void importDbf();
void importDbfEarlier();
// Wires "Импорт dbf" (`Command3`) of the page, making it when the page has none.
void wireImportDbf(QWidget* page);
// Run once each browse of the import has opened (tests drive them here).
std::function<void(ui::BrowseWindow&)>& importOpened();

}  // namespace orve::debtbook
