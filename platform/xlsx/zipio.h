// ZIP packages of the Office formats (.xlsx, .docx) through the ZIP layer: part names are
// UTF-8 (flagged or not), a package is read within the caps of one read and refused in the
// words of a document, and a new package is built aside and swapped in only when every part
// is written, so a failed save leaves an earlier file as it was.
#pragma once

#include <QDateTime>
#include <QString>

#include "platform/zip/archive.h"

namespace orve::xlsx {

using ZipPart = zip::ZipPart;

class ZipReader : public zip::ZipReader {
 public:
  // Throws orve::Error naming the file when it is no ZIP package. `tooBig` starts the message
  // of a package over its limits ("Книга слишком велика"). At most 1 GB is unpacked in all
  // unless setInflateLimit says otherwise.
  explicit ZipReader(const QString& path, const QString& tooBig = QStringLiteral("Книга слишком велика"))
      : zip::ZipReader(path, texts(tooBig), zip::NameCoding::Utf8) {
    setInflateLimit(int64_t(1) << 30);
  }

 private:
  static zip::ReaderTexts texts(const QString& tooBig) {
    zip::ReaderTexts t;
    t.notZip = QStringLiteral("Файл не открывается как документ Office (ZIP)");
    t.missing = QStringLiteral("В документе нет части ");
    t.damaged = QStringLiteral("Повреждена часть документа ");
    t.tooBig = tooBig;
    t.entryOver = QStringLiteral("часть %1 больше %2 МБ");
    t.allOver = QStringLiteral("распакованные части больше %1 МБ");
    return t;
  }
};

// Parts are stored with UTF-8 names, quickly compressed, stamped with the time of writing.
class ZipWriter : public zip::ZipWriter {
 public:
  explicit ZipWriter(const QString& path)
      : zip::ZipWriter(path, {zip::ZipWriter::Mode::Aside, zip::NameCoding::Utf8, /*level*/ 1, /*stampNow*/ true}) {}
};

}  // namespace orve::xlsx
