/*
 * Answers colour, line and number-format questions from constant tables and keeps the pool that
 * gives each distinct cell format a number. Colour lookups meet in toRgb, whose result colorIndex
 * searches for in the palette. The date, duration and time tests all read a format reduced by
 * formatCodes, so literal text cannot pass for a code. StylePool uses hashStyle to find candidates
 * and full equality to decide, and its vector and hash index have to change together.
 */
#include "platform/xlsx/style.h"

#include <QHash>

namespace orve::xlsx {
namespace {

// The classic 56-colour palette, colour index 1 first.
constexpr uint32_t kPalette[56] = {
    0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF,
    0x800000, 0x008000, 0x000080, 0x808000, 0x800080, 0x008080, 0xC0C0C0, 0x808080,
    0x9999FF, 0x993366, 0xFFFFCC, 0xCCFFFF, 0x660066, 0xFF8080, 0x0066CC, 0xCCCCFF,
    0x000080, 0xFF00FF, 0xFFFF00, 0x00FFFF, 0x800080, 0x800000, 0x008080, 0x0000FF,
    0x00CCFF, 0xCCFFFF, 0xCCFFCC, 0xFFFF99, 0x99CCFF, 0xFF99CC, 0xCC99FF, 0xFFCC99,
    0x3366FF, 0x33CCCC, 0x99CC00, 0xFFCC00, 0xFF9900, 0xFF6600, 0x666699, 0x969696,
    0x003366, 0x339966, 0x003300, 0x333300, 0x993300, 0x993366, 0x333399, 0x333333,
};

// Colours of the default office theme, by theme colour number.
constexpr uint32_t kTheme[12] = {0xFFFFFF, 0x000000, 0xEEECE1, 0x1F497D, 0x4F81BD, 0xC0504D,
                                 0x9BBB59, 0x8064A2, 0x4BACC6, 0xF79646, 0x0000FF, 0x800080};

// The position is the LineStyle value, so the order must follow the enum: "double" stands at 4, as
// LineStyle::Double does.
const char* const kLineNames[] = {"none",        "thin",          "medium",           "thick",  "double",
                                  "hair",        "dotted",        "dashed",           "dashDot", "dashDotDot",
                                  "mediumDashed", "mediumDashDot", "mediumDashDotDot", "slantDashDot"};

}  // namespace

uint32_t paletteRgb(int colorIndex) {
  return colorIndex >= 1 && colorIndex <= 56 ? kPalette[colorIndex - 1] : 0;
}

int Color::colorIndex() const {
  switch (kind) {
    case Kind::Indexed:
      // Returned as stored, with no range check, although toRgb gives 0 for an index outside
      // 1..56.
      return index;
    case Kind::Rgb:
    case Kind::Theme: {
      uint32_t v = toRgb();
      // The first match wins where the palette repeats a colour: RGB 0x0000FF gives 5, never 32,
      // while a colour made from index 32 still reports 32.
      for (int i = 0; i < 56; ++i)
        if (kPalette[i] == v) return i + 1;
      return -4105;
    }
    case Kind::Auto:
      break;
  }
  return -4105;
}

uint32_t Color::toRgb() const {
  switch (kind) {
    case Kind::Indexed:
      return paletteRgb(index);
    case Kind::Rgb:
      return rgb;
    case Kind::Theme:
      // The tint plays no part here, so tinted and plain variants of one theme colour give the
      // same value.
      return index >= 0 && index < 12 ? kTheme[index] : 0;
    case Kind::Auto:
      break;
  }
  return 0;
}

// There is no bounds check: s must be one of the enumerators.
QString lineStyleName(LineStyle s) { return QString::fromLatin1(kLineNames[int(s)]); }

// The match is exact and case-sensitive; an unknown or empty name gives None, just as "none" does.
LineStyle lineStyleFromName(const QString& s) {
  for (int i = 0; i < int(std::size(kLineNames)); ++i)
    if (s == QLatin1String(kLineNames[i])) return LineStyle(i);
  return LineStyle::None;
}

namespace {

// Strips quoted text, escaped characters and bracketed parts other than elapsed-time codes.
QString formatCodes(const QString& f, bool* elapsed = nullptr) {
  QString out;
  if (elapsed) *elapsed = false;
  bool inQuote = false;
  for (int i = 0; i < f.size(); ++i) {
    QChar c = f[i];
    if (inQuote) {
      if (c == QLatin1Char('"')) inQuote = false;
      continue;
    }
    if (c == QLatin1Char('"')) { inQuote = true; continue; }
    // Each of these takes the next character with it, so in 0\d the d is not read as a day code.
    if (c == QLatin1Char('\\') || c == QLatin1Char('_') || c == QLatin1Char('*')) { ++i; continue; }
    if (c == QLatin1Char('[')) {
      int j = f.indexOf(QLatin1Char(']'), i);
      // An unclosed bracket ends the scan; what was gathered before it still counts.
      if (j < 0) break;
      QString inner = f.mid(i + 1, j - i - 1).toLower();
      if (inner == QLatin1String("h") || inner == QLatin1String("hh") || inner == QLatin1String("m") ||
          inner == QLatin1String("mm") || inner == QLatin1String("s") || inner == QLatin1String("ss")) {
        // Added without its brackets, so [h]:mm becomes h:mm and still counts as a date and time
        // format.
        out += inner;
        // only the first section's codes count
        if (elapsed && !out.contains(QLatin1Char(';'))) *elapsed = true;
      }
      i = j;
      continue;
    }
    out += c.toLower();
  }
  return out;
}

}  // namespace

bool isDateFormat(const QString& format) {
  if (format.isEmpty() || format.compare(QLatin1String("General"), Qt::CaseInsensitive) == 0) return false;
  // Stripping comes first because the d of [Red] would look like a day, and a quoted semicolon
  // like the end of the section.
  QString c = formatCodes(format);
  // only the first section decides
  int semi = c.indexOf(QLatin1Char(';'));
  if (semi >= 0) c = c.left(semi);
  for (QChar ch : c)
    if (ch == QLatin1Char('d') || ch == QLatin1Char('m') || ch == QLatin1Char('y') || ch == QLatin1Char('h') ||
        ch == QLatin1Char('s'))
      return true;
  return false;
}

bool isDurationFormat(const QString& format) {
  bool elapsed = false;
  formatCodes(format, &elapsed);
  return elapsed;
}

bool isTimeFormat(const QString& format) {
  if (!isDateFormat(format)) return false;
  QString c = formatCodes(format);
  // An m alone may be a month or minutes, so only h or s settles it: mm:ss is a time, mmm-yy is
  // not.
  return c.contains(QLatin1Char('h')) || c.contains(QLatin1Char('s'));
}

QString builtinNumberFormat(int id) {
  switch (id) {
    case 0: return QString();
    case 1: return QStringLiteral("0");
    case 2: return QStringLiteral("0.00");
    case 3: return QStringLiteral("#,##0");
    case 4: return QStringLiteral("#,##0.00");
    case 9: return QStringLiteral("0%");
    case 10: return QStringLiteral("0.00%");
    case 11: return QStringLiteral("0.00E+00");
    case 12: return QStringLiteral("# ?/?");
    // The literal is split so that its question marks and slash never form the trigraph for a
    // backslash.
    case 13: return QStringLiteral("# ?" "?/?" "?");
    case 14: return QStringLiteral("dd.mm.yyyy");
    case 15: return QStringLiteral("d-mmm-yy");
    case 16: return QStringLiteral("d-mmm");
    case 17: return QStringLiteral("mmm-yy");
    case 18: return QStringLiteral("h:mm AM/PM");
    case 19: return QStringLiteral("h:mm:ss AM/PM");
    case 20: return QStringLiteral("h:mm");
    case 21: return QStringLiteral("h:mm:ss");
    case 22: return QStringLiteral("dd.mm.yyyy h:mm");
    case 37: return QStringLiteral("#,##0 ;(#,##0)");
    case 38: return QStringLiteral("#,##0 ;[Red](#,##0)");
    case 39: return QStringLiteral("#,##0.00;(#,##0.00)");
    case 40: return QStringLiteral("#,##0.00;[Red](#,##0.00)");
    case 45: return QStringLiteral("mm:ss");
    case 46: return QStringLiteral("[h]:mm:ss");
    case 47: return QStringLiteral("mmss.0");
    case 48: return QStringLiteral("##0.0E+0");
    case 49: return QStringLiteral("@");
    default:
      if ((id >= 27 && id <= 36) || (id >= 50 && id <= 58)) return QStringLiteral("dd.mm.yyyy");
      return QString();
  }
}

namespace {

// The result depends on order, so the same line on the left or on the right border hashes
// differently.
inline void mix(size_t& h, size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); }
size_t hashColor(const Color& c) {
  // The cast through uint32_t keeps a negative index from spreading its sign over the kind bits.
  return (size_t(c.kind) << 56) ^ (size_t(uint32_t(c.index)) << 32) ^ c.rgb ^ size_t(qHash(c.tint));
}
size_t hashLine(const BorderLine& l) { return size_t(l.style) * 131 + hashColor(l.color); }

}  // namespace

