// A database F2023 below the installation root of the shell's test installation: the
// container budget.dbc with td01, tables and variable files at the top, ISPOL (with a
// sub-folder) and PLATPOR, files the copies leave out, and a holder in a second process.
#pragma once

#include "maintenance/arj/tests/arj_fixture.h"
#include "platform/engine/container.h"
#include "shell/tests/shell_fixture.h"

#include <functional>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace orve::service::test {

using namespace orve::test;

class ServiceTest : public shell::test::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    db = tmp.file(QStringLiteral("F2023"));
    layDatabase(db);
    shell::puth = QStringLiteral("C:\\F2023\\");
    shell::grptbc = QStringLiteral("C:\\F2023\\budget.dbc");
    shell::basebdg = shell::grptbc.get();
    shell::grgod = QStringLiteral("2023");
    shell::grmes = QStringLiteral("05");
    shell::dfoxus1 = QStringLiteral("C:\\PROG\\");
    shell::blokirovka = 0;
    cwd = QDir::currentPath();
  }
  void TearDown() override {
    QDir::setCurrent(cwd);
    ShellTest::TearDown();
  }

  static void layDatabase(const QString& dir) {
    QDir().mkpath(dir);
    auto c = engine::Container::create(dir + "/budget.dbc");
    c->createTable(QStringLiteral("td01"), {DbfField::C(QStringLiteral("chet"), 20), DbfField::C(QStringLiteral("rk"), 3)});
    c.reset();
    makeTable(dir + "/bsprk.dbf", {DbfField::C(QStringLiteral("rk"), 3)}, {{QStringLiteral("005")}});
    writeFile(dir + "/stust.mem", "settings");
    writeFile(dir + "/otchet.xlsx", "workbook");
    writeFile(dir + "/f50.xls", "old workbook");
    writeFile(dir + "/td01.otx", "tags");
    writeFile(dir + "/notes.txt", "not a table");
    writeFile(dir + "/old.tbk", "tbk");
    writeFile(dir + "/td01.bak", "bak");
    writeFile(dir + "/MO0101.ARJ", "exchange archive");
    writeFile(dir + "/ISPOL/kg00.dbf", "kg00");
    writeFile(dir + "/ISPOL/f5005.txt", "report");
    writeFile(dir + "/ISPOL/ARCH/kg99.dbf", "archived");
    writeFile(dir + "/ISPOL/ARCH/note.txt", "archived note");
    writeFile(dir + "/ISPOL/x.bak", "bak");
    writeFile(dir + "/PLATPOR/pp.txt", "payment");
    writeFile(dir + "/nvers/manual.doc", "manual");
    writeFile(dir + "/nvers/vers.dbf", "version table");
  }

  // The members of an archive as 7-Zip lists them.
  static QStringList listed(const QString& archive) { return sevenZipListed(archive); }

  QString db;
  QString cwd;
};

}  // namespace orve::service::test
