// The update check and download: the description and its decision, the start form's toggle,
// busy label and "Загрузить" against a local update site, and the installation of a downloaded
// archive with its signed manifest.
#include <QCryptographicHash>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QProcess>
#include <QTest>

#include "launcher/startform.h"
#include "launcher/tests/fixture.h"
#include "launcher/tests/servers.h"
#include "launcher/update.h"
#include "maintenance/zip/cls_zip.h"
#include "platform/ui/events.h"

namespace orve::launcher::test {
namespace {

using namespace update;

// Builds the site's description. One arg() call fills in all the values, so a percent sign inside
// a value is not taken for a placeholder. The Other section names the same program with a date in
// 2099 and would win if the parser ignored section names; the second Description shows that the
// first one is kept.
QByteArray description(const QString& date, const QString& time, const QString& size = "12345678",
                       const QString& extra = QString()) {
  return QStringLiteral(R"(<?xml version="1.0" encoding="UTF-8"?>
<Settings><Sections>
  <Section name="Other"><Files><File name="orvefin.exe"><Date>01/01/2099</Date><Time>00:00:00</Time></File></Files></Section>
  <Section name="Kelvarin">
    <Files>
      <File name="orvefin.exe"><Date>%1</Date><Time>%2</Time><Version>8.1</Version></File>
      <File name="Orvefin8.zip"><Size>%3</Size></File>
      %4
    </Files>
    <Description>Исправлены отчёты</Description>
    <Description>второе</Description>
  </Section>
</Sections></Settings>
)")
      .arg(date, time, size, extra)
      .toUtf8();
}

// One entry of a test archive.
struct Entry {
  QString name;
  QByteArray bytes;
  QDateTime when;
  quint32 mode = 0;  // Unix mode bits of the entry (0: none)
};

// A state of the checking that some tests break.
struct Signing {
  // When false, the signature is made over the text "x": well formed and by the right key, yet not
  // matching the manifest.
  bool manifestSigned = true;
  // These entries stay in the archive; just their manifest lines are dropped.
  QStringList leftOut;        // names missing from the manifest
  QStringList wrongHash;      // names with another hash there
  QStringList unsignedPrograms;  // programs without their own signature
  // The manifest's signature raw (64 bytes) rather than base64, padded until its last byte is
  // this one (-1: as it comes).
  bool rawSignature = false;
  int lastByte = -1;
};

// Runs the form and versunzip() against one local server shared by the suite, while the site's
// folder, the settings and the form's hooks are set afresh for each test. A test fills the site
// before it clicks, since the handlers do their whole work inside the click.
class Update : public LauncherTest {
 protected:
  static void SetUpTestSuite() {
    root_ = new orve::test::TempDir;
    servers_ = new Servers(root_->file("srv"));
  }
  static void TearDownTestSuite() {
    // The server goes first, as its folder lies inside the temporary directory deleted next.
    delete servers_;
    delete root_;
  }
  void SetUp() override {
    LauncherTest::SetUp();
    ASSERT_TRUE(servers_->up());
    web = servers_->httpFolder();
    // Empties the site, so that neither a description nor an archive of an earlier test can be
    // fetched.
    QDir(web).removeRecursively();
    QDir().mkpath(web);
    site(servers_->http());
    previous_ = QDir::currentPath();
    // load() sets the working directory to the start folder, so the old one is kept in previous_
    // and restored in TearDown().
    QDir::setCurrent(prog);
    ui::installKeyDispatcher();
    plugIn();
  }
  void TearDown() override {
    // The hooks belong to the class and not to one form, so they would outlive the test if they
    // were not reset.
    start::updateCheck() = nullptr;
    start::updateLoad() = nullptr;
    QDir::setCurrent(previous_);
    LauncherTest::TearDown();
  }
  void site(const QString& address) {
    // The public key goes in with the address, because archive() signs with the private half of
    // the same pair.
    writeFile(prog + "/orvefin.ini", "[update]\npublickey = " + keys.publicKey + "\nsite = " + address.toUtf8() + "\n");
    setEnvironment(folders);
  }
  // What the site gives for name=1 and name=4.
  void serve(const QByteArray& descriptionXml, const QString& archive = QString()) {
    // The names name=1 and name=4 carry the numbers that check() and load() give to endpoint();
    // the file under each holds the name of the file to hand out.
    writeFile(web + "/update_ver.xml", descriptionXml);
    writeFile(web + "/name=1", "update_ver.xml");
    if (!archive.isEmpty()) {
      // QFile::copy() does not overwrite, so this relies on SetUp() having emptied the folder.
      QFile::copy(archive, web + "/Orvefin8.zip");
      writeFile(web + "/name=4", "Orvefin8.zip");
    }
  }
  // Narrower than programFile(), which also knows bat, cmd, com and sh: an entry of such a kind
  // without an execute bit gets no signature here and would be refused on installation.
  static bool programName(const Entry& e) { return e.name.endsWith(".exe") || (e.mode & 0111); }
  // An update archive with its manifest and the programs' signatures.
  void archive(const QString& file, const std::vector<Entry>& entries, const Signing& s = {}) {
    // The signatures join the list before the manifest is built, because versunzip() installs a
    // program only if its .sig entry has a listed hash as well.
    std::vector<Entry> all = entries;
    for (const Entry& e : entries)
      if (programName(e) && !s.unsignedPrograms.contains(e.name))
        all.push_back({e.name + ".sig", sign::signData(e.bytes, keys.privateKey), e.when});
    QByteArray manifest;
    for (const Entry& e : all) {
      if (s.leftOut.contains(e.name)) continue;
      // The line then carries the hash of other bytes: the name is listed, but the unpacked file
      // does not match it.
      QByteArray bytes = s.wrongHash.contains(e.name) ? QByteArray("other") : e.bytes;
      // Two spaces separate hash and name; checkedManifest() cuts at the first space and trims the
      // rest.
      manifest += QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex() + "  " + e.name.toUtf8() + "\n";
    }
    const QDateTime now = at(2013, 5, 20, 10, 0);
    QByteArray signature = sign::signData(s.manifestSigned ? manifest : QByteArray("x"), keys.privateKey);
    if (s.rawSignature) {
      // A line of the manifest no entry has (its hash ignored) varies the signature.
      const QByteArray listed = manifest;
      // A new pad changes the signed text and with it the signature. With lastByte at -1 the first
      // try, pad 0, is taken; with 0x0A the loop goes on until the last byte is a line feed.
      // Manifest and signature are set in the same pass, so they belong together when the loop
      // ends.
      for (int pad = 0;; ++pad) {
        manifest = listed + QByteArray::number(pad) + "  unlisted-pad\n";
        signature = QByteArray::fromBase64(sign::signData(manifest, keys.privateKey));
        if (s.lastByte < 0 || static_cast<uint8_t>(signature.back()) == s.lastByte) break;
      }
    }
    // Added after the hashing, so the manifest and its signature have no lines of their own.
    all.push_back({"manifest.txt", manifest, now});
    all.push_back({"manifest.txt.sig", signature, now});
    const QString staging = tmp.file("staging");
    zip::cls_zip z;
    QDir().mkpath(QFileInfo(file).absolutePath());
    ASSERT_TRUE(z.zipopen(file, true));
    for (const Entry& e : all) {
      // A hash of the name serves as the file name, so entries such as ../evil.txt or
      // Forms/GLKND1.FRX do not shape the staging path.
      const QString source = staging + "/" + QString::number(qHash(e.name));
      writeFile(source, e.bytes);
      // The Unix mode sits in the upper 16 bits of the attributes, where checkedManifest() looks
      // for it: 0755 shifted up, read back with >> 16 and masked with 0111 is non-zero.
      ASSERT_TRUE(z.addEntry(e.name, source, {e.when, zip::kAttrArchive | (e.mode << 16)}));
    }
    ASSERT_TRUE(z.zipclose());
    QDir(staging).removeRecursively();
  }
  // The form has to be visible, because Busy leaves the label and "Далее" alone on a hidden one.
  std::unique_ptr<start> open() {
    auto f = std::make_unique<start>(prog);
    ui::showActive(*f);
    return f;
  }
  static void click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center()); }

