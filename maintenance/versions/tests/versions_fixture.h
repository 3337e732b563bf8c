// An installation in a temporary folder, which is the installation root "C:\":
//   PROG\                       program folder (workstation folder too)
//   ADMFIN\planbasb.dbf         administrator folder with its list of databases
//   budget2015\F2015\budget.dbc the year's database, and 2_GRBS\budget.dbc below it
// a scripted interaction, a fresh variable store with the role codes, the session of the
// 2015 database with the administrator code.
#pragma once

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <memory>
#include <utime.h>

#include "maintenance/zip/cls_zip.h"
#include "platform/core/paths.h"
#include "platform/dbf/dbf.h"
#include "platform/mem/varstore.h"
#include "platform/testsupport/testsupport.h"
#include "platform/ui/interaction.h"
#include "shell/areas.h"
#include "shell/roles.h"
#include "shell/settings.h"
#include "shell/state.h"
#include "workstation/fset.h"

namespace orve::versions::test {

using orve::test::readFile;
using orve::test::writeFile;

class VersionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    paths::setInstallRoot(tmp.path());
    VarStore::global().clear();
    shell::WorkAreas::session().closeAll();
    shell::settings::reset();
    scoped = std::make_unique<ui::ScopedInteraction>(ui);
    shell::setRoleCodes();
    shell::dfoxus1 = QStringLiteral("C:\\PROG\\");
    shell::dfoxus = QStringLiteral("C:\\PROG\\");
    QDir(tmp.path()).mkpath(QStringLiteral("PROG"));
    QDir(tmp.path()).mkpath(QStringLiteral("ADMFIN"));
    QDir(tmp.path()).mkpath(QStringLiteral("budget2015/F2015/2_GRBS"));
    writeFile(at("budget2015/F2015/budget.dbc"), "container");
    writeFile(at("budget2015/F2015/2_GRBS/budget.dbc"), "container");
    DbfTable::create(at("ADMFIN/planbasb.dbf"), {DbfField::C(QStringLiteral("nputh"), 60)});
    shell::grptadm = QStringLiteral("C:\\ADMFIN\\");
    shell::fplanbas = QStringLiteral("C:\\ADMFIN\\planbasb.dbf");
    shell::grgod = QStringLiteral("2015");
    shell::grparol = shell::roles::admin();
    database(QStringLiteral("C:\\budget2015\\F2015\\2_GRBS\\"));
  }
  void TearDown() override {
    scoped.reset();
    QDir::setCurrent(QDir::tempPath());
  }
  void database(const QString& folder) {
    shell::puth = folder;
    shell::grptbc = folder + QStringLiteral("budget.dbc");
  }

  QString at(const QString& rel) const { return tmp.path() + QLatin1Char('/') + rel; }
  QString root() const { return tmp.path(); }

  // Sets a file's modification time.
  static void touch(const QString& real, const QDateTime& t) {
    struct utimbuf b{t.toSecsSinceEpoch(), t.toSecsSinceEpoch()};
    ASSERT_EQ(::utime(QFile::encodeName(real).constData(), &b), 0) << real.toStdString();
  }
  static QDateTime mtime(const QString& real) { return QFileInfo(real).lastModified(); }

  // A ZIP archive of entries (name with backslashes, content).
  static void makeZip(const QString& real, const std::vector<std::pair<QString, QByteArray>>& entries) {
    QTemporaryDir src;
    zip::cls_zip z;
    ASSERT_TRUE(z.zipopen(real, true));
    int n = 0;
    for (const auto& [name, data] : entries) {
      const QString f = src.path() + QStringLiteral("/f%1").arg(n++);
      writeFile(f, data);
      ASSERT_TRUE(z.addEntry(name, f, {QDateTime::currentDateTime(), 32}));
    }
    ASSERT_TRUE(z.zipclose());
  }

  QStringList messages() const { return ui.texts(); }

  orve::test::TempDir tmp;
  ui::ScriptedInteraction ui;
  std::unique_ptr<ui::ScopedInteraction> scoped;
};

}  // namespace orve::versions::test
