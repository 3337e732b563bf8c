// The .xlsx reader. Parts are found through the package's relationships, not by fixed names,
// and elements by their local names, so files of other programs (with namespace prefixes,
// inline strings, shared formulas, theme colours) read as well as our own.
#include <QHash>
#include <map>
#include <pugixml.hpp>

#include "platform/core/error.h"
#include "platform/xlsx/xmlnames.h"
#include "platform/xlsx/io.h"
#include "platform/xlsx/numbers.h"
#include "platform/xlsx/zipio.h"

namespace orve::xlsx {
namespace {

using xml::child;
using xml::is;
using xml::localName;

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
    if (prefixed ? (c && std::strcmp(c + 1, name) == 0) : std::strcmp(s, name) == 0) return a;
  }
  return {};
}

QString qs(const char* s) { return QString::fromUtf8(s); }

// Text of the format: "_x000D_" escapes back to characters.
QString unescape(const QString& s) {
  if (!s.contains(QLatin1String("_x"))) return s;
  QString out;
  for (int i = 0; i < s.size(); ++i) {
    if (s[i] == QLatin1Char('_') && i + 6 < s.size() && s[i + 1] == QLatin1Char('x') && s[i + 6] == QLatin1Char('_')) {
      bool ok = false;
      int code = s.mid(i + 2, 4).toInt(&ok, 16);
      if (ok) {
        out += QChar(code);
        i += 6;
        continue;
      }
    }
    out += s[i];
  }
  return out;
}

// Text of <t> elements under a node (a shared string, an inline string, a run).
QString textOf(const pugi::xml_node& n) {
  QString s;
  for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling()) {
    if (c.type() != pugi::node_element) continue;
    if (is(c, "t")) s += qs(c.text().get());
    else if (is(c, "r")) s += textOf(c);
  }
  return unescape(s);
}

QByteArray readPart(const ZipReader& z, const QString& name) { return z.read(name); }

pugi::xml_document parse(const ZipReader& z, const QString& name, const QString& file) {
  QByteArray b = readPart(z, name);
  pugi::xml_document doc;
  pugi::xml_parse_result r = doc.load_buffer(b.constData(), size_t(b.size()), pugi::parse_default | pugi::parse_ws_pcdata_single);
  if (!r) throw Error(QStringLiteral("Повреждена часть книги ") + name, file);
  return doc;
}

// "worksheets/sheet1.xml" relative to "xl/workbook.xml" → "xl/worksheets/sheet1.xml".
QString resolveTarget(const QString& from, const QString& target) {
  if (target.startsWith(QLatin1Char('/'))) return target.mid(1);
  QStringList parts = from.split(QLatin1Char('/'));
  parts.removeLast();
  for (const QString& p : target.split(QLatin1Char('/'))) {
    if (p == QLatin1String("..")) {
      if (!parts.isEmpty()) parts.removeLast();
    } else if (p != QLatin1String(".") && !p.isEmpty()) {
      parts << p;
    }
  }
  return parts.join(QLatin1Char('/'));
}

QString relsOf(const QString& part) {
  int slash = part.lastIndexOf(QLatin1Char('/'));
  return part.left(slash + 1) + QStringLiteral("_rels/") + part.mid(slash + 1) + QStringLiteral(".rels");
}

struct Rel {
  QString type;
  QString target;
};

std::map<QString, Rel> readRels(const ZipReader& z, const QString& part, const QString& file) {
  std::map<QString, Rel> out;
  QString name = relsOf(part);
  if (!z.has(name)) return out;
  pugi::xml_document doc = parse(z, name, file);
  children(doc.document_element(), "Relationship", [&](pugi::xml_node r) {
    QString mode = qs(r.attribute("TargetMode").value());
    if (mode == QLatin1String("External")) return;
    out[qs(r.attribute("Id").value())] = Rel{qs(r.attribute("Type").value()), resolveTarget(part, qs(r.attribute("Target").value()))};
  });
  return out;
}

