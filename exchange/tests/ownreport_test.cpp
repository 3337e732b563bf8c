// The own budget's monthly report: the ledger's values by report code, the scheme filled from
// them, the control formulas, the browse `fot` and the storing of `ispol\f50<mm>.dbf`.
#include "exchange/ownreport.h"

#include <QApplication>
#include <QLineEdit>
#include <QDir>
#include <QSet>
#include <QTimer>
#include <csignal>
#include <map>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "books/ledger/ledger.h"
#include "exchange/formotra.h"
#include "exchange/formvars.h"
#include "exchange/tests/fixture.h"
#include "output/printer.h"
#include "platform/ui/browse.h"
#include "platform/ui/events.h"
#include "platform/ui/mainwindow.h"
#include "refdata/classifiers.h"
#include "statement/posting.h"

namespace orve::exchange {
namespace {

using test::dec;
using test::Row;

// Builds a row of kind "1" with only the balance filled; both turnovers stay empty, so a revenue
// value in these tests can come from `ost2` alone.
LedgerLine rev(const char* bk, const char* ost2) { return {"1", QString::fromLatin1(bk), dec(ost2), {}, {}}; }
// The debit turnover comes before the credit one. A test that swaps the last two arguments flips
// the sign of the expected value.
LedgerLine turn(const char* vo, const char* bk, const char* ost2, const char* debg, const char* kreg) {
  return {QString::fromLatin1(vo), QString::fromLatin1(bk), dec(ost2), dec(debg), dec(kreg)};
}
// A scheme line with only its number, kind and code, which is what `fillRows` needs here to look a
// value up. `kod` goes through UTF-8, so a Cyrillic code would survive.
Line line(int u, const char* vo, const char* kod) {
  Line l;
  l.u = u;
  l.vo = QString::fromLatin1(vo);
  l.kod = QString::fromUtf8(kod);
  return l;
}

// Revenue is shown with the sign of the balance reversed and then divided by the unit. Codes are
// first merged with the programme digits zeroed, then rounded, and the upper levels add up the
// rounded values.
TEST(OwnReportValues, RevenueInThousandsRoundedOnceAndRolledUp) {
  struct Case {
    const char* ost2;
    // -1499.50 must give 1: rounding to whole roubles first would make 1500 and then 2. The pair
    // -1500.00 and 1500.00 gives 2 and -2, so halves go away from zero on both sides.
    int value;
  } cases[] = {{"-1499.50", 1}, {"-1500.00", 2}, {"1500.00", -2}, {"-499.99", 0}};
  for (const Case& c : cases)
    EXPECT_EQ(ledgerValues({rev("1 01 02010 01 1000 110 ", c.ost2)}, {}, 1000).of("1", "000 1 01 02010 01 0000 110"),
              Decimal::fromInt(c.value))
        << c.ost2;
  // Codes differing only in the programme: one code, rounded from the sum; its roll-ups.
  const LedgerValues v = ledgerValues({rev("1 01 02010 01 1000 110 ", "-600.00"), rev("1 01 02010 01 2000 110", "-600.00"),
                                       rev("1 05 01011 01 0000 110", "-400.00"), rev("1 05 02010 02 0000 110", "-400.00"),
                                       rev("1 05 04010 02 0000 110", "-400.00"), rev("Всего", "-90000.00")},
                                      {}, 1000);
  // The two programmes add up to 1200.00, which rounds to 1. Rounded separately they would be 1
  // and 1, and the sum 2.
  for (const char* code : {"000 1 01 02010 01 0000 110", "000 1 01 02000 00 0000 000", "000 1 01 00000 00 0000 000"})
    EXPECT_EQ(v.of("1", code), Decimal::fromInt(1)) << code;
  // 1 from the income code plus 0 from the three small ones. Rounding the raw total of 2400.00
  // would give 2, and counting "Всего" would add another 90.
  EXPECT_EQ(v.of("1", "000 1 00 00000 00 0000 000"), Decimal::fromInt(1));  // "Всего" left out
  // Three codes of 0.4 each: each 0, their subgroup the sum of the rounded values, 0 (not 1).
  EXPECT_EQ(v.of("1", "000 1 05 01011 01 0000 110"), Decimal());
  // The fallback of 99 tells a stored zero from a missing key: the roll-up has to be present with
  // the value 0, not merely absent.
  EXPECT_EQ(v.revenue[2].value("000 1 05 00000 00 0000 000", dec("99")), Decimal());
  EXPECT_EQ(v.of("2", "000 1 01 02010 01 0000 110"), Decimal());  // another kind of row
}

// Expenses take debit less credit turnover, rounded per subsection and then added up per section.
// Sources start from the same difference, but the kind of the operation, the last three digits of
// the code, decides the sign and whether the balance takes part.
TEST(OwnReportValues, ExpensesAndSources) {
  const LedgerValues e = ledgerValues({turn("2", "0104 0110000000 244 ", "0", "2600.00", "1000.00"),
                                       turn("2", "0113 9900000000 852", "0", "1600.00", "0"), turn("2", "0203 1", "0", "100", "0")},
                                      {}, 1000);
  // 2600.00 less 1000.00 is 1600.00, so 2 in thousands. The text after the first four characters
  // of the code plays no part in the subsection.
  EXPECT_EQ(e.of("2", "0104"), Decimal::fromInt(2));  // 1.6
  EXPECT_EQ(e.of("2", "0113"), Decimal::fromInt(2));  // 1.6
  EXPECT_EQ(e.of("2", "0100"), Decimal::fromInt(4));  // the rounded subsections, not 3.2 rounded
  // The code "0203 1" holds only 100.00, which is 0.1 of a thousand and rounds to nothing.
  EXPECT_EQ(e.of("2", "0200"), Decimal());
  // Kinds: "k" shows -R in its own row, "o" adds the balance, a missing operation has neither.
  const OperationKinds kinds{{"510", "k"}, {"610", "o"}};
  // With the unit 1 nothing is rounded away. For 510 the balance of 9999 is ignored and 3000 turns
  // into -3000; for 610 it is 1000 + 0 - 500 = 500; for 999 the balance of 700 is ignored and 100
  // stays.
  const LedgerValues s = ledgerValues({turn("3", "01 05 02 01 05 0000 510", "9999", "3000", "0"),
                                       turn("3", "01 05 02 01 05 0000 610", "1000", "0", "500"),
                                       turn("3", "01 05 02 01 05 0000 999", "700", "100", "0")},
                                      kinds, 1);
  // The rows ending in 000 take the negated sum of the values before the "k" sign is applied:
  // -(3000 + 500 + 100) = -3600. Adding up the shown values would give -2400. The rows ending in
  // 500, 510 and 600 keep the sign of their own operations.
  struct Case {
    const char* code;
    int value;
  } cases[] = {{"000 01 05 02 01 05 0000 510", -3000}, {"000 01 05 02 01 05 0000 610", 500}, {"000 01 05 02 01 05 0000 999", 100},
               {"000 01 05 00 00 00 0000 000", -3600}, {"000 01 05 00 00 00 0000 500", -3000}, {"000 01 05 00 00 00 0000 600", 500},
               {"000 01 00 00 00 00 0000 510", -3000}, {"000 01 00 00 00 00 0000 000", -3600}};
  for (const Case& c : cases) EXPECT_EQ(s.of("3", c.code), Decimal::fromInt(c.value)) << c.code;
  // The column by kind of budget.
  for (int vvvbud : {1, 2}) {
    // The code is given with a trailing blank and must still be found. The second line has a code
    // the ledger does not know, so its amounts stay empty.
    const std::vector<OwnRow> rows = fillRows({line(1, "3", "000 01 05 02 01 05 0000 610 "), line(2, "1", "x")}, s, vvvbud);
    // Kind of budget 2 puts the value into `fm`, kind 1 into `fc`; `fk` gets it in both cases, so
    // a filled row has `fk` equal to the sum of the two.
    EXPECT_EQ(rows[0].fm, vvvbud == 2 ? dec("500") : Decimal());
    EXPECT_EQ(rows[0].fc, vvvbud == 2 ? Decimal() : dec("500"));
    EXPECT_EQ(rows[0].fk, dec("500"));
    EXPECT_FALSE(rows[1].any());
  }
}

// Each case runs a few terms over the same five rows and looks at one of them. A term adds row `u`
// into row `nf` at level `uf`; the column, sign, exclusion mark and form narrow or turn that
// addition.
TEST(OwnReportFormulas, LevelsColumnsSignsAndShownValues) {
  // The amounts stand in the order `fk`, `fc`, `fm`. The rows 10 and 20 start empty, so what they
  // show afterwards comes from the terms alone.
  auto rowsOf = [] {
    std::vector<OwnRow> r(5);
    r[0] = {1, "1", "", "", dec("15"), dec("10"), dec("5")};
    r[1] = {2, "1", "", "", dec("4"), dec("4"), {}};
    r[2] = {3, "1", "", "", dec("7"), dec("7"), {}};  // a ledger value and a level-1 result
    r[3] = {10, "9", "", "", {}, {}, {}};
    r[4] = {20, "9", "", "", {}, {}, {}};
    return r;
  };
  // The defaults describe a plain term of form 50: added, not excluded. An empty `gr` means the
  // three columns together, as the case "all columns" shows.
  auto t = [](int uf, int nf, int u, const char* gr, const char* zn = "", const char* isk = "", const char* form = "50") {
    return Term{QString::fromLatin1(form), uf, nf, u, QString::fromLatin1(gr), QString::fromLatin1(zn), QString::fromLatin1(isk), {}};
  };
  struct Case {
    const char* what;
    std::vector<Term> terms;
    // An index into the vector, not a row number: 3 is the row with `u` 10, and 2 the row with `u`
    // 3.
    int row;  // index of the row looked at
    const char *fk, *fc, *fm;
  };
  // "levels ascending" lists level 2 first on purpose: taken in list order, row 20 would still be
  // empty when row 10 reads it. "source is its result" must leave 15, not double it to 30. In the
  // last two cases row 3 has 7 of its own and a term that brings 10; it shows 7, and row 10
  // receives 7 as well, not 10 or 17.
  const std::vector<Case> cases = {
      {"fc in lower case", {t(1, 10, 1, "fc")}, 3, "0", "10", "0"},
      {"all columns", {t(1, 10, 1, "")}, 3, "15", "10", "5"},
      {"subtracted", {t(1, 10, 1, "FC"), t(1, 10, 2, "fc", "-")}, 3, "0", "6", "0"},
      {"excluded", {t(1, 10, 1, "FC", "", "*")}, 3, "0", "0", "0"},
      {"form 51", {t(1, 10, 1, "FC", "", "", "51")}, 3, "0", "0", "0"},
      {"source is its result", {t(1, 1, 1, "")}, 0, "15", "10", "5"},
      {"levels ascending", {t(2, 10, 20, "FC"), t(1, 20, 1, "FC")}, 3, "0", "10", "0"},
      {"a ledger value shown", {t(1, 3, 1, "FC")}, 2, "7", "7", "0"},
      {"its value entered once", {t(1, 3, 1, "FC"), t(2, 10, 3, "FC")}, 3, "0", "7", "0"},
  };
  // `applyFormulas` changes the rows in place, so each case starts from a fresh set.
  for (const Case& c : cases) {
    std::vector<OwnRow> r = rowsOf();
    applyFormulas(r, c.terms);
    // When a term names one column, `fk` is not recomputed from it: in the first case `fc` is 10
    // while `fk` stays 0.
    const OwnRow& x = r[size_t(c.row)];
    EXPECT_EQ(x.fk, dec(c.fk)) << c.what;
    EXPECT_EQ(x.fc, dec(c.fc)) << c.what;
    EXPECT_EQ(x.fm, dec(c.fm)) << c.what;
  }
}

// The report of a ledger computed from generated postings ties to the postings themselves,
// summed here in integer kopecks: expense subsections by debit-side less credit-side code,
// revenue codes by credit-side less debit-side code over all programmes, up to the report date.
TEST(OwnReportTie, ValuesTieToThePostings) {
  // Postings are generated and totalled independently in integers, then the real ledger run and
  // `ledgerValues` must arrive at the same figures.
  orve::test::TempDir dir;
  QDir(dir.path()).mkpath(QStringLiteral("ispol"));
  const char* accounts[] = {"120511000", "120521000", "140110000", "130405000", "121002000", "130305000"};
  {
    // The postings carry this `nrs` and `nomb` pair, so the three places have to be changed
    // together.
    auto org = DbfTable::create(dir.file("bsporg1.dbf"), refdata::findClassifier(QStringLiteral("bsporg1"))->fields);
    DbfRecord o = org->blank();
    o.set(QStringLiteral("nrs"), QStringLiteral("40204810000000000001"));
    o.set(QStringLiteral("nomb"), QStringLiteral("001"));
    org->append(o);
    auto pbch = DbfTable::create(dir.file("pbch.dbf"), refdata::findClassifier(QStringLiteral("pbch"))->fields);
    // The accounts that the postings draw from are entered in the chart here, so that no posting
    // refers to an account the chart lacks.
    for (const char* b : accounts) {
      DbfRecord r = pbch->blank();
      r.set(QStringLiteral("bch"), QString::fromLatin1(b));
      r.set(QStringLiteral("rasdel"), QStringLiteral("1"));
      pbch->append(r);
    }
  }
  const char* sections[] = {"0104", "0113", "0409", "0502", "0701", "0801"};
  // Kept in kopecks so that the expected sums never pass through the decimal arithmetic under
  // test.
  std::map<QString, int64_t> expense, revenue;  // kopecks by subsection and by report code
  {
    // The handle lives in this inner block only, so the table is finished with before the ledger
    // run reads the folder.
    auto td = DbfTable::create(dir.file("td01.dbf"), statement::td01Fields());
    // A fixed seed with plain remainders gives the same postings on each run, so a failure can be
    // repeated. Adding or moving a call of `rng` changes the whole data set.
    std::mt19937 rng(7);
    DbfRecord r = td->blank();
    for (int i = 0; i < 20000; ++i) {
      // The dates run from 1 January to 29 May 2024, so a good part of them lies after the report
      // date and must not reach the ledger's figures.
      const QDate dv = QDate(2024, 1, 1).addDays(int(rng() % 150));
      // From -5000.00 to 14999.99 roubles: negative postings are included, since corrections have
      // to lower the totals.
      const int64_t kop = int64_t(rng() % 2000000) - 500000;
      r.set(QStringLiteral("dv"), dv);
      r.set(QStringLiteral("nd"), QString::fromLatin1(accounts[rng() % 6]));
      r.set(QStringLiteral("nk"), QString::fromLatin1(accounts[rng() % 6]));
      r.set(QStringLiteral("sumst"), Decimal::fromInt(kop, 2));
      r.set(QStringLiteral("nrs"), QStringLiteral("40204810000000000001"));
      r.set(QStringLiteral("nomb"), QStringLiteral("001"));
      r.set(QStringLiteral("rk"), QStringLiteral("802"));
      r.set(QStringLiteral("rk1"), QStringLiteral("802"));
      // The same date as `p.kdr` below; the two have to move together, or the expected sums cover
      // another period than the ledger.
      const bool counted = dv <= QDate(2024, 3, 31);
      // The two sides of a posting get their analytics independently. The debit fields have plain
      // names, the credit ones the same names with "1" appended.
      for (const QString& side : {QString(), QStringLiteral("1")}) {
        const int sign = side.isEmpty() ? 1 : -1;  // debit +, credit -
        // The record is reused for each posting, so the codes of the previous one have to be
        // wiped; otherwise a side could carry both a revenue and an expense code, or keep one in
        // the case that sets none.
        for (const char* f : {"rasdd", "rasdr", "cst", "cstv", "st"}) r.set(QLatin1String(f) + side, QString());
        switch (rng() % 3) {
          case 0: {
            const int article = int(rng() % 4), programme = int(rng() % 3);
            // Twenty digits without blanks. Article 2 with programme 0 gives 18210102012010001110,
            // which the report must show as 000 1 01 02012 01 0000 110: the first three digits and
            // the programme become zeros.
            r.set(QStringLiteral("rasdd") + side,
                  QStringLiteral("1821010201") + QString::number(article) + QStringLiteral("01000") + QString::number(programme + 1) +
                      QStringLiteral("110"));
            // Subtracting the signed amount makes revenue credit less debit, the opposite of the
            // expenses below.
            if (counted) revenue[QStringLiteral("000 1 01 0201%1 01 0000 110").arg(article)] -= sign * kop;
            break;
          }
          case 1: {
            const QString ss = QString::fromLatin1(sections[rng() % 6]);
            r.set(QStringLiteral("rasdr") + side, ss);
            // Up to fifty different values under one subsection, so the report has to add them up
            // before it rounds.
            r.set(QStringLiteral("cst") + side, QStringLiteral("01101%1").arg(int(rng() % 50), 5, 10, QLatin1Char('0')));
            r.set(QStringLiteral("cstv") + side, QStringLiteral("244"));
            r.set(QStringLiteral("st") + side, QStringLiteral("226"));
            if (counted) expense[ss] += sign * kop;
            break;
          }
          default: break;
        }
      }
      td->append(r);
    }
  }
  // The month "03" also names the ledger file that is read back below, and `kdr` is the last day
  // counted.
  books::ledger::Params p;
  p.folder = dir.path();
  p.m2 = p.grmes = QStringLiteral("03");
  p.year = 2024;
  p.kdr = QDate(2024, 3, 31);
  p.kos00x = books::ledger::defaultKos00x();
  ui::ScriptedInteraction quiet;
  ui::ScopedInteraction scope(quiet);
  // A stop here, because the comparison below is meaningless without a written ledger.
  ASSERT_TRUE(books::ledger::run(p, false).written);
  // Whole roubles, and no kinds of operation, as the generated postings carry no sources.
  const LedgerValues v = ledgerValues(readLedger(books::ledger::ledgerPath(dir.path(), QStringLiteral("03"))), {}, 1);
  // Whole roubles from kopecks, halves away from zero.
  auto roubles = [](int64_t kop) { return Decimal::fromInt(kop < 0 ? -((-kop + 50) / 100) : (kop + 50) / 100); };
  std::map<QString, Decimal> bySection;
  for (const auto& [ss, kop] : expense) {
    EXPECT_EQ(v.of("2", ss), roubles(kop)) << ss.toStdString();
    // Sections are expected as sums of the already rounded subsections, so 0104 and 0113 are
    // rounded first and then added into 0100.
    bySection[ss.left(2) + QStringLiteral("00")] += roubles(kop);
  }
  for (const auto& [s, sum] : bySection) EXPECT_EQ(v.of("2", s), sum) << s.toStdString();
  // Guards the loop below: with an empty or shorter map it would pass without comparing the four
  // articles.
  ASSERT_EQ(revenue.size(), 4u);
  for (const auto& [code, kop] : revenue) EXPECT_EQ(v.of("1", code), roubles(kop)) << code.toStdString();
}

// `c_m` and `u2` belong to the scheme only; the browse must not show them.
const std::vector<DbfField> kScheme = {DbfField::N("u", 6), DbfField::C("vo", 1), DbfField::C("kod", 27), DbfField::C("im", 60),
                                       DbfField::C("c_m", 1), DbfField::N("u2", 1)};
const std::vector<DbfField> kFormulas = {DbfField::C("isk", 1), DbfField::C("f5051", 2), DbfField::N("uf", 2), DbfField::N("nf", 6),
                                         DbfField::N("u", 6), DbfField::C("gr", 2), DbfField::C("zn", 1)};

// Lines of a report file: u|vo|kod|fk|fc|fm, with the plan columns when not zero.
QStringList reportOf(const QString& path) {
  QStringList out;
  auto t = DbfTable::open(path, OpenMode::ReadOnly);
  t->scan([&](const DbfRecord& r) {
    // Rows marked deleted are passed over, so a deleted row and one that was never stored look the
    // same here.
    if (r.deleted()) return true;
    QString s = r.get(QStringLiteral("u")).number().toString() + QLatin1Char('|') + rtrim(r.get(QStringLiteral("kod")).text());
    for (const char* f : {"fk", "fc", "fm"}) s += QLatin1Char('|') + r.get(QLatin1String(f)).number().toString(0);
    // No plan amounts are expected in these reports; a stray one lengthens its line and breaks the
    // comparison.
    for (const char* f : {"gk", "gc", "gm", "tk", "tc", "tm"})
      if (!r.get(QLatin1String(f)).number().isZero()) s += QStringLiteral("|plan");
    out << s;
    return true;
  });
  return out;
}

// An installation for March 2024 with a scheme, formulas and a small ledger, plus a timer that
// plays the user. `ownReport` comes back only when its browse has ended, so the test cannot act on
// the window after the call and does so from the timer.
struct Own : test::Installation {
  ui::MainWindow main;
  QTimer poll;
  QStringList titles, columns;
  int opened = -1;  // the row the browse opened on
  QString printForm;  // the report form of the print button while the browse is open
  std::function<void(ui::BrowseWindow&)> work;  // what the user does in the browse
  // Set at the first browse served. A test that runs the command again and expects another browse
  // has to clear it first, or nobody ends the window.
  bool done = false;
  Own() : Installation(2024, 3) {
    main.show();
    // The month has to agree with `kg03.dbf` laid below and with the name in `target()`.
    m2 = QStringLiteral("03");
    fcont = shell::puth.get() + QStringLiteral("contfint.dbf");
    shell::rub = 1000;
    shell::vvvbrw = 1;
    shell::rdv = QDate(2024, 4, 1);
    // Row 20 and the rows 40 and 60 are roll-ups without ledger lines of their own. The balance
    // row comes last, at index 6, and gets its amount from the formulas only.
    test::layTable(file("tsp3n.dbf"), kScheme,
                   {{{"u", 10}, {"vo", "1"}, {"kod", "000 1 01 02010 01 0000 110"}, {"im", "НДФЛ"}},
                    {{"u", 20}, {"vo", "1"}, {"kod", "000 1 00 00000 00 0000 000"}, {"im", "Налоговые доходы"}, {"u2", 1}},
                    {{"u", 30}, {"vo", "2"}, {"kod", "0104"}, {"im", "Правительство"}},
                    {{"u", 40}, {"vo", "2"}, {"kod", "0100"}, {"im", "Общегосударственные вопросы"}},
                    {{"u", 50}, {"vo", "3"}, {"kod", "000 01 05 02 01 05 0000 510"}, {"im", "Увеличение остатков"}},
                    {{"u", 60}, {"vo", "3"}, {"kod", "000 01 00 00 00 00 0000 000"}, {"im", "Источники"}},
                    {{"u", 90000}, {"vo", "9"}, {"kod", ""}, {"im", "Баланс"}}});
    // Balance = row 20 + row 50 - row 40, that is 2600 - 500 - 1400 = 700 in thousands.
    test::layTable(file("contfint.dbf"), kFormulas,
                   {{{"f5051", "50"}, {"uf", 1}, {"nf", 90000}, {"u", 20}},
                    {{"f5051", "50"}, {"uf", 1}, {"nf", 90000}, {"u", 50}},
                    {{"f5051", "50"}, {"uf", 1}, {"nf", 90000}, {"u", 40}, {"zn", "-"}}});
    replaceRows(QStringLiteral("tspgs"), {{{"vop", "510"}, {"vo", "k"}}});
    // The "Всего" line would spoil the revenue if it were counted: 2600 would grow by 9000.
    std::vector<Row> kg = {{{"vo", "1"}, {"bk", "1 01 02010 01 1000 110"}, {"ost2", dec("-2600000.00")}},
                           {{"vo", "1"}, {"bk", "Всего"}, {"ost2", dec("-9000000.00")}},
                           {{"vo", "2"}, {"bk", "0104 0110000000 244"}, {"debg", dec("1400000.00")}},
                           {{"vo", "3"}, {"bk", "01 05 02 01 05 0000 510"}, {"debg", dec("500000.00")}}};
    test::layTable(file("ispol/kg03.dbf"), books::ledger::ledgerFields(), kg);
    QObject::connect(&poll, &QTimer::timeout, &main, [this] {
      auto* w = main.findChild<ui::BrowseWindow*>(QStringLiteral("fot"));
      // Ticks before the window opens or after it has been served do nothing.
      if (!w || !w->isOpened() || w->ended() || done) return;
      // Set before `work` runs, because `work` may process events itself, and a tick arriving then
      // would serve the same window a second time.
      done = true;
      titles << w->title();
      // Read before `work`, which may move the current row.
      opened = w->currentRow();
      printForm = shell::rbasa.get() + QLatin1Char('|') + shell::zag.get();
      for (int c = 0; c < w->model().columnCount(); ++c)
        columns << w->model().column(c).field + QLatin1Char(' ') + w->model().column(c).picture;
      // Without an action the browse is left by Esc, which stores nothing.
      if (work) work(*w);
      else ui::pressKey(&w->view(), Qt::Key_Escape);
    });
    poll.start(10);
  }
  QString target() const { return file(QStringLiteral("ispol/f5003.dbf")); }
};

// The whole path: computed, shown on the balance row, an amount corrected and a row marked
// deleted through the keys, stored on Yes in the scheme's order.
TEST(OwnReport, ComputedShownCorrectedAndStored) {
  Own o;
  o.work = [](ui::BrowseWindow& w) {
    // Index 2 is the row with `u` 30, code 0104, whose `fc` was computed as 1400.
    const QModelIndex at = w.model().index(2, w.model().columnOfField(QStringLiteral("fc")));
    w.view().setCurrentIndex(at);
    w.view().edit(at);
    auto* editor = qobject_cast<QLineEdit*>(w.view().indexWidget(at));
    ASSERT_NE(editor, nullptr);
    editor->setText(QStringLiteral("1500"));
    // Return commits the typed amount; events are then processed so that the editor is finished
    // with before the current row moves.
    ui::pressKey(editor, Qt::Key_Return);
    QApplication::processEvents();
    w.setCurrent(0);
    // Ctrl+T marks the first row deleted, Ctrl+W leaves the browse and leads to the question about
    // storing.
    ui::pressKey(&w.view(), Qt::Key_T, Qt::ControlModifier);
    ui::pressKey(&w.view(), Qt::Key_W, Qt::ControlModifier);
  };
  // The first answer starts the calculation, the second stores the report; they are used up in the
  // order of the questions.
  o.ui.answer(ui::Answer::Yes).answer(ui::Answer::Yes);
  ownReport();
  ASSERT_EQ(o.titles, QStringList{"Исполнение бюджета на 01/04/2024 г."});
  EXPECT_EQ(o.opened, 6);  // the balance row
  EXPECT_EQ(o.printForm, QStringLiteral("oaothet|Исполнение бюджета на 01/04/2024 г."));
  QStringList printed;
  for (const auto& c : output::ReportPrinter::load(QStringLiteral("oaothet")).columns) printed << c.value;
  EXPECT_EQ(printed, (QStringList{"u", "kod", "im", "fk", "fc", "fm"}));
  EXPECT_TRUE(o.columns.contains("fc 99 999 999 999"));
  // The plan column is shown, but without a picture, unlike the amounts of execution.
  EXPECT_TRUE(o.columns.contains("gk "));
  EXPECT_FALSE(o.columns.filter("c_m").size() || o.columns.filter("u2").size());
  const auto asked = o.ui.questions();
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0].text, QStringLiteral("Расчёт месячного отчёта выполняется на основании данных ГЛАВНОЙ КНИГИ. "));
  EXPECT_EQ(asked[0].title, QStringLiteral("Продолжить расчёт?"));
  EXPECT_EQ(asked[0].preselected, ui::Answer::No);
  EXPECT_EQ(asked[1].text, QStringLiteral("Сохранить отчёт об исполнении бюджета на сервере?"));
  EXPECT_EQ(asked[1].title, QStringLiteral("Запись ") + o.target());
  EXPECT_EQ(asked[1].preselected, ui::Answer::No);
  // 2600 revenue, 1400 expenses, -500 sources ("k"): the balance 700; row 10 deleted, row 30 corrected.
  EXPECT_EQ(reportOf(o.target()), (QStringList{"20|000 1 00 00000 00 0000 000|2600|2600|0", "30|0104|1400|1500|0",
                                               "40|0100|1400|1400|0", "50|000 01 05 02 01 05 0000 510|-500|-500|0",
                                               "60|000 01 00 00 00 00 0000 000|-500|-500|0", "90000||700|700|0"}));
}

