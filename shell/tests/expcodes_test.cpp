// The journal of expense codes that "!" opens over the journals of transfer balances: the
// nested browse and the journal's state around it, exact sums over generated postings and
// payment orders, the conditions of the selection, and the journal by target code.
#include <QTimer>
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "shell/expcodes.h"
#include "shell/recalc.h"
#include "shell/tests/kit_fixture.h"

namespace orve::shell::test {
namespace {

namespace ex = expcodes;

// The fields of the postings `td01` that the journal reads, at the postings' widths.
std::vector<DbfField> postingFields() {
  std::vector<DbfField> f{DbfField::D("dv"),         DbfField::C("chet", 20), DbfField::C("nbank", 3),
                          DbfField::C("nd", 10),     DbfField::C("nk", 10),   DbfField::N("sumst", 16, 2),
                          DbfField::C("nrs", 20),    DbfField::C("nomb", 3),  DbfField::C("dopkod", 10)};
  // Every field of the second group comes twice, plain and with a 1 appended: rk and rk1, cstv and
  // cstv1. The sums further down add plain disposals and subtract those with 1, and do the reverse
  // for receipts.
  for (const char* s : {"", "1"}) {
    const QString x = QString::fromLatin1(s);
    for (auto [n, w] : std::initializer_list<std::pair<const char*, int>>{
             {"rk", 3}, {"rasdr", 4}, {"cst", 10}, {"cstv", 3}, {"pvid", 5}, {"st", 3}, {"rasdd", 20}, {"dkd", 50},
             {"rasddr", 20}, {"dkdr", 50}})
      f.push_back(DbfField::C(QString::fromLatin1(n) + x, w));
  }
  return f;
}
const std::vector<DbfField> kOrders{DbfField::D("dv"),       DbfField::C("chet", 20),   DbfField::C("nbank", 3),
                                    DbfField::C("vo", 2),    DbfField::C("rk", 3),      DbfField::C("rasd", 4),
                                    DbfField::C("cst", 10),  DbfField::C("cstv", 3),    DbfField::C("pvid", 5),
                                    DbfField::C("st", 3),    DbfField::C("rasdd", 20),  DbfField::C("dkd", 50),
                                    DbfField::C("dopkod", 10), DbfField::N("sum1", 15, 2), DbfField::N("sum2", 15, 2),
                                    DbfField::N("sum3", 15, 2), DbfField::N("sum4", 15, 2)};

using Fields = std::map<QString, Value>;

// Creates the table on the first call and adds to it on later ones, when layout is ignored. A
// field a row does not name stays as blank() left it. An empty rows list still creates the file.
void append(const QString& real, const std::vector<DbfField>& layout, const std::vector<Fields>& rows) {
  std::unique_ptr<DbfTable> t =
      QFileInfo::exists(real) ? DbfTable::open(real, OpenMode::Shared) : DbfTable::create(real, layout);
  for (const Fields& row : rows) {
    DbfRecord r = t->blank();
    for (const auto& [k, v] : row) r.set(k, v);
    t->append(r);
  }
}

// Takes whole kopecks: kop(2500) is 25.00. Integers let a test add up its own expected sums
// exactly.
Value kop(int64_t k) { return Value(Decimal::fromInt(k, 2)); }
QString amount(const Decimal& d) { return d.toString(2); }

// The transfer of the journal row and another one.
const QString kCode = QStringLiteral("80220230024050000150"), kOther = QStringLiteral("80220229999050000150");

// Builds a small ledger for the journal: reference tables in SetUp, postings and orders from each
// test. Tests either call compute through run() with a row made by hand, or press the button over
// a real browse.
class ExpCodesTest : public KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
    registerRecalc();
    // The period is the first quarter of 2024. rub 1 with sp2 2 means amounts in roubles with two
    // decimals; a test that wants another unit changes both.
    grgod = QStringLiteral("2024");
    ex::ndr = QDate(2024, 1, 1);
    ex::kdr = QDate(2024, 3, 31);
    rub = 1;
    ex::sp2 = 2;
    vvvput = QStringLiteral("C:\\DEP\\");
    QDir().mkpath(real(QStringLiteral("C:\\DEP")));
    // These three tables decide what is left out: kind 03, account 40205 and counterparty 999
    // carry the minus. Kind 01 carries rr, which pkax 2 asks for.
    append(dep("bsp9.dbf"), {DbfField::C("vo", 2), DbfField::C("pr", 1), DbfField::C("prvd", 2)},
           {{{"vo", "01"}, {"prvd", "rr"}}, {{"vo", "02"}}, {{"vo", "03"}, {"pr", "-"}}});
    append(dep("bchet.dbf"), {DbfField::C("chet", 20), DbfField::C("nomb", 3), DbfField::C("pbank", 1)},
           {{{"chet", "40204"}, {"nomb", "1"}}, {{"chet", "40205"}, {"nomb", "1"}, {"pbank", "-"}}});
    append(db("bsporg1.dbf"),
           {DbfField::C("nrs", 20), DbfField::C("nomb", 3), DbfField::C("korg", 40), DbfField::C("korg1", 1)},
           {{{"nrs", "111"}, {"nomb", "1"}}, {{"nrs", "999"}, {"nomb", "1"}, {"korg1", "-"}}});
  }
  void TearDown() override {
    bcbrwtoolbar::setDefaultPress(QStringLiteral("bcrachbutton1"), nullptr);
    bcbrwtoolbar::setDefaultPress(QStringLiteral("bcimpbutton1"), nullptr);
    // The commands hold lambdas that refer to local variables of a test, so they must not outlive
    // it.
    for (const char* n : {"vdkdf1", "vdkdf2"}) Commands::instance().remove(QString::fromLatin1(n));
    KitTest::TearDown();
  }
  QString dep(const char* f) { return real(QStringLiteral("C:\\DEP\\") + QString::fromLatin1(f)); }
  QString db(const char* f) { return real(QStringLiteral("C:\\F2015\\") + QString::fromLatin1(f)); }

