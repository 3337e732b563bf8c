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
#include "debtbook/tests/fixture.h"
#include "platform/dbf/journal.h"
#include "platform/engine/container.h"
#include "platform/engine/cursor.h"
#include "platform/ui/browse.h"
#include "platform/ui/events.h"
#include "platform/ui/mainwindow.h"
#include "refdata/editstate.h"
#include "shell/areas.h"
#include "shell/brwtoolbar.h"
#include "shell/state.h"

namespace orve::debtbook::test {
namespace {

QString u8(const char* s) { return QString::fromUtf8(s); }
Decimal num(const char* s) { return *Decimal::parse(QString::fromLatin1(s)); }

const QString kAccount = QStringLiteral("130114710");  // the demo's account of section 1.1
const QDate k15march(2005, 3, 15);

struct Contract {
  const char *rasd, *podrasd, *korg, *ndog;
  QDate ddog, dv;
  std::vector<std::pair<const char*, Value>> extra = {};
};

// The demo installation with the debt book's tables emptied, filled by each test.
struct Book : Installation {
  QString td01, bsporg1, ved00 = ispol(QStringLiteral("ved00.dbf")), dogovor = ispol(QStringLiteral("dogovor.dbf"));
  QString month = ispol(QStringLiteral("dolg03.dbf"));
  std::unique_ptr<ui::MainWindow> main;
  std::unique_ptr<FormKred> form;

