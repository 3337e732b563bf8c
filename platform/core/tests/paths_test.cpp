#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "platform/core/error.h"
#include "platform/core/paths.h"
#include "platform/testsupport/testsupport.h"

using namespace orve;

TEST(Paths, ResolvesStoredWindowsPathsWithoutRegardToCase) {
  test::TempDir tmp;
  QDir(tmp.path()).mkpath(QStringLiteral("F2015/ispol"));
  QFile f(tmp.file(QStringLiteral("F2015/Budget.DBC")));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.close();
  paths::setInstallRoot(tmp.path());

  EXPECT_EQ(paths::resolve(QStringLiteral("C:\\f2015\\budget.dbc")), tmp.file(QStringLiteral("F2015/Budget.DBC")));
  EXPECT_EQ(paths::resolve(QStringLiteral("\\F2015/ISPOL\\kg01.dbf")), tmp.file(QStringLiteral("F2015/ispol/kg01.dbf")));
  // A missing component is kept as written so that the file can be created.
  EXPECT_EQ(paths::resolve(QStringLiteral("c:\\F2015\\New\\x.dbf")), tmp.file(QStringLiteral("F2015/New/x.dbf")));
  EXPECT_EQ(paths::toStored(tmp.file(QStringLiteral("F2015/Budget.DBC"))), QStringLiteral("C:\\F2015\\Budget.DBC"));
  EXPECT_EQ(paths::toStored(tmp.path() + QStringLiteral("/F2015/")), QStringLiteral("C:\\F2015\\"));

  test::TempDir floppy;
  paths::setDrive(QLatin1Char('a'), floppy.path());
  EXPECT_TRUE(paths::driveAssigned(QLatin1Char('A')));
  EXPECT_EQ(paths::resolve(QStringLiteral("A:\\x.001")), floppy.file(QStringLiteral("x.001")));
  paths::setDrive(QLatin1Char('A'), QString());
  EXPECT_FALSE(paths::driveAssigned(QLatin1Char('A')));
}

// What a message shows of a path: the real one on this machine for a stored path, anything
// else as it was given.
TEST(Paths, ShownPathsAreTheRealOnes) {
  test::TempDir tmp;
  QDir(tmp.path()).mkpath(QStringLiteral("F2026/Copy"));
  QFile f(tmp.file(QStringLiteral("F2026/BUDGET.DBC")));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.close();
  paths::setInstallRoot(tmp.path());
  const struct {
    QString given, shown;
  } cases[] = {
      {QStringLiteral("C:\\F2026\\budget.dbc"), tmp.file(QStringLiteral("F2026/BUDGET.DBC"))},
      {QStringLiteral("C:\\F2026\\Copy\\F2026.ZIP"), tmp.file(QStringLiteral("F2026/Copy/F2026.ZIP"))},
      {QStringLiteral("c:\\f2026\\tspgs.otx"), tmp.file(QStringLiteral("F2026/tspgs.otx"))},
      {tmp.file(QStringLiteral("F2026")) + QStringLiteral("\\ispol\\kg01.dbf"), tmp.file(QStringLiteral("F2026/ispol/kg01.dbf"))},
      {tmp.file(QStringLiteral("F2026/BUDGET.DBC")), tmp.file(QStringLiteral("F2026/BUDGET.DBC"))},
      {QStringLiteral("ispol\\kg01.dbf"), QStringLiteral("ispol\\kg01.dbf")},
      {QString(), QString()},
  };
  for (const auto& c : cases) EXPECT_EQ(paths::shown(c.given), c.shown) << c.given.toStdString();
  paths::setInstallRoot(QString());
}

