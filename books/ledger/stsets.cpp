/*
 * Stores sets of selection parameters: a DBF list has a row for each set, and a numbered .mem file
 * beside it holds the variables. Values travel through a second group of variables: keepSelection
 * copies the working ones into the aaa* names, writeSet saves those, and readSet restores them and
 * copies them back. SetsForm works on the personal or the common list and tidies it on closing.
 * statementSets ties this to the page: widgets into variables, then the form, then variables back
 * into widgets.
 */
#include "books/ledger/stsets.h"

#include <QCloseEvent>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "books/ledger/formot1.h"
#include "books/ledger/levels.h"
#include "books/ledger/selpanel.h"
#include "platform/core/paths.h"
#include "platform/mem/memfile.h"
#include "platform/ui/browse.h"
#include "platform/ui/forms.h"
#include "platform/ui/interaction.h"
#include "shell/areas.h"
#include "shell/roles.h"
#include "shell/state.h"

namespace orve::books::stsets {

// Each pair is the saved name and the working variable. Saved names must begin with aaa, since
// writeSet and readSet select by that pattern and would pass over another name. The length 32 is
// repeated in the loop of readSet, so both must change together.
const Kept kKept[32] = {
    {"aaand", "rnd"},         {"aaarasdd", "rrasdd"},   {"aaarasd", "rrasd"},     {"aaaist", "rist"},
    {"aaacst", "rcst"},       {"aaacstv", "rcstv"},     {"aaast", "rst"},         {"aaanode", "rnode"},
    {"aaaiskld", "iskld"},    {"aaaiskli", "iskli"},    {"aaaisklr", "isklr"},    {"aaaop1", "op1"},
    {"aaaop2", "op2"},        {"aaaop3", "op3"},        {"aaacs", "cs"},          {"aaacr", "cr"},
    {"aaacd1", "cd1"},        {"aaaci", "ci"},          {"aaack", "ck"},          {"aaacsv", "csv"},
    {"aaacs8", "cs8"},        {"aaauslorg", "uslorg"},  {"aaanrkrn", "nrkrn"},    {"aaanrgrup", "nrgrup"},
    {"aaanrnrs", "nrnrs"},    {"aaanrnomb", "nrnomb"},  {"aaanrkorg", "nrkorg"},  {"aaanrnrs1", "nrnrs1"},
    {"aaanrnomb1", "nrnomb1"}, {"aaacadm1", "cadm1"},   {"aaaradm1", "radm1"},    {"aaacheck5value", "check5value"},
};

namespace {

const QString kTable = QStringLiteral("VEDSP.DBF");

void copyVar(const char* from, const char* to) {
  VarStore& s = VarStore::global();
  const QString f = QString::fromLatin1(from), t = QString::fromLatin1(to);
  // A variable that does not exist leaves the target with its earlier value.
  if (std::optional<Value> v = s.find(f)) s.set(t, *v);
}

QString keptPattern() { return QStringLiteral("aaa*"); }

}  // namespace

std::vector<DbfField> listFields() {
  // ensureList takes a table with at least four fields as up to date, so adding a field here means
  // raising that threshold as well.
  return {DbfField::I(QStringLiteral("vednom")), DbfField::C(QStringLiteral("vednd"), 12),
          DbfField::C(QStringLiteral("vedpri"), 100), DbfField::C(QStringLiteral("maket"), 20)};
}

QString listFolder(List list) {
  return paths::resolve(list == List::Common ? shell::puth.get() : shell::dfoxus.get());
}

QString listPath(List list) { return QDir(listFolder(list)).filePath(kTable); }

// Number 7 gives vedsp7.mem. The number in vednom is what links a row to its file, so two rows
// must not share one.
QString setFile(const QString& folder, int n) { return QDir(folder).filePath(QStringLiteral("vedsp%1.mem").arg(n)); }

void ensureList(const QString& path) {
  if (!QFile::exists(path)) {
    DbfTable::create(path, listFields());
    return;
  }
  struct Row {
    std::vector<std::pair<QString, Value>> values;
    bool deleted = false;
  };
  // The old rows are held in memory with their deletion marks, because the table has to be closed
  // before the exclusive hold and the rename below.
  std::vector<Row> rows;
  {
    auto t = DbfTable::open(path, OpenMode::Shared);
    if (t->fieldCount() >= 4) return;
    t->scan([&](const DbfRecord& r) {
      Row row;
      for (int i = 0; i < t->fieldCount(); ++i) row.values.emplace_back(t->field(i).name, r.get(i));
      row.deleted = r.deleted();
      rows.push_back(std::move(row));
      return true;
    });
  }
  // The new layout is written beside the old one and renamed over it, rows appended by name.
  const QString fresh = path + QStringLiteral(".new");
  // A rebuild that was broken off may have left this file behind.
  QFile::remove(fresh);
  ExclusiveHold hold(path);
  {
    auto t = DbfTable::create(fresh, listFields());
    for (const Row& r : rows) {
      DbfRecord n = t->blank();
      // Values go over by field name, so fields new to the layout stay blank and old ones no
      // longer in it are dropped.
      for (const auto& [name, value] : r.values)
        if (t->fieldIndex(name) >= 0) n.set(name, value);
      n.setDeleted(r.deleted);
      t->append(n);
    }
    // Flushed before the rename, so that the list's name does not come to stand for a half-written
    // table.
    t->sync();
  }
  // std::rename replaces an existing file on POSIX systems, while QFile::rename refuses to.
  if (std::rename(QFile::encodeName(fresh).constData(), QFile::encodeName(path).constData()) != 0)
    throw Error(QStringLiteral("Не удалось перестроить список ведомостей %1").arg(path));
}

bool mayChange(List list) { return list == List::Personal || shell::roles::beginsAdmin(shell::grparol.get()); }

void keepSelection() {
  for (const Kept& k : kKept) copyVar(k.variable, k.kept);
}

// Saves the aaa* copies, not the working variables, so the set holds the selection as the last
// keepSelection took it.
void writeSet(const QString& file) { saveMem(file, keptPattern()); }

bool readSet(const QString& file) {
  if (!QFile::exists(file)) return false;
  // On false the working variables are untouched; they change only in the loop below, after the
  // file has been restored.
  if (!restoreMem(file, keptPattern())) return false;
  for (int i = 31; i >= 0; --i) copyVar(kKept[i].kept, kKept[i].variable);
  return true;
}

// Marked rows count as well, since their numbers may still belong to files until the list is
// tidied. Rows 1, 3 and a deleted 7 give 8; an empty list gives 1.
int nextNumber(DbfTable& list) {
  const int f = list.requireField(QStringLiteral("vednom"));
  int top = 0;
  list.scan([&](const DbfRecord& r) {
    top = std::max(top, static_cast<int>(r.number(f).toInt64()));
    return true;
  });
  return top + 1;
}

bool tidyList(const QString& path) {
  const QString folder = QFileInfo(path).absolutePath();
  bool marked = false;
  {
    auto t = DbfTable::open(path, OpenMode::Shared);
    const int f = t->requireField(QStringLiteral("vednom"));
    for (uint32_t i = 1; i <= t->recordCount(); ++i) {
      const DbfRecord r = t->read(i);
      const QString file = setFile(folder, static_cast<int>(r.number(f).toInt64()));
      // A row whose parameters were never saved has no file and is dropped here: add row 4, close
      // without saving, and with no vedsp4.mem in the folder the row is marked.
      if (!r.deleted() && !QFile::exists(file)) t->setDeleted(i, true);
      if (t->isDeleted(i)) {
        // Reached by rows the user marked and by those marked just above; for an absent file the
        // call merely returns false.
        QFile::remove(file);
        marked = true;
      }
    }
  }
  if (!marked) return false;
  try {
    // Packing needs exclusive access, so the shared handle above is closed first. If the list is
    // in use elsewhere, the rows stay marked and the next tidying finds them again.
    auto t = DbfTable::open(path, OpenMode::Exclusive);
    t->pack();
    return true;
  } catch (const FileInUse&) {
    return false;  // packed by a later closing
  }
}

// ---------------------------------------------------------------- the form

SetsForm::SetsForm(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("fff"));
  setModal(true);
  auto* l = new QVBoxLayout(this);
  op = ui::optionGroup(this, QStringLiteral("Op"), {QStringLiteral("Локальная станция"), QStringLiteral("База данных")}, Qt::Horizontal);
  // Set before the signal is connected, so it does not open a list; statementSets calls openList
  // itself.
  op->setValue(2);
  l->addWidget(op);
  grid = ui::grid(this, QStringLiteral("Grid1"));
  l->addWidget(grid, 1);
  auto* b = new QHBoxLayout;
  addButton = ui::button(this, QStringLiteral("Command1"), QStringLiteral("Добавить"), [this] { add(); });
  chooseButton = ui::button(this, QStringLiteral("Command2"), QStringLiteral("Выбор"), [this] { choose(); });
  saveButton = ui::button(this, QStringLiteral("Command3"), QStringLiteral("Запись"), [this] { save(); });
  deleteButton = ui::button(this, QStringLiteral("Command4"), QStringLiteral("Удалить"), [this] { remove(); });
  addButton->setToolTip(QStringLiteral("Добавить строку"));
  chooseButton->setToolTip(QStringLiteral("Выбор параметров расчёта ведомости"));
  saveButton->setToolTip(QStringLiteral("Запись параметров"));
  deleteButton->setToolTip(QStringLiteral("Удалить ведомость"));
  for (QPushButton* x : {addButton, chooseButton, saveButton, deleteButton}) b->addWidget(x);
  l->addLayout(b);
  resize(720, 420);
  connect(op, &ui::OptionGroup::valueChanged, this, [this] {
    closeList();
    openList();
  });
  struct Focus : QObject {
    SetsForm* f;
    explicit Focus(SetsForm* s) : QObject(s), f(s) {}
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::FocusIn) f->enterGrid();
      if (e->type() == QEvent::FocusOut) f->leaveGrid();
      // False lets the grid handle the event too; the filter only observes.
      return false;
    }
  };
  gridFocus_ = new Focus(this);
  grid->installEventFilter(gridFocus_);
}

