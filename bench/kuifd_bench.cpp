// The turnover statement of credits and loans over a generated `td01` of 1,000,000 postings in
// the posting layout: three accounts of one document kind in the settings, 2,000 contracts of
// 50 creditors (one posting in ten on a document-kind account, dates across the year, a period
// of its second half, notes with and without "%"), the creditors in `bsporg1`, an opening
// balance for every contract. Both layouts: per creditor and contract, and one creditor's
// documents. Beside them, the comparison: one plain pass over the same table reading the two
// account fields of every posting. The folder is left in ORVE_BENCH_DIR/kuifd and reused.
#include <benchmark/benchmark.h>

#include "benchdir.h"
#include "debtbench.h"
#include "debtbook/kuifd.h"

using namespace orve;

namespace {

const bench::DebtBench kBench{
    [](int n) { return QStringLiteral("12071%1000").arg(n); },
    QStringLiteral("1"),
    QStringLiteral("2"),
    1,
    13,
    {DbfField::C("pri", 100)},
    [](DbfRecord& r, int) { r.set(QStringLiteral("dgash"), Value(QStringLiteral("31/12/2030"))); },
    [](std::mt19937& rng, int) { return rng() % 2 == 0; },
    [](DbfRecord& r, std::mt19937& rng) {
      r.set(QStringLiteral("nbank"), Value(QStringLiteral("001")));
      r.set(QStringLiteral("nd0"), Value(QString::number(rng() % 500)));
      r.set(QStringLiteral("pri"), Value(rng() % 4 ? QStringLiteral("Выдача ссуды") : QStringLiteral("Проценты 5%")));
    }};

void run(benchmark::State& state, bool documents) {
  const QString dir = bench::folder(QStringLiteral("kuifd"));
  bench::layDebtTables(dir, kBench);
  bench::DebtTables t(dir);
  debtbook::TurnoverInputs in;
  in.cardKind = QStringLiteral("2");
  in.docKind = QStringLiteral("1");
  in.from = QDate(2024, 7, 1);
  in.to = QDate(2024, 12, 31);
  in.creditorChosen = documents;
  in.creditor = QStringLiteral("Банк 7");
  size_t rows = 0;
  for (auto _ : state) {
    const auto statement = debtbook::computeTurnover(in, {t.ustdolg.get(), t.td01.get(), t.ved00.get(), t.bsporg1.get(), t.dogovor.get()});
    rows = statement.size();
  }
  state.counters["rows"] = double(rows);
}
void BM_TurnoverByContract(benchmark::State& state) { run(state, false); }
void BM_TurnoverOfOneCreditor(benchmark::State& state) { run(state, true); }
BENCHMARK(BM_TurnoverByContract)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_TurnoverOfOneCreditor)->Unit(benchmark::kMillisecond)->Iterations(3);

// The comparison: one pass over the postings reading both accounts as texts.
void BM_PlainPassOverPostings(benchmark::State& state) {
  const QString dir = bench::folder(QStringLiteral("kuifd"));
  bench::layDebtTables(dir, kBench);
  bench::plainPassOverPostings(state, dir);
}
BENCHMARK(BM_PlainPassOverPostings)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
