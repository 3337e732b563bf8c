// The per-user secret store: a protected text opens only under its user's key, the key file is
// private, and one that others may read is refused; where a Secret Service answers (a private
// bus and keyring daemon of the test's own) the key lives there, and the key file takes over
// when it does not.
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>

#include "platform/core/error.h"
#include "platform/sign/secret.h"
#include "platform/testsupport/testsupport.h"

namespace orve::secret {
namespace {

class Secret : public ::testing::Test {
 protected:
  void SetUp() override {
    setKeyFolder(tmp.file("keys"));
    setServiceBus(QStringLiteral("none"));
  }
  void TearDown() override {
    setKeyFolder(QString());
    setServiceBus(QString());
  }
  orve::test::TempDir tmp;
};

TEST_F(Secret, ProtectsAndRevealsUnderAPrivateKey) {
  const QString stored = protect(QStringLiteral("пароль s3cret"));
  EXPECT_TRUE(isProtected(stored));
  EXPECT_FALSE(stored.contains(QStringLiteral("s3cret")));
  EXPECT_NE(protect(QStringLiteral("пароль s3cret")), stored);  // a fresh nonce each time
  EXPECT_EQ(reveal(stored), QStringLiteral("пароль s3cret"));
  EXPECT_EQ(reveal(QStringLiteral("plain")), QStringLiteral("plain"));
  EXPECT_EQ(protect(QString()), QString());
  struct stat st{};
  ASSERT_EQ(::stat(QFile::encodeName(tmp.file("keys/secret.key")).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // Another user's key (another folder) does not open it, nor does a changed text.
  setKeyFolder(tmp.file("other"));
  EXPECT_THROW(reveal(stored), Error);
  setKeyFolder(tmp.file("keys"));
  QString damaged = stored;
  damaged[damaged.size() - 3] = damaged[damaged.size() - 3] == QLatin1Char('A') ? QLatin1Char('B') : QLatin1Char('A');
  EXPECT_THROW(reveal(damaged), Error);

  // A key file others may read is refused.
  ::chmod(QFile::encodeName(tmp.file("keys/secret.key")).constData(), 0644);
  EXPECT_THROW(reveal(stored), Error);
}

// A session bus and a GNOME Keyring daemon of the test's own, under a home folder of its own, with
// its login keyring unlocked; the user's own bus and keyring are never asked.
class SecretService : public Secret {
 protected:
  void SetUp() override {
    Secret::SetUp();
    const QString dbus = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    const QString keyring = QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon"));
    if (dbus.isEmpty() || keyring.isEmpty()) GTEST_SKIP() << "dbus-daemon or gnome-keyring-daemon is not installed";
    QDir().mkpath(tmp.file("home/run"));
    ::chmod(QFile::encodeName(tmp.file("home/run")).constData(), 0700);
    QFile conf(tmp.file("bus.conf"));
    ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
    // No service folders: nothing is started on demand, so a stopped keyring stays stopped.
    conf.write(("<busconfig><type>session</type><listen>unix:dir=" + tmp.file("home/run").toUtf8() +
                "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/><allow own=\"*\"/>"
                "</policy></busconfig>"));
    conf.close();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), tmp.file("home"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), tmp.file("home/data"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), tmp.file("home/config"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), tmp.file("home/run"));
    bus.setProcessEnvironment(env);
    // Both end with the test program, even when it crashes.
    for (QProcess* p : {&bus, &daemon}) p->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    bus.start(dbus, {QStringLiteral("--config-file=") + conf.fileName(), QStringLiteral("--nofork"),
                     QStringLiteral("--print-address=1")});
    QElapsedTimer t;
    t.start();
    while (!bus.canReadLine() && bus.state() != QProcess::NotRunning && !t.hasExpired(30000)) bus.waitForReadyRead(1000);
    address = QString::fromUtf8(bus.readLine()).trimmed();
    if (address.isEmpty()) GTEST_SKIP() << "the test's own dbus-daemon did not start";
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
    daemon.setProcessEnvironment(env);
    daemon.start(keyring, {QStringLiteral("--unlock"), QStringLiteral("--components=secrets"), QStringLiteral("--foreground")});
    // The password of the login keyring it makes and unlocks comes on its standard input.
    if (!daemon.waitForStarted(30000)) GTEST_SKIP() << "gnome-keyring-daemon did not start";
    daemon.write("test-keyring-password");
    daemon.closeWriteChannel();
    daemon.waitForBytesWritten(30000);
    QDBusConnection probe = QDBusConnection::connectToBus(address, QStringLiteral("secret-test-probe"));
    bool up = false;
    while (!(up = probe.isConnected() && probe.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.secrets"))) &&
           daemon.state() != QProcess::NotRunning && !t.hasExpired(30000))
      QThread::msleep(100);
    if (!up) GTEST_SKIP() << "gnome-keyring-daemon did not start on the test's own bus";
    setServiceBus(address);
  }
  void TearDown() override {
    QDBusConnection::disconnectFromBus(QStringLiteral("secret-test-probe"));
    Secret::TearDown();
    for (QProcess* p : {&daemon, &bus}) {
      p->kill();
      p->waitForFinished(30000);
    }
  }
  // Locks every collection of the keyring, as the desktop does when it locks the screen.
  void lockKeyring() {
    QDBusConnection probe = QDBusConnection::connectToBus(address, QStringLiteral("secret-test-probe"));
    const QString root = QStringLiteral("/org/freedesktop/secrets");
    QDBusMessage m = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.secrets"), root,
                                                    QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("Lock"));
    m.setArguments({QVariant::fromValue(QList<QDBusObjectPath>{QDBusObjectPath(root + QStringLiteral("/collection/login"))})});
    ASSERT_EQ(probe.call(m, QDBus::Block, 30000).type(), QDBusMessage::ReplyMessage);
  }
  QProcess bus, daemon;
  QString address;
};

TEST_F(SecretService, KeepsTheKeyInTheKeyringAndReadsKeyFileTextsStill) {
  // A text written before, under the key file.
  setServiceBus(QStringLiteral("none"));
  const QString old = protect(QStringLiteral("старый"));
  ASSERT_TRUE(old.startsWith(QStringLiteral("orvesecret:1:")));
  setServiceBus(address);

  const QString stored = protect(QStringLiteral("пароль s3cret"));
  EXPECT_TRUE(stored.startsWith(QStringLiteral("orvesecret:2:")));
  EXPECT_TRUE(isProtected(stored));
  EXPECT_FALSE(stored.contains(QStringLiteral("s3cret")));
  EXPECT_EQ(reveal(stored), QStringLiteral("пароль s3cret"));
  EXPECT_EQ(reveal(old), QStringLiteral("старый"));
  // One key serves every text, and no key file stands in for it.
  const QString second = protect(QStringLiteral("второй"));
  EXPECT_EQ(reveal(second), QStringLiteral("второй"));
  QFile::rename(tmp.file("keys/secret.key"), tmp.file("keys/secret.key.bak"));
  EXPECT_EQ(reveal(stored), QStringLiteral("пароль s3cret"));
  EXPECT_THROW(reveal(old), Error);
  QFile::rename(tmp.file("keys/secret.key.bak"), tmp.file("keys/secret.key"));

  // A locked keyring is not asked to unlock: new texts go under the key file, its own texts wait.
  lockKeyring();
  const QString whileLocked = protect(QStringLiteral("заперто"));
  EXPECT_TRUE(whileLocked.startsWith(QStringLiteral("orvesecret:1:")));
  EXPECT_EQ(reveal(whileLocked), QStringLiteral("заперто"));
  EXPECT_THROW(reveal(stored), Error);
}

TEST_F(SecretService, FallsBackToTheKeyFileAtOnceWhenNoServiceAnswers) {
  const QString stored = protect(QStringLiteral("пароль"));
  ASSERT_TRUE(stored.startsWith(QStringLiteral("orvesecret:2:")));
  // A service that holds its name but does not answer costs one short wait, then is left alone.
  ::kill(static_cast<pid_t>(daemon.processId()), SIGSTOP);
  QElapsedTimer hung;
  hung.start();
  EXPECT_TRUE(protect(QStringLiteral("пароль")).startsWith(QStringLiteral("orvesecret:1:")));
  EXPECT_LT(hung.elapsed(), 10000);
  hung.restart();
  EXPECT_THROW(reveal(stored), Error);
  EXPECT_LT(hung.elapsed(), 1000);
  ::kill(static_cast<pid_t>(daemon.processId()), SIGCONT);
  daemon.kill();
  daemon.waitForFinished(30000);
  for (const QString& where : {address, QStringLiteral("unix:path=") + tmp.file("no-such-bus"), QStringLiteral("none")}) {
    SCOPED_TRACE(where.toStdString());
    setServiceBus(where);
    QElapsedTimer t;
    t.start();
    const QString text = protect(QStringLiteral("пароль"));
    EXPECT_TRUE(text.startsWith(QStringLiteral("orvesecret:1:")));
    EXPECT_EQ(reveal(text), QStringLiteral("пароль"));
    EXPECT_THROW(reveal(stored), Error);
    EXPECT_LT(t.elapsed(), 10000);
  }
  // The desktop's session bus, where its address leads nowhere (this process never reaches the
  // user's own bus: the address is read once, here).
  qputenv("DBUS_SESSION_BUS_ADDRESS", QStringLiteral("unix:path=%1").arg(tmp.file("no-session-bus")).toUtf8());
  setServiceBus(QString());
  QElapsedTimer t;
  t.start();
  EXPECT_TRUE(protect(QStringLiteral("пароль")).startsWith(QStringLiteral("orvesecret:1:")));
  EXPECT_LT(t.elapsed(), 10000);
}

}  // namespace
}  // namespace orve::secret
