// Values into typed fields and texts in the table's code page: a value a field cannot hold is
// an error naming the file and the field, never a silent zero or a wrapped number.
#include <gtest/gtest.h>

#include <QFile>

#include "platform/dbf/dbf.h"
#include "platform/testsupport/testsupport.h"

using namespace orve;

namespace {

Decimal D(const char* s) { return *Decimal::parse(std::string_view(s)); }

// The error a write raises, or an empty text when there is none.
template <typename F>
QString errorOf(F&& f) {
  try {
    f();
  } catch (const Error& e) {
    return e.text() + QStringLiteral(" | ") + e.file();
  }
  return QString();
}

}  // namespace

TEST(DbfValues, BadOrTooBigValuesAreErrorsNamingFileAndField) {
  test::TempDir tmp;
  const QString path = tmp.file(QStringLiteral("t.dbf"));
  auto t = DbfTable::create(path, {DbfField::N(QStringLiteral("sumst"), 16, 2), DbfField::I(QStringLiteral("kol")),
                                   {QStringLiteral("cur"), 'Y', 8, 4}, DbfField::N(QStringLiteral("kod"), 4)});
  DbfRecord r = t->blank();
  struct Case {
    const char* field;
    Value value;
  } const bad[] = {
      {"sumst", QStringLiteral("abc")},
      {"sumst", QStringLiteral("1 234,56")},
      {"sumst", QDate(2026, 1, 1)},
      {"kod", D("12345")},
      {"kol", D("2147483648")},
      {"kol", D("-2147483649")},
      {"cur", D("1000000000000000")},
      {"cur", D("-922337203685478")},
      {"cur", D("10000000000000000000000000000000000")},
  };
  for (const Case& c : bad) {
    const QString e = errorOf([&] { r.set(QString::fromLatin1(c.field), c.value); });
    EXPECT_TRUE(e.contains(QString::fromLatin1(c.field).toUpper())) << c.field << ": " << e.toStdString();
    EXPECT_TRUE(e.endsWith(path)) << e.toStdString();
  }
  // What the fields can hold goes in unchanged.
  r.set(QStringLiteral("sumst"), QStringLiteral(" -1234.5 "));
  r.set(QStringLiteral("kol"), D("2147483647"));
  r.set(QStringLiteral("cur"), D("922337203685477.5807"));
  r.set(QStringLiteral("kod"), D("-999"));
  t->append(r);
  DbfRecord back = t->read(1);
  EXPECT_EQ(back.get(QStringLiteral("sumst")).number().toString(), QStringLiteral("-1234.50"));
  EXPECT_EQ(back.get(QStringLiteral("kol")).number(), D("2147483647"));
  EXPECT_EQ(back.get(QStringLiteral("cur")).number().toString(), QStringLiteral("922337203685477.5807"));
  EXPECT_EQ(back.get(QStringLiteral("kod")).number(), D("-999"));
}

TEST(DbfValues, DoubleFieldsKeepTheirValueWhateverTheirDecimals) {
  test::TempDir tmp;
  const QString path = tmp.file(QStringLiteral("b.dbf"));
  auto t = DbfTable::create(path, {{QStringLiteral("b0"), 'B', 8, 0}, {QStringLiteral("b2"), 'B', 8, 2}});
  const char* figures[] = {"12.5", "0.1", "-33.3333", "123456789.125", "0.0000001"};
  for (const char* s : figures) {
    DbfRecord r = t->blank();
    const Decimal d = D(s);
    r.set(0, d);
    r.set(1, d);
    t->append(r);
  }
  for (uint32_t i = 1; i <= 5; ++i) {
    const double want = QByteArray(figures[i - 1]).toDouble();
    EXPECT_EQ(t->read(i).get(0).number().toDouble(), want) << figures[i - 1];
    EXPECT_EQ(t->read(i).get(1).number().toDouble(), want) << figures[i - 1];
  }
  EXPECT_EQ(t->read(1).get(0).number().toString(), QStringLiteral("12.5"));
  EXPECT_EQ(t->read(1).get(1).number().toString(), QStringLiteral("12.50"));
}

