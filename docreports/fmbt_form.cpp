/*
 * Shows the memorial order in a modal dialog with two grids in the same place: the order itself,
 * and the detail rows behind the row chosen in it. The first show runs compute, which fills work
 * tables q50 and q05, opens them and puts a model over each; later computations replace both
 * tables and both models. Nearly every command works on the active column, held in acol as a
 * display position counted from 1. The detail grid is narrowed by shared variables that
 * toggleDetail sets before it reloads the model. Options and grid layout live as variables under
 * one name prefix and are kept in fmbt.mem.
 */
#include "docreports/fmbt_form.h"

#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

#include "docreports/statbrowse.h"
#include "output/gridexl.h"
#include "platform/core/codepage.h"
#include "platform/core/error.h"
#include "platform/core/paths.h"
#include "platform/mem/memfile.h"
#include "platform/ui/events.h"
#include "platform/ui/forms.h"
#include "platform/ui/interaction.h"
#include "platform/ui/mainwindow.h"
#include "shell/commands.h"
#include "shell/filttext.h"
#include "shell/state.h"
#include "statement/gridcmds.h"
#include "statement/gridfilter.h"

namespace orve::docreports::fmbt {

namespace {

// Header colour of the column the order is sorted by; the other headers get kWhite.
const QColor kMark{216, 208, 200};
const QColor kWhite{255, 255, 255};
// Prefix of each saved setting. The same prefix with an asterisk is the mask for reading and
// writing the settings file, so a setting named otherwise would not be kept.
const QString kPrefix = QStringLiteral("s_fmbt_");

QString u8(const char* s) { return QString::fromUtf8(s); }

ui::BrowseColumn field(const char* name, const char* header, bool readOnly = false) {
  ui::BrowseColumn c;
  c.field = QString::fromLatin1(name);
  c.header = u8(header);
  c.readOnly = readOnly;
  return c;
}

// The sum of both amount fields, for the computed total column that is shown when negative amounts
// are split off.
Decimal total(const DbfRecord& r) { return r.get(QStringLiteral("sumst")).number() + r.get(QStringLiteral("sumst_")).number(); }

// The value a column shows, for sorting and summing.
Value shown(const ui::BrowseColumn& c, const DbfRecord& r) { return c.compute ? c.compute(r) : r.get(c.field); }

VarStore& vars() { return VarStore::global(); }
// A variable that is missing or holds another type gives the fallback, so a caller never has to
// check the type.
int savedInt(const QString& name, int fallback) {
  if (!vars().has(name)) return fallback;
  const Value v = vars().get(name);
  return v.isNumber() ? int(v.number().toInt64()) : fallback;
}
bool savedBool(const QString& name, bool fallback) {
  if (!vars().has(name)) return fallback;
  const Value v = vars().get(name);
  return v.isLogical() ? v.logical() : fallback;
}

}  // namespace

FmbtForm::FmbtForm(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("fmbt"));
  setWindowTitle(u8(kTitle));
  setModal(true);
  resize(1100, 600);
  // The detail filter captures nothing and reads these shared variables, so values left by an
  // earlier form are cleared before this one shows any rows.
  for (Var<QString>* v : {&ndmbt, &nkmbt, &rbkd, &rbkk, &rgrbs}) *v = QString();
  // Zero means that no column has been active yet: sort, filter and sum then show a notice, and
  // toggleDetail does nothing.
  acol = 0;

