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
}

}  // namespace orve
