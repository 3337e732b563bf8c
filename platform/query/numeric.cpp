// How values travel inside SQLite, and back.
//
// Numbers travel in their natural units, so that literals, parameters and integer fields in
// the text of a statement (including statements typed into workbook templates) mean what they
// say. Scaled integers (kopecks) would be exact under SQLite's own arithmetic, but every
// literal and parameter would then have to be scaled to the field it meets, which takes a type
// inference over the whole statement. So: N fields without decimals travel as INTEGER, N values
// with decimals as REAL. A double holds any decimal of 15 significant digits, and any decimal
// of up to 4 decimals whose mantissa at that scale is below 2^52 (an N(20,2) amount below
// 45,035,996,273,704.96; up to there the doubles lie closer together than the kopecks), so that
// the decimal of fewest digits rounding to that double is the original (decimalOfDouble): such
// a value is recovered exactly and compares and sorts exactly with every other number. SQLite's
// own + - * / give results within a fraction of a kopeck of the true one while operands and
// result stay below 10^13 (about 1.5 units of the double's last place, which is 2^-9 there),
// and the result writer rounds them to the target field's decimals (roundedDouble), which gives
// the exact amount. Our SUM, TOTAL, AVG and ROUND (functions.cpp) read every input back into
// orve::Decimal this way and compute exactly; their results travel by the same rule. A value
// beyond that range travels as INTEGER when it is whole and as the nearest double otherwise: it
// still compares and sorts in its place among numbers, but only to the double's precision; its
// exact value is kept beside the statement (noteExact), so that the value itself comes back
// exact wherever it reaches our code as the very double it left as: in a result column, as MIN
// or MAX, as a grouped value, into SUM. Numbers are never carried as text, so a comparison or an
// ORDER BY never puts an amount among the texts.
//
// Dates travel as 'YYYY-MM-DD' text, so that they compare and sort as dates; the empty date is
// '' and sorts before every date, as the platform orders them. Logical values are 1 and 0.
#include <QDateTime>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include "platform/core/codepage.h"
#include "platform/query/detail.h"

namespace orve::query::detail {

namespace {

constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,
                             1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18};
constexpr Decimal::Mantissa kTen15 = 1000000000000000LL;
constexpr Decimal::Mantissa kTwo52 = 4503599627370496LL;
// Up to this many decimals a mantissa below 2^52 is an amount, not noise of the arithmetic.
constexpr int kAmountScale = 4;

Decimal::Mantissa absM(Decimal::Mantissa m) { return m < 0 ? -m : m; }

// The slow road: the double's 15 significant digits, written by to_chars (no locale).
std::optional<Decimal> decimalOf15Digits(double v) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf - 1, v, std::chars_format::scientific, 14);
  if (r.ec != std::errc()) return std::nullopt;
  *r.ptr = 0;
  const char* e = std::strchr(buf, 'e');
  if (!e) return std::nullopt;
  int exp = std::atoi(e + 1);
  Decimal::Mantissa m = 0;
  bool neg = false;
  for (const char* p = buf; p < e; ++p) {
    if (*p == '-') neg = true;
    else if (*p >= '0' && *p <= '9') m = m * 10 + (*p - '0');
  }
  int scale = 14 - exp;  // v = m * 10^-scale
  if (scale < 0) {
    if (-scale > 22) return std::nullopt;  // beyond any field; not an amount
    for (int i = 0; i < -scale; ++i) m *= 10;
    scale = 0;
  }
  while (scale > Decimal::kMaxScale) {  // tiny values: round half away to 18 places
    int last = static_cast<int>(m % 10);
    m /= 10;
    if (last >= 5) ++m;
    --scale;
  }
  Decimal d = Decimal::fromRaw(neg ? -m : m, scale);
  return normalized(d);
}

}  // namespace

// ---------------------------------------------------------------- exact values beside doubles

namespace {
struct ExactDoubles {
  int depth = 0;
  // bits of the double -> its exact value; nullopt once two values met on one double.
  std::unordered_map<uint64_t, std::optional<Decimal>> values;
};
thread_local ExactDoubles g_exact;

uint64_t bitsOf(double v) {
  uint64_t b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}
}  // namespace

ExactScope::ExactScope() { ++g_exact.depth; }
ExactScope::~ExactScope() {
  if (--g_exact.depth == 0) g_exact.values.clear();
}

void noteExact(double carried, const Decimal& exact) {
  if (g_exact.depth == 0) return;
  auto [it, fresh] = g_exact.values.try_emplace(bitsOf(carried), exact);
  if (!fresh && it->second && !(*it->second == exact)) it->second.reset();
}

