// The ARJ layer against Debian's arj, with 7-Zip as an independent reader of member names.
#include "maintenance/arj/arj.h"
#include "maintenance/arj/members.h"
#include "maintenance/arj/tests/arj_fixture.h"
#include "platform/testsupport/testsupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace orve;
using namespace orve::test;

namespace {

QStringList filesIn(const QString& dir) {
  return QDir(dir).entryList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

QStringList memberNames(const QString& archive) {
  QStringList out;
  auto list = arj::members(archive);
  if (list)
    for (const arj::Member& m : *list) out << m.name;
  out.sort();
  return out;
}

// A database-like folder: tables at the top, ISPOL with a sub-folder, programs and archives
// that the copies leave out (in either letter case).
void layFolder(const QString& dir) {
  writeFile(dir + "/td01.dbf", "td01");
  writeFile(dir + "/ISPOL/kg00.dbf", "kg00");
  writeFile(dir + "/ISPOL/sub/x.dbf", "x");
  writeFile(dir + "/PLATPOR/p.txt", "p");
  writeFile(dir + "/README", "no extension");
  writeFile(dir + "/orvefin.exe", "exe");
  writeFile(dir + "/OLD.EXE", "exe");
  writeFile(dir + "/Copy/otmes.arj", "arj");
  writeFile(dir + "/MO0101.ARJ", "arj");
}

}  // namespace

TEST(Arj, FileAddedWithoutItsFolderAndReadBackByBothListers) {
  TempDir t;
  const QString from = t.file("Мои данные");
  writeFile(from + "/O65001.dbf", "report");
  const QString archive = t.file("Обмен/MO0105.arj");
  QDir().mkpath(t.file("Обмен"));
  arj::Outcome o = arj::addFile(archive, from + "/O65001.dbf");
  ASSERT_TRUE(o.ok) << o.message.toStdString() << o.output.toStdString();
  EXPECT_EQ(o.exitCode, 0);
  EXPECT_EQ(arjListed(archive), QStringList{"O65001.dbf"});
  EXPECT_EQ(sevenZipListed(archive), QStringList{"O65001.dbf"});
  EXPECT_EQ(memberNames(archive), QStringList{"O65001.dbf"});
  // A second file joins the same archive.
  writeFile(from + "/O65101.dbf", "reference");
  ASSERT_TRUE(arj::addFile(archive, from + "/O65101.dbf").ok);
  EXPECT_EQ(sevenZipListed(archive), (QStringList{"O65001.dbf", "O65101.dbf"}));
}

TEST(Arj, FolderTreeWithRelativeNamesLeavingOutProgramsAndArchives) {
  TempDir t;
  const QString db = t.file("Мои данные");
  layFolder(db);
  const QString archive = db + "/Copy/otmes.arj";
  QFile::remove(archive);
  arj::Outcome o = arj::addFolder(archive, db, {{"*.*"}, {"*.exe", "*.arj"}, true});
  ASSERT_TRUE(o.ok) << o.message.toStdString() << o.output.toStdString();
  const QStringList expected{"ISPOL/kg00.dbf", "ISPOL/sub/x.dbf", "PLATPOR/p.txt", "README", "td01.dbf"};
  EXPECT_EQ(arjListed(archive), expected);
  EXPECT_EQ(sevenZipListed(archive), expected);
  EXPECT_EQ(memberNames(archive), expected);
}

TEST(Arj, MasksPickFilesWithoutRegardToCaseAndSkipThoseMatchingNothing) {
  TempDir t;
  const QString db = t.file("db");
  writeFile(db + "/TD01.DBF", "1");
  writeFile(db + "/td01.otx", "2");
  writeFile(db + "/budget.dbc", "3");
  writeFile(db + "/budget", "4");
  writeFile(db + "/ISPOL/KG01.dbf", "5");
  writeFile(db + "/x.bak", "6");
  EXPECT_EQ(arj::select(db, {{"*.dbf", "*.cdx"}, {}, true}), (QStringList{"ISPOL/KG01.dbf", "TD01.DBF"}));
  EXPECT_EQ(arj::select(db, {{"budget.*"}, {}, false}), (QStringList{"budget", "budget.dbc"}));
  EXPECT_EQ(arj::select(db, {{"ispol\\"}, {}, true}), QStringList{"ISPOL/KG01.dbf"});
  EXPECT_EQ(arj::select(db, {{"*.*"}, {"*.BAK", "*.dbc"}, false}), (QStringList{"TD01.DBF", "budget", "td01.otx"}));
  // No .cdx anywhere: the mask is left out and arj ends with 0.
  arj::Outcome o = arj::addFolder(t.file("c.arj"), db, {{"*.dbf", "*.cdx"}, {}, true});
  EXPECT_TRUE(o.ok) << o.message.toStdString();
  EXPECT_EQ(o.exitCode, 0);
  EXPECT_EQ(o.added, 2);
  // Nothing at all to add: nothing runs, and no archive appears.
  o = arj::addFolder(t.file("none.arj"), db, {{"*.xyz"}, {}, true});
  EXPECT_TRUE(o.ok);
  EXPECT_EQ(o.added, 0);
  EXPECT_FALSE(QFileInfo::exists(t.file("none.arj")));
}

TEST(Arj, ExtractionPutsEveryMemberFlatIntoTheFolderReplacingFiles) {
  TempDir t;
  const QString src = t.file("src");
  layFolder(src);
  const QString archive = t.file("pkg.arj");
  ASSERT_TRUE(arj::addFolder(archive, src, {{"*.*"}, {"*.exe", "*.arj"}, true}).ok);
  const QString target = t.file("Мои данные");
  writeFile(target + "/TD01.DBF", "old version");
  writeFile(target + "/keep.txt", "untouched");
  QStringList written;
  arj::Outcome o = arj::extractFlat(archive, target, &written);
  ASSERT_TRUE(o.ok) << o.message.toStdString() << o.output.toStdString();
  // The old TD01.DBF was replaced in place (one file, not two differing in case).
  EXPECT_EQ(filesIn(target), (QStringList{"README", "TD01.DBF", "keep.txt", "kg00.dbf", "p.txt", "x.dbf"}));
  EXPECT_EQ(readFile(target + "/TD01.DBF"), "td01");
  EXPECT_EQ(readFile(target + "/x.dbf"), "x");
  EXPECT_EQ(readFile(target + "/keep.txt"), "untouched");
  written.sort();
  EXPECT_EQ(written, (QStringList{"README", "kg00.dbf", "p.txt", "td01.dbf", "x.dbf"}));
}

// A member that cannot take its place (a folder holds its name) fails the whole extraction:
// the files already replaced get their old contents back and no new file stays.
TEST(Arj, AFailedMoveLeavesTheFolderAsItWas) {
  TempDir t;
  const QString src = t.file("src");
  layFolder(src);
  const QString archive = t.file("pkg.arj");
  ASSERT_TRUE(arj::addFolder(archive, src, {{"*.*"}, {"*.exe", "*.arj"}, true}).ok);
  const QString target = t.file("target");
  writeFile(target + "/TD01.DBF", "old version");
  writeFile(target + "/keep.txt", "untouched");
  ASSERT_TRUE(QDir().mkpath(target + "/x.dbf"));  // the last member's name is taken by a folder
  auto snapshot = [&] {
    QStringList out;
    QDirIterator it(target, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QFileInfo fi = it.nextFileInfo();
      out << fi.fileName() + (fi.isDir() ? QStringLiteral("/") : QStringLiteral("=") + QString::fromLatin1(readFile(fi.filePath()).toHex()));
    }
    out.sort();
    return out;
  };
  const QStringList before = snapshot();
  QStringList written{"stale"};
  arj::Outcome o = arj::extractFlat(archive, target, &written);
  EXPECT_FALSE(o.ok);
  EXPECT_TRUE(o.message.contains(QStringLiteral("Файл не записан"))) << o.message.toStdString();
  EXPECT_TRUE(written.isEmpty());
  EXPECT_EQ(snapshot(), before);
}

TEST(Arj, BrokenArchivesFailWithTheArchiversStatus) {
  TempDir t;
  writeFile(t.file("src/a.dbf"), QByteArray(3000, 'a'));
  writeFile(t.file("src/b.dbf"), QByteArray(3000, 'b'));
  ASSERT_TRUE(arj::addFolder(t.file("good.arj"), t.file("src"), {}).ok);
  QByteArray damaged = readFile(t.file("good.arj"));
  damaged[damaged.size() - 40] = static_cast<char>(damaged[damaged.size() - 40] ^ 0x5A);
  writeFile(t.file("damaged.arj"), damaged);
  writeFile(t.file("text.arj"), "this is a letter, not an archive");
  EXPECT_NE(sevenZipTest(t.file("damaged.arj")), 0);  // 7-Zip sees the damage too

  struct Case {
    const char* archive;
    int status;
  } cases[] = {{"missing.arj", 6}, {"damaged.arj", 3}, {"text.arj", 9}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.archive);
    const QString target = t.file(QStringLiteral("out-%1").arg(QString::fromLatin1(c.archive)));
    arj::Outcome o = arj::extractFlat(t.file(c.archive), target);
    EXPECT_FALSE(o.ok);
    EXPECT_EQ(o.exitCode, c.status);
    EXPECT_FALSE(o.message.isEmpty());
    EXPECT_EQ(arj::test(t.file(c.archive)).exitCode, c.status);
    EXPECT_TRUE(filesIn(target).isEmpty());  // not even a half-extracted file or a temporary folder
  }
  EXPECT_FALSE(arj::members(t.file("text.arj")));
  EXPECT_FALSE(arj::members(t.file("missing.arj")));
}

