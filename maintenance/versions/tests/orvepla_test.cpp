// The sibling payment program: unpacking, signed installation, the run.
#include "maintenance/arj/arj.h"
#include "maintenance/versions/orvepla.h"
#include "maintenance/versions/tests/versions_fixture.h"
#include "platform/sign/signature.h"

namespace orve::versions::test {
namespace {

class Orvepla : public VersionsTest {
 protected:
  void SetUp() override {
    VersionsTest::SetUp();
    keys = sign::generateKeyPair();
    writeFile(at("PROG/orvefin.ini"), "[update]\npublickey = " + keys.publicKey + "\n");
    shell::settings::load(at("PROG/orvefin.ini"));
    shell::grgod = QStringLiteral("2009");
    orveplaHooks().settingsButton = [this](bool on) { button << on; };
  }
  void TearDown() override {
    orveplaHooks().settingsButton = {};
    VersionsTest::TearDown();
  }
  // The stand-in program: it notes the two values it was left.
  QByteArray program(const char* version) {
    return QByteArray("#!/bin/sh\necho \"") + version + " $kol_nd $vvv_pl\" > ran.txt\n";
  }
  // A package with the program (signed unless told otherwise) made at `made`.
  void package(const QString& realPackage, const char* version, const QDateTime& made, bool signedOk = true) {
    QTemporaryDir d;
    const QString exe = d.filePath("orvepdoc.exe");
    writeFile(exe, program(version));
    QFile(exe).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    writeFile(sign::signatureOf(exe), signedOk ? sign::signData(program(version), keys.privateKey)
                                                : sign::signData("other bytes", keys.privateKey));
    touch(exe, made);
    ASSERT_TRUE(arj::addFile(realPackage, exe).ok);
    ASSERT_TRUE(arj::addFile(realPackage, sign::signatureOf(exe)).ok);
  }
  QByteArray ran() { return readFile(at("budget2015/F2015/2_GRBS/ran.txt")).trimmed(); }

