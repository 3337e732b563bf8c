// The check table's transferred sums ("Проверочная таблица", working month November) over a
// generated `td01` of 1,000,000 postings of one year on twelve accounts, eight of which the check
// table lists (one of them negated), with 5,000 counterparties of 300 districts and their
// settlements, and a sub-base `3_MR` of 100,000 postings for the account marked "m". Beside it
// the floor: one plain scan of the same `td01` summing `sumst` by debit account and
// counterparty, field positions looked up once. The folder is left in ORVE_BENCH_DIR/checktable
// and reused by later runs.
#include <benchmark/benchmark.h>

#include <QFileInfo>
#include <random>

#include "benchdir.h"
#include "floor.h"
#include "exchange/checktable.h"
#include "orgs.h"
#include "platform/dbf/dbf.h"
#include "statement/posting.h"

using namespace orve;

namespace {

constexpr uint32_t kRows = 1000000;
constexpr uint32_t kSubRows = 100000;
constexpr int kOrgs = 5000;

QString account(unsigned n) { return QStringLiteral("1202515%1").arg(n, 2, 10, QLatin1Char('0')); }

QString folder() { return bench::folder(QStringLiteral("checktable"), {QStringLiteral("3_MR"), QStringLiteral("ispol")}); }

// Counterparties with budget codes: districts "1000".."1299", every third a settlement of one.
void budgets(const QString& dir) {
  bench::layOrganisations(dir, kOrgs);
  auto org = DbfTable::open(dir + QStringLiteral("/bsporg1.dbf"), OpenMode::Exclusive);
  const int krn = org->fieldIndex("krn");
  for (uint32_t i = 1; i <= org->recordCount(); ++i) {
    DbfRecord r = org->read(i);
    const QString district = QString::number(1000 + int(i % 300));
    if (i % 10 != 0) r.set(krn, i % 3 == 0 ? district + QStringLiteral("%1").arg(i % 9999, 4, 10, QLatin1Char('0')) : district);
    org->write(r);
  }
}

void postings(const QString& path, uint32_t rows, unsigned seed) {
  auto t = DbfTable::create(path, statement::td01Fields());
  std::mt19937 rng(seed);
  const int dv = t->fieldIndex("dv"), nd = t->fieldIndex("nd"), nk = t->fieldIndex("nk"), sumst = t->fieldIndex("sumst"),
            fnrs = t->fieldIndex("nrs"), fnomb = t->fieldIndex("nomb");
  std::vector<DbfRecord> batch;
  for (uint32_t i = 0; i < rows; ++i) {
    DbfRecord r = t->blank();
    r.set(dv, QDate(2024, 1, 1).addDays(int(rng() % 366)));
    r.set(fnrs, bench::orgAccount(int(rng() % kOrgs)));
    r.set(fnomb, QStringLiteral("001"));
    r.set(sumst, Decimal::fromRaw(int64_t(rng() % 10000000), 2));
    // Debit of one of twelve accounts, a tenth of them returned (the account on the credit).
    const QString a = account(rng() % 12);
    const bool back = rng() % 10 == 0;
    r.set(nd, back ? QStringLiteral("121002000") : a);
    r.set(nk, back ? a : QStringLiteral("121002000"));
    batch.push_back(std::move(r));
    if (batch.size() == 10000) {
      t->append(batch);
      batch.clear();
    }
  }
  if (!batch.empty()) t->append(batch);
}

void lay(const QString& dir) {
  const QString td = dir + QStringLiteral("/td01.dbf");
  if (QFileInfo::exists(td) && DbfTable::open(td, OpenMode::ReadOnly)->recordCount() == kRows) return;
  budgets(dir);
  budgets(dir + QStringLiteral("/3_MR"));
  postings(dir + QStringLiteral("/3_MR/td01.dbf"), kSubRows, 119);
  {
    auto c = DbfTable::create(dir + QStringLiteral("/ispol/ctab.dbf"),
                              {DbfField::C("dk", 1), DbfField::C("nd", 9), DbfField::C("kod", 27), DbfField::C("vo", 1), DbfField::C("zn", 1)});
    for (unsigned n = 0; n < 8; ++n) {
      DbfRecord r = c->blank();
      r.set(QStringLiteral("nd"), account(n));
      r.set(QStringLiteral("kod"), QStringLiteral("000 2 02 %1000 00 0000 151").arg(n + 1, 2, 10, QLatin1Char('0')));
      r.set(QStringLiteral("vo"), QStringLiteral("2"));
      r.set(QStringLiteral("zn"), n == 7 ? QStringLiteral("-") : QString());
      r.set(QStringLiteral("dk"), n == 6 ? QStringLiteral("m") : QString());
      c->append(r);
    }
  }
  postings(td, kRows, 118);
}

exchange::CheckSources sources(const QString& dir) {
  return {dir + QStringLiteral("/ispol/ctab.dbf"), dir + QStringLiteral("/td01.dbf"), dir + QStringLiteral("/bsporg1.dbf"),
          dir + QStringLiteral("/3_MR/td01.dbf"), dir + QStringLiteral("/3_MR/bsporg1.dbf"), 11};
}

void BM_CheckTableOfNovember(benchmark::State& state) {
  const QString dir = folder();
  lay(dir);
  size_t rows = 0;
  for (auto _ : state) {
    const auto sums = exchange::transferredSums(sources(dir));
    exchange::writeTransferred(dir + QStringLiteral("/qtabl.dbf"), sums);
    rows = sums.size();
  }
  state.counters["rows"] = double(rows);
}
BENCHMARK(BM_CheckTableOfNovember)->Unit(benchmark::kSecond)->Iterations(3);

// The floor: one scan of the file, sums by debit account and counterparty.
void BM_FloorOneScanByAccountAndCounterparty(benchmark::State& state) {
  const QString dir = folder();
  lay(dir);
  bench::floorOneScan(state, dir + QStringLiteral("/td01.dbf"), {"nd", "nrs"});
}
BENCHMARK(BM_FloorOneScanByAccountAndCounterparty)->Unit(benchmark::kSecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
