// The consolidated register 0511009: the sections of the correspondences and their one-time
// fill, the register's rows and totals, and its balances tied to td01 and kg00.
#include <gtest/gtest.h>

#include <QRandomGenerator>

#include "docreports/f009.h"
#include "docreports/tests/fixture.h"
#include "platform/dbf/journal.h"
#include "refdata/classifiers.h"

#include <unistd.h>

namespace orve::docreports::test {
namespace {

struct Pair {
  const char *nd, *prd, *nk, *prk, *f009;
};

void tsp4(Db& db, std::initializer_list<Pair> rows) {
  auto t = DbfTable::create(db.dir.file("tsp4.dbf"), refdata::findClassifier(QStringLiteral("tsp4"))->fields);
  for (const Pair& p : rows) {
    DbfRecord r = t->blank();
    r.set("nd", QString::fromLatin1(p.nd));
    r.set("prd", QString::fromLatin1(p.prd));
    r.set("nk", QString::fromLatin1(p.nk));
    r.set("prk", QString::fromLatin1(p.prk));
    r.set("f_009", QString::fromLatin1(p.f009));
    t->append(r);
  }
}

QStringList stored(Db& db) {
  QStringList out;
  auto t = DbfTable::open(db.dir.file("tsp4.dbf"), OpenMode::ReadOnly);
  t->scan([&](const DbfRecord& r) {
    out << r.get(QStringLiteral("f_009")).text().trimmed();
    return true;
  });
  return out;
}

TEST(Register0511009, SectionRulesALaterOneOverwriting) {
  struct Case {
    Pair pair;
    const char* section;
  } cases[] = {
      {{"1202115100", "3", "1100000000", "1", ""}, "1"},  // revenue beside 202
      {{"1401200000", "2", "1202115100", "3", ""}, "2"},  // expense beside 202
      {{"1202115100", "1", "1401200000", "2", ""}, "2"},  // both: the expense rule comes later
      {{"1202115100", "3", "1401100000", "3", ""}, "1"},  // sources, into 202
      {{"1401100000", "3", "1202115100", "3", ""}, "2"},  // sources, out of 202
      {{"1202115100", "3", "1202116100", "3", ""}, ""},   // sources between two 202
      {{"1401200000", "2", "1302110000", "2", ""}, ""},   // no 202
      {{"", "1", "1202115100", "1", ""}, ""},             // an account missing
  };
  for (const Case& c : cases) {
    f009::Correspondence x{QString::fromLatin1(c.pair.nd), QString::fromLatin1(c.pair.prd), QString::fromLatin1(c.pair.nk),
                           QString::fromLatin1(c.pair.prk), QString()};
    EXPECT_EQ(f009::sectionByRules(x), QString::fromLatin1(c.section)) << c.pair.nd << " " << c.pair.nk;
  }
}

TEST(Register0511009, SectionsAreFilledOnceAndNeverForTheObserver) {
  Station st;
  tsp4(st.db, {{"1202115100", "3", "1100000000", "1", ""}, {"1401200000", "2", "1202115100", "3", ""},
               {"1401200000", "2", "1302110000", "2", ""}});
  f009::sections(st.db.dir.path(), true);
  EXPECT_EQ(stored(st.db), (QStringList{"", "", ""}));
  const auto computed = f009::sections(st.db.dir.path(), false);
  EXPECT_EQ(stored(st.db), (QStringList{"1", "2", ""}));
  ASSERT_EQ(computed.size(), 3u);
  // Once a row has it, the classifier stands as it is.
  tsp4(st.db, {{"1202115100", "3", "1100000000", "1", ""}, {"1401200000", "2", "1202115100", "3", "2"}});
  f009::sections(st.db.dir.path(), false);
  EXPECT_EQ(stored(st.db), (QStringList{"", "2"}));
}

// Many correspondences, none filled: the fill takes long enough to be caught in the middle.
void manyPairs(Db& db, int n) {
  auto t = DbfTable::create(db.dir.file("tsp4.dbf"), refdata::findClassifier(QStringLiteral("tsp4"))->fields);
  for (int i = 0; i < n; ++i) {
    DbfRecord r = t->blank();
    r.set("nd", i % 2 ? QStringLiteral("1202115100") : QStringLiteral("14012%1").arg(i, 5, 10, QLatin1Char('0')));
    r.set("prd", QStringLiteral("3"));
    r.set("nk", i % 2 ? QStringLiteral("11%1").arg(i, 8, 10, QLatin1Char('0')) : QStringLiteral("1202115100"));
    r.set("prk", i % 2 ? QStringLiteral("1") : QStringLiteral("2"));
    t->append(r);
  }
}

TEST(Register0511009, TwoWorkstationsFillTheSectionsOnceAndAKilledOneLeavesAllOrNothing) {
  Station st;
  manyPairs(st.db, 4000);
  const QString folder = st.db.dir.path();
  ASSERT_TRUE(inProcesses(2, [folder] { f009::sections(folder, false); }));
  QStringList want;
  for (int i = 0; i < 4000; ++i) want << (i % 2 ? QStringLiteral("1") : QStringLiteral("2"));
  EXPECT_EQ(stored(st.db), want);

  int killed = 0;
  for (int round = 0; round < 4; ++round) {
    manyPairs(st.db, 4000);
    const pid_t pid = fork();
    if (pid == 0) {
      f009::sections(folder, false);
      _exit(0);
    }
    if (killInsideTransaction(pid, folder, round)) ++killed;
    Transactions::recoverFolder(folder);
    const QStringList now = stored(st.db);
    EXPECT_TRUE(now == want || now == QStringList(QVector<QString>(4000))) << "round " << round;
  }
  (void)killed;
}

// The register's rows as "vo|kod|ndnk|nd0|pri|sumd|sumk|inn1".
QStringList lines(const f009::Register& r) {
  QStringList out;
  for (const auto& x : r.rows)
    out << QStringList{x.vo, x.kod.trimmed(), x.ndnk, x.nd0, x.pri, x.sumd.toString(2), x.sumk.toString(2), x.inn1}.join(u'|');
  return out;
}

TEST(Register0511009, RowsTotalsAndBalanceRows) {
  Station st;
  tsp4(st.db, {{"1202115100", "3", "1100000000", "1", "1"},
               {"1202115100", "1", "1100000000", "1", "1"},  // the same pair under another kind
               {"1401200000", "2", "1202115100", "3", "2"},
               {"1202115100", "3", "1202116100", "3", "3"},
               {"1202115100", "3", "1401100000", "3", ""}});
  {
    auto b = DbfTable::create(st.db.dir.file("bchet.dbf"), refdata::findClassifier(QStringLiteral("bchet"))->fields);
    DbfRecord r = b->blank();
    r.set("nomb", QStringLiteral("001"));
    r.set("chet", QStringLiteral("03231643706100006600"));
    r.set("inn", QStringLiteral("2100000001"));
    r.set("kpp", QStringLiteral("210001001"));
    b->append(r);
  }
  postWith(st.db, {{"nd", "1202115100"}, {"prd", "3"}, {"nk", "1100000000"}, {"prk", "1"}, {"rasdd1", kCode1}, {"nd0", "12р."},
               {"pri", "PP"}, {"sumst", "30.00"}});
  postWith(st.db, {{"nd", "1202115100"}, {"prd", "3"}, {"nk", "1100000000"}, {"prk", "1"}, {"rasdd1", kCode1}, {"nd0", "13"},
               {"pri", "UF"}, {"sumst", "5.00"}});
  postWith(st.db, {{"nd", "1401200000"}, {"prd", "2"}, {"nk", "1202115100"}, {"prk", "3"}, {"rk", "905"}, {"rasdr", "0102"},
               {"cst", "9900000000"}, {"cstv", "121"}, {"st", "211"}, {"pri", "AP"}, {"nd0", "7"}, {"sumst", "8.00"}});
  postWith(st.db, {{"nd", "1202115100"}, {"prd", "3"}, {"nk", "1202116100"}, {"prk", "3"}, {"pri", "ZV"}, {"sumst", "4.00"}});
  postWith(st.db, {{"nd", "1202115100"}, {"prd", "3"}, {"nk", "1401100000"}, {"prk", "3"}, {"sumst", "99.00"}});  // empty section
  postWith(st.db, {{"nd", "1202115100"}, {"prd", "3"}, {"nk", "1100000000"}, {"prk", "1"}, {"rasdd1", kCode3}, {"sumst", "70.00"}});
  postWith(st.db, {{"nd", "1202115100"}, {"prd", "3"}, {"nk", "1100000000"}, {"prk", "1"}, {"rasdd1", kCode1}, {"nrs", kMinus},
               {"sumst", "60.00"}});
  Scope s = st.base();
  s.rdv = QDate(2024, 3, 5);
  s.asvadm = true;
  s.unidentified = QStringLiteral("013000");  // inside kCode3
  s.rchet = QStringLiteral("03231643706100006600");
  s.rnbank = QStringLiteral("001");
  const auto reg = f009::compute(s, false);
  const QStringList got = lines(reg);
  const QString k1 = QStringLiteral("182 10102010011000110");
  const QString k2 = QStringLiteral("905 01029900000000121211");
  const QStringList want{
      "1|" + k1 + "|1100000000|12|Плат.пор.|0.00|30.00|2100000001",
      "1|" + k1 + "|1100000000|13|Уведомление|0.00|5.00|2100000001",
      "1|" + k1 + "|1100000000||ИТОГО по коду БК|0.00|35.00|",
      "1||||ВСЕГО по разделу 1|0.00|35.00|",
      "2|" + k2 + "|1401200000|7|Расх.расп.|8.00|0.00|2100000001",
      "2|" + k2 + "|1401200000||ИТОГО по коду БК|8.00|0.00|",
      "2||||ВСЕГО по разделу 2|8.00|0.00|",
      "3||1202115100||Заявка|4.00|0.00|2100000001",
      "3||1202116100||Заявка|0.00|4.00|2100000001",
      "3||1202115100||ИТОГО по коду БК|4.00|0.00|",
      "3||1202116100||ИТОГО по коду БК|0.00|4.00|",
      "3||||ВСЕГО по разделу 3|4.00|4.00|",
      "||||Остаток на начало дня|0.00|0.00|",
      "||||Остаток на конец дня|27.00|0.00|",
  };
  EXPECT_EQ(got, want) << got.join(u'\n').toStdString();
  EXPECT_EQ(reg.rows.front().inn, QString());
  EXPECT_EQ(reg.rows.front().chet, QStringLiteral("03231643706100006600"));
  EXPECT_TRUE(QFile::exists(st.db.dir.file("ispol/kg00.dbf")));  // created empty

  // Unidentified receipts are listed with the option on; no account chosen leaves the tax
  // numbers of the administrator and the bank blank.
  s.nevpos = true;
  s.rchet.clear();
  s.rnbank.clear();
  const auto all = f009::compute(s, false);
  EXPECT_TRUE(lines(all).join(u'\n').contains(u"|ВСЕГО по разделу 1|0.00|105.00|"));
  EXPECT_EQ(all.rows.front().inn1, QString());
  EXPECT_EQ(all.rows.front().nbank, QString());
  EXPECT_EQ(f009::periodPart(s), QStringLiteral(" за 05.03.2024 г."));
}

TEST(Register0511009, BalancesTiedToPostingsAndOpeningBalances) {
  Station st;
  tsp4(st.db, {{"1202115100", "3", "1100000000", "1", ""}, {"1401200000", "2", "1202115100", "2", ""}});
  {
    auto t = DbfTable::create(st.db.dir.file("ispol/kg00.dbf"),
                              {DbfField::C("vo", 1), DbfField::C("ved", 3), DbfField::C("bk", 30), DbfField::C("ndnk", 14),
                               DbfField::N("ost0", 16, 2), DbfField::N("ost1", 16, 2), DbfField::C("chet", 20),
                               DbfField::C("nbank", 3)});
    for (auto [kop, bank] : {std::pair<int64_t, const char*>{1000000, "001"}, {2345, "001"}, {777, ""}}) {
      DbfRecord r = t->blank();
      r.set("vo", QStringLiteral("3"));
      r.set("ndnk", QStringLiteral("1 202 11 510 0"));
      r.set("ost0", Decimal::fromInt(kop, 2));
      r.set("nbank", QString::fromLatin1(bank));
      t->append(r);
    }
  }
  const QDate rdv(2024, 3, 14);
  int64_t inBefore = 0, outBefore = 0, inDay = 0, outDay = 0, inAll = 0, outAll = 0;
  QRandomGenerator rnd(9);
  {
    auto td = st.db.openPostings();
    for (int i = 0; i < 20000; ++i) {
      const bool in = rnd.bounded(2) == 0;
      const QDate dv = QDate(2024, 1, 1).addDays(rnd.bounded(90));
      const int64_t kop = 1 + rnd.bounded(1000000);
      DbfRecord r = td->blank();
      r.set("dv", dv);
      r.set("nd", in ? QStringLiteral("1202115100") : QStringLiteral("1401200000"));
      r.set("prd", in ? QStringLiteral("3") : QStringLiteral("2"));
      r.set("nk", in ? QStringLiteral("1100000000") : QStringLiteral("1202115100"));
      r.set("prk", in ? QStringLiteral("1") : QStringLiteral("2"));
      r.set(in ? "rasdd1" : "rasdr", in ? QString::fromLatin1(kCode1) : QStringLiteral("0102"));
      r.set("rk", QStringLiteral("905"));
      r.set("sumst", Decimal::fromInt(kop, 2));
      r.set("nrs", QString::fromLatin1(kAlpha));
      r.set("nomb", QStringLiteral("001"));
      r.set("chet", QStringLiteral("03231643706100006600"));
      r.set("nbank", QStringLiteral("001"));
      td->append(r);
      if (dv.month() <= 3) (in ? inAll : outAll) += kop;
      if (dv < rdv) (in ? inBefore : outBefore) += kop;
      if (dv == rdv) (in ? inDay : outDay) += kop;
    }
  }
  auto kop = [](const Decimal& d) { return d.round(2).toString(2).remove(u'.').toLongLong(); };
  Scope s = st.base();
  s.rdv = rdv;
  auto reg = f009::compute(s, false);
  const int64_t year = 1000000 + 2345;
  EXPECT_EQ(kop(reg.rrrost00), year + inBefore - outBefore);
  EXPECT_EQ(kop(reg.rrrost1), year + inBefore - outBefore + inDay - outDay);
  // Each code total equals its rows.
  Decimal rowsK, rowsD;
  for (const auto& r : reg.rows) {
    if (r.pri == u"ИТОГО по коду БК") {
      EXPECT_EQ(r.sumk, rowsK);
      EXPECT_EQ(r.sumd, rowsD);
      rowsK = rowsD = Decimal();
    } else if (!r.kod.trimmed().isEmpty()) {
      rowsK += r.sumk;
      rowsD += r.sumd;
    }
  }
  EXPECT_EQ(reg.rows.back().sumd, reg.rrrost1);
  // Without a date: the year's opening balance and the whole period.
  s.rdv = QDate();
  reg = f009::compute(s, false);
  EXPECT_EQ(kop(reg.rrrost00), year);
  EXPECT_EQ(kop(reg.rrrost1), year + inAll - outAll);
  EXPECT_EQ(reg.zagd, QStringLiteral(" с начала года по МАРТ месяц"));
  // "По 5 разд." makes the year's balance zero.
  s.section5 = 3;
  EXPECT_EQ(kop(f009::compute(s, false).rrrost00), 0);
}

}  // namespace
}  // namespace orve::docreports::test
