// The data version installation and the classifier package.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "maintenance/versions/nvers.h"
#include "maintenance/versions/service.h"
#include "maintenance/versions/tests/versions_fixture.h"
#include "platform/core/filelock.h"

namespace orve::versions::test {
namespace {

// Lays out a database, a program folder and the administrator's folder ADMFIN in a temporary tree
// and runs the installers on it. The first fixture drives nvers06(), which claims the year's
// archive by renaming it to an .inst name, unpacks it into the year folder and erases it, and also
// refreshes reference files by file time. The second drives filcop(), which copies classifiers
// from fin.zip by the list packed with them. File contents such as "old a" and "new a" show which
// copy won. Some tests fork, to act as several workstations.
class Nvers : public VersionsTest {
 protected:
  void SetUp() override {
    VersionsTest::SetUp();
    QDir(root()).mkpath(QStringLiteral("budget2015/F2015/nvers"));
    QDir(root()).mkpath(QStringLiteral("budget2015/F2015/2_GRBS/nvers"));
    writeFile(at("budget2015/F2015/nvers/a.dbf"), "old a");
    writeFile(at("budget2015/F2015/keep.dbf"), "keep");
  }
  void package() {
    // One file to replace, one whose folder is written in another letter case than on disk, and
    // one whose folder 4_grmr the database does not have.
    makeZip(at("ADMFIN/F2015.zip"), {{QStringLiteral("F2015\\nvers\\a.dbf"), "new a"},
                                      {QStringLiteral("F2015\\2_grbs\\nvers\\b.dbf"), "new b"},
                                      {QStringLiteral("F2015\\4_grmr\\c.dbf"), "new c"}});
  }
};

TEST_F(Nvers, YearPackageLandsInTheNearestYearFolderAndIsErased) {
  package();
  nvers06();
  EXPECT_EQ(readFile(at("budget2015/F2015/nvers/a.dbf")), "new a");
  EXPECT_EQ(readFile(at("budget2015/F2015/2_GRBS/nvers/b.dbf")), "new b");
  // A folder missing from the database is not created, neither in the year folder nor beside it.
  EXPECT_FALSE(QFileInfo::exists(at("budget2015/F2015/4_grmr")));
  EXPECT_FALSE(QFileInfo::exists(at("budget2015/4_grmr")));
  EXPECT_EQ(readFile(at("budget2015/F2015/keep.dbf")), "keep");
  EXPECT_FALSE(QFileInfo::exists(at("ADMFIN/F2015.zip")));
  EXPECT_EQ(shell::puth00.get(), QStringLiteral("C:\\budget2015\\F2015\\"));
  // The claim's .inst file must go as well, or it would look like an installation still under way.
  EXPECT_EQ(QDir(at("ADMFIN")).entryList({QStringLiteral("*.inst")}, QDir::Files).size(), 0);
  EXPECT_TRUE(messages().isEmpty()) << messages().join(QLatin1Char('|')).toStdString();
}

TEST_F(Nvers, DamagedPackageStaysAndCopiesNothing) {
  // Files left by an earlier package are still there; a damaged one brings nothing over them.
  writeFile(at("ADMFIN/F2015/nvers/a.dbf"), "stale");
  // Begins with the ZIP signature, so a look at the first bytes alone would take it for an
  // archive.
  writeFile(at("ADMFIN/F2015.zip"), "PK\x03\x04 this is not a whole archive");
  nvers06();
  EXPECT_TRUE(QFileInfo::exists(at("ADMFIN/F2015.zip")));
  EXPECT_EQ(readFile(at("budget2015/F2015/nvers/a.dbf")), "old a");
  ASSERT_FALSE(messages().isEmpty());
  EXPECT_EQ(messages().front(), QStringLiteral("Файл C:\\ADMFIN\\F2015.zip\nне является ZIP-файлом, или поврежден."));
}

TEST_F(Nvers, PackageClaimedByAnotherWorkstationIsLeftAlone) {
  package();
  // The other workstation's claim: its rename took the archive away.
  ASSERT_TRUE(QFile::rename(at("ADMFIN/F2015.zip"), at("ADMFIN/F2015.zip.999999.inst")));
  // This claim is unlocked but fresh, and that is enough to leave it alone; a claim is taken over
  // only when it is both old and unlocked, as the killed-workstation test shows.
  nvers06();
  EXPECT_TRUE(QFileInfo::exists(at("ADMFIN/F2015.zip.999999.inst")));
  EXPECT_EQ(readFile(at("budget2015/F2015/nvers/a.dbf")), "old a");
}

TEST_F(Nvers, TwoProcessesInstallThePackageOnce) {
  package();
  std::vector<pid_t> children;
  for (int i = 0; i < 2; ++i) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // Each child gets its own recorder, since the parent cannot see messages shown there. The
      // process that loses the race must stay silent too: a single text turns the exit code to 1.
      ui::ScriptedInteraction quiet;
      ui::ScopedInteraction s(quiet);
      nvers06();
      // _exit() skips the fixture's tear-down, which would otherwise run in the child on the tree
      // the others still use.
      _exit(quiet.texts().isEmpty() ? 0 : 1);
    }
    children.push_back(pid);
  }
  for (pid_t p : children) {
    int status = 0;
    ASSERT_EQ(waitpid(p, &status, 0), p);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  EXPECT_EQ(readFile(at("budget2015/F2015/nvers/a.dbf")), "new a");
  EXPECT_EQ(readFile(at("budget2015/F2015/2_GRBS/nvers/b.dbf")), "new b");
  EXPECT_FALSE(QFileInfo::exists(at("ADMFIN/F2015.zip")));
  EXPECT_EQ(QDir(at("ADMFIN")).entryList({QStringLiteral("*.inst")}, QDir::Files).size(), 0);
}

TEST_F(Nvers, ClaimOfAKilledWorkstationIsTakenOver) {
  package();
  const QString claim = at("ADMFIN/F2015.zip.other-1.inst");
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The other workstation claims the archive, holds it, and is killed before it installs.
    ::rename(QFile::encodeName(at("ADMFIN/F2015.zip")).constData(), QFile::encodeName(claim).constData());
    const int fd = ::open(QFile::encodeName(claim).constData(), O_RDWR);
    // The exclusive lock marks the claim as in use. The system drops it when the process dies, so
    // no clean-up by the owner is needed.
    if (!locks::tryLock(fd, locks::kOpenByte, locks::Kind::Exclusive)) ::_exit(3);
    // The claim is made ten minutes old, so its age no longer protects it and only the lock does.
    const qint64 old = QDateTime::currentDateTime().addSecs(-600).toSecsSinceEpoch();
    struct utimbuf b{old, old};
    ::utime(QFile::encodeName(claim).constData(), &b);
    (void)!::write(ready[1], "1", 1);
    ::pause();
    _exit(0);
  }
  char c = 0;
  // Waits until the claim is renamed, locked and aged; an earlier nvers06() could find the archive
  // still under its own name.
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  nvers06();  // the claim is held: it is left alone
  EXPECT_TRUE(QFileInfo::exists(claim));
  EXPECT_EQ(readFile(at("budget2015/F2015/nvers/a.dbf")), "old a");
  ::kill(pid, SIGKILL);
  int status = 0;
  // Only after the child is reaped is its lock surely released.
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  // Same claim and same age as in the first call; the only difference is the lock, and now the
  // package is installed.
  nvers06();
  EXPECT_FALSE(QFileInfo::exists(claim));
  EXPECT_EQ(readFile(at("budget2015/F2015/nvers/a.dbf")), "new a");
  EXPECT_EQ(QDir(at("ADMFIN")).entryList({QStringLiteral("*.inst")}, QDir::Files).size(), 0);
}

