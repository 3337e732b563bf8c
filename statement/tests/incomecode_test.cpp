// The link of a new expense code to a revenue code and the kind of funds it records.
#include "statement/incomecode.h"

#include <QWidget>
#include <chrono>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/dbf/journal.h"
#include "platform/testsupport/testsupport.h"
#include "platform/ui/keys.h"
#include "statement/paydocs.h"

namespace orve::statement {
namespace {

using namespace incomecode;

// Twenty characters, so the code fills the C(20) columns rasd and rasdd exactly.
const char* kCode = "80220230024050000150";
// The dkd columns are 50 wide, which leaves 23 places for stars after this text.
const char* kCls = "000 1101 0000000000      24";  // 27 characters

class IncomeCode : public ::testing::Test {
 protected:
  test::TempDir tmp;
  QString codes, revenue;
  // borgkod: 1 linked to the plain entry with sub-kind 10100, 2 a new code of sub-kind 20200.
  // tsp2n: 1 plain, 2 a kind, 3 a "*" variant with a kind, 4 no classification.
  void SetUp() override {
    codes = tmp.file("borgkod.dbf");
    revenue = tmp.file("tsp2n.dbf");
    paydocs::layTable(codes, {DbfField::C("rk", 3), DbfField::C("pvid", 5), DbfField::C("rasdd", 20), DbfField::C("dkd", 50)},
                      {{{"rk", "901"}, {"pvid", "10100"}, {"rasdd", kCode}, {"dkd", kCls}},
                       {{"rk", "901"}, {"pvid", "20200"}}});
    paydocs::layTable(revenue,
                      {DbfField::C("rasd", 20), DbfField::C("dkd", 50), DbfField::C("kim", 30), DbfField::C("im", 100),
                       DbfField::C("imdop", 100)},
                      {{{"rasd", kCode}, {"dkd", kCls}, {"im", "Plain"}},
                       {{"rasd", kCode}, {"dkd", kCls}, {"kim", "01.01.00"}, {"im", "Kind"}, {"imdop", "Second"}},
                       {{"rasd", kCode}, {"dkd", QString(kCls) + "**"}, {"kim", "01.02.00"}, {"im", "Two"}},
                       {{"rasd", kCode}, {"im", "None"}}});
  }
  // Gives one string per record, with the trimmed fields joined by bars, so a whole table compares
  // as a list. Blanks inside a field, such as the six in kCls, survive the trim.
  QStringList rows(const QString& path) {
    QStringList out;
    DbfTable::open(path)->scan([&](const DbfRecord& r) {
      QStringList f;
      for (int i = 0; i < r.table()->fieldCount(); ++i) f << r.get(i).text().trimmed();
      out << f.join('|');
      return true;
    });
    return out;
  }
};

// Entries 1 and 2 share code and classification, so only kim tells them apart. Sub-kind 10100
// becomes 01.01.00, the kim of entry 2; an empty sub-kind finds entry 1, whose kim is blank. Zero
// means no match: no entry carries a kind for 30300, and an empty code links to nothing even when
// the classification fits.
TEST_F(IncomeCode, KindOfFundsAndTheLinkedEntry) {
  EXPECT_EQ(kindOfFunds("10100"), "01.01.00");
  auto t = DbfTable::open(revenue, OpenMode::Shared);
  EXPECT_EQ(linkedEntry(*t, kCode, kCls, "10100"), 2u);
  EXPECT_EQ(linkedEntry(*t, kCode, kCls, ""), 1u);
  EXPECT_EQ(linkedEntry(*t, kCode, kCls, "30300"), 0u);
  EXPECT_EQ(linkedEntry(*t, "", kCls, "10100"), 0u);
}

TEST_F(IncomeCode, WhatTheChoiceWrites) {
  const QString cls = kCls;
  struct Case {
    const char* what;
    uint32_t row, chosen;
    int key;
    QString rowAfter;        // borgkod row; empty: unchanged
    QStringList revenueAdded;  // rows appended to tsp2n
    QString plainKind;       // kim of entry 1 afterwards
  } cases[] = {
      {"the linked entry", 1, 2, ui::key::CtrlW, "", {}, ""},
      {"Esc", 2, 1, ui::key::Esc, "", {}, ""},
      {"an entry without a kind", 2, 1, ui::key::CtrlW, QString("901|20200|") + kCode + "|" + cls, {}, "02.02.00"},
      // Stars read as blanks put entries 1-3 in one group, whose most starred has two.
      {"an entry with a kind", 2, 2, ui::key::CtrlW, QString("901|20200|") + kCode + "|000 1101 0000000000      24***",
       {QString(kCode) + "|000 1101 0000000000      24***|02.02.00|Kind|Second"}, ""},
  };
  // One snapshot serves all cases, because SetUp lays the same rows again before each of them.
  const QStringList codes0 = rows(codes), revenue0 = rows(revenue);
  for (const Case& c : cases) {
    // Undoes what the previous case wrote; without it the expected rows would depend on the order
    // of the cases.
    SetUp();
    {
      // The inner block ends the life of both handles before the files are read back and laid
      // again.
      auto b = DbfTable::open(codes, OpenMode::Shared);
      auto r = DbfTable::open(revenue, OpenMode::Shared);
      EXPECT_EQ(choose(*b, c.row, *r, c.chosen, c.key), "") << c.what;
    }
    QStringList wantCodes = codes0;
    // Row numbers count from 1, list positions from 0.
    if (!c.rowAfter.isEmpty()) wantCodes[static_cast<int>(c.row) - 1] = c.rowAfter;
    EXPECT_EQ(rows(codes), wantCodes) << c.what;
    QStringList wantRevenue = revenue0;
    // Only kim of entry 1 may change. Its imdop is blank, hence the closing bar.
    if (!c.plainKind.isEmpty()) wantRevenue[0] = QString(kCode) + "|" + cls + "|" + c.plainKind + "|Plain|";
    wantRevenue << c.revenueAdded;
    EXPECT_EQ(rows(revenue), wantRevenue) << c.what;
  }
}

TEST_F(IncomeCode, AVariantThatWouldNotFitIsRefused) {
  // 48 letters and two stars fill all 50 places of dkd. The entry has kind 01.01.00 while row 2
  // needs 02.02.00, so a variant with a third star would be due, and that takes 51.
  const QString longCls = QString(48, 'x') + "**";
  paydocs::layTable(revenue, {DbfField::C("rasd", 20), DbfField::C("dkd", 50), DbfField::C("kim", 30)},
                    {{{"rasd", kCode}, {"dkd", longCls}, {"kim", "01.01.00"}}});
  const QStringList before = rows(codes), revenueBefore = rows(revenue);
  auto b = DbfTable::open(codes, OpenMode::Shared);
  auto r = DbfTable::open(revenue, OpenMode::Shared);
  EXPECT_EQ(choose(*b, 2, *r, 1, ui::key::CtrlW), QString::fromUtf8(kTooLong));
  EXPECT_EQ(rows(codes), before);
  EXPECT_EQ(rows(revenue), revenueBefore);
}

// Two workstations choosing for the same row at once link it once; a killed one leaves both
// tables as they were.
TEST_F(IncomeCode, TwoProcessesAndAKilledOne) {
  const pid_t killed = fork();
  if (killed == 0) {
    auto b = DbfTable::open(codes, OpenMode::Shared);
    auto r = DbfTable::open(revenue, OpenMode::Shared);
    // The child dies after changing both tables but before the locked write ends, so neither
    // change may remain.
    writeUnderFileLocks({b.get(), r.get()}, [&] {
      r->append(r->blank());
      DbfRecord x = b->read(2);
      x.set("rasdd", Value(QString(kCode)));
      b->write(x);
      ::kill(::getpid(), SIGKILL);
    });
    // Reached only if the signal did not end the child. _exit keeps it from running on into the
    // parent's part of the test.
    _exit(0);
  }
  int st = 0;
  waitpid(killed, &st, 0);
  // Proves the write was cut short by the signal and did not simply finish.
  ASSERT_TRUE(WIFSIGNALED(st));
  std::vector<pid_t> kids;
  for (int i = 0; i < 2; ++i) {
    const pid_t p = fork();
    if (p == 0) {
      // Each child opens its own handles after the fork, so the two share none.
      auto b = DbfTable::open(codes, OpenMode::Shared);
      auto r = DbfTable::open(revenue, OpenMode::Shared);
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      while (std::chrono::steady_clock::now() < deadline) {
        // An exception means another try after 20 ms, until the 30 seconds are up; then the child
        // exits with 1 and fails the test. The text choose returns is not looked at here, but a
        // refusal would show as a missing row below.
        try {
          choose(*b, 2, *r, 2, ui::key::CtrlW);
          _exit(0);
        } catch (const std::exception&) {
          usleep(20000);
        }
      }
      _exit(1);
    }
    kids.push_back(p);
  }
  for (pid_t p : kids) {
    waitpid(p, &st, 0);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
  }
  // The second found the row linked to a variant, not to the entry it chose: it made one more.
  const QStringList after = rows(revenue);
  // Four laid entries plus one variant from each child. A blank record left by the killed process
  // would make it seven. The assertion also guards the indexing that follows.
  ASSERT_EQ(after.size(), 6);
  EXPECT_EQ(after[4], QString(kCode) + "|000 1101 0000000000      24***|02.02.00|Kind|Second");
  EXPECT_EQ(after[5], QString(kCode) + "|000 1101 0000000000      24****|02.02.00|Kind|Second");
}

}  // namespace
}  // namespace orve::statement
