/*
 * Turns the page's controls and the shared ledger state into one `RevenueParams`, runs the revenue
 * card on it and shows the result in a browse. A click checks the account, computes, writes
 * `q27.dbf`, and only then publishes the file, form and picture through shared state. The browse
 * reads the table just written, so the write has to come first. Both entry points accept a null
 * frame and then work from shared state alone.
 */
#include "books/ledger/kardoh_page.h"

#include <QCheckBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "books/ledger/formot1.h"
#include "books/ledger/levels.h"
#include "books/ledger/selpanel.h"
#include "books/ledger/vedsch_page.h"
#include "platform/core/error.h"
#include "platform/core/paths.h"
#include "platform/ui/forms.h"
#include "platform/ui/browse.h"
#include "platform/ui/interaction.h"
#include "shell/browsekit.h"
#include "shell/state.h"

namespace orve::books {

namespace {

// Index i ties this list to `kardoh::kLevels` and `RevenueParams::ticked`; reordering one of them
// alone would tick the wrong level.
constexpr const char* kLevelBoxes[] = {"Cd1", "cd2", "cd23", "Cd3", "Cd4", "Cd5", "Cd6"};

// The caption dictionary's header, or ours for the day's turnovers it lacks.
QString header(const QString& field) {
  // A caption equal to the field name, in either case, counts as no caption, and only then do the
  // fallbacks apply.
  const QString c = shell::caption(field);
  if (c.compare(field, Qt::CaseInsensitive) != 0) return c;
  if (field == QLatin1String("debd")) return QStringLiteral("Дебет за день");
  if (field == QLatin1String("kred")) return QStringLiteral("Кредит за день");
  return c;
}

}  // namespace

kardoh::RevenueParams revenueParams(const Frame* f) {
  kardoh::RevenueParams p;
  p.folder = paths::resolve(shell::puth.get());
  p.vidbud = shell::vidbud.get();
  p.rnd = rnd.get();
  p.ck = ck.get();
  p.rrasdd = rrasdd.get();
  p.op1 = op1.get() == 2 ? 2 : 1;
  if (f) {
    // A box the page lacks leaves its flag false. Without a frame, `cd1` = 10 ticks only index 3,
    // `Cd3`.
    for (size_t i = 0; i < p.ticked.size(); ++i)
      if (QCheckBox* b = page1Box(*f, QString::fromLatin1(kLevelBoxes[i]))) p.ticked[i] = b->isChecked();
    if (QCheckBox* b = page1Box(*f, QStringLiteral("Ck1"))) p.allKinds = b->isChecked();
    if (ui::OptionGroup* g = page1Options(*f, QStringLiteral("Optiongroup1"))) p.op1 = g->value() == 2 ? 2 : 1;
    p.check11 = f->check11 && f->check11->isChecked();
  } else {
    // Without the page the levels stand for the boxes: the box of the current revenue level.
    for (size_t i = 0; i < p.ticked.size(); ++i) p.ticked[i] = kardoh::kLevels[i] == cd1.get();
  }
  p.rchet1 = rchet1.get().trimmed();
  p.rnomb1 = rnomb1.get().trimmed();
  p.myvfo = myvfo.get().trimmed();
  p.ucheck5 = ucheck5.get();
  p.rnode1 = rnode1.get();
  p.nrkrn = nrkrn.get();
  p.vvvkrn = shell::vvvkrn.get();
  p.ind = ind.get();
  p.irasdd = irasdd.get();
  // The turnovers are divided by this unit, so an unset 0 becomes 1.
  p.rub = Decimal::fromInt(shell::rub.get() == 0 ? 1 : shell::rub.get());
  p.sp2 = sp2.get();
  p.ndr = ndr.get();
  p.kdr = kdr.get();
  p.rdv = shell::rdv.get().isValid() ? shell::rdv.get() : kdr.get();
  p.year = shell::grgod.get().toInt();
  return p;
}

bool command3Click(const Frame* f) {
  const kardoh::RevenueParams p = revenueParams(f);
  if (!kardoh::accountReady(p)) {
    ui::interaction().message(QString::fromUtf8(kardoh::kChooseRevenueAccount), QStringLiteral("Возврат"), ui::Icon::Warning);
    return false;
  }
  shell::uslprint = QString();
  iscl_exl = QString();
  usl_exl = QString();
  usl = QString();
  // The file keeps at least two decimals even when `sp2` rounds the amounts to fewer.
  const int decimals = std::max(2, p.sp2);
  kardoh::RevenueCard card;
  // A failure in either step returns before `cd1`, `basa` and `rbasa` change, though the filters
  // above are already cleared.
  try {
    card = kardoh::compute(p);
    kardoh::writeQ27(paths::resolve(paths::joinStored(shell::dfoxus.get(), QStringLiteral("q27.dbf"))), card.rows, decimals);
  } catch (const Error& e) {
    ui::interaction().message(e.message());
    return false;
  }
  // Kept for later calls without a frame: `revenueParams` ticks the box of this level.
  cd1 = card.cd1;
  // Month of the report date in two digits, March giving "03"; empty without a valid date.
  mmes = p.rdv.isValid() ? QStringLiteral("%1").arg(p.rdv.month(), 2, 10, QLatin1Char('0')) : QString();
  shell::basa = QStringLiteral("q27.dbf");
  shell::rbasa = QStringLiteral("dkniga");
  // Must be set before the column loop, which copies `svf` into the amount columns.
  svf = kardoh::amountPicture(shell::razdel.get(), shell::rub.get() == 0 ? 1 : shell::rub.get(), p.sp2);
  ui::BrowseSpec spec;
  spec.name = QStringLiteral("kd");
  spec.title = kardoh::title(p);
  for (const char* n : {"rk", "bk", "debg", "kreg", "ost1", "debm", "krem", "debd", "kred", "ost2"}) {
    ui::BrowseColumn c;
    c.field = QString::fromLatin1(n);
    c.header = header(c.field);
    if (c.field != QLatin1String("rk") && c.field != QLatin1String("bk") && shell::vvvbrw.get() == 1) c.picture = svf.get();
    spec.columns.push_back(c);
  }
  // F1 does nothing in the card.
  showBrowse(QStringLiteral("q27.dbf"), spec, false, [](ui::BrowseWindow& w) { w.keys().bind(QKeySequence(Qt::Key_F1), [] {}); });
  releaseKeys(false);
  iscl_exl = QString();
  usl = QString();
  usl_exl = QString();
  if (f) {
    selectKinds(f->list3);
    refreshPage1(*f);
  }
  return true;
}

// The button's handler holds its own copy of the `Frame`, so the caller's object may go away, but
// the controls it points to must still exist at the click.
void mountRevenueCard(const Frame& f, QWidget* parent, QVBoxLayout* buttons) {
  buttons->addWidget(ui::button(parent, QStringLiteral("Command3"), QStringLiteral("Карточка доходов"), [f] { command3Click(&f); }));
}

}  // namespace orve::books
