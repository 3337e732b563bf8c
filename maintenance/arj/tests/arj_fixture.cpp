/*
 * Runs arj and 7zz as child processes to give tests listings and exit codes to compare with, and
 * edits a finished archive's bytes to plant a name. The arj path is looked up once and kept for
 * the process. Both listers sort their names, so member order does not affect a comparison.
 */
#include "maintenance/arj/tests/arj_fixture.h"

#include "platform/testsupport/testsupport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <zlib.h>

namespace orve::test {

QString realArj() {
  static const QString arj = QStandardPaths::findExecutable(QStringLiteral("arj"));
  return arj;
}

// Calling realArj() before PATH changes fills its static from the old PATH; a first call made
// later would search the replaced PATH and keep that result.
PathGuard::PathGuard(const QString& path) : old_(qgetenv("PATH")) {
  (void)realArj();
  qputenv("PATH", QFile::encodeName(path));
}
PathGuard::~PathGuard() { qputenv("PATH", old_); }

void writeScript(const QString& path, const QByteArray& body) {
  writeFile(path, "#!/bin/sh\n" + body + "\n");
  QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

QStringList arjListed(const QString& archive) {
  ProcessResult r = runProgram(realArj(), {QStringLiteral("v"), archive});
  QStringList names;
  for (const QString& line : r.out.split(QLatin1Char('\n'))) {
    // "001) ISPOL/kg00.dbf"
    if (line.size() > 5 && line[3] == QLatin1Char(')') && line[0].isDigit()) names << line.mid(5).trimmed();
  }
  names.sort();
  return names;
}

QStringList sevenZipListed(const QString& archive) {
  ProcessResult r = runProgram(QStringLiteral("7zz"), {QStringLiteral("l"), QStringLiteral("-slt"), archive});
  QStringList names;
  bool entries = false;
  for (const QString& line : r.out.split(QLatin1Char('\n'))) {
    // The archive's own "Path = " line comes before the dashes, so names count only after them.
    if (line.startsWith(QStringLiteral("----------"))) entries = true;
    if (entries && line.startsWith(QStringLiteral("Path = "))) names << line.mid(7).trimmed();
  }
  names.sort();
  return names;
}

int sevenZipTest(const QString& archive) {
  return runProgram(QStringLiteral("7zz"), {QStringLiteral("t"), archive}).exitCode;
}

void writeArchiveWithName(const QString& archive, const QString& name, const QByteArray& data,
                          const std::vector<std::pair<QString, QByteArray>>& others) {
  const QByteArray wanted = name.toUtf8();
  QTemporaryDir tmp;
  // One "q" per UTF-8 byte keeps every size and offset unchanged by the patch: "../x.dbf" takes 8
  // bytes, so the placeholder is "qqqqqqqq". It goes first in the arguments because the patch
  // below edits the first member header.
  const QString placeholder = QString(wanted.size(), QLatin1Char('q'));
  writeFile(tmp.filePath(placeholder), data);
  QStringList args{QStringLiteral("a"), archive, placeholder};
  for (const auto& [other, bytes] : others) {
    writeFile(tmp.filePath(other), bytes);
    args << other;
  }
  // arj would add to an archive left by an earlier call.
  QFile::remove(archive);
  ASSERT_EQ(runProgram(realArj(), args, tmp.path()).exitCode, 0);
  QByteArray b = readFile(archive);
  auto u16 = [&](qsizetype at) { return static_cast<int>(static_cast<uint8_t>(b[at]) | (static_cast<uint8_t>(b[at + 1]) << 8)); };
  // Past the main header (marker, size, basic header, checksum, no extended header).
  qsizetype at = 4 + u16(2) + 4 + 2;
  ASSERT_EQ(static_cast<uint8_t>(b[at]), 0x60);
  const int size = u16(at + 2);
  const qsizetype nameAt = at + 4 + static_cast<uint8_t>(b[at + 4]);
  ASSERT_EQ(b.mid(nameAt, wanted.size()), placeholder.toLatin1());
  b.replace(nameAt, wanted.size(), wanted);
  // The checksum covers the `size` bytes after the marker and size field, so it is computed after
  // the name is replaced and stored low byte first.
  const uint32_t crc = static_cast<uint32_t>(crc32(0L, reinterpret_cast<const Bytef*>(b.constData() + at + 4), static_cast<uInt>(size)));
  for (int i = 0; i < 4; ++i) b[at + 4 + size + i] = static_cast<char>((crc >> (8 * i)) & 0xFF);
  writeFile(archive, b);
}

void touch(const QString& path, const QDateTime& when) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadWrite));
  ASSERT_TRUE(f.setFileTime(when, QFileDevice::FileModificationTime));
}

}  // namespace orve::test
