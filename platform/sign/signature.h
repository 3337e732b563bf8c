// Detached signatures of program files: a file travels with "<file>.sig", an Ed25519 signature
// of its bytes, and is taken only when that signature checks against the installation's
// public key. Keys and signatures are accepted raw (32 and 64 bytes) or as base64 text; a
// public key also as PEM ("-----BEGIN PUBLIC KEY-----"). OpenSSL does the cryptography.
//
// Nothing here knows where the key comes from: the caller passes the installation's key.
#pragma once

#include <QByteArray>
#include <QString>

namespace orve::sign {

// True when `signature` is a valid Ed25519 signature of `data` under `publicKey`. An empty or
// malformed key or signature gives false.
bool verify(const QByteArray& data, const QByteArray& signature, const QByteArray& publicKey);
// The same for a real file and its detached signature file.
bool verifyFile(const QString& realFile, const QString& realSignature, const QByteArray& publicKey);
// The detached signature's name of a real or stored path: the path followed by ".sig".
QString signatureOf(const QString& path);

// For the tools that make packages, and for tests: a new key pair (raw 32-byte keys, base64)
// and a signature (base64) of `data` under a raw or base64 private key; empty on failure.
struct KeyPair {
  QByteArray publicKey;
  QByteArray privateKey;
};
KeyPair generateKeyPair();
QByteArray signData(const QByteArray& data, const QByteArray& privateKey);

}  // namespace orve::sign
