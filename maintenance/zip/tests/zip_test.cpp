/*
 * Checks unpacking, writing, listing and progress reports of the ZIP component on real archives in
 * temporary folders. The archives come from the component's own writer (makeArchive), from bytes
 * laid out by hand where the unpacked size matters (blankArchive), or from Python's zipfile where
 * another program's names or attributes are needed. A test then unpacks or lists the archive and
 * compares the folder, through tree and readFile, and the text of lastMessage. Some tests use one
 * cls_zip for several calls on purpose, since the total of a listing stays in it and becomes the
 * total of the next unpacking's progress.
 */
#include "maintenance/zip/cls_zip.h"
#include "maintenance/zip/zip_window.h"
#include "platform/testsupport/testsupport.h"
#include "platform/zip/archive.h"

#include <QProcess>
#include <QDir>
#include <QElapsedTimer>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QCoreApplication>
#include <gtest/gtest.h>
#include <zlib.h>

using namespace orve;
using namespace orve::zip;

namespace {

// The line break that the component's messages put between the archive's path and the rest of the
// text.
const QString kBr = QStringLiteral("\n");

using test::readFile;
using test::writeFile;

// One entry to be written. A folder's `data` is ignored. The default time has even seconds, which
// the two-second steps of ZIP times keep exactly.
struct Item {
  QString name;
  QByteArray data;
  bool folder = false;
  QDateTime when = QDateTime(QDate(2020, 1, 2), QTime(3, 4, 6));
};

// Writes an archive of the items with the component's own writer (any name, as other
// programs might have stored it).
void makeArchive(const QString& archive, const std::vector<Item>& items) {
  // The sources lie in a folder of their own, so the archive's folder gets nothing but the archive
  // and can be compared whole with tree().
  test::TempDir src;
  cls_zip z;
  ASSERT_TRUE(z.zipopen(archive));
  int n = 0;
  for (const Item& it : items) {
    QString file;
    if (!it.folder) {
      // The source is named by a number, not by the item: a name such as "C:\data\a.dbf" need only
      // be valid inside the archive.
      file = src.file(QString::number(n++));
      writeFile(file, it.data);
    }
    ASSERT_TRUE(z.addEntry(it.name, file, {it.when, it.folder ? 16u : 32u}));
  }
  ASSERT_TRUE(z.zipclose());
}

// An archive of entries each holding `megabytes` of blanks, built as other programs would have
// packed them, quickly: every megabyte is deflated once, closed by a full flush so that the
// next one starts afresh, and the same bytes stand for every megabyte of every entry.
QByteArray blankArchive(const std::vector<std::pair<QString, int>>& entries) {
  const QByteArray mb(1 << 20, ' ');
  QByteArray packed(1 << 20, '\0');
  z_stream zs{};
  // Negative window bits give a raw deflate stream without the zlib header and trailer, which is
  // the form ZIP entries hold.
  deflateInit2(&zs, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(mb.constData()));
  zs.avail_in = uInt(mb.size());
  zs.next_out = reinterpret_cast<Bytef*>(packed.data());
  zs.avail_out = uInt(packed.size());
  // One call is enough: a megabyte of blanks packs to about a kilobyte, far less than the output
  // buffer. The full flush ends on a byte boundary and forgets the earlier data, so copies of
  // these bytes can be joined into one valid stream.
  deflate(&zs, Z_FULL_FLUSH);
  packed.resize(qsizetype(zs.total_out));
  deflateEnd(&zs);
  // The flushed blocks are not marked as final, so without these two bytes the joined stream would
  // have no end.
  const QByteArray last("\x03\x00", 2);  // the empty final block
  // Appends the low `bytes` bytes of `v`, lowest first, as ZIP stores its numbers: 0x04034b50 in 4
  // bytes becomes 50 4B 03 04. Higher bytes are dropped, so sizes and offsets here must stay below
  // 4 GB.
  auto le = [](QByteArray& b, quint64 v, int bytes) {
    for (int i = 0; i < bytes; ++i) b.append(char((v >> (8 * i)) & 0xFF));
  };
  QByteArray out, central;
  for (const auto& [name, megabytes] : entries) {
    // The checksum covers the unpacked data, so it runs over the blanks once for each megabyte,
    // not over the packed bytes.
    uLong crc = crc32(0, nullptr, 0);
    for (int m = 0; m < megabytes; ++m) crc = crc32(crc, reinterpret_cast<const Bytef*>(mb.constData()), uInt(mb.size()));
    // For 1024 megabytes `size` is 1073741824, which still fits the 4-byte field. The 2 added to
    // `csize` are the bytes of `last`.
    const quint64 size = quint64(megabytes) << 20, csize = quint64(packed.size()) * megabytes + 2;
    const QByteArray n = name.toLatin1();
    // Writes either header of an entry, as the two share the fields from the needed version to the
    // extra length. The central one has the version of its maker before them, and the comment
    // length, disk, attributes and the local header's offset after them. The order and widths are
    // those of the ZIP format; one field moved would shift all that follow.
    auto header = [&](QByteArray& b, bool isCentral, quint64 offset) {
      le(b, isCentral ? 0x02014b50 : 0x04034b50, 4);
      if (isCentral) le(b, 20, 2);
      le(b, 20, 2);
      le(b, 0, 2);
      le(b, 8, 2);
      le(b, 0, 4);  // time and date
      le(b, crc, 4);
      le(b, csize, 4);
      le(b, size, 4);
      le(b, quint64(n.size()), 2);
      le(b, 0, 2);
      if (isCentral) {
        le(b, 0, 2);
        le(b, 0, 2);
        le(b, 0, 2);
        le(b, 32, 4);
        le(b, offset, 4);
      }
      b += n;
    };
    // The central header goes first because out.size() is at this moment the offset at which the
    // local header will start. After the next line it would point past it.
    header(central, true, quint64(out.size()));
    header(out, false, 0);
    for (int m = 0; m < megabytes; ++m) out += packed;
    out += last;
  }
  // Taken before `central` is appended: the end record must give the offset where the central
  // directory begins.
  const quint64 at = quint64(out.size());
  out += central;
  le(out, 0x06054b50, 4);
  le(out, 0, 4);
  // The number of entries is written twice, for this disk and for the whole archive. Two bytes
  // each allow up to 65535 entries.
  le(out, entries.size(), 2);
  le(out, entries.size(), 2);
  le(out, quint64(central.size()), 4);
  le(out, at, 4);
  le(out, 0, 2);
  return out;
}

// Every file and folder below `dir`, relative, sorted.
QStringList tree(const QString& dir) {
  // Folders end in "/", so a file standing where a folder is expected shows up as a difference.
  // Hidden entries are included, so a leftover with a dot name would be seen. A missing `dir`
  // gives an empty list, the same as an empty one.
  QStringList out;
  QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    it.next();
    out << QDir(dir).relativeFilePath(it.filePath()) + (it.fileInfo().isDir() ? QStringLiteral("/") : QString());
  }
  out.sort();
  return out;
}

}  // namespace

