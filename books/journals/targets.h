// Journal 9, the balances by target codes: per target code (`dopkod`) the balance at 1 January
// of the classifier `sdopkod`, the receipts less refunds and the disposals of the period in
// `td01`, what the budget department paid out under the code, and the two remainders; the work
// table `q29` shown in the browse `veddkd2`.
//
// It reads `td01`, `sdopkod` and the department's `bd11`, `bsp9`, `bchet` (through
// `Department`, closed before the rows are built); it never writes the database. Administrator
// "181" never counts in its financing.
#pragma once

#include <vector>

#include "books/journals/balances.h"

namespace orve::books::journals::targets {

using Options = balances::Options;

struct Row {
  QString dkd, im;
  Decimal ost0, prix, sumf, kas, ost, ost1;
};

struct Result {
  bool financing = false;  // `vvvput` filled and `bd11.dbf` there
  std::vector<Row> rows;   // codes in order, then "ИТОГО "
  Decimal sum000;          // sum of `sumf` over every row
  int rub = 1, sp2 = 2;    // the unit and decimals the rows are rounded to
};

Result compute(const Options& o);
// Every amount behind the receipts, financing and disposals of the journal, with the posting or
// payment behind it (for the card): `dopkod` the target code it counts under, `amount` signed
// as the journal counts it, in roubles. Receipts and refunds carry the revenue code and
// transfer code of their side in `key` and `dkd`; disposals the expense code of their side in
// `kod` and, in a database of the kind "2", the posting's `rasdd` and `dkd1` in `key` and `dkd`;
// payments the department's `rasdd` and `dkd`. Opening balances are not listed.
using Trace = balances::Trace;
std::vector<Trace> trace(const Options& o);
// Writes `q29.dbf` of the workstation folder anew.
void writeTable(const Result& r);

// The press of `Command16`.
void press();
void registerTargets();

}  // namespace orve::books::journals::targets
