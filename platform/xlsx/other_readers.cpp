// Readers of the HTML tables that other programs (and our own Word conversion) save under an
// .xls name; the sniffing of a file's kind by its first bytes.
#include <QFile>
#include <QStringDecoder>

#include "platform/core/codepage.h"
#include "platform/core/error.h"
#include "platform/xlsx/io.h"
#include "platform/xlsx/numbers.h"
#include "platform/xlsx/zipio.h"

namespace orve::xlsx {

// ---- HTML tables ----------------------------------------------------------------------------

namespace {

bool validUtf8(const QByteArray& b) {
  auto d = QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  // Assigning to a QString is what runs the decoding, so hasError must come after it. The
  // stateless flag makes a sequence cut off at the end count as an error too.
  QString s = d(b);
  return !d.hasError();
}

// Chooses the encoding in order of certainty: byte order mark, then a charset named in the first
// 4096 bytes, then whether the bytes are valid UTF-8. A charset name not listed here falls through
// to that last test.
QString decodeHtml(const QByteArray& bytes) {
  if (bytes.startsWith("\xEF\xBB\xBF")) return QString::fromUtf8(bytes.mid(3));
  QByteArray head = bytes.left(4096).toLower();
  int cs = head.indexOf("charset=");
  if (cs >= 0) {
    int i = cs + 8;
    while (i < head.size() && (head[i] == '"' || head[i] == '\'' || head[i] == ' ')) ++i;
    int j = i;
    while (j < head.size() && (std::isalnum(static_cast<unsigned char>(head[j])) || head[j] == '-' || head[j] == '_')) ++j;
    QByteArray name = head.mid(i, j - i);
    if (name == "utf-8" || name == "utf8") return QString::fromUtf8(bytes);
    if (name == "windows-1251" || name == "cp1251" || name == "win-1251") return fromCp1251(std::string_view(bytes.constData(), size_t(bytes.size())));
    if (name == "cp866" || name == "ibm866") return decode(CodePage::Cp866, bytes);
  }
  if (validUtf8(bytes)) return QString::fromUtf8(bytes);
  return fromCp1251(std::string_view(bytes.constData(), size_t(bytes.size())));
}

// Takes the name without "&" and ";". An empty result means unknown, and the caller then keeps the
// source characters as text. Named entities match in lower case only.
QString entity(const QString& name) {
  static const std::pair<const char*, char16_t> named[] = {
      {"nbsp", 0xA0}, {"amp", '&'},     {"lt", '<'},       {"gt", '>'},       {"quot", '"'},     {"apos", '\''},
      {"laquo", 0xAB}, {"raquo", 0xBB}, {"ndash", 0x2013}, {"mdash", 0x2014}, {"hellip", 0x2026}, {"copy", 0xA9},
      {"shy", 0xAD}};
  if (name.startsWith(QLatin1Char('#'))) {
    bool ok = false;
    // "#x41" is read as hexadecimal 41 and "#65" as decimal 65; both give "A".
    uint code = name.startsWith(QLatin1String("#x"), Qt::CaseInsensitive) ? name.mid(2).toUInt(&ok, 16) : name.mid(1).toUInt(&ok);
    if (ok && code > 0 && code < 0x110000) return QString::fromUcs4(reinterpret_cast<const char32_t*>(&code), 1);
    return QString();
  }
  for (auto& [n, c] : named)
    if (name == QLatin1String(n)) return QString(QChar(c));
  return QString();
}

struct Tag {
  QString name;  // lower case, "/td" for a closing tag
  std::vector<std::pair<QString, QString>> attrs;
  // `present` tells an attribute without a value from a missing one, which a bare x:num depends
  // on. Of duplicates the first wins.
  QString attr(const char* n, bool* present = nullptr) const {
    for (auto& [k, v] : attrs)
      if (k == QLatin1String(n)) {
        if (present) *present = true;
        return v;
      }
    if (present) *present = false;
    return QString();
  }
};

// Splits the text between "<" and ">". For td x:num="1,5" nowrap it gives the name "td", x:num
// with "1,5" and nowrap with an empty value.
Tag parseTag(QStringView t) {
  Tag tag;
  int i = 0;
  while (i < t.size() && !t[i].isSpace() && t[i] != QLatin1Char('/') ) ++i;
  // The name loop stops at once on a leading slash, so closing tags are handled here; they keep
  // the slash and lose any attributes.
  if (i == 0 && t.startsWith(QLatin1Char('/'))) {
    int j = 1;
    while (j < t.size() && !t[j].isSpace()) ++j;
    tag.name = t.left(j).toString().toLower();
    return tag;
  }
  tag.name = t.left(i).toString().toLower();
  while (i < t.size()) {
    while (i < t.size() && (t[i].isSpace() || t[i] == QLatin1Char('/'))) ++i;
    int k = i;
    while (i < t.size() && !t[i].isSpace() && t[i] != QLatin1Char('=') && t[i] != QLatin1Char('/')) ++i;
    QString key = t.mid(k, i - k).toString().toLower();
    QString val;
    while (i < t.size() && t[i].isSpace()) ++i;
    if (i < t.size() && t[i] == QLatin1Char('=')) {
      ++i;
      while (i < t.size() && t[i].isSpace()) ++i;
      if (i < t.size() && (t[i] == QLatin1Char('"') || t[i] == QLatin1Char('\''))) {
        QChar q = t[i++];
        int v = i;
        while (i < t.size() && t[i] != q) ++i;
        val = t.mid(v, i - v).toString();
        // Steps over the closing quote. When the quote is missing, i ends one past the size, which
        // the loop conditions tolerate.
        ++i;
      } else {
        int v = i;
        while (i < t.size() && !t[i].isSpace()) ++i;
        val = t.mid(v, i - v).toString();
      }
    }
    if (!key.isEmpty()) tag.attrs.emplace_back(key, val);
  }
  return tag;
}

// Lays the tables out on the sheet in one pass: run() splits the source into tags and characters,
// text() gathers the open cell, onTag() moves between rows and cells, and endCell() writes to the
// sheet. row_ is the current sheet row and col_ the last column used in it, both from 1 with 0 for
// none yet. row_ is not reset between tables, so a second table continues below the first.
class HtmlTables {
 public:
  explicit HtmlTables(Sheet& sh) : sh_(sh) {}