TEST(ZipUnpack, NamesLandInTheirFolders) {
  test::TempDir dir;
  QString archive = dir.file("a.zip");
  makeArchive(archive, {{"C:\\data\\a.dbf", "A"},
                        {"ispol", {}, true},
                        {"ispol\\kg00.dbf", "KG"},
                        {"Empty", {}, true},
                        {"a/b/c.txt", "C"}});
  cls_zip z;
  z.includepath = true;
  ASSERT_TRUE(z.unzip(archive, dir.file("dest"))) << z.lastMessage().toStdString();
  // The drive is dropped and the rest of the path kept: "C:\data\a.dbf" becomes data/a.dbf. The
  // folders a and a/b have no entries of their own and are made for c.txt. The sort puts capitals
  // first, hence "Empty/" at the head.
  EXPECT_EQ(tree(dir.file("dest")), (QStringList{"Empty/", "a/", "a/b/", "a/b/c.txt", "data/", "data/a.dbf",
                                                 "ispol/", "ispol/kg00.dbf"}));
  EXPECT_EQ(readFile(dir.file("dest/ispol/kg00.dbf")), "KG");

  // Without paths every file lands directly in the folder; folder entries write nothing.
  cls_zip flat;
  ASSERT_TRUE(flat.unzip(archive, dir.file("flat")));
  EXPECT_EQ(tree(dir.file("flat")), (QStringList{"a.dbf", "c.txt", "kg00.dbf"}));

  // A "\"-separated name without paths is cut at its last separator too.
  makeArchive(dir.file("b.zip"), {{"a\\b\\c.txt", "C2"}});
  // The folder still holds c.txt with "C" from the first archive, so reading "C2" also shows the
  // replacement.
  ASSERT_TRUE(flat.unzip(dir.file("b.zip"), dir.file("flat")));
  EXPECT_EQ(readFile(dir.file("flat/c.txt")), "C2");
}

