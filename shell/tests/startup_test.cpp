/*
 * Drives complete start-ups and shutdowns in a temporary installation and checks which questions
 * appear, which commands run and what is left in the record and the tables. Each test prepares the
 * record and database folder and queues its answers in inst.talk before calling start, because the
 * questions come up inside that call. Results are then read from state shared by the whole
 * process: the command journal, the session variables and the quit flag. Hooks set on that state
 * have to be put back before a test ends.
 */
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QMenuBar>

#include <fcntl.h>

#include "platform/core/filelock.h"
#include "platform/dbf/journal.h"
#include "platform/engine/tests/engine_fixture.h"
#include "platform/ui/events.h"
#include "shell/brwtoolbar.h"
#include "shell/tests/startup_fixture.h"

using namespace orve;
using namespace orve::shell;

namespace {
// Journal entries carry their arguments, as in name(args), so the prefix finds a command whatever
// it was called with. Each match adds 1, as the bool converts to int.
int count(const QStringList& journal, const QString& prefix) {
  int n = 0;
  for (const QString& c : journal) n += c.startsWith(prefix);
  return n;
}
}  // namespace

TEST(Startup, FirstStartWithoutRecordAndDatabaseAsksAndQuitsOnNo) {
  test::Installation inst(false);
  inst.chooseTakes = false;
  // With a choice that takes nothing the order is choice, question (Yes), choice, question (No),
  // hence two choices and two questions below.
  inst.talk.answer(ui::Answer::Yes).answer(ui::Answer::No);
  ui::MainWindow w;
  EXPECT_EQ(inst.start(w), StartOutcome::Quit);
  EXPECT_TRUE(QFileInfo::exists(inst.tmp.file(QStringLiteral("tgmem.dbf"))));
  EXPECT_EQ(inst.choices, 2);  // the choice, then again after Да
  auto q = inst.talk.questions();
  // Stops the test on another count, since q[0] below would read past the end of an empty list.
  ASSERT_EQ(q.size(), 2u);
  EXPECT_EQ(q[0].text, QStringLiteral("База данных не выбрана или недоступна. Выбрать базу данных?"));
  EXPECT_EQ(q[0].title, QStringLiteral("Прерывание"));
  EXPECT_EQ(q[0].preselected, ui::Answer::No);
  EXPECT_TRUE(quitRequested());
  EXPECT_EQ(w.menuBar()->actions().size(), 0);  // no menu
  // The start ended before the registration step, so that command must not be in the journal at
  // all.
  EXPECT_EQ(count(Commands::instance().journal(), QStringLiteral("admpr")), 0);
}

TEST(Startup, UnreachableDatabaseFolderLeadsToTheChoice) {
  test::Installation inst;
  // The record keeps the drive form of a path, while the message names the real one:
  // C:\NOWHERE\budget.dbc is shown as the installation root plus /NOWHERE/budget.dbc.
  inst.record({{"ptbc", QStringLiteral("C:\\NOWHERE\\budget.dbc")}, {"umol", 1}});
  inst.talk.answer(ui::Answer::Yes);
  ui::MainWindow w;
  EXPECT_EQ(inst.start(w), StartOutcome::Running);
  ASSERT_FALSE(inst.talk.questions().empty());
  EXPECT_EQ(inst.talk.questions()[0].text,
            QStringLiteral("База данных ") + inst.root + QStringLiteral("/NOWHERE/budget.dbc недоступна. Выбрать базу данных?"));
  EXPECT_EQ(inst.choices, 1);
  EXPECT_EQ(grptbc.get(), QStringLiteral("C:\\F2015\\budget.dbc"));
}

