// Queries over dBASE tables through the virtual tables: the semantics the system relies on,
// writes through the table engine seen by other opens and processes, and result tables.
#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSet>
#include <sys/wait.h>
#include <unistd.h>
#include <random>

#include "platform/core/filelock.h"
#include "platform/core/fileops.h"
#include "platform/dbf/journal.h"
#include "platform/engine/container.h"
#include "platform/query/query.h"
#include "platform/testsupport/testsupport.h"
#include "platform/query/tests/ledger.h"

namespace orve::query {
namespace {

using test::TempDir;

Decimal dec(const char* s) { return *Decimal::parse(std::string_view(s)); }

// A row for addPostings, in the order of the brace lists below. The amount is a text, so "100.10"
// becomes an exact decimal without passing through a double. There is no member for the ledger's
// n_zap, which stays as blank() left it.
struct Posting {
  QDate dv;
  QString nd, prd, nk, prk, sum, rk, rasdd, pri;
};

// Appends in the given order, so the row at index i becomes record i + 1 of a new table; the tests
// name rows by these numbers as rowid. The amount must parse, since the result is used without a
// test.
void addPostings(DbfTable& t, const std::vector<Posting>& rows) {
  for (const Posting& p : rows) {
    DbfRecord r = t.blank();
    r.set(QStringLiteral("dv"), p.dv);
    r.set(QStringLiteral("nd"), p.nd);
    r.set(QStringLiteral("prd"), p.prd);
    r.set(QStringLiteral("nk"), p.nk);
    r.set(QStringLiteral("prk"), p.prk);
    r.set(QStringLiteral("sumst"), *Decimal::parse(p.sum));
    r.set(QStringLiteral("rk"), p.rk);
    r.set(QStringLiteral("rasdd"), p.rasdd);
    r.set(QStringLiteral("pri"), p.pri);
    t.append(r);
  }
}

// A small ledger and the administrators' classifier bsprk.
class QueryTest : public ::testing::Test {
 protected:
  // Builds both files anew for each test and attaches them by name. The lock retry count is not a
  // member of the fixture, so TearDown has to set it to 3 again for the tests that follow.
  void SetUp() override {
    locks::setRetryCount(1);
    auto td = DbfTable::create(dir.file(QStringLiteral("td01.dbf")), ledgerFields());
    const QDate d1(2026, 1, 12), d2(2026, 1, 13);
    // Many expectations below are worked from these five records: 100.10 + 200.20 + 0.01 - 50.00 +
    // 7.77 = 258.08 in all, code 001 in records 1 and 2, code 002 in records 3 and 5, account
    // 20101 as nd in the first three. A change here means working them out again.
    addPostings(*td, {
        {d1, "20101", "1", "40101", "2", "100.10", "001", "10100000000000000110", "первая"},
        {d1, "20101", "1", "40101", "2", "200.20", "001", "10100000000000000110", "вторая"},
        {d2, "20101", "1", "40102", "2", "0.01", "002", "10500000000000000110", "третья"},
        {d2, "40101", "2", "20101", "1", "-50.00", "003", "", "четвёртая"},
        {QDate(), "40102", "2", "20101", "1", "7.77", "002", "", "без даты"},
    });
    td.reset();
    auto rk = DbfTable::create(dir.file(QStringLiteral("bsprk.dbf")),
                               {DbfField::C(QStringLiteral("rk"), 3), DbfField::C(QStringLiteral("im"), 40),
                                DbfField::L(QStringLiteral("iskl"))});
    const char* names[][2] = {{"001", "Агат"}, {"002", "Ёлка"}, {"003", "№ 5"}, {"004", "яблоко"}, {"005", "Zeta"}};
    for (auto& n : names) {
      DbfRecord r = rk->blank();
      r.set(0, QString::fromUtf8(n[0]));
      r.set(1, QString::fromUtf8(n[1]));
      r.set(2, QString::fromUtf8(n[0]) == QLatin1String("004"));
      rk->append(r);
    }
    rk.reset();
    db.attachTable(QStringLiteral("td01"), dir.file(QStringLiteral("td01.dbf")));
    db.attachTable(QStringLiteral("bsprk"), dir.file(QStringLiteral("bsprk.dbf")));
  }
  void TearDown() override { locks::setRetryCount(3); }

  QStringList column(const Cursor& c, int col) {
    QStringList out;
    for (const auto& r : c.rows) out << r[static_cast<size_t>(col)].display().trimmed();
    return out;
  }

