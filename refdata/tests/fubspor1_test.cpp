// A changed account of an organisation carried into the budget department's six tables: by the
// key in either case, the consolidated-account question, a table held by another workstation,
// and a process killed in the middle (all six changed or none).
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <random>
#include <set>

#include "platform/dbf/journal.h"
#include "refdata/cascade.h"
#include "refdata/tests/cycle_fixture.h"

using namespace orve;
using namespace orve::refdata;
using fixtures::Row;

namespace {

// Drives an account change through the BSPORG1 browse, or by calling the cascade directly, and
// compares the budget department's tables before and after. layBd() writes the tables into the
// folder bd, changeAccount() edits and confirms in the browse, and accounts() reads the files back
// as one string per table, matched against kOld or kNew. The kill tests run the change in a forked
// child, so that the parent can read what a dead process left on disk.
class AccountCascadeTest : public fixtures::CycleTest {
 protected:
  void SetUp() override {
    CycleTest::SetUp();
    bd = dir + QStringLiteral("/BD");
    QDir().mkpath(bd);
    shell::vvvput = QStringLiteral("C:\\BD\\");
    layBd(3);
    // The second organisation has the same bank but another account; it shows that a change of the
    // first row, or its undoing, touches no neighbour.
    fill(path(QStringLiteral("bsporg1")), {{{"nrs", Value("40101")}, {"nomb", Value("044")}, {"korg", Value("А")}},
                                           {{"nrs", Value("40999")}, {"nomb", Value("044")}, {"korg", Value("Б")}}});
  }
  // Each table: `n` rows of the old pair, one of another pair, one with a blank account.
  void layBd(int n) {
    for (const QString& name : budgetDepartmentTables()) {
      const QString file = bd + u'/' + name.toUpper() + QStringLiteral(".DBF");
      // A test may lay the tables again with another row count, so the earlier file goes first.
      QFile::remove(file);
      auto t = DbfTable::create(file, {DbfField::C("nrspol", 20), DbfField::C("bpol", 3), DbfField::C("im", 10)});
      auto add = [&](const char* a, const char* b) {
        DbfRecord r = t->blank();
        r.set(0, Value(QString::fromLatin1(a)));
        r.set(1, Value(QString::fromLatin1(b)));
        t->append(r);
      };
      // The matching rows are laid first: the kill test looks only at record 1 of a table to learn
      // which state the table is in.
      for (int i = 0; i < n; ++i) add("40101", "044");
      // Same account at another bank, then a blank account at the same bank: both must survive the
      // cascade, which proves that account and bank are compared together.
      add("40101", "045");
      add("", "044");
    }
  }
  QString bdFile(const QString& name) const { return bd + u'/' + name.toUpper() + QStringLiteral(".DBF"); }
  // The accounts of every budget-department table, "nrspol/bpol" joined by ",".
  QStringList accounts() {
    QStringList out;
    for (const QString& name : budgetDepartmentTables()) {
      auto t = DbfTable::open(bdFile(name), OpenMode::Shared);
      QStringList rows;
      for (uint32_t r = 1; r <= t->recordCount(); ++r)
        rows << t->read(r).get(0).text().trimmed() + u'/' + t->read(r).get(1).text().trimmed();
      out << rows.join(u',');
    }
    return out;
  }
  // Changes the account of the first organisation to 40202 in the cycle and confirms; true when
  // the cycle closed.
  bool changeAccount(const QString& key, std::function<void(shell::bcbrwtoolbar&)> afterConfirm = {}) {
    bool closed = false;
    browse(QStringLiteral("BSPORG1"), key, [&](ui::BrowseWindow& w, shell::bcbrwtoolbar& bar) {
      const int row = rowOf(w, "nrs", QStringLiteral("40101"));
      w.setCurrent(row, 0);
      bar.press(QStringLiteral("bceditbutton1"));
      EXPECT_EQ(type(w, row, "nrs", QStringLiteral("40202")), QString());
      // The same button opens the edit and, pressed again, confirms it. The browse being read-only
      // afterwards is the sign that the confirmation went through.
      bar.press(QStringLiteral("bceditbutton1"));
      closed = w.model().readOnly();
      // Runs before the cancel below, so a test can still see the tool bar of an unfinished edit.
      if (afterConfirm) afterConfirm(bar);
      // A refused confirmation leaves the edit open; cancelling it puts the organisation's row
      // back.
      if (!w.model().readOnly()) bar.press(QStringLiteral("bcvosvratbutton1"));
    });
    return closed;
  }
  QString bd;
};

// With layBd(3) a table reads as three matching rows, the other bank, the blank account. Only the
// first three differ in kNew.
const QString kOld = QStringLiteral("40101/044,40101/044,40101/044,40101/045,/044");
const QString kNew = QStringLiteral("40202/044,40202/044,40202/044,40101/045,/044");

TEST_F(AccountCascadeTest, ANewAccountReachesEveryTableWhateverTheCaseOfTheKey) {
  for (const QString& key : {QStringLiteral("nrs+nomb"), QStringLiteral("NRS+NOMB")}) {
    // The first pass has already turned 40101 into 40202, so the second key needs fresh tables and
    // a fresh organisation.
    layBd(3);
    fill(path(QStringLiteral("bsporg1")), {{{"nrs", Value("40101")}, {"nomb", Value("044")}}});
    EXPECT_TRUE(changeAccount(key)) << key.toStdString();
    EXPECT_EQ(accounts(), QStringList(6, kNew)) << key.toStdString();
    EXPECT_EQ(column(path(QStringLiteral("bsporg1")), "nrs"), QStringList{"40202"});
  }
}

TEST_F(AccountCascadeTest, AConsolidatedAccountAsksFirstAndNoKeepsTheCycleOpen) {
  // The second organisation names 40101/044 in nrs1 and nomb1, which makes the first one's account
  // a consolidated one and brings up the question.
  fill(path(QStringLiteral("bsporg1")), {{{"nrs", Value("40101")}, {"nomb", Value("044")}},
                                         {{"nrs", Value("40999")}, {"nomb", Value("044")}, {"nrs1", Value("40101")}, {"nomb1", Value("044")}}});
  talk.answer(ui::Answer::No);
  bool open = false;
  EXPECT_FALSE(changeAccount(QStringLiteral("nrs+nomb"), [&](shell::bcbrwtoolbar& bar) {
    open = bar.isEnabled(QStringLiteral("bcvosvratbutton1"));
  }));
  EXPECT_TRUE(open);
  const ui::Shown* q = said(QStringLiteral("Расчетный счет и №банка используется для объединения по распорядителю !"));
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(q->title, QStringLiteral("Выполнить замену?"));
  EXPECT_EQ(q->preselected, ui::Answer::No);
  const ui::Shown* stop = said(QStringLiteral("Повторите завершение режима корректировки или выполните отмену."));
  ASSERT_NE(stop, nullptr);
  EXPECT_EQ(stop->title, QStringLiteral("Корректировка не завершена!"));
  EXPECT_EQ(accounts(), QStringList(6, kOld));
  EXPECT_EQ(column(path(QStringLiteral("bsporg1")), "nrs1"), (QStringList{"", "40101"}));  // references stay
}

TEST_F(AccountCascadeTest, ATableHeldByAnotherWorkstationLeavesAllSixAsTheyWere) {
  // release() keeps the table open after the lambda returns, so the child holds it exclusively
  // until holder is reset.
  auto holder = std::make_unique<test::HeldElsewhere>([&] { DbfTable::open(bdFile(QStringLiteral("bd12")), OpenMode::Exclusive).release(); });
  EXPECT_FALSE(changeAccount(QStringLiteral("nrs+nomb")));
  // Must come before accounts(), which opens bd12 too and could not while it is held exclusively.
  holder.reset();
  EXPECT_TRUE(waited(QStringLiteral("Получатель не доступен для изменений.Файл bd12!")));
  EXPECT_EQ(accounts(), QStringList(6, kOld));
  EXPECT_EQ(column(path(QStringLiteral("bsporg1")), "nrs"), (QStringList{"40101", "40999"}));  // undone
}

TEST_F(AccountCascadeTest, AProcessKilledInTheMiddleLeavesAllSixTablesChangedOrNone) {
  // 402 rows a table make the cascade long enough for a kill to land inside it.
  layBd(400);
  const QString bsporg1 = path(QStringLiteral("bsporg1"));
  // The fixed seed repeats the same delays on each run; where the kill lands still depends on the
  // machine.
  std::mt19937 rng(25);
  int recovered = 0;
  bool finished = false;
  for (int round = 0; round < 10 && !finished; ++round) {
    const pid_t pid = fork();
    if (pid == 0) {
      // The new account and bank come first, then the old pair.
      fubspor1(QStringLiteral("40202"), QStringLiteral("044"), QStringLiteral("40101"), QStringLiteral("044"), bsporg1, bd);
      // _exit skips the destructors and test teardown the child inherited, which would otherwise
      // act on the parent's files.
      _exit(0);
    }
    // The wait grows with the round: 2 to 11 ms in round 0, 110 to 119 ms in round 9.
    usleep(1000 * (2 + 12 * round + rng() % 10));
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    // Recovery runs before the tables are read, so a half-done cascade is settled first.
    recovered += Transactions::recoverFolder(bd);
    const QStringList now = accounts();
    std::set<QString> states;
    // Only the first record's pair is taken; one distinct value over the tables means they agree.
    for (const QString& t : now) states.insert(t.section(u',', 0, 0));
    ASSERT_EQ(states.size(), 1u) << "round " << round;
    finished = *states.begin() == u"40202/044";
    if (finished) break;
    // Back to the old accounts for the next round: the cascade the other way.
    EXPECT_EQ(*states.begin(), QStringLiteral("40101/044"));
  }
  // At least one round must have left something to recover; otherwise the kills all fell outside
  // the writing and the test would prove nothing.
  EXPECT_GT(recovered, 0);
}

// The cycle's confirmation killed after the organisation's row, and after the third of the six
// tables (another folder): the next open of either folder puts every table back, the
// organisation's account included.
TEST_F(AccountCascadeTest, AConfirmationKilledBetweenItsTablesLeavesTheRowAndAllSixOld) {
  const QString bsporg1 = path(QStringLiteral("bsporg1"));
  for (int stop : {0, 3}) {
    const pid_t pid = fork();
    if (pid == 0) {
      int seen = 0;
      confirmationWritten() = [&](const QString&) {
        // The count starts at the organisation's row: stop 0 kills after that row, stop 3 after
        // calls 0, 1, 2 and 3, which is the third table.
        if (seen++ == stop) raise(SIGKILL);
      };
      changeAccount(QStringLiteral("nrs+nomb"));
      // Reached only if the hook never fired; the parent then sees a normal exit and fails at
      // WIFSIGNALED.
      _exit(3);
    }
    int st = 0;
    waitpid(pid, &st, 0);
    ASSERT_TRUE(WIFSIGNALED(st)) << stop;
    EXPECT_EQ(column(bsporg1, "nrs"), (QStringList{"40101", "40999"})) << stop;
    EXPECT_EQ(accounts(), QStringList(6, kOld)) << stop;
  }
  // The hook was set in the children only, so here the same change runs to its end and shows that
  // the killed ones left nothing in its way.
  EXPECT_TRUE(changeAccount(QStringLiteral("nrs+nomb")));
  EXPECT_EQ(column(bsporg1, "nrs"), (QStringList{"40202", "40999"}));
  EXPECT_EQ(accounts(), QStringList(6, kNew));
}

}  // namespace
