/*
 * Turns a password into prefixed base64 text and back, with the AES-256-GCM key coming from one of
 * two places. protect() asks the Secret Service first and takes the key file only when that yields
 * no key, while reveal() goes by the prefix alone and does not try the other place. Both work
 * through seal() and open(), which must agree on one byte layout. Failures leave as orve::Error
 * through refuse().
 */
#include "platform/sign/secret.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <optional>

#include "platform/core/error.h"
#include "platform/core/fileops.h"
#include "platform/sign/secretservice.h"

namespace orve::secret {

namespace {

// Under the key file, and under the key the desktop's Secret Service keeps.
constexpr const char* kPrefix = "orvesecret:1:";
// Must stay as long as kPrefix (13 characters): reveal() cuts either prefix off by the length of
// kPrefix.
constexpr const char* kServicePrefix = "orvesecret:2:";
// AES-256 takes a 32-byte key, and 12 bytes is GCM's default nonce length, so no call sets it.
// Stored texts depend on the nonce and tag sizes; with others they no longer open.
constexpr int kKey = 32, kNonce = 12, kTag = 16;

// A function-local static is built on first use, so the setting is ready whatever the order of
// static initialisation.
QString& folderSetting() {
  static QString f;
  return f;
}

// Being noreturn, it lets reveal() end without a return value.
[[noreturn]] void refuse(const QString& text, const QString& file) { throw Error(text, file); }

// Reads the user's key, making it when there is none yet.
QByteArray userKey() {
  const QString folder = keyFolder();
  const QString file = QDir(folder).filePath(QStringLiteral("secret.key"));
  const QByteArray path = QFile::encodeName(file);
  struct stat st{};
  // lstat does not follow a symbolic link, so a link in the key's place is judged itself and fails
  // the regular-file test below.
  if (::lstat(path.constData(), &st) != 0) {
    if (!QDir().mkpath(folder)) refuse(QStringLiteral("Не удалось создать папку ключа пользователя"), folder);
    ::chmod(QFile::encodeName(folder).constData(), 0700);
    unsigned char key[kKey];
    if (RAND_bytes(key, kKey) != 1) refuse(QStringLiteral("Не удалось создать ключ пользователя"), file);
    // Made under a unique name and linked into place, so two programs starting at once agree
    // on one key: the second link fails and that program reads the first one's key.
    const QString tmp = fileops::createUnique(QDir(folder).filePath(QStringLiteral(".secret")), QStringLiteral(".key"));
    const QByteArray tmpPath = QFile::encodeName(tmp);
    int fd = ::open(tmpPath.constData(), O_WRONLY | O_CLOEXEC);
    // The mode is set before the key bytes go in, and writing and syncing precede the link, so
    // `secret.key` never names a half-written key.
    const bool written = fd >= 0 && ::fchmod(fd, 0600) == 0 && fileops::writeAll(fd, key, kKey, 0) && fileops::sync(fd);
    if (fd >= 0) ::close(fd);
    // errno is read right after link(), before unlink() can change it.
    const bool linked = written && (::link(tmpPath.constData(), path.constData()) == 0 || errno == EEXIST);
    ::unlink(tmpPath.constData());
    if (!linked) refuse(QStringLiteral("Не удалось записать ключ пользователя"), file);
    // `st` still holds nothing from the failed first call. Filling it here puts the key through
    // the checks below, whichever program made it.
    if (::lstat(path.constData(), &st) != 0) refuse(QStringLiteral("Не удалось прочитать ключ пользователя"), file);
  }
  // Any group or other permission bit refuses the file: 0600 & 077 is 0 and passes, 0644 & 077 is
  // 044 and does not.
  if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0 || st.st_size != kKey)
    refuse(QStringLiteral("Ключ пользователя доступен другим или повреждён"), file);
  QFile f(file);
  if (!f.open(QIODevice::ReadOnly)) refuse(QStringLiteral("Не удалось прочитать ключ пользователя"), file);
  QByteArray key = f.readAll();
  // OpenSSL gets a bare pointer and reads 32 bytes from it, so a shorter key must not leave this
  // function.
  if (key.size() != kKey) refuse(QStringLiteral("Ключ пользователя повреждён"), file);
  return key;
}

struct CtxFree {
  void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
using Ctx = std::unique_ptr<EVP_CIPHER_CTX, CtxFree>;

// base64 of nonce, cipher text and tag.
QString seal(const QByteArray& key, const QString& plain) {
  const QByteArray data = plain.toUtf8();
  unsigned char nonce[kNonce];
  // GCM breaks down when a nonce repeats under one key, so each text draws its own.
  if (RAND_bytes(nonce, kNonce) != 1) refuse(QStringLiteral("Не удалось защитить пароль"), QString());
  // GCM cipher text is as long as its input. "пароль" is 12 bytes in UTF-8, giving 12 + 12 + 16 =
  // 40 bytes with the tag at offset 24, or 56 base64 characters.
  QByteArray out(kNonce + data.size() + kTag, '\0');
  auto* o = reinterpret_cast<unsigned char*>(out.data());
  std::copy(nonce, nonce + kNonce, o);
  Ctx ctx(EVP_CIPHER_CTX_new());
  int len = 0, fin = 0;
  // The order is fixed: the tag exists only after EVP_EncryptFinal_ex.
  const bool ok = ctx && EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr,
                                            reinterpret_cast<const unsigned char*>(key.constData()), nonce) == 1 &&
                  EVP_EncryptUpdate(ctx.get(), o + kNonce, &len, reinterpret_cast<const unsigned char*>(data.constData()),
                                    static_cast<int>(data.size())) == 1 &&
                  EVP_EncryptFinal_ex(ctx.get(), o + kNonce + len, &fin) == 1 &&
                  EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTag, o + kNonce + data.size()) == 1;
  if (!ok) refuse(QStringLiteral("Не удалось защитить пароль"), QString());
  return QString::fromLatin1(out.toBase64());
}