// Fields equal under == must hash equally here, or intern would store duplicates. A field left out
// costs only extra collisions.
size_t hashStyle(const CellStyle& s) {
  size_t h = qHash(s.numberFormat);
  mix(h, qHash(s.font.name));
  mix(h, qHash(s.font.size));
  mix(h, size_t(s.font.bold) | size_t(s.font.italic) << 1 | size_t(s.font.strike) << 2 | size_t(s.font.shadow) << 3 |
             size_t(s.font.underline) << 4);
  mix(h, hashColor(s.font.color));
  mix(h, qHash(s.fill.pattern));
  mix(h, hashColor(s.fill.foreground));
  mix(h, hashColor(s.fill.background));
  for (const BorderLine* l : {&s.border.left, &s.border.right, &s.border.top, &s.border.bottom, &s.border.diagonal})
    mix(h, hashLine(*l));
  mix(h, size_t(s.border.diagonalUp) | size_t(s.border.diagonalDown) << 1);
  const Alignment& a = s.alignment;
  // Adding 1000 keeps the orientation positive: -90 becomes 910 and 255 becomes 1255, both below
  // 4096, so they fit the 12 bits before the indent.
  mix(h, size_t(a.horizontal) | size_t(a.vertical) << 4 | size_t(a.wrap) << 8 | size_t(a.shrinkToFit) << 9 |
             size_t(a.orientation + 1000) << 12 | size_t(a.indent) << 24);
  mix(h, size_t(s.locked) | size_t(s.hidden) << 1);
  return h;
}

StylePool::StylePool() {
  // Slot 0 must exist from the start, since get falls back to it for unknown numbers and defaults
  // returns it.
  styles_.push_back(CellStyle{});
  index_.emplace(hashStyle(styles_[0]), 0);
}

uint32_t StylePool::intern(const CellStyle& s) {
  size_t h = hashStyle(s);
  auto [b, e] = index_.equal_range(h);
  // Different formats may share a hash, so each candidate is compared in full before its number is
  // reused.
  for (auto it = b; it != e; ++it)
    if (styles_[it->second] == s) return it->second;
  uint32_t id = uint32_t(styles_.size());
  // Numbers are positions and entries are never removed, so a number given out stays valid. Growth
  // may move the vector, so references from get or defaults must not be held across this call.
  styles_.push_back(s);
  index_.emplace(h, id);
  return id;
}

void StylePool::setDefaults(const CellStyle& s) {
  styles_[0] = s;
  // The entry for slot 0 is filed under the old default's hash, so the index is rebuilt. Interning
  // the old default afterwards no longer finds number 0.
  index_.clear();
  for (uint32_t i = 0; i < styles_.size(); ++i) index_.emplace(hashStyle(styles_[i]), i);
}

}  // namespace orve::xlsx
