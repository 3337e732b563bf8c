// The general ledger by accounts: the combined accounts of both forms, the administrator code,
// the balance columns and marks, the level rows of the nine-digit ledger, the stored rows after
// closing, and a tie-out with the ledger by codes over generated postings.
#include <gtest/gtest.h>

#include <QRandomGenerator>
#include <map>

#include "books/ledger/glkn.h"
#include "books/ledger/tests/ledger_fixture.h"

namespace orve::books::ledger {
namespace {

// Builds the key in the ledger's own layout: the code is padded with blanks to 28 characters, then
// come three blanks, then the account. "182 1 01 02010 01 1000" has 22 characters, so it gets six
// more and the account starts at offset 31. Lookups compare the whole string, so a missing blank
// means no row.
QString combined(const char* code, const char* acc) {
  return QString::fromUtf8(code).leftJustified(28, QLatin1Char(' ')) + QStringLiteral("   ") + QString::fromUtf8(acc);
}

// Returns the first row whose ndnk matches exactly, or nullptr. The kind vo is not compared. The
// pointer leads into a.rows, so the ledger must outlive it; that is why the tests keep each result
// in a named variable.
const Row26* row(const Accounts26& a, const QString& ndnk) {
  for (const Row26& r : a.rows)
    if (r.ndnk == ndnk) return &r;
  return nullptr;
}

// Writes a classifier table for a test. A row names just the columns it cares about; the others
// stay as blank() leaves them.
void setTable(const QString& path, const std::vector<DbfField>& fields,
              const std::vector<std::vector<std::pair<const char*, Value>>>& rows) {
  auto t = DbfTable::create(path, fields);
  for (const auto& values : rows) {
    DbfRecord r = t->blank();
    for (const auto& [n, v] : values) r.set(QLatin1String(n), v);
    t->append(r);
  }
}

const std::vector<DbfField>& tsp14Fields() {
  // The static keeps the list alive for the returned reference and looks the classifier up once.
  static const std::vector<DbfField> f = refdata::findClassifier(QStringLiteral("tsp14"))->fields;
  return f;
}

// A revenue posting of March, an expense posting of February, balances on three accounts.
void twoPostings(Fixture& f) {
  // Amounts are in kopecks: 100000 is 1000.00. The March posting counts in the month's turnover,
  // the February one only in the year's, so the two columns can be told apart.
  f.add({"2024-03-05", "1205110001", "1210020001", 100000, kRevenue});
  f.add({"2024-02-10", "1401100001", "1304050001", 50000, "", "0104", "0110100010", "244", "226", "802"});
  f.close();
  // Opening balances, also in kopecks: 5000.00, 70.00 and 300.00. The expense code is stored with
  // its 226 at the end, while the postings' row is keyed without it, so the two meet only if the
  // computation drops that part.
  f.kg00({{"1", "182", "1 01 02010 01 1000 110", "1 205 11 000 1", 500000},
          {"1", "182", "1 01 02010 01 1000 110", "1 210 02 000 1", 7000},
          {"2", "802", "0104 0110100010 244  226", "1 401 10 000 1", 30000}});
  // The mark pr is kept per nine-digit account and comes out as nz: "2" for 1 205 11 and "8" for 1
  // 401 10.
  setTable(f.dir.file("pbch.dbf"), refdata::findClassifier(QStringLiteral("pbch"))->fields,
           {{{"bch", QStringLiteral("120511000")}, {"pr", QStringLiteral("2")}},
            {{"bch", QStringLiteral("140110000")}, {"pr", QStringLiteral("8")}}});
}

TEST(Accounts26, DepartmentAndFullCodeFormsWithTheirBalanceColumns) {
  Fixture f;
  twoPostings(f);
  // The last argument picks the form: false keys the rows by administrator and shortened code,
  // true by the code without the administrator but with its last three digits.
  const Accounts26 d = compute26(f.p, QString(), false);
  const Row26* rev = row(d, combined("182 1 01 02010 01 1000", "1 205 11 000 1"));
  ASSERT_NE(rev, nullptr);
  EXPECT_EQ(rev->vo, "1");
  EXPECT_EQ(rev->ost0.toString(2), "5000.00");
  EXPECT_EQ(rev->debm.toString(2), "1000.00");
  // Opening 5000.00 plus the debit of 1000.00. The balance is positive and the account has debit
  // turnover, so all of it stands in the debit column ost2d.
  EXPECT_EQ(rev->ost2.toString(2), "6000.00");
  EXPECT_EQ(rev->ost2d.toString(2), "6000.00");
  EXPECT_TRUE(rev->ost2k.isZero());
  EXPECT_EQ(rev->nz, "2");
  // The opening balance of an expense code meets its postings' row (kind of expense included).
  const Row26* exp = row(d, combined("802 0104 0110100010 244", "1 401 10 000 1"));
  ASSERT_NE(exp, nullptr);
  EXPECT_EQ(exp->ost0.toString(2), "300.00");
  EXPECT_EQ(exp->debg.toString(2), "500.00");
  EXPECT_EQ(exp->nz, "8");
  // A positive balance without debit turnover in the year stands in the credit column, negative.
  const Row26* idle = row(d, combined("182 1 01 02010 01 1000", "1 210 02 000 1"));
  ASSERT_NE(idle, nullptr);
  EXPECT_TRUE(idle->ost1d.isZero());
  // The posting credits 1 210 02 without a code and so goes to the row of zeros; this row keeps
  // just its opening 70.00. Debit 0 less credit -70.00 still gives 70.00, which keeps the identity
  // checked in the loop below.
  EXPECT_EQ(idle->ost1k.toString(2), "-70.00");
  EXPECT_EQ(idle->ost2k.toString(2), "-70.00");
  EXPECT_NE(row(d, combined("000 00 00 00 00 00 0000", "1 210 02 000 1")), nullptr);  // the side without code
  ASSERT_NE(row(d, combined("Всего", "1 205 11 000 1")), nullptr);
  // One code alone has this account, so the account's total row must equal that code's row.
  EXPECT_EQ(row(d, combined("Всего", "1 205 11 000 1"))->ost2, rev->ost2);
  for (size_t i = 0; i < d.rows.size(); ++i) {
    const Row26& r = d.rows[i];
    EXPECT_EQ(r.npp, static_cast<int>(i) + 1);
    // Whichever column a balance is put in, debit less credit must give the signed balance back,
    // for the opening, the month's start and the end.
    EXPECT_EQ(r.ost0d - r.ost0k, r.ost0);
    EXPECT_EQ(r.ost1d - r.ost1k, r.ost1);
    EXPECT_EQ(r.ost2d - r.ost2k, r.ost2);
    if (i) {
      // Rows are ordered by kind and then by key in the program's own text comparison, not by
      // QString's operator. Equal neighbours are allowed.
      EXPECT_LE(compareText(d.rows[i - 1].vo + d.rows[i - 1].ndnk, r.vo + r.ndnk), 0);
    }
  }

  const Accounts26 full = compute26(f.p, QString(), true);
  // The full form drops the leading 182 and appends 110, so the same posting is found under
  // another key; a side without code gets three more zeros.
  EXPECT_NE(row(full, combined("1 01 02010 01 1000 110", "1 205 11 000 1")), nullptr);
  EXPECT_EQ(row(full, combined("0104 0110100010 244", "1 401 10 000 1"))->ost0.toString(2), "300.00");
  EXPECT_NE(row(full, combined("00 00 00 00 00 0000 000", "1 210 02 000 1")), nullptr);
}

TEST(Accounts26, AdministratorCodeTakesEachPostingOnceAndItsBalances) {
  Fixture f;
  // Both revenue codes of the first posting are of administrator 182.
  f.add({"2024-03-05", "1205110001", "1205110001", 100000, kRevenue, "", "", "", "", "802", "40204810000000000001", "001",
         "", false, kRevenue});
  // A posting and, below, an opening balance of administrator 802 on the same account. Neither may
  // reach the ledger of 182.
  f.add({"2024-03-06", "1205110001", "1210020001", 2500, "80211105013051000120"});
  f.close();
  f.kg00({{"1", "182", "1 01 02010 01 1000 110", "1 205 11 000 1", 500000},
          {"1", "802", "1 11 05013 05 1000 120", "1 205 11 000 1", 100}});
  const Accounts26 a = compute26(f.p, QStringLiteral("182"), false);
  const Row26* r = row(a, combined("182 1 01 02010 01 1000", "1 205 11 000 1"));
  ASSERT_NE(r, nullptr);
  // Debit and credit are on one account and both codes belong to 182, so the posting qualifies by
  // either side. Taken once per side it would give 2000.00 in each column.
  EXPECT_EQ(r->debm.toString(2), "1000.00");
  EXPECT_EQ(r->krem.toString(2), "1000.00");
  EXPECT_EQ(r->ost0.toString(2), "5000.00");
  for (const Row26& x : a.rows) EXPECT_FALSE(x.ndnk.startsWith(QStringLiteral("802"))) << x.ndnk.toStdString();
  EXPECT_EQ(title26(f.p, QStringLiteral("182")), "Главная книга на 31/03/2024 г.   по коду администратора 182");
}

TEST(Accounts26, BudgetBodyFrom2016CarriesTheCodeInTheAccount) {
  Fixture f;
  // With this kind of budget the last three digits of the code stand in the account: 110 turns 1
  // 205 11 000 1 into 1 205 11 110 1.
  f.p.vidbud = QStringLiteral("1");
  f.add({"2024-03-05", "1205110001", "1210020001", 100000, kRevenue});
  f.add({"2024-03-06", "1401100001", "1304050001", 2000, "", "0104", "0110100010", "244", "226", "802"});
  f.close();
  const Accounts26 a = compute26(f.p, QString(), false);
  EXPECT_NE(row(a, combined("182 1 01 02010 01 1000", "1 205 11 110 1")), nullptr);
  // The kind of expense moves from the code into the account.
  EXPECT_NE(row(a, combined("802 0104 0110100010", "1 401 10 244 1")), nullptr);
  EXPECT_NE(row(a, combined("000 00 00 00 00 00 0000", "1 210 02     1")), nullptr);  // no code: three blanks
}

TEST(Accounts26, RevenueMarksFromTheKosguClassifierAndItsOutdatedMessage) {
  Fixture f;
  // The year and the report date move together, so that the posting of March 2018 lies in the
  // reported month.
  f.p.year = 2018;
  f.p.kdr = QDate(2018, 3, 31);
  f.add({"2018-03-05", "1205111301", "1210020001", 100000, kRevenue});
  f.close();
  setTable(f.dir.file("tsp14.dbf"), tsp14Fields(),
           {{{"st", QStringLiteral("130")}, {"it_str", Value(true)}, {"imdop", QStringLiteral("+")}}});
  Accounts26 a = compute26(f.p, QString(), true);
  // With 130 alone in the classifier the ledger reports it as outdated and marks no row at all,
  // although 130 itself is flagged.
  EXPECT_TRUE(a.kosguOutdated);
  for (const Row26& r : a.rows) EXPECT_EQ(r.pr2, 0);

  // The table is written anew with one more row, 131 and its document. Just this difference clears
  // the message and lets the revenue row on 130 get its mark.
  setTable(f.dir.file("tsp14.dbf"), tsp14Fields(),
           {{{"st", QStringLiteral("130")}, {"it_str", Value(true)}, {"imdop", QStringLiteral("+")}},
            {{"st", QStringLiteral("131")}, {"document", QStringLiteral("Приказ 255н")}}});
  a = compute26(f.p, QString(), true);
  EXPECT_FALSE(a.kosguOutdated);
  ASSERT_NE(row(a, combined("1 01 02010 01 1000 110", "1 205 11 130 1")), nullptr);
  EXPECT_EQ(row(a, combined("1 01 02010 01 1000 110", "1 205 11 130 1"))->pr2, 1);
  EXPECT_EQ(row(a, combined("00 00 00 00 00 0000 000", "1 210 02 000 1"))->pr2, 0);
}

// One combination of level boxes and the rows it must give. x00 stands apart from the levels
// because it is a field of Params.
struct Case9 {
  const char* what;
  Levels9 levels;
  bool x00;
  std::vector<const char*> want;  // vo|ndnk of every row, in order
};

TEST(Accounts9, LevelBoxes) {
  Fixture f;
  f.add({"2024-03-05", "120511510", "121002000", 100000, kRevenue, "", "", "", "", "802", "40204810000000000001", "001",
         "", false, "", "1", "1"});
  f.add({"2024-03-05", "120551000", "121002000", 100, kRevenue, "", "", "", "", "802", "40204810000000000001", "001", "",
         false, "", "1", "1"});
  // The debit side is of kind 3 and the credit side of kind 1, so one posting feeds two sections,
  // and each section closes with its own total.
  f.add({"2024-03-06", "130405000", "121002000", 200, kRevenue, "", "", "", "", "802", "40204810000000000001", "001", "",
         false, "", "3", "1"});
  f.close();
  // The balance of 7.00 is on the group account itself, which has no postings; it must still get a
  // row wherever accounts are listed.
  f.kg00({{"1", "182", "1 01 02010 01 1000 110", "1 205 00 000", 700}});
  Levels9 none, v6, v, osgu, v10;
  v6.v6 = true;
  v.v = true;
  v.v10 = true;
  osgu.osgu = true;
  osgu.v10 = true;
  v10.v10 = true;
  // The account 120511510 shows what each box does: v6 cuts it to 1 205 11 000, v with v10 puts 0
  // in place of the first digit, osgu adds a row for 510 alone, and x00 with v10 turns the last
  // three digits into zeros. The row for 510 begins with blanks and therefore sorts first.
  const Case9 cases[] = {
      {"no box", none, false, {"1|ИТОГО", "3|ИТОГО"}},
      {"V VVV VV", v6, false,
       {"1|1 205 00 000", "1|1 205 11 000", "1|1 205 51 000", "1|1 210 02 000", "1|ИТОГО", "3|1 304 05 000", "3|ИТОГО"}},
      {"V", v, false,
       {"1|0 205 00 000", "1|0 205 11 510", "1|0 205 51 000", "1|0 210 02 000", "1|ИТОГО", "3|0 304 05 000", "3|ИТОГО"}},
      {"ОСГУ", osgu, false,
       {"1|         510  ", "1|1 205 00 000", "1|1 205 11 510", "1|1 205 51 000", "1|1 210 02 000", "1|ИТОГО",
        "3|1 304 05 000", "3|ИТОГО"}},
      {"00x", v10, true,
       {"1|1 205 00 000", "1|1 205 11 000", "1|1 205 51 000", "1|1 210 02 000", "1|ИТОГО", "3|1 304 05 000", "3|ИТОГО"}},
  };
  for (const Case9& c : cases) {
    // A copy per case, so that x00 does not carry over to the next one.
    Params p = f.p;
    p.x00 = c.x00;
    const Accounts9 a = compute9(p, c.levels);
    QStringList got;
    for (const Row9& r : a.rows) {
      got << r.vo + QLatin1Char('|') + r.ndnk;
      // saldo is turnover only. The row 1 205 00 000 has an opening balance but no postings, so
      // its saldo is zero.
      EXPECT_EQ(r.saldo, r.debg - r.kreg);
    }
    QStringList want;
    for (const char* w : c.want) want << QString::fromUtf8(w);
    // Comparing the whole lists also catches an extra row or a wrong order, not just a missing
    // one.
    EXPECT_EQ(got, want) << c.what;
  }
}

TEST(Accounts, AfterClosingReadsTheStoredLedger) {
  Fixture f;
  f.close();
  f.p.m2 = f.p.grmes = QStringLiteral("12");
  f.p.kdr = QDate(2024, 12, 31);
  // In December, 2 selects the ledger after closing. The rows then come from the stored table,
  // which is why this test needs no postings.
  f.p.zakr = 2;
  std::vector<Row> rows(3);
  // Three stored rows: a code's row, the total over codes for the same account, and a row of an
  // account beginning with 2, which the choice of kind further down must leave out.
  rows[0].ved = "182"; rows[0].vo = "1"; rows[0].bk = "1 01 02010 01 1000 110"; rows[0].ndnk = "1 205 11 000 1";
  rows[1] = rows[0];
  rows[1].bk = "Всего";
  rows[2] = rows[0];
  rows[2].ndnk = "2 205 11 000 1";
  for (Row& r : rows) r.ost2 = r.ost0 = Decimal::fromInt(12345, 2);
  writeWorkTable(f.dir.file("ispol/kg13.dbf"), rows);
  const Accounts26 a = compute26(f.p, QString(), false);
  EXPECT_TRUE(a.afterClosing);
  ASSERT_EQ(a.rows.size(), 3u);
  // Stored rows have a key of their own: the code is not padded to 28 characters; instead code and
  // account together are padded to 50 after the administrator. combined() would not find this row.
  const Row26* code = row(a, QStringLiteral("182 ") + QStringLiteral("1 01 02010 01 1000   1 205 11 000 1").leftJustified(50));
  ASSERT_NE(code, nullptr);
  EXPECT_EQ(code->ost2.toString(2), "123.45");
  EXPECT_NE(row(a, combined("Всего", "1 205 11 000")), nullptr);
  EXPECT_EQ(title26(f.p, QString()), "Главная книга после закрытия на 31/12/2024 г.  ");

  Params kinds = f.p;
  // Keeps accounts that begin with 1, which leaves one account and the total.
  kinds.myvfo = QStringLiteral("1");
  const Accounts9 k = compute9(kinds, Levels9{});
  ASSERT_EQ(k.rows.size(), 2u);
  EXPECT_EQ(k.rows[0].ndnk, "1 205 11 000 1");
  EXPECT_EQ(k.rows[1].ndnk, "ИТОГО");
  // The code's row and its "Всего" row both hold 123.45 for this account. The total takes the
  // amount once, not 246.90.
  EXPECT_EQ(k.rows[1].ost2.toString(2), "123.45");
  EXPECT_EQ(title9(kinds), "Главная книга после закрытия на 31/12/2024 г. по 1 ВФО ");

  // Before the closing is chosen, the ledger is computed.
  f.p.zakr = 1;
  EXPECT_FALSE(compute26(f.p, QString(), false).afterClosing);
}

TEST(Accounts, ReportDateWhenEmptyOrEarly) {
  Params p;
  p.year = 2024;
  p.m2 = QStringLiteral("03");
  p.grmes = QStringLiteral("03");
  // Today lies inside the report month, so it can itself serve as the report date; the last check
  // moves it past the month.
  const QDate first(2024, 3, 1), today(2024, 3, 17);
  EXPECT_EQ(accountsReportDate(QDate(2024, 3, 10), first, p, today), QDate(2024, 3, 10));
  EXPECT_EQ(accountsReportDate(QDate(), first, p, today), today);
  // A date before the first allowed day is treated like an empty one. The next check keeps the
  // same date, because there the first day is 1 January.
  EXPECT_EQ(accountsReportDate(QDate(2024, 2, 28), first, p, today), today);
  EXPECT_EQ(accountsReportDate(QDate(2024, 2, 28), QDate(2024, 1, 1), p, today), QDate(2024, 2, 28));
  // Today is after the report month, so the month's last day is taken instead.
  EXPECT_EQ(accountsReportDate(QDate(), first, p, QDate(2024, 5, 2)), QDate(2024, 3, 31));
}

// A chief administrator's year: every computation gives each account the same balance, and the
// month's debit turnover is that of the postings.
// In thousands without decimals each combination of a debit and a credit side is rounded by
// itself before the sides are summed: 0.3 + 0.3 on one pair and 0.6 on another make 1 + 1 on
// their common debit side (by side it would be 1.2, thus 1), in all three ledgers.
TEST(Accounts, AUnitRoundsEachCombinationOfSidesByItself) {
  Fixture f;
  // Two postings of 300.00 on one pair of accounts are added before rounding: 0.6 becomes 1.
  // Rounding each posting alone would give 0 + 0.
  for (const auto& [nk, kop] : {std::pair{"1210020001", 30000}, {"1210020001", 30000}, {"1401100001", 60000}})
    f.add({.dv = "2024-03-05", .nd = "1205110001", .nk = nk, .kop = kop, .rasdd = kRevenue, .prd = "1", .prk = "1"});
  f.close();
  Params p = f.p;
  p.rub = Decimal::fromInt(1000);
  p.sp2 = 0;
  const Decimal one = Decimal::fromInt(1), two = Decimal::fromInt(2);
  const Ledger byCodes = compute(p);
  const Row* x = find(byCodes.full, "182", "1 01 02010", "1 205 11 000 1");
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(x->debm, two);
  const Row* y = find(byCodes.full, "802", "00 00", "1 210 02 000 1");
  ASSERT_NE(y, nullptr);
  EXPECT_EQ(y->krem, one);
  for (const bool full : {true, false}) {
    const Accounts26 a = compute26(p, QString(), full);
    int seen = 0;
    for (const Row26& r : a.rows) {
      // Total rows carry the same accounts and would be counted in seen a second time.
      if (r.ndnk.startsWith(QStringLiteral("Всего"))) continue;
      if (r.account() == u"1 205 11 000 1") {
        EXPECT_EQ(r.debm, two);
        ++seen;
      }
      if (r.account() == u"1 210 02 000 1") {
        EXPECT_EQ(r.krem, one);
        ++seen;
      }
    }
    // Without this count the loop would also pass if neither account had a row.
    EXPECT_EQ(seen, 2) << full;
  }
  // The nine-digit ledger shows the kind's total: the debit side's two combinations.
  const Accounts9 nine = compute9(p, Levels9{});
  ASSERT_EQ(nine.rows.size(), 1u);
  EXPECT_EQ(nine.rows[0].ndnk, u"ИТОГО");
  EXPECT_EQ(nine.rows[0].debm, two);
  EXPECT_EQ(nine.rows[0].krem, two);
}

// The same random postings go through three computations, and the closing balance of each account
// must agree. The month's debit turnover is also checked against a sum kept here in whole kopecks.
TEST(Accounts, TieOutWithTheLedgerByCodes) {
  Fixture f;
  f.p.vidbud = QStringLiteral("2");
  {
    // The block ends before any posting is added, so the handle is gone by then. The account
    // ending in 666 is not added: its postings must be left out, and the sum below skips them.
    auto org = DbfTable::open(f.dir.file("bsporg1.dbf"));
    for (const char* nrs : {"40204810000000000002", "40204810000000000003"}) Fixture::addOrg(*org, nrs, "001", "");
  }
  const char* nrs[] = {"40204810000000000001", "40204810000000000002", "40204810000000000003", "40204810000000000666"};
  const char* nds[] = {"1205110001", "1210020001", "1401100001", "1304050001", "2205510001", "1302110001"};
  struct Side {
    const char *rasdd, *rasdr, *ist, *kind;
  };
  const Side sides[] = {{kRevenue, "", "", "1"}, {"80211105013051000120", "", "", "1"}, {"", "0104", "", "2"},
                        {"", "", "80201050201050000510", "3"}};
  // A fixed seed, so a failure repeats with the same postings.
  QRandomGenerator rnd(11);
  int64_t month = 0;
  for (int i = 0; i < 20000; ++i) {
    // Days run from 1 January to 9 April 2024, so some postings lie after the report date.
    const QDate d = QDate(2024, 1, 1).addDays(rnd.bounded(100));
    const QByteArray dv = d.toString("yyyy-MM-dd").toLatin1();
    // From -10000.00 to 9999.99: negative amounts and zero are included.
    const int64_t kop = static_cast<int64_t>(rnd.bounded(2000000)) - 1000000;
    const Side& s = sides[rnd.bounded(4)];
    const char* org = nrs[rnd.bounded(4)];
    f.add({dv.constData(), nds[rnd.bounded(6)], nds[rnd.bounded(6)], kop, s.rasdd, s.rasdr,
           *s.rasdr ? "0110100010" : "", *s.rasdr ? "244" : "", *s.rasdr ? "226" : "", "802", org, "001", "", false, "",
           s.kind, "3", s.ist});
    if (d <= f.p.kdr && d.month() == 3 && org != nrs[3]) month += kop;
  }
  f.close();
  f.kg00({{"1", "182", "1 01 02010 01 1000 110", "1 205 11 000 1", 500000},
          {"2", "802", "0104 0110100010 244  226", "1 401 10 000 1", -123456},
          {"3", "802", "01 05 02 01 05 0000 510", "1 304 05 000 1", 99}});
  const Outcome byCodes = run(f.p, false);
  ASSERT_TRUE(byCodes.written);
  Levels9 all;
  // One level only, so each account has one row per kind. With more boxes the same amounts would
  // stand on several rows and the sums by account would be too large.
  all.v10 = true;
  const Accounts9 nine = compute9(f.p, all);
  const Accounts26 wide = compute26(f.p, QString(), true);

  std::map<QString, Decimal> a26, a9, codes;
  for (const Row26& r : wide.rows) {
    EXPECT_EQ(r.ost0d - r.ost0k, r.ost0);
    EXPECT_EQ(r.ost1d - r.ost1k, r.ost1);
    EXPECT_EQ(r.ost2d - r.ost2k, r.ost2);
    // The total rows repeat the codes' rows, so adding them would double each account.
    if (!r.ndnk.startsWith(QStringLiteral("Всего"))) a26[r.account()] += r.ost2;
  }
  Decimal debm;
  for (const Row9& r : nine.rows) {
    EXPECT_EQ(r.saldo, r.debg - r.kreg);
    if (r.ndnk == QStringLiteral("ИТОГО")) continue;
    a9[r.ndnk.trimmed()] += r.ost2;
    debm += r.debm;
  }
  auto kg = DbfTable::open(f.kg03(), OpenMode::ReadOnly);
  kg->scan([&](const DbfRecord& r) {
    // The other way round here: the ledger by codes is read by its total rows alone, summed over
    // administrators and kinds.
    if (r.get(QStringLiteral("bk")).text().trimmed() == QStringLiteral("Всего"))
      codes[r.get(QStringLiteral("ndnk")).text().trimmed()] += r.get(QStringLiteral("ost2")).number();
    return true;
  });
  // Six accounts are in use. Without this check three empty maps would compare as equal.
  EXPECT_GE(codes.size(), 6u);
  EXPECT_EQ(a26, codes);
  EXPECT_EQ(a9, codes);
  // Each posting has one debit side, so the debit turnover over all accounts is the plain sum of
  // the March amounts.
  EXPECT_EQ(debm, Decimal::fromInt(month, 2));
}

}  // namespace
}  // namespace orve::books::ledger