SetsForm::~SetsForm() {
  // The grid still loses the focus when the form is taken down, after this form is gone.
  delete gridFocus_;
  // Covers a form destroyed without having gone through closeEvent or choose.
  if (!finished_) finish();
}

List SetsForm::list() const { return op->value() == 1 ? List::Personal : List::Common; }

// The order follows the dependencies: the grid uses the model, and the model refers to the table.
void SetsForm::closeList() {
  grid->setModel(nullptr);
  model_.reset();
  table_.reset();
}

void SetsForm::openList() {
  // Zero means the grid has not lost the focus since this list was opened; choose, save and remove
  // refuse until leaveGrid sets another value.
  acg1_ = 0;
  const List which = list();
  setWindowTitle(which == List::Common ? QStringLiteral("Общий список ведомостей.") : QStringLiteral("Личный список ведомостей."));
  changeable_ = mayChange(which);
  path_ = listPath(which);
  ensureList(path_);
  // An exclusion flag of 1 clears the options that go with it. This must precede keepSelection, so
  // that a saved set holds the cleared values.
  if (iskld.get() == 1) cd1 = 0;
  if (iskli.get() == 1) ci = 0;
  if (isklr.get() == 1) {
    cr = 0;
    cs = 0;
    csv = 0;
    cs8 = 0;
  }
  keepSelection();
  table_ = DbfTable::open(path_, changeable_ ? OpenMode::Shared : OpenMode::ReadOnly);
  const QString account = rnd.get();
  // An empty list gets row 1 for the current account, so there is a row to save to. If it is not
  // saved and no vedsp1.mem exists, tidyList drops it again on closing.
  if (changeable_ && table_->recordCount() == 0 && !account.trimmed().isEmpty()) {
    DbfRecord r = table_->blank();
    r.set(QStringLiteral("vednom"), 1);
    r.set(QStringLiteral("vednd"), account.left(12));
    r.set(QStringLiteral("vedpri"), shell::zag.get().trimmed());
    table_->append(r);
  }
  ui::BrowseSpec spec;
  spec.name = QStringLiteral("vedsp");
  spec.readOnly = !changeable_;
  spec.allowAppend = false;
  spec.showDeleted = changeable_;
  const std::pair<const char*, const char*> columns[] = {
      {"vednom", "№"}, {"vednd", "Счёт"}, {"vedpri", "Примечания"}, {"maket", "Карточка по счёту"}};
  for (const auto& [field, header] : columns) {
    ui::BrowseColumn c;
    c.field = QString::fromLatin1(field);
    c.header = QString::fromUtf8(header);
    c.readOnly = c.field == QLatin1String("vednom") || c.field == QLatin1String("vednd");
    if (c.field == QLatin1String("vedpri")) c.width = 40;
    if (c.field == QLatin1String("maket")) c.width = 18;
    spec.columns.push_back(c);
  }
  model_ = std::make_unique<ui::BrowseModel>(*table_, spec);
  grid->setModel(model_.get());
  // setModel gives the grid a new selection model, so the connection has to be made after it, at
  // each opening.
  connect(grid->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { rowChanged(); });
  if (model_->rowCount() > 0) grid->setCurrentIndex(model_->index(0, 0));
  const bool any = changeable_ && !account.trimmed().isEmpty();
  addButton->setEnabled(any);
  saveButton->setEnabled(any);
  deleteButton->setEnabled(changeable_);
  // Narrows the save button, enabled above for any non-empty account, to the case where the
  // current row belongs to that account.
  rowChanged();
}

