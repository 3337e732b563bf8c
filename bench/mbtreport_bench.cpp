// Journal 7 (receipt and spending of inter-budget transfers) over a generated `td01` of
// 1,000,000 postings, 100,000 of them with transfer codes on one of their sides, and a
// classifier of 500 transfer codes. The folder is left in ORVE_BENCH_DIR/mbt and reused by later
// runs; the work tables go to its station folder.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QFileInfo>
#include <random>

#include "benchdir.h"
#include "books/journals/mbtreport.h"
#include "books/journals/page.h"
#include "shell/state.h"
#include "statement/posting.h"

using namespace orve;

namespace {

constexpr uint32_t kRows = 1000000;
constexpr int kCodes = 500;

QString folder() { return bench::folder(QStringLiteral("mbt"), {QStringLiteral("db"), QStringLiteral("station")}); }

QString tail(int code) { return QStringLiteral("50 251 %1").arg(code, 13, 10, QLatin1Char('0')); }

void lay(const QString& dir) {
  const QString db = dir + QStringLiteral("/db/");
  {
    auto t = DbfTable::create(db + QStringLiteral("tsp17.dbf"), {DbfField::C(QStringLiteral("dkd"), 50), DbfField::C(QStringLiteral("im"), 254)});
    DbfRecord r = t->blank();
    for (int c = 0; c < kCodes; ++c) {
      r.set(QStringLiteral("dkd"), QStringLiteral("905 2 02 25497 05 0000 1") + tail(c));
      r.set(QStringLiteral("im"), QStringLiteral("Межбюджетный трансферт %1").arg(c));
      t->append(r);
    }
  }
  const QString td = db + QStringLiteral("td01.dbf");
  if (QFileInfo::exists(td) && DbfTable::open(td, OpenMode::ReadOnly)->recordCount() == kRows) return;
  auto t = DbfTable::create(td, statement::td01Fields());
  std::mt19937 rng(61);
  const char* const codes[] = {"dkd", "dkd1", "dkdr", "dkdr1"};
  const char* const revenues[] = {"rasdd", "rasdd1", "rasddr", "rasddr1"};
  for (uint32_t i = 0; i < kRows; ++i) {
    DbfRecord r = t->blank();
    r.set(QStringLiteral("dv"), QDate(2024, 1, 1).addDays(static_cast<int>(rng() % 120)));
    r.set(QStringLiteral("nd"), QStringLiteral("140110000"));
    r.set(QStringLiteral("nk"), QStringLiteral("120211000"));
    r.set(QStringLiteral("sumst"), Decimal::fromInt(int64_t(1 + rng() % 100000000), 2));
    r.set(QStringLiteral("nrs"), QStringLiteral("4010%1").arg(rng() % 50));
    r.set(QStringLiteral("nomb"), QStringLiteral("001"));
    if (i % 10 == 0) {
      const int side = int(rng() % 4), code = int(rng() % kCodes);
      r.set(QString::fromLatin1(codes[side]), QStringLiteral("905 2 02  25497 05 0000 1") + tail(code));
      r.set(QString::fromLatin1(revenues[side]), QStringLiteral("90520225497050000150"));
      r.set(QStringLiteral("dopkod"), QString::number(100 + code % 7));
      const QString sfx = side == 3 ? QStringLiteral("1") : QString();
      if (side >= 2) {
        r.set(QStringLiteral("rk") + sfx, QStringLiteral("905"));
        r.set(QStringLiteral("rasdr") + sfx, QStringLiteral("0702"));
        r.set(QStringLiteral("cst") + sfx, QStringLiteral("02201%1").arg(code, 5, 10, QLatin1Char('0')));
        r.set(QStringLiteral("cstv") + sfx, QStringLiteral("612"));
        r.set(QStringLiteral("st") + sfx, QStringLiteral("241"));
      }
    }
    t->append(r);
  }
}

void BM_Journal7(benchmark::State& state) {
  const QString dir = folder();
  lay(dir);
  shell::puth = dir + QStringLiteral("/db/");
  shell::dfoxus = dir + QStringLiteral("/station/");
  shell::grgod = QStringLiteral("2024");
  books::ndr = QDate(2024, 1, 1);
  books::kdr = QDate(2024, 3, 31);
  shell::rub = 1;
  books::sp2 = 2;
  size_t rows = 0, postings = 0;
  for (auto _ : state) {
    books::journals::mbtreport::journal7();
    rows = DbfTable::open(dir + QStringLiteral("/station/q12.dbf"), OpenMode::ReadOnly)->recordCount();
    postings = books::journals::mbtreport::lastRun()->postings.size();
  }
  state.counters["rows"] = static_cast<double>(rows);
  state.counters["postings"] = static_cast<double>(postings);
}
BENCHMARK(BM_Journal7)->Unit(benchmark::kSecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
