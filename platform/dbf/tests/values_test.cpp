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
  f.write("\x03", 1);
  f.close();
  const QString e = errorOf([&] { DbfTable::open(dos); });
  EXPECT_TRUE(e.contains(QStringLiteral("кодовая страница"))) << e.toStdString();
  DbfCreateOptions o;
  o.codePage = 0x03;
  EXPECT_FALSE(errorOf([&] { DbfTable::create(tmp.file(QStringLiteral("x.dbf")), {DbfField::C(QStringLiteral("a"), 2)}, o); }).isEmpty());
}
