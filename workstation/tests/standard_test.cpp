// The standard-settings page: saving and reading stust.mem, the rules of the page, protected and
// dropped edits, the sub-article detail, the accumulation row, and the page's controls.
#include "workstation/standard.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>

#include "platform/mem/memfile.h"
#include "platform/ui/events.h"
#include "platform/ui/keys.h"
#include "workstation/fset.h"
#include "workstation/fset_form.h"
#include "workstation/standard_page.h"
#include "shell/roles.h"
#include "workstation/tests/ws_fixture.h"

namespace orve::workstation::test {
namespace {

using namespace orve::shell;
using ui::Answer;

// The settings live in global variables whose names begin with vvv, and stust.mem is their saved
// form. Tests therefore differ in what stands in memory and what stands in the file, and many
// checks ask which of the two wins.
class StandardTest : public WsTest {
 protected:
  void SetUp() override {
    WsTest::SetUp();
    session2015();
    fstust = QStringLiteral("C:\\F2015\\stust.mem");
    chet_akk = QStringLiteral("140201900");
    grparol = QStringLiteral("KOVRIDANS"); roles::setRegistered(grparol.get());
    grmes = QStringLiteral("03");
    // Defaults come first, because they would overwrite the budget code and month set after them.
    // The settings file is not written here; a test that needs one calls savedNow().
    standardDefaults();
    vvvkrn = QStringLiteral("1003");
    vvvmes = QStringLiteral("03");
  }
  QString stust() const { return real(fstust.get()); }
  QString db(const char* file) const { return real(QStringLiteral("C:\\F2015\\") + QString::fromLatin1(file)); }
  // The settings saved as they stand now.
  void savedNow() { saveMem(fstust.get(), QStringLiteral("vvv*")); }
  // Each row fills the code column alone and leaves the name out. An empty list gives a table
  // without rows, which is a case of its own in the detail test.
  void tsp14(const std::vector<const char*>& codes) {
    std::vector<std::vector<Value>> rows;
    for (const char* c : codes) rows.push_back({Value(QString::fromLatin1(c))});
    makeTable(db("tsp14.dbf"), {DbfField::C(QStringLiteral("st"), 7), DbfField::C(QStringLiteral("im"), 40)}, rows);
  }
  static std::vector<DbfField> tsp4Fields() {
    return {DbfField::C(QStringLiteral("nd"), 9), DbfField::C(QStringLiteral("prd"), 1), DbfField::C(QStringLiteral("nk"), 20),
            DbfField::C(QStringLiteral("prk"), 1), DbfField::C(QStringLiteral("im"), 40)};
  }
  // Makes postings with one fixed debit account and the given credit accounts. Callers that
  // rebuild the table remove the old file first.
  void td01(const std::vector<const char*>& nk) {
    std::vector<std::vector<Value>> rows;
    for (const char* c : nk) rows.push_back({Value(QStringLiteral("120201510")), Value(QString::fromLatin1(c))});
    makeTable(db("td01.dbf"), {DbfField::C(QStringLiteral("nd"), 20), DbfField::C(QStringLiteral("nk"), 20)}, rows);
  }
  // The content does not matter to the tests; what counts is that the file exists in the program
  // folder.
  void structurePackageFile() { orve::test::writeFile(real(QStringLiteral("C:\\PROG\\b0000.exe")), "exe"); }
};

TEST_F(StandardTest, SavingWritesEverySettingAndTheMonth) {
  // Without a budget code nothing is asked and the file stays as it was.
  savedNow();
  // The file is compared byte by byte, so even a rewrite with a single changed setting would show.
  const QByteArray before = orve::test::readFile(stust());
  StandardSettings page;
  page.activate();
  vvvkrn = QString();
  // The missing budget code is refused before the question, so no answer is queued for this call.
  EXPECT_FALSE(page.save(QString(), QString()));
  EXPECT_EQ(waits(), QStringList{QStringLiteral("Введите код бюджета.")});
  EXPECT_TRUE(ui.questions().empty());
  EXPECT_EQ(orve::test::readFile(stust()), before);

  // Yes: every setting and the month transfer, which moves this workstation too.
  vvvkrn = QStringLiteral("1032");
  vvvrkr = QStringLiteral("805");
  vvvbud = 1;
  vvvobf = 2;
  vvvput = QStringLiteral("C:\\PLAT\\");
  page.setMonth(5);
  // The date setting has to be confirmed before the Sp1 value, because Sp1 is closed while the
  // date setting is 0.
  page.leaveDat(1, ui::key::CtrlW);
  page.leaveSp1(4, ui::key::CtrlW);
  // The answer is queued before save(), which asks its question during the call.
  ui.answer(Answer::Yes);
  // The two arguments end up in vvvokpo and vvvkpp, as the values read back below show.
  EXPECT_TRUE(page.save(QStringLiteral("12345678"), QStringLiteral("123456789")));
  ASSERT_EQ(ui.questions().size(), 1u);
  EXPECT_EQ(ui.questions()[0].text, QStringLiteral("Запомнить стандартные установки?"));
  EXPECT_EQ(ui.questions()[0].title, QStringLiteral("Запись"));
  EXPECT_EQ(ui.questions()[0].buttons, ui::Buttons::YesNo);
  // With No preselected, confirming the dialog unread leaves the settings file alone.
  EXPECT_EQ(ui.questions()[0].preselected, Answer::No);
  EXPECT_EQ(vvvmes.get(), QStringLiteral("05"));
  // The month reaches three places: the saved setting, the running session and the workstation
  // record.
  EXPECT_EQ(grmes.get(), QStringLiteral("05"));
  EXPECT_EQ(recordValue(QStringLiteral("mes")).text().trimmed(), QStringLiteral("05"));
  EXPECT_EQ(grkrn.get(), QStringLiteral("1032"));
  EXPECT_FALSE(page.view().cancel);

  // A fresh reader gets every vvv value back.
  const QStringList names = VarStore::global().names(QStringLiteral("vvv*"));
  std::map<QString, QString> saved;
  for (const QString& n : names) saved[n] = VarStore::global().get(n).text();
  standardDefaults();
  // Removes the variable altogether instead of resetting it, so the reading has to create it again
  // from the file.
  VarStore::global().remove(QStringLiteral("vvvokpo"));
  ASSERT_TRUE(restoreStandard());
  EXPECT_EQ(VarStore::global().names(QStringLiteral("vvv*")), names);
  for (const QString& n : names) EXPECT_EQ(VarStore::global().get(n).text(), saved[n]) << n.toStdString();
  EXPECT_EQ(vvvdat.get(), 1);
  EXPECT_EQ(vvvsp1.get(), 4);
  EXPECT_EQ(vvvokpo.get(), QStringLiteral("12345678"));
  EXPECT_EQ(vvvkpp.get(), QStringLiteral("123456789"));

  // A file written before a setting existed leaves that setting at its default.
  VarStore::global().remove(QStringLiteral("vvvmf"));
  savedNow();
  standardDefaults();
  restoreStandard();
  EXPECT_EQ(vvvmf.get(), QStringLiteral("092"));
}

// The answer No still makes save() return true: false is for a save that was refused, as with an
// empty budget code. The session takes budget code 1099, while the chosen month 7 is dropped and
// both month variables stay at 03.
TEST_F(StandardTest, NoKeepsTheFileButTakesTheBudgetCode) {
  savedNow();
  const QByteArray before = orve::test::readFile(stust());
  StandardSettings page;
  page.activate();
  vvvkrn = QStringLiteral("1099");
  page.setMonth(7);
  ui.answer(Answer::No);
  EXPECT_TRUE(page.save(QString(), QString()));
  EXPECT_EQ(orve::test::readFile(stust()), before);
  EXPECT_EQ(grkrn.get(), QStringLiteral("1099"));
  EXPECT_EQ(vvvmes.get(), QStringLiteral("03"));
  EXPECT_EQ(grmes.get(), QStringLiteral("03"));
}

TEST_F(StandardTest, PageRules) {
  savedNow();
  // set runs after the defaults were saved and before the page is activated, so what it changes
  // stands in memory and not in the file. check then works on the active page.
  struct Case {
    const char* what;
    std::function<void()> set;
    std::function<void(StandardSettings&)> check;
  };
  const std::vector<Case> cases = {
      {"observer prefix cannot save, also called directly",
       [] { grparol = QStringLiteral("KOVRIDANOK"); },
       [this](StandardSettings& p) {
         // The button state and the method itself are both checked. A refused save also leaves the
         // session's budget code alone, unlike a save answered with No.
         EXPECT_FALSE(p.view().save);
         const QByteArray before = orve::test::readFile(stust());
         vvvkrn = QStringLiteral("1111");
         EXPECT_FALSE(p.save(QString(), QString()));
         EXPECT_TRUE(ui.questions().empty());
         EXPECT_EQ(orve::test::readFile(stust()), before);
         EXPECT_NE(grkrn.get(), QStringLiteral("1111"));
       }},
      {"month transfer for the exact administrator code",
       [] { grparol = QStringLiteral("KOVRIDANS"); roles::setRegistered(grparol.get()); },
       [](StandardSettings& p) {
         EXPECT_TRUE(p.view().month);
         p.setMonth(9);
         EXPECT_EQ(p.month(), 9);
       }},
      {"not for a longer code",
       [] { grparol = QStringLiteral("KOVRIDANSX"); roles::setRegistered(grparol.get()); },
       [](StandardSettings& p) {
         EXPECT_FALSE(p.view().month);
         EXPECT_TRUE(p.view().save);
         p.setMonth(9);
         // The code has KOVRIDANS as its beginning and one more letter. That is enough to save but
         // not to move the month, so the 9 is ignored and month 3 stays.
         EXPECT_EQ(p.month(), 3);
       }},
      {"municipal budget", [] { vvvobf = 1; },
       [](StandardSettings& p) {
         // Choosing kind 2 clears vvvobf, which belongs to kind 1, and closes its control. The
         // treasury box appears instead, and the change opens "Отменить".
         p.setBudgetKind(2);
         EXPECT_EQ(vvvobf.get(), 0);
         EXPECT_FALSE(p.view().obf);
         EXPECT_TRUE(p.view().check2Visible);
         EXPECT_FALSE(p.view().branch);
         EXPECT_TRUE(p.view().cancel);
       }},
      {"regional budget", [] { vvvkaz = 1; },
       [](StandardSettings& p) {
         // The reverse of the municipal case: the treasury box is hidden and its value cleared, so
         // a hidden box cannot stay ticked.
         p.setBudgetKind(1);
         EXPECT_FALSE(p.view().check2Visible);
         EXPECT_EQ(vvvkaz.get(), 0);
         EXPECT_TRUE(p.view().obf);
         EXPECT_FALSE(p.view().branch);
         // The branch controls depend on two choices, budget kind 1 and this value 1. Going to 2
         // closes them again and empties the shown account, but not the stored number.
         p.setCentreBranch(1);
         EXPECT_TRUE(p.view().branch);
         EXPECT_TRUE(p.view().rchtShown);
         p.setCentreBranch(2);
         EXPECT_FALSE(p.view().branch);
         EXPECT_EQ(p.accountShown(), QString());
         EXPECT_EQ(vvvnomb.get(), QStringLiteral("000"));  // an emptied display keeps the account
       }},
      {"treasury box for three budget codes", [] {},
       [](StandardSettings& p) {
         // The codes are matched exactly and not as a range: 1004 follows 1003 directly and is
         // still refused.
         for (const char* krn : {"1003", "1032", "1033", "1004", "1300"}) {
           vvvkrn = QString::fromLatin1(krn);
           // The view is worked out by refresh(), so a variable assigned directly needs this call
           // before the view is checked.
           p.refresh();
           EXPECT_EQ(p.view().check2Enabled, QByteArray(krn) != "1004" && QByteArray(krn) != "1300") << krn;
         }
       }},
      {"no sub-article detail before 2011", [] {
         grgod = QStringLiteral("2010");
         vvv_st = true;
       },
       [](StandardSettings& p) {
         // Activation switches the detail off as well as closing its box, so a value left from a
         // later year does not stay in force.
         EXPECT_FALSE(p.view().check7Enabled);
         EXPECT_FALSE(vvv_st.get());
       }},
      {"cash expenses hidden in a chief administrator's folder", [] {
         puth = QStringLiteral("C:\\F2015\\2_grbs\\");
         vvvkar = 1;
       },
       [](StandardSettings& p) {
         EXPECT_FALSE(p.view().check1Visible);
         EXPECT_EQ(vvvkar.get(), 0);
         // A second folder name with the same effect. The flag is set again first, because the
         // check before it found it cleared.
         puth = QStringLiteral("C:\\F2015\\4_GrMr\\");
         vvvkar = 1;
         p.refresh();
         EXPECT_FALSE(p.view().check1Visible);
       }},
      {"cash expenses hidden for a municipal treasury", [] {},
       [](StandardSettings& p) {
         // The budget kind is left at its default of 2, the municipal one, so ticking the treasury
         // box is what hides cash expenses here.
         vvvkaz = 1;
         vvvkar = 1;
         p.refresh();
         EXPECT_FALSE(p.view().check1Visible);
         EXPECT_EQ(vvvkar.get(), 0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every variable that a case may change is put back here, including the year, folder and code,
    // so the order of the cases does not matter. The file is saved before c.set(), and ui.clear()
    // runs before the page can show anything.
    standardDefaults();
    vvvkrn = QStringLiteral("1003");
    vvvmes = QStringLiteral("03");
    grgod = QStringLiteral("2015");
    puth = QStringLiteral("C:\\F2015\\");
    grparol = QStringLiteral("KOVRIDANS"); roles::setRegistered(grparol.get());
    savedNow();
    c.set();
    ui.clear();
    StandardSettings p;
    p.activate();
    c.check(p);
  }
}

TEST_F(StandardTest, AccumulationButtonOnlyWhileNoAccumulationIsPosted) {
  vvvkar = 1;
  savedNow();
  for (bool posted : {false, true}) {
    SCOPED_TRACE(posted);
    QFile::remove(db("td01.dbf"));
    // The account is compared whole and without outer spaces: " 140201900 " counts as posted,
    // while 1402019001 does not, although it begins with the same digits.
    td01(posted ? std::vector<const char*>{"140101211", " 140201900 "} : std::vector<const char*>{"140101211", "1402019001"});
    StandardSettings p;
    p.activate();
    EXPECT_EQ(p.view().bcakkVisible, !posted);
    // Visible does not mean usable: the button stays closed until a save has been made with the
    // box ticked.
    EXPECT_FALSE(p.view().bcakkEnabled);
    vvvkar = 0;
    p.refresh();
    EXPECT_FALSE(p.view().bcakkVisible);
    vvvkar = 1;
    p.refresh();
    if (posted) continue;
    // A save with the box ticked makes the button usable; a change-over that posts hides it.
    makeTable(db("tsp4.dbf"), tsp4Fields(), {});
    // Even with No the button opens, in line with the row being written whatever the answer.
    ui.answer(Answer::No);
    p.save(QString(), QString());
    EXPECT_TRUE(p.view().bcakkEnabled);
    // The replaced procedure notes its call and then rebuilds the postings with the accumulation
    // account in them. The page has to look at the table again after the change-over to hide the
    // button.
    standIn("bcakk", [this] {
      calls << QStringLiteral("akk");
      QFile::remove(db("td01.dbf"));
      td01({"140201900"});
    });
    p.changeOver();
    EXPECT_EQ(calls, QStringList{"akk"});
    EXPECT_FALSE(p.view().bcakkVisible);
  }
}

TEST_F(StandardTest, ProtectedAndDroppedEdits) {
  savedNow();
  StandardSettings p;
  p.activate();
  EXPECT_FALSE(p.view().sp1Enabled);
  // The leave methods return the value in force afterwards, not a success flag. Tab brings the old
  // 0 back with a message, Ctrl+W keeps the 1.
  EXPECT_EQ(p.leaveDat(1, ui::key::Tab), 0);
  EXPECT_EQ(waits(), QStringList{QStringLiteral("Нарушение права доступа.")});
  EXPECT_FALSE(p.view().sp1Enabled);
  EXPECT_EQ(p.leaveDat(1, ui::key::CtrlW), 1);
  EXPECT_TRUE(p.view().sp1Enabled);
  // Enter does not confirm a protected value either. This refusal adds the second message, which
  // makes the count of 2 below.
  EXPECT_EQ(p.leaveSp1(5, ui::key::Enter), 0);
  EXPECT_EQ(p.leaveSp1(5, ui::key::CtrlW), 5);
  EXPECT_EQ(waits().size(), 2);

  // Leaving the page drops the edits, and names the structure package by the detail.
  vvvkrn = QStringLiteral("9999");
  vvvbud = 1;
  vvv_st = true;
  // The saved file is read back first and the package is named after that. The edit vvv_st = true
  // is gone by then, so the name is n0000.zip.
  p.leave();
  EXPECT_EQ(vvvkrn.get(), QStringLiteral("1003"));
  EXPECT_EQ(vvvbud.get(), 2);
  EXPECT_FALSE(vvv_st.get());
  EXPECT_EQ(n0000_.get(), QStringLiteral("n0000.zip"));
  vvv_st = true;
  // Now the detail is in the file itself, so it outlives leave() and the other package name is
  // chosen.
  savedNow();
  p.leave();
  EXPECT_EQ(n0000_.get(), QStringLiteral("b0000.exe"));

  // The folder button reads the file again before its dialog; a cancelled dialog empties the folder.
  vvvput = QStringLiteral("C:\\PLAT\\");
  savedNow();
  p.activate();
  vvvkrn = QStringLiteral("9999");
  // Makes a second unsaved edit, this time one held by the page, to show that the folder button
  // drops it together with the variable vvvkrn.
  p.leaveDat(1, ui::key::CtrlW);
  ui.cancel();
  p.chooseBudgetFolder();
  EXPECT_EQ(vvvkrn.get(), QStringLiteral("1003"));
  EXPECT_EQ(p.dat(), 0);
  EXPECT_EQ(vvvput.get(), QString());
  // The folder is created first, so that the reply names a place that exists on disk.
  QDir().mkpath(real(QStringLiteral("C:\\PLAT")));
  ui.reply(real(QStringLiteral("C:\\PLAT\\tplat.dbc")));
  p.chooseBudgetFolder();
  EXPECT_EQ(vvvput.get(), QStringLiteral("C:\\PLAT\\"));
  EXPECT_EQ(ui.shown().back().title, QStringLiteral("tplat.dbf"));

  vvvfput = QStringLiteral("C:\\PLAT\\");
  ui.cancel();
  p.chooseBranchFolder();
  EXPECT_EQ(vvvfput.get(), QString());
  // Here the reply is the folder itself, without a closing separator, and the stored form is still
  // the same as for the budget folder.
  ui.reply(real(QStringLiteral("C:\\PLAT")));
  p.chooseBranchFolder();
  EXPECT_EQ(vvvfput.get(), QStringLiteral("C:\\PLAT\\"));
}

TEST_F(StandardTest, SubArticleDetail) {
  struct Case {
    std::vector<const char*> codes;
    bool structure;  // b0000.exe in the program folder
    bool tick;
    bool after;
    const char* message;  // empty: none
    const char* title;
    bool cancel;  // "Отменить" enabled afterwards
  };
  // In these rows a code longer than three characters, such as 2261, means that the classification
  // is already detailed. Ticking needs the package file and, without such codes, reminds the user
  // to save and correct the structure. Unticking is refused while 2261 is present. An empty
  // classification allows unticking without a message.
  const Case cases[] = {
      {{"211", "226"}, false, true, false, "В папке администрирования нет структуры базы данных\nдля детализации подстатьи кода расходов.",
       "C:\\PROG\\b0000.exe", false},
      {{"211", "226"}, true, true, true,
       "Для установки режима детализации подстатей кодов расходов\nсохраните параметры, выполните корректировку структуры базы данных.",
       "Внимание!", true},
      {{"211", "2261", "22611"}, true, true, true, "", "", true},
      {{"211", "2261"}, true, false, true, "В классификаторе предусмотрена \nдетализация подстатей кодов расходов.",
       "Прерывание.", false},
      {{"211", "226"}, true, false, false,
       "Для отмены режима детализации подстатей кодов расходов\nсохраните параметры и выполните корректировку структуры базы данных.",
       "Внимание!", true},
      {{}, true, false, false, "", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.message) + (c.tick ? " tick" : " untick"));
    QFile::remove(db("tsp14.dbf"));
    QFile::remove(real(QStringLiteral("C:\\PROG\\b0000.exe")));
    tsp14(c.codes);
    if (c.structure) structurePackageFile();
    // Starts from the opposite of the wanted tick, so that the toggle is a real change in each
    // case.
    vvv_st = !c.tick;
    ui.clear();
    StandardSettings p;
    p.activate();
    // The result is the state after the toggle. A refused untick returns true, so it must not be
    // read as success.
    EXPECT_EQ(p.toggleDetail(c.tick), c.after);
    EXPECT_EQ(vvv_st.get(), c.after);
    if (*c.message) {
      ASSERT_EQ(ui.questions().size(), 1u);
      EXPECT_EQ(ui.questions()[0].text, QString::fromUtf8(c.message));
      EXPECT_EQ(ui.questions()[0].title, QString::fromUtf8(c.title));
      EXPECT_EQ(ui.questions()[0].buttons, ui::Buttons::Ok);
    } else {
      EXPECT_TRUE(ui.questions().empty());
    }
    // A refused toggle changes nothing, and "Отменить" therefore stays closed.
    EXPECT_EQ(p.view().cancel, c.cancel);
  }
}

TEST_F(StandardTest, AccumulationRowWrittenOnceWhateverTheAnswer) {
  vvvkar = 1;
  savedNow();
  for (Answer a : {Answer::Yes, Answer::No}) {
    SCOPED_TRACE(a == Answer::Yes ? "Yes" : "No");
    QFile::remove(db("tsp4.dbf"));
    // The table starts with a row of another account, which must stay apart from the accumulation
    // row.
    makeTable(db("tsp4.dbf"), tsp4Fields(),
              {{Value(QStringLiteral("120201510")), Value(QStringLiteral("1")), Value(QStringLiteral("140201211")),
                Value(QStringLiteral("1")), Value(QStringLiteral("Другая"))}});
    StandardSettings p;
    p.activate();
    // Saving twice must not add a second row: one other row and one accumulation row make 2, for
    // Yes as well as for No.
    for (int i = 0; i < 2; ++i) {
      ui.answer(a);
      p.save(QString(), QString());
    }
    const auto rows = rowsOf(db("tsp4.dbf"));
    ASSERT_EQ(rows.size(), 2u);
    // The credit account nk is the one set as chet_akk in the fixture.
    const std::map<QString, QString> want = {{QStringLiteral("nd"), QStringLiteral("120201510")}, {QStringLiteral("prd"), QStringLiteral("3")},
                                             {QStringLiteral("nk"), QStringLiteral("140201900")}, {QStringLiteral("prk"), QStringLiteral("2")},
                                             {QStringLiteral("im"), QStringLiteral("Аккумуляция")}};
    EXPECT_EQ(rows[1], want);
  }
  // An existing row gets its name and kinds, its debit account stays.
  QFile::remove(db("tsp4.dbf"));
  // The account has a leading space and must still be recognised, otherwise a second row would be
  // added. The kinds and the name are rewritten, while 120201610 stays and is not replaced by the
  // 120201510 that a new row gets.
  makeTable(db("tsp4.dbf"), tsp4Fields(),
            {{Value(QStringLiteral("120201610")), Value(QStringLiteral("1")), Value(QStringLiteral(" 140201900")),
              Value(QStringLiteral("1")), Value(QStringLiteral("Старая"))}});
  EXPECT_TRUE(StandardSettings::writeAccumulation());
  const auto rows = rowsOf(db("tsp4.dbf"));
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].at(QStringLiteral("nd")), QStringLiteral("120201610"));
  EXPECT_EQ(rows[0].at(QStringLiteral("prd")), QStringLiteral("3"));
  EXPECT_EQ(rows[0].at(QStringLiteral("prk")), QStringLiteral("2"));
  EXPECT_EQ(rows[0].at(QStringLiteral("im")), QStringLiteral("Аккумуляция"));
  // Without the box ticked, saving writes no row.
  vvvkar = 0;
  // The cleared box is saved as well, so that reading the file cannot tick it again.
  savedNow();
  QFile::remove(db("tsp4.dbf"));
  makeTable(db("tsp4.dbf"), tsp4Fields(), {});
  StandardSettings p;
  p.activate();
  // Yes is the answer that writes the most, so the empty table is due to the box and not to the
  // answer.
  ui.answer(Answer::Yes);
  p.save(QString(), QString());
  EXPECT_TRUE(rowsOf(db("tsp4.dbf")).empty());
}

TEST_F(StandardTest, PageControlsInBothModes) {
  vvvkar = 1;
  vvvbud = 1;
  vvvobf = 1;
  vvvnomb = QStringLiteral("001");
  // Two accounts share the number 001, so the number alone is not enough to pick the shown one;
  // the account has to match too.
  vvvrcht = QStringLiteral("40204810000000000002");
  savedNow();
  // The third row has no account and is left out of the list, which is why the box holds 2
  // entries.
  makeTable(db("bchet.dbf"), {DbfField::C(QStringLiteral("nomb"), 3), DbfField::C(QStringLiteral("chet"), 20), DbfField::C(QStringLiteral("im"), 40)},
            {{Value(QStringLiteral("001")), Value(QStringLiteral("40204810000000000001")), Value(QStringLiteral("Бюджетный"))},
             {Value(QStringLiteral("001")), Value(QStringLiteral("40204810000000000002")), Value(QStringLiteral("Филиалы"))},
             {Value(QStringLiteral("002")), Value(QStringLiteral("")), Value(QStringLiteral("Без счёта"))}});
  for (const char* mode : {"2", "1"}) {
    SCOPED_TRACE(mode);
    FsetForm form(QString::fromLatin1(mode));
    form.resize(980, 620);
    ui::showActive(form);
    form.start();
    auto* pages = form.control<QTabWidget>(QStringLiteral("pageframe1"));
    // In mode 1 the test switches to the page itself. In mode 2 it does not switch, and the page
    // has to be ready after start().
    if (QByteArray(mode) == "1") pages->setCurrentIndex(1);
    QWidget* page = pages->widget(1);
    for (const char* name : {"vvvkrn", "vvvrkr", "bud", "obf", "Check2", "Cmb1", "vvvmf", "prins", "brraz", "Bcobzor", "obzor",
                             "Bcdobutton1", "obzorf", "rcht", "Check1", "Check7", "Check3", "Check4", "Check5", "Sp1", "vvvel",
                             "vvvokpo", "text1", "Command1", "Command2", "bcakk"})
      EXPECT_NE(page->findChild<QWidget*>(QString::fromLatin1(name)), nullptr) << name;
    EXPECT_EQ(page->findChild<QLineEdit*>(QStringLiteral("vvvkrn"))->text(), QStringLiteral("1003"));
    auto* rcht = page->findChild<QComboBox*>(QStringLiteral("rcht"));
    EXPECT_EQ(rcht->count(), 2);
    EXPECT_EQ(rcht->currentText(), QStringLiteral("001 40204810000000000002"));
    // isVisibleTo asks about the control within its page, whether or not the window is on screen.
    // The box is hidden because the budget kind is 1.
    EXPECT_FALSE(page->findChild<QCheckBox*>(QStringLiteral("Check2"))->isVisibleTo(page));
    EXPECT_TRUE(page->findChild<QPushButton*>(QStringLiteral("bcakk"))->isVisibleTo(page));
    EXPECT_EQ(page->findChild<QComboBox*>(QStringLiteral("Cmb1"))->currentText(), QStringLiteral("МАРТ"));

    // Check5 left with Tab comes back; with Ctrl+W it stays and Sp1 opens.
    auto* check5 = page->findChild<QCheckBox*>(QStringLiteral("Check5"));
    auto* sp1 = page->findChild<QSpinBox*>(QStringLiteral("Sp1"));
    check5->setFocus();
    check5->setChecked(true);
    // The key press leaves the control the way a user does, so the connection from the key to
    // leaveDat is tested and not the rule alone.
    ui::pressKey(check5, Qt::Key_Tab);
    EXPECT_FALSE(check5->isChecked());
    EXPECT_EQ(waits().size(), 1);
    check5->setFocus();
    check5->setChecked(true);
    ui::pressKey(check5, Qt::Key_W, Qt::ControlModifier);
    EXPECT_TRUE(check5->isChecked());
    EXPECT_TRUE(sp1->isEnabled());
    // The message count of 1 above is checked again in the second mode, so the messages of this
    // pass must go.
    ui.clear();

    // An edit of the budget code is in force at once and opens "Отменить".
    auto* krn = page->findChild<QLineEdit*>(QStringLiteral("vvvkrn"));
    krn->setFocus();
    krn->selectAll();
    ui::typeText(krn, QStringLiteral("1033"));
    EXPECT_EQ(vvvkrn.get(), QStringLiteral("1033"));
    EXPECT_TRUE(page->findChild<QPushButton*>(QStringLiteral("Command2"))->isEnabled());
    // One mode is enough for the picture, and both passes would use the same file name.
    if (QByteArray(mode) == "2") {
      form.grab().save(tmp.file(QStringLiteral("stust.png")));
      if (qEnvironmentVariableIsSet("ORVE_KEEP_PICTURES"))
        QFile::copy(tmp.file(QStringLiteral("stust.png")), qEnvironmentVariable("ORVE_KEEP_PICTURES") + QStringLiteral("/stust.png"));
    }
    // Leaving page 2 drops it again.
    if (QByteArray(mode) == "1") {
      // Changing the tab has the effect of leave(): the unsaved 1033 gives way to the 1003 in the
      // file.
      pages->setCurrentIndex(2);
      EXPECT_EQ(vvvkrn.get(), QStringLiteral("1003"));
    }
    form.closeForm();
  }
}

}  // namespace
}  // namespace orve::workstation::test
