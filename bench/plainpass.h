#pragma once
// The comparison of the debt-book benchmarks: one pass over the postings reading both accounts
// of every posting as texts.
#include <benchmark/benchmark.h>

#include "platform/dbf/dbf.h"

namespace orve::bench {

inline void plainAccountPass(benchmark::State& state, const QString& td01Path) {
  auto td01 = DbfTable::open(td01Path);
  const int nd = td01->fieldIndex(QStringLiteral("nd")), nk = td01->fieldIndex(QStringLiteral("nk"));
  int64_t n = 0;
  for (auto _ : state) {
    n = 0;
    td01->scan([&](const DbfRecord& r) {
      n += r.text(nd).size() + r.text(nk).size();
      return true;
    });
  }
  benchmark::DoNotOptimize(n);
}

}  // namespace orve::bench
