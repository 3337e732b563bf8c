// A typed value of a field, a variable or an expression.
// Types follow the platform: text, exact number, date (an empty date is a valid value),
// date-time, logical, binary (general fields) and null.
#pragma once

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <variant>

#include "platform/core/decimal.h"

namespace orve {

enum class ValueType { Null, Text, Number, Date, DateTime, Logical, Blob };

class Value {
 public:
  Value() = default;
  Value(const QString& s) : v_(s) {}                 // NOLINT
  Value(const char* s) : v_(QString::fromUtf8(s)) {}  // NOLINT
  Value(const Decimal& d) : v_(d) {}                 // NOLINT
  Value(int i) : v_(Decimal::fromInt(i)) {}           // NOLINT
  Value(int64_t i) : v_(Decimal::fromInt(i)) {}       // NOLINT
  Value(const QDate& d) : v_(d) {}                   // NOLINT  (a null QDate is the empty date)
  Value(const QDateTime& d) : v_(d) {}               // NOLINT
  Value(bool b) : v_(b) {}                           // NOLINT
  static Value blob(const QByteArray& b) { Value v; v.v_ = b; return v; }
  static Value emptyDate() { return Value(QDate()); }

  ValueType type() const { return static_cast<ValueType>(v_.index()); }
  bool isNull() const { return type() == ValueType::Null; }
  bool isText() const { return type() == ValueType::Text; }
  bool isNumber() const { return type() == ValueType::Number; }
  bool isDate() const { return type() == ValueType::Date; }
  bool isLogical() const { return type() == ValueType::Logical; }

  // Accessors convert leniently where the platform does (a null gives the type's empty value).
  QString text() const;
  Decimal number() const;
  QDate date() const;
  QDateTime dateTime() const;
  bool logical() const;
  QByteArray bytes() const;

  // EMPTY(): blank text, zero, empty date, .F., null.
  bool isEmpty() const;
  // For messages and debugging: the value as the platform would print it.
  QString display() const;

  // Equality of the system: text compares exactly with trailing blanks not significant.
  friend bool operator==(const Value& a, const Value& b);

 private:
  std::variant<std::monostate, QString, Decimal, QDate, QDateTime, bool, QByteArray> v_;
};

// Ordering of two values of one type (text by cp1251, numbers exactly, dates in time).
// Values of different types order by type; null sorts first.
int compareValues(const Value& a, const Value& b);

}  // namespace orve
