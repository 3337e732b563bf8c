// The import of a lower budget's debt book ("Импорт dbf") into a large month file: 200,000 rows
// of 50 report dates and 40 budgets, both budget parts. One import prepares an exchange table of
// 2,000 rows (totals, numbers, codes) and stores them in place of the budget's 2,000 rows of the
// date, in one transaction under the file lock (the file copied in before each run, outside the
// timing). Beside it, the comparison: one plain pass over the same file reading the fields the
// store tests. The folder is left in ORVE_BENCH_DIR/importdk and reused by later runs.
#include <benchmark/benchmark.h>

#include <QFile>
#include <QFileInfo>

#include "benchdir.h"
#include "debtbook/dolg.h"
#include "debtbook/importdk.h"
#include "platform/dbf/dbf.h"

using namespace orve;
using namespace orve::debtbook;

namespace {

constexpr uint32_t kRows = 200000;
const QDate kDate(2016, 5, 31);

QString dir() { return bench::folder(QStringLiteral("importdk")); }
QString file(const char* name) { return dir() + QLatin1Char('/') + QLatin1String(name); }

BookRow row(uint32_t i, const QString& krn, const QDate& dat) {
  const char* const sections[][2] = {{"1", "1"}, {"1", "2"}, {"2", ""}, {"4", ""}};
  BookRow r;
  r.dat = dat;
  r.fil = QStringLiteral("2");
  r.rasd = QString::fromLatin1(sections[i % 4][0]);
  r.podrasd = QString::fromLatin1(sections[i % 4][1]);
  r.korgp = QStringLiteral("Банк %1").arg(i % 97);
  r.krn = krn;
  r.ndog = QStringLiteral("КР-%1").arg(i);
  r.ddog = QStringLiteral("15.03.09");
  r.dv = QStringLiteral("15.03.09");
  r.procst = QStringLiteral("12,5%");
  r.edizm = 1;
  r.sumdog = Decimal::fromInt(1000000 + int(i));
  r.ostkr = Decimal::fromInt(500000 + int(i % 1000));
  r.prix = Decimal::fromInt(int(i % 777));
  r.zadol = r.ostkr + r.prix;
  return r;
}

void lay() {
  const QString path = file("dolg05.dbf");
  if (QFileInfo::exists(path) && DbfTable::open(path, OpenMode::ReadOnly)->recordCount() == kRows) return;
  QFile::remove(path);
  std::vector<BookRow> rows;
  rows.reserve(kRows);
  for (uint32_t i = 0; i < kRows; ++i) {
    // 50 dates of 4,000 rows; each budget 100 rows of a date.
    const QString krn = QStringLiteral("%1%2").arg(1001 + int(i / 100 % 40)).arg(int(i % 7), 4, 10, QLatin1Char('0'));
    rows.push_back(row(i, krn, kDate.addDays(-int(i / 4000))));
  }
  writeWorkTable(path, rows, bookFields());
}

void BM_ImportStore(benchmark::State& state) {
  lay();
  const QString work = file("dolg05_work.dbf");
  std::vector<BookRow> exchange;
  for (uint32_t i = 0; i < 2000; ++i) exchange.push_back(row(i, QStringLiteral("1001%1").arg(int(i % 7), 4, 10, QLatin1Char('0')), kDate));
  const ImportInputs in{QStringLiteral("1001"), kDate, true, QString()};
  size_t n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    QFile::remove(work);
    QFile::copy(file("dolg05.dbf"), work);
    state.ResumeTiming();
    std::vector<BookRow> rows = exchange;
    prepareImport(rows, in, nullptr);
    n = rows.size();
    if (storeImported(work, in, rows) != Stored::Done) state.SkipWithError("busy");
  }
  state.counters["rows"] = double(n);
}
BENCHMARK(BM_ImportStore)->Unit(benchmark::kMillisecond)->Iterations(5);

// The comparison: one plain pass over the file reading the date, part and code of every row.
void BM_PlainPass(benchmark::State& state) {
  lay();
  auto t = DbfTable::open(file("dolg05.dbf"), OpenMode::Shared);
  const int dat = t->fieldIndex(QStringLiteral("dat")), fil = t->fieldIndex(QStringLiteral("fil")),
            krn = t->fieldIndex(QStringLiteral("krn"));
  for (auto _ : state) {
    int n = 0;
    t->scan([&](const DbfRecord& r) {
      if (r.date(dat) == kDate && r.text(fil) == u"2" && r.text(krn).startsWith(u"1001")) ++n;
      return true;
    });
    benchmark::DoNotOptimize(n);
  }
}
BENCHMARK(BM_PlainPass)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
