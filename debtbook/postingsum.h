// A posting's money as every debt-book reader counts it: `sumst` × `edizm`, the amount in
// roubles whatever unit the posting was entered in; a blank or zero unit (older postings)
// counts as 1. Exact: the product is kept in units of both fields' decimals.
#pragma once

#include "platform/core/decimal.h"
#include "platform/dbf/dbf.h"
#include "platform/dbf/rawscan.h"

namespace orve::debtbook {

class PostingSum {
 public:
  explicit PostingSum(const DbfTable& t)
      : sumst_(t.requireField(QStringLiteral("sumst"))), edizm_(t.fieldIndex(QStringLiteral("edizm"))) {
    const int unitScale = edizm_ >= 0 ? t.field(edizm_).decimals : 0;
    for (int i = 0; i < unitScale; ++i) one_ *= 10;
    scale_ = t.field(sumst_).decimals + unitScale;
  }
  // The decimals of units().
  int scale() const { return scale_; }
  // The roubles of a posting in units of scale().
  template <typename Record>
  raw::Sum units(const Record& r) const {
    const raw::Sum amount = raw::units(r, sumst_);
    const raw::Sum unit = edizm_ >= 0 ? raw::units(r, edizm_) : 0;
    return amount * (unit == 0 ? one_ : unit);
  }
  template <typename Record>
  Decimal of(const Record& r) const { return Decimal::fromRaw(units(r), scale_); }

 private:
  int sumst_, edizm_, scale_ = 0;
  raw::Sum one_ = 1;
};

}  // namespace orve::debtbook
