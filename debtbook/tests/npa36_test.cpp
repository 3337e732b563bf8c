// The statement by 36-НПА: its refusals and Esc through the page's button, the example rows
// (signs, prefixes, counterparties and contracts missing, the total), the total tied to an
// independent sum over generated postings read by python3-dbfread, the browse "znevpos" with its
// tool bar, colours and print (the workbook read back by python3-openpyxl), an edit that writes
// nothing but q35; and the list of lower budgets of the import page driven with the mouse.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCryptographicHash>
#include <QDirIterator>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <array>
#include <map>
#include <random>

#include "debtbook/contracts.h"
#include "debtbook/dolg.h"
#include "debtbook/formkred.h"
#include "debtbook/formvars.h"
#include "debtbook/klassd.h"
#include "debtbook/kuifd.h"
#include "debtbook/npa36.h"
#include "debtbook/tests/fixture.h"
#include "output/printbtn.h"
#include "platform/engine/container.h"
#include "platform/ui/browse.h"
#include "platform/ui/events.h"
#include "platform/ui/mainwindow.h"
#include "shell/areas.h"
#include "shell/brwtoolbar.h"
#include "shell/roles.h"
#include "shell/state.h"

namespace orve::debtbook::test {
namespace {

// Date of contract 12-к in every test that uses it. A contract is matched by number and date
// together, so postings, balances and the classifier record must all carry this same day.
const QDate k15march(2009, 3, 15);

// The demo installation with the statement's tables emptied, filled by each test.
struct Npa : WithForm {
  // td01 and bsporg1 are filled in by the constructor from the paths the database container gives;
  // ved00 and dogovor lie at fixed names in the ispol folder. The initialisers call ispol(), which
  // works because the WithForm base is built before the members.
  QString td01, bsporg1, ved00 = ispol(QStringLiteral("ved00.dbf")), dogovor = ispol(QStringLiteral("dogovor.dbf"));

  // Lays an empty balance table and an empty contracts classifier with the fields the computation
  // reads, plus one settings row that is enough for a statement: account 120501000, kind 3,
  // section 1.
  Npa() {
    auto c = engine::Container::open(db + QStringLiteral("/budget.dbc"), OpenMode::Shared);
    td01 = c->tablePath(QStringLiteral("td01"));
    bsporg1 = c->tablePath(QStringLiteral("bsporg1"));
    DbfTable::create(ved00, {DbfField::C("vo", 1), DbfField::C("ndnk", 14), DbfField::C("nrs", 20), DbfField::C("nomb", 3),
                             DbfField::N("ost0", 16, 2), DbfField::C("korg", 100), DbfField::C("ndog", 14), DbfField::D("ddog")});
    // The old classifier goes together with its otx file, so the new empty table does not start
    // beside an index of other records.
    QFile::remove(dogovor);
    QFile::remove(ispol(QStringLiteral("dogovor.otx")));
    DbfTable::create(dogovor, debtContractFields());
    settings({{"120501000", "3", "1"}});
    svf = QStringLiteral("999 999 999 999.99");
  }
  ~Npa() {
    // The hook outlives the test, while the lambdas put into it capture locals of the test by
    // reference. Emptying it here keeps a later test from calling into a dead stack frame.
    npa36Opened() = {};
  }
  // Settings rows: account, kind, section.
  void settings(const std::vector<std::array<const char*, 3>>& rows) {
    // Each call replaces the whole table: the file is removed and created anew, so rows of an
    // earlier call, the constructor's included, do not linger.
    const QString path = ispol(QStringLiteral("ustdolg.dbf"));
    QFile::remove(path);
    auto t = DbfTable::create(path, ustdolgFields());
    for (const auto& [a, vo, s] : rows) {
      DbfRecord r = t->blank();
      r.set(QStringLiteral("ndnk"), Value(QString::fromLatin1(a)));
      r.set(QStringLiteral("vo"), Value(QString::fromLatin1(vo)));
      r.set(QStringLiteral("rasd"), Value(QString::fromLatin1(s)));
      t->append(r);
    }
  }
  void org(const QString& nrs, const QString& korg) { addOrganisation(bsporg1, nrs, korg); }
  // A posting names its counterparty by the account nrs, not by name; the name comes from the
  // organisation with that account. It has no unit here, so edizm stays blank and sumst counts as
  // roubles.
  struct Posting {
    QString nd, nk, nrs, ndog;
    QDate ddog, dv;
    Decimal sumst;
  };
  void postings(const std::vector<Posting>& rows) {
    auto t = DbfTable::open(td01, OpenMode::Shared);
    for (const Posting& p : rows) {
      DbfRecord r = t->blank();
      // The first element spells out std::pair and so fixes the element type of the list; the bare
      // braces after it depend on that.
      for (const auto& [f, v] : {std::pair{"nd", p.nd}, {"nk", p.nk}, {"nrs", p.nrs}, {"ndog", p.ndog}})
        r.set(QString::fromLatin1(f), Value(v));
      r.set(QStringLiteral("nomb"), Value(QStringLiteral("001")));
      r.set(QStringLiteral("ddog"), Value(p.ddog));
      r.set(QStringLiteral("dv"), Value(p.dv));
      r.set(QStringLiteral("sumst"), Value(p.sumst));
      t->append(r);
    }
  }
  // An opening balance of kind 3. Unlike a posting it carries the counterparty's name in korg and
  // no nrs, so a balance and a posting join in one row only when the organisation's name equals
  // korg. A debt is laid as a negative ost0: -1000.00 shows as 1000.00 owed.
  void balance(const QString& ndnk, const QString& korg, const QString& ndog, const QDate& ddog, const Decimal& ost0) {
    auto t = DbfTable::open(ved00, OpenMode::Shared);
    DbfRecord r = t->blank();
    r.set(QStringLiteral("vo"), Value(QStringLiteral("3")));
    r.set(QStringLiteral("ndnk"), Value(ndnk));
    r.set(QStringLiteral("korg"), Value(korg));
    r.set(QStringLiteral("ndog"), Value(ndog));
    r.set(QStringLiteral("ddog"), Value(ddog));
    r.set(QStringLiteral("ost0"), Value(ost0));
    t->append(r);
  }
  void contract(const QString& korg, const QString& ndog, const QDate& ddog, const char* rasd,
                const std::vector<std::pair<const char*, Value>>& extra = {}) {
    auto t = DbfTable::open(dogovor, OpenMode::Shared);
    DbfRecord r = t->blank();
    r.set(QStringLiteral("vo"), Value(QStringLiteral("3")));
    r.set(QStringLiteral("rasd"), Value(QString::fromLatin1(rasd)));
    r.set(QStringLiteral("korg"), Value(korg));
    r.set(QStringLiteral("ndog"), Value(ndog));
    r.set(QStringLiteral("ddog"), Value(ddog));
    // Extra fields are set after the fixed ones, so an entry of the same name would override what
    // the parameters gave.
    for (const auto& [f, v] : extra) r.set(QString::fromLatin1(f), v);
    t->append(r);
  }
  // Runs the computation without the form. The tables are reopened on each call, so rows appended
  // since the last call count, and they must stay open until computeNpa36 returns because it gets
  // bare pointers.
  std::vector<Npa36Row> compute() {
    auto u = DbfTable::open(ispol(QStringLiteral("ustdolg.dbf")));
    auto p = DbfTable::open(td01), o = DbfTable::open(bsporg1), v = DbfTable::open(ved00), k = DbfTable::open(dogovor);
    return computeNpa36(npa36Accounts(*u).prefixes, {p.get(), v.get(), o.get(), k.get(), {}});
  }
  FormKred& open() {
    openForm();
    return *form;
  }
  // Presses the page's button from the keyboard. When the statement opens, the call returns after
  // its browse has ended, so a test that gets that far must install an npa36Opened hook that ends
  // the window.
  void press() { ui::pressKey(form->at(1, QStringLiteral("Command9")), Qt::Key_Space); }