  auto* layout = new QVBoxLayout(this);
  grid1_ = ui::grid(this, QStringLiteral("Grid1"));
  grid2_ = ui::grid(this, QStringLiteral("Grid2"));
  grid2_->hide();
  layout->addWidget(grid1_, 1);
  layout->addWidget(grid2_, 1);
  for (ui::BrowseView* g : {grid1_, grid2_}) {
    g->installEventFilter(this);
    g->horizontalHeader()->setDefaultAlignment(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap));
    g->horizontalHeader()->setSectionsMovable(true);
    connect(g, &QAbstractItemView::doubleClicked, this, [this, g](const QModelIndex& i) {
      if (!i.isValid()) return;
      // The clicked column is recorded before the switch because toggleDetail returns at once
      // while acol is zero. The position is the displayed one, so it follows columns the user has
      // dragged.
      acol = g->horizontalHeader()->visualIndex(i.column()) + 1;
      toggleDetail();
    });
  }

  auto* row = new QHBoxLayout;
  layout->addLayout(row);
  // Builds one button of the row. A caption makes a text button and the icon is then ignored; an
  // empty caption shows the icon. The button is returned so that a right-click action can be
  // attached.
  auto add = [&](const char* name, const char* tip, const QString& caption, QStyle::StandardPixmap icon, std::function<void()> click) {
    auto* b = new shell::bccommandbutton(QString::fromLatin1(name), QStringLiteral("bccommandbutton"), this);
    b->setToolTip(u8(tip));
    // Strong focus includes focus by clicking: pressing a button takes the focus from the grid,
    // and eventFilter then records the active column for the command to use.
    b->setFocusPolicy(Qt::StrongFocus);
    if (!caption.isEmpty()) {
      b->setText(caption);
      b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    } else {
      b->setIcon(style()->standardIcon(icon));
    }
    b->onClick = std::move(click);
    row->addWidget(b);
    return b;
  };
  add("Bcsortaz", "Сортировать активную колонку по возростанию", {}, QStyle::SP_ArrowUp, [this] { sort(false); });
  add("Bcsortza", "Сортировать активную колонку по убыванию", {}, QStyle::SP_ArrowDown, [this] { sort(true); });
  add("Bcexcel", "Сформировать очет в Excel", QStringLiteral("exl"), {}, [this] { excel(); });
  add("Bcfind", "Установить фильтр в активной колонке", {}, QStyle::SP_FileDialogContentsView, [this] { filter(); });
  add("Bcvib", "Выбрать. ДвЩелМыши по стр. таблицы", {}, QStyle::SP_DialogApplyButton, [this] { toggleDetail(); });
  auto* ust = add("Bcust", "Запомнить установки экрана. ПрКнМыши -отменить.", {}, QStyle::SP_DialogSaveButton,
                  [this] { saveSettings(); });
  ust->onRightClick = [this] { eraseSettings(); };
  add("Bcras", "Расчитать", QStringLiteral("!"), {}, [this] { compute(); });
  auto* sx = add("Bcsxem", "Сформировать очет в Excel", QStringLiteral("Схема"), {}, [this] { scheme(); });
  sx->onRightClick = [this] { scheme(); };
  add("bcsumm", "Сумма по колонке", {}, QStyle::SP_FileDialogDetailedView, [this] { sum(); });
  // Either mouse button computes the variant of the database's year.
  button(QStringLiteral("Bcras"))->onRightClick = [this] { compute(); };

  row->addSpacing(12);
  check1_ = ui::checkBox(this, QStringLiteral("Check1"), QStringLiteral("Учитывать ГРБС, АДМ"), false);
  check2_ = ui::checkBox(this, QStringLiteral("Check2"), QStringLiteral("Выделить суммы с минусом"), true);
  check3_ = ui::checkBox(this, QStringLiteral("Check3"), QStringLiteral("Включить источники"), false);
  spinner_ = ui::spinner(this, QStringLiteral("Spinner1"), 0, 20, 3);
  row->addWidget(check1_);
  row->addWidget(check2_);
  row->addWidget(check3_);
  row->addWidget(ui::label(this, QStringLiteral("Label1"), QStringLiteral("Количество знаков БК")));
  row->addWidget(spinner_);
  row->addStretch(1);
  // Runs last because the check boxes and the spinner must exist: their initial states serve as
  // the fallbacks.
  restoreOptions();
}

// The models are members and go before the base class deletes the child grids, so the grids let go
// of them first.
FmbtForm::~FmbtForm() {
  grid1_->setModel(nullptr);
  grid2_->setModel(nullptr);
}

