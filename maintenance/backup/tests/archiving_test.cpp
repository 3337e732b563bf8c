/*
 * Runs add_zip, zip_one, ext_zip and zipcopy on real folders built under the fixture's temporary
 * folder and checks what ends up on disk. Archives are read back through entryNames or cls_zip,
 * and in two tests by Info-ZIP's unzip, so a foreign reader judges the format too. Expected lists
 * follow archive order, which here is name order with a folder's entry ahead of its contents.
 * Folder and archive are passed as variables because the routines complete them in place. The
 * scripted ui_ supplies the dialog answers and records what was shown.
 */
#include "maintenance/backup/tests/backup_fixture.h"
#include "maintenance/zip/cls_zip.h"
#include "platform/core/paths.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

using namespace orve;
using namespace orve::test;
using backup::ZipResult;

namespace {

// The folders and extensions on disk are in lower case, so filtering with these lists works only
// while names are compared without regard to case.
const QStringList kDirs{"PLATPOR", "ISPOL"};
const QStringList kExts{"DBC", "DCX", "DCT", "DBF", "FPT", "CDX", "MEM"};

// Relative path → contents of every file, and folders marked with a trailing "/".
std::map<QString, QByteArray> snapshot(const QString& dir) {
  // The map sorts its keys, so two snapshots compare equal whatever order the iterator walks the
  // folders in.
  std::map<QString, QByteArray> out;
  QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    it.next();
    QString rel = QDir(dir).relativeFilePath(it.filePath());
    // A folder gets a key of its own, so an empty one that was lost also makes two snapshots
    // differ.
    if (it.fileInfo().isDir()) out[rel + "/"] = QByteArray();
    else out[rel] = readFile(it.filePath());
  }
  return out;
}

}  // namespace

// The folder filter applies directly under the archived folder, the extension filter at every
// depth: nvers and Copy drop out by folder, report.xls and ispol/a.xls by extension, while
// ispol/ARCH comes along although ARCH is not in the list.
TEST_F(BackupTest, FiltersTakeTheDatabaseAndLeaveTheRest) {
  makeDatabase(dir_.file("db"));
  QString folder = dir_.file("db/");
  QString archive = dir_.file("filtered");
  ASSERT_EQ(backup::add_zip(1, folder, archive, {"platpor", "ispol"}, {"dbc", "dcx", "dct", "dbf", "fpt", "cdx", "mem"}),
            ZipResult::Complete);
  // The completed name comes back in the argument: "filtered" gained ".ZIP", whereas "all.Zip"
  // below already ends in .zip, case ignored, and stays as it is.
  EXPECT_EQ(archive, dir_.file("filtered.ZIP"));
  // Folders separated and closed by "/", as the ZIP format names them.
  EXPECT_EQ(entryNames(archive), (QStringList{"budget.dbc", "budget.dct", "budget.dcx", "ispol/", "ispol/ARCH/",
                                              "ispol/ARCH/x.dbf", "ispol/kg00.dbf", "platpor/", "platpor/p.dbf",
                                              "stust.mem", "td01.cdx", "td01.dbf"}));

  // With an empty folder filter every file is taken, whatever the extension filter says.
  QString all = dir_.file("all.Zip");
  ASSERT_EQ(backup::add_zip(1, folder, all, {}, kExts), ZipResult::Complete);
  EXPECT_EQ(all, dir_.file("all.Zip"));
  QStringList names = entryNames(all);
  for (const char* n : {"nvers/tsp2V.dbf", "Copy/old.dbf", "ispol/a.xls", "report.xls", "ispol/ARCH/x.dbf"})
    EXPECT_TRUE(names.contains(QString::fromUtf8(n))) << n;
  // The 13 files of makeDatabase plus one entry for each of its 5 folders: ispol, ispol/ARCH,
  // platpor, nvers and Copy.
  EXPECT_EQ(names.size(), 18);
}

