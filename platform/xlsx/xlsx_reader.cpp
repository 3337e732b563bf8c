// The .xlsx reader. Parts are found through the package's relationships, not by fixed names,
// and elements by their local names, so files of other programs (with namespace prefixes,
// inline strings, shared formulas, theme colours) read as well as our own.
//
// Memory stays bounded whatever the file: sheets and shared strings are pulled through a stream
// parser straight from the unpacking (never a tree of a whole sheet), rows keep only the cells
// they have, and the read counts unpacked bytes, cells and text against ReadLimits. The small
// parts (workbook, styles, relationships, drawings) are read as trees, each under a size cap.
// Nothing here recurses over the file's nesting.
#include <QHash>
#include <QMutex>
#include <charconv>
#include <map>
#include <set>
#include <new>
#include <pugixml.hpp>

#include "platform/core/error.h"
#include "platform/xlsx/xmlnames.h"
#include "platform/xlsx/io.h"
#include "platform/xlsx/numbers.h"
#include "platform/xlsx/xmlpull.h"
#include "platform/xlsx/zipio.h"

namespace orve::xlsx {
namespace {

using xml::child;
using xml::is;
using xml::localName;

// Visits the direct child elements with this local name; text and comment nodes fail the type
// test. A null node has no first child, so children(child(root, "fonts"), ...) simply does nothing
// when the section is absent. The next sibling is taken after f returns, so f must not remove the
// node it is given.
template <typename F>
void children(const pugi::xml_node& n, const char* name, F f) {
  for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling())
    if (c.type() == pugi::node_element && is(c, name)) f(c);
}

// An attribute by local name ("r:id" is found as "id" with a prefix).
pugi::xml_attribute attr(const pugi::xml_node& n, const char* name, bool prefixed = false) {
  for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute()) {
    const char* s = a.name();
    const char* c = std::strrchr(s, ':');
    // With `prefixed` a bare "id" is passed over, and without it "r:id" is, because the whole name
    // is compared.
    if (prefixed ? (c && std::strcmp(c + 1, name) == 0) : std::strcmp(s, name) == 0) return a;
  }
  // The empty attribute reads as "" through value(), so callers use the result without testing it
  // first.
  return {};
}

QString qs(const char* s) { return QString::fromUtf8(s); }

// ---- the stream parser's side ----

bool hasAttr(const XmlPull& x, std::string_view name) { return x.attribute(name) != nullptr; }
// Returns a view into the parser's own string, not a copy. A missing attribute and an empty one
// look the same here; hasAttr tells them apart.
std::string_view sattr(const XmlPull& x, std::string_view name, bool prefixed = false) {
  const std::string* v = x.attribute(name, prefixed);
  return v ? std::string_view(*v) : std::string_view();
}
QString qattr(const XmlPull& x, std::string_view name, bool prefixed = false) {
  std::string_view v = sattr(x, name, prefixed);
  return QString::fromUtf8(v.data(), qsizetype(v.size()));
}
// Strips the four white-space characters of XML from both ends without allocating; the result
// still points into the caller's text.
std::string_view trimmed(std::string_view v) {
  while (!v.empty() && (v.front() == ' ' || v.front() == '\t' || v.front() == '\n' || v.front() == '\r')) v.remove_prefix(1);
  while (!v.empty() && (v.back() == ' ' || v.back() == '\t' || v.back() == '\n' || v.back() == '\r')) v.remove_suffix(1);
  return v;
}
// "1", "true" are true, as the format's booleans (and pugixml's) read.
bool sbool(const XmlPull& x, std::string_view name, bool fallback = false) {
  // Looks at the first character alone. An empty value counts as missing and gives the fallback,
  // while "0" is false even where the fallback is true.
  std::string_view v = sattr(x, name);
  if (v.empty()) return fallback;
  char c = v[0];
  return c == '1' || c == 't' || c == 'T' || c == 'y' || c == 'Y';
}
double sdouble(const XmlPull& x, std::string_view name, double fallback = 0) {
  if (!hasAttr(x, name)) return fallback;
  return parseDouble(trimmed(sattr(x, name)), fallback);
}
int sint(const XmlPull& x, std::string_view name, int fallback = 0) {
  if (!hasAttr(x, name)) return fallback;
  std::string_view v = trimmed(sattr(x, name));
  int i = 0;
  auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), i);
  // The integer is taken when it uses up the whole text. "12.0" stops at the point and
  // "5000000000" overflows an int, so both go on to the parse as a double, where the clamp to two
  // thousand million keeps the cast within an int.
  if (ec == std::errc() && p == v.data() + v.size()) return i;
  return int(std::clamp(parseDouble(v, 0), -2e9, 2e9));
}
// The column of a cell reference ("XFD7" is 16384); 0 when it names none.
int columnOf(std::string_view ref) {
  int col = 0;
  size_t i = 0;
  // Letters are digits of base 26 running from 1 to 26: "AB12" gives 1 * 26 + 2 = 28. The loop
  // admits a fourth letter so that "ABCD1" ends with i at 4 and is refused, rather than being read
  // as "ABC".
  for (; i < ref.size() && i < 4; ++i) {
    char c = ref[i];
    if (c >= 'a' && c <= 'z') c = char(c - 32);
    if (c < 'A' || c > 'Z') break;
    col = col * 26 + (c - 'A' + 1);
  }
  return i >= 1 && i <= 3 && col <= kMaxColumns ? col : 0;
}
// A tree attribute's figure, read without the process locale.
double tdouble(const pugi::xml_attribute& a, double fallback = 0) {
  return a ? parseDouble(std::string_view(a.value()), fallback) : fallback;
}

// Text of the format: "_x000D_" escapes back to characters.
QString unescape(const QString& s) {
  // Text without the marker is returned as it came, which spares most strings the character by
  // character copy.
  if (!s.contains(QLatin1String("_x"))) return s;
  QString out;
  for (int i = 0; i < s.size(); ++i) {
    // An escape takes seven characters, from s[i] to s[i + 6], hence the length test before any of
    // them is read.
    if (s[i] == QLatin1Char('_') && i + 6 < s.size() && s[i + 1] == QLatin1Char('x') && s[i + 6] == QLatin1Char('_')) {
      bool ok = false;
      int code = s.mid(i + 2, 4).toInt(&ok, 16);
      if (ok) {
        out += QChar(code);
        // Six here and one from the loop step over the whole escape. What was written is not
        // scanned again, so "_x005F_x000D_" becomes the literal text "_x000D_" and not a carriage
        // return.
        i += 6;
        continue;
      }
    }
    out += s[i];
  }
  return out;
}

// Guards g_limits, which is copied in and out whole under the lock, so a reader in another thread
// does not see a half-written set.
QMutex g_limitsMutex;
ReadLimits g_limits;

