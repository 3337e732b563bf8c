// The settings form's logic: opening, adding databases to the list, the choice by list row, by
// container file and by year, and the closing.
#include "workstation/fset.h"

#include <QAction>
#include <QCoreApplication>
#include <QWidget>

#include "platform/ui/keys.h"
#include "platform/ui/mainwindow.h"
#include "shell/roles.h"
#include "shell/toolbar.h"
#include "workstation/dblist.h"
#include "workstation/registration.h"
#include "workstation/tests/ws_fixture.h"

namespace orve::workstation::test {
namespace {

using namespace orve::shell;

class ChoiceTest : public WsTest {
 protected:
  void SetUp() override {
    WsTest::SetUp();
    session2015();
    grarm = QStringLiteral("АРМ");
    // Replaces the step run for a database that has a parent one; the word "parent" in `calls`
    // shows that the choice reached it.
    standIn("parentStatements", [this] { calls << QStringLiteral("parent"); });
  }
  QString list() const { return real(QStringLiteral("C:\\ADMFIN\\planbasb.dbf")); }
  // The registration journal with this user under `code`, which the registration of the
  // session has given.
  void registered(const QString& code) {
    makeTable(real(QStringLiteral("C:\\ADMFIN\\registr.dbf")), registrFields(),
              {{QStringLiteral("ivanov"), code, QStringLiteral("01/01/2025"), QStringLiteral("ОТДЕЛ")}});
    // Both settings are needed: a code standing only in `grparol` counts as typed, and the tests
    // below show that it gives no rights.
    grparol = code;
    roles::setRegistered(code);
  }
  // The table exists but has no rows, which is a different start from a missing list.
  void emptyList() { makeTable(list(), databaseListFields(), {}); }
  // The four databases of F2015 in the list.
  void fullList() {
    // Only the three sub-folders are made here; the container of the year folder itself belongs to
    // the session set up before.
    for (const char* f : {"F2015\\2_GRBS\\", "F2015\\3_MR\\", "F2015\\4_GRMR\\"}) database(QString::fromLatin1(f));
    // The order of the rows matters, because tests pick them by number: 1 is the year folder, 2
    // and 4 are of kind "2", 3 is the municipal district. The values stand in the order nputh,
    // ngod, pri, dost, progrn, oputh.
    makeTable(list(), databaseListFields(),
              {{QStringLiteral("F2015\\budget.dbc"), QStringLiteral("2015"), QStringLiteral("Орган"), QStringLiteral("1"),
                QStringLiteral("\\F2015\\"), QStringLiteral("C:\\")},
               {QStringLiteral("F2015\\2_GRBS\\"), QStringLiteral("2015"), QStringLiteral("ГРБС"), QStringLiteral("2"),
                QStringLiteral("\\F2015\\"), QStringLiteral("C:\\")},
               {QStringLiteral("F2015\\3_MR\\"), QStringLiteral("2015"), QStringLiteral("МР"), QStringLiteral("1"),
                QStringLiteral("\\F2015\\"), QStringLiteral("C:\\")},
               {QStringLiteral("F2015\\4_GRMR\\"), QStringLiteral("2015"), QStringLiteral("ГРМР"), QStringLiteral("2"),
                QStringLiteral("\\F2015\\"), QStringLiteral("C:\\")}});
  }
  // Building the list happens on this path, so answers to its questions must be queued before the
  // call.
  void openPage1() {
    fsetOpen(QStringLiteral("1"));
    selectPage(1);
  }
  // Record fields are compared without the blanks that surround the value.
  QString record(const char* field) { return recordValue(QString::fromLatin1(field)).text().trimmed(); }
  std::vector<std::map<QString, QString>> listRows() { return rowsOf(list()); }
};

TEST_F(ChoiceTest, AdministratorOnAnEmptyListAddsTheYearFolder) {
  // Both sub-folders exist on disk but not in the list. They are added without a question; only
  // the container of the year folder is asked about.
  for (const char* f : {"F2015\\2_GRBS\\", "F2015\\3_MR\\"}) database(QString::fromLatin1(f));
  for (bool yes : {true, false}) {
    SCOPED_TRACE(yes ? "Yes" : "No");
    // Without removing both tables the second round would begin with the rows and the registration
    // of the first.
    QFile::remove(list());
    QFile::remove(real(QStringLiteral("C:\\ADMFIN\\registr.dbf")));
    emptyList();
    registered(QStringLiteral("KOVRIDANS"));
    ui.clear();
    ui.answer(yes ? ui::Answer::Yes : ui::Answer::No);
    openPage1();
    ASSERT_EQ(ui.questions().size(), 1u);
    const ui::Shown q = ui.questions().front();
    EXPECT_EQ(q.text, QStringLiteral("Добавить в список базу данных C:\\F2015\\budget.dbc?"));
    EXPECT_EQ(q.title, QStringLiteral("Выбор"));
    EXPECT_EQ(q.buttons, ui::Buttons::YesNo);
    // The preselected button is No, so a hasty Enter adds nothing to the shared list.
    EXPECT_EQ(q.preselected, ui::Answer::No);
    auto rows = listRows();
    ASSERT_EQ(rows.size(), yes ? 3u : 2u);
    // Index of the first sub-folder row: 1 after Yes, where the year folder takes row 0, and 0
    // after No.
    size_t i = 0;
    if (yes) {
      EXPECT_EQ(rows[0].at(QStringLiteral("nputh")), QStringLiteral("F2015\\budget.dbc"));
      EXPECT_EQ(rows[0].at(QStringLiteral("ngod")), QStringLiteral("2015"));
      EXPECT_EQ(rows[0].at(QStringLiteral("pri")), QStringLiteral("Орган, организующий исполнение бюджета"));
      EXPECT_EQ(rows[0].at(QStringLiteral("dost")), QStringLiteral("1"));
      EXPECT_EQ(rows[0].at(QStringLiteral("progrn")), QStringLiteral("\\F2015\\"));
      // The drive is kept apart from the path: "C:\" and "F2015\budget.dbc" together give the path
      // named in the question.
      EXPECT_EQ(rows[0].at(QStringLiteral("oputh")), QStringLiteral("C:\\"));
      i = 1;
    }
    // A sub-folder is listed by its folder alone, while the year folder is listed with the name of
    // its container.
    EXPECT_EQ(rows[i].at(QStringLiteral("nputh")), QStringLiteral("F2015\\2_GRBS\\"));
    EXPECT_EQ(rows[i].at(QStringLiteral("pri")), QStringLiteral("Главный распорядитель бюджетных средств"));
    EXPECT_EQ(rows[i].at(QStringLiteral("dost")), QStringLiteral("2"));
    EXPECT_EQ(rows[i + 1].at(QStringLiteral("nputh")), QStringLiteral("F2015\\3_MR\\"));
    EXPECT_EQ(rows[i + 1].at(QStringLiteral("pri")),
              QStringLiteral("Орган, организующий исполнение бюджета муниципального района"));
    EXPECT_EQ(rows[i + 1].at(QStringLiteral("dost")), QStringLiteral("1"));
    EXPECT_TRUE(adminTools());
    fsetClose();
  }
}

TEST_F(ChoiceTest, EmptyListWithoutSubFoldersAsksAgainAfterNo) {
  emptyList();
  registered(QStringLiteral("KOVRIDANS"));
  // Two answers are needed. With no sub-folder to add, the list is still empty after the first No
  // and the question comes once more; after the second No it stays empty.
  ui.answer(ui::Answer::No).answer(ui::Answer::No);
  openPage1();
  EXPECT_EQ(ui.questions().size(), 2u);
  EXPECT_TRUE(listRows().empty());
}

TEST_F(ChoiceTest, OtherCodeAddsNothingButTakesAnyRow) {
  fullList();
  // fullList() is called for the folders it makes; its list gives way to one with a single row, so
  // an administrator would still have databases to add.
  QFile::remove(list());
  makeTable(list(), databaseListFields(),
            {{QStringLiteral("F2015\\3_MR\\"), QStringLiteral("2015"), QStringLiteral("МР"), QStringLiteral("1"),
              QStringLiteral("\\F2015\\"), QStringLiteral("C:\\")}});
  registered(QStringLiteral("KOVRIDAN"));
  openPage1();
  EXPECT_TRUE(ui.questions().empty());
  EXPECT_FALSE(adminTools());
  EXPECT_EQ(listRows().size(), 1u);
  takeRow(1);
  chooseDatabase();
  // The session variable holds the container's name in capitals, whatever the case on disk.
  EXPECT_EQ(grptbc.get(), QStringLiteral("C:\\F2015\\3_MR\\BUDGET.DBC"));
  EXPECT_EQ(grparol.get().trimmed(), QStringLiteral("KOVRIDAN"));  // the journal's, with its blanks
}

TEST_F(ChoiceTest, ListBuildingRegistersAnUnknownUserByTheSameRule) {
  emptyList();
  grparol = QStringLiteral("KOVRIDANS");  // typed, not registered
  // The journal knows only another user, petrov, who has the administrator's code. The session's
  // user must get a row of his own, and it must carry the observer's code.
  makeTable(real(QStringLiteral("C:\\ADMFIN\\registr.dbf")), registrFields(),
            {{QStringLiteral("petrov"), QStringLiteral("KOVRIDANS")}});
  // The answers are only a reserve: the check at the end shows that no question used them.
  ui.answer(ui::Answer::No).answer(ui::Answer::No);
  openPage1();
  auto rows = rowsOf(real(QStringLiteral("C:\\ADMFIN\\registr.dbf")));
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1].at(QStringLiteral("parol")), QStringLiteral("KOVRIDANO"));
  EXPECT_FALSE(adminTools());
  EXPECT_TRUE(ui.questions().empty());  // an observer is not asked to add databases
}

