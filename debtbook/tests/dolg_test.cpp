// The debt book of a section: the computation over postings, balances and contracts (the
// example row, exact totals over generated postings, the rows that drop out, the texts), the
// summary, the form's button with its refusals, the browse closed with its recalculation and
// checks, storing into the month file (its layout read by python3-dbfread, another workstation
// holding it, two storing at once, one killed half-way, a 35-field file, a branch's imported
// rows) and the pick-lists of the columns.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <array>
#include <random>
#include <unistd.h>

#include "debtbook/contracts.h"
#include "debtbook/dolg.h"
#include "debtbook/formkred.h"
#include "debtbook/formvars.h"
#include "debtbook/klassd.h"
#include "debtbook/ustdolg.h"
#include "debtbook/tests/fixture.h"
#include "platform/dbf/journal.h"
#include "platform/engine/container.h"
#include "platform/engine/cursor.h"
#include "platform/ui/browse.h"
#include "platform/ui/events.h"
#include "platform/ui/mainwindow.h"
#include "platform/ui/picture.h"
#include "output/printer.h"
#include "platform/report/printing.h"
#include <QMouseEvent>
#include <QTimer>
#include "refdata/editstate.h"
#include "shell/areas.h"
#include "shell/browsekit.h"
#include "shell/brwtoolbar.h"
#include "shell/recalc.h"
#include "shell/state.h"

namespace orve::debtbook::test {
namespace {

const QString kAccount = QStringLiteral("130114710");  // the demo's account of section 1.1
// Contract date shared by nearly all the rows below. Postings, balances and contracts are tied
// together by contract number and date, so a row meant to meet a contract has to carry the same
// date as that contract.
const QDate k15march(2005, 3, 15);

// Plain input for one contract row. The four text members are bare pointers, so whatever builds
// them at run time has to keep the bytes alive until `Book::contracts` has written the rows.
struct Contract {
  const char *rasd, *podrasd, *korg, *ndog;
  QDate ddog, dv;
  // Further fields by name, set after the fixed ones, so an entry here also overrides a fixed
  // field of the same name.
  std::vector<std::pair<const char*, Value>> extra = {};
};

// The demo installation with the debt book's tables emptied, filled by each test.
struct Book : WithForm {
  // Paths only. `td01` and `bsporg1` belong to the database container and are looked up in the
  // constructor, while the others are files in the `ispol` directory and can be named straight
  // away.
  QString td01, bsporg1, ved00 = ispol(QStringLiteral("ved00.dbf")), dogovor = ispol(QStringLiteral("dogovor.dbf"));
  QString month = ispol(QStringLiteral("dolg03.dbf"));

  // Prepares empty tables and the global settings the computations read. The globals are
  // process-wide, so they are set here for each `Book`, and a test that needs others changes them
  // after constructing it.
  Book() {
    auto c = engine::Container::open(db + QStringLiteral("/budget.dbc"), OpenMode::Shared);
    td01 = c->tablePath(QStringLiteral("td01"));
    bsporg1 = c->tablePath(QStringLiteral("bsporg1"));
    DbfTable::create(ved00, {DbfField::C("vo", 1), DbfField::C("ndnk", 14), DbfField::C("bk", 30), DbfField::C("nrs", 20),
                             DbfField::C("nomb", 3), DbfField::N("ost0", 16, 2), DbfField::C("korg", 254), DbfField::C("ndog", 14),
                             DbfField::D("ddog"), DbfField::D("dv")});
    // The table goes together with its companion file of the same base name, so that nothing kept
    // for the former rows meets the new empty table.
    QFile::remove(dogovor);
    QFile::remove(ispol(QStringLiteral("dogovor.otx")));
    DbfTable::create(dogovor, debtContractFields());
    shell::grim = u8("Администрация Заречного района");
    // The report date. Postings dated on this day still count and those from the next day drop
    // out. Its month also decides the month file, hence `dolg03.dbf` in `month`.
    dat2dk = QDate(2016, 3, 31);
    // Divisor of the shown amounts: 1 gives roubles, 1000 gives thousands. `vsp1` is the number of
    // decimal places kept, so with 1000 and 3 an amount of 10 becomes 0.01 and an amount of 1
    // becomes 0.001.
    drub = 1;
    vsp1 = 2;
    pfil = 1;
    prub = u8("руб.");
    svf = QStringLiteral("999 999 999 999.99");
  }
  // The hooks are process-wide and the tests store lambdas in them that capture locals by
  // reference. Left set, they would be called by the next test with references to variables that
  // no longer exist.
  ~Book() {
    dolgOpened() = {};
    wholeBookOpened() = {};
    refdata::edit::nestedOpened() = {};
  }
  // Several accounts may be given the same name; the book then merges them into one row per
  // contract, since its rows go by the organisation's name and not by the account.
  void org(const char* nrs, const char* korg, const char* krn = "") {
    addOrganisation(bsporg1, QString::fromLatin1(nrs), u8(korg), QString::fromLatin1(krn));
  }
  // Postings, each: debit account, credit account, counterparty, contract, date, amount.
  struct Posting {
    // The side on which the section's account stands gives the meaning: in `nk` (credit) the
    // amount is a receipt and adds to `prix`, in `nd` (debit) it is a repayment and adds to
    // `rasx`. The other side may stay empty.
    QString nd, nk, nrs, ndog;
    QDate ddog, dv;
    Decimal sumst;
    QString ist1 = QString();
    // Matches the value `balance` writes. A posting without a counterparty has to blank this as
    // well as `nrs`, as the whole book's tests do.
    QString nomb = QStringLiteral("001");
  };
  // The table is opened shared because tests add postings both before and after the form has been
  // opened.
  void postings(const std::vector<Posting>& rows) {
    auto t = DbfTable::open(td01, OpenMode::Shared);
    for (const Posting& p : rows) {
      DbfRecord r = t->blank();
      // The first element spells out `std::pair` so that the list's element type can be deduced;
      // the bare braces after it are converted to that type. Removing it from the first element
      // breaks the compilation.
      for (const auto& [f, v] : {std::pair{"nd", p.nd}, {"nk", p.nk}, {"nrs", p.nrs}, {"ndog", p.ndog}, {"ist1", p.ist1}})
        r.set(QString::fromLatin1(f), Value(v));
      r.set(QStringLiteral("nomb"), Value(p.nomb));
      r.set(QStringLiteral("ddog"), Value(p.ddog));
      r.set(QStringLiteral("dv"), Value(p.dv));
      r.set(QStringLiteral("sumst"), Value(p.sumst));
      r.set(QStringLiteral("edizm"), Value(1));
      t->append(r);
    }
  }
  // The sign is turned round in the book: a debt is entered as a negative `ost0`, so -1000 here
  // appears as an opening debt `ostkr` of 1000.
  void balance(const char* nrs, const char* ndog, const QDate& ddog, const Decimal& ost0, const QString& ndnk = kAccount) {
    auto t = DbfTable::open(ved00, OpenMode::Shared);
    DbfRecord r = t->blank();
    // Balances of kind "3" are the ones the book takes; the totals test of the whole book writes
    // others with kind "1" and expects them to be left out.
    r.set(QStringLiteral("vo"), Value(QStringLiteral("3")));
    r.set(QStringLiteral("ndnk"), Value(ndnk));
    r.set(QStringLiteral("nrs"), Value(QString::fromLatin1(nrs)));
    r.set(QStringLiteral("nomb"), Value(QStringLiteral("001")));
    r.set(QStringLiteral("ndog"), Value(QString::fromLatin1(ndog)));
    r.set(QStringLiteral("ddog"), Value(ddog));
    r.set(QStringLiteral("ost0"), Value(ost0));
    t->append(r);
  }
  void contracts(const std::vector<Contract>& rows) {
    auto t = DbfTable::open(dogovor, OpenMode::Shared);
    for (const Contract& c : rows) {
      DbfRecord r = t->blank();
      r.set(QStringLiteral("vo"), Value(QStringLiteral("3")));
      r.set(QStringLiteral("rasd"), Value(QString::fromLatin1(c.rasd)));
      r.set(QStringLiteral("podrasd"), Value(QString::fromLatin1(c.podrasd)));
      r.set(QStringLiteral("korg"), Value(u8(c.korg)));
      r.set(QStringLiteral("ndog"), Value(u8(c.ndog)));
      r.set(QStringLiteral("ddog"), Value(c.ddog));
      r.set(QStringLiteral("dv"), Value(c.dv));
      // Applied last, after the fixed fields, which lets a test override any of them.
      for (const auto& [f, v] : c.extra) r.set(QString::fromLatin1(f), v);
      t->append(r);
    }
  }
  // The settings of the debt book: (account, section, subsection) rows of kind "3".
  void settings(const std::vector<std::array<const char*, 3>>& rows) {
    // Each call starts the table afresh instead of adding to it. After a call that lists one
    // account for section 1.2, the accounts of earlier calls, the demo's included, are gone.
    const QString path = ispol(QStringLiteral("ustdolg.dbf"));
    QFile::remove(path);
    auto t = DbfTable::create(path, ustdolgFields());
    for (const auto& [a, s, p] : rows) {
      DbfRecord r = t->blank();
      r.set(QStringLiteral("ndnk"), Value(QString::fromLatin1(a)));
      r.set(QStringLiteral("rasd"), Value(QString::fromLatin1(s)));
      r.set(QStringLiteral("podrasd"), Value(QString::fromLatin1(p)));
      r.set(QStringLiteral("vo"), Value(QStringLiteral("3")));
      t->append(r);
    }
  }
  // Takes the units, places and report date from the globals at the moment of the call, then puts
  // in the wanted section. Change `dat2dk` or `drub` before calling this, not after.
  BookInputs inputs(const char* rasd, const char* podrasd) const {
    BookInputs in = currentInputs();
    in.rasd = QString::fromLatin1(rasd);
    in.podrasd = QString::fromLatin1(podrasd);
    return in;
  }
  // Runs the computation directly on the tables, without the form. The tables are passed as
  // borrowed pointers and close on return; the rows come back by value and stay usable.
  std::vector<BookRow> compute(const BookInputs& in) {
    auto u = DbfTable::open(ispol(QStringLiteral("ustdolg.dbf")));
    auto p = DbfTable::open(td01), o = DbfTable::open(bsporg1), v = DbfTable::open(ved00), k = DbfTable::open(dogovor);
    // The order is settings, postings, balances, organisations, contracts, which differs from the
    // order of the variables above. All five have the same pointer type, so a swapped pair would
    // still compile.
    return computeBook(in, {u.get(), p.get(), v.get(), o.get(), k.get()});
  }
  // The form open in a main window, the contracts written after its opening update.
  FormKred& open(const std::function<void()>& afterUpdate = {}) {
    // The callback runs once the form is up, so rows it writes are not touched by what the form
    // does to the tables while opening.
    openForm();
    if (afterUpdate) afterUpdate();
    return *form;
  }
  // Options follow the order on the page: 1 is section 1.1, 2 is 1.2, 3 is section 2, 4 is section
  // 3, 5 is section 4, 6 is the summary and 7 the whole book.
  void section(int option) { ui::pressKey(form->at<ui::OptionGroup>(1, QStringLiteral("rasdel"))->option(option), Qt::Key_Space); }
  // The whole course of the calculation, its browse and its closing questions included, happens
  // inside this key press. Hooks and queued answers therefore have to be in place before it, and
  // results can be checked right after it.
  void calculate() { ui::pressKey(form->at(1, QStringLiteral("Bcdobutton1")), Qt::Key_Space); }
};

// ---------------------------------------------------------------- the computation

TEST(DebtBook, TheExampleRowOfSection11) {
  Book b;
  b.org("40702810000000000001", "БАНК", "10101001");
  b.contracts({{"1", "1", "БАНК", "5", k15march, k15march, {{"procst", Value(QStringLiteral("12,5"))}}}});
  b.balance("40702810000000000001", "5", k15march, num("-1000"));
  b.postings({{QString(), kAccount, "40702810000000000001", "5", k15march, QDate(2016, 2, 1), num("500")},
              {kAccount, QString(), "40702810000000000001", "5", k15march, QDate(2016, 3, 2), num("200")}});
  const std::vector<BookRow> rows = b.compute(b.inputs("1", "1"));
  // One row for the contract and the total row after it.
  ASSERT_EQ(rows.size(), 2u);
  const BookRow& r = rows[0];
  // The row number is text, right-aligned in five places. Comparisons on stored files need the
  // four blanks, whereas `recordRows` in the browse tests yields it trimmed.
  EXPECT_EQ(r.nono, QStringLiteral("    1"));
  EXPECT_EQ(r.korgp, u8("БАНК"));
  EXPECT_EQ(r.orgp, u8("Администрация Заречного района"));
  EXPECT_EQ(r.krn, QStringLiteral("10101001"));
  EXPECT_EQ(r.ostkr, num("1000"));
  EXPECT_EQ(r.prix, num("500"));
  EXPECT_EQ(r.rasx, num("200"));
  // Closing debt is opening debt plus receipts less repayments: 1000 + 500 - 200 = 1300.
  EXPECT_EQ(r.zadol, num("1300"));
  EXPECT_EQ(r.ddog, QStringLiteral("15.03.05."));
  EXPECT_EQ(r.dv.trimmed(), QStringLiteral("15.03.05."));
  EXPECT_EQ(r.procst, QStringLiteral("12,5%"));
  EXPECT_EQ(r.vidbud, u8("Бюджет субъекта"));
  EXPECT_EQ(r.ii1, u8("Кредиты, полученные всеми муниципальными образованиями, расположенными на территории субъекта "
                      "Российской Федерации"));
  EXPECT_EQ(rows[1].nono, u8("ИТОГО"));
  EXPECT_EQ(rows[1].zadol, num("1300"));
  EXPECT_EQ(rows[1].ostkr, num("1000"));
}

// What drops out of the book, an account listed twice, the empty book, section 2's parties and
// the texts of dates and the rate.
TEST(DebtBook, RowsThatDropOutAndTheTextsOfTheRows) {
  Book b;
  // The same account stands twice under section 1.1. If the settings were walked row by row
  // without removing duplicates, each posting would be added twice and `prix` below would be
  // 200.06 instead of 100.03.
  b.settings({{"130114710", "1", "1"}, {"130114710", "1", "1"}, {"130110000", "2", " "}});
  b.org("A1", "БАНК");
  b.org("A2", "БАНК");  // a second account of the same name
  b.contracts({{"1", "1", "БАНК", "5", k15march, k15march, {{"dgash", Value(QStringLiteral("15.03.05"))}}},
               {"1", "1", "БАНК", "6", QDate(), k15march},
               {"2", " ", "БАНК", "7", k15march, k15march,
                {{"pri", Value(u8("Бенефициар"))}, {"okopf", Value(1)}, {"okopf2", Value(2)}, {"id_1", Value(3)}, {"id_2", Value(4)}}}});
  const QDate in(2016, 3, 1), after(2016, 4, 1);
  // Of these seven postings three reach section 1.1: 100.01 and 0.02 on contract 5, and 1 on
  // contract 6. The total of 101.03 checked below proves that 7, 8, 9 and the 50 of section 2
  // stayed out.
  b.postings({{QString(), kAccount, "A1", "5", k15march, in, num("100.01")},
              {QString(), kAccount, "A2", "5", k15march, in, num("0.02")},
              {QString(), kAccount, "A1", "9", k15march, in, num("7")},       // no contract registered
              {QString(), kAccount, "NOBODY", "5", k15march, in, num("8")},   // not in the organisations
              {QString(), kAccount, "A1", "5", k15march, after, num("9")},    // after the report date
              {QString(), kAccount, "A1", "6", QDate(), in, num("1")},
              {QString(), QStringLiteral("130110000"), "A1", "7", k15march, in, num("50")}});
  const std::vector<BookRow> rows = b.compute(b.inputs("1", "1"));
  // Contracts 5 and 6 and the total. The unregistered contract 9 gets no row of its own.
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].ndog, QStringLiteral("5"));
  EXPECT_EQ(rows[0].prix, num("100.03"));  // both accounts in one row, the account counted once
  EXPECT_EQ(rows[0].dgash, QStringLiteral("15.03.05."));
  // A contract without a date is still matched, by a posting whose contract date is empty too. Its
  // empty date gives an empty text, and with no rate entered the rate text is a bare percent sign.
  EXPECT_EQ(rows[1].ndog, QStringLiteral("6"));
  EXPECT_EQ(rows[1].ddog, QString());
  EXPECT_EQ(rows[1].procst, QStringLiteral("%"));
  EXPECT_EQ(rows[2].prix, num("101.03"));