// No to the first question computes nothing; a missing ledger, scheme or formula table is named;
// a cancelled reading of the ledger ends the command.
TEST(OwnReport, RefusedOrMissingFiles) {
  Own o;
  o.ui.answer(ui::Answer::No);
  ownReport();
  EXPECT_TRUE(o.titles.isEmpty());
  // The working table at the station is the sign that a calculation began, so it must not exist
  // after a refusal.
  EXPECT_FALSE(QFile::exists(o.station("qf50.dbf")));
  // The files are taken away one at a time and put back, so each message can only be about the
  // file named in that round. The question comes first and needs its Yes each time.
  for (const QString& name : {QStringLiteral("ispol/kg03.dbf"), QStringLiteral("tsp3n.dbf"), QStringLiteral("contfint.dbf")}) {
    const QString path = o.file(name);
    ASSERT_TRUE(QFile::rename(path, path + ".away"));
    o.ui.answer(ui::Answer::Yes);
    ownReport();
    EXPECT_EQ(o.ui.last().text, QStringLiteral("Нет файла ") + path);
    EXPECT_EQ(o.ui.last().title, QStringLiteral("Возврат"));
    EXPECT_TRUE(o.titles.isEmpty());
    ASSERT_TRUE(QFile::rename(path + ".away", path));
  }
  // A large ledger is read under a progress window; its cancel computes nothing.
  std::vector<Row> many(20000, Row{{"vo", "2"}, {"bk", "0104 1"}, {"debg", dec("1.00")}});
  QFile::remove(o.file("ispol/kg03.dbf"));
  test::layTable(o.file("ispol/kg03.dbf"), books::ledger::ledgerFields(), many);
  // The cancel comes at the first step, while the ledger is still being read.
  o.ui.answer(ui::Answer::Yes).cancelProgressAtStep(1);
  ownReport();
  EXPECT_TRUE(o.titles.isEmpty());
  EXPECT_FALSE(QFile::exists(o.station("qf50.dbf")));
}