// A part read whole into a tree, under the cap of such parts.
pugi::xml_document parse(const ZipReader& z, const QString& name, const QString& file) {
  // A free function has no Reader to ask, so the cap comes from the shared limits at each call.
  const int64_t cap = readLimits().treePartBytes;
  QByteArray b = z.read(name, cap);
  pugi::xml_document doc;
  // parse_ws_pcdata_single keeps a text of blanks when it is the sole child of its element;
  // parse_default alone would drop it. load_buffer works on its own copy, so `b` may go when the
  // function returns.
  pugi::xml_parse_result r = doc.load_buffer(b.constData(), size_t(b.size()), pugi::parse_default | pugi::parse_ws_pcdata_single);
  // Tested ahead of the general failure, so that running out of memory is not reported as a
  // damaged part.
  if (r.status == pugi::status_out_of_memory) z.throwTooBig(QStringLiteral("не хватило памяти"));
  if (!r) throw Error(QStringLiteral("Повреждена часть книги ") + name, file);
  return doc;
}

// "worksheets/sheet1.xml" relative to "xl/workbook.xml" → "xl/worksheets/sheet1.xml".
QString resolveTarget(const QString& from, const QString& target) {
  // A leading slash means the root of the package, and names inside the archive carry none, so it
  // is cut off.
  if (target.startsWith(QLatin1Char('/'))) return target.mid(1);
  QStringList parts = from.split(QLatin1Char('/'));
  // Dropping the file name leaves the folder the target is relative to. From
  // "xl/drawings/drawing1.xml", "../media/image1.png" goes from "xl/drawings" up to "xl" and ends
  // as "xl/media/image1.png". An empty `from` leaves no folder, so the target counts from the
  // root.
  parts.removeLast();
  for (const QString& p : target.split(QLatin1Char('/'))) {
    if (p == QLatin1String("..")) {
      // A ".." above the root is ignored, so the result cannot climb out of the package.
      if (!parts.isEmpty()) parts.removeLast();
    } else if (p != QLatin1String(".") && !p.isEmpty()) {
      parts << p;
    }
  }
  return parts.join(QLatin1Char('/'));
}

QString relsOf(const QString& part) {
  // "xl/workbook.xml" gives "xl/_rels/workbook.xml.rels". With no slash the index is -1 and the
  // folder is empty, so an empty part gives "_rels/.rels", the relationships of the package
  // itself.
  int slash = part.lastIndexOf(QLatin1Char('/'));
  return part.left(slash + 1) + QStringLiteral("_rels/") + part.mid(slash + 1) + QStringLiteral(".rels");
}

// One relationship, with its target already resolved to a part name. The type is a full URI whose
// beginning differs between variants of the format, so callers compare its ending, such as
// "/styles".
struct Rel {
  QString type;
  QString target;
};

std::map<QString, Rel> readRels(const ZipReader& z, const QString& part, const QString& file) {
  std::map<QString, Rel> out;
  QString name = relsOf(part);
  // A part with no relationships has no such file; that is normal and gives an empty map.
  if (!z.has(name)) return out;
  pugi::xml_document doc = parse(z, name, file);
  children(doc.document_element(), "Relationship", [&](pugi::xml_node r) {
    QString mode = qs(r.attribute("TargetMode").value());
    // An external target is an address outside the package, not a part, so resolving it as a path
    // would be meaningless.
    if (mode == QLatin1String("External")) return;
    // When an id occurs twice the later entry replaces the earlier one.
    out[qs(r.attribute("Id").value())] = Rel{qs(r.attribute("Type").value()), resolveTarget(part, qs(r.attribute("Target").value()))};
  });
  return out;
}

// The first form present decides, in the order rgb, indexed, theme. A missing node gives the
// automatic colour, so callers pass child(...) unchecked.
Color readColor(const pugi::xml_node& n) {
  if (!n) return Color::automatic();
  if (auto a = n.attribute("rgb")) {
    QString v = qs(a.value());
    bool ok = false;
    // Taking the last six digits drops the leading alpha: "FF336699" is read as 336699, and so is
    // a value written without alpha.
    uint32_t rgb = v.right(6).toUInt(&ok, 16);
    return ok ? Color::fromRgb(rgb) : Color::automatic();
  }
  if (auto a = n.attribute("indexed")) {
    int i = a.as_int();
    // File indexes 8 to 63 become 1 to 56. Indexes 0 to 7 repeat the first eight colours, so 2 and
    // 10 both give 3.
    if (i >= 8 && i <= 63) return Color::fromIndex(i - 7);
    if (i >= 0 && i < 8) return Color::fromIndex(i + 1);
    return Color::automatic();  // 64, 65: system colours
  }
  if (auto a = n.attribute("theme")) {
    Color c;
    // A theme colour is kept as its index and tint, not worked out to RGB here.
    c.kind = Color::Kind::Theme;
    c.index = a.as_int();
    c.tint = tdouble(n.attribute("tint"));
    return c;
  }
  return Color::automatic();
}

bool flag(const pugi::xml_node& n, const char* name) {
  pugi::xml_node c = child(n, name);
  if (!c) return false;
  auto v = c.attribute("val");
  // The element alone means true, as in <b/>; <b val="0"/> turns it off, and a missing element is
  // false.
  return !v || v.as_bool();
}

Font readFont(const pugi::xml_node& f, const Font& base) {
  // The base supplies just the name and the size when the element lacks them. Bold, italic,
  // strike, shadow, underline and colour are set anew below, so a missing element switches them
  // off rather than inheriting them.
  Font font = base;
  font.bold = flag(f, "b");
  font.italic = flag(f, "i");
  font.strike = flag(f, "strike");
  font.shadow = flag(f, "shadow");
  font.underline = Underline::None;
  if (pugi::xml_node u = child(f, "u")) {
    QString v = qs(u.attribute("val").value());
    // <u/> without a value, or with an unknown one, is a single underline.
    font.underline = v == QLatin1String("double")             ? Underline::Double
                     : v == QLatin1String("singleAccounting") ? Underline::SingleAccounting
                     : v == QLatin1String("doubleAccounting") ? Underline::DoubleAccounting
                     : v == QLatin1String("none")             ? Underline::None
                                                               : Underline::Single;
  }
  if (pugi::xml_node s = child(f, "sz")) font.size = tdouble(s.attribute("val"), font.size);
  if (pugi::xml_node n = child(f, "name")) font.name = qs(n.attribute("val").value());
  // Fonts of the styles call the element "name" and fonts of text runs call it "rFont"; this
  // function serves both.
  if (pugi::xml_node n = child(f, "rFont")) font.name = qs(n.attribute("val").value());
  font.color = readColor(child(f, "color"));
  return font;
}

BorderLine readLine(const pugi::xml_node& n) {
  BorderLine l;
  if (!n) return l;
  l.style = lineStyleFromName(qs(n.attribute("style").value()));
  l.color = readColor(child(n, "color"));
  return l;
}

