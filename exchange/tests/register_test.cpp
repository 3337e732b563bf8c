// The register of the month: the record read back by an independent reader, the postings it
// takes, the counterparty and budget-code rules, the summary, the memorial order and the
// swapped-in copy.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <map>
#include <random>

#include "exchange/register.h"
#include "exchange/tests/fixture.h"
#include "output/printer.h"
#include "platform/report/printing.h"
#include "refdata/widths.h"
#include "statement/posting.h"

namespace orve::exchange {
namespace {

using test::Row;

// Each layout holds just the fields these tests fill: kOrgs finds a counterparty by nrs and nomb,
// kTsp2 names a budget by krn, and kTsp4 names an order line by nd and nk.
const std::vector<DbfField> kOrgs = {DbfField::C("nrs", 20), DbfField::C("nomb", 9), DbfField::C("krn", 10), DbfField::C("korg", 40)};
const std::vector<DbfField> kTsp2 = {DbfField::C("krn", 10), DbfField::C("org", 60)};
const std::vector<DbfField> kTsp4 = {DbfField::C("nd", 9), DbfField::C("prd", 1), DbfField::C("nk", 9), DbfField::C("prk", 1), DbfField::C("im", 60)};

// Lays the three reference tables with as few rows as the rules need. The td01 path is only set
// here: each test has to lay that table itself before it calls buildRegister.
struct Reg {
  orve::test::TempDir dir;
  RegisterSources s;
  Reg() {
    s = {dir.path() + "/td01.dbf", dir.path() + "/bsporg1.dbf", dir.path() + "/tsp2.dbf", dir.path() + "/tsp4.dbf"};
    // R1 with B1 is the one known counterparty. The tests use nrs R9 for a posting whose
    // counterparty isn't found.
    test::layTable(s.bsporg1, kOrgs, {{{"nrs", "R1"}, {"nomb", "B1"}, {"krn", "10370001"}, {"korg", "Никольское"}}});
    test::layTable(s.tsp2, kTsp2, {{{"krn", "1037"}, {"org", "Заречный район"}}, {{"krn", "10370001"}, {"org", "Поселение Никольское"}}});
    // Only the pair A and B has a name, so a C and B line comes out with an empty im.
    test::layTable(s.tsp4, kTsp4, {{{"nd", "A"}, {"nk", "B"}, {"im", "Перечисление"}}});
  }
  // One path serves every build in a test, so a second buildRegister has to replace the earlier
  // register rather than add to it.
  QString work() const { return dir.path() + "/q01.dbf"; }
};

// Brings the amount to two decimals and takes the bare integer, so 12.34 becomes 1234 and sums
// compare exactly, with no floating point.
qint64 cents(const Decimal& d) { return qint64(d.withScale(2).mantissa()); }

// Reads the table with Python's dbfread, so a mistake shared by our own writer and reader can't
// hide. Field names come back in lower case and values as text, dates as yyyy-mm-dd. Strict
// decoding makes a byte outside cp1251 fail the script, which shows as a nonzero exit code.
QJsonObject readBack(const QString& path) {
  const auto r = orve::test::runPython(QStringLiteral(R"(
import sys, json, dbfread
t = dbfread.DBF(sys.argv[1], encoding='cp1251', char_decode_errors='strict')
print(json.dumps({'fields': ['%s %s(%d)' % (f.name.lower(), f.type, f.length) for f in t.fields],
  'rows': [{k.lower(): (str(v) if v is not None else None) for k, v in rec.items()} for rec in t]}))
)"),
                                       {path});
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  return QJsonDocument::fromJson(r.out.toUtf8()).object();
}

// 5,000 postings of several months, some deleted: the register holds exactly the month's
// undeleted ones, in td01's layout with korg and peredat, and every sum agrees with the test's
// own integer-kopeck sums.
TEST(Register, MonthOfGeneratedPostings) {
  Reg g;
  // The fixed seed gives the same postings on every run, so a failure can be repeated.
  std::mt19937 gen(131);
  std::vector<Row> rows;
  qint64 want = 0;
  int count = 0;
  std::vector<bool> gone;
  for (int i = 0; i < 5000; ++i) {
    const int month = 1 + int(gen() % 4);
    const qint64 k = 1 + qint64(gen() % 100000000);
    const bool deleted = gen() % 20 == 0;
    // Days stop at 28, so the date is valid in February too. The gen() calls sit in braced lists,
    // which are evaluated left to right, so their order is fixed.
    rows.push_back({{"dv", QDate(2024, month, 1 + int(gen() % 28))}, {"nd", gen() % 2 ? "A" : "C"}, {"nk", "B"},
                    {"sumst", Decimal::fromInt(k, 2)}, {"nrs", gen() % 3 ? "R1" : "R9"}, {"nomb", "B1"}, {"krn", "0105"}});
    gone.push_back(deleted);
    // The comma keeps both updates under the one condition: sum and count take in February's
    // undeleted postings only.
    if (month == 2 && !deleted) want += k, ++count;
  }
  test::layTable(g.s.td01, statement::td01Fields(), rows);
  {
    // Record numbers start at 1, so rows[i] is record i + 1. The block ends the exclusive opening
    // before buildRegister needs the table.
    auto t = DbfTable::open(g.s.td01, OpenMode::Exclusive);
    for (size_t i = 0; i < gone.size(); ++i)
      if (gone[i]) t->setDeleted(uint32_t(i) + 1, true);
  }
  // Taken once, so the date passed in and the date expected in peredat agree even if the test runs
  // over midnight.
  const QDate today = QDate::currentDate();
  ASSERT_EQ(buildRegister(g.s, g.work(), 2, "1037", today), count);
  const QJsonObject o = readBack(g.work());
  QStringList fields;
  for (const DbfField& f : statement::td01Fields()) fields << QString("%1 %2(%3)").arg(f.name.toLower()).arg(QChar(f.type)).arg(f.width);
  // The two fields the register adds to td01's layout. The lists are compared in order, so they
  // must stand last.
  fields << "korg C(40)" << "peredat D(8)";
  QStringList got;
  for (const auto& f : o["fields"].toArray()) got << f.toString();
  EXPECT_EQ(got, fields);
  const QJsonArray back = o["rows"].toArray();
  ASSERT_EQ(back.size(), count);
  qint64 file = 0;
  for (const auto& v : back) {
    const QJsonObject r = v.toObject();
    file += cents(*Decimal::parse(r["sumst"].toString()));
    EXPECT_EQ(r["peredat"].toString(), today.toString(Qt::ISODate));
    EXPECT_EQ(QDate::fromString(r["dv"].toString(), Qt::ISODate).month(), 2);
  }
  EXPECT_EQ(file, want);
  // The summary groups postings into fewer rows, but its total must still be the month's.
  qint64 summary = 0;
  const auto rowsOfSummary = registerSummary(g.s, g.work());
  ASSERT_TRUE(rowsOfSummary);
  for (const SummaryRow& x : *rowsOfSummary) summary += cents(x.sumst);
  EXPECT_EQ(summary, want);
  const std::vector<OrderRow> order = registerOrder(g.s, g.work());
  // One line for A and B, one for C and B, and the total last.
  ASSERT_EQ(order.size(), 3u);
  EXPECT_EQ(order.back().im, "ИТОГО ПО ОРДЕРУ ");
  EXPECT_EQ(cents(order.back().sumst), want);
  EXPECT_EQ(order[0].nd + order[0].nk + order[0].im, "ABПеречисление");
  EXPECT_EQ(order[1].nd + order[1].nk + order[1].im, "CB");
  EXPECT_EQ(cents(order[0].sumst + order[1].sumst), want);
}

// Counterparty and budget-code rules, one posting each.
TEST(Register, CounterpartyAndCodeRules) {
  Reg g;
  // The code fields are joined as stored, each at its width.
  namespace w = refdata::width;
  // Pads to the stored width, taking the widths from refdata so that the expected codes follow a
  // change there.
  auto pad = [](const char* t, int width) { return QString(t).leftJustified(width); };
  // The code of a posting with none of its code fields filled: prefix 2, four blank fields at full
  // width, five spaces.
  const QString blank = "2 " + pad("", w::rasdr) + pad("", w::cst) + pad("", w::cstv) + pad("", w::st) + "     ";
  // krn and korg are expected in the register row; summaryKorg and bk in the summary made from it.
  struct Case {
    Row posting;
    const char *krn, *korg, *summaryKorg;
    QString bk;
  };
  // A known counterparty's krn replaces the posting's 0105. An unknown one leaves 0105, which tsp2
  // doesn't name. With no krn at all, the 1037 given to buildRegister is used. The last three
  // cases choose the prefix: ist gives 3 even with rasdd filled, rasdd alone gives 1, otherwise it
  // is 2.
  const Case cases[] = {
      {{{"nrs", "R1"}, {"nomb", "B1"}, {"krn", "0105"}}, "10370001", "Никольское", "Поселение Никольское", blank},
      {{{"nrs", "R9"}, {"nomb", "B1"}, {"krn", "0105"}}, "0105", "", "", blank},
      {{{"nrs", "R9"}, {"nomb", "B1"}, {"krn", ""}, {"ist", "77"}, {"rasdd", "0104"}}, "1037", "", "Заречный район", "3 " + pad("77", w::ist) + "     "},
      {{{"nrs", "R9"}, {"nomb", "B1"}, {"rasdd", "0104"}}, "1037", "", "Заречный район", "1 " + pad("0104", w::rasdd) + "     "},
      {{{"nrs", "R9"}, {"nomb", "B1"}, {"rasdr", "0102"}, {"cst", "77"}, {"cstv", "1"}, {"st", "211"}}, "1037", "", "Заречный район",
       "2 " + pad("0102", w::rasdr) + pad("77", w::cst) + pad("1", w::cstv) + pad("211", w::st) + "     "},
  };
  for (const Case& c : cases) {
    Row p = c.posting;
    p["dv"] = QDate(2024, 3, 5);
    p["nd"] = "A";
    p["nk"] = "B";
    p["sumst"] = Decimal::fromInt(100, 2);
    test::layTable(g.s.td01, statement::td01Fields(), {p});
    ASSERT_EQ(buildRegister(g.s, g.work(), 3, "1037", QDate(2024, 3, 10)), 1);
    const QJsonObject r = readBack(g.work())["rows"].toArray()[0].toObject();
    EXPECT_EQ(r["krn"].toString(), c.krn) << c.krn;
    EXPECT_EQ(r["korg"].toString(), c.korg) << c.krn;
    const std::vector<SummaryRow> s = *registerSummary(g.s, g.work());
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].korg, c.summaryKorg) << c.krn;
    EXPECT_EQ(s[0].im, "Перечисление");
    EXPECT_EQ(s[0].bk, c.bk);
    // No posting here fills anything that bk1 is made of, so it keeps the blank form.
    EXPECT_EQ(s[0].bk1, blank);
  }
  // sideCode joins its arguments as they come, without padding: 0102, 77, 1 and 211 give
  // 0102771211. The widths in the cases above come from the stored fields.
  EXPECT_EQ(sideCode("", "", "0102", "77", "1", "211"), "2 0102771211     ");
  EXPECT_EQ(sideCode("5", "0104", "", "", "", ""), "3 5     ");
}

