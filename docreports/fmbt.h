// "МБТ и Кред.": the memorial order of transferred and received funds. The postings of
// inter-budget transfers and budget credits are recognised by the fixed scheme of paired
// entries (side "АДМ", the administrator of the receipts, and side "ПО", the transferring
// body), joined by the other postings of the same accounts (side "99 ") and the accounts'
// balances at 1 January, grouped by side, accounts, codes and counterparty, and closed by each
// account's balance at the end of the period.
//
// Work tables of the workstation folder: the scheme `fmbt.dbf`, the rows behind the order `q05`
// and the order `q50`. Nothing is written to the database, except an empty `ispol\kg00.dbf`
// when it is missing.
#pragma once

#include <QDate>
#include <QString>
#include <vector>

#include "docreports/selection.h"
#include "platform/core/decimal.h"

namespace orve::docreports::fmbt {

inline const char* kTitle = "Мемориальный ордер по переданным и полученным средствам.";
inline const char* kBalance = "Ост. на 01.01.";

// ---- The scheme of paired entries ----
struct SchemeRow {
  QString org, nd, nk, kodnd, kodnk, ns, pri;  // org "АДМ" or "ПО "; nd, nk nine characters or blank
};
// Whether the year uses the chart of accounts from 2011 (the year compared as text).
bool chartFrom2011(int grgod);
// The scheme of a chart, one row per side and pair of accounts, ordered by side, debit and
// credit account as code page 1251 orders them.
std::vector<SchemeRow> scheme(bool from2011);
// Writes `fmbt.dbf` of the workstation folder anew for the scheme; returns its real path.
QString writeScheme(const QString& station, const std::vector<SchemeRow>& rows);

// ---- The computation ----
struct Options {
  bool check1 = false;  // "Учитывать ГРБС, АДМ"
  bool check2 = true;   // "Выделить суммы с минусом"
  bool check3 = false;  // "Включить источники"
  int spinner1 = 3;     // characters of the code after the administrator part
};

// A row behind the order (a posting or a balance), with the full codes.
struct DetailRow {
  QString org, nd, nk, bkd, bkk, dkd, dkd1;
  Decimal sumst;
  QDate dv;
};

// A row of the order.
struct OrderRow {
  QString org, nd, nk, bkd, bkk, grbs, grbs1;
  Decimal sumst, sumst_;
  QString ns, pri;
};

struct Result {
  std::vector<DetailRow> detail;  // q05, by date, accounts and codes
  std::vector<OrderRow> order;    // q50
};

// The order of the scope's year (the chart chosen by the year): reads td01, bsporg1 and the
// opening balances; steps report to the computation's progress.
Result compute(const Scope& s, const Options& o);
// Writes q05 and q50 anew; rebuilds the scheme table on the way as the computation does.
void writeResult(const Scope& s, const Result& r);

// The real path of the opening balances ispol\kg00.dbf, created empty when missing.
QString openingFile(const Scope& s);

}  // namespace orve::docreports::fmbt
