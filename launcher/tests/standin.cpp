// The stand-in main program: writes "standin.txt" into its current folder with three lines,
// the current folder, the workstation folder it was told (ORVEFIN_STATION) and "held" when the
// resource file there could not be opened exclusively while it ran ("free" otherwise).
#include <QDir>
#include <QFile>
#include <fcntl.h>
#include <unistd.h>

#include "platform/core/filelock.h"

int main() {
  const QString station = qEnvironmentVariable("ORVEFIN_STATION");
  const QByteArray resource = QFile::encodeName(QDir(station).filePath(QStringLiteral("orvelay.ini")));
  QString held = QStringLiteral("free");
  const int fd = ::open(resource.constData(), O_RDWR | O_CLOEXEC);
  if (fd >= 0) {
    if (!orve::locks::tryLock(fd, orve::locks::kOpenByte, orve::locks::Kind::Exclusive)) held = QStringLiteral("held");
    ::close(fd);
  }
  QFile out(QStringLiteral("standin.txt"));
  if (!out.open(QIODevice::WriteOnly)) return 2;
  out.write((QDir::currentPath() + QLatin1Char('\n') + station + QLatin1Char('\n') + held + QLatin1Char('\n')).toUtf8());
  return 0;
}
