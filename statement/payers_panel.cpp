/*
 * Keeps two read-only lists, contracts from `dog_rp` and payers from the working table `qorg1`, in
 * step with the current line of the main grid, and puts a chosen row into that line. switchOn
 * builds the tables and models when `flich` is still empty; later line moves, data changes and
 * typing run through follow, where refilter joins a base condition from filterInput with the
 * user's column filter. Buttons, double clicks and F1 call panelAction first and then work on the
 * shared work areas. Focus events record the current grid and cell in session variables such as
 * `mgrbrw`, `ali` and `acg1`. When the statement closes, the models must go before the areas they
 * read.
 */
#include "statement/payers_panel.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMouseEvent>
#include <QStyle>
#include <QVBoxLayout>

#include "platform/core/paths.h"
#include "platform/engine/cursor.h"
#include "platform/engine/tags.h"
#include "platform/ui/interaction.h"
#include "platform/ui/keys.h"
#include "refdata/mprbrw.h"
#include "shell/areas.h"
#include "shell/filttext.h"
#include "shell/formclasses.h"
#include "shell/state.h"
#include "statement/editor.h"
#include "statement/formad.h"
#include "statement/closing.h"
#include "statement/grid.h"
#include "statement/gridcmds.h"
#include "statement/gridfilter.h"
#include "statement/pages.h"

namespace orve::statement {

using namespace payers;

namespace {

// These names serve twice: as the names of the browse specs and as the values written to `mgrbrw`,
// from which currentGrid tells the two grids apart.
const QString kContracts = QString::fromLatin1(kContractsBrowse);
const QString kPayers = QString::fromLatin1(kPayersBrowse);

// The result is nullptr when no area has this alias. Callers test for it before use.
engine::Cursor* area(const char* alias) { return shell::WorkAreas::session().find(QString::fromLatin1(alias)); }

// Columns keep the order of `cols`, so index i in contractColumns() or payerColumns() is also
// column i of the model. The header colouring and the sort and filter commands index both by the
// same number.
ui::BrowseSpec panelSpec(const QString& name, const std::vector<PanelColumn>& cols) {
  ui::BrowseSpec spec;
  spec.name = name;
  spec.readOnly = true;
  spec.allowAppend = false;
  spec.showDeleted = false;
  for (const PanelColumn& c : cols) {
    ui::BrowseColumn b;
    b.field = QString::fromLatin1(c.field);
    b.header = QString::fromUtf8(c.header);
    b.readOnly = true;
    spec.columns.push_back(b);
  }
  return spec;
}

// No edit triggers are set, so a double click does not open a cell editor and is left for apply.
shell::formgrid* panelGrid(QWidget* parent, const QString& name) {
  auto* g = new shell::formgrid(parent, name, 6);
  QFont f = g->font();
  f.setPointSize(8);
  g->setFont(f);
  g->verticalHeader()->setDefaultSectionSize(17);
  g->setEditTriggers(QAbstractItemView::NoEditTriggers);
  return g;
}

}  // namespace

// The orientation is that of the bar itself: a horizontal bar lies across the frame and moves up
// and down, hence the fixed height and the vertical split cursor.
SplitterBar::SplitterBar(QWidget* parent, const QString& name, Qt::Orientation o) : QFrame(parent), o_(o) {
  setObjectName(name);
  setProperty("class", o == Qt::Horizontal ? QStringLiteral("x_splitter") : QStringLiteral("y_splitter"));
  setFrameShape(QFrame::StyledPanel);
  if (o == Qt::Horizontal) {
    setFixedHeight(thickness());
    setCursor(Qt::SplitVCursor);
  } else {
    setFixedWidth(thickness());
    setCursor(Qt::SplitHCursor);
  }
}

// The position is taken in the parent's coordinates because the bar moves under the mouse while it
// is dragged, and a position relative to the bar would shift with it. Without a `range` function
// the raw value is returned.
int SplitterBar::place(QMouseEvent* e) const {
  const QWidget* frame = parentWidget();
  const QPoint p = frame->mapFromGlobal(e->globalPosition().toPoint());
  const int v = o_ == Qt::Horizontal ? p.y() : p.x();
  return range ? clampToRange(v, range()) : v;
}

// Qt sends moves to the widget that took the press until the button is released, so the drag goes
// on when the mouse runs ahead of the bar.
void SplitterBar::mousePressEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) dragging_ = true;
}

void SplitterBar::mouseMoveEvent(QMouseEvent* e) {
  if (dragging_ && moved) moved(place(e));
}

// The last place is reported once more on release, so the final position counts even if no move
// event came just before it.
void SplitterBar::mouseReleaseEvent(QMouseEvent* e) {
  if (dragging_ && e->button() == Qt::LeftButton) {
    dragging_ = false;
    if (moved) moved(place(e));
  }
}

