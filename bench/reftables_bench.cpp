// The regional centre's archive import of one district's reference tables into a month's file
// `raifos<mm>.dbf` of 1,000,000 rows (300 districts and their municipalities, 300 rows a
// table): the district's 3,000 rows (its own table and nine municipalities') laid on a schema
// of 300 rows, then the exclusive open, the marking and appending in one transaction and the
// compacting. Beside it the floor: one plain scan of the same file reading `krn`. The folder
// is left in ORVE_BENCH_DIR/reftables and reused by later runs.
#include <benchmark/benchmark.h>

#include <QFileInfo>

#include "benchdir.h"
#include "exchange/monthrows.h"
#include "exchange/receive/refentry.h"
#include "exchange/receive/reftables.h"
#include "platform/dbf/dbf.h"

using namespace orve;
using namespace orve::exchange::receive;

namespace {

constexpr uint32_t kRows = 1000000;
constexpr int kLines = 300;

QString folder() { return bench::folder(QStringLiteral("reftables")); }
QString monthPath() { return folder() + QStringLiteral("/raifos03.dbf"); }

std::vector<DbfField> fields() {
  return {DbfField::C("krn", 8),   DbfField::N("u", 6),    DbfField::C("vo", 1),     DbfField::C("kodsp", 30), DbfField::C("kodso1", 3),
          DbfField::C("ctr", 3),   DbfField::C("u1", 1),   DbfField::C("u2", 1),     DbfField::N("fm", 16, 2), DbfField::C("im", 100)};
}

QString code(int line) { return QStringLiteral("000 2 02 %1 00 0000 151").arg(line, 5, 10, QLatin1Char('0')); }

void lay() {
  if (QFileInfo::exists(monthPath()) && DbfTable::open(monthPath(), OpenMode::ReadOnly)->recordCount() > kRows - 10000) return;
  auto t = DbfTable::create(monthPath(), fields());
  std::vector<DbfRecord> batch;
  for (uint32_t i = 0; i < kRows; ++i) {
    const int table = int(i / kLines), line = int(i % kLines);
    const QString district = QString::number(1000 + table % 300);
    DbfRecord r = t->blank();
    r.set(0, table < 300 ? district : district + QStringLiteral("%1").arg(table / 300, 4, 10, QLatin1Char('0')));
    r.set(1, line + 1);
    r.set(2, QStringLiteral("2"));
    r.set(3, code(line));
    r.set(5, QStringLiteral("%1").arg(line % 999 + 1, 3, 10, QLatin1Char('0')));
    r.set(8, Decimal::fromRaw(int64_t(i % 100000) * 101, 2));
    r.set(9, QStringLiteral("Строка справочной таблицы %1").arg(line));
    batch.push_back(std::move(r));
    if (batch.size() == 10000) {
      t->append(batch);
      batch.clear();
    }
  }
  if (!batch.empty()) t->append(batch);
}

std::vector<TableRow> schema() {
  std::vector<TableRow> out;
  for (int line = 0; line < kLines; ++line) {
    TableRow s;
    s.u = line + 1;
    s.vo = QStringLiteral("2");
    s.kodsp = code(line);
    s.ctr = QStringLiteral("%1").arg(line % 999 + 1, 3, 10, QLatin1Char('0'));
    s.im = QStringLiteral("Строка справочной таблицы %1").arg(line);
    out.push_back(s);
  }
  return out;
}

std::vector<ExchangeRow> exchangeRows() {
  std::vector<ExchangeRow> out;
  for (int budget = 0; budget < 10; ++budget)
    for (int line = 0; line < kLines; ++line)
      out.push_back({budget == 0 ? QStringLiteral("1150") : QStringLiteral("1150%1").arg(budget, 4, 10, QLatin1Char('0')),
                     code(line), line % 999 + 1, 2,
                     Decimal::fromRaw(int64_t(line) * 100 + budget, 2), {}, {}});
  return out;
}

void BM_CentreImportOfADistrict(benchmark::State& state) {
  lay();
  const std::vector<TableRow> lines = schema();
  const std::vector<ExchangeRow> rows = exchangeRows();
  size_t stored = 0;
  for (auto _ : state) {
    const CentreTables built = centreTables(rows, QStringLiteral("1150"), lines);
    storeCentreTables(monthPath(), QStringLiteral("1150"), built.rows, [] { return false; });
    stored = built.rows.size();
  }
  state.counters["rows"] = double(stored);
}
BENCHMARK(BM_CentreImportOfADistrict)->Unit(benchmark::kSecond)->Iterations(3);

// The entry's reading of one budget's stored table and its storing back (Yes to the storing
// question): the budget's 300 rows found in the file, then marked and the new ones appended in
// one transaction under the file lock, then the compacting.
void BM_EntryReadAndStoreOfATable(benchmark::State& state) {
  lay();
  const QString krn = QStringLiteral("1150");
  size_t read = 0;
  for (auto _ : state) {
    std::vector<TableRow> rows = readTables(monthPath(), krn);
    read = rows.size();
    for (TableRow& r : rows) r.fm = r.fm + Decimal::fromInt(1);
    exchange::replaceSharedWith(monthPath(), [&](const QString& k) { return compareText(k, krn) == 0; },
                                [&](DbfTable& t) { appendTables(t, rows); });
  }
  state.counters["rows"] = double(read);
}
BENCHMARK(BM_EntryReadAndStoreOfATable)->Unit(benchmark::kSecond)->Iterations(3);

// The floor: one scan of the file reading `krn`.
void BM_FloorOneScanOfKrn(benchmark::State& state) {
  lay();
  size_t n = 0;
  for (auto _ : state) {
    n = 0;
    auto t = DbfTable::open(monthPath(), OpenMode::ReadOnly);
    t->scan([&](const DbfRecord& r) {
      if (!r.deleted() && r.text(0).startsWith(QLatin1String("1150"))) ++n;
      return true;
    });
  }
  state.counters["rows"] = double(n);
}
BENCHMARK(BM_FloorOneScanOfKrn)->Unit(benchmark::kSecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