HAlign hAlign(const QString& s) {
  static const std::pair<const char*, HAlign> m[] = {{"left", HAlign::Left},       {"center", HAlign::Center},
                                                     {"right", HAlign::Right},     {"fill", HAlign::Fill},
                                                     {"justify", HAlign::Justify}, {"centerContinuous", HAlign::CenterContinuous},
                                                     {"distributed", HAlign::Distributed}};
  for (auto& [n, v] : m)
    if (s == QLatin1String(n)) return v;
  // A missing or unknown value ends here too, as General is the default of the format.
  return HAlign::General;
}

VAlign vAlign(const QString& s) {
  static const std::pair<const char*, VAlign> m[] = {{"top", VAlign::Top},
                                                     {"center", VAlign::Center},
                                                     {"justify", VAlign::Justify},
                                                     {"distributed", VAlign::Distributed}};
  for (auto& [n, v] : m)
    if (s == QLatin1String(n)) return v;
  // Cells sit at the bottom unless told otherwise, so missing and unknown values mean Bottom.
  return VAlign::Bottom;
}

int orientationOf(int rot) {
  // 255 marks stacked letters and must be caught first, or the last line would turn it into -165.
  if (rot == 255) return 255;
  if (rot <= 90) return rot;
  // Values above 90 stand for downward angles: 135 becomes -45 and 180 becomes -90.
  return 90 - rot;
}

// A shared string as the cells that show it take it: its text and, for rich text, its runs,
// which every such cell shares rather than copies.
using Shared = Cell;

// Reads one book once. run() fills the tables of styles and shared strings, then the sheets that
// index into them, and finally moves the book out, so a Reader is of no use after that. The three
// running totals span the whole file, not one sheet.
class Reader {
 public:
  Reader(const QString& path, const Progress& progress)
      : file_(path), zip_(path), progress_(progress), limits_(readLimits()) {
    // Set before run() opens any part, so the whole read falls under the limit on unpacked bytes.
    zip_.setInflateLimit(limits_.inflatedBytes);
  }

  Workbook run() {
    // The usual name serves as a fallback when the package's relationships name no main part.
    QString main = QStringLiteral("xl/workbook.xml");
    for (auto& [id, rel] : readRels(zip_, QString(), file_))
      if (rel.type.endsWith(QLatin1String("/officeDocument"))) main = rel.target;
    if (!zip_.has(main)) throw Error(QStringLiteral("Файл не является книгой Excel (.xlsx)"), file_);
    pugi::xml_document wb = parse(zip_, main, file_);
    pugi::xml_node root = wb.document_element();
    // Must come before the sheets, since readRows takes the date system at the start of each one.
    if (pugi::xml_node pr = child(root, "workbookPr")) book_.setDate1904(pr.attribute("date1904").as_bool());
    auto rels = readRels(zip_, main, file_);
    // Both tables have to be complete before a sheet is read: cells refer to styles and strings by
    // position.
    for (auto& [id, rel] : rels) {
      if (rel.type.endsWith(QLatin1String("/styles"))) readStyles(rel.target);
      else if (rel.type.endsWith(QLatin1String("/sharedStrings"))) readStrings(rel.target);
    }
    // A book without cell formats still gets an entry for format 0, the default style.
    if (xfs_.empty()) xfs_.push_back(0);
    struct Entry {
      QString name, target;
      bool hidden;
    };
    std::vector<Entry> sheets;
    children(child(root, "sheets"), "sheet", [&](pugi::xml_node s) {
      // Tested before the entry is added, so exactly limits_.sheets entries pass and the next one
      // stops the read.
      if (int64_t(sheets.size()) >= limits_.sheets)
        zip_.throwTooBig(QStringLiteral("больше %1 листов").arg(limits_.sheets));
      countCells(1);
      QString rid = qs(attr(s, "id", true).value());
      auto it = rels.find(rid);
      // Leaves the lambda for this entry alone; the walk goes on with the next sheet.
      if (it == rels.end()) return;
      QString state = qs(s.attribute("state").value());
      sheets.push_back({qs(s.attribute("name").value()), it->second.target, state == QLatin1String("hidden") || state == QLatin1String("veryHidden")});
    });
    int done = 0;
    std::set<QString> read;  // a part is one sheet, however many entries point to it
    for (const Entry& e : sheets) {
      // Reports the sheets finished so far, before this one is read; the call after the defined
      // names reports the full count.
      if (progress_) progress_(done++, int64_t(sheets.size()));
      QString name = e.name;
      // A name that is invalid or already taken in this book is replaced by an empty one, so the
      // sheet and its content are kept.
      if (!Workbook::validSheetName(name) || book_.indexOf(name)) name = QString();
      Sheet& sh = book_.addSheet(name);
      sh.setHidden(e.hidden);
      // A second entry for the same part still adds a sheet, but an empty one; this stops a small
      // file from unpacking one large sheet many times over.
      if (zip_.has(e.target) && read.insert(e.target).second) readSheet(sh, e.target);
    }
    // activeTab counts from 0 and the book from 1. The inner max keeps the upper bound at 1 or
    // more even for a book without sheets, as clamp needs its bounds in order.
    if (pugi::xml_node bv = child(child(root, "bookViews"), "workbookView"))
      book_.setActiveSheet(std::clamp(bv.attribute("activeTab").as_int() + 1, 1, std::max(1, book_.sheetCount())));
    // Read after the sheets because print titles are stored in the page setup of a sheet that must
    // exist by now.
    children(child(root, "definedNames"), "definedName", [&](pugi::xml_node d) {
      DefinedName n;
      n.name = qs(d.attribute("name").value());
      n.formula = qs(d.text().get());
      // localSheetId counts from 0, so it is moved up by one, which leaves 0 free to mean a name
      // of the whole book.
      n.sheetIndex = d.attribute("localSheetId") ? d.attribute("localSheetId").as_int() + 1 : 0;
      // Print titles of an existing sheet go to its page setup and not into the list of names; any
      // other name is kept as it stands.
      if (n.name == QLatin1String("_xlnm.Print_Titles") && n.sheetIndex >= 1 && n.sheetIndex <= book_.sheetCount()) {
        readPrintTitles(book_.sheet(n.sheetIndex).pageSetup(), n.formula);
        return;
      }
      book_.definedNames().push_back(n);
    });
    if (progress_) progress_(int64_t(sheets.size()), int64_t(sheets.size()));
    // book_ is a member, so a plain return would copy it.
    return std::move(book_);
  }

