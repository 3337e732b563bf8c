// Tables we write must open in other dBASE readers, and we must read theirs:
// Debian's python3-dbfread and python3-dbf serve as the other programs.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "platform/dbf/dbf.h"
#include "platform/testsupport/testsupport.h"

using namespace orve;

namespace {

// A script that fails does not stop the test here: its error output is shown, and output that is
// no JSON gives an empty object. Callers therefore assert the size of an array before they index
// into it.
QJsonObject runJson(const QString& script, const QStringList& args) {
  auto r = test::runPython(script, args);
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  return QJsonDocument::fromJson(r.out.toUtf8()).object();
}

// Both reader tests count on these three rows: the first has the memo, the second is marked
// deleted, the third has no date. The table is closed on return, so the Python program opens a
// finished file.
void writeSample(const QString& path) {
  auto t = DbfTable::create(path, {DbfField::C(QStringLiteral("ПБС"), 12), DbfField::C(QStringLiteral("КБК"), 20),
                                   DbfField::N(QStringLiteral("SUMST"), 16, 2), DbfField::D(QStringLiteral("DV")),
                                   DbfField::L(QStringLiteral("ISKL")), DbfField::M(QStringLiteral("PRI")),
                                   DbfField::I(QStringLiteral("KOLD"))});
  // Parsed from text, so no binary rounding comes in. In -0.01 the whole part is zero, so the sign
  // has to be kept apart from it.
  const char* sums[] = {"1234567.89", "-0.01", "0.00"};
  for (int i = 0; i < 3; ++i) {
    DbfRecord r = t->blank();
    r.set(0, QStringLiteral("Орг №%1").arg(i));
    r.set(1, QStringLiteral("00011105010040000120"));
    r.set(2, *Decimal::parse(std::string_view(sums[i])));
    // Gives 31 and 30 December to the first two rows; the third keeps the empty date of a blank
    // record.
    if (i != 2) r.set(3, QDate(2015, 12, 31 - i));
    r.set(4, i == 1);
    r.set(5, i == 0 ? QStringLiteral("ООО \"Ромашка\", оплата по счёту") : QString());
    r.set(6, i * 100);
    t->append(r);
  }
  // Record numbers start at 1, so this marks the row of i = 1, the one with -0.01.
  t->setDeleted(2, true);
}

}  // namespace

TEST(DbfCompat, DbfreadReadsOurTables) {
  test::TempDir tmp;
  QString path = tmp.file(QStringLiteral("sample.dbf"));
  writeSample(path);
  // With encoding=None dbfread picks the encoding from the code page byte in our header, so a
  // wrong byte shows up as wrong names and text. load=True fills the lists of live and deleted
  // rows. Dates and fractional numbers leave as text, the rest as JSON's own types.
  QJsonObject o = runJson(QStringLiteral(R"PY(
import sys, json, dbfread
t = dbfread.DBF(sys.argv[1], encoding=None, load=True)
fields = [[f.name, f.type, f.length, f.decimal_count] for f in t.fields]
def conv(v):
    return v.isoformat() if hasattr(v, 'isoformat') else (str(v) if v is not None and not isinstance(v, (bool, int, str)) else v)
rows = [[conv(v) for v in r.values()] for r in t.records]
deleted = [[conv(v) for v in r.values()] for r in t.deleted]
print(json.dumps({'fields': fields, 'rows': rows, 'deleted': deleted, 'cp': t.header.language_driver, 'enc': t.encoding}))
)PY"),
                          {path});
  EXPECT_EQ(o[QStringLiteral("cp")].toInt(), 0xC9);
  EXPECT_EQ(o[QStringLiteral("enc")].toString(), QStringLiteral("cp1251"));
  QJsonArray fields = o[QStringLiteral("fields")].toArray();
  ASSERT_EQ(fields.size(), 7);
  EXPECT_EQ(fields[0].toArray()[0].toString(), QStringLiteral("ПБС"));
  EXPECT_EQ(fields[1].toArray()[0].toString(), QStringLiteral("КБК"));
  EXPECT_EQ(fields[2].toArray(), (QJsonArray{QStringLiteral("SUMST"), QStringLiteral("N"), 16, 2}));
  EXPECT_EQ(fields[5].toArray()[1].toString(), QStringLiteral("M"));
  EXPECT_EQ(fields[6].toArray(), (QJsonArray{QStringLiteral("KOLD"), QStringLiteral("I"), 4, 0}));
  QJsonArray rows = o[QStringLiteral("rows")].toArray();
  // dbfread keeps deleted rows in a list of their own, so the two left are those of i = 0 and i =
  // 2.
  ASSERT_EQ(rows.size(), 2);
  QJsonArray r0 = rows[0].toArray();
  EXPECT_EQ(r0[0].toString(), QStringLiteral("Орг №0"));
  EXPECT_EQ(r0[2].toString(), QStringLiteral("1234567.89"));
  EXPECT_EQ(r0[3].toString(), QStringLiteral("2015-12-31"));
  EXPECT_EQ(r0[4].toBool(), false);
  EXPECT_EQ(r0[5].toString(), QStringLiteral("ООО \"Ромашка\", оплата по счёту"));
  QJsonArray r1 = rows[1].toArray();
  EXPECT_TRUE(r1[3].isNull());  // the empty date
  // 2 * 100: the second live row is the third one appended.
  EXPECT_EQ(r1[6].toInt(), 200);
  QJsonArray del = o[QStringLiteral("deleted")].toArray();
  ASSERT_EQ(del.size(), 1);
  EXPECT_EQ(del[0].toArray()[2].toString(), QStringLiteral("-0.01"));
}

