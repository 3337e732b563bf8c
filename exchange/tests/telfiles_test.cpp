// The report file and the reference-table file a branch sends up: the record read back by an
// independent reader, the rows each file takes, the checks that stop the writers, the missing
// sources, the final view before the write and a file another process holds.
#include <gtest/gtest.h>

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <QLineEdit>
#include <QPushButton>

#include "exchange/telfiles.h"
#include "exchange/tests/fixture.h"
#include "platform/ui/browse.h"
#include "platform/ui/events.h"
#include "platform/ui/forms.h"
#include "platform/ui/mainwindow.h"
#include "statement/posting.h"

#include <random>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace orve::exchange {
namespace {

using test::dec;
using test::Row;

using test::kF50;
using test::kF51;
using test::kRaifo;
using test::kRaifos;
using test::kTsps;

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
  QStringList headers;  // each browse's column headers with their pictures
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
        QStringList h;
        for (int c = 0; c < w->model().columnCount(); ++c) h << w->model().column(c).header + " " + w->model().column(c).picture;
        headers << h.join(',');
        if (!watched.isEmpty() && QFile::exists(watched)) fileRowsAtView = int(DbfTable::open(watched, OpenMode::ReadOnly)->recordCount());
        ui::pressKey(&w->view(), Qt::Key_Escape);
      }
    });
    poll.start(10);
  }
  QString report() const { return station("O65001.dbf"); }
  QString refTable() const { return station("O65101.dbf"); }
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
  const QJsonObject o = readBack(t.refTable());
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
  EXPECT_EQ(t.headers, QStringList{"ORG ,KL ,KBK ,Консолидир. 999 999 999 999.99,В отчетах МО 999 999 999 999.99"});
  EXPECT_TRUE(readBack(t.report())["rows"].toArray().isEmpty());
  EXPECT_EQ(readBack(t.report())["fields"].toArray().size(), 16);
}

// Each source table can be had exclusively by another process once a writer has ended.
bool sourcesFree(const Tel& t) {
  QStringList files;
  for (const char* n : {"ispol/f5003.dbf", "ispol/raifo03.dbf", "ispol/f5103.dbf", "ispol/raifos03.dbf", "ispol/ctab.dbf", "tsps.dbf",
                        "3_MR/td01.dbf", "3_MR/bsporg1.dbf"})
    if (QFile::exists(t.file(QString::fromLatin1(n)))) files << t.file(QString::fromLatin1(n));
  files << t.table(QStringLiteral("td01")) << t.table(QStringLiteral("bsporg1"));
  return orve::test::inProcesses(1, [&] {
    for (const QString& f : files) DbfTable::open(f, OpenMode::Exclusive);
  });
}

// A missing source stops the writer before the file is touched: an earlier file stays byte
// for byte, `prer` is 1, and nothing is left open.
TEST(TelFiles, MissingSources) {
  struct Case {
    const char* what;
    int obf;
    bool report;  // ptelf1, else ptels1
    std::vector<const char*> present;
    const char* text;
    const char* title;  // empty: a wait window
  };
  const std::vector<Case> cases = {
      {"branch without raifo", 2, true, {"f50"}, "Нет отчетов МО", ""},
      {"no f50", 2, true, {"raifo"}, "Выполните расчет отчета", "Формирование отчёта"},
      {"branch without raifos", 2, false, {"raifo", "f51"}, "Нет справок МО", ""},
      {"no f51", 2, false, {"raifo", "raifos"}, "Выполните расчет справочной таблицы", "Формирование таблицы"},
      {"subject without raifo", 1, false, {"raifos", "f51"}, "Нет отчетов МО", ""},
  };
  for (const Case& c : cases) {
    Tel t;
    shell::vvvobf = c.obf;
    for (const char* p : c.present) {
      const QString n = QString::fromLatin1(p);
      if (n == "f50") t.f50({own("2", "0104", {"0", "0", "0", "0", "0", "0", "0", "0", "1"})});
      if (n == "raifo") t.raifo({});
      if (n == "f51") t.f51({});
      if (n == "raifos") t.raifos({});
    }
    const QString target = c.report ? t.report() : t.refTable();
    orve::test::writeFile(target, "earlier file");
    prer = 0;
    EXPECT_FALSE(c.report ? ptelf1(t.v) : ptels1(t.v)) << c.what;
    EXPECT_EQ(prer.get(), 1) << c.what;
    EXPECT_EQ(orve::test::readFile(target), QByteArray("earlier file")) << c.what;
    ASSERT_EQ(t.ui.shown().size(), 1u) << c.what;
    const ui::Shown& s = t.ui.shown()[0];
    EXPECT_EQ(s.text, QString::fromUtf8(c.text)) << c.what;
    if (*c.title) {
      EXPECT_EQ(s.kind, ui::Shown::Ask) << c.what;
      EXPECT_EQ(s.title, QString::fromUtf8(c.title)) << c.what;
      EXPECT_EQ(s.icon, ui::Icon::Critical) << c.what;
    } else {
      EXPECT_EQ(s.kind, ui::Shown::Wait) << c.what;
    }
    EXPECT_TRUE(sourcesFree(t)) << c.what;
  }
}

