// The consolidated register 0511009: the sections of the correspondences and their one-time
// fill, the register's rows and totals, and its balances tied to td01 and kg00.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMouseEvent>
#include <QRandomGenerator>
#include <QTest>
#include <map>

#include "docreports/f009.h"
#include "docreports/panel.h"
#include "docreports/statbrowse.h"
#include "docreports/tests/fixture.h"
#include "output/printbtn.h"
#include "output/templates.h"
#include "platform/core/codepage.h"
#include "platform/dbf/journal.h"
#include "platform/ui/events.h"
#include "platform/ui/keys.h"
#include "platform/ui/mainwindow.h"
#include "platform/xlsx/io.h"
#include "platform/xlsx/workbook.h"
#include "refdata/classifiers.h"
#include "shell/areas.h"
#include "shell/brwtoolbar.h"

#include <unistd.h>

namespace orve::docreports::test {
namespace {

// One row of the tsp4 classifier: nd with prd is one side of the correspondence, nk with prk the
// other, and f009 is the section stored in the table's f_009 field, "" where none has been given
// yet.
struct Pair {
  const char *nd, *prd, *nk, *prk, *f009;
};

// Writes tsp4.dbf anew with just these rows. A second call in the same test replaces the table,
// which is how a test swaps one set of correspondences for another.
void tsp4(Db& db, std::initializer_list<Pair> rows) {
  // The layout comes from the classifier's own definition, so the table keeps step with refdata
  // when its fields change; the name must be one findClassifier knows, as the result is used at
  // once.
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

// Reads back the sections as they stand on disk, in table order. Trimming turns a blank field into
// "", so an unfilled row compares equal to an empty string.
QStringList stored(Db& db) {
  QStringList out;
  auto t = DbfTable::open(db.dir.file("tsp4.dbf"), OpenMode::ReadOnly);
  t->scan([&](const DbfRecord& r) {
    out << r.get(QStringLiteral("f_009")).text().trimmed();
    return true;
  });
  return out;
}

// Feeds the rule function correspondences directly, without a table. A pair needs a 202 account on
// exactly one side to get a section here: 202 on both sides, on neither, or opposite an empty
// account gives "".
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
    // The two accounts in the message tell which case failed, since all cases share this one
    // check.
    EXPECT_EQ(f009::sectionByRules(x), QString::fromLatin1(c.section)) << c.pair.nd << " " << c.pair.nk;
  }
}

// The second argument of sections marks the observer: with true the file must stay untouched, with
// false the blank fields are filled by the rules.
TEST(Register0511009, SectionsAreFilledOnceAndNeverForTheObserver) {
  Station st;
  tsp4(st.db, {{"1202115100", "3", "1100000000", "1", ""}, {"1401200000", "2", "1202115100", "3", ""},
               {"1401200000", "2", "1302110000", "2", ""}});
  f009::sections(st.db.dir.path(), true);
  EXPECT_EQ(stored(st.db), (QStringList{"", "", ""}));
  const auto computed = f009::sections(st.db.dir.path(), false);
  EXPECT_EQ(stored(st.db), (QStringList{"1", "2", ""}));
  // The result has an entry for all three rows, the one whose rules give no section included.
  ASSERT_EQ(computed.size(), 3u);
  // Once a row has it, the classifier stands as it is.
  tsp4(st.db, {{"1202115100", "3", "1100000000", "1", ""}, {"1401200000", "2", "1202115100", "3", "2"}});
  // By the rules the first row would get "1", as in the fill above. It stays blank because the
  // second row already has a section, and one filled row is enough to stop the fill for the whole
  // table.
  f009::sections(st.db.dir.path(), false);
  EXPECT_EQ(stored(st.db), (QStringList{"", "2"}));
}

// Many correspondences, none filled: the fill takes long enough to be caught in the middle.
void manyPairs(Db& db, int n) {
  // Alternates the two directions with a different account each time: i = 1 gives 1202115100
  // against 1100000001, section "1", and i = 2 gives 1401200002 against 1202115100, section "2".
  // f_009 is left blank, so the whole table needs filling.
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

// Checks the fill under concurrency and under interruption. Two processes filling one table must
// end with the same result as one, and a process killed midway must leave, after recovery, either
// the whole fill or none of it.
TEST(Register0511009, TwoWorkstationsFillTheSectionsOnceAndAKilledOneLeavesAllOrNothing) {
  Station st;
  manyPairs(st.db, 4000);
  const QString folder = st.db.dir.path();
  ASSERT_TRUE(inProcesses(2, [folder] { f009::sections(folder, false); }));
  QStringList want;
  // Follows manyPairs: odd rows are receipts into 202, even rows go out of it.
  for (int i = 0; i < 4000; ++i) want << (i % 2 ? QStringLiteral("1") : QStringLiteral("2"));
  EXPECT_EQ(stored(st.db), want);

  int killed = 0;
  for (int round = 0; round < 4; ++round) {
    // The table is written again in each round because a fill that got through leaves sections
    // behind, and the next one would then have nothing to do.
    manyPairs(st.db, 4000);
    const pid_t pid = fork();
    if (pid == 0) {
      f009::sections(folder, false);
      // _exit ends the child here, so it neither goes on into the rest of the test nor runs the
      // exit handlers and stream buffers it inherited from the parent.
      _exit(0);
    }
    // Rounds where the kill did not land are not a failure: the count is kept but not checked, and
    // the state of the table is tested either way.
    if (killInsideTransaction(pid, folder, round)) ++killed;
    // Recovery has to come before the table is read, as a transaction cut short may have left some
    // of its rows written.
    Transactions::recoverFolder(folder);
    const QStringList now = stored(st.db);
    // The second alternative is a list of 4000 empty strings, the untouched table. A mixture of
    // filled and blank rows matches neither side.
    EXPECT_TRUE(now == want || now == QStringList(QVector<QString>(4000))) << "round " << round;
  }
  (void)killed;
}

// The register's rows as "vo|kod|ndnk|nd0|pri|sumd|sumk|inn1".
QStringList lines(const f009::Register& r) {
  // Only kod is trimmed; the other fields go in as the register holds them. The fields not joined
  // here, such as inn, chet and nbank, are checked separately.
  QStringList out;
  for (const auto& x : r.rows)
    out << QStringList{x.vo, x.kod.trimmed(), x.ndnk, x.nd0, x.pri, x.sumd.toString(2), x.sumk.toString(2), x.inn1}.join(u'|');
  return out;
}

// Goes from single postings to the full row list: detail rows, a total for each code, a total for
// each section and the two balance rows. The postings all fall on the chosen day, so the opening
// balance is zero.
TEST(Register0511009, RowsTotalsAndBalanceRows) {
  Station st;
  // The sections are given here, so compute must take them as they are. The first two rows share
  // both accounts, and the 35.00 total below shows that such a pair does not list its postings
  // twice.
  tsp4(st.db, {{"1202115100", "3", "1100000000", "1", "1"},
               {"1202115100", "1", "1100000000", "1", "1"},  // the same pair under another kind
               {"1401200000", "2", "1202115100", "3", "2"},
               {"1202115100", "3", "1202116100", "3", "3"},
               {"1202115100", "3", "1401100000", "3", ""}});
  {
    // The budget account with its tax number. Its nomb and chet are the same as the rnbank and
    // rchet set in the scope, and its inn is what the detail rows are expected to show in inn1.
    auto b = DbfTable::create(st.db.dir.file("bchet.dbf"), refdata::findClassifier(QStringLiteral("bchet"))->fields);
    DbfRecord r = b->blank();
    r.set("nomb", QStringLiteral("001"));
    r.set("chet", QStringLiteral("03231643706100006600"));
    r.set("inn", QStringLiteral("2100000001"));
    r.set("kpp", QStringLiteral("210001001"));
    b->append(r);
  }
  // The stored number "12р." is expected in the register as "12", and the kind "PP" as its printed
  // name.
  postWith(st.db, {{"nd", "1202115100"}, {"prd", "3"}, {"nk", "1100000000"}, {"prk", "1"}, {"rasdd1", kCode1}, {"nd0", "12р."},
               {"pri", "PP"}, {"sumst", "30.00"}});
  postWith(st.db, {{"nd", "1202115100"}, {"prd", "3"}, {"nk", "1100000000"}, {"prk", "1"}, {"rasdd1", kCode1}, {"nd0", "13"},
               {"pri", "UF"}, {"sumst", "5.00"}});
  // The expense code is put together from the fields: rk 905, a space, then 0102, 9900000000, 121
  // and 211, giving "905 01029900000000121211".
  postWith(st.db, {{"nd", "1401200000"}, {"prd", "2"}, {"nk", "1202115100"}, {"prk", "3"}, {"rk", "905"}, {"rasdr", "0102"},
               {"cst", "9900000000"}, {"cstv", "121"}, {"st", "211"}, {"pri", "AP"}, {"nd0", "7"}, {"sumst", "8.00"}});
  // Both sides are 202 accounts, so one posting makes two rows, 4.00 in sumd under nd and 4.00 in
  // sumk under nk. With no code fields set, kod is blank.
  postWith(st.db, {{"nd", "1202115100"}, {"prd", "3"}, {"nk", "1202116100"}, {"prk", "3"}, {"pri", "ZV"}, {"sumst", "4.00"}});
  postWith(st.db, {{"nd", "1202115100"}, {"prd", "3"}, {"nk", "1401100000"}, {"prk", "3"}, {"sumst", "99.00"}});  // empty section
  // Left out of the first computation as an unidentified receipt; it comes back in the second one,
  // where nevpos is on.
  postWith(st.db, {{"nd", "1202115100"}, {"prd", "3"}, {"nk", "1100000000"}, {"prk", "1"}, {"rasdd1", kCode3}, {"sumst", "70.00"}});
  // The counterparty is one the register does not count, so these 60.00 appear in neither
  // computation.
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
  // Section 1 adds up to 30.00 + 5.00 = 35.00 and section 2 to 8.00. The closing balance is 0.00 +
  // 35.00 - 8.00 = 27.00; section 3 moves money between two 202 accounts and leaves the balance
  // alone.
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
  // The 35.00 from before and the 70.00 of the unidentified receipt. The 99.00 without a section
  // and the 60.00 of the uncounted counterparty are still out.
  EXPECT_TRUE(lines(all).join(u'\n').contains(u"|ВСЕГО по разделу 1|0.00|105.00|"));
  EXPECT_EQ(all.rows.front().inn1, QString());
  EXPECT_EQ(all.rows.front().nbank, QString());
  EXPECT_EQ(f009::periodPart(s), QStringLiteral(" за 05.03.2024 г."));
}

// Keeps its own sums in whole kopecks while writing 20000 postings and compares them with the
// register's balances. The classifier starts without sections, so compute has to fill them before
// it can list anything.
TEST(Register0511009, BalancesTiedToPostingsAndOpeningBalances) {
  Station st;
  tsp4(st.db, {{"1202115100", "3", "1100000000", "1", ""}, {"1401200000", "2", "1202115100", "2", ""}});
  {
    auto t = DbfTable::create(st.db.dir.file("ispol/kg00.dbf"),
                              {DbfField::C("vo", 1), DbfField::C("ved", 3), DbfField::C("bk", 30), DbfField::C("ndnk", 14),
                               DbfField::N("ost0", 16, 2), DbfField::N("ost1", 16, 2), DbfField::C("chet", 20),
                               DbfField::C("nbank", 3)});
    // Opening balances in kopecks. The first two belong to bank 001 and make up the year's balance
    // below; the 777 has a blank bank and must not enter it.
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
  // The sums are split around the chosen day: strictly before it for the opening balance, the day
  // itself for the closing one, and the whole period for the run without a date.
  int64_t inBefore = 0, outBefore = 0, inDay = 0, outDay = 0, inAll = 0, outAll = 0;
  // A fixed seed gives the same postings on each run, so a failure can be repeated.
  QRandomGenerator rnd(9);
  {
    // The block closes the postings table before compute reads it.
    auto td = st.db.openPostings();
    for (int i = 0; i < 20000; ++i) {
      const bool in = rnd.bounded(2) == 0;
      // Offsets 0 to 89 run from 1 January to 30 March 2024, so all postings lie within the
      // scope's three months.
      const QDate dv = QDate(2024, 1, 1).addDays(rnd.bounded(90));
      const int64_t kop = 1 + rnd.bounded(1000000);
      DbfRecord r = td->blank();
      r.set("dv", dv);
      r.set("nd", in ? QStringLiteral("1202115100") : QStringLiteral("1401200000"));
      r.set("prd", in ? QStringLiteral("3") : QStringLiteral("2"));
      r.set("nk", in ? QStringLiteral("1100000000") : QStringLiteral("1202115100"));
      r.set("prk", in ? QStringLiteral("1") : QStringLiteral("2"));
      // A receipt carries its code in rasdd1, on the credit side, and a disposal in rasdr, on the
      // debit side.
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
  // Turns an amount into whole kopecks by dropping the point from its two-decimal text: 10023.45
  // becomes 1002345. Comparing integers leaves no room for rounding.
  auto kop = [](const Decimal& d) { return d.round(2).toString(2).remove(u'.').toLongLong(); };
  Scope s = st.base();
  s.rdv = rdv;
  auto reg = f009::compute(s, false);
  const int64_t year = 1000000 + 2345;
  // The opening balance of a day is the year's balance plus all that came in and less all that
  // went out before that day; the day's own postings count only towards rrrost1.
  EXPECT_EQ(kop(reg.rrrost00), year + inBefore - outBefore);
  EXPECT_EQ(kop(reg.rrrost1), year + inBefore - outBefore + inDay - outDay);
  // Each code total equals its rows.
  Decimal rowsK, rowsD;
  // Relies on a code's total standing directly after its rows: the running sums are compared there
  // and restarted. Section totals and balance rows have a blank kod and are passed over.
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
  // The date is still unset, so the same call without section5 would give the year's balance
  // checked above.
  EXPECT_EQ(kop(f009::compute(s, false).rrrost00), 0);
}


// A generated year of receipts, disposals, moves between two 202 accounts and postings the
// register leaves out (no section, a counterparty not counted or marked "-", unidentified
// receipts, deleted rows), against a plain reading of every posting: the same listed rows, code
// and section totals and balances, exact to the kopeck, the listed rows in their order.
TEST(Register0511009, GroupedPassEqualsAPlainReadingOfAGeneratedYear) {
  Station st;
  // Because some rows already have a section, the fourth stays blank, although the rules would
  // give it "1"; its postings must be left out. The third has "3", which the rules never give a
  // move between 202 accounts.
  tsp4(st.db, {{"1202115100", "3", "1100000000", "1", "1"},
               {"1401200000", "2", "1202115100", "3", "2"},
               {"1202115100", "3", "1202116100", "3", "3"},
               {"1202115100", "3", "1401100000", "3", ""}});
  const char* revenue[] = {kCode1, kCode2, kCode3};
  const char* numbers[] = {"12р.", "7", "", "101"};
  const char* kinds[] = {"PP", "AP", "UF", "ZV", ""};
  // kAlpha stands twice, so three draws out of five pick a counted counterparty and enough
  // postings are left to list.
  const char* orgs[] = {kAlpha, kBeta, kAlpha, kMinus, kMissing};
  struct Made {
    QDate dv;
    int kind;  // 0 receipt, 1 disposal, 2 between 202 accounts, 3 no section
    QString code, nd0, pri;
    int64_t kop;
    bool listed;  // counted, identified, not deleted
  };
  std::vector<Made> made;
  QRandomGenerator rnd(158);
  {
    auto td = st.db.openPostings();
    for (int i = 0; i < 6000; ++i) {
      Made m;
      // 2024 is a leap year, so offsets 0 to 365 cover it from 1 January to 31 December.
      m.dv = QDate(2024, 1, 1).addDays(rnd.bounded(366));
      m.kind = rnd.bounded(4);
      m.kop = 1 + rnd.bounded(100000000);
      // Receipts and moves share three revenue codes, giving long groups, while disposals spread
      // over forty values of cst, giving many short ones.
      const int code = rnd.bounded(3), cst = rnd.bounded(40);
      const char* org = orgs[rnd.bounded(5)];
      const bool deleted = rnd.bounded(50) == 0;
      DbfRecord r = td->blank();
      r.set("dv", m.dv);
      r.set("nomb", QStringLiteral("001"));
      r.set("chet", QStringLiteral("03231643706100006600"));
      r.set("nbank", QStringLiteral("001"));
      r.set("nrs", QString::fromLatin1(org));
      r.set("sumst", Decimal::fromInt(m.kop, 2));
      r.set("nd0", QString::fromUtf8(numbers[rnd.bounded(4)]));
      r.set("pri", QString::fromLatin1(kinds[rnd.bounded(5)]));
      // Taken back from the record, so the expectation starts from what the field holds, then
      // brought to the register's form: "12р." becomes "12".
      m.nd0 = r.text(td->fieldIndex("nd0")).trimmed().remove(QStringLiteral("р."));
      const QString pri = r.text(td->fieldIndex("pri")).trimmed();
      m.pri = pri == u"PP" ? QStringLiteral("Плат.пор.") : pri == u"AP" ? QStringLiteral("Расх.расп.")
              : pri == u"UF" ? QStringLiteral("Уведомление") : pri == u"ZV" ? QStringLiteral("Заявка") : QString();
      if (m.kind == 0 || m.kind == 3) {
        r.set("nd", QStringLiteral("1202115100"));
        r.set("prd", QStringLiteral("3"));
        r.set("nk", m.kind == 0 ? QStringLiteral("1100000000") : QStringLiteral("1401100000"));
        r.set("prk", m.kind == 0 ? QStringLiteral("1") : QStringLiteral("3"));
        r.set("rasdd1", QString::fromLatin1(revenue[code]));
        // The first three digits of the code are replaced by "182 ", with the space the register
        // puts after them.
        m.code = QStringLiteral("182 ") + QString::fromLatin1(revenue[code]).mid(3);
      } else if (m.kind == 1) {
        r.set("nd", QStringLiteral("1401200000"));
        r.set("prd", QStringLiteral("2"));
        r.set("nk", QStringLiteral("1202115100"));
        r.set("prk", QStringLiteral("3"));
        r.set("rk", QStringLiteral("905"));
        r.set("rasdr", QStringLiteral("0102"));
        r.set("cst", QStringLiteral("99000000%1").arg(cst, 2, 10, QLatin1Char('0')));
        r.set("cstv", QStringLiteral("121"));
        r.set("st", QStringLiteral("211"));
        m.code = QStringLiteral("905 010299000000") + QStringLiteral("%1").arg(cst, 2, 10, QLatin1Char('0')) +
                 QStringLiteral("121211");
      } else {
        r.set("nd", QStringLiteral("1202115100"));
        r.set("prd", QStringLiteral("3"));
        r.set("nk", QStringLiteral("1202116100"));
        r.set("prk", QStringLiteral("3"));
        r.set("rasdd", QString::fromLatin1(revenue[code]));  // both sides read the same code
        r.set("rasdd1", QString::fromLatin1(revenue[code]));
        m.code = QStringLiteral("182 ") + QString::fromLatin1(revenue[code]).mid(3);
      }
      if (deleted) r.setDeleted(true);
      // The counterparties are compared as pointers, which works because org was taken from an
      // array of these same constants. Disposals have no revenue code, so the unidentified mask
      // does not touch them. Postings of kind 3 may be marked listed; the reading below skips them
      // by kind.
      m.listed = !deleted && (org == kAlpha || org == kBeta) && (m.kind == 1 || code != 2);  // kCode3 unidentified
      td->append(r);
      made.push_back(m);
    }
  }
  Scope s = st.base();
  s.unidentified = QStringLiteral("013000");
  auto kop = [](const Decimal& d) { return d.round(2).toString(2).remove(u'.').toLongLong(); };
  // Three scopes: the whole year, January to June, and the single day of 15 July with what came
  // before it.
  for (const auto& [day, month] : {std::pair{QDate(), 12}, {QDate(), 6}, {QDate(2024, 7, 15), 12}}) {
      s.rdv = day;
      s.grmes = month;
      // The plain reading: the rows each posting makes, and the balance's change.
      QStringList want;
      std::map<QString, std::pair<int64_t, int64_t>> wantCodes, wantSections;  // debit, credit
      int64_t before = 0, change = 0;
      for (const Made& m : made) {
        if (!m.listed || m.kind == 3) continue;
        // With a day set the month plays no part; without one the period runs from January through
        // the given month.
        if (day.isValid() ? m.dv > day : m.dv.month() > month) continue;
        // A receipt has only an incoming amount, a disposal only an outgoing one, and a move has
        // both, equal to each other.
        const int64_t in = m.kind != 1 ? m.kop : 0, out = m.kind != 0 ? m.kop : 0;
        const QString vo = QString::number(m.kind + 1);
        // Postings before the day make no rows and change only the opening balance. A move would
        // add and subtract the same amount, so it can be passed over.
        if (day.isValid() && m.dv < day) {
          if (m.kind < 2) before += in - out;
          continue;
        }
        if (m.kind == 0) change += in;
        if (m.kind == 1) change -= out;
        // Adds one expected row and, with the same amounts, its code total and section total, so
        // the three expectations cannot drift apart.
        auto row = [&](const QString& ndnk, int64_t d, int64_t k) {
          want << QStringList{vo, m.code, ndnk, m.nd0, m.pri, QString::number(d), QString::number(k)}.join(u'|');
          auto& c = wantCodes[vo + u'|' + m.code + u'|' + ndnk];
          c.first += d, c.second += k;
          auto& t = wantSections[vo];
          t.first += d, t.second += k;
        };
        // The outgoing side is listed under the nd account in debit, the incoming side under the
        // nk account in credit; a move runs both lines.
        if (out) row(m.kind == 1 ? QStringLiteral("1401200000") : QStringLiteral("1202115100"), out, 0);
        if (in) row(m.kind == 0 ? QStringLiteral("1100000000") : QStringLiteral("1202116100"), 0, in);
      }
      // Computed as the observer, which writes no sections; the classifier was filled when it was
      // created.
      const auto reg = f009::compute(s, true);
      QStringList got;
      std::map<QString, std::pair<int64_t, int64_t>> gotCodes, gotSections;
      QStringList keys;
      // Sorts the register's rows by their label into code totals, section totals and detail rows.
      // The balance rows have an empty vo and fall through; they are checked by rrrost00 and
      // rrrost1.
      for (const auto& r : reg.rows) {
        const auto sums = std::pair{kop(r.sumd), kop(r.sumk)};
        if (r.pri == u"ИТОГО по коду БК") gotCodes[r.vo + u'|' + r.kod.trimmed() + u'|' + r.ndnk] = sums;
        else if (r.pri.startsWith(u"ВСЕГО по разделу ")) gotSections[r.vo] = sums;
        else if (!r.vo.isEmpty()) {
          got << QStringList{r.vo, r.kod.trimmed(), r.ndnk, r.nd0, r.pri, QString::number(sums.first),
                             QString::number(sums.second)}
                     .join(u'|');
          keys << r.vo + u'|' + r.kod.trimmed() + u'|' + r.ndnk + u'|' + r.nd0;
        }
      }
      const QString what = QStringLiteral("day %1, month %2").arg(day.toString(Qt::ISODate)).arg(month);
      // Guards against an empty result passing the comparisons: a single day must list more than 5
      // rows and a longer period more than 1000.
      EXPECT_GT(got.size(), day.isValid() ? 5 : 1000) << what.toStdString();
      QStringList sortedKeys = keys;
      // The expected order is by the bytes of code page 1251 over section, code, account and
      // number. Numbers sort as text, so "101" comes before "12" and "12" before "7".
      std::stable_sort(sortedKeys.begin(), sortedKeys.end(),
                       [](const QString& a, const QString& b) { return toCp1251(a) < toCp1251(b); });
      EXPECT_EQ(keys, sortedKeys) << what.toStdString();
      // The order has been checked through the keys, and rows with equal keys may come in any
      // order, so both lists are sorted before they are compared. Repeated rows still have to
      // match in number.
      got.sort();
      want.sort();
      EXPECT_EQ(got, want) << what.toStdString();
      EXPECT_EQ(gotCodes, wantCodes) << what.toStdString();
      EXPECT_EQ(gotSections, wantSections) << what.toStdString();
      // No opening balances are written in this test, so the year starts from zero, and without a
      // day `before` stays zero too.
      EXPECT_EQ(kop(reg.rrrost00), before) << what.toStdString();
      EXPECT_EQ(kop(reg.rrrost1), before + change) << what.toStdString();
    }
}

// A day with receipts, a refund of one, disposals and a restoration of one, through button 9 and
// the print button: each section of the workbook holds the browse's rows of that section cell by
// cell, both sides of each in their columns, and the printed balances close over the printed
// section totals.
TEST(Register0511009, PrintedSectionsEqualTheBrowseAndCloseTheBalance) {
  // Runs the whole path: a click on the panel opens the browse, the hook copies its rows and
  // prints, and the workbook is then read from disk and compared with the copied rows and with
  // sums worked out by hand.
  Station st;
  tsp4(st.db, {{"1202115100", "3", "1100000000", "1", ""},    // receipt
               {"1100000000", "1", "1202115100", "3", ""},    // refund of a receipt
               {"1401200000", "2", "1202115100", "3", ""},    // disposal
               {"1202115100", "3", "1401200000", "2", ""}});  // restoration of a disposal
  table(st.db.dir.file("ispol/kg00.dbf"),
        {DbfField::C("vo", 1), DbfField::C("ved", 3), DbfField::C("bk", 30), DbfField::C("ndnk", 14), DbfField::N("ost0", 16, 2),
         DbfField::N("ost1", 16, 2), DbfField::C("chet", 20), DbfField::C("nbank", 3)},
        {{"3", "", "", "1 202 11 510 0", "13628131.03", "0", "03231643706100006600", "001"}});
  // These are initializer_list variables, whose values live exactly as long as the variable
  // itself. They must stay in this scope while add uses them and cannot be handed out of it.
  const Fields receipt{{"nd", "1202115100"}, {"prd", "3"}, {"nk", "1100000000"}, {"prk", "1"}, {"rasdd1", kCode1}, {"pri", "PP"}};
  const Fields refund{{"nd", "1100000000"}, {"prd", "1"}, {"rasdd", kCode1}, {"nk", "1202115100"}, {"prk", "3"}, {"pri", "PP"}};
  const Fields disposal{{"nd", "1401200000"}, {"prd", "2"}, {"rk", "905"}, {"rasdr", "0102"}, {"cst", "9900000000"},
                        {"cstv", "121"}, {"st", "211"}, {"nk", "1202115100"}, {"prk", "3"}, {"pri", "AP"}};
  // The code belongs to the nk side here, so it sits in the fields ending in 1, whereas the
  // disposal has it in the plain ones.
  const Fields restoration{{"nd", "1202115100"}, {"prd", "3"}, {"nk", "1401200000"}, {"prk", "2"}, {"rk1", "905"},
                           {"rasdr1", "0102"}, {"cst1", "9900000000"}, {"cstv1", "121"}, {"st1", "211"}, {"pri", "PP"}};
  auto add = [&](const Fields& kind, const char* nd0, const char* sum, const char* dv) {
    std::vector<std::pair<const char*, const char*>> v{{"dv", dv}, {"sumst", sum}, {"nrs", kAlpha}, {"nd0", nd0}};
    for (const auto& k : kind) v.push_back(k);
    postOver(st.db, v, {});
  };
  add(receipt, "11", "2305000.00", "2024-03-05");
  add(receipt, "12", "220.99", "2024-03-05");
  add(refund, "13", "2144.71", "2024-03-05");
  add(disposal, "21", "582195.71", "2024-03-05");
  add(restoration, "22", "150.00", "2024-03-05");
  add(receipt, "1", "100.00", "2024-03-04");  // the day before: in the opening balance only
  // The click takes its day, month and account from the session's variables and not from a Scope,
  // so they are set before the panel is used.
  marchSession();
  auto main = std::make_unique<ui::MainWindow>();
  auto* panel = new ReportsPanel(main.get());
  connectLedgerButtons(*panel);
  ui::showActive(*main);
  panel->show();
  panel->adjustSize();
  QWidget* nine = panel->findChild<QWidget*>(QStringLiteral("Option9"));
  ASSERT_TRUE(nine);
  // The templates and the folder variable must be in place before the click, since printing
  // happens inside it.
  output::writeTemplates(st.ws.file("OT_EXL"));
  shell::dfoxus1 = st.ws.path() + QLatin1Char('/');
  output::registerPrintButton();
  std::vector<QStringList> shown;  // the browse's rows, its columns in order
  QStringList headers;
  // Set before the click, because the hook runs while the browse is open. It captures this test's
  // local variables by reference and so must be cleared before they go.
  nextBrowseOpened() = [&](ui::BrowseWindow& w) {
    for (int c = 0; c < w.model().columnCount(); ++c) headers << w.model().headerOf(c);
    for (int r = 0; r < w.model().rowCount(); ++r) {
      QStringList row;
      for (int c = 0; c < w.model().columnCount(); ++c) row << w.model().displayText(r, c).trimmed();
      shown.push_back(row);
    }
    // The print button clicked as the mouse does, something else taking the keys while it
    // prints, then Esc where the focus is: the browse ends.
    QWidget* print = shell::brotlbBar()->button(QStringLiteral("bcprintbutton1"));
    // The window as wide as a workstation's screen gives it, so the tool bar's buttons lie inside.
    print->window()->resize(print->window()->size().expandedTo(QSize(1600, 900)));
    // Lets the resize take effect, so that the button's position is worked out from the new
    // layout.
    QCoreApplication::processEvents();
    output::setExportObserver([print](const QString&, const QString&) { print->setFocus(); });
    // Sent to the native window in window coordinates, so that Qt itself finds the button under
    // the pointer as it does for a real mouse.
    QTest::mouseClick(print->window()->windowHandle(), Qt::LeftButton, {}, print->mapTo(print->window(), print->rect().center()));
    // The observer holds a bare pointer to the button and must not outlast this browse.
    output::setExportObserver({});
    bool ended = false;
    QObject::connect(&w, &ui::BrowseWindow::finished, &w, [&ended] { ended = true; });
    ui::pressKey(nullptr, Qt::Key_Escape);
    EXPECT_TRUE(ended) << "focus on " << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "nothing");
    // Ends the browse anyway when Esc did not, so the test fails by its check and does not wait on
    // an open window.
    if (!ended) w.end(ui::key::Esc);
  };
  const QPointF at(nine->width() / 2.0, nine->height() / 2.0);
  QMouseEvent press(QEvent::MouseButtonPress, at, nine->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QMouseEvent release(QEvent::MouseButtonRelease, at, nine->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  // sendEvent returns after the event has been handled, so once the release is sent the browse has
  // come and gone and its rows are in `shown`.
  QCoreApplication::sendEvent(nine, &press);
  QCoreApplication::sendEvent(nine, &release);
  nextBrowseOpened() = nullptr;
  // The comparisons below index columns up to 11, so a different column count has to stop the test
  // here.
  ASSERT_EQ(headers.size(), 12);
  EXPECT_EQ(headers.mid(10), (QStringList{"Сумма по дебету", "Сумма по кредиту"}));
  const QStringList books = QDir(st.ws.path()).entryList({QStringLiteral("*.xlsx")}, QDir::Files);
  ASSERT_EQ(books.size(), 1) << books.join(u'|').toStdString();
  const xlsx::Workbook book = xlsx::readXlsx(st.ws.file(books.front()));
  const xlsx::Sheet& sh = book.sheet(1);

  // An amount as the browse shows it and as the workbook holds it (a number, or its text).
  auto amount = [](const QString& text) {
    // Brings both sources to one form: the spaces between digit groups go, so "2 305 000.00"
    // becomes "2305000.00", and an empty amount counts as "0.00".
    QString t = text;
    t.remove(u' ');
    return t.isEmpty() ? QStringLiteral("0.00") : Decimal::parse(t).value_or(Decimal()).round(2).toString(2);
  };
  auto cellAmount = [&](int r, int c) {
    const Value v = sh.value(r, c);
    return v.isNumber() ? v.number().round(2).toString(2) : amount(v.isNull() ? QString() : v.display());
  };
  // The rows of each section: those under the row of column numbers 1 … 11 that follows the
  // section's caption, up to the first empty row.
  auto section = [&](const QString& caption) {
    // Looks no further than row 200. When the caption or the row of column numbers is missing, the
    // list stays empty and the size check below fails. A row ends the section only when columns 1
    // and 8 are both empty.
    std::vector<int> out;
    int r = 1;
    while (r < 200 && sh.text(r, 1).trimmed() != caption) ++r;
    while (r < 200 && !(sh.value(r, 1).display().trimmed() == u"1" && sh.value(r, 11).display().trimmed() == u"11")) ++r;
    for (++r; r < 200 && !(sh.text(r, 1).trimmed().isEmpty() && sh.text(r, 8).trimmed().isEmpty()); ++r) out.push_back(r);
    return out;
  };
  // Indexed by the section number itself, so the first row of the array is not used.
  QString totals[3][2];  // [section][0 debit, 1 credit] of the printed section totals
  for (const int vo : {1, 2}) {
    std::vector<QStringList> want;
    // The browse's first column is the section number; the balance rows have none and so belong to
    // neither section.
    for (const QStringList& row : shown)
      if (row.front() == QString::number(vo)) want.push_back(row);
    const std::vector<int> printed = section(vo == 1 ? QStringLiteral("1. Поступления") : QStringLiteral("2. Выбытия"));
    ASSERT_EQ(printed.size(), want.size()) << vo;
    for (size_t i = 0; i < want.size(); ++i) {
      const int r = printed[i];
      // The sheet's columns count from 1 and the browse's column 0 is the section, which the sheet
      // does not repeat, so the same c names the same column in both.
      for (int c = 1; c <= 9; ++c) EXPECT_EQ(sh.text(r, c).trimmed(), want[i][c]) << "section " << vo << " row " << i << " col " << c;
      EXPECT_EQ(cellAmount(r, 10), amount(want[i][10])) << "section " << vo << " row " << i;
      EXPECT_EQ(cellAmount(r, 11), amount(want[i][11])) << "section " << vo << " row " << i;
      if (want[i][1].startsWith(u"ВСЕГО по разделу")) {
        totals[vo][0] = cellAmount(r, 10);
        totals[vo][1] = cellAmount(r, 11);
      }
    }
  }
  EXPECT_EQ(totals[1][0], QStringLiteral("2144.71"));   // the refund goes out within section 1
  EXPECT_EQ(totals[1][1], QStringLiteral("2305220.99"));
  EXPECT_EQ(totals[2][0], QStringLiteral("582195.71"));
  EXPECT_EQ(totals[2][1], QStringLiteral("150.00"));    // the restoration comes back within section 2
  // The balances the form prints: the day's start and end, the end closing over the sections.
  QString opening, closing;
  sh.forEachCell([&](int r, int c, const xlsx::Cell&) {
    const QString label = sh.text(r, 1).trimmed();
    if (c < 10) return;
    if (sh.value(r, c).isNull()) return;
    if (!label.startsWith(u"Остаток средств на счете бюджета на")) return;
    // An amount as the form prints amounts: a number in digit groups with two decimals.
    EXPECT_TRUE(sh.value(r, c).isNumber()) << label.toStdString();
    EXPECT_EQ(sh.style(r, c).numberFormat, QStringLiteral("#,##0.00")) << label.toStdString();
    if (label == u"Остаток средств на счете бюджета на начало дня") opening = cellAmount(r, c);
    if (label == u"Остаток средств на счете бюджета на конец дня") closing = cellAmount(r, c);
  });
  // The 13628131.03 from kg00 plus the 100.00 received the day before.
  EXPECT_EQ(opening, QStringLiteral("13628231.03"));
  auto d = [](const QString& t) { return *Decimal::parse(t); };
  // The closing balance worked out from the printed figures: 13628231.03 + (2305220.99 - 2144.71)
  // - (582195.71 - 150.00) = 15349261.60.
  EXPECT_EQ((d(opening) + (d(totals[1][1]) - d(totals[1][0])) - (d(totals[2][0]) - d(totals[2][1]))).toString(2), closing);
  EXPECT_EQ(closing, QStringLiteral("15349261.60"));
  EXPECT_EQ(amount(shown.back()[10]), closing);  // the browse's closing row
  // No message was scripted, so one shown along the way would be counted here.
  EXPECT_EQ(st.ui.unscripted(), 0);
  // The work areas belong to the session and not to this test, so they are closed before the
  // station's folders go.
  shell::WorkAreas::session().closeAll();
}

}  // namespace
}  // namespace orve::docreports::test
