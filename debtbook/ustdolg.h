// The settings of the debt-book page: the workstation's transfer folder ("Обзор") and the
// accounts of sources of financing that make up each section and subsection of the book
// ("Настройка параметров", the kind "3" rows of ispol\ustdolg.dbf).
//
// The editor works on the table under its file lock, taken when it opens and kept until the
// clean-up after the browse: a second workstation meanwhile gets the view mode, which changes
// nothing. The update of the accounts and the clean-up each write in one transaction, so a
// workstation killed inside either leaves the table as it was.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

#include "platform/dbf/dbf.h"
#include "platform/ui/browse.h"

namespace orve::engine {
class Cursor;
}
namespace orve::shell {
class bcbrwtoolbar;
}

namespace orve::debtbook {

// An account of sources of financing the month's general ledger offers for the book: without
// blanks, with the name of the first correspondence that carries it.
struct Candidate {
  QString ndnk, im;
};
// Whether an account as the ledger holds it (the blanks of the mask "9 999 9N 99N A") is one
// of the book's: character 10 "8" with character 3 not "5", character 10 "7", characters 3-4
// "11", or characters 10-12 "000".
bool bookAccount(const QString& masked);
// The candidates of the ledger's kind "3" rows, each once, in the ledger's order; names from
// `tsp4` (may be nullptr) by `nd` or `nk`. `accept` chooses the accounts (the issued-loans page
// has its own rule).
std::vector<Candidate> candidateAccounts(DbfTable& ledger, DbfTable* tsp4, bool (*accept)(const QString& masked) = bookAccount);

// The kind "3" rows not deleted.
int kindThreeRows(DbfTable& ustdolg);
// The update of the accounts (the caller holds the table's file lock): rows of the kind whose
// account, blanks removed, is no candidate are deleted, and every candidate no row of the kind
// holds is added with a blank section. One transaction.
void updateAccounts(DbfTable& ustdolg, const std::vector<Candidate>& candidates, const QString& kind = QStringLiteral("3"));
// The clean-up after editing (the caller holds the file lock): every row of any kind whose
// section and subsection are both blank is deleted, in one transaction. Returns the rows deleted.
int deleteUnplaced(DbfTable& ustdolg);

// The checks of a row's section and subsection: the message, empty when the value is right.
QString sectionError(const QString& rasd);
QString subsectionError(const QString& rasd, const QString& podrasd);

// The records of the rows of a kind not deleted, in order of account (the settings browses).
std::vector<uint32_t> rowsByAccount(DbfTable& ustdolg, const QString& kind);

// What the settings browses of the pages share: the delete button marks the row under the
// cursor or recalls it (nothing in the view mode); in the edit mode F1 on the account opens the
// chart of accounts and keeps the chosen account without blanks, and Esc closes with the row's
// changes kept, as leaving the row keeps them.
void settingsDeleteButton(shell::bcbrwtoolbar* bar, ui::BrowseWindow& w, bool editing);
void settingsEditKeys(ui::BrowseWindow& w);

// The month's general ledger ispol\kg<mm>.dbf of the report date; empty, after the warning
// "Не просчитана книга главная за <mm> месяц", when it has not been computed.
QString monthLedger();

// The columns of a settings browse: kind, account, section and subsection under the headers
// given, name `imWidth` wide.
std::vector<ui::BrowseColumn> settingsColumns(const char* rasdHeader, const char* podrasdHeader, int imWidth);

// A settings browse "namn" of one page: the rows of the kind `kind` of the cursor's table, in
// the mode's title, with the record tool bar (exit and filter; add, delete and Ctrl+Y in the
// edit mode when `rowEdits`). With `rowEdits` the edit mode takes Ctrl+N (`newRow`) and the keys
// of settingsEditKeys, the view mode's F1 does nothing, and the column widths the user kept are
// restored and saved. `arm` runs on the window in either mode before it is shown. The row left
// pending is written at the end.
struct SettingsBrowse {
  QString kind;
  QString title;  // after "Режим корректировки. " or "Режим просмотра. "
  std::vector<uint32_t> rows;
  std::vector<ui::BrowseColumn> columns;
  QStringList carry;
  bool rowEdits = true;
  bool ctrlW = false;  // the Ctrl+W button shown in the edit mode
  std::function<void(ui::BrowseWindow&)> opened, newRow;
  std::function<void(ui::BrowseWindow&, bool editing)> arm;
};
void runSettingsBrowse(engine::Cursor& cur, bool editing, const SettingsBrowse& s);

// Opens ispol\ustdolg.dbf (made when missing) in the work area "ustdolg", after closing any
// other area on it, and runs `body` in the edit mode when the table's file lock is had, else in
// the view mode; a failure is shown. The area is closed afterwards.
void onSettingsTable(const std::function<void(engine::Cursor&, bool editing)>& body);

// "Настройка параметров" of page 1.
void ustdolgSettings();
// Runs once the settings browse has opened (tests drive it here).
std::function<void(ui::BrowseWindow&)>& ustdolgOpened();

// "Обзор": the folder dialog; a choice becomes `obzord` (with its closing separator: a stored
// path inside the installation, the real path as chosen outside it, a removable disk or a
// share, say) and is written into `asoskr.mem` at once. True when a folder was chosen.
bool chooseTransferFolder();

}  // namespace orve::debtbook
