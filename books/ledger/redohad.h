// Revenues by administrators ("Доходы по администраторам"): the revenue codes whose receipts less
// refunds in the period are not zero, by the administrator of each code, as the register of
// revenue sources with sums and a total ("Реестр источников доходов") or as the list of chief
// revenue administrators with a heading row per administrator ("Перечень главных
// администраторов доходов"). Nothing is stored: the list is the work table `q25`.
#pragma once

#include <QDate>
#include <QString>
#include <vector>

#include "books/ledger/codesel.h"
#include "platform/core/decimal.h"
#include "books/ledger/statwork.h"
#include "platform/dbf/dbf.h"

namespace orve::books::redohad {

// The database folder holds td01, bsporg1, tsp2n and tsp11; `myvfo` restricts the postings by
// the first character of the debit account.
struct Params : stat::Period {
  codesel::Selection selection;  // chosen account and revenue code at their levels, `iskld`
  QString administrator;         // `Text7` as typed; empty: all
  bool withSubKind = true;       // `Check7`
  QString subKind;               // `Text9`
  bool withSums = true;          // `Check8`
};

struct Row {
  QString adm, kod, k_name, im;
  Decimal sumst;
};

struct List {
  std::vector<Row> rows;
  QString zagp, zag, rbasa;
};

List compute(const Params& p);
std::vector<DbfField> listFields(bool withSums, int sp2);
void writeList(const QString& path, const List& l, bool withSums, int sp2);

}  // namespace orve::books::redohad
