// Cell formats of the workbook layer: fonts, fills, borders, alignment and number formats.
// Colours are kept as the spreadsheet's colour indexes where the callers use those (index 15
// is the grey of marked columns, 39 the lavender of template end rows): index n of the classic
// 56-colour palette is written to .xlsx as the indexed colour n + 7, as the format numbers them.
// A cell holds the number of its format in the workbook's StylePool; equal formats share one
// number, so a sheet of a million cells keeps only the handful of formats it really uses.
#pragma once

#include <QString>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace orve::xlsx {

struct Color {
  enum class Kind : uint8_t { Auto, Indexed, Rgb, Theme };
  Kind kind = Kind::Auto;
  int index = 0;      // the colour index 1..56 (Indexed) or the theme colour number (Theme)
  uint32_t rgb = 0;   // 0xRRGGBB (Rgb)
  double tint = 0;    // lightening or darkening of a theme colour, -1..1

  static Color automatic() { return {}; }
  static Color fromIndex(int colorIndex) { return {Kind::Indexed, colorIndex, 0, 0}; }
  static Color fromRgb(uint32_t rgb) { return {Kind::Rgb, 0, rgb & 0xFFFFFF, 0}; }
  bool isAuto() const { return kind == Kind::Auto; }
  // The colour index as the spreadsheet reports it: the index itself, the palette entry of an
  // RGB colour that is exactly in the palette, -4105 (automatic) otherwise.
  int colorIndex() const;
  // 0xRRGGBB; automatic is black, a theme colour its colour of the default theme.
  uint32_t toRgb() const;
  friend bool operator==(const Color&, const Color&) = default;
};

// 0xRRGGBB of colour index 1..56 of the classic palette; 0 outside it.
uint32_t paletteRgb(int colorIndex);

enum class Underline : uint8_t { None, Single, Double, SingleAccounting, DoubleAccounting };

struct Font {
  QString name = QStringLiteral("Arial");
  double size = 10;
  bool bold = false;
  bool italic = false;
  bool strike = false;
  bool shadow = false;
  Underline underline = Underline::None;
  Color color;
  friend bool operator==(const Font&, const Font&) = default;
};

struct Fill {
  // Pattern names of the file format: "none", "solid", "gray125", "darkGray", "lightGrid" ...
  QString pattern = QStringLiteral("none");
  Color foreground;  // the colour of a solid fill
  Color background;
  static Fill solid(Color c) { return {QStringLiteral("solid"), c, Color::automatic()}; }
  bool isNone() const { return pattern == QLatin1String("none") || pattern.isEmpty(); }
  friend bool operator==(const Fill&, const Fill&) = default;
};

enum class LineStyle : uint8_t {
  None, Thin, Medium, Thick, Double, Hair, Dotted, Dashed, DashDot, DashDotDot,
  MediumDashed, MediumDashDot, MediumDashDotDot, SlantDashDot
};
QString lineStyleName(LineStyle s);      // "thin", "medium" ...
LineStyle lineStyleFromName(const QString& s);

struct BorderLine {
  LineStyle style = LineStyle::None;
  Color color;
  friend bool operator==(const BorderLine&, const BorderLine&) = default;
};

struct Border {
  BorderLine left, right, top, bottom, diagonal;
  bool diagonalUp = false;
  bool diagonalDown = false;
  // The same line on the four sides.
  static Border box(LineStyle s, Color c = Color::automatic()) {
    Border b;
    b.left = b.right = b.top = b.bottom = BorderLine{s, c};
    return b;
  }
  friend bool operator==(const Border&, const Border&) = default;
};

enum class HAlign : uint8_t { General, Left, Center, Right, Fill, Justify, CenterContinuous, Distributed };
enum class VAlign : uint8_t { Bottom, Top, Center, Justify, Distributed };

struct Alignment {
  HAlign horizontal = HAlign::General;
  VAlign vertical = VAlign::Bottom;
  bool wrap = false;
  bool shrinkToFit = false;
  // Text orientation as the spreadsheet gives it: -90..90 degrees (90 reads upwards),
  // or 255 for letters stacked one under another.
  int orientation = 0;
  int indent = 0;
  friend bool operator==(const Alignment&, const Alignment&) = default;
};

struct CellStyle {
  QString numberFormat;  // empty is "General"
  Font font;
  Fill fill;
  Border border;
  Alignment alignment;
  bool locked = true;
  bool hidden = false;
  friend bool operator==(const CellStyle&, const CellStyle&) = default;
};

// True when the number format shows dates or times ("dd/mm/yyyy", "h:mm" ...).
bool isDateFormat(const QString& format);
// Whether such a format shows elapsed time ("[h]:mm:ss", "[mm]:ss"): a duration, not a moment.
bool isDurationFormat(const QString& format);
// Whether such a format shows a time of day.
bool isTimeFormat(const QString& format);
// The format text of a built-in number format id (14 is a date, 49 "@"); empty when unknown.
QString builtinNumberFormat(int id);

// The formats of one workbook; number 0 is the default format.
class StylePool {
 public:
  StylePool();
  uint32_t intern(const CellStyle& s);
  const CellStyle& get(uint32_t id) const { return id < styles_.size() ? styles_[id] : styles_[0]; }
  size_t size() const { return styles_.size(); }
  const CellStyle& defaults() const { return styles_[0]; }
  // Changes the default format (the workbook's standard font); cells of format 0 follow it.
  void setDefaults(const CellStyle& s);

 private:
  std::vector<CellStyle> styles_;
  std::unordered_multimap<size_t, uint32_t> index_;
};

size_t hashStyle(const CellStyle& s);

}  // namespace orve::xlsx
