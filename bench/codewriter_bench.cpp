// The writer of transfer codes ("Записать коды трансфертов", both sides, `vvvkar` 0) over a
// generated `td01` of 200,000 (and 1,000,000) expense postings of the period and 50,000
// payments kept by the act of reconciliation. The run holds the file lock of `td01` from before
// the postings are read until the commit; the benchmark times the whole run. `td01` has only the
// fields the writer reads, at their widths in `td01`; the folder is ORVE_BENCH_DIR/codewriter
// (codewriter1000000), the payments are laid again before every run (a run removes them). The second benchmark runs the writer again
// over postings that already hold its codes, so it writes nothing.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <random>

#include "benchdir.h"
#include "floor.h"
#include "books/journals/codewriter.h"
#include "books/journals/reconciliation.h"
#include "platform/dbf/dbf.h"
#include "platform/ui/interaction.h"
#include "shell/expcodes.h"
#include "shell/state.h"
#include "statement/posting.h"

using namespace orve;

namespace {

constexpr uint32_t kPostings = 200000, kMillion = 1000000;
constexpr int kPayments = 50000;
constexpr int kCounterparties = 5000;
constexpr int kCodes = 400;

// The folder of a run over `postings` postings.
QString folder(uint32_t postings = kPostings) {
  return bench::folder(postings == kPostings ? QStringLiteral("codewriter") : QStringLiteral("codewriter%1").arg(postings));
}

QString counterparty(int n) { return QStringLiteral("40204810%1").arg(n, 12, 10, QLatin1Char('0')); }
QString budgetAccount(int n) { return QStringLiteral("402018100000000000%1").arg(n, 2, 10, QLatin1Char('0')); }
QString item(int n) { return QStringLiteral("01100%1").arg(n, 5, 10, QLatin1Char('0')); }

// Payment i: its counterparty, account, code and amount; the postings are built from them.
struct PaymentOf {
  int who, acc, code;
  int64_t kopecks;
};
PaymentOf paymentOf(int i) {
  return {i % kCounterparties, i % 3, i % kCodes, 1000 + int64_t(i) * 37 % 9000000};
}

// The postings are laid once into td01.first (every one carrying old codes), copied to td01 for a run.
void layPostings(const QString& dir, uint32_t postings = kPostings) {
  const QString td = dir + QStringLiteral("/td01.first");
  if (QFileInfo::exists(td) && DbfTable::open(td, OpenMode::ReadOnly)->recordCount() == postings) return;
  const QStringList read{"dv",   "sumst", "z_v",   "rk",     "rk1",    "rasdr", "rasdr1", "cst",   "cst1",  "cstv",  "cstv1",
                         "st",   "st1",   "pvid",  "pvid1",  "rasddr", "dkdr",  "rasddr1", "dkdr1", "nrs",   "nomb",  "chet",
                         "nbank", "nd0",  "dd0"};
  std::vector<DbfField> fields;
  for (const DbfField& f : statement::td01Fields())
    if (read.contains(f.name, Qt::CaseInsensitive)) fields.push_back(f);
  auto t = DbfTable::create(td, fields);
  std::mt19937 rng(5);
  for (uint32_t i = 0; i < postings; ++i) {
    DbfRecord r = t->blank();
    const PaymentOf p = paymentOf(int(rng() % kPayments));
    const int kind = int(rng() % 10);  // 0-3 exact debit, 4-5 exact credit, 6-7 another account, 8-9 no payment
    const bool credit = kind == 4 || kind == 5;
    const QString sfx = credit ? QStringLiteral("1") : QString();
    r.set(QStringLiteral("dv"), QDate(2024, 1, 1).addDays(int(rng() % 91)));
    r.set(QStringLiteral("rk") + sfx, QStringLiteral("801"));
    r.set(QStringLiteral("rasdr") + sfx, QStringLiteral("0801"));
    r.set(QStringLiteral("cst") + sfx, item(p.code));
    r.set(QStringLiteral("cstv") + sfx, QStringLiteral("244"));
    r.set(QStringLiteral("st") + sfx, QStringLiteral("226"));
    for (const char* f : {"rasddr", "dkdr", "rasddr1", "dkdr1"}) r.set(QString::fromLatin1(f), QStringLiteral("OLD"));
    r.set(QStringLiteral("nrs"), counterparty(kind >= 8 ? kCounterparties + p.who : p.who));
    r.set(QStringLiteral("nomb"), QStringLiteral("001"));
    r.set(QStringLiteral("chet"), budgetAccount(kind == 6 || kind == 7 ? 50 : p.acc));
    r.set(QStringLiteral("nbank"), QStringLiteral("001"));
    r.set(QStringLiteral("sumst"), Decimal::fromRaw(credit ? -p.kopecks : p.kopecks, 2));
    t->append(r);
  }
}

void layPayments(const QString& dir) {
  auto t = DbfTable::create(dir + QLatin1Char('/') + QString::fromLatin1(books::journals::kActPayments),
                            {DbfField::C("nrs", 23), DbfField::C("bk", 40), DbfField::C("chet", 23), DbfField::N("sumgod1", 17, 2),
                             DbfField::D("dpro"), DbfField::C("nd0", 15), DbfField::D("dd0"), DbfField::C("rasdd", 20),
                             DbfField::C("dkd", 50), DbfField::C("pvid", 5)});
  for (int i = 0; i < kPayments; ++i) {
    const PaymentOf p = paymentOf(i);
    DbfRecord r = t->blank();
    r.set(QStringLiteral("nrs"), counterparty(p.who) + QStringLiteral("001"));
    r.set(QStringLiteral("chet"), budgetAccount(p.acc) + QStringLiteral("001"));
    r.set(QStringLiteral("bk"), QStringLiteral("801 0801") + item(p.code) + QStringLiteral("244226"));
    r.set(QStringLiteral("sumgod1"), Decimal::fromRaw(p.kopecks, 2));
    r.set(QStringLiteral("dpro"), QDate(2024, 2, 1));
    r.set(QStringLiteral("rasdd"), QStringLiteral("00020240014050000150"));
    r.set(QStringLiteral("dkd"), QStringLiteral("%1-21-%2").arg(100 + i % 50).arg(i % 1000, 4, 10, QLatin1Char('0')));
    t->append(r);
  }
}

void fresh(const QString& dir) {
  QFile::remove(dir + QStringLiteral("/td01.dbf"));
  QFile::copy(dir + QStringLiteral("/td01.first"), dir + QStringLiteral("/td01.dbf"));
}

// `again`: td01 already holds what the run writes, so no posting changes.
void run(benchmark::State& state, bool again, uint32_t postings = kPostings) {
  const QString dir = folder(postings);
  layPostings(dir, postings);
  fresh(dir);
  shell::puth = dir;
  shell::dfoxus = dir;
  shell::grparol = QString();
  shell::vvvkar = 0;
  shell::vvvkrn = QString();
  shell::expcodes::ndr = QDate(2024, 1, 1);
  shell::expcodes::kdr = QDate(2024, 3, 31);
  ui::ScriptedInteraction talk;
  ui::ScopedInteraction scope(talk);
  bool written = true;
  double peak = 0;
  if (again) {
    layPayments(dir);
    talk.answer(ui::Answer::Yes);
    written = books::journals::writeTransferCodes(false, false);
  }
  for (auto _ : state) {
    state.PauseTiming();
    if (!again) fresh(dir);
    layPayments(dir);
    talk.answer(ui::Answer::Yes);
    bench::resetPeak();
    state.ResumeTiming();
    written = books::journals::writeTransferCodes(false, false) && written;
    peak = std::max(peak, bench::peakMb());
  }
  if (!written) state.SkipWithError("the writer did not write");
  // Postings that took a transfer code on either side.
  int matched = 0;
  auto t = DbfTable::open(dir + QStringLiteral("/td01.dbf"), OpenMode::ReadOnly);
  const int d = t->fieldIndex(QStringLiteral("rasddr")), c = t->fieldIndex(QStringLiteral("rasddr1"));
  t->scan([&](const DbfRecord& r) {
    if (!r.text(d).trimmed().isEmpty() || !r.text(c).trimmed().isEmpty()) ++matched;
    return true;
  });
  state.counters["matched"] = matched;
  state.counters["postings"] = postings;
  state.counters["payments"] = kPayments;
  state.counters["peak_MB"] = peak;
}
void BM_TransferCodeWriter(benchmark::State& state) { run(state, false); }
void BM_TransferCodeWriterAgain(benchmark::State& state) { run(state, true); }
BENCHMARK(BM_TransferCodeWriter)->Unit(benchmark::kSecond)->Iterations(3);
BENCHMARK(BM_TransferCodeWriterAgain)->Unit(benchmark::kSecond)->Iterations(3);
// The same run over 1,000,000 postings of the period (the same 50,000 payments).
void BM_TransferCodeWriterMillion(benchmark::State& state) { run(state, false, kMillion); }
BENCHMARK(BM_TransferCodeWriterMillion)->Unit(benchmark::kSecond)->Iterations(3);

// The floors beside them: one plain pass over the same td01 grouped by the accounts.
void floor(benchmark::State& state, uint32_t postings) {
  layPostings(folder(postings), postings);
  fresh(folder(postings));
  bench::floorOneScan(state, folder(postings) + QStringLiteral("/td01.dbf"), {"nrs", "chet"});
}
void BM_TransferCodeWriterFloor(benchmark::State& state) { floor(state, kPostings); }
void BM_TransferCodeWriterMillionFloor(benchmark::State& state) { floor(state, kMillion); }
BENCHMARK(BM_TransferCodeWriterFloor)->Unit(benchmark::kSecond)->Iterations(3);
BENCHMARK(BM_TransferCodeWriterMillionFloor)->Unit(benchmark::kSecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
