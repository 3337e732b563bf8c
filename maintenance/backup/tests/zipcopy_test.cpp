/*
 * Checks zipcopy and chooseSlot on a small real database folder: which slot is taken, what the
 * archive holds, and what remains after a held file, a failure, a stop or a kill. The fixture
 * fills state_ with stored paths, and the tests compare the result code with the files in Copy and
 * the messages in ui_. Hidden files are listed too, so a forgotten temporary archive makes a
 * comparison fail. Processes made with fork stand for a killed backup and for another live one.
 */
#include "maintenance/backup/tests/backup_fixture.h"
#include "maintenance/zip/cls_zip.h"

#include "platform/core/filelock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace orve;
using namespace orve::test;
using backup::CopyResult;

namespace {

class ZipcopyTest : public BackupTest {
 protected:
  void SetUp() override {
    BackupTest::SetUp();
    makeDatabase(dir_.file("db"));
    writeFile(dir_.file("db/td01.otx"), "tags");
    writeFile(dir_.file("db/td01.olg"), "log");
    // Copy is removed so that a test starts as for a new database, where zipcopy has to make the
    // folder.
    QDir(dir_.file("db/Copy")).removeRecursively();
    state_.puth = dir_.file("db") + "\\";
    state_.grptbc = state_.puth + "budget.dbc";
    // The hook only counts its calls; nothing is closed by it.
    backup::hooks().closeAll = [this] { ++closes_; };
  }
  QString slot(int n) { return dir_.file(QStringLiteral("db/Copy/vdbf%1.zip").arg(n)); }
  void oldSlot(int n, int daysAgo) {
    // The text does not start with "PK", so a slot that was really written can be told from one
    // left alone.
    writeFile(slot(n), "old backup");
    // Noon keeps the file's date well clear of midnight, and the choice of slot goes by date
    // alone.
    setModified(slot(n), QDateTime(QDate::currentDate().addDays(-daysAgo), QTime(12, 0)));
  }
  // Files of the Copy folder.
  QStringList copyFiles() { return QDir(dir_.file("db/Copy")).entryList(QDir::Files | QDir::Hidden); }
  backup::CopyState state_;
  int closes_ = 0;
};

}  // namespace

TEST_F(ZipcopyTest, NewDatabaseGetsCopyFolderAndSlotOne) {
  ASSERT_EQ(backup::zipcopy(state_), CopyResult::Written);
  EXPECT_EQ(state_.grptcp, state_.puth + "Copy\\");
  EXPECT_EQ(state_.basebdg, state_.grptbc);
  EXPECT_EQ(copyFiles(), QStringList{"vdbf1.zip"});
  // Folders appear as entries ending in a slash. The index and log files added in SetUp are
  // included, which makes 14 entries.
  EXPECT_EQ(entryNames(slot(1)), (QStringList{"budget.dbc", "budget.dct", "budget.dcx", "ispol/", "ispol/ARCH/",
                                              "ispol/ARCH/x.dbf", "ispol/kg00.dbf", "platpor/", "platpor/p.dbf",
                                              "stust.mem", "td01.cdx", "td01.dbf", "td01.olg", "td01.otx"}));
  EXPECT_GE(closes_, 1);
  EXPECT_TRUE(ui_.questions().empty());

  // A second start the same day makes none.
  EXPECT_EQ(backup::zipcopy(state_), CopyResult::NotNeeded);
  EXPECT_EQ(copyFiles(), QStringList{"vdbf1.zip"});
}

TEST_F(ZipcopyTest, SlotChoiceTable) {
  struct Case {
    std::vector<int> daysAgo;  // per slot 1..5; -1 missing
    int expected;              // 0: none
  };
  // In the first row slot 3 is missing and is met before today's slot 4, so 3 is taken. In the
  // third row today's slot 1 ends the search with 0. In the fourth row slots 2 and 5 are equally
  // old and the lower number wins.
  const Case cases[] = {
      {{3, 2, -1, 0, -1}, 3},
      {{0, -1, -1, -1, -1}, 0},
      {{0, 5, 4, 3, 2}, 0},
      {{1, 5, 3, 5, 2}, 2},
      {{4, 4, 4, 4, 4}, 1},
      {{2, 3, 1, 1, 9}, 5},
  };
  for (const Case& c : cases) {
    QDir(dir_.file("db/Copy")).removeRecursively();
    QDir().mkpath(dir_.file("db/Copy"));
    for (int n = 1; n <= 5; ++n)
      if (c.daysAgo[n - 1] >= 0) oldSlot(n, c.daysAgo[n - 1]);
    // chooseSlot is asked before zipcopy runs, since a written slot carries today's date and would
    // change the answer.
    EXPECT_EQ(backup::chooseSlot(dir_.file("db/Copy"), QDate::currentDate()), c.expected);
    CopyResult r = backup::zipcopy(state_);
    for (int n = 1; n <= 5; ++n) {
      QByteArray now = readFile(slot(n));
      bool written = now.startsWith("PK");
      EXPECT_EQ(written, n == c.expected) << "slot " << n << " expected " << c.expected;
    }
    EXPECT_EQ(r, c.expected ? CopyResult::Written : CopyResult::NotNeeded);
  }
}

