// The reports panel's memorial order, order of disposals, certificate of revenues, revenue card
// register of payment orders and the reconciliation acts of receipts and of expenses over a generated `td01` of
// 1,000,000 postings of one year (receipts into the cash account, payments out of it, codes on
// one side), 5,000 counterparties and 2,000 expense codes; beside them the floor: one scan of the
// same file that sums `sumst` by expense code with the field positions looked up once. The
// folder is left in ORVE_BENCH_DIR/docreports and reused by later runs.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QFileInfo>
#include <map>
#include <random>

#include "benchdir.h"
#include "orgs.h"
#include "docreports/acts.h"
#include "docreports/aktbo.h"
#include "docreports/f009.h"
#include "docreports/glknd.h"
#include "docreports/kartdox.h"
#include "docreports/memord.h"
#include "docreports/reepp.h"
#include "docreports/sobdoh.h"
#include "docreports/sprdox.h"
#include "docreports/vedufk.h"
#include "platform/dbf/dbf.h"
#include "refdata/classifiers.h"
#include "statement/posting.h"

using namespace orve;

namespace {

constexpr uint32_t kRows = 1000000;
constexpr int kOrgs = 5000;

QString folder() { return bench::folder(QStringLiteral("docreports"), {QStringLiteral("ispol"), QStringLiteral("ws")}); }
QString nrs(int n) { return bench::orgAccount(n); }

void lay(const QString& dir) {
  const QString td = dir + QStringLiteral("/td01.dbf");
  if (QFileInfo::exists(td) && DbfTable::open(td, OpenMode::ReadOnly)->recordCount() == kRows) return;
  bench::layOrganisations(dir, kOrgs);
  auto t = DbfTable::create(td, statement::td01Fields());
  std::mt19937 rng(11);
  const int dv = t->fieldIndex("dv"), nd = t->fieldIndex("nd"), nk = t->fieldIndex("nk"), sumst = t->fieldIndex("sumst"),
            rasdd1 = t->fieldIndex("rasdd1"), rk = t->fieldIndex("rk"), rasdr = t->fieldIndex("rasdr"), cst = t->fieldIndex("cst"),
            cstv = t->fieldIndex("cstv"), st = t->fieldIndex("st"), fnrs = t->fieldIndex("nrs"), fnomb = t->fieldIndex("nomb"),
            chet = t->fieldIndex("chet"), nbank = t->fieldIndex("nbank"), edizm = t->fieldIndex("edizm");
  for (uint32_t i = 0; i < kRows; ++i) {
    DbfRecord r = t->blank();
    const bool receipt = rng() % 2 == 0;
    r.set(dv, QDate(2024, 1, 1).addDays(int(rng() % 366)));
    r.set(chet, QStringLiteral("03231643706100006600"));
    r.set(nbank, QStringLiteral("001"));
    r.set(fnrs, nrs(int(rng() % kOrgs)));
    r.set(fnomb, QStringLiteral("001"));
    r.set(edizm, Decimal::fromInt(1));
    r.set(sumst, Decimal::fromRaw(int64_t(rng() % 10000000) + 1, 2));
    if (receipt) {
      r.set(nd, QStringLiteral("1202115100"));
      r.set(nk, QStringLiteral("1210020000"));
      r.set(rasdd1, QStringLiteral("182101020100110001%1").arg(int(rng() % 90) + 10));
    } else {
      const int c = int(rng() % 2000);
      r.set(nd, QStringLiteral("1304050000"));
      r.set(nk, QStringLiteral("1202116100"));
      r.set(rk, QStringLiteral("%1").arg(801 + c % 20));
      r.set(rasdr, QStringLiteral("%1").arg(100 + c % 100, 4, 10, QLatin1Char('0')));
      r.set(cst, QStringLiteral("%1").arg(c, 10, 10, QLatin1Char('0')));
      r.set(cstv, QStringLiteral("244"));
      r.set(st, QStringLiteral("226"));
    }
    t->append(r);
  }
}

// A report's own peak: the rise of the process's resident peak over the benchmark's runs, beside
// the process's peak (the generated data laid before it does not count).
class Peak {
 public:
  Peak() {
    bench::resetPeak();
    start_ = bench::peakMb();
  }
  void report(benchmark::State& state) const {
    state.counters["peak_mb"] = bench::peakMb();
    state.counters["own_mb"] = bench::peakMb() - start_;
  }

