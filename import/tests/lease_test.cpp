// Land lease: the two accrual rules in exact kopecks, and the contract list `q23` made from a
// register of three tables, read back by python3-dbfread.
#include <gtest/gtest.h>

#include "import/lease.h"
#include "import/lease_balances.h"
#include "import/lease_postings.h"
#include "import/lease_year.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include "import/tests/browsewatch.h"
#include "import/tests/documents.h"
#include "platform/core/fileops.h"
#include "import/tests/fixture.h"

namespace orve::import::test {
namespace {

using lease::Term;

// A default-made `QDate`, written {} in the tables below, stands for a date that is not set.
QDate d(int y, int m, int day) { return QDate(y, m, day); }
// The parse result is dereferenced at once, so the literal has to be a valid amount.
Decimal money(const char* s) { return *Decimal::parse(std::string_view(s)); }

TEST(LeaseRules, WholeTermAndAdditional) {
  struct Case {
    const char* what;
    Term term;
    // Matters for a term without an end date: the accrual then runs to 31 December of the
    // following year, as the `lastDay` check at the end shows.
    int workingYear;
    const char* annual;
    const char* whole;       // the whole-term rule
    const char* additional;  // the additional accrual
  };
  // The whole-term rule counts both end days and divides by the length of the year: March 2019 is
  // 1000 * 31 / 365 = 84.93. The additional accrual of a term with an end starts at 1 January of
  // the closing year: 31 + 28 + 31 = 90 days give 246.58. Without an end date both rules agree:
  // 184 / 365 of 2017 plus two full years is 2504.11.
  const Case cases[] = {
      {"one month of a common year", {d(2019, 3, 1), d(2019, 3, 31), {}}, 2018, "1000.00", "84.93", "246.58"},
      {"ending with 2100", {d(2099, 1, 1), d(2100, 12, 31), {}}, 2018, "1000.00", "2000.00", "997.27"},
      {"from July before the working year, no end", {d(2017, 7, 1), {}, {}}, 2018, "1000.00", "2504.11", "2504.11"},
      {"the same in a leap first year", {d(2020, 7, 1), {}, {}}, 2021, "1000.00", "2502.73", "2502.73"},
      {"odd kopecks", {d(2017, 7, 1), {}, {}}, 2018, "1234.57", "3091.50", "3091.50"},
      {"terminated before the end", {d(2019, 1, 1), d(2020, 12, 31), d(2019, 3, 31)}, 2018, "1000.00", "246.58", "246.58"},
      {"terminated after the end", {d(2019, 1, 1), d(2019, 3, 31), d(2019, 6, 30)}, 2018, "1000.00", "246.58", "246.58"},
      {"terminated before the start", {d(2019, 6, 1), {}, d(2019, 5, 1)}, 2018, "1000.00", "-82.19", "331.51"},
      {"March to December of one year", {d(2019, 3, 1), d(2019, 12, 31), {}}, 2018, "1000.00", "838.36", "1000.00"},
      {"two consecutive years", {d(2019, 3, 1), d(2020, 3, 31), {}}, 2018, "1000.00", "1086.99", "248.63"},
  };
  // The earlier of end and termination closes the term. A termination before the start gives a
  // negative count under the whole-term rule: 1 June back to 1 May is -30 days, so -82.19, while
  // the additional rule counts 1 January to 1 May, 121 days, 331.51.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(lease::wholeTerm(money(c.annual), c.term, c.workingYear).toString(), QString::fromLatin1(c.whole));
    EXPECT_EQ(lease::additional(money(c.annual), c.term, c.workingYear).toString(), QString::fromLatin1(c.additional));
  }
  // No end and no termination: the last day is the end of the year after the working year.
  EXPECT_EQ(lease::lastDay({d(2017, 7, 1), {}, {}}, 2018), d(2019, 12, 31));
}

// The register of the outside program in `folder`: lessees, contracts and rates.
void writeRegister(const QString& folder) {
  {
    auto t = DbfTable::create(folder + QStringLiteral("/es_3.dbf"),
                              {DbfField::N(QStringLiteral("ident"), 10), DbfField::C(QStringLiteral("org"), 100)});
    for (int k = 1; k <= 7; ++k) {
      DbfRecord r = t->blank();
      r.set(0, k);
      r.set(1, QStringLiteral("Арендатор %1").arg(k));
      t->append(r);
    }
  }
  {
    auto t = DbfTable::create(
        folder + QStringLiteral("/es_8.dbf"),
        {DbfField::N(QStringLiteral("ident"), 10), DbfField::N(QStringLiteral("arend_id"), 10), DbfField::C(QStringLiteral("num_dog"), 20),
         DbfField::D(QStringLiteral("date_dog")), DbfField::D(QStringLiteral("beg_date")), DbfField::D(QStringLiteral("end_date")),
         DbfField::D(QStringLiteral("rast_dat")), DbfField::C(QStringLiteral("adres"), 40)});
    struct Row {
      int ident;
      QDate beg, end, rast;
    };
    const Row rows[] = {
        {11, d(2017, 3, 1), d(2020, 12, 31), {}},            // in force
        {12, d(2016, 1, 1), d(2017, 12, 31), {}},            // ended before 2018
        {13, d(2016, 1, 1), d(2020, 12, 31), d(2017, 6, 1)}, // terminated before 2018
        {14, d(2018, 1, 1), d(2020, 12, 31), {}},            // started in 2018
        {15, d(2016, 1, 1), {}, {}},                         // no end date
        {16, d(2016, 1, 1), d(2020, 12, 31), {}},            // zero payment
        {17, d(2016, 1, 1), d(2020, 12, 31), {}},            // no rate at all
    };
    // Runs beside the contracts, so contract 11 belongs to lessee 1 and contract 17 to lessee 7.
    // The name expected in the list rests on this pairing.
    int lessee = 1;
    for (const Row& row : rows) {
      DbfRecord r = t->blank();
      r.set(0, row.ident);
      r.set(1, lessee++);
      r.set(2, QStringLiteral("Д-%1").arg(row.ident));
      r.set(3, Value(d(2017, 2, 15)));
      r.set(4, Value(row.beg));
      r.set(5, Value(row.end));
      r.set(6, Value(row.rast));
      t->append(r);
    }
  }
  auto t = DbfTable::create(folder + QStringLiteral("/es_9.dbf"),
                            {DbfField::N(QStringLiteral("kod"), 10), DbfField::N(QStringLiteral("god"), 4),
                             DbfField::N(QStringLiteral("stavka"), 12, 2), DbfField::D(QStringLiteral("d_beg")),
                             DbfField::C(QStringLiteral("znak"), 1), DbfField::N(QStringLiteral("GStavka"), 14, 2),
                             DbfField::C(QStringLiteral("prima"), 20), DbfField::D(QStringLiteral("d_end"))});
  // Fills just the contract number, the annual amount and the end date, by position; the other
  // fields stay blank.
  const auto rate = [&](int kod, const char* annual, QDate end) {
    DbfRecord r = t->blank();
    r.set(0, kod);
    r.set(5, money(annual));
    r.set(7, Value(end));
    t->append(r);
  };
  // Contract 11's longest rate comes first in the file: the order of `d_end` decides.
  rate(11, "1200.50", d(2020, 12, 31));
  rate(11, "500.00", d(2018, 12, 31));
  // These four have a good rate, so if one of them is left out of the list it is for its dates,
  // not for its payment.
  for (int k = 12; k <= 15; ++k) rate(k, "700.00", d(2020, 12, 31));
  // The rate with the latest `d_end` wins even when it is zero: contract 16 counts as paying
  // nothing although it had 900.00 until the end of 2017.
  rate(16, "900.00", d(2017, 12, 31));
  rate(16, "0.00", d(2020, 12, 31));
}

TEST(LeaseContracts, ListOfContractsInForce) {
  TempDir dir;
  writeRegister(dir.path());
  const auto all = lease::readRegister(fileops::folderOf(dir.path() + QStringLiteral("/lease.xlsx")));
  ASSERT_TRUE(all);
  // Reading drops nothing; all seven contracts come back and the choice is left to `inForce`.
  ASSERT_EQ(all->size(), 7u);
  EXPECT_FALSE((*all)[6].annual);  // contract 17 has no rate
  const QString q23 = dir.path() + QStringLiteral("/q23.dbf");
  EXPECT_EQ((*all)[0].annual->toString(), QStringLiteral("1200.50"));
  // Contract 11 alone passes. The others fail one condition apiece: 12 has ended, 13 was
  // terminated, 14 starts too late, 15 has no end, 16 pays zero and 17 has no rate.
  lease::writeContractList(q23, lease::inForce(*all));
  EXPECT_EQ(dbfread(q23).section(QLatin1Char('\n'), 1),
            QStringLiteral("Арендатор 1|Д-11|2017-02-15|1200.5|2020-12-31||11"));

  QString missing;
  QFile::remove(dir.path() + QStringLiteral("/es_9.dbf"));
  // One absent table makes the whole register unreadable, and the caller learns its full path.
  EXPECT_FALSE(lease::readRegister(dir.path(), &missing));
  EXPECT_EQ(missing, dir.path() + QStringLiteral("/es_9.dbf"));
}

TEST(LeasePostings, CasesCodesAndAccounts) {
  EXPECT_EQ(lease::landCaseOf(QStringLiteral("120510000 140149000")), lease::LandCase::A);
  EXPECT_EQ(lease::landCaseOf(QStringLiteral("120510000 140141000")), lease::LandCase::B);
  // Both accounts and their sides decide the case: 140149000 is known as a credit in case A, but
  // as a debit against 140141000 it matches nothing.
  EXPECT_EQ(lease::landCaseOf(QStringLiteral("140149000 140141000")), lease::LandCase::None);
  EXPECT_EQ(lease::landCaseOf(QStringLiteral("140141000 140110000")), lease::LandCase::C);

  // A row code of 3 rewrites the run's code in three places: the first three digits become 710,
  // the ninth becomes 3 and the fourteenth becomes 1. An empty row code keeps the run's code, and
  // 6 is taken as the result itself.
  EXPECT_EQ(lease::rowIncomeCode(QStringLiteral("3"), QStringLiteral("00011105012040000120")),
            QStringLiteral("71011105312041000120"));
  EXPECT_EQ(lease::rowIncomeCode(QString(), QStringLiteral("00011105012040000120")), QStringLiteral("00011105012040000120"));
  EXPECT_EQ(lease::rowIncomeCode(QStringLiteral("6"), QStringLiteral("x")), QStringLiteral("6"));

  struct Case {
    const char* type;
    const char* note;
    lease::TypeRules rules;
    char digit;  // 0: none
  };
  using R = lease::TypeRules;
  const Case cases[] = {
      {"1,4", "", R::Matched, '7'},    {"4", "", R::Matched, '3'},       {"", "МУП Водоканал", R::Matched, '3'},
      {"3", "", R::Matched, '6'},      {"", "", R::Matched, 0},          {"1,4", "", R::Additional, '3'},
      {"2", "", R::Additional, '4'},   {"2", "", R::ByValue, '4'},       {"1", "МУП", R::ByValue, '7'},
      {"", "МУП", R::ByValue, '3'},    {"3", "", R::ByValue, '6'},       {"1,4", "", R::ByValue, '7'},
  };
  // The same type can give different digits under different rules: "1,4" is 7 when matched or by
  // value, but 3 for additional accruals. The type goes before the note: "1" with a note still
  // gives 7, while the note gives 3 when the type is empty. With neither there is no digit.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " / " + c.note);
    const auto digit = lease::typeDigit(QString::fromUtf8(c.type), QString::fromUtf8(c.note), c.rules);
    if (c.digit)
      EXPECT_EQ(digit, QChar(QLatin1Char(c.digit)));
    else
      EXPECT_FALSE(digit);
  }
  // `withDigit` replaces the last digit and `leaseCredit` the last three. `withKosgu` changes an
  // account when it ends in stars and belongs to 1401; 120511*** keeps its stars, and 140110000
  // has none to fill.
  EXPECT_EQ(lease::withDigit(QStringLiteral("120511000"), QLatin1Char('7')), QStringLiteral("120511007"));
  EXPECT_EQ(lease::leaseCredit(QStringLiteral("140149000"), QStringLiteral("120511007")), QStringLiteral("140149111"));
  EXPECT_EQ(lease::withKosgu(QStringLiteral("140141***"), QStringLiteral("121")), QStringLiteral("140141121"));
  EXPECT_EQ(lease::withKosgu(QStringLiteral("120511***"), QStringLiteral("121")), QStringLiteral("120511***"));
  EXPECT_EQ(lease::withKosgu(QStringLiteral("140110000"), QStringLiteral("121")), QStringLiteral("140110000"));
}

