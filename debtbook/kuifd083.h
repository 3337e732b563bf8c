// "Расчет карточки" for card kind "6": the inventory list of debt on budget loans (form 0504083)
// at the report date `dat2kr`. One line per borrower's account and bank, contract and account
// text, with the debt on principal, interest, fines and penalties (the document kinds "1" to "4"
// of card kind "6" in `ustdolg`) and their total, then the line "ИТОГО" numbered 0. The list goes
// to the work table `q38` of the workstation folder, is shown read-only in the browse
// "kuifd057", and the print button fills "f0504083.xlt" with it. Nothing is stored in the
// database: the inputs are read shared without locks.
//
// Amounts are roubles as posted: every posting dated on or before the report date adds its
// amount on the debit side of a debt account and subtracts it on the credit side; an opening
// balance of `ved00` counts with its sign (debit-positive, as postings are), so a credit balance
// lowers the debt. A missing `ved00.dbf` counts as empty.
#pragma once

#include <QDate>
#include <QString>
#include <vector>

#include "debtbook/kuifd.h"
#include "platform/core/decimal.h"
#include "platform/dbf/dbf.h"
#include "platform/mem/varstore.h"

namespace orve::debtbook {

// The date part of the list's title, " от dd/mm/yyyy г.".
inline Var<QString> zagd{"zagd"};

struct InventoryInputs {
  QDate reportDate;  // `dat2kr`
  QString creditor;  // the borrower chosen on the page; empty for all
  bool contractChosen = false;
  QString ndog;
  QDate ddog;
};

// One line of the list (the layout of `q38`).
struct InventoryRow {
  QString nrs, nomb, ndog, ndnk, kName;
  QDate ddog;
  Decimal sum1, sum2, sum3, sum4, sum5;
  int npp = 0;
};

// The lines in their order, numbered, and "ИТОГО" last.
std::vector<InventoryRow> computeInventory(const InventoryInputs& in, const TurnoverSources& src);

std::vector<DbfField> inventoryFields();
void writeInventory(const QString& path, const std::vector<InventoryRow>& rows);

// The program: the page's choices, the computation under a progress window (Esc cancels: the
// last key is Esc and no browse opens), `q38` and its browse.
void kuifd083();

// Run once the list's browse has opened (tests drive it here).
std::function<void(ui::BrowseWindow&)>& kuifd083Opened();

}  // namespace orve::debtbook
