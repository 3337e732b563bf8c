// Numbers and dates as workbook files carry them. Amounts go to the file as the decimal text of
// orve::Decimal and come back through the same text, never through binary floating point.
// A number text of up to 16 significant digits is taken exactly; a longer one is a binary
// double's text (a cached formula result "0.30000000000000004") and is taken to the 15
// significant digits the spreadsheet itself shows, as are the doubles of .xls files.
// Dates are serial day numbers: day 1 is 1 January 1900 (day 60 the spreadsheet's 29 February
// 1900, which never was), or day 0 is 1 January 1904 for workbooks of the 1904 system.
#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringView>
#include <optional>

#include "platform/core/decimal.h"
#include "platform/core/value.h"

namespace orve::xlsx {

// "1234.5", "-1.5E-3", "2E+5" → decimal (at most 18 places); nullopt for anything else.
std::optional<Decimal> parseNumber(QStringView text);
// A binary double rounded to 15 significant digits.
Decimal decimalFromDouble(double v);
// The number as the spreadsheet writes it in a cell: no trailing zeros of the fraction.
QString numberText(const Decimal& d);

Decimal dateToSerial(const QDate& d, bool date1904 = false);
Decimal dateTimeToSerial(const QDateTime& dt, bool date1904 = false);
// A serial number back to a date (withTime false) or a date and time.
Value serialToValue(const Decimal& serial, bool withTime, bool date1904 = false);

}  // namespace orve::xlsx
