/*
 * Shows the import descriptions of one table as an editable grid, maintains that table and starts
 * an import through a callable plugged in with `setImportRun`. Opening runs in a fixed order:
 * saved options, upkeep of the table, drop-down lists from the classifiers, the grid, then the
 * saved layout. The grid, its model and the open table stay together for the life of the form, and
 * the methods that use the model first check that it exists, since a table that can't be opened
 * leaves the form without one. `nastr_id` follows the current row and tells the editor which
 * description to open. Options and layout go to two separate memory files.
 */
#include "import/for_impv.h"

#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <algorithm>

#include "import/editors.h"
#include "import/fields.h"
#include "import/keywords.h"
#include "platform/core/codepage.h"
#include "platform/core/error.h"
#include "platform/core/paths.h"
#include "platform/dbf/journal.h"
#include "platform/mem/memfile.h"
#include "platform/ui/interaction.h"
#include "platform/ui/mainwindow.h"
#include "shell/commands.h"
#include "shell/formclasses.h"
#include "shell/state.h"
#include "shell/toolbar.h"

namespace orve::import {

namespace {

// The mask selects the variables that are read and written, so a value stored under a name without
// this prefix falls outside the layout.
const QString kLayoutPrefix = QStringLiteral("s_for_impv_*");
const QString kOptions = QStringLiteral("mtusputexp,mtusch3,mtusch4");
const QString kArenda = QStringLiteral("аренда");

// A static inside the function is built on first use, so `setImportRun` may be called during
// start-up, whatever the order in which files initialise their globals.
ImportRun& importRun() {
  static ImportRun r;
  return r;
}

// Characters `from` to `to` of a text, counted from 1.
QString chars(const QString& s, int from, int to) { return s.mid(from - 1, to - from + 1); }

// The database folder is read from the shell state on each call, so a change of folder takes
// effect with the next table opened.
QString databaseTable(const char* name) {
  return paths::resolveIn(paths::resolve(paths::withSlash(shell::puth.get().trimmed())), QString::fromLatin1(name));
}

// Visits the rows of a classifier not marked deleted, fields by name.
void eachRow(DbfTable& t, const std::function<void(const std::function<QString(const char*)>&)>& f) {
  // Returning true keeps the scan going. A field the table lacks reads as empty text, so callers
  // need no check of the structure.
  t.scan([&](const DbfRecord& r) {
    if (r.deleted()) return true;
    f([&](const char* name) { return rtrim(textOf(r, fieldOf(t, name))); });
    return true;
  });
}

// A variable that is absent or not a number gives `otherwise`, so a file with unexpected types
// can't break the opening of the form.
int numberIn(const VarStore& s, const QString& name, int otherwise) {
  if (!s.has(name)) return otherwise;
  const Value v = s.get(name);
  return v.isNumber() ? int(v.number().toInt64()) : otherwise;
}

// Numbers are accepted as well as logicals: 0 is false and another number is true.
bool logicalIn(const VarStore& s, const QString& name, bool otherwise) {
  if (!s.has(name)) return otherwise;
  const Value v = s.get(name);
  if (v.isLogical()) return v.logical();
  if (v.isNumber()) return v.number().toInt64() != 0;
  return otherwise;
}

// Takes a widget out of whichever layout under `l` holds it.
void takeOut(QLayout* l, QWidget* w) {
  // `indexOf` sees only the direct items of a layout, hence the descent into nested layouts below.
  if (l->indexOf(w) >= 0) {
    l->removeWidget(w);
    return;
  }
  for (int i = 0; i < l->count(); ++i)
    if (QLayout* child = l->itemAt(i)->layout()) takeOut(child, w);
}

// The cell editor of the grid: the drop-down columns get the shell's grid combo box, which
// writes the chosen entry into the field of its column; every other column edits as a browse.
class ListDelegate : public ui::BrowseDelegate {
 public:
  // The keys of `lists` are column numbers of the model, which don't change when the user drags
  // columns about.
  ListDelegate(ui::BrowseView* view, std::map<int, QStringList> lists)
      : ui::BrowseDelegate(view), view_(view), lists_(std::move(lists)) {}

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const auto it = lists_.find(index.column());
    if (it == lists_.end()) return ui::BrowseDelegate::createEditor(parent, option, index);
    // This path doesn't go through the base class's `createEditor`, so the model is told here that
    // the row is being edited.
    if (auto* m = qobject_cast<ui::BrowseModel*>(view_->model())) m->beginCellEdit(index.row());
    auto* c = new shell::mycombobox(parent, QStringLiteral("list%1").arg(index.column()), it->second);
    c->placeIn(view_, index.column());
    return c;
  }
  void setEditorData(QWidget* editor, const QModelIndex& index) const override {
    if (auto* c = qobject_cast<shell::mycombobox*>(editor)) {
      // Trailing blanks are cut before the search. A stored value that isn't in the list gives -1,
      // and the box opens with nothing chosen rather than with a wrong entry.
      c->setCurrentIndex(c->findText(rtrim(index.data(Qt::EditRole).toString())));
      return;
    }
    ui::BrowseDelegate::setEditorData(editor, index);
  }
  void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
    // The combo box wrote its choice when it was made.
    if (qobject_cast<shell::mycombobox*>(editor)) return;
    ui::BrowseDelegate::setModelData(editor, model, index);
  }

