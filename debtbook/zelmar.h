// The debt book's text files for the outside reporting system ЗЕЛМАР, written on the regional
// budget's central workstation by the export button of the debt-book page: the classifier of
// residents, the credits (section 1.1) or guarantees (section 2) of the own funds with their
// debts on the day after the report date, and one aggregate line for the branches.
//
// Every file is cp1251, fields separated by ";" with no blank around them, every line ended
// by CRLF (the last included). It is built whole in memory, written under a temporary name in
// the transfer folder and renamed over the file of that name, so the receiving system never
// reads half a file. Only the rows of the month file dated the report date are read.
#pragma once

#include <QDate>
#include <QString>

#include "platform/core/decimal.h"

namespace orve::debtbook {

// The region code: `tttist` of `usttel.mem` of the workstation folder when it is digits,
// else "51".
QString zelmarRegion();
// A credit or guarantee identifier: the region code and the row number without blanks, padded
// to 7 digits (a 5-digit row number gets three zeros in front).
QString zelmarId(const QString& region, const QString& nono);
// The day after `reportDate` as d.m.yyyy 0:00:00.
QString zelmarBalanceDate(const QDate& reportDate);
// A stored date dd.mm.yy. or dd.mm.yyyy ("." "/" or "," between the parts) as d.m.yyyy 0:00:00
// (a year 9x is 199x, others 20xx); empty for a blank or other text.
QString zelmarDate(const QString& stored);
// A debt in roubles with two decimals and a comma, followed by "р.".
QString zelmarDebt(const Decimal& roubles);

// The export as the hidden button "Передача в ЗЕЛМАР" runs it, from the form-wide values.
void zelmarExport();

}  // namespace orve::debtbook
