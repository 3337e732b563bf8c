// The access form's window (see fadm_form.h).
#include "workstation/fadm_form.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>

#include "platform/ui/browse.h"
#include "platform/ui/interaction.h"
#include "shell/formclasses.h"
#include "shell/state.h"
#include "shell/toolbar.h"
#include "workstation/tables.h"

namespace orve::workstation {

namespace {

// Shows the access form's three tabs and passes what the user does to AccessAdmin, then redraws
// from its answer. Choosing a tab opens that page's table and model on first need; both grids keep
// theirs until the message page or closing lets them go. Header clicks and the sort button share
// one path, which asks the logic for an order and applies it to the grid. The pointer here holds
// the one open form; opening, closing and the guard for `blokirovka` all go by it.
QPointer<FadmForm> g_open;

// The role is read once, here, so the columns stay as they are until the model is built anew.
// Appending is off in the grid itself, because the form's event filter does it under its own
// conditions.
ui::BrowseSpec specOf(AccessPage page, const QString& name) {
  ui::BrowseSpec spec;
  spec.name = name;
  spec.allowAppend = false;
  for (const AccessColumn& c : accessColumns(page, AccessAdmin::administrator())) {
    ui::BrowseColumn col;
    col.field = c.field;
    col.header = c.header;
    spec.columns.push_back(col);
  }
  return spec;
}

// Columns as wide as their usual contents: names, departments and messages wider than codes.
// The grid of a page: the form class `browgrid` (in edit mode the cursor moving past the last
// row appends one, as the registration page wants).
ui::BrowseView* pageGrid(QWidget* page, const QString& name) { return new shell::browgrid(page, name); }

void sizeColumns(ui::BrowseView* grid, ui::BrowseModel* model) {
  const QFontMetrics fm = grid->fontMetrics();
  for (int c = 0; c < model->columnCount(); ++c) {
    const QString f = model->column(c).field;
    // Widths are counted in digits: `klient` gets 20 digits plus 12 pixels, unless its header plus
    // 24 pixels is wider.
    const int chars = f == QLatin1String("mesage") ? 40 : f == QLatin1String("klient") || f == QLatin1String("otdel") ? 20 : 11;
    grid->setColumnWidth(c, std::max(fm.horizontalAdvance(QString(chars, QLatin1Char('0'))) + 12,
                                     fm.horizontalAdvance(model->headerOf(c)) + 24));
  }
}

}  // namespace

FadmForm* FadmForm::openForm() { return g_open; }

FadmForm::FadmForm(QWidget* parent) : ui::Form(QStringLiteral("fadm"), QStringLiteral("Управление доступом"), parent) {
  setWindowFlag(Qt::Window);
  logic_.open();
  setWindowTitle(AccessAdmin::caption());
  resize(960, 480);

  auto* layout = new QVBoxLayout(this);
  pages_ = ui::pageFrame(this, QStringLiteral("pageframe1"));
  // The chosen tab's caption is bold, the others are not.
  pages_->setStyleSheet(QStringLiteral("QTabBar::tab:selected { font-weight: bold; }"));
  layout->addWidget(pages_);

  QWidget* p1 = ui::page(pages_, QStringLiteral("Page1"), QStringLiteral("Текущий сеанс"));
  grid1_ = pageGrid(p1, QStringLiteral("grid1"));
  (new QVBoxLayout(p1))->addWidget(grid1_);

  QWidget* p2 = ui::page(pages_, QStringLiteral("Page2"), QStringLiteral("Регистрация"));
  bcsave_ = new shell::bccommandbutton(QStringLiteral("Bcsave"), QStringLiteral("bccommandbutton"), p2);
  bcsave_->onClick = [this] {
    const QModelIndex i = grid2_->currentIndex();
    // 0 when there is no table or no current row; whether edit mode may start is left to the
    // logic.
    const uint32_t recno = journal_ && i.isValid() ? journal_->recnoAt(i.row()) : 0;
    logic_.toggleEdit(recno);
    showEditMode();
  };
  bcsortaz_ = new shell::bccommandbutton(QStringLiteral("Bcsortaz"), QStringLiteral("bccommandbutton"), p2);
  // A click on either button takes the focus, so the grid records its cell first.
  bcsave_->setFocusPolicy(Qt::StrongFocus);
  bcsortaz_->setFocusPolicy(Qt::StrongFocus);
  bcsortaz_->setToolTip(QStringLiteral("Сортировка активной колонки"));
  bcsortaz_->setIcon(style()->standardIcon(QStyle::SP_ArrowDown));
  bcsortaz_->onClick = [this] {
    // `acol` counts from 1 and header sections from 0: a recorded column 3 sorts section 2. With
    // 0, no cell recorded, nothing happens.
    if (acol.get() > 0) headerClicked(acol.get() - 1);
  };
  grid2_ = pageGrid(p2, QStringLiteral("grid2"));
  auto* l2 = new QVBoxLayout(p2);
  auto* tools = new QHBoxLayout;
  tools->addWidget(bcsave_);
  tools->addWidget(bcsortaz_);
  tools->addStretch(1);
  l2->addLayout(tools);
  l2->addWidget(grid2_);

  QWidget* p3 = ui::page(pages_, QStringLiteral("Page3"), QStringLiteral("Отправка сообщений"));
  messWin_ = new QPlainTextEdit(p3);
  messWin_->setObjectName(QStringLiteral("MessWin"));
  sentMess_ = ui::button(p3, QStringLiteral("SentMess"), QStringLiteral("Отправить"), [this] {
    // The text is cleared only after success, so a refused message can be sent again.
    if (AccessAdmin::send(messWin_->toPlainText())) messWin_->clear();
  });
  sentMess_->setToolTip(QStringLiteral("Отправить сообщение"));
  auto* l3 = new QVBoxLayout(p3);
  l3->addWidget(messWin_);
  l3->addWidget(sentMess_, 0, Qt::AlignRight);

  for (ui::BrowseView* g : {grid1_, grid2_}) {
    QHeaderView* h = g->horizontalHeader();
    h->setSectionsClickable(true);
    connect(h, &QHeaderView::sectionClicked, this, &FadmForm::headerClicked);
    h->setContextMenuPolicy(Qt::CustomContextMenu);
    // A right click on a header sorts just like a left one; past the last section the index is -1
    // and nothing happens.
    connect(h, &QWidget::customContextMenuRequested, this, [this, h](const QPoint& at) {
      const int c = h->logicalIndexAt(at);
      if (c >= 0) headerClicked(c);
    });
  }
  // The form must see the grid's loss of focus and its Down key before the grid handles them.
  grid2_->installEventFilter(this);
  keys().bindOutsideEditors(QKeySequence(Qt::Key_Escape), [this] { closeForm(); });

  // Connected only now, when all widgets exist: adding the first tab already changes the current
  // page, and choosePage would then run on a half-built form. The first page is therefore chosen
  // by hand below.
  connect(pages_, &QTabWidget::currentChanged, this, [this](int i) { choosePage(i + 1); });
  g_open = this;
  choosePage(1);
}

FadmForm::~FadmForm() {
  // Reached when the window is destroyed without closeForm, with its parent for example:
  // `blokirovka` must still be given back and the grids freed from their models.
  if (!closed_) {
    logic_.close();
    unbind();
  }
  if (g_open == this) g_open = nullptr;
}

void FadmForm::choosePage(int page) {
  if (page < 1 || page > 3 || closed_) return;
  if (pages_->currentIndex() != page - 1) {
    pages_->setCurrentIndex(page - 1);  // comes back here through the tab's signal
    return;
  }
  // A page chosen again while shown is only reloaded and keeps its sort and edit state; one
  // reached from another page is set up anew, without its sort.
  const bool same = page_ == page;
  page_ = page;
  if (page == 1) {
    if (same && sessions_) {
      // Fetched before the reload, because the code column is computed from this map.
      sessionCodes_ = AccessAdmin::journalCodes();
      sessions_->reload();
    } else {
      setUpSessions();
    }
  } else if (page == 2) {
    if (same && journal_) {
      journal_->reload();
    } else {
      setUpJournal();
    }
  } else {
    // The message page works on the journal itself: the grid pages let go of their tables.
    unbind();
    sentMess_->setEnabled(AccessAdmin::administrator());
  }
}

void FadmForm::unbind() {
  for (ui::BrowseView* g : {grid1_, grid2_}) {
    if (!g) continue;
    // Qt does not delete a view's old selection model when another model is set, so it is taken
    // beforehand and deleted here.
    QItemSelectionModel* selection = g->selectionModel();
    g->setModel(nullptr);
    delete selection;
  }
  // Models go before tables: each was built on a reference to its table.
  sessions_.reset();
  journal_.reset();
  currentTable_.reset();
  registrTable_.reset();
}

void FadmForm::setUpSessions() {
  logic_.setUp(AccessPage::Sessions);
  sessionCodes_ = AccessAdmin::journalCodes();
  const QString path = AccessAdmin::sessionsPath();
  // Both are empty at the first visit and again after the message page; otherwise the open table
  // is just read again.
  if (!sessions_ || !currentTable_) {
    if (path.isEmpty()) return;  // no journal of current users: the page stays empty
    currentTable_ = openShared(path);
    if (!currentTable_) return;
    ui::BrowseSpec spec = specOf(AccessPage::Sessions, QStringLiteral("current"));
    spec.readOnly = true;
    // The code column shows the journal's code of the row's user.
    for (ui::BrowseColumn& c : spec.columns) {
      if (c.field != QLatin1String("parol")) continue;
      // The journal of current users holds no code, so the column gives up its field and gets a
      // computed value. The key must be formed as in journalCodes: trimmed and in upper case.
      c.field.clear();
      // Looks into the member at each call, so codes fetched later show without building the model
      // anew.
      c.compute = [this](const DbfRecord& row) {
        const auto it = sessionCodes_.find(row.text(row.table()->requireField(QStringLiteral("klient"))).trimmed().toUpper());
        return Value(it == sessionCodes_.end() ? QString() : it->second);
      };
    }
    sessions_ = std::make_unique<ui::BrowseModel>(*currentTable_, spec);
    grid1_->setModel(sessions_.get());
    sizeColumns(grid1_, sessions_.get());
  } else {
    sessions_->reload();
  }
  // No order given: the logic has just dropped the sort mark, and this brings rows and header
  // colours in line with it.
  applyOrder(sessions_.get(), AccessPage::Sessions, std::nullopt);
}

void FadmForm::setUpJournal() {
  logic_.setUp(AccessPage::Registration);
  if (!journal_ || !registrTable_) {
    const QString path = AccessAdmin::journalPath();
    if (path.isEmpty()) return;
    registrTable_ = openShared(path);
    if (!registrTable_) return;
    ui::BrowseSpec spec = specOf(AccessPage::Registration, QStringLiteral("registr"));
    // The validation and the row colour ask the logic whenever they are called, so a change of
    // edit mode counts at once for a model already built.
    for (ui::BrowseColumn& c : spec.columns)
      c.validate = [this](const Value&, const DbfRecord&) { return logic_.editRefusal(); };
    spec.colour = [this](const DbfRecord& row, int) { return logic_.rowColour(row.recno()); };
    journal_ = std::make_unique<ui::BrowseModel>(*registrTable_, spec);
    grid2_->setModel(journal_.get());
    sizeColumns(grid2_, journal_.get());
  } else {
    journal_->reload();
  }
  applyOrder(journal_.get(), AccessPage::Registration, std::nullopt);
  // Needed after every set-up: the grid's read-only state is not part of the spec but comes from
  // the logic here.
  showEditMode();
}

void FadmForm::showEditMode() {
  const bool admin = AccessAdmin::administrator();
  bcsave_->setEnabled(admin);
  if (logic_.editMode()) {
    bcsave_->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
    bcsave_->setToolTip(QStringLiteral("Запись изменений"));
  } else {
    bcsave_->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    bcsave_->setToolTip(QStringLiteral("Режим корректировки"));
  }
  if (journal_) {
    // Follows gridEditable and not editMode, since the administrator may edit a freshly set up
    // page before pressing the button.
    journal_->setReadOnly(!logic_.gridEditable());
    journal_->invalidate();
    // The repaint makes the grey of the row under correction appear or vanish with the mode.
    grid2_->viewport()->update();
  }
}

void FadmForm::applyOrder(ui::BrowseModel* model, AccessPage page, const std::optional<std::vector<uint32_t>>& order) {
  if (!model) return;
  model->setOrder(order);
  // Read after sortBy has run, so the coloured header is the one just marked, or none when the
  // sort was taken off or failed.
  const int marked = logic_.sortedColumn(page);
  for (int c = 0; c < model->columnCount(); ++c)
    model->setHeaderColours(c, c == marked ? kSortedHeader : kPlainHeader, QColor());
  ui::BrowseView* g = page == AccessPage::Sessions ? grid1_ : grid2_;
  // Goes to the first row of the new order but stays in the same column; without a current cell
  // the column is -1 and becomes 0.
  if (model->rowCount() > 0) g->setCurrentIndex(model->index(0, std::max(0, g->currentIndex().column())));
}

void FadmForm::headerClicked(int column) {
  // Without an open table a click does nothing; this also covers the message page, whose tables
  // have been let go.
  if (page_ == 1 && sessions_ && currentTable_) {
    applyOrder(sessions_.get(), AccessPage::Sessions, logic_.sortBy(AccessPage::Sessions, *currentTable_, column));
  } else if (page_ == 2 && journal_ && registrTable_) {
    applyOrder(journal_.get(), AccessPage::Registration, logic_.sortBy(AccessPage::Registration, *registrTable_, column));
  }
}

bool FadmForm::eventFilter(QObject* o, QEvent* e) {
  if (o == grid2_ && journal_) {
    if (e->type() == QEvent::FocusOut) {
      const QModelIndex i = grid2_->currentIndex();
      // Stored counting from 1, because 0 means no cell: the top left cell is recorded as column
      // 1, row 1. Both buttons above the grid rely on this having happened before their click.
      if (i.isValid()) logic_.recordCell(i.column() + 1, i.row() + 1);
    } else if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Down &&
               logic_.appendAllowed() && !grid2_->editing()) {
      // Moving down past the last row appends an empty row in edit mode.
      const QModelIndex i = grid2_->currentIndex();
      // An empty grid has no current cell, so it is let through by its row count; the column of -1
      // then becomes 0 below.
      if (journal_->rowCount() == 0 || (i.isValid() && i.row() == journal_->rowCount() - 1)) {
        try {
          const int row = journal_->appendRow(-1);
          grid2_->setCurrentIndex(journal_->index(row, std::max(0, i.column())));
        } catch (const Error& err) {
          ui::interaction().message(err.text(), QString(), ui::Icon::Warning);
        }
        // The key ends here even when appending failed; on any other row it goes on to the grid as
        // an ordinary move.
        return true;
      }
    }
  }
  return ui::Form::eventFilter(o, e);
}

