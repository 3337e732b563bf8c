// Fills the shell's command registry with what this build holds.
#pragma once

namespace orve::app {

void registerCommands();

}  // namespace orve::app
