// Installation of program versions: the version button, "Далее" over the start folder, packages,
// the restore, and a killed installation.
#include <QProcess>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QThread>
#include <csignal>

#include "launcher/install.h"
#include "launcher/tests/fixture.h"
#include "maintenance/arj/arj.h"
#include "maintenance/arj/tests/arj_fixture.h"

namespace orve::launcher::test {
namespace {

// Runs the installation functions over temporary folders and checks both the files left behind and
// the messages shown. A test lays out an installed program and a source copy with chosen times,
// scripts answers in ui, calls next() or restore(), then reads the files back. The file times
// drive the outcome, so program() sets them explicitly and kNew is the usual time of the source.
// Package extends the Install fixture with an archive that next() may unpack first. The last test
// starts this same test binary as a child process and kills it while it installs.
const QDateTime kNew = at(2013, 3, 5, 14, 30, 10);
const QString kStamp = QStringLiteral("05/03/2013  14:30");

// The base SetUp must run first: tmp, prog, admin and ui are used right after it. The desktop is a
// folder inside tmp, so a removal of shortcuts touches nothing else.
class Install : public LauncherTest {
 protected:
  void SetUp() override {
    LauncherTest::SetUp();
    // The record holds a drive path; the SourceFolder test shows that this one resolves to admin.
    record({{"ptadm", "C:\\ADMFIN\\"}});
    desktop = tmp.file("Desktop");
    QDir().mkpath(desktop);
    ui.setDesktop(desktop);
  }
  QString desktop;
  // L is the program as installed in the program folder, S the candidate in the administrator
  // folder. The case tables below use the same two letters.
  QString L() const { return prog + "/orvefin.exe"; }
  QString S() const { return admin + "/orvefin.exe"; }
  // The same name that backupName() gives: a 0 after the base name, before the extension.
  QString backup() const { return prog + "/orvefin0.exe"; }
};

// A version installed over an earlier one takes the earlier installations' desktop shortcuts
// with it, each named; the user's own shortcuts stay.
TEST_F(Install, AnInstalledVersionRemovesTheOldShortcuts) {
  program(S(), "new version", kNew);
  program(L(), "old version", at(2013, 3, 1, 8, 0));
  writeFile(desktop + "/orvefin.lnk", "old");
  writeFile(desktop + "/mine.lnk", "mine");
  EXPECT_EQ(next(prog, false), NextOutcome::Continue);
  EXPECT_EQ(readFile(L()), "new version");
  // The shortcut's message is the last one shown, so the removal is reported after whatever the
  // installation itself announced.
  EXPECT_EQ(ui.last().text, desktop + "/orvefin.lnk. Файл удален ");
  EXPECT_EQ(QDir(desktop).entryList(QDir::Files), QStringList{"mine.lnk"});
}

// The version number is derived from the file's time: two digits of the year, then the month
// without a leading zero. A file of 7 November 2024 09:05 reads as 24.11.
TEST_F(Install, VersionButton) {
  EXPECT_EQ(versionText(at(2013, 3, 5, 14, 30)), QStringLiteral("Версия 13.3 от 05/03/2013  14:30"));
  EXPECT_EQ(versionText(at(2024, 11, 7, 9, 5)), QStringLiteral("Версия 24.11 от 07/11/2024  09:05"));
  EXPECT_EQ(versionButton(prog).caption, QStringLiteral("Нет orvefin.exe"));
  EXPECT_FALSE(versionButton(prog).raised);
  program(L(), "v1", at(2013, 3, 5, 14, 30));
  EXPECT_EQ(versionButton(prog).caption, QStringLiteral("Версия 13.3 от 05/03/2013  14:30"));
  EXPECT_FALSE(versionButton(prog).raised);
  // The mere presence of a backup raises the button, since only then is there something to
  // restore.
  writeFile(backup(), "v0");
  EXPECT_TRUE(versionButton(prog).raised);
  // The 0 is appended even when the base name already ends in a digit; nothing is counted up.
  EXPECT_EQ(backupName("orve06.exe"), QStringLiteral("orve060.exe"));
  EXPECT_EQ(packageName("orvefin.exe", ""), QStringLiteral("orvefin.arj"));
  // Spaces around a recorded package name are trimmed, and the name is otherwise used as given.
  EXPECT_EQ(packageName("orvefin.exe", " prog.arj "), QStringLiteral("prog.arj"));
}

TEST_F(Install, Next) {
  struct Case {
    const char* name;
    QDateTime l;           // invalid: no L
    // Passed on to next(). It matters only when an installed program would be replaced; a first
    // copy goes through unasked.
    bool ask;
    QList<ui::Answer> answers;
    // Handed to program(), which then leaves S with a signature that does or does not check.
    bool signedOk;
    bool installed;
    QStringList texts;     // every message and question
  };
  const QString done = QStringLiteral("Выполнена установка версии от ") + kStamp;
  const QString question = QStringLiteral("Выполнить установку версии от ") + kStamp + QStringLiteral(" для orvefin.exe? ");
  // The refused case scripts no answer although it asks for the question, and expects this text
  // alone: the signature is checked before the user is asked.
  const QString refused = QStringLiteral("Подпись файла orvefin.exe не подтверждена. Установка версии не выполнена.");
  // Against S at 14:30:10, an L of 14:29:59 is only 11 seconds older but lies in the previous
  // minute and is replaced, while one of 14:30:55 in the same minute stays.
  const std::vector<Case> cases = {
      {"older to the minute", at(2013, 3, 5, 14, 29, 59), false, {}, true, true, {done}},
      {"older by a day", at(2013, 3, 4, 18, 0), false, {}, true, true, {done}},
      {"same minute, other seconds", at(2013, 3, 5, 14, 30, 55), false, {}, true, false, {}},
      {"newer", at(2013, 3, 6, 8, 0), false, {}, true, false, {}},
      {"asked, No", at(2013, 3, 1, 8, 0), true, {ui::Answer::No}, true, false, {question}},
      {"asked, Yes", at(2013, 3, 1, 8, 0), true, {ui::Answer::Yes}, true, true, {question, done}},
      {"signature does not check", at(2013, 3, 1, 8, 0), true, {}, false, false, {refused}},
      {"no L: copied without a question", QDateTime(), true, {}, true, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QFile::remove(L());
    // A backup left from the previous case would make the check for its absence fail.
    QFile::remove(backup());
    ui.clear();
    program(S(), "new version", kNew, c.signedOk);
    if (c.l.isValid()) program(L(), "old version", c.l);
    for (ui::Answer a : c.answers) ui.answer(a);
    const NextOutcome out = next(prog, c.ask);
    QStringList texts;
    // The progress message is filtered out, so each case lists only questions and results, in the
    // order shown.
    for (const ui::Shown& s : ui.shown())
      if (s.kind == ui::Shown::Ask || (s.kind == ui::Shown::Wait && s.text != QStringLiteral("Установка версии."))) texts << s.text;
    EXPECT_EQ(texts, c.texts);
    // The || binds tighter than ?:, so Continue is expected whenever a program is there to run
    // afterwards, old or new. A refusal or a No does not stop the launch.
    EXPECT_EQ(out, c.l.isValid() || c.installed ? NextOutcome::Continue : NextOutcome::End);
    EXPECT_EQ(readFile(L()), c.installed ? QByteArray("new version") : QByteArray("old version"));
    // The backup copy holds the replaced version; a first installation makes none.
    EXPECT_EQ(QFileInfo::exists(backup()), c.installed && c.l.isValid());
    if (c.installed && c.l.isValid()) {
      EXPECT_EQ(readFile(backup()), "old version");
    }
    if (c.installed) {
      // The installed copy takes over the source's time, to the second. With the time of copying
      // instead, the next comparison and the version caption would be wrong.
      EXPECT_EQ(QFileInfo(L()).lastModified(), kNew);
    }
    for (const ui::Shown& s : ui.questions()) {
      if (s.text != question) continue;
      EXPECT_EQ(s.title, QString());
      EXPECT_EQ(s.icon, ui::Icon::Question);
      // With No preselected, replacing the program takes a deliberate choice.
      EXPECT_EQ(s.preselected, ui::Answer::No);
    }
  }
}

TEST_F(Install, ABackupThatCannotBeWrittenLeavesTheProgramWhole) {
  program(S(), "new version", kNew);
  program(L(), "old version", at(2012, 1, 1, 0, 0));
  QDir().mkpath(backup());  // a folder in its place: the backup cannot be written
  // The old program can still run, so a failed installation does not end the launch.
  EXPECT_EQ(next(prog, false), NextOutcome::Continue);
  EXPECT_EQ(readFile(L()), "old version");
  ASSERT_EQ(ui.questions().size(), 1u);
  EXPECT_EQ(ui.questions()[0].text, QStringLiteral("Установка версии от ") + kStamp + QStringLiteral(" не выполнена."));
  // The title carries the system error number padded to ten characters: EISDIR, 21 on Linux, gives
  // eight spaces and then 21.
  EXPECT_EQ(ui.questions()[0].title, QStringLiteral("Файл занят ") + QString::number(EISDIR).rightJustified(10));
  // Names starting with a dot are listed only with QDir::Hidden. An empty list shows that the
  // failed attempt left no temporary file.
  EXPECT_EQ(QDir(prog).entryList({".orvefin*"}, QDir::Files | QDir::Hidden), QStringList());
}

TEST_F(Install, SourceFolder) {
  // The folder must exist for the database's path to lead to a source: C:\F2013 of the record is
  // prog/F2013 on disk.
  QDir().mkpath(prog + "/F2013/nvers");
  struct Case {
    const char* name;
    QString ptadm, ptbc, source;
  };
  const std::vector<Case> cases = {
      {"the administrator folder with its list", "C:\\ADMFIN\\", "C:\\F2013\\budget.dbc", admin},
      {"no administrator folder", "", "C:\\F2013\\budget.dbc", prog + "/F2013/nvers"},
      {"an administrator folder without the list", "C:\\F2013\\", "C:\\F2013\\budget.dbc", prog + "/F2013/nvers"},
      {"neither", "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    record({{"ptadm", c.ptadm}, {"ptbc", c.ptbc}});
    // Trailing slashes are dropped, so the comparison accepts the folder with or without one.
    QString got = sourceFolder(readRecord(prog));
    while (got.endsWith('/')) got.chop(1);
    EXPECT_EQ(got, c.source);
  }
  // The database's version folder serves as the source.
  record({{"ptbc", "C:\\F2013\\budget.dbc"}});
  program(prog + "/F2013/nvers/orvefin.exe", "from nvers", kNew);
  EXPECT_EQ(next(prog, false), NextOutcome::Continue);
  EXPECT_EQ(readFile(L()), "from nvers");
}

TEST_F(Install, NamesFromTheRecordStayInTheirFolders) {
  // A file outside the program folder that the recorded names try to reach; its content must
  // survive each round.
  writeFile(tmp.file("evil.exe"), "outside");
  program(S(), "new version", kNew);
  // Three ways out of the folder: parent steps with backslashes, an absolute Unix path, and a
  // drive path that climbs above its root.
  for (const char* ptexe : {"..\\..\\evil.exe", "/etc/passwd", "C:\\..\\..\\evil.exe"}) {
    SCOPED_TRACE(ptexe);
    ui.clear();
    record({{"ptadm", "C:\\ADMFIN\\"}, {"ptexe", ptexe}});
    // A good S lies ready, yet next() ends: a refused name is not replaced by the default one.
    EXPECT_EQ(next(prog, false), NextOutcome::End);
    EXPECT_EQ(readFile(tmp.file("evil.exe")), "outside");
    ASSERT_FALSE(ui.texts().isEmpty());
    EXPECT_TRUE(ui.texts()[0].startsWith(QStringLiteral("Путь выходит за пределы папки"))) << ui.texts()[0].toStdString();
  }
  // This is the name backupName() gives for evil.exe, so no backup was made outside either.
  EXPECT_FALSE(QFileInfo::exists(tmp.file("evil0.exe")));
}

TEST_F(Install, PreparatoryProgramRunsByItsFileAndIsWaitedFor) {
  // With no S in the administrator folder nothing is installed, which leaves the preparatory
  // program as the only thing under test.
  program(L(), "installed", kNew);
  // The pause delays prep.txt. Finding it complete as soon as next() returns proves that next()
  // waited for the script to end.
  writeFile(prog + "/prep.sh", "#!/bin/sh\nsleep 0.3\necho ran > prep.txt\n");
  ::chmod(QFile::encodeName(prog + "/prep.sh").constData(), 0755);
  struct Case {
    const char* progrust;
    bool ran;
  };
  // Only a plain name of an existing file in the folder runs. The second entry is taken whole as a
  // file name, so no shell sees the part after the semicolon.
  for (const Case& c : std::vector<Case>{{"prep.sh", true},
                                         {"prep.sh; echo shell > pwned.txt", false},
                                         {"..\\PROG\\prep.sh", false},
                                         {"missing.exe", false}}) {
    SCOPED_TRACE(c.progrust);
    QFile::remove(prog + "/prep.txt");
    record({{"ptadm", "C:\\ADMFIN\\"}, {"progrust", c.progrust}});
    // A preparatory program that cannot be run does not hold up the launch.
    EXPECT_EQ(next(prog, false), NextOutcome::Continue);
    EXPECT_EQ(readFile(prog + "/prep.txt"), c.ran ? QByteArray("ran\n") : QByteArray());
    EXPECT_FALSE(QFileInfo::exists(prog + "/pwned.txt"));
    EXPECT_EQ(readFile(L()), "installed");
  }
}

TEST_F(Install, NoProgramLeftEndsAfterAKey) {
  EXPECT_EQ(next(prog, false), NextOutcome::End);
  ASSERT_EQ(ui.shown().size(), 1u);
  EXPECT_EQ(ui.shown()[0].kind, ui::Shown::Wait);
  EXPECT_EQ(ui.shown()[0].text, QStringLiteral("Нет orvefin.exe"));
  // The message waits for a key, so the user can read it before the launcher ends.
  EXPECT_FALSE(ui.shown()[0].nowait);
}

TEST_F(Install, SiblingProgramIsCopiedWhenItsSignatureChecks) {
  program(L(), "installed", kNew);
  // Dated 2001, while the local copy has just been written: a comparison of dates would keep the
  // local one.
  program(admin + "/orve20061.exe", "sibling", at(2001, 1, 1, 0, 0));
  writeFile(prog + "/orve20061.exe", "newer local copy");
  EXPECT_EQ(next(prog, false), NextOutcome::Continue);
  EXPECT_EQ(readFile(prog + "/orve20061.exe"), "sibling");  // whatever the dates
  program(admin + "/orve20061.exe", "tampered", kNew, false);
  EXPECT_EQ(next(prog, false), NextOutcome::Continue);
  EXPECT_EQ(readFile(prog + "/orve20061.exe"), "sibling");
  // ui is not cleared between the two runs, so this single text also shows that the first copy was
  // made silently.
  EXPECT_EQ(ui.texts(), QStringList{QStringLiteral("Подпись файла orve20061.exe не подтверждена. Установка версии не выполнена.")});
}

TEST_F(Install, RestoreAndTheNextOffer) {
  program(S(), "new version", kNew);
  program(L(), "old version", at(2012, 2, 3, 9, 15));
  ASSERT_EQ(next(prog, false), NextOutcome::Continue);
  ASSERT_EQ(readFile(L()), "new version");
  ui.clear();
  ui.answer(ui::Answer::No);
  restore(prog);
  EXPECT_EQ(readFile(L()), "new version");
  ui.answer(ui::Answer::Yes);
  restore(prog);
  // ui keeps both calls: the question answered No, the question answered Yes, and the final
  // message. The indexes below rely on that order.
  ASSERT_EQ(ui.shown().size(), 3u);
  EXPECT_EQ(ui.shown()[1].text, QStringLiteral("Выполнить восстановление версии от 03/02/2012  09:15 для orvefin.exe? "));
  EXPECT_EQ(ui.shown()[1].title, QString());
  EXPECT_EQ(ui.shown()[1].icon, ui::Icon::Question);
  EXPECT_EQ(ui.shown()[2].kind, ui::Shown::Wait);
  EXPECT_EQ(ui.shown()[2].text, QStringLiteral("Восстановлена версия orvefin.exe от 03/02/2012  09:15"));
  EXPECT_FALSE(ui.shown()[2].nowait);
  EXPECT_EQ(readFile(L()), "old version");
  // The backup is copied back, not moved, so the button stays raised and the restore can be
  // repeated.
  EXPECT_EQ(readFile(backup()), "old version");
  // The backup kept the old program's time and the restore brings it back, hence 12.2 for February
  // 2012.
  EXPECT_EQ(versionButton(prog).caption, QStringLiteral("Версия 12.2 от 03/02/2012  09:15"));
  // The restored program is older than the source: "Далее" offers the new one again.
  ui.clear();
  ui.answer(ui::Answer::No);
  next(prog, true);
  EXPECT_EQ(ui.texts(), QStringList{QStringLiteral("Выполнить установку версии от ") + kStamp + QStringLiteral(" для orvefin.exe? ")});
  // Without a backup copy a click does nothing.
  QFile::remove(backup());
  ui.clear();
  restore(prog);
  EXPECT_TRUE(ui.shown().empty());
}

class Package : public Install {
 protected:
  void SetUp() override {
    Install::SetUp();
    // A skip in SetUp also skips the test body, so these tests need no check of their own for the
    // archiver.
    if (arj::archiver().isEmpty()) GTEST_SKIP() << "no arj";
  }
  // orvefin.arj in the administrator folder holding the signed program "from package".
  void package(const QDateTime& made, bool withProgram = true) {
    QTemporaryDir d;
    // Without the program the archive holds the same content under a name that next() does not
    // look for.
    const QString exe = d.filePath(withProgram ? "orvefin.exe" : "readme.txt");
    // The program is a minute older than its package, so the two times cannot be confused: a
    // package of 14:30:10 holds a program of 14:29:10.
    program(exe, "from package", made.addSecs(-60));
    ASSERT_TRUE(arj::addFile(admin + "/orvefin.arj", exe).ok);
    // The signature travels with the program, since the unpacked copy has to pass the same check
    // as any other source.
    ASSERT_TRUE(arj::addFile(admin + "/orvefin.arj", sign::signatureOf(exe)).ok);
    // This has to come last, because adding a member rewrites the archive and changes its time.
    touch(admin + "/orvefin.arj", made);
  }
};

TEST_F(Package, Step) {
  struct Case {
    const char* name;
    QDateTime s;  // invalid: no S before
    QDateTime p;
    bool withProgram;
    QByteArray installed;  // L afterwards
    bool packageStays;
  };
  // Only a package strictly newer than S is used, and it is deleted once used. Equal times leave S
  // as the source, and a package without the program stays where it is.
  const std::vector<Case> cases = {
      {"newer than S", at(2013, 1, 1, 0, 0), kNew, true, "from package", false},
      {"no S", QDateTime(), kNew, true, "from package", false},
      {"not newer than S", kNew, kNew, true, "from source", true},
      {"no program inside", QDateTime(), kNew, false, "old", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QFile::remove(S());
    // Otherwise package() would add its members to the archive of the previous case.
    QFile::remove(admin + "/orvefin.arj");
    QFile::remove(backup());
    program(L(), "old", at(2010, 1, 1, 0, 0));
    if (c.s.isValid()) program(S(), "from source", c.s);
    package(c.p, c.withProgram);
    // Taken before the run, to show that a package that stays is also unchanged.
    const QByteArray before = readFile(admin + "/orvefin.arj");
    EXPECT_EQ(next(prog, false), NextOutcome::Continue);
    EXPECT_EQ(readFile(L()), c.installed);
    EXPECT_EQ(QFileInfo::exists(admin + "/orvefin.arj"), c.packageStays);
    if (c.packageStays) {
      EXPECT_EQ(readFile(admin + "/orvefin.arj"), before);
    }
  }
}

TEST_F(Package, AMemberLeadingOutsideRefusesThePackage) {
  program(L(), "old", at(2010, 1, 1, 0, 0));
  // Unpacked as named, this member would land one folder above the one chosen for it.
  orve::test::writeArchiveWithName(admin + "/orvefin.arj", QStringLiteral("../orvefin.exe"), "escaped");
  EXPECT_EQ(next(prog, false), NextOutcome::Continue);
  EXPECT_EQ(readFile(L()), "old");
  EXPECT_TRUE(QFileInfo::exists(admin + "/orvefin.arj"));
  ASSERT_FALSE(ui.texts().isEmpty());
  EXPECT_TRUE(ui.texts()[0].contains(QStringLiteral("недопустимое имя"))) << ui.texts()[0].toStdString();
}

// A killed installation leaves the installed program whole: the old version or the new one.
TEST_F(Install, KilledHalfWay) {
  // At 24 MiB each, the files take long enough to copy for a kill to land in the middle.
  QByteArray oldBytes(24 << 20, 'o'), newBytes(24 << 20, 'n');
  // The first three bytes identify the version in the failure message further down.
  oldBytes.replace(0, 3, "OLD");
  newBytes.replace(0, 3, "NEW");
  // Each round starts from the old program installed, the new one as source, and no backup.
  auto lay = [&] {
    QFile::remove(backup());
    program(S(), newBytes, kNew);
    program(L(), oldBytes, at(2012, 1, 1, 0, 0));
  };
  auto installer = [&](QProcess& p) {
    // The child is this test binary; its main() handles --install by calling next() unasked and
    // exits with 0 on Continue.
    p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--install"), prog});
    EXPECT_TRUE(p.waitForStarted());
  };
  // A whole run first: it installs, and tells how long it takes.
  lay();
  QElapsedTimer timer;
  timer.start();
  {
    QProcess p;
    installer(p);
    ASSERT_TRUE(p.waitForFinished(60000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
  }
  // The lower bound of 20 ms keeps the kill moments apart even on a very fast disk.
  const qint64 whole = std::max<qint64>(timer.elapsed(), 20);
  ASSERT_EQ(readFile(L()), newBytes);
  ASSERT_EQ(readFile(backup()), oldBytes);
  int sawOld = 0, sawNew = 0;
  for (int round = 0; round < 8; ++round) {
    lay();
    QProcess p;
    installer(p);
    // The kills spread over the measured time with up to 9 ms of jitter. With 200 ms for a whole
    // run, round 0 kills after 0 to 9 ms, round 4 after 100 to 109, and round 7 after 175 to 184.
    QThread::msleep(static_cast<unsigned long>(whole * round / 8 + QRandomGenerator::global()->bounded(10)));
    ::kill(static_cast<pid_t>(p.processId()), SIGKILL);
    // The files may be read only once the child is gone, or it could still be writing.
    p.waitForFinished(10000);
    const QByteArray now = readFile(L());
    // A truncated or mixed file equals neither version; the message gives its first bytes and its
    // size.
    ASSERT_TRUE(now == oldBytes || now == newBytes) << "round " << round << ": " << now.left(3).toStdString() << " of " << now.size();
    (now == newBytes ? sawNew : sawOld)++;
    // A program replaced has its whole backup beside it.
    if (now == newBytes) {
      EXPECT_EQ(readFile(backup()), oldBytes);
    }
    // A process ended by SIGKILL cannot clean up, so its temporary files are removed here before
    // the next round.
    for (const QString& f : QDir(prog).entryList({".orvefin*"}, QDir::Files | QDir::Hidden)) QFile::remove(prog + "/" + f);
  }
  // At least one kill must have come before the replacement, or the rounds prove nothing. sawNew
  // is not required, since it depends on timing.
  EXPECT_GT(sawOld, 0);
}

}  // namespace
}  // namespace orve::launcher::test
