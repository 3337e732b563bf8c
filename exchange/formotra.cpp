/*
 * Builds and runs the export form: a district tree on the left, four pages on the right, and
 * global form variables that the two sides share. `runFormotra` leads the way: `buildFrame`
 * creates the controls, `openFrame` sets the variables through `openState` and only then fills and
 * connects the controls, and `closeFrame` undoes both, also after an error. Changing the month
 * goes through `monthChanged`, which derives the dates, titles, file names and unit again. Most
 * page buttons find their action at the moment of the press in the table of `formotraHooks`, which
 * `registerCommands` and the page parts fill. `tableOf` decides for callers in other files too
 * where a database table lies.
 */
#include "exchange/formotra.h"
#include "exchange/telfiles.h"
#include "exchange/formot5.h"
#include "exchange/repxml.h"

#include <QDir>
#include <algorithm>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <fcntl.h>
#include <unistd.h>

#include "docreports/revenue.h"
#include "exchange/checktable.h"
#include "exchange/entry.h"
#include "exchange/formvars.h"
#include "exchange/ownreport.h"
#include "exchange/reportview.h"
#include "exchange/consolidation.h"
#include "exchange/schemebtn.h"
#include "platform/core/fileops.h"
#include "platform/core/paths.h"
#include "platform/dbf/dbf.h"
#include "platform/engine/container.h"
#include "platform/mem/memfile.h"
#include "platform/ui/interaction.h"
#include "platform/ui/mainwindow.h"
#include "refdata/mprbrw.h"
#include "shell/areas.h"
#include "shell/browsekit.h"
#include "shell/commands.h"
#include "shell/messages.h"
#include "shell/roles.h"
#include "shell/state.h"
#include "shell/toolbar.h"