// A workbook row as the selection leaves it, with the run's accounts.
lease::Row sourceRow(const char* ident, const char* type, const char* rasdd, const char* amount, QDate start = {}, QDate end = {}) {
  // The run's accounts are the same in each row, so a test that needs others has to overwrite `nd`
  // and `nk`. The termination date is left unset.
  return {{QStringLiteral("ident"), QString::fromUtf8(ident)}, {QStringLiteral("tip_u"), QString::fromUtf8(type)},
          {QStringLiteral("pri"), QString()},                  {QStringLiteral("rasdd"), QString::fromUtf8(rasdd)},
          {QStringLiteral("sumst"), money(amount)},            {QStringLiteral("dat0"), start},
          {QStringLiteral("dat1"), end},                       {QStringLiteral("dat2"), QDate()},
          {QStringLiteral("nd"), QStringLiteral("120511000")}, {QStringLiteral("nk"), QStringLiteral("140149000")},
          {QStringLiteral("org"), QStringLiteral("ООО Луг")}};
}

RunValues landRun(const char* correspondence) {
  RunValues run;
  run.ndnk = QString::fromLatin1(correspondence);
  // The pair is split at its first blank. The debit side keeps that blank as a tenth character, so
  // "120511000 140149000" gives "120511000 " and "140149000"; comparing `run.debit` with a bare
  // account would fail.
  const int blank = int(run.ndnk.indexOf(QLatin1Char(' ')));
  run.debit = run.ndnk.left(blank + 1);
  run.credit = run.ndnk.mid(blank + 1);
  run.kodbk = QStringLiteral("00011105012040000120");
  run.dkd = QStringLiteral("01");
  run.period = QStringLiteral("за дату");
  run.chet = QStringLiteral("40101810000000010001");
  run.dat1 = d(2018, 1, 1);
  run.dat2 = d(2018, 12, 31);
  return run;
}

