// A branch's register of a month at the regional centre: 100,000 rows (40 budgets, 12 accounts,
// 300 or 20 revenue codes, a tenth expense rows, a tenth source rows) made into the working copy and
// grouped into the rows of the browse `rees0`; beside it the floor, one plain scan of the same
// register summing `sumst` by budget. Then the save of those rows into a `td01` of 1,000,000
// postings (the branch's earlier postings of the date deleted, the rows appended, one
// transaction under the file locks), beside a plain scan of that `td01`.
// The folder is left in ORVE_BENCH_DIR/rees0 and reused by later runs.
#include <benchmark/benchmark.h>

#include <QFileInfo>
#include <random>

#include "benchdir.h"
#include "books/ledger/orders.h"
#include "exchange/receive/rees0.h"
#include "exchange/register.h"
#include "floor.h"
#include "platform/dbf/dbf.h"
#include "platform/ui/interaction.h"
#include "statement/posting.h"

using namespace orve;

namespace {

constexpr uint32_t kRegister = 100000;
constexpr uint32_t kPostings = 1000000;

QString folder() { return bench::folder(QStringLiteral("rees0")); }
// The register with `codes` revenue codes (300: most rows their own group; 20: rows repeat).
QString registerPath(int codes = 300) {
  return folder() + (codes == 300 ? QStringLiteral("/bu010511.dbf") : QStringLiteral("/bu010511_%1.dbf").arg(codes));
}

void layRegister(int codes = 300) {
  const QString path = registerPath(codes);
  if (QFileInfo::exists(path) && DbfTable::open(path, OpenMode::ReadOnly)->recordCount() == kRegister) return;
  QFile::remove(path);
  auto t = DbfTable::create(path, exchange::registerFields(statement::td01Fields()));
  std::mt19937 rng(132);
  auto f = [&](const char* n) { return t->fieldIndex(QString::fromLatin1(n)); };
  const int dv = f("dv"), krn = f("krn"), nd = f("nd"), nk = f("nk"), sumst = f("sumst"), rasdd = f("rasdd"), rasdr = f("rasdr"),
            cst = f("cst"), cstv = f("cstv"), st = f("st"), ist = f("ist"), korg = f("korg");
  std::vector<DbfRecord> batch;
  for (uint32_t i = 0; i < kRegister; ++i) {
    DbfRecord r = t->blank();
    r.set(dv, QDate(2024, 11, 1).addDays(int(rng() % 30)));
    r.set(krn, QStringLiteral("0105%1").arg(rng() % 40, 4, 10, QLatin1Char('0')));
    r.set(korg, QStringLiteral("Поселение"));
    r.set(nd, QStringLiteral("1 2021 1%1").arg(rng() % 12, 2, 10, QLatin1Char('0')));
    r.set(nk, QStringLiteral("140201900"));
    r.set(sumst, Decimal::fromRaw(int64_t(rng() % 10000000), 2));
    const uint32_t kind = rng() % 10;
    if (kind == 0) {
      r.set(rasdr, QStringLiteral("0104"));
      r.set(cst, QStringLiteral("99000001%1").arg(rng() % 20, 2, 10, QLatin1Char('0')));
      r.set(cstv, QStringLiteral("244"));
      r.set(st, QStringLiteral("225"));
    } else if (kind == 1) {
      r.set(ist, QStringLiteral("80201050201050000510"));
    } else {
      r.set(rasdd, QStringLiteral("1821010201001%1110").arg(int(rng() % uint32_t(codes)), 3, 10, QLatin1Char('0')));
    }
    batch.push_back(std::move(r));
    if (batch.size() == 10000) {
      t->append(batch);
      batch.clear();
    }
  }
  if (!batch.empty()) t->append(batch);
}

void layPostings() {
  const QString td = folder() + QStringLiteral("/td01.dbf");
  if (QFileInfo::exists(td) && DbfTable::open(td, OpenMode::ReadOnly)->recordCount() >= kPostings) return;
  QFile::remove(td);
  auto t = DbfTable::create(td, statement::td01Fields());
  std::mt19937 rng(1321);
  const int dv = t->fieldIndex("dv"), nd = t->fieldIndex("nd"), nk = t->fieldIndex("nk"), sumst = t->fieldIndex("sumst"),
            krn = t->fieldIndex("krn"), chet = t->fieldIndex("chet"), nbank = t->fieldIndex("nbank");
  std::vector<DbfRecord> batch;
  for (uint32_t i = 0; i < kPostings; ++i) {
    DbfRecord r = t->blank();
    r.set(dv, QDate(2024, 1, 1).addDays(int(rng() % 366)));
    r.set(chet, QStringLiteral("4020181%1").arg(rng() % 3));
    r.set(nbank, QStringLiteral("001"));
    r.set(krn, QStringLiteral("01%1").arg(rng() % 60, 2, 10, QLatin1Char('0')));
    r.set(sumst, Decimal::fromRaw(int64_t(rng() % 10000000), 2));
    r.set(nd, QStringLiteral("120211000"));
    r.set(nk, QStringLiteral("140201900"));
    batch.push_back(std::move(r));
    if (batch.size() == 10000) {
      t->append(batch);
      batch.clear();
    }
  }
  if (!batch.empty()) t->append(batch);
  auto org = DbfTable::create(folder() + QStringLiteral("/bsporg1.dbf"),
                              {DbfField::C("nrs", 20), DbfField::C("nomb", 3), DbfField::C("krn", 8), DbfField::C("nrs1", 20),
                               DbfField::C("korg", 40)});
}

void BM_RowsOfARegister(benchmark::State& state) {
  const int codes = int(state.range(0));
  layRegister(codes);
  const QString work = folder() + QStringLiteral("/q02.dbf"), rows = folder() + QStringLiteral("/q03.dbf");
  size_t groups = 0;
  for (auto _ : state) {
    exchange::receive::makeWorkingCopy(registerPath(codes), work);
    const auto r = *exchange::receive::registerRows(work, exchange::receive::Classifiers{}, QStringLiteral("802"), 2024);
    exchange::receive::writeRows(r, rows, QStringLiteral("40201810"), QStringLiteral("001"), QDate(2024, 11, 30));
    groups = r.size();
  }
  state.counters["groups"] = double(groups);
}
BENCHMARK(BM_RowsOfARegister)->Arg(20)->Arg(300)->Unit(benchmark::kSecond)->Iterations(3);

// Its parts over the working copy the run above left: the working copy alone, the grouping alone.
void BM_WorkingCopyAlone(benchmark::State& state) {
  layRegister();
  for (auto _ : state) exchange::receive::makeWorkingCopy(registerPath(), folder() + QStringLiteral("/q02.dbf"));
}
BENCHMARK(BM_WorkingCopyAlone)->Unit(benchmark::kSecond)->Iterations(3);
void BM_GroupingAlone(benchmark::State& state) {
  size_t groups = 0;
  for (auto _ : state)
    groups = exchange::receive::registerRows(folder() + QStringLiteral("/q02.dbf"), exchange::receive::Classifiers{},
                                             QStringLiteral("802"), 2024)->size();
  state.counters["groups"] = double(groups);
}
BENCHMARK(BM_GroupingAlone)->Unit(benchmark::kSecond)->Iterations(3);

void BM_FloorOneScanOfTheRegister(benchmark::State& state) {
  layRegister();
  bench::floorOneScan(state, registerPath(), {"krn"});
}
BENCHMARK(BM_FloorOneScanOfTheRegister)->Unit(benchmark::kSecond)->Iterations(3);

// The rows the first benchmark left, saved: each run replaces what the one before wrote.
void BM_SaveIntoTd01(benchmark::State& state) {
  layPostings();
  const QString dir = folder();
  books::orders::RegisterSettings s;
  s.rdv = QDate(2024, 11, 30);
  s.vvvrcht = QStringLiteral("40201810");
  s.vvvnomb = QStringLiteral("001");
  s.vvvrkr = QStringLiteral("802");
  s.rkrn = QStringLiteral("0105");
  s.grgod = 2024;
  s.stamp = QStringLiteral("BENCH");
  uint32_t written = 0;
  // As the save button runs it: under its progress window (a scripted one here), in batches.
  ui::ScriptedInteraction talk;
  ui::ScopedInteraction scope(talk);
  for (auto _ : state) {
    auto q03 = DbfTable::open(dir + QStringLiteral("/q03.dbf"), OpenMode::Shared);
    const auto r =
        books::orders::writeRegister(*q03, dir + QStringLiteral("/td01.dbf"), dir + QStringLiteral("/bsporg1.dbf"), s, true);
    if (r.outcome != books::orders::RegisterResult::Written) state.SkipWithError("not written");
    written = q03->recordCount();
  }
  state.counters["postings"] = double(written);
}
BENCHMARK(BM_SaveIntoTd01)->Unit(benchmark::kSecond)->Iterations(3);

void BM_FloorOneScanOfTd01(benchmark::State& state) {
  layPostings();
  bench::floorOneScan(state, folder() + QStringLiteral("/td01.dbf"), {"dv"});
}
BENCHMARK(BM_FloorOneScanOfTd01)->Unit(benchmark::kSecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
