// The classifier pickers on the form: "Выбор из классификатора" (Command14, F1 and the double
// click in the grid), the buttons of "Классификаторы" and "Удалить все записи/отменить
// удаление" (Command15). What each pick does is statement/pickrun.h.
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>

#include "platform/core/paths.h"
#include "platform/engine/cursor.h"
#include "platform/ui/interaction.h"
#include "shell/areas.h"
#include "shell/formclasses.h"
#include "shell/state.h"
#include "statement/closing.h"
#include "statement/editor.h"
#include "statement/formad.h"
#include "statement/grid.h"
#include "statement/opening.h"
#include "statement/pages.h"
#include "statement/payers_panel.h"
#include "statement/pickrun.h"

namespace orve::statement {

namespace {

bool sdopkodExists() {
  return QFileInfo::exists(paths::resolveIn(paths::resolve(shell::puth.get()), QStringLiteral("sdopkod.dbf")));
}

// The context of a pick from the side and view options and the working state.
PickContext contextOf(int side, int view) {
  PickContext ctx;
  ctx.side = side == 2 ? Side::Credit : Side::Debit;
  ctx.page = ipa.get();
  ctx.view = view > 0 ? view : 2;
  ctx.writable = !closedByMonth(shell::rdv.get(), shell::grmes.get().trimmed().toInt());
  ctx.settings = pickSettings();
  return ctx;
}

}  // namespace

QWidget* Formad::setUpPickers() {
  auto* box = new QWidget(this);
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(2);
  row->addWidget(new QLabel(QStringLiteral("Классификаторы"), box));
  QStringList captions;
  for (int n = 1; n <= 9; ++n) captions << pickerButton(n, 2).caption;
  opkl_ = ui::optionGroup(box, QStringLiteral("Opkl"), captions, Qt::Horizontal);
  opkl_->option(7)->hide();
  for (int n = 1; n <= 9; ++n) connect(opkl_->option(n), &QRadioButton::clicked, this, [this, n] { opklClick(n); });
  row->addWidget(opkl_);
  presses_[13] = [this] { pickClick(); };
  presses_[14] = [this] { deleteAllClick(); };
  // The double click of every cell runs the picker (and opens no cell editor).
  grid_->setEditTriggers(grid_->editTriggers() & ~QAbstractItemView::DoubleClicked);
  connect(grid_, &QAbstractItemView::doubleClicked, this, [this] {
    if (editing_) buttons_[13]->click();
  });
  return box;
}

void Formad::afterPick(uint32_t recno, int column) {
  if (!model_) return;
  model_->invalidate();
  model_->setCarry(carriedFields(opin12.get()));
  const int row = recno ? model_->rowOf(recno) : -1;
  if (row >= 0) grid_->setCurrentIndex(model_->index(row, column >= 0 ? column : 0));
  grid_->setFocus();
  enterGrid();
  afterMove(-1);  // the name boxes of the line as it is now
  update();
}

void Formad::pickClick() {
  if (!editing_ || !model_) return;
  // In a grid of the payers panel the pick is the copy of its current row into the line.
  if (const int g = panelGrid()) {
    payers_->apply(g);
    return;
  }
  // F1 belongs to the pick until the grid is entered again.
  gridKeys_->unbind(QKeySequence(Qt::Key_F1));
  const QModelIndex cur = grid_->currentIndex();
  const GridColumn* c = cur.isValid() ? columnAt(cur.column()) : nullptr;
  if (c == nullptr) {
    ui::interaction().wait(QString::fromUtf8(kNoColumn));
    enterGrid();
    return;
  }
  shell::mgrbrw = QStringLiteral("FORMAD.grid1");
  const QString source = c->source.isEmpty() ? c->field : c->source;
  const Picker p = pickerFor(source, payers_->isHidden(), sdopkodExists(), kset.get());
  const uint32_t recno = model_->recnoAt(cur.row());
  PickContext ctx = contextOf(side_->value(), view_->value());
  ctx.transferColumn = source.toUpper().contains(QLatin1String("DKDR")) || source.toUpper().contains(QLatin1String("RASDDR"));
  try {
    pickLine(p, recno, ctx);
  } catch (const Error& e) {
    ui::interaction().message(e.text());
  }
  afterPick(recno, cur.column());
}

void Formad::opklClick(int n) {
  const QModelIndex cur = editing_ && model_ ? grid_->currentIndex() : QModelIndex();
  const uint32_t recno = cur.isValid() ? model_->recnoAt(cur.row()) : 0;
  try {
    if (recno == 0) viewClassifier(n);
    else pickLine(pickerButton(n, kset.get()).picker, recno, contextOf(side_->value(), view_->value()));
  } catch (const Error& e) {
    ui::interaction().message(e.text());
  }
  // The group keeps no pressed button.
  opkl_->setValue(0);
  if (recno != 0) afterPick(recno, cur.column());
}

void Formad::deleteAllClick() {
  if (!editing_ || !model_ || !buttons_[14]->isEnabled()) return;
  engine::Cursor* opinf = shell::WorkAreas::session().find(QStringLiteral("opinf"));
  const QModelIndex cur = grid_->currentIndex();
  if (opinf == nullptr || !cur.isValid()) return;
  const int page = ipa.get();
  const uint32_t recno = model_->recnoAt(cur.row());
  toggleDeletion(*opinf, recno, [page](const DbfRecord& r) { return pageShows(page, r); });
  afterPick(recno, cur.column());
}

void Formad::refreshDeleteAll() {
  if (buttons_.size() < 15) return;
  const bool byAge = closedByAge(shell::rdv.get(), shell::vidbud.get(), sp1_.get(), sp2_.get(), today());
  buttons_[14]->setEnabled(editing_ &&
                           deleteAllEnabled(pages_->currentIndex() + 1, shell::rodiplata.get() == 1, shell::vidbud.get(), byAge));
  // The grid control turns "КОСГУ расходов" into the budget code grid.
  if (opkl_) opkl_->option(4)->setText(pickerButton(4, kset.get()).caption);
}

}  // namespace orve::statement
