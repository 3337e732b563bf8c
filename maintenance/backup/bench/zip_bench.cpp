// The daily backup of a generated database folder of about 300 MB, beside Info-ZIP's
// `zip -r -q` of the same folder. Not a test: run by hand or by scripts/bench.sh.
#include "maintenance/backup/archiving.h"
#include "maintenance/backup/zipcopy.h"
#include "platform/ui/interaction.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

// Table-like rows: fixed-width codes, dates and amounts, varied enough to compress as real
// tables do (several times, not hundreds).
void writeTable(const QString& path, qint64 bytes, quint32 seed) {
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly)) return;
  QByteArray row;
  quint32 x = seed;
  qint64 written = 0;
  while (written < bytes) {
    row.clear();
    for (int field = 0; field < 12; ++field) {
      x = x * 1664525u + 1013904223u;
      row += QByteArray::number((x >> 8) % 100000000u).rightJustified(10, ' ');
    }
    row += " 20240315 ";
    row += QByteArray::number((x >> 4) % 1000000).rightJustified(14, ' ') + ".00";
    row += "  Оплата по договору поставки\n";
    f.write(row);
    written += row.size();
  }
}

QString database() {
  static QTemporaryDir dir;
  static bool made = false;
  if (!made) {
    made = true;
    QString d = dir.path();
    QDir().mkpath(d + "/ispol");
    QDir().mkpath(d + "/platpor");
    QDir().mkpath(d + "/nvers");
    writeTable(d + "/td01.dbf", 180'000'000, 1);
    writeTable(d + "/td01.cdx", 30'000'000, 2);
    writeTable(d + "/budget.dbc", 2'000'000, 3);
    for (int i = 0; i < 40; ++i) writeTable(d + QStringLiteral("/tsp%1.dbf").arg(i), 500'000, 10 + i);
    for (int m = 0; m <= 13; ++m) writeTable(d + QStringLiteral("/ispol/kg%1.dbf").arg(m, 2, 10, QLatin1Char('0')), 5'000'000, 100 + m);
    for (int i = 0; i < 20; ++i) writeTable(d + QStringLiteral("/platpor/p%1.dbf").arg(i), 500'000, 200 + i);
  }
  return dir.path();
}

// zipcopy as the start-up runs it: the exclusive test, the check of every file, the writing of
// slot 1 under a temporary name and its renaming.
void BM_DailyBackup(benchmark::State& state) {
  const QString db = database();
  orve::ui::ScriptedInteraction quiet;
  orve::ui::ScopedInteraction scope(quiet);
  orve::backup::hooks().progressWindow = [] { return std::unique_ptr<orve::zip::ZipProgressView>(); };
  qint64 size = 0;
  for (auto _ : state) {
    QDir(db + "/Copy").removeRecursively();
    orve::backup::CopyState st{db + "/", db + "/budget.dbc", {}, {}};
    if (orve::backup::zipcopy(st) != orve::backup::CopyResult::Written) state.SkipWithError("backup failed");
    size = QFileInfo(db + "/Copy/vdbf1.zip").size();
  }
  QDir(db + "/Copy").removeRecursively();
  state.counters["archive_MB"] = static_cast<double>(size) / 1e6;
}

void BM_InfoZip(benchmark::State& state) {
  const QString db = database();
  qint64 size = 0;
  for (auto _ : state) {
    QString out = QDir::tempPath() + "/orve_bench_infozip.zip";
    QFile::remove(out);
    QProcess p;
    p.setWorkingDirectory(db);
    p.start("zip", {"-r", "-q", out, "."});
    p.waitForFinished(-1);
    if (p.exitCode() != 0) state.SkipWithError("zip failed");
    size = QFileInfo(out).size();
    QFile::remove(out);
  }
  state.counters["archive_MB"] = static_cast<double>(size) / 1e6;
}

BENCHMARK(BM_DailyBackup)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_InfoZip)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
