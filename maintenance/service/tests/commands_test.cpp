// The bars of the platform pad "Сервис" that reach these routines through the command registry.
#include "maintenance/service/commands.h"
#include "maintenance/service/tests/service_fixture.h"
#include "shell/commands.h"
#include "shell/menu.h"
#include "shell/roles.h"

using namespace orve;
using namespace orve::service::test;

namespace {

// The result points into `pads`, so the caller must keep that vector alive and unchanged while it
// uses the bar. If a pad name occurs twice, the items of both are searched; with no match the
// result is null.
const ui::MenuItem* findBar(const std::vector<ui::MenuItem>& pads, const QString& pad, const QString& caption) {
  for (const ui::MenuItem& p : pads)
    if (p.name == pad)
      for (const ui::MenuItem& b : p.items)
        if (b.caption == caption) return &b;
  return nullptr;
}

}  // namespace

TEST_F(ServiceTest, ServisPadBarsRunTheRoutinesAndAreSkippedWhereTheyMustBe) {
  service::registerCommands();
  const auto pads = shell::buch06();
  struct Case {
    const char* caption;
    const char* command;
    bool adminOnly;
  } cases[] = {{"ARJ-копия базы данных", "copybas", false},
               {"ARJ-копия с пятидневным откатом", "arjcopy", false},
               {"Код администратора 181 в проводках", "zamerk", true},
               {"Программа отчётности", "pppot", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    const ui::MenuItem* bar = findBar(pads, QStringLiteral("servis"), QString::fromUtf8(c.caption));
    ASSERT_NE(bar, nullptr);
    // `skip` is called several times below, so a bar without one has to stop the test here, before
    // the first call.
    ASSERT_TRUE(bar->skip);
    EXPECT_TRUE(shell::Commands::instance().has(QString::fromLatin1(c.command)));
    shell::grparol = shell::roles::admin(); shell::roles::setRegistered(shell::grparol.get());
    shell::blokirovka = 0;
    EXPECT_FALSE(bar->skip());
    shell::blokirovka = 1;
    EXPECT_TRUE(bar->skip());
    // The lock comes off before the role checks, so a skip seen from here on can come from the
    // role alone.
    shell::blokirovka = 0;
    shell::grparol = shell::roles::observer();
    EXPECT_TRUE(bar->skip());
    shell::grparol = shell::roles::base();
    // The base role is let through to three of the bars and refused `zamerk`, the one case with
    // adminOnly true; the observer above is refused all four.
    EXPECT_EQ(bar->skip(), c.adminOnly);
  }
  // The bar runs its routine: the reporting program's missing file is told.
  shell::Commands::instance().clearJournal();
  findBar(pads, QStringLiteral("servis"), QStringLiteral("Программа отчётности"))->command();
  EXPECT_EQ(ui.texts().isEmpty() ? ui.shown().back().text : ui.texts().back(), QStringLiteral("Нет файла Orve_ot.exe."));
  EXPECT_NE(findBar(pads, QStringLiteral("servis"), QStringLiteral("Календарь")), nullptr);
}
