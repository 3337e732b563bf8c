// The general ledger by budget codes, silent and with its write, over a generated `td01` of
// 1,000,000 postings (5,000 counterparties, 3,000 budget codes). The folder is left in
// ORVE_BENCH_DIR/ledger (default /tmp/orve-bench/ledger) and reused by later runs.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QFileInfo>
#include <random>

#include "benchdir.h"
#include "floor.h"
#include "books/ledger/glkn.h"
#include "books/ledger/ledger.h"
#include "books/ledger/ob0504036.h"
#include "refdata/classifiers.h"
#include "statement/posting.h"

using namespace orve;

namespace {

// Also the test for a reusable folder: lay() compares it with the record count of td01. After a
// change to the other constants or to the generated values the old folder has to be removed by
// hand.
constexpr uint32_t kRows = 1000000;
// Codes below 1500 become postings with `rasdd`, the other 1500 postings with `rasdr`, `cst`,
// `cstv` and `st`.
constexpr int kOrgs = 5000, kCodes = 3000;

QString folder() { return bench::folder(QStringLiteral("ledger"), {QStringLiteral("ispol")}); }

// Twelve fixed digits and eight padded ones make 20 characters. Both bsporg1 and the postings take
// their numbers from here, so every posting finds its counterparty.
QString nrsOf(int i) { return QStringLiteral("402048100000%1").arg(i, 8, 10, QLatin1Char('0')); }

void lay(const QString& dir) {
  const QString td = dir + QStringLiteral("/td01.dbf");
  if (QFileInfo::exists(td) && DbfTable::open(td, OpenMode::ReadOnly)->recordCount() == kRows) return;
  {
    auto org = DbfTable::create(dir + QStringLiteral("/bsporg1.dbf"), refdata::findClassifier(QStringLiteral("bsporg1"))->fields);
    DbfRecord r = org->blank();
    for (int i = 0; i < kOrgs; ++i) {
      r.set(QStringLiteral("nrs"), nrsOf(i));
      r.set(QStringLiteral("nomb"), QStringLiteral("001"));
      org->append(r);
    }
    // Created with its fields and left without rows.
    auto pbch = DbfTable::create(dir + QStringLiteral("/pbch.dbf"), refdata::findClassifier(QStringLiteral("pbch"))->fields);
  }
  auto t = DbfTable::create(td, statement::td01Fields());
  // A constant seed repeats the same sequence of draws, so a regenerated folder holds the same
  // postings and times stay comparable. The order of the draws below is part of the data.
  std::mt19937 rng(11);
  const char* accounts[] = {"1202115101", "1202116101", "1205110001", "1210020001", "1401100001", "1302110001"};
  // One record serves all rows and keeps its values from one append to the next. A field set in
  // only one branch of the loop must therefore be emptied in the other.
  DbfRecord r = t->blank();
  const int dv = t->fieldIndex("dv"), nd = t->fieldIndex("nd"), nk = t->fieldIndex("nk"), sum = t->fieldIndex("sumst"),
            nrs = t->fieldIndex("nrs"), nomb = t->fieldIndex("nomb"), rasdd = t->fieldIndex("rasdd"),
            rasdr = t->fieldIndex("rasdr"), cst = t->fieldIndex("cst"), cstv = t->fieldIndex("cstv"),
            st = t->fieldIndex("st"), rk = t->fieldIndex("rk"), rk1 = t->fieldIndex("rk1");
  for (uint32_t i = 0; i < kRows; ++i) {
    const int code = static_cast<int>(rng() % kCodes);
    // Offsets 0 to 119 run from 1 January to 29 April 2024. The first 91 are the first quarter, so
    // roughly a quarter of the postings lie after the closing date of the parameters.
    r.set(dv, QDate(2024, 1, 1).addDays(static_cast<int>(rng() % 120)));
    // Both accounts are drawn independently from the same six, so about one posting in six has the
    // same account on both sides.
    r.set(nd, QString::fromLatin1(accounts[rng() % 6]));
    r.set(nk, QString::fromLatin1(accounts[rng() % 6]));
    // The cast comes before the subtraction because the generator's type is unsigned and would
    // wrap below zero. The number passed on lies between -20,000,000 and 79,999,999, so about one
    // in five is negative.
    r.set(sum, Decimal::fromInt(static_cast<int64_t>(rng() % 100000000) - 20000000, 2));
    r.set(nrs, nrsOf(static_cast<int>(rng() % kOrgs)));
    r.set(nomb, QStringLiteral("001"));
    r.set(rk, QStringLiteral("802"));
    r.set(rk1, QStringLiteral("802"));
    // Code 7 gives `rasdd` 18210102000000000007 and empties the other four fields. Code 1507
    // empties `rasdd` and gives `cst` 0110101507 and `st` 207, since 1507 % 30 = 7. As `st`
    // follows from the code, it adds no further combinations.
    if (code < kCodes / 2) {
      r.set(rasdd, QStringLiteral("182101020%1").arg(code, 11, 10, QLatin1Char('0')));
      r.set(rasdr, QString());
      r.set(cst, QString()); r.set(cstv, QString()); r.set(st, QString());
    } else {
      r.set(rasdd, QString());
      r.set(rasdr, QStringLiteral("0104"));
      r.set(cst, QStringLiteral("01101%1").arg(code, 5, 10, QLatin1Char('0')));
      r.set(cstv, QStringLiteral("244"));
      r.set(st, QStringLiteral("2%1").arg(code % 30, 2, 10, QLatin1Char('0')));
    }
    t->append(r);
  }
}

// Shared by the silent ledger and both ledgers by accounts, so they are measured on the same
// period. The month 03, the year and the closing date describe the same moment and have to be
// changed together.
books::ledger::Params ledgerParams(const QString& dir) {
  books::ledger::Params p;
  p.folder = dir;
  p.m2 = p.grmes = QStringLiteral("03");
  p.year = 2024;
  p.kdr = QDate(2024, 3, 31);
  p.kos00x = books::ledger::defaultKos00x();
  return p;
}

void BM_LedgerSilentWithWrite(benchmark::State& state) {
  const QString dir = folder();
  lay(dir);
  const books::ledger::Params p = ledgerParams(dir);
  int combinations = 0, rows = 0;
  for (auto _ : state) {
    books::ledger::Outcome o = books::ledger::run(p, false);
    // Without this check a run that wrote nothing would pass for a fast one; it is reported as an
    // error instead.
    if (!o.written) state.SkipWithError("not written");
    combinations = o.ledger.combinations;
    rows = static_cast<int>(o.ledger.full.size());
  }
  state.counters["combinations"] = combinations;
  state.counters["rows"] = rows;
}
BENCHMARK(BM_LedgerSilentWithWrite)->Unit(benchmark::kMillisecond)->Iterations(2);


// The ledger by accounts over the same postings: "По 26 разрядам" (full-code form, then the
// department form) and "По 9 разрядам", each with its work table written.
void BM_LedgerByAccounts26(benchmark::State& state) {
  const QString dir = folder();
  lay(dir);
  const books::ledger::Params p = ledgerParams(dir);
  size_t rows = 0;
  for (auto _ : state) {
    // The argument picks the form: 1 the full-code form, 0 the department form. Both write their
    // rows to the same q07.dbf, and that writing is part of the measured time.
    const books::ledger::Accounts26 a = books::ledger::compute26(p, QString(), state.range(0) == 1);
    books::ledger::writeQ07(dir + QStringLiteral("/q07.dbf"), a.rows);
    rows = a.rows.size();
  }
  state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_LedgerByAccounts26)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_LedgerByAccounts9(benchmark::State& state) {
  const QString dir = folder();
  lay(dir);
  const books::ledger::Params p = ledgerParams(dir);
  books::ledger::Levels9 levels;
  // Only these two levels are switched on here; the rest keep their defaults.
  levels.v4 = levels.v6 = true;
  size_t rows = 0;
  for (auto _ : state) {
    const books::ledger::Accounts9 a = books::ledger::compute9(p, levels);
    books::ledger::writeQ16(dir + QStringLiteral("/q16.dbf"), a.rows);
    rows = a.rows.size();
  }
  state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_LedgerByAccounts9)->Unit(benchmark::kMillisecond)->Iterations(1);

// The turnover statement 0504036 of the first quarter with its table of sides (q48) written, then
// its 18,000 rows into q47 and q33 as the statement's page writes them.
void BM_TurnoverStatement0504036(benchmark::State& state) {
  const QString dir = folder();
  lay(dir);
  books::f036::Params p;
  p.folder = dir;
  p.ndr = QDate(2024, 1, 1);
  p.kdr = QDate(2024, 3, 31);
  size_t sides = 0, rows = 0;
  for (auto _ : state) {
    // Computes the statement and writes q48 in one call, so it has to come before the record count
    // of q48 is read below.
    const books::f036::Statement s = books::f036::computeWritingSides(p, dir + QStringLiteral("/q48.dbf"));
    books::f036::writeRows(dir + QStringLiteral("/q47.dbf"), s.rows, true, false);
    // The same rows as for q47; the calls differ in the path and the last flag.
    books::f036::writeRows(dir + QStringLiteral("/q33.dbf"), s.rows, true, true);
    sides = static_cast<size_t>(DbfTable::open(dir + QStringLiteral("/q48.dbf"))->recordCount());
    rows = s.rows.size();
  }
  state.counters["sides"] = static_cast<double>(sides);
  state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_TurnoverStatement0504036)->Unit(benchmark::kMillisecond)->Iterations(1);

// The C floor beside it: one read() pass over the same file grouping on the bytes of the
// sixteen code and account fields, integer sums.
void BM_FloorCGroupedPass(benchmark::State& state) {
  const QString dir = folder();
  lay(dir);
  // No period is passed to the pass, so the April postings are grouped too. Seven of the sixteen
  // fields stay blank in the generated rows, and `rk` and `rk1` are constant, so the groups cannot
  // exceed 3,000 codes times 36 account pairs, or 108,000.
  size_t groups = 0;
  for (auto _ : state)
    groups = bench::cFloorGroupedPass(dir + QStringLiteral("/td01.dbf"),
                                      {"rasdd", "rasdd1", "ist", "ist1", "rasdr", "cst", "cstv", "st", "rasdr1", "cst1",
                                       "cstv1", "st1", "rk", "rk1", "nd", "nk"});
  state.counters["groups"] = static_cast<double>(groups);
}
BENCHMARK(BM_FloorCGroupedPass)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