// The daily copy unpacked by Info-ZIP's unzip is the database folder again, sub-folders and
// all: its entries name folders with "/", which other unzip programs take as folders.
TEST_F(BackupTest, DailyCopyUnzippedByInfoZipIsTheDatabaseFolder) {
  const QString db = dir_.file("F2026");
  // Each file laid down here has to be one the daily backup takes, because the whole folder is
  // compared with the unpacked one.
  writeFile(db + "/budget.dbc", QByteArray(3000, 'c'));
  writeFile(db + "/td01.dbf", QByteArray(70000, 't'));
  writeFile(db + "/td01.cdx", "cdx");
  writeFile(db + "/stust.mem", "mem");
  writeFile(db + "/ispol/kg00.dbf", "kg00");
  writeFile(db + "/ispol/ARCH/x.dbf", "x");
  writeFile(db + "/platpor/p.dbf", "p");
  QDir().mkpath(db + "/ispol/empty");
  // Taken before the backup: zipcopy puts its archive into Copy inside this same folder, so a
  // later snapshot would hold entries the unpacked tree lacks.
  const auto before = snapshot(db);
  backup::CopyState state;
  state.puth = db + "\\";
  state.grptbc = state.puth + "budget.dbc";
  ASSERT_EQ(backup::zipcopy(state), backup::CopyResult::Written);
  const QString out = dir_.file("restored");
  auto unzip = runProgram(QStringLiteral("unzip"), {QStringLiteral("-q"), db + "/Copy/vdbf1.zip", QStringLiteral("-d"), out});
  ASSERT_EQ(unzip.exitCode, 0) << unzip.out.toStdString() << unzip.err.toStdString();
  EXPECT_EQ(snapshot(out), before);
}

TEST_F(BackupTest, LinksToFilesOutsideTheInstallationAreLeftOut) {
  TempDir elsewhere;
  writeFile(elsewhere.file("secret.txt"), "secret");
  writeFile(dir_.file("db/td01.dbf"), "td");
  ASSERT_TRUE(QFile::link(elsewhere.file("secret.txt"), dir_.file("db/leak.dbf")));
  ASSERT_TRUE(QFile::link(dir_.file("db/td01.dbf"), dir_.file("db/same.dbf")));
  // With dir_ as the root, the target of same.dbf lies inside it and that of leak.dbf, in a second
  // temporary folder, outside. Both are links, so the place of the target decides, not the link
  // itself.
  paths::setInstallRoot(dir_.path());
  QString folder = dir_.file("db/"), archive = dir_.file("a.zip");
  ASSERT_EQ(backup::add_zip(1, folder, archive, {}, {}), ZipResult::Complete);
  paths::setInstallRoot(QString());
  EXPECT_EQ(entryNames(archive), (QStringList{"same.dbf", "td01.dbf"}));
}

TEST_F(BackupTest, EntriesCarryDatesAndDosAttributes) {
  writeFile(dir_.file("db/ispol/kg00.dbf"), "kg");
  writeFile(dir_.file("db/ro.dbf"), "ro");
  QFile::setPermissions(dir_.file("db/ro.dbf"), QFileDevice::ReadOwner | QFileDevice::ReadGroup);
  writeFile(dir_.file("db/.hidden.dbf"), "h");
  // ZIP entries keep DOS times in steps of two seconds; an even second such as 16 comes back
  // unchanged, an odd one would not.
  QDateTime when(QDate(2019, 11, 12), QTime(13, 14, 16));
  setModified(dir_.file("db/ispol/kg00.dbf"), when);
  // Set after the file inside was created, since creating a file in a folder renews the folder's
  // own modification time.
  setModified(dir_.file("db/ispol"), when);
  QString folder = dir_.file("db/"), archive = dir_.file("a.zip");
  ASSERT_EQ(backup::add_zip(1, folder, archive, {}, {}), ZipResult::Complete);
  zip::cls_zip z;
  ASSERT_TRUE(z.zip_list(archive));
  std::map<QString, int> attrs;
  for (const zip::ZipRow& r : z.azip) attrs[r.name] = r.attributes;
  // DOS attribute bits: 32 archive, 16 directory, 1 read-only, hence 33 for ro.dbf. The leading
  // dot of .hidden.dbf does not set the hidden bit, 2.
  EXPECT_EQ(attrs, (std::map<QString, int>{{".hidden.dbf", 32}, {"ispol/", 16}, {"ispol/kg00.dbf", 32}, {"ro.dbf", 33}}));
  for (const zip::ZipRow& r : z.azip) {
    if (!r.name.startsWith("ispol")) continue;
    EXPECT_EQ(r.date, when.date()) << r.name.toStdString();
    EXPECT_EQ(r.time, QStringLiteral("13:14:16")) << r.name.toStdString();
  }
}

