/*
 * Runs three corrections from buttons: it collects rows from the database tables, shows them in a
 * browse and hands the result to the functions of corrections.h that rewrite the tables. The two
 * lists with a choice live in a work table in a file; a picker opened over a list writes the
 * chosen value into that table, and the click handler learns of it by reading the file back after
 * the list closes. Pickers find their list through the name "pbs" and its title, and the shell's
 * variables for the current browse and its choice key are switched for the picker and restored
 * afterwards. Database writes go through one wrapper that turns failures into messages.
 */
#include "statement/corrections_panel.h"

#include <QFile>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/core/codepage.h"
#include "platform/core/error.h"
#include "platform/core/paths.h"
#include "platform/ui/browse.h"
#include "platform/ui/forms.h"
#include "platform/ui/interaction.h"
#include "platform/ui/keys.h"
#include "platform/ui/mainwindow.h"
#include "refdata/klassif.h"
#include "shell/brwtoolbar.h"
#include "shell/browsekit.h"
#include "shell/state.h"
#include "statement/corrections.h"
#include "statement/opening.h"
#include "statement/paydocs.h"

namespace orve::statement::corrections {

namespace {

QString u(const char* s) { return QString::fromUtf8(s); }

constexpr const char* kList = "pbs";
constexpr const char* kPicker = "mmtsp11";
constexpr const char* kCodesFile = "qpbs.dbf";
constexpr const char* kOrgsFile = "qpbs1.dbf";

QString workFile(const QString& name) { return paths::resolveIn(paths::resolve(shell::dfoxus.get()), name); }

// Returns true when the action must stop, having already told the user. The click handlers and
// both pickers call it before anything else, so callers just return.
bool refused() {
  if (allowed(shell::grparol.get())) return false;
  ui::interaction().message(u(kAccessDenied), QString(), ui::Icon::Warning);
  return true;
}

void busy() { ui::interaction().message(u(kBusy), QString(), ui::Icon::Warning); }

// Runs a rewrite: a table held by another workstation (a statement being stored) and any other
// failure are told, and nothing of the pass stays.
bool rewrite(const std::function<void()>& write) {
  // The order of the handlers matters: Cancelled derives from Error, so it has to be caught before
  // the general handler or a cancelled pass would be shown as a critical failure. The result is
  // true only when `write` ran to its end, and callers use it to decide whether to go on.
  try {
    write();
    return true;
  } catch (const FileInUse&) {
    busy();
  } catch (const Cancelled& e) {
    ui::interaction().wait(e.message(), 2, false);
  } catch (const Error& e) {
    ui::interaction().message(e.text(), QString(), ui::Icon::Critical);
  }
  return false;
}

// Columns are read-only unless the caller passes false; the administrator column of the
// organisation list is the one that does.
ui::BrowseColumn column(const QString& field, const QString& header, int width = 0, bool readOnly = true) {
  ui::BrowseColumn c;
  c.field = field;
  c.header = header;
  c.width = width;
  c.readOnly = readOnly;
  return c;
}

// The record tool bar of a list or picker: exit, filter and (unless `noChoice`) the choice
// button, whose press runs `otkrdoku`.
shell::bcbrwtoolbar* toolBar(ui::MainWindow* main, bool choice) {
  auto* bar = new shell::bcbrwtoolbar(main);
  for (const char* n : {"bcappebutton1", "bcdelebutton1", "bcctrlybutton1", "bcaltsbutton1", "bcprintbutton1", "bcsavebutton1",
                        "bcexlbutton1"})
    bar->hide(QString::fromLatin1(n));
  bar->show(QStringLiteral("bcexibutton1"));
  bar->show(QStringLiteral("bcfilterbutton1"));
  bar->show(QStringLiteral("bcctrlwbutton1"), choice);
  bar->dock();
  bar->buttonrefresh();
  return bar;
}

// Shows `w` under the kit with its tool bar; the bindings go with the window. A picker borrows
// the list's tool bar, which stays with the list.
void run(ui::MainWindow* main, ui::BrowseWindow& w, shell::bcbrwtoolbar* bar, bool ownBar = true) {
  // `ownBar` is false for pickers, which are armed with a bar that must outlive their window. The
  // hook is connected before the browse runs, and is looked up when the window opens, so an unset
  // hook is simply skipped.
  shell::armBrowse(w, bar, nullptr, ownBar);
  QObject::connect(&w, &ui::BrowseWindow::opened, &w, [&w] {
    if (listOpened()) listOpened()(w);
  });
  ui::runBrowse(*main, w);
}

// Shows `t` as the list "pbs" with its own tool bar and returns the key that closed it. With a
// picker, F1 (and the tool bar's choice button) runs it on the row under the cursor.
int showList(ui::MainWindow* main, DbfTable& t, const ui::BrowseSpec& spec, void (*picker)() = nullptr) {
  // The name has to be set before the window runs, because openList() finds the list by it.
  // `otkrdoku` is set only with a picker, and the callers that pass one clear it after the list
  // has closed.
  shell::mgrbrw = u(kList);
  if (picker) shell::otkrdoku = QStringLiteral("{F1}");
  shell::zag = spec.title;
  auto* bar = toolBar(main, picker != nullptr);
  ui::BrowseWindow w(t, spec);
  if (picker) w.keys().bind(QKeySequence(Qt::Key_F1), picker);
  run(main, w, bar);
  return w.endKey();
}

// The list "pbs" open now and its window, or nullptr.
ui::BrowseWindow* openList(const QString& title) {
  // Both lists with pickers carry the name "pbs", so the title tells them apart. Without that
  // check the code picker could write its fields into the organisation list's work table, whose
  // columns are different.
  shell::Browse* b = shell::browseNamed(u(kList));
  if (!b || !b->window() || b->window()->spec().title != title) return nullptr;
  return b->window();
}

// A nested picker: the list's state comes back however it ends.
struct PickerScope {
  // These initialisers run before the constructor's body, so they hold the list's values and not
  // the picker's.
  QString otkrdoku = shell::otkrdoku.get(), mgrbrw = shell::mgrbrw.get();
  PickerScope() {
    shell::mgrbrw1 = mgrbrw;
    shell::mgrbrw = u(kPicker);
    // While the picker is open, the choice button of the borrowed bar sends Ctrl+W, the key the
    // pickers take as a choice, instead of the list's F1.
    shell::otkrdoku = QStringLiteral("{ctrl+w}");
  }
  ~PickerScope() {
    shell::otkrdoku = otkrdoku;
    shell::mgrbrw = mgrbrw;
    shell::mgrbrw1 = QString();
  }
};

}  // namespace

// Returned by reference so that a caller can assign the hook; it is empty until then.
std::function<void(ui::BrowseWindow&)>& listOpened() {
  static std::function<void(ui::BrowseWindow&)> f;
  return f;
}

// ---- Expense codes ----

void codesClick() {
  if (refused()) return;
  ui::MainWindow* main = ui::programWindow();
  if (!main) return;
  std::vector<CodeRow> rows;
  try {
    // Both tables are closed at the end of this block, so `td01` is not kept open while the user
    // works in the list. The list is therefore a snapshot, and the re-coding opens `td01` afresh.
    auto td01 = DbfTable::open(databaseTable(QStringLiteral("td01")));
    auto borgkod = DbfTable::open(databaseTable(QStringLiteral("borgkod")));
    rows = codesInUse(*td01, *borgkod);
  } catch (const Error& e) {
    ui::interaction().message(e.text(), QString(), ui::Icon::Critical);
    return;
  }
  const QString path = workFile(u(kCodesFile));
  writeCodeTable(path, rows);
  int endKey = 0;
  {
    // The work table is closed at the end of this block, before the file is opened again for
    // reading and then removed.
    auto t = DbfTable::open(path, OpenMode::Exclusive);
    ui::BrowseSpec spec;
    spec.name = u(kList);
    spec.title = u(kCodesTitle);
    spec.columns = {column(QStringLiteral("rk"), QStringLiteral("Вед")), column(QStringLiteral("rasd"), QStringLiteral("РП")),
                    column(QStringLiteral("cst"), QStringLiteral("ЦСР")), column(QStringLiteral("cstv"), QStringLiteral("ВР")),
                    column(QStringLiteral("pvid"), QStringLiteral("ПВР"))};
    ui::BrowseColumn chosen;
    chosen.header = QStringLiteral("Классификатор");
    chosen.width = 28;
    chosen.readOnly = true;
    // The work table holds the code in use in fields 0 to 4, the chosen code in fields 5 to 9 and
    // `klient` in field 10. codePicker() relies on the same positions. A row without a chosen code
    // shows a blank cell.
    chosen.compute = [](const DbfRecord& r) {
      const Code c{rtrim(r.text(5)), rtrim(r.text(6)), rtrim(r.text(7)), rtrim(r.text(8)), rtrim(r.text(9))};
      return Value(c.empty() ? QString() : c.shown());
    };
    spec.columns.push_back(chosen);
    spec.columns.push_back(column(QStringLiteral("klient"), QStringLiteral("Клиент")));
    spec.readOnly = true;
    spec.allowAppend = false;
    endKey = showList(main, *t, spec, codePicker);
  }
  std::vector<CodeRow> chosen;
  // Esc leaves `chosen` empty, so the work file is still removed but no question is asked and no
  // posting changes. Any other closing key goes on to the question with the stamped rows that
  // differ.
  if (endKey != ui::key::Esc) {
    auto t = DbfTable::open(path);
    chosen = changes(readCodeTable(*t));
  }
  QFile::remove(path);
  shell::otkrdoku = QString();
  if (chosen.empty() || !ui::interaction().confirm(u(kRecodeQuestion), QString(), false)) return;
  // `td01` is opened inside the wrapped function, so a failure to open it is reported in the same
  // way as a failure to write.
  if (rewrite([&] {
        auto td01 = DbfTable::open(databaseTable(QStringLiteral("td01")));
        recode(*td01, chosen);
      }))
    ui::interaction().wait(u(kRecodeDone), 2, false);
}

void codePicker() {
  if (refused()) return;
  // With no open code list there is nothing to choose for, and the picker ends silently; this is
  // what a right click on the panel's button meets when the list is not open.
  ui::BrowseWindow* list = openList(u(kCodesTitle));
  ui::MainWindow* main = ui::programWindow();
  if (!list || !main || list->currentRow() < 0) return;
  // The record number is taken before the picker opens and stays the target of the write. `work`
  // is the list's own table, which remains open underneath the picker.
  const uint32_t recno = list->model().recnoAt(list->currentRow());
  DbfTable& work = list->model().table();
  DbfRecord row = work.read(recno);
  CodeRow current{{rtrim(row.text(0)), rtrim(row.text(1)), rtrim(row.text(2)), rtrim(row.text(3)), rtrim(row.text(4))},
                  {rtrim(row.text(5)), rtrim(row.text(6)), rtrim(row.text(7)), rtrim(row.text(8)), rtrim(row.text(9))},
                  rtrim(row.text(10))};
  std::unique_ptr<DbfTable> borgkod;
  try {
    borgkod = DbfTable::open(databaseTable(QStringLiteral("borgkod")));
  } catch (const Error& e) {
    ui::interaction().message(e.text(), QString(), ui::Icon::Critical);
    return;
  }
  // The classifier in the order of its key.
  const int rk = borgkod->requireField(QStringLiteral("rk")), rasd = borgkod->requireField(QStringLiteral("rasd")),
            cst = borgkod->requireField(QStringLiteral("cst")), cstv = borgkod->requireField(QStringLiteral("cstv")),
            pvid = borgkod->requireField(QStringLiteral("pvid"));
  std::vector<std::pair<Code, uint32_t>> entries;
  borgkod->scan([&](const DbfRecord& r) {
    if (!r.deleted())
      entries.push_back({{rtrim(r.text(rk)), rtrim(r.text(rasd)), rtrim(r.text(cst)), rtrim(r.text(cstv)), rtrim(r.text(pvid))}, r.recno()});
    return true;
  });
  // Fields are compared in turn and the first difference decides: administrator 001 with section
  // 0300 comes before administrator 002 with section 0100. Entries with equal codes keep their
  // record order.
  std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
    for (auto p : {std::pair{&a.first.rk, &b.first.rk}, {&a.first.rasd, &b.first.rasd}, {&a.first.cst, &b.first.cst},
                   {&a.first.cstv, &b.first.cstv}, {&a.first.pvid, &b.first.pvid}})
      if (const int c = compareText(*p.first, *p.second)) return c < 0;
    return false;
  });
  // Two parallel lists in the sorted order: `codes[i]` is the code of record `recnos[i]`. The
  // browse shows `recnos`, so the index returned by pickerStart() is also a row of the freshly
  // opened window.
  std::vector<Code> codes;
  std::vector<uint32_t> recnos;
  for (const auto& e : entries) {
    codes.push_back(e.first);
    recnos.push_back(e.second);
  }
  ui::BrowseSpec spec;
  spec.name = u(kPicker);
  spec.title = u(kPickerTitle);
  spec.columns = {column(QStringLiteral("rk"), QStringLiteral("Вед")),   column(QStringLiteral("rasd"), QStringLiteral("РП")),
                  column(QStringLiteral("cst"), QStringLiteral("ЦСР")),  column(QStringLiteral("cstv"), QStringLiteral("ВР")),
                  column(QStringLiteral("pvid"), QStringLiteral("ПВР")), column(QStringLiteral("otdel"), QStringLiteral("Отдел")),
                  column(QStringLiteral("im"), QStringLiteral("Наименование"), 60)};
  spec.rows = recnos;
  spec.readOnly = true;
  spec.allowAppend = false;
  std::optional<Code> picked;
  {
    // Declared before the window, so the window is destroyed first and the list's state is
    // restored after it, also when an exception leaves the block.
    PickerScope scope;
    ui::BrowseWindow w(*borgkod, spec);
    const int start = pickerStart(codes, current.used);
    QObject::connect(&w, &ui::BrowseWindow::opened, &w, [&w, start] {
      if (start >= 0) w.setCurrent(start);
    });
    ui::chooseOnEnter(w);
    run(main, w, shell::brotlbBar(), false);
    // Only Ctrl+W with a row under the cursor counts as a choice; any other ending leaves `picked`
    // empty and the list's row as it was.
    if (w.endKey() == ui::key::CtrlW && w.currentRow() >= 0) {
      const uint32_t at = w.model().recnoAt(w.currentRow());
      // The choice is found by record number and not by its row in the window, so it does not
      // depend on the window still showing the rows in their opening positions.
      const auto it = std::find(recnos.begin(), recnos.end(), at);
      if (it != recnos.end()) picked = codes[static_cast<size_t>(it - recnos.begin())];
    }
  }
  if (!picked) return;
  // A code of another section is refused here: the text is shown and the work table is not
  // written, so the row keeps an earlier choice if it had one.
  const QString refusal = choose(current, *picked, refdata::klientStamp());
  if (!refusal.isEmpty()) {
    ui::interaction().wait(refusal, 2, false);
    return;
  }
  const QString values[] = {current.chosen.rk, current.chosen.rasd, current.chosen.cst, current.chosen.cstv, current.chosen.pvid,
                            current.klient};
  // The six values go to fields 5 to 10: f = 0 writes the chosen administrator to field 5 and f =
  // 5 writes the stamp to field 10. Fields 0 to 4, the code in use, must stay untouched because
  // the re-coding matches postings by them.
  for (int f = 0; f < 6; ++f) row.set(5 + f, Value(values[f]));
  work.write(row);
  // The row was written to the table directly, past the model, so the model has to be told that
  // its data is out of date.
  list->model().invalidate();
}

