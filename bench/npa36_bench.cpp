// The statement by 36-НПА over a generated `td01` of 1,000,000 postings of the year in the
// posting layout: two kind "3" settings accounts and one of kind "2" (left out), a tenth of the
// postings on seven accounts of their three prefixes, 2,000 contracts of 50 creditors (a fifth
// of the counterparties not in `bsporg1`), an opening balance for every contract, some of them
// on accounts written with blanks. Beside it, the comparison: one plain pass over the same
// table reading the two account fields of every posting. The folder is left in
// ORVE_BENCH_DIR/npa36 and reused by later runs.
#include <benchmark/benchmark.h>

#include <QFileInfo>
#include <array>
#include <random>

#include "benchdir.h"
#include "debtbench.h"
#include "debtbook/contracts.h"
#include "debtbook/frame.h"
#include "debtbook/npa36.h"
#include "platform/dbf/dbf.h"
#include "statement/posting.h"

using namespace orve;

namespace {

// Times debtbook::computeNpa36 over generated DBF tables and, over the same folder, a plain pass
// to measure it against. Both benchmarks call lay before their timed loop, so either can be run
// alone and the generation is not counted. The contracts, the opening balances and the postings
// must carry the same number and date for a contract c, so all three derive them from c alone.
constexpr uint32_t kRows = 1000000;
constexpr int kContracts = 2000, kOrgs = 50;

// Three accounts begin with 120501, two with 130111 and two with 120502, the first six digits of
// the accounts lay puts into `ustdolg`. The draw in lay is rng() % 7, so a change in the length of
// this list has to be made there too.
const char* const kAccounts[] = {"120501000", "120501200", "120501810", "130111710", "130111810", "120502000", "120502100"};
// The number runs modulo 62 (50 + 50 / 4) while `bsporg1` gets only 0 to 49: contract 55 has an
// account ending in 00055 with no row there, and contract 62 starts again at 00000.
QString nrs(int c) { return QStringLiteral("407028100000000%1").arg(c % (kOrgs + kOrgs / 4), 5, 10, QLatin1Char('0')); }
QString creditor(int c) { return QStringLiteral("Кредитор %1").arg(c % kOrgs); }
QDate contractDate(int c) { return QDate(2023, 1, 1).addDays(c % 300); }

void lay(const QString& dir) {
  const QString td = dir + QStringLiteral("/td01.dbf");
  // Only the row count of `td01` is tested. That table is written last, so an interrupted run
  // leaves it short and everything is laid again. A change to the generator that keeps kRows takes
  // effect only after the folder is deleted.
  if (QFileInfo::exists(td) && DbfTable::open(td, OpenMode::ReadOnly)->recordCount() == kRows) return;
  {
    auto s = DbfTable::create(dir + QStringLiteral("/ustdolg.dbf"), debtbook::ustdolgFields());
    // The first entry names std::array because the element type of the list is deduced from it;
    // the bare braces after it could not supply one.
    for (const auto& [a, vo, rasd] : {std::array{"120501000", "3", "1"}, {"130111710", "3", "4"}, {"120502000", "2", "1"}}) {
      DbfRecord r = s->blank();
      r.set(QStringLiteral("ndnk"), Value(QString::fromLatin1(a)));
      r.set(QStringLiteral("vo"), Value(QString::fromLatin1(vo)));
      r.set(QStringLiteral("rasd"), Value(QString::fromLatin1(rasd)));
      s->append(r);
    }
  }
  {
    auto o = DbfTable::create(dir + QStringLiteral("/bsporg1.dbf"), {DbfField::C("nrs", 20), DbfField::C("nomb", 3),
                                                                     DbfField::C("korg", 100), DbfField::C("krn", 8)});
    for (int i = 0; i < kOrgs; ++i) {
      DbfRecord r = o->blank();
      r.set(QStringLiteral("nrs"), Value(nrs(i)));
      r.set(QStringLiteral("nomb"), Value(QStringLiteral("001")));
      r.set(QStringLiteral("korg"), Value(creditor(i)));
      o->append(r);
    }
  }
  {
    auto k = DbfTable::create(dir + QStringLiteral("/dogovor.dbf"), debtbook::debtContractFields());
    auto v = DbfTable::create(dir + QStringLiteral("/ved00.dbf"), {DbfField::C("vo", 1), DbfField::C("ndnk", 14), DbfField::C("korg", 100),
                                                                   DbfField::N("ost0", 16, 2), DbfField::C("ndog", 14), DbfField::D("ddog")});
    for (int c = 0; c < kContracts; ++c) {
      DbfRecord r = k->blank();
      r.set(QStringLiteral("vo"), Value(QStringLiteral("3")));
      r.set(QStringLiteral("rasd"), Value(QStringLiteral("1")));
      r.set(QStringLiteral("korg"), Value(creditor(c)));
      r.set(QStringLiteral("ndog"), Value(QStringLiteral("Д-%1").arg(c)));
      r.set(QStringLiteral("ddog"), Value(contractDate(c)));
      r.set(QStringLiteral("sumdog"), Value(Decimal::fromInt(100000000 + c, 2)));
      k->append(r);
      DbfRecord b = v->blank();
      b.set(QStringLiteral("vo"), Value(QStringLiteral("3")));
      // Two contracts in three have their account written with blanks; with the blanks dropped it
      // is 120501000, the form the postings use.
      b.set(QStringLiteral("ndnk"), Value(c % 3 ? QStringLiteral("1 205 01 000") : QStringLiteral("130111710")));
      b.set(QStringLiteral("korg"), Value(creditor(c)));
      b.set(QStringLiteral("ost0"), Value(Decimal::fromInt(-100000 - c, 2)));
      b.set(QStringLiteral("ndog"), Value(QStringLiteral("Д-%1").arg(c)));
      b.set(QStringLiteral("ddog"), Value(contractDate(c)));
      v->append(b);
    }
  }
  auto t = DbfTable::create(td, statement::td01Fields());
  // The seed is fixed, and each posting takes five draws in separate statements, so every run lays
  // the same table. The account is drawn even for postings that do not use it. Adding or moving a
  // draw changes the postings that follow.
  std::mt19937 rng(36);
  const int nd = t->fieldIndex("nd"), nk = t->fieldIndex("nk"), dv = t->fieldIndex("dv"), ndog = t->fieldIndex("ndog"),
            ddog = t->fieldIndex("ddog"), fnrs = t->fieldIndex("nrs"), nomb = t->fieldIndex("nomb"), sumst = t->fieldIndex("sumst"),
            edizm = t->fieldIndex("edizm");
  for (uint32_t i = 0; i < kRows; ++i) {
    DbfRecord r = t->blank();
    const bool debt = rng() % 10 == 0;
    const int c = int(rng() % kContracts);
    const QString account = QString::fromLatin1(kAccounts[rng() % 7]);
    // This line and the next must stay mirror images, or one field would be set twice and the
    // other left blank. A debt posting of contract 7 has 120211510 in nd and the drawn account in
    // nk; one of contract 8 has them the other way round.
    r.set(debt && c % 2 ? nk : nd, Value(debt ? account : QStringLiteral("140110151")));
    r.set(debt && c % 2 ? nd : nk, Value(QStringLiteral("120211510")));
    r.set(dv, Value(QDate(2024, 1, 1).addDays(int(rng() % 366))));
    r.set(fnrs, Value(nrs(c)));
    r.set(nomb, Value(QStringLiteral("001")));
    r.set(ndog, Value(QStringLiteral("Д-%1").arg(c)));
    r.set(ddog, Value(contractDate(c)));
    // The cast to a signed type comes before the subtraction, which would otherwise wrap round for
    // draws below 20,000,000. Those draws, a fifth of the range, give the negative sums.
    r.set(sumst, Value(Decimal::fromInt(int64_t(rng() % 100000000) - 20000000, 2)));
    r.set(edizm, Value(1));
    t->append(r);
  }
}

void BM_Npa36Statement(benchmark::State& state) {
  const QString dir = bench::folder(QStringLiteral("npa36"));
  lay(dir);
  auto ustdolg = DbfTable::open(dir + QStringLiteral("/ustdolg.dbf")), td01 = DbfTable::open(dir + QStringLiteral("/td01.dbf"));
  auto ved00 = DbfTable::open(dir + QStringLiteral("/ved00.dbf")), bsporg1 = DbfTable::open(dir + QStringLiteral("/bsporg1.dbf"));
  auto dogovor = DbfTable::open(dir + QStringLiteral("/dogovor.dbf"));
  const QStringList prefixes = debtbook::npa36Accounts(*ustdolg).prefixes;
  size_t rows = 0;
  for (auto _ : state) {
    // The tables are passed as bare pointers, so the owners opened above must outlive the loop.
    // Opening them and reading the prefixes stay outside the timing.
    const auto statement = debtbook::computeNpa36(prefixes, {td01.get(), ved00.get(), bsporg1.get(), dogovor.get(), {}});
    rows = statement.size();
  }
  state.counters["rows"] = double(rows);
}
// The fixed count spares the library's trial calls, each of which would enter the function, check
// the folder and open the tables again.
BENCHMARK(BM_Npa36Statement)->Unit(benchmark::kMillisecond)->Iterations(3);

// The comparison: one pass over the postings reading both accounts as texts.
void BM_PlainPassOverPostings(benchmark::State& state) {
  const QString dir = bench::folder(QStringLiteral("npa36"));
  lay(dir);
  bench::plainPassOverPostings(state, dir);
}
BENCHMARK(BM_PlainPassOverPostings)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