// A workstation record whose paths lead out of the installation starts like one whose
// database is gone: each refused path is named, and none is used.
TEST(Startup, RecordPathsOutsideTheInstallationLeadToTheChoice) {
  // Both cases put three outside paths in the record, but the message count differs: 3 with the
  // absolute container path, 2 with the host path whose dots climb above its share.
  struct Case {
    const char* ptbc;
    int refused;  // paths named in a message
  } cases[] = {{"/etc/budget.dbc", 3}, {"\\\\host\\share\\..\\..\\..\\etc\\budget.dbc", 2}};
  for (const Case& c : cases) {
    test::Installation inst;
    inst.record({{"ptbc", QString::fromUtf8(c.ptbc)}, {"ptadm", QStringLiteral("/etc/")}, {"ptcp", QStringLiteral("/tmp/")},
                 {"umol", 1}});
    // Answers are used up in order, so one Ok per refusal has to stand before the Yes; otherwise
    // the Yes would go to a refusal message.
    for (int i = 0; i < c.refused; ++i) inst.talk.answer(ui::Answer::Ok);
    inst.talk.answer(ui::Answer::Yes);  // the database is not reachable: choose one
    ui::MainWindow w;
    EXPECT_EQ(inst.start(w), StartOutcome::Running) << c.ptbc;
    EXPECT_EQ(inst.talk.texts().filter(QStringLiteral("Путь выходит за пределы папки установки: ")).size(), c.refused);
    EXPECT_EQ(inst.choices, 1) << c.ptbc;
    EXPECT_EQ(grptbc.get(), QStringLiteral("C:\\F2015\\budget.dbc"));
    // A refused folder is also emptied in the record, not merely passed over for this run.
    EXPECT_EQ(recordValue(QStringLiteral("ptcp")).text().trimmed(), QString());
  }
}

TEST(Startup, ChoiceOpensOnlyWhenNoUsableDatabaseIsKnown) {
  // Every setup begins with a working database and then, except in the first case, spoils one
  // condition, so a choice that opens can be traced to that condition.
  struct Case {
    const char* name;
    std::function<void(test::Installation&)> setup;
    int choices;
  } cases[] = {
      {"usable, other letter case", [](test::Installation& i) {
         i.useDatabase();
         // The folder and file are found whatever the letter case, so this record still counts as
         // usable.
         writeRecord(QStringLiteral("ptbc"), QStringLiteral("c:\\f2015\\BUDGET.dbc"));
       }, 0},
      {"umol 0", [](test::Installation& i) { i.useDatabase(0); }, 1},
      {"no stust.mem", [](test::Installation& i) {
         // The container stays reachable here; the absent stust.mem alone is enough to open the
         // choice.
         i.useDatabase();
         QFile::remove(i.db + QStringLiteral("/stust.mem"));
       }, 1},
      {"missing container", [](test::Installation& i) {
         i.useDatabase();
         writeRecord(QStringLiteral("ptbc"), QStringLiteral("C:\\F2015\\other.dbc"));
       }, 1},
      {"relative path", [](test::Installation& i) {
         i.useDatabase();
         // Names the right folder and file but has no drive, and is therefore not accepted as a
         // path.
         writeRecord(QStringLiteral("ptbc"), QStringLiteral("F2015\\budget.dbc"));
       }, 1},
  };
  for (const Case& c : cases) {
    test::Installation inst;
    c.setup(inst);
    ui::MainWindow w;
    ASSERT_EQ(inst.start(w), StartOutcome::Running) << c.name;
    EXPECT_EQ(inst.choices, c.choices) << c.name;
    // Registration, data version and the daily backup, in this order, every time.
    QStringList calls;
    // Other commands may stand between these three. Each entry is cut at its bracket, so the list
    // compares order and number together: a second zipcopy would fail as surely as a missing one.
    for (const QString& j : Commands::instance().journal())
      if (j.startsWith(QLatin1String("admpr")) || j.startsWith(QLatin1String("nvers06")) || j.startsWith(QLatin1String("zipcopy")))
        calls << j.left(j.indexOf(QLatin1Char('(')));
    EXPECT_EQ(calls, (QStringList{"admpr", "nvers06", "zipcopy"})) << c.name;
  }
}

