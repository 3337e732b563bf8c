// What the classifier browser decides about a table: headers, flag cycles, the change stamp,
// key, order, titles, layouts, and the bulk fix-ups with their all-or-nothing writes.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>

#include "platform/dbf/journal.h"
#include "platform/engine/cursor.h"
#include "platform/testsupport/testsupport.h"
#include "refdata/klassif.h"
#include "refdata/structedit.h"

using namespace orve;
using namespace orve::refdata;

namespace {

// Cells are assigned by position, so a row must follow the order of `fields`. A row shorter than
// the layout leaves its last fields blank. Rows are appended in the order given and the tests
// address them as records 1, 2, 3 and on. The returned table is still open, so a test that opens
// the same path again drops this handle first with reset().
std::unique_ptr<DbfTable> table(const QString& path, const std::vector<DbfField>& fields,
                                const std::vector<std::vector<QString>>& rows) {
  auto t = DbfTable::create(path, fields);
  for (const auto& row : rows) {
    DbfRecord r = t->blank();
    for (size_t i = 0; i < row.size(); ++i) r.set(static_cast<int>(i), Value(row[i]));
    t->append(r);
  }
  return t;
}

// Record numbers count from 1. Trimming removes the padding of fixed-width character fields, so an
// empty field compares equal to QString().
QString text(DbfTable& t, uint32_t recno, const char* field) { return t.read(recno).get(QString::fromLatin1(field)).text().trimmed(); }

}  // namespace

// Each row picks a caption source: a fixed header, the dictionary text, or the field name in
// capitals. bsporg1.nrs1 walks through all three: fixed with vvvkaz 1, the dictionary's with 0,
// and "NRS1" when there is no dictionary text either. bsp9.kod stays hidden in both cases, while
// bsprk.rbs and tsp15.kod are hidden only when the dictionary has a text for them.
TEST(KlassifHeaders, OverridesDictionaryAndLeftOutFields) {
  const std::optional<QString> none;
  const std::optional<QString> dict = QStringLiteral("Из словаря");
  struct Case {
    const char* table;
    const char* field;
    bool dictionary;
    int vvvkaz;
    const char* header;  // nullptr: not shown
  } cases[] = {
      {"bsprk", "rk", true, 0, "ГРБС"},
      {"borgkod", "RK", false, 0, "ГРБС"},
      {"tsp11", "rk", true, 0, "Вед"},
      {"bsporg1", "rk", false, 0, "Вед"},
      {"bsp9", "kod", true, 0, nullptr},
      {"bsp9", "kod", false, 0, nullptr},
      {"bsprk", "rbs", true, 0, nullptr},
      {"bsprk", "rbs", false, 0, "RBS"},
      {"tsp15", "kod", true, 0, nullptr},
      {"tsp15", "kod", false, 0, "KOD"},
      {"tsp2n", "kod", true, 0, "Из словаря"},
      {"bsporg1", "nrs1", true, 1, "Лицевой счет БО"},
      {"bsporg1", "nomb1", false, 1, "Банк БО"},
      {"bsporg1", "nrs1", true, 0, "Из словаря"},
      {"bsporg1", "nrs1", false, 0, "NRS1"},
      {"bsporg1", "nrs", true, 1, "Расч.\\лицевой счет"},
      {"bspbank", "nrs", true, 0, "Корреспонд.счет"},
      {"tsp14", "it_str", false, 0, "Ит.(Alt-t)"},
      {"tsp2n", "rasd", true, 0, "Код доходов"},
      {"tsp2n", "rasd", false, 0, "RASD"},
      {"pbch", "bch", true, 0, "Код счёта(1,3,7,10 позиции)"},
      {"tsp12", "iskl", true, 0, "Из словаря"},
      {"gruppa", "im", false, 0, "IM"},
  };
  for (const Case& c : cases) {
    auto h = klassifHeader(QString::fromLatin1(c.table), QString::fromLatin1(c.field), c.dictionary ? dict : none, c.vvvkaz);
    if (!c.header) {
      EXPECT_FALSE(h.has_value()) << c.table << "." << c.field;
    } else {
      // ASSERT rather than EXPECT, because the next line dereferences the optional.
      ASSERT_TRUE(h.has_value()) << c.table << "." << c.field;
      EXPECT_EQ(*h, QString::fromUtf8(c.header)) << c.table << "." << c.field;
    }
  }
}

