/*
 * Drives DbfTable through real files in temporary folders: field values, deletion marks, structure
 * changes, appends by name, damaged headers and appends by several processes. Many tests write a
 * table inside a block, so that it is closed, and then check what a new open reads from the disk.
 * The damage tests create a sound table first and then change bytes at fixed places of its header
 * or records, which ties them to the dBASE layout: a 32-byte header, then 32 bytes for each field.
 * The last test forks, so its children must leave by _exit or a signal and never return into the
 * test runner.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <set>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/core/fileops.h"
#include "platform/dbf/dbf.h"
#include "platform/testsupport/testsupport.h"

using namespace orve;

namespace {

// The last three entries spell out name, type letter, width and decimals. There is no B field
// here; DoubleFieldWithAnyDecimalsReadsItsValue covers that type. A field added here changes the
// field count checked below.
std::vector<DbfField> allTypes() {
  return {DbfField::C(QStringLiteral("ИМ"), 20), DbfField::N(QStringLiteral("SUMST"), 16, 2),
          DbfField::D(QStringLiteral("DV")),     DbfField::L(QStringLiteral("FL")),
          DbfField::M(QStringLiteral("PRI")),    DbfField::I(QStringLiteral("KOLD")),
          {QStringLiteral("TS"), 'T', 8, 0},     {QStringLiteral("CUR"), 'Y', 8, 4},
          {QStringLiteral("F"), 'F', 10, 3}};
}

// The result of parse is used without a look at whether it worked, so pass only literals that are
// valid numbers.
Decimal D(const char* s) { return *Decimal::parse(std::string_view(s)); }

}  // namespace

// Names are set in lower case and read in upper case, Cyrillic ones included, so the test also
// holds the lookup to ignoring letter case.
TEST(DbfTable, WritesAndReadsEveryFieldType) {
  test::TempDir tmp;
  QString path = tmp.file(QStringLiteral("t.dbf"));
  {
    auto t = DbfTable::create(path, allTypes());
    DbfRecord r = t->blank();
    r.set(QStringLiteral("им"), QStringLiteral("ООО \"Ромашка\""));
    r.set(QStringLiteral("sumst"), D("-1234567.89"));
    r.set(QStringLiteral("dv"), QDate(2015, 3, 1));
    r.set(QStringLiteral("fl"), true);
    // 54 characters of text and 100 more of one letter. The check after reopening looks at those
    // last 100, so a memo cut short is noticed.
    r.set(QStringLiteral("pri"), QStringLiteral("Примечание к записи, длиннее одного блока примечаний: ") + QString(100, QChar(0x0436)));
    r.set(QStringLiteral("kold"), -7);
    r.set(QStringLiteral("ts"), QDateTime(QDate(2012, 3, 3), QTime(14, 5, 6)));
    r.set(QStringLiteral("cur"), D("12.3456"));
    r.set(QStringLiteral("f"), D("3.141"));
    // An append returns the number of the new record, counted from 1.
    EXPECT_EQ(t->append(r), 1u);
    EXPECT_EQ(t->appendBlank(), 2u);
  }
  auto t = DbfTable::open(path);
  ASSERT_EQ(t->recordCount(), 2u);
  EXPECT_EQ(t->fieldCount(), 9);
  DbfRecord r = t->read(1);
  // Text comes back padded to the field's width: 13 characters and 7 spaces make 20.
  EXPECT_EQ(r.get(QStringLiteral("ИМ")).text(), QStringLiteral("ООО \"Ромашка\"       "));
  EXPECT_EQ(r.get(QStringLiteral("SUMST")).number().toStdString(), "-1234567.89");
  EXPECT_EQ(r.get(QStringLiteral("DV")).date(), QDate(2015, 3, 1));
  EXPECT_TRUE(r.get(QStringLiteral("FL")).logical());
  EXPECT_TRUE(r.get(QStringLiteral("PRI")).text().endsWith(QString(100, QChar(0x0436))));
  EXPECT_EQ(r.get(QStringLiteral("KOLD")).number().toInt64(), -7);
  EXPECT_EQ(r.get(QStringLiteral("TS")).dateTime(), QDateTime(QDate(2012, 3, 3), QTime(14, 5, 6)));
  EXPECT_EQ(r.get(QStringLiteral("CUR")).number().toStdString(), "12.3456");
  EXPECT_EQ(r.get(QStringLiteral("F")).number().toStdString(), "3.141");
  DbfRecord b = t->read(2);
  EXPECT_FALSE(b.get(QStringLiteral("DV")).date().isValid());  // the empty date is a value
  // A number never filled in reads as zero with the decimals of its field, not as an error.
  EXPECT_EQ(b.get(QStringLiteral("SUMST")).number().toStdString(), "0.00");
  EXPECT_EQ(b.get(QStringLiteral("PRI")).text(), QString());
  EXPECT_THROW(r.get(QStringLiteral("nosuch")), Error);
}

// Of records 1 to 5, numbers 2 and 5 end up deleted; 4 is marked and recalled, so pack has to go
// by the last state of a mark.
TEST(DbfTable, DeletionMarksPackAndZap) {
  test::TempDir tmp;
  QString path = tmp.file(QStringLiteral("t.dbf"));
  {
    auto t = DbfTable::create(path, {DbfField::N(QStringLiteral("N"), 5), DbfField::M(QStringLiteral("M"))});
    for (int i = 1; i <= 5; ++i) {
      DbfRecord r = t->blank();
      r.set(0, i);
      r.set(1, QStringLiteral("memo %1").arg(i));
      t->append(r);
    }
    t->setDeleted(2, true);
    t->setDeleted(4, true);
    t->setDeleted(4, false);  // recall
    t->setDeleted(5, true);
  }
  auto t = DbfTable::open(path, OpenMode::Exclusive);
  EXPECT_TRUE(t->isDeleted(2));
  EXPECT_FALSE(t->isDeleted(4));
  t->pack();
  ASSERT_EQ(t->recordCount(), 3u);
  // Numbers and memos are gathered side by side: pack moves record 3 to place 2 and record 4 to
  // place 3, and each must still lead to its own memo.
  std::vector<int64_t> kept;
  QStringList memos;
  t->scan([&](const DbfRecord& r) {
    kept.push_back(r.number(0).toInt64());
    memos << r.get(1).text();
    return true;
  });
  EXPECT_EQ(kept, (std::vector<int64_t>{1, 3, 4}));
  EXPECT_EQ(memos, (QStringList{QStringLiteral("memo 1"), QStringLiteral("memo 3"), QStringLiteral("memo 4")}));
  t->zap();
  EXPECT_EQ(t->recordCount(), 0u);
  // Lets the exclusive open go, so that the shared opens below can succeed.
  t.reset();
  EXPECT_EQ(DbfTable::open(path)->recordCount(), 0u);
  // An emptied table is its header and one byte, the end-of-file mark.
  EXPECT_EQ(QFileInfo(path).size(), DbfTable::open(path)->headerLength() + 1);
}

TEST(DbfTable, WideRecordsOfManyFields) {
  test::TempDir tmp;
  QString path = tmp.file(QStringLiteral("wide.dbf"));
  std::vector<DbfField> fs;
  for (int i = 0; i < 100; ++i) fs.push_back(DbfField::C(QStringLiteral("F%1").arg(i), 234));
  {
    auto t = DbfTable::create(path, fs);
    // 100 fields of 234 bytes and one byte for the deletion mark.
    EXPECT_EQ(t->recordLength(), 23401);
    DbfRecord r = t->blank();
    for (int i = 0; i < 100; ++i) r.set(i, QStringLiteral("значение %1").arg(i));
    t->append(r);
  }
  auto t = DbfTable::open(path);
  // The last field begins 1 + 99 * 234 = 23167 bytes into the record, so offsets must hold far
  // beyond the first fields.
  EXPECT_EQ(t->read(1).get(99).text().trimmed(), QStringLiteral("значение 99"));
  // 256 fields of one byte make a record of just 257 bytes, so it is the number of fields that is
  // refused, not the length.
  std::vector<DbfField> many;
  for (int i = 0; i < 256; ++i) many.push_back(DbfField::C(QStringLiteral("F%1").arg(i), 1));
  EXPECT_THROW(DbfTable::create(tmp.file(QStringLiteral("x.dbf")), many), Error);
}

// addColumn and dropColumn take a path and need the table to themselves, so every open of it is
// closed, by a block or a reset, before a call that should succeed.
TEST(DbfTable, StructureOperationsKeepRows) {
  test::TempDir tmp;
  QString a = tmp.file(QStringLiteral("a.dbf")), b = tmp.file(QStringLiteral("b.dbf"));
  {
    auto t = DbfTable::create(a, {DbfField::C(QStringLiteral("KOD"), 5), DbfField::N(QStringLiteral("SUM"), 10, 2),
                                  DbfField::M(QStringLiteral("PRI"))});
    for (int i = 0; i < 3; ++i) {
      DbfRecord r = t->blank();
      r.set(0, QStringLiteral("к%1").arg(i));
      r.set(1, D("1.25"));
      r.set(2, QStringLiteral("п%1").arg(i));
      t->append(r);
    }
    t->setDeleted(3, true);
  }
  addColumn(a, DbfField::C(QStringLiteral("NEW"), 3));
  {
    auto t = DbfTable::open(a);
    EXPECT_EQ(t->fieldCount(), 4);
    EXPECT_EQ(t->recordCount(), 3u);
    EXPECT_TRUE(t->isDeleted(3));  // marks survive the rewrite
    // The memo has to follow its row through the rewrite: record 2 was appended with i = 1.
    EXPECT_EQ(t->read(2).get(QStringLiteral("PRI")).text(), QStringLiteral("п1"));
  }
  dropColumn(a, QStringLiteral("sum"));
  // fieldIndex answers -1 for a name it does not find, while dropColumn throws.
  EXPECT_EQ(DbfTable::open(a)->fieldIndex(QStringLiteral("SUM")), -1);
  EXPECT_THROW(dropColumn(a, QStringLiteral("nosuch")), Error);
  {
    // Append by name: the target has SUM wider and no PRI; deleted rows are not taken.
    auto dst = DbfTable::create(b, {DbfField::N(QStringLiteral("SUM"), 12, 3), DbfField::C(QStringLiteral("KOD"), 3)});
    // An open held by this same process is enough to make addColumn fail; once it is let go, the
    // same call works.
    auto held = DbfTable::open(a);
    EXPECT_THROW(addColumn(a, DbfField::N(QStringLiteral("SUM"), 10, 2)), FileInUse);  // needs exclusive use
    held.reset();
    // The column comes back blank: the old 1.25 went with the dropped one, so the sums appended
    // further down are zero.
    addColumn(a, DbfField::N(QStringLiteral("SUM"), 10, 2));
  }
  auto src = DbfTable::open(a);
  auto dst = DbfTable::open(b);
  // Three rows, the third deleted, so two are taken.
  EXPECT_EQ(appendFrom(*dst, *src), 2u);
  // KOD shrinks from 5 characters to 3, so one padding space is left after the two letters.
  EXPECT_EQ(dst->read(2).get(QStringLiteral("KOD")).text(), QStringLiteral("к1 "));
  // Zero shown with the three decimals of the target field, not the two of the source.
  EXPECT_EQ(dst->read(2).get(QStringLiteral("SUM")).number().toStdString(), "0.000");
}

// A value going into a field of another type or width, as an append by field name converts it.
TEST(DbfTable, AppendByNameConvertsBetweenTypes) {
  const Decimal d = *Decimal::parse(std::string_view("-12.5"));
  // Source and target fields are both named F, since the append pairs fields by name. The cases
  // fix the rules: text is cut to the width, a number is taken from the start of a text and what
  // follows it dropped, text without a number gives zero, dates turn into day/month/year text and
  // back, and a logical value travels as T.
  struct Case {
    DbfField from, to;
    Value in;
    QString out;  // as the target field displays it
  } cases[] = {
      {DbfField::C(QStringLiteral("F"), 10), DbfField::C(QStringLiteral("F"), 3), Value(QStringLiteral("абвгд")), QStringLiteral("абв")},
      {DbfField::C(QStringLiteral("F"), 10), DbfField::N(QStringLiteral("F"), 8, 2), Value(QStringLiteral(" 7.25 шт")), QStringLiteral("7.25")},
      {DbfField::C(QStringLiteral("F"), 10), DbfField::N(QStringLiteral("F"), 8, 2), Value(QStringLiteral("нет")), QStringLiteral("0.00")},
      {DbfField::N(QStringLiteral("F"), 8, 2), DbfField::C(QStringLiteral("F"), 10), Value(d), QStringLiteral("-12.50")},
      {DbfField::D(QStringLiteral("F")), DbfField::C(QStringLiteral("F"), 10), Value(QDate(2023, 1, 9)), QStringLiteral("09/01/2023")},
      {DbfField::C(QStringLiteral("F"), 10), DbfField::D(QStringLiteral("F")), Value(QStringLiteral("09/01/2023")), QStringLiteral("09.01.2023")},
      {DbfField::L(QStringLiteral("F")), DbfField::C(QStringLiteral("F"), 1), Value(true), QStringLiteral("T")},
      {DbfField::C(QStringLiteral("F"), 1), DbfField::L(QStringLiteral("F")), Value(QStringLiteral("T")), QStringLiteral(".T.")},
  };
  test::TempDir tmp;
  int n = 0;
  for (const Case& c : cases) {
    // The counter goes up only in the second name, so a and b of one case share a number; a
    // failure message therefore shows the case's index plus one.
    const QString a = tmp.file(QStringLiteral("a%1.dbf").arg(n)), b = tmp.file(QStringLiteral("b%1.dbf").arg(n++));
    auto src = DbfTable::create(a, {c.from});
    DbfRecord r = src->blank();
    r.set(0, c.in);
    src->append(r);
    auto dst = DbfTable::create(b, {c.to});
    ASSERT_EQ(appendFrom(*dst, *src), 1u);
    // Trimmed because a fixed-width field pads what it shows; the cases are about the value.
    EXPECT_EQ(dst->read(1).get(0).display().trimmed(), c.out) << n;
  }
  // A number the target cannot hold names the target and the field.
  auto src = DbfTable::create(tmp.file(QStringLiteral("w.dbf")), {DbfField::N(QStringLiteral("SUM"), 8, 2)});
  DbfRecord r = src->blank();
  // Eight characters, an exact fit for N(8,2). The target N(6,2) holds 999.99 at most, so the
  // append has to refuse rather than cut digits.
  r.set(0, Value(*Decimal::parse(std::string_view("12345.67"))));
  src->append(r);
  auto dst = DbfTable::create(tmp.file(QStringLiteral("n.dbf")), {DbfField::N(QStringLiteral("SUM"), 6, 2)});
  try {
    appendFrom(*dst, *src);
    ADD_FAILURE() << "appended";
  } catch (const Error& e) {
    EXPECT_TRUE(e.text().contains(QStringLiteral("SUM")));
    // The file named is the target, where the value does not fit, not the source it was read from.
    EXPECT_EQ(e.file(), tmp.file(QStringLiteral("n.dbf")));
  }
}

// First come files that must not open, then a file that opens but holds bad values. They are all
// cut or changed from the bytes of one sound table of three blank rows.
TEST(DbfTable, DamagedFilesAreClearErrorsNamingTheFile) {
  test::TempDir tmp;
  QString good = tmp.file(QStringLiteral("good.dbf"));
  {
    auto t = DbfTable::create(good, {DbfField::D(QStringLiteral("DV")), DbfField::N(QStringLiteral("S"), 6, 2),
                                     DbfField::M(QStringLiteral("M"))});
    for (int i = 0; i < 3; ++i) t->appendBlank();
  }
  auto bytes = [&](const QString& p) {
    QFile f(p);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
  };
  auto put = [&](const QString& name, const QByteArray& data) {
    QString p = tmp.file(name);
    QFile f(p);
    f.open(QIODevice::WriteOnly);
    f.write(data);
    return p;
  };
  QByteArray all = bytes(good);
  QByteArray memo = bytes(tmp.file(QStringLiteral("good.fpt")));
  // Records start right after the header, so the offsets below are counted from here.
  int hl = DbfTable::open(good)->headerLength();

  // withMemo puts the memo file beside the table, so that trunc.dbf fails for its missing rows and
  // not for a missing memo. It keeps the header, the first record of 19 bytes and one byte of the
  // second, while the header still counts three.
  struct Case {
    QString name;
    QByteArray data;
    bool withMemo;
  } cases[] = {
      {QStringLiteral("empty.dbf"), QByteArray(), false},
      {QStringLiteral("short.dbf"), all.left(20), false},
      {QStringLiteral("text.dbf"), QByteArray("this is not a table at all, just some text\n").repeated(20), false},
      {QStringLiteral("trunc.dbf"), all.left(hl + 20), true},
      {QStringLiteral("nomemo.dbf"), all, false},
  };
  for (const Case& c : cases) {
    QString p = put(c.name, c.data);
    if (c.withMemo) put(QFileInfo(c.name).completeBaseName() + QStringLiteral(".fpt"), memo);
    try {
      DbfTable::open(p);
      ADD_FAILURE() << "opened " << c.name.toStdString();
    } catch (const Error& e) {
      EXPECT_EQ(e.file(), p);
      EXPECT_FALSE(e.message().isEmpty());
      // A header or field list that is no table's is told apart from a missing memo file.
      EXPECT_EQ(dynamic_cast<const NotATable*>(&e) != nullptr, c.name != QStringLiteral("nomemo.dbf")) << c.name.toStdString();
    }
  }
  // Invalid values inside a sound file: the read fails with the field and record named.
  QByteArray bad = all;
  // One byte past the header, behind the deletion mark, is the first record's date.
  std::memcpy(bad.data() + hl + 1, "20151340", 8);        // month 13
  // A record is 1 + 8 + 6 + 4 = 19 bytes, so this is the second record, past its mark and its
  // date.
  std::memcpy(bad.data() + hl + 19 + 9, "1x.00 ", 6);     // second record, field S
  QString p = put(QStringLiteral("bad.dbf"), bad);
  put(QStringLiteral("bad.fpt"), memo);
  // Header, length and memo file are in order, so the open succeeds; the bad values come to light
  // only when their fields are asked for.
  auto t = DbfTable::open(p);
  try {
    t->read(1).get(0);
    ADD_FAILURE();
  } catch (const Error& e) {
    EXPECT_TRUE(e.message().contains(QStringLiteral("DV"))) << e.text().toStdString();
    EXPECT_EQ(e.file(), p);
  }
  EXPECT_THROW(t->read(2).get(1), Error);
  // The table has three records; a number past the end is an error, not a blank record.
  EXPECT_THROW(t->read(4), Error);
}

// A planted table whose only field is the hidden null-flags field shows no field at all: asking
// for field 1 of its records is an error naming the file, like any other damage.
TEST(DbfTable, AskingForAFieldItDoesNotHaveIsAnErrorNamingTheFile) {
  test::TempDir tmp;
  const QString path = tmp.file(QStringLiteral("hidden.dbf"));
  DbfCreateOptions o;
  o.format = DbfFormat::FoxPro;
  // The blank row gives the reads below a record 1 to work on, and the table is closed at the end
  // of this statement, before its bytes are changed.
  DbfTable::create(path, {DbfField::C(QStringLiteral("X"), 1)}, o)->appendBlank();
  QByteArray b = test::readFile(path);
  // Ten letters and a zero byte fill the 11 bytes of the name exactly, so the replacement moves
  // nothing that follows.
  QByteArray name("_NullFlags", 10);
  name.append('\0');
  b.replace(32, 11, name);
  // The first field's entry starts at byte 32; its type is 11 bytes in and its flags 18 bytes in.
  b[32 + 11] = '0';
  b[32 + 18] = 0x01;  // a system field
  test::writeFile(path, b);
  auto t = DbfTable::open(path, OpenMode::Shared);
  EXPECT_EQ(t->fieldCount(), 0);
  // With no visible field even index 0 is out of range; -1 and 5 try both sides of it.
  for (int i : {0, -1, 5}) {
    try {
      (void)t->read(1).get(i);
      ADD_FAILURE() << i;
    } catch (const Error& e) {
      EXPECT_EQ(e.file(), path);
    }
  }
  // Writing is held to the same limit as reading.
  EXPECT_THROW(t->blank().set(0, Value(QStringLiteral("x"))), Error);
}

// A table planted in the shared folder may describe a typed field narrower or wider than its
// type: reading or writing it would run past the field and the record, so the table is refused
// on open, naming the file and the field.
TEST(DbfTable, RefusesTypedFieldOfWrongWidth) {
  // The table is created with a proper width, which is then overwritten in the header. The two
  // cases that open show that a changed width alone is no reason to refuse: N may grow from 16 to
  // 20, while 21 is too wide.
  struct Case {
    DbfField field;
    int width;  // the width written into the header
    DbfFormat format;
    bool opens;
  };
  const Case cases[] = {
      {DbfField::D(QStringLiteral("DV")), 1, DbfFormat::FoxPro, false},
      {DbfField::D(QStringLiteral("DV")), 9, DbfFormat::FoxPro, false},
      {DbfField::I(QStringLiteral("KOLD")), 1, DbfFormat::FoxPro, false},
      {{QStringLiteral("CUR"), 'Y', 8, 4}, 4, DbfFormat::FoxPro, false},
      {{QStringLiteral("DBL"), 'B', 8, 2}, 2, DbfFormat::FoxPro, false},
      {{QStringLiteral("TS"), 'T', 8, 0}, 7, DbfFormat::FoxPro, false},
      {DbfField::M(QStringLiteral("PRI")), 3, DbfFormat::FoxPro, false},
      {DbfField::N(QStringLiteral("SUMST"), 20, 2), 21, DbfFormat::FoxPro, false},
      {DbfField::C(QStringLiteral("IM"), 254), 255, DbfFormat::FoxPro, false},
      {DbfField::N(QStringLiteral("SUMST"), 16, 2), 20, DbfFormat::FoxPro, true},
      {DbfField::C(QStringLiteral("IM"), 254), 254, DbfFormat::Dbase3, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QStringLiteral("%1 %2").arg(c.field.name).arg(c.width).toStdString());
    test::TempDir tmp;
    const QString path = tmp.file(QStringLiteral("t.dbf"));
    DbfCreateOptions o;
    o.format = c.format;
    DbfTable::create(path, {DbfField::C(QStringLiteral("KOD"), 3), c.field}, o);
    QByteArray b = test::readFile(path);
    // The record length is changed to match the new width, so the refusal must come from the width
    // and not from a sum that does not add up. For C at 255 it is 259, stored low byte first as 3
    // and 1. The table has no rows, so none are displaced.
    const int reclen = 1 + 3 + c.width;
    b[10] = static_cast<char>(reclen & 0xFF);
    b[11] = static_cast<char>(reclen >> 8);
    // KOD takes the entry at byte 32, so the tested field's entry is at 64, with its width 16
    // bytes in.
    b[64 + 16] = static_cast<char>(c.width);
    test::writeFile(path, b);
    if (c.opens) {
      EXPECT_NO_THROW(DbfTable::open(path, OpenMode::Shared));
      continue;
    }
    try {
      // Reaching the failure line takes an open, a set and an append that all pass; an error from
      // any of them must still name the field and the file.
      auto t = DbfTable::open(path, OpenMode::Shared);
      DbfRecord r = t->blank();
      r.set(c.field.name, c.field.type == 'D' ? Value(QDate(2024, 1, 31)) : Value(Decimal::fromInt(7)));
      t->append(r);
      ADD_FAILURE() << "opened";
    } catch (const Error& e) {
      EXPECT_TRUE(e.message().contains(c.field.name)) << e.message().toStdString();
      EXPECT_TRUE(e.file().endsWith(QStringLiteral("t.dbf")));
    }
  }
}

// A B field's decimals only say how it is shown: 255 of them (a planted header) leave a large
// number as it is stored, where scaling it to the decimals would overflow.
TEST(DbfTable, DoubleFieldWithAnyDecimalsReadsItsValue) {
  test::TempDir tmp;
  const QString path = tmp.file(QStringLiteral("t.dbf"));
  {
    auto t = DbfTable::create(path, {{QStringLiteral("DBL"), 'B', 8, 2}});
    for (const char* v : {"1000000000000000000000000000000", "12.5", "-0.25"}) {
      DbfRecord r = t->blank();
      r.set(0, Value(*Decimal::parse(std::string_view(v))));
      t->append(r);
    }
  }
  QByteArray b = test::readFile(path);
  // Byte 17 of the first field's entry holds the decimals; 255 is the most one byte can say.
  b[32 + 17] = static_cast<char>(255);
  test::writeFile(path, b);
  auto t = DbfTable::open(path, OpenMode::Shared);
  EXPECT_EQ(t->read(1).get(0).number(), *Decimal::parse(std::string_view("1000000000000000000000000000000")));
  // The 255 decimals asked for end at 18 for numbers of this size. 12.5 and -0.25 are exact in
  // binary, so the digits after them are zeros.
  EXPECT_EQ(t->read(2).get(0).number().toStdString(), "12.500000000000000000");
  EXPECT_EQ(t->read(3).get(0).number().toStdString(), "-0.250000000000000000");
}

// Rows appended in batches: two processes appending at once each get their own numbers and
// every row arrives whole; a reader beside a writer killed half-way through a batch never counts
// a row that is not on disk; a failed write leaves the count as it was.
TEST(DbfTable, BatchAppendsOfTwoProcessesAKilledOneAndAFailedWrite) {
  // Each process opens the table for itself after the fork; none is open in the parent at that
  // moment, so no handle is shared.
  test::TempDir tmp;
  const QString path = tmp.file(QStringLiteral("t.dbf"));
  DbfTable::create(path, {DbfField::C(QStringLiteral("who"), 1), DbfField::N(QStringLiteral("seq"), 8),
                          DbfField::M(QStringLiteral("pri")), DbfField::C(QStringLiteral("p1"), 245), DbfField::C(QStringLiteral("p2"), 245),
                          DbfField::C(QStringLiteral("p3"), 245), DbfField::C(QStringLiteral("p4"), 245)});
  // Batches of 1,500 rows of 1 KB: two runs of the disk and more each.
  auto batch = [&](DbfTable& t, char who, int from) {
    // Returns the number of the batch's first row. Rows whose seq divides by 500 get a memo, three
    // in a batch, and the four wide fields repeat the writer's letter, so a row mixed from two
    // writers can be told.
    std::vector<DbfRecord> rows;
    for (int i = from; i < from + 1500; ++i) {
      DbfRecord r = t.blank();
      r.set(0, Value(QString(QLatin1Char(who))));
      r.set(1, Value(Decimal::fromInt(i)));
      for (int f = 3; f < 7; ++f) r.set(f, Value(QString(245, QLatin1Char(who))));
      if (i % 500 == 0) r.set(2, Value(QStringLiteral("примечание %1").arg(i)));
      rows.push_back(r);
    }
    return t.append(rows);
  };
  // Checks rows against what batch writes and stops the scan at the first bad one. With a set it
  // also fails on a row seen twice; the readers beside a running writer pass none, as they scan
  // the same rows again and again.
  auto intact = [&](DbfTable& t, std::set<std::pair<char, int>>* seen) {
    bool ok = true;
    t.scan([&](const DbfRecord& r) {
      const QString who = r.text(0);
      const int seq = static_cast<int>(r.number(1).toInt64());
      ok = ok && (who == u"a" || who == u"b");
      for (int f = 3; ok && f < 7; ++f) ok = r.text(f) == QString(245, who[0]);
      if (seq % 500 == 0) ok = ok && r.get(2).text() == QStringLiteral("примечание %1").arg(seq);
      if (seen) ok = seen->insert({who[0].toLatin1(), seq}).second && ok;
      return ok;
    });
    return ok;
  };
  const pid_t child = fork();
  if (child == 0) {
    bool ok = true;
    try {
      auto t = DbfTable::open(path, OpenMode::Shared);
      // An exception must not leave the child's branch: the runner would catch it and carry on
      // with the tests in a second process.
      for (int b = 0; b < 3; ++b) batch(*t, 'b', b * 1500);
    } catch (...) {
      ok = false;
    }
    // _exit runs no destructors, so the child does not remove the temporary folder that the parent
    // is still using.
    _exit(ok ? 0 : 1);
  }
  {
    auto t = DbfTable::open(path, OpenMode::Shared);
    // Every append so far is 1,500 rows, so a first row at 1, 1501, 3001 and so on shows that the
    // batches did not mix.
    for (int b = 0; b < 3; ++b) EXPECT_EQ((batch(*t, 'a', b * 1500) - 1) % 1500, 0u);
  }
  int st = 0;
  waitpid(child, &st, 0);
  ASSERT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
  {
    auto t = DbfTable::open(path, OpenMode::Shared);
    std::set<std::pair<char, int>> seen;
    EXPECT_TRUE(intact(*t, &seen));
    // Two processes with three batches of 1,500 each. The count and the set agree only when no row
    // is lost and none doubled.
    EXPECT_EQ(t->recordCount(), 9000u);
    EXPECT_EQ(seen.size(), 9000u);
  }

  const pid_t writer = fork();
  if (writer == 0) {
    auto t = DbfTable::open(path, OpenMode::Shared);
    // Numbers start at 10000, apart from the 0 to 4499 used above, and still divide by 500 where a
    // memo is due.
    for (int b = 0; b < 40; ++b) batch(*t, 'b', 10000 + b * 1500);
    // Keeps the child from running on into the parent's code should it finish all its batches
    // before it is killed.
    pause();
  }
  {
    // Killed while it writes, once it has appended a few batches.
    auto t = DbfTable::open(path, OpenMode::Shared);
    // Goes on until the writer has added six batches, 18,000 rows in all, and reads the whole
    // table in between.
    for (int i = 0; t->recordCount() < 9000 + 6 * 1500; ++i) {
      EXPECT_TRUE(intact(*t, nullptr)) << "read " << i;
      // The count may move only by whole batches, so a reader never sees part of one counted.
      EXPECT_EQ(t->recordCount() % 1500, 0u);
    }
  }
  kill(writer, SIGKILL);
  // Once the child is reaped it is surely gone, and its locks with it, before the table is opened
  // again.
  waitpid(writer, nullptr, 0);
  auto t = DbfTable::open(path, OpenMode::Shared);
  // Taken after the kill, since nobody can say how many batches the writer got through; the checks
  // below go by this number alone.
  const uint32_t before = t->recordCount();
  EXPECT_TRUE(intact(*t, nullptr));
  fileops::failAt(fileops::Op::Write, 2);
  EXPECT_THROW(batch(*t, 'a', 20000), Error);
  // Faults are cleared before the batch is tried again, as that append has to succeed.
  fileops::clearFaults();
  EXPECT_EQ(t->recordCount(), before);
  // The same batch now starts right after the old count: the failed try left neither a gap nor
  // rows that count.
  EXPECT_EQ(batch(*t, 'a', 20000), before + 1);
  EXPECT_TRUE(intact(*t, nullptr));
}
