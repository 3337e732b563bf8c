// The account statement: its checks before computing, a tie-out over generated postings and
// opening balances, the table and browse state it leaves, the counterparty groupings, the code
// choices and the rounding by thousands.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include "books/ledger/formot1.h"
#include "books/ledger/levels.h"
#include "books/ledger/selpanel.h"
#include "books/ledger/tests/ledger_fixture.h"
#include "books/ledger/tests/station_fixture.h"
#include "books/ledger/tests/statement_fixture.h"
#include "books/ledger/vedsch.h"
#include "books/ledger/vedsch_page.h"
#include "shell/browsekit.h"
#include "shell/state.h"

namespace orve::books {
namespace {

using test::Db;
using vedsch::StatementRow;

// Written without its blanks this is 1205515611, the form the postings carry in nd and nk. The
// opening rows use the spaced form.
const QString kRnd = QStringLiteral("1 205 51 561 1");

// Amounts are compared as whole kopecks: 12.34 becomes 1234, so no comparison depends on how many
// decimals a Decimal carries.
int64_t kop(const Decimal& d) { return d.withScale(2).mantissa(); }

// Parameters of a revenue statement of the account at level 14 for January to March.
vedsch::StatementParams params(const Db& db) {
  // Every field not set here keeps its default from StatementParams, and the tests change one or
  // two fields of the result at a time. A new field whose default alters the sums would therefore
  // show up in all of them.
  vedsch::StatementParams p;
  p.folder = db.dir.path();
  p.sel.chosen.kind = QStringLiteral("1");
  p.sel.chosen.rnd = kRnd;
  p.rvo = QStringLiteral("1");
  // The start on 1 January matters: the opening rows count only for a period from the beginning of
  // the year, as the February case of the tie-out shows.
  p.ndr = QDate(2024, 1, 1);
  p.kdr = QDate(2024, 3, 31);
  // The month of the debm and krem columns; it is also the month of kdr, so the last month's
  // turnover is part of debg and kreg.
  p.m2 = QStringLiteral("03");
  p.year = 2024;
  return p;
}

// A column's texts without their trailing blanks.
QStringList col(const std::vector<StatementRow>& rows, QString StatementRow::*f) {
  QStringList out;
  for (const StatementRow& r : rows) {
    // A copy, so that chopping the blanks leaves the statement's own row as it was. The member
    // pointer lets one helper read any text column.
    QString t = r.*f;
    while (t.endsWith(QLatin1Char(' '))) t.chop(1);
    out << t;
  }
  return out;
}

// The wait messages shown, each with its no-wait flag.
QStringList waits(const ui::ScriptedInteraction& ui) {
  // The flag is joined to the text because both are part of what is expected: a message that
  // begins to hold up the click would change from "text|nowait" to "text".
  QStringList out;
  for (const ui::Shown& s : ui.shown())
    if (s.kind == ui::Shown::Wait) out << s.text + (s.nowait ? "|nowait" : "");
  return out;
}

using test::Station;

TEST(AccountStatement, AccountCheckAndTheSilentLedgerOfTheMonth) {
  // An empty account, one of zeros only and a shortened one with leading blanks all count as no
  // account chosen.
  for (const char* account : {"", "0 000 00 000 0", "  0 00"}) {
    Station s;
    int ledgers = 0;
    silentLedger = [&] { ++ledgers; };
    // With the ledger file present, the refusal below can come only from the account. Any table of
    // that name will do, so a copy of td01 serves.
    QFile::copy(s.db.dir.file("td01.dbf"), s.db.dir.file("ispol/kg03.dbf"));  // the ledger file is there
    rnd = QString::fromLatin1(account);
    EXPECT_FALSE(command7Click(nullptr));
    EXPECT_EQ(waits(s.ui), QStringList{QString::fromUtf8(kChooseAccount) + "|nowait"}) << account;
    EXPECT_FALSE(s.q10());
    // The account is checked before anything is computed: neither q10 nor the ledger was touched.
    EXPECT_EQ(ledgers, 0);
  }
  // A fresh Station, this time with no ledger file copied in, so the click has to run the silent
  // ledger once before the statement.
  Station s;
  int ledgers = 0;
  silentLedger = [&] {
    ++ledgers;
    // While the ledger runs, mgrbrw holds "нет"; it becomes "karved" only for the statement's own
    // browse, which is checked after the click.
    EXPECT_EQ(shell::mgrbrw.get(), "нет");
    op3 = 1;  // the ledger sets its own choices
    rnode = QString();
  };
  // The value the click must bring back. The hook above overwrites op3 with 1 and empties rnode,
  // so the checks below fail if the click does not put both back after the ledger.
  op3 = 2;
  std::vector<QString> shown;
  browseHook = [&](const ui::BrowseSpec& spec, DbfTable&) {
    shown.push_back(spec.name);
    // Esc closes the browse at once, so the click runs to its end without a user.
    return int(ui::key::Esc);
  };
  EXPECT_TRUE(command7Click(nullptr));
  EXPECT_EQ(ledgers, 1);
  EXPECT_EQ(waits(s.ui), QStringList{QString::fromUtf8(kLedgerRuns) + "|nowait"});
  EXPECT_EQ(op3.get(), 2);
  // The node is the kind followed directly by the account: "1" and "1 205 51 561 1".
  EXPECT_EQ(rnode.get(), QStringLiteral("1") + kRnd);
  EXPECT_EQ(shown, std::vector<QString>{"karved"});
  EXPECT_EQ(shell::mgrbrw.get(), "karved");
  EXPECT_TRUE(s.q10());
}

// Generated postings over three accounts, both kinds and four counterparties, one missing from
// the classifier and one marked "-"; the statement's sums against sums taken here in kopecks.
TEST(AccountStatement, TiesOutWithThePostingsAndTheOpeningBalances) {
  Db db;
  // A fixed seed gives the same 20000 postings in every run, so a failure can be repeated. Adding
  // or moving a draw changes all the data after it.
  QRandomGenerator rng(48);
  const char* accounts[] = {"1205515611", "1205515612", "1205525611", "1401100001"};
  const char* orgs[] = {test::kAlpha, test::kBeta, test::kMissing, test::kMinus};
  const char* codes[] = {test::kCode1, test::kCode2, ""};
  struct Gen {
    QDate dv;
    QString nd, nk, prd, prk, nrs;
    int64_t kop;
  };
  std::vector<Gen> gen;
  auto td = db.openPostings();
  for (int i = 0; i < 20000; ++i) {
    // Days 0 to 199 run from 1 January to 18 July 2024, so a good part of the postings falls after
    // the end of the period and must be left out. The braces evaluate the draws from left to
    // right, which keeps the sequence fixed.
    Gen g{QDate(2024, 1, 1).addDays(int(rng.bounded(200))), QString::fromLatin1(accounts[rng.bounded(4)]),
          QString::fromLatin1(accounts[rng.bounded(4)]), QString::number(1 + rng.bounded(2)), QString::number(1 + rng.bounded(2)),
          QString::fromLatin1(orgs[rng.bounded(4)]), int64_t(rng.bounded(10000000))};
    DbfRecord r = td->blank();
    r.set("dv", g.dv);
    r.set("nd", g.nd);
    r.set("nk", g.nk);
    r.set("prd", g.prd);
    r.set("prk", g.prk);
    r.set("nrs", g.nrs);
    r.set("nomb", QStringLiteral("001"));
    // The codes are not kept in Gen: they only spread the sums over more rows and must not change
    // the totals.
    r.set("rasdd", QString::fromLatin1(codes[rng.bounded(3)]));
    r.set("rasdd1", QString::fromLatin1(codes[rng.bounded(3)]));
    // The integer is taken as kopecks: 1234567 with two decimals is stored as 12345.67.
    r.set("sumst", Decimal::fromInt(g.kop, 2));
    td->append(r);
    gen.push_back(g);
  }
  // Lets go of the postings table before the opening rows are written and compute reads the
  // folder.
  td.reset();
  // Of these six rows only the first and the last count. The others fail on a counterparty missing
  // from the classifier, one marked "-", another account and another kind, in that order.
  db.opening({{"1", kRnd, "182", "1 01 02010 01 1000 110", test::kAlpha, 1234567},
              {"1", kRnd, "182", "1 01 02010 01 1000 110", test::kMissing, 1000},
              {"1", kRnd, "182", "1 01 02010 01 1000 110", test::kMinus, 2000},
              {"1", "1 205 51 561 2", "182", "1 01 02010 01 1000 110", test::kBeta, 5000},
              {"2", kRnd, "802", "0104 0110100010 244  226", test::kBeta, 7000},
              {"1", kRnd, "182", "1 01 02010 01 2000 110", test::kBeta, -333}});

  const vedsch::Statement st = vedsch::compute(params(db));
  // The same rule holds for postings and opening rows: a counterparty that is missing or marked
  // "-" adds nothing to the statement.
  const auto counted = [](const QString& nrs) { return nrs == test::kAlpha || nrs == test::kBeta; };
  int64_t debg = 0, kreg = 0, debm = 0, krem = 0;
  for (const Gen& g : gen) {
    // No lower bound is needed, since the generated dates begin on the first day of the period.
    if (g.dv > QDate(2024, 3, 31) || !counted(g.nrs)) continue;
    const bool march = g.dv.month() == 3;
    // The debit side is judged by prd and the credit side by prk. These are two separate
    // conditions because a posting may have the account on both sides, and then it counts in both
    // turnovers.
    if (g.nd == "1205515611" && g.prd == "1") (debg += g.kop, debm += march ? g.kop : 0);
    if (g.nk == "1205515611" && g.prk == "1") (kreg += g.kop, krem += march ? g.kop : 0);
  }
  // The loop below needs at least one row before the total, and back() needs the total itself, so
  // the test stops here otherwise.
  ASSERT_GE(st.rows.size(), 2u);
  const StatementRow& total = st.rows.back();
  EXPECT_EQ(total.korg, "Всего по бюджету");
  EXPECT_EQ(total.nrs, " ");
  int64_t sums[7] = {};
  // Stops before the last row, which is the total, and gathers the seven amount columns of the
  // others.
  for (size_t i = 0; i + 1 < st.rows.size(); ++i) {
    const StatementRow& r = st.rows[i];
    // ost1 is the balance at the start of the month, ost2 at its end. With ost0 100, debg 50, kreg
    // 30, debm 20 and krem 10, ost1 is 110 and ost2 is 120, which is also 110 + 20 - 10.
    EXPECT_EQ(r.ost1, r.ost0 + r.debg - r.kreg - r.debm + r.krem);
    EXPECT_EQ(r.ost2, r.ost0 + r.debg - r.kreg);
    // The total row is the only one with this word; no subtotals stand between the rows, or the
    // column sums would count amounts twice.
    EXPECT_FALSE(r.korg.contains(QStringLiteral("Всего")));
    int k = 0;
    // The order of this list must stay that of the list below, since the sums are matched by
    // position.
    for (const Decimal* d : {&r.ost0, &r.ost1, &r.debm, &r.krem, &r.debg, &r.kreg, &r.ost2}) sums[k++] += kop(*d);
  }
  EXPECT_EQ(kop(total.debg), debg);
  EXPECT_EQ(kop(total.kreg), kreg);
  EXPECT_EQ(kop(total.debm), debm);
  EXPECT_EQ(kop(total.krem), krem);
  // Alpha's 12345.67 less Beta's 3.33 gives 12342.34; a negative opening balance is summed with
  // its sign.
  EXPECT_EQ(kop(total.ost0), 1234567 - 333);
  int k = 0;
  for (const Decimal* d : {&total.ost0, &total.ost1, &total.debm, &total.krem, &total.debg, &total.kreg, &total.ost2})
    EXPECT_EQ(kop(*d), sums[k++]);

  // A period from February, or the opening box off: no opening rows.
  vedsch::StatementParams later = params(db);
  later.ndr = QDate(2024, 2, 1);
  vedsch::StatementParams off = params(db);
  off.opening = false;
  // The total row is still there because the postings remain; only its opening balance is zero.
  for (const vedsch::StatementParams& p : {later, off}) EXPECT_TRUE(vedsch::compute(p).rows.back().ost0.isZero());
}

TEST(AccountStatement, TableBrowseStateAndTitle) {
  Station s;
  s.db.opening({{"1", kRnd, "182", "1 01 02010 01 1000 110", test::kAlpha, 500}});
  // The month's ledger file exists, so the click goes straight to the statement.
  QFile::copy(s.db.dir.file("td01.dbf"), s.db.dir.file("ispol/kg03.dbf"));
  shell::vvvbrw = 1;
  std::vector<ui::BrowseSpec> specs;
  browseHook = [&](const ui::BrowseSpec& spec, DbfTable&) {
    specs.push_back(spec);
    return int(ui::key::Esc);
  };
  // Everything below reads q10 and the state left by this click, so nothing is checked if it
  // fails.
  ASSERT_TRUE(command7Click(nullptr));
  auto q10 = DbfTable::open(s.ws.file("q10.dbf"), OpenMode::ReadOnly);
  QStringList names;
  for (const DbfField& f : q10->fields()) names << f.name.toLower();
  // Both the names and their order are fixed here. dkd is a field of the table even when the
  // browse leaves it out.
  EXPECT_EQ(names.join(' '), "rk bk dkd nrs nomb korg ost0 ost1 debm krem debg kreg ost2");
  EXPECT_EQ(shell::basa.get(), "q10.dbf");
  EXPECT_EQ(shell::rbasa.get(), "ved");
  // The fields to leave out are listed in capitals, each followed by a blank, while the browse
  // columns are named in lower case.
  EXPECT_EQ(iscl_exl.get(), "DKD ");
  EXPECT_EQ(shell::zag.get(), "Ведомость по счёту " + kRnd + " на 31/03/2024 г.");
  ASSERT_EQ(specs.size(), 1u);
  QStringList shown;
  for (const ui::BrowseColumn& c : specs[0].columns) {
    shown << c.field;
    // No column may be wider than 20, however long the names in it are.
    EXPECT_LE(c.width, 20) << c.field.toStdString();
  }
  EXPECT_FALSE(shown.contains("dkd"));
  EXPECT_TRUE(shown.contains("bk"));

  // With the additional classification, without codes, by names; a period and a budget account.
  cadm1 = 4;
  // These are the shared settings of the selection page. They must be set before statementParams,
  // which takes its parameters from them.
  op3 = 2;
  ndr = QDate(2024, 2, 1);
  rchet1 = QStringLiteral("03231643706100006600");
  rnomb1 = QStringLiteral("001");
  vedsch::StatementParams p = statementParams(nullptr);
  p.vorg = 4;
  const vedsch::Statement st = vedsch::compute(p);
  EXPECT_EQ(st.rbasa, "ved2");
  // DKD is no longer hidden with the additional classification on. BK goes because the codes are
  // off, NRS and NOMB because the rows are grouped by name.
  EXPECT_EQ(st.iscl_exl, "BK NRS NOMB ");
  EXPECT_EQ(vedsch::title(p),
            "Ведомость по счёту " + kRnd + " по счету 03231643706100006600 за период с 01/02/2024 по 31/03/2024");

  // The decimals of the given picture are replaced by sp2 of them: 3 gives ".999", 0 drops the
  // point as well, and 2 leaves the picture as it was.
  struct Pic {
    int rub, sp2;
    const char* svf;
  } pics[] = {{1000, 0, "9 999 999 999 999"}, {1000, 3, "9 999 999 999 999.999"}, {1, 1, "9 999 999 999 999.9"},
              {1, 2, "9 999 999 999 999.99"}, {1, 0, "9 999 999 999 999"}};
  for (const Pic& x : pics) EXPECT_EQ(vedsch::amountPicture(x.rub, x.sp2, "9 999 999 999 999.99"), x.svf) << x.rub << x.sp2;
}

TEST(AccountStatement, CounterpartyGroupings) {
  Db db;
  // Alpha with a budget code and a superior, Beta without a budget code, Gamma with a code
  // tsp2 lacks.
  for (const char* nrs : {test::kAlpha, test::kBeta, test::kGamma})
    db.post({{"dv", "2024-03-05"}, {"nd", "1205515611"}, {"prd", "1"}, {"nk", "1401100001"}, {"sumst", "10.00"},
             {"rasdd", test::kCode1}, {"nrs", nrs}});
  // The expected lists also fix the order, which follows korg without regard to case: "Гамма"
  // stands before "ГРБС полное", although the code of a capital "Р" is lower than that of a small
  // "а".
  struct Case {
    // 1 gives a row for each counterparty, 2 puts Alpha under its superior, 3 groups by budget
    // code, 4 by name without the account, and 5 leaves the counterparty out.
    int vorg;
    // Cuts the budget code to four digits, so Alpha's 10101001 "Поселение" becomes 1010 "Район".
    // Beta, without a code, gets a question mark; Gamma, whose code is not found, keeps its name.
    bool budget4;
    // The number of characters kept of nrs. At 5 the three counterparties fall into one row
    // "40101" without a name, at 0 into one row without either.
    int sp1;
    QStringList korg, nrs;
    QStringList hidden;
  } cases[] = {
      {1, false, 20, {"Альфа", "Бета", "Гамма"}, {test::kAlpha, test::kBeta, test::kGamma}, {"dkd"}},
      {2, false, 20, {"Бета", "Гамма", "ГРБС полное"}, {test::kBeta, test::kGamma, test::kSuperior}, {"dkd"}},
      {3, false, 20, {" ?  Бета", "10101001 Поселение", "Гамма"}, {test::kBeta, "10101001", test::kGamma}, {"dkd"}},
      {3, true, 20, {" ?  Бета", "1010 Район", "Гамма"}, {test::kBeta, "1010", test::kGamma}, {"dkd"}},
      {4, false, 20, {"Альфа", "Бета", "Гамма"}, {"", "", ""}, {"nrs", "nomb", "dkd"}},
      {5, false, 20, {""}, {""}, {"dkd"}},
      {1, false, 5, {""}, {"40101"}, {"dkd"}},
      {1, false, 0, {""}, {""}, {"dkd"}},
  };
  for (const Case& c : cases) {
    vedsch::StatementParams p = params(db);
    p.vorg = c.vorg;
    p.budget4 = c.budget4;
    p.sp1 = c.sp1;
    vedsch::Statement st = vedsch::compute(p);
    ASSERT_FALSE(st.rows.empty());
    // The total row has no counterparty to compare, so it is taken off first.
    st.rows.pop_back();
    EXPECT_EQ(col(st.rows, &StatementRow::korg), c.korg) << c.vorg << " " << c.sp1;
    EXPECT_EQ(col(st.rows, &StatementRow::nrs), c.nrs) << c.vorg << " " << c.sp1;
    EXPECT_EQ(st.hidden, c.hidden) << c.vorg;
    Decimal sum;
    for (const StatementRow& r : st.rows) sum += r.debg;
    // Three postings of 10.00: however they are grouped, none may be lost or counted twice.
    EXPECT_EQ(sum.toString(2), "30.00");
  }
}

TEST(AccountStatement, CodesLevelsAndExclusions) {
  Db db;
  // By default the credit side is 1401100001, which lets one case exclude every posting through
  // its correspondent account.
  auto post = [&](const char* nd, const char* rasdd, const char* sum, const char* dkd = "", const char* nk = "1401100001") {
    db.post({{"dv", "2024-03-05"}, {"nd", nd}, {"prd", "1"}, {"nk", nk}, {"prk", "1"}, {"sumst", sum}, {"rasdd", rasdd},
             {"dkd", dkd}, {"nrs", test::kAlpha}});
  };
  post("1205515611", test::kCode1, "1.40", "802 ABC");
  post("1205515611", test::kCode2, "1.40", "803 DEF");
  // A different account from the one chosen. It joins only when ck is 9 and fewer characters are
  // compared: 7.80 + 1.40 = 9.20.
  post("1205519991", test::kCode1, "1.40");
  post("1205515611", "", "5.00");  // a side without a revenue code
  // This 1.00 keeps the row of code 1000 in the statement even where no posting passes, as with
  // the excluded account: one row and a debit of 0.00.
  db.opening({{"1", kRnd, "182", "1 01 02010 01 1000 110", test::kAlpha, 100}});
  using Tweak = std::function<void(vedsch::StatementParams&)>;
  // Each case changes one choice against the same data. The plain debit is 1.40 + 1.40 + 5.00 =
  // 7.80, and the posting without a code takes the row of zeros.
  struct Case {
    const char* what;
    Tweak tweak;
    QStringList bk;
    const char* debg;
  } cases[] = {
      {"as posted", [](auto&) {}, {"00 00 00 00 00 0000 000", "1 01 02010 01 1000 110", "1 01 02010 01 2000 110"}, "7.80"},
      {"cut to level 4",
       [](auto& p) {
         p.op1 = 2;
         p.sel.levels.cd1 = 4;
       },
       {"00 00 00 00 00 0000 000", "1 01 00000 00 0000 000"}, "7.80"},
      {"level 9", [](auto& p) { p.sel.levels.ck = 9; },
       {"00 00 00 00 00 0000 000", "1 01 02010 01 1000 110", "1 01 02010 01 2000 110"}, "9.20"},
      {"revenue excluded", [](auto& p) { p.sel.iskld = true; }, {"00 00 00 00 00 0000 000"}, "5.00"},
      {"sub-kind zeroed", [](auto& p) { p.subKind = false; }, {"00 00 00 00 00 0000 000", "1 01 02010 01 0000 110"}, "7.80"},
      // The sub-kind chooses postings; the opening rows stay.
      {"one sub-kind", [](auto& p) { p.text9 = QStringLiteral("2000"); }, {"1 01 02010 01 1000 110", "1 01 02010 01 2000 110"},
       "1.40"},
      {"administrator",
       [](auto& p) {
         p.radm = QStringLiteral("182");
         p.department = true;
       }, {"1 01 02010 01 1000 110", "1 01 02010 01 2000 110"},
       "2.80"},
      {"chapter", [](auto& p) {
         p.radm1 = QStringLiteral("80");
         p.additional = true;
       },
       {"1 01 02010 01 1000 110", "1 01 02010 01 2000 110"}, "2.80"},
      {"excluded account", [](auto& p) { p.uisnd = QStringLiteral("1401100001"); }, {"1 01 02010 01 1000 110"}, "0.00"},
      {"excluded code", [](auto& p) { p.uisbk = QStringLiteral(",1 01 02010 01 2000 110"); },
       {"00 00 00 00 00 0000 000", "1 01 02010 01 1000 110"}, "6.40"},
  };
  for (const Case& c : cases) {
    vedsch::StatementParams p = params(db);
    // Set before the tweak, because the administrator case turns it on again.
    p.department = false;
    c.tweak(p);
    vedsch::Statement st = vedsch::compute(p);
    ASSERT_FALSE(st.rows.empty()) << c.what;
    // Read before the total row is removed, since the total is what is compared.
    EXPECT_EQ(st.rows.back().debg.toString(2), c.debg) << c.what;
    st.rows.pop_back();
    EXPECT_EQ(col(st.rows, &StatementRow::bk), c.bk) << c.what;
  }
  // A node outside the three kinds ("ПО БЮДЖЕТУ") gives an empty statement, without a total row.
  vedsch::StatementParams p = params(db);
  p.rvo = QStringLiteral("_");
  p.sel.chosen.kind = p.rvo;
  // Anyone who takes the last row as the total has to look first whether there are rows.
  EXPECT_TRUE(vedsch::compute(p).rows.empty());
  // Revenue excluded also drops the revenue opening rows; the chapter adds its title part.
  p = params(db);
  p.sel.iskld = true;
  EXPECT_TRUE(vedsch::compute(p).rows.back().ost0.isZero());
  p = params(db);
  p.radm1 = QStringLiteral("802");
  EXPECT_EQ(vedsch::title(p), "Ведомость по счёту " + kRnd + " на 31/03/2024 г. Код главы МБТ 802");
  // An administrator node under "Исключить" leaves out that administrator's opening rows only.
  p = params(db);
  // The condition text works on the codes of the postings, while the opening rows are left out by
  // orgAdministrator and orgExcluded. The three are set together so that both sources follow the
  // same choice.
  p.uslorg = QStringLiteral(".NOT. (ALLTRIM(LEFT(rasdd,3))+ALLTRIM(LEFT(rasdd1,3)) == '182')");
  p.orgAdministrator = QStringLiteral("182");
  p.orgExcluded = true;
  EXPECT_TRUE(vedsch::compute(p).rows.back().ost0.isZero());
  p.orgAdministrator = QStringLiteral("048");
  p.uslorg = QStringLiteral(".NOT. (ALLTRIM(LEFT(rasdd,3))+ALLTRIM(LEFT(rasdd1,3)) == '048')");
  // The opening row belongs to administrator 182, so leaving out 048 keeps its 1.00.
  EXPECT_EQ(vedsch::compute(p).rows.back().ost0.toString(2), "1.00");
}

// Thousands with no decimals: each posting group is rounded before it is summed.
TEST(AccountStatement, ThousandsRoundEachPostingGroup) {
  // Three codes make three groups of 600.00 each, and 0.6 of a thousand rounds up to 1.
  Db db;
  for (const char* code : {test::kCode1, test::kCode2, test::kCode3})
    db.post({{"dv", "2024-03-05"}, {"nd", "1205515611"}, {"prd", "1"}, {"nk", "1401100001"}, {"sumst", "600.00"},
             {"rasdd", code}, {"nrs", test::kAlpha}});
  vedsch::StatementParams p = params(db);
  p.rub = Decimal::fromInt(1000);
  p.sp2 = 0;
  p.op3 = 2;  // one row: the three groups summed after rounding
  const vedsch::Statement st = vedsch::compute(p);
  // The one row without codes, and the total.
  ASSERT_EQ(st.rows.size(), 2u);
  EXPECT_EQ(st.rows[0].debg.toString(0), "3");  // 1 + 1 + 1, not 1800 / 1000 = 2
  // The total is taken from the rounded amounts too, so it agrees with the row above it.
  EXPECT_EQ(st.rows[1].debg.toString(0), "3");
}

}  // namespace
}  // namespace orve::books
