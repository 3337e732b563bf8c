// The desktop's Secret Service (the freedesktop.org D-Bus API: GNOME Keyring, KWallet and the
// like), as the secret store uses it: it keeps the user's settings key, one item of 32 random
// bytes, in the default collection. Only the store includes this header.
//
// Every call waits a short time only: with no session bus, no service, a service that does not
// answer, no default collection or a locked one the result is empty at once, and the store keeps
// to its key file. Nothing asks the user (no unlock prompt) and nothing is logged.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace orve::secret::service {

// The settings keys the service holds, the one new texts are protected under first; more than
// one when two programs made one at the same moment. With `make` and none there yet, a key is
// made and stored. Empty when the service cannot be used.
QList<QByteArray> keys(bool make);

// The bus asked: the desktop's session bus for an empty address, else the bus at that address;
// "none" asks nowhere. Forgets what an earlier call found.
void setBus(const QString& address);

}  // namespace orve::secret::service
