// The table check over a database whose `td01` holds 1,000,000 postings (only the fields the
// check reads, at their widths in `td01`): a tenth without their operation kinds, a tenth with a
// 40-character classification on the debit side, 2,000 correspondences and 1,000 revenue codes.
// The code is a service code of neither list, so no table is packed; the archive of the day is
// laid beforehand, so none is written. Timed: the whole run from the free-tree test to the
// container check, the two rewrites of `td01` each one transaction. The comparison is one plain
// scan of the same file reading the fields the check looks at.
#include <benchmark/benchmark.h>

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "benchdir.h"
#include "maintenance/backup/archiving.h"
#include "maintenance/service/reorgd.h"
#include "platform/core/paths.h"
#include "platform/dbf/dbf.h"
#include "platform/engine/container.h"
#include "platform/ui/interaction.h"
#include "shell/state.h"
#include "statement/posting.h"

using namespace orve;

namespace {

// Two benchmarks share one database folder under the bench directory. It is laid once and kept
// between runs, with `td01.first` as the untouched master of the postings. The check changes
// `td01`, so each of its iterations gets a new copy of the master and a new scripted answer while
// the timer is paused. The plain scan reads the master itself and needs no working state. The row
// formulas, the lengths of the codes and the counters at the end depend on one another, so they
// change together.
constexpr uint32_t kPostings = 1000000;
constexpr int kAccounts = 2000;
constexpr int kCodes = 1000;
const QDate kToday(2024, 3, 15);
const QString kHead = QStringLiteral("000 1101 0000000000 4444444444444");  // 33 characters

QString root() { return bench::folder(QStringLiteral("reorgd")); }
QString db() { return root() + QStringLiteral("/F2024"); }
// Ten characters, the width of `nd` and `nk` in `tsp4`: 7 gives 1000000007.
QString account(int n) { return QStringLiteral("1%1").arg(n, 9, 10, QLatin1Char('0')); }
// Fifteen fixed digits and five of the number fill the 20 characters of `rasd`: 7 gives
// 18210102010011000007.
QString revenue(int n) { return QStringLiteral("182101020100110%1").arg(n, 5, 10, QLatin1Char('0')); }

std::vector<DbfField> postingFields() {
  const QStringList used{"n_zap", "nd", "prd", "nk", "prk", "rasdd", "dkd", "rasdd1", "dkd1",
                         "rasddr", "dkdr", "rasddr1", "dkdr1", "imbank"};
  std::vector<DbfField> out;
  // The fields keep the order and widths of `td01Fields()`, not the order of the list above; a
  // listed name absent there is dropped silently.
  for (const DbfField& f : statement::td01Fields())
    if (used.contains(f.name, Qt::CaseInsensitive)) out.push_back(f);
  return out;
}

// The database, laid once; `td01.first` keeps the postings as laid, copied over `td01` per run.
void lay() {
  const QString first = db() + QStringLiteral("/td01.first");
  // The master is written last, so a full count means the rest was laid too, and an interrupted
  // laying is started again from nothing. A change to the generated values that keeps the row
  // count does not renew an existing folder.
  if (QFileInfo::exists(first) && DbfTable::open(first, OpenMode::ReadOnly)->recordCount() == kPostings) return;
  QDir(db()).removeRecursively();
  // The empty name makes the database folder itself, which must exist before the container is
  // created in it.
  for (const char* sub : {"", "/ispol", "/nvers", "/platpor", "/Copy", "/station"})
    QDir().mkpath(db() + QString::fromLatin1(sub));
  auto c = engine::Container::create(db() + QStringLiteral("/budget.dbc"));
  c->createTable(QStringLiteral("td01"), postingFields());
  c->createTable(QStringLiteral("tsp4"), {DbfField::C("nd", 10), DbfField::C("prd", 1), DbfField::C("nk", 10), DbfField::C("prk", 1)});
  c->createTable(QStringLiteral("tsp2n"), {DbfField::C("rasd", 20), DbfField::C("dkd", 50)});
  c->createTable(QStringLiteral("borgkod"), {DbfField::C("rasdd", 20), DbfField::C("dkd", 50)});
  c->createTable(QStringLiteral("tsp17"), {DbfField::C("dkd", 50)});
  {
    auto t = DbfTable::open(c->tablePath(QStringLiteral("tsp4")), OpenMode::Exclusive);
    for (int i = 0; i < kAccounts; ++i) {
      DbfRecord r = t->blank();
      r.set(QStringLiteral("nd"), account(i));
      r.set(QStringLiteral("prd"), QStringLiteral("1"));
      r.set(QStringLiteral("nk"), account(i));
      r.set(QStringLiteral("prk"), QStringLiteral("2"));
      t->append(r);
    }
    auto s = DbfTable::open(c->tablePath(QStringLiteral("tsp2n")), OpenMode::Exclusive);
    for (int i = 0; i < kCodes; ++i) {
      DbfRecord r = s->blank();
      r.set(QStringLiteral("rasd"), revenue(i));
      // 33 + 12 = 45 characters, the full length that the check's `full_dkd` counter looks for.
      r.set(QStringLiteral("dkd"), kHead + QStringLiteral("555555555555"));
      s->append(r);
    }
  }
  DbfTable::create(db() + QStringLiteral("/ispol/ved00.dbf"), {DbfField::C("ved", 3), DbfField::C("bk", 30), DbfField::C("dkd", 50)});
  // An empty file is enough here; 0315 is the month and day of `kToday`, so the two change
  // together.
  QFile(db() + QStringLiteral("/Copy/fp0315.zip")).open(QIODevice::WriteOnly);
  auto t = DbfTable::create(first, postingFields());
  for (uint32_t i = 0; i < kPostings; ++i) {
    DbfRecord r = t->blank();
    r.set(QStringLiteral("n_zap"), Value(Decimal::fromInt(i % 100000)));
    r.set(QStringLiteral("nd"), account(static_cast<int>(i % kAccounts)));
    // 7 shares no factor with 2,000, so the credit side also runs through all the accounts:
    // posting 1 pairs account 1 with account 7.
    r.set(QStringLiteral("nk"), account(static_cast<int>((i * 7) % kAccounts)));
    // Postings 3, 13, 23 and so on lack both kinds, 100,000 in all.
    r.set(QStringLiteral("prd"), i % 10 == 3 ? QString() : QStringLiteral("1"));
    r.set(QStringLiteral("prk"), i % 10 == 3 ? QString() : QStringLiteral("2"));
    r.set(QStringLiteral("rasdd"), revenue(static_cast<int>(i % kCodes)));
    // Postings 7, 17, 27 and so on get 33 + 7 = 40 characters, another 100,000. They never
    // coincide with those lacking kinds, so 200,000 postings differ from the full form.
    r.set(QStringLiteral("dkd"), i % 10 == 7 ? kHead + QStringLiteral("0000000") : kHead + QStringLiteral("555555555555"));
    r.set(QStringLiteral("imbank"), i % 100 == 0 ? QStringLiteral("scratch") : QString());
    t->append(r);
  }
}

void fresh() {
  auto c = engine::Container::open(db() + QStringLiteral("/budget.dbc"));
  const QString td01 = c->tablePath(QStringLiteral("td01"));
  // The container is closed before its table's files are replaced.
  c.reset();
  // `QFile::copy` does not overwrite, so the old table must go first; its companion files belong
  // to the previous run's rows and go with it.
  for (const char* ext : {".dbf", ".otx", ".olg"}) QFile::remove(db() + QStringLiteral("/td01") + QString::fromLatin1(ext));
  QFile::copy(db() + QStringLiteral("/td01.first"), td01);
  auto t = DbfTable::open(td01, OpenMode::Exclusive);
  // The master was created outside the container, so its copy has to be given the link to
  // `budget.dbc`.
  t->setBacklink(QStringLiteral("budget.dbc"));
}

void start() {
  paths::setInstallRoot(root());
  shell::puth = QStringLiteral("C:\\F2024\\");
  shell::basebdg = QStringLiteral("C:\\F2024\\budget.dbc");
  // Copied from `basebdg`, so it must follow that assignment.
  shell::grptbc = shell::basebdg.get();
  shell::dfoxus = QStringLiteral("C:\\F2024\\station\\");
  shell::grgod = QStringLiteral("2024");
  shell::grparol = QStringLiteral("ABCDEFS");
  // An empty pointer leaves the archiving without a progress window.
  backup::hooks().progressWindow = [] { return std::unique_ptr<zip::ZipProgressView>(); };
}

void BM_TableCheck(benchmark::State& state) {
  lay();
  start();
  ui::ScriptedInteraction talk;
  ui::ScopedInteraction scope(talk);
  bool done = true;
  for (auto _ : state) {
    state.PauseTiming();
    fresh();
    talk.answer(ui::Answer::Yes);
    state.ResumeTiming();
    // The call stands left of `&&`, so the check runs in every iteration even after a failure, and
    // one failure keeps `done` false.
    done = service::reorgd(kToday) == service::ReorgResult::Done && done;
  }
  if (!done) state.SkipWithError("the check did not end");
  int kinds = 0, full = 0;
  // Reads what the last iteration left, outside the timing. As laid, both counters would be
  // 900,000; anything above that is the check's work.
  auto t = DbfTable::open(db() + QStringLiteral("/td01.dbf"), OpenMode::ReadOnly);
  const int prd = t->fieldIndex(QStringLiteral("prd")), dkd = t->fieldIndex(QStringLiteral("dkd"));
  t->scan([&](const DbfRecord& r) {
    kinds += !r.text(prd).trimmed().isEmpty();
    full += r.text(dkd).trimmed().size() == 45;
    return true;
  });
  state.counters["with_kinds"] = kinds;
  state.counters["full_dkd"] = full;
}

void BM_PlainScan(benchmark::State& state) {
  lay();
  int empty = 0;
  for (auto _ : state) {
    // Opening and the field lookup are inside the timed loop, so they count towards the floor.
    auto t = DbfTable::open(db() + QStringLiteral("/td01.first"), OpenMode::ReadOnly);
    const int prd = t->fieldIndex(QStringLiteral("prd")), prk = t->fieldIndex(QStringLiteral("prk")),
              dkd = t->fieldIndex(QStringLiteral("dkd")), dkd1 = t->fieldIndex(QStringLiteral("dkd1")),
              dkdr = t->fieldIndex(QStringLiteral("dkdr")), dkdr1 = t->fieldIndex(QStringLiteral("dkdr1"));
    empty = 0;
    t->scan([&](const DbfRecord& r) {
      // A posting counts once however many conditions hold, and the first that holds ends the
      // tests for that row. The master gives 200,000.
      empty += r.text(prd).trimmed().isEmpty() || r.text(prk).trimmed().isEmpty() ||
               r.text(dkd).trimmed().size() == 40 || r.text(dkd1).trimmed().size() == 40 ||
               r.text(dkdr).trimmed().size() == 40 || r.text(dkdr1).trimmed().size() == 40;
      return true;
    });
  }
  state.counters["to_change"] = empty;
}

// The iteration count is fixed, so the library does not pick its own number of these long runs.
BENCHMARK(BM_TableCheck)->Unit(benchmark::kSecond)->Iterations(2);
BENCHMARK(BM_PlainScan)->Unit(benchmark::kSecond)->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
