/*
 * Runs floppySplit and add_zip against a plain folder that setDrive maps to drive A:, so parts,
 * batch file and unpacker can be read back as ordinary files. A test queues its answers in ui_
 * first, then makes the call, then compares the folders floppy and tmp and the recorded questions
 * with what is expected. The hooks supply the free space and the program folder where a test needs
 * its own values.
 */
#include "maintenance/backup/tests/backup_fixture.h"
#include "platform/core/codepage.h"
#include "platform/core/paths.h"
#include "platform/dbf/dbf.h"

#include <QDir>
#include <QFileInfo>

using namespace orve;
using namespace orve::test;
using backup::ZipResult;

namespace {

class FloppyTest : public BackupTest {
 protected:
  // The base SetUp comes first and the folder is made before A: is mapped to it. TearDown unmaps
  // the drive, so a later test does not inherit a path into this test's folder.
  void SetUp() override {
    BackupTest::SetUp();
    QDir().mkpath(dir_.file("floppy"));
    QDir().mkpath(dir_.file("tmp"));
    paths::setDrive('A', dir_.file("floppy"));
  }
  void TearDown() override {
    paths::setDrive('A', QString());
    BackupTest::TearDown();
  }
  // A "temporary archive" of `size` bytes, distinct byte patterns per part.
  QString archiveOf(qint64 size) {
    QByteArray data(static_cast<int>(size), '\0');
    // The value changes every 1000 bytes and repeats after 251000, which does not divide the part
    // size. With parts of 1400000 bytes the three parts start with 0, 145 (1400 % 251) and 39
    // (2800 % 251), so parts joined in the wrong order would not equal whole_.
    for (qint64 i = 0; i < size; ++i) data[static_cast<int>(i)] = char(i / 1000 % 251);
    writeFile(dir_.file("tmp/orveAB12.zip"), data);
    whole_ = data;
    return dir_.file("tmp/orveAB12.zip");
  }
  // Set by archiveOf and kept as the expected result of joining the parts.
  QByteArray whole_;
};

// Splitting text that ends in a line break leaves an empty last element, which removeLast drops:
// "a\r\nb\r\n" gives "a", "b". An empty line at the start of the batch file stays in the list.
QStringList batLines(const QString& path) {
  QString text = decode(CodePage::Cp866, readFile(path));
  EXPECT_TRUE(text.endsWith("\r\n"));
  QStringList lines = text.split("\r\n");
  lines.removeLast();
  return lines;
}

}  // namespace

TEST_F(FloppyTest, ThreeDisksAndTheBatchThatJoinsThem) {
  ui_.answer(ui::Answer::Yes);
  ASSERT_EQ(backup::floppySplit(archiveOf(3000000), "A:\\backup.zip"), ZipResult::Complete);
  // 3000000 bytes are cut as 1400000 + 1400000 + 200000; only the last part may be shorter.
  EXPECT_EQ(QFileInfo(dir_.file("floppy/backup.001")).size(), 1400000);
  EXPECT_EQ(QFileInfo(dir_.file("floppy/backup.002")).size(), 1400000);
  EXPECT_EQ(QFileInfo(dir_.file("floppy/backup.003")).size(), 200000);
  EXPECT_EQ(readFile(dir_.file("floppy/backup.001")) + readFile(dir_.file("floppy/backup.002")) +
                readFile(dir_.file("floppy/backup.003")),
            whole_);
  // The leading empty line and the space after the last backup.zip belong to the expected text.
  EXPECT_EQ(batLines(dir_.file("floppy/Распаковать.bat")),
            (QStringList{"", "copy /b backup.001+backup.002+backup.003 backup.zip", "pkunzip -e -o -d backup.zip "}));
  EXPECT_FALSE(QFileInfo::exists(dir_.file("floppy/pkunzip.exe")));  // the installation carries none
  // The parts went to the diskette; the whole archive stays in the temporary folder.
  EXPECT_EQ(QDir(dir_.file("tmp")).entryList(QDir::Files), QStringList{"orveAB12.zip"});

  // One question covers all three parts here, because they go into the same folder and it has room
  // for them.
  ASSERT_EQ(ui_.questions().size(), 1u);
  const ui::Shown q = ui_.questions()[0];
  EXPECT_EQ(q.text, QStringLiteral("Подготовлен архив из 3 дисков ") + "\n" +
                        QStringLiteral("Вставьте чистую дискету в дисковод и нажмите <ДА>!"));
  EXPECT_EQ(q.title, QStringLiteral("Внимание!"));
  EXPECT_EQ(q.buttons, ui::Buttons::YesNo);
  EXPECT_EQ(q.preselected, ui::Answer::No);
}

TEST_F(FloppyTest, OneDiskWithoutPlus) {
  ui_.answer(ui::Answer::Yes);
  // Exactly one part's worth of bytes must not produce an empty second part. The extension .ZIP is
  // also replaced as a whole, and the batch file names the joined archive in lower case.
  ASSERT_EQ(backup::floppySplit(archiveOf(1400000), "A:\\base.ZIP"), ZipResult::Complete);
  EXPECT_EQ(QFileInfo(dir_.file("floppy/base.001")).size(), 1400000);
  EXPECT_FALSE(QFileInfo::exists(dir_.file("floppy/base.002")));
  EXPECT_EQ(batLines(dir_.file("floppy/Распаковать.bat")),
            (QStringList{"", "copy /b base.001 base.zip", "pkunzip -e -o -d base.zip "}));
}

