// Computing the value of a tree against a row and the variables.
// Types are not converted behind the user's back: a number and a text do not add up, a date is
// not compared with a text; such a mix is a fault naming both types. .NULL. passes through
// arithmetic and comparisons; AND and OR follow three-valued logic and stop as soon as the
// result is known, as IIF computes only the branch it takes.
// The cost of one evaluation is bounded (detail.h): every text a step produces, concatenation
// and replacement included, is measured before it is built, the texts of one evaluation have a
// budget, and so do its steps; past a limit the evaluation stops with "Выражение слишком
// сложное", and a failed allocation says the same instead of escaping as std::bad_alloc.
#include <new>
#include <stdexcept>

#include "platform/core/error.h"
#include "platform/expr/detail.h"
#include "platform/expr/expr.h"

namespace orve::expr {

using detail::compareStrict;
using detail::fail;
using detail::Fault;
using detail::typeName;

namespace {

constexpr int kMaxDepth = 1000;

[[noreturn]] void mismatch(const QString& op, const Value& a, const Value& b) {
  fail(QStringLiteral("несовместимые типы данных в «%1»: %2 и %3").arg(op, typeName(a), typeName(b)));
}

bool isDateLike(const Value& v) { return v.isDate() || v.type() == ValueType::DateTime; }

int64_t wholeOf(const Decimal& n) { return n.truncated().toInt64(); }

Value addDays(const Value& d, const Decimal& n) {
  if (d.isDate()) return d.date().isValid() ? Value(d.date().addDays(wholeOf(n))) : Value(QDate());
  QDateTime t = d.dateTime();
  return t.isValid() ? Value(t.addSecs(wholeOf(n))) : d;
}

// "-" on texts: the left operand's trailing blanks move to the end of the result.
QString minusText(const QString& a, const QString& b) {
  qsizetype n = a.size();
  while (n > 0 && a[n - 1] == QLatin1Char(' ')) --n;
  return a.left(n) + b + QString(a.size() - n, QLatin1Char(' '));
}

Decimal power(const Decimal& base, const Decimal& exp) {
  if (exp.truncated() != exp) fail(QStringLiteral("дробная степень не поддерживается"));
  int64_t e = exp.toInt64();
  bool negative = e < 0;
  uint64_t k = negative ? static_cast<uint64_t>(-(e + 1)) + 1 : static_cast<uint64_t>(e);
  Decimal result = Decimal::fromInt(1), b = base;
  while (k) {
    if (k & 1) result = result * b;
    k >>= 1;
    if (k) b = b * b;
  }
  if (!negative) return result;
  if (result.isZero()) fail(QStringLiteral("деление на ноль"));
  return Decimal::fromInt(1).divide(result, Decimal::kMaxScale);
}

Value arithmetic(const QString& op, const Value& a, const Value& b) {
  if (a.isNull() || b.isNull()) return Value();
  const QChar o = op[0];
  if (a.isNumber() && b.isNumber()) {
    Decimal x = a.number(), y = b.number();
    switch (o.unicode()) {
      case '+': return x + y;
      case '-': return x - y;
      case '*': return x * y;
      case '/':
        if (y.isZero()) fail(QStringLiteral("деление на ноль"));
        return x / y;
      case '%': return detail::modulo(x, y);
      case '^': return power(x, y);
    }
  }
  if (o == QLatin1Char('+')) {
    if (a.isText() && b.isText()) {
      detail::checkText(a.text().size() + b.text().size());
      return a.text() + b.text();
    }
    if (isDateLike(a) && b.isNumber()) return addDays(a, b.number());
    if (a.isNumber() && isDateLike(b)) return addDays(b, a.number());
  } else if (o == QLatin1Char('-')) {
    if (a.isText() && b.isText()) {
      detail::checkText(a.text().size() + b.text().size());
      return minusText(a.text(), b.text());
    }
    if (isDateLike(a) && b.isNumber()) return addDays(a, -b.number());
    if (a.isDate() && b.isDate()) {
      // Days between two dates; with an empty date there is no distance to tell.
      QDate x = a.date(), y = b.date();
      return (x.isValid() && y.isValid()) ? Value(static_cast<int64_t>(y.daysTo(x))) : Value(0);
    }
    if (a.type() == ValueType::DateTime && b.type() == ValueType::DateTime) {
      QDateTime x = a.dateTime(), y = b.dateTime();
      return (x.isValid() && y.isValid()) ? Value(static_cast<int64_t>(y.secsTo(x))) : Value(0);
    }
  }
  mismatch(op, a, b);
}

Value relation(const QString& op, const Value& a, const Value& b) {
  if (a.isNull() || b.isNull()) return Value();
  if (op == QLatin1String("$")) {
    if (!a.isText() || !b.isText()) mismatch(op, a, b);
    const QString needle = a.text();
    return !needle.isEmpty() && b.text().contains(needle);
  }
  // Text compares exactly, trailing blanks aside, for "=" and "==" alike.
  const int c = compareStrict(a, b, op);
  if (op == QLatin1String("=") || op == QLatin1String("==")) return c == 0;
  if (op == QLatin1String("<>")) return c != 0;
  if (op == QLatin1String("<")) return c < 0;
  if (op == QLatin1String(">")) return c > 0;
  if (op == QLatin1String("<=")) return c <= 0;
  if (op == QLatin1String(">=")) return c >= 0;
  fail(QStringLiteral("неизвестная операция «%1»").arg(op));
}

class Evaluator {
 public:
  explicit Evaluator(const Resolver& r) : r_(r) {}