  static inline orve::test::TempDir* root_ = nullptr;
  static inline Servers* servers_ = nullptr;
  QString web, previous_;
};

TEST_F(Update, TheDescriptionDecides) {
  const QString desc = admin + "/update_ver.xml";
  const QString ref = admin + "/orvefin.exe";
  struct Case {
    const char* what;
    QString time;
    std::optional<QDateTime> reference;  // nullopt: no reference file
    bool available;
  };
  const QDateTime announced = at(2013, 5, 20, 14, 30, 45);
  // With a reference file the gap must exceed 60 s: 14:29:45 against 14:30:45 is exactly 60 and
  // gives false, 14:29:44 is 61 and gives true. Without one the gap runs from midnight of the
  // announced day, so 00:01:00 gives 60 and 00:01:01 gives 61.
  const Case cases[] = {
      {"60 s older", "14:30:45", announced.addSecs(-60), false},
      {"61 s older", "14:30:45", announced.addSecs(-61), true},
      {"a later date", "14:30:45", at(2013, 5, 21, 1, 0), false},
      {"the same moment", "14:30:45", announced, false},
      {"missing, 00:01:00", "00:01:00", std::nullopt, false},
      {"missing, 00:01:01", "00:01:01", std::nullopt, true},
  };
  for (const Case& c : cases) {
    // Removed first, so that a case with nullopt really finds no reference file.
    QFile::remove(ref);
    if (c.reference) {
      writeFile(ref, "old");
      touch(ref, *c.reference);
    }
    writeFile(desc, description("20/05/2013", c.time));
    const std::optional<Announced> a = parse_xml_file(desc, ref);
    ASSERT_TRUE(a) << c.what;
    EXPECT_EQ(a->available, c.available) << c.what;
    // The parser accepts a size made of digits alone, so -1 can only mean that none was read.
    EXPECT_EQ(a->m_size2.value_or(-1), 12345678) << c.what;
  }
  writeFile(desc, description("20/05/2013", "14:30:45"));
  const Announced a = *parse_xml_file(desc, ref);
  // The size is grouped in threes from the right, and "второе" is absent because the first
  // Description counts.
  EXPECT_EQ(noticeText(a), QStringLiteral("Доступно обновление от 20/05/2013  14:30:45\nРазмер архива Orvefin8.zip  12 345 678"
                                          " байт.\nИсправлены отчёты\n"));

  // Of two File elements of one name the last counts.
  writeFile(desc, description("20/05/2013", "14:30:45", "5",
                              "<File name=\"orvefin.exe\"><Date>21/05/2013</Date><Time>09:00:00</Time></File>"));
  // The added element follows the regular one in the same Files list, so its date replaces
  // 20/05/2013.
  EXPECT_EQ(parse_xml_file(desc, ref)->m_date1, "21/05/2013");

  // Description is closed by the wrong tag, so parsing fails as a whole: one message and no
  // half-read result.
  writeFile(desc, "<Settings><Sections><Section name=\"Kelvarin\"><Description>x</Section>");
  EXPECT_FALSE(parse_xml_file(desc, ref));
  ASSERT_EQ(ui.questions().size(), 1u);
  EXPECT_TRUE(ui.last().text.startsWith(QStringLiteral("error №: ")));
  EXPECT_EQ(ui.last().title, QStringLiteral(" Error !"));
}

