// The launcher's tests: a program folder that is also the start folder, with its workstation
// record, an administrator folder holding the list of databases, and a signing key.
#pragma once

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include "launcher/launcher.h"
#include "platform/core/paths.h"
#include "platform/dbf/dbf.h"
#include "platform/sign/signature.h"
#include "platform/testsupport/testsupport.h"
#include "platform/ui/interaction.h"
#include "shell/record.h"
#include "shell/settings.h"

namespace orve::launcher::test {

inline void writeFile(const QString& file, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(file).absolutePath());
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << file.toStdString();
  f.write(bytes);
}
inline QByteArray readFile(const QString& file) {
  QFile f(file);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
inline void touch(const QString& file, const QDateTime& t) {
  struct utimbuf times{t.toSecsSinceEpoch(), t.toSecsSinceEpoch()};
  ASSERT_EQ(::utime(QFile::encodeName(file).constData(), &times), 0) << file.toStdString();
}
inline QDateTime at(int y, int m, int d, int hh, int mm, int ss = 0) { return QDateTime(QDate(y, m, d), QTime(hh, mm, ss)); }

class LauncherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    prog = tmp.file("PROG");
    admin = tmp.file("PROG/ADMFIN");
    QDir().mkpath(admin);
    folders = {prog, prog};
    keys = sign::generateKeyPair();
    writeFile(prog + "/orvefin.ini", "[update]\npublickey = " + keys.publicKey + "\n");
    setEnvironment(folders);
    DbfTable::create(admin + "/planbasb.dbf", shell::databaseListFields());
  }
  void TearDown() override { shell::settings::reset(); }

  // The workstation record with these values (text fields; ustvers and tese numbers).
  void record(const QHash<QString, QString>& values) {
    std::unique_ptr<DbfTable> t = DbfTable::create(prog + "/tgmem.dbf", shell::recordFields());
    DbfRecord r = t->blank();
    for (auto it = values.begin(); it != values.end(); ++it) {
      const int i = t->fieldIndex(it.key());
      if (it.key() == "ustvers" || it.key() == "tese") r.set(i, Value(Decimal::fromInt(it.value().toInt())));
      else r.set(i, Value(it.value()));
    }
    t->append(r);
    t->flush();
  }
  // A program file with its signature (a wrong one when told), dated `t`.
  void program(const QString& file, const QByteArray& bytes, const QDateTime& t, bool signedOk = true) {
    writeFile(file, bytes);
    ::chmod(QFile::encodeName(file).constData(), 0755);
    writeFile(sign::signatureOf(file), sign::signData(signedOk ? bytes : QByteArray("other"), keys.privateKey));
    touch(file, t);
  }

  orve::test::TempDir tmp;
  QString prog, admin;
  Folders folders;
  sign::KeyPair keys;
  ui::ScriptedInteraction ui;
  ui::ScopedInteraction scope{ui};
};

}  // namespace orve::launcher::test
