// The memorial order of the year closing, memord.dbf and the ledger after closing kg13.dbf.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFile>
#include <QRandomGenerator>
#include <QThread>
#include <map>

#include "books/ledger/closing.h"
#include "platform/core/fileops.h"
#include "platform/testsupport/testsupport.h"
#include "platform/ui/interaction.h"

namespace orve::books::closing {
namespace {

using ledger::Row;

// Amounts are given in hundredths: kop(-1234) is -12.34 and kop(7) is 0.07.
Decimal kop(int64_t k) { return Decimal::fromInt(k, 2); }

// The same amount goes into ost0 and ost2 and the turnovers stay unset, so the row already
// satisfies ost2 = ost0 + debg - kreg, the relation the closed ledger is checked for.
Row row(const char* vo, const char* ved, const char* bk, const char* ndnk, int64_t ost2Kop) {
  Row r;
  r.vo = vo; r.ved = ved; r.bk = bk; r.ndnk = ndnk;
  r.ost0 = kop(ost2Kop);
  r.ost2 = kop(ost2Kop);
  return r;
}

// The suffix begins with a blank and ends with two. Put after the leading "1" it gives the
// 14-character account "1 402 30 000  ", and comparisons with it count those closing blanks.
const QString kChet = closingSuffix("1");

// The six rows differ in one respect each: sign of the balance, zero, no mark, the closing account
// itself, and a total row. The total row repeats the marked account and amount of the first one,
// so counting it would show in the sums below.
TEST(YearOrder, EachMarkedBalanceGivesOneEntryAgainstTheClosingAccount) {
  EXPECT_EQ(kChet, " 402 30 000  ");
  EXPECT_EQ(closingSuffix("2"), " 401 30 000  ");
  const std::vector<Row> kg12{
      row("2", "802", "80201040000000000211", "1 401 20 211 0", -50000),  // credit balance
      row("2", "802", "80201040000000000226", "1 401 20 226 0", 50000),   // debit balance
      row("2", "802", "80201040000000000225", "1 401 20 225 0", 0),       // zero balance
      row("2", "802", "80201040000000000290", "1 401 20 290 0", 700),     // not marked
      row("3", "802", "80201040000000000001", "1 402 30 000  ", -300),    // the closing account itself
      row("2", "802", "Всего", "1 401 20 211 0", -50000),                 // a total row
  };
  // A mark is the pair of kind and account, without ved or bk. The account ending in 290 gets
  // none, which must keep its 7.00 out of the order.
  Marks m;
  for (const char* a : {"1 401 20 211 0", "1 401 20 226 0", "1 401 20 225 0"}) m.insert(markKey("2", a));
  m.insert(markKey("3", "1 402 30 000  "));
  const auto q29 = yearOrder(kg12, m, kChet);
  ASSERT_EQ(q29.size(), 3u);
  EXPECT_EQ(q29[0].vo1, "2");
  EXPECT_EQ(q29[0].ved1, "802");
  EXPECT_EQ(q29[0].bk1, "80201040000000000211");
  EXPECT_EQ(q29[0].ndnk1, "1 401 20 211 0");
  // The sign of the balance picks the side. A balance of -500.00 puts the account on side 1 and
  // the closing account, under kind "3", on side 2; +500.00 mirrors the sides. The entry's amount
  // is positive either way.
  EXPECT_EQ(q29[0].vo2, "3");
  EXPECT_EQ(q29[0].ndnk2, "1 402 30 000  ");
  EXPECT_TRUE(q29[0].ved2.isEmpty() && q29[0].bk2.isEmpty());
  EXPECT_EQ(q29[0].ost2.toString(2), "500.00");
  EXPECT_EQ(q29[1].vo1, "3");
  EXPECT_EQ(q29[1].ndnk1, "1 402 30 000  ");
  EXPECT_EQ(q29[1].ndnk2, "1 401 20 226 0");
  EXPECT_EQ(q29[1].bk2, "80201040000000000226");
  EXPECT_EQ(q29[1].ost2.toString(2), "500.00");
  const auto q39 = shownLines(q29);  // the closing account against itself is not shown
  ASSERT_EQ(q39.size(), 3u);
  EXPECT_EQ(q39[2].bk1, "Итого");
  // 500.00 + 500.00 from the two lines shown. The unmarked 7.00, the closing account's own 3.00
  // and the total row's 500.00 are not in it.
  EXPECT_EQ(q39[2].ost2.toString(2), "1000.00");
  EXPECT_EQ(orderTitle(), "Мемориальный ордер по закрытию счетов бюджетного учета");
  EXPECT_STREQ(kOrderForm, "memeord");
}

TEST(YearOrder, MemordHoldsOneRowPerPairOfSidesAndReadsAlikeElsewhere) {
  test::TempDir dir;
  QDir().mkpath(dir.file("ispol"));
  const std::vector<Row> kg12{row("2", "802", "80201040000000000211", "1 401 20 211 0", -50000),
                              row("2", "802", "80201040000000000211", "1 401 20 211 0", -1234),
                              row("2", "802", "80201040000000000226", "1 401 20 226 0", 7)};
  Marks m{markKey("2", "1 401 20 211 0"), markKey("2", "1 401 20 226 0")};
  const QString path = memordPath(dir.path());
  // The lines passed in end with the "Итого" line, yet the table read back holds two rows: the
  // writer leaves the total out. The two balances of one account, 500.00 and 12.34, come out as a
  // single row of 512.34.
  writeMemord(path, shownLines(yearOrder(kg12, m, kChet)));
  // The table is read by Python's dbfread and not by DbfTable, so a mistake shared by our writer
  // and reader cannot hide. The reader drops the closing blanks of text fields, hence "1 402 30
  // 000" without them.
  const auto r = test::runPython(R"(
import sys, dbfread
t = dbfread.DBF(sys.argv[1], encoding='cp1251')
print(','.join('%s:%s%d' % (f.name.lower(), f.type, f.length) for f in t.fields))
for x in t: print('|'.join(str(x[k]) for k in ('NDNK1','VED1','BK1','NDNK2','VED2','BK2','OST2')))
)", {path});
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  EXPECT_EQ(r.out,
            "ndnk1:C14,ved1:C3,bk1:C28,ndnk2:C14,ved2:C3,bk2:C28,ost2:N16\n"
            "1 401 20 211 0|802|80201040000000000211|1 402 30 000|||512.34\n"
            "1 402 30 000|||1 401 20 226 0|802|80201040000000000226|0.07\n");
  // No mark: the order shows only its total and the file is written empty.
  const auto none = shownLines(yearOrder(kg12, {}, kChet));
  ASSERT_EQ(none.size(), 1u);
  EXPECT_EQ(none[0].bk1, "Итого");
  writeMemord(path, none);
  EXPECT_EQ(DbfTable::open(path, OpenMode::ReadOnly)->recordCount(), 0u);
  // The new content is written beside the table under the suffix ".nw$" and then renamed over it;
  // a leftover would mean the replacement did not finish.
  EXPECT_FALSE(QFile::exists(path + ".nw$"));
}

// ved and bk do not separate lines here: -1.00 of 802 and -2.50 of 803 on one account become one
// line of 3.50. With 0.40 of the debit balance the total is 3.90, and the zero balance keeps a
// line of its own that adds nothing.
TEST(YearOrder, NineDigitsGroupsByAccountsAndKeepsZeroBalances) {
  const std::vector<Row> kg12{row("2", "802", "80201040000000000211", "1 401 20 211 0", -100),
                              row("2", "803", "80301040000000000211", "1 401 20 211 0", -250),
                              row("2", "802", "80201040000000000225", "1 401 20 225 0", 0),
                              row("2", "802", "80201040000000000226", "1 401 20 226 0", 40)};
  Marks m{markKey("2", "1 401 20 211 0"), markKey("2", "1 401 20 225 0"), markKey("2", "1 401 20 226 0")};
  const auto q = nineDigitOrder(kg12, m, kChet);
  ASSERT_EQ(q.size(), 4u);
  EXPECT_EQ(q[0].ndnk1, "1 401 20 211 0");
  EXPECT_EQ(q[0].ost2.toString(2), "3.50");
  EXPECT_TRUE(q[0].bk1.isEmpty() && q[0].ved1.isEmpty());
  EXPECT_EQ(q[1].ndnk2, "1 401 20 226 0");  // ordered by kinds, then accounts
  // the zero balance: the closing account on both sides, amount 0
  EXPECT_EQ(q[2].vo1, "3");
  EXPECT_EQ(q[2].vo2, "3");
  // Here the closing account has no closing blanks, unlike in the lines of yearOrder. QString
  // comparison is exact, so the two spellings are not interchangeable.
  EXPECT_EQ(q[2].ndnk1, "1 402 30 000");
  EXPECT_EQ(q[2].ndnk2, "1 402 30 000");
  EXPECT_TRUE(q[2].ost2.isZero());
  EXPECT_EQ(q[3].bk1, "Итого");
  EXPECT_EQ(q[3].ndnk1, "Итого");
  EXPECT_EQ(q[3].ost2.toString(2), "3.90");
}

// The sums are worked out independently of closedLedger: first over the input and the order, then
// over the output's detail rows, and the output's total rows are compared with the latter. The
// fixed seed gives the same ledger on each run.
TEST(ClosedLedger, EntriesAddToTheLedgerAndTotalsCoverTheirRows) {
  // A generated December ledger of 5,000 rows with its total rows, and the order over it.
  QRandomGenerator rnd(42);
  std::vector<Row> kg12;
  const char* kinds[] = {"1", "2", "3"};
  for (int i = 0; i < 5000; ++i) {
    Row r;
    r.vo = kinds[i % 3];
    r.ved = QString::number(800 + i % 4);
    r.bk = QStringLiteral("%1").arg(i % 97, 20, 10, QLatin1Char('0'));
    r.ndnk = QStringLiteral("1 %1 %2 %3 0").arg(200 + i % 7).arg(10 + i % 5).arg(100 + i % 300);
    // Every fiftieth row moves to this account while keeping its kind, so it occurs under all
    // three kinds: row 0 under "1", row 50 under "3", row 100 under "2".
    if (i % 50 == 0) r.ndnk = QStringLiteral("1 402 03 000 0");
    r.ost0 = kop(rnd.bounded(-100000, 100000));
    r.debg = kop(rnd.bounded(0, 1000000));
    r.kreg = kop(rnd.bounded(0, 1000000));
    r.ost1 = kop(rnd.bounded(-100000, 100000));
    r.debm = kop(rnd.bounded(0, 10000));
    r.krem = kop(rnd.bounded(0, 10000));
    // ost2 is derived and not random, because the output is expected to keep this relation in each
    // detail row.
    r.ost2 = r.ost0 + r.debg - r.kreg;
    kg12.push_back(r);
  }
  Row junkTotal = kg12[1];
  junkTotal.bk = "Всего";
  kg12.push_back(junkTotal);  // the December total rows are not input
  Marks m;
  // A step of 3 over kinds that repeat every 3 rows marks the rows of kind "1" and no others, so
  // the order touches one kind and the rest must pass through with their amounts unchanged.
  for (int i = 0; i < 5000; i += 3) m.insert(markKey(kg12[i].vo, kg12[i].ndnk));
  const auto q29 = yearOrder(kg12, m, kChet);
  const auto out = closedLedger(q29, kg12);

  // Each amount column but ost2 of the detail rows sums to the ledger's plus the order's entries.
  auto cents = [](const Decimal& d) { return d.toString(2); };
  Decimal in[8], got[8], entries;
  // The bound stops one short of the end to leave out the total row appended last. The array order
  // fixes the indexes used below: 1 and 2 are debg and kreg, 4 and 5 are debm and krem.
  for (size_t i = 0; i + 1 < kg12.size(); ++i) {
    const Row& r = kg12[i];
    const Decimal* a[] = {&r.ost0, &r.debg, &r.kreg, &r.ost1, &r.debm, &r.krem, &r.debd, &r.kred};
    for (int k = 0; k < 8; ++k) in[k] = in[k] + *a[k];
  }
  // Each entry is a debit on one side and a credit on the other, so debg, kreg, debm and krem must
  // each grow by this same sum, while the remaining columns checked stay as they were.
  for (const auto& l : q29) entries = entries + l.ost2;
  std::map<std::pair<QString, QString>, Row> sums;
  for (const Row& r : out) {
    if (r.total()) continue;
    EXPECT_EQ(cents(r.ost2), cents(r.ost0 + r.debg - r.kreg));
    const Decimal* a[] = {&r.ost0, &r.debg, &r.kreg, &r.ost1, &r.debm, &r.krem, &r.debd, &r.kred};
    for (int k = 0; k < 8; ++k) got[k] = got[k] + *a[k];
    // Total rows are grouped by kind and the first 8 characters of the account: "1 401 20 211 0"
    // falls under "1 401 20".
    Row& s = sums[{r.vo, r.ndnk.left(8)}];
    s.ost0 = s.ost0 + r.ost0; s.debg = s.debg + r.debg; s.kreg = s.kreg + r.kreg; s.ost2 = s.ost2 + r.ost2;
    // Whatever kind and ved these rows had in the input, the closed ledger brings them under kind
    // "3" with a blank ved.
    if (r.ndnk.contains("402 03")) {
      EXPECT_EQ(r.vo, "3");
      EXPECT_TRUE(r.ved.isEmpty());
    }
  }
  EXPECT_EQ(cents(got[0]), cents(in[0]));
  EXPECT_EQ(cents(got[1]), cents(in[1] + entries));
  EXPECT_EQ(cents(got[2]), cents(in[2] + entries));
  EXPECT_EQ(cents(got[4]), cents(in[4] + entries));
  EXPECT_EQ(cents(got[5]), cents(in[5] + entries));
  for (int k : {3, 6, 7}) EXPECT_EQ(cents(got[k]), cents(in[k]));
  int totals = 0;
  for (const Row& r : out) {
    if (!r.total()) continue;
    ++totals;
    EXPECT_EQ(r.ndnk, r.ndnk.left(8) + " 000");
    EXPECT_TRUE(r.ved.isEmpty());
    const Row& s = sums[{r.vo, r.ndnk.left(8)}];
    EXPECT_EQ(cents(r.ost0), cents(s.ost0)) << r.vo.toStdString() << r.ndnk.toStdString();
    EXPECT_EQ(cents(r.debg), cents(s.debg));
    EXPECT_EQ(cents(r.kreg), cents(s.kreg));
    EXPECT_EQ(cents(r.ost2), cents(s.ost2));
  }
  // As many total rows as groups: a total that is missing or given twice breaks the equality.
  EXPECT_EQ(size_t(totals), sums.size());
  for (size_t i = 1; i < out.size(); ++i) {
    const Row &a = out[i - 1], &b = out[i];
    // The pair with a constant 0 reduces to compareText(a.vo, b.vo) <= 0. bk is compared within
    // one vo, and ndnk within one vo and bk, so the three checks together describe the sort order
    // of the whole table, total rows included.
    ASSERT_LE(std::tuple(compareText(a.vo, b.vo), 0), std::tuple(0, 0)) << i;
    if (a.vo == b.vo) {
      ASSERT_LE(compareText(a.bk, b.bk), 0) << i;
    }
    if (a.vo == b.vo && a.bk == b.bk) {
      ASSERT_LE(compareText(a.ndnk, b.ndnk), 0) << i;
    }
  }
  // An entry equal to a row's balance zeroes it.
  const std::vector<Row> one{row("2", "802", "80201040000000000211", "1 401 20 211 0", -50000)};
  const auto closed = closedLedger(yearOrder(one, {markKey("2", "1 401 20 211 0")}, kChet), one);
  // Without this flag the loop would pass silently if the account's row were missing from the
  // result.
  bool seen = false;
  for (const Row& r : closed)
    if (!r.total() && r.ndnk == "1 401 20 211 0") {
      seen = true;
      EXPECT_TRUE(r.ost2.isZero());
      EXPECT_EQ(cents(r.debg), "500.00");
    }
  EXPECT_TRUE(seen);
  EXPECT_EQ(closedLedgerTitle(2024), "Главная книга после закрытия на 01.01.2025");
}

// A December ledger on disk and the order computed from it. saveClosedLedger takes the folder and
// the order, and reads the ledger from the file itself. `scope` refers to `ui`, so `ui` has to be
// declared before it.
struct Folder {
  test::TempDir dir;
  ui::ScriptedInteraction ui;
  ui::ScopedInteraction scope{ui};
  std::vector<OrderLine> q29;
  Folder() {
    QDir().mkpath(dir.file("ispol"));
    const std::vector<Row> kg12{row("2", "802", "80201040000000000211", "1 401 20 211 0", -50000),
                                row("2", "802", "80201040000000000226", "1 401 20 226 0", 1234)};
    ledger::writeWorkTable(ledger::ledgerPath(dir.path(), "12"), kg12);
    q29 = yearOrder(kg12, {markKey("2", "1 401 20 211 0"), markKey("2", "1 401 20 226 0")}, kChet);
  }
  QString kg13() const { return closedLedgerPath(dir.path()); }
  bool shown(const QString& text) const {
    for (const auto& s : ui.shown())
      if (s.text == text) return true;
    return false;
  }
};

TEST(ClosedLedger, FileHasTheLedgerWidthsInItsOwnOrder) {
  Folder f;
  ASSERT_TRUE(saveClosedLedger(f.dir.path(), f.q29));
  const auto r = test::runPython(R"(
import sys, dbfread
t = dbfread.DBF(sys.argv[1], encoding='cp1251')
print(','.join('%s:%s%d.%d' % (f.name.lower(), f.type, f.length, f.decimal_count) for f in t.fields))
for x in t: print(x['VO'], x['BK'], x['NDNK'], x['OST2'])
)", {f.kg13()});
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  EXPECT_TRUE(r.out.startsWith("vo:C1.0,ved:C3.0,bk:C28.0,ndnk:C14.0,ost0:N16.2,debg:N16.2,kreg:N16.2,ost1:N16.2,"
                               "debm:N16.2,krem:N16.2,debd:N16.2,kred:N16.2,ost2:N16.2\n"))
      << r.out.toStdString();
  EXPECT_TRUE(r.out.contains("2 80201040000000000211 1 401 20 211 0 0.0\n")) << r.out.toStdString();
  EXPECT_TRUE(r.out.contains("2 Всего 1 401 20 000 0.0\n")) << r.out.toStdString();
}

TEST(ClosedLedger, BusyFileInAnotherProcessAndAFailedWriteKeepTheOldFile) {
  Folder f;
  // Saving without entries makes a file that differs from the one the order gives; otherwise the
  // byte comparisons below could not tell a refused save from a completed one.
  ASSERT_TRUE(saveClosedLedger(f.dir.path(), {}));  // the ledger without entries
  const QByteArray before = test::readFile(f.kg13());
  {
    // release() gives up the pointer without closing the table, so the other process goes on
    // holding the file until `holder` leaves its block.
    test::HeldElsewhere holder([&] { DbfTable::open(f.kg13(), OpenMode::Shared).release(); });
    EXPECT_FALSE(saveClosedLedger(f.dir.path(), f.q29));
    EXPECT_TRUE(f.shown("Файл занят. Повторите попытку."));
    EXPECT_EQ(test::readFile(f.kg13()), before);
  }
  // The save is made to fail at each stage in turn: writing, syncing and renaming. Each time it
  // must return false, leave the old bytes in place and remove its temporary file. The faults are
  // cleared before the file is looked at.
  for (auto op : {fileops::Op::Write, fileops::Op::Sync, fileops::Op::Rename}) {
    fileops::failAt(op, 1);
    EXPECT_FALSE(saveClosedLedger(f.dir.path(), f.q29));
    fileops::clearFaults();
    EXPECT_EQ(test::readFile(f.kg13()), before);
    EXPECT_FALSE(QFile::exists(f.kg13() + ".nw$"));
  }
  // The holder gone, the next save writes.
  EXPECT_TRUE(saveClosedLedger(f.dir.path(), f.q29));
  EXPECT_NE(test::readFile(f.kg13()), before);
}

TEST(ClosedLedger, AWriterKilledMidWayLeavesTheOldFile) {
  Folder f;
  ASSERT_TRUE(saveClosedLedger(f.dir.path(), {}));
  const QByteArray before = test::readFile(f.kg13());
  std::vector<Row> many;
  // The many rows make the write last long enough for the parent to see the temporary file and
  // kill the child before it ends.
  for (int i = 0; i < 200000; ++i) many.push_back(row("2", "802", "x", "1 401 20 211 0", i));
  const pid_t child = fork();
  if (child == 0) {
    try {
      writeClosedLedger(f.kg13(), many);
    } catch (...) {
    }
    // _exit skips the destructors and exit handlers of the copied process, which would otherwise
    // act on the parent's temporary folder and test state.
    _exit(0);
  }
  ASSERT_GT(child, 0);
  // The appearance of the temporary file shows that the write has begun. The wait gives up after
  // 2000 rounds of 2 ms, about 4 seconds.
  for (int i = 0; i < 2000 && !QFile::exists(f.kg13() + ".nw$"); ++i) QThread::msleep(2);
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  // A child that finished by itself has an exit status and no signal, and then the unchanged file
  // would prove nothing about an interrupted write.
  EXPECT_TRUE(WIFSIGNALED(status)) << "the writer ended before it was killed";
  EXPECT_EQ(test::readFile(f.kg13()), before);
  EXPECT_TRUE(saveClosedLedger(f.dir.path(), f.q29));  // its lock went with it; the leftover goes
  EXPECT_FALSE(QFile::exists(f.kg13() + ".nw$"));
  // Two accounts, one row of the closing account taking both entries, and one total row for each
  // of the two kinds: 2 + 1 + 2 = 5.
  EXPECT_EQ(DbfTable::open(f.kg13(), OpenMode::ReadOnly)->recordCount(), 5u);
}

}  // namespace
}  // namespace orve::books::closing
