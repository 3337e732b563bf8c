// The start form through its window: the controls at opening, Enter and the buttons, the two
// switches of the workstation record, the update toggle's file, the instruction document and
// the contact block.
#include <QTest>

#include "launcher/install.h"
#include "launcher/startform.h"
#include "launcher/tests/fixture.h"
#include "platform/mem/memfile.h"
#include "platform/ui/events.h"

namespace orve::launcher::test {
namespace {

// Operates the start form as a user would, with clicks and keys sent to controls found by their
// object names. A test writes the workstation record and program files first, because the form
// reads them when it opens; open() then shows it with a temporary folder for document copies.
// Results are read from three places: the form's result(), the files in the program folder, and
// the messages that the scripted ui recorded. SetUp() writes the settings file before
// setEnvironment() so that the contacts are known to the form.
class StartForm : public LauncherTest {
 protected:
  void SetUp() override {
    LauncherTest::SetUp();
    ui::installKeyDispatcher();
    writeFile(prog + "/orvefin.ini", "[update]\npublickey = " + keys.publicKey +
                                         "\n[contacts]\nsite = https://orve.example\nmail1 = info@orve.example\n"
                                         "support1 = help@orve.example\nmail2 = sales@orve.example\n"
                                         "support2 = sales-help@orve.example\nupdate = https://orve.example/obnovl.php\n");
    setEnvironment(folders);
  }
  std::unique_ptr<start> open() {
    auto f = std::make_unique<start>(prog);
    f->setCopyFolder(tmp.file("copies"));
    QDir().mkpath(tmp.file("copies"));
    ui::showActive(*f);
    return f;
  }
  template <class T = QWidget>
  static T* at(start& f, const char* name) {
    // EXPECT_TRUE does not stop the test, so a wrong name is reported here and the caller then
    // receives null.
    T* w = f.findChild<T*>(QString::fromLatin1(name));
    EXPECT_TRUE(w) << name;
    return w;
  }
  static void click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center()); }
};

TEST_F(StartForm, OpeningShowsTheRecordAndTheVersion) {
  record({{"arm", "АРМ финансового управления"}, {"ustvers", "1"}, {"tese", "0"}});
  program(prog + "/orvefin.exe", "v1", QDateTime(QDate(2013, 3, 5), QTime(14, 30)));
  auto f = open();
  EXPECT_EQ(f->windowTitle(), QStringLiteral("Вход"));
  EXPECT_EQ(at<QLabel>(*f, "Label1")->text(), QStringLiteral("АРМ финансового управления"));
  EXPECT_EQ(at<QLabel>(*f, "Label2")->text(), QStringLiteral("ТОРВЕЛИН"));
  EXPECT_EQ(at<QLabel>(*f, "Label3")->text(), QStringLiteral("Продукт  ООО \"ОРВЕ ГРУП\""));
  // Check1 shows ustvers of the record and Check2 shows tese.
  EXPECT_TRUE(at<QCheckBox>(*f, "Check1")->isChecked());
  EXPECT_FALSE(at<QCheckBox>(*f, "Check2")->isChecked());
  QPushButton* version = at<QPushButton>(*f, "Cmdvers");
  EXPECT_EQ(version->text(), QStringLiteral("Версия 13.3 от 05/03/2013  14:30"));
  EXPECT_EQ(version->toolTip(), QStringLiteral("Параметры текущей версии"));
  // Flat because there is no backup copy to restore.
  EXPECT_TRUE(version->isFlat());
  EXPECT_FALSE(at(*f, "Edit1")->isVisible());
}

TEST_F(StartForm, EnterAnywhereInstallsAndHandsOver) {
  record({{"ptadm", "C:\\ADMFIN\\"}});
  program(prog + "/orvefin.exe", "old", QDateTime(QDate(2012, 1, 1), QTime(0, 0)));
  program(admin + "/orvefin.exe", "new", QDateTime(QDate(2013, 3, 5), QTime(14, 30)));
  auto f = open();
  // The focus is deliberately on a check box: Enter must act as "Далее" and not be taken by the
  // control.
  at(*f, "Check2")->setFocus();
  ui::pressKey(at(*f, "Check2"), Qt::Key_Return);
  EXPECT_EQ(f->result(), start::Result::Next);
  EXPECT_FALSE(f->isVisible());
  EXPECT_EQ(readFile(prog + "/orvefin.exe"), "new");
  // The handover went through the full installation, backup included.
  EXPECT_EQ(readFile(prog + "/orvefin0.exe"), "old");
}

