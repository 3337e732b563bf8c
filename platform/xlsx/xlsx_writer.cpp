// The .xlsx writer. Sheets are written first, straight into the package as text (a sheet of a
// million cells is never built as a document tree); the shared strings and the formats they
// used follow, since dates written into cells without a date format add formats on the way.
// Numbers are written as the decimal text of their orve::Decimal, so amounts stay exact; every
// figure is written without the process locale (a point, never a comma).
#include <QHash>
#include <string>
#include <unordered_map>

#include "platform/core/error.h"
#include "platform/xlsx/io.h"
#include "platform/xlsx/numbers.h"
#include "platform/xlsx/zipio.h"

namespace orve::xlsx {
namespace {

// Namespace names that readers compare as plain strings and don't fetch, so a changed character
// makes the parts using it unrecognisable. kRel qualifies the r:id attributes inside a part, while
// kPkgRel is the default namespace of the .rels parts.
constexpr const char* kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr const char* kRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
constexpr const char* kPkgRel = "http://schemas.openxmlformats.org/package/2006/relationships";
constexpr const char* kXmlHead = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";

// Appends to `out` instead of returning a string, so long cell texts go straight into the sheet or
// shared-strings buffer. It works on UTF-8 bytes: bytes of multi-byte characters are 0x80 or
// above, so they match no case and pass through unchanged. `attr` tells whether the text will
// stand between double quotes.
void escapeInto(std::string& out, const QString& s, bool attr) {
  QByteArray u = s.toUtf8();
  for (char ch : u) {
    unsigned char c = static_cast<unsigned char>(ch);
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"':
        if (attr) out += "&quot;";
        else out += '"';
        break;
      default:
        // XML 1.0 forbids these control characters even as numeric references, so they take the
        // spreadsheet form _xHHHH_: byte 0x01 becomes _x0001_.
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') {
          char buf[16];
          std::snprintf(buf, sizeof buf, "_x%04X_", c);
          out += buf;
        } else if (attr && (c == '\n' || c == '\r' || c == '\t')) {
          char buf[16];
          std::snprintf(buf, sizeof buf, "&#%d;", c);
          out += buf;
        } else {
          out += char(c);
        }
    }
  }
}

// The default suits attribute values; callers that place the result between tags pass false, which
// leaves quotes as they are.
std::string esc(const QString& s, bool attr = true) {
  std::string out;
  escapeInto(out, s, attr);
  return out;
}

// Geometry figures (sizes, margins, tints): ten digits, a point whatever the locale.
std::string num(double v) { return doubleText(v, 10); }

// Builds one empty element named `tag`, so fonts, fills and border lines share the same colour
// rules. The tag goes in unescaped and has to be a valid element name.
std::string colorXml(const char* tag, const Color& c) {
  std::string s = "<";
  s += tag;
  switch (c.kind) {
    case Color::Kind::Auto:
      s += " auto=\"1\"";
      break;
    case Color::Kind::Indexed:
      // Palette positions 1 to 56 are stored as 8 to 63, since the file's first eight indexes
      // repeat the basic colours: index 1 is written as 8, index 56 as 63. A position outside that
      // range falls back to the automatic colour.
      if (c.index >= 1 && c.index <= 56) s += " indexed=\"" + std::to_string(c.index + 7) + "\"";
      else s += " auto=\"1\"";
      break;
    case Color::Kind::Rgb: {
      char buf[16];
      // The file wants alpha first, so FF (opaque) precedes six hex digits. The mask drops higher
      // bits that would otherwise make the text longer than eight digits: 0x00FF00 gives FF00FF00.
      std::snprintf(buf, sizeof buf, "FF%06X", c.rgb & 0xFFFFFF);
      s += " rgb=\"" + std::string(buf) + "\"";
      break;
    }
    case Color::Kind::Theme:
      s += " theme=\"" + std::to_string(c.index) + "\"";
      if (c.tint != 0) s += " tint=\"" + num(c.tint) + "\"";
      break;
  }
  s += "/>";
  return s;
}

// Returns null for no underline, which tells fontBody to leave the element out.
const char* underlineName(Underline u) {
  switch (u) {
    case Underline::Single: return "single";
    case Underline::Double: return "double";
    case Underline::SingleAccounting: return "singleAccounting";
    case Underline::DoubleAccounting: return "doubleAccounting";
    case Underline::None: break;
  }
  return nullptr;
}

// The font's elements; `run` gives the names of a rich-text run.
std::string fontBody(const Font& f, bool run) {
  std::string s;
  if (f.bold) s += "<b/>";
  if (f.italic) s += "<i/>";
  if (f.strike) s += "<strike/>";
  if (f.shadow) s += "<shadow/>";
  if (const char* u = underlineName(f.underline)) s += std::string("<u val=\"") + u + "\"/>";
  s += "<sz val=\"" + num(f.size) + "\"/>";
  if (!f.color.isAuto()) s += colorXml("color", f.color);
  s += std::string(run ? "<rFont val=\"" : "<name val=\"") + esc(f.name) + "\"/>";
  s += "<family val=\"2\"/><charset val=\"204\"/>";
  return s;
}

// Null stands for the format's default, general alignment; xf then writes no attribute for it.
// vName does the same with bottom, the vertical default.
const char* hName(HAlign h) {
  switch (h) {
    case HAlign::Left: return "left";
    case HAlign::Center: return "center";
    case HAlign::Right: return "right";
    case HAlign::Fill: return "fill";
    case HAlign::Justify: return "justify";
    case HAlign::CenterContinuous: return "centerContinuous";
    case HAlign::Distributed: return "distributed";
    case HAlign::General: break;
  }
  return nullptr;
}

