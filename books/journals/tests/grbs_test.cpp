// Journals 2, 3 and 4 of the transfers by chief administrator over small databases: the messages
// that end them, the rows and their order, the code conditions, the kinds of transfer, the split
// into regional and federal money, and the amounts against exact sums of a generated `td01`.
#include <QApplication>
#include <QDir>
#include <QMouseEvent>
#include <gtest/gtest.h>
#include <random>

#include "books/journals/frame.h"
#include "books/journals/grbs.h"
#include "books/journals/tests/fixture.h"
#include "books/ledger/formot1.h"
#include "books/ledger/vedost.h"
#include "output/printbtn.h"
#include "output/statforms.h"
#include "platform/report/form.h"
#include "platform/report/printing.h"
#include "platform/xlsx/io.h"
#include "platform/xlsx/workbook.h"
#include "shell/areas.h"
#include "shell/state.h"

namespace orve::books::journals {
namespace {

using test::d;
using test::day;
using test::Row;
using test::s;
using test::writeTable;

// Revenue codes of transfers ("15" at characters 18-19), by kind at characters 4 to 8.
const char* const kSub = "90520229999040000150";   // subsidy from 2017
const char* const kSubv = "90520230024040000150";  // subvention from 2017
const char* const kDot = "90520215001040000150";   // dotation from 2017
const char* const kOther = "90520245160040000150"; // other transfers
const char* const kPast = "90521960010040000150";  // return of past years' residues
const char* const kTax = "18210102010010000110";   // not a transfer

// A posting: accounts, amount and any further fields; the counterparty is the school of
// `bsporg1`, the date inside the period.
Row posting(const char* nd, const char* nk, const char* sum, std::initializer_list<std::pair<const char*, const char*>> more = {}) {
  Row r{{"nd", s(nd)}, {"nk", s(nk)}, {"sumst", d(sum)}, {"dv", day("20240310")}, {"nrs", s("03111")},
        {"nomb", s("001")}, {"chet", s("40102")}, {"nbank", s("002")}};
  for (const auto& [k, v] : more) r[s(k)] = s(v);
  return r;
}
// A disposal on the debit side under a transfer code.
Row disposal(const char* dkdr, const char* sum, const char* st = "211", const char* pvid = "00000",
             const char* rasddr = kSubv) {
  return posting("140120211", "130305000", sum,
                 {{"rk", "905"}, {"rasdr", "0702"}, {"cst", "0110171000"}, {"cstv", "611"}, {"pvid", pvid}, {"st", st},
                  {"rasddr", rasddr}, {"dkdr", dkdr}});
}
// The same on the credit side: a reversal.
Row reversal(const char* dkdr, const char* sum, const char* st = "211", const char* rasddr = kSubv) {
  return posting("130305000", "140120211", sum,
                 {{"rk1", "905"}, {"rasdr1", "0702"}, {"cst1", "0110171000"}, {"cstv1", "611"}, {"pvid1", "00000"},
                  {"st1", st}, {"rasddr1", rasddr}, {"dkdr1", dkdr}});
}
// A receipt (credit side revenue code) and a refund (debit side) under a transfer code.
Row receipt(const char* rasdd1, const char* dkd1, const char* sum, const char* nd = "120211151", const char* dopkod = "") {
  return posting(nd, "140110151", sum, {{"rasdd1", rasdd1}, {"dkd1", dkd1}, {"dopkod", dopkod}});
}
Row refund(const char* rasdd, const char* dkd, const char* sum, const char* nk = "120211151", const char* dopkod = "") {
  return posting("140110151", nk, sum, {{"rasdd", rasdd}, {"dkd", dkd}, {"dopkod", dopkod}});
}

struct Grbs : test::PageFixture {
  explicit Grbs(const char* year = "2024", const char* vidbud = "1") : test::PageFixture(vidbud) {
    shell::grgod = QString::fromLatin1(year);
    writeTable(db.file("bsporg1.dbf"),
               {DbfField::C("nrs", 20), DbfField::C("nomb", 3), DbfField::C("korg", 40), DbfField::C("korg1", 40)},
               {{{"nrs", s("03111")}, {"nomb", s("001")}, {"korg", s("Школа")}, {"korg1", s("")}}});
    open();
    page2();
    const int y = QString::fromLatin1(year).toInt();
    ndr = QDate(y, 1, 1);
    kdr = QDate(y, 3, 31);
    m2 = QStringLiteral("03");
    myvfo = QString();
    shell::rub = 1;
    sp2 = 2;
    shell::vvvkar = 0;
    zzzzzzzdoh = QString();
  }
  void postings(const std::vector<Row>& rows) { writeTable(db.file("td01.dbf"), statement::td01Fields(), rows); }
  void revenueBalances(const std::vector<Row>& rows) {
    writeTable(db.file("tsp2n.dbf"), {DbfField::C("rasd", 20), DbfField::C("dkd", 50), DbfField::N("ost0", 16, 2)}, rows);
  }
  void tick(const char* name, bool on = true) { p->check(QString::fromLatin1(name))->setChecked(on); }
  void chooseGrbs(const char* code) {
    p->combo1->addItem(QString::fromLatin1(code));
    p->combo1->setCurrentIndex(p->combo1->count() - 1);
  }
  // The rows of a work table as their fields joined by "|", amounts as numbers.
  QStringList lines(const char* table, std::initializer_list<const char*> fields) const {
    return test::lines(station.file(QString::fromLatin1(table) + QStringLiteral(".dbf")), fields);
  }
  bool hasWork(const char* table) const { return QFile::exists(station.file(QString::fromLatin1(table))); }
};

Row balanceRow(const char* rasd, const char* dkd, const char* ost0) {
  return {{"rasd", s(rasd)}, {"dkd", s(dkd)}, {"ost0", d(ost0)}};
}

// ---- Journal 2 -------------------------------------------------------------------------------

TEST(DisposalsByGrbs, WithoutDisposalDetailsTheJournalEndsWithItsMessage) {
  Grbs x;
  // A disposal and its reversal in one detail cancel out; a receipt alone is no disposal.
  x.postings({disposal("905001", "40.00"), reversal("905001", "40.00"), receipt(kSub, "905001", "100.00")});
  EXPECT_FALSE(journalOfDisposals());
  EXPECT_EQ(x.ui.last().text, "Нет данных по выбытиям за выбранный период");
  EXPECT_EQ(x.ui.last().title, "Возврат");
  EXPECT_FALSE(x.hasWork("q45.dbf"));
}

TEST(DisposalsByGrbs, RowsPerAdministratorThenTheGrandTotals) {
  Grbs x;
  x.postings({
      receipt(kSub, "905001", "100.00", "999999999"),  // any accounts
      refund(kSubv, "905002", "10.00"),                // lowers the receipts
      receipt(kTax, "905001", "500.00"),               // not a transfer code
      receipt(kSub, "907001", "70.00"),                // 907 has no disposals: absent
      disposal("905001", "30.00", "211"), disposal("905001", "5.00", "213"), reversal("905001", "2.00", "213"),
      disposal("906001", "8.00"),                      // 906 has no receipts
  });
  x.revenueBalances({balanceRow(kSub, "905003", "20.00"), balanceRow(kTax, "905003", "900.00")});
  ASSERT_TRUE(journalOfDisposals());
  const QString c = QStringLiteral("905 0702 0110171000 611   ");
  EXPECT_EQ(x.lines("q45", {"adm", "bk", "kas"}),
            QStringList({"905|ПОСТУПЛЕНИЯ|110.00", "905|" + c + "211|30.00", "905|" + c + "213|3.00", "905|ИТОГО|33.00",
                         "905|ОСТАТОК|77.00", "906|" + c + "211|8.00", "906|ИТОГО|8.00", "906|ОСТАТОК|-8.00",
                         "|ВСЕГО ПОСТУПЛЕНИЯ|110.00", "|ВСЕГО ВЫБЫТИЯ|41.00", "|ВСЕГО ОСТАТОК|69.00"}));
  EXPECT_EQ(test::Rows(x.station.file("q45.dbf"))[0].get(QStringLiteral("bk")).text().left(12), " ПОСТУПЛЕНИЯ");
  EXPECT_EQ(shell::zag.get(), "Журнал выбытий трансфертов по ГРБС ");
  EXPECT_EQ(zagsw.get(), "Журнал выбытий трансфертов по ГРБС ");
  EXPECT_EQ(shell::mgrbrw.get(), "zhpetr");
  EXPECT_EQ(shell::rbasa.get(), "veddkdad.frx");
  {  // The report form prints the table on one sheet wide.
    const report::ReportForm f = report::loadForm(report::findForm(QStringLiteral(ORVE_JOURNALS_FORMS), QStringLiteral("veddkdad")));
    auto t = DbfTable::open(x.station.file("q45.dbf"));
    for (const report::Column& c : f.columns) EXPECT_GE(t->fieldIndex(c.value), 0) << c.value.toStdString();
    report::RenderOptions opt;
    opt.vars[QStringLiteral("zagsw")] = zagsw.get();
    opt.vars[QStringLiteral("zag1")] = periodText();
    opt.vars[QStringLiteral("prub")] = QStringLiteral("(В руб.)");
    const report::PrintResult r = report::printToPdf(f, *t, opt, x.station.file("veddkdad.pdf"));
    EXPECT_TRUE(r.printed);
    EXPECT_EQ(r.rows, static_cast<int>(t->recordCount()));
    EXPECT_EQ(r.columnPages, 1);
  }
  // The kinds of provision choose disposals; receipts are taken whatever their accounts.
  myvfo = QStringLiteral("1");
  ASSERT_TRUE(journalOfDisposals());
  EXPECT_EQ(x.lines("q45", {"adm", "bk", "kas"}).first(), "905|ПОСТУПЛЕНИЯ|110.00");
  myvfo = QStringLiteral("2");
  EXPECT_FALSE(journalOfDisposals());
  myvfo = QString();

  // "с ПВР" splits a code by its sub-kind.
  x.postings({disposal("905001", "1.00", "211", "00001"), disposal("905001", "2.00", "211", "00002")});
  ASSERT_TRUE(journalOfDisposals());
  EXPECT_EQ(x.lines("q45", {"bk", "kas"}).mid(1, 1), QStringList({c + "211|3.00"}));
  x.tick("Check5");
  ASSERT_TRUE(journalOfDisposals());
  EXPECT_EQ(x.lines("q45", {"bk", "kas"}).mid(1, 2),
            QStringList({"905 0702 0110171000 611 00001 211|1.00", "905 0702 0110171000 611 00002 211|2.00"}));
}

// Journal 2 against exact sums of a generated `td01` (integer kopecks, unit 1), then with the
// disposals by cash expenses, which change sign.
TEST(DisposalsByGrbs, AgreesWithTheExactSumsOfGeneratedPostings) {
  Grbs x;
  shell::chet_akk = QStringLiteral("130305000");
  std::mt19937 gen(59);
  const char* adms[] = {"905001", "906001", "907001"};
  const char* sts[] = {"211", "213", "226"};
  std::vector<Row> rows;
  std::map<QString, Decimal> out, in;  // by administrator
  auto money = [&] { return Decimal::fromInt(static_cast<int>(gen() % 100000) + 1).divide(Decimal::fromInt(100), 2); };
  for (int i = 0; i < 300; ++i) {
    const char* a = adms[gen() % 3];
    const Decimal m = money();
    const QByteArray sum = m.toString().toLatin1();
    const QString adm = QString::fromLatin1(a).left(3);
    switch (gen() % 4) {
      case 0: rows.push_back(disposal(a, sum.constData(), sts[gen() % 3])); out[adm] += m; break;
      case 1: rows.push_back(reversal(a, sum.constData(), sts[gen() % 3])); out[adm] -= m; break;
      case 2: rows.push_back(receipt(kSub, a, sum.constData())); in[adm] += m; break;
      default: rows.push_back(refund(kSubv, a, sum.constData())); in[adm] -= m; break;
    }
  }
  x.postings(rows);
  x.revenueBalances({balanceRow(kSub, "906004", "12.34")});
  in[QStringLiteral("906")] += d("12.34");
  const auto check = [&](const Decimal& sign) {
    ASSERT_TRUE(journalOfDisposals());
    test::Rows q(x.station.file("q45.dbf"));
    std::map<QString, std::map<QString, Decimal>> got;
    for (size_t i = 0; i < q.size(); ++i) got[q.text(i, "adm")][q.text(i, "bk")] = q.number(i, "kas");
    Decimal all;
    for (const auto& [adm, s] : out) {
      EXPECT_EQ(got[adm][QStringLiteral("ИТОГО")], sign * s) << adm.toStdString();
      EXPECT_EQ(got[adm][QStringLiteral("ПОСТУПЛЕНИЯ")], in[adm]);
      EXPECT_EQ(got[adm][QStringLiteral("ОСТАТОК")], in[adm] - sign * s);
      all += sign * s;
    }
    EXPECT_EQ(got[QString()][QStringLiteral("ВСЕГО ВЫБЫТИЯ")], all);
    Decimal allIn;
    for (const auto& [adm, s] : in) allIn += s;
    EXPECT_EQ(got[QString()][QStringLiteral("ВСЕГО ПОСТУПЛЕНИЯ")], allIn);
    EXPECT_EQ(got[QString()][QStringLiteral("ВСЕГО ОСТАТОК")], allIn - all);
  };
  check(Decimal::fromInt(1));
  shell::vvvkar = 1;  // every disposal has the accumulation account as credit or debit
  // Only the debit-side disposals credit the accumulation account; the reversals debit it.
  for (auto& r : rows) r[QStringLiteral("nk")] = s("130305000");
  x.postings(rows);
  check(Decimal::fromInt(-1));
  myvfo = QStringLiteral("1");
  ASSERT_TRUE(journalOfDisposals());
  EXPECT_EQ(shell::zag.get(), "Журнал выбытий трансфертов по ГРБС  по 1 ВФО ");
}


// ---- Journal 3 -------------------------------------------------------------------------------

const std::initializer_list<const char*> k3 = {"dkd", "st", "ost0", "prix", "kas", "ost1", "im", "FormatLine"};

TEST(SubventionsJournal, AnEmptySavedListEndsItAndAnUnsavedChoiceIsNotUsed) {
  Grbs x;
  x.postings({receipt(kSub, "905001", "10.00")});
  mydohd = QString::fromLatin1(kSub) + QStringLiteral("905001");  // chosen in List2, not saved
  EXPECT_FALSE(journalOfSubventions());
  EXPECT_EQ(x.ui.last().text, "Не выбраны коды доходов для расчета журнала");
  EXPECT_EQ(x.ui.last().title, "Возрат");
  EXPECT_FALSE(x.hasWork("q29.dbf"));
}

TEST(SubventionsJournal, TransferCodesOfTheSavedListAndTheChosenGrbs) {
  Grbs x;
  x.postings({receipt(kSub, "905001", "1.00"), receipt(kSub, "05001", "2.00"), receipt(kSub, "906001", "4.00"),
              receipt(kSubv, "905001", "8.00"), disposal("906001", "16.00", "211", "00000", kSub)});
  const auto prix = [&] {
    EXPECT_TRUE(journalOfSubventions());
    return test::Rows(x.station.file("q29.dbf")).number(0, "prix").toString() + "/" +
           test::Rows(x.station.file("q29.dbf")).number(0, "kas").toString();
  };
  // One entry: its revenue code; with the transfer codes ticked, exactly its transfer code.
  zzzzzzzdoh = QString::fromLatin1(kSub) + QStringLiteral("905001");
  EXPECT_EQ(prix(), "7.00/16.00");
  x.tick("Check11");
  EXPECT_EQ(prix(), "1.00/0.00");
  // Several entries: a transfer code counts when it occurs in the list's text.
  zzzzzzzdoh = QString::fromLatin1(kSub) + QStringLiteral("905001, ") + QString::fromLatin1(kDot) + QStringLiteral("907");
  EXPECT_EQ(prix(), "3.00/0.00");
  // A GRBS chosen keeps the transfer codes beginning with it, on both sides.
  x.tick("Check11", false);
  x.chooseGrbs("906");
  EXPECT_EQ(prix(), "4.00/16.00");
  // A double click takes the choice back.
  QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(x.p->combo1, &dbl);
  EXPECT_EQ(grbs::chosenGrbs(), "");
}

// From 2017: the kinds of the form's lists keep their totals and every other code joins "прочим
// МБТ"; a group with disposals only has no heading and no kind total; KOSGU totals come last.
TEST(SubventionsJournal, RowsGroupsKindTotalsAndKosguTotals) {
  Grbs x;
  zzzzzzzdoh = QStringList({QString::fromLatin1(kSub) + "905001", QString::fromLatin1(kSubv) + "905002",
                            QString::fromLatin1(kDot) + "905003", QString::fromLatin1(kOther) + "905004",
                            QString::fromLatin1(kSubv) + "905009"})
                   .join(QStringLiteral(", "));
  x.revenueBalances({balanceRow(kSubv, "905002", "50.00")});
  writeTable(x.db.file("tsp17.dbf"), {DbfField::C("dkd", 50), DbfField::C("im", 100)},
             {{{"dkd", s("905001")}, {"im", s("Субсидия")}}, {{"dkd", s("905003")}, {"im", s("")}}});
  x.postings({receipt(kSub, "905001", "100.00"), refund(kSub, "905001", "10.00"), receipt(kDot, "905003", "30.00"),
              receipt(kOther, "905004", "40.00"), disposal("905001", "20.00", "211", "00000", kSub),
              disposal("905002", "15.00", "213"), disposal("905009", "5.00", "211")});
  x.tick("Check3");
  ASSERT_TRUE(journalOfSubventions());
  const QString noName = QStringLiteral("Нет наименования");
  EXPECT_EQ(x.lines("q29", k3),
            QStringList({"||50.00|160.00|40.00|170.00|ИТОГО|1",
                         "905004||0.00|40.00|0.00|40.00|" + noName + "|2",
                         "||0.00|40.00|0.00|40.00|ИТОГО по прочим МБТ|1",
                         "905003||0.00|30.00|0.00|30.00|" + noName + "|2",
                         "||0.00|30.00|0.00|30.00|ИТОГО по дотациям|1",
                         "905001||0.00|90.00|20.00|70.00|Субсидия|2",
                         "|211|0.00|0.00|20.00|0.00||0",
                         "||0.00|90.00|20.00|70.00|ИТОГО по субсидиям|1",
                         "905002||50.00|0.00|15.00|35.00|" + noName + "|2",
                         "|213|0.00|0.00|15.00|0.00||0",
                         "|211|0.00|0.00|5.00|0.00||0",
                         "||50.00|0.00|15.00|35.00|ИТОГО по субвенциям|1",
                         "|200|0.00|0.00|40.00|0.00|ИТОГО по КОСГУ|1",
                         "|210|0.00|0.00|40.00|0.00|ИТОГО по КОСГУ|1",
                         "|211|0.00|0.00|25.00|0.00|ИТОГО по КОСГУ|1",
                         "|213|0.00|0.00|15.00|0.00|ИТОГО по КОСГУ|1"}));
  EXPECT_EQ(x.lines("q29", {"kod", "rasdr", "cst", "cstv"})[6], "905001|0702|0110171000|611");
  EXPECT_EQ(x.lines("q29", {"kod"})[10], "905009");
  EXPECT_EQ(shell::zag.get(), "Журнал расходов, произведенных за счет субвенций ");
  EXPECT_EQ(shell::rbasa.get(), "veddkd4.frx");
}

TEST(SubventionsJournal, KindsBefore2017) {
  Grbs x("2016");
  const char* codes[] = {"90520201001040000150", "90520202001040000150", "90520203001040000150", "90520299001040000150",
                         "90520204001040000150"};
  QStringList list;
  std::vector<Row> rows;
  for (const char* c : codes) {
    list << QString::fromLatin1(c) + "905001";
    rows.push_back(receipt(c, "905001", "1.00"));
    rows.back()[QStringLiteral("dv")] = day("20160310");
  }
  zzzzzzzdoh = list.join(QStringLiteral(", "));
  x.postings(rows);
  ASSERT_TRUE(journalOfSubventions());
  QStringList totals;
  for (const QString& l : x.lines("q29", {"im", "prix"}))
    if (l.startsWith(QStringLiteral("ИТОГО"))) totals << l;
  EXPECT_EQ(totals, QStringList({"ИТОГО|5.00", "ИТОГО по дотациям|1.00", "ИТОГО по субсидиям|1.00",
                                 "ИТОГО по субвенциям|1.00", "ИТОГО по прочим МБТ|2.00"}));
}

// The print button fills the journal's template: the month after `m2` as text 8, and the rows
// with `FormatLine` 1 in the font and fill of the template's format line 1.
TEST(SubventionsJournal, PrintFillsTheTemplateWithItsFormatLine) {
  Grbs x;
  zzzzzzzdoh = QString::fromLatin1(kSub) + QStringLiteral("905001");
  x.postings({receipt(kSub, "905001", "10.00"), disposal("905001", "4.00", "211", "00000", kSub)});
  ASSERT_TRUE(journalOfSubventions());
  QDir(x.station.path()).mkpath(QStringLiteral("OT_EXL"));
  shell::dfoxus1 = x.station.path() + QStringLiteral("/");
  xlsx::Workbook b;
  xlsx::Sheet& sh = b.addSheet();
  sh.setValue(1, 1, QStringLiteral("<TEXT8>"));
  sh.setValue(3, 1, QStringLiteral("<TableName>="));
  sh.setValue(30, 1, QStringLiteral("<FormatLine1>"));
  xlsx::CellStyle fl;
  fl.font.bold = true;
  fl.fill = xlsx::Fill::solid(xlsx::Color::fromRgb(0x00FF00));
  for (int c = 1; c <= 13; ++c) sh.setStyle(30, c, fl);
  xlsx::writeXlsx(b, x.station.file("OT_EXL/veddkd4.xlsx"));
  shell::WorkAreas::session().open(QStringLiteral("q29"), x.station.file("q29.dbf"));
  const auto printed = [&](const char* month) {
    for (const QString& f : QDir(x.station.path()).entryList({QStringLiteral("* *.xlsx")}, QDir::Files))
      QFile::remove(x.station.file(f));
    m2 = QString::fromLatin1(month);
    shell::rbasa = QStringLiteral("veddkd4.frx");
    output::bcprintbutton();
    const QStringList books = QDir(x.station.path()).entryList({QStringLiteral("* *.xlsx")}, QDir::Files);
    EXPECT_EQ(books.size(), 1);
    auto r = orve::test::runPython(QStringLiteral(R"(
import sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]
print(ws.cell(row=1, column=1).value)
for row in range(3, 7):
    c = ws.cell(row=row, column=10)
    rgb = c.fill.fgColor.rgb if c.fill.fgColor.type == "rgb" else "-"
    print("%s|%s|%s" % (c.value, bool(c.font.b), rgb))
)"),
                                   {x.station.file(books.value(0))});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    return r.out.trimmed().split(QLatin1Char('\n'));
  };
  const QStringList march = printed("03");
  ASSERT_EQ(march.size(), 5);
  EXPECT_EQ(march[0], "04");
  EXPECT_EQ(march[1], "ИТОГО|True|FF00FF00");  // the grand total in the format line's look
  EXPECT_FALSE(march[2].contains(QStringLiteral("True")));  // the heading row keeps the area's look
  EXPECT_EQ(printed("12").value(0), "01");
  shell::WorkAreas::session().closeAll();
}

// ---- Journal 4 -------------------------------------------------------------------------------

const std::initializer_list<const char*> k4 = {"rasddk", "grbs", "ost00", "ost01", "ost02", "prix1", "prix2",
                                               "vozp1", "kas1", "ost11", "ost12", "ost10", "formatline"};

// A cash expense of a database of kind "1": the debit side credits 202, the credit side debits it.
Row cashOut(const char* rasddr, const char* dkdr, const char* sum, const char* dopkod = "") {
  return posting("140120241", "120211151", sum, {{"rasddr", rasddr}, {"dkdr", dkdr}, {"dopkod", dopkod}});
}
Row cashBack(const char* rasddr, const char* dkdr, const char* sum) {
  return posting("120211151", "140120241", sum, {{"rasddr1", rasddr}, {"dkdr1", dkdr}});
}
void targetBalances(Grbs& x, const std::vector<Row>& rows) {
  writeTable(x.db.file("sdopkod.dbf"),
             {DbfField::C("dopkod", 3), DbfField::C("rasdd", 20), DbfField::C("dkd", 50), DbfField::N("ost0", 16, 2)}, rows);
}

TEST(FundsMovement, RegionalAndFederalRowsWithTheGrbsTotals) {
  Grbs x;
  x.revenueBalances({balanceRow(kSub, "905001", "500.00"),    // a "202" code has no regional balance
                     balanceRow(kPast, "905001", "70.00")});
  targetBalances(x, {{{"rasdd", s(kPast)}, {"dkd", s("905001")}, {"ost0", d("100.00")}},  // exceeds the regional one
                     {{"rasdd", s(kDot)}, {"dkd", s("906001")}, {"ost0", d("9.00")}}});   // dotations' balances count
  x.postings({receipt(kSub, "", "10.00", "120211151", "001"),  // federal without a GRBS
              receipt(kSub, "", "99.00"),                      // neither code: not counted
              receipt(kSub, "905001", "20.00"), receipt(kDot, "905001", "7.00"),
              refund(kPast, "905001", "3.00"), receipt(kPast, "905001", "2.00"),  // past years' refunds
              cashOut(kSubv, "905001", "4.00"), cashBack(kSubv, "905001", "4.00"),  // zero throughout: dropped
              cashOut(kSubv, "906001", "6.00"), cashOut(kDot, "906001", "50.00")});
  ASSERT_TRUE(journalOfFundsMovement());
  EXPECT_EQ(x.lines("q18", k4),
            QStringList({"00020229999040000150||0.00|0.00|0.00|0.00|10.00|0.00|0.00|0.00|10.00|10.00|0",
                         "ИТОГО по коду ГРБС||0.00|0.00|0.00|0.00|10.00|0.00|0.00|0.00|10.00|10.00|1",
                         "00020229999040000150|905|0.00|0.00|0.00|20.00|0.00|0.00|0.00|20.00|0.00|20.00|0",
                         "00021960010040000150|905|70.00|-30.00|100.00|0.00|0.00|1.00|0.00|-31.00|100.00|69.00|0",
                         "ИТОГО по коду ГРБС 905||70.00|-30.00|100.00|20.00|0.00|1.00|0.00|-11.00|100.00|89.00|1",
                         "00020215001040000150|906|9.00|0.00|9.00|0.00|0.00|0.00|0.00|0.00|9.00|9.00|0",
                         "00020230024040000150|906|0.00|0.00|0.00|0.00|0.00|0.00|6.00|-6.00|0.00|-6.00|0",
                         "ИТОГО по коду ГРБС 906||9.00|0.00|9.00|0.00|0.00|0.00|6.00|-6.00|9.00|3.00|1",
                         "ИТОГО||79.00|-30.00|109.00|20.00|10.00|1.00|6.00|-17.00|119.00|102.00|1"}));
  EXPECT_EQ(shell::mgrbrw.get(), "veddkdpp");
  EXPECT_EQ(shell::zag.get(), "Сведения о движении денежных средств, передаваемых в виде субвенций и субсидий ");

  // One GRBS chosen: its rows only, no GRBS totals; its name and code for the printed form.
  writeTable(x.db.file("tsp11.dbf"), {DbfField::C("ved", 3), DbfField::C("im", 100)},
             {{{"ved", s("906")}, {"im", s("Управление образования")}}});
  x.chooseGrbs("906");
  ASSERT_TRUE(journalOfFundsMovement());
  EXPECT_EQ(x.lines("q18", {"rasddk", "kas1", "formatline"}),
            QStringList({"00020215001040000150|0.00|0", "00020230024040000150|6.00|0", "ИТОГО|6.00|1"}));
  const output::Slots printed = output::journalSlots(QStringLiteral("veddkdp1.frx"), QDate(2024, 4, 1), {});
  EXPECT_EQ(printed.at(34).text(), "Управление образования");
  EXPECT_EQ(printed.at(35).text(), "906");
}

// In a database of kind "2" the refunds of past years come only from refund postings, and from
// 2018 the regional balances come from the statement's, with a question when they lack the codes.
TEST(FundsMovement, KindTwoStatementBalancesAndTheQuestion) {
  Grbs x("2021", "2");
  std::vector<Row> rows{posting("140110151", "121002151", "3.00", {{"rasdd", kPast}, {"dkd", "905001"}}),
                        posting("121002151", "140110151", "2.00", {{"rasdd1", kPast}, {"dkd1", "905001"}})};
  for (Row& r : rows) r[QStringLiteral("dv")] = day("20210310");
  x.postings(rows);
  // The statement without the transfer codes: asked, and No ends the journal.
  writeTable(x.db.file("ispol/ved00.dbf"),
             {DbfField::C("ndnk", 14), DbfField::C("bk", 30), DbfField::N("ost0", 16, 2)},
             {{{"ndnk", s("1 303 05 731")}, {"bk", s("2 19 60010 04 0000 150")}, {"ost0", d("-5.00")}}});
  x.ui.answer(ui::Answer::No);
  EXPECT_FALSE(journalOfFundsMovement());
  EXPECT_EQ(x.ui.last().text, "В остаткаx по ведомости не разнесены коды трансфертов по счету 130305000");
  EXPECT_EQ(x.ui.last().title, "Продолжить?");
  EXPECT_EQ(x.ui.last().preselected, ui::Answer::Yes);
  EXPECT_FALSE(x.hasWork("q18.dbf"));
  // Yes goes on without regional balances.
  x.ui.answer(ui::Answer::Yes);
  ASSERT_TRUE(journalOfFundsMovement());
  EXPECT_EQ(x.lines("q18", {"rasddk", "ost01", "vozp1"}),
            QStringList({"00021960010040000150|0.00|3.00", "ИТОГО по коду ГРБС 905|0.00|3.00", "ИТОГО|0.00|3.00"}));
  // Codes spread: no question, the negated balance of the statement.
  writeTable(x.db.file("ispol/ved00.dbf"), orve::ledger::vedLayout(),
             {{{"ndnk", s("1 303 05 731")}, {"bk", s("2 19 60010 04 0000 150")}, {"dkd", s("905001")}, {"ost0", d("-5.00")}},
              {{"ndnk", s("1 303 05 731")}, {"bk", s("2 02 29999 04 0000 150")}, {"dkd", s("905001")}, {"ost0", d("-9.00")}}});
  x.ui.clear();
  ASSERT_TRUE(journalOfFundsMovement());
  EXPECT_TRUE(x.ui.questions().empty());
  EXPECT_EQ(x.lines("q18", {"rasddk", "ost01", "vozp1"}).first(), "00021960010040000150|5.00|3.00");

  shell::grgod = QStringLiteral("2020");
  writeTable(x.db.file("ispol/ved00.dbf"), {DbfField::C("ndnk", 14), DbfField::C("bk", 30), DbfField::N("ost0", 16, 2)}, {});
  x.ui.answer(ui::Answer::No);
  ndr = QDate(2020, 1, 1);
  kdr = QDate(2020, 3, 31);
  EXPECT_FALSE(journalOfFundsMovement());
  EXPECT_EQ(x.ui.last().text, "В остаткаx по ведомости не разнесены коды трансфертов по счетам 120551000, 120561000");
}

// Journal 4 against exact sums of a generated `td01`, in roubles and in thousands.
TEST(FundsMovement, AgreesWithTheExactSumsOfGeneratedPostings) {
  Grbs x;
  std::mt19937 gen(4);
  const char* adms[] = {"905001", "906001"};
  const char* codes[] = {kSub, kSubv};
  std::vector<Row> rows;
  struct Exact {
    Decimal prix[3], vozt[3], kas[3];
  };
  std::map<std::pair<QString, QString>, Exact> exact;  // GRBS, code
  for (int i = 0; i < 400; ++i) {
    const char* a = adms[gen() % 2];
    const char* c = codes[gen() % 2];
    const bool fed = gen() % 2;
    const Decimal m = Decimal::fromInt(static_cast<int>(gen() % 1000000) + 1).divide(Decimal::fromInt(100), 2);
    const QByteArray sum = m.toString().toLatin1();
    Exact& e = exact[{QString::fromLatin1(a).left(3), QStringLiteral("000") + QString::fromLatin1(c).mid(3)}];
    const int part = fed ? 2 : 1;
    switch (gen() % 3) {
      case 0: rows.push_back(receipt(c, a, sum.constData(), "120211151", fed ? "001" : "")); e.prix[part] += m; break;
      case 1: rows.push_back(refund(c, a, sum.constData(), "120211151", fed ? "001" : "")); e.vozt[part] += m; break;
      default: rows.push_back(cashOut(c, a, sum.constData(), fed ? "001" : "")); e.kas[part] += m; break;
    }
  }
  x.postings(rows);
  for (int rub : {1, 1000}) {
    shell::rub = rub;
    ASSERT_TRUE(journalOfFundsMovement());
    test::Rows q(x.station.file("q18.dbf"));
    Decimal total[4];
    size_t n = 0;
    for (size_t i = 0; i < q.size(); ++i) {
      if (q.text(i, "rasddk").contains(QStringLiteral("ИТОГО"))) continue;
      const Exact& e = exact.at({q.text(i, "grbs"), q.text(i, "rasddk")});
      for (int p = 1; p <= 2; ++p) {
        const QByteArray k = QByteArray::number(p);
        EXPECT_EQ(q.number(i, ("prix" + k).constData()), amount(e.prix[p], rub, 2));
        EXPECT_EQ(q.number(i, ("ost1" + k).constData()), amount(e.prix[p] - e.vozt[p] - e.kas[p], rub, 2));
      }
      // Each amount is rounded on its own: in thousands the parts need not add up to the total.
      if (rub == 1) EXPECT_EQ(q.number(i, "ost10"), q.number(i, "ost11") + q.number(i, "ost12"));
      else EXPECT_EQ(q.number(i, "ost10"), amount(e.prix[1] + e.prix[2] - e.vozt[1] - e.vozt[2] - e.kas[1] - e.kas[2], rub, 2));
      total[0] += q.number(i, "prix0");
      total[1] += q.number(i, "vozt0");
      total[2] += q.number(i, "kas0");
      total[3] += q.number(i, "ost10");
      ++n;
    }
    EXPECT_EQ(n, exact.size());
    const size_t last = q.size() - 1;
    ASSERT_EQ(q.text(last, "rasddk"), "ИТОГО");
    EXPECT_EQ(q.number(last, "prix0"), total[0]);
    EXPECT_EQ(q.number(last, "vozt0"), total[1]);
    EXPECT_EQ(q.number(last, "kas0"), total[2]);
    EXPECT_EQ(q.number(last, "ost10"), total[3]);
    if (rub == 1) {
      Decimal prix;
      for (const auto& [k, e] : exact) prix += e.prix[1] + e.prix[2];
      EXPECT_EQ(total[0], prix);
    }
  }
}

}  // namespace
}  // namespace orve::books::journals