TEST(Arj, WithoutArjOnThePathTheArchiverIsMissingAndNoStandInIsEverRun) {
  TempDir t;
  writeFile(t.file("db/td01.dbf"), "td01");
  const QByteArray marker = QFile::encodeName(t.file("ran"));
  writeScript(t.file("db/arj.exe"), "touch '" + marker + "'");
  writeScript(t.file("db/arj"), "touch '" + marker + "'");
  const QString cwd = QDir::currentPath();
  QDir::setCurrent(t.file("db"));
  {
    PathGuard path{QString()};
    EXPECT_TRUE(arj::archiver().isEmpty());
    arj::Outcome o = arj::addFolder(t.file("a.arj"), t.file("db"), {});
    EXPECT_FALSE(o.ok);
    EXPECT_EQ(o.exitCode, -1);
    EXPECT_EQ(o.message, QStringLiteral("Архиватор arj не найден"));
    EXPECT_FALSE(arj::extractFlat(t.file("a.arj"), t.file("out")).ok);
  }
  {
    // Empty and relative PATH entries (the current folder, here the database) are not searched.
    PathGuard path(QStringLiteral(":.:db:") + QFileInfo(realArj()).absolutePath());
    EXPECT_EQ(arj::archiver(), QFileInfo(realArj()).absoluteFilePath());
    EXPECT_TRUE(arj::addFolder(t.file("a.arj"), t.file("db"), {{"*.dbf"}, {}, false}).ok);
  }
  QDir::setCurrent(cwd);
  EXPECT_FALSE(QFileInfo::exists(t.file("ran")));
}

