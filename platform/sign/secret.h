// The per-user secret store: a secret (a password of a settings file) is kept as a protected
// text that only the user who wrote it can read back.
//
// The text is "orvesecret:1:" followed by base64 of a 12-byte nonce, the AES-256-GCM cipher
// text and its 16-byte tag, under the user's own key. The key is 32 random bytes in the file
// `secret.key` of the user's key folder ($XDG_CONFIG_HOME/orvefin, else ~/.config/orvefin),
// made on first use with mode 0600 in a folder of mode 0700; a key file that others may read
// or that belongs to someone else is refused, so the key never leaks through a shared folder.
// Nothing here logs or shows a secret.
#pragma once

#include <QString>

namespace orve::secret {

// True when `stored` is a protected text (as protect() writes it); a plain value is not.
bool isProtected(const QString& stored);
// The protected text of `plain` (an empty text stays empty). Throws orve::Error when the key
// cannot be made or read.
QString protect(const QString& plain);
// The plain text of a protected one; a text that is not protected comes back as it is.
// Throws orve::Error when the key is missing or refused or the text does not open under it.
QString reveal(const QString& stored);

// Tests keep their key in a folder of their own; an empty folder returns to the default.
void setKeyFolder(const QString& realFolder);
QString keyFolder();

}  // namespace orve::secret