 protected:
  bool eventFilter(QObject* editor, QEvent* event) override {
    // Skips the browse delegate's own key and focus handling for a combo box and goes straight to
    // Qt's standard filter.
    if (qobject_cast<shell::mycombobox*>(editor)) return QStyledItemDelegate::eventFilter(editor, event);
    return ui::BrowseDelegate::eventFilter(editor, event);
  }

 private:
  ui::BrowseView* view_;
  std::map<int, QStringList> lists_;
};

struct GridColumn {
  const char* field;
  const char* header;
  int width;  // designed width in average characters
};

}  // namespace

// Hands back the previous callable so that a caller can put it back afterwards. An empty one makes
// `importprog` show a message instead of importing.
ImportRun setImportRun(ImportRun run) {
  ImportRun before = importRun();
  importRun() = std::move(run);
  return before;
}

// Sorting has to come first, because `std::unique` removes only equal neighbours.
QStringList distinctSorted(QStringList entries) {
  std::sort(entries.begin(), entries.end(), [](const QString& a, const QString& b) { return compareText(a, b) < 0; });
  entries.erase(std::unique(entries.begin(), entries.end()), entries.end());
  return entries;
}

// Takes the codes with "120" in characters 18 to 20 and something other than "000" in characters 1
// to 3: "90211105012040000120" is kept, "00011105012040000120" is not. A code too short to reach
// character 18 fails the first test.
QStringList revenueCodes(DbfTable& tsp2n) {
  QStringList out;
  eachRow(tsp2n, [&](const auto& f) {
    const QString rasd = f("rasd");
    if (chars(rasd, 18, 20) == QStringLiteral("120") && chars(rasd, 1, 3) != QStringLiteral("000")) out << rasd;
  });
  return distinctSorted(out);
}

// Selects rows by the same test on `rasd` as `revenueCodes` but returns their `dkd`; a change to
// the test there belongs here too, or the two lists will describe different rows.
QStringList additionalCodes(DbfTable& tsp2n) {
  QStringList out;
  eachRow(tsp2n, [&](const auto& f) {
    const QString rasd = f("rasd");
    if (chars(rasd, 18, 20) == QStringLiteral("120") && chars(rasd, 1, 3) != QStringLiteral("000")) out << f("dkd");
  });
  return distinctSorted(out);
}

// Looks at both sides of each entry, so one row can give two patterns. An account counts when its
// second character is "2"; characters 7 to 9 are replaced by zeros and the tenth is kept:
// "1205215601" becomes "1205210001".
QStringList accountPatterns(DbfTable& tsp4) {
  QStringList out;
  eachRow(tsp4, [&](const auto& f) {
    for (const char* side : {"nd", "nk"}) {
      const QString a = f(side);
      if (chars(a, 2, 2) == QStringLiteral("2")) out << chars(a, 1, 6) + QStringLiteral("000") + chars(a, 10, 10);
    }
  });
  return distinctSorted(out);
}

