// The receipt of a lower budget's monthly report: the workbook road and the archive road, at
// the regional centre and elsewhere, the month's table shared with other workstations.
#include "exchange/receive/reports.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "exchange/formotra.h"
#include "exchange/formvars.h"
#include "exchange/receive/tests/station.h"
#include "import/formimp.h"
#include "maintenance/arj/arj.h"
#include "platform/dbf/journal.h"
#include "platform/ui/browse.h"
#include "platform/ui/events.h"
#include "platform/ui/mainwindow.h"

namespace orve::exchange::receive {
namespace {

using test::dec;
using test::ex;
using test::kExchange;
using test::Row;
using test::Station;

const std::vector<DbfField> kMonth = {DbfField::C("krn", 8),      DbfField::N("u", 6),        DbfField::C("vo", 1),
                                      DbfField::C("kod", 30),     DbfField::N("gm", 16, 2),   DbfField::N("tm", 16, 2),
                                      DbfField::N("fm", 16, 2),   DbfField::C("im", 254)};

Row month(const char* krn, const char* kod, const char* fm) { return {{"krn", krn}, {"kod", kod}, {"vo", "1"}, {"fm", dec(fm)}}; }

// "krn|kod|gm|tm|fm|u|im" of the rows not marked deleted.
QStringList rowsOf(const QString& path) { return test::rowsWith(path, {"krn", "kod", "vo", "gm", "tm", "fm", "u", "im"}); }

TEST(ReportCells, AmountsAndPlanOptions) {
  const std::pair<const char*, const char*> cells[] = {
      {"1 234,56", "1234.56"}, {"1\u00a0234,5", "1234.5"}, {"12.345", "12.35"}, {"", "0"}, {"abc", "0"}, {"-7,1x", "-7.1"}};
  for (const auto& [text, want] : cells) EXPECT_EQ(cellAmount(QString::fromUtf8(text)), dec(want)) << text;
  struct Case {
    int option;
    bool right;
    const char *gm, *tm;
  } cases[] = {{1, false, "1", "4"}, {1, true, "1", "4"}, {2, false, "0", "0"}, {2, true, "0", "0"},
               {3, false, "1", "0"}, {3, true, "1", "4"}};
  for (const Case& c : cases) {
    const Amounts a = planned(dec("1"), dec("4"), dec("7"), c.option, c.right);
    EXPECT_EQ(a.gm, dec(c.gm)) << c.option << c.right;
    EXPECT_EQ(a.tm, dec(c.tm)) << c.option << c.right;
    EXPECT_EQ(a.fm, dec("7"));
  }
  EXPECT_EQ(respaced("00010102000010000110", "1", false), QStringLiteral("000 1 01 02000 01 0000 110"));
  EXPECT_EQ(respaced("000 0100 0000000 000 000", "2", false), QStringLiteral("000 0100 0000000 000 000"));
  EXPECT_EQ(respaced("00001000000000000000", "2", true), QStringLiteral("00001000000000000000"));
  EXPECT_EQ(respaced("00001050201050000510", "5", false), QStringLiteral("000 01 05 02 01 05 0000 510"));
}

// The workbook road: the month must be the working one; the output's header row and rows
// without amounts drop out; the rows wait for the entry and the month's table is untouched.
TEST(ExcelRoad, RowsPendingForTheEntry) {
  Station s(2, QStringLiteral("10010001 Поселение"));
  test::layTable(s.monthPath(), kMonth, {month("10010001", "000 1 01 02000 01 0000 110", "5")});
  const QStringList before = rowsOf(s.monthPath());
  int forms = 0;
  std::vector<Row> sheet;
  receiveHooks().importForm = [&](const QString&, const QString&) {
    ++forms;
    if (!sheet.empty()) test::layTable(s.station("qotch.dbf"), import::outputFields(), sheet);
  };
  m2 = QStringLiteral("02");
  excelImport();
  EXPECT_EQ(forms, 0);
  EXPECT_EQ(s.ui.last().text, QStringLiteral("Месяц не совпадает с отчётным."));
  EXPECT_EQ(s.ui.last().title, QStringLiteral("Внимание!"));
  m2 = QStringLiteral("03");
  // The import form ends without a file: nothing happens.
  s.ui.clear();
  excelImport();
  EXPECT_EQ(forms, 1);
  EXPECT_TRUE(s.ui.shown().empty());
  sheet = {{{"n1", "n1"}, {"n5", "n5"}, {"n8", "n8"}, {"n12", "n12"}}, {{"n1", "000 1 01 02000 01 0000 110"}, {"n5", "0"}, {"n12", ""}}};
  excelImport();
  EXPECT_EQ(s.ui.last().text, QStringLiteral("Нет данных."));
  EXPECT_EQ(s.entries, 0);
  sheet.push_back({{"n1", "000 1 01 02000 01 0000 110"}, {"n5", "1 234,56"}, {"n8", "0,5"}, {"n12", "99"}});
  excelImport();
  EXPECT_EQ(s.entries, 1);
  EXPECT_EQ(impext.get(), 1);
  EXPECT_FALSE(QFile::exists(s.station("qotch.dbf")));
  EXPECT_EQ(rowsOf(pendingFile()), QStringList{"|000 1 01 02000 01 0000 110||1234.56|0.50|99.00|0|"});
  EXPECT_EQ(rowsOf(s.monthPath()), before);
  receiveHooks().importForm = nullptr;
}

// The centre takes a district's archive: its rows and its settlements' replace theirs, another
// district's stay; a row of another budget in the archive is not taken; only the report is
// extracted.
TEST(ArchiveRoad, CentreReplacesTheDistrictsRows) {
  Station s(1, QStringLiteral("1001     Район"));
  test::layTable(s.monthPath(), kMonth,
                 {month("1001    ", "old", "1"), month("10010005", "old", "2"), month("1002    ", "other", "3")});
  s.archive(QStringLiteral("1001"), {ex(1001, "000 1 01 02000 01 0000 110", 1, "100", "40", "70.5"),
                                     ex(1001, "999 9999 9999999", 2, "0", "4", "0"),
                                     ex(1001, "nothing", 1, "0", "0", "0"),
                                     ex(10010001, "000 1 01 02000 01 0000 110", 1, "10", "0", "7"),
                                     ex(10020001, "000 1 01 02000 01 0000 110", 1, "1", "1", "1")});
  archiveImport(false, {false, 1, false});
  EXPECT_EQ(rowsOf(s.monthPath()),
            (QStringList{"1002|other|1|0.00|0.00|3.00|0|", "1001|000 1 01 02000 01 0000 110|1|100.00|40.00|70.50|10|НДФЛ",
                         "1001|999 9999 9999999|2|0.00|4.00|0.00|0|", "10010001|000 1 01 02000 01 0000 110|1|10.00|0.00|7.00|10|НДФЛ"}));
  EXPECT_EQ(QDir(s.exchangeDir + QStringLiteral("/1001")).entryList(QDir::Files), QStringList{"O65001.dbf"});
  ASSERT_GE(s.ui.shown().size(), 1u);
  EXPECT_EQ(s.ui.shown().back().text,
            QStringLiteral("Выполнен импорт  2 отчётов. Контрольная сумма сводного =214.50, МО =17.00. Не приняты строки других бюджетов: 1"));
  EXPECT_EQ(s.ui.shown().back().timeout, 3);
  EXPECT_EQ(s.entries, 1);
  EXPECT_EQ(rowsOf(pendingFile()).size(), 2);
  // An independent reader takes the month's table.
  const auto r = orve::test::runPython(
      "import sys, dbfread\nt = dbfread.DBF(sys.argv[1], encoding='cp1251')\nprint(';'.join(r['KRN'].strip() + '=' + str(r['FM']) for r in t))",
      {s.monthPath()});
  EXPECT_EQ(r.out.trimmed(), QStringLiteral("1002=3.0;1001=70.5;1001=0.0;10010001=7.0"));
  // "Искл. текущий план ": the left click takes no current plan, the right click does.
  archiveImport(false, {false, 3, false});
  EXPECT_TRUE(rowsOf(s.monthPath()).at(1).contains(QStringLiteral("|100.00|0.00|70.50|")));
  archiveImport(true, {false, 3, false});
  EXPECT_TRUE(rowsOf(s.monthPath()).at(1).contains(QStringLiteral("|100.00|40.00|70.50|")));
  // "Искл. план" keeps a row with only P4, as zeros.
  archiveImport(false, {false, 2, false});
  EXPECT_TRUE(rowsOf(s.monthPath()).contains(QStringLiteral("1001|999 9999 9999999|2|0.00|0.00|0.00|0|")));
}

// What stops an import, and nothing written then.
TEST(ArchiveRoad, Refusals) {
  Station s(1, QStringLiteral("10010001 Поселение"));
  test::layTable(s.monthPath(), kMonth, {month("1001    ", "old", "1")});
  const QStringList before = rowsOf(s.monthPath());
  archiveImport(false, {});
  EXPECT_EQ(s.ui.last().text, QStringLiteral("Выполните выбор кода района для импорта отчёта."));
  EXPECT_EQ(s.ui.last().title, QStringLiteral("Прервать"));
  rnode = QStringLiteral("1001     Район");
  archiveImport(false, {});
  EXPECT_EQ(s.ui.last().text, QStringLiteral("Отчета за месяц нет."));
  {
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", "/nonexistent");
    archiveImport(false, {});
    qputenv("PATH", path);
  }
  EXPECT_EQ(s.ui.last().kind, ui::Shown::Wait);
  EXPECT_EQ(s.ui.last().text, QStringLiteral("Запишите arj.exe в папку ") + paths::shown(s.db) + QLatin1Char('/'));
  // An extracted file kept: the left click with "не извлекать" takes it without the archive,
  // the right click erases it and finds no report.
  test::layTable(s.exchangeDir + QStringLiteral("/1001/O65001.dbf"), kExchange, {ex(1001, "k", 1, "0", "0", "5")});
  archiveImport(false, {false, 1, true});
  EXPECT_EQ(rowsOf(s.monthPath()), QStringList{"1001|k|1|0.00|0.00|5.00|0|"});
  archiveImport(true, {false, 1, true});
  EXPECT_EQ(s.ui.last().text, QStringLiteral("Отчета за месяц нет."));
  EXPECT_FALSE(QFile::exists(s.exchangeDir + QStringLiteral("/1001/O65001.dbf")));
  (void)before;
}

// The preview of the exchange file: Esc in it writes nothing.
TEST(ArchiveRoad, EscInThePreviewWritesNothing) {
  Station s(1, QStringLiteral("1001     Район"));
  ui::MainWindow main;
  main.show();
  test::layTable(s.monthPath(), kMonth, {month("1001    ", "old", "1")});
  s.archive(QStringLiteral("1001"), {ex(1001, "a", 1, "1", "0", "2"), ex(10010001, "b", 1, "0", "0", "4")});
  QString title;
  // The browse opens once the archiver has ended.
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, &main, [&] {
    auto* w = main.findChild<ui::BrowseWindow*>(QStringLiteral("O65001"));
    if (!w || !w->isOpened()) return;
    poll.stop();
    title = w->title();
    ui::pressKey(&w->view(), Qt::Key_Escape);
  });
  poll.start(10);
  archiveImport(false, {true, 1, false});
  EXPECT_EQ(title, QStringLiteral("Esc-прервать. Исходный файл. Контрольная сумма сводного =3, МО =4"));
  EXPECT_EQ(rowsOf(s.monthPath()), QStringList{"1001|old|1|0.00|0.00|1.00|0|"});
  EXPECT_EQ(s.entries, 0);
}

// District 1037's codes regrouped; the left click's look at the codes.
TEST(ArchiveRoad, CodesOfTheReport) {
  Station s(1, QStringLiteral("1037     Район"));
  s.archive(QStringLiteral("1037"), {ex(1037, "00010102000010000110", 1, "0", "0", "1"),
                                     ex(1037, "000 2 02 05000 00 0000 151", 1, "0", "0", "2")});
  archiveImport(false, {false, 1, false});
  const QStringList pending = rowsOf(pendingFile());
  EXPECT_EQ(pending, (QStringList{"1037|000 1 01 02000 01 0000 110|1|0.00|0.00|1.00|10|НДФЛ",
                                  "1037|000 2 02 05000 03 0000 151|1|0.00|0.00|2.00|0|"}));
  std::vector<ReportRow> old{{"1037", 0, "2", "0100", "", {}}, {"1037", 0, "1", "000 2 02 05000 00 0000 151", "", {}}};
  EXPECT_EQ(checkCodes(old), QStringLiteral("Отчёт выполнен по старой схеме. Расходы не расшифрованы по статьям."));
  EXPECT_EQ(old[1].kod, QStringLiteral("000 2 02 05000 00 0000 151"));
  std::vector<ReportRow> both{{"1037", 0, "1", "000 2 02 05000 00 0000 151", "", {}},
                              {"1037", 0, "1", "000 2 02 05000 03 0000 151", "", {}}};
  EXPECT_EQ(checkCodes(both), QString());
  EXPECT_EQ(both[0].kod, QStringLiteral("000 2 02 05000 00 0000 151"));
}

// Another budget: the rows wait for the entry, the month's table is not written.
TEST(ArchiveRoad, BranchRowsOnlyPending) {
  Station s(2, QStringLiteral("10010001 Поселение"));
  shell::vvvkrn = QStringLiteral("1001");
  QDir().mkpath(s.exchangeDir);
  s.archive(QStringLiteral("0001"), {ex(1, "k", 1, "0", "0", "5")});
  const QStringList before = rowsOf(s.monthPath());
  archiveImport(false, {false, 1, false});
  EXPECT_EQ(rowsOf(pendingFile()), QStringList{"1001   1|k|1|0.00|0.00|5.00|0|"});
  EXPECT_TRUE(QFile::exists(s.station("0001/O65001.dbf")));
  EXPECT_EQ(rowsOf(s.monthPath()), before);
  EXPECT_EQ(s.entries, 1);
}

// The month's table held by another workstation: Esc leaves it as it was; a workstation
// killed in the middle of its import leaves the former rows or the whole new report.
// "Обзор" through its button: the folder dialog starts at the exchange folder and its choice
// becomes the folder of both pages; a cancelled dialog keeps it.
TEST(ExchangeFolder, ChosenThroughTheButton) {
  Station s(2, QStringLiteral("1001     Район"));
  test::ShownForm shown;
  Frame& f = shown.f;
  obzor = paths::toStored(s.exchangeDir) + QStringLiteral("\\");
  auto* button = f.page[0]->findChild<QWidget*>(QStringLiteral("Bcdobutton5"));
  auto* box = f.page[0]->findChild<QLineEdit*>(QStringLiteral("obzor"));
  ASSERT_TRUE(button && box);
  const QString other = s.dir.path() + QStringLiteral("/Отчёты МО");
  QDir().mkpath(other);
  s.ui.reply(other);
  test::click(button);
  ASSERT_EQ(s.ui.last().kind, ui::Shown::Folder);
  EXPECT_EQ(s.ui.last().title, QStringLiteral("Отчет ") + dzag.get());
  EXPECT_EQ(s.ui.last().text, s.exchangeDir + QLatin1Char('/'));
  const QString chosen = paths::toStored(other) + QStringLiteral("\\");
  EXPECT_EQ(obzor.get(), chosen);
  EXPECT_EQ(box->text(), paths::shown(chosen));
  s.ui.cancel();
  test::click(button);
  EXPECT_EQ(obzor.get(), chosen);
  // The box shows the folder as it lies on this machine. The page "Справочная таблица" chooses
  // the same folder, and the page "Отчёт" shows it.
  auto* button2 = f.page[1]->findChild<QWidget*>(QStringLiteral("Bcdobutton5"));
  auto* box2 = f.page[1]->findChild<QLineEdit*>(QStringLiteral("obzor"));
  ASSERT_TRUE(button2 && box2);
  EXPECT_EQ(box2->text(), paths::shown(chosen));
  s.ui.reply(s.exchangeDir);
  f.pages->setCurrentIndex(1);
  test::click(button2);
  EXPECT_EQ(s.ui.last().text, other + QLatin1Char('/'));
  const QString back = paths::toStored(s.exchangeDir) + QStringLiteral("\\");
  EXPECT_EQ(obzor.get(), back);
  EXPECT_EQ(box->text(), paths::shown(back));
  EXPECT_EQ(box2->text(), paths::shown(back));
  // A folder outside the installation (a removable disk) is kept as chosen, and the district's
  // archive is taken from there (by the centre).
  shell::vvvobf = 1;
  rnode = QStringLiteral("1001     Район");
  QTemporaryDir disk;
  const QString district = QStringLiteral("1001");
  s.archive(district, {ex(1001, "000 1 01 02000 01 0000 110", 1, "100", "40", "70.5")});
  const QString name = QStringLiteral("/MO1001") + QStringLiteral("03.ARJ");
  ASSERT_TRUE(QFile::rename(s.exchangeDir + name, disk.path() + name));
  s.ui.reply(disk.path());
  test::click(button2);
  EXPECT_EQ(obzor.get(), disk.path() + QLatin1Char('/'));
  EXPECT_EQ(box->text(), disk.path() + QLatin1Char('/'));
  archiveImport(false, {false, 1, false});
  EXPECT_EQ(s.ui.shown().back().text.left(26), QStringLiteral("Выполнен импорт  1 отчётов"));
  EXPECT_TRUE(QFile::exists(disk.path() + QStringLiteral("/1001/O65001.dbf")));
  closeFrame(f);
}

TEST(MonthTable, BusyAndKilled) {
  Station s(1, QStringLiteral("1001     Район"));
  test::layTable(s.monthPath(), kMonth, {month("1001    ", "old", "1"), month("1002    ", "other", "3")});
  const QStringList before = rowsOf(s.monthPath());
  s.archive(QStringLiteral("1001"), {ex(1001, "new", 1, "0", "0", "9")});
  {
    orve::test::HeldElsewhere other([&] { DbfTable::open(s.monthPath(), OpenMode::Shared).release(); });
    s.ui.answer(ui::Answer::Retry).answer(ui::Answer::Cancel);
    archiveImport(false, {false, 1, false});
    const auto asked = s.ui.questions();
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].text, QStringLiteral("Файл отчётов занят. Повторить попытку -Enter. Отменить -Esc"));
    EXPECT_EQ(asked[0].preselected, ui::Answer::Retry);
  }
  EXPECT_EQ(rowsOf(s.monthPath()), before);
  EXPECT_EQ(s.entries, 0);

  std::vector<ReportRow> rows;
  for (int i = 0; i < 20000; ++i) rows.push_back({"1001    ", 0, "1", QString::number(i), "", {dec("1"), {}, {}}});
  const int killed = test::killWhileStoring(
      s.monthPath(),
      [&] { replaceExclusive(s.monthPath(), [](const QString& k) { return k.startsWith(QStringLiteral("1001")); }, rows, [] { return false; }); },
      before, 20001, rowsOf);
  EXPECT_GT(killed, 0);
}

}  // namespace
}  // namespace orve::exchange::receive
