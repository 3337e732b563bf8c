// Transactions over two tables: commit, rollback, nesting, and a process killed half-way.
#include <gtest/gtest.h>

#include <QFile>
#include <random>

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
  // The tables' bytes and the memo texts (a memo file only grows: a rollback leaves the blocks
  // it wrote unused and the rows point at their old texts again).
  QList<QByteArray> snapshot() const {
    QList<QByteArray> out{bytesOf(a), bytesOf(b)};
    auto t = DbfTable::open(b, OpenMode::ReadOnly);
    for (uint32_t i = 1; i <= t->recordCount(); ++i) out << t->read(i).get(1).text().toUtf8();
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
    pid_t pid = fork();
    if (pid == 0) {
      auto ca = Cursor::open(p.a), cb = Cursor::open(p.b);
      Transactions::instance().begin();
      for (int i = 0;; ++i) p.change(*ca, *cb, i);  // never ends: killed in the middle
    }
    usleep(1000 * (1 + rng() % 40));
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