  // A posting in the period from counterparty 111, account 40204.
  static Fields posting(int64_t kopecks, Fields more) {
    Fields f{{"dv", QDate(2024, 2, 10)}, {"chet", "40204"}, {"nbank", "1"}, {"nrs", "111"}, {"nomb", "1"},
             {"nk", "1302110000"}, {"sumst", kop(kopecks)}};
    for (auto& [k, v] : more) f[k] = v;
    return f;
  }
  // A disposal on the debit side under the row's transfer.
  static Fields disposal(int64_t kopecks, const char* st = "251", Fields more = {}) {
    // Plain field names put the code on the debit side, where the amount adds to the disposals;
    // rasddr and dkdr carry the transfer it belongs to.
    Fields f{{"rasddr", kCode}, {"dkdr", "DK1"}, {"rk", "802"}, {"rasdr", "0104"}, {"cst", "9900000000"},
             {"cstv", "540"},   {"st", st}};
    for (auto& [k, v] : more) f[k] = v;
    return posting(kopecks, f);
  }
  static Fields order(int64_t kopecks, Fields more = {}) {
    Fields f{{"dv", QDate(2024, 2, 11)}, {"chet", "40204"}, {"nbank", "1"}, {"vo", "02"}, {"rk", "802"},
             {"rasd", "0104"},           {"cst", "9900000000"}, {"cstv", "540"}, {"st", "251"},
             {"rasdd", kCode},           {"dkd", "DK1"}, {"sum1", kop(kopecks)}};
    for (auto& [k, v] : more) f[k] = v;
    return f;
  }

  // The journal row shows the administrator as 000: the first three characters of the code are
  // replaced, and the postings of 802 must still match. The amounts are 50.00 received and 7.00 at
  // the start of the year.
  static ex::JournalRow row(const QString& rasdd = QStringLiteral("000") + kCode.mid(3), const char* dkd = "DK1") {
    return {rasdd, QString::fromUtf8(dkd), *Decimal::parse(std::string_view("50.00")), *Decimal::parse(std::string_view("7.00"))};
  }
  // The lines as "rasdel|bk|sumf|kas".
  static QStringList lines(const ex::Result& r) {
    QStringList out;
    for (const ex::Line& l : r.lines) out << l.rasdel + u'|' + l.bk + u'|' + amount(l.sumf) + u'|' + amount(l.kas);
    return out;
  }
  // The totals have no section number and are asked for with an empty string.
  static QStringList section(const ex::Result& r, const char* rasdel) {
    QStringList out;
    for (const ex::Line& l : r.lines)
      if (l.rasdel == QString::fromLatin1(rasdel)) out << l.bk + u'|' + amount(l.sumf) + u'|' + amount(l.kas);
    return out;
  }
  // Params::fromState reads the global settings at this moment, so a test sets them before the
  // call.
  ex::Result run(ex::Journal j, const ex::JournalRow& r, ex::Column c) { return ex::compute(j, r, c, ex::Params::fromState()); }
};

// The printed code is made of rk, rasdr or rasd, cst, cstv and st, joined by blanks; postings and
// orders that agree in it share one row.
const QString kExpense = QStringLiteral("802 0104 9900000000 540 251");

