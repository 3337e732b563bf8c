// The workstation record: creation, repair of an older layout, an empty table, and the default
// administrator folder.
#include <QFile>
#include <QFileInfo>

#include "shell/record.h"
#include "shell/tests/shell_fixture.h"

namespace orve::shell::test {
namespace {

class ShellRecordTest : public ShellTest {
 protected:
  QString recordFile() const { return tmp.file(QStringLiteral("PROG/tgmem.dbf")); }
  void start() {
    setFolders(folders);
    repairRecord();
  }
};

TEST_F(ShellRecordTest, CreatedWithTwentyFieldsAndOneDefaultRecord) {
  start();
  const QJsonObject t = readByPython(recordFile());
  const QJsonArray fields = t[QStringLiteral("fields")].toArray();
  const auto expected = recordFields();
  ASSERT_EQ(fields.size(), 20);
  for (int i = 0; i < 20; ++i) {
    const QJsonArray f = fields[i].toArray();
    EXPECT_EQ(f[0].toString().toLower(), expected[static_cast<size_t>(i)].name.toLower());
    EXPECT_EQ(f[1].toString(), QString(QLatin1Char(expected[static_cast<size_t>(i)].type)));
    EXPECT_EQ(f[2].toInt(), expected[static_cast<size_t>(i)].width);
  }
  const QJsonArray rows = t[QStringLiteral("records")].toArray();
  ASSERT_EQ(rows.size(), 1);
  const QJsonObject r = rows[0].toObject();
  auto field = [&](const char* n) { return jsonField(r, n); };
  EXPECT_EQ(field("ustvers"), QStringLiteral("1"));
  EXPECT_EQ(field("mes"), QStringLiteral("01"));
  EXPECT_EQ(field("arm").trimmed(), QStringLiteral("АРМ \"ВЕРИДАН\"."));
  EXPECT_EQ(dftgmem.get(), dfoxus1.get() + QStringLiteral("TGMEM.dbf"));
}

TEST_F(ShellRecordTest, OlderLayoutIsRebuiltWithTheFirstLiveRecordsValues) {
  std::vector<DbfField> older = recordFields();
  older.pop_back();  // no arm: 19 fields
  makeTable(recordFile(), older,
            {{Value("Удалённая"), Value("1"), Value("2"), Value("2014")},
             {Value("Финуправление"), Value("40204810"), Value("001"), Value("2015"), Value("7701"),
              Value("C:\\F2015\\budget.dbc"), Value("KOVRIDAN1"), Value("770101"), Value(""), Value(""),
              Value("ОТДЕЛ"), Value("")}},
            {0});
  start();
  auto t = DbfTable::open(recordFile());
  ASSERT_EQ(t->fieldCount(), 20);
  ASSERT_EQ(t->recordCount(), 1u);
  DbfRecord r = t->read(1);
  EXPECT_FALSE(r.deleted());
  EXPECT_EQ(r.get(QStringLiteral("org")).text().trimmed(), QStringLiteral("Финуправление"));
  EXPECT_EQ(r.get(QStringLiteral("god")).text(), QStringLiteral("2015"));
  EXPECT_EQ(r.get(QStringLiteral("ptbc")).text().trimmed(), QStringLiteral("C:\\F2015\\budget.dbc"));
  EXPECT_EQ(r.get(QStringLiteral("parol")).text().trimmed(), QStringLiteral("KOVRIDAN1"));
  EXPECT_EQ(r.get(QStringLiteral("otdel")).text().trimmed(), QStringLiteral("ОТДЕЛ"));
  EXPECT_EQ(r.get(QStringLiteral("mes")).text(), QStringLiteral("01"));  // was empty
  EXPECT_EQ(r.get(QStringLiteral("ustvers")).number(), Decimal::fromInt(1));
  EXPECT_EQ(r.get(QStringLiteral("arm")).text().trimmed(), defaultTitle());
  EXPECT_FALSE(QFile::exists(recordFile() + QStringLiteral(".new")));
}

TEST_F(ShellRecordTest, EmptyTableGetsOneDefaultRecordAndAFullOneIsLeftAlone) {
  makeTable(recordFile(), recordFields(), {});
  start();
  {
    auto t = DbfTable::open(recordFile());
    ASSERT_EQ(t->recordCount(), 1u);
    EXPECT_EQ(t->read(1).get(QStringLiteral("mes")).text(), QStringLiteral("01"));
    EXPECT_EQ(t->read(1).get(QStringLiteral("arm")).text().trimmed(), defaultTitle());
  }
  writeRecord(QStringLiteral("mes"), Value("07"));
  repairRecord();
  auto t = DbfTable::open(recordFile());
  ASSERT_EQ(t->recordCount(), 1u);
  EXPECT_EQ(t->read(1).get(QStringLiteral("mes")).text(), QStringLiteral("07"));
}

TEST_F(ShellRecordTest, ProgramFolderOutsideTheInstallationRoot) {
  QDir(tmp.path()).mkpath(QStringLiteral("ROOT"));
  paths::setInstallRoot(tmp.file(QStringLiteral("ROOT")));
  start();
  EXPECT_TRUE(QFileInfo::exists(recordFile()));
  EXPECT_EQ(paths::resolve(dftgmem.get()), recordFile());
  writeRecord(QStringLiteral("ptbc"), Value("C:\\F2015\\budget.dbc"));
  EXPECT_EQ(defaultAdminFolder(), QStringLiteral("C:\\ADMFIN\\"));
  EXPECT_TRUE(QFileInfo::exists(tmp.file(QStringLiteral("ROOT/ADMFIN/planbasb.dbf"))));
}

struct AdmCase {
  const char* ptbc;
  const char* ptadm;
  bool existingFolder;  // ADMFIN made beforehand, without a list
  const char* expected;  // folder written into ptadm ("" none)
};

class ShellAdminFolderTest : public ShellRecordTest, public ::testing::WithParamInterface<AdmCase> {};

TEST_P(ShellAdminFolderTest, DefaultFolderWithAnEmptyList) {
  const AdmCase c = GetParam();
  start();
  writeRecord(QStringLiteral("ptbc"), Value(QString::fromUtf8(c.ptbc)));
  writeRecord(QStringLiteral("ptadm"), Value(QString::fromUtf8(c.ptadm)));
  if (c.existingFolder) QDir(tmp.path()).mkpath(QStringLiteral("DATA/ADMFIN"));
  const QString got = defaultAdminFolder();
  EXPECT_EQ(got, QString::fromUtf8(c.expected));
  const QString written = recordValue(QStringLiteral("ptadm")).text().trimmed();
  EXPECT_EQ(written, got.isEmpty() ? QString::fromUtf8(c.ptadm) : got);
  EXPECT_TRUE(recordValue(QStringLiteral("parol")).text().trimmed().isEmpty());  // no code written
  if (got.isEmpty()) return;
  const QJsonObject list = readByPython(real(got + QStringLiteral("planbasb.dbf")));
  const QJsonArray f = list[QStringLiteral("fields")].toArray();
  ASSERT_EQ(f.size(), 6);
  const char* names[] = {"NPUTH", "NGOD", "PRI", "DOST", "PROGRN", "OPUTH"};
  const int widths[] = {100, 4, 100, 1, 15, 50};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(f[i].toArray()[0].toString().toUpper(), QLatin1String(names[i]));
    EXPECT_EQ(f[i].toArray()[2].toInt(), widths[i]);
  }
  EXPECT_EQ(list[QStringLiteral("records")].toArray().size(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ShellAdminFolderTest,
    ::testing::Values(AdmCase{"C:\\PROG\\F2015\\budget.dbc", "", false, "C:\\PROG\\ADMFIN\\"},
                      AdmCase{"c:\\prog\\f2015\\budget.dbc", "", false, "C:\\PROG\\ADMFIN\\"},
                      AdmCase{"C:\\DATA\\F2015\\budget.dbc", "", false, "C:\\DATA\\ADMFIN\\"},
                      AdmCase{"C:\\DATA\\F2015\\budget.dbc", "", true, "C:\\DATA\\ADMFIN\\"},
                      // a folder named but without a list counts as none
                      AdmCase{"C:\\DATA\\F2015\\budget.dbc", "C:\\NOWHERE\\", false, "C:\\DATA\\ADMFIN\\"},
                      AdmCase{"", "", false, ""}));

TEST_F(ShellRecordTest, AdministratorFolderWithAListIsKept) {
  start();
  QDir(tmp.path()).mkpath(QStringLiteral("ADM"));
  makeTable(tmp.file(QStringLiteral("ADM/planbasb.dbf")), databaseListFields(), {});
  writeRecord(QStringLiteral("ptbc"), Value("C:\\DATA\\F2015\\budget.dbc"));
  writeRecord(QStringLiteral("ptadm"), Value("C:\\ADM\\"));
  EXPECT_TRUE(defaultAdminFolder().isEmpty());
  EXPECT_EQ(recordValue(QStringLiteral("ptadm")).text().trimmed(), QStringLiteral("C:\\ADM\\"));
}

}  // namespace
}  // namespace orve::shell::test
