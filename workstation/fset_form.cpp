// The settings form's widget (see fset_form.h): the controls only call the logic of fset.h and
// show the shared state afterwards.
#include "workstation/fset_form.h"

#include <QCheckBox>
#include <QDate>
#include <QItemSelectionModel>
#include <QComboBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "platform/core/paths.h"
#include "platform/mem/memfile.h"
#include "platform/ui/browse.h"
#include "platform/ui/mainwindow.h"
#include "shell/state.h"
#include "workstation/fset.h"
#include "shell/commands.h"
#include "workstation/commands.h"
#include "workstation/requisites_page.h"
#include "workstation/standard_page.h"
#include "workstation/tables.h"

namespace orve::workstation {

using namespace orve::shell;

namespace {

// Page 4 of the form open now, for "servis" (see commands.h).
QPointer<QWidget> g_servicePage;

// The list with the organising bodies' own databases (a container path) in bold.
class ListModel : public ui::BrowseModel {
 public:
  using ui::BrowseModel::BrowseModel;
  // Only the font role is answered here; other roles, and rows without the container name, go on
  // to the base class. The path is matched in any letter case, so a path ending in BUDGET.DBC is
  // bold as well.
  QVariant data(const QModelIndex& index, int role) const override {
    if (role == Qt::FontRole && index.isValid()) {
      const DbfRecord r = record(index.row());
      if (r.get(QStringLiteral("nputh")).text().contains(QStringLiteral("budget.dbc"), Qt::CaseInsensitive)) {
        QFont f;
        f.setBold(true);
        return f;
      }
    }
    return ui::BrowseModel::data(index, role);
  }
};

// Column widths of the list grid in pixels, wgrid11 … wgrid16, kept in ustgrig.mem.
QString widthVar(int column) { return QStringLiteral("wgrid1%1").arg(column + 1); }
QString widthsFile() { return dfoxus.get() + QStringLiteral("ustgrig.mem"); }

// The edit is read-only because refresh() is what fills it from the shared state; the object name
// is the control's public name.
QLineEdit* shownPath(QWidget* parent, const QString& name) {
  auto* e = new QLineEdit(parent);
  e->setObjectName(name);
  e->setReadOnly(true);
  return e;
}

}  // namespace

// The pointer is a QPointer, so this turns null by itself once the form and its page are
// destroyed. Callers have to expect null.
QWidget* servicePage() { return g_servicePage; }

// fsetOpen() has to run first: the caption, the check box and the mode tests below read the state
// it leaves. The page's signals are connected only after the tabs exist, and pageChanged() ignores
// them until start().
FsetForm::FsetForm(const QString& mode, QWidget* parent)
    : ui::Form(QStringLiteral("fset"), QStringLiteral("Стандартные установки"), parent) {
  fsetOpen(mode);
  setWindowTitle(formCaption());

  auto* layout = new QVBoxLayout(this);
  auto* title = new QLabel(formCaption(), this);
  title->setObjectName(QStringLiteral("caption"));
  layout->addWidget(title);
  pages_ = new QTabWidget(this);
  pages_->setObjectName(QStringLiteral("pageframe1"));
  // The selected page's caption is bold, the others normal.
  pages_->tabBar()->setStyleSheet(QStringLiteral("QTabBar::tab:selected { font-weight: bold; }"));
  layout->addWidget(pages_, 1);
  const QStringList captions = {QStringLiteral("Выбор базы данных"), QStringLiteral("Стандартные установки"),
                                QStringLiteral("Реквизиты"), QStringLiteral("Сервисные функции")};
  // Tab indexes run from 0 and page numbers from 1, so index 0 is "page1". pageChanged() makes the
  // same step when it calls selectPage(index + 1).
  for (int i = 0; i < 4; ++i) {
    auto* page = new QWidget(pages_);
    page->setObjectName(QStringLiteral("page%1").arg(i + 1));
    pages_->addTab(page, captions[i]);
  }

  QWidget* p1 = pages_->widget(0);
  auto* g = new QGridLayout(p1);
  auto* admCaption = new QLabel(QStringLiteral("Папка администрирования"), p1);
  tadm_ = shownPath(p1, QStringLiteral("tadm"));
  obzorAdm_ = ui::button(p1, QStringLiteral("obzoradm"), QStringLiteral("Обзор"), [this] {
    chooseAdminFolder();
    refresh();
  });
  obzorAdm_->setToolTip(QStringLiteral("Выбор папки администрирования"));
  // Without this policy Qt does not emit customContextMenuRequested, and a right click would not
  // reach openRawList().
  obzorAdm_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(obzorAdm_, &QWidget::customContextMenuRequested, this, [this] { openRawList(); });
  tbasCaption_ = new QLabel(QStringLiteral("Текущая база данных"), p1);
  tbasCaption_->setObjectName(QStringLiteral("lbltbas"));
  tbas_ = shownPath(p1, QStringLiteral("tbas"));
  obzorBas_ = ui::button(p1, QStringLiteral("obzorbas"), QStringLiteral("Обзор"), [this] {
    chooseByFile();
    refresh();
  });
  obzorBas_->setToolTip(QStringLiteral("Выбор базы данных"));
  // Years from 2005; the upper bound follows the calendar so that next year's database can be taken.
  year_ = ui::spinner(p1, QStringLiteral("tgod"), 2005, std::max(2025, QDate::currentDate().year() + 1), 2015);
  year_->setKeyboardTracking(false);
  auto* listCaption = new QLabel(QStringLiteral("Список общих баз данных"), p1);
  grid_ = new ui::BrowseView(p1);
  grid_->setObjectName(QStringLiteral("grid1"));
  // The highlighted row is handed to the logic first, so that chooseDatabase() works on the row
  // the user sees selected.
  auto* choose = ui::button(p1, QStringLiteral("vybor"), QStringLiteral("Выбрать базу данных из общего списка"), [this] {
    syncGridRow();
    chooseDatabase();
    refresh();
  });
  check_ = ui::checkBox(p1, QStringLiteral("check1"), QStringLiteral("Не выводить данную форму при запуске программы"),
                        grumol.get() == 1);
  auto* monthCaption = new QLabel(QStringLiteral("Отчётный месяц"), p1);
  month_ = ui::comboBox(p1, QStringLiteral("mesac"), monthNames());

  g->addWidget(admCaption, 0, 0);
  g->addWidget(tadm_, 0, 1, 1, 3);
  g->addWidget(obzorAdm_, 0, 4);
  g->addWidget(tbasCaption_, 1, 0);
  g->addWidget(tbas_, 1, 1, 1, 2);
  g->addWidget(year_, 1, 3);
  g->addWidget(obzorBas_, 1, 4);
  g->addWidget(listCaption, 2, 0, 1, 5);
  g->addWidget(grid_, 3, 0, 1, 5);
  g->setRowStretch(3, 1);
  g->addWidget(choose, 4, 0, 1, 2);
  g->addWidget(check_, 4, 2, 1, 3);
  g->addWidget(monthCaption, 5, 0);
  g->addWidget(month_, 5, 1);

  standard_ = new StandardPage(pages_->widget(1));
  requisites_ = new RequisitesPage(pages_->widget(2));
  // Page 4 stays an empty widget here. pageChanged() runs "servis" at each arrival on it, and
  // servicePage() gives out this pointer.
  g_servicePage = pages_->widget(3);

  auto* close = ui::button(this, QStringLiteral("zakr"), QStringLiteral("Закрыть"), [this] { closeForm(); });
  layout->addWidget(close, 0, Qt::AlignRight);

  connect(year_, &QSpinBox::editingFinished, this, &FsetForm::yearLeft);
  // clicked and activated report the user's actions only, so the setChecked() and
  // setCurrentIndex() calls in refresh() do not write the state back through these handlers.
  connect(check_, &QCheckBox::clicked, this, [](bool on) { setStartOption(on); });
  connect(month_, &QComboBox::activated, this, [this](int i) {
    setMonth(i + 1);
    refresh();
  });
  connect(pages_, &QTabWidget::currentChanged, this, &FsetForm::pageChanged);
  connect(grid_->horizontalHeader(), &QHeaderView::sectionDoubleClicked, this, [this](int column) {
    // The administrator edits one column at a time: a read-only column becomes editable and
    // shows the rows marked deleted, an editable one becomes read-only and hides them.
    if (!adminTools() || column < 0 || column >= 6) return;
    // The old flag is read before the loop clears all six. All columns start editable, so the
    // first double click, say on column 2, makes every column read-only and hides the deleted
    // rows; a second one on column 2 opens that column alone and shows them.
    const bool wasEditable = editable_[column];
    for (int c = 0; c < 6; ++c) editable_[c] = false;
    editable_[column] = !wasEditable;
    setShowDeleted(!wasEditable);
    // The flags and the deleted-rows setting enter the model only when it is built, hence the
    // rebinding. The widths are stored before it, because bindList(true) sets them again from the
    // variables.
    keepWidths();
    bindList(false);
    bindList(true);
  });
  // Both callbacks hold a bare pointer to this form, so closeForm() and the destructor clear them.
  setListBinding([this](bool b) { bindList(b); });
  setChoiceMarker([this](bool choosing) {
    // The current database's caption and path stand out while the choice registers the user.
    const QString style = choosing ? QStringLiteral("font-weight: bold; color: rgb(0, 128, 64);") : QString();
    tbasCaption_->setStyleSheet(style);
    tbas_->setStyleSheet(style);
    // repaint() draws at once, without waiting for the event loop, which may not turn while the
    // choice is running.
    tbasCaption_->repaint();
  });
  keys().bindOutsideEditors(QKeySequence(Qt::Key_Escape), [this] { closeForm(); });
  // These flags matter only with the administrator's tools; otherwise bindList() makes the whole
  // list read-only.
  for (int c = 0; c < 6; ++c) editable_[c] = true;
  if (fsetMode() == QLatin1String("1")) {
    try {
      restoreMem(widthsFile(), QStringLiteral("wgrid*"));
    } catch (const Error&) {
      // A damaged file of widths: the grid keeps its own.
    }
  }

  // In mode "2" only the standard settings can be reached. The page change made here is ignored by
  // pageChanged(), as started_ is still false; start() activates the page instead.
  if (fsetMode() == QLatin1String("2")) {
    for (int i : {0, 2, 3}) pages_->setTabEnabled(i, false);
    pages_->setCurrentIndex(1);
  }
  refresh();
}

// The callbacks go before fsetClose(), so that the closing cannot call into a form being
// destroyed. closed_ tells whether closeForm() has already done the closing, which must run once.
FsetForm::~FsetForm() {
  setListBinding({});
  setChoiceMarker({});
  if (!closed_) fsetClose();
}

void FsetForm::start() {
  if (started_) return;
  // Set before the page is selected, so that page changes from here on are handled; a second call
  // of start() does nothing.
  started_ = true;
  selectPage(fsetMode() == QLatin1String("2") ? 2 : 1);
  if (fsetMode() == QLatin1String("2")) standard_->activate();
  refresh();
}

void FsetForm::pageChanged(int index) {
  if (!started_) return;
  if (index != 1 && fsetMode() == QLatin1String("1")) pages_->setTabEnabled(1, true);
  // f_ipa is tested before selectPage() is told of the new page, so the standard settings are left
  // on the value from before the change. Going from tab 1 to tab 2 runs leave(), then
  // selectPage(3), then the activation of the requisites.
  if (f_ipa.get() == 2 && index != 1) standard_->leave();
  selectPage(index + 1);
  if (index == 1) standard_->activate();
  if (index == 2) requisites_->activate();
  if (index == 3) shell::Commands::instance().run(QStringLiteral("servis"));
  refresh();
}

// The model is built over the table that list_ owns, so a rebinding inside this class goes through
// false first. Unbinding takes things apart from the outside in: view, selection model, model,
// table.
void FsetForm::bindList(bool bound) {
  if (!grid_) return;
  if (!bound) {
    // The pointer is fetched before setModel(), after which the view no longer gives it out. With
    // no model bound yet it is null, and deleting null does nothing.
    QItemSelectionModel* selection = grid_->selectionModel();
    grid_->setModel(nullptr);
    delete selection;  // the view leaves the old selection model to its owner
    model_.reset();
    list_.reset();
    return;
  }
  // When the logic has no list open, or the table cannot be opened, the grid simply stays empty;
  // the other methods check model_ for this.
  if (!listOpen()) return;
  list_ = openShared(real(fplanbas.get()));
  if (!list_) return;
  ui::BrowseSpec spec;
  spec.name = QStringLiteral("planbasb");
  spec.readOnly = !adminTools();
  spec.allowAppend = false;
  spec.showDeleted = showDeleted();
  spec.columns = {{QStringLiteral("nputh"), QStringLiteral("База данных")},
                  {QStringLiteral("ngod"), QStringLiteral("Год")},
                  {QStringLiteral("dost"), QStringLiteral("Тип базы")},
                  {QStringLiteral("pri"), QStringLiteral("Примечания")},
                  {QStringLiteral("oputh"), QStringLiteral("Сетевой путь")},
                  {QStringLiteral("PROGRN"), QStringLiteral("База ЗКиРО")}};
  // The order of the columns is shared: column 0 is nputh, editable_[0] and wgrid11. A new or
  // moved column needs the flags, the widths and the loops up to 6 changed with it.
  for (int c = 0; c < 6; ++c) spec.columns[static_cast<size_t>(c)].readOnly = !editable_[c];
  model_ = std::make_unique<ListModel>(*list_, spec);
  grid_->setModel(model_.get());
  applyWidths();
  const int row = model_->rowOf(currentRow());
  if (row >= 0) grid_->setCurrentIndex(model_->index(row, 0));
  // Connected after the current row has been set, so that showing the row does not call takeRow().
  // Each binding needs its own connection, because setModel() gives the view a new selection
  // model.
  connect(grid_->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex& i) {
    if (model_ && i.isValid()) takeRow(model_->recnoAt(i.row()));
  });
}

