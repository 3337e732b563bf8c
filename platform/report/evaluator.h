// How the report writer gets the values of its expressions: cells, group keys, conditions and
// the {slots} of band lines. The writer calls an Evaluator with the expression text and the row
// being printed; the expression layer plugs in through this hook.
#pragma once

#include <QString>
#include <functional>
#include <map>

#include "platform/core/value.h"

namespace orve {
class DbfTable;
class DbfRecord;
}  // namespace orve

namespace orve::report {

// Report variables by name (`zag`, `prub`, `kdr`, signatures …); looked up without regard to case.
using Variables = std::map<QString, Value>;

struct EvalContext {
  const DbfTable* table = nullptr;
  const DbfRecord* record = nullptr;  // the row in hand; null before the first row
  const Variables* vars = nullptr;    // lower-case names
};

// Returns the value or throws orve::Error with a Russian message.
using Evaluator = std::function<Value(const QString& expression, const EvalContext& context)>;

// The plain evaluator: a field of the row (also as "alias.field" or "alias->field"), a report
// variable, a quoted text, a number, .T. or .F.. Anything else is refused with a message.
Evaluator plainEvaluator();
// The evaluator the writer takes when none is given: the expression layer when it is built in,
// else the plain one.
Evaluator defaultEvaluator();

// Variables with lower-case names, as EvalContext holds them.
Variables normalized(const Variables& vars);

}  // namespace orve::report