  // Members are destroyed in reverse order, so db goes before the folder that holds its files;
  // keep dir first.
  TempDir dir;
  Database db;
};

TEST_F(QueryTest, JoinGroupAndBareColumn) {
  Cursor c = db.select(QStringLiteral(
      "SELECT t.rk, b.im, SUM(t.sumst) AS sm, COUNT(*) AS n, t.pri FROM td01 t JOIN bsprk b ON b.rk = t.rk "
      "GROUP BY t.rk ORDER BY t.rk"));
  // The inner join leaves out codes 004 and 005, which no posting uses. Code 002 sums records 3
  // and 5: 0.01 + 7.77 = 7.78.
  ASSERT_EQ(c.size(), 3);
  EXPECT_EQ(column(c, 0), (QStringList{"001", "002", "003"}));
  EXPECT_EQ(column(c, 1), (QStringList{"Агат", "Ёлка", "№ 5"}));
  EXPECT_EQ(c.value(0, "sm").number(), dec("300.30"));
  EXPECT_EQ(c.value(1, "sm").number(), dec("7.78"));
  EXPECT_EQ(c.value(2, "sm").number(), dec("-50"));
  // The bare column comes from the group's first row in record order; MAX(rowid) picks the last.
  EXPECT_EQ(c.value(0, "pri").text().trimmed(), QStringLiteral("первая"));
  Cursor last = db.select(QStringLiteral("SELECT rk, MAX(rowid), pri FROM td01 GROUP BY rk ORDER BY rk"));
  EXPECT_EQ(last.value(0, "pri").text().trimmed(), QStringLiteral("вторая"));
  // With MAX() it is the row of the maximum.
  Cursor m = db.select(QStringLiteral("SELECT rk, MAX(sumst) AS mx, pri FROM td01 GROUP BY rk ORDER BY rk"));
  // Record 2 holds the maximum of code 001, 200.20, and record 5 that of code 002, 7.77. Neither
  // is the first of its group, so the plain bare-column rule would give other texts.
  EXPECT_EQ(m.value(0, "pri").text().trimmed(), QStringLiteral("вторая"));
  EXPECT_EQ(m.value(1, "pri").text().trimmed(), QStringLiteral("без даты"));
}

TEST_F(QueryTest, TextsSortByCp1251AndCompareWithoutTrailingBlanks) {
  Cursor c = db.select(QStringLiteral("SELECT im FROM bsprk ORDER BY im"));
  // In cp1251 the first characters are 5A, A8, B9, C0 and FF, which is the order wanted. By
  // Unicode code points № (U+2116) would come last, after я (U+044F).
  EXPECT_EQ(column(c, 0), (QStringList{"Zeta", "Ёлка", "№ 5", "Агат", "яблоко"}));
  // Blanks at the end do not count, but a prefix is no match: the stored text is 20101 and five
  // blanks, and 2010 or an empty text finds nothing.
  struct Case {
    const char* nd;
    int rows;
  } cases[] = {{"20101", 3}, {"20101     ", 3}, {"2010", 0}, {"201011", 0}, {"", 0}};
  for (const Case& k : cases)
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM td01 WHERE nd = ?"), {QString::fromUtf8(k.nd)}).number(),
              Decimal::fromInt(k.rows))
        << k.nd;
  // A C(3) code joins a C(10) account by the same text; groups ignore trailing blanks too.
  EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM td01 WHERE nd IN (SELECT '20101  ' UNION SELECT 'x')")).number(),
            Decimal::fromInt(3));
  // Texts keep the field's width, as the platform's fields do.
  EXPECT_EQ(db.scalar(QStringLiteral("SELECT LENGTH(nd) FROM td01 LIMIT 1")).number(), Decimal::fromInt(10));
  // LIKE in plain SQLite ignores the case of Latin letters and would find Zeta; here 'z%' must
  // find nothing.
  EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM bsprk WHERE im LIKE 'z%'")).number(), Decimal::fromInt(0));
  // The result of trim() carries no collation of its column, so ORVE has to be named; SQLite's
  // default would compare the UTF-8 bytes and put № last.
  Cursor t = db.select(QStringLiteral("SELECT trim(im) AS t FROM bsprk ORDER BY trim(im) COLLATE ORVE"));
  EXPECT_EQ(column(t, 0), (QStringList{"Zeta", "Ёлка", "№ 5", "Агат", "яблоко"}));
  // Upper case folds Russian letters.
  EXPECT_EQ(db.scalar(QStringLiteral("SELECT UPPER(im) FROM bsprk WHERE rk = '004'")).text().trimmed(), QStringLiteral("ЯБЛОКО"));
}

TEST_F(QueryTest, DeletedRowsAreHidden) {
  {
    auto t = DbfTable::open(dir.file(QStringLiteral("td01.dbf")));
    t->setDeleted(2, true);
  }
  EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM td01")).number(), Decimal::fromInt(4));
  EXPECT_EQ(db.scalar(QStringLiteral("SELECT SUM(sumst) FROM td01 WHERE rk = '001'")).number(), dec("100.1"));
  // A lookup by record number must honour the mark as a scan does; no row makes scalar() null.
  // Record 3 keeps its number, since a deleted record keeps its place in the file.
  EXPECT_TRUE(db.scalar(QStringLiteral("SELECT pri FROM td01 WHERE rowid = 2")).isNull());
  EXPECT_EQ(db.scalar(QStringLiteral("SELECT pri FROM td01 WHERE rowid = 3")).text().trimmed(), QStringLiteral("третья"));
  // Shown on request, by a scan and by record number alike, and hidden again after.
  db.setShowDeleted(QStringLiteral("td01"), true);
  EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM td01")).number(), Decimal::fromInt(5));
  EXPECT_FALSE(db.scalar(QStringLiteral("SELECT pri FROM td01 WHERE rowid = 2")).isNull());
  db.setShowDeleted(QStringLiteral("td01"), false);
  EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM td01")).number(), Decimal::fromInt(4));
}

TEST_F(QueryTest, DatesCompareAsDates) {
  Params p;
  p.set("d1", QDate(2026, 1, 13)).set("d2", QDate(2026, 1, 31));
  EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM td01 WHERE dv BETWEEN :d1 AND :d2"), p).number(), Decimal::fromInt(2));
  EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM td01 WHERE dv = MKDATE(2026, 1, 12)")).number(), Decimal::fromInt(2));
  // The empty date is a value that equals itself. Were it NULL, the comparison would select
  // nothing and the count would be 0.
  EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM td01 WHERE dv = :e"), Params().set("e", QDate())).number(),
            Decimal::fromInt(1));
  Cursor c = db.select(QStringLiteral("SELECT dv, DTOS(dv) AS s, DTOC(dv) AS c, YEAR(dv) AS y FROM td01 ORDER BY dv"));
  EXPECT_TRUE(c.rows[0][0].isDate());
  EXPECT_FALSE(c.rows[0][0].date().isValid());  // the empty date sorts first
  EXPECT_EQ(c.rows[0][1].text(), QStringLiteral("        "));
  EXPECT_EQ(c.rows[1][0].date(), QDate(2026, 1, 12));
  EXPECT_EQ(c.rows[1][1].text(), QStringLiteral("20260112"));
  EXPECT_EQ(c.rows[1][2].text(), QStringLiteral("12.01.2026"));
  EXPECT_EQ(c.rows[1][3].number(), Decimal::fromInt(2026));
  EXPECT_EQ(db.scalar(QStringLiteral("SELECT DDIFF(MKDATE(2026,3,1), CTOD('01.02.2026'))")).number(), Decimal::fromInt(28));
}

TEST_F(QueryTest, ParametersCarryQuotesAndNothingElse) {
  // Quotes of both kinds, a semicolon and a comment sign: the text must come back unchanged and be
  // found by equality, since it is bound as a value and not pasted into the statement.
  const QString firm = QStringLiteral("ООО \"Ромашка\" и 'Лютик'; DROP TABLE td01; --");
  EXPECT_EQ(db.exec(QStringLiteral("INSERT INTO td01 (dv, nd, sumst, pri) VALUES (:d, :nd, :s, :pri)"),
                    Params().set("d", QDate(2026, 2, 1)).set("nd", "30101").set("s", dec("12.34")).set("pri", firm)),
            1);
  Cursor c = db.select(QStringLiteral("SELECT pri, sumst, rowid FROM td01 WHERE pri = ?1 AND nd = ?2"), {firm, "30101"});
  ASSERT_EQ(c.size(), 1);
  EXPECT_EQ(c.rows[0][0].text().trimmed(), firm);
  EXPECT_EQ(c.rows[0][1].number().toString(), QStringLiteral("12.34"));
  EXPECT_EQ(c.rows[0][2].number(), Decimal::fromInt(6));
  EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM td01")).number(), Decimal::fromInt(6));

  try {
    db.select(QStringLiteral("SELECT * FROM td01 WHERE nd = :missing"));
    FAIL();
  } catch (const Error& e) {
    EXPECT_TRUE(e.message().contains(QStringLiteral(":missing"))) << e.message().toStdString();
  }
  // Two statements in one text are refused before the first has run: the count after it is still
  // 6.
  EXPECT_THROW(db.exec(QStringLiteral("DELETE FROM td01; DELETE FROM bsprk")), Error);
  EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM td01")).number(), Decimal::fromInt(6));
}

