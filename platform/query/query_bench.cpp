// The ledger-shaped grouping of 1,000,000 postings (turnovers by kind, administrator, revenue
// code and account) through the virtual tables, beside the same query on a native SQLite table
// loaded with the same rows. The table is kept in ORVE_BENCH_DIR (default /tmp/orve-bench).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QDir>
#include <QFileInfo>
#include <random>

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

struct Fixture {
  query::Database db;
  Fixture() {
    db.attachTable(QStringLiteral("td01"), ledgerPath());
    // The native table: the same columns, declared as the virtual table declares them.
    QString ddl = QStringLiteral("CREATE TABLE native_td01(");
    DbfTable* t = db.table(QStringLiteral("td01"));
    for (int i = 0; i < t->fieldCount(); ++i) {
      const DbfField& f = t->field(i);
      ddl += (i ? QStringLiteral(", ") : QString()) + f.name.toLower() + QLatin1Char(' ');
      ddl += f.type == 'C' ? QStringLiteral("TEXT COLLATE ORVE")
             : f.type == 'N' ? (f.decimals ? QStringLiteral("NUMERIC") : QStringLiteral("INTEGER"))
                             : QStringLiteral("TEXT");
    }
    db.exec(ddl + QLatin1Char(')'));
    db.exec(QStringLiteral("INSERT INTO native_td01 SELECT * FROM td01"));
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void runLedger(benchmark::State& state, const char* table) {
  Fixture& f = fixture();
  const QString sql = QString::fromLatin1(kLedger).arg(QLatin1String(table));
  for (auto _ : state) {
    query::Cursor c = f.db.select(sql, {QDate(2026, 1, 1), QDate(2026, 12, 31)});
    benchmark::DoNotOptimize(c.rows.data());
    state.counters["groups"] = c.size();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kRows);
}

void BM_LedgerVirtualTable(benchmark::State& state) { runLedger(state, "td01"); }
void BM_LedgerNativeTable(benchmark::State& state) { runLedger(state, "native_td01"); }

// A filtered sum without grouping: the cost of the scan itself.
void runScan(benchmark::State& state, const char* table) {
  Fixture& f = fixture();
  const QString sql = QStringLiteral("SELECT SUM(sumst), COUNT(*) FROM %1 WHERE dv BETWEEN ? AND ? AND prd = '1'")
                          .arg(QLatin1String(table));
  for (auto _ : state) benchmark::DoNotOptimize(f.db.scalar(sql, {QDate(2026, 3, 1), QDate(2026, 3, 31)}));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kRows);
}
void BM_ScanSumVirtualTable(benchmark::State& state) { runScan(state, "td01"); }
void BM_ScanSumNativeTable(benchmark::State& state) { runScan(state, "native_td01"); }

}  // namespace

BENCHMARK(BM_LedgerVirtualTable)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LedgerNativeTable)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanSumVirtualTable)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanSumNativeTable)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
