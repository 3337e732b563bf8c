// LibreOffice as an independent reader of our files in tests: converts with a profile of its
// own (so that parallel tests do not share one), and is skipped where it is not installed.
#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include "platform/testsupport/testsupport.h"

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

inline QString readUtf8(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return QString();
  return QString::fromUtf8(f.readAll());
}

}  // namespace orve::test
