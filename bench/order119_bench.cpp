// The consolidated book of order 119н and the securities register over large files: a month file
// of 200,000 rows (50 report dates, two budget parts, five sections, 400 rows a book). The
// consolidated view selects one date's section of both parts (400 own rows in full, 400 branch
// rows summed by currency and form) and stores it into a consolidated file of 40,000 rows of
// other sections (copied in before each run, outside the timing). The securities import reads
// a sheet of 20,000 issues. Beside them, the comparison: one plain pass over the month file
// reading the key fields of every row. The folder is left in ORVE_BENCH_DIR/order119 and reused.
#include <benchmark/benchmark.h>

#include <QFile>
#include <QFileInfo>

#include "benchdir.h"
#include "debtbook/dolg.h"
#include "debtbook/order119.h"
#include "platform/dbf/dbf.h"
#include "platform/xlsx/io.h"

using namespace orve;
using namespace orve::debtbook;

namespace {

constexpr uint32_t kRows = 200000;
const char* const kSections[][2] = {{"1", "1"}, {"1", "2"}, {"2", " "}, {"3", " "}, {"4", " "}};
const char* const kCurrencies[] = {"RUB", "USD", "EUR"};

QString dir() { return bench::folder(QStringLiteral("order119")); }
QString file(const char* name) { return dir() + QLatin1Char('/') + QLatin1String(name); }

BookRow bookRow(uint32_t i, const QDate& dat, const QString& fil, const char* rasd, const char* podrasd) {
  BookRow r;
  r.dat = dat, r.fil = fil, r.rasd = QString::fromLatin1(rasd), r.podrasd = QString::fromLatin1(podrasd);
  r.nono = QString::number(i % 400 + 1).rightJustified(5, u' ');
  r.korgp = QStringLiteral("Банк %1").arg(i % 97);
  r.ndog = QStringLiteral("КР-%1").arg(i);
  r.ddog = QStringLiteral("15.03.09.");
  r.dv = QStringLiteral("15.03.09.");
  r.valuta = QString::fromLatin1(kCurrencies[i % 3]);
  r.formo = QStringLiteral("Кредит %1").arg(i % 4);
  r.edizm = 1;
  r.zadol = Decimal::fromInt(500000 + int(i % 1000));
  return r;
}

void lay() {
  const QString month = file("dolg05.dbf");
  if (!QFileInfo::exists(month) || DbfTable::open(month, OpenMode::ReadOnly)->recordCount() != kRows) {
    QFile::remove(month);
    std::vector<BookRow> rows;
    rows.reserve(kRows);
    for (uint32_t i = 0; i < kRows; ++i) {
      const uint32_t book = i / 400;
      rows.push_back(bookRow(i, QDate(2016, 5, 1).addDays(int(book / 10 % 50) % 28), QString::number(book % 2 + 1),
                             kSections[book / 2 % 5][0], kSections[book / 2 % 5][1]));
    }
    writeWorkTable(month, rows, bookFields());
  }
  const QString mf = file("dolgmf05.dbf");
  if (!QFileInfo::exists(mf)) {
    std::vector<BookRow> rows;
    for (uint32_t i = 0; i < 40000; ++i) rows.push_back(bookRow(i, QDate(2016, 5, 1), QStringLiteral("1"), "4", " "));
    storeConsolidated(mf, QStringLiteral("4"), QStringLiteral(" "), rows);
  }
  const QString sheet = file("securities.xlsx");
  if (!QFileInfo::exists(sheet)) {
    xlsx::Workbook book;
    xlsx::Sheet& s = book.addSheet(QStringLiteral("Лист1"));
    int row = 7;
    for (int i = 0; i < 20000; ++i, ++row)
      for (int n = 1; n <= 24; ++n)
        s.setValue(row, n + 1, amountColumn(n) ? Value(Decimal::fromInt(1000 + i, 2)) : Value(QStringLiteral("Выпуск %1").arg(i)));
    s.setValue(row, 2, Value(QStringLiteral("ИТОГО")));
    xlsx::writeXlsx(book, sheet);
  }
}

const QDate kDate(2016, 5, 1);

void BM_ConsolidatedSelect(benchmark::State& state) {
  lay();
  auto t = DbfTable::open(file("dolg05.dbf"), OpenMode::Shared);
  size_t n = 0;
  for (auto _ : state) n = consolidatedRows(*t, kDate, QStringLiteral("1"), QStringLiteral("1"), 1000).size();
  state.counters["rows"] = double(n);
}
BENCHMARK(BM_ConsolidatedSelect)->Unit(benchmark::kMillisecond);

void BM_ConsolidatedStore(benchmark::State& state) {
  lay();
  std::vector<BookRow> rows;
  {
    auto t = DbfTable::open(file("dolg05.dbf"), OpenMode::Shared);
    rows = consolidatedRows(*t, kDate, QStringLiteral("1"), QStringLiteral("1"), 1);
    rows.pop_back();
  }
  const QString work = file("dolgmf_work.dbf");
  for (auto _ : state) {
    state.PauseTiming();
    QFile::remove(work);
    QFile::copy(file("dolgmf05.dbf"), work);
    state.ResumeTiming();
    if (storeConsolidated(work, QStringLiteral("1"), QStringLiteral("1"), rows) != Stored::Done) state.SkipWithError("busy");
  }
  state.counters["rows"] = double(rows.size());
}
BENCHMARK(BM_ConsolidatedStore)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_SecuritiesSheet(benchmark::State& state) {
  lay();
  size_t n = 0;
  for (auto _ : state) n = readSecuritiesSheet(file("securities.xlsx"), SheetLayout{})->size();
  state.counters["rows"] = double(n);
}
BENCHMARK(BM_SecuritiesSheet)->Unit(benchmark::kMillisecond)->Iterations(3);

// The comparison: one plain pass over the month file reading the key fields of every row.
void BM_PlainPass(benchmark::State& state) {
  lay();
  auto t = DbfTable::open(file("dolg05.dbf"), OpenMode::Shared);
  const int dat = t->fieldIndex(QStringLiteral("dat")), fil = t->fieldIndex(QStringLiteral("fil"));
  const int rasd = t->fieldIndex(QStringLiteral("rasd")), podrasd = t->fieldIndex(QStringLiteral("podrasd"));
  for (auto _ : state) {
    int n = 0;
    t->scan([&](const DbfRecord& r) {
      if (r.date(dat) == kDate && r.text(fil) == u"1" && r.text(rasd) == u"1" && r.text(podrasd) == u"1") ++n;
      return true;
    });
    benchmark::DoNotOptimize(n);
  }
}
BENCHMARK(BM_PlainPass)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
