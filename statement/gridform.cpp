// The grid commands of the statement editor's command row on the form: sums, layouts, Excel.
#include "platform/engine/cursor.h"
#include "platform/ui/interaction.h"
#include "shell/areas.h"
#include "shell/commands.h"
#include "shell/formclasses.h"
#include "shell/state.h"
#include "statement/editor.h"
#include "statement/formad.h"
#include "statement/gridcmds.h"
#include "statement/opening.h"
#include "statement/pages.h"

namespace orve::statement {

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
  // The column objects of the page, in display order.
  std::vector<ColumnPlace> places;
  const std::vector<int> shown = shownColumns();
  for (size_t pos = 0; pos < shown.size(); ++pos)
    places.push_back({shown[pos], static_cast<int>(pos) + 1, grid_->columnWidth(shown[pos] - 1)});
  try {
    saveLayout(layoutFile(ipa.get(), rel_.ch26()), places, view_->value());
  } catch (const Error& e) {
    ui::interaction().message(e.message());
    return;
  }
  ui::interaction().wait(QString::fromUtf8(kLayoutSaved), 0, false);
}

void Formad::eraseLayoutClick() {
  const QString said = eraseLayout(layoutFile(ipa.get(), rel_.ch26()));
  if (!said.isEmpty()) ui::interaction().wait(said, 0, false);
}

void Formad::excelClick() {
  if (!editing_) return;
  shell::WorkAreas::session().select(QStringLiteral("opinf"));
  shell::Commands::instance().run(QStringLiteral("formexl"), {}, QStringLiteral("Передача в Excel"));
  if (model_) model_->invalidate();
  update();
}

}  // namespace orve::statement
