#include "platform/sign/secretservice.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QMap>
#include <QVariant>
#include <openssl/rand.h>

#include <algorithm>
#include <mutex>
#include <optional>

namespace {

// A secret as the service passes it: (session, parameters, value, content type).
struct SecretValue {
  QDBusObjectPath session;
  QByteArray parameters;
  QByteArray value;
  QString contentType;
};

QDBusArgument& operator<<(QDBusArgument& a, const SecretValue& s) {
  a.beginStructure();
  a << s.session << s.parameters << s.value << s.contentType;
  a.endStructure();
  return a;
}

const QDBusArgument& operator>>(const QDBusArgument& a, SecretValue& s) {
  a.beginStructure();
  a >> s.session >> s.parameters >> s.value >> s.contentType;
  a.endStructure();
  return a;
}

}  // namespace

Q_DECLARE_METATYPE(SecretValue)

namespace orve::secret::service {

namespace {

using Attributes = QMap<QString, QString>;

constexpr int kKey = 32;
// A call waits this long at most; a service that starts on demand answers well within it.
constexpr int kCallMs = 3000;
// After the service failed to answer it is not asked again for this long, so reading a file of
// many passwords does not wait once for each.
constexpr qint64 kQuietMs = 30000;

const QString kName = QStringLiteral("org.freedesktop.secrets");
const QString kRoot = QStringLiteral("/org/freedesktop/secrets");
const QString kService = QStringLiteral("org.freedesktop.Secret.Service");
const QString kCollection = QStringLiteral("org.freedesktop.Secret.Collection");
const QString kItem = QStringLiteral("org.freedesktop.Secret.Item");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");

std::mutex lock;
QString busAddress;
int busNumber = 0;
std::optional<QElapsedTimer> failedAt;

Attributes keyAttributes() {
  return {{QStringLiteral("xdg:schema"), QStringLiteral("ru.orvefin.SettingsKey")},
          {QStringLiteral("application"), QStringLiteral("orvefin")}};
}

QString connectionName() { return QStringLiteral("orve-secret-%1").arg(busNumber); }

// One conversation with the service: an open session, calls that give up after a short wait.
class Client {
 public:
  explicit Client(QDBusConnection bus) : bus_(std::move(bus)) {}
  ~Client() {
    if (!session_.isEmpty()) call(session_, QStringLiteral("org.freedesktop.Secret.Session"), QStringLiteral("Close"), {});
  }

  bool open() {
    if (!bus_.isConnected()) return false;
    const auto r = call(kRoot, kService, QStringLiteral("OpenSession"),
                        {QStringLiteral("plain"), QVariant::fromValue(QDBusVariant(QString()))});
    if (!r || r->size() < 2) return false;
    session_ = (*r)[1].value<QDBusObjectPath>().path();
    return !session_.isEmpty() && session_ != QLatin1String("/");
  }