// A typed administrator code gives nothing: neither a known observer (in any department) nor a
// new user gets the administrator's tools or writes into the shared list.
TEST_F(ChoiceTest, TypedAdministratorCodeRaisesNothing) {
  database(QStringLiteral("F2015\\2_GRBS\\"));
  struct Case {
    const char* name;
    const char* journalUser;  // the user the journal knows
    const char* otdel;        // the department of the session
    const char* registeredAs;
  } cases[] = {
      {"known observer", "ivanov", "ОТДЕЛ", "KOVRIDANO"},
      {"known observer of the default department", "ivanov", "БУХГАЛТЕРИЯ", "KOVRIDANO"},
      {"new user", "petrov", "ОТДЕЛ", "KOVRIDANO"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QFile::remove(list());
    QFile::remove(real(QStringLiteral("C:\\ADMFIN\\registr.dbf")));
    // The list lacks the year folder's database and its sub-folder: an administrator would add them.
    makeTable(list(), databaseListFields(),
              {{QStringLiteral("F2015\\3_MR\\"), QStringLiteral("2015"), QStringLiteral("МР"), QStringLiteral("1"),
                QStringLiteral("\\F2015\\"), QStringLiteral("C:\\")}});
    database(QStringLiteral("F2015\\3_MR\\"));
    makeTable(real(QStringLiteral("C:\\ADMFIN\\registr.dbf")), registrFields(),
              {{QString::fromUtf8(c.journalUser), QStringLiteral("KOVRIDANO"), QStringLiteral("01/01/2025"),
                QStringLiteral("ОТДЕЛ")}});
    // The file is compared byte by byte, so even a rewrite that left the same rows would be
    // noticed.
    const QByteArray before = orve::test::readFile(list());
    grparol = QStringLiteral("KOVRIDANS");  // typed, never registered
    grotdel = QString::fromUtf8(c.otdel);
    otdel_s = QStringLiteral("БУХГАЛТЕРИЯ");
    ui.clear();
    openPage1();
    // The typed code is gone from the session: the registered one has taken its place, for the
    // known user and for the new one alike.
    EXPECT_EQ(grparol.get().trimmed(), QString::fromUtf8(c.registeredAs));
    EXPECT_FALSE(adminTools());
    ui::setLastKey(17);  // Ctrl+Q: the raw edit of the list stays closed
    EXPECT_FALSE(rawListAllowed());
    EXPECT_TRUE(ui.questions().empty());
    // Opening the page has already had its chance to add databases; the direct call shows that the
    // function itself refuses too.
    addbas();
    EXPECT_EQ(orve::test::readFile(list()), before);
    fsetClose();
  }
}

TEST_F(ChoiceTest, ChoiceByFolderSetsParentAndRecordedDatabase) {
  ui::MainWindow main;  // takes the caption
  fullList();
  registered(QStringLiteral("KOVRIDAN"));
  openPage1();
  struct Case {
    uint32_t row;
    QString vidbud, puth, puth01, ptbc;
    bool parent;
  };
  // Rows 2 and 4 have a parent. For 2_GRBS it is the year folder, for 4_GRMR it is 3_MR, yet both
  // record the container of the year folder. Rows 3 and 1 are their own parent and record their
  // own container.
  const std::vector<Case> cases = {
      {2, "2", "C:\\F2015\\2_GRBS\\", "C:\\F2015\\", "C:\\F2015\\budget.dbc", true},
      {4, "2", "C:\\F2015\\4_GRMR\\", "C:\\F2015\\3_MR\\", "C:\\F2015\\budget.dbc", true},
      {3, "1", "C:\\F2015\\3_MR\\", "C:\\F2015\\3_MR\\", "C:\\F2015\\3_MR\\budget.dbc", false},
      {1, "1", "C:\\F2015\\", "C:\\F2015\\", "C:\\F2015\\budget.dbc", false},
  };
  // The data version check runs after the registration: the session row is there by then.
  standIn("nvers06", [this] {
    const QString f = real(curr_journ.get());
    calls << (QFile::exists(f) && !rowsOf(f).empty() ? QStringLiteral("nvers06") : QStringLiteral("nvers06 first"));
  });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.puth.toStdString());
    // Cleared for each case, since the expected list names only the steps of one choice.
    calls.clear();
    takeRow(c.row);
    chooseDatabase();
    EXPECT_EQ(vidbud.get(), c.vidbud);
    EXPECT_EQ(puth.get(), c.puth);
    EXPECT_EQ(puth01.get(), c.puth01);
    // Both sides are put in capitals, so the test does not fix the letter case of the recorded
    // path.
    EXPECT_EQ(record("ptbc").toUpper(), c.ptbc.toUpper());
    EXPECT_EQ(record("god"), QStringLiteral("2015"));
    // The working files move with the chosen database, while the registration journal and the
    // database list stay in the administration folder.
    EXPECT_EQ(curr_journ.get(), c.puth + QStringLiteral("current.dbf"));
    EXPECT_EQ(c_rabmest.get(), c.puth + QStringLiteral("rabmest.dbf"));
    EXPECT_EQ(c_parol.get(), c.puth + QStringLiteral("parol.dbf"));
    EXPECT_EQ(fstust.get(), c.puth + QStringLiteral("stust.mem"));
    EXPECT_EQ(registr_journ.get(), QStringLiteral("C:\\ADMFIN\\registr.dbf"));
    EXPECT_EQ(fplanbas.get(), QStringLiteral("C:\\ADMFIN\\planbasb.dbf"));
    // The title shows the database where it is on this machine.
    EXPECT_EQ(main.windowTitle(), QStringLiteral("АРМ База данных ") + paths::installRoot() +
                                      QString(c.puth).mid(2).replace(QLatin1Char('\\'), QLatin1Char('/')) +
                                      QStringLiteral("budget.dbc"));
    EXPECT_EQ(calls, c.parent ? (QStringList{"parent", "nvers06"}) : (QStringList{"nvers06"}));
    EXPECT_EQ(grptbc.get(), (c.puth + QStringLiteral("budget.dbc")).toUpper());
  }
  EXPECT_EQ(record("parol"), QStringLiteral("KOVRIDANO"));  // an empty code of the record: observer
  calls.clear();
  fsetClose();
  // Four databases were chosen, but closing runs the backup once.
  EXPECT_EQ(calls, QStringList{"zipcopy"});
}

