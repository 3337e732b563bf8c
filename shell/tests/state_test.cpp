// Session values, roles and rights flags, work tables, masks and the further shared values.
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "platform/mem/memfile.h"
#include "shell/record.h"
#include "shell/roles.h"
#include "shell/tests/shell_fixture.h"

namespace orve::shell::test {
namespace {

// Base for tests that call the steps of the initialisation one by one, without a main window. The
// helpers prepare the record, sbadm.mem and the settings file that these steps read.
class ShellStateTest : public ShellTest {
 protected:
  // A start up to the session values with `code` in the record and a database in F2015.
  void startWith(const QString& code, const QString& year = QStringLiteral("2015"),
                 const QString& month = QStringLiteral("03")) {
    // The order matters. The folders come first, since the record is found through them, and the
    // record is repaired before values are written into it.
    setFolders(folders);
    repairRecord();
    writeRecord(QStringLiteral("parol"), Value(code));
    writeRecord(QStringLiteral("ptbc"), Value("C:\\F2015\\budget.dbc"));
    writeRecord(QStringLiteral("god"), Value(year));
    writeRecord(QStringLiteral("mes"), Value(month));
    // Role codes go before the session values, because an empty code in the record is replaced by
    // the observer's. The database folder is then cut from grptbc, C:\F2015\budget.dbc giving
    // C:\F2015\, and the shared paths are built on that folder.
    setRoleCodes();
    takeSessionValues();
    setDatabaseFolder();
    setSharedPaths();
  }
  // sbadm.mem of the database folder with these values (written from a store of its own).
  void writeSbadm(std::initializer_list<std::pair<const char*, Value>> values) {
    // A store of its own keeps the global variables untouched, so a test sees only what the code
    // under test reads back from the file.
    VarStore s;
    for (const auto& [n, v] : values) s.set(QString::fromLatin1(n), v);
    // Needs puth, so startWith has to run first.
    saveMem(puth.get() + QStringLiteral("sbadm.mem"), QStringLiteral("*"), s);
  }
  // Written before startWith in the test that uses it, so that the start takes the values up. A
  // failed ASSERT leaves only this function and the calling test goes on.
  void writeIni(const QString& text) {
    QFile f(tmp.file(QStringLiteral("PROG/orvefin.ini")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text.toUtf8());
  }
};

TEST_F(ShellStateTest, SessionValuesFromTheRecord) {
  // The spaces around the code are deliberate: the session value must come out trimmed.
  startWith(QStringLiteral(" KOVRIDAN1 "));
  EXPECT_EQ(grparol.get(), QStringLiteral("KOVRIDAN1"));
  EXPECT_EQ(grptbc.get(), QStringLiteral("C:\\F2015\\budget.dbc"));
  EXPECT_EQ(puth.get(), QStringLiteral("C:\\F2015\\"));
  EXPECT_EQ(puth01.get(), puth.get());
  EXPECT_EQ(grotdel.get(), QStringLiteral("БУХГАЛТЕРИЯ"));
  EXPECT_EQ(grmon.get(), QStringLiteral("МАРТ"));
  EXPECT_EQ(grarm.get(), defaultTitle());
  EXPECT_EQ(grustvers.get(), 1);
  EXPECT_EQ(r_sys0.get(), QStringLiteral("ivanov"));
  // With no such folder in the record the database folder takes its place, so puadm is not left
  // empty.
  EXPECT_EQ(puadm.get(), puth.get());  // no administrator folder
  EXPECT_EQ(registr_journ.get(), QStringLiteral("C:\\F2015\\registr.dbf"));
  EXPECT_EQ(curr_journ.get(), QStringLiteral("C:\\F2015\\current.dbf"));
  EXPECT_EQ(fstust.get(), QStringLiteral("C:\\F2015\\stust.mem"));
  EXPECT_EQ(ftpodp.get(), dfoxus.get() + QStringLiteral("tpodp.dbf"));
  EXPECT_EQ(readeven.get(), QStringLiteral("clea even"));
}

struct FlagCase {
  const char* code;
  const char* sbadmFlag;  // flag set in sbadm.mem ("" no file)
  // Used only when sbadmFlag names a single flag; the two group names write zeros, and an empty
  // name writes no file.
  int value;
  // The code expected after rightsFlags, with a minus sign at its end where the right is refused.
  const char* grparol;
  const char* klnomo;
};

class ShellFlagsTest : public ShellStateTest, public ::testing::WithParamInterface<FlagCase> {};

// Runs one row of the table below: the code goes into the record, the flags into sbadm.mem, and
// rightsFlags then decides on the minus sign and klnomo.
TEST_P(ShellFlagsTest, RoleLetterAndMinusSign) {
  const FlagCase c = GetParam();
  startWith(QString::fromUtf8(c.code));
  if (*c.sbadmFlag) {
    // Sets one letter's whole group of three flags to 0. The cases use it both with the matching
    // letter, which is refused, and with the other letter, which is not affected.
    if (QByteArray(c.sbadmFlag) == "s-all") writeSbadm({{"pppsd", Value(0)}, {"pppsf", Value(0)}, {"pppsk", Value(0)}});
    else if (QByteArray(c.sbadmFlag) == "o-all") writeSbadm({{"pppod", Value(0)}, {"pppof", Value(0)}, {"pppok", Value(0)}});
    else writeSbadm({{c.sbadmFlag, Value(c.value)}, {"grparol", Value("KOVRIDANS")}});
  }
  // Has to follow both the session values and the file. For the letter R without a file it adds
  // the minus and sets klnomo to nomo; with ppprd at 1 the code stays as it was and klnomo is
  // empty.
  rightsFlags();
  EXPECT_EQ(grparol.get(), QString::fromUtf8(c.grparol));
  EXPECT_EQ(klnomo.get(), QString::fromUtf8(c.klnomo));
}

// The letter counts in either case, so R and r are both refused without a file. A code that
// already contains a minus gets no second one, yet klnomo is still nomo.
INSTANTIATE_TEST_SUITE_P(
    Cases, ShellFlagsTest,
    ::testing::Values(FlagCase{"KOVRIDANR", "", 0, "KOVRIDANR-", "nomo"},
                      // grparol in the file is not taken, the flag is
                      FlagCase{"KOVRIDANR", "ppprd", 1, "KOVRIDANR", ""},
                      FlagCase{"KOVRIDANr", "", 0, "KOVRIDANr-", "nomo"},
                      FlagCase{"KOVRIDANs", "s-all", 0, "KOVRIDANs-", "nomo"},
                      FlagCase{"KOVRIDANS", "o-all", 0, "KOVRIDANS", ""},
                      // under nine characters: letter o
                      FlagCase{"KOVRIDAS", "o-all", 0, "KOVRIDAS-", "nomo"},
                      FlagCase{"KOVRIDAS", "s-all", 0, "KOVRIDAS", ""},
                      FlagCase{"KOVRI-DAN", "", 0, "KOVRI-DAN", "nomo"},
                      // an empty code is the observer's
                      FlagCase{"", "", 0, "KOVRIDANO", ""}));

TEST_F(ShellStateTest, RoleModuleAnswersFromTheSettings) {
  // The begins checks accept a longer code, while the is checks want the exact one and overlook
  // only the spaces at its end.
  EXPECT_TRUE(roles::beginsAdmin(QStringLiteral("KOVRIDANS12")));
  EXPECT_FALSE(roles::isAdmin(QStringLiteral("KOVRIDANS12")));
  EXPECT_TRUE(roles::isAdmin(QStringLiteral("KOVRIDANS  ")));
  // The credits viewer's code begins with the observer's, so one code answers to both checks. A
  // yes from beginsObserver therefore does not rule out the credits viewer.
  EXPECT_TRUE(roles::creditsViewerRole(QStringLiteral("KOVRIDANOK1")));
  EXPECT_TRUE(roles::beginsObserver(QStringLiteral("KOVRIDANOK1")));
  EXPECT_FALSE(roles::beginsObserver(QStringLiteral("KOVRIDAN")));
  EXPECT_EQ(roles::codeList(QString::fromLatin1(roles::kCheckList7)),
            (QStringList{QStringLiteral("LOMVARS"), QStringLiteral("DARNEKSW"), QStringLiteral("KOVRIDANS")}));

  // The keys differ in letter case on purpose, and parser.exe is asked for below in another case
  // than it is written. All of them must still be found, and the first line must be skipped as a
  // comment.
  writeIni(QStringLiteral("# role codes of this installation\n[roles]\nbbc_parolo = NABLUDAT1\n"
                          "BBC_PAROLOK=NABLUDAT1K\n[programs]\nParser.exe = /bin/true\n"));
  startWith(QString());
  EXPECT_EQ(grparol.get(), QStringLiteral("NABLUDAT1"));
  EXPECT_EQ(bbc_parolo.get(), QStringLiteral("NABLUDAT1"));
  // A role that the file does not mention keeps its built-in code.
  EXPECT_EQ(bbc_parols.get(), QStringLiteral("KOVRIDANS"));
  EXPECT_TRUE(roles::beginsObserver(QStringLiteral("NABLUDAT1X")));
  EXPECT_TRUE(roles::isObserver(QStringLiteral("NABLUDAT1")));
  // A code given in the file replaces the built-in one, which from then on no longer opens the
  // role.
  EXPECT_FALSE(roles::beginsObserver(QStringLiteral("KOVRIDANO")));
  EXPECT_TRUE(roles::creditsViewerRole(QStringLiteral("NABLUDAT1K")));
  EXPECT_FALSE(roles::creditsViewerRole(QStringLiteral("KOVRIDANOK")));
  EXPECT_EQ(settings::value(QStringLiteral("programs"), QStringLiteral("parser.exe")), QStringLiteral("/bin/true"));
}

TEST_F(ShellStateTest, WorkTableNamesAndErasureAtStart) {
  setFolders(folders);
  formWorkTables();
  const QString ws = dfoxus.get();
  auto var = [](const char* n) { return VarStore::global().get(QString::fromLatin1(n)).text(); };
  // Each table has three variables: qq with the path and extension, iq with the path alone, sq
  // with the bare name. Single digits are padded, so 7 becomes q07.
  EXPECT_EQ(var("qq7"), ws + QStringLiteral("q07.dbf"));
  EXPECT_EQ(var("iq7"), ws + QStringLiteral("q07"));
  EXPECT_EQ(var("sq7"), QStringLiteral("q07"));
  EXPECT_EQ(var("qq0"), ws + QStringLiteral("q00.dbf"));
  EXPECT_EQ(var("qq52"), ws + QStringLiteral("q52.dbf"));
  EXPECT_EQ(var("qqe"), ws + QStringLiteral("qe.dbf"));
  EXPECT_EQ(var("qqv"), ws + QStringLiteral("qv.dbf"));
  EXPECT_EQ(var("sqv"), QStringLiteral("qv"));

  const QStringList erased = {"q01.dbf", "Q07.CDX", "q07.dbf", "q52.FPT", "q30.bak", "q12.idx", "q13.otx"};
  // Each name misses the pattern in one way: number above 52, a single digit, another extension, a
  // doubled letter. The q09 pair fits the pattern and stays only because the table is in use.
  const QStringList kept = {"q53.dbf", "q5.dbf", "q07.txt", "qq01.dbf", "q09.dbf", "q09.cdx"};
  for (const QString& n : erased + kept) {
    QFile f(tmp.file(QStringLiteral("WS/") + n));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  const std::vector<DbfField> one = {DbfField::C("a", 5)};
  // Real tables, since their rows are counted at the end: these three must survive the erasure
  // with their contents and not just as files.
  for (const char* n : {"q00.dbf", "qe.dbf", "qv.dbf"}) makeTable(tmp.file(QStringLiteral("WS/") + QLatin1String(n)), one, {{Value("x")}});
  // The loop above left an empty file under this name, which could not be opened as a table.
  QFile::remove(tmp.file(QStringLiteral("WS/q09.dbf")));
  makeTable(tmp.file(QStringLiteral("WS/q09.dbf")), one, {{Value("x")}});
  // Has to stay open until the erasure is over; once closed, q09 would be erased like the others.
  auto held = DbfTable::open(tmp.file(QStringLiteral("WS/q09.dbf")));  // another workstation's

  // The result counts the files that could not be erased, not the seven that were.
  EXPECT_EQ(eraseWorkTables(), 2);  // q09.dbf and its index
  for (const QString& n : erased) EXPECT_FALSE(QFile::exists(tmp.file(QStringLiteral("WS/") + n))) << n.toStdString();
  for (const QString& n : kept) EXPECT_TRUE(QFile::exists(tmp.file(QStringLiteral("WS/") + n))) << n.toStdString();
  for (const char* n : {"q00.dbf", "qe.dbf", "qv.dbf"})
    EXPECT_EQ(DbfTable::open(tmp.file(QStringLiteral("WS/") + QLatin1String(n)))->recordCount(), 1u);
}

TEST_F(ShellStateTest, MasksByYearAndTheMasksFile) {
  startWith(QStringLiteral("KOVRIDAN1"), QStringLiteral("2015"));
  standardDefaults();
  codeMasks();
  // In 2015 the middle group has seven places and kolscst is 7; from the same call with 2016 both
  // become ten.
  EXPECT_EQ(f_rasdr.get(), QStringLiteral("9999 NNNNNNN 999 999 "));
  EXPECT_EQ(f_rasdrp.get(), QStringLiteral("999 9999 NNNNNNN 999 99999 999"));
  EXPECT_EQ(kolscst.get(), 7);
  EXPECT_EQ(ff_rasdd.get(), QStringLiteral("9 99 99999 99 9999 999"));
  EXPECT_EQ(chet_akk1.get(), QStringLiteral("1 402 01 900 "));
  EXPECT_EQ(razdel.get(), QStringLiteral("9 999 999 999 999.99"));

  VarStore saved;
  // Read into a separate store, so that the names found are exactly those of the file.
  ASSERT_TRUE(restoreMem(dfoxus.get() + QStringLiteral("filmask.mem"), QStringLiteral("*"), saved));
  EXPECT_EQ(saved.names(),
            (QStringList{"vvcf_bch", "vvcf_format", "vvcf_ist", "vvcf_istf", "vvcf_ndnk", "vvcf_ndnk26", "vvcf_rasdd",
                         "vvcf_rasddf", "vvcf_rasdr", "vvcf_rasdrp", "vvcf_summa"}));
  EXPECT_EQ(saved.get(QStringLiteral("vvcf_istf")).text(), QStringLiteral("99 99 99 99 99 9999 999"));
  EXPECT_EQ(saved.get(QStringLiteral("vvcf_rasdr")).text(), QStringLiteral("9999 NNNNNNN 999 999 "));

  // Changing the year is enough: codeMasks reads grgod again at each call, without a new start.
  grgod = QStringLiteral("2016");
  codeMasks();
  EXPECT_EQ(f_rasdr.get(), QStringLiteral("9999 NNNNNNNNNN 999 999 "));
  EXPECT_EQ(f_rasdrp.get(), QStringLiteral("999 9999 NNNNNNNNNN 999 99999 999"));
  EXPECT_EQ(kolscst.get(), 10);
}

TEST_F(ShellStateTest, WorkingDateAndMonthName) {
  // With today at 27/12/2026 the working year 2015 gives 31/12/2015, the current year gives today
  // itself, and an empty year gives a null date.
  struct Case {
    const char* year;
    QDate today;
    QDate rdv;
  } cases[] = {{"2015", QDate(2026, 12, 27), QDate(2015, 12, 31)},
               {"2026", QDate(2026, 12, 27), QDate(2026, 12, 27)},
               {"", QDate(2026, 12, 27), QDate()}};
  for (const Case& c : cases) {
    grgod = QString::fromLatin1(c.year);
    furtherValues(c.today);
    EXPECT_EQ(rdv.get(), c.rdv) << c.year;
  }
  EXPECT_EQ(pf12.get(), QStringLiteral(","));
  // A blank of full width, twenty spaces, and not an empty string.
  EXPECT_EQ(rchet.get(), QString(20, QLatin1Char(' ')));
  EXPECT_EQ(rzap.get(), 1);
  // A month outside the calendar has no name, and neither has a valid month without a year. Both
  // give an empty string instead of failing.
  EXPECT_EQ(monthName(QStringLiteral("2015"), QStringLiteral("13")), QString());
  EXPECT_EQ(monthName(QStringLiteral(""), QStringLiteral("01")), QString());
  EXPECT_EQ(monthName(QStringLiteral("2015"), QStringLiteral("12")), QStringLiteral("ДЕКАБРЬ"));
  startWith(QStringLiteral("KOVRIDAN1"), QStringLiteral("2015"), QStringLiteral("13"));
  EXPECT_TRUE(grmon.get().isEmpty());
}

TEST_F(ShellStateTest, CaptionDictionaryIsReadWhole) {
  setFolders(folders);
  readDictionary();  // missing: every field headed by its name
  EXPECT_TRUE(maskod().empty());
  EXPECT_EQ(caption(QStringLiteral("SUMST")), QStringLiteral("SUMST"));

  std::vector<std::vector<Value>> rows;
  for (int i = 1; i <= 250; ++i) rows.push_back({Value(QStringLiteral("F%1").arg(i)), Value(QStringLiteral("Графа %1").arg(i))});
  // The file name is in capitals here, and the dictionary must be found all the same.
  makeTable(tmp.file(QStringLiteral("PROG/TNAIM.DBF")), {DbfField::C("kod", 10), DbfField::C("im", 40)}, rows);
  readDictionary();
  EXPECT_EQ(maskod().size(), 250u);
  EXPECT_EQ(caption(QStringLiteral("F250")), QStringLiteral("Графа 250"));
  // The key is compared without regard to letter case or spaces at its end, so this finds F7.
  EXPECT_EQ(caption(QStringLiteral("f7 ")), QStringLiteral("Графа 7"));
  EXPECT_EQ(caption(QStringLiteral("F251")), QStringLiteral("F251"));
}

TEST_F(ShellStateTest, StandardSettingsKeepTheirDefaultsWhereTheFileIsSilent) {
  startWith(QStringLiteral("KOVRIDAN1"));
  // The defaults have to be set first, because the restore replaces only what the file contains.
  standardDefaults();
  EXPECT_FALSE(restoreStandard());  // no stust.mem yet
  VarStore s;
  s.set(QStringLiteral("vvvbud"), Value(1));
  // Does not belong to the standard settings. It is put in the file to show that a stored value
  // cannot replace the code of the session.
  s.set(QStringLiteral("grparol"), Value("X"));
  saveMem(fstust.get(), QStringLiteral("*"), s);
  ASSERT_TRUE(restoreStandard());
  EXPECT_EQ(vvvbud.get(), 1);
  EXPECT_EQ(vvvmf.get(), QStringLiteral("092"));
  // Not in the file either; the default follows the working month given to startWith.
  EXPECT_EQ(vvvmes.get(), QStringLiteral("03"));
  EXPECT_EQ(vvvrcht.get(), QStringLiteral("Филиалы             "));
  EXPECT_EQ(grparol.get(), QStringLiteral("KOVRIDAN1"));
}

TEST_F(ShellStateTest, MonthTransferSparesTheAdministrator) {
  VarStore s;
  s.set(QStringLiteral("vvvmes"), Value("05"));
  for (const char* code : {"KOVRIDANS", "KOVRIDAN1"}) {
    // Puts the month back to 03 in each round, so that the second code does not start from a value
    // left by the first.
    startWith(QString::fromLatin1(code), QStringLiteral("2015"), QStringLiteral("03"));
    saveMem(fstust.get(), QStringLiteral("*"), s);
    standardDefaults();
    const bool admin = QByteArray(code) == "KOVRIDANS";
    // True only if the month was moved. The record and the month's name have to follow grmes in
    // the same call.
    EXPECT_EQ(monthTransfer(), !admin) << code;
    EXPECT_EQ(grmes.get(), admin ? QStringLiteral("03") : QStringLiteral("05"));
    EXPECT_EQ(recordValue(QStringLiteral("mes")).text(), grmes.get());
    EXPECT_EQ(grmon.get(), admin ? QStringLiteral("МАРТ") : QStringLiteral("МАЙ"));
  }
  // A later working month stays.
  startWith(QStringLiteral("KOVRIDAN1"), QStringLiteral("2015"), QStringLiteral("11"));
  // The file still says 05, which lies before 11, so nothing is moved back.
  EXPECT_FALSE(monthTransfer());
  EXPECT_EQ(grmes.get(), QStringLiteral("11"));
}

TEST_F(ShellStateTest, StructurePackageKosguWidthAndVersionStamp) {
  startWith(QStringLiteral("KOVRIDAN1"));
  standardDefaults();
  structurePackage();
  EXPECT_EQ(n0000_.get(), QStringLiteral("n0000.zip"));
  // The flag alone does not change the package; the file b0000.exe must exist as well, and it is
  // found in any letter case.
  vvv_st = true;
  structurePackage();
  EXPECT_EQ(n0000_.get(), QStringLiteral("n0000.zip"));  // no b0000.exe in the program folder
  QFile b(tmp.file(QStringLiteral("PROG/B0000.EXE")));
  ASSERT_TRUE(b.open(QIODevice::WriteOnly));
  b.close();
  structurePackage();
  EXPECT_EQ(n0000_.get(), QStringLiteral("b0000.exe"));

  kosguWidth();
  EXPECT_EQ(_st.get(), 0);  // no classifier
  makeTable(tmp.file(QStringLiteral("F2015/tsp14.dbf")), {DbfField::C("st", 5), DbfField::C("naim", 40)}, {{Value("241")}});
  kosguWidth();
  // The width comes from the definition of the field st, 5, and not from the three characters of
  // its value.
  EXPECT_EQ(_st.get(), 5);

  versionStamp(tmp.file(QStringLiteral("PROG/orvefin")));
  EXPECT_EQ(ppdabe.get(), QStringLiteral(" "));
  QFile exe(tmp.file(QStringLiteral("PROG/orvefin")));
  ASSERT_TRUE(exe.open(QIODevice::WriteOnly));
  // Closed and opened again before the time is set, so that creating the file cannot change the
  // time afterwards.
  exe.close();
  ASSERT_TRUE(exe.open(QIODevice::ReadWrite));
  ASSERT_TRUE(exe.setFileTime(QDateTime(QDate(2026, 3, 4), QTime(9, 5, 59)), QFileDevice::FileModificationTime));
  exe.close();
  versionStamp(exe.fileName());
  // The seconds are cut off and not rounded: 09:05:59 shows as 09:05.
  EXPECT_EQ(ppdabe.get(), QStringLiteral("от 04/03/2026  09:05"));
}

TEST_F(ShellStateTest, WholeInitialisationOnAFreshInstallation) {
  // The record is new, so there is no database, no year and no code: the folder stays empty, the
  // working date is null and the observer's code applies.
  initState(folders, QDate(2026, 12, 27));
  EXPECT_TRUE(QFileInfo::exists(tmp.file(QStringLiteral("PROG/tgmem.dbf"))));
  EXPECT_TRUE(puth.get().isEmpty());
  EXPECT_EQ(grparol.get(), QStringLiteral("KOVRIDANO"));
  EXPECT_TRUE(grptadm.get().isEmpty());
  EXPECT_EQ(n0000_.get(), QStringLiteral("n0000.zip"));
  EXPECT_TRUE(QFileInfo::exists(tmp.file(QStringLiteral("WS/filmask.mem"))));
  EXPECT_TRUE(rdv.get().isNull());
  EXPECT_EQ(ustgldp.get(), 3);
}

// A program started in a folder outside the installation (the usual case) reaches that
// folder's files (the start clears leftover packages there) instead of stopping on the path rule.
TEST_F(ShellStateTest, TheStartFolderOutsideTheInstallationIsTheProgramsOwn) {
  orve::test::TempDir elsewhere;
  const QString before = QDir::currentPath();
  // The current folder belongs to the whole process, and setFolders takes workdir from it, so the
  // change has to come first.
  ASSERT_TRUE(QDir::setCurrent(elsewhere.path()));
  setFolders(folders);
  QString real;
  EXPECT_NO_THROW(real = paths::resolve(workdir.get() + QStringLiteral("N0000.exe")));
  // Put back before the checks and before the temporary folder is removed, so that the process is
  // not left in a deleted folder.
  QDir::setCurrent(before);
  EXPECT_EQ(real, elsewhere.file(QStringLiteral("N0000.exe")));
}

}  // namespace
}  // namespace orve::shell::test
