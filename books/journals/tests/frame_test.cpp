// The journal frame over stub journals: tool bar, choice button and card, read-only browse,
// title, Alt+F3, a failed check, amounts, and what the form's closing releases.
#include <QTimer>
#include <gtest/gtest.h>

#include "books/journals/frame.h"
#include "books/journals/tests/fixture.h"
#include "platform/core/paths.h"
#include "platform/ui/mainwindow.h"
#include "shell/browsekit.h"
#include "shell/brwtoolbar.h"
#include "shell/toolbar.h"

namespace orve::books::journals {
namespace {

// A stub journal: three rows of `sumst` 400.00 into q29, shown in thousands.
Journal stub(bool withCard, int* cards) {
  Journal j;
  j.mgrbrw = withCard ? QStringLiteral("veddkd1") : QStringLiteral("zhurna");
  j.basa = QStringLiteral("q29.dbf");
  j.rbasa = QStringLiteral("zhurnal8.frx");
  j.itt = QStringLiteral("ИТОГО");
  j.periodChoice = !withCard;
  j.compute = [](JournalRun& r) {
    auto t = DbfTable::create(paths::resolve(paths::joinStored(shell::dfoxus.get(), QStringLiteral("q29.dbf"))),
                              {DbfField::C(QStringLiteral("im"), 20), DbfField::N(QStringLiteral("sum"), 16, 3)});
    Decimal total;
    for (int i = 0; i < 3; ++i) {
      const Decimal a = amount(*Decimal::parse(QStringLiteral("400.00")), shell::rub.get(), sp2.get());
      total += a;
      DbfRecord row = t->blank();
      row.set(QStringLiteral("im"), QStringLiteral("строка"));
      row.set(QStringLiteral("sum"), a);
      t->append(row);
    }
    DbfRecord row = t->blank();
    row.set(QStringLiteral("im"), QStringLiteral("ИТОГО"));
    row.set(QStringLiteral("sum"), total);
    t->append(row);
    r.zag = QStringLiteral("Журнал ");
  };
  if (withCard) j.card = [cards] { ++*cards; };
  return j;
}

struct FrameFixture : test::PageFixture {
  ui::MainWindow main;
  FrameFixture() {
    test::writePostings(db.file("td01.dbf"), {{"120511561", "140110151"}});
    open();
    page2();
  }
};

TEST(JournalFrame, ToolBarCardTitleAndKeys) {
  FrameFixture x;
  int cards = 0;
  shell::rub = 1000;
  prub = QStringLiteral("(В тыс.руб.)");
  sp2 = 0;
  QStringList firstButtons, secondButtons;
  QString title;
  bool editable = true;
  int bars = 0;
  Decimal total;
  QTimer::singleShot(0, [&] {
    shell::Browse* b = shell::browseNamed(QStringLiteral("zhurna"));
    if (!b) return;
    title = b->window()->title();
    firstButtons = shell::brotlbBar()->visibleMembers();
    editable = !(b->model().flags(b->model().index(0, 0)) & Qt::ItemIsEditable) ? false : true;
    // A column filter, then Alt+F3: every row again.
    shell::TableFilter f;
    f.clauses.push_back({QStringLiteral("im"), QStringLiteral("im = ИТОГО"), [](const DbfRecord& r) {
                           return r.text(0).trimmed() == QStringLiteral("ИТОГО");
                         }});
    b->setFilter(f);
    EXPECT_EQ(b->model().rowCount(), 1);
    b->window()->keys().trigger(QKeySequence(Qt::ALT | Qt::Key_F3));
    EXPECT_EQ(b->model().rowCount(), 4);
    total = b->table().read(4).number(1);
    b->window()->end(ui::key::Esc);
  });
  EXPECT_TRUE(run(stub(false, &cards)));
  EXPECT_EQ(title, "Журнал  за март 2024 г. (В тыс.руб.)");
  EXPECT_FALSE(editable);
  EXPECT_FALSE(firstButtons.contains("bcctrlwbutton1"));
  EXPECT_FALSE(firstButtons.contains("bcappebutton1"));
  EXPECT_FALSE(firstButtons.contains("bcdelebutton1"));
  EXPECT_TRUE(firstButtons.contains("bcprintbutton1"));
  EXPECT_EQ(total.sign(), 0);  // the sum of the rounded rows
  EXPECT_EQ(shell::mgrbrw.get(), "zhurna");
  EXPECT_EQ(shell::basa.get(), "q29.dbf");

  // A second journal while the first tool bar is docked: one tool bar, the second's buttons.
  QTimer::singleShot(0, [&] {
    shell::Browse* b = shell::browseNamed(QStringLiteral("veddkd1"));
    if (!b) return;
    bars = static_cast<int>(x.main.findChildren<shell::bcbrwtoolbar*>().size());
    secondButtons = shell::brotlbBar()->visibleMembers();
    b->window()->keys().trigger(QKeySequence(Qt::Key_F1));
    shell::brotlbBar()->press(QStringLiteral("bcctrlwbutton1"));
    b->window()->end(ui::key::Esc);
  });
  EXPECT_TRUE(run(stub(true, &cards)));
  EXPECT_EQ(bars, 1);
  EXPECT_TRUE(secondButtons.contains("bcctrlwbutton1"));
  EXPECT_EQ(cards, 2);
  EXPECT_EQ(shell::otkrdoku.get(), "F1");
  EXPECT_EQ(zag1.get(), "за период с 01/01/2024 по 31/03/2024 . ");

  // A failed check: the previous state stays.
  Journal refused = stub(false, &cards);
  refused.mgrbrw = QStringLiteral("other");
  refused.check = [] {
    ui::interaction().message(QStringLiteral("Нет данных"));
    return false;
  };
  shell::bcbrwtoolbar* bar = shell::brotlbBar();
  EXPECT_FALSE(run(refused));
  EXPECT_EQ(shell::mgrbrw.get(), "veddkd1");
  EXPECT_EQ(shell::brotlbBar(), bar);

  // The form's closing releases the tool bar and the keys, frees the base button.
  EXPECT_TRUE(x.main.keys().isBound(QKeySequence(Qt::ALT | Qt::Key_F1)));
  x.close();
  EXPECT_EQ(shell::brotlbBar(), nullptr);
  for (auto k : {Qt::Key_F1, Qt::Key_F3, Qt::Key_S}) EXPECT_FALSE(x.main.keys().isBound(QKeySequence(Qt::ALT | k)));
  EXPECT_EQ(shell::blokirovka.get(), 0);
  shell::rub = 1;
  sp2 = 2;
}

// A journal that leaves the filter and the column sum to the tool bar's buttons takes Alt+F1 and
// Alt+S from the journal before it; "!" carries the tooltip its journal gives it.
TEST(JournalFrame, AltKeysAndTheRecalculationTooltipAsTheJournalSays) {
  FrameFixture x;
  int cards = 0;
  const QKeySequence altF1(Qt::ALT | Qt::Key_F1), altS(Qt::ALT | Qt::Key_S);
  const auto closeAtOnce = [] {
    QTimer::singleShot(0, [] {
      if (shell::Browse* b = shell::currentBrowse()) b->window()->end(ui::key::Esc);
    });
  };
  closeAtOnce();
  EXPECT_TRUE(run(stub(false, &cards)));
  EXPECT_TRUE(x.main.keys().isBound(altF1));
  EXPECT_TRUE(x.main.keys().isBound(altS));

  Journal plain = stub(true, &cards);
  plain.altKeys = false;
  plain.recalc = true;
  plain.recalcTip = QStringLiteral("Расчет по бюджетным кодам расходов");
  bool f1 = true, s = true;
  QString tip;
  QTimer::singleShot(0, [&] {
    shell::Browse* b = shell::browseNamed(QStringLiteral("veddkd1"));
    if (!b) return;
    f1 = x.main.keys().isBound(altF1);
    s = x.main.keys().isBound(altS);
    tip = shell::brotlbBar()->actionOf(QStringLiteral("bcrachbutton1"))->toolTip();
    b->window()->end(ui::key::Esc);
  });
  EXPECT_TRUE(run(plain));
  EXPECT_FALSE(f1);
  EXPECT_FALSE(s);
  EXPECT_EQ(tip, "Расчет по бюджетным кодам расходов");
  EXPECT_TRUE(x.main.keys().isBound(QKeySequence(Qt::ALT | Qt::Key_F3)));
}

}  // namespace
}  // namespace orve::books::journals
