// terr, showmess, vx_wait and shellexe through the scripted interaction layer.
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QThread>

#include "shell/collage.h"
#include "shell/commands.h"
#include "shell/messages.h"
#include "shell/tests/shell_fixture.h"

namespace orve::shell::test {
namespace {

class ShellMessagesTest : public ShellTest {};

TEST_F(ShellMessagesTest, TerrSwallowsTwoNumbersAndShowsTheRest) {
  osch = QStringLiteral("прежняя");
  // The blanks around the numbers matter: they must be trimmed before the comparison, and a
  // swallowed call must leave osch as it was.
  for (const char* n : {" 1887", "1229 ", "1887"}) terr(QString::fromLatin1(n), QStringLiteral("x"));
  EXPECT_TRUE(ui.shown().empty());
  EXPECT_EQ(osch.get(), QStringLiteral("прежняя"));

  // A number goes before the text with a dot, so " 12 " gives "12.Ошибка", while "0" and an empty
  // number add nothing. An empty title falls back to "Возврат".
  struct Case {
    const char* number;
    const char* title;
    const char* text;
    const char* shownTitle;
  } cases[] = {{"5", "", "5.Ошибка", "Возврат"},
               {" 12 ", "Измените текущую строку", "12.Ошибка", "Измените текущую строку"},
               {"0", "", "Ошибка", "Возврат"},
               {"", "", "Ошибка", "Возврат"}};
  for (const Case& c : cases) {
    ui.clear();
    terr(QString::fromLatin1(c.number), QStringLiteral("Ошибка"), QString::fromUtf8(c.title));
    ASSERT_EQ(ui.questions().size(), 1u) << c.number;
    EXPECT_EQ(ui.last().text, QString::fromUtf8(c.text));
    EXPECT_EQ(ui.last().title, QString::fromUtf8(c.shownTitle));
    EXPECT_EQ(ui.last().buttons, ui::Buttons::Ok);
    EXPECT_EQ(osch.get(), QString::fromUtf8(c.text));
  }
}

// Gives the showmess tests a journal with one message for another user and one for the current
// user.
class ShellShowmessTest : public ShellTest {
 protected:
  // The base set-up runs first because the table is made in its temporary folder. The second
  // record's name is padded and capitalised on purpose: it must still match the user name
  // "ivanov".
  void SetUp() override {
    ShellTest::SetUp();
    curr_journ = QStringLiteral("C:\\F2015\\current.dbf");
    grparol = QStringLiteral("KOVRIDAN1");
    makeTable(tmp.file(QStringLiteral("F2015/current.dbf")),
              {DbfField::C("klient", 45), DbfField::C("otdel", 40), DbfField::C("parol", 15), DbfField::C("dat", 10),
               DbfField::C("tim_begin", 16), DbfField::C("mesage", 80)},
              {{Value("petrov"), Value(""), Value(""), Value(""), Value(""), Value("Не вам")},
               {Value(" Ivanov "), Value(""), Value(""), Value(""), Value(""), Value("Сдайте отчёт до 15 числа")}});
  }
  // Opens the table afresh on each call, so it sees what showmess stored on disk. `row` is a
  // record number counted from 1.
  QString messageOf(int row) {
    return DbfTable::open(tmp.file(QStringLiteral("F2015/current.dbf")))->read(static_cast<uint32_t>(row)).get(QStringLiteral("mesage")).text().trimmed();
  }
};

TEST_F(ShellShowmessTest, ShownOnceForThisUserWhateverTheCase) {
  showmess();
  ASSERT_EQ(ui.shown().size(), 2u);
  EXPECT_EQ(ui.shown()[0].kind, ui::Shown::Wait);
  EXPECT_EQ(ui.shown()[0].text, QStringLiteral("Внимание!"));
  EXPECT_EQ(ui.shown()[1].text, QStringLiteral("Сдайте отчёт до 15 числа"));
  EXPECT_EQ(ui.shown()[1].title, QStringLiteral("Сообщение от администратора базы."));
  EXPECT_EQ(ui.shown()[1].icon, ui::Icon::Information);
  // Emptying the message field is what makes the message appear once: the record stays, and the
  // second showmess below finds nothing to show.
  EXPECT_TRUE(messageOf(2).isEmpty());
  EXPECT_EQ(messageOf(1), QStringLiteral("Не вам"));
  EXPECT_EQ(r_sys0.get(), QStringLiteral("ivanov"));
  ui.clear();
  showmess();
  EXPECT_TRUE(ui.shown().empty());
}

TEST_F(ShellShowmessTest, SilentForTheRRoleAMissingJournalOrAnUnknownUser) {
  grparol = QStringLiteral("KOVRIDANR-");
  showmess();
  EXPECT_TRUE(ui.shown().empty());
  EXPECT_FALSE(messageOf(2).isEmpty());

  // The role is put back so that the unknown user is the only reason left for silence; the user is
  // likewise restored before the journal path is changed.
  grparol = QStringLiteral("KOVRIDAN1");
  g_user = QStringLiteral("HOST#sidorov");
  showmess();
  EXPECT_TRUE(ui.shown().empty());

  curr_journ = QStringLiteral("C:\\NOWHERE\\current.dbf");
  g_user = QStringLiteral("HOST#ivanov");
  showmess();
  EXPECT_TRUE(ui.shown().empty());
}

TEST_F(ShellShowmessTest, AJournalOpenInThisRunIsClosedAndTheAreaKept) {
  makeTable(tmp.file(QStringLiteral("F2015/other.dbf")), {DbfField::C("a", 1)}, {});
  WorkAreas::session().open(QStringLiteral("current"), tmp.file(QStringLiteral("F2015/current.dbf")));
  // Opened last, so "other" is the selected area when showmess runs; showmess must close "current"
  // yet leave this selection alone.
  WorkAreas::session().open(QStringLiteral("other"), tmp.file(QStringLiteral("F2015/other.dbf")));
  showmess();
  EXPECT_EQ(ui.questions().size(), 1u);
  EXPECT_EQ(WorkAreas::session().selected(), QStringLiteral("other"));
  EXPECT_FALSE(WorkAreas::session().isOpen(QStringLiteral("current")));
}

// The first three arguments are text lines, the fourth a layout word matched in either case, the
// fifth a window name. Plain windows grow by 20 for each further line: 50, 70, 90. With "NOWA LEN"
// the width follows the text only when it is long: 40 characters take 44 * 8 = 352, but 3
// characters still take 31 * 8 = 248.
TEST_F(ShellMessagesTest, VxWaitLayouts) {
  struct Case {
    QStringList args;
    bool modal;
    int height, width;
  } cases[] = {
      {{QStringLiteral("a")}, true, 50, 480},
      {{QStringLiteral("a"), QStringLiteral("b")}, true, 70, 480},
      {{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}, true, 90, 480},
      {{QStringLiteral("abc"), QString(), QString(), QStringLiteral("NOWA LEN")}, false, 120, 31 * 8},
      {{QString(40, QLatin1Char('x')), QString(), QString(), QStringLiteral("nowa len")}, false, 120, 44 * 8},
      {{QStringLiteral("a"), QString(), QStringLiteral("c"), QStringLiteral("MINI")}, true, 70, 480},
      {{QStringLiteral("a"), QString(), QString(), QStringLiteral("KEY05")}, true, 90, 480},
  };
  for (const Case& c : cases) {
    const VxLayout l = vxLayout(c.args);
    EXPECT_EQ(l.modal, c.modal) << c.args.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(l.height, c.height) << c.args.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(l.width, c.width) << c.args.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(l.caption, QStringLiteral("Внимание!"));
    EXPECT_EQ(l.button, c.modal ? QStringLiteral("Ok") : QString());
    EXPECT_EQ(l.name, QStringLiteral("VX_MESSAGE"));
  }
  EXPECT_EQ(vxLayout({QStringLiteral("a"), QString(), QString(), QString(), QStringLiteral("MYWIN")}).name, QStringLiteral("MYWIN"));
}

TEST_F(ShellMessagesTest, VxWaitShowsThroughTheInteractionLayer) {
  EXPECT_TRUE(vx_wait({QStringLiteral("a")}));
  ASSERT_EQ(ui.shown().size(), 1u);
  EXPECT_EQ(ui.last().kind, ui::Shown::Ask);
  EXPECT_EQ(ui.last().title, QStringLiteral("Внимание!"));
  EXPECT_EQ(ui.last().buttons, ui::Buttons::Ok);
  EXPECT_EQ(ui.last().text, QStringLiteral("a"));
  ui.clear();
  // The empty third line must not leave a trailing line break in the text, and the non-modal
  // layout must come out as a wait message that does not hold the program up.
  EXPECT_TRUE(vx_wait({QStringLiteral("Копирование"), QStringLiteral("файлов"), QString(), QStringLiteral("NOWA LEN")}));
  ASSERT_EQ(ui.shown().size(), 1u);
  EXPECT_EQ(ui.last().kind, ui::Shown::Wait);
  EXPECT_TRUE(ui.last().nowait);
  EXPECT_EQ(ui.last().text, QStringLiteral("Копирование\nфайлов"));
}

TEST_F(ShellMessagesTest, VxWindowHasTheLayoutsGeometry) {
  {
    // The window is built straight from a layout, without vx_wait, so its real size and button can
    // be examined; the scope destroys it before the second one is made.
    VxWindow w(vxLayout({QStringLiteral("a")}));
    EXPECT_EQ(w.size(), QSize(480, 50));
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Внимание!"));
    EXPECT_TRUE(w.isModal());
    EXPECT_TRUE(w.windowFlags() & Qt::WindowStaysOnTopHint);
    auto* b = w.findChild<cmdclose*>();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->text(), QStringLiteral("Ok"));
    w.show();
    b->click();
    EXPECT_FALSE(w.isVisible());
  }
  VxWindow w(vxLayout({QStringLiteral("abc"), QString(), QString(), QStringLiteral("NOWA LEN")}));
  EXPECT_EQ(w.size(), QSize(248, 120));
  EXPECT_EQ(w.findChild<cmdclose*>(), nullptr);
  EXPECT_TRUE(w.findChild<QLabel*>(QStringLiteral("Say1"))->font().italic());
}

TEST_F(ShellMessagesTest, CommandGroupCreatesItsButtons) {
  getcommandgroup g;
  g.thiscreate(3, 100);
  const auto buttons = g.findChildren<getcommandbutton*>();
  ASSERT_EQ(buttons.size(), 3);
  EXPECT_EQ(buttons[2]->objectName(), QStringLiteral("Option3"));
  EXPECT_EQ(buttons[2]->text(), QStringLiteral("Command1"));
  // Names count from 1 but help ids start at the given base, so the third button is Option3 with
  // 100 + 2 = 102. The caption is not numbered.
  EXPECT_EQ(buttons[2]->property("helpId").toInt(), 102);
  EXPECT_EQ(cmdclose().text(), QStringLiteral("Отказ"));
}

// Results follow one scale: -1 for a blank name, 2 for a file not found, 31 for a refusal or a
// failed opening, above 32 for success.
TEST_F(ShellMessagesTest, ShellexeOpensFilesAndRunsOnlyNamedPrograms) {
  EXPECT_EQ(shellexe(QString()), -1);
  EXPECT_EQ(shellexe(QStringLiteral("   ")), -1);
  EXPECT_TRUE(ui.shown().empty());

  EXPECT_EQ(shellexe(QStringLiteral("C:\\F2015\\nvers\\нет.doc")), 2);

  QDir(tmp.path()).mkpath(QStringLiteral("F2015/NVERS"));
  QFile doc(tmp.file(QStringLiteral("F2015/NVERS/Руководство пользователя.doc")));
  ASSERT_TRUE(doc.open(QIODevice::WriteOnly));
  doc.close();
  // Blanks around the path are dropped and letter case is ignored, Cyrillic included, yet the
  // shell must receive the name as it is spelled on disk.
  EXPECT_GT(shellexe(QStringLiteral(" c:\\f2015\\nvers\\РУКОВОДСТВО ПОЛЬЗОВАТЕЛЯ.DOC ")), 32);
  ASSERT_EQ(ui.shown().size(), 1u);
  EXPECT_EQ(ui.last().kind, ui::Shown::Shell);
  EXPECT_EQ(ui.last().text, doc.fileName());
  ui.setShellResult(false);
  EXPECT_EQ(shellexe(QStringLiteral("C:\\F2015\\NVERS\\Руководство пользователя.doc")), 31);

  // A program lying in a data folder is not run unless the settings name it.
  ui.clear();
  QFile exe(tmp.file(QStringLiteral("F2015/arj.exe")));
  ASSERT_TRUE(exe.open(QIODevice::WriteOnly));
  exe.close();
  EXPECT_EQ(shellexe(QStringLiteral("C:\\F2015\\arj.exe"), QString(), QString(), QStringLiteral("a x")), 31);
  EXPECT_TRUE(ui.shown().empty());

  QFile ini(tmp.file(QStringLiteral("PROG/orvefin.ini")));
  ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
  // The settings map the program name to another executable; no Parser.exe is created in this
  // test.
  ini.write("[programs]\nParser.exe = /usr/bin/touch\n");
  ini.close();
  // Set again only after the ini file is written and closed, so that settings read from here on
  // include the new section.
  setFolders(folders);
  const QString out = tmp.file(QStringLiteral("F2015/made by parser.txt"));
  // The quoted argument must arrive as one: split at its blanks, touch would create three files
  // and not the expected one. The second argument is the working folder in which the file appears.
  EXPECT_GT(shellexe(QStringLiteral("C:\\PROG\\Parser.exe"), QStringLiteral("C:\\F2015\\"), QString(),
                     QStringLiteral("\"made by parser.txt\"")),
            32);
  // The program runs on its own, so its result is awaited for up to 100 * 50 ms = 5 seconds.
  for (int i = 0; i < 100 && !QFileInfo::exists(out); ++i) QThread::msleep(50);
  EXPECT_TRUE(QFileInfo::exists(out));
}

TEST_F(ShellMessagesTest, ShellexeShowsOnlyDocumentsInsideTheInstallation) {
  QDir(tmp.path()).mkpath(QStringLiteral("F2015/NVERS"));
  QDir(tmp.path()).mkpath(QStringLiteral("OUTSIDE"));
  paths::setInstallRoot(tmp.file(QStringLiteral("F2015")));  // the root: everything else lies outside
  auto make = [&](const char* name, bool executable = false) {
    QFile f(tmp.file(QString::fromUtf8(name)));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
    f.close();
    if (executable) f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
  };
  for (const char* n : {"F2015/NVERS/a.hta", "F2015/NVERS/a.cpl", "F2015/NVERS/a.reg", "F2015/NVERS/a.wsf",
                        "F2015/NVERS/a.url", "F2015/NVERS/run.sh", "F2015/NVERS/noext", "F2015/NVERS/отчёт.pdf",
                        "F2015/NVERS/book.XLSX", "F2015/NVERS/photo.jpg", "OUTSIDE/x.pdf", "x.pdf"})
    make(n);
  // An accepted extension is not enough: the executable mark alone must get this file refused.
  make("F2015/NVERS/marked.pdf", true);
  // Both links lie inside the root but lead out of it, one as a file and one as a folder, so a
  // check of the path's text alone would let them through.
  ASSERT_TRUE(QFile::link(tmp.file(QStringLiteral("OUTSIDE/x.pdf")), tmp.file(QStringLiteral("F2015/NVERS/linked.pdf"))));
  ASSERT_TRUE(QFile::link(tmp.file(QStringLiteral("OUTSIDE")), tmp.file(QStringLiteral("F2015/NVERS/out"))));
  // A refused kind of file, or a folder, gives 31. Leading ".." steps stop at the root, so
  // C:\..\x.pdf is looked up as C:\x.pdf and gives 2, although an x.pdf does exist one level
  // above. A path that really ends outside, directly or by a link, gives 5.
  struct Case {
    const char* file;
    int result;
  } cases[] = {
      {"C:\\NVERS\\a.hta", 31},        {"C:\\NVERS\\a.cpl", 31},         {"C:\\NVERS\\a.reg", 31},
      {"C:\\NVERS\\a.wsf", 31},        {"C:\\NVERS\\a.url", 31},         {"C:\\NVERS\\run.sh", 31},
      {"C:\\NVERS\\noext", 31},        {"C:\\NVERS\\marked.pdf", 31},    {"C:\\NVERS", 31},
      {"C:\\..\\x.pdf", 2},            {"C:\\..\\OUTSIDE\\x.pdf", 2},   {"\\\\host\\..\\..\\x.pdf", 2},
      {"C:\\NVERS\\linked.pdf", 5},    {"C:\\NVERS\\out\\x.pdf", 5},    {"/tmp/x.pdf", 5},
      {"C:\\NVERS\\отчёт.pdf", 42},    {"C:\\NVERS\\book.xlsx", 42},     {"C:\\NVERS\\photo.jpg", 42},
  };
  for (const Case& c : cases) {
    ui.clear();
    EXPECT_EQ(shellexe(QString::fromUtf8(c.file)), c.result) << c.file;
    // A refusal must also be silent towards the shell: only results above 32 leave an entry.
    EXPECT_EQ(ui.shown().size(), c.result > 32 ? 1u : 0u) << c.file;
  }
  EXPECT_EQ(shellexe(QStringLiteral("..\\..\\x.pdf"), QStringLiteral("C:\\NVERS\\")), 2);  // stays in the folder
  // The working folder is itself the link leading out, so a plain relative name is refused as
  // well.
  EXPECT_EQ(shellexe(QStringLiteral("x.pdf"), QStringLiteral("C:\\NVERS\\out\\")), 5);
}

TEST_F(ShellMessagesTest, AFailingCommandSaysWhyAndTheProgramGoesOn) {
  // The path lies outside the installation, so resolving it fails inside the command; run must
  // turn that into a message and a false result instead of letting the error escape.
  Commands::instance().add(QStringLiteral("broken"), [](const CommandArgs&) {
    paths::resolve(QStringLiteral("/etc/passwd"));
  });
  EXPECT_FALSE(Commands::instance().run(QStringLiteral("broken")));
  ASSERT_EQ(ui.shown().size(), 1u);
  EXPECT_EQ(ui.last().text, QStringLiteral("Путь выходит за пределы папки установки: /etc/passwd"));
  EXPECT_EQ(ui.last().title, QStringLiteral("Ошибка"));
  // The command registry is shared by the whole process, so the command is taken out again for the
  // tests that follow.
  Commands::instance().remove(QStringLiteral("broken"));
}

}  // namespace
}  // namespace orve::shell::test