// Records the form's busy label and "Далее" whenever a progress window opens.
class Watching : public ui::ScriptedInteraction {
 public:
  // Qt clears this pointer when the form is destroyed, so a later progress window does not reach a
  // dead form.
  QPointer<start> form;
  QStringList labels;
  std::vector<bool> nextEnabled;
  // A click returns after the check has ended and Busy has undone its changes, so the state in
  // between has to be caught from inside the step. The call then goes on to the base class, which
  // keeps the scripted behaviour.
  std::unique_ptr<ui::Progress> progress(const QString& title, const QString& text, int maximum, bool cancellable) override {
    if (form) {
      auto* label = form->control<QLabel>("Labelbusy");
      // A hidden label is recorded as an empty string, so text left in it does not pass for a busy
      // message.
      labels << (label->isVisible() ? label->text() : QString());
      nextEnabled.push_back(form->control<QPushButton>("Command1")->isEnabled());
    }
    return ScriptedInteraction::progress(title, text, maximum, cancellable);
  }
};

TEST_F(Update, TheToggleChecksAndAnnounces) {
  Watching watch;
  // Takes the place of the fixture's ui for this test, so the messages are read from watch.
  ui::ScopedInteraction scope2(watch);
  record({{"ptadm", "C:\\ADMFIN\\"}});
  serve(description("20/05/2013", "14:30:45"));
  site(servers_->http("slow/"));  // the description takes about three seconds
  auto f = open();
  watch.form = f.get();
  click(f->control<QPushButton>("Cmdtoggle"));
  ASSERT_FALSE(watch.labels.isEmpty());
  EXPECT_EQ(watch.labels.front(), QString::fromUtf8(kChecking));
  EXPECT_FALSE(watch.nextEnabled.front());
  EXPECT_TRUE(watch.questions().empty());
  // Busy was destroyed at the end of check(), which hid the label and enabled "Далее" again.
  EXPECT_FALSE(f->control<QLabel>("Labelbusy")->isVisible());
  EXPECT_TRUE(f->control<QPushButton>("Command1")->isEnabled());
  auto* notice = f->control<QPlainTextEdit>("Edit1");
  EXPECT_TRUE(notice->isVisible());
  EXPECT_TRUE(notice->toPlainText().startsWith(QStringLiteral("Доступно обновление от 20/05/2013  14:30:45\n")));
  EXPECT_EQ(f->height(), 500);
  auto* load = f->control<QPushButton>("Cmdload");
  EXPECT_TRUE(load->font().bold());
  EXPECT_TRUE(load->styleSheet().contains("#8b0000"));
  EXPECT_TRUE(QFile::exists(admin + "/update_ver.xml"));
}

