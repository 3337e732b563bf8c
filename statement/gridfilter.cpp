// The column filter of the main grid on the form: the filter form over the grid's model, the
// header colour of the filtered column, and the page filter kept beneath it.
#include "statement/gridfilter.h"

#include "platform/ui/interaction.h"
#include "shell/areas.h"
#include "shell/filttext.h"
#include "shell/formclasses.h"
#include "shell/state.h"
#include "statement/closing.h"
#include "statement/editor.h"
#include "statement/formad.h"
#include "statement/grid.h"
#include "statement/pages.h"
#include "statement/payers_panel.h"

namespace orve::statement {


// With `filterDialog` set, the form's logic is a local object handed to it by reference, so the
// callback must not keep it past the call. If the callback returns with the form still open,
// `escape()` ends it here.
void runFilter(shell::FilterTarget& target) {
  if (filterDialog) {
    shell::Filttext logic(target);
    filterDialog(logic);
    if (!logic.closed()) logic.escape();
  } else {
    shell::openFilttext(target);
  }
}

// An empty column filter puts the page filter on the model by itself. Otherwise both go into one
// predicate, which tests the page first, so a row of another page never reaches the column filter.
void Formad::refilterGrid() {
  if (!model_) return;
  if (colFilter_.empty()) {
    model_->setFilter(pageFilter_);
    return;
  }
  // A filter naming a field the copy lacks leaves no column filter (as the kit's browse does).
  auto failed = std::make_shared<bool>(false);
  // The model keeps the predicate after this method returns, so the predicate holds copies of both
  // filters and shares ownership of the flag. A later change of `colFilter_` takes effect through
  // a new call of this method.
  const shell::TableFilter f = colFilter_;
  const std::function<bool(const DbfRecord&)> page = pageFilter_;
  model_->setFilter([f, page, failed](const DbfRecord& r) {
    if (page && !page(r)) return false;
    try {
      return f.pass(r);
    } catch (const std::exception&) {
      *failed = true;
      return false;
    }
  });
  // Dropping `colFilter_` here is also how `ModelFilterTarget::setFilter` learns of the failure:
  // it finds the kept filter empty although a non-empty one was given, and returns false.
  if (*failed) {
    colFilter_ = {};
    model_->setFilter(pageFilter_);
  }
}

// Without a model the page filter is still stored, and the next `refilterGrid` that has one
// applies it. `colFilter_` is emptied first so that `refilterGrid` takes its page-only branch.
void Formad::setPageFilter(std::function<bool(const DbfRecord&)> page) {
  pageFilter_ = std::move(page);
  colFilter_ = {};
  restFiltered();
  refilterGrid();
}

// The filtered column is recognised by its header colour, so no index of it has to be stored.
void Formad::restFiltered() {
  if (!model_) return;
  for (size_t i = 0; i < columns_.size(); ++i) {
    const int c = static_cast<int>(i);
    if (model_->headerData(c, Qt::Horizontal, Qt::BackgroundRole).value<QColor>() != kFilterHeader) continue;
    model_->setHeaderColours(c, closed_ && !editableOnClosed(columns_[i]) ? kClosedHeader : kNeutralHeader, QColor());
    return;
  }
}

void Formad::filterClick() {
  if (!editing_ || !model_) return;
  if (const int g = panelGrid()) {
    payers_->filterClick(g);
    return;
  }
  // `acg1` counts columns from 1 and 0 means none is chosen, hence the `- 1` wherever it becomes a
  // model column.
  if (acg1.get() == 0) {
    ui::interaction().wait(QString::fromUtf8(kNoColumn), 0, false);
    return;
  }
  shell::WorkAreas::session().select(QStringLiteral("opinf"));
  const GridColumn* c = columnAt(acg1.get() - 1);
  if (c == nullptr || c->field.isEmpty()) return;
  shell::rfilv = c->field.toUpper();
  // The condition to keep: the column filter in force.
  shell::keepFilter(colFilter_);
  const QModelIndex at = grid_->currentIndex();
  // Row numbers shift when the filter changes, so the record number is remembered instead; 0
  // stands for no current row.
  const uint32_t keep = at.isValid() ? model_->recnoAt(at.row()) : 0;
  model_->setHeaderColours(acg1.get() - 1, kFilterHeader, QColor());
  // The target holds `colFilter_` by reference: a filter set in the form lands in this member and
  // `refilterGrid` runs at once, while the form is still open.
  ModelFilterTarget target(*model_, this, colFilter_, [this] { refilterGrid(); });
  runFilter(target);
  if (colFilter_.empty()) {
    const int col = acg1.get() - 1;
    const GridColumn* g = columnAt(col);
    model_->setHeaderColours(col, g && closed_ && !editableOnClosed(*g) ? kClosedHeader : kNeutralHeader, QColor());
  }
  // If the remembered record is filtered out, or there was none, the selection goes to the first
  // row.
  const int row = keep != 0 ? model_->rowOf(keep) : -1;
  if (model_->rowCount() > 0) grid_->setCurrentIndex(model_->index(row >= 0 ? row : 0, at.isValid() ? at.column() : 0));
  update();
}

void Formad::cancelFilter() {
  if (!editing_ || !model_) return;
  if (const int g = panelGrid()) {
    payers_->cancelFilter(g);
    return;
  }
  const QModelIndex at = grid_->currentIndex();
  const uint32_t keep = at.isValid() ? model_->recnoAt(at.row()) : 0;
  colFilter_ = {};
  shell::keepFilter({});
  refilterGrid();
  restFiltered();
  const int row = keep != 0 ? model_->rowOf(keep) : -1;
  if (model_->rowCount() > 0) grid_->setCurrentIndex(model_->index(row >= 0 ? row : 0, at.isValid() ? at.column() : 0));
  update();
}

}  // namespace orve::statement
