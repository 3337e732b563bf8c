/*
 * Converts one document by running the office program as a child process and checking that the
 * expected file appeared. The program path and the time limit are process-wide settings under one
 * mutex, read through their getters as a conversion begins, so a later change does not touch one
 * already running.
 */
#include "platform/xlsx/office.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <csignal>
#include <unistd.h>

#include "platform/core/error.h"

namespace orve::xlsx {
namespace {
QMutex g_mutex;
QString g_program;
int g_timeLimit = 120000;
}  // namespace

void setOfficeProgram(const QString& program) {
  QMutexLocker l(&g_mutex);
  g_program = program;
}

QString officeProgram() {
  {
    QMutexLocker l(&g_mutex);
    if (!g_program.isEmpty()) return g_program;
  }
  QString p = QStandardPaths::findExecutable(QStringLiteral("soffice"));
  if (p.isEmpty()) p = QStandardPaths::findExecutable(QStringLiteral("libreoffice"));
  return p;
}

bool officeInstalled() {
  QString p = officeProgram();
  return !p.isEmpty() && QFileInfo(p).isExecutable();
}

void setOfficeTimeLimit(int ms) {
  QMutexLocker l(&g_mutex);
  // Zero or a negative value restores the default.
  g_timeLimit = ms > 0 ? ms : 120000;
}

int officeTimeLimit() {
  QMutexLocker l(&g_mutex);
  return g_timeLimit;
}

QString convertWithOffice(const QString& path, const QString& format, const QString& outDir, const QString& failure,
                          const QString& inFilter) {
  QString program = officeProgram();
  if (program.isEmpty() || !QFileInfo(program).isExecutable()) throw Error(failure, path);
  QTemporaryDir profile;
  if (!profile.isValid()) throw Error(QStringLiteral("Не удалось создать временную папку"), path);
  // the file goes by its absolute path, so that no name can pass for an option
  QStringList args{QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(profile.path()).toString(),
                   QStringLiteral("--headless"),
                   QStringLiteral("--infilter=") + inFilter,
                   QStringLiteral("--convert-to"),
                   format,
                   QStringLiteral("--outdir"),
                   outDir,
                   QFileInfo(path).absoluteFilePath()};
  // Index 2 is the --infilter argument, so this must follow any reordering of the list above.
  if (inFilter.isEmpty()) args.removeAt(2);
  QProcess p;
  p.setProcessChannelMode(QProcess::MergedChannels);
  // a group of its own: the launcher starts the real office process as its child, and a
  // conversion past its time must stop them all
  p.setChildProcessModifier([] { ::setsid(); });
  p.start(program, args);
  // The limit is applied twice, to the start (capped at 30 s) and to the run: with 120000 a call
  // can wait up to 150 s before it gives up.
  const int limit = officeTimeLimit();
  bool done = p.waitForStarted(std::min(limit, 30000)) && p.waitForFinished(limit);
  if (!done) {
    // A negative pid addresses the whole group, whose id is the child's pid after setsid. The
    // check matters because processId is 0 when nothing runs, and kill(0) would hit this program's
    // own group.
    if (p.processId() > 0) ::kill(-pid_t(p.processId()), SIGKILL);
    p.kill();
    p.waitForFinished(5000);
    throw Error(failure, path);
  }
  // `format` doubles as the file ending, so it must be a bare one: "a.b.xls" with "xlsx" is
  // expected as "a.b.xlsx".
  QString out = QDir(outDir).filePath(QFileInfo(path).completeBaseName() + QLatin1Char('.') + format);
  if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0 || !QFileInfo(out).isFile()) throw Error(failure, path);
  return out;
}

}  // namespace orve::xlsx
