// Our workbook templates of the statutory forms (statforms.h): one per report name, each with
// the text slots its form fills, labelled, and one "<TableName>=" area that takes the rows of
// the current table. The build writes them into the program's OT_EXL folder (the tool
// orve-templates), the demo installation into its own; nobody writes into a templates folder
// while the program runs.
//
// Layout: the form's title and code in row 1, the heading slots in rows 2 to 6 (three to a row),
// the column captions in row 7, the table area from row 8 (the transfers report merges its
// cells from there), the signatures below the table.
#pragma once

#include <QString>
#include <QStringList>

namespace orve::output {

// Writes every template into the real folder `folder` (made when missing), each file written
// beside its name and renamed over it; returns the file names written.
QStringList writeTemplates(const QString& folder);

// The slots a form's template carries.
QList<int> templateSlots(const QString& rbasa);

}  // namespace orve::output