TEST(KlassifFlags, CyclesAndMessages) {
  // pbch: six steps from blank come back to blank.
  const char* pbch[][2] = {{"+", "Счёт добавлен в краткий список."},
                           {"1", "Код плана счетов содержит код доходов."},
                           {"2", "Код плана счетов содержит коды расходов."},
                           {"3", "Код плана счетов содержит код ИФДБ."},
                           {"0", "Счёт объявлен итоговым. Для оперативных данных не доступен."},
                           {"", "Счёт исключён из краткого списка."}};
  // The cycle starts from a space, as a blank field may hold, yet ends on an empty string, so
  // isklStep has to treat both as blank.
  QString flag = QStringLiteral(" ");
  for (const auto& [to, message] : pbch) {
    // Each result is fed back as the next flag, so the order of the array is the cycle itself:
    // blank, "+", "1", "2", "3", "0", blank. Moving one entry breaks every step after it.
    auto s = isklStep(QStringLiteral("PBCH"), flag);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->to, QString::fromLatin1(to));
    EXPECT_EQ(s->message, QString::fromUtf8(message));
    flag = s->to;
  }
  // Tables differ on a flag they do not know: bsporg1 turns "x" into blank, while tsp14 with "5"
  // and pbch with "9" return no step. A table without a cycle, such as gruppa, returns none even
  // for a blank flag.
  struct Case {
    const char* table;
    const char* from;
    const char* to;  // nullptr: outside the cycle, stays
    const char* message;
  } cases[] = {
      {"tsp12", "0", "", "Код исключён из краткого списка."},
      {"tsp13", "", "+", "Код добавлен в краткий список."},
      {"bsporg1", " ", "-", "Расчётный счёт не доступен для ввода данных."},
      {"bsporg1", "x", "", "Расчётный счёт доступен для ввода данных."},
      {"tsp2n", "+", "0", "Код объявлен итоговым. Для оперативных данных не доступен."},
      {"tsp15", "0", "", "Код исключён из краткого списка."},
      {"tsp14", "5", nullptr, nullptr},
      {"pbch", "9", nullptr, nullptr},
      {"gruppa", "", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    auto s = isklStep(QString::fromLatin1(c.table), QString::fromLatin1(c.from));
    if (!c.to) {
      EXPECT_FALSE(s) << c.table << " " << c.from;
      // There is neither a step nor an expected message here, and building a QString for
      // comparison from them would be meaningless.
      continue;
    }
    ASSERT_TRUE(s) << c.table << " " << c.from;
    EXPECT_EQ(s->to, QString::fromLatin1(c.to));
    EXPECT_EQ(s->message, QString::fromUtf8(c.message));
  }
}

TEST(KlassifStamp, DayMonthAndTimeWithoutYear) {
  // The user text is followed directly by day, month and time, with no separator before the day.
  // Parts are padded to two digits and the seconds are dropped: 3 April, 9:05:41 becomes
  // "03/04/09:05".
  EXPECT_EQ(klientStamp(QStringLiteral("BUH3#ivanova"), QDateTime(QDate(2026, 4, 3), QTime(9, 5, 41))),
            QStringLiteral("BUH3#ivanova03/04/09:05"));
}