TEST_F(ChoiceTest, NoBackupWithoutAChoiceAndMissingRecordedDatabaseLeavesTheRecord) {
  fullList();
  registered(QStringLiteral("KOVRIDAN"));
  openPage1();
  fsetClose();
  EXPECT_FALSE(calls.contains(QStringLiteral("zipcopy")));

  // A GRBS database whose year folder's container has gone: the session takes it, the record not.
  writeRecord(QStringLiteral("ptbc"), Value(QStringLiteral("C:\\KEEP\\budget.dbc")));
  // Only the sub-folder is made, so F2017 has no container of its own that could be recorded. The
  // known value written above makes an unwanted change of the record visible.
  database(QStringLiteral("F2017\\2_GRBS\\"));
  openPage1();
  takeContainer(QStringLiteral("C:\\F2017\\2_GRBS\\budget.dbc"));
  EXPECT_EQ(puth.get(), QStringLiteral("C:\\F2017\\2_GRBS\\"));
  EXPECT_EQ(vidbud.get(), QStringLiteral("2"));
  EXPECT_EQ(record("ptbc"), QStringLiteral("C:\\KEEP\\budget.dbc"));
}

TEST_F(ChoiceTest, ChoiceByFileRefusesForeignStructures) {
  fullList();
  registered(QStringLiteral("KOVRIDAN"));
  openPage1();
  // A folder with nothing in it: neither a container nor tables, so the structure check refuses
  // it.
  QDir().mkpath(real(QStringLiteral("C:\\BARE")));
  // This one has the structure and is refused for its code page, which keeps the two messages
  // apart.
  database(QStringLiteral("F866\\"), 0x65);
  struct Case {
    QString path, message;
  };
  for (const Case& c : std::vector<Case>{
           {QStringLiteral("C:\\BARE\\budget.dbc"), QStringLiteral("База данных не соответствует текущей структуре.")},
           {QStringLiteral("C:\\F866\\budget.dbc"), QStringLiteral("Кодовая страница файлов не равна 1251.")}}) {
    ui.clear();
    calls.clear();
    takeContainer(c.path);
    ASSERT_EQ(ui.questions().size(), 1u);
    EXPECT_EQ(ui.questions()[0].text, c.message);
    EXPECT_EQ(ui.questions()[0].title, QStringLiteral("Выбор прерван."));
    // A refused choice leaves the previous database current in both variables, and the empty
    // `calls` shows that no later step was started.
    EXPECT_EQ(tbas.get(), QStringLiteral("C:\\F2015\\budget.dbc"));
    EXPECT_EQ(grptbc.get(), QStringLiteral("C:\\F2015\\budget.dbc"));
    EXPECT_TRUE(calls.isEmpty());
  }
  // Through the dialog, cancelled: nothing changes.
  ui.clear();
  ui.cancel();
  chooseByFile();
  // The only dialog shown is the file choice itself; cancelling brings no message after it.
  ASSERT_EQ(ui.shown().size(), 1u);
  EXPECT_EQ(ui.shown()[0].title, QStringLiteral("Выбрать базу \\BUDGET.dbc"));
  EXPECT_EQ(grptbc.get(), QStringLiteral("C:\\F2015\\budget.dbc"));

  // A year folder's container sets the year.
  tgod = 2001;
  ui.reply(real(QStringLiteral("C:\\F2015\\budget.dbc")));
  chooseByFile();
  EXPECT_EQ(tgod.get(), 2015);
  // The dialog gives the path on this machine, and the session keeps it in its drive-letter form
  // with the container's name in capitals.
  EXPECT_EQ(grptbc.get(), QStringLiteral("C:\\F2015\\BUDGET.DBC"));
}

