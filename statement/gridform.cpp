// The grid commands of the statement editor's command row on the form: sums, layouts, Excel.
#include "platform/core/paths.h"
#include "platform/engine/cursor.h"
#include "platform/engine/tags.h"
#include "platform/ui/interaction.h"
#include "shell/areas.h"
#include "shell/commands.h"
#include "shell/formclasses.h"
#include "shell/state.h"
#include "statement/editor.h"
#include "statement/formad.h"
#include "statement/gridcmds.h"
#include "statement/grid.h"
#include "statement/opening.h"
#include "statement/pages.h"
#include "statement/payers_panel.h"

namespace orve::statement {

namespace {

// A header that was never coloured yields an invalid QColor, which counts as neutral along with
// the two resting colours.
bool neutral(const QColor& c) { return !c.isValid() || c == kNeutralHeader || c == kClosedHeader; }

}  // namespace

// Uses `model_` without testing it, so the caller has to do that first, as `cancelSort` does.
void Formad::restHeader() {
  for (size_t i = 0; i < columns_.size(); ++i) {
    const int c = static_cast<int>(i);
    if (neutral(model_->headerData(c, Qt::Horizontal, Qt::BackgroundRole).value<QColor>())) continue;
    model_->setHeaderColours(c, closed_ && !editableOnClosed(columns_[i]) ? kClosedHeader : kNeutralHeader, QColor());
    return;
  }
}

// Takes the explicit record order off the model and keeps the cursor on the same record, found
// again by its number because its row changes with the order.
void Formad::cancelSort() {
  if (!editing_ || !model_) return;
  if (const int g = panelGrid()) {
    payers_->cancelSort(g);
    return;
  }
  const QModelIndex at = grid_->currentIndex();
  const uint32_t keep = at.isValid() ? model_->recnoAt(at.row()) : 0;
  model_->setOrder(std::nullopt);
  sorted_ = false;
  restHeader();
  const int row = keep != 0 ? model_->rowOf(keep) : -1;
  // When no record was current or it has no row now, the selection is left as the model has it.
  if (row >= 0) grid_->setCurrentIndex(model_->index(row, at.column()));
  update();
}

// Works as a toggle: while a sort is in force, a click in either direction just cancels it. Going
// from ascending to descending therefore takes two clicks, the first to cancel and the second to
// sort.
void Formad::sortClick(bool descending) {
  if (!editing_ || !model_) return;
  if (const int g = panelGrid()) {
    payers_->sortClick(g, descending);
    return;
  }
  shell::WorkAreas::session().select(QStringLiteral("opinf"));
  if (sorted_) {
    cancelSort();
    return;
  }
  // `acg1` is 1-based with 0 for no column; `columnAt` takes the 0-based index.
  const GridColumn* c = acg1.get() != 0 ? columnAt(acg1.get() - 1) : nullptr;
  if (c == nullptr || c->field.isEmpty()) return;
  DbfTable& t = model_->table();
  const int fi = t.fieldIndex(c->field);
  if (fi < 0) return;
  shell::rfilv = c->field.toUpper();
  // The order is worked out in full before the header colour, the model or `sorted_` is touched,
  // so an error leaves the grid in its old order with nothing to undo.
  std::vector<uint32_t> recnos;
  try {
    recnos = sortOrder(t, c->field, descending, ali.get());
  } catch (const Error& e) {
    ui::interaction().message(e.message());
    return;
  }
  const QModelIndex at = grid_->currentIndex();
  const uint32_t keep = at.isValid() ? model_->recnoAt(at.row()) : 0;
  model_->setHeaderColours(acg1.get() - 1, descending ? kDescHeader : kAscHeader, QColor());
  model_->setOrder(std::move(recnos));
  sorted_ = true;
  const int row = keep != 0 ? model_->rowOf(keep) : -1;
  if (row >= 0) grid_->setCurrentIndex(model_->index(row, at.column()));
  update();
}

// Copies the grid's rows out of the model and gives them to `sumsText` together with the settings
// of the statement and the values of the current row. With no current row the `current...` fields
// stay unset and the sum by document is not asked for.
void Formad::sumsClick() {
  if (!editing_ || !model_) return;
  shell::mgrbrw = QStringLiteral("FORMAD.grid1");
  shell::WorkAreas::session().select(QStringLiteral("opinf"));
  std::vector<DbfRecord> rows;
  model_->forEachRow([&](int, const DbfRecord& r) {
    rows.push_back(r);
    return true;
  });
  SumInput in;
  in.vidbud = shell::vidbud.get();
  in.us510 = us510.get();
  in.us610 = us610.get();
  in.accumulation = shell::vvvkar.get() == 1;
  in.picture = shell::vvvbrw.get() == 1 ? shell::razdel.get() : QString();
  const QModelIndex at = grid_->currentIndex();
  if (at.isValid()) {
    const DbfRecord cur = model_->record(at.row());
    in.currentNd = cur.get(QStringLiteral("nd")).text();
    in.currentNk = cur.get(QStringLiteral("nk")).text();
    const GridColumn* c = acg1.get() != 0 ? columnAt(acg1.get() - 1) : nullptr;
    // Standing on the `nd0` column is what switches the sums to one document, the one named in the
    // current row.
    if (c != nullptr && c->field.compare(QLatin1String("nd0"), Qt::CaseInsensitive) == 0) {
      in.byDocument = true;
      in.nd0 = cur.get(QStringLiteral("nd0")).text();
    }
  }
  ui::interaction().message(sumsText(rows, in), QString::fromUtf8(kSumTitle));
  if (at.isValid()) grid_->setCurrentIndex(at);
  update();
}

void Formad::saveLayoutClick() {
  if (!editing_ || !model_) return;
  if (panelGrid()) {
    payers_->saveLayoutClick();
    return;
  }
  // The column objects of the page, in display order.
  std::vector<ColumnPlace> places;
  // `shownColumns` lists 1-based column numbers in display order. If it gives 3, 1, the places
  // become column 3 at position 1 with the width of grid column 2, then column 1 at position 2
  // with the width of grid column 0.
  const std::vector<int> shown = shownColumns();
  for (size_t pos = 0; pos < shown.size(); ++pos)
    places.push_back({shown[pos], static_cast<int>(pos) + 1, grid_->columnWidth(shown[pos] - 1)});
  try {
    // A failed save returns after its message, so the notice that the layout was saved appears
    // only after a save that did not throw.
    saveLayout(layoutFile(ipa.get(), rel_.ch26()), places, view_->value());
  } catch (const Error& e) {
    ui::interaction().message(e.message());
    return;
  }
  ui::interaction().wait(QString::fromUtf8(kLayoutSaved), 0, false);
}

// Builds the file name from the same two values as `saveLayoutClick`, so it addresses the layout
// saved there. An empty answer from `eraseLayout` shows no notice.
void Formad::eraseLayoutClick() {
  const QString said = eraseLayout(layoutFile(ipa.get(), rel_.ch26()));
  if (!said.isEmpty()) ui::interaction().wait(said, 0, false);
}

void Formad::printClick() {
  if (!editing_) return;
  // Declared before the area is switched, so its lifetime covers both the switch and the command.
  shell::KeepArea keep;
  shell::WorkAreas::session().select(QStringLiteral("opinf"));
  // The command is run with an empty argument list; the table names are placed in the shell state
  // before it starts.
  shell::rbasa = QStringLiteral("reestr");
  shell::basa = QStringLiteral("opinf.dbf");
  shell::Commands::instance().run(QStringLiteral("bcprintbutton"), {}, QStringLiteral("Печать выписки"));
  update();
}

void Formad::excelClick() {
  if (!editing_) return;
  shell::WorkAreas::session().select(QStringLiteral("opinf"));
  // The generator keys its templates by the title; without one it would take the caption of
  // whatever browse was opened last.
  shell::zagxl = QStringLiteral("Выписка по счету ") + shell::rchet.get().trimmed() + QStringLiteral(" за ") +
                 shell::rdv.get().toString(QStringLiteral("dd.MM.yyyy"));
  shell::Commands::instance().run(QStringLiteral("formexl"), {}, QStringLiteral("Передача в Excel"));
  // The guard above does not test `model_`, unlike most commands here, so it is tested at this
  // point. The model is invalidated because the command has been working in the grid's area.
  if (model_) model_->invalidate();
  update();
}

}  // namespace orve::statement