  // In section 2 the parties change places: the counterparty of the postings becomes `orgp` and
  // the contract's `pri` becomes `korgp`. The paired codes have to follow, so `okopf` 1 and
  // `okopf2` 2 come out as 2 and 1, and the two id fields likewise.
  const std::vector<BookRow> guarantees = b.compute(b.inputs("2", " "));
  ASSERT_EQ(guarantees.size(), 2u);
  EXPECT_EQ(guarantees[0].korgp, u8("Бенефициар"));
  EXPECT_EQ(guarantees[0].orgp, u8("БАНК"));
  EXPECT_EQ(guarantees[0].okopf, 2);
  EXPECT_EQ(guarantees[0].okopf2, 1);
  EXPECT_EQ(guarantees[0].id_1, 4);
  EXPECT_EQ(guarantees[0].id_2, 3);

  // An account with no postings or balances. The result is not an empty list but one blank row,
  // numbered 1, with unit 1 and no total after it, which gives the browse something to type into.
  b.settings({{"130199999", "1", "2"}});
  const std::vector<BookRow> empty = b.compute(b.inputs("1", "2"));
  ASSERT_EQ(empty.size(), 1u);
  EXPECT_EQ(empty[0].nono, QStringLiteral("    1"));
  EXPECT_TRUE(empty[0].zadol.isZero());
  EXPECT_EQ(empty[0].edizm, 1);
}