shell::bccommandbutton* FmbtForm::button(const QString& name) const { return findChild<shell::bccommandbutton*>(name); }
// Numbers other than 1 and 2 give the third box.
QCheckBox* FmbtForm::check(int n) const { return n == 1 ? check1_ : n == 2 ? check2_ : check3_; }

QString FmbtForm::memFile() const { return QDir(shell::dfoxus.get()).filePath(QStringLiteral("fmbt.mem")); }

// Loads the saved variables and applies them to the controls. After a read error the message is
// shown and the controls still take whatever the variable store holds, or stay as they are.
void FmbtForm::restoreOptions() {
  try {
    restoreMem(memFile(), kPrefix + u'*');
  } catch (const Error& e) {
    ui::interaction().message(e.text());
  }
  check1_->setChecked(savedBool(kPrefix + QStringLiteral("check1"), check1_->isChecked()));
  check2_->setChecked(savedBool(kPrefix + QStringLiteral("check2"), check2_->isChecked()));
  check3_->setChecked(savedBool(kPrefix + QStringLiteral("check3"), check3_->isChecked()));
  // Keeps a saved number within the spinner's own range: 35 becomes 20 and -2 becomes 0.
  spinner_->setValue(std::clamp(savedInt(kPrefix + QStringLiteral("spinner1"), spinner_->value()), 0, 20));
}

// Asked for anew at each computation, so a repeated one follows a change of the current scope.
Scope FmbtForm::scope() const { return currentScope(); }

Options FmbtForm::options() const {
  Options o;
  o.check1 = check1_->isChecked();
  o.check2 = check2_->isChecked();
  o.check3 = check3_->isChecked();
  o.spinner1 = spinner_->value();
  return o;
}

void FmbtForm::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // The window is also shown again when setCloseBox changes its flags; activated_ keeps that from
  // starting another computation.
  if (!activated_) activate();
}

void FmbtForm::activate() {
  if (activated_) return;
  // Set before computing, so that a further show event during the computation does not start a
  // second one.
  activated_ = true;
  setWindowState(windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized));
  compute();
}

// Computes into a local result first: if runComputation reports failure, the order on screen and
// its tables stay untouched. Only then are the old tables released, the work files rewritten and
// the grids rebuilt. The namespace must be written out in the call, as the method's own name hides
// the free function.
void FmbtForm::compute() {
  const Scope s = scope();
  const Options o = options();
  Result r;
  if (!runComputation(QStringLiteral("Расчет мемориального ордера."), [&] { r = fmbt::compute(s, o); })) return;
  try {
    // The work files are about to be rewritten, so everything holding them is released from the
    // outside in: grids let go of models, models are destroyed, then the tables they refer to.
    // Another order would leave a model with a dangling table reference.
    grid1_->setModel(nullptr);
    grid2_->setModel(nullptr);
    model1_.reset();
    model2_.reset();
    table1_.reset();
    table2_.reset();
    writeResult(s, r);
  } catch (const Error& e) {
    ui::interaction().message(e.text(), QStringLiteral("Ошибка"), ui::Icon::Critical);
    return;
  }
  shell::rbasa = QStringLiteral("memord1");
  ++computed_;
  table1_ = DbfTable::open(workTable(s, QStringLiteral("q50")), OpenMode::Shared);
  table2_ = DbfTable::open(workTable(s, QStringLiteral("q05")), OpenMode::Shared);
  {
    ui::BrowseSpec spec;
    spec.name = QStringLiteral("Grid2");
    spec.readOnly = true;
    spec.allowAppend = false;
    spec.columns = {field("nd", "Дебет"), field("bkd", "Код"), field("nk", "Кредит"), field("bkk", "Код"),
                    field("sumst", "Сумма"), field("dv", "Дата"), field("dkd", "Доп. кл.")};
    model2_ = std::make_unique<ui::BrowseModel>(*table2_, spec);
    // The detail filter reads the chosen row's values whenever the rows are chosen anew.
    model2_->setFilter([](const DbfRecord& r) {
      const QString nd = ndmbt.get().trimmed(), nk = nkmbt.get().trimmed();
      const QString bd = rbkd.get().trimmed(), bk = rbkk.get().trimmed(), g = rgrbs.get().trimmed();
      // A blank value sets no condition, so with all five blank every row passes. Filled accounts
      // must match in full after trimming.
      if (!nd.isEmpty() && r.get(QStringLiteral("nd")).text().trimmed() != nd) return false;
      if (!nk.isEmpty() && r.get(QStringLiteral("nk")).text().trimmed() != nk) return false;
      // The order's code has to be found first at index 3 of the full code, that is, right after
      // three leading characters: "0702" accepts "0010702". The credit code below follows the same
      // rule.
      if (!bd.isEmpty() && r.get(QStringLiteral("bkd")).text().indexOf(bd) != 3) return false;
      if (!bk.isEmpty() && r.get(QStringLiteral("bkk")).text().indexOf(bk) != 3) return false;
      // The counterparty may stand in either key field, so one match among the first three
      // characters of dkd or dkd1 is enough. With "075" a row passes if either field begins with
      // 075.
      if (!g.isEmpty() && r.get(QStringLiteral("dkd")).text().left(3) != g && r.get(QStringLiteral("dkd1")).text().left(3) != g)
        return false;
      return true;
    });
    grid2_->setModel(model2_.get());
  }
  buildOrder();
  // A computation started from the detail view ends in the order view, with the close button back.
  if (detail_) {
    detail_ = false;
    grid2_->hide();
    grid1_->show();
    setCloseBox(true);
  }
}

