// "Классификаторы организаций" and "Классификаторы договоров" of the credits form in a chief
// administrator's database: the organisations `bsporg1` and the contracts `ispol\dogovor.dbf`
// compared with those of the parent database (folder `puth01`), the rows that differ listed in
// the work table q20, own values beside the parent's, and the browse "nmrw" or "nmrwdog" whose
// save button (the record tool bar's branch of that browse name) carries the parent's values
// into the own row.
//
// The parent's table is opened read-only, its rows copied and the file closed again before
// anything is shown; a parent without the table is named ("Нет файла " + the path) and nothing
// opens. The database container stays the own one throughout. A key the parent lacks, or the
// own classifier lacks, is not listed.
#pragma once

#include <QString>
#include <functional>

namespace orve::ui {
class BrowseWindow;
}
namespace orve::engine {
class Cursor;
}
namespace orve::shell {
class bcbrwtoolbar;
}

namespace orve::debtbook {

// Builds q20 from the own and the parent's table (real paths); the rows listed.
int compareOrganisations(const QString& own, const QString& parent, const QString& q20);
int compareContracts(const QString& own, const QString& parent, const QString& q20);

// The buttons' clicks.
void organisationsReconcile();
void contractsReconcile();

// Docks the record tool bar, arms the browse over the cursor's table with it, runs it in the main
// window until it ends, and releases the bar.
void runWithBar(ui::BrowseWindow& w, shell::bcbrwtoolbar* bar, engine::Cursor& cursor);

// Runs once either browse shows its first rows (tests drive it here).
std::function<void(ui::BrowseWindow&)>& reconcileOpened();

inline constexpr const char* kNoDifferences = "Не обнаружено расхождений в классификаторах";

}  // namespace orve::debtbook