// `dog_pl` and `X_` are children of the form, not of the panel. Hiding the panel therefore does
// not hide them, and each place that puts the panel away must deal with them itself.
PayersPanel::PayersPanel(Formad& form) : QWidget(&form), form_(form) {
  setObjectName(QStringLiteral("Cont2"));
  dogPl_ = new QToolButton(&form);
  dogPl_->setObjectName(QStringLiteral("dog_pl"));
  dogPl_->setCheckable(true);
  dogPl_->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
  dogPl_->setToolTip(QStringLiteral("Поиск договоров и плательщиков"));
  dogPl_->setFocusPolicy(Qt::NoFocus);
  dogPl_->hide();
  // `clicked` comes only from the user, unlike `toggled`. The setChecked calls in switchOn,
  // switchOff and refresh therefore do not lead back in here.
  connect(dogPl_, &QToolButton::clicked, this, [this](bool on) {
    if (on) switchOn();
    else switchOff();
  });
  comm2_ = new QPushButton(QStringLiteral("Добавить плательщика"), this);
  comm2_->setObjectName(QStringLiteral("Comm2"));
  flich_ = new QComboBox(this);
  flich_->setObjectName(QStringLiteral("flich"));
  flich_->setMaxVisibleItems(20);
  // The filter catches the double click that drops the account choice.
  flich_->installEventFilter(this);
  comm1_ = new QPushButton(QStringLiteral("Добавить договор"), this);
  comm1_->setObjectName(QStringLiteral("Comm1"));
  comm3_ = new QPushButton(this);
  comm3_->setObjectName(QStringLiteral("Comm3"));
  comm3_->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
  comm3_->setToolTip(QStringLiteral("Корректировка договоров"));
  for (QPushButton* b : {comm1_, comm2_, comm3_}) b->setFocusPolicy(Qt::NoFocus);
  connect(comm1_, &QPushButton::clicked, this, [this] { addContractClick(); });
  connect(comm2_, &QPushButton::clicked, this, [this] { addPayerClick(); });
  connect(comm3_, &QPushButton::clicked, this, [this] { correctContractsClick(); });
  // `activated` is emitted for a user's choice only, so setCurrentIndex(-1) in build and
  // chooseAccount does not start another round.
  connect(flich_, qOverload<int>(&QComboBox::activated), this, [this](int i) { chooseAccount(i); });
  grid1_ = panelGrid(this, QStringLiteral("Grid1"));
  grid2_ = panelGrid(this, QStringLiteral("Grid2"));
  y_ = new SplitterBar(this, QStringLiteral("Y_"), Qt::Vertical);
  // Worked out at each drag step, so it follows the panel's present width. The lower end is at
  // least 20, the minimum width of the left part, and the upper end never falls below it: 5..12
  // would become 20..20.
  y_->range = [this] {
    Range r = yRange(width(), y_->thickness());
    r.from = std::max(r.from, 20);
    r.to = std::max(r.to, r.from);
    return r;
  };
  y_->moved = [this](int v) { placeY(v); };
  x_ = new SplitterBar(&form, QStringLiteral("X_"), Qt::Horizontal);
  // Leaves at least 40 pixels below the panel's top and 50 at the bottom of the form. With the
  // panel's top at 200 and a form 600 high, the bar stays within 240..550. In a form 260 high the
  // upper end would be 210, below the lower one, so both become 240.
  x_->range = [this] {
    Range r = xRange(form_.height(), x_->thickness());
    r.to = std::min(r.to, form_.height() - 50);
    // A hidden panel has no dependable position of its own, so the bottom of the pages stands for
    // its top.
    const int panelTop = isHidden() ? form_.pages_->geometry().bottom() : mapTo(&form_, QPoint(0, 0)).y();
    r.from = std::max(r.from, panelTop + 40);
    r.to = std::max(r.to, r.from);
    return r;
  };
  x_->moved = [this](int v) { placeX(v); };
  x_->hide();
  auto* top = new QHBoxLayout;
  top->setContentsMargins(0, 0, 0, 0);
  top->addWidget(comm2_);
  top->addWidget(flich_, 1);
  top->addWidget(comm1_);
  top->addWidget(comm3_);
  left_ = new QWidget(this);
  auto* l = new QVBoxLayout(left_);
  l->setContentsMargins(0, 0, 0, 0);
  l->addWidget(grid2_);
  left_->setMinimumWidth(20);
  auto* grids = new QHBoxLayout;
  grids->setContentsMargins(0, 0, 0, 0);
  grids->setSpacing(0);
  grids->addWidget(left_);
  grids->addWidget(y_);
  grids->addWidget(grid1_, 1);
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(2);
  v->addLayout(top);
  v->addLayout(grids, 1);
  hide();
  // Both grids get the same wiring. The number g is captured by value, since the loop variable is
  // gone by the time a key or a click arrives.
  for (int g = 1; g <= 2; ++g) {
    shell::formgrid* grid = g == 1 ? grid1_ : grid2_;
    grid->installEventFilter(this);
    connect(grid, &QAbstractItemView::doubleClicked, this, [this, g] { apply(g); });
    auto* keys = new ui::KeyBindings(grid, this);
    keys->bind(QKeySequence(Qt::Key_F1), [this, g] { apply(g); });
    keys->bind(QKeySequence(Qt::ALT | Qt::Key_F1), [this, g] { filterClick(g); });
    keys->bind(QKeySequence(Qt::ALT | Qt::Key_S), [this] { form_.sumsClick(); });
  }
  // Typing in the main grid: the lists follow every keystroke of the cell editor. The filter
  // keeps its own pointer to the viewport: it also sees events while the form is being taken
  // down, when the form's members are no longer there to read.
  mainView_ = form_.grid_->viewport();
  mainView_->installEventFilter(this);
}