  Value eval(const Node& n) {
    if (++depth_ > kMaxDepth) fail(QStringLiteral("выражение слишком сложное"));
    if (++steps_ > detail::kMaxSteps) detail::tooCostly(QStringLiteral("слишком много шагов вычисления"));
    Value v = evalNode(n);
    --depth_;
    if (v.isText() && n.kind != Node::Kind::Literal && n.kind != Node::Kind::Name) {
      const qsizetype size = v.text().size();
      detail::checkText(size);
      work_ += size;
      if (work_ > detail::kMaxWork) detail::tooCostly(QStringLiteral("слишком много текста"));
    }
    return v;
  }

 private:
  const Node& arg(const Node& n, size_t i) {
    if (i >= n.args.size()) fail(QStringLiteral("не хватает операнда «%1»").arg(n.op));
    return *n.args[i];
  }

  // A logical operand of AND, OR, NOT or IIF; .NULL. is kept as the empty optional.
  std::optional<bool> logical(const Value& v, const QString& op) {
    if (v.isNull()) return std::nullopt;
    if (!v.isLogical()) fail(QStringLiteral("операнд «%1» должен быть логическим (получено: %2)").arg(op, typeName(v)));
    return v.logical();
  }

  Value evalNode(const Node& n) {
    switch (n.kind) {
      case Node::Kind::Literal: return n.literal;
      case Node::Kind::Name: {
        std::optional<Value> v = r_.lookup(n.alias, n.name);
        if (!v) {
          QString full = n.alias.isEmpty() ? n.name : n.alias + QLatin1Char('.') + n.name;
          fail(QStringLiteral("неизвестное имя «%1» (нет такого поля или переменной)").arg(full), n.pos);
        }
        return *v;
      }
      case Node::Kind::Unary: {
        Value a = eval(arg(n, 0));
        if (n.op == QLatin1String("NOT")) {
          std::optional<bool> b = logical(a, n.op);
          return b ? Value(!*b) : Value();
        }
        if (a.isNull()) return Value();
        if (!a.isNumber())
          fail(QStringLiteral("знак «%1» стоит перед значением типа «%2»").arg(n.op, typeName(a)), n.pos);
        return n.op == QLatin1String("-") ? Value(-a.number()) : a;
      }
      case Node::Kind::Binary: return binary(n);
      case Node::Kind::Call: return call(n);
    }
    return Value();
  }