std::optional<Decimal> exactOf(double carried) {
  if (g_exact.values.empty()) return std::nullopt;
  auto it = g_exact.values.find(bitsOf(carried));
  if (it == g_exact.values.end()) return std::nullopt;
  return it->second;
}

Decimal normalized(const Decimal& d) {
  Decimal::Mantissa m = d.mantissa();
  int s = d.scale();
  while (s > 0 && m % 10 == 0) {
    m /= 10;
    --s;
  }
  return Decimal::fromRaw(m, s);
}

std::optional<Decimal> decimalOfDouble(double v) {
  if (!std::isfinite(v)) return std::nullopt;
  if (v == 0) return Decimal();
  if (auto d = exactOf(v)) return normalized(*d);
  // The fast road: the fewest digits after the point that give back exactly this double.
  // m / 10^s is correctly rounded when both are exact doubles, so equality proves the decimal.
  for (int s = 0; s <= Decimal::kMaxScale; ++s) {
    double scaled = v * kPow10[s];
    if (std::fabs(scaled) >= 9007199254740992.0) break;  // 2^53: m would not be exact
    double m = std::nearbyint(scaled);
    // Near 2^52 the product itself may have been rounded across a half: try the other side.
    if (m / kPow10[s] != v) m = m > scaled ? std::floor(scaled) : std::ceil(scaled);
    if (m / kPow10[s] == v) {
      auto mi = static_cast<int64_t>(m);
      // More than 15 significant digits is noise of the arithmetic, not a decimal, except for
      // the amounts of up to 4 decimals that a double holds exactly (see above).
      if (absM(mi) < kTen15 || (absM(mi) < kTwo52 && s <= kAmountScale)) return Decimal::fromInt(mi, s);
      break;
    }
  }
  return decimalOf15Digits(v);
}

std::optional<Decimal> decimalOfValue(sqlite3_value* v) {
  switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER: return Decimal::fromInt(sqlite3_value_int64(v));
    case SQLITE_FLOAT: return decimalOfDouble(sqlite3_value_double(v));
    case SQLITE_TEXT: {
      std::string_view s(reinterpret_cast<const char*>(sqlite3_value_text(v)),
                         static_cast<size_t>(sqlite3_value_bytes(v)));
      if (auto d = Decimal::parse(s)) return d;
      // Exponent forms and the like: through the double, read whatever the process locale.
      while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
      while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
      if (!s.empty() && s.front() == '+') s.remove_prefix(1);
      double x = 0;
      auto r = std::from_chars(s.data(), s.data() + s.size(), x);
      if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return std::nullopt;
      return decimalOfDouble(x);
    }
    default: return std::nullopt;
  }
}

Decimal roundedDouble(double v, int decimals) {
  if (auto d = exactOf(v)) return d->withScale(decimals);
  return Decimal::fromDouble(v, decimals);
}

namespace {
enum class Carrier { Integer, Real };
Carrier carrierOf(const Decimal& n, bool preferInteger, int64_t& i, double& r) {
  const bool whole = n.scale() == 0 && n.mantissa() >= INT64_MIN && n.mantissa() <= INT64_MAX;
  if (whole && preferInteger) {
    i = static_cast<int64_t>(n.mantissa());
    return Carrier::Integer;
  }
  const Decimal::Mantissa a = absM(n.mantissa());
  if (a < kTen15 || (a < kTwo52 && n.scale() <= kAmountScale)) {
    // Exact: both the mantissa and the power of ten are exact doubles, and the quotient is
    // correctly rounded, so it is the double that decimalOfDouble reads back as n.
    r = static_cast<double>(static_cast<int64_t>(n.mantissa())) / kPow10[n.scale()];
    return Carrier::Real;
  }
  if (whole) {  // beyond the double's exact integers: an INTEGER keeps it whole
    i = static_cast<int64_t>(n.mantissa());
    return Carrier::Integer;
  }
  r = n.toDouble();
  noteExact(r, n);
  return Carrier::Real;
}
}  // namespace

void resultDecimal(sqlite3_context* ctx, const Decimal& d, bool preferInteger) {
  Decimal n = normalized(d);
  int64_t i = 0;
  double r = 0;
  if (carrierOf(n, preferInteger, i, r) == Carrier::Integer) sqlite3_result_int64(ctx, i);
  else sqlite3_result_double(ctx, r);
}

