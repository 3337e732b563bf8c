// Assignments of a month written into the day's statement (`Bcsave` with "Ассигнования", "За
// месяц"): a `td01` of 1,000,000 postings (the order `td` in its tag file) with the statement's
// 15 rows, the department's archive of 20,000 documents of which 500 are posted in the month,
// plan tables of 200,000 and 100,000 lines, the codes they use brought into the local
// classifiers and the new account pairs into `tsp4`. Beside it, the comparison: one plain pass
// over `td01` for the statement's rows and one over each plan table for the lines of the posted
// documents, summing exact kopecks (what the writer reads, without its order, grouping and
// writes). The data is generated in a temporary folder and removed at the end.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QTemporaryDir>
#include <random>
#include <set>

#include "platform/engine/cursor.h"
#include "refdata/classifiers.h"
#include "statement/assign.h"
#include "statement/paydocs.h"
#include "statement/posting.h"

using namespace orve;
using namespace orve::statement;

namespace {

constexpr uint32_t kPostings = 1000000;
constexpr int kDocuments = 20000, kPosted = 500;
const QDate kDay(2016, 3, 15);
const QString kAccount = QStringLiteral("40204810000000000001");
const QString kBank = QStringLiteral("001");
const QString kMfo = QStringLiteral("017003983");
// Paired by index with kLines: bd01 gets 200,000 lines and bd02 100,000. lay() walks both arrays
// with one index, so they must keep the same order and length.
const char* kPlans[] = {"bd01", "bd02"};
constexpr int kLines[] = {200000, 100000};

// The folder is made on the first call and removed when this static object is destroyed at the
// program's normal exit. Both db() and dept() lie under it, so they stay valid for every benchmark
// of the run.
QTemporaryDir& dir() {
  static QTemporaryDir d;
  return d;
}
QString db() { return dir().path() + QStringLiteral("/db"); }
QString dept() { return dir().path() + QStringLiteral("/dept"); }

// Idents of the documents that get a posting date. lay() fills the set, and the plain passes later
// use it to pick the plan lines, so it is empty until lay() has run.
std::set<int>& posted() {
  static std::set<int> p;
  return p;
}

// Lays all the tables once per process. Each benchmark calls it first, and the later calls return
// at once, so the benchmarks work on the same files.
void lay() {
  static bool done = false;
  if (done) return;
  done = true;
  QDir().mkpath(db());
  QDir().mkpath(dept() + QStringLiteral("/platpor"));
  // The fixed seed gives the same data on every run. All the tables draw from this one generator
  // in turn, so an added or dropped draw changes everything generated after it.
  std::mt19937 rng(105);
  {
    auto t = DbfTable::create(db() + QStringLiteral("/td01.dbf"), td01Fields());
    DbfRecord r = t->blank();
    // Column numbers are looked up once here, as the loop below sets eight fields in each of a
    // million rows.
    const int dv = t->fieldIndex("dv"), chet = t->fieldIndex("chet"), nbank = t->fieldIndex("nbank"),
              nzap = t->fieldIndex("n_zap"), sum = t->fieldIndex("sumst"), zv = t->fieldIndex("z_v"), idtd = t->fieldIndex("idtd");
    for (uint32_t i = 0; i < kPostings; ++i) {
      // Spreads fifteen rows evenly over the file. The step is 1000000 / 15 = 66666, so they fall
      // on i = 7, 66673, 133339 and so on to 933331. The second condition is needed because the
      // division leaves a remainder: i = 999997 also gives 7, but its quotient is 15.
      const bool own = i % (kPostings / 15) == 7 && i / (kPostings / 15) < 15;
      const bool assigned = i % 97 == 0;  // earlier assignments of the account on other days
      r.set(dv, own ? kDay : QDate(2016, 1, 1).addDays(static_cast<int>(rng() % 120)));
      // The other accounts end in 10 to 29, so none of them can equal kAccount, which ends in 01.
      r.set(chet, own || assigned ? kAccount : QStringLiteral("402048100000000000%1").arg(10 + rng() % 20));
      r.set(nbank, kBank);
      // The fifteen rows are numbered 1 to 15 in file order; the rest get a random number from 1
      // to 400.
      r.set(nzap, own ? static_cast<int>(i / (kPostings / 15) + 1) : static_cast<int>(rng() % 400 + 1));
      r.set(sum, Decimal::fromInt(static_cast<int64_t>(rng() % 1000000), 2));
      // Of the fifteen rows the first three, numbered 1 to 3, carry the mark. The field is set to
      // empty otherwise because the record is reused, and the mark would stay in the rows after
      // it.
      r.set(zv, (own && i / (kPostings / 15) < 3) || assigned ? QStringLiteral("А") : QString());
      r.set(idtd, static_cast<int>(rng() % kDocuments) + 1);
      t->append(r);
    }
    t->sync();
  }
  {
    // The table above has gone out of scope by now, which matters because this opening is
    // exclusive. The tag is built once over the finished rows.
    auto c = engine::Cursor::open(db() + QStringLiteral("/td01.dbf"), OpenMode::Exclusive);
    c->tags().create({QString::fromLatin1(kTdTag), QString::fromLatin1(kTdTagKey)});
  }
  while (posted().size() < static_cast<size_t>(kPosted)) posted().insert(static_cast<int>(rng() % kDocuments) + 1);
  {
    auto t = DbfTable::create(dept() + QStringLiteral("/platpor/tplat.dbf"), paydocs::archiveFields());
    for (int i = 1; i <= kDocuments; ++i) {
      // A fresh blank record for each document, unlike the other loops: dpro is set for posted
      // documents only, and a reused record would carry the date on to the unposted ones.
      DbfRecord r = t->blank();
      r.set(QStringLiteral("ident"), i);
      r.set(QStringLiteral("nre"), QString::number(i % 700));
      r.set(QStringLiteral("dre"), QDate(2016, 3, 1));
      r.set(QStringLiteral("chet"), kAccount);
      r.set(QStringLiteral("mfo"), kMfo);
      r.set(QStringLiteral("lich"), QStringLiteral("039010%1").arg(rng() % 500, 5, 10, QLatin1Char('0')));
      // Days 1 to 28 of March 2016, the month of kDay. Unposted documents keep the date blank.
      if (posted().count(i)) r.set(QStringLiteral("dpro"), QDate(2016, 3, 1 + static_cast<int>(rng() % 28)));
      t->append(r);
    }
  }
  const std::vector<DbfField> fields = assign::planFields();
  for (int p = 0; p < 2; ++p) {
    auto t = DbfTable::create(dept() + QLatin1Char('/') + QString::fromLatin1(kPlans[p]) + QStringLiteral(".dbf"), fields);
    DbfRecord n = t->blank();
    for (int k = 0; k < kLines[p]; ++k) {
      // Same range as ident in tplat, so each line belongs to an existing document. With 500 of
      // 20,000 documents posted, about one line in forty counts: some 5,000 in bd01 and 2,500 in
      // bd02.
      n.set(QStringLiteral("scst"), static_cast<int>(rng() % kDocuments) + 1);
      n.set(QStringLiteral("chet"), QStringLiteral("4020181000000000000%1").arg(rng() % 3));
      n.set(QStringLiteral("nbank"), QStringLiteral("002"));
      n.set(QStringLiteral("rk"), QStringLiteral("901"));
      n.set(QStringLiteral("rasd"), QStringLiteral("0104"));
      n.set(QStringLiteral("cst"), QStringLiteral("01000%1").arg(rng() % 200, 5, 10, QLatin1Char('0')));
      n.set(QStringLiteral("cstv"), QString::number(200 + rng() % 50));
      n.set(QStringLiteral("st"), QString::number(210 + rng() % 90));
      n.set(QStringLiteral("pvid"), QStringLiteral("00000"));
      n.set(QStringLiteral("sum1"), Decimal::fromInt(static_cast<int64_t>(rng() % 10000000), 2));
      n.set(QStringLiteral("edizm"), 1);
      t->append(n);
    }
  }
  paydocs::layTable(dept() + QStringLiteral("/platpor/platmem9.dbf"),
                    {DbfField::C("kactchet", 20), DbfField::C("kactbank", 9), DbfField::C("marker", 2), DbfField::N("itog", 1)}, {});
  paydocs::layTable(dept() + QStringLiteral("/bsp9.dbf"), {DbfField::C("ofk_rr", 5), DbfField::C("plan", 20)},
                    {{{QStringLiteral("ofk_rr"), QStringLiteral("1")}, {QStringLiteral("plan"), QString::fromUtf8("Уточненный")}}});
  // The plan lines use accounts ending in 0, 1 and 2. The first is here without a year, the second
  // with 2017, and the third has no row, so the lines meet three different cases.
  paydocs::layTable(dept() + QStringLiteral("/bchet.dbf"),
                    {DbfField::C("chet", 20), DbfField::C("nomb", 3), DbfField::C("god", 4), DbfField::C("p_f", 1)},
                    {{{QStringLiteral("chet"), QStringLiteral("40201810000000000000")}, {QStringLiteral("nomb"), QStringLiteral("002")}},
                     {{QStringLiteral("chet"), QStringLiteral("40201810000000000001")}, {QStringLiteral("nomb"), QStringLiteral("002")},
                      {QStringLiteral("god"), QStringLiteral("2017")}}});
  // These ranges must cover those drawn for the plan lines: cstv 200 to 249, cst 0100000000 to
  // 0100000199, st 210 to 299. Widen both together, or some lines will use codes the department's
  // tables lack.
  std::vector<std::map<QString, Value>> kinds, items, kosgu;
  for (int i = 0; i < 50; ++i) kinds.push_back({{QStringLiteral("cstv"), QString::number(200 + i)}});
  for (int i = 0; i < 200; ++i) items.push_back({{QStringLiteral("cst"), QStringLiteral("01000%1").arg(i, 5, 10, QLatin1Char('0'))}});
  for (int i = 0; i < 90; ++i) kosgu.push_back({{QStringLiteral("st"), QString::number(210 + i)}});
  paydocs::layTable(dept() + QStringLiteral("/tsp14.dbf"), {DbfField::C("st", 3)}, kosgu);
  paydocs::layTable(dept() + QStringLiteral("/tsp13.dbf"), {DbfField::C("cstv", 3)}, kinds);
  paydocs::layTable(dept() + QStringLiteral("/tsp12.dbf"), {DbfField::C("cst", 10)}, items);
  // The local tables start empty, so the codes have to come from the department's side. Each name
  // must be one that findClassifier knows, as its result is used directly.
  for (const char* t : {"tsp14", "tsp13", "tsp12", "bsporg1", "tsp4"})
    paydocs::layTable(db() + QLatin1Char('/') + QString::fromLatin1(t) + QStringLiteral(".dbf"),
                      refdata::findClassifier(QString::fromLatin1(t))->fields, {});
}

void BM_AssignmentsOfTheMonthIntoTheStatement(benchmark::State& state) {
  lay();
  assign::Input in;
  in.departmentReal = dept();
  in.td01Real = db() + QStringLiteral("/td01.dbf");
  in.tsp4Real = db() + QStringLiteral("/tsp4.dbf");
  in.opinfReal = db() + QStringLiteral("/opinf.dbf");
  in.qtplatReal = db() + QStringLiteral("/qtplat.dbf");
  in.localTable = [](const QString& t) { return db() + QLatin1Char('/') + t + QStringLiteral(".dbf"); };
  // Answers yes to every question, so the run needs no user.
  in.ask = [](const QString&, const QString&) { return true; };
  in.pdp = 2;
  in.chosen = {{QStringLiteral("150300000"), QStringLiteral("150600000"), QStringLiteral("a")}};
  in.settings.rdv = kDay;
  in.settings.rchet = kAccount;
  in.settings.rnbank = kBank;
  in.settings.rcmfo = kMfo;
  in.settings.year = 2016;
  assign::Result r;
  // Laying the data stays outside the timing. The iterations share one database, so each starts
  // from what the previous one left in it, and the counters below come from the last one.
  for (auto _ : state) {
    r = assign::run(in);
    // A refused run is reported as an error, so its short time can't pass for a result.
    if (!r.refusal.isEmpty()) state.SkipWithError("refused");
  }
  state.counters["stored"] = r.stored;
  state.counters["added"] = r.added;
  state.counters["documents"] = r.documents;
  state.counters["codes"] = r.codes;
}
BENCHMARK(BM_AssignmentsOfTheMonthIntoTheStatement)->Unit(benchmark::kMillisecond)->Iterations(3);

// The comparison: plain passes over `td01` and over the plan tables, exact kopeck sums.
void BM_PlainPasses(benchmark::State& state) {
  lay();
  auto td = DbfTable::open(db() + QStringLiteral("/td01.dbf"), OpenMode::ReadOnly);
  const int dv = td->fieldIndex("dv"), chet = td->fieldIndex("chet");
  int stored = 0;
  Decimal total;
  for (auto _ : state) {
    // Reset in each iteration, so the counter tells the rows of one pass and not the sum of three.
    stored = 0;
    total = Decimal();
    td->scan([&](const DbfRecord& r) {
      if (!r.deleted() && r.date(dv) == kDay && r.text(chet).trimmed() == kAccount) ++stored;
      return true;
    });
    for (const char* p : kPlans) {
      auto t = DbfTable::open(dept() + QLatin1Char('/') + QString::fromLatin1(p) + QStringLiteral(".dbf"), OpenMode::ReadOnly);
      const int scst = t->fieldIndex("scst"), sum1 = t->fieldIndex("sum1");
      t->scan([&](const DbfRecord& r) {
        if (posted().count(static_cast<int>(r.number(scst).toInt64()))) total += r.number(sum1);
        return true;
      });
    }
  }
  state.counters["stored"] = stored;
  // Nothing else reads the total; this keeps the compiler from dropping the summing that is being
  // timed.
  benchmark::DoNotOptimize(total);
}
BENCHMARK(BM_PlainPasses)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
