// The turnover statement of credits and loans: the examples of both card kinds, the classes of
// principal and interest, exact totals over generated postings, the layouts and choices, the
// missing inputs, and the browse with its tool bar and recalculation driven through the window.
#include <gtest/gtest.h>

#include <QFile>
#include <random>

#include "debtbook/contracts.h"
#include "debtbook/formvars.h"
#include "debtbook/frame.h"
#include "debtbook/kuifd.h"
#include "debtbook/tests/fixture.h"
#include "output/printer.h"
#include "platform/report/printing.h"
#include "platform/engine/container.h"
#include "platform/ui/browse.h"
#include "platform/ui/events.h"
#include "platform/ui/keys.h"
#include "platform/ui/mainwindow.h"
#include "shell/areas.h"
#include "shell/browsekit.h"
#include "shell/brwtoolbar.h"
#include "shell/recalc.h"
#include "shell/state.h"

namespace orve::debtbook::test {
namespace {

// Both ends belong to the period: postings of 1 February and 31 March count.
const QDate kFrom(2016, 2, 1), kTo(2016, 3, 31);

// An installation with the five tables the statements read: account settings (ustdolg), postings
// (td01), opening balances (ved00), organisations (bsporg1) and contracts (dogovor). The tests
// fill them through the helpers, then either compute rows directly or run the program in its
// window.
struct Statement : Installation {
  QString td01, bsporg1, ved00 = ispol(QStringLiteral("ved00.dbf")), dogovor = ispol(QStringLiteral("dogovor.dbf"));
  std::unique_ptr<ui::MainWindow> main;