TEST_F(Nvers, ReferenceFilesByTheNewerFileRule) {
  const QDateTime base(QDate(2024, 3, 5), QTime(14, 20, 0));
  struct Case {
    // Against 14:20:00 a source of 14:21:00 is copied, while 14:20:30 does not count as newer and
    // 14:19:00 is older.
    int sourceSeconds;  // source's time after the program folder's
    bool copied;
  } cases[] = {{60, true}, {30, false}, {-60, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sourceSeconds);
    for (const char* f : {"N0000.zip", "TNAIM.DBF"}) {
      writeFile(at(QStringLiteral("PROG/") + QLatin1String(f)), "program's");
      touch(at(QStringLiteral("PROG/") + QLatin1String(f)), base);
      writeFile(at(QStringLiteral("ADMFIN/") + QLatin1String(f)), "administrator's");
      touch(at(QStringLiteral("ADMFIN/") + QLatin1String(f)), base.addSecs(c.sourceSeconds));
    }
    // Run as the observer: refreshing the reference files does not depend on the administrator's
    // role.
    shell::grparol = shell::roles::observer();
    nvers06();
    for (const char* f : {"N0000.zip", "TNAIM.DBF"})
      EXPECT_EQ(readFile(at(QStringLiteral("PROG/") + QLatin1String(f))), c.copied ? "administrator's" : "program's") << f;
  }
}

