// The account card: the account check, the rows it lists (opening rows first, both sides of a
// move inside the account, the total, the daily rows), a tie-out over generated postings in
// kopecks, the account match by level and the browse state it leaves.
#include <gtest/gtest.h>

#include <QFile>
#include <QRandomGenerator>

#include "books/ledger/formot1.h"
#include "books/ledger/kart.h"
#include "books/ledger/kart_page.h"
#include "books/ledger/levels.h"
#include "books/ledger/selpanel.h"
#include "books/ledger/tests/station_fixture.h"
#include "books/ledger/tests/statement_fixture.h"
#include "books/ledger/vedsch_page.h"
#include "shell/browsekit.h"
#include "platform/report/form.h"
#include "platform/report/printing.h"
#include "platform/ui/interaction.h"
#include "platform/ui/keys.h"
#include "shell/state.h"

namespace orve::books {
namespace {

using kart::CardRow;
using test::Db;

// The account as the panel holds it, in blank-separated groups. Without the blanks it is
// 1205515611, the form in which the postings store it.
const QString kRnd = QStringLiteral("1 205 51 561 1");

// Amount in whole kopecks, for exact comparison: 10.01 becomes 1001.
int64_t kop(const Decimal& d) { return int64_t(d.withScale(2).mantissa()); }

// Kind and account are chosen separately, and m2 is the report month. It limits the postings on
// its own, so a test that moves it need not touch kdr. Grouping, unit and decimals keep their
// defaults.
kart::CardParams params(const Db& db) {
  kart::CardParams p;
  p.folder = db.dir.path();
  p.sel.chosen.kind = QStringLiteral("1");
  p.sel.chosen.rnd = kRnd;
  p.rvo = QStringLiteral("1");
  p.ndr = QDate(2024, 1, 1);
  p.kdr = QDate(2024, 3, 31);
  p.m2 = QStringLiteral("03");
  p.year = 2024;
  return p;
}

using test::Station;

// None of the three texts holds a digit other than zero, so each counts as no account. The click
// must stop before any work starts.
TEST(AccountCard, AccountCheckWaitsForAKeyAndComputesNothing) {
  for (const char* account : {"", "0 000 00 000 0", "  0 00"}) {
    // Created inside the loop, so the messages counted below belong to the current account alone.
    Station s;
    int ledgers = 0;
    // Counts the calls of the ledger hook. Zero at the end shows that the check comes before the
    // ledger is built.
    silentLedger = [&] { ++ledgers; };
    rnd = QString::fromLatin1(account);
    EXPECT_FALSE(command8Click(nullptr));
    ASSERT_EQ(s.ui.shown().size(), 1u) << account;
    EXPECT_EQ(s.ui.shown()[0].kind, ui::Shown::Wait);
    EXPECT_EQ(s.ui.shown()[0].text, "Уточните код счёта.");
    EXPECT_FALSE(s.ui.shown()[0].nowait);
    EXPECT_FALSE(QFile::exists(s.ws.file("q10.dbf")));
    EXPECT_EQ(ledgers, 0);
  }
}

// Follows a few hand-made postings into the detailed card, then groups the same data by day. The
// totals must not depend on the grouping.
TEST(AccountCard, OpeningRowsFirstBothSidesOfAMoveAndTheTotal) {
  Db db;
  db.post({{"dv", "2024-02-10"}, {"nd", "1205515611"}, {"prd", "1"}, {"nk", "1205515611"}, {"prk", "1"}, {"sumst", "10.01"},
           {"rasdd", test::kCode1}, {"rasdd1", test::kCode2}, {"nrs", test::kAlpha}, {"pri", "перенос"}});
  // The debit side belongs to another account, so only a credit row comes out of this. The amount
  // is multiplied by edizm: 7.00 × 3 = 21.00.
  db.post({{"dv", "2024-01-15"}, {"nd", "1401100001"}, {"prd", "2"}, {"nk", "1205515611"}, {"prk", "1"}, {"sumst", "7.00"},
           {"edizm", "3"}, {"rasdd1", test::kCode1}, {"nrs", test::kBeta}});
  db.post({{"dv", "2024-01-16"}, {"nd", "1205515611"}, {"prd", "1"}, {"nk", "1401100001"}, {"prk", "2"}, {"sumst", "5.00"},
           {"rasdd", test::kCode1}, {"nrs", test::kMinus}});  // marked "-": left out
  // Opening amounts are given in kopecks, and the sign picks the side: 1500 is a debit of 15.00,
  // -250 a credit of 2.50.
  db.opening({{"1", kRnd, "182", "1 01 02010 01 1000 110", test::kAlpha, 1500},
              {"1", kRnd, "182", "1 01 02010 01 2000 110", test::kBeta, -250}});
  const kart::Card c = kart::compute(params(db));
  // Two opening rows, one row for January, two for the move inside the account, and the total.
  ASSERT_EQ(c.rows.size(), 6u);
  for (int i : {0, 1}) {
    EXPECT_FALSE(c.rows[size_t(i)].dv.isValid());
    EXPECT_TRUE(c.rows[size_t(i)].korg.startsWith(QLatin1Char(' ')));
  }
  // The order of the two opening rows is not part of the check, so they are told apart by which
  // one has no debit.
  const CardRow& plus = c.rows[0].debd.isZero() ? c.rows[1] : c.rows[0];
  const CardRow& minus = c.rows[0].debd.isZero() ? c.rows[0] : c.rows[1];
  EXPECT_EQ(plus.nd, "1205515611");
  // The side that does not apply is filled with twelve blanks, not left empty, so a test for an
  // empty string would miss it.
  EXPECT_EQ(plus.nk, QString(12, QLatin1Char(' ')));
  EXPECT_EQ(kop(plus.debd), 1500);
  EXPECT_EQ(plus.korg, " Альфа");
  // The administrator 182 and the code with its blanks removed, twenty digits together.
  EXPECT_EQ(plus.bk, "18210102010011000110");
  EXPECT_EQ(minus.nk, "1205515611");
  EXPECT_EQ(minus.nd, QString(12, QLatin1Char(' ')));
  EXPECT_EQ(kop(minus.kred), 250);
  // 15 January: the credit side, sumst × edizm.
  EXPECT_EQ(c.rows[2].dv, QDate(2024, 1, 15));
  EXPECT_EQ(kop(c.rows[2].kred), 2100);
  EXPECT_EQ(c.rows[2].korg, "Бета");
  EXPECT_EQ(c.rows[2].bk.trimmed(), test::kCode1);
  // 10 February: a move inside the account gives a debit and a credit row, each rounded.
  EXPECT_EQ(c.rows[3].dv, QDate(2024, 2, 10));
  EXPECT_EQ(c.rows[4].dv, QDate(2024, 2, 10));
  // Either row may hold the debit, so the pair is summed: 10.01 on one row and nothing on the
  // other, the same for the credit.
  EXPECT_EQ(kop(c.rows[3].debd + c.rows[4].debd), 1001);
  EXPECT_EQ(kop(c.rows[3].kred + c.rows[4].kred), 1001);
  EXPECT_EQ(c.rows[3].pri.trimmed(), "перенос");
  const CardRow& total = c.rows.back();
  EXPECT_EQ(total.korg, "Всего по бюджету");
  // The total covers the opening rows as well: debit 15.00 + 10.01 = 25.01, credit 2.50 + 21.00 +
  // 10.01 = 33.51.
  EXPECT_EQ(kop(total.debd), 1500 + 1001);
  EXPECT_EQ(kop(total.kred), 250 + 2100 + 1001);
  EXPECT_TRUE(total.nd.isEmpty() && total.bk.isEmpty() && !total.dv.isValid());

  // Without codes and without organisations: one row per date, the opening rows the empty date.
  kart::CardParams daily = params(db);
  // op3 = 2 drops the codes and vorg = 5 the organisations, which leaves the date as the only key
  // for grouping.
  daily.op3 = 2;
  daily.vorg = 5;
  const kart::Card d = kart::compute(daily);
  ASSERT_EQ(d.rows.size(), 4u);
  EXPECT_FALSE(d.rows[0].dv.isValid());
  // The opening debit and credit share one row but are not netted: 15.00 and 2.50 stay side by
  // side instead of becoming 12.50.
  EXPECT_EQ(kop(d.rows[0].debd), 1500);
  EXPECT_EQ(kop(d.rows[0].kred), 250);
  EXPECT_EQ(d.rows[1].dv, QDate(2024, 1, 15));
  EXPECT_EQ(d.rows[2].dv, QDate(2024, 2, 10));
  EXPECT_EQ(kop(d.rows[2].debd), 1001);
  // A daily row may sum several accounts, so both account columns are empty. The loop stops short
  // of the last row, the total, which was checked above.
  for (size_t i = 0; i + 1 < d.rows.size(); ++i) EXPECT_TRUE(d.rows[i].nd.isEmpty() && d.rows[i].nk.isEmpty());
  EXPECT_EQ(kop(d.rows.back().kred), 250 + 2100 + 1001);
}

// Generated postings over accounts that end, begin or hold the chosen digits, both kinds, four
// counterparties (one missing from the classifier, one marked "-"), some without `edizm`.
TEST(AccountCard, TiesOutInKopecksWithThePostingsAndTheOpeningBalances) {
  Db db;
  QRandomGenerator rng(49);
  const char* accounts[] = {"1205515611", "1205515612", "2205515611", "1401100001"};
  const char* orgs[] = {test::kAlpha, test::kBeta, test::kMissing, test::kMinus};
  // Keeps what was written for each posting, so that the expected totals can be worked out twice,
  // in kopecks and in rounded thousands.
  struct Gen {
    QDate dv;
    QString nd, nk, prd, prk, nrs;
    int64_t kop, edizm;
  };
  std::vector<Gen> gen;
  {
    // The handle goes out of scope with this block, before the card is computed from the same
    // folder.
    auto td = db.openPostings();
    for (int i = 0; i < 20000; ++i) {
      // Values in a braced list are evaluated from left to right, so with the fixed seed each
      // posting is the same on every run. The dates reach 18 July, well past the report month.
      Gen g{QDate(2024, 1, 1).addDays(int(rng.bounded(200))), QString::fromLatin1(accounts[rng.bounded(4)]),
            QString::fromLatin1(accounts[rng.bounded(4)]), QString::number(1 + rng.bounded(2)), QString::number(1 + rng.bounded(2)),
            QString::fromLatin1(orgs[rng.bounded(4)]), int64_t(rng.bounded(1000000)), int64_t(rng.bounded(4))};
      DbfRecord r = td->blank();
      r.set("dv", g.dv);
      r.set("nd", g.nd);
      r.set("nk", g.nk);
      r.set("prd", g.prd);
      r.set("prk", g.prk);
      r.set("nrs", g.nrs);
      r.set("nomb", QStringLiteral("001"));
      // Only the debit code is filled. Credit sides have no code here and are still counted in the
      // expected sums.
      r.set("rasdd", QString::fromLatin1(test::kCode1));
      r.set("sumst", Decimal::fromInt(g.kop, 2));
      if (g.edizm > 0) r.set("edizm", Decimal::fromInt(g.edizm));
      td->append(r);
      gen.push_back(g);
    }
  }
  // Only the first and the last row count: the other two organisations are left out of the opening
  // balances just as they are for postings.
  db.opening({{"1", kRnd, "182", "1 01 02010 01 1000 110", test::kAlpha, 1234567},
              {"1", kRnd, "182", "1 01 02010 01 1000 110", test::kMinus, 2000},
              {"1", kRnd, "182", "1 01 02010 01 1000 110", test::kMissing, 3000},
              {"1", kRnd, "182", "1 01 02010 01 2000 110", test::kBeta, -333}});

  kart::CardParams p = params(db);
  p.m2 = QStringLiteral("02");  // March is after the report month
  const kart::Card c = kart::compute(p);
  const auto counted = [](const QString& nrs) { return nrs == test::kAlpha || nrs == test::kBeta; };
  // Starts from the opening rows that count, 12345.67 in debit and 3.33 in credit. sides starts at
  // 2 for the same two rows.
  int64_t debd = 1234567, kred = 333;
  size_t sides = 2;
  for (const Gen& g : gen) {
    if (g.dv.month() > 2 || !counted(g.nrs)) continue;
    // A posting written without edizm counts once, as if the factor were 1.
    const int64_t amount = g.kop * (g.edizm == 0 ? 1 : g.edizm);
    // The chosen ten digits end the account: "2205515611" does not match, its kind differs.
    if (g.nd.endsWith("205515611") && g.nd.startsWith('1') && g.prd == "1") (debd += amount, ++sides);
    // Not an else branch: a posting with the chosen account on both sides adds to both sums and
    // gives two rows.
    if (g.nk.endsWith("205515611") && g.nk.startsWith('1') && g.prk == "1") (kred += amount, ++sides);
  }
  ASSERT_EQ(c.rows.size(), sides + 1);
  EXPECT_EQ(kop(c.rows.back().debd), debd);
  EXPECT_EQ(kop(c.rows.back().kred), kred);

  // In thousands with one decimal each posting is rounded before the total.
  p.rub = Decimal::fromInt(1000);
  p.sp2 = 1;
  const kart::Card k = kart::compute(p);
  // Rounding each posting and rounding the sum give different results, and this total follows the
  // first. Two postings of 40.00 each round to 0.0 thousand, while their sum of 80.00 would round
  // to 0.1.
  int64_t thousands = 123;  // the opening 12345.67 is 12.3 thousand
  for (const Gen& g : gen) {
    if (g.dv.month() > 2 || !counted(g.nrs) || g.nd != "1205515611" || g.prd != "1") continue;
    const int64_t kopecks = g.kop * (g.edizm == 0 ? 1 : g.edizm);
    // One tenth of a thousand is 10000 kopecks, so 14999 gives 1 and 15000 gives 2.
    thousands += (kopecks + 5000) / 10000;  // kopecks → tenths of a thousand, half up
  }
  // With one decimal the mantissa counts tenths of a thousand, the unit of the expected sum.
  EXPECT_EQ(int64_t(k.rows.back().debd.withScale(1).mantissa()), thousands);
}

TEST(AccountCard, AccountMatchByLevelAndTheChoices) {
  // At level 14 the account has to end with the chosen digits, with or without the kind in front.
  // At 9 the trailing zeros are open: "120551000" takes 1205518881 but not 1205528881. At 8 and 5
  // the account has to begin with them, so "20551" inside 1401205511 does not match.
  struct Case {
    const char* account;
    const char* krnd;
    int ck;
    bool holds;
  } cases[] = {
      {"1205515611", "1205515611", 14, true},  {"1205515611", "205515611", 14, true},  {"12055156112", "1205515611", 14, false},
      {"1205510001", "1205510001", 9, true},   {"1205518881", "120551000", 9, true},   {"1205528881", "120551000", 9, false},
      {"1205515611", "120551", 8, true},       {"1401205511", "20551", 8, false},       {"1205515611", "1205", 5, true},
  };
  for (const Case& x : cases)
    EXPECT_EQ(kart::accountMatches(QString::fromLatin1(x.account), QString::fromLatin1(x.krnd), x.ck), x.holds)
        << x.account << " " << x.krnd << " " << x.ck;
  // Blanks are removed before the cut, so 6 counts digits and not characters of the text.
  EXPECT_EQ(kart::accountDigits(QStringLiteral("1 205 51 561 1"), 6), "120551");

  Db db;
  db.post({{"dv", "2024-02-10"}, {"nd", "1205515611"}, {"prd", "1"}, {"nk", "1401100001"}, {"prk", "2"}, {"sumst", "1.00"},
           {"rasdd", test::kCode1}, {"nrs", test::kAlpha}});
  db.post({{"dv", "2024-02-11"}, {"nd", "1401100001"}, {"prd", "1"}, {"nk", "1302205511"}, {"prk", "1"}, {"sumst", "2.00"},
           {"rasdd1", test::kCode1}, {"nrs", test::kAlpha}});  // the chosen digits in its middle
  // The code is empty and rk names the administrator itself, the counterpart of the first posting,
  // where rk is empty and the code has to supply it.
  db.post({{"dv", "2024-02-12"}, {"nd", "1205515611"}, {"prd", "1"}, {"nk", "1401100001"}, {"prk", "2"}, {"sumst", "4.00"},
           {"rasdd", ""}, {"rk", "905"}, {"nrs", test::kAlpha}});
  db.opening({{"1", kRnd, "182", "1 01 02010 01 1000 110", test::kAlpha, 500}});
  // Computes the card with one change to the standard parameters and takes off the total row, so
  // the numbers below count postings and opening rows only.
  auto count = [&](const std::function<void(kart::CardParams&)>& set) {
    kart::CardParams p = params(db);
    set(p);
    return kart::compute(p).rows.size() - 1;
  };
  EXPECT_EQ(count([](auto& p) { p.sel.levels.ck = 8, p.ck999 = 6; }), 3u);  // two postings and the opening row
  EXPECT_EQ(count([](auto& p) { p.uisnd = QStringLiteral("1205515611"); }), 1u);  // "Исключить": the opening row
  EXPECT_EQ(count([](auto& p) { p.radm = QStringLiteral("182"); }), 2u);  // rk empty, code of 182; opening of 182
  // Only the posting with rk filled in belongs to 905. The opening row is of 182 and drops out.
  EXPECT_EQ(count([](auto& p) { p.radm = QStringLiteral("905"); }), 1u);

  // Hidden fields and the report form.
  struct Hide {
    // cadm1 is a column of this table only: 4 stands for the additional fields being switched on.
    // The hidden fields are compared as one string, so their order and the final blank count too.
    int op3, vorg, cadm1;
    const char* iscl;
    const char* rbasa;
  } hides[] = {
      {1, 1, 0, "KRN NRS1 NOMB1 DKD ", "kart"},
      {2, 1, 4, "KRN NRS1 NOMB1 BK PVID RK ", "kart2"},
      {1, 5, 0, "KRN NRS1 NOMB1 NRS NOMB KORG DKD ", "kart"},
      {2, 5, 0, "KRN NRS1 NOMB1 BK PVID RK NRS NOMB KORG ND0 DD0 NDOG DDOG PRI NBANK CHET ND NK DKD ", "kart"},
  };
  for (const Hide& h : hides) {
    kart::CardParams p = params(db);
    p.op3 = h.op3;
    p.vorg = h.vorg;
    // With the additional fields on, DKD is missing from the hidden list and the form changes to
    // kart2.
    p.additional = h.cadm1 == 4;
    const kart::Card c = kart::compute(p);
    EXPECT_EQ(c.iscl_exl, h.iscl) << h.op3 << h.vorg;
    EXPECT_EQ(c.rbasa, h.rbasa);
  }
}

// Runs the whole path from the click to paper: q10.dbf is written, the browse is described, and
// the same table is then printed through both forms.
TEST(AccountCard, ClickWritesQ10AndShowsBrowseKarVed) {
  Station s;
  s.ledgerThere();
  std::vector<ui::BrowseSpec> specs;
  // Takes the place of the window and answers Esc, so the click finishes and the spec can be
  // examined afterwards.
  browseHook = [&](const ui::BrowseSpec& spec, DbfTable&) {
    specs.push_back(spec);
    return int(ui::key::Esc);
  };
  ASSERT_TRUE(command8Click(nullptr));
  ASSERT_EQ(specs.size(), 1u);
  EXPECT_EQ(specs[0].name, "kar_ved");
  EXPECT_EQ(shell::mgrbrw.get(), "kar_ved");
  EXPECT_EQ(shell::basa.get(), "q10.dbf");
  EXPECT_EQ(shell::rbasa.get(), "kart");
  EXPECT_EQ(specs[0].title, "Карточка по счёту " + kRnd + " на 31/03/2024 г.");
  QStringList shown;
  // Collects the columns that the browse would show. The service fields checked below are in the
  // hidden list or internal and must not appear among them.
  for (const ui::BrowseColumn& c : specs[0].columns) shown << c.field;
  EXPECT_FALSE(shown.contains("idtd") || shown.contains("krn") || shown.contains("dkd"));
  auto q10 = DbfTable::open(s.ws.file("q10.dbf"), OpenMode::ReadOnly);
  EXPECT_EQ(q10->recordCount(), 2u);
  // Record numbers start at 1, so 2 is the last record, the total. The text is trimmed because a
  // character field is padded to its width.
  EXPECT_EQ(q10->read(2).text(q10->fieldIndex("korg")).trimmed(), "Всего по бюджету");
  // Both report forms print the card one sheet wide.
  for (const char* form : {"kart", "kart2"}) {
    report::RenderOptions opt;
    // The form takes its heading from the variable zag, here the same title that the browse shows.
    opt.vars[QStringLiteral("zag")] = specs[0].title;
    const report::PrintResult r = report::printToPdf(
        report::loadForm(report::findForm(QStringLiteral(ORVE_LEDGER_FORMS), QString::fromLatin1(form))), *q10, opt,
        s.ws.file(QString::fromLatin1(form) + ".pdf"));
    EXPECT_TRUE(r.printed) << form;
    EXPECT_EQ(r.rows, 2) << form;
    EXPECT_EQ(r.columnPages, 1) << form;
  }
}

}  // namespace
}  // namespace orve::books