// Esc in the browse, No to the storing and a file held by another workstation each leave an
// earlier report as it was; the first row is current when the balance is zero.
TEST(OwnReport, EarlierReportKeptUnlessStored) {
  Own o;
  // A layout and a value unlike the real report's, so that any rewriting shows in the bytes.
  test::layTable(o.target(), {DbfField::N("u", 6), DbfField::N("fc", 16, 2)}, {{{"u", 1}, {"fc", dec("5")}}});
  const QByteArray before = orve::test::readFile(o.target());
  o.ui.answer(ui::Answer::Yes);
  ownReport();  // Esc
  // Esc skips the question about storing, so only the one about the calculation was asked.
  EXPECT_EQ(o.ui.questions().size(), 1u);
  // Lets the timer serve the next browse; left set, the window would stay open and the command
  // would never return.
  o.done = false;
  o.work = [](ui::BrowseWindow& w) { ui::pressKey(&w.view(), Qt::Key_W, Qt::ControlModifier); };
  o.ui.answer(ui::Answer::Yes).answer(ui::Answer::No);
  ownReport();
  EXPECT_EQ(orve::test::readFile(o.target()), before);
  // Held open by another process.
  int ready[2], go[2];
  // One pipe tells the parent that the file is open, the other tells the child when to let go of
  // it.
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(go), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    // Even a shared opening in another process is enough to make the storing give up.
    auto t = DbfTable::open(o.target(), OpenMode::Shared);
    char c = 1;
    if (write(ready[1], &c, 1) != 1 || read(go[0], &c, 1) != 1) _exit(1);
    // `_exit` ends the child at once, without running the rest of the test or the destructors of
    // objects copied from the parent.
    _exit(0);
  }
  char c = 0;
  // Waits until the child really has the file open; otherwise the storing could get there first
  // and succeed.
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  o.done = false;
  o.ui.answer(ui::Answer::Yes).answer(ui::Answer::Yes);
  ownReport();
  EXPECT_EQ(o.ui.last().text, QStringLiteral("Файл занят. Повторите попытку."));
  // Released only after the message has been checked.
  EXPECT_EQ(write(go[1], &c, 1), 1);
  waitpid(pid, nullptr, 0);
  for (int fd : {ready[0], ready[1], go[0], go[1]}) close(fd);
  EXPECT_EQ(orve::test::readFile(o.target()), before);
  // Without revenue the balance row is zero: the browse opens on the first row.
  {
    // With the ledger lines marked deleted nothing is left to compute, so the formulas give 0 for
    // the balance.
    auto t = DbfTable::open(o.file("ispol/kg03.dbf"), OpenMode::Exclusive);
    for (uint32_t i = 1; i <= t->recordCount(); ++i) t->setDeleted(i, true);
  }
  o.done = false;
  // Back to the default Esc: only the row the browse opened on matters here.
  o.work = nullptr;
  o.ui.answer(ui::Answer::Yes);
  ownReport();
  EXPECT_EQ(o.opened, 0);
}