Color readColor(const pugi::xml_node& n) {
  if (!n) return Color::automatic();
  if (auto a = n.attribute("rgb")) {
    QString v = qs(a.value());
    bool ok = false;
    uint32_t rgb = v.right(6).toUInt(&ok, 16);
    return ok ? Color::fromRgb(rgb) : Color::automatic();
  }
  if (auto a = n.attribute("indexed")) {
    int i = a.as_int();
    if (i >= 8 && i <= 63) return Color::fromIndex(i - 7);
    if (i >= 0 && i < 8) return Color::fromIndex(i + 1);
    return Color::automatic();  // 64, 65: system colours
  }
  if (auto a = n.attribute("theme")) {
    Color c;
    c.kind = Color::Kind::Theme;
    c.index = a.as_int();
    c.tint = n.attribute("tint").as_double();
    return c;
  }
  return Color::automatic();
}

bool flag(const pugi::xml_node& n, const char* name) {
  pugi::xml_node c = child(n, name);
  if (!c) return false;
  auto v = c.attribute("val");
  return !v || v.as_bool();
}

Font readFont(const pugi::xml_node& f, const Font& base) {
  Font font = base;
  font.bold = flag(f, "b");
  font.italic = flag(f, "i");
  font.strike = flag(f, "strike");
  font.shadow = flag(f, "shadow");
  font.underline = Underline::None;
  if (pugi::xml_node u = child(f, "u")) {
    QString v = qs(u.attribute("val").value());
    font.underline = v == QLatin1String("double")             ? Underline::Double
                     : v == QLatin1String("singleAccounting") ? Underline::SingleAccounting
                     : v == QLatin1String("doubleAccounting") ? Underline::DoubleAccounting
                     : v == QLatin1String("none")             ? Underline::None
                                                               : Underline::Single;
  }
  if (pugi::xml_node s = child(f, "sz")) font.size = s.attribute("val").as_double(font.size);
  if (pugi::xml_node n = child(f, "name")) font.name = qs(n.attribute("val").value());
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
  return HAlign::General;
}

VAlign vAlign(const QString& s) {
  static const std::pair<const char*, VAlign> m[] = {{"top", VAlign::Top},
                                                     {"center", VAlign::Center},
                                                     {"justify", VAlign::Justify},
                                                     {"distributed", VAlign::Distributed}};
  for (auto& [n, v] : m)
    if (s == QLatin1String(n)) return v;
  return VAlign::Bottom;
}

int orientationOf(int rot) {
  if (rot == 255) return 255;
  if (rot <= 90) return rot;
  return 90 - rot;
}

struct Shared {
  QString text;
  std::vector<RichRun> runs;
};

class Reader {
 public:
  Reader(const QString& path, const Progress& progress) : file_(path), zip_(path), progress_(progress) {}

