// `orvepla`: installs a newer version of the sibling payment program of the working year and
// starts it. Up to 2008 that is the payment-order program orveplat.exe (package
// orveplat.arj), from 2009 the payment-document program orvepdoc.exe (orvepdoc.arj).
//
// The package lies in the source folder: the administrator folder when it holds the list of
// databases, else the database's nvers\ folder. A package newer than the program unpacked
// beside it is extracted there (flat, by the ARJ layer) and deleted once the program came out.
// An unpacked program newer than the installed one reaches the program folder only when its
// detached signature (<program>.sig, in the package) checks against the installation's
// public key, the setting `publickey` of section [update] of orvefin.ini; the installed
// program is kept first as the previous-version copy (orvepd0.exe, orvepl0.exe), and then
// replaced by a new file renamed over it.
//
// The program is run with an argument list, directly or through the runner that section
// [programs] names for its file name, and waited for; it finds `kol_nd` 4 and `vvv_pl` 1 in
// its environment. The standard-settings button of the main tool bar is off meanwhile.
#pragma once

#include <QString>
#include <functional>

#include "platform/mem/varstore.h"

namespace orve::versions {

inline Var<int> kol_nd{"kol_nd"};
inline Var<int> vvv_pl{"vvv_pl"};

struct OrveplaHooks {
  // The standard-settings button of the main tool bar on (true) or off.
  std::function<void(bool on)> settingsButton;
};
OrveplaHooks& orveplaHooks();

// The package and the program of a working year ("orvepdoc.arj", "orvepdoc.exe").
QString packageOf(const QString& year);
QString programOf(const QString& year);
// The source folder (stored, with its backslash).
QString sourceFolder();
// The installation's public key for program files; empty when none is set.
QByteArray installationKey();
// True when the real program file's detached signature checks against that key; else says
// "Подпись файла <name> не подтверждена. Установка версии не выполнена." and gives false.
bool signatureChecked(const QString& realProgram);

enum class OrveplaResult { Ran, Missing, NotStarted };
// `exitCode` gets the program's status when it ran.
OrveplaResult orvepla(int* exitCode = nullptr);

}  // namespace orve::versions