TEST_F(Nvers, WithoutTheListTheSourceIsTheDatabasesNvers) {
  QFile::remove(at("ADMFIN/planbasb.dbf"));
  // Both possible sources hold the file, with different contents, so the result tells which one
  // was read.
  writeFile(at("ADMFIN/TNAIM.DBF"), "administrator's");
  writeFile(at("budget2015/F2015/2_GRBS/nvers/TNAIM.DBF"), "database's");
  shell::grparol = shell::roles::observer();
  nvers06();
  EXPECT_EQ(readFile(at("PROG/TNAIM.DBF")), "database's");
}

TEST_F(Nvers, StructureReminderForTheAdministratorOnALocalDisk) {
  const QDateTime base(QDate(2024, 3, 5), QTime(14, 20, 0));
  // The second code is the first with one letter more, so a comparison of the beginning alone
  // would fail; the third case differs only in the disk.
  struct Case {
    QString code;
    bool local;
    bool reminded;
  } cases[] = {{QStringLiteral("KOVRIDANS"), true, true},
               {QStringLiteral("KOVRIDANSX"), true, false},
               {QStringLiteral("KOVRIDANS"), false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code.toStdString() + (c.local ? " local" : " network"));
    ui.clear();
    QFile::remove(at("ADMFIN/planbasb.dbf"));  // nothing copied in from outside
    writeFile(at("PROG/N0000.zip"), "new");
    // The program folder's archive is two minutes newer than the database's, which is the
    // condition for the reminder; role and disk then decide.
    touch(at("PROG/N0000.zip"), base.addSecs(120));
    writeFile(at("budget2015/F2015/2_GRBS/N0000.zip"), "old");
    touch(at("budget2015/F2015/2_GRBS/N0000.zip"), base);
    nversHooks().localDisk = [&](const QString&) { return c.local; };
    shell::grparol = c.code;
    nvers06();
    EXPECT_EQ(messages().contains(QString::fromUtf8(kStructureReminder)), c.reminded);
  }
  // The hook refers to the loop variable `c` and must not outlive the loop.
  nversHooks().localDisk = {};
}

TEST(NversRules, YearFolderAndNewerFile) {
  // budget2015 holds the year too, but the nearest folder above the database is taken. A path that
  // already ends in the year folder is returned unchanged, and one without the year gives an empty
  // string.
  EXPECT_EQ(yearFolderOf(QStringLiteral("C:\\budget2015\\F2015\\2_GRBS\\"), QStringLiteral("2015")),
            QStringLiteral("C:\\budget2015\\F2015\\"));
  EXPECT_EQ(yearFolderOf(QStringLiteral("C:\\F2015\\"), QStringLiteral("2015")), QStringLiteral("C:\\F2015\\"));
  EXPECT_EQ(yearFolderOf(QStringLiteral("C:\\BASE\\"), QStringLiteral("2015")), QString());
  const QDateTime t(QDate(2024, 1, 1), QTime(10, 5, 10));
  EXPECT_TRUE(newerFile(t.addSecs(60), t));
  EXPECT_FALSE(newerFile(t.addSecs(40), t));
  // The next day at 09:05:10 is earlier by the clock than 10:05:10 but later by date, so the date
  // has to count.
  EXPECT_TRUE(newerFile(t.addDays(1).addSecs(-3600), t));
}

