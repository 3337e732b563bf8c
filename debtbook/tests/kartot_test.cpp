// The account cards of the month: the variants, the first-operation merge, the sources and the
// month's window, exact totals over generated postings, the signs and missing inputs, rows
// without an organisation, the interest card, and the programs through their browse and the
// print button, the workbooks read back with python3-openpyxl.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTimer>
#include <random>

#include "debtbook/contracts.h"
#include "debtbook/formvars.h"
#include "debtbook/frame.h"
#include "debtbook/kartot.h"
#include "debtbook/tests/fixture.h"
#include "output/printbtn.h"
#include "platform/engine/container.h"
#include "platform/testsupport/testsupport.h"
#include "platform/ui/browse.h"
#include "platform/ui/events.h"
#include "platform/ui/keys.h"
#include "platform/ui/mainwindow.h"
#include "shell/areas.h"
#include "shell/browsekit.h"
#include "shell/brwtoolbar.h"
#include "shell/decorator.h"
#include "shell/state.h"

namespace orve::debtbook::test {
namespace {

// Card accounts: loans "120711000" and "120101000", interest "120721000", state debt
// "301110000" (section 1), "302310000" (section 2), "302320000" (document kind 3).
const char* const kLoan = "120711000";
const char* const kIssue = "130405000";   // the account loans are issued from
const char* const kRepay = "121002000";   // the account repayments come into
const char* const kOther = "140110151";

// The optional tables left out of a computation.
struct Without {
  bool ved00 = false, dogovor = false;
};

struct Cards : Installation {
  QString td01, bsporg1, tsp4, ved00 = ispol(QStringLiteral("ved00.dbf")), dogovor = ispol(QStringLiteral("dogovor.dbf"));
  std::unique_ptr<ui::MainWindow> main;