 private:
  // ---- the caps ----
  void countCells(int64_t n) {
    // Besides cells this counts sheets, fonts, fills, borders, formats, strings, runs, columns and
    // pictures, so a file cannot get round the cap with a mass of small records of another kind.
    cells_ += n;
    if (cells_ > limits_.cells) zip_.throwTooBig(QStringLiteral("больше %1 ячеек").arg(limits_.cells));
  }
  void countHeld(int64_t bytes) {
    // An estimate of the memory the cells keep, built from the Held sizes. The shift by 20 turns
    // bytes into megabytes for the message.
    held_ += bytes;
    if (held_ > limits_.heldBytes) zip_.throwTooBig(QStringLiteral("ячейкам нужно больше %1 МБ памяти").arg(limits_.heldBytes >> 20));
  }
  void countText(int64_t n) {
    // n may be negative: readRows first charges an estimate for a shared formula and then corrects
    // it by the difference.
    text_ += n;
    if (text_ > limits_.textChars) zip_.throwTooBig(QStringLiteral("больше %1 знаков текста").arg(limits_.textChars));
  }

  // The end of a streamed part: a failed unpacking first, then a cap the parser met, then its
  // own complaint.
  void finish(const XmlPull& x, const ZipPart& part, const QString& name) {
    // A failed unpacking cuts the stream short, which the parser would see as broken XML; checking
    // the part first reports the real cause.
    part.check();
    overCap(x);
    if (x.hasError()) throw Error(QStringLiteral("Повреждена часть книги ") + name, file_);
  }
  void overCap(const XmlPull& x) {
    // The cases have no break because each relies on throwTooBig throwing and not coming back.
    switch (x.failure()) {
      case XmlPull::Failure::TooDeep:
        zip_.throwTooBig(QStringLiteral("больше %1 вложенных элементов").arg(x.maxDepth()));
      case XmlPull::Failure::TokenTooLong:
        zip_.throwTooBig(QStringLiteral("элемент больше %1 МБ").arg(x.maxToken() >> 20));
      case XmlPull::Failure::TextTooLong:
        zip_.throwTooBig(QStringLiteral("больше %1 знаков текста").arg(limits_.textChars));
      case XmlPull::Failure::OutOfMemory:
        zip_.throwTooBig(QStringLiteral("не хватило памяти"));
      default:
        break;
    }
  }
  // A streamed part under the caps of one read.
  std::unique_ptr<XmlPull> pull(QIODevice* dev) const {
    // The parser holds a plain pointer to the device, which must outlive it. Callers declare the
    // device first, so it is destroyed last.
    return std::make_unique<XmlPull>(dev, limits_.depth, limits_.tokenBytes);
  }
  // An element's text counted against what is left of the text cap, never held whole past it.
  QString text(XmlPull& x) {
    // The parser is told how much of the cap remains: with a cap of 1000 and 990 characters used,
    // it may take 10 more. Reading the text also consumes the element, so callers do not skip it
    // afterwards.
    QString t = x.readElementText(limits_.textChars - text_);
    overCap(x);
    countText(t.size());
    return t;
  }

  // The tables are read in order of dependence: number formats, fonts, fills and borders first,
  // then the cell formats, which name them by id or position. Each font, fill and border element
  // adds an entry even when empty, or later positions would shift.
  void readStyles(const QString& part) {
    pugi::xml_document doc = parse(zip_, part, file_);
    pugi::xml_node root = doc.document_element();
    std::map<int, QString> numFmts;
    children(child(root, "numFmts"), "numFmt", [&](pugi::xml_node n) {
      numFmts[n.attribute("numFmtId").as_int()] = qs(n.attribute("formatCode").value());
    });
    std::vector<Font> fonts;
    children(child(root, "fonts"), "font", [&](pugi::xml_node f) {
      countCells(1);
      fonts.push_back(readFont(f, Font{}));
    });
    std::vector<Fill> fills;
    children(child(root, "fills"), "fill", [&](pugi::xml_node f) {
      countCells(1);
      Fill fill;
      if (pugi::xml_node p = child(f, "patternFill")) {
        // A pattern fill without a type is none. A fill of another kind keeps the default Fill but
        // still takes its place in the table.
        fill.pattern = p.attribute("patternType") ? qs(p.attribute("patternType").value()) : QStringLiteral("none");
        fill.foreground = readColor(child(p, "fgColor"));
        fill.background = readColor(child(p, "bgColor"));
      }
      fills.push_back(fill);
    });
    std::vector<Border> borders;
    children(child(root, "borders"), "border", [&](pugi::xml_node b) {
      countCells(1);
      Border br;
      br.left = readLine(child(b, "left"));
      // Some files name the sides "start" and "end"; these are used when "left" or "right" is
      // absent.
      if (!child(b, "left")) br.left = readLine(child(b, "start"));
      br.right = readLine(child(b, "right"));
      if (!child(b, "right")) br.right = readLine(child(b, "end"));
      br.top = readLine(child(b, "top"));
      br.bottom = readLine(child(b, "bottom"));
      br.diagonal = readLine(child(b, "diagonal"));
      br.diagonalUp = b.attribute("diagonalUp").as_bool();
      br.diagonalDown = b.attribute("diagonalDown").as_bool();
      borders.push_back(br);
    });
    bool first = true;
    children(child(root, "cellXfs"), "xf", [&](pugi::xml_node x) {
      countCells(1);
      CellStyle s;
      int fmt = x.attribute("numFmtId").as_int();
      auto nf = numFmts.find(fmt);
      // A code defined in the file wins over the built-in one with the same number.
      s.numberFormat = nf != numFmts.end() ? nf->second : builtinNumberFormat(fmt);
      // The General format is held as an empty string, so both spellings compare equal later.
      if (s.numberFormat.compare(QLatin1String("General"), Qt::CaseInsensitive) == 0) s.numberFormat.clear();
      size_t fi = x.attribute("fontId").as_uint(), fl = x.attribute("fillId").as_uint(), bi = x.attribute("borderId").as_uint();
      // A position outside its table leaves the default font, fill or border in place.
      if (fi < fonts.size()) s.font = fonts[fi];
      if (fl < fills.size()) s.fill = fills[fl];
      if (bi < borders.size()) s.border = borders[bi];
      if (pugi::xml_node a = child(x, "alignment")) {
        s.alignment.horizontal = hAlign(qs(a.attribute("horizontal").value()));
        s.alignment.vertical = vAlign(qs(a.attribute("vertical").value()));
        s.alignment.wrap = a.attribute("wrapText").as_bool();
        s.alignment.shrinkToFit = a.attribute("shrinkToFit").as_bool();
        s.alignment.orientation = orientationOf(a.attribute("textRotation").as_int());
        s.alignment.indent = a.attribute("indent").as_int();
      }
      if (pugi::xml_node p = child(x, "protection")) {
        // Cells are locked unless the file says otherwise, so a protection element without this
        // attribute means true.
        s.locked = p.attribute("locked").as_bool(true);
        s.hidden = p.attribute("hidden").as_bool(false);
      }
      if (first) {
        // The first format becomes the default of the book and is style 0. The others are
        // interned, so equal formats may share a number; xfs_ therefore gets one entry per xf to
        // translate file positions into book styles.
        book_.styles().setDefaults(s);
        xfs_.push_back(0);
        first = false;
      } else {
        xfs_.push_back(book_.styles().intern(s));
      }
    });
  }