// A file another process holds is not written: the failure is named, `prer` is 1 and the file
// stays as it was; once it is let go the same run writes it.
TEST(TelFiles, FileHeldElsewhere) {
  Tel t;
  t.f50({own("2", "0104", {"0", "0", "0", "0", "0", "0", "0", "0", "1"})});
  t.raifo({lower("10370001", "2", "0104", "0", "0", "1")});
  t.f51({{{"vo", "2"}, {"ctr", "7"}, {"kodsp", "0104"}, {"fm", dec("1")}}});
  t.raifos({{{"krn", "10370001"}, {"vo", "2"}, {"ctr", "7"}, {"kodsp", "0104"}, {"fm", dec("1")}}});
  for (const bool report : {true, false}) {
    const QString target = report ? t.report() : t.refTable();
    test::layTable(target, transferFields(), {{{"ORG", 1}, {"KBK", "old"}}});
    const QByteArray before = orve::test::readFile(target);
    {
      orve::test::HeldElsewhere held([&] { static auto keep = DbfTable::open(target, OpenMode::Shared); });
      t.ui.clear();
      EXPECT_FALSE(report ? ptelf1(t.v) : ptels1(t.v));
      EXPECT_EQ(prer.get(), 1);
      EXPECT_EQ(t.ui.texts(), QStringList{report ? "Сбой при записи отчета." : "Сбой при записи справочной таблицы."});
      EXPECT_EQ(t.ui.questions()[0].title, report ? QStringLiteral("Формирование отчёта") : QStringLiteral("Формирование таблицы"));
      EXPECT_EQ(orve::test::readFile(target), before);
    }
    EXPECT_TRUE(report ? ptelf1(t.v) : ptels1(t.v));
    EXPECT_EQ(rowsOf(readBack(target)).size(), 2);
    EXPECT_TRUE(sourcesFree(t));
  }
}

// The reference table's consolidated check names its own texts, in 16 characters.
TEST(TelFiles, ConsolidatedTablesDiffer) {
  Tel t;
  t.raifo({lower("10370001", "1", "000", "0", "0", "1")});
  t.f51({{{"vo", "2"}, {"ctr", "7"}, {"kodsp", "0104"}, {"fm", dec("1000")}}});
  t.raifos({{{"krn", "10370001"}, {"vo", "2"}, {"ctr", "7"}, {"kodsp", "0104"}, {"fm", dec("999.99")}}});
  EXPECT_FALSE(ptels1(t.v));
  EXPECT_EQ(t.ui.texts(), QStringList{"Выполните расчёт консолидированной справочной таблицы или проверку итогов в таблицах МО.     "
                                      "          Контрольная сумма консолидированной таблицы          1000.00         Контрольная сумма "
                                      "таблиц МО           999.99"});
  EXPECT_EQ(t.ui.questions()[0].title, QStringLiteral("Формирование таблицы"));
  EXPECT_EQ(t.browses, QStringList{"q05|Формирование таблицы|1"});
  EXPECT_EQ(t.headers, QStringList{"ORG ,KL ,KBK ,Консолидир. ,В табл. МО "});
  EXPECT_TRUE(readBack(t.refTable())["rows"].toArray().isEmpty());
}

