// The memorial order and the sanction statement of button 2.
#include <gtest/gtest.h>

#include <QProcess>
#include <QRandomGenerator>
#include <map>

#include "docreports/memord.h"
#include "docreports/tests/fixture.h"

namespace orve::docreports::test {
namespace {

// Checks the memorial order, the sanction statement and the balance files behind them against
// databases built by post, bchet and kg00. A test writes its postings and balances, sets the date,
// account and cash rules in a Scope, and compares the rows, mostly flattened to text, with sums
// worked out by hand. One test generates a year of postings and keeps its own running sums
// instead. The fixtures must be written before compute is called, while the Scope may be changed
// between calls to get another view of the same data.
const char* const kChet = "03231643706100006600";
const char* const kChet2 = "03231643706100007700";

// Appends one counted posting of the first account, with kind 1 on both sides. The date must be
// written as year-month-day and the amount must parse, since the result of the parse is used
// without a test.
void post(Db& db, const char* dv, const char* nd, const char* nk, const char* sum,
          std::initializer_list<std::pair<const char*, const char*>> more = {}) {
  auto td = db.openPostings();
  DbfRecord r = td->blank();
  r.set("nomb", QStringLiteral("001"));
  r.set("chet", QString::fromLatin1(kChet));
  r.set("nbank", QStringLiteral("001"));
  r.set("nrs", QString::fromLatin1(kAlpha));
  r.set("dv", QDate::fromString(QString::fromLatin1(dv), QStringLiteral("yyyy-MM-dd")));
  r.set("nd", QString::fromLatin1(nd));
  r.set("nk", QString::fromLatin1(nk));
  r.set("prd", QStringLiteral("1"));
  r.set("prk", QStringLiteral("1"));
  r.set("sumst", *Decimal::parse(QString::fromLatin1(sum)));
  // Applied last, so a pair given here replaces a default, as the postings of the second account
  // do with chet and nbank.
  for (const auto& [n, v] : more) r.set(QString::fromLatin1(n), QString::fromUtf8(v));
  td->append(r);
}

// Creates the list of bank accounts. The amount in ost_nv is what the split of unidentified
// receipts starts from, so it is zero except in that test.
void bchet(Db& db, std::initializer_list<std::tuple<const char*, const char*, const char*, const char*>> rows) {
  auto t = DbfTable::create(db.dir.file("bchet.dbf"), {DbfField::C("chet", 20), DbfField::C("nomb", 3), DbfField::C("im", 60),
                                                       DbfField::N("ost_nv", 16, 2)});
  for (const auto& [chet, nomb, im, ost] : rows) {
    DbfRecord r = t->blank();
    r.set("chet", QString::fromLatin1(chet));
    r.set("nomb", QString::fromLatin1(nomb));
    r.set("im", QString::fromUtf8(im));
    r.set("ost_nv", *Decimal::parse(QString::fromLatin1(ost)));
    t->append(r);
  }
}

// Creates the opening balances, one record for each row, with kind 1 and ost0 only; the code and
// ost1 stay blank, since the order works from the account, the bank and the opening amount.
void kg00(Db& db, std::initializer_list<std::tuple<const char*, const char*, const char*, const char*>> rows) {
  const Scope s;
  auto t = DbfTable::create(db.dir.file("ispol/kg00.dbf"),
                            {DbfField::C("vo", 1), DbfField::C("ved", 3), DbfField::C("bk", 30), DbfField::C("ndnk", 14),
                             DbfField::N("ost0", 16, 2), DbfField::N("ost1", 16, 2), DbfField::C("chet", 20), DbfField::C("nbank", 3)});
  for (const auto& [ndnk, chet, nbank, ost] : rows) {
    DbfRecord r = t->blank();
    r.set("vo", QStringLiteral("1"));
    r.set("ndnk", QString::fromLatin1(ndnk));
    r.set("chet", QString::fromLatin1(chet));
    r.set("nbank", QString::fromLatin1(nbank));
    r.set("ost0", *Decimal::parse(QString::fromLatin1(ost)));
    t->append(r);
  }
}

// Flattens a row to kind, debit, credit, bank, account, name and the day amount. Fields that do
// not apply stay empty, so a total starts with a run of bars.
QStringList text(const std::vector<memord::Row>& rows) {
  QStringList out;
  for (const auto& r : rows)
    out << (r.vo + u'|' + r.nd + u'|' + r.nk + u'|' + r.nbank + u'|' + r.chet + u'|' + r.im + u'|' + r.dsum.toString(2));
  return out;
}

// The account must agree with the rule in its leading digits and in its last three, 510 or 610. A
// 01 in the middle of the rule also takes 11, while 41 takes only 41. An empty rule accepts any
// account.
TEST(MemorialOrder, CashRuleOfTheIncreaseAndDecreaseAccounts) {
  struct Case {
    const char* account;
    const char* rule;
    bool cash;
  } cases[] = {{"120211510", "1 202 01 510", true}, {"110211510", "1 202 01 510", false}, {"120211610", "1 202 01 510", false},
               {"120211610", "1 202 01 610", true},  {"120241510", "1 202 41 510", true},  {"120211510", "1 202 41 510", false},
               {"110211510", "", true}};
  for (const Case& c : cases)
    EXPECT_EQ(memord::cashAccount(QString::fromLatin1(c.account), QString::fromLatin1(c.rule)), c.cash) << c.account << " " << c.rule;
}

// On March 5 the first account receives 300.00 + 200.00 and pays 120.00, and the second receives
// 5.00. The order shows only that day, 505.00 and 120.00, but the bank balance also carries the
// day before: 1000.00 + 40.00 + 500.00 - 120.00 = 1420.00. The posting of March 6 and the one
// without a cash account count in neither.
TEST(MemorialOrder, LinesTotalAndBankBalances) {
  Station st;
  bchet(st.db, {{kChet, "001", "Счет бюджета района для учета", "0"}, {kChet2, "002", "Второй счет", "0"}});
  kg00(st.db, {{"1 202 11 510", kChet, "001", "1000.00"}, {"1 202 11 510", kChet2, "002", "50.00"}});
  // Receipts of revenue into cash, a refund out of it, an expense, one not of cash, one of another day.
  post(st.db, "2024-03-05", "1202115100", "1100000000", "300.00", {{"rasdd1", "18210102010011000110"}});
  post(st.db, "2024-03-05", "1202115100", "1100000000", "200.00", {{"rasdd1", "18210102010011000110"}});
  post(st.db, "2024-03-05", "1401200001", "1202116100", "120.00", {{"rasdr", "0102"}, {"rk", "100"}});
  post(st.db, "2024-03-05", "1102115100", "1100000000", "77.00");                        // not a cash account
  post(st.db, "2024-03-04", "1202115100", "1100000000", "40.00", {{"rasdd1", "18210102010011000110"}});  // day before
  post(st.db, "2024-03-06", "1202115100", "1100000000", "9.00", {{"rasdd1", "18210102010011000110"}});   // day after
  post(st.db, "2024-03-05", "1202115100", "1100000000", "5.00", {{"chet", kChet2}, {"nbank", "002"}, {"rasdd1", "18210102010011000110"}});
  Scope s = st.base();
  s.rdv = QDate(2024, 3, 5);
  s.rnord = QStringLiteral("07");
  EXPECT_EQ(text(memord::compute(s)),
            (QStringList{"1|1202115100|1100000000||||505.00", "2|1401200001|1202116100||||120.00",
                         "|||||ИТОГО ПО ОРДЕРУ|625.00", "|||001|" + QString::fromLatin1(kChet) + "|Остаток по банку|1420.00",
                         "|||002|" + QString::fromLatin1(kChet2) + "|Остаток по банку|55.00", "|||||ОСТАТОК ПО СЧЕТУ |1475.00"}));
  EXPECT_EQ(memord::title(s), QStringLiteral("Мемориальный ордер № 07    за 05.03.2024"));
  // With an account chosen: its bank's lines and balance, no "ОСТАТОК ПО СЧЕТУ ".
  s.rchet = QString::fromLatin1(kChet);
  s.rnbank = QStringLiteral("001");
  // The title drops the three characters of the bank number and keeps the next 18 of the name,
  // which cuts its second last word here.
  s.rimba = QStringLiteral("001Счет бюджета района для учета");
  const QStringList chosen = text(memord::compute(s));
  EXPECT_EQ(chosen.back(), "|||001|" + QString::fromLatin1(kChet) + "|Остаток по банку|1420.00");
  // With an account chosen the line carries its bank, and the 5.00 of the other account is gone:
  // 505.00 - 5.00 = 500.00.
  EXPECT_EQ(chosen.first(), QStringLiteral("1|1202115100|1100000000|001|||500.00"));
  EXPECT_TRUE(memord::title(s).endsWith(QStringLiteral(" По банку Счет бюджета район по счету ") + QString::fromLatin1(kChet)));
  // No date: the whole period, the day amount equal to the year's.
  s = st.base();
  const QStringList period = text(memord::compute(s));
  // Without a date the days before and after join in: 505.00 + 40.00 + 9.00 = 554.00.
  EXPECT_EQ(period.first(), QStringLiteral("1|1202115100|1100000000||||554.00"));
  EXPECT_EQ(memord::title(s), QStringLiteral("Мемориальный ордер за период с начала года по МАРТ месяц"));
  // A chief administrator's base: every posting counts and the order ends with its total.
  s.vidbud = QStringLiteral("2");
  // With both cash rules empty no posting is filtered out by account, so the 77.00 counts as well
  // and the order comes to 751.00.
  s.ch510 = s.ch610 = QString();
  const QStringList chief = text(memord::compute(s));
  EXPECT_EQ(chief.back(), QStringLiteral("|||||ИТОГО ПО ОРДЕРУ|751.00"));
}

// The 70.00 receipt is known by its code: after the first three digits of 10011701050050000180
// come the ten that the scope names as unidentified.
TEST(MemorialOrder, UnidentifiedReceiptsLeftOutOrSplit) {
  Station st;
  bchet(st.db, {{kChet, "001", "Счет", "30.00"}});
  kg00(st.db, {{"1 202 11 510", kChet, "001", "1000.00"}});
  post(st.db, "2024-03-05", "1202115100", "1100000000", "300.00", {{"rasdd1", "18210102010011000110"}});
  post(st.db, "2024-03-05", "1202115100", "1100000000", "70.00", {{"rasdd1", "10011701050050000180"}});  // unidentified
  Scope s = st.base();
  s.rdv = QDate(2024, 3, 5);
  s.unidentified = QStringLiteral("1170105005");
  // Off: the unidentified receipt is in neither the lines nor the balance.
  QStringList off = text(memord::compute(s));
  EXPECT_EQ(off[0], QStringLiteral("1|1202115100|1100000000||||300.00"));
  // The balance leaves the 70.00 out: 1000.00 + 300.00 = 1300.00.
  EXPECT_TRUE(off.contains("|||001|" + QString::fromLatin1(kChet) + "|Остаток по банку|1300.00"));
  // On, with the account chosen: the split of the balance.
  s.nevpos = true;
  s.rchet = QString::fromLatin1(kChet);
  s.rnbank = QStringLiteral("001");
  const QStringList on = text(memord::compute(s));
  // Now the balance takes both receipts, 1370.00. The unidentified part is the 30.00 kept with the
  // bank account plus the 70.00 received, and 1370.00 - 100.00 = 1270.00 is left to distribute.
  EXPECT_TRUE(on.contains("|||001|" + QString::fromLatin1(kChet) + "|Остаток по банку|1370.00")) << on.join('\n').toStdString();
  EXPECT_TRUE(on.contains("|||001|" + QString::fromLatin1(kChet) + "|Невыясненные поступления|100.00"));
  EXPECT_TRUE(on.contains("|||001|" + QString::fromLatin1(kChet) + "|Остаток к распределению|1270.00"));
}

// A generated year of postings against a plain reading of each, in kopecks: the lines by
// correspondence, the order's total and each bank account's balance, for the year and for a day
// on which a receipt and its reversal, the account once written with a leading blank, leave no
// line.
TEST(MemorialOrder, TiesOutWithAGeneratedYear) {
  Station st;
  bchet(st.db, {{kChet, "001", "Первый", "0"}, {kChet2, "002", "Второй", "0"}});
  // One kind of posting with the order line it must end up in. The first two kinds share a line
  // although one account has a leading blank, so the order has to trim it. The kind outside cash
  // has a null line, which must not be read.
  struct Corr {
    const char *nd, *nk, *line, *field, *code;
    int cash;  // 1 into the cash account, -1 out of it, 0 neither
  };
  const Corr corrs[] = {{"120211510", "1100000000", "1|120211510|1100000000", "rasdd1", "18210102010011000110", 1},
                        {" 120211510", "1100000000", "1|120211510|1100000000", "rasdd1", "18210102010011000110", 1},
                        {"1401200001", "1202116100", "2|1401200001|1202116100", "rasdr", "0102", -1},
                        {"1102115100", "1100000000", nullptr, "rasdd1", "18210102010011000110", 0}};
  const char* const chets[][2] = {{kChet, "001"}, {kChet2, "002"}};
  const QDate day(2024, 6, 14);
  // The map keeps its keys sorted, which gives the expected lines in the order of the report.
  std::map<QString, int64_t> lines;       // the year's, by line
  std::map<QString, int64_t> balances[2];  // by account: up to the day, the year
  QRandomGenerator rnd(20240614);
  {
    auto td = st.db.openPostings();
    std::vector<DbfRecord> rows;
    // Builds a record and, unless it is to be ignored, adds its amount to the expected sums. Both
    // come from the same arguments, so the expectation holds whatever the generator draws.
    auto add = [&](const Corr& c, int place, const char* who, QDate dv, int64_t kop, bool deleted) {
      DbfRecord r = td->blank();
      r.set("nomb", QStringLiteral("001"));
      r.set("chet", QString::fromLatin1(chets[place][0]));
      r.set("nbank", QString::fromLatin1(chets[place][1]));
      r.set("nrs", QString::fromLatin1(who));
      r.set("dv", dv);
      r.set("nd", QString::fromLatin1(c.nd));
      r.set("nk", QString::fromLatin1(c.nk));
      r.set("prd", QStringLiteral("1"));
      r.set("prk", QStringLiteral("1"));
      r.set(QString::fromLatin1(c.field), QString::fromLatin1(c.code));
      r.set("sumst", Decimal::fromInt(kop, 2));
      r.setDeleted(deleted);
      rows.push_back(r);
      // Deleted, uncounted and non-cash postings stop here, after they have been stored for
      // compute to skip. The mark is compared as a pointer, so callers must pass kAlpha itself and
      // not an equal string.
      if (deleted || who != kAlpha || !c.cash) return;
      const QString account = QString::fromLatin1(chets[place][1]) + u'|' + QString::fromLatin1(chets[place][0]);
      lines[QString::fromLatin1(c.line)] += kop;
      // The day itself belongs to its balance, hence the comparison with or equal to.
      if (dv <= day) balances[0][account] += c.cash * kop;
      balances[1][account] += c.cash * kop;
    };
    for (int i = 0; i < 6000; ++i) {
      // 2024 is a leap year, so 366 offsets reach December 31.
      QDate dv = QDate(2024, 1, 1).addDays(rnd.bounded(366));
      // Moves generated postings off the tested day, so that it holds only the three written by
      // hand below.
      if (dv == day) dv = dv.addDays(1);
      // Amounts run from -999999 to 8999999 kopecks, so reversals occur too. About one posting in
      // five is uncounted and one in fifty deleted.
      add(corrs[rnd.bounded(4)], rnd.bounded(2), rnd.bounded(5) ? kAlpha : kMinus, dv, rnd.bounded(1, 10000000) - 1000000,
          rnd.bounded(50) == 0);
    }
    // The day: a receipt and its reversal written the other way, and an expense.
    add(corrs[0], 0, kAlpha, day, 700, false);
    // Cancels the 700 kopecks above under the same line, whose sum of zero must not be shown.
    add(corrs[1], 0, kAlpha, day, -700, false);
    add(corrs[2], 1, kAlpha, day, 1234, false);
    td->append(rows);
  }
  const auto money = [](int64_t k) { return Decimal::fromInt(k, 2).toString(2); };
  // Lays out the expected order: lines, their total, a balance for each bank account and the
  // balance of all. Balances start from zero, as this test writes no opening ones.
  const auto wanted = [&](const std::map<QString, int64_t>& byLine, const std::map<QString, int64_t>& byAccount) {
    QStringList out;
    int64_t total = 0, all = 0;
    for (const auto& [line, kop] : byLine) {
      out << line + QStringLiteral("||||") + money(kop);
      total += kop;
    }
    out << QStringLiteral("|||||ИТОГО ПО ОРДЕРУ|") + money(total);
    for (const auto& [account, kop] : byAccount) {
      out << QStringLiteral("|||") + account + QStringLiteral("|Остаток по банку|") + money(kop);
      all += kop;
    }
    out << QStringLiteral("|||||ОСТАТОК ПО СЧЕТУ |") + money(all);
    return out;
  };
  Scope s = st.base();
  // The period without a date ends with the working month, so it is moved to December to take in
  // the whole year.
  s.grmes = 12;
  s.ch510 = QStringLiteral("1 202 11 510");
  s.ch610 = QStringLiteral("1 202 11 610");
  EXPECT_EQ(text(memord::compute(s)), wanted(lines, balances[1]));
  s.rdv = day;
  // Only the expense of 12.34 is left as a line for the day, while the balances take in everything
  // up to that day.
  EXPECT_EQ(text(memord::compute(s)), wanted({{QStringLiteral("2|1401200001|1202116100"), 1234}}, balances[0]));
}

// The three amounts are for the day, the month and the year: 100.00, then 20.00 more from March 1,
// then 3.00 from February. The fifth character of the account picks the period, 1 for 2024 and 2
// for 2025.
TEST(MemorialOrder, SanctionStatementSubtotalsAndTotals) {
  Station st;
  post(st.db, "2024-03-05", "1501131000", "1502111000", "100.00");  // period 1
  post(st.db, "2024-03-01", "1501131000", "1502111000", "20.00");
  post(st.db, "2024-02-10", "1501131000", "1502111000", "3.00");
  post(st.db, "2024-03-05", "1502231000", "1502211000", "40.00");  // fifth character 2: the next year
  post(st.db, "2024-03-05", "1401200001", "1202116100", "999.00");  // not section 5
  Scope s = st.base();
  s.rdv = QDate(2024, 3, 5);
  QStringList got;
  for (const auto& r : memord::sanction(s))
    got << (r.im + u'|' + r.nd + u'|' + r.nk + u'|' + r.dsum.toString(2) + u'|' + r.msum.toString(2) + u'|' + r.gsum.toString(2) + u'|' + r.period);
  // A subtotal keeps the first six digits and adds three zeros, 1501131000 to 150113000. The final
  // totals also set the fifth digit to zero, giving 150103000, yet the two periods remain separate
  // rows.
  EXPECT_EQ(got, (QStringList{"|1501131000|1502111000|100.00|120.00|123.00|1", " За 2024|итого 150113000|итого 150211000|100.00|120.00|123.00|1",
                              "|1502231000|1502211000|40.00|40.00|40.00|2", " За 2025|итого 150223000|итого 150221000|40.00|40.00|40.00|2",
                              " По бюджету |всего 150103000|всего 150201000|100.00|120.00|123.00|",
                              " По бюджету |всего 150203000|всего 150201000|40.00|40.00|40.00|"}));
  EXPECT_EQ(memord::sanctionTitle(s), QStringLiteral("Санкционирование расходов бюджета за период с 01.01 по 05.03.2024"));
  s.rdv = QDate();
  const auto whole = memord::sanction(s);
  // Without a date there is no day amount, while the month still adds up to 100.00 + 20.00.
  EXPECT_EQ(whole.front().dsum.toString(2), QStringLiteral("0.00"));
  EXPECT_EQ(whole.front().msum.toString(2), QStringLiteral("120.00"));
}

TEST(MemorialOrder, WorkTablesErasedAndMissingBalancesCreated) {
  Station st;
  // An empty file is enough to stand for a leftover work table, since only its removal is checked.
  QFile stale(st.ws.file("q25.dbf"));
  ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
  stale.close();
  Scope s = st.base();
  memord::eraseWorkTables(s);
  EXPECT_FALSE(QFile::exists(st.ws.file("q25.dbf")));
  const QString kg = memord::balanceFile(s);
  s.vidbud = QStringLiteral("2");
  // Removed so that the call below has to create the file; setting vidbud to 2 is what switches it
  // from kg00 to ved00.
  QFile::remove(st.db.dir.file("ispol/ved00.dbf"));
  const QString ved = memord::balanceFile(s);
  // Reads the file with Python and prints each field as name, type, length and decimals, followed
  // by the number of records. The 0 at the end of the expected strings therefore means a file with
  // no rows.
  auto layout = [](const QString& path) {
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"),
            {QStringLiteral("-c"),
             QStringLiteral("import sys,dbfread\nt=dbfread.DBF(sys.argv[1])\nprint(' '.join('%s %s(%d,%d)'%(f.name.lower(),f.type,f.length,f.decimal_count) for f in t.fields), len(t))"),
             path});
    p.waitForFinished();
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
  };
  EXPECT_EQ(layout(kg), QStringLiteral("vo C(1,0) ved C(3,0) bk C(30,0) ndnk C(14,0) ost0 N(16,2) ost1 N(16,2) chet C(20,0) nbank C(3,0) 0"));
  EXPECT_EQ(layout(ved), QStringLiteral("vo C(1,0) ndnk C(14,0) ved C(3,0) bk C(30,0) dkd C(50,0) kim C(30,0) nrs C(20,0) nomb C(3,0) "
                                        "ost0 N(16,2) korg C(254,0) ndog C(14,0) ddog D(8,0) pri C(100,0) dv D(8,0) 0"));
  // With no balances the order has none.
  post(st.db, "2024-03-05", "1202115100", "1100000000", "5.00", {{"rasdd1", "18210102010011000110"}});
  s.vidbud = QStringLiteral("1");
  // The created file is empty, so the bank balance consists of the one receipt of 5.00.
  const QStringList rows = text(memord::compute(s));
  EXPECT_TRUE(rows.contains("|||001|" + QString::fromLatin1(kChet) + "|Остаток по банку|5.00")) << rows.join('\n').toStdString();
}

}  // namespace
}  // namespace orve::docreports::test