  // The example: a contract of the classifier with a balance and turnovers on several
  // accounts of the prefix, a counterparty the organisations do not name, a balance of a
  // contract the classifier holds under another date; postings of other prefixes and kinds.
  void example() {
    // Of the four settings rows the first alone gives a prefix, 120501: the second and third are
    // of other kinds, and the fourth is kind 3 with a blank section.
    settings({{"120501000", "3", "1"}, {"120502000", "2", "1"}, {"120503000", "1", "1"}, {"120504000", "3", " "}});
    const QString bank = u8("Банк Заречье"), minfin = u8("Минфин области");
    const QString known = QStringLiteral("40700000000000000001"), unknown = QStringLiteral("40799999999999999999");
    org(known, bank);
    contract(bank, u8("12-к"), k15march, "1",
             {{"sumdog", Value(num("5000.00"))}, {"procst", Value(QStringLiteral("12,5"))}, {"dv", Value(QDate(2009, 3, 20))},
              {"dgash", Value(QStringLiteral("15/03/2012"))}, {"srokp", Value(u8("Покрытие дефицита"))},
              {"formo", Value(u8("Без обеспечения"))}});
    contract(minfin, u8("БК-1"), QDate(2016, 2, 4), "4", {{"sumdog", Value(num("9000.00"))}});
    // The blanks inside the account and before the contract number are deliberate: this balance
    // must still fall on prefix 120501 and join the postings of 12-к, which are written without
    // them.
    balance(QStringLiteral("1 205 01 000"), bank, u8(" 12-к"), k15march, num("-1000.00"));
    // The classifier has БК-1 dated 4 February and the balance 3 February. The dates differ, so
    // the row shows 2500.00 of debt but takes no loan sum, and the 9000.00 stays out of the total.
    balance(QStringLiteral("120501000"), minfin, u8("БК-1"), QDate(2016, 2, 3), num("-2500.00"));
    // Same creditor and contract on prefix 120502: if it leaked in, the row would show 3277.00
    // instead of 2500.00.
    balance(QStringLiteral("120502000"), minfin, u8("БК-1"), QDate(2016, 2, 3), num("-777.00"));
    const QString k12 = u8("12-к"), other = QStringLiteral("140110151");
    // A credit on the prefix raises the debt and a debit lowers it. For 12-к: 1000.00 opening +
    // 200.00 + 300.00 - 300.00 = 1200.00. With 2500.00 and 700.00 of the other two creditors the
    // total is 4400.00.
    postings({{other, QStringLiteral("120501000"), known, k12, k15march, QDate(2016, 2, 1), num("200.00")},
              // After the report date: it counts.
              {other, QStringLiteral("120501200"), known, k12, k15march, QDate(2016, 12, 20), num("300.00")},
              {QStringLiteral("120501000"), other, known, k12, k15march, QDate(2016, 3, 5), num("300.00")},
              // Both sides on the prefix: nothing.
              {QStringLiteral("120501000"), QStringLiteral("120501100"), known, k12, k15march, QDate(2016, 3, 6), num("10000.00")},
              // Other prefixes, kinds "1" and "2", a kind "3" row without a section.
              {QStringLiteral("120502000"), other, known, k12, k15march, QDate(2016, 3, 5), num("999.00")},
              {other, QStringLiteral("120503000"), known, k12, k15march, QDate(2016, 3, 5), num("50.00")},
              {other, QStringLiteral("120504000"), known, k12, k15march, QDate(2016, 3, 5), num("60.00")},
              {other, QStringLiteral("120501000"), unknown, u8("5-з"), QDate(2016, 2, 1), QDate(2016, 2, 1), num("700.00")}});
  }
};

// One row as text, fields joined by a bar, so that a failed comparison prints readable lines. An
// invalid date becomes an empty field.
QString rowText(const Npa36Row& r) {
  return QStringList{QString::number(r.npp), r.korg, r.rekv, r.sumdog.toString(), r.procst,
                     r.dv.isValid() ? r.dv.toString(QStringLiteral("dd/MM/yyyy")) : QString(), r.dgash, r.ost0.toString(), r.srokp,
                     r.formo}
      .join(u'|');
}

// ---------------------------------------------------------------- the computation

TEST(Npa36, TheExampleRowsAndTheTotal) {
  Npa n;
  n.example();
  QStringList rows;
  for (const Npa36Row& r : n.compute()) rows << rowText(r);
  // The creditor whose account no organisation has keeps its row, with an empty name and in first
  // place. It has no classifier record either, so the contract fields are blank and the loan sum
  // is 0.
  EXPECT_EQ(rows, QStringList({u8("1||5-з 01/02/2016|0||||700.00||"),
                               u8("2|Банк Заречье|12-к 15/03/2009|5000.00|12,5|20/03/2009|15/03/2012|1200.00|Покрытие дефицита|"
                                  "Без обеспечения"),
                               u8("3|Минфин области|БК-1 03/02/2016|0||||2500.00||"), u8("4|ИТОГО||5000.00||||4400.00||")}))
      << rows.join(u'\n').toStdString();
  // The work table as an independent reader sees it.
  const QString q35 = n.station(QStringLiteral("q35.dbf"));
  // Written from a fresh computation and read back outside the program, so a fault in the
  // program's own reader cannot hide one in its writer. The reader gives numbers as floats and an
  // empty date as None.
  writeNpa36Table(q35, n.compute());
  EXPECT_EQ(dbfRows(q35, QStringLiteral("npp,korg,rekv,sumdog,procst,dv,dgash,ost0")),
            QStringList({u8("1||5-з 01/02/2016|0.0||None||700.0"), u8("2|Банк Заречье|12-к 15/03/2009|5000.0|12,5|2009-03-20|15/03/2012|1200.0"),
                         u8("3|Минфин области|БК-1 03/02/2016|0.0||None||2500.0"), u8("4|ИТОГО||5000.0||None||4400.0")}));
  // Only the kind "3" rows with a section give prefixes.
  auto u = DbfTable::open(n.ispol(QStringLiteral("ustdolg.dbf")));
  // A prefix is the first six characters of the account: 120501000 gives 120501.
  EXPECT_EQ(npa36Accounts(*u).prefixes, QStringList{QStringLiteral("120501")});
}

// 20,000 postings of signed kopeck amounts over the year, counterparties partly unnamed, 300
// balances some with blanks in their accounts, one contract entered under two sections: the
// total is the independent sum, and the twice-entered contract has one row.
TEST(Npa36, TheTotalTiesToThePostingsAndBalances) {
  Npa n;
  // The second account is written with blanks and must give prefix 120599; the rows of kinds 2 and
  // 1 must give none.
  n.settings({{"120501000", "3", "1"}, {"1 205 99 100", "3", "4"}, {"120502000", "2", "1"}, {"120503000", "1", "1"}});
  // A mix of accounts on the two prefixes, accounts on other prefixes, and 12050, which is shorter
  // than a prefix and must match nothing.
  const QStringList accounts = {QStringLiteral("120501000"), QStringLiteral("120501200"), QStringLiteral("120599100"),
                                QStringLiteral("120502000"), QStringLiteral("120503000"), QStringLiteral("140110151"),
                                QStringLiteral("12050")};
  // Sixteen fixed digits and a four-digit number fill the twenty characters of nrs.
  auto nrs = [](int i) { return QStringLiteral("4070281000000000%1").arg(i, 4, 10, QLatin1Char('0')); };
  // Organisations exist for numbers 0 to 19 while postings draw from 0 to 29, so about a third of
  // the postings have no named creditor and must still reach the total.
  for (int i = 0; i < 20; ++i) n.org(nrs(i), u8("Кредитор %1").arg(i));
  // A fixed seed, so that a failure comes back on the next run.
  std::mt19937 rng(36);
  // Number and date both follow from c, so equal c means the same contract everywhere: 7 gives Д-7
  // of 8 January 2015.
  auto contractOf = [](int c) { return std::pair{QStringLiteral("Д-%1").arg(c), QDate(2015, 1, 1).addDays(c)}; };
  {
    // The block closes the table, and with it the appended rows, before the computation and the
    // Python reader open the file.
    auto t = DbfTable::open(n.td01, OpenMode::Shared);
    for (int i = 0; i < 20000; ++i) {
      DbfRecord r = t->blank();
      const int c = int(rng() % 40);
      // Debit and credit are drawn independently, so some postings have both sides on the
      // prefixes; they add and subtract the same sum and cancel out.
      r.set(QStringLiteral("nd"), Value(accounts[int(rng() % accounts.size())]));
      r.set(QStringLiteral("nk"), Value(accounts[int(rng() % accounts.size())]));
      r.set(QStringLiteral("nrs"), Value(nrs(int(rng() % 30))));
      r.set(QStringLiteral("nomb"), Value(QStringLiteral("001")));
      r.set(QStringLiteral("ndog"), Value(contractOf(c).first));
      r.set(QStringLiteral("ddog"), Value(contractOf(c).second));
      // 2016 is a leap year, so 366 days reach 31 December.
      r.set(QStringLiteral("dv"), Value(QDate(2016, 1, 1).addDays(int(rng() % 366))));
      // The remainder is made signed before the subtraction, since the generator's numbers are
      // unsigned. The range is -100000.00 to 99999.99, held as whole kopecks with two decimals.
      r.set(QStringLiteral("sumst"), Value(Decimal::fromInt(int64_t(rng() % 20000000) - 10000000, 2)));
      t->append(r);
    }
  }
  for (int i = 0; i < 300; ++i) {
    QString a = accounts[int(rng() % accounts.size())];
    // Every third balance gets blanks in its account: 120501000 becomes 1 205 01 000, the same
    // account to the statement.
    if (i % 3 == 0) a = a.left(1) + u' ' + a.mid(1, 3) + u' ' + a.mid(4, 2) + u' ' + a.mid(6);
    const auto [ndog, ddog] = contractOf(int(rng() % 40));
    // Creditors run to 24 while the classifier knows 0 to 19, so some balances find no contract.
    n.balance(a, u8("Кредитор %1").arg(int(rng() % 25)), ndog, ddog, Decimal::fromInt(int64_t(rng() % 2000000) - 1000000, 2));
  }
  // 40 contracts for each of 20 creditors, 800 records in all, so that a contract number alone
  // does not tell the creditor.
  for (int c = 0; c < 40; ++c)
    for (int k = 0; k < 20; ++k) n.contract(u8("Кредитор %1").arg(k), contractOf(c).first, contractOf(c).second, "1",
                                             {{"sumdog", Value(num("100.00"))}});
  // Кредитор 3's Д-7 once more under section 4.
  n.contract(u8("Кредитор 3"), contractOf(7).first, contractOf(7).second, "4", {{"sumdog", Value(num("100.00"))}});

  const std::vector<Npa36Row> rows = n.compute();
  ASSERT_FALSE(rows.empty());
  const Npa36Row& total = rows.back();
  EXPECT_EQ(total.korg, u8("ИТОГО"));
  // The same rule written a second time: blanks dropped, six characters compared, credits added,
  // debits and opening balances subtracted. It sums whole kopecks, so float rounding does not
  // build up over 20,000 rows.
  const auto r = orve::test::runPython(QStringLiteral(R"(
import sys, dbfread
pre = ('120501', '120599')
def on(a): return a.replace(' ', '')[:6] in pre
kop = lambda d: int(round(d * 100))
s = 0
for p in dbfread.DBF(sys.argv[1], encoding='cp1251'):
    if on(p['NK']): s += kop(p['SUMST'])
    if on(p['ND']): s -= kop(p['SUMST'])
for b in dbfread.DBF(sys.argv[2], encoding='cp1251'):
    if on(b['NDNK']): s -= kop(b['OST0'])
print(s)
)"), {n.td01, n.ved00});
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  // The script prints kopecks; scale 2 turns 440000 into 4400.00.
  EXPECT_EQ(total.ost0.toString(), Decimal::fromInt(r.out.trimmed().toLongLong(), 2).toString());
  int twice = 0;
  Decimal sumdog;
  // Stops before the last row, which is the total; counting it in would double the sum.
  for (size_t i = 0; i + 1 < rows.size(); ++i) {
    twice += rows[i].korg == u8("Кредитор 3") && rows[i].rekv == u8("Д-7 08/01/2015");
    sumdog += rows[i].sumdog;
  }
  EXPECT_EQ(twice, 1);
  EXPECT_EQ(total.sumdog, sumdog);
  // The total row is numbered like the others, so its number equals the count of rows with itself
  // included.
  EXPECT_EQ(total.npp, int(rows.size()));
}

// A posting entered in thousands is the same money in the debt book, in this statement and
// in the turnover statement of the cards page: 1,500 with unit 1000 is 1,500,000 roubles; a
// posting with a blank unit counts as entered in roubles.
TEST(Npa36, APostingsUnitCountsAlikeInTheDebtBookAndTheStatements) {
  Npa n;
  const QString account = QStringLiteral("301010000"), known = QStringLiteral("40700000000000000001");
  {
    const QString path = n.ispol(QStringLiteral("ustdolg.dbf"));
    QFile::remove(path);
    auto t = DbfTable::create(path, ustdolgFields());
    // Two settings rows for one account: the statement takes its prefix from kind 3, and the
    // turnover statement below asks for kind 1.
    for (const char* vo : {"3", "1"}) {
      DbfRecord r = t->blank();
      r.set(QStringLiteral("vo"), Value(QString::fromLatin1(vo)));
      r.set(QStringLiteral("ndnk"), Value(account));
      r.set(QStringLiteral("rasd"), Value(QStringLiteral("1")));
      r.set(QStringLiteral("podrasd"), Value(QStringLiteral("1")));
      t->append(r);
    }
  }
  n.org(known, u8("Банк Заречье"));
  n.contract(u8("Банк Заречье"), u8("12-к"), k15march, "1", {{"podrasd", Value(QStringLiteral("1"))}});
  {
    auto t = DbfTable::open(n.td01, OpenMode::Shared);
    // A unit of 0 here means that edizm is not set at all, which gives the blank unit. Expected:
    // 1500.00 x 1000 + 20.50 = 1500020.50.
    for (const auto& [sumst, edizm] : {std::pair{"1500.00", 1000}, {"20.50", 0}}) {
      DbfRecord r = t->blank();
      r.set(QStringLiteral("nd"), Value(QStringLiteral("140110151")));
      r.set(QStringLiteral("nk"), Value(account));
      r.set(QStringLiteral("nrs"), Value(known));
      r.set(QStringLiteral("nomb"), Value(QStringLiteral("001")));
      r.set(QStringLiteral("ndog"), Value(u8("12-к")));
      r.set(QStringLiteral("ddog"), Value(k15march));
      r.set(QStringLiteral("dv"), Value(QDate(2016, 3, 10)));
      r.set(QStringLiteral("sumst"), Value(num(sumst)));
      if (edizm) r.set(QStringLiteral("edizm"), Value(edizm));
      t->append(r);
    }
  }
  const Decimal expected = num("1500020.50");
  // Opened after the appends and then shared by all three computations, so they work on the very
  // same records.
  auto u = DbfTable::open(n.ispol(QStringLiteral("ustdolg.dbf")));
  auto p = DbfTable::open(n.td01), o = DbfTable::open(n.bsporg1), v = DbfTable::open(n.ved00), k = DbfTable::open(n.dogovor);

  BookInputs in;
  // The postings are dated 10 March, within this report date and within the March period of the
  // turnover statement.
  in.dat2dk = QDate(2016, 3, 31);
  in.rasd = in.podrasd = QStringLiteral("1");
  const std::vector<BookRow> book = computeBook(in, {u.get(), p.get(), v.get(), o.get(), k.get()});
  ASSERT_FALSE(book.empty());
  EXPECT_EQ(book.back().prix, expected);
  // There is no opening balance and no debit posting, so what was received and what is owed must
  // be equal.
  EXPECT_EQ(book.back().zadol, expected);
  // In thousands the book shows the same money divided.
  in.drub = 1000;
  // Three decimals after dividing by 1000: 1500020.50 gives 1500.0205, which rounds to 1500.021.
  in.vsp1 = 3;
  EXPECT_EQ(computeBook(in, {u.get(), p.get(), v.get(), o.get(), k.get()}).back().prix, num("1500.021"));

  const std::vector<Npa36Row> npa = computeNpa36(npa36Accounts(*u).prefixes, {p.get(), v.get(), o.get(), k.get(), {}});
  ASSERT_FALSE(npa.empty());
  EXPECT_EQ(npa.back().ost0, expected);

  TurnoverInputs t;
  t.cardKind = t.docKind = QStringLiteral("1");
  t.from = QDate(2016, 3, 1);
  t.to = QDate(2016, 3, 31);
  const std::vector<TurnoverRow> turnover = computeTurnover(t, {u.get(), p.get(), v.get(), o.get(), k.get()});
  ASSERT_FALSE(turnover.empty());
  EXPECT_EQ(turnover.back().nkkr, expected);
}

// ---------------------------------------------------------------- the button

TEST(Npa36, TheRefusalsAndEsc) {
  Npa n;
  n.example();
  n.open();
  int opened = 0;
  // Counts the openings and ends the browse at once; without that the press would not return.
  npa36Opened() = [&](ui::BrowseWindow& w) { ++opened, w.end(ui::key::Esc); };
  const QString refused = u8("Возврат|Выполните настройку параметров для расчета долговой книги");
  // A state to lay and the one message it must cause, written as title, bar, text. The cases run
  // in order on one installation, and each starts from what the previous one left.
  struct Case {
    std::function<void()> lay;
    QString message;
  } cases[] = {
      {[&] { QFile::remove(n.ispol(QStringLiteral("ustdolg.dbf"))); }, refused},
      {[&] { n.settings({{"120502000", "2", "1"}, {"120503000", "1", "1"}, {"120501000", "3", " "}}); }, refused},
      {[&] {
         // The case before leaves settings that are refused, so usable ones come back first;
         // otherwise that refusal would come instead of the one for the absent classifier.
         n.settings({{"120501000", "3", "1"}});
         QFile::remove(n.dogovor);
       },
       u8("Возврат|Выполните Корректировку структуры БД")},
  };
  for (const Case& c : cases) {
    c.lay();
    // Drops the messages of the previous case, so the comparison sees this press alone.
    n.ui.clear();
    n.press();
    EXPECT_EQ(n.messages(), QStringList{c.message});
    EXPECT_EQ(n.ui.questions().back().icon, ui::Icon::Warning);
  }
  EXPECT_EQ(opened, 0);
  // Esc in the progress window: nothing shown.
  DbfTable::create(n.dogovor, debtContractFields());
  // The classifier is back, though empty, and the settings are usable, so the cancelled progress
  // is the one thing left to stop the statement.
  n.ui.clear();
  n.ui.cancelProgressAtStep(1);
  n.press();
  EXPECT_EQ(opened, 0);
  EXPECT_EQ(ui::lastKey(), ui::key::Esc);
  // The same press without the cancel opens the browse, which proves that the zero above came from
  // Esc and not from the tables.
  n.press();
  EXPECT_EQ(opened, 1);
}

// The files of the installation with their hashes, q35 left out.
std::map<QString, QByteArray> tables(const QString& root) {
  // Keyed by full path, so a file added or removed makes two maps differ just as changed contents
  // do. Workbooks are left out as well, since the print creates one.
  std::map<QString, QByteArray> out;
  QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString f = it.next();
    if (f.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive) || QFileInfo(f).fileName().compare(QLatin1String("q35.dbf"), Qt::CaseInsensitive) == 0)
      continue;
    QFile file(f);
    if (file.open(QIODevice::ReadOnly)) out[f] = QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha1);
  }
  return out;
}

