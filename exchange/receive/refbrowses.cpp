// The formula table `contro51` ("Формулы расчёта и контрольные соотношения", `2/Bcdobutton2`)
// and the schema `tsps` ("Схема справочной таблицы", `2/Bcdobutton3`) in their browses.
#include <QFile>
#include <QHash>
#include <map>
#include <unistd.h>

#include "exchange/formotra.h"
#include "exchange/receive/refentry.h"
#include "exchange/schemebtn.h"
#include "platform/core/codepage.h"
#include "platform/core/paths.h"
#include "platform/dbf/journal.h"
#include "platform/engine/cursor.h"
#include "platform/ui/browse.h"
#include "platform/ui/interaction.h"
#include "platform/ui/keys.h"
#include "platform/ui/mainwindow.h"
#include "shell/areas.h"
#include "shell/browsekit.h"
#include "shell/brwtoolbar.h"
#include "shell/decorator.h"
#include "shell/state.h"

namespace orve::exchange::receive {
namespace {

ui::BrowseColumn column(const char* field, const char* header, bool readOnly, int width = 0) {
  ui::BrowseColumn c;
  c.field = QString::fromLatin1(field);
  c.header = QString::fromUtf8(header);
  c.readOnly = readOnly;
  c.width = width;
  return c;
}

bool hasField(const DbfTable& t, const char* name) { return t.fieldIndex(QString::fromLatin1(name)) >= 0; }

// The row numbers of a table's rows not marked deleted.
std::vector<int> numbersOf(DbfTable& t) {
  std::vector<int> out;
  const int u = t.fieldIndex(QStringLiteral("u"));
  // A table without `u` gives an empty list, and oldNumbers does not call an empty list old, so no
  // message comes up for it.
  if (u < 0) return out;
  t.scan([&](const DbfRecord& r) {
    if (!r.deleted()) out.push_back(int(r.number(u).truncated().toInt64()));
    return true;
  });
  return out;
}

// The record tool bar of both browses: append, delete, add-record and save hidden.
shell::bcbrwtoolbar* toolBar(ui::MainWindow* m) {
  auto* bar = new shell::bcbrwtoolbar(m);
  for (const char* n : {"bcappebutton1", "bcdelebutton1", "bcctrlybutton1", "bcsavebutton1"}) bar->hide(QString::fromLatin1(n));
  for (const char* n : {"bcexibutton1", "bcfilterbutton1", "bcaltsbutton1", "bcprintbutton1"}) bar->show(QString::fromLatin1(n));
  bar->dock();
  return bar;
}

// The browse state the print button reads, put back when the browse ends.
struct KeptPrint {
  // The old values are read when the object is built, so it has to exist before the first
  // assignment to these globals. `mgrbrw` is not kept: it is emptied at the end, whatever it held
  // before.
  QString basa = shell::basa.get(), rbasa = shell::rbasa.get(), zag = shell::zag.get();
  ~KeptPrint() {
    shell::basa = basa;
    shell::rbasa = rbasa;
    shell::zag = zag;
    shell::mgrbrw = QString();
  }
};

// Opens the browse over the cursor's table with the tool bar, the decorator and the print
// button's state (a quick report of `table`, none being shipped), until it ends.
void runTableBrowse(ui::MainWindow& m, engine::Cursor& c, const ui::BrowseSpec& spec, const QString& table) {
  // Declared first and so destroyed last: the print state goes back after the browse window is
  // gone, also when runBrowse throws.
  const KeptPrint kept;
  ui::BrowseWindow browse(c.table(), spec);
  shell::bcbrwtoolbar* bar = toolBar(&m);
  shell::mgrbrw = spec.name;
  shell::basa = table;
  shell::rbasa = table + QStringLiteral(".frx");
  shell::zag = spec.title;
  shell::armPalit();
  shell::armBrowse(browse, bar, &c);
  ui::runBrowse(m, browse);
}

}  // namespace

// Refreshes the `u2` marks of the schema rows not marked deleted and returns how many changed. A
// result row gets "1" when the first formula for its number has a blank `nz`, and "2" when it is
// filled; a row no formula touches keeps its mark. FileInUse is left to the caller.
int markSchema(const QString& tsps, const std::vector<Formula>& formulas) {
  QHash<int, const Formula*> byResult;
  std::map<QString, const Formula*> byLine;
  for (const Formula& f : formulas) {
    // Both lookups keep the first formula in table order, so a later one for the same result or
    // line does not alter the mark. They hold pointers into `formulas`.
    if (!byResult.contains(f.nf)) byResult.insert(f.nf, &f);
    if (f.ukod.size() >= 4 && f.ukod[3] == u'*' && !byLine.count(f.nkod.trimmed())) byLine[f.nkod.trimmed()] = &f;
  }
  auto t = DbfTable::open(tsps, OpenMode::Shared);
  const int u = t->fieldIndex(QStringLiteral("u")), u2 = t->fieldIndex(QStringLiteral("u2")), ctr = t->fieldIndex(QStringLiteral("ctr")),
            kodsp = t->fieldIndex(QStringLiteral("kodsp"));
  if (u < 0 || u2 < 0) return 0;
  int marked = 0;
  writeUnderFileLock(*t, [&] {
    // Changed rows are gathered here and written after the scan, so no row is rewritten while the
    // scan is still moving over the table.
    std::vector<DbfRecord> changed;
    marked = 0;
    t->scan([&](const DbfRecord& r) {
      if (r.deleted()) return true;
      const QString now = r.text(u2).trimmed();
      QString want = now;
      // A number without a formula gives a null pointer, and `want` then stays equal to `now`.
      if (const Formula* f = byResult.value(int(r.number(u).truncated().toInt64())))
        want = f->nz.trimmed().isEmpty() ? QStringLiteral("1") : QStringLiteral("2");
      const auto line = ctr >= 0 ? byLine.find(r.text(ctr).trimmed()) : byLine.end();
      // This test comes second and so overrides the result mark. With a blank `nz`, a row of the
      // line with `kodsp` "0100" gets "1", while "0104" has "04" after its first two characters
      // and its mark is emptied.
      if (line != byLine.end() && line->second->nz.trimmed().isEmpty())
        want = kodsp >= 0 && r.text(kodsp).mid(2, 2) == QLatin1String("00") ? QStringLiteral("1") : QString();
      if (want != now) {
        DbfRecord w = r;
        w.set(u2, want);
        changed.push_back(std::move(w));
        ++marked;
      }
      return true;
    });
    if (!changed.empty()) t->write(changed);
  });
  return marked;
}

// Browses the formulas, then packs their table. Old row numbers end the call with a message before
// either step; without a program window the browse is skipped but the pack still runs.
void formulaBrowse() {
  // Editing needs both Ctrl+Q as the last key and a user who is not an observer. Otherwise the
  // browse opens read-only and without appending.
  const bool editable = ui::lastKey() == ui::key::CtrlQ && !observer();
  const QString path = tableOf(QStringLiteral("contro51"));
  shell::WorkAreas& areas = shell::WorkAreas::session();
  // Names by row number, the first row of a number winning. Declared outside the block below
  // because the computed column refers to it while the browse runs.
  QHash<int, QString> names;
  for (const TableRow& s : readSchema(tableOf(QStringLiteral("tsps"))))
    if (!names.contains(s.u)) names.insert(s.u, s.im);
  ui::MainWindow* m = ui::programWindow();
  {
    shell::KeepArea keep;
    areas.close(QStringLiteral("contro51"));
    engine::Cursor& c = areas.open(QStringLiteral("contro51"), path, OpenMode::Shared);
    if (oldNumbers(numbersOf(c.table()))) {
      areas.close(QStringLiteral("contro51"));
      ui::interaction().message(QStringLiteral("Не установлен  новый файл контрольных соотношений для справочной таблицы"),
                                QStringLiteral("Внимание!"), ui::Icon::Information);
      return;
    }
    if (m) {
      ui::BrowseSpec spec;
      spec.name = QStringLiteral("cpr");
      spec.title = QStringLiteral("Формулы расчётов и контрольных соотношений.");
      spec.readOnly = !editable;
      spec.allowAppend = editable;
      spec.columns = {column("nom", "nom", false), column("vo", "vo", false),         column("isk", "Искл.", false),
                      column("f5051", "№формы", false), column("uf", "Уровень", false), column("nz", "Знак", false),
                      column("nf", "Результат", false), column("nkod", "Строка рез.", false), column("u", "Исх.строки", false),
                      column("ukod", "Строка исх.", false), column("zn", "Знак", false), column("gr", "Графа", false)};
      ui::BrowseColumn name = column("", "Наименование результата", true, 40);
      name.field = QString();
      // The column has no field of its own: it looks up the row's `nf` in `names`, and a number
      // the schema lacks shows as blank.
      name.compute = [&names](const DbfRecord& r) {
        return Value(names.value(int(r.get(QStringLiteral("nf")).number().truncated().toInt64())));
      };
      spec.columns.push_back(name);
      runTableBrowse(*m, c, spec, QStringLiteral("contro51"));
    }
    // Closed before the pack, since the exclusive open below cannot succeed while this program's
    // own area holds the file.
    areas.close(QStringLiteral("contro51"));
  }
  try {
    // Packing removes the rows marked deleted for good, hence the exclusive mode. It follows a
    // read-only browse as well.
    DbfTable::open(path, OpenMode::Exclusive)->pack();
  } catch (const FileInUse&) {
    // Another workstation has the formulas open: the rows marked deleted stay until later.
  }
}

// Unlike formulaBrowse, this goes on after the warning about old numbers: the marks are refreshed
// and the schema is shown all the same.
void schemaBrowse() {
  const bool obs = observer();
  const QString path = tableOf(QStringLiteral("tsps"));
  shell::WorkAreas& areas = shell::WorkAreas::session();
  if (!obs) {
    bool old = false;
    {
      auto t = DbfTable::open(path, OpenMode::Shared);
      old = oldNumbers(numbersOf(*t));
    }
    if (old)
      ui::interaction().message(QStringLiteral("Не установлена новая схема справочной таблицы"), QStringLiteral("Внимание!"),
                                ui::Icon::Information);
    // The marks are a convenience: while another workstation holds the schema they stay.
    for (int attempt = 0; attempt < 20; ++attempt) {
      // A busy file costs 50 ms a try, so twenty tries take about a second; after that the browse
      // opens with the marks as stored. The formulas are read again on each try.
      try {
        markSchema(path, readFormulas(tableOf(QStringLiteral("contro51"))));
        break;
      } catch (const FileInUse&) {
        usleep(50000);
      }
    }
  }
  ui::MainWindow* m = ui::programWindow();
  if (!m) return;
  shell::KeepArea keep;
  // Only an area opened here is closed at the end; one found open is used as it is and stays open.
  const bool opened = !areas.isOpen(QStringLiteral("tsps"));
  engine::Cursor& c = opened ? areas.open(QStringLiteral("tsps"), path, OpenMode::Shared) : *areas.find(QStringLiteral("tsps"));
  if (c.tags().find(QStringLiteral("tsps"))) c.setOrder(QStringLiteral("tsps"));
  ui::BrowseSpec spec;
  spec.name = QStringLiteral("TSPRA");
  spec.title = QStringLiteral("Схема месячного отчёта.");
  spec.readOnly = obs;
  spec.allowAppend = false;
  spec.columns = {column("vo", "Р", true), column("u", "№", true), column("kodsp", "Код1", true), column("kodso1", "Код2", true),
                  column("ctr", "Стр", true)};
  if (hasField(c.table(), "c_c")) {
    spec.columns.push_back(markColumn("c_m", "МБ", QStringLiteral("xX"), "Х не использовать для местного бюджета или ПУСТО"));
    spec.columns.push_back(markColumn("c_c", "БС", QStringLiteral("xX"), "Х не использовать для бюджета субъекта или ПУСТО"));
    spec.columns.push_back(markColumn("c_k", "КБС", QStringLiteral("xX"), "Х не использовать для консолидированного бюджета или ПУСТО"));
  }
  spec.columns.push_back(column("im", "Наименование", true, 40));
  runTableBrowse(*m, c, spec, QStringLiteral("tsps"));  // the decorator greys the computed rows
  if (opened) areas.close(QStringLiteral("tsps"));
}

}  // namespace orve::exchange::receive