 private:
  double start_ = 0;
};

docreports::Scope scope(const QString& dir) {
  docreports::Scope s;
  s.folder = dir;
  s.station = dir + QStringLiteral("/ws");
  s.grmes = 12;
  s.grgod = 2024;
  s.grmon = QStringLiteral("ДЕКАБРЬ");
  s.ch510 = QStringLiteral("1 202 01 510");
  s.ch610 = QStringLiteral("1 202 01 610");
  return s;
}

void BM_MemorialOrderOfTheYear(benchmark::State& state) {
  const QString dir = folder();
  lay(dir);
  size_t rows = 0;
  const Peak peak;
  for (auto _ : state) rows = docreports::memord::compute(scope(dir)).size();
  state.counters["rows"] = double(rows);
  peak.report(state);
}
BENCHMARK(BM_MemorialOrderOfTheYear)->Unit(benchmark::kSecond)->Iterations(3);

void BM_DisposalsOfTheYear(benchmark::State& state) {
  const QString dir = folder();
  lay(dir);
  size_t rows = 0;
  const Peak peak;
  for (auto _ : state) rows = docreports::vedufk::compute(scope(dir), true).size();
  state.counters["rows"] = double(rows);
  peak.report(state);
}
BENCHMARK(BM_DisposalsOfTheYear)->Unit(benchmark::kSecond)->Iterations(3);

// The certificate of revenues, the revenue card and the register of payment orders of the year:
// each one scan with the common selection, the receipts grouped by revenue code; the register's
// rows written into q49 as the click does.
void BM_CertificateOfTheYear(benchmark::State& state) {
  const QString dir = folder();
  lay(dir);
  size_t rows = 0;
  const Peak peak;
  for (auto _ : state) rows = docreports::sprdox::certificate(scope(dir), true).size();
  state.counters["rows"] = double(rows);
  peak.report(state);
}
BENCHMARK(BM_CertificateOfTheYear)->Unit(benchmark::kSecond)->Iterations(3);

void BM_RevenueCardOfTheYear(benchmark::State& state) {
  const QString dir = folder();
  lay(dir);
  size_t rows = 0;
  const Peak peak;
  for (auto _ : state) rows = docreports::kartdox::compute(scope(dir), true).size();
  state.counters["rows"] = double(rows);
  peak.report(state);
}
BENCHMARK(BM_RevenueCardOfTheYear)->Unit(benchmark::kSecond)->Iterations(3);

void BM_PaymentOrdersOfTheYear(benchmark::State& state) {
  const QString dir = folder();
  lay(dir);
  size_t rows = 0;
  const Peak peak;
  for (auto _ : state) {
    const docreports::Scope s = scope(dir);
    const auto reg = docreports::reepp::compute(s);
    docreports::reepp::writeRegister(docreports::workTable(s, QStringLiteral("q49")), reg);
    rows = reg.size();
  }
  state.counters["rows"] = double(rows);
  peak.report(state);
}
BENCHMARK(BM_PaymentOrdersOfTheYear)->Unit(benchmark::kSecond)->Iterations(3);

// The general ledger of the last working day of the year, 26-digit variant: one scan grouping
// by the raw code and account fields, the masks run once per group, the selected postings
// copied into qtd01 (the year's up to the day: about a million) and q10 written.
void BM_GeneralLedgerOfADate(benchmark::State& state) {
  const QString dir = folder();
  lay(dir);
  docreports::Scope s = scope(dir);
  s.rdv = QDate(2024, 12, 28);
  s.ch26 = 1;
  size_t rows = 0;
  const Peak peak;
  for (auto _ : state) rows = docreports::glknd::compute(s).size();
  state.counters["rows"] = double(rows);
  peak.report(state);
}
BENCHMARK(BM_GeneralLedgerOfADate)->Unit(benchmark::kSecond)->Iterations(3);

// The register 0511009 of a day (the earlier days summed into its opening balance) and of the
// year, over the correspondences of the two kinds of posting with their sections filled, its
// rows written into q40; the peak is the resident memory of the process from the run's start.
void BM_Register0511009(benchmark::State& state) {
  const QString dir = folder();
  lay(dir);
  const QString tsp4 = dir + QStringLiteral("/tsp4.dbf");
  if (!QFileInfo::exists(tsp4)) {
    auto t = DbfTable::create(tsp4, refdata::findClassifier(QStringLiteral("tsp4"))->fields);
    for (auto [nd, nk, f] : {std::tuple{"1202115100", "1210020000", "1"}, {"1304050000", "1202116100", "2"}}) {
      DbfRecord r = t->blank();
      r.set("nd", QString::fromLatin1(nd));
      r.set("nk", QString::fromLatin1(nk));
      r.set("f_009", QString::fromLatin1(f));
      t->append(r);
    }
  }
  docreports::Scope s = scope(dir);
  if (state.range(0)) s.rdv = QDate(2024, 12, 28);
  size_t rows = 0;
  const Peak peak;
  for (auto _ : state) {
    const auto reg = docreports::f009::compute(s, true);
    docreports::f009::writeRegister(s, reg);
    rows = reg.rows.size();
  }
  state.counters["rows"] = double(rows);
  peak.report(state);
}
BENCHMARK(BM_Register0511009)->Arg(1)->Arg(0)->Unit(benchmark::kSecond)->Iterations(3);

// The reconciliation acts of the year without import or saved act: the act of receipts (its
// increase account that of the generated receipts) and the act of expenses, each one scan.
void BM_ReceiptsActOfTheYear(benchmark::State& state) {
  const QString dir = folder();
  lay(dir);
  docreports::acts::ReceiptOptions o{scope(dir), false};
  o.scope.ch510 = QStringLiteral("1 202 11 510");
  o.scope.ch610 = QStringLiteral("1 202 11 610");
  size_t rows = 0;
  const Peak peak;
  for (auto _ : state) rows = docreports::acts::receipts(o, false).size();
  state.counters["rows"] = double(rows);
  peak.report(state);
}
BENCHMARK(BM_ReceiptsActOfTheYear)->Unit(benchmark::kSecond)->Iterations(3);

void BM_ExpensesActOfTheYear(benchmark::State& state) {
  const QString dir = folder();
  lay(dir);
  size_t rows = 0;
  const Peak peak;
  for (auto _ : state) rows = docreports::acts::expenses(scope(dir), QString(), false, nullptr).size();
  state.counters["rows"] = double(rows);
  peak.report(state);
}
BENCHMARK(BM_ExpensesActOfTheYear)->Unit(benchmark::kSecond)->Iterations(3);

// The budget department's folder beside: 100,000 financing orders on the expense codes of the
// postings and the payment archive; a plan of revenues for the own revenues.
QString department(const QString& dir) {
  const QString dep = dir + QStringLiteral("/dep");
  const QString bd11 = dep + QStringLiteral("/bd11.dbf");
  if (QFileInfo::exists(bd11) && QFileInfo::exists(dep + QStringLiteral("/pland.dbf"))) return dep + QLatin1Char('/');
  QDir().mkpath(dep + QStringLiteral("/platpor"));
  DbfTable::create(dep + QStringLiteral("/platpor/tplat.dbf"), {DbfField::N("ident", 10)});
  auto t = DbfTable::create(bd11, {DbfField::C("lich", 20), DbfField::C("nrs", 20), DbfField::C("nomb", 3), DbfField::C("rk", 3),
                                   DbfField::C("rasd", 4), DbfField::C("cst", 10), DbfField::C("cstv", 3), DbfField::C("pvid", 5),
                                   DbfField::C("st", 3), DbfField::C("dopkod", 3), DbfField::C("ist", 20), DbfField::C("rasdd", 20),
                                   DbfField::C("dkd", 10), DbfField::D("dv"), DbfField::C("chet", 20), DbfField::C("nbank", 3),
                                   DbfField::N("sum1", 15, 2), DbfField::N("sum2", 15, 2), DbfField::N("sum3", 15, 2),
                                   DbfField::N("sum4", 15, 2), DbfField::N("edizm", 10, 0)});
  std::mt19937 rng(12);
  for (int i = 0; i < 100000; ++i) {
    const int c = int(rng() % 2000);
    DbfRecord r = t->blank();
    r.set("nrs", nrs(int(rng() % kOrgs)));
    r.set("nomb", QStringLiteral("001"));
    r.set("rk", QStringLiteral("%1").arg(801 + c % 20));
    r.set("rasd", QStringLiteral("%1").arg(100 + c % 100, 4, 10, QLatin1Char('0')));
    r.set("cst", QStringLiteral("%1").arg(c, 10, 10, QLatin1Char('0')));
    r.set("cstv", QStringLiteral("244"));
    r.set("st", QStringLiteral("226"));
    r.set("dv", QDate(2024, 1, 1).addDays(int(rng() % 366)));
    r.set("chet", QStringLiteral("03231643706100006600"));
    r.set("nbank", QStringLiteral("001"));
    r.set("sum1", Decimal::fromRaw(int64_t(rng() % 10000000) + 1, 2));
    r.set("edizm", Decimal::fromInt(1));
    t->append(r);
  }
  auto plan = DbfTable::create(dep + QStringLiteral("/pland.dbf"), {DbfField::C("rasd", 20), DbfField::N("sum1", 15, 2),
                                                                   DbfField::N("sum2", 15, 2), DbfField::N("sum3", 15, 2),
                                                                   DbfField::N("sum4", 15, 2), DbfField::C("chet", 20),
                                                                   DbfField::C("nbank", 3)});
  auto names = DbfTable::create(dir + QStringLiteral("/tsp2n.dbf"), refdata::findClassifier(QStringLiteral("tsp2n"))->fields);
  for (int k = 10; k < 100; ++k) {
    DbfRecord r = plan->blank();
    r.set("rasd", QStringLiteral("182101020100110001%1").arg(k));
    r.set("sum1", Decimal::fromInt(1000000, 2));
    plan->append(r);
  }
  DbfRecord n = names->blank();
  n.set("rasd", QStringLiteral("00010102000000000000"));
  n.set("im", QStringLiteral("Налог на доходы физических лиц"));
  names->append(n);
  return dep + QLatin1Char('/');
}

// The act with the budget department of the year (the expense postings against the orders, by
// counterparty, code and date) written into q24 as the click does, and its breakdown by date
// into q45 as the first drill-down does; and the own revenues of the year against the plan.
void BM_BudgetDepartmentActOfTheYear(benchmark::State& state) {
  const QString dir = folder();
  lay(dir);
  docreports::aktbo::Options o;
  o.scope = scope(dir);
  o.vvvput = department(dir);
  size_t rows = 0;
  const Peak peak;
  for (auto _ : state) {
    const docreports::aktbo::Act act = docreports::aktbo::compute(o);
    docreports::aktbo::writeAct(docreports::workTable(o.scope, QStringLiteral("q24")), act, o.transfers, o.scope.folder);
    if (state.range(0)) docreports::aktbo::writeDetail(docreports::workTable(o.scope, QStringLiteral("q45")), act);
    rows = act.lines.size();
  }
  state.counters["rows"] = double(rows);
  peak.report(state);
}
BENCHMARK(BM_BudgetDepartmentActOfTheYear)->Arg(0)->Arg(1)->Unit(benchmark::kSecond)->Iterations(3);

void BM_OwnRevenuesOfTheYear(benchmark::State& state) {
  const QString dir = folder();
  lay(dir);
  const QString dep = department(dir);
  docreports::Scope s = scope(dir);
  s.rdv = QDate(2024, 12, 28);
  std::vector<docreports::sobdoh::Row> rows;
  const Peak peak;
  for (auto _ : state) docreports::sobdoh::compute(s, dep, false, rows);
  state.counters["rows"] = double(rows.size());
  peak.report(state);
}
BENCHMARK(BM_OwnRevenuesOfTheYear)->Unit(benchmark::kSecond)->Iterations(3);

// The floor: the same file scanned once, sums by the expense code's section and target item.
void BM_FloorScanBySection(benchmark::State& state) {
  const QString dir = folder();
  lay(dir);
  size_t rows = 0;
  const Peak peak;
  for (auto _ : state) {
    auto t = DbfTable::open(dir + QStringLiteral("/td01.dbf"), OpenMode::ReadOnly);
    const int rasdr = t->fieldIndex("rasdr"), cst = t->fieldIndex("cst"), sumst = t->fieldIndex("sumst");
    std::map<QString, Decimal> sums;
    t->scan([&](const DbfRecord& r) {
      if (!r.deleted()) {
        const QString k = r.text(rasdr);
        if (!k.trimmed().isEmpty()) sums[k + r.text(cst)] += r.number(sumst);
      }
      return true;
    });
    rows = sums.size();
  }
  state.counters["rows"] = double(rows);
  peak.report(state);
}
BENCHMARK(BM_FloorScanBySection)->Unit(benchmark::kSecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
