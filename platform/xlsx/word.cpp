// Readers of Word tables (.docx and .rtf) and the conversion of binary .doc through LibreOffice.
#include "platform/xlsx/word.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <map>
#include <set>
#include <string_view>
#include <pugixml.hpp>

#include "platform/core/codepage.h"
#include "platform/core/error.h"
#include "platform/xlsx/io.h"
#include "platform/xlsx/office.h"
#include "platform/xlsx/xmlnames.h"
#include "platform/xlsx/zipio.h"

namespace orve::word {

// Counts cells, not grid columns: a row with one cell of gridSpan 3 adds 1 here. A table without
// rows gives 0.
int DocTable::columnCount() const {
  size_t n = 0;
  for (const DocRow& r : rows) n = std::max(n, r.cells.size());
  return int(n);
}

// The column is checked against the length of this very row, because rows differ in length when
// cells are merged across. The pointer leads into the row's vector, so it holds until the table is
// changed.
const DocCell* DocTable::cell(int row, int col) const {
  if (row < 1 || row > rowCount()) return nullptr;
  const DocRow& r = rows[size_t(row - 1)];
  if (col < 1 || col > int(r.cells.size())) return nullptr;
  return &r.cells[size_t(col - 1)];
}

// ---- .docx ----------------------------------------------------------------------------------

namespace {

using xlsx::xml::child;
using xlsx::xml::is;
using xlsx::xml::localName;
// Compares the part of the name after the last colon, so the namespace prefix does not matter. A
// missing attribute gives null, which the callers test before they convert or compare the value.
const char* val(const pugi::xml_node& n) {
  for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute()) {
    const char* s = a.name();
    const char* c = std::strrchr(s, ':');
    if (std::strcmp(c ? c + 1 : s, "val") == 0) return a.value();
  }
  return nullptr;
}

// The Symbol font's characters by their code in the font (what Word's symbol dialogue puts in
// w:sym); codes of other symbol fonts have no Unicode meaning and keep Word's private code.
char16_t symbolFontChar(int low) {
  // Entry i stands for code 0x20 + i, so the order and the 95 entries must be kept: code 0x22
  // reads entry 2, U+2200.
  static const char16_t ascii[0x7F - 0x20] = {
      u' ',    u'!',    0x2200, u'#',   0x2203, u'%',   u'&',   0x220B, u'(',   u')',   0x2217, u'+',   u',',
      0x2212,  u'.',    u'/',   u'0',   u'1',   u'2',   u'3',   u'4',   u'5',   u'6',   u'7',   u'8',   u'9',
      u':',    u';',    u'<',   u'=',   u'>',   u'?',   0x2245, 0x391,  0x392,  0x3A7,  0x394,  0x395,  0x3A6,
      0x393,   0x397,   0x399,  0x3D1,  0x39A,  0x39B,  0x39C,  0x39D,  0x39F,  0x3A0,  0x398,  0x3A1,  0x3A3,
      0x3A4,   0x3A5,   0x3C2,  0x3A9,  0x39E,  0x3A8,  0x396,  u'[',   0x2234, u']',   0x22A5, u'_',   0xF8E5,
      0x3B1,   0x3B2,   0x3C7,  0x3B4,  0x3B5,  0x3C6,  0x3B3,  0x3B7,  0x3B9,  0x3D5,  0x3BA,  0x3BB,  0x3BC,
      0x3BD,   0x3BF,   0x3C0,  0x3B8,  0x3C1,  0x3C3,  0x3C4,  0x3C5,  0x3D6,  0x3C9,  0x3BE,  0x3C8,  0x3B6,
      u'{',    u'|',    u'}',   0x223C};
  static const std::pair<int, char16_t> high[] = {
      {0xA0, 0x20AC}, {0xA1, 0x3D2},  {0xA2, 0x2032}, {0xA3, 0x2264}, {0xA4, 0x2044}, {0xA5, 0x221E}, {0xA6, 0x192},
      {0xA7, 0x2663}, {0xA8, 0x2666}, {0xA9, 0x2665}, {0xAA, 0x2660}, {0xAB, 0x2194}, {0xAC, 0x2190}, {0xAD, 0x2191},
      {0xAE, 0x2192}, {0xAF, 0x2193}, {0xB0, 0xB0},   {0xB1, 0xB1},   {0xB2, 0x2033}, {0xB3, 0x2265}, {0xB4, 0xD7},
      {0xB5, 0x221D}, {0xB6, 0x2202}, {0xB7, 0x2022}, {0xB8, 0xF7},   {0xB9, 0x2260}, {0xBA, 0x2261}, {0xBB, 0x2248},
      {0xBC, 0x2026}, {0xC5, 0x2295}, {0xC6, 0x2205}, {0xC7, 0x2229}, {0xC8, 0x222A}, {0xCE, 0x2208}, {0xCF, 0x2209},
      {0xD0, 0x2220}, {0xD1, 0x2207}, {0xD6, 0x221A}, {0xD7, 0x22C5}, {0xD8, 0xAC},   {0xD9, 0x2227}, {0xDA, 0x2228},
      {0xDB, 0x21D4}, {0xDC, 0x21D0}, {0xDD, 0x21D1}, {0xDE, 0x21D2}, {0xDF, 0x21D3}, {0xE0, 0x25CA}, {0xE5, 0x2211},
      {0xF2, 0x222B}};
  if (low >= 0x20 && low < 0x7F) return ascii[low - 0x20];
  for (auto [k, v] : high)
    if (k == low) return v;
  // Codes in neither table go back to the private range: 0xC0 is not listed and comes out as
  // U+F0C0.
  return char16_t(0xF000 + low);
}

const char* attrByLocal(const pugi::xml_node& n, const char* local) {
  for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute()) {
    const char* s = a.name();
    const char* c = std::strrchr(s, ':');
    if (std::strcmp(c ? c + 1 : s, local) == 0) return a.value();
  }
  return nullptr;
}