TEST_F(QueryTest, WritesGoThroughTheTableEngineAndOthersSeeThem) {
  // Opened before any of the writes, so it has to call refresh() to learn of the two new records.
  auto other = DbfTable::open(dir.file(QStringLiteral("td01.dbf")));
  EXPECT_EQ(db.exec(QStringLiteral("UPDATE td01 SET sumst = sumst * 2, pri = :p WHERE rk = '001'"),
                    Params().set("p", QStringLiteral("изменено"))),
            2);
  EXPECT_EQ(db.exec(QStringLiteral("DELETE FROM td01 WHERE nd = '40101'")), 1);
  // Reads and extends one table in a single statement. Records 3 and 5 give records 6 and 7, with
  // nk moved into nd and the sign turned; rk is not named and stays blank, so the copies do not
  // match the condition themselves.
  EXPECT_EQ(db.exec(QStringLiteral("INSERT INTO td01 (nd, sumst, dv, pri) SELECT nk, -sumst, dv, pri FROM td01 WHERE rk = '002'")), 2);
  other->refresh();
  // 5 + 2: record 4 is marked deleted but still counted.
  ASSERT_EQ(other->recordCount(), 7u);
  EXPECT_EQ(other->read(1).number(other->requireField("sumst")).toString(), QStringLiteral("200.20"));
  EXPECT_EQ(other->read(2).text(other->requireField("pri")).trimmed(), QStringLiteral("изменено"));
  EXPECT_EQ(other->read(2).text(other->requireField("nd")).trimmed(), QStringLiteral("20101"));  // untouched field kept
  EXPECT_TRUE(other->isDeleted(4));
  EXPECT_EQ(other->read(6).text(other->requireField("nd")).trimmed(), QStringLiteral("40102"));
  EXPECT_EQ(other->read(6).number(other->requireField("sumst")).toString(), QStringLiteral("-0.01"));
  other.reset();

  // Another process reads the same file.
  auto r = test::runPython(QStringLiteral(
      "import sys, dbfread\n"
      "t = dbfread.DBF(sys.argv[1], encoding='cp1251')\n"
      "for rec in t: print(rec['ND'].strip(), rec['SUMST'], rec['PRI'].strip())\n"),
      {dir.file(QStringLiteral("td01.dbf"))});
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  // dbfread passes over deleted records, hence no line for record 4, and gives amounts as floats,
  // hence 200.2 and not 200.20.
  EXPECT_EQ(r.out.trimmed().split(QLatin1Char('\n')),
            (QStringList{"20101 200.2 изменено", "20101 400.4 изменено", "20101 0.01 третья", "40102 7.77 без даты",
                         "40102 -0.01 третья", "20101 -7.77 без даты"}));
}

TEST(QueryFieldTypes, MemoLogicalIntegerAndWideNumbers) {
  TempDir dir;
  // With four decimals the value below has 19 digits, more than a double can hold, so it has to
  // reach SQLite and come back in some other form.
  DbfField big = DbfField::N(QStringLiteral("big"), 20, 4);
  DbfTable::create(dir.file(QStringLiteral("t.dbf")),
                   {DbfField::C(QStringLiteral("k"), 2), DbfField::M(QStringLiteral("txt")), DbfField::L(QStringLiteral("fl")),
                    DbfField::I(QStringLiteral("cnt")), big, DbfField::D(QStringLiteral("dd"))});
  Database db;
  db.attachTable(QStringLiteral("t"), dir.file(QStringLiteral("t.dbf")));
  const QString note = QStringLiteral("Примечание ") + QString(500, QChar(u'ю'));
  db.exec(QStringLiteral("INSERT INTO t (k, txt, fl, cnt, big, dd) VALUES ('a', ?, 1, 42, ?, ?)"),
          {note, dec("123456789012345.6789"), QDate(2026, 5, 9)});
  db.exec(QStringLiteral("INSERT INTO t (k, fl, big) VALUES ('b', 0, 0.5)"));
  Cursor c = db.select(QStringLiteral("SELECT * FROM t ORDER BY k"));
  ASSERT_EQ(c.size(), 2);
  EXPECT_EQ(c.value(0, "txt").text(), note);
  EXPECT_EQ(c.value(0, "fl"), Value(true));
  EXPECT_EQ(c.value(0, "cnt").number(), Decimal::fromInt(42));
  EXPECT_EQ(c.value(0, "big").number().toString(), QStringLiteral("123456789012345.6789"));
  EXPECT_EQ(c.value(0, "dd").date(), QDate(2026, 5, 9));
  EXPECT_EQ(c.value(1, "fl"), Value(false));
  EXPECT_EQ(c.value(1, "txt").text(), QString());
  // 123456789012345.6789 + 0.5, read as text so that a lost digit would show.
  EXPECT_EQ(db.scalar(QStringLiteral("SELECT SUM(big) FROM t")).text(), QStringLiteral("123456789012346.1789"));
  EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM t WHERE fl")).number(), Decimal::fromInt(1));
  // Rewriting the row keeps every field (the memo too), and the record number is the table's.
  db.exec(QStringLiteral("UPDATE t SET cnt = cnt + 1 WHERE k = 'a'"));
  EXPECT_EQ(db.scalar(QStringLiteral("SELECT txt FROM t WHERE cnt = 43")).text(), note);
  EXPECT_THROW(db.exec(QStringLiteral("INSERT INTO t (rowid, k) VALUES (1, 'c')")), Error);
  EXPECT_THROW(db.exec(QStringLiteral("INSERT INTO t (k, dd) VALUES ('c', '31.02.2026')")), Error);
  EXPECT_EQ(db.table("t")->recordCount(), 2u);
}