TEST(DbfValues, TheCodePageByteDecidesHowTextsAreReadAndWritten) {
  test::TempDir tmp;
  const QString text = QStringLiteral("Ёлка №5 ПРОВОДКА ждёт");
  const QString dos = tmp.file(QStringLiteral("dos.dbf"));
  {
    DbfCreateOptions o;
    o.codePage = 0x65;
    auto t = DbfTable::create(dos, {DbfField::C(QStringLiteral("im"), 30), DbfField::M(QStringLiteral("pri"))}, o);
    EXPECT_EQ(t->textCodePage(), CodePage::Cp866);
    DbfRecord r = t->blank();
    r.set(0, text);
    r.set(1, text);
    t->append(r);
  }
  auto t = DbfTable::open(dos);
  EXPECT_EQ(t->read(1).get(0).text().trimmed(), text);
  EXPECT_EQ(t->read(1).get(1).text(), text);
  // Another reader of the file sees DOS text.
  auto py = test::runPython(QStringLiteral("import sys, dbfread\n"
                                           "for r in dbfread.DBF(sys.argv[1], encoding='cp866'): print(r['IM'].strip(), '|', r['PRI'])\n"),
                            {dos});
  ASSERT_EQ(py.exitCode, 0) << py.err.toStdString();
  EXPECT_EQ(py.out.trimmed(), text + QStringLiteral(" | ") + text);
  t.reset();

  // A byte that names no code page we know is refused, not guessed.
  QFile f(dos);
  ASSERT_TRUE(f.open(QIODevice::ReadWrite));
  f.seek(29);
  f.write("\xC8", 1);  // Windows 1250
  f.close();
  const QString e = errorOf([&] { DbfTable::open(dos); });
  EXPECT_TRUE(e.contains(QStringLiteral("Неизвестная кодовая страница таблицы (байт c8)"))) << e.toStdString();
  DbfCreateOptions o;
  o.codePage = 0xC8;
  EXPECT_FALSE(errorOf([&] { DbfTable::create(tmp.file(QStringLiteral("x.dbf")), {DbfField::C(QStringLiteral("a"), 2)}, o); }).isEmpty());
}

