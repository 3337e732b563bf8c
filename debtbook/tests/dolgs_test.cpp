// The book of issued loans: the computation (the rows of a small book, exact totals over
// generated postings), the page's refusals, the browse and "Выйти с записью?", the month file
// (its layout read by python3-dbfread, another workstation holding it, two storing at once, one
// killed half-way, the earlier layout rewritten), the view in another unit and its write-back,
// the month file's own browse, and the account settings.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTabWidget>
#include <random>
#include <unistd.h>

#include "books/ledger/ledger.h"
#include "debtbook/contracts.h"
#include "debtbook/dolgs.h"
#include "debtbook/formkred.h"
#include "debtbook/formvars.h"
#include "debtbook/tests/fixture.h"
#include "output/printbtn.h"
#include "platform/core/filelock.h"
#include "platform/engine/container.h"
#include "platform/engine/cursor.h"
#include "platform/ui/browse.h"
#include "platform/ui/events.h"
#include "platform/ui/mainwindow.h"
#include "shell/areas.h"
#include "shell/brwtoolbar.h"
#include "shell/recalc.h"
#include "shell/state.h"

namespace orve::debtbook::test {
namespace {

// The account that belongs to section 1 in the default settings; a posting or balance under it is
// expected in that section's book.
const QString kAccount = QStringLiteral("1207000000");
// The report date is inclusive: a posting dated 31.05.2024 counts, one of 01.06.2024 does not.
const QDate kReport(2024, 5, 31);

// The installation of May 2024 with the tables of the book emptied, filled by each test.
struct Loans : WithForm {
  // td01 and bsporg1 are looked up through the database container in the constructor. The other
  // paths are plain names resolved by ispol(), which the base class must have set up before these
  // initialisers run.
  QString td01, bsporg1, ved00 = ispol(QStringLiteral("ved00.dbf")), dogovor = ispol(QStringLiteral("dogovor.dbf"));
  QString month = ispol(QStringLiteral("dolgs05.dbf")), settingsPath = ispol(QStringLiteral("ustdolg.dbf"));

