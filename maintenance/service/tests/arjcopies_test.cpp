// The dated ARJ copy (copybas) and the five rotating ones with their journal (arjcopy).
#include "maintenance/service/arjcopies.h"
#include "maintenance/service/tests/service_fixture.h"
#include "platform/core/codepage.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>

using namespace orve;
using namespace orve::service;
using namespace orve::service::test;

namespace {

// Checks two ways of backing up a database folder with ARJ: copybas adds to one archive per day,
// while arjcopy writes one of five slots and records the run in protcop.dbf and protcop.txt. The
// tests pass a fixed date and time, then compare archive members, ui messages and the journal.
// Real paths start at db, whereas the journal shows the same place as C:\F2023. Failures come from
// a stub archiver found through PATH, from an empty PATH or from a container held elsewhere.
const QDate kMarch5(2023, 3, 5);
const QTime kNoon(12, 30, 15);

class ArjCopyTest : public ServiceTest {
 protected:
  QString slot(int n) const { return db + QStringLiteral("/Copy/vbdbf%1.arj").arg(n); }
  // The text "slot n" marks a file that arjcopy has not overwritten, and the modification time
  // gives its age in days before kMarch5, which the choice of slot goes by.
  void oldSlot(int n, int daysAgo) {
    writeFile(slot(n), QByteArray("slot ") + QByteArray::number(n));
    touch(slot(n), QDateTime(kMarch5.addDays(-daysAgo), QTime(9, 0)));
  }
  QJsonArray journalRows() { return readByPython(db + "/protcop.dbf")["records"].toArray(); }
  QStringList waits() const {
    QStringList out;
    for (const ui::Shown& s : ui.shown())
      if (s.kind == ui::Shown::Wait) out << s.text;
    return out;
  }
};

}  // namespace

// ISPOL is taken without its subfolder ARCH and nvers is left out, while notes.txt at the top goes
// in; arjcopy differs on all three.
TEST_F(ArjCopyTest, DatedCopyTakesTheFolderIspolAndPlatporAndAddsToTheArchiveOfTheDay) {
  EXPECT_EQ(copybasArchive(kMarch5), QStringLiteral("C:\\F2023\\Copy\\F230305.arj"));
  ASSERT_TRUE(copybas(kMarch5));
  const QString archive = db + "/Copy/F230305.arj";
  EXPECT_EQ(listed(archive),
            (QStringList{"ISPOL/f5005.txt", "ISPOL/kg00.dbf", "PLATPOR/pp.txt", "bsprk.dbf", "budget.dbc", "budget.fpt",
                         "f50.xls", "notes.txt", "otchet.xlsx", "stust.mem", "td01.dbf", "td01.otx"}));
  ASSERT_EQ(ui.shown().size(), 1u);
  EXPECT_EQ(ui.shown()[0].text, QStringLiteral("Создана копия ") + paths::installRoot() + QStringLiteral("/F2023/Copy/F230305.arj"));
  EXPECT_EQ(ui.shown()[0].timeout, 2);
  EXPECT_EQ(shell::blokirovka.get(), 0);

  // A second run of the day adds to the same archive.
  writeFile(db + "/PLATPOR/pp2.txt", "later");
  ASSERT_TRUE(copybas(kMarch5));
  EXPECT_TRUE(listed(archive).contains(QStringLiteral("PLATPOR/pp2.txt")));
  EXPECT_TRUE(listed(archive).contains(QStringLiteral("td01.dbf")));
  EXPECT_EQ(QDir(db + "/Copy").entryList(QDir::Files), QStringList{"F230305.arj"});
}

