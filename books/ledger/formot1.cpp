/*
 * Runs the form for ledgers and statements from opening to closing, and calculates the ledger by
 * budget codes. `runFormot1` builds the widgets, `openFrame` sets the shared variables and wires
 * the pages, and `closeFrame` saves the choices and releases what was taken. The controls write
 * their choices to shared variables; `ledgerParams` gathers these into one parameter set, and
 * `kgp` calculates from it, writes the work tables and may open a browse. The handlers and the
 * layout filter refer to the caller's `Frame`, which must therefore stay in place while the form
 * runs.
 */
#include "books/ledger/formot1.h"
#include "books/ledger/v2052_page.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <map>
#include <set>

#include "books/ledger/glkn_page.h"
#include "books/ledger/statforms_page.h"
#include "books/ledger/levels.h"
#include "books/ledger/selpanel.h"
#include "books/ledger/yearclose.h"
#include "platform/core/paths.h"
#include "platform/engine/container.h"
#include "platform/mem/memfile.h"
#include "platform/ui/browse.h"
#include "platform/ui/forms.h"
#include "platform/ui/interaction.h"
#include "platform/ui/mainwindow.h"
#include "platform/ui/tree.h"
#include "shell/areas.h"
#include "shell/browsekit.h"
#include "shell/brwtoolbar.h"
#include "shell/commands.h"
#include "shell/decorator.h"
#include "shell/roles.h"
#include "shell/state.h"
#include "shell/toolbar.h"
#include "statement/editor.h"

