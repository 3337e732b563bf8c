// "Расчет долговой книги": one section of the debt book of the organisation's own funds for the
// report date, computed from the postings `td01`, the opening balances `ispol\ved00.dbf` and the
// contracts classifier, shown in the work table `q39` for completion and stored into the month
// file `ispol\dolg<mm>.dbf`.
//
// The month file holds the books of every report date, budget part, section and subsection of
// the month (a book is the set of rows with one `dat`, `fil`, `rasd`, `podrasd`; total rows are
// never stored). Storing one book is one transaction under the file's lock: its former rows are
// marked deleted and the new ones appended, so another workstation, and a workstation killed
// half-way, sees either the old book or the new one. A missing month file is written whole under
// a temporary name and linked in only while no file of that name exists; when another
// workstation made one meanwhile, the book goes through the locked path instead, so two first
// stores never overwrite each other. A file the import of lower budgets made (35 fields) gains
// `zadol0` and `ii1` first, under exclusive use.
//
// Amounts are shown in the unit of the form (`drub`, rounded to `vsp1` decimals) and stored
// back in roubles with `edizm` 1, so every reader of the file scales them alike.
//
// `dolg0` is the earlier computation for the earlier 20-field layout of the file.
#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <functional>
#include <set>
#include <vector>

#include "platform/core/decimal.h"
#include "platform/dbf/dbf.h"
#include "platform/mem/varstore.h"
#include "platform/ui/browse.h"

namespace orve::ui {
class BrowseWindow;
}
namespace orve::engine {
class Cursor;
}

