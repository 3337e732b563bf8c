// Amounts through SQL, each result checked against Python's decimal computing the same thing
// from the same figures: comparisons, ordering, MIN/MAX, arithmetic by amounts and integers,
// SUM/TOTAL/AVG/ROUND and result columns, for N(20,2) values of up to 18 digits and for sums of
// a million rows.
#include <gtest/gtest.h>

#include <QFile>

#include "platform/query/query.h"
#include "platform/query/tosql.h"
#include "platform/testsupport/testsupport.h"

namespace orve::query {
namespace {

using test::TempDir;

// Takes only text that parse accepts, since its result is dereferenced without a test.
Decimal dec(const QString& s) { return *Decimal::parse(s); }

// The figures of the case table: 16 to 18 digits, around the double's exact range
// (2^52 kopecks = 45,035,996,273,704.96), small ones and signs.
const QStringList kAmounts = {
    "-9999999999999999.99", "100.00",           "12345678901234.56",   "12345678901234.57",
    "99999999999999.99",    "1234567890123456.78", "-0.01",            "999999999999999.99",
    "-1234567890123456.78", "0.00",             "45035996273704.95",   "45035996273704.97",
    "9999999999999999.99",  "-12345678901234.56", "13198346575052.88", "9999999999999.99",
};

// Python's decimal over the same figures, one answer per line, in the order the test asks.
const char* const kExpected = R"(
import sys
from decimal import Decimal, ROUND_HALF_UP
a = [Decimal(x) for x in sys.argv[1].split(',')]
q2 = Decimal('0.01')
out = []
def z(x): return x + 0  # no negative zero
out.append(','.join(str(x) for x in sorted(a)))
out.append(str(min(a)) + ' ' + str(max(a)))
out.append(str(sum(a)))
out.append(','.join(str(x) for x in a if x > Decimal('12345678901234.56')))
small = [x for x in a if abs(x) < Decimal('20000000000000')]
smaller = [x for x in a if abs(x) < Decimal('5000000000000')]
out.append(','.join(str(x + Decimal('0.01')) for x in small))
out.append(','.join(str(x - Decimal('12345678901234.55')) for x in small))
out.append(','.join(str(x * 3) for x in smaller))
out.append(','.join(str(z((x / 4).quantize(q2, ROUND_HALF_UP))) for x in small))
out.append(','.join(str(z((x / 3).quantize(q2, ROUND_HALF_UP))) for x in small))
out.append(str((sum(small) / len(small)).quantize(Decimal('0.0001'), ROUND_HALF_UP)))
lo, hi = Decimal('12345678901234.56'), Decimal('1234567890123456.78')
out.append(','.join(str(x) for x in a if (x > lo and x <= hi) or x == Decimal('-9999999999999999.99')))
print('\n'.join(out))
)";

// Joins one column in row order, so a query passed here needs an ORDER BY for a stable answer.
// toString is called without a number of places, so the comparison covers the scale too: an amount
// of 100.00 must come out as "100.00" and not as "100".
QString joined(const Cursor& c, int column = 0) {
  QStringList out;
  for (const auto& row : c.rows) out << row.at(static_cast<size_t>(column)).number().toString();
  return out.join(QLatin1Char(','));
}

// One table holds kAmounts, the Python script works out eleven answers from the same list, and
// each query is compared with its answer by index. A new check needs its line in the script at the
// same position.
TEST(QueryAmounts, CaseTableAgreesWithPythonDecimal) {
  TempDir dir;
  auto t = DbfTable::create(dir.file(QStringLiteral("t.dbf")), {DbfField::N(QStringLiteral("a"), 20, 2)});
  // Records follow the order of kAmounts, which is also the order Python sees, so ORDER BY rowid
  // below lines up with the script's unsorted lists.
  for (const QString& s : kAmounts) {
    DbfRecord r = t->blank();
    r.set(0, dec(s));
    t->append(r);
  }
  // The writer lets go of the table before the database attaches the same file.
  t.reset();
  auto py = test::runPython(QString::fromLatin1(kExpected), {kAmounts.join(QLatin1Char(','))});
  ASSERT_EQ(py.exitCode, 0) << py.err.toStdString();
  const QStringList want = py.out.trimmed().split(QLatin1Char('\n'));
  // Stops the test here if the script printed another number of lines, since want[0] to want[10]
  // are indexed below.
  ASSERT_EQ(want.size(), 11);

  Database db;
  db.attachTable(QStringLiteral("t"), dir.file(QStringLiteral("t.dbf")));
  // Must stay the same bound as `small` in the script. Eight figures pass it. Under
  // 20,000,000,000,000 neighbouring doubles lie at most 1/256 apart, less than half a kopeck, so
  // floating-point arithmetic can still be rounded to the right kopeck.
  const QString small = QStringLiteral("FROM t WHERE abs(a) < 20000000000000 ORDER BY rowid");
  // The script's `smaller` bound: it leaves 100.00, -0.01 and 0.00, whose triples are 300.00,
  // -0.03 and 0.00.
  const QString smaller = QStringLiteral("FROM t WHERE abs(a) < 5000000000000 ORDER BY rowid");
  EXPECT_EQ(joined(db.select(QStringLiteral("SELECT a FROM t ORDER BY a"))), want[0]);
  const Cursor mm = db.select(QStringLiteral("SELECT MIN(a), MAX(a) FROM t"));
  EXPECT_EQ(mm.rows[0][0].number().toString() + QLatin1Char(' ') + mm.rows[0][1].number().toString(), want[1]);
  // The three largest magnitudes that occur with both signs cancel out, leaving
  // 1225616018023797.33, where a lost kopeck would show.
  EXPECT_EQ(db.scalar(QStringLiteral("SELECT SUM(a) FROM t")).number().toString(2), want[2]);
  // The bound has a neighbour one kopeck above it in the table: 12345678901234.57 must be kept and
  // 12345678901234.56 itself left out.
  EXPECT_EQ(joined(db.select(QStringLiteral("SELECT a FROM t WHERE a > ? ORDER BY rowid"), {dec("12345678901234.56")})),
            want[3]);
  // Arithmetic of SQLite itself on the carried amounts, read into result columns (inferred
  // and declared), and our exact functions over it.
  EXPECT_EQ(joined(db.select(QStringLiteral("SELECT a + 0.01 AS b ") + small)), want[4]);
  // Close operands nearly cancel: 12345678901234.56 gives 0.01 and 12345678901234.57 gives 0.02.
  // The declared N(20,2) sets the two places in which the result is compared.
  EXPECT_EQ(joined(db.select(QStringLiteral("SELECT a - 12345678901234.55 AS b ") + small, {}, QStringLiteral("b N(20,2)"))),
            want[5]);
  EXPECT_EQ(joined(db.select(QStringLiteral("SELECT a * 3 AS b ") + smaller)), want[6]);
  // Quarters need rounding to the kopeck: 9999999999999.99 / 4 is 2499999999999.9975 and becomes
  // 2500000000000.00. For -0.01 the answer is a plain 0.00, because the script's z() removes the
  // sign of a zero.
  EXPECT_EQ(joined(db.select(QStringLiteral("SELECT a / 4 AS b ") + small, {}, QStringLiteral("b N(20,2)"))), want[7]);
  EXPECT_EQ(joined(db.select(QStringLiteral("SELECT ROUND(a / 3, 2) AS b ") + small)), want[8]);
  // The eight figures add up to 35544025476387.43, so the mean is 4443003184548.42875 and the
  // expected text ends in .4288.
  EXPECT_EQ(db.scalar(QStringLiteral("SELECT AVG(a) FROM t WHERE abs(a) < 20000000000000")).number().round(4).toString(4),
            want[9]);
  // A stored condition translated to SQL compares the same way.
  Params p;
  // The translation is handed p, and the same p must go with the select that uses the condition.
  const QString where = conditionToSql(
      QStringLiteral("(a > 12345678901234.56 .AND. a <= 1234567890123456.78) .OR. a = -9999999999999999.99"), p,
      contextFor(db, {{QString(), QStringLiteral("t")}}));
  // Both ends of the range are table figures: 12345678901234.56 is excluded by the strict
  // comparison, 1234567890123456.78 is included, and the lowest figure comes in through the .OR.
  // branch.
  EXPECT_EQ(joined(db.select(QStringLiteral("SELECT a FROM t WHERE ") + where + QStringLiteral(" ORDER BY rowid"), p)), want[10]);
  // Equality with a bound amount, beyond the double's exact range too; never compared as text.
  EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM t WHERE a = ?"), {dec("-9999999999999999.99")}).number(),
            Decimal::fromInt(1));
  // The five are the four negative figures and 0.00; 100.00 is not below itself.
  EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM t WHERE a < 100")).number(), Decimal::fromInt(5));
}

