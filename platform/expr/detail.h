// Internals shared by the parser and the evaluator: the fault raised inside, the function table
// and the comparison of two values. Not for use outside this folder.
#pragma once

#include <QString>
#include <vector>

#include "platform/core/value.h"
#include "platform/expr/expr.h"

namespace orve::expr::detail {

// Thrown inside the parser and the evaluator; the public functions turn it into orve::Error
// with the expression's text.
struct Fault {
  QString detail;
  int pos = -1;       // offset in the text when known
  bool cost = false;  // the evaluation would cost too much: "Выражение слишком сложное"
};
[[noreturn]] void fail(const QString& detail, int pos = -1);
// The limits of one evaluation (expr.h).
inline constexpr qsizetype kMaxText = kMaxTextLength;
inline constexpr qsizetype kMaxWork = kMaxTextWork;
inline constexpr qint64 kMaxSteps = kMaxEvaluationSteps;
[[noreturn]] void tooCostly(const QString& detail);
// A text of `n` characters may be built; otherwise the evaluation stops.
void checkText(qsizetype n);
// «text» for a message, shortened when long.
QString quoteForMessage(const QString& text);

// Arguments of one call with typed accessors whose faults name the function and the argument.
class Args {
 public:
  Args(const char* fn, const std::vector<Value>& v) : fn_(fn), v_(v) {}
  int size() const { return static_cast<int>(v_.size()); }
  const Value& operator[](int i) const { return v_[static_cast<size_t>(i)]; }
  QString text(int i) const;
  Decimal number(int i) const;
  int integer(int i) const;  // the number's integer part, within the range of int
  QDate date(int i) const;   // a date, or the date of a date-time
  const char* function() const { return fn_; }
  [[noreturn]] void wrongType(int i, const char* wanted) const;

 private:
  const char* fn_;
  const std::vector<Value>& v_;
};

struct Function {
  const char* name;
  int minArgs;
  int maxArgs;  // -1: any number
  bool takesNull;  // false: any .NULL. argument makes the result .NULL. without a call
  Value (*fn)(const Args& args);  // nullptr: a row function, answered by the resolver
  // What the SQL translation reads (FunctionSql in expr.h): the result type, the SQL form and
  // the type its first argument must have for that form.
  char type = '?';
  const char* sql = nullptr;
  char sqlFirst = 0;
};

// The function for an upper-case name or its abbreviation to four letters or more.
const Function* findFunction(const QString& upperName);
const std::vector<Function>& functions();

// x MOD y: the remainder takes the divisor's sign; y must not be zero.
Decimal modulo(const Decimal& x, const Decimal& y);
// Russian name of a value's type for messages: "строка", "число" ...
QString typeName(const Value& v);
// Ordering of two values of one kind (dates and date-times mix); a fault names `op` otherwise.
int compareStrict(const Value& a, const Value& b, const QString& op);

}  // namespace orve::expr::detail
