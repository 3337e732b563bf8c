// GoURL and lnk_path.
#include "launcher/links.h"
#include "launcher/tests/fixture.h"

namespace orve::launcher::test {
namespace {

// Checks which addresses GoURL() hands to the desktop and which shortcuts lnk_path() deletes.
// Nothing is really opened: the scripted ui records each call, and setShellResult() decides
// whether the desktop reports success. The desktop folder is likewise a temporary one set through
// ui.
class Links : public LauncherTest {};

TEST_F(Links, GoURLOpensOnlyWebAndMailAddresses) {
  writeFile(prog + "/orvefin.ini", "[contacts]\nsite = https://orve.example\n");
  // Called after the file is written, so that the site address is there when the settings are
  // read.
  setEnvironment(folders);
  struct Case {
    // No value at all means the site from orvefin.ini, as the first case shows.
    std::optional<QString> address;
    bool shellOk;
    int result;
    QString opened;  // empty: nothing handed to the desktop
  };
  // The scheme is compared without regard to case, and the address is passed on unaltered. A
  // failed opening still reaches the desktop; a refused address never does.
  const std::vector<Case> cases = {
      {std::nullopt, true, kOpened, "https://orve.example"},
      {QStringLiteral("http://orve.example/obnovl.php"), true, kOpened, "http://orve.example/obnovl.php"},
      {QStringLiteral("MAILTO:help@orve.example"), true, kOpened, "MAILTO:help@orve.example"},
      {QStringLiteral("https://orve.example"), false, kNotOpened, "https://orve.example"},
      {QStringLiteral("file:///etc/passwd"), true, kAccessDenied, ""},
      {QStringLiteral("/usr/bin/xterm"), true, kAccessDenied, ""},
      {QStringLiteral("javascript:alert(1)"), true, kAccessDenied, ""},
      {QStringLiteral(""), true, kAccessDenied, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address.value_or("(none)").toStdString());
    ui.clear();
    ui.setShellResult(c.shellOk);
    EXPECT_EQ(GoURL(c.address), c.result);
    if (c.opened.isEmpty()) {
      EXPECT_TRUE(ui.shown().empty());
    } else {
      ASSERT_EQ(ui.shown().size(), 1u);
      EXPECT_EQ(ui.shown()[0].kind, ui::Shown::Shell);
      EXPECT_EQ(ui.shown()[0].text, c.opened);
    }
  }
  // The results follow the ShellExecute convention: a value above 32 means success.
  EXPECT_GT(kOpened, 32);
  EXPECT_LE(kAccessDenied, 32);
  EXPECT_LE(kNotOpened, 32);
}

TEST_F(Links, OldShortcutsAreRemovedFromTheDesktop) {
  const QString desktop = tmp.file("Desktop");
  QDir().mkpath(desktop);
  ui.setDesktop(desktop);
  writeFile(desktop + "/keep.lnk", "mine");
  lnk_path();
  // With only the user's own shortcut present, nothing is deleted and nothing is said.
  EXPECT_TRUE(ui.shown().empty());
  writeFile(desktop + "/orvefin.lnk", "old");
  writeFile(desktop + "/ОРВЕ БУХГАЛТЕРИЯ.lnk", "old");
  lnk_path();
  ASSERT_EQ(ui.shown().size(), 2u);
  // This file was written second but is reported first, so the order is lnk_path()'s own.
  EXPECT_EQ(ui.shown()[0].text, desktop + "/ОРВЕ БУХГАЛТЕРИЯ.lnk. Файл удален ");
  EXPECT_EQ(ui.shown()[1].text, desktop + "/orvefin.lnk. Файл удален ");
  for (const ui::Shown& s : ui.shown()) {
    EXPECT_EQ(s.kind, ui::Shown::Wait);
    EXPECT_FALSE(s.nowait);
  }
  EXPECT_EQ(QDir(desktop).entryList(QDir::Files), QStringList{"keep.lnk"});
  ui.clear();
  ui.setDesktop(QString());
  lnk_path();
  ASSERT_EQ(ui.questions().size(), 1u);
  EXPECT_EQ(ui.questions()[0].text, QStringLiteral("Директория \"Рабочего стола\" - не найдена."));
  EXPECT_EQ(ui.questions()[0].title, QStringLiteral(" Error"));
  EXPECT_EQ(ui.questions()[0].icon, ui::Icon::Critical);
}

}  // namespace
}  // namespace orve::launcher::test
