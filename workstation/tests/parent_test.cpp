// The parent statements of a chief administrator's database.
#include <QDir>
#include <gtest/gtest.h>

#include "platform/core/paths.h"
#include "platform/mem/memfile.h"
#include "platform/testsupport/testsupport.h"
#include "platform/ui/interaction.h"
#include "shell/state.h"
#include "workstation/parent.h"
#include "tools/demo/budget_tables.h"

using namespace orve;
using namespace orve::workstation;
using orve::test::Row;

namespace {

const QString kMapped = QStringLiteral("401");     // nd of a mapped correspondence (not a transfer)
const QString kTransfer = QStringLiteral("201");   // nd of a transfer correspondence

// A posting of the parent: statement `nord` on account 40101/001 of 1 March, mapped and with
// every code part filled unless the test changes it.
Row posting(const QString& nord, const QString& nd = kMapped, Row extra = {}) {
  Row r{{"nord", nord},        {"dv", QDate(2015, 3, 1)}, {"chet", QStringLiteral("40101")},
        {"nbank", "001"},      {"nd", nd},                {"nk", nd == kTransfer ? "301" : "501"},
        {"sumst", Decimal::fromInt(100)},                   {"rasdd1", "AAA0000"},
        {"rasdd", "BBB0000"},  {"ist1", "CCC0000"},         {"ist", "DDD0000"},
        {"rk", "EEE"},         {"rk1", "FFF"},              {"nrs", "ORG"},
        {"nomb", "001"}};
  // Applied last, so a value of the test replaces the default, and a field without a default, such
  // as rasddr, is added.
  for (auto& [k, v] : extra) r[k] = v;
  return r;
}

class ParentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    paths::setInstallRoot(tmp.path());
    // The shell variables are global and would carry over from one test to the next.
    VarStore::global().clear();
    scoped = std::make_unique<ui::ScopedInteraction>(ui);
    // The lists are written to the folder that dfoxus names, so it has to exist before the first
    // prepare().
    QDir(tmp.path()).mkpath(QStringLiteral("PROG"));
    shell::dfoxus = QStringLiteral("C:\\PROG\\");
    // Empty codes mean no filter by chief administrator or by ministry, so a test that does not
    // set them sees every qualifying statement.
    shell::vvvrkr = QString();
    shell::vvvmf = QString();
  }
  // The parent F2015 with the given postings and a chief administrator's database below it.
  void lay(const std::vector<Row>& td01, const std::vector<int>& deleted = {}, const QString& sub = QStringLiteral("F2015/2_GRBS"),
           const QString& parent = QStringLiteral("F2015")) {
    orve::test::layBudget(tmp.file(sub), {{{"nd", "110"}, {"prd", "1"}, {"nk", "120"}, {"prk", "1"}}}, {}, {}, {});
    // Three correspondences of the parent: 201/301 has prd 2 and is the transfer, 401/501 is
    // mapped through nd1 and nk1, and 901/902 has neither and so is not mapped. Account EXCL is
    // excluded by its "-" in iskl. Only banks 001 and 002 of account 40101 have a name; bank 003
    // and account 40102 stay without one.
    orve::test::layBudget(
        tmp.file(parent),
        {{{"nd", kTransfer}, {"prd", "2"}, {"nk", "301"}, {"prk", "1"}, {"nd1", "110"}, {"nk1", "120"}},
         {{"nd", kMapped}, {"prd", "1"}, {"nk", "501"}, {"prk", "1"}, {"nd1", "401"}, {"nk1", "501"}},
         {{"nd", "901"}, {"prd", "1"}, {"nk", "902"}, {"prk", "1"}}},
        {{{"nrs", "ORG"}, {"nomb", "001"}}, {{"nrs", "EXCL"}, {"nomb", "001"}, {"iskl", "-"}}},
        {{{"chet", "40101"}, {"nomb", "001"}, {"im", "Счёт бюджета"}}, {{"chet", "40101"}, {"nomb", "002"}, {"im", "Другой банк"}}},
        td01, deleted);
  }
  // Returns the number of statements written to the list, 0 when there are none.
  int prepare(const QString& sub = QStringLiteral("C:\\F2015\\2_GRBS\\"), const QString& parent = QStringLiteral("C:\\F2015\\budget.dbc")) {
    return prepareParentStatements(sub, parent);
  }
  // The statements listed: nord of each row, in order.
  QStringList listed(const QString& name = QStringLiteral("qdok.dbf")) {
    QStringList out;
    auto t = DbfTable::open(tmp.file(QStringLiteral("PROG/") + name));
    // Returning true lets the scan go on to the next record. The number is trimmed because a
    // character field is padded with blanks.
    t->scan([&](const DbfRecord& r) {
      out << r.get(QStringLiteral("nord")).text().trimmed();
      return true;
    });
    return out;
  }
  orve::test::TempDir tmp;
  ui::ScriptedInteraction ui;
  // Declared after ui, so it is destroyed first and the scripted interaction is still alive when
  // its scope ends.
  std::unique_ptr<ui::ScopedInteraction> scoped;
};

