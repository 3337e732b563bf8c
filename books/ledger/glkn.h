// The general ledger summed by account ("По 26 разрядам", "По 9 разрядам"): the same postings
// and opening balances as the ledger by budget codes, reduced to one row per kind and combined
// account (the budget code joined with the account, balances split into debit and credit) or
// per kind and account with level totals; after the year closing, the stored rows of
// `ispol\kg13.dbf`. Nothing here writes a shared file: the results are work tables of the
// workstation folder (`q07`, `q16`).
//
// Both computations are plain functions of the ledger's parameters; the form fills them from
// its shared variables. Amounts are exact and, except after closing, divided by the unit and
// rounded to its decimals per group, as the ledger by codes does.
#pragma once

#include <QDate>
#include <QString>
#include <functional>
#include <vector>

#include "books/ledger/ledger.h"

namespace orve::books::ledger {

// Whether the stored ledger after closing stands in for the computation.
bool afterClosingApplies(const Params& p);

// The report date of the ledger by accounts: `kdr`, unless it is empty or before `earliest`;
// then today when the working month is the current calendar month, else the last day of the
// report month.
QDate accountsReportDate(const QDate& kdr, const QDate& earliest, const Params& p, const QDate& today);
// Today's date as the form sees it (tests set another clock).
inline std::function<QDate()> today = [] { return QDate::currentDate(); };

// ---- "По 26 разрядам" ----

struct Row26 {
  int npp = 0;
  QString vo, ndnk;  // ndnk: code padded to 28, three blanks, the account
  Decimal ost0, debg, kreg, ost1, debm, krem, debd, kred, ost2;
  QString nz;  // journal number of the account in the chart
  Decimal ost0d, ost0k, ost1d, ost1k, ost2d, ost2k;
  int pr2 = 0;
  QString account() const { return ndnk.mid(31).trimmed(); }
};

struct Accounts26 {
  std::vector<Row26> rows;
  bool afterClosing = false;
  bool kosguOutdated = false;  // the 2018 classifier lacks the new KOSGU of expenses
};

// `adm`: the administrator code (trimmed; empty: all). `fullCode`: the full-code form (the
// code without administrator), else the department form.
Accounts26 compute26(const Params& p, const QString& adm, bool fullCode);
std::vector<DbfField> q07Fields();
void writeQ07(const QString& path, const std::vector<Row26>& rows);
QString title26(const Params& p, const QString& adm);

// ---- "По 9 разрядам" ----

// The account-level boxes of page 1, by caption.
struct Levels9 {
  bool v = false;       // "V"               all kinds of financial provision as "0"
  bool v4 = false;      // "V VVV"
  bool v6 = false;      // "V VVV VV"
  bool v7 = false;      // "V VVV VV V"
  bool v9 = false;      // "V VVV VV VVV"
  bool v10 = false;     // "V VVV VV VVV V"
  bool v10x = false;    // "V VVV VV  ___ V"
  bool osgu = false;    // "ОСГУ"
};

struct Row9 {
  QString vo, bk, ndnk, nd;
  Decimal ost0, debg, kreg, saldo, ost1, debm, krem, debd, kred, ost2;
};

struct Accounts9 {
  std::vector<Row9> rows;
  bool afterClosing = false;
};

Accounts9 compute9(const Params& p, const Levels9& levels);
std::vector<DbfField> q16Fields9();
void writeQ16(const QString& path, const std::vector<Row9>& rows);
QString title9(const Params& p);

}  // namespace orve::books::ledger
