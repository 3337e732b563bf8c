// The claim of a resource file, the choice of the main program and the whole run with a
// stand-in main program.
#include <QProcess>
#include <QTimer>
#include <QTest>
#include <fcntl.h>
#include <unistd.h>

#include "launcher/claim.h"
#include "launcher/program.h"
#include "launcher/startform.h"
#include "launcher/tests/fixture.h"
#include "platform/core/filelock.h"
#include "platform/core/paths.h"
#include "platform/ui/browse.h"
#include "platform/ui/events.h"
#include "shell/layouts.h"
#include "shell/state.h"
#include "platform/ui/mainwindow.h"

namespace orve::launcher::test {
namespace {

// Tests the lock on the resource file orvelay.ini, the choice of the program file and a complete
// run, with scripted answers in place of a user. A test that needs a rival launcher starts a
// second process, and a probe through a fresh descriptor tells whether a file is locked. Answers
// are queued before the call that asks, because claimResource and run come back only after their
// questions are settled. The run tests queue the press on the start form in the same way, since
// run waits for that form.
const QString kQuestion = QStringLiteral("Возможно Вы загрузили программу повторно. Прервать работу?");

// Another launcher in a process of its own, holding the resource file it claimed.
class Holder {
 public:
  // Starts this same test binary with --hold-claim and waits up to ten seconds for its first
  // output line, the folder it took. The claim therefore exists by the time the constructor
  // returns, and a test can count on the folder being busy.
  Holder(const QString& programFolder, const QString& user = QString()) {
    p_.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--hold-claim"), programFolder, user});
    EXPECT_TRUE(p_.waitForReadyRead(10000));
    folder_ = QString::fromLocal8Bit(p_.readLine()).trimmed();
  }
  ~Holder() { end(); }
  // Closing the child's input is the sign for it to end, and the wait makes sure its lock is gone
  // before the test goes on. A second call returns at once, so the destructor may follow an
  // explicit end().
  void end() {
    if (p_.state() == QProcess::NotRunning) return;
    p_.closeWriteChannel();
    p_.waitForFinished(10000);
  }
  QString folder() const { return folder_; }

