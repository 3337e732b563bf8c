// Consistent views beside writers in other processes: a view reads the table as it began,
// whatever is committed, written half-way or killed meanwhile, and a writer does not wait for a
// view's reading; this process's own writes are read as written.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <fcntl.h>

#include "platform/dbf/journal.h"
#include "platform/dbf/readview.h"
#include "platform/engine/cursor.h"
#include "platform/engine/tests/engine_fixture.h"

using namespace orve;
using namespace orve::engine;

namespace {

// A forked child with two pipes: it says lines to the parent and waits to be told to go on.
class Peer {
 public:
  explicit Peer(const std::function<void(Peer&)>& body) {
    if (pipe(up_) != 0 || pipe(down_) != 0) std::abort();
    pid_ = fork();
    if (pid_ == 0) {
      close(up_[0]);
      close(down_[1]);
      try {
        body(*this);
      } catch (const std::exception& e) {
        say(QByteArray("error: ") + e.what());
        _exit(1);
      }
      _exit(0);
    }
    close(up_[1]);
    close(down_[0]);
  }
  ~Peer() {
    if (pid_ > 0) kill9();
  }
  // In the child.
  void say(const QByteArray& line) {
    const QByteArray b = line + '\n';
    if (write(up_[1], b.constData(), static_cast<size_t>(b.size())) != b.size()) _exit(2);
  }
  void waitGo() {
    char c;
    if (read(down_[0], &c, 1) != 1) _exit(3);
  }
  // In the parent: the next line, empty once the child is gone.
  QByteArray hear() {
    QByteArray line;
    char c;
    while (read(up_[0], &c, 1) == 1 && c != '\n') line += c;
    return line;
  }
  void go() {
    char c = 'g';
    EXPECT_EQ(write(down_[1], &c, 1), 1);
  }
  void kill9() {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  int wait() {
    int st = 0;
    waitpid(pid_, &st, 0);
    pid_ = -1;
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  }

 private:
  pid_t pid_ = -1;
  int up_[2]{}, down_[2]{};
};

constexpr int kRows = 2000;
constexpr uint32_t kPause = 1000;  // where the reader stops half-way

QString tableOf(const test::TempDir& tmp) {
  const QString path = tmp.file(QStringLiteral("t.dbf"));
  std::vector<std::tuple<QString, QString, int, int>> rows;
  for (int i = 1; i <= kRows; ++i) rows.emplace_back(QString::number(i), QStringLiteral("строка"), 1 + i % 28, i);
  test::makeCodes(path, rows);
  return path;
}

// What a reader saw: its row count and a hash of every row's bytes in order.
QByteArray seen(uint32_t count, const QByteArray& hash) { return QByteArray::number(count) + ' ' + hash.toHex(); }

QByteArray snapshot(DbfTable& t) {
  QCryptographicHash h(QCryptographicHash::Sha1);
  uint32_t n = 0;
  t.scan([&](const DbfRecord& r) {
    h.addData(r.raw());
    n = t.recordCount();
    return true;
  });
  return seen(n, h.result());
}

// A reader in another process: scans the table through a view, stops after row kPause until
// told to go on, and says what it saw.
void pausedReader(Peer& p, const QString& path) {
  auto t = DbfTable::open(path, OpenMode::ReadOnly);
  QCryptographicHash h(QCryptographicHash::Sha1);
  uint32_t n = 0;
  t->scan([&](const DbfRecord& r) {
    h.addData(r.raw());
    if (r.recno() == kPause) {
      p.say("paused");
      p.waitGo();
    }
    n = t->recordCount();
    return true;
  });
  p.say(seen(n, h.result()));
}

// One transaction over rows on both sides of where the reader stands: a row read already, a row
// not yet read, a deletion, an append (the count in the header). `hook(k)` runs after its k-th
// write.
void change(DbfTable& t, const std::function<void(int)>& hook) {
  writeUnderFileLock(t, [&] {
    DbfRecord r = t.read(2);
    r.set(3, 777);
    t.write(r);
    hook(1);
    r = t.read(kRows - 10);
    r.set(1, QStringLiteral("изменена"));
    t.write(r);
    hook(2);
    t.setDeleted(kPause + 5, true);
    DbfRecord a = t.blank();
    a.set(0, QStringLiteral("new"));
    t.append(a);
    hook(3);
  });
}

QStringList journals(const test::TempDir& tmp) {
  return QDir(tmp.path()).entryList({QStringLiteral("~orve*")}, QDir::Files | QDir::Hidden);
}

}  // namespace

// A reader half-way through its scan in one process; a writer in another commits, or is killed
// at a point of its transaction. The writer does not wait for the reading (a writer waiting
// for the whole scan would fail after 2 s here: the reader stands still until told); the
// reader sees every row as the scan began, also when the killed writer's half is rolled back
// and another writer commits before it reads on; everyone after a killed writer reads it undone.
TEST(ReadView, AReaderHalfWayKeepsItsStartAndTheWriterDoesNotWaitForIt) {
  struct Case {
    const char* name;
    int killAt;    // the writer is killed after this write; 0: it commits
    bool another;  // after the kill this process commits the same change while the reader waits
  };
  const Case cases[] = {{"commits", 0, false},
                        {"killed after its first write", 1, false},
                        {"killed before its commit", 3, false},
                        {"killed, then another commits", 2, true}};
  ReadView::setLimits(120000, 2000);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir tmp{test::TempDir::InMemory{}};
    const QString path = tableOf(tmp);
    QByteArray before;
    {
      auto t = DbfTable::open(path);
      before = snapshot(*t);
    }
    Peer reader([&](Peer& p) { pausedReader(p, path); });
    ASSERT_EQ(reader.hear(), "paused");
    Peer writer([&](Peer& p) {
      auto t = DbfTable::open(path);
      QElapsedTimer clock;
      clock.start();
      change(*t, [&](int k) {
        if (k == 1) p.say(QByteArray::number(clock.elapsed()));  // the wait for the first write
        if (k == c.killAt) {
          p.say("killed here");
          p.waitGo();
        }
      });
      p.say("committed");
    });
    const QByteArray waited = writer.hear();
    ASSERT_FALSE(waited.startsWith("error")) << waited.toStdString();
    EXPECT_LT(waited.toInt(), 1000) << "the writer waited for the reader";
    if (c.killAt) {
      ASSERT_EQ(writer.hear(), "killed here");
      writer.kill9();
      if (c.another) {
        auto w = DbfTable::open(path);  // rolls the dead one back first
        change(*w, [](int) {});
      }
    } else {
      EXPECT_EQ(writer.hear(), "committed");
      EXPECT_EQ(writer.wait(), 0);
    }
    reader.go();
    EXPECT_EQ(reader.hear(), before) << "the reader saw part of the transaction or rows after its start";
    EXPECT_EQ(reader.wait(), 0);
    auto t = DbfTable::open(path, OpenMode::ReadOnly);
    const QByteArray after = snapshot(*t);
    EXPECT_TRUE(journals(tmp).isEmpty()) << journals(tmp).join(' ').toStdString();
    if (c.killAt && !c.another) {
      EXPECT_EQ(after, before);  // the killed writer's half was rolled back
    } else {
      EXPECT_EQ(t->recordCount(), static_cast<uint32_t>(kRows + 1));
      EXPECT_EQ(t->read(2).get(3).number(), Decimal::fromInt(777));
      EXPECT_EQ(t->read(kRows - 10).get(1).text().trimmed(), QStringLiteral("изменена"));
      EXPECT_TRUE(t->isDeleted(kPause + 5));
    }
  }
  ReadView::setLimits(120000, 30000);
}