// Answers the container question and, for a retry, lets the other workstation go first.
class ReleasingTalk : public ui::ScriptedInteraction {
 public:
  // Runs before the answer is handed back, so the lock is already released when the caller tries
  // the file again. It may stay empty, as ask tests it first.
  std::function<void()> onAccessQuestion;
  ui::Answer ask(const ui::Question& q) override {
    if (q.text.startsWith(QStringLiteral("Доступ к файлу")) && onAccessQuestion) onAccessQuestion();
    return ui::ScriptedInteraction::ask(q);
  }
};

// Shared body of the two cases below. With giveUp the lock stays held and Cancel ends the start;
// without it the lock is released during the question and Retry lets the start finish.
void containerHeldCase(bool giveUp) {
  test::Installation inst;
  inst.useDatabase();
  ReleasingTalk talk;
  // Puts talk in charge for the rest of the function, which is why the questions are counted on it
  // and not on inst.talk.
  ui::ScopedInteraction scope(talk);
  // The other workstation holds the container as an exclusive open does (the child of a Qt
  // program touches nothing of Qt).
  QByteArray dbc = QFile::encodeName(inst.db + QStringLiteral("/budget.dbc"));
  test::Child child([&] {
    int fd = ::open(dbc.constData(), O_RDWR);
    if (fd < 0 || !locks::tryLock(fd, locks::kOpenByte, locks::Kind::Exclusive)) _exit(4);
  });
  // Without the lock in place no question would come up and neither case would prove anything.
  ASSERT_TRUE(child.ok());
  if (giveUp) {
    talk.answer(ui::Answer::Cancel);
  } else {
    talk.onAccessQuestion = [&] { child.release(); };
    talk.answer(ui::Answer::Retry).answer(ui::Answer::Cancel);  // a second question would end it
  }
  ui::MainWindow w;
  EXPECT_EQ(inst.start(w), giveUp ? StartOutcome::GaveUp : StartOutcome::Running);
  // One question in both cases: after Retry the container opens at the first new attempt, and the
  // spare Cancel stays unused.
  ASSERT_EQ(talk.questions().size(), 1u) << talk.texts().join(QLatin1Char('|')).toStdString();
  EXPECT_EQ(talk.questions()[0].text, QStringLiteral("Доступ к файлу не разрешен.Повторить -Enter. Прервать -Esc."));
  EXPECT_EQ(w.menuBar()->actions().isEmpty(), giveUp);
}

TEST(Startup, ContainerHeldExclusivelyElsewhereIsGivenUpWithEsc) { containerHeldCase(true); }
TEST(Startup, ContainerHeldExclusivelyElsewhereIsWaitedFor) { containerHeldCase(false); }

TEST(Startup, SessionValuesCaptionAndRegisteredCode) {
  test::Installation inst;
  inst.useDatabase();
  VarStore::global().set(QStringLiteral("vvvmes"), QStringLiteral("05"));
  // Only vvvmes goes into the file. The start takes the month from there, so both the session
  // value and the record are expected to read 05.
  saveMem(inst.db + QStringLiteral("/stust.mem"), QStringLiteral("vvvmes"));
  // The registration gives another code.
  Commands::instance().add(QStringLiteral("admpr"), [](const CommandArgs&) { grparol = QStringLiteral("KOVRIDAN77"); });
  ui::MainWindow w;
  ASSERT_EQ(inst.start(w), StartOutcome::Running);
  EXPECT_EQ(grmes.get(), QStringLiteral("05"));
  EXPECT_EQ(recordValue(QStringLiteral("mes")).text().trimmed(), QStringLiteral("05"));
  // The code set inside the registration command reaches the record, so the record has to be
  // written after that command has run.
  EXPECT_EQ(recordValue(QStringLiteral("parol")).text().trimmed(), QStringLiteral("KOVRIDAN77"));
  EXPECT_EQ(w.windowTitle(), grarm.get() + QStringLiteral(" База данных ") + inst.db + QStringLiteral("/budget.dbc"));
  EXPECT_GT(w.menuBar()->actions().size(), 4);

  // Exactly the administrator code keeps its month.
  test::Installation admin;
  admin.useDatabase();
  writeRecord(QStringLiteral("parol"), QStringLiteral("KOVRIDANS"));
  saveMem(admin.db + QStringLiteral("/stust.mem"), QStringLiteral("vvvmes"));
  ui::MainWindow w2;
  ASSERT_EQ(admin.start(w2), StartOutcome::Running);
  EXPECT_EQ(recordValue(QStringLiteral("mes")).text().trimmed(), QStringLiteral("02"));
}

