/*
 * Converts the tables of a Word or RTF document into one HTML table saved under an .XLS name.
 * wd_xl first removes an earlier result or refuses a foreign file of that name, then reads the
 * document, has wordTablesHtml build the bytes while a callback moves the progress window, and
 * saves them in one go. Each failure it handles shows a message and returns nullopt.
 */
#include "import/wd_xl.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "platform/core/codepage.h"
#include "platform/core/error.h"
#include "platform/ui/interaction.h"

namespace orve::import {

namespace {

const QByteArray kEol = QByteArrayLiteral("\r\n");
// The first bytes wordTablesHtml writes. ours() knows an earlier result by them, so the two must
// change together.
const QByteArray kOurs = QByteArrayLiteral("\r\n<html>");

// A cell's text as the file holds it, before encoding.
QString cellText(const QString& raw) {
  QString t = raw;
  t.remove(QLatin1Char('\r'));
  t.remove(QChar(7));
  t.replace(QLatin1Char('.'), QLatin1Char(','));
  // Only plain blanks are trimmed; tabs and no-break spaces at the ends stay.
  qsizetype b = 0, e = t.size();
  while (b < e && t[b] == QLatin1Char(' ')) ++b;
  while (e > b && t[e - 1] == QLatin1Char(' ')) --e;
  return t.mid(b, e - b);
}

QByteArray encoded(const QString& text) {
  QByteArray out;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c == QLatin1Char('&')) out += "&amp;";
    else if (c == QLatin1Char('<')) out += "&lt;";
    else if (c == QLatin1Char('>')) out += "&gt;";
    else if (const int b = cp1251Byte(c); b >= 0) out += char(b);
    else {
      // QString holds a character beyond U+FFFF as two units, so a pair is joined and its second
      // unit skipped: U+1F600 becomes "&#128512;".
      char32_t code = c.unicode();
      if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
        code = QChar::surrogateToUcs4(c, text[++i]);
      out += "&#" + QByteArray::number(uint(code)) + ';';
    }
  }
  return out;
}

bool ours(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) && f.read(kOurs.size()) == kOurs;
}

}  // namespace

QString wd_xlPath(const QString& documentPath) {
  const QFileInfo fi(documentPath);
  // The folder is kept exactly as the caller wrote it, and only the last ending is replaced:
  // "in/report.v2.doc" gives "in/report.v2.XLS".
  const QString folder = documentPath.left(documentPath.size() - fi.fileName().size());
  return folder + fi.completeBaseName() + QStringLiteral(".XLS");
}

QByteArray wordTablesHtml(const word::Document& doc, const std::function<void(int, int)>& onRow) {
  QByteArray out;
  for (const char* line : {"<html>", "<body>", "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1251\">",
                           "<table border=\"1\" cellspacing=\"0\" >"})
    out += kEol + line;
  for (const word::DocTable& t : doc.tables)
    for (int row = 0; row < t.rowCount(); ++row) {
      const word::DocRow& r = t.rows[size_t(row)];
      if (onRow) onRow(t.rowCount(), row);
      out += kEol + "<tr>";
      for (const word::DocCell& c : r.cells)
        out += kEol + "<td height=\"20\" width=\"        70\">\xA0" + encoded(cellText(c.text)) + "</td>";
      out += kEol + "</tr>";
    }
  out += kEol + "</table>";
  return out;
}

std::optional<QString> wd_xl(const QString& documentPath) {
  const QString out = wd_xlPath(documentPath);
  if (QFileInfo::exists(out)) {
    if (!ours(out)) {
      ui::interaction().message(QStringLiteral("Файл ") + out + QStringLiteral(" уже существует."));
      return std::nullopt;
    }
    if (!QFile::remove(out)) {
      ui::interaction().message(QStringLiteral("Не удалось удалить файл ") + out);
      return std::nullopt;
    }
  }
  word::Document doc;
  try {
    doc = word::readDocument(documentPath);
  } catch (const Error& e) {
    ui::interaction().message(e.message());
    return std::nullopt;
  }
  // The row of dots: (rows of the table, at most 200) - k for its k-th row, k running 1..200
  // and then from 1 again.
  int total = 0;
  for (const word::DocTable& t : doc.tables) total += t.rowCount();
  auto progress = ui::interaction().progress(QString(), QString(), total, false);
  int done = 0;
  const QByteArray bytes = wordTablesHtml(doc, [&](int rows, int row) {
    // For a table of 250 rows the dots run from 199 down to 0 and start at 199 again with the
    // 201st row.
    const int k = row % 200 + 1;
    progress->step(++done, QString(std::max(0, std::min(rows, 200) - k), QLatin1Char('.')));
  });
  progress->finish();
  // QSaveFile writes to a temporary file and renames it on commit, so a failed write leaves no
  // half-written file under this name.
  QSaveFile f(out);
  if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit()) {
    ui::interaction().message(QStringLiteral("Не удалось записать файл ") + out);
    return std::nullopt;
  }
  return out;
}

}  // namespace orve::import
