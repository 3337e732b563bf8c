// A neutral ledger table for the query tests and benchmark: a date, two accounts with their
// kinds, an exact amount, two codes, a note and a row number.
#pragma once

#include <vector>

#include "platform/dbf/dbf.h"

namespace orve::query {

inline std::vector<DbfField> ledgerFields() {
  return {
      DbfField::D(QStringLiteral("dv")),          DbfField::N(QStringLiteral("n_zap"), 5),
      DbfField::C(QStringLiteral("nd"), 10),      DbfField::C(QStringLiteral("prd"), 1),
      DbfField::C(QStringLiteral("nk"), 10),      DbfField::C(QStringLiteral("prk"), 1),
      DbfField::N(QStringLiteral("sumst"), 16, 2), DbfField::C(QStringLiteral("rk"), 3),
      DbfField::C(QStringLiteral("rasdd"), 20),   DbfField::C(QStringLiteral("pri"), 210),
  };
}

}  // namespace orve::query