// Builds pairs "debit credit" in which stars stand for the characters left open. Outside a
// district each side keeps its first six characters, and 7 to 9 only if they are "510" on the
// debit or "610" on the credit: "120111510" with "120521660" gives "120111510 120521***".
QStringList correspondencePatterns(DbfTable& tsp4, bool district) {
  const QString stars = QStringLiteral("***");
  if (!district) {
    QStringList out;
    eachRow(tsp4, [&](const auto& f) {
      const QString nd = f("nd"), nk = f("nk");
      const bool d510 = chars(nd, 7, 9) == QStringLiteral("510"), k610 = chars(nk, 7, 9) == QStringLiteral("610");
      // A row with both endings is left out altogether; just one of them is enough to keep its
      // three digits in the pattern.
      if (d510 && k610) return;
      out << chars(nd, 1, 6) + (d510 ? QStringLiteral("510") : stars) + QLatin1Char(' ') + chars(nk, 1, 6) +
                 (k610 ? QStringLiteral("610") : stars);
    });
    return distinctSorted(out);
  }
  QStringList lease, plain, transfers, returns;
  eachRow(tsp4, [&](const auto& f) {
    const QString nd = f("nd"), nk = f("nk"), vo = f("vo");
    // This first test ignores case and the next one doesn't, so a row with "Аренда" in capitalised
    // form goes into the lease group and also on to the groups below, while "аренда" stops after
    // the lease group.
    if (vo.contains(kArenda, Qt::CaseInsensitive)) lease << chars(nd, 1, 9) + QLatin1Char(' ') + chars(nk, 1, 9);
    // The other groups test the word in small letters only, as the classifier writes it.
    if (vo.contains(kArenda, Qt::CaseSensitive)) return;
    const QString d78 = chars(nd, 7, 8), k78 = chars(nk, 7, 8);
    // Only these two pairs of digits on the debit, and the two below on the credit, keep
    // characters 7 to 9. For "120521560" with "140110120" the debit has "56" and stays whole, the
    // credit has "12" and is starred: "120521560 140110***".
    const bool dKeep = d78 == QStringLiteral("56") || d78 == QStringLiteral("83");
    const bool kKeep = k78 == QStringLiteral("66") || k78 == QStringLiteral("73");
    plain << chars(nd, 1, 6) + (dKeep ? chars(nd, 7, 9) : stars) + QLatin1Char(' ') + chars(nk, 1, 6) +
                 (kKeep ? chars(nk, 7, 9) : stars);
    // These tests look for the digits anywhere in the account, and a row that passes has already
    // given a plain pattern too. "121002510" with "120551660" adds "121002*** 1205*****".
    if (nd.contains(QStringLiteral("21002")) && nk.contains(QStringLiteral("205")))
      transfers << chars(nd, 1, 6) + QStringLiteral("*** ") + chars(nk, 1, 4) + QStringLiteral("*****");
    // The mirror case leaves the debit open after four characters: "120551560" with "140141151"
    // adds "1205***** 140141***".
    if (nd.contains(QStringLiteral("205")) && nk.contains(QStringLiteral("40141")))
      returns << chars(nd, 1, 4) + QStringLiteral("***** ") + chars(nk, 1, 6) + stars;
  });
  // Each group is sorted and freed of duplicates by itself, so the groups keep their order in the
  // drop-down and the same pattern may appear in two of them.
  return distinctSorted(lease) + distinctSorted(plain) + distinctSorted(transfers) + distinctSorted(returns);
}

// Creates a missing table, or rewrites one that has too few fields, rows marked deleted or rows
// with a blank type. False means only that another user holds the table and the upkeep has to
// wait; other errors are thrown to the caller.
bool prepareDescriptions(const QString& path) {
  if (!QFileInfo::exists(path)) {
    ensureTable(path, xlSetvFields());
    return true;
  }
  bool due = false;
  {
    // The check needs only shared access, so a table in order is never locked against others. The
    // enclosing block closes this handle before the exclusive open below, which it would otherwise
    // stand in the way of.
    auto t = DbfTable::open(path, OpenMode::Shared);
    due = t->fieldCount() < int(xlSetvFields().size());
    const int ft = fieldOf(*t, "tipf");
    t->scan([&](const DbfRecord& r) {
      due = due || r.deleted() || (ft >= 0 && textOf(r, ft).trimmed().isEmpty());
      // Stops at the first row that calls for a rewrite.
      return !due;
    });
  }
  if (!due) return true;
  std::unique_ptr<DbfTable> old;
  try {
    old = DbfTable::open(path, OpenMode::Exclusive);
  } catch (const FileInUse&) {
    return false;
  }
  // Counted anew, since another station may have changed the table between the shared and the
  // exclusive open.
  const bool rebuild = old->fieldCount() < int(xlSetvFields().size());
  const std::vector<DbfField> fields = rebuild ? xlSetvFields() : old->fields();
  const int fi = fieldOf(*old, "ident");
  replaceWhole(path, aside(path), fields, [&](DbfTable& t) {
    std::vector<int> from;
    // `from[k]` is the place in the old table of field `k` of the new one, or -1 if the old table
    // lacks it; such a field keeps its blank value.
    for (const DbfField& f : fields) from.push_back(old->fieldIndex(f.name));
    const int ft = fieldOf(t, "tipf");
    old->scan([&](const DbfRecord& r) {
      // Rows without a number are dropped only when the structure is rebuilt; a mere clean-up
      // keeps them.
      if (r.deleted() || (rebuild && numberOf(r, fi) == 0)) return true;
      DbfRecord n = t.blank();
      for (size_t k = 0; k < from.size(); ++k)
        if (from[k] >= 0) n.set(int(k), r.get(from[k]));
      // A blank type becomes "Excel". This also ends the condition that made the rewrite due, so
      // the next opening doesn't repeat it.
      if (ft >= 0 && n.text(ft).trimmed().isEmpty()) n.set(ft, QStringLiteral("Excel"));
      t.append(n);
      return true;
    });
  });
  return true;
}