TEST(Paths, NamePartsOfStoredPaths) {
  EXPECT_EQ(paths::folderOf(QStringLiteral("C:\\F2015\\budget.dbc")), QStringLiteral("C:\\F2015\\"));
  EXPECT_EQ(paths::fileName(QStringLiteral("ispol/kg01.dbf")), QStringLiteral("kg01.dbf"));
  EXPECT_EQ(paths::baseName(QStringLiteral("C:kg01.dbf")), QStringLiteral("kg01"));
  EXPECT_EQ(paths::extension(QStringLiteral("a.b\\c")), QString());
  EXPECT_EQ(paths::withExtension(QStringLiteral("ispol\\kg01.dbf"), QStringLiteral("cdx")), QStringLiteral("ispol\\kg01.cdx"));
  EXPECT_EQ(paths::joinStored(QStringLiteral("C:\\F2015"), QStringLiteral("td01.dbf")), QStringLiteral("C:\\F2015\\td01.dbf"));
  EXPECT_TRUE(paths::isAbsoluteStored(QStringLiteral("d:x")));
  EXPECT_FALSE(paths::isAbsoluteStored(QStringLiteral("ispol\\x")));
}

// Stored paths from tables and settings files never lead out of the installation.
TEST(Paths, StoredPathsStayInsideTheInstallation) {
  test::TempDir tmp;
  const QString root = tmp.file(QStringLiteral("ROOT"));
  QDir(tmp.path()).mkpath(QStringLiteral("ROOT/F2015"));
  QDir(tmp.path()).mkpath(QStringLiteral("OUTSIDE"));
  QDir(tmp.path()).mkpath(QStringLiteral("STATION"));
  paths::setInstallRoot(root);
  const QString here = QDir::currentPath();
  QDir::setCurrent(root + QStringLiteral("/F2015"));

  struct Case {
    const char* stored;
    const char* inside;  // the path below the root; nullptr: refused
  } cases[] = {
      {"C:\\..\\x", "x"},
      {"c:\\F2015\\..\\..\\..\\x", "x"},
      {"\\..\\x", "x"},
      {"\\\\host\\share\\..\\..\\..\\x", "x"},
      {"\\\\host\\share\\x", "host/share/x"},
      {"..\\..\\..\\x", "x"},
      {"..\\ADMFIN\\", "ADMFIN/"},
      {"/tmp/x", nullptr},
      {"/etc/passwd", nullptr},
  };
  for (const Case& c : cases) {
    const QString stored = QString::fromUtf8(c.stored);
    if (c.inside) {
      EXPECT_EQ(paths::resolve(stored), root + QLatin1Char('/') + QString::fromUtf8(c.inside)) << c.stored;
      continue;
    }
    try {
      paths::resolve(stored);
      ADD_FAILURE() << c.stored << " resolved";
    } catch (const Error& e) {
      EXPECT_EQ(e.text(), QStringLiteral("Путь выходит за пределы папки установки: ") + stored);
    }
  }
  // A real path inside the root, or inside a folder the program was given, stays usable.
  EXPECT_EQ(paths::resolve(root + QStringLiteral("/f2015/y.dbf")), root + QStringLiteral("/F2015/y.dbf"));
  EXPECT_THROW(paths::resolve(tmp.file(QStringLiteral("STATION/tgmem.dbf"))), Error);
  paths::allowFolder(tmp.file(QStringLiteral("STATION")));
  EXPECT_EQ(paths::resolve(tmp.file(QStringLiteral("STATION/tgmem.dbf"))), tmp.file(QStringLiteral("STATION/tgmem.dbf")));
  EXPECT_THROW(paths::resolve(tmp.file(QStringLiteral("STATION/../OUTSIDE/x"))), Error);

  // Symbolic links are followed only where they stay inside.
  ASSERT_TRUE(QFile::link(tmp.file(QStringLiteral("OUTSIDE")), root + QStringLiteral("/F2015/Out")));
  ASSERT_TRUE(QFile::link(root + QStringLiteral("/F2015"), root + QStringLiteral("/Same")));
  ASSERT_TRUE(QFile::link(tmp.file(QStringLiteral("OUTSIDE/none")), root + QStringLiteral("/broken")));
  for (const char* s : {"C:\\F2015\\out\\x.dbf", "out\\x", "C:\\BROKEN", "\\f2015\\OUT"})
    EXPECT_THROW(paths::resolve(QString::fromUtf8(s)), Error) << s;
  EXPECT_EQ(paths::resolve(QStringLiteral("C:\\same\\x")), root + QStringLiteral("/Same/x"));

  // Names looked up inside a folder stay below it.
  const QString folder = root + QStringLiteral("/F2015");
  EXPECT_EQ(paths::resolveIn(folder, QStringLiteral("..\\..\\x")), folder + QStringLiteral("/x"));
  ASSERT_TRUE(QFile::link(root, folder + QStringLiteral("/Up")));
  EXPECT_EQ(paths::resolve(QStringLiteral("C:\\F2015\\up\\x")), folder + QStringLiteral("/Up/x"));
  EXPECT_THROW(paths::resolveIn(folder, QStringLiteral("Up\\x")), Error);  // out of the folder asked
  EXPECT_EQ(paths::nameIn(folder, QStringLiteral("ot_exl\\RASSUB.xlsx")), folder + QStringLiteral("/ot_exl/RASSUB.xlsx"));
  for (const char* s : {"..\\..\\outside\\evil", "C:\\x", "\\x", "/tmp/x", "d:x", "out\\x"}) {
    try {
      paths::nameIn(folder, QString::fromUtf8(s));
      ADD_FAILURE() << s << " looked up";
    } catch (const Error& e) {
      EXPECT_TRUE(e.text().endsWith(QStringLiteral(": ") + QString::fromUtf8(s))) << e.text().toStdString();
    }
  }
  QDir::setCurrent(here);
  paths::setInstallRoot(QString());
}