TEST_F(StartForm, ButtonsAndAltEnd) {
  struct Case {
    const char* name;
    std::function<void(start&)> press;
    bool withProgram;
    start::Result result;
  };
  // When next() finds no program to run, the form reports Cancel, the same result as the button
  // "Отменить" and Alt+End.
  const std::vector<Case> cases = {
      {"Далее", [](start& f) { click(at(f, "Command1")); }, true, start::Result::Next},
      {"Далее without a program", [](start& f) { click(at(f, "Command1")); }, false, start::Result::Cancel},
      {"Отменить", [](start& f) { click(at(f, "Command2")); }, true, start::Result::Cancel},
      {"Alt+End", [](start& f) { ui::pressKey(at(f, "Check1"), Qt::Key_End, Qt::AltModifier); }, true, start::Result::Cancel},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QFile::remove(prog + "/orvefin.exe");
    if (c.withProgram) program(prog + "/orvefin.exe", "v1", QDateTime::currentDateTime());
    ui.clear();
    auto f = open();
    c.press(*f);
    EXPECT_EQ(f->result(), c.result);
    // Something is shown exactly when the program is missing; the other cases must stay silent.
    EXPECT_EQ(ui.texts().isEmpty() && ui.shown().empty(), c.withProgram);
  }
}

TEST_F(StartForm, TerminalServerBoxKeepsAChangeOnlyAfterCtrlW) {
  record({{"tese", "0"}});
  auto f = open();
  QCheckBox* box = at<QCheckBox>(*f, "Check2");
  // An ordinary key must not unlock the box.
  ui::pressKey(at(*f, "Check1"), Qt::Key_A);
  click(box);
  // The refused click is undone on screen as well as kept out of the record, so the two cannot
  // disagree.
  EXPECT_FALSE(box->isChecked());
  EXPECT_EQ(readRecord(prog).tese, 0);
  ASSERT_EQ(ui.shown().size(), 1u);
  EXPECT_EQ(ui.shown()[0].kind, ui::Shown::Wait);
  EXPECT_EQ(ui.shown()[0].text, QStringLiteral("Нарушение права доступа"));
  // From here on the box accepts changes and writes them to the record.
  ui::pressKey(box, Qt::Key_W, Qt::ControlModifier);
  click(box);
  EXPECT_TRUE(box->isChecked());
  EXPECT_EQ(readRecord(prog).tese, 1);
  // Still the one message from the refused click.
  EXPECT_EQ(ui.shown().size(), 1u);
}

TEST_F(StartForm, AskBoxIsWrittenAtOnce) {
  record({{"ustvers", "0"}});
  auto f = open();
  click(at(*f, "Check1"));
  // A separate process reads the table while the form is still open, so the value must already be
  // on disk and in a form that another DBF reader understands.
  const auto py = orve::test::runPython(
      "import sys, dbfread\nprint([int(r['USTVERS']) for r in dbfread.DBF(sys.argv[1])])\n", {prog + "/tgmem.dbf"});
  EXPECT_EQ(py.out.trimmed(), "[1]") << py.err.toStdString();
  click(at(*f, "Check1"));
  EXPECT_EQ(readRecord(prog).ustvers, 0);
}

// Goes through the actions that would otherwise write to the record; none of them may create the
// table.
TEST_F(StartForm, WithoutARecordNothingMakesOne) {
  auto f = open();
  click(at(*f, "Check1"));
  ui::pressKey(at(*f, "Check2"), Qt::Key_W, Qt::ControlModifier);
  click(at(*f, "Check2"));
  click(at(*f, "Command2"));
  EXPECT_FALSE(QFileInfo::exists(prog + "/tgmem.dbf"));
}

TEST_F(StartForm, UpdateToggleIsKeptInItsFile) {
  int checks = 0;
  // The hook is shared by all forms and holds a reference to the local counter, so it has to be
  // reset before this test returns.
  start::updateCheck() = [&checks](start&) { ++checks; };
  {
    auto f = open();
    QPushButton* toggle = at<QPushButton>(*f, "Cmdtoggle");
    EXPECT_EQ(toggle->text(), QStringLiteral("Проверка обновлений"));
    EXPECT_EQ(toggle->toolTip(), QStringLiteral("Если режим установлен, проверка\nвыполняется при входе в программу"));
    click(toggle);
    // Switching the toggle on runs a check at once, without waiting for the next opening.
    EXPECT_EQ(checks, 1);
    EXPECT_EQ(toggle->text(), QStringLiteral("Автопроверка обновлений"));
    EXPECT_TRUE(toggle->font().bold());
    click(at(*f, "Command2"));
  }
  VarStore saved;
  // The state is kept as the variable tttust1: 1 for on, 0 for off.
  ASSERT_TRUE(restoreMem(prog + "/tgust.mem", "tttust*", saved));
  EXPECT_EQ(saved.get(QStringLiteral("tttust1")).number(), Decimal::fromInt(1));
  // The next opening finds the toggle on and checks before the form shows.
  tttust1 = 0;
  // tttust1 in memory has just been zeroed, so only the saved file can switch the toggle on again.
  auto f = open();
  EXPECT_EQ(checks, 2);
  EXPECT_TRUE(at<QPushButton>(*f, "Cmdtoggle")->isChecked());
  click(at(*f, "Cmdtoggle"));
  EXPECT_FALSE(at(*f, "Edit1")->isVisible());
  click(at(*f, "Command2"));
  VarStore after;
  ASSERT_TRUE(restoreMem(prog + "/tgust.mem", "tttust*", after));
  EXPECT_EQ(after.get(QStringLiteral("tttust1")).number(), Decimal::fromInt(0));
  // Without this, a later test that triggers a check would call a lambda whose counter no longer
  // exists.
  start::updateCheck() = {};
}

