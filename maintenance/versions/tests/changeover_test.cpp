// The cash-expense change-over: the entries, the questions, the copy first, and the write under
// the file lock of td01 as one transaction.
#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "maintenance/backup/archiving.h"
#include "maintenance/versions/changeover.h"
#include "maintenance/versions/tests/versions_fixture.h"
#include "platform/core/paths.h"
#include "platform/dbf/journal.h"
#include "platform/engine/cursor.h"
#include "platform/testsupport/testsupport.h"
#include "platform/ui/interaction.h"
#include "shell/areas.h"
#include "shell/roles.h"
#include "shell/settings.h"
#include "shell/state.h"
#include "shell/commands.h"
#include "workstation/standard.h"
#include "tools/demo/budget_tables.h"
#include "maintenance/versions/commands.h"

using namespace orve;
using namespace orve::versions;
using orve::test::Row;

namespace {

// Runs the cash-expense change-over on small tables in a temporary folder, with scripted answers
// in place of the user. The first test checks the computed entries A and B directly; the others
// call cashChangeOver() or its command and compare td01 and bsporg1 byte for byte or row by row.
// Hooks let a test act at two moments: while B is on display and after an appended row. Refusals,
// busy files, thrown errors and a killed process must leave both tables as they were.
const QString kDone = QStringLiteral("Записана аккумуляции по лицевым счетам.");
const QString kAdvice = QStringLiteral("Выполните в меню \"СЕРВИС\" проверку таблиц базы данных.");

// An expense posting with codes on the debit side only (`rasdr` filled, `rasdr1` empty). `ist1` is
// 20 characters long, so the test can see which of them survive in the new `ist`.
Row debitOnly() {
  return {{"chet", "40101"},  {"nbank", "001"},  {"nd", "206"},      {"nk", "304"},   {"sumst", Decimal::fromInt(10025, 2)},
          {"rasdr", "0102"},  {"cst", "1234567890"}, {"cstv", "111"}, {"pvid", "22222"}, {"st", "211"},
          {"rasddr", "DD1"},  {"dkdr", "K1"},    {"rk", "005"},      {"ist1", "ИСТОЧНИКИ-0123456789"}, {"ist", "X"},
          {"nrs", "ORG"},     {"nomb", "009"},   {"pri", "первая"}};
}
// The expense code stands on the credit side only. `ist` and `ist1` are both filled, to show that
// neither is rewritten in this case.
Row creditOnly() {
  return {{"chet", "40101"}, {"nbank", "001"}, {"nd", "304"},  {"nk", "206"},  {"sumst", Decimal::fromInt(50)},
          {"rasdr1", "0203"}, {"cst1", "7777777"}, {"rk1", "006"}, {"rasddr1", "DD2"}, {"dkdr1", "K2"},
          {"ist", "ИСТ"},    {"ist1", "ИСТ1"},  {"nrs", "ORG2"}, {"nomb", "009"}};
}
// Codes on both sides, with different values, so it shows which side wins. Its account 40102/002
// is the one lay() puts into bsporg1 beforehand.
Row bothSides() {
  return {{"chet", "40102"}, {"nbank", "002"}, {"sumst", Decimal::fromInt(30)}, {"rasdr", "0104"}, {"rk", "007"},
          {"rasdr1", "0105"}, {"rk1", "008"}, {"ist1", "S"}};
}
// Neither `rasdr` nor `rasdr1`: such a posting yields no entries and must stay untouched.
Row noExpense() { return {{"chet", "40101"}, {"nbank", "001"}, {"sumst", Decimal::fromInt(10)}, {"nd", "1"}}; }
// An expense posting without account and bank number: it yields entries like the others but must
// add no row to bsporg1.
Row blankAccount() { return {{"sumst", Decimal::fromInt(5)}, {"rasdr", "0106"}}; }

// A table's rows as they stand: deletion mark and bytes.
QList<QByteArray> snapshot(const QString& path) {
  QList<QByteArray> out;
  auto t = DbfTable::open(path);
  t->scan([&](const DbfRecord& r) {
    out << r.raw();
    return true;
  });
  return out;
}

using orve::test::HeldElsewhere;

class ChangeOverTest : public versions::test::VersionsTest {
 protected:
  void SetUp() override {
    VersionsTest::SetUp();
    shell::roles::setRegistered(shell::grparol.get());
    database(QStringLiteral("C:\\F2015\\"));
    // The account expected in `nk` of each new entry. The two values below it become `org` and
    // `inn` of an account added to bsporg1.
    shell::chet_akk = QStringLiteral("140201900");
    shell::grim = QStringLiteral("Финансовое управление");
    shell::grinn = QStringLiteral("7123000001");
    backup::hooks().progressWindow = nullptr;
    // Takes the place of the window that shows B. It records what td01 holds at that moment, then
    // gives a test the chance to interfere between the last question and the write.
    changeOverHooks().browse = [this](DbfTable& b) {
      browsed = static_cast<int>(b.recordCount());
      td01AtBrowse = snapshot(td01());
      if (duringBrowse) duringBrowse();
    };
    changeOverHooks().afterAppend = {};
  }
  void TearDown() override {
    // The hook captures the fixture, and the hooks outlive it, so it has to go before the fixture
    // does.
    changeOverHooks().browse = {};
    changeOverHooks().afterAppend = {};
    shell::WorkAreas::session().closeAll();
    VersionsTest::TearDown();
  }
  // `deleted` holds row indexes counted from 0; bsporg1 starts with the single account 40102/002.
  void lay(const std::vector<Row>& td01Rows, const std::vector<int>& deleted = {}) {
    orve::test::layBudget(db(), {}, {{{"nrs", "40102"}, {"nomb", "002"}, {"org", "Есть"}}}, {}, td01Rows, deleted);
  }
  // Rows 0, 1, 2 and 5 are live expense postings, row 3 has no expense code and row 4 is deleted
  // already. That gives four entries A and four B.
  void layAll() { lay({debitOnly(), creditOnly(), bothSides(), noExpense(), debitOnly(), blankAccount()}, {4}); }
  QString db() const { return tmp.file(QStringLiteral("F2015")); }
  QString td01() const { return tmp.file(QStringLiteral("F2015/td01.dbf")); }
  QString bsporg1() const { return tmp.file(QStringLiteral("F2015/bsporg1.dbf")); }
  QString copyArchive() const { return tmp.file(QStringLiteral("F2015/COPY/F2015.ZIP")); }
  std::vector<DbfRecord> rows(const QString& path) {
    std::vector<DbfRecord> out;
    tables.push_back(DbfTable::open(path));
    tables.back()->scan([&](const DbfRecord& r) {
      out.push_back(r);
      return true;
    });
    return out;
  }
  // The question or message whose text begins with `start`.
  const ui::Shown& ask(const QString& start) const {
    for (const ui::Shown& s : ui.shown())
      if (s.kind == ui::Shown::Ask && s.text.startsWith(start)) return s;
    // The test goes on after the failure, so a reference to something that outlives the call is
    // returned.
    ADD_FAILURE() << "not asked: " << start.toStdString();
    static const ui::Shown none;
    return none;
  }
  // The asks shown, as title / text.
  QStringList asks() const {
    QStringList out;
    for (const ui::Shown& s : ui.shown())
      if (s.kind == ui::Shown::Ask) out << s.title + QStringLiteral(" / ") + s.text.section(QLatin1Char('\n'), 0, 0);
    return out;
  }
  // Tables opened by rows() stay here until the fixture ends, so they outlive the records handed
  // to a test.
  std::vector<std::unique_ptr<DbfTable>> tables;
  // -1 means that B was never shown, which differs from showing it with no rows.
  int browsed = -1;
  QList<QByteArray> td01AtBrowse;
  std::function<void()> duringBrowse;
};

QString text(const DbfRecord& r, const char* f) { return r.get(QString::fromLatin1(f)).text().trimmed(); }
Decimal sum(const DbfRecord& r) { return r.get(QStringLiteral("sumst")).number(); }

// No questions and no writing here: the entries are computed from rows in memory. A and B run in
// parallel, so index i of both comes from the same posting i.
TEST_F(ChangeOverTest, EntriesAAndBFieldByField) {
  lay({debitOnly(), creditOnly(), bothSides()});
  const AccumulationEntries e = accumulationEntries(rows(td01()), QStringLiteral("140201900"));
  ASSERT_EQ(e.a.size(), 3u);
  ASSERT_EQ(e.b.size(), 3u);
  for (const auto* set : {&e.a, &e.b})
    for (const DbfRecord& r : *set) {
      EXPECT_EQ(text(r, "nd"), QStringLiteral("120201510"));
      EXPECT_EQ(text(r, "nk"), QStringLiteral("140201900"));
    }
  // Debit side only: the codes move to the credit side.
  const DbfRecord &a1 = e.a[0], &b1 = e.b[0];
  for (const DbfRecord* r : {&a1, &b1}) {
    EXPECT_EQ(text(*r, "rasdr1"), QStringLiteral("0102"));
    EXPECT_EQ(text(*r, "cst1"), QStringLiteral("1234567890"));
    EXPECT_EQ(text(*r, "cstv1"), QStringLiteral("111"));
    EXPECT_EQ(text(*r, "pvid1"), QStringLiteral("22222"));
    EXPECT_EQ(text(*r, "st1"), QStringLiteral("211"));
    EXPECT_EQ(text(*r, "rasddr1"), QStringLiteral("DD1"));
    EXPECT_EQ(text(*r, "dkdr1"), QStringLiteral("K1"));
    EXPECT_EQ(text(*r, "rk1"), QStringLiteral("005"));
    for (const char* f : {"rasdr", "cst", "cstv", "pvid", "st", "rasddr", "dkdr", "rk", "ist1"}) EXPECT_EQ(text(*r, f), QString()) << f;
    // The new `ist` is the first 17 characters of `ist1` plus "510": here the final "789" is
    // replaced. `ist1` itself ends empty, as checked above.
    EXPECT_EQ(text(*r, "ist"), QStringLiteral("ИСТОЧНИКИ-0123456510"));
    EXPECT_EQ(text(*r, "pri"), QStringLiteral("первая"));
  }
  EXPECT_EQ(sum(a1), Decimal::fromInt(10025, 2));
  // B reverses A's amount, and its `nrs` and `nomb` are the posting's own `chet` and `nbank`,
  // 40101 and 001, where A keeps the organisation.
  EXPECT_EQ(sum(b1), Decimal::fromInt(-10025, 2));
  EXPECT_EQ(text(a1, "nrs") + text(a1, "nomb"), QStringLiteral("ORG009"));
  EXPECT_EQ(text(b1, "nrs") + text(b1, "nomb"), QStringLiteral("40101001"));
  // Credit side only: both negated, codes, ist and ist1 stay.
  for (const DbfRecord* r : {&e.a[1], &e.b[1]}) {
    EXPECT_EQ(sum(*r), Decimal::fromInt(-50));
    // The joined text is 0203, 7777777, 006 and DD2: the credit-side codes exactly as laid.
    EXPECT_EQ(text(*r, "rasdr1") + text(*r, "cst1") + text(*r, "rk1") + text(*r, "rasddr1"), QStringLiteral("02037777777006DD2"));
    EXPECT_EQ(text(*r, "ist") + "/" + text(*r, "ist1"), QStringLiteral("ИСТ/ИСТ1"));
  }
  EXPECT_EQ(text(e.b[1], "nrs") + text(e.b[1], "nomb"), QStringLiteral("40101001"));
  // Both sides: A negated, B the amount, the debit-side codes on the credit side.
  EXPECT_EQ(sum(e.a[2]), Decimal::fromInt(-30));
  EXPECT_EQ(sum(e.b[2]), Decimal::fromInt(30));
  for (const DbfRecord* r : {&e.a[2], &e.b[2]}) {
    // The posting's own credit codes 0105/008 are overwritten by the debit ones 0104/007.
    EXPECT_EQ(text(*r, "rasdr1") + "/" + text(*r, "rk1"), QStringLiteral("0104/007"));
    EXPECT_EQ(text(*r, "rasdr") + text(*r, "rk"), QString());
    // A short `ist1` is padded to 17 characters first, so "510" lands in positions 18 to 20
    // whatever the length.
    EXPECT_EQ(text(*r, "ist"), QStringLiteral("S").leftJustified(17) + QStringLiteral("510"));
  }
}

TEST_F(ChangeOverTest, AnswersOfTheQuestions) {
  layAll();
  const QList<QByteArray> before = snapshot(td01()), orgBefore = snapshot(bsporg1());
  const QString first = QStringLiteral("Подготовка для учёта по кассовым расходам. / "
                                       "Выполнить запись финансирования на аккумуляцию средств по лицевым счетам?");
  const QString second = QStringLiteral("Преобразование информации для учёта по кассовым расходам / "
                                        "Сохранить кассовые расходы в объёме финансирования по лицевым счетам?");

  // No to the first question: the copy is there, nothing else changes.
  ui.answer(ui::Answer::Ok).answer(ui::Answer::No);
  EXPECT_EQ(cashChangeOver(), ChangeOverResult::Declined);
  EXPECT_TRUE(QFileInfo(copyArchive()).isFile());
  // The first ask is the copy's own message, answered with Ok, so the change-over's first question
  // is at index 1.
  ASSERT_EQ(asks().size(), 2);
  EXPECT_EQ(asks()[1], first);
  EXPECT_EQ(ask(QStringLiteral("Выполнить запись")).preselected, ui::Answer::Yes);
  EXPECT_EQ(snapshot(td01()), before);

  // No to the second: the expense postings deleted beside A and B.
  ui.clear();
  ui.answer(ui::Answer::Ok).answer(ui::Answer::Yes).answer(ui::Answer::No);
  EXPECT_EQ(cashChangeOver(), ChangeOverResult::Done);
  EXPECT_EQ(browsed, -1);
  // The copy's message, the two questions and the closing message.
  ASSERT_EQ(asks().size(), 4);
  EXPECT_EQ(asks()[2], second);
  const ui::Shown& q = ask(QStringLiteral("Сохранить кассовые"));
  EXPECT_EQ(q.text.split(QLatin1Char('\n')).size(), 5);
  EXPECT_TRUE(q.text.endsWith(QStringLiteral("Суммы вводить в разрезе лицевых счетов и бюджетных кодов. ")));
  EXPECT_EQ(q.preselected, ui::Answer::Yes);
  // The advice to check the tables follows only when the old postings were deleted; after Yes to
  // the second question the text is `kDone` alone.
  EXPECT_EQ(ui.shown().back().text, kDone + QLatin1Char('\n') + kAdvice);
  EXPECT_EQ(ui.shown().back().title, QStringLiteral("Выполнено."));
  EXPECT_EQ(ui.shown().back().icon, ui::Icon::Information);
  std::vector<DbfRecord> now = rows(td01());
  // Six laid rows stay in place, deleted or not, and eight are appended: A and B for each of rows
  // 0, 1, 2 and 5. Row 4 was deleted before and yields nothing.
  ASSERT_EQ(now.size(), 6u + 8u);
  // Four of these were deleted by the change-over, row 4 already by layAll().
  for (int i : {0, 1, 2, 4, 5}) EXPECT_TRUE(now[static_cast<size_t>(i)].deleted()) << i;
  EXPECT_FALSE(now[3].deleted());
  EXPECT_EQ(text(now[0], "rasddr"), QStringLiteral("DD1"));  // deleted as they were
  for (size_t i = 6; i < now.size(); ++i) {
    EXPECT_FALSE(now[i].deleted());
    EXPECT_EQ(text(now[i], "nk"), QStringLiteral("140201900"));
  }
  // A takes rows 6 to 9 and B rows 10 to 13, both in the order of the postings, so rows 6 and 10
  // stem from row 0.
  EXPECT_EQ(text(now[6], "nrs"), QStringLiteral("ORG"));     // A first ...
  EXPECT_EQ(text(now[10], "nrs"), QStringLiteral("40101"));  // ... then B
  // bsporg1: the missing account added once, the present and the blank ones not.
  std::vector<DbfRecord> org = rows(bsporg1());
  // Rows 0 and 1 share 40101/001, which is added once; 40102/002 is there already and the blank
  // account is skipped.
  ASSERT_EQ(org.size(), orgBefore.size() + 1);
  EXPECT_EQ(text(org.back(), "nrs") + "/" + text(org.back(), "nomb"), QStringLiteral("40101/001"));
  EXPECT_EQ(text(org.back(), "org"), QStringLiteral("Финансовое управление"));
  EXPECT_EQ(text(org.back(), "inn"), QStringLiteral("7123000001"));
}

TEST_F(ChangeOverTest, KeepingTheCashExpensesShowsBFirst) {
  layAll();
  const QList<QByteArray> before = snapshot(td01());
  EXPECT_FALSE(workstation::StandardSettings::accumulationPosted());
  // The button of the standard settings runs it.
  registerCommands();
  ui.answer(ui::Answer::Ok).answer(ui::Answer::Yes).answer(ui::Answer::Yes);
  ASSERT_TRUE(shell::Commands::instance().run(QStringLiteral("bcakk")));
  // B has one entry for each live expense posting, so four rows.
  EXPECT_EQ(browsed, 4);
  EXPECT_EQ(td01AtBrowse, before);  // nothing written while the user looks
  EXPECT_EQ(ui.shown().back().text, kDone);
  EXPECT_TRUE(workstation::StandardSettings::accumulationPosted());  // bcakk goes at the next refresh
  std::vector<DbfRecord> now = rows(td01());
  ASSERT_EQ(now.size(), 14u);
  // Kept postings lose only these four fields; the expense code itself stays, as row 0 shows
  // below. Row 3 is left out because it is no expense posting.
  for (int i : {0, 1, 2, 5}) {
    const DbfRecord& r = now[static_cast<size_t>(i)];
    EXPECT_FALSE(r.deleted()) << i;
    EXPECT_EQ(text(r, "rasddr") + text(r, "dkdr") + text(r, "rasddr1") + text(r, "dkdr1"), QString()) << i;
  }
  EXPECT_EQ(text(now[0], "rasdr"), QStringLiteral("0102"));
  EXPECT_TRUE(now[4].deleted());
}

// With nothing to convert, the second question is not asked, yet the copy is still made and the
// result is Done.
TEST_F(ChangeOverTest, WithoutExpensePostingsOnlyTheMessage) {
  lay({noExpense(), noExpense()});
  const QList<QByteArray> before = snapshot(td01()), orgBefore = snapshot(bsporg1());
  ui.answer(ui::Answer::Ok).answer(ui::Answer::Yes);
  EXPECT_EQ(cashChangeOver(), ChangeOverResult::Done);
  EXPECT_TRUE(QFileInfo(copyArchive()).isFile());
  EXPECT_EQ(asks().size(), 3);
  EXPECT_EQ(ui.shown().back().text, kDone);
  EXPECT_EQ(snapshot(td01()), before);
  EXPECT_EQ(snapshot(bsporg1()), orgBefore);
}

// The cases share one set of tables, which works because each must leave them byte for byte
// unchanged. A null `last` means the final text is not checked.
TEST_F(ChangeOverTest, NothingChangesWhenRefusedUncopiedBusyOrFailing) {
  layAll();
  const QList<QByteArray> before = snapshot(td01()), orgBefore = snapshot(bsporg1());
  struct Case {
    const char* what;
    std::function<ChangeOverResult()> run;
    ChangeOverResult expected;
    const char* last;  // the last text shown, or null
  } cases[] = {
      {"observer", [&] { shell::grparol = shell::roles::observer(); return cashChangeOver(); }, ChangeOverResult::Refused, nullptr},
      {"a file of the database held by another workstation",
       [&] {
         // `static` keeps the table open after the lambda returns; a local would close it at once
         // and hold nothing.
         HeldElsewhere other([&] {
           static auto t = DbfTable::open(td01());
         });
         ui.answer(ui::Answer::Ok);
         const ChangeOverResult r = cashChangeOver();
         EXPECT_FALSE(QFileInfo::exists(copyArchive()));
         EXPECT_EQ(asks().size(), 1);  // dirall's message, no question
         return r;
       },
       ChangeOverResult::NoCopy, nullptr},
      {"the file lock of td01 held by another workstation",
       [&] {
         std::unique_ptr<HeldElsewhere> other;
         // The lock can be taken only at this point: earlier, the copy would stop at the held file
         // as in the case before, and later the write would be over.
         duringBrowse = [&] {
           other = std::make_unique<HeldElsewhere>([&] {
             static auto c = engine::Cursor::open(td01());
             if (!c->flock()) _exit(1);
           });
         };
         ui.answer(ui::Answer::Ok).answer(ui::Answer::Yes).answer(ui::Answer::Yes);
         const ChangeOverResult r = cashChangeOver();
         // The function refers to the local `other` and must not survive into the next case.
         duringBrowse = {};
         return r;
       },
       ChangeOverResult::Busy, "Файл занят. Повторите попытку."},
      {"a failure while appending to td01",
       [&] {
         changeOverHooks().afterAppend = [](int n) {
           // The count runs over the appended rows. Four A entries go first, so the fifth append
           // is the first of B, with td01 half written.
           if (n == 5) throw Error(QStringLiteral("Ошибка записи"), QStringLiteral("td01.dbf"));
         };
         ui.answer(ui::Answer::Ok).answer(ui::Answer::Yes).answer(ui::Answer::No);
         return cashChangeOver();
       },
       ChangeOverResult::Failed, "Аккумуляция не записана: Ошибка записи: td01.dbf"},
      {"a failure while appending to bsporg1",
       [&] {
         changeOverHooks().afterAppend = [](int n) {
           // Eight appends belong to td01, so the ninth is the first one to bsporg1: the finished
           // part in td01 must be undone too.
           if (n == 9) throw Error(QStringLiteral("Ошибка записи"), QStringLiteral("bsporg1.dbf"));
         };
         ui.answer(ui::Answer::Ok).answer(ui::Answer::Yes).answer(ui::Answer::Yes);
         return cashChangeOver();
       },
       ChangeOverResult::Failed, "Аккумуляция не записана: Ошибка записи: bsporg1.dbf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ui.clear();
    // The observer case changes the role and a successful copy leaves an archive, so both are
    // reset; otherwise the check for a missing archive would see the previous run's.
    shell::grparol = shell::roles::admin();
    QFile::remove(copyArchive());
    changeOverHooks().afterAppend = {};
    EXPECT_EQ(c.run(), c.expected);
    EXPECT_EQ(snapshot(td01()), before);
    EXPECT_EQ(snapshot(bsporg1()), orgBefore);
    EXPECT_FALSE(ui.texts().join('|').contains(kDone));
    if (c.last) {
      ASSERT_FALSE(ui.texts().isEmpty());
      EXPECT_EQ(ui.texts().last(), QString::fromUtf8(c.last));
    }
    // No transaction may stay open after a failure, and the work area of td01 must be closed
    // again, or the next case would start on leftovers.
    EXPECT_EQ(Transactions::instance().level(), 0);
    EXPECT_FALSE(shell::WorkAreas::session().isOpen(QStringLiteral("td01")));
  }
}

TEST_F(ChangeOverTest, AProgramKilledHalfWayLeavesTheTablesAsTheyWere) {
  std::vector<Row> many;
  for (int i = 0; i < 120; ++i) {
    Row r = debitOnly();
    // Accounts 40000 to 40119, one for each posting, so bsporg1 needs 120 new rows. 40102 occurs
    // among them, but with bank number 001 instead of the 002 on file, so it counts as missing
    // too.
    r["chet"] = QStringLiteral("4%1").arg(i, 4, 10, QLatin1Char('0'));
    many.push_back(r);
  }
  lay(many);
  const QList<QByteArray> before = snapshot(td01()), orgBefore = snapshot(bsporg1());
  // 120 A and 120 B make 240 appends to td01; number 30 falls within A, number 250 is the tenth
  // row of bsporg1.
  for (const int at : {30, 250}) {  // appending to td01, then to bsporg1
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::close(fds[0]);
      // The child reports over the pipe and then sleeps inside the append, so the kill hits a
      // known point with the transaction open.
      changeOverHooks().afterAppend = [&](int n) {
        if (n != at) return;
        char ok = 1;
        (void)!::write(fds[1], &ok, 1);
        for (;;) ::pause();
      };
      ui.answer(ui::Answer::Ok).answer(ui::Answer::Yes).answer(ui::Answer::No);
      cashChangeOver();
      // Leaves without running the test framework's or the fixture's clean-up, which belongs to
      // the parent.
      _exit(0);
    }
    ::close(fds[1]);
    char ok = 0;
    // The parent has closed its writing end, so a child that ends before reaching `at` gives 0
    // here instead of a wait without end.
    ASSERT_EQ(::read(fds[0], &ok, 1), 1);
    ::close(fds[0]);
    ::kill(pid, SIGKILL);
    // The child is reaped before the recovery, so its locks on the tables are gone by then.
    int st = 0;
    ::waitpid(pid, &st, 0);
    // SIGKILL ran no clean-up in the child, so going back rests entirely on what the journal has
    // on disk.
    EXPECT_EQ(Transactions::recoverFolder(db()), 1) << at;
    EXPECT_EQ(snapshot(td01()), before) << at;
    EXPECT_EQ(snapshot(bsporg1()), orgBefore) << at;
  }
  // Afterwards the change-over goes through.
  ui.answer(ui::Answer::Ok).answer(ui::Answer::Yes).answer(ui::Answer::No);
  EXPECT_EQ(cashChangeOver(), ChangeOverResult::Done);
  // 120 old postings, now marked deleted but still counted, plus 240 entries.
  EXPECT_EQ(rows(td01()).size(), 360u);
  EXPECT_EQ(rows(bsporg1()).size(), orgBefore.size() + 120);
}

}  // namespace
