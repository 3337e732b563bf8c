/*
 * Helpers for tests that need scratch files, outside programs or other processes. runPython() goes
 * through runProgram(), which waits for the program and hands back its output and exit code. The
 * multi-process helpers fork the test itself: a child does its work, then pauses until killed or
 * leaves by _exit, and the parent reaps it.
 */
#include "platform/testsupport/testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

namespace orve::test {

// EXPECT, because a fatal ASSERT returns from the function, which a constructor does not allow.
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
  // After 10 seconds without a start, exitCode keeps its default of -1 and err holds the reason.
  if (!p.waitForStarted(10000)) {
    r.err = QStringLiteral("cannot start ") + program;
    return r;
  }
  // A program that reads its input meets end of file at once instead of waiting.
  p.closeWriteChannel();
  p.waitForFinished(300000);
  r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  r.out = QString::fromUtf8(p.readAllStandardOutput());
  r.err = QString::fromUtf8(p.readAllStandardError());
  return r;
}

ProcessResult runPython(const QString& script, const QStringList& args) {
  // With -c the script's own arguments start at sys.argv[1]; the -W option keeps Python's warnings
  // out of err.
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

RussianLocale::RussianLocale(const QString& dir) {
  auto r = runProgram(QStringLiteral("localedef"), {QStringLiteral("-c"), QStringLiteral("-i"), QStringLiteral("ru_RU"),
                                                    QStringLiteral("-f"), QStringLiteral("UTF-8"),
                                                    dir + QStringLiteral("/ru_RU.UTF-8")});
  error_ = r.err;
  ::setenv("LOCPATH", QFile::encodeName(dir).constData(), 1);
  ::setenv("LC_ALL", "ru_RU.UTF-8", 1);
  if (!std::setlocale(LC_ALL, "")) return;
  char probe[32];
  std::snprintf(probe, sizeof probe, "%.2f", 12.5);
  // The probe decides, not localedef's error output, which may hold mere warnings.
  active_ = QByteArray(probe) == "12,50";  // the C library now writes a comma
  if (!active_) error_ += QStringLiteral(" (the locale writes %1)").arg(QString::fromLatin1(probe));
}

RussianLocale::~RussianLocale() {
  std::setlocale(LC_ALL, "C");
  ::unsetenv("LC_ALL");
  ::unsetenv("LOCPATH");
}

HeldElsewhere::HeldElsewhere(const std::function<void()>& hold) {
  int fds[2];
  if (::pipe(fds) != 0) return;
  pid_ = ::fork();
  if (pid_ == 0) {
    ::close(fds[0]);
    hold();
    char ok = 1;
    (void)!::write(fds[1], &ok, 1);
    for (;;) ::pause();
  }
  ::close(fds[1]);
  // With the parent's write end closed, a child that dies inside hold ends this read with end of
  // file instead of leaving it blocked.
  char ok = 0;
  (void)!::read(fds[0], &ok, 1);
  ::close(fds[0]);
}

HeldElsewhere::~HeldElsewhere() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    int st = 0;
    ::waitpid(pid_, &st, 0);
  }
}

bool killInsideTransaction(pid_t pid, const QString& folder, int afterMs) {
  // The pid in the name keeps journals of other processes from matching.
  const QStringList journal{QStringLiteral("~orve%1-*.ojn").arg(pid)};
  for (int wait = 0; wait < 40000; ++wait) {
    if (!QDir(folder).entryList(journal, QDir::Files | QDir::Hidden).isEmpty()) break;
    if (::waitpid(pid, nullptr, WNOHANG) == pid) return false;
    ::usleep(500);
  }
  ::usleep(1000 * afterMs);
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  return true;
}

bool inProcesses(int n, const std::function<void()>& work) {
  std::vector<pid_t> kids;
  for (int i = 0; i < n; ++i) {
    const pid_t k = ::fork();
    if (k == 0) {
      // An exception must not travel up into the forked copy of the test runner; it becomes exit
      // code 1.
      try {
        work();
      } catch (...) {
        ::_exit(1);
      }
      ::_exit(0);
    }
    kids.push_back(k);
  }
  bool ok = true;
  for (pid_t k : kids) {
    int status = 0;
    ::waitpid(k, &status, 0);
    // The loop goes on after a failure so that the other children are reaped too; a fork that
    // failed also counts as a failure.
    ok = ok && k > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  return ok;
}

}  // namespace orve::test
