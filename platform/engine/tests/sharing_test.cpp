// Two processes on one table: locks, exclusive use, and appends seen without reopening.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>

#include "platform/core/filelock.h"
#include "platform/engine/cursor.h"
#include "platform/engine/tests/engine_fixture.h"

using namespace orve;
using namespace orve::engine;

namespace {
// Checks how two processes share one table, with the second process played by a test::Child whose
// lambda opens the table there. The tests cover record and file locks, exclusive against shared
// opening, and index seeks that must notice another process's writes. Each test builds its own
// table from these two rows in a fresh temporary folder, so record 1 holds code 01 and record 2
// holds code 02.
std::vector<std::tuple<QString, QString, int, int>> rows() {
  return {{QStringLiteral("01"), QStringLiteral("один"), 1, 1}, {QStringLiteral("02"), QStringLiteral("два"), 2, 2}};
}
}  // namespace

TEST(Sharing, RecordLockOfAnotherProcessFailsAfterThreeTries) {
  test::TempDir tmp;
  QString path = tmp.file(QStringLiteral("t.dbf"));
  test::makeCodes(path, rows());
  // Declared outside the lambda so that the child's cursor, and with it the lock on record 2,
  // outlives the lambda's return; the parent's own copy stays null.
  std::unique_ptr<Cursor> held;
  test::Child child([&] {
    held = Cursor::open(path);
    if (!held->rlock(2)) _exit(5);
  });
  ASSERT_TRUE(child.ok());
  auto c = Cursor::open(path);
  QElapsedTimer timer;
  timer.start();
  EXPECT_FALSE(c->rlock(2));
  // Three tries have two pauses between them, about 100 ms; the bound of 90 leaves room for timer
  // rounding.
  EXPECT_GE(timer.elapsed(), 90);  // three tries, 50 ms apart
  EXPECT_TRUE(c->rlock(1));        // another record is free
  EXPECT_FALSE(c->rlock(std::vector<uint32_t>{1, 2}));
  EXPECT_TRUE(c->isLocked(1));  // the failed pair takes nothing and keeps what was held
  EXPECT_FALSE(c->flock());     // the other's record lock keeps the file lock out
  c->go(2);
  EXPECT_THROW(c->replace(QStringLiteral("IM"), QStringLiteral("x")), FileInUse);
  child.release();
  EXPECT_TRUE(c->rlock(2));
  // This cursor still holds records 1 and 2 here, and its own record locks don't block its file
  // lock.
  EXPECT_TRUE(c->flock());
}

TEST(Sharing, FileOpenElsewhereCannotBeOpenedExclusivelyNorErased) {
  test::TempDir tmp;
  QString path = tmp.file(QStringLiteral("t.dbf"));
  test::makeCodes(path, rows());
  EXPECT_FALSE(locks::inUse(path));
  {
    // The inner block ends the child before the checks that follow it, which expect the table to
    // be free again.
    std::unique_ptr<DbfTable> held;
    test::Child child([&] { held = DbfTable::open(path, OpenMode::Shared); });
    ASSERT_TRUE(child.ok());
    EXPECT_TRUE(locks::inUse(path));
    EXPECT_THROW(DbfTable::open(path, OpenMode::Exclusive), FileInUse);
    EXPECT_NO_THROW(DbfTable::open(path, OpenMode::Shared));
  }
  EXPECT_FALSE(locks::inUse(path));
  {
    std::unique_ptr<DbfTable> held;
    test::Child child([&] { held = DbfTable::open(path, OpenMode::Exclusive); });
    ASSERT_TRUE(child.ok());
    EXPECT_THROW(DbfTable::open(path, OpenMode::Shared), FileInUse);
  }
  EXPECT_NO_THROW(DbfTable::open(path, OpenMode::Exclusive));
}

TEST(Sharing, AppendAndChangeOfAnotherProcessAreSeenBySeek) {
  test::TempDir tmp;
  QString path = tmp.file(QStringLiteral("t.dbf"));
  test::makeCodes(path, rows());
  {
    auto c = Cursor::open(path, OpenMode::Exclusive);
    c->tags().create({QStringLiteral("kod"), QStringLiteral("kod")});
  }
  auto mine = Cursor::open(path);
  mine->setOrder(QStringLiteral("kod"));
  // A miss before the child writes, so the later hit on the same open cursor must come from the
  // child's append.
  EXPECT_FALSE(mine->seek(QStringLiteral("03")));
  {
    test::Child child([&] {
      auto c = Cursor::open(path);
      DbfRecord r = c->table().blank();
      r.set(0, QStringLiteral("03"));
      r.set(1, QStringLiteral("три"));
      c->append(r);
      // Record 1 changes its key from 01 to 09 in place, so the old key must vanish from the index
      // and the new one lead to record 1.
      c->go(1);
      c->replace(QStringLiteral("KOD"), QStringLiteral("09"));
    });
    ASSERT_TRUE(child.ok());
  }
  EXPECT_TRUE(mine->seek(QStringLiteral("03")));
  EXPECT_EQ(mine->get(QStringLiteral("IM")).text().trimmed(), QStringLiteral("три"));
  EXPECT_FALSE(mine->seek(QStringLiteral("01")));
  EXPECT_TRUE(mine->seek(QStringLiteral("09")));
  EXPECT_EQ(mine->recno(), 1u);
  // A fresh opener reads the saved tags and the log and agrees.
  mine.reset();
  auto again = Cursor::open(path);
  again->setOrder(QStringLiteral("kod"));
  QStringList keys;
  for (again->goTop(); !again->eof(); again->skip()) keys << again->get(0).text().trimmed();
  // Key order, not record order: the rows lie in the table as 09, 02, 03.
  EXPECT_EQ(keys, (QStringList{"02", "03", "09"}));
}
