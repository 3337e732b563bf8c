// "Просмотр долговой книги по пр.119н" and "Импорт Excel" of the debt-book page.
//
// The button shows the stored book of the report date in the shorter layout of the order 119н:
// - one budget part ("Областной" or "Филиалы + МО") of sections 1.1, 1.2, 2 and 4 from the month
//   file `ispol\dolg<mm>.dbf`, in the full view's units (amount × `edizm` ÷ `drub`, unrounded,
//   shown with `vsp1` places), stored back in roubles with `edizm` 1 (`storeBook`);
// - "Свод" (the click with that part, or the right click): the own rows in full and the branches'
//   rows summed by currency and form of obligation, stored into `ispol\dolgmf<mm>.dbf` (roubles,
//   `edizm` 1), where the rows of the section and subsection of any date are replaced;
// - section 3: the securities register `ispol\dolgcb<mm>.dbf`, filled by "Импорт Excel" from the
//   first sheet of a workbook. The register holds roubles; the views show its amount columns
//   ÷ `drub` and store them back × `drub`.
// Every store replaces its rows in one transaction under the file's lock: another workstation
// holding the file gets "Повторите попытку" and the file is untouched.
#pragma once

#include <QDate>
#include <QString>
#include <array>
#include <functional>
#include <optional>
#include <vector>

#include "debtbook/dolg.h"
#include "platform/ui/browse.h"
#include "platform/core/value.h"

namespace orve::debtbook {

// ---- the consolidated book ----

// The 19 fields of `dolgmf<mm>.dbf`, each as the month file has it.
std::vector<DbfField> consolidatedFields();
// The consolidated rows of the date, section and subsection of the month file: the own rows
// ordered by creditor, number and date, then one row per currency and form of obligation of the
// branches; debts in the unit `drub` (unrounded), numbered, then "ИТОГО". Empty when the file
// holds no row of the date, section and subsection.
std::vector<BookRow> consolidatedRows(DbfTable& month, const QDate& dat, const QString& rasd, const QString& podrasd, int drub);
// Stores the rows (debts in roubles) into the consolidated file in place of its rows of the
// section and subsection, of any date; a missing file is created.
Stored storeConsolidated(const QString& path, const QString& rasd, const QString& podrasd, const std::vector<BookRow>& rows);

// ---- the securities register ----

// `fil`, `krn` and `nom1` … `nom24`; `amountColumn(n)` tells the numeric ones (n from 1).
std::vector<DbfField> registerFields();
bool amountColumn(int n);
// The register's 24 columns as its browses show them: the numbered headings, the amounts in the
// picture `svf`, the kind of issue in 15 characters, its form and legal act in 20.
std::vector<ui::BrowseColumn> issueColumns();

// One row of the register: amounts as Decimal values, texts as texts.
struct Issue {
  QString fil, krn;
  std::array<Value, 24> nom;
  bool total() const;  // "ИТОГО" or "Всего" in `nom1`
};
std::vector<Issue> readIssues(DbfTable& t, const std::function<bool(const Issue&)>& keep = {});
// Replaces the register's rows that `goes` takes (all of them without it) by `rows`.
Stored storeIssues(const QString& path, const std::function<bool(const Issue&)>& goes, const std::vector<Issue>& rows);

// The sum in roubles of `zadol` × `edizm` of the section-3 rows of the own funds of the report
// date in the month file; nullopt when the file is missing or holds none.
std::optional<Decimal> controlFigure(const QString& monthPath, const QDate& dat);

// Where the securities sheet's rows lie: the row "Ценные бумаги" of `nvers\xl_set.dbf`, added
// (or the table created) when missing, in one transaction under the table's lock.
struct SheetLayout {
  int begrow = 7, endcol = 1;
  QString endkey = QStringLiteral("ИТОГО");
};
SheetLayout securitiesLayout();
// The rows of the first sheet from `begrow` up to the row before the first whose column `endcol`
// (from 0) holds `endkey`; columns B to Y give `nom1` to `nom24`, `fil` "1". nullopt when that
// row is not found. A file that cannot be read is an orve::Error.
std::optional<std::vector<Issue>> readSecuritiesSheet(const QString& path, const SheetLayout& layout);
// The three total rows of the import appended: "Внутренний долг ИТОГО" and "Всего" with the sums
// of columns 10, 13 and 21 to 24, "Внешний долг ИТОГО" without amounts.
void appendSecuritiesTotals(std::vector<Issue>& rows);

// ---- the page's buttons ----
void order119View(bool rightClick);
void securitiesImport();
class FormKred;
// Connects "Просмотр долговой книги по пр.119н" (click and right click) and "Импорт Excel".
void connectOrder119(FormKred* form);

}  // namespace orve::debtbook
