// The posting rules of 1C documents: the "$" correspondences a file's rows get, and the save's
// signs, source codes and code sides.
#include "stmtimport/tests/fixture.h"

namespace orve::stmtimport::test {
namespace {

// Both amounts lack a default because a row needs them; the rest default to blank, so a test can
// stop after the last field it needs. Rows are filled by position, so a new field belongs at the
// end.
struct Row {
  const char* sump;
  const char* sums;
  const char* rasdd1 = "";
  const char* bk = "";
  const char* nd = "";
  const char* prd = "";
  const char* nk = "";
  const char* prk = "";
};

// Both amounts must be valid decimals, because the parse result is dereferenced at once. Every row
// gets "05" in dkd1, even one without a code.
void add(DbfTable& q50, const Row& r) {
  DbfRecord rec = q50.blank();
  rec.set(QStringLiteral("sump"), Value(*Decimal::parse(QString::fromLatin1(r.sump))));
  rec.set(QStringLiteral("sums"), Value(*Decimal::parse(QString::fromLatin1(r.sums))));
  rec.set(QStringLiteral("rasdd1"), Value(u(r.rasdd1)));
  rec.set(QStringLiteral("dkd1"), Value(QStringLiteral("05")));
  rec.set(QStringLiteral("bk"), Value(u(r.bk)));
  rec.set(QStringLiteral("nd"), Value(u(r.nd)));
  rec.set(QStringLiteral("prd"), Value(u(r.prd)));
  rec.set(QStringLiteral("nk"), Value(u(r.nk)));
  rec.set(QStringLiteral("prk"), Value(u(r.prk)));
  q50.append(rec);
}

TEST(Rules1c, TheLastFittingDollarCorrespondenceWins) {
  // The first and third entries both credit 140110110 but differ in the debit account and in prk,
  // so the result shows which of them was taken.
  const std::vector<Correspondence> all{{u("120211110"), u("1"), u("140110110"), u("1")},  // receipts of 110
                                        {u("140110110"), u("1"), u("120211110"), u("1")},  // write-offs of 110
                                        {u("120211999"), u("1"), u("140110110"), u("2")}}; // later receipts of 110
  Reading r;
  const char* code = "18210102010011000110";
  add(*r.q50, {"10", "0", code});
  add(*r.q50, {"0", "10", code});
  add(*r.q50, {"0", "10", "", code});      // found only in the purpose
  add(*r.q50, {"10", "0", "18210102010011000120"});
  // Three of the four rows are filled: the last one's code ends in 120, which no entry's account
  // does, and its accounts stay blank.
  EXPECT_EQ(assignCorrespondences(*r.q50, all), 3);
  const auto rows = r.rows();
  // Debit, credit and prk are joined into one string: 120211999, 140110110 and 2 come from the
  // third entry, where the first would have given 120211110 and a 1.
  EXPECT_EQ(field(rows[0], "nd") + field(rows[0], "nk") + field(rows[0], "prk"), u("1202119991401101102"));
  EXPECT_EQ(field(rows[1], "nd") + field(rows[1], "nk"), u("140110110120211110"));
  EXPECT_EQ(field(rows[2], "nd") + field(rows[2], "nk"), u("140110110120211110"));
  EXPECT_EQ(field(rows[3], "nd") + field(rows[3], "nk"), QString());

  // Only rows of `tsp4` marked "$" in `vo`, in table order.
  orve::test::TempDir d;
  auto tsp4 = DbfTable::create(d.file(QStringLiteral("tsp4.dbf")),
                               {DbfField::C(QStringLiteral("nd"), 10), DbfField::C(QStringLiteral("prd"), 1),
                                DbfField::C(QStringLiteral("nk"), 10), DbfField::C(QStringLiteral("prk"), 1),
                                DbfField::C(QStringLiteral("vo"), 20)});
  // nd repeats vo (x where vo is blank), so the result names the rows it came from. "1$" is
  // expected as well as "$", so the mark need not stand alone.
  for (const char* vo : {"1$", "", "$", "1"}) {
    DbfRecord t = tsp4->blank();
    t.set(QStringLiteral("nd"), Value(u(vo).isEmpty() ? u("x") : u(vo)));
    t.set(QStringLiteral("vo"), Value(u(vo)));
    tsp4->append(t);
  }
  const auto dollar = dollarCorrespondences(*tsp4);
  ASSERT_EQ(dollar.size(), 2u);
  EXPECT_EQ(dollar[0].nd, u("1$"));
  EXPECT_EQ(dollar[1].nd, u("$"));
}

TEST(Rules1c, SaveGivesSignsSourcesAndCodeSides) {
  Reading r;
  const char* code = "18210102010011000110";
  add(*r.q50, {"0", "200", code, "", "120211510", "1", "140110110", "1"});     // write-off on a 510 debit
  add(*r.q50, {"300", "0", code, "", "140110110", "1", "120211610", "1"});     // receipt on a 610 credit
  add(*r.q50, {"400", "0", code, "", "120211510", "1", "120211610", "1"});     // both
  add(*r.q50, {"0", "50", code});                                            // write-off without one
  add(*r.q50, {"0", "60", code});
  add(*r.q50, {"70", "0", code});                                            // receipt without one
  add(*r.q50, {"80", "0", code});
  // Record numbers start at 1, so 7 is the 80 row just added, while the rows checked below are
  // indexed from 0.
  r.q50->setDeleted(7, true);
  const SaveSettings s{u("01050201050000510"), u("01050201050000610"), 10, 3};
  for (const ui::Answer a : {ui::Answer::Yes, ui::Answer::No}) {
    SCOPED_TRACE(int(a));
    Reading copy;
    // The save changes its table, so each answer runs on a fresh copy, deletion marks included.
    r.q50->scan([&](const DbfRecord& rec) {
      DbfRecord c = copy.q50->blank();
      for (int f = 0; f < rec.table()->fieldCount(); ++f) c.set(f, rec.get(f));
      c.setDeleted(rec.deleted());
      copy.q50->append(c);
      return true;
    });
    int asked = 0;
    saveRows(*copy.q50, s, [&] {
      ++asked;
      return a == ui::Answer::Yes;
    });
    // Two write-offs, 50 and 60, have no 510 debit, yet the question comes once and its answer
    // holds for both.
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(copy.q50->recordCount(), 6u);  // the marked row is gone
    const auto rows = copy.rows();
    EXPECT_EQ(amount(rows[0], "sumst"), u("-200.00"));
    EXPECT_EQ(field(rows[0], "ist") + u("|") + field(rows[0], "ist1"), u("01050201050000510|"));
    // A receipt with a 610 credit turns negative whatever the answer, and its code and "05" move
    // to rasdd and dkd, leaving the credit side to the source in ist1.
    EXPECT_EQ(amount(rows[1], "sumst"), u("-300.00"));
    EXPECT_EQ(field(rows[1], "rasdd") + field(rows[1], "dkd") + u("|") + field(rows[1], "rasdd1") + field(rows[1], "dkd1"),
              u(code) + u("05|"));
    EXPECT_EQ(field(rows[1], "ist1"), u("01050201050000610"));
    EXPECT_EQ(amount(rows[2], "sumst"), u("-400.00"));
    EXPECT_EQ(field(rows[2], "ist") + field(rows[2], "ist1"), u("0105020105000051001050201050000610"));
    const char* sign = a == ui::Answer::Yes ? "-" : "";
    EXPECT_EQ(amount(rows[3], "sumst"), u(sign) + u("50.00"));
    EXPECT_EQ(amount(rows[4], "sumst"), u(sign) + u("60.00"));
    // The answer touches write-offs only: this receipt stays positive under both.
    EXPECT_EQ(amount(rows[5], "sumst"), u("70.00"));
    EXPECT_EQ(field(rows[5], "rasd") + field(rows[5], "rk"), QString());  // nothing moved
  }
}

TEST(Rules1c, CodesMovedToTheExpenseSideAreSplitByTheYear) {
  const char* code = "18210102010011000110";
  struct Case {
    int kolscst;
    const char* rk;
    const char* rasdr;
    const char* cst;
    const char* cstv;
    const char* pvid;
  };
  // kolscst is the width of cst. After three characters of rk and four of rasdr, 7 leaves 000 for
  // cstv and 110 for pvid, while 10 takes 2010011000 and leaves just 110 for cstv, so pvid is
  // blank.
  for (const Case c : {Case{7, "182", "1010", "2010011", "000", "110"}, Case{10, "182", "1010", "2010011000", "110", ""}}) {
    SCOPED_TRACE(c.kolscst);
    Reading r;
    add(*r.q50, {"10", "0", code, "", "140110110", "1", "120211110", "2"});
    // With no code to split, this row must keep its split fields blank.
    add(*r.q50, {"10", "0", "", "", "140110110", "1", "120211110", "1"});
    saveRows(*r.q50, {u("a"), u("b"), c.kolscst, 3}, [] { return false; });
    const auto rows = r.rows();
    EXPECT_EQ(field(rows[0], "rasd1"), u(code));
    EXPECT_EQ(field(rows[0], "rasdd1"), QString());
    EXPECT_EQ(field(rows[0], "rk1"), u(c.rk));
    EXPECT_EQ(field(rows[0], "rasdr1"), u(c.rasdr));
    EXPECT_EQ(field(rows[0], "cst1"), u(c.cst));
    EXPECT_EQ(field(rows[0], "cstv1"), u(c.cstv));
    EXPECT_EQ(field(rows[0], "pvid1"), u(c.pvid));
    EXPECT_EQ(field(rows[0], "st1"), QString());
    EXPECT_EQ(field(rows[1], "rk1") + field(rows[1], "cst1") + field(rows[1], "rk"), QString());
  }
}

}  // namespace
}  // namespace orve::stmtimport::test
