// The statements of the parent database that concern a chief administrator's database.
//
// When a workstation chooses a chief administrator's database (a sub-folder "2_GRBS\" or
// "4_GRMR\" of its parent's database), the choice prepares in the workstation folder the list
// of the parent's statements that concern it: `qdok.dbf`, or `qdok3.dbf` when the parent lies
// in a "3_" folder. The list is written anew at every preparation, empty when no statement
// qualifies or the parent has no container, so an earlier parent's statements never show.
//
// The parent's tables are only read. Values from tables and settings enter the queries as
// bound parameters; "occurs in" the comma lists `mbt_ndnk` and `p_nrs` is tested as an exact
// match of the padded keys, and the two lists are still left set for their readers.
#pragma once

#include <QString>

#include "platform/mem/varstore.h"

namespace orve::workstation {

inline Var<QString> mbt_ndnk{"mbt_ndnk"};  // ",<nd><nk>" for each transfer correspondence of the parent

// The output table's file name for a parent container path.
QString parentListName(const QString& parentContainer);

// Prepares the list for the chosen database's folder `chosenFolder` and the parent container
// `parentContainer` (stored paths). Returns the number of statements written, -1 when the list
// could not be written (the user has been told).
int prepareParentStatements(const QString& chosenFolder, const QString& parentContainer);

// The step of the database choice: the chosen database `puth`, the parent container of `puth01`.
void parentStatements();

}  // namespace orve::workstation