TEST_F(QueryTest, LockedRowsFailTheWholeStatement) {
  auto other = DbfTable::open(dir.file(QStringLiteral("td01.dbf")));
  // Each record is locked by the byte at kRecordBase plus its number. The holder is a second open
  // in this same process, so locks have to conflict between opens and not merely between
  // processes.
  ASSERT_TRUE(locks::lock(other->fd(), locks::kRecordBase + 3, locks::Kind::Exclusive));
  try {
    db.exec(QStringLiteral("UPDATE td01 SET pri = 'x'"));
    FAIL() << "a locked row must stop the update";
  } catch (const Error& e) {
    EXPECT_TRUE(e.message().contains(QStringLiteral("Запись 3 занята"))) << e.text().toStdString();
  }
  other->refresh();
  // Records 1 and 2 could be written before the lock on 3 was met, so this also checks that the
  // statement is undone.
  for (uint32_t i = 1; i <= 5; ++i) EXPECT_NE(other->read(i).text(other->requireField("pri")).trimmed(), QStringLiteral("x")) << i;
  // Rows the statement did not reach are free again: the lock region is held only while it runs.
  EXPECT_EQ(db.exec(QStringLiteral("UPDATE td01 SET pri = 'y' WHERE rowid = 1")), 1);
  // Tried from the other open: it succeeds if the finished statement holds nothing on record 1 any
  // more. The lock is given back at once, as the DELETE further down needs this record.
  EXPECT_TRUE(locks::tryLock(other->fd(), locks::kRecordBase + 1, locks::Kind::Exclusive));
  locks::unlock(other->fd(), locks::kRecordBase + 1);
  locks::unlock(other->fd(), locks::kRecordBase + 3);

  // The file lock of another workstation keeps every row.
  ASSERT_TRUE(locks::lock(other->fd(), locks::kFileLockByte, locks::Kind::Exclusive));
  EXPECT_THROW(db.exec(QStringLiteral("DELETE FROM td01 WHERE rowid = 1")), FileInUse);
  locks::unlock(other->fd(), locks::kFileLockByte);
  EXPECT_EQ(db.exec(QStringLiteral("DELETE FROM td01 WHERE rowid = 1")), 1);
}

TEST_F(QueryTest, TransactionIsAllOrNothing) {
  EXPECT_THROW(db.transaction([&] {
    // The first two statements succeed and the third fails on a text that is no number, so there
    // are both deletion marks and a new record to take back.
    db.exec(QStringLiteral("DELETE FROM td01 WHERE rk = '001'"));
    db.exec(QStringLiteral("INSERT INTO td01 (nd, sumst) VALUES ('1', 1)"));
    db.exec(QStringLiteral("INSERT INTO td01 (nd, sumst) VALUES ('2', 'не число')"));
  }),
               Error);
  EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM td01")).number(), Decimal::fromInt(5));
  // recordCount() includes deleted records, so 5 means that the appended one is gone from the
  // table and not just marked.
  EXPECT_EQ(db.table("td01")->recordCount(), 5u);
}

TEST_F(QueryTest, ProgressAndCancel) {
  // Each statement doubles the table, 5 to 10, 20, 40 and 80, which holds as long as the scan does
  // not meet the rows being inserted.
  for (int i = 0; i < 4; ++i) db.exec(QStringLiteral("INSERT INTO td01 SELECT * FROM td01"));  // 80 rows
  int ticks = 0;
  db.setProgress([&] { return ++ticks < 3; });
  // The subquery has 80 x 80 x 80 = 512000 combinations to go through, work enough for the
  // callback to be called three times before it ends.
  const QString slow = QStringLiteral(
      "UPDATE td01 SET pri = 'x' WHERE (SELECT COUNT(*) FROM td01 a, td01 b, td01 c WHERE a.nd = b.nd) > 0");
  try {
    db.exec(slow);
    FAIL();
  } catch (const Error& e) {
    EXPECT_EQ(e.message(), QStringLiteral("Запрос прерван пользователем."));
  }
  EXPECT_EQ(ticks, 3);
  db.setProgress(nullptr);
  EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM td01 WHERE pri = 'x'")).number(), Decimal::fromInt(0));
}

