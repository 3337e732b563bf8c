/*
 * Builds the surroundings the backup tests share: sample folders, a child process that locks a
 * file, and the replaced hooks. The hooks are one object for the whole process, so SetUp and
 * TearDown bracket each test. Holder needs a Python interpreter and Linux open-file-description
 * locks.
 */
#include "maintenance/backup/tests/backup_fixture.h"

#include "maintenance/zip/cls_zip.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace orve::test {


// ASSERT_TRUE leaves only this helper, not the calling test, which goes on with the failure
// recorded.
void setModified(const QString& path, const QDateTime& when) { ASSERT_TRUE(zip::setModified(path, when)); }

QStringList entryNames(const QString& archive) {
  zip::cls_zip z;
  z.zip_list(archive);
  QStringList out;
  for (const zip::ZipRow& r : z.azip) out << r.name;
  return out;
}

// The tests count on these names and sizes: another file or length changes the 18 entries and the
// progress total of 73031 bytes they expect.
void makeDatabase(const QString& dir) {
  writeFile(dir + "/budget.dbc", QByteArray(3000, 'c'));
  writeFile(dir + "/budget.dct", "dct");
  writeFile(dir + "/budget.dcx", "dcx");
  writeFile(dir + "/td01.dbf", QByteArray(70000, 't'));
  writeFile(dir + "/td01.cdx", "cdx");
  writeFile(dir + "/stust.mem", "mem");
  writeFile(dir + "/report.xls", "xls");
  writeFile(dir + "/ispol/kg00.dbf", "kg00");
  writeFile(dir + "/ispol/a.xls", "workbook");
  writeFile(dir + "/ispol/ARCH/x.dbf", "x");
  writeFile(dir + "/platpor/p.dbf", "p");
  writeFile(dir + "/nvers/tsp2V.dbf", "v");
  writeFile(dir + "/Copy/old.dbf", "o");
}

// The child write-locks one byte at 0x7FFFFFFE, which may lie far past the end of the file, and
// then blocks on its input. Waiting for "locked" ensures the lock is in place before the test goes
// on.
Holder::Holder(const QString& realPath) {
  p_.start(python(), {QStringLiteral("-c"), QStringLiteral(
                          "import fcntl, os, struct, sys\n"
                          "fd = os.open(sys.argv[1], os.O_RDWR)\n"
                          "fcntl.fcntl(fd, fcntl.F_OFD_SETLK, struct.pack('hhqqi4x', fcntl.F_WRLCK, 0, 0x7FFFFFFE, 1, 0))\n"
                          "print('locked', flush=True)\n"
                          "sys.stdin.read()\n"),
                      realPath});
  EXPECT_TRUE(p_.waitForStarted(10000));
  EXPECT_TRUE(p_.waitForReadyRead(10000));
  EXPECT_EQ(p_.readLine().trimmed(), QByteArray("locked")) << p_.readAllStandardError().toStdString();
}

// Closing the pipe ends the child's read; it exits and the lock goes with its descriptor.
Holder::~Holder() {
  p_.closeWriteChannel();
  if (!p_.waitForFinished(10000)) p_.kill();
}

void BackupTest::SetUp() {
  scope_ = std::make_unique<ui::ScopedInteraction>(ui_);
  backup::hooks().progressWindow = [] { return std::unique_ptr<zip::ZipProgressView>(); };
  backup::hooks().programFolder.clear();
  saved_ = backup::hooks().freeSpace;
  backup::hooks().closeAll = [] {};
}

void BackupTest::TearDown() {
  // A test's own hook may refer to locals of its body, so it must not outlive the test.
  backup::hooks().progressWindow = nullptr;
  backup::hooks().freeSpace = saved_;
  scope_.reset();
}

}  // namespace orve::test