TEST(KlassifNames, KeyOrderTitleAndLayout) {
  test::TempDir tmp;
  auto with = table(tmp.file("sdopkod.dbf"), {DbfField::C("dopkod", 10), DbfField::C("rasdd", 20), DbfField::C("dkd", 27)}, {});
  auto without = table(tmp.file("sdop2.dbf"), {DbfField::C("dopkod", 10), DbfField::C("im", 20)}, {});
  EXPECT_EQ(browseKey(QStringLiteral("sdopkod"), QStringLiteral("dopkod+rasdd+dkd"), *with), QStringLiteral("dopkod+rasdd+dkd"));
  EXPECT_EQ(browseKey(QStringLiteral("SDOPKOD"), QStringLiteral("dopkod+rasdd+dkd"), *without), QStringLiteral("dopkod"));
  // Only sdopkod has its key cut down to the fields present. tsp4 keeps "nd+nk" although this
  // table has neither field.
  EXPECT_EQ(browseKey(QStringLiteral("tsp4"), QStringLiteral("nd+nk"), *without), QStringLiteral("nd+nk"));

  EXPECT_EQ(orderTag(QStringLiteral("BSP9"), 1), QStringLiteral("planfakt"));
  EXPECT_EQ(orderTag(QStringLiteral("TSP2N"), 2), QStringLiteral("tsp2n"));
  EXPECT_EQ(orderTag(QStringLiteral("TSP2N"), 3), QStringLiteral("kod"));
  EXPECT_EQ(orderTag(QStringLiteral("TSP15"), 3), QStringLiteral("kod"));
  // Order 3 means the "kod" tag for TSP2N and TSP15; TSP12 falls back to the tag named after the
  // table.
  EXPECT_EQ(orderTag(QStringLiteral("TSP12"), 3), QStringLiteral("tsp12"));

  EXPECT_EQ(klassifTitle(QStringLiteral("TSP2N"), QStringLiteral("КОДЫ")),
            QStringLiteral("КОДЫ ALT-R - замена наименований с кодами программ основными наименованиями"));
  EXPECT_EQ(klassifTitle(QStringLiteral("TSP15"), QStringLiteral("КОДЫ")), QStringLiteral("КОДЫ"));
  EXPECT_EQ(windowTitle(QTime(8, 4, 7), QStringLiteral("КОДЫ")), QStringLiteral("08:04:07 КОДЫ"));

  BrowseOptions none, own;
  own.layout = QStringLiteral("formad_kod");
  EXPECT_EQ(layoutName(QStringLiteral("tsp12"), false, 0, none), QStringLiteral("mTSP12"));
  EXPECT_EQ(layoutName(QStringLiteral("tsp12"), true, 0, none), QStringLiteral("m_TSP12"));
  // A layout given in the options, or '&' as the third argument, yields an empty name instead of
  // the one built from the table.
  EXPECT_EQ(layoutName(QStringLiteral("tsp12"), true, 0, own), QString());
  EXPECT_EQ(layoutName(QStringLiteral("tsp12"), false, '&', none), QString());
}

TEST(KlassifFixUps, MainRevenueNamesGoToTheirProgrammeCodes) {
  test::TempDir tmp;
  //                      123456789012345678901
  const QString main1 = QStringLiteral("18210102010010000110");
  const QString prog1 = QStringLiteral("18210102010011000110");  // 14th "1": a programme part
  const QString prog2 = QStringLiteral("00010102010012000110");  // 1-3 differ: still the same code
  const QString other = QStringLiteral("18210102010011000120");  // 18-20 differ
  auto t = table(tmp.file("tsp2n.dbf"), {DbfField::C("rasd", 20), DbfField::C("im", 40)},
                 {{main1, "Налог на доходы"}, {prog1, "старое"}, {prog2, "старое"}, {other, "чужое"}});
  // Codes match on characters 4-13 and 18-20. For main1 these are "1010201001" and "110", which
  // prog1 and prog2 share, while `other` ends in "120". The result counts the rows renamed, not
  // the main code.
  EXPECT_EQ(zamkodpr(*t), 2);
  EXPECT_EQ(text(*t, 1, "im"), QStringLiteral("Налог на доходы"));
  EXPECT_EQ(text(*t, 2, "im"), QStringLiteral("Налог на доходы"));
  EXPECT_EQ(text(*t, 3, "im"), QStringLiteral("Налог на доходы"));
  EXPECT_EQ(text(*t, 4, "im"), QStringLiteral("чужое"));
  // Names that already agree are not counted, so a second run reports 0.
  EXPECT_EQ(zamkodpr(*t), 0);
}

