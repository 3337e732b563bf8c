/*
 * Gathers the card's parameters from the page and shared state, computes the card into `q10.dbf`
 * and opens a browse over it. The browse columns come from the same field list as the file, less
 * the hidden ones, so table and view cannot drift apart. Titles, report form and picture go out
 * through shared state only after the file has been written.
 */
#include "books/ledger/kart_page.h"

#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "books/ledger/formot1.h"
#include "books/ledger/levels.h"
#include "books/ledger/selpanel.h"
#include "books/ledger/vedsch_page.h"
#include "platform/core/error.h"
#include "platform/core/paths.h"
#include "platform/ui/forms.h"
#include "platform/ui/interaction.h"
#include "shell/browsekit.h"
#include "shell/routines.h"
#include "shell/state.h"

namespace orve::books {

namespace {

QString cardFile(const QString& name) { return paths::resolve(paths::joinStored(shell::dfoxus.get(), name)); }

std::vector<ui::BrowseColumn> cardColumns(const std::vector<DbfField>& fields, const QStringList& hidden) {
  std::vector<ui::BrowseColumn> out;
  for (const DbfField& fd : fields) {
    // `idtd` is written to the file but never shown, whatever the hidden list says.
    if (fd.name == QLatin1String("idtd") || hidden.contains(fd.name, Qt::CaseInsensitive)) continue;
    ui::BrowseColumn c;
    c.field = fd.name;
    c.header = cardCaption(fd.name);
    if (fd.type == 'N' && shell::vvvbrw.get() == 1) c.picture = svf.get();
    if (fd.name == QLatin1String("korg") || fd.name == QLatin1String("pri")) c.width = 40;
    if (fd.name == QLatin1String("nrs") || fd.name == QLatin1String("bk")) c.width = 25;
    if (fd.name == QLatin1String("nd") || fd.name == QLatin1String("nk")) {
      // A blank account passes through as it is; only a filled one is formatted for display.
      c.display = [](const Value& v) {
        const QString a = v.text();
        return a.trimmed().isEmpty() ? a : shell::accountShown(a);
      };
      c.width = 14;
    }
    out.push_back(c);
  }
  return out;
}

}  // namespace

kart::CardParams cardParams(const Frame* f) {
  kart::CardParams p;
  // Assigns only the base part, so `ck999` is untouched. The card's own settings must follow, or
  // this assignment would overwrite them.
  static_cast<vedsch::StatementParams&>(p) = statementParams(f);
  // The card counts only the section boxes for leaving expenses out.
  if (f) deriveExclusions(*f, codesel::ExpenseBoxes::SectionOnly);
  // Replaces the selection that came with the statement's parameters, and has to stay after
  // `deriveExclusions` to pick up the card's exclusions.
  p.sel = codesel::Selection::fromState();
  p.sp1 = 20;
  p.department = true;
  p.budget4 = false;
  p.additional = cadm1.get() == 4;
  p.ck999 = ck999.get();
  // "Исключить" on the codes tree leaves out the node's own account, whatever codes are listed.
  SelectionPanel* panel = f ? panelOf(*f) : nullptr;
  // `mid(1, 14)` skips the first character of the node. An unticked box clears `uisnd`; in other
  // tree modes the statement's value stays.
  if (panel && panel->mode() == TreeMode::Codes)
    p.uisnd = panel->check5 && panel->check5->isChecked() ? QString(rnode.get().mid(1, 14)).remove(QLatin1Char(' ')) : QString();
  return p;
}

bool command8Click(const Frame* f) {
  if (!vedsch::accountChosen(rnd.get())) {
    ui::interaction().wait(QString::fromUtf8(kChooseCardAccount), 0, false);
    return false;
  }
  ledgerPrecondition();
  const kart::CardParams p = cardParams(f);
  kart::Card card;
  const int decimals = std::max(2, p.sp2);
  // On an error the function returns before any title, file name or picture is changed.
  try {
    card = kart::compute(p);
    kart::writeQ10(cardFile(QStringLiteral("q10.dbf")), card.rows, decimals);
  } catch (const Error& e) {
    ui::interaction().message(e.message());
    return false;
  }
  const QString chapter = kart::chapterPart(p), title = kart::title(p);
  // Needed before `cardColumns`, which copies `svf` into the numeric columns.
  svf = vedsch::amountPicture(shell::rub.get(), p.sp2, shell::razdel.get());
  iscl_exl = card.iscl_exl;
  shell::usl_exl = QString();
  zag2 = QString();
  zagadm1 = chapter;
  zagno = f && f->pages ? f->pages->tabText(0) : QString();
  shell::uslprint = QString();
  // The chapter is kept apart in `zagadm1`; only the browse title joins the two.
  shell::zag1 = title;
  shell::basa = QStringLiteral("q10.dbf");
  shell::rbasa = card.rbasa;
  ui::BrowseSpec spec;
  spec.name = QStringLiteral("kar_ved");
  spec.title = title + chapter;
  // The same `decimals` as in `writeQ10`, so the columns describe the table as written.
  spec.columns = cardColumns(kart::q10Fields(decimals), card.hidden);
  showBrowse(QStringLiteral("q10.dbf"), spec, false);
  releaseKeys(false);
  if (f) {
    selectKinds(f->list3);
    refreshPage1(*f);
  }
  return true;
}

// The handler captures the `Frame` by value and passes the address of that copy, so it does not
// depend on the caller's object.
void mountCard(const Frame& f, QWidget* parent, QVBoxLayout* buttons) {
  buttons->addWidget(ui::button(parent, QStringLiteral("Command8"), QStringLiteral("Расчёт карточки"), [f] { command8Click(&f); }));
}

}  // namespace orve::books