int bindDecimal(sqlite3_stmt* st, int index, const Decimal& d) {
  // A number with decimals stays REAL even when whole (100.00), as an N(16,2) field sends it.
  bool integral = d.scale() == 0;
  Decimal n = normalized(d);
  int64_t i = 0;
  double r = 0;
  if (carrierOf(n, integral, i, r) == Carrier::Integer) return sqlite3_bind_int64(st, index, i);
  return sqlite3_bind_double(st, index, r);
}

QString isoDate(const QDate& d) { return d.isValid() ? d.toString(QStringLiteral("yyyy-MM-dd")) : QString(); }

std::optional<QDate> parseIsoDate(const QString& text) {
  QString s = text.trimmed();
  if (s.isEmpty()) return QDate();
  QDate d;
  if (s.size() == 8) d = QDate::fromString(s, QStringLiteral("yyyyMMdd"));
  else if (s.size() >= 10 && (s.size() == 10 || s[10] == QLatin1Char(' ') || s[10] == QLatin1Char('T')))
    d = QDate::fromString(s.left(10), QStringLiteral("yyyy-MM-dd"));
  if (!d.isValid()) return std::nullopt;
  return d;
}

QString textOf(sqlite3_value* v) {
  const unsigned char* t = sqlite3_value_text(v);
  if (!t) return QString();
  return QString::fromUtf8(reinterpret_cast<const char*>(t), sqlite3_value_bytes(v));
}

Value valueOf(sqlite3_value* v) {
  switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER: return Decimal::fromInt(sqlite3_value_int64(v));
    case SQLITE_FLOAT: {
      auto d = decimalOfDouble(sqlite3_value_double(v));
      return d ? Value(*d) : Value();
    }
    case SQLITE_TEXT: return textOf(v);
    case SQLITE_BLOB: {
      const char* b = static_cast<const char*>(sqlite3_value_blob(v));
      return Value::blob(QByteArray(b, sqlite3_value_bytes(v)));
    }
    default: return Value();
  }
}

