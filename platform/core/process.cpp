#include "platform/core/process.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QProcess>

namespace orve {

void waitForExit(QProcess& p) {
  if (!QCoreApplication::instance()) {
    p.waitForFinished(-1);
    return;
  }
  QEventLoop loop;
  QObject::connect(&p, &QProcess::finished, &loop, &QEventLoop::quit);
  QObject::connect(&p, &QProcess::errorOccurred, &loop, [&] {
    if (p.state() == QProcess::NotRunning) loop.quit();
  });
  if (p.state() != QProcess::NotRunning) loop.exec(QEventLoop::ExcludeUserInputEvents);
  // A loop started while the application is quitting returns at once: the process is then
  // waited for without one, so its exit code is never read before it has ended.
  if (p.state() != QProcess::NotRunning) p.waitForFinished(-1);
}

}  // namespace orve
