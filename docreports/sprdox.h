// Option 1 of the reports panel. Without parents' payment contracts (`rodiplata` 0) the
// certificate of revenues "Справка о доходах": receipts and refunds by revenue code with their
// number of documents and totals, into q23, printed through `spravka` or `spravka1`. With them
// (`rodiplata` 1) the control statement "Контрольная ведомость": receipts and refunds by code
// and payer account stored here beside those of the finance body's database of the year, into
// q21, printed through `sprplat`. Both clicks give the same statement. Nothing is stored.
#pragma once

#include <QString>
#include <vector>

#include "docreports/selection.h"
#include "platform/core/decimal.h"

namespace orve::docreports::sprdox {

struct Row {
  QString rasd1, rk, rasd, dkd, im;
  Decimal doxod, kl;
};

// The certificate's rows: receipts by code, administrator and (with `dopd`) additional
// classification, "И Т О Г О  ПОСТУПИЛО", the refunds, "И Т О Г О  ВОЗВРАТ" and
// "В С Е Г О  Д О Х О Д О В"; a total only over rows that exist.
std::vector<Row> certificate(const Scope& s, bool dopd);
// "Справка о доходах " + the period part + the account part.
QString certificateTitle(const Scope& s);
// The work table's fields in the certificate's order for the two switches.
std::vector<DbfField> certificateFields(bool asvadm, bool dopd);

struct ControlRow {
  QString rasd, dkd, nrs, nomb, im;
  Decimal deb, debuf, kre, kreuf;
};

// The finance body's database of the year beside the stored database folder `puth`: its last
// five characters before the final separator replaced by "F" + year (either separator; the
// folder's own separator kept).
QString financeFolder(const QString& puth, int grgod);

// The control statement's rows over this database and `other` (the real path of the finance
// body's folder; empty: none). `today` bounds a period without a date.
std::vector<ControlRow> control(const Scope& s, const QString& other, const QDate& today);
QString controlTitle(const Scope& s);

// The certificate or the control statement by `rodiplata`.
void click();

}  // namespace orve::docreports::sprdox