  // The container is opened only to learn two table paths. ved00 and dogovor are recreated with
  // known fields, and the globals that the form and the computation read are given fixed values,
  // so no test depends on what an earlier one left in them.
  Loans() : WithForm(2024, 5) {
    auto c = engine::Container::open(db + QStringLiteral("/budget.dbc"), OpenMode::Shared);
    td01 = c->tablePath(QStringLiteral("td01"));
    bsporg1 = c->tablePath(QStringLiteral("bsporg1"));
    QFile::remove(ved00);
    DbfTable::create(ved00, {DbfField::C("vo", 1), DbfField::C("ndnk", 14), DbfField::C("nrs", 20), DbfField::C("nomb", 3),
                             DbfField::N("ost0", 16, 2), DbfField::C("ndog", 14), DbfField::D("ddog"), DbfField::C("pri", 100)});
    QFile::remove(dogovor);
    // The companion file with the same base name goes together with the table, so that the new
    // empty dogovor.dbf does not meet one made for the old rows.
    QFile::remove(ispol(QStringLiteral("dogovor.otx")));
    DbfTable::create(dogovor, debtContractFields());
    // Section 1 has one account by default and sections 2 and 3 have none; the refusal test counts
    // on that.
    settings({{kAccount, "1"}});
    shell::grim = u8("Администрация Заречного района");
    // This name comes back as korgp in each computed row.
    dat2dk = kReport;
    // The unit is a divisor: 1 shows roubles, 1000 thousands of roubles. It ends up in the `edizm`
    // of the rows.
    drub = 1;
    vsp1 = 2;
    pfil = 1;
    prub = u8("руб.");
    svf = QStringLiteral("999 999 999 999.99");
    rasdss = QStringLiteral("1");
  }
  // The hook is global and the tests put lambdas into it that hold references to their own locals.
  // Left set, it would call into a finished test's stack at the next browse.
  ~Loans() {
    loansOpened() = {};
  }
  // nrs is the code by which postings and balances point to the organisation; korg is the name the
  // book shows for it.
  void org(const char* nrs, const char* korg, const char* krn = "") {
    addOrganisation(bsporg1, QString::fromLatin1(nrs), u8(korg), QString::fromLatin1(krn));
  }
  // The side the loan account stands on decides the meaning: in nd the posting is an issue and
  // goes to prix, in nk a repayment and goes to rasx. sumst is in units of edizm, so 2.50 with
  // edizm 1000 is 2500 roubles.
  struct Posting {
    QString nd, nk, nrs, ndog;
    QDate dv;
    Decimal sumst;
    QString pri = QString();
    int edizm = 1;
    QString nomb = QStringLiteral("001");
  };
  // The records are gathered and appended in one call, in the order of the list.
  void postings(const std::vector<Posting>& rows) {
    auto t = DbfTable::open(td01, OpenMode::Shared);
    std::vector<DbfRecord> out;
    for (const Posting& p : rows) {
      DbfRecord r = t->blank();
      // At least one element has to spell out std::pair: the list's element type is deduced from
      // it, and the bare braces are then converted to that type.
      for (const auto& [f, v] : {std::pair{"nd", p.nd}, {"nk", p.nk}, {"nrs", p.nrs}, {"ndog", p.ndog}, {"pri", p.pri}})
        r.set(QString::fromLatin1(f), Value(v));
      r.set(QStringLiteral("nomb"), Value(p.nomb));
      // The contract date is the same constant in postings, balances and contracts, so rows of one
      // contract number agree on the date as well.
      r.set(QStringLiteral("ddog"), Value(QDate(2024, 1, 15)));
      r.set(QStringLiteral("dv"), Value(p.dv));
      r.set(QStringLiteral("sumst"), Value(p.sumst));
      r.set(QStringLiteral("edizm"), Value(p.edizm));
      out.push_back(std::move(r));
    }
    t->append(out);
  }
  // An opening debt. The tests use kinds "1" and "3" and expect both to be added up; ndnk may be
  // given with blanks inside, as the ledger writes accounts.
  void balance(const char* vo, const QString& ndnk, const char* nrs, const char* ndog, const Decimal& ost0) {
    auto t = DbfTable::open(ved00, OpenMode::Shared);
    DbfRecord r = t->blank();
    r.set(QStringLiteral("vo"), Value(QString::fromLatin1(vo)));
    r.set(QStringLiteral("ndnk"), Value(ndnk));
    r.set(QStringLiteral("nrs"), Value(QString::fromLatin1(nrs)));
    r.set(QStringLiteral("nomb"), Value(QStringLiteral("001")));
    r.set(QStringLiteral("ndog"), Value(QString::fromLatin1(ndog)));
    r.set(QStringLiteral("ddog"), Value(QDate(2024, 1, 15)));
    r.set(QStringLiteral("ost0"), Value(ost0));
    t->append(r);
  }
  // Unlike a posting, a contract names its organisation by text and not by code, so korg must be
  // spelled exactly as in org(). The contract supplies the columns dv, dgash, sumdog and formo;
  // without one they stay empty or zero.
  void contract(const char* korg, const char* ndog, const char* dgash, const Decimal& sumdog, const char* formo) {
    auto t = DbfTable::open(dogovor, OpenMode::Shared);
    DbfRecord r = t->blank();
    r.set(QStringLiteral("vo"), Value(QStringLiteral("2")));
    r.set(QStringLiteral("rasd"), Value(QStringLiteral("1")));
    r.set(QStringLiteral("korg"), Value(u8(korg)));
    r.set(QStringLiteral("ndog"), Value(QString::fromLatin1(ndog)));
    r.set(QStringLiteral("ddog"), Value(QDate(2024, 1, 15)));
    r.set(QStringLiteral("dv"), Value(QDate(2024, 1, 20)));
    r.set(QStringLiteral("dgash"), Value(QString::fromLatin1(dgash)));
    r.set(QStringLiteral("sumdog"), Value(sumdog));
    r.set(QStringLiteral("formo"), Value(u8(formo)));
    t->append(r);
  }
  // Kind "2" rows: account, section.
  void settings(const std::vector<std::pair<QString, const char*>>& rows, const char* vo = "2") {
    // The table is replaced and not extended, so the rows of the last call are the whole of the
    // settings. Removing a table that does not exist yet does no harm.
    QFile::remove(settingsPath);
    auto t = DbfTable::create(settingsPath, ustdolgFields());
    for (const auto& [a, s] : rows) {
      DbfRecord r = t->blank();
      r.set(QStringLiteral("ndnk"), Value(a));
      r.set(QStringLiteral("rasd"), Value(QString::fromLatin1(s)));
      r.set(QStringLiteral("vo"), Value(QString::fromLatin1(vo)));
      t->append(r);
    }
  }
  // Runs the computation without the form. The globals are read at the moment of the call, so a
  // test may change rasdss or dat2dk between two calls on the same tables.
  LoanBook compute() {
    BookInputs in;
    in.dat2dk = dat2dk.get(), in.pfil = pfil.get(), in.rasd = rasdss.get(), in.drub = drub.get(), in.vsp1 = vsp1.get();
    in.grim = shell::grim.get();
    auto u = DbfTable::open(settingsPath), p = DbfTable::open(td01), o = DbfTable::open(bsporg1), v = DbfTable::open(ved00),
         k = DbfTable::open(dogovor);
    // The tables are passed by position and have one type, so a swapped pair would still compile.
    // The order is settings, postings, balances, organisations, contracts, which is not the order
    // in which they are opened above.
    return computeLoans(in, {u.get(), p.get(), v.get(), o.get(), k.get()});
  }
  // The form open on page 4.
  FormKred& open() {
    openForm();
    // Tab indexes start at 0, so index 3 is the page that at() addresses as 4.
    form->at<QTabWidget>(0, QStringLiteral("Pageframe1"))->setCurrentIndex(3);
    return *form;
  }
  // The option is chosen by a key press and not by assigning rasdss, so the form's own reaction to
  // the change runs too, such as the title part in zagv2 that a test below checks.
  void section(int option) { ui::pressKey(form->at<ui::OptionGroup>(4, QStringLiteral("rasdel"))->option(option), Qt::Key_Space); }
  void press(const char* name) { ui::pressKey(form->at(4, QString::fromLatin1(name)), Qt::Key_Space); }
  // The member hides the free function of the same name, hence the qualification; without it the
  // call would look for the member and not compile.
  void rightClick(const char* name) { test::rightClick(form->at(4, QString::fromLatin1(name))); }
};

// One line per row for comparison. An invalid date prints as an empty string, which is how a row
// without a contract shows. Amounts keep their scale: an untouched one prints 0, one that took
// part in a sum prints like 13.00.
QString rowText(const BookRow& r) {
  return QStringList{r.nono.trimmed(), r.orgp, r.korgp, r.krn, r.ndog, r.dvDate.toString(QStringLiteral("dd.MM.yyyy")), r.dgash.trimmed(),
                     r.sumdog.toString(), r.ostkr.toString(), r.prix.toString(), r.rasx.toString(), r.zadol.toString(), r.formo.trimmed(), r.pri}
      .join(u'|');
}

// A row ready for storeLoans(). The amounts are taken to be in units of edizm already: "1.5" with
// 1000 means 1500 roubles. nono is left empty, and the view is still expected to show numbers.
BookRow stored(const char* orgp, const char* prix, const QDate& dat = kReport, const char* rasd = "1", int edizm = 1, int fil = 1) {
  BookRow r;
  r.fil = QString::number(fil), r.rasd = QString::fromLatin1(rasd), r.dat = dat, r.edizm = edizm;
  r.korgp = QStringLiteral("ADM"), r.orgp = QString::fromLatin1(orgp), r.ndog = QStringLiteral("1");
  r.ddogDate = QDate(2024, 1, 15);
  // With no opening debt and no repayment the debt equals the issue. A test that sets ostkr or
  // rasx afterwards leaves this zadol behind the other fields.
  r.prix = num(prix), r.zadol = num(prix);
  return r;
}

// ---------------------------------------------------------------- the computation

TEST(IssuedLoans, TheRowsOfASmallBook) {
  // Two organisations, one with a contract and an opening debt, one with neither. The expected
  // rows follow zadol = ostkr + prix - rasx.
  Loans b;
  b.org("A1", "Заречное СП", "00010001");
  b.org("A2", "Лесное СП", "00010002");
  b.contract("Заречное СП", "5", "31.12.2025", num("5000"), "Договор");
  // The opening debt of contract 5 is 1000 + 0.50 = 1000.50, gathered from both kinds; the 7 below
  // belongs to an account outside the section.
  b.balance("1", kAccount, "A1", "5", num("1000"));
  b.balance("3", QStringLiteral("1 207 000 000"), "A1", "5", num("0.50"));  // blanks removed: the same account
  b.balance("3", QStringLiteral("1207000001"), "A1", "5", num("7"));       // another account
  // The note splits a contract into rows. The 12 and the 1, whose notes both hold a percent sign,
  // meet in one row of 13.00 marked "%". The two different plain notes of contract 8 keep a row
  // each, 40.00 and 60.00.
  b.postings({{kAccount, "1302000000", "A1", "5", QDate(2024, 2, 1), num("300")},
              {"1302000000", kAccount, "A1", "5", QDate(2024, 3, 1), num("100")},
              {kAccount, "1302000000", "A1", "5", QDate(2024, 3, 2), num("12"), u8("проценты 5%")},
              {kAccount, "1302000000", "A1", "5", QDate(2024, 3, 3), num("1"), u8("пени 0,1%")},
              {"1302000000", kAccount, "A2", "8", QDate(2024, 3, 1), num("40"), u8("досрочно")},
              {"1302000000", kAccount, "A2", "8", QDate(2024, 3, 4), num("60"), u8("по графику")},
              {kAccount, "1302000000", "A2", "8", QDate(2024, 6, 1), num("999")},   // after the report date
              {kAccount, "1302000000", "", "8", QDate(2024, 3, 1), num("999"), QString(), 1, QString()}});  // no counterparty
  const LoanBook book = b.compute();
  QStringList rows;
  for (const BookRow& r : book.rows) rows << rowText(r);
  const QString adm = u8("Администрация Заречного района");
  // Row 1 is 1000.50 + 300.00 - 100.00 = 1200.50. The opening debt stands in that row alone, so
  // the "%" row does not count it twice, while the contract's 5000.00 is repeated in both and
  // totals 10000.00. Repayments without an issue give a negative debt, not zero. The total is
  // 1000.50 + 313.00 - 200.00 = 1113.50.
  EXPECT_EQ(rows, (QStringList{u8("1|Заречное СП|") + adm + u8("|00010001|5|20.01.2024|31.12.2025|5000.00|1000.50|300.00|100.00|1200.50|Договор|"),
                               u8("2|Заречное СП|") + adm + u8("|00010001|5|20.01.2024|31.12.2025|5000.00|0|13.00|0|13.00|Договор|%"),
                               u8("3|Лесное СП|") + adm + u8("|00010002|8|||0|0|0|40.00|-40.00||досрочно"),
                               u8("4|Лесное СП|") + adm + u8("|00010002|8|||0|0|0|60.00|-60.00||по графику"),
                               u8("ИТОГО|||||||10000.00|1000.50|313.00|200.00|1113.50||")}));
  EXPECT_FALSE(book.budgets);
  // An account holding "b" is one of loans to budgets; a section without postings is empty.
  b.settings({{kAccount, "1"}, {QStringLiteral("120700000b"), "2"}});
  // Section 2 now has one account, and no posting or balance names it.
  rasdss = QStringLiteral("2");
  const LoanBook empty = b.compute();
  EXPECT_TRUE(empty.budgets);
  // Empty means without a total row as well, so a caller cannot count on a last row being there.
  EXPECT_TRUE(empty.rows.empty());
}

// Over generated postings the issues and repayments equal the postings' amounts to the kopeck,
// the opening debt the balances of every kind, and the total row the sum of the rows.
TEST(IssuedLoans, ExactTotalsOverGeneratedPostings) {
  // The expected sums are kept as whole kopecks in int64_t beside the generated rows, so the
  // comparison has no rounding of its own.
  Loans b;
  // Two accounts share section 1, so their postings must be added together. The third account set
  // below belongs to section 2 and must stay out.
  const QString accounts[] = {kAccount, QStringLiteral("1207000002")};
  b.settings({{accounts[0], "1"}, {accounts[1], "1"}, {QStringLiteral("1207000003"), "2"}});
  // Thirty codes but twenty names: N0 and N20 are both "Org 0". Different codes under one name
  // must not lose or double an amount.
  for (int i = 0; i < 30; ++i) b.org(QStringLiteral("N%1").arg(i).toLatin1().constData(), QStringLiteral("Org %1").arg(i % 20).toUtf8().constData());
  // The seed is fixed, so repeated runs with the same standard library see the same postings; the
  // expected sums come from the generated numbers themselves.
  std::mt19937 gen(7);
  std::vector<Loans::Posting> rows;
  int64_t issued = 0, repaid = 0;
  for (int i = 0; i < 20000; ++i) {
    // From -500.00 to 99999.99, so negative amounts are among the postings and must reduce the
    // sums.
    const int64_t kop = std::uniform_int_distribution<int64_t>(-50000, 9999999)(gen);
    // Every seventh posting is in thousands: 123.45 with edizm 1000 is 123450.00 roubles, in raw
    // kopecks 12345 * 1000.
    const int edizm = i % 7 == 0 ? 1000 : 1;
    const QString acc = i % 5 == 4 ? QStringLiteral("1207000003") : accounts[i % 2];
    const bool issue = i % 3 != 0;
    // The offsets run to 169 days, that is to 18.06.2024. Offset 151 is the report date itself and
    // still counts; 152 and later do not.
    const QDate dv = QDate(2024, 1, 1).addDays(i % 170);
    // Every eleventh posting has no counterparty and is expected to be left out. Codes run to N34
    // while organisations end at N29, and postings with those unknown codes are still expected in
    // the totals.
    const QString nrs = i % 11 == 0 ? QString() : QStringLiteral("N%1").arg(i % 35);
    const QString pri = i % 13 == 0 ? u8("проценты 7%") : QStringLiteral("note %1").arg(i % 3);
    rows.push_back({issue ? acc : QStringLiteral("1302000000"), issue ? QStringLiteral("1302000000") : acc, nrs,
                    QString::number(i % 9), dv, Decimal::fromRaw(kop, 2), pri, edizm, nrs.isEmpty() ? QString() : QStringLiteral("001")});
    // The rules of the computation in one line: up to and including the report date, with a
    // counterparty, on an account of section 1. The amount is brought to roubles by edizm.
    if (dv <= kReport && !nrs.isEmpty() && acc != u"1207000003") (issue ? issued : repaid) += kop * edizm;
  }
  b.postings(rows);
  int64_t opening = 0;
  // Fifty balances, alternating between kinds "1" and "3" and between the two accounts of the
  // section. They add up to 50 * 1000 + 137 * 1225 = 217825 kopecks, or 2178.25.
  for (int i = 0; i < 50; ++i) {
    const int64_t kop = 1000 + i * 137;
    b.balance(i % 2 ? "3" : "1", accounts[i % 2], QStringLiteral("N%1").arg(i % 35).toLatin1().constData(), "1", Decimal::fromRaw(kop, 2));
    opening += kop;
  }
  const LoanBook book = b.compute();
  ASSERT_FALSE(book.rows.empty());
  Decimal prix, rasx, ostkr, zadol;
  // The last row is the total and is left out of the sum; writing i + 1 < size also avoids an
  // unsigned wrap at size zero.
  for (size_t i = 0; i + 1 < book.rows.size(); ++i) {
    prix += book.rows[i].prix, rasx += book.rows[i].rasx, ostkr += book.rows[i].ostkr, zadol += book.rows[i].zadol;
  }
  EXPECT_EQ(prix, Decimal::fromRaw(issued, 2));
  EXPECT_EQ(rasx, Decimal::fromRaw(repaid, 2));
  EXPECT_EQ(ostkr, Decimal::fromRaw(opening, 2));
  const BookRow& total = book.rows.back();
  EXPECT_EQ(total.nono, u8("ИТОГО"));
  EXPECT_EQ(total.prix, prix);
  EXPECT_EQ(total.rasx, rasx);
  EXPECT_EQ(total.zadol, zadol);
}

// ---------------------------------------------------------------- the page's buttons

TEST(IssuedLoansPage, Refusals) {
  // One refusal per case. An option of 0 means that no section is pressed. The second case has a
  // row with section "1", but of kind "3", which must not pass for a setting; the third asks for
  // section 2 while the defaults fill only section 1.
  struct Case {
    const char* name;
    int option;
    std::function<void(Loans&)> prepare;
    const char* message;
  } cases[] = {
      {"no section", 0, [](Loans&) {}, "Возврат|Не установлен раздел долговой книги!"},
      {"no kind 2 row with a section", 1, [](Loans& b) { b.settings({{kAccount, " "}, {kAccount, "1"}}, "3"); },
       "Возврат|Выполните настройку параметров для расчета долговой книги"},
      {"no account for the section", 2, [](Loans&) {}, "Возврат|Выполните настройку параметров для долговой книги"},
      {"a stored book, answered No", 1,
       [](Loans& b) {
         // Same date, part and section as the calculation about to start, which is what makes the
         // page ask before replacing the book.
         storeLoans(b.month, {kReport, 1, QStringLiteral("1"), QString()}, {stored("X", "1")});
         b.ui.answer(ui::Answer::No);
       },
       "Долговая книга уже существует|Выполнить расчет долговой книги?"},
  };
  // Each case gets its own installation, so the tables and the queued answers of one do not reach
  // the next.
  for (const Case& c : cases) {
    Loans b;
    b.open();
    c.prepare(b);
    const QByteArray before = orve::test::readFile(b.month);
    int opened = 0;
    // Should a refusal fail to stop the page, the browse is closed at once and shows up in the
    // count.
    loansOpened() = [&](ui::BrowseWindow& w) { ++opened, w.end(ui::key::Esc); };
    // Drops the messages of opening and preparing. An answer queued in prepare() has to outlast
    // this call, as in the other tests that call answer() before clear().
    b.ui.clear();
    if (c.option) b.section(c.option);
    b.press("Bcdobutton1");
    EXPECT_EQ(b.messages(), QStringList{u8(c.message)}) << c.name;
    EXPECT_EQ(opened, 0) << c.name;
    EXPECT_EQ(orve::test::readFile(b.month), before) << c.name;
  }
}

// The calculation in thousands: the browse with its title, columns and tool bar, the Excel
// list while it is open, the print read back; Yes stores the 19 fields with `edizm` 1000, the
// repaid row included (no recalculation ran);
// another book of the month stays; a month before the working one asks nothing.
TEST(IssuedLoansPage, TheCalculationIsShownAndStored) {
  // The print button pressed inside the browse below is registered here first.
  output::registerPrintButton();
  Loans b;
  b.org("A1", "Заречное СП");
  // Contract 5 is repaid in full, 3000 - 3000 = 0. Contract 6 does not divide evenly: 1234567
  // roubles are 1234.567 thousand, stored and shown as 1234.57.
  b.postings({{kAccount, "1302000000", "A1", "5", QDate(2024, 2, 1), num("3000")},
              {"1302000000", kAccount, "A1", "5", QDate(2024, 3, 1), num("3000")},
              {kAccount, "1302000000", "A1", "6", QDate(2024, 2, 1), num("1234567")}});
  // A book of another section under the same date and part. It must neither raise the question
  // about an existing book nor be lost when the new one is stored.
  storeLoans(b.month, {kReport, 1, QStringLiteral("2"), QString()}, {stored("OTHER", "5", kReport, "2")});
  b.open();
  b.form->at<ui::OptionGroup>(0, QStringLiteral("optiongroup2"))->setValue(2);
  ASSERT_EQ(drub.get(), 1000);
  b.section(1);
  EXPECT_EQ(zagv2.get(), u8("Предоставление бюджетных ссуд, кредитов бюджетам других уровней. "));
  QString title, excluded;
  QStringList rows, headers;
  bool addRow = false;
  // Runs while the browse is open. The tool bar, the Excel exclusion list and the print button
  // have to be looked at here, since the list is reset once the window closes.
  loansOpened() = [&](ui::BrowseWindow& w) {
    title = w.title();
    excluded = iscl_exl.get();
    rows = recordRows(w, {QStringLiteral("nono"), QStringLiteral("ndog"), QStringLiteral("prix"), QStringLiteral("rasx"), QStringLiteral("zadol"),
                     QStringLiteral("edizm")});
    headers << columnHeaders(w);
    addRow = shell::brotlbBar()->isShown(QStringLiteral("bcctrlybutton1"));
    // The print fills the debt book's workbook from q39.
    ui::pressKey(shell::brotlbBar()->button(QStringLiteral("bcprintbutton1")), Qt::Key_Space);
    // Ctrl+W leaves with saving, which brings up the question that the queued Yes answers.
    w.end(ui::key::CtrlW);
  };
  b.ui.answer(ui::Answer::Yes);
  b.ui.clear();
  b.press("Bcdobutton1");
  QString workbook;
  for (const ui::Shown& x : b.ui.shown())
    if (x.kind == ui::Shown::Shell) workbook = x.text;
  ASSERT_TRUE(workbook.endsWith(QStringLiteral("dolg.xlsx"))) << workbook.toStdString();
  const QString out = b.dir.path() + QStringLiteral("/csv");
  // The converter gets a profile directory of its own inside the test's directory, so it does not
  // depend on the user's profile or on an office already running.
  const auto conv = orve::test::runProgram(QStringLiteral("soffice"),
                                           {QStringLiteral("-env:UserInstallation=file://") + b.dir.path() + QStringLiteral("/lo"),
                                            QStringLiteral("--headless"), QStringLiteral("--convert-to"),
                                            QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76"), QStringLiteral("--outdir"), out, workbook});
  ASSERT_EQ(conv.exitCode, 0) << conv.err.toStdString();
  QFile csv(out + u'/' + QFileInfo(workbook).completeBaseName() + QStringLiteral(".csv"));
  ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
  QStringList printed;
  // Keeps the lines whose first column is 1 and second is empty, and takes columns 2, 5 and 7
  // counted from zero: number, organisation, contract. The split is by bare commas, so a comma in
  // an earlier column would shift them.
  for (const QString& line : QString::fromUtf8(csv.readAll()).split(u'\n'))
    if (line.startsWith(QStringLiteral("1,,"))) printed << line.section(u',', 2, 2) + u'|' + line.section(u',', 5, 5) + u'|' + line.section(u',', 7, 7);
  EXPECT_EQ(printed, (QStringList{u8("1|Заречное СП|5"), u8("2|Заречное СП|6"), u8("ИТОГО||")}));
  EXPECT_EQ(title, zagv2.get() + zagv0.get() + u8(" В тыс.руб."));
  EXPECT_EQ(excluded, QStringLiteral("FIL RASD KRN EDIZM DAT "));
  // Back to a single blank after the browse, so the exclusions do not carry over to the next list.
  EXPECT_EQ(iscl_exl.get(), QStringLiteral(" "));
  // The repaid contract 5 stays with a debt of 0.00, and the total is 3.00 + 1234.57 = 1237.57.
  EXPECT_EQ(rows, (QStringList{"1|5|3.00|3.00|0.00|1000", "2|6|1234.57|0.00|1234.57|1000", u8("ИТОГО||1237.57|3.00|1234.57|1000")}));
  EXPECT_FALSE(headers.contains(u8("КРН")));
  EXPECT_TRUE(headers.contains(u8("Форма долг.обязательства")));
  EXPECT_TRUE(addRow);
  // One question in all: the stored book of section 2 did not count as an existing one.
  EXPECT_EQ(b.messages(), QStringList{u8("|Выйти с записью?")});
  const QStringList fields = dbfFields(b.month);
  QStringList names;
  for (const QString& f : fields) names << f.section(u' ', 0, 0);
  EXPECT_EQ(names, (QStringList{"fil", "rasd", "nono", "korgp", "krn", "orgp", "ndog", "ddog", "dv", "edizm", "dat", "dgash", "sumdog",
                                "ostkr", "prix", "rasx", "zadol", "formo", "pri"}));
  // The other section's row keeps its place and its own unit, the new rows follow, and the total
  // row is not stored.
  EXPECT_EQ(dbfRows(b.month, QStringLiteral("rasd,orgp,ndog,prix,rasx,zadol,edizm,dat,pri")),
            (QStringList{u8("2|OTHER|1|5.0|0.0|5.0|1|2024-05-31|"), u8("1|Заречное СП|5|3.0|3.0|0.0|1000|2024-05-31|"),
                         u8("1|Заречное СП|6|1234.57|0.0|1234.57|1000|2024-05-31|")}));

  // April: shown, not stored, nothing asked.
  const QByteArray before = orve::test::readFile(b.month);
  dat2dk = QDate(2024, 4, 30);
  b.ui.clear();
  // The hook set above is still in place, so the April book opens and is left by Ctrl+W as well,
  // this time with no question.
  b.press("Bcdobutton1");
  EXPECT_TRUE(b.ui.questions().empty());
  EXPECT_EQ(orve::test::readFile(b.month), before);
}

// Esc in the progress window: no browse, the message after it.
TEST(IssuedLoansPage, EscEndsTheCalculation) {
  Loans b;
  b.open();
  b.section(1);
  int opened = 0;
  loansOpened() = [&](ui::BrowseWindow& w) { ++opened, w.end(ui::key::Esc); };
  b.postings({{kAccount, "1302000000", "A1", "5", QDate(2024, 2, 1), num("1")}});
  // Arranged before the button is pressed, because the press runs the calculation to its end
  // before it returns.
  b.ui.cancelProgressAtStep(1);
  b.press("Bcdobutton1");
  EXPECT_EQ(opened, 0);
  QStringList waits;
  for (const ui::Shown& s : b.ui.shown())
    if (s.kind == ui::Shown::Wait) waits << s.text;
  EXPECT_EQ(waits, QStringList{u8("Расчет прерван клавишей Esc.")});
  // The interrupted calculation must not leave even an empty month file.
  EXPECT_FALSE(QFile::exists(b.month));
}

// The view: a book stored in thousands shown in roubles, one total, the recalculation dropping a
// repaid row; written back in roubles with `edizm` 1. None stored: refused. The consolidated part
// has no add-row button; the credits viewer is asked nothing and cannot edit.
TEST(IssuedLoansPage, TheViewInAnotherUnitAndItsWriteBack) {
  // Registers the recalculation for the tool bar button that the browse below presses.
  shell::registerRecalc();
  Loans b;
  const BookKey key{kReport, 1, QStringLiteral("1"), QString()};
  BookRow repaid = stored("B", "0", kReport, "1", 1000);
  BookRow a = stored("A", "1.5", kReport, "1", 1000);
  // The debt is 2 + 1.5 - 0.25 = 3.25 thousand, while a.zadol is still the 1.5 that stored() put
  // there. The browse must show 3250.00, so the debt is worked out again and not taken from the
  // row as given.
  a.sumdog = num("10"), a.ostkr = num("2"), a.rasx = num("0.25");
  storeLoans(b.month, key, {a, repaid});
  b.open();
  b.ui.clear();
  // Section 2 has no stored book, so this first press is the refused one; section 1 is chosen
  // afterwards for the real view.
  b.section(2);
  b.press("Command3");
  b.section(1);
  QStringList rows, excluded, appended;
  loansOpened() = [&](ui::BrowseWindow& w) {
    rows = recordRows(w, {QStringLiteral("nono"), QStringLiteral("orgp"), QStringLiteral("sumdog"), QStringLiteral("ostkr"), QStringLiteral("prix"),
                     QStringLiteral("rasx"), QStringLiteral("zadol"), QStringLiteral("edizm")});
    excluded << iscl_exl.get();
    // Ctrl+N adds a row carrying the part, section, date and unit of the current one.
    w.setCurrent(0, 1);
    ui::pressKey(&w.view(), Qt::Key_N, Qt::ControlModifier);
    // The added row stands at the very end, after the total row.
    const DbfRecord added = w.model().record(w.model().rowCount() - 1);
    for (const char* f : {"fil", "rasd", "dat", "edizm", "orgp"}) appended << added.get(QString::fromLatin1(f)).display().trimmed();
    // The recalculation removes both the repaid row B and the blank row just added, leaving A and
    // a single total.
    ui::pressKey(shell::brotlbBar()->button(QStringLiteral("bcrachbutton1")), Qt::Key_Space);
    // Appended to the rows read before the recalculation, so the expected list holds the state
    // before it and after it one behind the other.
    rows << recordRows(w, {QStringLiteral("nono"), QStringLiteral("orgp")});
    w.end(ui::key::CtrlW);
  };
  b.ui.answer(ui::Answer::Yes);
  b.press("Command3");
  EXPECT_EQ(b.messages(), (QStringList{u8("Возврат|Просчитайте долговую книгу!"), u8("|Выйти с записью?")}));
  EXPECT_EQ(rows, (QStringList{"1|A|10000.00|2000.00|1500.00|250.00|3250.00|1", "2|B|0.00|0.00|0.00|0.00|0.00|1",
                               u8("ИТОГО||10000.00|2000.00|1500.00|250.00|3250.00|1"), "1|A", u8("ИТОГО|")}));
  EXPECT_EQ(excluded, QStringList{QStringLiteral("FIL RASD KRN EDIZM DAT ")});
  EXPECT_EQ(appended, (QStringList{"1", "1", "31.05.2024", "1", ""}));
  EXPECT_EQ(iscl_exl.get(), QStringLiteral(" "));
  // The file follows the view's unit: 1.5 thousand comes back as 1500.0 with `edizm` 1, and B is
  // gone.
  EXPECT_EQ(dbfRows(b.month, QStringLiteral("orgp,sumdog,prix,zadol,edizm")), QStringList{"A|10000.0|1500.0|3250.0|1"});

  // The consolidated part: no add-row button. The credits viewer: read-only, nothing asked.
  bool addRow = true, readOnly = false;
  loansOpened() = [&](ui::BrowseWindow& w) {
    addRow = shell::brotlbBar()->isShown(QStringLiteral("bcctrlybutton1"));
    readOnly = w.model().readOnly();
    w.end(ui::key::CtrlW);
  };
  // Part 3 needs a book of its own, as the part is in the key; the book of part 1 stays beside it
  // in the same file.
  pfil = 3;
  storeLoans(b.month, {kReport, 3, QStringLiteral("1"), QString()}, {stored("C", "1", kReport, "1", 1, 3)});
  shell::vvvobf = 1;
  b.ui.clear();
  b.ui.answer(ui::Answer::No);
  b.press("Command3");
  EXPECT_FALSE(addRow);
  // Part 1 again, whose book the first half of the test wrote back in roubles.
  pfil = 1;
  shell::vvvobf = 0;
  shell::grparol = QStringLiteral("KOVRIDANOK");
  const QByteArray before = orve::test::readFile(b.month);
  b.ui.clear();
  b.press("Command3");
  EXPECT_TRUE(readOnly);
  // The hook still leaves by Ctrl+W, which asked an ordinary user above; for the viewer it must
  // ask nothing and write nothing.
  EXPECT_TRUE(b.ui.questions().empty());
  EXPECT_EQ(orve::test::readFile(b.month), before);
}

// The right click: nothing without a month file; else the rows of the date and part (every
// section when none is chosen), an edit written when the row is left; read-only for the viewer.
TEST(IssuedLoansPage, TheMonthFileItself) {
  Loans b;
  b.open();
  int opened = 0;
  loansOpened() = [&](ui::BrowseWindow& w) { ++opened, w.end(ui::key::Esc); };
  b.rightClick("Command3");
  EXPECT_EQ(opened, 0);
  // Four books that differ in one part of the key each: A is the wanted one, B another section, C
  // another date, D another part. With no section chosen A and B are expected.
  storeLoans(b.month, {kReport, 1, QStringLiteral("1"), QString()}, {stored("A", "1")});
  storeLoans(b.month, {kReport, 1, QStringLiteral("2"), QString()}, {stored("B", "2", kReport, "2")});
  storeLoans(b.month, {QDate(2024, 5, 15), 1, QStringLiteral("1"), QString()}, {stored("C", "3", QDate(2024, 5, 15))});
  storeLoans(b.month, {kReport, 2, QStringLiteral("1"), QString()}, {stored("D", "4", kReport, "1", 1, 2)});
  QStringList rows;
  bool readOnly = false;
  loansOpened() = [&](ui::BrowseWindow& w) {
    rows = recordRows(w, {QStringLiteral("orgp")});
    readOnly = w.model().readOnly();
    if (!readOnly) {
      const int col = w.model().columnOfField(QStringLiteral("orgp"));
      w.model().edit(0, col, QStringLiteral("AA"));
      // Moving down leaves the row, and that writes the edit. The Esc that follows must not take
      // it back, unlike in the calculated book, where writing waits for the question at the end.
      ui::pressKey(&w.view(), Qt::Key_Down);
    }
    w.end(ui::key::Esc);
  };
  b.rightClick("Command3");
  EXPECT_EQ(rows, (QStringList{"A", "B"}));
  EXPECT_FALSE(readOnly);
  // The edit lands in the first record in place; the rows hidden from the browse are untouched and
  // the order is kept.
  EXPECT_EQ(dbfRows(b.month, QStringLiteral("orgp")), (QStringList{"AA", "B", "C", "D"}));
  shell::grparol = QStringLiteral("KOVRIDANOK");
  b.rightClick("Command3");
  EXPECT_TRUE(readOnly);
}

// ---------------------------------------------------------------- the month file

TEST(IssuedLoansStore, AnotherWorkstationHoldingTheFile) {
  Loans b;
  const BookKey key{kReport, 1, QStringLiteral("1"), QString()};
  ASSERT_EQ(storeLoans(b.month, key, {stored("A", "1")}), Stored::Done);
  const QByteArray before = orve::test::readFile(b.month);
  {
    // The lock is held for this block only.
    orve::test::HeldElsewhere other(cursorFileLock(b.month));
    // A held file is reported by the return value, without an exception, so callers have to look
    // at it.
    EXPECT_EQ(storeLoans(b.month, key, {stored("B", "2")}), Stored::Busy);
    // Through the view's write-back: the warning, the file as it was.
    b.open();
    b.section(1);
    loansOpened() = [&](ui::BrowseWindow& w) { w.end(ui::key::CtrlW); };
    b.ui.answer(ui::Answer::Yes);
    b.ui.clear();
    b.press("Command3");
    // The file is tried only after the Yes, so the question comes first and the warning second.
    EXPECT_EQ(b.messages(), (QStringList{u8("|Выйти с записью?"), u8("Файл занят.|Повторите попытку")}));
  }
  EXPECT_EQ(orve::test::readFile(b.month), before);
}

// Neither process finds a month file, so both may try to create it. The race is run four times,
// each in a fresh installation, since a single round may miss the overlap.
TEST(IssuedLoansStore, TwoFirstStoresAtOnceKeepBothBooks) {
  for (int round = 0; round < 4; ++round) {
    Loans b;
    ASSERT_TRUE(orve::test::inProcesses(2, [&] {
      QFile mark(b.dir.path() + QStringLiteral("/mark"));
      // NewOnly fails if the file exists, so exactly one process creates the mark and takes
      // section 1; the other takes section 2.
      const char* rasd = mark.open(QIODevice::NewOnly) ? "1" : "2";
      storeLoans(b.month, {kReport, 1, QString::fromLatin1(rasd), QString()}, {stored("X", "1", kReport, rasd)});
    }));
    QStringList sections = dbfRows(b.month, QStringLiteral("rasd"));
    // Which book comes first in the file depends on the winner of the race.
    sections.sort();
    EXPECT_EQ(sections, (QStringList{"1", "2"})) << round;
  }
}

TEST(IssuedLoansStore, AStoreKilledHalfWayLeavesTheOldBook) {
  Loans b;
  const BookKey key{kReport, 1, QStringLiteral("1"), QString()};
  std::vector<BookRow> old, fresh;
  // The new book is ten times the old one, so the store lasts long enough to be caught half-way
  // and the two outcomes differ in row count.
  for (int i = 0; i < 3000; ++i) old.push_back(stored("OLD", "1"));
  for (int i = 0; i < 30000; ++i) fresh.push_back(stored("NEW", "2"));
  ASSERT_EQ(storeLoans(b.month, key, old), Stored::Done);
  const pid_t pid = ::fork();
  // The child must not return into the test: exceptions are swallowed and _exit() skips
  // destructors and exit handlers, which would otherwise clear away the directory the parent still
  // uses.
  if (pid == 0) {
    try {
      storeLoans(b.month, key, fresh);
    } catch (...) {
    }
    ::_exit(0);
  }
  const bool killed = orve::test::killInsideTransaction(pid, b.db + QStringLiteral("/ispol"), 20);
  { auto t = DbfTable::open(b.month, OpenMode::Shared); }
  // Read after the table has been opened once through DbfTable, so that whatever such an opening
  // restores is already in place.
  const QStringList rows = dbfRows(b.month, QStringLiteral("orgp"));
  // The child may finish before the kill reaches it. Then the new book must be there in full;
  // otherwise the old one, with exactly its 3000 rows and none of the new.
  if (killed) {
    EXPECT_EQ(rows.count(QStringLiteral("OLD")), 3000);
    EXPECT_EQ(rows.size(), 3000);
  } else {
    EXPECT_EQ(rows.count(QStringLiteral("NEW")), 30000);
  }
}

// A month file of the earlier layout holding books of two dates and two sections: refused while
// another workstation has it open; then rewritten by the calculation with every row kept, the
// form of security shown by the view.
TEST(IssuedLoansStore, TheEarlierLayoutIsRewrittenWithEveryRow) {
  Loans b;
  {
    // Nineteen fields as well, but with korg, org and foo where the present layout has korgp, orgp
    // and formo, and with names of 100 characters where korgp now has 240.
    auto t = DbfTable::create(b.month, {DbfField::C("fil", 1), DbfField::C("rasd", 1), DbfField::C("nono", 5), DbfField::C("korg", 100),
                                        DbfField::C("krn", 8), DbfField::C("org", 100), DbfField::C("ndog", 14), DbfField::D("ddog"),
                                        DbfField::D("dv"), DbfField::N("edizm", 7), DbfField::D("dat"), DbfField::C("dgash", 30),
                                        DbfField::N("sumdog", 16, 2), DbfField::N("ostkr", 16, 2), DbfField::N("prix", 16, 2),
                                        DbfField::N("rasx", 16, 2), DbfField::N("zadol", 16, 2), DbfField::C("foo", 20),
                                        DbfField::C("pri", 100)});
    // Numbers the rows across both loops, and both org and prix carry the number, so each row can
    // be traced after the rewriting: ORG3 with 3.0 is 15.05.2024, section 1.
    int n = 0;
    for (const QDate& d : {kReport, QDate(2024, 5, 15)})
      for (const char* s : {"1", "2"}) {
        DbfRecord r = t->blank();
        for (const auto& [f, v] : {std::pair{"fil", "1"}, {"rasd", s}, {"korg", "ADM"}, {"foo", "залог"}, {"ndog", "7"}})
          r.set(QString::fromLatin1(f), Value(u8(v)));
        r.set(QStringLiteral("org"), Value(QStringLiteral("ORG%1").arg(++n)));
        r.set(QStringLiteral("dat"), Value(d));
        r.set(QStringLiteral("ddog"), Value(QDate(2023, 12, 1)));
        r.set(QStringLiteral("edizm"), Value(1));
        r.set(QStringLiteral("prix"), Value(Decimal::fromInt(n)));
        t->append(r);
      }
  }
  b.open();
  b.section(1);
  int opened = 0;
  QStringList headers;
  loansOpened() = [&](ui::BrowseWindow& w) {
    ++opened;
    headers << columnHeaders(w);
    w.end(ui::key::Esc);
  };
  const QByteArray before = orve::test::readFile(b.month);
  {
    const QString path = b.month;
    // release() gives up ownership, so the table is not closed when the lambda returns and stays
    // open for as long as the holder lives.
    orve::test::HeldElsewhere other([path] { DbfTable::open(path, OpenMode::Shared).release(); });
    b.ui.answer(ui::Answer::Yes);
    b.ui.clear();
    b.press("Bcdobutton1");
    // The Yes is given before the table turns out to be held; the refusal then comes before any
    // browse opens.
    EXPECT_EQ(b.messages(), (QStringList{u8("Долговая книга уже существует|Выполнить расчет долговой книги?"),
                                         u8("Возврат|Файл занят. Повторите попытку.")}));
  }
  EXPECT_EQ(orve::test::readFile(b.month), before);
  EXPECT_EQ(opened, 0);
  // Yes starts the calculation, No declines to save. The rows checked below are all old ones, so
  // the rewriting of the layout does not depend on the new book being stored.
  b.ui.answer(ui::Answer::Yes).answer(ui::Answer::No);
  b.press("Bcdobutton1");
  EXPECT_EQ(opened, 1);
  const QStringList fields = dbfFields(b.month);
  // The nineteen present fields plus foo. Its content has no place in the new layout, so the field
  // is kept at the end.
  ASSERT_EQ(fields.size(), 20);
  EXPECT_EQ(fields[3], QStringLiteral("korgp C 240"));
  EXPECT_EQ(fields.back(), QStringLiteral("foo C 20"));
  // The values of korg and org must turn up under korgp and orgp, with both dates and both
  // sections kept in their order, although only one date and section was calculated.
  EXPECT_EQ(dbfRows(b.month, QStringLiteral("dat,rasd,korgp,orgp,ddog,prix,foo")),
            (QStringList{u8("2024-05-31|1|ADM|ORG1|2023-12-01|1.0|залог"), u8("2024-05-31|2|ADM|ORG2|2023-12-01|2.0|залог"),
                         u8("2024-05-15|1|ADM|ORG3|2023-12-01|3.0|залог"), u8("2024-05-15|2|ADM|ORG4|2023-12-01|4.0|залог")}));
  b.ui.answer(ui::Answer::No);
  b.press("Command3");
  EXPECT_TRUE(headers.contains(u8("Форма обеспечения")));
}

// ---------------------------------------------------------------- the settings

struct Settings : Loans {
  QString ledger = ispol(QStringLiteral("kg05.dbf"));
  // Replaces the month's ledger with rows that carry only a kind and an account.
  void ledgerRows(const std::vector<std::pair<const char*, const char*>>& rows) {
    QFile::remove(ledger);
    auto t = DbfTable::create(ledger, books::ledger::ledgerFields());
    for (const auto& [vo, ndnk] : rows) {
      DbfRecord r = t->blank();
      r.set(QStringLiteral("vo"), Value(QString::fromLatin1(vo)));
      r.set(QStringLiteral("ndnk"), Value(QString::fromLatin1(ndnk)));
      t->append(r);
    }
  }
  // A correspondence names a pair of accounts; the tests fill one side and leave the other empty,
  // and im is the name an account may take from it.
  void correspondence(const char* nd, const char* nk, const char* im) {
    auto c = engine::Container::open(db + QStringLiteral("/budget.dbc"), OpenMode::Shared);
    addCorrespondence(c->tablePath(QStringLiteral("tsp4")), nd, nk, im);
  }
  QStringList rows() const { return dbfRows(settingsPath, QStringLiteral("vo,ndnk,rasd,im")); }
};

// Types through the view's own editor and not through the model, so the check of the entered value
// runs as it does for a user. The assertion ends this helper only, not the test that called it.
void typeInto(ui::BrowseWindow& w, int row, const char* field, const char* value) {
  const QModelIndex at = w.model().index(row, w.model().columnOfField(QString::fromLatin1(field)));
  w.view().setCurrentIndex(at);
  w.view().edit(at);
  auto* editor = qobject_cast<QLineEdit*>(w.view().indexWidget(at));
  ASSERT_NE(editor, nullptr);
  editor->setText(QString::fromLatin1(value));
  ui::pressKey(editor, Qt::Key_Return);
  // Qt's item delegates queue the commit that follows Return, so the events have to run before the
  // caller reads the cell.
  QApplication::processEvents();
}

TEST(IssuedLoansSettings, TheLedgersAccountsTheUpdateAndTheCleanUp) {
  Settings s;
  s.open();
  // Without the month's ledger there is nothing to take accounts from, and the button refuses,
  // naming the month.
  QFile::remove(s.ledger);
  s.ui.clear();
  s.press("Command2");
  EXPECT_EQ(s.messages(), QStringList{u8("Возврат|Не просчитана книга главная за 05 месяц")});

  // Blanks are dropped and repeats count once, which leaves three accounts: 120700540, 1207006400
  // and 120500000. The row of kind "1" and the account ending in 810 are not taken.
  s.ledgerRows({{"3", "1 207 00 540"}, {"3", "1 207 00 640 0"}, {"3", "1 205 00 000"}, {"3", "1 207 00 810"}, {"1", "1 207 01 540"},
                {"3", "1 207 00 540"}});
  // The account is on the nk side here and on the nd side in the next one; both sides are
  // searched, and the earlier name wins.
  s.correspondence("", "120500000", "Ссуды бюджетам");
  s.correspondence("120500000", "", "Второе имя");
  // Three stored against three found, one of them replaced: the sets differ, so it is asked.
  s.settings({{QStringLiteral("120700540"), "1"}, {QStringLiteral("1207006400"), "2"}, {QStringLiteral("1207009999"), "3"}});
  {
    // A row of another kind without a section, to show that the clean-up is not limited to kind
    // "2".
    auto t = DbfTable::open(s.settingsPath, OpenMode::Shared);
    DbfRecord r = t->blank();
    r.set(QStringLiteral("vo"), Value(QStringLiteral("3")));
    r.set(QStringLiteral("ndnk"), Value(QStringLiteral("1010000000")));
    t->append(r);
  }
  QString title;
  QStringList shownRows;
  QString stayed;
  loansOpened() = [&](ui::BrowseWindow& w) {
    title = w.title();
    for (int i = 0; i < w.model().rowCount(); ++i) shownRows << w.model().displayText(i, 0).trimmed() + u'|' + w.model().displayText(i, 1).trimmed();
    // "4" refused and the cell kept; "3" taken (the new account, first by account).
    typeInto(w, 0, "rasd", "4");
    // Read from the record and not from the screen: after the refused "4" the section is still
    // empty.
    stayed = w.model().record(0).get(QStringLiteral("rasd")).text().trimmed();
    typeInto(w, 0, "rasd", "3");
    // Leaving the row completes the edit before the window is closed.
    ui::pressKey(&w.view(), Qt::Key_Down);
    w.end(ui::key::CtrlW);
  };
  // The counter is shared by the whole run, so only its growth is compared: one update for one
  // press of the button.
  const int updates = obnovlenieKdCalls();
  s.ui.clear();
  s.ui.answer(ui::Answer::Yes);
  s.press("Command2");
  EXPECT_EQ(s.messages(), (QStringList{u8("|Выполнить обновление счетов?"), u8("Исправьте раздел|Выберите 1,2 или 3")}));
  EXPECT_EQ(title, u8("Режим корректировки.  Установка разделов для долговой книги"));
  EXPECT_EQ(shownRows.size(), 3);
  EXPECT_EQ(stayed, QString());
  // Rows of any kind without a section went; the new account is named from the first
  // correspondence that has it.
  EXPECT_EQ(s.rows(), (QStringList{QStringLiteral("2|120700540|1|"), QStringLiteral("2|1207006400|2|"), u8("2|120500000|3|Ссуды бюджетам")}));
  EXPECT_EQ(obnovlenieKdCalls(), updates + 1);

  // Another workstation holding the table: the view mode, the file as it was.
  s.settings({{QStringLiteral("1"), "1"}});
  bool readOnly = false;
  loansOpened() = [&](ui::BrowseWindow& w) {
    title = w.title();
    readOnly = w.model().readOnly();
    w.end(ui::key::CtrlW);
  };
  const QByteArray before = orve::test::readFile(s.settingsPath);
  {
    // Here the lock of the table itself is held, not the cursor lock used for the month file.
    orve::test::HeldElsewhere other(tableFileLock(s.settingsPath));
    s.ui.clear();
    s.press("Command2");
  }
  EXPECT_EQ(title, u8("Режим просмотра.  Установка разделов для долговой книги"));
  EXPECT_TRUE(readOnly);
  // The stored account "1" does not match the ledger's accounts, which led to the update question
  // above. With the table held elsewhere the question is left out, as the answer could not be
  // written.
  EXPECT_TRUE(s.ui.questions().empty());
  EXPECT_EQ(orve::test::readFile(s.settingsPath), before);
}

}  // namespace
}  // namespace orve::debtbook::test
