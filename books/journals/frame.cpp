/*
 * Takes a journal from its description to the closed browse: check, period, computation, shared
 * browse state, then a loop that builds the tool bar and keys, opens the table and shows it until
 * the journal is done. The shared variables and the context are filled before the first tool bar
 * is built, because buttons, keys and cards read them later, and they outlive the run. Key
 * commands look up the current tool bar or browse when pressed, so they hold no pointer to a bar
 * that the next journal deletes.
 */
#include "books/journals/frame.h"

#include <algorithm>
#include <optional>

#include "platform/core/paths.h"
#include "platform/dbf/dbf.h"
#include "platform/ui/mainwindow.h"
#include "shell/browsekit.h"
#include "shell/brwtoolbar.h"
#include "shell/decorator.h"
#include "shell/layouts.h"
#include "shell/state.h"

namespace orve::books::journals {

namespace {

const QKeySequence kAltF1(Qt::ALT | Qt::Key_F1), kAltS(Qt::ALT | Qt::Key_S), kAltF3(Qt::ALT | Qt::Key_F3),
    kF1(Qt::Key_F1);

// The loop runs until the key has no binding left, so opening journal after journal leaves one
// command on it, not a pile.
void rebind(ui::KeyBindings& k, const QKeySequence& key, ui::Command c) {
  while (k.isBound(key)) k.unbind(key);
  k.bind(key, std::move(c));
}

// The journal's record tool bar: the previous one goes.
shell::bcbrwtoolbar* newToolBar(ui::MainWindow& m, const Journal& j) {
  releaseToolBar();
  auto* bar = new shell::bcbrwtoolbar(&m);
  // Hiding comes first: the Ctrl+W and recalculation buttons are in this list and come back below
  // just for journals that ask for them.
  for (const char* n : {"bcappebutton1", "bcdelebutton1", "bcctrlybutton1", "bcsavebutton1", "bcctrlwbutton1", "bcrachbutton1"})
    bar->hide(QString::fromLatin1(n));
  for (const char* n : {"bcexibutton1", "bcfilterbutton1", "bcaltsbutton1", "bcprintbutton1"}) bar->show(QString::fromLatin1(n));
  if (j.rbasa.isEmpty()) bar->hide(QStringLiteral("bcprintbutton1"));
  if (j.card || j.choice) bar->show(QStringLiteral("bcctrlwbutton1"));
  if (j.recalc) bar->show(QStringLiteral("bcrachbutton1"));
  if (!j.recalcTip.isEmpty())
    if (QAction* a = bar->actionOf(QStringLiteral("bcrachbutton1"))) a->setToolTip(j.recalcTip);
  bar->dock();
  bar->buttonrefresh();
  return bar;
}

// The keys that stay bound in the main window after the browse, until the form closes. A journal
// that leaves the filter and the column sum to the tool bar's buttons takes Alt+F1 and Alt+S
// away from the journal before it.
void bindFormKeys(ui::MainWindow& m, bool altKeys) {
  while (!altKeys && m.keys().isBound(kAltF1)) m.keys().unbind(kAltF1);
  while (!altKeys && m.keys().isBound(kAltS)) m.keys().unbind(kAltS);
  if (altKeys) {
    rebind(m.keys(), kAltF1, [] {
      if (shell::bcbrwtoolbar* bar = shell::brotlbBar()) bar->press(QStringLiteral("bcfilterbutton1"));
    });
    rebind(m.keys(), kAltS, [] {
      if (shell::bcbrwtoolbar* bar = shell::brotlbBar()) bar->press(QStringLiteral("bcaltsbutton1"));
    });
  }
  // Bound whatever `altKeys` says, so a filter set with the tool bar's button can also be dropped
  // by key.
  rebind(m.keys(), kAltF3, [] {
    if (shell::Browse* b = shell::currentBrowse()) b->setFilter({});
  });
}

JournalContext& context() {
  static JournalContext c;
  return c;
}

}  // namespace

const JournalContext& journalContext() { return context(); }

void releaseToolBar() {
  // The shell's current bar goes first. Deleting a QObject takes it out of its parent's children,
  // so the search below can't find it again and delete it twice.
  if (shell::bcbrwtoolbar* old = shell::brotlbBar()) delete old;
  if (ui::MainWindow* m = ui::programWindow())
    for (shell::bcbrwtoolbar* b : m->findChildren<shell::bcbrwtoolbar*>()) delete b;
}

QString periodText() {
  const QString fmt = QStringLiteral("dd/MM/yyyy");
  return QStringLiteral("за период с ") + ndr.get().toString(fmt) + QStringLiteral(" по ") + kdr.get().toString(fmt) +
         QStringLiteral(" . ");
}

ui::BrowseColumn column(const char* field, const QString& header, int width, const QString& picture) {
  ui::BrowseColumn c;
  c.field = QString::fromLatin1(field);
  c.header = header;
  c.width = width;
  c.picture = picture;
  return c;
}

QString kindsTitle() {
  const QString k = myvfo.get().trimmed();
  return k.isEmpty() ? QString() : QStringLiteral(" по ") + k + QStringLiteral(" ВФО ");
}

bool run(const Journal& j) {
  // The journal's check: a refusal leaves the previous journal's state as it was.
  if (j.check && !j.check()) return false;
  // Options, period, filters and the computation.
  JournalRun r;
  r.period = j.periodChoice ? currentPeriod()
                            : period(2, m2.get(), ndr.get(), kdr.get(), shell::grgod.get());
  // Set before `compute`, since computations append it to their titles.
  zagvfo = kindsTitle();
  if (j.compute) j.compute(r);
  if (r.zag1.isEmpty()) r.zag1 = j.periodChoice ? r.period.title : periodText();
  // Browse state.
  shell::basa = j.basa;
  shell::rbasa = j.rbasa;
  shell::mgrbrw = j.mgrbrw;
  itt = j.itt;
  itt1 = j.itt1;
  itt2 = j.itt2;
  // An empty `nzhur` keeps the previous journal's value, while the totals markers above are
  // overwritten even by empty strings.
  if (!j.nzhur.isEmpty()) nzhur = j.nzhur;
  svf = QStringLiteral("999 999 999 999.99");
  shell::zag = r.zag;
  zag1 = r.zag1;
  shell::otkrdoku = j.choice ? QStringLiteral("Ctrl+W") : j.card ? QStringLiteral("F1") : QString();
  const QString unit = r.unit.isEmpty() ? prub.get() : r.unit;
  // Filled by position, so the order must follow the fields of `JournalContext`. A unit of zero or
  // less becomes 1, which lets a card divide by it.
  context() = {r.period,
               shell::rub.get() > 0 ? shell::rub.get() : 1,
               sp2.get(),
               paths::resolveIn(paths::resolve(shell::puth.get()), QStringLiteral("td01.dbf")),
               VarStore::global().has(QStringLiteral("sum000")) ? VarStore::global().get(QStringLiteral("sum000")).number()
                                                                : Decimal(),
               r.zag,
               r.zag1,
               unit,
               j.mgrbrw,
               j.basa,
               j.rbasa,
               r.options};
  ui::MainWindow* m = ui::programWindow();
  // By now the table is computed and the state set, so a run without a window still leaves both.
  if (!m) return true;
  // The table is opened anew on each pass, so rows changed by `afterBrowse` show up; title,
  // columns and start row stay those of the one computation.
  for (;;) {
    // The record tool bar and the keys, then the browse.
    shell::bcbrwtoolbar* bar = newToolBar(*m, j);
    bindFormKeys(*m, j.altKeys);
    auto t = DbfTable::open(paths::resolve(paths::joinStored(shell::dfoxus.get(), j.shown.isEmpty() ? j.basa : j.shown)),
                            OpenMode::Shared);
    ui::BrowseSpec spec;
    spec.name = j.mgrbrw;
    spec.title = r.title.isEmpty() ? r.zag + r.zag1 + unit : r.title;
    spec.readOnly = true;
    spec.allowAppend = false;
    spec.columns = r.columns;
    spec.filter = j.rows;
    const int start = r.startRow;
    spec.onOpened = [start](ui::BrowseWindow& w) {
      if (start > 0) w.setCurrent(start);
    };
    if (j.beforeBrowse) j.beforeBrowse();
    shell::armPalit();
    // Declared after `t`, so it is destroyed before the table it reads.
    ui::BrowseWindow browse(*t, spec);
    if (j.card) browse.keys().bind(kF1, j.card);
    // The journal's own colours and right click follow this call, so they have the last word over
    // the shell's.
    shell::armBrowse(browse, bar, nullptr, false);
    if (j.colour) browse.model().setColourRule(j.colour);
    if (j.rightClick) browse.setOnRightClick(j.rightClick);
    shell::restoreLayout(j.layout, browse);
    ui::runBrowse(*m, browse);
    shell::saveLayout(j.layout, browse);
    if (!j.afterBrowse) break;
    std::optional<DbfRecord> row;
    // Stops at the first row visited, starting from the current one (-1 counts as 0). The record
    // is copied because it is used after the scan; an empty browse leaves `row` unset.
    browse.model().forEachRow([&row](int, const DbfRecord& rec) {
      row = rec;
      return false;
    }, std::max(0, browse.currentRow()));
    if (!j.afterBrowse(row ? &*row : nullptr, browse.endKey())) break;
  }
  // The journal's record tool bar (or its card's) goes with the journal; the browse state stays
  // for the buttons of the form.
  for (shell::bcbrwtoolbar* b : m->findChildren<shell::bcbrwtoolbar*>()) delete b;
  return true;
}

}  // namespace orve::books::journals