TEST_F(Update, ASizeOtherThanDeclaredUnpacksNothing) {
  record({{"ptadm", "C:\\ADMFIN\\"}});
  writeFile(prog + "/dl/Orvefin8.zip", QByteArray(1000, 'z'));
  // The declared 1 234 567 lies above the 1000 bytes served, so the limit does not cut the
  // download off and the difference shows when load() compares the sizes.
  serve(description("20/05/2013", "14:30:45", "1234567"), prog + "/dl/Orvefin8.zip");
  auto f = open();
  click(f->control<QPushButton>("Cmdload"));  // no check yet: it runs first
  EXPECT_TRUE(QFile::exists(admin + "/update_ver.xml"));
  ASSERT_EQ(ui.questions().size(), 1u);
  EXPECT_EQ(ui.last().text, QStringLiteral("Размер Orvefin8.zip после сохранения   1 000\n"
                                           "не совпадает с заявленным размером  1 234 567\n"));
  EXPECT_EQ(ui.last().title, QStringLiteral("Внимание!   ") + admin + "/");
  // The archive stays where it was saved; the unpacking is what is left out, hence no OrveNew.
  EXPECT_TRUE(QFile::exists(admin + "/Orvefin8.zip"));
  EXPECT_FALSE(QFileInfo::exists(admin + "/OrveNew"));
  // load() takes the button's mark off at its end even though nothing was installed.
  EXPECT_FALSE(f->control<QPushButton>("Cmdload")->font().bold());
}

// A site serving more than the archive declares is stopped at the declared size: the rest never
// reaches the disk, and the user is told why.
TEST_F(Update, ADownloadIsStoppedAtItsDeclaredSize) {
  record({{"ptadm", "C:\\ADMFIN\\"}});
  // 3 MiB against a declared 1000 bytes, which load() hands to cls_ftp as maxBytes.
  writeFile(prog + "/dl/Orvefin8.zip", QByteArray(3 << 20, 'z'));
  serve(description("20/05/2013", "14:30:45", "1000"), prog + "/dl/Orvefin8.zip");
  auto f = open();
  click(f->control<QPushButton>("Cmdload"));
  ASSERT_FALSE(ui.questions().empty());
  EXPECT_EQ(ui.last().text, QStringLiteral("Файл Orvefin8.zip больше допустимого размера 1000 байт: прием остановлен."));
  EXPECT_FALSE(QFile::exists(admin + "/Orvefin8.zip"));
  EXPECT_FALSE(QFileInfo::exists(admin + "/OrveNew"));
}