TEST_F(ZipcopyTest, DatabaseOpenElsewhereMakesNoBackupAndNoMessage) {
  // Slot 1 is three days old and slot 2 is missing, so a backup is due and only the held container
  // prevents it.
  oldSlot(1, 3);
  {
    Holder other(dir_.file("db/budget.dbc"));
    EXPECT_EQ(backup::zipcopy(state_), CopyResult::InUse);
  }
  EXPECT_EQ(readFile(slot(1)), "old backup");
  EXPECT_TRUE(ui_.questions().empty());
  EXPECT_EQ(copyFiles(), QStringList{"vdbf1.zip"});
}

TEST_F(ZipcopyTest, FailedOrStoppedWriteKeepsTheOldSlotAndShowsTheNotice) {
  oldSlot(1, 9);  // the oldest: the one to be replaced
  // The ages become 9, 2, 3, 4 and 5 days with no slot missing, so slot 1 is the one chosen.
  for (int n = 2; n <= 5; ++n) oldSlot(n, n);
  const QStringList allSlots{"vdbf1.zip", "vdbf2.zip", "vdbf3.zip", "vdbf4.zip", "vdbf5.zip"};
  // A table whose every read fails.
  ASSERT_TRUE(QFile::link("/proc/self/mem", dir_.file("db/broken.dbf")));
  EXPECT_EQ(backup::zipcopy(state_), CopyResult::Failed);
  EXPECT_EQ(readFile(slot(1)), "old backup");
  // The list includes hidden files, so this also proves that the failed write left no temporary
  // archive.
  EXPECT_EQ(copyFiles(), allSlots);
  ASSERT_FALSE(ui_.shown().empty());
  const ui::Shown& n = ui_.shown().back();
  EXPECT_EQ(n.kind, ui::Shown::Wait);
  EXPECT_TRUE(n.nowait);
  EXPECT_EQ(n.text, QStringLiteral("Резервная копия базы данных не создана: ") + dir_.file("db/Copy/vdbf1.zip"));
  // The unreadable table must go first, or the next run could fail on it instead of being stopped
  // by the progress view.
  QFile::remove(dir_.file("db/broken.dbf"));

  ui_.clear();
  backup::hooks().progressWindow = [] { return std::unique_ptr<zip::ZipProgressView>(new EscAfter(3)); };
  EXPECT_EQ(backup::zipcopy(state_), CopyResult::Stopped);
  EXPECT_EQ(readFile(slot(1)), "old backup");
  EXPECT_EQ(copyFiles(), allSlots);
  EXPECT_EQ(ui_.shown().back().text, QStringLiteral("Резервная копия базы данных не создана: ") + dir_.file("db/Copy/vdbf1.zip"));
}

TEST_F(ZipcopyTest, HeldTableShowsTheMessageOfTheCheck) {
  // The container itself is free, so zipcopy passes its first check and is refused by the check of
  // the single files, which does show a message.
  Holder other(dir_.file("db/td01.dbf"));
  EXPECT_EQ(backup::zipcopy(state_), CopyResult::InUse);
  ASSERT_EQ(ui_.questions().size(), 1u);
  EXPECT_TRUE(ui_.questions()[0].text.startsWith(QStringLiteral("Один из файлов(") + dir_.file("db/td01.dbf") + ")"));
  EXPECT_FALSE(QFileInfo::exists(slot(1)));
}

TEST_F(ZipcopyTest, OtherContainerGetsNoDailyBackup) {
  writeFile(dir_.file("db/other.dbc"), "x");
  state_.grptbc = state_.puth + "other.dbc";
  EXPECT_EQ(backup::zipcopy(state_), CopyResult::NotNeeded);
  // The Copy folder exists by now, because zipcopy makes it before it looks at the container's
  // name; only the files are missing.
  EXPECT_TRUE(copyFiles().isEmpty());
}

