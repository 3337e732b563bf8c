// A small installation in a temporary folder, which is the installation root "C:\":
//   PROG\tgmem.dbf            program folder with the workstation record
//   ADMFIN\                   administrator folder (the list and the journal are made by tests)
//   F2015\budget.dbc otdel.dbf  the organising body's database, with sub-folder databases on demand
// a scripted interaction, a fresh variable store with the role codes and a fixed network user.
#pragma once

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <memory>

#include "platform/core/paths.h"
#include "platform/dbf/dbf.h"
#include "platform/mem/varstore.h"
#include "platform/testsupport/testsupport.h"
#include "platform/ui/interaction.h"
#include "shell/areas.h"
#include "shell/record.h"
#include "shell/settings.h"
#include "shell/state.h"
#include "shell/commands.h"

namespace orve::workstation::test {

inline QString g_user = QStringLiteral("HOST#ivanov");
inline QString testUser() { return g_user; }

class WsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    paths::setInstallRoot(tmp.path());
    QDir(tmp.path()).mkpath(QStringLiteral("PROG"));
    QDir(tmp.path()).mkpath(QStringLiteral("ADMFIN"));
    VarStore::global().clear();
    shell::WorkAreas::session().closeAll();
    shell::settings::reset();
    g_user = QStringLiteral("HOST#ivanov");
    shell::setMachineUserSource(&testUser);
    scoped = std::make_unique<ui::ScopedInteraction>(ui);
    // The later layers' commands that the choice runs: stand-ins recording their calls.
    standIn("nvers06", [this] { calls << QStringLiteral("nvers06"); });
    standIn("zipcopy", [this] { calls << QStringLiteral("zipcopy"); });
    standIn("clea even", [this] { calls << QStringLiteral("endwait"); });
    standIn("parentStatements", [] {});
    standIn("bcakk", [] {});
    standIn("servis", [] {});
    shell::setRoleCodes();
    shell::dfoxus1 = QStringLiteral("C:\\PROG\\");
    shell::dfoxus = QStringLiteral("C:\\PROG\\");
    shell::repairRecord();
    database(QStringLiteral("F2015\\"));
  }
  // The session of the 2015 database with the administrator folder ADMFIN.
  void session2015() {
    shell::grptadm = QStringLiteral("C:\\ADMFIN\\");
    shell::grptbc = QStringLiteral("C:\\F2015\\budget.dbc");
    shell::puth = QStringLiteral("C:\\F2015\\");
    shell::grgod = QStringLiteral("2015");
    shell::fplanbas = QStringLiteral("C:\\ADMFIN\\planbasb.dbf");
    shell::dftgmem = QStringLiteral("C:\\PROG\\TGMEM.dbf");
  }
  // The journals of the 2015 database and this user's network name, as the registration leaves them.
  void journals2015() {
    shell::registr_journ = QStringLiteral("C:\\ADMFIN\\registr.dbf");
    shell::curr_journ = QStringLiteral("C:\\F2015\\current.dbf");
    shell::r_sys0 = QStringLiteral("ivanov");
  }
  // The texts of the transient and wait windows shown, in order.
  QStringList waits() const {
    QStringList out;
    for (const ui::Shown& s : ui.shown())
      if (s.kind == ui::Shown::Wait) out << s.text;
    return out;
  }
  // A command of the registry that runs `f`, removed when the test ends.
  void standIn(const char* name, std::function<void()> f) {
    const QString n = QString::fromLatin1(name);
    shell::Commands::instance().add(n, [f = std::move(f)](const shell::CommandArgs&) { f(); });
    if (!standIns_.contains(n)) standIns_ << n;
  }
  void TearDown() override {
    for (const QString& n : standIns_) shell::Commands::instance().remove(n);
    standIns_.clear();
    shell::setMachineUserSource(nullptr);
    scoped.reset();
    QDir::setCurrent(QDir::tempPath());
  }

  // A database folder below the root with its container and otdel.dbf.
  void database(const QString& folder, uint8_t codePage = 0xC9) {
    const QString dir = real(QStringLiteral("C:\\") + folder);
    QDir().mkpath(dir);
    QFile f(dir + QStringLiteral("/budget.dbc"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("container");
    f.close();
    DbfCreateOptions o;
    o.codePage = codePage;
    DbfTable::create(dir + QStringLiteral("/otdel.dbf"), {DbfField::C(QStringLiteral("otdel"), 40)}, o);
  }

  // A table with rows of values in field order; `deleted` marks rows by index.
  static void makeTable(const QString& realPath, const std::vector<DbfField>& fields,
                        const std::vector<std::vector<Value>>& rows, const std::vector<int>& deleted = {}) {
    auto t = DbfTable::create(realPath, fields);
    for (size_t r = 0; r < rows.size(); ++r) {
      DbfRecord rec = t->blank();
      for (size_t i = 0; i < rows[r].size(); ++i) rec.set(static_cast<int>(i), rows[r][i]);
      if (std::find(deleted.begin(), deleted.end(), static_cast<int>(r)) != deleted.end()) rec.setDeleted(true);
      t->append(rec);
    }
  }

  // Non-deleted rows of a table as texts without trailing blanks, by field name.
  static std::vector<std::map<QString, QString>> rowsOf(const QString& realPath) {
    std::vector<std::map<QString, QString>> out;
    auto t = DbfTable::open(realPath, OpenMode::ReadOnly);
    t->scan([&](const DbfRecord& r) {
      if (r.deleted()) return true;
      std::map<QString, QString> m;
      for (int i = 0; i < t->fieldCount(); ++i) {
        QString v = r.get(i).text();
        while (!v.isEmpty() && v.back() == QLatin1Char(' ')) v.chop(1);
        m[t->field(i).name.toLower()] = v;
      }
      out.push_back(m);
      return true;
    });
    return out;
  }

  QString real(const QString& stored) const { return paths::resolve(stored); }

  orve::test::TempDir tmp;
  ui::ScriptedInteraction ui;
  std::unique_ptr<ui::ScopedInteraction> scoped;
  QStringList calls;
  QStringList standIns_;
};

}  // namespace orve::workstation::test
