// The general ledger of a date: its code strings and administrators, its two variants, its tie
// to td01 and kg00, the storing of the month's ledger through the window, and the January F1.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMouseEvent>
#include <QRandomGenerator>
#include <map>

#include "books/ledger/ledger.h"
#include "docreports/glknd.h"
#include "docreports/panel.h"
#include "docreports/statbrowse.h"
#include "docreports/tests/fixture.h"
#include "platform/engine/container.h"
#include "platform/ui/events.h"
#include "platform/ui/mainwindow.h"
#include "refdata/editstate.h"
#include "refdata/kgf1.h"
#include "shell/areas.h"
#include "shell/brwtoolbar.h"
#include "shell/roles.h"

namespace orve::docreports::test {
namespace {

// Checks the general ledger computation by building small databases, running glknd::compute over
// them and comparing the rows as text. Opening balances go in through kg00 and postings through
// postWith or an open postings table, while a Scope carries the date, variant and account; shown
// and codeRows then flatten the result. The window tests instead press button 3 of the panel held
// by LedgerStation, which sets the shell and statement globals they share. Their browse hook and
// the answer to the question have to be set before the click, because the whole exchange runs
// inside it.
struct Balance {
  const char *vo, *bk, *ndnk;
  // Kopecks, written to the file with two decimals, so -50000 becomes -500.00.
  int64_t kop;
  // The account and bank default to the ones a test selects; a row meant for another account
  // overrides the number, so that the selection has something to leave out.
  const char* chet = "03231643706100006600";
  const char* nbank = "001";
};

// Creates the opening balance file with one record for each given row. The table handle is local,
// so it is let go before the test calls compute. Rows go in unmerged: a total row or a second row
// for the same account is left for the ledger to skip or add up.
void kg00(Db& db, std::initializer_list<Balance> rows) {
  auto t = DbfTable::create(db.dir.file("ispol/kg00.dbf"),
                            {DbfField::C("vo", 1), DbfField::C("ved", 3), DbfField::C("bk", 30), DbfField::C("ndnk", 14),
                             DbfField::N("ost0", 16, 2), DbfField::N("ost1", 16, 2), DbfField::C("chet", 20), DbfField::C("nbank", 3)});
  for (const Balance& b : rows) {
    DbfRecord r = t->blank();
    r.set("vo", QString::fromLatin1(b.vo));
    // UTF-8 here, unlike the kind and the account number, because the code can be the Cyrillic
    // word of a total row.
    r.set("bk", QString::fromUtf8(b.bk));
    r.set("ndnk", QString::fromUtf8(b.ndnk));
    r.set("ost0", Decimal::fromInt(b.kop, 2));
    // Both balance columns get the same amount, so a test built on this helper does not tell which
    // of the two was read.
    r.set("ost1", Decimal::fromInt(b.kop, 2));
    r.set("chet", QString::fromLatin1(b.chet));
    r.set("nbank", QString::fromLatin1(b.nbank));
    t->append(r);
  }
}

// The rows as "vo|bk|ndnk|ost0 debg kreg ost1 debm krem debd kred ost2".
QStringList shown(const std::vector<glknd::Row>& rows) {
  QStringList out;
  for (const auto& r : rows)
    out << r.vo + u'|' + r.bk + u'|' + r.ndnk + u'|' +
               QStringList{r.ost0.toString(2), r.debg.toString(2), r.kreg.toString(2), r.ost1.toString(2), r.debm.toString(2),
                           r.krem.toString(2), r.debd.toString(2), r.kred.toString(2), r.ost2.toString(2)}
                   .join(u' ');
  return out;
}

// Keeps only the rows under a code, by dropping those whose code text is the word for a total, and
// leaves the amounts out. A test that compares this list checks kinds, codes and accounts and is
// blind to turnovers.
QStringList codeRows(const std::vector<glknd::Row>& rows) {
  QStringList out;
  for (const auto& r : rows)
    if (r.bk != u"Всего") out << r.vo + u'|' + r.bk + u'|' + r.ndnk;
  return out;
}

// Each case stores one posting and expects one row for its debit side and one for its credit side.
// A twenty-digit code is cut into groups: with the administrator flag on, 90110102010011000110
// becomes 901 1 01 02010 01 1000 110, and with it off the leading three digits are left out of the
// text. Accounts are cut likewise, 1202115100 into 1 202 11 510 0.
TEST(GeneralLedger, CodeStringsKindsAndAdministrators) {
  struct Case {
    const char* what;
    Fields posting;
    bool asvadm;
    QStringList expected;  // code rows
  } cases[] = {
      {"revenue credit side, kinds as stored",
       {{"nd", "1202115100"}, {"prd", "3"}, {"nk", "1100000000"}, {"prk", "1"}, {"rasdd1", kCode1}},
       false,
       {"3|00 00 00 00 00 0000 000|1 202 11 510 0", "1|1 01 02010 01 1000 110|1 100 00 000 0"}},
      {"no codes: zero source, the stored blank kind kept",
       {{"nd", "1202115100"}, {"prd", ""}, {"nk", "1401100000"}, {"prk", "3"}, {"ist1", "00001050201100000510"}},
       false,
       {"|00 00 00 00 00 0000 000|1 202 11 510 0", "3|01 05 02 01 10 0000 510|1 401 10 000 0"}},
      {"expense with empty target item, kind and KOSGU",
       {{"nd", "1401200000"}, {"prd", "2"}, {"nk", "1202115100"}, {"prk", "3"}, {"rk", "905"}, {"rasdr", "0102"}},
       false,
       {"2|01020000000000 000  000|1 401 20 000 0", "3|00 00 00 00 00 0000 000|1 202 11 510 0"}},
      {"expense in full; administrators of the two sides apart",
       {{"nd", "1401200000"}, {"prd", "2"}, {"nk", "1302110000"}, {"prk", "2"}, {"rk", "905"}, {"rasdr", "0102"},
        {"cst", "9900000000"}, {"cstv", "121"}, {"st", "211"}, {"rk1", "906"}, {"rasdr1", "0104"}, {"cst1", "9900000000"},
        {"cstv1", "121"}, {"st1", "211"}},
       true,
       {"2|905 01029900000000121 211|1 401 20 000 0", "2|906 01049900000000121 211|1 302 11 000 0"}},
      {"administrator flag on: revenue administrator in front",
       {{"nd", "1202115100"}, {"prd", "3"}, {"nk", "1100000000"}, {"prk", "1"}, {"rasdd1", "90110102010011000110"}},
       true,
       {"3|00 00 00 00 00 0000 000|1 202 11 510 0", "1|901 1 01 02010 01 1000 110|1 100 00 000 0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new Station for each case keeps the posting of one case out of the rows of the next.
    Station st;
    postWith(st.db, c.posting);
    Scope s = st.base();
    s.rdv = QDate(2024, 3, 5);
    s.ch26 = 1;
    s.asvadm = c.asvadm;
    const QStringList rows = codeRows(glknd::compute(s));
    QStringList expected = c.expected;
    // Both lists are sorted because only the set of rows matters here; the order of the ledger is
    // pinned by the variants test.
    expected.sort();
    QStringList got = rows;
    got.sort();
    EXPECT_EQ(got, expected);
  }
}

// Compares the string with its kind in front and its blanks at the end, which the case table above
// does not pin.
TEST(GeneralLedger, CodeStringPartsAreExactWhereTheyAreEmpty) {
  glknd::Side side;
  side.rasdr = QStringLiteral("0102");
  // An empty target item is filled with as many zeros as the second argument says, 10 here and 7
  // in the next check. The empty kind and KOSGU bring blanks of their own, so this string has 27
  // characters against 24 for the filled one further down.
  EXPECT_EQ(glknd::codeString(side, 10), QStringLiteral("2 0102") + QString(10, u'0') + QStringLiteral(" 000  000  "));
  EXPECT_EQ(glknd::codeString(side, 7), QStringLiteral("2 0102") + QString(7, u'0') + QStringLiteral(" 000  000  "));
  side.cst = QStringLiteral("9900000000");
  side.cstv = QStringLiteral("121");
  side.st = QStringLiteral("211");
  EXPECT_EQ(glknd::codeString(side, 10), QStringLiteral("2 01029900000000121 211 "));
  EXPECT_EQ(glknd::administrator(side, QStringLiteral("905")), QStringLiteral("905"));
  // A side with nothing set gets kind 3 and the zero source code. This is the bare string only: in
  // compute a posting without codes keeps its stored blank kind, as the second case of the table
  // above expects.
  EXPECT_EQ(glknd::codeString(glknd::Side{}, 10), QStringLiteral("3 00 00 00 00 00 0000 000 "));
}

// The stored balance has a code without an administrator and the posting has one of 901, so with
// the flag on they make two code rows that meet only in the account total. The other two balance
// rows must be skipped; the total row alone would turn -500.00 into -490.01.
TEST(GeneralLedger, OpeningBalanceStandsUnderItsOwnAdministrator) {
  Station st;
  kg00(st.db, {{"1", "1 01 02010 01 1000 110", "1 100 00 000 0", -50000},
               {"9", "Всего", "1 100 00 000 0", 999},          // a total row of the file
               {"1", "1 01 02010 01 1000 110", "1 100 00 000 0", 777, "03231643706100009999"}});  // another account
  postWith(st.db, {{"nd", "1202115100"}, {"prd", "3"}, {"nk", "1100000000"}, {"prk", "1"}, {"rasdd1", "90110102010011000110"}});
  Scope s = st.base();
  s.rdv = QDate(2024, 3, 5);
  s.ch26 = 1;
  s.asvadm = true;
  // Choosing the account and its bank is what excludes the balance row of the other account.
  s.rchet = QStringLiteral("03231643706100006600");
  s.rnbank = QStringLiteral("001");
  const QStringList rows = shown(glknd::compute(s));
  // The balance row has no turnover, so -500.00 runs unchanged through the opening, month and
  // closing columns, under administrator 000.
  EXPECT_TRUE(rows.contains(u"1|000 1 01 02010 01 1000 110|1 100 00 000 0|-500.00 0.00 0.00 -500.00 0.00 0.00 0.00 0.00 -500.00"))
      << rows.join(u'\n').toStdString();
  // The posting has no opening balance: its 10.00 of credit shows in the year, month and day
  // columns and closes at 0.00 + 0.00 - 10.00 = -10.00.
  EXPECT_TRUE(rows.contains(u"1|901 1 01 02010 01 1000 110|1 100 00 000 0|0.00 0.00 10.00 0.00 0.00 10.00 0.00 10.00 -10.00"));
  // The total adds the two rows above: -500.00 + 0.00 - 10.00 = -510.00.
  EXPECT_TRUE(rows.contains(u"9|Всего|1 100 00 000 0|-500.00 0.00 10.00 -500.00 0.00 10.00 0.00 10.00 -510.00"));
  // "По 5 разд." reads no opening balances.
  s.section5 = 3;
  // Gives the second run a posting between accounts of that section, while the balance file stays
  // in place and could still be picked up.
  postWith(st.db, {{"nd", "1502115100"}, {"prd", "3"}, {"nk", "1500000000"}, {"prk", "3"}});
  for (const QString& r : shown(glknd::compute(s))) EXPECT_FALSE(r.contains(u"-500.00")) << r.toStdString();
}

// Four postings are run through both variants. Variant 1 totals by full account and gathers the
// accounts that start with the letter Б into one line, 2.00 debit and 5.00 credit. Variant 2
// totals by synthetic account, so 1 202 00 000 gets 7.00 + 5.00 = 12.00 of debit.
TEST(GeneralLedger, VariantsTotalsAndTitles) {
  Station st;
  // A "Б" account, an account whose text holds "00 000", a zero posting.
  postWith(st.db, {{"nd", "1202115100"}, {"prd", "3"}, {"nk", "1401000000"}, {"prk", "3"}, {"sumst", "7.00"}});
  postWith(st.db, {{"nd", "1202116100"}, {"prd", "3"}, {"nk", "Б100000000"}, {"prk", "3"}, {"sumst", "5.00"}});
  // The February date keeps this 2.00 out of the month and day columns but inside the turnover
  // since the start of the year, which is what the totals below compare.
  postWith(st.db, {{"nd", "Б200000000"}, {"prd", "3"}, {"nk", "1202115100"}, {"prk", "3"}, {"sumst", "2.00"}, {"dv", "2024-02-01"}});
  // A zero amount must not create a row: account 1 303 11 000 0 would otherwise show up as a sixth
  // code row and as a total of its own.
  postWith(st.db, {{"nd", "1303110000"}, {"prd", "3"}, {"nk", "1202115100"}, {"prk", "3"}, {"sumst", "0.00"}});
  Scope s = st.base();
  s.rdv = QDate(2024, 3, 5);
  // Picks the totals by kind 9 and keeps the order of the ledger, so the comparisons below also
  // pin the sorting.
  auto totals = [](const std::vector<glknd::Row>& rows) {
    QStringList out;
    for (const auto& r : rows)
      if (r.vo == u"9") out << r.ndnk + u'|' + r.debg.toString(2) + u'|' + r.kreg.toString(2);
    return out;
  };
  s.ch26 = 1;
  const auto r26 = glknd::compute(s);
  EXPECT_EQ(totals(r26), (QStringList{"1 202 11 510 0|7.00|2.00", "1 202 11 610 0|5.00|0.00", "1 401 00 000 0|0.00|7.00",
                                      "Б___|2.00|5.00"}));
  EXPECT_EQ(codeRows(r26).size(), 5);  // the "Б" accounts keep their rows; the zero posting none
  s.ch26 = 2;
  const auto r9 = glknd::compute(s);
  // Every account has its total, and only those whose text holds "00 000" stay beside the
  // synthetic ones.
  EXPECT_EQ(totals(r9), (QStringList{"1 202 00 000|12.00|2.00", "1 401 00 000|0.00|7.00", "1 401 00 000 0|0.00|7.00",
                                     "Б 100 00 000 0|0.00|5.00", "Б 200 00 000 0|2.00|0.00"}));
  // The variant changes the totals only; the rows under codes are the same in both.
  EXPECT_EQ(codeRows(r9), codeRows(r26));

  EXPECT_EQ(glknd::title(s), QStringLiteral("Главная книга на 05.03.2024 г."));
  // A null date switches the title from a single day to the period ending with the working month,
  // and the day columns have to be zero in that case.
  s.rdv = QDate();
  EXPECT_EQ(glknd::title(s), QStringLiteral("Главная книга  с начала года по МАРТ месяц"));
  for (const auto& r : glknd::compute(s)) EXPECT_TRUE(r.debd.isZero() && r.kred.isZero());
  s.rchet = QStringLiteral("03231643706100006600");
  // No bank name was given, so the title keeps two blanks between the words for bank and account.
  EXPECT_EQ(glknd::title(s), QStringLiteral("Главная книга  с начала года по МАРТ месяц По банку  по счету 03231643706100006600"));
}

// The copy of the selected postings qtd01 (every field, the administrators, masked codes and
// accounts) and the intermediate rows q10, as python3-dbfread reads them.
TEST(GeneralLedger, CopyOfThePostingsAndTheIntermediateRows) {
  // Of the four postings two must be dropped, one by its nrs mark and one for being dated a day
  // after the report. Numbers 11 and 12 in nd0 identify the two that stay.
  Station st;
  postWith(st.db, {{"nd", "1202115100"}, {"prd", "3"}, {"nk", "1100000000"}, {"prk", "1"}, {"rasdd1", kCode1}, {"sumst", "30.00"},
                   {"nd0", "11"}});
  postWith(st.db, {{"nd", "1401200000"}, {"prd", "2"}, {"rk", "905"}, {"rasdr", "0102"}, {"nk", "1202115100"}, {"prk", "3"},
                   {"ist1", "00001050201050000510"}, {"sumst", "8.00"}, {"nd0", "12"}, {"dv", "2024-02-10"}});
  postWith(st.db, {{"nd", "1202115100"}, {"nk", "1100000000"}, {"rasdd1", kCode1}, {"sumst", "5.00"}, {"nrs", kMinus}});  // not counted
  postWith(st.db, {{"nd", "1202115100"}, {"nk", "1100000000"}, {"rasdd1", kCode1}, {"sumst", "6.00"}, {"dv", "2024-03-06"}});  // later
  Scope s = st.base();
  s.rdv = QDate(2024, 3, 5);
  s.asvadm = true;
  s.ch26 = 1;
  // The returned rows are not looked at; the call is made for the work tables it leaves in the
  // workspace.
  glknd::compute(s);
  // Prints the copy of the postings first and the intermediate rows after it, so the first two
  // output lines belong to qtd01 and the rest to q10.
  const auto r = runPython(QStringLiteral("import sys, dbfread\n"
                                          "t = dbfread.DBF(sys.argv[1], encoding='cp1251')\n"
                                          "for x in t: print('|'.join([x['ND0'].strip(), x['RK'], x['RK1'], x['RASDD1'], x['IST1'], x['ND'], "
                                          "x['NK'], str(x['SUMST'])]))\n"
                                          "q = dbfread.DBF(sys.argv[2], encoding='cp1251')\n"
                                          "for x in q: print('|'.join([x['VO'], x['BK'].strip(), x['RK'], x['ND'], str(x['DEBG']), "
                                          "str(x['KREG']), str(x['DEBM']), str(x['KREM']), str(x['DEBD']), str(x['KRED'])]))\n"),
                           {st.ws.file("qtd01.dbf"), st.ws.file("q10.dbf")});
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  // Trimming the whole output is harmless to the fields because the first line starts with a
  // number and the last one ends with an amount.
  const QStringList lines = r.out.trimmed().split(u'\n');
  // The two postings counted, their administrators, codes and accounts rewritten.
  EXPECT_EQ(lines.mid(0, 2), (QStringList{"11||182|1 01 02010 01 1000 110||1 202 11 510 0|1 100 00 000 0|30.0",
                                          "12|905|000||01 05 02 01 05 0000 510|1 401 20 000 0|1 202 11 510 0|8.0"}));
  // A debit and a credit line of each, the February turnover before the month, the day's in its
  // columns; a side without a code under the zero source code.
  EXPECT_EQ(lines.mid(2), (QStringList{"1|1 1 01 02010 01 1000 110|182|1 100 00 000 0|0.0|0.0|0.0|30.0|0.0|30.0",
                                       "2|2 01020000000000 000  000|905|1 401 20 000 0|8.0|0.0|0.0|0.0|0.0|0.0",
                                       "3|3 00 00 00 00 00 0000 000||1 202 11 510 0|0.0|0.0|30.0|0.0|30.0|0.0",
                                       "3|3 01 05 02 01 05 0000 510|000|1 202 11 510 0|0.0|8.0|0.0|0.0|0.0|0.0"}));
}

TEST(GeneralLedger, TiedToPostingsAndOpeningBalances) {
  // Generates 20000 postings, keeps its own sums in kopecks with plain integer arithmetic, and
  // compares each account total with them. The seed is fixed, so a failure can be repeated.
  Station st;
  const char* const accounts[] = {"1202115100", "1401200000", "1100000000", "1303110000", "1205210000"};
  const QDate rdv(2024, 3, 14);
  struct Expected {
    int64_t ost0 = 0, debg = 0, kreg = 0, dBefore = 0, cBefore = 0, debm = 0, krem = 0, debd = 0, kred = 0;
  };
  std::map<QString, Expected> want;
  int64_t selected = 0;
  QRandomGenerator rnd(94);
  {
    // The table is opened in an inner block so that it is released before compute reads the
    // postings.
    auto td = st.db.openPostings();
    for (int i = 0; i < 20000; ++i) {
      const int a = rnd.bounded(5);
      // Picks a credit account that differs from the debit one: for a = 4 the sum runs from 5 to
      // 8, and the remainder gives 0 to 3.
      const int b = (a + 1 + rnd.bounded(4)) % 5;
      // 120 days run from January 1 to April 29, 2024, so postings fall before the month, inside
      // it, on the report day and after it.
      const QDate dv = QDate(2024, 1, 1).addDays(rnd.bounded(120));
      const int64_t kop = 1 + rnd.bounded(1000000);
      DbfRecord r = td->blank();
      r.set("dv", dv);
      r.set("nd", QString::fromLatin1(accounts[a]));
      r.set("nk", QString::fromLatin1(accounts[b]));
      r.set("prd", QStringLiteral("2"));
      r.set("prk", QStringLiteral("1"));
      r.set("rk", QStringLiteral("905"));
      r.set("rasdr", QStringLiteral("0102"));
      // Three target items here and two revenue codes below spread each account over several code
      // rows, so its total has to be a real sum.
      r.set("cst", QString::number(rnd.bounded(3)));
      r.set("rasdd1", QString::fromLatin1(rnd.bounded(2) ? kCode1 : kCode2));
      r.set("sumst", Decimal::fromInt(kop, 2));
      const bool counted = rnd.bounded(20) != 0;
      r.set("nrs", QString::fromLatin1(counted ? kAlpha : kMinus));
      r.set("nomb", QStringLiteral("001"));
      td->append(r);
      // The reference applies the same selection as the ledger: uncounted postings, about one in
      // twenty, and those after the report date are stored in the file but left out of the sums.
      if (!counted || dv > rdv) continue;
      selected += kop;
      Expected& d = want[QString::fromLatin1(accounts[a])];
      Expected& c = want[QString::fromLatin1(accounts[b])];
      d.debg += kop;
      c.kreg += kop;
      // Comparing the month alone is enough because the generated dates all lie in one year.
      if (dv.month() < 3) {
        d.dBefore += kop;
        c.cBefore += kop;
      } else {
        d.debm += kop;
        c.krem += kop;
      }
      if (dv == rdv) {
        d.debd += kop;
        c.kred += kop;
      }
    }
  }
  Scope s = st.base();
  s.rdv = rdv;
  s.ch26 = 1;
  std::map<QString, int64_t> opening;
  {
    // The last two rows share a kind, code and account, so they must be added up: 987654 + 1 =
    // 987655 kopecks.
    kg00(st.db, {{"1", "1 01 02010 01 1000 110", "1 100 00 000 0", -123456},
                 {"3", "00 00 00 00 00 0000 000", "1 202 11 510 0", 987654},
                 {"3", "00 00 00 00 00 0000 000", "1 202 11 510 0", 1}});
    opening[QStringLiteral("1100000000")] = -123456;
    opening[QStringLiteral("1202115100")] = 987655;
  }
  const auto rows = glknd::compute(s);
  // Turns an amount into whole kopecks by dropping the point from its two-decimal text: -1234.56
  // becomes -123456 and 0.05 becomes 5.
  auto kop = [](const Decimal& d) { return d.round(2).toString(2).remove(u'.').toLongLong(); };
  int64_t codeDebits = 0, codeCredits = 0;
  int totalsSeen = 0;
  for (const auto& r : rows) {
    if (r.vo != u"9") {
      // A selected posting lands in one debit and one credit code row, so each side, added over
      // the code rows, must give the sum of the selected postings. Total rows are kept out, or
      // amounts would count twice.
      codeDebits += kop(r.debg);
      codeCredits += kop(r.kreg);
      continue;
    }
    ++totalsSeen;
    // Removing the blanks turns 1 202 11 510 0 back into 1202115100, the form used as the key of
    // the expected sums.
    QString raw = noBlanks(r.ndnk);
    ASSERT_TRUE(want.count(raw)) << raw.toStdString();
    const Expected& e = want[raw];
    // For an account without an opening balance the map lookup inserts and returns zero, which is
    // the value wanted.
    const int64_t o = opening[raw];
    SCOPED_TRACE(raw.toStdString());
    EXPECT_EQ(kop(r.ost0), o);
    EXPECT_EQ(kop(r.debg), e.debg);
    EXPECT_EQ(kop(r.kreg), e.kreg);
    EXPECT_EQ(kop(r.debm), e.debm);
    EXPECT_EQ(kop(r.krem), e.krem);
    EXPECT_EQ(kop(r.debd), e.debd);
    EXPECT_EQ(kop(r.kred), e.kred);
    // The balance at the start of the month is the opening one plus the turnover of January and
    // February.
    EXPECT_EQ(kop(r.ost1), o + e.dBefore - e.cBefore);
    EXPECT_EQ(kop(r.ost2), o + e.debg - e.kreg);
  }
  // Without this count a missing total would go unnoticed, since the loop checks only the rows it
  // meets.
  EXPECT_EQ(totalsSeen, 5);
  EXPECT_EQ(codeDebits, selected);
  EXPECT_EQ(codeCredits, selected);
}

TEST(GeneralLedger, StoringIsOfferedOnlyWhereTheMonthsLedgerMayBeReplaced) {
  // The first row may be stored, and each refused row differs from it in one field, so a failure
  // points at one condition. The month is compared with grmes: February 28 gives 2 against 3 and
  // is refused, April 1 gives 4 and is allowed.
  struct Case {
    const char* what;
    int ch26;
    const char* rchet;
    QDate rdv;
    int grmes, section5, kind;
    bool observer, offered;
  } cases[] = {
      {"26 digits, the working month", 1, "", QDate(2024, 3, 5), 3, 1, 0, false, true},
      {"a later month", 1, "", QDate(2024, 4, 1), 3, 2, 0, false, true},
      {"administrator flag does not matter", 1, "", QDate(2024, 3, 5), 3, 1, 0, false, true},
      {"9 digits", 2, "", QDate(2024, 3, 5), 3, 1, 0, false, false},
      {"an account chosen", 1, "03231643706100006600", QDate(2024, 3, 5), 3, 1, 0, false, false},
      {"no date", 1, "", QDate(), 3, 1, 0, false, false},
      {"a month before the working month", 1, "", QDate(2024, 2, 28), 3, 1, 0, false, false},
      {"По 5 разд.", 1, "", QDate(2024, 3, 5), 3, 3, 0, false, false},
      {"a kind of provision", 1, "", QDate(2024, 3, 5), 3, 1, 1, false, false},
      {"the observer", 1, "", QDate(2024, 3, 5), 3, 1, 0, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // No database is built: the decision rests on the scope and the observer flag alone.
    Scope s;
    s.ch26 = c.ch26;
    s.rchet = QString::fromLatin1(c.rchet);
    s.rdv = c.rdv;
    s.grmes = c.grmes;
    s.section5 = c.section5;
    s.kind = c.kind;
    EXPECT_EQ(glknd::storingOffered(s, c.observer), c.offered);
  }
}

// Whether a message, question or wait window showed `text`.
bool saw(const ui::ScriptedInteraction& ui, const QString& text) {
  // The whole text has to match, and everything recorded so far is searched, so a test that
  // expects a question to stay away clears the record first.
  for (const auto& x : ui.shown())
    if (x.text == text) return true;
  return false;
}

// Sends a left press and release to the middle of the widget. Events sent this way are handled
// before sendEvent returns, so a window opened by the button has come and gone when click returns.
void click(QWidget* w) {
  const QPointF at(w->width() / 2.0, w->height() / 2.0);
  QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(w, &press);
  QCoreApplication::sendEvent(w, &release);
}

// A Station with a main window, a reports panel with its ledger button connected, and one posting
// of 30.00. The panel is created with the main window as its parent, which owns it, so the plain
// pointer must not be deleted.
struct LedgerStation : Station {
  std::unique_ptr<ui::MainWindow> main = std::make_unique<ui::MainWindow>();
  ReportsPanel* panel = nullptr;
  LedgerStation() {
    marchSession();
    // These globals outlive a test, so they are set to known values here: a grparol that is not
    // the observer's, the administrator flag off, and variant 1, the one in which storing is
    // offered.
    shell::grparol = QString();
    statement::asvadm = 0;
    statement::ch26 = 1;
    panel = new ReportsPanel(main.get());
    connectLedgerButtons(*panel);
    main->show();
    panel->show();
    panel->adjustSize();
    postWith(db, {{"nd", "1202115100"}, {"prd", "3"}, {"nk", "1100000000"}, {"prk", "1"}, {"rasdd1", kCode1}, {"sumst", "30.00"}});
  }
  // The hooks go first, because their lambdas refer to locals of the test body that are already
  // destroyed at this point. The work areas are closed next and the windows deleted last, all
  // before the Station base is torn down.
  ~LedgerStation() {
    nextBrowseOpened() = nullptr;
    refdata::edit::nestedOpened() = nullptr;
    shell::WorkAreas::session().closeAll();
    main.reset();
  }
  QString stored() const { return db.dir.file("ispol/kg03.dbf"); }
};

TEST(GeneralLedger, StoredThroughTheWindowWithTheEditsAndTotals) {
  LedgerStation st;
  QStringList browsed;
  QStringList headers;
  nextBrowseOpened() = [&](ui::BrowseWindow& w) {
    for (int c = 0; c < w.model().columnCount(); ++c) headers << w.model().headerOf(c);
    // The bookkeeper changes the opening balance of the first row before leaving.
    const int col = w.model().columnOfField(QStringLiteral("ost0"));
    ASSERT_GE(col, 0);
    w.model().setData(w.model().index(0, col), QStringLiteral("1.25"), Qt::EditRole);
    w.setCurrent(1, 0);
    w.end(ui::key::Esc);
  };
  // Queued before the click, since the question about storing comes up while the click is being
  // handled.
  st.ui.answer(ui::Answer::Yes);
  click(st.panel->button(3));
  EXPECT_TRUE(saw(st.ui, QStringLiteral("Записать главную книгу?")));
  // Every column headed in words, the day's turnovers too.
  EXPECT_EQ(headers, (QStringList{"Вид", "Бюджетный код", "Счёт", "Остаток на 1.01", "Дебет с нач.года", "Кредит с нач.года",
                                  "Остаток на начало", "Дебет за месяц", "Кредит за месяц", "Дебет за день", "Кредит за день",
                                  "Остаток на дату"}));
  EXPECT_TRUE(saw(st.ui, QStringLiteral("Выполнена запись книги")));
  // The work table is read after the window has closed, so it carries the changed 1.25 and serves
  // as the reference for the stored file.
  const QStringList work = st.rows(QStringLiteral("q01"), {"vo", "bk", "ndnk", "ost0", "debg", "kreg", "ost2"});
  // One posting gives two code rows and two account totals.
  ASSERT_EQ(work.size(), 4);
  EXPECT_TRUE(work[0].contains(u"|1.25|"));
  // Read back as any reader of the month's ledger reads it.
  const auto r = runPython(QStringLiteral("import sys, dbfread\n"
                                          "t = dbfread.DBF(sys.argv[1], encoding='cp1251')\n"
                                          "print(','.join(t.field_names))\n"
                                          "for x in t: print('|'.join([x['VO'], x['BK'], x['NDNK'], str(x['OST0']), str(x['DEBG']), "
                                          "str(x['KREG']), str(x['OST2']), x['VED'], str(x['PR2']), x['POL1'], x['POL2']]))\n"),
                           {st.stored()});
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  QStringList lines = r.out.trimmed().split(u'\n');
  // Taking the header off the list leaves the stored rows at the same indexes as the work rows.
  EXPECT_EQ(lines.takeFirst(), QStringLiteral("VED,VO,BK,NDNK,OST0,DEBG,KREG,OST1,DEBM,KREM,DEBD,KRED,OST2,PR2,POL1,POL2"));
  ASSERT_EQ(lines.size(), work.size());
  for (int i = 0; i < lines.size(); ++i) {
    const QStringList f = lines[i].split(u'|');
    const QStringList w = work[i].split(u'|');
    EXPECT_EQ(f.mid(0, 3), w.mid(0, 3));
    // Python prints 30.0 where the work table gives 30.00, so the amount is parsed and written
    // again with two decimals before the comparison.
    for (int j = 3; j < 7; ++j) EXPECT_EQ(Decimal::parse(f[j])->toString(2), w[j]);
    // The remaining columns of the stored layout have no counterpart in the work rows and must
    // stay empty or zero.
    EXPECT_EQ(f.mid(7), (QStringList{"", "0", "", ""}));
  }
  EXPECT_EQ(st.panel->value(), 0);
  // The print button's form over the browse's table: the title and the rows as shown.
  EXPECT_EQ(shell::rbasa.get(), QStringLiteral("glknd1"));
  const QString text = printed(st, QStringLiteral("glknd1"));
  EXPECT_TRUE(text.contains(QStringLiteral("Главная книга на 05.03.2024 г."))) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("1 01 02010 01 1000 110")));
  EXPECT_TRUE(text.contains(QStringLiteral("-30.00")));
  // The 9-digit variant prints through its own form and is never stored.
  statement::ch26 = 2;
  st.ui.clear();
  // Replaces the earlier hook, which would edit the first row and collect the headers a second
  // time. No answer is queued, since this variant must not ask.
  nextBrowseOpened() = [](ui::BrowseWindow& w) { w.end(ui::key::Esc); };
  click(st.panel->button(3));
  EXPECT_FALSE(saw(st.ui, QStringLiteral("Записать главную книгу?")));
  EXPECT_EQ(shell::rbasa.get(), QStringLiteral("glknd"));
  const QString nine = printed(st, QStringLiteral("glknd"));
  EXPECT_TRUE(nine.contains(QStringLiteral("1 100 00 000"))) << nine.toStdString();
}

TEST(GeneralLedger, NoOrABusyFileStoresNothing) {
  LedgerStation st;
  nextBrowseOpened() = [](ui::BrowseWindow& w) { w.end(ui::key::Esc); };
  st.ui.answer(ui::Answer::No);
  click(st.panel->button(3));
  EXPECT_FALSE(QFile::exists(st.stored()));

  // Puts a valid ledger without rows in place, so that its bytes can show whether the refused
  // storing touched it.
  books::ledger::writeLedgerFile(st.stored(), {});
  QFile f(st.stored());
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray before = f.readAll();
  f.close();
  {
    const QString path = st.stored();
    // The table is static so that it stays open after the lambda returns; a local one would be
    // closed at once and the file would not be busy. The inner block bounds the hold, and the file
    // is read again after it.
    HeldElsewhere other([path] { static auto t = DbfTable::open(path, OpenMode::Shared); });
    nextBrowseOpened() = [](ui::BrowseWindow& w) { w.end(ui::key::Esc); };
    st.ui.clear();
    st.ui.answer(ui::Answer::Yes);
    click(st.panel->button(3));
    EXPECT_TRUE(saw(st.ui, QStringLiteral("Файл занят. Повторите запись книги главной.")));
    EXPECT_FALSE(saw(st.ui, QStringLiteral("Выполнена запись книги")));
  }
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  // Comparing bytes also catches a file that was emptied or rewritten with the same rows.
  EXPECT_EQ(f.readAll(), before);

  // The observer is never asked.
  shell::grparol = shell::roles::observer();
  st.ui.clear();
  nextBrowseOpened() = [](ui::BrowseWindow& w) { w.end(ui::key::Esc); };
  click(st.panel->button(3));
  EXPECT_FALSE(saw(st.ui, QStringLiteral("Записать главную книгу?")));
}

TEST(GeneralLedger, JanuaryLedgerPicksARevenueCodeWithF1AndAddsRows) {
  // Drives two nested windows from a single click: the browse hook presses F1 on a code, the list
  // hook picks the only classifier record, and the new code is then looked for in the stored file.
  // Both hooks must be in place before the click.
  LedgerStation st;
  refdata::registerLedgerLists();
  auto tsp2n = DbfTable::create(st.db.dir.file("tsp2n.dbf"), refdata::findClassifier(QStringLiteral("tsp2n"))->fields);
  DbfRecord code = tsp2n->blank();
  code.set("rasd", QStringLiteral("90110102010012000110"));
  code.set("im", QStringLiteral("НДФЛ"));
  tsp2n->append(code);
  // Lets go of the new table before it is added to the container and opened by the list.
  tsp2n.reset();
  // The lists read the budget's container.
  engine::Container::create(st.db.dir.file("budget.dbc"))->addTable(QStringLiteral("tsp2n"), st.db.dir.file("tsp2n.dbf"));
  shell::basebdg = st.db.dir.file("budget.dbc");
  // Before 2019 the list offers every revenue code.
  shell::grgod = QStringLiteral("2018");
  // LedgerStation starts in March, so the date and month are moved to January, and the ledger is
  // stored as kg01 instead of kg03.
  shell::rdv = QDate(2018, 1, 1);
  shell::grmes = QStringLiteral("01");
  statement::asvadm = 1;
  postWith(st.db, {{"dv", "2018-01-01"}, {"nd", "1202115100"}, {"prd", "3"}, {"nk", "1100000000"}, {"prk", "1"}, {"rasdd1", kCode1}});
  QStringList members;
  QString otkr, written;
  bool listed = false;
  refdata::edit::nestedOpened() = [&listed](ui::BrowseWindow& list) {
    listed = true;
    list.setCurrent(0, 0);
    list.end(ui::key::CtrlW);
  };
  nextBrowseOpened() = [&](ui::BrowseWindow& w) {
    // The toolbar members and the value of otkrdoku are copied here because they are to be checked
    // as they stand while the window is open.
    if (shell::bcbrwtoolbar* bar = shell::brotlbBar()) members = bar->visibleMembers();
    otkr = shell::otkrdoku.get();
    // The revenue row of kind 1: F1 on its code.
    int row = -1;
    for (int r = 0; r < w.model().rowCount(); ++r)
      if (w.model().displayText(r, 0).trimmed() == u"1") row = r;
    ASSERT_GE(row, 0);
    // F1 acts on the current cell, so the code column has to be current before the key is sent.
    w.setCurrent(row, w.model().columnOfField(QStringLiteral("bk")));
    ui::pressKey(&w.view(), Qt::Key_F1);
    // By now the nested list has been opened and closed inside pressKey, so the cell already shows
    // the picked code.
    written = w.model().displayText(row, w.model().columnOfField(QStringLiteral("bk"))).trimmed();
    w.end(ui::key::Esc);
  };
  st.ui.answer(ui::Answer::Yes);
  click(st.panel->button(3));
  EXPECT_TRUE(members.contains(QStringLiteral("bcctrlwbutton1"))) << members.join(u' ').toStdString();
  EXPECT_TRUE(members.contains(QStringLiteral("bcctrlybutton1")));
  EXPECT_EQ(otkr, QStringLiteral("F1"));
  EXPECT_TRUE(listed);
  // The picked 90110102010012000110 is written with its administrator and in groups. The group
  // 2000, where the posted code has 1000, shows that the cell really changed.
  EXPECT_EQ(written, QStringLiteral("901 1 01 02010 01 2000 110"));
  const auto t = DbfTable::open(st.db.dir.file("ispol/kg01.dbf"), OpenMode::ReadOnly);
  bool found = false;
  // The stored code is compared without its padding, and the scan runs through all rows because
  // the callback always returns true.
  t->scan([&](const DbfRecord& r) {
    found = found || r.get(QStringLiteral("bk")).text().trimmed() == written;
    return true;
  });
  EXPECT_TRUE(found);
}

}  // namespace
}  // namespace orve::docreports::test