// The budget of a subject compares its lower budgets' reports with their reference tables: a
// count that differs stops, and so does an expense of a schema row that differs.
TEST(TelFiles, ReportsAgainstReferenceTables) {
  Tel t;
  shell::vvvobf = 1;
  test::layTable(t.file("tsps.dbf"), kTsps,
                 {{{"vo", "2"}, {"ctr", "5"}, {"kodsp", "0104"}, {"kodso1", "211"}}, {{"vo", "2"}, {"ctr", "17"}, {"kodsp", "0200"}, {"kodso1", "211"}}});
  t.f51({{{"vo", "2"}, {"ctr", "5"}, {"kodsp", "0104"}, {"kodso1", "211"}, {"fk", dec("1")}}});
  const char* kod = "000 0104 0000000 000 211";  // section at 5-8, item at 22-24
  auto tab = [](const char* krn, const char* ctr, const char* sp, const char* fm) {
    return Row{{"krn", krn}, {"vo", "2"}, {"ctr", ctr}, {"kodsp", sp}, {"kodso1", "211"}, {"fm", dec(fm)}};
  };
  // Two budgets with reports, one with a reference table, no amount apart.
  t.raifo({lower("10370001", "2", kod, "0", "0", "90"), lower("10370002", "2", kod, "0", "0", "5")});
  t.raifos({tab("10370001", "5", "0104", "90")});
  EXPECT_FALSE(ptels1(t.v));
  EXPECT_EQ(prer.get(), 1);
  ASSERT_EQ(t.ui.questions().size(), 1u);
  EXPECT_TRUE(t.ui.questions()[0].text.startsWith("Передано отчётов 2, справочных таблиц 1")) << t.ui.questions()[0].text.toStdString();
  EXPECT_EQ(t.ui.questions()[0].title, QStringLiteral("Формирование таблицы"));
  // Both have tables now: 100 against 90 names the first; a row without a report row and a row
  // of line 17 make no difference.
  t.ui.clear();
  t.browses.clear();
  t.raifos({tab("10370001", "5", "0104", "100"), tab("10370002", "5", "0104", "5"), tab("10370002", "5", "0300", "7"),
            tab("10370002", "17", "0104", "8")});
  EXPECT_FALSE(ptels1(t.v));
  EXPECT_EQ(t.ui.texts(), QStringList{"    Не совпадают суммы расходов в отчёте и справочной таблице для кодов бюджета: 10370001  "});
  EXPECT_EQ(t.browses, QStringList{"q05|1|1"});
  // Agreed: the file is written.
  t.ui.clear();
  t.raifos({tab("10370001", "5", "0104", "90"), tab("10370002", "5", "0104", "5"), tab("10370002", "5", "0300", "7")});
  EXPECT_TRUE(ptels1(t.v));
  EXPECT_EQ(rowsOf(readBack(t.refTable())), QStringList{"1037|5|2|0104211|1.0|0.0|0.0|0.0|0.0|0.0|0.0|0.0|0.0"});
  EXPECT_TRUE(sourcesFree(t));
}