// Builds the order's columns, model and layout over the newly opened q50. It is called from
// compute alone, so ticking the box for negative amounts changes the columns at the next
// computation: ten columns with the split, eight without.
void FmbtForm::buildOrder() {
  ui::BrowseSpec spec;
  spec.name = QStringLiteral("Grid1");
  spec.allowAppend = false;
  const bool split = table1_ && options().check2;
  spec.columns = {field("org", "ПО/АДМ", true), field("nd", "Дебет"), field("bkd", "Код"), field("nk", "Кредит"),
                  field("bkk", "Код"), field("sumst", "Сумма", true)};
  if (split) {
    spec.columns.push_back(field("sumst_", "Сумма(-)", true));
    ui::BrowseColumn t;
    t.header = QStringLiteral("Итого");
    t.readOnly = true;
    // The sum command recognises this column by exactly this text, so both places must change
    // together.
    t.source = QStringLiteral("sumst+sumst_");
    t.compute = [](const DbfRecord& r) { return Value(total(r)); };
    spec.columns.push_back(t);
  }
  spec.columns.push_back(field("grbs", "Контрагент"));
  ui::BrowseColumn note;
  note.header = QStringLiteral(" ");  // no header
  note.readOnly = true;
  // A computed column with no field behind it, so sum and filter pass it over.
  note.width = 70;
  note.source = QStringLiteral("ns+left(pri,250)");
  note.compute = [](const DbfRecord& r) {
    return Value(r.get(QStringLiteral("ns")).text() + r.get(QStringLiteral("pri")).text().left(250));
  };
  spec.columns.push_back(note);
  model1_ = std::make_unique<ui::BrowseModel>(*table1_, spec);
  grid1_->setModel(model1_.get());
  // The new model starts unfiltered and unsorted, so the remembered filter and sorted column are
  // reset with it.
  colFilter_ = {};
  sorted_ = -1;
  // Needs the model in place: the header has no sections to size or move before that.
  applyLayout();
  if (model1_->rowCount() > 0) grid1_->setCurrentIndex(model1_->index(0, 0));
}

