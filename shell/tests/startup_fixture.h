// A small installation for the start-up tests: program folder (the installation root) with its
// workstation record, a database F2015 with a container, settings and journals, and the
// administrator folder. The stand-ins of later subsystems are commands of the registry that
// record their calls.
#pragma once

#include <QDir>
#include <functional>

#include "platform/core/paths.h"
#include "platform/dbf/dbf.h"
#include "platform/engine/container.h"
#include "platform/mem/memfile.h"
#include "platform/testsupport/testsupport.h"
#include "platform/ui/interaction.h"
#include "platform/ui/mainwindow.h"
#include "shell/commands.h"
#include "shell/record.h"
#include "shell/startup.h"
#include "shell/state.h"
#include "shell/toolbar.h"

namespace orve::test {

struct Installation {
  TempDir tmp;
  QString root = tmp.path();
  QString db = tmp.file(QStringLiteral("F2015"));
  ui::ScriptedInteraction talk;
  ui::ScopedInteraction scope{talk};
  // What the database choice does when it opens: take the database (or not).
  bool chooseTakes = true;
  int choices = 0;

  explicit Installation(bool withDatabase = true) {
    paths::setInstallRoot(root);
    QDir(root).mkpath(QStringLiteral("F2015/ispol"));
    QDir(root).mkpath(QStringLiteral("ADMFIN"));
    DbfTable::create(tmp.file(QStringLiteral("ADMFIN/planbasb.dbf")), shell::databaseListFields());
    if (withDatabase) makeDatabase();
    standIns();
  }

  void makeDatabase() {
    auto c = engine::Container::create(db + QStringLiteral("/budget.dbc"));
    c->createTable(QStringLiteral("bsprk"), {DbfField::C(QStringLiteral("rk"), 3), DbfField::C(QStringLiteral("im"), 60),
                                             DbfField::C(QStringLiteral("imp"), 60)});
    c->createTable(QStringLiteral("tsp14"), {DbfField::C(QStringLiteral("st"), 3), DbfField::C(QStringLiteral("im"), 60)});
    VarStore::global().set(QStringLiteral("vvvkrn"), QStringLiteral("0101"));
    saveMem(db + QStringLiteral("/stust.mem"), QStringLiteral("vvvkrn"));
  }

  // The workstation record as a first start leaves it, then the fields given.
  void record(std::initializer_list<std::pair<const char*, Value>> values) {
    shell::dfoxus1 = paths::toStored(root) + QLatin1Char('\\');
    shell::repairRecord();
    for (const auto& [f, v] : values) shell::writeRecord(QString::fromLatin1(f), v);
  }
  void useDatabase(int umol = 1) {
    record({{"ptbc", QStringLiteral("C:\\F2015\\budget.dbc")}, {"umol", umol}, {"god", QStringLiteral("2015")},
            {"mes", QStringLiteral("02")}, {"parol", QStringLiteral("KOVRIDAN01")}});
  }

  void standIns() {
    auto& c = shell::Commands::instance();
    c.clearJournal();
    c.add(QStringLiteral("fset"), [this](const shell::CommandArgs&) {
      ++choices;
      if (!chooseTakes) return;
      shell::grptbc = QStringLiteral("C:\\F2015\\budget.dbc");
      shell::puth = QStringLiteral("C:\\F2015\\");
      shell::readeven = QStringLiteral("clea even");
    });
    for (const char* n : {"admpr", "nvers06", "zipcopy", "mprbrw"}) c.add(QString::fromLatin1(n), [](const shell::CommandArgs&) {});
  }

  shell::Folders folders() const { return {root, tmp.file(QStringLiteral("station"))}; }

  shell::StartOutcome start(ui::MainWindow& w) {
    QDir(root).mkpath(QStringLiteral("station"));
    QDir::setCurrent(root);  // the launcher starts the program in its folder
    return shell::startup(w, folders(), QDate(2015, 3, 10));
  }
};

}  // namespace orve::test
