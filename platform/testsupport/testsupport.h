// Test helpers: a temporary folder per test and a runner for /usr/bin/python3 scripts
// (Debian's dbfread and dbf modules serve as independent readers and writers of tables).
#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <ostream>
#include <sys/types.h>

// Readable QString values in test failure messages.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace orve::test {

class TempDir {
 public:
  TempDir();
  // In memory (/dev/shm when there is one): for tests of many short transactions, whose syncs
  // would otherwise cost seconds; what they test is locking and naming, not the disk.
  struct InMemory {};
  explicit TempDir(InMemory);
  QString path() const { return dir_.path(); }
  QString file(const QString& name) const { return dir_.path() + QLatin1Char('/') + name; }

 private:
  QTemporaryDir dir_;
};

struct ProcessResult {
  int exitCode = -1;
  QString out;
  QString err;
};

// The interpreter that has dbfread and dbf (ORVE_PYTHON, else the one the build was configured with).
QString python();
// Runs a Python script given as text with arguments; stdout is decoded as UTF-8.
ProcessResult runPython(const QString& script, const QStringList& args = {});
// Runs any program with arguments (no shell).
ProcessResult runProgram(const QString& program, const QStringList& args, const QString& workDir = QString());
// The source tree (for fixtures kept in the repository).
QString sourceDir();

// Runs `hold` in a forked process (another workstation), which keeps what it opened or locked
// until the scope ends; the constructor returns once `hold` has run.
class HeldElsewhere {
 public:
  explicit HeldElsewhere(const std::function<void()>& hold);
  ~HeldElsewhere();
  HeldElsewhere(const HeldElsewhere&) = delete;
  HeldElsewhere& operator=(const HeldElsewhere&) = delete;

 private:
  pid_t pid_ = -1;
};

// Runs `work` in `n` forked processes at once (workstations side by side) and waits for them;
// true when every one ended without an exception.
bool inProcesses(int n, const std::function<void()>& work);

// Waits until the forked process `pid` has a transaction journal open in `folder` (its writes
// have begun), then after `afterMs` milliseconds kills it; false when the process ended by
// itself first (it is reaped either way).
bool killInsideTransaction(pid_t pid, const QString& folder, int afterMs);

// Writes a file whole, making its folder (a failure fails the test).
void writeFile(const QString& path, const QByteArray& data);
// The bytes of a file, or "<missing>" when it cannot be read.
QByteArray readFile(const QString& path);

// The process locale as a bookkeeper's desktop sets it: ru_RU.UTF-8 (a comma for the decimal
// point), compiled by localedef into `dir` and taken by setlocale(LC_ALL, "") as the program
// does; the C locale is back when it ends.
class RussianLocale {
 public:
  explicit RussianLocale(const QString& dir);
  ~RussianLocale();
  RussianLocale(const RussianLocale&) = delete;
  RussianLocale& operator=(const RussianLocale&) = delete;
  bool active() const { return active_; }
  QString error() const { return error_; }

 private:
  bool active_ = false;
  QString error_;
};

}  // namespace orve::test