TEST_F(StartForm, InstructionDocument) {
  // The year in the name comes from the record's god field, 2024 below.
  const QString doc = admin + "/Instr_2024.doc";
  {
    auto f = open();
    // There is no record yet, so the message names the missing table and not a document.
    click(at(*f, "Cmdinstr"));
  }
  record({{"ptadm", "C:\\ADMFIN\\"}, {"god", "2024"}});
  {
    auto f = open();
    EXPECT_EQ(at(*f, "Cmdinstr")->toolTip(), QStringLiteral("Инструкция к обновлениям"));
    // Clicked before the document exists, which gives the second message; the click after it is
    // written opens the copy.
    click(at(*f, "Cmdinstr"));
    writeFile(doc, "the document");
    touch(doc, QDateTime(QDate(2024, 1, 10), QTime(8, 0)));
    click(at(*f, "Cmdinstr"));
  }
  EXPECT_EQ(ui.texts(), (QStringList{QStringLiteral("Отсутствует файл ") + prog + "/tgmem.dbf",
                                     QStringLiteral("Отсутствует файл ") + doc}));
  ASSERT_EQ(ui.shown().back().kind, ui::Shown::Shell);
  // The desktop receives a copy from the copies folder. Whatever the user does with it, the
  // administrator's document keeps its content and time.
  const QString copy = ui.shown().back().text;
  EXPECT_TRUE(copy.startsWith(tmp.file("copies/Instr_"))) << copy.toStdString();
  EXPECT_EQ(readFile(copy), "the document");
  EXPECT_EQ(readFile(doc), "the document");
  EXPECT_EQ(QFileInfo(doc).lastModified(), QDateTime(QDate(2024, 1, 10), QTime(8, 0)));
}

TEST_F(StartForm, ContactBlockOpensItsAddresses) {
  auto f = open();
  EXPECT_EQ(at<QLabel>(*f, "Labelmail1")->text(), QStringLiteral("info@orve.example"));
  // The label shows mail1 but its tooltip and its link use support1; Labelmail2 likewise opens
  // support2.
  EXPECT_EQ(at(*f, "Labelmail1")->toolTip(), QStringLiteral("help@orve.example"));
  for (const char* name : {"Labelsitev", "Labelmail1", "Labelmail2", "Labelupdv"}) click(at(*f, name));
  QStringList opened;
  for (const ui::Shown& s : ui.shown())
    if (s.kind == ui::Shown::Shell) opened << s.text;
  // The space in the letter's body is percent-encoded, while the Cyrillic letters are passed on as
  // they are.
  EXPECT_EQ(opened, (QStringList{"https://orve.example", "mailto:help@orve.example?subject=Тема&body=Текст%20письма",
                                 "mailto:sales-help@orve.example?subject=Тема&body=Текст%20письма",
                                 "https://orve.example/obnovl.php"}));
}

TEST_F(StartForm, VersionButtonRestores) {
  program(prog + "/orvefin.exe", "new", QDateTime(QDate(2013, 3, 5), QTime(14, 30)));
  program(prog + "/orvefin0.exe", "old", QDateTime(QDate(2012, 2, 3), QTime(9, 15)));
  auto f = open();
  QPushButton* version = at<QPushButton>(*f, "Cmdvers");
  // The backup copy laid out above makes the button raised, so a click offers the restore.
  EXPECT_FALSE(version->isFlat());
  ui.answer(ui::Answer::Yes);
  click(version);
  EXPECT_EQ(readFile(prog + "/orvefin.exe"), "old");
  // The caption is refreshed in the open form, from the restored file's time.
  EXPECT_EQ(version->text(), QStringLiteral("Версия 12.2 от 03/02/2012  09:15"));
  // The backup disappears behind the form's back. The next click must notice this, do nothing, and
  // turn the button flat.
  QFile::remove(prog + "/orvefin0.exe");
  ui.clear();
  click(version);
  EXPECT_TRUE(ui.shown().empty());
  EXPECT_TRUE(version->isFlat());
}

}  // namespace
}  // namespace orve::launcher::test