// Tables written by other dBASE programs, one per code-page byte, laid by an independent writer
// (Python, byte for byte): each reads the same rows; a row we append is written in the table's
// code page, and the byte stays what it was, through a pack and a column added as well. A byte
// (or a .cpg file) that names a code page we do not read is refused.
TEST(DbfValues, TablesOfEveryCodePageByteOfOtherWriters) {
  test::TempDir tmp;
  struct Case {
    const char* name;
    int byte;
    const char* cpg;   // the .cpg file beside the table, nullptr for none
    const char* codec;  // how its texts are stored
    QString text;
  };
  const QString russian = QStringLiteral("Ёлка №5 ПРОВОДКА ждёт");
  const Case cases[] = {
      {"unmarked", 0x00, nullptr, "cp1251", russian},
      {"ansi", 0x03, nullptr, "cp1251", russian},
      {"cpg-none", 0x57, nullptr, "cp1251", russian},
      {"cpg-1251", 0x57, "ANSI 1251", "cp1251", russian},
      {"cpg-866", 0x57, "866\r\n", "cp866", russian},
      {"cpg-1252", 0x57, "1252", "cp1251", russian},
      {"dos866", 0x65, nullptr, "cp866", russian},
      {"win1251", 0xC9, nullptr, "cp1251", russian},
      {"dos437", 0x01, nullptr, "cp437", QStringLiteral("Café Ñandú ÿ ½ ╬")},
      {"dos850", 0x02, nullptr, "cp850", QStringLiteral("Ærø Ça õ ß ÿ")},
      {"dos852", 0x64, nullptr, "cp852", QStringLiteral("Łódź Žluťoučký kůň")},
      {"dos865", 0x66, nullptr, "cp865", QStringLiteral("Ærøskøbing Å ø ¤")},
  };
  // A dBASE III table with a text and an amount, its byte `cp`, one row.
  const QString writer = QStringLiteral(R"(
import sys, struct
path, cp, codec, text = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
fields = [(b'IM', b'C', 30, 0), (b'SUMST', b'N', 12, 2)]
rec = b' ' + text.encode(codec).ljust(30) + b'1234.56'.rjust(12)
hl = 32 + 32 * len(fields) + 1
h = struct.pack('<BBBBIHH', 3, 124, 3, 1, 1, hl, len(rec)) + bytes(17) + bytes([cp]) + bytes(2)
for n, t, w, d in fields:
    h += n.ljust(11, b'\0') + t + bytes(4) + bytes([w, d]) + bytes(14)
open(path, 'wb').write(h + b'\r' + rec + b'\x1a')
)");
  for (const Case& c : cases) {
    const QString path = tmp.file(QString::fromLatin1(c.name) + QStringLiteral(".dbf"));
    const auto w = test::runPython(writer, {path, QString::number(c.byte), QString::fromLatin1(c.codec), c.text});
    ASSERT_EQ(w.exitCode, 0) << c.name << w.err.toStdString();
    if (c.cpg) {
      QFile cpg(tmp.file(QString::fromLatin1(c.name).toUpper() + QStringLiteral(".CPG")));
      ASSERT_TRUE(cpg.open(QIODevice::WriteOnly));
      cpg.write(c.cpg);
    }
    {
      auto t = DbfTable::open(path, OpenMode::Exclusive);
      EXPECT_EQ(t->codePage(), c.byte) << c.name;
      EXPECT_EQ(rtrim(t->read(1).text(0)), c.text) << c.name;
      EXPECT_EQ(t->read(1).number(1).toString(), QStringLiteral("1234.56")) << c.name;
      DbfRecord r = t->blank();
      r.set(0, c.text + QStringLiteral(" 2"));
      t->append(r);
      t->setDeleted(1, true);
      t->pack();
    }
    addColumn(path, DbfField::C(QStringLiteral("pri"), 5));
    auto t = DbfTable::open(path);
    EXPECT_EQ(t->codePage(), c.byte) << c.name;
    EXPECT_EQ(rtrim(t->read(1).text(0)), c.text + QStringLiteral(" 2")) << c.name;
    const auto r = test::runPython(QStringLiteral("import sys\nd = open(sys.argv[1], 'rb').read()\n"
                                                  "hl = int.from_bytes(d[8:10], 'little')\n"
                                                  "print(d[29], d[hl + 1:hl + 31].decode(sys.argv[2]).rstrip())"),
                                   {path, QString::fromLatin1(c.codec)});
    EXPECT_EQ(r.out.trimmed(), QString::number(c.byte) + QLatin1Char(' ') + c.text + QStringLiteral(" 2")) << c.name;
  }
  // A copy under another name, where the .cpg file does not follow it, names its code page in
  // its own byte; so does a new table with its structure.
  copyTable(tmp.file(QStringLiteral("cpg-866.dbf")), tmp.file(QStringLiteral("copy866.dbf")));
  {
    auto t = DbfTable::open(tmp.file(QStringLiteral("copy866.dbf")));
    EXPECT_EQ(t->codePage(), 0x65);
    EXPECT_EQ(rtrim(t->read(1).text(0)), russian + QStringLiteral(" 2"));
    auto src = DbfTable::open(tmp.file(QStringLiteral("cpg-866.dbf")));
    EXPECT_EQ(copyStructure(*src, tmp.file(QStringLiteral("struct866.dbf")))->codePage(), 0x65);
  }
  // Refused: a byte of a code page we do not read, and a .cpg naming one.
  const struct {
    const char* name;
    int byte;
    const char* cpg;
    QString message;
  } refused[] = {{"win1250", 0xC8, nullptr, QStringLiteral("Неизвестная кодовая страница таблицы (байт c8)")},
                 {"utf8", 0x57, "UTF-8", QStringLiteral("Неизвестная кодовая страница таблицы (байт 57, utf8.cpg: UTF-8)")}};
  for (const auto& c : refused) {
    const QString path = tmp.file(QString::fromLatin1(c.name) + QStringLiteral(".dbf"));
    ASSERT_EQ(test::runPython(writer, {path, QString::number(c.byte), QStringLiteral("cp1251"), QStringLiteral("x")}).exitCode, 0);
    if (c.cpg) {
      QFile cpg(tmp.file(QString::fromLatin1(c.name) + QStringLiteral(".cpg")));
      ASSERT_TRUE(cpg.open(QIODevice::WriteOnly));
      cpg.write(c.cpg);
    }
    EXPECT_EQ(errorOf([&] { DbfTable::open(path); }), c.message + QStringLiteral(": ") + path + QStringLiteral(" | ") + path) << c.name;
  }
}
