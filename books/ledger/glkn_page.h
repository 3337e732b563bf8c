// The buttons of page 1 that show the opening balances of the year ("Остатки  на 1.01",
// `Command2`) and the general ledger by accounts ("По 26 разрядам" `Command4`, its right click,
// "По 9 разрядам" `Command5`, under the label "Главная книга"). Each press is a plain function
// over the shared variables, so a test runs it without clicking; the browse runs modal inside
// it, and what stays afterwards is the work table of the workstation folder.
#pragma once

#include <QString>
#include <functional>
#include <vector>

#include "books/ledger/glkn.h"
#include "books/ledger/ostatki.h"

class QVBoxLayout;

namespace orve::ui {
class BrowseWindow;
struct BrowseSpec;
struct BrowseColumn;
}  // namespace orve::ui
namespace orve::shell {
class bcbrwtoolbar;
}

namespace orve::books {

struct Frame;

// Opens a browse over `t` with a record tool bar (append, delete, add-record and save hidden;
// end of view, filter, column sum and print shown), decorated by `palit` as it opens; `setUp`
// adjusts the bar and the window. The bar goes when the browse ends. Runs modal.
void showBrowse(DbfTable& t, const ui::BrowseSpec& spec,
                const std::function<void(ui::BrowseWindow&, shell::bcbrwtoolbar&)>& setUp = nullptr);
// Shows the work table `file` of the workstation folder read-only as browse `name` through
// showBrowse, the print button on the report `rbasa` (`basa` and `rbasa` set).
void showWorkTable(const QString& file, const QString& rbasa, const QString& name, const QString& title,
                   const std::function<std::vector<ui::BrowseColumn>(const std::vector<DbfField>&)>& columns,
                   const std::function<void(ui::BrowseWindow&, shell::bcbrwtoolbar&)>& setUp = nullptr);
// What every browse of the page's buttons leaves behind: `usl`, `usl_exl`, `otkrdoku`,
// `iscl_exl` emptied, Alt+F1, Alt+F3 and Alt+S unbound.
void afterBrowse();

// Puts the three buttons and the label on page 1 (`Command2` disabled for the observer role).
void mountLedgerByAccounts(Frame& f, QVBoxLayout* l1);

// "Остатки  на 1.01": switches thousands to roubles, opens the balances, shows browse "kg" over
// `q16` and stores the rows when it is left. `f` may be null (no unit option to set).
ledger::OpeningSession::Stored openingBalances(Frame* f);
// The work table `q16` of the browse "kg": accounts and codes without the blanks of the
// browse's pictures (as the browse stores what is typed through them).
std::vector<DbfField> openingWorkFields();
void writeOpeningWork(const QString& path, const std::vector<ledger::OpeningRow>& rows);
// The rows of the work table as the browse left them (deleted rows marked), the blanks of
// accounts and codes put back.
std::vector<ledger::OpeningRow> readOpeningWork(const QString& path);

// "По 26 разрядам": the click (`rightClick` false) or the right click (the full-code form).
ledger::Accounts26 kgp1(bool rightClick);
// "По 9 разрядам", with the account-level boxes of page 1.
ledger::Accounts9 kgk(const ledger::Levels9& levels);
ledger::Levels9 levelsOf(const Frame& f);

}  // namespace orve::books
