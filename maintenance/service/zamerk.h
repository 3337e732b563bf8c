// Two small service routines of the administrator and the bookkeeper.
//
// zamerk gives the administrator code "181" to every posting of td01 (rows marked deleted
// untouched) that meets one of: the branches' budget account (`nbank` "000", `chet`
// "Филиалы"); characters 10 to 12 of `nd` or `nk` "231"; characters 10 and 11 of `nd` or `nk`
// "54", "64", "71" or "81"; `rasdr` "0113" (values compared without trailing blanks; an account
// too short for a position cannot meet its condition). Only the administrator may run it,
// after saying Yes to the question; it takes the file lock of td01 and changes every row in
// one transaction, so a failure or a killed program leaves the table as it was. td01 is
// opened from the database folder when no work area has it, and left as found.
//
// pppot starts the sibling reporting program with the working month as its one argument and
// waits for it: the program the installation's settings name for orve_ot.exe ([programs]),
// once orve_ot.exe is in the program folder. Without such a setting it says so and runs nothing.
#pragma once

#include <QString>
#include <functional>

#include "platform/mem/varstore.h"

namespace orve::service {

// The month handed to the reporting program, and the path of the program run.
inline Var<QString> otmesot{"otmesot"};
inline Var<QString> mpla{"mpla"};

// True when a posting with these values gets the code.
bool zamerkMatches(const QString& nbank, const QString& chet, const QString& nd, const QString& nk, const QString& rasdr);

enum class ZamerkResult { Done, Declined, NotAdmin, Busy, Failed };
// `changed` gets the number of rows given the code. `afterRow` (tests) runs after each row
// written and may throw.
ZamerkResult zamerk(int* changed = nullptr, const std::function<void(int)>& afterRow = {});

// The question and texts of zamerk.
inline constexpr const char* kZamerkQuestion = "Установить код администратора 181 в проводках?";
inline constexpr const char* kFileBusy = "Файл занят. Повторите попытку.";

// Returns the reporting program's exit status, or -1 when it was not run.
int pppot();
inline constexpr const char* kPppotNotConfigured =
    "Программа отчетности Orve_ot.exe не указана в настройках (orvefin.ini, раздел [programs]). Программа не запущена.";

}  // namespace orve::service
