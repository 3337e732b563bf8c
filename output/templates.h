// Our workbook templates of the statutory forms (statforms.h): one per report name, each with
// the text slots its form fills, labelled, and one "<TableName>=" area that takes the rows of
// the current table (a form of two sections has one per section). The build writes them into
// the program's OT_EXL folder (the tool orve-templates), the demo installation into its own;
// nobody writes into a templates folder while the program runs.
//
// Layout, after the public forms: the title (for the journals with "на 1 <month> <year> г."
// below it) and the code box on the right (the form's code and the codes the public form
// carries, each from its slot); the other heading slots, each labelled by the value its rule
// shows, none the public form has no place for; the column headings, several levels deep where the form has them,
// and the row of column numbers; the table area (its fields named by "<TablePole>=" where the
// form's layout is ours, else the table's own fields under numbered columns, from row 8, where
// the transfers report merges its cells); the signatures below (each post, a line captioned
// "(подпись)" and the name captioned "(расшифровка подписи)", then the date line). Landscape where the form is
// wide, fitted to the page width, the heading rows repeated on every page, amounts in digit
// groups with two decimals and zero left blank.
#pragma once

#include <QString>
#include <QStringList>

namespace orve::output {

// Writes every template into the real folder `folder` (made when missing), each file written
// beside its name and renamed over it; returns the file names written.
QStringList writeTemplates(const QString& folder);

// The fields a form's template takes from the table, in the order of its columns; empty when
// the template takes the table's fields as they stand.
QStringList templateFields(const QString& rbasa);

// Writes the template of the turnover statement 0504036 over the months `firstMonth` to
// `lastMonth` of its year into the real file `path` (beside it, then renamed over it): the
// balance at the start of the first month, then each month's turnovers and the balance after
// it, so a statement of a period carries no columns of months outside it.
void writeTurnoverTemplate(const QString& path, int firstMonth, int lastMonth);

// The slots a form's template carries (those its rules fill that the form shows).
QList<int> templateSlots(const QString& rbasa);

}  // namespace orve::output