  Workbook run() {
    QString main = QStringLiteral("xl/workbook.xml");
    for (auto& [id, rel] : readRels(zip_, QString(), file_))
      if (rel.type.endsWith(QLatin1String("/officeDocument"))) main = rel.target;
    if (!zip_.has(main)) throw Error(QStringLiteral("Файл не является книгой Excel (.xlsx)"), file_);
    pugi::xml_document wb = parse(zip_, main, file_);
    pugi::xml_node root = wb.document_element();
    if (pugi::xml_node pr = child(root, "workbookPr")) book_.setDate1904(pr.attribute("date1904").as_bool());
    auto rels = readRels(zip_, main, file_);
    for (auto& [id, rel] : rels) {
      if (rel.type.endsWith(QLatin1String("/styles"))) readStyles(rel.target);
      else if (rel.type.endsWith(QLatin1String("/sharedStrings"))) readStrings(rel.target);
    }
    if (xfs_.empty()) xfs_.push_back(0);
    struct Entry {
      QString name, target;
      bool hidden;
    };
    std::vector<Entry> sheets;
    children(child(root, "sheets"), "sheet", [&](pugi::xml_node s) {
      QString rid = qs(attr(s, "id", true).value());
      auto it = rels.find(rid);
      if (it == rels.end()) return;
      QString state = qs(s.attribute("state").value());
      sheets.push_back({qs(s.attribute("name").value()), it->second.target, state == QLatin1String("hidden") || state == QLatin1String("veryHidden")});
    });
    int done = 0;
    for (const Entry& e : sheets) {
      if (progress_) progress_(done++, int64_t(sheets.size()));
      QString name = e.name;
      if (!Workbook::validSheetName(name) || book_.indexOf(name)) name = QString();
      Sheet& sh = book_.addSheet(name);
      sh.setHidden(e.hidden);
      if (zip_.has(e.target)) readSheet(sh, e.target);
    }
    if (pugi::xml_node bv = child(child(root, "bookViews"), "workbookView"))
      book_.setActiveSheet(std::clamp(bv.attribute("activeTab").as_int() + 1, 1, std::max(1, book_.sheetCount())));
    children(child(root, "definedNames"), "definedName", [&](pugi::xml_node d) {
      DefinedName n;
      n.name = qs(d.attribute("name").value());
      n.formula = qs(d.text().get());
      n.sheetIndex = d.attribute("localSheetId") ? d.attribute("localSheetId").as_int() + 1 : 0;
      if (n.name == QLatin1String("_xlnm.Print_Titles") && n.sheetIndex >= 1 && n.sheetIndex <= book_.sheetCount()) {
        readPrintTitles(book_.sheet(n.sheetIndex).pageSetup(), n.formula);
        return;
      }
      book_.definedNames().push_back(n);
    });
    if (progress_) progress_(int64_t(sheets.size()), int64_t(sheets.size()));
    return std::move(book_);
  }

