// Links of the launcher: `GoURL` opens a web address or a mail link with the desktop's program
// for it, and `lnk_path` removes the desktop shortcuts of earlier installations.
#pragma once

#include <QString>
#include <optional>

namespace orve::launcher {

// What GoURL returns, as the shell numbers it: above 32 on success.
inline constexpr int kOpened = 42;
inline constexpr int kAccessDenied = 5;  // an address of another kind, never handed on
inline constexpr int kNotOpened = 31;    // the desktop had no program for it

// The maker's site, the setting `site` of section [contacts] of orvefin.ini.
QString makerSite();
// Opens `address` (none: the maker's site); only http:, https: and mailto: addresses are
// handed to the desktop. `action` ("Open" when none) is the shell's verb; the desktop knows
// only opening.
int GoURL(const std::optional<QString>& address = std::nullopt, const std::optional<QString>& action = std::nullopt);
// "mailto:" + address + "?subject=Тема&body=Текст%20письма".
QString mailLink(const QString& address);

// Deletes "ОРВЕ БУХГАЛТЕРИЯ.lnk" and "orvefin.lnk" from the user's desktop, each named in a
// window that waits for a key.
void lnk_path();

}  // namespace orve::launcher
