// The button "Схема месячного отчёта" (`Bcdobutton3`) of the page "Отчёт": the left click
// shows the scheme of form 0521428 (`tsp428`) in the classifier browser, the right click marks
// the computed lines of the newer scheme (`tsp3n`) and shows it in the browse `TSP3`.
#pragma once

#include <QString>
#include <vector>

#include "platform/ui/browse.h"

namespace orve::exchange {

void schemeLeft();
void schemeRight();

// Marks the computed lines of `tsp3n` (real path): `u2` "1" exactly on the lines whose `u` is
// the result `nf` of a row of the formula table `contfint` (every form and term), blank on the
// others that held "1". One transaction under the scheme's file lock: another workstation sees
// the old marks or the new ones, never a part. Returns the number of lines marked.
int markComputed(const QString& tsp3n, const QString& contfint);
// Whether the scheme has a revenue line whose code begins with "999" (an old scheme).
bool oldScheme(const QString& tsp3n);

// A column that takes only the given one-character values (a blank among them), refusing
// anything else with `error` titled "Ошибка!" with the stop icon.
ui::BrowseColumn markColumn(const char* field, const char* header, const QString& allowed, const char* error);

// The browse `TSP3` over a scheme table with these fields; read-only for the observer.
ui::BrowseSpec tsp3Spec(const std::vector<DbfField>& fields, bool observer);

}  // namespace orve::exchange
