// The inventory list of debt on budget loans (card kind "6") over a generated `td01` of
// 1,000,000 postings in the posting layout: three debt accounts of principal in the settings,
// 2,000 contracts of 50 borrowers (one posting in ten on a debt account, debits and credits,
// dates across the year, the report date at its end), the borrowers in `bsporg1`, an opening
// balance for every contract; and the query behind the creditor list of the cards page over the
// same tables. Beside them, the comparison: one plain pass over the same table
// reading the two account fields of every posting. The folder is left in
// ORVE_BENCH_DIR/kuifd083 and reused.
#include <benchmark/benchmark.h>

#include "benchdir.h"
#include "debtbench.h"
#include "debtbook/cardspage.h"
#include "debtbook/kuifd083.h"

using namespace orve;

namespace {

const bench::DebtBench kBench{
    [](int n) { return QStringLiteral("12071%1000").arg(n); },
    QStringLiteral("1"),
    QStringLiteral("6"),
    1,
    19,
    {DbfField::C("ved", 3), DbfField::C("bk", 30)},
    {},
    [](std::mt19937& rng, int) { return rng() % 3 == 0; },
    [](DbfRecord& r, std::mt19937&) {
      r.set(QStringLiteral("ist"), Value(QStringLiteral("90101020000050000710")));
      r.set(QStringLiteral("ist1"), Value(QStringLiteral("90101020000050000810")));
    }};

void BM_InventoryOfDebt(benchmark::State& state) {
  const QString dir = bench::folder(QStringLiteral("kuifd083"));
  bench::layDebtTables(dir, kBench);
  bench::DebtTables t(dir);
  debtbook::InventoryInputs in;
  in.reportDate = QDate(2024, 12, 31);
  size_t rows = 0;
  for (auto _ : state)
    rows = debtbook::computeInventory(in, {t.ustdolg.get(), t.td01.get(), t.ved00.get(), t.bsporg1.get(), nullptr}).size();
  state.counters["rows"] = double(rows);
}
BENCHMARK(BM_InventoryOfDebt)->Unit(benchmark::kMillisecond)->Iterations(3);

// The creditors' contracts a click on a document kind of these accounts lists: one query over
// the postings of the year's second half and the balances (the settings stand in for its q15).
void BM_CreditorsOfADocumentKind(benchmark::State& state) {
  const QString dir = bench::folder(QStringLiteral("kuifd083"));
  bench::layDebtTables(dir, kBench);
  const debtbook::CreditorSources src{dir + QStringLiteral("/ustdolg.dbf"), dir + QStringLiteral("/td01.dbf"),
                                      dir + QStringLiteral("/bsporg1.dbf"), dir + QStringLiteral("/ved00.dbf")};
  size_t rows = 0;
  for (auto _ : state) rows = debtbook::creditorContracts(src, QDate(2024, 7, 1), QDate(2024, 12, 31)).size();
  state.counters["rows"] = double(rows);
}
BENCHMARK(BM_CreditorsOfADocumentKind)->Unit(benchmark::kMillisecond)->Iterations(3);

// The comparison: one pass over the postings reading both accounts as texts.
void BM_PlainPassOverPostings(benchmark::State& state) {
  const QString dir = bench::folder(QStringLiteral("kuifd083"));
  bench::layDebtTables(dir, kBench);
  bench::plainPassOverPostings(state, dir);
}
BENCHMARK(BM_PlainPassOverPostings)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