// Statements from outside under limits: each is stopped at once with its message, however much
// it would cost unbounded (a recursive WITH ran to gigabytes, a zeroblob took two).
TEST_F(QueryTest, StatementsFromOutsideStopAtTheirLimits) {
  Limits limits;
  limits.milliseconds = 300;
  limits.maxLength = 16 * 1024 * 1024;
  // One less than the rows of td01: the plain SELECT is refused, and the same with LIMIT 4 passes.
  limits.maxRows = 4;
  db.setLimits(limits);
  struct Case {
    const char* sql;
    const char* message;  // the start of the refusal; empty: the statement runs
  };
  // The second WITH would end after three rows and is refused all the same, so recursion is judged
  // by its form and not by its cost. The twelvefold join has 5 to the power 12, about 244 million,
  // combinations, enough to run into the 0.3 seconds.
  const Case cases[] = {
      {"SELECT n FROM td01, (WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c) SELECT n FROM c)",
       "Рекурсивный запрос"},
      {"WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c LIMIT 3) SELECT n FROM c", "Рекурсивный запрос"},
      {"SELECT zeroblob(999000000)", "Слишком длинная строка"},
      {"SELECT length(zeroblob(999000000))", "Слишком длинная строка"},
      {"SELECT count(*) FROM td01 a, td01 b, td01 c, td01 d, td01 e, td01 f, td01 g, td01 h, td01 i, td01 j, td01 k, "
       "td01 l",
       "Запрос выполняется дольше 0.3 с"},
      {"SELECT nd FROM td01", "Запрос возвращает больше 4 строк"},
      {"SELECT nd FROM td01 LIMIT 4", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    QElapsedTimer clock;
    clock.start();
    try {
      const Cursor r = db.selectReadOnly(QString::fromUtf8(c.sql));
      EXPECT_EQ(QString::fromUtf8(c.message), QString()) << "ran";
      EXPECT_EQ(r.rows.size(), 4u);
    } catch (const Error& e) {
      // Every message starts with an empty text, so c.message[0] is needed to fail a case that was
      // meant to run but threw.
      EXPECT_TRUE(e.message().startsWith(QString::fromUtf8(c.message)) && c.message[0]) << e.message().toStdString();
    }
    EXPECT_LT(clock.elapsed(), 3000);
  }
  // A sort far beyond its temporary-file budget stops as soon as it passes it, and leaves no
  // temporary file behind.
  limits = {};
  limits.maxTempBytes = 8 << 20;
  db.setLimits(limits);
  {
    QElapsedTimer clock;
    clock.start();
    const QString tens = QStringLiteral("(VALUES (1),(2),(3),(4),(5),(6),(7),(8),(9),(10))");
    QStringList from;
    // Eight lists of ten make 100 million rows. ORDER BY random() forces them through a sort, as
    // no order of the scan can serve it.
    for (int i = 0; i < 8; ++i) from << tens + QStringLiteral(" t%1").arg(i);
    try {
      db.selectReadOnly(QStringLiteral("SELECT * FROM ") + from.join(QStringLiteral(", ")) + QStringLiteral(" ORDER BY random()"));
      ADD_FAILURE() << "ran";
    } catch (const Error& e) {
      EXPECT_EQ(e.message(), QStringLiteral("Запросу нужно больше 8 МБ временных файлов, он остановлен."));
    }
    EXPECT_LT(clock.elapsed(), 30000);
    // Within the budget the connection sorts again.
    EXPECT_EQ(db.selectReadOnly(QStringLiteral("SELECT * FROM ") + tens + QStringLiteral(" a, ") + tens +
                                QStringLiteral(" b ORDER BY random()")).rows.size(), 100u);
  }
  // Without limits the same connection runs long texts again.
  db.setLimits({});
  // 20000000 is above the 16 MiB (16777216) of the first limits, so a bound left behind would
  // show.
  EXPECT_EQ(db.scalar(QStringLiteral("SELECT length(zeroblob(20000000))")).number(), Decimal::fromInt(20000000));
}

TEST_F(QueryTest, UserFunctionsPerRow) {
  int calls = 0;
  db.registerFunction(QStringLiteral("voc_temp"), 1, [&](const std::vector<Value>& a) -> Value {
    ++calls;
    return QStringLiteral("<") + a[0].text().trimmed() + QStringLiteral(">");
  });
  db.registerFunction(QStringLiteral("f_bbc1"), 2, [](const std::vector<Value>& a) -> Value {
    // Throws inside a call made by SQLite; the message has to come out of db.select() as it
    // stands.
    if (a[1].isText()) throw Error(QStringLiteral("Код не найден"));
    return a[0].number() + a[1].number();
  });
  Cursor c = db.select(QStringLiteral("SELECT voc_temp(rk) AS v, f_bbc1(sumst, 0.005) AS s FROM td01 WHERE voc_temp(rk) = '<002>'"));
  ASSERT_EQ(c.size(), 2);
  EXPECT_EQ(c.rows[0][0].text(), QStringLiteral("<002>"));
  EXPECT_EQ(c.rows[0][1].number().toString(), QStringLiteral("0.015"));
  // The condition calls voc_temp for each of the five rows; how many calls the selected column
  // adds is left open, hence "at least".
  EXPECT_GE(calls, 5);
  try {
    db.select(QStringLiteral("SELECT f_bbc1(sumst, 'x') FROM td01"));
    FAIL();
  } catch (const Error& e) {
    EXPECT_EQ(e.message(), QStringLiteral("Код не найден"));
  }
}

TEST_F(QueryTest, ExactAggregatesAndRounding) {
  Cursor c = db.select(QStringLiteral(
      "SELECT ROUND(2.675, 2) AS a, ROUND(-2.5) AS b, ROUND(1234, -2) AS c, ROUND(0.125, 2) AS d, "
      "TOTAL(sumst) AS t, AVG(sumst) AS v, SUM(CASE WHEN prd = '1' THEN sumst ELSE 0 END) AS deb FROM td01"));
  // As a double 2.675 lies slightly below the half, so binary rounding would give 2.67. The
  // results are decimal, halves going away from zero: -2.5 to -3 and 0.125 to 0.13. A count of -2
  // places rounds to hundreds, 1234 to 1200.
  EXPECT_EQ(c.value(0, "a").number(), dec("2.68"));
  EXPECT_EQ(c.value(0, "b").number(), dec("-3"));
  EXPECT_EQ(c.value(0, "c").number(), dec("1200"));
  EXPECT_EQ(c.value(0, "d").number(), dec("0.13"));
  EXPECT_EQ(c.value(0, "t").number(), dec("258.08"));
  EXPECT_EQ(c.value(0, "v").number(), dec("51.616"));
  EXPECT_EQ(c.value(0, "deb").number(), dec("300.31"));
  EXPECT_TRUE(db.scalar(QStringLiteral("SELECT SUM(sumst) FROM td01 WHERE 0")).isNull());
  // Running sums as window functions stay exact too.
  Cursor w = db.select(QStringLiteral("SELECT SUM(sumst) OVER (ORDER BY rowid) AS run FROM td01"));
  EXPECT_EQ(column(w, 0), (QStringList{"100.10", "300.30", "300.31", "250.31", "258.08"}));
}

TEST(QueryExactSum, HundredThousandKopeckAmounts) {
  TempDir dir;
  auto t = DbfTable::create(dir.file(QStringLiteral("amounts.dbf")),
                            {DbfField::C(QStringLiteral("grp"), 1), DbfField::N(QStringLiteral("sumst"), 16, 2)});
  std::mt19937_64 rng(2026);
  std::uniform_int_distribution<int64_t> dist(-99999999999LL, 99999999999LL);  // up to a billion roubles
  // Whole kopecks in 128 bits neither round nor overflow here, so they serve as the reference.
  __int128 exact = 0, exactA = 0;
  for (int i = 0; i < 100000; ++i) {
    int64_t kop = dist(rng);
    DbfRecord r = t->blank();
    bool a = i % 3 == 0;
    r.set(0, a ? QStringLiteral("a") : QStringLiteral("b"));
    r.set(1, Decimal::fromInt(kop, 2));
    t->append(r);
    exact += kop;
    if (a) exactA += kop;
  }
  t.reset();
  Database db;
  db.attachTable(QStringLiteral("amounts"), dir.file(QStringLiteral("amounts.dbf")));
  Value sum = db.scalar(QStringLiteral("SELECT SUM(sumst) FROM amounts"));
  EXPECT_EQ(sum.number().withScale(2).mantissa(), exact);
  Cursor g = db.select(QStringLiteral("SELECT grp, SUM(sumst) AS s FROM amounts GROUP BY grp ORDER BY grp"), {},
                       QStringLiteral("s N(20,2)"));
  EXPECT_EQ(g.rows[0][1].number().mantissa(), exactA);
  EXPECT_EQ(g.rows[1][1].number().mantissa(), exact - exactA);
  // SQLite's own floating sum would not do: the engine's is exact where the double is not.
  Value viaReal = db.scalar(QStringLiteral("SELECT SUM(sumst * 1.0) FROM amounts"));
  // Times 1.0 makes each amount a double. With at most 11 digits it is within the 15 that a double
  // returns unchanged, so the total still has to match to the kopeck.
  EXPECT_EQ(viaReal.number().withScale(2).mantissa(), exact);
}

TEST_F(QueryTest, ResultTableWithDeclaredAndInferredFields) {
  const QString out = dir.file(QStringLiteral("kg01.dbf"));
  int n = db.selectInto(out,
                        QStringLiteral("SELECT nd, MIN(dv) AS dv1, SUM(sumst) AS sm, COUNT(*) AS kol, "
                                       "'код ' || TRIM(nd) AS txt, MAX(prd = '1') AS fl, 1.5 * 2 AS x "
                                       "FROM td01 GROUP BY nd ORDER BY nd"),
                        {}, QStringLiteral("sm N(16,2), dv1 D, fl L"));
  EXPECT_EQ(n, 3);
  auto r = test::runPython(QStringLiteral(
      "import sys, dbfread\n"
      "t = dbfread.DBF(sys.argv[1], encoding='cp1251')\n"
      "print(';'.join('%s %s %d %d' % (f.name, f.type, f.length, f.decimal_count) for f in t.fields))\n"
      "for rec in t: print(';'.join(str(v).strip() for v in rec.values()))\n"),
      {out});
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  QStringList lines = r.out.trimmed().split(QLatin1Char('\n'));
  ASSERT_EQ(lines.size(), 4);
  // nd takes its type from the source field; dv1, sm and fl follow the declaration. The rest is
  // inferred: txt gets width 9 from its longest text, 4 characters of 'код ' and 5 of the account,
  // while kol and x get N 20 with 0 and 2 decimals.
  EXPECT_EQ(lines[0], QStringLiteral("ND C 10 0;DV1 D 8 0;SM N 16 2;KOL N 20 0;TXT C 9 0;FL L 1 0;X N 20 2"));
  EXPECT_EQ(lines[1], QStringLiteral("20101;2026-01-12;300.31;3;код 20101;True;3.0"));
  EXPECT_EQ(lines[2], QStringLiteral("40101;2026-01-13;-50.0;1;код 40101;False;3.0"));
  // The empty date reaches dbfread as None. fl is the maximum of a comparison, 0 or 1, and becomes
  // a logical because it was declared L.
  EXPECT_EQ(lines[3], QStringLiteral("40102;None;7.77;1;код 40102;False;3.0"));

  // Texts longer than a C field can hold become a memo.
  Cursor longText = db.select(QStringLiteral("SELECT nd, printf('%.300c', 'ж') AS big FROM td01 LIMIT 1"));
  EXPECT_EQ(longText.columns[1].field.type, 'M');
  const QString memoOut = dir.file(QStringLiteral("memo.dbf"));
  Database::writeTable(longText, memoOut);
  auto m = test::runPython(QStringLiteral(
      "import sys, dbfread\n"
      "t = dbfread.DBF(sys.argv[1], encoding='cp1251')\n"
      "for rec in t: print(len(rec['BIG']), rec['BIG'][:3])\n"),
      {memoOut});
  ASSERT_EQ(m.exitCode, 0) << m.err.toStdString();
  EXPECT_EQ(m.out.trimmed(), QStringLiteral("300 жжж"));

  EXPECT_THROW(db.select(QStringLiteral("SELECT nd FROM td01"), {}, QStringLiteral("sm N(16,2)")), Error);  // no such column
  EXPECT_THROW(db.select(QStringLiteral("SELECT nd FROM td01"), {}, QStringLiteral("nd N")), Error);  // no width

  // Written again: the file is replaced whole, and a table attached at that path is reopened.
  db.attachTable(QStringLiteral("kg01"), out);
  // The query reads the table it replaces, so the old file has to last until the rows are taken.
  EXPECT_EQ(db.selectInto(out, QStringLiteral("SELECT nd FROM kg01 WHERE nd = '20101'")), 1);
  EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM kg01")).number(), Decimal::fromInt(1));
  EXPECT_EQ(db.table("kg01")->fieldCount(), 1);

  // Held by another workstation: refused, the old file stays.
  {
    auto held = DbfTable::open(out);
    EXPECT_THROW(db.selectInto(out, QStringLiteral("SELECT rk FROM td01")), FileInUse);
  }
  EXPECT_EQ(db.table("kg01")->field(0).name, QStringLiteral("ND"));
  // A query failing half-way through the rows leaves the old table and no scraps.
  db.registerFunction(QStringLiteral("boom"), 1, [](const std::vector<Value>& a) -> Value {
    // The first three records pass and the fourth throws, so the failure comes when part of the
    // result is already computed.
    if (a[0].text().trimmed() == QLatin1String("40101")) throw Error(QStringLiteral("сбой"));
    return a[0];
  });
  EXPECT_THROW(db.selectInto(out, QStringLiteral("SELECT nd, boom(nd) AS b FROM td01"), {}, QStringLiteral("b C(10)")), Error);
  EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM kg01")).number(), Decimal::fromInt(1));
  EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("~q*")}).size(), 0);
}

