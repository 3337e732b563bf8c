// Readers of Word tables (.docx and .rtf) and the conversion of binary .doc through LibreOffice.
#include "platform/xlsx/word.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <map>
#include <pugixml.hpp>

#include "platform/core/codepage.h"
#include "platform/core/error.h"
#include "platform/xlsx/io.h"
#include "platform/xlsx/xmlnames.h"
#include "platform/xlsx/zipio.h"

namespace orve::word {

int DocTable::columnCount() const {
  size_t n = 0;
  for (const DocRow& r : rows) n = std::max(n, r.cells.size());
  return int(n);
}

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
const char* val(const pugi::xml_node& n) {
  for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute()) {
    const char* s = a.name();
    const char* c = std::strrchr(s, ':');
    if (std::strcmp(c ? c + 1 : s, "val") == 0) return a.value();
  }
  return nullptr;
}

void runText(const pugi::xml_node& n, QString& out) {
  for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling()) {
    if (c.type() != pugi::node_element) continue;
    const char* ln = localName(c);
    if (!std::strcmp(ln, "t")) out += QString::fromUtf8(c.text().get());
    else if (!std::strcmp(ln, "tab")) out += QLatin1Char('\t');
    else if (!std::strcmp(ln, "br") || !std::strcmp(ln, "cr")) out += QLatin1Char('\n');
    else if (!std::strcmp(ln, "noBreakHyphen")) out += QLatin1Char('-');
    else if (!std::strcmp(ln, "del") || !std::strcmp(ln, "rPr") || !std::strcmp(ln, "pPr") || !std::strcmp(ln, "instrText") ||
             !std::strcmp(ln, "delText"))
      continue;
    else runText(c, out);
  }
}

void cellParagraphs(const pugi::xml_node& n, QStringList& paras);

void tableParagraphs(const pugi::xml_node& tbl, QStringList& paras) {
  for (pugi::xml_node tr = tbl.first_child(); tr; tr = tr.next_sibling())
    if (is(tr, "tr"))
      for (pugi::xml_node tc = tr.first_child(); tc; tc = tc.next_sibling())
        if (is(tc, "tc")) cellParagraphs(tc, paras);
}

void cellParagraphs(const pugi::xml_node& n, QStringList& paras) {
  for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling()) {
    if (c.type() != pugi::node_element) continue;
    if (is(c, "p")) {
      QString t;
      runText(c, t);
      paras << t;
    } else if (is(c, "tbl")) {
      tableParagraphs(c, paras);
    } else if (is(c, "sdt") || is(c, "sdtContent") || is(c, "customXml")) {
      cellParagraphs(c, paras);
    }
  }
}

void readCells(const pugi::xml_node& n, DocRow& row) {
  for (pugi::xml_node tc = n.first_child(); tc; tc = tc.next_sibling()) {
    if (tc.type() != pugi::node_element) continue;
    if (is(tc, "sdt") || is(tc, "sdtContent") || is(tc, "customXml")) {
      readCells(tc, row);
      continue;
    }
    if (!is(tc, "tc")) continue;
    DocCell cell;
    pugi::xml_node pr = child(tc, "tcPr");
    if (pugi::xml_node g = child(pr, "gridSpan")) cell.gridSpan = std::max(1, QString::fromUtf8(val(g) ? val(g) : "1").toInt());
    if (pugi::xml_node v = child(pr, "vMerge")) {
      const char* s = val(v);
      cell.mergedFromAbove = !s || std::strcmp(s, "restart") != 0;
    }
    QStringList paras;
    cellParagraphs(tc, paras);
    cell.text = paras.join(QLatin1Char('\r'));
    row.cells.push_back(std::move(cell));
  }
}

void readRows(const pugi::xml_node& n, DocTable& t) {
  for (pugi::xml_node tr = n.first_child(); tr; tr = tr.next_sibling()) {
    if (tr.type() != pugi::node_element) continue;
    if (is(tr, "sdt") || is(tr, "sdtContent") || is(tr, "customXml")) {
      readRows(tr, t);
    } else if (is(tr, "tr")) {
      DocRow row;
      readCells(tr, row);
      t.rows.push_back(std::move(row));
    }
  }
}

void bodyTables(const pugi::xml_node& n, Document& doc) {
  for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling()) {
    if (c.type() != pugi::node_element) continue;
    if (is(c, "tbl")) {
      DocTable t;
      readRows(c, t);
      doc.tables.push_back(std::move(t));
    } else if (is(c, "sdt") || is(c, "sdtContent") || is(c, "customXml")) {
      bodyTables(c, doc);
    }
  }
}

}  // namespace

Document readDocx(const QString& path) {
  xlsx::ZipReader zip(path);
  if (!zip.has(QStringLiteral("word/document.xml"))) throw Error(QStringLiteral("Файл не является документом Word (.docx)"), path);
  QByteArray b = zip.read(QStringLiteral("word/document.xml"));
  pugi::xml_document xml;
  if (!xml.load_buffer(b.constData(), size_t(b.size()), pugi::parse_default | pugi::parse_ws_pcdata))
    throw Error(QStringLiteral("Повреждён документ Word"), path);
  Document doc;
  bodyTables(child(xml.document_element(), "body"), doc);
  return doc;
}

