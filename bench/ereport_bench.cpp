// The report class laying out a grouped report: 100,000 records in two levels of groups
// (100 outer, 10 inner each), one summed amount, saved as .xlsx.
#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include "output/ereport.h"
#include "platform/core/paths.h"
#include "platform/dbf/dbf.h"
#include "platform/ui/interaction.h"
#include "shell/areas.h"

namespace {

void BM_GroupedReport100k(benchmark::State& state) {
  using namespace orve;
  // Holds both the install root and the source table, and is deleted with its contents when the
  // function returns.
  QTemporaryDir dir;
  paths::setInstallRoot(dir.path());
  const QString path = dir.filePath(QStringLiteral("rep.dbf"));
  {
    auto t = DbfTable::create(path, {DbfField::C("G1", 4), DbfField::C("G2", 4), DbfField::C("IM", 30),
                                     DbfField::N("SM", 16, 2)});
    DbfRecord rec = t->blank();
    for (int i = 0; i < 100000; ++i) {
      // Records come out already ordered by group: record 12345 gets G1 "12" and G2 "3", and each
      // inner group is a run of 100 records.
      rec.set(0, Value(QString::number(i / 1000)));
      rec.set(1, Value(QString::number(i / 100 % 10)));
      rec.set(2, Value(QStringLiteral("Получатель %1").arg(i)));
      rec.set(3, Value(Decimal::fromInt(i * 137 % 100000, 2)));
      t->append(rec);
    }
  }
  // Declared before the scope that refers to it, so it is destroyed after it.
  ui::ScriptedInteraction quiet;
  ui::ScopedInteraction scope(quiet);
  shell::WorkAreas::session().open(QStringLiteral("rep"), path);
  for (auto _ : state) {
    auto r = output::e_report::createList(QStringLiteral("C:\\out.xls"), 1);
    r->add_column(QStringLiteral("g1*"), QStringLiteral("Группа"));
    r->add_column(QStringLiteral("g2*"), QStringLiteral("Подгруппа"));
    r->add_column(QStringLiteral("im*"), QStringLiteral("Наименование"), 30);
    r->add_column(QStringLiteral("sm*"), QStringLiteral("Сумма"), 16, 0, true, QString(), QStringLiteral("#,##0.00"));
    r->add_group({QStringLiteral("'Группа '+g1"), QStringLiteral("g1")});
    // The inner key includes g1 because the g2 values 0 to 9 repeat in every outer group.
    r->add_group({QStringLiteral("'Подгруппа '+g2"), QStringLiteral("g1+g2")});
    if (!r->make_report(true)) state.SkipWithError("report failed");
  }
  // The session outlives this function, so its areas are closed before the temporary folder is
  // removed.
  shell::WorkAreas::session().closeAll();
}
BENCHMARK(BM_GroupedReport100k)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

int main(int argc, char** argv) {
  // Qt reads the platform name while QApplication is constructed, so this has to come first;
  // offscreen needs no display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