TEST(DbfCompat, PythonDbfReadsOurTables) {
  test::TempDir tmp;
  QString path = tmp.file(QStringLiteral("sample.dbf"));
  writeSample(path);
  // Only four values of a row are printed: name, sum, deletion mark and memo, so index 3 below is
  // the memo, not the date. The padding of the text is cut off in the script.
  QJsonObject o = runJson(QStringLiteral(R"PY(
import sys, json, dbf
t = dbf.Table(sys.argv[1])
t.open(dbf.READ_ONLY)
out = {'structure': [s for s in t.structure()], 'cp': t.codepage.name,
       'rows': [[str(r[0]).rstrip(), str(r[2]), dbf.is_deleted(r), str(r[5]).rstrip()] for r in t]}
print(json.dumps(out, ensure_ascii=False))
)PY"),
                          {path});
  QJsonArray s = o[QStringLiteral("structure")].toArray();
  ASSERT_EQ(s.size(), 7);
  // Compared in upper case, so the letter case in which the library reports names and types does
  // not matter.
  EXPECT_EQ(s[0].toString().toUpper(), QStringLiteral("ПБС C(12)"));
  EXPECT_EQ(s[2].toString().toUpper(), QStringLiteral("SUMST N(16,2)"));
  EXPECT_TRUE(o[QStringLiteral("cp")].toString().contains(QStringLiteral("1251")));
  QJsonArray rows = o[QStringLiteral("rows")].toArray();
  // Unlike dbfread, this library walks over deleted rows too, so the second row is still at index
  // 1 with its mark set.
  ASSERT_EQ(rows.size(), 3);
  EXPECT_EQ(rows[0].toArray()[0].toString(), QStringLiteral("Орг №0"));
  EXPECT_EQ(rows[0].toArray()[3].toString(), QStringLiteral("ООО \"Ромашка\", оплата по счёту"));
  EXPECT_FALSE(rows[0].toArray()[2].toBool());
  EXPECT_TRUE(rows[1].toArray()[2].toBool());
  EXPECT_EQ(rows[1].toArray()[1].toString(), QStringLiteral("-0.01"));
}

// The roles are turned round: Python writes, DbfTable reads. The KOLD column exists in the vfp run
// alone, both in the script and in the last check.
TEST(DbfCompat, WeReadTablesOfPythonDbf) {
  // Each format python-dbf writes: dBASE III with a .dbt memo, FoxPro 2 and the extended format.
  for (QString kind : {QStringLiteral("db3"), QStringLiteral("fp"), QStringLiteral("vfp")}) {
    // A new folder for each format, so a memo file left by one run cannot be picked up by the
    // next.
    test::TempDir tmp;
    QString path = tmp.file(QStringLiteral("theirs.dbf"));
    // The long memo is 19 characters taken 40 times, 760 bytes in cp1251, more than one 512-byte
    // block of a dBASE III memo file: a reader that stopped after the first block would fail.
    auto r = test::runPython(QStringLiteral(R"PY(
import sys, dbf, datetime
spec = 'ИМ C(30); SUMST N(16,2); DV D; FL L; PRI M'
if sys.argv[2] == 'vfp':
    spec += '; KOLD I'
t = dbf.Table(sys.argv[1], spec, dbf_type=sys.argv[2], codepage='cp1251')
t.open(dbf.READ_WRITE)
rows = [('Казначейство', 1500.75, datetime.date(2015, 1, 9), True, 'Длинное примечание ' * 40),
        ('Банк', -3.10, None, False, ''),
        ('Удалённая', 1, datetime.date(2000, 2, 29), False, 'x')]
for row in rows:
    if sys.argv[2] == 'vfp':
        row = row + (42,)
    t.append(row)
dbf.delete(t[2])
t.close()
)PY"),
                            {path, kind});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    auto t = DbfTable::open(path);
    // The deleted row counts too: deleting marks a record and leaves it in the file.
    ASSERT_EQ(t->recordCount(), 3u) << kind.toStdString();
    EXPECT_EQ(t->codePage(), 0xC9);
    DbfRecord a = t->read(1);
    EXPECT_EQ(a.get(QStringLiteral("ИМ")).text().trimmed(), QStringLiteral("Казначейство"));
    EXPECT_EQ(a.get(QStringLiteral("SUMST")).number().toStdString(), "1500.75");
    EXPECT_EQ(a.get(QStringLiteral("DV")).date(), QDate(2015, 1, 9));
    EXPECT_TRUE(a.get(QStringLiteral("FL")).logical());
    // The written memo ends in a space, so both sides are trimmed before they are compared.
    EXPECT_EQ(a.get(QStringLiteral("PRI")).text().trimmed(), QStringLiteral("Длинное примечание ").repeated(40).trimmed());
    DbfRecord b = t->read(2);
    // The number keeps the two decimals of its field, hence the trailing zero.
    EXPECT_EQ(b.get(QStringLiteral("SUMST")).number().toStdString(), "-3.10");
    EXPECT_FALSE(b.get(QStringLiteral("DV")).date().isValid());
    EXPECT_TRUE(b.get(QStringLiteral("PRI")).text().trimmed().isEmpty());
    EXPECT_TRUE(t->isDeleted(3));
    // A deleted row can still be read; 29 February 2000 exists because 2000 is divisible by 400.
    EXPECT_EQ(t->read(3).get(QStringLiteral("DV")).date(), QDate(2000, 2, 29));
    if (kind == QLatin1String("vfp")) {
      EXPECT_EQ(a.get(QStringLiteral("KOLD")).number().toInt64(), 42);
    }
  }
}