QString field(const lease::Row& r, const char* name) {
  const Value& v = r.at(QString::fromLatin1(name));
  // Amounts go through `Decimal`, so they compare with both kopeck digits, such as "3060.00";
  // dates and strings use their text.
  return v.isNumber() ? v.number().toString() : v.text();
}

TEST(LeasePostings, CaseAContractsAndAdditionalAccruals) {
  const RunValues run = landRun("120511000 140149000");
  lease::LandContext ctx{2018, d(2018, 5, 4), QStringLiteral("40204810"), QStringLiteral("042")};
  // An annual 3650.00 makes exactly 10.00 a day in 2018, so the expected sums can be read as day
  // counts.
  const auto contract = [](int ident, const char* annual, lease::Term term) {
    lease::Contract c;
    c.ident = ident;
    c.org = QStringLiteral("Арендатор %1").arg(ident);
    c.number = QStringLiteral("Д-%1").arg(ident);
    c.date = d(2018, 2, 1);
    c.term = term;
    c.annual = money(annual);
    return c;
  };
  // Contract 11 runs from 1 March to 31 December, 306 days, which is 3060.00. Contract 14 is
  // terminated 31 days before its start, so its accrual is below zero and no posting may come of
  // it.
  const std::vector<lease::Contract> contracts{
      contract(11, "3650.00", {d(2018, 3, 1), d(2018, 12, 31), {}}),
      contract(12, "3650.00", {d(2017, 3, 1), d(2018, 12, 31), {}}),         // started before the range
      contract(13, "0.00", {d(2018, 3, 1), d(2018, 12, 31), {}}),            // pays nothing
      contract(14, "3650.00", {d(2018, 6, 1), d(2018, 12, 31), d(2018, 5, 1)})  // accrues less than nothing
  };
  // The header row of the workbook comes along and matches nothing.
  std::vector<lease::Row> source{sourceRow("n1", "n13", "n4", "0"), sourceRow("11", "1,4", "3", "0")};
  lease::LandPostings p = lease::landPostings(source, contracts, run, ctx);
  ASSERT_EQ(p.postings.size(), 1u);
  const lease::Row& r = p.postings[0];
  EXPECT_EQ(field(r, "sumst"), QStringLiteral("3060.00"));
  EXPECT_EQ(field(r, "nrs"), QStringLiteral("Арендатор 11"));
  // The workbook row with `ident` 11 supplies the type and the row code for contract 11: "1,4"
  // gives the digit 7 at the end of the debit account, and 3 gives the rewritten income code. The
  // run's own code is kept beside it in `rasdd1`.
  EXPECT_EQ(field(r, "nd"), QStringLiteral("120511007"));
  EXPECT_EQ(field(r, "nk"), QStringLiteral("140149111"));
  EXPECT_EQ(field(r, "rasdd"), QStringLiteral("71011105312041000120"));
  EXPECT_EQ(field(r, "rasdd1"), run.kodbk);
  EXPECT_EQ(field(r, "z_v"), QStringLiteral("D"));
  EXPECT_EQ(field(r, "edizm"), QStringLiteral("1"));
  EXPECT_EQ(field(r, "nbank"), QStringLiteral("042"));
  EXPECT_FALSE(p.additionalMade);  // every amount of the workbook is zero: no second list
  EXPECT_EQ(p.total.toString(), QStringLiteral("3060.00"));

  // Type 2 gives the digit 4. The term starts in March, yet the additional accrual covers the
  // closing year from 1 January, 365 of 365 days, so the full 1000.00 is expected.
  source.push_back(sourceRow("20", "2", "", "1000.00", d(2018, 3, 1), d(2018, 12, 31)));
  source.push_back(sourceRow("21", "2", "", "500.00", d(2017, 3, 1), d(2018, 12, 31)));  // outside the range
  p = lease::landPostings(source, contracts, run, ctx);
  EXPECT_TRUE(p.additionalMade);
  ASSERT_EQ(p.additional.size(), 1u);
  EXPECT_EQ(field(p.additional[0], "gstavka"), QStringLiteral("1000.00"));
  EXPECT_EQ(field(p.additional[0], "sumst"), QStringLiteral("1000.00"));
  EXPECT_EQ(field(p.additional[0], "nd"), QStringLiteral("120511004"));
  EXPECT_EQ(field(p.additional[0], "nk"), QStringLiteral("140149111"));
  // The source row has no code of its own, so the run's code goes in unchanged.
  EXPECT_EQ(field(p.additional[0], "rasdd"), run.kodbk);

  TempDir dir;
  const QString q11 = dir.path() + QStringLiteral("/q11.dbf");
  std::vector<lease::Row> all = p.postings;
  // The total, 3060.00 + 1000.00, is placed between the two lists on purpose of the check:
  // `writeHandOver` must leave it out, so the file ends up with two rows.
  all.push_back({{QStringLiteral("nrs"), QStringLiteral("ИТОГО")}, {QStringLiteral("sumst"), money("4060.00")}});
  all.insert(all.end(), p.additional.begin(), p.additional.end());
  lease::writeHandOver(q11, all);
  const QStringList lines = dbfread(q11, QStringLiteral("NRS,ND0,DD0,SUMST")).split(QLatin1Char('\n'));
  EXPECT_EQ(lines.mid(1), (QStringList{QStringLiteral("Арендатор 11|||3060.0"), QStringLiteral("|||1000.0")}));
}