// The plain text of nonce, cipher text and tag, when they open under the key.
std::optional<QString> open(const QByteArray& key, const QByteArray& raw) {
  const auto* r = reinterpret_cast<const unsigned char*>(raw.constData());
  // Needs at least 28 bytes in `raw`, which reveal() checks before calling; 40 bytes give 12 of
  // cipher text.
  const int n = static_cast<int>(raw.size()) - kNonce - kTag;
  QByteArray out(n, '\0');
  Ctx ctx(EVP_CIPHER_CTX_new());
  int len = 0, fin = 0;
  // The tag is set before EVP_DecryptFinal_ex, which compares it. Until that succeeds the bytes in
  // `out` are unverified and must not be returned.
  const bool ok = ctx && EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr,
                                            reinterpret_cast<const unsigned char*>(key.constData()), r) == 1 &&
                  EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &len, r + kNonce, n) == 1 &&
                  EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTag,
                                      const_cast<unsigned char*>(r + kNonce + n)) == 1 &&
                  EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(out.data()) + len, &fin) == 1;
  // An empty result rather than an exception lets reveal() go on to the next key.
  if (!ok) return std::nullopt;
  return QString::fromUtf8(out);
}

}  // namespace

void setKeyFolder(const QString& realFolder) { folderSetting() = realFolder; }

QString keyFolder() {
  if (!folderSetting().isEmpty()) return folderSetting();
  // An unset variable and an empty one both read as empty and lead to ~/.config.
  QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
  if (base.isEmpty()) base = QDir::home().filePath(QStringLiteral(".config"));
  return QDir(base).filePath(QStringLiteral("orvefin"));
}

// Looks at the prefix only; whether the rest opens is learned in reveal().
bool isProtected(const QString& stored) {
  return stored.startsWith(QLatin1String(kPrefix)) || stored.startsWith(QLatin1String(kServicePrefix));
}

QString protect(const QString& plain) {
  // Returns before any key is looked up, so an empty password does not cause one to be made.
  if (plain.isEmpty()) return QString();
  const QList<QByteArray> keys = service::keys(true);
  if (!keys.isEmpty()) return QLatin1String(kServicePrefix) + seal(keys.first(), plain);
  return QLatin1String(kPrefix) + seal(userKey(), plain);
}

QString reveal(const QString& stored) {
  const bool byService = stored.startsWith(QLatin1String(kServicePrefix));
  if (!byService && !stored.startsWith(QLatin1String(kPrefix))) return stored;
  const QByteArray raw = QByteArray::fromBase64(stored.mid(static_cast<int>(qstrlen(kPrefix))).toLatin1());
  if (raw.size() < kNonce + kTag) refuse(QStringLiteral("Защищённый пароль повреждён"), QString());
  if (!byService) {
    if (const auto plain = open(userKey(), raw)) return *plain;
    refuse(QStringLiteral("Пароль защищён ключом другого пользователя или повреждён"), QString());
  }
  // Asks without making a key, since a new one could not open an existing text.
  const QList<QByteArray> keys = service::keys(false);
  if (keys.isEmpty())
    refuse(QStringLiteral("Пароль защищён хранилищем паролей рабочего стола, а оно не отвечает или заблокировано"),
           QString());
  // The service may hold several keys and the text does not say which sealed it; the GCM tag fails
  // under a wrong one, so they are tried in turn.
  for (const QByteArray& key : keys)
    if (const auto plain = open(key, raw)) return *plain;
  refuse(QStringLiteral("Пароль защищён ключом другого пользователя или повреждён"), QString());
}

void setServiceBus(const QString& address) { service::setBus(address); }

}  // namespace orve::secret