void SetsForm::enterGrid() {}

void SetsForm::leaveGrid() {
  const QModelIndex i = grid->currentIndex();
  // Counted from 1, and 1 when there is no current cell, so the result is never the 0 that means
  // "not visited".
  acg1_ = (i.isValid() ? i.column() : 0) + 1;
}

void SetsForm::rowChanged() {
  if (!model_) return;
  const QModelIndex i = grid->currentIndex();
  bool same = false;
  if (i.isValid()) {
    const DbfRecord r = model_->record(i.row());
    // vednd holds 12 characters, so only the first 12 of the account are compared. An empty
    // account matches nothing, not even a row with an empty vednd.
    same = r.text(r.table()->requireField(QStringLiteral("vednd"))).trimmed() == rnd.get().left(12).trimmed() &&
           !rnd.get().trimmed().isEmpty();
  }
  saveButton->setEnabled(changeable_ && same);
}

void SetsForm::add() {
  if (!changeable_ || !table_) return;
  const int n = nextNumber(*table_);
  // The limit is on the number, not on the count of rows: a list whose single row is number 99
  // gives n = 100 and is refused.
  if (n > 99) {
    ui::interaction().message(QString::fromUtf8(kFull));
    return;
  }
  DbfRecord r = table_->blank();
  r.set(QStringLiteral("vednom"), n);
  r.set(QStringLiteral("vednd"), rnd.get().left(12));
  r.set(QStringLiteral("vedpri"), shell::zag.get().trimmed());
  const uint32_t recno = table_->append(r);
  // The model has to take in the appended record before rowOf can find it. Column 2, made current
  // below, is the note, the first column the user may edit.
  model_->reload();
  const int row = model_->rowOf(recno);
  if (row >= 0) grid->setCurrentIndex(model_->index(row, 2));
  grid->setFocus();
  rowChanged();
}