// Sent funds against the cash execution the lower budgets report, over 5,000 generated
// postings of both bases: the test's own sums in integer kopecks, debit +, credit −, up to the
// working month, deleted rows left out, the sub-base's row negated by its sign.
TEST(TelFiles, TransferredFunds) {
  Tel t;
  t.replaceRows(QStringLiteral("bsporg1"), {{{"nrs", "R1"}, {"nomb", "B1"}, {"krn", "10370001"}},
                                            {{"nrs", "R2"}, {"nomb", "B1"}, {"krn", "0012"}},
                                            {{"nrs", "S1"}, {"nomb", "B1"}, {"krn", "10370001"}}});
  std::mt19937 gen(128);
  std::vector<Row> mine, sub;
  std::vector<bool> gone;
  std::map<QString, std::array<qint64, 13>> kop;  // budget → kopecks by month, of both bases
  for (int i = 0; i < 5000; ++i) {
    const bool inSub = i % 5 == 0;
    const int month = 1 + int(gen() % 12);
    const qint64 k = 1 + qint64(gen() % 10000000);
    const bool debit = gen() % 3 != 0, deleted = gen() % 50 == 0;
    const char* nrs = inSub ? "S1" : (gen() % 2 ? "R1" : "R2");
    Row r{{"dv", QDate(2024, month, 1 + int(gen() % 28))}, {"nd", debit ? "140201900" : "X"}, {"nk", debit ? "X" : "140201900"},
          {"sumst", Decimal::fromInt(k, 2)}, {"nrs", nrs}, {"nomb", "B1"}};
    (inSub ? sub : mine).push_back(r);
    if (!inSub) gone.push_back(deleted);
    if (deleted && !inSub) continue;
    // The sub-base's source is subtracted ("-"); its S1 is 10370002 there, not this base's 10370001.
    const QString krn = inSub ? "10370002" : (QString::fromLatin1(nrs) == "R1" ? "10370001" : "0012");
    kop[krn][size_t(month)] += (debit ? k : -k) * (inSub ? -1 : 1);
  }
  t.replaceRows(QStringLiteral("td01"), mine);
  {
    auto td = DbfTable::open(t.table(QStringLiteral("td01")), OpenMode::Exclusive);
    const uint32_t first = td->recordCount() - uint32_t(mine.size());
    for (size_t i = 0; i < gone.size(); ++i)
      if (gone[i]) td->setDeleted(first + uint32_t(i) + 1, true);
  }
  test::layTable(t.file("3_MR/td01.dbf"), statement::td01Fields(), sub);
  test::layTable(t.file("3_MR/bsporg1.dbf"), {DbfField::C("nrs", 20), DbfField::C("nomb", 9), DbfField::C("krn", 10)},
                 {{{"nrs", "S1"}, {"nomb", "B1"}, {"krn", "10370002"}}});
  test::layTable(t.file("ispol/ctab.dbf"),
                 {DbfField::C("dk", 1), DbfField::C("nd", 9), DbfField::C("kod", 27), DbfField::C("vo", 1), DbfField::C("zn", 1)},
                 {{{"nd", "140201900"}, {"kod", "000 2 02"}, {"vo", "1"}}, {{"dk", "m"}, {"nd", "140201900"}, {"kod", "000 2 02"}, {"vo", "1"}, {"zn", "-"}}});
  const QString kod = QStringLiteral("000 2 02");
  for (const auto& [month, divisor] : {std::pair{"11", 1}, {"05", 1000}}) {
    SCOPED_TRACE(month);
    shell::grmes = QString::fromLatin1(month);
    const int upTo = QString::fromLatin1(month).toInt();
    auto total = [&](const QString& krn) {
      qint64 s = 0;
      for (int m = 1; m <= upTo; ++m) s += kop[krn][size_t(m)];
      return s;
    };
    auto shown = [&](qint64 kopecks) { return Decimal::fromInt(kopecks, 2).divide(Decimal::fromInt(divisor), 2); };
    const Decimal s1 = shown(total("10370001")), s2 = shown(total("10370002")), s12 = shown(total("0012"));
    const Decimal district = shown(total("10370001") + total("10370002"));
    const Decimal f1 = s1 + dec("1.00"), f2 = s2 - dec("1.01");
    t.raifo({lower("10370001", "1", "000 2 02", "0", "0", f1.toString(2).toLatin1()), lower("10370002", "1", " 000 2 02", "0", "0", f2.toString(2).toLatin1()),
             lower("0012", "1", "000 2 02", "0", "0", (s12 + dec("5")).toString(2).toLatin1())});
    // The own row equals the lower total (the consolidated check passes) and differs from the district's sum.
    t.f50({own("1", "000 2 02", {"0", "0", "0", "0", "0", "0", "0", "0", (f1 + f2 + s12 + dec("5")).toString(2).toLatin1()})});
    QFile::remove(t.station("q05.dbf"));
    t.ui.clear();
    t.browses.clear();
    const QString container = shell::basebdg.get();
    ASSERT_TRUE(ptelf1(t.v));
    EXPECT_EQ(prer.get(), 0);
    EXPECT_EQ(shell::basebdg.get(), container);
    EXPECT_EQ(t.ui.texts(), QStringList{"Не совпадают переданные и полученые средства."});
    ASSERT_EQ(t.browses.size(), 2);
    EXPECT_EQ(t.browses[0], QStringLiteral("q05|Не совпадают переданные и полученые средства.|3"));
    // Listed: the own row against the district (its lower total is 2 apart less 0.01), 10370002
    // (1.01 apart) and 0012 matched as 12; 10370001 (1.00 apart) passes.
    const auto r = orve::test::runPython(
        "import sys, dbfread\nprint(';'.join('%d|%s|%s' % (r['ORG'], r['P7'], r['SUMST']) for r in dbfread.DBF(sys.argv[1])))",
        {t.station("q05.dbf")});
    const Decimal ownP7 = f1 + f2 + s12 + dec("5");
    QStringList want = {QStringLiteral("12|%1|%2").arg((s12 + dec("5")).toString(2), s12.toString(2)),
                        QStringLiteral("1037|%1|%2").arg(ownP7.toString(2), district.toString(2)),
                        QStringLiteral("10370002|%1|%2").arg(f2.toString(2), s2.toString(2))};
    QStringList got = r.out.trimmed().split(';');
    for (QString& g : got) {
      QStringList p = g.split('|');
      for (int i = 1; i < p.size(); ++i) p[i] = Decimal::parse(p[i])->toString(2);
      g = p.join('|');
    }
    EXPECT_EQ(got, want);
    EXPECT_EQ(rowsOf(readBack(t.report())).size(), 4);
    EXPECT_TRUE(sourcesFree(t));
  }
  // The reading cancelled in its progress window stops the writer with nothing sent.
  t.ui.cancelProgressAtStep(1);
  t.ui.clear();
  EXPECT_FALSE(ptelf1(t.v));

  EXPECT_EQ(prer.get(), 1);
  EXPECT_TRUE(readBack(t.report())["rows"].toArray().isEmpty());
  EXPECT_TRUE(sourcesFree(t));
}