TEST(ZipUnpack, FoldersFoundWithoutRegardToCaseAndExistingFilesReplaced) {
  test::TempDir dir;
  writeFile(dir.file("dest/ispol/kg00.dbf"), "old");
  makeArchive(dir.file("a.zip"), {{"ISPOL\\KG00.DBF", "new"}});
  cls_zip z;
  z.includepath = true;
  ASSERT_TRUE(z.unzip(dir.file("a.zip"), dir.file("dest")));
  // On a file system that tells case apart, a lookup by exact name would leave a second folder
  // ISPOL beside this one.
  EXPECT_EQ(tree(dir.file("dest")), (QStringList{"ispol/", "ispol/kg00.dbf"}));
  EXPECT_EQ(readFile(dir.file("dest/ispol/kg00.dbf")), "new");
}

// An update or a restored copy may hold a great many members in one folder: each is looked up
// in the destination, and the folder is listed once for all of them, not once per member. Names
// that differ only in case still land in one file, the last member's data in it.
TEST(ZipUnpack, ManyMembersUnpackInLinearTime) {
  test::TempDir dir;
  const QString archive = dir.file("many.zip");
  // Written by Python's zipfile, as another program would have packed it.
  const auto made = test::runPython(QStringLiteral(
      "import sys, zipfile\n"
      "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
      "    z.writestr('ispol/Same.txt', 'first')\n"
      "    for i in range(100000): z.writestr('ispol/f%d.dbf' % i, str(i))\n"
      "    z.writestr('ISPOL/SAME.TXT', 'second')\n"), {archive});
  ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
  cls_zip z;
  z.includepath = true;
  QElapsedTimer clock;
  clock.start();
  ASSERT_TRUE(z.unzip(archive, dir.file("dest"))) << z.lastMessage().toStdString();
  EXPECT_LT(clock.elapsed(), 150000);  // a listing per member took hours here
  const QStringList names = QDir(dir.file("dest/ispol")).entryList(QDir::Files);
  // f0 to f99999 make 100000 files and the two spellings of Same.txt one more. Had they stayed
  // apart there would be 100002.
  EXPECT_EQ(names.size(), 100001);
  EXPECT_EQ(readFile(dir.file("dest/ispol/f99999.dbf")), "99999");
  EXPECT_EQ(readFile(dir.file("dest/ispol/Same.txt")), "second");
  EXPECT_EQ(QDir(dir.file("dest")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"ispol"});
}

TEST(ZipUnpack, FileInTheWayOfAFolder) {
  test::TempDir dir;
  makeArchive(dir.file("a.zip"), {{"sub/x.txt", "X"}, {"other.txt", "O"}});
  cls_zip z;
  z.includepath = true;

  // An empty file holds nothing to lose, so it gives way to the folder that the entry needs.
  writeFile(dir.file("empty/sub"), "");
  ASSERT_TRUE(z.unzip(dir.file("a.zip"), dir.file("empty")));
  EXPECT_EQ(readFile(dir.file("empty/sub/x.txt")), "X");

  // A file with data stays; its entry is not written, the others are, and the caller learns it.
  writeFile(dir.file("full/sub"), "keep");
  EXPECT_FALSE(z.unzip(dir.file("a.zip"), dir.file("full")));
  EXPECT_EQ(readFile(dir.file("full/sub")), "keep");
  EXPECT_EQ(readFile(dir.file("full/other.txt")), "O");
  EXPECT_TRUE(z.lastMessage().contains(QStringLiteral("sub"))) << z.lastMessage().toStdString();
}

// An archive of another program, its names stored as given (backslashes kept).
void foreignArchive(const QString& archive, const QStringList& names) {
  auto py = test::runPython(QStringLiteral("import sys, zipfile\n"
                                     "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                                     "    for n in sys.argv[2:]:\n"
                                     "        z.writestr(zipfile.ZipInfo(n), n)\n"),
                      QStringList{archive} + names);
  ASSERT_EQ(py.exitCode, 0) << py.err.toStdString();
}

