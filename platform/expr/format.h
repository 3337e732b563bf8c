// Conversions between values and text as the platform's functions make them (STR, DTOC, CTOD,
// TRANSFORM with a picture). The evaluator uses them; so may any code that must print a value
// the way a stored formula or a browse picture would.
#pragma once

#include <QDate>
#include <QString>

#include "platform/core/decimal.h"
#include "platform/core/value.h"

namespace orve::expr {

// STR(n, len, dec): right-aligned in len characters with dec decimals (rounded half away from
// zero). When it does not fit, decimals are dropped one by one; when even the integer part does
// not fit, the result is len asterisks.
QString strOf(const Decimal& n, int len = 10, int dec = 0);
// VAL(): the number at the start of a text (blanks, sign, digits, '.' or ','); 0 when none.
Decimal valOf(const QString& text);
// DTOC(): "dd.mm.yyyy"; the empty date is "  .  .    ".
QString dtoc(const QDate& d);
// DTOS(): "yyyymmdd"; the empty date is 8 blanks.
QString dtos(const QDate& d);
// CTOD(): "dd.mm.yyyy" (also with '/' or '-'), "dd.mm.yy" (years 2000-2099) or "^yyyy-mm-dd";
// anything else, and an impossible date, gives the empty date.
QDate ctod(const QString& text);
// TRANSFORM(v[, picture]). Without a picture: numbers as written (12.50), dates by DTOC,
// logicals .T./.F., null .NULL.. Pictures: function codes after '@' (! upper case, Z blank for
// zero, B left-aligned, T trimmed, R accepted) then a template: for numbers 9 or # are digit
// places, '.' the decimal point and other characters separators shown only between digits,
// asterisks when the number does not fit; for text 9 # X A N ! Y L take the next character
// (! in upper case) and other characters are inserted as they stand.
QString transform(const Value& v, const QString& picture = QString());
// CMONTH(): the month's Russian name ("Январь"); empty for the empty date.
QString monthName(const QDate& d);

}  // namespace orve::expr