const char* vName(VAlign v) {
  switch (v) {
    case VAlign::Top: return "top";
    case VAlign::Center: return "center";
    case VAlign::Justify: return "justify";
    case VAlign::Distributed: return "distributed";
    case VAlign::Bottom: break;
  }
  return nullptr;
}

// Converts signed degrees to the file's scale, where 0 to 90 turns the text upwards and 91 to 180
// turns it downwards. 45 stays 45, -45 becomes 90 + 45 = 135 and -90 becomes 180. Values beyond 90
// either way are clamped, except 255, the file's mark for stacked letters, which passes through.
int textRotation(int orientation) {
  if (orientation == 255) return 255;
  if (orientation >= 0) return std::min(orientation, 90);
  return 90 - std::max(orientation, -90);
}

// An absent line still yields an empty element, so a border has its five sides in a fixed order
// and equal borders give equal text for interning.
std::string lineXml(const char* tag, const BorderLine& l) {
  if (l.style == LineStyle::None) return std::string("<") + tag + "/>";
  return std::string("<") + tag + " style=\"" + lineStyleName(l.style).toStdString() + "\">" + colorXml("color", l.color) +
         "</" + tag + ">";
}

// Formats of the package: fonts, fills, borders and number formats kept once each.
class StyleSheet {
 public:
  explicit StyleSheet(const StylePool& pool) : pool_(pool) {
    // Readers reserve fills 0 and 1 for "none" and "gray125" whatever the file says there, so both
    // places are taken before a real fill can be interned into them.
    fills_.push_back("<fill><patternFill patternType=\"none\"/></fill>");
    fills_.push_back("<fill><patternFill patternType=\"gray125\"/></fill>");
    fillIndex_[fills_[0]] = 0;
    fillIndex_[fills_[1]] = 1;
    // One format per pool entry, in pool order and without merging equal ones; merging or
    // reordering would break the match between style id and format number.
    for (uint32_t i = 0; i < pool.size(); ++i) xfs_.push_back(xf(pool.get(i)));
  }

  // The format number of a date or time cell whose own format shows no date.
  uint32_t dateVariant(uint32_t styleId, bool withTime) {
    // The low bit separates date from date-time: style 5 gives key 10 without time and 11 with it.
    // Widening before the shift keeps the top bit of the id.
    uint64_t key = uint64_t(styleId) << 1 | (withTime ? 1 : 0);
    auto it = dateXf_.find(key);
    if (it != dateXf_.end()) return it->second;
    CellStyle s = pool_.get(styleId);
    s.numberFormat = withTime ? QStringLiteral("dd.mm.yyyy hh:mm:ss") : QStringLiteral("dd.mm.yyyy");
    uint32_t id = uint32_t(xfs_.size());
    xfs_.push_back(xf(s));
    dateXf_[key] = id;
    return id;
  }

  // Asked for each date cell, so the answer is remembered per style and the format code is
  // examined once. The id has to be one from the pool, not a number returned by dateVariant,
  // because it is looked up there.
  bool showsDate(uint32_t styleId) {
    auto it = dateCache_.find(styleId);
    if (it != dateCache_.end()) return it->second;
    bool d = isDateFormat(pool_.get(styleId).numberFormat);
    dateCache_[styleId] = d;
    return d;
  }

  // The order of the blocks is prescribed by the format: number formats, fonts, fills, borders,
  // cellStyleXfs, cellXfs, cellStyles.
  std::string xml() const {
    std::string s = kXmlHead;
    s += "<styleSheet xmlns=\"";
    s += kMain;
    s += "\">";
    if (!numFmts_.empty()) {
      s += "<numFmts count=\"" + std::to_string(numFmts_.size()) + "\">";
      // Walks the list, not the map, so that custom formats come out in the order they were first
      // met; the hash map has no stable order.
      for (const auto& [code, id] : numFmtList_)
        s += "<numFmt numFmtId=\"" + std::to_string(id) + "\" formatCode=\"" + esc(code) + "\"/>";
      s += "</numFmts>";
    }
    // Items are already complete XML, and an item's position in its vector is the id that the
    // formats refer to, so they are written in vector order without filtering.
    auto list = [&](const char* tag, const std::vector<std::string>& items) {
      s += std::string("<") + tag + " count=\"" + std::to_string(items.size()) + "\">";
      for (const std::string& i : items) s += i;
      s += std::string("</") + tag + ">";
    };
    list("fonts", fonts_);
    list("fills", fills_);
    list("borders", borders_);
    s += "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>";
    list("cellXfs", xfs_);
    s += "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>";
    s += "</styleSheet>";
    return s;
  }

 private:
  // Returns the position of `x` in `v`, appending it if it is new. The vector and its index map
  // must change together: the id handed out is the place where the reader will look.
  int intern(std::vector<std::string>& v, std::unordered_map<std::string, int>& idx, const std::string& x) {
    auto it = idx.find(x);
    if (it != idx.end()) return it->second;
    int id = int(v.size());
    v.push_back(x);
    idx[x] = id;
    return id;
  }