Value valueForField(sqlite3_value* v, const DbfField& f) {
  int t = sqlite3_value_type(v);
  switch (f.type) {
    case 'N': case 'F': case 'I': case 'Y': case 'B': {
      if (t == SQLITE_NULL) return Decimal();
      if (t == SQLITE_FLOAT) {
        // A double read at the field's decimals: the result of SQLite's arithmetic on amounts
        // comes back as the exact amount (see above). A B field keeps the double itself.
        const double x = sqlite3_value_double(v);
        if (f.type == 'B') {
          if (auto d = exactOf(x)) return *d;
          if (auto d = Decimal::ofDouble(x)) return *d;
        } else if (std::isfinite(x)) {
          try {
            return roundedDouble(x, f.type == 'Y' ? 4 : f.decimals);
          } catch (const std::exception&) {
          }
        }
        throw Error(QStringLiteral("Недопустимое число \"%1\" для поля %2").arg(textOf(v), f.name));
      }
      auto d = decimalOfValue(v);
      if (!d) throw Error(QStringLiteral("Недопустимое число \"%1\" для поля %2").arg(textOf(v), f.name));
      return *d;
    }
    case 'D': {
      if (t == SQLITE_NULL) return QDate();
      auto d = parseIsoDate(textOf(v));
      if (!d) throw Error(QStringLiteral("Недопустимая дата \"%1\" для поля %2").arg(textOf(v), f.name));
      return *d;
    }
    case 'T': {
      if (t == SQLITE_NULL) return QDateTime();
      QString s = textOf(v).trimmed();
      if (s.isEmpty()) return QDateTime();
      QDateTime dt = QDateTime::fromString(s, Qt::ISODate);
      if (!dt.isValid()) dt = QDateTime::fromString(s, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
      if (!dt.isValid()) throw Error(QStringLiteral("Недопустимые дата и время \"%1\" для поля %2").arg(s, f.name));
      return dt;
    }
    case 'L': {
      if (t == SQLITE_NULL) return false;
      if (t == SQLITE_INTEGER || t == SQLITE_FLOAT) return sqlite3_value_double(v) != 0;
      QString s = textOf(v).trimmed().toUpper();
      if (s == QLatin1String("T") || s == QLatin1String(".T.") || s == QLatin1String("Y") || s == QLatin1String("1")) return true;
      if (s.isEmpty() || s == QLatin1String("F") || s == QLatin1String(".F.") || s == QLatin1String("N") || s == QLatin1String("0")) return false;
      throw Error(QStringLiteral("Недопустимое логическое значение \"%1\" для поля %2").arg(s, f.name));
    }
    case 'G':
      return t == SQLITE_NULL ? Value::blob(QByteArray()) : Value::blob(QByteArray(static_cast<const char*>(sqlite3_value_blob(v)), sqlite3_value_bytes(v)));
    default: {  // C and M
      if (t == SQLITE_NULL) return QString();
      if (t == SQLITE_FLOAT || t == SQLITE_INTEGER) return valueOf(v).display().trimmed();
      return textOf(v);
    }
  }
}

void resultValue(sqlite3_context* ctx, const Value& v) {
  switch (v.type()) {
    case ValueType::Null: sqlite3_result_null(ctx); return;
    case ValueType::Text: {
      QByteArray u = v.text().toUtf8();
      sqlite3_result_text(ctx, u.constData(), static_cast<int>(u.size()), SQLITE_TRANSIENT);
      return;
    }
    case ValueType::Number: resultDecimal(ctx, v.number(), v.number().scale() == 0); return;
    case ValueType::Date: {
      QByteArray u = isoDate(v.date()).toUtf8();
      sqlite3_result_text(ctx, u.constData(), static_cast<int>(u.size()), SQLITE_TRANSIENT);
      return;
    }
    case ValueType::DateTime: {
      QByteArray u = v.dateTime().isValid() ? v.dateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toUtf8() : QByteArray();
      sqlite3_result_text(ctx, u.constData(), static_cast<int>(u.size()), SQLITE_TRANSIENT);
      return;
    }
    case ValueType::Logical: sqlite3_result_int(ctx, v.logical() ? 1 : 0); return;
    case ValueType::Blob: {
      QByteArray b = v.bytes();
      sqlite3_result_blob(ctx, b.constData(), static_cast<int>(b.size()), SQLITE_TRANSIENT);
      return;
    }
  }
}

int bindValue(sqlite3_stmt* st, int index, const Value& v) {
  switch (v.type()) {
    case ValueType::Null: return sqlite3_bind_null(st, index);
    case ValueType::Text: {
      QByteArray u = v.text().toUtf8();
      return sqlite3_bind_text(st, index, u.constData(), static_cast<int>(u.size()), SQLITE_TRANSIENT);
    }
    case ValueType::Number: return bindDecimal(st, index, v.number());
    case ValueType::Date: {
      QByteArray u = isoDate(v.date()).toUtf8();
      return sqlite3_bind_text(st, index, u.constData(), static_cast<int>(u.size()), SQLITE_TRANSIENT);
    }
    case ValueType::DateTime: {
      QByteArray u = v.dateTime().isValid() ? v.dateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toUtf8() : QByteArray();
      return sqlite3_bind_text(st, index, u.constData(), static_cast<int>(u.size()), SQLITE_TRANSIENT);
    }
    case ValueType::Logical: return sqlite3_bind_int(st, index, v.logical() ? 1 : 0);
    case ValueType::Blob: {
      QByteArray b = v.bytes();
      return sqlite3_bind_blob(st, index, b.constData(), static_cast<int>(b.size()), SQLITE_TRANSIENT);
    }
  }
  return SQLITE_MISUSE;
}

// ---------------------------------------------------------------- text

namespace {

struct Utf8Table {
  char bytes[256][4];
  unsigned char len[256];
  Utf8Table() {
    for (int b = 0; b < 256; ++b) {
      char c = static_cast<char>(b);
      QByteArray u = fromCp1251(std::string_view(&c, 1)).toUtf8();
      len[b] = static_cast<unsigned char>(u.size());
      std::memcpy(bytes[b], u.constData(), static_cast<size_t>(u.size()));
    }
  }
};
const Utf8Table& utf8Table() {
  static const Utf8Table t;
  return t;
}

// cp1251 weight of each UTF-16 unit: the byte, or '?' for characters the code page lacks.
struct Weights {
  unsigned char w[65536];
  Weights() {
    for (int u = 0; u < 65536; ++u) {
      int b = cp1251Byte(QChar(static_cast<char16_t>(u)));
      w[u] = static_cast<unsigned char>(b < 0 ? '?' : b);
    }
  }
};
const Weights& weights() {
  static const Weights* t = new Weights();
  return *t;
}

// Decodes one code point at p (well-formed UTF-8 as SQLite keeps it); advances p.
uint32_t nextCodePoint(const unsigned char*& p, const unsigned char* end) {
  uint32_t c = *p++;
  if (c < 0x80) return c;
  int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : 1;
  c &= (0x3F >> extra);
  for (int i = 0; i < extra && p < end; ++i) c = (c << 6) | (*p++ & 0x3F);
  return c;
}

int weightOf(uint32_t cp) { return cp < 65536 ? weights().w[cp] : '?'; }

}  // namespace

void appendUtf8(std::string& out, const char* p, int n) {
  const Utf8Table& t = utf8Table();
  for (int i = 0; i < n; ++i) {
    auto b = static_cast<unsigned char>(p[i]);
    if (b < 0x80) out.push_back(static_cast<char>(b));
    else out.append(t.bytes[b], t.len[b]);
  }
}

namespace {

// The length without trailing blanks, eight bytes at a time while whole words are blank.
int trimmedLength(const char* p, int n) {
  constexpr uint64_t kBlanks = 0x2020202020202020ULL;
  while (n >= 8) {
    uint64_t w;
    std::memcpy(&w, p + n - 8, 8);
    if (w != kBlanks) break;
    n -= 8;
  }
  while (n > 0 && p[n - 1] == ' ') --n;
  return n;
}

// The first position where the texts differ within n bytes, eight bytes at a time.
int firstDifference(const char* a, const char* b, int n) {
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t x, y;
    std::memcpy(&x, a + i, 8);
    std::memcpy(&y, b + i, 8);
    if (x != y) {
      const uint64_t d = x ^ y;
      if constexpr (std::endian::native == std::endian::little) return i + __builtin_ctzll(d) / 8;
      else return i + __builtin_clzll(d) / 8;
    }
  }
  while (i < n && a[i] == b[i]) ++i;
  return i;
}

}  // namespace