TEST_F(Update, ADownloadInstallsTheNewProgram) {
  record({{"ptadm", "C:\\ADMFIN\\"}});
  // Older than the archive's entry; a program as new as the entry would be skipped.
  program(prog + "/orvefin.exe", "old", at(2013, 1, 1, 9, 0));
  archive(prog + "/dl/Orvefin8.zip", {{"orvefin.exe", "new program", at(2013, 5, 20, 14, 30)},
                                     {"Forms/GLKND1.FRX", "form", at(2013, 5, 20, 14, 0)}});
  // The declared size is the archive's real one, as a different value would end in the size
  // message before unpacking.
  serve(description("20/05/2013", "14:30:45", QString::number(QFileInfo(prog + "/dl/Orvefin8.zip").size())),
        prog + "/dl/Orvefin8.zip");
  auto f = open();
  click(f->control<QPushButton>("Cmdtoggle"));
  click(f->control<QPushButton>("Cmdload"));
  EXPECT_EQ(readFile(prog + "/orvefin.exe"), "new program");
  // The administrator folder is not the start folder, so versunzip() puts a second copy there,
  // together with the signature.
  EXPECT_EQ(readFile(admin + "/orvefin.exe"), "new program");
  EXPECT_TRUE(QFile::exists(admin + "/orvefin.exe.sig"));
  EXPECT_EQ(readFile(prog + "/Forms/GLKND1.FRX"), "form");
  EXPECT_EQ(QFileInfo(prog + "/orvefin.exe").lastModified(), at(2013, 5, 20, 14, 30));
  ASSERT_FALSE(ui.shown().empty());
  EXPECT_EQ(ui.last().kind, ui::Shown::Wait);
  EXPECT_EQ(ui.last().text, QStringLiteral("Выполнена установка версии от  20/05/2013  14:30"));
  EXPECT_FALSE(ui.last().nowait);
  auto* version = f->control<QPushButton>("Cmdvers");
  EXPECT_EQ(version->text(), QStringLiteral("Версия 13.5 от 20/05/2013  14:30"));
  // The colour is set when the button's text differs from the one before the installation.
  EXPECT_TRUE(version->styleSheet().contains("background"));
  EXPECT_EQ(QDir::currentPath(), prog);
}

// A program whose entry carries the execute bit is installed runnable, into the start folder
// and the administrator folder; the manifest's raw signature ends with a line feed and checks.
TEST_F(Update, AProgramEntryWithItsExecuteBitInstallsARunnableProgramAndARawSignatureChecks) {
  record({{"ptadm", "C:\\ADMFIN\\"}});
  program(prog + "/orvefin.exe", "old", at(2013, 1, 1, 9, 0));
  Signing s;
  s.rawSignature = true;
  // A line feed is white space: trimming the signature as text would cut it to 63 bytes and the
  // check would fail.
  s.lastByte = 0x0A;
  archive(prog + "/dl/Orvefin8.zip", {{"orvefin.exe", "#!/bin/sh\nexit 7\n", at(2013, 5, 20, 14, 30), 0755},
                                     {"Forms/GLKND1.FRX", "form", at(2013, 5, 20, 14, 0), 0644}},
          s);
  {
    // Confirms that the archive really holds the raw form before the installation is judged by it.
    // The block closes the reader before the archive is served.
    zip::ZipReader z(prog + "/dl/Orvefin8.zip");
    const QByteArray sig = z.read("manifest.txt.sig");
    ASSERT_EQ(sig.size(), 64);
    ASSERT_EQ(sig.back(), '\n');
  }
  serve(description("20/05/2013", "14:30:45", QString::number(QFileInfo(prog + "/dl/Orvefin8.zip").size())),
        prog + "/dl/Orvefin8.zip");
  auto f = open();
  click(f->control<QPushButton>("Cmdtoggle"));
  click(f->control<QPushButton>("Cmdload"));
  // Exit code 7 comes from the script itself, so it shows that both installed copies run.
  for (const QString& installed : {prog + "/orvefin.exe", admin + "/orvefin.exe"}) {
    SCOPED_TRACE(installed.toStdString());
    EXPECT_TRUE(QFileInfo(installed).isExecutable());
    EXPECT_EQ(QProcess::execute(installed, {}), 7);
  }
  // Mode 0644 has no execute bit, so this entry does not count as a program and needs no signature
  // of its own.
  EXPECT_FALSE(QFileInfo(prog + "/Forms/GLKND1.FRX").isExecutable());
  EXPECT_EQ(ui.last().text, QStringLiteral("Выполнена установка версии от  20/05/2013  14:30"));
}

