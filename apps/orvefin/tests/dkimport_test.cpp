// The debt book's import takes the lower budget's archive through the program's ARJ layer:
// only the exchange table reaches the workstation folder, whatever else the archive carries.
#include <gtest/gtest.h>

#include <QDir>

#include "apps/orvefin/commands.h"
#include "debtbook/importdk.h"
#include "maintenance/arj/tests/arj_fixture.h"
#include "platform/testsupport/testsupport.h"

using namespace orve;

TEST(DebtBookImportArchive, OnlyTheExchangeTableReachesTheWorkstationFolder) {
  app::registerCommands();
  ASSERT_TRUE(debtbook::dkArchiver());
  EXPECT_FALSE(debtbook::dkArchiver()().isEmpty());
  test::TempDir t;
  const QString archive = t.file("DK100105.arj");
  test::writeArchiveWithName(archive, QStringLiteral("..\\x.mem"), "climbs out",
                                  {{QStringLiteral("tpodp.dbf"), "signatures"}, {QStringLiteral("dk100105.dbf"), "book"}});
  const QString station = t.file("station");
  QDir().mkpath(station);
  const debtbook::DkExtracted got = debtbook::dkExtract()(archive, station, QStringLiteral("DK100105.dbf"));
  ASSERT_TRUE(got.ok) << got.message.toStdString();
  EXPECT_EQ(QDir(station).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"dk100105.dbf"});
  EXPECT_EQ(test::readFile(station + "/dk100105.dbf"), QByteArray("book"));
  EXPECT_FALSE(QFileInfo::exists(t.file("x.mem")));
  EXPECT_EQ(QDir(t.path()).entryList(QDir::Files | QDir::NoDotAndDotDot), QStringList{"DK100105.arj"});
}