PayersPanel::~PayersPanel() = default;

QString PayersPanel::realFolder() const { return paths::resolve(shell::puth.get()); }

// Reads only the session variable, so the answer can name a panel grid while the panel is hidden.
// Formad::panelGrid adds the test for visibility.
int PayersPanel::currentGrid() {
  const QString m = shell::mgrbrw.get().trimmed();
  if (m.compare(kContracts, Qt::CaseInsensitive) == 0) return 1;
  if (m.compare(kPayers, Qt::CaseInsensitive) == 0) return 2;
  return 0;
}

// Gathers what the base filters compare with: the chosen account and the current line of the main
// grid. Without a current line only the chosen account is filled in.
FilterInput PayersPanel::filterInput() const {
  FilterInput in;
  in.lich = rlich.get().trimmed();
  ui::BrowseModel* m = form_.model_.get();
  const QModelIndex cur = form_.grid_->currentIndex();
  if (m == nullptr || !cur.isValid()) return in;
  const int nrs = m->columnOfField(QStringLiteral("nrs"));
  const int pri = m->columnOfField(QStringLiteral("pri"));
  const DbfRecord r = m->record(cur.row());
  // While a cell is being edited the record still holds the old value, so the typed text takes its
  // place for that one column: with "4070" typed in `nrs`, the account is "4070" whatever the
  // record says. The test for nrs >= 0 matters because a missing column and "nothing typed" are
  // both -1 and would otherwise match.
  in.account = typedColumn_ == nrs && nrs >= 0 ? typed_ : r.get(QStringLiteral("nrs")).text();
  in.note = typedColumn_ == pri && pri >= 0 ? typed_ : r.get(QStringLiteral("pri")).text();
  in.ndog = r.get(QStringLiteral("ndog")).text();
  in.ddog = r.get(QStringLiteral("ddog")).date();
  return in;
}

// A row is shown when it passes both the base condition and the user's column filter. The lambdas
// hold copies of the input and of the filter, so a change to either has no effect until refilter
// runs again. The text form goes to a session variable, from which the focus handlers fill
// `polerfilst`.
void PayersPanel::refilter(int grid) {
  ui::BrowseModel* m = grid == 1 ? model1_.get() : model2_.get();
  if (m == nullptr) return;
  const FilterInput in = filterInput();
  const shell::TableFilter f = grid == 1 ? filt1_ : filt2_;
  auto pass = [f](const DbfRecord& r) {
    try {
      return f.empty() || f.pass(r);
    } catch (const std::exception&) {
      // A row on which the condition cannot be evaluated is hidden, and the exception does not
      // escape into the model's filtering.
      return false;
    }
  };
  if (grid == 1) {
    rfilstcont2grig1 = contractFilterText(in);
    m->setFilter([in, pass](const DbfRecord& r) { return contractShown(r, in) && pass(r); });
  } else {
    rfilstcont2grig2 = payerFilterText(in);
    m->setFilter([in, pass](const DbfRecord& r) { return payerShown(r, in) && pass(r); });
  }
}

// Does nothing while the panel is hidden, so a caller that shows the panel has to do so first. The
// typed text replaces the record's value only during the two refilter calls below.
void PayersPanel::follow(int typedColumn, const QString& typed) {
  if (!model1_ || isHidden()) return;
  typedColumn_ = typedColumn;
  typed_ = typed;
  // The rows are noted before filtering changes the lists. Each grid then returns to the same row
  // number, cut to the last row: from row 7 with three rows left it goes to row 2. With no earlier
  // row it goes to row 0.
  const int before1 = grid1_->currentIndex().row(), before2 = grid2_->currentIndex().row();
  refilter(1);
  refilter(2);
  // An emptied cell returns both lists to their first rows.
  const bool emptied = typedColumn >= 0 && typed.trimmed().isEmpty();
  if (model1_->rowCount() > 0)
    grid1_->setCurrentIndex(model1_->index(emptied || before1 < 0 ? 0 : std::min(before1, model1_->rowCount() - 1), 0));
  if (model2_->rowCount() > 0)
    grid2_->setCurrentIndex(model2_->index(emptied || before2 < 0 ? 0 : std::min(before2, model2_->rowCount() - 1), 0));
  // From here filterInput reads the record again; otherwise text from a finished edit would keep
  // steering the lists.
  typedColumn_ = -1;
}