  // The text of an <si> or <is> element: its <t>, or the <t> of its runs; phonetic runs left
  // out. `runs` (when given) gets the runs with their fonts.
  QString readRichText(XmlPull& x, std::vector<RichRun>* runs) {
    QString all;
    // The parser stands on <si> or <is>, and the loop ends with that element. Each branch must
    // consume its child whole, by text() or by skipping, or the walk would descend into it.
    while (x.readNextStartElement()) {
      if (x.is("t")) {
        all += unescape(text(x));
      } else if (x.is("r")) {
        countCells(1);
        RichRun run;
        while (x.readNextStartElement()) {
          if (x.is("t")) run.text += unescape(text(x));
          else if (x.is("rPr") && runs) run.font = readRunFont(x);
          else x.skipCurrentElement();
        }
        all += run.text;
        // A plain <t> adds no run, so an empty list tells the caller that the text is unformatted.
        if (runs) runs->push_back(std::move(run));
      } else {
        x.skipCurrentElement();
      }
    }
    return all;
  }

  // A run's font: its elements copied into a small tree, read as the fonts of the styles are.
  Font readRunFont(XmlPull& x) {
    // readFont works on tree nodes, so the run's settings are rebuilt as a small tree instead of
    // having a second font reader for the stream. One level is enough, as each setting is an
    // element with attributes.
    pugi::xml_document d;
    pugi::xml_node pr = d.append_child("rPr");
    while (x.readNextStartElement()) {
      pugi::xml_node c = pr.append_child(std::string(x.name()).c_str());
      // Attributes are copied before the skip, which moves the parser off this element.
      for (const auto& [k, v] : x.attributes()) c.append_attribute(k.c_str()).set_value(v.c_str());
      x.skipCurrentElement();
    }
    // A run that names no font or size takes those of the book's default font.
    return readFont(pr, book_.styles().defaults().font);
  }

  void readStrings(const QString& part) {
    std::unique_ptr<ZipPart> dev = zip_.open(part);
    std::unique_ptr<XmlPull> px = pull(dev.get());
    XmlPull& x = *px;
    // Steps into the root element; the inner loop then walks its children.
    if (x.readNextStartElement()) {
      while (x.readNextStartElement()) {
        if (!x.is("si")) {
          x.skipCurrentElement();
          continue;
        }
        countCells(1);
        std::vector<RichRun> runs;
        Shared s;
        s.value = readRichText(x, &runs);
        countHeld(Held::cell + Held::text(s.value.text()));
        bool rich = false;
        // Runs matter when there are several or when one has a font; a lone run without a font is
        // just plain text.
        for (const RichRun& r : runs) rich = rich || r.font.has_value() || runs.size() > 1;
        if (rich) {
          countHeld(2 * Held::block);
          // The runs are charged before the next statement moves them away.
          for (const RichRun& r : runs) countHeld(int64_t(sizeof(RichRun)) + Held::text(r.text));
          s.setRich(std::move(runs));
        }
        // An entry is added for an empty string too, because cells refer to strings by position.
        strings_.push_back(std::move(s));
      }
    }
    finish(x, *dev, part);
  }

  // A style number outside the table, or a negative one, falls back to the default style 0.
  uint32_t xf(int s) const { return s >= 0 && size_t(s) < xfs_.size() ? xfs_[size_t(s)] : 0; }

  void readSheet(Sheet& sh, const QString& part) {
    // The drawing waits until the sheet is read through, because picture sizes may depend on its
    // row heights and column widths. The inner block also releases the parser and the unpacking
    // before the drawing is opened.
    QString drawingId;
    {
      std::unique_ptr<ZipPart> dev = zip_.open(part);
      std::unique_ptr<XmlPull> px = pull(dev.get());
      XmlPull& x = *px;
      if (x.readNextStartElement()) {
        while (x.readNextStartElement()) {
          std::string_view n = x.name();
          // The branches down to "sheetPr" walk the children themselves up to the end of the
          // element. The last branch reads attributes only and then skips the content.
          if (n == "sheetData") readRows(x, sh);
          else if (n == "cols") readCols(x, sh);
          else if (n == "mergeCells") readMerges(x, sh);
          else if (n == "sheetViews") readViews(x, sh);
          else if (n == "headerFooter") readHeaderFooter(x, sh.pageSetup());
          else if (n == "sheetPr") {
            while (x.readNextStartElement()) {
              if (x.is("pageSetUpPr")) sh.pageSetup().fitToPages = sbool(x, "fitToPage");
              x.skipCurrentElement();
            }
          } else {
                if (n == "sheetFormatPr") {
              if (hasAttr(x, "defaultRowHeight")) sh.setDefaultRowHeight(sdouble(x, "defaultRowHeight"));
              // A default width given outright wins over the one based on a count of characters.
              if (hasAttr(x, "defaultColWidth")) sh.setDefaultColumnWidth(charsOf(sdouble(x, "defaultColWidth")));
              else if (hasAttr(x, "baseColWidth")) sh.setDefaultColumnWidth(sdouble(x, "baseColWidth") + 0.43);
            } else if (n == "printOptions") {
              PageSetup& ps = sh.pageSetup();
              ps.centerHorizontally = sbool(x, "horizontalCentered");
              ps.centerVertically = sbool(x, "verticalCentered");
              ps.printGridLines = sbool(x, "gridLines");
            } else if (n == "pageMargins") {
              PageSetup& ps = sh.pageSetup();
              // Margins are inches in the file and points here: the default 0.7 becomes 50.4.
              ps.leftMargin = sdouble(x, "left", 0.7) * 72;
              ps.rightMargin = sdouble(x, "right", 0.7) * 72;
              ps.topMargin = sdouble(x, "top", 0.75) * 72;
              ps.bottomMargin = sdouble(x, "bottom", 0.75) * 72;
              ps.headerMargin = sdouble(x, "header", 0.3) * 72;
              ps.footerMargin = sdouble(x, "footer", 0.3) * 72;
            } else if (n == "pageSetup") {
              PageSetup& ps = sh.pageSetup();
              std::string_view o = sattr(x, "orientation");
              ps.orientation = o == "landscape"  ? PageSetup::Orientation::Landscape
                               : o == "portrait" ? PageSetup::Orientation::Portrait
                                                                : PageSetup::Orientation::Default;
              ps.paperSize = sint(x, "paperSize", 0);
              ps.zoom = sint(x, "scale", 100);
              ps.fitWidth = sint(x, "fitToWidth", 1);
              ps.fitHeight = sint(x, "fitToHeight", 1);
            } else if (n == "drawing") {
              // Just the relationship id is kept here; it is resolved once the sheet's part is
              // closed.
              drawingId = qattr(x, "id", true);
            }
            x.skipCurrentElement();
          }
        }
      }
      finish(x, *dev, part);
    }
    if (!drawingId.isEmpty()) {
      auto rels = readRels(zip_, part, file_);
      auto it = rels.find(drawingId);
      // A drawing whose id or part cannot be found leaves the sheet without pictures and does not
      // fail the read.
      if (it != rels.end() && zip_.has(it->second.target)) readDrawing(sh, it->second.target);
    }
  }

