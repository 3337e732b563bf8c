// The extent check of a table: the header's record count against the records of the file.
#include <gtest/gtest.h>

#include <QFile>
#include <csignal>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/core/fileops.h"
#include "platform/dbf/dbf.h"
#include "platform/dbf/extent.h"
#include "platform/testsupport/testsupport.h"

using namespace orve;

namespace {

// A table of five rows "r1" … "r5" (one C(6) field: records of 7 bytes).
QString fiveRows(const QString& path) {
  auto t = DbfTable::create(path, {DbfField::C(QStringLiteral("a"), 6)});
  for (int i = 1; i <= 5; ++i) {
    DbfRecord r = t->blank();
    r.set(0, QStringLiteral("r%1").arg(i));
    t->append(r);
  }
  return path;
}

void patch(const QString& path, qint64 pos, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadWrite));
  f.seek(pos);
  f.write(bytes);
}
QByteArray le32(uint32_t n) {
  const char b[4] = {char(n & 0xFF), char((n >> 8) & 0xFF), char((n >> 16) & 0xFF), char((n >> 24) & 0xFF)};
  return QByteArray(b, 4);
}

QStringList rowsOf(const QString& path) {
  QStringList out;
  auto t = DbfTable::open(path, OpenMode::ReadOnly);
  t->scan([&](const DbfRecord& r) {
    out << rtrim(r.text(0));
    return true;
  });
  return out;
}

}  // namespace

TEST(DbfExtent, TheCountFollowsTheWholeRecordsOfTheFile) {
  test::TempDir tmp;
  struct Case {
    const char* what;
    std::function<void(const QString& path, qint64 headerLength)> damage;
    uint32_t headerCount, wholeRows;
    int torn;          // bytes after the last whole record that are no record
    QStringList kept;  // the rows after the mend
    int eof = 1;       // the end-of-file byte after them (a sound file is left as it is)
  };
  const QStringList all{"r1", "r2", "r3", "r4", "r5"};
  const std::vector<Case> cases = {
      {"sound", [](const QString&, qint64) {}, 5, 5, 0, all},
      {"count lowered", [](const QString& p, qint64) { patch(p, 4, le32(3)); }, 3, 5, 0, all},
      {"count raised", [](const QString& p, qint64) { patch(p, 4, le32(9)); }, 9, 5, 0, all},
      {"last record torn", [](const QString& p, qint64) { QFile::resize(p, QFile(p).size() - 1 - 3); }, 5, 4, 4,
       all.mid(0, 4)},
      {"no end-of-file byte", [](const QString& p, qint64) { QFile::resize(p, QFile(p).size() - 1); }, 5, 5, 0, all, 0},
      {"an end-of-file byte past a lowered count",
       [](const QString& p, qint64 h) {
         patch(p, 4, le32(3));
         patch(p, h + 3 * 7, "\x1A");
       },
       3, 3, 2 * 7 + 1, all.mid(0, 3)},
      {"an odd mark past a lowered count is a row",
       [](const QString& p, qint64 h) {
         patch(p, 4, le32(3));
         patch(p, h + 3 * 7, "Z");
       },
       3, 5, 0, all},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QString path = tmp.file(QStringLiteral("t%1.dbf").arg(&c - cases.data()));
    fiveRows(path);
    const qint64 h = DbfTable::open(path, OpenMode::ReadOnly)->headerLength();
    c.damage(path, h);
    const DbfExtent e = dbfExtent(path);
    EXPECT_EQ(e.headerCount, c.headerCount);
    EXPECT_EQ(e.wholeRows, c.wholeRows);
    EXPECT_EQ(e.torn.size(), c.torn);
    EXPECT_EQ(e.tornRow(), c.torn ? c.wholeRows + 1 : 0u);
    mendExtent(path, e);
    EXPECT_TRUE(dbfExtent(path).sound());
    EXPECT_EQ(rowsOf(path), c.kept);
    EXPECT_EQ(QFile(path).size(), h + 7 * c.kept.size() + c.eof);
  }
}

// A mend that fails after the cut leaves a file the next check mends; a table another process
// has open is not touched; a file changed since it was looked at is refused.
TEST(DbfExtent, AFailedMendIsMendedLaterAndAnOpenTableIsLeft) {
  test::TempDir tmp;
  const QString path = fiveRows(tmp.file("t.dbf"));
  QFile::resize(path, QFile(path).size() - 3);
  DbfExtent e = dbfExtent(path);
  ASSERT_EQ(e.wholeRows, 4u);
  fileops::failAt(fileops::Op::Write, 2);  // the count, after the cut
  EXPECT_THROW(mendExtent(path, e), Error);
  fileops::clearFaults();
  e = dbfExtent(path);
  EXPECT_EQ(e.headerCount, 5u);
  EXPECT_EQ(e.wholeRows, 4u);
  EXPECT_TRUE(e.torn.isEmpty());
  mendExtent(path, e);
  EXPECT_EQ(rowsOf(path).size(), 4);

  patch(path, 4, le32(2));
  e = dbfExtent(path);
  patch(path, 4, le32(3));
  EXPECT_THROW(mendExtent(path, e), Error);

  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    auto t = DbfTable::open(path, OpenMode::Shared);
    (void)!::write(ready[1], "1", 1);
    ::pause();
    _exit(0);
  }
  char b;
  ASSERT_EQ(::read(ready[0], &b, 1), 1);
  EXPECT_THROW(dbfExtent(path), FileInUse);
  EXPECT_THROW(mendExtent(path, e), FileInUse);
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  EXPECT_EQ(dbfExtent(path).headerCount, 3u);
}