TEST(KlassifFixUps, OrganisationNotesFromThePostings) {
  test::TempDir tmp;
  const std::vector<DbfField> org{DbfField::C("nrs", 20), DbfField::C("nomb", 3), DbfField::C("nrs1", 20),
                                  DbfField::C("korg1", 40)};
  const std::vector<DbfField> td{DbfField::C("nrs", 20), DbfField::C("nomb", 3), DbfField::C("pri", 60)};
  auto o = table(tmp.file("bsporg1.dbf"), org,
                 {{"L0301001", "001", "40204810", "0,5"},    // consolidated account: gets the note
                  {"L0301002", "001", "", ""},              // no consolidated account
                  {"40701810", "001", "40204810", ""},      // account begins with a digit
                  {"L0301003", "002", "40204810", "1,2"}}); // no posting: cleared
  // L0301001 has three postings. The first one's text is expected in the note, so neither the
  // second text nor the later empty one may replace it.
  auto p = table(tmp.file("td01.dbf"), td,
                 {{"L0301001", "001", "по договору 5"}, {"L0301001", "001", "второе"}, {"L0301002", "001", "нет"},
                  {"40701810", "001", "цифра"}, {"L0301001", "001", ""}});
  p->setDeleted(1, true);  // deleted postings count too
  auto filled = zamkorg1(*o, *p);
  ASSERT_TRUE(filled);
  // Only filled notes are counted. Row 4 changes as well, from "1,2" to blank, but adds nothing to
  // the result.
  EXPECT_EQ(*filled, 1);
  EXPECT_EQ(text(*o, 1, "korg1"), QStringLiteral("по договору 5"));
  EXPECT_EQ(text(*o, 2, "korg1"), QString());
  EXPECT_EQ(text(*o, 3, "korg1"), QString());
  EXPECT_EQ(text(*o, 4, "korg1"), QString());

  // A real note anywhere: nothing changes.
  auto o2 = table(tmp.file("bsporg2.dbf"), org, {{"L0301001", "001", "40204810", "0,5"}, {"L0301002", "001", "", "Аренда"}});
  // Row 1 would qualify by itself, having a consolidated account and a posting. "Аренда" in row 2
  // stops the whole run, which is reported as an empty optional rather than 0. Figures such as
  // "0,5" do not count as real notes.
  EXPECT_FALSE(zamkorg1(*o2, *p));
  EXPECT_EQ(text(*o2, 1, "korg1"), QStringLiteral("0,5"));
}

