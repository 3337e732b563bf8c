// The turnover statement of credits and loans over a generated `td01` of 1,000,000 postings in
// the posting layout: three accounts of one document kind in the settings, 2,000 contracts of
// 50 creditors (one posting in ten on a document-kind account, dates across the year, a period
// of its second half, notes with and without "%"), the creditors in `bsporg1`, an opening
// balance for every contract. Both layouts: per creditor and contract, and one creditor's
// documents. Beside them, the comparison: one plain pass over the same table reading the two
// account fields of every posting. The folder is left in ORVE_BENCH_DIR/kuifd and reused.
#include <benchmark/benchmark.h>

#include <QFileInfo>
#include <random>

#include "benchdir.h"
#include "plainpass.h"
#include "debtbook/contracts.h"
#include "debtbook/frame.h"
#include "debtbook/kuifd.h"
#include "platform/dbf/dbf.h"
#include "statement/posting.h"

using namespace orve;

namespace {

// This count also marks a finished folder: lay() regenerates the tables when td01 holds any other
// number of records. Changing kContracts, kOrgs or a field value alone does not trigger that, so
// an already laid folder must then be deleted by hand.
constexpr uint32_t kRows = 1000000;
// Contract c belongs to creditor c % kOrgs, which gives every creditor 2000 / 50 = 40 contracts.
constexpr int kContracts = 2000, kOrgs = 50;

QString account(int n) { return QStringLiteral("12071%1000").arg(n); }
// Accepts a contract number as well as a creditor number, because it wraps by kOrgs: 7 and 57 both
// end in 00007. This is what ties the rows of ved00 and td01 to the creditor in bsporg1. Fifteen
// fixed digits and five padded ones fill the 20 characters of the field.
QString nrs(int c) { return QStringLiteral("407028100000000%1").arg(c % kOrgs, 5, 10, QLatin1Char('0')); }

// Writes the small tables first and td01 last, so a full td01 implies that the others were written
// before it. A run broken off earlier leaves a missing or short td01, and the next run starts
// again. Each table is closed at the end of its block or on return, before Tables opens it.
void lay(const QString& dir) {
  const QString td = dir + QStringLiteral("/td01.dbf");
  if (QFileInfo::exists(td) && DbfTable::open(td, OpenMode::ReadOnly)->recordCount() == kRows) return;
  {
    auto s = DbfTable::create(dir + QStringLiteral("/ustdolg.dbf"), debtbook::ustdolgFields());
    // All three accounts carry the same `vo`, the value run() passes as docKind, so a single
    // document kind covers every debt posting.
    for (int i = 0; i < 3; ++i) {
      DbfRecord r = s->blank();
      r.set(QStringLiteral("ndnk"), Value(account(i)));
      r.set(QStringLiteral("vo"), Value(QStringLiteral("1")));
      r.set(QStringLiteral("rasd"), Value(QStringLiteral("2")));
      r.set(QStringLiteral("podrasd"), Value(QStringLiteral("1")));
      s->append(r);
    }
  }
  {
    auto o = DbfTable::create(dir + QStringLiteral("/bsporg1.dbf"), {DbfField::C("nrs", 20), DbfField::C("nomb", 3),
                                                                     DbfField::C("korg", 100), DbfField::C("krn", 8)});
    // The name in `korg` must match the one in dogovor and the one run() chooses as creditor,
    // character for character.
    for (int i = 0; i < kOrgs; ++i) {
      DbfRecord r = o->blank();
      r.set(QStringLiteral("nrs"), Value(nrs(i)));
      r.set(QStringLiteral("nomb"), Value(QStringLiteral("001")));
      r.set(QStringLiteral("korg"), Value(QStringLiteral("Банк %1").arg(i)));
      o->append(r);
    }
  }
  {
    auto k = DbfTable::create(dir + QStringLiteral("/dogovor.dbf"), debtbook::debtContractFields());
    auto v = DbfTable::create(dir + QStringLiteral("/ved00.dbf"), {DbfField::C("vo", 1), DbfField::C("ndnk", 14), DbfField::C("nrs", 20),
                                                                   DbfField::C("nomb", 3), DbfField::N("ost0", 16, 2),
                                                                   DbfField::C("ndog", 14), DbfField::D("ddog"), DbfField::C("pri", 100)});
    // One contract and one opening balance per c, with the same number and date that the postings
    // repeat later. For c = 307 that is number Д-307, date 2023-01-08 (307 % 300 = 7 days on),
    // account(1) and creditor Банк 7. Dates repeat after 300 contracts, so the number is what
    // tells contracts apart.
    for (int c = 0; c < kContracts; ++c) {
      DbfRecord r = k->blank();
      r.set(QStringLiteral("korg"), Value(QStringLiteral("Банк %1").arg(c % kOrgs)));
      r.set(QStringLiteral("ndog"), Value(QStringLiteral("Д-%1").arg(c)));
      r.set(QStringLiteral("ddog"), Value(QDate(2023, 1, 1).addDays(c % 300)));
      r.set(QStringLiteral("dgash"), Value(QStringLiteral("31/12/2030")));
      k->append(r);
      DbfRecord b = v->blank();
      b.set(QStringLiteral("vo"), Value(QStringLiteral("3")));
      b.set(QStringLiteral("ndnk"), Value(account(c % 3)));
      b.set(QStringLiteral("nrs"), Value(nrs(c)));
      b.set(QStringLiteral("nomb"), Value(QStringLiteral("001")));
      b.set(QStringLiteral("ost0"), Value(Decimal::fromInt(100000 + c, 2)));
      b.set(QStringLiteral("ndog"), Value(QStringLiteral("Д-%1").arg(c)));
      b.set(QStringLiteral("ddog"), Value(QDate(2023, 1, 1).addDays(c % 300)));
      v->append(b);
    }
  }
  auto t = DbfTable::create(td, statement::td01Fields());
  // The seed is fixed and the draws are reduced with %, not with a library distribution whose
  // results may differ between implementations, so every machine gets the same table. Adding,
  // dropping or moving a draw changes all the data after it.
  std::mt19937 rng(13);
  // Field positions are looked up once here, which spares a million rows the search by name.
  const int nd = t->fieldIndex("nd"), nk = t->fieldIndex("nk"), dv = t->fieldIndex("dv"), ndog = t->fieldIndex("ndog"),
            ddog = t->fieldIndex("ddog"), fnrs = t->fieldIndex("nrs"), nomb = t->fieldIndex("nomb"), sumst = t->fieldIndex("sumst"),
            edizm = t->fieldIndex("edizm"), pri = t->fieldIndex("pri"), nd0 = t->fieldIndex("nd0"), nbank = t->fieldIndex("nbank");
  for (uint32_t i = 0; i < kRows; ++i) {
    DbfRecord r = t->blank();
    const bool debt = rng() % 10 == 0;
    const int c = int(rng() % kContracts);
    // Drawn for ordinary postings too, though only debt postings use it, so each row consumes the
    // same number of draws.
    const bool issue = rng() % 2;
    // The two conditions mirror each other, so one value goes to `nd` and the other to `nk`. A
    // debt posting with issue set has its account in `nd`, without it in `nk`; an ordinary posting
    // ignores issue and keeps 140110151 in `nd`.
    r.set(debt && !issue ? nk : nd, Value(debt ? account(c % 3) : QStringLiteral("140110151")));
    r.set(debt && !issue ? nd : nk, Value(QStringLiteral("120211510")));
    // 2024 is a leap year, so offsets 0 to 364 end on 30 December. The period used by run() starts
    // at offset 182 and takes in 183 of the 365 possible days, about half of the postings.
    r.set(dv, Value(QDate(2024, 1, 1).addDays(int(rng() % 365))));
    r.set(fnrs, Value(nrs(c)));
    r.set(nomb, Value(QStringLiteral("001")));
    r.set(nbank, Value(QStringLiteral("001")));
    r.set(nd0, Value(QString::number(rng() % 500)));
    // Three draws in four give the note without a percent sign, one in four the note with it.
    r.set(pri, Value(rng() % 4 ? QStringLiteral("Выдача ссуды") : QStringLiteral("Проценты 5%")));
    r.set(ndog, Value(QStringLiteral("Д-%1").arg(c)));
    r.set(ddog, Value(QDate(2023, 1, 1).addDays(c % 300)));
    r.set(sumst, Value(Decimal::fromInt(int64_t(rng() % 100000000), 2)));
    r.set(edizm, Value(1));
    t->append(r);
  }
}

// Owns the open tables, while the computation gets only raw pointers, so the object has to outlive
// the timed loop. lay() must have run before it is constructed.
struct Tables {
  std::unique_ptr<DbfTable> ustdolg, td01, ved00, bsporg1, dogovor;
  explicit Tables(const QString& dir)
      : ustdolg(DbfTable::open(dir + QStringLiteral("/ustdolg.dbf"))), td01(DbfTable::open(dir + QStringLiteral("/td01.dbf"))),
        ved00(DbfTable::open(dir + QStringLiteral("/ved00.dbf"))), bsporg1(DbfTable::open(dir + QStringLiteral("/bsporg1.dbf"))),
        dogovor(DbfTable::open(dir + QStringLiteral("/dogovor.dbf"))) {}
};

// Laying the data, opening the tables and filling the inputs all happen before the loop, so only
// the computation is timed.
void run(benchmark::State& state, bool documents) {
  const QString dir = bench::folder(QStringLiteral("kuifd"));
  lay(dir);
  Tables t(dir);
  debtbook::TurnoverInputs in;
  in.cardKind = QStringLiteral("2");
  in.docKind = QStringLiteral("1");
  in.from = QDate(2024, 7, 1);
  in.to = QDate(2024, 12, 31);
  // This flag alone separates the two benchmarks; the creditor's name is filled in for both. Банк
  // 7 holds the contracts 7, 57, 107 and so on up to 1957.
  in.creditorChosen = documents;
  in.creditor = QStringLiteral("Банк 7");
  size_t rows = 0;
  for (auto _ : state) {
    // The pointers are matched by position and all have the same type, so two swapped tables would
    // still compile.
    const auto statement = debtbook::computeTurnover(in, {t.ustdolg.get(), t.td01.get(), t.ved00.get(), t.bsporg1.get(), t.dogovor.get()});
    rows = statement.size();
  }
  state.counters["rows"] = double(rows);
}
void BM_TurnoverByContract(benchmark::State& state) { run(state, false); }
void BM_TurnoverOfOneCreditor(benchmark::State& state) { run(state, true); }
BENCHMARK(BM_TurnoverByContract)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_TurnoverOfOneCreditor)->Unit(benchmark::kMillisecond)->Iterations(3);

// The comparison: one pass over the postings reading both accounts as texts.
void BM_PlainPassOverPostings(benchmark::State& state) {
  // Uses the same folder as the turnover runs, so both read the same td01, and lays it itself when
  // this benchmark is run alone through a filter.
  const QString dir = bench::folder(QStringLiteral("kuifd"));
  lay(dir);
  bench::plainAccountPass(state, dir + QStringLiteral("/td01.dbf"));
}
BENCHMARK(BM_PlainPassOverPostings)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
