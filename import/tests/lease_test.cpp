// Land lease: the two accrual rules in exact kopecks, and the contract list `q23` made from a
// register of three tables, read back by python3-dbfread.
#include <gtest/gtest.h>

#include "import/lease.h"
#include "import/lease_postings.h"
#include "import/tests/fixture.h"

namespace orve::import::test {
namespace {

using lease::Term;

QDate d(int y, int m, int day) { return QDate(y, m, day); }
Decimal money(const char* s) { return *Decimal::parse(std::string_view(s)); }

TEST(LeaseRules, WholeTermAndAdditional) {
  struct Case {
    const char* what;
    Term term;
    int workingYear;
    const char* annual;
    const char* whole;       // the whole-term rule
    const char* additional;  // the additional accrual
  };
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
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(lease::wholeTerm(money(c.annual), c.term, c.workingYear).toString(), QString::fromLatin1(c.whole));
    EXPECT_EQ(lease::additional(money(c.annual), c.term, c.workingYear).toString(), QString::fromLatin1(c.additional));
  }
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
  for (int k = 12; k <= 15; ++k) rate(k, "700.00", d(2020, 12, 31));
  rate(16, "900.00", d(2017, 12, 31));
  rate(16, "0.00", d(2020, 12, 31));
}

TEST(LeaseContracts, ListOfContractsInForce) {
  TempDir dir;
  writeRegister(dir.path());
  const auto all = lease::readRegister(lease::folderOf(dir.path() + QStringLiteral("/lease.xlsx")));
  ASSERT_TRUE(all);
  ASSERT_EQ(all->size(), 7u);
  EXPECT_FALSE((*all)[6].annual);  // contract 17 has no rate
  const QString q23 = dir.path() + QStringLiteral("/q23.dbf");
  EXPECT_EQ((*all)[0].annual->toString(), QStringLiteral("1200.50"));
  lease::writeContractList(q23, lease::inForce(*all));
  EXPECT_EQ(dbfread(q23).section(QLatin1Char('\n'), 1),
            QStringLiteral("Арендатор 1|Д-11|2017-02-15|1200.5|2020-12-31||11"));

  QString missing;
  QFile::remove(dir.path() + QStringLiteral("/es_9.dbf"));
  EXPECT_FALSE(lease::readRegister(dir.path(), &missing));
  EXPECT_EQ(missing, dir.path() + QStringLiteral("/es_9.dbf"));
}

TEST(LeasePostings, CasesCodesAndAccounts) {
  EXPECT_EQ(lease::landCaseOf(QStringLiteral("120510000 140149000")), lease::LandCase::A);
  EXPECT_EQ(lease::landCaseOf(QStringLiteral("120510000 140141000")), lease::LandCase::B);
  EXPECT_EQ(lease::landCaseOf(QStringLiteral("140149000 140141000")), lease::LandCase::None);
  EXPECT_EQ(lease::landCaseOf(QStringLiteral("140141000 140110000")), lease::LandCase::C);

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
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " / " + c.note);
    const auto digit = lease::typeDigit(QString::fromUtf8(c.type), QString::fromUtf8(c.note), c.rules);
    if (c.digit)
      EXPECT_EQ(digit, QChar(QLatin1Char(c.digit)));
    else
      EXPECT_FALSE(digit);
  }
  EXPECT_EQ(lease::withDigit(QStringLiteral("120511000"), QLatin1Char('7')), QStringLiteral("120511007"));
  EXPECT_EQ(lease::leaseCredit(QStringLiteral("140149000"), QStringLiteral("120511007")), QStringLiteral("140149111"));
  EXPECT_EQ(lease::withKosgu(QStringLiteral("140141***"), QStringLiteral("121")), QStringLiteral("140141121"));
  EXPECT_EQ(lease::withKosgu(QStringLiteral("120511***"), QStringLiteral("121")), QStringLiteral("120511***"));
  EXPECT_EQ(lease::withKosgu(QStringLiteral("140110000"), QStringLiteral("121")), QStringLiteral("140110000"));
}

