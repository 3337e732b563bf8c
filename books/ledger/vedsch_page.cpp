/*
 * Connects the statement button of page 1 with the computations and shows their results in
 * browses. `command7Click` turns the program state and the page's controls into parameters,
 * computes, writes `q10.dbf` and shows it; `command7RightClick` does the same for the statement by
 * ministries in `q32.dbf`, from which `f1ved` opens a card in `q08.dbf`. The three go through
 * `showBrowse`, which arms the keys and the tool bar. They share the global browse state (`basa`,
 * `rbasa`, `mgrbrw`, `zag`, `otkrdoku`), so an inner browse saves it and puts it back for the
 * outer one.
 */
#include "books/ledger/vedsch_page.h"

#include <QCheckBox>
#include <QFile>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>
#include <optional>

#include "books/ledger/formot1.h"
#include "books/ledger/levels.h"
#include "books/ledger/selpanel.h"
#include "platform/core/paths.h"
#include "platform/ui/forms.h"
#include "platform/ui/interaction.h"
#include "platform/ui/keys.h"
#include "platform/ui/mainwindow.h"
#include "shell/browsekit.h"
#include "shell/brwtoolbar.h"
#include "shell/decorator.h"
#include "shell/state.h"

namespace orve::books {

namespace {

// Work tables are written and opened under `dfoxus`, while `dataFolder` gives the database folder
// that the computations read from.
QString workFile(const QString& name) { return paths::resolve(paths::joinStored(shell::dfoxus.get(), name)); }

QString dataFolder() { return paths::resolve(shell::puth.get()); }

const QKeySequence kAltF1(Qt::ALT | Qt::Key_F1), kAltF3(Qt::ALT | Qt::Key_F3), kAltS(Qt::ALT | Qt::Key_S), kF1(Qt::Key_F1);

// Unbinds until nothing is left on the key, so after this call exactly one command answers it,
// however often a browse was opened before.
void rebind(ui::KeyBindings& k, const QKeySequence& key, ui::Command c) {
  while (k.isBound(key)) k.unbind(key);
  k.bind(key, std::move(c));
}
void release(ui::KeyBindings& k, const QKeySequence& key) {
  while (k.isBound(key)) k.unbind(key);
}

// The statement by ministries as it stands while its browse is open (the card reads its opening
// rows and parameters).
struct Open {
  // Kept with the rows because a card is computed from the same parameters and statement that the
  // browse displays.
  vedmin::MinParams params;
  vedmin::MinStatement statement;
  std::vector<vedmin::MinRow> rows;  // q32 in table order
  // Set while a card is on screen; `f1ved` then refuses to open a second one.
  bool card = false;
};
// Filled by `command7RightClick` before its browse opens and emptied after it closes. Empty means
// that there is nothing for `f1ved` to open.
std::optional<Open>& openMinistries() {
  static std::optional<Open> o;
  return o;
}

// The record tool bar of these browses: exit, filter, column sum and print; the choice button
// when `choice`.
shell::bcbrwtoolbar* toolBar(ui::MainWindow& m, bool choice) {
  // Earlier bars are deleted, so a pointer to one must not be kept across this call; the key
  // commands in `showBrowse` look the bar up when pressed.
  for (shell::bcbrwtoolbar* b : m.findChildren<shell::bcbrwtoolbar*>()) delete b;
  auto* bar = new shell::bcbrwtoolbar(&m);
  for (const char* n : {"bcappebutton1", "bcdelebutton1", "bcctrlybutton1", "bcsavebutton1", "bcctrlwbutton1", "bcimpbutton1"})
    bar->hide(QString::fromLatin1(n));
  for (const char* n : {"bcexibutton1", "bcfilterbutton1", "bcaltsbutton1", "bcprintbutton1"}) bar->show(QString::fromLatin1(n));
  // Must follow the loop that hides buttons, as this one is among them.
  if (choice) bar->show(QStringLiteral("bcctrlwbutton1"));
  bar->dock();
  bar->buttonrefresh();
  return bar;
}

QCheckBox* boxOf(const Frame* f, const char* name) { return f ? page1Box(*f, QString::fromLatin1(name)) : nullptr; }
// `otherwise` is the answer when there is no frame or the page lacks the box.
bool checked(const Frame* f, const char* name, bool otherwise) {
  QCheckBox* b = boxOf(f, name);
  return b ? b->isChecked() : otherwise;
}

}  // namespace

void formTreeConditions(const Frame* f) {
  SelectionPanel* panel = f ? panelOf(*f) : nullptr;
  const bool exclude = panel && panel->check5 && panel->check5->isChecked();
  // In the codes tree, or without a panel, the exclusion concerns an account: characters 1 to 14
  // of `rnode`, after the kind. It is taken only while no codes are listed in `uisbk`, and is
  // cleared when the box is off.
  if (!panel || panel->mode() == TreeMode::Codes) {
    if (exclude && uisbk.get().trimmed().isEmpty()) uisnd = QString(rnode.get().mid(1, 14)).remove(QLatin1Char(' '));
    else if (!exclude) uisnd = QString();
  } else if (!rnode1.get().trimmed().isEmpty()) {
    // In the organisations tree the node is applied again with the current state of the exclusion
    // box, and the first tab takes the caption it returns, unless that is empty.
    const QString caption = organisationNodeClicked(rnode1.get(), exclude);
    if (f && f->pages && !caption.isEmpty()) f->pages->setTabText(0, caption);
  }
}

namespace {

// The exclusions of the codes tree, or the organisation condition formed again.
void formExclusions(const Frame* f, vedsch::StatementParams& p) {
  // Has to run first: it brings the tree's conditions up to date before they are copied into the
  // parameters.
  formTreeConditions(f);
  p.uisnd = uisnd.get().trimmed();
  p.uisbk = uisbk.get();
  p.uslorg = uslorg.get();
  // An administrator node (its condition is on the revenue codes of postings only).
  if (p.uslorg.contains(QStringLiteral("LEFT(rasdd,3)"))) {
    p.orgAdministrator = nrkrn.get().trimmed();
    p.orgExcluded = p.uslorg.startsWith(QStringLiteral(".NOT."));
  }
}

}  // namespace

// Shows `file` of the workstation folder as `spec`; returns the key that ended it. `setUp` binds
// what the browse needs beyond the kit.
int showBrowse(const QString& file, ui::BrowseSpec spec, bool choice,
               const std::function<void(ui::BrowseWindow&)>& setUp, bool ownBar, int* row, bool editable) {
  // Opened before the browse is built and destroyed after it, as the window works on this table.
  auto t = DbfTable::open(workFile(file), OpenMode::Shared);
  spec.readOnly = !editable;
  spec.allowAppend = false;
  // Set before the hook, so a run without windows leaves the same name and title in the state as a
  // real browse.
  shell::mgrbrw = spec.name;
  shell::zag = spec.title;
  if (browseHook) return browseHook(spec, *t);
  ui::MainWindow* m = ui::programWindow();
  // Without a program window the answer is Esc, which ends the repeat loop of `command7Click`.
  if (!m) return ui::key::Esc;
  // An inner browse passes `ownBar` false and works with the bar already there; a new one would
  // delete the bar of the browse beneath it.
  shell::bcbrwtoolbar* bar = ownBar ? toolBar(*m, choice) : shell::brotlbBar();
  rebind(m->keys(), kAltF1, [] {
    if (shell::bcbrwtoolbar* b = shell::brotlbBar()) b->press(QStringLiteral("bcfilterbutton1"));
  });
  rebind(m->keys(), kAltS, [] {
    if (shell::bcbrwtoolbar* b = shell::brotlbBar()) b->press(QStringLiteral("bcaltsbutton1"));
  });
  rebind(m->keys(), kAltF3, [] {
    if (shell::Browse* b = shell::currentBrowse()) b->setFilter({});
  });
  shell::armPalit();
  ui::BrowseWindow browse(*t, spec);
  if (setUp) setUp(browse);
  // `row` works both ways: a value of 0 or more places the cursor before the browse runs, and
  // afterwards it receives the row the user left.
  if (row && *row >= 0) browse.setCurrent(*row);
  shell::armBrowse(browse, bar, nullptr, ownBar);
  ui::runBrowse(*m, browse);
  if (row) *row = browse.currentRow();
  return browse.endKey();
}

void releaseKeys(bool f1) {
  // Also blanks `otkrdoku`, so a caller that wants the old value back must restore it after this
  // call.
  shell::otkrdoku = QString();
  if (ui::MainWindow* m = ui::programWindow()) {
    for (const QKeySequence& k : {kAltF1, kAltF3, kAltS}) release(m->keys(), k);
    if (f1) release(m->keys(), kF1);
  }
}

static QString amountField(const QString& name) {
  // Returns the name itself for an amount field and an empty string for others, so callers test
  // the result for emptiness.
  static const QStringList amounts{"ost0", "ost1", "debm", "krem", "debg", "kreg", "ost2", "debd", "kred"};
  return amounts.contains(name.toLower()) ? name : QString();
}

// The card's captions: the caption dictionary's, and ours for the fields it lacks.
QString cardCaption(const QString& field) {
  static const std::pair<const char*, const char*> own[] = {
      {"debd", "Сумма по дебету"}, {"kred", "Сумма по кредиту"}, {"adm", "Глава"}, {"pri", "Примечание"}};
  // A field the dictionary lacks comes back as its own name; that is the sign to look in the list
  // above.
  const QString c = shell::caption(field);
  if (c.compare(field, Qt::CaseInsensitive) != 0) return c;
  for (const auto& [n, h] : own)
    if (field.compare(QLatin1String(n), Qt::CaseInsensitive) == 0) return QString::fromUtf8(h);
  return c;
}

// The ledger of the report month is computed silently when its file is missing; the
// statement's own choices stay as they were.
void ledgerPrecondition() {
  const QString kg = ledger::ledgerPath(dataFolder(), m2.get());
  // Only the file's presence is tested: a ledger already there is used as it stands. The silent
  // run can change `op3`, `rnode` and `rnd`, which the statement is about to read, hence the
  // copies.
  if (QFile::exists(kg)) return;
  ui::interaction().wait(QString::fromUtf8(kLedgerRuns), 0, true);
  const int keptOp3 = op3.get();
  const QString keptNode = rnode.get(), keptRnd = rnd.get();
  runSilentLedger();
  op3 = keptOp3;
  rnode = keptNode;
  rnd = keptRnd;
}

vedsch::StatementParams statementParams(const Frame* f) {
  // Comes before the selection is read from the state, so that the exclusions derived from the
  // page are the ones it carries.
  if (f) deriveExclusions(*f, codesel::ExpenseBoxes::All);
  vedsch::StatementParams p;
  p.folder = dataFolder();
  p.sel = codesel::Selection::fromState();
  p.rvo = rnode.get().left(1);
  p.op1 = op1.get() == 2 ? 2 : 1;
  // The control's value also goes back into the state, so `op3` agrees with what the page shows.
  if (f && f->optiongroup3) op3 = f->optiongroup3->value();
  p.op3 = op3.get() == 2 ? 2 : 1;
  if (ui::OptionGroup* g = f ? page1Options(*f, QStringLiteral("Optiongroup2")) : nullptr) p.vorg = g->value();
  if (ui::OptionGroup* g = f ? page1Options(*f, QStringLiteral("Optiongroup4")) : nullptr)
    p.budget4 = g->value() == 1 && shell::vvvobf.get() == 1;
  if (QSpinBox* s = f && f->page1 ? f->page1->findChild<QSpinBox*>(QStringLiteral("Sp1")) : nullptr) p.sp1 = s->value();
  p.department = cadm.get() != 0;
  p.additional = cadm1.get() != 0;
  // Boxes missing from the page count as checked, here and for `Check1` below.
  p.subKind = checked(f, "Check7", true);
  if (f) p.text9 = page1Text(*f, QStringLiteral("Text9"))->text();
  p.opening = checked(f, "Check1", true);
  p.radm = radm.get();
  p.radm1 = radm1.get().trimmed();
  p.myvfo = myvfo.get().trimmed();
  p.ucheck5 = ucheck5.get();
  p.rchet1 = rchet1.get().trimmed();
  p.rnomb1 = rnomb1.get().trimmed();
  p.mypril = mypril.get();
  // A unit of 0 means that none is set and becomes 1, since amounts are divided by it.
  p.rub = Decimal::fromInt(shell::rub.get() == 0 ? 1 : shell::rub.get());
  p.sp2 = sp2.get();
  p.ndr = ndr.get();
  // Without a valid end date the report date of the ledger closes the period, so the title and the
  // report month have a date to work with.
  p.kdr = kdr.get().isValid() ? kdr.get() : ledger::reportDate(ledgerParams());
  p.m2 = m2.get();
  p.year = shell::grgod.get().toInt();
  // Fills the remaining fields from the tree. It may change the state and the caption of the first
  // tab, which `command7Click` reads after this.
  formExclusions(f, p);
  return p;
}

vedmin::MinParams ministriesParams(const Frame* f) {
  vedmin::MinParams p;
  p.folder = dataFolder();
  p.rnd = rnd.get();
  p.rrasdd = rrasdd.get();
  p.cd1 = cd1.get();
  // Takes the flag as the state holds it; unlike `statementParams`, nothing is derived from the
  // page's boxes first.
  p.iskld = iskld.get() == 1;
  p.fullDkd = f && f->check9 ? f->check9->isChecked() : true;
  p.ndr = ndr.get();
  p.kdr = kdr.get().isValid() ? kdr.get() : ledger::reportDate(ledgerParams());
  p.m2 = m2.get();
  p.year = shell::grgod.get().toInt();
  return p;
}

std::vector<ui::BrowseColumn> statementColumns(const std::vector<DbfField>& fields, const QStringList& hidden) {
  std::vector<ui::BrowseColumn> out;
  for (const DbfField& fd : fields) {
    if (hidden.contains(fd.name, Qt::CaseInsensitive)) continue;
    ui::BrowseColumn c;
    c.field = fd.name;
    c.header = shell::caption(fd.name);
    // `svf` must be set before the columns are built, as `command7Click` does, or the amounts get
    // the picture of an earlier statement.
    if (fd.type == 'N' && shell::vvvbrw.get() == 1) c.picture = svf.get();
    // Wide text such as `korg` (254) opens at 20 characters; the field itself keeps its full
    // length.
    c.width = std::min(20, int(fd.width));
    out.push_back(c);
  }
  return out;
}

bool command7Click(const Frame* f) {
  // Runs before the account is checked, so a missing ledger is computed even when the click then
  // ends with the request to choose an account.
  ledgerPrecondition();
  if (!vedsch::accountChosen(rnd.get())) {
    ui::interaction().wait(QString::fromUtf8(kChooseAccount), 0, true);
    return false;
  }
  vedsch::StatementParams p = statementParams(f);
  vedsch::Statement s;
  try {
    s = vedsch::compute(p);
    // The table keeps at least two decimals, whatever the statement was rounded to; the same
    // number has to go to `q10Fields` when the columns are built below.
    vedsch::writeQ10(workFile(QStringLiteral("q10.dbf")), s.rows, std::max(2, p.sp2));
  } catch (const Error& e) {
    ui::interaction().message(e.message());
    return false;
  }
  const QString chapter = p.radm1.isEmpty() ? QString() : QStringLiteral(" Код главы МБТ ") + p.radm1;
  const QString title = vedsch::title(p);
  svf = vedsch::amountPicture(shell::rub.get(), p.sp2, shell::razdel.get());
  iscl_exl = s.iscl_exl;
  zag2 = QString();
  zagadm1 = chapter;
  zagno = f && f->pages ? f->pages->tabText(0) : QString();
  shell::uslprint = QString();
  // The chapter stands at the end of the title, so cutting its length from the right leaves the
  // rest; `zagadm1` carries it separately.
  shell::zag1 = chapter.isEmpty() ? title : title.left(title.size() - chapter.size());
  // A non-blank `karta` adds the choice button and makes Ctrl+W lead on to the statement by
  // ministries.
  const bool set = !karta.get().trimmed().isEmpty();
  // Each pass shows the same `q10.dbf` without computing it again. Ctrl+W opens the ministries'
  // statement, and on return the account statement comes back, even if that one could not be
  // shown; another key ends the loop.
  for (;;) {
    shell::basa = QStringLiteral("q10.dbf");
    shell::rbasa = s.rbasa;
    otkrdoku = set ? QStringLiteral("Ctrl+W") : QString();
    ui::BrowseSpec spec;
    spec.name = QStringLiteral("karved");
    spec.title = title;
    spec.columns = statementColumns(vedsch::q10Fields(std::max(2, p.sp2)), s.hidden);
    const int end = showBrowse(QStringLiteral("q10.dbf"), spec, set);
    if (!set || end != ui::key::CtrlW) break;
    command7RightClick(f);
  }
  releaseKeys(false);
  if (f) {
    selectKinds(f->list3);
    refreshPage1(*f);
  }
  return true;
}

bool command7RightClick(const Frame* f) {
  // Leaves before anything is touched when the chosen account has no statement by ministries.
  if (!vedmin::applies(rnd.get())) return false;
  Open o;
  o.params = ministriesParams(f);
  try {
    o.statement = vedmin::compute(o.params);
    vedmin::writeQ32(workFile(QStringLiteral("q32.dbf")), o.statement.rows);
  } catch (const Error& e) {
    ui::interaction().message(e.message());
    return false;
  }
  // The browse reports a row number, and `f1ved` uses it as an index here, so the rows must keep
  // the order in which `writeQ32` received them.
  o.rows = o.statement.rows;
  // Saved before the first assignment below, so the statement underneath can be shown again with
  // its own table, name and title.
  const QString keptBasa = shell::basa.get(), keptRbasa = shell::rbasa.get(), keptMgrbrw = shell::mgrbrw.get(),
                keptZag = shell::zag.get(), keptOtkr = otkrdoku.get();
  openMinistries() = std::move(o);
  shell::basa = QStringLiteral("q32.dbf");
  shell::rbasa = QStringLiteral("ved00");
  otkrdoku = QStringLiteral("F1");
  ui::BrowseSpec spec;
  spec.name = QStringLiteral("karved1");
  spec.title = openMinistries()->statement.title;
  const std::pair<const char*, const char*> cols[] = {{"ndnk", "Код счета"}, {"ved", "ППП"},          {"bk", "Код БК"},
                                                      {"dkd", "ДопКлДox"},   {"ost0", "Остаток"},      {"korg", "Наименование"},
                                                      {"nrs", "Расч.счет"},  {"nomb", "N банка"}};
  for (const auto& [n, h] : cols) {
    ui::BrowseColumn c;
    c.field = QString::fromLatin1(n);
    c.header = QString::fromUtf8(h);
    if (c.field == QLatin1String("ost0")) c.picture = svf.get();
    spec.columns.push_back(c);
  }
  showBrowse(QStringLiteral("q32.dbf"), spec, true, [](ui::BrowseWindow& w) {
    // F1 is bound in the browse's own window; the command reads the column and row at the moment
    // of the key press, so the card follows the cursor.
    w.keys().bind(kF1, [&w] { f1ved(w.currentField(), w.currentRow()); });
  });
  // From here on `f1ved` finds nothing open and returns at once.
  openMinistries().reset();
  releaseKeys(true);
  // The account statement's browse state comes back for its next showing.
  shell::basa = keptBasa;
  // The restoring stands after `releaseKeys`, which would otherwise blank the `otkrdoku` put back
  // here.
  shell::rbasa = keptRbasa;
  shell::mgrbrw = keptMgrbrw;
  shell::zag = keptZag;
  otkrdoku = keptOtkr;
  return true;
}

void f1ved(const QString& column, int row) {
  // The reference stays good while the card is shown, because the store is emptied only after the
  // ministries' browse beneath it has ended.
  std::optional<Open>& o = openMinistries();
  if (!o || o->card || row < 0 || row >= int(o->rows.size())) return;
  std::optional<vedmin::Card> c;
  try {
    c = vedmin::card(o->params, o->statement, o->rows[size_t(row)], column);
  } catch (const Error& e) {
    ui::interaction().message(e.message());
    return;
  }
  // No card means that the current column has none to offer; the user is asked to choose another
  // and the statement stays as it was.
  if (!c) {
    ui::interaction().message(QString::fromUtf8(vedmin::kChooseColumn), QString());
    return;
  }
  vedmin::writeQ08(workFile(QStringLiteral("q08.dbf")), c->rows);
  const QString keptBasa = shell::basa.get(), keptRbasa = shell::rbasa.get(), keptMgrbrw = shell::mgrbrw.get(),
                keptZag = shell::zag.get();
  // Set only once a card exists, so the early returns above leave F1 working.
  o->card = true;
  shell::basa = QStringLiteral("q08.dbf");
  shell::rbasa = QStringLiteral("kart2");
  otkrdoku = QStringLiteral("Ctrl+W");
  // The statement's bar is rearranged for the card instead of being replaced, which is why
  // `showBrowse` is called with `ownBar` false.
  if (shell::bcbrwtoolbar* bar = shell::brotlbBar()) bar->showForCard();
  ui::BrowseSpec spec;
  spec.name = QStringLiteral("kar_ved");
  spec.title = c->title;
  for (const DbfField& fd : vedmin::q08Fields()) {
    ui::BrowseColumn col;
    col.field = fd.name;
    col.header = cardCaption(fd.name);
    if (fd.name == QLatin1String("korg") || fd.name == QLatin1String("pri")) col.width = 40;
    if (fd.name == QLatin1String("nrs") || fd.name == QLatin1String("bk")) col.width = 25;
    // Amounts get a fixed picture with two decimals, not `svf`, whose unit and places belong to
    // the account statement.
    if (!amountField(fd.name).isEmpty() && shell::vvvbrw.get() == 1) col.picture = QStringLiteral("999 999 999 999.99");
    spec.columns.push_back(col);
  }
  // While the card is open F1 does nothing; the statement's tool bar serves the card.
  showBrowse(QStringLiteral("q08.dbf"), spec, true, [](ui::BrowseWindow& w) { w.keys().bind(kF1, [] {}); }, false);
  // Cleared after the browse has closed, so F1 can open a card for another row.
  o->card = false;
  shell::basa = keptBasa;
  shell::rbasa = keptRbasa;
  shell::mgrbrw = keptMgrbrw;
  shell::zag = keptZag;
  // Set to F1 outright, since the browse that returns to the front is the ministries' statement,
  // where F1 opens the card.
  otkrdoku = QStringLiteral("F1");
  if (shell::bcbrwtoolbar* bar = shell::brotlbBar()) bar->show(QStringLiteral("bcctrlwbutton1"));
}

void mountStatement(const Frame& f, QWidget* parent, QVBoxLayout* buttons) {
  // The commands hold a copy of the frame, so the caller's object may go, but the widgets it
  // points to must live as long as the button does.
  QPushButton* b = ui::button(parent, QStringLiteral("Command7"), QStringLiteral("Расчёт ведомости"), [f] { command7Click(&f); });
  b->setToolTip(QString::fromUtf8(kCommand7Tip));
  // Qt emits the signal connected below only under this policy; with the default one a right click
  // would not reach `command7RightClick`.
  b->setContextMenuPolicy(Qt::CustomContextMenu);
  QObject::connect(b, &QWidget::customContextMenuRequested, b, [f] { command7RightClick(&f); });
  buttons->addWidget(b);
}

}  // namespace orve::books
