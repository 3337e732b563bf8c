/*
 * Exercises the ZIP layer on real files in a temporary folder. Helpers write small archives or a
 * very compressible one, and the tests read them back with the reader, with Python's zipfile as a
 * second opinion, or after patching bytes by hand. Covered are names, dates and attributes,
 * streaming and progress, the caps on unpacked size, damaged archives, and several processes
 * saving to one target. The last test forks, so it needs a POSIX system.
 */
#include "platform/zip/archive.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/testsupport/testsupport.h"

using namespace orve;
using namespace orve::zip;
using test::readFile;
using test::writeFile;

namespace {

struct Item {
  QString name;
  QByteArray data;
  QDateTime when;
  quint32 attributes;
};

// The data's length goes into the options, so these entries are written without ZIP64 and their
// local headers carry no extra field, which the offsets in the damage test count on.
void writeArchive(const QString& path, NameCoding coding, const std::vector<Item>& items) {
  ZipWriter w(path, {ZipWriter::Mode::Create, coding});
  for (const Item& it : items) w.add(it.name, it.data, {it.when, it.attributes, it.data.size()});
  w.commit();
}

// What Python's zipfile sees: name (decoded by the flag, cp866 otherwise), flag, date, attributes.
QString pythonListing(const QString& path) {
  // zipfile decodes an unflagged name as code page 437, so the script encodes it back to the raw
  // bytes and reads those as 866.
  test::ProcessResult r = test::runPython(QStringLiteral(R"(
import sys, zipfile
for i in zipfile.ZipFile(sys.argv[1]).infolist():
    utf8 = bool(i.flag_bits & 0x800)
    name = i.filename if utf8 else i.filename.encode('cp437').decode('cp866')
    print(name, int(utf8), '%04d-%02d-%02d %02d:%02d:%02d' % i.date_time, i.external_attr, sep='|')
)"),
                                          {path});
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  return r.out;
}

// A highly compressible entry: `size` zero bytes.
void writeBomb(const QString& path, qint64 size) {
  ZipWriter w(path, {});
  // Declaring the size keeps the entry out of ZIP64, so both headers hold it in 32 bits, where a
  // test below finds and patches it.
  w.begin(QStringLiteral("zeros.dbf"), {QDateTime(), 0, size});
  QByteArray block(1 << 20, '\0');
  // Whole blocks are written, so the size must be a multiple of 1 MB to match what was declared:
  // 64 MB takes 64 passes.
  for (qint64 n = 0; n < size; n += block.size()) w.append(block);
  w.end();
  w.commit();
}

}  // namespace

TEST(ZipArchive, NamesDatesAndAttributesRoundTrip) {
  test::TempDir dir;
  // DOS times step by two seconds, so both times have even ones; 14:05:09 would come back as
  // 14:05:08.
  const QDateTime t1(QDate(2012, 3, 3), QTime(14, 5, 8)), t2(QDate(1999, 12, 31), QTime(23, 59, 58));
  struct Case {
    NameCoding coding;
    std::vector<Item> items;
    const char* python;  // the listing another program reads
  };
  // In the listings 33 is the archive bit 32 plus read-only 1, and 16 the folder bit; the euro
  // sign is not in code page 866, so that name stands in the UTF-8 case.
  const Case cases[] = {
      {NameCoding::Cp866,
       {{"ИСПОЛ\\кг00.dbf", "КГ", t1, kAttrArchive | kAttrReadOnly}, {"Отчёт №1", {}, t2, kAttrFolder}},
       // Folders separated and closed by "/", as the format has them.
       "ИСПОЛ/кг00.dbf|0|2012-03-03 14:05:08|33\nОтчёт №1/|0|1999-12-31 23:59:58|16\n"},
      {NameCoding::Utf8,
       {{"Сводка €.xml", "<x/>", t1, kAttrArchive}, {"plain.txt", "p", t2, 0}},
       "Сводка €.xml|1|2012-03-03 14:05:08|32\nplain.txt|0|1999-12-31 23:59:58|0\n"},
  };
  for (const Case& c : cases) {
    QString path = dir.file(c.coding == NameCoding::Utf8 ? "utf8.zip" : "cp866.zip");
    writeArchive(path, c.coding, c.items);
    EXPECT_EQ(pythonListing(path), QString::fromUtf8(c.python));

    ZipReader r(path);
    ASSERT_EQ(r.entries().size(), c.items.size());
    for (size_t i = 0; i < c.items.size(); ++i) {
      const ZipEntry& e = r.entries()[i];
      const Item& it = c.items[i];
      EXPECT_EQ(e.name, storedEntryName(it.name, it.attributes));
      // Only the first name of the UTF-8 case goes beyond ASCII; "plain.txt" is stored without the
      // flag.
      EXPECT_EQ(e.utf8Name, c.coding == NameCoding::Utf8 && i == 0);
      EXPECT_EQ(e.modified(), it.when);
      EXPECT_EQ(e.attributes, it.attributes);
      EXPECT_EQ(e.folder(), it.attributes == kAttrFolder);
      EXPECT_EQ(e.size, it.data.size());
      EXPECT_EQ(r.read(e), it.data);
    }
    // Names are found without regard to case, Russian letters too, and by either separator.
    ASSERT_TRUE(r.has(c.items[0].name.toUpper()));
    ASSERT_TRUE(r.has(storedEntryName(c.items[0].name, 0)));
  }
}