  void run(const QString& html) {
    int i = 0;
    const int n = int(html.size());
    while (i < n) {
      QChar c = html[i];
      if (c == QLatin1Char('<')) {
        if (html.mid(i, 4) == QLatin1String("<!--")) {
          int e = html.indexOf(QLatin1String("-->"), i + 4);
          i = e < 0 ? n : e + 3;
          continue;
        }
        int e = i + 1;
        QChar q;
        // A ">" inside a quoted attribute value does not end the tag. If the tag is never closed,
        // e reaches n and the scan ends.
        while (e < n) {
          if (!q.isNull()) {
            if (html[e] == q) q = QChar();
          } else if (html[e] == QLatin1Char('"') || html[e] == QLatin1Char('\'')) {
            q = html[e];
          } else if (html[e] == QLatin1Char('>')) {
            break;
          }
          ++e;
        }
        Tag tag = parseTag(QStringView(html).mid(i + 1, e - i - 1));
        i = e + 1;
        if (tag.name == QLatin1String("script") || tag.name == QLatin1String("style")) {
          // The body is skipped, since it may hold "<" that is no markup. Scanning resumes at the
          // closing tag, which onTag ignores; without one the rest of the text is dropped.
          int close = html.indexOf(QStringLiteral("</") + tag.name, i, Qt::CaseInsensitive);
          i = close < 0 ? n : close;
          continue;
        }
        onTag(tag);
        continue;
      }
      if (c == QLatin1Char('&')) {
        int semi = html.indexOf(QLatin1Char(';'), i);
        // Names of up to 9 characters are tried; an "&" with no semicolon that near is ordinary
        // text.
        if (semi > i && semi - i <= 10) {
          QString e = entity(html.mid(i + 1, semi - i - 1));
          if (!e.isEmpty()) {
            text(e);
            i = semi + 1;
            continue;
          }
        }
      }
      text(QString(c));
      ++i;
    }
    // Writes a cell that the source left open at its end.
    endCell();
    endRow();
  }