TEST_F(ParentTest, CandidatesAndFilter) {
  lay({posting("01", kTransfer),                                   // transfer without a transfer code
       posting("02", kTransfer, {{"rasddr", "0101"}}),             // the same with one
       posting("03", kMapped, {{"sumst", Decimal()}}),             // zero amount
       posting("04"),                                              // deleted
       posting("05", kMapped, {{"nrs", "EXCL"}}),                  // excluded account only
       posting("06"),                                              // plain mapped posting
       posting("07", QStringLiteral("901"), {{"nk", "902"}}),      // correspondence not mapped
       posting("08", kMapped, {{"nrs", "EXCL"}}), posting("08")},  // one excluded posting of two
      {3});
  // Nine postings leave three statements. The deleted index 3 counts from 0 and is "04". Statement
  // "08" has one posting on EXCL and one on ORG: the second is enough to keep it, and it is listed
  // once.
  EXPECT_EQ(prepare(), 3);
  EXPECT_EQ(listed(), (QStringList{"02", "06", "08"}));
  // Each half is padded to ten characters, so the expected value is a comma, "201" with seven
  // blanks and "301" with seven blanks. Only the transfer appears in it, not 401/501.
  const QString nd = kTransfer.leftJustified(10) + QStringLiteral("301").leftJustified(10);
  EXPECT_EQ(mbt_ndnk.get(), QLatin1Char(',') + nd);
  // The excluded account is kept as nrs padded to 20 characters, then nomb, then a star as the end
  // mark.
  EXPECT_EQ(shell::p_nrs.get(), QStringLiteral("EXCL").leftJustified(20) + QStringLiteral("001*"));
  EXPECT_TRUE(ui.texts().isEmpty());
}

TEST_F(ParentTest, CodesOfTheChiefAdministratorAndTheMinistry) {
  lay({posting("11", kMapped, {{"rasdd1", "1239999"}}), posting("12", kMapped, {{"rk1", "123"}}), posting("13"),
       posting("14", kMapped, {{"ist", ""}}), posting("15", kMapped, {{"ist", "0920000"}})});
  struct Case {
    const char *rkr, *mf;
    QStringList expected;
  } cases[] = {
      {"123", "", {"11", "12"}},
      {"   ", "092", {"14", "15"}},
      {"", "", {"11", "12", "13", "14", "15"}},
      {"   ", "   ", {"11", "12", "13", "14", "15"}},
      {"777", "", {}},
  };
  // Code 123 finds "11" by the start of rasdd1 (1239999) and "12" by rk1. Ministry 092 finds "15"
  // by the start of ist (0920000) and also keeps "14", whose ist is empty. A code of three blanks
  // filters no more than an empty one, and 777 matches nothing.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.rkr) + "/" + c.mf);
    // Both codes are set in every pass, since the variables keep their values between the calls.
    shell::vvvrkr = QString::fromLatin1(c.rkr);
    shell::vvvmf = QString::fromLatin1(c.mf);
    prepare();
    EXPECT_EQ(listed(), c.expected);
  }
}

TEST_F(ParentTest, SettingsOfTheParentRestoredForTheirPrefixOnly) {
  lay({posting("11", kMapped, {{"rasdd1", "1239999"}}), posting("13")});
  VarStore file;
  file.set(QStringLiteral("vvvrkr"), QStringLiteral("123"));
  file.set(QStringLiteral("grim"), QStringLiteral("Чужое имя"));
  // The file deliberately holds grim as well, to show that a variable outside the vvv prefix is
  // left alone even when the file has a value for it.
  saveMem(QStringLiteral("C:\\F2015\\stust.mem"), QStringLiteral("vvv*,grim"), file);
  shell::grim = QStringLiteral("Своё имя");
  // Not in the saved file, yet of the same prefix: it must be false afterwards, not keep the value
  // of the previous database.
  shell::vvv_st = true;
  prepare();
  // "13" is missing because the restored 123 already filters this list, so the settings must be
  // read before the statements are chosen.
  EXPECT_EQ(listed(), QStringList{"11"});
  EXPECT_EQ(shell::vvvrkr.get(), QStringLiteral("123"));
  EXPECT_FALSE(shell::vvv_st.get());
  EXPECT_EQ(shell::grim.get(), QStringLiteral("Своё имя"));
}