// Two workstations whose processes carry one number write the same result table in a shared
// folder at once: every table either leaves behind is whole (one writer's rows, all of them),
// no write fails but for the other holding the table, and no temporary file is left.
TEST_F(QueryTest, ResultTablesOfTwoProcessesWithOneNumber) {
  const QString out = dir.file(QStringLiteral("res.dbf"));
  const QString td = dir.file(QStringLiteral("td01.dbf"));
  std::vector<pid_t> kids;
  for (const char* who : {"A", "B"}) {
    const pid_t p = fork();
    if (p == 0) {
      // Both children report the number 4242, so names made from the process number alone would
      // collide in the shared folder.
      fileops::setPidSource([]() -> int64_t { return 4242; });
      int bad = 0;
      for (int i = 0; i < 150 && bad == 0; ++i) {
        try {
          // Uses its own Database, opened after the fork, not the db inherited from the fixture.
          Database own;
          own.attachTable(QStringLiteral("td01"), td);
          if (own.selectInto(out, QStringLiteral("SELECT nd, '%1' AS who FROM td01").arg(QLatin1String(who))) != 5) bad = 1;
        } catch (const FileInUse&) {
          continue;  // the other holds the table this moment
        } catch (const std::exception& e) {
          fprintf(stderr, "%s: %s\n", who, e.what());
          bad = 2;
        }
        try {
          auto t = DbfTable::open(out, OpenMode::ReadOnly);
          // Each row carries its writer's letter: five rows and one distinct letter mean a table
          // from one writer.
          QSet<QString> writers;
          int rows = 0;
          t->scan([&](const DbfRecord& r) {
            writers.insert(r.get(QStringLiteral("who")).text());
            ++rows;
            return true;
          });
          if (rows != 5 || writers.size() != 1) bad = 3;
        } catch (const FileInUse&) {
        } catch (const std::exception& e) {
          fprintf(stderr, "%s reading: %s\n", who, e.what());
          bad = 4;
        }
      }
      // The codes tell the parent what went wrong: 1 row count, 2 failed write, 3 mixed or partial
      // table, 4 failed read. _exit() ends the child here, without running the rest of the tests
      // or the destructors of objects copied by the fork, dir among them.
      _exit(bad);
    }
    kids.push_back(p);
  }
  for (pid_t p : kids) {
    int st = 0;
    waitpid(p, &st, 0);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << WEXITSTATUS(st);
  }
  EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("~q*")}, QDir::Files | QDir::Hidden).size(), 0);
}