// ---- Chief administrators ----

void orgsClick() {
  if (refused()) return;
  ui::MainWindow* main = ui::programWindow();
  if (!main) return;
  // Kept as it was before the browse, to be compared with the table read back; an unchanged list
  // does not touch `bsporg1`.
  std::vector<OrgRow> before;
  try {
    auto td01 = DbfTable::open(databaseTable(QStringLiteral("td01")));
    auto org = DbfTable::open(databaseTable(QStringLiteral("bsporg1")));
    before = organisations(*td01, *org);
  } catch (const Error& e) {
    ui::interaction().message(e.text(), QString(), ui::Icon::Critical);
    return;
  }
  const QString path = workFile(u(kOrgsFile));
  writeOrgTable(path, before);
  {
    auto t = DbfTable::open(path, OpenMode::Exclusive);
    ui::BrowseSpec spec;
    spec.name = u(kList);
    spec.title = u(kOrgsTitle);
    spec.columns = {column(QStringLiteral("nrs"), QStringLiteral("Расчётный счёт")), column(QStringLiteral("nomb"), QStringLiteral("Банк")),
                    column(QStringLiteral("korg"), QStringLiteral("Наименование")), column(QStringLiteral("inn"), QStringLiteral("ИНН")),
                    column(QStringLiteral("rk"), QStringLiteral("Ведомство"), 0, false)};
    spec.allowAppend = false;
    // The closing key is not looked at, unlike in the list of codes: what the work table holds on
    // return is what counts.
    showList(main, *t, spec, chiefPicker);
  }
  std::vector<OrgRow> after;
  {
    auto t = DbfTable::open(path);
    after = readOrgTable(*t);
  }
  QFile::remove(path);
  shell::otkrdoku = QString();
  // The classifier first, however the question is answered.
  if (orgsChanged(before, after) && !rewrite([&] {
        auto org = DbfTable::open(databaseTable(QStringLiteral("bsporg1")));
        writeChiefs(*org, after);
      }))
    return;
  // Asked even when no administrator was changed, so the values already in the classifier can be
  // carried into the postings.
  if (!ui::interaction().confirm(u(kChiefsQuestion), QString(), false)) return;
  rewrite([&] {
    auto td01 = DbfTable::open(databaseTable(QStringLiteral("td01")));
    writePostingChiefs(*td01, after, shell::vvvrkr.get());
  });
}

