// The print button: see printbtn.h.
#include "output/printbtn.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <cstdio>
#include <unistd.h>

#include "output/exp_exl.h"
#include "output/printer.h"
#include "output/statforms.h"
#include "output/templates.h"
#include "platform/core/codepage.h"
#include "platform/core/error.h"
#include "platform/core/paths.h"
#include "platform/dbf/dbf.h"
#include "platform/engine/cursor.h"
#include "platform/mem/memfile.h"
#include "platform/mem/varstore.h"
#include "platform/ui/interaction.h"
#include "platform/xlsx/files.h"
#include "platform/xlsx/workbook.h"
#include "shell/areas.h"
#include "shell/browsekit.h"
#include "shell/brwtoolbar.h"
#include "shell/commands.h"
#include "shell/routines.h"
#include "shell/state.h"
#include "shell/toolbar.h"

namespace orve::output {

namespace {

// Handles the click on the print button, from the form name in `rbasa` to a filled workbook or a
// printed report. bcprintbutton restores the saved settings, picks the template and its folder,
// and passes a Click to one of four routines chosen by printPath. Three of them prepare work
// tables in the workstation folder where needed, give a CExportTableToExcel its slots and paths
// and let it export; the fourth drives the shared PrintWriter. They share state through the work
// areas and the shell variables, so the current area, `basa` and the opened areas have to be put
// back, which finish and the routines do.
std::shared_ptr<PrintWriter>& writerSlot() {
  static std::shared_ptr<PrintWriter> w;
  return w;
}

std::function<void(const QString&, const QString&)>& observer() {
  static std::function<void(const QString&, const QString&)> o;
  return o;
}

QString trimmed(const QString& s) { return rtrim(s).trimmed(); }
// Compares the whole name with its extension, so "f_mbt.xlt" does not match "f_mbt"; `has` looks
// for a part anywhere in the name, and `isForm` accepts a missing or .frx extension.
bool is(const QString& rbasa, const char* name) {
  return trimmed(rbasa).compare(QString::fromUtf8(name), Qt::CaseInsensitive) == 0;
}
bool has(const QString& rbasa, const char* part) { return rbasa.contains(QString::fromUtf8(part), Qt::CaseInsensitive); }
// The report form `stem` named with or without its extension.
bool isForm(const QString& rbasa, const char* stem) {
  const QString t = trimmed(rbasa);
  const QString ext = paths::extension(t);
  return (ext.isEmpty() || ext.compare(QLatin1String("frx"), Qt::CaseInsensitive) == 0) &&
         paths::baseName(t).compare(QString::fromLatin1(stem), Qt::CaseInsensitive) == 0;
}

QString station() { return shell::dfoxus.get(); }
QString stationFile(const QString& name) { return paths::resolve(paths::joinStored(station(), name)); }

// The file of `basa`: a bare name lies in the workstation folder.
QString basaFile() {
  // An empty `basa` gives an empty path. A name without extension gets .dbf, so "q31" leads to
  // q31.dbf in the workstation folder; an absolute stored path is resolved as it is.
  const QString b = trimmed(shell::basa.get());
  if (b.isEmpty()) return QString();
  const QString withExt = paths::extension(b).isEmpty() ? b + QStringLiteral(".dbf") : b;
  return paths::isAbsoluteStored(withExt) ? paths::resolve(withExt) : stationFile(withExt);
}
// The alias of `basa`: its name without folder and ".dbf".
QString basaAlias() {
  const QString b = trimmed(shell::basa.get());
  QString name = paths::fileName(b);
  // Another extension stays part of the alias: "x.tmp" remains "x.tmp", which reportForm relies on
  // to recognise temporary tables.
  if (name.endsWith(QLatin1String(".dbf"), Qt::CaseInsensitive)) name.chop(4);
  return name.toLower();
}

// ---------------------------------------------------------------- rows in memory

struct Rows {
  std::vector<DbfField> fields;
  std::vector<std::vector<Value>> rows;
  // Gives -1 for a field the table lacks. text and valueOr turn that into an empty value, so a
  // form can be printed from a table without the optional fields.
  int field(const char* name) const {
    for (size_t i = 0; i < fields.size(); ++i)
      if (fields[i].name.compare(QString::fromLatin1(name), Qt::CaseInsensitive) == 0) return int(i);
    return -1;
  }
  QString text(size_t row, int f) const { return f < 0 ? QString() : rows[row][size_t(f)].display(); }
};

// The fields a work table can carry over (no memo or general fields: work tables have none).
bool copyable(const DbfField& f) { return f.type != 'M' && f.type != 'G' && f.type != '0'; }

Rows readRows(DbfTable& t) {
  Rows r;
  std::vector<int> index;
  for (int i = 0; i < t.fieldCount(); ++i)
    if (copyable(t.field(i))) {
      r.fields.push_back(t.field(i));
      index.push_back(i);
    }
  t.scan([&](const DbfRecord& rec) {
    if (rec.deleted()) return true;
    std::vector<Value> row;
    for (int i : index) row.push_back(rec.get(i));
    r.rows.push_back(std::move(row));
    return true;
  });
  return r;
}

Rows readFile(const QString& real) {
  if (real.isEmpty() || !QFileInfo::exists(real))
    throw Error(QStringLiteral("Нет таблицы \"%1\".").arg(real), real);
  auto t = DbfTable::open(real, OpenMode::Shared);
  return readRows(*t);
}

// A work table of the workstation folder written whole: a new file beside it renamed over the
// old one, so an interrupted print never leaves half a table. An area that has it open is
// closed first (it would go on reading the file that was replaced).
void writeWork(const QString& name, const Rows& rows, const std::vector<size_t>& which) {
  const QString path = stationFile(name + QStringLiteral(".dbf"));
  auto& areas = shell::WorkAreas::session();
  const QString open = areas.aliasOfFile(path);
  if (!open.isEmpty()) {
    const QString current = areas.selected();
    areas.close(open);
    if (current.compare(open, Qt::CaseInsensitive) != 0) areas.select(current);
  }
  // The process number keeps two running programs from writing the same temporary file. The file
  // lies in the target's folder, because rename cannot cross file systems.
  const QString temp = path + QStringLiteral(".%1.new").arg(::getpid());
  QFile::remove(temp);
  try {
    std::vector<DbfField> fields = rows.fields;
    for (DbfField& f : fields) f.offset = 0;
    auto t = DbfTable::create(temp, fields);
    for (size_t i : which) {
      DbfRecord rec = t->blank();
      for (size_t f = 0; f < rows.fields.size(); ++f) rec.set(int(f), rows.rows[i][f]);
      t->append(rec);
    }
    // The records are forced out before the rename, so the old table is replaced by one already
    // written in full.
    t->sync();
  } catch (...) {
    QFile::remove(temp);
    throw;
  }
  if (std::rename(QFile::encodeName(temp).constData(), QFile::encodeName(path).constData()) != 0) {
    QFile::remove(temp);
    throw Error(QStringLiteral("Не записана рабочая таблица \"%1\".").arg(name), path);
  }
}

void writeWorkAll(const QString& name, const Rows& rows) {
  std::vector<size_t> all(rows.rows.size());
  for (size_t i = 0; i < all.size(); ++i) all[i] = i;
  writeWork(name, rows, all);
}

void writeWorkWhere(const QString& name, const Rows& rows, const std::function<bool(size_t)>& take) {
  std::vector<size_t> which;
  for (size_t i = 0; i < rows.rows.size(); ++i)
    if (take(i)) which.push_back(i);
  writeWork(name, rows, which);
}

// Opens a work table of the workstation folder as the current area. An area that has it open
// already (the browse's own table) is taken as it stands: opening it again would free the
// table under the browse that shows it.
void makeCurrent(const QString& name) {
  auto& areas = shell::WorkAreas::session();
  if (areas.find(name)) {
    areas.select(name);
    return;
  }
  areas.open(name, stationFile(name + QStringLiteral(".dbf")));
}

// ---------------------------------------------------------------- the click's frame

// What every path shares: the template, its folder, the writer's date, the table to go back to.
struct Click {
  QString rbasa;
  QString tname;       // template name
  QString templates;   // stored templates folder
  QDate date;          // the writer's date (empty: its default)
  QString noted;       // the area current again at the end
  QStringList opened;  // areas the click opened itself, closed at the end
};

void restoreSettings() {
  // Cleared first, so that a value from an earlier click does not survive when stust.mem is absent
  // or holds none.
  VarStore::global().set(QStringLiteral("vvvkpp"), Value(QString()));
  const QString puth = shell::puth.get();
  if (!puth.trimmed().isEmpty()) {
    const QString stored = paths::joinStored(puth, QStringLiteral("stust.mem"));
    if (QFileInfo::exists(paths::resolve(stored))) restoreMem(stored, QStringLiteral("vvv*"));
  }
  if (!stateValue(QStringLiteral("vvvokpo")).isText()) VarStore::global().set(QStringLiteral("vvvokpo"), Value(QString()));
}

// The browse's table as a work area: the open area of `basa`'s alias, else the file opened
// under that alias (and closed when the click ends).
void openBrowseTable(Click& c) {
  const QString alias = basaAlias();
  auto& areas = shell::WorkAreas::session();
  if (alias.isEmpty()) return;
  if (areas.find(alias)) {
    areas.select(alias);
    return;
  }
  const QString file = basaFile();
  if (file.isEmpty() || !QFileInfo::exists(file)) return;
  areas.open(alias, file);
  // Noted for closing because the click opened it. An area found open above is left out, since the
  // browse may be showing it.
  c.opened << alias;
}

// The table a journal form fills: the browse's own (the alias from `basa`, else the table the
// current browse shows), made current whatever area the click found current. The grid snapshot
// of the Excel button, a classifier looked up on the way, are never what the form prints.
bool selectBrowseTable(Click& c) {
  auto& areas = shell::WorkAreas::session();
  openBrowseTable(c);
  const QString alias = basaAlias();
  if (!alias.isEmpty() && areas.find(alias)) return true;
  shell::Browse* b = shell::currentBrowse();
  if (!b) return false;
  const QString file = b->table().path();
  // The file can be open under another alias than its name, so the areas are searched by path
  // before a new one is opened.
  QString open = areas.aliasOfFile(file);
  if (open.isEmpty()) {
    open = QFileInfo(file).completeBaseName().toLower();
    if (areas.find(open)) return false;  // another table under that name: not the browse's
    areas.open(open, file);
    c.opened << open;
  }
  areas.select(open);
  return true;
}

void finish(const Click& c) {
  auto& areas = shell::WorkAreas::session();
  // The click's own areas are closed first and the noted one is selected last, so closing cannot
  // disturb the final choice.
  for (const QString& a : c.opened) areas.close(a);
  areas.select(c.noted);
  // The keys go back to the browse printed from, whatever took the focus while it printed (a
  // wait window, a message, the program the workbook went to), so Esc ends it at once.
  if (shell::Browse* b = shell::currentBrowse(); b && b->window() && b->window()->isVisible()) {
    b->window()->activateWindow();
    b->window()->setFocus(Qt::OtherFocusReason);
  }
}

std::unique_ptr<CExportTableToExcel> newWriter(const QString& name, const QString& folder, const QDate& date) {
  if (observer()) observer()(name, folder);
  return std::make_unique<CExportTableToExcel>(name, date);
}

// The forms print their dates as the public forms do, "dd.mm.yyyy".
void setSlots(CExportTableToExcel& w, const Slots& s) {
  for (const auto& [n, v] : s) {
    if (v.isDate()) w.SetText(n, Value(v.date().isValid() ? v.date().toString(QStringLiteral("dd.MM.yyyy")) : QString()));
    else w.SetText(n, v.isNull() ? Value(QString()) : v);
  }
}

// The master template's real file, empty when there is none.
QString masterFile(const Click& c) {
  try {
    return xlsx::findTemplate(paths::resolve(c.templates), c.tname);
  } catch (const Error&) {
    return QString();
  }
}

// A working copy of the master in the workstation folder under `name`; true when made.
bool workingCopy(const QString& master, const QString& name) {
  if (master.isEmpty() || name.isEmpty()) return false;
  const QString target = stationFile(xlsx::xlsxName(name));
  // When the master itself lies at the target, the remove below would delete it. Returning false
  // also keeps the caller from erasing it afterwards. A missing target has an empty canonical
  // path, so it does not match.
  if (QFileInfo(target).canonicalFilePath() == QFileInfo(master).canonicalFilePath()) return false;
  // QFile::copy refuses to overwrite, so a copy left from before has to go first.
  QFile::remove(target);
  return QFile::copy(master, target) && QFileInfo::exists(target);
}

void eraseCopy(const QString& name) { QFile::remove(stationFile(xlsx::xlsxName(name))); }

// ---------------------------------------------------------------- per-account forms

Value valueOr(const Rows& r, size_t row, int f) { return f < 0 ? Value(QString()) : r.rows[row][size_t(f)]; }

// The card of limits: the browse's rows grouped by code, `org` and `korg`.
Rows cardRows() {
  const Rows src = readFile(basaFile());
  const int rk = src.field("rk"), rasdr = src.field("rasdr"), cst = src.field("cst"), cstv = src.field("cstv"),
            st = src.field("st"), org = src.field("org"), korg = src.field("korg"), lich = src.field("lich"),
            pri = src.field("pri"), sumst = src.field("sumst"), summe = src.field("summe");
  const QString rnd = stateText(QStringLiteral("rnd"));
  auto raw = [&](size_t i, int f) { return f < 0 ? QString() : src.rows[i][size_t(f)].text(); };
  // Takes type and width from the source table but the name from the fallback, so the result has
  // the same field names whatever the source holds.
  auto fieldOf = [&](int f, const DbfField& fallback) {
    DbfField d = f < 0 ? fallback : src.fields[size_t(f)];
    d.name = fallback.name;
    return d;
  };
  struct Group {
    QString code, org, korg;
    size_t last = 0;
    Decimal sumst, summe;
  };
  std::vector<Group> groups;
  // The code column is at least 30 wide, to hold the padded total line, and at most 254: codes of
  // 41 and 36 characters give 41, and codes beyond 254 are cut when the rows are built.
  int width = 30;
  for (size_t i = 0; i < src.rows.size(); ++i) {
    // A line with blank `rasdr` is a total. Such lines share one code, so they are grouped by
    // `org` and `korg` alone.
    QString code = trimmed(raw(i, rasdr)).isEmpty()
                       ? QStringLiteral("ИТОГО").leftJustified(30, QLatin1Char(' '))
                       : raw(i, rk) + QLatin1Char(' ') + raw(i, rasdr) + raw(i, cst) + raw(i, cstv) + rnd + raw(i, st);
    width = std::max(width, int(std::min<qsizetype>(code.size(), 254)));
    const QString o = raw(i, org), k = raw(i, korg);
    auto it = std::find_if(groups.begin(), groups.end(), [&](const Group& g) {
      return compareText(g.code, code) == 0 && compareText(g.org, o) == 0 && compareText(g.korg, k) == 0;
    });
    if (it == groups.end()) {
      groups.push_back({code, o, k, i, {}, {}});
      it = groups.end() - 1;
    }
    // `last` moves to the latest row of the group, which supplies `lich` and `pri`. The amounts
    // add up over the group: 100.00 and 50.00 give 150.00, and values that are not numbers are
    // left out.
    it->last = i;
    if (sumst >= 0 && src.rows[i][size_t(sumst)].isNumber()) it->sumst = it->sumst + src.rows[i][size_t(sumst)].number();
    if (summe >= 0 && src.rows[i][size_t(summe)].isNumber()) it->summe = it->summe + src.rows[i][size_t(summe)].number();
  }
  std::stable_sort(groups.begin(), groups.end(), [](const Group& a, const Group& b) {
    if (int c = compareText(a.code, b.code)) return c < 0;
    if (int c = compareText(a.org, b.org)) return c < 0;
    return compareText(a.korg, b.korg) < 0;
  });
  Rows out;
  out.fields = {DbfField::C(QStringLiteral("code"), width),
                fieldOf(org, DbfField::C(QStringLiteral("org"), 100)),
                fieldOf(korg, DbfField::C(QStringLiteral("korg"), 10)),
                fieldOf(lich, DbfField::C(QStringLiteral("lich"), 20)),
                fieldOf(pri, DbfField::C(QStringLiteral("pri"), 10)),
                fieldOf(sumst, DbfField::N(QStringLiteral("sumst"), 16, 2)),
                fieldOf(summe, DbfField::N(QStringLiteral("summe"), 16, 2))};
  for (DbfField* f : {&out.fields[5], &out.fields[6]})
    if (f->type != 'N') *f = DbfField::N(f->name, 16, 2);
  for (const Group& g : groups) {
    out.rows.push_back({Value(g.code.left(width)), Value(g.org), Value(g.korg), valueOr(src, g.last, lich),
                        valueOr(src, g.last, pri), Value(g.sumst), Value(g.summe)});
  }
  return out;
}

void perAccount(Click& c) {
  // Splits the source rows by key and exports one workbook for each distinct key. The card takes
  // its rows from cardRows and its keys from `lich`; the other forms read q17 and take the key
  // from `nrs`, or from `org`, `ndog` and `ddog` together for f0504058.
  const bool card = is(c.rbasa, "f0504062.xlt");
  const bool debt = has(c.rbasa, "f0504058");
  Rows src;
  std::vector<QString> keys;  // per row
  if (card) {
    src = cardRows();
    shell::rrasd = QString();
    const int lich = src.field("lich");
    for (size_t i = 0; i < src.rows.size(); ++i) keys.push_back(trimmed(src.text(i, lich)));
  } else {
    Rows q17 = readFile(stationFile(QStringLiteral("q17.dbf")));
    const int kname = q17.field("k_name");
    src.fields = q17.fields;
    // Grand total lines belong to no single key and are dropped before the keys are built, so
    // `keys` and `src.rows` keep the same index.
    for (size_t i = 0; i < q17.rows.size(); ++i)
      if (!q17.text(i, kname).contains(QStringLiteral("ВСЕГО"))) src.rows.push_back(q17.rows[i]);
    const int nrs = src.field("nrs"), org = src.field("org"), ndog = src.field("ndog"), ddog = src.field("ddog");
    for (size_t i = 0; i < src.rows.size(); ++i) {
      if (debt) {
        const Value d = valueOr(src, i, ddog);
        const QString date = d.isDate() ? (d.date().isValid() ? d.date().toString(QStringLiteral("dd.MM.yyyy")) : QString())
                                        : d.display();
        keys.push_back(trimmed(src.text(i, org) + src.text(i, ndog) + date));
      } else {
        // The last five characters of `nrs` are the key: "123456789" gives "56789", so rows that
        // share the ending share a workbook.
        keys.push_back(trimmed(src.text(i, nrs)).right(5));
      }
    }
  }
  std::vector<QString> distinct;
  // Rows with a blank key get no workbook. The list is sorted afterwards, so the workbooks come
  // out in key order.
  for (const QString& k : keys)
    if (!k.isEmpty() && std::find(distinct.begin(), distinct.end(), k) == distinct.end()) distinct.push_back(k);
  std::sort(distinct.begin(), distinct.end(), [](const QString& a, const QString& b) { return compareText(a, b) < 0; });

  const QString keptBasa = shell::basa.get();
  const QString master = masterFile(c);
  const int org = src.field("org"), kname = src.field("k_name");
  for (const QString& key : distinct) {
    AccountKey k;
    k.key = key;
    // The key's account from its first line, its start date the earliest of its lines.
    std::optional<size_t> keyRow, firstRow;
    const int dv0 = src.field("dv0");
    for (size_t i = 0; i < src.rows.size(); ++i) {
      if (keys[i] != key) continue;
      // Subtotal lines give no data for the slots, though they still go into q31 below, which
      // selects by key alone.
      if (debt && src.text(i, kname).contains(QStringLiteral("ИТОГО"))) continue;
      if (!firstRow) firstRow = i;
      // `firstRow` stays at the first line and `keyRow` ends at the last, so `nomsch` comes from
      // the first line while `org` and `dgash` come from the last.
      keyRow = i;
      const Value d = valueOr(src, i, dv0);
      if (d.isDate() && d.date().isValid() && (!k.dv0.isDate() || !k.dv0.date().isValid() || d.date() < k.dv0.date())) k.dv0 = d;
    }
    if (keyRow) {
      k.org = trimmed(src.text(*keyRow, org));
      k.nomsch = valueOr(src, *firstRow, src.field("nomsch"));
      if (!k.dv0.isDate()) k.dv0 = valueOr(src, *keyRow, dv0);
      k.dgash = valueOr(src, *keyRow, src.field("dgash"));
    }
    // workingName gives an empty text for a key that cannot be a file name; workingCopy then
    // refuses and the template's own name is used.
    QString name = workingName(key);
    const bool copied = workingCopy(master, name);
    if (!copied) name = c.tname;
    writeWorkWhere(QStringLiteral("q31"), src, [&](size_t i) { return keys[i] == key; });
    // While the export runs `basa` names the table of this key; the browse's name comes back after
    // the loop.
    shell::basa = QStringLiteral("q31.dbf");
    {
      auto w = newWriter(name, station(), c.date);
      setSlots(*w, perAccountSlots(c.rbasa, k, w->curDate()));
      w->SetPath(station(), station(), station());
      makeCurrent(QStringLiteral("q31"));
      w->ExportToExel();
    }
    shell::WorkAreas::session().close(QStringLiteral("q31"));
    if (copied) eraseCopy(name);
  }
  shell::basa = keptBasa;
}

// ---------------------------------------------------------------- register and inventory forms

// The register's balances at the start and at the end of the day, which its slots give as plain
// texts ("6919548.61"), as amounts in digit groups: the first number beside each balance's label.
void balancesAsAmounts(xlsx::Workbook& book) {
  if (book.sheetCount() < 1) return;
  xlsx::Sheet& sh = book.sheet(1);
  std::vector<int> rows;
  int last = 1;
  // Rows are collected first and changed afterwards, so the sheet is not altered while forEachCell
  // walks it. `last` is the rightmost column met and bounds the search below.
  sh.forEachCell([&](int r, int c, const xlsx::Cell& cell) {
    last = std::max(last, c);
    if (cell.value.isText() && cell.value.text().trimmed().startsWith(QStringLiteral("Остаток средств на счете бюджета на")))
      rows.push_back(r);
  });
  for (int r : rows)
    for (int c = 2; c <= last; ++c) {
      const Value v = sh.value(r, c);
      // Numeric cells and texts that do not parse are passed over; the search ends at the first
      // text that is a number, so at most one cell per row changes.
      if (!v.isText() || v.text().trimmed().isEmpty()) continue;
      const auto amount = Decimal::parse(v.text().trimmed());
      if (!amount) continue;
      sh.setValue(r, c, Value(*amount));
      sh.setNumberFormat(xlsx::Range(r, c, r, c), QStringLiteral("#,##0.00"));
      break;
    }
}

void registerForm(Click& c, bool inventory) {
  const QString master = masterFile(c);
  const bool copied = workingCopy(master, c.tname);
  // The form sob_doh.xlt takes q01 as it finds it; the other two first split a source table by
  // `vo` into two work tables.
  QString current = QStringLiteral("q01");
  if (inventory) {
    const Rows q38 = readFile(stationFile(QStringLiteral("q38.dbf")));
    const int vo = q38.field("vo");
    writeWorkWhere(QStringLiteral("q44"), q38, [&](size_t i) { return trimmed(q38.text(i, vo)) == QLatin1String("1"); });
    writeWorkWhere(QStringLiteral("q23"), q38, [&](size_t i) { return trimmed(q38.text(i, vo)) == QLatin1String("2"); });
    current = QStringLiteral("q44");
  } else if (is(c.rbasa, "f0511009.xlt")) {
    const Rows q40 = readFile(stationFile(QStringLiteral("q40.dbf")));
    const int vo = q40.field("vo");
    writeWorkWhere(QStringLiteral("q01"), q40, [&](size_t i) { return trimmed(q40.text(i, vo)) == QLatin1String("1"); });
    writeWorkWhere(QStringLiteral("q28"), q40, [&](size_t i) { return trimmed(q40.text(i, vo)) == QLatin1String("2"); });
  }
  {
    auto w = newWriter(c.tname, station(), c.date);
    setSlots(*w, inventory ? inventorySlots(w->curDate()) : registerSlots(c.rbasa, w->curDate()));
    w->SetPath(station(), station(), station());
    // Noted before the opening, and just when the area is not open yet, so finish closes what the
    // click opened and leaves the browse's table alone.
    if (!shell::WorkAreas::session().find(current)) c.opened << current;
    makeCurrent(current);
    // The register 0511009 fills its receipts (q01) and its disposals (q28) into two tables,
    // the inventory its lines of kind 1 (q44) and of kind 2 (q23).
    if (is(c.rbasa, "f0511009.xlt")) {
      // The balances are converted between filling and SaveAndShow, so the saved book holds
      // amounts. The step is skipped when the export fails or gives no workbook.
      if (w->ExportTablesToExel(QStringLiteral("q01,q28"), false, true) && w->oexcel1()) {
        balancesAsAmounts(*w->oexcel1());
        w->SaveAndShow();
      }
    }
    else if (inventory) w->ExportTablesToExel(QStringLiteral("q44,q23"));
    else w->ExportToExel();
  }
  if (copied) eraseCopy(c.tname);
}

// ---------------------------------------------------------------- journal forms

// The folder of the reporting product's container (`lllllob4` without "REXBASE.DBC").
QString controllerInn() {
  // Looks up `inn_kontr` in org.dbf for the first row whose `inn` equals `grinn`, returns it as
  // text and leaves it in q22. An unset path, a missing file or no match give an empty text.
  const QString path = stateText(QStringLiteral("lllllob4"));
  QString folder = path;
  folder.remove(QStringLiteral("REXBASE.DBC"), Qt::CaseInsensitive);
  folder = folder.trimmed();
  Rows found;
  found.fields = {DbfField::C(QStringLiteral("inn_kontr"), 12)};
  QString inn;
  if (!folder.isEmpty()) {
    QString org;
    try {
      org = paths::resolve(paths::joinStored(folder, QStringLiteral("org.dbf")));
    } catch (const Error&) {
      org.clear();  // a path outside the installation names no file of ours
    }
    if (!org.isEmpty() && QFileInfo(org).isFile()) {
      const Rows orgs = readFile(org);
      const int fi = orgs.field("inn"), fk = orgs.field("inn_kontr");
      const QString grinn = trimmed(shell::grinn.get());
      for (size_t i = 0; i < orgs.rows.size() && fi >= 0 && fk >= 0; ++i)
        if (trimmed(orgs.text(i, fi)) == grinn) {
          found.fields[0] = orgs.fields[size_t(fk)];
          found.rows.push_back({orgs.rows[i][size_t(fk)]});
          break;
        }
      if (!found.rows.empty()) inn = trimmed(found.rows.front().front().display());
    }
  }
  // Written even when nothing was found, so that q22 does not keep the row of an earlier print.
  writeWorkAll(QStringLiteral("q22"), found);
  return inn;
}

std::pair<QString, QString> organisationOf(const QString& korg) {
  DbfTable* t = nullptr;
  std::unique_ptr<DbfTable> own;
  // An open bsporg1 is read in place; otherwise `own` holds the table opened here and must live
  // until the scan ends.
  if (engine::Cursor* cur = shell::WorkAreas::session().find(QStringLiteral("bsporg1"))) {
    t = &cur->table();
  } else {
    const QString file = paths::resolve(paths::joinStored(shell::puth.get(), QStringLiteral("bsporg1.dbf")));
    if (!QFileInfo::exists(file)) return {};
    own = DbfTable::open(file, OpenMode::Shared);
    t = own.get();
  }
  const int fk = t->fieldIndex(QStringLiteral("korg")), fr = t->fieldIndex(QStringLiteral("rk")),
            fo = t->fieldIndex(QStringLiteral("okato"));
  if (fk < 0) return {};
  std::pair<QString, QString> out;
  t->scan([&](const DbfRecord& r) {
    if (r.deleted() || trimmed(r.get(fk).display()) != korg) return true;
    out = {fr < 0 ? QString() : r.get(fr).display(), fo < 0 ? QString() : r.get(fo).display()};
    return false;
  });
  return out;
}

std::pair<QString, QString> additionalNamesOf(const QString& kod1) {
  // The condition below is passed as text and finds the code through this variable, so it has to
  // exist before the lookups and is removed after them.
  VarStore::global().set(QStringLiteral("kod1_"), Value(kod1));
  auto lookup = [](const char* field) {
    const QString f = QString::fromLatin1(field);
    const Value v = shell::voc_temp(QStringLiteral("tsp17"), f,
                                    QStringLiteral("AT(kod1_, dkd) > 0 .AND. !EMPTY(%1)").arg(f));
    return v.isText() ? trimmed(v.text()) : QString();
  };
  // Two separate lookups, each wanting its own field filled, so the two names can come from
  // different rows.
  std::pair<QString, QString> out{lookup("im"), lookup("imdop")};
  VarStore::global().remove(QStringLiteral("kod1_"));
  return out;
}

// The post-processing of the transfers report: runs of filled F cells merged in F and H,
// "ИТОГО" rows merged over B to E. The rows start at row 8, or below the row of column numbers
// (1, 2, 3 … from column B) where the template has its headings lower.
void mergeTransfers(xlsx::Workbook& book, int rows) {
  if (book.sheetCount() < 1) return;
  xlsx::Sheet& sh = book.sheet(1);
  auto text = [&](int r, int col) {
    const Value v = sh.value(r, col);
    return v.isNull() ? QString() : v.display();
  };
  int from = 8;
  // Looks through the first 40 rows for the cells 1, 2, 3 in B, C, D. When they are found in row
  // 11, the data start at row 12.
  for (int r = 1; r <= 40; ++r)
    if (text(r, 2).trimmed() == QLatin1String("1") && text(r, 3).trimmed() == QLatin1String("2") &&
        text(r, 4).trimmed() == QLatin1String("3")) {
      from = r + 1;
      break;
    }
  int run = 0;
  for (int r = from; r < from + rows; ++r) {
    const QString f = text(r, 6);
    if (!f.trimmed().isEmpty() && !f.contains(QStringLiteral("ИТОГО")) && !f.contains(QStringLiteral("ВСЕГО")))
      ++run;
    else
      run = 0;
    if (run >= 2) {
      // `run` counts the filled rows up to this one: with F filled in rows 10 to 12 it is 3 at row
      // 12, and the range starts at 12 - 3 + 1 = 10.
      sh.merge(xlsx::Range(r - run + 1, 6, r, 6));
      sh.merge(xlsx::Range(r - run + 1, 8, r, 8));
    }
    const QString b = text(r, 2);
    if (!b.trimmed().isEmpty() && b.contains(QStringLiteral("ИТОГО"))) sh.merge(xlsx::Range(r, 2, r, 5));
  }
  book.setActiveSheet(1);
}

void journal(Click& c) {
  JournalLookups x;
  if (has(c.rbasa, "f0504833")) {
    x.kppBefore = stateText(QStringLiteral("vvvkpp"));
    const QString mem = paths::joinStored(station(), QStringLiteral("formot5.mem"));
    // `lllllob4`, which controllerInn reads, can come from this file, so the restore has to
    // precede the call.
    if (QFileInfo::exists(paths::resolve(mem))) restoreMem(mem, QStringLiteral("lllll*"));
    x.controllerInn = controllerInn();
  }
  x.organisation = organisationOf;
  x.additionalNames = additionalNamesOf;
  bool warn = false;
  const QDate date = c.date;
  // Our turnover statement is laid out for its period: from the month of its first day to the
  // month of the report date (a template the database folder holds is taken as it stands).
  bool periodCopy = false;
  if (has(c.rbasa, "f0504036") && c.templates == paths::joinStored(shell::dfoxus1.get(), QStringLiteral("OT_EXL\\"))) {
    // Without a valid report date the layout runs to month 12. With `ndr` in March and a report
    // date in September of the same year it covers months 3 to 9; an `ndr` of another year, or
    // after the report date, starts it at 1.
    const int last = date.isValid() ? date.month() : 12;
    const Value ndr = stateValue(QStringLiteral("ndr"));
    const QDate from = ndr.isDate() ? ndr.date() : QDate();
    const int first = from.isValid() && date.isValid() && from.year() == date.year() && from <= date ? from.month() : 1;
    try {
      writeTurnoverTemplate(stationFile(xlsx::xlsxName(c.tname)), first, last);
      // The generated template lies in the workstation folder, so the writer must look there. This
      // line is reached after a successful write alone; otherwise the folder chosen by
      // bcprintbutton stays.
      c.templates = station();
      periodCopy = true;
    } catch (const Error&) {
      // the year's template of the program folder serves
    }
  }
  // Erases the generated template on leaving the function, by the early return or an exception
  // too. It is declared before the writer, so the writer is destroyed first.
  struct EraseCopy {
    bool on;
    QString name;
    ~EraseCopy() {
      if (on) eraseCopy(name);
    }
  } erase{periodCopy, c.tname};
  auto w = newWriter(c.tname, c.templates, date);
  const Slots s = journalSlots(c.rbasa, w->curDate(), x, &warn);
  if (warn) ui::interaction().message(QStringLiteral("В Стандартных установках не заполнен ОКПО"));
  setSlots(*w, s);
  w->SetPath(c.templates, station(), c.templates);

  auto& areas = shell::WorkAreas::session();
  int rowCount = 0;
  if (has(c.rbasa, "f_mbt") && !has(c.rbasa, "f_mbt10") && !has(c.rbasa, "f_mbt11") && !has(c.rbasa, "805")) {
    // bcprintbutton has already tried to open the table for these forms. `rowCount` counts the
    // rows that are not deleted and later tells mergeTransfers how far to go.
    if (engine::Cursor* cur = areas.find(basaAlias())) {
      DbfTable& t = cur->table();
      const int f = t.fieldIndex(QStringLiteral("kod_dop"));
      const uint32_t n = t.recordCount();
      for (uint32_t r = 1; r <= n; ++r) {
        DbfRecord rec = t.read(r);
        if (!rec.deleted()) ++rowCount;
        if (f < 0) continue;
        const QString before = rec.get(f).text();
        QString after = before;
        // The points are taken out in the table itself, so "1.2.3" is stored as "123". Records
        // without points are not written back.
        after.remove(QLatin1Char('.'));
        if (after != before) {
          rec.set(f, Value(after));
          t.write(rec);
        }
      }
      t.flush();
    }
  }
  if (isForm(c.rbasa, "dolg11")) {
    Rows q39 = readFile(stationFile(QStringLiteral("q39.dbf")));
    const int ii1 = q39.field("ii1"), zadol = q39.field("zadol"), zadol0 = q39.field("zadol0");
    // Fixed before the loop, because the loop appends rows that must not be examined themselves.
    const size_t n = q39.rows.size();
    for (size_t i = 0; i < n; ++i) {
      // A missing `ii1` reads as empty text and skips the row, so the index used below is valid.
      if (!q39.text(i, ii1).contains(QStringLiteral("ИТОГО"))) continue;
      std::vector<Value> row;
      // Each field gets a blank of its own kind; the new "ВСЕГО" line then takes just `zadol` and
      // `zadol0` from its "ИТОГО" line. The file q39 stays unchanged, and the result goes to q10.
      for (const DbfField& f : q39.fields)
        row.push_back(f.type == 'N' || f.type == 'F' ? Value(Decimal()) : f.type == 'D' ? Value(QDate()) : f.type == 'L' ? Value(false) : Value(QString()));
      row[size_t(ii1)] = QStringLiteral("ВСЕГО");
      if (zadol >= 0) row[size_t(zadol)] = q39.rows[i][size_t(zadol)];
      if (zadol0 >= 0) row[size_t(zadol0)] = q39.rows[i][size_t(zadol0)];
      q39.rows.push_back(row);
    }
    writeWorkAll(QStringLiteral("q10"), q39);
  }
  // The browse's table is selected last, because the lookups and work tables above may have
  // changed the current area.
  if (!selectBrowseTable(c)) {
    ui::interaction().message(QStringLiteral("Нет таблицы для печати отчета \"%1\".").arg(trimmed(c.rbasa)), QString(),
                              ui::Icon::Information);
    return;
  }
  if (is(c.rbasa, "f_mbt.xlt")) {
    if (w->ExportToExel(true, true) && w->oexcel1()) {
      mergeTransfers(*w->oexcel1(), rowCount);
      w->SaveAndShow();
    }
  } else {
    w->ExportToExel(true, false);
  }
}

// ---------------------------------------------------------------- report form printing

// The buttons a print disables while it runs, and gives back afterwards.
const char* const kPrintButtons[] = {"bcbottombutton1", "bcnextbutton1", "bcgotopbutton1", "bcprevbutton1",
                                     "bcappebutton1",   "bcdelebutton1", "bcfindbutton1",  "bcexibutton1",
                                     "bcexlbutton1",    "bceditbutton1", "bcprintbutton1"};

// Disables the listed buttons for its lifetime. As the destructor enables them again, they also
// come back when printing returns early or throws.
class ButtonsOff {
 public:
  ButtonsOff() { set(false); }
  ~ButtonsOff() {
    set(true);
    if (shell::bcbrwtoolbar* bar = shell::brotlbBar()) bar->buttonrefresh();
  }