// With the template `ispol\f50.dbf` the report is stored in its layout, read back by python3-dbfread.
TEST(OwnReport, StoredInTheTemplateLayout) {
  Own o;
  // Differs from the usual layout in several ways: a shorter `u`, no `fk`, no plan columns, and
  // `im` of 40 instead of 60 characters.
  test::layTable(o.file("ispol/f50.dbf"), {DbfField::N("u", 5), DbfField::C("vo", 1), DbfField::C("kod", 27), DbfField::N("fc", 18, 2),
                                           DbfField::N("fm", 18, 2), DbfField::C("im", 40)},
                 {});
  o.work = [](ui::BrowseWindow& w) { ui::pressKey(&w.view(), Qt::Key_W, Qt::ControlModifier); };
  o.ui.answer(ui::Answer::Yes).answer(ui::Answer::Yes);
  ownReport();
  // The browse already follows the template, down to the capital letters of the names; the picture
  // of amounts stays.
  EXPECT_EQ(o.columns, (QStringList{"U ", "VO ", "KOD ", "FC 99 999 999 999", "FM 99 999 999 999", "IM "}));
  // A reader independent of this program checks the header, the order of the rows and that the
  // Cyrillic names are stored in cp1251.
  const auto r = orve::test::runPython(QStringLiteral("import sys, dbfread\n"
                                                      "t = dbfread.DBF(sys.argv[1], encoding='cp1251')\n"
                                                      "print(';'.join('%s %s %d' % (f.name, f.type, f.length) for f in t.fields))\n"
                                                      "print(';'.join('%d %s %s' % (x['U'], x['FC'], x['IM']) for x in t))\n"),
                                       {o.target()});
  EXPECT_EQ(r.out.trimmed().split(QLatin1Char('\n')),
            (QStringList{"U N 5;VO C 1;KOD C 27;FC N 18;FM N 18;IM C 40",
                         "10 2600.0 НДФЛ;20 2600.0 Налоговые доходы;30 1400.0 Правительство;40 1400.0 Общегосударственные вопросы;"
                         "50 -500.0 Увеличение остатков;60 -500.0 Источники;90000 700.0 Баланс"}));
}

