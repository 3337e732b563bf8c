// Entry point of the main program: the Russian desktop, the real dialogs, the commands of the
// subsystems this build holds, then the start-up and the event loop.
#include <QApplication>

#include "apps/orvefin/commands.h"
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
  app::registerCommands();
  ui::MainWindow window;
  return shell::runMain(window, shell::detectFolders());
}