  // Maps a format code to its id. Zero means General, both for an empty code and for the name in
  // any letter case, and makes xf skip applyNumberFormat.
  int numFmtId(const QString& code) {
    if (code.isEmpty() || code.compare(QLatin1String("General"), Qt::CaseInsensitive) == 0) return 0;
    // These built-in ids can be used without declaring the code in the file. The comparison is
    // exact, so a code that differs in a single character becomes a custom format.
    for (int id : {1, 2, 3, 4, 9, 10, 11, 49})
      if (builtinNumberFormat(id) == code) return id;
    auto it = numFmts_.find(code);
    if (it != numFmts_.end()) return it->second;
    // Ids below 164 are reserved for built-in formats, so the first custom code gets 164 and the
    // second 165.
    int id = 164 + int(numFmts_.size());
    numFmts_[code] = id;
    numFmtList_.emplace_back(code, id);
    return id;
  }

  // Builds the text of one cell format. As a side effect it interns the font, fill, border and
  // number format it needs, so the ids inside the text are valid only together with this object's
  // lists.
  std::string xf(const CellStyle& st) {
    int font = intern(fonts_, fontIndex_, "<font>" + fontBody(st.font, false) + "</font>");
    std::string fill;
    if (st.fill.isNone()) {
      // Reuses the reserved entry's own text, so interning finds id 0 and applyFill stays off.
      fill = fills_[0];
    } else {
      fill = "<fill><patternFill patternType=\"" + esc(st.fill.pattern) + "\">" + colorXml("fgColor", st.fill.foreground) +
             (st.fill.background.isAuto() ? std::string("<bgColor indexed=\"64\"/>") : colorXml("bgColor", st.fill.background)) +
             "</patternFill></fill>";
    }
    int fillId = intern(fills_, fillIndex_, fill);
    const Border& b = st.border;
    std::string border = "<border";
    if (b.diagonalUp) border += " diagonalUp=\"1\"";
    if (b.diagonalDown) border += " diagonalDown=\"1\"";
    border += ">" + lineXml("left", b.left) + lineXml("right", b.right) + lineXml("top", b.top) +
              lineXml("bottom", b.bottom) + lineXml("diagonal", b.diagonal) + "</border>";
    int borderId = intern(borders_, borderIndex_, border);
    int fmt = numFmtId(st.numberFormat);
    std::string s = "<xf numFmtId=\"" + std::to_string(fmt) + "\" fontId=\"" + std::to_string(font) + "\" fillId=\"" +
                    std::to_string(fillId) + "\" borderId=\"" + std::to_string(borderId) + "\" xfId=\"0\"";
    if (fmt) s += " applyNumberFormat=\"1\"";
    s += " applyFont=\"1\"";
    if (fillId) s += " applyFill=\"1\"";
    if (borderId) s += " applyBorder=\"1\"";
    const Alignment& a = st.alignment;
    // Alignment attributes are gathered first, because whether any exist decides both the
    // applyAlignment flag and whether the element needs a body. Settings at their defaults are
    // left out.
    std::string al;
    if (const char* h = hName(a.horizontal)) al += std::string(" horizontal=\"") + h + "\"";
    if (const char* v = vName(a.vertical)) al += std::string(" vertical=\"") + v + "\"";
    if (a.orientation) al += " textRotation=\"" + std::to_string(textRotation(a.orientation)) + "\"";
    if (a.wrap) al += " wrapText=\"1\"";
    if (a.shrinkToFit) al += " shrinkToFit=\"1\"";
    if (a.indent) al += " indent=\"" + std::to_string(a.indent) + "\"";
    // Cells are locked and show their formulas by default in the format, so protection is written
    // just for a cell that departs from this.
    bool prot = !st.locked || st.hidden;
    if (!al.empty()) s += " applyAlignment=\"1\"";
    if (prot) s += " applyProtection=\"1\"";
    if (al.empty() && !prot) return s + "/>";
    s += ">";
    if (!al.empty()) s += "<alignment" + al + "/>";
    if (prot) s += std::string("<protection") + (st.locked ? "" : " locked=\"0\"") + (st.hidden ? " hidden=\"1\"" : "") + "/>";
    return s + "</xf>";
  }

  // Held by reference and read again for each new date variant, so the pool has to outlive this
  // object.
  const StylePool& pool_;
  std::vector<std::string> fonts_, fills_, borders_, xfs_;
  std::unordered_map<std::string, int> fontIndex_, fillIndex_, borderIndex_;
  // numFmts_ finds the id of a code and numFmtList_ keeps the order for output; numFmtId adds to
  // both at once, so their sizes agree.
  std::unordered_map<QString, int> numFmts_;
  std::vector<std::pair<QString, int>> numFmtList_;
  // Keys of dateXf_ are the style id with the time flag in the lowest bit, while dateCache_ is
  // keyed by the plain style id.
  std::unordered_map<uint64_t, uint32_t> dateXf_;
  std::unordered_map<uint32_t, bool> dateCache_;
};