// Applies the saved window size, column widths and column places to the order grid. It runs after
// each computation, so widths changed but not saved return to the saved ones. Zero stands for "not
// saved" and leaves the present value alone.
void FmbtForm::applyLayout() {
  try {
    if (!restoreMem(memFile(), kPrefix + u'*')) return;
  } catch (const Error& e) {
    ui::interaction().message(e.text());
    return;
  }
  QHeaderView* h = grid1_->horizontalHeader();
  if (const int hh = savedInt(kPrefix + QStringLiteral("headerheight"), 0); hh > 0) h->setFixedHeight(hh);
  const int w = savedInt(kPrefix + QStringLiteral("width"), 0), ht = savedInt(kPrefix + QStringLiteral("height"), 0);
  // The size is applied only when both dimensions were saved.
  if (w > 0 && ht > 0) resize(w, ht);
  const int n = model1_->columnCount();
  for (int c = 0; c < n; ++c)
    if (const int cw = savedInt(kPrefix + QString::number(c + 1), 0); cw > 0) grid1_->setColumnWidth(c, cw);
  // Display positions, from the first place on.
  std::vector<std::pair<int, int>> order;
  for (int c = 0; c < n; ++c)
    if (const int p = savedInt(kPrefix + QStringLiteral("o") + QString::number(c + 1), 0); p > 0) order.push_back({p, c});
  // Filling places from the left keeps those already filled in position, since each later column
  // comes from further right. For columns A, B, C saved at places 3, 1, 2 the moves give B A C,
  // then B C A, and A is already last.
  std::sort(order.begin(), order.end());
  for (const auto& [p, c] : order) {
    // Saved places count from 1, header positions from 0. A place saved with more columns is held
    // to the last one: place 10 in an eight-column grid becomes position 7.
    const int to = std::min(p - 1, n - 1);
    // The current position is asked for at each step because the earlier moves have shifted the
    // columns.
    h->moveSection(h->visualIndex(c), to);
  }
}

// Switches the title bar's close button off for the detail view and on for the order. closeEvent
// and reject apply the same rule to other ways of closing.
void FmbtForm::setCloseBox(bool enabled) {
  // Changing a window's flags hides it: shown again as it was.
  const bool shown = isVisible();
  setWindowFlag(Qt::WindowCloseButtonHint, enabled);
  if (shown) ui::showActive(*this);
}

// Turns a display position counted from 0 into the model's column, or -1 without a model or
// outside the grid. The range check matters because both grids share acol: ninth place in the
// order has no counterpart among the seven detail columns.
int FmbtForm::logicalAt(ui::BrowseView* g, int position) const {
  if (!g->model() || position < 0 || position >= g->model()->columnCount()) return -1;
  return g->horizontalHeader()->logicalIndex(position);
}

// Remembers the active column when a grid loses the focus, since a command button takes the focus
// before its action runs. The event is only observed and goes on to the base class.
bool FmbtForm::eventFilter(QObject* o, QEvent* e) {
  if (e->type() == QEvent::FocusOut && (o == grid1_ || o == grid2_)) {
    auto* g = static_cast<ui::BrowseView*>(o);
    const QModelIndex i = g->currentIndex();
    if (i.isValid()) acol = g->horizontalHeader()->visualIndex(i.column()) + 1;
  }
  return QDialog::eventFilter(o, e);
}

