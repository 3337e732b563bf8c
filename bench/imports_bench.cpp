// The "Excel, Word" import of the statement editor over a generated `td01` of 1,000,000 postings
// of one year, a third of them rows of earlier month imports ("M") under 100 revenue codes: the
// month's detection (every stored posting of the mark, every date and account) for 500 imported
// rows that match none, so the pass reads the whole file; then the whole import (the day's
// working copy rebuilt through the tag, the detection, the rows appended, the copy written).
// Beside them the floor: one plain scan of the same file decoding each posting's mark. The folder
// is left in ORVE_BENCH_DIR/imports and reused by later runs.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QFileInfo>
#include <random>

#include "benchdir.h"
#include "platform/dbf/dbf.h"
#include "platform/engine/cursor.h"
#include "statement/imports.h"
#include "statement/paydocs.h"
#include "statement/posting.h"

using namespace orve;

namespace {

constexpr uint32_t kRows = 1000000;
const QString kChet = QStringLiteral("03231643706100006600");

QString folder() { return bench::folder(QStringLiteral("imports")); }

void lay(const QString& dir) {
  const QString td = dir + QStringLiteral("/td01.dbf");
  if (QFileInfo::exists(td) && QFileInfo::exists(dir + QStringLiteral("/td01.otx")) &&
      DbfTable::open(td, OpenMode::ReadOnly)->recordCount() == kRows)
    return;
  QFile::remove(td);
  {
    auto t = DbfTable::create(td, statement::td01Fields());
    std::mt19937 rng(7);
    const int dv = t->fieldIndex("dv"), nd = t->fieldIndex("nd"), nk = t->fieldIndex("nk"), sumst = t->fieldIndex("sumst"),
              rasdd1 = t->fieldIndex("rasdd1"), zv = t->fieldIndex("z_v"), chet = t->fieldIndex("chet"),
              nbank = t->fieldIndex("nbank"), nzap = t->fieldIndex("n_zap");
    const char* marks[] = {"M", "M", "D", "$", "P", "G"};
    std::vector<DbfRecord> batch;
    for (uint32_t i = 0; i < kRows; ++i) {
      DbfRecord r = t->blank();
      r.set(dv, QDate(2024, 1, 1).addDays(int(rng() % 366)));
      r.set(chet, i % 5 == 0 ? QStringLiteral("40204810000000000001") : kChet);
      r.set(nbank, QStringLiteral("001"));
      r.set(nzap, Value(int(i % 90000)));
      r.set(zv, QString::fromLatin1(marks[rng() % 6]));
      r.set(sumst, Decimal::fromRaw(int64_t(rng() % 10000000) + 1, 2));
      r.set(nd, QStringLiteral("140120211"));
      r.set(nk, QStringLiteral("110000110"));
      r.set(rasdd1, QStringLiteral("182101020100110001%1").arg(int(rng() % 90) + 10));
      batch.push_back(std::move(r));
      if (batch.size() == 10000) {
        t->append(batch);
        batch.clear();
      }
    }
    if (!batch.empty()) t->append(batch);
  }
  // The tag the database structure gives `td01`: the statement's rows are found through it.
  auto c = engine::Cursor::open(td, OpenMode::Exclusive);
  c->tags().create({QString::fromLatin1(statement::kTdTag), QString::fromLatin1(statement::kTdTagKey)});
}

void layImport(const QString& dir) {
  std::vector<std::map<QString, Value>> rows;
  for (int i = 0; i < 500; ++i)
    rows.push_back({{QStringLiteral("nd"), Value(QStringLiteral("140120211"))},
                    {QStringLiteral("nk"), Value(QStringLiteral("110000110"))},
                    {QStringLiteral("rasd"), Value(QStringLiteral("10010102010011000%1").arg(100 + i, 3))},
                    {QStringLiteral("sumst"), Value(Decimal::fromRaw(i + 100, 2))},
                    {QStringLiteral("z_v"), Value(QStringLiteral("M"))},
                    {QStringLiteral("period_z"), Value(QString::fromUtf8("за месяц"))}});
  statement::paydocs::layTable(dir + QStringLiteral("/q11.dbf"),
                    {DbfField::C(QStringLiteral("nd"), 10), DbfField::C(QStringLiteral("nk"), 10),
                     DbfField::C(QStringLiteral("rasd"), 30), DbfField::N(QStringLiteral("sumst"), 16, 2),
                     DbfField::C(QStringLiteral("z_v"), 1), DbfField::C(QStringLiteral("period_z"), 13)},
                    rows);
}

QSet<QString> keys(const QString& dir) {
  auto q = DbfTable::open(dir + QStringLiteral("/q11.dbf"));
  QSet<QString> k;
  for (const auto& r : statement::imports::readRows(*q)) k.insert(statement::imports::importKey(r, statement::imports::KeyRule::Month));
  return k;
}

void BM_MonthDetection(benchmark::State& state) {
  const QString dir = folder();
  lay(dir);
  layImport(dir);
  const QSet<QString> k = keys(dir);
  auto td = DbfTable::open(dir + QStringLiteral("/td01.dbf"));
  bool found = true;
  bench::resetPeak();
  for (auto _ : state) found = statement::imports::storedMatch(*td, QStringLiteral("M"), k);
  state.counters["found"] = found ? 1 : 0;
  state.counters["peak_mb"] = bench::peakMb();
}
BENCHMARK(BM_MonthDetection)->Unit(benchmark::kSecond)->Iterations(3);

void BM_WholeMonthImport(benchmark::State& state) {
  const QString dir = folder();
  lay(dir);
  layImport(dir);
  statement::imports::ExcelWordInput in;
  in.td01Real = dir + QStringLiteral("/td01.dbf");
  in.opinfReal = dir + QStringLiteral("/opinf.dbf");
  in.q11Real = dir + QStringLiteral("/q11.dbf");
  in.s.rdv = QDate(2024, 3, 15);
  in.s.rchet = kChet;
  in.s.rnbank = QStringLiteral("001");
  in.s.year = 2024;
  int rows = 0;
  bench::resetPeak();
  for (auto _ : state) {
    QFile::remove(in.opinfReal);
    rows = statement::imports::excelWord(in).rows;
  }
  state.counters["rows"] = rows;
  state.counters["peak_mb"] = bench::peakMb();
}
BENCHMARK(BM_WholeMonthImport)->Unit(benchmark::kSecond)->Iterations(3);

// The floor: every posting read and its mark decoded, nothing else.
void BM_PlainScan(benchmark::State& state) {
  const QString dir = folder();
  lay(dir);
  auto td = DbfTable::open(dir + QStringLiteral("/td01.dbf"));
  const int fz = td->requireField(QStringLiteral("z_v"));
  int n = 0;
  for (auto _ : state) {
    n = 0;
    td->scan([&](const DbfRecord& r) {
      if (!r.deleted() && r.text(fz) == QLatin1String("M")) ++n;
      return true;
    });
  }
  state.counters["marked"] = n;
}
BENCHMARK(BM_PlainScan)->Unit(benchmark::kSecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
