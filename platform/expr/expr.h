// The restricted expression language of stored conditions, key expressions and formulas.
//
// A text such as  "dv >= m.ndr .AND. ALLTRIM(pri) $ 'ООО \"Ромашка\"'"  is parsed into a tree of
// public nodes and evaluated against a row of a table and the variable store through a Resolver.
// The language computes values and nothing else: there is no command, no assignment, no macro
// substitution (&) and no way to call code by name, so a condition read from a table or a
// settings file can do no harm. An unknown function is refused when the text is parsed, an
// unknown name when it is evaluated; both with a Russian message that quotes the expression.
//
// The tree is meant to be walked by other code too (the query layer turns it into SQL), so its
// shape is fixed here:
//   Literal  literal holds the value (text, number, date, date-time, logical, null).
//   Name     name (lower case) and alias (lower case, empty when unqualified) of a field or
//            variable; "a.b" and "a->b" both give alias "a", name "b". Alias "m" is the
//            platform's mark of a memory variable; resolvers decide what an alias means.
//   Unary    op "-", "+" or "NOT"; args[0] is the operand.
//   Binary   op one of  + - * / % ^  = == <> < > <= >= $  AND OR ; args[0], args[1].
//            Spellings are folded: "#" and "!=" give "<>", "**" gives "^", ".AND." gives "AND".
//   Call     name is the function's full upper-case name (SUBS is stored as SUBSTR); args in order.
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/core/value.h"

namespace orve::expr {

struct Node {
  enum class Kind { Literal, Name, Unary, Binary, Call };
  Kind kind = Kind::Literal;
  QString op;
  QString name;
  QString alias;
  Value literal;
  std::vector<std::unique_ptr<Node>> args;
  int pos = 0;  // offset of the node's first character in the source text
};

// Supplies the values of names: the fields of the current row, then variables.
class Resolver {
 public:
  virtual ~Resolver() = default;
  // alias and name arrive in lower case; nullopt when the name is unknown here.
  virtual std::optional<Value> lookup(const QString& alias, const QString& name) const = 0;
  // The functions that ask about the current row rather than compute: DELETED([alias]) and
  // RECNO([alias]). A resolver over a table answers them; nullopt means they mean nothing here.
  virtual std::optional<Value> rowFunction(const QString& function, const std::vector<Value>& args) const;
};

// Names held in a hash (keys in lower case, without alias). Tests and small callers use it.
class MapResolver : public Resolver {
 public:
  MapResolver() = default;
  MapResolver(std::initializer_list<std::pair<QString, Value>> values);
  void set(const QString& name, const Value& v) { values_.insert(name.toLower(), v); }
  std::optional<Value> lookup(const QString& alias, const QString& name) const override;

 private:
  QHash<QString, Value> values_;
};

// Asks each resolver in turn; the first that knows the name answers (fields before variables).
class ChainResolver : public Resolver {
 public:
  ChainResolver(std::initializer_list<const Resolver*> chain) : chain_(chain) {}
  std::optional<Value> lookup(const QString& alias, const QString& name) const override;
  std::optional<Value> rowFunction(const QString& function, const std::vector<Value>& args) const override;

 private:
  std::vector<const Resolver*> chain_;
};

// A resolver made of a function, for adapters that need no class of their own.
class FunctionResolver : public Resolver {
 public:
  using Fn = std::function<std::optional<Value>(const QString& alias, const QString& name)>;
  explicit FunctionResolver(Fn fn) : fn_(std::move(fn)) {}
  std::optional<Value> lookup(const QString& alias, const QString& name) const override { return fn_(alias, name); }

 private:
  Fn fn_;
};

// The cost of one evaluation is bounded: no text a step produces (a function, a concatenation,
// a replacement) is longer than kMaxTextLength characters, the texts one evaluation produces
// together stay within kMaxTextWork, and it takes at most kMaxEvaluationSteps steps. Past a
// limit, and when memory runs out, evaluation throws orve::Error "Выражение слишком сложное: …".
inline constexpr qsizetype kMaxTextLength = 16 * 1024 * 1024;
inline constexpr qsizetype kMaxTextWork = 64 * 1024 * 1024;
inline constexpr qint64 kMaxEvaluationSteps = 1000000;

// Parses a text; throws orve::Error naming the fault and quoting the text.
std::shared_ptr<const Node> parse(const QString& text);
// parse() through a small cache of compiled texts: conditions are evaluated once per row.
std::shared_ptr<const Node> compile(const QString& text);
void clearCache();

// Evaluates a tree; throws orve::Error (unknown name, type mismatch, division by zero ...).
Value evaluate(const Node& node, const Resolver& resolver);
// compile() + evaluate(); errors quote the text.
Value evaluate(const QString& text, const Resolver& resolver);
// A stored condition: an empty (blank) text holds for every row; .NULL. counts as false;
// a value that is not logical is an error.
bool condition(const QString& text, const Resolver& resolver);
bool condition(const Node& node, const Resolver& resolver);

// Full upper-case name of a function of the language, accepting the platform's abbreviations
// to four letters or more ("subs" -> "SUBSTR"); empty when there is no such function.
QString functionName(const QString& written);
// Every function of the language, upper case.
QStringList functionNames();
// What the SQL translation reads of a function's row in the catalogue: the result type ('C', 'N',
// 'D', 'L'; '1' the type of the first argument; '?' unknown) and, where a function of the query
// engine computes the same value, its SQL form ("trim(%1, ' ')", %1 … the arguments), to be
// used only when the first argument has the type `sqlFirst` (0: any) and the call has as many
// arguments as the form has places.
struct FunctionSql {
  char type = '?';
  QString form;
  char sqlFirst = 0;
  int places = 0;
};
std::optional<FunctionSql> functionSql(const QString& upperName);
// Names (fields and variables) the tree refers to, "alias.name" where qualified, each once.
QStringList namesUsed(const Node& node);
// A one-line canonical form of a tree, e.g. AND(=(pri,'x'),NOT(f)); for tests and diagnostics.
QString dump(const Node& node);

}  // namespace orve::expr