TEST_F(BackupTest, ExtractGivesTheTreeBackByteForByte) {
  makeDatabase(dir_.file("db"));
  QByteArray big;
  // The values run 0, 131, 11, ... and repeat every 251 bytes. As 251 does not divide a power of
  // two, a lost or swapped block shows: dropping 65536 bytes shifts the pattern by 25 places.
  for (int i = 0; i < 300000; ++i) big += char(i * 131 % 251);
  writeFile(dir_.file("db/ispol/Свод отчёт.dbf"), big);
  writeFile(dir_.file("db/empty.dbf"), "");
  // Holds no file, so it comes back only if the archive has an entry for the folder itself.
  QDir().mkpath(dir_.file("db/platpor/пусто"));
  QString folder = dir_.file("db/"), archive = dir_.file("full.zip");
  ASSERT_EQ(backup::add_zip(1, folder, archive, {}, {}), ZipResult::Complete);
  QString out = dir_.file("out");
  ASSERT_TRUE(QDir().mkpath(out));
  ASSERT_TRUE(backup::ext_zip(archive, out)) << backup::lastError().toStdString();
  EXPECT_EQ(snapshot(out), snapshot(dir_.file("db")));
}

TEST_F(BackupTest, EscKeepsAReadableArchiveOfWhatWasAdded) {
  makeDatabase(dir_.file("db"));
  EscAfter view(2);
  backup::hooks().progressWindow = [&] {
    // The hook has to hand over ownership of a window, while the test still reads `view` after
    // add_zip has finished. This wrapper can be destroyed by its owner and only forwards to the
    // local object.
    struct Borrowed : zip::ZipProgressView {
      EscAfter& v;
      explicit Borrowed(EscAfter& e) : v(e) {}
      void setText(const QString& t) override { v.setText(t); }
      void say(qint64 d, qint64 t) override { v.say(d, t); }
      bool stopRequested() override { return v.stopRequested(); }
    };
    return std::unique_ptr<zip::ZipProgressView>(new Borrowed(view));
  };
  QString folder = dir_.file("db/"), archive = dir_.file("part.zip");
  EXPECT_EQ(backup::add_zip(1, folder, archive, kDirs, kExts), ZipResult::Stopped);
  // The second asking answers yes and two entries remain, so the file at which the stop came is in
  // the archive whole.
  EXPECT_EQ(entryNames(archive), (QStringList{"budget.dbc", "budget.dct"}));
  auto unzip = runProgram("unzip", {"-t", archive});
  EXPECT_EQ(unzip.exitCode, 0) << unzip.out.toStdString();
  // The bar counts against every file of the tree, filtered or not.
  EXPECT_EQ(view.last.second, 3000 + 3 + 3 + 70000 + 3 + 3 + 3 + 4 + 8 + 1 + 1 + 1 + 1);
  // The last announced file is also the last one added: budget.dcx, next in order, was never
  // started.
  EXPECT_EQ(view.texts.last(), QStringLiteral("Добавление в архив файла: budget.dct"));
}

