// Transactions over two tables: commit, rollback, nesting, and a process killed half-way.
#include <gtest/gtest.h>

#include <QFile>
#include <random>

#include "platform/core/fileops.h"
#include "platform/dbf/journal.h"
#include "platform/engine/cursor.h"
#include "platform/engine/tests/engine_fixture.h"

using namespace orve;
using namespace orve::engine;

namespace {

QByteArray bytesOf(const QString& p) {
  QFile f(p);
  if (!f.open(QIODevice::ReadOnly)) return QByteArray();
  return f.readAll();
}

struct Pair {
  test::TempDir tmp;
  QString a = tmp.file(QStringLiteral("a.dbf")), b = tmp.file(QStringLiteral("b.dbf"));
  Pair() {
    test::makeCodes(a, {{QStringLiteral("01"), QStringLiteral("один"), 1, 1}, {QStringLiteral("02"), QStringLiteral("два"), 2, 2}});
    auto t = DbfTable::create(b, {DbfField::C(QStringLiteral("KOD"), 5), DbfField::M(QStringLiteral("PRI"))});
    for (int i = 0; i < 3; ++i) {
      DbfRecord r = t->blank();
      r.set(0, QStringLiteral("b%1").arg(i));
      r.set(1, QStringLiteral("примечание %1").arg(i));
      t->append(r);
    }
  }
  // The first table's bytes; of the second, with memos, the size and every row as read (a
  // memo file only grows: a rollback leaves the blocks it wrote unused and the rows point at
  // their old texts again, so the rows' memo pointers may differ).
  QList<QByteArray> snapshot() const {
    QList<QByteArray> out{bytesOf(a), QByteArray::number(bytesOf(b).size())};
    auto t = DbfTable::open(b, OpenMode::ReadOnly);
    for (uint32_t i = 1; i <= t->recordCount(); ++i) {
      DbfRecord r = t->read(i);
      out << (r.deleted() ? "*" : " ") + r.get(0).text().toUtf8() + "|" + r.get(1).text().toUtf8();
    }
    return out;
  }
  // Changes both tables: replaces, appends, deletion marks and memo texts.
  void change(Cursor& ca, Cursor& cb, int round) const {
    ca.go(1);
    ca.replace(QStringLiteral("IM"), QStringLiteral("изменено %1").arg(round));
    DbfRecord r = cb.table().blank();
    r.set(0, QStringLiteral("n%1").arg(round));
    r.set(1, QStringLiteral("новое примечание ").repeated(5));
    cb.append(r);
    cb.go(2);
    cb.replace(QStringLiteral("PRI"), QStringLiteral("другое %1").arg(round));
    cb.remove();
  }
};

}  // namespace

TEST(Transaction, CommitKeepsAndRollbackRestoresBothTables) {
  Pair p;
  auto before = p.snapshot();
  Transactions& tx = Transactions::instance();
  {
    auto ca = Cursor::open(p.a), cb = Cursor::open(p.b);
    tx.begin();
    p.change(*ca, *cb, 1);
    tx.rollback();
    EXPECT_EQ(cb->table().recordCount(), 3u);
    cb->go(2);
    EXPECT_EQ(cb->get(QStringLiteral("PRI")).text(), QStringLiteral("примечание 1"));
  }
  EXPECT_EQ(p.snapshot(), before);
  {
    auto ca = Cursor::open(p.a), cb = Cursor::open(p.b);
    tx.begin();
    p.change(*ca, *cb, 2);
    tx.begin();  // nested: only the inner part is undone
    ca->go(2);
    ca->replace(QStringLiteral("IM"), QStringLiteral("внутри"));
    tx.rollback();
    tx.end();
    EXPECT_EQ(tx.level(), 0);
  }
  auto ca = Cursor::open(p.a), cb = Cursor::open(p.b);
  ca->go(1);
  EXPECT_EQ(ca->get(QStringLiteral("IM")).text().trimmed(), QStringLiteral("изменено 2"));
  ca->go(2);
  EXPECT_EQ(ca->get(QStringLiteral("IM")).text().trimmed(), QStringLiteral("два"));
  EXPECT_EQ(cb->table().recordCount(), 4u);
  EXPECT_TRUE(QDir(p.tmp.path()).entryList({QStringLiteral("*.ojn")}, QDir::Files | QDir::Hidden).isEmpty());
}