// The work happens inside the npa36Opened hook while press() is still running: it gathers title,
// headings, colours and rows into locals, and the checks follow once the browse has ended. The
// order print, edit, Esc matters to what the workbook holds.
TEST(Npa36, TheBrowseItsToolBarThePrintAndAnEdit) {
  Npa n;
  output::registerPrintButton();
  n.open();
  // Laid after the opening's update of the contracts classifier.
  n.example();
  // Taken after the form's opening and after the example is laid, because both write tables; from
  // here on a difference is the statement's doing.
  const std::map<QString, QByteArray> before = tables(n.dir.path());
  QString title;
  QStringList headers, bar, korg;
  std::vector<int> widths;
  QColor total, first;
  npa36Opened() = [&](ui::BrowseWindow& w) {
    title = w.title();
    for (int c = 0; c < w.model().columnCount(); ++c) {
      headers << w.model().headerOf(c);
      widths.push_back(w.model().column(c).width);
    }
    // With no tool bar the list stays empty and the comparison below fails, rather than the test
    // crashing here.
    if (shell::bcbrwtoolbar* b = shell::brotlbBar())
      for (const char* name : {"bcexibutton1", "bcprintbutton1", "bcfilterbutton1", "bcaltsbutton1", "bcctrlybutton1", "bcappebutton1",
                               "bcdelebutton1", "bcsavebutton1", "bcrachbutton1", "bcctrlwbutton1"})
        bar << QString::fromLatin1(name) + (b->isShown(QString::fromLatin1(name)) ? u'+' : u'-');
    // Put off until the window's own event loop runs, because the click, the focus and the editor
    // need a live window. The locals captured by reference stay valid: press() returns after
    // w.end().
    QTimer::singleShot(0, &w, [&] {
      total = w.model().colourAt(w.model().rowCount() - 1, 1);
      first = w.model().colourAt(0, 1);
      // The print, then an edit of the first creditor.
      shell::brotlbBar()->button(QStringLiteral("bcprintbutton1"))->click();
      // Row 1 is Банк Заречье; row 0 is the creditor without a name.
      const QModelIndex at = w.model().index(1, w.model().columnOfField(QStringLiteral("korg")));
      w.view().setFocus();
      w.view().setCurrentIndex(at);
      w.view().edit(at);
      auto* editor = qobject_cast<QLineEdit*>(w.view().indexWidget(at));
      EXPECT_TRUE(editor);
      if (editor) {
        editor->selectAll();
        ui::typeText(editor, u8("Исправлено"));
        // Return commits the text; the records read next show whether it reached the work table.
        ui::pressKey(editor, Qt::Key_Return);
      }
      for (int i = 0; i < w.model().rowCount(); ++i) korg << w.model().record(i).get(QStringLiteral("korg")).text().trimmed();
      w.end(ui::key::Esc);
    });
  };
  n.ui.clear();
  n.press();
  EXPECT_EQ(title, u8("Сведения о задолженности муниципального образования по бюджетным кредитам и кредитам, полученным от "
                      "кредитных организаций"));
  EXPECT_EQ(headers, QStringList({u8("№ п/п"), u8("Наименование кредитора"), u8("Реквизиты договора"), u8("Сумма кредита"),
                                  u8("% ставка"), u8("Дата предоставления"), u8("Срок возврата"), u8("Остаток задолженности"),
                                  u8("Целевое назначение"), u8("Обеспечение кредита")}));
  EXPECT_EQ(widths, (std::vector<int>{0, 40, 22, 0, 15, 15, 15, 20, 40, 40}));
  EXPECT_EQ(total, QColor(216, 208, 200));
  EXPECT_EQ(first, QColor(255, 255, 255));
  EXPECT_EQ(bar, QStringList({"bcexibutton1+", "bcprintbutton1+", "bcfilterbutton1+", "bcaltsbutton1+", "bcctrlybutton1+",
                              "bcappebutton1-", "bcdelebutton1-", "bcsavebutton1-", "bcrachbutton1-", "bcctrlwbutton1-"}));
  EXPECT_EQ(korg, QStringList({QString(), u8("Исправлено"), u8("Минфин области"), u8("ИТОГО")}));
  // Nothing but q35 (and the workbook) written.
  EXPECT_EQ(tables(n.dir.path()), before);
  EXPECT_EQ(shell::rbasa.get(), QString());

  // The workbook: the rows and the total, as openpyxl reads them.
  const QStringList books = QDir(n.station(QString())).entryList({QStringLiteral("*.xlsx")}, QDir::Files);
  ASSERT_EQ(books.size(), 1) << books.join(u'|').toStdString();
  // Keeps the rows that begin with a number and drops the heading line that numbers the columns,
  // known by a 2 in its second cell.
  const auto r = orve::test::runPython(QStringLiteral(R"(
import sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]
for row in ws.iter_rows(values_only=True):
    cells = ['' if v is None else str(v) for v in row]
    if cells[0].strip().isdigit() and cells[1] != '2': print('|'.join(c.strip() for c in cells[:8]))
)"), {n.station(books.front())});
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  // The name is still Банк Заречье because the print came before the edit. Loan sums of zero come
  // out as empty cells.
  EXPECT_EQ(r.out.trimmed().split(u'\n'),
            QStringList({u8("1||5-з 01/02/2016|||||700.0"), u8("2|Банк Заречье|12-к 15/03/2009|5000.0|12,5|2009-03-20 00:00:00|15/03/2012|1200.0"),
                         u8("3|Минфин области|БК-1 03/02/2016|||||2500.0"), u8("4|ИТОГО||5000.0||||4400.0")}))
      << r.out.toStdString();

  // The credits viewer: no "Добавить запись".
  shell::grparol = shell::roles::creditsViewer();
  bar.clear();
  // The form stays open and only the role has changed, so this also shows that the button's
  // visibility is settled when the browse opens.
  npa36Opened() = [&](ui::BrowseWindow& w) {
    if (shell::bcbrwtoolbar* b = shell::brotlbBar()) bar << (b->isShown(QStringLiteral("bcctrlybutton1")) ? "+" : "-");
    w.end(ui::key::Esc);
  };
  n.press();
  EXPECT_EQ(bar, QStringList{"-"});
}