void chiefPicker() {
  if (refused()) return;
  ui::BrowseWindow* list = openList(u(kOrgsTitle));
  ui::MainWindow* main = ui::programWindow();
  if (!list || !main || list->currentRow() < 0) return;
  const uint32_t recno = list->model().recnoAt(list->currentRow());
  std::unique_ptr<DbfTable> bsprk;
  try {
    bsprk = DbfTable::open(databaseTable(QStringLiteral("bsprk")));
  } catch (const Error& e) {
    ui::interaction().message(e.text(), QString(), ui::Icon::Critical);
    return;
  }
  ui::BrowseSpec spec;
  spec.name = u(kPicker);
  spec.title = u(kChiefsTitle);
  spec.columns = {column(QStringLiteral("rk"), QStringLiteral("ГРБС")), column(QStringLiteral("im"), QStringLiteral("Наименование"), 60)};
  spec.readOnly = true;
  spec.allowAppend = false;
  QString picked;
  // Kept apart from `picked`, since a blank administrator code is a valid choice and must not be
  // mistaken for a picker closed without one.
  bool chosen = false;
  {
    PickerScope scope;
    ui::BrowseWindow w(*bsprk, spec);
    ui::chooseOnEnter(w);
    run(main, w, shell::brotlbBar(), false);
    if (w.endKey() == ui::key::CtrlW && w.currentRow() >= 0) {
      picked = rtrim(w.model().record(w.currentRow()).text(bsprk->requireField(QStringLiteral("rk"))));
      chosen = true;
    }
  }
  if (!chosen) return;
  DbfTable& work = list->model().table();
  DbfRecord row = work.read(recno);
  // Field 4 is the administrator, the last of account, bank, name, INN and administrator.
  row.set(4, Value(picked));
  work.write(row);
  list->model().invalidate();
}

