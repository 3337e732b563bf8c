// The variable store: the shared working state of the program as named, typed values.
//
// Values that code shares (the working year "grgod", the standard settings "vvv*", the
// browse state ...) are declared once, typed, in the module that owns them:
//     inline orve::Var<QString> grgod{"grgod"};
// so other code names them at compile time, while the store still knows them by name: the
// saved-variable files write and read them by a name pattern, and stored conditions read them
// through the store's resolver. There is one value per name; a callee that assigns a variable
// changes it for everybody. Names are case-insensitive (kept in lower case) and consist of
// letters, digits and '_', starting with a letter or '_'.
// The program is single-threaded; the store takes no locks.
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>
#include <thread>

#include "platform/core/decimal.h"
#include "platform/core/value.h"
#include "platform/expr/expr.h"

namespace orve {

class VarStore {
 public:
  VarStore();
  VarStore(const VarStore&) = delete;
  VarStore& operator=(const VarStore&) = delete;

  // The program's own store, for the GUI thread only (checked on every use).
  static VarStore& global();

  // Creates or replaces a variable; an invalid name is an orve::Error.
  void set(const QString& name, const Value& v);
  // The value; an orve::Error when there is no such variable.
  Value get(const QString& name) const;
  std::optional<Value> find(const QString& name) const;
  bool has(const QString& name) const;
  void remove(const QString& name);
  // Names (lower case, sorted) matching a pattern of the saved-variable files: "vvv*",
  // "fio?1", several patterns separated by commas; "*" gives all.
  QStringList names(const QString& pattern = QStringLiteral("*")) const;
  void clear();

  // The variables for the expression evaluator: plain names and names marked "m.".
  const expr::Resolver& resolver() const { return resolver_; }

  static bool validName(const QString& name);
  // Whether a name matches a pattern as names() understands it (case-insensitive).
  static bool matches(const QString& name, const QString& pattern);

 private:
  explicit VarStore(std::thread::id owner);
  void checkThread() const;

  class StoreResolver : public expr::Resolver {
   public:
    explicit StoreResolver(const VarStore& s) : s_(s) {}
    std::optional<Value> lookup(const QString& alias, const QString& name) const override;

   private:
    const VarStore& s_;
  };

  QHash<QString, Value> values_;
  StoreResolver resolver_;
  std::thread::id owner_;  // the GUI thread, for the program's store; none for others
};

namespace detail {
template <class T>
struct VarTraits;
template <>
struct VarTraits<QString> {
  static QString from(const Value& v) { return v.text(); }
};
template <>
struct VarTraits<Decimal> {
  static Decimal from(const Value& v) { return v.number(); }
};
template <>
struct VarTraits<QDate> {
  static QDate from(const Value& v) { return v.date(); }
};
template <>
struct VarTraits<bool> {
  static bool from(const Value& v) { return v.logical(); }
};
template <>
struct VarTraits<int> {
  static int from(const Value& v) {
    Decimal n = v.number().truncated();
    if (n > Decimal::fromInt(INT32_MAX)) return INT32_MAX;
    if (n < Decimal::fromInt(INT32_MIN)) return INT32_MIN;
    return static_cast<int>(n.toInt64());
  }
};
}  // namespace detail

// A typed handle on one variable of a store. Declaring it creates the variable with its
// initial value unless the store already holds one (a second declaration of the same name, or
// a value restored earlier, is kept). Reads and writes go straight to the store, so every
// handle of a name, and every stored condition, sees the same value.
template <class T>
class Var {
 public:
  explicit Var(const char* name, T initial = T{}, VarStore& store = VarStore::global())
      : name_(QString::fromUtf8(name).toLower()), store_(store) {
    if (!store_.has(name_)) store_.set(name_, Value(initial));
  }
  Var(const Var&) = delete;
  Var& operator=(const Var&) = delete;

  const QString& name() const { return name_; }
  // The current value; the type's empty value when the variable has been removed.
  T get() const {
    std::optional<Value> v = store_.find(name_);
    return v ? detail::VarTraits<T>::from(*v) : T{};
  }
  operator T() const { return get(); }  // NOLINT
  void set(const T& v) { store_.set(name_, Value(v)); }
  Var& operator=(const T& v) {
    set(v);
    return *this;
  }

 private:
  QString name_;
  VarStore& store_;
};

}  // namespace orve