 private:
  void text(const QString& s) {
    if (!inCell_) return;
    for (QChar c : s) {
      bool ws = c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\r') || c == QLatin1Char('\n');
      if (ws) {
        // Blanks are only remembered here and written as one space when another character follows,
        // so leading and trailing ones vanish: "  a \n b " becomes "a b". A no-break space is not
        // in the list and stays.
        pendingSpace_ = !cell_.isEmpty();
        continue;
      }
      if (pendingSpace_) cell_ += QLatin1Char(' ');
      pendingSpace_ = false;
      cell_ += c;
    }
  }

  void onTag(const Tag& t) {
    const QString& n = t.name;
    if (n == QLatin1String("table")) {
      // A nested table gets no cells of its own: its text joins the outer cell, with spaces
      // keeping the pieces apart.
      if (++depth_ > 1 && inCell_) text(QStringLiteral(" "));
      return;
    }
    if (n == QLatin1String("/table")) {
      // Only the end of the outermost table closes the cell and row; an inner one just lowers the
      // depth.
      if (depth_ == 1) {
        endCell();
        endRow();
      }
      if (depth_ > 0) --depth_;
      return;
    }
    if (depth_ != 1) {
      if (depth_ > 1 && inCell_ && (n == QLatin1String("/td") || n == QLatin1String("/th"))) text(QStringLiteral(" "));
      if (n == QLatin1String("br") && inCell_) lineBreak();
      return;
    }
    if (n == QLatin1String("tr")) {
      // Closing tags may be left out in HTML, so a new row first finishes whatever is still open.
      endCell();
      endRow();
      inRow_ = true;
      ++row_;
      col_ = 0;
    } else if (n == QLatin1String("/tr")) {
      endCell();
      endRow();
    } else if (n == QLatin1String("td") || n == QLatin1String("th")) {
      endCell();
      // A cell with no <tr> before it starts a row itself.
      if (!inRow_) {
        inRow_ = true;
        ++row_;
        col_ = 0;
      }
      inCell_ = true;
      cell_.clear();
      pendingSpace_ = false;
      bool num = false;
      numText_ = t.attr("x:num", &num);
      isNum_ = num;
      // toInt gives 0 for a missing or unreadable span, which max turns into 1.
      colspan_ = std::max(1, t.attr("colspan").toInt());
      rowspan_ = std::max(1, t.attr("rowspan").toInt());
    } else if (n == QLatin1String("/td") || n == QLatin1String("/th")) {
      endCell();
    } else if (n == QLatin1String("br") && inCell_) {
      lineBreak();
    } else if ((n == QLatin1String("p") || n == QLatin1String("div")) && inCell_ && !cell_.isEmpty()) {
      lineBreak();
    }
  }

  void lineBreak() {
    cell_ += QLatin1Char('\n');
    pendingSpace_ = false;
  }

  // Merges recorded by earlier cells are what marks a position as covered by a rowspan or colspan.
  bool taken(int r, int c) const { return sh_.mergeAt(r, c).has_value(); }

  void endCell() {
    if (!inCell_) return;
    inCell_ = false;
    // With rowspan=2 on the cell at A1, the first cell of row 2 finds column 1 taken and lands in
    // B2.
    int c = col_ + 1;
    while (taken(row_, c)) ++c;
    if (c > kMaxColumns) return;
    QString t = cell_;
    while (t.endsWith(QLatin1Char('\n'))) t.chop(1);
    if (isNum_) {
      // The x:num value has priority over the visible text, which serves when the attribute is
      // bare: "1 234,50" becomes "1234.50" and is stored as a number. If parsing fails, the
      // untouched cell text is stored.
      QString src = numText_.isEmpty() ? t : numText_;
      src.remove(QChar(0xA0));
      src.remove(QLatin1Char(' '));
      src.replace(QLatin1Char(','), QLatin1Char('.'));
      if (auto d = parseNumber(src)) sh_.setValue(row_, c, *d);
      else if (!t.isEmpty()) sh_.setValue(row_, c, t);
    } else if (!t.isEmpty()) {
      sh_.setValue(row_, c, t);
    }
    if (colspan_ > 1 || rowspan_ > 1) sh_.merge(Range(row_, c, row_ + rowspan_ - 1, std::min(kMaxColumns, c + colspan_ - 1)));
    // Points at the last column spanned: a cell at column 2 with colspan 3 leaves 4, and the next
    // one tries 5.
    col_ = c + colspan_ - 1;
  }

  void endRow() { inRow_ = false; }