// Builds the shared strings as finished XML while cells are written. A cell stores the position of
// its string, so entries are only appended and ids are handed out in the same order as the text.
class SharedStrings {
 public:
  // Equal plain texts share one entry: adding "a", "b", "a" returns 0, 1, 0.
  int add(const QString& s) {
    auto it = index_.find(s);
    if (it != index_.end()) return it.value();
    int id = count_++;
    index_.insert(s, id);
    // Without xml:space="preserve" a reader may drop spaces at the start or end of the text.
    xml_ += "<si><t xml:space=\"preserve\">";
    escapeInto(xml_, s, false);
    xml_ += "</t></si>";
    return id;
  }
  // Rich texts take the next number from the same counter but are not put in the index, so two
  // equal ones get separate entries and a plain text with the same letters is not mistaken for a
  // rich one.
  int addRich(const std::vector<RichRun>& runs) {
    int id = count_++;
    xml_ += "<si>";
    for (const RichRun& r : runs) {
      xml_ += "<r>";
      // A run without a font gets no rPr and so takes the font of its cell.
      if (r.font) xml_ += "<rPr>" + fontBody(*r.font, true) + "</rPr>";
      xml_ += "<t xml:space=\"preserve\">";
      escapeInto(xml_, r.text, false);
      xml_ += "</t></r>";
    }
    xml_ += "</si>";
    return id;
  }
  std::string xml() const {
    std::string s = kXmlHead;
    s += "<sst xmlns=\"";
    s += kMain;
    s += "\" count=\"" + std::to_string(count_) + "\" uniqueCount=\"" + std::to_string(count_) + "\">";
    s += xml_;
    s += "</sst>";
    return s;
  }
  int count() const { return count_; }

 private:
  QHash<QString, int> index_;
  std::string xml_;
  int count_ = 0;
};

// Quotes the name even where a plain one would do without, which spares a check for spaces and
// digits. An apostrophe inside is doubled: Q1's becomes 'Q1''s'. The result is not yet
// XML-escaped.
std::string quoteSheet(const QString& name) {
  QString q = name;
  q.replace(QLatin1Char('\''), QLatin1String("''"));
  return "'" + q.toStdString() + "'";
}

// For 10 characters: (70 + 5) / 7 * 256 is 2742.86, cut to 2742, and 2742 / 256 gives 10.7109375.
double fileColumnWidth(double chars) {
  // characters of the maximum digit width (7 pixels) plus 5 pixels of padding, in 1/256 steps
  return int((chars * 7 + 5) / 7 * 256) / 256.0;
}

// Joins the three parts with the codes &L, &C and &R that mark left, centre and right; the
// ampersands are then escaped with the rest, so &L reaches the file as &amp;L. Three empty parts
// give an empty string, by which writeSheet knows to leave the element out.
std::string headerText(const QString& l, const QString& c, const QString& r) {
  QString s;
  if (!l.isEmpty()) s += QStringLiteral("&L") + l;
  if (!c.isEmpty()) s += QStringLiteral("&C") + c;
  if (!r.isEmpty()) s += QStringLiteral("&R") + r;
  return esc(s, false);
}

// Holds the state of one export. The workbook and the progress callback are references and have to
// outlive the object. Writing sheets fills styles, strings, contentOverrides and hasFormulas,
// which run() reads afterwards.
struct Writer {
  const Workbook& book;
  ZipWriter zip;
  StyleSheet styles;
  SharedStrings strings;
  const Progress& progress;
  int64_t totalRows = 0, doneRows = 0;
  // Column letters by number, filled as needed, so the name isn't computed again for each cell of
  // a column.
  std::vector<std::string> colNames;
  // Counted over the whole workbook, not per sheet, because drawings and pictures of different
  // sheets share one folder and need distinct file names.
  int drawings = 0, images = 0;
  std::vector<std::string> contentOverrides;
  bool hasFormulas = false;

  Writer(const Workbook& b, const QString& path, const Progress& p)
      : book(b), zip(path), styles(b.styles()), progress(p) {}

  // Columns are numbered from 1, and `c` must be at least 1. Asking for 3 with an empty cache adds
  // A, B and C and returns C. The reference lasts until the cache grows again, so it should be
  // used at once.
  const std::string& colName(int c) {
    while (int(colNames.size()) < c) colNames.push_back(columnName(int(colNames.size()) + 1).toStdString());
    return colNames[c - 1];
  }

  // Passes the buffer to the package entry that zip.begin opened once it exceeds 1 MiB (1,048,576
  // bytes), or earlier with `force`. This keeps memory bounded by roughly that size plus one row
  // while rows are written.
  void flush(std::string& buf, bool force) {
    if (buf.size() > (1 << 20) || (force && !buf.empty())) {
      zip.append(std::string_view(buf));
      buf.clear();
    }
  }