TEST_F(FloppyTest, NoLeavesThePartsInTheTemporaryFolder) {
  ui_.answer(ui::Answer::No);
  EXPECT_EQ(backup::floppySplit(archiveOf(3000000), "A:\\backup.zip"), ZipResult::Stopped);
  // After No the parts remain under the temporary archive's name, not the name asked for on A:,
  // and the whole archive remains beside them. entryList sorts by name, so the order can be
  // compared.
  EXPECT_EQ(QDir(dir_.file("tmp")).entryList(QDir::Files),
            (QStringList{"orveAB12.001", "orveAB12.002", "orveAB12.003", "orveAB12.zip"}));
  EXPECT_FALSE(QFileInfo::exists(dir_.file("floppy/backup.001")));
}

TEST_F(FloppyTest, AddZipToDriveABuildsInTheTemporaryFolder) {
  makeDatabase(dir_.file("db"));
  ui_.answer(ui::Answer::Yes);
  // archive is a variable because add_zip changes it: it goes in as a path on A: and comes back as
  // the path of the archive built in the temporary folder.
  QString folder = dir_.file("db/"), archive = "A:\\copy";
  ASSERT_EQ(backup::add_zip(1, folder, archive, {}, {}), ZipResult::Complete);
  EXPECT_TRUE(archive.startsWith(QDir::tempPath())) << archive.toStdString();
  EXPECT_TRUE(archive.endsWith(".zip"));
  // The archive is far smaller than one part, so the first part equals it byte for byte.
  EXPECT_EQ(readFile(dir_.file("floppy/copy.001")), readFile(archive));
  // add_zip leaves the built archive in the system's temporary folder, so the test removes it
  // itself.
  QFile::remove(archive);

  // With the drive unmapped the same call must fail with a message.
  paths::setDrive('A', QString());
  QString again = "A:\\copy.zip";
  EXPECT_EQ(backup::add_zip(1, folder, again, {}, {}), ZipResult::Failed);
  EXPECT_EQ(ui_.questions().back().text, QStringLiteral("Дисковод A: не назначен."));
}

TEST_F(FloppyTest, AFullDisketteAsksForAnother) {
  // Counts the free space queries. Query 1 admits part 1, query 2 reports 1000 bytes for part 2
  // and raises the second question, query 3 repeats the check for part 2 after Yes, and query 4
  // admits part 3. The hook refers to this local, so it is valid only during this test.
  int asked = 0;
  // The second part finds the diskette full once; the user puts in another one.
  backup::hooks().freeSpace = [&](const QString&) -> qint64 { return ++asked == 2 ? 1000 : 10'000'000; };
  ui_.answer(ui::Answer::Yes).answer(ui::Answer::Yes);
  ASSERT_EQ(backup::floppySplit(archiveOf(3000000), "A:\\backup.zip"), ZipResult::Complete);
  ASSERT_EQ(ui_.questions().size(), 2u);
  ui::Shown q = ui_.questions()[1];
  EXPECT_EQ(q.text, QStringLiteral("Диск№2 из 3") + "\n" +
                        QStringLiteral("Недостаточно места на диске, вставьте другой диск и дажмите <ДА>!"));
  EXPECT_EQ(q.title, QStringLiteral("Внимание!"));
  EXPECT_EQ(q.preselected, ui::Answer::No);
  EXPECT_EQ(QFileInfo(dir_.file("floppy/backup.002")).size(), 1400000);

  // No to it ends the copying: the part stays in the temporary folder.
  asked = 0;
  ui_.clear();
  ui_.answer(ui::Answer::Yes).answer(ui::Answer::No);
  EXPECT_EQ(backup::floppySplit(archiveOf(3000000), "A:\\second.zip"), ZipResult::Stopped);
  EXPECT_TRUE(QFileInfo::exists(dir_.file("floppy/second.001")));
  EXPECT_FALSE(QFileInfo::exists(dir_.file("floppy/second.002")));
  EXPECT_TRUE(QFileInfo::exists(dir_.file("tmp/orveAB12.002")));
}

TEST_F(FloppyTest, TheInstallationsUnpackerGoesBesideTheParts) {
  // The length is given because the data contains zero bytes; without it the array would end at
  // the first one, after three bytes.
  QByteArray exe("MZ\x90\x00\x03\x00\x00\x00\x04\x00\xff\xff", 12);
  {
    DbfField body{"body", 'M', 4, 0, 0x04};
    // The table object ends with this block, so the table is no longer open here when floppySplit
    // takes the unpacker from it.
    auto t = DbfTable::create(dir_.file("pkunzip.dbf"), {body});
    DbfRecord r = t->blank();
    r.set("body", Value::blob(exe));
    t->append(r);
  }
  backup::hooks().programFolder = dir_.path();
  ui_.answer(ui::Answer::Yes);
  ASSERT_EQ(backup::floppySplit(archiveOf(1000), "A:\\b.zip"), ZipResult::Complete);
  EXPECT_EQ(readFile(dir_.file("floppy/pkunzip.exe")), exe);
}
