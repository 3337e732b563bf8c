#pragma once
// Classifier rows from the budget department's database: the codes and counterparty accounts
// that new postings written from the department's documents use are brought into the local
// classifiers, so that the statement's checks find them.
//
// Two phases. `collect` reads the department's classifiers (shared, only read) and keeps, per
// local classifier, the rows the new postings use (in the add-only mode without those the local
// classifier already holds as live rows); `copy` writes them into the local classifiers once
// the working copy holds rows. Each local classifier is written in one transaction under its
// file lock: its rows are read again under the lock, then every candidate is appended, recalled
// or replaced by its key, so two workstations bringing one code at once file it once, and a
// killed one leaves the classifier as it was. A classifier another workstation holds is named
// and left as it is; the others are still completed.

#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <vector>

#include "platform/core/value.h"

namespace orve::statement::deptclass {

using Row = std::map<QString, Value>;  // field name (lower case) -> value

struct Context {
  QString departmentReal;  // the department's folder (real path)
  // The real path of a local classifier by table name; empty or missing: not completed.
  std::function<QString(const QString&)> localTable;
  bool addOnly = true;                      // "добавление в класс." ticked
  bool linesCarryClassification = false;  // some line of the department's bd11.dbf has `dkd`
  int kosguLength = 3;
  QString rchet, rnbank, grim, grinn;     // the statement's own account and the organisation
};

// One department file feeding one local classifier, in the order of the copy.
struct Source {
  const char* local;  // local classifier
  const char* file;   // department file
};
const std::vector<Source>& sources();

struct Candidates {
  struct Set {
    size_t source = 0;      // index in sources()
    std::vector<Row> rows;  // one per local key, in the department's record order
  };
  std::vector<Set> sets;  // in the order of the copy
};

// The new rows as they stand before their accounts: `rk`, `rasdr`, `cst`, `cstv`, `pvid`,
// `st`, `nrs`, `nomb`, `lich`, `blich`, `rasddr`, `dkdr` and the matching code `rasd`
// (not empty for an expense row). Empty codes take part in no match.
Candidates collect(const std::vector<Row>& rows, const Context& c);

struct Copied {
  int appended = 0, recalled = 0, replaced = 0;
  QStringList busy;    // local classifiers held by another workstation, left as they were
  QStringList failed;  // errors of classifiers left as they were (a value their field cannot hold)
};
Copied copy(const Candidates& candidates, const Context& c);

// "Классификатор <table> занят на другой станции. ..." for the busy ones.
QString busyMessage(const QStringList& busy);

}  // namespace orve::statement::deptclass