// ---- Payment documents ----

void reconcileClick() {
  if (refused()) return;
  ui::MainWindow* main = ui::programWindow();
  QString archive;
  // A path that cannot be resolved leaves `archive` empty and is then reported like an archive
  // that does not exist.
  try {
    archive = paths::resolve(paydocs::archivePath());
  } catch (const Error&) {
  }
  if (archive.isEmpty() || !QFile::exists(archive)) {
    ui::interaction().wait(u(kNoArchive), 2, false);
    return;
  }
  DocumentKeys keys;
  try {
    auto tplat = DbfTable::open(archive);
    keys = documentKeys(*tplat);
  } catch (const Error& e) {
    ui::interaction().message(e.text(), QString(), ui::Icon::Critical);
    return;
  }
  // An archive without live rows must stop here: linking first sets the links of the "П" postings
  // to 0, so a pass with no keys would only clear them.
  if (keys.rows == 0) {
    ui::interaction().wait(u(kNoData), 2, false);
    return;
  }
  // Declared outside the rewrite because the list of unlinked postings below browses this same
  // open table by record number.
  std::unique_ptr<DbfTable> td01;
  std::vector<uint32_t> unlinked;
  if (!rewrite([&] {
        td01 = DbfTable::open(databaseTable(QStringLiteral("td01")));
        unlinked = linkDocuments(*td01, keys, shell::grgod.get().toInt());
      }))
    return;
  // The linking itself is already done at this point; without a program window only the list of
  // what remained is skipped.
  if (unlinked.empty() || !main) return;
  ui::BrowseSpec spec;
  spec.name = u(kList);
  spec.title = u(kUnlinkedTitle);
  spec.columns = {column(QStringLiteral("dv"), QStringLiteral("Дата ввода")),   column(QStringLiteral("nrs"), QStringLiteral("Лицевой счет")),
                  column(QStringLiteral("nd0"), QStringLiteral("№ п/д")),       column(QStringLiteral("dd0"), QStringLiteral("Дата п/д")),
                  column(QStringLiteral("sumst"), QStringLiteral("Сумма")),     column(QStringLiteral("rk"), QStringLiteral("Вед")),
                  column(QStringLiteral("rasdr"), QStringLiteral("РП")),        column(QStringLiteral("cst"), QStringLiteral("ЦСР")),
                  column(QStringLiteral("cstv"), QStringLiteral("ВР")),         column(QStringLiteral("pvid"), QStringLiteral("ПВР")),
                  column(QStringLiteral("st"), QStringLiteral("КОСГУ")),        column(QStringLiteral("ist"), QStringLiteral("ИФДБ"))};
  spec.rows = unlinked;
  spec.readOnly = true;
  spec.allowAppend = false;
  showList(main, *td01, spec);
}