  sign::KeyPair keys;
  QList<bool> button;
};

TEST_F(Orvepla, ProgramAndPackageByYear) {
  EXPECT_EQ(packageOf(QStringLiteral("2008")), QStringLiteral("orveplat.arj"));
  EXPECT_EQ(programOf(QStringLiteral("2008")), QStringLiteral("orveplat.exe"));
  EXPECT_EQ(packageOf(QStringLiteral("2009")), QStringLiteral("orvepdoc.arj"));
  EXPECT_EQ(programOf(QStringLiteral("2009")), QStringLiteral("orvepdoc.exe"));
  EXPECT_EQ(sourceFolder(), QStringLiteral("C:\\ADMFIN\\"));
  QFile::remove(at("ADMFIN/planbasb.dbf"));
  EXPECT_EQ(sourceFolder(), QStringLiteral("C:\\budget2015\\F2015\\2_GRBS\\nvers\\"));
}

TEST_F(Orvepla, FirstInstallationAsksNothingAndRuns) {
  if (arj::archiver().isEmpty()) GTEST_SKIP() << "no arj";
  shell::grustvers = 1;
  package(at("ADMFIN/orvepdoc.arj"), "v1", QDateTime::currentDateTime().addDays(-1));
  int code = -1;
  EXPECT_EQ(orvepla(&code), OrveplaResult::Ran);
  EXPECT_EQ(code, 0);
  EXPECT_FALSE(QFileInfo::exists(at("ADMFIN/orvepdoc.arj")));
  EXPECT_EQ(readFile(at("PROG/orvepdoc.exe")), program("v1"));
  EXPECT_FALSE(QFileInfo::exists(at("PROG/orvepd0.exe")));
  EXPECT_EQ(ran(), "v1 4 1");
  EXPECT_TRUE(ui.questions().empty());
  EXPECT_EQ(button, (QList<bool>{false, true}));
}

TEST_F(Orvepla, NewerVersionOverTheInstalledOne) {
  if (arj::archiver().isEmpty()) GTEST_SKIP() << "no arj";
  const QDateTime old(QDate(2023, 11, 15), QTime(10, 5));
  writeFile(at("PROG/orvepdoc.exe"), program("v1"));
  QFile(at("PROG/orvepdoc.exe")).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  touch(at("PROG/orvepdoc.exe"), old);
  const QDateTime made(QDate(2024, 2, 3), QTime(9, 7));
  package(at("ADMFIN/orvepdoc.arj"), "v2", made);
  shell::grustvers = 1;
  ui.answer(ui::Answer::No);
  orvepla();
  ASSERT_FALSE(ui.questions().empty());
  EXPECT_EQ(ui.questions()[0].text, QStringLiteral("Выполнить установку версии от 03/02/2024  09:07 для orvepdoc.exe? "));
  EXPECT_EQ(readFile(at("PROG/orvepdoc.exe")), program("v1"));
  EXPECT_EQ(ran(), "v1 4 1");

  ui.clear();
  ui.answer(ui::Answer::Yes);
  orvepla();
  EXPECT_EQ(readFile(at("PROG/orvepdoc.exe")), program("v2"));
  EXPECT_EQ(readFile(at("PROG/orvepd0.exe")), program("v1"));
  EXPECT_EQ(ran(), "v2 4 1");
}

TEST_F(Orvepla, PackageNewerByMinutesOnly) {
  if (arj::archiver().isEmpty()) GTEST_SKIP() << "no arj";
  const QDateTime t(QDate(2024, 2, 3), QTime(9, 7, 10));
  struct Case {
    int seconds;
    bool extracted;
  } cases[] = {{60, true}, {40, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seconds);
    QFile::remove(at("ADMFIN/orvepdoc.arj"));
    writeFile(at("ADMFIN/orvepdoc.exe"), "unpacked before");
    touch(at("ADMFIN/orvepdoc.exe"), t);
    package(at("ADMFIN/orvepdoc.arj"), "v3", t);
    touch(at("ADMFIN/orvepdoc.arj"), t.addSecs(c.seconds));
    orvepla();
    EXPECT_EQ(QFileInfo::exists(at("ADMFIN/orvepdoc.arj")), !c.extracted);
    EXPECT_EQ(readFile(at("ADMFIN/orvepdoc.exe")) == program("v3"), c.extracted);
  }
}

TEST_F(Orvepla, UnsignedProgramIsRefused) {
  if (arj::archiver().isEmpty()) GTEST_SKIP() << "no arj";
  package(at("ADMFIN/orvepdoc.arj"), "evil", QDateTime::currentDateTime().addDays(-1), false);
  EXPECT_EQ(orvepla(), OrveplaResult::Missing);
  EXPECT_FALSE(QFileInfo::exists(at("PROG/orvepdoc.exe")));
  EXPECT_EQ(ui.texts(), (QStringList{QStringLiteral("Подпись файла orvepdoc.exe не подтверждена. Установка версии не выполнена."),
                                     QStringLiteral("Нет C:\\PROG\\orvepdoc.exe")}));
  EXPECT_EQ(button, (QList<bool>{false, true}));
}

TEST_F(Orvepla, UnsignedNewerVersionIsRefusedBeforeAnyQuestion) {
  if (arj::archiver().isEmpty()) GTEST_SKIP() << "no arj";
  writeFile(at("PROG/orvepdoc.exe"), program("v1"));
  QFile(at("PROG/orvepdoc.exe")).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  touch(at("PROG/orvepdoc.exe"), QDateTime(QDate(2023, 11, 15), QTime(10, 5)));
  package(at("ADMFIN/orvepdoc.arj"), "evil", QDateTime(QDate(2024, 2, 3), QTime(9, 7)), false);
  shell::grustvers = 1;
  orvepla();
  for (const auto& q : ui.questions()) EXPECT_FALSE(q.text.startsWith(QStringLiteral("Выполнить установку версии")));
  EXPECT_TRUE(ui.texts().contains(QStringLiteral("Подпись файла orvepdoc.exe не подтверждена. Установка версии не выполнена.")));
  EXPECT_EQ(readFile(at("PROG/orvepdoc.exe")), program("v1"));
  EXPECT_EQ(ran(), "v1 4 1");
}

TEST_F(Orvepla, WithoutAKeyNothingIsInstalled) {
  if (arj::archiver().isEmpty()) GTEST_SKIP() << "no arj";
  shell::settings::reset();
  package(at("ADMFIN/orvepdoc.arj"), "v1", QDateTime::currentDateTime().addDays(-1));
  EXPECT_EQ(orvepla(), OrveplaResult::Missing);
  EXPECT_FALSE(QFileInfo::exists(at("PROG/orvepdoc.exe")));
}

TEST_F(Orvepla, MissingProgramIsReportedAndTheProgramGoesOn) {
  EXPECT_EQ(orvepla(), OrveplaResult::Missing);
  EXPECT_EQ(ui.texts(), QStringList{QStringLiteral("Нет C:\\PROG\\orvepdoc.exe")});
  EXPECT_EQ(button, (QList<bool>{false, true}));
}

}  // namespace
}  // namespace orve::versions::test