TEST(LeasePostings, CasesBAndC) {
  // The third row has a zero amount and must not turn into a posting in either case.
  const std::vector<lease::Row> source{sourceRow("1", "2", "3", "500.00"), sourceRow("2", "1", "", "250.00"),
                                       sourceRow("3", "3", "", "0")};
  lease::LandContext ctx{2018, d(2018, 5, 4), QString(), QStringLiteral("042")};
  // No contracts are passed: here the amounts come straight from the rows, 500.00 + 250.00 =
  // 750.00, whereas case A computes them from the contracts.
  lease::LandPostings b = lease::landPostings(source, {}, landRun("120511000 140141000"), ctx);
  ASSERT_EQ(b.postings.size(), 2u);
  EXPECT_EQ(field(b.postings[0], "rasdd"), QStringLiteral("71011105312041000120"));
  EXPECT_EQ(field(b.postings[0], "nd"), QStringLiteral("120511004"));
  EXPECT_EQ(field(b.postings[0], "nk"), QStringLiteral("140149111"));
  EXPECT_EQ(field(b.postings[1], "rasdd"), QStringLiteral("00011105012040000120"));
  EXPECT_EQ(field(b.postings[1], "nd"), QStringLiteral("120511007"));
  EXPECT_EQ(b.total.toString(), QStringLiteral("750.00"));

  // Both accounts now end in stars, which `ctx.kosgu` has to fill: 140141*** becomes 140141121 and
  // 140110*** becomes 140110121. The income code is still built from the row's own code, as in
  // case B.
  std::vector<lease::Row> c = source;
  for (lease::Row& r : c) {
    r[QStringLiteral("nd")] = QStringLiteral("140141***");
    r[QStringLiteral("nk")] = QStringLiteral("140110***");
  }
  ctx.kosgu = QStringLiteral("121");
  lease::LandPostings k = lease::landPostings(c, {}, landRun("140141*** 140110***"), ctx);
  ASSERT_EQ(k.postings.size(), 2u);
  EXPECT_EQ(field(k.postings[0], "nd"), QStringLiteral("140141121"));
  EXPECT_EQ(field(k.postings[0], "nk"), QStringLiteral("140110121"));
  EXPECT_EQ(field(k.postings[0], "rasdd"), QStringLiteral("71011105312041000120"));
}

TEST(LeaseBalances, AccrualsOfTheThreeKinds) {
  EXPECT_EQ(lease::balanceKindOf(QStringLiteral("Аренда земли"), QStringLiteral("1032")), lease::BalanceKind::Land);
  // The title is the same as for land, so the second argument decides here. For penalties the
  // title is enough and that argument may be empty.
  EXPECT_EQ(lease::balanceKindOf(QStringLiteral("Аренда земли"), QStringLiteral("1035")), lease::BalanceKind::Months);
  EXPECT_EQ(lease::balanceKindOf(QStringLiteral("пеня по аренде"), QString()), lease::BalanceKind::Penalties);
  // Three annual rates to the end of 2020, plus the amount.
  EXPECT_EQ(lease::landBalance(money("1000.00"), d(2020, 12, 31), money("12.34")).toString(), QStringLiteral("3012.34"));
  // Fourteen whole months before March 2019 give 14000.00, and 15 of the 31 days of March add
  // 483.87.
  EXPECT_EQ(lease::monthsBalance(money("1000.00"), d(2019, 3, 15), Decimal()).toString(), QStringLiteral("14483.87"));
  // A termination date takes the place of a later end date; when it is not set, the end date
  // stands.
  EXPECT_EQ(lease::closingDate(d(2020, 12, 31), d(2019, 6, 30)), d(2019, 6, 30));
  EXPECT_EQ(lease::closingDate(d(2020, 12, 31), {}), d(2020, 12, 31));

  const auto row = [](const char* org, const char* amount, const char* monthly, QDate start, QDate end) {
    return lease::Row{{QStringLiteral("org"), QString::fromUtf8(org)}, {QStringLiteral("nd0"), QStringLiteral("1")},
                      {QStringLiteral("dd0"), d(2016, 1, 1)},          {QStringLiteral("ident"), QStringLiteral("7")},
                      {QStringLiteral("sumst"), money(amount)},        {QStringLiteral("sumk"), money(monthly)},
                      {QStringLiteral("dat0"), start},                 {QStringLiteral("dat1"), end},
                      {QStringLiteral("dat2"), QDate()}};
  };
  // The monthly rate is negative in the source, but the accrual comes out positive. Of the five
  // rows two are expected: the running contract and the ended one that still owes 250.55. An ended
  // contract without a debt, one with no end date and one that starts on 1 January 2018 stay out.
  const std::vector<lease::Row> rows{row("Идёт", "0", "-1000.00", d(2016, 1, 1), d(2019, 3, 15)),
                                     row("Кончился с долгом", "250.55", "-1000.00", d(2016, 1, 1), d(2017, 5, 1)),
                                     row("Кончился", "0", "-1000.00", d(2016, 1, 1), d(2017, 5, 1)),
                                     row("Без конца", "0", "-1000.00", d(2016, 1, 1), {}),
                                     row("Новый", "0", "-1000.00", d(2018, 1, 1), d(2019, 3, 15))};
  // Shared by the three calls below, and each has to start it afresh: after 14483.87 for the
  // months, the penalties must leave 250.55 and not the sum of both.
  Decimal total;
  const auto months = lease::balanceAccruals(lease::BalanceKind::Months, rows, {}, total);
  ASSERT_EQ(months.size(), 2u);
  EXPECT_EQ(field(months[0], "sumkor"), QStringLiteral("14483.87"));
  EXPECT_EQ(field(months[1], "org"), QStringLiteral("Кончился с долгом"));
  EXPECT_EQ(field(months[1], "sumkor"), QStringLiteral("250.55"));
  // The debt of the ended contract is listed in its row but does not enter this total.
  EXPECT_EQ(total.toString(), QStringLiteral("14483.87"));

  // The five source rows share number, date and `ident`, so the name has to take part in the
  // match, otherwise all of them would find this contract. `ident` is a number here and text in
  // the rows, and the pair must still be found.
  const std::vector<lease::Row> q23{{{QStringLiteral("org"), QStringLiteral("Идёт")}, {QStringLiteral("nd0"), QStringLiteral("1")},
                                     {QStringLiteral("dd0"), d(2016, 1, 1)}, {QStringLiteral("ident"), 7},
                                     {QStringLiteral("gstavka"), money("1000.00")}, {QStringLiteral("dat1"), d(2020, 12, 31)},
                                     {QStringLiteral("dat2"), QDate()}}};
  const auto land = lease::balanceAccruals(lease::BalanceKind::Land, rows, q23, total);
  ASSERT_EQ(land.size(), 1u);  // the rows without a contract drop out
  // Three annual rates of 1000.00 to the end of 2020, with nothing owed on top.
  EXPECT_EQ(field(land[0], "sumkor"), QStringLiteral("3000.00"));
  const auto penalties = lease::balanceAccruals(lease::BalanceKind::Penalties, rows, {}, total);
  // Penalties take the row's amount as it is. The debt stands at index 1, so the first row is kept
  // although its amount is zero.
  EXPECT_EQ(field(penalties[1], "sumkor"), QStringLiteral("250.55"));
  EXPECT_EQ(total.toString(), QStringLiteral("250.55"));
}

