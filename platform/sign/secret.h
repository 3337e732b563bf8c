// The per-user secret store: a secret (a password of a settings file) is kept as a protected
// text that only the user who wrote it can read back.
//
// The text is a prefix followed by base64 of a 12-byte nonce, the AES-256-GCM cipher text and
// its 16-byte tag, under one of the user's own keys, which the prefix names:
// - "orvesecret:2:": the key the desktop's Secret Service keeps (GNOME Keyring, KWallet), one
//   item of 32 random bytes in its default collection, made on first use (secretservice.h);
// - "orvesecret:1:": the key file, where no Secret Service answers (no session bus, no service,
//   a locked or absent keyring): 32 random bytes in the file `secret.key` of the user's key
//   folder ($XDG_CONFIG_HOME/orvefin, else ~/.config/orvefin), made on first use with mode 0600
//   in a folder of mode 0700; a key file that others may read or that belongs to someone else
//   is refused, so the key never leaks through a shared folder.
// New texts go under the Secret Service's key whenever it answers; each text is read back under
// the key its prefix names, so texts written under the key file keep opening.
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
// Throws orve::Error when the key is missing or refused (a Secret Service text while the service
// does not answer) or the text does not open under it.
QString reveal(const QString& stored);

// Tests keep their key in a folder of their own; an empty folder returns to the default.
void setKeyFolder(const QString& realFolder);
QString keyFolder();
// Tests ask the Secret Service on a bus of their own (its address) or nowhere ("none", the key
// file alone); an empty address returns to the desktop's session bus.
void setServiceBus(const QString& address);

}  // namespace orve::secret
