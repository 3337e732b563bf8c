#include "launcher/claim.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "platform/core/filelock.h"
#include "platform/ui/interaction.h"

namespace orve::launcher {

QString networkUser(const QString& identification) {
  const qsizetype hash = identification.indexOf(QLatin1Char('#'));
  return (hash < 0 ? QString() : identification.mid(hash + 1)).trimmed();
}

QString userFolderOf(const QString& user) {
  QString out;
  for (QChar c : user)
    if (!c.isSpace()) out += c;
  return out;
}

QString machineIdentification() {
  QString user = qEnvironmentVariable("USER");
  if (user.isEmpty()) user = qEnvironmentVariable("LOGNAME");
  return QSysInfo::machineHostName() + QLatin1Char('#') + user;
}

QString resourcePath(const QString& realProgramFolder, const QString& userFolder, int n) {
  QString path = QDir(realProgramFolder).filePath(QStringLiteral("res")) + QLatin1Char('/');
  if (!userFolder.isEmpty()) path += userFolder + QLatin1Char('/');
  if (n > 0) path += QString::number(n) + QLatin1Char('/');
  return path + QString::fromLatin1(kResourceFile);
}

ResourceClaim::~ResourceClaim() {
  if (fd_ >= 0) ::close(fd_);
}

QString ResourceClaim::folder() const { return QFileInfo(file_).absolutePath(); }

namespace {

// One attempt at one path: the open holding the exclusive lock, or -1 with errno's value in
// `error`.
int tryClaim(const QString& file, int& error) {
  const QByteArray name = QFile::encodeName(file);
  if (!QFileInfo::exists(file)) {
    QDir().mkpath(QFileInfo(file).absolutePath());  // a failure shows in the open below
    const int made = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (made < 0) {
      error = errno;
      return -1;
    }
    ::close(made);
  }
  // Without O_CLOEXEC: the main program inherits the open, and with it the claim.
  const int fd = ::open(name.constData(), O_RDWR);  // NOLINT(android-cloexec-open)
  if (fd < 0) {
    error = errno;
    return -1;
  }
  if (!locks::lock(fd, locks::kOpenByte, locks::Kind::Exclusive)) {
    error = errno ? errno : EAGAIN;
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

std::unique_ptr<ResourceClaim> claimResource(const QString& realProgramFolder, const QString& userFolder) {
  for (int n = 0;; ++n) {
    const QString file = resourcePath(realProgramFolder, userFolder, n);
    int error = 0;
    const int fd = tryClaim(file, error);
    if (fd >= 0) return std::make_unique<ResourceClaim>(fd, file);
    ui::Question q;
    q.text = QStringLiteral("Возможно Вы загрузили программу повторно. Прервать работу?");
    q.title = QStringLiteral("Внимание!") + QString::number(error).rightJustified(10);
    q.buttons = ui::Buttons::YesNo;
    q.icon = ui::Icon::Question;
    if (ui::interaction().ask(q) == ui::Answer::Yes || n >= kLastInstance) return nullptr;
  }
}

}  // namespace orve::launcher