  // Works out type and value text first and writes the element afterwards, because a date may
  // change the style and an error replaces both type and value. No type attribute means a number,
  // which is how dates are stored too.
  void cellXml(std::string& out, int r, int c, const Cell& cell) {
    uint32_t style = cell.style;
    const Value& v = cell.value;
    const char* type = nullptr;
    std::string value;
    switch (v.type()) {
      case ValueType::Null:
        break;
      case ValueType::Text:
      case ValueType::Blob:
        // A formula's text result is stored in the cell itself as type "str"; a typed-in text goes
        // to the shared strings and the cell holds its index. An empty text without a formula
        // still gets an index, so the cell is not taken for an empty one.
        if (!cell.formula().isEmpty()) {
          type = "str";
          escapeInto(value, v.text(), false);
        } else {
          type = "s";
          value = std::to_string(cell.rich().empty() ? strings.add(v.text()) : strings.addRich(cell.rich()));
        }
        break;
      case ValueType::Number:
        value = cellNumberText(v.number());
        break;
      case ValueType::Date:
        // A null date leaves the value empty, so the cell is written just for its style or
        // formula, if it has one. Invalid date-times are treated alike.
        if (v.date().isNull()) break;
        // The serial day number depends on the workbook's base year, so it must use the same flag
        // that run() writes as date1904.
        value = dateToSerial(v.date(), book.date1904()).toStdString();
        // Without a date format a reader would show the bare serial number, so the cell switches
        // to a variant of its style.
        if (!styles.showsDate(style)) style = styles.dateVariant(style, false);
        break;
      case ValueType::DateTime:
        if (!v.dateTime().isValid()) break;
        value = numberText(dateTimeToSerial(v.dateTime(), book.date1904())).toStdString();
        if (!styles.showsDate(style)) style = styles.dateVariant(style, true);
        break;
      case ValueType::Logical:
        type = "b";
        value = v.logical() ? "1" : "0";
        break;
    }
    // Comes after the switch so that the error text wins over whatever value the cell also holds.
    if (cell.isError()) {
      type = "e";
      value.clear();
      escapeInto(value, cell.error(), false);
    }
    // Cells with no value, formula or own style are dropped; style 0 is what a reader assumes for
    // a missing cell or a missing s attribute.
    if (value.empty() && cell.formula().isEmpty() && style == 0) return;
    out += "<c r=\"";
    out += colName(c);
    out += std::to_string(r);
    out += '"';
    if (style) out += " s=\"" + std::to_string(style) + "\"";
    if (type) out += std::string(" t=\"") + type + "\"";
    if (cell.formula().isEmpty() && value.empty()) {
      out += "/>";
      return;
    }
    out += '>';
    if (!cell.formula().isEmpty()) {
      // Remembered for the workbook part, where run() asks the reader to recalculate on loading.
      hasFormulas = true;
      out += "<f>";
      escapeInto(out, cell.formula(), false);
      out += "</f>";
    }
    if (!value.empty()) out += "<v>" + value + "</v>";
    out += "</c>";
  }

