/*
 * Does decimal arithmetic on a 128-bit integer mantissa and a count of decimal places. Operands of
 * different scale are first brought to the larger one, and places are given up only through one
 * rounding division, apart from the cuts in parsing and truncation. Products are tested against
 * the mantissa limit before they are computed and sums after, because the limit leaves a spare bit
 * for one addition. Whatever does not fit throws DecimalOverflow, or gives nullopt where a double
 * is read.
 */
#include "platform/core/decimal.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

namespace orve {

namespace {
// Two mantissas within this limit add up to at most 2^127 - 2, which a signed 128-bit integer
// still holds. That is why checkRange may look at a sum after it was made.
constexpr Decimal::Mantissa kMaxMantissa = static_cast<Decimal::Mantissa>(
    (static_cast<unsigned __int128>(1) << 126) - 1);  // leaves head room for one addition

void checkRange(Decimal::Mantissa m) {
  if (m > kMaxMantissa || m < -kMaxMantissa) throw DecimalOverflow("Переполнение числа");
}

// m * f for a factor f > 0, refused before the product could leave the range: a product past
// the 128 bits would wrap, and a wrapped number looks like any other.
Decimal::Mantissa timesChecked(Decimal::Mantissa m, Decimal::Mantissa f) {
  const Decimal::Mantissa a = m < 0 ? -m : m;
  // The division rounds down, so the test is exact: a * f stays within the limit just when a <=
  // kMaxMantissa / f. With f = 10^38 the quotient is 0 and only m = 0 passes.
  if (f != 0 && a > kMaxMantissa / f) throw DecimalOverflow("Переполнение числа");
  return m * f;
}

// Divides with rounding half away from zero.
Decimal::Mantissa divRound(Decimal::Mantissa n, Decimal::Mantissa d) {
  Decimal::Mantissa q = n / d, r = n % d;
  if (r != 0) {
    // Doubling the remainder avoids halving an odd divisor: for 4 / 3 the remainder 1 doubles to
    // 2, below 3, and the result stays 1. The remainder is no larger than n, so for n within
    // kMaxMantissa the doubling cannot overflow.
    Decimal::Mantissa twice = (r < 0 ? -r : r) * 2;
    Decimal::Mantissa ad = d < 0 ? -d : d;
    // The quotient was cut toward zero, so the step goes away from zero by the sign of the true
    // result: -25 / 10 gives -2, remainder -5, and becomes -3.
    if (twice >= ad) q += ((n < 0) != (d < 0)) ? -1 : 1;
  }
  return q;
}
}  // namespace

Decimal::Mantissa Decimal::pow10(int n) {
  if (n > 38) throw DecimalOverflow("Переполнение числа");  // 10^39 is past the mantissa's range
  Mantissa p = 1;
  for (int i = 0; i < n; ++i) p *= 10;
  return p;
}

std::optional<Decimal> Decimal::parse(std::string_view s) {
  size_t i = 0, n = s.size();
  while (i < n && (s[i] == ' ' || s[i] == '\t')) ++i;
  while (n > i && (s[n - 1] == ' ' || s[n - 1] == '\t' || s[n - 1] == '\0')) --n;
  // Blanks alone are zero, as an unfilled field is; a sign without digits is refused further down.
  if (i == n) return Decimal();
  bool neg = false;
  if (s[i] == '-' || s[i] == '+') {
    neg = s[i] == '-';
    ++i;
    while (i < n && s[i] == ' ') ++i;
  }
  Mantissa m = 0;
  int scale = 0;
  bool point = false, digits = false;
  for (; i < n; ++i) {
    char c = s[i];
    if (c >= '0' && c <= '9') {
      digits = true;
      if (point) {
        // Digits past the 18th place are cut, not rounded, but the loop goes on, so a stray
        // character after them still makes the text invalid.
        if (scale == kMaxScale) continue;  // further digits are beyond our precision
        ++scale;
      }
      // The product is at most kMaxMantissa, so adding one digit cannot wrap before checkRange
      // sees it.
      m = timesChecked(m, 10) + (c - '0');
      checkRange(m);
    } else if ((c == '.' || c == ',') && !point) {
      point = true;
    } else {
      return std::nullopt;
    }
  }
  if (!digits) return std::nullopt;
  return Decimal(neg ? -m : m, scale);
}

std::optional<Decimal> Decimal::parse(const QString& text) {
  // Signs, digits and separators keep their codes in Latin-1. A no-break space becomes byte 0xA0,
  // which the parser does not skip, so such a text gives nullopt.
  QByteArray b = text.toLatin1();
  return parse(std::string_view(b.constData(), static_cast<size_t>(b.size())));
}

std::optional<Decimal> Decimal::ofDouble(double v) {
  if (!std::isfinite(v)) return std::nullopt;
  // Shortest round-trip digits in scientific form: d.ddde±x, at most 17 significant digits.
  char buf[64];
  // One byte of the buffer is held back for the terminating zero that atoi needs.
  auto r = std::to_chars(buf, buf + sizeof buf - 1, v, std::chars_format::scientific);
  if (r.ec != std::errc()) return std::nullopt;
  *r.ptr = '\0';
  const char* e = std::find(static_cast<const char*>(buf), static_cast<const char*>(r.ptr), 'e');
  int exp = std::atoi(e + 1);
  Mantissa m = 0;
  int digits = 0;
  bool neg = false;
  for (const char* p = buf; p < e; ++p) {
    if (*p == '-') neg = true;
    else if (*p >= '0' && *p <= '9') {
      m = m * 10 + (*p - '0');
      ++digits;
    }
  }
  // 1234.5 is written 1.2345e+03: five digits and exponent 3 give m = 12345 and scale 1.
  int scale = digits - 1 - exp;  // v = m * 10^-scale
  if (scale < 0) {
    // The number would have digits - scale digits as an integer. Any 37-digit integer is below
    // kMaxMantissa, so the multiplication after this test needs no check.
    if (digits - scale > 37) return std::nullopt;
    m *= pow10(-scale);
    scale = 0;
  }
  if (scale > kMaxScale) {
    // At most 17 digits divided by more than 10^38 round to zero anyway, and pow10 would throw for
    // such an exponent.
    if (scale - kMaxScale > 38) return Decimal();
    m = divRound(m, pow10(scale - kMaxScale));
    scale = kMaxScale;
  }
  // Gives the shortest scale after the rounding above; a value rounded to 0 at scale 18 comes down
  // to scale 0.
  while (scale > 0 && m % 10 == 0) {
    m /= 10;
    --scale;
  }
  return Decimal(neg ? -m : m, scale);
}

Decimal Decimal::fromDouble(double v, int scale) {
  auto d = ofDouble(v);
  if (!d) throw DecimalOverflow("Недопустимое число");
  return d->withScale(scale);
}

// A scale outside 0..18 is clamped, not refused. Adding places is exact but may throw
// DecimalOverflow; removing them rounds.
Decimal Decimal::withScale(int scale) const {
  if (scale < 0) scale = 0;
  if (scale > kMaxScale) scale = kMaxScale;
  if (scale == scale_) return *this;
  if (scale > scale_) {
    return Decimal(timesChecked(m_, pow10(scale - scale_)), scale);
  }
  return Decimal(divRound(m_, pow10(scale_ - scale)), scale);
}

Decimal Decimal::round(int digits) const {
  // Never pads: rounding 1.5 to 4 digits leaves it at scale 1.
  if (digits >= scale_) return *this;
  if (digits >= 0) return withScale(digits);
  if (scale_ - digits > 38) return Decimal();  // a unit larger than any number rounds all to 0
  // For 1234.5 and -2 the unit is 10^3: 12345 / 1000 rounds to 12, and 12 * 100 gives 1200 at
  // scale 0.
  Mantissa unit = pow10(scale_ - digits);
  Mantissa q = divRound(m_, unit);
  return Decimal(timesChecked(q, pow10(-digits)), 0);
}

Decimal Decimal::truncated() const { return Decimal(m_ / pow10(scale_), 0); }

// Only the smaller scale is raised, so no digit is lost. Raising may throw DecimalOverflow, and so
// may addition and comparison, which both start here.
void Decimal::align(Decimal& a, Decimal& b) {
  if (a.scale_ < b.scale_) a = a.withScale(b.scale_);
  else if (b.scale_ < a.scale_) b = b.withScale(a.scale_);
}

Decimal Decimal::operator+(const Decimal& o) const {
  Decimal a = *this, b = o;
  align(a, b);
  Mantissa m = a.m_ + b.m_;
  checkRange(m);
  return Decimal(m, a.scale_);
}

Decimal Decimal::operator-(const Decimal& o) const { return *this + (-o); }

Decimal Decimal::operator*(const Decimal& o) const {
  Mantissa a = m_, b = o.m_;
  int scale = scale_ + o.scale_;
  // Keep the product inside the mantissa: drop precision beyond kMaxScale first.
  while (scale > kMaxScale) {
    // Takes the digit from the larger factor, where it costs the least relative precision. Scales
    // 10 and 12 make 22, so four digits go.
    if ((a < 0 ? -a : a) >= (b < 0 ? -b : b)) a = divRound(a, 10);
    else b = divRound(b, 10);
    --scale;
  }
  auto absA = a < 0 ? -a : a, absB = b < 0 ? -b : b;
  if (absA != 0 && absB > kMaxMantissa / absA) throw DecimalOverflow("Переполнение числа");
  return Decimal(a * b, scale);
}

Decimal Decimal::divide(const Decimal& o, int scale) const {
  if (o.m_ == 0) throw std::domain_error("Деление на ноль");
  if (scale < 0) scale = 0;
  if (scale > kMaxScale) scale = kMaxScale;
  // result = m_/10^s1 / (o.m_/10^s2) = m_ * 10^(s2 - s1 + scale) / o.m_ / 10^scale
  int shift = o.scale_ - scale_ + scale;
  Mantissa n = m_, d = o.m_;
  // A negative shift enlarges the divisor instead of cutting the dividend, so the quotient is
  // rounded once only. For 1.00 / 3 at scale 2 the shift is 0 and 100 / 3 gives 0.33.
  if (shift >= 0) n = timesChecked(n, pow10(shift));
  else d = timesChecked(d, pow10(-shift));
  return Decimal(divRound(n, d), scale);
}

Decimal Decimal::operator/(const Decimal& o) const {
  int scale = std::max(scale_, o.scale_) + 2;
  if (scale < 4) scale = 4;
  // The scale ends up between 4 and 12: 10 / 3 gives 3.3333.
  return divide(o, std::min(scale, 12));
}

// Compares values, not forms: 1.5 and 1.50 are equal though their scales differ.
std::strong_ordering Decimal::operator<=>(const Decimal& o) const {
  Decimal a = *this, b = o;
  align(a, b);
  if (a.m_ < b.m_) return std::strong_ordering::less;
  if (a.m_ > b.m_) return std::strong_ordering::greater;
  return std::strong_ordering::equal;
}

std::string Decimal::toStdString() const {
  unsigned __int128 v = m_ < 0 ? static_cast<unsigned __int128>(-m_) : static_cast<unsigned __int128>(m_);
  std::string digits;
  // Runs at least once, so zero gives "0". The padding below then leaves a digit before the point:
  // mantissa 5 at scale 2 goes from "5" to "005" to "0.05".
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(v % 10)));
    v /= 10;
  } while (v);
  while (static_cast<int>(digits.size()) <= scale_) digits.insert(digits.begin(), '0');
  if (scale_ > 0) digits.insert(digits.end() - scale_, '.');
  if (m_ < 0) digits.insert(digits.begin(), '-');
  return digits;
}

std::optional<std::string> Decimal::toField(int width, int decimals) const {
  // Rounds first and measures afterwards; sign and point count toward the width. 12.5 in width 8
  // with 2 decimals is three blanks and "12.50".
  std::string t = withScale(decimals).toStdString();
  if (static_cast<int>(t.size()) > width) {
    // A value like 0.5 in N(2,1) cannot drop its leading zero in dBASE either; give up.
    return std::nullopt;
  }
  return std::string(static_cast<size_t>(width) - t.size(), ' ') + t;
}

int64_t Decimal::toInt64() const {
  Mantissa t = m_ / pow10(scale_);
  if (t > INT64_MAX || t < INT64_MIN) throw DecimalOverflow("Переполнение числа");
  return static_cast<int64_t>(t);
}

double Decimal::toDouble() const {
  // Reading the exact decimal text rounds once. Converting the mantissa and then dividing by a
  // power of ten could round twice and miss the nearest double.
  const std::string s = toStdString();
  double v = 0;
  std::from_chars(s.data(), s.data() + s.size(), v);
  return v;
}

}  // namespace orve