TEST_F(Update, TheLaterProgramEntryIsInstalled) {
  // Hides the form class of the same name within this test.
  const QString start = prog;
  program(start + "/orvefin.exe", "installed", at(2013, 5, 1, 12, 0));
  writeFile(start + "/same.txt", "same");
  touch(start + "/same.txt", at(2013, 5, 20, 3, 0, 10));
  // 04:30 beats 00:30 of the same day, which as the archive key's text would sort after it.
  archive(admin + "/Orvefin8.zip", {{"orvefin.exe", "early", at(2013, 5, 20, 0, 30)}, {"a.txt", "A-early", at(2013, 5, 20, 0, 30)}});
  archive(admin + "/orvefin8_2.zip", {{"orvefin.exe", "later", at(2013, 5, 20, 4, 30)},
                                      {"a.txt", "A", at(2013, 5, 20, 3, 0, 20)},
                                      {"same.txt", "new same", at(2013, 5, 20, 3, 0, 10)}});
  const Installed r = versunzip(admin, start);
  EXPECT_TRUE(r.checked);
  EXPECT_EQ(r.copied, 2);  // orvefin.exe with its signature, a.txt
  EXPECT_TRUE(sign::verifyFile(start + "/orvefin.exe", start + "/orvefin.exe.sig", keys.publicKey));
  EXPECT_TRUE(r.failed.isEmpty());
  EXPECT_EQ(readFile(admin + "/OrveNew/orvefin.exe"), "later");
  EXPECT_EQ(QFileInfo(admin + "/OrveNew/a.txt").lastModified(), at(2013, 5, 20, 3, 0, 20));
  EXPECT_EQ(readFile(start + "/orvefin.exe"), "later");
  EXPECT_EQ(readFile(admin + "/a.txt"), "A");
  EXPECT_EQ(readFile(start + "/same.txt"), "same");  // as new as the unpacked one
  // An entry is judged by the start folder's file alone: skipped there, it does not reach the
  // administrator folder either.
  EXPECT_FALSE(QFile::exists(admin + "/same.txt"));
  EXPECT_TRUE(ui.questions().empty());

  // Nothing newer now: every candidate goes.
  const Installed again = versunzip(admin, start);
  // The first run left both archives in place because it copied something; a run that copies
  // nothing removes them.
  EXPECT_EQ(again.copied, 0);
  EXPECT_FALSE(QFile::exists(admin + "/Orvefin8.zip"));
  EXPECT_FALSE(QFile::exists(admin + "/orvefin8_2.zip"));
}