// The nested browse over a journal by revenue code: its name, table, form and columns by the
// column under the cursor, the rows in their order, and the journal's state after it.
TEST_F(ExpCodesTest, NestedBrowseOverTheRevenueJournal) {
  // The receipts are 100.00 less 25.00 taken back on the other side, 75.00 in all; the disposal is
  // 30.00.
  append(db("td01.dbf"), postingFields(),
         {posting(10000, {{"rasdd1", kCode}, {"dkd1", "DK1"}}), posting(2500, {{"rasdd", kCode}, {"dkd", "DK1"}}),
          disposal(3000)});
  append(db("tsp2n.dbf"), {DbfField::C("rasd", 20), DbfField::C("dkd", 50), DbfField::N("ost0", 15, 2)},
         {{{"rasd", kCode}, {"dkd", "DK1"}, {"ost0", kop(700)}}, {{"rasd", kOther}, {"dkd", "DK1"}, {"ost0", kop(1)}}});
  append(dep("bd11.dbf"), kOrders, {order(4000)});
  make(QStringLiteral("q29.dbf"),
       {DbfField::C("rasdd", 20), DbfField::C("dkd", 50), DbfField::N("ost0", 16, 2), DbfField::N("prix", 16, 2),
        DbfField::N("sumf", 16, 2), DbfField::N("kas", 16, 2)},
       {{Value(QStringLiteral("000") + kCode.mid(3)), Value("DK1"), dec("7.00"), dec("75.00"), dec("40.00"), dec("30.00")}});
  ui::BrowseSpec spec;
  spec.name = QStringLiteral("veddkd1");
  open(QStringLiteral("q29.dbf"), spec);
  // rbasa and otkrdoku belong to the journal; the nested browse replaces them for its own time,
  // and the checks after it want these very values back.
  rbasa = QStringLiteral("veddkd.frx");
  otkrdoku = QStringLiteral("F1");
  bar->show(QStringLiteral("bcrachbutton1"));
  QStringList cards;
  Commands::instance().add(QStringLiteral("vdkdf1"), [&](const CommandArgs&) { cards << QStringLiteral("vdkdf1"); });
  ex::zagvfo = QStringLiteral(" по 2 ВФО ");

  struct Seen {
    QString state, title;
    QStringList headers, rows;
    int width = 0;
    bool choice = false, append = true, recalc = true;
  };
  auto pressOn = [&](const char* field) {
    goColumn(field);
    auto seen = std::make_shared<Seen>();
    // The nested browse runs inside press() and does not return until it is left. The look at it
    // is therefore queued first, and runs from the nested event loop.
    QTimer::singleShot(0, [&, seen] {
      Seen& s = *seen;
      Browse* n = browseNamed(QStringLiteral("transf"));
      if (!n) return;
      s.state = mgrbrw.get() + u' ' + basa.get() + u' ' + rbasa.get() + u' ' + ex::itt.get() + u' ' + otkrdoku.get() +
                u' ' + mgrbrw1.get();
      s.title = n->window()->title();
      for (int c = 0; c < n->model().columnCount(); ++c) s.headers << n->model().headerOf(c);
      s.width = n->model().column(0).width;
      // Each row is the code as displayed, then the section and the two amounts from the record,
      // so the order of rows and the values are checked together.
      for (int r = 0; r < n->model().rowCount(); ++r)
        s.rows << n->model().displayText(r, 0).trimmed() + u'|' +
                      QStringList{n->model().record(r).text(0).trimmed(), n->model().record(r).text(2).trimmed(),
                                  n->model().record(r).text(3).trimmed()}
                          .join(u'|');
      s.choice = bar->isShown(QStringLiteral("bcctrlwbutton1"));
      s.append = bar->isShown(QStringLiteral("bcappebutton1"));
      s.recalc = bar->isShown(QStringLiteral("bcrachbutton1"));
      EXPECT_FALSE(window->keys().isBound(QKeySequence(Qt::Key_F1)));
      // Without this press the nested browse would stay open and the outer press would not come
      // back.
      bar->press(QStringLiteral("bcctrlwbutton1"));  // the choice button leaves
    });
    bar->press(QStringLiteral("bcrachbutton1"));
    return *seen;
  };

  const Seen both = pressOn("prix");
  EXPECT_EQ(both.state, "transf q45.dbf zhdkd ИТОГО ctrl+w veddkd1");
  EXPECT_EQ(both.title, "Журнал переданных трансфертов по коду 00020230024050000150 DK1 по 2 ВФО ");
  EXPECT_EQ(both.headers, (QStringList{"Код расходов", "Финансирование", "Выбытия"}));
  EXPECT_EQ(both.width, 35);
  EXPECT_TRUE(both.choice);
  EXPECT_FALSE(both.append);
  EXPECT_FALSE(both.recalc);
  // The balance is opening plus receipts less each column: 7 + 75 - 40 = 42 for financing and 7 +
  // 75 - 30 = 52 for disposals.
  EXPECT_EQ(both.rows, (QStringList{"ОСТАТОК НА НАЧАЛО ГОДА|1|7.0000|7.0000", "802 2 02 30024 05 0000 150|1|75.0000|75.0000",
                                    "ПОСТУПЛЕНИЯ ИТОГО|1|75.0000|75.0000", kExpense + "|2|40.0000|30.0000",
                                    "ИТОГО||40.0000|30.0000", "ОСТАТОК|3|42.0000|52.0000"}));
  // Back in the journal: its state, F1 its card, the choice button sending F1.
  EXPECT_EQ(mgrbrw.get() + u' ' + basa.get() + u' ' + rbasa.get() + u' ' + otkrdoku.get(), "veddkd1 q29.dbf veddkd.frx F1");
  EXPECT_EQ(currentBrowse()->window(), window.get());
  EXPECT_TRUE(bar->isShown(QStringLiteral("bcrachbutton1")));
  EXPECT_EQ(ui::lastKey(), 376);  // Alt+1: not the key that closed the nested browse
  bar->press(QStringLiteral("bcctrlwbutton1"));
  EXPECT_EQ(cards, QStringList{"vdkdf1"});

  EXPECT_EQ(pressOn("sumf").headers, (QStringList{"Код расходов", "Финансирование"}));
  const Seen kas = pressOn("kas");
  EXPECT_EQ(kas.headers, (QStringList{"Код расходов", "Выбытия"}));
  // With the cursor on kas the financing amounts are not worked out and read 0.00, the balance
  // included; mid(3) skips the three receipt rows.
  EXPECT_EQ(kas.rows.mid(3), (QStringList{kExpense + "|2|0.0000|30.0000", "ИТОГО||0.0000|30.0000", "ОСТАТОК|3|0.0000|52.0000"}));

  // Financing without the department's orders: nothing shown, the journal's state as it was.
  QFile::remove(dep("bd11.dbf"));
  goColumn("sumf");
  bar->press(QStringLiteral("bcrachbutton1"));
  EXPECT_EQ(browseNamed(QStringLiteral("transf")), nullptr);
  EXPECT_EQ(mgrbrw.get() + u' ' + basa.get() + u' ' + rbasa.get() + u' ' + otkrdoku.get(), "veddkd1 q29.dbf veddkd.frx F1");
  window->keys().trigger(QKeySequence(Qt::Key_F1));
  EXPECT_EQ(cards, (QStringList{"vdkdf1", "vdkdf1"}));
}

