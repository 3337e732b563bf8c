#include "books/ledger/formot1.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "platform/core/paths.h"
#include "platform/ui/browse.h"
#include "platform/ui/forms.h"
#include "platform/ui/interaction.h"
#include "platform/ui/mainwindow.h"
#include "shell/browsekit.h"
#include "shell/brwtoolbar.h"
#include "shell/commands.h"
#include "shell/decorator.h"
#include "shell/roles.h"
#include "shell/state.h"
#include "shell/toolbar.h"

namespace orve::books {

namespace {

ui::MainWindow* mainWindow() { return ui::programWindow(); }

void enableBase(bool on) {
  if (shell::budgetst* bar = shell::otlboBar()) {
    const QString n = QStringLiteral("bcbasbutton1");
    if (QAction* a = bar->actionOf(n)) a->setEnabled(on);
    if (QWidget* b = bar->button(n)) b->setEnabled(on);
  }
}

QString workFile(const QString& name) { return paths::resolve(paths::joinStored(shell::dfoxus.get(), name)); }

// Section-5 option of the selection panel, kept in `ucheck5` by its caption.
ledger::Section5 section5() {
  const QString s = ucheck5.get().trimmed();
  if (s == QStringLiteral("Искл. 5 разд.")) return ledger::Section5::Exclude;
  if (s == QStringLiteral("По 5 разд. плана счетов")) return ledger::Section5::Only;
  return ledger::Section5::Include;
}

void showKgp(const ledger::Params& p, const ledger::Ledger& l) {
  ui::MainWindow* m = mainWindow();
  if (!m) return;
  auto t = DbfTable::open(workFile(QStringLiteral("q16.dbf")), OpenMode::Shared);
  ui::BrowseSpec spec;
  spec.name = QStringLiteral("kgp");
  spec.title = ledger::title(p);
  spec.readOnly = true;
  spec.allowAppend = false;
  for (const DbfField& f : t->fields()) {
    const QString n = f.name.toLower();
    if (n == QLatin1String("debd") || n == QLatin1String("kred") || n == QLatin1String("pr2") ||
        n == QLatin1String("pol1") || n == QLatin1String("pol2"))
      continue;
    ui::BrowseColumn c{n, n};
    spec.columns.push_back(c);
  }
  int first = 0;
  for (size_t i = 0; i < l.shown.size(); ++i)
    if (l.shown[i].pr2 == 1) {
      first = static_cast<int>(i);
      break;
    }
  spec.onOpened = [first](ui::BrowseWindow& w) { w.setCurrent(first); };
  shell::mgrbrw = QStringLiteral("kgp");
  shell::basa = QStringLiteral("q16.dbf");
  shell::zag = spec.title;
  shell::armPalit();  // rows painted as the browse opens
  ui::BrowseWindow browse(*t, spec);
  auto* bar = new shell::bcbrwtoolbar(m);
  for (const char* n : {"bcappebutton1", "bcdelebutton1", "bcctrlybutton1", "bcsavebutton1"}) bar->hide(QString::fromLatin1(n));
  for (const char* n : {"bcexibutton1", "bcfilterbutton1", "bcaltsbutton1", "bcctrlwbutton1", "bcprintbutton1"})
    bar->show(QString::fromLatin1(n));
  bar->dock();
  shell::armBrowse(browse, bar);
  ui::runBrowse(*m, browse);
}

}  // namespace

void formDefaults() {
  m2 = shell::grmes.get();
  kdr = QDate::currentDate();
  shell::rub = 1;
  prub = QStringLiteral("(В руб.)");
  sp2 = 2;
  svf = shell::razdel.get();
  ipa = 1;
  pacti1 = 1;
  pacti2 = 1;
  zakr = 1;
  zanat = 0;
  pet = 0;
  mongj = QString();
  kos00x = QStringLiteral("51*52*53*54*55*56*61*62*63*64*65*66*71*73*81*83");
  frfbds = paths::joinStored(shell::puth.get(), QStringLiteral("td01.dbf"));
  rfbds = QStringLiteral("td01");
  rchet1 = QString();
  rnomb1 = QString();
  myvfo = QString();
  op3 = 1;
}

ledger::Params ledgerParams() {
  ledger::Params p;
  p.folder = paths::resolve(shell::puth.get());
  p.m2 = m2.get();
  p.kdr = kdr.get();
  p.year = shell::grgod.get().toInt();
  p.grmes = shell::grmes.get();
  p.rub = Decimal::fromInt(shell::rub.get() == 0 ? 1 : shell::rub.get());
  p.sp2 = sp2.get();
  p.rchet1 = rchet1.get();
  p.rnomb1 = rnomb1.get();
  p.myvfo = myvfo.get();
  p.section5 = section5();
  p.x00 = check00x.get() == 1;
  p.kos00x = kos00x.get().split(QLatin1Char('*'), Qt::SkipEmptyParts);
  p.zakr = zakr.get();
  p.vidbud = shell::vidbud.get().trimmed();
  p.kolscst = shell::kolscst.get() > 0 ? shell::kolscst.get() : 10;
  p.vvvkrn = shell::vvvkrn.get();
  p.observer = shell::roles::beginsObserver(shell::grparol.get());
  return p;
}

ledger::Outcome kgp() {
  const ledger::Params p = ledgerParams();
  ledger::Outcome o = ledger::run(p, zanat.get() != 1);
  ledger::writeWorkTable(workFile(QStringLiteral("q16.dbf")), o.ledger.shown);
  if (p.x00) ledger::writeWorkTable(workFile(QStringLiteral("q17.dbf")), o.ledger.full);
  pet = o.pet;
  if (!o.mongj.isEmpty()) mongj = o.mongj;
  mmes = p.m2;
  op3 = 1;
  ipa = 1;
  shell::rbasa = QStringLiteral("glknd1");
  svf = ledger::amountPicture(p.rub, p.sp2);
  const bool silent = shell::mgrbrw.get() == QStringLiteral("нет") || zanat.get() == 1;
  if (!silent && o.pet == 0) showKgp(p, o.ledger);
  usl = QString();
  usl_exl = QString();
  otkrdoku = QString();
  iscl_exl = QString();
  return o;
}

namespace {

void runFormot1(const shell::CommandArgs&) {
  ui::MainWindow* m = mainWindow();
  formDefaults();
  shell::blokirovka = 1;
  enableBase(false);
  {
    ui::Form form(QStringLiteral("formot1"), QString::fromUtf8(kFormCaption));
    auto* lay = new QVBoxLayout(&form);
    auto* pages = new QTabWidget(&form);
    pages->setObjectName(QStringLiteral("Pageframe1"));
    auto* page1 = new QWidget;
    page1->setObjectName(QStringLiteral("Page1"));
    auto* page2 = new QWidget;
    page2->setObjectName(QStringLiteral("Page2"));
    pages->addTab(page1, QString(12, QLatin1Char(' ')) + QStringLiteral("Книги и ведомости"));
    pages->addTab(page2, QStringLiteral("Журналы "));
    auto* l1 = new QVBoxLayout(page1);
    QPushButton* c1 = ui::button(page1, QStringLiteral("Command1"), QStringLiteral("По бюдж. кодам"), [] {
      try {
        kgp();
      } catch (const Error& e) {
        ui::interaction().message(e.message());
      }
    });
    l1->addWidget(c1);
    l1->addStretch();
    auto* l2 = new QVBoxLayout(page2);
    l2->addWidget(new QLabel(QStringLiteral("Журналы"), page2));
    lay->addWidget(pages);
    QPushButton* exit = ui::button(&form, QStringLiteral("Command99"), QStringLiteral("Выход"), [&form] { form.release(); });
    lay->addWidget(exit);
    if (m) ui::runForm(*m, form);
  }
  shell::blokirovka = 0;
  enableBase(true);
}

}  // namespace

void registerCommands() {
  shell::Commands::instance().add(QStringLiteral("formot1"), runFormot1);
}

}  // namespace orve::books