TEST_F(ChoiceTest, ContainerOutsideTheRootIsWorkedWithButNotAdded) {
  orve::test::TempDir other;
  paths::setDrive(QLatin1Char('D'), other.path());
  QDir().mkpath(other.file(QStringLiteral("OUT")));
  // An empty file as container and the table otdel.dbf beside it are enough for the folder to be
  // accepted, unlike the bare folder of the test above.
  QFile f(other.file(QStringLiteral("OUT/budget.dbc")));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.close();
  DbfTable::create(other.file(QStringLiteral("OUT/otdel.dbf")), {DbfField::C(QStringLiteral("otdel"), 40)});
  fullList();
  registered(QStringLiteral("KOVRIDANS"));
  openPage1();
  ui.clear();
  takeContainer(QStringLiteral("D:\\OUT\\budget.dbc"));
  // The drive letter is released as soon as the choice is made, so the mapping does not outlive
  // the temporary folder behind it.
  paths::setDrive(QLatin1Char('D'), QString());
  // Even the administrator is not asked here, and the list keeps its four rows, although the
  // session works with the database.
  EXPECT_TRUE(ui.questions().empty());
  EXPECT_EQ(listRows().size(), 4u);
  EXPECT_EQ(puth.get(), QStringLiteral("D:\\OUT\\"));
  EXPECT_EQ(vidbud.get(), QStringLiteral("1"));
}

