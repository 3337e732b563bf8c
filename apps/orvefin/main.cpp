// Entry point of the main program: the Russian desktop, the real dialogs, the commands of the
// subsystems this build holds, then the start-up and the event loop.
#include <QApplication>
#include <QDir>

#include "apps/orvefin/commands.h"
#include "platform/core/error.h"
#include "platform/report/form.h"
#include "platform/ui/desktop.h"
#include "platform/ui/interaction.h"
#include "platform/ui/mainwindow.h"
#include "shell/startup.h"

int main(int argc, char** argv) {
  using namespace orve;
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("orvefin"));
  // The toolkit's own dialogs and the calendar in Russian; tables and files stay locale-free.
  ui::installRussian(app);
  ui::QtInteraction dialogs;
  ui::ScopedInteraction scope(dialogs);
  // A table another workstation is writing (or reading for a report) shows the wait window.
  ui::installLockWaitWindow();
  // An error found where it cannot be thrown (a table closed with a change it could not write)
  // is logged and shown once the event loop is back, not in the middle of unwinding.
  setLostErrorHandler([](const Error& e) {
    qCritical("%s", qUtf8Printable(e.text()));
    QString text = e.text();
    QMetaObject::invokeMethod(
        qApp, [text] { ui::interaction().message(text, QString(), ui::Icon::Warning); }, Qt::QueuedConnection);
  });
  app::registerCommands();
  ui::MainWindow window;
  const shell::Folders folders = shell::detectFolders();
  // The report forms this program carries reach an installation that lacks them.
  try {
    report::layForms(QDir(folders.program).filePath(QStringLiteral("forms")));
  } catch (const Error& e) {
    qWarning("%s", qUtf8Printable(e.text()));
  }
  return shell::runMain(window, folders);
}
