// The organising body's export file for the reporting product over a generated `td01` of
// 1,000,000 postings, 750,000 of them in the exported year (the rest of the year before, left
// out), with 5,000 counterparties and a few hundred revenue and expense codes, so that the
// grouping keeps most rows apart. Beside it the floor: one plain scan of the same file summing `sumst` by
// accounts. The folder is left in ORVE_BENCH_DIR/rexport and reused by later runs.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFileInfo>
#include <random>

#include "benchdir.h"
#include "floor.h"
#include "exchange/formot5.h"
#include "exchange/formot5checks.h"
#include "orgs.h"
#include "platform/core/paths.h"
#include "platform/dbf/dbf.h"
#include "platform/ui/interaction.h"
#include "platform/ui/mainwindow.h"
#include "shell/state.h"
#include "statement/posting.h"

using namespace orve;

namespace {

constexpr uint32_t kRows = 1000000;  // three quarters of them in the exported year
constexpr int kOrgs = 5000;

QString folder() { return bench::folder(QStringLiteral("rexport")); }

void lay(const QString& dir) {
  const QString td = dir + QStringLiteral("/td01.dbf");
  if (QFileInfo::exists(td) && DbfTable::open(td, OpenMode::ReadOnly)->recordCount() == kRows) return;
  bench::layOrganisations(dir, kOrgs);
  auto t = DbfTable::create(td, statement::td01Fields());
  std::mt19937 rng(133);
  const int dv = t->fieldIndex("dv"), nd = t->fieldIndex("nd"), nk = t->fieldIndex("nk"), sumst = t->fieldIndex("sumst"),
            fnrs = t->fieldIndex("nrs"), fnomb = t->fieldIndex("nomb"), rasdd = t->fieldIndex("rasdd"),
            rasdr1 = t->fieldIndex("rasdr1"), cst1 = t->fieldIndex("cst1"), nbank = t->fieldIndex("nbank");
  for (uint32_t i = 0; i < kRows; ++i) {
    DbfRecord r = t->blank();
    r.set(dv, QDate(i % 4 ? 2024 : 2023, 1, 1).addDays(int(rng() % 365)));
    r.set(fnrs, bench::orgAccount(int(rng() % kOrgs)));
    r.set(fnomb, QStringLiteral("001"));
    r.set(nbank, QStringLiteral("001"));
    r.set(sumst, Decimal::fromRaw(int64_t(rng() % 10000000), 2));
    if (rng() % 2) {
      r.set(nd, QStringLiteral("120211000"));
      r.set(nk, QStringLiteral("140110000"));
      r.set(rasdd, QStringLiteral("182101020100110%1").arg(int(rng() % 300), 5, 10, QLatin1Char('0')));
    } else {
      r.set(nd, QStringLiteral("140120000"));
      r.set(nk, QStringLiteral("120211000"));
      r.set(rasdr1, QStringLiteral("0104"));
      r.set(cst1, QStringLiteral("01010%1").arg(int(rng() % 300), 5, 10, QLatin1Char('0')));
    }
    t->append(r);
  }
}

// The working state of December 2024 on the bench folder, of the body kind `vidbud`.
void startState(const QString& dir, const char* vidbud, const char* grinn) {
  paths::setInstallRoot(dir);
  shell::puth = QStringLiteral("C:\\");
  shell::dfoxus = QStringLiteral("C:\\");
  shell::basebdg = QString();
  shell::grgod = QStringLiteral("2024");
  shell::grmes = QStringLiteral("12");
  shell::vidbud = QString::fromLatin1(vidbud);
  shell::vvvkrn = QStringLiteral("0100");
  shell::grinn = QString::fromLatin1(grinn);
  shell::grim = QStringLiteral("Bench");
  shell::kolscst = 10;
}

void BM_ExportOfTheYear(benchmark::State& state) {
  const QString dir = folder();
  lay(dir);
  startState(dir, "1", "1234567890");
  ui::ScriptedInteraction quiet;  // the progress window stays off the screen
  ui::ScopedInteraction scope{quiet};
  exchange::Formot5 f;
  f.obzor = QStringLiteral("C:\\res\\");
  f.dmg1 = QDate(2025, 1, 1);
  uint32_t rows = 0;
  double peak = 0;
  for (auto _ : state) {
    bench::resetPeak();
    exchange::exportA(f);
    peak = std::max(peak, bench::peakMb());
    rows = DbfTable::open(dir + QStringLiteral("/res/0100.dbf"), OpenMode::ReadOnly)->recordCount();
  }
  state.counters["rows"] = double(rows);
  state.counters["peak_mb"] = peak;
}
BENCHMARK(BM_ExportOfTheYear)->Unit(benchmark::kSecond)->Iterations(3);

// A chief administrator's export of the same postings (layout B, the INN field "7701234567"),
// with the checks that follow it: the comparison of 1 401 49 (no statement balances here) and
// the list of incorrect postings over the written file, against a chart of the accounts used.
void BM_ChiefExportOfTheYear(benchmark::State& state) {
  const QString dir = folder();
  lay(dir);
  {
    auto chart = DbfTable::create(dir + QStringLiteral("/pbch.dbf"), {DbfField::C("bch", 9), DbfField::C("rasdel", 1)});
    for (const char* a : {"120211000", "140110000", "140120000"}) {
      DbfRecord r = chart->blank();
      r.set(0, QString::fromLatin1(a));
      r.set(1, QStringLiteral("1"));
      chart->append(r);
    }
  }
  {
    // The organisations marked "-" are the justice group here, each with its INN.
    auto org = DbfTable::open(dir + QStringLiteral("/bsporg1.dbf"), OpenMode::Exclusive);
    const int korg1 = org->fieldIndex(QStringLiteral("korg1")), inn = org->fieldIndex(QStringLiteral("inn"));
    for (uint32_t i = 1; i <= org->recordCount(); ++i) {
      DbfRecord r = org->read(i);
      if (r.text(korg1).trimmed() != QLatin1String("-")) continue;
      r.set(inn, QStringLiteral("77%1").arg(i, 8, 10, QLatin1Char('0')));
      org->write(r);
    }
  }
  startState(dir, "2", "7709999999");
  ui::ScriptedInteraction quiet;
  ui::ScopedInteraction scope{quiet};
  // The list of incorrect postings is made only where it can be shown.
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char name[] = "rexport_bench";
  static char* argv[] = {name, nullptr};
  static QApplication app(argc, argv);
  ui::MainWindow window;
  exchange::Formot5 f;
  f.obzor = QStringLiteral("C:\\res\\");
  f.dmg1 = QDate(2025, 1, 1);
  f.inn = QStringLiteral("7701234567");
  uint32_t rows = 0;
  size_t incorrect = 0;
  double peak = 0;
  for (auto _ : state) {
    bench::resetPeak();
    if (exchange::exportB(f) != exchange::ExportResult::Written) {
      state.SkipWithError(quiet.texts().join(QLatin1Char(' ')).toStdString().c_str());
      return;
    }
    peak = std::max(peak, bench::peakMb());
    rows = DbfTable::open(dir + QStringLiteral("/res/01234567.dbf"), OpenMode::ReadOnly)->recordCount();
    incorrect = exchange::incorrectPostings(dir + QStringLiteral("/res/01234567.dbf"), 2024, exchange::readCheckTables()).size();
  }
  state.counters["rows"] = double(rows);
  state.counters["incorrect"] = double(incorrect);
  state.counters["peak_mb"] = peak;
}
BENCHMARK(BM_ChiefExportOfTheYear)->Unit(benchmark::kSecond)->Iterations(3);

// The export form's memorial order ("Мемориальный ордер", "9 знаков") of the year up to December
// over the same postings.
void BM_MemorialOrderOfTheYear(benchmark::State& state) {
  const QString dir = folder();
  lay(dir);
  startState(dir, "1", "1234567890");
  ui::ScriptedInteraction quiet;
  ui::ScopedInteraction scope{quiet};
  size_t rows = 0;
  for (auto _ : state) rows = exchange::memorialOrder(1).value_or(std::vector<docreports::memord::Row>{}).size();
  state.counters["rows"] = double(rows);
}
BENCHMARK(BM_MemorialOrderOfTheYear)->Unit(benchmark::kSecond)->Iterations(3);

// The floor: one scan of the file, sums by accounts.
void BM_FloorOneScanByAccounts(benchmark::State& state) {
  const QString dir = folder();
  lay(dir);
  bench::floorOneScan(state, dir + QStringLiteral("/td01.dbf"), {"nd", "nk"});
}
BENCHMARK(BM_FloorOneScanByAccounts)->Unit(benchmark::kSecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
