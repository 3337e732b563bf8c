/*
 * Tests the cleanup that marks classifier rows nothing refers to any more, first through its parts
 * and then through the frames that ask the user. The fixture creates a database for each test that
 * uses it; such a test fills classifiers and postings, gathers the uses, opens a run on one
 * classifier, marks through a pick and compares the deletion marks record by record. Frame tests
 * queue their answers before the call, in the order the questions come. Other tests hold a table
 * elsewhere, kill a marking part-way, or let a Python reader work out the expected result from the
 * files.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/dbf/journal.h"
#include "platform/engine/container.h"
#include "platform/testsupport/testsupport.h"
#include "platform/ui/interaction.h"
#include "refdata/classifiers.h"
#include "refdata/cleanup.h"
#include "refdata/widths.h"
#include "shell/settings.h"

using namespace orve;
using namespace orve::refdata;
namespace cl = orve::refdata::cleanup;

namespace {

using Row = std::map<QString, Value>;

// The fields of the posting table that the cleanup reads, at the widths of the posting record.
std::vector<DbfField> postingFields() {
  // Six single fields come first, then ten code fields twice: once under the plain name and once
  // with "1" appended, as in rk and rk1. That makes 26 fields, and the cleanup has to look at both
  // sets.
  auto c = [](const QString& n, int w) { return DbfField::C(n, w); };
  namespace w = refdata::width;
  std::vector<DbfField> f{c(QStringLiteral("chet"), w::chet), c(QStringLiteral("nbank"), w::nomb),
                          c(QStringLiteral("nd"), w::account), c(QStringLiteral("nk"), w::account),
                          c(QStringLiteral("nrs"), w::nrs),    c(QStringLiteral("nomb"), w::nomb)};
  for (const QString& s : {QString(), QStringLiteral("1")}) {
    const std::pair<const char*, int> parts[] = {{"rk", w::rk},         {"rasdr", w::rasdr}, {"cst", w::cst},
                                                 {"cstv", w::cstv},     {"pvid", w::pvid},   {"rasdd", w::rasdd},
                                                 {"dkd", w::dkd},       {"rasddr", w::rasdd}, {"dkdr", w::dkd},
                                                 {"ist", w::ist}};
    for (const auto& [name, width] : parts) f.push_back(c(QString::fromLatin1(name) + s, width));
  }
  return f;
}

// The folder object is declared before the container, so the container is destroyed first, while
// its folder object still exists.
class CleanupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db = engine::Container::create(tmp.file(QStringLiteral("budget.dbc")));
    createClassifiers(*db);
    // td01 is not among the classifiers, so it has to be created separately.
    db->createTable(QStringLiteral("td01"), postingFields());
  }
  // Appends rows; those whose index is in `deleted` are marked.
  void fill(const QString& table, const std::vector<Row>& rows, const std::set<size_t>& deleted = {}) {
    // The exclusive hold ends with the call, so a run can open the table afterwards. Rows are
    // added to those already there: a second call extends the table and does not replace its
    // content.
    auto t = DbfTable::open(db->tablePath(table), OpenMode::Exclusive);
    for (size_t i = 0; i < rows.size(); ++i) {
      DbfRecord r = t->blank();
      for (const auto& [k, v] : rows[i]) r.set(k, v);
      const uint32_t n = t->append(r);
      // The set holds zero-based positions in `rows`, while append returns a record number: {0} on
      // an empty table marks record 1.
      if (deleted.count(i)) t->setDeleted(n, true);
    }
  }
  std::vector<bool> marks(const QString& table) {
    // Opens the file anew, which suits a table that no run holds exclusively. While such a run is
    // alive, the overload taking the run reads the marks through its own cursor. Element i of the
    // result is record i + 1.
    auto t = DbfTable::open(db->tablePath(table), OpenMode::ReadOnly);
    return marks(*t);
  }
  // The marks as the run holding the table sees them.
  static std::vector<bool> marks(cl::Run& run) { return marks(run.cursor().table()); }
  static std::vector<bool> marks(DbfTable& tab) {
    DbfTable* t = &tab;
    std::vector<bool> out;
    for (uint32_t r = 1; r <= t->recordCount(); ++r) out.push_back(t->isDeleted(r));
    return out;
  }
  // Runs a kind whole: gather, mark, keep.
  int runAccounts(cl::Kind kind) {
    // Uses are gathered before the run opens the classifier. The run then ends without cancel(),
    // so the marks stay in the file for the test to read.
    const cl::Uses uses = cl::gatherUses(*db, kind, work());
    cl::Run run(*db, cl::tableOf(kind));
    return run.mark(cl::accountPick(kind, uses));
  }

  QString work() const { return tmp.file(QStringLiteral("station")); }
  // The frames on this database and workstation folder.
  int dnrs(cl::Kind kind, const QString& access, const cl::Review& review) {
    return cl::dnrs123(*db, kind, access, review, work());
  }
  int dkod(int kind, const QString& access, const cl::Review& review) { return cl::dkod(*db, kind, access, review, work()); }

  test::TempDir tmp;
  std::unique_ptr<engine::Container> db;
};

// The last two arguments name the consolidated account. Left empty, the row refers to no other
// organisation.
Row org(const char* nrs, const char* nomb, const char* nrs1 = "", const char* nomb1 = "") {
  return {{"nrs", nrs}, {"nomb", nomb}, {"nrs1", nrs1}, {"nomb1", nomb1}};
}

}  // namespace

TEST(CleanupAccess, OnlyAServiceCodeWholePasses) {
  // Settings are shared by the whole process, so the test starts from the built-in ones and puts
  // them back at its end.
  shell::settings::reset();
  EXPECT_TRUE(cl::allowed(QStringLiteral(" LOMVARS ")));
  EXPECT_TRUE(cl::allowed(QStringLiteral("KOVRIDANS")));
  EXPECT_TRUE(cl::allowed(QStringLiteral("DARNEKSW")));
  // One character too many, one too few, an empty or blank code and lower case must all be
  // refused; surrounding blanks, as in the first check, are ignored.
  for (const char* code : {"LOMVARS1", "LOMVAR", "", "   ", "KOVRIDANSX", "lomvars"})
    EXPECT_FALSE(cl::allowed(QString::fromLatin1(code))) << code;
  EXPECT_EQ(cl::refusedText(), QStringLiteral("Чистка классификатора невозможна. Обратитесь к администратору базы данных."));
  EXPECT_EQ(cl::refusedTitle(), QStringLiteral("Нарушение права доступа."));

  test::TempDir tmp;
  test::writeFile(tmp.file(QStringLiteral("orvefin.ini")), "[roles]\nsrv_cleanup=CHISTKA\n");
  shell::settings::load(tmp.file(QStringLiteral("orvefin.ini")));
  EXPECT_TRUE(cl::allowed(QStringLiteral("CHISTKA")));
  // A code set in the file replaces the built-in ones and is not added to them, so a code accepted
  // above is now refused.
  EXPECT_FALSE(cl::allowed(QStringLiteral("LOMVARS")));
  shell::settings::reset();
}

// Kind nrs: opening balances (deleted rows too) and consolidated accounts keep an organisation;
// deleted postings do not; a blank key is always marked; the missing ved00 is no error.
TEST_F(CleanupTest, OrganisationsKeptByBalancesConsolidationAndLivePostings) {
  // Record 4 is used by a live posting and names 333 as its consolidated account, which keeps
  // record 3. The posting for 555 is deleted and does not count, and the blank posting does not
  // save the blank record 6. So records 1, 2, 5 and 6 are marked.
  fill(QStringLiteral("bsporg1"), {org("111", "B1"), org("222", "B1"), org("333", "B1"), org("444", "B1", "333", "B1"),
                                    org("555", "B1"), org("", "")});
  fill(QStringLiteral("td01"), {{{"nrs", "444"}, {"nomb", "B1"}}, {{"nrs", "555"}, {"nomb", "B1"}}, {{"nrs", ""}, {"nomb", ""}}},
       {1});
  EXPECT_EQ(runAccounts(cl::Kind::Nrs), 4);  // without ved00: 111, 222, 555 and the blank row
  EXPECT_EQ(marks(QStringLiteral("bsporg1")), (std::vector<bool>{true, true, false, false, true, true}));

  // Again, fresh, with the balances file in ispol.
  auto t = DbfTable::open(db->tablePath(QStringLiteral("bsporg1")), OpenMode::Exclusive);
  // The marks of the first run are taken back, so the second count again covers the whole table.
  for (uint32_t r = 1; r <= t->recordCount(); ++r) t->setDeleted(r, false);
  // The exclusive hold must end here, or the run below could not open the table.
  t.reset();
  QDir().mkpath(tmp.file(QStringLiteral("ISPOL")));
  auto ved = DbfTable::create(tmp.file(QStringLiteral("ISPOL/VED00.DBF")),
                              {DbfField::C(QStringLiteral("nrs"), 20), DbfField::C(QStringLiteral("nomb"), 3)});
  for (const char* nrs : {"111", "222"}) {
    DbfRecord r = ved->blank();
    r.set(QStringLiteral("nrs"), Value(nrs));
    r.set(QStringLiteral("nomb"), Value("B1"));
    // The balance for 222 is marked deleted and the one for 111 is live. Both must keep their
    // organisation, which leaves records 5 and 6 to be marked.
    ved->setDeleted(ved->append(r), QLatin1String(nrs) == QLatin1String("222"));
  }
  ved.reset();
  EXPECT_EQ(runAccounts(cl::Kind::Nrs), 2);
  EXPECT_EQ(marks(QStringLiteral("bsporg1")), (std::vector<bool>{false, false, false, false, true, true}));
}

TEST_F(CleanupTest, CorrespondencesBudgetAccountsAndChart) {
  // Records 1 and 2 differ in prd alone and both stay through the posting 1/2, since prd takes no
  // part in the comparison. The posting 5/6 is deleted, so record 5 is marked, yet its nd1/nk1
  // pair 7/8 still keeps record 6. With records 3 and 4 that makes three marks.
  fill(QStringLiteral("tsp4"), {{{"nd", "1"}, {"prd", "A"}, {"nk", "2"}},
                                {{"nd", "1"}, {"prd", "B"}, {"nk", "2"}},
                                {{"nd", "3"}, {"prd", "A"}, {"nk", "4"}},
                                {{"nd", "3"}, {"prd", "B"}, {"nk", "4"}},
                                {{"nd", "5"}, {"nk", "6"}, {"nd1", "7"}, {"nk1", "8"}},
                                {{"nd", "7"}, {"nk", "8"}}});
  // The first two accounts stay although no posting names them. Of the other two, the one at bank
  // X has a live posting, while the one at Y has a deleted posting and is marked.
  fill(QStringLiteral("bchet"), {{{"chet", "40201810599999999999"}, {"nomb", "X"}},
                                 {{"chet", "40201810599999999999"}, {"nomb", "Y"}},
                                 {{"chet", "40101"}, {"nomb", "X"}},
                                 {{"chet", "40101"}, {"nomb", "Y"}}});
  fill(QStringLiteral("pbch"), {{{"bch", "101"}}, {{"bch", "102"}}});
  fill(QStringLiteral("td01"), {{{"nd", "1"}, {"nk", "2"}, {"chet", "40101"}, {"nbank", "X"}},
                                {{"nd", "5"}, {"nk", "6"}, {"chet", "40101"}, {"nbank", "Y"}}},
       {1});
  EXPECT_EQ(runAccounts(cl::Kind::Ndnk), 3);
  EXPECT_EQ(marks(QStringLiteral("tsp4")), (std::vector<bool>{false, false, true, true, true, false}));
  EXPECT_EQ(runAccounts(cl::Kind::Chet), 1);
  EXPECT_EQ(marks(QStringLiteral("bchet")), (std::vector<bool>{false, false, false, true}));
  // No posting holds 101 or 102 as a value, so both rows are marked.
  EXPECT_EQ(runAccounts(cl::Kind::Bch), 2);
  EXPECT_EQ(marks(QStringLiteral("pbch")), (std::vector<bool>{true, true}));
}

// Ctrl+T withdraws single marks; cancelling gives each row its state from before the run, so a
// row deleted earlier stays deleted.
TEST_F(CleanupTest, WithdrawAndCancelRestoreTheMarksOfBefore) {
  fill(QStringLiteral("tsp12"), {{{"cst", "A"}}, {{"cst", "B"}}, {{"cst", "C"}}, {{"cst", "D"}}}, {0});
  cl::Run run(*db, QStringLiteral("tsp12"));
  // With no uses each of the four rows is a candidate, but record 1 was marked beforehand, and the
  // count covers newly marked rows: 3.
  EXPECT_EQ(run.mark(cl::codePick(4, {})), 3);
  run.toggle(2);
  EXPECT_EQ(marks(run), (std::vector<bool>{true, false, true, true}));
  // This takes away the mark that was there before the run. cancel() must bring it back, so it has
  // to work from the state at the start and not merely undo what mark() did.
  run.toggle(1);
  run.cancel();
  EXPECT_EQ(marks(run), (std::vector<bool>{true, false, false, false}));
}

// A classifier held by another station, or a borgkod locked there, stops the kind unmarked.
TEST_F(CleanupTest, AClassifierHeldElsewhereStopsTheKind) {
  fill(QStringLiteral("bsporg1"), {org("1", "B")});
  fill(QStringLiteral("borgkod"), {{{"rk", "001"}, {"cst", "X"}}});
  const QString orgs = db->tablePath(QStringLiteral("bsporg1"));
  {
    // The static keeps the table open after the lambda has returned; a plain local would let it go
    // at once.
    test::HeldElsewhere other([&] { static auto t = DbfTable::open(orgs, OpenMode::Shared); });
    try {
      cl::Run run(*db, QStringLiteral("bsporg1"));
      // Reached only when the constructor did not throw, which would mean the table was opened
      // despite the other holder.
      ADD_FAILURE() << "opened";
    } catch (const cl::Busy& e) {
      EXPECT_EQ(e.text(), QStringLiteral("Классификатор bsporg1.dbf занят на другой станции. Чистка не выполнена."));
    }
  }
  const QString codes = db->tablePath(QStringLiteral("borgkod"));
  {
    test::HeldElsewhere other([&] {
      // Static again, so that the cursor and its lock outlive the lambda. The lock is on the first
      // record, the only row of the table.
      static auto c = engine::Cursor::open(codes, OpenMode::Shared);
      c->goTop();
      c->rlock();
    });
    // With false the run opens the table beside the other holder. The conflict therefore comes
    // from the locked row during mark() and not from the constructor.
    cl::Run run(*db, QStringLiteral("borgkod"), false);
    EXPECT_THROW(run.mark(cl::codePick(3, {})), cl::Busy);
    EXPECT_EQ(marks(QStringLiteral("borgkod")), (std::vector<bool>{false}));
    // Packing needs the table whole: it is left alone while the other station has it open.
    EXPECT_FALSE(run.pack());
  }
}

// The marking of a kind is one transaction: a run killed part-way leaves no row marked once the
// folder is recovered.
TEST_F(CleanupTest, AKilledMarkingLeavesEveryRowOrNone) {
  std::vector<Row> rows;
  // Thousands of distinct codes make the marking long enough for a kill to land inside it.
  for (int i = 0; i < 3000; ++i) rows.push_back({{"cst", QString::number(i)}});
  fill(QStringLiteral("tsp12"), rows);
  auto seen = [&] {
    // Reduces the marks to the set of values found: one element means that the rows all agree, two
    // would mean a half-done marking.
    const std::vector<bool> m = marks(QStringLiteral("tsp12"));
    return std::set<bool>(m.begin(), m.end());
  };
  // The fixed seed repeats the same choice of kill points, although the timing of the child may
  // still vary.
  std::mt19937 rng(11);
  int recovered = 0;
  for (int round = 0; round < 8; ++round) {
    const pid_t pid = fork();
    if (pid == 0) {
      cl::Run run(*db, QStringLiteral("tsp12"));
      run.mark(cl::codePick(4, {}));
      // _exit skips destructors and exit handlers, so the child never tears down the test folder
      // that the parent goes on using.
      _exit(0);
    }
    test::killInsideTransaction(pid, tmp.path(), int(rng() % 5));
    // Recovery comes before the marks are read, since the rule holds for the recovered folder.
    recovered += Transactions::recoverFolder(tmp.path());
    EXPECT_EQ(seen().size(), 1u) << "round " << round;
    // Once a child has committed its marking there is nothing left to mark, and further rounds
    // would test nothing.
    if (seen() == std::set<bool>{true}) break;
  }
  // At least one kill must have left a transaction to recover; otherwise the rounds above prove
  // nothing.
  EXPECT_GT(recovered, 0);
}

// Kind 3: uses need a target item; the composed key compares across the tables' widths; Ctrl+W
// packs borgkod, and an independent reader finds none of the marked rows.
TEST_F(CleanupTest, ExpenseCodesMarkedAndPacked) {
  // Record 1 is used by a live posting and record 4 by a deleted one through its "1" fields.
  // Record 2 has no posting, and record 3 is matched only by a posting with a blank cst, which is
  // no use. The blank record 5 is left alone, so two rows are marked.
  fill(QStringLiteral("borgkod"), {{{"rk", "001"}, {"rasd", "0102"}, {"cst", "C1"}, {"cstv", "100"}, {"pvid", "1"}},
                                   {{"rk", "001"}, {"rasd", "0102"}, {"cst", "C2"}, {"cstv", "100"}, {"pvid", "1"}},
                                   {{"rk", "002"}, {"rasd", "0102"}, {"cst", ""}, {"cstv", "100"}, {"pvid", ""}},
                                   {{"rk", "003"}, {"rasd", "0103"}, {"cst", "C3"}},
                                   {}});
  fill(QStringLiteral("td01"),
       {{{"rk", "001"}, {"rasdr", "0102"}, {"cst", "C1"}, {"cstv", "100"}, {"pvid", "1"}},
        {{"rk", "002"}, {"rasdr", "0102"}, {"cst", ""}, {"cstv", "100"}},
        {{"rk1", "003"}, {"rasdr1", "0103"}, {"cst1", "C3"}}},
       {2});
  const cl::CodeUses uses = cl::gatherCodeUses(*db, 3, work());
  // The postings for C1 and C3 give the two uses; the one without a target item adds none.
  EXPECT_EQ(uses.parts.size(), 2u);
  // Opened shared, so the marks can be read below through a second open of the file while the run
  // is alive.
  cl::Run run(*db, QStringLiteral("borgkod"), false);
  EXPECT_EQ(run.mark(cl::codePick(3, uses.parts)), 2);
  EXPECT_EQ(marks(QStringLiteral("borgkod")), (std::vector<bool>{false, true, true, false, false}));
  ASSERT_TRUE(run.pack());
  const auto out = test::runPython(QStringLiteral(R"(
import sys, dbfread
t = dbfread.DBF(sys.argv[1], encoding='cp1251', load=True)
print(len(t.records), len(t.deleted), ','.join((r.get('CST') or r.get('cst') or '').strip() for r in t.records))
)"), {db->tablePath(QStringLiteral("borgkod"))});
  // Three rows left, none of them marked deleted, and the blank code last: packing keeps the order
  // of the remaining rows.
  EXPECT_EQ(out.out.trimmed(), QStringLiteral("3 0 C1,C3,")) << out.err.toStdString();
}

TEST_F(CleanupTest, RevenueCodesFullPartialAndAdditional) {
  // Codes compare without their first three characters, the administrator: record 5 starts with
  // 392 and record 1 with 182, but the rest is equal, so the use of record 1 also keeps record 5
  // until the second full step.
  fill(QStringLiteral("tsp2n"),
       {{{"rasd", "18210102010011000110"}},                                  // used
        {{"rasd", "18210102020011000110"}, {"ost0", Value(Decimal::fromInt(5))}},  // unused, balance
        {{"rasd", "00010102030010000000"}},                                  // total code
        {{"rasd", "00010102030010000000"}, {"dkd", "D1"}},                   // total code, dkd
        {{"rasd", "39210102010011000110"}},                                  // other administrator
        {{"rasd", ""}}});
  fill(QStringLiteral("td01"), {{{"rasdd", "18210102010011000110"}}}, {0});  // deleted, still a use
  fill(QStringLiteral("tsp17"), {{{"dkd", "D1"}}, {{"dkd", "D2"}}});
  const cl::CodeUses uses = cl::gatherCodeUses(*db, 1, work());
  {
    cl::Run run(*db, QStringLiteral("tsp2n"));
    // Partial mode leaves record 2 for its balance and record 3 as a total code. Record 4 is a
    // total code too, but has a dkd, and is the one row marked.
    EXPECT_EQ(run.mark(cl::revenuePick(cl::RevenueMode::Partial, uses)), 1);
    EXPECT_EQ(marks(run), (std::vector<bool>{false, false, false, true, false, false}));
    // Going back to the unmarked state makes the next count cover the whole table again.
    run.cancel();
    // The first full step marks records 2, 3 and 4, whatever their balance or total code.
    EXPECT_EQ(run.mark(cl::revenuePick(cl::RevenueMode::FullFirst, uses)), 3);
    EXPECT_EQ(marks(run), (std::vector<bool>{false, true, true, true, false, false}));
    // No cancel before this step: it adds to the marks of the first one and counts just its own
    // row, the code of the other administrator.
    EXPECT_EQ(run.mark(cl::revenuePick(cl::RevenueMode::FullSecond, uses)), 1);
    EXPECT_EQ(marks(run), (std::vector<bool>{false, true, true, true, true, false}));
    run.cancel();
    // This mode takes the used code and the blank row as well, hence 6 of 6.
    EXPECT_EQ(run.mark(cl::revenuePick(cl::RevenueMode::Every, uses)), 6);
  }
  // No additional classification used: every row of tsp17; D1 used: only D2.
  EXPECT_TRUE(cl::additionalUsed(uses).empty());
  {
    cl::Run run(*db, QStringLiteral("tsp17"));
    EXPECT_EQ(run.mark(cl::additionalPick(cl::additionalUsed(uses))), 2);
    run.cancel();
    const cl::Uses used{QStringLiteral("D1")};
    // With D1 used, only D2 is marked. Packing then removes it, which is why the table read below
    // has a single unmarked row.
    EXPECT_EQ(run.mark(cl::additionalPick(used)), 1);
    ASSERT_TRUE(run.pack());
  }
  EXPECT_EQ(marks(QStringLiteral("tsp17")), (std::vector<bool>{false}));
}

TEST_F(CleanupTest, SourcesAndPartsOfExpenseCodes) {
  // Record 3 has the administrator 092 and the posting has 000; the rest of the code is equal, so
  // it counts as used.
  fill(QStringLiteral("tsp15"), {{{"ist", "00001050201050000510"}},    // total: kept by the partial cleanup
                                 {{"ist", "09201050201050001510"}},    // detailed, unused
                                 {{"ist", "09201030100050000710"}},    // used under another administrator
                                 {{"ist", ""}}});
  fill(QStringLiteral("tsp13"), {{{"cstv", "100"}}, {{"cstv", "200"}}, {{"cstv", "300"}}, {{"cstv", ""}}});
  fill(QStringLiteral("borgkod"), {{{"rk", "001"}, {"cst", "X"}, {"cstv", "200"}}}, {0});
  fill(QStringLiteral("td01"), {{{"ist1", "00001030100050000710"}, {"cstv1", "100"}}});
  const cl::CodeUses sources = cl::gatherCodeUses(*db, 2, work());
  {
    cl::Run run(*db, QStringLiteral("tsp15"));
    // The partial pass spares the total code in record 1 and marks record 2.
    EXPECT_EQ(run.mark(cl::codePick(2, sources.parts, false)), 1);
    EXPECT_EQ(marks(run), (std::vector<bool>{false, true, false, false}));
    // The full pass runs on top of the first without a cancel and adds record 1, so its count is 1
    // and not 2. The blank record stays.
    EXPECT_EQ(run.mark(cl::codePick(2, sources.parts, true)), 1);
    EXPECT_EQ(marks(run), (std::vector<bool>{true, true, false, false}));
  }
  const cl::CodeUses kinds = cl::gatherCodeUses(*db, 5, work());
  cl::Run run(*db, QStringLiteral("tsp13"));
  // 100 is used by a posting's cstv1 and 200 by a borgkod row, which counts although it is marked
  // deleted. That leaves 300, while the blank row is not touched.
  EXPECT_EQ(run.mark(cl::codePick(5, kinds.parts)), 1);
  EXPECT_EQ(marks(run), (std::vector<bool>{false, false, true, false}));
}

// Over generated tables the marked rows are exactly those whose key an independent reader
// does not find among the uses (deleted postings counting for the budget codes only).
TEST_F(CleanupTest, MarkedRowsAreExactlyTheUnusedOnesOfAnIndependentReader) {
  std::mt19937 rng(40);
  auto pick = [&](const char* prefix, int n) {
    const int i = static_cast<int>(rng() % static_cast<unsigned>(n + 1));
    // The value n stands for blank: pick("B", 3) gives B0, B1, B2 or an empty string, each about
    // one time in four. Blank keys thus turn up among both the classifiers and the uses.
    return i == n ? QString() : QString::fromLatin1(prefix) + QString::number(i);
  };
  std::vector<Row> orgs, pairs, codes, revenue;
  for (int i = 0; i < 300; ++i)
    orgs.push_back({{"nrs", pick("N", 800)}, {"nomb", pick("B", 3)}, {"nrs1", rng() % 10 ? QString() : pick("N", 400)},
                    {"nomb1", pick("B", 3)}});
  for (int i = 0; i < 200; ++i)
    pairs.push_back({{"nd", pick("A", 40)}, {"nk", pick("K", 40)}, {"nd1", rng() % 8 ? QString() : pick("A", 30)},
                     {"nk1", pick("K", 30)}});
  for (int i = 0; i < 300; ++i)
    codes.push_back({{"rk", pick("R", 3)}, {"rasd", pick("0", 14)}, {"cst", pick("C", 40)}, {"cstv", pick("V", 2)},
                     {"pvid", pick("P", 2)}, {"rasdd", rng() % 5 ? QString() : QStringLiteral("182") + pick("1", 40)},
                     {"dkd", pick("D", 2)}});
  const char* admins[] = {"182", "392", "000"};
  // About one row in 30 has no code at all. The others get one of three administrators before the
  // same range of endings, so codes differing in the administrator alone do occur.
  for (int i = 0; i < 300; ++i)
    revenue.push_back({{"rasd", rng() % 30 ? QString::fromLatin1(admins[rng() % 3]) + pick("1", 90) : QString()},
                       {"dkd", pick("D", 2)}});
  std::vector<Row> postings;
  std::set<size_t> deleted;
  for (size_t i = 0; i < 20000; ++i) {
    Row r{{"nrs", pick("N", 400)}, {"nomb", pick("B", 3)}, {"nd", pick("A", 30)}, {"nk", pick("K", 30)}};
    // Fills both sets of code fields, so a use may sit in either of them.
    for (const char* s : {"", "1"}) {
      auto f = [&](const char* name) { return QString::fromLatin1(name) + QLatin1String(s); };
      r[f("rk")] = pick("R", 3);
      r[f("rasdr")] = pick("0", 10);
      r[f("cst")] = pick("C", 30);
      r[f("cstv")] = pick("V", 2);
      r[f("pvid")] = pick("P", 2);
      r[f("rasdd")] = rng() % 3 ? QString() : QString::fromLatin1(admins[rng() % 3]) + pick("1", 60);
      r[f("dkd")] = pick("D", 2);
      r[f("rasddr")] = rng() % 6 ? QString() : QStringLiteral("182") + pick("1", 60);
      r[f("dkdr")] = pick("D", 2);
    }
    postings.push_back(std::move(r));
    // About one posting in ten is deleted. The index still fits after the move because it counts
    // positions, not rows held.
    if (rng() % 10 == 0) deleted.insert(i);
  }
  // The positions are zero-based, so records 4 and 8 are already marked before the run and must
  // not appear in its result.
  fill(QStringLiteral("bsporg1"), orgs, {3, 7});
  fill(QStringLiteral("tsp4"), pairs, {5});
  fill(QStringLiteral("borgkod"), codes, {2, 9});
  fill(QStringLiteral("tsp2n"), revenue);
  fill(QStringLiteral("td01"), postings, deleted);

  // What the independent reader finds in the files before the marking (the classifiers'
  // earlier marks read from the flag byte of each row).
  const auto out = test::runPython(QStringLiteral(R"(
import sys, dbfread
folder = sys.argv[1]
def rows(name):
    t = dbfread.DBF(folder + '/' + name + '.dbf', encoding='cp1251', load=True, char_decode_errors='strict')
    norm = lambda r: {k.lower(): (v if isinstance(v, str) else v) for k, v in r.items()}
    return [norm(r) for r in t.records], [norm(r) for r in t.deleted]
def s(r, f): return (r.get(f) or '').rstrip()
def key(r, *fs):
    k = tuple(s(r, f) for f in fs)
    return k if any(k) else None
live, dead = rows('td01')
def classifier(name):
    with open(folder + '/' + name + '.dbf', 'rb') as f:
        data = f.read()
    import struct
    n, hlen, rlen = struct.unpack('<IHH', data[4:12])
    t = dbfread.DBF(folder + '/' + name + '.dbf', encoding='cp1251', load=True)
    allrows = []
    li, di = iter(t.records), iter(t.deleted)
    for i in range(n):
        flag = data[hlen + i * rlen:hlen + i * rlen + 1]
        r = next(di) if flag == b'*' else next(li)
        allrows.append(({k.lower(): v for k, v in r.items()}, flag == b'*'))
    return allrows
res = []
orgs = classifier('bsporg1')
uses = {key(r, 'nrs', 'nomb') for r in live} | {key(r, 'nrs1', 'nomb1') for r, d in orgs if not d}
res.append([i + 1 for i, (r, d) in enumerate(orgs) if not d and (key(r, 'nrs', 'nomb') is None or key(r, 'nrs', 'nomb') not in uses)])
pairs = classifier('tsp4')
uses = {key(r, 'nd', 'nk') for r in live} | {key(r, 'nd1', 'nk1') for r, d in pairs if not d}
res.append([i + 1 for i, (r, d) in enumerate(pairs) if not d and (key(r, 'nd', 'nk') is None or key(r, 'nd', 'nk') not in uses)])
codes = classifier('borgkod')
uses = set()
for r in live + dead:
    for x in ('', '1'):
        if s(r, 'cst' + x): uses.add(key(r, 'rk' + x, 'rasdr' + x, 'cst' + x, 'cstv' + x, 'pvid' + x))
res.append([i + 1 for i, (r, d) in enumerate(codes) if not d and key(r, 'rk', 'rasd', 'cst', 'cstv', 'pvid') is not None
            and key(r, 'rk', 'rasd', 'cst', 'cstv', 'pvid') not in uses])
rev = classifier('tsp2n')
tail = lambda c: c.ljust(20)[3:20]
uses = set()
for r in live + dead:
    for c, k in (('rasdd', 'dkd'), ('rasdd1', 'dkd1'), ('rasddr', 'dkdr'), ('rasddr1', 'dkdr1')):
        if s(r, c): uses.add((tail(s(r, c)), s(r, k)))
for r, d in codes:
    if s(r, 'rasdd'): uses.add((tail(s(r, 'rasdd')), s(r, 'dkd')))
res.append([i + 1 for i, (r, d) in enumerate(rev) if not d and s(r, 'rasd') and (tail(s(r, 'rasd')), s(r, 'dkd')) not in uses])
print('\n'.join(','.join(map(str, x)) for x in res))
)"), {tmp.path()});
  // The script prints one line of record numbers per classifier. It counts live postings for
  // organisations and correspondences but deleted ones too for the codes, and compares revenue
  // codes from the fourth character on: "182145" and "392145" are equal there. Its exit code is
  // checked first, because a failed script would leave no list to compare with.
  ASSERT_EQ(out.exitCode, 0) << out.err.toStdString();

  auto marked = [&](const QString& table, const std::function<int(cl::Run&)>& mark) {
    // borgkod is opened shared and the other classifiers exclusively.
    cl::Run run(*db, table, table != QLatin1String("borgkod"));
    std::vector<bool> before = marks(run);
    mark(run);
    std::vector<bool> after = marks(run);
    QStringList out;
    // Rows already marked before the run are left out, as in the script, and positions become
    // record numbers by adding 1.
    for (size_t i = 0; i < after.size(); ++i)
      if (after[i] && !before[i]) out << QString::number(i + 1);
    return out.join(QLatin1Char(','));
  };
  // The uses are gathered before anything is marked, because classifier rows are a source of uses
  // themselves: an organisation marked first would no longer protect its consolidated account. The
  // script read the files in that same state.
  const cl::Uses orgUses = cl::gatherUses(*db, cl::Kind::Nrs, work());
  const cl::Uses pairUses = cl::gatherUses(*db, cl::Kind::Ndnk, work());
  const cl::CodeUses codeUses = cl::gatherCodeUses(*db, 3, work());
  const cl::CodeUses revenueUses = cl::gatherCodeUses(*db, 1, work());
  // A braced list is evaluated from left to right, so the runs and their lines come in the order
  // in which the script prints its own.
  const QString got = QStringList{
      marked(QStringLiteral("bsporg1"), [&](cl::Run& r) { return r.mark(cl::accountPick(cl::Kind::Nrs, orgUses)); }),
      marked(QStringLiteral("tsp4"), [&](cl::Run& r) { return r.mark(cl::accountPick(cl::Kind::Ndnk, pairUses)); }),
      marked(QStringLiteral("borgkod"), [&](cl::Run& r) { return r.mark(cl::codePick(3, codeUses.parts)); }),
      marked(QStringLiteral("tsp2n"),
             [&](cl::Run& r) { return r.mark(cl::revenuePick(cl::RevenueMode::FullFirst, revenueUses)); })}
                          .join(QLatin1Char('\n'));

  EXPECT_EQ(got.trimmed(), out.out.trimmed());
  // Two empty lists would be equal too, so each kind must have marked something for the comparison
  // to mean anything.
  for (const QString& kind : got.split(QLatin1Char('\n'))) EXPECT_FALSE(kind.isEmpty()) << got.toStdString();  // each kind marks some
}

// The frame: a refused code and Esc at the notice open nothing; No marks nothing; the list's
// Ctrl+T and Ctrl+W keep exactly the rest; Esc gives back the marks of before.
TEST_F(CleanupTest, FrameOfTheAccountKinds) {
  // There are no postings, so each row is unused; record 3 is marked from the start.
  fill(QStringLiteral("tsp4"), {{{"nd", "1"}, {"nk", "2"}}, {{"nd", "3"}, {"nk", "4"}}, {{"nd", "5"}, {"nk", "6"}}}, {2});
  ui::ScriptedInteraction ui;
  ui::setInteraction(&ui);
  // Stands in for the list where the frame must end before showing it, and fails the test if it is
  // called.
  const auto none = [](cl::Run&) -> bool { ADD_FAILURE() << "list shown"; return false; };
  const QString admin = QStringLiteral("LOMVARS");

  // No answer is queued for this call: the code is refused before any question is put.
  EXPECT_EQ(dnrs(cl::Kind::Ndnk, QStringLiteral("LOMVARS1"), none), 0);
  EXPECT_EQ(ui.last().text, cl::refusedText());
  EXPECT_EQ(ui.last().title, cl::refusedTitle());
  EXPECT_EQ(ui.last().icon, ui::Icon::Critical);
  ui.answer(ui::Answer::Cancel);
  EXPECT_EQ(dnrs(cl::Kind::Ndnk, admin, none), 0);
  // The first answer goes to the notice, the second to the question whether to delete.
  ui.answer(ui::Answer::Ok).answer(ui::Answer::No);
  EXPECT_EQ(dnrs(cl::Kind::Ndnk, admin, none), 0);
  EXPECT_EQ(ui.last().title, QStringLiteral("Удалить?"));
  EXPECT_EQ(ui.last().preselected, ui::Answer::No);
  EXPECT_EQ(marks(QStringLiteral("tsp4")), (std::vector<bool>{false, false, true}));

  ui.answer(ui::Answer::Ok).answer(ui::Answer::Yes);
  // Records 1 and 2 are marked, and the list withdraws record 1. The returned count is what
  // remains, 1, and not the 2 that were marked at first.
  EXPECT_EQ(dnrs(cl::Kind::Ndnk, admin, [](cl::Run& run) {
    run.toggle(1);
    return true;
  }), 1);
  EXPECT_EQ(ui.shown().back().text,
            QStringLiteral("Выполните проверку базы данных и таблиц для осводождения от удаленных записей.Нажмите Enter."));
  EXPECT_EQ(marks(QStringLiteral("tsp4")), (std::vector<bool>{false, true, true}));

  ui.answer(ui::Answer::Ok).answer(ui::Answer::Yes);
  // Record 1 is marked again and then given back. Record 2 keeps its mark, since it dates from the
  // run before.
  EXPECT_EQ(dnrs(cl::Kind::Ndnk, admin, [](cl::Run&) { return false; }), 0);
  EXPECT_EQ(ui.shown().back().text, QStringLiteral("Чистка классификатора  ОТМЕНЕНА.Нажмите Enter."));
  EXPECT_EQ(marks(QStringLiteral("tsp4")), (std::vector<bool>{false, true, true}));  // the earlier marks stay
  // The interaction is a local object, so the global pointer must be cleared before it goes out of
  // scope.
  ui::setInteraction(nullptr);
}

namespace {

// The questions of a scripted run, by title.
int asked(const ui::ScriptedInteraction& ui, const QString& text) {
  int n = 0;
  // Compares the text of a question, not its title.
  for (const ui::Shown& s : ui.questions())
    if (s.text == text) ++n;
  return n;
}

const QString kAdmin = QStringLiteral("LOMVARS");
const QString kFull = QStringLiteral("Выполнить полную чистку классификатора?");

}  // namespace

// Kind 1 with no use at all: No to the first full question asks it again; Yes there marks
// every code, balances included. Then the additional classification: its own question and
// list, packed on Ctrl+W, left whole on Esc.
TEST_F(CleanupTest, RevenueRunAndTheAdditionalClassification) {
  fill(QStringLiteral("tsp2n"), {{{"rasd", "18210102010011000110"}, {"ost0", Value(Decimal::fromInt(5))}},
                                 {{"rasd", "00010102030010000000"}},
                                 {}});
  fill(QStringLiteral("tsp17"), {{{"dkd", "D1"}}, {{"dkd", "D2"}}});
  ui::ScriptedInteraction ui;
  ui::ScopedInteraction scope(ui);
  QStringList lists;
  // Builds a review that notes which table's list was shown and then ends it as if with Ctrl+W
  // (true) or Esc (false).
  auto review = [&](bool keep) {
    return [&lists, keep](cl::Run& run) {
      lists << run.table();
      return keep;
    };
  };
  // In order: the notice, the deletion question, No to the full cleanup, Yes when it is asked
  // again, and Yes for the additional classification.
  ui.answer(ui::Answer::Ok).answer(ui::Answer::Yes).answer(ui::Answer::No).answer(ui::Answer::Yes)
      .answer(ui::Answer::Yes);
  // The result counts the revenue codes alone; the two tsp17 rows marked and packed in the same
  // call are not in it.
  EXPECT_EQ(dkod(1, kAdmin, review(true)), 2);
  EXPECT_EQ(ui.questions().front().text,
            QStringLiteral("ПЕРЕД ЧИСТКОЙ  ВЫПОЛНИТЕ КОПИРОВАНИЕ ДАННЫХ И ПРОВЕРКУ ОРГАНИЗАЦИИ ДАННЫХ.\n"
                           "    ВЫПОЛНИТЬ ЧИСТКУ КЛАССИФИКАТОРОВ -Enter. ВЫХОД -Esc. "));
  EXPECT_EQ(ui.questions()[1].title, QStringLiteral("Удалить КОДЫ ДОХОДОВ?"));
  EXPECT_EQ(ui.questions()[1].icon, ui::Icon::Question);
  EXPECT_EQ(asked(ui, kFull), 2);
  EXPECT_EQ(marks(QStringLiteral("tsp2n")), (std::vector<bool>{true, true, false}));
  EXPECT_EQ(ui.questions()[4].title, QStringLiteral("Удалить КОДЫ  учёта трансфертов?"));
  EXPECT_EQ(ui.questions()[4].preselected, ui::Answer::No);
  EXPECT_EQ(lists, (QStringList{QStringLiteral("tsp2n"), QStringLiteral("tsp17")}));
  EXPECT_TRUE(marks(QStringLiteral("tsp17")).empty());  // nothing used: every row marked and packed
  EXPECT_EQ(ui.last().text,
            QStringLiteral("Выполните проверку базы данных и таблиц для освобождения от удаленных записей.Нажмите Enter."));
  EXPECT_EQ(ui.last().buttons, ui::Buttons::Ok);

  // Yes to the first full question marks every row, the blank one too; Esc at the tsp17 list
  // packs nothing.
  fill(QStringLiteral("tsp17"), {{{"dkd", "D1"}}, {{"dkd", "D2"}}});
  fill(QStringLiteral("tsp2n"), {{{"rasd", "18210102050011000110"}}});
  {
    // This run serves merely as access to the table. Three earlier rows and the new one make four,
    // and clearing their marks lets the next call count them all.
    cl::Run recall(*db, QStringLiteral("tsp2n"));
    for (uint32_t n = 1; n <= 4; ++n) recall.cursor().table().setDeleted(n, false);
  }
  ui.clear();
  lists.clear();
  ui.answer(ui::Answer::Ok).answer(ui::Answer::Yes).answer(ui::Answer::Yes).answer(ui::Answer::Yes);
  int calls = 0;
  // Keeps the marks at the tsp2n list; at the other list it counts the call and answers as Esc
  // does.
  EXPECT_EQ(dkod(1, kAdmin, [&](cl::Run& run) { return run.table() == u"tsp2n" || (++calls, false); }), 4);
  EXPECT_EQ(asked(ui, kFull), 1);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(marks(QStringLiteral("tsp17")), (std::vector<bool>{false, false}));

  // Esc at the code list gives the marks back and skips the closing request.
  ui.clear();
  ui.answer(ui::Answer::Ok).answer(ui::Answer::Yes).answer(ui::Answer::No).answer(ui::Answer::No);
  // The four rows were marked by the call before, so giving back the earlier state leaves them
  // marked. The cancel notice is the last thing shown, which means the closing request did not
  // follow.
  EXPECT_EQ(dkod(1, kAdmin, review(false)), 0);
  EXPECT_EQ(ui.shown().back().text, cl::cancelledText());
  EXPECT_EQ(marks(QStringLiteral("tsp2n")), (std::vector<bool>{true, true, true, true}));
}

// A refused code, Esc at the notice and No at the question change nothing; the other kinds'
// questions and titles.
TEST_F(CleanupTest, CodeKindsEntryAndQuestions) {
  fill(QStringLiteral("tsp13"), {{{"cstv", "100"}}});
  ui::ScriptedInteraction ui;
  ui::ScopedInteraction scope(ui);
  const auto none = [](cl::Run&) -> bool {
    ADD_FAILURE() << "list shown";
    return false;
  };
  EXPECT_EQ(dkod(5, QStringLiteral("LOMVAR"), none), 0);
  EXPECT_EQ(ui.last().text, cl::refusedText());
  ui.answer(ui::Answer::Cancel);
  EXPECT_EQ(dkod(5, kAdmin, none), 0);
  ui.clear();
  ui.answer(ui::Answer::Ok).answer(ui::Answer::No);
  EXPECT_EQ(dkod(5, kAdmin, none), 0);
  EXPECT_EQ(ui.last().title, QStringLiteral("Удалить КОДЫ ВИДОВ РАСХОДОВ?"));
  EXPECT_EQ(ui.last().preselected, ui::Answer::No);
  // The notice and the deletion question, and nothing after the No.
  EXPECT_EQ(ui.questions().size(), 2u);
  EXPECT_EQ(marks(QStringLiteral("tsp13")), (std::vector<bool>{false}));
  // Each kind is answered No, so nothing is deleted and the wording can be checked for all six;
  // kind 3 alone has line breaks in its text.
  for (int kind = 1; kind <= 6; ++kind) {
    ui.clear();
    ui.answer(ui::Answer::Ok).answer(ui::Answer::No);
    dkod(kind, kAdmin, none);
    EXPECT_TRUE(ui.last().text.startsWith(QStringLiteral("Выберите ДА, чтобы удалить из классификатора КОДЫ"))) << kind;
    EXPECT_EQ(ui.last().text.count(QLatin1Char('\n')), kind == 3 ? 2 : 0) << kind;
  }
}

// Kind 3 packs borgkod when the list is left with Ctrl+W; while another station has it open the
// marks stay for the table check and the closing request still shows; a lock there stops the
// kind unmarked.
TEST_F(CleanupTest, ExpenseCodesRunPacksWhenItCan) {
  // The posting uses C1, so C2 is the one row to be marked.
  const std::vector<Row> codes{{{"rk", "001"}, {"rasd", "0102"}, {"cst", "C1"}}, {{"rk", "001"}, {"rasd", "0102"}, {"cst", "C2"}}};
  fill(QStringLiteral("borgkod"), codes);
  fill(QStringLiteral("td01"), {{{"rk", "001"}, {"rasdr", "0102"}, {"cst", "C1"}}});
  ui::ScriptedInteraction ui;
  ui::ScopedInteraction scope(ui);
  const auto keep = [](cl::Run&) { return true; };
  const QString path = db->tablePath(QStringLiteral("borgkod"));
  {
    // An open table without a lock does not hinder marking a row, but it does prevent packing. The
    // marked row is therefore still in the file afterwards.
    test::HeldElsewhere other([&] { static auto t = DbfTable::open(path, OpenMode::Shared); });
    ui.answer(ui::Answer::Ok).answer(ui::Answer::Yes);
    EXPECT_EQ(dkod(3, kAdmin, keep), 1);
    EXPECT_EQ(marks(QStringLiteral("borgkod")), (std::vector<bool>{false, true}));
    EXPECT_EQ(ui.last().text, cl::checkText(true));
  }
  ui.answer(ui::Answer::Ok).answer(ui::Answer::Yes);
  EXPECT_EQ(dkod(3, kAdmin, keep), 0);  // nothing left to mark: no pack either
  // C2 was already marked, so this run marks nothing, and the table keeps both rows because
  // packing depends on new marks.
  EXPECT_EQ(marks(QStringLiteral("borgkod")).size(), 2u);
  fill(QStringLiteral("borgkod"), {{{"rk", "002"}, {"rasd", "0103"}, {"cst", "C3"}}});
  ui.answer(ui::Answer::Ok).answer(ui::Answer::Yes);
  // The count is 1 for the new C3, but packing removes C2 with it, since it drops marked rows
  // whenever they were marked. Of three rows C1 remains.
  EXPECT_EQ(dkod(3, kAdmin, keep), 1);
  EXPECT_EQ(marks(QStringLiteral("borgkod")), (std::vector<bool>{false}));
  fill(QStringLiteral("borgkod"), {{{"rk", "002"}, {"rasd", "0103"}, {"cst", "C3"}}});
  {
    test::HeldElsewhere other([&] {
      static auto c = engine::Cursor::open(path, OpenMode::Shared);
      // The lock is on C1, a row this run would not mark. It stops the kind all the same, and C3
      // stays unmarked.
      c->goTop();
      c->rlock();
    });
    ui.answer(ui::Answer::Ok).answer(ui::Answer::Yes);
    EXPECT_EQ(dkod(3, kAdmin, keep), 0);
    EXPECT_EQ(ui.last().text, QStringLiteral("Классификатор borgkod.dbf занят на другой станции. Чистка не выполнена."));
    EXPECT_EQ(marks(QStringLiteral("borgkod")), (std::vector<bool>{false, false}));
  }
}

// The additional classification held by another station: the step changes nothing, the revenue
// codes' marks and the closing request stand.
TEST_F(CleanupTest, AdditionalClassificationHeldElsewhereIsLeftAlone) {
  fill(QStringLiteral("tsp2n"), {{{"rasd", "18210102010011000110"}}});
  fill(QStringLiteral("tsp17"), {{{"dkd", "D1"}}, {{"dkd", "D2"}}});
  const QString path = db->tablePath(QStringLiteral("tsp17"));
  // Held until the end of the test, and declared after the path because the lambda refers to it.
  test::HeldElsewhere other([&] { static auto t = DbfTable::open(path, OpenMode::Shared); });
  ui::ScriptedInteraction ui;
  ui::ScopedInteraction scope(ui);
  QStringList lists;
  ui.answer(ui::Answer::Ok).answer(ui::Answer::Yes).answer(ui::Answer::Yes).answer(ui::Answer::Yes);
  EXPECT_EQ(dkod(1, kAdmin, [&](cl::Run& run) {
    lists << run.table();
    return true;
  }), 1);
  // The tsp17 list never appears: the step ends because its table cannot be had, without undoing
  // the mark in tsp2n.
  EXPECT_EQ(lists, QStringList{QStringLiteral("tsp2n")});
  EXPECT_EQ(marks(QStringLiteral("tsp17")), (std::vector<bool>{false, false}));
  EXPECT_EQ(ui.last().text, cl::checkText(true));
}

// Kind nrs through its frame, which holds bsporg1 while it gathers: the consolidated accounts
// are read from that hold, and the uses land in q40 of the workstation folder, one row each.
TEST_F(CleanupTest, OrganisationsFrameGathersIntoTheWorkTable) {
  // The live postings for 222 keep record 2, whose consolidated account keeps record 1. The
  // posting for 333 is deleted, so record 3 is marked.
  fill(QStringLiteral("bsporg1"), {org("111", "B1"), org("222", "B1", "111", "B1"), org("333", "B1")});
  fill(QStringLiteral("td01"), {{{"nrs", "222"}, {"nomb", "B1"}}, {{"nrs", "222"}, {"nomb", "B1"}}, {{"nrs", "333"}, {"nomb", "B1"}}},
       {2});
  ui::ScriptedInteraction ui;
  ui::ScopedInteraction scope(ui);
  ui.answer(ui::Answer::Ok).answer(ui::Answer::Yes);
  EXPECT_EQ(dnrs(cl::Kind::Nrs, kAdmin, [](cl::Run&) { return true; }), 1);
  EXPECT_EQ(marks(QStringLiteral("bsporg1")), (std::vector<bool>{false, false, true}));
  const auto out = test::runPython(QStringLiteral(R"(
import sys, dbfread
t = dbfread.DBF(sys.argv[1], encoding='cp1251')
print(','.join(sorted(r['K'].strip() for r in t)))
)"), {work() + QStringLiteral("/q40.dbf")});
  // 222 is posted twice but stands once in the work table, and 111 got there through the
  // consolidated account alone. The script sorts the keys, so their order in the file does not
  // matter.
  EXPECT_EQ(out.out.trimmed(), QStringLiteral("111|B1,222|B1")) << out.err.toStdString();
}
