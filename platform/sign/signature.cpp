// Ed25519 detached signatures over OpenSSL (see signature.h).
#include "platform/sign/signature.h"

#include <QFile>

#include <memory>
#include <openssl/evp.h>
#include <openssl/pem.h>

namespace orve::sign {
namespace {

struct PkeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct CtxFree {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;
using Ctx = std::unique_ptr<EVP_MD_CTX, CtxFree>;

// Raw bytes of length `n`, or the same given as base64 text.
QByteArray rawOrBase64(const QByteArray& in, int n) {
  // Length decides the form, with no trimming first, because a raw key may begin or end with a
  // byte that equals a space. Base64 of 32 bytes has 44 characters and of 64 bytes 88, so the two
  // forms do not collide.
  if (in.size() == n) return in;
  const QByteArray text = in.trimmed();
  // A stray character inside the text fails the decoding instead of being skipped; only white
  // space around it, such as a final newline, is tolerated.
  auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
  if (decoded && decoded.decoded.size() == n) return decoded.decoded;
  return QByteArray();
}

// Gives null for a key it cannot use. Text with the PEM header is judged as PEM alone and is not
// tried as raw or base64 afterwards.
Pkey publicKeyOf(const QByteArray& key) {
  if (key.trimmed().startsWith("-----BEGIN PUBLIC KEY-----")) {
    // The BIO reads from the memory of `key` without copying it, so `key` must outlive it.
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(key.constData(), static_cast<int>(key.size())),
                                                  &BIO_free);
    Pkey k(bio ? PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr) : nullptr);
    // PEM can carry other key types, such as RSA; verify() relies on Ed25519 and its 64-byte
    // signatures.
    if (k && EVP_PKEY_id(k.get()) == EVP_PKEY_ED25519) return k;
    return nullptr;
  }
  const QByteArray raw = rawOrBase64(key, 32);
  if (raw.isEmpty()) return nullptr;
  return Pkey(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                          reinterpret_cast<const unsigned char*>(raw.constData()), 32));
}

}  // namespace

bool verify(const QByteArray& data, const QByteArray& signature, const QByteArray& publicKey) {
  Pkey key = publicKeyOf(publicKey);
  const QByteArray sig = rawOrBase64(signature, 64);
  if (!key || sig.isEmpty()) return false;
  Ctx ctx(EVP_MD_CTX_new());
  // The digest stays null because Ed25519 does its own hashing; OpenSSL refuses one named here.
  if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1) return false;
  // Ed25519 works only in this one-shot form. A mismatch gives 0 and an error may be negative, so
  // only 1 counts as valid.
  return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(sig.constData()), 64,
                          reinterpret_cast<const unsigned char*>(data.constData()),
                          static_cast<size_t>(data.size())) == 1;
}

bool verifyFile(const QString& realFile, const QString& realSignature, const QByteArray& publicKey) {
  QFile f(realFile), s(realSignature);
  if (!f.open(QIODevice::ReadOnly) || !s.open(QIODevice::ReadOnly)) return false;
  // The limit leaves ample room for 64 raw bytes or 88 base64 characters without loading an
  // oversized file.
  const QByteArray sig = s.read(4096);
  return verify(f.readAll(), sig, publicKey);
}

QString signatureOf(const QString& path) { return path + QStringLiteral(".sig"); }

KeyPair generateKeyPair() {
  std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr),
                                                                  &EVP_PKEY_CTX_free);
  EVP_PKEY* raw = nullptr;
  if (!ctx || EVP_PKEY_keygen_init(ctx.get()) != 1 || EVP_PKEY_keygen(ctx.get(), &raw) != 1) return {};
  // Takes ownership at once, so the returns below free the key.
  Pkey k(raw);
  unsigned char pub[32], priv[32];
  // These pass in the buffer sizes and come back as the lengths written.
  size_t pl = 32, sl = 32;
  if (EVP_PKEY_get_raw_public_key(k.get(), pub, &pl) != 1 || EVP_PKEY_get_raw_private_key(k.get(), priv, &sl) != 1)
    return {};
  return {QByteArray(reinterpret_cast<char*>(pub), 32).toBase64(), QByteArray(reinterpret_cast<char*>(priv), 32).toBase64()};
}

QByteArray signData(const QByteArray& data, const QByteArray& privateKey) {
  const QByteArray rawKey = rawOrBase64(privateKey, 32);
  if (rawKey.isEmpty()) return {};
  Pkey k(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr,
                                      reinterpret_cast<const unsigned char*>(rawKey.constData()), 32));
  Ctx ctx(EVP_MD_CTX_new());
  // A null `k` means OpenSSL did not accept the key bytes.
  if (!k || !ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, k.get()) != 1) return {};
  unsigned char sig[64];
  size_t n = sizeof sig;
  if (EVP_DigestSign(ctx.get(), sig, &n, reinterpret_cast<const unsigned char*>(data.constData()),
                     static_cast<size_t>(data.size())) != 1)
    return {};
  // The 64 bytes become 88 characters, a form verify() takes as it is.
  return QByteArray(reinterpret_cast<char*>(sig), static_cast<int>(n)).toBase64();
}

}  // namespace orve::sign