TEST(Transaction, ProcessKilledHalfWayLeavesTablesAsBefore) {
  Pair p;
  auto before = p.snapshot();
  std::mt19937 rng(11);
  int recovered = 0;
  for (int round = 0; round < 25; ++round) {
    // The child says when its transaction has begun and changed something, so a loaded machine
    // cannot make the kill land before the transaction.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t pid = fork();
    if (pid == 0) {
      close(ready[0]);
      auto ca = Cursor::open(p.a), cb = Cursor::open(p.b);
      Transactions::instance().begin();
      p.change(*ca, *cb, 0);
      const char one = 1;
      if (write(ready[1], &one, 1) != 1) _exit(1);
      for (int i = 1;; ++i) p.change(*ca, *cb, i);  // never ends: killed in the middle
    }
    close(ready[1]);
    char got = 0;
    ASSERT_EQ(read(ready[0], &got, 1), 1) << "round " << round;
    close(ready[0]);
    usleep(1000 * (rng() % 20));
    kill(pid, SIGKILL);
    int st;
    waitpid(pid, &st, 0);
    // The next open rolls the dead transaction back before reading.
    recovered += Transactions::recoverFolder(p.tmp.path());
    auto check = DbfTable::open(p.a);
    check.reset();
    ASSERT_EQ(p.snapshot(), before) << "round " << round;
  }
  EXPECT_GT(recovered, 10);  // most kills did land inside the transaction
  // A committed transaction in a child survives.
  pid_t pid = fork();
  if (pid == 0) {
    auto ca = Cursor::open(p.a), cb = Cursor::open(p.b);
    Transactions::instance().begin();
    p.change(*ca, *cb, 7);
    Transactions::instance().end();
    _exit(0);
  }
  int st;
  waitpid(pid, &st, 0);
  auto cb = Cursor::open(p.b);
  EXPECT_EQ(cb->table().recordCount(), 4u);
  EXPECT_NE(p.snapshot(), before);
}

TEST(Transaction, InnerRollbackCutsOffWhatTheInnerLevelAppended) {
  Pair p;
  Transactions& tx = Transactions::instance();
  auto cb = Cursor::open(p.b);
  tx.begin();
  cb->appendBlank();  // outer: record 4
  tx.begin();
  cb->appendBlank();  // inner: record 5
  cb->go(4);
  cb->replace(QStringLiteral("KOD"), QStringLiteral("inner"));
  tx.rollback();
  EXPECT_EQ(cb->table().recordCount(), 4u);
  cb->go(4);
  EXPECT_EQ(cb->get(QStringLiteral("KOD")).text().trimmed(), QString());
  tx.end();
  EXPECT_EQ(DbfTable::open(p.b)->recordCount(), 4u);
}

