// Storing a 15-row statement into a td01 of 1,000,000 postings (the order `td` in its tag file),
// as the statement editor's "Запись в архив" writes it: the whole store, and the writer's
// exclusive window (from the first write to the commit: what the readers of td01 wait for);
// also with the pending deletion of an assignments register.
// The opening's copy of the same statement into the working copy, beside one plain pass over
// td01 that picks the same rows (what the copy did before it went through order `td`).
// The data is generated in a temporary folder and removed at the end.
#include <benchmark/benchmark.h>

#include <QTemporaryDir>
#include <random>

#include "platform/engine/cursor.h"
#include "statement/opening.h"
#include "statement/posting.h"
#include "statement/store.h"

using namespace orve;

namespace {

constexpr uint32_t kRows = 1000000;
const QDate kDay(2024, 2, 15);
const QString kAccount = QStringLiteral("40204810000000000001");

QTemporaryDir& dir() {
  static QTemporaryDir d;
  return d;
}

QString td01() { return dir().path() + QStringLiteral("/td01.dbf"); }

// 1,000,000 postings over 120 days and 20 accounts, the statement's 15 among them, and the tag.
void lay() {
  static bool done = false;
  if (done) return;
  done = true;
  {
    auto t = DbfTable::create(td01(), statement::td01Fields());
    std::mt19937 rng(11);
    DbfRecord r = t->blank();
    const int dv = t->fieldIndex("dv"), chet = t->fieldIndex("chet"), nbank = t->fieldIndex("nbank"),
              nzap = t->fieldIndex("n_zap"), sum = t->fieldIndex("sumst");
    for (uint32_t i = 0; i < kRows; ++i) {
      const bool own = i % (kRows / 15) == 7 && i / (kRows / 15) < 15;
      r.set(dv, own ? kDay : QDate(2024, 1, 1).addDays(static_cast<int>(rng() % 120)));
      r.set(chet, own ? kAccount : QStringLiteral("402048100000000000%1").arg(10 + rng() % 20));
      r.set(nbank, QStringLiteral("01"));
      r.set(nzap, own ? static_cast<int>(i / (kRows / 15) + 1) : static_cast<int>(rng() % 400 + 1));
      r.set(sum, Decimal::fromInt(static_cast<int64_t>(rng() % 1000000), 2));
      t->append(r);
    }
    t->sync();  // the generated table on disk, so the first store does not pay for it
  }
  auto c = engine::Cursor::open(td01(), OpenMode::Exclusive);
  c->tags().create({QString::fromLatin1(statement::kTdTag), QString::fromLatin1(statement::kTdTagKey)});
}

// The working copy: 15 rows of the statement (the same numbers, new amounts), plus `extra` new ones.
std::unique_ptr<DbfTable> workingCopy(int extra, int round) {
  auto t = DbfTable::create(dir().path() + QStringLiteral("/opinf%1.dbf").arg(round), statement::td01Fields());
  for (int i = 1; i <= 15 + extra; ++i) {
    DbfRecord r = t->blank();
    r.set(QStringLiteral("dv"), kDay);
    r.set(QStringLiteral("chet"), kAccount);
    r.set(QStringLiteral("nbank"), QStringLiteral("01"));
    r.set(QStringLiteral("n_zap"), i);
    r.set(QStringLiteral("sumst"), Decimal::fromInt(100 * i + round, 2));
    t->append(r);
  }
  return t;
}

void store(benchmark::State& state, int extra, bool pending = false) {
  lay();
  int round = 0;
  double window = 0, worst = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto copy = workingCopy(extra, ++round);
    std::vector<DbfRecord> rows;
    copy->scan([&](const DbfRecord& r) {
      rows.push_back(r);
      return true;
    });
    statement::ServerWrite w;
    w.td01 = td01();
    w.del.rdvis = kDay;
    w.del.rdv = kDay;
    w.del.chet = kAccount;
    w.del.nbank = QStringLiteral("01");
    w.del.stamp = QStringLiteral("BENCH#user15/02/10:00");
    if (pending) {
      statement::PendingDeletion p;
      p.marks = {QStringLiteral("К")};
      p.assignedTransfers = true;
      p.chet = p.statementChet = kAccount;
      p.nbank = p.statementBank = QStringLiteral("01");
      p.from = QDate(2024, 1, 1);
      p.to = QDate(2024, 12, 31);
      p.dv = kDay;
      w.del.pending = p;
    }
    state.ResumeTiming();
    const statement::Written done = statement::writeServer(w, rows);
    if (done != statement::Written::Stored) state.SkipWithError("the store failed");
    window += w.writeMs;
    worst = std::max(worst, w.writeMs);
  }
  state.counters["window_ms_mean"] = window / std::max(1, round);
  state.counters["window_ms_worst"] = worst;
}

// A statement stored again: every row lands on its own deleted posting.
void BM_StoreStatementAgain(benchmark::State& state) { store(state, 0); }
BENCHMARK(BM_StoreStatementAgain)->Unit(benchmark::kMillisecond)->Iterations(5);

// Three rows more each time: they are appended.
void BM_StoreStatementWithNewRows(benchmark::State& state) { store(state, 3); }
BENCHMARK(BM_StoreStatementWithNewRows)->Unit(benchmark::kMillisecond)->Iterations(5);

// With the pending deletion of an assignments register: one more pass over td01, before the
// first write (the readers' window stays that of the plain store).
void BM_StoreStatementWithPendingDeletion(benchmark::State& state) { store(state, 0, true); }
BENCHMARK(BM_StoreStatementWithPendingDeletion)->Unit(benchmark::kMillisecond)->Iterations(5);

// The statement copied into the working copy when it is opened.
void BM_OpenStatementCopy(benchmark::State& state) {
  lay();
  auto td = DbfTable::open(td01());
  int rows = 0;
  for (auto _ : state) rows = statement::copyStatement(*td, dir().path() + QStringLiteral("/opinf.dbf"), kDay, kAccount, QStringLiteral("01"), 7, 3);
  state.counters["rows"] = rows;
}
BENCHMARK(BM_OpenStatementCopy)->Unit(benchmark::kMillisecond)->Iterations(5);

// The comparison: one pass over every posting picking the statement's rows.
void BM_OpenStatementByFullPass(benchmark::State& state) {
  lay();
  auto td = DbfTable::open(td01(), OpenMode::ReadOnly);
  const int dv = td->fieldIndex("dv"), chet = td->fieldIndex("chet");
  int rows = 0;
  for (auto _ : state) {
    rows = 0;
    td->scan([&](const DbfRecord& r) {
      if (!r.deleted() && r.get(dv).date() == kDay && r.text(chet).trimmed() == kAccount) ++rows;
      return true;
    });
  }
  state.counters["rows"] = rows;
}
BENCHMARK(BM_OpenStatementByFullPass)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