// Two processes writing the file at once, and one killed while it writes: the file is always a
// whole table (the earlier one, the emptied one or the whole new one), and the next run writes it.
TEST(TelFiles, TwoProcessesAndAKilledOne) {
  test::Installation t(2024, 3);  // no main window: the views are skipped
  shell::vvvkrn = QStringLiteral("1037");
  TransferValues v;
  v.mpr = 3;
  v.rdatz = regulationDate(QStringLiteral("2024"), 3);
  std::vector<Row> rows;
  for (int i = 0; i < 60000; ++i)
    rows.push_back(own("2", QStringLiteral("%1").arg(i, 6, 10, QLatin1Char('0')).toLatin1().constData(),
                       {"1", "0", "1", "2", "0", "2", "3", "0", "3"}));
  test::layTable(t.file("ispol/f5003.dbf"), kF50, rows);
  test::layTable(t.file("ispol/raifo03.dbf"), kRaifo, {});
  shell::vvvobf = 1;  // no lower budgets: the own rows only
  const QString target = t.station("O65001.dbf");
  auto count = [&] {
    const auto r = orve::test::runPython("import sys, dbfread\nprint(len(list(dbfread.DBF(sys.argv[1]))))", {target});
    return r.exitCode == 0 ? r.out.trimmed().toInt() : -1;
  };
  // Two workstations, each with its own folder, writing from the same sources at once.
  const QString stored = shell::dfoxus.get();
  ASSERT_TRUE(orve::test::inProcesses(2, [&] {
    const QString own = QStringLiteral("w%1").arg(::getpid());
    QDir(t.station(QString())).mkpath(own);
    shell::dfoxus = paths::joinStored(stored, own);
    if (!ptelf1(v)) throw Error(QStringLiteral("not written"));
  }));
  const QStringList folders = QDir(t.station(QString())).entryList({QStringLiteral("w*")}, QDir::Dirs);
  ASSERT_EQ(folders.size(), 2);
  for (const QString& f : folders)
    EXPECT_EQ(DbfTable::open(t.station(f + QStringLiteral("/O65001.dbf")), OpenMode::ReadOnly)->recordCount(), 60000u);
  // A killed writer leaves the file it found: a whole one from an earlier write, or the
  // emptied one, never a part.
  ASSERT_TRUE(ptelf1(v));
  ASSERT_EQ(count(), 60000);
  for (int delay : {5, 20, 60, 150, 300}) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      ptelf1(v);
      ::_exit(0);
    }
    ::usleep(useconds_t(delay) * 1000);
    ::kill(pid, SIGKILL);
    int st = 0;
    ::waitpid(pid, &st, 0);
    const int n = count();
    EXPECT_TRUE(n == 0 || n == 60000) << delay << " ms: " << n;
  }
  EXPECT_TRUE(ptelf1(v));
  EXPECT_EQ(count(), 60000);
}

