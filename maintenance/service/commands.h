// Puts the service routines of this folder into the shell's command registry: "copybas",
// "arjcopy", "zamerk" and "pppot" (the bars of the platform pad "Сервис").
#pragma once

namespace orve::service {

void registerCommands();

}  // namespace orve::service
