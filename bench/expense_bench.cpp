// Expense registers of the treasury written into the day's statement ("Выписки", kind "Р"): a
// `td01` of 1,000,000 postings (the order `td` in its tag file) with the statement's 15 rows, a
// register of 20,000 rows naming its counterparties by tax number among 5,000 organisations
// (some of them with two accounts), and one of 20,000 rows naming them by account; 50 kinds of
// expense with their correspondences, 3,000 expense codes of which a third have entries under
// other sub-kinds (the counts of the same-code choice differ; no list is shown here), the KOSGU
// filter and the codes into the local classifiers, the build stepping its progress window.
// Beside it, the comparison: one plain pass over `td01` for the statement's rows and one over the
// register summing exact kopecks. The data is generated in a temporary folder and removed at the
// end.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QTemporaryDir>
#include <random>

#include "platform/engine/cursor.h"
#include "platform/ui/interaction.h"
#include "refdata/classifiers.h"
#include "statement/paydocs.h"
#include "statement/posting.h"
#include "statement/treasury.h"

using namespace orve;
using namespace orve::statement;

namespace {

constexpr uint32_t kPostings = 1000000;
constexpr int kRows = 20000, kOrgs = 5000, kCodes = 3000, kKinds = 50;
const QDate kDay(2016, 3, 15);
const QString kAccount = QStringLiteral("40204810000000000001");
const QString kBank = QStringLiteral("001");

QTemporaryDir& dir() {
  static QTemporaryDir d;
  return d;
}
QString db() { return dir().path() + QStringLiteral("/db"); }
QString file(const QString& name) { return db() + QLatin1Char('/') + name + QStringLiteral(".dbf"); }

QString kindOf(int i) { return QString::number(200 + i % kKinds); }
QString itemOf(int i) { return QStringLiteral("01000%1").arg(i % (kCodes / kKinds), 5, 10, QLatin1Char('0')); }
QString innOf(int i) { return QStringLiteral("77%1").arg(i % kOrgs, 8, 10, QLatin1Char('0')); }

void layRegister(const QString& path, bool byAccount, std::mt19937& rng) {
  auto t = DbfTable::create(path, {DbfField::C("idp", 6), DbfField::C("ndp", 6), DbfField::D("ddp"), DbfField::C("kod", 35),
                                   DbfField::N("sumpl", 16, 2), DbfField::C("rasd", 1), DbfField::C("inn", 12),
                                   DbfField::C("kpp", 15), DbfField::C("nrs", 20), DbfField::C("k_name", 100)});
  for (int i = 0; i < kRows; ++i) {
    DbfRecord r = t->blank();
    const int code = static_cast<int>(rng() % kCodes);
    r.set(QStringLiteral("idp"), QString::number(i + 1));
    r.set(QStringLiteral("ndp"), QString::number(i + 1));
    r.set(QStringLiteral("ddp"), kDay);
    r.set(QStringLiteral("kod"), QStringLiteral("9010104") + itemOf(code) + kindOf(code) + QString::number(210 + code % 90));
    r.set(QStringLiteral("sumpl"), Decimal::fromInt(static_cast<int64_t>(rng() % 10000000) - (i % 50 == 0 ? 20000000 : 0), 2));
    r.set(QStringLiteral("rasd"), QString::fromUtf8("Р"));
    const int org = static_cast<int>(rng() % kOrgs);
    if (byAccount) {
      r.set(QStringLiteral("nrs"), QStringLiteral("40702810%1").arg(org, 12, 10, QLatin1Char('0')));
      r.set(QStringLiteral("k_name"), QStringLiteral("Организация %1").arg(org));
    } else {
      r.set(QStringLiteral("inn"), innOf(org));
      if (i % 40 == 0) r.set(QStringLiteral("kpp"), QStringLiteral("(-)"));
    }
    t->append(r);
  }
}

void lay() {
  static bool done = false;
  if (done) return;
  done = true;
  QDir().mkpath(db());
  std::mt19937 rng(108);
  {
    auto t = DbfTable::create(file(QStringLiteral("td01")), td01Fields());
    DbfRecord r = t->blank();
    const int dv = t->fieldIndex("dv"), chet = t->fieldIndex("chet"), nbank = t->fieldIndex("nbank"),
              nzap = t->fieldIndex("n_zap"), sum = t->fieldIndex("sumst"), zv = t->fieldIndex("z_v");
    for (uint32_t i = 0; i < kPostings; ++i) {
      const bool own = i % (kPostings / 15) == 7 && i / (kPostings / 15) < 15;
      r.set(dv, own ? kDay : QDate(2016, 1, 1).addDays(static_cast<int>(rng() % 120)));
      r.set(chet, own ? kAccount : QStringLiteral("402048100000000000%1").arg(10 + rng() % 20));
      r.set(nbank, kBank);
      r.set(nzap, own ? static_cast<int>(i / (kPostings / 15) + 1) : static_cast<int>(rng() % 400 + 1));
      r.set(sum, Decimal::fromInt(static_cast<int64_t>(rng() % 1000000), 2));
      r.set(zv, own && i % 2 == 0 ? QString::fromUtf8("П") : QString());
      t->append(r);
    }
    t->sync();
  }
  {
    auto c = engine::Cursor::open(file(QStringLiteral("td01")), OpenMode::Exclusive);
    c->tags().create({QString::fromLatin1(kTdTag), QString::fromLatin1(kTdTagKey)});
  }
  auto fields = [](const char* t) { return refdata::findClassifier(QString::fromLatin1(t))->fields; };
  std::vector<std::map<QString, Value>> corrs, orgs, codes, kosgu;
  for (int k = 0; k < kKinds; ++k) {
    corrs.push_back({{QStringLiteral("nd"), QStringLiteral("140120") + kindOf(k)}, {QStringLiteral("prd"), QStringLiteral("2")},
                     {QStringLiteral("nk"), QStringLiteral("130405000")}, {QStringLiteral("prk"), QStringLiteral("3")}});
    corrs.push_back({{QStringLiteral("nd"), QStringLiteral("130405000")}, {QStringLiteral("prd"), QStringLiteral("3")},
                     {QStringLiteral("nk"), QStringLiteral("130301") + kindOf(k)}, {QStringLiteral("prk"), QStringLiteral("2")}});
  }
  for (int o = 0; o < kOrgs + kOrgs / 10; ++o)
    orgs.push_back({{QStringLiteral("nrs"), QStringLiteral("40702810%1").arg(o, 12, 10, QLatin1Char('0'))},
                    {QStringLiteral("nomb"), QStringLiteral("002")},
                    {QStringLiteral("inn"), innOf(o)},
                    {QStringLiteral("korg"), QStringLiteral("Организация %1").arg(o)}});
  for (int c = 0; c < kCodes; ++c)
    for (int sub = 0; sub < (c % 3 == 0 ? 2 : 1); ++sub)
      codes.push_back({{QStringLiteral("rk"), QStringLiteral("901")}, {QStringLiteral("rasd"), QStringLiteral("0104")},
                       {QStringLiteral("cst"), itemOf(c)}, {QStringLiteral("cstv"), kindOf(c)},
                       {QStringLiteral("pvid"), sub ? QStringLiteral("10200") : QString()},
                       {QStringLiteral("rasdd"), QStringLiteral("80220230024050000150")}});
  for (int s = 0; s < 90; ++s) kosgu.push_back({{QStringLiteral("st"), QString::number(210 + s)}});
  paydocs::layTable(file(QStringLiteral("tsp4")), fields("tsp4"), corrs);
  paydocs::layTable(file(QStringLiteral("bsporg1")), fields("bsporg1"), orgs);
  paydocs::layTable(file(QStringLiteral("borgkod")), fields("borgkod"), codes);
  paydocs::layTable(file(QStringLiteral("tsp14")), fields("tsp14"), kosgu);
  for (const char* t : {"tsp2n", "tsp15", "tsp16", "tsp12", "tsp13", "tsp1n", "bsprk"})
    paydocs::layTable(file(QString::fromLatin1(t)), fields(t), {});
  layRegister(db() + QStringLiteral("/q_inn.dbf"), false, rng);
  layRegister(db() + QStringLiteral("/q_nrs.dbf"), true, rng);
}

void run(benchmark::State& state, const char* reg) {
  lay();
  treasury::Input in;
  in.td01Real = file(QStringLiteral("td01"));
  in.tsp4Real = file(QStringLiteral("tsp4"));
  in.opinfReal = file(QStringLiteral("opinf"));
  in.qVipisReal = db() + QLatin1Char('/') + QString::fromLatin1(reg) + QStringLiteral(".dbf");
  in.kind = QString::fromUtf8("Р");
  in.localTable = [](const QString& t) { return file(t); };
  in.ask = [](const QString&) { return true; };
  in.settings.rdv = kDay;
  in.settings.rchet = kAccount;
  in.settings.rnbank = kBank;
  in.settings.year = 2016;
  treasury::Result r;
  for (auto _ : state) {
    // The build's progress window, answered by script (it is stepped, never cancelled).
    ui::ScriptedInteraction talk;
    ui::ScopedInteraction scope(talk);
    r = treasury::run(in);
    if (!r.refusal.isEmpty()) state.SkipWithError("refused");
  }
  state.counters["stored"] = r.stored;
  state.counters["added"] = r.added;
}
void BM_ExpenseRegisterByTaxNumber(benchmark::State& state) { run(state, "q_inn"); }
void BM_ExpenseRegisterByAccount(benchmark::State& state) { run(state, "q_nrs"); }
BENCHMARK(BM_ExpenseRegisterByTaxNumber)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ExpenseRegisterByAccount)->Unit(benchmark::kMillisecond)->Iterations(3);

// The comparison: a plain pass over `td01` for the statement's rows and one over the register,
// exact kopeck sums.
void BM_PlainPasses(benchmark::State& state) {
  lay();
  int stored = 0;
  Decimal total;
  for (auto _ : state) {
    stored = 0;
    total = Decimal();
    auto td = DbfTable::open(file(QStringLiteral("td01")), OpenMode::ReadOnly);
    const int dv = td->fieldIndex("dv"), chet = td->fieldIndex("chet");
    td->scan([&](const DbfRecord& r) {
      if (!r.deleted() && r.date(dv) == kDay && r.text(chet).trimmed() == kAccount) ++stored;
      return true;
    });
    auto q = DbfTable::open(db() + QStringLiteral("/q_inn.dbf"), OpenMode::ReadOnly);
    const int sum = q->fieldIndex("sumpl");
    q->scan([&](const DbfRecord& r) {
      total += r.number(sum);
      return true;
    });
  }
  state.counters["stored"] = stored;
  benchmark::DoNotOptimize(total);
}
BENCHMARK(BM_PlainPasses)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
