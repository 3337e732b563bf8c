// Writing a large report sheet: 100,000 rows of 15 columns (codes, names, amounts, dates), as a
// ledger exported to a workbook. The file is left in the temporary folder (xlsx_bench.xlsx) so
// that other programs' handling of the same file can be timed against it.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QFileInfo>

#include "platform/xlsx/io.h"

using namespace orve;
using namespace orve::xlsx;

namespace {

constexpr int kRows = 100000;
constexpr int kCols = 15;

Workbook ledger() {
  Workbook b;
  Sheet& s = b.addSheet(QStringLiteral("Книга"));
  CellStyle money;
  money.numberFormat = QStringLiteral("#,##0.00");
  money.border = Border::box(LineStyle::Thin);
  uint32_t moneyId = b.styles().intern(money);
  const QDate day(2024, 1, 1);
  for (int r = 1; r <= kRows; ++r) {
    s.setValue(r, 1, QStringLiteral("%1").arg(r % 997, 3, 10, QLatin1Char('0')));
    s.setValue(r, 2, QStringLiteral("1 17 01020 01 %1 110").arg(r % 10000, 4, 10, QLatin1Char('0')));
    s.setValue(r, 3, QStringLiteral("Организация № %1").arg(r % 5000));
    s.setValue(r, 4, day.addDays(r % 366));
    for (int c = 5; c <= kCols; ++c) {
      s.setValue(r, c, Decimal::fromInt(int64_t(r) * 1037 + c * 11, 2));
      s.setStyleId(r, c, moneyId);
    }
  }
  return b;
}

QString outPath() { return QDir(QDir::tempPath()).filePath(QStringLiteral("xlsx_bench.xlsx")); }

void BM_BuildSheet(benchmark::State& state) {
  for (auto _ : state) {
    Workbook b = ledger();
    benchmark::DoNotOptimize(b.sheetCount());
  }
}

void BM_WriteSheet(benchmark::State& state) {
  Workbook b = ledger();
  for (auto _ : state) writeXlsx(b, outPath());
  state.counters["MB"] = double(QFileInfo(outPath()).size()) / 1e6;
}

void BM_ReadSheet(benchmark::State& state) {
  writeXlsx(ledger(), outPath());
  for (auto _ : state) {
    Workbook b = readXlsx(outPath());
    benchmark::DoNotOptimize(b.sheet(1).rowCount());
  }
}

}  // namespace

BENCHMARK(BM_BuildSheet)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ReadSheet)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_WriteSheet)->Unit(benchmark::kMillisecond)->Iterations(3);
