#pragma once
// The generated database of the debt-book benchmarks: 1,000,000 postings in the posting layout,
// 2,000 contracts of 50 creditors, one posting in ten on a debt account (the others elsewhere),
// the creditors in `bsporg1`, the contracts in `dogovor`, an opening balance of every contract in
// `ved00` and three accounts in `ustdolg`. What differs between the benchmarks (the accounts,
// the settings' kinds, the sign of the balances, what a posting or contract carries besides)
// is given in a `DebtBench`. Beside the computations, the comparison: one plain pass over the
// same postings.
#include <benchmark/benchmark.h>

#include <QDate>
#include <QFileInfo>
#include <functional>
#include <memory>
#include <random>

#include "debtbook/contracts.h"
#include "debtbook/frame.h"
#include "platform/dbf/dbf.h"
#include "statement/posting.h"

namespace orve::bench {

constexpr uint32_t kDebtPostings = 1000000;
constexpr int kDebtContracts = 2000, kCreditors = 50;

inline QString creditorAccount(int c) { return QStringLiteral("407028100000000%1").arg(c % kCreditors, 5, 10, QLatin1Char('0')); }
inline QString contractNumber(int c) { return QStringLiteral("Д-%1").arg(c); }
inline QDate contractDate(int c) { return QDate(2023, 1, 1).addDays(c % 300); }

struct DebtBench {
  std::function<QString(int)> account;  // the three debt accounts, 0 to 2
  QString vo, rasd;                     // of the settings' rows (section 1 of `rasd`)
  int balanceSign = 1;                  // of the opening balances
  unsigned seed = 11;
  std::vector<DbfField> ved00Extra;     // fields of `ved00` after the common ones
  std::function<void(DbfRecord&, int contract)> contract;  // more of a contract's row
  // The side of a debt posting, asked for every posting: true puts the debt account on the
  // credit side.
  std::function<bool(std::mt19937&, int contract)> onCredit;
  std::function<void(DbfRecord&, std::mt19937&)> posting;  // more of every posting
};

// Lays the tables into `dir` unless its `td01` holds them already.
inline void layDebtTables(const QString& dir, const DebtBench& b) {
  const QString td = dir + QStringLiteral("/td01.dbf");
  if (QFileInfo::exists(td) && DbfTable::open(td, OpenMode::ReadOnly)->recordCount() == kDebtPostings) return;
  {
    auto s = DbfTable::create(dir + QStringLiteral("/ustdolg.dbf"), debtbook::ustdolgFields());
    for (int i = 0; i < 3; ++i) {
      DbfRecord r = s->blank();
      r.set(QStringLiteral("ndnk"), Value(b.account(i)));
      r.set(QStringLiteral("vo"), Value(b.vo));
      r.set(QStringLiteral("rasd"), Value(b.rasd));
      r.set(QStringLiteral("podrasd"), Value(QStringLiteral("1")));
      s->append(r);
    }
  }
  {
    auto o = DbfTable::create(dir + QStringLiteral("/bsporg1.dbf"), {DbfField::C("nrs", 20), DbfField::C("nomb", 3),
                                                                     DbfField::C("korg", 100), DbfField::C("krn", 8)});
    for (int i = 0; i < kCreditors; ++i) {
      DbfRecord r = o->blank();
      r.set(QStringLiteral("nrs"), Value(creditorAccount(i)));
      r.set(QStringLiteral("nomb"), Value(QStringLiteral("001")));
      r.set(QStringLiteral("korg"), Value(QStringLiteral("Банк %1").arg(i)));
      o->append(r);
    }
  }
  {
    std::vector<DbfField> vf{DbfField::C("vo", 1),     DbfField::C("ndnk", 14),   DbfField::C("nrs", 20), DbfField::C("nomb", 3),
                             DbfField::N("ost0", 16, 2), DbfField::C("ndog", 14), DbfField::D("ddog")};
    vf.insert(vf.end(), b.ved00Extra.begin(), b.ved00Extra.end());
    auto k = DbfTable::create(dir + QStringLiteral("/dogovor.dbf"), debtbook::debtContractFields());
    auto v = DbfTable::create(dir + QStringLiteral("/ved00.dbf"), vf);
    for (int c = 0; c < kDebtContracts; ++c) {
      DbfRecord r = k->blank();
      r.set(QStringLiteral("korg"), Value(QStringLiteral("Банк %1").arg(c % kCreditors)));
      r.set(QStringLiteral("ndog"), Value(contractNumber(c)));
      r.set(QStringLiteral("ddog"), Value(contractDate(c)));
      if (b.contract) b.contract(r, c);
      k->append(r);
      DbfRecord o = v->blank();
      o.set(QStringLiteral("vo"), Value(QStringLiteral("3")));
      o.set(QStringLiteral("ndnk"), Value(b.account(c % 3)));
      o.set(QStringLiteral("nrs"), Value(creditorAccount(c)));
      o.set(QStringLiteral("nomb"), Value(QStringLiteral("001")));
      o.set(QStringLiteral("ost0"), Value(Decimal::fromInt(b.balanceSign * (100000 + c), 2)));
      o.set(QStringLiteral("ndog"), Value(contractNumber(c)));
      o.set(QStringLiteral("ddog"), Value(contractDate(c)));
      v->append(o);
    }
  }
  auto t = DbfTable::create(td, statement::td01Fields());
  std::mt19937 rng(b.seed);
  const int nd = t->fieldIndex("nd"), nk = t->fieldIndex("nk"), dv = t->fieldIndex("dv"), ndog = t->fieldIndex("ndog"),
            ddog = t->fieldIndex("ddog"), fnrs = t->fieldIndex("nrs"), nomb = t->fieldIndex("nomb"), sumst = t->fieldIndex("sumst"),
            edizm = t->fieldIndex("edizm");
  for (uint32_t i = 0; i < kDebtPostings; ++i) {
    DbfRecord r = t->blank();
    const bool debt = rng() % 10 == 0;
    const int c = int(rng() % kDebtContracts);
    const bool side = b.onCredit(rng, c);
    const bool credit = debt && side;
    r.set(credit ? nk : nd, Value(debt ? b.account(c % 3) : QStringLiteral("140110151")));
    r.set(credit ? nd : nk, Value(QStringLiteral("120211510")));
    r.set(dv, Value(QDate(2024, 1, 1).addDays(int(rng() % 365))));
    r.set(fnrs, Value(creditorAccount(c)));
    r.set(nomb, Value(QStringLiteral("001")));
    if (b.posting) b.posting(r, rng);
    r.set(ndog, Value(contractNumber(c)));
    r.set(ddog, Value(contractDate(c)));
    r.set(sumst, Value(Decimal::fromInt(int64_t(rng() % 100000000), 2)));
    r.set(edizm, Value(1));
    t->append(r);
  }
}

// The tables of the computations, open for reading.
struct DebtTables {
  std::unique_ptr<DbfTable> ustdolg, td01, ved00, bsporg1, dogovor;
  explicit DebtTables(const QString& dir)
      : ustdolg(DbfTable::open(dir + QStringLiteral("/ustdolg.dbf"))), td01(DbfTable::open(dir + QStringLiteral("/td01.dbf"))),
        ved00(DbfTable::open(dir + QStringLiteral("/ved00.dbf"))), bsporg1(DbfTable::open(dir + QStringLiteral("/bsporg1.dbf"))),
        dogovor(DbfTable::open(dir + QStringLiteral("/dogovor.dbf"))) {}
};

// The comparison: one pass over the postings of `dir` reading both accounts as texts.
inline void plainPassOverPostings(benchmark::State& state, const QString& dir) {
  auto td01 = DbfTable::open(dir + QStringLiteral("/td01.dbf"));
  const int nd = td01->fieldIndex(QStringLiteral("nd")), nk = td01->fieldIndex(QStringLiteral("nk"));
  int64_t n = 0;
  for (auto _ : state) {
    n = 0;
    td01->scan([&](const DbfRecord& r) {
      n += r.text(nd).size() + r.text(nk).size();
      return true;
    });
  }
  benchmark::DoNotOptimize(n);
}

}  // namespace orve::bench
