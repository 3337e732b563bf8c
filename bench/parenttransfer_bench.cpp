// The transfer of receipts and disposals from the parent database into a chief administrator's
// statement: a parent `td01` of 1,000,000 postings on twenty accounts over four months, the
// statement's account with 300 postings a day on its four pairs, the parent's correspondences
// with their second-entry pairs; the transfer of a day and of a month into the working copy.
// Beside it, the comparison: one plain pass over the parent's `td01` picking the same rows and
// summing their kopecks. The data is generated under the bench folder and kept between runs.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QFileInfo>
#include <random>

#include "benchdir.h"
#include "platform/core/paths.h"
#include "platform/ui/interaction.h"
#include "refdata/classifiers.h"
#include "shell/state.h"
#include "statement/editor.h"
#include "statement/parenttransfer.h"
#include "statement/posting.h"
#include "statement/settings.h"

using namespace orve;
using namespace orve::statement;

namespace {

// Times transfer::run for one day and for one month, with a plain pass over the parent's postings
// for comparison. lay writes the parent's folder FIN and the receiving folder GRBS; Session then
// points the program's global state at them, and the transfer takes its parameters from that
// state. The order is therefore fixed: lay the folders, set the state, choose day or month, run.
// The plain pass opens the parent's table by its path and needs no state.
constexpr uint32_t kPostings = 1000000;
const QDate kDay(2016, 3, 15);
const QString kAccount = QStringLiteral("40204810000000000001");
const QString kBank = QStringLiteral("001");
// The columns are nd, prd, nk, prk, nd1 and nk1. Postings use the first four, the `tsp4` rows all
// six, and the last pair has no second entry. The first character of prd also decides which
// classification fields a posting gets. The draw in lay is rng() % 4, so it must follow the number
// of rows.
const char* const kPairs[][6] = {
    {"120211510", "1", "121002000", "1", "120211510", "121002000"},
    {"121002000", "1", "120211610", "1", "121002000", "120211610"},
    {"130405000", "2", "120211610", "2", "130405000", "120211610"},
    {"120211510", "3", "130111710", "3", "", ""},
};

QString root() { return bench::folder(QStringLiteral("parenttransfer"), {QStringLiteral("FIN"), QStringLiteral("GRBS"), QStringLiteral("ST")}); }

// Writes one small reference table with values given by field name; an empty list leaves a table
// with fields and no rows. The classifier must be one that findClassifier knows, as its result is
// dereferenced at once.
void table(const QString& path, const QString& classifier, const std::vector<std::vector<std::pair<const char*, QString>>>& rows) {
  auto t = DbfTable::create(path, refdata::findClassifier(classifier)->fields);
  for (const auto& row : rows) {
    DbfRecord r = t->blank();
    for (const auto& [f, v] : row) r.set(QString::fromLatin1(f), Value(v));
    t->append(r);
  }
}

// Only the parent's million postings are kept between calls, judged by their count. The small
// tables and the receiving `td01` are laid anew each time, so a benchmark does not start from the
// postings another one transferred.
void lay() {
  const QString fin = root() + QStringLiteral("/FIN/td01.dbf");
  if (!QFileInfo::exists(fin) || DbfTable::open(fin, OpenMode::ReadOnly)->recordCount() != kPostings) {
    std::mt19937 rng(31);
    auto t = DbfTable::create(fin, td01Fields());
    const int dv = t->fieldIndex("dv"), chet = t->fieldIndex("chet"), nbank = t->fieldIndex("nbank"),
              nzap = t->fieldIndex("n_zap"), sum = t->fieldIndex("sumst"), nd = t->fieldIndex("nd"), prd = t->fieldIndex("prd"),
              nk = t->fieldIndex("nk"), prk = t->fieldIndex("prk"), rasdd = t->fieldIndex("rasdd"), rk = t->fieldIndex("rk"),
              rasdr = t->fieldIndex("rasdr");
    std::vector<DbfRecord> batch;
    for (uint32_t i = 0; i < kPostings; ++i) {
      DbfRecord r = t->blank();
      // Every 50th posting is the statement account's: 20,000 over 120 days, 150 or so a day.
      const bool own = i % 50 == 0;
      // The dates run from 1 January to 29 April 2016, so the whole of March, with kDay in it, is
      // covered.
      r.set(dv, QDate(2016, 1, 1).addDays(static_cast<int>(rng() % 120)));
      // The twenty other accounts end in 10 to 29 and the statement's own in 01, so the filler
      // postings cannot be taken for its own.
      r.set(chet, own ? kAccount : QStringLiteral("402048100000000000%1").arg(10 + rng() % 20));
      r.set(nbank, kBank);
      r.set(nzap, static_cast<int>(rng() % 400 + 1));
      const auto& p = kPairs[rng() % 4];
      r.set(nd, QString::fromLatin1(p[0]));
      r.set(prd, QString::fromLatin1(p[1]));
      r.set(nk, QString::fromLatin1(p[2]));
      r.set(prk, QString::fromLatin1(p[3]));
      // A posting with "1" gets a 20-digit code, the last four digits drawn from 1000 to 9999; one
      // with "2" gets rk and rasdr instead, and one with "3" none of these.
      if (*p[1] == '1') r.set(rasdd, QStringLiteral("1821010201001100%1").arg(rng() % 9000 + 1000));
      if (*p[1] == '2') {
        r.set(rk, QStringLiteral("901"));
        r.set(rasdr, QStringLiteral("0104"));
      }
      r.set(sum, Decimal::fromInt(static_cast<int64_t>(rng() % 100000000) - 20000000, 2));
      batch.push_back(r);
      // Records go to the file 10,000 at a time, which bounds the memory held. The append after
      // the loop writes the remainder when kPostings is not a multiple of that.
      if (batch.size() == 10000) {
        t->append(batch);
        batch.clear();
      }
    }
    t->append(batch);
    t->sync();
  }
  std::vector<std::vector<std::pair<const char*, QString>>> pairs;
  for (const auto& p : kPairs)
    pairs.push_back({{"nd", QString::fromLatin1(p[0])}, {"prd", QString::fromLatin1(p[1])}, {"nk", QString::fromLatin1(p[2])},
                     {"prk", QString::fromLatin1(p[3])}, {"nd1", QString::fromLatin1(p[4])}, {"nk1", QString::fromLatin1(p[5])}});
  table(root() + QStringLiteral("/FIN/tsp4.dbf"), QStringLiteral("tsp4"), pairs);
  table(root() + QStringLiteral("/GRBS/tsp4.dbf"), QStringLiteral("tsp4"), pairs);
  std::vector<std::vector<std::pair<const char*, QString>>> chart;
  // Five accounts by three kinds give 15 rows, covering every account and kind named in kPairs; an
  // account added there belongs here too.
  for (const char* b : {"120211510", "121002000", "120211610", "130405000", "130111710"})
    for (const char* k : {"1", "2", "3"}) chart.push_back({{"bch", QString::fromLatin1(b)}, {"rasdel", QString::fromLatin1(k)}});
  table(root() + QStringLiteral("/GRBS/pbch.dbf"), QStringLiteral("pbch"), chart);
  for (const char* c : {"tsp2n", "bsporg1", "tsp14", "bsprk"})
    table(root() + QStringLiteral("/GRBS/") + QString::fromLatin1(c) + QStringLiteral(".dbf"), QString::fromLatin1(c), {});
  DbfTable::create(root() + QStringLiteral("/GRBS/td01.dbf"), td01Fields());
}

struct Session {
  Session() {
    lay();
    paths::setInstallRoot(root());
    // The folder names after the drive are the subfolders root() asks for, and must change
    // together with them.
    shell::puth = QStringLiteral("C:\\GRBS\\");
    shell::puth01 = QStringLiteral("C:\\FIN\\");
    shell::dfoxus = QStringLiteral("C:\\ST\\");
    shell::basebdg = QString();
    shell::grgod = QStringLiteral("2016");
    shell::vidbud = QStringLiteral("2");
    shell::kolscst = 10;
    shell::rdv = kDay;
    shell::rchet = kAccount;
    rnbank = kBank;
    zappr = 1;
  }
  // talk must be declared before scoped, which refers to it: members are built in this order and
  // destroyed in reverse. Both exist before the constructor's body runs.
  ui::ScriptedInteraction talk;
  ui::ScopedInteraction scoped{talk};
};

// The Session comes first and zoppv is set before fromState reads the state. Before "::" the name
// transfer means the namespace, not this function. The folders are laid once per benchmark, so the
// second and third iterations work on whatever the one before left there.
void transfer(benchmark::State& state, bool month) {
  Session s;
  zoppv = month ? 1 : 2;
  transfer::Result r;
  for (auto _ : state) {
    r = transfer::run(transfer::fromState());
    // Any other outcome is reported as an error, so a run that stopped early is not taken for a
    // fast transfer.
    if (r.outcome != transfer::Outcome::Ready) state.SkipWithError("not ready");
  }
  state.counters["transferred"] = r.transferred;
}
// BENCHMARK registers a function that takes only the state, hence a wrapper for each period.
void BM_TransferOfADay(benchmark::State& state) { transfer(state, false); }
void BM_TransferOfAMonth(benchmark::State& state) { transfer(state, true); }
BENCHMARK(BM_TransferOfADay)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_TransferOfAMonth)->Unit(benchmark::kMillisecond)->Iterations(3);

// The comparison: one plain pass over the parent's postings picking the day's rows of the account.
void BM_PlainPass(benchmark::State& state) {
  lay();
  auto td = DbfTable::open(root() + QStringLiteral("/FIN/td01.dbf"), OpenMode::ReadOnly);
  const int dv = td->fieldIndex("dv"), chet = td->fieldIndex("chet"), nbank = td->fieldIndex("nbank"), sum = td->fieldIndex("sumst");
  int rows = 0;
  Decimal total;
  for (auto _ : state) {
    // Reset in each iteration, so the counter shows the rows of one pass and not of three.
    rows = 0;
    total = Decimal();
    td->scan([&](const DbfRecord& r) {
      // The date test goes first and turns away about 119 postings in 120 before any text is read.
      // The trimming keeps the padding of fixed-width fields out of the comparison.
      if (!r.deleted() && r.date(dv) == kDay && r.text(chet).trimmed() == kAccount && r.text(nbank).trimmed() == kBank) {
        ++rows;
        total += r.number(sum);
      }
      return true;
    });
  }
  state.counters["rows"] = rows;
  benchmark::DoNotOptimize(total);
}
BENCHMARK(BM_PlainPass)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
