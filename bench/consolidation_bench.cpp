// The consolidations of the page "Своды". The cross-tabulation over 600,000 inputs (1,000 row keys
// by 600 column keys, shuffled) beside a plain exact sum into a hash map by the pair of keys
// (no order of rows or columns, no table: the least the work can cost); and
// "Свод отчетов" of one district of 20 settlements over a generated `raifo03` of 600,000 rows
// (600 budgets by 1,000 lines: the file read, the rows chosen, the totals and the table) beside
// one plain scan of the same file summing `fm` of that district's rows; the export of all reports
// of that file for Excel (the file read, 30 district tables and the summary computed and written)
// beside the same plain scan. The file is laid once (not timed) in ORVE_BENCH_DIR/consolidation.
#include <benchmark/benchmark.h>

#include <QFileInfo>
#include <QHash>
#include <random>

#include "benchdir.h"
#include "exchange/consolidation.h"
#include "exchange/selective.h"
#include "platform/core/codepage.h"
#include "platform/dbf/dbf.h"

using namespace orve;

namespace {

std::vector<query::CrossInput> inputs() {
  std::vector<query::CrossInput> in;
  in.reserve(600000);
  std::mt19937 rng(11);
  for (int r = 0; r < 1000; ++r)
    for (int c = 0; c < 600; ++c)
      in.push_back({QString::number(r * 10).rightJustified(8) + QStringLiteral("000 0104 0020400 500 211"), QString::number(10000000 + c),
                    Decimal::fromInt(static_cast<int64_t>(rng() % 100000000), 2)});
  std::shuffle(in.begin(), in.end(), rng);
  return in;
}

void BM_CrossTabulate(benchmark::State& state) {
  const auto in = inputs();
  for (auto _ : state) {
    auto t = query::crossTabulate(QStringLiteral("rasd"), in, [](qsizetype, qsizetype) { return true; });
    benchmark::DoNotOptimize(t.rows.data());
  }
}
BENCHMARK(BM_CrossTabulate)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PlainPairSums(benchmark::State& state) {
  const auto in = inputs();
  for (auto _ : state) {
    QHash<std::pair<QString, QString>, Decimal> m;
    m.reserve(600000);
    for (const auto& i : in) m[{i.row, i.column}] += i.value;
    benchmark::DoNotOptimize(m.size());
  }
}
BENCHMARK(BM_PlainPairSums)->Unit(benchmark::kMillisecond)->Iterations(3);

QString month() {
  const QString dir = bench::folder(QStringLiteral("consolidation"), {QStringLiteral("ispol")});
  const QString path = dir + QStringLiteral("/ispol/raifo03.dbf");
  if (QFileInfo::exists(path) && DbfTable::open(path, OpenMode::ReadOnly)->recordCount() == 600000) return path;
  QFile::remove(path);
  auto t = DbfTable::create(path, {DbfField::C("krn", 8), DbfField::N("u", 6), DbfField::C("vo", 1), DbfField::C("kod", 30),
                                   DbfField::N("gm", 16, 2), DbfField::N("tm", 16, 2), DbfField::N("fm", 16, 2), DbfField::C("im", 60)});
  std::mt19937 rng(5);
  std::vector<DbfRecord> batch;
  for (int b = 0; b < 600; ++b) {
    // 30 districts, each with 19 settlements: budget 0 of a district is its own report.
    const int d = b / 20, s = b % 20;
    const QString krn = s == 0 ? QString::number(1001 + d) : QString::number(1001 + d) + QString::number(s).rightJustified(4, QLatin1Char('0'));
    for (int u = 1; u <= 1000; ++u) {
      DbfRecord r = t->blank();
      r.set(0, Value(krn));
      r.set(1, Value(u * 10));
      r.set(2, Value(u <= 300 ? "1" : "2"));
      r.set(3, Value(u <= 300 ? QStringLiteral("000 1 01 0%1 01 0000 110").arg(u, 4, 10, QLatin1Char('0'))
                              : QStringLiteral("000 0%1 0020400 500 211").arg(100 + u % 900, 3, 10, QLatin1Char('0'))));
      r.set(6, Value(Decimal::fromInt(static_cast<int64_t>(rng() % 100000000), 2)));
      r.set(7, Value(QStringLiteral("Строка")));
      batch.push_back(std::move(r));
    }
    if (batch.size() >= 50000) {
      t->append(batch);
      batch.clear();
    }
  }
  t->append(batch);
  return path;
}

void BM_ReportsOfOneDistrict(benchmark::State& state) {
  const QString path = month();
  const exchange::BudgetChoice choice = exchange::budgetChoice(QStringLiteral("1001    Район"), 1, 1, QString());
  exchange::ReportChoice how;
  how.m2 = QStringLiteral("03");
  size_t rows = 0;
  for (auto _ : state) {
    const auto c = exchange::consolidateReports(exchange::readStored(path, &choice), choice, how, {}, {}, {}, [](qsizetype, qsizetype) { return true; });
    rows = c.table.rows.size();
  }
  state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_ReportsOfOneDistrict)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PlainScanOfTheDistrict(benchmark::State& state) {
  const QString path = month();
  for (auto _ : state) {
    auto t = DbfTable::open(path, OpenMode::Shared);
    Decimal sum;
    t->scan([&](const DbfRecord& r) {
      if (!r.deleted() && r.text(0).startsWith(QLatin1String("1001"))) sum += r.number(6);
      return true;
    });
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_PlainScanOfTheDistrict)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ExportOfAllReports(benchmark::State& state) {
  const QString path = month();
  const QString out = QFileInfo(path).absolutePath();
  std::vector<exchange::SchemeLine> scheme;
  for (int u = 1; u <= 1000; ++u) scheme.push_back({u * 10, u <= 300 ? QStringLiteral("1") : QStringLiteral("2"), QString(), QStringLiteral("Строка")});
  size_t files = 0;
  for (auto _ : state) {
    const auto tables = exchange::exportReports(exchange::readStored(path), {}, scheme, exchange::Amount::Cash, 2);
    for (const auto& e : tables)
      exchange::writeCrossTable(out + QLatin1Char('/') + e.name + QStringLiteral(".dbf"), {DbfField::C(QStringLiteral("rasd"), 30)},
                                [](const query::CrossTable::Row& r) { return std::vector<Value>{Value(r.key)}; }, e.table,
                                static_cast<int>(e.table.columns.size()), &e.names);
    files = tables.size();
  }
  state.counters["files"] = static_cast<double>(files);
}
BENCHMARK(BM_ExportOfAllReports)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