TEST_F(ParentTest, OutputTableOfTheRegionAndOfTheDistrict) {
  // Laid out of order on purpose, so that the sorted table cannot come from the order of the
  // postings.
  const std::vector<Row> rows{posting("02", kMapped, {{"chet", "40102"}}), posting("03", kMapped, {{"dv", QDate(2015, 3, 2)}}),
                              posting("01", kMapped, {{"dv", QDate(2015, 3, 2)}}), posting("01"),
                              posting("01", kMapped, {{"nbank", "002"}}), posting("01", kMapped, {{"nbank", "003"}})};
  // Here the parent is itself a database below F2015, and the list goes to qdok3.dbf instead of
  // qdok.dbf.
  lay(rows, {}, QStringLiteral("F2015/3_MR/4_GRMR"), QStringLiteral("F2015/3_MR"));
  EXPECT_EQ(prepare(QStringLiteral("C:\\F2015\\3_MR\\4_GRMR\\"), QStringLiteral("C:\\F2015\\3_MR\\budget.dbc")), 6);
  EXPECT_FALSE(QFileInfo::exists(tmp.file(QStringLiteral("PROG/qdok.dbf"))));
  // An independent reader: fields, order by chet, im, dv, nord, nbank, and the names.
  const auto r = orve::test::runPython(
      QStringLiteral("import sys, dbfread\n"
                     "t = dbfread.DBF(sys.argv[1], encoding='cp1251', char_decode_errors='strict')\n"
                     "print(','.join(f.name.lower() for f in t.fields))\n"
                     "for r in t: print('|'.join([r['NORD'], str(r['DV']), r['CHET'], r['NBANK'], r['IM']]))\n"),
      {tmp.file(QStringLiteral("PROG/qdok3.dbf"))});
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  // Within 40101 the name sorts before the date: the nameless bank 003 comes first, then Другой
  // банк, then Счёт бюджета with its dates and numbers in order. Account 40102 is last although
  // its date is 1 March.
  EXPECT_EQ(r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts),
            (QStringList{"nord,dv,chet,nbank,im", "01|2015-03-01|40101|003|", "01|2015-03-01|40101|002|Другой банк",
                         "01|2015-03-01|40101|001|Счёт бюджета", "01|2015-03-02|40101|001|Счёт бюджета",
                         "03|2015-03-02|40101|001|Счёт бюджета", "02|2015-03-01|40102|001|"}));
  // With a name one blank follows it; without, 15 blanks and one.
  auto t = DbfTable::open(tmp.file(QStringLiteral("PROG/qdok3.dbf")));
  ASSERT_EQ(t->recordCount(), 6u);
  // Record numbers start at 1 and field indexes at 0: record 1 is the nameless bank 003, record 3
  // is bank 001, and field 4 is im.
  EXPECT_EQ(t->read(1).get(QStringLiteral("im")).text(), QString(16, QLatin1Char(' ')).leftJustified(t->field(4).width));
  EXPECT_TRUE(t->read(3).get(QStringLiteral("im")).text().startsWith(QStringLiteral("Счёт бюджета ")));
  EXPECT_GE(t->field(t->requireField(QStringLiteral("im"))).width, 16);

  // A region's chief administrator writes qdok.dbf.
  lay(rows);
  EXPECT_EQ(prepare(), 6);
  EXPECT_EQ(listed().size(), 6);

  // The step of the choice: the chosen database and the parent folder it has set.
  QFile::remove(tmp.file(QStringLiteral("PROG/qdok.dbf")));
  // parentStatements() takes no arguments; the database and its parent reach it through these
  // variables, so they are set before the call. The list was removed above, so the six rows must
  // be new.
  shell::puth = QStringLiteral("C:\\F2015\\2_GRBS\\");
  shell::grptbc = QStringLiteral("C:\\F2015\\2_GRBS\\budget.dbc");
  shell::puth01 = QStringLiteral("C:\\F2015\\");
  parentStatements();
  EXPECT_EQ(listed().size(), 6);
}

TEST_F(ParentTest, NoStatementOrNoContainerLeavesAnEmptyList) {
  lay({posting("06")});
  // The list is filled first, so that an empty one afterwards proves that the old rows were
  // replaced.
  ASSERT_EQ(prepare(), 1);
  ASSERT_EQ(listed().size(), 1);
  // A parent with no qualifying statement.
  lay({posting("01", kTransfer)}, {}, QStringLiteral("F2016/2_GRBS"), QStringLiteral("F2016"));
  EXPECT_EQ(prepare(QStringLiteral("C:\\F2016\\2_GRBS\\"), QStringLiteral("C:\\F2016\\budget.dbc")), 0);
  EXPECT_TRUE(listed().isEmpty());
  // F2015 is still in place beside F2016, so this fills the list again for the next case.
  ASSERT_EQ(prepare(), 1);
  // A parent without a container.
  QDir(tmp.file(QStringLiteral("F2017/2_GRBS"))).mkpath(QStringLiteral("."));
  // Only the folders exist, without budget.dbc. The result is 0 and an empty qdok.dbf, not a
  // missing file or the rows of the previous parent, and the user gets no message.
  EXPECT_EQ(prepare(QStringLiteral("C:\\F2017\\2_GRBS\\"), QStringLiteral("C:\\F2017\\budget.dbc")), 0);
  EXPECT_TRUE(QFileInfo::exists(tmp.file(QStringLiteral("PROG/qdok.dbf"))));
  EXPECT_TRUE(listed().isEmpty());
  EXPECT_TRUE(ui.texts().isEmpty());
}

}  // namespace