// ---- The panel ----

namespace {

class RightClick : public QObject {
 public:
  RightClick(QObject* parent, std::function<void()> f) : QObject(parent), f_(std::move(f)) {}
  bool eventFilter(QObject*, QEvent* e) override {
    // Returning true keeps the right press from reaching the button; other events go through as
    // usual. The filter is a child of its button and is deleted with it.
    if (e->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(e)->button() == Qt::RightButton) {
      f_();
      return true;
    }
    return false;
  }

 private:
  std::function<void()> f_;
};

}  // namespace

CorrectionsPanel::CorrectionsPanel(QWidget* parent) : QGroupBox(u("Корректировка архива данных"), parent) {
  setObjectName(QStringLiteral("korarh"));
  auto* lay = new QVBoxLayout(this);
  codes_ = ui::button(this, QStringLiteral("Bcvsr"), u("Ведомственная структура расходов "), [] { codesClick(); });
  orgs_ = ui::button(this, QStringLiteral("Bcvspbs"), u("Ведомственная структура ПБС"), [] { orgsClick(); });
  reconcile_ = ui::button(this, QStringLiteral("Bcsverka"), u("Сверка с платежными документами"), [] { reconcileClick(); });
  // The left button starts the list, and the right one calls the picker for a list that is already
  // open.
  codes_->installEventFilter(new RightClick(codes_, [] { codePicker(); }));
  orgs_->installEventFilter(new RightClick(orgs_, [] { chiefPicker(); }));
  for (QPushButton* b : {codes_, orgs_, reconcile_}) lay->addWidget(b);
  setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Maximum);
}

}  // namespace orve::statement::corrections
