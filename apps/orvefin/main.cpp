// Entry point of the main program: the real dialogs, the commands of the subsystems this build
// holds, then the start-up and the event loop.
#include <QApplication>

#include "apps/orvefin/commands.h"
#include "platform/ui/interaction.h"
#include "platform/ui/mainwindow.h"
#include "shell/startup.h"

int main(int argc, char** argv) {
  using namespace orve;
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("orvefin"));
  ui::QtInteraction dialogs;
  ui::ScopedInteraction scope(dialogs);
  app::registerCommands();
  ui::MainWindow window;
  return shell::runMain(window, shell::detectFolders());
}
