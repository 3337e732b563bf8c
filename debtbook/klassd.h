// The classifiers of the debt book as its browses show them: "Классификатор договоров" of the
// credits form, the contracts classifier `ispol\dogovor.dbf` shown for viewing and correction
// (browse "klass_d") with its maintenance mode; and `klassd`, the F1 pick-list of the debt-book
// browses (below).
//
// The browse opens the table shared and read-only in the order of its tag `dogovor`; the edit
// button "Режим корректировки" (Ctrl+E) switches it writable, for every role but the credits
// viewer. Empty currencies become "RUB" first; the columns are every field but those of the
// Excel exclusion list `iscl_exl`; the rows are those of the contracts kind `pekl` and of the
// sections chosen on the debt-book page (`rasdsv`, `purasd`) or on the issued-loans page
// (`rasdss`). The rows are read again every 40 seconds; closing deletes every row whose name,
// number and date are all empty.
//
// The maintenance mode (Ctrl+Q, then the right mouse button on the form's button) needs the
// table alone: the structure editor, then every rate gets a decimal comma and a per-cent sign
// and the currency codes 810 and 840 become "RUB" and "USD", in one transaction; then an
// editable browse of all fields with the deleted rows shown.
#pragma once

#include <QString>
#include <functional>

#include "platform/dbf/dbf.h"
#include "platform/mem/varstore.h"

namespace orve::ui {
class BrowseWindow;
}

namespace orve::debtbook {

// The rate as the maintenance mode writes it: "." becomes ",", and a "%" is appended where
// there is none ("12.5" "12,5%", "7%" "7%", "" "%").
QString normalisedRate(const QString& procst);
// "810" "RUB", "840" "USD", any other currency as it is.
QString normalisedCurrency(const QString& valuta);

// The report form of the browse by the debt-book page's section choice.
QString contractsReport(const QString& rasdsv, const QString& purasd, const QString& rasdss);

// The browse (the button's click) and the maintenance mode (its right click after Ctrl+Q).
void contractsBrowse();
void contractsMaintenance();

// Runs once either browse shows its first rows (tests drive it here).
std::function<void(ui::BrowseWindow&)>& contractsOpened();

// ---- klassd, the F1 pick-list of the debt-book browses ----
//
// F1 in a column of a debt-book row (the current row of the table `imsel`) opens the list of
// that column and Ctrl+W writes the entry under the cursor into the row; Esc writes nothing:
//   `krn`, `orgp`  the budget codes of `tsp2` of 8 characters ("Выбор КРН."): `krn` and `orgp`
//                  its name; in a lower budget's book (`imsel` other than q39) only the codes
//                  of that budget `rkrn`, and `orgp` = `rval` + ". " + the name
//   `vidbud`       `kvidbud.dbf`; `formo` `kformo.dbf` in section 4, `kformo1.dbf` (editable,
//                  each row changed under its lock) in section 1.2; `valuta` `klval.dbf`.
// Any other column opens nothing. Afterwards the tool bar shows exit, print, add row and
// choice (the recalculation, "Пересчет итогов", only at a branch) and hides filter, column
// sum, append mode, delete and save; `otkrdoku` presses F1 again.
inline Var<QString> rkrn{"rkrn"}, rval{"rval"};
void klassd();

inline constexpr const char* kContractsTitle = "Классификатор договоров.";
inline constexpr const char* kMaintenanceTitle = "Режим корректировки. Классификатор договоров.";

}  // namespace orve::debtbook