TEST(LeaseBalances, RowsQuestionsAndCounterparties) {
  RunValues run;
  run.chet = QStringLiteral("120511000");
  run.kodbk = QStringLiteral("00011105012040000120");
  run.dkd = QStringLiteral("01");
  const auto accrued = [](const char* org, const char* nd0, const char* nrs, const char* sum) {
    return lease::Row{{QStringLiteral("org"), QString::fromUtf8(org)}, {QStringLiteral("nd0"), QString::fromUtf8(nd0)},
                      {QStringLiteral("dd0"), d(2016, 1, 1)},          {QStringLiteral("nrs"), QString::fromUtf8(nrs)},
                      {QStringLiteral("sumkor"), money(sum)}};
  };
  // The function gives the value for `vo` from the account: those that begin with 1 get "2". The
  // two masks set how the account and the income code are spaced in the statement.
  lease::BalanceCoding coding{[](const QString& account) { return account.startsWith(QLatin1Char('1')) ? QStringLiteral("2") : QString(); },
                              QStringLiteral("X XXXX XXXX"), QStringLiteral("XXX XXX XX XXX XX XXXX XXX")};
  // Rows are summed by organisation and contract: the first two become one row of 0.30, while
  // contract 2 of the same organisation stays apart, so four accruals make three rows.
  const auto rows = lease::balanceRows({accrued("Луг", "1", "", "0.10"), accrued("Луг", "1", "", "0.20"),
                                        accrued("Луг", "2", "407028", "5.00"), accrued("Поле", "1", "", "1.00")},
                                       run, coding);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].ost0.toString(), QStringLiteral("0.30"));
  EXPECT_EQ(rows[0].vo, QStringLiteral("2"));
  EXPECT_EQ(rows[0].ved, QStringLiteral("000"));
  EXPECT_EQ(rows[0].pri, QStringLiteral("Луг"));
  EXPECT_TRUE(rows[1].pri.isEmpty());

  EXPECT_TRUE(lease::holdsBalancesOf(rows, run));
  std::vector<ledger::VedRow> q14 = rows;
  q14[2].ost0 = Decimal();
  ledger::VedRow other;
  other.ndnk = QStringLiteral("1 3021 1000");
  other.korg = QStringLiteral("Другой");
  // The added row belongs to another account, so it is the one that must survive when the balances
  // of the run's account are taken out.
  q14.push_back(other);
  EXPECT_EQ(lease::withoutBalancesOf(q14, run).size(), 1u);  // the zero row of the account goes too

  // Without counterparties the three rows collapse into one, 0.30 + 5.00 + 1.00 = 6.30, with
  // dashes in place of the name and the bank account.
  const auto plain = lease::withoutCounterparties(rows);
  ASSERT_EQ(plain.size(), 1u);
  EXPECT_EQ(plain[0].korg, QStringLiteral("-"));
  EXPECT_EQ(plain[0].nrs, QStringLiteral("-"));
  EXPECT_EQ(plain[0].ost0.toString(), QStringLiteral("6.30"));
  const auto merged = lease::mergedStatement({other}, rows);
  EXPECT_EQ(merged.front().korg, QStringLiteral("Другой"));  // an empty `vo` sorts first
  // A row of q14 carries its fields' widths; its trailing blanks do not count.
  ledger::VedRow total = rows[0];
  total.ndnk = rows[0].ndnk + QStringLiteral("   ");
  // A blank `ved` sorts before "000", which puts the total row first, but just as long as the
  // padded `ndnk` counts as equal. Were its trailing blanks compared, the row would fall behind
  // the others.
  total.ved = QStringLiteral("   ");
  total.korg = QStringLiteral("ВСЕГО по счету");
  EXPECT_EQ(lease::mergedStatement({total}, rows).front().korg, QStringLiteral("ВСЕГО по счету"));
}

// The rows of a statement file as python3-dbfread reads them.
QString statementOf(const QString& path) { return dbfread(path, QStringLiteral("KORG,NDOG,OST0")); }

TEST(LeaseBalances, WrittenUnderTheStatementLock) {
  TempDir dir;
  const QString ispol = dir.path() + QStringLiteral("/ispol");
  QDir().mkpath(ispol);
  ledger::VedRow a;
  a.korg = QStringLiteral("Луг");
  a.ndog = QStringLiteral("1");
  a.ost0 = money("10.00");
  ledger::VedRow total = a;
  // A total row is handed in along with the data and must not reach the file.
  total.korg = QStringLiteral("ИТОГО");
  ASSERT_TRUE(lease::writeBalances(ispol, {a, total}, true));
  EXPECT_EQ(statementOf(ispol + QStringLiteral("/ved00.dbf")).section(QLatin1Char('\n'), 1), QStringLiteral("Луг|1|10.0"));
  // The first write, with counterparties, also made this second file. Its bytes are kept because
  // the later writes here must leave it as it is.
  const QByteArray p = readFile(ispol + QStringLiteral("/ved00p.dbf"));
  ledger::VedRow b = a;
  b.ost0 = money("20.00");
  ASSERT_TRUE(lease::writeBalances(ispol, {b}, false));
  EXPECT_EQ(statementOf(ispol + QStringLiteral("/ved00.dbf")).section(QLatin1Char('\n'), 1), QStringLiteral("Луг|1|20.0"));
  EXPECT_EQ(readFile(ispol + QStringLiteral("/ved00p.dbf")), p);  // without counterparties it stays

  // Another workstation's statement holds the lock: nothing is written.
  const QByteArray before = readFile(ispol + QStringLiteral("/ved00.dbf"));
  {
    // The other holder has to be gone by the end of this block, as the browse's lock further down
    // must be able to take the same file.
    HeldElsewhere other([&] { new ledger::VedLock(ispol + QStringLiteral("/ved00.dbf")); });
    EXPECT_FALSE(lease::writeBalances(ispol, {a}, true));
  }
  EXPECT_EQ(readFile(ispol + QStringLiteral("/ved00.dbf")), before);
  EXPECT_EQ(readFile(ispol + QStringLiteral("/ved00p.dbf")), p);

  // This program's statement browse holds it: the write goes under that lock.
  ledger::VedLock browse(ispol + QStringLiteral("/ved00.dbf"));
  // Guards the next check: without the lock in hand, a successful write would say nothing about
  // writing under a lock this process already has.
  ASSERT_TRUE(browse.owns());
  EXPECT_TRUE(lease::writeBalances(ispol, {a}, false));
  EXPECT_EQ(statementOf(ispol + QStringLiteral("/ved00.dbf")).section(QLatin1Char('\n'), 1), QStringLiteral("Луг|1|10.0"));
}