// Opened by a right click on the administration folder's button. The grid gives up its table
// first, and the raw window's own table is closed at the end of the block, before the list is
// bound again.
void FsetForm::openRawList() {
  if (!rawListAllowed()) return;
  auto* main = qobject_cast<ui::MainWindow*>(window());
  if (!main) return;
  keepWidths();
  bindList(false);
  if (std::unique_ptr<DbfTable> t = openShared(real(fplanbas.get()))) {
    ui::BrowseSpec spec;
    spec.name = QStringLiteral("planbasb");
    spec.title = QStringLiteral("planbasb");
    spec.showDeleted = true;
    ui::BrowseWindow browse(*t, spec);
    ui::runBrowse(*main, browse);
  }
  bindList(true);
  refresh();
}

// A stored width above 0 is used as it is; the header's width limits the fallback only. With an
// average character of 7 pixels, column 0 falls back to 22 * 7 = 154, or to 174 when its header
// takes 150.
void FsetForm::applyWidths() {
  if (!model_) return;
  const int chars[] = {22, 5, 5, 48, 14, 10};
  const QFontMetrics fm = grid_->fontMetrics();
  for (int c = 0; c < 6; ++c) {
    const Value w = VarStore::global().find(widthVar(c)).value_or(Value());
    // At first as wide as the usual contents, and never narrower than the column's header.
    const int fallback = std::max(chars[c] * fm.averageCharWidth(), fm.horizontalAdvance(model_->headerOf(c)) + 24);
    grid_->setColumnWidth(c, w.isNumber() && w.number().toInt64() > 0 ? static_cast<int>(w.number().toInt64()) : fallback);
  }
}