namespace orve::exchange {

namespace {

// The result is still a stored path and has to go through `paths::resolve` before a file is
// opened, as `workFile` and `tableOf` do.
QString stored(const QString& name) { return paths::joinStored(shell::puth.get(), name); }
QString dbFolder() { return paths::resolve(shell::puth.get()); }
QString workFile(const QString& name) { return paths::resolve(paths::joinStored(shell::dfoxus.get(), name)); }

bool observer() { return shell::roles::beginsObserver(shell::grparol.get()); }

void enableBase(bool on) { shell::enableBarButton(QStringLiteral("bcbasbutton1"), on); }

// The fields of the table at `path`, or nullopt when there is none.
std::optional<std::vector<DbfField>> layoutOf(const QString& path) {
  if (!QFile::exists(path)) return std::nullopt;
  auto t = DbfTable::open(path, OpenMode::ReadOnly);
  return t->fields();
}

// A field of the scheme, else `fallback`.
DbfField schemeField(const std::optional<std::vector<DbfField>>& scheme, const char* name, const DbfField& fallback) {
  // Takes the whole definition, type and width included, and ignores case in the name.
  if (scheme)
    for (const DbfField& f : *scheme)
      if (f.name.compare(QLatin1String(name), Qt::CaseInsensitive) == 0) return f;
  return fallback;
}

// The code and text fields take their widths from the database's own scheme, so that values copied
// from it fit. The counterparty key and the three sums have fixed definitions.
std::vector<DbfField> reportLayout(const QString& folder) {
  const auto scheme = layoutOf(paths::resolveIn(folder, QStringLiteral("tsp3n.dbf")));
  return {DbfField::C(QStringLiteral("krn"), 8),
          schemeField(scheme, "u", DbfField::N(QStringLiteral("u"), 6)),
          schemeField(scheme, "vo", DbfField::C(QStringLiteral("vo"), 1)),
          schemeField(scheme, "kod", DbfField::C(QStringLiteral("kod"), 30)),
          DbfField::N(QStringLiteral("gm"), 16, 2),
          DbfField::N(QStringLiteral("tm"), 16, 2),
          DbfField::N(QStringLiteral("fm"), 16, 2),
          schemeField(scheme, "im", DbfField::C(QStringLiteral("im"), 254))};
}

std::vector<DbfField> tableLayout(const QString& folder) {
  const auto scheme = layoutOf(paths::resolveIn(folder, QStringLiteral("tsps.dbf")));
  return {DbfField::C(QStringLiteral("krn"), 8),
          schemeField(scheme, "u", DbfField::N(QStringLiteral("u"), 6)),
          schemeField(scheme, "vo", DbfField::C(QStringLiteral("vo"), 1)),
          schemeField(scheme, "kodsp", DbfField::C(QStringLiteral("kodsp"), 30)),
          schemeField(scheme, "kodso1", DbfField::C(QStringLiteral("kodso1"), 3)),
          schemeField(scheme, "ctr", DbfField::C(QStringLiteral("ctr"), 3)),
          schemeField(scheme, "u1", DbfField::C(QStringLiteral("u1"), 1)),
          schemeField(scheme, "u2", DbfField::C(QStringLiteral("u2"), 1)),
          DbfField::N(QStringLiteral("fm"), 16, 2),
          schemeField(scheme, "im", DbfField::C(QStringLiteral("im"), 254))};
}

// The descriptor is closed before the result is tested, so a failed sync does not leak it.
void syncFile(const QString& path) {
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw Error(QStringLiteral("Не удалось открыть файл"), path);
  const bool ok = fileops::sync(fd);
  ::close(fd);
  if (!ok) throw Error(QStringLiteral("Не удалось записать файл на диск"), path);
}

// Makes an empty table at `path` unless one is there: built and synced under a name of this
// process, then linked to `path`, which fails while the name is taken, so a table another
// workstation made in between stays with its rows.
void createMissing(const QString& path, const std::vector<DbfField>& fields) {
  if (QFile::exists(path)) return;
  const QFileInfo fi(path);
  // The process number keeps two workstations from building under the same name. The file has to
  // be in the target's folder because a hard link cannot cross file systems.
  const QString aside = fi.dir().filePath(QStringLiteral("~%1-%2.dbf").arg(fi.completeBaseName()).arg(::getpid()));
  // Clears what an interrupted earlier run with the same process number may have left.
  QFile::remove(aside);
  bool memo = false;
  for (const DbfField& f : fields) memo = memo || f.type == 'M';
  // A memo field would need its file linked too; the month files keep their texts in C fields.
  std::vector<DbfField> plain = fields;
  if (memo)
    for (DbfField& f : plain)
      if (f.type == 'M') f = DbfField::C(f.name, 254);
  // `reset` closes the new table, so its content has been handed to the system before the sync
  // below.
  DbfTable::create(aside, plain).reset();
  try {
    syncFile(aside);
    // `EEXIST` counts as success: someone else made the table first, and theirs is kept.
    if (::link(QFile::encodeName(aside).constData(), QFile::encodeName(path).constData()) != 0 && errno != EEXIST)
      throw Error(QStringLiteral("Не удалось создать файл"), path);
  } catch (...) {
    QFile::remove(aside);
    throw;
  }
  // Removes only the second name; the data stays reachable through `path`. Syncing the folder
  // afterwards makes the new name itself last through a power cut.
  QFile::remove(aside);
  fileops::syncFolder(fi.absolutePath());
}

}  // namespace

// A local static exists from its first use, so parts may register in whatever order they start.
// Actions are keyed by page and control name, such as "1/Command5".
FormotraHooks& formotraHooks() {
  static FormotraHooks h;
  return h;
}

// The first number is the page that opens and the list holds the pages to blank out. With both
// arguments 1 and no observer, years from 2006 open on page 4 with the first three blank, while
// earlier years open on page 1 with none blank. In the remaining cases page 4 is the blank one.
PageRules pageRules(int vvvbud, int vvvobf, bool obs, int year) {
  const bool centre = vvvbud == 1 && vvvobf == 1 && !obs;
  if (centre && year < 2006) return {1, {}, true, QStringLiteral("А3"), true};
  if (centre) return {4, {1, 2, 3}, true, QStringLiteral("А3"), false};
  return {1, {4}, false, QStringLiteral("А4"), true};
}

MonthUnit unitOfMonth(const QString& month) {
  // This compares texts, so the month needs its leading zero: "09" is below "10", but "9" would
  // not be. Months 01 to 09 give thousands without decimals, 10 to 12 give units with two.
  if (month < QLatin1String("10")) return {1000, 0, 2, QStringLiteral("contfint.dbf")};
  return {1, 2, 1, QStringLiteral("contf428.dbf")};
}

// Tries 31 down to 28 and takes the first date that exists: "02" gives 29 in 2024 and 28 in 2023.
// A text that is no month gives an invalid date.
QDate lastDayOf(const QString& m2, int year) {
  const int m = m2.toInt();
  for (int d = 31; d >= 28; --d)
    if (QDate(year, m, d).isValid()) return QDate(year, m, d);
  return {};
}

// The day after the month's end: month "12" of 2024 gives 1 January 2025. An invalid month stays
// invalid.
QDate reportDate(const QString& m2, int year) {
  const QDate last = lastDayOf(m2, year);
  return last.isValid() ? last.addDays(1) : QDate();
}

QStringList monthItems() {
  QStringList out;
  // Month n is shown as the first of the next one, and the remainder brings December round: 12 %
  // 12 + 1 is 1. Item n - 1 belongs to month n, which `monthChanged` and the combo box rely on.
  for (int n = 1; n <= 12; ++n) out << QStringLiteral(" на 1 ") + docreports::monthGenitive(n % 12 + 1);
  return out;
}

QString monthFile(const QString& folder, const QString& prefix, const QString& mm) {
  return QDir(folder).filePath(QStringLiteral("ispol/") + prefix + mm + QStringLiteral(".dbf"));
}

// The layout comes from `raif.dbf` or `raifs.dbf` in the same folder when they exist, else from
// the scheme. Tables that are already there keep their rows and their layout, so this may be
// called again for the same month.
void ensureMonthFiles(const QString& folder, const QString& mm) {
  const QString ispol = QDir(folder).filePath(QStringLiteral("ispol"));
  QDir().mkpath(ispol);
  const auto raif = layoutOf(paths::resolveIn(ispol, QStringLiteral("raif.dbf")));
  createMissing(monthFile(folder, QStringLiteral("raifo"), mm), raif ? *raif : reportLayout(folder));
  const auto raifs = layoutOf(paths::resolveIn(ispol, QStringLiteral("raifs.dbf")));
  createMissing(monthFile(folder, QStringLiteral("raifos"), mm), raifs ? *raifs : tableLayout(folder));
}

// Makes only the reference table, and takes its layout from the scheme without looking at
// `raifs.dbf`.
void ensureReferenceFile(const QString& folder, const QString& mm) {
  QDir().mkpath(QDir(folder).filePath(QStringLiteral("ispol")));
  createMissing(monthFile(folder, QStringLiteral("raifos"), mm), tableLayout(folder));
}

QString optionFile() { return paths::joinStored(shell::dfoxus.get(), QStringLiteral("asosotra.mem")); }

// Option 2 is thousands; every other value counts as units. It sets the divisor and its caption
// together so that they cannot disagree.
void unitChanged(int option) {
  shell::rub = option == 2 ? 1000 : 1;
  prub = option == 2 ? QStringLiteral("В тыс.руб.") : QStringLiteral("В рублях");
}

// Derives everything that depends on the month. A number outside 1 to 12 is ignored and leaves the
// state as it was, which covers the index -1 of an empty combo box.
void monthChanged(int n) {
  if (n < 1 || n > 12) return;
  vids = n;
  // Padded to two digits because it becomes part of file names: 3 gives "03" and so `raifo03`.
  m2 = QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
  m3 = docreports::monthGenitive(n % 12 + 1);
  dzag = monthItems().at(n - 1);
  // The year of the report date and not of the postings: December of 2024 is reported on 1
  // January, so the value is 2025.
  godik = shell::grgod.get().toInt() + (n == 12 ? 1 : 0);
  shell::rdv = reportDate(m2.get(), shell::grgod.get().toInt());
  fot = stored(QStringLiteral("ispol\\raifo") + m2.get() + QStringLiteral(".dbf"));
  fos = QStringLiteral("raifo") + m2.get();
  // Choosing a month creates its tables on disk. Without a database path this is skipped, since
  // there is no folder to make them in.
  if (!shell::puth.get().trimmed().isEmpty()) ensureMonthFiles(dbFolder(), m2.get());
  // A new month brings back its usual unit, even if the user had chosen the other one.
  unitChanged(n < 10 ? 2 : 1);
}

// Gives the form variables their starting values. The database button is disabled and all work
// areas are closed first; `closeState` has to follow on every way out to give the button back.
void openState() {
  prub = QString();
  kont = QString();
  enableBase(false);
  shell::WorkAreas::session().closeAll();
  const QString month = shell::grmes.get();
  const MonthUnit unit = unitOfMonth(month);
  shell::rub = unit.rub;
  prub = unit.rub == 1000 ? QStringLiteral("(В тыс. руб.)") : QStringLiteral("(В руб.)");
  fcont = stored(unit.fcont);
  unitChanged(unit.option);
  sp2 = unit.sp2;
  m2 = month;
  vids = month.toInt();
  godik = shell::grgod.get().toInt() + (month == QLatin1String("12") ? 1 : 0);
  dzag = QString();
  rnode = QString();
  rkrn = QString();
  rakk = Decimal();
  rkrn0 = QStringLiteral(" ");
  otraakk = QString::fromLatin1(kAccumulation);
  obzor = shell::vvvfput.get();
  impext = 0;
  cd1 = 22;
  ipa = 1;
  // 1 marks a page as not shown; `activatePage` sets the flag of the current one to 2. With all
  // four at 1, the first activation is sure to go through.
  for (Var<int>* p : {&pacti1, &pacti2, &pacti3, &pacti4}) *p = 1;
  shell::blokirovka = 1;
  shell::rfbd = QStringLiteral("qotch");
  // Comes after the plain assignments because it fills some of them again, such as the title
  // `dzag`, which was emptied above.
  monthChanged(vids.get());
  // The blank is set before the options are restored, so `obzexl` has a value even when the file
  // brings none.
  asosexl = QStringLiteral(" ");
  restoreMem(optionFile(), QStringLiteral("asos*"));
  obzexl = asosexl.get();
}

// Puts back what `openState` changed for the rest of the program. It does not need the opening to
// have finished, so it also serves after an error halfway.
void closeState() {
  enableBase(true);
  shell::uslprint = QString();
  shell::rfbd = QString();
  shell::rfbds = QString();
  shell::rub = 1;
  VarStore::global().remove(QStringLiteral("sp2"));
  shell::blokirovka = 0;
  shell::WorkAreas::session().closeAll();
}

// The sums of the postings are computed only when `vvvbud` is 1, and they reach the tree only when
// `vvvobf` is 1 as well. The root's key, if there is one, becomes `rkrn0`.
TreeModel treeRas() {
  const bool regional = shell::vvvbud.get() == 1;
  QHash<QString, Decimal> sums;
  if (regional) {
    SumsQuery q;
    q.td01 = tableOf(QStringLiteral("td01"));
    q.bsporg1 = tableOf(QStringLiteral("bsporg1"));
    q.vids = vids.get();
    q.account = otraakk.get();
    q.branchAccount = shell::vvvrcht.get();
    q.branchBank = shell::vvvnomb.get();
    // A year of postings takes seconds: a progress window the user may cancel, which leaves the
    // tree without sums.
    const QString text = QStringLiteral("Расчёт переданных сумм");
    std::unique_ptr<ui::Progress> progress = ui::interaction().progress(text, text, 0, true);
    int steps = 0;
    // Returning false asks the calculation to stop. The total given to the window is 0 because the
    // number of steps is not known beforehand.
    q.tick = [&] { return progress->step(++steps) && !progress->cancelled(); };
    try {
      sums = transferredSums(q);
    } catch (const Error&) {
      // A cancelled calculation can come back as an `Error`, so the progress window is asked which
      // of the two it was. A real error goes on to the caller; after a cancel the sums are
      // emptied, so no partial amounts are shown.
      if (!progress->cancelled()) throw;
      sums.clear();
    }
    progress->finish();
    writeSums(workFile(QStringLiteral("q01.dbf")), sums);
  }
  const std::vector<Budget> budgets = readBudgets(tableOf(QStringLiteral("tsp2")));
  TreeModel m = treeModel(budgets, shell::vvvobf.get() == 1 ? &sums : nullptr, shell::vvvobf.get() == 2);
  if (!m.root.isEmpty()) rkrn0 = m.root;
  // Written after `treeModel` has had the sums, whereas `q01.dbf` was written before it. This is
  // the file `nodeClick` reads, so it has to exist before the user can click in the tree.
  if (regional) writeSums(workFile(QStringLiteral("q00.dbf")), sums);
  return m;
}

// The first eight characters of a node's key are the `krn` the sums are looked up by. Unless
// `vvvobf` is 1 the amount is zero and the file is not touched.
void nodeClick(const QString& key) {
  rnode = key;
  rkrn = key.left(8);
  rakk = shell::vvvobf.get() == 1 ? sumOf(workFile(QStringLiteral("q00.dbf")), key.left(8)) : Decimal();
}

// Moves on to the next row after marking, so repeated presses mark a run of rows. Without a browse
// or a current row it does nothing.
void otmet() {
  shell::Browse* b = shell::currentBrowse();
  if (!b) return;
  const int row = b->window()->currentRow();
  if (row < 0) return;
  b->model().toggleMark(row, QStringLiteral("pri"), QStringLiteral("»"));
  b->window()->next();
}

QString comorgTitle() { return QStringLiteral("КЛАССИФИКАТОР ОСТАТКОВ НА 1.01.") + shell::grgod.get() + QStringLiteral("г."); }

void comorg() {
  shell::showmess();
  {
    // The inner block ends the `KeepArea` before the form goes on, and `blokirovka` is then set to
    // the value it has while this form is open.
    shell::KeepArea keep;
    refdata::mprbrw(QStringLiteral("tsp2"), QStringLiteral("krn"), comorgTitle());
  }
  shell::blokirovka = 1;
}

namespace {

// A press whose error shows its message and leaves the form usable.
std::function<void()> guarded(std::function<void()> f) {
  // Catches `Error` only; exceptions of other types still leave the handler.
  return [f = std::move(f)] {
    try {
      f();
    } catch (const Error& e) {
      ui::interaction().message(e.text());
    }
  };
}

// A button of a page whose right click is a second command of its own.
shell::bccommandbutton* pressButton(QWidget* parent, const QString& name, const QString& caption, int page) {
  auto* b = new shell::bccommandbutton(name, QStringLiteral("commandbutton"), parent);
  b->setToolButtonStyle(Qt::ToolButtonTextOnly);
  b->setText(caption);
  const QString key = QString::number(page) + QLatin1Char('/') + name;
  // The action is looked up at the press and not when the button is built, so one registered later
  // still works. The page number in the key is needed because names repeat: `Command3` exists on
  // pages 1, 2 and 3. Without a left action the user is told that the command is not built; a
  // missing right action is silent.
  b->onClick = guarded([key, caption] {
    const auto p = formotraHooks().presses.find(key);
    if (p != formotraHooks().presses.end() && p->second.left) p->second.left();
    else shell::Commands::instance().notBuilt(caption.trimmed());
  });
  b->onRightClick = guarded([key] {
    const auto p = formotraHooks().presses.find(key);
    if (p != formotraHooks().presses.end() && p->second.right) p->second.right();
  });
  return b;
}

QString pageCaption(int page) {
  static const char* const captions[] = {"    Отчёт", "Справочная таблица", "Своды", "Реестры"};
  // Pages are counted from 1 here, array entries from 0; the caller must stay within 1 to 4.
  return QString::fromUtf8(captions[page - 1]);
}

// The folder the imports of page `page` look in ("Обзор" and the path) and the choice of
// viewing the source file first, as both import pages lay them out.
void addSourceFolder(QWidget* p, QVBoxLayout& l, int page) {
  auto* folder = new QHBoxLayout;
  auto* b5 = pressButton(p, QStringLiteral("Bcdobutton5"), QStringLiteral("Обзор"), page);
  b5->setToolTip(QStringLiteral("Изменить путь для поиска файлов"));
  // The form is built before `openState` sets `obzor`, so this text is provisional; `openFrame`
  // writes the current path into the box.
  auto* box = ui::textBox(p, QStringLiteral("obzor"), QString(), paths::shown(obzor.get()));
  box->setReadOnly(true);
  box->setToolTip(QStringLiteral("Путь к файлам отчётов"));
  folder->addWidget(b5);
  folder->addWidget(box, 1);
  l.addLayout(folder);
  auto* o1 = ui::optionGroup(p, QStringLiteral("Optiongroup1"), {QStringLiteral("включить просмотр исход. файла"), QStringLiteral("отключить")},
                             Qt::Horizontal);
  o1->setValue(2);
  l.addWidget(o1, 0, Qt::AlignLeft);
}

void buildPage1(Frame& f) {
  QWidget* p = f.page[0];
  auto* l = new QVBoxLayout(p);
  auto add = [&](QWidget* w) {
    l->addWidget(w, 0, Qt::AlignLeft);
    return w;
  };
  add(pressButton(p, QStringLiteral("Command1"), QStringLiteral("Импорт отчета  из таблиц Excel"), 1));
  add(pressButton(p, QStringLiteral("Command3"), QStringLiteral("Импорт отчета  из файлов \"Орве-плюс\""), 1));
  addSourceFolder(p, *l, 1);
  // Kept in the frame because a change of month sets it back to its third choice.
  f.plan = ui::optionGroup(p, QStringLiteral("Optiongroup3"),
                           {QStringLiteral("Вкл. план"), QStringLiteral("Искл. план"), QStringLiteral("Искл. текущий план ")}, Qt::Horizontal);
  f.plan->setValue(3);
  add(f.plan);
  add(ui::checkBox(p, QStringLiteral("Check3"), QStringLiteral("не извлекать отчёт из архива")));
  add(pressButton(p, QStringLiteral("Command5"), QStringLiteral("Проверочная таблица"), 1));
  auto* comorgButton = pressButton(p, QStringLiteral("Comorg"), QStringLiteral("Остатки на 1.01 для МО"), 1);
  // Replaces the lookup that `pressButton` installed for the left click. The right click still
  // goes through the hooks.
  comorgButton->onClick = guarded([] { comorg(); });
  add(comorgButton);
  auto* scheme = pressButton(p, QStringLiteral("Bcdobutton3"), QStringLiteral("Схема месячного отчёта"), 1);
  scheme->onClick = guarded([] { schemeLeft(); });
  scheme->onRightClick = guarded([] { schemeRight(); });
  add(scheme);
  add(pressButton(p, QStringLiteral("Bcdobutton4"), QStringLiteral("Ввод и корректировка отчёта "), 1));
  auto* own = pressButton(p, QStringLiteral("Bcdobutton2"), QStringLiteral("Просмотр отчёта об исполнения бюджета"), 1);
  own->onClick = guarded([] { ownReport(); });
  add(own);
  auto* o2 = ui::optionGroup(p, QStringLiteral("Optiongroup2"), {QStringLiteral("По всем кодам"), QStringLiteral("По заполненным")},
                             Qt::Horizontal);
  o2->setValue(2);
  add(o2);
  add(ui::checkBox(p, QStringLiteral("Check1"), QStringLiteral("перенос годовых назначений из предыдущего отчёта")));
  add(pressButton(p, QStringLiteral("Bcdobutton1"), QStringLiteral("Просмотр файла отчёта "), 1));
  add(pressButton(p, QStringLiteral("Bcdobutton6"), QStringLiteral("Удаление отчета"), 1));
  l->addStretch();
}

// The page "Справочная таблица".
void buildPage2(Frame& f) {
  QWidget* p = f.page[1];
  auto* l = new QVBoxLayout(p);
  auto add = [&](QWidget* w) { l->addWidget(w, 0, Qt::AlignLeft); };
  add(pressButton(p, QStringLiteral("Command3"), QStringLiteral("Импорт справочной таблицы из Excel"), 2));
  add(pressButton(p, QStringLiteral("Command4"), QStringLiteral("Импорт таблицы из файлов \"Орве-плюс\""), 2));
  addSourceFolder(p, *l, 2);
  add(ui::checkBox(p, QStringLiteral("Check3"), QStringLiteral("не извлекать справочную таблицу из архива")));
  add(pressButton(p, QStringLiteral("Bcdobutton3"), QStringLiteral("Схема справочной таблицы"), 2));
  add(pressButton(p, QStringLiteral("Bcdobutton2"), QStringLiteral("Формулы расчёта и контрольные соотношения"), 2));
  add(pressButton(p, QStringLiteral("Bcdobutton4"), QStringLiteral("Ввод и корректировка справочной таблицы"), 2));
  auto* o2 = ui::optionGroup(p, QStringLiteral("Optiongroup2"), {QStringLiteral("По всем кодам"), QStringLiteral("По заполненным")},
                             Qt::Horizontal);
  o2->setValue(2);
  add(o2);
  add(pressButton(p, QStringLiteral("Bcdobutton1"), QStringLiteral("Просмотр файла справочной таблицы"), 2));
  add(pressButton(p, QStringLiteral("Bcdobutton6"), QStringLiteral("Удаление справочной таблицы"), 2));
  l->addStretch();
}

// The controls of the page "Своды" the frame sets when the form opens; the page's own part
// mounts the rest.
void buildPage3(Frame& f) {
  QWidget* p = f.page[2];
  auto* l = new QVBoxLayout(p);
  for (const auto& [name, caption] : {std::pair{"Command1", "Свод отчетов"}, {"Command2", "Свод справочных таблиц"},
                                      {"Command5", "Выборочный свод отчетов"}, {"Command3", "Передача в Excel всех отчетов "},
                                      {"Command4", "Передача в Excel  справочных таблиц"}})
    l->addWidget(pressButton(p, QString::fromLatin1(name), QString::fromUtf8(caption), 3), 0, Qt::AlignLeft);
  auto* folder = new QHBoxLayout;
  auto* b5 = pressButton(p, QStringLiteral("Bcdobutton5"), QStringLiteral("Обзор"), 3);
  b5->setToolTip(QStringLiteral("Изменить путь для поиска файлов"));
  // Shows `obzexl`, the folder for Excel files, and not `obzor` as the boxes of the same name on
  // pages 1 and 2 do.
  auto* box = ui::textBox(p, QStringLiteral("obzor"), QString(), obzexl.get());
  box->setReadOnly(true);
  box->setToolTip(QStringLiteral("Путь к файлам отчётов"));
  folder->addWidget(b5);
  folder->addWidget(box, 1);
  l->addLayout(folder);
  l->addWidget(ui::label(p, QStringLiteral("Label1"), QStringLiteral("Печать")));
  f.print = ui::optionGroup(p, QStringLiteral("Optiongroup1"), {QStringLiteral("А4"), QStringLiteral("А3")}, Qt::Horizontal);
  f.print->setValue(1);
  l->addWidget(f.print, 0, Qt::AlignLeft);
  l->addWidget(ui::label(p, QStringLiteral("Label6"), QStringLiteral("Коды доходов бюджета")));
  for (const auto& [name, caption] : {std::pair{"Cd6", "V VV VVVVV VV VVVV VVV"}, {"cd23", "V VV VV"}, {"cd2", "V VV"}, {"Cd1", "V"}})
    l->addWidget(ui::checkBox(p, QString::fromLatin1(name), QString::fromLatin1(caption), QLatin1String(name) == QLatin1String("Cd6")));
  l->addStretch();
}

// The accumulation account of the page "Реестры"; the page's own part mounts the rest below it.
void buildPage4(Frame& f) {
  QWidget* p = f.page[3];
  auto* l = new QVBoxLayout(p);
  auto* row = new QHBoxLayout;
  row->addWidget(ui::label(p, QStringLiteral("Label1"), QStringLiteral("Бюджетный счёт аккумуляции")));
  auto* box = ui::textBox(p, QStringLiteral("Text1"), QStringLiteral("9 999 99 999 A"), otraakk.get());
  box->setToolTip(QStringLiteral("ИФДБ"));
  box->setContextMenuPolicy(Qt::NoContextMenu);
  // The account follows each edit, so `treeRas` and the page's commands see what is in the box
  // without a separate confirmation.
  QObject::connect(box, &QLineEdit::textChanged, box, [box] { otraakk = box->value(); });
  row->addWidget(box);
  row->addStretch();
  l->addLayout(row);
  l->addStretch();
}

// The decimals spinner: its arrows step between 0 and 5, a typed value may be up to 99.
class DecimalsSpinner : public QSpinBox {
 public:
  explicit DecimalsSpinner(QWidget* parent) : QSpinBox(parent) { setRange(0, 99); }
  // A typed value above 5 comes back into the range at the first step: from 7, one step down gives
  // 6, which is cut to 5.
  void stepBy(int steps) override { setValue(std::clamp(value() + steps, 0, 5)); }