// A million postings written straight into the file (the figures follow one formula, which
// Python's decimal sums on its side).
void writeMillion(const QString& path) {
  // Creates the header and closes the file at once, as the returned table is not kept; the raw
  // writes below need it to themselves. Two 16-character fields and the deletion flag make a
  // record of 33 bytes.
  DbfTable::create(path, {DbfField::N(QStringLiteral("a"), 16, 2), DbfField::N(QStringLiteral("b"), 16, 2)});
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadWrite));
  const qint64 header = f.size() - 1;  // before the end-of-file mark
  QByteArray data;
  constexpr uint32_t n = 1000000;
  data.reserve(static_cast<qsizetype>(n) * 33 + 1);
  for (uint32_t i = 0; i < n; ++i) {
    const uint64_t k = i;
    // The Python loop in the test repeats this formula, so change both together. The cube stays
    // below 10^18 and fits 64 bits. The remainder is made signed before 400000000 is taken off,
    // giving amounts from -4000000.00 to 25999999.99. For i = 1 it is 7919 + 13 + 1 - 400000000 =
    // -399992067, or -3999920.67.
    const int64_t a = static_cast<int64_t>((k * k * 7919u + k * 13u + (k * k * k) % 9973u) % 3000000000u) - 400000000;
    // Never negative, at most 19999999.99; i = 1 gives 40503 + 1 + 1 = 40505, or 405.05.
    const int64_t b = static_cast<int64_t>((k * 40503u + k * k + (k * k * k) % 7919u) % 2000000000u);
    // A space in the first byte marks a DBF record as not deleted.
    data += ' ';
    // Each field must fill exactly 16 bytes, or every later record would be shifted.
    data += QByteArray::fromStdString(*Decimal::fromInt(a, 2).toField(16, 2));
    data += QByteArray::fromStdString(*Decimal::fromInt(b, 2).toField(16, 2));
  }
  // The records overwrite the old end-of-file mark, so a new one closes the data.
  data += '\x1A';
  f.seek(header);
  f.write(data);
  // Bytes 4 to 7 of a DBF header hold the record count, low byte first; the raw writes did not
  // touch it. For 1,000,000 (0x0F4240) the bytes are 40 42 0F 00.
  f.seek(4);
  const char count[4] = {static_cast<char>(n & 0xFF), static_cast<char>((n >> 8) & 0xFF),
                         static_cast<char>((n >> 16) & 0xFF), static_cast<char>(n >> 24)};
  f.write(count, 4);
}