// The file is named after the last folder of the path and lies inside that folder: "C:\DATA\BASE\"
// gives "C:\DATA\BASE\BASE1.mem". An empty path gives an empty name, which the callers take as "no
// options file".
QString optionsFile() {
  QString parent = shell::puth01.get().trimmed();
  while (parent.endsWith(QLatin1Char('\\')) || parent.endsWith(QLatin1Char('/'))) parent.chop(1);
  if (parent.isEmpty()) return QString();
  // Either slash may separate the folders. With none, `cut` is -1 and the whole text is the name.
  const int cut = std::max(parent.lastIndexOf(QLatin1Char('\\')), parent.lastIndexOf(QLatin1Char('/')));
  const QString name = parent.mid(cut + 1) + QStringLiteral("1.mem");
  return paths::withSlash(shell::puth01.get().trimmed()) + name;
}

ForImpv::ForImpv(const QString& memalias_, const QString& outalias_)
    : FormImp(QStringLiteral("for_impv"), QStringLiteral("Импорт данных формата  Excel, Word."), memalias_, outalias_,
              QStringLiteral("file")) {
  // The editor is held in a replaceable callable, so the buttons can be used with another editor
  // in its place.
  openEditor = [](int number, const QString& type, const QString& kodf) { x_setv(number, type, kodf, editorKeywords()); };
  // The cast is unchecked: the base form has to be laid out by a grid, to which rows 5 to 7 are
  // added below.
  auto* g = static_cast<QGridLayout*>(QWidget::layout());
  for (QWidget* w : {static_cast<QWidget*>(vid), static_cast<QWidget*>(obzor_com), static_cast<QWidget*>(obzor_arj_txt)})
    w->hide();
  // Runs before this form creates widgets of its own, so just the labels of the base form are
  // hidden.
  for (QLabel* l : findChildren<QLabel*>()) l->hide();

  // The type filter offers the two kinds of source this form reads.
  disconnect(Combo1, nullptr, this, nullptr);
  Combo1->clear();
  Combo1->addItems({QStringLiteral("Word"), QStringLiteral("Excel")});
  Combo1->setCurrentIndex(-1);
  Combo1->setToolTip(QStringLiteral("Тип формы. ДвЩелМыши -отменить выбор"));
  // `activated` comes only from a choice by the user, not from `setCurrentIndex`; code that sets
  // the box has to call `applyFilter` itself. Index 0 is passed on as position 1.
  connect(Combo1, qOverload<int>(&QComboBox::activated), this, [this](int i) { applyFilter(i + 1); });
  // Removes the click handlers connected with the button itself as receiver. Without this, the
  // base form's action would run along with the one connected below.
  for (QPushButton* b : {add_but, edit_but, del_but}) disconnect(b, &QPushButton::clicked, b, nullptr);
  connect(add_but, &QPushButton::clicked, this, [this] { addForm(); });
  connect(edit_but, &QPushButton::clicked, this, [this] { editForm(); });
  connect(del_but, &QPushButton::clicked, this, [this] { deleteForm(); });
  add_but->setToolTip(QStringLiteral("Добавить форму"));
  edit_but->setToolTip(QStringLiteral("Корректировать форму. ДвЩелМыши по номеру."));
  del_but->setToolTip(QStringLiteral("Удалить форму"));

  Bcust = new shell::bccommandbutton(QStringLiteral("Bcust"), QStringLiteral("bcbasbutton"), this);
  Bcust->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
  Bcust->setToolTip(QStringLiteral("Запись текущих установок"));
  Bcust->onClick = [this] { saveLayout(); };
  Bcust->onRightClick = [this] { eraseLayout(); };

  Check1 = ui::checkBox(this, QStringLiteral("Check1"), QStringLiteral("Просмотр исходных данных"), false);
  Check2 = ui::checkBox(this, QStringLiteral("Check2"), QStringLiteral("Предварительный просмотр"), false);
  Check3 = ui::checkBox(this, QStringLiteral("Check3"), QStringLiteral("Вкл. 2 проводки"), false);
  Check4 = ui::checkBox(this, QStringLiteral("Check4"), QStringLiteral("Наименование орг. из кода ГРБС трансферта"), false);

  grid = new ui::BrowseView(this);
  grid->setObjectName(QStringLiteral("grid"));
  grid->horizontalHeader()->setDefaultAlignment(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter | int(Qt::TextWordWrap)));
  grid->horizontalHeader()->setFixedHeight(2 * grid->fontMetrics().height() + 8);
  // A double click on the number or the name edits the description; elsewhere it edits the cell.
  grid->setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::EditKeyPressed |
                        QAbstractItemView::SelectedClicked);
  connect(grid, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& i) {
    if (i.column() <= 1)
      editForm();
    else
      grid->edit(i);
  });
  path_txt->installEventFilter(this);

  // The grid over the form's width, the controls in a row along the bottom edge.
  for (QWidget* w : std::initializer_list<QWidget*>{path_txt, imp_fil, add_but, edit_but, del_but, Combo1, Command2})
    takeOut(g, w);
  auto* bottom = new QHBoxLayout;
  bottom->setSpacing(4);
  for (QWidget* w : std::initializer_list<QWidget*>{add_but, edit_but, del_but, Bcust, Combo1, Command2, imp_fil})
    bottom->addWidget(w);
  bottom->addWidget(path_txt, 1);
  auto* checks = new QHBoxLayout;
  for (QCheckBox* c : {Check1, Check2, Check3, Check4}) checks->addWidget(c);
  checks->addStretch(1);
  g->addWidget(grid, 5, 0, 1, 6);
  g->addLayout(bottom, 6, 0, 1, 6);
  g->addLayout(checks, 7, 0, 1, 6);
  g->setRowStretch(5, 1);
  setMinimumWidth(760);
  resize(900, 420);
  // Comes last because it fills the controls and the grid created above.
  opening();
}

