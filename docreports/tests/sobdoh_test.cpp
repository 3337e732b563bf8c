// Own revenues against the plan: keys and the title date as tables of cases, the rows over a
// small fixture for both clicks, exact sums per key over generated postings, and the button
// through the window.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMouseEvent>
#include <QRandomGenerator>
#include <map>

#include "docreports/panel.h"
#include "docreports/sobdoh.h"
#include "docreports/statbrowse.h"
#include "docreports/tests/fixture.h"
#include "platform/ui/events.h"
#include "platform/ui/keys.h"
#include "platform/ui/mainwindow.h"
#include "output/printbtn.h"
#include "output/templates.h"
#include "platform/xlsx/io.h"
#include "platform/xlsx/workbook.h"
#include "refdata/classifiers.h"
#include "shell/brwtoolbar.h"
#include "shell/areas.h"

namespace orve::docreports::test {
namespace {

// The expected keys take characters 4 to 8 of the code and add three zeros, so
// 18210102010011000110 gives 10102 and then 10102000. The second argument of keyOf is the click:
// false for left, true for right. An empty key means that the row is left out.
TEST(OwnRevenues, KeysAndTitleDates) {
  struct Key {
    const char* rasd;
    const char* left;
    const char* right;
  } keys[] = {
      {"18210102010011000110", "10102000", "10102000"},
      {"04810807150011000110", "10800000", "10807000"},  // group 108 by its group on the left
      {"04811401050050000410", "11400000", "11401000"},
      {"04811602010050000140", "11600000", "11602000"},
      {"00020202999050000151", "", "20202000"},           // 20202 and above: left out on the left
      {"00020201999050000151", "20201000", "20201000"},  // below 20202: kept
      {"00021960010050000151", "", "21960000"},
  };
  // SCOPED_TRACE adds the code to a failure message, since the expectations below are shared by
  // all rows of the table.
  for (const Key& k : keys) {
    SCOPED_TRACE(k.rasd);
    EXPECT_EQ(sobdoh::keyOf(QString::fromLatin1(k.rasd), false), QString::fromLatin1(k.left));
    EXPECT_EQ(sobdoh::keyOf(QString::fromLatin1(k.rasd), true), QString::fromLatin1(k.right));
  }
  // Friday 8 March 2024 → Monday 11, Saturday 9 → Monday 11, Sunday 10 → 11, Monday 11 → 12.
  const std::pair<QDate, QDate> days[] = {{{2024, 3, 8}, {2024, 3, 11}}, {{2024, 3, 9}, {2024, 3, 11}},
                                          {{2024, 3, 10}, {2024, 3, 11}}, {{2024, 3, 11}, {2024, 3, 12}},
                                          {{2024, 3, 31}, {2024, 4, 1}}};
  // The result is later than the given day even when that is a working day itself: Monday 11 gives
  // Tuesday 12. The last case crosses a month end, from Sunday 31 March to 1 April.
  for (const auto& [d, want] : days) EXPECT_EQ(sobdoh::nextWorkingDay(d), want) << d.toString().toStdString();
  // titleOf takes the posting date and does the shift to the next working day itself, so Friday 8
  // March must show as the 11th. The two spaces before the date are part of the expected text.
  EXPECT_EQ(sobdoh::titleOf(QDate(2024, 3, 8)), QStringLiteral("Поступление собственных доходов  на 11.03.2024 г."));
}

// The database's revenue classifier and the department's plan.
struct Plan {
  // Holds pland.dbf apart from the station's database, so the plan folder can be given or withheld
  // separately. A Plan has to outlive the calls that use stored().
  TempDir dep;
  Plan(const Db& db, const std::vector<QStringList>& names, const std::vector<QStringList>& plan) {
    table(db.dir.file("tsp2n.dbf"), {DbfField::C("rasd", 20), DbfField::C("dkd", 10), DbfField::C("im", 100)}, names);
    table(dep.file("pland.dbf"),
          {DbfField::C("rasd", 20), DbfField::N("sum1", 15, 2), DbfField::N("sum2", 15, 2), DbfField::N("sum3", 15, 2),
           DbfField::N("sum4", 15, 2), DbfField::C("chet", 20), DbfField::C("nbank", 3)},
          plan);
  }
  // The trailing slash is part of the value: callers hand it over as a finished folder prefix.
  QString stored() const { return dep.path() + QLatin1Char('/'); }
};

// Turns each row into one string, so that a whole result is compared in a single expectation and a
// failure shows all columns. The last field is the section: 1 for own revenues, 2 for the subsidy,
// 9 for the grand total.
QStringList texts(const std::vector<sobdoh::Row>& rows) {
  QStringList out;
  for (const auto& r : rows)
    out << QStringList{r.bk, r.plan.toString(2), r.gsum.toString(2), r.msum.toString(2), r.dsum.toString(2), r.procent.toString(2),
                       r.rasdel}
               .join(u'|');
  return out;
}

// Names by characters 4 to 11 of the code; of two names of one key the smaller counts.
const std::vector<QStringList> kNames{
    {"00010102000000000000", "", "Налог на доходы физических лиц"}, {"18210102000011000110", "", "Налог на доходы"},
    {"04810800000000000000", "", "Государственная пошлина"},         {"04810807000000000000", "", "Госпошлина"},
    {"00020201000000000000", "", "Дотации"},                         {"00020202000000000000", "", "Субсидии всего"},
    {"00010501000000000000", "", "УСН"},                             {"00010601000000000000", "", "Налог на имущество"},
    {"18210102010011000110", "", "Не ключ"}};

// The same postings and plan serve both clicks, so a difference between the two expected lists
// comes from the click alone.
TEST(OwnRevenues, RowsOfBothClicks) {
  Station st;
  // The plan of a row adds up sum1 to sum4: 4 × 100.00 gives 400.00 for 10102000. The row of 7.00
  // has the key 10500000, while kNames has only 10501000, so it reaches neither a row nor a total.
  // The row with an empty code drops out too.
  Plan plan(st.db, kNames,
            {{"18210102010011000110", "100.00", "100.00", "100.00", "100.00", "03231643706100006600", "001"},
             {"04810807150011000110", "50.00", "0.00", "0.00", "0.00", "03231643706100006600", "001"},
             {"00020202999050000151", "900.00", "0.00", "0.00", "0.00", "03231643706100006600", "001"},
             {"00010500000000000000", "7.00", "0.00", "0.00", "0.00", "03231643706100006600", "001"},  // no name
             {"", "1.00", "0.00", "0.00", "0.00", "03231643706100006600", "001"},
             {"18210102010011000110", "1000.00", "0.00", "0.00", "0.00", "40204810000000000001", "001"}});
  // Receipts: the date, later in the month, February, April; a refund; a code without a name;
  // a group-108 code; a subsidy; a counterparty not counted; another account; kind 2.
  postWith(st.db, {{"dv", "2024-03-05"}, {"rasdd1", "18210102010011000110"}, {"sumst", "40.00"}, {"nd", "1202"}});
  // Later than the 5th but still in March: it counts for the month and the year, not for the date.
  // The month is therefore 40.00 + 5.00 - 0.50 = 44.50.
  postWith(st.db, {{"dv", "2024-03-20"}, {"rasdd1", "18210102010011000110"}, {"sumst", "5.00"}, {"nd", "1202"}});
  // Counts for the year only: 44.50 + 15.00 = 59.50.
  postWith(st.db, {{"dv", "2024-02-10"}, {"rasdd1", "18210102010011000110"}, {"sumst", "15.00"}, {"nd", "1202"}});
  // The first day past the month of rdv. It checks that the year sum stops at the end of that
  // month.
  postWith(st.db, {{"dv", "2024-04-01"}, {"rasdd1", "18210102010011000110"}, {"sumst", "99.00"}, {"nd", "1202"}});
  // The code stands in rasdd and not in rasdd1, which makes the posting a refund: it is
  // subtracted, and the sum for the date becomes 39.50.
  postWith(st.db, {{"dv", "2024-03-05"}, {"rasdd", "18210102010011000110"}, {"sumst", "0.50"}, {"nd", "1401"}});
  postWith(st.db, {{"dv", "2024-03-05"}, {"rasdd1", "00010500000000000000"}, {"sumst", "3.00"}, {"nd", "1202"}});
  postWith(st.db, {{"dv", "2024-03-05"}, {"rasdd1", "04810807150011000110"}, {"sumst", "12.00"}, {"nd", "1202"}});
  postWith(st.db, {{"dv", "2024-03-05"}, {"rasdd1", "00020202999050000151"}, {"sumst", "300.00"}, {"nd", "1202"}});
  postWith(st.db, {{"dv", "2024-03-05"}, {"rasdd1", "18210102010011000110"}, {"sumst", "1000.00"}, {"nrs", kMinus}});
  postWith(st.db, {{"dv", "2024-03-05"}, {"rasdd1", "18210102010011000110"}, {"sumst", "2000.00"}, {"chet", "40204810000000000001"}});
  // Dropped on the left click, where kind 1 is applied. The right click takes it in, which lifts
  // the year from 59.50 to 4059.50.
  postWith(st.db, {{"dv", "2024-03-05"}, {"rasdd1", "18210102010011000110"}, {"sumst", "4000.00"}, {"nd", "2202"}});
  Scope s = st.base();
  s.rdv = QDate(2024, 3, 5);
  // Account and bank restrict the plan as well as the postings: the plan row of 1000.00 on the
  // other account stays out of the 400.00.
  s.rchet = QStringLiteral("03231643706100006600");
  s.rnbank = QStringLiteral("001");
  s.kind = 1;
  std::vector<sobdoh::Row> rows;
  ASSERT_TRUE(sobdoh::compute(s, plan.stored(), false, rows));
  // The percentage is the year sum over the plan, rounded to two places: 59.50 / 400.00 is 14.875
  // % and shows as 14.88. Totals are worked out from the total sums, not by adding percentages:
  // 71.50 / 450.00 gives 15.89.
  EXPECT_EQ(texts(rows), (QStringList{"10102000 Налог на доходы|400.00|59.50|44.50|39.50|14.88|1",
                                      "10800000 Государственная пошлина|50.00|12.00|12.00|12.00|24.00|1",
                                      "ИТОГО НАЛОГОВЫЕ, НЕНАЛОГОВЫЕ ДОХОДЫ|450.00|71.50|56.50|51.50|15.89|1",
                                      "ИТОГО ДОХОДОВ|450.00|71.50|56.50|51.50|15.89|9"}));
  // The right click: every code by article, the subsidy with its plan, the kind not applied.
  ASSERT_TRUE(sobdoh::compute(s, plan.stored(), true, rows));
  // The same vector is passed again, so this exact list also checks that compute replaces earlier
  // rows. The subsidy stays outside the own revenues total and enters only the last one: 450.00 +
  // 900.00 = 1350.00.
  EXPECT_EQ(texts(rows), (QStringList{"10102000 Налог на доходы|400.00|4059.50|4044.50|4039.50|1014.88|1",
                                      "10807000 Госпошлина|50.00|12.00|12.00|12.00|24.00|1",
                                      "ИТОГО НАЛОГОВЫЕ, НЕНАЛОГОВЫЕ ДОХОДЫ|450.00|4071.50|4056.50|4051.50|904.78|1",
                                      "20202000 Субсидии всего|900.00|300.00|300.00|300.00|33.33|2",
                                      "ИТОГО ДОХОДОВ|1350.00|4371.50|4356.50|4351.50|323.81|9"}));
  // Without a date no posting counts; no account: every plan row; a row without plan shows 0.
  s.rdv = QDate();
  s.rchet.clear();
  s.rnbank.clear();
  ASSERT_TRUE(sobdoh::compute(s, plan.stored(), false, rows));
  EXPECT_EQ(rows.front().bk, QStringLiteral("10102000 Налог на доходы"));
  // With the account cleared, the plan row of the other account joins in: 400.00 + 1000.00.
  EXPECT_EQ(rows.front().plan.toString(2), QStringLiteral("1400.00"));
  EXPECT_TRUE(rows.front().gsum.isZero() && rows.front().procent.isZero());
  // No plan table: nothing.
  EXPECT_FALSE(sobdoh::compute(s, st.ws.path() + QLatin1Char('/'), false, rows));
}

TEST(OwnRevenues, ReceiptsLessRefundsExactlyPerKey) {
  Station st;
  // The plan table exists but is empty, so the rows here come from postings alone. An empty table
  // is still a success for compute, unlike a missing one.
  Plan plan(st.db, kNames, {});
  // The fixed seed makes each run generate the same postings, so a failure can be repeated.
  QRandomGenerator rnd(7);
  // The keys are 10102000, 10501000 and 10601000. Each needs a name in kNames, because a key
  // without one gets no row.
  const char* const codes[] = {"18210102010011000110", "18210501011011000110", "18210601030101000110"};
  // Expected sums in whole kopecks, so no rounding enters. 20000 postings of up to 99999999
  // kopecks can pass the 32-bit range, hence int64_t.
  std::map<QString, int64_t> want;
  {
    auto td = st.db.openPostings();
    for (int i = 0; i < 20000; ++i) {
      const QString code = QString::fromLatin1(codes[rnd.bounded(3)]);
      const bool refund = rnd.bounded(5) == 0;
      // The offsets run from 0 to 89. As 2024 is a leap year, the last possible day is 30 March,
      // inside the month of rdv set below.
      const QDate dv = QDate(2024, 1, 1).addDays(rnd.bounded(90));
      const int64_t kop = rnd.bounded(1, 100000000);
      // A fresh blank record for each posting keeps a code in rasdd from carrying over into the
      // next one, which may be a receipt.
      DbfRecord r = td->blank();
      r.set("dv", dv);
      r.set("chet", QStringLiteral("03231643706100006600"));
      r.set("nbank", QStringLiteral("001"));
      r.set("nrs", QString::fromLatin1(kAlpha));
      r.set("nomb", QStringLiteral("001"));
      r.set(refund ? "rasdd" : "rasdd1", code);
      r.set("sumst", Decimal::fromInt(kop, 2));
      td->append(r);
      if (dv <= QDate(2024, 3, 31)) want[code.mid(3, 5) + QStringLiteral("000")] += refund ? -kop : kop;
    }
  }
  Scope s = st.base();
  s.rdv = QDate(2024, 3, 5);
  std::vector<sobdoh::Row> rows;
  ASSERT_TRUE(sobdoh::compute(s, plan.stored(), true, rows));
  int64_t all = 0;
  for (const auto& [k, kop] : want) {
    all += kop;
    // A row's text starts with its key, then a space and the name. The total rows start with a
    // word, so they cannot match.
    const auto it = std::find_if(rows.begin(), rows.end(), [&](const sobdoh::Row& r) { return r.bk.startsWith(k); });
    // Must be an ASSERT: the next line dereferences the iterator.
    ASSERT_NE(it, rows.end()) << k.toStdString();
    EXPECT_EQ(it->gsum, Decimal::fromInt(kop, 2)) << k.toStdString();
  }
  EXPECT_EQ(rows.back().gsum, Decimal::fromInt(all, 2));
}

// Sends real press and release events to the middle of the widget, as the right button matters
// here too. On release the set of held buttons is already empty. sendEvent delivers at once, so
// the handlers have run when this returns.
void clickWith(QWidget* w, Qt::MouseButton button) {
  const QPointF at(w->width() / 2.0, w->height() / 2.0);
  QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), button, button, Qt::NoModifier);
  QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), button, Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(w, &press);
  QCoreApplication::sendEvent(w, &release);
}

