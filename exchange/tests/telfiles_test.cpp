// The report file and the reference-table file a branch sends up: the record read back by an
// independent reader, the rows each file takes, the checks that stop the writers, the missing
// sources, the final view before the write and a file another process holds.
#include <gtest/gtest.h>

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include "exchange/telfiles.h"
#include "exchange/tests/fixture.h"
#include "platform/ui/browse.h"
#include "platform/ui/events.h"
#include "platform/ui/mainwindow.h"

namespace orve::exchange {
namespace {

using test::dec;
using test::Row;

const std::vector<DbfField> kF50 = {DbfField::N("u", 6),      DbfField::C("vo", 1),     DbfField::C("kod", 30),
                                    DbfField::N("gk", 16, 2), DbfField::N("gc", 16, 2), DbfField::N("gm", 16, 2),
                                    DbfField::N("tk", 16, 2), DbfField::N("tc", 16, 2), DbfField::N("tm", 16, 2),
                                    DbfField::N("fk", 16, 2), DbfField::N("fc", 16, 2), DbfField::N("fm", 16, 2),
                                    DbfField::C("im", 40)};
const std::vector<DbfField> kRaifo = {DbfField::C("krn", 8),    DbfField::N("u", 6),      DbfField::C("vo", 1),
                                      DbfField::C("kod", 30),   DbfField::N("gm", 16, 2), DbfField::N("tm", 16, 2),
                                      DbfField::N("fm", 16, 2), DbfField::C("im", 40)};
const std::vector<DbfField> kF51 = {DbfField::N("u", 6),       DbfField::C("vo", 1),      DbfField::C("ctr", 3),
                                    DbfField::C("kodsp", 10),  DbfField::C("kodso1", 10), DbfField::C("u1", 1),
                                    DbfField::N("fk", 16, 2),  DbfField::N("fc", 16, 2),  DbfField::N("fm", 16, 2)};
const std::vector<DbfField> kRaifos = {DbfField::C("krn", 8),    DbfField::N("u", 6),       DbfField::C("vo", 1),
                                       DbfField::C("ctr", 3),    DbfField::C("kodsp", 10),  DbfField::C("kodso1", 10),
                                       DbfField::C("u1", 1),     DbfField::C("u2", 1),      DbfField::N("fm", 16, 2),
                                       DbfField::C("im", 40)};
const std::vector<DbfField> kTsps = {DbfField::N("u", 6),      DbfField::C("vo", 1), DbfField::C("ctr", 3), DbfField::C("kodsp", 10),
                                     DbfField::C("kodso1", 10), DbfField::C("u1", 1), DbfField::C("u2", 1), DbfField::C("im", 40)};

// The file as python3-dbfread reads it: the fields with their types and the records.
QJsonObject readBack(const QString& path) {
  const auto r = orve::test::runPython(QStringLiteral(R"(
import sys, json, dbfread
t = dbfread.DBF(sys.argv[1], encoding='cp1251', char_decode_errors='strict')
print(json.dumps({'cp': t.header.language_driver,
  'fields': ['%s %s(%d,%d)' % (f.name, f.type, f.length, f.decimal_count) for f in t.fields],
  'rows': [{k: (str(v) if v is not None else None) for k, v in rec.items()} for rec in t]}))
)"),
                                     {path});
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  return QJsonDocument::fromJson(r.out.toUtf8()).object();
}
// A row as "ORG|KL|KST|KBK|P1..P9".
QStringList rowsOf(const QJsonObject& o) {
  QStringList out;
  for (const auto& v : o[QStringLiteral("rows")].toArray()) {
    const QJsonObject r = v.toObject();
    QString s = r["ORG"].toString() + "|" + r["KL"].toString() + "|" + r["KST"].toString() + "|" + r["KBK"].toString();
    for (int i = 1; i <= 9; ++i) s += "|" + r[QStringLiteral("P%1").arg(i)].toString();
    out << s;
  }
  return out;
}

// A branch of district 1037 in 2024, working month 03, with a main window whose browses the
// "user" closes as they open, noting their titles, row counts and whether the file had rows then.
struct Tel : test::Installation {
  ui::MainWindow main;
  QTimer poll;
  QStringList browses;  // name|title|rows
  int fileRowsAtView = -1;
  QString watched;
  TransferValues v;
  Tel() : Installation(2024, 3) {
    shell::vvvkrn = QStringLiteral("1037");
    v.mpr = 3;
    v.rdatz = regulationDate(QStringLiteral("2024"), 3);
    main.show();
    QObject::connect(&poll, &QTimer::timeout, &main, [this] {
      for (auto* w : main.findChildren<ui::BrowseWindow*>()) {
        if (!w->isOpened() || w->ended() || w->property("seen").toBool()) continue;
        w->setProperty("seen", true);
        browses << w->objectName() + "|" + w->title() + "|" + QString::number(w->model().rowCount());
        if (!watched.isEmpty() && QFile::exists(watched)) fileRowsAtView = int(DbfTable::open(watched, OpenMode::ReadOnly)->recordCount());
        ui::pressKey(&w->view(), Qt::Key_Escape);
      }
    });
    poll.start(10);
  }
  QString report() const { return station("O65001.dbf"); }
  QString table() const { return station("O65101.dbf"); }
  void f50(const std::vector<Row>& rows) { test::layTable(file("ispol/f5003.dbf"), kF50, rows); }
  void raifo(const std::vector<Row>& rows) { test::layTable(file("ispol/raifo03.dbf"), kRaifo, rows); }
  void f51(const std::vector<Row>& rows) { test::layTable(file("ispol/f5103.dbf"), kF51, rows); }
  void raifos(const std::vector<Row>& rows) { test::layTable(file("ispol/raifos03.dbf"), kRaifos, rows); }
};

Row own(const char* vo, const char* kod, std::initializer_list<const char*> nine) {
  Row r{{"vo", vo}, {"kod", kod}};
  const char* names[] = {"gk", "gc", "gm", "tk", "tc", "tm", "fk", "fc", "fm"};
  int i = 0;
  for (const char* a : nine) r[names[i++]] = dec(a);
  return r;
}
Row lower(const char* krn, const char* vo, const char* kod, const char* gm, const char* tm, const char* fm) {
  return {{"krn", krn}, {"vo", vo}, {"kod", kod}, {"gm", dec(gm)}, {"tm", dec(tm)}, {"fm", dec(fm)}};
}

TEST(TelFiles, RegulationDate) {
  for (const auto& [m, want] : {std::pair{3, "20050104"}, {1, "20050102"}, {11, "20050112"}, {12, "20050113"}})
    EXPECT_EQ(regulationDate(QStringLiteral("2005"), m), QString::fromLatin1(want)) << m;
  EXPECT_EQ(codeValue(QStringLiteral("0012")), 12);
  EXPECT_EQ(codeValue(QStringLiteral("1037    ")), 1037);
}

// The branch's report: the record read back, own rows with the local columns carried over,
// lower rows, the rows left out and the order; written only after the view closed.
TEST(TelFiles, BranchReportRecordAndRows) {
  Tel t;
  t.f50({own("2", "0104 0000000 000 ", {"10", "5", "3", "20", "6", "4", "30", "7", "12.5"}),
         own("1", " 000 1 01 02010 01 0000 110 ", {"0", "0", "100", "0", "0", "50", "0", "0", "1"}),
         own("9", "x", {"1", "1", "1", "1", "1", "1", "1", "1", "1"}),
         own("1", "000 1 05", {"0", "0", "0", "0", "0", "0", "0", "0", "0"})});
  t.raifo({lower("10370002", "2", "0104 0000000 000", "3", "4", "12.5"), lower("10370001", "1", "000 1 01 02010 01 0000 110", "100", "50", "1"),
           lower("10370001", "9", "x", "1", "1", "1"), lower("10370001", "1", "000 1 05", "0", "0", "0"),
           lower("", "1", "000 1 06", "1", "1", "1")});
  t.watched = t.report();
  prer = 5;
  ASSERT_TRUE(ptelf1(t.v));
  EXPECT_EQ(prer.get(), 0);
  ASSERT_EQ(t.browses, QStringList{"ot|Контрольная сумма            27.00|4"});
  EXPECT_EQ(t.fileRowsAtView, 0);
  const QJsonObject o = readBack(t.report());
  EXPECT_EQ(o["cp"].toInt(), 0xC9);
  QStringList fields;
  for (const auto& f : o["fields"].toArray()) fields << f.toString();
  EXPECT_EQ(fields, (QStringList{"KVB N(1,0)", "ORG N(8,0)", "RDT N(8,0)", "KFORM C(3,0)", "KBK C(30,0)", "KL N(3,0)", "KST N(3,0)",
                                 "P1 N(16,2)", "P2 N(16,2)", "P3 N(16,2)", "P4 N(16,2)", "P5 N(16,2)", "P6 N(16,2)", "P7 N(16,2)",
                                 "P8 N(16,2)", "P9 N(16,2)"}));
  EXPECT_EQ(rowsOf(o), (QStringList{"1037|1|0|000 1 01 02010 01 0000 110|100.0|0.0|100.0|50.0|0.0|50.0|1.0|0.0|1.0",
                                    "1037|2|0|0104 0000000 000|3.0|0.0|3.0|4.0|0.0|4.0|12.5|0.0|12.5",
                                    "10370001|1|0|000 1 01 02010 01 0000 110|100.0|0.0|100.0|50.0|0.0|50.0|1.0|0.0|1.0",
                                    "10370002|2|0|0104 0000000 000|3.0|0.0|3.0|4.0|0.0|4.0|12.5|0.0|12.5"}));
  for (const auto& r : o["rows"].toArray()) {
    EXPECT_EQ(r.toObject()["KVB"].toString(), "5");
    EXPECT_EQ(r.toObject()["RDT"].toString(), "20240104");
    EXPECT_EQ(r.toObject()["KFORM"].toString(), "650");
  }
}

// Outside a branch the own rows go as stored and the lower budgets' reports stay out; a code
// with leading zeros is written as its value; December's date ends in 13; a month without
// qualifying rows gives the record with no rows and control sum 0.00.
TEST(TelFiles, OwnReportOutsideBranch) {
  Tel t;
  shell::vvvobf = 1;
  shell::vvvkrn = QStringLiteral("0012");
  t.v.mpr = 12;
  t.v.rdatz = regulationDate(QStringLiteral("2024"), 12);
  test::layTable(t.file("ispol/f5012.dbf"), kF50, {own("2", "0104", {"1", "2", "3", "4", "5", "6", "7", "8", "9"})});
  t.raifo({lower("00120001", "2", "0104", "1", "1", "1")});
  ASSERT_TRUE(ptelf1(t.v));
  EXPECT_EQ(rowsOf(readBack(t.report())), QStringList{"12|2|0|0104|1.0|2.0|3.0|4.0|5.0|6.0|7.0|8.0|9.0"});
  EXPECT_EQ(readBack(t.report())["rows"].toArray()[0].toObject()["RDT"].toString(), "20240113");

  test::layTable(t.file("ispol/f5012.dbf"), kF50, {own("9", "x", {"1", "1", "1", "1", "1", "1", "1", "1", "1"})});
  t.browses.clear();
  ASSERT_TRUE(ptelf1(t.v));
  EXPECT_EQ(t.browses, QStringList{"ot|Контрольная сумма             0.00|0"});
  const QJsonObject o = readBack(t.report());
  EXPECT_EQ(o["fields"].toArray().size(), 16);
  EXPECT_TRUE(o["rows"].toArray().isEmpty());
}

// The branch's reference table: own rows left out for u1 "0", ctr 0 or three zero amounts;
// lower rows whatever their u1, only with fm; KBK without blanks, cut to 30; order ORG, KST, KBK.
TEST(TelFiles, BranchReferenceTable) {
  Tel t;
  auto ownRow = [](const char* vo, const char* ctr, const char* sp, const char* so, const char* u1, const char* fk, const char* fc,
                   const char* fm) {
    return Row{{"vo", vo}, {"ctr", ctr}, {"kodsp", sp}, {"kodso1", so}, {"u1", u1}, {"fk", dec(fk)}, {"fc", dec(fc)}, {"fm", dec(fm)}};
  };
  t.f51({ownRow("2", "7", "01 04", "2 1", "1", "9", "8", "5"), ownRow("1", "3", "0100", "", "0", "1", "1", "1"),
         ownRow("1", "0", "0100", "", "1", "1", "1", "1"), ownRow("1", "4", "0100", "", "1", "1", "1", "0"),
         ownRow("1", "5", "0200000000", "1234567890", "", "0", "0", "2")});
  auto low = [](const char* krn, const char* vo, const char* ctr, const char* sp, const char* so, const char* u1, const char* fm) {
    return Row{{"krn", krn}, {"vo", vo}, {"ctr", ctr}, {"kodsp", sp}, {"kodso1", so}, {"u1", u1}, {"fm", dec(fm)}};
  };
  t.raifos({low("10370001", "2", "7", "0104", "21", "0", "5"), low("10370001", "1", "5", "0200000000", "1234567890", "1", "2"),
            low("10370001", "1", "6", "0300", "", "1", "0"), low("10370001", "9", "8", "0400", "", "1", "3")});
  t.raifo({lower("10370001", "1", "000", "1", "1", "1")});
  ASSERT_TRUE(ptels1(t.v));
  EXPECT_EQ(t.browses, QStringList{"ts|Контрольная сумма            14.00|4"});
  const QJsonObject o = readBack(t.table());
  EXPECT_EQ(o["fields"].toArray().size(), 16);
  EXPECT_EQ(rowsOf(o), (QStringList{"1037|5|1|02000000001234567890|2.0|0.0|2.0|0.0|0.0|0.0|0.0|0.0|0.0",
                                    "1037|7|2|010421|5.0|0.0|5.0|0.0|0.0|0.0|0.0|0.0|0.0",
                                    "10370001|5|1|02000000001234567890|2.0|0.0|2.0|0.0|0.0|0.0|0.0|0.0|0.0",
                                    "10370001|7|2|010421|5.0|0.0|5.0|0.0|0.0|0.0|0.0|0.0|0.0"}));
  EXPECT_EQ(o["rows"].toArray()[0].toObject()["KFORM"].toString(), "651");
}

// The consolidated check: a cent apart stops with the message over the list of the own rows
// that differ, and leaves the file with the record and no rows.
TEST(TelFiles, ConsolidatedTotalsDiffer) {
  Tel t;
  t.f50({own("2", "0104", {"0", "0", "0", "0", "0", "0", "0", "0", "600"}), own("2", "0200", {"0", "0", "0", "0", "0", "0", "0", "0", "400"}),
         own("2", "0300", {"0", "0", "0", "0", "0", "0", "0", "0", "0"})});
  t.raifo({lower("10370001", "2", "0104", "0", "0", "599.99"), lower("10370001", "2", "0200", "0", "0", "400")});
  test::layTable(t.report(), transferFields(), {{{"ORG", 1}, {"KBK", "old"}}});
  ASSERT_FALSE(ptelf1(t.v));
  EXPECT_EQ(prer.get(), 1);
  ASSERT_EQ(t.ui.questions().size(), 1u);
  EXPECT_EQ(t.ui.questions()[0].text,
            QStringLiteral("Выполните расчёт консолидированного отчёта или проверку отчётов МО.               Контрольная сумма "
                           "консолидированного отчёта           1 000.00         Контрольная сумма отчётов МО             999.99"));
  EXPECT_EQ(t.ui.questions()[0].title, QStringLiteral("Формирование отчёта"));
  EXPECT_EQ(t.ui.questions()[0].icon, ui::Icon::Critical);
  EXPECT_EQ(t.browses, QStringList{"q05|Формирование отчёта|1"});
  EXPECT_TRUE(readBack(t.report())["rows"].toArray().isEmpty());
  EXPECT_EQ(readBack(t.report())["fields"].toArray().size(), 16);
}

}  // namespace
}  // namespace orve::exchange
