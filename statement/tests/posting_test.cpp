// The working copy's layout, the combined expense codes and the control sums.
#include <QFile>
#include <gtest/gtest.h>

#include "platform/testsupport/testsupport.h"
#include "statement/posting.h"
#include "statement/sums.h"

namespace orve::statement {
namespace {

// Dereferences the parse result unchecked, so pass only literals that Decimal can parse.
Decimal dec(const char* s) { return *Decimal::parse(std::string_view(s)); }

TEST(WorkingCopy, TheFieldsOfTd01ThenRasdRasd1AndMetki) {
  const auto td = td01Fields();
  const auto op = opinfFields(rasdWidth(10, 3));
  // ASSERT, because the checks below index op up to td.size() + 2 and would read past the end of a
  // shorter list.
  ASSERT_EQ(op.size(), td.size() + 3);
  for (size_t i = 0; i < td.size(); ++i) EXPECT_EQ(op[i].name, td[i].name);
  EXPECT_EQ(op[td.size()].name, QStringLiteral("rasd"));
  // 3 + 4 + 10 + 3 + 5 + 3 = 28: only cst (kolscst) and st vary in width, so kolscst 7 gives 25
  // below.
  EXPECT_EQ(op[td.size()].width, 28);
  EXPECT_EQ(op[td.size() + 1].name, QStringLiteral("rasd1"));
  EXPECT_EQ(op[td.size() + 2].name, QStringLiteral("metki"));
  EXPECT_EQ(op[td.size() + 2].width, 3);
  EXPECT_EQ(rasdWidth(7, 3), 25);
}

TEST(WorkingCopy, RasdSplitsBackByPosition) {
  struct Case {
    int kolscst, st;
    ExpenseCode in;
    QString joined;
  };
  // Each part is padded on the right or cut to its width. In the second case "0104XX" loses "XX"
  // and "1" becomes "1" with four blanks; in the third the empty parts leave 10 + 3 + 5 blanks, so
  // "22601" still starts at offset 25.
  const Case cases[] = {
      {10, 3, {"901", "0104", "01E0012345", "244", "00001", "226"}, "901010401E001234524400001226"},
      {7, 3, {"901", "0104XX", "0020400", "244", "1", "226"}, "90101040020400244" "1    226"},
      {10, 5, {"9", "01", "", "", "", "22601"}, "9  01                    22601"},
  };
  for (const Case& c : cases) {
    const QString r = joinRasd(c.in, c.kolscst, c.st);
    EXPECT_EQ(r, c.joined);
    EXPECT_EQ(r.size(), rasdWidth(c.kolscst, c.st));
    const ExpenseCode back = splitRasd(r, c.kolscst, c.st);
    // Compared in joined form, since cut characters such as "XX" cannot come back; the parts below
    // are compared without their padding.
    EXPECT_EQ(joinRasd(back, c.kolscst, c.st), r);
    EXPECT_EQ(back.rk.trimmed(), c.in.rk.left(3).trimmed());
    EXPECT_EQ(back.cst.trimmed(), c.in.cst.left(c.kolscst).trimmed());
    EXPECT_EQ(back.st.trimmed(), c.in.st.left(c.st).trimmed());
  }
}

TEST(WorkingCopy, AnOlderCopyGetsMetkiAndKeepsItsRows) {
  orve::test::TempDir tmp;
  const QString f = tmp.file(QStringLiteral("opinf.dbf"));
  std::vector<DbfField> old = td01Fields();
  old.push_back(DbfField::C("rasd", 28));
  old.push_back(DbfField::C("rasd1", 28));
  {
    // The table is released at the end of this block, before ensureMetki() works on the same file.
    auto t = DbfTable::create(f, old);
    DbfRecord r = t->blank();
    r.set(QStringLiteral("krn"), Value("0042"));
    r.set(QStringLiteral("sumst"), Value(dec("12.34")));
    t->append(r);
    r.setDeleted(true);
    t->append(r);
  }
  EXPECT_TRUE(ensureMetki(f));
  EXPECT_FALSE(ensureMetki(f));
  auto t = DbfTable::open(f);
  ASSERT_EQ(t->recordCount(), 2u);
  EXPECT_EQ(t->field(t->fieldCount() - 1).name.toLower(), QStringLiteral("metki"));
  EXPECT_EQ(t->read(1).get(QStringLiteral("krn")).text().trimmed(), QStringLiteral("0042"));
  EXPECT_EQ(t->read(1).get(QStringLiteral("sumst")).number(), dec("12.34"));
  EXPECT_TRUE(t->read(2).deleted());
  EXPECT_FALSE(QFile::exists(f + QStringLiteral(".new")));
}

class Sums : public ::testing::Test {
 protected:
  void SetUp() override { t = DbfTable::create(tmp.file(QStringLiteral("opinf.dbf")), opinfFields()); }
  // Presets edizm to 1 and then applies v, so an edizm given in v wins over the preset.
  void row(std::initializer_list<std::pair<const char*, Value>> v, bool deleted = false) {
    DbfRecord r = t->blank();
    r.set(QStringLiteral("edizm"), Value(1));
    for (const auto& [k, x] : v) r.set(QString::fromLatin1(k), x);
    r.setDeleted(deleted);
    t->append(r);
  }
  // Declared before t and so destroyed after it: the table is released before its directory goes.
  orve::test::TempDir tmp;
  std::unique_ptr<DbfTable> t;
};

TEST_F(Sums, TargetItemsWithLatinEReadAsNumbers) {
  // The Latin E reads as the digit 3, giving 0130012345; the Cyrillic letter in the next line ends
  // the number after "01".
  EXPECT_EQ(toText(leadingNumberE(QStringLiteral("01E0012345"))), QStringLiteral("130012345"));
  EXPECT_EQ(toText(leadingNumberE(QStringLiteral("01Б0012345"))), QStringLiteral("1"));
  EXPECT_EQ(toText(leadingNumber(QStringLiteral("  12 3"))), QStringLiteral("12"));
  EXPECT_EQ(toText(leadingNumberNoBlanks(QStringLiteral(" 1 20 510"))), QStringLiteral("120510"));
  EXPECT_EQ(toText(leadingNumber(QStringLiteral("абв"))), QStringLiteral("0"));
  row({{"cst", Value("01E0012345")}, {"sumst", Value(dec("1"))}});
  EXPECT_EQ(toText(controlSums(*t).ks3), QStringLiteral("130012345"));
}

// The two counted rows give 100 - 100 = 0 signed (ks6), 100 + 100 = 200 absolute (ks4) and
// 120210510 twice in ks2. The 999, 77 and 12 sit only in the rows to be skipped, so that they can
// be told apart from counted values.
TEST_F(Sums, SignedAndAbsoluteAmountsCountedRowsOnly) {
  row({{"sumst", Value(dec("100.00"))}, {"nd", Value("120210510")}});
  row({{"sumst", Value(dec("-100.00"))}, {"nd", Value("1202 10510")}});
  row({{"sumst", Value(dec("55.00"))}, {"nd", Value("999")}, {"cst", Value("77")}}, true);  // deleted
  row({{"sumst", Value(dec("0"))}, {"nd", Value("999")}, {"nrs", Value("12")}});          // no amount
  const ControlSums s = controlSums(*t);
  EXPECT_EQ(s.ks6, dec("0.00"));
  EXPECT_EQ(s.ks4, dec("200.00"));
  EXPECT_EQ(s.ks5, 2);
  EXPECT_EQ(s.ks6.toString(), QStringLiteral("0.00"));
  EXPECT_EQ(s.ks4.toString(), QStringLiteral("200.00"));
  EXPECT_EQ(toText(s.ks2), QStringLiteral("240421020"));  // blanks inside the account read away
  EXPECT_EQ(s.ks1, 0);
  EXPECT_EQ(s.ks3, 0);
}

// Row one brings a + b through rasdd and rasdd1, row two b + a through rasdd and ist, so ks7 is
// twice 118210102010011000109. That has 21 digits, more than a 64-bit integer can hold or a double
// can keep exactly.
TEST_F(Sums, CodeSumsBeyondSixtyFourBitsAreExactInAnyOrder) {
  // Two rows whose revenue codes add up beyond 10^19.
  const char* a = "99999999999999999999";  // 20 digits
  const char* b = "18210102010011000110";
  row({{"rasdd", Value(a)}, {"rasdd1", Value(b)}, {"sumst", Value(dec("1"))}});
  row({{"rasdd", Value(b)}, {"ist", Value(a)}, {"sumst", Value(dec("2"))}});
  const ControlSums s1 = controlSums(*t);
  EXPECT_EQ(toText(s1.ks7), QStringLiteral("236420204020022000218"));
  // The same rows the other way round.
  t.reset();
  // The file goes before SetUp() runs again, so that the second table starts empty under the same
  // name.
  QFile::remove(tmp.file(QStringLiteral("opinf.dbf")));
  SetUp();
  row({{"rasdd", Value(b)}, {"ist", Value(a)}, {"sumst", Value(dec("2"))}});
  row({{"rasdd", Value(a)}, {"rasdd1", Value(b)}, {"sumst", Value(dec("1"))}});
  EXPECT_TRUE(controlSums(*t) == s1);
}

TEST_F(Sums, AStatementOfOneBlankRowHasNoSums) {
  row({});
  const ControlSums s = controlSums(*t);
  EXPECT_EQ(s.ks5, 0);
  EXPECT_TRUE(s.ks6.isZero());
  EXPECT_TRUE(s.ks4.isZero());
  EXPECT_EQ(s.ks2, 0);
}

}  // namespace
}  // namespace orve::statement