// Alt+Z switches nothing (the fields never move on by themselves); "procbr" of the registry
// docks a record tool bar and keeps none.
TEST(Startup, AltZIsUnboundAndProcbrKeepsNoToolBar) {
  test::Installation inst;
  inst.useDatabase();
  ui::MainWindow w;
  ASSERT_EQ(inst.start(w), StartOutcome::Running);
  ui::showActive(w);
  // Drops the commands of the start-up, so that anything found below comes from the key press.
  Commands::instance().clearJournal();
  ui::pressKey(&w, Qt::Key_Z, Qt::AltModifier);
  EXPECT_FALSE(Commands::instance().journal().join(u'|').contains(QStringLiteral("breg")));
  EXPECT_EQ(rconfirm.get(), 0);
  ASSERT_TRUE(Commands::instance().has(QStringLiteral("procbr")));
  Commands::instance().run(QStringLiteral("procbr"));
  EXPECT_EQ(brotlbBar(), nullptr);
  // The window's children are searched as well, because a bar could stay docked after the shared
  // pointer was cleared.
  EXPECT_TRUE(w.findChildren<bcbrwtoolbar*>().isEmpty());
}

TEST(Startup, BudgetGridNewerThanTheLocalCopyRefreshesIt) {
  test::Installation inst;
  inst.useDatabase();
  QDir(inst.root).mkpath(QStringLiteral("BD"));
  VarStore::global().set(QStringLiteral("vvvput"), QStringLiteral("C:\\BD\\"));
  saveMem(inst.db + QStringLiteral("/stust.mem"), QStringLiteral("vvvput"));
  {
    // The braces close the table before the start reads it. Three rows go in, one with a blank st,
    // so the copy must hold 2.
    auto t = DbfTable::create(inst.tmp.file(QStringLiteral("BD/bsetka.dbf")),
                              {DbfField::C(QStringLiteral("st"), 3), DbfField::N(QStringLiteral("sm"), 12, 2)});
    for (const char* st : {"211", "", "226"}) {
      DbfRecord r = t->blank();
      r.set(0, QString::fromLatin1(st));
      t->append(r);
    }
  }
  ui::MainWindow w;
  ASSERT_EQ(inst.start(w), StartOutcome::Running);
  auto k = DbfTable::open(inst.tmp.file(QStringLiteral("station/ksetka.dbf")));
  EXPECT_EQ(k->recordCount(), 2u);  // the rows with a KOSGU code
}

TEST(Shutdown, ExitCommandLeavesNoRowOfThisUserNorOfAnotherDay) {
  test::Installation inst;
  inst.useDatabase();
  // The part after # is the user. It has to match a klient value that differs in letter case and
  // has spaces around it.
  setMachineUserSource([] { return QStringLiteral("HOST#ivanov"); });
  {
    auto t = DbfTable::create(inst.db + QStringLiteral("/current.dbf"),
                              {DbfField::C(QStringLiteral("klient"), 20), DbfField::C(QStringLiteral("dat"), 10)});
    // With an exit on 10/03/2015 the first row goes because of its user, the third because of its
    // date 09/03, and only the second stays.
    for (auto [k, d] : {std::pair{" Ivanov ", "10/03/2015"}, {"petrov", "10/03/2015"}, {"sidorov", "09/03/2015"}}) {
      DbfRecord r = t->blank();
      r.set(0, QString::fromLatin1(k));
      r.set(1, QString::fromLatin1(d));
      t->append(r);
    }
  }
  ui::MainWindow w;
  ASSERT_EQ(inst.start(w), StartOutcome::Running);
  // The day is passed in, so the result does not depend on the clock.
  pexit(QDate(2015, 3, 10));
  EXPECT_TRUE(quitRequested());
  auto t = DbfTable::open(inst.db + QStringLiteral("/current.dbf"));
  QStringList left;
  t->scan([&](const DbfRecord& r) {
    // The scan also hands out rows marked as deleted, so these are left out here.
    if (!r.deleted()) left << r.text(0).trimmed();
    return true;
  });
  EXPECT_EQ(left, QStringList{QStringLiteral("petrov")});
  // The source is shared by the whole process; the tests that follow must not run under this user.
  setMachineUserSource(nullptr);
}