// Generated postings and orders: every row and total equals an independent sum in kopecks,
// in roubles and in thousands rounded per row.
TEST_F(ExpCodesTest, ExactSumsOverGeneratedPostingsAndOrders) {
  std::mt19937 rng(41);
  auto pick = [&](std::initializer_list<const char*> v) { return QString::fromUtf8(*(v.begin() + rng() % v.size())); };
  auto money = [&] { return static_cast<int64_t>(rng() % 200000001) - 100000000; };  // ±1,000,000.00
  // About one date in five falls in April, outside the period. Days stop at 28, so every date
  // exists in February too.
  auto date = [&] { return rng() % 5 ? QDate(2024, 1 + rng() % 3, 1 + rng() % 28) : QDate(2024, 4, 1 + rng() % 28); };
  // The match ignores the administrator: codes T and A count, each under its own printed code; O
  // is another transfer.
  const QString sameTransfer = QStringLiteral("803") + kCode.mid(3);  // another administrator, same code
  auto code = [&] { return pick({"T", "A", "O", ""}); };
  auto codeText = [&](const QString& c) { return c == u"T" ? kCode : c == u"A" ? sameTransfer : c == u"O" ? kOther : QString(); };

  // The expected sums are kept in whole kopecks by printed code, apart from the decimal arithmetic
  // of the code under test.
  std::map<QString, int64_t> receipts, financing, disposals;  // kopecks
  std::vector<Fields> td;
  for (int i = 0; i < 20000; ++i) {
    const QDate dv = date();
    const bool in = dv <= QDate(2024, 3, 31);
    const int64_t s = money();
    const QString c0 = code(), c1 = code(), d0 = pick({"DK1", "DK2"}), d1 = pick({"DK1", "DK2"});
    const QString r0 = code(), r1 = code(), k0 = pick({"DK1", "DK2", ""}), k1 = pick({"DK1", "DK2", ""});
    const QString v0 = pick({"540", "", "244"}), v1 = pick({"540", "", "244"}), st0 = pick({"251", "241"}),
                  st1 = pick({"251", "241"});
    Fields f{{"dv", dv},           {"sumst", kop(s)},  {"nrs", "111"},     {"nomb", "1"},       {"rasdd", codeText(c0)},
             {"dkd", d0},          {"rasdd1", codeText(c1)}, {"dkd1", d1}, {"rasddr", codeText(r0)}, {"dkdr", k0},
             {"rasddr1", codeText(r1)}, {"dkdr1", k1},   {"rk", "802"},      {"rasdr", "0104"},   {"cst", "9900000000"},
             {"cstv", v0},         {"st", st0},        {"rk1", "802"},     {"rasdr1", "0502"},  {"cst1", "9900000000"},
             {"cstv1", v1},        {"st1", st1}};
    td.push_back(f);
    if (!in) continue;
    auto matches = [](const QString& c) { return c == u"T" || c == u"A"; };
    // One posting may count on both sides: the code with 1 adds to the receipts, the plain one
    // takes away. With the same matching code on both sides the two cancel.
    if (matches(c1) && d1 == u"DK1") receipts[ex::revenueCodeText(codeText(c1))] += s;
    if (matches(c0) && d0 == u"DK1") receipts[ex::revenueCodeText(codeText(c0))] -= s;
    // Disposals have the opposite signs, and a side with an empty cstv gives no disposal even if
    // its transfer matches.
    if (matches(r0) && k0 == u"DK1" && !v0.isEmpty()) disposals["802 0104 9900000000 " + v0 + " " + st0] += s;
    if (matches(r1) && k1 == u"DK1" && !v1.isEmpty()) disposals["802 0502 9900000000 " + v1 + " " + st1] -= s;
  }
  append(db("td01.dbf"), postingFields(), td);
  std::vector<Fields> orders;
  for (int i = 0; i < 2000; ++i) {
    const QDate dv = date();
    const QString vo = pick({"01", "02", "03"}), rk = pick({"802", "802", "181"}), acc = pick({"40204", "40204", "40205"});
    const QString c = code(), d = pick({"DK1", "", "DK2"}), st = pick({"251", "241"});
    const int64_t a[] = {money(), money(), money(), money()};
    orders.push_back({{"dv", dv},   {"chet", acc},  {"nbank", "1"}, {"vo", vo},      {"rk", rk},       {"rasd", "0104"},
                      {"cst", "9900000000"}, {"cstv", "540"}, {"st", st}, {"rasdd", codeText(c)}, {"dkd", d},
                      {"sum1", kop(a[0])}, {"sum2", kop(a[1])}, {"sum3", kop(a[2])}, {"sum4", kop(a[3])}});
    // An order is dropped for the period, kind 03, administrator 181, the account marked in bchet
    // or another dkd; an empty dkd does not match DK1 either.
    if (dv > QDate(2024, 3, 31) || vo == u"03" || rk == u"181" || acc == u"40205" || d != u"DK1") continue;
    if (c != u"T" && c != u"A") continue;
    financing[rk + " 0104 9900000000 540 " + st] += a[0] + a[1] + a[2] + a[3];
  }
  append(dep("bd11.dbf"), kOrders, orders);

  // Rows in the unit: kopecks divided by `divisor` (kopecks per unit step), half away from zero.
  auto check = [&](int divisor, int scale) {
    auto unit = [&](int64_t k) {
      // Rounds on the absolute value and then puts the sign back. With divisor 10000, 15000
      // kopecks give (30000 + 10000) / 20000 = 2 steps, 0.2 thousand; -15000 gives -0.2.
      const int64_t q = (std::llabs(k) * 2 + divisor) / (2 * divisor);
      return Decimal::fromInt(k < 0 ? -q : q, scale);
    };
    const ex::Result r = run(ex::Journal::byRevenue, row(), ex::Column::both);
    // This test makes no tsp2n.dbf, so the opening row reads 0.00, although the journal row brings
    // 7.00 that still counts in the closing balance.
    QStringList want1{QStringLiteral(" ОСТАТОК НА НАЧАЛО ГОДА|0.00|0.00")}, want2;
    Decimal in, f, k;
    // Each code is rounded first, tested for zero and then added, so the total equals the sum of
    // the rows on view and not a rounding of the exact sum.
    for (const auto& [c, s] : receipts)
      if (!unit(s).isZero()) {
        in += unit(s);
        want1 << c + u'|' + amount(unit(s)) + u'|' + amount(unit(s));
      }
    want1 << QStringLiteral("ПОСТУПЛЕНИЯ ИТОГО|") + amount(in) + u'|' + amount(in);
    // Financing and disposals meet in one row per code; the map also puts the codes in the order
    // in which the rows are expected.
    std::map<QString, std::pair<Decimal, Decimal>> codes;
    for (const auto& [c, s] : financing) codes[c].first = unit(s);
    for (const auto& [c, s] : disposals) codes[c].second = unit(s);
    for (const auto& [c, a] : codes)
      if (!a.first.isZero() || !a.second.isZero()) {
        f += a.first;
        k += a.second;
        want2 << c + u'|' + amount(a.first) + u'|' + amount(a.second);
      }
    EXPECT_EQ(section(r, "1"), want1);
    EXPECT_EQ(section(r, "2"), want2);
    EXPECT_GE(want2.size(), 4);
    EXPECT_EQ(section(r, ""), QStringList{"ИТОГО|" + amount(f) + u'|' + amount(k)});
    // 50.00 received and 7.00 at the start, taken from the journal row as they stand, in thousands
    // as in roubles.
    const Decimal base = *Decimal::parse(std::string_view("57.00"));
    EXPECT_EQ(section(r, "3"), QStringList{"ОСТАТОК |" + amount(base - f) + u'|' + amount(base - k)});
  };
  check(1, 2);
  // A step is now 0.1 thousand roubles, which is 100 roubles or 10000 kopecks, the divisor given
  // to check.
  rub = 1000;
  ex::sp2 = 1;
  check(10000, 1);
}