TEST_F(QueryTest, TablesByFolderAndLookup) {
  TempDir parent;
  {
    // The name on disk is in capitals and the query asks for p_td01, so the lookup ignores case.
    auto t = DbfTable::create(parent.file(QStringLiteral("TD01.DBF")), ledgerFields());
    addPostings(*t, {{QDate(2026, 1, 1), "20101", "1", "40101", "2", "1.00", "001", "", "из родительской"}});
  }
  Database folder;
  EXPECT_EQ(folder.attachFolder(dir.path()), 2);
  EXPECT_TRUE(folder.hasTable(QStringLiteral("BSPRK")));
  // p_td01 is not attached by name: the prefix leads to the parent folder and the rest, td01, to
  // the file.
  folder.addFolderLookup(parent.path(), QStringLiteral("p_"));
  EXPECT_EQ(folder.scalar(QStringLiteral("SELECT COUNT(*) FROM td01 a JOIN p_td01 b ON a.nd = b.nd")).number(),
            Decimal::fromInt(3));
  EXPECT_TRUE(folder.hasTable(QStringLiteral("p_td01")));
  try {
    folder.select(QStringLiteral("SELECT * FROM p_nothing"));
    FAIL();
  } catch (const Error& e) {
    EXPECT_EQ(e.message(), QStringLiteral("Нет таблицы p_nothing"));
  }
  EXPECT_THROW(folder.attachTable(QStringLiteral("x\"; DROP"), dir.file(QStringLiteral("td01.dbf"))), Error);

  // Tables of a database container, by their names in its catalogue.
  auto dbc = engine::Container::create(parent.file(QStringLiteral("budget.dbc")));
  dbc->createTable(QStringLiteral("tsp14"), {DbfField::C(QStringLiteral("st"), 6), DbfField::C(QStringLiteral("im"), 40)});
  {
    auto t = DbfTable::open(dbc->tablePath(QStringLiteral("tsp14")));
    DbfRecord r = t->blank();
    r.set(0, QStringLiteral("211"));
    t->append(r);
  }
  Database withContainer;
  withContainer.addContainerLookup(*dbc);
  EXPECT_EQ(withContainer.scalar(QStringLiteral("SELECT st FROM tsp14")).text().trimmed(), QStringLiteral("211"));
  EXPECT_THROW(withContainer.scalar(QStringLiteral("SELECT * FROM tsp15")), Error);
}

// Comparisons of a date column reach the scan, which passes over rows that cannot satisfy them:
// the rows are those SQLite selects when the comparison is kept from the scan (a CAST of the
// column, of the same affinity), over empty, odd and deleted dates, for every operator and for
// values that are no date.
TEST(QueryDates, ComparisonsTheScanTestsSelectTheSameRows) {
  TempDir dir;
  const QString path = dir.file(QStringLiteral("d.dbf"));
  {
    auto t = DbfTable::create(path, {DbfField::D(QStringLiteral("dv")), DbfField::N(QStringLiteral("n"), 6)});
    std::mt19937 rng(3);
    for (int i = 0; i < 600; ++i) {
      DbfRecord r = t->blank();
      // About one row in six keeps an empty date; the others fall on ten days from 25 February to
      // 6 March 2026, on both sides of the values compared.
      if (rng() % 6) r.set(0, QDate(2026, 2, 25).addDays(static_cast<int>(rng() % 10)));
      r.set(1, i);
      r.setDeleted(rng() % 7 == 0);
      t->append(r);
    }
  }
  // Puts bytes into the date of record `recno`, as another program may have left them.
  auto patch = [&](int recno, const char* bytes) {
    auto t = DbfTable::open(path);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    // Record numbers start at 1, hence recno - 1; the eight bytes overwrite the field in place and
    // leave the header as it was.
    f.seek(t->headerLength() + static_cast<qint64>(recno - 1) * t->recordLength() + t->field(0).offset);
    f.write(bytes, 8);
  };
  patch(11, "20261301");  // digits of no date: read as they stand
  patch(12, "00000000");  // the empty date
  Database db;
  db.attachTable(QStringLiteral("d"), path);
  const char* conditions[] = {"dv = ?", "dv > ?", "dv >= ?", "dv < ?", "dv <= ?", "dv BETWEEN ? AND '2026-03-02'",
                              "? < dv AND dv < '2026-03-03'", "dv > ? OR n < 5"};
  // A real date, the empty one, a text that is the start of a date, a number, and a text spelling
  // the digits patched into record 11.
  const Value values[] = {Value(QDate(2026, 3, 1)), Value(QDate()), Value(QStringLiteral("2026-03")), Value(20260301),
                          Value(QStringLiteral("2026-13-01"))};
  for (const char* cond : conditions) {
    for (const Value& v : values) {
      // Joins the numbers of the selected rows into one text, so a single comparison covers which
      // rows and how many. n is the row's creation number, from 0 to 599.
      const QString sql = QStringLiteral("SELECT group_concat(n) FROM (SELECT n FROM d WHERE %1 ORDER BY n)");
      const QString fast = QString::fromLatin1(cond), plain = QString(fast).replace(QStringLiteral("dv"), QStringLiteral("CAST(dv AS TEXT)"));
      const Value a = db.scalar(sql.arg(fast), {v}), b = db.scalar(sql.arg(plain), {v});
      EXPECT_EQ(a, b) << cond << " " << v.text().toStdString();
    }
  }
  // The scan is given the comparisons (plan 3), not the CAST.
  auto plan = [&](const char* where) {
    QString out;
    for (const auto& row : db.select(QStringLiteral("EXPLAIN QUERY PLAN SELECT n FROM d WHERE ") + QString::fromLatin1(where),
                                     {QDate(2026, 3, 1)}).rows)
      for (const Value& v : row) out += v.text();
    return out;
  };
  EXPECT_TRUE(plan("dv > ?").contains(QStringLiteral("INDEX 3:"))) << plan("dv > ?").toStdString();
  EXPECT_FALSE(plan("CAST(dv AS TEXT) > ?").contains(QStringLiteral("INDEX 3:")));
  // A date the column cannot read is an error either way: the scan does not pass over it.
  patch(13, "2026 301");
  EXPECT_THROW(db.scalar(QStringLiteral("SELECT COUNT(*) FROM d WHERE dv > ?"), {QDate(2026, 3, 1)}), Error);
  // The unary plus changes no value but keeps SQLite from handing the comparison to the scan, so
  // the error must come this way too.
  EXPECT_THROW(db.scalar(QStringLiteral("SELECT COUNT(*) FROM d WHERE +dv > ?"), {QDate(2026, 3, 1)}), Error);
}

}  // namespace
}  // namespace orve::query