ForImpv::~ForImpv() {
  destroy();
  // The grid goes before the model it shows, and the model before the table it was built on.
  // Another order would leave one of them pointing at a destroyed object.
  delete grid;
  model_.reset();
  table_.reset();
}

QString ForImpv::layoutPath() const {
  return paths::withSlash(shell::dfoxus.get().trimmed()) + QStringLiteral("for_impv.mem");
}

// Gives the fields in the order of the model, whatever order the columns have been dragged into on
// screen.
QStringList ForImpv::columnFields() const {
  QStringList out;
  if (model_)
    for (const ui::BrowseColumn& c : model_->columns()) out << c.field;
  return out;
}

void ForImpv::opening() {
  try {
    // A failure here is reported and the form still opens.
    mas_bas();
  } catch (const Error& e) {
    ui::interaction().message(e.message());
  }
  VarStore opts;
  // Defaults are set before the file is read, so each option has a value even if the file is
  // absent or holds only some of them.
  opts.set(QStringLiteral("mtusputexp"), QString());
  opts.set(QStringLiteral("mtusch3"), false);
  opts.set(QStringLiteral("mtusch4"), false);
  const QString options = optionsFile();
  if (!options.isEmpty()) {
    try {
      restoreMem(options, kOptions, opts);
    } catch (const Error&) {
      // A damaged file: the defaults stand.
    }
  }
  path_txt->setText(opts.get(QStringLiteral("mtusputexp")).text());
  Check3->setChecked(logicalIn(opts, QStringLiteral("mtusch3"), false));
  Check4->setChecked(logicalIn(opts, QStringLiteral("mtusch4"), false));
  // A box the kind of budget does not use keeps the value it was given.
  const bool district = shell::vidbud.get().trimmed() == QStringLiteral("2");
  Check3->setEnabled(district);
  Check4->setEnabled(district);

  const QString path = setvPath();
  try {
    // Has to run before `buildGrid`, whose open table would block the exclusive access needed for
    // a rewrite.
    if (!prepareDescriptions(path))
      ui::interaction().message(QStringLiteral("Таблица описаний %1 открыта на другой станции: удаление помеченных строк и "
                                               "перестройка таблицы выполнятся при следующем открытии.")
                                    .arg(path));
  } catch (const Error& e) {
    ui::interaction().message(e.message());
  }
  // The lists must be ready before the grid, which hands them to its cell editor, and the columns
  // must exist before `restoreLayout` sets their widths and order.
  readLists();
  buildGrid();
  restoreLayout();
  // Until now moves of the current row were ignored, so the selections made while building and
  // filtering the grid did not touch `nastr_id`.
  tracking_ = true;
}

void ForImpv::readLists() {
  // A classifier that is missing or can't be opened just leaves its list out, and the column is
  // then edited as plain text.
  const auto read = [](const char* name, const std::function<void(DbfTable&)>& f) {
    const QString path = databaseTable(name);
    if (!QFileInfo::exists(path)) return;
    try {
      auto t = DbfTable::open(path, OpenMode::Shared);
      f(*t);
    } catch (const Error& e) {
      ui::interaction().message(e.message());
    }
  };
  lists_[QStringLiteral("tipf")] = {QStringLiteral("Word"), QStringLiteral("Excel")};
  lists_[QStringLiteral("period")] = {QStringLiteral("за дату"), QStringLiteral("за месяц"), QStringLiteral("с начала года")};
  lists_[QStringLiteral("dproc")] = {QString(), QStringLiteral("Plat_rtf(1)")};
  read("tsp2n.dbf", [&](DbfTable& t) {
    lists_[QStringLiteral("kodbk")] = revenueCodes(t);
    lists_[QStringLiteral("dkd")] = additionalCodes(t);
  });
  // Only one of the lists `chet` and `ndnk` is filled. `buildGrid` picks its last column by the
  // same test, and the two have to agree or that column loses its drop-down.
  const bool balances = shell::mgrbrw.get().trimmed().toLower() == QStringLiteral("kgf2");
  const bool district = shell::vidbud.get().trimmed() == QStringLiteral("2");
  read("tsp4.dbf", [&](DbfTable& t) {
    if (balances)
      lists_[QStringLiteral("chet")] = accountPatterns(t);
    else
      lists_[QStringLiteral("ndnk")] = correspondencePatterns(t, district);
  });
}