TEST(LeaseBalances, TwoWorkstationsAndAKilledOne) {
  TempDir dir;
  const QString ispol = dir.path() + QStringLiteral("/ispol");
  QDir().mkpath(ispol);
  // All rows of one statement carry the same amount, so a mix of two writers shows as differing
  // amounts in one file.
  const auto rowsOf = [](int n, const char* amount) {
    std::vector<ledger::VedRow> rows;
    for (int k = 0; k < n; ++k) {
      ledger::VedRow r;
      r.korg = QStringLiteral("Орг %1").arg(k);
      r.ost0 = money(amount);
      rows.push_back(r);
    }
    return rows;
  };
  ASSERT_TRUE(lease::writeBalances(ispol, rowsOf(3, "1.00"), true));
  // Two at once: whatever each gets, the file is one whole statement afterwards.
  EXPECT_TRUE(inProcesses(2, [&] {
    // The parity of the process number picks the statement. Row count and amount belong together,
    // 500 with 2.00 and 700 with 3.00, so a file with one writer's length and the other's amounts
    // is caught. The results of the writes are ignored, since a refusal under the other's lock is
    // a proper outcome.
    const std::vector<ledger::VedRow> mine = rowsOf(getpid() % 2 ? 500 : 700, getpid() % 2 ? "2.00" : "3.00");
    for (int k = 0; k < 20; ++k) lease::writeBalances(ispol, mine, true);
  }));
  const auto whole = [&] {
    const std::vector<ledger::VedRow> now = ledger::readVed(ispol + QStringLiteral("/ved00.dbf"));
    // An empty result counts as a damaged statement; no writer here ever stores zero rows. The
    // three-row statement stays acceptable in case no later write went through.
    if (now.empty()) return false;
    return std::all_of(now.begin(), now.end(), [&](const ledger::VedRow& r) { return r.ost0 == now.front().ost0; }) &&
           ((now.size() == 500 && now.front().ost0 == money("2.00")) || (now.size() == 700 && now.front().ost0 == money("3.00")) ||
            (now.size() == 3 && now.front().ost0 == money("1.00")));
  };
  EXPECT_TRUE(whole());

  // One killed while it writes: the old or the new statement, and the lock free again.
  for (int round = 0; round < 5; ++round) {
    const pid_t pid = fork();
    if (pid == 0) {
      // Never returns, so the child cannot run on into the test's own checks; it ends by the kill.
      // Five thousand rows make a write long enough for the kill to land inside it.
      for (;;) lease::writeBalances(ispol, rowsOf(5000, "2.00"), true);
    }
    ::usleep(20000 + 15000 * round);
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    // `whole()` knows nothing of 5000 rows, so the new statement is accepted by its length. Any
    // other length means a write was cut short.
    EXPECT_TRUE(whole() || ledger::readVed(ispol + QStringLiteral("/ved00.dbf")).size() == 5000);
  }
  // A success here shows that the killed writer's lock did not outlive it.
  EXPECT_TRUE(lease::writeBalances(ispol, rowsOf(3, "1.00"), true));
  EXPECT_TRUE(whole());
}

// The step of the statement of balances over a hand-over of penalties: the questions, q14 and
// the statement files, as the program's user answers them.
TEST(LeaseBalances, PenaltiesIntoTheOpenStatement) {
  Station st;
  QDir().mkpath(st.dir.path() + QStringLiteral("/ispol"));
  // These shared values stand in for the state the program has when the step starts; the two masks
  // match the spacing of `ndnk` and `bk` in the rows below.
  shell::vvvkrn = QStringLiteral("1032");
  shell::f_ndnk = QStringLiteral("X XXXX XXXX");
  shell::ff_rasdd = QStringLiteral("XXX XXX XX XXX XX XXXX XXX");
  RunValues run;
  run.vid = QStringLiteral("пеня по аренде");
  run.chet = QStringLiteral("120511000");
  run.kodbk = QStringLiteral("00011105012040000120");
  run.dkd = QStringLiteral("01");
  run.balances = true;
  const auto row = [](const char* org, const char* sum) {
    return lease::Row{{QStringLiteral("org"), QString::fromUtf8(org)}, {QStringLiteral("nd0"), QStringLiteral("1")},
                      {QStringLiteral("dd0"), d(2016, 1, 1)},          {QStringLiteral("chet"), QStringLiteral("120511000")},
                      {QStringLiteral("sumst"), money(sum)}};
  };
  // 1.10 + 2.20 + 3.00 is the 6.30 expected in the message, in q14 and in the statement file.
  lease::writeRows(st.ws("q11.dbf"), {row("Луг", "1.10"), row("Луг", "2.20"), row("Поле", "3.00")});
  // q14 of the open statement holds a zero row of that account and one of another.
  ledger::VedRow old;
  // Under the mask this is the run's account 120511000, and `bk` is the run's code without its
  // first three digits. The row therefore counts as an earlier balance of the same account and
  // must be replaced, not added to.
  old.ndnk = QStringLiteral("1 2051 1000");
  old.bk = QStringLiteral("111 050 12 040 00 0120");
  old.dkd = QStringLiteral("01");
  old.korg = QStringLiteral("Старый");
  old.ost0 = money("9.00");
  ledger::VedRow other = old;
  other.ndnk = QStringLiteral("1 3021 1000");
  other.korg = QStringLiteral("Другой");
  // Creates q14 empty with the work layout, so that `writeVed` finds a table to fill.
  replaceWhole(st.ws("q14.dbf"), st.ws("q14.new"), ledger::vedWorkLayout(), [](DbfTable&) {});
  ledger::writeVed(st.ws("q14.dbf"), {old, other});
  ledger::writeVed(st.dir.path() + QStringLiteral("/ispol/ved00p.dbf"), {other});
  const QByteArray before = readFile(st.dir.path() + QStringLiteral("/ispol/ved00p.dbf"));

  // The statement's browse shows q14 (its rows marked deleted too).
  auto shownTable = DbfTable::open(st.ws("q14.dbf"), OpenMode::Shared);
  ui::BrowseSpec spec;
  spec.name = QStringLiteral("kgf2");
  // With deleted rows shown, a row that was merely marked and left behind would raise the row
  // count checked after the step.
  spec.showDeleted = true;
  ui::BrowseWindow statement(*shownTable, spec);
  // Has to come before the step: this is how the step learns which browse to show anew.
  shell::armBrowse(statement);

  // The first Yes replaces the balances already found for the account. The second drops the
  // counterparties, which is why a single row with a dash is expected and `ved00p.dbf` must keep
  // its bytes.
  st.ui.answer(ui::Answer::Yes).answer(ui::Answer::Yes);
  lease::addOpeningBalances(st.ws("q11.dbf"), run);
  // Its rows written over in place and shown anew: no row marked deleted left behind.
  ASSERT_EQ(statement.model().rowCount(), 2);
  EXPECT_EQ(statement.model().record(0).get(QStringLiteral("korg")).text().trimmed(), QStringLiteral("-"));
  for (int r = 0; r < 2; ++r) EXPECT_FALSE(statement.model().record(r).deleted()) << r;
  const QStringList texts = st.ui.texts();
  ASSERT_EQ(texts.size(), 3);
  EXPECT_TRUE(texts[0].startsWith(QStringLiteral("В ведомости обнаружены данные по счету 120511000 по коду БК")));
  EXPECT_EQ(texts[1], QStringLiteral("Записать ведомость без учета контрагентов?"));
  EXPECT_EQ(texts[2], QStringLiteral("Добавлены остатки по счету 120511000 по коду БК 00011105012040000120 01 на сумму ") +
                          QStringLiteral("6.30").rightJustified(22, QLatin1Char(' ')));
  const std::vector<ledger::VedRow> q14 = ledger::readVed(st.ws("q14.dbf"));
  ASSERT_EQ(q14.size(), 2u);
  EXPECT_EQ(q14[0].korg, QStringLiteral("-"));  // the account 1 2051 before 1 3021
  EXPECT_EQ(q14[0].ndnk.trimmed(), QStringLiteral("1 2051 1000"));
  EXPECT_EQ(q14[0].ost0.toString(), QStringLiteral("6.30"));
  // The file holds the same two rows as q14: the new balance of 6.30 and the untouched 9.00 of the
  // other account.
  EXPECT_EQ(statementOf(st.dir.path() + QStringLiteral("/ispol/ved00.dbf")).section(QLatin1Char('\n'), 1),
            QStringLiteral("-||6.3\nДругой||9.0"));
  EXPECT_EQ(readFile(st.dir.path() + QStringLiteral("/ispol/ved00p.dbf")), before);
}