// <w:sym w:font="Symbol" w:char="F0B7"/>: the character it shows.
QString symText(const pugi::xml_node& sym) {
  const char* font = attrByLocal(sym, "font");
  const char* ch = attrByLocal(sym, "char");
  bool ok = false;
  int code = QString::fromLatin1(ch ? ch : "").toInt(&ok, 16);
  // A QChar holds one 16-bit unit, so zero, anything above 0xFFFF and text that is not hexadecimal
  // give an empty string.
  if (!ok || code <= 0 || code > 0xFFFF) return QString();
  // Codes F000 to F0FF carry the font's own code in the low byte: F0B7 gives low = 0xB7, which the
  // Symbol table turns into U+2022. In another font F0B7 is returned unchanged.
  int low = code >= 0xF000 && code <= 0xF0FF ? code - 0xF000 : -1;
  bool symbolFont = font && QString::fromUtf8(font).compare(QLatin1String("Symbol"), Qt::CaseInsensitive) == 0;
  if (symbolFont && (low >= 0 || code < 0x100)) return QString(QChar(symbolFontChar(low >= 0 ? low : code)));
  return QString(QChar(char16_t(code)));
}

// Of an mc:AlternateContent only the first mc:Choice is read: the others, like the fall-back,
// are the same content again for programs that lack the first one's feature.
bool firstChoice(const pugi::xml_node& c) {
  // One earlier Choice among the siblings is enough to refuse this one, so the answer depends on
  // position and not on the feature the Choice asks for.
  for (pugi::xml_node p = c.previous_sibling(); p; p = p.previous_sibling())
    if (p.type() == pugi::node_element && is(p, "Choice")) return false;
  return true;
}

// Wrappers that can stand between a table, its rows and its cells. The walks below answer with
// this for nodes they do not take themselves, so content controls and custom XML are passed
// through and other elements are not entered.
bool structural(const pugi::xml_node& c) {
  return is(c, "sdt") || is(c, "sdtContent") || is(c, "customXml") || is(c, "AlternateContent") ||
         (is(c, "Choice") && firstChoice(c));
}

// Grid columns a row leaves out before its first cell or after its last one, as counted:
// never more than a table of Word has columns.
constexpr int kMaxSkipped = 63;

// The text of a paragraph as Word gives it. Of an mc:AlternateContent only the first choice is
// read (its fall-back is the same text box again for older programs).
QString runText(const pugi::xml_node& p) {
  QString out;
  // The callback's answer decides whether the walk goes down into the node. Property elements have
  // to be refused: a pPr can hold tab stops whose elements are also named "tab", and entering it
  // would put false tabs into the text. Deleted and moved-away text is refused the same way.
  xlsx::xml::walk(p, [&](const pugi::xml_node& c) {
    const char* ln = localName(c);
    if (!std::strcmp(ln, "t")) out += QString::fromUtf8(c.text().get());
    else if (!std::strcmp(ln, "tab")) out += QLatin1Char('\t');
    else if (!std::strcmp(ln, "br") || !std::strcmp(ln, "cr")) out += QLatin1Char('\n');
    else if (!std::strcmp(ln, "noBreakHyphen")) out += QLatin1Char('-');
    else if (!std::strcmp(ln, "softHyphen")) out += QChar(0xAD);
    else if (!std::strcmp(ln, "sym")) out += symText(c);
    else if (!std::strcmp(ln, "del") || !std::strcmp(ln, "rPr") || !std::strcmp(ln, "pPr") || !std::strcmp(ln, "instrText") ||
             !std::strcmp(ln, "delText") || !std::strcmp(ln, "Fallback") || !std::strcmp(ln, "moveFrom") ||
             (!std::strcmp(ln, "Choice") && !firstChoice(c)))
      return false;
    else return true;
    return false;
  });
  return out;
}

