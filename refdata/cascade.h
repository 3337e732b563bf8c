// The key cascades of the classifier's edit cycle: a changed short name of an organisation
// (`bsporg`) carried into `bsporg1` and the recipients `bspl`, and a changed account of an
// organisation (`bsporg1`) carried into the budget department's tables `bd01`-`bd03`,
// `bd11`-`bd13`.
//
// Each cascade is all-or-nothing: every target table there is, is opened and taken under its
// file lock inside one transaction, and the rows change there; a table another workstation
// holds rolls everything back with "Получатель не доступен для изменений.Файл <name>!", and a
// process killed half-way is rolled back by the next opening of the folder. A missing table is
// skipped. Run inside the transaction of the edit cycle's confirmation (a save point of it), a
// refusal here takes the classifier's row back as well.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

#include "platform/dbf/dbf.h"

namespace orve::refdata {

// `korg` old → new in bsporg1 (`bsporg1Path`, empty: none) and bspl (`bsplPath`).
bool cascadeKorg(const QString& bsporg1Path, const QString& bsplPath, const QString& oldKey, const QString& newKey);

// The budget department's tables in their order of change.
QStringList budgetDepartmentTables();
// The folder they are in: `vvvput`, else the database folder (real path).
QString budgetDepartmentFolder();

// fubspor1: `nrspol`/`bpol` old pair → new pair in every budget-department table (rows with a
// blank `nrspol` stay). `bsporg1Path` is the organisations' accounts: when the old pair is some
// row's consolidated account (`nrs1`/`nomb1`) the user is asked first, and anything but Yes
// changes nothing. False when refused or a table could not be had.
// With `ask` false the question is taken as answered (fubspor1Agreed, asked before the
// caller's transaction).
bool fubspor1(const QString& newNrs, const QString& newNomb, const QString& oldNrs, const QString& oldNomb,
              const QString& bsporg1Path, const QString& folder, bool ask = true);
// The question alone: true when the old pair is nobody's consolidated account or the user
// answers Yes.
bool fubspor1Agreed(const QString& oldNrs, const QString& oldNomb, const QString& bsporg1Path);
bool fubspor1(const QString& newNrs, const QString& newNomb, const QString& oldNrs, const QString& oldNomb);

// While one lives, the cascades run inside the caller's transaction keep the tables they opened
// open and under their file locks until it goes (the caller lets it go once its transaction
// has committed or rolled back), so no other workstation writes a row of theirs before the
// transaction is over.
// A cascade that fails under a hold keeps its message ("Получатель не доступен …") for the
// caller to show once the transaction is over, so no table stays locked while it is on screen.
class CascadeHold {
 public:
  CascadeHold();
  ~CascadeHold();
  CascadeHold(const CascadeHold&) = delete;
  CascadeHold& operator=(const CascadeHold&) = delete;
  // Shows the kept message, if any, and forgets it.
  void showNotice();

 private:
  friend struct CascadeHoldAccess;
  CascadeHold* outer_ = nullptr;
  std::vector<std::unique_ptr<DbfTable>> tables_;
  QString notice_;
};

// Called inside a confirmation's transaction each time one of its tables has been written
// (the classifier's row, then each target of the cascade), with that table's path; tests stop
// a process there. Empty: nothing.
std::function<void(const QString& table)>& confirmationWritten();

}  // namespace orve::refdata
