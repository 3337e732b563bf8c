// The account cards of the month over a generated `td01` of 1,000,000 postings in the posting
// layout: the card accounts of issued loans (two of principal, one of interest) in the settings,
// 2,000 contracts of 50 borrowers (one posting in ten on a card account, issues, repayments and
// other operations, dates across the year, the card of June), the borrowers in `bsporg1`, an
// opening balance for every contract, the correspondences in `tsp4`. The card of issued loans
// and the card of interest; beside them, the comparison: one plain pass over the same table
// reading the two account fields of every posting. The folder is left in ORVE_BENCH_DIR/kartot
// and reused.
#include <benchmark/benchmark.h>

#include <QFileInfo>
#include <random>

#include "benchdir.h"
#include "debtbench.h"
#include "debtbook/contracts.h"
#include "debtbook/frame.h"
#include "debtbook/kartot.h"
#include "platform/dbf/dbf.h"
#include "statement/posting.h"

using namespace orve;
using orve::debtbook::TurnoverSources;

namespace {

// lay() also compares this with the row count of an existing td01, so changing it makes the next
// run build the tables again.
constexpr uint32_t kRows = 1000000;
// Contract c belongs to borrower c % kOrgs, which gives each borrower 40 contracts.
constexpr int kContracts = 2000, kOrgs = 50;
// The order matters: lay() files the first two under podrasd "1" and the third under "2", and
// gives opening balances by index.
const char* const kAccounts[] = {"120711000", "120712000", "120721000"};
// None of these is a card account, so a card posting touches a card account on one side only.
const char* const kOthers[] = {"130405000", "121002000", "140110151", "120101000"};

// Fifteen fixed digits and five of the borrower's index fill the 20 characters of the field;
// contracts 3 and 53 both get the account ending in 00003.
QString nrs(int c) { return QStringLiteral("407028100000000%1").arg(c % kOrgs, 5, 10, QLatin1Char('0')); }
QString ndog(int c) { return QStringLiteral("Д-%1").arg(c); }
// The latest date is 27 October 2023 (c % 300 = 299), so every contract is older than the card's
// start of 1 January 2024.
QDate ddog(int c) { return QDate(2023, 1, 1).addDays(c % 300); }

void lay(const QString& dir) {
  const QString td = dir + QStringLiteral("/td01.dbf");
  // td01 is filled last, so its full row count also vouches for the smaller tables, and a run
  // broken off halfway is laid again. A change to the generated values alone is not noticed: the
  // folder has to be deleted for it to take effect.
  if (QFileInfo::exists(td) && DbfTable::open(td, OpenMode::ReadOnly)->recordCount() == kRows) return;
  {
    auto s = DbfTable::create(dir + QStringLiteral("/ustdolg.dbf"), debtbook::ustdolgFields());
    for (int i = 0; i < 3; ++i) {
      DbfRecord r = s->blank();
      r.set(QStringLiteral("ndnk"), Value(QString::fromLatin1(kAccounts[i])));
      r.set(QStringLiteral("vo"), Value(QStringLiteral("1")));
      r.set(QStringLiteral("rasd"), Value(QStringLiteral("4")));
      r.set(QStringLiteral("podrasd"), Value(i < 2 ? QStringLiteral("1") : QStringLiteral("2")));
      s->append(r);
    }
  }
  {
    auto o = DbfTable::create(dir + QStringLiteral("/bsporg1.dbf"), {DbfField::C("nrs", 20), DbfField::C("nomb", 3),
                                                                     DbfField::C("korg", 40), DbfField::C("krn", 8)});
    for (int i = 0; i < kOrgs; ++i) {
      DbfRecord r = o->blank();
      r.set(QStringLiteral("nrs"), Value(nrs(i)));
      r.set(QStringLiteral("nomb"), Value(QStringLiteral("001")));
      // The contracts below repeat this name for c % kOrgs, so the two texts must stay the same.
      r.set(QStringLiteral("korg"), Value(QStringLiteral("Заемщик %1").arg(i)));
      o->append(r);
    }
    auto c = DbfTable::create(dir + QStringLiteral("/tsp4.dbf"), {DbfField::C("nd", 10), DbfField::C("prd", 1), DbfField::C("nk", 10),
                                                                  DbfField::C("prk", 1), DbfField::C("im", 254)});
    // Both directions of each pair are written, 3 x 4 x 2 = 24 rows, because a posting may carry
    // the card account as debit or as credit.
    for (const char* a : kAccounts)
      for (const char* b : kOthers)
        for (const bool debit : {true, false}) {
          DbfRecord r = c->blank();
          r.set(QStringLiteral("nd"), Value(QString::fromLatin1(debit ? a : b)));
          r.set(QStringLiteral("nk"), Value(QString::fromLatin1(debit ? b : a)));
          r.set(QStringLiteral("im"), Value(QStringLiteral("Операция %1 %2").arg(QLatin1String(a), QLatin1String(b))));
          c->append(r);
        }
  }
  {
    auto k = DbfTable::create(dir + QStringLiteral("/dogovor.dbf"), debtbook::debtContractFields());
    auto v = DbfTable::create(dir + QStringLiteral("/ved00.dbf"),
                              {DbfField::C("vo", 1), DbfField::C("ndnk", 14), DbfField::C("ved", 3), DbfField::C("bk", 30),
                               DbfField::C("nrs", 20), DbfField::C("nomb", 3), DbfField::N("ost0", 16, 2), DbfField::C("ndog", 14),
                               DbfField::D("ddog"), DbfField::C("pri", 100), DbfField::D("dv")});
    for (int c = 0; c < kContracts; ++c) {
      DbfRecord r = k->blank();
      r.set(QStringLiteral("vo"), Value(QStringLiteral("2")));
      r.set(QStringLiteral("korg"), Value(QStringLiteral("Заемщик %1").arg(c % kOrgs)));
      r.set(QStringLiteral("ndog"), Value(ndog(c)));
      r.set(QStringLiteral("ddog"), Value(ddog(c)));
      r.set(QStringLiteral("dgash"), Value(QStringLiteral("31/12/2030")));
      r.set(QStringLiteral("procst"), Value(QStringLiteral("7,5%")));
      k->append(r);
      // The step of 2 takes accounts 0 and 2, one of principal and one of interest, so the 2,000
      // contracts give 4,000 opening rows and 120712000 starts without a balance.
      for (int a = 0; a < 3; a += 2) {
        DbfRecord b = v->blank();
        b.set(QStringLiteral("vo"), Value(QStringLiteral("3")));
        b.set(QStringLiteral("ndnk"), Value(QString::fromLatin1(kAccounts[a])));
        b.set(QStringLiteral("ved"), Value(QStringLiteral("901")));
        // With the spaces removed and ved "901" put in front, this is the code the postings carry
        // in ist, 90101020000050000710.
        b.set(QStringLiteral("bk"), Value(QStringLiteral("01 02 00 00 05 0000 710")));
        b.set(QStringLiteral("nrs"), Value(nrs(c)));
        b.set(QStringLiteral("nomb"), Value(QStringLiteral("001")));
        b.set(QStringLiteral("ost0"), Value(Decimal::fromInt(100000 + c, 2)));
        b.set(QStringLiteral("ndog"), Value(ndog(c)));
        b.set(QStringLiteral("ddog"), Value(ddog(c)));
        b.set(QStringLiteral("dv"), Value(QDate(2024, 1, 1)));
        v->append(b);
      }
    }
  }
  auto t = DbfTable::create(td, statement::td01Fields());
  // The fixed seed and plain remainders, in place of library distributions, give the same postings
  // on every platform. Each row takes eight draws whether or not it is a card posting; adding,
  // dropping or reordering one changes the data that follows.
  std::mt19937 rng(17);
  const int nd = t->fieldIndex("nd"), nk = t->fieldIndex("nk"), dv = t->fieldIndex("dv"), fndog = t->fieldIndex("ndog"),
            fddog = t->fieldIndex("ddog"), fnrs = t->fieldIndex("nrs"), nomb = t->fieldIndex("nomb"), sumst = t->fieldIndex("sumst"),
            edizm = t->fieldIndex("edizm"), nd0 = t->fieldIndex("nd0"), dd0 = t->fieldIndex("dd0"), ist = t->fieldIndex("ist"),
            ist1 = t->fieldIndex("ist1");
  for (uint32_t i = 0; i < kRows; ++i) {
    DbfRecord r = t->blank();
    // About 100,000 postings come out as card postings, roughly a third of them on each card
    // account.
    const bool card = rng() % 10 == 0;
    const int c = int(rng() % kContracts);
    const bool debit = rng() % 2;
    // The divisors 3 and 4 are the lengths of kAccounts and kOthers and must follow them when an
    // account is added or removed.
    const QString a = QString::fromLatin1(kAccounts[rng() % 3]), b = QString::fromLatin1(kOthers[rng() % 4]);
    // Postings off the cards use one fixed pair, neither side of which is a card account.
    r.set(nd, Value(card ? (debit ? a : b) : QStringLiteral("140110151")));
    r.set(nk, Value(card ? (debit ? b : a) : QStringLiteral("120211510")));
    r.set(ist, Value(QStringLiteral("90101020000050000710")));
    r.set(ist1, Value(QStringLiteral("90101020000050000810")));
    // 2024 is a leap year, so the dates run from 1 January to 30 December.
    const QDate d = QDate(2024, 1, 1).addDays(int(rng() % 365));
    r.set(dv, Value(d));
    r.set(dd0, Value(d));
    r.set(fnrs, Value(nrs(c)));
    r.set(nomb, Value(QStringLiteral("001")));
    r.set(nd0, Value(QString::number(rng() % 500)));
    // Number, date and payer account all come from the same c, so a posting agrees with its
    // contract and with the opening balance laid for it.
    r.set(fndog, Value(ndog(c)));
    r.set(fddog, Value(ddog(c)));
    r.set(sumst, Value(Decimal::fromInt(int64_t(rng() % 100000000), 2)));
    r.set(edizm, Value(1));
    t->append(r);
  }
}

// Owns the open tables for a whole benchmark, so opening them stays outside the timed loop.
struct Tables {
  std::unique_ptr<DbfTable> ustdolg, td01, ved00, bsporg1, dogovor, tsp4;
  explicit Tables(const QString& dir)
      : ustdolg(DbfTable::open(dir + QStringLiteral("/ustdolg.dbf"))), td01(DbfTable::open(dir + QStringLiteral("/td01.dbf"))),
        ved00(DbfTable::open(dir + QStringLiteral("/ved00.dbf"))), bsporg1(DbfTable::open(dir + QStringLiteral("/bsporg1.dbf"))),
        dogovor(DbfTable::open(dir + QStringLiteral("/dogovor.dbf"))), tsp4(DbfTable::open(dir + QStringLiteral("/tsp4.dbf"))) {}
  // The result holds bare pointers into this object, which must therefore outlive any use of it.
  TurnoverSources sources() const {
    // The initialisers are positional and must keep the order of the fields in TurnoverSources.
    TurnoverSources s{ustdolg.get(), td01.get(), ved00.get(), bsporg1.get(), dogovor.get()};
    s.tsp4 = tsp4.get();
    return s;
  }
};

debtbook::CardInputs inputs(const char* doc) {
  debtbook::CardInputs in;
  // "4" is the rasd that lay() gives all three card accounts in ustdolg.
  in.kind = in.cardKind = QStringLiteral("4");
  // The callers pass "1" for loans and "2" for interest, the same values lay() writes to podrasd.
  in.docKind = QString::fromLatin1(doc);
  // The first 182 days of the year fall on or before this date, so about half of the generated
  // postings are dated after it.
  in.reportDate = QDate(2024, 6, 30);
  in.start = QDate(2024, 1, 1);
  return in;
}

void BM_CardOfIssuedLoans(benchmark::State& state) {
  const QString dir = bench::folder(QStringLiteral("kartot"));
  // Generating the tables can take long on a first run, but it happens before the loop over state,
  // where timing begins.
  lay(dir);
  Tables t(dir);
  size_t rows = 0;
  for (auto _ : state) rows = debtbook::computeLoanCard(inputs("1"), t.sources()).rows.size();
  state.counters["rows"] = double(rows);
}
void BM_CardOfInterest(benchmark::State& state) {
  const QString dir = bench::folder(QStringLiteral("kartot"));
  lay(dir);
  Tables t(dir);
  size_t rows = 0;
  // The interest card is counted on the returned value itself, while the loan card keeps its lines
  // in a rows member.
  for (auto _ : state) rows = debtbook::computeInterestCard(inputs("2"), t.sources()).size();
  state.counters["rows"] = double(rows);
}
// The count is fixed at three because the library would otherwise choose the number of passes by
// itself.
BENCHMARK(BM_CardOfIssuedLoans)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CardOfInterest)->Unit(benchmark::kMillisecond)->Iterations(3);

// The comparison: one pass over the postings reading both accounts as texts.
void BM_PlainPassOverPostings(benchmark::State& state) {
  const QString dir = bench::folder(QStringLiteral("kartot"));
  lay(dir);
  // Takes the folder instead of a Tables object, so the comparison does not open the other five
  // tables here.
  bench::plainPassOverPostings(state, dir);
}
BENCHMARK(BM_PlainPassOverPostings)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

// Defines main, so it has to stand outside the unnamed namespace.
BENCHMARK_MAIN();