// The paragraphs of a cell, those of tables inside it included.
void cellParagraphs(const pugi::xml_node& tc, QStringList& paras) {
  xlsx::xml::walk(tc, [&](const pugi::xml_node& c) {
    if (is(c, "p")) {
      paras << runText(c);
      // runText has already gone through what lies below this paragraph, text boxes included;
      // going down again would add their paragraphs a second time.
      return false;
    }
    // A table inside the cell is entered, so its paragraphs become paragraphs of the outer cell.
    // readCells stops at a cell and bodyTables at a table, so the inner one is not listed as a
    // table of its own.
    return is(c, "tbl") || is(c, "tr") || is(c, "tc") || structural(c);
  });
}

void readCells(const pugi::xml_node& tr, DocRow& row) {
  xlsx::xml::walk(tr, [&](const pugi::xml_node& tc) {
    if (!is(tc, "tc")) return structural(tc);
    DocCell cell;
    pugi::xml_node pr = child(tc, "tcPr");
    // Text that is no number converts to 0 and the clamp raises it to 1, so a cell covers at least
    // one column.
    if (pugi::xml_node g = child(pr, "gridSpan")) cell.gridSpan = std::clamp(QString::fromUtf8(val(g) ? val(g) : "1").toInt(), 1, 4096);
    if (pugi::xml_node v = child(pr, "vMerge")) {
      const char* s = val(v);
      // In WordprocessingML a vMerge without a value means "continue", so just an explicit
      // "restart" opens a new merged cell.
      cell.mergedFromAbove = !s || std::strcmp(s, "restart") != 0;
    }
    QStringList paras;
    cellParagraphs(tc, paras);
    cell.text = paras.join(QLatin1Char('\r'));
    row.cells.push_back(std::move(cell));
    return false;
  });
}

// Gives 0 when the properties, the element or its value are missing, and for negative or
// unreadable numbers. The result is a number of cells to allocate, hence the upper bound.
int skipped(const pugi::xml_node& trPr, const char* name) {
  pugi::xml_node g = child(trPr, name);
  const char* v = g ? val(g) : nullptr;
  return v ? std::clamp(QString::fromUtf8(v).toInt(), 0, kMaxSkipped) : 0;
}

void readRows(const pugi::xml_node& tbl, DocTable& t) {
  xlsx::xml::walk(tbl, [&](const pugi::xml_node& tr) {
    if (!is(tr, "tr")) return structural(tr);
    DocRow row;
    pugi::xml_node pr = child(tr, "trPr");
    // readCells appends, so the padding has to be made in this order around it: with gridBefore 2
    // the first real cell is column 3 for DocTable::cell.
    row.cells.resize(size_t(skipped(pr, "gridBefore")));
    readCells(tr, row);
    row.cells.resize(row.cells.size() + size_t(skipped(pr, "gridAfter")));
    t.rows.push_back(std::move(row));
    return false;
  });
}

void bodyTables(const pugi::xml_node& body, Document& doc) {
  xlsx::xml::walk(body, [&](const pugi::xml_node& c) {
    if (!is(c, "tbl")) return structural(c);
    DocTable t;
    readRows(c, t);
    doc.tables.push_back(std::move(t));
    return false;
  });
}

}  // namespace