  Sheet& sh_;
  int depth_ = 0;
  bool inRow_ = false, inCell_ = false, pendingSpace_ = false, isNum_ = false;
  int row_ = 0, col_ = 0, colspan_ = 1, rowspan_ = 1;
  QString cell_, numText_;
};

}  // namespace

// A file without tables gives a workbook with one empty sheet, not an error.
Workbook readHtml(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) throw Error(QStringLiteral("Не удалось открыть файл"), path);
  QString html = decodeHtml(f.readAll());
  Workbook book;
  Sheet& sh = book.addSheet(QStringLiteral("Лист1"));
  HtmlTables(sh).run(html);
  return book;
}

// ---- kinds of files -------------------------------------------------------------------------

FileKind sniffFile(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return FileKind::Unknown;
  QByteArray head = f.read(65536);
  if (head.startsWith("PK\x03\x04")) {
    f.close();
    try {
      ZipReader z(path);
      // The usual part names are tried first; the loop below accepts packages that keep the main
      // part under another folder or letter case.
      if (z.has(QStringLiteral("xl/workbook.xml"))) return FileKind::Xlsx;
      if (z.has(QStringLiteral("word/document.xml"))) return FileKind::Docx;
      for (const QString& n : z.names()) {
        if (n.endsWith(QLatin1String("workbook.xml"), Qt::CaseInsensitive)) return FileKind::Xlsx;
        if (n.endsWith(QLatin1String("document.xml"), Qt::CaseInsensitive)) return FileKind::Docx;
      }
    } catch (const Error&) {
      // An archive that cannot be read is Unknown, not Zip.
      return FileKind::Unknown;
    }
    return FileKind::Zip;
  }
  if (head.startsWith("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1")) {
    // the stream names of the compound file tell a workbook from a Word document
    QByteArray all = head + f.read(64 << 20);
    // Compound files store stream names as UTF-16LE, so each ASCII character is followed by a zero
    // byte in the search pattern.
    auto utf16 = [](const char* s) {
      QByteArray b;
      for (; *s; ++s) {
        b += *s;
        b += '\0';
      }
      return b;
    };
    if (all.contains(utf16("WordDocument"))) return FileKind::Doc;
    // Every other compound file is taken for a workbook here, so this answer does not prove that
    // it holds one.
    return FileKind::Xls;
  }
  // BIFF2 to BIFF4 workbooks are a bare stream of records, not a compound file
  if (head.startsWith(QByteArray("\x09\x00\x04\x00", 4)) || head.startsWith(QByteArray("\x09\x02\x06\x00", 4)) ||
      head.startsWith(QByteArray("\x09\x04\x06\x00", 4)))
    return FileKind::Xls;
  if (head.startsWith("{\\rtf")) return FileKind::Rtf;
  QByteArray low = head.toLower();
  int i = low.startsWith("\xEF\xBB\xBF") ? 3 : 0;
  while (i < low.size() && std::isspace(static_cast<unsigned char>(low[i]))) ++i;
  // The first non-blank byte must be "<" and a table or html tag must appear within the 64 KB
  // read, so other XML stays Unknown.
  if (i < low.size() && low[i] == '<' && (low.contains("<table") || low.contains("<html"))) return FileKind::Html;
  return FileKind::Unknown;
}

// Dispatches on the content, never on the name's ending. An Error from a reader passes through
// unchanged.
Workbook readWorkbook(const QString& path, const Progress& progress) {
  FileKind k = sniffFile(path);
  Workbook b;
  try {
    switch (k) {
      case FileKind::Xlsx:
        b = readXlsx(path, progress);
        break;
      case FileKind::Xls:
        b = readXls(path);
        break;
      case FileKind::Html:
        b = readHtml(path);
        break;
      default:
        // sniffFile reports an unopenable file as Unknown, so a missing one is told apart only
        // here.
        if (!QFile::exists(path)) throw Error(QStringLiteral("Нет файла"), path);
        throw Error(QStringLiteral("Файл не является книгой Excel (.xlsx, .xls) или таблицей HTML"), path);
    }
  } catch (const std::bad_alloc&) {
    throw Error(QStringLiteral("Книга слишком велика: не хватило памяти"), path);
  }
  // The .xls and HTML readers are not given the callback, so this is the one report their callers
  // get.
  if (progress) progress(1, 1);
  return b;
}

}  // namespace orve::xlsx