namespace orve::debtbook {

// What the calculation button leaves for the book: the guarantor typed on the page, the extra
// column of budget codes ("" none, "r" read-only, "w" editable).
inline Var<QString> garant{"garant"}, pokrn{"pokrn"};

// The layout of the month file and of `q39`, fields 1 to 37 (`fil` … `ii1`).
std::vector<DbfField> bookFields();
// The earlier layout of 20 fields.
std::vector<DbfField> earlierBookFields();

// One row of a book.
struct BookRow {
  QString fil, rasd, podrasd, nono, korgp, krn, orgp, ndog, ddog, dv;
  int edizm = 1;
  QDate dat;
  QString dgash;
  Decimal sumdog, ostkr, prix, rasx, zadol;
  QString foo, pri, procst, valuta, srokd, srokp, sroki, dvst, formo, vidbud, gar;
  int okopf = 0, yulov = 0, id_1 = 0, okopf2 = 0, yulov2 = 0, id_2 = 0;
  Decimal zadol0;
  QString ii1;
  // The earlier layout's dates.
  QDate ddogDate, dvDate;
  bool total() const { return nono.contains(QStringLiteral("ИТОГ")); }
};

// What one computation reads of the form's state.
struct BookInputs {
  QDate dat2dk;
  int pfil = 1;
  QString rasd, podrasd;  // section and subsection, one character each
  int drub = 1, vsp1 = 2;
  QString grim, garant;
};
BookInputs currentInputs();

// The tables one computation reads; any but the settings may be missing (nullptr).
struct BookSources {
  DbfTable* ustdolg = nullptr;
  DbfTable* td01 = nullptr;
  DbfTable* ved00 = nullptr;
  DbfTable* bsporg1 = nullptr;
  DbfTable* dogovor = nullptr;
  // Told how far the pass over the postings is (records done, records in all); it may throw to
  // stop the computation.
  std::function<void(uint32_t done, uint32_t total)> step;
};

// The accounts of a section: the kind "3" settings rows of the section and subsection, blanks
// removed, each once (`asStored`: as the earlier computation takes them, blanks kept).
QStringList sectionAccounts(DbfTable& ustdolg, const QString& rasd, const QString& podrasd, bool asStored = false);

// An amount in the unit `drub`, not rounded: the division by a power of ten adds its zeros to
// the scale (another divisor gets six more places).
Decimal exactInUnit(const Decimal& roubles, int drub);
// Whether the report date lies in a month before the working month `grmes` (nothing is stored).
bool beforeWorkingMonth(const QDate& d);

// The texts of the rows.
QString slashDate(const QDate& d);              // dd/mm/yyyy, "  /  /    " for none
QString shortDateText(const QString& text);    // "/" → ".", dd.mm.yyyy → dd.mm.yy.
QString ddogText(const QString& text);         // blank when no date
QString dgashText(const QString& text);
QString srokdText(const QString& text);
QString rateText(const QString& procst);       // a closing "%"
// The heading of a section in `ii1`.
QString sectionHeading(const QString& rasd, const QString& podrasd);

// The book of sections 1 to 4: its rows in order, then the total row; one blank row when
// nothing results. Refuses nothing: the caller has checked the settings.
std::vector<BookRow> computeBook(const BookInputs& in, const BookSources& src);
// The whole book: every section's accounts of the settings, every contract of kind "3", amounts
// in the unit unrounded (the browse shows `vsp1` places), rows without a contract or a named
// creditor kept; in order of creditor, recipient, number and the date texts, numbered, then the
// total row; one blank row when nothing results.
std::vector<BookRow> computeWholeBook(const BookInputs& in, const BookSources& src);
// The accounts of the whole book: kind "3" settings rows with any section, blanks removed, once.
QStringList bookAccounts(DbfTable& ustdolg);
// The layout of the whole book's `q39`, amounts with `decimals` places (2 to 8).
std::vector<DbfField> wholeBookFields(int decimals);
// The earlier computation's rows (the earlier layout's fields filled).
std::vector<BookRow> computeEarlierBook(const BookInputs& in, const BookSources& src);
// The summary over every row of the month file: one row per section, subsection and kind of
// budget, amounts scaled by `edizm` ÷ `drub` to `vsp1` decimals.
std::vector<BookRow> summaryBook(DbfTable& month, const BookInputs& in);

// Numbers the rows 1, 2, 3 ... right-aligned in 5 characters; the total row "ИТОГО" of the
// rows (its part, section, subsection, date and unit those of the last row).
void numberRows(std::vector<BookRow>& rows);
BookRow totalRow(const std::vector<BookRow>& rows);

// Writes the rows into a work table of the layout (made anew).
void writeWorkTable(const QString& path, const std::vector<BookRow>& rows, bool earlier = false);
void writeWorkTable(const QString& path, const std::vector<BookRow>& rows, const std::vector<DbfField>& fields);
// Reads the rows of a table of either layout (deleted rows left out; with `keep`, only the
// records it takes, tested before a row is decoded).
std::vector<BookRow> readRows(DbfTable& t, const std::function<bool(const DbfRecord&)>& keep = {});

// A book of the month file: rows of this key are one book.
struct BookKey {
  QDate dat;
  int fil = 1;
  QString rasd, podrasd;
  bool matches(const DbfRecord& r, const DbfTable& t) const;
};
// Whether the month file holds a book of the key (read without a lock).
bool bookStored(const QString& monthPath, const BookKey& key);

enum class Stored { Done, Busy };
// Replaces the book of `key` in the month file by `rows` (the caller's choice of rows to store,
// amounts in roubles): see the top of this file. At a branch the rows whose `krn` is in `spared`
// (the branch's code followed by a lower budget's) stay. Busy: another workstation holds the
// file, nothing stored. A value wider than the field of an existing file is an orve::Error
// naming the row.
Stored storeBook(const QString& monthPath, const BookKey& key, const std::vector<BookRow>& rows,
                 const std::set<QString>& spared = {}, bool earlier = false);

// Replaces rows of the month file: those `gone` takes (not deleted ones only) are marked deleted
// and `rows` appended, in one transaction under the file's lock; a missing file is made as for
// `storeBook`. Busy: another workstation holds the file, nothing changed.
Stored replaceRows(const QString& monthPath, const std::function<bool(const DbfRecord&, const DbfTable&)>& gone,
                   const std::vector<BookRow>& rows, bool earlier = false);
// The same for a month file of another layout: `fields` make it when it is missing (the first
// store as above), nothing is added to an existing one, no rows are spared.
Stored storeRows(const QString& monthPath, const BookKey& key, const std::vector<BookRow>& rows, const std::vector<DbfField>& fields);

// The locked step of `replaceRows` over any table: the rows `goes` takes are marked deleted and
// those `added` makes (over the table as it is inside the lock) appended, in one transaction
// under the file's lock (FileInUse when another workstation holds it).
void replaceLocked(DbfTable& t, const std::function<bool(const DbfRecord&, const DbfTable&)>& goes,
                   const std::function<std::vector<DbfRecord>(DbfTable&)>& added);

// The rows `q39` stores: not the total, with a creditor, a number or a date; amounts back in
// roubles, `edizm` 1, the key's fields set.
std::vector<BookRow> rowsToStore(const std::vector<BookRow>& shown, const BookKey& key, int drub, bool earlier = false);

// A month file of fewer than 35 fields is outdated for a report month after June and in 2006:
// it is renamed, under exclusive use, to dolg<mm>_old.dbf (_old1, … when that exists), so the
// computation creates the current layout. Busy: another workstation holds it, nothing renamed.
enum class SetAside { None, Done, Busy };
SetAside setAsideOutdated(const QString& monthPath, const QDate& dat2dk);

// The codes a branch's own store spares: its code followed by each lower budget's.
std::set<QString> sparedCodes();

// "Выйти с записью?" after a book's browse over `q39`; on Yes its rows are stored in the month
// file (rowsToStore, storeBook sparing sparedCodes): a file another workstation holds is said
// (fileBusy), as is a failure.
void storeBrowsedBook(DbfTable& q39, const QString& month, const BookKey& key, int drub, bool earlier);

// The routines of the calculation button.
void dolg();
void dolg0();
// The page's button "Расчет долговой книги": refuses the credits viewer, refuses without a
// section or settings, builds the whole book for section 7 (and for the right click, `whole`),
// else sets the guarantor, the budget part, the column of budget codes and the title and runs
// `dolg`; names a computation cancelled with Esc.
void raschetDolg(bool whole = false);

// Runs `compute` over the book's sources of the database (the postings and organisations of the
// container, the balances and contracts of `ispol`; the settings `ustdolg` are the caller's)
// with the progress window "Расчет долговой книги" that Esc cancels. False when cancelled: the
// last key is then Esc.
bool computeWithProgress(DbfTable* ustdolg, const std::function<void(const BookSources&)>& compute);

// The whole book (section 7, or the button's right click): computed with a progress window that
// Esc cancels, shown in the browse "dolgp" of `q39` with the record tool bar, never stored.
void wholeBook();
// Opens the budget codes' classifier `tsp2` of the budget database in its code order, for the
// book browses' pick-list; without it (no database, no table) the list opens nothing.
void openBudgetCodes();
// The title of the book `zagv`: municipal, or the region's for the budget of the region.
QString bookTitle();

// How the browse "dolgp" of a section's book is offered.
struct BookBrowse {
  QString title;
  QString rasd, podrasd;  // the section, for its columns and checks
  bool earlier = false;   // the earlier 20-field layout
  bool readOnly = false;  // no change, no deletion, no appending
  bool append = true;     // Ctrl+N appends a row
  bool addButton = true;  // "Добавить запись" on the tool bar
  bool recalc = true;     // "!" on the tool bar
  bool picks = true;      // F1 and the choice button run `klassd`
  bool checks = false;    // sections 1.2 and 4 are checked against the classifiers when it closes
  // In place of the section's columns when not empty; the browse name; whether an appended row
  // takes the book's key fields from the row it follows.
  std::vector<ui::BrowseColumn> columns;
  QString name = QStringLiteral("dolgp");
  bool carry = true;
};
// Opens the browse of `q39` with the record tool bar (columns by section, `pokrn` for the
// budget codes); with `checks`, again while a check fails and the user answers Yes. False when
// a check was answered No.
bool browseBook(engine::Cursor& q39, const BookBrowse& how);

// Run once the book's browse, or the whole book's, has opened (tests drive them here).
std::function<void(ui::BrowseWindow&)>& dolgOpened();
std::function<void(ui::BrowseWindow&)>& wholeBookOpened();

}  // namespace orve::debtbook
