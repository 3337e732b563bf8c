// The layout tables: their shapes, the historical shapes read by name, the rebuild of a short
// column map, numbers unique across processes and the table check's step.
#include <gtest/gtest.h>

#include <QFile>
#include <set>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

#include "import/tests/fixture.h"
#include "platform/dbf/journal.h"

namespace orve::import::test {
namespace {

// The expected strings hold a complete header and nothing after it, so a field added, renamed,
// moved or resized in one of the three lists fails here, and so does a new table that already has
// records.
TEST(Layouts, TablesAsTheyAreWritten) {
  Db db;
  ensureTable(db.table("xl_set.dbf"), xlSetFields());
  ensureTable(db.table("xl_comp.dbf"), xlCompFields());
  ensureTable(db.table("xl_compv.dbf"), xlCompvFields());
  EXPECT_EQ(dbfread(db.table("xl_set.dbf")),
            QStringLiteral("IDENT N(10,0) VID C(254,0) BEGROW N(4,0) BEGCOL N(4,0) BEGKEY C(250,0) ENDROW N(4,0) ENDCOL N(4,0) "
                           "ENDKEY C(250,0) TIPF C(10,0) KODF C(10,0) RASDEL C(1,0)"));
  EXPECT_EQ(dbfread(db.table("xl_comp.dbf")), QStringLiteral("SET_ID N(4,0) F_NUM N(3,0) F_CAP C(254,0) COL_NUM N(3,0)"));
  EXPECT_EQ(dbfread(db.table("xl_compv.dbf")),
            QStringLiteral("SET_ID N(4,0) F_NUM N(3,0) F_CAP C(254,0) COL_NUM N(3,0) TXT_NUM C(2,0) COLBAS C(10,0)"));
}

TEST(Layouts, EveryHistoricalShapeOfTheDescriptionsReadsByName) {
  // Cutting the list of eleven gives the shorter shapes: eight fields end with ENDKEY, ten add
  // TIPF and KODF, eleven add RASDEL. The cut works because the later fields stand at the end of
  // `xlSetFields()`.
  for (size_t n : {size_t(8), size_t(10), size_t(11)}) {
    SCOPED_TRACE(n);
    Db db;
    std::vector<DbfField> f = xlSetFields();
    f.resize(n);
    auto t = DbfTable::create(db.table("xl_set.dbf"), f);
    DbfRecord r = t->blank();
    r.set(QStringLiteral("ident"), 7);
    r.set(QStringLiteral("vid"), QStringLiteral("Реестр поступлений"));
    r.set(QStringLiteral("BegCol"), 2);
    // Two blanks on either side go into the file, and `begKey` must come back without them.
    r.set(QStringLiteral("BegKey"), QStringLiteral("  Код  "));
    r.set(QStringLiteral("EndRow"), 40);
    if (n >= 10) r.set(QStringLiteral("tipf"), QStringLiteral("Excel"));
    if (n >= 11) r.set(QStringLiteral("rasdel"), QStringLiteral("Р"));
    t->append(r);
    // Lets go of the table object before `readDescription` opens the same path by itself.
    t.reset();
    const auto d = readDescription(db.table("xl_set.dbf"), 7);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->vid, QStringLiteral("Реестр поступлений"));
    EXPECT_EQ(d->begCol, 2);
    EXPECT_EQ(d->begKey, QStringLiteral("Код"));
    EXPECT_EQ(d->endRow, 40);
    // A field the file does not have must read as an empty string instead of failing the whole
    // read. With n = 8 both `tipf` and `rasdel` are empty, with n = 10 just `rasdel`.
    EXPECT_EQ(d->tipf, n >= 10 ? QStringLiteral("Excel") : QString());
    EXPECT_EQ(d->rasdel, n >= 11 ? QStringLiteral("Р") : QString());
    EXPECT_FALSE(readDescription(db.table("xl_set.dbf"), 8));
  }
}

TEST(Layouts, AColumnMapOfFourFieldsIsRebuiltWithSix) {
  Db db;
  auto t = DbfTable::create(db.table("xl_compv.dbf"), xlCompFields());
  for (int i = 1; i <= 3; ++i) {
    DbfRecord r = t->blank();
    r.set(0, 5);
    r.set(1, i);
    r.set(2, QStringLiteral("Поле %1").arg(i));
    r.set(3, i + 2);
    // The rebuild must leave out a record marked deleted, so records 1 and 3 remain. Their columns
    // come from i + 2, hence the 3 and the 5 in the expected lines, and the two added fields stay
    // blank.
    if (i == 2) r.setDeleted(true);
    t->append(r);
  }
  t.reset();
  EXPECT_TRUE(rebuildCompv(db.table("xl_compv.dbf")));
  EXPECT_EQ(dbfread(db.table("xl_compv.dbf")),
            QStringLiteral("SET_ID N(4,0) F_NUM N(3,0) F_CAP C(254,0) COL_NUM N(3,0) TXT_NUM C(2,0) COLBAS C(10,0)\n"
                           "5|1|Поле 1|3||\n5|3|Поле 3|5||"));
  // With six fields in place there is nothing left to do, and the result says so; a repeated call
  // must not rebuild again.
  EXPECT_FALSE(rebuildCompv(db.table("xl_compv.dbf")));
}

TEST(Layouts, LettersAndRepeatedColumns) {
  struct Case {
    const char* entry;
    const char* stored;
    int column;
  } cases[] = {{"C", "C", 3},   {"AB", "AB", 28}, {"AZ", "AZ", 52}, {"BA", "BA", 53},
               {"b", "", 0},    {"1", "", 0},     {"", "", 0},      {"Ab", "AB", 28}};
  // The column counts in base 26 with A as 1: AB is 1 * 26 + 2 = 28, AZ is 26 + 26 = 52, BA is 2 *
  // 26 + 1 = 53. A lower-case second letter is raised, but a lone "b" or a digit is refused as an
  // empty string, which maps to column 0.
  for (const Case& c : cases) {
    const QString stored = enteredLetters(QString::fromLatin1(c.entry));
    EXPECT_EQ(stored, QString::fromLatin1(c.stored)) << c.entry;
    EXPECT_EQ(columnOfLetters(stored), c.column) << c.entry;
  }
  EXPECT_EQ(repeatedColumns({5, 1, 5, 0, 0}), QStringLiteral("5"));
  // Zeros stand for no column and are not reported as repeated. The result is in ascending order,
  // not in order of appearance: 5 is met first here, yet 3 leads.
  EXPECT_EQ(repeatedColumns({5, 3, 5, 3, 2}), QStringLiteral("3,5"));
  EXPECT_EQ(repeatedColumns({1, 2, 0, 0}), QString());
}

TEST(Layouts, TwoProcessesStoringNewDescriptionsGetDistinctNumbers) {
  Db db;
  ensureTable(db.table("xl_set.dbf"), xlSetFields());
  ensureTable(db.table("xl_comp.dbf"), xlCompFields());
  constexpr int kEach = 40;
  // The map is stored under the number `storeDescription` has just returned. Had both processes
  // received the same number, one map would end up under the other's description, which the
  // caption check at the end would show.
  auto store = [&](const QString& who) {
    for (int i = 0; i < kEach; ++i) {
      Description d;
      d.vid = who + QString::number(i);
      const int n = storeDescription(db.table("xl_set.dbf"), d);
      storeSetMap(db.table("xl_comp.dbf"), n, {MapRow{n, 1, who, 1, {}, {}}, MapRow{n, 2, who, 2, {}, {}}});
    }
  };
  const pid_t pid = fork();
  // The child must end with `_exit`: returning would run the rest of the test and the destructors
  // of objects copied from the parent. An exception becomes exit status 1, which the parent
  // asserts on.
  if (pid == 0) {
    try {
      store(QStringLiteral("b"));
    } catch (...) {
      _exit(1);
    }
    _exit(0);
  }
  store(QStringLiteral("a"));
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  auto t = DbfTable::open(db.table("xl_set.dbf"), OpenMode::ReadOnly);
  std::set<int> numbers;
  std::map<int, QString> owner;
  t->scan([&](const DbfRecord& r) {
    const int n = int(r.get(0).number().toInt64());
    numbers.insert(n);
    owner[n] = r.text(1).trimmed().left(1);
    return true;
  });
  EXPECT_EQ(numbers.size(), size_t(2 * kEach));
  // Eighty distinct numbers with 1 as the lowest and 80 as the highest leave no room for a gap or
  // a duplicate.
  EXPECT_EQ(*numbers.begin(), 1);
  EXPECT_EQ(*numbers.rbegin(), 2 * kEach);
  // Each description's map is its own: two rows, captioned by the process that made it.
  for (int n : numbers) {
    const auto map = readMap(db.table("xl_comp.dbf"), n);
    ASSERT_EQ(map.size(), 2u) << n;
    for (const MapRow& m : map) EXPECT_EQ(m.fCap, owner[n]) << n;
  }
}

TEST(Layouts, AKilledMapStoreLeavesTheOldMapOrTheNewOneWhole) {
  Db db;
  ensureTable(db.table("xl_compv.dbf"), xlCompvFields());
  auto map = [](const QString& cap) {
    std::vector<MapRow> rows;
    for (int i = 1; i <= 30; ++i) rows.push_back({1, i, cap, i, {}, {}});
    return rows;
  };
  storeSetvMap(db.table("xl_compv.dbf"), 1, map(QStringLiteral("старая")));
  std::mt19937 rng(81);
  for (int round = 0; round < 8; ++round) {
    const pid_t pid = fork();
    if (pid == 0) {
      for (int i = 0;; ++i) storeSetvMap(db.table("xl_compv.dbf"), 1, map(QStringLiteral("новая %1").arg(i)));
    }
    // Waits 5 to 64 ms, so the kill can fall before, within or between stores. The fixed seed
    // gives the same delays on each run.
    usleep(1000 * (5 + rng() % 60));
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    Transactions::recoverFolder(nversFolder());
    const auto rows = readMap(db.table("xl_compv.dbf"), 1);
    ASSERT_EQ(rows.size(), 30u) << "round " << round;
    // Which store finished last is unknown, so the rows are compared with the first one: one
    // caption throughout means one whole map, old or new.
    for (const MapRow& m : rows) EXPECT_EQ(m.fCap, rows.front().fCap) << "round " << round;
  }
}

TEST(Layouts, ADefaultMapRowIsAddedOnceByTwoProcessesAndSurvivesAKilledOne) {
  Db db;
  const QString comp = db.table("xl_comp.dbf");
  ensureTable(comp, xlCompFields());
  constexpr int kFields = 60;
  auto add = [&](const QString& who) {
    int added = 0;
    for (int f = 1; f <= kFields; ++f) added += addMapRowOnce(comp, MapRow{48, f, who, f, {}, {}}) ? 1 : 0;
    return added;
  };
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    int added = 0;
    try {
      added = add(QStringLiteral("b"));
    } catch (...) {
      _exit(255);
    }
    (void)!write(ready[1], &added, sizeof added);
    _exit(0);
  }
  // Runs while the child adds the same sixty fields, so both processes compete for each row. The
  // child's count comes back through the pipe, which had to exist before the fork.
  const int mine = add(QStringLiteral("a"));
  int theirs = 0;
  ASSERT_EQ(read(ready[0], &theirs, sizeof theirs), ssize_t(sizeof theirs));
  close(ready[0]);
  close(ready[1]);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // Each field must be reported as added by exactly one side. A row added twice would raise the
  // sum above 60, a lost one would lower it.
  EXPECT_EQ(mine + theirs, kFields);
  std::set<int> fields;
  for (const MapRow& m : readMap(comp, 48)) EXPECT_TRUE(fields.insert(m.fNum).second) << m.fNum;
  EXPECT_EQ(int(fields.size()), kFields);