Document readDocx(const QString& path) {
  try {
    const xlsx::ReadLimits lim = xlsx::readLimits();
    xlsx::ZipReader zip(path, QStringLiteral("Документ слишком велик"));
    zip.setInflateLimit(lim.inflatedBytes);
    if (!zip.has(QStringLiteral("word/document.xml"))) throw Error(QStringLiteral("Файл не является документом Word (.docx)"), path);
    QByteArray b = zip.read(QStringLiteral("word/document.xml"), lim.treePartBytes);
    pugi::xml_document xml;
    // Without parse_ws_pcdata pugixml drops text made of white space alone, and a run holding a
    // single space would vanish and join two words.
    pugi::xml_parse_result r = xml.load_buffer(b.constData(), size_t(b.size()), pugi::parse_default | pugi::parse_ws_pcdata);
    // Tested before the general failure, since a failed allocation also makes r false and would be
    // reported as a damaged document.
    if (r.status == pugi::status_out_of_memory) zip.throwTooBig(QStringLiteral("не хватило памяти"));
    if (!r) throw Error(QStringLiteral("Повреждён документ Word"), path);
    // load_buffer parses its own copy, so the raw bytes can go before the tables are built, which
    // lowers the memory peak.
    b.clear();
    Document doc;
    bodyTables(child(xml.document_element(), "body"), doc);
    return doc;
  } catch (const Error&) {
    // Passed on first, so the handlers below cannot replace a message that already tells the
    // cause. bad_alloc likewise has to stand before std::exception, its base.
    throw;
  } catch (const std::bad_alloc&) {
    throw Error(QStringLiteral("Документ слишком велик: не хватило памяти"), path);
  } catch (const std::exception&) {
    throw Error(QStringLiteral("Повреждён документ Word"), path);
  }
}

// ---- .rtf -----------------------------------------------------------------------------------

namespace {

// Reads the bytes in one pass with a stack of group states. Text gathers as raw bytes in bytes_,
// is decoded into cell_, and moves on into row_, table_ and doc_ as cells, rows and tables end.
// The cell edges met on the way are applied by shapeTable when the table closes, because the grid
// depends on all its rows. An instance serves for one run.
class RtfReader {
 public:
  explicit RtfReader(const QByteArray& data) : d_(data) {}

  Document run() {
    // A base state below all groups keeps stack_.back() valid. The closing brace does not pop this
    // last one, so surplus closing braces are ignored.
    stack_.push_back(State{});
    int n = int(d_.size());
    while (i_ < n) {
      char c = d_[i_];
      if (c == '{') {
        // Pending bytes are decoded with the font of the group they were read in, so they are
        // flushed before either brace changes the state.
        flushBytes();
        if (stack_.size() > kMaxDepth) throw std::length_error("depth");
        // A group starts from a copy of its parent's state and loses its own changes at the
        // closing brace. A skip set on a group thus covers the groups inside it.
        stack_.push_back(stack_.back());
        stack_.back().destStart = true;
        ++i_;
      } else if (c == '}') {
        flushBytes();
        if (stack_.size() > 1) stack_.pop_back();
        ++i_;
      } else if (c == '\\') {
        control();
      } else if (c == '\r' || c == '\n') {
        ++i_;
      } else {
        stack_.back().destStart = false;
        if (skipping()) {
          ++i_;
          continue;
        }
        if (ucSkip_ > 0) {
          --ucSkip_;
          ++i_;
          continue;
        }
        bytes_ += c;
        ++i_;
      }
    }
    flushBytes();
    // A document may end right after a row, with no later paragraph to close the table.
    closeTable();
    return std::move(doc_);
  }

 private:
  struct State {
    bool skip = false;
    bool destStart = false;  // right after "{": a destination word may follow
    int uc = 1;
    int font = -1;
    bool deleted = false;  // text of a tracked deletion
  };

  bool skipping() const { return stack_.back().skip; }

  CodePage codePage() const {
    int font = stack_.back().font;
    auto it = fontCharset_.find(font);
    if (it != fontCharset_.end()) {
      if (it->second == 204) return CodePage::Cp1251;
      if (it->second == 255) return CodePage::Cp866;
    }
    return CodePage::Cp1251;  // documents of this system are Russian; \ansicpg1251 is the norm
  }

  void flushBytes() {
    if (bytes_.isEmpty()) return;
    QString s;
    auto it = fontCharset_.find(stack_.back().font);
    bool cyrillicFont = it != fontCharset_.end() && (it->second == 204 || it->second == 255);
    // Latin-1 applies when \ansicpg named a page other than 1251 and 866 and the current font has
    // no Cyrillic charset. A Cyrillic font wins over the header, so Russian text in such a
    // document is still decoded by the font's page.
    if (latin_ && !cyrillicFont) s = QString::fromLatin1(bytes_);
    else s = decode(codePage(), bytes_);
    bytes_.clear();
    put(s);
  }

  void put(const QString& s) {
    if (skipping() || stack_.back().deleted) return;
    cell_ += s;
  }

