// The ledger-shaped grouping of 1,000,000 postings (turnovers by kind, administrator, revenue
// code and account) and a month's scan with an exact sum, through the virtual tables. The table
// is kept in ORVE_BENCH_DIR (default /tmp/orve-bench). The comparison, the same queries on a
// plain SQLite table loaded from the same file, is bench/plain_sqlite.py.
//
//   query_bench                 the benchmarks
//   query_bench once ledger     one run in this fresh process: its time and the peak memory
//   query_bench once ledger-into (the ledger written into a result table)
//   query_bench once scan
#include <benchmark/benchmark.h>

#include <QDir>
#include <QFileInfo>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <sys/resource.h>

#include "platform/query/query.h"
#include "platform/query/tests/ledger.h"

using namespace orve;

namespace {

constexpr uint32_t kRows = 1000000;

const char* const kLedger =
    "SELECT prd, rk, rasdd, nd, "
    "SUM(CASE WHEN sumst > 0 THEN sumst ELSE 0 END) AS ob_d, "
    "SUM(CASE WHEN sumst < 0 THEN -sumst ELSE 0 END) AS ob_k, COUNT(*) AS kol "
    "FROM %1 WHERE dv BETWEEN ? AND ? GROUP BY prd, rk, rasdd, nd";

QString ledgerPath() {
  QString dir = qEnvironmentVariable("ORVE_BENCH_DIR");
  if (dir.isEmpty()) dir = QStringLiteral("/tmp/orve-bench");
  QDir().mkpath(dir);
  QString path = dir + QStringLiteral("/ledger_td01.dbf");
  if (QFileInfo::exists(path) && DbfTable::open(path)->recordCount() == kRows) return path;
  auto t = DbfTable::create(path, query::ledgerFields());
  std::mt19937 rng(11);
  DbfRecord r = t->blank();
  const int dv = t->requireField("dv"), nd = t->requireField("nd"), prd = t->requireField("prd"),
            nk = t->requireField("nk"), prk = t->requireField("prk"), sum = t->requireField("sumst"),
            rk = t->requireField("rk"), rasdd = t->requireField("rasdd"), pri = t->requireField("pri");
  for (uint32_t i = 0; i < kRows; ++i) {
    r.set(dv, QDate(2026, 1, 1).addDays(static_cast<int>(rng() % 365)));
    r.set(nd, QStringLiteral("40101%1").arg(rng() % 40, 5, 10, QLatin1Char('0')));
    r.set(prd, QString::number(1 + rng() % 3));
    r.set(nk, QStringLiteral("20101%1").arg(rng() % 40, 5, 10, QLatin1Char('0')));
    r.set(prk, QString::number(1 + rng() % 3));
    r.set(sum, Decimal::fromInt(static_cast<int64_t>(rng() % 100000000) - 20000000, 2));
    r.set(rk, QStringLiteral("%1").arg(rng() % 20, 3, 10, QLatin1Char('0')));
    r.set(rasdd, QStringLiteral("1010200001%1110").arg(rng() % 100, 4, 10, QLatin1Char('0')));
    r.set(pri, QStringLiteral("Поступление по платёжному поручению №%1").arg(i));
    t->append(r);
  }
  return path;
}

const char* const kScan = "SELECT SUM(sumst), COUNT(*) FROM %1 WHERE dv BETWEEN ? AND ? AND prd = '1'";

struct Fixture {
  query::Database db;
  Fixture() { db.attachTable(QStringLiteral("td01"), ledgerPath()); }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

int ledgerOnce(query::Database& db) {
  return db.select(QString::fromLatin1(kLedger).arg(QLatin1String("td01")), {QDate(2026, 1, 1), QDate(2026, 12, 31)}).size();
}

// The ledger as the books write it: straight into a result table, every field declared.
int ledgerIntoOnce(query::Database& db) {
  return db.selectInto(QFileInfo(ledgerPath()).path() + QStringLiteral("/ledger_kg.dbf"),
                       QString::fromLatin1(kLedger).arg(QLatin1String("td01")), {QDate(2026, 1, 1), QDate(2026, 12, 31)},
                       QStringLiteral("ob_d N(16,2), ob_k N(16,2), kol N(10)"));
}

int scanOnce(query::Database& db) {
  return db.scalar(QString::fromLatin1(kScan).arg(QLatin1String("td01")), {QDate(2026, 3, 1), QDate(2026, 3, 31)}).isNull() ? 0 : 1;
}

void BM_LedgerVirtualTable(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) state.counters["groups"] = ledgerOnce(f.db);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kRows);
}

void BM_LedgerIntoTable(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) state.counters["groups"] = ledgerIntoOnce(f.db);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kRows);
}

void BM_ScanSumVirtualTable(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) benchmark::DoNotOptimize(scanOnce(f.db));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kRows);
}

}  // namespace

BENCHMARK(BM_LedgerVirtualTable)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LedgerIntoTable)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanSumVirtualTable)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "once") == 0) {
    const std::string what = argv[2];
    query::Database db;
    db.attachTable(QStringLiteral("td01"), ledgerPath());
    scanOnce(db);  // the file in the page cache, as for the plain table
    const auto t0 = std::chrono::steady_clock::now();
    const int n = what == "ledger" ? ledgerOnce(db) : what == "ledger-into" ? ledgerIntoOnce(db) : what == "scan" ? scanOnce(db) : 0;
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    std::printf("%s: %.2f s, %d rows, peak %.0f MB\n", argv[2], s, n, static_cast<double>(u.ru_maxrss) / 1024);
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
