// The data versions' entries in the command registry (see commands.h).
#include "maintenance/versions/commands.h"

#include <QAction>
#include <QWidget>

#include "maintenance/versions/changeover.h"
#include "maintenance/versions/nvers.h"
#include "maintenance/versions/orvepla.h"
#include "maintenance/versions/pstruc.h"
#include "maintenance/versions/service_page.h"
#include "shell/commands.h"
#include "shell/toolbar.h"
#include "workstation/commands.h"

namespace orve::versions {

void registerCommands() {
  auto& c = shell::Commands::instance();
  c.add(QStringLiteral("nvers06"), [](const shell::CommandArgs&) { nvers06(); });
  c.add(QStringLiteral("filcop"), [](const shell::CommandArgs&) { filcop(); });
  c.add(QStringLiteral("orvepla"), [](const shell::CommandArgs&) { orvepla(); });
  orveplaHooks().settingsButton = [](bool on) {
    shell::budgetst* bar = shell::otlboBar();
    if (!bar) return;
    const QString n = QStringLiteral("bcustbutton1");
    if (QAction* a = bar->actionOf(n)) a->setEnabled(on);
    if (QWidget* b = bar->button(n)) b->setEnabled(on);
  };
  c.add(QStringLiteral("pstruc"), [](const shell::CommandArgs&) { pstruc(); });
  c.add(QStringLiteral("bcakk"), [](const shell::CommandArgs&) { cashChangeOver(); });
  // The page of the open settings form keeps its controls (a child of the page) once built.
  c.add(QStringLiteral("servis"), [](const shell::CommandArgs&) {
    QWidget* page = workstation::servicePage();
    if (!page) return;
    auto* sp = page->findChild<ServicePage*>(QString(), Qt::FindDirectChildrenOnly);
    if (!sp) sp = new ServicePage(page);
    sp->activate();
  });
}

}  // namespace orve::versions
