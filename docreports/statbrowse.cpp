/*
 * Shows a statement's work table in a browse and runs long computations under a progress window
 * that can be cancelled. showReadOnly() and showEditable() both go through show(), which publishes
 * the browse state, makes a new tool bar, runs the browse until it ends and selects the earlier
 * work area again. runComputation() and computationStep() share g_progress and g_steps, and a
 * cancel travels up through the scan as an Abandoned exception.
 */
#include "docreports/statbrowse.h"

#include <QDir>

#include "platform/core/error.h"
#include "platform/core/paths.h"
#include "platform/dbf/dbf.h"
#include "platform/ui/interaction.h"
#include "platform/ui/mainwindow.h"
#include "shell/areas.h"
#include "shell/browsekit.h"
#include "shell/brwtoolbar.h"
#include "shell/decorator.h"
#include "shell/layouts.h"
#include "books/ledger/formvars.h"
#include "shell/state.h"
#include "statement/editor.h"

namespace orve::docreports {

namespace {

// The computation under way: its progress window, and whether the user cancelled.
struct Abandoned {};
// Borrowed from runComputation(), which owns the window and clears this before the window goes.
// Null means that no computation reports its steps.
ui::Progress* g_progress = nullptr;
int g_steps = 0;

shell::bcbrwtoolbar* newToolBar(ui::MainWindow& m, bool editable, bool choice, bool print) {
  if (shell::bcbrwtoolbar* old = shell::brotlbBar()) delete old;
  // Searched after the delete above: a destroyed child has left its parent, so the search cannot
  // return the bar that is already gone.
  for (shell::bcbrwtoolbar* b : m.findChildren<shell::bcbrwtoolbar*>()) delete b;
  auto* bar = new shell::bcbrwtoolbar(&m);
  for (const char* n : {"bcfilterbutton1", "bcaltsbutton1", "bcprintbutton1", "bcexibutton1"}) bar->show(QString::fromLatin1(n));
  for (const char* n : {"bcappebutton1", "bcdelebutton1", "bcctrlybutton1"}) bar->hide(QString::fromLatin1(n));
  if (choice) bar->show(QStringLiteral("bcctrlwbutton1"));
  if (!print) bar->hide(QStringLiteral("bcprintbutton1"));
  if (editable) {
    bar->hide(QStringLiteral("bcsavebutton1"));
    // At the bottom for this browse; the user's saved position stays as it was.
    const int kept = shell::ustgldp.get();
    shell::ustgldp = 3;
    bar->dock();
    shell::ustgldp = kept;
  } else {
    bar->dock();
  }
  bar->buttonrefresh();
  return bar;
}

void show(const StatementBrowse& b, bool editable) {
  ui::MainWindow* m = ui::programWindow();
  const QString path = QDir(paths::resolve(shell::dfoxus.get())).filePath(b.table + QStringLiteral(".dbf"));
  if (!b.keepState) {
    shell::basa = b.basa.isEmpty() ? b.table + QStringLiteral(".dbf") : b.basa;
    shell::rbasa = b.rbasa;
  }
  shell::zag = b.title;
  shell::mgrbrw = b.mgrbrw;
  // Without a main window the shell's state is still set, but no table is opened and no hook runs.
  if (!m) return;
  auto& areas = shell::WorkAreas::session();
  const QString kept = areas.selected();
  {
    engine::Cursor& c = areas.open(b.table, path, OpenMode::Shared);
    shell::bcbrwtoolbar* bar = newToolBar(*m, editable, b.choice, b.print);
    if (b.choice) shell::otkrdoku = QStringLiteral("{Ctrl+W}");
    ui::BrowseSpec spec;
    spec.name = b.mgrbrw;
    spec.title = b.windowTitle.isEmpty() ? b.title : b.windowTitle;
    spec.filter = b.rows;
    spec.columns = b.columns;
    spec.readOnly = !editable;
    spec.allowAppend = editable && !b.fixedRows;
    spec.showDeleted = editable && !b.fixedRows;
    auto opened = b.onOpened;
    // Taken out and cleared before the browse runs, so the hook serves one browse and a statement
    // opened from inside it does not inherit it.
    auto next = std::move(nextBrowseOpened());
    nextBrowseOpened() = nullptr;
    spec.onOpened = [opened, next](ui::BrowseWindow& w) {
      if (opened) opened(w);
      if (next) next(w);
    };
    if (b.decorate) shell::armPalit();
    ui::BrowseWindow browse(c.table(), spec);
    shell::armBrowse(browse, bar, &c);
    const QString layout = b.layout.isEmpty() ? b.mgrbrw : b.layout;
    // Only read-only browses restore and save a layout; an editable one leaves the stored widths
    // alone.
    if (!editable) shell::restoreLayout(layout, browse);
    ui::runBrowse(*m, browse);
    if (!editable) shell::saveLayout(layout, browse);
    shell::disarmDecorator();
    if (b.ended) {
      // The row can lie outside the model when nothing is shown, and the callback then gets
      // nullptr. Otherwise it gets a pointer to a local record, which must not be kept after the
      // call.
      const int row = browse.currentRow();
      if (row >= 0 && row < browse.model().rowCount()) {
        const DbfRecord r = browse.model().record(row);
        b.ended(&r, browse.endKey());
      } else {
        b.ended(nullptr, browse.endKey());
      }
    }
    if (b.choice) shell::otkrdoku = QString();
  }
  // The browse was destroyed with the block above, so its table is closed only after its last use.
  areas.close(b.table);
  if (!kept.isEmpty()) areas.select(kept);
  if (editable) {
    shell::iscl_exl = QString();
    shell::usl_exl = QString();
    books::usl = QString();
    shell::otkrdoku = QString();
  }
}

}  // namespace

QString fieldHeader(const QString& field) {
  const QString dictionary = shell::caption(field);
  // A caption that merely repeats the field's name counts as unknown: "DEBD" for `debd` gives way
  // to "Дебет за день" from the list below.
  if (!dictionary.trimmed().isEmpty() && dictionary.trimmed().compare(field.trimmed(), Qt::CaseInsensitive) != 0) return dictionary;
  static const char* const kOwn[][2] = {
      {"vo", "Вид"},           {"bk", "Бюджетный код"},     {"ndnk", "Счёт"},           {"rk", "Администратор"},
      {"dkd", "Доп.класс."},   {"im", "Наименование"},      {"ost0", "Остаток на 1.01"}, {"debg", "Дебет с нач.года"},
      {"kreg", "Кредит с нач.года"}, {"ost1", "Остаток на начало"}, {"debm", "Дебет за месяц"},
      {"krem", "Кредит за месяц"}, {"debd", "Дебет за день"}, {"kred", "Кредит за день"}, {"ost2", "Остаток на дату"},
  };
  for (const auto& [name, words] : kOwn)
    if (field.trimmed().compare(QLatin1String(name), Qt::CaseInsensitive) == 0) return QString::fromUtf8(words);
  return field;
}

ui::BrowseColumn column(const char* source, const char* header, int width) {
  ui::BrowseColumn c;
  const QString s = QString::fromLatin1(source);
  c.header = QString::fromUtf8(header);
  c.width = width;
  c.readOnly = true;
  if (s.startsWith(QLatin1String("substr("))) {
    // A field shown from its third character.
    const QString field = s.mid(7, s.indexOf(QLatin1Char(',')) - 7);
    c.compute = [field](const DbfRecord& r) { return Value(r.get(field).text().mid(2)); };
    c.source = s;
  } else {
    c.field = s;
  }
  return c;
}

ui::BrowseColumn amountColumn(const char* field, const char* header) {
  ui::BrowseColumn c = column(field, header);
  // The picture is fixed when the column is made; a later change of `svf` does not reach it.
  c.picture = statement::svf.get().isEmpty() ? QStringLiteral("999 999 999 999.99") : statement::svf.get();
  return c;
}

void showReadOnly(const StatementBrowse& b) { show(b, false); }
void showEditable(const StatementBrowse& b) { show(b, true); }

bool runComputation(const QString& text, const std::function<void()>& work) {
  std::unique_ptr<ui::Progress> p = ui::interaction().progress(text, text, 0, true);
  g_progress = p.get();
  g_steps = 0;
  bool ok = true;
  try {
    // A first step before the work starts, so a cancel can take effect even if the work itself
    // never reports a step.
    computationStep();
    work();
  } catch (const Abandoned&) {
    ok = false;
  } catch (const Error& e) {
    ok = false;
    // Cleared and finished before the message, so the progress window is done with when the user
    // reads the error.
    g_progress = nullptr;
    p->finish();
    ui::interaction().message(e.text(), QStringLiteral("Ошибка"), ui::Icon::Critical);
    return false;
  }
  g_progress = nullptr;
  p->finish();
  return ok;
}

void computationStep() {
  // Outside runComputation() a step does nothing, so the statement builders can also be called
  // without a window.
  if (!g_progress) return;
  if (!g_progress->step(++g_steps) || g_progress->cancelled()) throw Abandoned{};
}

std::function<void(ui::BrowseWindow&)>& nextBrowseOpened() {
  static std::function<void(ui::BrowseWindow&)> f;
  return f;
}

}  // namespace orve::docreports
