#include "platform/testsupport/testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

namespace orve::test {

TempDir::TempDir() { EXPECT_TRUE(dir_.isValid()); }

namespace {
QString memoryTemplate() {
  return QFileInfo(QStringLiteral("/dev/shm")).isWritable() ? QStringLiteral("/dev/shm/orve-test-XXXXXX")
                                                         : QDir::tempPath() + QStringLiteral("/orve-test-XXXXXX");
}
}  // namespace

TempDir::TempDir(InMemory) : dir_(memoryTemplate()) { EXPECT_TRUE(dir_.isValid()); }

QString python() {
  QString p = qEnvironmentVariable("ORVE_PYTHON");
  return p.isEmpty() ? QStringLiteral(ORVE_PYTHON_DEFAULT) : p;
}

ProcessResult runProgram(const QString& program, const QStringList& args, const QString& workDir) {
  QProcess p;
  if (!workDir.isEmpty()) p.setWorkingDirectory(workDir);
  p.start(program, args);
  ProcessResult r;
  if (!p.waitForStarted(10000)) {
    r.err = QStringLiteral("cannot start ") + program;
    return r;
  }
  p.closeWriteChannel();
  p.waitForFinished(300000);
  r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  r.out = QString::fromUtf8(p.readAllStandardOutput());
  r.err = QString::fromUtf8(p.readAllStandardError());
  return r;
}

ProcessResult runPython(const QString& script, const QStringList& args) {
  QStringList all{QStringLiteral("-W"), QStringLiteral("ignore"), QStringLiteral("-c"), script};
  all << args;
  return runProgram(python(), all);
}

void writeFile(const QString& path, const QByteArray& data) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
  f.write(data);
}

QByteArray readFile(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

QString sourceDir() {
  QString s = qEnvironmentVariable("ORVE_SOURCE_DIR");
  return s.isEmpty() ? QStringLiteral(ORVE_SOURCE_DIR_DEFAULT) : s;
}

}  // namespace orve::test
