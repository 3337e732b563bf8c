/*
 * Converts a Value to the type a caller asks for, tests it for emptiness, prints it and orders it.
 * The accessors check type(), the index of the alternative the variant holds, before std::get, and
 * answer with an empty value where there is no conversion. text() falls back on display(), bytes()
 * falls back on text(), and equality is compareValues() giving zero.
 */
#include "platform/core/value.h"

#include "platform/core/codepage.h"

namespace orve {

QString Value::text() const {
  switch (type()) {
    case ValueType::Text: return std::get<QString>(v_);
    case ValueType::Null: return QString();
    default: return display();
  }
}

// Text that is no number becomes zero here, so a caller that has to reject it must parse the text
// itself. Too many digits still throw DecimalOverflow.
Decimal Value::number() const {
  switch (type()) {
    case ValueType::Number: return std::get<Decimal>(v_);
    case ValueType::Text: return Decimal::parse(std::get<QString>(v_)).value_or(Decimal());
    case ValueType::Logical: return Decimal::fromInt(std::get<bool>(v_) ? 1 : 0);
    default: return Decimal();
  }
}

QDate Value::date() const {
  if (type() == ValueType::Date) return std::get<QDate>(v_);
  if (type() == ValueType::DateTime) return std::get<QDateTime>(v_).date();
  return QDate();
}

QDateTime Value::dateTime() const {
  if (type() == ValueType::DateTime) return std::get<QDateTime>(v_);
  if (type() == ValueType::Date) return QDateTime(std::get<QDate>(v_), QTime(0, 0));
  return QDateTime();
}

// Text is false whatever it says, even ".T.".
bool Value::logical() const {
  if (type() == ValueType::Logical) return std::get<bool>(v_);
  if (type() == ValueType::Number) return !std::get<Decimal>(v_).isZero();
  return false;
}

QByteArray Value::bytes() const {
  if (type() == ValueType::Blob) return std::get<QByteArray>(v_);
  return text().toUtf8();
}

bool Value::isEmpty() const {
  switch (type()) {
    case ValueType::Null: return true;
    case ValueType::Text: return std::get<QString>(v_).trimmed().isEmpty();
    case ValueType::Number: return std::get<Decimal>(v_).isZero();
    case ValueType::Date: return !std::get<QDate>(v_).isValid();
    case ValueType::DateTime: return !std::get<QDateTime>(v_).isValid();
    case ValueType::Logical: return !std::get<bool>(v_);
    case ValueType::Blob: return std::get<QByteArray>(v_).isEmpty();
  }
  return true;
}

// text() hands out these spellings too, except for null, which is ".NULL." here and an empty
// string there.
QString Value::display() const {
  switch (type()) {
    case ValueType::Null: return QStringLiteral(".NULL.");
    case ValueType::Text: return std::get<QString>(v_);
    case ValueType::Number: return std::get<Decimal>(v_).toString();
    case ValueType::Date: {
      const QDate& d = std::get<QDate>(v_);
      return d.isValid() ? d.toString(QStringLiteral("dd.MM.yyyy")) : QStringLiteral("  .  .    ");
    }
    case ValueType::DateTime: {
      const QDateTime& d = std::get<QDateTime>(v_);
      return d.isValid() ? d.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")) : QString();
    }
    case ValueType::Logical: return std::get<bool>(v_) ? QStringLiteral(".T.") : QStringLiteral(".F.");
    case ValueType::Blob: return QStringLiteral("Gen");
  }
  return QString();
}

bool operator==(const Value& a, const Value& b) { return compareValues(a, b) == 0; }

// Values of different types are never equal: the text "1" sorts before the number 1 because Text
// precedes Number in the enum.
int compareValues(const Value& a, const Value& b) {
  if (a.type() != b.type()) return static_cast<int>(a.type()) < static_cast<int>(b.type()) ? -1 : 1;
  switch (a.type()) {
    case ValueType::Null: return 0;
    case ValueType::Text: return compareText(a.text(), b.text());
    case ValueType::Number: {
      auto c = a.number() <=> b.number();
      return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    case ValueType::Date: {
      QDate x = a.date(), y = b.date();
      // An empty date sorts before a real one and equals another empty one; the difference of the
      // two flags gives -1, 0 or 1.
      if (!x.isValid() || !y.isValid()) return x.isValid() - y.isValid();
      return x < y ? -1 : (x > y ? 1 : 0);
    }
    case ValueType::DateTime: {
      QDateTime x = a.dateTime(), y = b.dateTime();
      return x < y ? -1 : (x > y ? 1 : 0);
    }
    case ValueType::Logical: return static_cast<int>(a.logical()) - static_cast<int>(b.logical());
    case ValueType::Blob: {
      QByteArray x = a.bytes(), y = b.bytes();
      return x < y ? -1 : (x > y ? 1 : 0);
    }
  }
  return 0;
}

}  // namespace orve
