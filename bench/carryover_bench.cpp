// The carry-over of a database whose `td01` holds 1,000,000 postings (the full posting record)
// into a new structure whose `td01` has one more field and a tag on `nd`: the container step
// carries the rows by field name in one transaction and brings the tag up to date. The
// comparison is the plain copy of the same file with its memo file (`copyTable`), which moves
// the bytes without looking at a field. The write-back of the correction is timed on the same
// database: `zapbas` copies the folder over another in its checked swap (each file copied beside
// its place and read back, then renamed in), beside a plain copy of the files.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "benchdir.h"
#include "maintenance/service/carryover.h"
#include "maintenance/versions/pstruc.h"
#include "platform/core/paths.h"
#include "platform/dbf/dbf.h"
#include "platform/engine/container.h"
#include "platform/ui/interaction.h"
#include "platform/ui/textpage.h"
#include "shell/state.h"
#include "statement/posting.h"

using namespace orve;

namespace {

constexpr uint32_t kPostings = 1000000;

QString root() { return bench::folder(QStringLiteral("carryover")); }
QString db() { return root() + QStringLiteral("/F2024"); }
QString account(uint32_t n) { return QStringLiteral("1%1").arg(n % 3000, 9, 10, QLatin1Char('0')); }

std::vector<DbfField> newFields() {
  std::vector<DbfField> f = statement::td01Fields();
  f.push_back(DbfField::C("novoe", 10));
  return f;
}

// The old database, laid once.
void lay() {
  const QString td01 = db() + QStringLiteral("/td01.dbf");
  if (QFileInfo::exists(td01) && DbfTable::open(td01, OpenMode::ReadOnly)->recordCount() == kPostings) return;
  QDir(db()).removeRecursively();
  QDir().mkpath(db());
  auto c = engine::Container::create(db() + QStringLiteral("/budget.dbc"));
  c->createTable(QStringLiteral("td01"), statement::td01Fields());
  c.reset();
  auto t = DbfTable::open(td01, OpenMode::Exclusive);
  std::vector<DbfRecord> batch;
  for (uint32_t i = 0; i < kPostings; ++i) {
    DbfRecord r = t->blank();
    r.set(QStringLiteral("n_zap"), Value(Decimal::fromInt(i % 100000)));
    r.set(QStringLiteral("nd"), account(i));
    r.set(QStringLiteral("nk"), account(i * 7));
    r.set(QStringLiteral("sumst"), Value(Decimal::fromInt(i % 5000) + Decimal::fromInt(25, 2)));
    r.set(QStringLiteral("dv"), QDate(2024, 1 + static_cast<int>(i % 12), 1 + static_cast<int>(i % 28)));
    batch.push_back(r);
    if (batch.size() == 10000) {
      t->append(batch);
      batch.clear();
    }
  }
  t->append(batch);
}

// A fresh structure folder: the new container with an empty td01 tagged on nd.
void fresh() {
  const QString s = db() + QStringLiteral("/N0000");
  QDir(s).removeRecursively();
  QDir().mkpath(s);
  auto c = engine::Container::create(s + QStringLiteral("/budget.dbc"));
  c->createTable(QStringLiteral("td01"), newFields());
  c->addTag(QStringLiteral("td01"), {QStringLiteral("nd"), QStringLiteral("nd")});
}

void BM_CarryContainer(benchmark::State& state) {
  lay();
  paths::setInstallRoot(root());
  shell::basebdg = QStringLiteral("C:\\F2024\\budget.dbc");
  ui::ScriptedInteraction talk;
  ui::ScopedInteraction scope(talk);
  const service::CarryFolders f{QStringLiteral("C:\\F2024\\"), QStringLiteral("C:\\F2024\\N0000\\"), QStringLiteral("N0000"), 2024,
                                QStringLiteral("LOMVARSX")};
  bool ok = true;
  for (auto _ : state) {
    state.PauseTiming();
    fresh();
    ui::textPage().clear();
    state.ResumeTiming();
    QStringList carried;
    ok = service::carryContainerTables(f, carried) && ok;
  }
  if (!ok) state.SkipWithError("the carry failed");
  state.counters["rows"] = DbfTable::open(db() + QStringLiteral("/N0000/td01.dbf"), OpenMode::ReadOnly)->recordCount();
}

void BM_PlainCopy(benchmark::State& state) {
  lay();
  for (auto _ : state) copyTable(db() + QStringLiteral("/td01.dbf"), db() + QStringLiteral("/copy.dbf"));
  QFile::remove(db() + QStringLiteral("/copy.dbf"));
  QFile::remove(db() + QStringLiteral("/copy.fpt"));
}

void BM_WriteBack(benchmark::State& state) {
  lay();
  paths::setInstallRoot(root());
  ui::ScriptedInteraction talk;
  ui::ScopedInteraction scope(talk);
  QDir(db() + QStringLiteral("/N0000")).removeRecursively();
  bool ok = true;
  for (auto _ : state) ok = versions::zapbas(QStringLiteral("C:\\F2024\\"), QStringLiteral("C:\\TARGET\\")) && ok;
  if (!ok) state.SkipWithError("the copy failed");
  QDir(root() + QStringLiteral("/TARGET")).removeRecursively();
}

void BM_PlainFolderCopy(benchmark::State& state) {
  lay();
  QDir(db() + QStringLiteral("/N0000")).removeRecursively();
  const QString to = root() + QStringLiteral("/PLAIN");
  for (auto _ : state) {
    QDir(to).removeRecursively();
    QDir().mkpath(to);
    for (const QString& f : QDir(db()).entryList(QDir::Files)) QFile::copy(db() + QLatin1Char('/') + f, to + QLatin1Char('/') + f);
  }
  QDir(to).removeRecursively();
}

BENCHMARK(BM_CarryContainer)->Unit(benchmark::kSecond)->Iterations(2);
BENCHMARK(BM_PlainCopy)->Unit(benchmark::kSecond)->Iterations(2);
BENCHMARK(BM_WriteBack)->Unit(benchmark::kSecond)->Iterations(2);
BENCHMARK(BM_PlainFolderCopy)->Unit(benchmark::kSecond)->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
