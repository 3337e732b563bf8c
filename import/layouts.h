// The import layout descriptions: where a source file's data begins and ends (by a row number
// or by a keyword in a column), what kind of file and register it is, and the column map saying
// which sheet column holds which field. Two pairs of tables in the database's `nvers` folder,
// shared by every workstation:
//   xl_set.dbf  / xl_comp.dbf   the base import, the register import, the treasury statement
//   xl_setv.dbf / xl_compv.dbf  the description-driven import
//
// Every field is addressed by name, so the three shapes `xl_set.dbf` has had (8, 10 and 11
// fields) all read. Numbers stay unique across workstations: the largest `ident` is read and the
// new row appended under the description table's file lock, and a column map is replaced under
// its table's file lock in one transaction, so a failed write leaves the old map whole.
#pragma once

#include <QDate>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "platform/dbf/dbf.h"

namespace orve::import {

// The tables' layouts, in their order.
std::vector<DbfField> xlSetFields();    // 11: ident … EndKey, tipf, kodf, rasdel
std::vector<DbfField> xlCompFields();   // 4: set_id, f_num, f_cap, col_num
std::vector<DbfField> xlSetvFields();   // 19
std::vector<DbfField> xlCompvFields();  // 6: the four, txt_num, colbas

// The real path of the database's `nvers` folder (made when missing) and of a table in it.
QString nversFolder();
QString nversTable(const QString& name);

struct Description {
  int ident = 0;
  QString vid;
  int begRow = 0, begCol = 0;
  QString begKey;
  int endRow = 0, endCol = 0;
  QString endKey;
  QString tipf, kodf, rasdel;
};

struct MapRow {
  int setId = 0, fNum = 0;
  QString fCap;
  int colNum = 0;
  QString txtNum, colbas;
};

// The undeleted description numbered `ident`, by field name; nullopt when there is none.
std::optional<Description> readDescription(const QString& realPath, int ident);
// The undeleted map rows of description `setId` in stored order; none for 0.
std::vector<MapRow> readMap(const QString& realPath, int setId);

// Creates a table with `fields` when it is missing (written aside and renamed into place).
void ensureTable(const QString& realPath, const std::vector<DbfField>& fields);
// A column map of another number of fields than six made anew with the six: the undeleted rows
// kept, `txt_num` and `colbas` blank. True when it was rebuilt.
bool rebuildCompv(const QString& realPath);

// Stores a description: `ident` 0 appends it with the largest number plus one (1 in an empty
// table) and returns that number; otherwise its name and the six begin and end values are
// replaced, and the rest of the row kept. For a new row `tipf` and `kodf` are written too.
int storeDescription(const QString& realPath, const Description& d);
// The map of `x_set`: each field of `rows` replaces the row of its number or is appended; the
// rows of the description whose number is no longer there are marked deleted.
void storeSetMap(const QString& realPath, int setId, const std::vector<MapRow>& rows);
// The map of `x_setv`: every row of the description marked deleted, then each row of `rows`
// written into a row marked deleted (of any description) before the table grows.
void storeSetvMap(const QString& realPath, int setId, const std::vector<MapRow>& rows);

// A write under the table's file lock; while another workstation holds the table for a store of
// its own, tried again for a few seconds before the refusal is passed on.
void underFileLock(DbfTable& t, const std::function<void()>& write);

// Marks every undeleted row whose `ident` is `ident` deleted (a description and its rows), under
// the waiting file lock.
void dropDescription(const QString& realPath, int ident);

// Appends `row` to a column map unless an undeleted row of its description and field number is
// there, both under the map's file lock, so two workstations add it once. True when appended.
bool addMapRowOnce(const QString& realPath, const MapRow& row);

// A column given as Excel letters: "A" 1 … "Z" 26, "AA" 27, "AZ" 52, "BA" 53; 0 for an empty or
// malformed entry.
int columnOfLetters(const QString& letters);
// What an entry of "Буквенный № столбца" becomes: upper-cased; cleared when its first character
// is not a Latin letter A to Z (checked before upper-casing, so "b" is cleared).
QString enteredLetters(const QString& entry);
// The column numbers other than 0 that occur more than once, ascending, joined by commas.
QString repeatedColumns(const std::vector<int>& columns);

// The table check's step for the layout tables of `nvers`: the rows of `xl_set.dbf` marked
// deleted and the rows of `xl_comp.dbf` whose `set_id` matches no description removed for good,
// every other row kept byte for byte. Both tables are taken exclusively for the step; when
// another workstation holds either, orve::Error says so and neither changes.
void reorgLayouts(const QString& nversReal);

}  // namespace orve::import