TEST(ZipUnpack, UnsafeNameRefusesTheWholeArchive) {
  // Steps upward with either separator, absolute paths with either separator, and a drive whose
  // remainder climbs out. A drive followed by a plain path is accepted, as NamesLandInTheirFolders
  // shows.
  const char* bad[] = {"../../x.txt", "..\\x.txt", "/tmp/x", "\\x", "C:\\..\\x"};
  for (const char* name : bad) {
    test::TempDir dir;
    QString archive = dir.file("evil.zip");
    // The machine may have a file of this name already, so the test compares before and after
    // instead of expecting none.
    bool tmpHad = QFileInfo::exists(QStringLiteral("/tmp/x"));
    // The good entry stands first: an unpacking that checked each name only on reaching it would
    // already have written good.txt.
    foreignArchive(archive, {QStringLiteral("good.txt"), QString::fromUtf8(name)});
    // Without paths "../../x.txt" would be cut to x.txt and stay inside the folder, yet the
    // archive is refused all the same.
    for (bool withPaths : {true, false}) {
      cls_zip z;
      z.includepath = withPaths;
      EXPECT_FALSE(z.unzip(archive, dir.file("deep/dest"))) << name;
      EXPECT_EQ(z.lastMessage(), QStringLiteral("Файл ") + archive + kBr + QStringLiteral("содержит недопустимое имя: ") +
                                     QString::fromUtf8(name));
      // Even the destination is not created, because the names are checked before any folder is
      // made.
      EXPECT_FALSE(QFileInfo::exists(dir.file("deep"))) << name;
      EXPECT_EQ(tree(dir.path()), QStringList{"evil.zip"}) << name;
      EXPECT_EQ(QFileInfo::exists(QStringLiteral("/tmp/x")), tmpHad);
    }
  }
}

TEST(ZipUnpack, WritesThroughNoLinkOutOfTheTarget) {
  test::TempDir dir;
  writeFile(dir.file("outside/a.txt"), "mine");
  QDir().mkpath(dir.file("dest"));
  // Two ways out of the destination: a folder that is a link, met by "sub/a.txt" with paths, and a
  // file that is a link, met by "x/a.txt" once it is cut to "a.txt".
  ASSERT_TRUE(QFile::link(dir.file("outside"), dir.file("dest/sub")));
  ASSERT_TRUE(QFile::link(dir.file("outside/a.txt"), dir.file("dest/a.txt")));
  makeArchive(dir.file("a.zip"), {{"good.txt", "G"}, {"sub/a.txt", "E"}});
  makeArchive(dir.file("b.zip"), {{"good.txt", "G"}, {"x/a.txt", "E"}});
  struct Case {
    const char* archive;
    bool withPaths;
    const char* refused;  // the name in the message
  } cases[] = {{"a.zip", true, "sub/a.txt"}, {"b.zip", false, "a.txt"}};
  for (const Case& c : cases) {
    cls_zip z;
    z.includepath = c.withPaths;
    EXPECT_FALSE(z.unzip(dir.file(c.archive), dir.file("dest"))) << c.archive;
    // The ": " before the name makes the match exact: for b.zip the message must name "a.txt", and
    // "x/a.txt" would not pass.
    EXPECT_TRUE(z.lastMessage().endsWith(QStringLiteral(": ") + QString::fromUtf8(c.refused))) << z.lastMessage().toStdString();
    EXPECT_EQ(readFile(dir.file("outside/a.txt")), "mine");
    EXPECT_FALSE(QFileInfo::exists(dir.file("dest/good.txt")));  // refused before anything is written
  }
}

TEST(ZipWrite, TwoSingleFilesMakeTwoEntries) {
  test::TempDir dir;
  writeFile(dir.file("src/one.dbf"), "1");
  writeFile(dir.file("src/two.dbf"), "22");
  cls_zip z;
  ASSERT_TRUE(z.ziponefile(dir.file("src/one.dbf"), dir.file("both.zip")));
  // The second call finds the archive there and adds to it, since ziponefile opens it without
  // `replace`. The total below is 1 + 2 = 3 bytes.
  ASSERT_TRUE(z.ziponefile(dir.file("src/two.dbf"), dir.file("both.zip")));
  ASSERT_TRUE(z.zip_list(dir.file("both.zip")));
  ASSERT_EQ(z.azip.size(), 2u);
  EXPECT_EQ(z.azip[0].name, QStringLiteral("one.dbf"));
  EXPECT_EQ(z.azip[1].name, QStringLiteral("two.dbf"));
  EXPECT_EQ(z.all_size, 3);

  // Without an archive path the file's own name with ".zip" is taken.
  ASSERT_TRUE(z.ziponefile(dir.file("src/one.dbf")));
  EXPECT_TRUE(QFileInfo::exists(dir.file("src/one.zip")));
}