// Two workstations store at once: the file is one of the two reports, whole. A writer killed
// at any moment leaves the earlier report or its whole new one.
TEST(OwnReportStoring, TwoWorkstationsAndAKilledOne) {
  orve::test::TempDir dir;
  const QString path = dir.file("f5003.dbf");
  const std::vector<DbfField> fields = {DbfField::N("u", 6), DbfField::N("fc", 16, 2)};
  // The same value in each row makes a report recognisable: a mixture of two would show two
  // values, a cut one a wrong number of rows.
  auto report = [&](int n, int value) {
    storeReport(path, fields, [&](DbfTable& t) {
      for (int i = 0; i < n; ++i) {
        DbfRecord r = t.blank();
        r.set(QStringLiteral("u"), Decimal::fromInt(i));
        r.set(QStringLiteral("fc"), Decimal::fromInt(value));
        t.append(r);
      }
    });
  };
  // Gives the number of rows and the distinct values, such as "10x1" for ten rows of 1.
  auto shape = [&] {
    QSet<QString> values;
    int n = 0;
    auto t = DbfTable::open(path, OpenMode::ReadOnly);
    t->scan([&](const DbfRecord& r) {
      ++n;
      values.insert(r.get(QStringLiteral("fc")).number().toString(0));
      return true;
    });
    return QString::number(n) + QLatin1Char('x') + QStringList(values.values()).join(QLatin1Char(','));
  };
  report(10, 1);
  // Each workstation stores its report twenty times, trying again while the other holds the file.
  std::vector<pid_t> pids;
  // Both children are started before either is waited for, so their storings overlap. They write
  // 4000 rows of 2 and 6000 rows of 3.
  for (int me : {2, 3}) {
    const pid_t pid = fork();
    if (pid == 0) {
      for (int round = 0; round < 20; ++round) {
        try {
          // A held file is an expected outcome: the child pauses for a millisecond and goes on
          // with the next round.
          report(2000 * me, me);
        } catch (const FileInUse&) {
          usleep(1000);
        } catch (...) {
          // Any other exception becomes exit code 2, which the parent checks; it must not escape
          // into the child's copy of the test runner.
          _exit(2);
        }
      }
      _exit(0);
    }
    pids.push_back(pid);
  }
  for (pid_t pid : pids) {
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
  // Which of the two stored last is left open; only a mixture or a part of a report is wrong.
  EXPECT_TRUE(shape() == "4000x2" || shape() == "6000x3") << shape().toStdString();
  for (int delay : {0, 2, 5, 10}) {
    // Each round starts from the small report again, so the result shows whether the kill came
    // before or after a complete replacement.
    report(10, 1);
    const pid_t pid = fork();
    if (pid == 0) {
      // Never ends by itself; the many rows make it likely that the kill lands in the middle of
      // writing.
      for (;;) report(50000, 7);
    }
    usleep(useconds_t(delay * 1000));
    kill(pid, SIGKILL);
    // The child must be gone before the file is looked at, or it could still be changing.
    waitpid(pid, nullptr, 0);
    const QString s = shape();
    EXPECT_TRUE(s == "10x1" || s == "50000x7") << delay << " " << s.toStdString();
  }
  for (const QString& f : QDir(dir.path()).entryList({QStringLiteral("~*")})) QFile::remove(dir.file(f));
}

}  // namespace
}  // namespace orve::exchange