namespace {

// A row of the classifier table as read back by python3-dbfread (deleted rows left out).
QStringList readBack(const QString& path) {
  auto r = test::runPython(QStringLiteral(R"PY(
import sys, dbfread
for row in dbfread.DBF(sys.argv[1], encoding='cp1251'):
    print(row['KOD'].strip() + ' ' + row['IM'].strip())
)PY"),
                           {path});
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  return r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

}  // namespace

TEST(Transaction, DeadTransactionIsUndoneAndALiveWritersLaterWorkStays) {
  // One folder; two folders opened next from the first; two folders opened from the second.
  for (int variant = 0; variant < 3; ++variant) {
    SCOPED_TRACE(variant);
    test::TempDir tmp;
    QString a = tmp.file(QStringLiteral("a.dbf"));
    QString b = variant == 0 ? tmp.file(QStringLiteral("b.dbf")) : tmp.file(QStringLiteral("sub/b.dbf"));
    QDir().mkpath(tmp.file(QStringLiteral("sub")));
    for (const QString& t : {a, b})
      test::makeCodes(t, {{QStringLiteral("01"), QStringLiteral("один"), 1, 1},
                          {QStringLiteral("02"), QStringLiteral("два"), 2, 2},
                          {QStringLiteral("03"), QStringLiteral("три"), 3, 3}});
    auto live = Cursor::open(b);  // the second workstation has the table open all along
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t dead = fork();
    if (dead == 0) {
      auto ca = Cursor::open(a), cb = Cursor::open(b);
      Transactions::instance().begin();
      ca->go(1);
      ca->replace(QStringLiteral("IM"), QStringLiteral("мёртвый"));
      cb->go(1);
      cb->replace(QStringLiteral("IM"), QStringLiteral("мёртвый"));
      DbfRecord r = cb->table().blank();
      r.set(0, QStringLiteral("99"));
      r.set(1, QStringLiteral("мёртвый"));
      cb->append(r);
      char c = 'r';
      if (write(ready[1], &c, 1) != 1) _exit(2);
      for (;;) pause();
    }
    char c;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    close(ready[0]);
    close(ready[1]);
    kill(dead, SIGKILL);
    waitpid(dead, nullptr, 0);
    // After the death the live workstation changes a row and appends one, both committed.
    live->go(2);
    live->replace(QStringLiteral("IM"), QStringLiteral("живой"));
    DbfRecord r = live->table().blank();
    r.set(0, QStringLiteral("50"));
    r.set(1, QStringLiteral("живой"));
    live->append(r);
    live.reset();
    DbfTable::open(variant == 2 ? b : a).reset();  // the next opener
    EXPECT_EQ(readBack(a), (QStringList{"01 один", "02 два", "03 три"}));
    EXPECT_EQ(readBack(b), (QStringList{"01 один", "02 живой", "03 три", "50 живой"}));
    QStringList left = QDir(tmp.path()).entryList({QStringLiteral("~orve*")}, QDir::Files | QDir::Hidden) +
                       QDir(tmp.file(QStringLiteral("sub"))).entryList({QStringLiteral("~orve*")}, QDir::Files | QDir::Hidden);
    EXPECT_TRUE(left.isEmpty()) << left.join(' ').toStdString();
  }
}

TEST(Transaction, AFailedWriteAnywhereLeavesTablesWhollyBeforeOrAfter) {
  using fileops::Op;
  Transactions& tx = Transactions::instance();
  QList<QByteArray> before, after;
  {
    Pair p;
    before = p.snapshot();
    auto ca = Cursor::open(p.a), cb = Cursor::open(p.b);
    tx.begin();
    p.change(*ca, *cb, 1);
    tx.end();
    ca.reset();
    cb.reset();
    after = p.snapshot();
  }
  int runs = 0, undoFailures = 0;
  static int lost = 0;  // errors past the commit point or in a destructor: reported, not thrown
  setLostErrorHandler([](const Error&) { ++lost; });
  for (Op op : {Op::Write, Op::Sync, Op::Truncate, Op::Rename}) {
    for (bool commit : {true, false}) {
      for (int n = 1;; ++n) {
        SCOPED_TRACE(testing::Message() << "op " << static_cast<int>(op) << (commit ? " commit" : " rollback") << " call " << n);
        Pair p;
        bool failed = false, undoFailed = false;
        lost = 0;
        {
          auto ca = Cursor::open(p.a), cb = Cursor::open(p.b);
          fileops::resetCalls();
          fileops::failAt(op, n);
          try {
            tx.begin();
            p.change(*ca, *cb, 1);
            if (commit) tx.end();
            else tx.rollback();
          } catch (const Error& e) {
            failed = true;
            undoFailed = e.message().contains(QStringLiteral("не отменена"));
            try {
              tx.rollbackAll();  // as a caller does on an error
            } catch (const Error&) {
              undoFailed = true;
            }
          }
        }
        bool fired = fileops::calls(op) >= n;
        fileops::clearFaults();
        EXPECT_EQ(tx.level(), 0);
        bool journal = !QDir(p.tmp.path()).entryList({QStringLiteral("*.ojn")}, QDir::Files | QDir::Hidden).isEmpty();
        if (undoFailed) {
          ++undoFailures;
          EXPECT_TRUE(journal) << "a failed undo keeps its journal";
        }
        Transactions::recoverFolder(p.tmp.path());  // the next open
        auto now = p.snapshot();
        if (commit && !failed) EXPECT_EQ(now, after);
        else EXPECT_EQ(now, before);
        if (!fired) break;
        EXPECT_TRUE(failed || lost > 0) << "a failed call is reported";
        ++runs;
      }
    }
  }
  setLostErrorHandler(nullptr);
  EXPECT_GT(runs, 40);
  EXPECT_GT(undoFailures, 3);
}

TEST(Transaction, RecoveryThatFailsReportsAndKeepsTheJournalForTheNextOpen) {
  Pair p;
  auto before = p.snapshot();
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t dead = fork();
  if (dead == 0) {
    auto ca = Cursor::open(p.a), cb = Cursor::open(p.b);
    Transactions::instance().begin();
    p.change(*ca, *cb, 1);
    char c = 'r';
    if (write(ready[1], &c, 1) != 1) _exit(2);
    for (;;) pause();
  }
  char c;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  close(ready[0]);
  close(ready[1]);
  kill(dead, SIGKILL);
  waitpid(dead, nullptr, 0);
  auto journals = [&] { return QDir(p.tmp.path()).entryList({QStringLiteral("*.ojn")}, QDir::Files | QDir::Hidden); };
  ASSERT_EQ(journals().size(), 1);
  fileops::failAt(fileops::Op::Write, 1);
  try {
    DbfTable::open(p.a);
    ADD_FAILURE() << "the failed recovery is not reported";
  } catch (const Error& e) {
    EXPECT_TRUE(e.file().endsWith(QStringLiteral(".ojn"))) << e.text().toStdString();
  }
  fileops::clearFaults();
  EXPECT_EQ(journals().size(), 1);
  EXPECT_NO_THROW(DbfTable::open(p.a));
  EXPECT_TRUE(journals().isEmpty());
  EXPECT_EQ(p.snapshot(), before);
}

// Records written as runs of consecutive numbers: few writes (a run is cut at its size bound),
// memo texts go with them, a gap starts a new run, and a rollback restores every byte.
TEST(Transaction, RunsOfRecordsAreWrittenTogetherAndRolledBackWhole) {
  Pair p;
  const QString wide = p.tmp.file(QStringLiteral("w.dbf"));
  {
    auto t = DbfTable::create(wide, {DbfField::C(QStringLiteral("KOD"), 100)});
    for (int i = 0; i < 12000; ++i) {
      DbfRecord r = t->blank();
      r.set(0, QStringLiteral("%1").arg(i));
      t->append(r);
    }
  }
  const QByteArray before = bytesOf(wide);
  const auto snapshot = p.snapshot();
  Transactions& tx = Transactions::instance();
  const auto change = [](DbfTable& t, std::initializer_list<std::pair<uint32_t, uint32_t>> ranges, const QString& mark) {
    std::vector<DbfRecord> recs;
    for (const auto& [from, to] : ranges)
      for (uint32_t n = from; n <= to; ++n) {
        DbfRecord r = t.read(n);
        r.set(0, mark + QString::number(n));
        recs.push_back(r);
      }
    t.write(recs);
  };
  for (bool commit : {false, true}) {
    SCOPED_TRACE(commit);
    auto w = DbfTable::open(wide);
    auto b = DbfTable::open(p.b);
    tx.begin();
    fileops::resetCalls();
    change(*w, {{2, 11000}, {11500, 11600}}, QStringLiteral("x"));
    EXPECT_LE(fileops::calls(fileops::Op::Write), 12);  // journal and table writes of three runs
    std::vector<DbfRecord> memo{b->read(2), b->read(3)};
    memo[0].set(1, QStringLiteral("новый текст ").repeated(10));
    memo[1].set(0, QStringLiteral("b3"));
    b->write(memo);
    if (!commit) {
      tx.rollback();
      EXPECT_EQ(bytesOf(wide), before);
      EXPECT_EQ(p.snapshot(), snapshot);
      continue;
    }
    tx.end();
    EXPECT_EQ(w->read(1).get(0).text().trimmed(), "0");
    EXPECT_EQ(w->read(2).get(0).text().trimmed(), "x2");
    EXPECT_EQ(w->read(11000).get(0).text().trimmed(), "x11000");
    EXPECT_EQ(w->read(11001).get(0).text().trimmed(), "11000");
    EXPECT_EQ(w->read(11600).get(0).text().trimmed(), "x11600");
    EXPECT_EQ(b->read(2).get(1).text(), QStringLiteral("новый текст ").repeated(10));
    EXPECT_EQ(b->read(3).get(0).text().trimmed(), "b3");
  }
}

// Rows changed here and there go out in stretches, the rows between them as they stand; a
// rewrite a block at a time is one transaction, so an error before a later block takes back
// the earlier ones too.
TEST(Transaction, ScatteredRowsGoOutInStretchesAndABlockwiseRewriteIsWhole) {
  test::TempDir tmp;
  const QString wide = tmp.file(QStringLiteral("w.dbf"));
  {
    auto t = DbfTable::create(wide, {DbfField::C(QStringLiteral("KOD"), 100)});
    std::vector<DbfRecord> rows;
    for (int i = 1; i <= 30000; ++i) {
      DbfRecord r = t->blank();
      r.set(0, QStringLiteral("%1").arg(i));
      rows.push_back(r);
    }
    t->append(rows);
  }
  const QByteArray before = bytesOf(wide);
  {
    auto t = DbfTable::open(wide);
    std::vector<DbfRecord> recs;
    std::vector<uint32_t> changed;
    for (uint32_t n = 3; n <= 600; n += 3) changed.push_back(n);
    for (uint32_t n : {2000u, 2003u, 29999u}) changed.push_back(n);  // 2000 lies beyond 64 KB of 600
    for (uint32_t n : changed) {
      DbfRecord r = t->read(n);
      r.set(0, QStringLiteral("x%1").arg(n));
      recs.push_back(r);
    }
    fileops::resetCalls();
    writeUnderFileLock(*t, [&] { writeInRuns(*t, recs); });
    EXPECT_LE(fileops::calls(fileops::Op::Write), 10);  // journal and table writes of three stretches, not of 203 rows
    QStringList seen;
    for (uint32_t n : {1u, 3u, 4u, 600u, 601u, 2000u, 2001u, 2003u, 29999u, 30000u}) seen << t->read(n).get(0).text().trimmed();
    EXPECT_EQ(seen.join(u' '), "1 x3 4 x600 601 x2000 2001 x2003 x29999 30000");
    EXPECT_EQ(t->recordCount(), 30000u);
  }
  {
    QFile f(wide);  // the rows as they were
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(before);
  }
  auto t = DbfTable::open(wide);
  const auto everyThird = [](const DbfRecord& r, DbfRecord& w) {
    if (r.recno() % 3 != 0) return false;
    w.setDeleted(true);
    return true;
  };
  int blocks = 0;
  EXPECT_THROW(rewriteUnderFileLock(*t, everyThird,
                                    [&](int block, int n) {
                                      blocks = n;
                                      if (block == 2) throw Error(QStringLiteral("прервано"));
                                    }),
               Error);
  EXPECT_GE(blocks, 3);
  EXPECT_EQ(bytesOf(wide), before);
  EXPECT_EQ(rewriteUnderFileLock(*t, everyThird), 10000);
  EXPECT_FALSE(t->read(1).deleted());
  EXPECT_TRUE(t->read(3).deleted());
  EXPECT_TRUE(t->read(30000).deleted());
}

// A process killed inside a large write leaves the first part of its bytes and the old ones
// after them (the kernel stops between pages): the undo puts that region back too.
TEST(Transaction, AWriteCutShortByADeathIsUndone) {
  test::TempDir tmp;
  const QString wide = tmp.file(QStringLiteral("w.dbf"));
  int header = 0, record = 0;
  {
    auto t = DbfTable::create(wide, {DbfField::C(QStringLiteral("KOD"), 100)});
    for (int i = 0; i < 12000; ++i) {
      DbfRecord r = t->blank();
      r.set(0, QStringLiteral("%1").arg(i));
      t->append(r);
    }
    header = t->headerLength();
    record = t->recordLength();
  }
  const QByteArray before = bytesOf(wide);
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t dead = fork();
  if (dead == 0) {
    auto t = DbfTable::open(wide);
    Transactions::instance().begin();
    std::vector<DbfRecord> recs;
    for (uint32_t n = 2; n <= 11000; ++n) {
      DbfRecord r = t->read(n);
      r.set(0, QStringLiteral("x%1").arg(n));
      recs.push_back(r);
    }
    t->write(recs);
    char c = 'r';
    if (write(ready[1], &c, 1) != 1) _exit(2);
    for (;;) pause();
  }
  char c;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  close(ready[0]);
  close(ready[1]);
  kill(dead, SIGKILL);
  waitpid(dead, nullptr, 0);
  // As if its write had stopped at record 5000: the old bytes from there on.
  {
    QFile f(wide);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    const qint64 from = header + qint64(4999) * record;
    ASSERT_TRUE(f.seek(from));
    ASSERT_EQ(f.write(before.mid(from, qint64(11000 - 4999) * record)), qint64(11000 - 4999) * record);
  }
  DbfTable::open(wide).reset();  // the next opener rolls the dead transaction back
  EXPECT_EQ(bytesOf(wide), before);
}