void FadmForm::closeForm() {
  if (closed_) return;
  // Set before anything else, so that a call coming back during the closing, or the destructor
  // later, does not repeat it.
  closed_ = true;
  logic_.close();
  // The tables are let go now and not with the object, whose deletion may come later or be left to
  // another owner.
  unbind();
  if (g_open == this) g_open = nullptr;
  release();
  hide();
  // Deleted later and not at once, since the call may come from the form's own key or close event,
  // which still has to return.
  if (owned_) deleteLater();
}

void FadmForm::closeEvent(QCloseEvent* e) {
  // The window's close button takes the same path as Escape, so `blokirovka` is given back either
  // way.
  closeForm();
  e->accept();
}

FadmForm* openAccessForm(QWidget* parent) {
  if (FadmForm* f = g_open) {
    f->raise();
    f->activateWindow();
    return f;
  }
  auto* f = new FadmForm(parent);
  // Marks the form as one that deletes itself on closing; a form built elsewhere stays with its
  // builder.
  f->owned_ = true;
  f->show();
  return f;
}

void closeAccessForm() {
  if (FadmForm* f = g_open) f->closeForm();
}

// Remembers whether the access form was open when another form's run began, and the value it would
// have given back.
KeepAccessBlock::KeepAccessBlock()
    : wasOpen_(g_open != nullptr), outer_(g_open ? g_open->logic().savedBlock() : 0) {}

// Must run after the other form has given back its own `blokirovka`. Say it was 0, the access form
// set 1 and the other form saved that 1: if the access form closed first, the other's closing
// leaves 1, and 0 is put back here. If the access form was opened during the run instead, it saved
// the other form's value; it now gets the restored one to give back, and the block stays at 1
// while it is open. Otherwise the closings were properly nested.
KeepAccessBlock::~KeepAccessBlock() {
  FadmForm* now = g_open;
  if (wasOpen_ && !now) {
    shell::blokirovka = outer_;  // the access form closed first: its earlier value, not the form's 1
  } else if (!wasOpen_ && now) {
    now->logic().setSavedBlock(shell::blokirovka.get());  // opened meanwhile: it gives back this value
    shell::blokirovka = 1;
  }
}

}  // namespace orve::workstation
