// The statement opening balances: layout, selection and final form, the store and its lock
// between stations.
#include <gtest/gtest.h>

#include <QRandomGenerator>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include "books/ledger/vedost.h"
#include "platform/core/fileops.h"
#include "platform/testsupport/testsupport.h"

using namespace orve;
using namespace orve::ledger;

namespace {

// The text has to be a valid number, as the parse result is dereferenced at once.
Decimal dec(const char* s) { return *Decimal::parse(std::string_view(s)); }

// ved is fixed at 001, and the fields not set here keep their defaults, so test rows differ just
// by the arguments. The sum is given as text to keep values such as 1.25 exact.
VedRow row(const char* vo, const char* ndnk, const char* bk, const char* ost, const char* nrs = "",
           const char* korg = "Орг") {
  VedRow r;
  r.vo = QString::fromUtf8(vo);
  r.ndnk = QString::fromUtf8(ndnk);
  r.bk = QString::fromUtf8(bk);
  r.ved = QStringLiteral("001");
  r.ost0 = dec(ost);
  r.nrs = QString::fromUtf8(nrs);
  r.korg = QString::fromUtf8(korg);
  return r;
}

// Reads the header with dbfread instead of DbfTable, so a mistake shared by the project's own
// writer and reader cannot hide. A field prints as name, type, length and decimals, for example
// ost0:N16.2; load=False leaves the records unread.
QStringList fieldsByPython(const QString& path) {
  auto res = test::runPython(QStringLiteral(
      "import sys, dbfread\n"
      "t = dbfread.DBF(sys.argv[1], load=False)\n"
      "print(' '.join('%s:%s%d.%d' % (f.name.lower(), f.type, f.length, f.decimal_count) for f in t.fields))\n"),
      {path});
  EXPECT_EQ(res.exitCode, 0) << res.err.toStdString();
  return res.out.trimmed().split(QLatin1Char(' '));
}

}  // namespace

TEST(Vedost, MissingFileIsCreatedInTheLayout) {
  test::TempDir dir;
  const QString path = dir.file(QStringLiteral("ved00.dbf"));
  // The false flag does not prevent the creation of a missing file; it holds back the rewriting of
  // an existing one, as the next test shows.
  EXPECT_TRUE(openVed(path, false).empty());
  EXPECT_EQ(fieldsByPython(path).join(QLatin1Char(' ')),
            QStringLiteral("vo:C1.0 ndnk:C14.0 ved:C3.0 bk:C30.0 dkd:C50.0 kim:C30.0 nrs:C20.0 nomb:C3.0 "
                           "ost0:N16.2 korg:C254.0 ndog:C14.0 ddog:D8.0 pri:C100.0 dv:D8.0"));
}

TEST(Vedost, OlderLayoutIsRewrittenOnlyInCorrectionMode) {
  test::TempDir dir;
  const QString path = dir.file(QStringLiteral("ved00.dbf"));
  {
    // The old file has its fields in another order, a shorter korg, a field unknown to the layout
    // and many missing, so values must be carried over by name and not by position.
    auto t = DbfTable::create(path, {DbfField::C("ndnk", 14), DbfField::C("vo", 1), DbfField::N("ost0", 16, 2),
                                     DbfField::C("korg", 100), DbfField::C("extra", 5)});
    DbfRecord r = t->blank();
    r.set(QStringLiteral("ndnk"), QStringLiteral("1 205 51 000"));
    r.set(QStringLiteral("vo"), QStringLiteral("1"));
    r.set(QStringLiteral("ost0"), dec("12.34"));
    r.set(QStringLiteral("korg"), QStringLiteral("  Школа  "));
    r.set(QStringLiteral("extra"), QStringLiteral("x"));
    t->append(r);
    DbfRecord gone = t->blank();
    gone.set(QStringLiteral("ost0"), dec("1"));
    // append returns the number by which the record is then marked. A marked record still takes up
    // its place in the file, which is why the record count is checked after the rewrite.
    t->setDeleted(t->append(gone), true);
  }
  const QByteArray before = test::readFile(path);
  auto viewed = openVed(path, false);
  // Viewing must not change a byte of the file, yet the old row is still readable, with the spaces
  // around its name removed and the deleted row passed over.
  EXPECT_EQ(test::readFile(path), before);
  ASSERT_EQ(viewed.size(), 1u);
  EXPECT_EQ(viewed[0].korg, QStringLiteral("Школа"));

  auto rows = openVed(path, true);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_FALSE(vedNeedsLayout(path));
  // Reads the file again instead of trusting the rows openVed returned, so the check covers what
  // reached the disk.
  auto again = readVed(path);
  ASSERT_EQ(again.size(), 1u);
  EXPECT_EQ(again[0].ost0, dec("12.34"));
  EXPECT_EQ(again[0].kim.trimmed(), QString());
  auto t = DbfTable::open(path, OpenMode::ReadOnly);
  EXPECT_EQ(t->recordCount(), 1u);  // the row marked deleted is gone
}

