// The payment-documents page over a generated archive `platpor\tplat.dbf` of 1,000,000
// documents of one year on four accounts: the page's selection (period "С начала года", state
// "Все", the account) with its sums, and a register toggled from its second column under the
// table's lock. The folder is left in ORVE_BENCH_DIR/paydocs and reused by later runs.
#include <benchmark/benchmark.h>

#include <QFileInfo>
#include <random>

#include "benchdir.h"
#include "platform/engine/cursor.h"
#include "shell/state.h"
#include "statement/paydocs.h"
#include "statement/store.h"

using namespace orve;
using namespace orve::statement;

namespace {

constexpr uint32_t kRows = 1000000;
const char* const kAccounts[] = {"03231643706100006600", "03231643706100006601", "03231643706100006602",
                                 "03231643706100006603"};

QString archive() { return bench::folder(QStringLiteral("paydocs")) + QStringLiteral("/tplat.dbf"); }

void lay() {
  const QString path = archive();
  if (QFileInfo::exists(path) && DbfTable::open(path, OpenMode::ReadOnly)->recordCount() == kRows) return;
  auto t = DbfTable::create(path, paydocs::archiveFields());
  std::mt19937 rng(97);
  const int ndp = t->fieldIndex("ndp"), dv = t->fieldIndex("dv"), ddp = t->fieldIndex("ddp"), nre = t->fieldIndex("nre"),
            dre = t->fieldIndex("dre"), dpro = t->fieldIndex("dpro"), sum = t->fieldIndex("sumpl"),
            chet = t->fieldIndex("chet"), mfo = t->fieldIndex("mfo"), orgp = t->fieldIndex("orgp");
  for (uint32_t i = 0; i < kRows; ++i) {
    DbfRecord r = t->blank();
    const QDate d = QDate(2016, 1, 1).addDays(static_cast<int>(rng() % 366));
    r.set(ndp, QString::number(i + 1));
    r.set(dv, d);
    r.set(ddp, d);
    // Registers of about 100 documents a day.
    r.set(nre, QString::number(i / 100 + 1));
    r.set(dre, d);
    if (rng() % 3 == 0) r.set(dpro, d);
    r.set(sum, Decimal::fromInt(static_cast<int64_t>(rng() % 100000000), 2));
    r.set(chet, QString::fromLatin1(kAccounts[rng() % 4]));
    r.set(mfo, QStringLiteral("017003983"));
    r.set(orgp, QStringLiteral("Получатель %1").arg(rng() % 5000));
    t->append(r);
  }
}

void BM_SelectionAndSums(benchmark::State& state) {
  lay();
  auto c = engine::Cursor::open(archive(), OpenMode::ReadOnly);
  paydocs::Selection s;
  s.source = paydocs::Documents;
  s.pdp = 3;
  s.rdv = QDate(2016, 12, 31);
  s.rchet = QString::fromLatin1(kAccounts[0]);
  s.rcmfo = QStringLiteral("017003983");
  size_t shown = 0;
  for (auto _ : state) {
    std::vector<DbfRecord> rows;
    c->table().scan([&](const DbfRecord& r) {
      if (paydocs::passes(r, s)) rows.push_back(r);
      return true;
    });
    const paydocs::Sums sums = paydocs::sums(rows, paydocs::Documents, false, s.rdv, 2016, QStringLiteral("9 999 999 999 999.99"));
    benchmark::DoNotOptimize(sums.vse);
    shown = rows.size();
  }
  state.counters["rows"] = static_cast<double>(shown);
}
BENCHMARK(BM_SelectionAndSums)->Unit(benchmark::kMillisecond)->Iterations(3);

// The grid's own pass: the page's values read at each row, as the page's filter reads them.
void BM_SelectionFromState(benchmark::State& state) {
  lay();
  auto c = engine::Cursor::open(archive(), OpenMode::ReadOnly);
  shell::rdv = QDate(2016, 12, 31);
  shell::rchet = QString::fromLatin1(kAccounts[0]);
  statement::pdp = 3;
  paydocs::pdk = 1;
  size_t shown = 0;
  for (auto _ : state) {
    shown = 0;
    c->table().scan([&](const DbfRecord& r) {
      if (paydocs::passes(r, paydocs::Selection::fromState(paydocs::Documents, false))) ++shown;
      return true;
    });
  }
  state.counters["rows"] = static_cast<double>(shown);
}
BENCHMARK(BM_SelectionFromState)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_RegisterToggle(benchmark::State& state) {
  lay();
  auto c = engine::Cursor::open(archive(), OpenMode::Shared);
  paydocs::MarkContext m;
  m.rdv = QDate(2016, 12, 31);
  m.rchet = QString::fromLatin1(kAccounts[0]);
  for (auto _ : state) {
    // Twice: posted, then back as it was.
    for (int k = 0; k < 2; ++k) benchmark::DoNotOptimize(paydocs::mark(*c, 500001, 2, m));
  }
}
BENCHMARK(BM_RegisterToggle)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
