/*
 * Checks dirall against files held by a second process, files without write permission and files
 * outside the filters. The outcome is read in three places: the returned bool, the questions put
 * to ui_, and lastError. A pass asks nothing and shows only transient messages.
 */
#include "maintenance/backup/tests/backup_fixture.h"

#include <QFile>

using namespace orve;
using namespace orve::test;

namespace {

// Compared as a whole, so the line breaks and the blank at the end count as well.
QString heldMessage(const QString& path) {
  return QStringLiteral("Один из файлов(") + path + ")" + "\n" + QStringLiteral("открыт с другой рабочей cтанции") + "\n" +
         QStringLiteral("создание резервной копии НЕВОЗМОЖНО! ");
}

}  // namespace

TEST_F(BackupTest, DirallFailsOnAFileHeldByAnotherWorkstation) {
  makeDatabase(dir_.file("db"));
  QString folder = dir_.file("db") + "\\";
  EXPECT_TRUE(backup::dirall(folder, backup::databaseFilter()));
  EXPECT_TRUE(ui_.questions().empty());
  // Every item that passed was shown in a transient message.
  ASSERT_FALSE(ui_.shown().empty());
  EXPECT_EQ(ui_.shown()[0].kind, ui::Shown::Wait);
  // The file as it is named on this machine.
  EXPECT_EQ(ui_.shown()[0].text, QStringLiteral("Проверка файла") + dir_.file("db/budget.dbc") + QStringLiteral("на возможность доступа "));
  EXPECT_TRUE(ui_.shown()[0].nowait);

  // Drops the record of the passing run, so the single question counted below belongs to the
  // failing one.
  ui_.clear();
  {
    // The lock lasts until the closing brace, so it covers the whole dirall call.
    Holder other(dir_.file("db/ispol/kg00.dbf"));
    EXPECT_FALSE(backup::dirall(folder, backup::databaseFilter()));
  }
  ASSERT_EQ(ui_.questions().size(), 1u);
  EXPECT_EQ(ui_.questions()[0].text, heldMessage(dir_.file("db/ispol/kg00.dbf")));
  EXPECT_EQ(backup::lastError(), heldMessage(dir_.file("db/ispol/kg00.dbf")));
}

TEST_F(BackupTest, DirallFailsOnAReadOnlyFile) {
  makeDatabase(dir_.file("db"));
  QFile::setPermissions(dir_.file("db/td01.dbf"), QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
  QString folder = dir_.file("db/");
  EXPECT_FALSE(backup::dirall(folder, backup::databaseFilter()));
  // No process holds this file, yet a missing write permission is reported with the same words as
  // a held one.
  EXPECT_EQ(backup::lastError(), heldMessage(folder + "td01.dbf"));
}

TEST_F(BackupTest, DirallCountsOnlyWhatTheFiltersTake) {
  makeDatabase(dir_.file("db"));
  QString folder = dir_.file("db/");
  // Held to the end of the test, so both calls meet the same lock and only the filter makes the
  // difference.
  Holder other(dir_.file("db/nvers/tsp2V.dbf"));
  // With the backup's filters a held file in nvers does not count ...
  EXPECT_TRUE(backup::dirall(folder, backup::databaseFilter()));
  EXPECT_TRUE(ui_.questions().empty());
  // ... without filters every folder is checked.
  EXPECT_FALSE(backup::dirall(folder));
  // The default filter has two empty lists, which take everything, nvers included.
  EXPECT_EQ(backup::lastError(), heldMessage(dir_.file("db/nvers/tsp2V.dbf")));
}