TEST(ZipWrite, MessagesOfMissingArguments) {
  cls_zip z;
  QStringList shown;
  // Each failing call must report once, so five calls give five texts in the order of the calls.
  // The title is the default `alertheader`.
  z.setAlertSink([&](const QString& title, const QString& text) { shown << title + "|" + text; });
  EXPECT_FALSE(z.zipopen(QString()));
  EXPECT_FALSE(z.zipfile(QStringLiteral("x")));
  // No archive is open here either, yet the message is about the missing name: the argument is
  // checked before the open archive.
  EXPECT_FALSE(z.zipfile(QString()));
  EXPECT_FALSE(z.ziponefile(QString()));
  EXPECT_FALSE(z.unzip(QString(), QString()));
  EXPECT_EQ(shown, (QStringList{"cls_zip|Не указан путь для распаковки!", "cls_zip|Не открыт Zip-файл!",
                                "cls_zip|Не указан файл для сжатия!", "cls_zip|Не указан файл для сжатия!",
                                "cls_zip|Не указано имя файла для распаковки!"}));
}

TEST(ZipWrite, UnreadableSourceFailsAndLeavesNoEntry) {
  test::TempDir dir;
  writeFile(dir.file("ok.txt"), "ok");
  // A folder with a file's name: the path exists but cannot be read as a file.
  QDir().mkpath(dir.file("folder.txt"));
  QString archive = dir.file("a.zip");
  cls_zip z;
  ASSERT_TRUE(z.zipopen(archive));
  EXPECT_TRUE(z.zipfile(dir.file("ok.txt")));
  EXPECT_FALSE(z.zipfile(dir.file("missing.txt")));
  EXPECT_FALSE(z.zipfile(dir.file("folder.txt")));
  EXPECT_FALSE(z.zipfile(QStringLiteral("/proc/self/mem")));  // opens, then every read fails
  // The failed files do not spoil the archive: it can still be finished and then listed.
  ASSERT_TRUE(z.zipclose());
  ASSERT_TRUE(z.zip_list(archive));
  ASSERT_GE(z.azip.size(), 1u);
  EXPECT_EQ(z.azip[0].name, QStringLiteral("ok.txt"));
  for (const ZipRow& r : z.azip) {
    EXPECT_NE(r.name, QStringLiteral("missing.txt"));
    EXPECT_NE(r.name, QStringLiteral("folder.txt"));
  }
}

TEST(ZipUnpack, MissingAndDamagedArchives) {
  test::TempDir dir;
  cls_zip z;
  z.includepath = true;
  EXPECT_FALSE(z.unzip(dir.file("none.zip"), dir.file("dest")));
  EXPECT_EQ(z.lastMessage(), QStringLiteral("Файл ") + dir.file("none.zip") + kBr + QStringLiteral("не существует!"));

  writeFile(dir.file("text.zip"), "this is no archive at all");
  EXPECT_FALSE(z.unzip(dir.file("text.zip"), dir.file("dest")));
  EXPECT_EQ(z.lastMessage(), QStringLiteral("Файл ") + dir.file("text.zip") + kBr +
                                 QStringLiteral("не является ZIP-файлом, или поврежден."));

  // A byte flipped inside the data of an entry: refused, and the file already there stays.
  QByteArray data;
  // 7919 leaves 15 when divided by 26, so the letters step by 15: a, p, e, t and so on. The
  // largest product, 199999 * 7919 = 1583792081, still fits an int.
  for (int i = 0; i < 200000; ++i) data += char('a' + (i * 7919 % 26));
  QString archive = dir.file("flip.zip");
  makeArchive(archive, {{"t.dbf", data}});
  QByteArray bytes = readFile(archive);
  // The local header has 30 fixed bytes and the name 5, so the data starts at 35 and the byte
  // changed is number 75, inside the packed stream. A longer name or an extra field would move
  // this start.
  int dataStart = 30 + 5;  // local header and the name "t.dbf"
  bytes[dataStart + 40] = char(bytes[dataStart + 40] ^ 0x20);
  writeFile(archive, bytes);
  writeFile(dir.file("dest/t.dbf"), "good old");
  EXPECT_FALSE(z.unzip(archive, dir.file("dest")));
  EXPECT_EQ(z.lastMessage(), QStringLiteral("Файл ") + archive + kBr + QStringLiteral("не является ZIP-файлом, или поврежден."));
  EXPECT_EQ(readFile(dir.file("dest/t.dbf")), "good old");
  // Besides the old file nothing may remain: the temporary file written beside the target has to
  // be gone after the failure.
  EXPECT_EQ(tree(dir.file("dest")), QStringList{"t.dbf"});
}