TEST(LeaseOfTheYear, AccrualsByMonth) {
  const Decimal r = money("1000.00");
  // The month's rate is divided by the days of that month and rounded to kopecks: 1000 / 31 =
  // 32.26.
  EXPECT_EQ(lease::dailyRate(r, d(2018, 3, 15)).toString(), QStringLiteral("32.26"));
  // Twelve rates for the next year; nine and 17 days of March for the start year.
  EXPECT_EQ(lease::futureMonthly(r, {d(2018, 3, 15), {}, {}}, 2018).toString(), QStringLiteral("21548.42"));
  // March to December 2018 is ten months and January to June 2019 six more, so 16000.00. Whole
  // months never pass through the daily rate, so no rounding creeps in.
  EXPECT_EQ(lease::futureMonthly(r, {d(2018, 3, 1), d(2019, 6, 30), {}}, 2018).toString(), QStringLiteral("16000.00"));
  EXPECT_EQ(lease::yearMonthly(r, {d(2017, 1, 1), d(2020, 1, 1), {}}, 2018).toString(), QStringLiteral("12000.00"));
  EXPECT_EQ(lease::yearMonthly(r, {d(2018, 3, 1), {}, {}}, 2018).toString(), QStringLiteral("10000.00"));
  EXPECT_EQ(lease::yearMonthly(r, {d(2017, 1, 1), d(2018, 4, 30), {}}, 2018).toString(), QStringLiteral("4000.00"));
  // Three months and ten days of April. The daily rate is rounded before it is multiplied: 33.33 *
  // 10 = 333.30, where dividing last would give 333.33.
  EXPECT_EQ(lease::yearMonthly(r, {d(2017, 1, 1), d(2018, 4, 10), {}}, 2018).toString(), QStringLiteral("3333.30"));
  EXPECT_EQ(lease::analyticPart(QStringLiteral("ИП")), QStringLiteral("566"));
  // The note in the type changes the part that `withAnalytic` then puts in place of the account's
  // last three digits.
  EXPECT_EQ(lease::analyticPart(QStringLiteral("Юр МУП")), QStringLiteral("563"));
  EXPECT_EQ(lease::withAnalytic(QStringLiteral("120511000"), QStringLiteral("566")), QStringLiteral("120511566"));
}

TEST(LeaseOfTheYear, PostingsByCorrespondence) {
  const auto row = [](const char* org, const char* type, QDate start, QDate end, QDate rast = {}) {
    return lease::Row{{QStringLiteral("org"), QString::fromUtf8(org)}, {QStringLiteral("tip_u"), QString::fromUtf8(type)},
                      {QStringLiteral("sumst"), money("1000.00")},     {QStringLiteral("dat0"), start},
                      {QStringLiteral("dat1"), end},                   {QStringLiteral("dat2"), rast},
                      {QStringLiteral("nd"), QStringLiteral("120511000")}, {QStringLiteral("nk"), QStringLiteral("140149***")}};
  };
  RunValues run = landRun("120511000 140149***");
  // The second contract was terminated before it began, so its accrual would be negative. It is
  // cut to 0.00: the row stays in `listed`, for the list on screen, but not in `rows`, which
  // become postings.
  const std::vector<lease::Row> rows{row("Индивидуальный предприниматель Петров", "ИП", d(2018, 3, 15), {}),
                                     row("Расторгнут", "Юр", d(2018, 3, 15), {}, d(2017, 1, 1))};
  lease::YearResult one = lease::yearPostings(rows, run, 2018, QString());
  ASSERT_EQ(one.rows.size(), 1u);  // the negative accrual is 0 and stays out
  EXPECT_EQ(field(one.listed[1], "sumkor"), QStringLiteral("0.00"));
  EXPECT_EQ(field(one.rows[0], "sumst"), QStringLiteral("21548.42"));
  EXPECT_EQ(field(one.rows[0], "nd"), QStringLiteral("120511566"));
  EXPECT_EQ(field(one.rows[0], "nk"), QStringLiteral("1401491") + QStringLiteral("11"));
  // The name is cut to twenty characters, the blank included.
  EXPECT_EQ(field(one.rows[0], "nrs"), QStringLiteral("Индивидуальный предп"));
  EXPECT_EQ(one.title, QStringLiteral("Сумма по документу ") + QStringLiteral("21548.42").rightJustified(20, QLatin1Char(' ')) +
                           QStringLiteral(", 120511000 - 140149***, 00011105012040000120"));
  // An unknown form code is reported in `failure` with the code in the text.
  run.kodf = QStringLiteral("квартал");
  EXPECT_EQ(lease::yearPostings(rows, run, 2018, QString()).failure, QStringLiteral("Неизвестный код формы квартал"));

  RunValues three = landRun("140149000 140141000");
  const std::vector<lease::Row> year{row("Весь год", "Юр", d(2017, 1, 1), d(2020, 12, 31)),
                                     row("С марта", "Юр", d(2018, 3, 1), d(2020, 12, 31))};
  lease::YearResult t = lease::yearPostings(year, three, 2018, QString());
  ASSERT_EQ(t.rows.size(), 2u);
  // Here the accrual covers the working year alone: twelve months of 1000.00 for the contract that
  // spans it, ten for the one from March.
  EXPECT_EQ(field(t.rows[0], "sumst"), QStringLiteral("12000.00"));
  EXPECT_EQ(field(t.rows[1], "sumst"), QStringLiteral("10000.00"));
  EXPECT_EQ(field(t.rows[0], "nd"), QStringLiteral("120511000"));  // no KOSGU: the accounts stay
  EXPECT_EQ(t.message, QStringLiteral("В классификаторе кодов доходов не проставлен КОСГУ для кода счета по коду доходов ") + three.kodbk);
  // With a KOSGU the last three digits of the row's account are replaced and the warning
  // disappears.
  t = lease::yearPostings(year, three, 2018, QStringLiteral("121"));
  EXPECT_EQ(field(t.rows[0], "nd"), QStringLiteral("120511121"));
  EXPECT_TRUE(t.message.isEmpty());

  // This correspondence takes the amounts as they stand, 1000.00 + 1000.00, without counting
  // months, and its title carries the total without accounts or income code.
  lease::YearResult four = lease::yearPostings(year, landRun("140110*** 140141***"), 2018, QStringLiteral("121"));
  ASSERT_EQ(four.rows.size(), 2u);
  EXPECT_EQ(four.title, QStringLiteral("Сумма по документу ") + QStringLiteral("2000.00").rightJustified(20, QLatin1Char(' ')));
}