  // Writes one sheet as a streamed package entry; `index` counts from 1 and names the file. The
  // blocks must keep this order, which the format prescribes: sheetPr, dimension, sheetViews,
  // sheetFormatPr, cols, sheetData, mergeCells, printOptions, pageMargins, pageSetup,
  // headerFooter, drawing.
  void writeSheet(int index, const Sheet& sh) {
    zip.begin(QStringLiteral("xl/worksheets/sheet%1.xml").arg(index));
    std::string s = kXmlHead;
    s += "<worksheet xmlns=\"";
    s += kMain;
    s += "\" xmlns:r=\"";
    s += kRel;
    s += "\">";
    const PageSetup& ps = sh.pageSetup();
    // The fitToWidth and fitToHeight numbers in pageSetup take effect only with this flag, and it
    // has to stand at the very start of the sheet.
    if (ps.fitToPages) s += "<sheetPr><pageSetUpPr fitToPage=\"1\"/></sheetPr>";
    CellRef last = sh.lastUsedCell();
    // A sheet with no used cell has last.row 0 and gets A1; the column is raised to at least 1 so
    // the range stays valid when just rows are in use.
    s += "<dimension ref=\"" + (last.row ? Range(1, 1, last.row, std::max(1, last.col)).toString().toStdString() : "A1") + "\"/>";
    s += "<sheetViews><sheetView workbookViewId=\"0\"";
    if (!sh.showGridLines()) s += " showGridLines=\"0\"";
    if (index == book.activeSheet()) s += " tabSelected=\"1\"";
    if (sh.zoom() != 100 && sh.zoom() > 0) s += " zoomScale=\"" + std::to_string(sh.zoom()) + "\"";
    s += ">";
    CellRef fz = sh.frozenAt();
    // frozenAt names the first cell that still scrolls, so A1 freezes nothing. B3 gives xSplit 1,
    // ySplit 2 and the bottomRight pane; A3 gives ySplit 2 alone and bottomLeft.
    if (fz.valid() && (fz.row > 1 || fz.col > 1)) {
      const char* pane = fz.row > 1 && fz.col > 1 ? "bottomRight" : (fz.row > 1 ? "bottomLeft" : "topRight");
      s += "<pane";
      if (fz.col > 1) s += " xSplit=\"" + std::to_string(fz.col - 1) + "\"";
      if (fz.row > 1) s += " ySplit=\"" + std::to_string(fz.row - 1) + "\"";
      s += " topLeftCell=\"" + fz.toString().toStdString() + "\" activePane=\"" + pane + "\" state=\"frozen\"/>";
      s += std::string("<selection pane=\"") + pane + "\" activeCell=\"" + fz.toString().toStdString() + "\" sqref=\"" +
           fz.toString().toStdString() + "\"/>";
    }
    s += "</sheetView></sheetViews>";
    s += "<sheetFormatPr defaultRowHeight=\"" + num(sh.defaultRowHeight()) + "\" defaultColWidth=\"" +
         num(fileColumnWidth(sh.defaultColumnWidth())) + "\"/>";
    const auto& cols = sh.columns();
    std::string colsXml;
    for (size_t i = 0; i < cols.size(); ++i) {
      const Sheet::Column& c = cols[i];
      // Columns with no width, hiding or style of their own are covered by defaultColWidth. One
      // that is merely hidden or styled still gets the default width written out, but without
      // customWidth.
      if (c.width <= 0 && !c.hidden && c.style == 0) continue;
      colsXml += "<col min=\"" + std::to_string(i + 1) + "\" max=\"" + std::to_string(i + 1) + "\" width=\"" +
                 num(fileColumnWidth(c.width > 0 ? c.width : sh.defaultColumnWidth())) + "\"";
      if (c.width > 0) colsXml += " customWidth=\"1\"";
      if (c.style) colsXml += " style=\"" + std::to_string(c.style) + "\"";
      if (c.hidden) colsXml += " hidden=\"1\"";
      colsXml += "/>";
    }
    if (!colsXml.empty()) s += "<cols>" + colsXml + "</cols>";
    s += "<sheetData>";
    for (const Sheet::RowEntry& entry : sh.rows()) {
      const int r = entry.no;
      const Sheet::Row& row = entry.row;
      // A row is worth writing if it has its own height, is hidden, or holds a cell with content
      // or a style; others are skipped. Rows and cells go out in the order the sheet stores them,
      // and the format expects both ascending.
      bool any = row.customHeight || row.hidden;
      for (const auto& [c, col] : row.cells)
        if (c.hasContent() || c.style) { any = true; break; }
      if (any) {
        s += "<row r=\"" + std::to_string(r) + "\"";
        if (row.customHeight && row.height > 0) s += " ht=\"" + num(row.height) + "\" customHeight=\"1\"";
        if (row.hidden) s += " hidden=\"1\"";
        s += ">";
        for (const auto& [cell, c] : row.cells) cellXml(s, r, c, cell);
        s += "</row>";
      }
      // Called after each row, so a row is appended to the buffer whole and the buffer is cut
      // between rows.
      flush(s, false);
      // Skipped rows count too, because totalRows was summed from the same row lists.
      if (progress && (++doneRows % 5000) == 0) progress(doneRows, totalRows);
    }
    s += "</sheetData>";
    if (!sh.merges().empty()) {
      s += "<mergeCells count=\"" + std::to_string(sh.merges().size()) + "\">";
      for (const Range& m : sh.merges()) s += "<mergeCell ref=\"" + m.toString().toStdString() + "\"/>";
      s += "</mergeCells>";
    }
    if (ps.centerHorizontally || ps.centerVertically || ps.printGridLines) {
      s += "<printOptions";
      if (ps.centerHorizontally) s += " horizontalCentered=\"1\"";
      if (ps.centerVertically) s += " verticalCentered=\"1\"";
      if (ps.printGridLines) s += " gridLines=\"1\"";
      s += "/>";
    }
    // Margins are kept in points and the file wants inches: 36 points become 0.5.
    s += "<pageMargins left=\"" + num(ps.leftMargin / 72) + "\" right=\"" + num(ps.rightMargin / 72) + "\" top=\"" +
         num(ps.topMargin / 72) + "\" bottom=\"" + num(ps.bottomMargin / 72) + "\" header=\"" + num(ps.headerMargin / 72) +
         "\" footer=\"" + num(ps.footerMargin / 72) + "\"/>";
    s += "<pageSetup";
    if (ps.paperSize) s += " paperSize=\"" + std::to_string(ps.paperSize) + "\"";
    // A fixed scale and fitting to pages exclude each other, so the scale is written only when
    // fitting is off.
    if (!ps.fitToPages && ps.zoom != 100 && ps.zoom > 0) s += " scale=\"" + std::to_string(ps.zoom) + "\"";
    if (ps.fitToPages) s += " fitToWidth=\"" + std::to_string(ps.fitWidth) + "\" fitToHeight=\"" + std::to_string(ps.fitHeight) + "\"";
    if (ps.orientation != PageSetup::Orientation::Default)
      s += std::string(" orientation=\"") + (ps.orientation == PageSetup::Orientation::Landscape ? "landscape" : "portrait") + "\"";
    s += "/>";
    std::string head = headerText(ps.headerLeft, ps.headerCenter, ps.headerRight);
    std::string foot = headerText(ps.footerLeft, ps.footerCenter, ps.footerRight);
    if (!head.empty() || !foot.empty()) {
      s += "<headerFooter>";
      if (!head.empty()) s += "<oddHeader>" + head + "</oddHeader>";
      if (!foot.empty()) s += "<oddFooter>" + foot + "</oddFooter>";
      s += "</headerFooter>";
    }
    // The id must match the single relationship that writeDrawing puts into this sheet's .rels
    // part.
    if (!sh.pictures().empty()) s += "<drawing r:id=\"rId1\"/>";
    s += "</worksheet>";
    // The rest of the buffer has to reach the package before the entry is closed, and the entry is
    // closed before writeDrawing adds entries of its own.
    flush(s, true);
    zip.end();
    if (!sh.pictures().empty()) writeDrawing(index, sh);
  }