 private:
  void readStyles(const QString& part) {
    pugi::xml_document doc = parse(zip_, part, file_);
    pugi::xml_node root = doc.document_element();
    std::map<int, QString> numFmts;
    children(child(root, "numFmts"), "numFmt", [&](pugi::xml_node n) {
      numFmts[n.attribute("numFmtId").as_int()] = qs(n.attribute("formatCode").value());
    });
    std::vector<Font> fonts;
    children(child(root, "fonts"), "font", [&](pugi::xml_node f) { fonts.push_back(readFont(f, Font{})); });
    std::vector<Fill> fills;
    children(child(root, "fills"), "fill", [&](pugi::xml_node f) {
      Fill fill;
      if (pugi::xml_node p = child(f, "patternFill")) {
        fill.pattern = p.attribute("patternType") ? qs(p.attribute("patternType").value()) : QStringLiteral("none");
        fill.foreground = readColor(child(p, "fgColor"));
        fill.background = readColor(child(p, "bgColor"));
      }
      fills.push_back(fill);
    });
    std::vector<Border> borders;
    children(child(root, "borders"), "border", [&](pugi::xml_node b) {
      Border br;
      br.left = readLine(child(b, "left"));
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
      CellStyle s;
      int fmt = x.attribute("numFmtId").as_int();
      auto nf = numFmts.find(fmt);
      s.numberFormat = nf != numFmts.end() ? nf->second : builtinNumberFormat(fmt);
      if (s.numberFormat.compare(QLatin1String("General"), Qt::CaseInsensitive) == 0) s.numberFormat.clear();
      size_t fi = x.attribute("fontId").as_uint(), fl = x.attribute("fillId").as_uint(), bi = x.attribute("borderId").as_uint();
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
        s.locked = p.attribute("locked").as_bool(true);
        s.hidden = p.attribute("hidden").as_bool(false);
      }
      if (first) {
        book_.styles().setDefaults(s);
        xfs_.push_back(0);
        first = false;
      } else {
        xfs_.push_back(book_.styles().intern(s));
      }
    });
  }

  void readStrings(const QString& part) {
    pugi::xml_document doc = parse(zip_, part, file_);
    const Font base = book_.styles().defaults().font;
    children(doc.document_element(), "si", [&](pugi::xml_node si) {
      Shared s;
      bool rich = false;
      for (pugi::xml_node c = si.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element) continue;
        if (is(c, "t")) {
          s.text += unescape(qs(c.text().get()));
        } else if (is(c, "r")) {
          rich = true;
          RichRun run;
          run.text = textOf(c);
          if (pugi::xml_node pr = child(c, "rPr")) run.font = readFont(pr, base);
          s.text += run.text;
          s.runs.push_back(std::move(run));
        }
      }
      if (!rich) s.runs.clear();
      strings_.push_back(std::move(s));
    });
  }

  uint32_t xf(int s) const { return s >= 0 && size_t(s) < xfs_.size() ? xfs_[size_t(s)] : 0; }

  void readSheet(Sheet& sh, const QString& part) {
    pugi::xml_document doc = parse(zip_, part, file_);
    pugi::xml_node root = doc.document_element();
    if (pugi::xml_node fp = child(root, "sheetFormatPr")) {
      if (auto a = fp.attribute("defaultRowHeight")) sh.setDefaultRowHeight(a.as_double());
      if (auto a = fp.attribute("defaultColWidth")) sh.setDefaultColumnWidth(charsOf(a.as_double()));
      else if (auto b = fp.attribute("baseColWidth")) sh.setDefaultColumnWidth(b.as_double() + 0.43);
    }
    children(child(root, "cols"), "col", [&](pugi::xml_node c) {
      int lo = c.attribute("min").as_int(), hi = std::min(c.attribute("max").as_int(), kMaxColumns);
      if (lo < 1 || hi - lo > 1024) hi = std::min(hi, lo + 1024);  // "whole sheet" column runs
      for (int i = lo; i >= 1 && i <= hi; ++i) {
        Sheet::Column& col = sh.columnAt(i);
        if (c.attribute("customWidth").as_bool() || c.attribute("width")) col.width = charsOf(c.attribute("width").as_double());
        col.hidden = c.attribute("hidden").as_bool();
        col.style = xf(c.attribute("style").as_int());
      }
    });
    const bool d1904 = book_.date1904();
    struct SharedFormula {
      QString text;
      int row, col;
    };
    std::map<int, SharedFormula> sharedF;
    int rowNo = 0;
    children(child(root, "sheetData"), "row", [&](pugi::xml_node r) {
      rowNo = r.attribute("r") ? r.attribute("r").as_int() : rowNo + 1;
      if (rowNo < 1 || rowNo > kMaxRows) return;
      if (r.attribute("customHeight").as_bool() && r.attribute("ht")) sh.setRowHeight(rowNo, r.attribute("ht").as_double());
      if (r.attribute("hidden").as_bool()) sh.rowAt(rowNo).hidden = true;
      int colNo = 0;
      for (pugi::xml_node c = r.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element || !is(c, "c")) continue;
        if (auto ra = c.attribute("r")) {
          QString ref = qs(ra.value());
          int i = 0;
          while (i < ref.size() && ref[i].isLetter()) ++i;
          colNo = columnNumber(QStringView(ref).left(i));
        } else {
          ++colNo;
        }
        if (colNo < 1) continue;
        uint32_t style = xf(c.attribute("s").as_int());
        QString t = qs(c.attribute("t").value());
        pugi::xml_node v = child(c, "v");
        pugi::xml_node f = child(c, "f");
        Value val;
        QString vt = v ? qs(v.text().get()) : QString();
        if (t == QLatin1String("s")) {
          int i = vt.toInt();
          if (i >= 0 && size_t(i) < strings_.size()) {
            const Shared& s = strings_[size_t(i)];
            Cell& cell = sh.at(rowNo, colNo);
            cell.value = s.text;
            cell.rich = s.runs;
            cell.style = style;
            continue;
          }
        } else if (t == QLatin1String("inlineStr")) {
          val = textOf(child(c, "is"));
        } else if (t == QLatin1String("str") || t == QLatin1String("e")) {
          if (v) val = unescape(vt);
        } else if (t == QLatin1String("b")) {
          if (v) val = vt.trimmed() == QLatin1String("1");
        } else if (t == QLatin1String("d")) {
          QDateTime dt = QDateTime::fromString(vt, Qt::ISODate);
          if (dt.isValid()) val = dt.time().msecsSinceStartOfDay() ? Value(dt) : Value(dt.date());
        } else if (v) {
          if (auto d = parseNumber(vt)) {
            const QString& nf = book_.styles().get(style).numberFormat;
            if (isDateFormat(nf)) val = serialToValue(*d, isTimeFormat(nf), d1904);
            else val = *d;
          }
        }
        Cell& cell = sh.at(rowNo, colNo);
        cell.value = val;
        cell.style = style;
        if (f) {
          QString text = qs(f.text().get());
          if (QString(f.attribute("t").value()) == QLatin1String("shared")) {
            int si = f.attribute("si").as_int();
            if (!text.isEmpty()) sharedF[si] = {text, rowNo, colNo};
            else if (auto it = sharedF.find(si); it != sharedF.end())
              text = offsetFormula(it->second.text, rowNo - it->second.row, colNo - it->second.col);
          }
          cell.formula = text;
        }
      }
    });
    children(child(root, "mergeCells"), "mergeCell", [&](pugi::xml_node m) {
      if (auto r = Range::parse(qs(m.attribute("ref").value()))) sh.merge(*r);
    });
    if (pugi::xml_node v = child(child(root, "sheetViews"), "sheetView")) {
      sh.setShowGridLines(v.attribute("showGridLines").as_bool(true));
      if (auto z = v.attribute("zoomScale")) sh.setZoom(z.as_int(100));
      if (pugi::xml_node p = child(v, "pane")) {
        QString state = qs(p.attribute("state").value());
        if (state == QLatin1String("frozen") || state == QLatin1String("frozenSplit")) {
          int x = int(p.attribute("xSplit").as_double()), y = int(p.attribute("ySplit").as_double());
          sh.freezePanes(CellRef{y + 1, x + 1});
        }
      }
    }
    PageSetup& ps = sh.pageSetup();
    if (pugi::xml_node pr = child(child(root, "sheetPr"), "pageSetUpPr")) ps.fitToPages = pr.attribute("fitToPage").as_bool();
    if (pugi::xml_node po = child(root, "printOptions")) {
      ps.centerHorizontally = po.attribute("horizontalCentered").as_bool();
      ps.centerVertically = po.attribute("verticalCentered").as_bool();
      ps.printGridLines = po.attribute("gridLines").as_bool();
    }
    if (pugi::xml_node m = child(root, "pageMargins")) {
      ps.leftMargin = m.attribute("left").as_double(0.7) * 72;
      ps.rightMargin = m.attribute("right").as_double(0.7) * 72;
      ps.topMargin = m.attribute("top").as_double(0.75) * 72;
      ps.bottomMargin = m.attribute("bottom").as_double(0.75) * 72;
      ps.headerMargin = m.attribute("header").as_double(0.3) * 72;
      ps.footerMargin = m.attribute("footer").as_double(0.3) * 72;
    }
    if (pugi::xml_node p = child(root, "pageSetup")) {
      QString o = qs(p.attribute("orientation").value());
      ps.orientation = o == QLatin1String("landscape")  ? PageSetup::Orientation::Landscape
                       : o == QLatin1String("portrait") ? PageSetup::Orientation::Portrait
                                                        : PageSetup::Orientation::Default;
      ps.paperSize = p.attribute("paperSize").as_int(0);
      ps.zoom = p.attribute("scale").as_int(100);
      ps.fitWidth = p.attribute("fitToWidth").as_int(1);
      ps.fitHeight = p.attribute("fitToHeight").as_int(1);
    }
    if (pugi::xml_node hf = child(root, "headerFooter")) {
      splitHeader(qs(child(hf, "oddHeader").text().get()), ps.headerLeft, ps.headerCenter, ps.headerRight);
      splitHeader(qs(child(hf, "oddFooter").text().get()), ps.footerLeft, ps.footerCenter, ps.footerRight);
    }
    if (pugi::xml_node d = child(root, "drawing")) {
      auto rels = readRels(zip_, part, file_);
      auto it = rels.find(qs(attr(d, "id", true).value()));
      if (it != rels.end() && zip_.has(it->second.target)) readDrawing(sh, it->second.target);
    }
  }

  static double charsOf(double fileWidth) {
    double chars = int((fileWidth * 7 - 5) / 7 * 100 + 0.5) / 100.0;
    return chars > 0 ? chars : 0;
  }

  static void splitHeader(const QString& s, QString& l, QString& c, QString& r) {
    QString* cur = &c;
    for (int i = 0; i < s.size(); ++i) {
      if (s[i] == QLatin1Char('&') && i + 1 < s.size()) {
        QChar k = s[i + 1];
        if (k == QLatin1Char('L') || k == QLatin1Char('C') || k == QLatin1Char('R')) {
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
    rewriteRefs(formula, [&](const QString&, RefEnd& a, RefEnd* b) {
      if (!b) return true;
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
    auto emuPt = [](const pugi::xml_node& n) { return n.text().as_llong() / 12700.0; };
    for (pugi::xml_node a = doc.document_element().first_child(); a; a = a.next_sibling()) {
      if (a.type() != pugi::node_element) continue;
      bool one = is(a, "oneCellAnchor"), two = is(a, "twoCellAnchor");
      if (!one && !two) continue;
      pugi::xml_node pic = child(a, "pic");
      if (!pic) continue;
      pugi::xml_node blip = child(child(pic, "blipFill"), "blip");
      auto it = rels.find(qs(attr(blip, "embed", true).value()));
      if (it == rels.end() || !zip_.has(it->second.target)) continue;
      Picture p;
      p.data = zip_.read(it->second.target);
      p.format = imageInfo(p.data).format;
      if (p.format.isEmpty()) p.format = it->second.target.section(QLatin1Char('.'), -1).toLower();
      pugi::xml_node from = child(a, "from");
      p.col = child(from, "col").text().as_int() + 1;
      p.row = child(from, "row").text().as_int() + 1;
      p.offsetX = emuPt(child(from, "colOff"));
      p.offsetY = emuPt(child(from, "rowOff"));
      pugi::xml_node nv = child(pic, "nvPicPr");
      p.name = qs(child(nv, "cNvPr").attribute("name").value());
      p.lockAspectRatio = child(child(nv, "cNvPicPr"), "picLocks").attribute("noChangeAspect").as_bool();
      pugi::xml_node ext = one ? child(a, "ext") : child(child(child(pic, "spPr"), "xfrm"), "ext");
      if (ext) {
        p.width = ext.attribute("cx").as_llong() / 12700.0;
        p.height = ext.attribute("cy").as_llong() / 12700.0;
      } else if (two) {
        pugi::xml_node to = child(a, "to");
        int c2 = child(to, "col").text().as_int() + 1, r2 = child(to, "row").text().as_int() + 1;
        p.width = sh.columnLeft(c2) + emuPt(child(to, "colOff")) - sh.columnLeft(p.col) - p.offsetX;
        p.height = sh.rowTop(r2) + emuPt(child(to, "rowOff")) - sh.rowTop(p.row) - p.offsetY;
      }
      sh.pictures().push_back(std::move(p));
    }
  }

  QString file_;
  ZipReader zip_;
  Workbook book_;
  std::vector<uint32_t> xfs_;
  std::vector<Shared> strings_;
  Progress progress_;
};

}  // namespace

Workbook readXlsx(const QString& path, const Progress& progress) {
  Reader r(path, progress);
  return r.run();
}

}  // namespace orve::xlsx