TEST_F(ChoiceTest, YearField) {
  fullList();
  registered(QStringLiteral("KOVRIDANS"));
  openPage1();
  calls.clear();
  // False keeps the user in the field: there is no database for that year, so the message appears
  // and nothing is applied.
  EXPECT_FALSE(leaveYear(2016));
  ASSERT_EQ(ui.questions().size(), 1u);
  EXPECT_EQ(ui.questions()[0].text, QStringLiteral("Нет базы за 2016. "));
  EXPECT_EQ(ui.questions()[0].title, QStringLiteral("Измените год!"));
  EXPECT_TRUE(calls.isEmpty());

  // The year already in the path applies the database again.
  EXPECT_TRUE(leaveYear(2015));
  EXPECT_TRUE(leaveYear(2015));
  // One version check for each of the two calls: an unchanged year is not skipped.
  EXPECT_EQ(calls, (QStringList{"nvers06", "nvers06"}));

  // With the folder made, the year refused above is now accepted. As the database is not in the
  // list, the administrator's Yes adds it as the fifth row.
  database(QStringLiteral("F2016\\"));
  ui.clear();
  ui.answer(ui::Answer::Yes);
  EXPECT_TRUE(leaveYear(2016));
  EXPECT_EQ(grptbc.get(), QStringLiteral("C:\\F2016\\BUDGET.DBC"));
  EXPECT_EQ(grgod.get(), QStringLiteral("2016"));
  EXPECT_EQ(record("god"), QStringLiteral("2016"));
  auto rows = listRows();
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[4].at(QStringLiteral("nputh")), QStringLiteral("F2016\\budget.dbc"));
  EXPECT_EQ(rows[4].at(QStringLiteral("ngod")), QStringLiteral("2016"));

  // In these three paths the last "2015" is the one replaced. "arch2015" stays as it is when an
  // F2015 folder follows, and changes only when it holds the sole year of the path.
  EXPECT_EQ(yearCandidate(QStringLiteral("C:\\arch2015\\F2015\\budget.dbc"), QStringLiteral("2015"), QStringLiteral("2016")),
            QStringLiteral("C:\\arch2015\\F2016\\budget.dbc"));
  EXPECT_EQ(yearCandidate(QStringLiteral("C:\\arch2015\\F2015\\2_GRBS\\budget.dbc"), QStringLiteral("2015"),
                          QStringLiteral("2016")),
            QStringLiteral("C:\\arch2015\\F2016\\2_GRBS\\budget.dbc"));
  EXPECT_EQ(yearCandidate(QStringLiteral("C:\\arch2015\\budget.dbc"), QStringLiteral("2015"), QStringLiteral("2016")),
            QStringLiteral("C:\\arch2016\\budget.dbc"));
}

