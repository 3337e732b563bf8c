// The classifiers of a chief administrator's database brought in line with its parent's, as
// steps of the transfer of receipts and disposals from the parent database.
//
// The parent's tables are read by file from the parent base folder `puth01` (the database's
// own folder serves when `puth01` names it): opened shared for reading only, never locked or
// written, and closed when the step that opened them ends. The current classifiers are the
// session's work areas when the editor has them open, else the container's tables (`basebdg`)
// or the free tables of the database folder.
//
// Each step that rewrites rows of one classifier does so in one transaction under that table's
// file lock, so another workstation never sees a step half done and a killed workstation leaves
// the table as it was. A classifier another workstation holds a row of refuses the step:
// "Классификатор <table> занят другой станцией. Перенос прерван." is shown, the rows of that
// step stay as they were and the step tells the transfer to stop. Work found to be needed is
// worked out before the lock is taken; a step with nothing to change takes no lock.
//
// From the new revenue codes of the pre-transfer synchronisation on, rows marked deleted take
// part like live rows in both databases: a key held only by a deleted row counts as present, and a deleted
// parent row is copied as a live one. Where several parent rows share a key, the first in the
// parent's record order supplies the fields.
#pragma once

#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "platform/core/value.h"
#include "platform/dbf/dbf.h"

namespace orve::statement {

// Every row of the table as it is now, rows marked deleted included, in record order.
std::vector<DbfRecord> rowsOf(DbfTable& t);

// A row taken from a parent table: its fields by name, kept after the parent is closed.
using NamedRow = std::vector<std::pair<QString, Value>>;

// The tables of the parent base folder, opened for reading on first use and closed with this.
class ParentTables {
 public:
  // `realFolder` empty: the folder of `puth01`.
  explicit ParentTables(const QString& realFolder = QString());
  ~ParentTables();
  ParentTables(const ParentTables&) = delete;
  ParentTables& operator=(const ParentTables&) = delete;
  // The parent's table, or nullptr when its file is missing.
  DbfTable* table(const QString& name);
  void close();

 private:
  QString folder_;
  std::map<QString, std::unique_ptr<DbfTable>> open_;
};

// The current database's classifiers: the session's work area of the table's name when the
// editor has one open, else the table opened here (shared) and closed with this.
class CurrentTables {
 public:
  CurrentTables();
  ~CurrentTables();
  CurrentTables(const CurrentTables&) = delete;
  CurrentTables& operator=(const CurrentTables&) = delete;
  // The current table, or nullptr when the database has none of that name.
  DbfTable* table(const QString& name);

 private:
  QString folder_;
  QString container_;
  std::map<QString, std::unique_ptr<DbfTable>> open_;
};

// The message of a classifier held by another workstation, and its showing.
QString busyText(const QString& table);
void showBusy(const QString& table);
// Runs a step; a table another workstation holds (a row of it, or the whole table opened
// exclusively) shows the message of that table and stops the transfer (false).
bool unlessBusy(const std::function<bool()>& step);

// The pre-transfer synchronisation: the additional classification, the OKATO of organisations'
// accounts, new revenue codes, their opening balances, the KOSGU sibling fill and (from the
// working year 2019) the structure check, the balance check, the kinds of funds and the purpose
// codes. False when the transfer stops (its message shown); what was done before stays.
bool syncBeforeTransfer();

// The debit revenue codes (`rasdd`, `dkd`, `kim`, `rasdd` filled) of the transferred rows that
// the current `tsp2n` lacks, appended with only `rasd`, `dkd` and `kim`. False when `tsp2n` is
// held by another workstation (message shown). `appended` receives the number added.
bool completeRevenueCodes(const std::vector<DbfRecord>& rows, int* appended = nullptr);

// What the code synchronisation collects from the parent for a later write.
struct CollectedCodes {
  std::map<QString, std::vector<NamedRow>> rows;  // by classifier, one row per code
  // The names of every live parent target item with a name: trimmed `cst` -> `im`, `imdop`.
  std::map<QString, std::pair<Value, Value>> targetNames;
  bool haveTargetNames = false;
};

// The code synchronisation: the parent rows of every code the transferred rows use (and every
// parent bank). A classifier whose parent file is missing is skipped. Nothing is written here;
// the parent's tables are closed before it returns.
CollectedCodes collectCodes(const std::vector<DbfRecord>& rows);

// The write of the collected rows, made only when the working copy holds at least one row:
// each classifier in its order in one transaction; a missing key is inserted, a present one
// overwritten or left as its classifier says; then every target item takes the parent's name.
// False when a classifier is held by another workstation (message shown; the classifiers
// written before it stay).
bool writeCollectedCodes(const CollectedCodes& codes, int workingCopyRows);

// The correspondence update: the pairs of the transferred rows missing from `tsp4` appended
// (only when `tsp2n` has the field `kosgu`), then the correspondences that do not agree with the
// chart of accounts `pbch` marked deleted. An empty chart shows "План счетов пуст. Выполните
// обновление плана счетов" and stops the transfer (false); a held `tsp4` stops it too.
bool updateCorrespondences(const std::vector<DbfRecord>& rows);

}  // namespace orve::statement
