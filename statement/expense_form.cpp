/*
 * Runs windows over DBF tables for an expense import: each function opens its table, describes it
 * in a BrowseSpec and blocks in runBrowse until the window is left. The review nests a second
 * browse, because its F1 handler calls chooseRevenueCode on the record the review stands on and
 * then has the review's model reread the table. Both levels share one tool bar and the shell
 * variables mgrbrw and otkrdoku, so the inner one must put them back before control returns to the
 * outer one. Without a program window no browse is opened.
 */
#include "statement/expense_form.h"

#include <QFileInfo>

#include "platform/core/error.h"
#include "platform/ui/browse.h"
#include "platform/ui/interaction.h"
#include "platform/ui/keys.h"
#include "platform/ui/mainwindow.h"
#include "refdata/picklist.h"
#include "shell/browsekit.h"
#include "shell/brwtoolbar.h"
#include "shell/state.h"
#include "statement/incomecode.h"
#include "statement/opening.h"

namespace orve::statement::expenseform {

namespace {

// Field names are read as Latin-1 and headers as UTF-8, because the headers hold Cyrillic text.
// Each column made here is read-only, so choiceList, which needs an editable one, builds its own.
std::vector<ui::BrowseColumn> columns(std::initializer_list<std::pair<const char*, const char*>> list) {
  std::vector<ui::BrowseColumn> out;
  for (const auto& [f, h] : list) {
    ui::BrowseColumn c;
    c.field = QString::fromLatin1(f);
    c.header = QString::fromUtf8(h);
    c.readOnly = true;
    out.push_back(c);
  }
  return out;
}

// The revenue code of the entry `row` of `codes`, chosen in the revenue classifier; the review's
// tool bar acts on the chooser while it is open, its choice button then choosing.
void chooseRevenueCode(DbfTable& codes, uint32_t row, shell::bcbrwtoolbar* bar) {
  ui::Interaction& talk = ui::interaction();
  const QString caller = shell::mgrbrw.get();
  shell::mgrbrw = QStringLiteral("kldohh");
  shell::otkrdoku = QStringLiteral("ctrl+w");
  // Opening the classifier, browsing and storing the choice share one try, so an Error from any of
  // them still reaches the lines below that put mgrbrw and otkrdoku back.
  try {
    auto revenue = DbfTable::open(databaseTable(QStringLiteral("tsp2n")), OpenMode::Shared);
    const int fd = revenue->requireField(QStringLiteral("dkd"));
    ui::BrowseSpec pick;
    pick.name = QStringLiteral("kldohh");
    pick.readOnly = true;
    pick.allowAppend = false;
    pick.filter = [fd](const DbfRecord& r) { return !r.text(fd).trimmed().isEmpty(); };
    pick.columns = columns({{"rasd", "Раздел доходов"}, {"dkd", "ДопКлДох"}, {"kim", "Тип средств"}});
    ui::BrowseWindow w(*revenue, pick);
    const DbfRecord b = codes.read(row);
    const uint32_t linked = incomecode::linkedEntry(*revenue, b.get(QStringLiteral("rasdd")).text(),
                                                     b.get(QStringLiteral("dkd")).text(), b.get(QStringLiteral("pvid")).text());
    // linkedEntry gives a record number, with 0 for no link. A linked record that is not among the
    // rows shown gives a negative row, and the browse then keeps its own starting position.
    if (linked != 0 && w.model().rowOf(linked) >= 0) w.setCurrent(w.model().rowOf(linked));
    ui::chooseOnEnter(w);
    shell::armBrowse(w, bar, nullptr, false);
    ui::runBrowse(*ui::programWindow(), w);
    // With no current row, as in an empty list, record 0 is passed on. The end key goes with it,
    // so choose() also knows how the window was left.
    const uint32_t chosen = w.currentRow() < 0 ? 0 : w.model().recnoAt(w.currentRow());
    const QString said = incomecode::choose(codes, row, *revenue, chosen, w.endKey());
    if (!said.isEmpty()) talk.message(said);
  } catch (const Error& e) {
    talk.message(e.text());  // a classifier held elsewhere: nothing written
  }
  shell::otkrdoku = QStringLiteral("F1");
  shell::mgrbrw = caller;
  ui::setLastKey(refdata::kAlt1);  // the review never sees the key that closed the chooser
}

}  // namespace

void review(const QString& borgkodReal) {
  ui::MainWindow* m = ui::programWindow();
  if (m == nullptr) return;
  auto codes = DbfTable::open(borgkodReal, OpenMode::Shared);
  const int mark = codes->requireField(QStringLiteral("nd_op"));
  ui::BrowseSpec spec;
  spec.name = QStringLiteral("klrasl");
  spec.title = QString::fromUtf8(treasury::kNewSubKinds);
  spec.readOnly = true;
  spec.allowAppend = false;
  spec.filter = [mark](const DbfRecord& r) { return r.text(mark).trimmed() == QLatin1String("*"); };
  spec.columns = columns({{"rk", "Вед"}, {"rasd", "РП"}, {"cst", "ЦСР"}, {"cstv", "ВР"}, {"pvid", "ПВР"},
                          {"rasdd", "Код_дох"}, {"dkd", "ДопКлДох"}, {"dopkod", "Код цели"}});
  ui::BrowseWindow review(*codes, spec);
  auto* bar = new shell::bcbrwtoolbar(m);
  for (const char* b : {"bcexibutton1", "bcfilterbutton1", "bcaltsbutton1", "bcctrlwbutton1"}) bar->show(QString::fromLatin1(b));
  for (const char* b : {"bcappebutton1", "bcdelebutton1", "bcctrlybutton1", "bcprintbutton1", "bcsavebutton1"})
    bar->hide(QString::fromLatin1(b));
  const QString keptCommand = shell::otkrdoku.get();
  shell::mgrbrw = QStringLiteral("klrasl");
  shell::otkrdoku = QStringLiteral("F1");  // the choice button sends F1
  // F1: the revenue code of the entry the browse stands on; F1 does nothing inside the chooser.
  bool inside = false;
  // The handler holds the locals by reference. That works because runBrowse returns only when the
  // browse is left, and `review`, which owns the binding, ends in this same scope.
  review.keys().bind(QKeySequence(Qt::Key_F1), [&] {
    if (inside || review.currentRow() < 0) return;
    inside = true;
    chooseRevenueCode(*codes, review.model().recnoAt(review.currentRow()), bar);
    // choose() works on the table itself and not through the review's model, so the model has to
    // be told to reread.
    review.model().invalidate();
    inside = false;
  });
  m->dockToolBar(bar, 3);  // at the bottom
  shell::armBrowse(review, bar);
  bar->buttonrefresh();
  ui::runBrowse(*m, review);
  shell::mgrbrw = QString();
  shell::otkrdoku = keptCommand;
}

// The message comes before the window test, so the user is told of the choice even where no list
// can be shown. The table is held exclusively until the function returns.
void choiceList(const treasury::Choice& c) {
  ui::interaction().message(c.message, QString::fromUtf8(treasury::kTitle));
  ui::MainWindow* m = ui::programWindow();
  if (m == nullptr) return;
  auto t = DbfTable::open(c.workTable, OpenMode::Exclusive);
  ui::BrowseSpec spec;
  spec.name = QFileInfo(c.workTable).baseName();
  spec.title = QString::fromUtf8(treasury::kChoiceTitle);
  spec.allowAppend = false;
  for (const auto& [field, header] : c.columns) {
    ui::BrowseColumn col;
    col.field = field;
    col.header = header;
    col.readOnly = field != QLatin1String("vybor");
    if (field == QLatin1String("dkd")) col.width = 30;
    spec.columns.push_back(col);
  }
  ui::BrowseWindow w(*t, spec);
  ui::runBrowse(*m, w);
}

}  // namespace orve::statement::expenseform
