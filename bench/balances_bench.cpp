// Journal 1, the balances of inter-budget transfers, over a generated `td01` of 1,000,000
// postings of a body organising budget execution with money in transit: receipts, refunds,
// disposals under the expense side, dispatches and arrivals in transit, 500 revenue codes and
// 1,000 transfer codes. The table has only the fields the journal reads; the folder is left in
// ORVE_BENCH_DIR/balances and reused by later runs.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QFileInfo>
#include <random>

#include "benchdir.h"
#include "books/journals/balances.h"
#include "platform/dbf/dbf.h"
#include "shell/state.h"

using namespace orve;

namespace {

constexpr uint32_t kRows = 1000000;

QString folder() { return bench::folder(QStringLiteral("balances"), {QStringLiteral("ispol")}); }

QString code(int n) {
  static const char* groups[] = {"20229", "21960", "20249", "20240"};
  return QStringLiteral("000") + QString::fromLatin1(groups[n % 4]) + QString::number(n).rightJustified(3, QLatin1Char('0')) +
         QStringLiteral("050000150");
}
QString transfer(int n) { return QStringLiteral("%1-21-%2").arg(100 + n % 50).arg(n, 4, 10, QLatin1Char('0')); }

void lay(const QString& dir) {
  const QString td = dir + QStringLiteral("/td01.dbf");
  if (QFileInfo::exists(td) && DbfTable::open(td, OpenMode::ReadOnly)->recordCount() == kRows) return;
  auto names = DbfTable::create(dir + QStringLiteral("/tsp17.dbf"), {DbfField::C("dkd", 50), DbfField::C("im", 100)});
  for (int i = 0; i < 1000; ++i) {
    DbfRecord r = names->blank();
    r.set(QStringLiteral("dkd"), transfer(i));
    r.set(QStringLiteral("im"), QStringLiteral("Трансферт %1").arg(i));
    names->append(r);
  }
  auto t = DbfTable::create(td, {DbfField::D("dv"), DbfField::C("nd", 20), DbfField::C("nk", 20), DbfField::N("sumst", 16, 2),
                                 DbfField::C("rasdd", 20), DbfField::C("dkd", 50), DbfField::C("rasdd1", 20), DbfField::C("dkd1", 50),
                                 DbfField::C("rasddr", 20), DbfField::C("dkdr", 50), DbfField::C("cstv", 3)});
  std::mt19937 rng(7);
  const int dv = t->fieldIndex("dv"), nd = t->fieldIndex("nd"), nk = t->fieldIndex("nk"), sumst = t->fieldIndex("sumst"),
            rasdd = t->fieldIndex("rasdd"), dkd = t->fieldIndex("dkd"), rasdd1 = t->fieldIndex("rasdd1"), dkd1 = t->fieldIndex("dkd1"),
            rasddr = t->fieldIndex("rasddr"), dkdr = t->fieldIndex("dkdr"), cstv = t->fieldIndex("cstv");
  for (uint32_t i = 0; i < kRows; ++i) {
    DbfRecord r = t->blank();
    const int c = int(rng() % 500), k = c * 2 + int(rng() % 2);  // two transfer codes a revenue code
    const int kind = int(rng() % 10);
    QDate day = QDate(2021, 1, 1).addDays(int(rng() % 365));
    QString d = QStringLiteral("140110151"), n = QStringLiteral("140110151");
    if (kind < 4) {  // a receipt
      d = QStringLiteral("120211510");
      r.set(rasdd1, code(c));
      r.set(dkd1, transfer(k));
    } else if (kind < 5) {  // a refund
      n = QStringLiteral("120211510");
      r.set(rasdd, code(c));
      r.set(dkd, transfer(k));
    } else if (kind < 8) {  // a disposal
      n = QStringLiteral("120211510");
      r.set(cstv, QStringLiteral("001"));
      r.set(rasddr, code(c));
      r.set(dkdr, transfer(k));
    } else if (kind < 9) {  // a dispatch on a month's last working day
      d = QStringLiteral("120212000");
      day = QDate(2021, 1 + int(rng() % 11), 1).addMonths(1).addDays(-1);
      while (day.dayOfWeek() > 5) day = day.addDays(-1);
      r.set(rasdd1, code(c));
      r.set(dkd1, transfer(k));
      r.set(sumst, Decimal::fromInt(int64_t(rng() % 1000), 0));
    } else {  // an arrival
      n = QStringLiteral("120212000");
      r.set(sumst, Decimal::fromInt(int64_t(rng() % 1000), 0));
    }
    if (kind < 8) r.set(sumst, Decimal::fromRaw(int64_t(rng() % 100000000), 2));
    r.set(dv, day);
    r.set(nd, d);
    r.set(nk, n);
    t->append(r);
  }
}

void BM_Journal1(benchmark::State& state) {
  const QString dir = folder();
  lay(dir);
  shell::puth = dir;
  shell::dfoxus = dir;
  books::journals::balances::Options o;
  o.year = 2021;
  o.from = QDate(2021, 1, 1);
  o.to = QDate(2021, 12, 31);
  o.transit = true;
  size_t rows = 0;
  for (auto _ : state) {
    const books::journals::balances::Result r = books::journals::balances::compute(o);
    books::journals::balances::writeTable(r);
    rows = r.rows.size();
  }
  state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_Journal1)->Unit(benchmark::kSecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
