// `Bcsave` of the payment-documents page with "Ассигнования" or "Лимиты БО" on the form: the
// page's choice of correspondences and period handed to the writer (statement/assign.h), its
// messages shown, and the working copy handed to the opening.
#include <QDir>
#include <QFileInfo>
#include <QTreeWidget>

#include "platform/core/error.h"
#include "platform/core/paths.h"
#include "platform/ui/interaction.h"
#include "shell/areas.h"
#include "shell/state.h"
#include "statement/assign.h"
#include "statement/editor.h"
#include "statement/formad.h"
#include "statement/opening.h"
#include "statement/paydocs_page.h"
#include "statement/paysave.h"
#include "statement/store.h"
#include "statement/zapkl.h"

namespace orve::statement {

bool Formad::saveAssignments(bool right) {
  ui::Interaction& talk = ui::interaction();
  const int source = paydocs_->source();
  if (source != paydocs::Assignments && source != paydocs::Limits) return false;
  assign::Input in;
  in.departmentReal = paths::resolve(paydocs::departmentFolder());
  while (in.departmentReal.endsWith(QLatin1Char('/')) && in.departmentReal.size() > 1) in.departmentReal.chop(1);
  // The click's first checks; the right click, too, needs an account and a date.
  if (!right && !QFileInfo::exists(paths::resolveIn(in.departmentReal, QStringLiteral("platpor/tplat.dbf")))) {
    talk.wait(QString::fromUtf8(paysave::kNoArchive));
    return false;
  }
  if (shell::rchet.get().trimmed().isEmpty()) {
    talk.wait(QString::fromUtf8(paysave::kNoAccount));
    return false;
  }
  if (!shell::rdv.get().isValid()) {
    talk.wait(QString::fromUtf8(paysave::kNoDate));
    return false;
  }
  if (!right) {
    shell::rfbd = QStringLiteral("td01");
    shell::rfbds = QStringLiteral("td01");
  }
  in.td01Real = databaseTable(QStringLiteral("td01"));
  in.tsp4Real = databaseTable(QStringLiteral("tsp4"));
  in.opinfReal = workingCopyPath();
  const QDir work = QFileInfo(in.opinfReal).dir();
  in.qtplatReal = work.filePath(QStringLiteral("qtplat.dbf"));
  in.kind = source == paydocs::Limits ? assign::Kind::Limits : assign::Kind::Assignments;
  in.pdp = pdp.get();
  {
    // The pairs chosen in the list, read from its table in its order.
    QSet<QString> selected;
    const QTreeWidget* list = paydocs_->correspondences();
    const auto& listed = paydocs_->listed();
    for (int i = 0; i < list->topLevelItemCount() && static_cast<size_t>(i) < listed.size(); ++i)
      if (list->topLevelItem(i)->isSelected()) selected.insert(listed[static_cast<size_t>(i)].nd + listed[static_cast<size_t>(i)].nk);
    const QString qbc4 = work.filePath(QStringLiteral("qbc4.dbf"));
    if (!selected.isEmpty() && QFileInfo::exists(qbc4)) {
      try {
        auto t = DbfTable::open(qbc4, OpenMode::Shared);
        in.chosen = assign::chosenCorrespondences(*t, selected);
      } catch (const Error& e) {
        talk.message(e.text());
        return false;
      }
    }
  }
  assign::Settings& s = in.settings;
  s.rdv = shell::rdv.get();
  s.rchet = shell::rchet.get();
  s.rnbank = rnbank.get();
  s.rnord = rnord.get();
  s.rcmfo = rcmfo.get();
  s.year = shell::grgod.get().trimmed().toInt();
  s.kolscst = shell::kolscst.get() > 0 ? shell::kolscst.get() : (s.year >= 2016 ? 10 : 7);
  s.st = st_.get() > 0 ? st_.get() : 3;
  in.localTable = [](const QString& t) { return databaseTable(t); };
  in.ask = [&talk](const QString& q, const QString& title) { return talk.confirm(q, title, false); };
  // The classifiers the form holds open take the codes through their work areas.
  in.addCodes = [](const QString& klpole, const QString& klgrou, const QString& classifier, const QString& src) {
    if (shell::WorkAreas::session().find(classifier) != nullptr) return zap_kl(klpole, klgrou, classifier, src);
    const QString path = databaseTable(classifier);
    if (path.isEmpty() || !QFileInfo::exists(path)) return 0;
    auto t = DbfTable::open(path, OpenMode::Shared);
    return zapKl(*t, klpole, klgrou, src);
  };
  shell::WorkAreas::session().close(QStringLiteral("opinf"));
  assign::Result r;
  try {
    r = assign::run(in);
  } catch (const Error& e) {
    talk.message(e.message());  // names the table
    return false;
  }
  if (r.declined) return false;
  if (!r.refusal.isEmpty()) {
    shell::rfbd = shell::rfbds.get();
    talk.wait(r.refusal);
    return false;
  }
  if (!r.setAside.isEmpty()) talk.wait(QString::fromUtf8("Временный файл сохранён как ") + QFileInfo(r.setAside).fileName());
  uzap_rasd5 = r.pending;  // for the statement the opening takes over
  // The page lets go of its archive; the opening takes the working copy over.
  pages_->setCurrentIndex(0);
  shell::rfbds = QStringLiteral("td01");
  shell::rfbd = QStringLiteral("opinf");
  return obrvypClick();
}

}  // namespace orve::statement
