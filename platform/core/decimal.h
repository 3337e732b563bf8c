// Exact decimal numbers for amounts and every N field.
// A 128-bit mantissa with a scale of 0..18 digits; rounding is half away from zero,
// as the platform rounds. No binary floating point is involved in any operation here.
#pragma once

#include <QString>
#include <compare>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace orve {

class Decimal {
 public:
  using Mantissa = __int128;
  static constexpr int kMaxScale = 18;

  constexpr Decimal() = default;
  // The integer value v (scale 0) or v / 10^scale.
  static Decimal fromInt(int64_t v, int scale = 0) { return Decimal(v, scale); }
  static Decimal fromRaw(Mantissa m, int scale) { return Decimal(m, scale); }
  // Parses "-123.45", "  12", "1,5" (comma as the decimal point), "+.5". Blanks around are ignored;
  // an empty text is zero. Anything else is nullopt.
  static std::optional<Decimal> parse(std::string_view text);
  static std::optional<Decimal> parse(const QString& text);
  // The decimal a double stands for: the fewest significant digits that read back as exactly
  // `v` (std::to_chars, whatever the process locale), rounded half away from zero to `scale`
  // digits. Throws DecimalOverflow for NaN, infinities and values beyond the mantissa.
  static Decimal fromDouble(double v, int scale);
  // The same without rounding (scale as the digits need, at most kMaxScale); nullopt for NaN,
  // infinities and values beyond the mantissa. B fields read this way keep their value.
  static std::optional<Decimal> ofDouble(double v);

  Mantissa mantissa() const { return m_; }
  int scale() const { return scale_; }
  bool isZero() const { return m_ == 0; }
  int sign() const { return m_ < 0 ? -1 : (m_ > 0 ? 1 : 0); }

  // Same value with exactly `scale` digits after the point, rounding half away from zero.
  Decimal withScale(int scale) const;
  // ROUND(x, n): rounds to n digits (n may be negative: ROUND(1234, -2) = 1200).
  Decimal round(int digits) const;
  // Cuts the fraction (INT()).
  Decimal truncated() const;
  Decimal abs() const { return m_ < 0 ? Decimal(-m_, scale_) : *this; }
  Decimal operator-() const { return Decimal(-m_, scale_); }

  Decimal operator+(const Decimal& o) const;
  Decimal operator-(const Decimal& o) const;
  Decimal operator*(const Decimal& o) const;
  // Division with the result rounded to `scale` digits; throws on division by zero.
  Decimal divide(const Decimal& o, int scale) const;
  // Division as the platform shows it: at least the dividend's scale, at least 2 more digits.
  Decimal operator/(const Decimal& o) const;
  Decimal& operator+=(const Decimal& o) { return *this = *this + o; }
  Decimal& operator-=(const Decimal& o) { return *this = *this - o; }

  std::strong_ordering operator<=>(const Decimal& o) const;
  bool operator==(const Decimal& o) const { return (*this <=> o) == 0; }

  // "-123.45" with exactly scale() digits after the point.
  std::string toStdString() const;
  QString toString() const { return QString::fromStdString(toStdString()); }
  QString toString(int decimals) const { return withScale(decimals).toString(); }
  // Text of an N field: right-aligned in `width`, `decimals` digits; nullopt when it does not fit.
  std::optional<std::string> toField(int width, int decimals) const;
  int64_t toInt64() const;  // truncates the fraction; throws when it does not fit
  // The nearest double (std::from_chars, whatever the process locale): for B fields, display
  // and geometry, never for computing money.
  double toDouble() const;

 private:
  constexpr Decimal(Mantissa m, int scale) : m_(m), scale_(scale) {}
  static Mantissa pow10(int n);
  static void align(Decimal& a, Decimal& b);

  Mantissa m_ = 0;
  int scale_ = 0;
};

class DecimalOverflow : public std::overflow_error {
 public:
  using std::overflow_error::overflow_error;
};

}  // namespace orve