// Sorts the order by the active column. Using either direction on the column already sorted
// removes the sorting instead, so going from ascending to descending takes two presses.
void FmbtForm::sort(bool descending) {
  if (acol.get() == 0) {
    ui::interaction().wait(u8(kNoColumn), 0, false);
    return;
  }
  shell::mgrbrw = QStringLiteral("fmbt.grid1");
  if (!model1_) return;
  const int col = logicalAt(grid1_, acol.get() - 1);
  if (col < 0) return;
  if (col == sorted_) {
    model1_->setHeaderColours(col, kWhite, QColor());
    model1_->setOrder(std::nullopt);
    sorted_ = -1;
  } else {
    const ui::BrowseColumn& c = model1_->column(col);
    std::vector<uint32_t> recnos;
    try {
      if (!c.compute) {
        // A stored field is sorted by the common routine; a computed column has no field to name,
        // so its values are worked out record by record below.
        recnos = statement::sortOrder(*table1_, c.field, descending, QStringLiteral("q50"));
      } else {
        std::vector<std::pair<Value, uint32_t>> keyed;
        const uint32_t n = table1_->recordCount();
        // Record numbers start at 1.
        for (uint32_t r = 1; r <= n; ++r) keyed.push_back({shown(c, table1_->read(r)), r});
        // A stable sort leaves equal values in record order in both directions: 5, 7, 5 in records
        // 1 to 3 give 1, 3, 2 ascending and 2, 1, 3 descending.
        std::stable_sort(keyed.begin(), keyed.end(), [descending](const auto& a, const auto& b) {
          const int x = compareValues(a.first, b.first);
          return descending ? x > 0 : x < 0;
        });
        for (const auto& k : keyed) recnos.push_back(k.second);
      }
    } catch (const Error& e) {
      ui::interaction().message(e.text());
      return;
    }
    // Repaints all headers so that a previously sorted column loses its mark.
    for (int i = 0; i < model1_->columnCount(); ++i) model1_->setHeaderColours(i, i == col ? kMark : kWhite, QColor());
    model1_->setOrder(std::move(recnos));
    sorted_ = col;
  }
  // Goes to the first row but stays in the current column, if there is one.
  if (model1_->rowCount() > 0) grid1_->setCurrentIndex(model1_->index(0, grid1_->currentIndex().isValid() ? grid1_->currentIndex().column() : 0));
}

void FmbtForm::refilterOrder() {
  if (!model1_) return;
  if (colFilter_.empty()) {
    model1_->setFilter(nullptr);
    return;
  }
  // The model gets its own copy, so later changes to colFilter_ take effect only when this method
  // runs again.
  const shell::TableFilter f = colFilter_;
  model1_->setFilter([f](const DbfRecord& r) {
    try {
      return f.pass(r);
    } catch (const std::exception&) {
      // A row whose condition cannot be evaluated is left out, and the exception does not reach
      // the grid.
      return false;
    }
  });
}

void FmbtForm::filter() {
  if (acol.get() == 0) {
    ui::interaction().wait(u8(kNoColumn), 0, false);
    return;
  }
  shell::mgrbrw = QStringLiteral("fmbt.grid1");
  if (!model1_) return;
  const int col = logicalAt(grid1_, acol.get() - 1);
  if (col < 0) return;
  const ui::BrowseColumn& c = model1_->column(col);
  // A shown expression that names no field of the table is not filtered.
  if (c.compute || table1_->fieldIndex(c.field) < 0) return;
  shell::rfilv = c.field.toUpper();
  shell::keepFilter(colFilter_);
  // The filter command changes colFilter_ through this target; the callback hands the result to
  // the model.
  statement::ModelFilterTarget target(*model1_, this, colFilter_, [this] { refilterOrder(); });
  statement::runFilter(target);
  if (model1_->rowCount() > 0) grid1_->setCurrentIndex(model1_->index(0, colFilter_.empty() ? 0 : col));
}

