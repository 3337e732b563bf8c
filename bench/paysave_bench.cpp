// The payment orders of a day written into its statement (`Bcsave` with "Платёжные
// документы"): a `td01` of 1,000,000 postings (the order `td` in its tag file) with the
// statement's 15 rows, the department's archive of 100,000 orders with 300,000 lines, 500 orders
// posted for the day, the classifier rows they use brought into the local classifiers. Beside
// it, the comparison: one plain pass over `td01` for the statement's rows and one over the
// lines for the chosen orders, summing in exact kopecks (what the writer reads without its
// order and its map). The data is generated in a temporary folder and removed at the end.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QTemporaryDir>
#include <random>
#include <set>

#include "platform/engine/cursor.h"
#include "refdata/classifiers.h"
#include "statement/paydocs.h"
#include "statement/paysave.h"
#include "statement/posting.h"

using namespace orve;
using namespace orve::statement;

namespace {

constexpr uint32_t kPostings = 1000000;
// `kPosted` must not exceed `kOrders`: `lay` draws distinct numbers from 1 to `kOrders` until it
// has that many, and would never finish otherwise. 500 orders of three lines give 1,500 lines to
// sum.
constexpr int kOrders = 100000, kLinesPerOrder = 3, kPosted = 500;
const QDate kDay(2016, 3, 15);
const QString kAccount = QStringLiteral("40204810000000000001");
const QString kBank = QStringLiteral("001");

// The function-local static creates the folder on first use and keeps it until the process exits,
// when its destructor removes it with everything inside. Both benchmarks therefore work on the
// same files.
QTemporaryDir& dir() {
  static QTemporaryDir d;
  return d;
}
QString db() { return dir().path() + QStringLiteral("/db"); }
QString dept() { return dir().path() + QStringLiteral("/dept"); }

std::vector<DbfField> tplatFields() {
  return {DbfField::N("ident", 10), DbfField::N("ident_sv", 10), DbfField::C("ndp", 10), DbfField::D("ddp"),
          DbfField::C("nre", 10), DbfField::D("dre"), DbfField::D("dpro"), DbfField::C("lichp", 20),
          DbfField::C("lich", 20), DbfField::C("blich", 9), DbfField::N("sumpl", 15, 2), DbfField::C("marker", 2),
          DbfField::C("nd", 10), DbfField::D("dv")};
}
std::vector<DbfField> linesFields() {
  return {DbfField::N("scst", 10), DbfField::C("marker", 2), DbfField::C("vo", 2), DbfField::C("rk", 3),
          DbfField::C("rasd", 4), DbfField::C("cst", 10), DbfField::C("cstv", 3), DbfField::C("st", 3),
          DbfField::C("pvid", 5), DbfField::C("dopkod", 3), DbfField::C("ist", 25), DbfField::C("rasdd", 20),
          DbfField::C("dkd", 20), DbfField::N("sum1", 15, 2), DbfField::N("sum2", 15, 2), DbfField::N("sum3", 15, 2),
          DbfField::N("sum4", 15, 2), DbfField::N("edizm", 5), DbfField::C("lich", 20), DbfField::C("blich", 9),
          DbfField::C("nrs", 20), DbfField::C("nomb", 9), DbfField::C("nrspol", 20), DbfField::C("bpol", 9),
          DbfField::C("ndp", 10), DbfField::D("ddp"), DbfField::C("nre", 10), DbfField::D("dre"), DbfField::D("dv")};
}

// The `ident` values of the orders posted on `kDay`, in ascending order. Empty until `lay` has
// run, so read it only after that call.
std::vector<uint32_t>& chosen() {
  static std::vector<uint32_t> c;
  return c;
}

// Lays the data once per process, outside the timed loops. The guard also keeps `chosen` from
// receiving the same orders twice when the second benchmark calls in.
void lay() {
  static bool done = false;
  if (done) return;
  done = true;
  QDir().mkpath(db());
  QDir().mkpath(dept() + QStringLiteral("/platpor"));
  // A fixed seed makes the data the same in every run, so timings can be compared. Adding or
  // moving a draw changes every value drawn after it.
  std::mt19937 rng(23);
  {
    // The block limits the life of `t`, so this handle is gone before the same file is opened
    // exclusively below.
    auto t = DbfTable::create(db() + QStringLiteral("/td01.dbf"), td01Fields());
    // One record is reused for all the postings, so each field used must be set on every pass.
    // That is why `z_v` gets an empty text on ordinary rows: a mark set on an earlier row would
    // otherwise carry over.
    DbfRecord r = t->blank();
    const int dv = t->fieldIndex("dv"), chet = t->fieldIndex("chet"), nbank = t->fieldIndex("nbank"),
              nzap = t->fieldIndex("n_zap"), sum = t->fieldIndex("sumst"), zv = t->fieldIndex("z_v");
    for (uint32_t i = 0; i < kPostings; ++i) {
      // The step is 1,000,000 / 15 = 66,666, so the statement's rows fall at 7, 66,673 and so on
      // up to 933,331, spread through the file. The second condition is needed because the
      // division leaves a remainder: row 999,997 also gives 7 modulo the step, but its quotient is
      // 15 and it would be a sixteenth row.
      const bool own = i % (kPostings / 15) == 7 && i / (kPostings / 15) < 15;
      // The other dates run from 1 January to 29 April 2016 and so include `kDay`. Some 8,300
      // foreign postings share the statement's date, and only the account tells them apart.
      r.set(dv, own ? kDay : QDate(2016, 1, 1).addDays(static_cast<int>(rng() % 120)));
      // The foreign accounts end in 10 to 29, never in the 01 of `kAccount`, so no random row can
      // join the statement.
      r.set(chet, own ? kAccount : QStringLiteral("402048100000000000%1").arg(10 + rng() % 20));
      r.set(nbank, kBank);
      r.set(nzap, own ? static_cast<int>(i / (kPostings / 15) + 1) : static_cast<int>(rng() % 400 + 1));
      r.set(sum, Decimal::fromInt(static_cast<int64_t>(rng() % 1000000), 2));
      r.set(zv, own && i / (kPostings / 15) < 3 ? QStringLiteral("П") : QString());
      t->append(r);
    }
    t->sync();
  }
  {
    // The tag is built in one go over the finished rows, after the bulk append.
    auto c = engine::Cursor::open(db() + QStringLiteral("/td01.dbf"), OpenMode::Exclusive);
    c->tags().create({QString::fromLatin1(kTdTag), QString::fromLatin1(kTdTagKey)});
  }
  // The set drops repeated draws, so the loop runs until there are 500 different orders, however
  // many draws that takes.
  std::set<int> posted;
  while (posted.size() < static_cast<size_t>(kPosted)) posted.insert(static_cast<int>(rng() % kOrders) + 1);
  {
    // Orders and their lines are written side by side: a line's `scst` holds the `ident` of its
    // order.
    auto t = DbfTable::create(dept() + QStringLiteral("/platpor/tplat.dbf"), tplatFields());
    auto l = DbfTable::create(dept() + QStringLiteral("/bd11.dbf"), linesFields());
    for (int i = 1; i <= kOrders; ++i) {
      DbfRecord r = t->blank();
      r.set(QStringLiteral("ident"), i);
      r.set(QStringLiteral("ndp"), QString::number(i));
      r.set(QStringLiteral("ddp"), kDay.addDays(-1));
      r.set(QStringLiteral("marker"), QStringLiteral("PP"));
      r.set(QStringLiteral("lich"), QStringLiteral("039010%1").arg(rng() % 500, 5, 10, QLatin1Char('0')));
      // Only the chosen orders get a posting date. The record is made afresh for each order, so
      // `dpro` stays blank on the rest.
      if (posted.count(i)) {
        r.set(QStringLiteral("dpro"), kDay);
        chosen().push_back(static_cast<uint32_t>(i));
      }
      t->append(r);
      // The codes are drawn from the same ranges as the classifiers laid below: 200 values of
      // `cst`, 50 of `cstv` from 200 to 249, and 3,000 of `nrs`. Widen a range here and its
      // classifier must grow too, or lines will name codes that have no row.
      for (int k = 0; k < kLinesPerOrder; ++k) {
        DbfRecord n = l->blank();
        n.set(QStringLiteral("scst"), i);
        n.set(QStringLiteral("marker"), QStringLiteral("PP"));
        n.set(QStringLiteral("vo"), QStringLiteral("01"));
        n.set(QStringLiteral("rk"), QStringLiteral("901"));
        n.set(QStringLiteral("rasd"), QStringLiteral("0104"));
        n.set(QStringLiteral("cst"), QStringLiteral("01000%1").arg(rng() % 200, 5, 10, QLatin1Char('0')));
        n.set(QStringLiteral("cstv"), QString::number(200 + rng() % 50));
        n.set(QStringLiteral("st"), QString::number(210 + rng() % 90));
        n.set(QStringLiteral("pvid"), QStringLiteral("00000"));
        n.set(QStringLiteral("sum1"), Decimal::fromInt(static_cast<int64_t>(rng() % 10000000), 2));
        n.set(QStringLiteral("edizm"), 1);
        n.set(QStringLiteral("nrs"), QStringLiteral("407028100000000%1").arg(rng() % 3000, 5, 10, QLatin1Char('0')));
        n.set(QStringLiteral("nomb"), QStringLiteral("002"));
        l->append(n);
      }
    }
  }
  paydocs::layTable(dept() + QStringLiteral("/platpor/platmem9.dbf"),
                    {DbfField::C("kactchet", 20), DbfField::C("kactbank", 9), DbfField::C("marker", 2), DbfField::N("itog", 1)}, {});
  // Rows of the department's classifiers, built with the same number formats as the order lines.
  // Line code 7, for example, is 0100000007 in both places; a different padding would break the
  // match.
  std::vector<std::map<QString, Value>> kinds, items, orgs;
  for (int i = 0; i < 50; ++i) kinds.push_back({{QStringLiteral("cstv"), QString::number(200 + i)}, {QStringLiteral("im"), QStringLiteral("вид")}});
  for (int i = 0; i < 200; ++i)
    items.push_back({{QStringLiteral("cst"), QStringLiteral("01000%1").arg(i, 5, 10, QLatin1Char('0'))}, {QStringLiteral("im"), QStringLiteral("статья")}});
  for (int i = 0; i < 3000; ++i)
    orgs.push_back({{QStringLiteral("nrs"), QStringLiteral("407028100000000%1").arg(i, 5, 10, QLatin1Char('0'))},
                    {QStringLiteral("nomb"), QStringLiteral("002")}, {QStringLiteral("korg"), QStringLiteral("Получатель")}});
  paydocs::layTable(dept() + QStringLiteral("/tsp14.dbf"), {DbfField::C("st", 3)}, {});
  paydocs::layTable(dept() + QStringLiteral("/tsp13.dbf"), {DbfField::C("cstv", 3), DbfField::C("im", 60)}, kinds);
  paydocs::layTable(dept() + QStringLiteral("/tsp12.dbf"), {DbfField::C("cst", 10), DbfField::C("im", 60)}, items);
  paydocs::layTable(dept() + QStringLiteral("/Bsporg1.dbf"), {DbfField::C("nrs", 20), DbfField::C("nomb", 3), DbfField::C("korg", 40)}, orgs);
  // The local classifiers start empty, with the fields `findClassifier` gives, so the first run
  // has rows to bring in. The lookup result is dereferenced at once, so each name listed must be
  // one it knows.
  for (const char* t : {"tsp13", "tsp12", "bsporg1", "borgkod"})
    paydocs::layTable(db() + QLatin1Char('/') + QString::fromLatin1(t) + QStringLiteral(".dbf"),
                      refdata::findClassifier(QString::fromLatin1(t))->fields, {});
  // The single row carries `vo` 01, the same value as every order line above.
  paydocs::layTable(db() + QStringLiteral("/tsp4.dbf"),
                    {DbfField::C("nd", 9), DbfField::C("prd", 1), DbfField::C("nk", 9), DbfField::C("prk", 1), DbfField::C("vo", 11)},
                    {{{QStringLiteral("nd"), QStringLiteral("140120221")}, {QStringLiteral("prd"), QStringLiteral("2")},
                      {QStringLiteral("nk"), QStringLiteral("130405000")}, {QStringLiteral("prk"), QStringLiteral("3")},
                      {QStringLiteral("vo"), QStringLiteral("01")}}});
}

// The files are not laid again between iterations: the second and third runs start from what the
// first one left, local classifiers included.
void BM_PaymentOrdersIntoTheStatement(benchmark::State& state) {
  lay();
  paysave::Input in;
  in.departmentReal = dept();
  in.td01Real = db() + QStringLiteral("/td01.dbf");
  in.tsp4Real = db() + QStringLiteral("/tsp4.dbf");
  in.opinfReal = db() + QStringLiteral("/opinf.dbf");
  in.localTable = [](const QString& t) { return db() + QLatin1Char('/') + t + QStringLiteral(".dbf"); };
  in.chosen = chosen();
  in.settings.rdv = kDay;
  in.settings.rchet = kAccount;
  in.settings.rnbank = kBank;
  in.settings.addOnly = false;
  paysave::Result r;
  for (auto _ : state) {
    r = paysave::run(in);
    // Without this check a refused run would be reported as an ordinary timing.
    if (!r.refusal.isEmpty()) state.SkipWithError("refused");
  }
  // `r` is overwritten by each run, so the counters describe the last iteration, not a sum or an
  // average.
  state.counters["stored"] = r.stored;
  state.counters["added"] = r.added;
  state.counters["classifier_rows"] = r.classifiers.appended + r.classifiers.replaced + r.classifiers.recalled;
}
BENCHMARK(BM_PaymentOrdersIntoTheStatement)->Unit(benchmark::kMillisecond)->Iterations(3);

// The comparison: plain passes over `td01` and over the lines, exact kopeck sums.
void BM_PlainPasses(benchmark::State& state) {
  lay();
  auto td = DbfTable::open(db() + QStringLiteral("/td01.dbf"), OpenMode::ReadOnly);
  auto lines = DbfTable::open(dept() + QStringLiteral("/bd11.dbf"), OpenMode::ReadOnly);
  // Copied after `lay`, which fills `chosen`. The set makes each of the 300,000 lookups a matter
  // of about nine comparisons instead of up to 500.
  const std::set<uint32_t> wanted(chosen().begin(), chosen().end());
  const int dv = td->fieldIndex("dv"), chet = td->fieldIndex("chet"), scst = lines->fieldIndex("scst"),
            sum1 = lines->fieldIndex("sum1");
  // Both results are reset at the start of each iteration, so they stand for one pass and not for
  // three added together.
  int stored = 0;
  Decimal total;
  for (auto _ : state) {
    stored = 0;
    total = Decimal();
    td->scan([&](const DbfRecord& r) {
      // The date is tested first, so the account text is taken and trimmed only for the few rows
      // of that day. The bank needs no test, as `lay` gives every posting the same one. Freshly
      // laid data gives 15.
      if (!r.deleted() && r.date(dv) == kDay && r.text(chet).trimmed() == kAccount) ++stored;
      return true;
    });
    lines->scan([&](const DbfRecord& r) {
      if (wanted.count(static_cast<uint32_t>(r.number(scst).toInt64()))) total += r.number(sum1);
      return true;
    });
  }
  state.counters["stored"] = stored;
  // Keeps the compiler from dropping the summing as unused work.
  benchmark::DoNotOptimize(total);
}
BENCHMARK(BM_PlainPasses)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