  Cards() : Installation(2024, 3) {
    auto c = engine::Container::open(db + QStringLiteral("/budget.dbc"), OpenMode::Shared);
    td01 = c->tablePath(QStringLiteral("td01"));
    bsporg1 = c->tablePath(QStringLiteral("bsporg1"));
    tsp4 = c->tablePath(QStringLiteral("tsp4"));
    QFile::remove(ved00);
    DbfTable::create(ved00, {DbfField::C("vo", 1), DbfField::C("ndnk", 14), DbfField::C("ved", 3), DbfField::C("bk", 30),
                             DbfField::C("nrs", 20), DbfField::C("nomb", 3), DbfField::N("ost0", 16, 2), DbfField::C("ndog", 14),
                             DbfField::D("ddog"), DbfField::C("pri", 100), DbfField::D("dv")});
    QFile::remove(dogovor);
    DbfTable::create(dogovor, debtContractFields());
    const QString path = ispol(QStringLiteral("ustdolg.dbf"));
    QFile::remove(path);
    auto t = DbfTable::create(path, ustdolgFields());
    for (const auto& [k, d, a] : {std::array{"4", "1", "120711000"}, {"4", "1", "120101000"}, {"4", "2", "120721000"},
                                  {"5", "1", "301110000"}, {"5", "2", "302310000"}, {"5", "3", "302320000"}}) {
      DbfRecord r = t->blank();
      r.set(QStringLiteral("vo"), Value(QStringLiteral("1")));
      r.set(QStringLiteral("rasd"), Value(QString::fromLatin1(k)));
      r.set(QStringLiteral("podrasd"), Value(QString::fromLatin1(d)));
      r.set(QStringLiteral("ndnk"), Value(QString::fromLatin1(a)));
      t->append(r);
    }
    org("40101", "Банк");
    org("40202", "Агро");
    correspondence(kRepay, kLoan, "Погашение ссуды");
    correspondence(kRepay, kLoan, "Второе имя той же пары");
  }
  ~Cards() {
    kartotOpened() = {};
    shell::WorkAreas::session().closeAll();
  }
  void org(const char* nrs, const char* korg) { addOrganisation(bsporg1, QString::fromLatin1(nrs), u8(korg)); }
  void correspondence(const char* nd, const char* nk, const char* im) { addCorrespondence(tsp4, nd, nk, im); }
  struct Posting {
    const char *nd, *nk, *nrs, *ndog;
    QDate dv;
    const char* sumst;
    const char* nd0 = "";
    const char* ist = "";
    const char* ist1 = "";
  };
  void postings(const std::vector<Posting>& rows) {
    auto t = DbfTable::open(td01, OpenMode::Shared);
    for (const Posting& p : rows) {
      DbfRecord r = t->blank();
      for (const auto& [f, v] : {std::pair{"nd", p.nd}, {"nk", p.nk}, {"nrs", p.nrs}, {"ndog", p.ndog}, {"nd0", p.nd0}, {"ist", p.ist},
                                 {"ist1", p.ist1}})
        r.set(QString::fromLatin1(f), Value(u8(v)));
      r.set(QStringLiteral("nomb"), Value(QStringLiteral("001")));
      r.set(QStringLiteral("ddog"), Value(QDate(2023, 6, 1)));
      r.set(QStringLiteral("dv"), Value(p.dv));
      r.set(QStringLiteral("dd0"), Value(p.dv.addDays(-1)));
      r.set(QStringLiteral("sumst"), Value(num(p.sumst)));
      r.set(QStringLiteral("edizm"), Value(1));
      t->append(r);
    }
  }
  void balance(const char* ndnk, const char* nrs, const char* ndog, const char* ost0) {
    appendRow(ved00, {{"vo", Value(QStringLiteral("3"))}, {"ndnk", Value(QString::fromLatin1(ndnk))}, {"ved", Value(QStringLiteral("901"))},
                      {"bk", Value(QStringLiteral("01 02 00 00 05 0000 710"))}, {"nrs", Value(QString::fromLatin1(nrs))},
                      {"nomb", Value(QStringLiteral("001"))}, {"ndog", Value(u8(ndog))}, {"ddog", Value(QDate(2023, 6, 1))},
                      {"ost0", Value(num(ost0))}, {"dv", Value(QDate(2024, 1, 1))}});
  }
  void contract(const char* vo, const char* korg, const char* ndog, const char* procst, const char* dgash = "31/12/2030") {
    auto t = DbfTable::open(dogovor, OpenMode::Shared);
    DbfRecord r = t->blank();
    r.set(QStringLiteral("vo"), Value(QString::fromLatin1(vo)));
    r.set(QStringLiteral("korg"), Value(u8(korg)));
    r.set(QStringLiteral("ndog"), Value(u8(ndog)));
    r.set(QStringLiteral("ddog"), Value(QDate(2023, 6, 1)));
    r.set(QStringLiteral("procst"), Value(u8(procst)));
    r.set(QStringLiteral("dgash"), Value(u8(dgash)));
    r.set(QStringLiteral("srokp"), Value(u8("на ремонт")));
    t->append(r);
  }
  static CardInputs inputs(const char* kind, const char* doc, QDate to = QDate(2024, 3, 31)) {
    CardInputs in;
    in.kind = in.cardKind = QString::fromLatin1(kind);
    in.docKind = QString::fromLatin1(doc);
    in.reportDate = to;
    in.start = QDate(2024, 1, 1);
    return in;
  }
  template <typename F>
  auto with(F compute, Without w = {}) {
    auto u = DbfTable::open(ispol(QStringLiteral("ustdolg.dbf")));
    auto p = DbfTable::open(td01), o = DbfTable::open(bsporg1), c = DbfTable::open(tsp4);
    auto v = w.ved00 ? nullptr : DbfTable::open(ved00);
    auto k = w.dogovor ? nullptr : DbfTable::open(dogovor);
    TurnoverSources s{u.get(), p.get(), v.get(), o.get(), k.get()};
    s.tsp4 = c.get();
    return compute(s);
  }
  LoanCard loans(const CardInputs& in, Without w = {}) {
    return with([&](const TurnoverSources& s) { return computeLoanCard(in, s); }, w);
  }
  std::vector<InterestCardRow> interest(const CardInputs& in, Without w = {}) {
    return with([&](const TurnoverSources& s) { return computeInterestCard(in, s); }, w);
  }
};

// "npp|org|k_name|ost1|sum1|sum2|sum3|ost2|pri" of each row.
QStringList lines(const LoanCard& card) {
  QStringList out;
  for (const LoanCardRow& r : card.rows)
    out << QStringList{QString::number(r.npp), r.org, r.kName, r.ost1.toString(2), r.sum1.toString(2), r.sum2.toString(2),
                       r.sum3.toString(2), r.ost2.toString(2), r.pri}
               .join(u'|');
  return out;
}
// "org|k_name|ost1d|ost1k|sumd|sumk|ost2d|ost2k|dv|ddnd" of each row.
QStringList lines(const std::vector<InterestCardRow>& rows) {
  QStringList out;
  for (const InterestCardRow& r : rows)
    out << QStringList{r.org,
                       r.kName,
                       r.ost1d.toString(2),
                       r.ost1k.toString(2),
                       r.sumd.toString(2),
                       r.sumk.toString(2),
                       r.ost2d.toString(2),
                       r.ost2k.toString(2),
                       r.dv.toString(QStringLiteral("dd.MM")),
                       r.ddnd.trimmed()}
               .join(u'|');
  return out;
}

// The four variants: template, title, and where a repayment and an accrual against the
// section 2 pattern fall.
TEST(LoanCards, VariantsChooseTemplateTitleAndPayingAccounts) {
  Cards s;
  struct Case {
    const char *kind, *doc, *account, *rbasa, *title;
    const char* repayment;  // sum1..sum3 of the credit against "121002000"
    const char* accrual;    // of the credit against "140101231"
  } cases[] = {
      {"4", "1", "120711000", "f05040571.xlt", "Карточка учета выданных ссуд (кредитов). Раздел 1.", "0.00|7.00|0.00", "0.00|0.00|-3.00"},
      {"5", "1", "301110000", "f05040581.xlt", "Карточка учета государственного долга. Раздел 1.", "7.00|0.00|0.00", "0.00|0.00|3.00"},
      {"5", "2", "302310000", "f05040582.xlt", "Карточка учета государственного долга. Раздел 2.", "0.00|0.00|7.00", "3.00|0.00|0.00"},
      {"5", "3", "302320000", "f05040582.xlt", "Карточка учета государственного долга. Раздел 2.", "7.00|0.00|0.00", "0.00|0.00|3.00"},
  };
  for (const Case& c : cases) {
    s.postings({{kRepay, c.account, "40101", c.kind, QDate(2024, 3, 4), "7.00", "1"},
                {"140101231", c.account, "40101", c.kind, QDate(2024, 3, 5), "3.00", "2"}});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rbasa + std::string(" ") + c.doc);
    const CardVariant v = cardVariant(QString::fromLatin1(c.kind), QString::fromLatin1(c.doc));
    EXPECT_EQ(v.rbasa, QString::fromLatin1(c.rbasa));
    EXPECT_EQ(v.zag000, u8(c.title));
    CardInputs in = Cards::inputs(c.kind, c.doc);
    in.contractChosen = true;
    in.ndog = QString::fromLatin1(c.kind);
    in.ddog = QDate(2023, 6, 1);
    // Only this variant's account is on the card; the other kind's postings are not.
    QStringList amounts;
    for (const LoanCardRow& r : s.loans(in).rows)
      if (r.kName.isEmpty()) amounts << QStringList{r.sum1.toString(2), r.sum2.toString(2), r.sum3.toString(2)}.join(u'|');
    EXPECT_EQ(amounts, (QStringList{QString::fromLatin1(c.repayment), QString::fromLatin1(c.accrual)}));
  }
}

// Kind 4: the opening balance takes the first issue and the first repayment, the second issue
// keeps its own line; a contract with a balance alone, and one without a balance.
TEST(LoanCards, FirstOperationsMergeIntoTheOpeningLine) {
  Cards s;
  s.balance("1 207 11 000", "40101", "Д1", "1000.00");
  s.balance("120711000", "40202", "Д2", "500.00");
  s.postings({{kLoan, kIssue, "40101", "Д1", QDate(2024, 3, 5), "200.00", "11"},
              {kRepay, kLoan, "40101", "Д1", QDate(2024, 3, 10), "100.00", "12"},
              {kLoan, kIssue, "40101", "Д1", QDate(2024, 3, 20), "50.00", "13"},
              // No balance: every operation on its own line from 0.
              {kLoan, kIssue, "40202", "Д3", QDate(2024, 3, 6), "40.00", "14"},
              {kRepay, kLoan, "40202", "Д3", QDate(2024, 3, 7), "10.00", "15"}});
  const LoanCard card = s.loans(Cards::inputs("4", "1"));
  EXPECT_EQ(lines(card), (QStringList{u8("1|Агро||500.00|0.00|0.00|0.00|500.00|Остаток на нчало периода"),
                                      u8("1|Агро||0.00|40.00|0.00|0.00|40.00|"),
                                      u8("2|Агро||0.00|0.00|10.00|0.00|30.00|Погашение ссуды"),
                                      u8("0|Агро|ИТОГО|500.00|40.00|10.00|0.00|530.00|"),
                                      u8("1|Банк||1000.00|200.00|100.00|0.00|1100.00|Погашение ссуды"),
                                      u8("2|Банк||0.00|50.00|0.00|0.00|1150.00|"),
                                      u8("0|Банк|ИТОГО|1000.00|250.00|100.00|0.00|1150.00|"),
                                      u8("0||ВСЕГО|1500.00|290.00|110.00|0.00|1680.00|")}));
  // The opening line carries the texts of the repayment it took last; the paying accounts of
  // the card: the issuing one of the first issue, the account of the first repayment.
  const LoanCardRow& opening = card.rows[4];
  EXPECT_EQ(opening.nd01, u8("05/03/2024 11"));
  EXPECT_EQ(opening.nd02, u8("10/03/2024 12"));
  EXPECT_EQ(opening.dv, QDate(2024, 3, 10));
  EXPECT_EQ(opening.dd0nd0, u8("09/03/2024 12"));
  EXPECT_EQ(opening.dv0, QDate(2024, 1, 1));
  EXPECT_EQ(card.rows[5].dv0, QDate(2024, 1, 1));  // the earliest date of the contract so far
  EXPECT_EQ(opening.nomsch, QStringLiteral("90101020000050000 120711000"));
  EXPECT_EQ(card.ndnk1.trimmed(), QStringLiteral("130405000"));
  EXPECT_EQ(card.ndnk2.trimmed(), QStringLiteral("121002000"));
  EXPECT_EQ(opening.nd, card.ndnk1);
}

// Both sides on card accounts, the days after the report date, the earlier months, one line of
// two postings, and a creditor chosen.
TEST(LoanCards, SourcesAndTheMonthsWindow) {
  Cards s;
  s.postings({// Both sides on the card: an issue (the credit account holds "20101") and another
              // operation.
              {kLoan, "120101000", "40101", "Д1", QDate(2024, 3, 3), "30.00", "1"},
              // After the report date, still in March: in the card; April is not.
              {kLoan, kIssue, "40101", "Д1", QDate(2024, 3, 28), "5.00", "2"},
              {kLoan, kIssue, "40101", "Д1", QDate(2024, 4, 1), "99.00", "3"},
              // Earlier months: debits add, credits subtract; 2023 is another year.
              {kLoan, kIssue, "40202", "Д2", QDate(2024, 1, 10), "80.00", "4"},
              {kRepay, kLoan, "40202", "Д2", QDate(2024, 2, 10), "30.00", "5"},
              {kLoan, kIssue, "40202", "Д2", QDate(2023, 12, 10), "1000.00", "6"},
              // One date, document and column: one line of their sum.
              {kRepay, kLoan, "40202", "Д2", QDate(2024, 3, 12), "4.00", "7"},
              {kRepay, kLoan, "40202", "Д2", QDate(2024, 3, 12), "6.00", "7"}});
  const CardInputs in = Cards::inputs("4", "1", QDate(2024, 3, 15));
  // Balances run in the working order (issues, repayments, other operations), the lines show
  // by date and line number.
  EXPECT_EQ(lines(s.loans(in)), (QStringList{u8("1|Агро||50.00|0.00|10.00|0.00|40.00|Погашение ссуды"),
                                             u8("0|Агро|ИТОГО|50.00|0.00|10.00|0.00|40.00|"),
                                             u8("1|Банк||0.00|30.00|0.00|0.00|30.00|"),
                                             u8("3|Банк||0.00|0.00|0.00|-30.00|5.00|"),
                                             u8("2|Банк||0.00|5.00|0.00|0.00|35.00|"),
                                             u8("0|Банк|ИТОГО|0.00|35.00|0.00|-30.00|5.00|"),
                                             u8("0||ВСЕГО|50.00|35.00|10.00|-30.00|45.00|")}));
  // Kind 5 takes the signs the other way round.
  s.postings({{"301110000", kOther, "40202", "К1", QDate(2024, 1, 10), "80.00", "8"},
              {kOther, "301110000", "40202", "К1", QDate(2024, 2, 10), "30.00", "9"}});
  EXPECT_EQ(lines(s.loans(Cards::inputs("5", "1"))).first(), u8("1|Агро||-50.00|0.00|0.00|0.00|-50.00|Остаток на нчало периода"));
  CardInputs bank = in;
  bank.creditor = u8("Банк ");
  const QStringList chosen = lines(s.loans(bank));
  EXPECT_EQ(chosen.size(), 5);
  EXPECT_EQ(chosen.back(), u8("0||ВСЕГО|0.00|35.00|0.00|-30.00|5.00|"));
}

// Over 5,000 generated postings in three months and generated balances, the grand total
// equals the sums of the postings by source in integer kopecks, and each total its lines.
TEST(LoanCards, TotalsAreExactOverGeneratedPostings) {
  Cards s;
  const char* cardAccounts[] = {"120711000", "120101000"};
  const char* others[] = {kIssue, "320101000", kRepay, kOther};
  const char* nrs[] = {"40101", "40202"};
  std::mt19937 rng(11);
  int64_t a = 0, b = 0, c = 0, d = 0, balance = 0;
  std::vector<std::string> amounts(5000), names(5000);
  std::vector<Cards::Posting> rows;
  for (int i = 0; i < 5000; ++i) {
    const int64_t k = int64_t(rng() % 2000000) - 100000;
    amounts[size_t(i)] = Decimal::fromInt(k, 2).toString(2).toStdString();
    names[size_t(i)] = "Д" + std::to_string(rng() % 40);
    const bool debit = rng() % 2;
    const char* card = cardAccounts[rng() % 2];
    const char* other = others[rng() % 4];
    const QDate dv(2024, int(1 + rng() % 3), int(1 + rng() % 28));
    rows.push_back({debit ? card : other, debit ? other : card, nrs[rng() % 2], names[size_t(i)].c_str(), dv, amounts[size_t(i)].c_str(), "1"});
    if (dv.month() < 3) balance += debit ? k : -k;
    else if (debit) (QString::fromLatin1(other).contains(QStringLiteral("30405")) || QString::fromLatin1(other).contains(QStringLiteral("20101")) ? a : d) += k;
    else (QString::fromLatin1(other).contains(QStringLiteral("21002")) || QString::fromLatin1(other).contains(QStringLiteral("20101")) ? b : c) += k;
  }
  s.postings(rows);
  for (int i = 0; i < 60; ++i) {
    const int64_t k = int64_t(rng() % 100000) - 50000;
    s.balance(cardAccounts[i % 2], nrs[i % 2], ("Д" + std::to_string(i % 45)).c_str(), Decimal::fromInt(k, 2).toString(2).toLatin1().constData());
    balance += k;
  }
  const LoanCard card = s.loans(Cards::inputs("4", "1"));
  const LoanCardRow& total = card.rows.back();
  ASSERT_EQ(total.kName, u8("ВСЕГО"));
  EXPECT_EQ(total.sum1, Decimal::fromInt(a, 2));
  EXPECT_EQ(total.sum2, Decimal::fromInt(b, 2));
  EXPECT_EQ(total.sum3, Decimal::fromInt(d - c, 2));
  EXPECT_EQ(total.ost2, Decimal::fromInt(balance + a - b + d - c, 2));
  Decimal ost1, sum1, sum2, sum3, ost2;
  int totals = 0;
  for (const LoanCardRow& r : card.rows) {
    if (r.kName.isEmpty()) {
      ost1 += r.ost1, sum1 += r.sum1, sum2 += r.sum2, sum3 += r.sum3;
      continue;
    }
    if (r.kName != u8("ИТОГО")) continue;
    ++totals;
    EXPECT_EQ(QStringList({r.ost1.toString(2), r.sum1.toString(2), r.sum2.toString(2), r.sum3.toString(2)}),
              QStringList({ost1.toString(2), sum1.toString(2), sum2.toString(2), sum3.toString(2)}));
    EXPECT_EQ(r.ost2, r.ost1 + r.sum1 - r.sum2 + r.sum3);
    ost1 = sum1 = sum2 = sum3 = Decimal();
  }
  EXPECT_EQ(totals, 2);
}

// Signed opening balances, missing tables, no card account, and a counterparty missing from
// the organisations.
TEST(LoanCards, SignsMissingInputsAndRowsWithoutOrganisation) {
  struct Case {
    const char *kind, *doc, *account, *ost0, *first;
  } signs[] = {{"4", "1", "120711000", "-200.00", "-200.00"}, {"5", "1", "301110000", "200.00", "-200.00"}};
  for (const Case& c : signs) {
    Cards s;
    s.balance(c.account, "40101", "Д1", c.ost0);
    EXPECT_EQ(s.loans(Cards::inputs(c.kind, c.doc)).rows.front().ost1.toString(2), QString::fromLatin1(c.first));
  }
  Cards s;
  s.balance(kLoan, "40101", "Д1", "100.00");
  s.contract("2", "Банк", "Д1", "12,5%");
  s.postings({{kLoan, kIssue, "40101", "Д1", QDate(2024, 3, 5), "20.00", "1"}});
  const LoanCard with = s.loans(Cards::inputs("4", "1"));
  EXPECT_EQ(with.rows.front().dgash, QStringLiteral("31/12/2030"));
  EXPECT_EQ(with.rows.front().srokp, u8("на ремонт"));
  // No ved00: no opening rows; no dogovor: blank terms.
  const LoanCard without = s.loans(Cards::inputs("4", "1"), {true, true});
  EXPECT_EQ(lines(without), (QStringList{u8("1|Банк||0.00|20.00|0.00|0.00|20.00|"), u8("0|Банк|ИТОГО|0.00|20.00|0.00|0.00|20.00|"),
                                         u8("0||ВСЕГО|0.00|20.00|0.00|0.00|20.00|")}));
  EXPECT_EQ(without.rows.front().dgash, QString());
  // No card account (an unknown document kind), or no data in the month: only ВСЕГО.
  EXPECT_EQ(lines(s.loans(Cards::inputs("4", "9"))), QStringList{u8("0||ВСЕГО|0.00|0.00|0.00|0.00|0.00|")});
  EXPECT_EQ(lines(s.loans(Cards::inputs("5", "1"))), QStringList{u8("0||ВСЕГО|0.00|0.00|0.00|0.00|0.00|")});

  // A counterparty not in bsporg1: no merge, one group of its own with an empty name.
  s.balance(kLoan, "99999", "Д9", "70.00");
  s.postings({{kLoan, kIssue, "99999", "Д9", QDate(2024, 3, 6), "5.00", "2"}});
  const QStringList all = lines(s.loans(Cards::inputs("4", "1")));
  EXPECT_EQ(all.mid(0, 3), (QStringList{u8("1|||70.00|0.00|0.00|0.00|70.00|Остаток на нчало периода"), u8("2|||0.00|5.00|0.00|0.00|75.00|"),
                                        u8("0||ИТОГО|70.00|5.00|0.00|0.00|75.00|")}));
  EXPECT_EQ(all.back(), u8("0||ВСЕГО|170.00|25.00|0.00|0.00|195.00|"));
}

// The card of interest: balances of both signs not netted, earlier months added to them, the
// opening line taking the first accrual and the first payment, a balance changing sign, the
// contract's rate.
TEST(InterestCard, OpeningDebitAndCreditBalancesAndTheFirstOperations) {
  Cards s;
  const char* acc = "120721000";
  s.balance(acc, "40101", "Д1", "300.00");
  s.balance(acc, "40101", "Д1", "-50.00");
  s.contract("2", "Банк", "Д1", "12,5%");
  s.contract("3", "Агро", "Д2", "7%");  // a debt contract: not the interest card's
  const char* ist = "90101020000050000710";
  s.postings({{acc, kOther, "40101", "Д1", QDate(2024, 1, 10), "40.00", "1", ist},
              {kOther, acc, "40101", "Д1", QDate(2024, 2, 10), "15.00", "2", "", ist},
              // March: two payments, two accruals.
              {kOther, acc, "40101", "Д1", QDate(2024, 3, 5), "200.00", "3", "", ist},
              {acc, kOther, "40101", "Д1", QDate(2024, 3, 6), "10.00", "4", ist},
              {kOther, acc, "40101", "Д1", QDate(2024, 3, 7), "300.00", "5", "", ist},
              {acc, kOther, "40101", "Д1", QDate(2024, 3, 8), "1.00", "6", ist},
              // No opening balance: a line each, from 0.
              {acc, kOther, "40202", "Д2", QDate(2024, 3, 9), "8.00", "7"},
              {kOther, acc, "40202", "Д2", QDate(2024, 3, 10), "3.00", "8"}});
  const std::vector<InterestCardRow> rows = s.interest(Cards::inputs("4", "2"));
  EXPECT_EQ(lines(rows), (QStringList{u8("Агро||0.00|0.00|8.00|0.00|8.00|0.00||"),
                                      u8("Агро||0.00|0.00|0.00|3.00|5.00|0.00|10.03|09/03/2024 8"),
                                      u8("Агро|ИТОГО|0.00|0.00|8.00|3.00|5.00|0.00||"),
                                      // Shown by account and date: the second accrual, without a
                                      // date, before the opening line; the balances run in the
                                      // working order: 340 − 65 + 10 − 200 = 85 debit, then 86,
                                      // then 86 − 300: a credit balance of 214.
                                      u8("Банк||0.00|0.00|1.00|0.00|86.00|0.00||"),
                                      u8("Банк||340.00|65.00|10.00|200.00|85.00|0.00|05.03|04/03/2024 3"),
                                      u8("Банк||0.00|0.00|0.00|300.00|0.00|214.00|07.03|06/03/2024 5"),
                                      u8("Банк|ИТОГО|340.00|65.00|11.00|500.00|0.00|214.00||"),
                                      u8("|ВСЕГО|340.00|65.00|19.00|503.00|0.00|209.00||")}));
  EXPECT_EQ(rows[4].procst.toString(2), QStringLiteral("12.50"));
  EXPECT_EQ(rows[0].procst.toString(2), QStringLiteral("0.00"));
  EXPECT_EQ(rows[4].nchet, QStringLiteral("90101020000050000 120721000"));
  EXPECT_EQ(rows[0].nchet, QStringLiteral("                  120721000"));
  // No ved00: the earlier months alone open the line.
  EXPECT_EQ(lines(s.interest(Cards::inputs("4", "2"), {true, false}))[4], u8("Банк||40.00|15.00|10.00|200.00|0.00|165.00|05.03|04/03/2024 3"));
}

QStringList shown(ui::BrowseWindow& w, const QStringList& fields) {
  QStringList out;
  for (int i = 0; i < w.model().rowCount(); ++i) {
    const DbfRecord r = w.model().record(i);
    QStringList v;
    for (const QString& f : fields)
      if (w.model().table().fieldIndex(f) >= 0) v << r.get(f).display().trimmed();
    out << v.join(u'|');
  }
  return out;
}

// The workbooks of a folder, each read back with python3-openpyxl: "name|A1 text …" per row
// of the first sheet, cells joined by ";".
QStringList workbookRows(const QString& path) {
  const auto r = orve::test::runPython(QStringLiteral(R"(
import sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]
for row in ws.iter_rows(values_only=True):
    cells = ['' if v is None else str(v) for v in row]
    while cells and cells[-1] == '':
        cells.pop()
    if cells:
        print(';'.join(cells))
)"), {path});
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  return r.out.split(u'\n', Qt::SkipEmptyParts);
}

struct Program : Cards {
  Program() {
    output::registerPrintButton();
    main = std::make_unique<ui::MainWindow>();
    main->resize(1400, 800);
    main->show();
    rasdkr = QStringLiteral("4");
    rr1 = QStringLiteral("4");
    rr2 = QStringLiteral("1");
    dat1kr = QDate(2024, 1, 1);
    dat2kr = QDate(2024, 3, 31);
    kdr = QDate(2024, 3, 31);
    rskorg = QString();
    prpr = 0;
    VarStore::global().set(QStringLiteral("grim"), Value(u8("Финансовое управление Ульдинского района")));
    shell::rrasd = u8("Раздел А");
    for (int i = 1; i <= 3; ++i) {
      VarStore::global().set(QStringLiteral("podpO%1").arg(i), Value(u8("Должность %1").arg(i)));
      VarStore::global().set(QStringLiteral("fioO%1").arg(i), Value(u8("Фамилия %1").arg(i)));
    }
  }
  // The workbooks the print button left in the workstation folder, by name.
  QStringList books() const {
    QStringList out = QDir(dir.path() + QStringLiteral("/station")).entryList({QStringLiteral("*.xlsx")}, QDir::Files, QDir::Name);
    return out;
  }
  void clearBooks() {
    for (const QString& b : books()) QFile::remove(station(b));
  }
  // Runs `program`, pressing the print button once its browse is open.
  void runAndPrint(void (*program)(), QStringList* rows = nullptr, QStringList* cols = nullptr, QString* title = nullptr) {
    kartotOpened() = [=](ui::BrowseWindow& w) {
      if (rows) *rows = shown(w, {QStringLiteral("org"), QStringLiteral("k_name"), QStringLiteral("npp")});
      if (cols) *cols = columnHeaders(w);
      if (title) *title = w.title();
      // The decorator paints the rows once the window has opened.
      QTimer::singleShot(0, &w, [&w] {
        EXPECT_EQ(w.model().colourAt(w.model().rowCount() - 1, 0), shell::colour::total);  // ВСЕГО grey at once
        shell::bcbrwtoolbar* bar = shell::brotlbBar();
        if (bar) {
          EXPECT_TRUE(bar->isShown(QStringLiteral("bcprintbutton1")));
          EXPECT_FALSE(bar->isShown(QStringLiteral("bcappebutton1")));
          EXPECT_FALSE(bar->isShown(QStringLiteral("bcdelebutton1")));
          ui::pressKey(bar->button(QStringLiteral("bcprintbutton1")), Qt::Key_Space);
        }
        if (!bar) ADD_FAILURE() << "no record tool bar";
        w.end(ui::key::Esc);
      });
    };
    program();
  }
};

// Form 0504057, section 1: the browse, then one workbook per personal account without the
// totals, its slots filled from the card's state.
TEST(LoanCards, ProgramShowsTheCardAndPrintsOneWorkbookPerAccount) {
  Program s;
  s.balance(kLoan, "40817810000000040101", "Д1", "1000.00");
  s.org("40817810000000040101", "Школа");
  s.org("40817810000000040202", "Больница");
  s.postings({{kLoan, kIssue, "40817810000000040101", "Д1", QDate(2024, 3, 5), "200.00", "11"},
              {kLoan, kIssue, "40817810000000040202", "Д2", QDate(2024, 3, 6), "40.00", "12"}});
  QStringList rows, cols;
  QString title;
  s.runAndPrint(&kuifd057, &rows, &cols, &title);
  EXPECT_EQ(title, u8("Карточка учета выданных ссуд (кредитов). Раздел 1. на 31/03/2024"));
  EXPECT_EQ(cols, (QStringList{u8("Получатель"), u8("Назначение ссуды"), u8("Наим.док."), u8("Дата дог."), u8("№ дог."),
                               u8("Срок погашения"), u8("Остаток на нач.мес."), u8("Дата, № док."), u8("Выдано"), u8("Дата, № док."),
                               u8("Погашено"), u8("Дата, № док."), u8("Прочие опер."), u8("Остаток на кон.мес.")}));
  EXPECT_EQ(rows, (QStringList{u8("Больница||1"), u8("Больница|ИТОГО|0"), u8("Школа||1"), u8("Школа|ИТОГО|0"), u8("|ВСЕГО|0")}));
  EXPECT_EQ(mes11.get(), u8("03/2024г."));
  EXPECT_EQ(shell::zag.get(), u8(" на 31/03/2024"));
  EXPECT_EQ(shell::mgrbrw.get(), QString());
  const QStringList books = s.books();
  ASSERT_EQ(books.size(), 2) << books.join(u',').toStdString();
  EXPECT_TRUE(books[0].endsWith(QStringLiteral("40101.xlsx")));
  EXPECT_TRUE(books[1].endsWith(QStringLiteral("40202.xlsx")));
  const QString all = workbookRows(s.station(books[0])).join(u'\n');
  // The row of q17 for that account only, no totals; the slots.
  EXPECT_TRUE(all.contains(u8("Школа"))) << all.toStdString();
  EXPECT_FALSE(all.contains(u8("Больница")));
  EXPECT_FALSE(all.contains(u8("ИТОГО")));
  EXPECT_FALSE(all.contains(u8("ВСЕГО")));
  EXPECT_TRUE(all.contains(u8("1200"))) << all.toStdString();
  for (const char* slot : {"Раздел А", "Должность 2", "Фамилия 3", "130405000", "31/03/2024"}) EXPECT_TRUE(all.contains(u8(slot))) << slot;
}

// Form 0504058: one workbook per contract with its ИТОГО; the kind 5 columns; then the interest
// card's columns and its slots of the Uldinsky budget; Esc during the computation.
TEST(LoanCards, StateDebtAndInterestCardsThroughTheProgram) {
  Program s;
  rasdkr = QStringLiteral("5");
  rr1 = QStringLiteral("5");
  s.balance("301110000", "40101", "К1", "-500.00");
  s.contract("3", "Банк", "К1", "", "01/06/2027");
  s.postings({{"140101000", "301110000", "40101", "К1", QDate(2024, 3, 5), "100.00", "21", "", "90101020000050000710"},
              {"140101000", "301110000", "40101", "К1", QDate(2024, 3, 20), "30.00", "23", "", "90201020000050000710"},
              {"301110000", kOther, "40101", "К2", QDate(2024, 3, 9), "20.00", "22", "90101020000050000810"}});
  QStringList rows, cols;
  s.runAndPrint(&kuifd057, &rows, &cols);
  EXPECT_EQ(rows, (QStringList{u8("Банк||1"), u8("Банк||2"), u8("Банк|ИТОГО|0"), u8("Банк||1"), u8("Банк|ИТОГО|0"), u8("|ВСЕГО|0")}));
  EXPECT_EQ(cols, (QStringList{u8("Получатель"), u8("Дата, № дог."), u8("Дата начала"), u8("Дата конца"), u8("№ п/п"),
                               u8("Дата операции"), u8("Содержание оп."), u8("Наим.док."), u8("Дата, № док."),
                               u8("Остаток на 01/03/2024г."), u8("Привлечено"), u8("Погашено"), u8("Прочие опер."),
                               u8("Остаток на 31/03/2024г.")}));
  QStringList books = s.books();
  ASSERT_EQ(books.size(), 2) << books.join(u',').toStdString();
  const QString k1 = workbookRows(s.station(books[0])).join(u'\n');
  EXPECT_TRUE(k1.contains(u8("ИТОГО"))) << k1.toStdString();
  EXPECT_FALSE(k1.contains(u8("ВСЕГО")));
  EXPECT_FALSE(k1.contains(u8("К2")));
  // Slot 4 the account of the contract's first line, 16 to 19 its dates and the month.
  for (const char* slot : {"Счет:;+90101020000050000 301110000", "Дата:;+01.01.2024", "Дата:;+01.06.2027", "Месяц, год:;+03/2024г.",
                           ";31/03/2024г."})
    EXPECT_TRUE(k1.contains(QRegularExpression(u8(slot)))) << slot << "\n" << k1.toStdString();

  // Section 2 shows the account column and the accrual headers.
  rr2 = QStringLiteral("2");
  s.clearBooks();
  s.runAndPrint(&kuifd057, nullptr, &cols);
  EXPECT_TRUE(cols.contains(u8("Номер счета")));
  EXPECT_TRUE(cols.contains(u8("Начислено")));
  EXPECT_EQ(shell::rbasa.get(), QStringLiteral("f05040582.xlt"));

  // The interest card: one workbook per account, the budget of the Uldinsky district.
  rasdkr = QStringLiteral("4");
  rr1 = QStringLiteral("4");
  s.postings({{"120721000", kOther, "40101", "Д1", QDate(2024, 3, 5), "9.00", "31"}});
  s.clearBooks();
  QString title;
  s.runAndPrint(&kuifd0572, &rows, &cols, &title);
  EXPECT_EQ(title, u8("Карточка учета выданных ссуд (кредитов). Раздел 2. на 31/03/2024"));
  EXPECT_EQ(cols.mid(4, 4), (QStringList{u8("Номер счета"), u8("%"), u8("Ост.на нач.мес.деб."), u8("Ост.на нач.мес.кред.")}));
  books = s.books();
  ASSERT_EQ(books.size(), 1);
  const QString interest = workbookRows(s.station(books[0])).join(u'\n');
  for (const char* slot : {"Бюджет Ульдинского района", "собственные, за счет субвенций", "Банк", "9"})
    EXPECT_TRUE(interest.contains(u8(slot))) << slot << "\n" << interest.toStdString();

  // Esc during the computation: no browse, the last key Esc.
  s.ui.cancelProgressAtStep(1);
  bool opened = false;
  kartotOpened() = [&](ui::BrowseWindow&) { opened = true; };
  kuifd0572();
  EXPECT_FALSE(opened);
  EXPECT_EQ(ui::lastKey(), ui::key::Esc);
}

}  // namespace
}  // namespace orve::debtbook::test
