// Adding missing codes to the classifiers before a statement is checked against them.
//
// `zap_kl` appends to one classifier the rows of a source table whose key the classifier
// lacks; the start-up sync adds to `bsprk` the administrator codes that `borgkod` uses. Both
// test and append in one transaction under the classifier's file lock, so two workstations
// syncing the same missing code at once leave one row, and a killed one leaves none. The new
// rows carry the copied fields only: no name, stamp or flag.
#pragma once

#include <QString>
#include <functional>

#include "platform/dbf/dbf.h"

namespace orve::statement {

// Appends to `classifier` the fields `klgrou` (comma-separated) of every row of the table at
// `sourcePath` (rows marked deleted included) whose value of the key expression `klpole` is
// not the value of any row of the classifier (rows marked deleted included: a key held only
// by a deleted row counts as present and is not recalled). The key is evaluated by the
// expression evaluator on each row. Returns the number of rows appended; nothing happens when
// the source does not exist.
int zapKl(DbfTable& classifier, const QString& klpole, const QString& klgrou, const QString& sourcePath);

// The form's method: `klali` is the alias of the classifier's work area, `klbud` the real
// path of the source. Rows marked deleted are hidden in that area on return; it is selected
// when rows were appended.
int zap_kl(const QString& klpole, const QString& klgrou, const QString& klali, const QString& klbud);

// The start-up sync: every distinct `rk` of the rows of `borgkod` not marked deleted that no
// live row of `bsprk` has (trailing blanks ignored) becomes a row of `bsprk` with only `rk`
// filled. Returns the number appended.
int syncAdministrators(DbfTable& borgkod, DbfTable& bsprk);

// Adds to a classifier (by the alias of its work area) the rows of a source table whose key it
// lacks; zap_kl is the one the form uses.
using CodeAdder = std::function<int(const QString& klpole, const QString& klgrou, const QString& classifier,
                                    const QString& sourcePath)>;

// The debit-side expense codes of `rows` (rows marked deleted included), added through `add`
// (zap_kl when empty) where missing: the sections to `tsp1n`, the target items to `tsp12`, the
// kinds to `tsp13`, the sub-kinds to `tsp16`, the administrators to `bsprk` and every complete
// code (administrator, section, target item and kind filled) with its sub-kind to `borgkod`,
// with empty names. The distinct codes go through the work tables q24-q28 and q32 of `folder`.
// A classifier that cannot take them now is passed over.
void syncCodes(DbfTable& rows, const QString& folder, const CodeAdder& add = {});

}  // namespace orve::statement