namespace orve::books {

namespace {

ui::MainWindow* mainWindow() { return ui::programWindow(); }

void enableBase(bool on) {
  if (shell::budgetst* bar = shell::otlboBar()) {
    const QString n = QStringLiteral("bcbasbutton1");
    if (QAction* a = bar->actionOf(n)) a->setEnabled(on);
    if (QWidget* b = bar->button(n)) b->setEnabled(on);
  }
}

QString workFile(const QString& name) { return paths::resolve(paths::joinStored(shell::dfoxus.get(), name)); }

// The list of kinds of financial provision of the open form, which the ledger selects again.
QPointer<QListWidget> g_kinds;

// The browse keys a report binds while its browse is open.
const QKeySequence kBrowseKeys[] = {QKeySequence(Qt::ALT | Qt::Key_F1), QKeySequence(Qt::ALT | Qt::Key_F3),
                                    QKeySequence(Qt::ALT | Qt::Key_S)};

void unbindBrowseKeys(ui::KeyBindings& keys) {
  for (const QKeySequence& k : kBrowseKeys)
    while (keys.isBound(k)) keys.unbind(k);
}

// The section-5 option of page 1, from its condition in `ucheck5`.
ledger::Section5 section5() {
  switch (codesel::section5Choice(ucheck5.get())) {
    case 2: return ledger::Section5::Exclude;
    case 3: return ledger::Section5::Only;
    default: return ledger::Section5::Include;
  }
}

void showKgp(const ledger::Params& p, const ledger::Ledger& l) {
  ui::MainWindow* m = mainWindow();
  if (!m) return;
  // The table is read back from disk, so `kgp` must have written `q16.dbf` before this is called.
  auto t = DbfTable::open(workFile(QStringLiteral("q16.dbf")), OpenMode::Shared);
  ui::BrowseSpec spec;
  spec.name = QStringLiteral("kgp");
  spec.title = ledger::title(p);
  spec.readOnly = true;
  spec.allowAppend = false;
  spec.columns = kgpColumns(t->fields());
  // The browse opens on the first row with `pr2` equal to 1, or on the first row when there is
  // none. The index comes from `l.shown` and fits the table because `q16.dbf` was written from
  // that same list.
  int first = 0;
  for (size_t i = 0; i < l.shown.size(); ++i)
    if (l.shown[i].pr2 == 1) {
      first = static_cast<int>(i);
      break;
    }
  spec.onOpened = [first](ui::BrowseWindow& w) { w.setCurrent(first); };
  // F1 and the choice button look up the code or account of the row (the reference data's
  // pick-list, reached by name).
  otkrdoku = QStringLiteral("F1");
  shell::mgrbrw = QStringLiteral("kgp");
  shell::basa = QStringLiteral("q16.dbf");
  shell::zag = spec.title;
  shell::armPalit();  // rows painted as the browse opens
  ui::BrowseWindow browse(*t, spec);
  const QKeySequence f1(Qt::Key_F1);
  browse.keys().bind(f1, [] { shell::Commands::instance().run(QStringLiteral("kgf1")); });
  auto* bar = new shell::bcbrwtoolbar(m);
  for (const char* n : {"bcappebutton1", "bcdelebutton1", "bcctrlybutton1", "bcsavebutton1"}) bar->hide(QString::fromLatin1(n));
  for (const char* n : {"bcexibutton1", "bcfilterbutton1", "bcaltsbutton1", "bcctrlwbutton1", "bcprintbutton1"})
    bar->show(QString::fromLatin1(n));
  bar->dock();
  shell::armBrowse(browse, bar);
  ui::runBrowse(*m, browse);
  // The handler is bound for the time of this browse and taken off as soon as `runBrowse` returns.
  browse.keys().unbind(f1);
}

}  // namespace

std::vector<ui::BrowseColumn> kgpColumns(const std::vector<DbfField>& fields) {
  std::vector<ui::BrowseColumn> out;
  for (const DbfField& f : fields) {
    const QString n = f.name.toLower();
    // These five fields stay in the work table but get no column.
    if (n == QLatin1String("debd") || n == QLatin1String("kred") || n == QLatin1String("pr2") ||
        n == QLatin1String("pol1") || n == QLatin1String("pol2"))
      continue;
    ui::BrowseColumn c;
    c.field = n;
    c.header = shell::caption(n);  // a field without an entry is headed by its name
    // Numeric columns take the picture that stands in `svf` at this moment, so it has to be set
    // before the columns are built.
    if (f.type == 'N') c.picture = svf.get();
    out.push_back(c);
  }
  return out;
}

void formDefaults() {
  // These assignments overwrite whatever an earlier run of the form left in the shared variables.
  // They must come before `restoreFormot`, or the saved values would be lost again.
  m2 = shell::grmes.get();
  // Today's date is a starting value; `reportDateChanged` replaces it when `openFrame` passes a
  // valid month.
  kdr = QDate::currentDate();
  shell::rub = 1;
  prub = QStringLiteral("(В руб.)");
  sp2 = 2;
  svf = shell::razdel.get();
  ipa = 1;
  pacti1 = 1;
  pacti2 = 1;
  zakr = 1;
  zanat = 0;
  pet = 0;
  mongj = QString();
  kos00x = QStringLiteral("51*52*53*54*55*56*61*62*63*64*65*66*71*73*81*83");
  frfbds = paths::joinStored(shell::puth.get(), QStringLiteral("td01.dbf"));
  rfbds = QStringLiteral("td01");
  const int year = shell::grgod.get().toInt();
  // The account lists change with the year: 2016 gives `mdot` "20201", 2017 gives
  // "20215,20219,20216". A year that is not a number reads as 0 and takes the older lists.
  const bool old = year < 2017;
  mdot = old ? QStringLiteral("20201") : QStringLiteral("20215,20219,20216");
  mdot1 = old ? QStringLiteral("20202") : QStringLiteral("20220,20225,20229,20227");
  mdot2 = old ? QStringLiteral("20203") : QStringLiteral("20230,20235,20239,20236");
  m3 = QString();
  m4 = QString();
  vids = m2.get().toInt();
  // Work table paths are stored under variable names; `rebuildKinds` creates its table at the path
  // in `qq400`, so it depends on this loop having run.
  for (const auto& [name, file] : {std::pair{"qq400", "q400.dbf"}, {"qq300", "q300.dbf"}, {"qq1s", "q01s.dbf"},
                                   {"qq2s", "q02s.dbf"}, {"qq3s", "q03s.dbf"}})
    VarStore::global().set(QString::fromLatin1(name),
                           paths::joinStored(shell::dfoxus.get(), QString::fromLatin1(file)));
  statement::st_ = shell::vvv_st.get() ? shell::_st.get() : 3;
  p_st_ = statement::st_.get() == 3 ? QStringLiteral(" ") : QString();
  // Code and organisation selection, titles and the journals page's choices.
  const int k = shell::kolscst.get();
  // Empty codes are blanks of the full stored width: with `kolscst` 10 the target item is 11
  // blanks, which matches its starting level `cs8` of 11.
  const QString b4(4, QLatin1Char(' ')), b5(5, QLatin1Char(' ')), bcst(k + 1, QLatin1Char(' ')), none;
  // The levels start at the full length of their codes, so nothing is cut until the user lowers
  // one. `zzzzzzznk` and `zzzzzzzdoh` are set as texts here, and `restoreFormot` accepts a saved
  // value just for a variable that exists with the same type.
  const std::pair<const char*, Value> selection[] = {
      {"cd1", 22}, {"ci", 23}, {"ck", 14}, {"cr", 5}, {"cs8", k + 1}, {"csv", 4}, {"cs", 4}, {"cpvid", 0},
      {"cadm", 4}, {"cadm1", 0}, {"ck999", 10}, {"rn0", "0 000 00 000  "}, {"rd0", "0 00 00000 00 0000 000"},
      {"ri0", "00 00 00 00 00 0000 000"}, {"rnd", none}, {"rrasdd", none}, {"rist", none}, {"rrasd", b5},
      {"rcst", bcst}, {"rcstv", b5}, {"rst", b4}, {"radm", b4}, {"radm1", b4}, {"ind", none}, {"irasdd", none},
      {"iist", none}, {"irasd", b5}, {"icst", bcst}, {"icstv", b5}, {"ics", b4}, {"iadm", b4}, {"rnode", none},
      {"iskld", 0}, {"iskli", 0}, {"isklr", 0}, {"uisbk", none}, {"uisnd", none}, {"op1", 0}, {"op2", 0}, {"op3", 0},
      {"ucheck5", none}, {"ucheck50", none}, {"myvfo", none}, {"mypril", none}, {"rchet1", none}, {"rnomb1", none},
      {"check5value", 0}, {"karta", none}, {"usmy", " "}, {"rlastkey", 0}, {"rnode1", none}, {"org0", none},
      {"uslorg", none}, {"nrkrn", none}, {"nrgrup", none}, {"nrnrs", none}, {"nrnomb", none}, {"nrkorg", none},
      {"nrnrs1", none}, {"nrnomb1", none}, {"zagsw", none}, {"zagno", none}, {"zag000", " "}, {"nzhur", none},
      {"mychet", none}, {"mfilt", none}, {"mfilt1", none}, {"mydohd", none}, {"unrs1", none}, {"unomb1", none},
      {"ukorg1", none}, {"pr24", 0}, {"zzzzzzznk", none}, {"zzzzzzzdoh", none}, {"ccmyu", none}, {"isusl", none},
  };
  for (const auto& [name, value] : selection) VarStore::global().set(QString::fromLatin1(name), value);
}

ledger::Params ledgerParams() {
  // Collects the shared variables once, so that the calculation and the browse title work from the
  // same values even if a variable changes in between.
  ledger::Params p;
  p.folder = paths::resolve(shell::puth.get());
  p.m2 = m2.get();
  p.kdr = kdr.get();
  p.year = shell::grgod.get().toInt();
  p.grmes = shell::grmes.get();
  // A unit of 0 is taken as 1.
  p.rub = Decimal::fromInt(shell::rub.get() == 0 ? 1 : shell::rub.get());
  p.sp2 = sp2.get();
  p.rchet1 = rchet1.get();
  p.rnomb1 = rnomb1.get();
  p.myvfo = myvfo.get();
  p.section5 = section5();
  p.x00 = check00x.get() == 1;
  // The list is kept as one text joined by "*": "51*52*53" becomes three entries, and empty pieces
  // are dropped.
  p.kos00x = kos00x.get().split(QLatin1Char('*'), Qt::SkipEmptyParts);
  p.zakr = zakr.get();
  p.vidbud = shell::vidbud.get().trimmed();
  p.kolscst = shell::kolscst.get() > 0 ? shell::kolscst.get() : 10;
  p.vvvkrn = shell::vvvkrn.get();
  p.observer = shell::roles::beginsObserver(shell::grparol.get());
  return p;
}

ledger::Outcome kgp() {
  // An `Error` thrown on the way leaves the later steps undone, such as clearing the filters and
  // marking the kinds again. The button on page 1 catches it and shows its message.
  const ledger::Params p = ledgerParams();
  ledger::Outcome o = ledger::run(p, zanat.get() != 1);
  ledger::writeWorkTable(workFile(QStringLiteral("q16.dbf")), o.ledger.shown);
  // The full rows go to a second table just when the "00x" box is on; the browse reads `q16.dbf`
  // in either case.
  if (p.x00) ledger::writeWorkTable(workFile(QStringLiteral("q17.dbf")), o.ledger.full);
  pet = o.pet;
  if (o.written && treeRebuildHook) treeRebuildHook();
  // An empty result keeps the earlier `mongj` instead of clearing it.
  if (!o.mongj.isEmpty()) mongj = o.mongj;
  mmes = p.m2;
  op3 = 1;
  ipa = 1;
  shell::rbasa = QStringLiteral("glknd1");
  // Set before `showKgp`, whose columns take their number format from `svf`.
  svf = ledger::amountPicture(p.rub, p.sp2);
  // The browse is skipped when `mgrbrw` holds "нет" or `zanat` is 1; a `pet` other than 0 also
  // suppresses it. The work tables are written all the same.
  const bool silent = shell::mgrbrw.get() == QStringLiteral("нет") || zanat.get() == 1;
  if (!silent && o.pet == 0) showKgp(p, o.ledger);
  // Cleared after the browse has closed, so that its conditions and the "F1" mark in `otkrdoku` do
  // not carry over into the next command.
  usl = QString();
  usl_exl = QString();
  otkrdoku = QString();
  iscl_exl = QString();
  if (ui::MainWindow* m = mainWindow()) unbindBrowseKeys(m->keys());
  // `g_kinds` is a `QPointer` and turns null when the list is destroyed; `selectKinds` then does
  // nothing.
  selectKinds(g_kinds);
  return o;
}

void selectKinds(QListWidget* list) {
  if (!list) return;
  // `myvfo` holds kinds joined by commas: "2,4" marks the items 2 and 4 and unmarks the others.
  // The entries are compared as they stand, so the text must have no blanks around its commas.
  const QStringList chosen = myvfo.get().split(QLatin1Char(','), Qt::SkipEmptyParts);
  for (int i = 0; i < list->count(); ++i) {
    QListWidgetItem* item = list->item(i);
    item->setSelected(chosen.contains(item->text().trimmed()));
  }
}

namespace {

const char* const kMonthsGenitive[] = {"января", "февраля", "марта",    "апреля",  "мая",     "июня",
                                       "июля",   "августа", "сентября", "октября", "ноября", "декабря"};
const char* const kMonths[] = {"январь", "февраль", "март",     "апрель",  "май",    "июнь",
                               "июль",   "август",  "сентябрь", "октябрь", "ноябрь", "декабрь"};

QDate lastDay(int year, int month) {
  // Tries the days downwards: February 2023 fails at 31, 30 and 29 and gives the 28th. A month
  // outside 1 to 12 gives a null date.
  for (int d = 31; d >= 28; --d)
    if (QDate(year, month, d).isValid()) return QDate(year, month, d);
  return {};
}

bool kg13Exists() {
  return QFile::exists(paths::resolve(paths::joinStored(shell::puth.get(), QStringLiteral("ispol\\kg13.dbf"))));
}

// The closing button follows the month, the closing-state option the stored closing.
void closingRules(Frame& f, const QString& month) {
  f.closing->setEnabled(month == QStringLiteral("12") && !shell::roles::beginsObserver(shell::grparol.get()));
  // The state after closing can be chosen when the closing table exists and both the working month
  // and the report month are "12". With working month "12" and report month "11" the option stays
  // disabled.
  const bool after = kg13Exists() && shell::grmes.get() == QStringLiteral("12") && month == QStringLiteral("12");
  f.optiongroup5->setEnabled(after);
  for (int i = 1; i <= f.optiongroup5->count(); ++i) f.optiongroup5->option(i)->setEnabled(after);
}

// `bchet` open shared for the budget-account list of page 1. A refusal is left to that list,
// which reports it when it starts; the layout runs on every resize.
void openBchet() {
  shell::WorkAreas& areas = shell::WorkAreas::session();
  // The layout calls this on each resize, so an area that is already open must end the work here.
  if (areas.isOpen(QStringLiteral("bchet"))) return;
  try {
    shell::KeepArea keep;
    QString path;
    const QString container = paths::resolve(shell::basebdg.get());
    // The table registered in the budget container is preferred; a loose `bchet.dbf` in the budget
    // folder is the fallback. If neither file exists, no area is opened.
    if (!shell::basebdg.get().trimmed().isEmpty() && QFile::exists(container)) {
      auto c = engine::Container::open(container, OpenMode::Shared);
      if (c->hasTable(QStringLiteral("bchet"))) path = c->tablePath(QStringLiteral("bchet"));
    }
    if (path.isEmpty()) path = paths::resolve(paths::joinStored(shell::puth.get(), QStringLiteral("bchet.dbf")));
    if (QFile::exists(path)) areas.open(QStringLiteral("bchet"), path, OpenMode::Shared);
  } catch (const Error&) {
  }
}

// Every record tool bar of the main window goes.
void releaseToolBars() {
  // Deleting a bar also takes it off its parent's list of children, so the search below cannot
  // return this one a second time.
  if (shell::bcbrwtoolbar* b = shell::brotlbBar()) delete b;
  if (ui::MainWindow* m = mainWindow())
    for (shell::bcbrwtoolbar* b : m->findChildren<shell::bcbrwtoolbar*>()) delete b;
}

const QString kLayoutFilter = QStringLiteral("formot1Layout");

// Runs the layout on every resize and activation of the form.
class LayoutFilter : public QObject {
 public:
  // The form owns the filter, but the filter keeps a reference to the `Frame`. `closeFrame` finds
  // it by its object name and deletes it while both still exist.
  explicit LayoutFilter(Frame& f) : QObject(f.form), f_(f) { setObjectName(kLayoutFilter); }
  bool eventFilter(QObject* o, QEvent* e) override {
    if (o == f_.form && (e->type() == QEvent::Resize || e->type() == QEvent::WindowActivate || e->type() == QEvent::Show))
      applyLayout(f_);
    // False lets the form go on to handle the event itself.
    return false;
  }

