// The imported register tables of the workstation folder, which the register import `fot_imp`
// hands to the code that opened it, and the kinds of register its import chooses between.
//
//   q_vipis.dbf  the rows of a treasury register, statement or expense report: thirteen fields
//                (fourteen with `period_z` from an expense report by code parts; the treasury
//                statement import writes a five-field form) — readers test fields by name
//   q_vipad.dbf  the treasury's figures of a reconciliation act by budget code: kod, summes,
//                sumgod
//
// Both belong to the workstation and live from one import to the next: every import makes its
// table anew (written aside and renamed into place), nothing is appended to an earlier run's.
// Callers erase the table before they open the form and take a missing file for "nothing
// imported".
#pragma once

#include <QString>
#include <utility>
#include <vector>

#include "platform/dbf/dbf.h"

namespace orve::import {

std::vector<DbfField> qVipisFields();  // idp … pri, thirteen
std::vector<DbfField> qVipadFields();  // kod C(35), summes N(20,2), sumgod N(20,2)
// The expense report's form: the thirteen and `period_z` C(13).
std::vector<DbfField> qVipisPeriodFields();

// The real path of a table of the workstation folder.
QString stationTable(const QString& name);
// The real path of a table of the database folder (the classifiers).
QString databaseTable(const QString& name);

// Makes the table at `realPath` anew, empty, with `fields` (an earlier file is replaced whole).
void recreateTable(const QString& realPath, const std::vector<DbfField>& fields);

// The workbook registers by layout identifier.
enum class RegisterKind { ByCode, PaymentDocuments, PersonalAccounts, ByOrganisations, ExpenseReport };
RegisterKind registerKind(int ident);

// The value of an amount or code read from its start as the platform reads a number: leading
// blanks skipped, a sign, digits and one decimal point (a comma counts as one); reading stops at
// the first character that cannot continue the number. `noBlanks` removes every blank first, so
// a thousands separator does not end it.
Decimal amountOf(QString text, bool noBlanks);
// True when the text read from its start as above is a number other than zero (any length).
bool nonZeroFromStart(const QString& text);
// True when an amount's text is empty or a number (blanks and no-break spaces aside, a comma
// the decimal point): "1 234,50", "-2.5", "12"; not "сто рублей" or "12 руб".
bool amountIsNumber(const QString& text);

// The rows a reader leaves out that held something (a code or an amount), counted by reason in
// the order the reasons were first met, so that the review's title or the protocol line says
// how many rows went and why. Rows that hold neither (blank lines, captions) are not counted.
class Dropped {
 public:
  void add(const QString& reason);
  int count() const;
  // "не принято строк: 3 (сумма не число — 1, нет кода — 2)"; empty when none went.
  QString summary() const;
  // The summary after "; ", as a title or message goes on; empty when none went.
  QString text() const { return count() ? QStringLiteral("; ") + summary() : QString(); }

 private:
  std::vector<std::pair<QString, int>> reasons_;
};
// The reasons the readers give.
inline const QString kNotANumber = QStringLiteral("сумма не число");
inline const QString kNoCode = QStringLiteral("нет кода");
inline const QString kZeroAmount = QStringLiteral("сумма 0");
inline const QString kUnknownKosgu = QStringLiteral("КОСГУ нет в классификаторе");

}  // namespace orve::import