namespace {

int numberOf(const DbfRecord& r) { return static_cast<int>(r.number(r.table()->requireField(QStringLiteral("vednom"))).toInt64()); }

}  // namespace

void SetsForm::choose() {
  if (acg1_ == 0 || !grid->currentIndex().isValid()) {
    ui::interaction().wait(QString::fromUtf8(kNotChosen));
    return;
  }
  const DbfRecord r = model_->record(grid->currentIndex().row());
  // The record is used before finish, which closes the table. If the set cannot be read, the form
  // still closes, but karta and chosen_ stay as they were.
  if (readSet(setFile(QFileInfo(path_).absolutePath(), numberOf(r)))) {
    karta = r.text(r.table()->requireField(QStringLiteral("maket")));
    chosen_ = true;
  }
  finish();
  accept();
}

void SetsForm::save() {
  if (acg1_ == 0 || !grid->currentIndex().isValid()) {
    ui::interaction().wait(QString::fromUtf8(kNotChosen));
    return;
  }
  if (!changeable_) return;
  const DbfRecord r = model_->record(grid->currentIndex().row());
  // Writes the copies taken by openList, under the number of the current row.
  writeSet(setFile(QFileInfo(path_).absolutePath(), numberOf(r)));
}

void SetsForm::remove() {
  if (acg1_ == 0 || !grid->currentIndex().isValid()) {
    ui::interaction().wait(QString::fromUtf8(kNotChosen));
    return;
  }
  if (!changeable_) return;
  const int row = grid->currentIndex().row();
  // A toggle: a second press takes the mark off. The set file is removed only by tidyList on
  // closing, so until then the choice can be undone.
  model_->setDeleted(row, !model_->isDeleted(row));
}

// Reached from choose, closeEvent, statementSets and the destructor; finished_ lets only the first
// call act. The list is closed before tidyList, or the form's own open table would stand in the
// way of the exclusive packing. Only the list shown last is tidied.
void SetsForm::finish() {
  if (finished_) return;
  finished_ = true;
  const bool tidy = changeable_ && !path_.isEmpty();
  closeList();
  if (tidy) tidyList(path_);
}

void SetsForm::closeEvent(QCloseEvent* e) {
  finish();
  QDialog::closeEvent(e);
}

void statementSets(const Frame& f) {
  // openList copies op1, op2 and op3 into the kept variables, so the widgets' values must be
  // stored before the form opens.
  op1 = page1Options(f, QStringLiteral("Optiongroup1"))->value();
  op3 = f.optiongroup3->value();
  op2 = page1Options(f, QStringLiteral("Optiongroup2"))->value();
  // add puts the trimmed zag into the note, so this blank makes new rows start with an empty one.
  shell::zag = QStringLiteral(" ");
  deriveExclusions(f, codesel::ExpenseBoxes::SectionOnly);
  {
    SetsForm form(f.form);
    form.openList();
    if (showSets) showSets(form);
    else form.exec();
    form.finish();
  }
  // A chosen set may have replaced the variables, so the widgets are brought in line with them;
  // the level display and the panel follow, once these values are in place.
  page1Options(f, QStringLiteral("Optiongroup1"))->setValue(op1.get());
  f.optiongroup3->setValue(op3.get());
  {
    ui::OptionGroup* g2 = page1Options(f, QStringLiteral("Optiongroup2"));
    g2->setValue(op2.get());
  }
  showLevels(f);
  if (SelectionPanel* p = panelOf(f)) p->refresh();
}

}  // namespace orve::books::stsets