  // Writes the pictures of one sheet as a chain of parts: the sheet's .rels points to the drawing,
  // the drawing's .rels to the image files, and the drawing places them by relationship id.
  // sheetIndex names the sheet's .rels file, while the drawing takes its own number, since sheets
  // without pictures use none.
  void writeDrawing(int sheetIndex, const Sheet& sh) {
    int d = ++drawings;
    std::string x = kXmlHead;
    x += "<xdr:wsDr xmlns:xdr=\"http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing\" "
         "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" xmlns:r=\"";
    x += kRel;
    x += "\">";
    std::string rels = std::string(kXmlHead) + "<Relationships xmlns=\"" + kPkgRel + "\">";
    // `k` restarts for each drawing and gives the relationship ids, which are local to one part;
    // `img` runs on through the workbook and gives the file names. The first picture of a second
    // sheet may thus be rId1 and image4.
    int k = 0;
    for (const Picture& p : sh.pictures()) {
      ++k;
      int img = ++images;
      QString ext = p.format == QLatin1String("jpeg") ? QStringLiteral("jpeg") : p.format;
      // The extension decides the content type: run() declares defaults for png, jpeg, gif and
      // bmp, so a further format needs a line there as well.
      QString media = QStringLiteral("xl/media/image%1.%2").arg(img).arg(ext);
      zip.add(media, p.data);
      rels += "<Relationship Id=\"rId" + std::to_string(k) +
              "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" Target=\"../media/image" +
              std::to_string(img) + "." + ext.toStdString() + "\"/>";
      // Drawings measure in EMU, 12700 to a point, as whole numbers: 10 points become 127000.
      auto emu = [](double pt) { return std::to_string(int64_t(pt * 12700)); };
      // The anchor counts columns and rows from 0, the picture from 1, hence the minus one. A
      // one-cell anchor fixes the top left corner to a cell and gives the size itself, so resizing
      // cells does not stretch the picture.
      x += "<xdr:oneCellAnchor><xdr:from><xdr:col>" + std::to_string(p.col - 1) + "</xdr:col><xdr:colOff>" + emu(p.offsetX) +
           "</xdr:colOff><xdr:row>" + std::to_string(p.row - 1) + "</xdr:row><xdr:rowOff>" + emu(p.offsetY) +
           "</xdr:rowOff></xdr:from><xdr:ext cx=\"" + emu(p.width) + "\" cy=\"" + emu(p.height) + "\"/>";
      x += "<xdr:pic><xdr:nvPicPr><xdr:cNvPr id=\"" + std::to_string(k + 1) + "\" name=\"" + esc(p.name) +
           "\"/><xdr:cNvPicPr>" + (p.lockAspectRatio ? "<a:picLocks noChangeAspect=\"1\"/>" : "<a:picLocks/>") +
           "</xdr:cNvPicPr></xdr:nvPicPr><xdr:blipFill><a:blip r:embed=\"rId" + std::to_string(k) +
           "\"/><a:stretch><a:fillRect/></a:stretch></xdr:blipFill><xdr:spPr><a:xfrm><a:off x=\"" +
           emu(sh.columnLeft(p.col) + p.offsetX) + "\" y=\"" + emu(sh.rowTop(p.row) + p.offsetY) + "\"/><a:ext cx=\"" +
           emu(p.width) + "\" cy=\"" + emu(p.height) +
           "\"/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></xdr:spPr></xdr:pic><xdr:clientData/></xdr:oneCellAnchor>";
    }
    x += "</xdr:wsDr>";
    rels += "</Relationships>";
    zip.add(QStringLiteral("xl/drawings/drawing%1.xml").arg(d), QByteArray::fromStdString(x));
    zip.add(QStringLiteral("xl/drawings/_rels/drawing%1.xml.rels").arg(d), QByteArray::fromStdString(rels));
    zip.add(QStringLiteral("xl/worksheets/_rels/sheet%1.xml.rels").arg(sheetIndex),
            QByteArray::fromStdString(std::string(kXmlHead) + "<Relationships xmlns=\"" + kPkgRel +
                                      "\"><Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                                      "relationships/drawing\" Target=\"../drawings/drawing" +
                                      std::to_string(d) + ".xml\"/></Relationships>"));
    // Kept until run() writes the content types, by which time all drawings are known.
    contentOverrides.push_back("<Override PartName=\"/xl/drawings/drawing" + std::to_string(d) +
                               ".xml\" ContentType=\"application/vnd.openxmlformats-officedocument.drawing+xml\"/>");
  }