// A folder chosen outside the root keeps its real path (not "\x", which would lie below the
// root), is let in once chosen or read back from the workstation's settings, and a real path
// nobody chose stays refused.
TEST(Paths, FoldersChosenOutsideTheRoot) {
  test::TempDir tmp, disk;
  QDir(disk.path()).mkpath(QStringLiteral("Transfer"));
  paths::setInstallRoot(tmp.path());
  const QString real = disk.path() + QStringLiteral("/Transfer");
  EXPECT_EQ(paths::toStored(real), real);
  EXPECT_EQ(paths::toStored(real + u'/'), real + u'/');
  EXPECT_EQ(paths::withSlash(real), real + u'/');
  EXPECT_THROW(paths::resolve(real + QStringLiteral("/DK.arj")), Error);
  EXPECT_EQ(paths::chosenFolder(real), real + u'/');
  EXPECT_EQ(paths::resolve(paths::joinStored(paths::chosenFolder(real), QStringLiteral("dk.ARJ"))), real + QStringLiteral("/dk.ARJ"));
  // A leading backslash still lies in the root.
  EXPECT_EQ(paths::resolve(QStringLiteral("\\Transfer\\x")), tmp.path() + QStringLiteral("/Transfer/x"));
  // Read back after a start: let in only through allowChosen.
  paths::setInstallRoot(tmp.path());
  EXPECT_THROW(paths::resolve(real + u'/'), Error);
  paths::allowChosen(QStringLiteral("C:\\IN\\"));
  paths::allowChosen(QString());
  EXPECT_THROW(paths::resolve(real + u'/'), Error);
  paths::allowChosen(real + u'\\');
  EXPECT_EQ(paths::resolve(real + QStringLiteral("\\x.dbf")), real + QStringLiteral("/x.dbf"));
  EXPECT_THROW(paths::resolve(disk.path() + QStringLiteral("/x.dbf")), Error);
  // Inside the root a choice is stored as before.
  EXPECT_EQ(paths::chosenFolder(tmp.path() + QStringLiteral("/F2015")), QStringLiteral("C:\\F2015\\"));
  EXPECT_EQ(paths::chosenFolder(QString()), QString());
  paths::setInstallRoot(QString());
}