int collateOrve(const char* a, int na, const char* b, int nb) {
  // The fast road, without trimming: the first byte the texts differ in decides when both are
  // printable ASCII (a blank there sorts as the end of a text would); equal up to the shorter
  // length, the longer one's rest decides by whether it holds anything but blanks.
  {
    const int n = std::min(na, nb);
    const int i = firstDifference(a, b, n);
    if (i == n) {
      if (na == nb) return 0;
      const char* rest = na > nb ? a + n : b + n;
      if (trimmedLength(rest, std::abs(na - nb)) == 0) return 0;
      return na > nb ? 1 : -1;
    }
    const auto ua = static_cast<unsigned char>(a[i]), ub = static_cast<unsigned char>(b[i]);
    if (ua >= 0x20 && ua < 0x80 && ub >= 0x20 && ub < 0x80) return ua < ub ? -1 : 1;
  }
  na = trimmedLength(a, na);
  nb = trimmedLength(b, nb);
  const int n = std::min(na, nb);
  int i = firstDifference(a, b, n);
  if (i == n) return na == nb ? 0 : (na < nb ? -1 : 1);
  // Two ASCII characters weigh their bytes; anything else is weighed by its cp1251 byte.
  const auto ua = static_cast<unsigned char>(a[i]), ub = static_cast<unsigned char>(b[i]);
  if (ua < 0x80 && ub < 0x80) return ua < ub ? -1 : 1;
  // Back to the start of the character the texts differ in.
  while (i > 0 && (static_cast<unsigned char>(a[i]) & 0xC0) == 0x80) --i;
  auto pa = reinterpret_cast<const unsigned char*>(a) + i, ea = reinterpret_cast<const unsigned char*>(a) + na;
  auto pb = reinterpret_cast<const unsigned char*>(b) + i, eb = reinterpret_cast<const unsigned char*>(b) + nb;
  while (pa < ea && pb < eb) {
    uint32_t ca = nextCodePoint(pa, ea), cb = nextCodePoint(pb, eb);
    if (ca == cb) continue;
    int wa = weightOf(ca), wb = weightOf(cb);
    if (wa != wb) return wa < wb ? -1 : 1;
    return ca < cb ? -1 : 1;
  }
  if (pa == ea && pb == eb) return 0;
  return pa == ea ? -1 : 1;
}

// ---------------------------------------------------------------- errors

namespace {
thread_local std::exception_ptr g_error;
}

void keepError(std::exception_ptr e) {
  if (!g_error) g_error = std::move(e);
}
std::exception_ptr takeError() { return std::exchange(g_error, nullptr); }

QString messageOf(const std::exception_ptr& e) {
  try {
    std::rethrow_exception(e);
  } catch (const Error& x) {
    return x.text();
  } catch (const std::exception& x) {
    return QString::fromUtf8(x.what());
  } catch (...) {
    return QStringLiteral("Неизвестная ошибка");
  }
}

}  // namespace orve::query::detail