TEST(Shutdown, ExitButtonAsksAndAQuitDuringAStoreWaitsForIt) {
  test::Installation inst;
  inst.useDatabase();
  ui::MainWindow w;
  ASSERT_EQ(inst.start(w), StartOutcome::Running);
  // Forgets the questions of the start-up, so that last() can only be the one from the exit
  // button.
  inst.talk.clear();
  inst.talk.answer(ui::Answer::No);
  EXPECT_FALSE(pressExit());
  EXPECT_FALSE(quitRequested());
  EXPECT_EQ(inst.talk.last().text, QStringLiteral("Завершить работу программы?"));
  EXPECT_EQ(inst.talk.last().title, QStringLiteral("Выход"));
  EXPECT_EQ(inst.talk.last().preselected, ui::Answer::No);

  // A statement being stored: the quit waits, then the store commits whole.
  QString td = inst.db + QStringLiteral("/td01.dbf");
  // reset closes the new table at once, so that it can be opened again below.
  DbfTable::create(td, {DbfField::C(QStringLiteral("nord"), 2)}).reset();
  {
    auto t = DbfTable::open(td);
    StoreGuard store;
    Transactions::instance().begin();
    t->appendBlank();
    // The request is only remembered while the guard lives; the flag is up once the block has been
    // left.
    realquit();  // Alt+End in the middle of the store
    EXPECT_FALSE(quitRequested());
    // Written after the quit was asked for: a count of 2 at the end shows that this row was stored
    // too.
    t->appendBlank();
    Transactions::instance().end();
  }
  EXPECT_TRUE(quitRequested());
  EXPECT_EQ(DbfTable::open(td)->recordCount(), 2u);
}

// The entry point's check of the database folder comes before anything of the database is read
// (the daily backup, the container); its No ends the start-up, nothing of the database opened.
TEST(Startup, TheDatabaseCheckComesFirstAndItsNoEndsTheStart) {
  for (bool sound : {true, false}) {
    SCOPED_TRACE(sound);
    test::Installation inst;
    inst.useDatabase();
    QStringList checked;
    // -1 means the check has not run yet. Only its first call takes the count, so a later call
    // cannot overwrite it.
    int backupsBefore = -1;
    databaseCheck() = [&](const QString& folder) {
      checked << folder;
      if (backupsBefore < 0) backupsBefore = count(Commands::instance().journal(), QStringLiteral("zipcopy"));
      return sound;
    };
    ui::MainWindow w;
    const StartOutcome out = inst.start(w);
    // Cleared before the assertions: a failed ASSERT leaves the test, and the hook would still
    // refer to local variables that are gone.
    databaseCheck() = nullptr;
    ASSERT_FALSE(checked.isEmpty());
    EXPECT_EQ(checked.front(), puth.get().trimmed());
    EXPECT_EQ(backupsBefore, 0);
    EXPECT_EQ(out, sound ? StartOutcome::Running : StartOutcome::GaveUp);
    EXPECT_EQ(w.menuBar()->actions().isEmpty(), !sound);
    if (!sound) {
      EXPECT_EQ(count(Commands::instance().journal(), QStringLiteral("zipcopy")), 0);
    }
  }
}