// Switches between the order and its detail rows. Going in, the current row's accounts, codes and
// counterparty become the filter values; coming back, they are blanked. In both directions the
// values must be set before the reload, because the filter reads them while rows are chosen.
void FmbtForm::toggleDetail() {
  if (acol.get() == 0 || !model1_ || !model2_) return;
  if (!detail_) {
    const QModelIndex i = grid1_->currentIndex();
    if (!i.isValid()) return;
    const DbfRecord r = model1_->record(i.row());
    ndmbt = r.get(QStringLiteral("nd")).text().trimmed();
    nkmbt = r.get(QStringLiteral("nk")).text().trimmed();
    rbkd = r.get(QStringLiteral("bkd")).text().trimmed();
    rbkk = r.get(QStringLiteral("bkk")).text().trimmed();
    rgrbs = r.get(QStringLiteral("grbs")).text();
    detail_ = true;
    setCloseBox(false);
    model2_->reload();
    grid1_->hide();
    grid2_->show();
    if (model2_->rowCount() > 0) grid2_->setCurrentIndex(model2_->index(0, 0));
    grid2_->setFocus();
  } else {
    detail_ = false;
    ndmbt = QString();
    nkmbt = QString();
    // A single space counts as blank too, since the filter trims each value before testing it.
    rbkd = QStringLiteral(" ");
    rbkk = QStringLiteral(" ");
    rgrbs = QStringLiteral(" ");
    model2_->reload();
    setCloseBox(true);
    grid2_->hide();
    grid1_->show();
    grid1_->setFocus();
  }
}

// Adds up the active column of whichever grid is on view and shows the total under the column's
// header.
void FmbtForm::sum() {
  if (acol.get() == 0) {
    ui::interaction().wait(u8(kNoColumn), 0, false);
    return;
  }
  ui::BrowseView* g = detail_ ? grid2_ : grid1_;
  ui::BrowseModel* m = detail_ ? model2_.get() : model1_.get();
  shell::mgrbrw = detail_ ? QStringLiteral("fmbt.grid2") : QStringLiteral("fmbt.grid1");
  if (!m) return;
  const int col = logicalAt(g, acol.get() - 1);
  if (col < 0) return;
  const ui::BrowseColumn& c = m->column(col);
  // The total column is the one computed column accepted; any other needs a stored field of
  // numeric type. Text, dates and the note column end the command silently.
  const bool numeric = c.compute ? c.field.isEmpty() && c.source == QLatin1String("sumst+sumst_")
                                 : m->table().fieldIndex(c.field) >= 0 &&
                                       m->table().field(m->table().fieldIndex(c.field)).type == 'N';
  if (!numeric) return;
  Decimal s;
  m->forEachRow([&](int, const DbfRecord& r) {
    s += shown(c, r).number();
    return true;
  });
  // Two decimals, padded on the left to 16 characters: 100.50 and -20.25 show as 80.25 after
  // eleven spaces.
  ui::interaction().message(u8(kSumText) + s.toString(2).rightJustified(16), m->headerOf(col));
}

void FmbtForm::excel() {
  shell::mgrbrw = QStringLiteral("fmbt.grid1");
  if (!model1_) return;
  // This form's own title and every row its grid shows: a condition left by another report
  // would name fields the order lacks.
  shell::usl_exl = QString();
  shell::zag = windowTitle();
  shell::rbasa = QStringLiteral("memord1");
  std::vector<output::GridColumn> columns;
  for (int c = 0; c < model1_->columnCount(); ++c) {
    const ui::BrowseColumn& bc = model1_->column(c);
    // A computed column passes its function and an empty field name; a stored one passes its name.
    // Columns go out in the model's order, not in the places the user dragged them to.
    columns.push_back({model1_->headerOf(c), bc.compute ? QString() : bc.field, bc.compute});
  }
  std::vector<uint32_t> rows;
  // Record numbers are taken row by row from the model, so the export keeps the filter and sorting
  // in force on screen.
  for (int r = 0; r < model1_->rowCount(); ++r) rows.push_back(model1_->recnoAt(r));
  // The export command reads the snapshot's outcome from here: if nothing was written, it is not
  // started.
  if (!output::writeGridSnapshot(*table1_, columns, rows, paths::resolve(shell::dfoxus.get()))) return;
  shell::Commands::instance().run(QStringLiteral("formexl"), {}, QStringLiteral("exl"));
}

