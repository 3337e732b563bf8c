// Two installations exchanging a month: a district writes its report and reference table and
// packs them into its exchange archive, the regional centre takes the archive in; an archive
// that brings the district nothing of its own (another district's, an empty file) or dates its
// rows in another month is refused, and the centre's month files stay byte for byte.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "exchange/receive/reftables.h"
#include "exchange/receive/reports.h"
#include "exchange/receive/tests/station.h"
#include "exchange/telarchive.h"
#include "exchange/telfiles.h"
#include "maintenance/arj/arj.h"

namespace orve::exchange::receive {
namespace {

using test::dec;
using test::Row;
using test::Station;

QByteArray bytesOf(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// District `krn` (a branch) in March 2024: its report (a revenue line and an expense line) and
// its reference table, written by the transfer form's writers and packed as MO<krn>03.arj; the
// archive's bytes.
QByteArray districtArchive(const char* krn, const char* cash) {
  exchange::test::Installation d(2024, 3);
  shell::vvvkrn = QString::fromLatin1(krn);
  telPacker() = arj::addFilesListed;
  auto nine = [](const char* vo, const char* kod, const char* fm) {
    return Row{{"vo", vo}, {"kod", kod}, {"gk", dec("100")}, {"gm", dec("100")}, {"fk", dec(fm)}, {"fm", dec(fm)}};
  };
  test::layTable(d.file("ispol/f5003.dbf"), test::kF50,
                 {nine("1", "000 1 01 02000 01 0000 110", cash), nine("2", "000 0100 0000000 000 000", "30")});
  // Its settlement's report and table, which the branch passes on with its own.
  const QString town = QString::fromLatin1(krn) + QStringLiteral("0001");
  auto lower = [&](const char* vo, const char* kod, const char* fm) {
    return Row{{"krn", town}, {"vo", vo}, {"kod", kod}, {"gm", dec("1")}, {"fm", dec(fm)}};
  };
  test::layTable(d.file("ispol/raifo03.dbf"), test::kRaifo,
                 {lower("1", "000 1 01 02000 01 0000 110", cash), lower("2", "000 0100 0000000 000 000", "30")});
  test::layTable(d.file("ispol/f5103.dbf"), test::kF51,
                 {{{"vo", "1"}, {"ctr", "007"}, {"kodsp", "0100"}, {"kodso1", "01"}, {"u1", "1"}, {"fk", dec(cash)}, {"fm", dec(cash)}}});
  test::layTable(d.file("ispol/raifos03.dbf"), test::kRaifos,
                 {{{"krn", town}, {"vo", "1"}, {"ctr", "007"}, {"kodsp", "0100"}, {"kodso1", "01"}, {"u1", "1"}, {"fm", dec(cash)}}});
  TransferValues v;
  v.mpr = 3;
  v.rdatz = regulationDate(QStringLiteral("2024"), 3);
  EXPECT_TRUE(ptelf1(v)) << d.ui.texts().join(";").toStdString();
  EXPECT_TRUE(ptels1(v)) << d.ui.texts().join(";").toStdString();
  const QString out = d.dir.path() + QStringLiteral("/out");
  QDir().mkpath(out);
  const QString name = QStringLiteral("MO") + QString::fromLatin1(krn) + QStringLiteral("03.arj");
  EXPECT_TRUE(buildExchangeArchive({QStringLiteral("O65001.dbf"), QStringLiteral("O65101.dbf")}, out, name, QStringLiteral("Отчёт")));
  telPacker() = nullptr;
  return bytesOf(out + QLatin1Char('/') + name);
}

// The regional centre with the report scheme and the reference table's schema.
struct Centre : Station {
  Centre() : Station(1, QStringLiteral("1001     Район")) {
    test::layTable(file("tsps.dbf"), test::kTsps,
                   {{{"u", 1}, {"vo", "1"}, {"ctr", "007"}, {"kodsp", "0100"}, {"kodso1", "01"}, {"im", "Оплата труда"}}});
  }
  QString tablesPath() const { return monthFile(db, QStringLiteral("raifos"), QStringLiteral("03")); }
  void put(const QByteArray& archive) const {
    QFile f(exchangeDir + QStringLiteral("/MO100103.ARJ"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(archive);
  }
  // Both roads of the centre, the report's and the reference table's.
  void importBoth() {
    archiveImport(false, {false, 1, false});
    archiveTableImport({false, 1, false});
  }
};

TEST(TwoInstallations, ForeignArchiveLeavesTheCentresFilesAsTheyWere) {
  const QByteArray own = districtArchive("1001", "70.50");
  const QByteArray foreign = districtArchive("1002", "9");
  ASSERT_FALSE(own.isEmpty());
  ASSERT_FALSE(foreign.isEmpty());

  Centre c;
  c.put(own);
  c.importBoth();
  EXPECT_EQ(test::rowsWith(c.monthPath(), {"krn", "u", "vo", "kod", "gm", "fm"}),
            (QStringList{"1001|10|1|000 1 01 02000 01 0000 110|100.00|70.50", "1001|20|2|000 0100 0000000 000 000|100.00|30.00",
                         "10010001|10|1|000 1 01 02000 01 0000 110|1.00|70.50", "10010001|20|2|000 0100 0000000 000 000|1.00|30.00"}));
  EXPECT_EQ(test::rowsWith(c.tablesPath(), {"krn", "u", "ctr", "kodsp", "kodso1", "fm"}),
            (QStringList{"1001|1|007|0100|01|70.50", "10010001|1|007|0100|01|70.50"}));
  shell::WorkAreas::session().closeAll();
  const QByteArray report = bytesOf(c.monthPath()), tables = bytesOf(c.tablesPath());
  ASSERT_FALSE(report.isEmpty());

  // The same month's archive of the district holding only district 1002's rows.
  c.put(foreign);
  c.ui.clear();
  c.entries = c.tableEntries = 0;
  c.importBoth();
  shell::WorkAreas::session().closeAll();
  EXPECT_EQ(bytesOf(c.monthPath()), report);
  EXPECT_EQ(bytesOf(c.tablesPath()), tables);
  EXPECT_EQ(c.ui.texts(), (QStringList{"В файле O65001.dbf нет строк района 1001. Не приняты строки других бюджетов: 4. "
                                       "Сохранённый отчёт района не изменён.",
                                       "В файле O65101.dbf нет строк района 1001. Не приняты строки других бюджетов: 2. "
                                       "Сохранённая справочная таблица района не изменена."}));
  EXPECT_EQ(c.ui.last().title, QStringLiteral("Прервать"));
  EXPECT_EQ(c.entries + c.tableEntries, 0);
}

// An exchange file without rows, and one whose rows are dated in February, in March's archive:
// nothing stored, the refusal says what is wrong (the month refusal names both months).
TEST(TwoInstallations, EmptyOrOtherMonthFilesRefused) {
  Centre c;
  test::layTable(c.monthPath(), test::kRaifo, {{{"krn", "1001"}, {"kod", "old"}, {"vo", "1"}, {"fm", dec("15")}}});
  test::layTable(c.tablesPath(), test::kRaifos, {{{"krn", "1001"}, {"ctr", "007"}, {"kodsp", "old"}, {"fm", dec("15")}}});
  const QByteArray report = bytesOf(c.monthPath()), tables = bytesOf(c.tablesPath());
  struct Case {
    const char* what;
    std::vector<Row> rows;
    QString report, table;
  } cases[] = {
      {"no rows", {}, "В файле O65001.dbf нет строк района 1001. Сохранённый отчёт района не изменён.",
       "В файле O65101.dbf нет строк района 1001. Сохранённая справочная таблица района не изменена."},
      {"February",
       {{{"ORG", Decimal::fromInt(1001)}, {"RDT", Decimal::fromInt(20240103)}, {"KBK", "k"}, {"KL", 1}, {"P1", dec("5")}, {"P7", dec("5")}}},
       "Данные в файле O65001.dbf за февраль 2024 г., а архив — за март 2024 г. Файл не принят.",
       "Данные в файле O65101.dbf за февраль 2024 г., а архив — за март 2024 г. Файл не принят."},
      {"March of another year",
       {{{"ORG", Decimal::fromInt(1001)}, {"RDT", Decimal::fromInt(20230104)}, {"KBK", "k"}, {"KL", 1}, {"P1", dec("5")}, {"P7", dec("5")}}},
       "Данные в файле O65001.dbf за март 2023 г., а архив — за март 2024 г. Файл не принят.",
       "Данные в файле O65101.dbf за март 2023 г., а архив — за март 2024 г. Файл не принят."},
  };
  for (const Case& k : cases) {
    c.ui.clear();
    c.archive(QStringLiteral("1001"), k.rows);
    archiveImport(false, {false, 1, false});
    c.archive(QStringLiteral("1001"), k.rows, "O65101.dbf");
    archiveTableImport({false, 1, false});
    shell::WorkAreas::session().closeAll();
    EXPECT_EQ(c.ui.texts(), (QStringList{k.report, k.table})) << k.what;
    EXPECT_EQ(bytesOf(c.monthPath()), report) << k.what;
    EXPECT_EQ(bytesOf(c.tablesPath()), tables) << k.what;
    EXPECT_EQ(c.entries + c.tableEntries, 0) << k.what;
  }
  // A table of another layout (no `P4`) stops on the field it lacks.
  c.ui.clear();
  test::layTable(c.exchangeDir + QStringLiteral("/1001/O65001.dbf"),
                 {DbfField::N("ORG", 8), DbfField::C("KBK", 30), DbfField::N("KL", 3), DbfField::N("P1", 16, 2), DbfField::N("P7", 16, 2)},
                 {{{"ORG", Decimal::fromInt(1001)}, {"KBK", "k"}, {"KL", 1}, {"P7", dec("5")}}});
  EXPECT_THROW(archiveImport(false, {false, 1, true}), Error);
  shell::WorkAreas::session().closeAll();
  EXPECT_EQ(bytesOf(c.monthPath()), report);
  // Elsewhere the rows only wait for the entry, yet a file of another month is refused there too.
  shell::vvvobf = 2;
  shell::vvvkrn = QStringLiteral("1001");
  rnode = QStringLiteral("10010001 Поселение");
  c.ui.clear();
  c.archive(QStringLiteral("0001"), cases[1].rows);
  archiveImport(false, {false, 1, false});
  EXPECT_EQ(c.ui.texts(), QStringList{cases[1].report});
  EXPECT_EQ(c.entries, 0);
}

// A district's file from another dBASE writer, marked 0x57 ("ANSI, see the .cpg file", none
// travels in the archive) or 0x03 (Windows ANSI), imports as ours does.
TEST(TwoInstallations, FilesOfOtherWritersImportAsOurs) {
  Centre c;
  const QString file = c.exchangeDir + QStringLiteral("/1001/O65001.dbf");
  for (const char mark : {'\x57', '\x03'}) {
    test::layTable(file, test::kExchange, {test::ex(1001, "000 1 01 02000 01 0000 110", 1, "5", "0", "7")});
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    f.seek(29);
    f.write(&mark, 1);
    f.close();
    c.ui.clear();
    archiveImport(false, {false, 1, true});
    EXPECT_EQ(test::rowsWith(c.monthPath(), {"krn", "u", "kod", "gm", "fm"}), QStringList{"1001|10|000 1 01 02000 01 0000 110|5.00|7.00"})
        << int(mark) << c.ui.texts().join(';').toStdString();
  }
}

TEST(RegulationDate, ReportMonthOfTheDate) {
  const std::pair<qint64, std::optional<std::pair<int, int>>> cases[] = {
      {20240104, std::pair{2024, 3}}, {20240102, std::pair{2024, 1}}, {20240113, std::pair{2024, 12}},
      {0, std::nullopt},             {20240101, std::nullopt},       {20240114, std::nullopt},
      {20240304, std::nullopt},       {2024014, std::nullopt}};
  for (const auto& [rdt, want] : cases) EXPECT_EQ(reportMonthOf(rdt), want) << rdt;
}

}  // namespace
}  // namespace orve::exchange::receive
