#include "launcher/launcher.h"

#include "platform/ui/interaction.h"

#include <QCoreApplication>
#include <QDir>

#include "launcher/claim.h"
#include "launcher/install.h"
#include "launcher/program.h"
#include "launcher/startform.h"
#include "launcher/update.h"
#include "platform/core/filelock.h"
#include "platform/core/paths.h"
#include "platform/ui/keys.h"
#include "platform/ui/mainwindow.h"
#include "shell/settings.h"
#include "shell/state.h"

namespace orve::launcher {

Folders detectFolders() {
  const shell::Folders f = shell::detectFolders();
  return {QDir(f.program).absolutePath(), QDir::currentPath()};
}

void setEnvironment(const Folders& folders) {
  locks::setRetryCount(3);
  paths::setInstallRoot(folders.program);
  paths::allowFolder(folders.program);
  paths::allowFolder(folders.start);
  shell::settings::load(QDir(folders.program).filePath(QString::fromLatin1(shell::settings::kFileName)));
}

int run(ui::MainWindow& w, const Folders& folders) {
  setEnvironment(folders);
  ui::installKeyDispatcher();
  update::plugIn();
  // The main window without a caption while the form is up.
  w.showMain(QString());
  {
    start form(folders.start, &w);
    ui::KeyBindings anywhere;
    anywhere.bind(QKeySequence(QStringLiteral("Alt+End")), [&form] { form.quitNow(); });
    if (form.exec() != start::Result::Next) return 0;
  }
  // The user folder in terminal-server mode, then the claim.
  const QString user = readRecord(folders.start).tese == 1 ? userFolderOf(networkUser(machineIdentification())) : QString();
  const std::unique_ptr<ResourceClaim> claim = claimResource(folders.program, user);
  if (!claim) return 0;
  w.setWindowTitle(QStringLiteral("ОРВЕФИН"));
  w.setStyleSheet(QStringLiteral("QMainWindow { background: white; }"));
  const QString program = chooseProgram(folders.program, folders.start);
  if (program.isEmpty()) return 0;
  // The main program has windows of its own: the launcher's stays out of the way meanwhile.
  w.hide();
  QString notStarted;
  const int status = runProgram(program, folders.start, claim->folder(), &notStarted);
  if (!notStarted.isEmpty()) {
    w.show();
    ui::interaction().message(notStartedText(program, notStarted), QStringLiteral("Внимание!"), ui::Icon::Critical);
  }
  return status < 0 ? 1 : 0;
}

}  // namespace orve::launcher