 private:
  QProcess p_;
  QString folder_;
};

// True when some open holds the file exclusively (another workstation's claim).
bool held(const QString& file) {
  // The probe opens the file anew. Claims made by this very process must be seen too, so the lock
  // has to belong to the open file and not to the process.
  const int fd = ::open(QFile::encodeName(file).constData(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return false;
  // A lock gained here proves that nobody held the file. It goes away with the descriptor below,
  // so the probe leaves the file free for the next claim.
  const bool free = locks::tryLock(fd, locks::kOpenByte, locks::Kind::Exclusive);
  ::close(fd);
  return !free;
}

class Claim : public LauncherTest {};

TEST_F(Claim, FirstStartMakesTheFolderAndClaimsWithoutAQuestion) {
  auto claim = claimResource(prog, QString());
  ASSERT_TRUE(claim);
  EXPECT_EQ(claim->file(), prog + "/res/orvelay.ini");
  EXPECT_TRUE(QFileInfo(claim->file()).isFile());
  EXPECT_TRUE(held(claim->file()));
  EXPECT_TRUE(ui.questions().empty());
  // Dropping the object is what frees the file. The path is spelled out below because the claim
  // can no longer be asked for it.
  claim.reset();
  EXPECT_FALSE(held(prog + "/res/orvelay.ini"));
}

TEST_F(Claim, SecondInstanceAsksOnceAndTakesSubFolderOne) {
  Holder first(prog);
  EXPECT_EQ(first.folder(), prog + "/res");
  ui.answer(ui::Answer::No);
  auto claim = claimResource(prog, QString());
  ASSERT_TRUE(claim);
  EXPECT_EQ(claim->folder(), prog + "/res/1");
  ASSERT_EQ(ui.questions().size(), 1u);
  const ui::Shown q = ui.questions()[0];
  EXPECT_EQ(q.text, kQuestion);
  // The title carries the error number right-justified in ten columns: where EAGAIN is 11, eight
  // blanks and then the two digits follow the word.
  EXPECT_EQ(q.title, QStringLiteral("Внимание!") + QString::number(EAGAIN).rightJustified(10));
  EXPECT_EQ(q.title.size(), QStringLiteral("Внимание!").size() + 10);
  EXPECT_EQ(q.icon, ui::Icon::Question);
  EXPECT_EQ(q.buttons, ui::Buttons::YesNo);
}

TEST_F(Claim, YesQuitsAtOnce) {
  Holder first(prog);
  ui.answer(ui::Answer::Yes);
  EXPECT_FALSE(claimResource(prog, QString()));
  EXPECT_EQ(ui.questions().size(), 1u);
  // The folder of the next instance must not be made before the question is answered with No.
  EXPECT_FALSE(QFileInfo::exists(prog + "/res/1"));
}

TEST_F(Claim, TerminalServerUserFolderHasNoBlanks) {
  // The part up to "#" is dropped and the outer blanks are trimmed, while the blank inside the
  // name stays. Only userFolderOf removes that one, giving "IvanPetrov".
  EXPECT_EQ(networkUser(QStringLiteral("WS-12# Ivan Petrov ")), QStringLiteral("Ivan Petrov"));
  EXPECT_EQ(userFolderOf(networkUser(QStringLiteral("WS-12#Ivan Petrov"))), QStringLiteral("IvanPetrov"));
  Holder first(prog, QStringLiteral("IvanPetrov"));
  EXPECT_EQ(first.folder(), prog + "/res/IvanPetrov");
  // Another user's folder is free.
  auto other = claimResource(prog, QStringLiteral("MariaSidorova"));
  ASSERT_TRUE(other);
  EXPECT_EQ(other->folder(), prog + "/res/MariaSidorova");
  ui.answer(ui::Answer::No);
  // The search for a free sub-folder starts inside the user's own folder, so the second instance
  // of this user gets "1" below it and not below "res".
  auto second = claimResource(prog, QStringLiteral("IvanPetrov"));
  ASSERT_TRUE(second);
  EXPECT_EQ(second->folder(), prog + "/res/IvanPetrov/1");
}

TEST_F(Claim, EleventhInstanceAsksATenthTimeAndQuitsWhateverTheAnswer) {
  locks::setRetryCount(1);  // every busy file is a failed claim; no need to wait for each
  Holder first(prog);
  std::vector<std::unique_ptr<ResourceClaim>> instances;
  for (int n = 1; n <= kLastInstance; ++n) {
    // Instance n finds n folders busy, the base folder and sub-folders 1 to n-1, and is asked once
    // for each. For n = 3 these are res, res/1 and res/2, and res/3 is taken.
    for (int i = 0; i < n; ++i) ui.answer(ui::Answer::No);
    instances.push_back(claimResource(prog, QString()));
    ASSERT_TRUE(instances.back());
    EXPECT_EQ(instances.back()->folder(), prog + "/res/" + QString::number(n));
  }
  // Now the base folder and all nine sub-folders are busy. Nine times No leads to the tenth
  // question, after which either answer ends in a null claim.
  for (ui::Answer last : {ui::Answer::No, ui::Answer::Yes}) {
    ui.clear();
    for (int i = 0; i < kLastInstance; ++i) ui.answer(ui::Answer::No);
    ui.answer(last);
    EXPECT_FALSE(claimResource(prog, QString()));
    EXPECT_EQ(ui.questions().size(), 10u);
    // No answer left over means that the tenth question really was asked and its answer used.
    EXPECT_EQ(ui.pending(), 0);
  }
  EXPECT_FALSE(QFileInfo::exists(prog + "/res/10"));
  // A sub-folder freed by an ended instance is taken by the next.
  instances[3].reset();
  ui.clear();
  // Index 3 held res/4. The base folder and sub-folders 1 to 3 are still busy, so four questions
  // come before the freed one is reached.
  for (int i = 0; i < 4; ++i) ui.answer(ui::Answer::No);
  auto next = claimResource(prog, QString());
  ASSERT_TRUE(next);
  EXPECT_EQ(next->folder(), prog + "/res/4");
  // And the base folder once the first one ended.
  first.end();
  ui.clear();
  // The search begins at the base folder each time, so no answer is queued here: a free base is
  // taken without a question.
  auto base = claimResource(prog, QString());
  ASSERT_TRUE(base);
  EXPECT_EQ(base->folder(), prog + "/res");
  EXPECT_TRUE(ui.questions().empty());
}

TEST_F(Claim, TheClaimOutlivesTheMainProgramsLayoutSaves) {
  auto claim = claimResource(prog, QString());
  ASSERT_TRUE(claim);
  shell::dfoxus = claim->folder() + "/";
  std::unique_ptr<DbfTable> t = DbfTable::create(prog + "/t.dbf", {DbfField::C("im", 20)});
  // The second width overwrites a layout that is already stored. If a save put a new file in place
  // of the old one, the lock would stay with the old file and held() would turn false.
  for (int width : {120, 80}) {
    ui::BrowseWindow w(*t, ui::BrowseSpec{});
    w.view().setColumnWidth(0, width);
    shell::saveLayout(QStringLiteral("mT"), w);
    EXPECT_EQ(shell::storedLayout(QStringLiteral("mT"))[QStringLiteral("IM")], width);
    EXPECT_TRUE(held(claim->file()));
  }
  // A save may leave no helper file beside the resource file, not even a hidden one.
  EXPECT_EQ(QDir(claim->folder()).entryList(QDir::Files | QDir::Hidden), QStringList{"orvelay.ini"});
  shell::dfoxus = QString();
}

TEST_F(Claim, AFolderThatCannotBeMadeIsAskedAboutAndSkipped) {
  // "res/1" is a file: neither folder nor resource file can be made there.
  auto first = claimResource(prog, QString());
  writeFile(prog + "/res/1", "not a folder");
  // The first No is for the base folder, which `first` holds, the second for "res/1", which cannot
  // become a folder.
  ui.answer(ui::Answer::No).answer(ui::Answer::No);
  auto claim = claimResource(prog, QString());
  ASSERT_TRUE(claim);
  EXPECT_EQ(claim->folder(), prog + "/res/2");
  EXPECT_EQ(ui.questions().size(), 2u);
}

TEST_F(Claim, ChoiceOfTheMainProgram) {
  struct Case {
    const char* name;
    QStringList files;
    QString ptexe;
    QString started;  // empty: nothing
  };
  // The rows fix the order of choice: a name in ptexe decides alone, with no fallback to
  // orvefin.exe when its file is missing, and without it orve06.exe goes before orvefin.exe.
  const std::vector<Case> cases = {
      {"orvefin.exe alone", {"orvefin.exe"}, "", "orvefin.exe"},
      {"orve06.exe before orvefin.exe", {"orve06.exe", "orvefin.exe"}, "", "orve06.exe"},
      {"ptexe names a missing file", {"orvefin.exe"}, "orvefin7.exe", ""},
      {"ptexe names a file", {"orvefin.exe", "orvemy.exe"}, "orvemy.exe", "orvemy.exe"},
      {"ptexe leads out of the folder", {"orvefin.exe"}, "..\\orvefin.exe", ""},
      {"no program at all", {}, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one program folder, so the programs of the case before must go first.
    for (const QString& f : QDir(prog).entryList({"*.exe"}, QDir::Files)) QFile::remove(prog + "/" + f);
    // A real file waits outside the folder, so the row with "..\\" is turned down for its path and
    // not because the file is missing.
    writeFile(tmp.file("orvefin.exe"), "outside");
    for (const QString& f : c.files) writeFile(prog + "/" + f, "x");
    record({{"ptexe", c.ptexe}});
    EXPECT_EQ(chooseProgram(prog, prog), c.started.isEmpty() ? QString() : prog + "/" + c.started);
  }
}

// The whole run through the window: "Далее" pressed on the form, the resource file claimed,
// the stand-in main program started.
class Run : public LauncherTest {
 protected:
  void SetUp() override {
    LauncherTest::SetUp();
    ui::installKeyDispatcher();
    start_ = tmp.file("WORK");
    QDir().mkpath(start_);
    // The base fixture uses one folder for both roles. Here the start folder is a separate one,
    // and the environment has to be set again to match.
    folders = {prog, start_};
    setEnvironment(folders);
    ASSERT_TRUE(QFile::copy(QStringLiteral(ORVE_STANDIN), prog + "/orvefin.exe"));
    writeFile(start_ + "/orvefin.exe", "installed");
  }
  // Presses `key` on the start form once it is up.
  void pressOnForm(std::function<void(QWidget*)> press) {
    // The timer fires only when an event loop runs, which happens inside run(). It must therefore
    // be set before run() is called, and it does nothing if no visible form is found then.
    QTimer::singleShot(0, [press] {
      for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == "start" && w->isVisible()) press(w);
    });
  }
  QString start_;
};

TEST_F(Run, NextStartsTheMainProgramInTheStartFolderWithTheClaimedFolder) {
  Holder other(prog);
  ui.answer(ui::Answer::No);
  pressOnForm([](QWidget* form) { ui::pressKey(form->findChild<QWidget*>("Check1"), Qt::Key_Return); });
  ui::MainWindow w;
  EXPECT_EQ(run(w, folders), 0);
  const QStringList seen = QString::fromUtf8(readFile(start_ + "/standin.txt")).split('\n');
  ASSERT_GE(seen.size(), 3);
  EXPECT_EQ(seen[0], start_);
  EXPECT_EQ(seen[1], prog + "/res/1");
  EXPECT_EQ(seen[2], "held");
  EXPECT_EQ(ui.texts(), QStringList{kQuestion});
  // The claim lasts as long as the main program and is given up by the time run() has returned.
  EXPECT_FALSE(held(prog + "/res/1/orvelay.ini"));
}

TEST_F(Run, CancelStartsNothingAndClaimsNothing) {
  pressOnForm([](QWidget* form) { QTest::mouseClick(form->findChild<QPushButton*>("Command2"), Qt::LeftButton); });
  ui::MainWindow w;
  EXPECT_EQ(run(w, folders), 0);
  EXPECT_FALSE(QFileInfo::exists(start_ + "/standin.txt"));
  // Not even the "res" folder is made, because claiming begins only after the form has been left
  // with "Далее".
  EXPECT_FALSE(QFileInfo::exists(prog + "/res"));
}

TEST_F(Run, AProgramThatCannotBeStartedIsNamedWithItsPath) {
  // The program file is there but may not be run.
  ASSERT_TRUE(QFile::setPermissions(prog + "/orvefin.exe", QFileDevice::ReadOwner | QFileDevice::WriteOwner));
  pressOnForm([](QWidget* form) { ui::pressKey(form->findChild<QWidget*>("Check1"), Qt::Key_Return); });
  ui::MainWindow w;
  EXPECT_EQ(run(w, folders), 1);
  EXPECT_FALSE(QFileInfo::exists(start_ + "/standin.txt"));
  ASSERT_FALSE(ui.shown().empty());
  EXPECT_EQ(ui.last().title, QStringLiteral("Внимание!"));
  // Only the start of the text is compared, since the reason after the colon comes from the
  // system.
  EXPECT_TRUE(ui.last().text.startsWith(QStringLiteral("Программа ") + paths::shown(prog + "/orvefin.exe") +
                                        QStringLiteral(" не запускается: ")))
      << ui.last().text.toStdString();
}

}  // namespace
}  // namespace orve::launcher::test