// The transfer form's two report buttons: enabled up to 2005 only; a click writes the file of
// the working month under the name typed into its box.
TEST(TelFiles, TransferFormButtons) {
  Tel t;
  t.f50({own("2", "0104", {"0", "0", "0", "0", "0", "0", "0", "0", "1"})});
  t.raifo({lower("10370001", "2", "0104", "0", "0", "1")});
  {
    auto form = formtel1Form();
    EXPECT_FALSE(form->findChild<QWidget*>(QStringLiteral("Command9"))->isEnabled());
    EXPECT_FALSE(form->findChild<QWidget*>(QStringLiteral("Command1"))->isEnabled());
  }
  shell::grgod = QStringLiteral("2005");
  auto form = formtel1Form();
  EXPECT_EQ(shell::blokirovka.get(), 1);
  auto* name = form->findChild<QLineEdit*>(QStringLiteral("Text13"));
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name->text(), QStringLiteral("O65001.dbf"));
  name->setText(QStringLiteral("X65001.dbf"));
  auto* button = form->findChild<QPushButton*>(QStringLiteral("Command9"));
  ASSERT_TRUE(button && button->isEnabled());
  test::click(button);
  const QJsonObject o = readBack(t.station("X65001.dbf"));
  EXPECT_EQ(rowsOf(o).size(), 2);
  EXPECT_EQ(o["rows"].toArray()[0].toObject()["RDT"].toString(), "20050104");
  form.reset();
  EXPECT_EQ(shell::blokirovka.get(), 0);
}

// An amount the record cannot hold is an error naming the row, never a cut figure.
TEST(TelFiles, AmountTooWide) {
  Tel t;
  shell::vvvobf = 1;
  std::vector<DbfField> wide = kF50;
  for (DbfField& f : wide)
    if (f.type == 'N' && f.decimals == 2) f.width = 20;
  test::layTable(t.file("ispol/f5003.dbf"), wide, {own("2", "0104", {"0", "0", "0", "0", "0", "0", "12345678901234.00", "0", "0"})});
  try {
    ptelf1(t.v);
    ADD_FAILURE() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(e.message(), QStringLiteral("Сумма P7 не помещается в поле отчёта: ORG 1037, KBK 0104, сумма 12345678901234.00"));
    EXPECT_EQ(e.file(), t.file("ispol/f5003.dbf"));
  }
  EXPECT_EQ(prer.get(), 1);
  EXPECT_TRUE(readBack(t.report())["rows"].toArray().isEmpty());
}

}  // namespace
}  // namespace orve::exchange