TEST_F(ChoiceTest, YearOfAChiefAdministratorKeepsItsKind) {
  fullList();
  database(QStringLiteral("F2016\\"));
  // Both levels are needed for 2016: the sub-folder is the database to be taken, and the year
  // folder is its parent, expected in `puth01`.
  database(QStringLiteral("F2016\\2_GRBS\\"));
  registered(QStringLiteral("KOVRIDAN"));
  openPage1();
  // Row 2 is the 2_GRBS database, so the year is changed from inside a sub-folder and not from the
  // year folder.
  takeRow(2);
  chooseDatabase();
  EXPECT_TRUE(leaveYear(2016));
  EXPECT_EQ(puth.get(), QStringLiteral("C:\\F2016\\2_GRBS\\"));
  EXPECT_EQ(vidbud.get(), QStringLiteral("2"));
  EXPECT_EQ(puth01.get(), QStringLiteral("C:\\F2016\\"));
}

TEST_F(ChoiceTest, ClosingSetsMasksAndPackage) {
  // The code has five characters, and `_st` is expected to be 5 in both rounds, with the detail on
  // or off.
  makeTable(real(QStringLiteral("C:\\F2015\\tsp14.dbf")), {DbfField::C(QStringLiteral("st"), 5)},
            {{QStringLiteral("12345")}});
  // An empty file will do, as only its presence counts. It is there in both rounds, yet the
  // package is b0000.exe only with the detail on.
  QFile b(real(QStringLiteral("C:\\PROG\\b0000.exe")));
  ASSERT_TRUE(b.open(QIODevice::WriteOnly));
  b.close();
  grgod = QStringLiteral("2016");
  struct Case {
    bool st;
    QString rasdr, rasdrp, package;
  };
  // With the detail off the last group shrinks from 99999 to 999; in the first mask a blank
  // follows it.
  for (const Case& c :
       std::vector<Case>{{true, "9999 NNNNNNNNNN 999 99999", "999 9999 NNNNNNNNNN 999 99999 99999", "b0000.exe"},
                         {false, "9999 NNNNNNNNNN 999 999 ", "999 9999 NNNNNNNNNN 999 99999 999", "n0000.zip"}}) {
    vvv_st = c.st;
    fsetOpen(QStringLiteral("2"));
    fsetClose();
    EXPECT_EQ(_st.get(), 5);
    EXPECT_EQ(kolscst.get(), 10);
    EXPECT_EQ(f_rasdr.get(), c.rasdr);
    EXPECT_EQ(f_rasdrp.get(), c.rasdrp);
    EXPECT_EQ(n0000_.get(), c.package);
  }
  grgod = QStringLiteral("2015");
  fsetOpen(QStringLiteral("2"));
  fsetClose();
  // Only the year differs from the last round, where the detail was off: the target code has 7
  // characters for 2015 and 10 for 2016.
  EXPECT_EQ(f_rasdr.get(), QStringLiteral("9999 NNNNNNN 999 999 "));
}