TEST_F(ZipcopyTest, NamedVariant) {
  QDir().mkpath(dir_.file("db/Copy"));
  QString named = state_.puth + "Copy\\fp1227.zip";
  writeFile(dir_.file("db/Copy/fp1227.zip"), "replace me");
  {
    Holder other(dir_.file("db/budget.dbc"));  // no exclusive test in the named variant ...
    EXPECT_EQ(backup::zipcopy(state_, named), CopyResult::InUse);  // ... but the file check holds
  }
  ASSERT_EQ(backup::zipcopy(state_, named), CopyResult::Written);
  // The same 14 entries as in the daily backup: both variants use one filter.
  EXPECT_EQ(entryNames(dir_.file("db/Copy/fp1227.zip")).size(), 14);  // with the tag file and the change log
  EXPECT_FALSE(QFileInfo::exists(slot(1)));

  // Into a missing Copy folder: no folder made, failure.
  QDir(dir_.file("db/Copy")).removeRecursively();
  // Unlike the daily variant, the named one does not make Copy, so the write itself fails and
  // shows the notice.
  EXPECT_EQ(backup::zipcopy(state_, named), CopyResult::Failed);
  EXPECT_FALSE(QFileInfo::exists(dir_.file("db/Copy")));
  EXPECT_EQ(ui_.shown().back().text, QStringLiteral("Резервная копия базы данных не создана: ") +
                                         QString(named).replace(QLatin1Char('\\'), QLatin1Char('/')));
}

namespace {
// A progress view that ends its process at the first file (a backup killed half-way).
struct KillAtFirstFile : zip::ZipProgressView {
  // SIGKILL cannot be caught, so no destructor runs and the temporary archive stays on disk.
  void setText(const QString&) override { ::raise(SIGKILL); }
  void say(qint64, qint64) override {}
};
}  // namespace

// A backup killed half-way leaves its hidden temporary archive in Copy; the next backup into the
// folder removes it, but never the one a live backup is writing.
TEST_F(ZipcopyTest, TheTemporaryArchiveOfAKilledBackupGoesAtTheNextBackup) {
  // The backup runs in a child process, so the kill and the changed hook do not touch the test
  // itself. If the backup should end normally, _exit gives a plain exit and the function returns
  // false.
  auto killed = [&] {
    const pid_t pid = fork();
    if (pid == 0) {
      backup::hooks().progressWindow = [] { return std::unique_ptr<zip::ZipProgressView>(new KillAtFirstFile); };
      backup::zipcopy(state_);
      _exit(0);
    }
    int st = 0;
    waitpid(pid, &st, 0);
    return WIFSIGNALED(st);
  };
  ASSERT_TRUE(killed());
  QStringList left = copyFiles();
  ASSERT_EQ(left.size(), 1) << left.join(' ').toStdString();
  EXPECT_TRUE(left[0].startsWith(".vdbf1.zip.")) << left[0].toStdString();

  // A live write elsewhere: its file is held and stays.
  const QString live = dir_.file("db/Copy/.fp0101.zip.Abc123");
  writeFile(live, "being written");
  const pid_t holder = fork();
  if (holder == 0) {
    // The child takes the lock and then sleeps until it is killed, because the lock must last
    // through the whole backup below.
    const int fd = ::open(QFile::encodeName(live).constData(), O_RDWR);
    if (fd < 0 || !locks::tryLock(fd, locks::kOpenByte, locks::Kind::Exclusive)) _exit(1);
    for (;;) ::pause();
  }
  // Waits up to 200 × 10 ms, two seconds, for the child to have the lock. Without the wait the
  // backup could find the file unheld and remove it.
  for (int i = 0; i < 200 && !locks::inUse(live); ++i) ::usleep(10000);

  // The name differs from that of the killed backup, which shows that the clearing covers
  // leftovers of other archives in the folder too.
  EXPECT_EQ(backup::zipcopy(state_, state_.puth + "Copy\\fp0102.zip"), CopyResult::Written);
  left = copyFiles();
  left.sort();
  EXPECT_EQ(left, (QStringList{".fp0101.zip.Abc123", "fp0102.zip"}));
  ::kill(holder, SIGKILL);
  ::waitpid(holder, nullptr, 0);
}
