// The statement journal kept in its layout at start.
#include <QFile>

#include "shell/protbuch.h"
#include "shell/tests/shell_fixture.h"

namespace orve::shell::test {
namespace {

class ShellProtoTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    puth = QStringLiteral("C:\\F2015\\");
  }
  QString journal() const { return tmp.file(QStringLiteral("F2015/protbuch.dbf")); }
  // The older layout of the statement editor: kc and kcz N(4,0); the first row deleted.
  void olderJournal() {
    std::vector<DbfField> f = journalFields();
    f[7] = DbfField::N("kc", 4);
    f[9] = DbfField::N("kcz", 4);
    makeTable(journal(), f,
              {{Value("HOST#petrov"), Value(QDate(2015, 3, 1)), Value(QDate(2015, 3, 1)), Value("10:00:00"),
                Value("40204810"), Value("001"), dec("1.00"), Value(1)},
               {Value("HOST#ivanov"), Value(QDate(2015, 3, 2)), Value(QDate(2015, 3, 2)), Value("11:30:15"),
                Value("40204810"), Value("001"), dec("12345.67"), Value(17),
                dec("12345.67"), Value(1234), Value("заметка")}},
              {0});
  }
};

TEST_F(ShellProtoTest, OlderJournalComesOutInTheLayoutWithoutDeletedRows) {
  olderJournal();
  makeTable(tmp.file(QStringLiteral("F2015/other.dbf")), {DbfField::C("a", 1)}, {});
  WorkAreas::session().open(QStringLiteral("other"), tmp.file(QStringLiteral("F2015/other.dbf")));
  EXPECT_EQ(proto(), ProtoResult::Rebuilt);
  EXPECT_EQ(WorkAreas::session().selected(), QStringLiteral("other"));

  const QJsonObject t = readByPython(journal());
  const QJsonArray fields = t[QStringLiteral("fields")].toArray();
  const auto expected = journalFields();
  ASSERT_EQ(fields.size(), 14);
  for (int i = 0; i < 14; ++i) {
    EXPECT_EQ(fields[i].toArray()[0].toString().toLower(), expected[static_cast<size_t>(i)].name);
    EXPECT_EQ(fields[i].toArray()[1].toString(), QString(QLatin1Char(expected[static_cast<size_t>(i)].type)));
  }
  const QJsonArray rows = t[QStringLiteral("records")].toArray();
  ASSERT_EQ(rows.size(), 1);
  const QJsonObject r = rows[0].toObject();
  auto field = [&](const char* n) { return jsonField(r, n); };
  EXPECT_EQ(field("klient").trimmed(), QStringLiteral("HOST#ivanov"));
  EXPECT_EQ(field("kc"), QStringLiteral("17"));
  EXPECT_EQ(field("kcz"), QStringLiteral("1234"));
  EXPECT_EQ(field("ks"), QStringLiteral("12345.67"));
  EXPECT_EQ(field("dv"), QStringLiteral("2015-03-02"));
  EXPECT_EQ(field("tim").trimmed(), QStringLiteral("11:30:15"));
  EXPECT_EQ(field("pri").trimmed(), QStringLiteral("заметка"));
  EXPECT_FALSE(QFile::exists(journal() + QStringLiteral(".new")));

  // The next start finds it in the layout and only drops what was deleted meanwhile.
  EXPECT_EQ(proto(), ProtoResult::Rebuilt);
  EXPECT_EQ(DbfTable::open(journal())->recordCount(), 1u);
}

TEST_F(ShellProtoTest, JournalHeldElsewhereIsLeftUntouched) {
  olderJournal();
  QFile f(journal());
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray before = f.readAll();
  f.close();
  {
    auto held = DbfTable::open(journal(), OpenMode::Shared);  // another workstation
    EXPECT_EQ(proto(), ProtoResult::InUse);
  }
  // Open in this run under an alias: left alone as well.
  WorkAreas::session().open(QStringLiteral("protbuch"), journal());
  EXPECT_EQ(proto(), ProtoResult::InUse);
  WorkAreas::session().closeAll();
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), before);
}

TEST_F(ShellProtoTest, NoFolderDoesNothingAndAMissingJournalIsCreatedEmpty) {
  puth = QString();
  EXPECT_EQ(proto(), ProtoResult::NoFolder);
  puth = QStringLiteral("C:\\NOWHERE\\");
  EXPECT_EQ(proto(), ProtoResult::NoFolder);
  EXPECT_FALSE(QFile::exists(tmp.file(QStringLiteral("NOWHERE"))));

  puth = QStringLiteral("C:\\F2015\\");
  EXPECT_EQ(proto(), ProtoResult::Created);
  auto t = DbfTable::open(journal());
  EXPECT_EQ(t->fieldCount(), 14);
  EXPECT_EQ(t->recordCount(), 0u);
  EXPECT_EQ(t->field(t->fieldIndex(QStringLiteral("kc"))).type, 'I');
}

}  // namespace
}  // namespace orve::shell::test