// ---- .rtf -----------------------------------------------------------------------------------

namespace {

class RtfReader {
 public:
  explicit RtfReader(const QByteArray& data) : d_(data) {}

  Document run() {
    stack_.push_back(State{});
    int n = int(d_.size());
    while (i_ < n) {
      char c = d_[i_];
      if (c == '{') {
        flushBytes();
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
        case '-': return;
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
      param = d_.mid(p0, i_ - p0).toInt(&hasParam);
    }
    if (i_ < n && d_[i_] == ' ') ++i_;
    bool dest = stack_.back().destStart;
    stack_.back().destStart = false;
    onWord(word, hasParam, param, dest);
  }

  void onWord(const QByteArray& w, bool hasParam, int param, bool dest) {
    static const char* const kSkip[] = {"colortbl", "stylesheet", "info", "pict", "header", "footer", "headerl",
                                        "headerr", "headerf", "footerl", "footerr", "footerf", "object", "themedata",
                                        "colorschememapping", "datastore", "latentstyles", "listtable",
                                        "listoverridetable", "rsidtbl", "generator", "xmlnstbl", "mmathPr",
                                        "pgdsctbl", "fldinst", "footnote", "annotation", "atnid", "atnauthor",
                                        "filetbl", "revtbl", "userprops", "nonshppict", "shpinst", "xe", "tc",
                                        "txe", "template", "bkmkstart", "bkmkend", "comment", "objdata"};
    if (w == "bin") {
      flushBytes();
      if (hasParam && param > 0) i_ = std::min<qsizetype>(d_.size(), i_ + param);
      return;
    }
    if (w == "fonttbl") {
      flushBytes();
      stack_.back().skip = true;
      parseFontTable();
      return;
    }
    for (const char* s : kSkip)
      if (w == s) {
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
    if (t.endsWith(QLatin1Char('\r'))) t.chop(1);
    DocCell c;
    c.text = t;
    row_.cells.push_back(std::move(c));
    cell_.clear();
  }

  void endRow() {
    if (!row_.cells.empty()) table_.rows.push_back(std::move(row_));
    row_ = DocRow{};
    cell_.clear();
  }

  void closeTable() {
    if (!row_.cells.empty()) endRow();
    if (!table_.rows.empty()) doc_.tables.push_back(std::move(table_));
    table_ = DocTable{};
  }

  const QByteArray& d_;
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
  return RtfReader(data).run();
}

// ---- .doc through LibreOffice ---------------------------------------------------------------

namespace {
QMutex g_officeMutex;
QString g_office;
}  // namespace

void setOfficeProgram(const QString& program) {
  QMutexLocker l(&g_officeMutex);
  g_office = program;
}

QString officeProgram() {
  {
    QMutexLocker l(&g_officeMutex);
    if (!g_office.isEmpty()) return g_office;
  }
  QString p = QStandardPaths::findExecutable(QStringLiteral("soffice"));
  if (p.isEmpty()) p = QStandardPaths::findExecutable(QStringLiteral("libreoffice"));
  return p;
}

QString convertDocToDocx(const QString& path, const QString& outDir) {
  QString program = officeProgram();
  if (program.isEmpty() || !QFileInfo(program).isExecutable())
    throw Error(QStringLiteral("Документ Word 97-2003 (.doc) прочитать нельзя: не установлен LibreOffice. "
                               "Сохраните документ в формате .docx или .rtf"),
                path);
  // a profile of its own, so that a LibreOffice the user has open does not take the job
  QTemporaryDir profile;
  QStringList args{QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(profile.path()).toString(),
                   QStringLiteral("--headless"),
                   QStringLiteral("--convert-to"),
                   QStringLiteral("docx"),
                   QStringLiteral("--outdir"),
                   outDir,
                   QFileInfo(path).absoluteFilePath()};
  QProcess p;
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start(program, args);
  bool done = p.waitForStarted(30000) && p.waitForFinished(180000);
  QString out = QDir(outDir).filePath(QFileInfo(path).completeBaseName() + QStringLiteral(".docx"));
  if (!done) {
    p.kill();
    p.waitForFinished(5000);
    throw Error(QStringLiteral("LibreOffice не смог преобразовать документ Word 97-2003"), path);
  }
  if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0 || !QFileInfo(out).isFile())
    throw Error(QStringLiteral("LibreOffice не смог преобразовать документ Word 97-2003"), path);
  return out;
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
      ++r;
      for (size_t c = 0; c < row.cells.size() && c < size_t(xlsx::kMaxColumns); ++c)
        if (!row.cells[c].text.isEmpty()) sh.setValue(r, int(c) + 1, row.cells[c].text);
    }
  return book;
}

}  // namespace orve::word