  void readCols(XmlPull& x, Sheet& sh) {
    while (x.readNextStartElement()) {
      if (x.is("col")) {
        int lo = sint(x, "min"), hi = std::min(sint(x, "max"), kMaxColumns);
        // A run over the whole sheet, 1 to 16384, is cut to columns 1 to 1025, so one element does
        // not create thousands of columns.
        if (lo < 1 || hi - lo > 1024) hi = std::min(hi, lo + 1024);  // "whole sheet" column runs
        // the columns set, or (when more) those kept up to the last one set
        if (lo >= 1 && hi >= lo) countCells(std::max<int64_t>(hi - lo + 1, hi - int64_t(sh.columns().size())));
        double width = sdouble(x, "width");
        // A width attribute counts even when the file does not mark it as custom.
        bool setWidth = sbool(x, "customWidth") || hasAttr(x, "width");
        bool hidden = sbool(x, "hidden");
        uint32_t style = xf(sint(x, "style"));
        // The test i >= 1 ends the loop at once for a missing or bad "min", so such an element
        // changes nothing.
        for (int i = lo; i >= 1 && i <= hi; ++i) {
          Sheet::Column& col = sh.columnAt(i);
          if (setWidth) col.width = charsOf(width);
          col.hidden = hidden;
          col.style = style;
        }
      }
      x.skipCurrentElement();
    }
  }

  void readRows(XmlPull& x, Sheet& sh) {
    const bool d1904 = book_.date1904();
    struct SharedFormula {
      QString text;
      int row, col;
    };
    // Numbers of shared formulas are local to a sheet, so the map lives for one call.
    std::map<int, SharedFormula> sharedF;
    int rowNo = 0;
    while (x.readNextStartElement()) {
      if (!x.is("row")) {
        x.skipCurrentElement();
        continue;
      }
      // The row number is optional: after a row marked 5, one without a number is row 6.
      rowNo = hasAttr(x, "r") ? sint(x, "r") : rowNo + 1;
      if (rowNo < 1 || rowNo > kMaxRows) {
        x.skipCurrentElement();
        continue;
      }
      const bool height = sbool(x, "customHeight") && hasAttr(x, "ht"), hidden = sbool(x, "hidden");
      if ((height || hidden) && !sh.row(rowNo)) countCells(1);  // a row kept for its settings
      if (height) sh.setRowHeight(rowNo, sdouble(x, "ht"));
      if (hidden) sh.rowAt(rowNo).hidden = true;
      int colNo = 0;
      while (x.readNextStartElement()) {
        if (!x.is("c")) {
          x.skipCurrentElement();
          continue;
        }
        if (hasAttr(x, "r")) {
          // Only the letters of the reference are used; the row comes from the enclosing element.
          // A reference that names no column gives 0 and the cell is skipped.
          colNo = columnOf(sattr(x, "r"));
        } else {
          ++colNo;
        }
        if (colNo < 1 || colNo > kMaxColumns) {
          x.skipCurrentElement();
          continue;
        }
        uint32_t style = xf(sint(x, "s"));
        // Copied because reading the cell's children moves the parser on, while sattr gives a view
        // into the parser's data.
        const std::string t(sattr(x, "t"));
        QString vt, ft;
        std::string fType;
        bool hasV = false, hasF = false, hasIs = false;
        int fSi = 0;
        QString inlineText;
        while (x.readNextStartElement()) {
          std::string_view n = x.name();
          if (n == "v") {
            vt = text(x);
            hasV = true;
          } else if (n == "f") {
            // The attributes of <f> are read before its text, as reading the text leaves the start
            // tag behind.
            fType = sattr(x, "t");
            fSi = sint(x, "si");
            ft = text(x);
            hasF = true;
          } else if (n == "is") {
            // No list is passed, so the runs of an inline string are joined to plain text and
            // their fonts are dropped.
            inlineText = readRichText(x, nullptr);
            hasIs = true;
          } else {
            x.skipCurrentElement();
          }
        }
        // Charged before the cell is created. A cell with a style and no value is created as well.
        countCells(1);
        Cell& cell = sh.at(rowNo, colNo);
        cell.style = style;
        if (t == "s") {
          // a shared string without a valid number is an empty cell, never string 0
          bool ok = false;
          int i = vt.trimmed().toInt(&ok);
          if (hasV && ok && i >= 0 && size_t(i) < strings_.size()) {
            // Takes the whole cell over, rich text included, and with it the style of the stored
            // one, so this cell's own style is put back next.
            cell = strings_[size_t(i)];
            cell.style = style;
          }
        } else if (t == "inlineStr") {
          if (hasIs) cell.value = inlineText;
        } else if (t == "str") {
          if (hasV) cell.value = unescape(vt);
        } else if (t == "e") {
          if (hasV && !vt.trimmed().isEmpty()) {
            // the cells of one error value share its block, as those of a shared string do
            auto [it, made] = errors_.try_emplace(vt.trimmed());
            if (made) {
              // Charged once, when the error value is first met; later cells with the same value
              // reuse it.
              countHeld(Held::cell + 2 * Held::block + Held::text(it->first));
              it->second.setError(it->first);
            }
            cell = it->second;
            cell.style = style;
          }
        } else if (t == "b") {
          if (hasV) cell.value = vt.trimmed() == QLatin1String("1");
        } else if (t == "d") {
          QDateTime dt = QDateTime::fromString(vt.trimmed(), Qt::ISODate);
          // A time of exactly midnight gives a plain date: "2024-03-05T00:00:00" is a date, with
          // 13:30 it is a date and time. Text that is no ISO date leaves the cell empty.
          if (dt.isValid()) cell.value = dt.time().msecsSinceStartOfDay() ? Value(dt) : Value(dt.date());
        } else if (hasV && !vt.trimmed().isEmpty()) {
          // Cells without a type, of type "n" or of an unknown type come here. Dates are stored as
          // plain serial numbers, so the number format of the style and the date system go along
          // with the value.
          if (auto d = parseNumber(QStringView(vt))) {
            cell.value = cellNumberValue(*d, book_.styles().get(style).numberFormat, d1904);
          } else {
            // beyond what a Decimal holds (or no number at all): its text is kept, not lost
            cell.value = vt.trimmed();
          }
        }
        // The formula is set after the value because the branches above may assign the whole cell,
        // which would wipe a formula set earlier.
        if (hasF) {
          QString text = ft;
          if (fType == "shared") {
            // The cell that carries the text is the master, remembered with its position; the
            // others give just the number. A follower whose master has not been read yet finds no
            // entry and gets an empty formula.
            if (!text.isEmpty()) sharedF[fSi] = {text, rowNo, colNo};
            else if (auto it = sharedF.find(fSi); it != sharedF.end()) {
              // each cell's copy of a shared formula is text kept as well: counted before it
              // is made (about the size of the first), then as made
              const QString& first = it->second.text;
              countText(first.size());
              // The references move by the distance from the master: with "A2*2" in B2, the cell
              // B5 is three rows down and gets "A5*2".
              text = offsetFormula(first, rowNo - it->second.row, colNo - it->second.col);
              text.squeeze();  // kept for good: no room to grow
              // Corrects the estimate: a first text of 12 characters and a copy of 13 add 1 here,
              // and a shorter copy takes some back.
              countText(text.size() - first.size());
            }
          }
          cell.setFormula(text);
        }
        // shared strings and error values were counted once, as read
        int64_t held = Held::cell;
        if (t != "s" && cell.value.isText()) held += Held::text(cell.value.text());
        // A formula costs its own block and its text, on top of the cell.
        if (!cell.formula().isEmpty()) held += Held::block + Held::text(cell.formula());
        countHeld(held);
      }
      // a row grows by doubling as its cells come: what it did not fill is given back
      if (sh.row(rowNo)) {
        sh.rowAt(rowNo).cells.squeeze();
        countHeld(int64_t(sizeof(Sheet::RowEntry)));
      }
    }
  }

