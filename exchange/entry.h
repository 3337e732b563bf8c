// "Ввод и корректировка отчёта ": a lower budget's monthly report laid on all lines of its
// scheme, filled from the month's table or from the rows an import left pending, recomputed
// and tested for balance each time the user leaves the browse, and stored back as the
// budget's whole report.
//
// The left click works in the scheme `tsp428` with totals by total codes, the right click in
// `tsp3n` with totals by formula levels (the left click of 2005 before October forwards to it).
// The working table is q11 of the workstation folder, one row per scheme line; the browse
// `otra` over it shows the transferred sums of the check table ("Передано") when they are
// computed.
#pragma once

#include <QDate>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "exchange/monthrows.h"
#include "exchange/schemes.h"
#include "platform/ui/browse.h"

namespace orve::shell {
class bcbrwtoolbar;
}
namespace orve::ui {
class MainWindow;
}

namespace orve::exchange {

// Lays the rows on the scheme's lines: each line takes the amounts of the row whose trimmed
// code is its trimmed code (0 without one); rows of codes the scheme lacks are returned in
// `missing`.
void layRows(std::vector<Line>& lines, const std::vector<ReportRow>& rows, QStringList* missing = nullptr);

// "перенос годовых назначений из предыдущего отчёта": every line's annual assignments from the
// previous month's report of the budget (0 where it has none), matched by section and code. The
// left click converts the copy from the previous month's default unit (thousands before
// October, else roubles) into `rub`; the right click copies it as it stands.
void carryAnnual(std::vector<Line>& lines, const std::vector<ReportRow>& previous, int month, int rub, bool right);

// The browse's title.
QString entryTitle(const QString& rnode, const QDate& rdv, bool right, int rub);

// The lines to store (an amount not 0), in line order, with the budget code.
std::vector<ReportRow> rowsToStore(const std::vector<Line>& lines, const QString& krn);

// What the browse's columns depend on.
struct ColumnRules {
  bool right = false;
  int plan = 3;         // `Optiongroup3`: 1 "Вкл. план"
  bool observer = false;
  int vvvbrw = 1;       // 2: the amounts cannot be edited
  int rub = 1;
  // The caption dictionary's text of a field; nullopt when it has none.
  std::function<std::optional<QString>(const QString& field)> caption;
};

// The columns of the browse over the working table `work`, `sent` ("Передано", nullptr when the
// transferred sums are not computed) placed after `fm`. Left click: `gm`, `fm`, "Передано", then
// the scheme's fields in its order but those the left click leaves out (names holding "ITOG",
// and, `u` and `im` apart, names found in its list of service fields); `im` as the read-only
// `rim`. Right click: `vo`, `kod`, `gm` and `tm` (plan shown only), `fm`, "Передано", `im`. A
// captioned column is read-only, an amount column editable unless `vvvbrw` is 2; the amounts
// carry the unit's picture.
std::vector<ui::BrowseColumn> entryColumns(const DbfTable& work, const ColumnRules& rules, const ui::BrowseColumn* sent);

struct EntryOptions {
  int filled = 2;      // `Optiongroup2`: 1 "По всем кодам", 2 "По заполненным"
  int plan = 3;        // `Optiongroup3`
  bool carry = false;  // `Check1`
};

// The record tool bar of an entry's browse: append, delete, add-record and save hidden; end of
// view, filter, column sum shown, print but at the regional centre; the choice button "!"
// (Ctrl+W, a recomputation) with `tooltip`. Docked.
shell::bcbrwtoolbar* entryToolBar(ui::MainWindow* main, const QString& tooltip);

// The entry, left or right click.
void reportEntry(bool right, const EntryOptions& options);
// The options of the page of the form open now (defaults without one).
EntryOptions entryOptions();

}  // namespace orve::exchange