 private:
  Frame& f_;
};

void check6Tip(QCheckBox* c) {
  c->setToolTip(c->isChecked() ? QStringLiteral("Наименование организации из классификатора министерств и ведомств")
                               : QStringLiteral("Наименование организации из классификатора организаций"));
}

void section5Changed(Frame& f) {
  const int v = f.optiongroup7->value();
  // Both texts are set from one choice, so that postings and ledger rows are filtered alike:
  // choice 2 excludes section 5 in each.
  ucheck5 = codesel::section5Condition(v);
  ucheck50 = codesel::section5LedgerCondition(v);
}

}  // namespace

QStringList section5Captions() {
  return {QStringLiteral("Вкл. 5 разд."), QStringLiteral("Искл. 5 разд."), QStringLiteral("По 5 разд. плана счетов")};
}

bool restoreFormot() {
  // Texts of the form kept in the file and the widths of their fields.
  static const std::map<QString, int> widths = {
      {QStringLiteral("zzzzzzznk"), 30}, {QStringLiteral("zzzzzzzdoh"), 32000}, {QStringLiteral("zzzzzzz5ras"), 30}};
  // The file is read into a store of its own, so that each value can be checked before it reaches
  // the shared variables.
  VarStore read;
  if (!restoreMem(formotMem(), QStringLiteral("zzzzzzz*"), read)) return false;
  VarStore& store = VarStore::global();
  for (const QString& name : read.names(QStringLiteral("zzzzzzz*"))) {
    const std::optional<Value> now = store.find(name);
    const Value v = read.get(name);
    // A name that is unknown now, or whose saved type differs from the present one, is passed
    // over; a damaged or foreign entry cannot change the type of a variable.
    if (!now || now->type() != v.type()) continue;
    if (v.isText()) {
      const auto w = widths.find(name);
      // A text longer than its field is skipped, not cut: 31 characters for `zzzzzzznk` leave the
      // present value. Texts without an entry in the table may have up to 254.
      if (v.text().size() > (w == widths.end() ? 254 : w->second)) continue;
    }
    store.set(name, v);
  }
  return true;
}

QString formotMem() { return paths::joinStored(shell::dfoxus.get(), QStringLiteral("formot.mem")); }

Frame buildFrame(ui::Form& form) {
  // The widgets belong to the form, and the `Frame` just points to them. It is returned by value,
  // so the handlers connected directly here capture widgets or the form, not this local variable;
  // those that need the `Frame` are connected in `openFrame`.
  Frame f;
  f.form = &form;
  // The page frame, the trees and the exit button are placed by applyLayout.
  f.pages = ui::pageFrame(&form, QStringLiteral("Pageframe1"));
  f.page1 = ui::page(f.pages, QStringLiteral("Page1"), QString(12, QLatin1Char(' ')) + QStringLiteral("Книги и ведомости"));
  f.page2 = ui::page(f.pages, QStringLiteral("Page2"), QStringLiteral("Журналы "));
  f.tree = ui::keyedTree(&form, QStringLiteral("tree"));
  f.tree1 = ui::keyedTree(&form, QStringLiteral("tree1"));
  for (QTreeWidget* t : {f.tree, f.tree1}) t->hide();
  f.exit = ui::button(&form, QStringLiteral("Command99"), QStringLiteral("Выход"), [&form] { form.release(); });
  ui::escapeBy(form, f.exit);
  auto* l1 = new QVBoxLayout(f.page1);
  l1->setContentsMargins(kTreeWidth + 15, 45, 10, 5);  // the trees and the form's controls stand over the rest
  QWidget* p1 = f.page1;
  l1->addWidget(ui::button(p1, QStringLiteral("Command1"), QStringLiteral("По бюдж. кодам"), [] {
    // Qt does not support exceptions passing out of a handler into its event loop, so an `Error`
    // ends here as a message.
    try {
      kgp();
    } catch (const Error& e) {
      ui::interaction().message(e.message());
    }
  }));
  f.closing = ui::button(p1, QStringLiteral("Command9"), QStringLiteral("Закрытие книги "));
  f.account2052 = ui::button(p1, QStringLiteral("Command2052"), QStringLiteral("Сч.2052 по орг., № договора"));
  f.account2052->setToolTip(QStringLiteral("Оборотная ведомость по счету 2052 в разрезе кода счета, кода доходов, организации, № договора"));
  QObject::connect(f.account2052, &QPushButton::clicked, f.account2052, [] { command2052Click(nullptr); });
  f.check6 = ui::checkBox(p1, QStringLiteral("Check6"), QStringLiteral("Наим. из КВСР"), true);
  f.check9 = ui::checkBox(p1, QStringLiteral("Check9"), QStringLiteral("Сч.205 полн. код"), true);
  f.check10 = ui::checkBox(p1, QStringLiteral("Check10"), QStringLiteral("00x"));
  f.check11 = ui::checkBox(p1, QStringLiteral("Check11"), QStringLiteral("20211"));
  f.cs = ui::checkBox(p1, QStringLiteral("cs"), QString());
  f.optiongroup5 = ui::optionGroup(p1, QStringLiteral("Optiongroup5"), {QStringLiteral("До закрытия"), QStringLiteral("После закрытия")},
                                   Qt::Horizontal);
  // Options count from 1, so this picks the first one.
  f.optiongroup5->setValue(1);
  f.optiongroup7 = ui::optionGroup(p1, QStringLiteral("Optiongroup7"), section5Captions(), Qt::Horizontal);
  f.optiongroup7->setValue(1);
  f.optiongroup3 = ui::optionGroup(p1, QStringLiteral("Optiongroup3"), {QStringLiteral("по БюдКодам"), QStringLiteral("без БюдКодов")},
                                   Qt::Horizontal);
  f.optiongroup3->setValue(1);
  f.list3 = ui::listBox(p1, QStringLiteral("List3"));
  f.list3->setSelectionMode(QAbstractItemView::MultiSelection);
  f.list3->setToolTip(QStringLiteral("Вид финансового обеспечения"));
  f.list3->setMaximumWidth(50);
  f.list1 = ui::listBox(p1, QStringLiteral("List1"));
  f.list1->setSelectionMode(QAbstractItemView::MultiSelection);
  f.list1->setToolTip(QStringLiteral("Список примечаний"));
  f.list3->setMaximumHeight(150);
  f.list1->setMaximumSize(250, 150);
  f.combo1Label = ui::label(p1, QStringLiteral("Label3"), QStringLiteral("Бюджетный счет"));
  f.combo1 = ui::comboBox(p1, QStringLiteral("Combo1"));
  for (QWidget* w : std::initializer_list<QWidget*>{f.closing, f.account2052, f.optiongroup5, f.optiongroup3})
    l1->addWidget(w);
  auto* lists = new QHBoxLayout;
  lists->addWidget(f.list3);
  lists->addWidget(f.list1);
  lists->addStretch();
  l1->addLayout(lists);
  // The stretch takes the spare height, which pushes the rows added after it towards the bottom of
  // the page.
  l1->addStretch();
  // The foot of page 1.
  auto* account = new QHBoxLayout;
  account->addWidget(f.combo1Label);
  account->addWidget(f.combo1, 1);
  l1->addLayout(account);
  l1->addWidget(f.optiongroup7);
  QObject::connect(f.check6, &QCheckBox::toggled, f.check6, [c = f.check6] { check6Tip(c); });
  QObject::connect(f.check10, &QCheckBox::toggled, f.check10, [](bool on) { check00x = on ? 1 : 0; });
  buildPage1(f, l1);
  mountLedgerByAccounts(f, l1);
  mountStatutoryForms(f, l1);
  // The journals page is attached through hooks; without a `mount` hook the page gets a plain
  // label.
  if (journalsPage.mount) {
    journalsPage.mount(f);
  } else {
    auto* l2 = new QVBoxLayout(f.page2);
    l2->addWidget(new QLabel(QStringLiteral("Журналы"), f.page2));
  }
  // Filled before `mountPanel`, so that the calculation and the date change are already there when
  // the panel is mounted.
  panelHost = {[] { kgp(); }, reportDateChanged};
  mountPanel(f);
  return f;
}

void reportDateChanged(Frame& f, const QString& month) {
  const int n = month.toInt();
  const int year = shell::grgod.get().toInt();
  // A month outside 1 to 12, or text that is not a number, leaves the whole date state as it was.
  if (n < 1 || n > 12) return;
  m2 = month;
  vids = n;
  // `m3` names the following month in the genitive, and `m4` the report month itself. For month 5
  // index 5 gives "июня" and index 4 gives "май"; for month 12 the remainder is 0, which gives
  // "января".
  m3 = QString::fromUtf8(kMonthsGenitive[n % 12]);
  m4 = QString::fromUtf8(kMonths[n - 1]);
  // `rdv` keeps the month's last day even where `kdr` is replaced below.
  shell::rdv = lastDay(year, n);
  kdr = shell::rdv.get();
  // The budget "1032" reports up to its latest revenue posting, whatever the month.
  if (shell::vvvkrn.get().trimmed() == QStringLiteral("1032")) kdr = latestRevenueDate(paths::resolve(frfbds.get()));
  ndr = QDate(year, 1, 1);
  closingRules(f, month);
}

void openFrame(Frame& f) {
  // Defaults come first, then the saved choices, then the date. Swapping the first two would wipe
  // out what the file restores.
  formDefaults();
  closingRules(f, shell::grmes.get());
  if (restoreFormot()) {
    f.check6->setChecked(zzzzzzznorg.get() == 1);
    f.check10->setChecked(zzzzzzzoox.get() == 1);
  }
  check6Tip(f.check6);
  // `setChecked` emits `toggled` just when the state changes, so the tip and `check00x` are
  // brought into line directly.
  check00x = f.check10->isChecked() ? 1 : 0;
  enableBase(false);
  // The form has no tables of its own; the layout opens `bchet` again.
  shell::WorkAreas::session().closeAll();
  // `closeFrame` sets this back to 0.
  shell::blokirovka = 1;
  shell::rchet = QString();
  rnbank = QString();
  reportDateChanged(f, shell::grmes.get());
  // The value 1 makes the first activation of a page run its full setup.
  pacti1 = 1;
  pacti2 = 1;
  for (QTreeWidget* t : {f.tree, f.tree1}) t->setFixedWidth(kTreeWidth);
  f.form->installEventFilter(new LayoutFilter(f));
  // The form is not yet on screen and may have had no resize event, so the first layout is run by
  // hand.
  applyLayout(f);
  resetPage1(f);
  ipa = 1;
  g_kinds = f.list3;
  f.pages->setCurrentIndex(0);
  ui::setPageBold(f.pages, 0, true);
  ui::setPageBold(f.pages, 1, false);
  f.pages->setTabEnabled(1, true);
  // Called directly because the `currentChanged` connection is made afterwards, so setting the
  // index above starts nothing.
  activatePage1(f);
  QObject::connect(f.pages, &QTabWidget::currentChanged, f.form, [&f](int i) {
    if (i == 0) activatePage1(f);
    else if (pacti2.get() == 1) activatePage2(f);
  });
  QObject::connect(f.closing, &QPushButton::clicked, f.form, [&f] {
    try {
      yearclose::closeYear(&f);
    } catch (const Error& e) {
      ui::interaction().message(e.message());
    }
  });
  if (SelectionPanel* p = panelOf(f)) {
    // The panel gets the address of the caller's `Frame`, which is settled now that `buildFrame`
    // has returned.
    p->attach(&f);
    p->open();
  }
}

void applyLayout(Frame& f) {
  QWidget* w = f.form;
  const int top = f.pages->y();
  // The page frame keeps its top and takes the rest of the form. Heights are held at 0 or more,
  // since a small window would otherwise give negative ones.
  f.pages->setGeometry(0, top, w->width(), std::max(0, w->height() - top));
  const int treeHeight = std::max(0, f.pages->height() - kTreeShorter);
  for (QTreeWidget* t : {f.tree, f.tree1}) {
    t->setGeometry(5, top + 70, kTreeWidth, treeHeight);
    // The trees and the exit button are children of the form, not of the page, and have to be
    // raised to stay visible above the page frame.
    t->raise();
  }
  const QSize exit = f.exit->sizeHint();
  f.exit->setGeometry(w->width() - exit.width() - 10, top + 30, exit.width(), exit.height());
  f.exit->raise();
  if (QLayout* l = f.page1->layout()) {
    l->invalidate();
    l->activate();  // the foot of page 1 follows its height
  }
  // `openFrame` closes the work areas before the first layout, and this call opens `bchet` again
  // for the list on page 1.
  openBchet();
  w->update();
}

void saveFrame(const Frame& f) {
  zzzzzzznorg = f.check6->isChecked() ? 1 : 0;
  zzzzzzzoox = f.check10->isChecked() ? 1 : 0;
  zzzzzzzmbt = f.check9->isChecked() ? 1 : 0;
  zzzzzzzch = f.check11->isChecked() ? 1 : 0;
  // The section-5 choice is saved as its caption: option 2 is entry 1, "Искл. 5 разд.". A value
  // outside the list saves an empty text.
  zzzzzzz5ras = section5Captions().value(f.optiongroup7->value() - 1);
  // Saves by name pattern, so other variables that begin with `zzzzzzz` go into the file too, not
  // just those set above.
  saveMem(formotMem(), QStringLiteral("zzzzzzz*"));
}

void activatePage1(Frame& f) {
  const bool chief = shell::vidbud.get().trimmed() == QStringLiteral("2");
  f.check11->setVisible(!chief);
  f.account2052->setVisible(chief);
  // `ipa` 2 means the user comes from page 2. The choices must be saved before `restoreFormot`
  // below reads the file, or older values would return.
  if (ipa.get() == 2) {
    if (journalsPage.leave) journalsPage.leave(f);
    saveFrame(f);
  }
  if (pacti1.get() == 1) {
    shell::rdv = lastDay(shell::grgod.get().toInt(), m2.get().toInt());
    // Defaults for a file that is missing or lacks these two values; the boxes are set after the
    // restore.
    zzzzzzzmbt = 1;
    zzzzzzzch = 0;
    restoreFormot();
    f.optiongroup7->setValue(1);
    f.check9->setChecked(zzzzzzzmbt.get() == 1);
    f.check11->setChecked(zzzzzzzch.get() == 1);
    // Called directly after the option is put back to 1, so that both condition texts are empty
    // whatever they held before.
    section5Changed(f);
    const int k = shell::kolscst.get();
    f.cs->setText(QString(k, QLatin1Char('V')));
    // The number is padded to two places, so 8 appears as " 8" and 10 as "10".
    f.cs->setToolTip(QStringLiteral("Итого по ") + QStringLiteral("%1").arg(k, 2) + QStringLiteral(" знакам"));
    ui::setPageBold(f.pages, 0, true);
    ui::setPageBold(f.pages, 1, false);
    // The notes list lets go of its work table; the chosen notes stay in `mypril`.
    if (!shell::WorkAreas::session().aliasOfFile(workFile(QStringLiteral("qpril.dbf"))).isEmpty()) f.list1->clear();
    // Further activations skip this block until page 2 sets `pacti1` back to 1, while `pacti2` is
    // made ready for page 2.
    pacti1 = 2;
    pacti2 = 1;
    ipa = 1;
    shell::rub = 1;
    prub = QStringLiteral("(В руб.)");
  }
  // Runs on each activation, as the postings table may have gained or lost kinds meanwhile.
  rebuildKinds(f);
}

void activatePage2(Frame& f) {
  // The journals page takes over the whole activation, including the change of state made below.
  if (journalsPage.activate) {
    journalsPage.activate(f);
    return;
  }
  // Without the journals page: its state change only.
  restoreFormot();
  // Returning to page 1 will run its full setup again, and `ipa` 2 makes it save the choices
  // first.
  pacti1 = 1;
  pacti2 = 2;
  ipa = 2;
  for (QTreeWidget* t : {f.tree, f.tree1}) t->hide();
  ui::setPageBold(f.pages, 1, true);
  ui::setPageBold(f.pages, 0, false);
}

int rebuildKinds(Frame& f) {
  f.list3->clear();
  // The set drops duplicates and sorts: accounts beginning with 2, 1 and 2 give the kinds 1 and 2.
  std::set<QString> kinds;
  const QString td = paths::resolve(frfbds.get());
  if (QFile::exists(td)) {
    auto t = DbfTable::open(td, OpenMode::Shared);
    const int nd = t->fieldIndex(QStringLiteral("nd"));
    t->scan([&](const DbfRecord& r) {
      if (!r.deleted()) {
        // The kind is the first character of the debit account; deleted records and empty accounts
        // do not count.
        const QString s = r.text(nd);
        if (!s.isEmpty()) kinds.insert(s.left(1));
      }
      return true;
    });
  }
  // Created even when the postings table is missing; it then has no rows, the list is empty and
  // the result is 0.
  auto q = DbfTable::create(paths::resolve(qq400.get()), {DbfField::C(QStringLiteral("nd"), 1), DbfField::C(QStringLiteral("pr"), 1)});
  for (const QString& k : kinds) {
    DbfRecord r = q->blank();
    r.set(QStringLiteral("nd"), k);
    r.set(QStringLiteral("pr"), QStringLiteral(" "));
    q->append(r);
    f.list3->addItem(k);
  }
  // With a single kind there is nothing to choose, so the list is hidden.
  f.list3->setVisible(kinds.size() > 1);
  return static_cast<int>(kinds.size());
}

void closeFrame(Frame& f) {
  // Must run while the form still exists, because `saveFrame` reads the check boxes and the layout
  // filter is looked up among the form's children.
  releaseToolBars();
  if (ui::MainWindow* m = mainWindow()) unbindBrowseKeys(m->keys());
  unbindBrowseKeys(f.form->keys());
  enableBase(true);
  shell::uslprint = QString();
  shell::rfbd = QString();
  shell::rfbds = QString();
  shell::blokirovka = 0;
  // The journals page closes before the choices are saved, so `zzzzzzz` values it sets on closing
  // still reach the file.
  if (journalsPage.close) journalsPage.close(f);
  saveFrame(f);
  if (g_kinds == f.list3) g_kinds = nullptr;
  // Removed before the work areas are closed; a late resize would otherwise run the layout and
  // open `bchet` again.
  delete f.form->findChild<QObject*>(kLayoutFilter, Qt::FindDirectChildrenOnly);
  shell::WorkAreas::session().closeAll();
  if (ui::MainWindow* m = mainWindow()) m->refreshMenu();  // the pads are free again
}

namespace {

void runFormot1(const shell::CommandArgs&) {
  ui::MainWindow* m = mainWindow();
  {
    ui::Form form(QStringLiteral("formot1"), QString::fromUtf8(kFormCaption));
    // Declared after the form and so destroyed before it; `closeFrame` must have removed the
    // layout filter by then, as it refers to this object.
    Frame f = buildFrame(form);
    openFrame(f);
    // Without a main window the form is not run, yet it is still opened and closed, so the shared
    // state is set and released in the same way.
    if (m) ui::runForm(*m, form);
    closeFrame(f);
  }
}

}  // namespace

void registerCommands() {
  shell::Commands::instance().add(QStringLiteral("formot1"), runFormot1);
}

}  // namespace orve::books