// Builds fin.zip from a copy list, a note and one classifier. Each row of the list covers one
// outcome: `fin` is the source, `pout` the target folder, `fout` the target name, with an empty
// one meaning the source's name, and a filled `d` skips the row.
class Filcop : public VersionsTest {
 protected:
  void SetUp() override {
    VersionsTest::SetUp();
    QDir(root()).mkpath(QStringLiteral("budget2015/F2015/nvers"));
    writeFile(at("budget2015/F2015/nvers/exists.dbf"), "there");
    writeFile(at("budget2015/F2015/2_GRBS/nvers/old.dbf"), "old classifier");
    // Lies one level above the folder fin into which the package is unpacked, where the last row's
    // "..\" would reach it.
    writeFile(at("ADMFIN/x.dbf"), "outside");
    QTemporaryDir d;
    auto t = DbfTable::create(d.filePath("fincop.dbf"), {DbfField::C(QStringLiteral("fin"), 60), DbfField::C(QStringLiteral("pout"), 40),
                                                        DbfField::C(QStringLiteral("fout"), 20), DbfField::C(QStringLiteral("d"), 1),
                                                        DbfField::C(QStringLiteral("res"), 1)});
    auto row = [&](const char* fin, const char* pout, const char* fout, const char* d) {
      DbfRecord r = t->blank();
      r.set(QStringLiteral("fin"), Value(QString::fromLatin1(fin)));
      r.set(QStringLiteral("pout"), Value(QString::fromLatin1(pout)));
      r.set(QStringLiteral("fout"), Value(QString::fromLatin1(fout)));
      r.set(QStringLiteral("d"), Value(QString::fromLatin1(d)));
      // Preset to "1" everywhere, so an empty result can only have been written by filcop().
      r.set(QStringLiteral("res"), Value(QStringLiteral("1")));
      t->append(r);
    };
    row("a.dbf", "nvers\\", "", "");           // copied
    row("a.dbf", "missing\\", "", "");         // no target folder
    row("nosuch.dbf", "nvers\\", "exists.dbf", "");  // no source, the target exists
    row("nosuch.dbf", "nvers\\", "", "");      // no source, no target
    // Source and target folder both exist, so `d` alone keeps this row from being copied.
    row("a.dbf", "nvers\\", "skipped.dbf", "d");
    row("a.dbf", "..\\..\\", "escaped.dbf", "");
    row("..\\x.dbf", "nvers\\", "", "");
    // Closes the table before its file is read for the archive, so the packed bytes are complete.
    // `note` is closed below for the same reason.
    t.reset();
    auto note = DbfTable::create(d.filePath("fpri.dbf"), {DbfField::C(QStringLiteral("pri"), 80)});
    DbfRecord n = note->blank();
    n.set(QStringLiteral("pri"), Value(QStringLiteral("Классификаторы обновлены.")));
    note->append(n);
    note.reset();
    makeZip(at("ADMFIN/fin.zip"), {{QStringLiteral("fincop.dbf"), readFile(d.filePath("fincop.dbf"))},
                                    {QStringLiteral("fpri.dbf"), readFile(d.filePath("fpri.dbf"))},
                                    {QStringLiteral("a.dbf"), "classifier a"}});
    shell::vidbud = QStringLiteral("1");
  }
  QStringList results() {
    QStringList out;
    // Reads the unpacked list in ADMFIN, where filcop() records its results, and not the one
    // inside the archive.
    auto t = DbfTable::open(at("ADMFIN/fin/fincop.dbf"));
    for (uint32_t r = 1; r <= t->recordCount(); ++r) out << t->read(r).get(QStringLiteral("res")).text().trimmed();
    return out;
  }
};

TEST_F(Filcop, RowsByTheCopyList) {
  filcop();
  // "1" stays for the copied row and for the third, whose source is missing but whose target
  // exists; the other five are cleared.
  EXPECT_EQ(results(), (QStringList{"1", "", "1", "", "", "", ""}));
  EXPECT_EQ(readFile(at("budget2015/F2015/nvers/a.dbf")), "classifier a");
  EXPECT_EQ(readFile(at("budget2015/F2015/nvers/exists.dbf")), "there");
  EXPECT_FALSE(QFileInfo::exists(at("budget2015/F2015/nvers/skipped.dbf")));
  EXPECT_FALSE(QFileInfo::exists(at("escaped.dbf")));
  EXPECT_FALSE(QFileInfo::exists(at("budget2015/escaped.dbf")));
  EXPECT_FALSE(QFileInfo::exists(at("budget2015/F2015/nvers/x.dbf")));
  // The database's own nvers folder loses its earlier classifier.
  EXPECT_FALSE(QFileInfo::exists(at("budget2015/F2015/2_GRBS/nvers/old.dbf")));
  ASSERT_FALSE(ui.questions().empty());
  EXPECT_EQ(ui.questions().back().text, QStringLiteral("Классификаторы обновлены."));
  EXPECT_EQ(ui.questions().back().title, QStringLiteral("Внимание!"));
  // filcop() must end with the database folder as the current one, since relative paths depend on
  // it.
  EXPECT_EQ(QDir::current().absolutePath(), QFileInfo(at("budget2015/F2015/2_GRBS")).absoluteFilePath());
}

TEST_F(Filcop, InstalledOnceUntilTheClassifierButtonAsksAgain) {
  filcop();
  // The changed content shows whether a later run copies again: a second filcop() must leave it.
  writeFile(at("budget2015/F2015/nvers/a.dbf"), "changed since");
  ui.clear();
  filcop();  // the working copy is as new as the package: nothing happens
  EXPECT_EQ(readFile(at("budget2015/F2015/nvers/a.dbf")), "changed since");
  EXPECT_TRUE(ui.texts().isEmpty());
  EXPECT_TRUE(classifierEnabled());
  EXPECT_TRUE(classifierCaption().startsWith(QStringLiteral("Выполнить обновление классификаторов  от ")));
  // The button installs the same package again, although filcop() on its own just passed it over.
  updateClassifiers();
  EXPECT_EQ(readFile(at("budget2015/F2015/nvers/a.dbf")), "classifier a");
  shell::grparol = shell::roles::observer();
  EXPECT_FALSE(classifierEnabled());
}

}  // namespace
}  // namespace orve::versions::test