// Colours the header text of the three main grid columns that steer the lists, or turns it back to
// black. Columns absent from the grid are skipped.
void PayersPanel::mainHeaders(bool panel) {
  ui::BrowseModel* m = form_.model_.get();
  if (m == nullptr) return;
  const std::pair<const char*, QColor> heads[] = {
      {"nrs", QColor(0, 128, 192)}, {"pri", QColor(0, 128, 128)}, {"ndog", QColor(164, 0, 0)}};
  for (const auto& [field, colour] : heads) {
    const int c = m->columnOfField(QString::fromLatin1(field));
    if (c < 0) continue;
    // The present background is read and handed back, so a mark placed there by other code
    // survives the change of text colour.
    const QColor back = m->headerData(c, Qt::Horizontal, Qt::BackgroundRole).value<QColor>();
    m->setHeaderColours(c, back, panel ? colour : QColor(0, 0, 0));
  }
}

// Shared first step of the panel's actions. `d_` stays false until switchOff or refresh sets it
// again and calls enableStore.
void PayersPanel::panelAction() {
  d_ = false;
  form_.buttons_[9]->setEnabled(false);
  if (form_.model_) form_.model_->invalidate();
}

// `dog_rp` comes first because both the account list and `qorg1` are made from its table. An Error
// raised here is left to switchOn, which shows it and releases the button.
void PayersPanel::build() {
  auto& areas = shell::WorkAreas::session();
  engine::Cursor* d = area("dog_rp");
  if (d == nullptr) {
    d = &areas.open(QStringLiteral("dog_rp"), paths::resolveIn(realFolder(), QStringLiteral("dog_rp.dbf")));
    // A tag that cannot be set does not stop the panel; the contracts are then used without that
    // order.
    try {
      d->setOrder(QString::fromLatin1(kTagName));
    } catch (const Error&) {
    }
  }
  const QString ws = paths::resolve(shell::dfoxus.get());
  const QStringList lines = buildQlich(d->table(), paths::resolveIn(ws, QStringLiteral("qlich.dbf")));
  flich_->clear();
  flich_->addItems(lines);
  // Filling an empty combo box makes Qt select its first item. The selection is removed to agree
  // with the empty `rlich`, which means no account is chosen.
  flich_->setCurrentIndex(-1);
  rlich = QString();
  model1_ = std::make_unique<ui::BrowseModel>(d->table(), panelSpec(kContracts, contractColumns()));
  // The payers: `bsporg1` opened a second time, closed again at once.
  areas.close(QStringLiteral("qorg1"));
  const QString qorg1 = paths::resolveIn(ws, QStringLiteral("qorg1.dbf"));
  {
    engine::Cursor* b = area("bsporg1");
    if (b == nullptr) throw Error(QStringLiteral("Не открыт классификатор организаций"), QStringLiteral("bsporg1"));
    auto second = DbfTable::open(b->table().path());
    buildQorg1(*second, d->table(), qorg1);
  }
  engine::Cursor& q = areas.open(QStringLiteral("qorg1"), qorg1);
  model2_ = std::make_unique<ui::BrowseModel>(q.table(), panelSpec(kPayers, payerColumns()));
  for (int g = 1; g <= 2; ++g) {
    ui::BrowseModel* m = g == 1 ? model1_.get() : model2_.get();
    const std::vector<PanelColumn>& cols = g == 1 ? contractColumns() : payerColumns();
    for (size_t i = 0; i < cols.size(); ++i) m->setHeaderColours(static_cast<int>(i), kHeaderBack, cols[i].colour);
    (g == 1 ? grid1_ : grid2_)->setModel(m);
  }
  filt1_ = {};
  filt2_ = {};
  sorted1_ = sorted2_ = false;
  // A move to another line and a change of data both call follow without a typed column, so the
  // lists go by what the record holds.
  connect(form_.grid_->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { follow(); });
  connect(form_.model_.get(), &QAbstractItemModel::dataChanged, this, [this] { follow(); });
  // The layout: the screen's defaults, then the saved one.
  // Without a saved layout the payers take two fifths of the width and the panel 180 pixels below the pages.
  const int top = form_.pages_->geometry().bottom() + 180;
  // For a form 1000 wide with the pages ending at 300, the defaults are 400 for the payers' width
  // and 480 for the bar.
  const PanelLayout l = readLayout(shell::dfoxus.get(), defaultLayout(form_.width() * 2 / 5, top, opin12.get()));
  opin12 = l.carry;
  form_.markCarried();
  form_.model_->setCarry(carriedFields(opin12.get()));
  // Comes after the models are set: without them the grids have no columns to size or move.
  applyLayout(l);
}

