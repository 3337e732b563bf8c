// The book of issued loans of a section over a generated `td01` of 1,000,000 postings in the
// posting layout: three accounts of section 1 in the settings (kind "2"), 2,000 contracts of 50
// borrowers (one posting in ten on a section account, the others elsewhere; one in eight of
// those noted as interest), the borrowers in `bsporg1`, an opening balance for every contract;
// then the store of the computed book into the month file. Beside it, the comparison: one plain
// pass over the same table reading the two account fields of every posting. The folder is left
// in ORVE_BENCH_DIR/dolgs and reused by later runs.
#include <benchmark/benchmark.h>

#include <QFile>
#include <QFileInfo>
#include <random>

#include "benchdir.h"
#include "debtbench.h"
#include "debtbook/contracts.h"
#include "debtbook/dolgs.h"
#include "debtbook/frame.h"
#include "platform/dbf/dbf.h"
#include "statement/posting.h"

using namespace orve;

namespace {

// The row count doubles as the mark of a finished folder in lay(). A change to the generator or to
// the counts below leaves it the same, so the old folder has to be deleted before such a change
// shows in the data.
constexpr uint32_t kRows = 1000000;
constexpr int kContracts = 2000, kOrgs = 50;

QString account(int n) { return QStringLiteral("120700054%1").arg(n); }
// Twenty digits, the full width of the field. Contracts 7 and 57 both give 40702810000000000007,
// which is how 2,000 contracts share 50 borrowers.
QString nrs(int c) { return QStringLiteral("407028100000000%1").arg(c % kOrgs, 5, 10, QLatin1Char('0')); }

void lay(const QString& dir) {
  const QString td = dir + QStringLiteral("/td01.dbf");
  // td01 is created last, so its full row count implies that the tables before it were written
  // too. With any other count everything is laid again.
  if (QFileInfo::exists(td) && DbfTable::open(td, OpenMode::ReadOnly)->recordCount() == kRows) return;
  {
    auto s = DbfTable::create(dir + QStringLiteral("/ustdolg.dbf"), debtbook::ustdolgFields());
    for (int i = 0; i < 3; ++i) {
      DbfRecord r = s->blank();
      r.set(QStringLiteral("ndnk"), Value(account(i)));
      r.set(QStringLiteral("vo"), Value(QStringLiteral("2")));
      r.set(QStringLiteral("rasd"), Value(QStringLiteral("1")));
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
      r.set(QStringLiteral("korg"), Value(QStringLiteral("Поселение %1").arg(i)));
      o->append(r);
    }
  }
  {
    auto k = DbfTable::create(dir + QStringLiteral("/dogovor.dbf"), debtbook::debtContractFields());
    auto v = DbfTable::create(dir + QStringLiteral("/ved00.dbf"), {DbfField::C("vo", 1), DbfField::C("ndnk", 14), DbfField::C("bk", 30),
                                                                   DbfField::C("nrs", 20), DbfField::C("nomb", 3), DbfField::N("ost0", 16, 2),
                                                                   DbfField::C("ndog", 14), DbfField::D("ddog")});
    // Every attribute of a contract is derived from its number c, and the balances and postings
    // repeat the same formulas, so the tables agree on account, number and date without a lookup.
    // Contract 301 belongs to borrower 1, uses account(1) and is dated 2 January 2023.
    for (int c = 0; c < kContracts; ++c) {
      DbfRecord r = k->blank();
      r.set(QStringLiteral("vo"), Value(QStringLiteral("2")));
      r.set(QStringLiteral("rasd"), Value(QStringLiteral("1")));
      r.set(QStringLiteral("korg"), Value(QStringLiteral("Поселение %1").arg(c % kOrgs)));
      r.set(QStringLiteral("ndog"), Value(QStringLiteral("Д-%1").arg(c)));
      r.set(QStringLiteral("ddog"), Value(QDate(2023, 1, 1).addDays(c % 300)));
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
  // The fixed seed makes every fresh folder hold the same postings. The data also depends on the
  // order of the rng() calls below, so adding or moving one changes all later rows.
  std::mt19937 rng(11);
  // Field positions are looked up once here, not by name for each of the million rows.
  const int nd = t->fieldIndex("nd"), nk = t->fieldIndex("nk"), dv = t->fieldIndex("dv"), ndog = t->fieldIndex("ndog"),
            ddog = t->fieldIndex("ddog"), fnrs = t->fieldIndex("nrs"), nomb = t->fieldIndex("nomb"), sumst = t->fieldIndex("sumst"),
            edizm = t->fieldIndex("edizm"), pri = t->fieldIndex("pri");
  for (uint32_t i = 0; i < kRows; ++i) {
    DbfRecord r = t->blank();
    const bool debt = rng() % 10 == 0;
    // The contract is drawn for every posting, so those off the section accounts also carry a real
    // contract number and borrower.
    const int c = int(rng() % kContracts);
    // Odd contracts put the section account in nk, even ones in nd, so both sides occur. A section
    // posting of contract 7 gets nk 1207000541 and nd 120211510; one of contract 4 gets nd
    // 1207000541 and nk 120211510. Other postings have 140110151 in nd.
    r.set(debt && c % 2 ? nk : nd, Value(debt ? account(c % 3) : QStringLiteral("140110151")));
    r.set(debt && c % 2 ? nd : nk, Value(QStringLiteral("120211510")));
    // Offsets 0 to 364 in a leap year end at 30 December, so no posting falls after the report
    // date set in inputs().
    r.set(dv, Value(QDate(2024, 1, 1).addDays(int(rng() % 365))));
    r.set(fnrs, Value(nrs(c)));
    r.set(nomb, Value(QStringLiteral("001")));
    r.set(ndog, Value(QStringLiteral("Д-%1").arg(c)));
    r.set(ddog, Value(QDate(2023, 1, 1).addDays(c % 300)));
    r.set(sumst, Value(Decimal::fromInt(int64_t(rng() % 100000000), 2)));
    r.set(edizm, Value(1));
    // The second draw is made only for section postings, because && stops at the first false
    // operand.
    if (debt && rng() % 8 == 0) r.set(pri, Value(QStringLiteral("проценты 5%")));
    t->append(r);
  }
}

// Owns the five open tables. The computations get raw pointers from get(), so this object has to
// outlive every call that uses them, and lay() has to run before it is constructed.
struct Tables {
  std::unique_ptr<DbfTable> ustdolg, td01, ved00, bsporg1, dogovor;
  explicit Tables(const QString& dir)
      : ustdolg(DbfTable::open(dir + QStringLiteral("/ustdolg.dbf"))), td01(DbfTable::open(dir + QStringLiteral("/td01.dbf"))),
        ved00(DbfTable::open(dir + QStringLiteral("/ved00.dbf"))), bsporg1(DbfTable::open(dir + QStringLiteral("/bsporg1.dbf"))),
        dogovor(DbfTable::open(dir + QStringLiteral("/dogovor.dbf"))) {}
};

// Shared by the computation and the store, so both work on the same book. podrasd stays unset,
// which the key of the store matches with an empty string.
debtbook::BookInputs inputs() {
  debtbook::BookInputs in;
  in.dat2dk = QDate(2024, 12, 31);
  in.rasd = QStringLiteral("1");
  in.grim = QStringLiteral("Администрация");
  return in;
}

// Laying and opening the tables happen before the loop and are not timed. The row counter comes
// from the last iteration.
void BM_IssuedLoansBook(benchmark::State& state) {
  const QString dir = bench::folder(QStringLiteral("dolgs"));
  lay(dir);
  Tables t(dir);
  size_t rows = 0;
  for (auto _ : state) {
    const auto book = debtbook::computeLoans(inputs(), {t.ustdolg.get(), t.td01.get(), t.ved00.get(), t.bsporg1.get(), t.dogovor.get()});
    rows = book.rows.size();
  }
  state.counters["rows"] = double(rows);
}
BENCHMARK(BM_IssuedLoansBook)->Unit(benchmark::kMillisecond)->Iterations(3);

// The computed book stored into the month file, replacing the same book stored before.
void BM_StoreIssuedLoansBook(benchmark::State& state) {
  const QString dir = bench::folder(QStringLiteral("dolgs"));
  lay(dir);
  Tables t(dir);
  const debtbook::BookInputs in = inputs();
  const auto book = debtbook::computeLoans(in, {t.ustdolg.get(), t.td01.get(), t.ved00.get(), t.bsporg1.get(), t.dogovor.get()});
  // Date and section are taken from the inputs of the computed book, so the rows are stored under
  // the book they were computed for.
  const debtbook::BookKey key{in.dat2dk, 1, in.rasd, QString()};
  const auto rows = debtbook::loanRowsToStore(book.rows, key, 1, false);
  const QString month = dir + QStringLiteral("/dolgs12.dbf");
  // Removing the file keeps rows of an earlier run out of the timing. The first of the three
  // iterations therefore starts without a month file, and the later ones meet what the previous
  // one stored.
  QFile::remove(month);
  for (auto _ : state) debtbook::storeLoans(month, key, rows);
  state.counters["rows"] = double(rows.size());
}
BENCHMARK(BM_StoreIssuedLoansBook)->Unit(benchmark::kMillisecond)->Iterations(3);

// The comparison: one pass over the postings reading both accounts as texts.
void BM_PlainPassOverPostings(benchmark::State& state) {
  // Uses the same folder as the two benchmarks above, so the times compare over identical
  // postings.
  const QString dir = bench::folder(QStringLiteral("dolgs"));
  lay(dir);
  bench::plainPassOverPostings(state, dir);
}
BENCHMARK(BM_PlainPassOverPostings)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