TEST(DebtBook, TextsOfDatesAndRates) {
  struct Case {
    QString (*f)(const QString&);
    const char *in, *out;
  };
  // The functions differ on blanks and free text. An empty date keeps its dots in `shortDateText`
  // but becomes an empty string in `ddogText`; `dgashText` passes words through unchanged;
  // `rateText` adds the percent sign unless one is there already, even to an empty rate.
  const Case cases[] = {{shortDateText, "15/03/2005", "15.03.05."}, {shortDateText, "  /  /    ", "  .  .    "},
                        {ddogText, "  /  /    ", ""},            {ddogText, "01/12/2010", "01.12.10."},
                        {dgashText, "15.03.05", "15.03.05."},      {dgashText, "15/03/2005", "15.03.05."},
                        {dgashText, "до 2020 года", "до 2020 года"}, {srokdText, "01/02/2003", "01.02.03."},
                        {rateText, "12,5", "12,5%"},               {rateText, "", "%"},
                        {rateText, "7%", "7%"}};
  for (const Case& c : cases) EXPECT_EQ(c.f(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

// 20,000 postings of random kopecks on three accounts and 60 contracts: the book's sums equal
// the postings' and balances' in integer kopecks.
TEST(DebtBook, ExactTotalsOverGeneratedPostings) {
  Book b;
  const QStringList accounts{QStringLiteral("130114710"), QStringLiteral("130114720"), QStringLiteral("130114730")};
  b.settings({{"130114710", "1", "1"}, {"130114720", "1", "1"}, {"130114730", "1", "1"}});
  // The seed is fixed and the raw generator output is reduced with `%` instead of a library
  // distribution, so the rows are the same on every run and with every standard library. An added
  // or reordered draw changes all the data after it.
  std::mt19937 gen(7);
  std::vector<Contract> contracts;
  // These two own the bytes that the `Contract` entries point to, so they must live until
  // `b.contracts` has been called.
  std::vector<QByteArray> names, numbers;
  for (int i = 0; i < 60; ++i) {
    // Sixty contracts share twenty names: bank 0 has contracts 0, 20 and 40. Counterparty and
    // contract number are therefore both needed to tell the rows apart.
    names.push_back(QStringLiteral("Банк %1").arg(i % 20).toUtf8());
    numbers.push_back(QByteArray::number(i));
  }
  for (int i = 0; i < 20; ++i) b.org(QStringLiteral("R%1").arg(i).toLatin1().constData(), names[size_t(i)].constData());
  b.org("NOBODY0", "");  // an account without a name
  for (int i = 0; i < 60; ++i) contracts.push_back({"1", "1", names[size_t(i)].constData(), numbers[size_t(i)].constData(), k15march, k15march});
  // Contract 59 still receives postings and a balance below. They must not reach the book, which
  // is why the expected sums ask for `k < 59`.
  contracts.pop_back();  // the last contract is not registered
  b.contracts(contracts);
  std::vector<Book::Posting> postings;
  int64_t prix = 0, rasx = 0, ostkr = 0;
  const QDate until = dat2dk.get();
  for (int i = 0; i < 20000; ++i) {
    const int k = int(gen() % 60);
    // Amounts run from -100 to 9,999,899 kopecks, so that a few are negative and corrections are
    // covered as well.
    const int64_t kop = int64_t(gen() % 10000000) - 100;
    // From ten days before the report date to nine days after it, so the day itself and both its
    // neighbours occur among the rows.
    const QDate dv = until.addDays(int(gen() % 20) - 10);
    const QString account = accounts[int(gen() % 3)];
    const bool receipt = gen() % 2;
    // About one posting in fifty goes to the account whose organisation has no name, and such a
    // posting is expected to drop out of the book.
    const bool named = gen() % 50 != 0;
    Book::Posting p{receipt ? QString() : account, receipt ? account : QString(), named ? QStringLiteral("R%1").arg(k % 20) : "NOBODY0",
                    QString::number(k), k15march, dv, Decimal::fromInt(kop, 2)};
    // The independent reckoning, kept in whole kopecks so that it cannot round. The conditional
    // picks the variable to add to. Its three conditions are the rules of the book: date reached,
    // contract registered, counterparty named.
    if (dv <= until && k < 59 && named) (receipt ? prix : rasx) += kop;
    postings.push_back(p);
  }
  b.postings(postings);
  for (int k = 0; k < 60; ++k) {
    const int64_t kop = int64_t(gen() % 1000000);
    // The balance stands on an account chosen by `k % 3` while the postings of the same contract
    // are spread over three accounts. They still have to meet in one row, since an account is not
    // part of a row's identity.
    b.balance(QStringLiteral("R%1").arg(k % 20).toLatin1().constData(), QByteArray::number(k).constData(), k15march, Decimal::fromInt(-kop, 2),
              accounts[k % 3]);
    if (k < 59) ostkr += kop;
  }
  const std::vector<BookRow> rows = b.compute(b.inputs("1", "1"));
  // 59 registered contracts and the total row.
  ASSERT_EQ(rows.size(), 60u);
  Decimal p, r, o, z;
  // Stops before the last row, because adding the total would double the sums. Writing the bound
  // as `i + 1 < size` avoids an unsigned wrap on an empty list.
  for (size_t i = 0; i + 1 < rows.size(); ++i) p += rows[i].prix, r += rows[i].rasx, o += rows[i].ostkr, z += rows[i].zadol;
  EXPECT_EQ(p, Decimal::fromInt(prix, 2));
  EXPECT_EQ(r, Decimal::fromInt(rasx, 2));
  EXPECT_EQ(o, Decimal::fromInt(ostkr, 2));
  // The contract rows have just been tied to the kopeck counts; the total row is now tied to the
  // contract rows, and its closing debt to the sum of theirs.
  const BookRow& total = rows.back();
  EXPECT_EQ(total.nono, u8("ИТОГО"));
  EXPECT_EQ(total.prix, p);
  EXPECT_EQ(total.rasx, r);
  EXPECT_EQ(total.ostkr, o);
  EXPECT_EQ(total.zadol, z);
}

TEST(DebtBook, TheSummarySumsTheMonthFile) {
  Book b;
  // Thousands with three places. The month file holds roubles, so the division belongs to the
  // summary: 1500 + 500 gives 2, and the overdue 10 gives 0.01.
  drub = 1000;
  vsp1 = 3;
  auto row = [](const char* rasd, const char* podrasd, const char* vidbud, const char* zadol, const char* zadol0) {
    BookRow r;
    r.fil = QStringLiteral("1");
    r.rasd = QString::fromLatin1(rasd);
    r.podrasd = QString::fromLatin1(podrasd);
    r.vidbud = QString::fromUtf8(vidbud);
    r.korgp = QStringLiteral("X");
    r.zadol = num(zadol);
    r.zadol0 = num(zadol0);
    r.dat = QDate(2016, 3, 31);
    return r;
  };
  // The federal row of section 4 is deliberately written before the regional one. The result below
  // has them the other way round, so the order comes from the summary and not from the file.
  writeWorkTable(b.month, {row("1", "1", "Бюджет субъекта", "1500", "10"), row("1", "1", "Бюджет субъекта", "500", "0"),
                           row("2", " ", "Бюджет субъекта", "7000", "0"), row("4", " ", "Федеральный бюджет", "1", "0"),
                           row("4", " ", "Бюджет субъекта", "2", "0")});
  auto t = DbfTable::open(b.month);
  const std::vector<BookRow> rows = summaryBook(*t, currentInputs());
  // The two rows of section 1.1 become one and section 4 splits by kind of budget, which makes
  // four. No total row is added, and sections 1 and 2 come out without a kind of budget.
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0].zadol, num("2"));
  EXPECT_EQ(rows[0].zadol0, num("0.01"));
  EXPECT_EQ(rows[0].vidbud, QString());
  EXPECT_EQ(rows[1].ii1, u8("Информация о муниципальных гарантиях"));
  EXPECT_EQ(rows[1].vidbud, QString());
  EXPECT_EQ(rows[2].vidbud, u8("Бюджет субъекта"));
  EXPECT_EQ(rows[3].vidbud, u8("Федеральный бюджет"));
  EXPECT_EQ(rows[3].zadol, num("0.001"));
  EXPECT_TRUE(rows[2].ii1.contains(QStringLiteral("от       других")));
  // A file without the overdue debt counts it as 0.
  t.reset();
  // The table was closed first because the file's layout is changed underneath it; it is opened
  // anew afterwards so that the new field list is read.
  dropColumn(b.month, QStringLiteral("zadol0"));
  t = DbfTable::open(b.month);
  EXPECT_TRUE(summaryBook(*t, currentInputs())[0].zadol0.isZero());
}

BookRow bookRow(const char* nono, const char* korgp, const char* zadol, const QString& rasd = QStringLiteral("1"),
                const QString& podrasd = QStringLiteral("1")) {
  // A row ready for `storeBook`. By default its `fil`, `rasd`, `podrasd` and `dat` agree with the
  // key of section 1.1 used in the storing tests; for another section pass both codes, with a
  // single blank for a missing subsection.
  BookRow r;
  r.fil = QStringLiteral("1"), r.rasd = rasd, r.podrasd = podrasd, r.nono = QString::fromUtf8(nono);
  r.korgp = QString::fromUtf8(korgp), r.ndog = QStringLiteral("1"), r.dat = QDate(2016, 3, 31);
  r.zadol = num(zadol);
  return r;
}

// ---------------------------------------------------------------- the form's button and the browse

void key(ui::BrowseWindow& w, int k, Qt::KeyboardModifiers m = Qt::NoModifier) { ui::pressKey(&w.view(), k, m); }
// Finds the column by field name, since the columns shown differ with the section and the kind of
// database and a fixed position would not hold.
void at(ui::BrowseWindow& w, int row, const char* field) { w.setCurrent(row, w.model().columnOfField(QString::fromLatin1(field))); }

// A book of two contracts of section 1.1, one of them repaid in full.
void twoContracts(Book& b) {
  // Contract 5 ends at 300 and contract 8 at 40 - 40 = 0. АКБ is entered second yet comes first in
  // the book, which lists creditors by name, so the repaid contract is row 1 until the
  // recalculation takes it out.
  b.org("A1", "БАНК");
  b.org("A2", "АКБ");
  b.contracts({{"1", "1", "БАНК", "5", k15march, k15march}, {"1", "1", "АКБ", "8", k15march, k15march}});
  b.postings({{QString(), kAccount, "A1", "5", k15march, QDate(2016, 3, 1), num("300")},
              {QString(), kAccount, "A2", "8", k15march, QDate(2016, 3, 1), num("40")},
              {kAccount, QString(), "A2", "8", k15march, QDate(2016, 3, 2), num("40")}});
}

TEST(DebtBookButton, Refusals) {
  struct Case {
    const char* name;
    // Option on the page as for `Book::section`; 0 leaves the choice unmade.
    int option;
    std::function<void(Book&)> prepare;
    const char* message;
  };
  // Messages are compared as caption, a bar, then text. The second case moves the settings to
  // another section, so that the chosen one is left with no account.
  const Case cases[] = {
      {"no section chosen", 0, [](Book&) {}, "Возврат|Не установлен раздел долговой книги!"},
      {"no account for the section", 1, [](Book& b) { b.settings({{"130111710", "4", " "}}); },
       "Возврат|Выполните настройку параметров для долговой книги"},
      {"summary without the month file", 6, [](Book&) {}, "Возврат|Выполните расчет долговой книги по другим разделам"},
      {"a stored book, answered No", 1,
       [](Book& b) {
         // One stored row with the key of section 1.1 is enough to make the book count as
         // existing, whatever its amounts.
         BookRow r;
         r.fil = QStringLiteral("1"), r.rasd = QStringLiteral("1"), r.podrasd = QStringLiteral("1"), r.dat = QDate(2016, 3, 31);
         r.korgp = QStringLiteral("X");
         writeWorkTable(b.month, {r});
         b.ui.answer(ui::Answer::No);
       },
       "Долговая книга уже существует|Выполнить расчет долговой книги?"},
  };
  for (const Case& c : cases) {
    Book b;
    b.open();
    // Runs with the form already open, so these cases also show that the button looks at the
    // tables when pressed and not when the form was loaded.
    c.prepare(b);
    const QByteArray before = orve::test::readFile(b.month);
    int opened = 0;
    // No browse is expected. Should one open after all, it is counted and closed at once, so that
    // the test fails instead of waiting in a window.
    dolgOpened() = [&](ui::BrowseWindow& w) { ++opened, w.end(ui::key::Esc); };
    b.ui.clear();
    if (c.option) b.section(c.option);
    b.calculate();
    EXPECT_EQ(b.messages(), QStringList{u8(c.message)}) << c.name;
    EXPECT_EQ(opened, 0) << c.name;
    // A refusal has to come before anything is written: neither the workstation's table appears
    // nor does the month file change by a byte.
    EXPECT_FALSE(QFile::exists(b.station(QStringLiteral("q39.dbf")))) << c.name;
    EXPECT_EQ(orve::test::readFile(b.month), before) << c.name;
  }
}

// Esc in the progress window ends the computation: no browse, the caller names it.
TEST(DebtBookButton, EscInTheProgressWindowEndsTheComputation) {
  Book b;
  b.open([&] { twoContracts(b); });
  b.section(1);
  int opened = 0;
  dolgOpened() = [&](ui::BrowseWindow& w) { ++opened, w.end(ui::key::Esc); };
  // Queues the Esc for the first step of the progress window. It has to be set before the button
  // is pressed, because the computation runs inside that press.
  b.ui.cancelProgressAtStep(1);
  b.calculate();
  EXPECT_EQ(opened, 0);
  // Wait notices ask nothing and so are not among the questions; they are picked out of everything
  // shown by their kind.
  QStringList waits;
  for (const ui::Shown& s : b.ui.shown())
    if (s.kind == ui::Shown::Wait) waits << s.text;
  EXPECT_EQ(waits, QStringList{u8("Расчет прерван клавишей Esc.")});
  EXPECT_FALSE(QFile::exists(b.month));
}

// The browse: its title, a row appended with Ctrl+N, and the recalculation as it closes (the
// repaid contract leaves, the rows are numbered anew, the total row comes back); then Yes to
// "Выйти с записью?" creates the month file in the layout's order.
TEST(DebtBookButton, TheBrowseClosesRecalculatedAndTheBookIsStored) {
  Book b;
  b.open([&] { twoContracts(b); });
  // The budget words an import of page 2 left behind do not reach the own book's title.
  zagv3 = u8("По филиалу: Озерный муниципальный район ");
  b.section(1);
  QString title;
  QStringList rows;
  QString appended;
  // Title and rows are read before the edits below, so they show the browse as opened, with the
  // repaid contract still listed at 0.00.
  dolgOpened() = [&](ui::BrowseWindow& w) {
    title = w.title();
    rows = recordRows(w, {QStringLiteral("nono"), QStringLiteral("korgp"), QStringLiteral("zadol")});
    at(w, 0, "zadol");
    // Ctrl+N puts the new row last, after the total. From here on the new row is at `rowCount() -
    // 1` and the total at `rowCount() - 2`.
    key(w, Qt::Key_N, Qt::ControlModifier);
    const DbfRecord r = w.model().record(w.model().rowCount() - 1);
    for (const char* f : {"fil", "rasd", "podrasd", "dat", "edizm", "nono"}) appended += r.get(QString::fromLatin1(f)).display().trimmed() + u'|';
    // The total is deleted by hand: the recalculation brings it back.
    w.model().setDeleted(w.model().rowCount() - 2, true);
    w.end(ui::key::CtrlW);
  };
  b.ui.answer(ui::Answer::Yes);
  b.calculate();
  EXPECT_EQ(title, u8("Кредиты, полученные от коммерческих банков. ") + m3.get() + u8(" В руб."));
  EXPECT_EQ(rows, (QStringList{u8("1|АКБ|0.00"), u8("2|БАНК|300.00"), u8("ИТОГО||300.00")}));
  // The new row takes over branch, section, subsection, date and unit, so it belongs to the same
  // book. Its number stays empty until the recalculation.
  EXPECT_EQ(appended, QStringLiteral("1|1|1|31.03.2016|1||"));
  EXPECT_EQ(b.messages(), QStringList{u8("|Выйти с записью?")});
  // The layout, read by another reader.
  const QStringList fields = dbfFields(b.month);
  // The current layout has 37 fields. The last two, `zadol0` and `ii1`, are the ones a 35-field
  // file lacks.
  ASSERT_EQ(fields.size(), 37);
  EXPECT_EQ(fields.front(), QStringLiteral("fil C 1"));
  EXPECT_EQ(fields.back(), QStringLiteral("ii1 C 254"));
  EXPECT_EQ(fields[35], QStringLiteral("zadol0 N 16"));
  // Of the browse's four rows one is stored: the repaid contract, the untouched new row and the
  // total stay out. БАНК moves up from number 2 to 1. The total is kept only in the workstation's
  // table, as the next check shows.
  EXPECT_EQ(dbfRows(b.month, QStringLiteral("nono,korgp,zadol,fil,rasd,podrasd,dat,edizm")),
            QStringList{u8("    1|БАНК|300.0|1|1|1|2016-03-31|1")});
  EXPECT_EQ(dbfRows(b.station(QStringLiteral("q39.dbf")), QStringLiteral("nono,korgp,zadol")),
            (QStringList{u8("    1|БАНК|300.0"), u8("ИТОГО||300.0")}));
  EXPECT_EQ(shell::mgrbrw.get(), QStringLiteral("dolgp"));
  EXPECT_EQ(shell::otkrdoku.get(), QString());
}

// Section 3 prints the whole book's form while its browse is open; a book of a month before the
// working one is shown and not stored, without a question.
TEST(DebtBookButton, SecuritiesPrintTheBookAndAnEarlierMonthIsNotStored) {
  Book b;
  b.open();
  // Section 3 gets the demo account; with no postings on it the browse opens on a blank row.
  b.settings({{"130114710", "3", " "}});
  b.section(4);
  ASSERT_EQ(shell::rbasa.get(), QStringLiteral("zaim.frx"));
  QString report, excluded;
  // The report name and the excluded fields are taken while the browse is open. The report name
  // goes back to the section's own form once it closes, so reading it afterwards would show
  // `zaim.frx`.
  dolgOpened() = [&](ui::BrowseWindow& w) {
    report = shell::rbasa.get();
    excluded = iscl_exl.get();
    w.end(ui::key::CtrlW);
  };
  // Set after the section has been chosen and before the calculation. The book would now belong to
  // `dolg02.dbf`, and leaving with Ctrl+W must neither ask about that file nor create it.
  dat2dk = QDate(2016, 2, 29);
  b.calculate();
  EXPECT_EQ(report, QStringLiteral("dolg.frx"));
  EXPECT_TRUE(excluded.startsWith(QStringLiteral("FIL RASD PODRASD KRN EDIZM DAT DVST ORGP")));
  EXPECT_EQ(shell::rbasa.get(), QStringLiteral("zaim.frx"));
  EXPECT_TRUE(b.messages().isEmpty());
  EXPECT_FALSE(QFile::exists(b.ispol(QStringLiteral("dolg02.dbf"))));
}

// The summary from the page: its columns, the month file's sums, no question afterwards.
TEST(DebtBookButton, TheSummaryShowsTheMonthFileAndStoresNothing) {
  Book b;
  b.open();
  BookRow r = bookRow("    1", "A", "10");
  r.rasd = QStringLiteral("4"), r.podrasd = QStringLiteral(" "), r.vidbud = u8("Бюджет субъекта"), r.formo = u8("Бюджетный кредит");
  // The same row twice, so the browse has to add 10 and 10 into a single line of 20.00.
  writeWorkTable(b.month, {r, r});
  const QByteArray before = orve::test::readFile(b.month);
  b.section(6);
  QStringList headers, rows;
  dolgOpened() = [&](ui::BrowseWindow& w) {
    headers << columnHeaders(w);
    rows = recordRows(w, {QStringLiteral("formo"), QStringLiteral("vidbud"), QStringLiteral("zadol")});
    w.end(ui::key::CtrlW);
  };
  b.calculate();
  EXPECT_EQ(headers, (QStringList{u8("Вид долгового обязательства"), u8("Валюта"), u8("Вид бюджета"), u8("Задолженность"),
                                  u8("Просроченн.задолженность")}));
  EXPECT_EQ(rows, QStringList{u8("Бюджетный кредит|Бюджет субъекта|20.00")});
  EXPECT_TRUE(b.messages().isEmpty());
  EXPECT_EQ(orve::test::readFile(b.month), before);
}

// A section 4 credit whose form of obligation the classifier does not hold.
void foreignFormCredit(Book& b) {
  // The account belongs to section 4 in the demo's settings. Section 4 has no subsection, which is
  // written as a single blank.
  b.org("M1", "Минфин");
  b.contracts({{"4", " ", "Минфин", "1", k15march, k15march, {{"formo", Value(u8("Чужая форма"))}}}});
  b.postings({{QString(), QStringLiteral("130111710"), "M1", "1", k15march, QDate(2016, 3, 1), num("10")}});
}

// Section 4 away from the centre: a form of obligation not in the classifier asks to go back;
// Yes opens the browse again, No leaves the book unstored. At the centre nothing is checked.
TEST(DebtBookButton, SectionFourChecksTheClassifiersAwayFromTheCentre) {
  for (const bool centre : {false, true}) {
    Book b;
    // The second argument sets the level: 1 is the centre, 2 a branch. It has to be set before the
    // form opens.
    b.kind(1, centre ? 1 : 2);
    auto fill = [&] { foreignFormCredit(b); };
    // The rows are written before the form opens and once more after its opening update. The
    // repeated postings do no harm, as the test looks at questions and openings and never at sums.
    fill();
    b.open(fill);
    b.section(5);
    int opened = 0;
    dolgOpened() = [&](ui::BrowseWindow& w) { ++opened, w.end(ui::key::CtrlW); };
    // Answers are used up in order. At a branch Yes reopens the browse and No ends it; at the
    // centre the first answer goes to the question about storing and the second is not needed.
    b.ui.answer(ui::Answer::Yes).answer(ui::Answer::No);
    b.calculate();
    if (centre) {
      EXPECT_EQ(opened, 1);
      EXPECT_EQ(b.messages(), QStringList{u8("|Выйти с записью?")});
    } else {
      EXPECT_EQ(opened, 2);
      const QString q = u8("Вернуться для исправления?|Выберите Форму долговых обязательств из классификатора");
      EXPECT_EQ(b.messages(), (QStringList{q, q}));
      EXPECT_FALSE(QFile::exists(b.month));
    }
  }
}

// The browse left by Esc and the question of the forms answered No end no computation: no
// notice of one interrupted by Esc follows.
TEST(DebtBookButton, LeavingTheBrowseByEscIsNoInterruptedCalculation) {
  Book b;
  b.kind(1, 2);
  auto fill = [&] { foreignFormCredit(b); };
  fill();
  b.open(fill);
  b.section(5);
  int opened = 0;
  // Closing by Esc goes through the same check of the forms of obligation as Ctrl+W does, and the
  // answer No then ends the matter after a single opening.
  dolgOpened() = [&](ui::BrowseWindow& w) { ++opened, w.end(ui::key::Esc); };
  b.ui.answer(ui::Answer::No);
  b.calculate();
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(b.messages(), QStringList{u8("Вернуться для исправления?|Выберите Форму долговых обязательств из классификатора")});
  for (const ui::Shown& s : b.ui.shown()) EXPECT_NE(s.text, u8("Расчет прерван клавишей Esc."));
}

// Without the contracts classifier section 4 gives the blank row for entry: closing the browse
// asks nothing of it until something is typed into it.
TEST(DebtBookButton, TheBlankRowOfAnEmptyBookIsNotChecked) {
  for (const bool typed : {false, true}) {
    Book b;
    b.kind(1, 2);
    b.open();
    // Removed after the form has opened, so that the calculation itself meets the missing table.
    QFile::remove(b.dogovor);
    b.section(5);
    int opened = 0;
    QStringList rows;
    dolgOpened() = [&](ui::BrowseWindow& w) {
      // The entry is made at the first opening only; a second one would just be counted and
      // closed.
      if (opened++ == 0) {
        rows = recordRows(w, {QStringLiteral("nono"), QStringLiteral("korgp"), QStringLiteral("zadol")});
        if (typed) {
          // Goes through the model's edit role, the way a typed value arrives, so the row counts
          // as filled in. It has a creditor but no form of obligation, which is what the check
          // stops at.
          EXPECT_TRUE(w.model().setData(w.model().index(0, w.model().columnOfField(QStringLiteral("korgp"))), u8("Минфин"), Qt::EditRole));
        }
      }
      w.end(ui::key::CtrlW);
    };
    // Two answers cover both rounds: the untouched row leads to the one question about storing,
    // the typed one to the question about the classifier.
    b.ui.answer(ui::Answer::No).answer(ui::Answer::No);
    b.calculate();
    EXPECT_EQ(rows, QStringList{QStringLiteral("1||0.00")});
    if (typed) {
      // `value(0)` yields an empty string when nothing was asked, so a missing question fails the
      // comparison instead of reading past the end.
      EXPECT_EQ(b.messages().value(0), u8("Вернуться для исправления?|Выберите Форму долговых обязательств из классификатора"));
    } else {
      EXPECT_EQ(opened, 1);
      EXPECT_EQ(b.messages(), QStringList{u8("|Выйти с записью?")});
    }
  }
}

// The pick-lists of the columns, each through F1 in the browse.
TEST(DebtBookPickLists, EachColumnItsListAndWhatCtrlWWrites) {
  struct Case {
    const char* name;
    const char* section;  // "11", "12", "2"
    const char* field;
    const char* imsel;
    const char* title;    // of the list, empty: none opens
    int pickRow;          // the row chosen, -1: Esc
    const char* writes;   // krn|orgp|valuta|formo of the row afterwards
    bool byEnter;         // the row chosen by Enter, not Ctrl+W
  };
  // Entries that leave out the last member get `byEnter` false. For `orgp` the list depends on
  // `imsel`: row 1 of the list for the own book is 10101002, and row 2 of the list for lower
  // budgets is 10102001.
  const Case cases[] = {
      {"orgp, own book", "11", "orgp", "q39", "Выбор КРН.", 1, "10101002|Сельское поселение Луговое||"},
      {"orgp, lower budget", "11", "orgp", "q31", "Выбор КРН.", 2, "10102001|Заречный. Городское поселение Заречье||"},
      {"Esc writes nothing", "11", "orgp", "q39", "Выбор КРН.", -1, "|||"},
      {"currency", "11", "valuta", "q39", "Классификатор валют", 2, "||EUR|"},
      {"currency by Enter", "11", "valuta", "q39", "Классификатор валют", 2, "||EUR|", true},
      {"orgp by Enter", "11", "orgp", "q39", "Выбор КРН.", 1, "10101002|Сельское поселение Луговое||", true},
      {"forms of other obligations", "12", "formo", "q39", "Классификатор форм иных долговых обязательств", 1, "|||Вексель"},
      {"formo in section 2", "2", "formo", "q39", "", 0, "|||"},
      {"ndog", "11", "ndog", "q39", "", 0, "|||"},
  };
  for (const Case& c : cases) {
    Book b;
    // The one account is entered under three sections so that whichever a case chooses can be
    // calculated. Without postings each opens on a blank row, and what a pick writes is then all
    // there is to see in it.
    b.settings({{"130114710", "1", "1"}, {"130114710", "1", "2"}, {"130114710", "2", " "}});
    {
      // A settlement of another district.
      auto c = engine::Container::open(b.db + QStringLiteral("/budget.dbc"), OpenMode::Shared);
      // Inside this block `c` is the container and hides the test case of the same name. The code
      // added here does not start with 1010, the prefix set below, so it tells the filtered list
      // from the full one.
      auto t = engine::Cursor::open(c->tablePath(QStringLiteral("tsp2")), OpenMode::Shared);
      DbfRecord r = t->table().blank();
      r.set(QStringLiteral("krn"), Value(QStringLiteral("20201001")));
      r.set(QStringLiteral("org"), Value(u8("Чужое поселение")));
      t->append(r);
    }
    b.open();
    const QString s = QString::fromLatin1(c.section);
    // Translates the section's short code to the option on the page.
    b.section(s == u"11" ? 1 : s == u"12" ? 2 : 3);
    QString listTitle, written, tip;
    QStringList codes;
    // Starts as true, so that a missing tool bar also fails the check that the filter button is
    // hidden.
    bool filterShown = true;
    refdata::edit::nestedOpened() = [&](ui::BrowseWindow& list) {
      listTitle = list.title();
      for (int i = 0; i < list.model().rowCount(); ++i) codes << list.model().record(i).get(0).display().trimmed();
      if (c.pickRow < 0) {
        list.end(ui::key::Esc);
        return;
      }
      // The list returns the row that is current when it closes, so the row has to be chosen
      // before either way of closing.
      list.setCurrent(c.pickRow, 0);
      if (!c.byEnter) {
        list.end(ui::key::CtrlW);
        return;
      }
      // The key has to reach the list's own view. Enter must close the list by itself, which
      // `ended()` then confirms.
      list.view().setFocus();
      ui::pressKey(&list.view(), Qt::Key_Return);
      EXPECT_TRUE(list.ended()) << c.name;
    };
    // The list's source and the budget prefix and name are set inside the browse, just before F1,
    // since they are read when the list opens.
    dolgOpened() = [&](ui::BrowseWindow& w) {
      shell::imsel = QString::fromLatin1(c.imsel);
      rkrn = QStringLiteral("1010");
      rval = u8("Заречный");
      at(w, 0, c.field);
      key(w, Qt::Key_F1);
      const DbfRecord r = w.model().record(0);
      for (const char* f : {"krn", "orgp", "valuta", "formo"}) written += r.get(QString::fromLatin1(f)).display().trimmed() + u'|';
      // Each field was followed by a bar; the last is cut off so that four empty fields read as
      // three bars.
      written.chop(1);
      if (shell::bcbrwtoolbar* bar = shell::brotlbBar()) filterShown = bar->isShown(QStringLiteral("bcfilterbutton1"));
      // Put back before the browse closes, so that the closing goes by the book's own table again.
      shell::imsel = QStringLiteral("q39");
      w.end(ui::key::Esc);
    };
    b.ui.answer(ui::Answer::No);
    b.calculate();
    EXPECT_EQ(listTitle, u8(c.title)) << c.name;
    EXPECT_EQ(written, u8(c.writes)) << c.name;
    EXPECT_FALSE(filterShown) << c.name;
    if (QString::fromLatin1(c.field) == u"orgp" || QString::fromLatin1(c.field) == u"krn") {
      // Budget codes offered for picking have eight characters, without the shorter group codes.
      // The settlement of the other district appears in the full list and not in the one limited
      // to 1010.
      for (const QString& code : codes) EXPECT_EQ(code.size(), 8) << c.name;
      EXPECT_EQ(codes.contains(QStringLiteral("20201001")), QString::fromLatin1(c.imsel) == u"q39") << c.name;
    }
    refdata::edit::nestedOpened() = {};
  }
}

// After a pick the recalculation stays on the tool bar, as "Пересчет итогов", only at a branch.
TEST(DebtBookPickLists, TheRecalculationStaysOnlyAtABranch) {
  for (const int obf : {1, 2}) {
    Book b;
    b.kind(1, obf);
    b.open();
    b.section(1);
    bool shown = false;
    QString tip;
    dolgOpened() = [&](ui::BrowseWindow& w) {
      // The contract number has no list of its own, as the test above shows, yet F1 on it still
      // brings the tool bar into the state that is checked here.
      at(w, 0, "ndog");
      key(w, Qt::Key_F1);
      if (shell::bcbrwtoolbar* bar = shell::brotlbBar()) {
        shown = bar->isShown(QStringLiteral("bcrachbutton1"));
        tip = bar->actionOf(QStringLiteral("bcrachbutton1"))->toolTip();
      }
      w.end(ui::key::Esc);
    };
    b.ui.answer(ui::Answer::No);
    b.calculate();
    EXPECT_EQ(shown, obf == 2) << obf;
    if (obf == 2) {
      EXPECT_EQ(tip, u8("Пересчет итогов"));
    }
  }
}

// ---------------------------------------------------------------- storing

TEST(DebtBookStore, ReplacesOnlyItsBookAndRefusesWhileAnotherWorkstationHoldsTheFile) {
  Book b;
  // A book within the month file is identified by report date, branch, section and subsection.
  // Rows with the key being stored are replaced and others are left alone.
  const BookKey k11{QDate(2016, 3, 31), 1, QStringLiteral("1"), QStringLiteral("1")};
  const BookKey k4{QDate(2016, 3, 31), 1, QStringLiteral("4"), QStringLiteral(" ")};
  ASSERT_EQ(storeBook(b.month, k11, {bookRow("    1", "A", "1"), bookRow("    2", "B", "2")}), Stored::Done);
  ASSERT_EQ(storeBook(b.month, k4, {bookRow("    1", "C", "3", QStringLiteral("4"), QStringLiteral(" "))}), Stored::Done);
  ASSERT_EQ(storeBook(b.month, k11, {bookRow("    1", "D", "4")}), Stored::Done);
  // A and B are replaced by D while C of section 4 stays. The new row stands after C, so rows keep
  // no fixed place in the file and readers must not rely on their order.
  EXPECT_EQ(dbfRows(b.month, QStringLiteral("korgp,rasd")), (QStringList{"C|4", "D|1"}));
  const QByteArray before = orve::test::readFile(b.month);
  {
    // The lock is held until the end of this block. Storing then reports `Busy` as a result and
    // does not throw, unlike the value that does not fit below.
    orve::test::HeldElsewhere other(cursorFileLock(b.month));
    EXPECT_EQ(storeBook(b.month, k11, {bookRow("    1", "E", "5")}), Stored::Busy);
  }
  EXPECT_EQ(orve::test::readFile(b.month), before);
  // A value wider than the file's field is refused, naming the row.
  BookRow wide = bookRow("    7", "F", "1");
  // Seventeen digits before the point do not fit the field. The message has to name row 7, which
  // is the number in `nono`; the list itself holds a single row.
  wide.zadol = num("12345678901234567.00");
  try {
    storeBook(b.month, k11, {wide});
    // Reached only when storing did not throw, which is the failure here.
    ADD_FAILURE() << "stored";
  } catch (const Error& e) {
    EXPECT_TRUE(e.text().contains(QStringLiteral("Строка 7"))) << e.text().toStdString();
  }
  EXPECT_EQ(orve::test::readFile(b.month), before);
}

TEST(DebtBookStore, TwoFirstStoresAtOnceKeepBothBooks) {
  // Repeated because the outcome depends on how the two processes happen to overlap when neither
  // finds a month file.
  for (int round = 0; round < 5; ++round) {
    Book b;
    ASSERT_TRUE(orve::test::inProcesses(2, [&] {
      // Each process a section of its own: the first to claim the mark takes section 1.
      QFile mark(b.dir.path() + QStringLiteral("/mark"));
      // `NewOnly` fails when the file is already there, so exactly one process creates the mark
      // and takes section 1, and the other falls to section 4.
      const QString rasd = mark.open(QIODevice::NewOnly) ? QStringLiteral("1") : QStringLiteral("4");
      const BookKey k{QDate(2016, 3, 31), 1, rasd, QStringLiteral(" ")};
      storeBook(b.month, k, {bookRow("    1", "X", "1", rasd, QStringLiteral(" "))});
    }));
    QStringList sections = dbfRows(b.month, QStringLiteral("rasd"));
    // Either process may finish first, so the order of the rows is not part of the expectation.
    sections.sort();
    EXPECT_EQ(sections, (QStringList{"1", "4"})) << round;
  }
}

TEST(DebtBookStore, AStoreKilledHalfWayLeavesTheOldBook) {
  Book b;
  const BookKey k{QDate(2016, 3, 31), 1, QStringLiteral("1"), QStringLiteral("1")};
  // The new book is ten times the old one, which makes the write long enough to be caught in the
  // middle and makes the two easy to tell apart by name and by count.
  std::vector<BookRow> old, fresh;
  for (int i = 0; i < 3000; ++i) old.push_back(bookRow("    1", "OLD", "1"));
  for (int i = 0; i < 30000; ++i) fresh.push_back(bookRow("    1", "NEW", "2"));
  ASSERT_EQ(storeBook(b.month, k, old), Stored::Done);
  const pid_t pid = ::fork();
  // The child must never return into the test runner. Exceptions are swallowed and `_exit` leaves
  // without running the exit handlers and flushing the buffers inherited from the parent.
  if (pid == 0) {
    try {
      storeBook(b.month, k, fresh);
    } catch (...) {
    }
    ::_exit(0);
  }
  const bool killed = orve::test::killInsideTransaction(pid, b.db + QStringLiteral("/ispol"), 20);
  { auto t = DbfTable::open(b.month, OpenMode::Shared); }
  // The table was opened and closed once just before, so whatever an opening does about an
  // interrupted write is done before the outside reader sees the file.
  const QStringList rows = dbfRows(b.month, QStringLiteral("korgp"));
  // The child may also finish before it is caught, so both outcomes are accepted, but only whole:
  // 3000 old rows or 30000 new ones.
  if (killed) {
    EXPECT_EQ(rows.size(), 3000);
    EXPECT_EQ(rows.count(QStringLiteral("OLD")), 3000);
  } else {
    EXPECT_EQ(rows.count(QStringLiteral("NEW")), 30000);
  }
}

// A book computed in thousands is stored in roubles; a 35-field file gains the overdue debt and
// the heading with its rows kept; at a branch the lower budgets' imported rows stay.
TEST(DebtBookStore, UnitsTheImportedLayoutAndTheBranchsImportedRows) {
  Book b;
  const BookKey k{QDate(2016, 3, 31), 1, QStringLiteral("1"), QStringLiteral("1")};
  // Shown in thousands, 1.235 stands for 1235 roubles. The stored row has to carry the multiplied
  // amount together with unit 1, or a reader would scale it again.
  BookRow shownRow = bookRow("    1", "A", "1.235");
  shownRow.edizm = 1000;
  // The total row is left out here, since it is worked out anew for each browse and would be added
  // as one more debt if it were stored.
  const std::vector<BookRow> stored = rowsToStore({shownRow, bookRow("ИТОГО", "", "1.235")}, k, 1000);
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].zadol, num("1235"));
  EXPECT_EQ(stored[0].edizm, 1);
  // The import's file: 35 fields, one imported row of a lower budget under the same key.
  std::vector<DbfField> f = bookFields();
  // Cuts off `zadol0` and `ii1`, the last two fields of the current layout.
  f.resize(35);
  {
    auto t = DbfTable::create(b.month, f);
    DbfRecord r = t->blank();
    for (const auto& [n, v] : {std::pair{"fil", "1"}, {"rasd", "1"}, {"podrasd", "1"}, {"korgp", "IMPORTED"}, {"krn", "10100001"}})
      r.set(QString::fromLatin1(n), Value(QString::fromLatin1(v)));
    r.set(QStringLiteral("dat"), Value(QDate(2016, 3, 31)));
    t->append(r);
  }
  BookRow typed = bookRow("    1", "OWN", "5");
  typed.zadol0 = num("2");
  // The last argument lists the budget codes whose rows are to be spared. The imported row has the
  // same key as the book being stored and survives only through its `krn`.
  ASSERT_EQ(storeBook(b.month, k, {typed}, {QStringLiteral("10100001")}), Stored::Done);
  EXPECT_EQ(dbfFields(b.month).size(), 37);
  // The spared row has no value at all in the added field, read as None and not as 0, whereas the
  // typed row brings its own 2.
  EXPECT_EQ(dbfRows(b.month, QStringLiteral("korgp,zadol0")), (QStringList{"IMPORTED|None", "OWN|2.0"}));
  // Without sparing, the same key's rows go.
  ASSERT_EQ(storeBook(b.month, k, {typed}), Stored::Done);
  EXPECT_EQ(dbfRows(b.month, QStringLiteral("korgp")), QStringList{"OWN"});
}

