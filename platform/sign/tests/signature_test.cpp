/*
 * Exercises signing and verification with key pairs made on the spot, so no key is stored with the
 * tests. The first test changes one input at a time (data, signature, key) and expects a refusal
 * for each. The second signs a file's bytes and keeps the signature beside it.
 */
#include "platform/sign/signature.h"

#include <QTemporaryDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace orve::sign;

TEST(Signature, ChecksAgainstTheKeyAndTheBytes) {
  const KeyPair k = generateKeyPair();
  const KeyPair other = generateKeyPair();
  ASSERT_FALSE(k.publicKey.isEmpty());
  const QByteArray data("MZ program bytes");
  const QByteArray sig = signData(data, k.privateKey);
  EXPECT_TRUE(verify(data, sig, k.publicKey));
  EXPECT_TRUE(verify(data, QByteArray::fromBase64(sig), QByteArray::fromBase64(k.publicKey)));  // raw forms
  EXPECT_FALSE(verify(data + "x", sig, k.publicKey));
  EXPECT_FALSE(verify(data, sig, other.publicKey));
  EXPECT_FALSE(verify(data, QByteArray(), k.publicKey));
  EXPECT_FALSE(verify(data, sig, QByteArray()));
  EXPECT_FALSE(verify(data, "not base64 at all!", k.publicKey));
}

TEST(Signature, FilesAndTheirDetachedSignature) {
  QTemporaryDir dir;
  const KeyPair k = generateKeyPair();
  const QString f = dir.filePath("orvepdoc.exe");
  QFile out(f);
  ASSERT_TRUE(out.open(QIODevice::WriteOnly));
  out.write("program");
  out.close();
  // Must run before the signature file is written below.
  EXPECT_FALSE(verifyFile(f, signatureOf(f), k.publicKey));  // no signature file
  QFile s(signatureOf(f));
  ASSERT_TRUE(s.open(QIODevice::WriteOnly));
  // The final newline checks that verifyFile() accepts a signature stored as a line of text.
  s.write(signData("program", k.privateKey) + "\n");
  s.close();
  EXPECT_EQ(signatureOf(f), f + ".sig");
  EXPECT_TRUE(verifyFile(f, signatureOf(f), k.publicKey));
}