// ---------------------------------------------------------------- the list of lower budgets

struct Budgets : Npa {
  // Set by the test once the form is open; click() and leave() need it.
  QTreeWidget* list = nullptr;
  Budgets() {
    kind(1, 1, QStringLiteral("1000"));
    auto c = engine::Container::open(db + QStringLiteral("/budget.dbc"), OpenMode::Shared);
    {
      auto t = DbfTable::open(c->tablePath(QStringLiteral("tsp2")), OpenMode::Exclusive);
      t->zap();
    }
    auto t = DbfTable::open(c->tablePath(QStringLiteral("tsp2")), OpenMode::Shared);
    for (int i = 1; i <= 15; ++i) {
      // The gaps leave 12 budgets out of 15 and make codes differ from row positions, so a mix-up
      // of the two shows.
      if (i == 2 || i == 6 || i == 11) continue;
      DbfRecord r = t->blank();
      r.set(QStringLiteral("krn"), Value(QStringLiteral("10%1").arg(i, 2, 10, QLatin1Char('0'))));
      // 1007 and 1009 share a name on purpose: a choice looked up by name could land on the wrong
      // one.
      r.set(QStringLiteral("org"), Value(i == 7 || i == 9 ? u8("Сельское поселение") : u8("Район %1").arg(i)));
      t->append(r);
    }
  }
  void click(int row, bool twice = false) {
    QTreeWidgetItem* it = list->topLevelItem(row);
    // The item must be in view first, since the click goes to the point where it is drawn in the
    // viewport.
    list->scrollToItem(it);
    const QPoint at = list->visualItemRect(it).center();
    if (twice)
      {
      // A real double click reaches the list as a single click followed by the double one. The
      // first already changes the selection, and the second must clear it all the same.
      QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
      QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    }
    else
      QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
  }
  // Leaves the list for the Excel folder's field.
  void leave() {
    // The choice is handed on when the list loses focus, so it has to have focus first. Events are
    // processed after each move to let the form react before the test reads the results.
    list->setFocus();
    QApplication::processEvents();
    form->at(2, QStringLiteral("Text1"))->setFocus();
    QApplication::processEvents();
  }
  QStringList marks() { return dbfRows(station(QStringLiteral("q07.dbf")), QStringLiteral("krn,prz")); }
};

