// The pick lists of the journals page (accounts, transfer codes, administrator codes, kinds of
// financial support) over a generated `td01` of 1,000,000 postings, one pass as the page's
// set-up makes it. The folder is left in ORVE_BENCH_DIR/journals and reused by later runs.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QFileInfo>
#include <iterator>
#include <random>

#include "benchdir.h"
#include "floor.h"
#include "books/journals/page.h"
#include "statement/posting.h"

using namespace orve;

namespace {

constexpr uint32_t kRows = 1000000;
// Synthetic accounts and analytic codes the postings draw from (about 16,000 accounts in all).
const int kSynthetic[] = {101, 105, 201, 202, 205, 206, 208, 209, 210, 302, 303, 304, 401, 402, 501, 502, 503, 504, 506, 507};
const int kKosgu[] = {111, 112, 119, 121, 211, 221, 225, 226, 242, 251, 290, 310, 340, 510, 560, 610, 710, 810, 831, 999};

QString folder() { return bench::folder(QStringLiteral("journals"), {QStringLiteral("ispol")}); }

void lay(const QString& dir) {
  const QString td = dir + QStringLiteral("/td01.dbf");
  if (QFileInfo::exists(td) && DbfTable::open(td, OpenMode::ReadOnly)->recordCount() == kRows) return;
  auto t = DbfTable::create(td, statement::td01Fields());
  std::mt19937 rng(7);
  DbfRecord r = t->blank();
  const int dv = t->fieldIndex("dv"), nd = t->fieldIndex("nd"), nk = t->fieldIndex("nk"), rasdd1 = t->fieldIndex("rasdd1"),
            dkd1 = t->fieldIndex("dkd1"), rasddr = t->fieldIndex("rasddr"), dkdr = t->fieldIndex("dkdr");
  for (uint32_t i = 0; i < kRows; ++i) {
    r.set(dv, QDate(2024, 1, 1).addDays(static_cast<int>(rng() % 120)));
    for (int side : {nd, nk})
      r.set(side, QStringLiteral("%1%2%3%4")
                      .arg(1 + rng() % 4)
                      .arg(kSynthetic[rng() % std::size(kSynthetic)])
                      .arg(10 + rng() % 20)
                      .arg(kKosgu[rng() % std::size(kKosgu)]));
    const bool transfer = rng() % 10 == 0;
    const int code = static_cast<int>(rng() % 500);
    r.set(rasdd1, transfer ? QStringLiteral("00020215") + QString::number(code).rightJustified(3, QLatin1Char('0')) + QStringLiteral("000000150") : QString());
    r.set(dkd1, transfer ? QStringLiteral("%1-%2").arg(100 + code % 50).arg(code) : QString());
    r.set(rasddr, transfer ? QStringLiteral("00020230") + QString::number(code).rightJustified(3, QLatin1Char('0')) + QStringLiteral("000000150") : QString());
    r.set(dkdr, transfer ? QStringLiteral("%1-%2").arg(100 + code % 50).arg(code) : QString());
    t->append(r);
  }
}

void BM_JournalsPickLists(benchmark::State& state) {
  const QString dir = folder();
  lay(dir);
  size_t accounts = 0, codes = 0;
  for (auto _ : state) {
    const books::journals::PickLists l = books::journals::buildPickLists(dir, true);
    accounts = l.accounts.size();
    codes = l.codes.size();
  }
  state.counters["accounts"] = static_cast<double>(accounts);
  state.counters["codes"] = static_cast<double>(codes);
}
BENCHMARK(BM_JournalsPickLists)->Unit(benchmark::kSecond)->Iterations(3);

// The floor beside it: one plain pass over the same td01 grouped by the debit account.
void BM_JournalsPickListsFloor(benchmark::State& state) {
  lay(folder());
  bench::floorOneScan(state, folder() + QStringLiteral("/td01.dbf"), {"nd"});
}
BENCHMARK(BM_JournalsPickListsFloor)->Unit(benchmark::kSecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
