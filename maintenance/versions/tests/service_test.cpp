// The page "Сервисные функции": copy, restore, previous version.
#include <QApplication>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>

#include "maintenance/backup/archiving.h"
#include "maintenance/versions/service.h"
#include "maintenance/versions/service_page.h"
#include "maintenance/versions/tests/versions_fixture.h"
#include "platform/ui/forms.h"

namespace orve::versions::test {
namespace {

// Drives copying, restoring and version return end to end on real files in a temporary
// installation. A test sets the shared shell state (role, year, database folder) and exp_txt,
// queues its answers in ui, makes the call, then compares files on disk and the texts shown. That
// state and the backup hooks are global, so SetUp must establish them before a test acts, and a
// hook pointing into the fixture must be replaced before the fixture goes.
class Service : public VersionsTest {
 protected:
  void SetUp() override {
    VersionsTest::SetUp();
    // The base SetUp leaves 2_GRBS as the current database; these tests work on its parent folder.
    database(QStringLiteral("C:\\budget2015\\F2015\\"));
    // The list mixes files a copy must take with ones it must leave out: notes.txt, nvers, COPY
    // and 2_GRBS. Each file's content names the file, so a restored one can be told from any
    // other.
    for (const char* f : {"a.dbf", "a.fpt", "a.cdx", "s.mem", "r.xls", "t.xlt", "w.xlsx", "d.dct", "budget.dcx",
                          "notes.txt", "platpor/p.dbf", "platpor/deep/q.dbf", "ispol/kg00.dbf", "nvers/n.dbf",
                          "COPY/old.dbf", "2_GRBS/x.dbf"})
      writeFile(at(QStringLiteral("budget2015/F2015/") + QLatin1String(f)), QByteArray("data of ") + f);
    // The hook reads held when it is called, so a test can change it after SetUp. The isEmpty test
    // is needed because a path ends with the empty string, which would make every file count as
    // held.
    backup::hooks().heldByOther = [this](const QString& real) { return !held.isEmpty() && real.endsWith(held); };
    backup::hooks().progressWindow = nullptr;
    activateService();
  }
  void TearDown() override {
    // The hook set in SetUp captures this and would outlive the fixture.
    backup::hooks().heldByOther = [](const QString&) { return false; };
    VersionsTest::TearDown();
  }
  // Gives the archive's file names in a form fit for comparison: rows with the DOS directory flag
  // (16) are dropped, slashes become backslashes, and sorting removes the order of packing. A
  // failed listing is only recorded, since ASSERT cannot be used in a function that returns a
  // value.
  QStringList entries(const QString& real) {
    zip::cls_zip z;
    EXPECT_TRUE(z.zip_list(real));
    QStringList out;
    for (const zip::ZipRow& r : z.azip)
      if (!(r.attributes & 16)) out << QString(r.name).replace(QLatin1Char('/'), QLatin1Char('\\'));
    out.sort();
    return out;
  }
  // Joins one file from each place a restore writes to: the container, a table beside it, and a
  // table in each of the two trees.
  QByteArray snapshot() {
    QByteArray all;
    for (const char* f : {"budget.dbc", "a.dbf", "ispol/kg00.dbf", "platpor/p.dbf"})
      all += readFile(at(QStringLiteral("budget2015/F2015/") + QLatin1String(f)));
    return all;
  }
  // The ending of a real path, with forward slashes. Starting it with a slash makes it match a
  // whole file name, so "/a.dbf" does not match "aa.dbf".
  QString held;
};

TEST(ServiceNames, CopyArchiveName) {
  EXPECT_EQ(copyArchiveName(QStringLiteral("C:\\BASE\\2024\\"), QStringLiteral("2024")), QStringLiteral("2024.ZIP"));
  // The year is added only where the folder's name lacks it: MAIN becomes MAIN_2024, while F2015
  // stays as it is.
  EXPECT_EQ(copyArchiveName(QStringLiteral("C:\\BASE\\MAIN\\"), QStringLiteral("2024")), QStringLiteral("MAIN_2024.ZIP"));
  EXPECT_EQ(copyArchiveName(QStringLiteral("C:\\F2015\\"), QStringLiteral("2015")), QStringLiteral("F2015.ZIP"));
  EXPECT_EQ(previousCopy(QStringLiteral("orvepdoc.exe")), QStringLiteral("orvepd0.exe"));
  EXPECT_EQ(previousCopy(QStringLiteral("orveplat.exe")), QStringLiteral("orvepl0.exe"));
}

TEST_F(Service, CopyHoldsTheDatabaseFilesAndTheTwoTrees) {
  EXPECT_EQ(exp_txt.get(), QStringLiteral("C:\\budget2015\\F2015\\COPY\\"));
  ASSERT_TRUE(copyDatabase());
  const QString archive = at("budget2015/F2015/COPY/F2015.ZIP");
  // COPY\old.dbf must be absent, as the archive is itself written to COPY.
  EXPECT_EQ(entries(archive), (QStringList{"a.cdx", "a.dbf", "a.fpt", "budget.dbc", "budget.dcx", "d.dct", "ispol\\kg00.dbf",
                                           "platpor\\deep\\q.dbf", "platpor\\p.dbf", "r.xls", "s.mem", "t.xlt", "w.xlsx"}));
  ASSERT_EQ(ui.questions().size(), 1u);
  EXPECT_EQ(ui.questions()[0].text, QStringLiteral("Создана копия базы данных. ") + archive);
  EXPECT_EQ(ui.questions()[0].title, QStringLiteral("Выполнено!"));
}

TEST_F(Service, HeldFileStopsTheCopy) {
  // The held file lies in a subfolder, so a check of the database folder alone would not pass.
  held = QStringLiteral("/ispol/kg00.dbf");
  EXPECT_FALSE(copyDatabase());
  EXPECT_FALSE(QFileInfo::exists(at("budget2015/F2015/COPY/F2015.ZIP")));
  ASSERT_EQ(ui.questions().size(), 1u);
  EXPECT_TRUE(ui.questions()[0].text.startsWith(QStringLiteral("Один из файлов(")));
}

TEST_F(Service, RestoreIsTheAdministratorsAndNeedsAContainer) {
  shell::grparol = shell::roles::base();
  EXPECT_FALSE(choiceEnabled());
  // The base role cannot select restoring, so the choice stays 1; the direct call below must be
  // refused as well.
  setServiceChoice(2);
  EXPECT_EQ(serviceChoice(), 1);
  exp_txt = QStringLiteral("C:\\budget2015\\F2015\\COPY\\F2015.ZIP");
  EXPECT_FALSE(restoreDatabase());

  shell::grparol = shell::roles::admin();
  QFile::remove(at("budget2015/F2015/budget.dbc"));
  exp_txt = QStringLiteral("C:\\budget2015\\F2015\\COPY\\F2015.ZIP");
  ui.clear();
  ui.answer(ui::Answer::Yes);
  EXPECT_FALSE(restoreDatabase());
  EXPECT_TRUE(ui.texts().contains(QStringLiteral("Не выбрана база данных.")));
}

TEST_F(Service, RestoreFromACopy) {
  ASSERT_TRUE(copyDatabase());
  // The copy holds the older content, so finding that content again shows the file came from the
  // archive.
  writeFile(at("budget2015/F2015/ispol/kg00.dbf"), "changed after the copy");
  setServiceChoice(2);
  // COPY also holds old.dbf from SetUp, which must not be offered as a row.
  ASSERT_EQ(restoreRows().size(), 1u);
  takeRestoreRow(0);
  const QString archive = QStringLiteral("C:\\budget2015\\F2015\\COPY\\F2015.ZIP");
  EXPECT_EQ(exp_txt.get(), archive);
  ui.clear();
  ui.answer(ui::Answer::Yes).answer(ui::Answer::Yes);
  ASSERT_TRUE(restoreDatabase());
  EXPECT_EQ(readFile(at("budget2015/F2015/ispol/kg00.dbf")), "data of ispol/kg00.dbf");
  EXPECT_EQ(ui.texts().back(), QStringLiteral("База данных восстановлена из файла ") + at("budget2015/F2015/COPY/F2015.ZIP") +
                                   QStringLiteral("\nВыполните проверку таблиц и базы данных из меню Сервис."));
  EXPECT_EQ(serviceChoice(), 1);
  // Names starting with a dot are hidden on Unix; without QDir::Hidden a leftover would go
  // unnoticed.
  EXPECT_TRUE(QDir(at("budget2015/F2015/COPY")).entryList({QStringLiteral(".restore*")}, QDir::AllEntries | QDir::Hidden).isEmpty());
}

TEST_F(Service, FailedRestoreLeavesEveryFile) {
  writeFile(at("budget2015/F2015/COPY/vdbf1.zip"), "PK\x03\x04 damaged");
  ASSERT_TRUE(copyDatabase());
  const QByteArray before = snapshot();
  // Three ways to fail: a damaged archive, one that does not exist, and a good one while a table
  // is held.
  struct Case {
    const char* archive;
    const char* held;
  } cases[] = {{"vdbf1.zip", ""}, {"vdbf2.zip", ""}, {"F2015.ZIP", "/a.dbf"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.archive);
    setServiceChoice(2);
    held = QString::fromLatin1(c.held);
    const QString archive = QStringLiteral("C:\\budget2015\\F2015\\COPY\\") + QLatin1String(c.archive);
    // Assigned directly, because the archive that does not exist has no row to take.
    exp_txt = archive;
    ui.clear();
    ui.answer(ui::Answer::Yes).answer(ui::Answer::Yes);
    EXPECT_FALSE(restoreDatabase());
    ASSERT_FALSE(ui.questions().empty());
    const ui::Shown last = ui.questions().back();
    // A listed archive names its row's date and time; one not in the list leaves them empty.
    const QDateTime t = QFileInfo(at(QStringLiteral("budget2015/F2015/COPY/") + QLatin1String(c.archive))).lastModified();
    const QString when = t.isValid() ? t.toString(QStringLiteral("dd/MM/yyyy / hh:mm:ss")) : QStringLiteral(" / ");
    EXPECT_EQ(last.text, QStringLiteral("Сбой при восстановлении базы данных из файла ") +
                             at(QStringLiteral("budget2015/F2015/COPY/") + QLatin1String(c.archive)) + QStringLiteral(" за ") + when);
    EXPECT_EQ(last.title, QStringLiteral("Ошибка!"));
    EXPECT_EQ(snapshot(), before);
  }
}

TEST_F(Service, RestoreListByRealDateWithLongPathsWhole) {
  database(QStringLiteral("C:\\budget2015\\F2015\\a folder name long enough to pass fifty\\"));
  QDir(root()).mkpath(QStringLiteral("budget2015/F2015/a folder name long enough to pass fifty/COPY"));
  const QString copy = at("budget2015/F2015/a folder name long enough to pass fifty/COPY/");
  writeFile(copy + QStringLiteral("vdbf1.zip"), "1");
  // Both the file names and the dates as text ("01/12/2024" before "15/01/2024") would put vdbf1
  // first; only the real date puts January's vdbf2 first.
  touch(copy + QStringLiteral("vdbf1.zip"), QDateTime(QDate(2024, 12, 1), QTime(9, 0)));
  writeFile(copy + QStringLiteral("vdbf2.zip"), "2");
  touch(copy + QStringLiteral("vdbf2.zip"), QDateTime(QDate(2024, 1, 15), QTime(9, 0)));
  setServiceChoice(2);
  const std::vector<RestoreRow> rows = restoreRows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].dat, QStringLiteral("15/01/2024"));
  EXPECT_EQ(rows[1].dat, QStringLiteral("01/12/2024"));
  EXPECT_TRUE(rows[0].im.endsWith(QStringLiteral("fifty\\COPY\\vdbf2.zip")));
  EXPECT_GT(rows[0].im.size(), 50);
  // The list is also stored as a table in the program folder. Its records count from 1, so record
  // 1 matches rows[0], and the padding of character fields is trimmed.
  auto t = DbfTable::open(at("PROG/qprotcop.dbf"));
  ASSERT_EQ(t->recordCount(), 2u);
  EXPECT_EQ(t->read(1).get(QStringLiteral("im")).text().trimmed(), rows[0].im);
  EXPECT_EQ(t->read(1).get(QStringLiteral("klient")).text().trimmed(), shell::machineUser());
}