TEST_F(BackupTest, AFailedWriteLeavesTheOldArchive) {
  writeFile(dir_.file("db/a.dbf"), "a");
  ASSERT_TRUE(QFile::link(QStringLiteral("/proc/self/mem"), dir_.file("db/b.dbf")));  // every read fails
  // Not a ZIP at all, so the later comparison can succeed only if the file was left untouched.
  writeFile(dir_.file("old.zip"), "previous archive");
  QString folder = dir_.file("db/"), archive = dir_.file("old.zip");
  EXPECT_EQ(backup::add_zip(1, folder, archive, {}, {}), ZipResult::Failed);
  EXPECT_EQ(readFile(dir_.file("old.zip")), "previous archive");
  EXPECT_TRUE(backup::lastError().contains("b.dbf")) << backup::lastError().toStdString();
  // Hidden files are listed too, so a temporary archive left behind by the failed write would show
  // up here.
  EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"old.zip"});
}

TEST_F(BackupTest, DialogsAskForMissingArguments) {
  makeDatabase(dir_.file("db"));
  // Replies are used up in the order of the dialogs: first the folder, then the archive.
  ui_.reply(dir_.file("db/")).reply(dir_.file("asked"));
  QString folder, archive;
  ASSERT_EQ(backup::add_zip(1, folder, archive, kDirs, kExts), ZipResult::Complete);
  EXPECT_EQ(archive, dir_.file("asked.ZIP"));
  ASSERT_GE(ui_.shown().size(), 2u);
  EXPECT_EQ(ui_.shown()[0].title, QStringLiteral("Добавить в архив директорию"));
  EXPECT_EQ(ui_.shown()[1].title, QStringLiteral("Сохранить архив как.."));

  // Cancelling the folder dialog counts as Stopped, not Failed, and no archive is created.
  ui_.cancel();
  QString none, target = dir_.file("x.zip");
  EXPECT_EQ(backup::add_zip(1, none, target, {}, {}), ZipResult::Stopped);
  EXPECT_FALSE(QFileInfo::exists(target));

  // Forgets the earlier dialogs, so that shown()[0] below is the one ext_zip opens.
  ui_.clear();
  ui_.cancel();
  QString noArchive, into = dir_.file("into");
  EXPECT_FALSE(backup::ext_zip(noArchive, into));
  EXPECT_EQ(ui_.shown()[0].title, QStringLiteral("Выбор архива для распаковки.."));
}

TEST_F(BackupTest, ZipOnePutsOneFileByItsName) {
  writeFile(dir_.file("src/one.dbf"), "1");
  writeFile(dir_.file("src/two.dbf"), "2");
  ASSERT_TRUE(backup::zip_one(dir_.file("src/one.dbf"), dir_.file("z.zip")));
  // The archive exists by now: the second call adds to it instead of starting anew, and entries
  // carry the bare file name without src/.
  ASSERT_TRUE(backup::zip_one(dir_.file("src/two.dbf"), dir_.file("z.zip")));
  EXPECT_EQ(entryNames(dir_.file("z.zip")), (QStringList{"one.dbf", "two.dbf"}));
  EXPECT_FALSE(backup::zip_one(dir_.file("src/none.dbf"), dir_.file("z.zip")));
  EXPECT_EQ(entryNames(dir_.file("z.zip")), (QStringList{"one.dbf", "two.dbf"}));
  EXPECT_EQ(ui_.questions().size(), 1u);  // the stop box naming the missing file
}

TEST_F(BackupTest, ExtractOfADamagedArchiveSaysSo) {
  // Begins with the signature of a local file header, so those four bytes alone must not be enough
  // to accept the archive.
  writeFile(dir_.file("bad.zip"), "PK\x03\x04 not really");
  QString archive = dir_.file("bad.zip"), out = dir_.file("out");
  EXPECT_FALSE(backup::ext_zip(archive, out));
  ASSERT_EQ(ui_.questions().size(), 1u);
  EXPECT_EQ(ui_.questions()[0].text, QStringLiteral("Файл ") + archive + "\n" + QStringLiteral("не является ZIP-файлом, или поврежден."));
  EXPECT_EQ(ui_.questions()[0].title, QStringLiteral("cls_zip"));
}
