// The unidentified receipts of the demo installation (see unidentified.h).
#include "tools/demo/unidentified.h"

#include "books/ledger/orders.h"
#include "tools/demo/catalogue.h"

namespace orve::demo {

namespace {

// Two fixed opening balances and a total computed from those same two constants are written as the
// carry-over table, so the total row agrees with the rows above it.
const char* const kOlder = "12430.00";
const char* const kLast = "35800.15";

// Takes only text that parses as a decimal: the result is dereferenced without a check.
Decimal money(const char* s) { return *Decimal::parse(QString::fromLatin1(s)); }

}  // namespace

// 12430.00 + 35800.15 = 48230.15.
Decimal unidentifiedAtYearStart() { return money(kOlder) + money(kLast); }

void layUnidentifiedBalances(const QString& db, int year) {
  const QString chet = QString::fromLatin1(kBudgetAccount), nomb = QString::fromLatin1(kTreasuryBank);
  const QString code = QString::fromLatin1(kUnidentifiedCode);
  books::orders::writeCarryOver(db + QStringLiteral("/ispol/nev00.dbf"),
                                {{chet, nomb, QString::number(year - 2), code, money(kOlder)},
                                 {chet, nomb, QString::number(year - 1), code, money(kLast)},
                                 {QStringLiteral("ИТОГО"), QString(), QString(), QString(), unidentifiedAtYearStart()}});
}

}  // namespace orve::demo
