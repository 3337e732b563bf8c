/*
 * Lays a card's browse over the open journal's: the card's callback builds a work table, which is
 * then shown read-only. Data passes through shared globals such as `basa` and `mgrbrw`, so the
 * journal's values are captured before the first of them changes. One scope object gives them back
 * on each way out after that, early returns included, and `g_open` bars a second card until then.
 */
#include "books/journals/card.h"

#include <QPointer>

#include "platform/core/paths.h"
#include "platform/dbf/dbf.h"
#include "platform/ui/mainwindow.h"
#include "shell/browsekit.h"
#include "shell/brwtoolbar.h"
#include "shell/decorator.h"
#include "shell/state.h"

namespace orve::books::journals {

namespace {

bool g_open = false;

// A card's own record tool bar in place of the journal's: choice, print, filter, sum and exit.
shell::bcbrwtoolbar* ownToolBar(ui::MainWindow& m, bool hideChoice) {
  // `findChildren` returns a list of its own, so deleting the bars while walking it does not
  // disturb the loop.
  for (shell::bcbrwtoolbar* b : m.findChildren<shell::bcbrwtoolbar*>()) delete b;
  auto* bar = new shell::bcbrwtoolbar(&m);
  for (const char* n : {"bcappebutton1", "bcdelebutton1", "bcctrlybutton1", "bcsavebutton1", "bcrachbutton1"})
    bar->hide(QString::fromLatin1(n));
  for (const char* n : {"bcctrlwbutton1", "bcprintbutton1", "bcfilterbutton1", "bcaltsbutton1", "bcexibutton1"})
    bar->show(QString::fromLatin1(n));
  if (hideChoice) bar->hide(QStringLiteral("bcctrlwbutton1"));
  bar->dock();
  bar->buttonrefresh();
  return bar;
}

// What the card changes of the journal's state, given back however the card ends.
struct Kept {
  // Read at construction, so the object must exist before `openCard` assigns any of these.
  QString mgrbrw = shell::mgrbrw.get(), basa = shell::basa.get(), rbasa = shell::rbasa.get(), itt = journals::itt.get(),
          zagsw = journals::zagsw.get();
  QPointer<ui::BrowseWindow> window;
  int row = -1, column = -1;
  const Card* card = nullptr;
  ~Kept() {
    if (card && card->leave) card->leave();
    if (shell::bcbrwtoolbar* bar = shell::brotlbBar(); bar && !(card && card->ownToolBar && card->hideChoice))
      bar->show(QStringLiteral("bcctrlwbutton1"));
    shell::otkrdoku = QStringLiteral("F1");
    shell::basa = basa;
    shell::rbasa = rbasa;
    shell::mgrbrw = mgrbrw;
    journals::itt = itt;
    journals::zagsw = zagsw;
    g_open = false;
    // The `QPointer` is null if the journal's window was destroyed meanwhile; a negative row means
    // there was no current row to go back to.
    if (window) {
      if (row >= 0) window->setCurrent(row, column);
      window->view().setFocus();
    }
  }
};

}  // namespace

QString CardContext::text(const QString& field) const {
  // A default record has no table, which is the case when the journal has no current row.
  if (!row.table() || row.table()->fieldIndex(field) < 0) return QString();
  return row.get(field).text().trimmed();
}

bool cardOpen() { return g_open; }

void openCard(const Card& c) {
  if (g_open) return;
  shell::Browse* journal = shell::currentBrowse();
  if (!journal || !journal->window()) return;
  ui::BrowseWindow* jw = journal->window();
  CardContext ctx;
  ctx.journal = &journalContext();
  ctx.rowIndex = jw->currentRow();
  if (ctx.rowIndex >= 0) ctx.row = journal->model().record(ctx.rowIndex);
  ctx.column = jw->currentField().toUpper();

  g_open = true;
  Kept kept;
  kept.window = jw;
  kept.row = ctx.rowIndex;
  kept.column = jw->currentColumn();
  kept.card = &c;
  shell::mgrbrw1 = kept.mgrbrw;
  ui::MainWindow* m = ui::programWindow();
  shell::bcbrwtoolbar* bar = shell::brotlbBar();
  if (c.ownToolBar && m) {
    bar = ownToolBar(*m, c.hideChoice);
  } else if (bar) {
    bar->showForCard();
  }
  shell::otkrdoku = QStringLiteral("ctrl+w");  // the choice button closes the card
  if (!c.mgrbrw.isEmpty()) shell::mgrbrw = c.mgrbrw;

  CardRun run;
  // `otkrdoku` and perhaps `mgrbrw` are already the card's here; `kept` puts them back on this
  // return too.
  if (!c.compute || !c.compute(ctx, run)) return;
  shell::basa = run.basa;
  shell::rbasa = run.rbasa;
  itt = run.itt;
  svf = QStringLiteral("999 999 999 999.99");
  zagsw = run.title;
  if (!m) return;
  auto t = DbfTable::open(paths::resolve(paths::joinStored(shell::dfoxus.get(), run.basa)), OpenMode::Shared);
  ui::BrowseSpec spec;
  spec.name = shell::mgrbrw.get();
  spec.title = run.title;
  spec.readOnly = true;
  spec.allowAppend = false;
  spec.columns = run.columns;
  shell::armPalit();
  // Declared after `t`, and both after `kept`: the window goes first, then its table, and only
  // then does the journal get its state and focus back.
  ui::BrowseWindow browse(*t, spec);
  shell::armBrowse(browse, bar, nullptr, false);
  ui::runBrowse(*m, browse);
}

}  // namespace orve::books::journals
