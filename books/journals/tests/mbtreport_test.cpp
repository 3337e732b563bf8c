// Journal 7 and its card over small databases: the classifier check and the malformed codes, the
// code rules, the rows, totals and control sums, a generated journal checked against the sums of
// its postings and against the card of every row, the browse state and the printed workbook.
#include <QApplication>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>
#include <random>

#include "books/journals/card.h"
#include "books/journals/frame.h"
#include "books/journals/mbtreport.h"
#include "books/journals/tests/cards.h"
#include "books/journals/tests/fixture.h"
#include "platform/ui/testing/progresswatch.h"
#include "output/printbtn.h"
#include "output/templates.h"
#include "platform/ui/mainwindow.h"
#include "shell/browsekit.h"
#include "shell/brwtoolbar.h"
#include "shell/decorator.h"

namespace orve::books::journals {
namespace {

using test::d;
using test::Row;
using test::s;
using test::writeTable;

// Codes of 2024: 24 characters before the transfer code proper, which runs from the 25th.
const QString kHead = QStringLiteral("905 2 02 25497 05 0000 1");
QString code44(const char* tail) { return kHead + QString::fromLatin1(tail); }
// The same code as a posting carries it: one doubled blank, 45 characters.
QString code45(const char* tail) { return QStringLiteral("905 2 02  25497 05 0000 1") + QString::fromLatin1(tail); }
const char* const kRevenue = "90520225497050000150";   // "202" and "15" where the rows want them
const char* const kRevenue2 = "90620225497050000150";  // another administrator

enum Side { refund, receipt, spending, restoration };

Row side(Side k, const QString& code, const char* sum, const char* dv = "20240310", const char* revenue = kRevenue) {
  Row r{{"nd", s("140110000")}, {"nk", s("120211000")}, {"sumst", d(sum)}, {"dv", test::day(dv)},
        {"nrs", s("40101")},    {"nomb", s("001")},      {"chet", s("40204")}, {"nbank", s("001")}};
  const char* codes[] = {"dkd", "dkd1", "dkdr", "dkdr1"};
  const char* revenues[] = {"rasdd", "rasdd1", "rasddr", "rasddr1"};
  r[QString::fromLatin1(codes[k])] = code;
  r[QString::fromLatin1(revenues[k])] = s(revenue);
  const QString sfx = k == restoration ? QStringLiteral("1") : QString();
  if (k >= spending) {
    r[QStringLiteral("rk") + sfx] = s("905");
    r[QStringLiteral("rasdr") + sfx] = s("0702");
    r[QStringLiteral("cst") + sfx] = s("0220155200");
    r[QStringLiteral("cstv") + sfx] = s("612");
    r[QStringLiteral("st") + sfx] = s("241");
  }
  return r;
}

struct Mbt : test::PageFixture {
  Mbt() : test::PageFixture("1") {
    open();
    page2();
    writeTable(db.file("bsporg1.dbf"),
               {DbfField::C("nrs", 20), DbfField::C("nomb", 3), DbfField::C("korg", 40), DbfField::C("korg1", 40)},
               {{{"nrs", s("40101")}, {"nomb", s("001")}, {"korg", s("Школа")}},
                {{"nrs", s("40202")}, {"nomb", s("001")}, {"korg", s("Суд")}, {"korg1", s("-")}}});
    ndr = QDate(2024, 1, 1);
    kdr = QDate(2024, 3, 31);
    myvfo = QString();
    prub = QStringLiteral("(В руб.)");
  }
  ~Mbt() {
    shell::rub = 1;
    sp2 = 2;
    myvfo = QString();
  }
  void classifier(const std::vector<std::pair<QString, const char*>>& rows) {
    std::vector<Row> r;
    for (const auto& [c, im] : rows) r.push_back({{"dkd", c}, {"im", s(im)}});
    writeTable(db.file("tsp17.dbf"), {DbfField::C("dkd", 50), DbfField::C("im", 254)}, r);
  }
  void postings(const std::vector<Row>& rows) { writeTable(db.file("td01.dbf"), statement::td01Fields(), rows); }
  // The rows of a work table as "field|field|…".
  QStringList lines(const char* table, std::initializer_list<const char*> fields) {
    return test::lines(station.file(table), fields);
  }
  void tick(bool admin) { p->check(QStringLiteral("Check4"))->setChecked(admin); }
};

TEST(Journal7, CodeRules) {
  const struct {
    const char* in;
    const char* out;
  } blanks[] = {{"a  b", "a b"}, {"a   b", "a  b"}, {"a    b", "a  b"}, {"a     b", "a   b"}, {"a b", "a b"}};
  for (const auto& c : blanks) EXPECT_EQ(mbtreport::compressBlanks(s(c.in)), s(c.out)) << c.in;
  const QString c31 = QStringLiteral("905 2 02 25497 05 0000 150 1234"), c41 = c31 + QStringLiteral(" 5678901234");
  EXPECT_TRUE(mbtreport::isTransferCode(c31 + QStringLiteral("  "), 2020));
  EXPECT_FALSE(mbtreport::isTransferCode(c31.left(30), 2020));
  EXPECT_FALSE(mbtreport::isTransferCode(c31, 2021));
  EXPECT_TRUE(mbtreport::isTransferCode(c41, 2021));
  EXPECT_EQ(mbtreport::kodDop(c41 + QStringLiteral("   "), 2020), "4 5678901234");
  EXPECT_EQ(mbtreport::kodDop(c41, 2021), "50 1234 5678901234");
  EXPECT_EQ(mbtreport::revenueRowCode(s(kRevenue), false), "00020225497050000150");
  EXPECT_EQ(mbtreport::revenueRowCode(s(kRevenue), true), kRevenue);
  EXPECT_EQ(mbtreport::expenseRowCode(" 905", "0702", "0220155200", "6121", "2411", false), "000 0702 0220155200 612 241");
}

// The posting set q15 holds each posting's fields as the table writes their values: a number
// stored in another form (leading zeros, blank) is written anew, the codes compressed.
TEST(Journal7, PostingSetAsWritten) {
  Mbt x;
  x.classifier({{code44("50 251 0000000000001"), "Субсидия А"}});
  x.postings({side(receipt, code45("50 251 0000000000001"), "100.00"), side(spending, code45("50 251 0000000000001"), "-5.50")});
  {
    auto t = DbfTable::open(x.db.file("td01.dbf"), OpenMode::Exclusive);
    DbfRecord r = t->read(2);
    r.setBytes(t->fieldIndex(QStringLiteral("n_zap")), "  007");
    t->write(r);
  }
  ASSERT_TRUE(mbtreport::journal7());
  auto q = DbfTable::open(x.station.file("q15.dbf"), OpenMode::ReadOnly);
  ASSERT_EQ(q->recordCount(), 2u);
  const auto bytes = [&](uint32_t recno, const char* f) {
    const DbfField& fl = q->field(q->fieldIndex(QString::fromLatin1(f)));
    return q->read(recno).raw().mid(fl.offset, fl.width);
  };
  EXPECT_EQ(bytes(1, "n_zap"), "    0");
  EXPECT_EQ(bytes(2, "n_zap"), "    7");
  EXPECT_EQ(bytes(2, "sumst"), "           -5.50");
  EXPECT_EQ(bytes(2, "dv"), "20240310");
  EXPECT_EQ(bytes(2, "dd0"), "        ");
  EXPECT_EQ(q->read(1).text(q->fieldIndex(QStringLiteral("dkd1"))).trimmed(), code44("50 251 0000000000001"));
  EXPECT_EQ(q->read(2).text(q->fieldIndex(QStringLiteral("dkdr"))).trimmed(), code44("50 251 0000000000001"));
  EXPECT_EQ(q->read(2).text(q->fieldIndex(QStringLiteral("nd"))).trimmed(), "140110000");
}

TEST(Journal7, NoTransferCodesInTheClassifier) {
  Mbt x;
  x.classifier({{QStringLiteral("905 2 02 25497 05 0000 150"), "Короткий"}});
  x.postings({side(receipt, code45("50 251 0000000000001"), "100.00")});
  EXPECT_FALSE(mbtreport::journal7());
  EXPECT_EQ(x.ui.last().text,
            "В классификаторе \"Дополнительная классификация кодов доходов\" не заполнены коды     целевых средств. "
            "Выполните обновление классификатора.");
  EXPECT_EQ(x.ui.last().title, "Возврат");
  EXPECT_FALSE(QFile::exists(x.station.file("q12.dbf")));
}

// Receipts and their refunds, spending without receipts, the administrator switch, per-code
// totals before their rows, the grand total, the "000" patterns and the codes unknown to the
// classifier.
TEST(Journal7, RowsAndTotals) {
  Mbt x;
  x.classifier({{code44("50 251 0000000000001"), "Субсидия А"},
                {code44("50 251 0000000000002"), "Субсидия Б"},
                {code44("50 251 0000000000003"), "Субсидия В"},
                {QStringLiteral("000 2 02 25497 05 0000 150 251 0000000000004"), "Образец"},
                {s("01.02.003"), "Старый код"}});
  const QString a = code45("50 251 0000000000001"), b = code45("50 251 0000000000002"), c = code45("50 251 0000000000003");
  x.postings({side(receipt, a, "100.00"), side(refund, a, "100.00"), side(spending, b, "50.00"),
              side(receipt, c, "10.00"), side(receipt, c, "20.00", "20240311", kRevenue2),
              side(receipt, QStringLiteral("906 2 02  25497 05 0000 150 251 0000000000004"), "7.00"),
              side(receipt, c, "1000.00", "20240401"),                          // out of the period
              side(receipt, s("01.02.004"), "5.00"), side(refund, s("01.02.003"), "5.00")});
  ASSERT_TRUE(mbtreport::journal7());
  // The classification is the classifier's code less the transfer code proper.
  const QString d1 = kHead, dp = QStringLiteral("000 2 02 25497 05 0000 1");
  EXPECT_EQ(x.lines("q12.dbf", {"kod_dop", "kod_c", "im", "kod", "kodr", "dkd", "sum1", "sum2", "sum3", "proc_"}),
            QStringList({"50 251 0000000000001||ИТОГО по 50 251 0000000000001||||0.00|0.00|0.00|0.00",
                         "50 251 0000000000001||Субсидия А|00020225497050000150||" + d1.trimmed() + "|0.00|0.00|0.00|0.00",
                         "50 251 0000000000002||ИТОГО по 50 251 0000000000002||||0.00|50.00|-50.00|0.00",
                         "50 251 0000000000002||Субсидия Б||000 0702 0220155200 612 241|" + d1.trimmed() + "|0.00|50.00|0.00|0.00",
                         "50 251 0000000000003||ИТОГО по 50 251 0000000000003||||30.00|0.00|30.00|0.00",
                         "50 251 0000000000003||Субсидия В|00020225497050000150||" + d1.trimmed() + "|30.00|0.00|0.00|0.00",
                         "50 251 0000000000004||ИТОГО по 50 251 0000000000004||||7.00|0.00|7.00|0.00",
                         "50 251 0000000000004||Образец|00020225497050000150||" + dp.trimmed() + "|7.00|0.00|0.00|0.00",
                         "ВСЕГО||||||37.00|50.00|-13.00|135.14",
                         "||НЕТ В КЛАССИФИКАТОРЕ ДОП.КЛАССИФИКАЦИИ ДОХОДОВ|||01.02.004|0.00|0.00|0.00|0.00"}));
  // The workbook: no row of zeros, the totals' text in col1, no unknown code.
  EXPECT_EQ(x.lines("q37.dbf", {"col1", "kod_dop", "im", "kod", "sum1", "sum2", "formatline"}),
            QStringList({"ИТОГО по 50 251 0000000000001||||0.00|0.00|1",
                         "ИТОГО по 50 251 0000000000002||||0.00|50.00|1",
                         "|50 251 0000000000002|Субсидия Б||0.00|50.00|0",
                         "ИТОГО по 50 251 0000000000003||||30.00|0.00|1",
                         "|50 251 0000000000003|Субсидия В|00020225497050000150|30.00|0.00|0",
                         "ИТОГО по 50 251 0000000000004||||7.00|0.00|1",
                         "|50 251 0000000000004|Образец|00020225497050000150|7.00|0.00|0", "|ВСЕГО|||37.00|50.00|0"}));

  {
    // Colours: spending without receipts orange, a code unknown to the classifier cyan, totals grey.
    auto q12 = DbfTable::open(x.station.file("q12.dbf"));
    ui::BrowseSpec spec;
    spec.name = QStringLiteral("veddkd3");
    shell::armPalit();
    ui::BrowseWindow w(*q12, spec);
    shell::armBrowse(w);
    w.show();
    for (int i = 0; i < 5 && !w.isOpened(); ++i) QApplication::processEvents();
    EXPECT_EQ(w.model().colourAt(2, 0), QColor(255, 128, 64));
    EXPECT_EQ(w.model().colourAt(4, 0), QColor(216, 208, 200));
    EXPECT_EQ(w.model().colourAt(9, 0), QColor(128, 255, 255));
  }

  // With "с Адм." the two administrators make two rows.
  x.tick(true);
  ASSERT_TRUE(mbtreport::journal7());
  const QStringList l = x.lines("q12.dbf", {"kod", "sum1"});
  EXPECT_TRUE(l.contains("90520225497050000150|10.00")) << l.join(" / ").toStdString();
  EXPECT_TRUE(l.contains("90620225497050000150|20.00")) << l.join(" / ").toStdString();
}

// A posting with one malformed code counts by its well-formed one; the malformed codes are shown
// first in their own browse, then the journal. Control sums: a code with a doubled blank and one
// without leave their totals white; a code the classifier does not know turns "ВСЕГО" cyan; in
// thousands with 3 decimals the sums stay comparable.
// The card over the journal's row `row` (of q12) in the column of `field`, computed without a
// main window; its rows as "korg|kod|kodr|kod_c|sumst|sum00".
QStringList card(Mbt& x, int row, const char* field) {
  auto q12 = DbfTable::open(x.station.file("q12.dbf"));
  ui::BrowseSpec spec;
  spec.name = QStringLiteral("veddkd3");
  ui::BrowseWindow w(*q12, spec);
  shell::armBrowse(w);
  w.setCurrent(row, q12->fieldIndex(QString::fromLatin1(field)));
  mbtreport::f1mbt();
  return x.lines("q29.dbf", {"korg", "kod", "kodr", "kod_c", "sumst", "sum00"});
}

// A posting enters with one well-formed code; then each of its sides counts by its own code: the
// malformed spending code of 44 characters still matches the classifier and gives a row. The
// control sums take the codes that compress to 44 characters: the posting's well-formed ones
// and the malformed one, but not a code of 45 characters without a doubled blank, whose rows
// the totals then show as differing.
TEST(Journal7, MalformedCodesAndControlSums) {
  ui::MainWindow main;
  main.show();
  Mbt x;
  const QString full = kHead + QStringLiteral("50 251 00000000000055");  // 45 characters without a doubled blank
  x.classifier({{code44("50 251 0000000000001"), "Субсидия А"}, {full, "Субсидия Д"}});
  Row both = side(receipt, code45("50 251 0000000000001"), "1500.00");
  both[QStringLiteral("dkdr")] = code44("50 251 0000000000001");  // 44 characters: malformed
  both[QStringLiteral("rasddr")] = s(kRevenue);
  x.postings({both, side(receipt, full, "2500.00"), side(spending, full, "500.00"),
              side(receipt, code45("50 251 0000000000009"), "3000.00")});
  shell::rub = 1000;
  sp2 = 3;
  QStringList titles, spent;
  std::vector<QColor> colours;
  (new shell::bcbrwtoolbar(&main))->dock();  // a journal run before, with its tool bar
  qsizetype barsUnderMalformed = -1;
  QTimer::singleShot(0, [&] {
    auto* b = main.findChild<ui::BrowseWindow*>(QStringLiteral("q09"));
    if (!b) return;
    titles << b->title();
    barsUnderMalformed = main.findChildren<shell::bcbrwtoolbar*>().size();
    QTimer::singleShot(0, [&] {
      shell::Browse* j = shell::browseNamed(QStringLiteral("veddkd3"));
      if (!j) return;
      for (int i = 0; i < 5 && !j->window()->isOpened(); ++i) QApplication::processEvents();
      titles << j->window()->title();
      for (int i = 0; i < j->model().rowCount(); ++i) colours.push_back(j->model().colourAt(i, 0));
      spent = test::f1(j, 2, "sum2", x.station.path(), {"korg", "kod", "kodr", "kod_c", "sumst", "sum00"}).rows;
      j->window()->end(ui::key::Esc);
    });
    b->end(ui::key::Esc);
  });
  ASSERT_TRUE(mbtreport::journal7());
  ASSERT_EQ(titles.size(), 2);
  EXPECT_EQ(titles[0], "Обнаружены некорректные коды доп.классификации. Длина кода должна быть 45 символов. Данные коды не попадут в отчет");
  EXPECT_EQ(barsUnderMalformed, 0);  // a plain browse, no other journal's buttons under it
  EXPECT_EQ(x.lines("q09.dbf", {"sumst", "dkdr"}), QStringList({"1500.00|" + code44("50 251 0000000000001")}));
  EXPECT_EQ(x.lines("q12.dbf", {"kod_dop", "sum1", "sum2", "sumd", "sumr"}),
            QStringList({"50 251 0000000000001|1.500|1.500|1.500|1.500", "50 251 0000000000001|1.500|0.000|0.000|0.000",
                         "50 251 0000000000001|0.000|1.500|0.000|0.000", "50 251 00000000000055|2.500|0.500|0.000|0.000",
                         "50 251 00000000000055|2.500|0.000|0.000|0.000", "50 251 00000000000055|0.000|0.500|0.000|0.000",
                         "ВСЕГО|4.000|2.000|4.500|1.500"}));
  ASSERT_EQ(colours.size(), 7u);
  const QColor grey(216, 208, 200), cyan(128, 255, 255);
  EXPECT_EQ(colours[0], grey);  // every side of the code caught
  EXPECT_EQ(colours[3], cyan);  // caught by the rows, not by the control sums
  EXPECT_EQ(colours[6], cyan);
  // The card of the spending row lists the side of the malformed code, as the row counts it.
  EXPECT_EQ(spent, QStringList({"ИТОГО||||1500.00|0.00", "Школа||000||1500.00|1500.00"}));
}


// The card by column and row: the grand total in `IM` lists every matched side with receipts
// less spending; a per-code total in `SUM1` its receipts; a receipts row in `SUM2` the spending
// of its code, classification and target code; a code unknown to the classifier nothing; a
// five-character purpose code is listed under its row with a blank `kod_c`.
TEST(Journal7, CardByColumnAndRow) {
  Mbt x;
  x.classifier({{code44("50 251 0000000000001"), "Субсидия А"}, {code44("50 251 0000000000002"), "Субсидия Б"}});
  const QString a = code45("50 251 0000000000001"), b = code45("50 251 0000000000002");
  Row target = side(receipt, a, "40.00", "20240305");
  target[QStringLiteral("dopkod")] = s("00005");
  Row spendA = side(spending, a, "15.00", "20240306");
  Row spendA5 = side(spending, a, "3.00", "20240307");
  spendA5[QStringLiteral("dopkod")] = s("00005");
  x.postings({side(receipt, a, "100.00", "20240301"), side(refund, a, "10.00", "20240302"), target, spendA, spendA5,
              side(restoration, a, "5.00", "20240308"), side(receipt, b, "7.00", "20240309"),
              side(receipt, s("01.02.004"), "5.00")});
  ASSERT_TRUE(mbtreport::journal7());
  const QStringList rows = x.lines("q12.dbf", {"kod_dop", "kod_c", "kod", "kodr", "sum1", "sum2"});
  ASSERT_EQ(rows, QStringList({"50 251 0000000000001||||130.00|13.00", "50 251 0000000000001||00020225497050000150||90.00|0.00",
                               "50 251 0000000000001|||000 0702 0220155200 612 241|0.00|10.00",
                               "50 251 0000000000001|00005|00020225497050000150||40.00|0.00",
                               "50 251 0000000000001|00005||000 0702 0220155200 612 241|0.00|3.00",
                               "50 251 0000000000002||||7.00|0.00", "50 251 0000000000002||00020225497050000150||7.00|0.00",
                               "ВСЕГО||||137.00|13.00", "||||0.00|0.00"}));
  const QString kod = QStringLiteral("00020225497050000150"), kodr = QStringLiteral("000 0702 0220155200 612 241");
  EXPECT_EQ(card(x, 7, "im"), QStringList({"ИТОГО||||124.00|0.00", "Школа|" + kod + "|||100.00|100.00",
                                           "Школа|" + kod + "|||10.00|-10.00", "Школа|" + kod + "|||40.00|40.00",
                                           "Школа||" + kodr + "||15.00|-15.00", "Школа||" + kodr + "||3.00|-3.00",
                                           "Школа||" + kodr + "||5.00|5.00", "Школа|" + kod + "|||7.00|7.00"}));
  EXPECT_EQ(card(x, 0, "sum1"), QStringList({"ИТОГО||||130.00|0.00", "Школа|" + kod + "|||100.00|100.00",
                                             "Школа|" + kod + "|||10.00|-10.00", "Школа|" + kod + "|||40.00|40.00"}));
  EXPECT_EQ(card(x, 1, "sum2"), QStringList({"ИТОГО||||10.00|0.00", "Школа||" + kodr + "||15.00|15.00",
                                             "Школа||" + kodr + "||5.00|-5.00"}));
  EXPECT_EQ(card(x, 3, "sum1"), QStringList({"ИТОГО||||40.00|0.00", "Школа|" + kod + "|||40.00|40.00"}));
  EXPECT_EQ(card(x, 8, "im"), QStringList({"ИТОГО||||0.00|0.00"}));
  // The journal's state is back after each card.
  EXPECT_EQ(shell::basa.get(), "q37.dbf");
  EXPECT_EQ(QStringList({itt.get(), itt1.get(), itt2.get()}), QStringList({"ИТОГО", "ВСЕГО", "НЕТ"}));
}

// The card gives each side the posting's date, accounts, counterparty and document as the
// posting reads them: texts without their blanks before and after, in the card's code page.
TEST(Journal7, CardCopiesThePostingsFieldsTrimmed) {
  Mbt x;
  x.classifier({{code44("50 251 0000000000001"), "Субсидия А"}});
  const QString a = code45("50 251 0000000000001");
  std::vector<Row> rows;
  const char* const numbers[] = {" 12", "№5", "A-7", ""};
  for (int i = 0; i < 4; ++i) {
    Row r = side(receipt, a, "1.00", i == 3 ? "20240305" : "20240301");
    r[QStringLiteral("dv")] = test::day(QStringLiteral("2024030%1").arg(i + 1).toLatin1().constData());
    r[QStringLiteral("nd0")] = QString::fromUtf8(numbers[i]);
    if (i != 2) r[QStringLiteral("dd0")] = test::day("20240228");
    if (i == 1) r[QStringLiteral("nk")] = s(" 12021100");
    rows.push_back(r);
  }
  x.postings(rows);
  ASSERT_TRUE(mbtreport::journal7());
  ASSERT_EQ(card(x, 2, "im").size(), 5);
  auto q29 = DbfTable::open(x.station.file("q29.dbf"), OpenMode::ReadOnly);
  QStringList got;
  q29->scan([&](const DbfRecord& r) {
    if (r.recno() == 1) return true;
    QStringList l;
    for (const char* f : {"dv", "nd0", "dd0", "nd", "nk", "nrs", "nomb", "chet", "nbank"}) {
      const int i = q29->fieldIndex(QString::fromLatin1(f));
      QString v = q29->field(i).type == 'D' ? r.date(i).toString(QStringLiteral("dd.MM.yyyy")) : r.text(i);
      while (v.endsWith(QLatin1Char(' '))) v.chop(1);  // the blanks the width adds
      l << v;
    }
    got << l.join(QLatin1Char('|'));
    return true;
  });
  EXPECT_EQ(got, QStringList({"01.03.2024|12|28.02.2024|140110000|120211000|40101|001|40204|001",
                              "02.03.2024|№5|28.02.2024|140110000|12021100|40101|001|40204|001",
                              "03.03.2024|A-7||140110000|120211000|40101|001|40204|001",
                              "04.03.2024||28.02.2024|140110000|120211000|40101|001|40204|001"}));
}

using ui::testing::ProgressWatch;
using ui::testing::RealProgress;

// A card over a q15 of 100,000 postings shows its progress; "Отмена" in that window leaves the
// card table built before as it was, and the card done again lists every side.
TEST(Journal7, ALongCardShowsItsProgressAndACancelKeepsTheCardBefore) {
  Mbt x;
  x.classifier({{code44("50 251 0000000000001"), "Субсидия А"}});
  const QString a = code45("50 251 0000000000001");
  x.postings({side(receipt, a, "100.00", "20240301"), side(spending, a, "15.00", "20240306")});
  ASSERT_TRUE(mbtreport::journal7());
  ASSERT_EQ(card(x, 3, "im").size(), 3);
  const QByteArray before = orve::test::readFile(x.station.file("q29.dbf"));
  {
    auto q15 = DbfTable::open(x.station.file("q15.dbf"));
    ASSERT_EQ(q15->recordCount(), 2u);
    std::vector<DbfRecord> copies;
    for (uint32_t i = 0; i < 50000; ++i) copies.push_back(q15->read(1 + i % 2));
    q15->append(copies);
    q15->append(copies);
  }
  RealProgress real;
  ui::ScopedInteraction scope(real);
  ProgressWatch watch;
  watch.start(true);
  EXPECT_EQ(card(x, 3, "im").size(), 3);  // the card before
  EXPECT_EQ(watch.windows, 1);
  EXPECT_EQ(watch.seen, "Выписка|Отбор проводок для выписки|Отмена");
  EXPECT_EQ(orve::test::readFile(x.station.file("q29.dbf")), before);

  watch.start(false);
  const QStringList all = card(x, 3, "im");
  watch.stop();
  EXPECT_EQ(watch.windows, 1);
  ASSERT_EQ(all.size(), 100003);
  EXPECT_EQ(all[0], "ИТОГО||||4250085.00|0.00");  // 50,001 receipts of 100.00 less as many spendings of 15.00
}

// A generated journal: 20,000 postings with 45-character codes over whole codes, "000" patterns
// and codes the classifier lacks, in integer kopecks. The grand total and the control sums are
// the sums of the postings' sides, each per-code total the sum of its rows, and the card of
// every row adds up to the row.
TEST(Journal7, GeneratedJournalAgainstItsPostingsAndCards) {
  Mbt x;
  std::vector<std::pair<QString, const char*>> codes;
  auto tail = [](int i) { return QStringLiteral("50 251 00000000000%1").arg(10 + i); };
  for (int i = 0; i < 6; ++i) codes.push_back({kHead + tail(i), "Целевой"});
  for (int i = 6; i < 8; ++i) codes.push_back({QStringLiteral("000 2 02 25497 05 0000 1") + tail(i), "Образец"});
  x.classifier(codes);
  std::mt19937 rng(61);
  std::vector<Row> rows;
  Decimal sum1, sum2, sumd, sumr;
  const char* dopkods[] = {"", "001", "00005"};
  for (int n = 0; n < 20000; ++n) {
    const int code = int(rng() % 10);  // 8 and 9 are not in the classifier
    const Side k = Side(rng() % 4);
    const Decimal amount = Decimal::fromInt(int64_t(1 + rng() % 10000000), 2);
    const bool inPeriod = rng() % 10 != 0, justice = rng() % 20 == 0;
    const QString head = rng() % 2 ? QStringLiteral("905 2 02  25497 05 0000 1") : QStringLiteral("906 2 02  25497 05 0000 1");
    Row r = side(k, (code < 6 ? QStringLiteral("905 2 02  25497 05 0000 1") : head) + tail(code),
                 amount.toString().toLatin1().constData(), inPeriod ? "20240215" : "20240415", rng() % 2 ? kRevenue : kRevenue2);
    r[QStringLiteral("dopkod")] = s(dopkods[rng() % 3]);
    if (justice) r[QStringLiteral("nrs")] = s("40202");
    rows.push_back(r);
    if (!inPeriod || justice) continue;
    const Decimal signedAmount = k == refund || k == restoration ? -amount : amount;
    Decimal& control = k <= receipt ? sumd : sumr;
    control += signedAmount;
    if (code < 8) (k <= receipt ? sum1 : sum2) += signedAmount;
  }
  x.postings(rows);
  ASSERT_TRUE(mbtreport::journal7());
  test::Rows q12(x.station.file("q12.dbf"));
  ASSERT_GT(q12.size(), 20u);
  Decimal code1, code2;
  int totalRow = -1, checked = 0;
  for (size_t i = 0; i < q12.size(); ++i) {
    const bool perCode = q12.text(i, "im").startsWith("ИТОГО по "), grand = q12.text(i, "kod_dop") == "ВСЕГО";
    if (perCode || grand) {
      if (totalRow >= 0) {
        EXPECT_EQ(q12.number(size_t(totalRow), "sum1"), code1) << totalRow;
        EXPECT_EQ(q12.number(size_t(totalRow), "sum2"), code2) << totalRow;
      }
      totalRow = int(i);
      code1 = code2 = Decimal();
      const Decimal s1 = q12.number(i, "sum1"), s2 = q12.number(i, "sum2");
      EXPECT_EQ(q12.number(i, "sum3"), s1 - s2);
      EXPECT_EQ(q12.number(i, "proc_"), s1.isZero() ? Decimal() : (s2 * Decimal::fromInt(100)).divide(s1, 2));
      if (grand) {
        EXPECT_EQ(s1, sum1);
        EXPECT_EQ(s2, sum2);
        EXPECT_EQ(q12.number(i, "sumd"), sumd);
        EXPECT_EQ(q12.number(i, "sumr"), sumr);
        break;
      }
      EXPECT_EQ(q12.number(i, "sumd"), s1);  // every side of a known code caught
      EXPECT_EQ(q12.number(i, "sumr"), s2);
      continue;
    }
    code1 += q12.number(i, "sum1");
    code2 += q12.number(i, "sum2");
    // The card of the row adds up to it.
    const bool receipts = !q12.text(i, "kod").isEmpty();
    const QStringList c = card(x, int(i), receipts ? "sum1" : "sum2");
    ASSERT_FALSE(c.isEmpty());
    EXPECT_EQ(c[0].section(QLatin1Char('|'), 4, 4), q12.number(i, receipts ? "sum1" : "sum2").toString()) << i;
    ++checked;
  }
  EXPECT_GT(checked, 20);
}

// By cash expenses (`vvvkar` 1) receipts keep their sign; spending counts only from another
// account to the accumulation account, with its sign reversed, in the rows and the control sums.
TEST(Journal7, CashExpensesReverseSpendingOnly) {
  Mbt x;
  x.classifier({{code44("50 251 0000000000001"), "Субсидия А"}});
  const QString a = code45("50 251 0000000000001");
  Row toAccumulation = side(spending, a, "30.00");
  toAccumulation[QStringLiteral("nk")] = s("140201900");
  Row own = toAccumulation;
  own[QStringLiteral("chet")] = s("40101");
  x.postings({side(receipt, a, "100.00"), toAccumulation, own, side(spending, a, "8.00")});
  shell::vvvkar = 1;
  shell::chet_akk = QStringLiteral("140201900");
  const bool ok = mbtreport::journal7();
  shell::vvvkar = 0;
  ASSERT_TRUE(ok);
  EXPECT_EQ(x.lines("q12.dbf", {"kod_dop", "sum1", "sum2", "sumd", "sumr"}),
            QStringList({"50 251 0000000000001|100.00|-30.00|100.00|-30.00", "50 251 0000000000001|100.00|0.00|0.00|0.00",
                         "50 251 0000000000001|0.00|-30.00|0.00|0.00", "ВСЕГО|100.00|-30.00|100.00|-30.00"}));
}

// Over the main window: the browse state and title, F1 on the grand total opens the card over
// the journal with its own state and title, the choice button closes it and gives the journal's
// back, and printing then writes the journal's workbook: the rows summed without `dkd`, the
// per-code totals' text in `col1`, full stops gone from `kod_dop`.
TEST(Journal7, BrowseCardAndWorkbook) {
  ui::MainWindow main;
  main.show();
  Mbt x;
  orve::test::TempDir program;
  shell::dfoxus1 = program.path() + QStringLiteral("/");
  output::writeTemplates(program.file("OT_EXL"));
  output::registerPrintButton();
  const QString dotted = kHead + QStringLiteral("50.251.00000000000001");  // 45 characters, as the postings carry it
  x.classifier({{dotted, "Субсидия А"}});
  Row other = side(receipt, dotted, "20.00");
  other[QStringLiteral("rasdd1")] = s(kRevenue2);  // the same row without "с Адм."
  x.postings({side(receipt, dotted, "100.00"), other, side(spending, dotted, "30.00"),
              side(refund, QStringLiteral("905 2 02  25497 05 0000 1") + "50 251 0000000000009", "1.00")});
  myvfo = QStringLiteral("1,2");
  QString state, title, cardTitle, inCard, after, rowTitle;
  QTimer::singleShot(0, [&] {
    shell::Browse* j = shell::browseNamed(QStringLiteral("veddkd3"));
    if (!j) return;
    for (int i = 0; i < 5 && !j->window()->isOpened(); ++i) QApplication::processEvents();
    title = j->window()->title();
    state = QStringList{shell::basa.get(), shell::rbasa.get(), shell::mgrbrw.get(), itt.get(), itt1.get(), itt2.get(),
                        svf.get(), zagsw.get(), shell::otkrdoku.get()}
                .join(QLatin1Char('|'));
    j->window()->setCurrent(3, 2);  // "ВСЕГО", column IM
    QTimer::singleShot(0, [&] {
      shell::Browse* c = shell::currentBrowse();
      cardTitle = c->window()->title();
      inCard = QStringList{shell::basa.get(), shell::rbasa.get(), shell::mgrbrw.get(), itt.get(), itt1.get(), itt2.get(),
                           shell::otkrdoku.get(), QString::number(c->model().rowCount())}
                   .join(QLatin1Char('|'));
      shell::brotlbBar()->press(QStringLiteral("bcctrlwbutton1"));
    });
    j->window()->keys().trigger(QKeySequence(Qt::Key_F1));
    after = QStringList{shell::basa.get(), shell::rbasa.get(), shell::mgrbrw.get(), itt.get(), itt1.get(), itt2.get(),
                        zagsw.get(), shell::otkrdoku.get()}
                .join(QLatin1Char('|'));
    // F1 works again: a receipts row in its receipts column.
    j->window()->setCurrent(1, 4);
    QTimer::singleShot(0, [&] {
      rowTitle = shell::currentBrowse()->window()->title();
      shell::currentBrowse()->window()->end(ui::key::Esc);
    });
    j->window()->keys().trigger(QKeySequence(Qt::Key_F1));
    shell::brotlbBar()->press(QStringLiteral("bcprintbutton1"));
    j->window()->end(ui::key::Esc);
  });
  ASSERT_TRUE(mbtreport::journal7());
  const QString zag = QStringLiteral("Отчет о поступлении и расходовании МБТ  по 1,2 ВФО на 31/03/2024. ");
  EXPECT_EQ(title, zag + "(В руб.)");
  EXPECT_EQ(state, "q37.dbf|f_mbt.xlt|veddkd3|ИТОГО|ВСЕГО|НЕТ|999 999 999 999.99|" + zag + "|F1");
  EXPECT_EQ(cardTitle, "Выписка  ");
  EXPECT_EQ(rowTitle, "Выписка  по коду целевых седств 50.251.00000000000001  по коду доходов 00020225497050000150");
  EXPECT_EQ(inCard, "q29.dbf|f_mbt1.xlt|znevpos|ИТОГО|САЛЬДО|ВСЕГО|ctrl+w|4");
  EXPECT_EQ(after, "q37.dbf|f_mbt.xlt|veddkd3|ИТОГО|ВСЕГО|НЕТ|" + zag + "|F1");
  const QStringList books = QDir(x.station.path()).entryList({QStringLiteral("* f_mbt*.xlsx")}, QDir::Files);
  ASSERT_EQ(books.size(), 1) << QDir(x.station.path()).entryList().join(" ").toStdString();
  const orve::test::ProcessResult res = orve::test::runPython(QStringLiteral(R"(
import sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]
print(any(str(c.value).strip() == sys.argv[2] for row in ws.iter_rows(max_row=7) for c in row))
first = next(r[0].row + 1 for r in ws.iter_rows(max_col=3) if r[1].value == 1 and r[2].value == 2)
for row in ws.iter_rows(min_row=first, max_col=15):
    cells = ["" if c.value is None else ("%g" % c.value if isinstance(c.value, float) else str(c.value).strip()) for c in row]
    if '(подпись)' in cells: break  # the signatures below the table
    if any(cells[3:]): print("|".join(cells).rstrip("|"))
)"), {x.station.file(books[0]), zag.trimmed()});
  ASSERT_EQ(res.exitCode, 0) << res.err.toStdString();
  // The journal's own title, though a card was open before; the rows from column B below the
  // column numbers, the code of the funds and the name merged over the code's run.
  EXPECT_EQ(res.out.trimmed().split(QLatin1Char('\n')),
            QStringList({"True", "|ИТОГО по 50.251.00000000000001||||||||||120|30|90|25",
                         "|||||5025100000000000001||Субсидия А||00020225497050000150|905 2 02 25497 05 0000 1|120",
                         "||||||||000 0702 0220155200 612 241||905 2 02 25497 05 0000 1||30",
                         "|||||ВСЕГО||||||120|30|90|25"}));
}

}  // namespace
}  // namespace orve::books::journals
