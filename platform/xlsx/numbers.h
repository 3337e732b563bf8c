// Numbers and dates as workbook files carry them. Amounts go to the file as the decimal text of
// orve::Decimal and come back through the same text, never through binary floating point.
// A number text of up to 16 significant digits is taken exactly, and so is one of at most 4
// places (an amount with kopecks); a longer one with more places is a binary double's text (a
// cached formula result "0.30000000000000004") and is taken to the 15 significant digits the
// spreadsheet itself shows, as are the doubles of .xls files.
// Dates are serial day numbers: day 1 is 1 January 1900 (day 60 the spreadsheet's 29 February
// 1900, which never was), or day 0 is 1 January 1904 for workbooks of the 1904 system.
#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringView>
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/decimal.h"
#include "platform/core/value.h"

namespace orve::xlsx {

// The value of a cell's number text ("1234.5", "-1.5E-3", "2E+5"), exactly as the file holds
// it, with two exceptions: a text of 17 significant digits and more than 4 places that is what
// a program keeping doubles writes for one (Excel's "0.30000000000000004") is rounded to the
// 15 digits the spreadsheet shows, and digits beyond 18 places are rounded off. nullopt for anything that is
// no number, or whose integer part has more digits than a Decimal holds (37).
std::optional<Decimal> parseNumber(QStringView text);
std::optional<Decimal> parseNumber(std::string_view text);
// A binary double rounded to 15 significant digits.
Decimal decimalFromDouble(double v);
// The text a cell's number is written with: the Decimal's own, and one that parseNumber reads
// back to the same value (a 17-digit amount gets a zero at the end of its fraction).
std::string cellNumberText(const Decimal& d);
// Locale-free text of a geometry figure (a width, a margin): at most `digits` significant
// digits, a point as the separator, whatever the process locale says.
std::string doubleText(double v, int digits = 10);
// Locale-free reading of such a figure; `fallback` when the text is no number.
double parseDouble(std::string_view text, double fallback = 0);
// The number as the spreadsheet writes it in a cell: no trailing zeros of the fraction.
QString numberText(const Decimal& d);

Decimal dateToSerial(const QDate& d, bool date1904 = false);
Decimal dateTimeToSerial(const QDateTime& dt, bool date1904 = false);
// A serial number back to a date (withTime false) or a date and time.
Value serialToValue(const Decimal& serial, bool withTime, bool date1904 = false);
// A cell's number under its number format: a date (with the time of day it has, whether or
// not the format shows it) under a date format, the number itself under any other and under a
// format of elapsed time ("[h]:mm", a duration, not a moment).
Value cellNumberValue(const Decimal& number, const QString& numberFormat, bool date1904);

}  // namespace orve::xlsx
