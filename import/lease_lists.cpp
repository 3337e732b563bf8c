// The lists of the lease steps (lease_lists.h).
#include "import/lease_lists.h"

#include <QFileInfo>
#include <QPointer>

#include "platform/ui/keys.h"
#include "platform/ui/mainwindow.h"
#include "shell/areas.h"
#include "shell/browsekit.h"
#include "shell/brwtoolbar.h"
#include "shell/state.h"

namespace orve::import::lease {

namespace {

void show(const QString& path, ui::BrowseSpec spec, shell::bcbrwtoolbar* bar, bool releaseBar) {
  ui::MainWindow* m = ui::programWindow();
  if (!m) return;
  const shell::KeepArea kept;
  auto& areas = shell::WorkAreas::session();
  const QString alias = QFileInfo(path).completeBaseName().toLower();
  {
    engine::Cursor& c = areas.open(alias, path, OpenMode::Shared);
    ui::BrowseWindow w(c.table(), spec);
    shell::armBrowse(w, bar, &c, releaseBar);
    ui::runBrowse(*m, w);
  }
  areas.close(alias);
}

}  // namespace

void showWithExcel(const QString& path, ui::BrowseSpec spec) {
  ui::MainWindow* m = ui::programWindow();
  if (!m) return;
  spec.readOnly = true;
  spec.allowAppend = false;
  auto* bar = new shell::bcbrwtoolbar(m);
  bar->show(QStringLiteral("bcexlbutton1"));
  for (const char* n : {"bcappebutton1", "bcdelebutton1", "bcctrlybutton1", "bcexibutton1", "bcfilterbutton1", "bcaltsbutton1",
                        "bcprintbutton1", "bcsavebutton1"})
    bar->hide(QString::fromLatin1(n));
  // At the bottom for this list; the user's saved position stays as it was.
  const int dock = shell::ustgldp.get();
  shell::ustgldp = 3;
  bar->dock();
  shell::ustgldp = dock;
  show(path, std::move(spec), bar, true);
  // The list is only looked at: the Esc that ends it refuses nothing, while the statement's
  // import takes a last Esc for the user leaving the import without its rows.
  ui::setLastKey(0);
}

void showEditable(const QString& path, ui::BrowseSpec spec) {
  spec.readOnly = false;
  spec.allowAppend = true;
  spec.showDeleted = true;
  spec.deletionMarks = true;
  QPointer<shell::bcbrwtoolbar> below = shell::brotlbBar();
  show(path, std::move(spec), below, false);
  if (below) below->buttonrefresh();
}

}  // namespace orve::import::lease