TEST_F(ChoiceTest, ModesAndTheStartUpWait) {
  fullList();
  registered(QStringLiteral("KOVRIDAN"));
  ui::MainWindow main;
  shell::budgetst bar(main);
  QAction* base = bar.actionOf(QStringLiteral("bcbasbutton1"));
  ASSERT_TRUE(base);
  // The tool bar is registered as a pointer to a local object, so it has to be taken back at the
  // end of the test, before `bar` is destroyed.
  shell::setOtlbo(&bar);
  base->setEnabled(false);  // mode "2" leaves the tool bar as it is

  // Mode "2": page 2 only; tool bar, admppp and backup untouched.
  admppp = 0;
  // The backup is named here, so the empty `calls` after closing shows that mode "2" does not run
  // it.
  bascop = QStringLiteral("zipcopy");
  blokirovka = 0;
  fsetOpen(QStringLiteral("2"));
  EXPECT_EQ(blokirovka.get(), 1);
  selectPage(2);
  EXPECT_EQ(admppp.get(), 0);
  fsetClose();
  EXPECT_FALSE(base->isEnabled());
  // Switched on again, otherwise the check that mode "1" turns it off would prove nothing.
  base->setEnabled(true);
  EXPECT_TRUE(calls.isEmpty());
  EXPECT_EQ(blokirovka.get(), 0);

  // Mode "1" opened by the start-up: the wait ends at closing, with or without a choice.
  readeven = QStringLiteral("clea even");
  openPage1();
  EXPECT_EQ(admppp.get(), 1);
  EXPECT_FALSE(base->isEnabled());  // off while the form is open
  fsetClose();
  // Without a choice there is no backup; only the wait of the start-up is ended.
  EXPECT_EQ(calls, QStringList{"endwait"});
  EXPECT_EQ(admppp.get(), 0);
  EXPECT_TRUE(base->isEnabled());
  EXPECT_EQ(readeven.get(), QStringLiteral("clea even"));  // no choice: the start-up asks again

  calls.clear();
  openPage1();
  takeRow(1);
  chooseDatabase();
  // The choice itself empties the command, before the form is closed.
  EXPECT_TRUE(readeven.get().isEmpty());
  fsetClose();
  // The order counts: the version check belongs to the choice, and at closing the backup comes
  // before the end of the wait.
  EXPECT_EQ(calls, (QStringList{"nvers06", "zipcopy", "endwait"}));

  calls.clear();
  openPage1();  // opened later from the tool bar: no wait to end
  fsetClose();
  EXPECT_TRUE(calls.isEmpty());
  shell::setOtlbo(nullptr);
}

TEST_F(ChoiceTest, RawListOnlyForTheAdministratorAfterCtrlQ) {
  fullList();
  for (const QString& code : {QStringLiteral("KOVRIDANS"), QStringLiteral("KOVRIDAN")}) {
    QFile::remove(real(QStringLiteral("C:\\ADMFIN\\registr.dbf")));
    registered(code);
    openPage1();
    ui::setLastKey(17);
    // Two conditions must hold together: the administrator's code and Ctrl+Q as the last key.
    EXPECT_EQ(rawListAllowed(), code == QLatin1String("KOVRIDANS"));
    // The last key is looked at anew on each call, so any other key, here 13, closes the raw edit
    // again.
    ui::setLastKey(13);
    EXPECT_FALSE(rawListAllowed());
    fsetClose();
  }
}

TEST_F(ChoiceTest, FirstStartOfANewInstallation) {
  // Nothing known yet: the file dialog opens at once; the first user of the installation
  // becomes administrator and may put the database into the list.
  grptadm = QString();
  grptbc = QString();
  puth = QString();
  grgod = QString();
  // The session starts with the observer's code, so the administrator's code expected below can
  // only come from the registration.
  grparol = QStringLiteral("KOVRIDANO");
  fplanbas = QString();
  // The answers are used in this order: the file for the dialog, then Yes to adding the database
  // to the list.
  ui.reply(real(QStringLiteral("C:\\F2015\\budget.dbc"))).answer(ui::Answer::Yes);
  openPage1();
  ASSERT_FALSE(ui.shown().empty());
  EXPECT_EQ(ui.shown()[0].kind, ui::Shown::OpenFile);
  EXPECT_EQ(tadm.get(), QStringLiteral("C:\\ADMFIN\\"));
  EXPECT_EQ(grptbc.get(), QStringLiteral("C:\\F2015\\BUDGET.DBC"));
  EXPECT_EQ(grgod.get(), QStringLiteral("2015"));
  EXPECT_EQ(grparol.get().trimmed(), QStringLiteral("KOVRIDANS"));
  auto rows = listRows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].at(QStringLiteral("nputh")), QStringLiteral("F2015\\budget.dbc"));
  // The record keeps the container's name in small letters, while `grptbc` above has it in
  // capitals.
  EXPECT_EQ(record("ptbc"), QStringLiteral("C:\\F2015\\budget.dbc"));
  EXPECT_EQ(record("ptadm"), QStringLiteral("C:\\ADMFIN\\"));
  fsetClose();
}

