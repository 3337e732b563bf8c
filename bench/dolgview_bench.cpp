// The full view of a stored book and the carry-over over large month files of the debt book:
// 200,000 rows each (50 report dates, two budget parts, five sections, 400 rows a book), April
// and May. The view selects one book of 400 rows and stores it back (the file copied in before
// each run, outside the timing); the carry-over copies April's section 1.1 (40,000 rows of every
// date and part) into May in place of May's section. Beside them, the comparison: one plain pass
// over the same file reading the key fields of every row. The folder is left in
// ORVE_BENCH_DIR/dolgview and reused by later runs.
#include <benchmark/benchmark.h>

#include <QFile>
#include <QFileInfo>

#include "benchdir.h"
#include "debtbook/dolg.h"
#include "debtbook/dolgview.h"
#include "platform/dbf/dbf.h"

using namespace orve;
using namespace orve::debtbook;

namespace {

constexpr uint32_t kRows = 200000;
const char* const kSections[][2] = {{"1", "1"}, {"1", "2"}, {"2", " "}, {"3", " "}, {"4", " "}};

QString dir() { return bench::folder(QStringLiteral("dolgview")); }
QString file(const char* name) { return dir() + QLatin1Char('/') + QLatin1String(name); }

void layMonth(const QString& path, int month) {
  if (QFileInfo::exists(path) && DbfTable::open(path, OpenMode::ReadOnly)->recordCount() == kRows) return;
  QFile::remove(path);
  std::vector<BookRow> rows;
  rows.reserve(kRows);
  for (uint32_t i = 0; i < kRows; ++i) {
    BookRow r;
    const uint32_t book = i / 400;
    r.dat = QDate(2016, month, 1).addDays(int(book / 10 % 50) % 28);
    r.fil = QString::number(book % 2 + 1);
    r.rasd = QString::fromLatin1(kSections[book / 2 % 5][0]);
    r.podrasd = QString::fromLatin1(kSections[book / 2 % 5][1]);
    r.nono = QString::number(i % 400 + 1).rightJustified(5, u' ');
    r.korgp = QStringLiteral("Банк %1").arg(i % 97);
    r.krn = QStringLiteral("%1").arg(i % 30, 4, 10, QLatin1Char('0'));
    r.ndog = QStringLiteral("КР-%1").arg(i);
    r.ddog = QStringLiteral("15/03/2009");
    r.dv = QStringLiteral("15/03/2009");
    r.dgash = QStringLiteral("01.12.11");
    r.procst = QStringLiteral("12,5");
    r.edizm = 1;
    r.sumdog = Decimal::fromInt(1000000 + int(i));
    r.ostkr = Decimal::fromInt(500000 + int(i % 1000));
    r.prix = Decimal::fromInt(int(i % 777));
    r.zadol = r.ostkr + r.prix;
    rows.push_back(std::move(r));
  }
  writeWorkTable(path, rows, bookFields());
}

void lay() {
  layMonth(file("april.dbf"), 4);
  layMonth(file("may.dbf"), 5);
}

void copyIn(const QString& from, const QString& to) {
  QFile::remove(to);
  QFile::copy(from, to);
}

const QDate kDate(2016, 5, 1);

void BM_FullViewSelect(benchmark::State& state) {
  lay();
  auto t = DbfTable::open(file("may.dbf"), OpenMode::Shared);
  const BookKey key{kDate, 1, QStringLiteral("1"), QStringLiteral("1")};
  size_t n = 0;
  for (auto _ : state) n = storedBook(*t, key, false, 1000, false).size();
  state.counters["rows"] = double(n);
}
BENCHMARK(BM_FullViewSelect)->Unit(benchmark::kMillisecond);

void BM_FullViewStore(benchmark::State& state) {
  lay();
  const QString work = file("may_work.dbf");
  const BookKey key{kDate, 1, QStringLiteral("1"), QStringLiteral("1")};
  std::vector<BookRow> shown;
  {
    auto t = DbfTable::open(file("may.dbf"), OpenMode::Shared);
    shown = storedBook(*t, key, false, 1000, false);
  }
  const std::vector<BookRow> rows = rowsToStore(shown, key, 1000);
  for (auto _ : state) {
    state.PauseTiming();
    copyIn(file("may.dbf"), work);
    state.ResumeTiming();
    if (storeBook(work, key, rows) != Stored::Done) state.SkipWithError("busy");
  }
  state.counters["rows"] = double(rows.size());
}
BENCHMARK(BM_FullViewStore)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_CarryOver(benchmark::State& state) {
  lay();
  const QString work = file("may_work.dbf");
  for (auto _ : state) {
    state.PauseTiming();
    copyIn(file("may.dbf"), work);
    state.ResumeTiming();
    if (carryBook(file("april.dbf"), work, QDate(2016, 5, 31), QStringLiteral("1"), QStringLiteral("1")) != Carried::Done)
      state.SkipWithError("not carried");
  }
}
BENCHMARK(BM_CarryOver)->Unit(benchmark::kMillisecond)->Iterations(5);

// The comparison: one plain pass over the file reading the key fields of every row.
void BM_PlainPass(benchmark::State& state) {
  lay();
  auto t = DbfTable::open(file("april.dbf"), OpenMode::Shared);
  const int dat = t->fieldIndex(QStringLiteral("dat")), fil = t->fieldIndex(QStringLiteral("fil"));
  const int rasd = t->fieldIndex(QStringLiteral("rasd")), podrasd = t->fieldIndex(QStringLiteral("podrasd"));
  for (auto _ : state) {
    int n = 0;
    t->scan([&](const DbfRecord& r) {
      if (r.date(dat).month() == 4 && r.text(fil) == u"1" && r.text(rasd) == u"1" && r.text(podrasd) == u"1") ++n;
      return true;
    });
    benchmark::DoNotOptimize(n);
  }
}
BENCHMARK(BM_PlainPass)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