// A workbook row as the selection leaves it, with the run's accounts.
lease::Row sourceRow(const char* ident, const char* type, const char* rasdd, const char* amount, QDate start = {}, QDate end = {}) {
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
  return v.isNumber() ? v.number().toString() : v.text();
}

TEST(LeasePostings, CaseAContractsAndAdditionalAccruals) {
  const RunValues run = landRun("120511000 140149000");
  lease::LandContext ctx{2018, d(2018, 5, 4), QStringLiteral("40204810"), QStringLiteral("042")};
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
  EXPECT_EQ(field(r, "nd"), QStringLiteral("120511007"));
  EXPECT_EQ(field(r, "nk"), QStringLiteral("140149111"));
  EXPECT_EQ(field(r, "rasdd"), QStringLiteral("71011105312041000120"));
  EXPECT_EQ(field(r, "rasdd1"), run.kodbk);
  EXPECT_EQ(field(r, "z_v"), QStringLiteral("D"));
  EXPECT_EQ(field(r, "edizm"), QStringLiteral("1"));
  EXPECT_EQ(field(r, "nbank"), QStringLiteral("042"));
  EXPECT_FALSE(p.additionalMade);  // every amount of the workbook is zero: no second list
  EXPECT_EQ(p.total.toString(), QStringLiteral("3060.00"));

  source.push_back(sourceRow("20", "2", "", "1000.00", d(2018, 3, 1), d(2018, 12, 31)));
  source.push_back(sourceRow("21", "2", "", "500.00", d(2017, 3, 1), d(2018, 12, 31)));  // outside the range
  p = lease::landPostings(source, contracts, run, ctx);
  EXPECT_TRUE(p.additionalMade);
  ASSERT_EQ(p.additional.size(), 1u);
  EXPECT_EQ(field(p.additional[0], "gstavka"), QStringLiteral("1000.00"));
  EXPECT_EQ(field(p.additional[0], "sumst"), QStringLiteral("1000.00"));
  EXPECT_EQ(field(p.additional[0], "nd"), QStringLiteral("120511004"));
  EXPECT_EQ(field(p.additional[0], "nk"), QStringLiteral("140149111"));
  EXPECT_EQ(field(p.additional[0], "rasdd"), run.kodbk);

  TempDir dir;
  const QString q11 = dir.path() + QStringLiteral("/q11.dbf");
  std::vector<lease::Row> all = p.postings;
  all.push_back({{QStringLiteral("nrs"), QStringLiteral("ИТОГО")}, {QStringLiteral("sumst"), money("4060.00")}});
  all.insert(all.end(), p.additional.begin(), p.additional.end());
  lease::writeHandOver(q11, all);
  const QStringList lines = dbfread(q11, QStringLiteral("NRS,ND0,DD0,SUMST")).split(QLatin1Char('\n'));
  EXPECT_EQ(lines.mid(1), (QStringList{QStringLiteral("Арендатор 11|||3060.0"), QStringLiteral("|||1000.0")}));
}

TEST(LeasePostings, CasesBAndC) {
  const std::vector<lease::Row> source{sourceRow("1", "2", "3", "500.00"), sourceRow("2", "1", "", "250.00"),
                                       sourceRow("3", "3", "", "0")};
  lease::LandContext ctx{2018, d(2018, 5, 4), QString(), QStringLiteral("042")};
  lease::LandPostings b = lease::landPostings(source, {}, landRun("120511000 140141000"), ctx);
  ASSERT_EQ(b.postings.size(), 2u);
  EXPECT_EQ(field(b.postings[0], "rasdd"), QStringLiteral("71011105312041000120"));
  EXPECT_EQ(field(b.postings[0], "nd"), QStringLiteral("120511004"));
  EXPECT_EQ(field(b.postings[0], "nk"), QStringLiteral("140149111"));
  EXPECT_EQ(field(b.postings[1], "rasdd"), QStringLiteral("00011105012040000120"));
  EXPECT_EQ(field(b.postings[1], "nd"), QStringLiteral("120511007"));
  EXPECT_EQ(b.total.toString(), QStringLiteral("750.00"));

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

}  // namespace
}  // namespace orve::import::test