 private:
  static void set(bool on) {
    if (shell::bcbrwtoolbar* bar = shell::brotlbBar())
      for (const char* n : kPrintButtons) bar->enable(QString::fromLatin1(n), on);
    if (shell::budgetst* main = shell::otlboBar())
      if (QAction* a = main->actionOf(QStringLiteral("bcexitbutton1"))) a->setEnabled(on);
  }
};

// The table a report form prints: the current area's, else the browse's.
DbfTable* printedTable(Click& c) {
  if (engine::Cursor* cur = shell::WorkAreas::session().current()) return &cur->table();
  if (shell::Browse* b = shell::currentBrowse()) return &b->table();
  (void)c;
  return nullptr;
}

void reportForm(Click& c) {
  ButtonsOff off;
  // The name derived from `basa` is stored back in `rbasa`: with "q31.dbf" there, the form becomes
  // "q31.frx".
  if (trimmed(shell::rbasa.get()).isEmpty()) {
    const QString b = paths::fileName(trimmed(shell::basa.get()));
    shell::rbasa = paths::withExtension(b, QStringLiteral("frx"));
  }
  const QString form = trimmed(shell::rbasa.get());
  static const char* const ownTable[] = {"opreestr", "dreestr", "dkniga", "dlichet", "reestr"};
  // These forms, and temporary tables, print the area that is current at the click, so the
  // browse's table is not selected over it.
  bool own = basaAlias().contains(QLatin1String(".tmp"), Qt::CaseInsensitive);
  for (const char* n : ownTable) own = own || isForm(form, n);
  if (!own) openBrowseTable(c);
  DbfTable* table = printedTable(c);
  if (!table) {
    ui::interaction().message(QStringLiteral("Нет таблицы для печати отчета \"%1\".").arg(form), QString(),
                              ui::Icon::Information);
    return;
  }
  PrintWriter& pw = *reportWriter();
  pw.begin();
  if (!pw.formExists(form)) {
    pw.pageSetup();
    pw.createQuick(form, *table);
  }
  const QString clauses = shell::uslprint.get();
  const bool zaim = isForm(form, "zaim");
  const QString form1 = trimmed(stateText(QStringLiteral("rbasa1")));
  // The table whose fields the pages of columns count: the browse's.
  auto fieldsOf = [&]() -> std::pair<int, QStringList> {
    DbfTable* t = table;
    if (engine::Cursor* cur = shell::WorkAreas::session().find(basaAlias())) t = &cur->table();
    QStringList names;
    for (const DbfField& f : t->fields()) names << f.name;
    return {int(names.size()), names};
  };
  // `escaped` bars the extra copies after a preview that reports false; `silent` lets the
  // remaining column pages follow without the question.
  bool escaped = false, silent = false;
  for (int guard = 0; guard < 10000; ++guard) {
    const bool printed = pw.preview(form, *table, clauses);
    if (zaim && !form1.isEmpty()) pw.preview(form1, *table, clauses);
    if (!printed) {
      escaped = true;
      break;
    }
    const auto [count, names] = fieldsOf();
    // `sledptch` holds the number of the next column, counted from 1. With 20 fields and a 9 the
    // question shows names.at(8); a value up to 3 or above 20 ends the preview.
    const int next = shell::sledptch.get();
    if (next <= 3 || next > count) break;
    if (silent) continue;
    ui::Question q;
    q.title = QStringLiteral("Продолжить предварительный просмотр печати?");
    q.text = QStringLiteral(" Да -просмотр следующей страницы, начиная с <") + names.at(next - 1).toUpper() +
             QStringLiteral("> колонки.  Нет -выйти из режима просмотра печати.") +
             QStringLiteral("  Отмена -полная печать без сообщений.");
    q.buttons = ui::Buttons::YesNoCancel;
    q.icon = ui::Icon::Question;
    q.escape = ui::Answer::No;
    const ui::Answer a = ui::interaction().ask(q);
    if (a == ui::Answer::Yes) continue;
    if (a == ui::Answer::Cancel) {
      silent = true;
      continue;
    }
    // One past the last column marks the end: with 20 fields both variables become 21, so no
    // further page is due.
    VarStore::global().set(QStringLiteral("ptch"), Value(Decimal::fromInt(count + 1)));
    shell::sledptch = count + 1;
    break;
  }
  const int copies = shell::koekpt.get();
  if (copies > 1 && !escaped && pw.printerReady()) {
    // The preview counts as the first copy, so 3 copies mean two passes here. The printer is asked
    // again before each one, and a failure ends the series.
    for (int n = 2; n <= copies; ++n)
      if (!pw.printerReady() || !pw.printCopy(form, *table, clauses)) break;
    if (zaim && !form1.isEmpty()) pw.printCopy(form1, *table, clauses);
  }
}

}  // namespace

// ---------------------------------------------------------------- public entries

PrintPath printPath(const QString& rbasa) {
  // The tests run in order and the first match decides. `is` and `isForm` settle exact names,
  // while `has` matches a part of the name, and a name that fits nowhere goes to the report form.
  if (is(rbasa, "f0504062.xlt") || has(rbasa, "f0504057") || has(rbasa, "f0504058")) return PrintPath::PerAccount;
  if (is(rbasa, "f0511009.xlt") || is(rbasa, "sob_doh.xlt")) return PrintPath::Register;
  if (is(rbasa, "f0504083.xlt")) return PrintPath::Inventory;
  if (isForm(rbasa, "veddkd4") || isForm(rbasa, "veddkdp1") || is(rbasa, "f0511015.xlt") || is(rbasa, "reepp6.xlt"))
    return PrintPath::Journal;
  for (const char* part : {"dolg", "f_mbt", "f0504805", "zhurnal8", "glknd2", "f36npa", "f0504833", "fispot", "redohad",
                           "f0504036"})
    if (has(rbasa, part)) return PrintPath::Journal;
  return PrintPath::ReportForm;
}

QString templateNameOf(const QString& rbasa) {
  // A name already ending in .xlt is kept; otherwise the extension is set, so "dolg11.frx" gives
  // "dolg11.xlt".
  const QString t = trimmed(rbasa);
  if (t.endsWith(QLatin1String(".xlt"), Qt::CaseInsensitive)) return t;
  return paths::withExtension(t, QStringLiteral("xlt"));
}

QString keyedTemplateName(const QString& rbasa, const QString& browse) {
  // An empty browse name gives an empty result, which the caller takes as no layout.
  // "f0504805.xlt" with the browse "Abc" gives "f0504805-abc.xlt".
  const QString b = trimmed(browse).toLower();
  if (b.isEmpty()) return QString();
  return QFileInfo(templateNameOf(rbasa)).completeBaseName() + QLatin1Char('-') + b + QStringLiteral(".xlt");
}

QString templatesFolder(const QString& templateName) {
  const QString puth = shell::puth.get();
  if (!puth.trimmed().isEmpty()) {
    // The NVERS folder under `puth` wins when it holds the template; otherwise the OT_EXL folder
    // is returned without a check that the template exists. The result is a stored path, which
    // still has to be resolved before files are opened.
    const QString nvers = paths::joinStored(puth, QStringLiteral("NVERS\\"));
    try {
      if (!xlsx::findTemplate(paths::resolve(nvers), templateName).isEmpty()) return nvers;
    } catch (const Error&) {
      // a name leading out of the folder is no template of it
    }
  }
  return paths::joinStored(shell::dfoxus1.get(), QStringLiteral("OT_EXL\\"));
}

QString workingName(const QString& key) {
  QString k = trimmed(key);
  // "12/7 A.3" becomes "127A3.xlt". Blanks, points and slashes are dropped; another character
  // outside letters, digits, the underscore and the hyphen makes the result empty.
  k.remove(QLatin1Char(' ')).remove(QLatin1Char('.')).remove(QLatin1Char('/'));
  static const QRegularExpression allowed(QStringLiteral("^[\\p{L}\\p{N}_-]+$"));
  if (!allowed.match(k).hasMatch()) return QString();
  return k + QStringLiteral(".xlt");
}

void setPrintWriter(std::shared_ptr<PrintWriter> writer) { writerSlot() = std::move(writer); }

std::shared_ptr<PrintWriter> reportWriter() {
  if (!writerSlot()) writerSlot() = std::make_shared<ReportPrinter>();
  return writerSlot();
}

void setExportObserver(std::function<void(const QString&, const QString&)> o) { observer() = std::move(o); }

void bcprintbutton() {
  Click c;
  c.rbasa = shell::rbasa.get();
  const PrintPath path = printPath(c.rbasa);
  auto& areas = shell::WorkAreas::session();
  c.noted = areas.selected();
  // journal counts the rows of most of these forms through the open area, so the table must be
  // open before it runs. The area to return to is noted again after that.
  if (has(c.rbasa, "f_mbt")) {
    openBrowseTable(c);
    c.noted = areas.selected();
  }
  // finish runs on leaving this function, on exceptions too, so the areas and the focus are
  // restored even after a failed print.
  struct Back {
    Click& c;
    ~Back() { finish(c); }
  } back{c};
  restoreSettings();
  c.tname = templateNameOf(c.rbasa);
  c.templates = templatesFolder(c.tname);
  // A journal form that has a layout for this journal's browse is filled through it, unless the
  // database folder holds a template of its own under the form's name.
  if (path == PrintPath::Journal) {
    const QString keyed = keyedTemplateName(c.rbasa, shell::mgrbrw.get());
    if (!keyed.isEmpty()) {
      const QString folder = templatesFolder(keyed);
      // True when the plain template comes from the database folder and the keyed one does not;
      // the plain one is then kept. With both in the same folder the keyed layout wins.
      const bool ownPlain = folder != c.templates && c.templates != paths::joinStored(shell::dfoxus1.get(), QStringLiteral("OT_EXL\\"));
      bool exists = false;
      try {
        exists = !xlsx::findTemplate(paths::resolve(folder), keyed).isEmpty();
      } catch (const Error&) {
        // a browse name leading out of the folder names no template
      }
      if (exists && !ownPlain) {
        c.tname = keyed;
        c.templates = folder;
      }
    }
  }
  // Anything but a date in `kdr` leaves the date invalid, and the writer falls back on its
  // default.
  const Value kdr = stateValue(QStringLiteral("kdr"));
  c.date = kdr.isDate() ? kdr.date() : QDate();
  switch (path) {
    case PrintPath::PerAccount: perAccount(c); break;
    case PrintPath::Register: registerForm(c, false); break;
    case PrintPath::Inventory: registerForm(c, true); break;
    case PrintPath::Journal: journal(c); break;
    case PrintPath::ReportForm: reportForm(c); break;
  }
}

void registerPrintButton() {
  shell::Commands::instance().add(QStringLiteral("bcprintbutton"), [](const shell::CommandArgs&) { bcprintbutton(); });
}

}  // namespace orve::output
