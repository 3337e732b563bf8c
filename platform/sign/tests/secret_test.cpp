// The per-user secret store: a protected text opens only under its user's key, the key file is
// private, and one that others may read is refused.
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/core/error.h"
#include "platform/sign/secret.h"
#include "platform/testsupport/testsupport.h"

namespace orve::secret {
namespace {

class Secret : public ::testing::Test {
 protected:
  void SetUp() override { setKeyFolder(tmp.file("keys")); }
  void TearDown() override { setKeyFolder(QString()); }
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

}  // namespace
}  // namespace orve::secret
