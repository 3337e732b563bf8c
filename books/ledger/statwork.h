// What the statutory statements of page 1 (the notice 0504805, the turnover statement 0504036,
// the revenues by administrators) share: tables of the database folder read by name, the
// counterparties whose postings count, amounts in the unit of the report, the period text of
// their titles and the work tables they leave in the workstation folder (the organisations,
// the unit rule and the classifiers' names come from statement_common.h).
#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

#include "books/ledger/ledger.h"
#include "platform/core/decimal.h"
#include "platform/dbf/dbf.h"

namespace orve::books::stat {

// What every statement of these reads of the selection: the database folder, the period (an
// empty bound is open), the unit and its decimals, the kinds of financial provision ("1,2";
// empty: all).
struct Period {
  QString folder;
  QDate ndr, kdr;
  Decimal rub = Decimal::fromInt(1);
  int sp2 = 2;
  QString myvfo;
};

// A table of the database folder by name (case-insensitive lookup).
QString tableIn(const QString& folder, const QString& name);
// Every row not marked deleted; a missing table has none.
void eachRow(const QString& path, const std::function<void(const DbfTable&, const DbfRecord&)>& f);
// A text field of the row, empty when the table has no such field.
QString text(const DbfTable& t, const DbfRecord& r, const char* name);
QString noBlanks(QString s);

// The kinds of financial provision chosen, the ledger's rule.
using ledger::kindsOf;
using ledger::kindChosen;

// The multiplier of a posting: `edizm`, where an empty or zero unit (older postings) counts 1.
Decimal units(const Decimal& edizm);

// " за " + the date when both bounds are one day, else " за период с " + ndr + " по " + kdr.
QString periodText(const QDate& ndr, const QDate& kdr);
// " за период с " + ndr + " по " + kdr.
QString rangeText(const QDate& ndr, const QDate& kdr);
bool inPeriod(const QDate& dv, const QDate& ndr, const QDate& kdr);

// Writes a work table whole: a new file beside it, synced and renamed over it, so a killed
// station leaves the old table or the new one, never a part.
void writeWork(const QString& path, const std::vector<DbfField>& fields, const std::function<void(DbfTable&)>& fill);

}  // namespace orve::books::stat
