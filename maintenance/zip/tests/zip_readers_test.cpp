// Archives written by the component must be read by other ZIP programs with their Russian
// names: Python's zipfile told the names are cp866, libarchive's bsdtar, and Info-ZIP unzip.
#include "maintenance/zip/cls_zip.h"
#include "platform/testsupport/testsupport.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace orve;
using namespace orve::zip;

namespace {

// The folder is made first because QFile does not create missing parents. The file is closed when
// `f` goes out of scope, so its data is complete before an entry reads it. A failed ASSERT here
// ends this helper, not the test that called it.
void writeFile(const QString& path, const QByteArray& data) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(data);
}

}  // namespace

TEST(ZipReaders, RussianNamesReadByOtherPrograms) {
  test::TempDir dir;
  writeFile(dir.file("src/a.dbf"), QByteArray(5000, 'a'));
  writeFile(dir.file("src/b.dbf"), "второй");
  QString archive = dir.file("out.zip");
  cls_zip z;
  ASSERT_TRUE(z.zipopen(archive));
  // ZIP keeps times in steps of two seconds: 10 seconds come back as 10, where 11 would not come
  // back as 11.
  QDateTime when(QDate(2024, 5, 6), QTime(7, 8, 10));
  ASSERT_TRUE(z.addEntry(QStringLiteral("отчёт.dbf"), dir.file("src/a.dbf"), {when, 32}));
  ASSERT_TRUE(z.addEntry(QStringLiteral("ispol"), QString(), {when, 16}));
  ASSERT_TRUE(z.addEntry(QStringLiteral("ispol\\Свод.dbf"), dir.file("src/b.dbf"), {when, 32}));
  ASSERT_TRUE(z.zipclose());

  // Bit 0x800 of the flags marks a UTF-8 name, so the 0 expected in each line shows it clear.
  // testzip() reads the entries against their checksums and returns None when all agree.
  auto py = test::runPython(QStringLiteral(
      "import sys, zipfile\n"
      "z = zipfile.ZipFile(sys.argv[1], metadata_encoding='cp866')\n"
      "for i in z.infolist():\n"
      "    print(i.filename, i.flag_bits & 0x800, i.external_attr & 0xFFFF, i.date_time)\n"
      "print(z.testzip())\n"), {archive});
  ASSERT_EQ(py.exitCode, 0) << py.err.toStdString();
  EXPECT_EQ(py.out, QStringLiteral("отчёт.dbf 0 32 (2024, 5, 6, 7, 8, 10)\n"
                                   "ispol 0 16 (2024, 5, 6, 7, 8, 10)\n"
                                   "ispol\\Свод.dbf 0 32 (2024, 5, 6, 7, 8, 10)\n"
                                   "None\n"));

  auto tar = test::runProgram(QStringLiteral("bsdtar"), {QStringLiteral("--options"), QStringLiteral("hdrcharset=CP866"),
                                                         QStringLiteral("-tf"), archive});
  ASSERT_EQ(tar.exitCode, 0) << tar.err.toStdString();
  // bsdtar gives the name with "/" where Python keeps the backslash passed to addEntry. Looking
  // for whole lines leaves the order of the list open.
  EXPECT_TRUE(tar.out.split(QLatin1Char('\n')).contains(QStringLiteral("ispol/Свод.dbf"))) << tar.out.toStdString();
  EXPECT_TRUE(tar.out.split(QLatin1Char('\n')).contains(QStringLiteral("отчёт.dbf"))) << tar.out.toStdString();

  auto unzip = test::runProgram(QStringLiteral("unzip"), {QStringLiteral("-t"), archive});
  EXPECT_EQ(unzip.exitCode, 0) << unzip.out.toStdString() << unzip.err.toStdString();
}
