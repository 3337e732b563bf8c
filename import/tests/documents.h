// Word and RTF documents of plain tables for the readers' tests: RTF written here, .docx by
// Python's zipfile, both from the same rows of cell texts. A "\r" in a cell's text is a second
// paragraph of the cell.
#pragma once

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>

#include "platform/core/codepage.h"
#include "platform/testsupport/testsupport.h"
#include "refdata/classifiers.h"

namespace orve::import::test {

using DocRows = std::vector<QStringList>;

// The result is pure ASCII: each character passes through its cp1251 byte, and bytes from 0x80 up
// are written as hex escapes. "П" is byte 0xCF and so becomes \'cf. rtfOf() must declare the same
// code page, or a reader would decode these bytes as other letters.
inline QByteArray rtfEscaped(const QString& s) {
  QByteArray out;
  for (QChar c : s) {
    // A raw carriage return would be lost, since RTF readers skip line breaks in the source, so it
    // becomes a paragraph mark: "a\rb" gives "a\par b". The space only ends the control word and
    // is not part of the text.
    if (c == QLatin1Char('\r')) {
      out += "\\par ";
      continue;
    }
    // These three characters are RTF syntax. Only the backslash is added here; the character
    // itself follows from the last branch, so "{" comes out as "\{".
    if (c == QLatin1Char('\\') || c == QLatin1Char('{') || c == QLatin1Char('}')) out += '\\';
    const int b = cp1251Byte(c);
    // The \' escape takes exactly two hex digits, which every byte from 0x80 to 0xFF yields
    // without padding.
    if (b >= 0x80) out += "\\'" + QByteArray::number(b, 16);
    else out += char(b);
  }
  return out;
}

inline QByteArray rtfOf(const std::vector<DocRows>& tables) {
  // \ansicpg1251 and \fcharset204 tell the reader to decode the \'xx bytes of rtfEscaped() as
  // Cyrillic.
  QByteArray out = "{\\rtf1\\ansi\\ansicpg1251{\\fonttbl{\\f0\\fcharset204 Arial;}}\\f0 \\pard\\par ";
  for (const DocRows& t : tables) {
    for (const QStringList& r : t) {
      out += "\\trowd";
      // \cellx gives the right edge of a cell measured from the table's left side, not its width,
      // so the values must grow: three cells get 400, 800 and 1200. The count is taken per row, so
      // rows of one table may differ in length.
      for (int c = 1; c <= r.size(); ++c) out += "\\cellx" + QByteArray::number(c * 400);
      out += "\\pard\\intbl ";
      // \cell closes a cell, so an empty text still yields an empty cell and the number of \cell
      // marks matches that of \cellx.
      for (const QString& c : r) out += rtfEscaped(c) + "\\cell ";
      out += "\\row";
    }
    // RTF has no mark for the end of a table; a table is just a run of rows. This paragraph
    // outside the table keeps two neighbours from being read as one.
    out += "\\pard\\par ";
  }
  return out + "}";
}

// Writes the tables as .rtf or .docx by the path's ending.
inline void writeDocument(const QString& path, const std::vector<DocRows>& tables) {
  if (path.endsWith(QStringLiteral(".rtf"), Qt::CaseInsensitive)) {
    orve::test::writeFile(path, rtfOf(tables));
    return;
  }
  // The nesting is tables, rows, cells. JSON escapes a "\r" inside a text, so the paragraph break
  // survives the trip through the command line.
  QJsonArray all;
  for (const DocRows& t : tables) {
    QJsonArray rows;
    for (const QStringList& r : t) rows.append(QJsonArray::fromStringList(r));
    all.append(rows);
  }
  // With -c the path is sys.argv[1] and the JSON sys.argv[2]. The script splits each cell at "\r"
  // into paragraphs; an empty text still gives one, which a Word cell must contain. The empty
  // paragraph after each table separates it from the next.
  QProcess p;
  p.start(QStringLiteral("/usr/bin/python3"),
          {QStringLiteral("-c"),
           QStringLiteral(
               "import sys,json,zipfile\n"
               "from xml.sax.saxutils import escape\n"
               "tables=json.loads(sys.argv[2])\n"
               "W='http://schemas.openxmlformats.org/wordprocessingml/2006/main'\n"
               "def cell(t):\n"
               "  return '<w:tc>'+''.join('<w:p><w:r><w:t xml:space=\"preserve\">%s</w:t></w:r></w:p>'%escape(p) for p in t.split('\\r'))+'</w:tc>'\n"
               "body=''.join('<w:tbl>'+''.join('<w:tr>'+''.join(cell(c) for c in r)+'</w:tr>' for r in t)+'</w:tbl><w:p/>' for t in tables)\n"
               "z=zipfile.ZipFile(sys.argv[1],'w')\n"
               "z.writestr('[Content_Types].xml','<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
               "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
               "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
               "<Override PartName=\"/word/document.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/></Types>')\n"
               "z.writestr('_rels/.rels','<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
               "<Relationship Id=\"r1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" Target=\"word/document.xml\"/></Relationships>')\n"
               "z.writestr('word/document.xml','<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:document xmlns:w=\"%s\"><w:body>%s</w:body></w:document>'%(W,body))\n"
               "z.close()\n"),
           path, QString::fromUtf8(QJsonDocument(all).toJson(QJsonDocument::Compact))});
  // Callers may open the file right after this call, so it blocks until the interpreter ends, for
  // at most Qt's default of 30 seconds.
  p.waitForFinished();
}

// A classifier of the database folder in its installed layout with the rows given (fields by
// name); `deleted` marks rows deleted.
inline void classifierTable(const QString& folder, const char* name, const std::vector<std::map<QString, Value>>& rows,
                            const std::vector<bool>& deleted = {}) {
  // The name must be one that refdata knows, as its entry supplies the fields of the new table.
  const refdata::Classifier* c = refdata::findClassifier(QString::fromLatin1(name));
  const QString path = folder + QLatin1Char('/') + QString::fromLatin1(name) + QStringLiteral(".dbf");
  QFile::remove(path);
  auto t = DbfTable::create(path, c->fields);
  for (size_t i = 0; i < rows.size(); ++i) {
    DbfRecord r = t->blank();
    for (const auto& [f, v] : rows[i]) r.set(f, v);
    // `deleted` may be shorter than `rows`; rows past its end stay undeleted. With {false, true}
    // and three rows only the second is marked.
    r.setDeleted(i < deleted.size() && deleted[i]);
    t->append(r);
  }
}

// A payment order as the documents the payment-order reader reads lay it out.
inline const QString kChet = QStringLiteral("40101810000000010001");
inline const QString kCode = QStringLiteral("18210102010011000110");

// The defaults form a complete order, so a test sets only the members it is about. Date and amount
// are cell texts, not values: "01,02,2024" and "1234-56" reach the document as written.
struct Order {
  QString number = QStringLiteral("17"), date = QStringLiteral("01,02,2024");
  QString payerAccount = QStringLiteral("03100643000000018500"), amount = QStringLiteral("1234-56");
  QString payer = QStringLiteral("ООО Плательщик"), inn = QStringLiteral("ИНН 7701000001");
  QString recipientAccount = kChet, recipient = QStringLiteral("УФК по области (МБОУ Школа)");
  QString code = kCode, purpose = QStringLiteral("Оплата аренды");
  bool closed = true;
};

// Every row has four cells, padded with empty ones. Position ties a value to its label: the amount
// stands right of "СУММА", the recipient above "ПОЛУЧАТЕЛЬ", the purpose below "НАЗНАЧЕНИЕ
// ПЛАТЕЖА". Moving a row changes which label a value belongs to.
inline DocRows orderRows(const Order& o) {
  DocRows r{{QStringLiteral("ПЛАТЕЖНОЕ ПОРУЧЕНИЕ №"), o.number, o.date, QString()},
            {QStringLiteral("ИНН"), QStringLiteral("Сч.№"), o.payerAccount, QString()},
            {QString(), QString(), QStringLiteral("СУММА"), o.amount},
            {o.payer, QString(), QString(), QString()},
            {QStringLiteral("БАНК ПОЛУЧАТЕЛЯ"), QString(), QString(), QString()},
            {o.inn, QString(), QString(), o.recipientAccount},
            {o.recipient, QString(), QString(), QString()},
            {QStringLiteral("ПОЛУЧАТЕЛЬ"), QString(), QString(), QString()},
            {o.code, QString(), QString(), QString()},
            {QStringLiteral("НАЗНАЧЕНИЕ ПЛАТЕЖА"), QString(), QString(), QString()},
            {o.purpose, QString(), QString(), QString()}};
  // With `closed` false the table ends at the purpose, after 11 rows instead of 12.
  if (o.closed) r.push_back({QStringLiteral("М.П."), QString(), QString(), QString()});
  return r;
}

}  // namespace orve::import::test
