// Puts the data versions into the shell's command registry ("nvers06", "filcop", "orvepla")
// and gives the settings form its page "Сервисные функции".
#pragma once

namespace orve::versions {

void registerCommands();

}  // namespace orve::versions
