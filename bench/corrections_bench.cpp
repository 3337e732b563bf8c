// The corrections of the page "Сервис" over a td01 of 1,000,000 postings with 200 expense codes:
// the list of codes in use, and a re-coding of ten codes (about 5% of the postings rewritten)
// in one transaction under td01's file lock, swapped back at the next run. Beside them the
// comparison: one plain pass over td01 that decodes the same code fields of every row (what a
// pass through the record interface costs before anything is decided or written).
// The data is generated in a temporary folder and removed at the end.
#include <benchmark/benchmark.h>

#include <QTemporaryDir>
#include <random>

#include "statement/corrections.h"
#include "statement/posting.h"

using namespace orve;
using namespace orve::statement::corrections;

namespace {

constexpr uint32_t kRows = 1000000;
constexpr int kCodes = 200;

QTemporaryDir& dir() {
  static QTemporaryDir d;
  return d;
}
QString td01() { return dir().path() + QStringLiteral("/td01.dbf"); }
QString borgkod() { return dir().path() + QStringLiteral("/borgkod.dbf"); }

Code nth(int i) {
  return {QStringLiteral("%1").arg(801 + i % 4), QStringLiteral("%1").arg(101 + i % 12, 4, 10, QLatin1Char('0')),
          QStringLiteral("01101%1").arg(i, 5, 10, QLatin1Char('0')), QStringLiteral("244"), QStringLiteral("00000")};
}

void lay() {
  static bool done = false;
  if (done) return;
  done = true;
  {
    auto t = DbfTable::create(td01(), statement::td01Fields());
    std::mt19937 rng(5);
    DbfRecord r = t->blank();
    const int dv = t->fieldIndex("dv"), sum = t->fieldIndex("sumst"), nzap = t->fieldIndex("n_zap");
    const int rk = t->fieldIndex("rk"), rasd = t->fieldIndex("rasdr"), cst = t->fieldIndex("cst"), cstv = t->fieldIndex("cstv"),
              pvid = t->fieldIndex("pvid");
    for (uint32_t i = 0; i < kRows; ++i) {
      const Code c = nth(static_cast<int>(rng() % kCodes));
      r.set(dv, QDate(2024, 1, 1).addDays(static_cast<int>(rng() % 360)));
      r.set(nzap, static_cast<int>(i % 400 + 1));
      r.set(sum, Decimal::fromInt(static_cast<int64_t>(rng() % 1000000), 2));
      r.set(rk, c.rk);
      r.set(rasd, c.rasd);
      r.set(cst, c.cst);
      r.set(cstv, c.cstv);
      r.set(pvid, c.pvid);
      t->append(r);
    }
    t->sync();
  }
  auto b = DbfTable::create(borgkod(), {DbfField::C("rk", 3), DbfField::C("rasd", 5), DbfField::C("cst", 11), DbfField::C("cstv", 4),
                                        DbfField::C("pvid", 5)});
  for (int i = 0; i < kCodes; ++i) {
    const Code c = nth(i);
    DbfRecord r = b->blank();
    r.set(0, c.rk);
    r.set(1, c.rasd);
    r.set(2, c.cst);
    r.set(3, c.cstv);
    r.set(4, c.pvid);
    b->append(r);
  }
}

void BM_CodesInUse(benchmark::State& state) {
  lay();
  for (auto _ : state) {
    auto t = DbfTable::open(td01());
    auto b = DbfTable::open(borgkod());
    benchmark::DoNotOptimize(codesInUse(*t, *b).size());
  }
}
BENCHMARK(BM_CodesInUse)->Unit(benchmark::kMillisecond)->Iterations(3);

// Ten codes each turned into the code of the same section and item with another number, and
// back at the next run.
void BM_Recode(benchmark::State& state) {
  lay();
  std::vector<CodeRow> forth, back;
  for (int i = 0; i < 10; ++i) {
    Code to = nth(i * 12);
    to.cst = QStringLiteral("0990000%1").arg(i, 3, 10, QLatin1Char('0'));
    forth.push_back({nth(i * 12), to, QStringLiteral("bench")});
    back.push_back({to, nth(i * 12), QStringLiteral("bench")});
  }
  int run = 0;
  int64_t changed = 0;
  for (auto _ : state) {
    auto t = DbfTable::open(td01());
    changed = recode(*t, run++ % 2 == 0 ? forth : back);
  }
  state.counters["rows"] = static_cast<double>(changed);
}
BENCHMARK(BM_Recode)->Unit(benchmark::kMillisecond)->Iterations(4);

// The comparison: one pass decoding the five code fields of every row.
void BM_PlainPassOfTheCodes(benchmark::State& state) {
  lay();
  for (auto _ : state) {
    auto t = DbfTable::open(td01());
    int64_t n = 0;
    const int f[] = {t->fieldIndex("rk"), t->fieldIndex("rasdr"), t->fieldIndex("cst"), t->fieldIndex("cstv"), t->fieldIndex("pvid")};
    t->scan([&](const DbfRecord& r) {
      for (int i : f) n += r.text(i).size();
      return true;
    });
    benchmark::DoNotOptimize(n);
  }
}
BENCHMARK(BM_PlainPassOfTheCodes)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
