// "Экспорт долговой книги": the debt book of the report date, every section and every branch,
// as the transfer file `DK<krn><mm>` the higher financial body reads.
//
// The current layout (35 fields, the month file's types and widths but `fil` C(1) and `nono`
// C(5)) is written into the workstation folder under a temporary name and renamed over the
// earlier table once complete. Each section group is shown for checking; a group with an empty
// required field stops the export, the table staying where it is. Otherwise the table is packed
// into `DK<krn><mm>.arj` by the archiver under a temporary name, which is renamed over the
// workstation folder's archive and copied (aside, then renamed) over the transfer folder's only
// after the archiver ended with 0: a refused, stopped or failed export leaves both earlier
// archives as they were.
//
// The older layout (20 fields) goes straight into the transfer folder, written aside alike.
//
// The month file is only read, shared; the transfer files belong to one workstation.
#pragma once

#include <QDate>
#include <QString>
#include <functional>
#include <vector>

#include "debtbook/dolg.h"
#include "platform/dbf/dbf.h"

class QPushButton;

namespace orve::ui {
class BrowseWindow;
}

namespace orve::debtbook {

// The archiver the export packs with: adds `realFile` without its folder to `realArchive`
// (created when missing). Set by the program's entry point; unset, the archiver is missing.
enum class Packed { Missing, Failed, Done };
using PackFile = std::function<Packed(const QString& realArchive, const QString& realFile)>;
// Sets the archiver; returns the former one.
PackFile setPackFile(PackFile f);

// Packs the table into a new archive beside `archive`, renames it over `archive` and copies it
// (aside, then renamed) over `transferArchive`; neither is touched unless the archiver ended
// with 0. Failed also when the copy could not be placed.
Packed placeArchive(const QString& table, const QString& archive, const QString& transferArchive);

// The budget code as it may name a file: letters and digits only.
bool fileCode(const QString& krn);

// The fields of the transfer table for a month file of these fields.
std::vector<DbfField> transferFields(const std::vector<DbfField>& month);
std::vector<DbfField> earlierTransferFields(const std::vector<DbfField>& month);

// The transfer file's rows from the month file's rows of the report date: the detail rows
// cleansed and numbered by group, then the totals (subsections, sections, grand total).
std::vector<BookRow> transferRows(const std::vector<BookRow>& month, const QDate& dat);
// The older layout's rows: texts as they are, totals alike, every row numbered through.
std::vector<BookRow> earlierTransferRows(const std::vector<BookRow>& month, const QDate& dat);

// The groups of the current layout, in the order they are checked.
struct ExportGroup {
  const char* rasd;
  const char* podrasd;
  const char* form;   // the report form the print button fills
  QString title;
  QString message;    // the refusal when a required field is empty
};
const std::vector<ExportGroup>& exportGroups();
// The first row of a group (totals left out) with an empty required field; -1 when none.
int firstIncomplete(const std::vector<BookRow>& rows, const ExportGroup& g);

// The left click (the text export at the regional centre; the older layout in January to June
// 2005) and the right click.
void exportBook();
void exportEarlierBook();
// Connects the page's button: its click, its right click; `zelmar` is the hidden text export.
void connectExport(QPushButton* button, QPushButton* zelmar);

// Runs once each group's browse, or the older table's, has opened (tests drive them here).
std::function<void(ui::BrowseWindow&)>& exportOpened();

}  // namespace orve::debtbook
