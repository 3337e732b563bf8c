// The workstation record tgmem.dbf in the program folder: one record shared by the main
// program and the launcher, and by every user of one program folder. It is created when
// missing, rebuilt when an older program left fewer than 20 fields (its values kept; the new
// file is written beside it and swapped in, so a failure leaves the old one), and given one
// record when empty. Writers update every record of the file in place.
#pragma once

#include <QString>
#include <vector>

#include "platform/core/value.h"
#include "platform/dbf/dbf.h"

namespace orve::shell {

// The 20 fields in their order.
std::vector<DbfField> recordFields();
// АРМ "ВЕРИДАН".
QString defaultTitle();
// The six fields of planbasb.dbf, the administrator's list of databases.
std::vector<DbfField> databaseListFields();

// Creates or repairs tgmem.dbf in the program folder `dfoxus1` and sets
// `dftgmem`. Throws orve::Error when the file can be neither read nor made.
void repairRecord();
// When `ptbc` names a database and `ptadm` is empty or names a folder without
// planbasb.dbf, takes ADMFIN\ (inside the program folder when the database lies there, else
// beside the database folder), makes it with an empty list when the list is missing and
// writes it into `ptadm`. Returns the folder taken, empty when none was (or making it failed).
QString defaultAdminFolder();
// The session values from the record (an empty code gives the observer code, an
// empty department `otdel_s`). Needs setRoleCodes() first.
void takeSessionValues();

// The value of a field of the first record not marked deleted (null when there is none).
Value recordValue(const QString& field);
// Writes `v` into `field` of every record of the file at `dftgmem`.
void writeRecord(const QString& field, const Value& v);

}  // namespace orve::shell
