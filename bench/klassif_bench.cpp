// The classifier update merge and its closing over a generated revenue-code classifier `tsp2n`
// of 30,000 rows and an update file of 31,000 instructions (30,000 renamed codes, 1,000 new ones,
// every one of the budget element whose codes get the administrator's copy): one transaction
// under the classifier's file lock each. The cleanup's marking of unused revenue codes in a
// classifier of the same size held by its run (every second row), and its Esc that gives every
// row its mark back. Beside them the comparison: one plain pass over the classifier and the
// update file decoding the key fields of every row.
// The data is generated in a folder of bench/ and removed at the end.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>

#include "benchdir.h"
#include "platform/engine/cursor.h"
#include "platform/ui/interaction.h"
#include "refdata/classifiers.h"
#include "refdata/cleanup.h"
#include "refdata/klasmerge.h"

using namespace orve;
using namespace orve::refdata;

namespace {

constexpr int kRows = 30000;
constexpr int kNew = 1000;

QString folder() { return bench::folder(QStringLiteral("klassif")); }
QString pristine() { return folder() + QStringLiteral("/tsp2n0.dbf"); }
QString classifier() { return folder() + QStringLiteral("/tsp2n.dbf"); }
QString update() { return folder() + QStringLiteral("/TSP2NV.dbf"); }

// The i-th revenue code: administrator 182, group 1, element "05" on every third code.
QString code(int i) {
  return QStringLiteral("182101%1%2%3").arg(i, 5, 10, QLatin1Char('0')).arg(i % 3 == 0 ? QStringLiteral("05") : QStringLiteral("04"))
      .arg(QStringLiteral("1000110"));
}

const std::vector<DbfField>& fields() { return findClassifier(QStringLiteral("tsp2n"))->fields; }

void lay() {
  static bool done = false;
  if (done) return;
  done = true;
  {
    auto t = DbfTable::create(pristine(), fields());
    const int rasd = t->fieldIndex("rasd"), im = t->fieldIndex("im"), klient = t->fieldIndex("klient");
    std::vector<DbfRecord> rows;
    for (int i = 0; i < kRows; ++i) {
      DbfRecord r = t->blank();
      r.set(rasd, Value(code(i)));
      r.set(im, Value(QStringLiteral("Доход номер %1 прежнего года").arg(i)));
      if (klient >= 0) r.set(klient, Value(QStringLiteral("KOVRIDANS01")));
      rows.push_back(std::move(r));
    }
    t->append(rows);
  }
  auto u = DbfTable::create(update(), fields());
  const int rasd = u->fieldIndex("rasd"), im = u->fieldIndex("im");
  std::vector<DbfRecord> rows;
  for (int i = 0; i < kRows + kNew; ++i) {
    DbfRecord r = u->blank();
    r.set(rasd, Value(code(i)));
    r.set(im, Value(QStringLiteral("Доход номер %1 нового года").arg(i)));
    rows.push_back(std::move(r));
  }
  u->append(rows);
}

void fresh() {
  QFile::remove(classifier());
  QFile::copy(pristine(), classifier());
}

const MergeSettings kSettings{QStringLiteral("000"), QStringLiteral("05"), QStringLiteral("KOVRIDANS01"), {}};

void BM_Merge(benchmark::State& state) {
  lay();
  MergeCounts n;
  for (auto _ : state) {
    state.PauseTiming();
    fresh();
    state.ResumeTiming();
    auto c = engine::Cursor::open(classifier(), OpenMode::Exclusive);
    auto u = DbfTable::open(update(), OpenMode::Shared);
    n = applyUpdate(QStringLiteral("TSP2N"), *c, QStringLiteral("rasd+dkd+kim"), *u, kSettings, nullptr);
  }
  state.counters["changed"] = n.changed;
  state.counters["added"] = n.added;
}
BENCHMARK(BM_Merge)->Unit(benchmark::kMillisecond)->Iterations(3);

// The closing after a merge: every marker taken out of `klient`.
void BM_Closing(benchmark::State& state) {
  lay();
  int changed = 0;
  for (auto _ : state) {
    state.PauseTiming();
    fresh();
    {
      auto c = engine::Cursor::open(classifier(), OpenMode::Exclusive);
      auto u = DbfTable::open(update(), OpenMode::Shared);
      applyUpdate(QStringLiteral("TSP2N"), *c, QStringLiteral("rasd+dkd+kim"), *u, kSettings, nullptr);
    }
    state.ResumeTiming();
    auto t = DbfTable::open(classifier(), OpenMode::Exclusive);
    changed = stripMarkers(*t);
  }
  state.counters["changed"] = changed;
}
BENCHMARK(BM_Closing)->Unit(benchmark::kMillisecond)->Iterations(3);

// The cleanup's run over the revenue codes: every second row marked, then the run cancelled.
void BM_CleanupMarkAndEsc(benchmark::State& state) {
  lay();
  const QString dbc = folder() + QStringLiteral("/db/budget.dbc");
  QDir().mkpath(folder() + QStringLiteral("/db"));
  auto db = engine::Container::create(dbc);
  createClassifier(*db, *findClassifier(QStringLiteral("tsp2n")), [](DbfTable& t) {
    auto from = DbfTable::open(pristine(), OpenMode::ReadOnly);
    std::vector<DbfRecord> rows;
    from->scan([&](const DbfRecord& r) {
      DbfRecord w = t.blank();
      for (int f = 0; f < t.fieldCount(); ++f) w.set(f, r.get(f));
      rows.push_back(std::move(w));
      return true;
    });
    t.append(rows);
  });
  int marked = 0;
  for (auto _ : state) {
    cleanup::Run run(*db, QStringLiteral("tsp2n"), false);
    marked = run.mark([](const DbfRecord& r) { return r.recno() % 2 == 0; });
    run.cancel();
  }
  state.counters["marked"] = marked;
}
BENCHMARK(BM_CleanupMarkAndEsc)->Unit(benchmark::kMillisecond)->Iterations(3);

// The comparison: one pass over the classifier and the update file decoding the key fields.
void BM_PlainPassOfTheKeys(benchmark::State& state) {
  lay();
  fresh();
  for (auto _ : state) {
    int64_t n = 0;
    for (const QString& path : {classifier(), update()}) {
      auto t = DbfTable::open(path, OpenMode::Shared);
      const int f[] = {t->fieldIndex("rasd"), t->fieldIndex("dkd"), t->fieldIndex("kim"), t->fieldIndex("klient")};
      t->scan([&](const DbfRecord& r) {
        for (int i : f) n += r.text(i).size();
        return true;
      });
    }
    benchmark::DoNotOptimize(n);
  }
}
BENCHMARK(BM_PlainPassOfTheKeys)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  ui::ScriptedInteraction quiet;  // the progress window stays off the screen
  ui::ScopedInteraction scope{quiet};
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  QDir(folder()).removeRecursively();
  return 0;
}
