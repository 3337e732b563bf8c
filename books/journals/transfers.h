// The list of transfer codes of the journals page (`List2` with its filter `Text1` and the
// buttons `Command9` to `Command12`), the saved list `zzzzzzzdoh` the journals of transfers read,
// and the financing mode `pkax` that the option group `Optiongroup2` gives.
//
// Plain functions over `JournalsPage`; `wireTransferList` connects the page's widgets to them.
#pragma once

#include <QString>
#include <QStringList>

#include "books/journals/page.h"

namespace orve::books::journals {

// How the journals that show the budget department's financing take its payments: 2 when the
// option group is shown and "Из финансирования" is chosen (kinds of operation with `prvd` "rr"),
// else 1 (kinds of operation whose `pr` is not "-").
inline Var<int> pkax{"pkax", 1};
int financingMode(const JournalsPage& p);

// The entry of a row: code and classification without blanks.
QString transferEntry(const QTreeWidgetItem* row);
// Click: marks follow the selection.
void transfersSelected(JournalsPage& p);
// Leaving the list: `mydohd` from the selected rows in list order.
void transfersLeft(JournalsPage& p);
// Double click on the list: nothing selected, no mark, `mydohd` empty; the saved list stays.
void transfersCleared(JournalsPage& p);
// `Command9`: false (after the warning) when `Text1` is empty; else only the rows whose code
// followed by its classification, both padded to 30, contain the trimmed text stay shown.
bool transferFilter(JournalsPage& p);
// A double click on `Text1`: filter, choice, `mydohd` and `Text1` emptied.
void clearTransferChoice(JournalsPage& p);
// `Command10`: as a double click on `Text1`, and the saved list emptied.
void cancelTransfers(JournalsPage& p);
// `Command11`: every row shown selected.
void selectAllTransfers(JournalsPage& p);
// `Command12`: `zzzzzzzdoh` = `mydohd`, and `formot.mem` written at once.
void saveTransfers(JournalsPage& p);

// Connects `List2`, `Text1` and `Command9`–`Command12` of a mounted page.
void wireTransferList(JournalsPage& p);

}  // namespace orve::books::journals