TEST(Arj, ArchiverFailureIsAFailureEvenWhenTheArchiveExists) {
  TempDir t;
  writeFile(t.file("db/td01.dbf"), "td01");
  writeFile(t.file("old.arj"), "an archive of the morning");
  writeScript(t.file("bin/arj"), "exit 2");
  PathGuard path(t.file("bin"));
  arj::Outcome o = arj::addFolder(t.file("old.arj"), t.file("db"), {});
  EXPECT_FALSE(o.ok);
  EXPECT_EQ(o.exitCode, 2);
  EXPECT_TRUE(o.message.contains(QStringLiteral("кодом 2")));
}

TEST(Arj, MembersThatCouldLeaveTheFolderRefuseTheWholeExtraction) {
  TempDir t;
  const char* bad[] = {"../x.dbf", "a/../../x.dbf", "/etc/x.dbf", "\\x.dbf", "C:x.dbf", "c:\\x.dbf", "..\\x.dbf"};
  for (const char* name : bad) {
    SCOPED_TRACE(name);
    const QString archive = t.file("bad.arj");
    writeArchiveWithName(archive, QString::fromUtf8(name));
    ASSERT_EQ(arj::test(archive).exitCode, 0);  // the archive itself is sound
    EXPECT_EQ(memberNames(archive), QStringList{QString::fromUtf8(name)});
    const QString target = t.file("target");
    writeFile(target + "/keep.dbf", "keep");
    arj::Outcome o = arj::extractFlat(archive, target);
    EXPECT_FALSE(o.ok);
    EXPECT_TRUE(o.message.contains(QStringLiteral("недопустимое имя"))) << o.message.toStdString();
    EXPECT_EQ(filesIn(target), QStringList{"keep.dbf"});
    EXPECT_FALSE(QFileInfo::exists(t.file("x.dbf")));
  }
  for (const char* name : {"sub/x.dbf", "a..b.dbf", "ISPOL\\kg00.dbf"}) EXPECT_TRUE(arj::safeName(QString::fromUtf8(name))) << name;
}

// One named member is taken from an archive that also carries other files and a name that
// would climb out of the folder: only that member is written, whatever its letter case, and a
// file of that name already there is replaced.
TEST(Arj, OneMemberTakenAloneFromAMixedArchive) {
  TempDir t;
  const QString archive = t.file("MO100103.ARJ");
  writeArchiveWithName(archive, QStringLiteral("..\\o65001.dbf"), "climbs out",
                       {{QStringLiteral("o65001.dbf"), "report"}, {QStringLiteral("tgmem.dbf"), "settings"}});
  EXPECT_EQ(memberNames(archive), (QStringList{"..\\o65001.dbf", "o65001.dbf", "tgmem.dbf"}));
  const QString target = t.file("obzor/1001");
  writeFile(target + "/O65001.dbf", "old");
  QStringList got;
  arj::Outcome o = arj::extractMember(archive, target, QStringLiteral("O65001.DBF"), &got);
  ASSERT_TRUE(o.ok) << o.message.toStdString();
  EXPECT_EQ(got, QStringList{"o65001.dbf"});
  EXPECT_EQ(filesIn(target), QStringList{"O65001.dbf"});  // the existing name keeps its case
  EXPECT_EQ(readFile(target + "/O65001.dbf"), QByteArray("report"));
  EXPECT_FALSE(QFileInfo::exists(t.file("obzor/o65001.dbf")));
  // No such member: nothing written, and no failure.
  o = arj::extractMember(archive, t.file("other"), QStringLiteral("O65101.dbf"), &got);
  EXPECT_TRUE(o.ok);
  EXPECT_TRUE(got.isEmpty());
  EXPECT_TRUE(filesIn(t.file("other")).isEmpty());
}
