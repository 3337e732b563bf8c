/*
 * Adds a switch of three template sets to the statement form and shows the chosen set as a tree,
 * from which a double-click fills the grid's current row. Choosing a set rebuilds its table
 * through the build functions, opens it shared and turns its nodes into tree items that carry
 * their keys. A click stores the key in `rnode`; fill() reads it back and passes it with the
 * form's settings to fillRow(). show(), toggleGrid() and fill() do nothing unless the form is
 * editing, while opened() and closed() bring the switch in and out with the statement.
 */
#include "statement/templates_form.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHash>
#include <QLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTabWidget>
#include <QTreeWidget>

#include "platform/engine/cursor.h"
#include "platform/ui/browse.h"
#include "platform/ui/forms.h"
#include "shell/areas.h"
#include "shell/formclasses.h"
#include "shell/state.h"
#include "statement/pictures.h"
#include "statement/editor.h"
#include "statement/formad.h"
#include "statement/gridcmds.h"
#include "statement/opening.h"
#include "statement/templates.h"

namespace orve::statement {

namespace {
// Tree widths in pixels. Only the narrow one is ever reserved in the form's margin.
constexpr int kNarrow = 195, kWide = 590;
}

TemplatePanel::TemplatePanel(Formad& form) : QObject(&form), form_(form) {
  // The switch and its buttons stand in the header's row of options, which the document
  // registers leave free while a statement is open.
  QWidget* row = &form;
  switch_ = ui::optionGroup(row, QStringLiteral("Optiongroup3"),
                            {QStringLiteral("Полный"), QStringLiteral("Краткий"), QStringLiteral("Проводки")}, Qt::Horizontal);
  switch_->setToolTip(QStringLiteral("Шаблоны ввода данных"));
  bcclea_ = ui::button(row, QStringLiteral("Bcclea"), QStringLiteral("Скрыть"), [this] { hide(); });
  bcclea_->setToolTip(QStringLiteral("Скрыть список шаблонов"));
  bctree_ = ui::button(row, QStringLiteral("Bctree"), QStringLiteral("<>"), [this] { toggleWidth(); });
  bctree_->setToolTip(QStringLiteral("Изменить размер окна"));
  for (QPushButton* b : {bcclea_, bctree_}) b->setFocusPolicy(Qt::NoFocus);
  auto* grid = qobject_cast<QGridLayout*>(form.layout());
  QLayoutItem* cell = grid ? grid->itemAtPosition(2, 0) : nullptr;
  // With 5 items in the row the widgets go in at 4, 5 and 6 and the stretch moves to 7, so it
  // still closes the row.
  if (auto* l = cell ? qobject_cast<QHBoxLayout*>(cell->layout()) : nullptr) {
    const int at = std::max(0, l->count() - 1);  // before the closing stretch
    l->insertWidget(at, switch_);
    l->insertWidget(at + 1, bcclea_);
    l->insertWidget(at + 2, bctree_);
  }
  // `clicked` comes from the user only, so a value set in code does not start a build, while a
  // click on the option already chosen builds the set again.
  for (int i = 1; i <= 3; ++i)
    connect(switch_->option(i), &QRadioButton::clicked, this, [this, i] { show(i); });
  switch_->hide();
  bcclea_->hide();
  bctree_->hide();
  tree_ = ui::treeView(&form, QStringLiteral("tree"));
  tree_->hide();
  connect(tree_, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* it) { nodeClicked(it); });
  connect(tree_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* it) {
    nodeClicked(it);
    fill();
  });
  form.setCommand(12, [this] { toggleGrid(); });
}

TemplatePanel::~TemplatePanel() = default;

void TemplatePanel::show(int set) {
  if (!form_.editing_) return;
  tree_->clear();
  // Our own handle must be closed before the build, which renames a new file over this table. If a
  // return below is taken, fill() finds no table and refuses.
  table_.reset();
  set_ = 0;
  TemplateInput in = TemplateInput::fromState();
  in.shortView = form_.view_ && form_.view_->value() == 1;
  QString path;
  if (set == 1) path = buildFull(in);
  else if (set == 2) path = buildShort(in);
  else path = buildPostings(in);
  if (path.isEmpty()) return;
  try {
    if (set == 2) ensureQshabKim(path);
  } catch (const Error&) {
    // Held by another workstation: shown as it is.
  }
  try {
    table_ = DbfTable::open(path, OpenMode::Shared);
  } catch (const Error&) {
    return;
  }
  set_ = set;
  const std::vector<TemplateNode> nodes =
      set == 1 ? fullNodes(*table_) : set == 2 ? shortNodes(*table_) : postingNodes(*table_);
  // A parent has to come before its children in the node list: a key not yet in the hash gives
  // null, and the node lands at the root.
  QHash<QString, QTreeWidgetItem*> items;
  for (const TemplateNode& n : nodes) {
    QTreeWidgetItem* parent = n.parent.isEmpty() ? nullptr : items.value(n.parent);
    auto* it = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree_);
    it->setText(0, n.text);
    it->setData(0, Qt::UserRole, n.key);
    items.insert(n.key, it);
  }
  switch_->option(1)->setEnabled(!shell::vvv_st.get());
  bcclea_->show();
  bctree_->show();
  // With the wide grid on, the tree is filled but stays hidden until toggleGrid() shows it.
  if (!gridWide_) tree_->show();
  place();
}