  Value binary(const Node& n) {
    const QString& op = n.op;
    if (op == QLatin1String("AND") || op == QLatin1String("OR")) {
      const bool isAnd = op == QLatin1String("AND");
      std::optional<bool> a = logical(eval(arg(n, 0)), op);
      if (a && *a != isAnd) return !isAnd;  // .F. AND ..., .T. OR ...
      std::optional<bool> b = logical(eval(arg(n, 1)), op);
      if (b && *b != isAnd) return !isAnd;
      if (!a || !b) return Value();
      return isAnd;
    }
    Value a = eval(arg(n, 0));
    Value b = eval(arg(n, 1));
    if (op.size() == 1 && QStringLiteral("+-*/%^").contains(op[0])) return arithmetic(op, a, b);
    return relation(op, a, b);
  }

  Value call(const Node& n) {
    const detail::Function* f = detail::findFunction(n.name);
    if (!f) fail(QStringLiteral("неизвестная функция %1()").arg(n.name), n.pos);
    int count = static_cast<int>(n.args.size());
    if (count < f->minArgs || (f->maxArgs >= 0 && count > f->maxArgs))
      fail(QStringLiteral("неверное число аргументов функции %1()").arg(QLatin1String(f->name)), n.pos);
    if (QLatin1String(f->name) == QLatin1String("IIF")) {
      std::optional<bool> c = logical(eval(*n.args[0]), QStringLiteral("IIF"));
      return eval(*n.args[c.value_or(false) ? 1 : 2]);
    }
    std::vector<Value> values;
    values.reserve(n.args.size());
    for (const auto& a : n.args) {
      values.push_back(eval(*a));
      if (!f->takesNull && values.back().isNull()) return Value();
    }
    if (!f->fn) {
      std::optional<Value> v = r_.rowFunction(n.name, values);
      if (!v) fail(QStringLiteral("функция %1() здесь недоступна").arg(n.name), n.pos);
      return *v;
    }
    return f->fn(detail::Args(f->name, values));
  }

  const Resolver& r_;
  int depth_ = 0;
  qint64 steps_ = 0;
  qsizetype work_ = 0;  // characters of the texts produced so far
};

// Runs `fn`, turning faults and number errors into the message `prefix: detail`.
const QString kCostly = QStringLiteral("Выражение слишком сложное");

template <class Fn>
auto guarded(const QString& prefix, const QString& quoted, Fn fn) {
  try {
    return fn();
  } catch (const Fault& f) {
    if (f.cost) throw Error(kCostly + QStringLiteral(": ") + f.detail + (quoted.isEmpty() ? QString() : QLatin1Char(' ') + quoted));
    throw Error(prefix + QStringLiteral(": ") + f.detail);
  } catch (const std::bad_alloc&) {
    throw Error(kCostly + QStringLiteral(": не хватает памяти") + (quoted.isEmpty() ? QString() : QLatin1Char(' ') + quoted));
  } catch (const DecimalOverflow&) {
    throw Error(prefix + QStringLiteral(": переполнение числа"));
  } catch (const std::domain_error&) {
    throw Error(prefix + QStringLiteral(": деление на ноль"));
  }
}

const QString kPrefix = QStringLiteral("Ошибка в выражении");

bool asCondition(const Value& v) {
  if (v.isNull()) return false;
  if (!v.isLogical()) fail(QStringLiteral("условие должно давать логическое значение (получено: %1)").arg(typeName(v)));
  return v.logical();
}

}  // namespace

Value evaluate(const Node& node, const Resolver& resolver) {
  return guarded(kPrefix, QString(), [&] { return Evaluator(resolver).eval(node); });
}

Value evaluate(const QString& text, const Resolver& resolver) {
  std::shared_ptr<const Node> n = compile(text);
  const QString quoted = detail::quoteForMessage(text);
  return guarded(kPrefix + QLatin1Char(' ') + quoted, quoted, [&] { return Evaluator(resolver).eval(*n); });
}

bool condition(const Node& node, const Resolver& resolver) {
  return guarded(kPrefix, QString(), [&] { return asCondition(Evaluator(resolver).eval(node)); });
}

bool condition(const QString& text, const Resolver& resolver) {
  if (text.trimmed().isEmpty()) return true;
  std::shared_ptr<const Node> n = compile(text);
  const QString quoted = detail::quoteForMessage(text);
  return guarded(kPrefix + QLatin1Char(' ') + quoted, quoted, [&] { return asCondition(Evaluator(resolver).eval(*n)); });
}

}  // namespace orve::expr
