// LibreOffice as an independent reader of our files in tests: converts with a profile of its
// own (so that parallel tests do not share one), and is skipped where it is not installed. And
// the Word packages the tests make.
#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include "platform/testsupport/testsupport.h"
#include "platform/xlsx/zipio.h"

namespace orve::test {

inline QString soffice() { return QStandardPaths::findExecutable(QStringLiteral("soffice")); }

// Converts `file` to `filter` ("csv", "xls", "doc" …) into `outDir`; returns the new file's
// path or an empty text.
inline QString officeConvert(const QString& file, const QString& filter, const QString& outDir, const QString& ext) {
  QTemporaryDir profile;
  ProcessResult r = runProgram(soffice(), {QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(profile.path()).toString(),
                                           QStringLiteral("--headless"), QStringLiteral("--convert-to"), filter,
                                           QStringLiteral("--outdir"), outDir, file});
  QString out = QDir(outDir).filePath(QFileInfo(file).completeBaseName() + QLatin1Char('.') + ext);
  return r.exitCode == 0 && QFileInfo(out).isFile() ? out : QString();
}

// A .docx package around `documentXml` (the whole word/document.xml).
inline void writeDocx(const QString& path, const QByteArray& documentXml) {
  xlsx::ZipWriter z(path);
  z.add(QStringLiteral("[Content_Types].xml"),
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
        "<Override PartName=\"/word/document.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/></Types>");
  z.add(QStringLiteral("_rels/.rels"),
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
        "Target=\"word/document.xml\"/></Relationships>");
  z.add(QStringLiteral("word/document.xml"), documentXml);
  z.commit();
}

inline QString readUtf8(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return QString();
  return QString::fromUtf8(f.readAll());
}

}  // namespace orve::test
