// The transfer component: its settings file, its small rules, FTP against a local server and
// the web download against a local HTTP server, and the settings form through its window.
#include <QLineEdit>
#include <QPushButton>
#include <QProcess>
#include <QTest>

#include "launcher/ftp.h"
#include "launcher/ftp_settings.h"
#include "launcher/tests/fixture.h"
#include "launcher/tests/servers.h"
#include "platform/core/codepage.h"
#include "platform/sign/secret.h"
#include "platform/ui/events.h"

namespace orve::launcher::test {
namespace {

// Drives the transfer component cls_ftp and its settings form against local FTP and HTTP servers
// shared by the whole suite. A test fills the component's fields by hand or from ftp_settings.xml,
// opens the connection where FTP is needed, transfers, and then compares the files on both sides.
// Messages land in the scripted `ui`, so an empty questions() means that the component stayed
// silent. The remote folder is emptied before each test, while the servers keep running.
const char* kSettings = R"(<?xml version="1.0" encoding="UTF-8"?>
<Settings>
  <Sections>
    <Section name="2"><AdressIP>other</AdressIP></Section>
    <Section name="1">
      <AdressIP>127.0.0.1</AdressIP>
      <User>user</User>
      <Password>pass</Password>
      <LocalDirIn>inbox</LocalDirIn>
      <RemoteDirOut>reports</RemoteDirOut>
      <RemoteMaskBodyOut>rep</RemoteMaskBodyOut>
      <Version>7</Version>
    </Section>
  </Sections>
</Settings>
)";

// Adds the servers, a current folder and a private key store to the launcher fixture. What belongs
// to the process and not to the object is set in SetUp and has to be undone in TearDown.
class Transfer : public LauncherTest {
 protected:
  // Starting the servers once is enough for all tests of the suite. Their folder has to exist
  // first, as they work inside it.
  static void SetUpTestSuite() {
    root_ = new orve::test::TempDir;
    servers_ = new Servers(root_->file("srv"));
  }
  static void TearDownTestSuite() {
    // The reverse of the set-up order: the servers stop before the folder they work in is deleted.
    delete servers_;
    delete root_;
  }
  void SetUp() override {
    LauncherTest::SetUp();
    // A failed assertion here keeps the test body from running, so a server that did not start is
    // reported once and not as a row of odd transfer errors.
    ASSERT_TRUE(servers_->up());
    previous_ = QDir::currentPath();
    QDir::setCurrent(prog);
    // The key that protects the saved password is kept in the test's temporary folder, away from
    // the keys of the person running the tests.
    secret::setKeyFolder(tmp.file("keys"));
    secret::setServiceBus(QStringLiteral("none"));  // never the desktop's own keyring
    ftpRoot = servers_->ftpFolder();
    // Files sent or prepared by an earlier test would otherwise turn up in the listings of this
    // one.
    QDir(ftpRoot).removeRecursively();
    QDir().mkpath(ftpRoot);
  }
  void TearDown() override {
    // Key folder, service bus and current folder outlive the fixture object, so they are reset
    // before the base class cleans up.
    secret::setKeyFolder(QString());
    secret::setServiceBus(QString());
    QDir::setCurrent(previous_);
    LauncherTest::TearDown();
  }
  // A component logged in to the local server, its remote folder `out`.
  void connect(cls_ftp& f, const QString& password = "pass") {
    // Only fields are filled and remote folders made; the login itself happens in openinternet().
    // A test may therefore still change the port, the user or a folder after this call.
    f.s_adressip = "127.0.0.1";
    f.s_port = QString::number(servers_->ftpPort);
    f.s_user = "user";
    f.s_password = password;
    // "out" and "in" are seen from the server: getfiles fetches from the remote "out" into the
    // local "in", and putfiles sends from the local "out" to the remote "in".
    f.s_remotedirout = "out";
    f.s_remotedirin = "in";
    QDir().mkpath(ftpRoot + "/out");
    QDir().mkpath(ftpRoot + "/in");
  }
  static void xmllintPasses(const QString& file) {
    QProcess p;
    p.start("xmllint", {"--noout", file});
    // Needs the xmllint tool on the machine: without it the process never starts and the check
    // fails here.
    ASSERT_TRUE(p.waitForFinished(10000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
  }

  static inline orve::test::TempDir* root_ = nullptr;
  static inline Servers* servers_ = nullptr;
  QString previous_, ftpRoot;
};

TEST_F(Transfer, WithoutTheSettingsFileNothingIsReadOrMade) {
  cls_ftp f;
  EXPECT_EQ(f.s_settings_file, prog + "/ftp_settings.xml");
  EXPECT_FALSE(f.load_settings());
  EXPECT_FALSE(f.save_settings());
  // One message comes from loading and one from saving, both with the same text.
  ASSERT_EQ(ui.questions().size(), 2u);
  for (const ui::Shown& s : ui.questions()) {
    EXPECT_EQ(s.text, QStringLiteral("Нет возможности прочитать настройки - нет файла настроек."));
    EXPECT_EQ(s.title, QStringLiteral(" Информация"));
    EXPECT_EQ(s.icon, ui::Icon::Information);
  }
  EXPECT_FALSE(QFile::exists(prog + "/ftp_settings.xml"));
}

TEST_F(Transfer, SectionsAreReadAndSavedWithThePasswordProtected) {
  const QString file = prog + "/ftp_settings.xml";
  writeFile(file, kSettings);
  cls_ftp f;
  // A value left from earlier use shows that loading first empties the fields, and does not only
  // overwrite those the section has.
  f.s_remotemaskextout = "stale";
  ASSERT_TRUE(f.load_settings());
  // Section "1" stands second in the file, so this address shows that a section is found by its
  // name and not by its place.
  EXPECT_EQ(f.s_adressip, "127.0.0.1");
  EXPECT_EQ(f.s_password, "pass");
  EXPECT_EQ(f.s_localdirin, "inbox");
  EXPECT_EQ(f.s_remotemaskextout, "");  // cleared, the section lacks it
  // A mask is the body, an asterisk and the extension, with ".*" standing in for an empty
  // extension.
  EXPECT_EQ(cls_ftp::maskOf(f.s_remotemaskbodyout, f.s_remotemaskextout), "rep*.*");

  f.s_password = "n3w-secret";
  f.s_remotemaskextout = ".zip";
  ASSERT_TRUE(f.save_settings());
  const QByteArray saved = readFile(file);
  // Neither the new password nor the old one may stay readable in the file once it has been saved.
  EXPECT_FALSE(saved.contains("n3w-secret"));
  EXPECT_FALSE(saved.contains("<Password>pass<"));
  EXPECT_FALSE(saved.contains("RemoteMaskExtOut"));  // saving adds no element
  // Elements the component has no field for, and the other sections, must survive a save
  // unchanged.
  EXPECT_TRUE(saved.contains("<Version>7</Version>"));
  EXPECT_TRUE(saved.contains("<AdressIP>other</AdressIP>"));
  xmllintPasses(file);
  // A fresh component has nothing in memory, so the password it returns can only come from the
  // protected form in the file.
  cls_ftp again;
  ASSERT_TRUE(again.load_settings());
  EXPECT_EQ(again.s_password, "n3w-secret");

  // Another section by argument; a file without the section leaves everything empty and is true.
  cls_ftp second;
  ASSERT_TRUE(second.load_settings(false, QString(), "2"));
  EXPECT_EQ(second.s_adressip, "other");
  writeFile(file, "<Settings><Sections><Section name=\"9\"><User>x</User></Section></Sections></Settings>");
  cls_ftp none;
  EXPECT_TRUE(none.load_settings());
  // Walks the component's own table of settings through member pointers, so a setting added to
  // that table is checked here without a change.
  for (const cls_ftp::Setting& s : cls_ftp::settings()) EXPECT_TRUE((none.*s.member).isEmpty()) << s.element;
  EXPECT_TRUE(ui.questions().empty());
}

TEST_F(Transfer, AFileInCodePage1251StaysInIt) {
  const QString file = prog + "/ftp_settings.xml";
  writeFile(file, toCp1251(QStringLiteral("<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<Settings><Sections>"
                                          "<Section name=\"1\"><LocalDirIn>Входящие</LocalDirIn><Password/></Section>"
                                          "</Sections></Settings>\n")));
  cls_ftp f;
  ASSERT_TRUE(f.load_settings());
  EXPECT_EQ(f.s_localdirin, QStringLiteral("Входящие"));
  // Cyrillic letters are needed here: ASCII has the same bytes in both encodings and would prove
  // nothing. If the declaration and the bytes fell out of step, the file would be misread or fail
  // to parse.
  f.s_localdirin = QStringLiteral("Исходящие");
  ASSERT_TRUE(f.save_settings());
  const QByteArray saved = readFile(file);
  EXPECT_TRUE(saved.contains(toCp1251(QStringLiteral("<LocalDirIn>Исходящие</LocalDirIn>"))));
  EXPECT_TRUE(saved.contains("windows-1251"));
  xmllintPasses(file);
}

TEST_F(Transfer, AMalformedSettingsFileIsAnError) {
  // The inner Section is closed by nobody, which makes this a parse error and not merely a missing
  // section, the case that loads as true.
  writeFile(prog + "/ftp_settings.xml", "<Settings><Sections><Section name=\"1\"></Sections>");
  cls_ftp f;
  EXPECT_FALSE(f.load_settings());
  ASSERT_EQ(ui.questions().size(), 1u);
  // Only the frame of the message is compared, as the number and the words between come from the
  // parser.
  EXPECT_TRUE(ui.last().text.startsWith(QStringLiteral("error №: "))) << ui.last().text.toStdString();
  EXPECT_TRUE(ui.last().text.contains(QStringLiteral(" message: ")));
  EXPECT_TRUE(ui.last().text.endsWith(QStringLiteral(" !!!")));
  EXPECT_EQ(ui.last().title, QStringLiteral(" Error !"));
}

TEST_F(Transfer, SmallRules) {
  cls_ftp f;
  // The clock is a replaceable function, so the time prefix can be compared exactly.
  f.clock = [] { return at(2013, 5, 20, 14, 30, 45); };
  // The seconds appear twice: 14:30:45 gives "143045" and then "45" again. Names already sent
  // carry this form, so the length of the prefix matters to whoever reads them.
  EXPECT_EQ(f.get_mask_datetime(), "20130520_14304545_");
  EXPECT_EQ(cls_ftp::maskOf("rep", ".zip"), "rep*.zip");
  EXPECT_EQ(cls_ftp::maskOf("", ""), "*.*");
  const struct {
    QString setting, fallback, folder;
  } cases[] = {
      {"", "in", prog + "/in/"},
      {"", "out", prog + "/out/"},
      {"a\\b", "in", prog + "/a/b/"},
      {admin, "in", admin + "/"},
      {"C:\\ADMFIN\\sub", "in", admin + "/sub/"},
  };
  // An empty setting takes the fallback below the program folder, a relative one is placed there
  // too with its backslashes turned, and an absolute one is kept. The path on drive C: leads to
  // the real administrator folder.
  for (const auto& c : cases) {
    EXPECT_EQ(cls_ftp::localFolder(c.setting, c.fallback), c.folder) << c.setting.toStdString();
    // The folder is also made when it is not there, as "a/b" and "sub" are not before the call.
    EXPECT_TRUE(QFileInfo(c.folder).isDir());
  }
  EXPECT_TRUE(ui.questions().empty());
}

TEST_F(Transfer, FilesAreFetchedByNameOrByMask) {
  cls_ftp f;
  connect(f);
  for (const char* n : {"rep1.zip", "rep2.zip", "other.txt"}) writeFile(ftpRoot + "/out/" + n, QByteArray("remote ") + n);
  // An older local copy under the same name shows below that a fetch overwrites.
  writeFile(prog + "/in/rep1.zip", "old local");
  ASSERT_TRUE(f.openinternet());

  // A single file name goes before the mask: with both mask fields empty the mask would be "*.*"
  // and all three files would come.
  f.s_remotefileout = "other.txt";
  EXPECT_TRUE(f.getfiles());
  EXPECT_EQ(QDir(prog + "/in").entryList(QDir::Files), QStringList({"other.txt", "rep1.zip"}));
  // Removed so that the next listing shows only what the mask brought in.
  QFile::remove(prog + "/in/other.txt");

  f.s_remotefileout.clear();
  // Upper case on purpose: "REP*.zip" has to match "rep1.zip".
  f.s_remotemaskbodyout = "REP";
  f.s_remotemaskextout = ".zip";
  EXPECT_TRUE(f.getfiles());
  EXPECT_EQ(QDir(prog + "/in").entryList(QDir::Files), QStringList({"rep1.zip", "rep2.zip"}));
  EXPECT_EQ(readFile(prog + "/in/rep1.zip"), "remote rep1.zip");

  // The second argument names the local folder, here one that is made below the program folder.
  EXPECT_TRUE(f.get_one_file("rep2.zip", "one"));
  EXPECT_EQ(readFile(prog + "/one/rep2.zip"), "remote rep2.zip");
  EXPECT_TRUE(ui.questions().empty());
  EXPECT_TRUE(f.closeinternet());
}

TEST_F(Transfer, AListedNameLeadingOutIsRefused) {
  cls_ftp f;
  connect(f);
  f.s_remotedirout = "evil";
  writeFile(ftpRoot + "/evil/a.txt", "a");
  writeFile(ftpRoot + "/evil/x", "listed as ../x");
  // The file that "../x" points to really exists on the server, so its absence afterwards is due
  // to the refusal and not to a failed transfer.
  writeFile(ftpRoot + "/x", "outside");
  ASSERT_TRUE(f.openinternet());
  // The bad row is left out and the rest is fetched; it does not make the whole transfer fail.
  EXPECT_TRUE(f.getfiles());
  std::vector<RemoteFile> rows;  // the listing of "evil", where getfiles went
  ASSERT_TRUE(f.list("*", rows));
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].name, "a.txt");
  // This is where "../x", taken from the local folder "in", would have ended up.
  EXPECT_FALSE(QFile::exists(prog + "/x"));
  EXPECT_EQ(QDir(prog + "/in").entryList(QDir::Files), QStringList({"a.txt"}));
  // A name given to get_one_file is taken only as a plain name as well.
  EXPECT_FALSE(f.get_one_file("../x"));
  EXPECT_FALSE(QFile::exists(prog + "/x"));
}

TEST_F(Transfer, FilesAreSentWithThePrefix) {
  cls_ftp f;
  connect(f);
  f.clock = [] { return at(2013, 5, 20, 14, 30, 45); };
  writeFile(prog + "/out/a.txt", "A");
  writeFile(prog + "/out/b.dat", "B");
  ASSERT_TRUE(f.openinternet());
  // Gives the mask "a*.txt", which leaves b.dat out.
  f.s_localmaskbodyout = "a";
  f.s_localmaskextout = ".txt";
  // The argument switches the time prefix on; with false, as below, the file keeps its bare name
  // on the server.
  EXPECT_TRUE(f.putfiles(true));
  EXPECT_EQ(readFile(ftpRoot + "/in/20130520_14304545_a.txt"), "A");
  // The mask fields still say "a*.txt", so b.dat can only be sent because a file name goes before
  // the mask.
  f.s_localfileout = "b.dat";
  EXPECT_TRUE(f.putfiles(false));
  EXPECT_EQ(readFile(ftpRoot + "/in/b.dat"), "B");
  // With the name still set, b.dat would be sent again and the mask that matches nothing would
  // never be tried.
  f.s_localfileout.clear();
  f.s_localmaskbodyout = "zz";
  // Nothing to send counts as false, but no message is shown.
  EXPECT_FALSE(f.putfiles(true));
  EXPECT_TRUE(ui.questions().empty());
}

TEST_F(Transfer, TheNewestFileByItsNameAndTheServerTime) {
  cls_ftp f;
  connect(f);
  writeFile(ftpRoot + "/out/rep20130105.zip", "5");
  writeFile(ftpRoot + "/out/rep20130106.zip", "6");
  writeFile(ftpRoot + "/out/rep20130106a.zip", "6a");
  touch(ftpRoot + "/out/rep20130105.zip", at(2013, 1, 9, 12, 0));  // the latest time, an earlier name
  touch(ftpRoot + "/out/rep20130106.zip", at(2013, 1, 7, 10, 0));
  touch(ftpRoot + "/out/rep20130106a.zip", at(2013, 1, 7, 9, 0));
  f.s_remotemaskbodyout = "rep";
  f.s_remotemaskextout = ".zip";
  ASSERT_TRUE(f.openinternet());
  // The date in the name decides first, so the file of the 5th loses in spite of its later time.
  // Of the two files of the 6th, the server time decides: 10:00 beats 9:00.
  ASSERT_TRUE(f.check_last_file());
  EXPECT_EQ(f.last_file_name, "rep20130106.zip");
  EXPECT_EQ(f.last_file_size, 1);
  EXPECT_EQ(f.last_file_datetime, at(2013, 1, 7, 10, 0));
  // The name without the mask's body and extension is split after eight characters: "20130106"
  // and, for the file with the extra letter, "a".
  EXPECT_EQ(f.last_file_datepart1, "20130106");
  EXPECT_EQ(f.last_file_datepart2, "");

  // Now the file with the letter is the later of the two, and the answer changes with nothing but
  // the server time.
  touch(ftpRoot + "/out/rep20130106a.zip", at(2013, 1, 8, 9, 0));
  ASSERT_TRUE(f.check_last_file());
  EXPECT_EQ(f.last_file_name, "rep20130106a.zip");
  EXPECT_EQ(f.last_file_datepart2, "a");

  f.s_remotedirout = "missing";
  EXPECT_FALSE(f.check_last_file());
  // A failed check must not leave the result of the one before: name and size are emptied and the
  // time falls back to the year 1000.
  EXPECT_EQ(f.last_file_name, "");
  EXPECT_EQ(f.last_file_size, 0);
  EXPECT_EQ(f.last_file_datetime, QDateTime(QDate(1000, 1, 1), QTime(0, 0)));
}

TEST_F(Transfer, AServerThatCannotBeReachedIsNoNetwork) {
  cls_ftp f;
  connect(f);
  f.s_port = "1";  // nothing listens there
  // A refused connection is told as a missing network, in words that differ from those for a
  // rejected login.
  EXPECT_FALSE(f.openinternet());
  ASSERT_EQ(ui.questions().size(), 1u);
  EXPECT_EQ(ui.last().text, QStringLiteral("Нет доступа к сети Интернет!"));
  EXPECT_EQ(ui.last().title, QStringLiteral(" Информация"));
}

TEST_F(Transfer, AServerWithoutMlsdIsListedByList) {
  cls_ftp f;
  connect(f);
  // The test server treats this user as one without MLSD, which forces the component to fall back
  // to LIST.
  f.s_user = "old";
  writeFile(ftpRoot + "/out/rep20130106.zip", "66");
  writeFile(ftpRoot + "/out/rep20130105.zip", "5");
  // Its name carries the latest date, so it would win the check below if folders were not left
  // out.
  QDir().mkpath(ftpRoot + "/out/rep20130107.zip");  // a folder is no file
  // A few days old, so that rep20130105.zip, written just now, is newer by time and the date in
  // the name still has to win.
  touch(ftpRoot + "/out/rep20130106.zip", QDateTime::currentDateTime().addDays(-3));
  f.s_remotemaskbodyout = "rep";
  ASSERT_TRUE(f.openinternet());
  ASSERT_TRUE(f.check_last_file());
  EXPECT_EQ(f.last_file_name, "rep20130106.zip");
  EXPECT_EQ(f.last_file_size, 2);
  EXPECT_TRUE(f.getfiles());
  EXPECT_EQ(QDir(prog + "/in").entryList(QDir::Files), QStringList({"rep20130105.zip", "rep20130106.zip"}));

  // The two forms of LIST lines.
  const QDateTime now(QDate(2013, 3, 1), QTime(12, 0), Qt::UTC);
  const struct {
    const char* line;
    const char* name;
    qint64 size;
    QDateTime when;
  } cases[] = {
      {"-rw-r--r--   1 owner group      1234 Jan 06 12:05 rep 1.zip", "rep 1.zip", 1234, at(2013, 1, 6, 12, 5)},
      {"-rw-r--r--   1 owner group        10 Dec 30 23:59 old.zip", "old.zip", 10, at(2012, 12, 30, 23, 59)},
      {"-rw-r--r--   1 owner group        10 Dec 30  2010 older.zip", "older.zip", 10, at(2010, 12, 30, 0, 0)},
      {"01-06-13  12:05PM                 1234 rep.zip", "rep.zip", 1234, at(2013, 1, 6, 12, 5)},
      {"01-06-2013  00:05                    7 a.txt", "a.txt", 7, at(2013, 1, 6, 0, 5)},
  };
  // On 1 March 2013 "Jan 06 12:05" is past and belongs to 2013, while "Dec 30 23:59" would lie
  // ahead and so belongs to 2012. A line with a year has no time and gets midnight. In the other
  // form 12:05PM is just after noon, and a year may have two or four digits.
  for (const auto& c : cases) {
    const std::optional<RemoteFile> row = listRow(c.line, now);
    ASSERT_TRUE(row) << c.line;
    EXPECT_EQ(row->name, c.name);
    EXPECT_EQ(row->size, c.size);
    EXPECT_EQ(row->modified, c.when) << c.line;
  }
  // A folder gives no row at all, in either form of line.
  EXPECT_FALSE(listRow("drwxr-xr-x   2 owner group      4096 Jan 06 12:05 dir", now));
  EXPECT_FALSE(listRow("01-06-13  12:05PM       <DIR>          dir", now));
}

TEST_F(Transfer, AWrongPasswordIsToldWithoutIt) {
  cls_ftp f;
  connect(f, "wrong-pw");
  EXPECT_FALSE(f.openinternet());
  ASSERT_EQ(ui.questions().size(), 1u);
  // The message begins with the time of day, so it is matched by a pattern and not compared as a
  // whole.
  EXPECT_TRUE(QRegularExpression("^\\d\\d:\\d\\d:\\d\\d - неудачная попытка соединения!$").match(ui.last().text).hasMatch())
      << ui.last().text.toStdString();
  EXPECT_EQ(ui.last().title, QStringLiteral(" Ошибка"));
  // Without a connection a transfer returns false, and any message it adds goes through the
  // password check below.
  EXPECT_FALSE(f.getfiles());
  for (const ui::Shown& s : ui.shown()) EXPECT_FALSE(s.text.contains("wrong-pw"));
}

TEST_F(Transfer, WebDownload) {
  const QString web = servers_->httpFolder();
  writeFile(web + "/file.bin", "payload");
  cls_ftp f;
  struct Case {
    QString address, folder, name;
    bool result;
    QString text, title;
  };
  // Rows with an empty text check the title alone, since their wording is not fixed here. The last
  // two rows differ in the target: first the default folder and the name from the address, then a
  // given folder and name.
  const Case cases[] = {
      {"", "", "", false, "Что собственно качаем ?", " Сообщение"},
      {servers_->http("dir/"), "", "", false, "Не удалось распознать имя файла !", " Сообщение"},
      {servers_->http("absent.bin"), "", "", false, "Файл принять не удалось !\nПроверте соединение с Интернет !", " Ошибка"},
      {"http://192.0.2.1/file.bin", "", "", false, "", " Сообщение"},
      {"ftp://127.0.0.1/file.bin", "", "", false, "", " Сообщение"},
      {servers_->http("file.bin"), "", "", true, "", ""},
      {servers_->http("file.bin"), admin, "saved.bin", true, "", ""},
  };
  for (const Case& c : cases) {
    // Messages are counted for each row, so those of the row before have to go.
    ui.clear();
    EXPECT_EQ(f.get_file_on_http(c.address, c.folder, c.name), c.result) << c.address.toStdString();
    // A download that worked shows nothing; a failed one shows exactly one message.
    if (c.result) {
      EXPECT_TRUE(ui.questions().empty());
      continue;
    }
    ASSERT_EQ(ui.questions().size(), 1u) << c.address.toStdString();
    if (!c.text.isEmpty()) {
      EXPECT_EQ(ui.last().text, c.text);
    }
    EXPECT_EQ(ui.last().title, c.title);
  }
  EXPECT_EQ(readFile(prog + "/in/file.bin"), "payload");
  EXPECT_EQ(readFile(admin + "/saved.bin"), "payload");
  // A failed download must not leave an empty file or an error page under the expected name.
  EXPECT_FALSE(QFile::exists(prog + "/in/absent.bin"));
}

TEST_F(Transfer, ALongDownloadShowsProgressAndCanBeCancelled) {
  writeFile(servers_->httpFolder() + "/big.bin", QByteArray(300000, 'x'));
  cls_ftp f;
  // Progress normally waits for a while before it appears. The short delay lets it show during
  // this download, which the server's "slow" path stretches.
  f.progressAfterMs = 200;
  ui.cancelProgressAtStep(2);
  EXPECT_FALSE(f.get_file_on_http(servers_->http("slow/big.bin"), admin));
  // What had arrived by the time of the cancel must not stay behind as if it were the whole file.
  EXPECT_FALSE(QFile::exists(admin + "/big.bin"));
  bool progress = false;
  for (const ui::Shown& s : ui.shown()) progress |= s.kind == ui::Shown::ProgressStart && s.cancellable;
  EXPECT_TRUE(progress);
  // A cancel is the user's own wish, so no failure is reported for it.
  EXPECT_TRUE(ui.questions().empty());
  QDir(admin).removeRecursively();
}

TEST_F(Transfer, TheSettingsFormThroughItsKeys) {
  ui::installKeyDispatcher();
  const QString file = prog + "/ftp_settings.xml";
  writeFile(file, kSettings);
  cls_ftp f;
  {
    // The inner block destroys this form before the file is read back and the next form is opened.
    frm_settings form(f, 300, 400);
    ui::showActive(form);
    EXPECT_EQ(form.windowTitle(), QStringLiteral(" Настройки"));
    auto* password = form.findChild<QLineEdit*>("Password");
    ASSERT_TRUE(password);
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    EXPECT_EQ(password->text(), "pass");
    auto* user = form.findChild<QLineEdit*>("User");
    user->setFocus();
    // The blanks around the name are there to be trimmed: "boss" is read back below.
    user->setText("  boss  ");
    ui::pressKey(user, Qt::Key_N, Qt::ControlModifier);  // does nothing
    // Still not released after Ctrl+N, so the form is open for the save that follows.
    EXPECT_FALSE(form.released());
    ui::pressKey(user, Qt::Key_S, Qt::ControlModifier);
    EXPECT_TRUE(form.saved());
    // Saving closes the form as well; no second key is needed.
    EXPECT_FALSE(form.isVisible());
  }
  cls_ftp again;
  ASSERT_TRUE(again.load_settings());
  EXPECT_EQ(again.s_user, "boss");
  EXPECT_EQ(again.s_password, "pass");
  {
    frm_settings form(again, 10, 10);
    ui::showActive(form);
    auto* user = form.findChild<QLineEdit*>("User");
    user->setText("nobody");
    ui::pressKey(user, Qt::Key_Escape);
    // released() marks leaving without a save. The edit stays in the form, and the file is checked
    // for it below.
    EXPECT_TRUE(form.released());
    EXPECT_FALSE(form.saved());
  }
  EXPECT_FALSE(readFile(file).contains("nobody"));

  // The pickers: a folder replaces its field; a file of the out-folder is kept by its name,
  // another by its full path, and a name that is no file is refused.
  writeFile(prog + "/out/a.txt", "A");
  writeFile(admin + "/b.txt", "B");
  {
    frm_settings form(again, 10, 10);
    ui::showActive(form);
    ui.clear();
    // The replies are used up in this order, one for each pick below: the folder, a file of the
    // out-folder, a file elsewhere and a path where no file exists.
    ui.reply(prog + "/inbox2").reply(prog + "/out/a.txt").reply(admin + "/b.txt").reply(prog + "/none.txt");
    auto pick = [&](const char* button) {
      auto* b = form.findChild<QPushButton*>(button);
      QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
    };
    auto* fileOut = form.findChild<QLineEdit*>("LocalFileOut");
    pick("Cmddirin");
    EXPECT_EQ(form.findChild<QLineEdit*>("LocalDirIn")->text(), prog + "/inbox2");
    EXPECT_EQ(ui.shown().back().title, QStringLiteral(" Выбор папки:"));
    EXPECT_EQ(ui.shown().back().dialogTexts.fileLabel, QStringLiteral("Путь к In-директории:"));
    pick("Cmdfileout");
    EXPECT_EQ(fileOut->text(), "a.txt");
    EXPECT_EQ(ui.shown().back().title, QStringLiteral(" Выбор Файла"));
    EXPECT_EQ(ui.shown().back().dialogTexts.accept, QStringLiteral("Выбрать"));
    pick("Cmdfileout");
    EXPECT_EQ(fileOut->text(), admin + "/b.txt");
    pick("Cmdfileout");
    // The refused choice leaves the field as the pick before had set it.
    EXPECT_EQ(fileOut->text(), admin + "/b.txt");
    ASSERT_EQ(ui.questions().size(), 1u);
    EXPECT_EQ(ui.last().text, QStringLiteral("Файл не выбран !!!"));
    EXPECT_EQ(ui.last().title, QStringLiteral(" Ошибка"));
  }

  // Placement: 70 above and 90 left, never below 0, kept inside the main window.
  const QSize size(300, 200);
  const QRect main(0, 0, 800, 600);
  // The first number is the vertical one: 300 - 70 gives y = 230, and 400 - 90 gives x = 310.
  EXPECT_EQ(settingsPlace(300, 400, size, main), QPoint(310, 230));
  EXPECT_EQ(settingsPlace(10, 10, size, main), QPoint(0, 0));
  // x would be 610, and 610 + 300 passes the right edge at 800, so it is held at 493, which leaves
  // 7 pixels.
  EXPECT_EQ(settingsPlace(200, 700, size, main), QPoint(493, 130));
  // y would be 530, and 530 + 200 passes the lower edge at 600, so it is held at 374, which leaves
  // 26 pixels.
  EXPECT_EQ(settingsPlace(600, 100, size, main), QPoint(10, 374));
}

}  // namespace
}  // namespace orve::launcher::test