// The old bytes are kept only while views read: a writer with no view about keeps none and
// empties what earlier writers kept, whether the reader ended or was killed half-way.
TEST(ReadView, TheStoreOfOldBytesIsEmptiedOnceNoViewReads) {
  for (const bool killed : {false, true}) {
    SCOPED_TRACE(killed ? "reader killed" : "reader ended");
    test::TempDir tmp{test::TempDir::InMemory{}};
    const QString path = tableOf(tmp);
    const QString store = tmp.file(QStringLiteral("t.ovs"));
    {
      Peer reader([&](Peer& p) { pausedReader(p, path); });
      ASSERT_EQ(reader.hear(), "paused");
      auto t = DbfTable::open(path);
      change(*t, [](int) {});
      EXPECT_GT(QFileInfo(store).size(), 16 + 3 * 43);  // the rows and the count overwritten, kept
      if (killed) {
        reader.kill9();
      } else {
        reader.go();
        EXPECT_EQ(reader.wait(), 0);
      }
    }
    auto t = DbfTable::open(path);
    change(*t, [](int) {});
    EXPECT_EQ(QFileInfo(store).size(), 16);
  }
}

// This process reads through a view while another commits: its reads keep the view's start,
// the rows it writes itself it reads as written, a row the other changed meanwhile it may not
// write over; after the view everything is read as it is now.
TEST(ReadView, OwnWritesAreReadAsWrittenUnderTheView) {
  test::TempDir tmp{test::TempDir::InMemory{}};
  const QString path = tableOf(tmp);
  auto t = DbfTable::open(path);
  {
    ReadView view(*t);
    Peer writer([&](Peer&) {
      auto w = DbfTable::open(path);
      change(*w, [](int) {});
    });
    ASSERT_EQ(writer.wait(), 0);
    EXPECT_EQ(t->recordCount(), static_cast<uint32_t>(kRows));
    EXPECT_EQ(t->read(2).get(3).number(), Decimal::fromInt(2));
    EXPECT_FALSE(t->isDeleted(kPause + 5));
    // A row the other changed since the view began is not written over from the view's copy.
    EXPECT_THROW(inTransaction([&] {
                   DbfRecord r = t->read(kRows - 10);
                   r.set(3, 5);
                   t->write(r);
                 }),
                 FileInUse);
    inTransaction([&] {
      DbfRecord r = t->read(kRows - 20);
      r.set(3, 5);
      t->write(r);
    });
    EXPECT_EQ(t->read(kRows - 20).get(3).number(), Decimal::fromInt(5));
    EXPECT_EQ(t->read(kRows - 10).get(1).text().trimmed(), QStringLiteral("строка"));
    EXPECT_EQ(t->read(2).get(3).number(), Decimal::fromInt(2));
    // A row appended by this process under the view is counted and read.
    DbfRecord a = t->blank();
    a.set(0, QStringLiteral("mine"));
    const uint32_t mine = t->append(a);
    EXPECT_EQ(mine, static_cast<uint32_t>(kRows + 2));
    EXPECT_EQ(t->recordCount(), mine);
    EXPECT_EQ(t->read(mine).get(0).text().trimmed(), QStringLiteral("mine"));
    // Counting from the file, the view now reads the other's appended row as it is.
    EXPECT_EQ(t->read(kRows + 1).raw().at(0), ' ');  // its mark, not the end mark it was written over
    EXPECT_EQ(t->read(kRows + 1).get(0).text().trimmed(), QStringLiteral("new"));
  }
  EXPECT_EQ(t->read(2).get(3).number(), Decimal::fromInt(777));
  EXPECT_TRUE(t->isDeleted(kPause + 5));
  EXPECT_EQ(t->read(kRows - 10).get(1).text().trimmed(), QStringLiteral("изменена"));
  EXPECT_EQ(t->read(kRows - 10).get(3).number(), Decimal::fromInt(kRows - 10));
  EXPECT_EQ(t->recordCount(), static_cast<uint32_t>(kRows + 2));
}

