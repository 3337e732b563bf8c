// The month's transferred sums of the lower-budget reports form's tree over a generated `td01`
// of 1,000,000 postings of one year, a fifth of them on the accumulation account, with 5,000
// counterparties of which nine in ten belong to one of 300 budgets. Beside it the floor: one
// plain scan of the same file summing `sumst` by counterparty, field positions looked up once.
// The folder is left in ORVE_BENCH_DIR/transfers and reused by later runs.
#include <benchmark/benchmark.h>

#include <QFileInfo>
#include <random>

#include "benchdir.h"
#include "floor.h"
#include "exchange/budtree.h"
#include "orgs.h"
#include "platform/dbf/dbf.h"
#include "statement/posting.h"

using namespace orve;

namespace {

constexpr uint32_t kRows = 1000000;
constexpr int kOrgs = 5000;

QString folder() { return bench::folder(QStringLiteral("transfers")); }

void lay(const QString& dir) {
  const QString td = dir + QStringLiteral("/td01.dbf");
  if (QFileInfo::exists(td) && DbfTable::open(td, OpenMode::ReadOnly)->recordCount() == kRows) return;
  bench::layOrganisations(dir, kOrgs);
  {
    auto org = DbfTable::open(dir + QStringLiteral("/bsporg1.dbf"), OpenMode::Exclusive);
    const int krn = org->fieldIndex("krn");
    for (uint32_t i = 1; i <= org->recordCount(); ++i) {
      DbfRecord r = org->read(i);
      if (i % 10 != 0) r.set(krn, QString::number(1000 + int(i % 300)));
      org->write(r);
    }
  }
  auto t = DbfTable::create(td, statement::td01Fields());
  std::mt19937 rng(116);
  const int dv = t->fieldIndex("dv"), nd = t->fieldIndex("nd"), nk = t->fieldIndex("nk"), sumst = t->fieldIndex("sumst"),
            fnrs = t->fieldIndex("nrs"), fnomb = t->fieldIndex("nomb"), chet = t->fieldIndex("chet"), nbank = t->fieldIndex("nbank");
  for (uint32_t i = 0; i < kRows; ++i) {
    DbfRecord r = t->blank();
    r.set(dv, QDate(2024, 1, 1).addDays(int(rng() % 366)));
    r.set(fnrs, bench::orgAccount(int(rng() % kOrgs)));
    r.set(fnomb, QStringLiteral("001"));
    r.set(chet, QStringLiteral("40204810000000000001"));
    r.set(nbank, QStringLiteral("001"));
    r.set(sumst, Decimal::fromRaw(int64_t(rng() % 10000000), 2));
    const unsigned kind = rng() % 10;
    r.set(nd, QString::fromLatin1(kind == 0 ? "140201900" : "120211510"));
    r.set(nk, QString::fromLatin1(kind == 1 ? "140201900" : "121002000"));
    t->append(r);
  }
}

void BM_TransferredSumsOfNovember(benchmark::State& state) {
  const QString dir = folder();
  lay(dir);
  int budgets = 0;
  for (auto _ : state) {
    const auto sums = exchange::transferredSums({dir + QStringLiteral("/td01.dbf"), dir + QStringLiteral("/bsporg1.dbf"), 11,
                                                 QStringLiteral("140201900"), QStringLiteral("Филиалы"), QStringLiteral("000")});
    budgets = int(sums.size());
  }
  state.counters["budgets"] = budgets;
}
BENCHMARK(BM_TransferredSumsOfNovember)->Unit(benchmark::kSecond)->Iterations(3);

// The floor: one scan of the file, sums by counterparty.
void BM_FloorOneScanByCounterparty(benchmark::State& state) {
  const QString dir = folder();
  lay(dir);
  bench::floorOneScan(state, dir + QStringLiteral("/td01.dbf"), {"nrs"});
}
BENCHMARK(BM_FloorOneScanByCounterparty)->Unit(benchmark::kSecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