// A month without postings gives an empty register with the register's fields.
TEST(Register, EmptyMonth) {
  Reg g;
  // The table isn't empty, but its only posting is of January while the register is built for
  // July.
  test::layTable(g.s.td01, statement::td01Fields(), {{{"dv", QDate(2024, 1, 5)}, {"sumst", Decimal::fromInt(5, 2)}}});
  ASSERT_EQ(buildRegister(g.s, g.work(), 7, "1037", QDate(2024, 7, 1)), 0);
  const QJsonObject o = readBack(g.work());
  EXPECT_EQ(o["fields"].toArray().size(), qsizetype(statement::td01Fields().size() + 2));
  EXPECT_TRUE(o["rows"].toArray().isEmpty());
  EXPECT_TRUE(registerSummary(g.s, g.work())->empty());
}

// The summary's report form prints the rows of q03 with their accounts, sums and names, and
// the total of the sums last.
TEST(Register, SummaryPrintsThroughItsForm) {
  Reg g;
  // The two A and B postings merge into 1234.56 + 1.00 = 1235.56, the C and B one stays at
  // 20000.01, and April's 7.77 must not appear. The total is 21235.57.
  test::layTable(g.s.td01, statement::td01Fields(),
                 {{{"dv", QDate(2024, 3, 5)}, {"nd", "A"}, {"nk", "B"}, {"sumst", Decimal::fromInt(123456, 2)}, {"nrs", "R1"}, {"nomb", "B1"}},
                  {{"dv", QDate(2024, 3, 6)}, {"nd", "A"}, {"nk", "B"}, {"sumst", Decimal::fromInt(100, 2)}, {"nrs", "R1"}, {"nomb", "B1"}},
                  {{"dv", QDate(2024, 3, 7)}, {"nd", "C"}, {"nk", "B"}, {"sumst", Decimal::fromInt(2000001, 2)}, {"nrs", "R9"}, {"nomb", "B1"}},
                  {{"dv", QDate(2024, 4, 7)}, {"nd", "C"}, {"nk", "B"}, {"sumst", Decimal::fromInt(777, 2)}, {"nrs", "R9"}, {"nomb", "B1"}}});
  ASSERT_EQ(buildRegister(g.s, g.work(), 3, "1037", QDate(2024, 3, 10)), 3);
  const QString q03 = g.dir.path() + "/q03.dbf";
  writeSummary(*registerSummary(g.s, g.work()), q03);
  auto t = DbfTable::open(q03, OpenMode::ReadOnly);
  ASSERT_EQ(t->recordCount(), 2u);
  report::RenderOptions o;
  o.vars[QStringLiteral("zag")] = Value(QStringLiteral("Реестр оперативных данных за 31/03/2024"));
  const QString pdf = g.dir.path() + "/reesf.pdf";
  // Two rows are printed; the total line isn't counted among them.
  EXPECT_EQ(report::printToPdf(output::ReportPrinter::load(QStringLiteral("reesf")), *t, o, pdf).rows, 2);
  // The layout option keeps a printed row on one text line, which the patterns below need to match
  // across columns.
  const auto text = orve::test::runProgram(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
  const std::string shown = text.out.toStdString();
  EXPECT_TRUE(text.out.contains("Реестр оперативных данных за 31/03/2024")) << shown;
  EXPECT_TRUE(text.out.contains(QRegularExpression("10370001 +A +B .*1 235\\.56 +Перечисление +Поселение Никольское"))) << shown;
  EXPECT_TRUE(text.out.contains(QRegularExpression("1037 +C +B .*20 000\\.01 .*Заречный район"))) << shown;
  EXPECT_TRUE(text.out.contains(QRegularExpression("ИТОГО: .*21 235\\.57"))) << shown;
}

}  // namespace
}  // namespace orve::exchange
