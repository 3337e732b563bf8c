// The main menu `buch06`: the four pads of the application, then the platform's four. Every
// bar is a row of the tables in menu.cpp: caption, hot key, message, skip condition and the
// command (a name of the command registry with its arguments). Skip conditions read the shared
// state each time the menu is shown.
#pragma once

#include <vector>

#include "platform/ui/mainwindow.h"

namespace orve::shell {

std::vector<ui::MenuItem> buch06();

// The skip conditions, for tests and for the working areas that need the same answers.
bool blocked();          // `blokirovka` is 1
bool observer();         // the first nine characters of `grparol` are the observer code
bool creditsOff();       // bar "3 Кредиты"
bool smetaOff();         // bar "2 Исполнение сметы расходов"
bool reestryOff();       // bar "3 Реестры из ЗКиРО районов"
bool telegrammaOff();    // bar "4 Телеграмма в вышестоящий бюджет"

}  // namespace orve::shell
