// The database choice's entries in the shell's command registry (see commands.h).
#include "workstation/commands.h"

#include <QAction>
#include <QApplication>
#include <QPointer>
#include <QTimer>

#include "platform/ui/forms.h"
#include "platform/ui/mainwindow.h"
#include "shell/commands.h"
#include "shell/toolbar.h"
#include "workstation/fadm_form.h"
#include "workstation/fset_form.h"
#include "workstation/parent.h"
#include "workstation/registration.h"

namespace orve::workstation {

namespace {

// The program's main window: the one on screen, else any.
ui::MainWindow* mainWindow() { return ui::programWindow(); }

void enableButton(const char* name, bool on) {
  shell::budgetst* bar = shell::otlboBar();
  if (!bar) return;
  const QString n = QString::fromLatin1(name);
  if (QAction* a = bar->actionOf(n)) a->setEnabled(on);
  if (QWidget* b = bar->button(n)) b->setEnabled(on);
}

// The form open now, if any: one `fset` at a time.
QPointer<FsetForm> g_open;

void runFset(const shell::CommandArgs& args) {
  const QString mode = !args.empty() && args.front().isText() ? args.front().text().trimmed() : QStringLiteral("1");
  if (g_open) {
    // A second request (the settings button while the database choice is open, or the other
    // way round) brings the open form forward; a second form would save `blokirovka` as 1 in
    // its `sblok` and leave the menu inert after both had closed.
    g_open->show();
    g_open->raise();
    g_open->activateWindow();
    g_open->setFocus();
    return;
  }
  // The database choice closes every table: an open access form ends first, with its closing.
  if (mode != QLatin1String("2")) closeAccessForm();
  KeepAccessBlock keep;
  ui::MainWindow* m = mainWindow();
  if (!m) {
    FsetForm form(mode);
    g_open = &form;
    form.start();
    form.closeForm();
    return;
  }
  // On the heap: the main window owns its working areas' widgets while they run, and a window
  // destroyed meanwhile takes the form with it.
  QPointer<FsetForm> form = new FsetForm(mode);
  g_open = form;
  QTimer::singleShot(0, form, [form] {
    if (form) form->start();
  });
  ui::runForm(*m, *form);
  if (form) {
    form->closeForm();
    delete form;
  }
}

}  // namespace

void showCaption(const QString& caption) {
  if (ui::MainWindow* m = mainWindow()) {
    m->setWindowTitle(caption);
    m->showMaximized();
  }
}

void mainToolBar(bool open) {
  enableButton("bcbasbutton1", !open);
  enableButton("bcustbutton1", !open);
  enableButton("bccleabutton1", open);
  if (!open && shell::otlboBar()) shell::otlboBar()->refreshTips();
}

void registerCommands() {
  // The start-up waits for the database choice in the form's own modal run, which has ended
  // when the closing form runs the command in `readeven`: nothing is left to do.
  shell::Commands::instance().add(QStringLiteral("clea even"), [](const shell::CommandArgs&) {});
  shell::Commands::instance().add(QStringLiteral("parentStatements"), [](const shell::CommandArgs&) { parentStatements(); });
  shell::Commands::instance().add(QStringLiteral("fset"), runFset);
  shell::Commands::instance().add(QStringLiteral("fadm"), [](const shell::CommandArgs&) { openAccessForm(mainWindow()); });
  shell::Commands::instance().add(QStringLiteral("admpr"), [](const shell::CommandArgs&) { admpr(); });
}

}  // namespace orve::workstation
