// The register of the month (November) over a generated `td01` of 1,000,000 postings of one
// year with 5,000 counterparties in `bsporg1`, a tenth of them without a budget code: the
// month's postings written to the work table with their codes and names, then the summary.
// Beside it the floor: one plain scan of the same `td01` summing `sumst` by counterparty.
// The folder is left in ORVE_BENCH_DIR/register and reused by later runs.
#include <benchmark/benchmark.h>

#include <QFileInfo>
#include <random>

#include "benchdir.h"
#include "exchange/register.h"
#include "floor.h"
#include "orgs.h"
#include "platform/dbf/dbf.h"
#include "statement/posting.h"

using namespace orve;

namespace {

constexpr uint32_t kRows = 1000000;
constexpr int kOrgs = 5000;

QString folder() { return bench::folder(QStringLiteral("register")); }

void lay(const QString& dir) {
  const QString td = dir + QStringLiteral("/td01.dbf");
  if (QFileInfo::exists(td) && DbfTable::open(td, OpenMode::ReadOnly)->recordCount() == kRows) return;
  bench::layOrganisations(dir, kOrgs);
  auto t = DbfTable::create(td, statement::td01Fields());
  std::mt19937 rng(131);
  const int dv = t->fieldIndex("dv"), nd = t->fieldIndex("nd"), nk = t->fieldIndex("nk"), sumst = t->fieldIndex("sumst"),
            nrs = t->fieldIndex("nrs"), nomb = t->fieldIndex("nomb"), rasdr = t->fieldIndex("rasdr");
  std::vector<DbfRecord> batch;
  for (uint32_t i = 0; i < kRows; ++i) {
    DbfRecord r = t->blank();
    r.set(dv, QDate(2024, 1, 1).addDays(int(rng() % 366)));
    r.set(nrs, bench::orgAccount(int(rng() % kOrgs)));
    r.set(nomb, QStringLiteral("001"));
    r.set(sumst, Decimal::fromRaw(int64_t(rng() % 10000000), 2));
    r.set(nd, QStringLiteral("1202515%1").arg(rng() % 12, 2, 10, QLatin1Char('0')));
    r.set(nk, QStringLiteral("121002000"));
    r.set(rasdr, QStringLiteral("01%1").arg(rng() % 14, 2, 10, QLatin1Char('0')));
    batch.push_back(std::move(r));
    if (batch.size() == 10000) {
      t->append(batch);
      batch.clear();
    }
  }
  if (!batch.empty()) t->append(batch);
}

void BM_RegisterOfNovember(benchmark::State& state) {
  const QString dir = folder();
  lay(dir);
  const exchange::RegisterSources s{dir + QStringLiteral("/td01.dbf"), dir + QStringLiteral("/bsporg1.dbf"), QString(), QString()};
  int rows = 0;
  size_t groups = 0;
  for (auto _ : state) {
    rows = exchange::buildRegister(s, dir + QStringLiteral("/q01.dbf"), 11, QStringLiteral("1037"), QDate(2024, 12, 1));
    groups = exchange::registerSummary(s, dir + QStringLiteral("/q01.dbf"))->size();
  }
  state.counters["rows"] = double(rows);
  state.counters["groups"] = double(groups);
}
BENCHMARK(BM_RegisterOfNovember)->Unit(benchmark::kSecond)->Iterations(3);

// The summary alone over the register the run above left.
void BM_SummaryOfNovember(benchmark::State& state) {
  const QString dir = folder();
  const exchange::RegisterSources s{dir + QStringLiteral("/td01.dbf"), dir + QStringLiteral("/bsporg1.dbf"), QString(), QString()};
  size_t groups = 0;
  for (auto _ : state) groups = exchange::registerSummary(s, dir + QStringLiteral("/q01.dbf"))->size();
  state.counters["groups"] = double(groups);
}
BENCHMARK(BM_SummaryOfNovember)->Unit(benchmark::kSecond)->Iterations(3);

void BM_FloorOneScanByCounterparty(benchmark::State& state) {
  const QString dir = folder();
  lay(dir);
  bench::floorOneScan(state, dir + QStringLiteral("/td01.dbf"), {"nrs"});
}
BENCHMARK(BM_FloorOneScanByCounterparty)->Unit(benchmark::kSecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