// An archive of a megabyte or so that unpacks to a gigabyte is refused before anything is
// written; a small archive of blank tables, which packs very tightly, still unpacks.
TEST(ZipUnpack, ArchiveThatUnpacksFarBeyondItsSizeIsRefused) {
  struct Case {
    const char* what;
    int entries;
    int megabytes;  // of blanks in each
    bool refused;
  };
  // The first two cases both come to 1024 megabytes; the second, in files of 64, shows that the
  // sum of the entries counts. The table packs about as tightly as they do, so the ratio alone
  // cannot tell them apart; its 10 megabytes in all are what differs.
  const Case cases[] = {
      {"one file of a gigabyte", 1, 1024, true},
      {"many files of a gigabyte together", 16, 64, true},
      {"a table of blanks", 1, 10, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir dir;
    const QString archive = dir.file("bomb.zip");
    std::vector<std::pair<QString, int>> entries;
    for (int e = 0; e < c.entries; ++e) entries.emplace_back(QStringLiteral("t%1.dbf").arg(e), c.megabytes);
    writeFile(archive, blankArchive(entries));
    // Confirms that the hand-made archive really is small, below 2097152 bytes, so that a refusal
    // is due to what it unpacks to.
    EXPECT_LT(QFileInfo(archive).size(), 2 << 20);
    cls_zip z;
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(z.unzip(archive, dir.file("dest")), !c.refused);
    EXPECT_LT(clock.elapsed(), 2000);
    if (c.refused) {
      // Just the start is compared, because the limit that follows in the text depends on the
      // archive's size.
      EXPECT_TRUE(z.lastMessage().startsWith(QStringLiteral("Файл ") + archive + kBr + QStringLiteral("распаковывается в файлы больше")))
          << z.lastMessage().toStdString();
      EXPECT_EQ(tree(dir.file("dest")), QStringList());
    } else {
      EXPECT_EQ(QFileInfo(dir.file("dest/t0.dbf")).size(), qint64(c.megabytes) << 20);
    }
  }
}

TEST(ZipUnpack, LongNamesWhole) {
  test::TempDir dir;
  // 150 characters with the extension, and 156 with the folder before it. The name must come
  // through both unpacking and listing without being cut.
  QString name = QString(146, QLatin1Char('n')) + QStringLiteral(".dbf");
  makeArchive(dir.file("long.zip"), {{QStringLiteral("ispol\\") + name, "L"}});
  cls_zip z;
  z.includepath = true;
  ASSERT_TRUE(z.unzip(dir.file("long.zip"), dir.file("dest")));
  EXPECT_EQ(readFile(dir.file("dest/ispol/") + name), "L");
  ASSERT_TRUE(z.zip_list(dir.file("long.zip")));
  EXPECT_EQ(z.azip[0].name, QStringLiteral("ispol/") + name);
}

TEST(ZipList, RowsAndTotal) {
  test::TempDir dir;
  makeArchive(dir.file("a.zip"), {{"ispol", {}, true, QDateTime(QDate(2012, 3, 3), QTime(4, 5, 6))},
                                  {"ispol\\a.dbf", QByteArray(1000, 'x'), false, QDateTime(QDate(2012, 3, 3), QTime(14, 5, 8))}});
  cls_zip z;
  ASSERT_TRUE(z.zip_list(dir.file("a.zip")));
  ASSERT_EQ(z.azip.size(), 2u);
  EXPECT_EQ(z.azip[0].time, QStringLiteral("04:05:06"));
  EXPECT_EQ(z.azip[0].attributes, 16);
  EXPECT_EQ(z.azip[1].name, QStringLiteral("ispol/a.dbf"));  // stored with "/"
  EXPECT_EQ(z.azip[1].date, QDate(2012, 3, 3));
  EXPECT_EQ(z.azip[1].time, QStringLiteral("14:05:08"));
  EXPECT_EQ(z.azip[1].size, 1000);
  EXPECT_LT(z.azip[1].csize, 1000);
  // The folder adds nothing to the total, which counts unpacked bytes, not packed ones.
  EXPECT_EQ(z.all_size, 1000);

  // A failed listing must also clear the rows and total of the one before, or the caller would
  // take them for this archive's.
  EXPECT_FALSE(z.zip_list(dir.file("none.zip")));
  EXPECT_TRUE(z.azip.empty());
  EXPECT_EQ(z.all_size, 0);
}

TEST(ZipList, FindsTheExecutableAndGivesItsKey) {
  struct Case {
    QTime time;
    const char* key;
  };
  // The hour is written less 6 in two characters: 14 gives "08", 6 gives "00" and 4 gives "-2".
  // The date is not moved back when the result is negative, so the key is text to compare, not a
  // time to parse.
  const Case cases[] = {{QTime(14, 5), "2012030308:05Orvefin.EXE"},
                        {QTime(4, 30), "20120303-2:30Orvefin.EXE"},
                        {QTime(6, 0), "2012030300:00Orvefin.EXE"}};
  for (const Case& c : cases) {
    test::TempDir dir;
    makeArchive(dir.file("u.zip"), {{"readme.txt", "r"},
                                    {"Orvefin.EXE", "MZ", false, QDateTime(QDate(2012, 3, 3), c.time)},
                                    {"orvefin2.exe", "MZ"}});
    cls_zip z;
    EXPECT_EQ(z.zip_list_m(dir.file("u.zip"), true), QString::fromUtf8(c.key));
    EXPECT_EQ(z.azip.size(), 2u);  // the listing ends with the executable
  }
  test::TempDir dir;
  // An .exe of another name does not count, so the key is empty although the listing reads the
  // archive without failure.
  makeArchive(dir.file("n.zip"), {{"readme.txt", "r"}, {"budget.exe", "MZ"}});
  cls_zip z;
  EXPECT_EQ(z.zip_list_m(dir.file("n.zip"), true), QString());
}

TEST(ZipList, StampingGivesEachFileItsEntrysTime) {
  test::TempDir dir;
  QDateTime ta(QDate(2012, 3, 3), QTime(14, 5, 8));
  // The key takes 6 from the hour, but a stamped file must get the entry's full date and time,
  // also where such a subtraction would pass midnight.
  QDateTime tb(QDate(2011, 12, 31), QTime(2, 59, 58));  // before 6 o'clock
  makeArchive(dir.file("u.zip"), {{"a.dbf", "A", false, ta}, {"b.dbf", "BB", false, tb}});
  cls_zip z;
  // Unpacked into the archive's own folder, because the stamping looks for the files beside the
  // archive. The overload with one argument stamps; the one with two returns the key.
  ASSERT_TRUE(z.unzip(dir.file("u.zip"), dir.path()));
  ASSERT_TRUE(z.zip_list_m(dir.file("u.zip")));
  EXPECT_EQ(z.str_fil, QStringLiteral("a.dbf,b.dbf"));
  EXPECT_EQ(z.all_size, 3);
  EXPECT_EQ(QFileInfo(dir.file("a.dbf")).lastModified(), ta);
  EXPECT_EQ(QFileInfo(dir.file("b.dbf")).lastModified(), tb);
}

TEST(ZipProgress, BarWidths) {
  struct Case {
    qint64 done, total;
    int width;
  };
  // With a total or a done count of zero or less the width is 3. Otherwise it is the share of 480,
  // held between 10 and 474: 1 of 1000 would be 0.48 and gives 10, 500 gives 240, and 999 would be
  // 479 but stops at 474, which leaves 6 of the bar free.
  const Case cases[] = {{5, 0, 3}, {0, 1000, 3}, {-1, 1000, 3}, {1, 1000, 10}, {21, 1000, 10},
                        {500, 1000, 240}, {999, 1000, 474}, {1000, 1000, 474}};
  dform form;
  form.Init(QStringLiteral("Frm_"), QStringLiteral("Orve+ZIP архиватор"), 0, 0, 80, 500);
  progrbar bar(&form);
  bar.Init(40, 10, 24, 0);
  ASSERT_EQ(bar.width(), 480);
  EXPECT_EQ(bar.term()->width(), 5);
  EXPECT_EQ(bar.term()->height(), 18);
  for (const Case& c : cases) {
    bar.say(c.done, c.total);
    EXPECT_EQ(bar.term()->width(), c.width) << c.done << " of " << c.total;
  }
}

namespace {
// Stands in for the progress window and keeps what it is told. A text repeated in succession is
// kept once, so `texts` does not depend on how often a file is announced, while `bars` keeps each
// report.
struct RecordingView : ZipProgressView {
  QStringList texts;
  std::vector<std::pair<qint64, qint64>> bars;
  void setText(const QString& t) override {
    if (texts.isEmpty() || texts.last() != t) texts << t;
  }
  void say(qint64 d, qint64 t) override { bars.emplace_back(d, t); }
};
}  // namespace

TEST(ZipProgress, UnzipReportsEachFileAndReachesTheEndAfterAListing) {
  test::TempDir dir;
  makeArchive(dir.file("a.zip"), {{"ispol", {}, true}, {"ispol\\a.dbf", "AAAA"}, {"b.dbf", "BB"}});
  RecordingView view;
  cls_zip z;
  z.includepath = true;
  z.setProgress(&view);
  ASSERT_TRUE(z.unzip(dir.file("a.zip"), dir.file("d1")));
  // The folder entry is not announced, and the name is shown with its backslash, unlike the "/" of
  // a listing.
  EXPECT_EQ(view.texts, (QStringList{"Извлечение из архива файла: ispol\\a.dbf", "Извлечение из архива файла: b.dbf"}));
  EXPECT_EQ(view.bars.back(), (std::pair<qint64, qint64>(6, 0)));  // no listing: no total

  // The listing sets all_size to 4 + 2 = 6, which the next unpacking by the same object reports as
  // its total. Clearing `bars` keeps the first run's reports out of the check.
  ASSERT_TRUE(z.zip_list(dir.file("a.zip")));
  view.bars.clear();
  ASSERT_TRUE(z.unzip(dir.file("a.zip"), dir.file("d2")));
  EXPECT_EQ(view.bars.back(), (std::pair<qint64, qint64>(6, 6)));
}

TEST(ZipProgress, WindowShowsTheFileAndTakesEsc) {
  ZipWindow w;
  EXPECT_EQ(w.form()->objectName(), QStringLiteral("Frm_"));
  EXPECT_EQ(w.form()->windowTitle(), QStringLiteral("Orve+ZIP архиватор"));
  EXPECT_EQ(w.label()->objectName(), QStringLiteral("L_01"));
  EXPECT_EQ(w.bar()->objectName(), QStringLiteral("Prb1"));
  EXPECT_TRUE(w.form()->isVisible());
  w.setText(QStringLiteral("Добавление в архив файла: td01.dbf"));
  EXPECT_EQ(w.label()->text(), QStringLiteral("Добавление в архив файла: td01.dbf"));
  // A full bar stays 6 narrower than its frame, the same margin as 474 of 480 in BarWidths.
  w.say(1000, 1000);
  EXPECT_EQ(w.bar()->term()->width(), w.bar()->width() - 6);
  EXPECT_FALSE(w.stopRequested());
  QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  // sendEvent delivers the key before it returns, so the request can be checked at once without an
  // event loop, and the event may live on the stack.
  QCoreApplication::sendEvent(w.form(), &esc);
  EXPECT_TRUE(w.stopRequested());
}

// An entry made on Unix with an execute bit (Python's zipfile writes the archive) is unpacked
// runnable; one without, and one from DOS, is not.
TEST(ZipUnpack, TheExecuteBitOfAnEntryIsKept) {
  test::TempDir dir;
  // The Unix mode sits in the high 16 bits of the external attributes. The DOS entry has no mode,
  // just the archive bit 0x20, and names DOS as its system.
  const auto r = test::runPython(QStringLiteral(R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'w') as z:
    for name, mode in (('run.sh', 0o100755), ('data.txt', 0o100644), ('dos.bat', 0)):
        i = zipfile.ZipInfo(name)
        i.external_attr = (mode << 16) | (0x20 if mode == 0 else 0)
        if mode == 0: i.create_system = 0
        z.writestr(i, '#!/bin/sh\nexit 3\n')
)"),
                                 {dir.file("x.zip")});
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  cls_zip z;
  ASSERT_TRUE(z.unzip(dir.file("x.zip"), dir.file("dest"))) << z.lastMessage().toStdString();
  EXPECT_TRUE(QFileInfo(dir.file("dest/run.sh")).isExecutable());
  // The script ends with code 3, so this result shows that it really ran; a failure to start would
  // give a negative number.
  EXPECT_EQ(QProcess::execute(dir.file("dest/run.sh"), {}), 3);
  EXPECT_FALSE(QFileInfo(dir.file("dest/data.txt")).isExecutable());
  EXPECT_FALSE(QFileInfo(dir.file("dest/dos.bat")).isExecutable());
}