  void readMerges(XmlPull& x, Sheet& sh) {
    int64_t n = 0;
    while (x.readNextStartElement()) {
      if (x.is("mergeCell")) {
        // Elements are counted before their range is parsed, so unreadable ones use up the limit
        // too.
        if (++n > limits_.mergesPerSheet)
          zip_.throwTooBig(QStringLiteral("больше %1 объединённых областей на листе").arg(limits_.mergesPerSheet));
        if (auto r = Range::parse(qattr(x, "ref"))) sh.merge(*r);
      }
      x.skipCurrentElement();
    }
  }

  void readViews(XmlPull& x, Sheet& sh) {
    bool first = true;
    while (x.readNextStartElement()) {
      // A sheet may have a view for each window; the settings come from the first and the rest are
      // skipped.
      if (!first || !x.is("sheetView")) {
        x.skipCurrentElement();
        continue;
      }
      first = false;
      sh.setShowGridLines(sbool(x, "showGridLines", true));
      if (hasAttr(x, "zoomScale")) sh.setZoom(sint(x, "zoomScale", 100));
      bool pane = true;
      while (x.readNextStartElement()) {
        if (pane && x.is("pane")) {
          pane = false;
          std::string_view state = sattr(x, "state");
          // In a frozen view the splits are counts of columns and rows. A merely split view
          // measures them as distances, so it is left out.
          if (state == "frozen" || state == "frozenSplit") {
            int cx = std::clamp(int(sdouble(x, "xSplit")), 0, kMaxColumns - 1);
            int cy = std::clamp(int(sdouble(x, "ySplit")), 0, kMaxRows - 1);
            // The cell named is the first that still scrolls: two frozen columns and one frozen
            // row give row 2, column 3. The clamps stop one short of the limits so that adding 1
            // stays on the sheet.
            sh.freezePanes(CellRef{cy + 1, cx + 1});
          }
        }
        x.skipCurrentElement();
      }
    }
  }

  void readHeaderFooter(XmlPull& x, PageSetup& ps) {
    while (x.readNextStartElement()) {
      std::string_view n = x.name();
      // Just the odd-page header and footer are kept; those for even and first pages are skipped.
      if (n == "oddHeader") {
        QString t = text(x);
        splitHeader(t, ps.headerLeft, ps.headerCenter, ps.headerRight);
      } else if (n == "oddFooter") {
        QString t = text(x);
        splitHeader(t, ps.footerLeft, ps.footerCenter, ps.footerRight);
      } else {
        x.skipCurrentElement();
      }
    }
  }

  static double charsOf(double fileWidth) {
    // Turns the width in the file into characters, rounded to hundredths: 9.140625 * 7 - 5 =
    // 58.98, divided by 7 is 8.426, which gives 8.43. The clamp to a million keeps the product
    // within an int.
    double chars = int((std::clamp(fileWidth, 0.0, 1e6) * 7 - 5) / 7 * 100 + 0.5) / 100.0;
    // Narrow widths come out negative, as 0.5 does with -0.2, and are taken as 0.
    return chars > 0 ? chars : 0;
  }

  static void splitHeader(const QString& s, QString& l, QString& c, QString& r) {
    // Text before the first section code belongs to the centre.
    QString* cur = &c;
    for (int i = 0; i < s.size(); ++i) {
      if (s[i] == QLatin1Char('&') && i + 1 < s.size()) {
        QChar k = s[i + 1];
        if (k == QLatin1Char('L') || k == QLatin1Char('C') || k == QLatin1Char('R')) {
          // "&LDraft&CPage &P&REnd" gives "Draft", "Page &P" and "End". Codes other than L, C and
          // R are copied with both characters, so in "&&L" the pair is an escaped ampersand and
          // the L is ordinary text.
          cur = k == QLatin1Char('L') ? &l : (k == QLatin1Char('C') ? &c : &r);
          ++i;
          continue;
        }
        *cur += s[i];
        *cur += k;
        ++i;
        continue;
      }
      *cur += s[i];
    }
  }

  static void readPrintTitles(PageSetup& ps, const QString& formula) {
    // rewriteRefs serves here to walk the references; the callback changes nothing and the
    // rewritten text is ignored.
    rewriteRefs(formula, [&](const QString&, RefEnd& a, RefEnd* b) {
      if (!b) return true;
      // A range of whole rows has no column and one of whole columns has no row:
      // "Sheet1!$A:$B,Sheet1!$1:$3" sets columns 1 to 2 and rows 1 to 3. Ranges with both are
      // ignored.
      if (a.row && b->row && !a.col) {
        ps.titleRowFirst = a.row;
        ps.titleRowLast = b->row;
      } else if (a.col && b->col && !a.row) {
        ps.titleColFirst = a.col;
        ps.titleColLast = b->col;
      }
      return true;
    });
  }