TEST_F(Service, PreviousVersionOfThePaymentProgram) {
  struct Case {
    const char* year;
    const char* program;
    const char* copy;
  } cases[] = {{"2009", "orvepdoc.exe", "orvepd0.exe"}, {"2008", "orveplat.exe", "orvepl0.exe"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.year);
    shell::grgod = QString::fromLatin1(c.year);
    const QString program = at(QStringLiteral("PROG/") + QLatin1String(c.program));
    const QString copy = at(QStringLiteral("PROG/") + QLatin1String(c.copy));
    EXPECT_EQ(versionButton().caption, QStringLiteral("Версия ПП \"Ромбаль\""));
    // In the second pass the 2009 pair is already on disk and must not enable the button for 2008.
    EXPECT_FALSE(versionButton().enabled);
    writeFile(program, "current");
    writeFile(copy, "previous");
    touch(copy, QDateTime(QDate(2023, 11, 15), QTime(10, 5, 30)));
    VersionButton b = versionButton();
    // 23.11 is the year and month of the copy's modification time; the seconds (30) are not shown.
    EXPECT_EQ(b.caption, QStringLiteral("Возврат версии ПП \"Ромбаль\" 23.11 от 15/11/2023  10:05"));
    EXPECT_TRUE(b.enabled);

    // The program is running: its file cannot be replaced.
    QFile::remove(program);
    ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/sleep"), program));
    QProcess running;
    running.start(program, {QStringLiteral("30")});
    ASSERT_TRUE(running.waitForStarted());
    const QByteArray current = readFile(program);
    ui.clear();
    returnVersion(b);
    EXPECT_EQ(ui.questions().at(0).text, QStringLiteral("Выполнить установку версии от 15/11/2023  10:05 для C:\\PROG\\") +
                                             QLatin1String(c.program) + QStringLiteral("? "));
    EXPECT_EQ(b.caption, QStringLiteral("Файл занят. Перезагрузите программу для возврата версии от 15/11/2023  10:05"));
    EXPECT_EQ(b.colour, QColor(255, 0, 128));
    EXPECT_EQ(readFile(program), current);

    running.kill();
    // kill only sends the signal; the file stays busy until the process has ended.
    running.waitForFinished();
    returnVersion(b);
    EXPECT_EQ(b.caption, QStringLiteral("Восстановлена версия C:\\PROG\\") + QLatin1String(c.program) +
                             QStringLiteral(" от 15/11/2023  10:05"));
    EXPECT_EQ(b.colour, QColor(64, 128, 128));
    EXPECT_EQ(readFile(program), "previous");
  }
}

TEST_F(Service, PageControls) {
  QWidget page;
  ServicePage sp(&page);
  sp.activate();
  auto* choice = page.findChild<ui::OptionGroup*>(QStringLiteral("Optiongroup1"));
  ASSERT_TRUE(choice);
  EXPECT_TRUE(choice->isEnabled());
  auto* save = page.findChild<QWidget*>(QStringLiteral("Cont1"))->findChild<QPushButton*>(QStringLiteral("Command2"));
  EXPECT_EQ(save->toolTip(), QStringLiteral("Создать архивную копию"));
  // One button serves both actions, so its tooltip must follow the choice.
  choice->setValue(2);
  EXPECT_EQ(save->toolTip(), QStringLiteral("Восстановить базу данных"));
  shell::grparol = shell::roles::base();
  // The page takes up the changed role on activation, which must also bring the choice back from 2
  // to 1.
  sp.activate();
  EXPECT_FALSE(choice->isEnabled());
  EXPECT_EQ(choice->value(), 1);
}

}  // namespace
}  // namespace orve::versions::test