// The earlier computation: the earlier layout's 20 fields, creditor and recipient as `korg` and
// `org`, real dates.
TEST(DebtBookEarlier, TwentyFieldsWithRealDates) {
  Book b;
  twoContracts(b);
  std::vector<BookRow> rows;
  {
    // The earlier computation takes the tables in the same order as `computeBook`.
    auto u = DbfTable::open(b.ispol(QStringLiteral("ustdolg.dbf"))), p = DbfTable::open(b.td01), o = DbfTable::open(b.bsporg1);
    auto v = DbfTable::open(b.ved00), k = DbfTable::open(b.dogovor);
    rows = computeEarlierBook(b.inputs("1", "1"), {u.get(), p.get(), v.get(), o.get(), k.get()});
  }
  const QString q = b.station(QStringLiteral("q39.dbf"));
  // The third argument selects the earlier layout, in which the dates are real date fields and not
  // texts with a final dot.
  writeWorkTable(q, rows, true);
  const QStringList fields = dbfFields(q);
  ASSERT_EQ(fields.size(), 20);
  EXPECT_EQ(fields[4], QStringLiteral("korg C 100"));
  EXPECT_EQ(fields[8], QStringLiteral("ddog D 8"));
  // The repaid АКБ contract is still there at 0.0, because the recalculation that drops it belongs
  // to the browse and is not run here. The total row has no dates.
  EXPECT_EQ(dbfRows(q, QStringLiteral("nono,korg,ddog,dv,zadol")),
            (QStringList{u8("    1|АКБ|2005-03-15|2005-03-15|0.0"), u8("    2|БАНК|2005-03-15|2005-03-15|300.0"), u8("ИТОГО||None|None|300.0")}));
}

