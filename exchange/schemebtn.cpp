/*
 * Opens the two report schemes for viewing and keeps the computed-line marks of the newer one up
 * to date. `schemeLeft` borrows a work area for `tsp428` and gives it back, while `schemeRight`
 * may first run `markComputed`, then finds or opens `tsp3n` and leaves it open after the browse.
 * Marking comes before that area is looked up, so the browse starts on the new marks. The browse
 * layout is built from the fields the table really has and from the user's role.
 */
#include "exchange/schemebtn.h"

#include <QFile>
#include <set>
#include <unistd.h>

#include "exchange/formvars.h"
#include "platform/core/paths.h"
#include "platform/dbf/dbf.h"
#include "platform/dbf/journal.h"
#include "platform/ui/interaction.h"
#include "platform/ui/mainwindow.h"
#include "refdata/mprbrw.h"
#include "shell/areas.h"
#include "shell/browsekit.h"
#include "shell/brwtoolbar.h"
#include "shell/decorator.h"
#include "shell/roles.h"
#include "shell/state.h"

namespace orve::exchange {

namespace {

// Joins the name to the stored folder `shell::puth` and resolves the result to a real path, the
// form that `QFile` and `DbfTable::open` are given here.
QString dbFile(const QString& name) { return paths::resolve(paths::joinStored(shell::puth.get(), name)); }

bool hasField(const std::vector<DbfField>& fields, const char* name) {
  for (const DbfField& f : fields)
    if (f.name.compare(QLatin1String(name), Qt::CaseInsensitive) == 0) return true;
  return false;
}

ui::BrowseColumn shownColumn(const char* field, const char* header, int width = 0) {
  ui::BrowseColumn c;
  c.field = QString::fromLatin1(field);
  c.header = QString::fromUtf8(header);
  c.readOnly = true;
  c.width = width;
  return c;
}

}  // namespace

// The validator returns an empty string to accept a value and the error text to refuse it. It
// keeps its own copies of the allowed characters and the text, because it outlives this call.
ui::BrowseColumn markColumn(const char* field, const char* header, const QString& allowed, const char* error) {
  ui::BrowseColumn c;
  c.field = QString::fromLatin1(field);
  c.header = QString::fromUtf8(header);
  const QString text = QString::fromUtf8(error);
  c.validate = [allowed, text](const Value& v, const DbfRecord&) {
    const QString s = v.text().trimmed();
    // The length test is needed beside `contains`, which looks for a substring: with "xX" allowed,
    // the two-character entry "xX" would otherwise pass.
    return s.isEmpty() || (s.size() == 1 && allowed.contains(s)) ? QString() : text;
  };
  c.errorTitle = QStringLiteral("Ошибка!");
  c.errorStop = true;
  return c;
}

ui::BrowseSpec tsp3Spec(const std::vector<DbfField>& fields, bool obs) {
  ui::BrowseSpec spec;
  spec.name = QStringLiteral("TSP3");
  spec.title = QStringLiteral("Схема месячного отчёта.");
  spec.allowAppend = false;
  spec.readOnly = obs;
  spec.columns = {shownColumn("vo", "Р"), shownColumn("u", "№"), shownColumn("kod", "Код отчёта"),
                  shownColumn("im", "Наименование", 60)};
  // The presence of `c_m` alone decides about all three budget columns, so a table that has it is
  // expected to have `c_c` and `c_k` as well.
  if (hasField(fields, "c_m")) {
    spec.columns.push_back(markColumn("c_m", "МБ", QStringLiteral("xX"), "Х не использовать для местного бюджета или ПУСТО"));
    spec.columns.push_back(markColumn("c_c", "БС", QStringLiteral("xX"), "Х не использовать для бюджета субъекта или ПУСТО"));
    spec.columns.push_back(markColumn("c_k", "КБС", QStringLiteral("xX"), "Х не использовать для консолидированного бюджета или ПУСТО"));
  }
  spec.columns.push_back(markColumn("u1", "Пр.", QStringLiteral("*mMcC"), "* -итоговые,mM-местный,cC-субъект"));
  return spec;
}

// A table without `vo` or `kod` counts as not old. The scan stops at the first match, which is why
// `found` may be assigned afresh at every row without losing a hit.
bool oldScheme(const QString& tsp3n) {
  auto t = DbfTable::open(tsp3n, OpenMode::Shared);
  const int vo = t->fieldIndex(QStringLiteral("vo")), kod = t->fieldIndex(QStringLiteral("kod"));
  if (vo < 0 || kod < 0) return false;
  bool found = false;
  t->scan([&](const DbfRecord& r) {
    found = !r.deleted() && r.text(vo).trimmed() == QLatin1String("1") && r.text(kod).startsWith(QLatin1String("999"));
    return !found;
  });
  return found;
}

int markComputed(const QString& tsp3n, const QString& contfint) {
  // The result numbers are gathered in a block of their own, so the formula table is closed before
  // the scheme is opened. Without a field `nf` the set stays empty, and the marking then clears
  // every "1".
  std::set<int64_t> results;
  {
    auto f = DbfTable::open(contfint, OpenMode::Shared);
    const int nf = f->fieldIndex(QStringLiteral("nf"));
    if (nf >= 0)
      f->scan([&](const DbfRecord& r) {
        if (!r.deleted()) results.insert(r.number(nf).truncated().toInt64());
        return true;
      });
  }
  auto t = DbfTable::open(tsp3n, OpenMode::Shared);
  const int u = t->fieldIndex(QStringLiteral("u")), u2 = t->fieldIndex(QStringLiteral("u2"));
  if (u < 0 || u2 < 0) return 0;
  int marked = 0;
  // While another workstation marks, tried again for a few seconds before the refusal is passed on.
  for (int attempt = 0;; ++attempt) {
    try {
      writeUnderFileLock(*t, [&] {
    // The marks are read under the lock, so a second workstation marking at once starts from
    // what the first one left.
    std::vector<DbfRecord> changed;
    // The count starts again here because a retry runs this whole block once more; otherwise lines
    // from a failed attempt could be counted twice.
    marked = 0;
    t->scan([&](const DbfRecord& r) {
      if (r.deleted()) return true;
      const bool result = results.count(r.number(u).truncated().toInt64()) > 0;
      const QString now = r.text(u2).trimmed();
      marked += result ? 1 : 0;
      // Only the value "1" belongs to the marking. A result line gets "1", a line that held "1"
      // and is no longer a result gets a blank, and any other content, such as "2" on a line that
      // is not a result, stays.
      const QString want = result ? QStringLiteral("1") : (now == QLatin1String("1") ? QString() : now);
      // Unchanged rows are not written, yet they are in the count: with three result lines already
      // marked the function writes nothing and returns 3.
      if (want != now) {
        DbfRecord w = r;
        w.set(u2, want);
        changed.push_back(std::move(w));
      }
      return true;
    });
    if (!changed.empty()) t->write(changed);
      });
      return marked;
    } catch (const FileInUse&) {
      // Attempts 0 to 99 each wait 50 ms after a refusal, about five seconds together; the refusal
      // of attempt 100 goes to the caller.
      if (attempt >= 100) throw;
      usleep(50000);
    }
  }
}

void schemeLeft() {
  fcont = paths::joinStored(shell::puth.get(), QStringLiteral("contf428.dbf"));
  const QString path = dbFile(QStringLiteral("tsp428.dbf"));
  if (!QFile::exists(path)) {
    ui::interaction().wait(QStringLiteral("Не установлена схема отчёта 0521428."));
    return;
  }
  shell::WorkAreas& areas = shell::WorkAreas::session();
  // Remembers whether the area is opened here. One that was open before keeps its position on
  // entry and is not closed at the end.
  const bool opened = !areas.isOpen(QStringLiteral("tsp428"));
  {
    // The guard's block ends before the area is closed below, so its cleanup runs while `tsp428`
    // is still open.
    shell::KeepArea keep;
    if (opened) {
      engine::Cursor& c = areas.open(QStringLiteral("tsp428"), path, OpenMode::Shared);
      c.goTop();
    }
    refdata::mprbrw(QStringLiteral("tsp428"), QStringLiteral("u"), QStringLiteral("СХЕМА МЕСЯЧНОГО ОТЧЁТА."));
  }
  if (opened) areas.close(QStringLiteral("tsp428"));
  shell::blokirovka = 1;
}

void schemeRight() {
  const QString path = dbFile(QStringLiteral("tsp3n.dbf"));
  const QString contfint = dbFile(QStringLiteral("contfint.dbf"));
  const bool obs = shell::roles::beginsObserver(shell::grparol.get());
  shell::WorkAreas& areas = shell::WorkAreas::session();
  if (!obs && QFile::exists(path)) {
    // An old scheme is only reported and its marks are left alone; the browse still opens
    // afterwards. An observer skips this whole step, so nothing is written on their behalf.
    if (oldScheme(path)) {
      ui::interaction().message(QStringLiteral("Не установлена новая схема месячного отчёта"), QStringLiteral("Внимание!"),
                                ui::Icon::Information);
    } else if (areas.aliasOfFile(contfint).isEmpty() && QFile::exists(contfint)) {
      // Reached only when the formula table exists and no work area of this session holds it.
      markComputed(path, contfint);
    }
  }
  engine::Cursor* c = areas.find(QStringLiteral("tsp3n"));
  if (!c) {
    shell::KeepArea keep;
    c = &areas.open(QStringLiteral("tsp3n"), path, OpenMode::Shared);
  }
  // The order is set only if the table has that tag; otherwise the area keeps the order it had.
  if (c->tags().find(QStringLiteral("tsp3n"))) c->setOrder(QStringLiteral("tsp3n"));
  ui::MainWindow* m = ui::programWindow();
  if (!m) return;
  ui::BrowseSpec spec = tsp3Spec(c->table().fields(), obs);
  // Names the browse for the time it runs, and must be cleared after it. It is set before the
  // palette and the browse are armed.
  shell::mgrbrw = QStringLiteral("TSP3");
  shell::armPalit();  // the computed lines grey
  ui::BrowseWindow browse(c->table(), spec);
  auto* bar = new shell::bcbrwtoolbar(m);
  for (const char* n : {"bcappebutton1", "bcdelebutton1", "bcctrlybutton1"}) bar->hide(QString::fromLatin1(n));
  for (const char* n : {"bcexibutton1", "bcfilterbutton1", "bcaltsbutton1", "bcprintbutton1"}) bar->show(QString::fromLatin1(n));
  bar->dock();
  shell::armBrowse(browse, bar, c);
  ui::runBrowse(*m, browse);
  shell::mgrbrw = QString();
}

}  // namespace orve::exchange