 protected:
  StepEnabled stepEnabled() const override {
    StepEnabled e = StepNone;
    if (value() > 0) e |= StepDownEnabled;
    // Tests for "not 5" and not "below 5", so the up arrow also works on a typed 7 and brings it
    // to 5.
    if (value() != 5) e |= StepUpEnabled;
    return e;
  }
};

const QString kLayoutFilter = QStringLiteral("formotraLayout");

class LayoutFilter : public QObject {
 public:
  explicit LayoutFilter(Frame& f) : QObject(f.form), f_(f) { setObjectName(kLayoutFilter); }
  bool eventFilter(QObject* o, QEvent* e) override {
    if (o == f_.form && (e->type() == QEvent::Resize || e->type() == QEvent::Show || e->type() == QEvent::WindowActivate))
      applyLayout(f_);
    // Returning false lets the form handle the event itself as well; the filter only adds the
    // layout.
    return false;
  }

 private:
  // A reference, so the frame has to outlive the filter. `closeFrame` deletes the filter while the
  // frame still exists.
  Frame& f_;
};

constexpr int kTreeWidth = 330;

}  // namespace

// Only creates controls. Handlers that keep the frame's address are connected in `openFrame`,
// because the frame is returned by value and has its final place only in the caller.
Frame buildFrame(ui::Form& form) {
  Frame f;
  f.form = &form;
  f.combo1 = ui::comboBox(&form, QStringLiteral("Combo1"), monthItems());
  f.combo1->setToolTip(QStringLiteral("Дата отчета"));
  f.unit = ui::optionGroup(&form, QStringLiteral("Optiongroup2"), {QStringLiteral("Руб."), QStringLiteral("Тыс.руб.")}, Qt::Horizontal);
  f.unit->setToolTip(QStringLiteral("Единица измерения суммы. "));
  f.sp2 = new DecimalsSpinner(&form);
  f.sp2->setObjectName(QStringLiteral("Sp2"));
  new ui::FieldKeys(f.sp2);
  f.sp2->setToolTip(QStringLiteral("Количество знаков после запятой в сумме."));
  f.tree = ui::keyedTree(&form, QStringLiteral("tree"));
  // A district's text with its sum stays whole: the tree scrolls sideways instead.
  f.tree->header()->setStretchLastSection(false);
  f.tree->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
  f.tree->hide();
  f.pages = ui::pageFrame(&form, QStringLiteral("Pageframe1"));
  for (int i = 0; i < 4; ++i) f.page[size_t(i)] = ui::page(f.pages, QStringLiteral("Page") + QString::number(i + 1), pageCaption(i + 1));
  // The form has no exit button of its own: Esc leaves it.
  form.keys().bind(QKeySequence(Qt::Key_Escape), [&form] { form.release(); });
  buildPage1(f);
  buildPage2(f);
  buildPage3(f);
  buildPage4(f);
  // Page parts add their controls to the layouts built above, so they run after all four pages
  // exist. Page 1 has no such call.
  for (int i = 1; i < 4; ++i)
    if (formotraHooks().mount[size_t(i)]) formotraHooks().mount[size_t(i)](f);
  return f;
}

// Places the controls by hand from the form's current size and publishes that size in `frmh` and
// `frmw`. The `max` calls keep a very small form from giving negative sizes.
void applyLayout(Frame& f) {
  QWidget* w = f.form;
  const int top = 5, left = kTreeWidth + 10;
  f.combo1->setGeometry(5, top, 150, 24);
  f.unit->setGeometry(160, top, 170, 24);
  f.sp2->setGeometry(5, top + 28, 60, 24);
  f.pages->setGeometry(left, top, std::max(0, w->width() - left), std::max(0, w->height() - top));
  // Reads the height the pages have just been given, so it must come after them. With a form 600
  // high the pages get 595 and the tree 510, from 65 down to 575.
  f.tree->setGeometry(5, top + 60, kTreeWidth, std::max(0, f.pages->height() - 30 - 55));
  frmh = w->height();
  frmw = w->width();
}

void activatePage(Frame& f, int page) {
  if (page < 1 || page > 4) return;
  Var<int>* flags[] = {&pacti1, &pacti2, &pacti3, &pacti4};
  // A page already marked 2 is not activated again, so its hook does not run twice; only the form
  // is repainted.
  if (flags[page - 1]->get() == 1) {
    // Page 4 works with the last day of the month, the others with the day after: for March 2024
    // that is 31 March against 1 April.
    shell::rdv = page == 4 ? lastDayOf(m2.get(), shell::grgod.get().toInt()) : reportDate(m2.get(), shell::grgod.get().toInt());
    f.pages->setCurrentIndex(page - 1);
    for (int i = 1; i <= 4; ++i) {
      ui::setPageBold(f.pages, i - 1, i == page);
      *flags[i - 1] = i == page ? 2 : 1;
    }
    ipa = page;
    if (formotraHooks().activate[size_t(page - 1)]) formotraHooks().activate[size_t(page - 1)](f);
  }
  f.form->update();
}

namespace {
// Does not own the frame. It is set in `openFrame` and cleared in `closeFrame`, so `activeFrame`
// gives null while no form is open.
Frame* g_active = nullptr;
}

Frame* activeFrame() { return g_active; }

// The order matters: state first, then the controls, then their connections, and the tree last
// because its sums can take long. The frame must stay where it is afterwards, as handlers and the
// filter hold its address.
void openFrame(Frame& f) {
  g_active = &f;
  openState();
  // The form-level controls show the state (their handlers ran in openState).
  {
    QSignalBlocker b1(f.combo1), b2(f.unit), b3(f.sp2);
    f.combo1->setCurrentIndex(vids.get() - 1);
    f.unit->setValue(shell::rub.get() == 1000 ? 2 : 1);
    f.sp2->setValue(sp2.get());
  }
  QObject::connect(f.combo1, &QComboBox::currentIndexChanged, f.form, [&f](int i) {
    monthChanged(i + 1);
    f.plan->setValue(3);
    // `monthChanged` has already set the unit; without the blocker, showing it would run
    // `unitChanged` a second time.
    QSignalBlocker b(f.unit);
    f.unit->setValue(shell::rub.get() == 1000 ? 2 : 1);
  });
  QObject::connect(f.unit, &ui::OptionGroup::valueChanged, f.form, [](int v) { unitChanged(v); });
  QObject::connect(f.sp2, &QSpinBox::valueChanged, f.form, [](int v) { sp2 = v; });
  QObject::connect(f.tree, &ui::KeyedTree::nodeClicked, f.form, [](const QString& key) { nodeClick(key); });
  // Pages by kind of budget and role.
  f.rules = pageRules(shell::vvvbud.get(), shell::vvvobf.get(), observer(), shell::grgod.get().toInt());
  for (int page : f.rules.blank) {
    // The tab stays in place without text and disabled, so the page numbers used everywhere else
    // do not shift.
    f.pages->setTabText(page - 1, QString());
    f.pages->setTabEnabled(page - 1, false);
  }
  QWidget* p3 = f.page[2];
  for (const char* n : {"Command3", "Command4", "Bcdobutton5", "obzor"})
    if (QWidget* w = p3->findChild<QWidget*>(QString::fromLatin1(n))) w->setVisible(f.rules.excel);
  f.print->setValue(f.rules.print == QStringLiteral("А3") ? 2 : 1);
  if (observer())
    for (const char* n : {"Command1", "Command3", "Command5", "Bcdobutton6"})
      if (QWidget* w = f.page[0]->findChild<QWidget*>(QString::fromLatin1(n))) w->setEnabled(false);
  if (observer())
    for (const char* n : {"Command3", "Command4", "Bcdobutton2", "Bcdobutton6"})
      if (QWidget* w = f.page[1]->findChild<QWidget*>(QString::fromLatin1(n))) w->setEnabled(false);
  if (f.rules.silentCheck && formotraHooks().silentCheck) formotraHooks().silentCheck();
  for (const char* n : {"Label6", "Cd6", "cd23", "cd2", "Cd1"})
    if (QWidget* w = p3->findChild<QWidget*>(QString::fromLatin1(n))) w->hide();
  for (int page : {0, 1})
    if (auto* box = f.page[size_t(page)]->findChild<QLineEdit*>(QStringLiteral("obzor"))) box->setText(paths::shown(obzor.get()));
  if (auto* box = p3->findChild<QLineEdit*>(QStringLiteral("obzor"))) box->setText(obzexl.get());
  if (auto* box = f.page[3]->findChild<ui::TextBox*>(QStringLiteral("Text1"))) {
    // Without the blocker, `textChanged` would write the box's text back to `otraakk` while it is
    // still being filled.
    QSignalBlocker b(box);
    box->setValue(otraakk.get());
  }
  activatePage(f, f.rules.opening);
  // Connected after the first activation, whose `setCurrentIndex` would otherwise call
  // `activatePage` again from within itself.
  QObject::connect(f.pages, &QTabWidget::currentChanged, f.form, [&f](int i) { activatePage(f, i + 1); });
  f.form->installEventFilter(new LayoutFilter(f));
  applyLayout(f);
  // The tree, once per opening.
  const TreeModel m = treeRas();
  // The tree was hidden when built and appears only now, when its nodes are ready. If `treeRas`
  // throws, `runFormotra` closes the frame.
  f.tree->show();
  f.tree->addNodes(m.nodes);
  for (const QString& k : m.expanded) f.tree->expandNode(k);
  if (!m.selected.isEmpty()) f.tree->selectNode(m.selected);
  f.form->update();
}

// Also has to work after an opening that failed halfway: the filter may not exist yet, and
// deleting a null pointer does nothing.
void closeFrame(Frame& f) {
  if (g_active == &f) g_active = nullptr;
  delete f.form->findChild<QObject*>(kLayoutFilter, Qt::FindDirectChildrenOnly);
  closeState();
  if (ui::MainWindow* m = ui::programWindow()) m->refreshMenu();
}

namespace {

void runFormotra(const shell::CommandArgs&) {
  // The form is declared before the frame and so outlives it, which is why `closeFrame` can still
  // reach the form's children.
  ui::Form form(QStringLiteral("formotra"), QString::fromUtf8(kFormCaption));
  Frame f = buildFrame(form);
  // No error hook of the form's own: an error shows the registry's message, and the closing
  // still gives the menu and the database button back.
  try {
    openFrame(f);
    if (ui::MainWindow* m = ui::programWindow()) ui::runForm(*m, form);
  } catch (...) {
    closeFrame(f);
    throw;
  }
  closeFrame(f);
}

}  // namespace

// A table of the database: the container's file when it lists the table, else the file of that
// name in the database folder.
QString tableOf(const QString& name) {
  // A blank container path is tested separately, so that whatever it resolves to is not opened as
  // a container. The container is opened afresh for each call. The path returned is not checked,
  // so callers with optional tables test for the file themselves.
  const QString container = paths::resolve(shell::basebdg.get());
  if (!shell::basebdg.get().trimmed().isEmpty() && QFile::exists(container)) {
    auto c = engine::Container::open(container, OpenMode::Shared);
    if (c->hasTable(name)) return c->tablePath(name);
  }
  return paths::resolve(stored(name + QStringLiteral(".dbf")));
}

// Has to run before the form is first opened: `buildFrame` reads the mount hooks and `openFrame`
// the silent check. Assigning to the same key again replaces the earlier action.
void registerCommands() {
  shell::Commands::instance().add(QStringLiteral("formotra"), runFormotra);
  registerRepxmlCommands();
  // The check table: the left click edits and computes (not for the observer), the right click
  // picks a report line while the check table is shown; the form's opening computes silently.
  formotraHooks().presses[QStringLiteral("1/Command5")] = {[] {
                                                             if (!observer()) checkTable(true);
                                                           },
                                                           [] { pickReportLine(); }};
  formotraHooks().silentCheck = [] { checkTable(false); };
  formotraHooks().presses[QStringLiteral("1/Bcdobutton4")] = {[] { reportEntry(false, entryOptions()); },
                                                              [] { reportEntry(true, entryOptions()); }};
  registerFormot5Command();
  registerFormtel1Command();
  registerReportView();
  registerConsolidation();
}

}  // namespace orve::exchange
