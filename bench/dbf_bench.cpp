// Table engine figures over a generated `td01` of 1,000,000 postings.
// The file is left in ORVE_BENCH_DIR (default /tmp/orve-bench) for the comparison runs of
// scripts/bench.sh.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QFileInfo>
#include <QElapsedTimer>
#include <poll.h>
#include <random>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "floor.h"
#include "platform/dbf/journal.h"
#include "platform/dbf/rawscan.h"
#include "platform/engine/cursor.h"
#include "statement/posting.h"

using namespace orve;

namespace {

QString benchDir() {
  QString d = qEnvironmentVariable("ORVE_BENCH_DIR");
  if (d.isEmpty()) d = QStringLiteral("/tmp/orve-bench");
  QDir().mkpath(d);
  return d;
}

constexpr uint32_t kRows = 1000000;

QString td01Path() {
  QString path = benchDir() + QStringLiteral("/td01.dbf");
  if (QFileInfo::exists(path) && DbfTable::open(path)->recordCount() == kRows) return path;
  auto t = DbfTable::create(path, statement::td01Fields());
  std::mt19937 rng(7);
  const char* accounts[] = {"1202115101", "1202116101", "1205110001", "1401100001"};
  DbfRecord r = t->blank();
  int dv = t->fieldIndex(QStringLiteral("dv")), chet = t->fieldIndex(QStringLiteral("chet")),
      nd = t->fieldIndex(QStringLiteral("nd")), nk = t->fieldIndex(QStringLiteral("nk")),
      sum = t->fieldIndex(QStringLiteral("sumst")), st = t->fieldIndex(QStringLiteral("st")),
      pri = t->fieldIndex(QStringLiteral("pri"));
  for (uint32_t i = 0; i < kRows; ++i) {
    r.set(dv, QDate(2015, 1, 1).addDays(static_cast<int>(rng() % 365)));
    r.set(chet, QStringLiteral("40204810000000000%1").arg(rng() % 10));
    r.set(nd, QString::fromLatin1(accounts[rng() % 4]));
    r.set(nk, QString::fromLatin1(accounts[rng() % 4]));
    r.set(sum, Decimal::fromInt(static_cast<int64_t>(rng() % 100000000) - 20000000, 2));
    r.set(st, QStringLiteral("2%1").arg(rng() % 100, 2, 10, QLatin1Char('0')));
    r.set(pri, QStringLiteral("Оплата по счёту №%1").arg(i));
    t->append(r);
  }
  return path;
}

void BM_ScanFilterSum(benchmark::State& state) {
  QString path = td01Path();
  QDate from(2015, 3, 1), to(2015, 3, 31);
  for (auto _ : state) {
    auto t = DbfTable::open(path);
    int dv = t->fieldIndex(QStringLiteral("dv")), sum = t->fieldIndex(QStringLiteral("sumst"));
    Decimal total;
    uint32_t n = 0;
    t->scan([&](const DbfRecord& r) {
      if (r.deleted()) return true;
      QDate d = r.date(dv);
      if (d >= from && d <= to) {
        total += r.number(sum);
        ++n;
      }
      return true;
    });
    benchmark::DoNotOptimize(total);
    state.counters["rows"] = n;
  }
}
BENCHMARK(BM_ScanFilterSum)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same month on the records' bytes where the scan read them (no copy, nothing decoded).
void BM_ScanBytesFilterSum(benchmark::State& state) {
  QString path = td01Path();
  const int from = raw::dateKey(QDate(2015, 3, 1)), to = raw::dateKey(QDate(2015, 3, 31));
  for (auto _ : state) {
    auto t = DbfTable::open(path);
    const int dv = t->requireField(QStringLiteral("dv")), sum = t->requireField(QStringLiteral("sumst"));
    raw::Sum total = 0;
    uint32_t n = 0;
    t->scanBytes([&](const RecordBytes& r) {
      if (r.deleted()) return true;
      const int d = raw::dateKey(r, dv);
      if (d >= from && d <= to) {
        total += raw::units(r, sum);
        ++n;
      }
      return true;
    });
    benchmark::DoNotOptimize(total);
    state.counters["rows"] = n;
  }
}
BENCHMARK(BM_ScanBytesFilterSum)->Unit(benchmark::kMillisecond)->Iterations(3);

// The C loop beside them: read() a megabyte at a time, the date compared and the sum read on
// the bytes.
void BM_CLoopFilterSum(benchmark::State& state) {
  QString path = td01Path();
  for (auto _ : state) {
    const bench::CScan s = bench::cMonthScan(path, "20150301", "20150331");
    benchmark::DoNotOptimize(s.total);
    state.counters["rows"] = static_cast<double>(s.rows);
  }
}
BENCHMARK(BM_CLoopFilterSum)->Unit(benchmark::kMillisecond)->Iterations(3);

// The C floor of the query bench's ledger-shaped grouping (platform/query/query_bench.cpp lays
// its table, ledger_td01.dbf, in the same folder): one read() pass grouping on the bytes of the
// four grouped fields.
void BM_FloorCGroupedQueryTable(benchmark::State& state) {
  const QString path = benchDir() + QStringLiteral("/ledger_td01.dbf");
  if (!QFileInfo::exists(path)) {
    state.SkipWithError("no ledger_td01.dbf: run query_bench first");
    return;
  }
  size_t groups = 0;
  for (auto _ : state) groups = bench::cFloorGroupedPass(path, {"prd", "rk", "rasdd", "nd"});
  state.counters["groups"] = static_cast<double>(groups);
}
BENCHMARK(BM_FloorCGroupedQueryTable)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Append100k(benchmark::State& state) {
  QString path = benchDir() + QStringLiteral("/append.dbf");
  for (auto _ : state) {
    auto t = DbfTable::create(path, statement::td01Fields());
    DbfRecord r = t->blank();
    r.set(QStringLiteral("dv"), QDate(2015, 3, 1));
    r.set(QStringLiteral("chet"), QStringLiteral("40204810000000000001"));
    for (int i = 0; i < 100000; ++i) {
      r.set(QStringLiteral("sumst"), Decimal::fromInt(i, 2));
      t->append(r);
    }
  }
}
BENCHMARK(BM_Append100k)->Unit(benchmark::kMillisecond)->Iterations(3);

// Tags over the same file: build, open with tags, seeks.
QString taggedCopy() {
  QString path = benchDir() + QStringLiteral("/td01t.dbf");
  if (!QFileInfo::exists(path)) copyTable(td01Path(), path);
  return path;
}

void BM_BuildTag(benchmark::State& state) {
  QString path = taggedCopy();
  for (auto _ : state) {
    auto c = engine::Cursor::open(path, OpenMode::Exclusive);
    c->tags().create({QStringLiteral("td"), QStringLiteral("dtos(dv)+chet")});
  }
}
BENCHMARK(BM_BuildTag)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_OpenWithTags(benchmark::State& state) {
  QString path = taggedCopy();
  for (auto _ : state) {
    auto c = engine::Cursor::open(path);
    c->setOrder(QStringLiteral("td"));
    benchmark::DoNotOptimize(c->recno());
  }
}
BENCHMARK(BM_OpenWithTags)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_Seek100k(benchmark::State& state) {
  QString path = taggedCopy();
  auto c = engine::Cursor::open(path);
  c->setOrder(QStringLiteral("td"));
  std::mt19937 rng(3);
  for (auto _ : state) {
    int found = 0;
    for (int i = 0; i < 100000; ++i) {
      QDate d = QDate(2015, 1, 1).addDays(static_cast<int>(rng() % 365));
      QString key = d.toString(QStringLiteral("yyyyMMdd")) + QStringLiteral("40204810000000000%1").arg(rng() % 10);
      found += c->seek(key);
    }
    state.counters["found"] = found;
  }
}
BENCHMARK(BM_Seek100k)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

// Another workstation's short transaction (an amount moved from one posting to another, the
// journal synced) beside `readers` processes that scan the same 1,000,000 postings through
// consistent views again and again: what the writer takes (`wait_*`: to its first write, where
// it waits for the readers), beside the plain pass of BM_ScanFilterSum. Each reader checks that
// every scan's total is the table's (a scan that saw half a move would not be): `torn` counts
// the scans that were not.
void BM_WriterBesideScanningReaders(benchmark::State& state) {
  const int readers = static_cast<int>(state.range(0));
  const QString path = benchDir() + QStringLiteral("/td01w.dbf");
  QFile::remove(path);
  for (const char* ext : {".ovs", ".olg", ".otx"}) QFile::remove(benchDir() + QStringLiteral("/td01w") + QLatin1String(ext));
  if (!QFile::copy(td01Path(), path)) {
    state.SkipWithError("no copy of td01");
    return;
  }
  auto totalOf = [](DbfTable& t, int sum) {
    raw::Sum total = 0;
    t.scanBytes([&](const RecordBytes& r) {
      if (!r.deleted()) total += raw::units(r, sum);
      return true;
    });
    return total;
  };
  auto t = DbfTable::open(path);
  const int sum = t->fieldIndex(QStringLiteral("sumst"));
  const raw::Sum total = totalOf(*t, sum);
  int stop[2], report[2];
  if (pipe(stop) != 0 || pipe(report) != 0) std::abort();
  std::vector<pid_t> kids;
  for (int i = 0; i < readers; ++i) {
    pid_t pid = fork();
    if (pid == 0) {
      close(stop[1]);
      auto mine = DbfTable::open(path, OpenMode::ReadOnly);
      int scans = 0, torn = 0;
      for (;;) {
        pollfd p{stop[0], POLLIN, 0};
        if (poll(&p, 1, 0) > 0) break;
        if (totalOf(*mine, sum) != total) ++torn;
        ++scans;
      }
      const int out[2] = {scans, torn};
      if (write(report[1], out, sizeof out) != sizeof out) _exit(1);
      _exit(0);
    }
    kids.push_back(pid);
  }
  close(stop[0]);
  usleep(300000);  // the readers are scanning
  std::mt19937 rng(3);
  std::vector<double> waits;
  for (auto _ : state) {
    const uint32_t a = 1 + rng() % kRows, b = 1 + rng() % kRows;
    QElapsedTimer clock;
    clock.start();
    double wait = -1;
    writeUnderFileLock(*t, [&] {
      DbfRecord ra = t->read(a);
      ra.set(sum, ra.number(sum) - Decimal::fromInt(1, 2));
      t->write(ra);
      wait = static_cast<double>(clock.nsecsElapsed()) / 1e6;
      DbfRecord rb = t->read(b);
      rb.set(sum, rb.number(sum) + Decimal::fromInt(1, 2));
      t->write(rb);
    });
    state.SetIterationTime(static_cast<double>(clock.nsecsElapsed()) / 1e9);
    waits.push_back(wait);
    usleep(50000);
  }
  close(stop[1]);
  int scans = 0, torn = 0;
  for (pid_t pid : kids) {
    int got[2] = {0, 0};
    if (read(report[0], got, sizeof got) == sizeof got) {
      scans += got[0];
      torn += got[1];
    }
    waitpid(pid, nullptr, 0);
  }
  std::sort(waits.begin(), waits.end());
  double mean = 0;
  for (double w : waits) mean += w;
  state.counters["wait_mean_ms"] = waits.empty() ? 0 : mean / static_cast<double>(waits.size());
  state.counters["wait_max_ms"] = waits.empty() ? 0 : waits.back();
  state.counters["scans"] = scans;
  state.counters["torn"] = torn;
}
BENCHMARK(BM_WriterBesideScanningReaders)->Arg(0)->Arg(3)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);

BENCHMARK_MAIN();