// The step of the run on q11: the result replaces it and the counterparties missing from
// `bsporg1` are appended with the name; the pairs of the additional accruals go into `tsp4`.
TEST(LeaseOfTheYear, TheRunsStepAndTheClassifiers) {
  Station st;
  // The working year is not an argument of `leaseOfTheYear`; it comes from this shared value, so
  // it has to be set before the call.
  shell::grgod = QStringLiteral("2018");
  // The known organisation has an empty `korg`, so the step has to fill it in place and not append
  // a second row of that name.
  classifierTable(st.dir.path(), "bsporg1", {{{"nrs", "ООО Есть"}, {"nomb", ""}, {"korg", ""}}});
  classifierTable(st.dir.path(), "tsp4", {{{"nd", "120511004"}, {"nk", "140149111"}, {"prd", "1"}, {"prk", "1"}}});
  const auto row = [](const char* org) {
    return lease::Row{{QStringLiteral("org"), QString::fromUtf8(org)}, {QStringLiteral("tip_u"), QStringLiteral("ИП")},
                      {QStringLiteral("sumst"), money("1000.00")},     {QStringLiteral("dat0"), d(2018, 3, 15)},
                      {QStringLiteral("dat1"), QDate()},               {QStringLiteral("dat2"), QDate()},
                      {QStringLiteral("nd"), QStringLiteral("120511000")}, {QStringLiteral("nk"), QStringLiteral("140149***")}};
  };
  lease::writeRows(st.ws("q11.dbf"), {row("ООО Есть"), row("ООО Новое")});
  // The one without a short name takes the contract's name. The list shows in the program's
  // window with a record tool bar of its own at the bottom, gone after.
  ui::MainWindow main;
  // Must exist before the call, because the list is opened and closed within it; afterwards there
  // is just what the watch recorded. The title's sum is 2 * 21548.42 = 43096.84.
  BrowseWatch watch;
  lease::leaseOfTheYear(st.ws("q11.dbf"), landRun("120511000 140149***"));
  EXPECT_EQ(watch.titles, QStringList{QStringLiteral("Сумма по документу ") + QStringLiteral("43096.84").rightJustified(20, QLatin1Char(' ')) +
                                      QStringLiteral(", 120511000 - 140149***, 00011105012040000120")});
  EXPECT_TRUE(watch.bar.contains(QStringLiteral("bcexlbutton1")));
  EXPECT_FALSE(watch.bar.contains(QStringLiteral("bcexibutton1")));
  EXPECT_TRUE(watch.barAtBottom);
  EXPECT_EQ(watch.area, QStringLiteral("q48"));
  // The list's own tool bar must not stay registered once the list is closed.
  EXPECT_EQ(shell::brotlbBar(), nullptr);
  EXPECT_EQ(records(st.ws("q11.dbf"), QStringLiteral("nrs,nd,sumst")).mid(1),
            (QStringList{"ООО Есть|120511566|21548.42", "ООО Новое|120511566|21548.42"}));
  // Both rows end with `korg` filled from the name: the first was updated, the second appended.
  EXPECT_EQ(records(st.dir.path() + QStringLiteral("/bsporg1.dbf"), QStringLiteral("nrs,korg")).mid(1),
            (QStringList{"ООО Есть|ООО Есть", "ООО Новое|ООО Новое"}));

  lease::Row add = sourceRow("20", "2", "", "1000.00", d(2018, 3, 1), d(2018, 12, 31));
  add[QStringLiteral("nd")] = QStringLiteral("120511004");
  add[QStringLiteral("nk")] = QStringLiteral("140149111");
  lease::Row other = add;
  other[QStringLiteral("nd")] = QStringLiteral("120511007");
  // The first pair is in the table already and the second comes twice, so exactly one row may be
  // added.
  lease::appendAdditionalPairs({add, other, other});
  EXPECT_EQ(records(st.dir.path() + QStringLiteral("/tsp4.dbf"), QStringLiteral("nd,nk,prd,prk")).mid(1),
            (QStringList{"120511004|140149111|1|1", "120511007|140149111|1|1"}));
}

// The list of each kind of postings shows the columns of its kind; its title is the shared title
// `zag` as well, but for any other correspondence, whose title is the total alone.
TEST(LeaseOfTheYear, TheListOfEachKind) {
  Station st;
  shell::grgod = QStringLiteral("2018");
  classifierTable(st.dir.path(), "bsporg1", {{{"nrs", "ООО Есть"}, {"nomb", ""}, {"korg", "ООО Есть"}}});
  // The accrual closes this group, so the lists without date columns have to name that heading
  // separately.
  const QStringList dates{"Дата начала", "Дата окончания", "Дата расторжения", "Сумма аренд.платы за мес.", "Сумма начисления"};
  const QStringList named{"№ банка", "Наименование орг.", "Тип учр.", "№ дог", "Дата дог"};
  const struct {
    const char* correspondence;
    QStringList headers;
    bool zag;
  } cases[] = {
      {"120511000 140149***", QStringList{"Расч.счет"} + named + dates, true},
      {"120511000 140141***", QStringList{" Расч.счет"} + named + QStringList{"Сумма начисления"}, true},
      {"140149000 140141000", QStringList{" Расч.счет"} + named + dates, true},
      {"140110*** 140141***", QStringList{" Расч.счет", "№ банка", "№ дог", "Дата дог", "Сумма начисления"}, false},
  };
  ui::MainWindow main;
  for (const auto& c : cases) {
    lease::Row row{{QStringLiteral("org"), QStringLiteral("ООО Есть")}, {QStringLiteral("tip_u"), QStringLiteral("Юр")},
                   {QStringLiteral("sumst"), money("1000.00")},     {QStringLiteral("dat0"), d(2018, 1, 1)},
                   {QStringLiteral("dat1"), d(2018, 12, 31)},       {QStringLiteral("nd0"), QStringLiteral("Д-1")}};
    const RunValues run = landRun(c.correspondence);
    // The row takes its accounts from the run, so each case hands over rows that fit its own
    // correspondence.
    row[QStringLiteral("nd")] = run.debit;
    row[QStringLiteral("nk")] = run.credit;
    lease::writeRows(st.ws("q11.dbf"), {row});
    // A known value set before each run tells the two outcomes apart: a list that shares its title
    // overwrites it, the last case must leave it alone.
    shell::zag = QStringLiteral("Выписка");
    BrowseWatch watch;
    lease::leaseOfTheYear(st.ws("q11.dbf"), run);
    ASSERT_EQ(watch.titles.size(), 1) << c.correspondence;
    EXPECT_EQ(watch.headers, c.headers) << c.correspondence;
    // The value recorded while the list was open is the one compared, not what the variable holds
    // after the call.
    EXPECT_EQ(watch.zags.front(), c.zag ? watch.titles.front() : QStringLiteral("Выписка")) << c.correspondence;
  }
}

}  // namespace
}  // namespace orve::import::test