  void readDrawing(Sheet& sh, const QString& part) {
    pugi::xml_document doc = parse(zip_, part, file_);
    auto rels = readRels(zip_, part, file_);
    // EMU to points; a figure past any sheet's size is cut to it
    // (an offset within a cell is less than the tallest row or widest column)
    auto emuPt = [](const pugi::xml_node& n) { return double(std::clamp<long long>(n.text().as_llong(), 0, 100000000)) / 12700.0; };
    // Anchors count from 0 and sheets from 1. A missing element reads as 0 and so means the first
    // column, or the first row below.
    auto clampCol = [](int c) { return std::clamp(c, 0, kMaxColumns - 1) + 1; };
    auto clampRow = [](int r) { return std::clamp(r, 0, kMaxRows - 1) + 1; };
    // edges of rows and columns counted once, not per picture: the rows of other than the
    // default height, each with how far the rows down to it and it stand from the default
    std::vector<std::pair<int, double>> tall;
    std::vector<double> colLefts;
    bool tallMade = false;
    // With a default height of 15, row 3 at 30 and row 5 at 20, `tall` holds (3, 15) and (5, 20).
    // The top of row 6 is 5 * 15 + 20 = 95, and the top of row 3 is 30, as its own excess is not
    // yet included. The search needs the rows in ascending order.
    auto rowTop = [&](int r) {
      if (!tallMade) {
        double extra = 0;
        for (const Sheet::RowEntry& e : sh.rows())
          if (e.row.height > 0) tall.emplace_back(e.no, extra += e.row.height - sh.defaultRowHeight());
        // A flag and not a test for emptiness, since a sheet may have no row of another height and
        // would be scanned again for each picture.
        tallMade = true;
      }
      auto it = std::lower_bound(tall.begin(), tall.end(), r, [](const auto& t, int n) { return t.first < n; });
      return (r - 1) * sh.defaultRowHeight() + (it == tall.begin() ? 0 : std::prev(it)->second);
    };
    auto colLeft = [&](int c) {
      if (colLefts.empty()) {
        // Slot 0 is unused and slot 1 stays 0, the left edge of the first column; each later slot
        // adds the width of the column before it.
        colLefts.resize(size_t(kMaxColumns) + 1);
        for (int i = 2; i <= kMaxColumns; ++i) colLefts[size_t(i)] = colLefts[size_t(i - 1)] + columnPoints(sh.columnWidth(i - 1));
      }
      return colLefts[size_t(c)];
    };
    std::map<QString, QByteArray> images;  // one copy of an image however many anchors show it
    for (pugi::xml_node a = doc.document_element().first_child(); a; a = a.next_sibling()) {
      if (a.type() != pugi::node_element) continue;
      bool one = is(a, "oneCellAnchor"), two = is(a, "twoCellAnchor");
      if (!one && !two) continue;
      pugi::xml_node pic = child(a, "pic");
      // Anchors that hold something other than a picture, such as a chart or a shape, are passed
      // over.
      if (!pic) continue;
      pugi::xml_node blip = child(child(pic, "blipFill"), "blip");
      auto it = rels.find(qs(attr(blip, "embed", true).value()));
      if (it == rels.end() || !zip_.has(it->second.target)) continue;
      countCells(1);
      Picture p;
      auto img = images.find(it->second.target);
      // The image is unpacked on first use. QByteArray shares its data, so the pictures that show
      // it add no copy of the bytes.
      if (img == images.end()) img = images.emplace(it->second.target, zip_.read(it->second.target, limits_.treePartBytes)).first;
      p.data = img->second;
      p.format = imageInfo(p.data).format;
      // The format comes from the bytes first; the extension is the fallback, so "image1.PNG"
      // gives "png".
      if (p.format.isEmpty()) p.format = it->second.target.section(QLatin1Char('.'), -1).toLower();
      pugi::xml_node from = child(a, "from");
      p.col = clampCol(child(from, "col").text().as_int());
      p.row = clampRow(child(from, "row").text().as_int());
      p.offsetX = emuPt(child(from, "colOff"));
      p.offsetY = emuPt(child(from, "rowOff"));
      pugi::xml_node nv = child(pic, "nvPicPr");
      p.name = qs(child(nv, "cNvPr").attribute("name").value());
      p.lockAspectRatio = child(child(nv, "cNvPicPr"), "picLocks").attribute("noChangeAspect").as_bool();
      // An anchor tied to one cell carries its own size. For one tied to two cells the size in the
      // picture's shape properties is preferred, and the corner cells are measured when it is
      // absent.
      pugi::xml_node ext = one ? child(a, "ext") : child(child(child(pic, "spPr"), "xfrm"), "ext");
      if (ext) {
        // 12700 EMU make a point, so 952500 is 75 points. The bounds remove negative and absurd
        // sizes.
        p.width = double(std::clamp<long long>(ext.attribute("cx").as_llong(), 0, 1LL << 40)) / 12700.0;
        p.height = double(std::clamp<long long>(ext.attribute("cy").as_llong(), 0, 1LL << 40)) / 12700.0;
      } else if (two) {
        pugi::xml_node to = child(a, "to");
        int c2 = clampCol(child(to, "col").text().as_int()), r2 = clampRow(child(to, "row").text().as_int());
        // Right edge minus left edge: with columns of 48 points, from column 2 plus 5 to column 4
        // plus 10 is 144 + 10 - 48 - 5 = 101. Corners in the wrong order give 0 and not a negative
        // width.
        p.width = std::max(0.0, colLeft(c2) + emuPt(child(to, "colOff")) - colLeft(p.col) - p.offsetX);
        p.height = std::max(0.0, rowTop(r2) + emuPt(child(to, "rowOff")) - rowTop(p.row) - p.offsetY);
      }
      sh.pictures().push_back(std::move(p));
    }
  }

  QString file_;
  ZipReader zip_;
  Workbook book_;
  // Book style numbers by the position of the format in the file; xf() does the lookup.
  std::vector<uint32_t> xfs_;
  // Shared strings in file order, held as ready cells that readRows assigns whole.
  std::vector<Shared> strings_;
  std::map<QString, Cell> errors_;  // a cell of each error value met
  Progress progress_;
  ReadLimits limits_;
  // Running totals of records, characters and bytes held, each checked against its limit as it
  // grows.
  int64_t cells_ = 0, text_ = 0, held_ = 0;
};

}  // namespace

ReadLimits readLimits() {
  QMutexLocker l(&g_limitsMutex);
  // The copy is made before the lock is released.
  return g_limits;
}

// A Reader copies the limits when it is created, so the caps on sheets, cells and text of a read
// in progress do not change.
void setReadLimits(const ReadLimits& limits) {
  QMutexLocker l(&g_limitsMutex);
  g_limits = limits;
}

Workbook readXlsx(const QString& path, const Progress& progress) {
  try {
    // The Reader is built inside the try, so a failure to open the archive is translated in the
    // same way as one while reading.
    Reader r(path, progress);
    return r.run();
  } catch (const Error&) {
    // An Error already carries its message and file, so it passes unchanged.
    throw;
  } catch (const std::bad_alloc&) {
    throw Error(QStringLiteral("Книга слишком велика: не хватило памяти"), path);
  } catch (const std::exception&) {
    throw Error(QStringLiteral("Повреждена книга Excel"), path);
  }
}

}  // namespace orve::xlsx
