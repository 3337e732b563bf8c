#include "platform/testsupport/testsupport.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

namespace orve::test {

TempDir::TempDir() { EXPECT_TRUE(dir_.isValid()); }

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

QString sourceDir() {
  QString s = qEnvironmentVariable("ORVE_SOURCE_DIR");
  return s.isEmpty() ? QStringLiteral(ORVE_SOURCE_DIR_DEFAULT) : s;
}

}  // namespace orve::test
