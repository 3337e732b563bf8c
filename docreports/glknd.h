// Option 3 of the reports panel, "Главная книга": the general ledger of the working date (or
// from 1 January to the end of the working month) straight from the stored postings and the
// opening balances of the year `ispol\kg00.dbf`: balances and turnovers by kind, budget code
// and account, with a "Всего" row per account, in the 26-digit variant (browse "kgp", form
// `glknd1`) or the 9-digit one (browse "kgk", form `glknd`, synthetic-account totals). The
// browse is editable; in the 26-digit variant the table as the browse leaves it can be stored
// as the month's ledger `ispol\kg<mm>.dbf`.
#pragma once

#include <QString>
#include <vector>

#include "docreports/selection.h"
#include "platform/core/decimal.h"

namespace orve::docreports::glknd {

struct Row {
  QString vo, bk, ndnk;
  Decimal ost0, debg, kreg, ost1, debm, krem, debd, kred, ost2;
};

// The code string of one side of a posting from its fields as `td01` holds them: kind digit,
// blank, the code as the ledger shows it, cut to 30 characters.
struct Side {
  QString rasdd, rasdr, cst, cstv, st, ist;
};
QString codeString(const Side& side, int kolscst);
// The administrator of a side: `rk` when the section is filled, else the revenue code's or the
// source code's first three characters.
QString administrator(const Side& side, const QString& rk);

// The ledger of the scope, rows in their order (account, kind, code).
std::vector<Row> compute(const Scope& s);

// "на dd.mm.yyyy г." or " с начала года по <month> месяц".
QString periodPart(const Scope& s);
QString title(const Scope& s);

// Whether storing is offered: the 26-digit variant, no account chosen, a date whose month is
// not before the working month, not "По 5 разд.", every kind of provision, a role that writes.
bool storingOffered(const Scope& s, bool observer);
// Whether the date is 1 January of the working year in the 26-digit variant (rows can be added
// and their codes picked with F1).
bool firstOfJanuary(const Scope& s);

// Writes the rows of the work table `table` (marked rows left out) as the month's ledger file of
// the scope's date: the old file is held exclusively from the test through the swap. Throws
// FileInUse when another workstation has it open (nothing changed).
void store(const Scope& s, const QString& table);

// The click of button 3.
void click();

}  // namespace orve::docreports::glknd