  // A process killed while it adds rows: every row it left is whole, and the next one is added.
  std::mt19937 rng(83);
  for (int round = 0; round < 5; ++round) {
    const pid_t child = fork();
    if (child == 0) {
      // F_NUM is three digits wide, so 999 is the last field number that fits. The column wraps to
      // stay within its own width: f = 99 gives 100, f = 100 gives 1.
      for (int f = 1; f <= 999; ++f) addMapRowOnce(comp, MapRow{7, f, QStringLiteral("убит"), f % 100 + 1, {}, {}});
      pause();
    }
    usleep(1000 * (5 + rng() % 40));
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    const std::vector<MapRow> rows = readMap(comp, 7);
    for (size_t i = 0; i < rows.size(); ++i) {
      // The child adds fields in ascending order, so whatever the moment of the kill, the rows
      // left must be 1, 2, 3 and so on without a hole.
      EXPECT_EQ(rows[i].fNum, int(i) + 1) << "round " << round;
      EXPECT_EQ(rows[i].fCap, QStringLiteral("убит"));
    }
    if (!rows.empty()) {
      EXPECT_FALSE(addMapRowOnce(comp, MapRow{7, 1, QStringLiteral("снова"), 1, {}, {}}));
    }
    if (rows.size() < 999u) {
      EXPECT_TRUE(addMapRowOnce(comp, MapRow{7, int(rows.size()) + 1, QStringLiteral("после"), 1, {}, {}}));
    }
    // The next round's child starts where the rows end.
    auto t = DbfTable::open(comp, OpenMode::Shared);
    std::vector<uint32_t> seven;
    t->scan([&](const DbfRecord& r) {
      if (!r.deleted() && r.get(0).number().toInt64() == 7) seven.push_back(r.recno());
      return true;
    });
    // Set 7 must be empty before the next round: its checks expect numbering from 1 and one
    // caption, and the row just added under another caption would break them. The record numbers
    // are gathered first and marked under one lock.
    writeUnderFileLock(*t, [&] {
      for (uint32_t n : seven) t->setDeleted(n, true);
    });
  }
}