  void control() {
    int n = int(d_.size());
    ++i_;
    if (i_ >= n) return;
    char c = d_[i_];
    if (!std::isalpha(static_cast<unsigned char>(c))) {
      ++i_;
      bool dest = stack_.back().destStart;
      // A destination can be announced just as the first thing in a group. Reading the flag and
      // clearing it at once makes a later \* count for nothing.
      stack_.back().destStart = false;
      switch (c) {
        case '*':
          if (dest) stack_.back().skip = true;
          return;
        case '\'': {
          if (i_ + 1 < n) {
            bool ok = false;
            int v = QByteArray(d_.constData() + i_, 2).toInt(&ok, 16);
            i_ += 2;
            if (skipping()) return;
            if (ucSkip_ > 0) {
              --ucSkip_;
              return;
            }
            if (ok) bytes_ += char(v);
          }
          return;
        }
        case '~': flushBytes(); put(QString(QChar(0xA0))); return;
        case '_': flushBytes(); put(QStringLiteral("-")); return;
        case '-': flushBytes(); put(QString(QChar(0xAD))); return;  // an optional hyphen
        case '\\': case '{': case '}':
          if (!skipping()) bytes_ += c;
          return;
        case '\r': case '\n':
          flushBytes();
          paragraph();
          return;
        default:
          return;
      }
    }
    int w0 = i_;
    while (i_ < n && std::isalpha(static_cast<unsigned char>(d_[i_])) && i_ - w0 < 32) ++i_;
    QByteArray word = d_.mid(w0, i_ - w0);
    bool hasParam = false;
    int param = 0;
    int p0 = i_;
    if (i_ < n && (d_[i_] == '-' || std::isdigit(static_cast<unsigned char>(d_[i_])))) {
      ++i_;
      while (i_ < n && std::isdigit(static_cast<unsigned char>(d_[i_])) && i_ - p0 < 11) ++i_;
      // Fails for a lone minus sign or a number beyond int; hasParam then stays false and the word
      // is handled as one without a number.
      param = d_.mid(p0, i_ - p0).toInt(&hasParam);
    }
    // One space ends the word and belongs to it, a second one is text: "\tab  x" gives a tab, one
    // space and x.
    if (i_ < n && d_[i_] == ' ') ++i_;
    bool dest = stack_.back().destStart;
    stack_.back().destStart = false;
    onWord(word, hasParam, param, dest);
  }