TEST(ZipArchive, AddsStreamsAndTellsProgress) {
  test::TempDir dir;
  QByteArray data;
  // 300000 bytes are four blocks of 65536 and one of 37856, so the copy ends on a partial block.
  for (int i = 0; i < 300000; ++i) data += char('a' + (i % 9973) * 31 % 26);
  writeFile(dir.file("src.dbf"), data);
  QString path = dir.file("a.zip");
  writeArchive(path, NameCoding::Cp866, {{"first.txt", "1", {}, 0}});

  ZipWriter w(path, {ZipWriter::Mode::AddTo});
  QFile src(dir.file("src.dbf"));
  ASSERT_TRUE(src.open(QIODevice::ReadOnly));
  qint64 told = 0;
  w.addFrom(QStringLiteral("src.dbf"), src, src.fileName(), {}, [&](qint64 n) { told += n; });
  w.commit();
  EXPECT_EQ(told, data.size());

  ZipReader r(path);
  EXPECT_EQ(r.names(), (QStringList{"first.txt", "src.dbf"}));
  QBuffer out;
  out.open(QIODevice::WriteOnly);
  told = 0;
  EXPECT_TRUE(r.extract(r.entries()[1], out, [&](qint64 n) { told += n; }));
  EXPECT_EQ(out.data(), data);
  EXPECT_EQ(told, data.size());
  std::unique_ptr<ZipPart> part = r.open(QStringLiteral("SRC.DBF"));
  EXPECT_EQ(part->readAll(), data);
  EXPECT_NO_THROW(part->check());
}

TEST(ZipArchive, BombAndOversizeEntriesRefused) {
  test::TempDir dir;
  QString path = dir.file("bomb.zip");
  writeBomb(path, qint64(64) << 20);
  ASSERT_LT(QFileInfo(path).size(), 1 << 20);
  struct Case {
    const char* what;
    std::function<void(ZipReader&)> run;
    const char* message;
  };
  // The first case fails on the declared size, 64 MB against 1 MB, before anything is unpacked;
  // the others unpack until the count passes 4 MB.
  const Case cases[] = {
      {"read over its cap", [](ZipReader& r) { r.read(QStringLiteral("zeros.dbf"), 1 << 20); },
       "Архив слишком велик: файл zeros.dbf больше 1 МБ"},
      {"read over the inflate limit", [](ZipReader& r) { r.read(QStringLiteral("zeros.dbf")); },
       "Архив слишком велик: распакованные файлы больше 4 МБ"},
      {"streamed over the inflate limit",
       [](ZipReader& r) {
         std::unique_ptr<ZipPart> p = r.open(QStringLiteral("zeros.dbf"));
         char buf[65536];
         while (p->read(buf, sizeof buf) > 0) {
         }
         p->check();
       },
       "Архив слишком велик: распакованные файлы больше 4 МБ"},
      {"extracted over the inflate limit",
       [](ZipReader& r) {
         QBuffer out;
         out.open(QIODevice::WriteOnly);
         r.extract(r.entries()[0], out);
       },
       "Архив слишком велик: распакованные файлы больше 4 МБ"},
  };
  for (const Case& c : cases) {
    // Each case needs a reader of its own, since unpacked bytes add up over a reader's life.
    ZipReader r(path);
    r.setInflateLimit(4 << 20);
    try {
      c.run(r);
      ADD_FAILURE() << c.what << ": not refused";
    } catch (const Error& e) {
      EXPECT_EQ(e.message(), QString::fromUtf8(c.message)) << c.what;
      EXPECT_EQ(e.file(), path);
    }
  }

  // An entry that declares less than it holds gives no more than it declares, and fails its
  // checksum.
  QByteArray bytes = readFile(path);
  // The value is 0x04000000; its length is given because it holds zero bytes, which would end a C
  // string.
  QByteArray declared("\x00\x00\x00\x04", 4);  // 64 MB, little-endian
  ASSERT_GE(bytes.count(declared), 2);
  bytes.replace(declared, QByteArray("\x00\x10\x00\x00", 4));  // 4 KB in both headers
  writeFile(path, bytes);
  ZipReader r(path);
  EXPECT_EQ(r.entries()[0].size, 4096);
  EXPECT_THROW(r.read(QStringLiteral("zeros.dbf")), Error);
}

