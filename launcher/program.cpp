#include "launcher/program.h"

#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

#include "launcher/install.h"
#include "maintenance/arj/arj.h"
#include "platform/core/error.h"
#include "platform/core/paths.h"

namespace orve::launcher {

QString chooseProgram(const QString& realProgramFolder, const QString& realStartFolder) {
  const QString ptexe = readRecord(realStartFolder).ptexe;
  QString program;
  try {
    if (!ptexe.isEmpty()) {
      program = paths::nameIn(realStartFolder, ptexe);
    } else {
      program = paths::resolveIn(realProgramFolder, QStringLiteral("orve06.exe"));
      if (!QFileInfo(program).isFile()) program = paths::resolveIn(realProgramFolder, QStringLiteral("orvefin.exe"));
    }
  } catch (const Error&) {
    return QString();  // a name leading out of its folder starts nothing
  }
  return QFileInfo(program).isFile() ? program : QString();
}

int runProgram(const QString& realProgram, const QString& realStartFolder, const QString& realStationFolder,
               QString* notStarted) {
  QProcess p;
  p.setProgram(realProgram);
  p.setWorkingDirectory(realStartFolder);
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("ORVEFIN_STATION"), realStationFolder);
  p.setProcessEnvironment(env);
  p.setProcessChannelMode(QProcess::ForwardedChannels);
  p.start();
  if (!p.waitForStarted()) {
    if (notStarted) *notStarted = p.errorString();
    return -1;
  }
  arj::waitForExit(p);
  return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

QString notStartedText(const QString& realProgram, const QString& reason) {
  return QStringLiteral("Программа ") + paths::shown(realProgram) + QStringLiteral(" не запускается: ") + reason;
}

}  // namespace orve::launcher
