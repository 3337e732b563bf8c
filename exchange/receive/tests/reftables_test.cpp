// The receipt of a lower budget's reference table: the workbook road, the archive road at the
// regional centre and elsewhere, and the month's file shared with other workstations.
#include "exchange/receive/reftables.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "exchange/formotra.h"
#include "exchange/formvars.h"
#include "exchange/receive/tests/station.h"
#include "import/formimp.h"
#include "platform/dbf/journal.h"
#include "platform/ui/mainwindow.h"

namespace orve::exchange::receive {
namespace {

using test::dec;
using test::kExchange;
using test::Row;
using test::Station;

Row line(int64_t org, const char* kbk, int kl, int kst, const char* p1) {
  return {{"ORG", Decimal::fromInt(org)}, {"KBK", kbk}, {"KL", kl}, {"KST", kst}, {"P1", dec(p1)}};
}
Row stored(const char* krn, const char* kodsp, const char* fm) { return {{"krn", krn}, {"kodsp", kodsp}, {"vo", "1"}, {"fm", dec(fm)}}; }

// "krn|u|vo|kodsp|kodso1|ctr|fm|im" of the rows not marked deleted.
QStringList rowsOf(const QString& path) { return test::rowsWith(path, {"krn", "u", "vo", "kodsp", "kodso1", "ctr", "fm", "im"}); }

// The station with the schema of the reference table and a month's file of stored tables.
struct Tables : Station {
  Tables(int vvvobf, const QString& node) : Station(vvvobf, node) {
    test::layTable(file("tsps.dbf"),
                   {DbfField::N("u", 4), DbfField::C("vo", 1), DbfField::C("kodsp", 30), DbfField::C("kodso1", 3),
                    DbfField::C("ctr", 3), DbfField::C("u1", 1), DbfField::C("im", 60)},
                   {{{"u", 1}, {"vo", "1"}, {"kodsp", "0100"}, {"kodso1", "01"}, {"ctr", "007"}, {"im", "Оплата труда"}},
                    {{"u", 2}, {"vo", "4"}, {"kodsp", "000 01 05 02 01 05 0000 510"}, {"ctr", "020"}, {"im", "Остатки"}},
                    {{"u", 3}, {"vo", "2"}, {"kodsp", "0503211"}, {"ctr", "030"}, {"im", "Без пробелов"}}});
  }
  QString tablesPath() const { return monthFile(db, QStringLiteral("raifos"), QStringLiteral("03")); }
  const std::vector<DbfField> month = {DbfField::C("krn", 8),   DbfField::N("u", 4),     DbfField::C("vo", 1),
                                       DbfField::C("kodsp", 30), DbfField::C("kodso1", 3), DbfField::C("ctr", 3),
                                       DbfField::C("u1", 1),    DbfField::C("u2", 1),    DbfField::N("fm", 16, 2),
                                       DbfField::C("im", 60)};
  void layStored(const std::vector<Row>& rows) { test::layTable(tablesPath(), month, rows); }
};

// The workbook road: the month, a cancelled form, amounts to whole units, the rows pending.
TEST(TableSheet, RowsPendingForTheEntry) {
  Tables s(2, QStringLiteral("10010001 Поселение"));
  s.layStored({stored("10010001", "x", "5")});
  const QStringList before = rowsOf(s.tablesPath());
  QStringList names;
  std::vector<Row> sheet;
  receiveHooks().importForm = [&](const QString& memory, const QString& output) {
    names << memory + QLatin1Char('/') + output;
    if (!sheet.empty()) test::layTable(s.station("qsprav.dbf"), import::outputFields(), sheet);
  };
  m2 = QStringLiteral("02");
  excelTableImport();
  EXPECT_TRUE(names.isEmpty());
  EXPECT_EQ(s.ui.last().text, QStringLiteral("Месяц не совпадает с отчётным."));
  m2 = QStringLiteral("03");
  s.ui.clear();
  impext = 7;
  excelTableImport();
  EXPECT_EQ(names, QStringList{"sprav/qsprav"});
  EXPECT_TRUE(s.ui.shown().empty());
  EXPECT_EQ(impext.get(), 0);
  sheet = {{{"n2", "n2"}, {"n3", "n3"}, {"n4", "n4"}, {"n7", "n7"}}, {{"n2", "0100"}, {"n3", "01"}, {"n4", "007"}, {"n7", "0,4"}}};
  excelTableImport();
  EXPECT_EQ(s.ui.last().text, QStringLiteral("Нет данных."));
  EXPECT_EQ(s.tableEntries, 0);
  sheet.push_back({{"n2", "0100"}, {"n3", "01"}, {"n4", "007"}, {"n7", "1 234,56"}});
  sheet.push_back({{"n2", "0503211"}, {"n4", "030"}, {"n7", "-2,5"}});
  excelTableImport();
  EXPECT_EQ(s.tableEntries, 1);
  EXPECT_EQ(impext.get(), 2);
  EXPECT_FALSE(QFile::exists(s.station("qsprav.dbf")));
  EXPECT_EQ(rowsOf(pendingFile()), (QStringList{"|0||0100|01|007|1235.00|", "|0||0503211||030|-3.00|"}));
  EXPECT_EQ(rowsOf(s.tablesPath()), before);
  receiveHooks().importForm = nullptr;
}

// The centre takes a district's archive: the district's and its municipalities' tables replace
// theirs, another district's stay; rows are laid on the schema or kept unmatched; rows of a
// budget outside the district are not taken; only the table leaves the archive.
TEST(TableArchive, CentreReplacesTheDistrictsTables) {
  Tables s(1, QStringLiteral("1001     Район"));
  s.layStored({stored("1001    ", "old", "1"), stored("10010005", "old", "2"), stored("1002    ", "other", "3"),
               stored("10020001", "other", "4")});
  s.archive(QStringLiteral("1001"),
            {line(1001, "010001", 7, 1, "100.25"), line(1001, "9999", 8, 2, "5"), line(1001, "nothing", 9, 1, "0"),
             line(10010001, " 010001 ", 7, 1, "10.10"), line(10020001, "010001", 7, 1, "99")},
            "O65101.dbf");
  archiveTableImport({});
  EXPECT_EQ(rowsOf(s.tablesPath()),
            (QStringList{"1002|0|1|other|||3.00|", "10020001|0|1|other|||4.00|", "1001|1|1|0100|01|007|100.25|Оплата труда",
                         "1001|0|2|||008|5.00|", "10010001|1|1|0100|01|007|10.10|Оплата труда"}));
  EXPECT_EQ(QDir(s.exchangeDir + QStringLiteral("/1001")).entryList(QDir::Files), QStringList{"O65101.dbf"});
  ASSERT_FALSE(s.ui.shown().empty());
  EXPECT_EQ(s.ui.shown().back().text,
            QStringLiteral("Выполнен импорт  2 таблиц. Контрольная сумма сводной =105.25, МО =10.10. Не приняты строки других бюджетов: 1"));
  EXPECT_EQ(s.ui.shown().back().timeout, 3);
  EXPECT_EQ(s.tableEntries, 1);
  EXPECT_EQ(impext.get(), 2);
  EXPECT_EQ(rowsOf(pendingFile()), (QStringList{"1001|1|1|0100|01|007|100.25|Оплата труда", "1001|0|2|||008|5.00|"}));
  // An independent reader takes the month's file; its amounts are the archive's to the kopeck.
  const auto r = orve::test::runPython(
      "import sys, dbfread\nt = [r for r in dbfread.DBF(sys.argv[1], encoding='cp1251') if r['KRN'].startswith('1001')]\n"
      "print(round(sum(r['FM'] for r in t) * 100), ';'.join(r['CTR'] + r['KODSP'].strip() for r in t))",
      {s.tablesPath()});
  EXPECT_EQ(r.out.trimmed(), QStringLiteral("11535 0070100;008;0070100"));
}

// The cases of the archive road: the messages without a table, the extracted table kept,
// district 1037's codes, a file made from the schema, a branch's rows only pending.
TEST(TableArchive, Cases) {
  Tables s(1, QStringLiteral("1001     Район"));
  QFile::remove(s.tablesPath());
  archiveTableImport({});
  EXPECT_EQ(s.ui.last().text, QStringLiteral("Справочной таблицы  за месяц нет."));
  EXPECT_EQ(s.ui.last().title, QStringLiteral("Прервать"));
  s.archive(QStringLiteral("1001"), {line(1001, "010001", 7, 1, "1")});  // the report only
  archiveTableImport({});
  EXPECT_EQ(s.ui.last().text, QStringLiteral("Справочной таблицы за месяц нет."));
  EXPECT_FALSE(QFile::exists(s.tablesPath()));
  // Made by the import, the file takes the schema's layout.
  s.archive(QStringLiteral("1001"), {line(1001, "010001", 7, 1, "1")}, "O65101.dbf");
  archiveTableImport({});
  {
    auto t = DbfTable::open(s.tablesPath(), OpenMode::ReadOnly);
    EXPECT_EQ(t->field(t->fieldIndex(QStringLiteral("im"))).width, 60);
    EXPECT_EQ(t->field(t->fieldIndex(QStringLiteral("u"))).width, 4);
  }
  // "не извлекать": the extracted table is read though the archive is newer; else extracted again.
  s.archive(QStringLiteral("1001"), {line(1001, "010001", 7, 1, "2")}, "O65101.dbf");
  archiveTableImport({false, 3, true});
  EXPECT_EQ(rowsOf(s.tablesPath()), QStringList{"1001|1|1|0100|01|007|1.00|Оплата труда"});
  archiveTableImport({false, 3, false});
  EXPECT_EQ(rowsOf(s.tablesPath()), QStringList{"1001|1|1|0100|01|007|2.00|Оплата труда"});
  // District 1037: kinds 4 and 5 regrouped, others with every blank out.
  rnode = QStringLiteral("1037     Район");
  s.archive(QStringLiteral("1037"), {line(1037, "00001050201050000510", 20, 4, "1"), line(1037, "050 3211", 30, 2, "2"),
                                     line(1037, "0100 01", 7, 1, "3")},
            "O65101.dbf");
  archiveTableImport({});
  EXPECT_EQ(rowsOf(pendingFile()), (QStringList{"1037|2|4|000 01 05 02 01 05 0000 510||020|1.00|Остатки",
                                                "1037|3|2|0503211||030|2.00|Без пробелов", "1037|1|1|0100|01|007|3.00|Оплата труда"}));
  EXPECT_EQ(respacedTable("000010502010500005101", QStringLiteral("5")), QStringLiteral("000 01 05 02 01 05 0000 5101"));
  // Esc in the preview of the exchange file: the centre stores nothing.
  QString title;
  QStringList shownFields;
  const auto keptPreview = receiveHooks().preview;
  receiveHooks().preview = [&](DbfTable&, const QString& t, const QStringList& f) {
    title = t;
    shownFields = f;
    return false;
  };
  const QStringList stored1037 = rowsOf(s.tablesPath());
  s.archive(QStringLiteral("1037"), {line(1037, "010001", 7, 1, "10.5"), line(10370001, "010001", 7, 1, "4.4")}, "O65101.dbf");
  s.tableEntries = 0;
  archiveTableImport({true, 3, false});
  EXPECT_EQ(title, QStringLiteral("Esc-прервать. Исходный файл. Контрольная сумма сводного =11, МО =4"));
  EXPECT_EQ(shownFields, (QStringList{"KST", "ORG", "KL", "KBK", "P1"}));
  EXPECT_EQ(rowsOf(s.tablesPath()), stored1037);
  EXPECT_EQ(s.tableEntries, 0);
  // A branch: every row pending with the whole code, nothing stored; Esc in its preview keeps
  // them pending without the entry.
  shell::vvvobf = 2;
  rnode = QStringLiteral("10010002 Поселение");
  const QStringList before = rowsOf(s.tablesPath());
  s.archive(QStringLiteral("0002"), {line(2, "0100 01", 7, 1, "4"), line(2, "x", 8, 2, "0")}, "O65101.dbf");
  s.tableEntries = 0;
  archiveTableImport({});
  EXPECT_EQ(rowsOf(pendingFile()), QStringList{"2|0|1|0100 01||007|4.00|"});
  EXPECT_EQ(impext.get(), 1);
  EXPECT_EQ(s.tableEntries, 1);
  EXPECT_TRUE(QFile::exists(s.station("0002/O65101.dbf")));
  EXPECT_EQ(rowsOf(s.tablesPath()), before);
  archiveTableImport({true, 3, false});
  EXPECT_EQ(title, QStringLiteral("Esc-прервать. Исходный файл."));
  EXPECT_EQ(rowsOf(pendingFile()), QStringList{"2|0|1|0100 01||007|4.00|"});
  EXPECT_EQ(s.tableEntries, 1);
  receiveHooks().preview = keptPreview;
}

// Through the page "Справочная таблица": its buttons run both roads with the page's options, and
// the observer's are disabled.
TEST(TablePage, ButtonsRunTheRoads) {
  Tables s(1, QStringLiteral("1001     Район"));
  shell::vvvbud = 2;  // a district over its municipalities: the page is open
  test::ShownForm shown;
  Frame& f = shown.f;
  f.pages->setCurrentIndex(1);
  QApplication::processEvents();
  rnode = QStringLiteral("1001     Район");
  obzor = paths::toStored(s.exchangeDir) + QStringLiteral("\\");
  QWidget* page = f.page[1];
  auto* excel = page->findChild<QWidget*>(QStringLiteral("Command3"));
  auto* archive = page->findChild<QWidget*>(QStringLiteral("Command4"));
  auto* keep = page->findChild<QCheckBox*>(QStringLiteral("Check3"));
  ASSERT_TRUE(excel && archive && keep);
  // "не извлекать" ticked: the extracted table is read, not the archive's.
  test::layTable(s.exchangeDir + QStringLiteral("/1001/O65101.dbf"), kExchange, {line(1001, "010001", 7, 1, "1")});
  s.archive(QStringLiteral("1001"), {line(1001, "010001", 7, 1, "2")}, "O65101.dbf");
  keep->click();
  test::click(archive);
  EXPECT_EQ(rowsOf(s.tablesPath()), QStringList{"1001|1|1|0100|01|007|1.00|Оплата труда"});
  EXPECT_EQ(s.tableEntries, 1);
  receiveHooks().importForm = [&](const QString&, const QString& output) {
    test::layTable(s.station(output + QStringLiteral(".dbf")), import::outputFields(), {{{"n2", "0100"}, {"n4", "007"}, {"n7", "3"}}});
  };
  test::click(excel);
  EXPECT_EQ(rowsOf(pendingFile()), QStringList{"|0||0100||007|3.00|"});
  EXPECT_EQ(s.tableEntries, 2);
  receiveHooks().importForm = nullptr;
  closeFrame(f);
  // The observer's import buttons are disabled.
  shell::grparol = QStringLiteral("KOVRIDANO");
  ui::Form seen{QStringLiteral("formotra"), QString::fromUtf8(kFormCaption)};
  Frame g = buildFrame(seen);
  openFrame(g);
  EXPECT_FALSE(g.page[1]->findChild<QWidget*>(QStringLiteral("Command3"))->isEnabled());
  EXPECT_FALSE(g.page[1]->findChild<QWidget*>(QStringLiteral("Command4"))->isEnabled());
  closeFrame(g);
}

// The scripted talk that lets the other workstation go when the busy question is asked.
struct LettingGo : ui::ScriptedInteraction {
  std::function<void()> onAsk;
  ui::Answer ask(const ui::Question& q) override {
    const ui::Answer a = ScriptedInteraction::ask(q);
    if (onAsk) onAsk();
    return a;
  }
};

// The month's file held by another workstation: Esc ends with the former rows; Enter after
// it let go completes the import; a workstation killed while it stores leaves the former rows
// or the whole new ones.
TEST(TableArchive, BusyAndKilled) {
  Tables s(1, QStringLiteral("1001     Район"));
  s.layStored({stored("1001    ", "old", "1"), stored("10010001", "old", "2"), stored("1002    ", "other", "3")});
  const QStringList before = rowsOf(s.tablesPath());
  s.archive(QStringLiteral("1001"), {line(1001, "010001", 7, 1, "9")}, "O65101.dbf");
  {
    orve::test::HeldElsewhere other([&] { DbfTable::open(s.tablesPath(), OpenMode::Shared).release(); });
    s.ui.answer(ui::Answer::Cancel);
    archiveTableImport({});
    ASSERT_EQ(s.ui.questions().size(), 1u);
    EXPECT_EQ(s.ui.questions()[0].text, QStringLiteral("Файл справочной таблицы занят. Повторить попытку -Enter. Отменить -Esc"));
    EXPECT_EQ(s.ui.questions()[0].preselected, ui::Answer::Retry);
    EXPECT_EQ(s.ui.last().text, QStringLiteral("Нет данных."));
  }
  EXPECT_EQ(rowsOf(s.tablesPath()), before);
  EXPECT_EQ(s.tableEntries, 0);
  {
    LettingGo talk;
    ui::ScopedInteraction scope(talk);
    std::optional<orve::test::HeldElsewhere> other;
    other.emplace([&] { DbfTable::open(s.tablesPath(), OpenMode::Shared).release(); });
    talk.onAsk = [&] { other.reset(); };
    archiveTableImport({});
    EXPECT_EQ(talk.questions().size(), 1u);
  }
  EXPECT_EQ(rowsOf(s.tablesPath()), (QStringList{"1002|0|1|other|||3.00|", "1001|1|1|0100|01|007|9.00|Оплата труда"}));
  EXPECT_EQ(s.tableEntries, 1);

  s.layStored({stored("1001    ", "old", "1"), stored("1002    ", "other", "3")});
  const QStringList former = rowsOf(s.tablesPath());
  std::vector<Row> many;
  for (int i = 0; i < 20000; ++i) many.push_back(line(10010000 + i % 9000 + 1, "010001", 7, 1, "1"));
  many.push_back(line(1001, "010001", 7, 1, "5"));
  s.archive(QStringLiteral("1001"), many, "O65101.dbf");
  const int killed = test::killWhileStoring(s.tablesPath(), [] { archiveTableImport({}); }, former, 20002, rowsOf);
  EXPECT_GT(killed, 0);
}

}  // namespace
}  // namespace orve::exchange::receive
