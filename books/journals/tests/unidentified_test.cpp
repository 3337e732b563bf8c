// Unidentified receipts over a small database of kind "1": the code and its messages, the
// balances on 1 January and their file, the journal's matching and balances, statement 0511015,
// the statements of account 19 with `nevtek.dbf`, and the card behind their cells.
#include <QFile>
#include <QThread>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include "books/journals/card.h"
#include "books/journals/frame.h"
#include "books/journals/tests/fixture.h"
#include "books/journals/postings.h"
#include "books/journals/unidentified.h"
#include "output/printbtn.h"
#include "output/templates.h"
#include "platform/report/form.h"
#include "platform/report/printing.h"
#include "shell/roles.h"
#include "platform/core/paths.h"
#include "shell/state.h"

namespace orve::books::journals {
namespace {

using test::d;
using test::day;
using test::Row;
using test::s;
using test::writeTable;

const char* kCode = "18211701050050000180";  // administrator 182, the 17-character code

// The defaults describe a receipt, so a case names only what differs. Cases are filled by
// position, which makes the field order part of the contract. The strings are borrowed pointers
// and must live until `post` has copied them into a row.
struct P {
  const char* sum;
  const char* dv;
  const char* nrs = "40101";
  const char* pri = "";
  bool credit = true;  // the code on the credit side (else on the debit side)
  const char* code = kCode;
  bool both = false;
  const char* chet = "40204810";
};

Row post(const P& p) {
  Row r{{"nd", s("120211000")}, {"nk", s("140110000")}, {"sumst", d(p.sum)}, {"dv", day(p.dv)},
        {"nrs", s(p.nrs)},       {"nomb", s("001")},      {"pri", s(p.pri)},   {"chet", s(p.chet)},
        {"nbank", s("044")},     {"nd0", s("15")},        {"ist1", s("")}};
  // With `credit` the code goes to `rasdd1`, without it to `rasdd`. `both` fills the two fields,
  // whatever `credit` says, which makes one posting a receipt and a disposal at once.
  if (p.credit || p.both) r["rasdd1"] = s(p.code);
  if (!p.credit || p.both) r["rasdd"] = s(p.code);
  return r;
}

struct Nev : test::PageFixture {
  Nev() : test::PageFixture("1", "12") {
    open();
    page2();
    // The mask has 17 digit places, three fewer than `kCode`. The statements below show the code
    // with its first three digits in front: "182 1 17 01050 05 0000 180".
    shell::ff_rasdd = QStringLiteral("9 99 99999 99 9999 999");
    // Three counterparties are known. The one with "-" in `korg1`, 40303, is the one whose
    // postings the tests expect to be left out.
    writeTable(db.file("bsporg1.dbf"),
               {DbfField::C("nrs", 20), DbfField::C("nomb", 3), DbfField::C("korg", 40), DbfField::C("korg1", 40),
                DbfField::C("inn", 12), DbfField::C("kpp", 9), DbfField::C("okato", 11)},
               {{{"nrs", s("40101")}, {"nomb", s("001")}, {"korg", s("Плательщик")}, {"inn", s("7123")}, {"okato", s("701")}},
                {{"nrs", s("40202")}, {"nomb", s("001")}, {"korg", s("Второй")}},
                {{"nrs", s("40303")}, {"nomb", s("001")}, {"korg", s("Суд")}, {"korg1", s("-")}}});
    // One of the three accounts has a zero balance, so seeding can be seen to skip it: 500.00 and
    // 20.50 remain, 520.50 in total.
    writeTable(db.file("bchet.dbf"), {DbfField::C("chet", 20), DbfField::C("nomb", 3), DbfField::N("ost_nv", 16, 2)},
               {{{"chet", s("40204810")}, {"nomb", s("044")}, {"ost_nv", d("500.00")}},
                {{"chet", s("40204999")}, {"nomb", s("044")}, {"ost_nv", d("0")}},
                {{"chet", s("40204777")}, {"nomb", s("045")}, {"ost_nv", d("20.50")}}});
    zzzzzzznk = QStringLiteral("000 117 01050 05 0000 180");
    m2 = QStringLiteral("03");
    // The period lives in shared variables that the statements read. Tests that need another
    // period set these again before pressing a button.
    ndr = QDate(2024, 1, 1);
    kdr = QDate(2024, 12, 31);
  }
  // Writes the whole posting table, so a second call in a test replaces the first set, and an
  // empty list leaves a table with no postings.
  void postings(const std::vector<P>& ps) {
    std::vector<Row> rows;
    for (const P& p : ps) rows.push_back(post(p));
    writeTable(db.file("td01.dbf"), statement::td01Fields(), rows);
  }
  QString nev00() const { return db.file("ispol/nev00.dbf"); }
  void balances(const std::vector<std::vector<const char*>>& rows) {  // chet, nomb, god, kod, ost_nv
    std::vector<Row> out;
    // The total row is not added here; the caller passes "ИТОГО" itself and may give it a wrong
    // sum on purpose, to see it recalculated.
    for (const auto& r : rows)
      out.push_back({{"chet", s(r[0])}, {"nomb", s(r[1])}, {"god", s(r[2])}, {"kod", s(r[3])}, {"ost_nv", d(r[4])}});
    writeTable(nev00(), orders::nev00Fields(), out);
  }
  void periodOption(int option) {
    // Option 1 takes the month in `m2`; option 2 takes the days from `ndr` to `kdr`.
    p->optiongroup1->setValue(option);
  }
  test::Rows work(const char* name) const { return test::Rows(station.file(name)); }
};

// Rows of a work table as "korg|sumpr|sumra|saldo" (the journal) and the like.
QStringList journalRows(const test::Rows& r) {
  // The fifth part tells the kinds of row apart: 0 or 1 for the opening balance, 2 for a posting,
  // 3 for "ИТОГО" and 4 for "САЛЬДО".
  QStringList out;
  for (size_t i = 0; i < r.size(); ++i)
    out << r.text(i, "korg") + "|" + r.number(i, "sumpr").toString() + "|" + r.number(i, "sumra").toString() + "|" +
               r.number(i, "saldo").toString() + "|" + r.text(i, "pr44");
  return out;
}

TEST(Unidentified, EmptyCodeRefusesAndATypedCodeLosesItsBlanks) {
  Nev f;
  // A balances file with just a total is enough for the journal to run. Without any file it stops
  // with another message, and the second half of this test would fail.
  f.balances({{"ИТОГО", "", "", "", "0"}});
  for (bool (*press)() : {nev::journal, nev::statement0511015, nev::statement19, nev::carryStatement}) {
    // Blanks alone count as no code. The value is set again in each round, because a press may
    // rewrite the variable.
    zzzzzzznk = QStringLiteral("   ");
    f.ui.clear();
    EXPECT_FALSE(press());
    ASSERT_EQ(f.ui.questions().size(), 1u);
    EXPECT_EQ(f.ui.questions()[0].text, "Введите код доходов невыясненных поступлений");
    EXPECT_EQ(f.ui.questions()[0].title, "Возврат");
  }
  // "000" takes every administrator, "182" only revenue codes beginning with 182.
  f.postings({{"100.00", "20240310"}, {"7.00", "20240311", "40101", "", true, "10011701050050000180"}});
  struct Case {
    const char* typed;
    const char* receipts;
  } cases[] = {{"000 117 01050 05 0000 180", "107.00"}, {"182 117 0105005 0000180", "100.00"}};
  for (const Case& c : cases) {
    zzzzzzznk = QString::fromUtf8(c.typed);
    // The field and the variable both get the typed form, and after the press both must hold it
    // without blanks.
    f.p->text2->setText(zzzzzzznk.get());
    ASSERT_TRUE(nev::journal());
    EXPECT_EQ(f.p->text2->text(), noBlanks(QString::fromUtf8(c.typed)));
    EXPECT_EQ(zzzzzzznk.get(), noBlanks(QString::fromUtf8(c.typed)));
    const test::Rows r = f.work("q26.dbf");
    // The last row is "САЛЬДО", so the total is the one before it. Under "000" it is 100.00 + 7.00
    // = 107.00; under "182" the 7.00 drops out, as its code begins with 100.
    EXPECT_EQ(r.number(r.size() - 2, "sumpr").toString(), c.receipts) << c.typed;
  }
}

TEST(Unidentified, BalancesOnFirstJanuarySeededTotalledAndHeld) {
  Nev f;
  ASSERT_TRUE(nev::balances());
  // Seeded from bchet's non-zero rows, with the total; the layout as an outside reader sees it.
  const auto py = orve::test::runPython(
      "import sys, dbfread\n"
      "t = dbfread.DBF(sys.argv[1], encoding='cp1251')\n"
      "print(';'.join('%s %s %d %d' % (f.name, f.type, f.length, f.decimal_count) for f in t.fields))\n"
      "for r in t: print('%s|%s|%s|%s|%.2f' % (r['CHET'].strip(), r['NOMB'].strip(), r['GOD'].strip(), r['KOD'].strip(), r['OST_NV']))\n",
      {f.nev00()});
  ASSERT_EQ(py.exitCode, 0) << py.err.toStdString();
  EXPECT_EQ(py.out.trimmed().split('\n'),
            (QStringList{"CHET C 20 0;NOMB C 3 0;GOD C 5 0;KOD C 30 0;OST_NV N 16 2", "40204810|044|||500.00",
                         "40204777|045|||20.50", "ИТОГО||||520.50"}));
  // Edited rows are totalled at the next press; a file of an older layout is seeded anew.
  f.balances({{"40204810", "044", "2022 ", "182 1 17 01050 05 0000 180", "300.00"},
              {"40204810", "044", "2023 ", "182 1 17 01050 05 0000 180", "150.00"},
              {"ИТОГО", "", "", "", "999.00"}});
  // The total is worked out from the account rows, leaving the old total row out: 300.00 + 150.00
  // = 450.00 takes the place of 999.00.
  ASSERT_TRUE(nev::balances());
  {
    test::Rows r(f.nev00());
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r.text(2, "chet"), "ИТОГО");
    EXPECT_EQ(r.number(2, "ost_nv").toString(), "450.00");
  }
  // This layout has `schet` where the present one has `chet`. The file is then rebuilt from bchet:
  // two non-zero accounts and the total make three rows.
  writeTable(f.nev00(), {DbfField::C("schet", 20), DbfField::N("ost_nv", 16, 2)}, {{{"schet", s("x")}, {"ost_nv", d("1")}}});
  ASSERT_TRUE(nev::balances());
  EXPECT_EQ(test::Rows(f.nev00()).size(), 3u);
  // Held by another workstation: refused, the file as it was.
  const QByteArray before = orve::test::readFile(f.nev00());
  f.ui.clear();
  {
    // `release()` gives up the pointer without destroying the table, so it stays open after the
    // lambda returns and is still held when `balances` tries to write.
    orve::test::HeldElsewhere holder([&] { DbfTable::open(f.nev00(), OpenMode::Shared).release(); });
    EXPECT_FALSE(nev::balances());
  }
  EXPECT_EQ(f.ui.texts(), QStringList{"Файл занят. Повторите попытку."});
  EXPECT_EQ(orve::test::readFile(f.nev00()), before);
  // The observer only views.
  shell::grparol = shell::roles::observer();
  EXPECT_TRUE(nev::balances());
  EXPECT_EQ(orve::test::readFile(f.nev00()), before);
  // The role is a global, so it is put back; otherwise later tests in this process would run as
  // the observer.
  shell::grparol = QString();
}

TEST(Unidentified, JournalMatchesReceiptsWithLaterRefunds) {
  Nev f;
  f.ui.clear();
  // The fixture writes no balances file, so the journal refuses until the balances have been split
  // by year.
  EXPECT_FALSE(nev::journal());
  ASSERT_EQ(f.ui.questions().size(), 1u);
  EXPECT_EQ(f.ui.questions()[0].text,
            "Распишите сумму невыясненныx поступлений по годам в кнопке \"Невыясненные поступления на 1.01.\"");
  EXPECT_EQ(f.ui.questions()[0].title, "");
  f.balances({{"40204810", "044", "2023 ", kCode, "40.00"}, {"ИТОГО", "", "", "", "40.00"}});
  f.postings({{"100.00", "20240310"},
              {"100.00", "20240312"},
              {"-100.00", "20240315"},
              {"-100.00", "20240320"},
              {"30.00", "20240305", "40202"},         // refunded on the same day: no match
              {"-30.00", "20240305", "40202"},
              {"5.00", "20240306", "40202", "", true, kCode, true},  // both sides: receipt and disposal
              {"9.00", "20240307", "40303"},          // justice: out
              {"9.00", "20240307", "49999"}});        // unknown counterparty: out
  ASSERT_TRUE(nev::journal());
  {
    // No movement precedes March, so the opening balance is the 40.00 from the file. Receipts are
    // 100 + 100 + 30 + 5 = 235.00, disposals are the same, and the closing balance is 40.00 again.
    // The two 9.00 postings would show in the receipts if they were not left out. The same-day
    // pair of 30.00 stays as two rows, since a refund must be later than its receipt to match.
    const test::Rows r = f.work("q26.dbf");
    EXPECT_EQ(journalRows(r), (QStringList{"ВХОДЯЩИЙ ОСТАТОК|0.00|0.00|40.00|1",
                                           "Плательщик|100.00|100.00|0.00|2", "Плательщик|100.00|100.00|0.00|2",
                                           "Второй|0.00|30.00|-30.00|2", "Второй|0.00|5.00|-5.00|2",
                                           "Второй|30.00|0.00|30.00|2", "Второй|5.00|0.00|5.00|2",
                                           "ИТОГО|235.00|235.00|40.00|3", "САЛЬДО|0.00|0.00|0.00|4"}));
    // Equal sums are paired in date order: the receipt of 10 March takes the refund of the 15th,
    // and that of 12 March the one of the 20th.
    EXPECT_EQ(r[1].get("dv").date(), QDate(2024, 3, 10));
    EXPECT_EQ(r[1].get("dv1").date(), QDate(2024, 3, 15));
    EXPECT_EQ(r[2].get("dv").date(), QDate(2024, 3, 12));
    EXPECT_EQ(r[2].get("dv1").date(), QDate(2024, 3, 20));
  }
  // With the note: trailing blanks do not matter, another note does.
  f.p->check(QStringLiteral("Check7"))->setChecked(true);
  f.postings({{"100.00", "20240310", "40101", "2023 возврат"}, {"-100.00", "20240315", "40101", "2023 возврат   "},
              {"50.00", "20240310", "40101", "A"}, {"-50.00", "20240316", "40101", "B"}});
  ASSERT_TRUE(nev::journal());
  // Skips the opening row. The 50.00 pair has equal sums and fitting dates, so the differing notes
  // "A" and "B" are what keeps it apart.
  EXPECT_EQ(journalRows(f.work("q26.dbf")).mid(1, 3),
            (QStringList{"Плательщик|100.00|100.00|0.00|2", "Плательщик|50.00|0.00|50.00|2", "Плательщик|0.00|50.00|-50.00|2"}));
}

TEST(Unidentified, JournalBalancesByMonthAndPeriodAndChosenAccounts) {
  Nev f;
  f.balances({{"40204810", "044", "2023 ", kCode, "40.00"}, {"ИТОГО", "", "", "", "40.00"}});
  std::vector<P> ps{{"10.00", "20240115"}, {"-3.00", "20240220"}, {"7.00", "20240310"}, {"1.00", "20240402"}};
  f.postings(ps);
  // For option 1 the dates are left invalid, and the loop then does not touch `ndr` and `kdr`.
  // Take March: the year opens with 40.00, January adds 10.00 and February takes 3.00, so the
  // opening row shows 47.00; the receipt of 7.00 closes it at 54.00. A period starting on 1
  // January opens with "ОСТАТОК НА НАЧАЛО ГОДА" and no earlier movement. "САЛЬДО" is receipts less
  // disposals within the period, without the opening balance.
  struct Case {
    int option;
    const char* m2;
    QDate from, to;
    QStringList expect;
  } cases[] = {
      {1, "03", {}, {}, {"ВХОДЯЩИЙ ОСТАТОК|10.00|3.00|47.00|1", "Плательщик|7.00|0.00|7.00|2", "ИТОГО|7.00|0.00|54.00|3", "САЛЬДО|7.00|0.00|0.00|4"}},
      {1, "01", {}, {}, {"ОСТАТОК НА НАЧАЛО ГОДА|0.00|0.00|40.00|0", "Плательщик|10.00|0.00|10.00|2", "ИТОГО|10.00|0.00|50.00|3", "САЛЬДО|10.00|0.00|0.00|4"}},
      {2, "03", QDate(2024, 4, 1), QDate(2024, 4, 30), {"ВХОДЯЩИЙ ОСТАТОК|17.00|3.00|54.00|1", "Плательщик|1.00|0.00|1.00|2", "ИТОГО|1.00|0.00|55.00|3", "САЛЬДО|1.00|0.00|0.00|4"}},
      {2, "03", QDate(2024, 1, 1), QDate(2024, 2, 29), {"ОСТАТОК НА НАЧАЛО ГОДА|0.00|0.00|40.00|0", "Плательщик|0.00|3.00|-3.00|2", "Плательщик|10.00|0.00|10.00|2", "ИТОГО|10.00|3.00|47.00|3", "САЛЬДО|7.00|0.00|0.00|4"}},
  };
  for (const Case& c : cases) {
    f.periodOption(c.option);
    m2 = QString::fromLatin1(c.m2);
    if (c.from.isValid()) {
      ndr = c.from;
      kdr = c.to;
    }
    ASSERT_TRUE(nev::journal());
    EXPECT_EQ(journalRows(f.work("q26.dbf")), c.expect) << c.option << c.m2;
  }
  // Two accounts chosen: postings on either count, others not.
  ps[2].chet = "x";
  std::vector<Row> rows;
  for (const P& p : ps) rows.push_back(post(p));
  // The first row matches a chosen account through `nd`, the second through `nk`. The third has an
  // account outside the list and the fourth keeps the defaults, so both drop out, leaving 10.00
  // received and 3.00 disposed of.
  rows[0]["nd"] = s("120299000");
  rows[1]["nk"] = s("140177000");
  rows[2]["nd"] = s("120255000");
  writeTable(f.db.file("td01.dbf"), statement::td01Fields(), rows);
  mychet = QStringLiteral("120299000, 140177000");
  f.periodOption(2);
  ndr = QDate(2024, 1, 1);
  kdr = QDate(2024, 12, 31);
  ASSERT_TRUE(nev::journal());
  const test::Rows r = f.work("q26.dbf");
  EXPECT_EQ(r.number(r.size() - 2, "sumpr").toString(), "10.00");
  EXPECT_EQ(r.number(r.size() - 2, "sumra").toString(), "3.00");
}

TEST(Unidentified, GeneratedPostingsAddUpInJournalAndStatement) {
  Nev f;
  f.balances({{"40204810", "044", "2023 ", kCode, "123.45"}, {"ИТОГО", "", "", "", "123.45"}});
  struct G {
    long long kop;
    QDate dv;
    bool credit;
    // Held as strings, because `P` keeps bare pointers and needs text that outlives it.
    std::string sum, date;
  };
  std::vector<G> gs;
  for (int i = 0; i < 80; ++i) {
    // A fixed formula, so every run uses the same data. The values lie between -20000 and 29999
    // hundredths: entry 1 gives 7919 - 20000 = -12081, which is -120.81. Months run from January
    // to April and days stop at 28, so each date is valid.
    const long long k = (i * 7919) % 50000 - 20000;  // some negative
    G g{k, QDate(2024, 1 + i % 4, 1 + (i * 13) % 28), i % 5 != 0, {}, {}};
    g.sum = Decimal::fromInt(k, 2).toString().toStdString();
    g.date = g.dv.toString("yyyyMMdd").toStdString();
    gs.push_back(g);
  }
  // Built after `gs` is complete: a vector that still grows may move its strings, and the pointers
  // taken here would no longer be valid.
  std::vector<P> ps;
  // The pointer difference is the entry's index; each third entry goes to 40202, the others to
  // 40101.
  for (const G& g : gs) ps.push_back({g.sum.c_str(), g.date.c_str(), ((&g - gs.data()) % 3) ? "40101" : "40202", "", g.credit});
  f.postings(ps);
  // Works out the expected sums in whole hundredths, independently of the journal. The code on the
  // credit side adds to the balance and on the debit side takes from it, with the posting's own
  // sign kept.
  auto sum = [&](const std::function<bool(const G&)>& in) {
    long long s = 0;
    for (const G& g : gs)
      if (in(g)) s += g.credit ? g.kop : -g.kop;
    return s;
  };
  // The closing balance of either option: B0 and the movement from 1 January to the period's end.
  kdr = QDate(2024, 3, 31);
  ndr = QDate(2024, 2, 1);
  // 12345 is the opening 123.45 in hundredths. Both options end in March, so they must close
  // alike: what came before 1 February moves into the opening balance of option 2 and is not lost.
  const long long toMarch = 12345 + sum([](const G& g) { return g.dv.month() <= 3; });
  for (int option : {1, 2}) {
    f.periodOption(option);
    ASSERT_TRUE(nev::journal());
    const test::Rows r = f.work("q26.dbf");
    EXPECT_EQ(r.number(r.size() - 2, "saldo"), Decimal::fromInt(toMarch, 2)) << option;
  }
  // Statement 0511015 for March, `kdr` on a day of postings.
  f.periodOption(1);
  // Entry 2 falls on 27 March 2024, and so do entries 30 and 58, so the row for the day has
  // something to add up.
  kdr = gs[2].dv;
  ASSERT_TRUE(nev::statement0511015());
  const test::Rows q = f.work("q27.dbf");
  ASSERT_GE(q.size(), 3u);
  int positive = 0, marked = 0;
  // The last three rows are totals. Writing `i + 3 < size` avoids an unsigned subtraction that
  // would wrap round on a shorter table.
  for (size_t i = 0; i + 3 < q.size(); ++i) {
    positive += q.number(i, "sumst").sign() > 0;
    marked += q.text(i, "pr") == "*";
  }
  EXPECT_EQ(q.text(q.size() - 3, "korg"), "ВСЕГО с начала года");
  EXPECT_EQ(q.number(q.size() - 3, "sumst"), Decimal::fromInt(sum([&](const G& g) { return g.dv <= kdr.get(); }), 2));
  EXPECT_EQ(q.text(q.size() - 2, "korg"), "в том числе за день");
  EXPECT_EQ(q.number(q.size() - 2, "sumst"), Decimal::fromInt(sum([&](const G& g) { return g.dv == kdr.get(); }), 2));
  EXPECT_EQ(q.text(q.size() - 1, "korg"), "Колич.невыясненных док.");
  // The count is the positive rows less the marked refunds, so a receipt drops out once its refund
  // has been found.
  EXPECT_EQ(q.number(q.size() - 1, "sumst"), Decimal::fromInt(positive - marked));
  // Makes sure the count was tested on real receipts and did not pass as zero against zero.
  EXPECT_GT(positive, 0);
}

TEST(Unidentified, StatementRowsAccountsMarksTitleAndTemplate) {
  Nev f;
  std::vector<Row> rows{post({"100.00", "20240310"}), post({"-100.00", "20240315"}), post({"-100.00", "20240311", "40202"})};
  // When `ist1` is filled, its first 17 characters stand in `kodk` before the account. The rows
  // with a blank `ist1` show the first 17 characters of their own code there.
  rows[0]["ist1"] = s("1234567890123456789012");
  writeTable(f.db.file("td01.dbf"), statement::td01Fields(), rows);
  ASSERT_TRUE(nev::statement0511015());
  const test::Rows q = f.work("q27.dbf");
  // Three postings and three total rows. The postings come by date, which puts the refund of 11
  // March, listed last above, in the middle.
  ASSERT_EQ(q.size(), 6u);
  EXPECT_EQ(q[0].get("kodk").text().trimmed(), "12345678901234567 140110000");
  EXPECT_EQ(q[1].get("kodk").text().trimmed(), "18211701050050000 140110000");
  EXPECT_EQ(q[0].get("kodd").text().trimmed(), "120211000");
  EXPECT_EQ(q.text(0, "inn"), "7123");
  EXPECT_EQ(q.text(0, "okato"), "701");
  // The refund of the other counterparty is not marked; the later one of the same is, and stays.
  EXPECT_EQ(q.text(1, "korg") + q.text(1, "pr"), "Второй");
  EXPECT_EQ(q.text(2, "korg") + q.text(2, "pr"), "Плательщик*");
  // One receipt less one marked refund leaves no unidentified document.
  EXPECT_EQ(q.number(5, "sumst").toString(), "0.00");
  // `m2` is "03" here, yet the title names December, the month in which `kdr` lies.
  EXPECT_EQ(shell::zag.get() + zag1.get() + journalContext().unit,
            "Ведомость учета невыясненных поступлений  за декабрь 2024 г. (В руб.)");
  // The form 0511015 filled by the print button reads back.
  orve::test::TempDir program;
  // The templates are written under the folder that `dfoxus1` names, so both must be in place
  // before the print button is pressed. The path needs its closing slash.
  shell::dfoxus1 = program.path() + QStringLiteral("/");
  output::writeTemplates(program.file("OT_EXL"));
  output::bcprintbutton();
  const QStringList books = QDir(f.station.path()).entryList({QStringLiteral("*.xlsx")}, QDir::Files);
  ASSERT_EQ(books.size(), 1) << f.ui.texts().join('|').toStdString();
  const orve::test::ProcessResult res = orve::test::runPython(QStringLiteral(R"(
import sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]
cells = [str(c.value) for row in ws.iter_rows() for c in row if c.value is not None]
print(any("0511015" in c for c in cells), "ВСЕГО с начала года" in cells, "Плательщик" in cells, "Колич.невыясненных док." in cells)
)"), {f.station.file(books[0])});
  ASSERT_EQ(res.exitCode, 0) << res.err.toStdString();
  EXPECT_EQ(res.out.trimmed(), "True True True True");
}

// Account 19 over one set of postings: the note's year and code, the current year left out of
// the statement but carried over, receipts only in the carry-over, the saved `nevtek.dbf`, and
// the card of every row adding up to the row.
struct Account19 : Nev {
  Account19() {
    balances({{"40204810", "044", "2022 ", "182 1 17 01050 05 0000 180", "300.00"},
              {"40204810", "044", "2023 ", kCode, "150.00"},
              {"40204777", "045", "", "", "20.00"},
              {"ИТОГО", "", "", "", "470.00"}});
    // The notes cover a year with a code, a code alone, the current year, an empty note, and a
    // code spaced differently from the balances file, which must still land on the same row. The
    // -2.00 is on 40204999, an account with no opening balance, so in the carry-over it gets a row
    // of its own.
    postings({{"-100.00", "20240510", "40101", "2022 18211701050050000180"},
              {"-5.00", "20240511", "40101", "18211701050050000180"},
              {"70.00", "20240512", "40101", "2024 18211701050050000180"},
              {"9.00", "20240513", "40202", "2021 18211701050050000180"},
              {"-3.00", "20240514", "40101", ""},
              {"-2.00", "20240515", "40101", "2023 182 117 01050 05 0000 180", true, kCode, false, "40204999"},
              {"-50.00", "20240515", "40303", "2022 18211701050050000180"}});  // justice: out
  }
};

// `carry` puts the account in front, as the carry-over has separate rows by account while the
// statement of account 19 is checked by year and code.
QStringList statementRows(const test::Rows& r, bool carry) {
  QStringList out;
  for (size_t i = 0; i < r.size(); ++i)
    out << (carry ? r.text(i, "chet") + "|" : QString()) + r.text(i, "god") + "|" + r.text(i, "kod") + "|" +
               r.number(i, "ost0").toString() + "|" + r.number(i, "sumpri").toString() + "|" +
               r.number(i, "sumras").toString() + "|" + r.number(i, "ost1").toString();
  return out;
}

// The card's "ИТОГО" of `column` on each row of the statement open now equals the row's cell.
void cardsAddUp(const Nev& f, const char* column, const char* field) {
  // Run the statement first: this reads the q11.dbf it left and passes the current journal context
  // on to the card. `q25.dbf` is opened anew inside the loop, because each card rewrites it.
  const test::Rows q11 = f.work("q11.dbf");
  for (size_t i = 0; i < q11.size(); ++i) {
    CardContext ctx;
    ctx.journal = &journalContext();
    ctx.row = q11[i];
    ctx.column = QString::fromLatin1(column);
    CardRun run;
    ASSERT_TRUE(nev::cardRows(ctx, run));
    const test::Rows q25 = f.work("q25.dbf");
    ASSERT_EQ(q25.text(q25.size() - 1, "chet"), "ИТОГО");
    EXPECT_EQ(q25.number(q25.size() - 1, field), q11.number(i, field)) << column << " row " << i;
  }
}

TEST(Unidentified, StatementOfAccount19AndItsSavedCopy) {
  Account19 f;
  ASSERT_TRUE(nev::statement19());
  // Disposals are 100.00 + 5.00 + 2.00 = 107.00, and 470.00 - 107.00 = 363.00 is left. The 3.00
  // with an empty note stays out, and so do the receipts of 70.00 and 9.00.
  EXPECT_EQ(statementRows(f.work("q11.dbf"), false),
            (QStringList{"||20.00|0.00|0.00|20.00", "|182 1 17 01050 05 0000 180|0.00|0.00|5.00|-5.00",
                         "2022|182 1 17 01050 05 0000 180|300.00|0.00|100.00|200.00",
                         "2023|182 1 17 01050 05 0000 180|150.00|0.00|2.00|148.00", "ИТОГО||470.00|0.00|107.00|363.00"}));
  EXPECT_EQ(shell::zag.get() + zag1.get() + journalContext().unit,
            "Ведомость по забалансовому счету 19  за период с 01/01/2024 по 31/12/2024. (В руб.)");
  EXPECT_EQ(nev::readNote19("2022 18211701050050000180").god, "2022");
  // A code without a year is still a valid note, with `god` left empty; a plain word such as
  // "возврат" yields no code.
  EXPECT_EQ(nev::readNote19("18211701050050000180").god, "");
  EXPECT_EQ(nev::readNote19("возврат").kod, "");
  // The saved copy as the export reads it.
  const auto py = orve::test::runPython(
      "import sys, dbfread\n"
      "t = dbfread.DBF(sys.argv[1], encoding='cp1251')\n"
      "print(';'.join('%s %s %d %d' % (f.name, f.type, f.length, f.decimal_count) for f in t.fields))\n"
      "for r in t: print('%s|%s|%.2f|%.2f' % (r['GOD'].strip(), r['KOD'].strip(), r['OST0'], r['SUMRAS']))\n",
      {f.db.file("ispol/nevtek.dbf")});
  ASSERT_EQ(py.exitCode, 0) << py.err.toStdString();
  const QStringList lines = py.out.trimmed().split('\n');
  ASSERT_EQ(lines.size(), 6);
  EXPECT_EQ(lines[0], "GOD C 5 0;KOD C 30 0;OST0 N 16 2;SUMPRI N 16 2;SUMRAS N 16 2;OST1 N 16 2");
  EXPECT_EQ(lines[3], "2022|182 1 17 01050 05 0000 180|300.00|100.00");
  EXPECT_EQ(lines[5], "ИТОГО||470.00|107.00");
  // The card of every row, blank-year and total rows included; a column of no card refuses.
  cardsAddUp(f, "SUMRAS", "sumras");
  {
    const test::Rows q11 = f.work("q11.dbf");
    CardContext ctx{&journalContext(), q11[2], 2, QStringLiteral("SUMRAS")};
    CardRun run;
    ASSERT_TRUE(nev::cardRows(ctx, run));
    EXPECT_EQ(run.title, "Выписка по выбытиям невыясненныx поступлений за 2022 г. по коду БК 18211701050050000180");
    ctx.row = q11[4];
    ASSERT_TRUE(nev::cardRows(ctx, run));
    EXPECT_EQ(run.title, "Выписка по выбытиям невыясненныx поступлений ВСЕГО");
    f.ui.clear();
    // The opening balance has no postings behind it to list, so this column gets a message instead
    // of a card.
    ctx.column = QStringLiteral("OST0");
    EXPECT_FALSE(nev::cardRows(ctx, run));
    EXPECT_EQ(f.ui.texts(), QStringList{"Выборка производится по поступлениям и (или) выбытиям невыясненныx поступлений"});
  }
  // Held by another workstation: the message and the old copy.
  const QByteArray before = orve::test::readFile(f.db.file("ispol/nevtek.dbf"));
  // With no postings the statement has new figures, so a save that went through would change the
  // file. The statement itself still succeeds while its saved copy is held.
  f.postings({});
  f.ui.clear();
  {
    orve::test::HeldElsewhere holder([&] { DbfTable::open(f.db.file("ispol/nevtek.dbf"), OpenMode::Shared).release(); });
    EXPECT_TRUE(nev::statement19());
  }
  EXPECT_EQ(f.ui.texts(), QStringList{"Файл занят. Повторите попытку."});
  EXPECT_EQ(orve::test::readFile(f.db.file("ispol/nevtek.dbf")), before);
}

TEST(Unidentified, CarryOverStatementItsCardsAndTheNextYearsBalances) {
  Account19 f;
  ASSERT_TRUE(nev::carryStatement());
  const QStringList rows = statementRows(f.work("q11.dbf"), true);
  EXPECT_TRUE(rows.contains("40204810|2024|182 1 17 01050 05 0000 180|0.00|70.00|0.00|70.00")) << rows.join('\n').toStdString();
  EXPECT_TRUE(rows.contains("40204810|2021|182 1 17 01050 05 0000 180|0.00|9.00|0.00|9.00"));
  EXPECT_TRUE(rows.contains("40204810|2022|182 1 17 01050 05 0000 180|300.00|0.00|100.00|200.00"));
  EXPECT_TRUE(rows.contains("40204999|2023|182 1 17 01050 05 0000 180|0.00|0.00|2.00|-2.00"));
  // Receipts are 70.00 + 9.00 = 79.00. Disposals are the 107.00 of account 19 and the 3.00 with an
  // empty note, 110.00 in all. That closes at 470.00 + 79.00 - 110.00 = 439.00.
  EXPECT_EQ(rows.last(), "ИТОГО|||470.00|79.00|110.00|439.00");
  cardsAddUp(f, "SUMRAS", "sumras");
  cardsAddUp(f, "SUMPRI", "sumpri");

  // The carry-over: refused without next year's folder and with a folder that holds no year.
  const auto q48 = orders::carryOver(orders::readStatement19(f.station.file("q11.dbf")));
  const QByteArray own = orve::test::readFile(f.nev00());
  // Maps the program's drive paths to the test's folder, so "C:\F2025\" is looked for under the
  // temporary database.
  paths::setInstallRoot(f.db.path());
  // The first path leads to a next-year folder that does not exist yet. The second holds no year,
  // so the name comes back empty and is not resolved. Both must end in the same message and leave
  // this year's balances alone.
  for (const QString puth : {"C:\\F2024\\", "C:\\BASE\\"}) {
    f.ui.clear();
    const QString next = orders::nextYearFolder(puth, "2024");
    EXPECT_FALSE(orders::storeCarryOver(next, next.isEmpty() ? QString() : paths::resolve(next), q48));
    EXPECT_EQ(f.ui.texts(), QStringList{"Выполните создание базы данныx на следующий год и повторите операцию"});
    EXPECT_EQ(orve::test::readFile(f.nev00()), own);
  }
  QDir(f.db.path()).mkpath("F2025");
  const QString next = orders::nextYearFolder("C:\\F2024\\", "2024");
  const bool stored = orders::storeCarryOver(next, paths::resolve(next), q48);
  // The root is reset before the assertion, since a failed ASSERT returns at once and would leave
  // the changed root to later tests.
  paths::setInstallRoot(QString());
  ASSERT_TRUE(stored);
  const test::Rows n(f.db.file("F2025/ispol/nev00.dbf"));
  EXPECT_EQ(n.text(n.size() - 1, "chet"), "ИТОГО");
  // Next year opens with exactly what this year closed with, the 439.00 of the carry-over
  // statement.
  EXPECT_EQ(n.number(n.size() - 1, "ost_nv").toString(), "439.00");
  for (size_t i = 0; i < n.size(); ++i) EXPECT_FALSE(n.number(i, "ost_nv").isZero());
}

// The report forms of the journal, the statements and the cards print the tables they are given.
TEST(Unidentified, ReportFormsPrintTheirTables) {
  Account19 f;
  auto print = [&](const char* form, const char* table) {
    // A failed ASSERT in here leaves only the lambda; the test goes on with the next form.
    const QString path = report::findForm(QStringLiteral(ORVE_JOURNALS_FORMS), QString::fromLatin1(form));
    ASSERT_FALSE(path.isEmpty()) << form;
    const report::ReportForm rf = report::loadForm(path);
    auto t = DbfTable::open(f.station.file(table));
    // A column bound to a name that the table lacks would print nothing useful, so each one is
    // looked up before printing.
    for (const report::Column& c : rf.columns) EXPECT_GE(t->fieldIndex(c.value), 0) << form << " " << c.value.toStdString();
    report::RenderOptions opt;
    opt.vars[QStringLiteral("zag")] = QStringLiteral("Заголовок");
    opt.vars[QStringLiteral("zag1")] = QStringLiteral(" за март 2024 г. ");
    opt.vars[QStringLiteral("zagsw")] = QStringLiteral("Выписка");
    const report::PrintResult r = report::printToPdf(rf, *t, opt, f.station.file(QString::fromLatin1(form) + ".pdf"));
    EXPECT_TRUE(r.printed) << form;
    EXPECT_EQ(r.rows, static_cast<int>(t->recordCount())) << form;
  };
  ASSERT_TRUE(nev::journal());
  print("znevp", "q26.dbf");
  ASSERT_TRUE(nev::statement19());
  print("zhurnal19", "q11.dbf");
  ASSERT_TRUE(nev::carryStatement());
  print("zhurna19", "q11.dbf");
  for (const auto& [column, form] : {std::pair{"SUMRAS", "zhurnal190"}, {"OST1", "zhurnal191"}}) {
    const test::Rows q11 = f.work("q11.dbf");
    // Takes the total row, so the card covers all the rows. The context must be that of the
    // carry-over run above, which is the one that fills this q11.dbf.
    CardContext ctx{&journalContext(), q11[q11.size() - 1], 0, QString::fromLatin1(column)};
    CardRun run;
    ASSERT_TRUE(nev::cardRows(ctx, run));
    EXPECT_EQ(run.rbasa, QString::fromLatin1(form) + ".frx");
    print(form, "q25.dbf");
  }
}

// A save of `nevtek.dbf` killed midway leaves the old copy; the next save writes the file.
TEST(Unidentified, SavingNevtekKilledMidwayKeepsTheOldCopy) {
  Account19 f;
  ASSERT_TRUE(nev::statement19());
  const QString path = f.db.file("ispol/nevtek.dbf");
  const QByteArray before = orve::test::readFile(path);
  {
    // The statement's table is replaced by one of 150000 rows, so that saving takes long enough to
    // be interrupted. The scope closes it before the process forks.
    auto q11 = DbfTable::create(f.station.file("q11.dbf"), nev::nevtekFields());
    for (int i = 0; i < 150000; ++i) {
      DbfRecord r = q11->blank();
      r.set(QStringLiteral("god"), QStringLiteral("2020"));
      r.set(QStringLiteral("ost0"), Decimal::fromInt(i, 2));
      q11->append(r);
    }
  }
  const pid_t child = fork();
  if (child == 0) {
    nev::saveNevtek();
    // `_exit` skips destructors and exit handlers, so a child that gets this far does not remove
    // the temporary folders its parent still uses.
    _exit(0);
  }
  // Needed before `kill`: a failed `fork` returns -1, and `kill` with -1 signals every process it
  // may reach.
  ASSERT_GT(child, 0);
  // Waits for the ".nw$" file, the sign that writing has begun, for up to 2000 pauses of one
  // millisecond.
  for (int i = 0; i < 2000 && !QFile::exists(path + ".nw$"); ++i) QThread::msleep(1);
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  // If the child ended by itself, the save was never interrupted and the comparison below would
  // prove nothing.
  EXPECT_TRUE(WIFSIGNALED(status)) << "the writer ended before it was killed";
  EXPECT_EQ(orve::test::readFile(path), before);
  // Whatever the killed writer left beside the file must not stop the next save, which has to
  // bring over all the rows.
  ASSERT_TRUE(nev::saveNevtek());
  EXPECT_EQ(test::Rows(path).size(), 150000u);
}

}  // namespace
}  // namespace orve::books::journals
