// Two small tools of the credits form.
//
// "Долговая книга по пр.36-НПА" (page 1, `Command9`): the statement "Сведения о задолженности
// муниципального образования по бюджетным кредитам и кредитам, полученным от кредитных
// организаций" — the debt of every creditor and contract on the debt-book accounts, straight
// from the opening balances `ispol\ved00.dbf` and every posting of the year's `td01` (whatever
// its date), completed from the contracts classifier. It ignores the section chosen, the
// report date, the unit and the stored book: amounts are the exact roubles posted. The rows go
// to the work table `q35` of the workstation and are shown in the browse "znevpos"; edits there
// change only `q35`, and nothing else is written.
//
// The list of lower budgets of page 2 (`Listr` over the work table q07): the user's choice of
// budgets marks their own rows of q07 with "*" in `prz`, and leaving the list hands the import
// buttons `rkrn` (the chosen codes joined by ","), `llk` (how many) and `rkorg` (the last
// chosen name); with nothing chosen, every budget of q07.
#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

#include "platform/core/decimal.h"
#include "platform/dbf/dbf.h"

class QTreeWidget;

namespace orve::ui {
class BrowseWindow;
}

namespace orve::debtbook {

// The account prefixes of the statement: the first 6 characters (blanks removed) of the
// account of every kind "3" settings row with a section, each once. `configured` is false when
// no such row exists (the statement is refused).
struct Npa36Accounts {
  bool configured = false;
  QStringList prefixes;
};
Npa36Accounts npa36Accounts(DbfTable& ustdolg);

// One row of the statement (the layout of `q35`).
struct Npa36Row {
  int npp = 0;
  QString korg, rekv;
  Decimal sumdog;
  QString procst;
  QDate dv;
  QString dgash;
  Decimal ost0;
  QString srokp, formo;
};

// The tables the statement reads; any may be missing (nullptr) and counts as empty.
struct Npa36Sources {
  DbfTable* td01 = nullptr;
  DbfTable* ved00 = nullptr;
  DbfTable* bsporg1 = nullptr;
  DbfTable* dogovor = nullptr;
  // Told how far the pass over the postings is (records done, records in all); it may throw to
  // stop the computation.
  std::function<void(uint32_t done, uint32_t total)> step;
};

// The statement over the prefixes: one row per creditor and requisites, in that order, then
// "ИТОГО" with the sums of `sumdog` and `ost0`; every row numbered in `npp`.
std::vector<Npa36Row> computeNpa36(const QStringList& prefixes, const Npa36Sources& src);

// The layout of `q35`, and the rows written into a new table at `path`.
std::vector<DbfField> npa36Fields();
void writeNpa36Table(const QString& path, const std::vector<Npa36Row>& rows);

// The button: the refusals, the computation under a progress window that Esc cancels (the last
// key is Esc and nothing is shown), the browse "znevpos" with the record tool bar.
void npa36();
// Run once the statement's browse has opened (tests drive it here).
std::function<void(ui::BrowseWindow&)>& npa36Opened();

// ---- The list of lower budgets of page 2 ----
// Marks the rows of q07 (0-based, in table order) with "*" and clears every other mark.
void markBudgets(const std::vector<int>& rows);
// Leaving the list: the marks, then `rkrn`, `llk` and `rkorg` for the import buttons.
void leaveBudgets(const std::vector<int>& rows);
// The rows of the list's selected items, in list order.
std::vector<int> selectedBudgets(const QTreeWidget& list);
// Selects the items of `rows` (quietly) and marks them.
void selectBudgets(QTreeWidget& list, const std::vector<int>& rows);
// Wires the list: a change of the selection marks, a double click clears the choice, leaving
// the list hands the choice on.
void armBudgetList(QTreeWidget& list);

}  // namespace orve::debtbook
