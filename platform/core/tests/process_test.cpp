// Waiting for a child process: its exit code is read only once it has ended, even while the
// application is quitting (a nested event loop then returns at once).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <sys/wait.h>
#include <unistd.h>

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
