// The demo installation: a complete small installation laid into one folder, so that the
// programs can be started on it and the tests of every subsystem build their fixtures from
// the same code.
//
// Layout of DIR (DIR is the program folder and the installation root, so the stored path
// "C:\F<year>\budget.dbc" of the workstation record resolves inside it):
//     tgmem.dbf  tnaim.dbf                     workstation record, caption dictionary
//     forms\                                    the report forms the program carries
//     ADMFIN\planbasb.dbf  ADMFIN\registr.dbf   list of databases, registration journal (empty)
//     F<year>\budget.dbc (.fpt)                 the container: every classifier and td01
//     F<year>\protbuch.dbf current.dbf otdel.dbf stust.mem
//     F<year>\ispol  nvers  platpor  Copy      empty folders of the database
//     OT_EXL\                                  the templates of the statutory forms
//     BUDOT\                                   with `full`: the budget department's folder
//     OBMEN\                                   with `full`: the lower budgets' exchange archives
//     F<year>\2_GRBS\                          with `full`: the chief administrator's database
//     Orveplus\                                with `full`: the reporting product's exchange folder and database
//
// Laying is all-or-nothing: the installation is built in a temporary folder beside DIR and
// renamed into place at the end, so a failure leaves DIR as it was. DIR must be missing or
// empty; with `replace` an existing installation is replaced whole (the old folder is moved
// aside and removed only once the new one is in place).
#pragma once

#include <QString>
#include <cstdint>
#include <functional>

#include "platform/core/decimal.h"

namespace orve::demo {

struct Options {
  int year = 0;        // working year from 2000; 0: the current year
  int month = 0;       // working month 1..12; 0: this month in the current year, December otherwise
  int postings = 300;  // number of postings of the month laid (of each month with `full`) in `td01`
  uint32_t seed = 1;   // the same seed lays the same data
  bool replace = false;
  bool paydocs = false;  // the budget department's archive `platpor\tplat.dbf` with documents of the month
  bool payers = false;  // `dog_rp.dbf` with a few contracts of payers, and two of their payers in `bsporg1`
  // With `paydocs`: the plan lines of its documents, the operations, the account settings and two
  // plan correspondences in `tsp4` (assignments and limits into the statement).
  bool plans = false;
  // The treasury's expense register as an xlsx workbook with its stored layout, the import form's
  // settings naming both, and the correspondences and kinds of funds its rows need.
  bool expenseRegister = false;
  // The whole installation the command lays: the budget department's own folder `BUDOT` named
  // by `vvvput` (its payment archive, the lines of its orders, plans, operations and accounts),
  // the statements' opening balances and the import layouts of the table check. Without it the
  // budget department works in the database itself, as the subsystems' fixtures expect. The
  // whole installation is also the centre of two lower budgets (`vvvobf` 1, their archives in
  // `OBMEN`), holds a chief administrator's database below its own, and the own monthly
  // report's scheme, formula table and the working month's ledger.
  bool full = false;
  // The budget of a region (`vvvbud` 1) in place of a municipal district's (2): with `full` the
  // centre of its lower budgets, to which their reports' form opens the page "Реестры" from
  // 2006 and the page of reports before.
  bool region = false;
  std::function<void(const QString&)> progress;  // one Russian line per step
};

struct Layout {
  QString root;            // DIR: program folder and installation root
  QString adminFolder;     // DIR/ADMFIN
  QString databaseFolder;  // DIR/F<year>
  QString container;       // DIR/F<year>/budget.dbc
  QString storedContainer; // "C:\F<year>\budget.dbc", as `ptbc` holds it
  QString department;      // DIR/BUDOT with `full`, else the database folder
  QString exchange;        // DIR/OBMEN with `full` (the lower budgets' archives), else empty
  QString account;         // the budget account of the postings (`chet`) ...
  QString bank;            // ... and its bank (`nbank`)
  int year = 0;
  int month = 0;           // the month laid (the postings' last month)
  // The working month `mes`/`vvvmes`: the month laid; January in the whole installation, so no
  // month of its year is closed and every store is allowed.
  int workingMonth = 0;
  int postings = 0;
  Decimal total;           // sum of `sumst` over every posting (exact)
  Decimal receipts;        // sum over the postings whose debit account takes money in ("510")
};

// Lays the installation; throws orve::Error with a Russian message when it cannot.
Layout lay(const QString& dir, const Options& options = {});

}  // namespace orve::demo