  Book() {
    auto c = engine::Container::open(db + QStringLiteral("/budget.dbc"), OpenMode::Shared);
    td01 = c->tablePath(QStringLiteral("td01"));
    bsporg1 = c->tablePath(QStringLiteral("bsporg1"));
    DbfTable::create(ved00, {DbfField::C("vo", 1), DbfField::C("ndnk", 14), DbfField::C("bk", 30), DbfField::C("nrs", 20),
                             DbfField::C("nomb", 3), DbfField::N("ost0", 16, 2), DbfField::C("korg", 254), DbfField::C("ndog", 14),
                             DbfField::D("ddog"), DbfField::D("dv")});
    QFile::remove(dogovor);
    QFile::remove(ispol(QStringLiteral("dogovor.otx")));
    DbfTable::create(dogovor, debtContractFields());
    shell::grim = u8("Администрация Заречного района");
    dat2dk = QDate(2016, 3, 31);
    drub = 1;
    vsp1 = 2;
    pfil = 1;
    prub = u8("руб.");
    svf = QStringLiteral("999 999 999 999.99");
  }
  ~Book() {
    dolgOpened() = {};
    refdata::edit::nestedOpened() = {};
    if (form) form->close();
    shell::WorkAreas::session().closeAll();
  }
  void org(const char* nrs, const char* korg, const char* krn = "") {
    auto t = DbfTable::open(bsporg1, OpenMode::Shared);
    DbfRecord r = t->blank();
    r.set(QStringLiteral("nrs"), Value(QString::fromLatin1(nrs)));
    r.set(QStringLiteral("nomb"), Value(QStringLiteral("001")));
    r.set(QStringLiteral("korg"), Value(u8(korg)));
    r.set(QStringLiteral("krn"), Value(QString::fromLatin1(krn)));
    t->append(r);
  }
  // Postings, each: debit account, credit account, counterparty, contract, date, amount.
  struct Posting {
    QString nd, nk, nrs, ndog;
    QDate ddog, dv;
    Decimal sumst;
    QString ist1 = QString();
  };
  void postings(const std::vector<Posting>& rows) {
    auto t = DbfTable::open(td01, OpenMode::Shared);
    for (const Posting& p : rows) {
      DbfRecord r = t->blank();
      for (const auto& [f, v] : {std::pair{"nd", p.nd}, {"nk", p.nk}, {"nrs", p.nrs}, {"ndog", p.ndog}, {"ist1", p.ist1}})
        r.set(QString::fromLatin1(f), Value(v));
      r.set(QStringLiteral("nomb"), Value(QStringLiteral("001")));
      r.set(QStringLiteral("ddog"), Value(p.ddog));
      r.set(QStringLiteral("dv"), Value(p.dv));
      r.set(QStringLiteral("sumst"), Value(p.sumst));
      r.set(QStringLiteral("edizm"), Value(1));
      t->append(r);
    }
  }
  void balance(const char* nrs, const char* ndog, const QDate& ddog, const Decimal& ost0, const QString& ndnk = kAccount) {
    auto t = DbfTable::open(ved00, OpenMode::Shared);
    DbfRecord r = t->blank();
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
      for (const auto& [f, v] : c.extra) r.set(QString::fromLatin1(f), v);
      t->append(r);
    }
  }
  // The settings of the debt book: (account, section, subsection) rows of kind "3".
  void settings(const std::vector<std::array<const char*, 3>>& rows) {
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
  BookInputs inputs(const char* rasd, const char* podrasd) const {
    BookInputs in = currentInputs();
    in.rasd = QString::fromLatin1(rasd);
    in.podrasd = QString::fromLatin1(podrasd);
    return in;
  }
  std::vector<BookRow> compute(const BookInputs& in) {
    auto u = DbfTable::open(ispol(QStringLiteral("ustdolg.dbf")));
    auto p = DbfTable::open(td01), o = DbfTable::open(bsporg1), v = DbfTable::open(ved00), k = DbfTable::open(dogovor);
    return computeBook(in, {u.get(), p.get(), v.get(), o.get(), k.get()});
  }
  // The form open in a main window, the contracts written after its opening update.
  FormKred& open(const std::function<void()>& afterUpdate = {}) {
    main = std::make_unique<ui::MainWindow>();
    main->resize(1200, 700);
    main->show();
    form = std::make_unique<FormKred>();
    form->open();
    ui::showActive(*form);
    if (afterUpdate) afterUpdate();
    return *form;
  }
  void section(int option) { ui::pressKey(form->at<ui::OptionGroup>(1, QStringLiteral("rasdel"))->option(option), Qt::Key_Space); }
  void calculate() { ui::pressKey(form->at(1, QStringLiteral("Bcdobutton1")), Qt::Key_Space); }
};

// The shown rows of a browse: the fields named, "|" between.
QStringList shown(ui::BrowseWindow& w, const QStringList& fields) {
  QStringList out;
  for (int i = 0; i < w.model().rowCount(); ++i) {
    const DbfRecord r = w.model().record(i);
    QStringList v;
    for (const QString& f : fields) v << r.get(f).display().trimmed();
    out << v.join(u'|');
  }
  return out;
}

// ---------------------------------------------------------------- the computation

TEST(DebtBook, TheExampleRowOfSection11) {
  Book b;
  b.org("40702810000000000001", "БАНК", "10101001");
  b.contracts({{"1", "1", "БАНК", "5", k15march, k15march, {{"procst", Value(QStringLiteral("12,5"))}}}});
  b.balance("40702810000000000001", "5", k15march, num("-1000"));
  b.postings({{QString(), kAccount, "40702810000000000001", "5", k15march, QDate(2016, 2, 1), num("500")},
              {kAccount, QString(), "40702810000000000001", "5", k15march, QDate(2016, 3, 2), num("200")}});
  const std::vector<BookRow> rows = b.compute(b.inputs("1", "1"));
  ASSERT_EQ(rows.size(), 2u);
  const BookRow& r = rows[0];
  EXPECT_EQ(r.nono, QStringLiteral("    1"));
  EXPECT_EQ(r.korgp, u8("БАНК"));
  EXPECT_EQ(r.orgp, u8("Администрация Заречного района"));
  EXPECT_EQ(r.krn, QStringLiteral("10101001"));
  EXPECT_EQ(r.ostkr, num("1000"));
  EXPECT_EQ(r.prix, num("500"));
  EXPECT_EQ(r.rasx, num("200"));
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
  b.settings({{"130114710", "1", "1"}, {"130114710", "1", "1"}, {"130110000", "2", " "}});
  b.org("A1", "БАНК");
  b.org("A2", "БАНК");  // a second account of the same name
  b.contracts({{"1", "1", "БАНК", "5", k15march, k15march, {{"dgash", Value(QStringLiteral("15.03.05"))}}},
               {"1", "1", "БАНК", "6", QDate(), k15march},
               {"2", " ", "БАНК", "7", k15march, k15march,
                {{"pri", Value(u8("Бенефициар"))}, {"okopf", Value(1)}, {"okopf2", Value(2)}, {"id_1", Value(3)}, {"id_2", Value(4)}}}});
  const QDate in(2016, 3, 1), after(2016, 4, 1);
  b.postings({{QString(), kAccount, "A1", "5", k15march, in, num("100.01")},
              {QString(), kAccount, "A2", "5", k15march, in, num("0.02")},
              {QString(), kAccount, "A1", "9", k15march, in, num("7")},       // no contract registered
              {QString(), kAccount, "NOBODY", "5", k15march, in, num("8")},   // not in the organisations
              {QString(), kAccount, "A1", "5", k15march, after, num("9")},    // after the report date
              {QString(), kAccount, "A1", "6", QDate(), in, num("1")},
              {QString(), QStringLiteral("130110000"), "A1", "7", k15march, in, num("50")}});
  const std::vector<BookRow> rows = b.compute(b.inputs("1", "1"));
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].ndog, QStringLiteral("5"));
  EXPECT_EQ(rows[0].prix, num("100.03"));  // both accounts in one row, the account counted once
  EXPECT_EQ(rows[0].dgash, QStringLiteral("15.03.05."));
  EXPECT_EQ(rows[1].ndog, QStringLiteral("6"));
  EXPECT_EQ(rows[1].ddog, QString());
  EXPECT_EQ(rows[1].procst, QStringLiteral("%"));
  EXPECT_EQ(rows[2].prix, num("101.03"));