  std::optional<QList<QVariant>> call(const QString& path, const QString& iface, const QString& method,
                                      const QList<QVariant>& args) {
    if (failed_) return std::nullopt;
    QDBusMessage m = QDBusMessage::createMethodCall(kName, path, iface, method);
    m.setArguments(args);
    m.setInteractiveAuthorizationAllowed(false);
    const QDBusMessage reply = bus_.call(m, QDBus::Block, kCallMs);
    if (reply.type() != QDBusMessage::ReplyMessage) {
      // An error names a fault of this request; no answer at all means the service is gone.
      if (reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.NoReply") ||
          reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") ||
          reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.Disconnected") ||
          reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.TimedOut"))
        failed_ = true;
      return std::nullopt;
    }
    return reply.arguments();
  }

  std::optional<QVariant> property(const QString& path, const QString& iface, const QString& name) {
    const auto r = call(path, kProperties, QStringLiteral("Get"), {iface, name});
    if (!r || r->isEmpty()) return std::nullopt;
    return (*r)[0].value<QDBusVariant>().variant();
  }

  QList<QString> unlockedItems() {
    const auto r = call(kRoot, kService, QStringLiteral("SearchItems"), {QVariant::fromValue(keyAttributes())});
    QList<QString> paths;
    if (!r || r->isEmpty()) return paths;
    for (const QDBusObjectPath& p : qdbus_cast<QList<QDBusObjectPath>>((*r)[0])) paths << p.path();
    std::sort(paths.begin(), paths.end());  // every program takes the same one first
    return paths;
  }

  std::optional<QByteArray> secret(const QString& item) {
    const auto r = call(item, kItem, QStringLiteral("GetSecret"), {QVariant::fromValue(QDBusObjectPath(session_))});
    if (!r || r->isEmpty()) return std::nullopt;
    const auto s = qdbus_cast<SecretValue>((*r)[0]);
    if (!s.parameters.isEmpty() || s.value.size() != kKey) return std::nullopt;
    return s.value;
  }

  // Stores a new key in the default collection when that is there and unlocked.
  std::optional<QByteArray> make() {
    const auto alias = call(kRoot, kService, QStringLiteral("ReadAlias"), {QStringLiteral("default")});
    if (!alias || alias->isEmpty()) return std::nullopt;
    const QString collection = (*alias)[0].value<QDBusObjectPath>().path();
    if (collection.isEmpty() || collection == QLatin1String("/")) return std::nullopt;
    const auto locked = property(collection, kCollection, QStringLiteral("Locked"));
    if (!locked || locked->toBool()) return std::nullopt;
    QByteArray key(kKey, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(key.data()), kKey) != 1) return std::nullopt;
    QVariantMap props;
    props.insert(kItem + QStringLiteral(".Label"), QStringLiteral("ОРВЕФИН: ключ паролей настроек"));
    props.insert(kItem + QStringLiteral(".Attributes"), QVariant::fromValue(keyAttributes()));
    const SecretValue value{QDBusObjectPath(session_), {}, key, QStringLiteral("application/octet-stream")};
    // Not replacing: a key another program stored a moment ago keeps opening what it protected.
    const auto r = call(collection, kCollection, QStringLiteral("CreateItem"),
                        {props, QVariant::fromValue(value), false});
    if (!r || r->size() < 2) return std::nullopt;
    if ((*r)[1].value<QDBusObjectPath>().path() != QLatin1String("/")) return std::nullopt;  // would prompt
    return key;
  }

  bool failed() const { return failed_; }

 private:
  QDBusConnection bus_;
  QString session_;
  bool failed_ = false;
};

QDBusConnection connection() {
  if (busAddress.isEmpty()) return QDBusConnection::sessionBus();
  return QDBusConnection::connectToBus(busAddress, connectionName());
}

}  // namespace

void setBus(const QString& address) {
  std::lock_guard guard(lock);
  if (!busAddress.isEmpty()) QDBusConnection::disconnectFromBus(connectionName());
  ++busNumber;
  busAddress = address;
  failedAt.reset();
}

QList<QByteArray> keys(bool make) {
  std::lock_guard guard(lock);
  if (busAddress == QLatin1String("none")) return {};
  if (failedAt && !failedAt->hasExpired(kQuietMs)) return {};
  qDBusRegisterMetaType<SecretValue>();
  qDBusRegisterMetaType<Attributes>();
  QList<QByteArray> found;
  bool answered = false;
  {
    Client client(connection());
    if (client.open()) {
      answered = true;
      for (const QString& item : client.unlockedItems())
        if (const auto k = client.secret(item)) found << *k;
      if (found.isEmpty() && make) {
        if (const auto k = client.make()) {
          // Read back in the order every program uses, so a key made at the same moment by
          // another one comes first for both.
          for (const QString& item : client.unlockedItems())
            if (const auto s = client.secret(item)) found << *s;
          if (!found.contains(*k)) found << *k;
        }
      }
    }
    answered = answered && !client.failed();
  }
  if (!answered) {
    failedAt.emplace();
    failedAt->start();
  }
  return found;
}

}  // namespace orve::secret::service
