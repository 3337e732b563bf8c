// "Классификатор резидентов" of the credits form (a region's centre): the parties of the credit
// and guarantee contracts of `ispol\dogovor.dbf` with their sequence number, legal-entity flag
// and OKOPF code, listed in the work table q14 (browse "resident", report form "klrez.frx"),
// checked cell by cell, and written back into every contract of the same party.
//
// The list: the kind "3" contracts of section 1.1, of section 2, or of both (by the debt-book
// page's choice); first parties by `korg` (`id_1`, `yulov`, `okopf`), second parties by `pri`
// (`id_2`, `yulov2`, `okopf2`), distinct, ordered by name, number, flag and code.
//
// The write-back, over contracts of every kind: a contract whose trimmed `korg` (`pri`) is a
// listed name takes the codes of the first row of that name; an empty name gets 0 in its three
// codes; a name the list does not hold keeps its codes. All of it is one transaction under the
// file lock of the contracts classifier, so a failure or a held file leaves no contract
// half-coded. A name listed with differing codes is named before the question, since only its
// first row counts.
#pragma once

#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace orve::ui {
class BrowseWindow;
}

namespace orve::debtbook {

struct Resident {
  QString name;
  int id = 0, yulov = 0, okopf = 0;
  bool operator==(const Resident&) const = default;
};

// The list of the contracts classifier `dogovor` (real path) for the section chosen.
std::vector<Resident> gatherResidents(const QString& dogovor, const QString& rasdsv, const QString& purasd);
void writeResidentList(const QString& q14, const std::vector<Resident>& rows);
std::vector<Resident> readResidentList(const QString& q14);

// The checks of the list's cells: the error text, empty when the value passes. `codes` are the
// codes of the OKOPF classifier (its `kod` and `kodmf`).
QString yulovError(int yulov);
QString okopfError(int yulov, int okopf, const QSet<int>& codes);
QSet<int> okopfCodes(const QString& kokopf);

// The names that stand in the list with differing codes, in the list's order.
QStringList differingNames(const std::vector<Resident>& rows);

// Writes the codes into the contracts (see the top); the contracts changed.
int writeResidents(const QString& dogovor, const std::vector<Resident>& rows);

// The button's click.
void residentsClassifier();

// Runs once the list shows its first rows (tests drive it here).
std::function<void(ui::BrowseWindow&)>& residentsOpened();

}  // namespace orve::debtbook