TEST(QueryAmounts, SumsOfAMillionRowsAndTheirDifferenceAreExact) {
  TempDir dir;
  const QString path = dir.file(QStringLiteral("m.dbf"));
  writeMillion(path);
  // Sums whole kopecks as Python integers and scales by 0.01 only at the end, so no rounding
  // enters before the average is cut to four places.
  auto py = test::runPython(QStringLiteral(
      "from decimal import Decimal\n"
      "sa = sb = 0\n"
      "for i in range(1000000):\n"
      "    sa += (i * i * 7919 + i * 13 + (i * i * i) % 9973) % 3000000000 - 400000000\n"
      "    sb += (i * 40503 + i * i + (i * i * i) % 7919) % 2000000000\n"
      "from decimal import ROUND_HALF_UP\n"
      "q = Decimal('0.01')\n"
      "print(Decimal(sa) * q, Decimal(sb) * q, (Decimal(sa) - Decimal(sb)) * q, (Decimal(sa) * q / 1000000).quantize(Decimal('0.0001'), ROUND_HALF_UP))\n"));
  ASSERT_EQ(py.exitCode, 0) << py.err.toStdString();
  const QStringList want = py.out.trimmed().split(QLatin1Char(' '));
  ASSERT_EQ(want.size(), 4);

  Database db;
  db.attachTable(QStringLiteral("m"), path);
  // The difference is asked for through SUM and through TOTAL, and both must match the same Python
  // figure.
  const Cursor c = db.select(QStringLiteral("SELECT SUM(a) AS sa, SUM(b) AS sb, SUM(a) - SUM(b) AS d, "
                                            "TOTAL(a) - TOTAL(b) AS td, AVG(a) AS av FROM m"));
  ASSERT_EQ(c.size(), 1);
  EXPECT_EQ(c.value(0, "sa").number().toString(), want[0]);
  EXPECT_EQ(c.value(0, "sb").number().toString(), want[1]);
  EXPECT_EQ(c.value(0, "d").number().toString(), want[2]);
  EXPECT_EQ(c.value(0, "td").number().toString(), want[2]);
  EXPECT_EQ(c.value(0, "av").number().toString(4), want[3]);
  // Column 2 is d: a difference of two sums must still be typed as numeric.
  EXPECT_EQ(c.columns[2].field.type, 'N');
}

