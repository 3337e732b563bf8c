#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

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