TEST(Vedost, SelectionAndTitles) {
  const QString acc = QStringLiteral("1 205 51 000");
  // A node is one sign for vo, or "_" for no choice of it, then the account in 14 places, then a
  // code of 22. The account itself has 12 characters, so without the padding the code would start
  // two places early.
  const QString acc14 = acc.leftJustified(14);
  const QString rev = QStringLiteral("1 11 05011 05 0000 120");  // 22 characters
  std::vector<VedRow> file = {row("1", "1 205 51 000", "1 11 05011 05 0000 120", "10", "", "Б"),
                              row("1", "1 205 51 000", "1 11 05011 05 0000 130", "20", "", "А"),
                              row("2", "1 205 51 000", "0102 0000000000 111", "5"),
                              row("1", "1 205 51 561", "1 11 05011 05 0000 120", "7"),
                              row("1", "1 303 05 000", "1 11 05011 05 0000 120", "3")};
  struct Case {
    QString rnd, rnode;
    int ck;
    int count;
    QString title;
  } cases[] = {
      {"", "", 14, 5, "Ведомость остатков по счетам на 01.01.2024 г."},
      {acc, "_" + acc14, 14, 3, "Остатки по счету 1 205 51 000 на 01.01.2024 г."},
      {acc, "_" + acc14, 9, 3, "Остатки по счету 1 205 51 000 на 01.01.2024 г."},
      {acc, "1" + acc14 + rev, 9, 1, "Остатки по счету " + rev + "_1 205 51 000 на 01.01.2024 г."},
      {acc, "2" + acc14 + " 0102 0000000000 111  ", 9, 1, "Остатки по счету 0102 0000000000 111_1 205 51 000 на 01.01.2024 г."},
      {acc, "1" + acc14 + "0 00 00000 00 0000 000", 9, 3, "Остатки по счету 1 205 51 000 на 01.01.2024 г."},
  };
  // The five rows split by account: three on 1 205 51 000, one on 561 and one on 303 05. A node
  // with a code narrows the three to one, and its title names the code, trimmed, before the
  // account. The code made of zeros gives the same count and title as the "_" node.
  for (const Case& c : cases) {
    VedSelection sel{c.rnd, c.rnode, c.ck, 2024};
    auto got = selectVed(file, sel);
    EXPECT_EQ(static_cast<int>(got.size()), c.count) << c.rnode.toStdString();
    // vedTitle leaves the correction prefix out, so the caller has to put it in front; comparing
    // the joined text checks both at once.
    EXPECT_EQ(QString::fromUtf8(kCorrectionPrefix) + vedTitle(sel),
              QStringLiteral("Режим корректировки. ") + c.title);
  }
  // Ordered by name.
  auto whole = selectVed(file, VedSelection{acc, "_" + acc14, 9, 2024});
  // In the file А stands after Б, so its first place here can come from sorting alone.
  EXPECT_EQ(whole[0].korg, QStringLiteral("А"));
  // An account without rows still gets one to fill in: account, vo and code are taken from the
  // selection, with the padding of the account removed.
  VedRow empty = emptyAccountRow(VedSelection{acc, "1" + acc14 + rev, 9, 2024});
  EXPECT_EQ(empty.ndnk, acc);
  EXPECT_EQ(empty.vo, QStringLiteral("1"));
  EXPECT_EQ(empty.bk, rev);
}

TEST(Vedost, FinalFormPutsTotalsInPlace) {
  std::vector<VedRow> rows = {row("1", "1 205 51 000", "1 11 B", "10", "a"), row("1", "1 205 51 000", "1 11 A", "1", "b"),
                              row("1", "1 205 51 000", "1 11 A", "2", "b"), row("1", "1 205 51 000", "1 11 A", "4", "c")};
  // The two "b" rows under code A merge into 1 + 2 = 3.00; with 4.00 for "c" the code total is
  // 7.00, and with 10.00 for code B the whole is 17.00. The whole goes first, a code total goes
  // after its rows, and 999 in fff marks the code totals but not the whole.
  auto f = finalForm(rows);
  QStringList seen;
  for (const VedRow& r : f) seen << r.bk + "|" + r.nrs + "|" + r.ost0.toString(2) + "|" + r.fff;
  EXPECT_EQ(seen, QStringList({"|ВСЕГО по счету|17.00|", "1 11 A|b|3.00|", "1 11 A|c|4.00|", "1 11 A|ИТОГО|7.00|999",
                               "1 11 B|a|10.00|", "1 11 B|ИТОГО|10.00|999"}));
  EXPECT_TRUE(f[3].ved.isEmpty());
  // No rows means no totals either, so an empty statement does not turn into a lone zero total.
  EXPECT_TRUE(finalForm({}).empty());
}