  // The order of the tests matters. \bin and \fonttbl are handled even in skipped groups, because
  // the first is followed by raw bytes and the second moves the position itself. Words that add
  // text or change the state come after the skipping() test.
  void onWord(const QByteArray& w, bool hasParam, int param, bool dest) {
    static const std::set<std::string_view> kSkip = {"colortbl", "stylesheet", "info", "pict", "header", "footer", "headerl",
                                        "headerr", "headerf", "footerl", "footerr", "footerf", "object", "themedata",
                                        "colorschememapping", "datastore", "latentstyles", "listtable",
                                        "listoverridetable", "rsidtbl", "generator", "xmlnstbl", "mmathPr",
                                        "pgdsctbl", "fldinst", "footnote", "annotation", "atnid", "atnauthor",
                                        "filetbl", "revtbl", "userprops", "nonshppict", "shpinst", "xe", "tc",
                                        "txe", "template", "bkmkstart", "bkmkend", "comment", "objdata"};
    if (w == "bin") {
      flushBytes();
      // The data may contain braces and backslashes, so it is jumped over unread: \bin5 moves on
      // by five bytes, at most to the end of the buffer.
      if (hasParam && param > 0) i_ = std::min<qsizetype>(d_.size(), i_ + param);
      return;
    }
    if (w == "fonttbl") {
      flushBytes();
      stack_.back().skip = true;
      parseFontTable();
      return;
    }
    if (kSkip.count(std::string_view(w.constData(), size_t(w.size())))) {
      // Words such as "tc" or "info" open a skipped group just when they follow the opening brace;
      // elsewhere they are ignored. \fldinst and \pict skip the rest of their group wherever they
      // stand.
      if (dest || w == "fldinst" || w == "pict") {
        flushBytes();
        stack_.back().skip = true;
      }
      return;
    }
    if (skipping()) return;
    if (w == "ansicpg") {
      latin_ = hasParam && param != 1251 && param != 866;
      return;
    }
    if (w == "deleted") {
      flushBytes();
      stack_.back().deleted = !hasParam || param != 0;
      return;
    }
    if (w == "plain") {
      flushBytes();
      stack_.back().deleted = false;
      return;
    }
    if (w == "f" && hasParam) {
      flushBytes();
      stack_.back().font = param;
      return;
    }
    if (w == "uc" && hasParam) {
      stack_.back().uc = std::max(0, param);
      return;
    }
    if (w == "u" && hasParam) {
      flushBytes();
      int v = param < 0 ? param + 65536 : param;
      put(QString(QChar(char16_t(v))));
      ucSkip_ = stack_.back().uc;
      return;
    }
    flushBytes();
    if (w == "par" || w == "sect") paragraph();
    else if (w == "pard") intbl_ = false;
    else if (w == "trowd") {
      // \trowd starts the row's definition from nothing. A row without its own \trowd keeps the
      // previous definitions, because endRow copies defs_ and does not move them out.
      defs_.clear();
      pending_ = CellDef{};
      trleft_ = 0;
      widthBefore_ = widthAfter_ = 0;
      twipsBefore_ = twipsAfter_ = false;
    } else if (w == "trleft") trleft_ = param;
    else if (w == "trwWidthB") widthBefore_ = std::max(0, param);
    else if (w == "trwWidthA") widthAfter_ = std::max(0, param);
    else if (w == "trftsWidthB") twipsBefore_ = param == 3;
    else if (w == "trftsWidthA") twipsAfter_ = param == 3;
    else if (w == "clmgf") pending_.hFirst = true;
    else if (w == "clmrg") pending_.hMerge = true;
    else if (w == "clvmgf") pending_.vFirst = true;
    else if (w == "clvmrg") pending_.vMerge = true;
    else if (w == "cellx") {
      // \cellx closes the definition of one cell: the merge words before it were collected in
      // pending_, which then starts afresh for the next cell.
      pending_.right = param;
      defs_.push_back(pending_);
      pending_ = CellDef{};
    }
    else if (w == "intbl") intbl_ = true;
    else if (w == "itap") intbl_ = hasParam ? param > 0 : true;
    else if (w == "cell") endCell();
    else if (w == "nestcell") cell_ += QLatin1Char('\r');
    else if (w == "row") endRow();
    else if (w == "line") put(QStringLiteral("\n"));
    else if (w == "tab") put(QStringLiteral("\t"));
    else if (w == "emdash") put(QString(QChar(0x2014)));
    else if (w == "endash") put(QString(QChar(0x2013)));
    else if (w == "lquote") put(QString(QChar(0x2018)));
    else if (w == "rquote") put(QString(QChar(0x2019)));
    else if (w == "ldblquote") put(QString(QChar(0x201C)));
    else if (w == "rdblquote") put(QString(QChar(0x201D)));
    else if (w == "bullet") put(QString(QChar(0x2022)));
  }

  // Reads "{\f0\fcharset204 Times New Roman;}" entries up to the end of the font table.
  void parseFontTable() {
    // The table's opening brace has been read already, so depth starts at 1 and the loop ends
    // behind the matching brace. run() does not see that brace, which is why the state is popped
    // here.
    int depth = 1;
    int font = -1;
    int n = int(d_.size());
    while (i_ < n && depth > 0) {
      char c = d_[i_];
      if (c == '{') {
        ++depth;
        ++i_;
      } else if (c == '}') {
        --depth;
        ++i_;
      } else if (c == '\\') {
        ++i_;
        int w0 = i_;
        while (i_ < n && std::isalpha(static_cast<unsigned char>(d_[i_]))) ++i_;
        QByteArray word = d_.mid(w0, i_ - w0);
        int p0 = i_;
        if (i_ < n && (d_[i_] == '-' || std::isdigit(static_cast<unsigned char>(d_[i_])))) {
          ++i_;
          while (i_ < n && std::isdigit(static_cast<unsigned char>(d_[i_]))) ++i_;
        }
        int param = d_.mid(p0, i_ - p0).toInt();
        if (word.isEmpty() && i_ < n) ++i_;  // a control symbol
        if (word == "f") font = param;
        else if (word == "fcharset" && font >= 0) fontCharset_[font] = param;
        if (i_ < n && d_[i_] == ' ') ++i_;
      } else {
        ++i_;
      }
    }
    // the group of the table itself is closed: leave its state
    if (stack_.size() > 1) stack_.pop_back();
  }

  // Inside a table the paragraph becomes a "\r" in the cell. Outside one the collected text is
  // body text, which is not kept, and the paragraph ends the table before it.
  void paragraph() {
    if (intbl_) {
      cell_ += QLatin1Char('\r');
    } else {
      cell_.clear();
      closeTable();
    }
  }