void ForImpv::buildGrid() {
  try {
    // On failure `model_` stays empty, which is the state the other methods test for.
    table_ = DbfTable::open(setvPath(), OpenMode::Shared);
  } catch (const Error& e) {
    ui::interaction().message(e.message());
    return;
  }
  const QString krn = shell::vvvkrn.get().trimmed();
  const bool lease = krn == QStringLiteral("1032") || krn == QStringLiteral("1035");
  const bool balances = shell::mgrbrw.get().trimmed().toLower() == QStringLiteral("kgf2");
  std::vector<GridColumn> columns{{"ident", "№", 4},          {"vid", "Наименование документа", 32},
                                  {"tipf", "Тип документа", 11}, {"kodf", "Код формы", 13},
                                  {"period", "Период записи", 13}, {"dproc", "Процедура", 12}};
  if (lease) {
    columns.push_back({"dat1", "Дата начала", 12});
    columns.push_back({"dat2", "Дата окончания", 12});
  }
  columns.push_back({"kodbk", "Код доходов", 22});
  columns.push_back({"dkd", "Доп. класс. доxодов", 12});
  columns.push_back(balances ? GridColumn{"chet", "Код счета", 12} : GridColumn{"ndnk", "Корреспонденция", 21});
  std::vector<int> widths;
  ui::BrowseSpec spec;
  spec.name = QStringLiteral("for_impv");
  spec.allowAppend = false;
  std::map<int, QStringList> lists;
  for (const GridColumn& c : columns) {
    const QString field = QString::fromLatin1(c.field);
    // A table whose upkeep had to wait shows the fields it has.
    if (table_->fieldIndex(field) < 0) continue;
    ui::BrowseColumn b;
    b.field = field;
    b.header = QString::fromUtf8(c.header);
    // The number links a description to its column map in xl_compv.dbf, so changing it in the grid
    // would cut the map off.
    b.readOnly = field == QStringLiteral("ident");
    widths.push_back(c.width);
    const auto it = lists_.find(field);
    // The size before the push is the number the column is about to get. Fields skipped above
    // therefore don't shift the lists: with all fields present, `kodbk` is column 6, or 8 when the
    // two date columns are shown.
    if (it != lists_.end()) lists[int(spec.columns.size())] = it->second;
    spec.columns.push_back(b);
  }
  // The model works on `*table_` itself, so the table must stay open as long as the model lives.
  model_ = std::make_unique<ui::BrowseModel>(*table_, spec);
  grid->setModel(model_.get());
  grid->setItemDelegate(new ListDelegate(grid, lists));
  const int ch = grid->fontMetrics().averageCharWidth();
  for (size_t c = 0; c < widths.size(); ++c) grid->setColumnWidth(int(c), widths[c] * ch + 8);
  // The view gets its selection model from `setModel`, so this connection can only be made after
  // it.
  connect(grid->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] {
    if (tracking_) rowMoved();
  });
  if (model_->rowCount() > 0) grid->setCurrentIndex(model_->index(0, 0));
}

QString ForImpv::currentText(const char* field) const {
  if (!model_ || !grid->currentIndex().isValid()) return QString();
  const DbfRecord r = model_->record(grid->currentIndex().row());
  return textOf(r, fieldOf(model_->table(), field)).trimmed();
}

// With no current row the number falls to 0, which the editor takes as a new description.
void ForImpv::rowMoved() {
  if (!model_ || !grid->currentIndex().isValid()) {
    nastr_id = 0;
    return;
  }
  nastr_id = numberOf(model_->record(grid->currentIndex().row()), fieldOf(model_->table(), "ident"));
}

// Position 1 is Word and 2 is Excel; another value removes the filter. The type is compared
// exactly, apart from surrounding blanks.
void ForImpv::applyFilter(int position) {
  if (!model_) return;
  if (position == 1 || position == 2) {
    const QString type = position == 1 ? QStringLiteral("Word") : QStringLiteral("Excel");
    const int ft = fieldOf(model_->table(), "tipf");
    model_->setFilter([type, ft](const DbfRecord& r) { return textOf(r, ft).trimmed() == type; });
  } else {
    model_->setFilter(nullptr);
  }
  // Puts the cursor on the first row that passes the filter. If there is none, the current row is
  // left to the model and the view.
  if (model_->rowCount() > 0) grid->setCurrentIndex(model_->index(0, 0));
}

