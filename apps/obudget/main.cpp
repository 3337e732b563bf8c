// Entry point of the launcher: the Russian desktop, the real dialogs, then the launcher's run.
#include <QApplication>

#include "launcher/launcher.h"
#include "platform/ui/desktop.h"
#include "platform/ui/interaction.h"
#include "platform/ui/mainwindow.h"

int main(int argc, char** argv) {
  using namespace orve;
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("obudget"));
  ui::installRussian(app);
  ui::QtInteraction dialogs;
  ui::ScopedInteraction scope(dialogs);
  ui::MainWindow window;
  return launcher::run(window, launcher::detectFolders());
}
