// Writing a large report sheet: 100,000 rows of 15 columns (codes, names, amounts, dates), as a
// ledger exported to a workbook. The file is left in the temporary folder (xlsx_bench.xlsx) so
// that other programs' handling of the same file can be timed against it.
//
// And the bounds of the readers, each at two sizes so that the time is seen to grow with the
// file, not with its square: a book of many sheets (each name looked up as it is added),
// merged ranges listed bottom up (each checked for overlaps as it is merged), an RTF table
// whose rows' cell edges all differ (each cell placed on a grid of thousands of columns).
#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "platform/xlsx/io.h"
#include "platform/xlsx/word.h"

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

void BM_ReadSheets(benchmark::State& state) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("sheets.xlsx"));
  {
    Workbook b;
    for (int i = 1; i <= state.range(0); ++i) b.addSheet(QStringLiteral("Отчёт %1").arg(i)).setValue(1, 1, Decimal::fromInt(i));
    writeXlsx(b, path);
  }
  for (auto _ : state) {
    Workbook b = readXlsx(path);
    benchmark::DoNotOptimize(b.sheetCount());
  }
}

void BM_MergesBottomUp(benchmark::State& state) {
  for (auto _ : state) {
    Workbook b;
    Sheet& s = b.addSheet();
    for (int r = int(state.range(0)); r >= 1; --r) s.merge(Range(r, 1, r, 3));
    benchmark::DoNotOptimize(s.merges().size());
  }
}

void BM_ReadRtfTable(benchmark::State& state) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("table.rtf"));
  {
    QByteArray rtf = "{\\rtf1\\ansi ";
    for (int r = 0; r < state.range(0); ++r) {
      rtf += "\\trowd";
      for (int c = 1; c <= 30; ++c) rtf += "\\cellx" + QByteArray::number(c * 3000 + (r % 100) * 25);
      rtf += "\\pard\\intbl ";
      for (int c = 1; c <= 30; ++c) rtf += QByteArray::number(r) + "\\cell ";
      rtf += "\\row\n";
    }
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(rtf + "\\pard\\par}") < 0) state.SkipWithError("no file");
  }
  for (auto _ : state) {
    word::Document d = word::readDocument(path);
    benchmark::DoNotOptimize(d.tables.size());
  }
}

}  // namespace

BENCHMARK(BM_ReadSheets)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_MergesBottomUp)->Arg(16384)->Arg(65536)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ReadRtfTable)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_BuildSheet)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ReadSheet)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_WriteSheet)->Unit(benchmark::kMillisecond)->Iterations(3);