TEST(QueryAmounts, BigSumsGoIntoNumericResultColumns) {
  TempDir dir;
  auto t = DbfTable::create(dir.file(QStringLiteral("s.dbf")), {DbfField::N(QStringLiteral("a"), 16, 2)});
  DbfRecord r = t->blank();
  r.set(0, dec(QStringLiteral("12345678901.23")));
  // A thousand equal rows make 12345678901230.00, and the single kopeck added after them makes the
  // sum 12345678901230.01.
  for (int i = 0; i < 1000; ++i) t->append(r);
  r.set(0, dec(QStringLiteral("0.01")));
  t->append(r);
  t.reset();
  Database db;
  db.attachTable(QStringLiteral("s"), dir.file(QStringLiteral("s.dbf")));
  // 12345678901.23 x 1,000,000 as a thousand times a thousand; with a kopeck on top it is no
  // whole number and lies beyond the double's exact range.
  const QString into = dir.file(QStringLiteral("res.dbf"));
  // The first branch drops the kopeck row with a > 1, so its row is 12345678901230000.00 and
  // 12345678901230.00. The second keeps it and yields 0 and 12345678901230010.00.
  EXPECT_EQ(db.selectInto(into, QStringLiteral("SELECT SUM(a) * 1000 AS whole, SUM(a) AS part FROM s WHERE a > 1"
                                               " UNION ALL SELECT 0, SUM(a) * 1000 FROM s")),
            2);
  auto res = DbfTable::open(into);
  EXPECT_EQ(res->field(0).type, 'N');
  EXPECT_EQ(res->field(1).type, 'N');
  // Records are numbered from 1 and fields from 0, so this is `whole` of the first branch.
  EXPECT_EQ(res->read(1).get(0).number().toString(), QStringLiteral("12345678901230000.00"));
  EXPECT_EQ(res->read(1).get(1).number().toString(), QStringLiteral("12345678901230.00"));
  EXPECT_EQ(db.scalar(QStringLiteral("SELECT SUM(a) FROM s")).number().toString(), QStringLiteral("12345678901230.01"));
  // A sum beyond the double's exact range keeps every kopeck.
  const Cursor big = db.select(QStringLiteral("SELECT SUM(a) AS sm FROM (SELECT a FROM s UNION ALL SELECT a * 1000 FROM s)"));
  // 12345678901230.01 + 12345678901230010.00. Above 2^53 a double holds no fractions at all, so
  // the final .01 shows that the sum was not carried in one.
  EXPECT_EQ(big.value(0, "sm").number().toString(), QStringLiteral("12358024580131240.01"));
}