  void endCell() {
    QString t = cell_;
    // Drops just the mark of a last \par before \cell: "a\r" becomes "a", and "a\r\r" keeps one.
    if (t.endsWith(QLatin1Char('\r'))) t.chop(1);
    DocCell c;
    c.text = t;
    row_.cells.push_back(std::move(c));
    cell_.clear();
  }

  void endRow() {
    if (!row_.cells.empty()) {
      // The row and its definitions are added together, so table_.rows[r] and rowDefs_[r] describe
      // the same row in shapeTable. A row without cells adds neither.
      table_.rows.push_back(std::move(row_));
      // the row's cell definitions, with the left edge of each; the first cell starts after
      // the width the row leaves empty before it
      RowDef def{defs_, 0};
      int left = trleft_ + (twipsBefore_ ? widthBefore_ : 0);
      for (CellDef& d : def.cells) {
        // RTF gives right edges alone: from a left edge of 0, \cellx2000 and \cellx5000 make cells
        // from 0 to 2000 and from 2000 to 5000.
        d.left = left;
        left = d.right;
      }
      if (twipsAfter_) def.after = widthAfter_;
      rowDefs_.push_back(std::move(def));
    }
    row_ = DocRow{};
    cell_.clear();
  }

  // Cells as Word shows them: a cell covers the columns of the table's grid (every cell edge of
  // any row) that lie within it; cells merged across (\clmgf, \clmrg) are one cell; a cell
  // continuing a merge from above (\clvmrg) is marked so. A row whose first cell starts right
  // of the table's left edge gets an empty cell for each grid column before it, and one for
  // each column of the width it leaves after its last cell (\trwWidthA), as Word's gridBefore
  // and gridAfter read in a .docx.
  void shapeTable() {
    // A row with edges 0, 2000 and 5000 above a row with one cell from 0 to 5000 gives the grid 0,
    // 2000, 5000. The single cell then covers columns(0, 5000) = 3 - 1 = 2 grid columns.
    std::vector<int> edges;
    for (const RowDef& row : rowDefs_)
      for (const CellDef& d : row.cells) {
        edges.push_back(d.left);
        edges.push_back(d.right);
      }
    std::sort(edges.begin(), edges.end());
    std::vector<int> grid;  // edges closer than a point are one
    for (int e : edges)
      if (grid.empty() || e - grid.back() > 20) grid.push_back(e);
    // the grid's edges in (lo, hi], a point's slack on either end
    auto columns = [&](int lo, int hi) {
      // The slack must match the joining of edges above: an edge at 2015 was folded into 2000 and
      // still has to count as that grid line.
      return int(std::upper_bound(grid.begin(), grid.end(), hi + 20) - std::upper_bound(grid.begin(), grid.end(), lo + 20));
    };
    for (size_t r = 0; r < table_.rows.size() && r < rowDefs_.size(); ++r) {
      std::vector<DocCell>& cells = table_.rows[r].cells;
      const std::vector<CellDef>& defs = rowDefs_[r].cells;
      std::vector<DocCell> shaped;
      if (!defs.empty()) shaped.resize(size_t(std::clamp(columns(grid.front(), defs.front().left), 0, kMaxSkipped)));
      for (size_t c = 0; c < cells.size(); ++c) {
        DocCell cell = std::move(cells[c]);
        if (c < defs.size()) {
          const CellDef& d = defs[c];
          cell.gridSpan = std::max(1, columns(d.left, d.right));
          cell.mergedFromAbove = d.vMerge && !d.vFirst;
          // Folded into the cell to its left: the spans add up and texts that are not empty are
          // joined by "\r". With nothing to its left it stays a cell of its own.
          if (d.hMerge && !d.hFirst && !shaped.empty()) {
            DocCell& first = shaped.back();
            first.gridSpan += cell.gridSpan;
            if (!cell.text.isEmpty()) first.text += (first.text.isEmpty() ? QString() : QStringLiteral("\r")) + cell.text;
            continue;
          }
        }
        shaped.push_back(std::move(cell));
      }
      if (!defs.empty() && rowDefs_[r].after > 0) {
        const int right = defs.back().right;
        shaped.resize(shaped.size() + size_t(std::clamp(columns(right, right + rowDefs_[r].after), 0, kMaxSkipped)));
      }
      cells = std::move(shaped);
    }
  }

