// Several processes writing one folder at once: commits beside an opener's recovery, memo
// blocks allocated by two writers, and the exclusive hold of a packed table.
#include <gtest/gtest.h>

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <fcntl.h>
#include <poll.h>
#include <set>

#include "platform/dbf/journal.h"
#include "platform/engine/cursor.h"
#include "platform/engine/tests/engine_fixture.h"

using namespace orve;
using namespace orve::engine;

namespace {

// Runs `body` in a forked child; the child's exit code is 0 when it returned true.
pid_t spawn(const std::function<bool()>& body) {
  pid_t pid = fork();
  if (pid == 0) {
    bool ok = false;
    try {
      ok = body();
    } catch (const std::exception& e) {
      fprintf(stderr, "child: %s\n", e.what());
    }
    _exit(ok ? 0 : 1);
  }
  return pid;
}

int waitFor(pid_t pid) {
  int st = 0;
  waitpid(pid, &st, 0);
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

QJsonObject python(const QString& script, const QStringList& args) {
  auto r = test::runPython(script, args);
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  return QJsonDocument::fromJson(r.out.toUtf8()).object();
}

QString memoText(const QString& who, int i) {
  return QStringLiteral("%1%2 ").arg(who).arg(i).repeated(1 + i % 7) + QStringLiteral("примечание");
}

}  // namespace

TEST(Concurrency, CommitsSurviveAnotherProcessOpeningTheTables) {
  test::TempDir tmp{test::TempDir::InMemory{}};
  QString path = tmp.file(QStringLiteral("t.dbf")), other = tmp.file(QStringLiteral("o.dbf"));
  test::makeCodes(path, {{QStringLiteral("0"), QStringLiteral("счётчик"), 1, 0}});
  test::makeCodes(other, {{QStringLiteral("1"), QStringLiteral("x"), 1, 1}});
  constexpr int kCommits = 10000;
  int stop[2];
  ASSERT_EQ(pipe(stop), 0);
  // The opener opens and closes the folder's tables (each open looks for dead journals) until
  // the committer is done.
  pid_t opener = spawn([&] {
    close(stop[1]);
    int opens = 0;
    for (;;) {
      pollfd p{stop[0], POLLIN, 0};
      if (poll(&p, 1, 0) > 0) break;
      DbfTable::open(path, OpenMode::Shared).reset();
      DbfTable::open(other, OpenMode::ReadOnly).reset();
      ++opens;
    }
    return opens > 100;
  });
  close(stop[0]);
  {
    auto c = Cursor::open(path);
    Transactions& tx = Transactions::instance();
    for (int i = 1; i <= kCommits; ++i) {
      tx.begin();
      DbfRecord r = c->table().blank();
      r.set(0, QString::number(i));
      r.set(3, i);
      c->append(r);
      c->go(1);
      c->replace(QStringLiteral("SM"), i);
      tx.end();
    }
  }
  close(stop[1]);
  EXPECT_EQ(waitFor(opener), 0);
  auto got = python(QStringLiteral(R"PY(
import sys, json, dbfread
rows = list(dbfread.DBF(sys.argv[1], encoding='cp1251'))
n = int(sys.argv[2])
print(json.dumps({'rows': len(rows), 'counter': int(rows[0]['SM']),
                  'kept': sorted(int(r['KOD']) for r in rows[1:] if int(r['SM']) == int(r['KOD'])) == list(range(1, n + 1))}))
)PY"),
                    {path, QString::number(kCommits)});
  EXPECT_EQ(got[QStringLiteral("rows")].toInt(), kCommits + 1);
  EXPECT_EQ(got[QStringLiteral("counter")].toInt(), kCommits);
  EXPECT_TRUE(got[QStringLiteral("kept")].toBool());
}

TEST(Concurrency, MemosOfTwoWritersNeverCross) {
  test::TempDir tmp{test::TempDir::InMemory{}};
  QString path = tmp.file(QStringLiteral("m.dbf"));
  {
    auto t = DbfTable::create(path, {DbfField::C(QStringLiteral("KOD"), 10), DbfField::M(QStringLiteral("PRI"))});
    for (const char* kod : {"X", "Y"}) {
      DbfRecord r = t->blank();
      r.set(0, QString::fromLatin1(kod));
      t->append(r);
    }
  }
  constexpr int kRows = 10000, kRewrites = 200;
  std::vector<pid_t> kids;
  for (const char* who : {"A", "B"}) {
    kids.push_back(spawn([&, who = QString::fromLatin1(who)] {
      auto c = Cursor::open(path);
      for (int i = 0; i < kRows; ++i) {
        c->appendBlank();
        c->replace(QStringLiteral("KOD"), who + QString::number(i));
        c->replace(QStringLiteral("PRI"), memoText(who, i));
      }
      return true;
    }));
  }
  for (uint32_t recno : {1u, 2u}) {
    kids.push_back(spawn([&, recno] {
      auto c = Cursor::open(path);
      QString who = recno == 1 ? QStringLiteral("X") : QStringLiteral("Y");
      for (int k = 0; k < kRewrites; ++k) {
        c->go(recno);
        c->replace(QStringLiteral("PRI"), memoText(who, k));
        if (DbfTable::open(path)->read(recno).get(1).text() != memoText(who, k)) return false;
      }
      return true;
    }));
  }
  for (pid_t k : kids) EXPECT_EQ(waitFor(k), 0);
  auto got = python(QStringLiteral(R"PY(
import sys, json, dbfread
def text(who, i):
    return (f'{who}{i} ' * (1 + i % 7)) + 'примечание'
rows = list(dbfread.DBF(sys.argv[1], encoding='cp1251'))
bad = 0
for r in rows[2:]:
    kod = r['KOD'].strip()
    if r['PRI'] != text(kod[0], int(kod[1:])):
        bad += 1
print(json.dumps({'rows': len(rows), 'bad': bad,
                  'x': rows[0]['PRI'] == text('X', int(sys.argv[2]) - 1),
                  'y': rows[1]['PRI'] == text('Y', int(sys.argv[2]) - 1),
                  'kods': len(set(r['KOD'] for r in rows))}))
)PY"),
                    {path, QString::number(kRewrites)});
  EXPECT_EQ(got[QStringLiteral("rows")].toInt(), 2 + 2 * kRows);
  EXPECT_EQ(got[QStringLiteral("kods")].toInt(), 2 + 2 * kRows);
  EXPECT_EQ(got[QStringLiteral("bad")].toInt(), 0);
  EXPECT_TRUE(got[QStringLiteral("x")].toBool());
  EXPECT_TRUE(got[QStringLiteral("y")].toBool());
}

TEST(Concurrency, PackedTableStaysHeldExclusively) {
  test::TempDir tmp;
  QString path = tmp.file(QStringLiteral("t.dbf"));
  test::makeCodes(path, {{QStringLiteral("01"), QStringLiteral("один"), 1, 1},
                         {QStringLiteral("02"), QStringLiteral("два"), 2, 2},
                         {QStringLiteral("03"), QStringLiteral("три"), 3, 3}});
  // Another workstation's shared open: refused (FileInUse) or, wrongly, granted.
  auto othersOpen = [&] {
    return waitFor(spawn([&] {
      try {
        DbfTable::open(path, OpenMode::Shared);
      } catch (const FileInUse&) {
        return true;
      }
      return false;
    }));
  };
  auto c = Cursor::open(path, OpenMode::Exclusive);
  EXPECT_EQ(othersOpen(), 0);
  c->go(2);
  c->remove();
  c->pack();
  EXPECT_EQ(othersOpen(), 0);
  DbfRecord r = c->table().blank();
  r.set(0, QStringLiteral("04"));
  c->append(r);
  EXPECT_EQ(othersOpen(), 0);
  c.reset();
  auto t = DbfTable::open(path, OpenMode::Shared);
  ASSERT_EQ(t->recordCount(), 3u);
  EXPECT_EQ(t->read(2).get(0).text().trimmed(), QStringLiteral("03"));
  EXPECT_EQ(t->read(3).get(0).text().trimmed(), QStringLiteral("04"));
}

TEST(Concurrency, RecallTakesTheRecordLockAndLocksGoAtCommit) {
  test::TempDir tmp;
  QString path = tmp.file(QStringLiteral("t.dbf"));
  test::makeCodes(path, {{QStringLiteral("01"), QStringLiteral("один"), 1, 1},
                         {QStringLiteral("02"), QStringLiteral("два"), 2, 2}});
  {
    auto t = DbfTable::open(path);
    t->setDeleted(1, true);
  }
  auto mine = Cursor::open(path), other = Cursor::open(path);  // two opens exclude like two workstations
  mine->setShowDeleted(true);
  ASSERT_TRUE(other->rlock(1));
  mine->go(1);
  EXPECT_THROW(mine->recall(), FileInUse);
  EXPECT_TRUE(mine->table().isDeleted(1));
  other->unlock(1);
  Transactions& tx = Transactions::instance();
  ASSERT_TRUE(mine->rlock(2));  // taken before the transaction: stays the caller's
  tx.begin();
  mine->go(1);
  mine->recall();
  EXPECT_FALSE(other->rlock(1));  // held to the end of the transaction
  tx.end();
  EXPECT_FALSE(mine->table().isDeleted(1));
  EXPECT_TRUE(other->rlock(1));   // let go at commit
  EXPECT_FALSE(other->rlock(2));  // the earlier lock is still held
  other->unlock(1);
  tx.begin();
  ASSERT_TRUE(mine->rlock(1));
  tx.rollback();
  EXPECT_TRUE(other->rlock(1));  // an explicit lock inside a transaction goes at rollback too
}

namespace {

// The live rows of one statement ("S") in the table: a consistent scan.
int liveOf(DbfTable& t) {
  int n = 0;
  t.scan([&](const DbfRecord& r) {
    if (!r.deleted() && r.text(0).trimmed() == QLatin1String("S")) ++n;
    return true;
  });
  return n;
}

// Stores the statement again and again, as a store does: every live row deleted, then 15 or
// 16 rows appended, in one transaction under the file lock.
[[noreturn]] void storeForever(const QString& path) {
  auto t = DbfTable::open(path);
  for (int k = 0;; ++k) {
    writeUnderFileLock(*t, [&] {
      const uint32_t n = t->recordCount();
      for (uint32_t i = 1; i <= n; ++i)
        if (!t->isDeleted(i) && t->read(i).text(0).trimmed() == QLatin1String("S")) t->setDeleted(i, true);
      for (int j = 0; j < 15 + k % 2; ++j) {
        DbfRecord r = t->blank();
        r.set(0, QStringLiteral("S"));
        r.set(3, j);
        t->append(r);
      }
    });
  }
}

}  // namespace

// A reader counting a statement while another process stores it over and over sees the old
// statement or the new one, never a part; so does every reader after the storer is killed at a
// random point of its transaction.
TEST(Concurrency, ConsistentReadersNeverSeePartOfATransaction) {
  test::TempDir tmp{test::TempDir::InMemory{}};
  const QString path = tmp.file(QStringLiteral("td.dbf"));
  {
    std::vector<std::tuple<QString, QString, int, int>> rows;
    for (int i = 0; i < 3000; ++i) rows.emplace_back(QStringLiteral("O%1").arg(i % 97), QStringLiteral("x"), 1, i);
    for (int j = 0; j < 15; ++j) rows.emplace_back(QStringLiteral("S"), QStringLiteral("x"), 1, j);
    test::makeCodes(path, rows);
  }
  std::srand(static_cast<unsigned>(::time(nullptr)));
  for (int round = 0; round < 3; ++round) {
    pid_t storer = fork();
    if (storer == 0) storeForever(path);
    auto t = DbfTable::open(path, OpenMode::ReadOnly);
    std::set<int> seen;
    for (int i = 0; i < 150; ++i) seen.insert(liveOf(*t));
    usleep(static_cast<useconds_t>(std::rand() % 50000));
    kill(storer, SIGKILL);
    waitpid(storer, nullptr, 0);
    for (int i = 0; i < 20; ++i) seen.insert(liveOf(*t));
    for (int n : seen) EXPECT_TRUE(n == 15 || n == 16) << "a reader counted " << n << " rows in round " << round;
    // The killed storer's journal was rolled back by the reader, not left for the next open.
    EXPECT_TRUE(QDir(tmp.path()).entryList({QStringLiteral("~orve*.ojn")}, QDir::Files | QDir::Hidden).isEmpty());
  }
}
