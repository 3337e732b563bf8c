// The presses of the page "Своды" that consolidate: the month's file read shared and closed, the
// table computed, the work table and its report form written in the workstation folder, the browse.
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QVBoxLayout>

#include "exchange/budtree.h"
#include "exchange/consolidation.h"
#include "exchange/formotra.h"
#include "exchange/formvars.h"
#include "exchange/selective.h"
#include "platform/core/codepage.h"
#include "platform/core/fileops.h"
#include "platform/core/paths.h"
#include "platform/engine/cursor.h"
#include "platform/ui/browse.h"
#include "platform/ui/forms.h"
#include "platform/ui/interaction.h"
#include "platform/ui/mainwindow.h"
#include "shell/areas.h"
#include "shell/browsekit.h"
#include "shell/brwtoolbar.h"
#include "shell/decorator.h"
#include "shell/state.h"


namespace orve::exchange {
namespace {

// Resolved anew at each call, so a press follows the value `puth` has at that moment; nothing here
// keeps the folder between presses.
QString dbFolder() { return paths::resolve(shell::puth.get()); }
QString stationFile(const QString& name) { return paths::resolve(paths::joinStored(shell::dfoxus.get(), name)); }

// The dBASE limit of fields in a table the print and Excel take.
constexpr int kMaxFields = 255;

// Names of a table's rows by a key field, rows marked deleted left out; a missing table gives none.
template <typename Key>
QHash<Key, QString> namesOf(const QString& path, const char* keyField, const char* nameField, Key (*key)(const DbfRecord&, int)) {
  // Rows are gathered into a hash before the computation starts, so the caller holds no open
  // table. A file lacking either field gives an empty hash, and the lines then simply find no
  // name.
  QHash<Key, QString> out;
  if (!QFile::exists(path)) return out;
  auto t = DbfTable::open(path, OpenMode::Shared);
  const int k = t->fieldIndex(QString::fromLatin1(keyField)), n = t->fieldIndex(QString::fromLatin1(nameField));
  if (k < 0 || n < 0) return out;
  t->scan([&](const DbfRecord& r) {
    if (!r.deleted()) {
      const Key key_ = key(r, k);
      // The first undeleted row of a key wins: with two rows for the same key the name scanned
      // later is ignored.
      if (!out.contains(key_)) out.insert(key_, rtrim(r.text(n)));
    }
    return true;
  });
  return out;
}
int intKey(const DbfRecord& r, int f) { return static_cast<int>(r.number(f).toInt64()); }
// Inner blanks go as well as outer ones, so a code stored as "2 11" becomes the key "211". A
// lookup has to use the code without blanks.
QString textKey(const DbfRecord& r, int f) { return r.text(f).trimmed().remove(QLatin1Char(' ')); }

QHash<QString, QString> budgetNames() {
  QHash<QString, QString> out;
  const QString path = paths::resolveIn(dbFolder(), QStringLiteral("tsp2.dbf"));
  if (!QFile::exists(path)) return out;
  // Unlike `namesOf`, a repeated code overwrites here, so the last budget read under a code gives
  // the name.
  for (const Budget& b : readBudgets(path)) out.insert(b.krn.trimmed(), b.org);
  return out;
}

// The progress window for a long cross-tabulation; the callback says whether to go on.
struct Progress {
  // Created on the first callback that needs it and null until then; both the callback and the
  // destructor test for that.
  std::unique_ptr<ui::Progress> window;
  // The callback holds `this`, so the object has to stay in place until the consolidation returns.
  // Totals under 200000 open no window and always go on. From there the share done is shown in
  // percent, 50000 of 200000 giving 25, and the answer of `step` decides whether the computation
  // continues.
  query::CrossProgress callback() {
    return [this](qsizetype done, qsizetype total) {
      if (total < 200000) return true;
      if (!window) window = ui::interaction().progress(QStringLiteral("Свод"), QStringLiteral("Свод отчетов"), 100, true);
      return window->step(static_cast<int>(done * 100 / std::max<qsizetype>(total, 1)));
    };
  }
  // Matters when the consolidation throws: on the ordinary path the presses have already reset
  // `window` and nothing is left to do here.
  ~Progress() {
    if (window) window->finish();
  }
};

// The work table of the consolidation: the row key, the budget columns, `im`. A dBASE table holds
// at most 255 fields: budget columns beyond them stay in memory (see `show`).
int storedColumns(const Consolidation& c) { return static_cast<int>(std::min<qsizetype>(c.table.columns.size(), kMaxFields - 2)); }

void writeWork(const QString& path, const Consolidation& c) {
  // The key field is as wide as the longest key. It starts from 1 because a table without rows
  // still needs a valid field, and stops at 254, the widest character field of dBASE. Keys of 20
  // and 24 characters give 24.
  const int keyWidth = [&] {
    int w = 1;
    for (const auto& r : c.table.rows) w = std::max<int>(w, static_cast<int>(r.key.size()));
    return std::min(w, 254);
  }();
  // The key is the single lead field, which fixes the layout the rest relies on: field 0 the key,
  // budget column j in field j + 1, then `im`. `show` and `writeForm` count fields by this order,
  // so a further lead field would shift both.
  writeCrossTable(path, {DbfField::C(c.table.keyName, keyWidth)}, [](const query::CrossTable::Row& r) { return std::vector<Value>{Value(r.key)}; },
                  c.table, storedColumns(c), &c.names);
}

// The report form of the print button. Its captions are the report variables `zm1`… of the
// fields (`leaveReportState`); a form wider than the sheet is printed in pages of columns, each
// page with the key, the name and the budget fields before field `ptch` (the total of a
// district beside its "Разность"), then the fields from `ptch` on.
void writeForm(const QString& path, const Consolidation& c, bool a3, bool reference, int ptch) {
  // The three texts fill %1 to %3 in one call and the number then takes the remaining %4. The
  // sheet lies on its side for A3, or when there are more than four amount columns, the total
  // counted among them.
  QString s = QStringLiteral("[form]\nname = %1\npaper = %2\norientation = %3\nmargins = 10 10 10 10\nsize = %4\nnumbers = yes\ngrid = yes\n\n"
                             "[title]\nline = center bold 11 | {zag}\n\n")
                  .arg(paths::baseName(path), a3 ? QStringLiteral("A3") : QStringLiteral("A4"),
                       a3 || c.table.columns.size() > 4 ? QStringLiteral("landscape") : QStringLiteral("portrait"))
                  .arg(a3 ? 8 : 7);
  // `field` is the 1-based place in the work table, not on the sheet: it picks the caption
  // variable `zm<field>`, which `leaveReportState` fills in the same order.
  auto column = [&](int field, const QString& value, int width, bool amount, bool repeat) {
    s += QStringLiteral("[column]\ncaption = {zm%1}\nvalue = %2\nwidth = %3\n").arg(field).arg(value).arg(width);
    if (amount) s += QStringLiteral("kind = amount\n");
    if (repeat) s += QStringLiteral("repeat = yes\n");
  };
  const int budgets = static_cast<int>(c.table.columns.size());
  column(1, c.table.keyName, reference ? 40 : 38, false, true);
  // The name is printed second but is the last field of the table, hence its number. With three
  // amount columns the key is field 1, the amounts are fields 2 to 4 and the name is field 5.
  column(budgets + 2, QStringLiteral("im"), 40, false, true);
  // Names are cut to ten characters, the length of a dBASE field name, to match the fields of the
  // work table. Column i is field i + 2: `ptch` of 2 repeats no amount column, `ptch` of 3 repeats
  // the first one.
  for (int i = 0; i < budgets; ++i) column(i + 2, c.table.columns[i].left(10).toLower(), 16, true, i + 2 < ptch);
  s += QStringLiteral("\n[footer]\nline = right | Стр. {_pageno} из {_pagecount}\n");
  QFile f(path);
  if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(s.toUtf8());
}

// Without an active form or its paper choice the answer is A4. The presses ask this both for the
// form's file name and for its contents, so the two agree.
bool a3() {
  Frame* f = activeFrame();
  return f && f->print && f->print->value() == 2;
}

// The budgets a consolidation shows (its columns but the total).
qsizetype budgetCount(const Consolidation& c) {
  // Five columns with the total among them make four budgets; without a total column the five are
  // all counted.
  return c.table.columns.size() - (c.table.column(QStringLiteral("C_00000000")) >= 0 ? 1 : 0);
}
// The print copy and the Excel work table are dBASE tables too: a consolidation wider than their
// fields is shown but not printed nor sent to Excel.
bool tooWide(const Consolidation& c) { return c.table.columns.size() + 2 > kMaxFields; }
void refuseWide(const Consolidation& c) {
  ui::interaction().message(QStringLiteral("Слишком много бюджетов для печати: ") + QString::number(budgetCount(c)),
                            QStringLiteral("Возврат"), ui::Icon::Warning);
}

// The browse of a consolidation over its work table, with the record tool bar. Budget columns
// the work table has no field for are read from the consolidation itself, read-only.
void show(const Consolidation& c, const QString& work, const QString& browseName, const QString& title, bool right, bool reference) {
  ui::MainWindow* m = ui::programWindow();
  if (!m) return;
  shell::KeepArea keep;
  const QString alias = paths::baseName(work).toLower();
  // The alias comes from the file name, so q88 and q20 have one each. It is closed before opening
  // as well as after the browse, so a cursor left under that name is not in the way.
  shell::WorkAreas::session().close(alias);
  engine::Cursor& cur = shell::WorkAreas::session().open(alias, work, OpenMode::Shared);
  ui::BrowseSpec spec;
  spec.name = browseName;
  spec.title = title;
  // Cells may be corrected, which changes the work table and not the month's file. Appending stays
  // off because `cell` pairs record n with row n - 1 of the consolidation, and a new record would
  // have no such row.
  spec.readOnly = false;
  spec.allowAppend = false;
  const QString picture = reference ? (right ? QStringLiteral("999 999 999") : QStringLiteral("999 999 999 999 999.99"))
                                    : (right ? QStringLiteral("999 999 999 999") : QStringLiteral("999 999 999 999.99"));
  const int width = right ? 15 : 24;
  const int stored = storedColumns(c);
  // Reads amount column j wherever it lives: fields up to `stored`, the in-memory row after that.
  // With 300 columns, 253 are stored, so j = 252 is field 253 and j = 253 comes from `cells`. The
  // records must keep the order of `c.table.rows`. `c` is held by reference and has to outlive the
  // browse; the presses keep it as a local until `show` returns.
  auto cell = [&c, stored](const DbfRecord& r, int j) {
    if (j < stored) return r.number(j + 1);
    const size_t i = r.recno() - 1;
    return i < c.table.rows.size() ? c.table.rows[i].cells[static_cast<size_t>(j)] : Decimal();
  };
  auto keyPart = [&](const QString& header, int from, int count) {
    ui::BrowseColumn col;
    col.header = header;
    col.compute = [from, count](const DbfRecord& r) { return Value(r.text(0).mid(from, count)); };
    spec.columns.push_back(col);
  };
  if (reference) {
    // The key of a reference row is positional: character 0, then 1 to 3, 4 to 33 and 34 to 36,
    // counted from zero. A change in how the key is built has to be repeated in these offsets.
    keyPart(QStringLiteral("ВО"), 0, 1);
    keyPart(QStringLiteral("Стр."), 1, 3);
    keyPart(QStringLiteral("Раздел"), 4, 30);
    keyPart(QStringLiteral("Ст."), 34, 3);
  } else {
    ui::BrowseColumn key;
    key.field = c.table.keyName;
    key.header = QStringLiteral("Код");
    key.width = right ? 0 : 35;
    spec.columns.push_back(key);
    ui::BrowseColumn im;
    im.field = QStringLiteral("im");
    im.header = QStringLiteral("Наименование");
    im.width = 40;
    spec.columns.push_back(im);
  }
  if (!c.difference.isEmpty()) {
    ui::BrowseColumn d;
    d.header = QStringLiteral("Разность");
    d.picture = picture;
    d.width = width;
    // The two columns are looked up once and captured as numbers. A nonempty `difference`
    // therefore has to name a column of this table, with the total present too. A total of 1500
    // and an own amount of 400 show 1100; the result is computed for display and is no field of
    // the work table.
    const int total = c.table.column(QStringLiteral("C_00000000")), own = c.table.column(c.difference);
    d.compute = [cell, total, own](const DbfRecord& r) { return Value(cell(r, total) - cell(r, own)); };
    spec.columns.push_back(d);
  }
  for (int i = 0; i < static_cast<int>(c.table.columns.size()); ++i) {
    ui::BrowseColumn col;
    if (i < stored)
      col.field = c.table.columns[i].left(10);
    else
      col.compute = [cell, i](const DbfRecord& r) { return Value(cell(r, i)); };
    col.header = c.captions[i].isEmpty() ? QStringLiteral(" ") : c.captions[i];
    col.picture = picture;
    col.width = width;
    spec.columns.push_back(col);
  }
  if (reference) {
    ui::BrowseColumn im;
    im.field = QStringLiteral("im");
    im.header = QStringLiteral("Наименование");
    spec.columns.push_back(im);
  }
  ui::BrowseWindow browse(cur.table(), spec);
  auto* bar = new shell::bcbrwtoolbar(m);
  for (const char* n : {"bcappebutton1", "bcdelebutton1", "bcctrlybutton1", "bcsavebutton1"}) bar->hide(QString::fromLatin1(n));
  for (const char* n : {"bcexibutton1", "bcprintbutton1", "bcexlbutton1", "bcaltsbutton1", "bcfilterbutton1"}) bar->show(QString::fromLatin1(n));
  // Both buttons stay on the bar of a wide table but answer with the message, since the presses
  // write no report form for it. The handlers refer to `c`, which lives as long as the browse.
  if (tooWide(c))
    for (const char* n : {"bcprintbutton1", "bcexlbutton1"}) bar->button(QString::fromLatin1(n))->onClick = [&c] { refuseWide(c); };
  bar->dock();
  shell::mgrbrw = spec.name;
  shell::armPalit();
  shell::armBrowse(browse, bar, &cur);
  ui::runBrowse(*m, browse);
  shell::mgrbrw = QString();
  shell::WorkAreas::session().close(alias);
}

// The state the record tool bar and the report form read.
void leaveReportState(const Consolidation& c, const QString& basa, const QString& form, const QString& title, int ptch) {
  shell::basa = basa;
  shell::rbasa = form;
  shell::zag = title;
  shell::uslprint = QString();
  VarStore::global().set(QStringLiteral("ptch"), Value(ptch));
  for (int i = 1; i <= 12; ++i) VarStore::global().set(QStringLiteral("s%1").arg(i), Value(QString()));
  // The captions of the fields for the report forms, field by field (`zm1` the first, up to
  // `zm1000`; those past the last field empty).
  QStringList zm{QStringLiteral("Код")};
  // The list follows the field order of the work table. With three budget columns `zm1` is the
  // code, `zm2` to `zm4` the budgets and `zm5` the name.
  zm << c.captions << QStringLiteral("Наименование");
  // All thousand are written each time, because a narrower consolidation would otherwise keep
  // captions of a wider one before it; `value` gives an empty text past the end of the list.
  for (qsizetype i = 0; i < 1000; ++i) VarStore::global().set(QStringLiteral("zm%1").arg(i + 1), Value(zm.value(i)));
}

}  // namespace

TitleParts pressTitleParts(bool right) {
  return {m2.get(), m3.get(), shell::grgod.get().trimmed().toInt(), shell::rub.get(), right};
}

// The fallback is in use whenever the page or the group does not exist, for instance when the
// mount hook below found no layout to put the groups in.
int pageOption(const char* name, int otherwise) {
  Frame* f = activeFrame();
  if (!f || !f->page[2]) return otherwise;
  auto* g = f->page[2]->findChild<ui::OptionGroup*>(QString::fromLatin1(name));
  return g ? g->value() : otherwise;
}

ReportChoice pressReportChoice(bool right) {
  ReportChoice how;
  how.part = pageOption("Optiongroup2", 1);
  // The cast relies on the buttons of `Optiongroup4` standing in the order of `Amount`, counted
  // from 1: cash, annual, current. Reordering either one alone would consolidate the wrong column.
  how.amount = static_cast<Amount>(pageOption("Optiongroup4", 1));
  how.right = right;
  how.cd1 = cd1.get();
  how.sp2 = sp2.get();
  how.m2 = m2.get();
  return how;
}

void consolidateReports(bool right) {
  const QString path = monthFile(dbFolder(), QStringLiteral("raifo"), m2.get());
  if (!QFile::exists(path)) {
    ui::interaction().message(QStringLiteral("Нет файла отчета за ") + m2.get() + QStringLiteral(" месяц"), QStringLiteral("Возврат"),
                              ui::Icon::Warning);
    return;
  }
  const ReportChoice how = pressReportChoice(right);
  // Built before the file is read, so that `readStored` can leave out the rows of other budgets;
  // the same choice then goes to the computation, the title and the form.
  const BudgetChoice choice = budgetChoice(rnode.get(), shell::vvvobf.get(), shell::vvvbud.get(), shell::vvvkrn.get());
  const std::vector<StoredRow> rows = readStored(path, &choice);
  const bool late = how.m2 == QLatin1String("10") || how.m2 == QLatin1String("11") || how.m2 == QLatin1String("12");
  // The left click in October to December names its lines from `tsp428`; the right click, and the
  // left click in earlier months, from `tsp3n`.
  const QString scheme = paths::resolveIn(dbFolder(), !right && late ? QStringLiteral("tsp428.dbf") : QStringLiteral("tsp3n.dbf"));
  Progress p;
  const Consolidation c = consolidateReports(rows, choice, how, namesOf<int>(scheme, "u", "im", intKey),
                                             namesOf<QString>(paths::resolveIn(dbFolder(), QStringLiteral("tsp14.dbf")), "st", "im", textKey),
                                             budgetNames(), p.callback());
  // The progress window goes before a refusal or the browse is shown.
  p.window.reset();
  if (!c.refusal.isEmpty()) {
    ui::interaction().wait(c.refusal, 2, false);
    return;
  }
  if (c.table.rows.empty()) return;  // cancelled
  const QString title = reportTitle(pressTitleParts(right), how.part, how.amount, choice.addition);
  const QString form = a3() ? QStringLiteral("oagoa3.frx") : QStringLiteral("oaotrago.frx");
  // The browse works on q88, while the print button is given q34, a second copy written from the
  // same consolidation. The copy and the form are left out when the table is too wide to print.
  const QString work = stationFile(QStringLiteral("q88.dbf"));
  writeWork(work, c);
  if (!tooWide(c)) {
    writeWork(stationFile(QStringLiteral("q34.dbf")), c);
    writeForm(stationFile(form), c, a3(), false, choice.ptch);
  }
  // Has to come before `show`, which returns only when the browse has ended: the print button
  // reads this state while the browse is open.
  leaveReportState(c, QStringLiteral("q34.dbf"), form, title, choice.ptch);
  show(c, work, QStringLiteral("otras"), title, right, false);
}

void consolidateReferences(bool right) {
  const QString path = monthFile(dbFolder(), QStringLiteral("raifos"), m2.get());
  if (!QFile::exists(path)) {
    ui::interaction().wait(QStringLiteral("Нет отчета."), 2, false);
    return;
  }
  const int part = pageOption("Optiongroup3", 1);
  const BudgetChoice choice = budgetChoice(rnode.get(), shell::vvvobf.get(), shell::vvvbud.get(), shell::vvvkrn.get());
  Progress p;
  const Consolidation c = consolidateReferences(readStored(path, &choice), choice, part, right, sp2.get(), budgetNames(), p.callback());
  p.window.reset();
  if (!c.refusal.isEmpty()) {
    ui::interaction().wait(c.refusal, 2, false);
    return;
  }
  const QString title = referenceTitle(pressTitleParts(right), part, choice.addition);
  const QString form = a3() ? QStringLiteral("otspr3.frx") : QStringLiteral("otspr.frx");
  // One table serves both the browse and the print button here, so it is written even when it is
  // too wide for a form.
  const QString work = stationFile(QStringLiteral("q20.dbf"));
  writeWork(work, c);
  if (!tooWide(c)) writeForm(stationFile(form), c, a3(), true, choice.ptch);
  leaveReportState(c, QStringLiteral("q20.dbf"), form, title, choice.ptch);
  show(c, work, QStringLiteral("otssv"), title, right, true);
}

void registerConsolidation() {
  auto& hooks = formotraHooks();
  hooks.presses[QStringLiteral("3/Command1")] = {[] { consolidateReports(false); }, [] { consolidateReports(true); }};
  hooks.presses[QStringLiteral("3/Command2")] = {[] { consolidateReferences(false); }, [] { consolidateReferences(true); }};
  registerSelective();
  hooks.mount[2] = [](Frame& f) {
    QWidget* p = f.page[2];
    auto* l = qobject_cast<QVBoxLayout*>(p->layout());
    // Without a vertical layout no option groups are added, and `pageOption` then answers its
    // default of 1 to the presses.
    if (!l) return;
    auto* o2 = ui::optionGroup(p, QStringLiteral("Optiongroup2"),
                               {QStringLiteral("Весь отчет"), QStringLiteral("Доходы"), QStringLiteral("Расходы"), QStringLiteral("ИФДБ")},
                               Qt::Horizontal);
    auto* o3 = ui::optionGroup(p, QStringLiteral("Optiongroup3"),
                               {QStringLiteral("Вся справ. таблица"), QStringLiteral("Расходы"), QStringLiteral("ИФДБ"), QStringLiteral("Расчеты")},
                               Qt::Horizontal);
    auto* o4 = ui::optionGroup(p, QStringLiteral("Optiongroup4"),
                               {QStringLiteral("Кассовое исполнение"), QStringLiteral("Годовые назначения "), QStringLiteral("Текущие назначения")},
                               Qt::Horizontal);
    // The groups go in just before `Label6`, or at the end of the layout when the label is not in
    // it; `at++` keeps them in the order 2, 3, 4.
    int at = l->indexOf(p->findChild<QLabel*>(QStringLiteral("Label6")));
    if (at < 0) at = l->count();
    for (auto* g : {o2, o3, o4}) {
      g->setValue(1);
      l->insertWidget(at++, g, 0, Qt::AlignLeft);
    }
    // The level boxes act as one choice; they and their label show only under "Доходы".
    static const std::pair<const char*, int> levels[] = {{"Cd6", 22}, {"cd23", 7}, {"cd2", 4}, {"Cd1", 1}};
    // The label may be null and is still put in the list, so the loops over it test each pointer.
    QList<QWidget*> shownUnderRevenues{p->findChild<QLabel*>(QStringLiteral("Label6"))};
    for (const auto& [name, level] : levels) {
      QCheckBox* box = p->findChild<QCheckBox*>(QString::fromLatin1(name));
      if (!box) continue;
      shownUnderRevenues << box;
      // `clicked` fires for the user's clicks and not for `setChecked`, so unticking the other
      // boxes below does not come back here. `level = level` is there because C++17 cannot capture
      // a structured binding by name.
      QObject::connect(box, &QCheckBox::clicked, p, [p, box, level = level](bool checked) {
        if (!checked) {
          box->setChecked(true);  // unticking the ticked box keeps the choice
          return;
        }
        cd1 = level;
        for (const auto& [other, v] : levels)
          if (QCheckBox* b = p->findChild<QCheckBox*>(QString::fromLatin1(other)); b && b != box) b->setChecked(false);
      });
    }
    // Hidden by hand because `setValue(1)` ran before the handler below was connected; from then
    // on the handler follows the choice.
    for (QWidget* w : shownUnderRevenues)
      if (w) w->setVisible(false);
    QObject::connect(o2, &ui::OptionGroup::valueChanged, p, [shownUnderRevenues](int v) {
      for (QWidget* w : shownUnderRevenues)
        if (w) w->setVisible(v == 2);
    });
  };
}

}  // namespace orve::exchange