TEST(Npa36, TheListOfLowerBudgets) {
  Budgets b;
  b.open();
  // The list is on the second page, which must be the current one for its widgets to take focus
  // and clicks.
  b.form->pages()->setCurrentIndex(1);
  b.list = b.form->at<QTreeWidget>(2, QStringLiteral("Listr"));
  ASSERT_EQ(b.list->topLevelItemCount(), 12);
  EXPECT_EQ(b.list->toolTip(), u8("ДвЩелМыши -отменить выбор"));
  auto* excel = b.form->at<QLineEdit>(2, QStringLiteral("Text1"));
  EXPECT_TRUE(excel->isReadOnly());
  EXPECT_EQ(excel->text(), obzorim.get());
  // Finds a row by code, in column 1, so the test does not rest on the order of the list. -1 means
  // no such code, and click() needs a real row.
  auto rowOf = [&](const char* krn) {
    for (int i = 0; i < b.list->topLevelItemCount(); ++i)
      if (b.list->topLevelItem(i)->text(1) == QString::fromLatin1(krn)) return i;
    return -1;
  };
  // Codes of the rows marked with a star in q07; a code has four characters, so left(4) cuts off
  // the bar and the mark.
  auto marked = [&] {
    QStringList out;
    for (const QString& r : b.marks())
      if (r.endsWith(u'*')) out << r.left(4);
    return out;
  };
  const QString all = QStringLiteral("1001,1003,1004,1005,1007,1008,1009,1010,1012,1013,1014,1015");

  // Nothing chosen: every budget; `rkorg` keeps its value.
  shell::rkorg = u8("прежний");
  b.leave();
  EXPECT_EQ(rkrn.get(), all);
  EXPECT_EQ(llk.get(), 12);
  EXPECT_EQ(shell::rkorg.get(), u8("прежний"));

  // Two chosen.
  b.click(rowOf("1003"));
  b.click(rowOf("1015"));
  EXPECT_EQ(marked(), QStringList({"1003", "1015"}));
  b.leave();
  EXPECT_EQ(rkrn.get(), QStringLiteral("1003,1015"));
  EXPECT_EQ(llk.get(), 2);
  // With several budgets chosen rkorg holds a single name, here that of the one clicked last.
  EXPECT_EQ(shell::rkorg.get(), u8("Район 15"));

  // A double click clears the choice; the next leaving hands on every budget.
  b.click(rowOf("1003"), true);
  EXPECT_TRUE(b.list->selectedItems().isEmpty());
  EXPECT_EQ(marked(), QStringList());
  b.leave();
  EXPECT_EQ(rkrn.get(), all);
  EXPECT_EQ(llk.get(), 12);

  // Two budgets of one name: the second one chosen is the one marked and handed on.
  b.click(rowOf("1009"));
  EXPECT_EQ(marked(), QStringList{"1009"});
  b.leave();
  EXPECT_EQ(rkrn.get(), QStringLiteral("1009"));
  EXPECT_EQ(llk.get(), 1);
  EXPECT_EQ(shell::rkorg.get(), u8("Сельское поселение"));

  // The report date left again keeps the choice.
  auto* date = b.form->at<QLineEdit>(0, QStringLiteral("Text1"));
  date->setFocus();
  ui::pressKey(date, Qt::Key_Return);
  EXPECT_EQ(marked(), QStringList{"1009"});
  ASSERT_EQ(b.list->selectedItems().size(), 1);
  EXPECT_EQ(b.list->selectedItems().front()->text(1), QStringLiteral("1009"));
}

}  // namespace
}  // namespace orve::debtbook::test

