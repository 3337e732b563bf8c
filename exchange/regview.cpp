// The register's browses: the summary `rees` with the record tool bar (choice "Вед", memorial
// order "МО"), the full register `rees1` behind F1 or "Вед", and the month's memorial order.
// Nothing is shown without a main window.
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "exchange/register.h"
#include "exchange/telarchive.h"
#include "platform/core/paths.h"
#include "platform/ui/browse.h"
#include "platform/ui/mainwindow.h"
#include "shell/areas.h"
#include "shell/browsekit.h"
#include "shell/brwtoolbar.h"
#include "shell/state.h"

namespace orve::exchange {
namespace {

// Twelve integer digits in groups of three, and two decimals.
const QString kAmount = QStringLiteral("999 999 999 999.99");

// Read-only columns of every field of `t` but those left out, at most 20 characters wide.
std::vector<ui::BrowseColumn> columnsOf(const DbfTable& t, const QStringList& leftOut) {
  std::vector<ui::BrowseColumn> out;
  for (const DbfField& f : t.fields()) {
    // Names are compared without regard to case, so "nrs" also leaves out a field stored as "NRS".
    if (f.hidden() || leftOut.contains(f.name, Qt::CaseInsensitive)) continue;
    ui::BrowseColumn c;
    c.field = f.name;
    c.readOnly = true;
    // The column is at least as wide as the field's name, but the limit of 20 is applied last: a
    // 3-character field named "sumst" gets 5, a 100-character `im` gets 20.
    c.width = std::min(std::max(f.width, int(f.name.size())), 20);
    // Whole-number fields keep the default look, as does every field when vvvbrw is not 1.
    if (f.type == 'N' && f.decimals > 0 && shell::vvvbrw.get() == 1) c.picture = kAmount;
    out.push_back(c);
  }
  return out;
}

ui::BrowseSpec specOf(const QString& name, const QString& title, const DbfTable& t, const QStringList& leftOut) {
  ui::BrowseSpec spec;
  spec.name = name;
  spec.title = title;
  spec.readOnly = true;
  spec.allowAppend = false;
  spec.columns = columnsOf(t, leftOut);
  return spec;
}

// One read-only browse over the table `path`, with the tool bar `bar` when given.
void browseTable(ui::MainWindow& m, const QString& alias, const QString& path, const QString& title,
                 const QStringList& leftOut, shell::bcbrwtoolbar* bar, const std::function<void(ui::BrowseWindow&)>& arm = {}) {
  shell::KeepArea keep;
  engine::Cursor& c = shell::WorkAreas::session().open(alias, path, OpenMode::Shared);
  {
    // The browse works on the cursor's table, so the inner block destroys it before the area is
    // closed below.
    ui::BrowseWindow browse(c.table(), specOf(alias, title, c.table(), leftOut));
    if (bar) shell::armBrowse(browse, bar, &c);
    // Runs after the tool bar is armed and before the browse starts, so keys bound by `arm` work
    // from the first moment.
    if (arm) arm(browse);
    ui::runBrowse(m, browse);
  }
  shell::WorkAreas::session().close(alias);
}

// The memorial order of the register as a work table of the workstation.
QString orderTable(const QString& work) {
  // Built anew beside the work table on each call, so an earlier order never mixes with the
  // present register. The fields are set by position and must keep the order given to create.
  const QString path = QFileInfo(work).dir().filePath(QStringLiteral("q05.dbf"));
  QFile::remove(path);
  auto t = DbfTable::create(path, {DbfField::C(QStringLiteral("nd"), 20), DbfField::C(QStringLiteral("nk"), 20),
                                   DbfField::C(QStringLiteral("im"), 60), DbfField::N(QStringLiteral("sumst"), 18, 2)});
  for (const OrderRow& o : registerOrder(registerSources(), work)) {
    DbfRecord r = t->blank();
    r.set(0, o.nd);
    r.set(1, o.nk);
    r.set(2, o.im);
    r.set(3, o.sumst);
    t->append(r);
  }
  return path;
}

}  // namespace

// Sets the shared shell variables, runs the summary browse until it is closed, then puts the
// variables back. The full register and the memorial order open from inside that run, which is why
// each has its own alias: "rees", "rees1" and "reesmo".
void showRegisterSummary(const QString& summary, const QString& work, const QString& title) {
  ui::MainWindow* m = ui::programWindow();
  if (!m) return;
  auto* bar = new shell::bcbrwtoolbar(m);
  for (const char* n : {"bcappebutton1", "bcdelebutton1", "bcctrlybutton1", "bcprintbutton1", "bcsavebutton1"})
    bar->hide(QString::fromLatin1(n));
  for (const char* n : {"bcexibutton1", "bcfilterbutton1", "bcaltsbutton1", "bcctrlwbutton1", "bcmemordbutton1"})
    bar->show(QString::fromLatin1(n));
  shell::bccommandbutton* choice = bar->button(QStringLiteral("bcctrlwbutton1"));
  choice->setText(QStringLiteral("Вед"));
  choice->setToolTip(QStringLiteral("Просмотр ведомости переданных данных."));
  // Serves both the button and F1. The two buttons are hidden while the full register is open, so
  // neither can start another browse on top of it, and mgrbrw returns to "rees" because the
  // summary is still running underneath. The captures are by value, since the button keeps its own
  // copy of the handler.
  auto full = [m, bar, work, title] {
    bar->hide(QStringLiteral("bcctrlwbutton1"));
    bar->hide(QStringLiteral("bcmemordbutton1"));
    shell::mgrbrw = QStringLiteral("rees1");
    browseTable(*m, QStringLiteral("rees1"), work, title, {}, nullptr);
    shell::mgrbrw = QStringLiteral("rees");
    bar->show(QStringLiteral("bcctrlwbutton1"));
    bar->show(QStringLiteral("bcmemordbutton1"));
  };
  choice->onClick = full;
  // The order is computed at the press, from the work table as it stands then.
  bar->button(QStringLiteral("bcmemordbutton1"))->onClick = [m, work] {
    browseTable(*m, QStringLiteral("reesmo"), orderTable(work), QStringLiteral("Мемориальный ордер"), {}, nullptr);
  };
  bar->dock();
  // Only these two get their earlier values back at the end; the other shell variables set below
  // are emptied.
  const QString keptBasa = shell::basa.get(), keptZag = shell::zag.get();
  shell::basa = QFileInfo(summary).fileName();
  shell::rbasa = QStringLiteral("reesf");
  shell::zag = title;
  shell::zagxl = title;
  shell::iscl_exl = QStringLiteral("NRS");
  shell::mgrbrw = QStringLiteral("rees");
  // `nrs` is left out of the columns only; the field is still in the table. Capturing by reference
  // is enough here, as browseTable calls this function before it returns.
  browseTable(*m, QStringLiteral("rees"), summary, title, {QStringLiteral("nrs")}, bar, [&](ui::BrowseWindow& b) {
    b.keys().bind(QKeySequence(Qt::Key_F1), full);
  });
  shell::mgrbrw = QString();
  shell::iscl_exl = QString();
  shell::zagxl = QString();
  shell::rbasa = QString();
  shell::basa = keptBasa;
  shell::zag = keptZag;
}

}  // namespace orve::exchange