// The conditions of the selection, one case each over a small fixture.
TEST_F(ExpCodesTest, ConditionsOfTheSelection) {
  struct Case {
    const char* name;
    std::vector<Fields> postings, orders;
    std::function<void()> set;
    ex::JournalRow row;
    ex::Column column;
    QStringList expenses;  // section 2 as "bk|sumf|kas"
    QStringList receipts = {};  // the code rows of section 1, when asked
  };
  const QString row15 = kCode, other15 = QStringLiteral("80220249999050000150");
  // The names say when a code is left out: dot2017 from 2017 on, dot2016 before it. vdot 1 keeps
  // both.
  const QString dot2017 = QStringLiteral("80220215001050000150"), dot2016 = QStringLiteral("80220201001050000150");
  const ex::JournalRow grand{QStringLiteral("ИТОГО"), QString(), {}, {}};
  // Amounts within a case mostly double, 100, 200, 400, so the expected sum shows which rows were
  // taken: 3.00 is the first and the second without the third.
  const std::vector<Case> cases{
      {"grand totals take every code with 15 in 18-19",
       {disposal(100), disposal(200, "251", {{"rasddr", other15}, {"dkdr", "X"}}),
        disposal(400, "251", {{"rasddr", QStringLiteral("80220230024050000180")}})},
       {},
       [] {},
       grand,
       ex::Column::disposals,
       {kExpense + "|0.00|3.00"}},
      {"cash expenses: other accounts, the accumulation account, sign reversed",
       {disposal(100, "251", {{"nk", "1402019000"}, {"nrs", "40204"}, {"nomb", "1"}}),  // own account
        disposal(200, "251", {{"nk", "1402019000"}, {"nrs", "111"}}), disposal(400, "251", {{"nk", "1302110000"}})},
       {},
       [] {
         vvvkar = 1;
         // The 2.00 posting is left: its nk begins with this account and its counterparty 111 is
         // not one of the own accounts in bchet. The sign is turned, hence -2.00.
         chet_akk = QStringLiteral("140201900");
         usl_ustic = QString();
       },
       row(),
       ex::Column::disposals,
       {kExpense + "|0.00|-2.00"}},
      {"dotations left out from 2017 unless kept",
       {disposal(100, "251", {{"rasddr", dot2017}}), disposal(200, "251", {{"rasddr", dot2016}})},
       {},
       [] {},
       grand,
       ex::Column::disposals,
       {kExpense + "|0.00|2.00"}},
      {"dotations left out before 2017",
       {disposal(100, "251", {{"rasddr", dot2017}}), disposal(200, "251", {{"rasddr", dot2016}})},
       {},
       [] { grgod = QStringLiteral("2016"); },
       grand,
       ex::Column::disposals,
       {kExpense + "|0.00|1.00"}},
      {"dotations kept",
       {disposal(100, "251", {{"rasddr", dot2017}}), disposal(200, "251", {{"rasddr", dot2016}})},
       {},
       [] { ex::vdot = 1; },
       grand,
       ex::Column::disposals,
       {kExpense + "|0.00|3.00"}},
      {"pkax 2 takes the kinds marked rr",
       {},
       {order(100, {{"vo", "01"}}), order(200, {{"vo", "02"}}), order(400, {{"vo", "03"}})},
       [] { ex::pkax = 2; },
       row(),
       ex::Column::financing,
       {kExpense + "|1.00|0.00"}},
      {"other kinds than those marked -",
       {},
       {order(100, {{"vo", "01"}}), order(200, {{"vo", "02"}}), order(400, {{"vo", "03"}}), order(800, {{"vo", "09"}})},
       [] {},
       row(),
       ex::Column::financing,
       {kExpense + "|3.00|0.00"}},
      {"a branch takes the administrator 181 only",
       {},
       {order(100, {{"rk", "181"}}), order(200)},
       [] { vvvobf = 2; },
       row(),
       ex::Column::financing,
       {"181 0104 9900000000 540 251|1.00|0.00"}},
      {"an account marked - in bchet is left out, so are orders outside the period",
       {},
       {order(100, {{"chet", "40205"}}), order(200), order(400, {{"dv", QDate(2024, 4, 1)}})},
       [] {},
       row(),
       ex::Column::financing,
       {kExpense + "|2.00|0.00"}},
      {"all-zero rows and receipts are left out; usl_ustic and uflvf0 keep their postings",
       {disposal(100), disposal(-100), disposal(300, "241"), disposal(800, "241", {{"nrs", "999"}}),
        disposal(1600, "241", {{"nd", "4"}}), posting(500, {{"rasdd1", kCode}, {"dkd1", "DK1"}}),
        posting(500, {{"rasdd", kCode}, {"dkd", "DK1"}}), posting(700, {{"rasdd1", kCode}, {"dkd1", "DK1"}, {"nrs", "999"}}),
        posting(900, {{"rasdd1", kOther}, {"dkd1", "DK1"}})},
       {},
       [] {
         // The condition is text evaluated over the postings; it drops counterparty 999, marked
         // with a minus in bsporg1, and with it the 8.00 disposal and the 7.00 receipt.
         usl_ustic = QStringLiteral("nrs || nomb IN (SELECT nrs || nomb FROM bsporg1 WHERE korg1 <> '-')");
         // Drops the 16.00 disposal with nd 4. Of the rest, 100 and -100 cancel and 5.00 less 5.00
         // cancel, so only the 3.00 row is shown.
         ex::uflvf0 = QStringLiteral("LEFT(nd, 1) <> '4'");
       },
       row(),
       ex::Column::disposals,
       {"802 0104 9900000000 540 241|0.00|3.00"},
       {}},
      {"the sub-kind with vpvr, five characters wide",
       {disposal(100, "251", {{"pvid", "1"}})},
       {},
       [] { ex::vpvr = 1; },
       row(),
       ex::Column::disposals,
       {"802 0104 9900000000 540 1     251|0.00|1.00"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both tables are made anew for each case, since append() would otherwise add to the rows of
    // the previous one.
    QFile::remove(db("td01.dbf"));
    QFile::remove(dep("bd11.dbf"));
    append(db("td01.dbf"), postingFields(), c.postings);
    append(dep("bd11.dbf"), kOrders, c.orders);
    // Settings changed by one case's set() stay in the globals, so these are put back before the
    // next.
    grgod = QStringLiteral("2024");
    vvvkar = 0;
    vvvobf = 0;
    ex::pkax = 1;
    ex::vdot = 0;
    ex::vpvr = 0;
    ex::uflvf0 = QString();
    usl_ustic = QStringLiteral("x");
    c.set();
    const ex::Result r = run(ex::Journal::byRevenue, c.row, c.column);
    EXPECT_EQ(section(r, "2"), c.expenses);
    // Section 1 begins with the opening balance and ends with the total; cutting one row at each
    // end leaves the rows by code.
    const QStringList codeRows = section(r, "1").mid(1, section(r, "1").size() - 2);
    EXPECT_EQ(codeRows, c.receipts);
  }
}

// The journal by target code: titles, subtotals ahead of their detail rows, the expenses total
// over the detail rows, three-character target codes, the administrator "000", and the
// department's tables let go after every run, an error included.
TEST_F(ExpCodesTest, TargetJournal) {
  auto target = [](int64_t k, const char* dopkod, const char* cst, Fields more = {}) {
    Fields f{{"dopkod", dopkod}, {"rk", "802"}, {"rasdr", "0409"}, {"cst", cst}, {"cstv", "244"}, {"st", "225"}};
    for (auto& [a, v] : more) f[a] = v;
    return posting(k, f);
  };
  // For code 001 there are 1.00 and 2.00 under two cst values and a receipt of 50.00. The
  // four-character 0011 must not be taken for 001.
  append(db("td01.dbf"), postingFields(),
         {target(100, "001", "0410100010"), target(200, "001", "0410100020"), target(400, "0011", "0410100010"),
          target(800, "002", "0410100010"), posting(5000, {{"dopkod", "001"}, {"rasdd1", kCode}})});
  append(db("sdopkod.dbf"), {DbfField::C("dopkod", 10), DbfField::N("ost0", 15, 2)},
         {{{"dopkod", "001"}, {"ost0", kop(300)}}, {{"dopkod", "002"}, {"ost0", kop(1)}}});
  append(dep("bd11.dbf"), kOrders, {order(1600, {{"dopkod", "001"}, {"rasd", "0409"}, {"cst", "0410100010"}, {"cstv", "244"}, {"st", "225"}})});
  ex::zagvfo = QStringLiteral(" по 2 ВФО ");
  const ex::JournalRow r001{QString(), QStringLiteral("001"), *Decimal::parse(std::string_view("50.00")), *Decimal::parse(std::string_view("3.00"))};

  const ex::Result kas = run(ex::Journal::byTarget, r001, ex::Column::disposals);
  EXPECT_EQ(kas.title, "Журнал выбытий по коду цели  001 по 2 ВФО ");
  // Every level is printed before its parts: 0409 has 3.00, then 1.00 and 2.00 below it. The total
  // counts the detail rows alone; adding all the levels would give 12.00. The balance is 50.00 +
  // 3.00 - 3.00.
  EXPECT_EQ(lines(kas), (QStringList{"1| ОСТАТОК НА НАЧАЛО ГОДА|3.00|3.00", "1|802 2 02 30024 05 0000 150|50.00|50.00",
                                     "1|ПОСТУПЛЕНИЯ ИТОГО|50.00|50.00", "2|000 0409|0.00|3.00",
                                     "2|000 0409 0410100010|0.00|1.00", "2|000 0409 0410100010 244|0.00|1.00",
                                     "2|000 0409 0410100010 244 225|0.00|1.00", "2|000 0409 0410100020|0.00|2.00",
                                     "2|000 0409 0410100020 244|0.00|2.00", "2|000 0409 0410100020 244 225|0.00|2.00",
                                     "|РАСХОДЫ ИТОГО|0.00|3.00", "|ОСТАТОК |0.00|50.00"}));
  // With kodadm 1 the rows show the administrator 802 in place of 000.
  ex::kodadm = 1;
  const ex::Result fin = run(ex::Journal::byTarget, r001, ex::Column::financing);
  EXPECT_EQ(fin.title, "Журнал финансирования по коду цели 001");
  EXPECT_EQ(section(fin, "2").last(), "802 0409 0410100010 244 225|16.00|0.00");
  // The balance after financing is 50.00 + 3.00 - 16.00 = 37.00.
  EXPECT_EQ(section(fin, "3"), QStringList{"ОСТАТОК |37.00|0.00"});
  // The totals row takes every target code.
  const ex::JournalRow all{QString(), QStringLiteral("ИТОГО "), {}, {}};
  // 1.00 + 2.00 + 8.00: code 002 joins in, the 4.00 under 0011 still does not. first() takes the
  // total, as the balance row has no section either.
  EXPECT_EQ(section(run(ex::Journal::byTarget, all, ex::Column::disposals), "").first(), "РАСХОДЫ ИТОГО|0.00|11.00");

  // Through the press, a faulty condition: the message, the state back, bd11 let go.
  make(QStringLiteral("q29.dbf"), {DbfField::C("dkd", 10), DbfField::N("ost0", 16, 2), DbfField::N("prix", 16, 2)},
       {{Value("001"), dec("3"), dec("50")}});
  ui::BrowseSpec spec;
  spec.name = QStringLiteral("veddkd2");
  open(QStringLiteral("q29.dbf"), spec);
  basa = QStringLiteral("q29.dbf");
  // The condition breaks off after the equals sign, so the selection over the postings fails.
  ex::uflvf0 = QStringLiteral("LEFT(nd, 1) = ");
  bar->press(QStringLiteral("bcrachbutton1"));
  EXPECT_EQ(ui.last().title, "Ошибка");
  EXPECT_EQ(mgrbrw.get() + u' ' + basa.get() + u' ' + otkrdoku.get(), "veddkd2 q29.dbf F1");
  // An exclusive open succeeds only if no other handle holds bd11.dbf, which shows that the failed
  // run closed its own.
  EXPECT_NO_THROW(DbfTable::open(dep("bd11.dbf"), OpenMode::Exclusive));
  QStringList cards;
  Commands::instance().add(QStringLiteral("vdkdf2"), [&](const CommandArgs&) { cards << QStringLiteral("vdkdf2"); });
  // For this journal F1 belongs to vdkdf2, and the binding must be back after the error.
  window->keys().trigger(QKeySequence(Qt::Key_F1));
  EXPECT_EQ(cards, QStringList{"vdkdf2"});
}

}  // namespace
}  // namespace orve::shell::test
