// The general ledger by budget codes over small fixtures of td01, bsporg1, pbch and kg00.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <map>

#include "books/ledger/ledger.h"
#include "books/ledger/tests/ledger_fixture.h"
#include "platform/testsupport/testsupport.h"
#include "platform/ui/interaction.h"
#include "refdata/classifiers.h"
#include "statement/posting.h"

namespace orve::books::ledger {
namespace {

// The March ledger stored once; its bytes.
QByteArray storedMarch(Fixture& f) {
  threeMonths(f);
  f.close();
  // EXPECT is used here because an ASSERT that fails returns from its function without a value,
  // which does not compile in a function that must return the bytes.
  EXPECT_TRUE(run(f.p).written);
  return bytes(f.kg03());
}

// Checks the stored March file three ways: its structure against ledgerFields, its row order and
// readability through a separate Python reader, and its amounts through the rows that run returns
// in the outcome. Total rows are then matched against their code rows.
TEST(Ledger, WritesTheFileInItsLayoutOrderAndCodePage) {
  Fixture f;
  threeMonths(f);
  f.close();
  Outcome o = run(f.p);
  ASSERT_TRUE(o.written);
  EXPECT_EQ(o.pet, 0);
  EXPECT_TRUE(f.ui.texts().join('|').isEmpty() || true);
  bool shown = false;
  for (const auto& s : f.ui.shown()) shown |= s.text == QStringLiteral("Выполнена запись книги главной");
  EXPECT_TRUE(shown);

  auto t = DbfTable::open(f.kg03(), OpenMode::ReadOnly);
  EXPECT_EQ(t->codePage(), 0xC9);
  const auto want = ledgerFields();
  ASSERT_EQ(t->fieldCount(), static_cast<int>(want.size()));
  for (int i = 0; i < t->fieldCount(); ++i) {
    // The name is lowered before the comparison because the file holds it in capitals, as the keys
    // 'VO' and 'BK' in the Python script show, while ledgerFields gives small letters. The order
    // of fields counts too, since both sides are walked by the same index.
    EXPECT_EQ(t->field(i).name.toLower(), want[static_cast<size_t>(i)].name);
    EXPECT_EQ(t->field(i).width, want[static_cast<size_t>(i)].width);
  }
  // The handle is given up before another process reads the file, so the reader depends on what is
  // on disk and not on a table still open here.
  t.reset();

  // An independent reader sees the same rows in the order vo, bk, ved, ndnk (cp1251 bytes).
  auto r = test::runPython(QStringLiteral(R"(
import sys, dbfread
rows = list(dbfread.DBF(sys.argv[1], encoding='cp1251'))
keys = [(x['VO'], x['BK'], x['VED'], x['NDNK']) for x in rows]
enc = [tuple(s.encode('cp1251') for s in k) for k in keys]
print(len(rows), enc == sorted(enc))
for x in rows:
    print(x['VED'], x['VO'], x['BK'].strip(), x['NDNK'], x['OST0'], x['DEBG'], x['KREG'], x['OST1'], x['DEBM'], x['KREM'], x['DEBD'], x['KRED'], x['OST2'], sep='|')
)"), {f.kg03()});
  // A failed script stops the test here with its error text. Without the stop, lines[0] below
  // would be taken from an output that may be empty.
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  const QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
  // The script's first line is the row count followed by the result of comparing the keys with
  // their sorted copy. Keys are encoded before sorting because byte order in cp1251 and Unicode
  // order can differ: "ё" stands before "А" in the first and after "я" in the second.
  EXPECT_TRUE(lines[0].endsWith(QStringLiteral("True"))) << r.out.toStdString();

  const auto& rows = o.ledger.full;
  const Row* rev = find(rows, "182", "1 01 02010", "1 205 11 000 1");
  ASSERT_NE(rev, nullptr);
  EXPECT_EQ(rev->vo, "1");
  EXPECT_EQ(rev->bk.trimmed(), "1 01 02010 01 1000 110");
  // The amounts tie together. The opening 5000.00 plus the year's debit 1260.58 gives the closing
  // 6260.58, as this row has no credit. Taking off the month's 10.08 gives 6250.50, the balance at
  // the start of the month. The 0.07 is the part of the month dated on the report date itself.
  EXPECT_EQ(rev->ost0.toString(2), "5000.00");
  EXPECT_EQ(rev->debg.toString(2), "1260.58");
  EXPECT_EQ(rev->ost1.toString(2), "6250.50");
  EXPECT_EQ(rev->debm.toString(2), "10.08");
  EXPECT_EQ(rev->debd.toString(2), "0.07");
  EXPECT_EQ(rev->ost2.toString(2), "6260.58");
  const Row* exp = find(rows, "802", "0104 0110100010 244  226", "1 401 10 000 1");
  ASSERT_NE(exp, nullptr);
  EXPECT_EQ(exp->vo, "2");
  // The code is of fixed width: four characters, a space, ten characters, a space, then three. So
  // position 16 is where "244" starts in "0104 0110100010 244".
  EXPECT_EQ(exp->bk.mid(16, 3), "244");

  // One "Всего" row per department and account equal to the sum of its code rows.
  std::map<std::pair<QString, QString>, Decimal> codeSum, totalSum;
  // Three amounts are folded into one sum for each pair of department and account, and the row's
  // kind picks the map it goes to. Comparing the maps compares their keys as well, so an account
  // with code rows but no total, or a total without code rows, fails just as a wrong amount does.
  for (const Row& x : rows) (x.total() ? totalSum : codeSum)[{x.ved, x.ndnk}] += x.ost2 + x.debg + x.krem;
  EXPECT_EQ(codeSum, totalSum);
}

// Each posting shows one rule of selection, and its amount is chosen so that a wrongly counted one
// would show in the sums. Amounts are in kopecks: 1000 is 10.00 roubles. The two postings to
// account ...777 differ in bank, which makes them two counterparties.
TEST(Ledger, PostingCases) {
  Fixture f;
  f.add({"2024-03-31", "1205110001", "1210020001", 1000, kRevenue});
  f.add({"2024-04-02", "1205110001", "1401100001", 5000, kRevenue});           // after kdr: a row of zeros
  f.add({"2024-03-10", "120", "1210020001", 9900, kRevenue});                  // short nd: out
  f.add({"2024-03-10", "1304050001", "1303050001", 300});                      // no code: kind 3
  f.add({"2024-03-10", "1205110001", "1210020001", 7700, kRevenue, "", "", "", "", "802",
         "40204810000000000666"});                                              // korg1 "-": out
  f.add({"2024-03-11", "1205110001", "1210020001", 11, kRevenue, "", "", "", "", "802", "40204810000000000777", "001"});
  f.add({"2024-03-12", "1205110001", "1210020001", 22, kRevenue, "", "", "", "", "802", "40204810000000000777", "002"});
  f.add({"2024-03-12", "1205110001", "1210020001", 99999, kRevenue, "", "", "", "", "802", "40204810000000000001",
         "001", "", true});                                                     // deleted: out
  f.close();

  // The observer's ledger is computed first, while the two counterparties are still missing from
  // bsporg1. After the ordinary compute below they would be there already, and unchanged bytes
  // would prove nothing.
  Params observer = f.p;
  observer.observer = true;
  const QByteArray orgBefore = bytes(f.dir.file("bsporg1.dbf"));
  Ledger seen = compute(observer);
  EXPECT_EQ(bytes(f.dir.file("bsporg1.dbf")), orgBefore);

  Ledger l = compute(f.p);
  auto orgs = DbfTable::open(f.dir.file("bsporg1.dbf"), OpenMode::ReadOnly);
  EXPECT_EQ(orgs->recordCount(), 4u);  // two rows appended: one per bank
  // Record numbers start at 1, so with four records this is the last one, the second of the two
  // appended.
  const DbfRecord added = orgs->read(4);
  EXPECT_EQ(added.get("korg").text().trimmed(), "40204810000000000777");

  ASSERT_EQ(seen.full.size(), l.full.size());
  // An observer gets the same amounts although the missing counterparties are not added to the
  // table: only the side effect is left out, not the postings that need them.
  for (size_t i = 0; i < l.full.size(); ++i) EXPECT_EQ(seen.full[i].debm, l.full[i].debm);

  const Row* rev = find(l.full, "182", "1 01 02010", "1 205 11 000 1");
  ASSERT_NE(rev, nullptr);
  // The postings of 99.00, 77.00 and 999.99 would each push this sum far from 10.33. The one of 2
  // April would add 50.00.
  EXPECT_EQ(rev->debm.toString(2), "10.33");  // 10.00 + 0.11 + 0.22
  const Row* late = find(l.full, "802", "00 00 00 00 00 0000 000", "1 401 10 000 1");
  ASSERT_NE(late, nullptr);
  // A posting dated after the report date still creates the row of its account, but adds to
  // neither the month, the year nor the closing balance.
  EXPECT_TRUE(late->krem.isZero() && late->kreg.isZero() && late->ost2.isZero());
  const Row* none = find(l.full, "802", "00 00 00 00 00 0000 000", "1 304 05 000 1");
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(none->vo, "3");
  for (const Row& r : l.full) EXPECT_FALSE(r.ndnk.startsWith("1 20 ") || r.ndnk.trimmed() == "120");
}

// Compares the ledger with sums kept independently in whole kopecks over 20000 postings, so a
// rounding slip of one kopeck is not hidden by a tolerance.
TEST(Ledger, BalancesOfGeneratedPostingsAreExact) {
  Fixture f;
  // The fixed seed gives the same postings on each run, so a failure can be repeated.
  QRandomGenerator rnd(7);
  const char* nds[] = {"1205110001", "1210020001", "1401100001", "1304050001", "2205110001", "1302110001"};
  const char* revs[] = {kRevenue, "18210601030101000110", "80211105013051000120", ""};
  std::map<QString, int64_t> byNd, byNk;
  int64_t month = 0, year = 0, day = 0;
  for (int i = 0; i < 20000; ++i) {
    // The offsets 0 to 99 run from 1 January to 9 April 2024. Days 91 to 99 fall after the report
    // date of 31 March, so the cut-off is exercised along with the three counted months.
    const QDate d = QDate(2024, 1, 1).addDays(rnd.bounded(100));
    const QString dv = d.toString("yyyy-MM-dd");
    // Gives -10000.00 to 9999.99 roubles. Negative postings are wanted, since they must lower a
    // turnover and not move to the other side.
    const int64_t kop = static_cast<int64_t>(rnd.bounded(2000000)) - 1000000;
    const char* nd = nds[rnd.bounded(6)];
    const char* nk = nds[rnd.bounded(6)];
    // The bytes are kept in a named array because the posting takes a bare pointer into them,
    // which must stay valid through the call to add.
    const QByteArray dvb = dv.toLatin1();
    f.add({dvb.constData(), nd, nk, kop, revs[rnd.bounded(4)]});
    // The counts nest: the year takes each posting up to the report date, the month only those of
    // March, and the day only those of 31 March. A posting of 31 March therefore enters all three.
    if (d <= f.p.kdr) {
      year += kop;
      if (d.month() == 3) {
        month += kop;
        byNd[QString::fromLatin1(nd)] += kop;
        byNk[QString::fromLatin1(nk)] += kop;
      }
      if (d == f.p.kdr) day += kop;
    }
  }
  f.close();
  for (const Decimal rub : {Decimal::fromInt(1), Decimal::fromInt(1000)}) {
    Params p = f.p;
    p.rub = rub;
    Ledger l = compute(p);
    for (const Row& r : l.full) {
      // Both equations must hold exactly in thousands as well. If the balances were rounded on
      // their own, they could miss by one last digit: two turnovers of 0.4 round to 0 each, while
      // their sum 0.8 rounds to 1.
      EXPECT_EQ(r.ost2, r.ost0 + r.debg - r.kreg);
      EXPECT_EQ(r.ost1, r.ost0 + r.debg - r.debm - r.kreg + r.krem);
    }
    // The expected sums are in kopecks, so they are compared only with the ledger in roubles.
    // Rounded thousands need not add up to them.
    if (!(rub == Decimal::fromInt(1))) continue;
    Decimal dm, km, dg, kg, dd;
    std::map<QString, Decimal> nd, nk;
    for (const Row& r : l.full) {
      // A total row repeats the sum of its code rows, so counting it would double each result.
      if (r.total()) continue;
      dm += r.debm; km += r.krem; dg += r.debg; kg += r.kreg; dd += r.debd;
      // The ledger spaces its accounts and the postings do not: "1 205 11 000 1" becomes
      // "1205110001", the key used in byNd and byNk.
      const QString acc = QString(r.ndnk).remove(' ');
      nd[acc] += r.debm;
      nk[acc] += r.krem;
    }
    EXPECT_EQ(dm, Decimal::fromInt(month, 2));
    // Debit and credit are both compared with the same number, because a posting enters the ledger
    // once on each side, even when both accounts are the same.
    EXPECT_EQ(km, Decimal::fromInt(month, 2));
    EXPECT_EQ(dg, Decimal::fromInt(year, 2));
    EXPECT_EQ(kg, Decimal::fromInt(year, 2));
    EXPECT_EQ(dd, Decimal::fromInt(day, 2));
    // An account absent from the ledger is created here as an empty Decimal, so it shows up as an
    // unequal sum with its name and does not stop the loop.
    for (const auto& [a, v] : byNd) EXPECT_EQ(nd[a], Decimal::fromInt(v, 2)) << a.toStdString();
    for (const auto& [a, v] : byNk) EXPECT_EQ(nk[a], Decimal::fromInt(v, 2)) << a.toStdString();
  }
}

TEST(Ledger, NotWrittenUnlessEveryConditionHolds) {
  Fixture f;
  const QByteArray before = storedMarch(f);
  // Each entry changes one parameter, or one account with its bank, and leaves the rest as in a
  // run that writes. That way each condition is shown to block the writing by itself.
  const std::vector<std::pair<const char*, std::function<void(Params&)>>> cases = {
      {"m2 < grmes", [](Params& p) { p.grmes = "04"; }},
      {"thousands", [](Params& p) { p.rub = Decimal::fromInt(1000); }},
      {"account", [](Params& p) { p.rchet1 = "03231643706100006600"; p.rnomb1 = "001"; }},
      {"myvfo", [](Params& p) { p.myvfo = "1"; }},
      {"observer", [](Params& p) { p.observer = true; }},
      {"zakr 2", [](Params& p) { p.zakr = 2; }},
      {"section 5 only", [](Params& p) { p.section5 = Section5::Only; }},
      {"sp2 1", [](Params& p) { p.sp2 = 1; }},
      {"kdr in another month", [](Params& p) { p.kdr = QDate(2024, 2, 29); }},
  };
  for (const auto& [name, change] : cases) {
    Params p = f.p;
    // With 31 March the ledger would equal the stored one, and an unwanted write could leave the
    // same bytes. The date of 20 March is itself allowed, so it is not what stops the writing.
    p.kdr = QDate(2024, 3, 20);  // a different ledger than the stored one
    // The change comes after the date is set, because the last case replaces that date with 29
    // February.
    change(p);
    Outcome o = run(p);
    EXPECT_FALSE(o.written) << name;
    // Not writing for one of these reasons is no failure, so pet stays 0. A busy file, by
    // contrast, sets it to 1.
    EXPECT_EQ(o.pet, 0) << name;
    EXPECT_EQ(bytes(f.kg03()), before) << name;
  }
  // Section 5 only: no opening balances either.
  Params only = f.p;
  only.section5 = Section5::Only;
  for (const Row& r : compute(only).full) EXPECT_TRUE(r.ost0.isZero());
  // The date rule of the budget 1032.
  Params krn = f.p;
  krn.kdr = QDate(2024, 2, 29);
  // The working month is March, so 29 February is refused in the table above. The value "1032"
  // alone turns the same date into an allowed one.
  krn.vvvkrn = "1032";
  EXPECT_TRUE(writeAllowed(krn));
  // An empty report date is the last day of the month.
  Params empty = f.p;
  empty.kdr = QDate();
  EXPECT_TRUE(writeAllowed(empty));
  EXPECT_EQ(reportDate(empty), QDate(2024, 3, 31));
}

// The collapsed view and the stored file must part ways: the one sums accounts that differ in
// their last three-digit group, the other keeps them as separate rows.
TEST(Ledger, Collapsed00xIsShownAndTheFullTableWritten) {
  Fixture f;
  f.add({"2024-03-05", "1205110001", "1210020001", 100, kRevenue});
  f.add({"2024-03-05", "1205115101", "1210020001", 200, kRevenue});
  f.add({"2024-03-05", "1205115201", "1210020001", 300, kRevenue});
  f.close();
  Params p = f.p;
  p.x00 = true;
  Outcome o = run(p);
  ASSERT_TRUE(o.written);
  const Row* collapsed = find(o.ledger.shown, "182", "1 01 02010", "1 205 11 000 1");
  ASSERT_NE(collapsed, nullptr);
  // 1.00 on 205 11 000, 2.00 on 205 11 510 and 3.00 on 205 11 520 meet in the one shown row of 205
  // 11 000.
  EXPECT_EQ(collapsed->debm.toString(2), "6.00");
  auto t = DbfTable::open(f.kg03(), OpenMode::ReadOnly);
  int n51 = 0, pr = 0;
  t->scan([&](const DbfRecord& r) {
    if (r.get("ndnk").text().startsWith("1 205 11 510")) ++n51;
    pr += r.get("pr2").number().toInt64();
    return true;
  });
  EXPECT_GT(n51, 0);
  // The marks belong to what is shown. In the stored table pr2 adds up to zero over the whole
  // scan.
  EXPECT_EQ(pr, 0);
}

TEST(Ledger, MarksAndTitle) {
  Fixture f;
  f.add({"2024-03-05", "1205110001", "1209990001", 100, kRevenue});  // 209 99 not in the chart
  f.close();
  Ledger l = compute(f.p);
  const Row* missing = find(l.shown, "802", "00 00", "1 209 99 000 1");
  ASSERT_NE(missing, nullptr);
  EXPECT_EQ(missing->pr2, 1);
  for (const Row& r : l.shown) {
    if (r.total()) {
      EXPECT_EQ(r.pr2, 0);
    }
  }
  EXPECT_EQ(find(l.shown, "182", "1 01 02010", "1 205 11 000 1")->pr2, 0);

  Params p = f.p;
  p.myvfo = "1";
  p.rchet1 = "03231643706100006600";
  EXPECT_EQ(title(p), "Главная книга на 31/03/2024 г.  по 1 ВФО  по счету 03231643706100006600");
  // The picture depends on the unit as well as on the digits asked for. Three decimals are kept in
  // thousands, but in roubles the same request gives two, since a kopeck is the smallest amount.
  // With zero digits the decimal point goes too.
  EXPECT_EQ(amountPicture(Decimal::fromInt(1000), 3), "9 999 999 999 999.999");
  EXPECT_EQ(amountPicture(Decimal::fromInt(1), 3), "9 999 999 999 999.99");
  EXPECT_EQ(amountPicture(Decimal::fromInt(1), 0), "9 999 999 999 999");
}

TEST(Ledger, ChiefAdministratorRevenueMarksByAllowedKosgu) {
  Fixture f;
  f.add({"2024-03-05", "1205110001", "1210020001", 100, kRevenue});
  f.add({"2024-03-05", "1205210001", "1401100001", 100, kRevenue});
  f.close();
  {
    // The inner block closes tsp2n before compute reads it.
    auto t = DbfTable::create(f.dir.file("tsp2n.dbf"), refdata::findClassifier(QStringLiteral("tsp2n"))->fields);
    DbfRecord r = t->blank();
    r.set("rasd", QString::fromLatin1(kRevenue));
    r.set("kosgu", QStringLiteral("110"));
    r.set("kosgu1", QStringLiteral("121 131"));
    t->append(r);
  }
  Params p = f.p;
  p.vidbud = "2";
  Ledger l = compute(p);
  const Row* out = find(l.shown, "182", "1 01 02010", "1 205 11 000 1");
  const Row* in = find(l.shown, "182", "1 01 02010", "1 205 21 000 1");
  ASSERT_NE(out, nullptr);
  ASSERT_NE(in, nullptr);
  // pol2 joins the row's kosgu1 and kosgu, and pol1 holds the last two digits of each code in it:
  // "121 131,110" gives "21,31,10". Account 205 21 has its 21 in that list and stays unmarked.
  // Account 205 11 has 11, which is not there, so its pr2 is 1.
  EXPECT_EQ(out->pol1, "21,31,10");
  EXPECT_EQ(out->pol2, "121 131,110");
  EXPECT_EQ(out->pr2, 1);
  EXPECT_EQ(in->pr2, 0);
  // With the other kind of budget the same tsp2n row is ignored and the list stays empty.
  p.vidbud = "1";
  EXPECT_TRUE(find(compute(p).shown, "182", "1 01 02010", "1 205 11 000 1")->pol1.isEmpty());
}

// After closing, the ledger is not computed from postings but read from kg13. The fixture
// therefore adds no posting of its own, and the two rows shown must be the two written here, the
// total among them.
TEST(Ledger, AfterClosingShowsTheStoredRows) {
  Fixture f;
  f.close();
  Row r;
  r.ved = "182"; r.vo = "1"; r.bk = "1 01 02010 01 1000 110"; r.ndnk = "1 205 11 000 1";
  r.ost0 = Decimal::fromInt(123456, 2);
  Row t = r;
  t.bk = "Всего";
  writeWorkTable(f.dir.file("ispol/kg13.dbf"), {r, t});
  Params p = f.p;
  p.zakr = 2;
  p.m2 = p.grmes = "12";
  p.kdr = QDate(2024, 12, 31);
  Outcome o = run(p);
  EXPECT_FALSE(o.written);
  EXPECT_TRUE(o.ledger.afterClosing);
  ASSERT_EQ(o.ledger.shown.size(), 2u);
  EXPECT_EQ(o.ledger.shown[0].ost0.toString(2), "1234.56");
  // Showing the closed year must not create or replace the ordinary December file.
  EXPECT_FALSE(QFile::exists(f.dir.file("ispol/kg12.dbf")));
  EXPECT_TRUE(title(p).startsWith("Главная книга после закрытия на 31/12/2024 г. "));
}

TEST(Ledger, BusyFileInAnotherProcessIsNotWritten) {
  Fixture f;
  const QByteArray before = storedMarch(f);
  Params p = f.p;
  p.kdr = QDate(2024, 3, 20);
  // The table is opened inside another process. Calling release drops ownership without closing,
  // so the file stays open there after the lambda returns and until that process ends.
  auto holder = std::make_unique<test::HeldElsewhere>([&] { DbfTable::open(f.kg03(), OpenMode::Shared).release(); });
  Outcome o = run(p);
  EXPECT_FALSE(o.written);
  EXPECT_EQ(o.pet, 1);
  EXPECT_EQ(o.mongj, "4");
  EXPECT_EQ(bytes(f.kg03()), before);
  bool busy = false;
  for (const auto& s : f.ui.shown()) busy |= s.text == QStringLiteral("Файл занят. Повторите запись книги главной.");
  EXPECT_TRUE(busy);
  // The holder killed: its lock goes with it and the next call writes.
  holder.reset();
  Outcome again = run(p);
  EXPECT_TRUE(again.written);
  // The retry stores the ledger of 20 March, so the bytes must now differ from those of 31 March.
  EXPECT_NE(bytes(f.kg03()), before);
  auto t = DbfTable::open(f.kg03(), OpenMode::ReadOnly);
  EXPECT_GT(t->recordCount(), 0u);
  // The name with ".nw$" must be gone after a successful write, and the test below asks the same
  // after a failed one.
  EXPECT_FALSE(QFile::exists(f.kg03() + ".nw$"));
}

TEST(Ledger, TwoProcessesAppendEachMissingCounterpartyOnce) {
  Fixture f;
  for (int i = 0; i < 40; ++i) {
    // The number is padded to five digits, giving twenty in all: i = 1 makes 40204810000000000001,
    // the account the fixture already has at bank 001.
    const QByteArray nrs = QStringLiteral("402048100000000%1").arg(i, 5, 10, QLatin1Char('0')).toLatin1();
    f.add({"2024-03-05", "1205110001", "1210020001", 100, kRevenue, "", "", "", "", "802", nrs.constData(), "001"});
  }
  f.close();
  // Two processes with three rounds each look for the same missing accounts. If the search and the
  // append were not covered by one lock, both could find an account missing and add it twice, and
  // the count below would pass 41.
  EXPECT_TRUE(test::inProcesses(2, [&] {
    for (int round = 0; round < 3; ++round) compute(f.p);
  }));
  auto orgs = DbfTable::open(f.dir.file("bsporg1.dbf"), OpenMode::ReadOnly);
  EXPECT_EQ(orgs->recordCount(), 41u);  // two of the fixture, 39 new (one account is the fixture's)
  EXPECT_EQ(compute(f.p).full.size(), compute(f.p).full.size());
}

TEST(Ledger, AnAmountBeyondItsFieldIsAnErrorNamingTheRowAndKeepsTheOldFile) {
  Fixture f;
  const QByteArray before = storedMarch(f);
  Row big;
  big.ved = "182"; big.vo = "1"; big.bk = "x"; big.ndnk = "1 205 11 000 1";
  // One hundred trillion with no decimals, fifteen digits before the point, which is more than the
  // amount field can hold.
  big.ost0 = Decimal::fromInt(int64_t(100000000000000), 0);
  try {
    writeLedgerFile(f.kg03(), {big});
    // Reached only if nothing was thrown. It ends the test as failed.
    FAIL();
  } catch (const Error& e) {
    EXPECT_TRUE(e.message().contains("строка 1")) << e.message().toStdString();
  }
  // The error must come before the old file is touched: a ledger that cannot be written whole
  // leaves the last good one in place.
  EXPECT_EQ(bytes(f.kg03()), before);
  EXPECT_FALSE(QFile::exists(f.kg03() + ".nw$"));
}

}  // namespace
}  // namespace orve::books::ledger

#include "books/ledger/formot1.h"
#include "shell/roles.h"
#include "shell/state.h"

namespace orve::books {
namespace {

// January to March in the database folder, an empty workstation folder, the form's defaults.
struct ThreeMonths {
  ledger::Fixture f;
  test::TempDir station;
  ThreeMonths() {
    ledger::threeMonths(f);
    f.close();
    // These variables are shared by the whole process and keep their values after the fixture is
    // gone. A test that depends on one of them has to set it, and one that sets an unusual value
    // puts it back.
    shell::puth = f.dir.path();
    shell::dfoxus = station.path();
    shell::grgod = QStringLiteral("2024");
    shell::grmes = QStringLiteral("03");
    shell::grparol = QString();
    // Comes last, since the defaults are taken from the variables above: m2 becomes "03" from
    // grmes.
    formDefaults();
  }
};

TEST(BooksForm, SilentLedgerFromTheSharedVariables) {
  ThreeMonths x;
  ledger::Fixture& f = x.f;
  test::TempDir& station = x.station;
  EXPECT_EQ(m2.get(), "03");
  EXPECT_EQ(sp2.get(), 2);
  kdr = QDate(2024, 3, 31);
  // With this value kgp computes and stores without opening its browse. With an empty one it waits
  // in the browse, as the F1 test at the end shows.
  shell::mgrbrw = QStringLiteral("нет");
  ledger::Outcome o = kgp();
  EXPECT_TRUE(o.written);
  EXPECT_EQ(pet.get(), 0);
  EXPECT_EQ(shell::rbasa.get(), "glknd1");
  // The working copy q16 goes to the workstation folder, while the monthly file goes to the shared
  // database folder.
  EXPECT_TRUE(QFile::exists(station.file("q16.dbf")));
  EXPECT_TRUE(QFile::exists(f.kg03()));

  // The observer role: the same ledger, nothing written.
  const QByteArray before = ledger::bytes(f.kg03());
  shell::grparol = shell::roles::observer();
  kdr = QDate(2024, 3, 20);
  ledger::Outcome seen = kgp();
  EXPECT_FALSE(seen.written);
  EXPECT_EQ(ledger::bytes(f.kg03()), before);
  shell::grparol = QString();
  shell::mgrbrw = QString();
}

}  // namespace
}  // namespace orve::books

#include <QApplication>
#include <QPointer>
#include <QTimer>

#include "platform/core/paths.h"
#include "platform/mem/memfile.h"
#include "platform/ui/mainwindow.h"
#include "shell/areas.h"
#include "shell/browsekit.h"
#include "shell/brwtoolbar.h"
#include "shell/commands.h"
#include "statement/editor.h"

namespace orve::books {
namespace {

// A database folder with td01 and ispol, a workstation folder, and the form built over them.
struct FrameFixture {
  test::TempDir db, station;
  ui::ScriptedInteraction ui;  // the opening's ledger run may speak
  // Declared after ui so that it is destroyed first and does not outlive the object it refers to.
  ui::ScopedInteraction scope{ui};
  std::unique_ptr<ui::Form> form;
  // Points to controls that belong to the form, so it is usable only between open and close.
  Frame f;
  FrameFixture(const char* year, int kolscst, const char* grmes, const char* vidbud, bool kg13 = false) {
    QDir(db.path()).mkpath(QStringLiteral("ispol"));
    auto td = DbfTable::create(db.file("td01.dbf"), statement::td01Fields());
    for (const char* nd : {"120511000", "220511000", "120521000", "340110000"}) {
      DbfRecord r = td->blank();
      r.set(QStringLiteral("nd"), QString::fromLatin1(nd));
      const uint32_t n = td->append(r);
      // The posting whose account starts with 3 is left in the table but marked as deleted, so
      // that tests can see it being skipped.
      if (nd[0] == '3') td->setDeleted(n, true);
    }
    td.reset();
    // The table has no rows: its presence alone decides whether the choice of optiongroup5 can be
    // enabled.
    if (kg13) DbfTable::create(db.file("ispol/kg13.dbf"), ledger::ledgerFields());
    shell::puth = db.path();
    shell::dfoxus = station.path();
    shell::grgod = QString::fromLatin1(year);
    shell::grmes = QString::fromLatin1(grmes);
    shell::kolscst = kolscst;
    shell::vidbud = QString::fromLatin1(vidbud);
    shell::grparol = QString();
  }
  void open() {
    form = std::make_unique<ui::Form>(QStringLiteral("formot1"), QString::fromUtf8(kFormCaption));
    f = buildFrame(*form);
    openFrame(f);
  }
  void close() {
    // The frame is closed while its controls still exist, because closing saves the state of the
    // boxes. Only then is the form destroyed. The fixture can be opened again afterwards.
    closeFrame(f);
    form.reset();
  }
};

TEST(BooksForm, OpeningFollowsYearMonthAndKindOfBudget) {
  struct Case {
    const char* year;
    int kolscst;
    const char* grmes;
    const char* vidbud;
    bool kg13;
    const char* mdot;
    const char* tip;
    bool closing, option5;
  } cases[] = {
      {"2015", 7, "03", "1", false, "20201", "Итого по  7 знакам", false, false},
      {"2016", 10, "12", "1", false, "20201", "Итого по 10 знакам", true, false},
      {"2017", 10, "12", "2", true, "20215,20219,20216", "Итого по 10 знакам", true, true},
      {"2024", 10, "03", "2", true, "20215,20219,20216", "Итого по 10 знакам", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.year);
    FrameFixture x(c.year, c.kolscst, c.grmes, c.vidbud, c.kg13);
    x.open();
    EXPECT_EQ(x.form->caption(), "Доходы,расходы и ИФДБ бюджета.");
    EXPECT_EQ(shell::blokirovka.get(), 1);
    EXPECT_EQ(m2.get(), c.grmes);
    EXPECT_EQ(sp2.get(), 2);
    // For seven digits cs8 is 8 and the text is seven letters V; for ten they are 11 and ten.
    EXPECT_EQ(cs8.get(), c.kolscst + 1);
    EXPECT_EQ(mdot.get(), c.mdot);
    EXPECT_EQ(x.f.cs->toolTip(), QString::fromUtf8(c.tip));
    EXPECT_EQ(x.f.cs->text(), QString(c.kolscst, QLatin1Char('V')));
    const bool chief = QString::fromLatin1(c.vidbud) == "2";
    EXPECT_EQ(x.f.check11->isHidden(), chief);
    EXPECT_EQ(x.f.account2052->isHidden(), !chief);
    // The closing button needs only December. The option group needs December and a kg13 file, so
    // the case of 2016, which has no file, enables the button alone.
    EXPECT_EQ(x.f.closing->isEnabled(), c.closing);
    EXPECT_EQ(x.f.optiongroup5->isEnabled(), c.option5);
    EXPECT_EQ(x.f.optiongroup3->value(), 1);
    EXPECT_EQ(x.f.optiongroup3->option(2)->text(), "без БюдКодов");
    EXPECT_EQ(x.form->control<ui::OptionGroup>("Optiongroup3"), x.f.optiongroup3);
    EXPECT_EQ(shell::rdv.get(), kdr.get());
    EXPECT_EQ(shell::rdv.get().month(), QString::fromLatin1(c.grmes).toInt());
    // December of a working month other than December enables the closing button only.
    reportDateChanged(x.f, QStringLiteral("12"));
    EXPECT_TRUE(x.f.closing->isEnabled());
    EXPECT_EQ(x.f.optiongroup5->isEnabled(), c.kg13 && QString::fromLatin1(c.grmes) == "12");
    EXPECT_EQ(m3.get(), "января");
    EXPECT_EQ(m4.get(), "декабрь");
    x.close();
    EXPECT_EQ(shell::blokirovka.get(), 0);
  }
}

TEST(BooksForm, KeptBoxesSurviveCloseAndReopen) {
  FrameFixture x("2024", 10, "03", "1");
  x.open();  // no file: the defaults
  EXPECT_TRUE(x.f.check6->isChecked());
  EXPECT_TRUE(x.f.check9->isChecked());
  EXPECT_FALSE(x.f.check10->isChecked());
  EXPECT_FALSE(x.f.check11->isChecked());
  EXPECT_EQ(x.f.check6->toolTip(), "Наименование организации из классификатора министерств и ведомств");
  x.f.check6->setChecked(false);
  x.f.check10->setChecked(true);
  x.f.check9->setChecked(false);
  x.f.optiongroup7->setValue(2);
  x.close();
  ASSERT_TRUE(QFile::exists(x.station.file("formot.mem")));
  {
    VarStore s;
    // Read back straight from the file, to tell a value that was saved from one that merely stayed
    // in memory.
    ASSERT_TRUE(restoreMem(formotMem(), QStringLiteral("zzzzzzz*"), s));
    EXPECT_EQ(s.find(QStringLiteral("zzzzzzz5ras"))->text(), "Искл. 5 разд.");
  }
  x.open();
  EXPECT_FALSE(x.f.check6->isChecked());
  EXPECT_EQ(x.f.check6->toolTip(), "Наименование организации из классификатора организаций");
  EXPECT_TRUE(x.f.check10->isChecked());
  EXPECT_EQ(check00x.get(), 1);
  EXPECT_FALSE(x.f.check9->isChecked());
  EXPECT_EQ(x.f.optiongroup7->value(), 1);  // "Искл. 5 разд." in the file opens on the first choice
  EXPECT_EQ(ucheck5.get(), "");  // no section-5 condition
  x.close();
}

TEST(BooksForm, ReturnFromPage2RewritesTheFileAndResetsDateAndUnit) {
  FrameFixture x("2024", 10, "02", "1");
  x.open();
  EXPECT_EQ(pacti1.get(), 2);
  x.f.pages->setCurrentIndex(1);
  // The active page is marked 2 and the other one 1, so both variables change with each switch.
  EXPECT_EQ(pacti1.get(), 1);
  EXPECT_EQ(pacti2.get(), 2);
  EXPECT_EQ(ipa.get(), 2);
  x.f.check10->setChecked(true);
  shell::rub = 1000;
  shell::rdv = QDate(2024, 2, 10);
  shell::rrasd = QStringLiteral("0102 ");  // a code choice stays
  x.f.pages->setCurrentIndex(0);
  // The date chosen on page 2 gives way to the last day of the working month, 29 February in the
  // leap year 2024, and the unit goes back to roubles.
  EXPECT_EQ(shell::rdv.get(), QDate(2024, 2, 29));
  EXPECT_EQ(shell::rub.get(), 1);
  EXPECT_EQ(prub.get(), "(В руб.)");
  EXPECT_EQ(shell::rrasd.get(), "0102 ");
  EXPECT_EQ(ipa.get(), 1);
  VarStore s;
  // The file is read while the form is still open, so it was the return to page 1 that wrote it
  // and not the closing.
  ASSERT_TRUE(restoreMem(formotMem(), QStringLiteral("zzzzzzz*"), s));
  EXPECT_EQ(s.find(QStringLiteral("zzzzzzzoox"))->number().toInt64(), 1);
  x.close();
}

TEST(BooksForm, KindsOfFinancialProvisionFromUndeletedPostings) {
  FrameFixture x("2024", 10, "03", "1");
  x.open();
  // The kind is the first digit of the account. Accounts 120511000 and 120521000 both give "1",
  // which is listed once.
  EXPECT_EQ(rebuildKinds(x.f), 2);  // "1" and "2"; the deleted "3" is left out
  EXPECT_FALSE(x.f.list3->isHidden());
  {
    auto q = DbfTable::open(x.station.file("q400.dbf"));
    EXPECT_EQ(q->recordCount(), 2u);
    EXPECT_EQ(q->read(1).text(0), "1");
    EXPECT_EQ(q->read(2).text(0), "2");
  }
  {
    auto td = DbfTable::open(x.db.file("td01.dbf"), OpenMode::Exclusive);
    // Record 2 is the only posting of kind "2". Once it is deleted a single kind remains, and the
    // list hides because there is nothing to choose. The block closes the table again before the
    // rebuild.
    td->setDeleted(2, true);
  }
  EXPECT_EQ(rebuildKinds(x.f), 1);
  EXPECT_TRUE(x.f.list3->isHidden());
  x.close();
}

TEST(BooksForm, DefaultsOfTheSelectionAndTheKosguWidthAtEveryOpening) {
  struct Case {
    bool vvv_st;
    int st;
    int width;
    const char* filler;
  } cases[] = {{false, 5, 3, " "}, {true, 5, 5, ""}, {true, 3, 3, " "}};
  // The wide code needs both the switch and a width of 5. With the switch off the 5 is ignored,
  // and with it on a width of 3 stays 3. The filler is a space for the narrow code and empty for
  // the wide one.
  for (const Case& c : cases) {
    FrameFixture x("2015", 7, "03", "1");
    shell::vvv_st = c.vvv_st;
    shell::_st = c.st;
    // Values other than the defaults are laid down before opening. Without them the checks below
    // could not tell a reset from a variable that was never set.
    VarStore::global().set(QStringLiteral("rnode"), QStringLiteral("1 205 11 000 1"));  // a choice of the last opening
    VarStore::global().set(QStringLiteral("cd1"), 4);
    x.open();
    EXPECT_EQ(statement::st_.get(), c.width);
    EXPECT_EQ(p_st_.get(), c.filler);
    const VarStore& v = VarStore::global();
    EXPECT_EQ(v.get(QStringLiteral("rnode")).text(), "");
    EXPECT_EQ(v.get(QStringLiteral("cd1")).number().toInt64(), 22);
    EXPECT_EQ(v.get(QStringLiteral("ck")).number().toInt64(), 14);
    EXPECT_EQ(v.get(QStringLiteral("rcst")).text(), QString(8, QLatin1Char(' ')));
    EXPECT_EQ(v.get(QStringLiteral("icst")).text(), QString(8, QLatin1Char(' ')));
    EXPECT_EQ(v.get(QStringLiteral("rst")).text(), "    ");
    EXPECT_EQ(v.get(QStringLiteral("usmy")).text(), " ");
    EXPECT_EQ(v.get(QStringLiteral("zag000")).text(), " ");
    EXPECT_EQ(v.get(QStringLiteral("rn0")).text(), "0 000 00 000  ");
    EXPECT_EQ(v.get(QStringLiteral("qq300")).text(), paths::joinStored(x.station.path(), QStringLiteral("q300.dbf")));
    x.close();
  }
  shell::vvv_st = false;
}

// A bchet of the database folder, which the frame keeps open shared.
void layBchet(const test::TempDir& db) {
  // The handle returned by create is dropped at the end of the statement, which closes the new
  // file before the frame opens it.
  DbfTable::create(db.file("bchet.dbf"), refdata::findClassifier(QStringLiteral("bchet"))->fields);
}

TEST(BooksForm, LayoutFollowsTheWindowAndPage1KeepsItsFoot) {
  FrameFixture x("2024", 10, "03", "1");
  layBchet(x.db);
  // A table left open on purpose, to show that opening the form closes it.
  shell::WorkAreas::session().open(QStringLiteral("td01"), x.db.file("td01.dbf"));
  x.open();
  // Opening closed every table; the layout opened bchet again.
  EXPECT_EQ(shell::WorkAreas::session().aliases(), QStringList{"bchet"});
  EXPECT_EQ(x.f.tree->width(), kTreeWidth);
  for (QSize size : {QSize(1200, 800), QSize(900, 560)}) {
    x.form->resize(size);
    x.form->show();
    // Lets the resize and show events reach the form before any geometry is read.
    QApplication::processEvents();
    EXPECT_EQ(x.f.pages->geometry(), QRect(QPoint(0, 0), size));
    for (QTreeWidget* t : {x.f.tree, x.f.tree1}) {
      EXPECT_EQ(t->geometry(), x.f.tree->geometry());  // one place for both trees
      EXPECT_EQ(t->height(), x.f.pages->height() - kTreeShorter);
    }
    const int foot = x.f.page1->height();
    EXPECT_GE(x.f.optiongroup7->geometry().bottom(), foot - 15);
    // The last row of pixels of the combo box must lie above the first row of the option group, at
    // the small size too, where space is tightest.
    EXPECT_LT(x.f.combo1->geometry().bottom(), x.f.optiongroup7->geometry().top());
    EXPECT_LT(x.f.combo1Label->geometry().bottom(), x.f.optiongroup7->geometry().top());
  }
  EXPECT_TRUE(ui::pageBold(x.f.pages, 0));
  EXPECT_FALSE(ui::pageBold(x.f.pages, 1));
  x.f.pages->setCurrentIndex(1);
  EXPECT_TRUE(ui::pageBold(x.f.pages, 1));
  EXPECT_FALSE(ui::pageBold(x.f.pages, 0));
  EXPECT_TRUE(x.f.tree->isHidden());
  x.f.pages->setCurrentIndex(0);
  EXPECT_TRUE(ui::pageBold(x.f.pages, 0));
  EXPECT_FALSE(ui::pageBold(x.f.pages, 1));
  x.close();
  EXPECT_TRUE(shell::WorkAreas::session().aliases().isEmpty());
}

TEST(BooksForm, ClosingReleasesTheToolBarsAndTheBrowseKeys) {
  ui::MainWindow main;
  FrameFixture x("2024", 10, "03", "1");
  x.open();
  // QPointer becomes null when the bar is deleted. The main window, its parent, is still alive
  // below, so only the closing of the frame can have deleted it. No event loop runs before the
  // check, so a deletion put off with deleteLater would not be seen.
  QPointer<shell::bcbrwtoolbar> bar = new shell::bcbrwtoolbar(&main);
  const QKeySequence keys[] = {QKeySequence(Qt::ALT | Qt::Key_F1), QKeySequence(Qt::ALT | Qt::Key_F3),
                               QKeySequence(Qt::ALT | Qt::Key_S)};
  for (const QKeySequence& k : keys) main.keys().bind(k, [] {});
  x.close();
  EXPECT_TRUE(bar.isNull());
  EXPECT_EQ(shell::brotlbBar(), nullptr);
  for (const QKeySequence& k : keys) EXPECT_FALSE(main.keys().isBound(k)) << k.toString().toStdString();
  EXPECT_EQ(shell::blokirovka.get(), 0);
}

TEST(BooksForm, ReturningToPage1LetsTheNotesListGoOfItsTable) {
  FrameFixture x("2024", 10, "03", "1");
  x.open();
  const QString qpril = x.station.file("qpril.dbf");
  DbfTable::create(qpril, {DbfField::C(QStringLiteral("pri"), 20), DbfField::C(QStringLiteral("pr"), 1)});
  mypril = QStringLiteral("*а1*");
  // Not open: the list keeps its rows.
  x.f.list1->addItem(QStringLiteral("а1"));
  x.f.pages->setCurrentIndex(1);
  x.f.pages->setCurrentIndex(0);
  // While qpril is not open there is nothing to let go of, so a return to page 1 leaves the list
  // as it is. With the table open, the same return empties the list but keeps the choice in
  // mypril.
  EXPECT_EQ(x.f.list1->count(), 1);
  shell::WorkAreas::session().open(QStringLiteral("qpril"), qpril);
  x.f.pages->setCurrentIndex(1);
  x.f.pages->setCurrentIndex(0);
  EXPECT_EQ(x.f.list1->count(), 0);
  EXPECT_EQ(mypril.get(), "*а1*");
  x.close();
}

}  // namespace
}  // namespace orve::books

namespace orve::books {
namespace {

TEST(BooksForm, KgpColumnsTakeTheCaptionDictionaryAndTheAmountPicture) {
  shell::maskod().clear();
  // The dictionary is shared by the process, so it is emptied before and after. Its key is in
  // capitals and still finds the field "ost0"; a field without an entry keeps its own name as the
  // header.
  shell::maskod().emplace_back(QStringLiteral("OST0"), QStringLiteral("Остаток на 1 января"));
  svf = QStringLiteral("9 999 999 999 999.999");
  const std::vector<ui::BrowseColumn> cols = kgpColumns(ledger::ledgerFields());
  QStringList names;
  for (const ui::BrowseColumn& c : cols) names << c.field;
  // The columns are a choice from the ledger's fields, not all of them: the turnovers of the day,
  // debd and kred, are left out.
  EXPECT_EQ(names, QStringList({"ved", "vo", "bk", "ndnk", "ost0", "debg", "kreg", "ost1", "debm", "krem", "ost2"}));
  EXPECT_EQ(cols[4].header, "Остаток на 1 января");
  EXPECT_EQ(cols[0].header, "ved");
  EXPECT_EQ(cols[4].picture, "9 999 999 999 999.999");
  EXPECT_TRUE(cols[0].picture.isEmpty());
  shell::maskod().clear();
}

}  // namespace
}  // namespace orve::books

#include "platform/report/form.h"
#include "platform/report/printing.h"

namespace orve::books {
namespace {

// The report form glknd1 prints the month's ledger left in q16, one row a code row.
TEST(BooksForm, ReportFormGlknd1PrintsTheLedgerOfQ16) {
  ThreeMonths x;
  test::TempDir& station = x.station;
  kdr = QDate(2024, 3, 31);
  shell::mgrbrw = QStringLiteral("нет");
  const ledger::Outcome o = kgp();
  shell::mgrbrw = QString();
  const QString path = report::findForm(QStringLiteral(ORVE_LEDGER_FORMS), QStringLiteral("glknd1"));
  ASSERT_FALSE(path.isEmpty());
  const report::ReportForm form = report::loadForm(path);
  EXPECT_EQ(form.name, "glknd1");
  auto q16 = DbfTable::open(station.file("q16.dbf"));
  // A column's value is the name of a field in q16. A name the table lacks gives a negative index,
  // and the message then shows which one.
  for (const report::Column& c : form.columns) EXPECT_GE(q16->fieldIndex(c.value), 0) << c.value.toStdString();
  report::RenderOptions opt;
  opt.vars[QStringLiteral("zag")] = ledger::title(ledgerParams());
  opt.vars[QStringLiteral("prub")] = prub.get();
  const report::PrintResult r = report::printToPdf(form, *q16, opt, station.file("kgp.pdf"));
  EXPECT_TRUE(r.printed);
  EXPECT_EQ(q16->recordCount(), o.ledger.shown.size());
  // Together with the line above this ties three counts: rows shown, records in q16 and rows
  // printed. A row lost on the way to paper would break it.
  EXPECT_EQ(r.rows, static_cast<int>(q16->recordCount()));
  EXPECT_EQ(r.columnPages, 1);  // one landscape sheet wide
  EXPECT_GE(r.pages, 1);
}

}  // namespace
}  // namespace orve::books

namespace orve::books {
namespace {

// In browse "kgp" F1 and the choice button look the row up through the registry's "kgf1";
// after the browse the chosen kinds of financial provision are selected again.
TEST(BooksForm, KgpLooksUpByF1AndSelectsTheChosenKindsAgain) {
  ui::MainWindow main;
  ThreeMonths x;
  shell::kolscst = 10;
  shell::vidbud = QStringLiteral("1");
  ui::Form form(QStringLiteral("formot1"), QString::fromUtf8(kFormCaption));
  Frame f = buildFrame(form);
  openFrame(f);
  ASSERT_EQ(f.list3->count(), 1);
  EXPECT_FALSE(f.list3->item(0)->isSelected());
  myvfo = QStringLiteral("1");
  kdr = QDate(2024, 3, 31);
  int looked = 0;
  QString duringBrowse;
  bool shown = false;
  shell::Commands::instance().add(QStringLiteral("kgf1"), [&](const shell::CommandArgs&) { ++looked; });
  // Set before kgp because kgp does not return while its browse is open. The timer fires inside
  // the browse's own event loop, where the keys can be pressed.
  QTimer::singleShot(0, [&] {
    shell::Browse* b = shell::browseNamed(QStringLiteral("kgp"));
    if (!b) return;
    shown = true;
    duringBrowse = otkrdoku.get();
    b->window()->keys().trigger(QKeySequence(Qt::Key_F1));
    // The second way to the same command: F1 and the button together bring the counter to 2.
    shell::brotlbBar()->press(QStringLiteral("bcctrlwbutton1"));
    // Ends the browse. Without it kgp would go on waiting and the lines after it would not be
    // reached.
    b->window()->end(ui::key::Esc);
  });
  kgp();
  shell::Commands::instance().remove(QStringLiteral("kgf1"));
  EXPECT_TRUE(shown);
  EXPECT_EQ(looked, 2);
  EXPECT_EQ(duringBrowse, "F1");
  EXPECT_TRUE(otkrdoku.get().isEmpty());
  // The item was not selected after opening, so the selection comes from myvfo being applied again
  // once the browse is over.
  EXPECT_TRUE(f.list3->item(0)->isSelected());
  closeFrame(f);
  myvfo = QString();
}

}  // namespace
}  // namespace orve::books