// Widths go by the model's column number, and order[i] is the display place of column i. With
// order {2, 1, 3}, place 1 belongs to column 1, which moves to the front; column 0 is thereby
// second already and stays. Going from left to right keeps the settled places intact. Entries
// beyond the header's columns are ignored.
void PayersPanel::applyLayout(const PanelLayout& l) {
  for (int g = 1; g <= 2; ++g) {
    shell::formgrid* grid = g == 1 ? grid1_ : grid2_;
    const std::vector<int>& order = g == 1 ? l.order1 : l.order2;
    const std::vector<int>& width = g == 1 ? l.width1 : l.width2;
    QHeaderView* h = grid->horizontalHeader();
    for (int i = 0; i < static_cast<int>(width.size()) && i < h->count(); ++i) grid->setColumnWidth(i, width[static_cast<size_t>(i)]);
    // Display places 1..6: the column whose place is p goes to visual position p-1.
    for (int p = 1; p <= static_cast<int>(order.size()); ++p)
      for (int i = 0; i < static_cast<int>(order.size()) && i < h->count(); ++i)
        if (order[static_cast<size_t>(i)] == p && h->visualIndex(i) != p - 1) h->moveSection(h->visualIndex(i), p - 1);
  }
  // A position of zero or less counts as none, and the bar stays where it is.
  if (l.yLeft > 0) placeY(l.yLeft);
  if (l.xTop > 0) placeX(l.xTop);
}

// The reverse of applyLayout: visual positions from 0 become display places from 1. The width of
// the left part serves as the position of `Y_`, because that part starts at the panel's left edge.
PanelLayout PayersPanel::currentLayout() const {
  PanelLayout l;
  l.yLeft = left_->width();
  l.xTop = x_->mapTo(&form_, QPoint(0, 0)).y();
  l.carry = opin12.get();
  for (int g = 1; g <= 2; ++g) {
    shell::formgrid* grid = g == 1 ? grid1_ : grid2_;
    QHeaderView* h = grid->horizontalHeader();
    for (int i = 0; i < h->count(); ++i) {
      (g == 1 ? l.order1 : l.order2).push_back(h->visualIndex(i) + 1);
      (g == 1 ? l.width1 : l.width2).push_back(grid->columnWidth(i));
    }
  }
  return l;
}

// Only the left part gets a fixed width; the contracts grid has the stretch and takes the rest.
// The range is computed here instead of through y_->range, which goes by the panel's own width
// even when hidden.
void PayersPanel::placeY(int left) {
  // Hidden, the panel has no width yet: the form's width stands for it.
  const int extent = isHidden() ? form_.width() : width();
  Range r = yRange(extent, y_->thickness());
  r.from = std::max(r.from, 20);
  left_->setFixedWidth(clampToRange(left, r));
}

// The bar is moved by way of the panel's height. With the panel's top at 300 and the bar wanted at
// 480, the height becomes 480 - 300 - 5 = 175; it is never less than 40.
void PayersPanel::placeX(int top) {
  const int panelTop = isHidden() ? form_.pages_->geometry().bottom() : mapTo(&form_, QPoint(0, 0)).y();
  const int at = clampToRange(top, x_->range());
  setFixedHeight(std::max(40, at - panelTop - x_->thickness()));
}

// Works only while a statement is being edited and has a model. If building fails, the message is
// shown, the button is released and the panel is not shown.
void PayersPanel::switchOn() {
  if (!form_.editing_ || !form_.model_) return;
  d_ = false;
  mainHeaders(true);
  rfbdpri = QString();
  rfbdndog = QString();
  nrsrp = QString();
  rfbdddog = QDate();
  form_.buttons_[9]->setEnabled(false);
  form_.model_->invalidate();
  try {
    if (!built()) build();
  } catch (const Error& e) {
    ui::interaction().message(e.message());
    dogPl_->setChecked(false);
    return;
  }
  dogPl_->setChecked(true);
  // Must come before follow, which returns at once while the panel is hidden.
  show();
  x_->show();
  follow();
  form_.update();
}

// The models, filters and account list are kept, so the next switch-on shows them again without
// building.
void PayersPanel::switchOff() {
  mainHeaders(false);
  dogPl_->setChecked(false);
  hide();
  x_->hide();
  // Set before enableStore is called, the same order as in refresh.
  d_ = true;
  form_.enableStore();
  form_.enterGrid();
  if (form_.model_) form_.model_->invalidate();
  form_.update();
}