TEST(Layouts, TheTableCheckDropsDeletedDescriptionsAndOrphanMaps) {
  Db db;
  ensureTable(db.table("xl_set.dbf"), xlSetFields());
  ensureTable(db.table("xl_comp.dbf"), xlCompFields());
  // The maps are stored under the loop's n, which relies on `storeDescription` numbering an empty
  // table 1, 2, 3.
  for (int n = 1; n <= 3; ++n) {
    Description d;
    d.vid = QStringLiteral("Описание %1").arg(n);
    storeDescription(db.table("xl_set.dbf"), d);
    storeSetMap(db.table("xl_comp.dbf"), n, {MapRow{n, 1, QStringLiteral("поле"), n, {}, {}}});
  }
  storeSetMap(db.table("xl_comp.dbf"), 9, {MapRow{9, 1, QStringLiteral("сирота"), 1, {}, {}}});
  {
    auto t = DbfTable::open(db.table("xl_set.dbf"), OpenMode::Shared);
    t->setDeleted(2, true);
  }
  // Held by another workstation: refused, nothing changes.
  const QByteArray before = [&] {
    QFile f(db.table("xl_comp.dbf"));
    f.open(QIODevice::ReadOnly);
    return f.readAll();
  }();
  {
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t pid = fork();
    if (pid == 0) {
      auto held = DbfTable::open(db.table("xl_comp.dbf"), OpenMode::Shared);
      (void)!write(ready[1], "x", 1);
      sleep(30);
      _exit(0);
    }
    char c;
    // Blocks until the child has the table open; without this byte the reorganisation could start
    // first and meet no other holder.
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    EXPECT_THROW(reorgLayouts(nversFolder()), Error);
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    close(ready[0]);
    close(ready[1]);
  }
  QFile f(db.table("xl_comp.dbf"));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), before);
  f.close();
  reorgLayouts(nversFolder());
  EXPECT_EQ(dbfread(db.table("xl_set.dbf"), QStringLiteral("IDENT,VID")).section(u'\n', 1),
            QStringLiteral("1|Описание 1\n3|Описание 3"));
  // Map 2 goes because its description was marked deleted, map 9 because it never had one.
  EXPECT_EQ(dbfread(db.table("xl_comp.dbf"), QStringLiteral("SET_ID,F_CAP")).section(u'\n', 1),
            QStringLiteral("1|поле\n3|поле"));
}

}  // namespace
}  // namespace orve::import::test
