// A workstation over the statements' test database for the page-1 commands: the shared state
// of the books form for the revenue account 1 205 51 561 1 from January to March 2024, with one
// posting on it, and scripted messages. The browse and silent-ledger stand-ins are let go at the
// end.
#pragma once

#include <QFile>

#include "books/ledger/formot1.h"
#include "books/ledger/selpanel.h"
#include "books/ledger/tests/statement_fixture.h"
#include "books/ledger/vedsch_page.h"
#include "platform/ui/interaction.h"
#include "shell/state.h"

namespace orve::books::test {

inline const char* const kStationAccount = "1 205 51 561 1";

struct Station {
  Db db;
  TempDir ws;
  ui::ScriptedInteraction ui;
  ui::ScopedInteraction scope{ui};
  Station() {
    shell::puth = db.dir.path() + QLatin1Char('/');
    shell::dfoxus = ws.path();
    shell::grgod = QStringLiteral("2024");
    shell::grmes = QStringLiteral("03");
    shell::kolscst = 10;
    formDefaults();
    panelDefaults();
    m2 = QStringLiteral("03");
    ndr = QDate(2024, 1, 1);
    kdr = QDate(2024, 3, 31);
    rnode = QStringLiteral("1") + QString::fromLatin1(kStationAccount);
    rnd = QString::fromLatin1(kStationAccount);
    karta = QString();
    shell::rub = 1;
    sp2 = 2;
    db.post({{"dv", "2024-03-05"}, {"nd", "1205515611"}, {"prd", "1"}, {"nk", "1401100001"}, {"prk", "2"}, {"sumst", "100.00"},
             {"rasdd", kCode1}, {"nrs", kAlpha}});
  }
  ~Station() {
    browseHook = nullptr;
    silentLedger = nullptr;
    shell::mgrbrw = QString();
  }
  bool q10() const { return QFile::exists(ws.file("q10.dbf")); }
  // The ledger file of the report month is there, so no silent ledger runs.
  void ledgerThere() const { QFile::copy(db.dir.file("td01.dbf"), db.dir.file("ispol/kg03.dbf")); }
};

}  // namespace orve::books::test