TEST(ZipArchive, DamageIsReportedNotCrashed) {
  test::TempDir dir;
  QByteArray data;
  for (int i = 0; i < 200000; ++i) data += char('a' + i * 7919 % 26);
  QString good = dir.file("good.zip");
  writeArchive(good, NameCoding::Cp866, {{"t.dbf", data, {}, 0}, {"u.dbf", "u", {}, 0}});
  const QByteArray whole = readFile(good);

  writeFile(dir.file("text.zip"), "this is no archive at all");
  try {
    ZipReader r(dir.file("text.zip"));
    ADD_FAILURE() << "a text opened as an archive";
  } catch (const Error& e) {
    EXPECT_EQ(e.text(), QStringLiteral("Файл не является ZIP-файлом, или поврежден: ") + dir.file("text.zip"));
  }

  // Cut anywhere: refused on open, or entries and data tested, never a crash.
  for (qsizetype cut : {qsizetype(10), whole.size() / 2, whole.size() - 30, whole.size() - 1}) {
    writeFile(dir.file("cut.zip"), whole.left(cut));
    try {
      ZipReader r(dir.file("cut.zip"));
      // What still opens must give the exact bytes or throw; wrong bytes fail the test, an Error
      // does not.
      for (const ZipEntry& e : r.entries()) EXPECT_EQ(r.read(e), e.name == "t.dbf" ? data : QByteArray("u"));
    } catch (const Error&) {
    }
  }

  // A byte flipped in the data: each way of reading reports the entry as damaged.
  QByteArray flipped = whole;
  // A local header has 30 fixed bytes and the name "t.dbf" 5, so offset 75 lies 40 bytes into the
  // packed data.
  flipped[30 + 5 + 40] = char(flipped[30 + 5 + 40] ^ 0x20);
  writeFile(dir.file("flip.zip"), flipped);
  ZipReader r(dir.file("flip.zip"));
  const QString damaged = QStringLiteral("Поврежден файл архива t.dbf");
  try {
    r.read(QStringLiteral("t.dbf"));
    ADD_FAILURE() << "damaged data read";
  } catch (const Error& e) {
    EXPECT_EQ(e.message(), damaged);
  }
  QBuffer out;
  out.open(QIODevice::WriteOnly);
  EXPECT_THROW(r.extract(r.entries()[0], out), Error);
  EXPECT_EQ(r.read(QStringLiteral("u.dbf")), "u");  // the sound entry still reads
  try {
    r.read(QStringLiteral("none.dbf"));
    ADD_FAILURE() << "a missing entry read";
  } catch (const Error& e) {
    EXPECT_EQ(e.message(), QStringLiteral("В архиве нет файла none.dbf"));
  }
}

// Two workstations save the same archive at once, and one is killed in the middle: the target
// is always one whole archive, never a mix or a half.
TEST(ZipArchive, BuiltAsideSurvivesRivalsAndAKill) {
  test::TempDir dir;
  const QString target = dir.file("book.xlsx");
  // Each round saves 64 blocks of 4096 bytes of one mark. A slow round sleeps 20 ms after each
  // block, about 1.3 s before commit().
  auto writer = [&](char mark, int rounds, bool slow) {
    for (int i = 0; i < rounds; ++i) {
      ZipWriter w(target, {ZipWriter::Mode::Aside, NameCoding::Utf8});
      w.begin(QStringLiteral("data.xml"));
      for (int k = 0; k < 64; ++k) {
        w.append(QByteArray(4096, mark));
        if (slow) usleep(20000);
      }
      w.end();
      w.commit();
    }
  };
  auto checkWhole = [&] {
    ZipReader r(target);
    QByteArray d = r.read(QStringLiteral("data.xml"));
    ASSERT_EQ(d.size(), 64 * 4096);
    // One mark throughout shows that the bytes come from one writer.
    ASSERT_TRUE(d == QByteArray(d.size(), 'A') || d == QByteArray(d.size(), 'B'));
  };
  // The target must exist before the rivals start, since checkWhole() opens it at once.
  writer('A', 1, false);

  pid_t rivals[2];
  for (int k = 0; k < 2; ++k) {
    rivals[k] = fork();
    if (rivals[k] == 0) {
      try {
        writer(k == 0 ? 'A' : 'B', 30, false);
      } catch (...) {
        // _exit() ends the child without unwinding into the parent's test or running its exit
        // handlers.
        _exit(1);
      }
      _exit(0);
    }
  }
  for (int n = 0; n < 50; ++n) checkWhole();
  for (pid_t p : rivals) {
    int status = 0;
    waitpid(p, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  checkWhole();

  const QByteArray before = readFile(target);
  pid_t victim = fork();
  if (victim == 0) {
    writer('B', 1, true);
    _exit(0);
  }
  // 300 ms falls well inside the 1.3 s of the slow round, before its commit().
  usleep(300000);
  kill(victim, SIGKILL);
  waitpid(victim, nullptr, 0);
  // SIGKILL runs no destructor, so the victim's temporary file may stay behind; only the target is
  // compared.
  EXPECT_EQ(readFile(target), before);
  checkWhole();
}
