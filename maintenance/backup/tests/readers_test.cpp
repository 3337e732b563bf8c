// Archives that add_zip writes must be read by other ZIP programs with their Russian names:
// Python's zipfile told the names are cp866, libarchive's bsdtar, and Info-ZIP unzip.
#include "maintenance/backup/tests/backup_fixture.h"

using namespace orve;
using namespace orve::test;

TEST_F(BackupTest, RussianNamesReadByOtherPrograms) {
  // One Russian name lies at the top and one in a subfolder, so both plain names and names with a
  // path are covered.
  writeFile(dir_.file("db/отчёт.dbf"), QByteArray(5000, 'a'));
  writeFile(dir_.file("db/ispol/Свод.dbf"), "второй");
  QString folder = dir_.file("db/");
  QString archive = dir_.file("out.zip");
  ASSERT_EQ(backup::add_zip(1, folder, archive, {}, {}), backup::ZipResult::Complete) << backup::lastError().toStdString();

  // The 0x800 flag marks a name stored as UTF-8. Printing 0 for it shows that the reader had to
  // use the given cp866, and testzip returns None only when no entry has a bad checksum.
  auto py = runPython(QStringLiteral(
                          "import sys, zipfile\n"
                          "z = zipfile.ZipFile(sys.argv[1], metadata_encoding='cp866')\n"
                          "for i in z.infolist():\n"
                          "    print(i.filename, i.flag_bits & 0x800)\n"
                          "print(z.testzip())\n"),
                      {archive});
  ASSERT_EQ(py.exitCode, 0) << py.err.toStdString();
  // The subfolder has an entry of its own, ahead of the file in it.
  EXPECT_EQ(py.out, QStringLiteral("ispol/ 0\nispol/Свод.dbf 0\nотчёт.dbf 0\nNone\n"));

  auto tar = runProgram(QStringLiteral("bsdtar"),
                        {QStringLiteral("--options"), QStringLiteral("hdrcharset=CP866"), QStringLiteral("-tf"), archive});
  ASSERT_EQ(tar.exitCode, 0) << tar.err.toStdString();
  // Only the presence of the two names is checked, not their order or the folder entry.
  QStringList listed = tar.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  EXPECT_TRUE(listed.contains(QStringLiteral("ispol/Свод.dbf"))) << tar.out.toStdString();
  EXPECT_TRUE(listed.contains(QStringLiteral("отчёт.dbf"))) << tar.out.toStdString();

  // The -t option unpacks the entries in memory and compares checksums, so this tests the data and
  // not the names.
  auto unzip = runProgram(QStringLiteral("unzip"), {QStringLiteral("-t"), archive});
  EXPECT_EQ(unzip.exitCode, 0) << unzip.out.toStdString() << unzip.err.toStdString();
}