// Another workstation holding a row keeps the write out whole; a write killed half-way is
// rolled back by the next open of the folder.
TEST(KlassifFixUps, FilteredWriteAgainstAnotherWorkstationAndAKill) {
  test::TempDir tmp;
  const QString path = tmp.file("gruppa.dbf");
  std::vector<std::vector<QString>> rows;
  for (int i = 0; i < 3000; ++i) rows.push_back({QStringLiteral("1"), QStringLiteral("x")});
  // The creating handle is closed here, before other handles and child processes open the file.
  table(path, {DbfField::C("grup", 5), DbfField::C("im", 10)}, rows).reset();
  std::vector<uint32_t> all;
  for (uint32_t i = 1; i <= 3000; ++i) all.push_back(i);
  // Collects the distinct values of the column. A single value means the write happened whole or
  // not at all; "1" and "2" together would mean a torn write.
  auto groups = [&] {
    auto t = DbfTable::open(path, OpenMode::Shared);
    std::set<QString> seen;
    for (uint32_t r = 1; r <= t->recordCount(); ++r) seen.insert(text(*t, r, "grup"));
    return seen;
  };
  // The pipe orders the two processes: the parent blocks in read() until the child has locked its
  // row. Without it the write could run before the lock exists and succeed.
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t holder = fork();
  if (holder == 0) {
    auto c = engine::Cursor::open(path, OpenMode::Shared);
    c->rlock(2);
    char x = 1;
    (void)!write(ready[1], &x, 1);
    // The child must stay alive to keep its lock, and must never fall through into the parent's
    // part of the test. It ends only by the SIGKILL below.
    for (;;) pause();
  }
  char x;
  ASSERT_EQ(read(ready[0], &x, 1), 1);
  {
    auto t = DbfTable::open(path, OpenMode::Shared);
    // One locked row out of 3000 must refuse the entire write, including row 1, which nobody
    // holds; the check of groups() below confirms it.
    EXPECT_THROW(writeRows(*t, all, QStringLiteral("grup"), Value(QStringLiteral("2"))), FileInUse);
  }
  kill(holder, SIGKILL);
  // Waiting for the holder's end ensures its lock is gone before the next writer starts.
  waitpid(holder, nullptr, 0);
  EXPECT_EQ(groups(), std::set<QString>{QStringLiteral("1")});

  // The fixed seed repeats the same sequence of delays on each run, though where a kill lands
  // still depends on the machine's speed.
  std::mt19937 rng(7);
  int recovered = 0;
  for (int round = 0; round < 8; ++round) {
    pid_t pid = fork();
    if (pid == 0) {
      auto t = DbfTable::open(path, OpenMode::Shared);
      writeRows(*t, all, QStringLiteral("grup"), Value(QStringLiteral("2")));
      // Leaves at once, without running the destructors of objects copied from the parent or going
      // on with its rounds.
      _exit(0);
    }
    // Waits 1 to 30 ms, so kills fall at different stages: before the transaction, inside it or
    // after it.
    usleep(1000 * (1 + rng() % 30));
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    // Recovery has to come after waitpid, when the writer is surely gone, and before groups()
    // reads the rows.
    recovered += Transactions::recoverFolder(tmp.path());
    std::set<QString> seen = groups();
    EXPECT_EQ(seen.size(), 1u) << "round " << round;
    // Once a write has completed, every row holds "2" and further rounds would write the same
    // value, so a torn write could no longer be seen.
    if (seen == std::set<QString>{QStringLiteral("2")}) break;
  }
  // At least one kill must have left something to roll back; otherwise the rounds would pass
  // without testing recovery.
  EXPECT_GT(recovered, 0);
}

TEST(KlassifStructure, NewStructureKeepsRowsAndRebuildsTags) {
  test::TempDir tmp;
  const QString path = tmp.file("tsp16.dbf");
  table(path, {DbfField::C("pvid", 3), DbfField::C("im", 10), DbfField::C("old", 4)},
        {{"002", "второй", "x"}, {"001", "первый", "y"}})
      .reset();
  {
    auto t = DbfTable::open(path, OpenMode::Exclusive);
    engine::TagSet tags(*t);
    tags.create({QStringLiteral("tsp16"), QStringLiteral("pvid")});
  }
  // Field names that differ only in case count as duplicates, and an empty layout is refused too.
  // A non-empty result means refusal.
  EXPECT_FALSE(checkStructure({DbfField::C("a", 3), DbfField::C("A", 4)}).isEmpty());
  EXPECT_FALSE(checkStructure({}).isEmpty());
  // im widened, old dropped, kol added.
  applyStructure(path, {DbfField::C("pvid", 3), DbfField::C("im", 60), DbfField::N("kol", 5)},
                 {{QStringLiteral("tsp16"), QStringLiteral("pvid")}, {QStringLiteral("old"), QStringLiteral("old")}});
  // The tag "old" was requested although its field is dropped, so just one of the two tags is
  // expected to survive.
  auto c = engine::Cursor::open(path, OpenMode::Shared);
  ASSERT_EQ(c->table().fieldCount(), 3);
  EXPECT_EQ(c->table().field(1).width, 60);
  EXPECT_EQ(c->table().fieldIndex(QStringLiteral("old")), -1);
  EXPECT_EQ(c->tags().tags().size(), 1u);
  c->setOrder(QStringLiteral("tsp16"));
  c->goTop();
  // In file order the first row is "второй". Getting "первый", whose pvid is "001", proves that
  // the rebuilt tag really orders the rows and that the text survived the widening.
  EXPECT_EQ(c->get(QStringLiteral("im")).text().trimmed(), QStringLiteral("первый"));
  // The working copy beside the table must not be left behind after success.
  EXPECT_FALSE(QFileInfo::exists(tmp.file("~st_tsp16.dbf")));
}
