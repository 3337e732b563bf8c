// Waiting for a child process: its exit code is read only once it has ended, even while the
// application is quitting (a nested event loop then returns at once).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/core/error.h"
#include "platform/core/fileops.h"
#include "platform/core/process.h"

TEST(WaitForExit, TheExitCodeComesOnlyOnceTheChildEnded) {
  for (const bool quitting : {false, true}) {
    SCOPED_TRACE(quitting);
    // In a process of its own: a quitting application cannot be started again.
    const pid_t pid = fork();
    if (pid == 0) {
      int argc = 1;
      char name[] = "process_test";
      char* argv[] = {name, nullptr};
      QCoreApplication app(argc, argv);
      if (quitting) QCoreApplication::exit(0);
      QProcess p;
      p.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("sleep 0.3; exit 3")});
      p.waitForStarted(-1);
      orve::waitForExit(p);
      _exit(p.state() == QProcess::NotRunning && p.exitCode() == 3 ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
}

// A file a reader takes whole is read up to its cap; a larger one (a sparse file of 65 MB here,
// standing for a statement of hundreds) is refused naming the file, without being read.
TEST(ReadWhole, FilesPastTheCapAreRefusedNamingTheFile) {
  QTemporaryDir tmp;
  const QString small = tmp.filePath(QStringLiteral("small.txt")), big = tmp.filePath(QStringLiteral("big.txt"));
  {
    QFile f(small);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("1CClientBankExchange\r\n");
  }
  {
    QFile f(big);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_TRUE(f.resize(qint64(65) << 20));
  }
  EXPECT_EQ(orve::fileops::readWhole(small), QByteArray("1CClientBankExchange\r\n"));
  for (const QString& path : {big, tmp.filePath(QStringLiteral("missing.txt"))}) {
    try {
      orve::fileops::readWhole(path);
      ADD_FAILURE() << path.toStdString();
    } catch (const orve::Error& e) {
      EXPECT_EQ(e.file(), path);
      EXPECT_EQ(e.message(), path == big ? QStringLiteral("Файл больше 64 МБ и целиком не читается")
                                         : QStringLiteral("Не удается прочитать файл"));
    }
  }
  EXPECT_THROW(orve::fileops::readWhole(small, 10), orve::Error);
}
