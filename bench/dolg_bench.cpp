// The debt book of a section, and the whole book, over a generated `td01` of 1,000,000 postings in the posting
// layout: three accounts of section 1.1 in the settings, 2,000 contracts of 50 creditors (one
// posting in ten on a section account, the others elsewhere), the creditors in `bsporg1`, an
// opening balance for every contract. Beside it, the comparison: one plain pass over the same
// table reading the two account fields of every posting. The folder is left in
// ORVE_BENCH_DIR/dolg and reused by later runs.
#include <benchmark/benchmark.h>

#include "benchdir.h"
#include "debtbench.h"
#include "debtbook/dolg.h"

using namespace orve;

namespace {

const bench::DebtBench kBench{
    [](int n) { return QStringLiteral("13011471%1").arg(n); },
    QStringLiteral("3"),
    QStringLiteral("1"),
    -1,
    11,
    {DbfField::C("bk", 30)},
    [](DbfRecord& r, int) {
      r.set(QStringLiteral("vo"), Value(QStringLiteral("3")));
      r.set(QStringLiteral("rasd"), Value(QStringLiteral("1")));
      r.set(QStringLiteral("podrasd"), Value(QStringLiteral("1")));
    },
    [](std::mt19937&, int c) { return c % 2 == 1; },
    {}};

void BM_DebtBookSection(benchmark::State& state) {
  const QString dir = bench::folder(QStringLiteral("dolg"));
  bench::layDebtTables(dir, kBench);
  bench::DebtTables t(dir);
  debtbook::BookInputs in;
  in.dat2dk = QDate(2024, 12, 31);
  in.rasd = QStringLiteral("1");
  in.podrasd = QStringLiteral("1");
  in.grim = QStringLiteral("Администрация");
  size_t rows = 0;
  for (auto _ : state) {
    const auto book = debtbook::computeBook(in, {t.ustdolg.get(), t.td01.get(), t.ved00.get(), t.bsporg1.get(), t.dogovor.get()});
    rows = book.size();
  }
  state.counters["rows"] = double(rows);
}
BENCHMARK(BM_DebtBookSection)->Unit(benchmark::kMillisecond)->Iterations(3);

// The whole book over the same tables: every section's accounts, every contract of kind "3",
// in thousands (amounts unrounded), counterparties without a name kept.
void BM_WholeDebtBook(benchmark::State& state) {
  const QString dir = bench::folder(QStringLiteral("dolg"));
  bench::layDebtTables(dir, kBench);
  bench::DebtTables t(dir);
  debtbook::BookInputs in;
  in.dat2dk = QDate(2024, 12, 31);
  in.rasd = QStringLiteral("7");
  in.drub = 1000;
  in.vsp1 = 1;
  in.grim = QStringLiteral("Администрация");
  size_t rows = 0;
  for (auto _ : state) {
    const auto book = debtbook::computeWholeBook(in, {t.ustdolg.get(), t.td01.get(), t.ved00.get(), t.bsporg1.get(), t.dogovor.get()});
    rows = book.size();
  }
  state.counters["rows"] = double(rows);
}
BENCHMARK(BM_WholeDebtBook)->Unit(benchmark::kMillisecond)->Iterations(3);

// The comparison: one pass over the postings reading both accounts as texts.
void BM_PlainPassOverPostings(benchmark::State& state) {
  const QString dir = bench::folder(QStringLiteral("dolg"));
  bench::layDebtTables(dir, kBench);
  bench::plainPassOverPostings(state, dir);
}
BENCHMARK(BM_PlainPassOverPostings)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