TEST_F(ArjCopyTest, DatedCopyIsNamedAfterTheFolderWithTheYearShortened) {
  // The year 2023 shrinks to 23 wherever it stands in the folder name, then month and day follow:
  // Б2023_2023 gives Б23_23 and, with 0305, Б23_230305. A name without the year, 2_GRBS, just gets
  // 0305.
  struct Case {
    const char* container;
    const char* archive;
  } cases[] = {{"C:\\F2023\\budget.dbc", "C:\\F2023\\Copy\\F230305.arj"},
               {"C:\\F2023\\2_GRBS\\budget.dbc", "C:\\F2023\\2_GRBS\\Copy\\2_GRBS0305.arj"},
               {"C:\\Б2023_2023\\budget.dbc", "C:\\Б2023_2023\\Copy\\Б23_230305.arj"}};
  for (const Case& c : cases) {
    const QString container = QString::fromUtf8(c.container);
    shell::grptbc = container;
    shell::puth = paths::folderOf(container);
    EXPECT_EQ(copybasArchive(kMarch5), QString::fromUtf8(c.archive)) << c.container;
  }
  layDatabase(db + "/2_GRBS");
  shell::grptbc = QStringLiteral("C:\\F2023\\2_GRBS\\budget.dbc");
  shell::puth = QStringLiteral("C:\\F2023\\2_GRBS\\");
  ASSERT_TRUE(copybas(kMarch5));
  EXPECT_TRUE(listed(db + "/2_GRBS/Copy/2_GRBS0305.arj").contains(QStringLiteral("td01.dbf")));
}

TEST_F(ArjCopyTest, DatedCopyReportsAnArchiverFailureEvenWithAnArchiveOfTheDay) {
  // With an archive already there, the existence of the file proves nothing; the result has to
  // come from the archiver's exit code, here 2.
  writeFile(db + "/Copy/F230305.arj", "archive of the morning");
  writeScript(tmp.file("bin/arj"), "exit 2");
  PathGuard path(tmp.file("bin"));
  EXPECT_FALSE(copybas(kMarch5));
  ASSERT_EQ(ui.shown().size(), 1u);
  EXPECT_EQ(ui.shown()[0].text, QStringLiteral("Сбой при создании копии базы в ") + paths::installRoot() + QStringLiteral("/F2023/Copy/F230305.arj"));
  EXPECT_EQ(ui.shown()[0].timeout, 0);
  EXPECT_FALSE(ui.shown()[0].nowait);
}

TEST_F(ArjCopyTest, FirstRotatingCopyWritesSlotOneAndTheJournal) {
  // KLIENT holds 15 characters: БУХГАЛТЕРИЯ is 11 and -ПК- four more, so 3#Иванова is cut off.
  shell::test::g_user = QStringLiteral("БУХГАЛТЕРИЯ-ПК-3#Иванова");
  // protcop.dbf is among the members expected below, so the journal table must exist before the
  // archiver runs, although the row naming the slot depends on its result.
  ASSERT_EQ(arjcopy(kMarch5, kNoon), ArjcopyResult::Written);
  // Tables, tag and memo files, workbooks and variable files of the whole tree (no .cdx here:
  // the run without one still ends well), all of ISPOL and PLATPOR, the container's files.
  EXPECT_EQ(listed(slot(1)),
            (QStringList{"ISPOL/ARCH/kg99.dbf", "ISPOL/ARCH/note.txt", "ISPOL/f5005.txt", "ISPOL/kg00.dbf", "PLATPOR/pp.txt",
                         "bsprk.dbf", "budget.dbc", "budget.fpt", "f50.xls", "nvers/vers.dbf", "otchet.xlsx", "protcop.dbf",
                         "stust.mem", "td01.dbf", "td01.otx"}));
  EXPECT_EQ(QDir(db + "/Copy").entryList(QDir::Files | QDir::Hidden), QStringList{"vbdbf1.arj"});

  const QJsonArray rows = journalRows();
  ASSERT_EQ(rows.size(), 1);
  const QJsonObject r = rows[0].toObject();
  EXPECT_EQ(shell::test::jsonField(r, "klient"), QStringLiteral("БУХГАЛТЕРИЯ-ПК-"));
  EXPECT_EQ(shell::test::jsonField(r, "dat"), QStringLiteral("05/03/2023"));
  EXPECT_EQ(shell::test::jsonField(r, "tim"), QStringLiteral("12:30:15"));
  EXPECT_EQ(shell::test::jsonField(r, "im"), QStringLiteral("C:\\F2023\\Copy\\vbdbf1.arj"));
  const QJsonArray fields = readByPython(db + "/protcop.dbf")["fields"].toArray();
  EXPECT_EQ(QJsonDocument(fields).toJson(QJsonDocument::Compact),
            QByteArray(R"([["KLIENT","C",15,0],["DAT","C",10,0],["TIM","C",16,0],["IM","C",50,0]])"));
  // The text journal is compared byte by byte: Cyrillic in CP1251, one space between values
  // without the padding of the table's fields, and CRLF at the end.
  EXPECT_EQ(readFile(db + "/protcop.txt"),
            encode(CodePage::Cp1251, QStringLiteral("БУХГАЛТЕРИЯ-ПК- 05/03/2023 12:30:15 C:\\F2023\\Copy\\vbdbf1.arj\r\n")));

  EXPECT_EQ(waits(), (QStringList{"СОЗДАЕТСЯ КОПИЯ БАЗЫ ДАННЫХ В ФАЙЛ C:\\F2023\\Copy\\vbdbf1.arj .",
                                  "КОПИЯ БАЗЫ ДАННЫХ СОЗДАНА.ПРОТОКОЛ В C:\\F2023\\protcop.txt"}));
  EXPECT_TRUE(ui.shown()[0].nowait);
  EXPECT_EQ(ui.shown()[1].timeout, 3);
  EXPECT_EQ(QDir::currentPath(), QFileInfo(db).canonicalFilePath());
}

