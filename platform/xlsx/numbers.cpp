#include "platform/xlsx/numbers.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace orve::xlsx {

namespace {

// Rounds a string of digits (no sign, no point) to `keep` leading digits, half away from zero.
// Returns the carry (a new leading "1") through `exp`.
std::string roundDigits(std::string digits, size_t keep, int& exp) {
  if (digits.size() <= keep) return digits;
  bool up = digits[keep] >= '5';
  digits.resize(keep);
  if (up) {
    int i = int(keep) - 1;
    while (i >= 0) {
      if (digits[i] == '9') {
        digits[i] = '0';
        --i;
      } else {
        ++digits[i];
        break;
      }
    }
    if (i < 0) {
      digits.insert(digits.begin(), '1');
      digits.pop_back();
      ++exp;
    }
  }
  return digits;
}

}  // namespace

std::optional<Decimal> parseNumber(QStringView text) {
  QString t = text.trimmed().toString();
  if (t.isEmpty()) return std::nullopt;
  int i = 0;
  bool neg = false;
  if (t[0] == QLatin1Char('-') || t[0] == QLatin1Char('+')) {
    neg = t[0] == QLatin1Char('-');
    ++i;
  }
  std::string digits;
  int pointPos = -1;  // digits before the point
  for (; i < t.size(); ++i) {
    QChar c = t[i];
    if (c.unicode() >= u'0' && c.unicode() <= u'9') {
      digits += char(c.unicode());
    } else if (c == QLatin1Char('.') && pointPos < 0) {
      pointPos = int(digits.size());
    } else {
      break;
    }
  }
  if (digits.empty()) return std::nullopt;
  if (pointPos < 0) pointPos = int(digits.size());
  int exp10 = 0;
  if (i < t.size()) {
    if (t[i] != QLatin1Char('e') && t[i] != QLatin1Char('E')) return std::nullopt;
    bool ok = false;
    exp10 = t.mid(i + 1).toInt(&ok);
    if (!ok || exp10 > 400 || exp10 < -400) return std::nullopt;
  }
  // value = 0.digits * 10^(pointPos + exp10)
  size_t lead = digits.find_first_not_of('0');
  if (lead == std::string::npos) return Decimal();
  int magnitude = pointPos + exp10 - int(lead);  // digits before the point of the significant part
  std::string sig = digits.substr(lead);
  // 16 digits hold every amount of a 16.2 field exactly; longer texts are a double's shortest
  // form and carry its noise beyond the 15 digits the spreadsheet shows
  while (sig.size() > 1 && sig.back() == '0') sig.pop_back();
  if (sig.size() > 16) sig = roundDigits(sig, 15, magnitude);
  while (sig.size() > 1 && sig.back() == '0') sig.pop_back();
  if (magnitude > 28) return std::nullopt;  // beyond what an amount can be
  std::string plain;
  if (magnitude <= 0) {
    plain = "0." + std::string(size_t(-magnitude), '0') + sig;
  } else if (size_t(magnitude) >= sig.size()) {
    plain = sig + std::string(size_t(magnitude) - sig.size(), '0');
  } else {
    plain = sig.substr(0, size_t(magnitude)) + "." + sig.substr(size_t(magnitude));
  }
  // at most 18 places
  size_t point = plain.find('.');
  if (point != std::string::npos && plain.size() - point - 1 > size_t(Decimal::kMaxScale)) {
    std::string whole = plain.substr(0, point) + plain.substr(point + 1);
    size_t keep = point + Decimal::kMaxScale;
    int carry = 0;
    std::string r = roundDigits(whole, keep, carry);
    if (carry) r.insert(r.begin(), '0');  // cannot happen for a leading "0."; keeps length
    plain = r.substr(0, r.size() - Decimal::kMaxScale) + "." + r.substr(r.size() - Decimal::kMaxScale);
  }
  if (neg) plain.insert(plain.begin(), '-');
  return Decimal::parse(std::string_view(plain));
}

Decimal decimalFromDouble(double v) {
  if (!std::isfinite(v)) return Decimal();
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.14e", v);
  auto d = parseNumber(QString::fromLatin1(buf));
  return d ? *d : Decimal();
}

QString numberText(const Decimal& d) {
  QString s = d.toString();
  if (s.contains(QLatin1Char('.'))) {
    while (s.endsWith(QLatin1Char('0'))) s.chop(1);
    if (s.endsWith(QLatin1Char('.'))) s.chop(1);
  }
  if (s == QLatin1String("-0")) s = QStringLiteral("0");
  return s;
}

namespace {

QDate epoch(bool date1904) { return date1904 ? QDate(1904, 1, 1) : QDate(1899, 12, 31); }

int64_t dayNumber(const QDate& d, bool date1904) {
  int64_t n = epoch(date1904).daysTo(d);
  if (!date1904 && n >= 60) ++n;  // the spreadsheet counts a 29 February 1900
  return n;
}

QDate fromDayNumber(int64_t n, bool date1904) {
  if (!date1904 && n == 60) return QDate(1900, 2, 28);
  if (!date1904 && n > 60) --n;
  return epoch(date1904).addDays(n);
}

}  // namespace

Decimal dateToSerial(const QDate& d, bool date1904) { return Decimal::fromInt(dayNumber(d, date1904)); }

Decimal dateTimeToSerial(const QDateTime& dt, bool date1904) {
  Decimal days = Decimal::fromInt(dayNumber(dt.date(), date1904));
  int64_t ms = dt.time().msecsSinceStartOfDay();
  if (ms == 0) return days;
  Decimal frac = Decimal::fromInt(ms).divide(Decimal::fromInt(86400000), 10);
  return days + frac;
}

Value serialToValue(const Decimal& serial, bool withTime, bool date1904) {
  int64_t days = serial.truncated().toInt64();
  if (serial.sign() < 0) return Value(serial);
  QDate d = fromDayNumber(days, date1904);
  if (!withTime) return Value(d);
  Decimal frac = serial - Decimal::fromInt(days);
  Decimal ms = (frac * Decimal::fromInt(86400000)).round(0);
  int64_t m = ms.toInt64();
  if (m >= 86400000) {
    d = d.addDays(1);
    m = 0;
  }
  return Value(QDateTime(d, QTime::fromMSecsSinceStartOfDay(int(m))));
}

}  // namespace orve::xlsx
