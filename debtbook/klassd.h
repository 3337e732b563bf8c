// "Классификатор договоров" of the credits form: the contracts classifier `ispol\dogovor.dbf`
// shown for viewing and correction (browse "klass_d"), and its maintenance mode.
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

inline constexpr const char* kContractsTitle = "Классификатор договоров.";
inline constexpr const char* kMaintenanceTitle = "Режим корректировки. Классификатор договоров.";

}  // namespace orve::debtbook