TEST_F(ArjCopyTest, SlotIsTheFirstMissingOneOrTheOldestOrNoneAfterOneOfToday) {
  // Slots are looked at from 1 upwards. In the first case slot 1 is a day old and 2 is missing, so
  // 2 is written before today's copy in 3 is reached. In the second, slots 3 and 4 tie at seven
  // days and the lower number wins. In the third, today's copy in slot 1 ends the search though 3
  // to 5 are missing.
  struct Case {
    const char* what;
    std::vector<std::pair<int, int>> present;  // slot, days ago
    int written;                             // 0: none
  } cases[] = {
      {"yesterday, missing, today", {{1, 1}, {3, 0}}, 2},
      {"all five, none of today", {{1, 5}, {2, 3}, {3, 7}, {4, 7}, {5, 1}}, 3},
      {"slot 1 of today", {{1, 0}, {2, 9}}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QDir(db + "/Copy").removeRecursively();
    QFile::remove(db + "/protcop.dbf");
    ui.clear();
    for (auto [n, days] : c.present) oldSlot(n, days);
    const ArjcopyResult result = arjcopy(kMarch5, kNoon);
    EXPECT_EQ(result, c.written ? ArjcopyResult::Written : ArjcopyResult::NotToday);
    for (int n = 1; n <= 5; ++n) {
      if (n == c.written) {
        EXPECT_TRUE(listed(slot(n)).contains(QStringLiteral("td01.dbf"))) << n;
      } else if (QFileInfo::exists(slot(n))) {
        EXPECT_EQ(readFile(slot(n)), QByteArray("slot ") + QByteArray::number(n)) << n;
      }
    }
    // A run that writes nothing still adds its row, with IM empty, and ends with the same closing
    // message as a written copy.
    const QJsonArray rows = journalRows();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(shell::test::jsonField(rows[0].toObject(), "im"),
              c.written ? QStringLiteral("C:\\F2023\\Copy\\vbdbf%1.arj").arg(c.written) : QString());
    EXPECT_EQ(waits().last(), QStringLiteral("КОПИЯ БАЗЫ ДАННЫХ СОЗДАНА.ПРОТОКОЛ В C:\\F2023\\protcop.txt"));
  }
}

TEST_F(ArjCopyTest, NothingHappensWhileAnotherWorkstationHasTheDatabase) {
  {
    // A shared open is enough to make arjcopy give up; static keeps the container open after the
    // lambda returns.
    HeldElsewhere other([&] { static auto c = engine::Container::open(db + "/budget.dbc", OpenMode::Shared); });
    EXPECT_EQ(arjcopy(kMarch5, kNoon), ArjcopyResult::InUse);
  }
  EXPECT_TRUE(ui.shown().empty());
  EXPECT_FALSE(QFileInfo::exists(db + "/protcop.dbf"));
  EXPECT_FALSE(QFileInfo::exists(slot(1)));
}

TEST_F(ArjCopyTest, WithoutArjNoCopyAndNoJournalRow) {
  {
    // An empty PATH hides the archiver. Unlike a failed archiver run, this leaves no journal row.
    PathGuard path{QString()};
    EXPECT_EQ(arjcopy(kMarch5, kNoon), ArjcopyResult::NoArchiver);
  }
  EXPECT_EQ(waits(), QStringList{"Разместите arj.exe в C:\\F2023\\ для копирования с пятидневным откатом."});
  EXPECT_EQ(ui.shown()[0].timeout, 1);
  EXPECT_EQ(journalRows().size(), 0);
  EXPECT_FALSE(QFileInfo::exists(slot(1)));
}

TEST_F(ArjCopyTest, ArchiverFailureKeepsTheOldSlotAndIsJournalledWithoutAPath) {
  // Slot 2 at nine days is the oldest, so the failing archiver is aimed at it and its old content
  // must survive.
  for (int n = 1; n <= 5; ++n) oldSlot(n, n == 2 ? 9 : 2);
  writeScript(tmp.file("bin/arj"), "exit 2");
  {
    PathGuard path(tmp.file("bin"));
    EXPECT_EQ(arjcopy(kMarch5, kNoon), ArjcopyResult::Failed);
  }
  EXPECT_EQ(readFile(slot(2)), "slot 2");
  EXPECT_EQ(QDir(db + "/Copy").entryList(QDir::Files | QDir::Hidden).size(), 5);  // no temporary left
  const QJsonArray rows = journalRows();
  ASSERT_EQ(rows.size(), 1);
  EXPECT_EQ(shell::test::jsonField(rows[0].toObject(), "im"), QString());
  EXPECT_EQ(waits().last(), QStringLiteral("Сбой при создании копии базы в ") + paths::installRoot() + QStringLiteral("/F2023/Copy/vbdbf2.arj"));
  EXPECT_FALSE(waits().join("|").contains(QStringLiteral("КОПИЯ БАЗЫ ДАННЫХ СОЗДАНА")));
}

// The program of another workstation: arjcopy on the installation named by the environment,
// started by the test below as a process of its own and killed there.
TEST_F(ArjCopyTest, OtherWorkstation) {
  const QString root = qEnvironmentVariable("ORVE_ARJCOPY_ROOT");
  if (root.isEmpty()) GTEST_SKIP() << "run by ACopyKilledHalfWayLeavesTheSlotAndTheNextRunWritesIt";
  paths::setInstallRoot(root);
  arjcopy(kMarch5, kNoon);
}

TEST_F(ArjCopyTest, ACopyKilledHalfWayLeavesTheSlotAndTheNextRunWritesIt) {
  for (int n = 1; n <= 5; ++n) oldSlot(n, n == 3 ? 9 : 2);
  // An archiver that has begun its archive when the program is killed.
  const QByteArray pidFile = QFile::encodeName(tmp.file("arj.pid"));
  // The shell writes its own PID and exec keeps it for sleep, so the file names the process to be
  // killed later. The second argument is the archive to write, and sleep needs its full path
  // because PATH holds only the stub's folder.
  writeScript(tmp.file("bin/arj"), "echo $$ > '" + pidFile + "'; echo partial > \"$2\"; exec /bin/sleep 30");
  const QString partial = db + "/Copy/~vbdbf3.arj";
  QProcess other;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("ORVE_ARJCOPY_ROOT"), tmp.path());
  env.insert(QStringLiteral("PATH"), tmp.file("bin"));
  // The killed process cannot remove its temporary files: they go into the test's folder.
  QDir().mkpath(tmp.file("tmp"));
  env.insert(QStringLiteral("TMPDIR"), tmp.file("tmp"));
  other.setProcessEnvironment(env);
  other.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=ArjCopyTest.OtherWorkstation")});
  ASSERT_TRUE(other.waitForStarted());
  // Waits up to 5 seconds, 500 steps of 10 ms, for the archiver to begin; an earlier kill would
  // not leave a half-written copy.
  for (int i = 0; i < 500 && !QFileInfo::exists(partial); ++i) usleep(10000);
  EXPECT_TRUE(QFileInfo::exists(partial));
  other.kill();
  other.waitForFinished();
  const pid_t arjPid = readFile(tmp.file("arj.pid")).trimmed().toInt();
  // Killing the program leaves its archiver running, so that is ended by PID. A missing or empty
  // file reads as 0, and kill with 0 would signal the test's whole process group.
  if (arjPid > 0) kill(arjPid, SIGKILL);
  EXPECT_EQ(readFile(slot(3)), "slot 3");

  // Slot 3 is still the oldest, so this run aims at the same temporary name and must get past the
  // leftover file.
  ASSERT_EQ(arjcopy(kMarch5, kNoon), ArjcopyResult::Written);
  EXPECT_TRUE(listed(slot(3)).contains(QStringLiteral("td01.dbf")));
  EXPECT_FALSE(QFileInfo::exists(partial));
}
