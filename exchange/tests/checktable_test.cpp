// The check table of transfers: the transferred sums per account, budget and report line,
// exact, from the database's postings and the sub-base's; the table's update and its making.
#include "exchange/checktable.h"

#include <QTimer>
#include <gtest/gtest.h>

#include "platform/ui/browse.h"
#include "platform/ui/events.h"
#include "platform/ui/mainwindow.h"
#include "shell/areas.h"
#include "shell/brwtoolbar.h"

#include "exchange/formvars.h"
#include "exchange/tests/fixture.h"
#include "statement/posting.h"

namespace orve::exchange {
namespace {

using test::click;
using test::dec;
using test::Row;

Row posting(const char* date, const char* nd, const char* nk, const char* sum, const char* nrs) {
  return {{"dv", QDate::fromString(QString::fromLatin1(date), Qt::ISODate)}, {"nd", nd}, {"nk", nk}, {"sumst", dec(sum)},
          {"nrs", nrs}, {"nomb", "B1"}};
}
Row org(const char* nrs, const char* krn) { return {{"nrs", nrs}, {"nomb", "B1"}, {"krn", krn}}; }

const std::vector<DbfField> kCtab = {DbfField::C("dk", 1), DbfField::C("nd", 9), DbfField::C("kod", 27), DbfField::C("vo", 1),
                                     DbfField::C("zn", 1)};

QStringList sums(const std::vector<Transferred>& rows) {
  QStringList out;
  for (const Transferred& t : rows) out << t.nd + QLatin1Char('|') + t.krn + QLatin1Char('|') + t.kod + QLatin1Char('|') + t.sumst.toString(2);
  return out;
}

struct Check : test::Installation {
  Check() : Installation(2024, 3) {
    replaceRows(QStringLiteral("bsporg1"), {org("R1", "1001"), org("R2", "10010001"), org("R3", "1002"), org("R4", "")});
    replaceRows(QStringLiteral("td01"),
                {posting("2024-01-10", "A", "X", "100.10", "R1"), posting("2024-02-10", "A", "X", "50.05", "R2"),
                 posting("2024-03-31", "X", "A", "20.01", "R1"), posting("2024-04-01", "A", "X", "999", "R1"),
                 posting("2024-03-05", "B", "X", "7.00", "R3"), posting("2024-03-05", "C", "X", "3", "R3"),
                 posting("2024-03-05", "A", "X", "1", "R4")});
  }
  QString ctab() const { return file("ispol/ctab.dbf"); }
  CheckSources sources() const {
    CheckSources s = checkSources();
    return s;
  }
};

TEST(CheckTable, SumsPerAccountBudgetAndLine) {
  Check c;
  test::layTable(c.ctab(), kCtab,
                 {{{"nd", "A"}, {"kod", "K1"}, {"vo", "1"}}, {{"nd", "A"}, {"kod", "K2"}, {"vo", "1"}},
                  {{"nd", "B"}, {"kod", "K3"}, {"zn", "-"}}, {{"dk", "m"}, {"nd", "C"}, {"kod", "K4"}}});
  // Without the sub-base the "m" account counts nothing; the working month ends the sums, whatever month is chosen.
  m2 = QStringLiteral("01");
  const QStringList own = {"A|        |K1|1.00",     "A|1001    |K1|130.14", "A|10010001|K1|50.05", "A|        |K2|1.00",
                           "A|1001    |K2|130.14", "A|10010001|K2|50.05", "B|1002    |K3|-7.00"};
  EXPECT_EQ(sums(transferredSums(c.sources())), own);
  // The sub-base's postings of the "m" account, with its own organisations.
  const QString sub = c.file("3_MR");
  test::layTable(sub + QStringLiteral("/td01.dbf"), statement::td01Fields(),
                 {posting("2024-03-01", "C", "X", "5.55", "S1"), posting("2024-03-01", "A", "X", "1000", "S1")});
  test::layTable(sub + QStringLiteral("/bsporg1.dbf"), {DbfField::C("nrs", 20), DbfField::C("nomb", 9), DbfField::C("krn", 10)},
                 {org("S1", "10370002")});
  QStringList all = own;
  all << "C|1037    |K4|5.55" << "C|10370002|K4|5.55";
  EXPECT_EQ(sums(transferredSums(c.sources())), all);
  // Written with its index, and read back exactly.
  const QString out = c.station("qtabl.dbf");
  writeTransferred(out, transferredSums(c.sources()));
  EXPECT_TRUE(QFile::exists(c.station("qtab.idx")));
  const auto r = orve::test::runPython(
      "import sys, dbfread\nprint(';'.join(r['KRN'].strip() + '=' + str(r['SUMST']) for r in dbfread.DBF(sys.argv[1])))", {out});
  EXPECT_EQ(r.out.trimmed(), QStringLiteral("=1.0;1001=130.14;10010001=50.05;=1.0;1001=130.14;10010001=50.05;1002=-7.0;1037=5.55;10370002=5.55"));
}

TEST(CheckTable, UpdateAndMaking) {
  Check c;
  // A new table waits in nvers: it replaces the check table once and is gone.
  test::layTable(c.ctab(), kCtab, {{{"nd", "OLD"}}});
  test::layTable(c.file("nvers/ctab.dbf"), kCtab, {{{"nd", "A"}, {"kod", "K1"}}});
  EXPECT_FALSE(prepareCheckTable(c.db, c.sources()));
  EXPECT_FALSE(QFile::exists(c.file("nvers/ctab.dbf")));
  EXPECT_EQ(sums(transferredSums(c.sources())).size(), 3);
  // Missing: made from the debit accounts whose counterparty has a budget code.
  QFile::remove(c.ctab());
  EXPECT_FALSE(prepareCheckTable(c.db, c.sources()));
  QStringList accounts;
  auto t = DbfTable::open(c.ctab(), OpenMode::Shared);
  t->scan([&](const DbfRecord& r) {
    accounts << rtrim(r.text(1));
    return true;
  });
  EXPECT_EQ(accounts, (QStringList{"A", "B", "C", "X"}));
  t.reset();
  // None: made empty, and the left click says so.
  QFile::remove(c.ctab());
  c.replaceRows(QStringLiteral("bsporg1"), {org("R1", "")});
  EXPECT_TRUE(prepareCheckTable(c.db, c.sources()));
  QFile::remove(c.ctab());
  checkTable(true);
  EXPECT_EQ(c.ui.last().text, QStringLiteral("Нет данных для расчёта проверочной ведомости."));
  EXPECT_EQ(c.ui.last().title, QStringLiteral("Внимание!"));
}

// A year of postings is read under a progress window: cancelled, no sums are left for the
// entry and nothing is said; else the sums are there.
TEST(CheckTable, CancelledWhileReading) {
  Check c;
  std::vector<Row> many;
  for (int i = 0; i < 4000; ++i) many.push_back(posting("2024-02-10", "A", "X", "1.00", i % 2 ? "R1" : "R2"));
  c.replaceRows(QStringLiteral("td01"), many);
  test::layTable(c.ctab(), kCtab, {{{"nd", "A"}, {"kod", "K1"}}});
  c.ui.cancelProgressAtStep(1);
  checkTable(false);
  EXPECT_FALSE(shell::WorkAreas::session().isOpen(QStringLiteral("qtabl")));
  EXPECT_TRUE(c.ui.questions().empty());
  checkTable(false);
  ASSERT_TRUE(shell::WorkAreas::session().isOpen(QStringLiteral("qtabl")));
  const auto r = orve::test::runPython(
      "import sys, dbfread\nprint(';'.join(r['KRN'].strip() + '=' + str(r['SUMST']) for r in dbfread.DBF(sys.argv[1])))",
      {c.station("qtabl.dbf")});
  EXPECT_EQ(r.out.trimmed(), QStringLiteral("1001=4000.0;10010001=2000.0"));
}

// The check table's browse: a wrong budget mark refused, F1 or the tool bar's choice button
// picks the report line from the subject's lines of the scheme, Ctrl+W writes it into the row;
// then the result.
TEST(CheckTable, BrowsesThroughKeys) {
  Check c;
  ui::MainWindow main;
  main.show();
  QFile::remove(c.file("tsp428.dbf"));
  test::layTable(c.file("tsp428.dbf"), {DbfField::N("u", 6), DbfField::C("vo", 1), DbfField::C("kod", 30), DbfField::C("im", 80), DbfField::C("u1", 1)},
                 {{{"u", 1}, {"vo", "1"}, {"kod", "M1"}, {"u1", "M"}}, {{"u", 2}, {"vo", "2"}, {"kod", "S2"}, {"u1", "c"}}});
  for (const bool byButton : {false, true}) {
    QFile::remove(c.ctab());
    test::layTable(c.ctab(), kCtab, {{{"nd", "A"}}});
    QStringList seen;
    QString error;
    QTimer poll;
    int stage = 0;
    // Each key goes in once this handler has returned: a browse runs inside the key that opens it.
    QObject::connect(&poll, &QTimer::timeout, &main, [&] {
      auto* fot = main.findChild<ui::BrowseWindow*>(QStringLiteral("fot"));
      ui::BrowseWindow* w = nullptr;
      for (auto* b : main.findChildren<ui::BrowseWindow*>(QStringLiteral("prtab")))
        if (b->isOpened() && !b->ended()) w = b;
      if (stage == 0 && w) {
        seen << w->title();
        c.ui.clear();
        error = w->model().edit(0, w->model().columnOfField(QStringLiteral("dk")), QStringLiteral("x"));
        stage = 1;
        QTimer::singleShot(0, w, [w, byButton] {
          if (byButton) click(shell::brotlbBar()->button(QStringLiteral("bcctrlwbutton1")));
          else ui::pressKey(&w->view(), Qt::Key_F1);
        });
      } else if (stage == 1 && fot && fot->isOpened() && !fot->ended()) {
        seen << fot->title() + QStringLiteral(" rows ") + QString::number(fot->model().rowCount());
        stage = 2;
        QTimer::singleShot(0, fot, [fot] { ui::pressKey(&fot->view(), Qt::Key_W, Qt::ControlModifier); });
      } else if (stage == 2 && !fot && w) {
        stage = 3;
        QTimer::singleShot(0, w, [w] { ui::pressKey(&w->view(), Qt::Key_Escape); });
      } else if (stage == 3 && w && w->title() == QStringLiteral("Средства переданные")) {
        seen << w->title();
        stage = 4;
        QTimer::singleShot(0, w, [w] { ui::pressKey(&w->view(), Qt::Key_Escape); });
      }
    });
    poll.start(10);
    checkTable(true);
    poll.stop();
    EXPECT_EQ(seen, (QStringList{"Для контроля введите номер счета,код и раздел месяч.отчета",
                                 "Схема месячного отчёта. Полный доступ -отмена фильтра rows 1", "Средства переданные"}))
        << byButton;
    EXPECT_EQ(error, QStringLiteral("М -местный бюджет или пусто"));
    auto t = DbfTable::open(c.ctab(), OpenMode::Shared);
    const DbfRecord r = t->read(1);
    EXPECT_EQ(rtrim(r.get(QStringLiteral("kod")).text()), QStringLiteral("S2")) << byButton;
    EXPECT_EQ(rtrim(r.get(QStringLiteral("vo")).text()), QStringLiteral("2"));
    EXPECT_TRUE(r.get(QStringLiteral("dk")).text().trimmed().isEmpty());
    EXPECT_TRUE(shell::WorkAreas::session().isOpen(QStringLiteral("qtabl")));
  }
}

}  // namespace
}  // namespace orve::exchange
