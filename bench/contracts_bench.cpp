// The contracts classifier update of the credits form over a generated `td01` of 1,000,000
// postings in the posting layout, 40 accounts of the debt-book settings and 2,000 contracts
// on them (the other postings on accounts no setting names). The folder is left in
// ORVE_BENCH_DIR/contracts and reused by later runs; each iteration updates a classifier
// already in step, as every opening of the form does.
#include <benchmark/benchmark.h>

#include <QFile>
#include <QFileInfo>
#include <random>

#include "benchdir.h"
#include "debtbook/contracts.h"
#include "debtbook/frame.h"
#include "platform/dbf/dbf.h"
#include "statement/posting.h"

using namespace orve;

namespace {

constexpr uint32_t kRows = 1000000;
// Each account gets 50 contracts, since a contract's account is its number modulo 40. Keep the
// account count even: the side rule in `lay` relies on it.
constexpr int kAccounts = 40, kContracts = 2000;

QString account(int n) { return QStringLiteral("1301%1").arg(n, 5, 10, QLatin1Char('0')); }

// Lays the settings first and `td01` last, so an interrupted run leaves a short `td01` and the
// next one lays both again. The row count is the only test of reuse: other changes to the
// generated data show only once the folder is removed.
void lay(const QString& dir) {
  const QString td = dir + QStringLiteral("/td01.dbf");
  if (QFileInfo::exists(td) && DbfTable::open(td, OpenMode::ReadOnly)->recordCount() == kRows) return;
  {
    auto s = DbfTable::create(dir + QStringLiteral("/ustdolg.dbf"), debtbook::ustdolgFields());
    for (int i = 0; i < kAccounts; ++i) {
      DbfRecord r = s->blank();
      r.set(QStringLiteral("ndnk"), Value(account(i)));
      // Account 5 gets `vo` 3, `rasd` 2, `podrasd` 2; every fourth account, from 0, gets `vo` 2.
      r.set(QStringLiteral("vo"), Value(QString(i % 4 ? QStringLiteral("3") : QStringLiteral("2"))));
      r.set(QStringLiteral("rasd"), Value(QString::number(1 + i % 4)));
      r.set(QStringLiteral("podrasd"), Value(QString::number(1 + i % 2)));
      s->append(r);
    }
  }
  auto t = DbfTable::create(td, statement::td01Fields());
  // The fixed seed makes every laying produce the same postings.
  std::mt19937 rng(11);
  const int nd = t->fieldIndex("nd"), nk = t->fieldIndex("nk"), dv = t->fieldIndex("dv"), ndog = t->fieldIndex("ndog"),
            ddog = t->fieldIndex("ddog"), pri = t->fieldIndex("pri"), nrs = t->fieldIndex("nrs"), nomb = t->fieldIndex("nomb");
  for (uint32_t i = 0; i < kRows; ++i) {
    DbfRecord r = t->blank();
    // About one posting in ten falls on a settings account. The rest carry a contract number and
    // date too, so only the account tells them apart.
    const bool contract = rng() % 10 == 0;
    const int c = int(rng() % kContracts);
    // Odd contracts put their account on the credit, even ones on the debit: contract 45 gives
    // `nk` 130100005 and `nd` 120211510.
    r.set(contract && c % 2 ? nk : nd, Value(contract ? account(c % kAccounts) : QStringLiteral("140110151")));
    r.set(contract && c % 2 ? nd : nk, Value(QStringLiteral("120211510")));
    r.set(dv, Value(QDate(2024, 1, 1).addDays(int(rng() % 365))));
    r.set(nrs, Value(QStringLiteral("407028100000000%1").arg(c % 50, 5, 10, QLatin1Char('0'))));
    r.set(nomb, Value(QStringLiteral("001")));
    r.set(ndog, Value(QStringLiteral("Д-%1").arg(c)));
    // Counterparty, number and date all come from `c`, so postings of one contract agree; contract
    // 345 is dated 2023-02-15.
    r.set(ddog, Value(QDate(2023, 1, 1).addDays(c % 300)));
    r.set(pri, Value(QStringLiteral("Платёж %1").arg(i)));
    t->append(r);
  }
}

void BM_ContractsUpdate(benchmark::State& state) {
  const QString dir = bench::folder(QStringLiteral("contracts"));
  lay(dir);
  const QString path = dir + QStringLiteral("/dogovor.dbf");
  QFile::remove(path);
  // Emptied once, before the timed loop: later iterations meet what the earlier ones left.
  DbfTable::create(path, debtbook::debtContractFields());
  std::vector<debtbook::ContractAccount> accounts;
  {
    auto s = DbfTable::open(dir + QStringLiteral("/ustdolg.dbf"), OpenMode::Shared);
    accounts = debtbook::contractAccounts(*s);
  }
  int found = 0;
  for (auto _ : state) {
    // Opened inside the loop, so the cost of opening both tables is timed.
    auto td01 = DbfTable::open(dir + QStringLiteral("/td01.dbf"), OpenMode::Shared);
    const auto contracts = debtbook::findContracts(accounts, td01.get(), nullptr, nullptr);
    auto t = DbfTable::open(path, OpenMode::Shared);
    debtbook::applyContracts(*t, contracts, QStringLiteral("bench"));
    found = static_cast<int>(contracts.size());
  }
  state.counters["contracts"] = found;
}
BENCHMARK(BM_ContractsUpdate)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