  // Runs for body paragraphs as well as at the end, so it has to cope with nothing being open:
  // without rows no table is added. Cells whose \row never came still make a last row.
  void closeTable() {
    if (!row_.cells.empty()) endRow();
    shapeTable();
    if (!table_.rows.empty()) doc_.tables.push_back(std::move(table_));
    table_ = DocTable{};
    rowDefs_.clear();
  }

  struct CellDef {
    int left = 0, right = 0;  // twips from the row's origin
    bool hFirst = false, hMerge = false, vFirst = false, vMerge = false;
  };
  struct RowDef {
    std::vector<CellDef> cells;
    int after = 0;  // twips the row leaves empty after its last cell
  };
  static constexpr size_t kMaxDepth = 100000;  // groups inside groups; deeper is no document

  // Refers to the caller's buffer, which must outlive the reader; readRtf keeps its data alive
  // throughout run().
  const QByteArray& d_;
  std::vector<CellDef> defs_;  // of the row being read
  CellDef pending_;
  int trleft_ = 0;
  int widthBefore_ = 0, widthAfter_ = 0;  // \trwWidthB, \trwWidthA
  bool twipsBefore_ = false, twipsAfter_ = false;  // those widths are in twips
  std::vector<RowDef> rowDefs_;  // of the table's rows so far
  qsizetype i_ = 0;
  std::vector<State> stack_;
  QByteArray bytes_;
  int ucSkip_ = 0;
  bool intbl_ = false;
  bool latin_ = false;
  std::map<int, int> fontCharset_;
  QString cell_;
  DocRow row_;
  DocTable table_;
  Document doc_;
};

}  // namespace

Document readRtf(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) throw Error(QStringLiteral("Не удалось открыть файл"), path);
  QByteArray data = f.readAll();
  if (!data.startsWith("{\\rtf")) throw Error(QStringLiteral("Файл не является документом RTF"), path);
  try {
    return RtfReader(data).run();
  } catch (const std::bad_alloc&) {
    throw Error(QStringLiteral("Документ слишком велик: не хватило памяти"), path);
  } catch (const std::length_error&) {
    throw Error(QStringLiteral("Повреждён документ RTF"), path);
  }
}

// ---- .doc through LibreOffice ---------------------------------------------------------------

void setOfficeProgram(const QString& program) { xlsx::setOfficeProgram(program); }
QString officeProgram() { return xlsx::officeProgram(); }

QString convertDocToDocx(const QString& path, const QString& outDir) {
  if (!xlsx::officeInstalled())
    throw Error(QStringLiteral("Документ Word 97-2003 (.doc) прочитать нельзя: не установлен LibreOffice. "
                               "Сохраните документ в формате .docx или .rtf"),
                path);
  return xlsx::convertWithOffice(path, QStringLiteral("docx"), outDir,
                                 QStringLiteral("LibreOffice не смог преобразовать документ Word 97-2003"));
}

Document readDocument(const QString& path) {
  if (!QFileInfo(path).isFile()) throw Error(QStringLiteral("Нет файла"), path);
  switch (xlsx::sniffFile(path)) {
    case xlsx::FileKind::Docx:
      return readDocx(path);
    case xlsx::FileKind::Rtf:
      return readRtf(path);
    case xlsx::FileKind::Doc: {
      QTemporaryDir dir;
      if (!dir.isValid()) throw Error(QStringLiteral("Не удалось создать временную папку"), path);
      // The folder is deleted when dir goes out of scope. readDocx has built the whole Document by
      // then, so the result does not depend on the converted file.
      return readDocx(convertDocToDocx(path, dir.path()));
    }
    default:
      throw Error(QStringLiteral("Файл не является документом Word (.docx, .doc) или RTF"), path);
  }
}

xlsx::Workbook tablesToWorkbook(const Document& doc) {
  xlsx::Workbook book;
  xlsx::Sheet& sh = book.addSheet(QStringLiteral("Лист1"));
  int r = 0;
  for (const DocTable& t : doc.tables)
    for (const DocRow& row : t.rows) {
      // Counted for empty rows too, so sheet rows follow table rows: a table of 2 rows and one of
      // 3 take rows 1 to 5.
      ++r;
      // Cells beyond the sheet's last column are left out, while a text in a row beyond kMaxRows
      // makes setValue throw std::out_of_range.
      for (size_t c = 0; c < row.cells.size() && c < size_t(xlsx::kMaxColumns); ++c)
        if (!row.cells[c].text.isEmpty()) sh.setValue(r, int(c) + 1, row.cells[c].text);
    }
  return book;
}

}  // namespace orve::word
