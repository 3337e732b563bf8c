// The memorial order of transferred and received funds ("МБТ и Кред.") over a generated `td01`
// of 1,000,000 postings of one year: a tenth on the scheme's pairs of accounts, a fifth more on
// the same accounts against others, the rest elsewhere; 5,000 counterparties and opening
// balances of the accounts. Beside it the floor: two plain scans of the same file (the
// computation reads it twice) summing `sumst` by pair of accounts, field positions looked up
// once. The folder is left in ORVE_BENCH_DIR/fmbt and reused by later runs.
#include <benchmark/benchmark.h>

#include <QFileInfo>
#include <QHash>
#include <random>

#include "benchdir.h"
#include "orgs.h"
#include "docreports/fmbt.h"
#include "platform/dbf/dbf.h"
#include "refdata/classifiers.h"
#include "statement/posting.h"

using namespace orve;

namespace {

constexpr uint32_t kRows = 1000000;
constexpr int kOrgs = 5000;

QString folder() { return bench::folder(QStringLiteral("fmbt"), {QStringLiteral("ispol"), QStringLiteral("ws")}); }
QString nrs(int n) { return bench::orgAccount(n); }

void lay(const QString& dir) {
  const QString td = dir + QStringLiteral("/td01.dbf");
  if (QFileInfo::exists(td) && DbfTable::open(td, OpenMode::ReadOnly)->recordCount() == kRows) return;
  bench::layOrganisations(dir, kOrgs);
  const char* pairs[][2] = {{"1210021510", "1205516600"}, {"1205515600", "1401101510"}, {"1205515600", "1210021510"},
                            {"1206515600", "1304052510"}, {"1401202510", "1302517300"}, {"1207115400", "1304055400"}};
  const char* others[] = {"1401100000", "1302110000", "1105012310", "1303050000"};
  auto t = DbfTable::create(td, statement::td01Fields());
  std::mt19937 rng(92);
  const int dv = t->fieldIndex("dv"), nd = t->fieldIndex("nd"), nk = t->fieldIndex("nk"), sumst = t->fieldIndex("sumst"),
            rasdd = t->fieldIndex("rasdd"), fnrs = t->fieldIndex("nrs"), fnomb = t->fieldIndex("nomb"), dkd = t->fieldIndex("dkd");
  for (uint32_t i = 0; i < kRows; ++i) {
    DbfRecord r = t->blank();
    r.set(dv, QDate(2024, 1, 1).addDays(int(rng() % 366)));
    r.set(fnrs, nrs(int(rng() % kOrgs)));
    r.set(fnomb, QStringLiteral("001"));
    r.set(sumst, Decimal::fromRaw(int64_t(rng() % 10000000) - 1000000, 2));
    r.set(rasdd, QStringLiteral("%1202%2").arg(int(rng() % 900) + 100).arg(int(rng() % 1000000), 14, 10, QLatin1Char('0')));
    r.set(dkd, QStringLiteral("%1").arg(int(rng() % 900) + 100));
    const unsigned kind = rng() % 10;
    const auto& p = pairs[rng() % std::size(pairs)];
    if (kind == 0) {
      r.set(nd, QString::fromLatin1(p[0]));
      r.set(nk, QString::fromLatin1(p[1]));
    } else if (kind <= 2) {
      r.set(nd, QString::fromLatin1(p[rng() % 2]));
      r.set(nk, QString::fromLatin1(others[rng() % std::size(others)]));
    } else {
      r.set(nd, QString::fromLatin1(others[rng() % std::size(others)]));
      r.set(nk, QString::fromLatin1(others[rng() % std::size(others)]));
    }
    t->append(r);
  }
  auto kg = DbfTable::create(dir + QStringLiteral("/ispol/kg00.dbf"),
                             {DbfField::C("vo", 1), DbfField::C("ved", 3), DbfField::C("bk", 30), DbfField::C("ndnk", 14),
                              DbfField::N("ost0", 16, 2), DbfField::N("ost1", 16, 2), DbfField::C("chet", 20), DbfField::C("nbank", 3)});
  for (const auto& p : pairs)
    for (const char* a : p) {
      DbfRecord r = kg->blank();
      r.set(QStringLiteral("ndnk"), QString::fromLatin1(a));
      r.set(QStringLiteral("ost1"), Decimal::fromInt(100000, 2));
      kg->append(r);
    }
}

docreports::Scope scope(const QString& dir) {
  docreports::Scope s;
  s.folder = dir;
  s.station = dir + QStringLiteral("/ws");
  s.grmes = 12;
  s.grgod = 2024;
  return s;
}

void BM_TransfersOrderOfTheYear(benchmark::State& state) {
  const QString dir = folder();
  lay(dir);
  size_t rows = 0, detail = 0;
  for (auto _ : state) {
    docreports::fmbt::Options o;
    o.check1 = true;
    const auto r = docreports::fmbt::compute(scope(dir), o);
    rows = r.order.size();
    detail = r.detail.size();
  }
  state.counters["rows"] = double(rows);
  state.counters["postings"] = double(detail);
}
BENCHMARK(BM_TransfersOrderOfTheYear)->Unit(benchmark::kSecond)->Iterations(3);

// The floor: the file scanned twice, sums by pair of accounts.
void BM_FloorTwoScansByPair(benchmark::State& state) {
  const QString dir = folder();
  lay(dir);
  size_t rows = 0;
  for (auto _ : state) {
    QHash<QString, Decimal> sums;
    for (int pass = 0; pass < 2; ++pass) {
      auto t = DbfTable::open(dir + QStringLiteral("/td01.dbf"), OpenMode::ReadOnly);
      const int nd = t->fieldIndex("nd"), nk = t->fieldIndex("nk"), sumst = t->fieldIndex("sumst");
      t->scan([&](const DbfRecord& r) {
        if (!r.deleted()) sums[r.text(nd) + r.text(nk)] += r.number(sumst);
        return true;
      });
    }
    rows = size_t(sums.size());
  }
  state.counters["rows"] = double(rows);
}
BENCHMARK(BM_FloorTwoScansByPair)->Unit(benchmark::kSecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