// ---------------------------------------------------------------- the whole book

// The headers of a browse, "!" before the read-only ones.
QStringList headers(ui::BrowseWindow& w) {
  QStringList out;
  for (int c = 0; c < w.model().columnCount(); ++c)
    out << (w.model().column(c).readOnly ? QStringLiteral("!") : QString()) + w.model().headerOf(c);
  return out;
}

// The small book: a balance, a receipt and a repayment of one contract; a posting after the
// report date and one without a counterparty left out; read through the form in roubles, then
// in thousands with one place; the print of the browse's table.
TEST(WholeBook, TheRowsTheBrowseAndThePrint) {
  Book b;
  // The account with a blank section is listed but belongs to no section, so the 9 posted on it
  // must not enter the book.
  b.settings({{"130114710", "1", "1"}, {"130110000", "2", " "}, {"130119999", " ", " "}});
  FormKred& f = b.open([&] {
    b.contracts({{"1", "1", "БАНК", "5", k15march, QDate(2009, 3, 15),
                  {{"dgash", Value(QStringLiteral("01.12.11"))}, {"sumdog", Value(num("1000"))}, {"formo", Value(u8("Кредит"))},
                   {"srokp", Value(u8("Решение 5"))}, {"sroki", Value(QStringLiteral("R-1"))}}}});
  });
  b.org("A1", "БАНК");
  b.balance("A1", "5", k15march, num("-500"));
  const QDate until = dat2dk.get();
  // The 200 and the 100 count, the latter although it falls on the report date itself. The 50 is a
  // day late, the 70 has no counterparty and the 9 is on the account without a section. That gives
  // 500 + 200 - 100 = 600.
  b.postings({{QString(), kAccount, "A1", "5", k15march, QDate(2016, 3, 2), num("200")},
              {kAccount, QString(), "A1", "5", k15march, until, num("100")},
              {QString(), kAccount, "A1", "5", k15march, until.addDays(1), num("50")},
              {QString(), kAccount, "", "5", k15march, QDate(2016, 3, 2), num("70"), QString(), QString()},
              {QString(), QStringLiteral("130119999"), "A1", "5", k15march, QDate(2016, 3, 2), num("9")}});
  const QByteArray month = orve::test::readFile(b.month);
  QString title;
  QStringList cols, rows, amounts;
  QColor total;
  QString pdf, report;
  QStringList bar_;
  wholeBookOpened() = [&](ui::BrowseWindow& w) {
    title = w.title();
    report = shell::rbasa.get();
    if (shell::bcbrwtoolbar* bar = shell::brotlbBar())
      for (const char* n : {"bcrachbutton1", "bcprintbutton1", "bcctrlybutton1", "bcctrlwbutton1", "bcappebutton1", "bcdelebutton1",
                            "bcsavebutton1"})
        bar_ << QString::fromLatin1(n) + (bar->isShown(QString::fromLatin1(n)) ? QStringLiteral("+") : QStringLiteral("-"));
    cols = headers(w);
    rows = recordRows(w, {"nono", "korgp", "orgp", "ndog", "ddog", "dv", "dgash", "sroki", "srokp", "formo"});

    for (const char* field : {"sumdog", "rasx", "zadol"})
      amounts << w.model().displayText(0, w.model().columnOfField(QString::fromLatin1(field))).trimmed();
    // The print of the browse's table through its report form.
    if (pdf.isEmpty()) {
      // The hook runs again for the right click further down; the test on the empty name lets the
      // printing happen once.
      pdf = b.dir.path() + QStringLiteral("/dolpp.pdf");
      report::RenderOptions o;
      o.vars[QStringLiteral("zag1")] = Value(shell::zag1.get());
      report::printToPdf(output::ReportPrinter::load(shell::rbasa.get()), w.model().table(), o, pdf);
    }
    // The decorator paints the rows once the window has opened.
    QTimer::singleShot(0, &w, [&w, &total] {
      // Runs from the event loop after the hook has returned, when the rows have their colours.
      // The window is the timer's context object, so the call is dropped if the window goes first,
      // and the browse stays open until this closes it.
      total = w.model().colourAt(w.model().rowCount() - 1, 0);
      w.end(ui::key::Esc);
    });
  };
  b.section(7);
  const QString reportBefore = shell::rbasa.get();
  b.ui.clear();
  b.calculate();
  EXPECT_EQ(title, zagv2.get() + zagv3.get() + m3.get() + u8(" В руб."));
  EXPECT_EQ(cols, QStringList({u8("№ п/п"), u8("Рег.номер"), u8("Получатель средств"), u8("Кредитор"), u8("Дата осуществл."),
                               u8("№ дог."), u8("Дата дог."), u8("Срок возврата"), u8("Сумма по дог."), u8("Исполнено"),
                               u8("Задолженность"), u8("!Форма долг.об"), u8("Основание")}));
  EXPECT_EQ(rows, QStringList({u8("1|БАНК|Администрация Заречного района|5|15.03.05.|15.03.09.|01.12.11.|R-1|Решение 5|Кредит"),
                               u8("ИТОГО|||||||||")}));
  // The contract's sum, the repayments and the closing debt, in the same order as the fields were
  // read above.
  EXPECT_EQ(amounts, QStringList({QStringLiteral("1 000.00"), QStringLiteral("100.00"), QStringLiteral("600.00")}));
  EXPECT_EQ(total, QColor(216, 208, 200));
  EXPECT_EQ(report, QStringLiteral("dolpp.frx"));
  EXPECT_EQ(bar_, QStringList({"bcrachbutton1+", "bcprintbutton1+", "bcctrlybutton1+", "bcctrlwbutton1+", "bcappebutton1-",
                               "bcdelebutton1-", "bcsavebutton1-"}));
  EXPECT_EQ(shell::rbasa.get(), reportBefore);
  // The browse leaves out the opening debt and the receipts, so they are checked in the
  // workstation's table instead.
  const QStringList q39 = dbfRows(b.station(QStringLiteral("q39.dbf")), QStringLiteral("nono,ostkr,prix,rasx,zadol,zadol0,ii1"));
  ASSERT_EQ(q39.size(), 2);
  EXPECT_EQ(q39[0], u8("    1|500.0|200.0|100.0|600.0|0.0|Договоры и соглашения о полученных бюджетных ссуд и кредитов от "
                       "бюджетов других уровней"));
  EXPECT_TRUE(q39[1].startsWith(u8("ИТОГО|500.0|200.0|100.0|600.0|"))) << q39[1].toStdString();
  EXPECT_EQ(orve::test::readFile(b.month), month);
  EXPECT_TRUE(b.ui.questions().empty());
  // Depends on the `pdftotext` program being installed. `-layout` keeps the printed columns in
  // place and the final dash sends the text to standard output.
  const QString text = orve::test::runProgram(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")}).out;
  EXPECT_TRUE(text.contains(u8("Получатель средств"))) << text.toStdString();
  EXPECT_TRUE(text.contains(u8("Администрация Заречного"))) << text.toStdString();
  EXPECT_TRUE(text.contains(u8("Решение 5")));
  EXPECT_TRUE(text.contains(u8("Стр. 1 из 1")));
  EXPECT_TRUE(text.contains(u8("ИТОГО")));
  EXPECT_TRUE(text.contains(QStringLiteral("600.00")));

  // The right click with section 1.1 chosen: the same book.
  auto clickRight = [&] { rightClick(f.at(1, QStringLiteral("Bcdobutton1"))); };
  const QStringList first = rows;
  // Cleared first, so that a right click that opens nothing leaves the list empty and fails,
  // instead of passing on the rows of the earlier run.
  rows.clear();
  b.section(1);
  clickRight();
  EXPECT_EQ(rows, first);

  // Thousands with one place; section 2 chosen and the right click: the creditor receives.
  ui::pressKey(f.at<ui::OptionGroup>(0, QStringLiteral("optiongroup2"))->option(2), Qt::Key_Space);
  ui::pressKey(f.at(0, QStringLiteral("kop")), Qt::Key_Down);
  QStringList thousands;
  wholeBookOpened() = [&](ui::BrowseWindow& w) {
    rows = recordRows(w, {"nono", "korgp", "orgp"});
    title = w.title();
    for (const char* field : {"ostkr", "prix", "rasx", "zadol"}) {
      // Opening debt and receipts have no column in this browse, so their values are formatted
      // here with the picture now in force.
      ui::BrowseColumn c;
      c.field = QString::fromLatin1(field);
      c.picture = svf.get();
      thousands << ui::formatNumber(w.model().record(0).get(c.field).number(), c.picture).trimmed();
    }
    amounts = {w.model().displayText(0, w.model().columnOfField(QStringLiteral("zadol"))).trimmed()};
    // F1 on the recipient offers nothing: the book's table has no budget codes.
    bool listed = false;
    refdata::edit::nestedOpened() = [&](ui::BrowseWindow& list) {
      listed = true;
      list.end(ui::key::Esc);
    };
    w.setCurrent(0, w.model().columnOfField(QStringLiteral("orgp")));
    // No list opens and the filter button stays, in contrast to a section's browse, where F1 takes
    // it away.
    ui::pressKey(&w.view(), Qt::Key_F1);
    EXPECT_FALSE(listed);
    EXPECT_TRUE(shell::brotlbBar() && shell::brotlbBar()->isShown(QStringLiteral("bcfilterbutton1")));
    w.end(ui::key::Esc);
  };
  b.section(3);
  clickRight();
  EXPECT_EQ(rows, QStringList({u8("1|БАНК|БАНК"), u8("ИТОГО||")}));
  EXPECT_TRUE(title.endsWith(u8(" В тыс.руб."))) << title.toStdString();
  // 500, 200, 100 and 600 roubles divided by 1000, with one decimal place.
  EXPECT_EQ(thousands, QStringList({QStringLiteral("0.5"), QStringLiteral("0.2"), QStringLiteral("0.1"), QStringLiteral("0.6")}));
  EXPECT_EQ(amounts, QStringList{QStringLiteral("0.6")});

  // Esc in the progress window: no browse, the notice.
  int opened = 0;
  wholeBookOpened() = [&](ui::BrowseWindow& w) { ++opened, w.end(ui::key::Esc); };
  b.section(7);
  b.ui.clear();
  b.ui.cancelProgressAtStep(1);
  b.calculate();
  EXPECT_EQ(opened, 0);
  QStringList waits;
  for (const ui::Shown& s : b.ui.shown())
    if (s.kind == ui::Shown::Wait) waits << s.text;
  EXPECT_EQ(waits, QStringList{u8("Расчет прерван клавишей Esc.")});
}

// 20,000 generated postings on three accounts of the settings and on others, counterparties
// partly missing from the organisations or blank, dates over the year, signed kopecks; 200
// balances; a contract entered under two sections. The total row equals the postings' and
// balances' sums in integer kopecks, and the contract is joined once.
TEST(WholeBook, TheTotalsTieToThePostings) {
  Book b;
  const QStringList accounts{QStringLiteral("130114710"), QStringLiteral("130110000"), QStringLiteral("130120000")};
  // Accounts that must not count: one with a blank section, one entered under another kind below,
  // one absent from the settings and an empty one.
  const QStringList others{QStringLiteral("130199999"), QStringLiteral("130130000"), QStringLiteral("120100000"), QString()};
  b.settings({{"130114710", "1", "1"}, {"130110000", "2", " "}, {"130120000", "4", " "}, {"130199999", " ", " "}});
  {
    auto t = DbfTable::open(b.ispol(QStringLiteral("ustdolg.dbf")), OpenMode::Shared);
    DbfRecord r = t->blank();
    // A setting of kind "1". It names a section, so only the kind can keep its account out of the
    // book.
    for (const auto& [f, v] : {std::pair{"vo", "1"}, {"ndnk", "130130000"}, {"rasd", "1"}}) r.set(QString::fromLatin1(f), Value(QString::fromLatin1(v)));
    t->append(r);
  }
  // Twenty accounts but fifteen names: R15 to R19 share the names of R0 to R4 and have to merge
  // into their rows.
  for (int i = 0; i < 20; ++i) b.org(QStringLiteral("R%1").arg(i).toLatin1().constData(), QStringLiteral("Банк %1").arg(i % 15).toUtf8().constData());
  // One contract of each creditor, the first one entered under two sections.
  std::vector<QByteArray> names;
  for (int i = 0; i < 15; ++i) names.push_back(QStringLiteral("Банк %1").arg(i).toUtf8());
  std::vector<Contract> contracts;
  for (int i = 0; i < 15; ++i)
    contracts.push_back({"1", "1", names[size_t(i)].constData(), "7", k15march, k15march, {{"sumdog", Value(Decimal::fromInt(1000 + i))}}});
  // The far larger sum gives a wrong join away: taking this entry, or both, would change the total
  // by hundreds of thousands, while the expected one uses the first entry's 1000.
  contracts.push_back({"2", " ", names[0].constData(), "7", k15march, k15march, {{"sumdog", Value(Decimal::fromInt(999999))}}});
  b.contracts(contracts);
  std::mt19937 gen(11);
  const QDate until = dat2dk.get();
  int64_t prix = 0, rasx = 0, ostkr = 0;
  std::vector<Book::Posting> postings;
  // Half of the draws give an account of the settings. Both sides of a posting may do so, and it
  // then counts as a receipt and as a repayment at once.
  auto side = [&] { return gen() % 2 ? accounts[int(gen() % 3)] : others[int(gen() % 4)]; };
  for (int i = 0; i < 20000; ++i) {
    const QString nd = side(), nk = side();
    const int who = int(gen() % 32);  // R0..R19 named, R20..R29 missing, 30 and 31 blank
    const bool blank = who >= 30;
    const QString nrs = blank ? QString() : QStringLiteral("R%1").arg(who);
    // 2016 has 366 days, so the whole year is covered and roughly three postings in four fall
    // after the report date.
    const QDate dv = QDate(2016, 1, 1).addDays(int(gen() % 366));
    const int64_t kop = int64_t(gen() % 20000000) - 5000000;
    postings.push_back({nd, nk, nrs, QStringLiteral("7"), k15march, dv, Decimal::fromInt(kop, 2), QString(),
                        blank ? QString() : QStringLiteral("001")});
    // A blank counterparty drops out, while one that is merely missing from the organisations
    // still counts. The whole book differs here from a section's book, which leaves such postings
    // out.
    if (blank || dv > until) continue;
    if (accounts.contains(nk)) prix += kop;
    if (accounts.contains(nd)) rasx += kop;
  }
  b.postings(postings);
  {
    auto t = DbfTable::open(b.ved00, OpenMode::Shared);
    for (int i = 0; i < 200; ++i) {
      const bool three = gen() % 4 != 0;
      const int acc = int(gen() % 5);
      // A settings account, one with the blanks of its mask, one of the others.
      const QString account = acc < 3 ? accounts[acc] : acc == 3 ? QStringLiteral("1 301 14 710") : others[int(gen() % 3)];
      const bool counterparty = gen() % 10 != 0;
      const int64_t kop = int64_t(gen() % 2000000) - 1000000;
      DbfRecord r = t->blank();
      r.set(QStringLiteral("vo"), Value(three ? QStringLiteral("3") : QStringLiteral("1")));
      r.set(QStringLiteral("ndnk"), Value(account));
      if (counterparty) {
        r.set(QStringLiteral("nrs"), Value(QStringLiteral("R%1").arg(int(gen() % 30))));
        r.set(QStringLiteral("nomb"), Value(QStringLiteral("001")));
      }
      r.set(QStringLiteral("ndog"), Value(QStringLiteral("7")));
      r.set(QStringLiteral("ddog"), Value(k15march));
      r.set(QStringLiteral("ost0"), Value(Decimal::fromInt(kop, 2)));
      t->append(r);
      // Subtracted, because a debt is kept as a negative balance. The condition repeats the rules:
      // kind "3", a counterparty given, and an account of the settings, with or without blanks.
      if (three && counterparty && acc < 4) ostkr -= kop;
    }
  }
  std::vector<BookRow> rows;
  {
    auto u = DbfTable::open(b.ispol(QStringLiteral("ustdolg.dbf"))), p = DbfTable::open(b.td01), o = DbfTable::open(b.bsporg1);
    auto v = DbfTable::open(b.ved00), k = DbfTable::open(b.dogovor);
    rows = computeWholeBook(b.inputs("7", " "), {u.get(), p.get(), v.get(), o.get(), k.get()});
  }
  ASSERT_GT(rows.size(), 2u);
  const BookRow& total = rows.back();
  EXPECT_EQ(total.nono, u8("ИТОГО"));
  EXPECT_EQ(total.prix, Decimal::fromInt(prix, 2));
  EXPECT_EQ(total.rasx, Decimal::fromInt(rasx, 2));
  EXPECT_EQ(total.ostkr, Decimal::fromInt(ostkr, 2));
  // The same sum as in a single row, taken over the whole: opening debt plus receipts less
  // repayments.
  EXPECT_EQ(total.zadol, Decimal::fromInt(ostkr + prix - rasx, 2));
  // 15 creditors' contracts and the row of the unnamed counterparties; each contract once.
  EXPECT_EQ(rows.size(), 17u);
  // Sums 1000 to 1014 give 15105, which holds only if each creditor's contract is joined once and
  // the row without a name brings no sum.
  Decimal sumdog;
  for (int i = 0; i < 15; ++i) sumdog += Decimal::fromInt(1000 + i);
  EXPECT_EQ(total.sumdog, sumdog);
  EXPECT_EQ(rows.front().korgp, QString());  // the counterparties the organisations do not name
}

// The calculation of a section: the budget part, the column of budget codes and the title by
// the kind of database; the section 1.1 stored into the month file.
TEST(DebtBookButton, BudgetPartCodesColumnAndTitleByKindOfDatabase) {
  struct Case {
    int vvvbud, vvvobf;
    const char* krn;  // "" no column, "r" read-only
    const char* zagv;
  } cases[] = {
      {1, 1, "", "ГОСУДАРСТВЕННАЯ ДОЛГОВАЯ КНИГА DOROVEСКОЙ ОБЛАСТИ "},
      {1, 2, "r", "ГОСУДАРСТВЕННАЯ ДОЛГОВАЯ КНИГА DOROVEСКОЙ ОБЛАСТИ "},
      {2, 0, "", "МУНИЦИПАЛЬНАЯ ДОЛГОВАЯ КНИГА "},
  };
  for (const Case& c : cases) {
    // Labels a failure with the two settings as one number: 11, 12 or 20.
    SCOPED_TRACE(c.vvvbud * 10 + c.vvvobf);
    Book b;
    // Set before the form opens, so that the form is built for this kind of database.
    b.kind(c.vvvbud, c.vvvobf, QStringLiteral("1010"));
    b.open([&] { twoContracts(b); });
    b.section(1);
    auto* guarantor = b.form->at<ui::TextBox>(1, QStringLiteral("Text3"));
    // The field needs the focus before typing. The text is later expected in `garant`, which shows
    // that the page's entry reaches the variable.
    guarantor->setFocus();
    ui::typeText(guarantor, QStringLiteral("GARANT"));
    // A start value that no case expects, so that a browse that never opened is not taken for one
    // without the column.
    QString krn = QStringLiteral("none");
    int part = 0;
    dolgOpened() = [&](ui::BrowseWindow& w) {
      const int col = w.model().columnOfField(QStringLiteral("krn"));
      krn = col < 0 ? QString() : w.model().column(col).readOnly ? QStringLiteral("r") : QStringLiteral("w");
      part = pfil.get();
      w.end(ui::key::CtrlW);
    };
    b.ui.answer(ui::Answer::Yes);  // "Выйти с записью?"
    b.calculate();
    EXPECT_EQ(krn, QString::fromLatin1(c.krn));
    EXPECT_EQ(part, 1);
    EXPECT_EQ(zagv.get(), u8(c.zagv));
    EXPECT_EQ(garant.get().trimmed(), QStringLiteral("GARANT"));
    EXPECT_EQ(dbfRows(b.month, QStringLiteral("fil,rasd,podrasd,korgp")), QStringList{u8("1|1|1|БАНК")});  // the repaid one leaves
  }
}

// An outdated month file makes room before a section is computed: renamed after June and in
// 2006, kept before July of another year and when it has the current fields; held elsewhere,
// nothing is renamed.
TEST(DebtBookStore, AnOutdatedMonthFileIsSetAside) {
  Book b;
  const QString month = b.ispol(QStringLiteral("dolg09.dbf"));
  // Writes September's file in the earlier layout, which is what makes it outdated. Any file
  // already there is removed first, so that each step starts from the same state.
  auto outdated = [&] {
    QFile::remove(month);
    writeWorkTable(month, {bookRow("    1", "OLD", "1")}, true);
  };
  outdated();
  // The rule looks at the date as well as at the layout: the same outdated file is left alone for
  // March 2016 and renamed for September 2016.
  EXPECT_EQ(setAsideOutdated(month, QDate(2016, 3, 31)), SetAside::None);
  EXPECT_EQ(setAsideOutdated(month, QDate(2016, 9, 30)), SetAside::Done);
  EXPECT_FALSE(QFile::exists(month));
  EXPECT_EQ(dbfRows(b.ispol(QStringLiteral("dolg09_old.dbf")), QStringLiteral("korg")), QStringList{"OLD"});
  outdated();
  // February would be too early in another year, but 2006 is an exception. `dolg09_old.dbf` is
  // taken by now, so the next free name gets a number and the earlier copy is not overwritten.
  EXPECT_EQ(setAsideOutdated(month, QDate(2006, 2, 28)), SetAside::Done);
  EXPECT_TRUE(QFile::exists(b.ispol(QStringLiteral("dolg09_old1.dbf"))));
  writeWorkTable(month, {bookRow("    1", "NEW", "1")});
  // A date that allows renaming is not enough: with the current fields the file stays.
  EXPECT_EQ(setAsideOutdated(month, QDate(2016, 9, 30)), SetAside::None);
  outdated();
  {
    // `release()` gives up the pointer without closing the table, so the holder keeps the file
    // open for as long as it lives.
    orve::test::HeldElsewhere other([&] { DbfTable::open(month, OpenMode::Shared).release(); });
    EXPECT_EQ(setAsideOutdated(month, QDate(2016, 9, 30)), SetAside::Busy);
  }
  EXPECT_TRUE(QFile::exists(month));
  // A refused renaming must not leave a new copy behind either.
  EXPECT_FALSE(QFile::exists(b.ispol(QStringLiteral("dolg09_old2.dbf"))));
}

// The credits viewer's calculation and settings do nothing, whatever reaches them.
TEST(DebtBookButton, TheCreditsViewerIsRefused) {
  Book b;
  shell::grparol = shell::roles::creditsViewer();
  // Chooses the whole book, so the calls below have something to compute and a missing choice
  // cannot be the reason for their silence.
  rasdsv = QStringLiteral("7");
  b.ui.clear();
  // Called directly and not through the form's buttons, so the refusal has to lie in the functions
  // themselves. It is silent: no message and no workstation table.
  raschetDolg();
  raschetDolg(true);
  ustdolgSettings();
  EXPECT_TRUE(b.ui.shown().empty());
  EXPECT_FALSE(QFile::exists(b.station(QStringLiteral("q39.dbf"))));
}

}  // namespace
}  // namespace orve::debtbook::test