TEST(Vedost, StoreDropsZerosTotalsAndMergesKeys) {
  test::TempDir dir;
  const QString path = dir.file(QStringLiteral("ved00.dbf"));
  writeVed(path, {row("1", "1 205 51 000", "X", "99")});
  const QByteArray before = test::readFile(path);
  // What leaves the file as it was.
  EXPECT_FALSE(storeVed(path, {}, true, true));
  EXPECT_FALSE(storeVed(path, {row("1", "1 205 51 000", "X", "0")}, true, true));
  EXPECT_FALSE(storeVed(path, {row("1", "1 205 51 000", "X", "5"), row("1", "1 205 51 000", "Y", "5")}, true, false));
  EXPECT_FALSE(storeVed(path, {row("1", "1 205 51 000", "X", "5"), row("1", "1 205 51 000", "Y", "5")}, false, true));
  EXPECT_EQ(test::readFile(path), before);

  VedRow last = row("1", "1 205 51 000", "A", "2.5", "r", "Последняя");
  // The statement goes in with its totals, as finalForm built it. The two "A" rows share a key and
  // become 1.25 + 2.5 = 3.75 under the name of the later one; the zero "B" row and the totals are
  // not stored, so one row comes back.
  auto stmt = finalForm({row("1", "1 205 51 000", "A", "1.25", "r", "Первая"), last, row("1", "1 205 51 000", "B", "0")});
  EXPECT_TRUE(storeVed(path, stmt, true, true));
  auto back = readVed(path);
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0].ost0, dec("3.75"));
  EXPECT_EQ(back[0].korg, QStringLiteral("Последняя"));
}

TEST(Vedost, StoreOfManyRowsKeepsEveryKopeck) {
  test::TempDir dir;
  const QString path = dir.file(QStringLiteral("ved00.dbf"));
  // The fixed seed gives the same rows on each run, so a failure can be repeated.
  QRandomGenerator gen(47);
  std::vector<VedRow> rows;
  std::map<QString, int64_t> expect;  // kopecks per key
  for (int i = 0; i < 3000; ++i) {
    // The key depends on k alone: k = 20 gives account 1 205 53 000, code3 and nrs20. With 3000
    // rows over at most 200 keys, merging is certain. Sums run from -10000.00 to 9999.99, so they
    // can also cancel out.
    int k = static_cast<int>(gen.bounded(200));
    int64_t kop = static_cast<int64_t>(gen.bounded(2000000)) - 1000000;
    QString acc = QStringLiteral("1 205 %1 000").arg(51 + k % 3);
    VedRow r = row("1", "", "", "0", "");
    r.ndnk = acc;
    r.bk = QStringLiteral("code%1").arg(k % 17);
    r.nrs = QStringLiteral("nrs%1").arg(k);
    r.ost0 = Decimal::fromInt(kop, 2);
    rows.push_back(r);
    expect[acc + r.bk + r.nrs] += kop;
  }
  auto stmt = finalForm(rows);
  // Adds up the grand totals, since the rows are spread over accounts 51, 52 and 53.
  Decimal vsego;
  for (const VedRow& r : stmt)
    if (r.nrs == QStringLiteral("ВСЕГО по счету")) vsego += r.ost0;
  ASSERT_TRUE(storeVed(path, stmt, true, true));
  auto back = readVed(path);
  Decimal file;
  std::map<QString, int64_t> got;
  for (const VedRow& r : back) {
    QString key = r.ndnk.trimmed() + r.bk.trimmed() + r.nrs.trimmed();
    // A key met twice means the store failed to merge; without this check the second row would
    // silently replace the first in the map.
    EXPECT_EQ(got.count(key), 0u) << key.toStdString();
    got[key] = 0;
    // Multiplying by 100 turns the sum into whole kopecks, 123.45 into 12345, so the comparison is
    // between integers.
    Decimal k100 = r.ost0 * Decimal::fromInt(100);
    got[key] = k100.toString(0).toLongLong();
    file += r.ost0;
  }
  // The store drops zero sums, so keys that cancelled out are removed from the expectation too.
  // erase hands back the next position, because the erased iterator can no longer be advanced.
  for (auto it = expect.begin(); it != expect.end();)
    it = it->second == 0 ? expect.erase(it) : std::next(it);
  EXPECT_EQ(got, expect);
  // Would differ if total rows had been stored as data or if a row had been lost.
  EXPECT_EQ(vsego, file);
}

