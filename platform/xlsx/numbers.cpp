#include "platform/xlsx/numbers.h"

#include "platform/xlsx/style.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <stdexcept>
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

// Whether 17 significant digits `sig` times 10^(magnitude - 17) are the text a program that
// keeps doubles writes for one: its shortest form or its 17-digit form.
bool isDoubleText(const std::string& sig, int magnitude) {
  if (sig.size() != 17) return false;
  std::string sci = sig.substr(0, 1) + "." + sig.substr(1) + "e" + std::to_string(magnitude - 1);
  double d = 0;
  auto [p, ec] = std::from_chars(sci.data(), sci.data() + sci.size(), d);
  if (ec != std::errc() || !std::isfinite(d)) return false;
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific, 16);
  std::string t(buf, r.ptr);
  return t.substr(0, t.find('e')) == sci.substr(0, sci.find('e'));
}

}  // namespace

std::optional<Decimal> parseNumber(std::string_view t) {
  while (!t.empty() && (t.front() == ' ' || t.front() == '\t' || t.front() == '\n' || t.front() == '\r')) t.remove_prefix(1);
  while (!t.empty() && (t.back() == ' ' || t.back() == '\t' || t.back() == '\n' || t.back() == '\r')) t.remove_suffix(1);
  if (t.empty()) return std::nullopt;
  size_t i = 0;
  bool neg = false;
  if (t[0] == '-' || t[0] == '+') {
    neg = t[0] == '-';
    ++i;
  }
  std::string digits;
  int pointPos = -1;  // digits before the point
  bool zeroEnd = false;  // the fraction ends in a zero: no program writes a double so
  for (; i < t.size(); ++i) {
    char c = t[i];
    if (c >= '0' && c <= '9') {
      if (digits.size() > 4096) return std::nullopt;
      digits += c;
      zeroEnd = pointPos >= 0 && c == '0';
    } else if (c == '.' && pointPos < 0) {
      pointPos = int(digits.size());
    } else {
      break;
    }
  }
  if (digits.empty()) return std::nullopt;
  if (pointPos < 0) pointPos = int(digits.size());
  int exp10 = 0;
  if (i < t.size()) {
    if (t[i] != 'e' && t[i] != 'E') return std::nullopt;
    ++i;
    if (i < t.size() && t[i] == '+') ++i;
    auto [p, ec] = std::from_chars(t.data() + i, t.data() + t.size(), exp10);
    if (ec != std::errc() || p != t.data() + t.size() || exp10 > 400 || exp10 < -400) return std::nullopt;
  }
  // value = 0.sig * 10^magnitude
  size_t lead = digits.find_first_not_of('0');
  if (lead == std::string::npos) return Decimal();
  int magnitude = pointPos + exp10 - int(lead);  // digits before the point of the significant part
  std::string sig = digits.substr(lead);
  while (sig.size() > 1 && sig.back() == '0') sig.pop_back();
  // an amount of up to 4 places is what it says, however like a double's text it looks
  if (!zeroEnd && int(sig.size()) - magnitude > 4 && isDoubleText(sig, magnitude)) sig = roundDigits(sig, 15, magnitude);
  while (sig.size() > 1 && sig.back() == '0') sig.pop_back();
  constexpr int kDigits = 37;  // what the Decimal's mantissa holds with room to spare
  if (magnitude > kDigits) return std::nullopt;
  // places after the point: those of the text, at most 18, and no more than the mantissa holds
  int places = std::max(0, int(sig.size()) - magnitude);
  int keepPlaces = std::min({places, Decimal::kMaxScale, kDigits - std::max(magnitude, 0)});
  if (keepPlaces < places) {
    // round the digits to keepPlaces places; sig holds the digits from 10^(magnitude-1) down
    int keep = magnitude + keepPlaces;  // significant digits that stay
    if (keep < 0) return Decimal();
    if (keep == 0) {
      // the first significant digit sits just below what is kept
      if (sig[0] < '5') return Decimal();
      sig = "1";
      ++magnitude;
    } else {
      sig = roundDigits(sig, size_t(keep), magnitude);
    }
    while (sig.size() > 1 && sig.back() == '0') sig.pop_back();
    if (magnitude > kDigits) return std::nullopt;
  }
  std::string plain;
  if (magnitude <= 0) {
    plain = "0." + std::string(size_t(-magnitude), '0') + sig;
  } else if (size_t(magnitude) >= sig.size()) {
    plain = sig + std::string(size_t(magnitude) - sig.size(), '0');
  } else {
    plain = sig.substr(0, size_t(magnitude)) + "." + sig.substr(size_t(magnitude));
  }
  if (neg) plain.insert(plain.begin(), '-');
  try {
    return Decimal::parse(std::string_view(plain));
  } catch (const std::exception&) {  // past the mantissa, however the Decimal says so
    return std::nullopt;
  }
}

std::optional<Decimal> parseNumber(QStringView text) {
  QByteArray b = text.toLatin1();
  return parseNumber(std::string_view(b.constData(), size_t(b.size())));
}

Decimal decimalFromDouble(double v) {
  if (!std::isfinite(v)) return Decimal();
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, 14);
  auto d = parseNumber(std::string_view(buf, size_t(r.ptr - buf)));
  return d ? *d : Decimal();
}

std::string cellNumberText(const Decimal& d) {
  std::string s = d.toStdString();
  // a text the reader would take for a double's is marked by a zero at the end of its fraction
  if (parseNumber(std::string_view(s)) != d) s += s.find('.') == std::string::npos ? ".0" : "0";
  return s;
}

std::string doubleText(double v, int digits) {
  if (!std::isfinite(v)) return "0";
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, digits);
  return std::string(buf, r.ptr);
}

double parseDouble(std::string_view t, double fallback) {
  while (!t.empty() && (t.front() == ' ' || t.front() == '+')) t.remove_prefix(1);
  double d = 0;
  auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), d);
  if (ec != std::errc() || !std::isfinite(d)) return fallback;
  return d;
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

Value cellNumberValue(const Decimal& number, const QString& numberFormat, bool date1904) {
  if (!isDateFormat(numberFormat) || isDurationFormat(numberFormat)) return number;
  return serialToValue(number, isTimeFormat(numberFormat) || number.truncated() != number, date1904);
}

}  // namespace orve::xlsx
