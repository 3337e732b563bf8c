// The rows of one lower budget's report in the month's table `ispol\raifo<mm>.dbf`, and the
// pending rows an import leaves for the report entry.
//
// A budget's report is always replaced as a whole: its rows are marked deleted and the new
// ones appended in one transaction, so a reader sees the old report or the new one, and a
// workstation killed half-way leaves the old one (the next open rolls the journal back).
#pragma once

#include <QString>
#include <functional>
#include <vector>

#include "exchange/schemes.h"
#include "platform/dbf/dbf.h"

namespace orve::exchange {

// One line of a budget's report.
struct ReportRow {
  QString krn;  // 8 characters: a district's four followed by blanks, or a settlement's eight
  int u = 0;    // line of the scheme; 0 for a code the scheme lacks
  QString vo, kod, im;
  Amounts a;
};

// The rows not marked deleted whose `krn` is `krn` (trailing blanks not significant).
std::vector<ReportRow> readRows(const QString& realPath, const QString& krn);

// Which rows a replacement takes away.
using Whose = std::function<bool(const QString& krn)>;

// The same by the whole row, for a table whose replacement leaves some kinds of its rows.
using WhoseRow = std::function<bool(const DbfTable& t, const DbfRecord& r)>;

// Appends a replacement's new rows.
using Append = std::function<void(DbfTable& t)>;

// The archive import's replacement: the table is opened exclusively first; while another
// workstation holds it `retry` is asked, and false gives up with the table untouched (false
// returned). Then marking and appending are one transaction, and the table is compacted.
bool replaceExclusive(const QString& realPath, const Whose& whose, const std::vector<ReportRow>& rows,
                      const std::function<bool()>& retry);
// The same for the rows of any month's file with a field `krn`.
bool replaceExclusive(const QString& realPath, const Whose& whose, const Append& append, const std::function<bool()>& retry);

// The entry's storing: marking and appending in one transaction under the table's file lock
// (FileInUse while another workstation holds a row or the file), then compacting when the
// table can be had exclusively, skipped silently otherwise.
void replaceShared(const QString& realPath, const Whose& whose, const std::vector<ReportRow>& rows);
// The same for the rows of any month's file with a field `krn`.
void replaceSharedWith(const QString& realPath, const Whose& whose, const Append& append);
void replaceSharedRows(const QString& realPath, const WhoseRow& whose, const Append& append);

// The pending rows: work table q01 of the workstation folder, written whole; `impext` gets
// their number.
QString pendingFile();
void writePending(const std::vector<ReportRow>& rows);
std::vector<ReportRow> readPending();

}  // namespace orve::exchange
