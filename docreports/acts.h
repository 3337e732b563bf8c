// Options 5 and 6 of the reports panel: the reconciliation acts with the treasury office (ОФК).
//
// "Акт сверки (доходы)" sets, code by code, the treasury's receipts of the month and of the year
// against the receipts posted in td01 (work table q07, editable: the user types the reasons of
// the differences into `pris` and may correct figures; the differences and the total row follow
// every change). "Акт сверки (расходы)" sets the treasury's outflows against the cash outflows
// posted in td01 and against the financing the budget department paid out by its payment orders
// (work table q17, read-only).
//
// Both offer the register import `fot_imp` first (through the command registry), which reads the
// treasury's figures into the workstation's q_vipad.dbf. An import counts only when that table
// holds rows afterwards: the import creates the table before it reads the workbook, so an empty
// table is a failed or abandoned import, and the act is then drawn up from the saved act, as one
// without import, and says so.
//
// The last act of each kind is kept in the database's ispol\aktdox.dbf and ispol\aktras.dbf; its
// treasury figures (and for receipts the reasons) come back in the next act. A saved act is
// replaced by a new file written aside and swapped in while the old one is held exclusively, so
// a file another workstation has open stays as it was and the user is told.
#pragma once

#include <QSet>
#include <QString>
#include <vector>

#include "docreports/selection.h"
#include "platform/core/decimal.h"

namespace orve::docreports::acts {

// The texts the acts show of their own.
inline const char* const kNotImported = "Данные ОФК не импортированы. Использованы данные сохраненного акта.";
QString busyText(const QString& path);            // "Акт сверки не сохранен: файл … занят."
QString missingDepartmentFile(const QString& name);  // "В базе бюджетного отдела нет файла …"

// ---- the act of receipts ----

struct ReceiptOptions {
  Scope scope;
  bool transfers = false;  // "Включать трансферты в акт сверки дох."
};

struct ReceiptRow {
  QString bk;
  Decimal summes, sumgod, summes1, sumgod1, ost, ost1;
  QString pris;
};

// The source operation codes of `tsp4`: characters 7-9 of `nk` of the rows of credit kind "3".
QSet<QString> sourceOperations(const QString& folder);

// The finance body's figures by code key (unformatted, no blanks), the treasury's rows of
// q_vipad (`imported`: an import counted) and the saved act merged into the rows of the act,
// ordered by code, with "ИТОГО" last and the differences set.
std::vector<ReceiptRow> receipts(const ReceiptOptions& o, bool imported);

// The saved act brought to its current layout (rewritten when older); nothing when missing.
// Throws FileInUse when it must be rewritten while another workstation has it open.
void upgradeSavedReceipts(const QString& folder, bool asvadm);

// "Акт сверки по поступлениям в бюджет " + period (+ the account part when `withAccount`).
QString receiptsTitle(const Scope& s, bool withAccount);

// ---- the act of expenses ----

struct ExpenseRow {
  QString bk;
  Decimal summes, sumgod, summes1, sumgod1, summes2, sumgod2, ost, ost1, ost2, ost3;
};

// The rows of the act with "ИТОГО" last; `messages` gets what the user is told about the
// budget department's database.
std::vector<ExpenseRow> expenses(const Scope& s, const QString& vvvput, bool imported, QStringList* messages);
QString expensesTitle(const Scope& s);

// ---- storing ----

// Writes the rows as the new saved act (receipts: every row; expenses: all but the total, `bk`
// 27 characters, 40 after an act without import). False, with the message shown, when another
// workstation holds the file; the old file then stays.
bool storeReceipts(const QString& folder, const QString& q07);
bool storeExpenses(const QString& folder, const std::vector<ExpenseRow>& rows, bool withoutImport);

// The recomputation of an edited receipts act: each row's differences and the total row from the
// rows above it. Returns true when something changed.
bool recomputeReceipts(DbfTable& q07);

// The clicks of options 5 and 6.
void clickReceipts();
void clickExpenses();

}  // namespace orve::docreports::acts