// Leaves an open panel alone while the button is both offered and enabled. In the other cases it
// puts the panel away as switchOff does, but without enterGrid, so a mere refresh does not send
// the user into the main grid.
void PayersPanel::refresh() {
  const bool offered = shell::rodiplata.get() == 1 && form_.editing_;
  dogPl_->setVisible(offered);
  if (offered && ipa.get() == 2) {
    dogPl_->setEnabled(true);
    return;
  }
  dogPl_->setEnabled(false);
  // Skips the work when the panel is already away, as this may be called many times.
  if (dogPl_->isChecked() || !isHidden()) {
    // The account and bank columns mark accounts missing from `bsporg1` again.
    mainHeaders(false);
    dogPl_->setChecked(false);
    hide();
    x_->hide();
    d_ = true;
    form_.enableStore();
    if (form_.model_) form_.model_->invalidate();
  }
}

// The order matters: the grids let go of the models, the models are destroyed, and only then are
// the areas closed whose tables the models were built on.
void PayersPanel::statementClosed() {
  grid1_->setModel(nullptr);
  grid2_->setModel(nullptr);
  model1_.reset();
  model2_.reset();
  auto& areas = shell::WorkAreas::session();
  areas.close(QStringLiteral("qorg1"));
  areas.close(QStringLiteral("dog_rp"));
  dogPl_->setChecked(false);
  dogPl_->hide();
  hide();
  x_->hide();
  // An empty list also makes built() false, so the next statement gets its own tables and models.
  flich_->clear();
  rlich = QString();
  // The session must not go on naming a panel grid that no longer has a model. Any other value is
  // left alone.
  if (currentGrid() != 0) shell::mgrbrw = QStringLiteral("FORMAD.grid1");
}

// An empty `rlich` stands for no chosen account. Both lists are filtered again in either case.
void PayersPanel::chooseAccount(int index) {
  panelAction();
  if (index < 0) flich_->setCurrentIndex(-1);
  rlich = index >= 0 ? accountOf(flich_->itemText(index)) : QString();
  follow();
}

// Runs when a panel grid takes the focus. `ali` is set first because the work area is then
// selected by it, and `polerfilst` gets the text that the last refilter left for this grid.
void PayersPanel::enterPanelGrid(int grid) {
  shell::mgrbrw = grid == 1 ? kContracts : kPayers;
  ali = grid == 1 ? QStringLiteral("dog_rp") : QStringLiteral("qorg1");
  shell::WorkAreas::session().select(ali.get());
  polerfilst = grid == 1 ? rfilstcont2grig1.get() : rfilstcont2grig2.get();
  panelAction();
}

// Names the grid again on leaving, but selects no area and does not call panelAction.
void PayersPanel::leavePanelGrid(int grid) {
  shell::formgrid* g = grid == 1 ? grid1_ : grid2_;
  shell::mgrbrw = grid == 1 ? kContracts : kPayers;
  ali = grid == 1 ? QStringLiteral("dog_rp") : QStringLiteral("qorg1");
  polerfilst = grid == 1 ? rfilstcont2grig1.get() : rfilstcont2grig2.get();
  // The active cell is kept counting from 1: column 2, row 4 is stored as 3 and 5. sortClick and
  // filterClick fall back on `acg1` when their grid has no current cell.
  if (g->currentIndex().isValid()) {
    acg1 = g->currentIndex().column() + 1;
    arg1 = g->currentIndex().row() + 1;
  }
}

// Needs a current row in both the main grid and the panel grid. The checks come after panelAction,
// so its effects remain even when nothing is applied.
void PayersPanel::apply(int grid) {
  ui::BrowseModel* m = grid == 1 ? model1_.get() : model2_.get();
  shell::formgrid* g = grid == 1 ? grid1_ : grid2_;
  engine::Cursor* opinf = area("opinf");
  const QModelIndex main = form_.grid_->currentIndex();
  panelAction();
  if (m == nullptr || opinf == nullptr || !main.isValid() || !g->currentIndex().isValid()) return;
  // The line is handed on by record number, as a row number is only a place in the view.
  const uint32_t recno = form_.model_->recnoAt(main.row());
  const DbfRecord row = m->record(g->currentIndex().row());
  if (grid == 1) applyContract(*opinf, recno, row);
  else applyPayer(*opinf, recno, row);
  form_.model_->invalidate();
  form_.afterMove(-1);
}

namespace {

// Without a current line only the account choice is filled in and the other fields keep their
// defaults.
LineInput lineOf(ui::BrowseModel* m, const QModelIndex& cur, const QString& choice) {
  LineInput in;
  in.choice = choice;
  if (m == nullptr || !cur.isValid()) return in;
  const DbfRecord r = m->record(cur.row());
  in.nrs = r.get(QStringLiteral("nrs")).text();
  in.pri = r.get(QStringLiteral("pri")).text();
  in.ndog = r.get(QStringLiteral("ndog")).text();
  in.nomb = r.get(QStringLiteral("nomb")).text();
  in.ddog = r.get(QStringLiteral("ddog")).date();
  return in;
}

}  // namespace

