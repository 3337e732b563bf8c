// What the classifier pickers of a statement line decide and write: which picker a grid column
// opens, the buttons of "Классификаторы", the row filters, and the writes of a chosen classifier
// row into the line, with the clearing of the other side of the correspondence.
//
// A line here is the text of its fields by lower-case name (a missing field reads empty); the
// form reads it from the current row of the working copy and writes it back when a row was
// chosen on a writable line.
#pragma once

#include <QDate>
#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>

#include "platform/dbf/dbf.h"
#include "statement/grid.h"

namespace orve::statement {

using Line = QMap<QString, QString>;

// Reading a line from a record, and writing back the fields the record has.
Line readLine(const DbfRecord& r);
void writeLine(DbfRecord& r, const Line& line);

enum class Picker {
  None,
  Notes,            // "СПИСОК ПРИМЕЧАНИЙ."
  Organisations,    // button 1
  Correspondences,  // button 2
  Expense,          // button 3
  Kosgu,            // button 4, grid control off
  Revenue,          // button 5
  Sources,          // button 6
  Contracts,        // button 7 (never shown)
  Ministries,       // button 8
  TargetItems,      // button 9, grid control off
  BudgetGrid,       // buttons 4 and 9 with the grid control on
  PurposeCodes,     // the `dopkod` column
};

// The picker of a grid column by its data source; the first matching rule wins. A bare field
// name stands for the field of the working copy.
Picker pickerFor(const QString& source, bool panelHidden, bool sdopkodExists, int kset);

struct PickerButton {
  QString caption, table, key, title;
  Picker picker = Picker::None;
  bool shown = true;
};
// Buttons 1-9 of "Классификаторы"; `kset` 1 turns 4 and 9 into the budget code grid.
PickerButton pickerButton(int n, int kset);

// The settings the pickers read.
struct PickSettings {
  QString vidbud;  // kind of workstation: "1", "2", ...
  QString us510, us610;
  int ch26 = 2;
  int mtuskddo = 1, mtuskdra = 1;
  int kset = 2;
  int kolscst = 10, st = 3;
};

// A line is written by the code pickers only when its month is not before the working month.
bool lineWritable(const QDate& rdv, const QDate& grmes);

// Row filter of revenue codes, sources, KOSGU and target items by the view mode (1 "Краткий",
// 2 "Полный", 3 "Из базы"); "Из базы" counts only where `fromBase` (revenue codes, sources).
bool viewShows(int mode, bool fromBase, const QString& iskl, const QString& kod);
// Row filter of "Корреспонденции" by the page (1 "Выписка", 2 "Доходы", 3 "Расходы", 4 "ИФДБ").
bool correspondenceShown(int page, const QString& prd, const QString& prk);
// A `korg1` of nothing but commas, zeros and ones (or blanks) counts as empty.
bool noteEmpty(const QString& korg1);

// The kinds of the line's correspondence (`prd`, `prk` of its `tsp4` row).
struct Kinds {
  QString debit, credit;
  QString of(Side s) const { return s == Side::Debit ? debit : credit; }
};

// After a pick on `picked`, the other side by the first matching case of one table.
enum class CodeKind { Expense, Revenue, Source, Grid };
// Returns the case applied ('A'-'D'), 0 for none.
char clearOtherSide(Line& line, Side picked, CodeKind kind, const Kinds& k, const PickSettings& s);

// Simultaneous choice of a revenue code for both sides.
bool revenueForBoth(const Line& line, const Kinds& k, const PickSettings& s);

// Rows of the classifiers, as the pickers read them.
struct ExpenseRow {
  QString rk, rasd, cst, cstv, pvid, rasdd, dkd;
};
struct RevenueRow {
  QString rasd, dkd, kim;
};
struct GridRow {
  QString rk, rasd, cst, cstv, pvid, st;
};
struct CorrespondenceRow {
  QString nd, prd, nk, prk, nd1, nk1, istd, istk;
};
struct OrganisationRow {
  QString nrs, nomb, ved, korg, korg1;
};

// "Коды доходов": whether the transfer pair is the target, and on which side the target lies.
struct RevenueTarget {
  bool transfer = false;
  Side side = Side::Debit;
};
RevenueTarget revenueTarget(Side picked, const Kinds& k, bool transferColumn, int page);

void writeExpense(Line& line, Side picked, const ExpenseRow& row, const Kinds& k, const PickSettings& s);
// `transferColumn`: the current column is on `dkdr`/`rasddr`; `page` as above.
void writeRevenue(Line& line, Side picked, const RevenueRow& row, const Kinds& k, const PickSettings& s, bool transferColumn,
                  int page);
void writeSource(Line& line, Side picked, const QString& ist, const Kinds& k, const PickSettings& s);
// KOSGU (`field` "st") or target item ("cst"), grid control off.
void writeCode(Line& line, Side picked, const QString& field, const QString& code, const PickSettings& s);
void writeGrid(Line& line, Side picked, const GridRow& row, const Kinds& k, const PickSettings& s);
// Returns the second line to offer ("Добавить вторую проводку ..."), built from the line as it
// was before the pick, when the pick qualifies for one.
std::optional<Line> writeCorrespondence(Line& line, const CorrespondenceRow& row, const PickSettings& s);
QString secondPostingQuestion(const CorrespondenceRow& row);
// `expenseLine`: the page "Расходы", `rasdr`/`rasdr1` filled, or a kind "2".
void writeOrganisation(Line& line, const OrganisationRow& row, bool expenseLine);
bool expenseLine(const Line& line, const Kinds& k, int page);
// The linked-account text `korgnrs1`: the linked row's account, its short name, "//" and the
// chosen short name; the chosen name alone without a linked row.
QString linkedAccountText(const QString& korg, const std::optional<OrganisationRow>& linked);

// Preselection of a revenue code for an empty current code: does `rasdd` suit the accounts?
bool revenueSuggested(const QString& rasdd, const QString& nd, const QString& nk);

}  // namespace orve::statement
