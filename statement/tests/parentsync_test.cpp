// The classifiers of a chief administrator's database brought in line with the parent's.
#include "statement/parentsync.h"

#include <sys/wait.h>
#include <unistd.h>

#include "platform/engine/cursor.h"
#include "statement/tests/twobases.h"

namespace orve::statement::test {
namespace {

// The four codes play fixed parts in lay(): kTax is on both sides, kGone is only in the parent and
// marked deleted there, kFee is on both sides but has no balance in the parent, and kOwn is only
// in the child.
const char* const kTax = "18210102010011000110";
const char* const kGone = "18210102020011000110";
const char* const kFee = "04811201010016000120";
const char* const kOwn = "90111105010050000120";

class ParentSync : public TwoBases {
 protected:
  // Both sides get the same four empty tables. A test that needs another structure, such as the
  // one for `kosgu1`, removes the file and creates it again before it adds rows.
  void SetUp() override {
    TwoBases::SetUp();
    for (const char* t : {"tsp17", "bsporg1", "tsp2n", "sdopkod"}) {
      create(parent(QString::fromLatin1(t)), QString::fromLatin1(t));
      create(own(QString::fromLatin1(t)), QString::fromLatin1(t));
    }
  }
  // A parent and a child as a transfer meets them.
  void lay() {
    // D1 is on both sides under different names and the child's name has to survive. D2 is missing
    // in the child and has to be added. D3 is deleted in the parent and must not arrive.
    add(parent("tsp17"), {{"dkd", "D1"}, {"im", "первая"}});
    add(parent("tsp17"), {{"dkd", "D2"}, {"im", "вторая"}});
    add(parent("tsp17"), {{"dkd", "D3"}}, true);
    add(own("tsp17"), {{"dkd", "D1"}, {"im", "своя"}});

    // The child's " 40101" has a leading blank and still has to match the parent's "40101". Only
    // `okato` follows the parent: 999 becomes 111 and 555 is blanked, while the child's `korg`
    // stays. 40104 has no row in the child and must not be added.
    add(parent("bsporg1"), {{"nrs", "40101"}, {"nomb", "001"}, {"korg", "РОДИТЕЛЬ"}, {"okato", "111"}});
    add(parent("bsporg1"), {{"nrs", "40102"}, {"nomb", "002"}, {"okato", ""}});
    add(parent("bsporg1"), {{"nrs", "40104"}, {"nomb", "004"}, {"okato", "444"}});
    add(own("bsporg1"), {{"nrs", " 40101"}, {"nomb", "001"}, {"korg", "СВОЯ"}, {"okato", "999"}});
    add(own("bsporg1"), {{"nrs", "40102"}, {"nomb", "002"}, {"okato", "555"}});

    // The kTax rows differ only in the leading blank of `kim`, which is enough for the parent's
    // row to be added beside the child's. Three child rows plus the added kTax and kGone make the
    // five rows that the tests expect.
    add(parent("tsp2n"), {{"rasd", kTax}, {"dkd", "0"}, {"kim", " 01.00.00"}, {"ost0", "100.50"}, {"im", "НДФЛ"}});
    add(parent("tsp2n"), {{"rasd", kGone}, {"kim", "01.00.00"}, {"im", "снят"}}, true);
    add(parent("tsp2n"), {{"rasd", kFee}, {"nrs_", "40101"}});
    add(own("tsp2n"), {{"rasd", kTax}, {"dkd", "0"}, {"kim", "01.00.00"}, {"ost0", "5.00"}});
    add(own("tsp2n"), {{"rasd", kOwn}, {"ost0", "7.00"}});
    add(own("tsp2n"), {{"rasd", kFee}, {"ost0", "3.00"}});

    // The child's `sdopkod` is left empty here, so the live rows 01 and 02 arrive with their
    // balances and the deleted 03 does not.
    add(parent("sdopkod"), {{"dopkod", "01"}, {"rasdd", kTax}, {"ost0", "1.00"}});
    add(parent("sdopkod"), {{"dopkod", "02"}, {"rasdd", kTax}, {"ost0", "2.00"}});
    add(parent("sdopkod"), {{"dopkod", "03"}, {"rasdd", kTax}}, true);
  }
};

TEST_F(ParentSync, BringsTheChildInLineAndLeavesTheParentAsItWas) {
  lay();
  // The parent's folder is captured after lay() and before the run, so the comparison at the end
  // covers just what the synchronisation itself does.
  const auto before = files(QStringLiteral("FIN"));
  ASSERT_TRUE(syncBeforeTransfer());
  EXPECT_TRUE(talk.texts().isEmpty()) << talk.texts().join(u'\n').toStdString();
  EXPECT_EQ(dump(own("tsp17"), {"dkd", "im"}), QStringList({"D1|своя", "D2|вторая"}));
  EXPECT_EQ(dump(own("bsporg1"), {"nrs", "nomb", "korg", "okato"}),
            QStringList({" 40101|001|СВОЯ|111", "40102|002||555"}));
  // The deleted parent code arrives live; a balance the parent does not carry ends as 0; the
  // code whose kind of funds the parent spaces otherwise is added in the parent's spacing and
  // the child's own row takes that spacing.
  EXPECT_EQ(dump(own("tsp2n"), {"rasd", "kim", "ost0", "nrs_"}),
            QStringList({QString::fromLatin1(kTax) + "| 01.00.00|100.50|", QString::fromLatin1(kOwn) + "||0.00|",
                         QString::fromLatin1(kFee) + "||0.00|40101", QString::fromLatin1(kTax) + "| 01.00.00|100.50|",
                         QString::fromLatin1(kGone) + "|01.00.00|0.00|"}));
  EXPECT_EQ(dump(own("sdopkod"), {"dopkod", "ost0"}), QStringList({"01|1.00", "02|2.00"}));
  EXPECT_EQ(files(QStringLiteral("FIN")), before);
}

TEST_F(ParentSync, PurposeCodesOfAFilledChildTakeTheBalancesAndTheMissingRows) {
  add(parent("sdopkod"), {{"dopkod", "01"}, {"rasdd", kTax}, {"ost0", "1.00"}});
  add(parent("sdopkod"), {{"dopkod", "02"}, {"rasdd", kTax}, {"ost0", "2.00"}});
  // The child's only row is deleted, yet it counts as present: it takes the parent's 1.00 in place
  // of 9.00, stays deleted (the "*" in the dump) and no second 01 is added. Only 02 is new.
  add(own("sdopkod"), {{"dopkod", "01"}, {"rasdd", kTax}, {"ost0", "9.00"}}, true);
  ASSERT_TRUE(syncBeforeTransfer());
  EXPECT_EQ(dump(own("sdopkod"), {"dopkod", "ost0"}), QStringList({"*01|1.00", "02|2.00"}));
}

// A database that is its own parent reads its own tables as the parent's, also while the editor
// has them open as work areas.
TEST_F(ParentSync, OwnFolderServesAsTheParent) {
  // With both paths equal, the balances to refill from sit in the very table that is reset. If
  // they were read only after the reset, the 5.00 of kTax would come back as 0.00.
  shell::puth01 = shell::puth.get();
  add(own("tsp17"), {{"dkd", "D1"}});
  add(own("tsp2n"), {{"rasd", kTax}, {"dkd", "0"}, {"kim", "01.00.00"}, {"ost0", "5.00"}});
  add(own("tsp2n"), {{"rasd", kFee}, {"ost0", "0.00"}});
  add(own("sdopkod"), {{"dopkod", "01"}, {"rasdd", kTax}, {"ost0", "1.00"}});
  shell::WorkAreas::session().open(QStringLiteral("tsp2n"), own("tsp2n"));
  ASSERT_TRUE(syncBeforeTransfer());
  EXPECT_TRUE(talk.texts().isEmpty());
  EXPECT_EQ(dump(own("tsp2n"), {"rasd", "ost0"}),
            QStringList({QString::fromLatin1(kTax) + "|5.00", QString::fromLatin1(kFee) + "|0.00"}));
  // Each row finds itself as its own counterpart, so nothing may be doubled here or in `sdopkod`.
  EXPECT_EQ(dump(own("tsp17"), {"dkd"}), QStringList({"D1"}));
  EXPECT_EQ(dump(own("sdopkod"), {"dopkod", "ost0"}), QStringList({"01|1.00"}));
}

// The structure check from 2019: without `kosgu1` the transfer stops after the balances.
TEST_F(ParentSync, StructureCheckStopsFrom2019) {
  // Each pass needs fresh tables, because the run of the pass before has already filled the child.
  // `bsporg1` is not rebuilt, so the second pass lays its rows a second time; nothing below reads
  // it.
  for (const char* year : {"2019", "2018"}) {
    SCOPED_TRACE(year);
    QFile::remove(own("tsp2n"));
    // The last argument names the fields to leave out, so the child's table lacks `kosgu1` while
    // the parent's, created below, has it.
    create(own("tsp2n"), QStringLiteral("tsp2n"), {QStringLiteral("kosgu1")});
    for (const char* t : {"tsp17", "sdopkod"}) {
      QFile::remove(own(QString::fromLatin1(t)));
      create(own(QString::fromLatin1(t)), QString::fromLatin1(t));
    }
    QFile::remove(parent("tsp17"));
    create(parent("tsp17"), QStringLiteral("tsp17"));
    QFile::remove(parent("tsp2n"));
    create(parent("tsp2n"), QStringLiteral("tsp2n"));
    QFile::remove(parent("sdopkod"));
    create(parent("sdopkod"), QStringLiteral("sdopkod"));
    lay();
    talk.clear();
    shell::grgod = QString::fromLatin1(year);
    const bool stopped = QLatin1String(year) == QLatin1String("2019");
    EXPECT_EQ(syncBeforeTransfer(), !stopped);
    EXPECT_EQ(dump(own("tsp17"), {"dkd"}), QStringList({"D1", "D2"}));
    // The first three rows are the child's own kTax, kOwn and kFee in the order lay() adds them;
    // rows added by the run stand after them. Their balances are already reset and refilled
    // although the 2019 run stops.
    EXPECT_EQ(dump(own("tsp2n"), {"ost0"}).mid(0, 3), QStringList({"100.50", "0.00", "0.00"}));
    // `sdopkod` is handled after the structure check, so it stays empty in 2019 and gets its two
    // live rows in 2018.
    EXPECT_EQ(dump(own("sdopkod"), {"dopkod"}).size(), stopped ? 0 : 2);
    if (stopped) {
      // This has to be an ASSERT: the lines below read the last message, and there is none if the
      // run did not ask.
      ASSERT_EQ(talk.questions().size(), 1u);
      EXPECT_EQ(talk.last().text, QStringLiteral("Выполните корректировку структуры БД"));
      EXPECT_EQ(talk.last().title, QStringLiteral("Возврат"));
    } else {
      EXPECT_TRUE(talk.texts().isEmpty());
    }
  }
}

// A classifier held by another workstation (a row of it locked, or the whole table open
// exclusively) stops the step that would write it; the steps before stay done.
TEST_F(ParentSync, AHeldClassifierStopsTheStepAndKeepsItsRows) {
  lay();
  {
    const QByteArray before = orve::test::readFile(own("tsp2n"));
    const QString path = own("tsp2n");
    orve::test::HeldElsewhere other([path] {
      // The cursor is static so that it outlives the lambda. A local one would be destroyed on
      // return, and the row would no longer be held while the test runs the synchronisation.
      static std::unique_ptr<engine::Cursor> c;
      c = engine::Cursor::open(path);
      if (!c->rlock(2)) _exit(3);
    });
    EXPECT_FALSE(syncBeforeTransfer());
    EXPECT_EQ(talk.texts(), QStringList({"Классификатор tsp2n занят другой станцией. Перенос прерван."}));
    EXPECT_EQ(orve::test::readFile(own("tsp2n")), before);
    // The order of the steps shows here: `tsp17` comes before `tsp2n` and is already complete,
    // `sdopkod` comes after it and is untouched.
    EXPECT_EQ(dump(own("tsp17"), {"dkd"}), QStringList({"D1", "D2"}));
    EXPECT_TRUE(dump(own("sdopkod"), {"dopkod"}).isEmpty());
  }
  {
    // The first holder went out of scope with its block, so `tsp2n` can be written now. The rows
    // are not laid again; this run continues from what the first one left.
    talk.clear();
    const QByteArray before = orve::test::readFile(own("sdopkod"));
    const QString path = own("sdopkod");
    // release() gives up ownership without closing the table, so the other process keeps it open
    // exclusively after the lambda returns.
    orve::test::HeldElsewhere other([path] { DbfTable::open(path, OpenMode::Exclusive).release(); });
    EXPECT_FALSE(syncBeforeTransfer());
    EXPECT_EQ(talk.texts(), QStringList({"Классификатор sdopkod занят другой станцией. Перенос прерван."}));
    EXPECT_EQ(orve::test::readFile(own("sdopkod")), before);
    // Three rows of the child and two added ones: the `tsp2n` step, refused in the first block,
    // was completed before `sdopkod` stopped the run.
    EXPECT_EQ(dump(own("tsp2n"), {"ost0"}).size(), 5);
  }
}

// The reset of the balances and their refill are one write: a workstation killed inside it
// leaves every balance as it was.
TEST_F(ParentSync, AKilledResetLeavesTheBalancesWhole) {
  {
    // Both tables are closed at the end of this block, before the fork, so the two processes share
    // no open table.
    auto p = DbfTable::open(parent("tsp2n"));
    auto o = DbfTable::open(own("tsp2n"));
    for (int i = 0; i < 4000; ++i) {
      // Twelve fixed digits and the index padded to eight give a distinct 20-digit code for each
      // row: i = 7 gives 18210102010000000007.
      const QString code = QStringLiteral("182101020100%1").arg(i, 8, 10, QLatin1Char('0'));
      DbfRecord r = p->blank();
      r.set(QStringLiteral("rasd"), Value(code));
      // The parent's balances run from 1 to 4000 and the child's are all 5, so old and refilled
      // states can be told apart by their values. Only the row with i = 4 has 5.00 in both.
      r.set(QStringLiteral("ost0"), Value(Decimal::fromInt(i + 1)));
      p->append(r);
      DbfRecord c = o->blank();
      c.set(QStringLiteral("rasd"), Value(code));
      c.set(QStringLiteral("ost0"), Value(Decimal::fromInt(5)));
      o->append(c);
    }
  }
  const pid_t pid = ::fork();
  if (pid == 0) {
    // The forked process must not return into the test runner: exceptions end here, and _exit
    // leaves without running the exit handlers and static destructors inherited from the parent
    // process.
    try {
      syncBeforeTransfer();
    } catch (...) {
    }
    ::_exit(0);
  }
  const bool killed = orve::test::killInsideTransaction(pid, tmp.file(QStringLiteral("GRBS")), 1);
  { auto t = DbfTable::open(own("tsp2n")); }  // rolls a dead journal back
  const QStringList after = dump(own("tsp2n"), {"ost0"});
  ASSERT_EQ(after.size(), 4000);
  // Either all 4000 balances are still 5.00, or the first is 1.00 and the last 4000.00. A reset
  // without its refill shows 0.00 at both ends, and a refill stopped midway shows 1.00 in front
  // and something else at the back; neither passes.
  const bool old = after.count(QStringLiteral("5.00")) == 4000;
  const bool refilled = after.front() == u"1.00" && after.back() == u"4000.00";
  EXPECT_TRUE(old || refilled) << after.front().toStdString() << " " << after.back().toStdString();
  // If the process ended before it could be killed inside the write, the old balances are no
  // longer acceptable: the run was complete.
  if (!killed) {
    EXPECT_TRUE(refilled);
  }
}

// ---- After the transfer ----

class AfterTransfer : public TwoBases {
 protected:
  void SetUp() override {
    TwoBases::SetUp();
    for (const char* t : {"bspbank", "bsprk", "tsp16", "bchet", "tsp14", "tsp12", "tsp13", "tsp1n", "tsp2n", "tsp15",
                          "bsporg1", "tsp4", "pbch"}) {
      create(parent(QString::fromLatin1(t)), QString::fromLatin1(t));
      create(own(QString::fromLatin1(t)), QString::fromLatin1(t));
    }
  }
  // This is initialised when the fixture is constructed, before SetUp(), from a `tmp` that the
  // base class has already built. Its row() makes the records that stand for transferred postings.
  Transferred work{tmp.file(QStringLiteral("ST/qtrans.dbf"))};
};

TEST_F(AfterTransfer, CodesOfTheRowsComeFromTheParent) {
  // The parent's rows carry "П…" names, the child's "С…".
  add(parent("bspbank"), {{"nomb", "001"}, {"imbank", "П-БАНК1"}});
  // No transferred row names bank 002, yet it is expected in the child: `bspbank` is not limited
  // to the codes in use.
  add(parent("bspbank"), {{"nomb", "002"}, {"imbank", "П-БАНК2"}});
  add(own("bspbank"), {{"nomb", "001"}, {"imbank", "С-БАНК1"}});
  add(parent("bsprk"), {{"rk", "001"}, {"im", "П-РК"}});
  // The parent has code 001 twice. The child ends with one row, named by the first of them.
  add(parent("bsprk"), {{"rk", "001"}, {"im", "П-РК-второй"}});
  add(own("bsprk"), {{"rk", "001"}, {"im", "С-РК"}});
  add(parent("bsprk"), {{"rk", "009"}, {"im", "П-не используется"}});
  // Deleted in the parent, but used by a transferred row through `pvid1`, so it has to arrive
  // live.
  add(parent("tsp16"), {{"pvid", "10001"}, {"im", "П-ПВ"}}, true);
  add(parent("tsp14"), {{"st", "211"}, {"im", "П-СТ"}});
  add(own("tsp14"), {{"st", "211"}, {"im", "С-СТ"}});
  add(parent("tsp12"), {{"cst", "0110100010 "}, {"im", "П-ЦС"}, {"imdop", "П-доп"}});
  // No transferred row uses this code, yet the child's row for it takes the parent's name too. The
  // codes here end in a blank that the postings lack, which must not prevent a match.
  add(parent("tsp12"), {{"cst", "0220000000 "}, {"im", "П-ЦС2"}});
  add(own("tsp12"), {{"cst", "0110100010 "}, {"im", "С-ЦС"}});
  add(own("tsp12"), {{"cst", "0220000000 "}, {"im", "С-ЦС2"}});
  add(parent("tsp1n"), {{"rasd", "0104 "}, {"im", "П-РП"}});
  add(parent("tsp15"), {{"ist", "00001050201050000510"}, {"im", "П-ИСТ"}});
  // `tsp2n`, `bchet` and `bsporg1` behave differently from the tables above: a row the child
  // already has keeps its own "С…" name, and only missing codes, such as kFee from `rasdd1`, come
  // from the parent.
  add(parent("tsp2n"), {{"rasd", kTax}, {"im", "П-ДОХ"}});
  add(own("tsp2n"), {{"rasd", kTax}, {"im", "С-ДОХ"}});
  add(parent("tsp2n"), {{"rasd", kFee}, {"im", "П-ДОХ2"}});
  add(parent("bchet"), {{"chet", "40204"}, {"nomb", "001"}, {"im", "П-СЧ"}});
  add(own("bchet"), {{"chet", "40204"}, {"nomb", "001"}, {"im", "С-СЧ"}});
  add(parent("bsporg1"), {{"nrs", "40101"}, {"nomb", "001"}, {"korg", "П-ОРГ"}});
  add(own("bsporg1"), {{"nrs", "40101"}, {"nomb", "001"}, {"korg", "С-ОРГ"}});
  add(parent("bsporg1"), {{"nrs", "40102"}, {"nomb", "001"}, {"korg", "П-ОРГ2"}});
  QFile::remove(parent("tsp13"));  // a classifier the parent lacks is skipped
  std::vector<DbfRecord> rows{
      work.row({{"rk", "001"}, {"cst", "0110100010"}, {"rasdr", "0104"}, {"st", "211"}, {"pvid1", "10001"},
                {"rasdd", kTax}, {"chet", "40204"}, {"nbank", "001"}, {"nrs", "40101"}, {"nomb", "001"}, {"cstv", "244"}}),
      work.row({{"rasdd1", kFee}, {"ist1", "00001050201050000510"}, {"nrs", "40102"}, {"nomb", "001"}})};
  const CollectedCodes codes = collectCodes(rows);

  // Nothing in the working copy: nothing is written.
  const auto kept = files(QStringLiteral("GRBS"));
  // The second argument is the number of rows in the working copy. With 0 the collected codes must
  // be ignored, although they are not empty.
  ASSERT_TRUE(writeCollectedCodes(codes, 0));
  EXPECT_EQ(files(QStringLiteral("GRBS")), kept);

  ASSERT_TRUE(writeCollectedCodes(codes, 2));
  struct Case {
    const char* table;
    QStringList fields;
    QStringList expected;
  } cases[] = {
      {"bspbank", {"nomb", "imbank"}, {"001|П-БАНК1", "002|П-БАНК2"}},
      {"bsprk", {"rk", "im"}, {"001|П-РК"}},
      {"tsp16", {"pvid", "im"}, {"10001|П-ПВ"}},
      {"tsp14", {"st", "im"}, {"211|П-СТ"}},
      {"tsp12", {"cst", "im", "imdop"}, {"0110100010|П-ЦС|П-доп", "0220000000|П-ЦС2|"}},
      {"tsp13", {"cstv"}, {}},
      {"tsp1n", {"rasd", "im"}, {"0104|П-РП"}},
      {"tsp15", {"ist", "im"}, {"00001050201050000510|П-ИСТ"}},
      {"tsp2n", {"rasd", "im"}, {QString::fromLatin1(kTax) + "|С-ДОХ", QString::fromLatin1(kFee) + "|П-ДОХ2"}},
      {"bchet", {"chet", "im"}, {"40204|С-СЧ"}},
      {"bsporg1", {"nrs", "korg"}, {"40101|С-ОРГ", "40102|П-ОРГ2"}},
  };
  for (const Case& c : cases) EXPECT_EQ(dump(own(QString::fromLatin1(c.table)), c.fields), c.expected) << c.table;
}

TEST_F(AfterTransfer, RevenueCodesOfTheDebitSideAreCompleted) {
  // The child's kTax row is deleted but still counts as present, so the first posting adds nothing
  // and the row stays deleted.
  add(own("tsp2n"), {{"rasd", kTax}, {"kim", "01.00.00"}}, true);
  std::vector<DbfRecord> rows{work.row({{"rasdd", kTax}, {"kim", "01.00.00"}}),
                              work.row({{"rasdd", kFee}, {"dkd", "Д"}, {"kim", "02.00.00"}}),
                              work.row({{"rasdd", kFee}, {"dkd", "Д"}, {"kim", "02.00.00"}}),
                              work.row({{"rasdd1", kOwn}})};
  int added = 0;
  ASSERT_TRUE(completeRevenueCodes(rows, &added));
  // Of four postings one code is added: kTax exists, the two equal kFee rows count once, and kOwn
  // stands in `rasdd1`, which this step does not look at.
  EXPECT_EQ(added, 1);
  EXPECT_EQ(dump(own("tsp2n"), {"rasd", "dkd", "kim"}),
            QStringList({"*" + QString::fromLatin1(kTax) + "||01.00.00", QString::fromLatin1(kFee) + "|Д|02.00.00"}));
}

TEST_F(AfterTransfer, AnEmptyChartStopsTheTransfer) {
  add(parent("pbch"), {{"bch", "121002000"}, {"rasdel", "1"}});  // the parent's chart does not count
  // The only row of the child's own chart is deleted, and such a chart counts as empty.
  add(own("pbch"), {{"bch", "121002000"}, {"rasdel", "1"}}, true);
  // The blank `prd` would get this pair marked if the chart had rows, so its unmarked state
  // afterwards shows that the marking was not reached.
  add(own("tsp4"), {{"nd", "1210025"}, {"prd", ""}, {"nk", "1401105"}, {"prk", "1"}});
  const QByteArray before = orve::test::readFile(own("tsp4"));
  EXPECT_FALSE(updateCorrespondences({work.row({{"nd", "1210025"}, {"prd", "1"}, {"nk", "1401105"}, {"prk", "1"}})}));
  EXPECT_EQ(talk.texts(), QStringList({"План счетов пуст. Выполните обновление плана счетов"}));
  EXPECT_EQ(talk.last().title, QStringLiteral("Внимание!"));
  // The pairs are added before the chart is read; nothing is marked.
  EXPECT_EQ(dump(own("tsp4"), {"nd", "prd"}), QStringList({"1210025|", "1210025|1"}));
  EXPECT_NE(orve::test::readFile(own("tsp4")), before);
}

TEST_F(AfterTransfer, CorrespondencesFollowTheChart) {
  add(own("pbch"), {{"bch", "121002130"}, {"rasdel", "1"}});
  add(own("pbch"), {{"bch", "140110130"}, {"rasdel", "1"}});
  // Account 140110130 is listed under both sections, so kinds "1" and "2" are both valid for it.
  // 120511560 is listed under "1" alone and fails with "2".
  add(own("pbch"), {{"bch", "140110130"}, {"rasdel", "2"}});
  add(own("pbch"), {{"bch", "130305730"}, {"rasdel", "2"}}, true);  // deleted, still counts
  add(own("pbch"), {{"bch", "120511560"}, {"rasdel", "1"}});
  // `marked` tells whether the pair must end up deleted. Both sides are tested, and one side that
  // fails is enough.
  struct Case {
    const char* nd;
    const char* prd;
    const char* nk;
    const char* prk;
    bool marked;
  } cases[] = {
      {"121002130", "1", "140110130", "1", false},
      {"121002130", "1", "140110130", "2", false},
      {"130305730", "2", "140110130", "2", false},  // the chart's deleted row
      {"121002130", "", "140110130", "1", true},    // blank kind
      {"121002130", "1", "140110130", " ", true},
      {"120511560", "2", "140110130", "1", true},  // listed only under section "1"
      {"120511560", "1", "199999999", "1", true},  // not in the chart
  };
  for (const Case& c : cases) add(own("tsp4"), {{"nd", c.nd}, {"prd", c.prd}, {"nk", c.nk}, {"prk", c.prk}});
  // The first two postings share a pair that `tsp4` lacks: it is added once, with `nd1` and `istd`
  // of the first, and "второй" is dropped. The third posting's pair is already the first case, so
  // it adds nothing.
  std::vector<DbfRecord> rows{
      work.row({{"nd", "120511560"}, {"prd", "1"}, {"nk", "140110130"}, {"prk", "1"}, {"nd1", "120511561"}, {"istd", "ИСТ"}}),
      work.row({{"nd", "120511560"}, {"prd", "1"}, {"nk", "140110130"}, {"prk", "1"}, {"nd1", "второй"}}),
      work.row({{"nd", "121002130"}, {"prd", "1"}, {"nk", "140110130"}, {"prk", "1"}})};
  ASSERT_TRUE(updateCorrespondences(rows));
  QStringList expected;
  // The dump prefixes deleted rows with "*" and cuts trailing blanks, hence the rtrim for the kind
  // " ". The closing "||" stands for the empty `nd1` and `istd`: the fourth case becomes
  // "*121002130||1||".
  for (const Case& c : cases)
    expected << QString::fromLatin1(c.marked ? "*" : "") + rtrim(QString::fromLatin1(c.nd)) + "|" + rtrim(QString::fromLatin1(c.prd)) +
                    "|" + rtrim(QString::fromLatin1(c.prk)) + "||";
  expected << "120511560|1|1|120511561|ИСТ";
  EXPECT_EQ(dump(own("tsp4"), {"nd", "prd", "prk", "nd1", "istd"}), expected);

  // Without `kosgu` in the revenue codes no pair is added.
  QFile::remove(own("tsp2n"));
  create(own("tsp2n"), QStringLiteral("tsp2n"), {QStringLiteral("kosgu")});
  // This pair is not in `tsp4` yet and would otherwise be added. The call still succeeds, and the
  // number of rows stays the same.
  ASSERT_TRUE(updateCorrespondences({work.row({{"nd", "121002130"}, {"prd", "2"}, {"nk", "140110130"}, {"prk", "2"}})}));
  EXPECT_EQ(dump(own("tsp4"), {"nd"}).size(), expected.size());
}

}  // namespace
}  // namespace orve::statement::test
