// The short input templates ("Краткий") built over a generated `td01` of 1,000,000 postings
// with revenue, expense and source codes on both sides. The folder is left in
// ORVE_BENCH_DIR/templates and reused by later runs.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QFileInfo>
#include <iterator>
#include <random>

#include "benchdir.h"
#include "floor.h"
#include "platform/dbf/dbf.h"
#include "platform/ui/interaction.h"
#include "statement/posting.h"
#include "statement/templates.h"

using namespace orve;

namespace {

constexpr uint32_t kRows = 1000000;
// Correspondences: debit account and kind, credit account and kind.
const char* kCorrespondences[][4] = {
    {"120211510", "1", "121002000", "1"}, {"121002000", "1", "120211610", "1"}, {"130405000", "2", "120211610", "2"},
    {"120211510", "3", "130111710", "3"}, {"130111810", "3", "120211610", "3"}, {"120211510", "2", "130405000", "2"},
    {"140110000", "1", "120211510", "1"}, {"120211510", "1", "140110000", "2"}, {"130302000", "2", "120211610", "2"},
    {"120211610", "2", "130302000", "2"}, {"140120000", "1", "121002000", "1"}, {"121002000", "1", "140120000", "1"}};

QString folder() { return bench::folder(QStringLiteral("templates")); }

void lay(const QString& dir) {
  const QString td = dir + QStringLiteral("/td01.dbf");
  if (QFileInfo::exists(td) && DbfTable::open(td, OpenMode::ReadOnly)->recordCount() == kRows) return;
  auto t = DbfTable::create(td, statement::td01Fields());
  std::mt19937 rng(36);
  const int nd = t->fieldIndex("nd"), nk = t->fieldIndex("nk"), prd = t->fieldIndex("prd"), prk = t->fieldIndex("prk");
  for (uint32_t i = 0; i < kRows; ++i) {
    DbfRecord r = t->blank();
    const auto& c = kCorrespondences[rng() % std::size(kCorrespondences)];
    r.set(nd, QString::fromLatin1(c[0]));
    r.set(prd, QString::fromLatin1(c[1]));
    r.set(nk, QString::fromLatin1(c[2]));
    r.set(prk, QString::fromLatin1(c[3]));
    // Codes from pools of realistic size: 60 revenue codes, 300 expense codes, 2 sources; most
    // postings carry the same code on both sides.
    const uint32_t kind = rng() % 3, code = rng();
    for (const QString& s : {QString(), QStringLiteral("1")}) {
      const uint32_t c = (s.isEmpty() || rng() % 10 < 7) ? code : rng();
      switch (kind) {
        case 0:
          r.set(QStringLiteral("rasdd") + s, QStringLiteral("182101020100110001%1").arg(10 + c % 60));
          break;
        case 1:
          r.set(QStringLiteral("rk") + s, QStringLiteral("8%1").arg(10 + c % 10));
          r.set(QStringLiteral("rasdr") + s, QStringLiteral("01%1").arg(10 + c % 3));
          r.set(QStringLiteral("cst") + s, QStringLiteral("01101%1").arg(10000 + c % 10));
          r.set(QStringLiteral("cstv") + s, QStringLiteral("2%1").arg(10 + (c / 10) % 5));
          r.set(QStringLiteral("st") + s, QStringLiteral("2%1").arg(10 + (c / 50) % 6));
          break;
        default:
          r.set(QStringLiteral("ist") + s, QStringLiteral("000010502010500005%1").arg(10 + c % 2));
      }
    }
    t->append(r);
  }
}

void BM_ShortTemplates(benchmark::State& state) {
  const QString dir = folder();
  lay(dir);
  statement::TemplateInput in;
  in.databaseFolder = dir;
  in.stationFolder = dir;
  in.us510 = QStringLiteral("00001050201050000510");
  // The progress window of the build answers through a scripted interaction.
  ui::ScriptedInteraction talk;
  ui::ScopedInteraction scope(talk);
  uint32_t rows = 0;
  bench::resetPeak();
  for (auto _ : state) {
    const QString path = statement::buildShort(in);
    rows = DbfTable::open(path, OpenMode::ReadOnly)->recordCount();
  }
  state.counters["rows"] = static_cast<double>(rows);
  state.counters["peak_MB"] = bench::peakMb();
}
BENCHMARK(BM_ShortTemplates)->Unit(benchmark::kSecond)->Iterations(3);

// The floor beside it: one plain pass over the same td01 grouped by the correspondence.
void BM_ShortTemplatesFloor(benchmark::State& state) {
  lay(folder());
  bench::floorOneScan(state, folder() + QStringLiteral("/td01.dbf"), {"nd", "nk"});
}
BENCHMARK(BM_ShortTemplatesFloor)->Unit(benchmark::kSecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