  // Writes the whole package. Sheets must come first because they fill the strings, the styles,
  // the formula flag and the drawing list; the parts after them just read these. Needs at least
  // one sheet, which writeXlsx sees to.
  void run() {
    const Workbook& b = book;
    // The total is summed before writing starts so that progress reports have a fixed end value.
    for (int i = 1; i <= b.sheetCount(); ++i) totalRows += int64_t(b.sheet(i).rows().size());
    for (int i = 1; i <= b.sheetCount(); ++i) writeSheet(i, b.sheet(i));
    int n = b.sheetCount();
    zip.add(QStringLiteral("xl/sharedStrings.xml"), QByteArray::fromStdString(strings.xml()));
    zip.add(QStringLiteral("xl/styles.xml"), QByteArray::fromStdString(styles.xml()));

    std::string wb = kXmlHead;
    wb += "<workbook xmlns=\"";
    wb += kMain;
    wb += "\" xmlns:r=\"";
    wb += kRel;
    wb += "\">";
    if (b.date1904()) wb += "<workbookPr date1904=\"1\"/>";
    // The active tab counts from 0 here. The clamp brings a sheet number outside 1..n into range,
    // and its bounds are valid only if n is at least 1.
    wb += "<bookViews><workbookView activeTab=\"" + std::to_string(std::clamp(b.activeSheet(), 1, n) - 1) + "\"/></bookViews>";
    wb += "<sheets>";
    for (int i = 1; i <= n; ++i) {
      wb += "<sheet name=\"" + esc(b.sheet(i).name()) + "\" sheetId=\"" + std::to_string(i) + "\"";
      if (b.sheet(i).hidden()) wb += " state=\"hidden\"";
      // Sheet i uses relationship rId i; the same numbering is repeated when the workbook's .rels
      // part is built below.
      wb += " r:id=\"rId" + std::to_string(i) + "\"/>";
    }
    wb += "</sheets>";
    std::string names;
    for (int i = 1; i <= n; ++i) {
      const PageSetup& ps = b.sheet(i).pageSetup();
      std::string q = quoteSheet(b.sheet(i).name());
      std::vector<std::string> parts;
      // Repeated titles are stored as a built-in defined name of the sheet. A last column or row
      // below the first is raised to it, so columns 1 to 2 and row 1 of Data give
      // 'Data'!$A:$B,'Data'!$1:$1.
      if (ps.titleColFirst > 0)
        parts.push_back(q + "!$" + columnName(ps.titleColFirst).toStdString() + ":$" +
                        columnName(std::max(ps.titleColFirst, ps.titleColLast)).toStdString());
      if (ps.titleRowFirst > 0)
        parts.push_back(q + "!$" + std::to_string(ps.titleRowFirst) + ":$" +
                        std::to_string(std::max(ps.titleRowFirst, ps.titleRowLast)));
      if (parts.empty()) continue;
      std::string f;
      for (const std::string& p : parts) f += (f.empty() ? "" : ",") + p;
      // localSheetId is the sheet's position counted from 0, unlike sheetId, which starts at 1.
      names += "<definedName name=\"_xlnm.Print_Titles\" localSheetId=\"" + std::to_string(i - 1) + "\">" +
               esc(QString::fromStdString(f), false) + "</definedName>";
    }
    for (const DefinedName& d : b.definedNames()) {
      names += "<definedName name=\"" + esc(d.name) + "\"";
      // A sheetIndex of 0 leaves the name valid for the whole workbook.
      if (d.sheetIndex > 0) names += " localSheetId=\"" + std::to_string(d.sheetIndex - 1) + "\"";
      names += ">" + esc(d.formula, false) + "</definedName>";
    }
    if (!names.empty()) wb += "<definedNames>" + names + "</definedNames>";
    wb += "<calcPr calcId=\"191029\"";
    // Makes the reader recalculate on opening, so results don't depend on the stored values.
    if (hasFormulas) wb += " fullCalcOnLoad=\"1\"";
    wb += "/></workbook>";
    zip.add(QStringLiteral("xl/workbook.xml"), QByteArray::fromStdString(wb));

    std::string rels = std::string(kXmlHead) + "<Relationships xmlns=\"" + kPkgRel + "\">";
    for (int i = 1; i <= n; ++i)
      rels += "<Relationship Id=\"rId" + std::to_string(i) +
              "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
              "Target=\"worksheets/sheet" +
              std::to_string(i) + ".xml\"/>";
    // Styles and shared strings take the ids after the sheets: with 3 sheets they are rId4 and
    // rId5, so they can't collide with a sheet's id.
    rels += "<Relationship Id=\"rId" + std::to_string(n + 1) +
            "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" Target=\"styles.xml\"/>";
    rels += "<Relationship Id=\"rId" + std::to_string(n + 2) +
            "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings\" "
            "Target=\"sharedStrings.xml\"/>";
    rels += "</Relationships>";
    zip.add(QStringLiteral("xl/_rels/workbook.xml.rels"), QByteArray::fromStdString(rels));

    // The entry point of the package: a reader starts here to find the workbook part.
    zip.add(QStringLiteral("_rels/.rels"),
            QByteArray::fromStdString(std::string(kXmlHead) + "<Relationships xmlns=\"" + kPkgRel +
                                      "\"><Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/"
                                      "officeDocument/2006/relationships/officeDocument\" Target=\"xl/workbook.xml\"/>"
                                      "</Relationships>"));

    std::string ct = std::string(kXmlHead) +
                     "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                     "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                     "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                     "<Default Extension=\"png\" ContentType=\"image/png\"/>"
                     "<Default Extension=\"jpeg\" ContentType=\"image/jpeg\"/>"
                     "<Default Extension=\"gif\" ContentType=\"image/gif\"/>"
                     "<Default Extension=\"bmp\" ContentType=\"image/bmp\"/>"
                     "<Override PartName=\"/xl/workbook.xml\" "
                     "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
                     "<Override PartName=\"/xl/styles.xml\" "
                     "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
                     "<Override PartName=\"/xl/sharedStrings.xml\" "
                     "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml\"/>";
    for (int i = 1; i <= n; ++i)
      ct += "<Override PartName=\"/xl/worksheets/sheet" + std::to_string(i) +
            ".xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>";
    // Drawings have the plain extension xml, whose default type is too general, so each is named
    // with its own type.
    for (const std::string& o : contentOverrides) ct += o;
    ct += "</Types>";
    zip.add(QStringLiteral("[Content_Types].xml"), QByteArray::fromStdString(ct));
    // Comes after the last part has been added, since parts added later would miss the finished
    // package.
    zip.commit();
    // Reports the end even if the row count isn't a multiple of 5000, or if there were no rows.
    if (progress) progress(totalRows, totalRows);
  }
};

}  // namespace

// Writes the workbook to `path`. A valid file needs at least one sheet, so an empty workbook is
// replaced by a local one with a single sheet, and the caller's book stays unchanged.
void writeXlsx(const Workbook& book, const QString& path, const Progress& progress) {
  // Declared before the Writer, which keeps a reference to the workbook it is given, so that the
  // placeholder is destroyed after it.
  Workbook placeholder;
  const Workbook* use = nullptr;
  if (book.sheetCount() == 0) {
    placeholder.addSheet();
    use = &placeholder;
  }
  Writer w(use ? *use : book, path, progress);
  w.run();
}

}  // namespace orve::xlsx
