#pragma once
// The floor beside a report: one plain scan of a posting file summing `sumst` by the texts of
// the fields given (rows marked deleted left out), as the cheapest grouped pass can do it.
#include <benchmark/benchmark.h>

#include <QHash>
#include <QString>
#include <initializer_list>
#include <vector>

#include "platform/core/decimal.h"
#include "platform/dbf/dbf.h"

namespace orve::bench {

inline void floorOneScan(benchmark::State& state, const QString& td01, std::initializer_list<const char*> by) {
  size_t rows = 0;
  for (auto _ : state) {
    QHash<QString, Decimal> sums;
    auto t = DbfTable::open(td01, OpenMode::ReadOnly);
    std::vector<int> keys;
    for (const char* f : by) keys.push_back(t->fieldIndex(QString::fromLatin1(f)));
    const int sumst = t->fieldIndex("sumst");
    t->scan([&](const DbfRecord& r) {
      if (r.deleted()) return true;
      QString key;
      for (const int k : keys) key += r.text(k);
      sums[key] += r.number(sumst);
      return true;
    });
    rows = size_t(sums.size());
  }
  state.counters["rows"] = double(rows);
}

}  // namespace orve::bench