TEST_F(ChoiceTest, CaptionNamesTheProgramFilesDate) {
  // The running program's own file; a missing one leaves a blank.
  EXPECT_EQ(formCaption(real(QStringLiteral("C:\\PROG\\orvefin"))), QStringLiteral("Стандартные установки.   Версия ПП от  ."));
  // Only the beginning is compared, because the time of the program file follows the date.
  EXPECT_TRUE(formCaption().startsWith(QStringLiteral("Стандартные установки.   Версия ПП от ") +
                                       QFileInfo(QCoreApplication::applicationFilePath()).lastModified().toString(QStringLiteral("dd/MM/yyyy"))));
  QFile exe(real(QStringLiteral("C:\\PROG\\orvefin")));
  ASSERT_TRUE(exe.open(QIODevice::WriteOnly));
  // The time is set while the file is open, as setFileTime requires. The caption drops the
  // seconds: 14:20:33 is shown as 14:20.
  exe.setFileTime(QDateTime(QDate(2026, 3, 5), QTime(14, 20, 33)), QFileDevice::FileModificationTime);
  exe.close();
  EXPECT_EQ(formCaption(exe.fileName()), QStringLiteral("Стандартные установки.   Версия ПП от 05/03/2026  14:20."));
}

TEST_F(ChoiceTest, MonthAndStartOptionGoToTheRecordAtOnce) {
  // The form is neither opened nor closed in this test, so the values found in the record were
  // written by the calls themselves.
  setMonth(3);
  EXPECT_EQ(grmes.get(), QStringLiteral("03"));
  EXPECT_EQ(grmon.get(), QStringLiteral("МАРТ"));
  EXPECT_EQ(record("mes"), QStringLiteral("03"));
  setStartOption(true);
  // The option is kept as a number, 1 for on and 0 for off.
  EXPECT_EQ(recordValue(QStringLiteral("umol")).number().toInt64(), 1);
  setStartOption(false);
  EXPECT_EQ(recordValue(QStringLiteral("umol")).number().toInt64(), 0);
}

TEST_F(ChoiceTest, AdministratorFolder) {
  registered(QStringLiteral("KOVRIDANS"));
  grptadm = QStringLiteral("C:\\GONE\\");
  ui.cancel();  // the folder choice starts at once, and is cancelled
  ui.cancel();  // the file dialog does not start: a database is current
  fsetOpen(QStringLiteral("1"));
  // The missing folder is already noted on opening, before page 1 is selected; the folder dialog
  // and the message follow with the page.
  EXPECT_EQ(papadm.get(), 1);
  selectPage(1);
  ASSERT_GE(ui.shown().size(), 2u);
  EXPECT_EQ(ui.shown()[0].kind, ui::Shown::Folder);
  // This text has "не доступна" in two words, while the message after choosing a folder has
  // "недоступна" in one; each is compared exactly.
  EXPECT_EQ(ui.shown()[1].text, QStringLiteral("Папка администрирования не доступна!"));
  EXPECT_EQ(ui.shown()[1].title, QStringLiteral("Внимание!"));
  EXPECT_FALSE(listOpen());

  // The same unreachable folder again.
  ui.clear();
  // The dialog returns a folder that does not exist, so the choice ends with a message instead of
  // a list.
  ui.reply(real(QStringLiteral("C:\\GONE")));
  chooseAdminFolder();
  ASSERT_EQ(ui.questions().size(), 1u);
  EXPECT_EQ(ui.questions()[0].text, QStringLiteral("Папка администрирования недоступна!"));

  // A reachable one: the list and the journal are made there, the record keeps the folder.
  ui.clear();
  ui.reply(real(QStringLiteral("C:\\ADMFIN")));
  ui.answer(ui::Answer::No);
  chooseAdminFolder();
  EXPECT_EQ(papadm.get(), 0);
  EXPECT_TRUE(listOpen());
  EXPECT_EQ(tadm.get(), QStringLiteral("C:\\ADMFIN\\"));
  EXPECT_EQ(tdr.get(), QStringLiteral("C:\\"));
  EXPECT_EQ(record("ptadm"), QStringLiteral("C:\\ADMFIN\\"));
  EXPECT_TRUE(QFile::exists(list()));
  // Six fields, the same ones that the first test reads from a listed row: nputh, ngod, pri, dost,
  // progrn and oputh.
  EXPECT_EQ(DbfTable::open(list(), OpenMode::ReadOnly)->fieldCount(), 6);
}

}  // namespace
}  // namespace orve::workstation::test