// The Russian locale writes a decimal comma, and C functions such as strtod and printf follow it.
// A conversion that went through them would misread "12.50" or print "12,50".
TEST(QueryAmounts, RussianLocaleChangesNoNumber) {
  TempDir dir;
  test::RussianLocale ru(dir.path());
  // Without the locale in force the checks below would pass and prove nothing, so the test fails
  // instead.
  ASSERT_TRUE(ru.active()) << "ru_RU.UTF-8 not compiled: " << ru.error().toStdString();

  EXPECT_EQ(Decimal::fromDouble(12.5, 2).toString(), QStringLiteral("12.50"));
  EXPECT_EQ(dec(QStringLiteral("12.50")).toDouble(), 12.5);
  // F stores digits as text like N, while B holds a binary double, so both ways of storing a
  // number are covered.
  DbfField f{QStringLiteral("f"), 'F', 12, 3};
  DbfField b{QStringLiteral("b"), 'B', 8, 2};
  auto t = DbfTable::create(dir.file(QStringLiteral("t.dbf")), {DbfField::N(QStringLiteral("n"), 10, 2), f, b});
  const QStringList figures = {"12.50", "33.33", "67.02"};
  for (const QString& s : figures) {
    // The same figure goes into all three fields, so n + f - b gives it back in each row and all
    // four sums below come to 12.50 + 33.33 + 67.02 = 112.85.
    DbfRecord r = t->blank();
    r.set(0, dec(s));
    r.set(1, dec(s));
    r.set(2, dec(s));
    t->append(r);
  }
  for (uint32_t i = 1; i <= 3; ++i)
    for (int k = 0; k < 3; ++k)
      EXPECT_EQ(t->read(i).get(k).number(), dec(figures[static_cast<int>(i) - 1])) << i << ' ' << k;
  t.reset();
  Database db;
  db.attachTable(QStringLiteral("t"), dir.file(QStringLiteral("t.dbf")));
  const Cursor c = db.select(QStringLiteral("SELECT SUM(n) AS sn, SUM(f) AS sf, SUM(b) AS sb, SUM(n + f - b) AS sx, "
                                            "MAX(b) AS mb FROM t"));
  // Two places are asked for explicitly because f is declared with three.
  for (const char* col : {"sn", "sf", "sb", "sx"}) EXPECT_EQ(c.value(0, col).number().toString(2), QStringLiteral("112.85")) << col;
  EXPECT_EQ(c.value(0, "mb").number().toString(2), QStringLiteral("67.02"));
  EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM t WHERE b = ? AND n > 12.49"), {dec("12.50")}).number(),
            Decimal::fromInt(1));
  // Written through SQL and read back by the table engine.
  db.exec(QStringLiteral("UPDATE t SET b = b + 0.25, f = f * 2 WHERE rowid = 1"));
  auto back = DbfTable::open(dir.file(QStringLiteral("t.dbf")));
  // 12.50 + 0.25 in the first record; f is doubled from 12.500 to 25.000.
  EXPECT_EQ(back->read(1).get(QStringLiteral("b")).number(), dec("12.75"));
  EXPECT_EQ(back->read(1).get(QStringLiteral("f")).number(), dec("25.000"));
}

}  // namespace
}  // namespace orve::query
