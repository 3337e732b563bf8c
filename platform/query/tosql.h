// Stored conditions and formulas of the expression language (`uslprint` and the like) as SQL.
//
// The tree from expr::parse is written out as an SQL expression: field names become column
// references, every literal and every variable becomes a bound parameter (:e1, :e2 ... added to
// the caller's Params), so no text of a condition or of a value is ever spliced into SQL.
// Operators and functions map onto SQL where SQL means the same (AND OR NOT, comparisons with
// the ORVE collation, $ as instr, IIF as CASE, INLIST as IN, BETWEEN, ALLTRIM/LTRIM/RTRIM,
// UPPER/LOWER, LEN, DTOS, DTOC, CTOD, YEAR, MONTH, DAY, GOMONTH, ROUND, ABS, NVL, ISNULL; dates
// plus or minus days). The rest of the language runs per row through OFN and OOP, the
// evaluator's own code, so the meaning stays the evaluator's: arithmetic on numbers and texts
// (exact, with its overflow and its limit on the length of texts), and comparisons of numbers
// that SQL might not hold exactly (results computed per row, literals longer than a double).
// What the evaluator would refuse on every row is refused at once, with a message: values of
// different types compared (a date and a date-time aside), a non-logical operand of AND, OR,
// NOT or IIF, a condition that is not logical. A function the language does not know is
// refused, unless the Database has a function of that name.
#pragma once

#include <QString>
#include <functional>
#include <optional>

#include "platform/expr/expr.h"
#include "platform/query/query.h"

namespace orve::query {

// A field of a table a query reads: its SQL reference and its field type ('?' when unknown).
struct SqlColumn {
  QString sql;
  char type = '?';
};
// alias (lower case, empty when unqualified) and name (lower case) -> the column, or nullopt
// when the name is no field (it is then a variable).
using ColumnLookup = std::function<std::optional<SqlColumn>(const QString& alias, const QString& name)>;

struct SqlContext {
  ColumnLookup columns;
  const expr::Resolver* variables = nullptr;      // values of variables (m.x and bare names)
  std::function<bool(const QString&)> userFunction;  // functions of ours registered by name
};

// SQL text of the tree; parameters are appended to `params`. Throws orve::Error naming what
// cannot be translated (an unknown name or function).
QString toSql(const expr::Node& node, Params& params, const SqlContext& context);
// A stored condition as SQL: a blank text holds for every row ("1").
QString conditionToSql(const QString& text, Params& params, const SqlContext& context);

// Columns of attached tables for a translation: [{sql alias, table name}], the first table that
// has an unqualified field answers for it; a qualified name asks the table of that alias (or
// of that name). "rowid" and RECNO() mean the record number of the first table.
ColumnLookup columnsOf(const Database& db, const std::vector<std::pair<QString, QString>>& tables);
SqlContext contextFor(const Database& db, const std::vector<std::pair<QString, QString>>& tables,
                      const expr::Resolver* variables = nullptr);

}  // namespace orve::query
