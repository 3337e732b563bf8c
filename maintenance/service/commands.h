// Puts the service routines of this folder into the shell's command registry: "copybas",
// "arjcopy", "zamerk" and "pppot" (the bars of the platform pad "Сервис"), and "reorgd" (the bar
// "3 Проверка базы данных и таблиц" of the menu "4 СЕРВИС").
#pragma once

namespace orve::service {

void registerCommands();

}  // namespace orve::service