TEST(OwnRevenues, TheButtonThroughTheWindow) {
  Station st;
  Plan plan(st.db, kNames, {{"18210102010011000110", "100.00", "0.00", "0.00", "0.00", "03231643706100006600", "001"},
                            {"00020202999050000151", "900.00", "0.00", "0.00", "0.00", "03231643706100006600", "001"}});
  postWith(st.db, {{"dv", "2024-03-05"}, {"rasdd1", "18210102010011000110"}, {"sumst", "25.00"}});
  marchSession();
  statement::vfo = 0;
  auto main = std::make_unique<ui::MainWindow>();
  auto* panel = new ReportsPanel(main.get());
  connectActButtons(*panel);
  ui::showActive(*main);
  panel->show();
  panel->adjustSize();
  QWidget* own = panel->findChild<QWidget*>(QStringLiteral("Command2"));
  ASSERT_TRUE(own);
  // Copies of what the browse window showed, since the window is closed before the checks run.
  struct Seen {
    QString name, title;
    QStringList headers, rows;
  } seen;
  // Call it before each click: it empties seen, so an old result cannot pass for a new one, and
  // sets the hook again.
  auto watch = [&] {
    seen = {};
    nextBrowseOpened() = [&](ui::BrowseWindow& w) {
      seen.name = w.objectName();
      seen.title = w.title();
      for (int c = 0; c < w.model().columnCount(); ++c) seen.headers << w.model().headerOf(c);
      for (int r = 0; r < w.model().rowCount(); ++r) seen.rows << w.model().displayText(r, 0).trimmed();
      // Escape comes last because it closes the window, and everything above reads from it.
      ui::pressKey(&w.view(), Qt::Key_Escape);
    };
  };
  // Without the department's folder, and with a folder but no plan: said, nothing shown.
  for (const QString& folder : {QString(), st.ws.path() + QLatin1Char('/')}) {
    shell::vvvput = folder;
    // Clears the questions of the previous pass, so that the count of one below holds for this
    // folder alone.
    st.ui.clear();
    st.ui.answer(ui::Answer::Ok);
    watch();
    clickWith(own, Qt::LeftButton);
    EXPECT_TRUE(seen.name.isEmpty());
    ASSERT_EQ(st.ui.questions().size(), 1u);
    EXPECT_EQ(st.ui.questions().front().text, QStringLiteral("Проверьте путь к базе данных бюджетного отдела"));
    EXPECT_TRUE(st.ui.questions().front().title.isEmpty());
  }
  shell::vvvput = plan.stored();
  // The print button fills the template of the form from q01.
  output::writeTemplates(st.ws.file("OT_EXL"));
  shell::dfoxus1 = st.ws.path() + QLatin1Char('/');
  output::registerPrintButton();
  st.ui.clear();
  watch();
  // Wraps the hook that watch has just set. The init capture copies the old hook before the
  // assignment replaces it. Print has to be pressed first, because the inner hook closes the
  // window.
  nextBrowseOpened() = [&, first = nextBrowseOpened()](ui::BrowseWindow& w) {
    shell::brotlbBar()->button(QStringLiteral("bcprintbutton1"))->click();
    first(w);
  };
  clickWith(own, Qt::LeftButton);
  // entryList does not descend into subfolders, so only a book written directly into the workspace
  // is counted.
  const QStringList books = QDir(st.ws.path()).entryList({QStringLiteral("*.xlsx")}, QDir::Files);
  ASSERT_EQ(books.size(), 1) << books.join(u'|').toStdString();
  const xlsx::Workbook book = xlsx::readXlsx(st.ws.file(books.front()));
  QStringList cells;
  const xlsx::Sheet& sheet = book.sheet(1);
  // Gathers a block of cells and looks for the texts anywhere in it, so the check does not depend
  // on their exact position in the form.
  for (int r = 1; r <= 40; ++r)
    for (int c = 1; c <= 6; ++c) cells << sheet.value(r, c).display().trimmed();
  for (const char* want : {"ПОСТУПЛЕНИЕ СОБСТВЕННЫХ ДОХОДОВ", " на 06.03.2024 г.", "Роспись на год", "10102000 Налог на доходы",
                           "ИТОГО НАЛОГОВЫЕ, НЕНАЛОГОВЫЕ ДОХОДЫ", "ИТОГО ДОХОДОВ"})
    EXPECT_TRUE(cells.contains(QString::fromUtf8(want).trimmed())) << want << cells.join(u'|').toStdString();
  EXPECT_EQ(seen.name, QStringLiteral("transf"));
  EXPECT_EQ(seen.title, QStringLiteral("Поступление собственных доходов  на 06.03.2024 г."));
  EXPECT_EQ(seen.headers, (QStringList{"Код дохода", "Роспись на год", "Сумма с начала года", "За месяц", "За дату", "Процент"}));
  // The planned subsidy of 900.00 is missing here, as its key is left out on the left click.
  EXPECT_EQ(seen.rows, (QStringList{"10102000 Налог на доходы", "ИТОГО НАЛОГОВЫЕ, НЕНАЛОГОВЫЕ ДОХОДЫ", "ИТОГО ДОХОДОВ"}));
  EXPECT_EQ(shell::rbasa.get(), QStringLiteral("sob_doh.xlt"));
  EXPECT_EQ(shell::basa.get(), QStringLiteral("q01.dbf"));
  EXPECT_EQ(VarStore::global().get(QStringLiteral("zagd")).text(), QStringLiteral(" на 06.03.2024 г."));
  // This also drops the printing wrapper, so the right click only records the window.
  watch();
  clickWith(own, Qt::RightButton);
  // The subsidy has no posting in this test: a plan alone is enough for a row.
  EXPECT_EQ(seen.rows, (QStringList{"10102000 Налог на доходы", "ИТОГО НАЛОГОВЫЕ, НЕНАЛОГОВЫЕ ДОХОДЫ", "20202000 Субсидии всего",
                                    "ИТОГО ДОХОДОВ"}));
  EXPECT_EQ(st.ui.unscripted(), 0);
  // The plan table is closed again.
  EXPECT_NO_THROW(DbfTable::open(plan.dep.file("pland.dbf"), OpenMode::Exclusive));
  // The hook refers to locals of this test by reference, so it must not stay set after the test
  // returns.
  nextBrowseOpened() = nullptr;
  // The work areas belong to the session, so they are closed here, while the folders of st and
  // plan still exist.
  shell::WorkAreas::session().closeAll();
}

}  // namespace
}  // namespace orve::docreports::test