// addContract works on the contracts table and hands back a number, which goes into `ndog` of the
// current line only if the call succeeded and the number is not empty. The lists are reloaded
// after an Error too, so they show what the table really holds.
void PayersPanel::addContractClick() {
  panelAction();
  engine::Cursor* d = area("dog_rp");
  engine::Cursor* opinf = area("opinf");
  const QModelIndex cur = form_.grid_->currentIndex();
  if (d == nullptr || opinf == nullptr || !cur.isValid()) return;
  const uint32_t recno = form_.model_->recnoAt(cur.row());
  QString number;
  try {
    if (addContract(d->table(), lineOf(form_.model_.get(), cur, flich_->currentText()), &number) && !number.isEmpty()) {
      opinf->setShowDeleted(true);
      // replace writes to the record the cursor stands on, so the move to the line has to come
      // first.
      opinf->go(recno);
      opinf->replace(QStringLiteral("ndog"), Value(number));
    }
  } catch (const Error& e) {
    ui::interaction().message(e.message());
  }
  if (model1_) model1_->reload();
  form_.model_->invalidate();
  follow();
}

void PayersPanel::addPayerClick() {
  panelAction();
  engine::Cursor* d = area("dog_rp");
  engine::Cursor* b = area("bsporg1");
  engine::Cursor* q = area("qorg1");
  const QModelIndex cur = form_.grid_->currentIndex();
  if (d == nullptr || b == nullptr || q == nullptr || !cur.isValid()) return;
  // The contracts offered to addPayer are those that pass the base condition of the contracts
  // list. The user's column filter plays no part here.
  const FilterInput in = filterInput();
  try {
    addPayer(b->table(), q->table(), d->table(), lineOf(form_.model_.get(), cur, flich_->currentText()),
             [in](const DbfRecord& r) { return contractShown(r, in); });
  } catch (const Error& e) {
    ui::interaction().message(e.message());
  }
  if (model2_) model2_->reload();
  form_.model_->invalidate();
  follow();
}

// Opens the contracts file a second time as `dogrp`, so that the browser has a cursor of its own,
// apart from the `dog_rp` area behind the panel's list.
void PayersPanel::correctContractsClick() {
  panelAction();
  engine::Cursor* d = area("dog_rp");
  engine::Cursor* opinf = area("opinf");
  if (d == nullptr) return;
  auto& areas = shell::WorkAreas::session();
  const QModelIndex cur = form_.grid_->currentIndex();
  const uint32_t recno = cur.isValid() && form_.model_ ? form_.model_->recnoAt(cur.row()) : 0;
  try {
    engine::Cursor& c = areas.open(QStringLiteral("dogrp"), d->table().path());
    try {
      c.setOrder(QString::fromLatin1(kTagName));
    } catch (const Error&) {
    }
    c.goTop();
    // The browser call may change these shared sizes, so they are kept and put back when it
    // returns.
    const int h = frmh.get(), w = frmw.get();
    refdata::mprbrw(QStringLiteral("dogrp"), QString::fromLatin1(kBrowserKey), QString::fromUtf8(kBrowserTitle));
    frmh = h;
    frmw = w;
    // Only leaving with Ctrl+W takes the browser's current contract into the line; leaving by
    // another key just keeps the corrections. The eof test covers a table with no current record.
    if (ui::lastKey() == ui::key::CtrlW && !c.eof() && opinf != nullptr) applyContract(*opinf, recno, c.current());
  } catch (const Error& e) {
    ui::interaction().message(e.message());
  }
  // Stands outside the try block, so the extra area is closed after an Error as well.
  areas.close(QStringLiteral("dogrp"));
  if (model1_) model1_->reload();
  if (form_.model_) form_.model_->invalidate();
  follow();
}

// Column order, widths and bar positions are read from the widgets at this moment; nothing is
// saved by merely dragging.
void PayersPanel::saveLayoutClick() {
  try {
    saveLayout(shell::dfoxus.get(), currentLayout());
  } catch (const Error& e) {
    ui::interaction().message(e.message());
  }
}

// A second call takes the sort away whichever direction is asked for: after an ascending sort,
// asking for descending only restores the table's order.
void PayersPanel::sortClick(int grid, bool descending) {
  ui::BrowseModel* m = grid == 1 ? model1_.get() : model2_.get();
  shell::formgrid* g = grid == 1 ? grid1_ : grid2_;
  bool& sorted = grid == 1 ? sorted1_ : sorted2_;
  if (m == nullptr) return;
  if (sorted) {
    cancelSort(grid);
    return;
  }
  // `acg1` counts from 1, so a stored 3 means column 2. The range check below also catches an
  // unset value, which gives -1.
  const int col = g->currentIndex().isValid() ? g->currentIndex().column() : acg1.get() - 1;
  if (col < 0 || col >= m->columnCount()) return;
  std::vector<uint32_t> recnos;
  try {
    recnos = sortOrder(m->table(), m->column(col).field, descending, grid == 1 ? QStringLiteral("dog_rp") : QStringLiteral("qorg1"));
  } catch (const Error& e) {
    ui::interaction().message(e.message());
    return;
  }
  // Reached only after sortOrder has succeeded, so a failed sort leaves the headers and row order
  // as they were.
  m->setHeaderColours(col, descending ? kDescHeader : kAscHeader, (grid == 1 ? contractColumns() : payerColumns())[static_cast<size_t>(col)].colour);
  m->setOrder(std::move(recnos));
  sorted = true;
}

