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
#include "platform/dbf/dbf.h"

namespace orve::books::redohad {

struct Params {
  QString folder;  // database folder: td01, bsporg1, tsp2n, tsp11
  QDate ndr, kdr;  // empty bound: open
  Decimal rub = Decimal::fromInt(1);
  int sp2 = 2;
  QString myvfo;   // kinds of financial provision by the debit account, "1,2"; empty: all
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