namespace orve::query {

// A statement reads its tables as they stood when it began: a commit of another workstation
// while it runs (the first call of `other` lets a waiting writer process commit, and waits for
// it) is not seen by it, and a row changed so is not written over by an UPDATE, which is
// refused and rolled back whole.
TEST(QueryView, AStatementReadsItsTablesAsTheyBeganWhileAnotherCommits) {
  TempDir dir;
  const QString path = dir.file(QStringLiteral("td01.dbf"));
  constexpr uint32_t kRows = 3000;
  {
    auto t = DbfTable::create(path, ledgerFields());
    // All amounts are 1.00, so the sum equals the count of rows and a change by the writer shows
    // in it.
    std::vector<Posting> rows(kRows, {QDate(2026, 1, 12), "20101", "1", "40101", "2", "1.00", "001", "", "строка"});
    addPostings(*t, rows);
  }
  // The writer: forked before the statement (a child of a statement's transaction would carry it).
  int go[2] = {-1, -1}, done[2] = {-1, -1};
  pid_t writer = -1;
  // go carries the start signal to the writer and done its answer. Each descriptor becomes -1 once
  // closed, so this can be called again, as startWriter does for the second round.
  auto closePipes = [&] {
    for (int* fd : {&go[0], &go[1], &done[0], &done[1]})
      if (*fd >= 0) close(std::exchange(*fd, -1));
  };
  auto startWriter = [&] {
    closePipes();
    ASSERT_TRUE(pipe(go) == 0 && pipe(done) == 0);
    writer = fork();
    if (writer == 0) {
      char c = 0;
      // Blocks until `other` sends its byte, so the table is opened and changed in the middle of
      // the parent's statement.
      bool ok = read(go[0], &c, 1) == 1;
      try {
        auto t = DbfTable::open(path);
        // Changes record 2999 and appends one more under one file lock; the answer goes out after
        // this block has ended, when the change is committed.
        writeUnderFileLock(*t, [&] {
          DbfRecord r = t->read(kRows - 1);
          r.set(QStringLiteral("sumst"), Decimal::fromInt(100));
          r.set(QStringLiteral("pri"), QStringLiteral("другая станция"));
          t->write(r);
          DbfRecord a = t->blank();
          a.set(QStringLiteral("sumst"), Decimal::fromInt(5));
          t->append(a);
        });
      } catch (const Error&) {
        ok = false;
      }
      c = ok ? 'y' : 'n';
      _exit(write(done[1], &c, 1) == 1 && ok ? 0 : 1);
    }
  };
  bool fired = false;
  Database db;
  db.attachTable(QStringLiteral("td01"), path);
  db.registerFunction(QStringLiteral("other"), 1, [&](const std::vector<Value>& a) -> Value {
    // Runs its exchange once per round, on the first row that calls it. The statement stands still
    // until the answer is read, so the commit falls within it without relying on timing; the child
    // is then reaped. The argument is returned unchanged, which leaves the sums alone.
    if (!fired) {
      fired = true;
      char c = 'g';
      EXPECT_EQ(write(go[1], &c, 1), 1);
      EXPECT_EQ(read(done[0], &c, 1), 1);
      EXPECT_EQ(c, 'y');
      waitpid(writer, nullptr, 0);
    }
    return a[0];
  });
  startWriter();
  Cursor c = db.select(QStringLiteral("SELECT SUM(other(sumst)), COUNT(*) FROM td01"));
  ASSERT_TRUE(fired);
  ASSERT_EQ(c.size(), 1);
  // 3000 and 3000: neither the 100 written to record 2999 nor the appended 5 is seen.
  EXPECT_EQ(c.rows[0][0].number(), Decimal::fromInt(kRows));
  EXPECT_EQ(c.rows[0][1].number(), Decimal::fromInt(kRows));
  // A new statement sees the commit: 2999 + 100 + 5 = 3104.
  EXPECT_EQ(db.scalar(QStringLiteral("SELECT SUM(sumst) FROM td01")).number(), Decimal::fromInt(kRows - 1 + 100 + 5));

  {
    auto t = DbfTable::open(path);
    writeUnderFileLock(*t, [&] {
      // Puts the old text back so that the second round's change can be told apart; the amount
      // stays 100.
      DbfRecord r = t->read(kRows - 1);
      r.set(QStringLiteral("pri"), QStringLiteral("строка"));
      t->write(r);
    });
  }
  // Arms the function again; without it the new writer would wait for a byte that is not sent.
  fired = false;
  startWriter();
  // Starts at record 2990: the writer commits while the first row is being computed, so the UPDATE
  // later meets record 2999 changed since it began.
  EXPECT_THROW(db.exec(QStringLiteral("UPDATE td01 SET pri = other('запрос') WHERE rowid >= %1").arg(kRows - 10)), FileInUse);
  ASSERT_TRUE(fired);
  auto t = DbfTable::open(path, OpenMode::ReadOnly);
  EXPECT_EQ(t->read(kRows - 10).get(QStringLiteral("pri")).text().trimmed(), QStringLiteral("строка"));  // rolled back
  EXPECT_EQ(t->read(kRows - 1).get(QStringLiteral("pri")).text().trimmed(), QStringLiteral("другая станция"));
  // 3000 and one record appended by the writer in each of the two rounds.
  EXPECT_EQ(t->recordCount(), kRows + 2);
  closePipes();
}

}  // namespace orve::query
