/*
 * Binds seven command names to the service routines. Each entry ignores its arguments and drops
 * whatever the routine returns.
 */
#include "maintenance/service/commands.h"

#include "maintenance/service/arjcopies.h"
#include "maintenance/service/nextyear.h"
#include "maintenance/service/reorgd.h"
#include "maintenance/service/zamerk.h"
#include "shell/commands.h"

namespace orve::service {

void registerCommands() {
  auto& c = shell::Commands::instance();
  c.add(QStringLiteral("copybas"), [](const shell::CommandArgs&) { copybas(); });
  c.add(QStringLiteral("arjcopy"), [](const shell::CommandArgs&) { arjcopy(); });
  c.add(QStringLiteral("zamerk"), [](const shell::CommandArgs&) { zamerk(); });
  c.add(QStringLiteral("pppot"), [](const shell::CommandArgs&) { pppot(); });
  c.add(QStringLiteral("reorgd"), [](const shell::CommandArgs&) { reorgd(); });
  c.add(QStringLiteral("tpsozd"), [](const shell::CommandArgs&) { tpsozd(); });
  // The date is read when the command runs, not at registration, so a session open past midnight
  // cleans up by the new day.
  c.add(QStringLiteral("chistka"), [](const shell::CommandArgs&) { chistka(QDate::currentDate()); });
}

}  // namespace orve::service