TEST(Vedost, FailedStoreLeavesTheFile) {
  test::TempDir dir;
  const QString path = dir.file(QStringLiteral("ved00.dbf"));
  writeVed(path, {row("1", "1 205 51 000", "X", "99")});
  const QByteArray before = test::readFile(path);
  std::vector<VedRow> stmt = {row("1", "1 205 51 000", "A", "1"), row("1", "1 205 51 000", "B", "2")};
  // The callback runs inside the store, before the file has changed; its error must reach the
  // caller and leave the old contents in place.
  EXPECT_THROW(storeVed(path, stmt, true, true, [] { throw Error(QStringLiteral("сбой")); }), Error);
  EXPECT_EQ(test::readFile(path), before);
  // Makes the first rename fail, a later point than the callback. The fault is cleared straight
  // after the call so that it cannot hit other file operations or tests.
  fileops::failAt(fileops::Op::Rename, 1);
  EXPECT_THROW(storeVed(path, stmt, true, true), Error);
  fileops::clearFaults();
  EXPECT_EQ(test::readFile(path), before);
  // A failed store must also remove its half-way file.
  EXPECT_FALSE(QFile::exists(path + ".new$"));
}

TEST(Vedost, SecondStationGetsViewModeWhileTheFirstCorrects) {
  test::TempDir dir;
  const QString path = dir.file(QStringLiteral("ved00.dbf"));
  {
    // A two-column file is in an old layout, so a rewrite by the station that only views would
    // show up in the byte comparison.
    auto t = DbfTable::create(path, {DbfField::C("ndnk", 14), DbfField::N("ost0", 16, 2)});
    DbfRecord r = t->blank();
    r.set(0, QStringLiteral("1 205 51 000"));
    r.set(1, dec("5"));
    t->append(r);
  }
  const QByteArray before = test::readFile(path);
  {
    // The lock is created with new and not deleted, so it outlives the lambda and stays held while
    // a exists. The end of the block releases it, which lets the second VedLock below succeed.
    test::HeldElsewhere a([&] { new VedLock(path); });  // station A in correction mode
    VedLock b(path);
    EXPECT_FALSE(b.owns());
    auto rows = openVed(path, b.owns());
    EXPECT_EQ(rows.size(), 1u);
    // Passing owns() as the flag ties the right to write to the lock: without it the store returns
    // false and writes nothing.
    EXPECT_FALSE(storeVed(path, finalForm(rows), b.owns(), true));
    EXPECT_EQ(test::readFile(path), before);
  }
  VedLock b(path);
  EXPECT_TRUE(b.owns());
  // Same call as before, but now with the lock held, so the old layout is rewritten.
  openVed(path, b.owns());
  EXPECT_FALSE(vedNeedsLayout(path));
}

TEST(Vedost, StationKilledInTheMiddleOfAStoreLeavesTheFile) {
  test::TempDir dir;
  const QString path = dir.file(QStringLiteral("ved00.dbf"));
  writeVed(path, {row("1", "1 205 51 000", "X", "99")});
  const QByteArray before = test::readFile(path);
  int pipefd[2];
  ASSERT_EQ(::pipe(pipefd), 0);
  // A real process is needed, because SIGKILL runs no destructors: the lock must come free and the
  // file stay whole without any cleanup by the station.
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(pipefd[0]);
    VedLock lock(path);
    std::vector<VedRow> stmt = {row("1", "1 205 51 000", "A", "1"), row("1", "1 205 51 000", "B", "2")};
    // The callback reports through the pipe whether the lock was obtained and then sleeps for
    // good, so the process is certain to be inside the store when it is killed. Should the store
    // return after all, _exit keeps the child from running on into the parent's test code.
    storeVed(path, stmt, lock.owns(), true, [&] {
      char c = lock.owns() ? 'y' : 'n';
      (void)!::write(pipefd[1], &c, 1);
      for (;;) ::pause();
    });
    ::_exit(3);
  }
  ::close(pipefd[1]);
  char c = 0;
  // Waits for the child to reach the callback. The parent has closed its own writing end, so if
  // the child dies early read returns 0 and the test fails instead of hanging.
  ASSERT_EQ(::read(pipefd[0], &c, 1), 1);
  EXPECT_EQ(c, 'y');
  ::kill(pid, SIGKILL);
  // Waiting for the child to end comes before the checks, since its lock is certain to be free
  // only once the process is gone.
  int status = 0;
  ::waitpid(pid, &status, 0);
  ::close(pipefd[0]);
  EXPECT_EQ(test::readFile(path), before);
  VedLock next(path);
  EXPECT_TRUE(next.owns());
  // What the killed store left behind must not stand in the way of the next one.
  EXPECT_TRUE(storeVed(path, {row("1", "1 205 51 000", "A", "1"), row("1", "1 205 51 000", "B", "2")}, true, true));
  EXPECT_EQ(readVed(path).size(), 2u);
}
