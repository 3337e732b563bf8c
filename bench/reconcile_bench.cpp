// The comparisons of a chief administrator's classifiers with the parent's and the residents
// classifier of the credits form, over generated classifiers: 200,000 organisations on each
// side (one in a hundred differing), 50,000 contracts on each side (likewise), and the residents
// of those 50,000 contracts (2,000 parties) written back into all of them in one transaction.
// Beside each, one plain pass reading the same fields of the same files. The folder is left in
// ORVE_BENCH_DIR/reconcile and reused by later runs.
#include <benchmark/benchmark.h>

#include <QFile>
#include <QFileInfo>

#include "benchdir.h"
#include "debtbook/contracts.h"
#include "debtbook/reconcile.h"
#include "debtbook/residents.h"
#include "platform/dbf/dbf.h"

using namespace orve;

namespace {

constexpr uint32_t kOrgs = 200000, kContracts = 50000;
// Party numbers repeat every 2,000 contracts, so each creditor stands in 50,000 / 2,000 = 25 of
// them.
constexpr int kParties = 2000;

std::vector<DbfField> orgFields() {
  return {DbfField::C(QStringLiteral("nrs"), 20), DbfField::C(QStringLiteral("nomb"), 3), DbfField::C(QStringLiteral("korg"), 40),
          DbfField::C(QStringLiteral("org"), 254), DbfField::C(QStringLiteral("inn"), 12), DbfField::C(QStringLiteral("inn1"), 12)};
}

// Writes one side's organisations. Both sides get the same rows in the same order, except for the
// names changed on the parent's side.
void layOrgs(const QString& path, bool parent) {
  // Only the row count decides whether a file from an earlier run is kept. After changing the
  // fields or values below, delete the folder by hand, or the old data will go on being measured;
  // a file with another count is removed and laid again.
  if (QFileInfo::exists(path) && DbfTable::open(path, OpenMode::ReadOnly)->recordCount() == kOrgs) return;
  QFile::remove(path);
  auto t = DbfTable::create(path, orgFields());
  std::vector<DbfRecord> rows;
  for (uint32_t i = 0; i < kOrgs; ++i) {
    DbfRecord r = t->blank();
    // 7919 shares no factor with 200,000, so the remainders are all different and every account is
    // unique, yet out of order: rows 0, 1 and 26 get 0, 7919 and 5894. The product is 32-bit and
    // peaks near 1.58 billion; beyond about 542,000 rows it would wrap and could repeat accounts.
    r.set(QStringLiteral("nrs"), Value(QStringLiteral("40204810%1").arg(i * 7919 % kOrgs, 12, 10, QLatin1Char('0'))));
    r.set(QStringLiteral("nomb"), Value(QStringLiteral("001")));
    // Rows 0, 100, 200 and so on differ, 2,000 in all, and only in `korg`; the account and the
    // other fields stay equal on both sides.
    const bool differs = parent && i % 100 == 0;
    r.set(QStringLiteral("korg"), Value(QStringLiteral("Организация %1%2").arg(i).arg(differs ? QStringLiteral(" (новая)") : QString())));
    r.set(QStringLiteral("org"), Value(QStringLiteral("Муниципальное учреждение № %1").arg(i)));
    r.set(QStringLiteral("inn"), Value(QString::number(5100000000LL + i)));
    rows.push_back(std::move(r));
  }
  // The rows are collected in memory and appended in a single call.
  t->append(rows);
}

// Writes one side's contracts, reusing an existing file by the same row-count test as `layOrgs`.
void layContracts(const QString& path, bool parent) {
  if (QFileInfo::exists(path) && DbfTable::open(path, OpenMode::ReadOnly)->recordCount() == kContracts) return;
  QFile::remove(path);
  auto t = DbfTable::create(path, debtbook::debtContractFields());
  std::vector<DbfRecord> rows;
  for (uint32_t i = 0; i < kContracts; ++i) {
    DbfRecord r = t->blank();
    r.set(QStringLiteral("vo"), Value(QString(i % 5 ? QStringLiteral("3") : QStringLiteral("2"))));
    // Every third contract has `rasd` 2, an empty `podrasd` and a principal in `pri`; the others
    // have 1 in both and no principal. The three conditions use the same `i % 3` and must change
    // together.
    r.set(QStringLiteral("rasd"), Value(QString(i % 3 ? QStringLiteral("1") : QStringLiteral("2"))));
    r.set(QStringLiteral("podrasd"), Value(QString(i % 3 ? QStringLiteral("1") : QString())));
    r.set(QStringLiteral("korg"), Value(QStringLiteral("Кредитор %1").arg(i % kParties)));
    r.set(QStringLiteral("pri"), Value(i % 3 ? QString() : QStringLiteral("Принципал %1").arg(i % 700)));
    r.set(QStringLiteral("ndog"), Value(QStringLiteral("Д-%1").arg(i)));
    r.set(QStringLiteral("ddog"), Value(QDate(2023, 1, 1).addDays(int(i % 365))));
    // The parent's sum is one higher in every hundredth contract: contract 200 has 1200 on one
    // side and 1201 on the other. That makes 500 differing contracts.
    r.set(QStringLiteral("sumdog"), Value(int64_t(1000 + i + (parent && i % 100 == 0 ? 1 : 0))));
    // The same remainder as in `korg`, so all contracts of one creditor start with one number:
    // contracts 1 and 2001 both name creditor 1 with number 1.
    r.set(QStringLiteral("id_1"), Value(int64_t(i % kParties)));
    rows.push_back(std::move(r));
  }
  t->append(rows);
}

// Opens the file on every call, so the opening is part of the measured time. Counting the filled
// values gives the reads a result that the callers can hand to `DoNotOptimize`.
int plainPass(const QString& path, const QStringList& fields) {
  auto t = DbfTable::open(path, OpenMode::Shared);
  std::vector<int> at;
  for (const QString& f : fields) at.push_back(t->requireField(f));
  int n = 0;
  t->scan([&](const DbfRecord& r) {
    for (int f : at) n += r.get(f).isEmpty() ? 0 : 1;
    return true;
  });
  return n;
}

// Laying the files stays outside the timed loop; on a first run it would otherwise swamp the
// comparison.
void BM_Organisations(benchmark::State& state) {
  const QString dir = bench::folder(QStringLiteral("reconcile"));
  layOrgs(dir + QStringLiteral("/own.dbf"), false);
  layOrgs(dir + QStringLiteral("/parent.dbf"), true);
  int listed = 0;
  for (auto _ : state)
    listed = debtbook::compareOrganisations(dir + QStringLiteral("/own.dbf"), dir + QStringLiteral("/parent.dbf"), dir + QStringLiteral("/q20.dbf"));
  state.counters["listed"] = listed;
}
BENCHMARK(BM_Organisations)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_OrganisationsPlainPass(benchmark::State& state) {
  const QString dir = bench::folder(QStringLiteral("reconcile"));
  // Laid here as well, so that this benchmark also works when it is run alone with a filter.
  layOrgs(dir + QStringLiteral("/own.dbf"), false);
  layOrgs(dir + QStringLiteral("/parent.dbf"), true);
  const QStringList f{"nrs", "nomb", "korg", "inn", "inn1", "org"};
  for (auto _ : state) benchmark::DoNotOptimize(plainPass(dir + QStringLiteral("/own.dbf"), f) + plainPass(dir + QStringLiteral("/parent.dbf"), f));
}
BENCHMARK(BM_OrganisationsPlainPass)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Contracts(benchmark::State& state) {
  const QString dir = bench::folder(QStringLiteral("reconcile"));
  // `BM_Residents` writes to this same file, so its changes are seen by whatever reads the
  // contracts afterwards.
  layContracts(dir + QStringLiteral("/dogovor.dbf"), false);
  layContracts(dir + QStringLiteral("/pdogovor.dbf"), true);
  int listed = 0;
  for (auto _ : state)
    listed = debtbook::compareContracts(dir + QStringLiteral("/dogovor.dbf"), dir + QStringLiteral("/pdogovor.dbf"), dir + QStringLiteral("/q20d.dbf"));
  state.counters["listed"] = listed;
}
BENCHMARK(BM_Contracts)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ContractsPlainPass(benchmark::State& state) {
  const QString dir = bench::folder(QStringLiteral("reconcile"));
  layContracts(dir + QStringLiteral("/dogovor.dbf"), false);
  layContracts(dir + QStringLiteral("/pdogovor.dbf"), true);
  const QStringList f{"vo", "rasd", "podrasd", "korg", "ndog", "ddog", "sumdog", "dgash", "pri", "foo", "dv"};
  for (auto _ : state)
    benchmark::DoNotOptimize(plainPass(dir + QStringLiteral("/dogovor.dbf"), f) + plainPass(dir + QStringLiteral("/pdogovor.dbf"), f));
}
BENCHMARK(BM_ContractsPlainPass)->Unit(benchmark::kMillisecond)->Iterations(3);

// The list gathered, then written back with every party's number changed, so each run rewrites
// every contract that names a listed party.
void BM_Residents(benchmark::State& state) {
  const QString dir = bench::folder(QStringLiteral("reconcile"));
  const QString path = dir + QStringLiteral("/dogovor.dbf");
  layContracts(path, false);
  int changed = 0, round = 0;
  for (auto _ : state) {
    // Gathered anew in each round, inside the timing, so the numbers changed next are those the
    // previous round stored.
    std::vector<debtbook::Resident> rows = debtbook::gatherResidents(path, QString(), QString());
    ++round;
    // Odd rounds add one and even rounds take it away: number 7 goes to 8, then 7, 8 and 7 again.
    // Each round thus has a real change to write, and the numbers do not drift.
    for (debtbook::Resident& r : rows) r.id = round % 2 ? r.id + 1 : r.id - 1;
    changed = debtbook::writeResidents(path, rows);
  }
  state.counters["changed"] = changed;
}
// Keep the count even. Four rounds bring the numbers back to where they began, while an odd count
// would leave the reused file shifted by one for later runs.
BENCHMARK(BM_Residents)->Unit(benchmark::kMillisecond)->Iterations(4);

// Reads one file only, since the residents are gathered from and written back to a single
// contracts file.
void BM_ResidentsPlainPass(benchmark::State& state) {
  const QString dir = bench::folder(QStringLiteral("reconcile"));
  layContracts(dir + QStringLiteral("/dogovor.dbf"), false);
  const QStringList f{"vo", "rasd", "podrasd", "korg", "pri", "id_1", "yulov", "okopf", "id_2", "yulov2", "okopf2"};
  for (auto _ : state) benchmark::DoNotOptimize(plainPass(dir + QStringLiteral("/dogovor.dbf"), f));
}
BENCHMARK(BM_ResidentsPlainPass)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