  const std::vector<BookRow> guarantees = b.compute(b.inputs("2", " "));
  ASSERT_EQ(guarantees.size(), 2u);
  EXPECT_EQ(guarantees[0].korgp, u8("Бенефициар"));
  EXPECT_EQ(guarantees[0].orgp, u8("БАНК"));
  EXPECT_EQ(guarantees[0].okopf, 2);
  EXPECT_EQ(guarantees[0].okopf2, 1);
  EXPECT_EQ(guarantees[0].id_1, 4);
  EXPECT_EQ(guarantees[0].id_2, 3);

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
  std::mt19937 gen(7);
  std::vector<Contract> contracts;
  std::vector<QByteArray> names, numbers;
  for (int i = 0; i < 60; ++i) {
    names.push_back(QStringLiteral("Банк %1").arg(i % 20).toUtf8());
    numbers.push_back(QByteArray::number(i));
  }
  for (int i = 0; i < 20; ++i) b.org(QStringLiteral("R%1").arg(i).toLatin1().constData(), names[size_t(i)].constData());
  b.org("NOBODY0", "");  // an account without a name
  for (int i = 0; i < 60; ++i) contracts.push_back({"1", "1", names[size_t(i)].constData(), numbers[size_t(i)].constData(), k15march, k15march});
  contracts.pop_back();  // the last contract is not registered
  b.contracts(contracts);
  std::vector<Book::Posting> postings;
  int64_t prix = 0, rasx = 0, ostkr = 0;
  const QDate until = dat2dk.get();
  for (int i = 0; i < 20000; ++i) {
    const int k = int(gen() % 60);
    const int64_t kop = int64_t(gen() % 10000000) - 100;
    const QDate dv = until.addDays(int(gen() % 20) - 10);
    const QString account = accounts[int(gen() % 3)];
    const bool receipt = gen() % 2;
    const bool named = gen() % 50 != 0;
    Book::Posting p{receipt ? QString() : account, receipt ? account : QString(), named ? QStringLiteral("R%1").arg(k % 20) : "NOBODY0",
                    QString::number(k), k15march, dv, Decimal::fromInt(kop, 2)};
    if (dv <= until && k < 59 && named) (receipt ? prix : rasx) += kop;
    postings.push_back(p);
  }
  b.postings(postings);
  for (int k = 0; k < 60; ++k) {
    const int64_t kop = int64_t(gen() % 1000000);
    b.balance(QStringLiteral("R%1").arg(k % 20).toLatin1().constData(), QByteArray::number(k).constData(), k15march, Decimal::fromInt(-kop, 2),
              accounts[k % 3]);
    if (k < 59) ostkr += kop;
  }
  const std::vector<BookRow> rows = b.compute(b.inputs("1", "1"));
  ASSERT_EQ(rows.size(), 60u);
  Decimal p, r, o, z;
  for (size_t i = 0; i + 1 < rows.size(); ++i) p += rows[i].prix, r += rows[i].rasx, o += rows[i].ostkr, z += rows[i].zadol;
  EXPECT_EQ(p, Decimal::fromInt(prix, 2));
  EXPECT_EQ(r, Decimal::fromInt(rasx, 2));
  EXPECT_EQ(o, Decimal::fromInt(ostkr, 2));
  const BookRow& total = rows.back();
  EXPECT_EQ(total.nono, u8("ИТОГО"));
  EXPECT_EQ(total.prix, p);
  EXPECT_EQ(total.rasx, r);
  EXPECT_EQ(total.ostkr, o);
  EXPECT_EQ(total.zadol, z);
}

TEST(DebtBook, TheSummarySumsTheMonthFile) {
  Book b;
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
  writeWorkTable(b.month, {row("1", "1", "Бюджет субъекта", "1500", "10"), row("1", "1", "Бюджет субъекта", "500", "0"),
                           row("2", " ", "Бюджет субъекта", "7000", "0"), row("4", " ", "Федеральный бюджет", "1", "0"),
                           row("4", " ", "Бюджет субъекта", "2", "0")});
  auto t = DbfTable::open(b.month);
  const std::vector<BookRow> rows = summaryBook(*t, currentInputs());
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
  dropColumn(b.month, QStringLiteral("zadol0"));
  t = DbfTable::open(b.month);
  EXPECT_TRUE(summaryBook(*t, currentInputs())[0].zadol0.isZero());
}

}  // namespace
}  // namespace orve::debtbook::test
