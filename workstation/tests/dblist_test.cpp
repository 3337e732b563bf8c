// Building the list of databases: its layout, empty paths, deleted rows and the "?" marks.
#include "workstation/dblist.h"

#include "workstation/tests/ws_fixture.h"

namespace orve::workstation::test {
namespace {

// Each test lays its own list file and then rebuilds it in place, so a case depends only on the
// rows it wrote and the databases present.
class ListTest : public WsTest {
 protected:
  QString list() const { return real(QStringLiteral("C:\\ADMFIN\\planbasb.dbf")); }
  // Rows may stop short of the six fields, and the numbers in deleted count from zero: {1} marks
  // the second row.
  void sixFieldList(const std::vector<std::vector<Value>>& rows, const std::vector<int>& deleted = {}) {
    makeTable(list(), shell::databaseListFields(), rows, deleted);
  }
  // Gives the pri texts in row order. Rows marked deleted are passed over by rowsOf, so this can't
  // show whether they are still in the file.
  QStringList notes() {
    QStringList out;
    for (const auto& r : rowsOf(list())) out << r.at(QStringLiteral("pri"));
    return out;
  }
};

TEST_F(ListTest, OlderLayoutComesBackWithSixFieldsAndItsRows) {
  // Five fields, without progrn, which the rebuild has to put in before oputh.
  makeTable(list(),
            {DbfField::C(QStringLiteral("nputh"), 100), DbfField::C(QStringLiteral("ngod"), 4),
             DbfField::C(QStringLiteral("pri"), 100), DbfField::C(QStringLiteral("dost"), 1),
             DbfField::C(QStringLiteral("oputh"), 50)},
            {{QStringLiteral("F2015\\budget.dbc"), QStringLiteral("2015"), QStringLiteral("Орган"), QStringLiteral("1"),
              QString()},
             {QString(), QStringLiteral("2014"), QStringLiteral("без пути")},
             {QStringLiteral("F2015\\2_GRBS\\"), QStringLiteral("2015"), QStringLiteral("ГРБС"), QStringLiteral("2"),
              QStringLiteral("D:\\OTHER\\")}});
  ASSERT_TRUE(buildListFile(list(), QStringLiteral("C:\\")));
  auto t = DbfTable::open(list(), OpenMode::ReadOnly);
  ASSERT_EQ(t->fieldCount(), 6);
  const QStringList names = {"nputh", "ngod", "pri", "dost", "progrn", "oputh"};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(t->field(i).name.toLower(), names[i]);
  // Lets go of the table before rowsOf opens the same file.
  t.reset();
  auto rows = rowsOf(list());
  ASSERT_EQ(rows.size(), 2u);  // the row without a path is gone
  // An empty oputh takes the root passed to buildListFile, while a filled one, as in the next row,
  // is kept.
  EXPECT_EQ(rows[0].at(QStringLiteral("oputh")), QStringLiteral("C:\\"));
  EXPECT_EQ(rows[1].at(QStringLiteral("oputh")), QStringLiteral("D:\\OTHER\\"));
  EXPECT_EQ(rows[0].at(QStringLiteral("pri")), QStringLiteral("Орган"));
  EXPECT_EQ(rows[1].at(QStringLiteral("pri")), QStringLiteral("?ГРБС"));  // no 2_GRBS database laid
}

TEST_F(ListTest, EmptyListIsMadeAnewAndAMissingFolderMakesNone) {
  sixFieldList({});
  ASSERT_TRUE(buildListFile(list(), QStringLiteral("C:\\")));
  EXPECT_EQ(DbfTable::open(list(), OpenMode::ReadOnly)->recordCount(), 0u);
  // A missing folder is a failure and is not created, whereas an empty list above still succeeds.
  EXPECT_FALSE(buildListFile(real(QStringLiteral("C:\\NOADM\\planbasb.dbf")), QStringLiteral("C:\\")));
  EXPECT_FALSE(QDir(real(QStringLiteral("C:\\NOADM"))).exists());
}

TEST_F(ListTest, OneQuestionMarkWhileTheDatabaseIsMissing) {
  sixFieldList({{QStringLiteral("F2015\\budget.dbc"), QStringLiteral("2015"), QStringLiteral("Орган")},
                {QStringLiteral("f2015\\Budget.DBC"), QStringLiteral("2015"), QStringLiteral("Регистр")},
                {QStringLiteral("F2016\\budget.dbc"), QStringLiteral("2016"), QStringLiteral("Будущий")}});
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(buildListFile(list(), QStringLiteral("C:\\")));
  EXPECT_EQ(notes(), (QStringList{"Орган", "Регистр", "?Будущий"}));
  database(QStringLiteral("F2016\\"));
  ASSERT_TRUE(buildListFile(list(), QStringLiteral("C:\\")));
  EXPECT_EQ(notes(), (QStringList{"Орган", "Регистр", "Будущий"}));
}

TEST_F(ListTest, DeletedRowsAreDroppedUnlessTheListIsHeld) {
  sixFieldList({{QStringLiteral("F2015\\budget.dbc"), QStringLiteral("2015"), QStringLiteral("Орган")},
                {QStringLiteral("F2014\\budget.dbc"), QStringLiteral("2014"), QStringLiteral("Старый")}},
               {1});
  {
    // While this handle is open the rebuild still reports success but leaves the deleted row in
    // place.
    auto holder = DbfTable::open(list(), OpenMode::Shared);
    ASSERT_TRUE(buildListFile(list(), QStringLiteral("C:\\")));
    EXPECT_EQ(holder->recordCount(), 2u);
  }
  // recordCount includes deleted rows, so 2 here and 1 after the next run show the row physically
  // leaving the file.
  EXPECT_EQ(DbfTable::open(list(), OpenMode::ReadOnly)->recordCount(), 2u);
  ASSERT_TRUE(buildListFile(list(), QStringLiteral("C:\\")));
  EXPECT_EQ(DbfTable::open(list(), OpenMode::ReadOnly)->recordCount(), 1u);
  EXPECT_EQ(notes(), (QStringList{"Орган"}));
}

TEST_F(ListTest, RowOfAContainer) {
  std::vector<ListRow> rows(3);
  rows[0].nputh = QStringLiteral("F2015\\budget.dbc");
  rows[1].nputh = QStringLiteral("F2015\\2_GRBS\\");
  rows[1].deleted = true;
  rows[2].nputh = QStringLiteral("F2015\\2_grbs\\");
  // Matching trims blanks, ignores case and puts the root before nputh.
  EXPECT_EQ(rowOf(rows, QStringLiteral(" C:\\f2015\\BUDGET.DBC "), QStringLiteral("C:\\")), 0);
  // An nputh ending in a backslash stands for budget.dbc in that folder. Row 1 fits too but is
  // deleted, so the answer is 2.
  EXPECT_EQ(rowOf(rows, QStringLiteral("C:\\F2015\\2_GRBS\\budget.dbc"), QStringLiteral("C:\\")), 2);
  EXPECT_EQ(rowOf(rows, QStringLiteral("C:\\F2015\\3_MR\\budget.dbc"), QStringLiteral("C:\\")), -1);
  // rowPath ignores the deleted flag.
  EXPECT_EQ(rowPath(rows[1], QStringLiteral("C:\\")), QStringLiteral("C:\\F2015\\2_GRBS\\budget.dbc"));
}

}  // namespace
}  // namespace orve::workstation::test