// Stores the widths in memory only; closeForm() writes them to the file. Without a model the
// variables keep their earlier values.
void FsetForm::keepWidths() {
  if (!model_) return;
  for (int c = 0; c < 6; ++c) VarStore::global().set(widthVar(c), Value(grid_->columnWidth(c)));
}

void FsetForm::syncGridRow() {
  if (!model_) return;
  const QModelIndex i = grid_->currentIndex();
  // Rows are compared by record number, since a row's place in the grid need not equal its number
  // in the table.
  if (i.isValid() && model_->recnoAt(i.row()) != currentRow()) takeRow(model_->recnoAt(i.row()));
}

void FsetForm::yearLeft() {
  if (!leaveYear(year_->value())) {
    // editingFinished can arrive while the focus is still moving to another control, so the focus
    // is taken back on the next turn of the event loop. refresh() is skipped, which leaves the
    // refused year in view.
    QTimer::singleShot(0, year_, [this] { year_->setFocus(); });
    return;
  }
  refresh();
}

void FsetForm::refresh() {
  // The folders as they lie on this machine; the record keeps the stored form.
  tadm_->setText(paths::shown(tadm.get()));
  tbas_->setText(paths::shown(tbas.get()));
  const QSignalBlocker b(year_);
  // A year outside the range is not shown, because the spin box would clamp it: 2003 would turn
  // into 2005 and be taken for the user's entry on leaving.
  if (tgod.get() >= year_->minimum() && tgod.get() <= year_->maximum()) year_->setValue(tgod.get());
  obzorAdm_->setEnabled(adminTools());
  obzorBas_->setEnabled(adminTools());
  check_->setChecked(grumol.get() == 1);
  // Month 3 selects index 2; a value outside 1 to 12 leaves the box as it is.
  const int m = grmes.get().toInt();
  if (m >= 1 && m <= 12) month_->setCurrentIndex(m - 1);
  if (model_) {
    keepWidths();  // a reload resets the header
    model_->reload();
    applyWidths();
    const int row = model_->rowOf(currentRow());
    // The cursor moves only when it stands elsewhere, as each move makes the selection model call
    // takeRow().
    if (row >= 0 && grid_->currentIndex().row() != row) grid_->setCurrentIndex(model_->index(row, 0));
  }
}

void FsetForm::closeForm() {
  if (closed_) return;
  // Set first, so that a repeated call returns at once and the destructor does not run fsetClose()
  // again.
  closed_ = true;
  if (fsetMode() == QLatin1String("1")) {
    // The widths must be read while the model is still bound; after bindList(false) keepWidths()
    // does nothing.
    keepWidths();
    try {
      saveMem(widthsFile(), QStringLiteral("wgrid*"));
    } catch (const Error&) {
      // The widths are a convenience: a folder that cannot be written loses them.
    }
  }
  // The table is released and the callbacks are cleared before fsetClose(), so the closing finds
  // no list held by the form and cannot bind it again. release() comes last because the form is
  // given up there.
  bindList(false);
  setListBinding({});
  setChoiceMarker({});
  fsetClose();
  release();
}

}  // namespace orve::workstation
