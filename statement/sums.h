// The seven control sums of a statement, by which the editor tells whether it was changed.
// They are taken over the rows of the working copy that are not marked deleted and whose
// amount is not zero. The code sums only detect a change and are never stored; they are kept
// in 128-bit integers, so a sum beyond 10^19 is exact and no order of rows changes it.
#pragma once

#include <QString>

#include "platform/core/decimal.h"
#include "platform/dbf/dbf.h"

namespace orve::statement {

using CodeSum = __int128;

struct ControlSums {
  CodeSum ks1 = 0;  // counterparty account and bank
  CodeSum ks2 = 0;  // debit and credit accounts
  CodeSum ks3 = 0;  // expense code parts, source code of the credit side
  CodeSum ks7 = 0;  // revenue and source codes
  Decimal ks4;      // sum of the absolute amounts, to kopecks
  int ks5 = 0;      // number of counted rows
  Decimal ks6;      // signed sum, to kopecks
  // Everything but ks6: what the close of a statement compares.
  bool sameContent(const ControlSums& o) const {
    return ks1 == o.ks1 && ks2 == o.ks2 && ks3 == o.ks3 && ks7 == o.ks7 && ks4 == o.ks4 && ks5 == o.ks5;
  }
  bool operator==(const ControlSums& o) const { return sameContent(o) && ks6 == o.ks6; }
};

// The number formed by the leading decimal digits after leading blanks (0 without digits).
CodeSum leadingNumber(const QString& text);
// The same with every blank removed first.
CodeSum leadingNumberNoBlanks(const QString& text);
// The same after upper case with every Latin "E" read as the digit 3 (target items such as
// 01E0012345 read as numbers).
CodeSum leadingNumberE(const QString& text);

// Adds one row (a row of the working copy or of td01; absent fields read empty).
void addRow(ControlSums& s, const DbfRecord& row);
// One pass over a table.
ControlSums controlSums(DbfTable& table);
// Decimal text of a code sum (for messages and tests).
QString toText(CodeSum v);

}  // namespace orve::statement