  // The postings and organisations are found through the database container, while the balances
  // and contracts are recreated empty, so that a test sees only the balances and contracts it
  // adds.
  Statement() {
    auto c = engine::Container::open(db + QStringLiteral("/budget.dbc"), OpenMode::Shared);
    td01 = c->tablePath(QStringLiteral("td01"));
    bsporg1 = c->tablePath(QStringLiteral("bsporg1"));
    QFile::remove(ved00);
    DbfTable::create(ved00, {DbfField::C("vo", 1), DbfField::C("ndnk", 14), DbfField::C("nrs", 20), DbfField::C("nomb", 3),
                             DbfField::N("ost0", 16, 2), DbfField::C("ndog", 14), DbfField::D("ddog"), DbfField::C("pri", 100)});
    QFile::remove(dogovor);
    DbfTable::create(dogovor, debtContractFields());
    // Card kind, document kind, account. Kind "2" with document kind "2" gets an account
    // containing "b", which the window test uses for its extra column.
    settings({{"1", "1", "301010000"}, {"1", "2", "301020000"}, {"2", "1", "120711000"}, {"2", "2", "1207b1000"}});
    org("40101", "Банк", "0101");
    org("40202", "Агро", "0202");
  }
  // The hook holds references to a test's locals, so it is dropped before the browses' areas are
  // closed.
  ~Statement() {
    kuifdOpened() = {};
    shell::WorkAreas::session().closeAll();
  }
  // Rewrites the whole table, so a later call also drops the accounts set by the constructor.
  // Several rows with the same two kinds give a statement several accounts.
  void settings(const std::vector<std::array<const char*, 3>>& rows) {
    const QString path = ispol(QStringLiteral("ustdolg.dbf"));
    QFile::remove(path);
    auto t = DbfTable::create(path, ustdolgFields());
    for (const auto& [k, d, a] : rows) {
      DbfRecord r = t->blank();
      r.set(QStringLiteral("vo"), Value(QStringLiteral("1")));
      r.set(QStringLiteral("rasd"), Value(QString::fromLatin1(k)));
      r.set(QStringLiteral("podrasd"), Value(QString::fromLatin1(d)));
      r.set(QStringLiteral("ndnk"), Value(QString::fromLatin1(a)));
      t->append(r);
    }
  }
  void org(const char* nrs, const char* korg, const char* krn) {
    addOrganisation(bsporg1, QString::fromLatin1(nrs), u8(korg), QString::fromLatin1(krn));
  }
  // Debit account, credit account, organisation's account, contract, posting date and amount, then
  // the note and the document's number. The amount is text, so that it becomes a decimal without
  // passing through floating point.
  struct Posting {
    const char *nd, *nk, *nrs, *ndog;
    QDate dv;
    const char* sumst;
    const char* pri = "";
    const char* nd0 = "";
  };
  // Adds to the postings already there; a second call in a test builds on the first. Contract date
  // and nomb are the same for each posting, so contracts differ here by organisation and number.
  void postings(const std::vector<Posting>& rows) {
    auto t = DbfTable::open(td01, OpenMode::Shared);
    for (const Posting& p : rows) {
      DbfRecord r = t->blank();
      for (const auto& [f, v] : {std::pair{"nd", p.nd}, {"nk", p.nk}, {"nrs", p.nrs}, {"ndog", p.ndog}, {"nd0", p.nd0}})
        r.set(QString::fromLatin1(f), Value(u8(v)));
      r.set(QStringLiteral("pri"), Value(u8(p.pri)));
      r.set(QStringLiteral("nomb"), Value(QStringLiteral("001")));
      r.set(QStringLiteral("ddog"), Value(QDate(2015, 6, 1)));
      r.set(QStringLiteral("dv"), Value(p.dv));
      r.set(QStringLiteral("sumst"), Value(num(p.sumst)));
      r.set(QStringLiteral("edizm"), Value(1));
      t->append(r);
    }
  }
  // Writes kind "3", the one the statements take as opening balances. The account may be written
  // with spaces, as "1 207 11 000", and still has to match the setting 120711000.
  void balance(const char* ndnk, const char* nrs, const char* ndog, const char* ost0, const char* pri = "") {
    auto t = DbfTable::open(ved00, OpenMode::Shared);
    DbfRecord r = t->blank();
    r.set(QStringLiteral("vo"), Value(QStringLiteral("3")));
    r.set(QStringLiteral("ndnk"), Value(QString::fromLatin1(ndnk)));
    r.set(QStringLiteral("nrs"), Value(QString::fromLatin1(nrs)));
    r.set(QStringLiteral("nomb"), Value(QStringLiteral("001")));
    r.set(QStringLiteral("ndog"), Value(u8(ndog)));
    r.set(QStringLiteral("ddog"), Value(QDate(2015, 6, 1)));
    r.set(QStringLiteral("ost0"), Value(num(ost0)));
    r.set(QStringLiteral("pri"), Value(u8(pri)));
    t->append(r);
  }
  // The program's main window, which the browses open in.
  void window() {
    main = std::make_unique<ui::MainWindow>();
    main->resize(1200, 700);
    main->show();
  }
  // The workstation's pairs of accounts of the extract (q23), one pair.
  void accountPair(const char* payments, const char* accruals) {
    auto q23 = DbfTable::create(station(QStringLiteral("q23.dbf")), {DbfField::C("ndnk", 14), DbfField::C("ndnk1", 14)});
    DbfRecord r = q23->blank();
    r.set(QStringLiteral("ndnk"), Value(QString::fromLatin1(payments)));
    r.set(QStringLiteral("ndnk1"), Value(QString::fromLatin1(accruals)));
    q23->append(r);
  }
  // Leaves creditor and contract unchosen; a test that narrows the statement sets those itself.
  static TurnoverInputs inputs(const char* card, const char* doc) {
    TurnoverInputs in;
    in.cardKind = QString::fromLatin1(card);
    in.docKind = QString::fromLatin1(doc);
    in.from = kFrom;
    in.to = kTo;
    return in;
  }
  // Opens the tables for this one calculation and closes them on return. A table switched off is
  // passed as a null pointer, which stands for a missing file.
  std::vector<TurnoverRow> compute(const TurnoverInputs& in, bool withVed00 = true, bool withDogovor = true) {
    auto u = DbfTable::open(ispol(QStringLiteral("ustdolg.dbf")));
    auto p = DbfTable::open(td01), o = DbfTable::open(bsporg1);
    auto v = withVed00 ? DbfTable::open(ved00) : nullptr;
    auto k = withDogovor ? DbfTable::open(dogovor) : nullptr;
    return computeTurnover(in, {u.get(), p.get(), v.get(), o.get(), k.get()});
  }
};

// "nono|korg|ost1|ndkr|nkkr|ost2|pri" of each row.
QStringList lines(const std::vector<TurnoverRow>& rows) {
  QStringList out;
  for (const TurnoverRow& r : rows)
    out << QStringList{r.nono, r.korg, r.ost1.toString(2), r.ndkr.toString(2), r.nkkr.toString(2), r.ost2.toString(2), r.pri}.join(u'|');
  return out;
}

// The note of a total row tells its class: 20 blanks for principal, "%" padded to 20 for interest.
const QString kPrincipal(20, u' ');
const QString kInterest = QStringLiteral("%").leftJustified(20, u' ');

// Issued loans: the opening balance, issues and returns; credits: raised before the period,
// repaid in it, a balance entering with its sign turned.
TEST(TurnoverStatement, CardKindsSignTheBalancesAndTheNetRow) {
  Statement s;
  s.balance("1 207 11 000", "40101", "Д1", "100.00");
  s.postings({{"120711000", "140110151", "40101", "Д1", QDate(2016, 2, 10), "30.00"},
              {"140110151", "120711000", "40101", "Д1", QDate(2016, 3, 5), "50.00"},
              // After the period and on another account: not counted.
              {"120711000", "140110151", "40101", "Д1", QDate(2016, 4, 1), "7.00"},
              {"120712000", "140110151", "40101", "Д1", QDate(2016, 2, 1), "9.00"}});
  // 100 + 30 − 50 = 80. The net row sets the turnovers against each other and puts the difference
  // on the larger side: 50 − 30 = 20 in the credit column, 0 in the debit one.
  EXPECT_EQ(lines(s.compute(Statement::inputs("2", "1"))),
            (QStringList{u8("   1|Банк|100.00|30.00|50.00|80.00|"), u8("ИТОГО||100.00|30.00|50.00|80.00|") + kPrincipal,
                         u8("С-ДО||100.00|0.00|20.00|80.00|")}));

  // Credits: 500 raised in January, 120 repaid in March, a balance of −40 raised earlier.
  s.postings({{"140110151", "301010000", "40202", "К7", QDate(2016, 1, 20), "500.00"},
              {"301010000", "140110151", "40202", "К7", QDate(2016, 3, 20), "120.00"},
              {"140110151", "301010000", "40101", "К8", QDate(2016, 1, 5), "60.00"}});
  s.balance("301010000", "40202", "К7", "-40.00");
  // For credits a credit turnover raises the balance and a debit one lowers it. К7 opens at 500 +
  // 40 = 540, the stored −40 having changed sign, and closes at 540 − 120 = 420. With the 60 of К8
  // the totals are 600 and 480.
  EXPECT_EQ(lines(s.compute(Statement::inputs("1", "1"))),
            (QStringList{u8("   1|Банк|60.00|0.00|0.00|60.00|"), u8("   2|Агро|540.00|120.00|0.00|420.00|"),
                         u8("ИТОГО||600.00|120.00|0.00|480.00|") + kPrincipal, u8("С-ДО||600.00|120.00|0.00|480.00|")}));

  // Equal turnovers: 0 in both columns of the net row.
  s.postings({{"120711000", "140110151", "40101", "Д1", QDate(2016, 3, 6), "20.00"}});
  // The debit turnover is now 30 + 20 = 50 and equals the credit one, so the balance stays at 100.
  const auto rows = s.compute(Statement::inputs("2", "1"));
  EXPECT_EQ(lines(rows).back(), u8("С-ДО||100.00|0.00|0.00|100.00|"));
}

// Principal and interest are totalled apart, in rows of their own even for one contract.
TEST(TurnoverStatement, InterestIsAClassOfItsOwn) {
  Statement s;
  // A "%" anywhere in the note makes a posting interest. Both classes here belong to contract Д1,
  // so it has to appear twice.
  s.postings({{"120711000", "140110151", "40101", "Д1", QDate(2016, 1, 10), "1000.00", "выдача"},
              {"120711000", "140110151", "40101", "Д1", QDate(2016, 1, 11), "15.00", "проценты 5%"},
              {"140110151", "120711000", "40101", "Д1", QDate(2016, 2, 11), "200.00", "возврат", "7"},
              {"140110151", "120711000", "40101", "Д1", QDate(2016, 2, 12), "10.00", "уплата %", "8"}});
  // Principal is 1000 − 200 = 800, interest 15 − 10 = 5. The net row joins the classes: 1015 − 210
  // = 805. Each contract row shows the note of its earliest posting, not that of the repayment.
  EXPECT_EQ(lines(s.compute(Statement::inputs("2", "1"))),
            (QStringList{u8("   1|Банк|1000.00|0.00|200.00|800.00|выдача"), u8("   2|Банк|15.00|0.00|10.00|5.00|проценты 5%"),
                         u8("ИТОГО||1000.00|0.00|200.00|800.00|") + kPrincipal, u8("ИТОГО||15.00|0.00|10.00|5.00|") + kInterest,
                         u8("С-ДО||1015.00|0.00|210.00|805.00|")}));
  // Only interest: one total.
  Statement t;
  t.postings({{"120711000", "140110151", "40101", "Д1", QDate(2016, 2, 10), "15.00", "% за февраль"}});
  EXPECT_EQ(lines(t.compute(Statement::inputs("2", "1"))),
            (QStringList{u8("   1|Банк|0.00|15.00|0.00|15.00|% за февраль"), u8("ИТОГО||0.00|15.00|0.00|15.00|") + kInterest,
                         u8("С-ДО||0.00|15.00|0.00|15.00|")}));
}

// Over generated postings the totals equal the sums of the postings in integer kopecks, and
// every row's outgoing balance follows its card kind's rule.
TEST(TurnoverStatement, TotalsAreExactOverGeneratedPostings) {
  Statement s;
  // Three accounts under the same kinds, which the statement must add together.
  s.settings({{"2", "1", "120711000"}, {"2", "1", "120712000"}, {"2", "1", "120713000"}});
  const char* accounts[] = {"120711000", "120712000", "120713000"};
  const char* orgs[] = {"40101", "40202", "40303"};
  // A fixed seed, and mt19937 is fully specified by the standard, so each run gets the same
  // postings and a failure can be repeated.
  std::mt19937 rng(5);
  // Expected sums in kopecks, kept with their sign: credits are subtracted, so credit ends at or
  // below zero and before holds the net of the time ahead of the period.
  int64_t debit = 0, credit = 0, before = 0;
  std::vector<std::string> amounts;
  std::vector<Statement::Posting> rows;
  // The postings keep c_str() pointers into these strings. Without the reservation the vector
  // would move them as it grows and leave the pointers dangling, so the capacity must not be less
  // than the number of iterations.
  amounts.reserve(10000);
  for (int i = 0; i < 10000; ++i) {
    const int64_t k = int64_t(rng() % 1000000);
    // Kopecks are padded to two digits: 1205 gives "12.05", not "12.5".
    amounts.push_back(QString::number(k / 100).toStdString() + '.' + QString::number(k % 100).rightJustified(2, u'0').toStdString());
    // The 120 days run from 1 January to 29 April 2016, so postings fall before, inside and after
    // the period.
    const QDate dv = QDate(2016, 1, 1).addDays(int(rng() % 120));
    const bool isDebit = rng() % 2;
    const char* a = accounts[rng() % 3];
    const bool inPeriod = dv >= kFrom && dv <= kTo;
    // Postings after the period go into no sum; the others go to the turnover of their side or,
    // when earlier than the period, to the opening balance.
    if (dv <= kTo) (inPeriod ? (isDebit ? debit : credit) : before) += isDebit ? k : -k;
    static const char* notes[] = {"выдача", "проценты %", "возврат", "% пени"};
    static const char* contracts[] = {"Д1", "Д2", "Д3", "Д4"};
    // The elements of a braced list are evaluated from left to right, so the random draws keep
    // their order with any compiler.
    rows.push_back({isDebit ? a : "140110151", isDebit ? "140110151" : a, orgs[rng() % 3], contracts[rng() % 4], dv,
                    amounts.back().c_str(), notes[rng() % 4]});
  }
  s.postings(rows);
  s.balance("120711000", "40101", "Д1", "1234.56");
  // One kopeck below zero on a contract that has no postings: the balance must enter the totals by
  // itself and not be lost to rounding.
  s.balance("120712000", "40303", "Д9", "-0.01");
  const auto result = s.compute(Statement::inputs("2", "1"));
  Decimal o1, dk, kk;
  for (const TurnoverRow& r : result) {
    // Principal and interest have a total each, so the ИТОГО rows are added up. The net row is
    // left out, as it repeats both.
    if (r.nono.trimmed() == u8("ИТОГО")) o1 += r.ost1, dk += r.ndkr, kk += r.nkkr;
    if (r.nono.trimmed() != u8("С-ДО")) {
      EXPECT_EQ(r.ost2, r.ost1 + r.ndkr - r.nkkr) << r.nono.toStdString();
    }
  }
  EXPECT_EQ(dk, Decimal::fromInt(debit, 2));
  // The sum was gathered with a minus, while the statement shows credit turnovers as positive
  // amounts.
  EXPECT_EQ(kk, Decimal::fromInt(-credit, 2));
  // The two balances in kopecks: 1234.56 is 123456, and −0.01 is −1.
  EXPECT_EQ(o1, Decimal::fromInt(before + 123456 - 1, 2));
}

// The layouts and choices: zero rows dropped and numbers without gaps; a creditor's documents;
// one contract; a counterparty without creditor; the missing tables; nothing found.
TEST(TurnoverStatement, LayoutsAndChoices) {
  Statement s;
  {
    // The contract carries the organisation, number and date of the Д1 postings, so that its dgash
    // can be found for the statement's row. The block closes the table before the calculation
    // opens it.
    auto k = DbfTable::open(s.dogovor);
    DbfRecord r = k->blank();
    r.set(QStringLiteral("korg"), Value(u8("Банк")));
    r.set(QStringLiteral("ndog"), Value(u8("Д1")));
    r.set(QStringLiteral("ddog"), Value(QDate(2015, 6, 1)));
    r.set(QStringLiteral("dgash"), Value(QStringLiteral("01/06/2020")));
    k->append(r);
  }
  // Document 11 has two postings of one date, 30 and 5, to show whether they are joined.
  // Organisation 49999 has no record, so Д5 must appear with an empty name.
  s.postings({{"120711000", "140110151", "40101", "Д1", QDate(2016, 2, 10), "30.00", "выдача", "11"},
              {"120711000", "140110151", "40101", "Д1", QDate(2016, 2, 10), "5.00", "выдача", "11"},
              {"140110151", "120711000", "40101", "Д1", QDate(2016, 3, 5), "10.00", "возврат", "12"},
              // A contract repaid before the period: all zero, dropped.
              {"120711000", "140110151", "40202", "Д0", QDate(2016, 1, 5), "70.00"},
              {"140110151", "120711000", "40202", "Д0", QDate(2016, 1, 6), "70.00"},
              {"120711000", "140110151", "40101", "Д2", QDate(2016, 3, 1), "4.00", "выдача", "13"},
              {"120711000", "140110151", "49999", "Д5", QDate(2016, 3, 2), "3.00", "выдача", "14"}});
  s.balance("120711000", "40101", "Д1", "100.00");

  auto contract = s.compute(Statement::inputs("2", "1"));
  // The numbers run 1 to 3 although Д0 was dropped. Д1 closes at 100 + 35 − 10 = 125, the total at
  // 100 + 42 − 10 = 132, and the net turnover is 42 − 10 = 32.
  EXPECT_EQ(lines(contract), (QStringList{u8("   1||0.00|3.00|0.00|3.00|выдача"), u8("   2|Банк|100.00|35.00|10.00|125.00|выдача"),
                                          u8("   3|Банк|0.00|4.00|0.00|4.00|выдача"), u8("ИТОГО||100.00|42.00|10.00|132.00|") + kPrincipal,
                                          u8("С-ДО||100.00|32.00|0.00|132.00|")}));
  EXPECT_EQ(contract[1].dgash, QStringLiteral("01/06/2020"));
  EXPECT_EQ(contract[1].nd0, QStringLiteral("11"));  // the earliest posting's texts

  // A null ndog means that no contract is chosen; the two flags after it tell whether the balances
  // and contracts tables are given to the calculation.
  struct Case {
    const char* name;
    bool creditor;
    const char* ndog;
    bool ved00, dogovor;
    QStringList lines;
  };
  // In the creditor's layout the opening balance has a row of its own, document 11 is one row of
  // 30 + 5 = 35, and the closing balance stands only in the totals: 100 + 39 − 10 = 129. Without
  // the balances table the 100 is missing, so Д1 closes at 35 − 10 = 25. An unknown contract gives
  // no rows, not even totals.
  const Case cases[] = {
      {"creditor's documents", true, nullptr, true, true,
       {u8("   1|Банк|100.00|0.00|0.00|0.00|"), u8("   2|Банк|0.00|35.00|0.00|0.00|выдача"), u8("   3|Банк|0.00|0.00|10.00|0.00|возврат"),
        u8("   4|Банк|0.00|4.00|0.00|0.00|выдача"), u8("ИТОГО||100.00|39.00|10.00|129.00|") + kPrincipal,
        u8("С-ДО||100.00|29.00|0.00|129.00|")}},
      {"one contract", false, "Д2", true, true,
       {u8("   1|Банк|0.00|4.00|0.00|4.00|выдача"), u8("ИТОГО||0.00|4.00|0.00|4.00|") + kPrincipal, u8("С-ДО||0.00|4.00|0.00|4.00|")}},
      {"no balances table", true, "Д1", false, false,
       {u8("   1|Банк|0.00|35.00|0.00|0.00|выдача"), u8("   2|Банк|0.00|0.00|10.00|0.00|возврат"),
        u8("ИТОГО||0.00|35.00|10.00|25.00|") + kPrincipal, u8("С-ДО||0.00|25.00|0.00|25.00|")}},
      {"nothing found", false, "Д7", true, true, {}},
  };
  for (const Case& c : cases) {
    TurnoverInputs in = Statement::inputs("2", "1");
    // The name below is filled in for each case; this flag says whether it counts as a choice.
    in.creditorChosen = c.creditor;
    in.creditor = u8("Банк");
    in.contractChosen = c.ndog != nullptr;
    // A contract is chosen by number and date together.
    if (c.ndog) in.ndog = u8(c.ndog), in.ddog = QDate(2015, 6, 1);
    const auto rows = s.compute(in, c.ved00, c.dogovor);
    EXPECT_EQ(lines(rows), c.lines) << c.name;
    if (!c.dogovor) {
      for (const TurnoverRow& r : rows) EXPECT_EQ(r.dgash, QString()) << c.name;
    }
  }
}

// Accrued and paid: the year's balances first as rows " ОСТ.", the period only (postings before
// its start not counted), the net row; a creditor's balances; a choice matching nothing.
TEST(AccruedStatement, BalancesPeriodAndNet) {
  Statement s;
  s.settings({{"3", "1", "130111000"}});
  // A negative balance lands in the accrued column, a positive one in the paid column. The third
  // balance has no contract number.
  s.balance("1 301 11 000", "40101", "Д1", "-40.00");
  s.balance("130111000", "40202", "Д2", "15.00");
  s.balance("130111000", "40202", "", "5.00");
  s.postings({{"130111000", "140110151", "40101", "Д1", QDate(2016, 1, 15), "999.00", "до периода"},
              {"130111000", "140110151", "40101", "Д1", QDate(2016, 2, 15), "100.00", "начислено", "1"},
              {"140110151", "130111000", "40101", "Д1", QDate(2016, 3, 15), "60.00", "оплачено", "2"},
              {"140110151", "130111000", "40202", "Д2", QDate(2016, 3, 16), "0.00", "ноль", "3"}});
  // Balances of another kind are not the year's opening balances.
  {
    // Copies the first balance under kind "2". Were it counted, Д1 would show 80 instead of 40.
    auto t = DbfTable::open(s.ved00);
    DbfRecord r = t->read(1);
    r.set(QStringLiteral("vo"), Value(QStringLiteral("2")));
    t->append(r);
  }
  // This statement has no balance columns to compare, so the contract number and the two turnovers
  // are joined instead.
  auto lines1 = [](const std::vector<TurnoverRow>& rows) {
    QStringList out;
    for (const TurnoverRow& r : rows) out << QStringList{r.nono, r.korg, r.ndog, r.ndkr.toString(2), r.nkkr.toString(2)}.join(u'|');
    return out;
  };
  // No tables at all: the two totals at 0.
  EXPECT_EQ(lines1(computeAccrued(Statement::inputs("3", "1"), {})), (QStringList{u8("ИТОГО|||0.00|0.00"), u8("С-ДО|||0.00|0.00")}));
  auto accrued = [&](const TurnoverInputs& in) {
    auto u = DbfTable::open(s.ispol(QStringLiteral("ustdolg.dbf")));
    auto p = DbfTable::open(s.td01), o = DbfTable::open(s.bsporg1), v = DbfTable::open(s.ved00), k = DbfTable::open(s.dogovor);
    return lines1(computeAccrued(in, {u.get(), p.get(), v.get(), o.get(), k.get()}));
  };
  // Accrued is 40 + 100 = 140 and paid 15 + 5 + 60 = 80, net 60. The January 999 is missing, and
  // so is the posting of 0.00, which gets no row.
  EXPECT_EQ(accrued(Statement::inputs("3", "1")),
            (QStringList{u8(" ОСТ.|Банк|Д1|40.00|0.00"), u8(" ОСТ.|Агро||0.00|5.00"), u8(" ОСТ.|Агро|Д2|0.00|15.00"),
                         u8("   1|Банк|Д1|100.00|60.00"), u8("ИТОГО|||140.00|80.00"), u8("С-ДО|||60.00|0.00")}));
  TurnoverInputs agro = Statement::inputs("3", "1");
  agro.creditorChosen = true;
  agro.creditor = u8("Агро");
  // The balance without a contract number has no row here but is in the total: 15 + 5 = 20.
  EXPECT_EQ(accrued(agro), (QStringList{u8(" ОСТ.|Агро|Д2|0.00|15.00"), u8("ИТОГО|||0.00|20.00"), u8("С-ДО|||0.00|20.00")}));
  TurnoverInputs none = Statement::inputs("3", "1");
  none.creditorChosen = true;
  none.creditor = u8("Нет такого");
  // Unlike the turnover statement, which returns nothing when no contract matches, this one still
  // gives its two totals.
  EXPECT_EQ(accrued(none), (QStringList{u8("ИТОГО|||0.00|0.00"), u8("С-ДО|||0.00|0.00")}));
}

// The accrued and paid statement's browse: F1 without account pairs names them; with pairs the
// extract of the row's contract, its colours, and on closing the statement's state back, so
// that F1 on another row opens that row's extract.
TEST(AccruedStatement, ExtractOnF1ThroughTheWindow) {
  Statement s;
  s.settings({{"3", "1", "130111000"}});
  s.window();
  // The statement's account, then the accrual account A and the payment account P of the pair.
  s.postings({{"130111000", "140110151", "40101", "Д1", QDate(2016, 2, 15), "100.00", "начислено", "1"},
              {"140110151", "130111000", "40101", "Д1", QDate(2016, 3, 15), "60.00", "оплачено", "2"},
              {"130111000", "140110151", "40202", "Д2", QDate(2016, 2, 20), "30.00", "начислено", "3"},
              {"302000000", "140110151", "40101", "Д1", QDate(2016, 2, 15), "100.00", "начислено", "1"},
              {"140110151", "302000000", "40101", "Д1", QDate(2016, 2, 15), "5.00", "сторно", "1"},
              {"140110151", "301000000", "40101", "Д1", QDate(2016, 3, 15), "60.00", "оплачено", "2"},
              {"302000000", "301000000", "40101", "Д1", QDate(2016, 3, 20), "20.00", "зачет", "4"}});
  // The program takes its choices from shared variables, not from arguments. The whole set is
  // assigned, empty values included, so that nothing left by another test gets in.
  rr1 = QStringLiteral("3");
  rr2 = QStringLiteral("1");
  dat1kr = kFrom;
  dat2kr = kTo;
  zag0 = u8("Проценты");
  zagv2 = u8("Начислено и оплачено. ");
  cardZag1 = QString();
  cardZag2 = QString();
  rskorg = QString();
  prpr = 0;
  int extracts = 0;
  QStringList statement, titles, extract, colours, states;
  // Runs inside the F1 press, nested in the statement's own hook. The titles gather over both
  // extracts, while rows and colours are those of the last one. Escape closes the extract and lets
  // the F1 press return.
  kuifd2Opened() = [&](ui::BrowseWindow& w) {
    ++extracts;
    titles << w.title();
    extract = recordRows(w, {QStringLiteral("nono"), QStringLiteral("nd0"), QStringLiteral("nd1kr"), QStringLiteral("nkkr")});
    colours.clear();
    for (int i = 0; i < w.model().rowCount(); ++i) colours << w.model().colourAt(i, 0).name();
    ui::pressKey(&w.view(), Qt::Key_Escape);
  };
  kuifdOpened() = [&](ui::BrowseWindow& w) {
    statement = recordRows(w, {QStringLiteral("nono"), QStringLiteral("korg"), QStringLiteral("ndkr"), QStringLiteral("nkkr")});
    // No pairs yet: the message, no extract.
    ui::pressKey(&w.view(), Qt::Key_F1);
    // The pairs appear while the statement is open, so the next F1 has to look for them again and
    // not rely on what it found before.
    s.accountPair("301000000", "302000000");
    w.setCurrent(0, 0);
    ui::pressKey(&w.view(), Qt::Key_F1);
    // Taken right after the first extract has closed: title, report form and table name must be
    // the statement's again.
    states << shell::zag.get() + u'|' + shell::rbasa.get() + u'|' + shell::basa.get();
    w.setCurrent(1, 0);
    ui::pressKey(&w.view(), Qt::Key_F1);
    ui::pressKey(&w.view(), Qt::Key_Escape);
  };
  kuifd1();
  EXPECT_EQ(statement, (QStringList{u8("1|Агро|30.00|0.00"), u8("2|Банк|100.00|60.00"), u8("ИТОГО||130.00|60.00"), u8("С-ДО||70.00|0.00")}));
  EXPECT_EQ(s.messages().first(), u8("Возврат|Не заданы пары счетов для выписки из лицевого счета."));
  EXPECT_EQ(extracts, 2);
  EXPECT_EQ(titles, (QStringList{u8("Выписка из лицевого счета. Агро № дог. Д2 от 01/06/2015"),
                                 u8("Выписка из лицевого счета. Банк № дог. Д1 от 01/06/2015")}));
  EXPECT_EQ(states, QStringList{u8("Начислено и оплачено. Проценты. |kuifd0pr.frx|q14.dbf")});
  // Банк: accrued debit − credit on A, paid credit − debit on P; a document where they agree is
  // white, the total green while they differ.
  EXPECT_EQ(extract, (QStringList{u8("|1|100.00|0.00"), u8("|1|-5.00|0.00"), u8("|2|0.00|60.00"), u8("|4|20.00|20.00"),
                                  u8("ИТОГО||115.00|80.00")}));
  const QString green = QStringLiteral("#00ff00"), white = QStringLiteral("#ffffff");
  EXPECT_EQ(colours, (QStringList{green, green, green, white, green}));
  // The name of the running browse is cleared once it is closed.
  EXPECT_EQ(shell::mgrbrw.get(), QString());
}

// The program as the cards page starts it: the browse's title, columns, tool bar, and the
// recalculation pressed on the tool bar; then the creditor's layout, which offers none.
TEST(TurnoverStatement, BrowseAndRecalculationThroughTheWindow) {
  Statement s;
  shell::registerRecalc();
  s.window();
  // Д1 has 30 issued and 30 returned, so it closes at zero. Д2 lies on the account of document
  // kind "2" and stays out of the first statement.
  s.postings({{"120711000", "140110151", "40101", "Д1", QDate(2016, 2, 10), "30.00", "выдача", "11"},
              {"140110151", "120711000", "40101", "Д1", QDate(2016, 3, 5), "30.00", "возврат", "12"},
              {"1207b1000", "140110151", "40202", "Д2", QDate(2016, 3, 1), "4.00", "выдача", "13"}});
  rr1 = QStringLiteral("2");
  rr2 = QStringLiteral("1");
  dat1kr = kFrom;
  dat2kr = kTo;
  zag0 = u8(" Выданные ссуды ");
  zagv2 = u8("Оборотная ведомость. ");
  cardZag1 = QString();
  cardZag2 = QString();
  rskorg = QString();
  prpr = 0;
  QStringList before, after, cols;
  QString title;
  bool recalcShown = false;
  // The hook serves the three runs of kuifd() below and overwrites the same locals, so each group
  // of checks must follow its own run.
  kuifdOpened() = [&](ui::BrowseWindow& w) {
    title = w.title();
    cols = columnHeaders(w);
    before = recordRows(w, {QStringLiteral("nono"), QStringLiteral("korg"), QStringLiteral("ost2")});
    shell::bcbrwtoolbar* bar = shell::brotlbBar();
    // The tool bar may be absent, hence the null test; the button is pressed only where the layout
    // shows it.
    recalcShown = bar && bar->isShown(QStringLiteral("bcrachbutton1"));
    if (recalcShown) ui::pressKey(bar->button(QStringLiteral("bcrachbutton1")), Qt::Key_Space);
    after = recordRows(w, {QStringLiteral("nono"), QStringLiteral("korg"), QStringLiteral("ost2")});
    ui::pressKey(&w.view(), Qt::Key_Escape);
  };
  kuifd();
  // The heading is trimmed of its outer blanks before it is joined to the title.
  EXPECT_EQ(title, u8("Оборотная ведомость. Выданные ссуды. "));
  EXPECT_EQ(cols, (QStringList{u8("№ п"), u8("Наименование"), u8("№ дог."), u8("Дата дог."), u8("Вх.ост."), u8("Выдано"), u8("Возврат"),
                               u8("Исх.ост."), u8("№ док."), u8("Дата вып."), u8("№ бан."), u8("Содержание"), u8("Расчетный счет"),
                               u8("№ б.")}));
  EXPECT_EQ(before, (QStringList{u8("1|Банк|0.00"), u8("ИТОГО||0.00"), u8("С-ДО||0.00")}));
  EXPECT_TRUE(recalcShown);
  // The contract that closes at zero is listed when the browse opens and gone after the
  // recalculation, which leaves the two totals.
  EXPECT_EQ(after, (QStringList{u8("ИТОГО||0.00"), u8("С-ДО||0.00")}));
  EXPECT_EQ(shell::mgrbrw.get(), QString());
  EXPECT_EQ(shell::rbasa.get(), QStringLiteral("kauifd0.frx"));
  EXPECT_EQ(naim1.get(), u8("Выдано"));
  EXPECT_EQ(naim2.get(), u8("Возврат"));

  // Document kind "2" holds an account with "b": the budget-code column, in the contract
  // layout only; a creditor chosen through the mark of q01: the document layout.
  rr2 = QStringLiteral("2");
  kuifd();
  EXPECT_TRUE(cols.contains(u8("КРН")));
  {
    // The mark "*" in q01 and rskorg both name the creditor; they are set together before the
    // third run.
    auto q01 = DbfTable::create(s.station(QStringLiteral("q01.dbf")), {DbfField::C("korg", 40), DbfField::C("pr", 1)});
    DbfRecord r = q01->blank();
    r.set(QStringLiteral("korg"), Value(u8("Агро")));
    r.set(QStringLiteral("pr"), Value(QStringLiteral("*")));
    q01->append(r);
  }
  rskorg = u8("Агро");
  cardZag1 = u8("Агро");
  kuifd();
  EXPECT_EQ(title, u8("Агро. Выданные ссуды"));
  EXPECT_FALSE(cols.contains(u8("КРН")));
  EXPECT_EQ(cols.mid(0, 5), (QStringList{u8("№ п"), u8("№ док."), u8("Дата вып."), u8("№ бан."), u8("Содержание")}));
  EXPECT_FALSE(recalcShown);
  // The document's own row shows 0.00 as the closing balance; the 4.00 issued appears in the
  // totals.
  EXPECT_EQ(before, (QStringList{u8("1|Агро|0.00"), u8("ИТОГО||4.00"), u8("С-ДО||4.00")}));
  EXPECT_EQ(shell::rbasa.get(), QStringLiteral("kauifd.frx"));
}

// The four report forms of the statements, each printed to PDF from its browse as the print
// button prints it (the shared values as report variables) and read back with pdftotext: the
// turnover columns named by the card kind, the rows of q14 or of the extract's q18.
TEST(TurnoverStatement, StatementsPrintThroughTheirForms) {
  Statement s;
  s.settings({{"1", "1", "301010000"}, {"3", "1", "130111000"}});
  s.window();
  s.postings({{"140110151", "301010000", "40101", "К7", QDate(2016, 2, 20), "500.00", "привлечение", "31"},
              {"301010000", "140110151", "40101", "К7", QDate(2016, 3, 20), "120.00", "погашение", "32"},
              {"130111000", "140110151", "40202", "Д2", QDate(2016, 2, 15), "100.00", "начислено", "41"},
              {"140110151", "130111000", "40202", "Д2", QDate(2016, 3, 15), "60.00", "оплачено", "42"},
              {"302000000", "140110151", "40202", "Д2", QDate(2016, 2, 16), "70.00", "начислено", "43"}});
  s.accountPair("301000000", "302000000");
  dat1kr = kFrom;
  dat2kr = kTo;
  kdr = kTo;
  zag0 = u8("Кредиты");
  zagv2 = u8("Оборотная ведомость. ");
  cardZag1 = QString();
  cardZag2 = QString();
  prpr = 0;
  QStringList printed;  // "form|pdf text" of each print
  // Prints what the open browse shows, with the form named in rbasa at that moment, so it has to
  // be called before the browse closes.
  auto print = [&](ui::BrowseWindow& w) {
    report::RenderOptions o;
    for (const QString& n : VarStore::global().names()) o.vars[n] = VarStore::global().get(n);
    const QString pdf = s.dir.path() + QStringLiteral("/print.pdf");
    // The file name is reused, so the former PDF is deleted: a print that wrote nothing must not
    // be read back as the previous one.
    QFile::remove(pdf);
    const report::PrintResult r = report::printToPdf(output::ReportPrinter::load(shell::rbasa.get()), w.model().table(), o, pdf);
    EXPECT_TRUE(r.printed) << shell::rbasa.get().toStdString();
    // pdftotext writes to standard output because of the last "-". Runs of blanks are then reduced
    // to one, so the searches do not depend on the layout's spacing.
    const auto text = orve::test::runProgram(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    printed << shell::rbasa.get() + u'|' + text.out.simplified();
  };
  kuifdOpened() = [&](ui::BrowseWindow& w) {
    print(w);
    // F1 is pressed only in the accrued statement without a creditor. Row 0 is then Агро, and its
    // extract is printed by the other hook after the statement itself.
    if (w.model().table().fieldIndex(QStringLiteral("korg")) >= 0 && shell::mgrbrw.get() == u"kuifd1" && rskorg.get().isEmpty()) {
      w.setCurrent(0, 0);
      ui::pressKey(&w.view(), Qt::Key_F1);
    }
    ui::pressKey(&w.view(), Qt::Key_Escape);
  };
  kuifd2Opened() = [&](ui::BrowseWindow& w) {
    print(w);
    ui::pressKey(&w.view(), Qt::Key_Escape);
  };
  // An empty creditor gives the layout by contracts, "Банк" the layout by documents.
  for (const char* creditor : {"", "Банк"}) {
    rskorg = u8(creditor);
    rr1 = QStringLiteral("1");
    rr2 = QStringLiteral("1");
    kuifd();
  }
  // rr2 keeps the "1" set by the loop above.
  for (const char* creditor : {"", "Агро"}) {
    rskorg = u8(creditor);
    rr1 = QStringLiteral("3");
    kuifd1();
  }
  // Two prints of the turnover statement and three of the accrued one, whose first run also prints
  // the extract. The checks below index the list, so a wrong count has to stop the test here.
  ASSERT_EQ(printed.size(), 5);
  // Credits: the debit column "Погашено", the credit column "Привлечено"; 500 raised, 120 repaid.
  EXPECT_TRUE(printed[0].startsWith(QStringLiteral("kauifd0.frx|"))) << printed[0].toStdString();
  // 380.00 is the closing balance, 500 raised less 120 repaid.
  for (const char* t : {"Погашено", "Привлечено", "Банк", "К7", "120.00", "500.00", "380.00", "ИТОГО", "С-ДО", "на 31.03.2016"})
    EXPECT_TRUE(printed[0].contains(u8(t))) << t << "\n" << printed[0].toStdString();
  EXPECT_TRUE(printed[1].startsWith(QStringLiteral("kauifd.frx|")));
  for (const char* t : {"Погашено", "Привлечено", "погашение", "32"}) EXPECT_TRUE(printed[1].contains(u8(t))) << t;
  EXPECT_TRUE(printed[2].startsWith(QStringLiteral("kuifd0pr.frx|")));
  for (const char* t : {"Начислено", "Оплачено", "Агро", "100.00", "60.00"}) EXPECT_TRUE(printed[2].contains(u8(t))) << t;
  // The extract of Агро's contract: accrued 70 on the accrual account.
  EXPECT_TRUE(printed[3].startsWith(QStringLiteral("kuifdpr.frx|"))) << printed[3].toStdString();
  EXPECT_TRUE(printed[3].contains(u8("Выписка из лицевого счета. Агро"))) << printed[3].toStdString();
  EXPECT_TRUE(printed[3].contains(u8("70.00"))) << printed[3].toStdString();
  // The 100 was posted on the statement's account, not on the accrual account of the pair; finding
  // it here would mean that the extract had read the wrong account.
  EXPECT_FALSE(printed[3].contains(u8("100.00")));
  // Агро's documents in the statement itself: accrued from ndkr.
  EXPECT_TRUE(printed[4].startsWith(QStringLiteral("kuifdpr.frx|")));
  for (const char* t : {"начислено", "100.00", "60.00"}) EXPECT_TRUE(printed[4].contains(u8(t))) << t << "\n" << printed[4].toStdString();
}

}  // namespace
}  // namespace orve::debtbook::test