// Puts the options, window size and column layout into the variable store, then writes everything
// under the prefix to the file. If writing fails, the error is shown and the variables stay set
// for this session.
void FmbtForm::saveSettings() {
  VarStore& v = vars();
  v.set(kPrefix + QStringLiteral("check1"), Value(check1_->isChecked()));
  v.set(kPrefix + QStringLiteral("check2"), Value(check2_->isChecked()));
  v.set(kPrefix + QStringLiteral("check3"), Value(check3_->isChecked()));
  v.set(kPrefix + QStringLiteral("spinner1"), Value(spinner_->value()));
  v.set(kPrefix + QStringLiteral("headerheight"), Value(grid1_->horizontalHeader()->height()));
  v.set(kPrefix + QStringLiteral("width"), Value(width()));
  v.set(kPrefix + QStringLiteral("height"), Value(height()));
  // Old column entries are recognised by a digit or the letter o right after the prefix. A new
  // setting whose name began that way would be removed on each save.
  if (model1_) {
    // Columns not shown now (the split off) leave no stale places behind.
    for (const QString& n : v.names(kPrefix + QStringLiteral("*")))
      if (n.mid(kPrefix.size()).front().isDigit() || n.mid(kPrefix.size()).startsWith(u'o')) v.remove(n);
    const QHeaderView* h = grid1_->horizontalHeader();
    for (int c = 0; c < model1_->columnCount(); ++c) {
      // Widths are numbered by the model's column, and places use the same number after an o. The
      // first column dragged to third place keeps its width under s_fmbt_1 and the value 3 under
      // s_fmbt_o1.
      v.set(kPrefix + QString::number(c + 1), Value(grid1_->columnWidth(c)));
      v.set(kPrefix + QStringLiteral("o") + QString::number(c + 1), Value(h->visualIndex(c) + 1));
    }
  }
  try {
    saveMem(memFile(), kPrefix + u'*');
  } catch (const Error& e) {
    ui::interaction().message(e.text());
    return;
  }
  ui::interaction().wait(u8(kSaved), 0, false);
}

// Acts on the settings file; the controls and grid on screen are not altered here.
void FmbtForm::eraseSettings() {
  const QString said = statement::eraseLayout(memFile());
  if (!said.isEmpty()) ui::interaction().wait(said, 0, false);
}

// Writes the scheme table anew for the chart of the scope's year and opens it in a window of its
// own. A failure to write ends the command with a message.
void FmbtForm::scheme() {
  const Scope s = scope();
  QString path;
  try {
    path = writeScheme(s.station, fmbt::scheme(chartFrom2011(s.grgod)));
  } catch (const Error& e) {
    ui::interaction().message(e.text(), QStringLiteral("Ошибка"), ui::Icon::Critical);
    return;
  }
  auto t = DbfTable::open(path, OpenMode::Shared);
  ui::BrowseSpec spec;
  spec.name = QStringLiteral("fmbt");
  spec.title = QStringLiteral("Схема парных записей");
  spec.allowAppend = false;
  // Declared after the table, so the box and the browse window inside it are destroyed while the
  // table still exists.
  QDialog box(this);
  box.setWindowTitle(spec.title);
  box.resize(1000, 560);
  auto* l = new QVBoxLayout(&box);
  auto* w = new ui::BrowseWindow(*t, spec, &box);
  l->addWidget(w);
  connect(w, &ui::BrowseWindow::finished, &box, &QDialog::accept);
  // When showScheme is set, it receives the window in place of the modal loop.
  if (showScheme) showScheme(*w);
  else box.exec();
}

void FmbtForm::closeEvent(QCloseEvent* e) {
  // A close request in the detail view is refused; the user returns to the order first.
  if (detail_) {
    e->ignore();
    return;
  }
  QDialog::closeEvent(e);
}

// The Esc key reaches a dialog here without a close event, so the detail view has to be checked in
// this method as well.
void FmbtForm::reject() {
  // The window closes only from the order.
  if (detail_) return;
  QDialog::reject();
}

// The form lives for this call alone: it is handed to showForm when that is set, otherwise run
// modally, and destroyed on return.
void open() {
  FmbtForm form(ui::programWindow());
  if (showForm) showForm(form);
  else form.exec();
}

}  // namespace orve::docreports::fmbt