TEST_F(Update, ArchivesThatInstallNothing) {
  struct Case {
    const char* what;
    std::vector<Entry> entries;
    Signing signing;
    // The archive stays when versunzip() returns early over the signature or the unpacking, and
    // goes when no program entry is found or no file gets copied.
    bool candidatesStay;
    QString message;  // the start of the message shown ("" none)
    QStringList failed;
  };
  const QDateTime t = at(2013, 5, 20, 12, 0);
  // In the fourth case a.txt has no manifest line while b.txt and orvefin.exe carry the hash of
  // "other"; the failures are listed in the archive's order, not in that of the Signing lists. In
  // the last one tools/run has no program extension and counts as a program through its mode 0755.
  const std::vector<Case> cases = {
      {"no program entry", {{"readme.txt", "r", t}}, {}, false, "", {}},
      {"an entry climbing out", {{"orvefin.exe", "p", t}, {"../evil.txt", "e", t}}, {}, true, "Файл ", {}},
      {"the manifest unsigned", {{"orvefin.exe", "p", t}, {"a.txt", "a", t}}, {false, {}, {}, {}}, true,
       "Подпись архива Orvefin8.zip не подтверждена.", {}},
      {"files outside the manifest or changed", {{"orvefin.exe", "p", t}, {"a.txt", "a", t}, {"b.txt", "b", t}},
       {true, {"a.txt"}, {"b.txt", "orvefin.exe"}, {}}, false, "Не скопированы файлы: ", {"orvefin.exe", "a.txt", "b.txt"}},
      {"a script without its signature", {{"orvefin.exe", "p", t}, {"tools/run", "#!/bin/sh\n", t, 0755}},
       {true, {}, {}, {"orvefin.exe", "tools/run"}}, false, "Подпись файла orvefin.exe не подтверждена.", {"orvefin.exe", "tools/run"}},
  };
  for (const Case& c : cases) {
    // Clears the start folder, so that no entry is skipped because an equally new file is already
    // there.
    QDir(prog).removeRecursively();
    QDir().mkpath(admin);
    archive(admin + "/Orvefin8.zip", c.entries, c.signing);
    ui.clear();
    const Installed r = versunzip(admin, prog);
    EXPECT_EQ(r.copied, 0) << c.what;
    EXPECT_EQ(r.failed, c.failed) << c.what;
    EXPECT_FALSE(QFile::exists(prog + "/orvefin.exe")) << c.what;
    EXPECT_FALSE(QFile::exists(prog + "/a.txt")) << c.what;
    EXPECT_FALSE(QFile::exists(prog + "/tools/run")) << c.what;
    EXPECT_FALSE(QFile::exists(tmp.file("evil.txt"))) << c.what;
    EXPECT_EQ(QFile::exists(admin + "/Orvefin8.zip"), c.candidatesStay) << c.what;
    if (c.message.isEmpty()) {
      EXPECT_TRUE(ui.questions().empty()) << c.what;
    } else {
      ASSERT_FALSE(ui.questions().empty()) << c.what;
      // The first message is compared, since the script case reports the signature before the list
      // of files not copied.
      EXPECT_TRUE(ui.questions().front().text.startsWith(c.message)) << c.what << " " << ui.questions().front().text.toStdString();
    }
  }
}

TEST_F(Update, AFailedCopyIsNamed) {
  archive(admin + "/Orvefin8.zip", {{"orvefin.exe", "p", at(2013, 5, 20, 12, 0)}, {"a.txt", "a", at(2013, 5, 20, 12, 0)}});
  QDir().mkpath(prog + "/a.txt/busy");  // a folder where the file should go
  // Set back to 2001 because a target as new as the entry would be skipped, and the copy would not
  // even be tried.
  touch(prog + "/a.txt", at(2001, 1, 1, 0, 0));
  const Installed r = versunzip(admin, prog);
  EXPECT_EQ(r.failed, QStringList({"a.txt"}));
  // One failed entry does not stop the others.
  EXPECT_EQ(readFile(prog + "/orvefin.exe"), "p");
  ASSERT_EQ(ui.questions().size(), 1u);
  EXPECT_EQ(ui.last().text, QStringLiteral("Не скопированы файлы: a.txt"));
  EXPECT_EQ(ui.last().title, QStringLiteral("Внимание!"));
}

TEST_F(Update, APlainHttpSiteElsewhereIsRefused) {
  record({{"ptadm", "C:\\ADMFIN\\"}});
  // check() itself looks just for an empty address, so the refusal has to come from the download,
  // before a description is saved.
  site("http://updates.example.org/");
  auto f = open();
  click(f->control<QPushButton>("Cmdtoggle"));
  ASSERT_EQ(ui.questions().size(), 1u);
  EXPECT_TRUE(ui.last().text.startsWith(QStringLiteral("Адрес не принят"))) << ui.last().text.toStdString();
  EXPECT_FALSE(QFile::exists(admin + "/update_ver.xml"));
}

}  // namespace
}  // namespace orve::launcher::test
