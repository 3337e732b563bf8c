// The report entry: the report laid on its scheme, recomputed at every pass, the balance
// question, and the storing of the budget's whole report.
#include "exchange/entry.h"

#include <QTimer>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/dbf/journal.h"
#include <gtest/gtest.h>

#include "exchange/formotra.h"
#include "exchange/formvars.h"
#include "exchange/tests/fixture.h"
#include "platform/ui/browse.h"
#include "platform/ui/events.h"
#include "platform/ui/mainwindow.h"
#include "shell/roles.h"

namespace orve::exchange {
namespace {

using test::dec;
using test::Row;

const std::vector<DbfField> kMonth = {DbfField::C("krn", 8),    DbfField::N("u", 6),      DbfField::C("vo", 1),
                                      DbfField::C("kod", 30),   DbfField::N("gm", 16, 2), DbfField::N("tm", 16, 2),
                                      DbfField::N("fm", 16, 2), DbfField::C("im", 254)};
Row stored(const char* krn, const char* kod, const char* vo, const char* gm, const char* fm) {
  return {{"krn", krn}, {"kod", kod}, {"vo", vo}, {"gm", dec(gm)}, {"fm", dec(fm)}};
}

QStringList rowsOf(const QString& path) {
  QStringList out;
  auto t = DbfTable::open(path, OpenMode::Shared);
  t->scan([&](const DbfRecord& r) {
    if (!r.deleted())
      out << rtrim(r.get(QStringLiteral("krn")).text()) + QLatin1Char('|') + rtrim(r.get(QStringLiteral("kod")).text()) +
                 QLatin1Char('|') + r.get(QStringLiteral("gm")).number().toString() + QLatin1Char('|') +
                 r.get(QStringLiteral("fm")).number().toString();
    return true;
  });
  return out;
}

TEST(EntryRules, CarriedAnnualAssignments) {
  struct Case {
    int month, rub;
    bool right;
    const char* gm;
  } cases[] = {{2, 1000, false, "5.00"}, {10, 1, false, "5000.00"}, {3, 1, false, "5000.00"},
               {11, 1, false, "5.00"},   {3, 1, true, "5.00"},      {1, 1, false, "9.00"}};
  for (const Case& c : cases) {
    std::vector<Line> lines(2);
    lines[0].vo = QStringLiteral("1");
    lines[0].kod = QStringLiteral("K1 ");
    lines[1].vo = QStringLiteral("1");
    lines[1].kod = QStringLiteral("K2");
    lines[0].a.gm = lines[1].a.gm = dec("9");
    carryAnnual(lines, {{"1001    ", 0, "1", "K1", "", {dec("5"), {}, {}}}, {"1001    ", 0, "2", "K2", "", {dec("7"), {}, {}}}}, c.month,
                c.rub, c.right);
    EXPECT_EQ(lines[0].a.gm, dec(c.gm)) << c.month << " " << c.rub << c.right;
    EXPECT_EQ(lines[1].a.gm, c.month == 1 ? dec("9") : Decimal()) << c.month;  // another section has none
  }
  std::vector<Line> lines(1);
  lines[0].kod = QStringLiteral("K1");
  QStringList missing;
  layRows(lines, {{"", 0, "1", "  K1 ", "", {dec("1"), dec("2"), dec("3")}}, {"", 0, "1", "K9", "", {dec("1"), {}, {}}}}, &missing);
  EXPECT_EQ(lines[0].a.fm, dec("3"));
  EXPECT_EQ(missing, QStringList{"K9"});
  EXPECT_EQ(entryTitle(QStringLiteral("1001     Район  "), QDate(2024, 4, 1), false, 1000),
            QStringLiteral("1001     Район  Отчёт об исполнении бюджета на 01.04.2024 г. В тыс.руб. "));
}

struct Entry : test::Installation {
  ui::MainWindow main;
  int browses = 0;
  QStringList titles;
  std::vector<std::pair<int, Qt::KeyboardModifiers>> keys;  // what each pass of the browse is left with
  QTimer poll;
  Entry() : Installation(2024, 3) {
    main.show();
    m2 = QStringLiteral("03");
    fos = QStringLiteral("raifo03");
    rnode = QStringLiteral("1001     Район");
    impext = 0;
    shell::rub = 1;
    shell::rdv = QDate(2024, 4, 1);
    QFile::remove(file("tsp428.dbf"));
    // Revenues less expenses make the balance line.
    std::vector<DbfField> f{DbfField::N("u", 6), DbfField::C("vo", 1), DbfField::C("kod", 30), DbfField::C("im", 80),
                            DbfField::N("itog1", 9, 2)};
    test::layTable(file("tsp428.dbf"), f,
                   {{{"u", 10}, {"vo", "1"}, {"kod", "K1"}, {"im", "Доходы"}, {"itog1", dec("90.00")}},
                    {{"u", 20}, {"vo", "2"}, {"kod", "K2"}, {"im", "Расходы"}, {"itog1", dec("-90.00")}},
                    {{"u", 90}, {"vo", "9"}, {"kod", "B"}, {"im", "Баланс"}}});
    test::layTable(monthFile(db, QStringLiteral("raifo"), QStringLiteral("03")), kMonth,
                   {stored("1001", "K1", "1", "0", "5"), stored("1001", "K2", "2", "0", "3"), stored("10010001", "K1", "1", "0", "7"),
                    stored("1001", "K9", "1", "0", "1")});
    QObject::connect(&poll, &QTimer::timeout, &main, [this] {
      auto* w = main.findChild<ui::BrowseWindow*>(QStringLiteral("otra"));
      if (!w || !w->isOpened() || w->ended() || size_t(browses) >= keys.size()) return;
      titles << w->title();
      const auto [key, mods] = keys[size_t(browses++)];
      ui::pressKey(&w->view(), key, mods);
    });
    poll.start(10);
  }
  QString month() const { return monthFile(db, QStringLiteral("raifo"), QStringLiteral("03")); }
};

// "!" recomputes at once; Esc on the unbalanced report asks; the storing replaces the
// budget's own rows only, named codes the scheme lacks first.
TEST(ReportEntry, RecomputedAskedAndStored) {
  Entry e;
  e.keys = {{Qt::Key_W, Qt::ControlModifier}, {Qt::Key_Escape, Qt::NoModifier}};
  e.ui.answer(ui::Answer::No).answer(ui::Answer::Ok).answer(ui::Answer::Yes);
  reportEntry(false, {2, 3, false});
  EXPECT_EQ(e.browses, 2);
  ASSERT_FALSE(e.titles.isEmpty());
  EXPECT_EQ(e.titles[0], QStringLiteral("1001     Район  Отчёт об исполнении бюджета на 01.04.2024 г. В рублях "));
  const auto asked = e.ui.questions();
  ASSERT_EQ(asked.size(), 3u);
  EXPECT_EQ(asked[0].text,
            QStringLiteral("Нарушен баланс. ИФДБ + ДОХОДЫ - РАСХОДЫ # 0.             Вернуться к просмотру и корректировке?"));
  EXPECT_EQ(asked[0].title, QStringLiteral("Внимание!"));
  EXPECT_EQ(asked[1].text, QStringLiteral("Коды, которых нет в схеме, не будут сохранены: K9"));
  EXPECT_EQ(asked[2].text, QStringLiteral("Сохранить отчёт об исполнении бюджета на сервер?"));
  EXPECT_EQ(asked[2].title, QStringLiteral("1001     Район"));
  EXPECT_EQ(rowsOf(e.month()), (QStringList{"10010001|K1|0.00|7.00", "1001|K1|0.00|5.00", "1001|K2|0.00|3.00", "1001|B|0.00|2.00"}));
}

// The observer only looks; another month is corrected but not stored; the root is refused.
TEST(ReportEntry, ObserverOtherMonthAndRoot) {
  Entry e;
  const QStringList before = rowsOf(e.month());
  shell::grparol = shell::roles::observer();
  e.keys = {{Qt::Key_Escape, Qt::NoModifier}};
  reportEntry(false, {2, 3, false});
  EXPECT_EQ(e.browses, 1);
  EXPECT_TRUE(e.ui.questions().empty());
  EXPECT_EQ(rowsOf(e.month()), before);
  shell::grparol = QStringLiteral("KOVRIDAN");
  shell::grmes = QStringLiteral("04");
  e.keys.push_back({Qt::Key_Escape, Qt::NoModifier});
  e.ui.answer(ui::Answer::No);
  reportEntry(false, {2, 3, false});
  EXPECT_EQ(e.ui.questions().size(), 1u);  // the balance only
  EXPECT_EQ(rowsOf(e.month()), before);
  rnode = QStringLiteral("10000000 Бюджеты");
  reportEntry(false, {2, 3, false});
  EXPECT_EQ(e.ui.last().text, QStringLiteral("Не выбран бюджет."));
}

// Pending rows of an import are taken once instead of the month's table; a report of zeros
// stored leaves the budget without rows.
TEST(ReportEntry, PendingRowsAndAnEmptyReport) {
  Entry e;
  writePending({{"", 0, "1", "K1", "", {}}, {"", 0, "2", "K2", "", {}}});
  EXPECT_EQ(impext.get(), 2);
  e.keys = {{Qt::Key_Escape, Qt::NoModifier}};
  e.ui.answer(ui::Answer::Yes);
  reportEntry(false, {2, 3, false});
  EXPECT_EQ(impext.get(), 0);
  EXPECT_EQ(e.ui.questions().size(), 1u);  // balanced: only the storing question
  EXPECT_EQ(rowsOf(e.month()), QStringList{"10010001|K1|0.00|7.00"});
}

// Two workstations store two budgets at once: both reports are there whole. A workstation
// killed while storing leaves the budget's former report or its whole new one.
TEST(ReportStoring, TwoWorkstationsAndAKilledOne) {
  orve::test::TempDir dir;
  const QString path = dir.file("raifo03.dbf");
  test::layTable(path, kMonth, {stored("1001", "K1", "1", "0", "5"), stored("1002", "K1", "1", "0", "6")});
  auto report = [](const char* krn, int n) {
    std::vector<ReportRow> rows;
    for (int i = 0; i < n; ++i) rows.push_back({QString::fromLatin1(krn), i, "1", QString::number(i), "", {{}, {}, dec("1")}});
    return rows;
  };
  // A workstation kept out by the other's lock tries again, as its user would.
  auto store = [&](const char* krn, int n) {
    for (int attempt = 0; attempt < 400; ++attempt) {
      try {
        replaceShared(path, [krn](const QString& k) { return compareText(k, QString::fromLatin1(krn)) == 0; }, report(krn, n));
        _exit(0);
      } catch (const FileInUse&) {
        usleep(20000);
      } catch (...) {
        _exit(2);
      }
    }
    _exit(1);
  };
  pid_t a = fork();
  if (a == 0) store("1001", 300);
  pid_t b = fork();
  if (b == 0) store("1002", 200);
  int status = 0;
  waitpid(a, &status, 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  waitpid(b, &status, 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  QStringList rows = rowsOf(path);
  EXPECT_EQ(rows.size(), 500);
  EXPECT_EQ(rows.filter(QStringLiteral("1001|")).size(), 300);
  const QStringList before = rows;
  int killed = 0;
  bool replaced = false;
  for (int round = 0; round < 6 && !replaced; ++round) {
    const pid_t pid = fork();
    if (pid == 0) {
      try {
        replaceShared(path, [](const QString& k) { return compareText(k, QStringLiteral("1001")) == 0; }, report("1001", 20000));
      } catch (...) {
        _exit(2);
      }
      _exit(0);
    }
    killed += orve::test::killInsideTransaction(pid, dir.path(), round * 2) ? 1 : 0;
    Transactions::recoverFolder(dir.path());
    rows = rowsOf(path);
    replaced = rows != before;
    EXPECT_TRUE(!replaced || (rows.filter(QStringLiteral("1001|")).size() == 20000 && rows.filter(QStringLiteral("1002|")).size() == 200))
        << round;
  }
  EXPECT_GT(killed, 0);
}

}  // namespace
}  // namespace orve::exchange
