// Journal 7 (receipt and spending of inter-budget transfers) over a generated `td01` of
// 1,000,000 postings, about 48% of them with a transfer code on one or two of their sides (the
// share of a finance body living on transfers), and a classifier of 500 transfer codes; then the
// card of the grand total, which lists every side. The counter `peak_MB` is the peak resident
// memory of the run alone (the peak is reset before it), `q15_MB` the posting set it writes.
// The folder is left in ORVE_BENCH_DIR/mbt48 and reused by later runs; the work tables go to its
// station folder.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <random>

#include "benchdir.h"
#include "floor.h"
#include "books/journals/mbtreport.h"
#include "books/journals/page.h"
#include "platform/ui/browse.h"
#include "shell/browsekit.h"
#include "shell/state.h"
#include "statement/posting.h"

using namespace orve;

namespace {

constexpr uint32_t kRows = 1000000;
constexpr int kCodes = 500;

QString folder() { return bench::folder(QStringLiteral("mbt48"), {QStringLiteral("db"), QStringLiteral("station")}); }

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
    const uint32_t draw = rng() % 100;
    if (draw < 48) {
      const int side = int(rng() % 4), code = int(rng() % kCodes);
      r.set(QString::fromLatin1(codes[side]), QStringLiteral("905 2 02  25497 05 0000 1") + tail(code));
      if (draw < 12) {  // the other side of the same transfer: a receipt spent at once
        const int other = side ^ 2;
        r.set(QString::fromLatin1(codes[other]), QStringLiteral("905 2 02  25497 05 0000 1") + tail(code));
        r.set(QString::fromLatin1(revenues[other]), QStringLiteral("90520225497050000150"));
      }
      r.set(QString::fromLatin1(revenues[side]), QStringLiteral("90520225497050000150"));
      r.set(QStringLiteral("dopkod"), QString::number(100 + code % 7));
      const QString sfx = side == 3 || (draw < 12 && side == 1) ? QStringLiteral("1") : QString();
      if (side >= 2 || draw < 12) {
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

// The generated database and the form's values of a first quarter in roubles.
QString setUp() {
  const QString dir = folder();
  lay(dir);
  shell::puth = dir + QStringLiteral("/db/");
  shell::dfoxus = dir + QStringLiteral("/station/");
  shell::grgod = QStringLiteral("2024");
  books::ndr = QDate(2024, 1, 1);
  books::kdr = QDate(2024, 3, 31);
  shell::rub = 1;
  books::sp2 = 2;
  return dir;
}

void BM_Journal7(benchmark::State& state) {
  const QString dir = setUp();
  size_t rows = 0;
  double peak = 0;
  for (auto _ : state) {
    bench::resetPeak();
    books::journals::mbtreport::journal7();
    peak = std::max(peak, bench::peakMb());
    rows = DbfTable::open(dir + QStringLiteral("/station/q12.dbf"), OpenMode::ReadOnly)->recordCount();
  }
  state.counters["rows"] = static_cast<double>(rows);
  state.counters["peak_MB"] = peak;
  state.counters["q15_MB"] = static_cast<double>(QFileInfo(dir + QStringLiteral("/station/q15.dbf")).size()) / 1048576;
}
BENCHMARK(BM_Journal7)->Unit(benchmark::kSecond)->Iterations(3);

// The floors beside it: one plain pass over the same td01 grouped by two of its codes, and one
// pass that copies the records with a code, as they stand, to a file in 1 MB writes (the bytes
// of q15 without anything put in).
void BM_Journal7Floor(benchmark::State& state) {
  bench::floorOneScan(state, setUp() + QStringLiteral("/db/td01.dbf"), {"dkd", "dkdr"});
}
BENCHMARK(BM_Journal7Floor)->Unit(benchmark::kSecond)->Iterations(3);

void BM_Journal7CopyFloor(benchmark::State& state) {
  const QString dir = setUp();
  const QString out = dir + QStringLiteral("/station/floor.bin");
  double mb = 0;
  for (auto _ : state) {
    auto t = DbfTable::open(dir + QStringLiteral("/db/td01.dbf"), OpenMode::ReadOnly);
    std::vector<std::pair<int, int>> codes;
    for (const char* f : {"dkd", "dkd1", "dkdr", "dkdr1"}) {
      const DbfField& fl = t->field(t->fieldIndex(QString::fromLatin1(f)));
      codes.emplace_back(fl.offset, fl.width);
    }
    QFile file(out);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    std::string run;
    t->scan([&](const DbfRecord& r) {
      const char* b = r.raw().constData();
      bool coded = false;
      for (const auto& [at, w] : codes)
        coded = coded || std::string_view(b + at, static_cast<size_t>(w)).find_first_not_of(' ') != std::string_view::npos;
      if (!r.deleted() && coded) run.append(b, static_cast<size_t>(r.raw().size()));
      if (run.size() >= (1u << 20)) {
        file.write(run.data(), static_cast<qint64>(run.size()));
        run.clear();
      }
      return true;
    });
    file.write(run.data(), static_cast<qint64>(run.size()));
    mb = static_cast<double>(file.size()) / 1048576;
  }
  QFile::remove(out);
  state.counters["written_MB"] = mb;
}
BENCHMARK(BM_Journal7CopyFloor)->Unit(benchmark::kSecond)->Iterations(3);

// The card of the grand total in the column `IM`: every side of the period, read from `q15`.
void BM_Journal7GrandTotalCard(benchmark::State& state) {
  const QString dir = setUp();
  books::journals::mbtreport::journal7();
  auto q12 = DbfTable::open(dir + QStringLiteral("/station/q12.dbf"), OpenMode::ReadOnly);
  uint32_t grand = 0;
  q12->scan([&](const DbfRecord& r) {
    if (r.text(q12->fieldIndex(QStringLiteral("kod_dop"))).trimmed() == QStringLiteral("ВСЕГО")) grand = r.recno();
    return grand == 0;
  });
  ui::BrowseSpec spec;
  spec.name = QStringLiteral("veddkd3");
  ui::BrowseWindow w(*q12, spec);
  shell::armBrowse(w);
  w.setCurrent(static_cast<int>(grand) - 1, q12->fieldIndex(QStringLiteral("im")));
  size_t lines = 0;
  double peak = 0;
  for (auto _ : state) {
    bench::resetPeak();
    books::journals::mbtreport::f1mbt();
    peak = std::max(peak, bench::peakMb());
    lines = DbfTable::open(dir + QStringLiteral("/station/q29.dbf"), OpenMode::ReadOnly)->recordCount();
  }
  state.counters["lines"] = static_cast<double>(lines);
  state.counters["peak_MB"] = peak;
}
BENCHMARK(BM_Journal7GrandTotalCard)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);  // the card's browse is a widget, though never shown
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
