// Small table helpers of the workstation layer: stored paths tested as the file system gives
// them, a table opened shared without throwing, and the replacement of a shared table by a new
// file written beside it and renamed over it (so a failure leaves the old file whole, and a
// table that another workstation holds open is never replaced under it).
#pragma once

#include <QDate>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "platform/core/paths.h"
#include "platform/dbf/dbf.h"

namespace orve::workstation {

using paths::real;
// True when the stored path names an existing file and the path the file system gives for it
// is that path, letter case aside (the path layer's case-insensitive resolution).
bool fileAtPath(const QString& stored);
using paths::withSlash;
// The text form of dates in the journals: "27/12/2026".
QString dateText(const QDate& d);

// The table opened shared; nullptr when it is missing or cannot be opened.
std::unique_ptr<DbfTable> openShared(const QString& realPath);
// Number of visible fields of the table, -1 when it cannot be read.
int fieldCountOf(const QString& realPath);

// Writes a new table with `fields` beside `realPath`, lets `fill` put its rows in, and swaps it
// in place of the old file, which is held exclusively meanwhile. False (and the old file as it
// was) when another open holds the old file, it cannot be read, or the new one cannot be written.
bool replaceTable(const QString& realPath, const std::vector<DbfField>& fields,
                  const std::function<void(DbfTable&)>& fill = {});

}  // namespace orve::workstation