void TemplatePanel::hide() {
  bcclea_->hide();
  bctree_->hide();
  switch_->setValue(0);
  tree_->hide();
  tree_->clear();
  table_.reset();
  set_ = 0;
  rnode = QString();
  place();
}

void TemplatePanel::toggleWidth() {
  wide_ = !wide_;
  place();
}

void TemplatePanel::toggleGrid() {
  if (!form_.editing_) return;
  gridWide_ = !gridWide_;
  // A visible `bcclea_` serves as the sign that a set is open; without one there is no tree to
  // bring back.
  tree_->setVisible(!gridWide_ && bcclea_->isVisible());
  gridPicture();
  place();
}

void TemplatePanel::gridPicture() {
  // The wide grid shows the rectangle, the normal one the ungroup picture.
  if (QPushButton* b = form_.command(12))
    b->setIcon(gridSizePicture(gridWide_));
}

void TemplatePanel::nodeClicked(QTreeWidgetItem* item) {
  if (item != nullptr) rnode = item->data(0, Qt::UserRole).toString();
}

bool TemplatePanel::fill() {
  if (!form_.editing_ || form_.closed_ || !switch_->isVisible() || !table_ || rnode.get().isEmpty() || !form_.model_) return false;
  const QModelIndex at = form_.grid_->currentIndex();
  engine::Cursor* opinf = shell::WorkAreas::session().find(QStringLiteral("opinf"));
  if (!at.isValid() || opinf == nullptr) return false;
  opinf->setShowDeleted(true);
  opinf->go(form_.model_->recnoAt(at.row()));
  FillInput in;
  // The cast holds because `set_` is 1 to 3 whenever `table_` is open; both are reset together.
  in.set = static_cast<TemplateSet>(set_);
  in.credit = form_.side_ && form_.side_->value() == 2;
  in.vidbud = shell::vidbud.get();
  in.us510 = us510.get();
  in.us610 = us610.get();
  in.kolscst = shell::kolscst.get() > 0 ? shell::kolscst.get() : 10;
  in.st = st_.get() > 0 ? st_.get() : 3;
  in.ch26 = ch26.get();
  const bool done = fillRow(*opinf, *table_, rnode.get(), in);
  if (done) {
    form_.model_->invalidate();
    form_.grid_->setCurrentIndex(at);
    form_.grid_->setFocus();
    // The key is used up by a successful fill, so the next one needs a new click; after a failed
    // fill it stays.
    rnode = QString();
  }
  return done;
}

void TemplatePanel::opened() {
  gridWide_ = false;
  gridPicture();
  switch_->setValue(0);
  switch_->option(1)->setEnabled(!shell::vvv_st.get());
  switch_->show();
}

void TemplatePanel::closed() {
  hide();
  gridWide_ = false;
  gridPicture();
  switch_->hide();
  place();
}

void TemplatePanel::place() {
  QLayout* l = form_.layout();
  if (l == nullptr) return;
  QMargins m = l->contentsMargins();
  // The form's own margin is remembered once, before any shift. Reading it on each call would add
  // the tree's room again and again. For an own margin of 9 the shifted one is 9 + 195 + 4 = 208.
  if (margin_ < 0) margin_ = m.left();
  const int width = wide_ ? kWide : kNarrow;
  if (tree_->isVisible()) {
    // The form keeps the narrow tree's room; the wide tree lies over the grid's left part, so
    // the form stays within its window.
    m.setLeft(margin_ + kNarrow + 4);
    const int top = form_.pages_->y();
    tree_->setGeometry(margin_, top, width, std::max(50, form_.height() - top - m.bottom()));
    tree_->raise();
  } else {
    m.setLeft(margin_);
  }
  l->setContentsMargins(m);
  l->activate();
}

}  // namespace orve::statement