// Tags used under a view find the rows by the keys the view reads, also when another process
// saved its tag file after the view began; after the view they find the rows as they are now.
TEST(ReadView, TagsUnderAViewFollowTheViewsRows) {
  test::TempDir tmp{test::TempDir::InMemory{}};
  const QString path = tableOf(tmp);
  {
    auto c = Cursor::open(path, OpenMode::Exclusive);
    c->tags().create({QStringLiteral("KOD"), QStringLiteral("KOD")});
  }
  auto t = DbfTable::open(path);
  {
    ReadView view(*t);
    Peer writer([&](Peer&) {
      auto c = Cursor::open(path);
      c->setOrder(QStringLiteral("KOD"));
      inTransaction([&] {
        c->go(7);
        c->replace(QStringLiteral("KOD"), QStringLiteral("x7"));
      });
    });  // its tag file saved at its close
    ASSERT_EQ(writer.wait(), 0);
    auto c = Cursor::open(path);
    c->setOrder(QStringLiteral("KOD"));
    EXPECT_TRUE(c->seek(Value(QStringLiteral("7")), true));
    EXPECT_EQ(c->recno(), 7u);
    EXPECT_FALSE(c->seek(Value(QStringLiteral("x7")), true));
  }
  auto c = Cursor::open(path);
  c->setOrder(QStringLiteral("KOD"));
  EXPECT_FALSE(c->seek(Value(QStringLiteral("7")), true));
  EXPECT_TRUE(c->seek(Value(QStringLiteral("x7")), true));
  EXPECT_EQ(c->recno(), 7u);
}