void ForImpv::addForm() {
  if (Combo1->currentIndex() < 0) {
    ui::interaction().message(QStringLiteral("Выберите тип документа из списка в левом нижнем углу"), QStringLiteral("Прерывание"));
    return;
  }
  QString type = currentText("tipf");
  // The type of the current row goes first; the choice in the box serves when there is no row or
  // its type is blank.
  if (type.isEmpty()) type = Combo1->currentText();
  openEditor(0, type, currentText("kodf"));
  // The editor stores its changes in the files itself, so the rows have to be read again to show
  // them.
  if (model_) model_->reload();
  grid->setFocus();
}

void ForImpv::editForm() {
  openEditor(nastr_id, currentText("tipf"), currentText("kodf"));
  if (model_) model_->reload();
  grid->setFocus();
}

void ForImpv::deleteForm() {
  const QModelIndex at = grid->currentIndex();
  if (!model_ || !at.isValid()) {
    grid->setFocus();
    return;
  }
  // The row is copied before the question is asked, so the name shown and the number used below
  // belong to the same description.
  const DbfRecord row = model_->record(at.row());
  const QString name = rtrim(textOf(row, fieldOf(model_->table(), "vid")));
  if (ui::interaction().ask({QStringLiteral("Удалить настройки отчета '") + name + QStringLiteral("'?"), QString(),
                             ui::Buttons::YesNo}) == ui::Answer::Yes) {
    // The map of the row being deleted, whatever `nastr_id` says: a description numbered later
    // would otherwise inherit it.
    const int ident = numberOf(row, fieldOf(model_->table(), "ident"));
    try {
      const QString comp = nversTable(QStringLiteral("xl_compv.dbf"));
      // Number 0 marks an unnumbered description; without this check, its deletion would also take
      // the map rows whose `set_id` is 0.
      if (ident != 0 && QFileInfo::exists(comp)) {
        auto c = DbfTable::open(comp, OpenMode::Shared);
        const int fs = fieldOf(*c, "set_id");
        writeUnderFileLock(*c, [&] {
          // Record numbers are gathered first and marked afterwards, so the scan isn't disturbed
          // by writes to the table it is reading.
          std::vector<uint32_t> rows;
          c->scan([&](const DbfRecord& r) {
            if (!r.deleted() && numberOf(r, fs) == ident) rows.push_back(r.recno());
            return true;
          });
          for (uint32_t recno : rows) c->setDeleted(recno, true);
        });
      }
      // The description is marked after its map. If the map step throws, the description stays in
      // the grid and the deletion can be repeated.
      writeUnderFileLock(*table_, [&] { model_->setDeleted(at.row(), true); });
      nastr_id = 0;
    } catch (const Error& e) {
      ui::interaction().message(e.message());
    }
  }
  grid->setFocus();
}

void ForImpv::saveLayout() {
  VarStore mem;
  try {
    // Starts from what the file already holds, so layout variables that this method doesn't set
    // survive the saving.
    restoreMem(layoutPath(), kLayoutPrefix, mem);
  } catch (const Error&) {
    // A damaged file is replaced by this form's values.
  }
  const auto put = [&](const QString& name, const Value& v) { mem.set(QStringLiteral("s_for_impv_") + name, v); };
  put(QStringLiteral("path_txt"), path_txt->text());
  // Stored as false whatever the box shows, in keeping with `restoreLayout`, which always clears
  // it.
  put(QStringLiteral("check1"), false);
  put(QStringLiteral("check2"), Check2->isChecked());
  // Counted from 1, with 0 for no choice, as `applyFilter` expects.
  put(QStringLiteral("combo1"), Combo1->currentIndex() + 1);
  put(QStringLiteral("headerheight"), grid->horizontalHeader()->height());
  put(QStringLiteral("thisformwidth"), width());
  put(QStringLiteral("thisformheight"), height());
  if (model_)
    for (int c = 0; c < model_->columnCount(); ++c) {
      // The number in the name is the column of the model, the value its place on screen, both
      // from 1. If the first column was dragged to third place, `column1order` is 3.
      put(QStringLiteral("column%1order").arg(c + 1), grid->horizontalHeader()->visualIndex(c) + 1);
      put(QStringLiteral("column%1width").arg(c + 1), grid->columnWidth(c));
    }
  try {
    saveMem(layoutPath(), kLayoutPrefix, mem);
  } catch (const Error& e) {
    ui::interaction().message(e.message());
    return;
  }
  ui::interaction().wait(QStringLiteral("Выполнено сохранение параметров для выбора по умолчанию"), 2, true);
}

// Removes only the file. The form on screen keeps its present layout, and the next opening uses
// the designed one.
void ForImpv::eraseLayout() {
  const QString real = paths::resolve(layoutPath());
  if (!QFileInfo::exists(real)) return;
  if (!QFile::remove(real)) {
    ui::interaction().message(QStringLiteral("Не удалось удалить файл ") + real);
    return;
  }
  ui::interaction().wait(QStringLiteral(" Удалён файл ") + real, 2, true);
}