// Which column was sorted is not remembered, so all headers get their base colours back.
void PayersPanel::cancelSort(int grid) {
  ui::BrowseModel* m = grid == 1 ? model1_.get() : model2_.get();
  if (m == nullptr) return;
  m->setOrder(std::nullopt);
  (grid == 1 ? sorted1_ : sorted2_) = false;
  const std::vector<PanelColumn>& cols = grid == 1 ? contractColumns() : payerColumns();
  for (size_t i = 0; i < cols.size(); ++i) m->setHeaderColours(static_cast<int>(i), kHeaderBack, cols[i].colour);
}

// Filters by the active column. The user's condition is kept in filt1_ or filt2_, apart from the
// base condition, and refilter puts the two together.
void PayersPanel::filterClick(int grid) {
  ui::BrowseModel* m = grid == 1 ? model1_.get() : model2_.get();
  shell::formgrid* g = grid == 1 ? grid1_ : grid2_;
  if (m == nullptr) return;
  const int col = g->currentIndex().isValid() ? g->currentIndex().column() : acg1.get() - 1;
  if (col < 0 || col >= m->columnCount()) {
    ui::interaction().wait(QString::fromUtf8(kNoColumn), 0, false);
    return;
  }
  // A reference, not a copy: refilter reads the member itself, so the dialog's result has to end
  // up there.
  shell::TableFilter& kept = grid == 1 ? filt1_ : filt2_;
  shell::rfilv = m->column(col).field.toUpper();
  shell::keepFilter(kept);
  ModelFilterTarget target(*m, this, kept, [this, grid] { refilter(grid); });
  runFilter(target);
  // A dialog closed with no condition leaves the base filter.
  refilter(grid);
  // The header is marked only if a condition is left after the dialog; otherwise it goes back to
  // the base colour.
  m->setHeaderColours(col, kept.empty() ? kHeaderBack : kFilterHeader,
                      (grid == 1 ? contractColumns() : payerColumns())[static_cast<size_t>(col)].colour);
  if (m->rowCount() > 0) g->setCurrentIndex(m->index(0, col));
}

void PayersPanel::cancelFilter(int grid) {
  (grid == 1 ? filt1_ : filt2_) = {};
  // The member is emptied before refilter takes its copy. cancelSort at the end also repaints the
  // headers, which removes the filter mark.
  shell::keepFilter({});
  refilter(grid);
  cancelSort(grid);
}

// Watches three kinds of object: the main grid's viewport for new cell editors, the panel grids
// for focus, and `flich` for the double click. Apart from that double click, events go on to their
// usual handling.
bool PayersPanel::eventFilter(QObject* o, QEvent* e) {
  // At ChildPolished the new child is fully constructed, so the cast can recognise a QLineEdit; at
  // ChildAdded it might not yet be one.
  if (o == mainView_ && e->type() == QEvent::ChildPolished) {
    if (auto* edit = qobject_cast<QLineEdit*>(static_cast<QChildEvent*>(e)->child())) {
      // The column is fixed when the editor appears, so each keystroke is credited to the cell
      // that was opened.
      const int col = form_.grid_->currentIndex().column();
      connect(edit, &QLineEdit::textEdited, this, [this, col](const QString& t) { follow(col, t); }, Qt::UniqueConnection);
    }
  }
  for (int g = 1; g <= 2; ++g) {
    if (o != (g == 1 ? grid1_ : grid2_)) continue;
    if (e->type() == QEvent::FocusIn) enterPanelGrid(g);
    if (e->type() == QEvent::FocusOut) leavePanelGrid(g);
  }
  if (o == flich_ && e->type() == QEvent::MouseButtonDblClick) {
    chooseAccount(-1);
    // Returning true keeps the double click from reaching the combo box itself.
    return true;
  }
  return QWidget::eventFilter(o, e);
}

}  // namespace orve::statement

namespace orve::statement {

// Being named in `mgrbrw` is not enough: the panel must exist and not be hidden, otherwise the
// answer is 0.
int Formad::panelGrid() const { return payers_ != nullptr && !payers_->isHidden() ? PayersPanel::currentGrid() : 0; }

}  // namespace orve::statement
