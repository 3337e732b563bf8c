// The launcher's start-up: the environment, the start form, the claim of a resource file, the
// choice and the run of the main program, the end.
#pragma once

#include <QString>

namespace orve::ui {
class MainWindow;
}

namespace orve::launcher {

struct Folders {
  QString program;  // the launcher's own folder (ORVEFIN_HOME when set), real path
  QString start;    // the current folder at start, real path
};
Folders detectFolders();

// The whole run; returns the launcher's exit status. Nothing is started when the form is
// cancelled, when no program is left, when the claim is given up or when no program file exists.
int run(ui::MainWindow& w, const Folders& folders);

// The environment of the launcher (install root, allowed folders, settings of orvefin.ini, lock
// retries); run() calls it first, tests of single steps call it themselves.
void setEnvironment(const Folders& folders);

}  // namespace orve::launcher