void ForImpv::restoreLayout() {
  VarStore mem;
  try {
    if (!restoreMem(layoutPath(), kLayoutPrefix, mem)) return;
  } catch (const Error&) {
    return;
  }
  const auto name = [](const QString& n) { return QStringLiteral("s_for_impv_") + n; };
  // Zero stands for "not stored" here and for the sizes below, so the designed value remains.
  const int header = numberIn(mem, name(QStringLiteral("headerheight")), 0);
  if (header > 0) grid->horizontalHeader()->setFixedHeight(header);
  const int w = numberIn(mem, name(QStringLiteral("thisformwidth")), 0), h = numberIn(mem, name(QStringLiteral("thisformheight")), 0);
  if (w > 0 && h > 0) resize(w, h);
  const int position = numberIn(mem, name(QStringLiteral("combo1")), 0);
  Combo1->setCurrentIndex(position == 1 || position == 2 ? position - 1 : -1);
  // Setting the box from code doesn't fire `activated`, so the filter is applied by hand.
  if (position == 1 || position == 2) applyFilter(position);
  // Runs after the options were read, so a path saved with the layout replaces the one from the
  // options file unless it is blank.
  if (mem.has(name(QStringLiteral("path_txt")))) {
    const QString saved = mem.get(name(QStringLiteral("path_txt"))).text();
    if (!saved.trimmed().isEmpty()) path_txt->setText(saved);
  }
  // Viewing the source is chosen anew for every import.
  Check1->setChecked(false);
  Check2->setChecked(logicalIn(mem, name(QStringLiteral("check2")), Check2->isChecked()));
  if (!model_) return;
  std::vector<std::pair<int, int>> order;  // position, column
  for (int c = 0; c < model_->columnCount(); ++c) {
    const int width = numberIn(mem, name(QStringLiteral("column%1width").arg(c + 1)), 0);
    if (width > 0) grid->setColumnWidth(c, width);
    const int pos = numberIn(mem, name(QStringLiteral("column%1order").arg(c + 1)), 0);
    // A position outside the present columns is ignored, as can happen when the layout was saved
    // with a different set of them.
    if (pos >= 1 && pos <= model_->columnCount()) order.push_back({pos - 1, c});
  }
  std::sort(order.begin(), order.end());
  QHeaderView* hv = grid->horizontalHeader();
  // Columns are placed from left to right, so a later move comes from further right and can't
  // shift those already placed. With stored orders 3, 1, 2 the second column moves to the front,
  // then the third behind it, and the first ends up last.
  for (const auto& [pos, c] : order) hv->moveSection(hv->visualIndex(c), pos);
}

bool ForImpv::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonDblClick) {
    if (watched == Combo1) {
      // As the box doesn't report a change made from code, the filter is lifted explicitly.
      // Returning true keeps the double click from the widget's own handling.
      Combo1->setCurrentIndex(-1);
      applyFilter(0);
      return true;
    }
    if (watched == path_txt) {
      path_txt->clear();
      return true;
    }
  }
  return FormImp::eventFilter(watched, event);
}

void ForImpv::importprog() {
  if (!importRun()) {
    ui::interaction().message(QStringLiteral("Импорт по описанию не подключён."));
    return;
  }
  try {
    // The callable gets the whole form and reads its settings from there. Errors of type `Error`
    // end in a message and leave the form open for another try.
    importRun()(*this);
  } catch (const Error& e) {
    ui::interaction().message(e.message());
  }
}

void ForImpv::saveSettings() {
  const QString options = optionsFile();
  if (options.isEmpty()) return;
  VarStore opts;
  opts.set(QStringLiteral("mtusputexp"), path_txt->text());
  opts.set(QStringLiteral("mtusch3"), Check3->isChecked());
  // A disabled box is written too. It still holds the value read at opening, so a kind of budget
  // that doesn't use it won't wipe the setting.
  opts.set(QStringLiteral("mtusch4"), Check4->isChecked());
  try {
    saveMem(options, kOptions, opts);
  } catch (const Error& e) {
    ui::interaction().message(e.message());
  }
}

void for_impv(const QString& memalias, const QString& outalias) {
  ForImpv form(memalias, outalias);
  // Without a main window the form is built and destroyed again without being shown.
  if (ui::MainWindow* m = ui::programWindow()) ui::runForm(*m, form);
}

void registerForImpv() {
  shell::Commands::instance().add(QStringLiteral("for_impv"), [](const shell::CommandArgs& a) {
    // Missing arguments are replaced one by one: a call with a single argument still gets "q_vip"
    // as the second.
    for_impv(a.size() > 0 ? a[0].text() : QStringLiteral("path_vip"), a.size() > 1 ? a[1].text() : QStringLiteral("q_vip"));
  });
}

}  // namespace orve::import
