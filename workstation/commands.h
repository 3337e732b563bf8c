// Registration of the database choice with the shell: the commands "fset" (the settings form,
// argument "1" or "2") and "admpr" (the registration), and the hooks of hooks.h wired to the
// shell's command registry ("nvers06", "zipcopy") and to the program's main window.
#pragma once

namespace orve::workstation {

void registerCommands();

}  // namespace orve::workstation
