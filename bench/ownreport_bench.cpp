// The own budget's monthly report of the lower-budget reports form over the general ledger of
// March built from a generated `td01` of 1,000,000 postings (5,000 counterparties, revenue codes
// of 400 articles in three programmes, expenses of 60 subsections with 3,000 target items,
// sources of 40 codes) on a scheme of 1,500 rows with 600 control formulas: the ledger read,
// the values by report code, the scheme filled and the formulas. Beside it the floor: one plain
// scan of the same ledger file reading `vo`, `bk` and `ost2`. The ledger is built once (not
// timed) and the folder left in ORVE_BENCH_DIR/ownreport for later runs.
#include <benchmark/benchmark.h>

#include <QFileInfo>
#include <random>

#include "benchdir.h"
#include "books/ledger/ledger.h"
#include "exchange/ownreport.h"
#include "refdata/classifiers.h"
#include "statement/posting.h"

using namespace orve;

namespace {

// Times the own budget's report from a ledger file to finished rows, with a bare scan of the same
// file as the floor. lay generates the postings and has books::ledger::run turn them into the
// March ledger; scheme builds the report's rows and formula terms in memory. Both sides draw on
// the same code builders, so the codes in the postings and those in the scheme correspond. Neither
// laying the folder nor building the scheme is timed.
constexpr uint32_t kRows = 1000000;
constexpr int kOrgs = 5000;

QString folder() { return bench::folder(QStringLiteral("ownreport"), {QStringLiteral("ispol")}); }

QString nrsOf(int i) { return QStringLiteral("402048100000%1").arg(i, 8, 10, QLatin1Char('0')); }
// The width is a minimum: digits(7, 2) gives "07", but digits(123, 2) would give "123". Values
// must fit their width, because scheme cuts the finished codes by position.
QString digits(int v, int n) { return QStringLiteral("%1").arg(v, n, 10, QLatin1Char('0')); }

// Always 20 characters for the articles 0 to 399 and programmes 0 to 2 used here. Article 123 of
// programme 1 gives 1821 02 00231 01 2000 110, written without the blanks.
QString revenueCode(int article, int programme) {
  return QStringLiteral("1821") + digits(1 + article / 100, 2) + digits(article % 100 * 10 + 1, 5) + QStringLiteral("01") +
         digits(1000 * (programme + 1), 4) + QStringLiteral("110");
}
// Six subsections to a section: 0 gives 0101, 13 gives 0302 and 59 gives 1006. The ten roll-up
// rows 0100 to 1000 in scheme rest on this range.
QString section(int i) { return digits(1 + i / 6, 2) + digits(1 + i % 6, 2); }
// Gives 17 characters, for instance 01030201050000510 for 7; side puts "000" in front to reach 20.
// The last three digits are the keys of the operation kinds passed to the report.
QString sourceCode(int i) { return QStringLiteral("01") + digits(1 + i % 5, 2) + QStringLiteral("020105") + QStringLiteral("0000") + (i % 2 ? "510" : "610"); }

// The classification of one side of a posting. Fields that do not belong to the drawn kind stay
// empty, and lay tells an expense side by its non-empty rasdr.
struct Side {
  QString rasdd, rasdr, cst, ist;
};

// Half of the sides are expenses, a quarter revenue and a quarter sources.
Side side(std::mt19937& rng) {
  switch (rng() % 4) {
    case 0: return {revenueCode(int(rng() % 400), int(rng() % 3)), {}, {}, {}};
    case 1:
    case 2: return {{}, section(int(rng() % 60)), QStringLiteral("01101") + digits(int(rng() % 3000), 5), {}};
    default: return {{}, {}, {}, QStringLiteral("000") + sourceCode(int(rng() % 40))};
  }
}

void lay(const QString& dir) {
  const QString td = dir + QStringLiteral("/td01.dbf");
  const QString kg = books::ledger::ledgerPath(dir, QStringLiteral("03"));
  // Both files must be there: the ledger is made after the postings, so a run stopped between the
  // two has a full `td01` but no ledger, and is laid again.
  if (QFileInfo::exists(kg) && QFileInfo::exists(td) && DbfTable::open(td, OpenMode::ReadOnly)->recordCount() == kRows) return;
  {
    auto org = DbfTable::create(dir + QStringLiteral("/bsporg1.dbf"), refdata::findClassifier(QStringLiteral("bsporg1"))->fields);
    DbfRecord r = org->blank();
    for (int i = 0; i < kOrgs; ++i) {
      r.set(QStringLiteral("nrs"), nrsOf(i));
      r.set(QStringLiteral("nomb"), QStringLiteral("001"));
      org->append(r);
    }
    DbfTable::create(dir + QStringLiteral("/pbch.dbf"), refdata::findClassifier(QStringLiteral("pbch"))->fields);
  }
  {
    auto t = DbfTable::create(td, statement::td01Fields());
    std::mt19937 rng(117);
    const char* accounts[] = {"120211510", "121002000", "140110000", "130405000", "120511000", "130305000"};
    // One record serves all the postings, so each pass must write every field it uses, with an
    // empty text where there is no value. A field skipped for some postings would keep the value
    // of the posting before.
    DbfRecord r = t->blank();
    for (uint32_t i = 0; i < kRows; ++i) {
      // 120 days from 1 January 2024 end on 29 April, so about a quarter of the postings are dated
      // after the ledger's closing date, 31 March.
      r.set(QStringLiteral("dv"), QDate(2024, 1, 1).addDays(int(rng() % 120)));
      r.set(QStringLiteral("nd"), QString::fromLatin1(accounts[rng() % 6]));
      r.set(QStringLiteral("nk"), QString::fromLatin1(accounts[rng() % 6]));
      r.set(QStringLiteral("sumst"), Decimal::fromInt(int64_t(rng() % 100000000) - 20000000, 2));
      r.set(QStringLiteral("nrs"), nrsOf(int(rng() % kOrgs)));
      r.set(QStringLiteral("nomb"), QStringLiteral("001"));
      r.set(QStringLiteral("rk"), QStringLiteral("802"));
      r.set(QStringLiteral("rk1"), QStringLiteral("802"));
      // The empty suffix and "1" name two parallel sets of fields, such as rasdd and rasdd1. Each
      // set gets a draw of its own, so one posting can pair revenue with an expense.
      for (const QString& s : {QString(), QStringLiteral("1")}) {
        const Side x = side(rng);
        r.set(QStringLiteral("rasdd") + s, x.rasdd);
        r.set(QStringLiteral("rasdr") + s, x.rasdr);
        r.set(QStringLiteral("cst") + s, x.cst);
        r.set(QStringLiteral("cstv") + s, x.rasdr.isEmpty() ? QString() : QStringLiteral("244"));
        r.set(QStringLiteral("st") + s, x.rasdr.isEmpty() ? QString() : QStringLiteral("226"));
        r.set(QStringLiteral("ist") + s, x.ist);
      }
      t->append(r);
    }
  }
  books::ledger::Params p;
  p.folder = dir;
  // The month must stay the one passed to ledgerPath above and in both benchmarks, and the year
  // that of the posting dates.
  p.m2 = p.grmes = QStringLiteral("03");
  p.year = 2024;
  p.kdr = QDate(2024, 3, 31);
  p.kos00x = books::ledger::defaultKos00x();
  books::ledger::run(p, false);
}

// The scheme: revenue codes and their roll-ups, sections and subsections, sources, the balance;
// formulas adding rows into totals on three levels.
void scheme(std::vector<exchange::Line>& lines, std::vector<exchange::Term>& terms) {
  // Row numbers go up in tens from 10 and come from the size of the list, so lines must be empty
  // on entry.
  auto add = [&](const QString& vo, const QString& kod) {
    exchange::Line l;
    l.u = int(lines.size()) * 10 + 10;
    l.vo = vo;
    l.kod = kod;
    lines.push_back(l);
  };
  // The order of these loops fixes the index of each row, which the terms below pick by: 0 to 399
  // articles, 400 to 404 their groups, 405 to 474 sections, 475 to 514 sources, 515 to 1498
  // control rows.
  for (int a = 0; a < 400; ++a) {
    const QString c = revenueCode(a, 0);
    // The first three digits and the programme are replaced by zeros, so one row stands for all
    // three programmes: article 123 becomes "000 1 02 00231 01 0000 110".
    add(QStringLiteral("1"), QStringLiteral("000 ") + c.mid(3, 1) + u' ' + c.mid(4, 2) + u' ' + c.mid(6, 5) + u' ' + c.mid(11, 2) +
                                 QStringLiteral(" 0000 ") + c.mid(17, 3));
  }
  for (int g = 0; g < 5; ++g) add(QStringLiteral("1"), QStringLiteral("000 1 0%1 00000 00 0000 000").arg(g + 1));
  for (int s = 0; s < 60; ++s) add(QStringLiteral("2"), section(s));
  for (int s = 0; s < 10; ++s) add(QStringLiteral("2"), digits(s + 1, 2) + QStringLiteral("00"));
  for (int s = 0; s < 40; ++s) {
    const QString c = sourceCode(s);
    add(QStringLiteral("3"), QStringLiteral("000 ") + c.mid(0, 2) + u' ' + c.mid(2, 2) + u' ' + c.mid(4, 2) + u' ' + c.mid(6, 2) + u' ' +
                                 c.mid(8, 2) + u' ' + c.mid(10, 4) + u' ' + c.mid(14, 3));
  }
  while (lines.size() < 1499) add(QStringLiteral("4"), QStringLiteral("control ") + QString::number(lines.size()));
  add(QStringLiteral("9"), QString());
  // Replaces the 15000 that add has just given, setting the last row well above the 14990 before
  // it.
  lines.back().u = 90000;
  for (int i = 0; i < 600; ++i) {
    exchange::Term t;
    t.f5051 = QStringLiteral("50");
    t.uf = 1 + i % 3;
    // Indexes 1000 to 1399 here and even indexes 0 to 998 in the next line never meet, so no term
    // has a control row on both sides. Term 500 has uf 3, nf 11010 and u 10.
    t.nf = lines[size_t(1000 + i % 400)].u;
    t.u = lines[size_t(i * 2 % 1000)].u;
    t.gr = i % 2 ? QStringLiteral("FC") : QString();
    t.zn = i % 5 ? QString() : QStringLiteral("-");
    terms.push_back(t);
  }
}

void BM_OwnReportOfMarch(benchmark::State& state) {
  const QString dir = folder();
  lay(dir);
  std::vector<exchange::Line> lines;
  std::vector<exchange::Term> terms;
  scheme(lines, terms);
  const exchange::OperationKinds kinds{{QStringLiteral("510"), QStringLiteral("k")}, {QStringLiteral("610"), QStringLiteral("o")}};
  const QString kg = books::ledger::ledgerPath(dir, QStringLiteral("03"));
  size_t ledgerRows = 0, filled = 0;
  for (auto _ : state) {
    const std::vector<exchange::LedgerLine> ledger = exchange::readLedger(kg);
    // The rows are built afresh in each iteration because applyFormulas changes them in place;
    // kept rows would carry the results of the run before.
    std::vector<exchange::OwnRow> rows = exchange::fillRows(lines, exchange::ledgerValues(ledger, kinds, 1000), 1);
    exchange::applyFormulas(rows, terms);
    ledgerRows = ledger.size();
    filled = size_t(std::count_if(rows.begin(), rows.end(), [](const exchange::OwnRow& r) { return r.any(); }));
  }
  state.counters["ledger rows"] = double(ledgerRows);
  state.counters["rows with values"] = double(filled);
}
BENCHMARK(BM_OwnReportOfMarch)->Unit(benchmark::kMillisecond);

void BM_PlainScanOfTheLedger(benchmark::State& state) {
  const QString dir = folder();
  lay(dir);
  const QString kg = books::ledger::ledgerPath(dir, QStringLiteral("03"));
  for (auto _ : state) {
    // The table is opened inside the loop since readLedger, given only a path, also has to open
    // the file each time.
    auto t = DbfTable::open(kg, OpenMode::ReadOnly);
    const int vo = t->fieldIndex("vo"), bk = t->fieldIndex("bk"), ost2 = t->fieldIndex("ost2");
    Decimal sum;
    size_t chars = 0;
    t->scan([&](const DbfRecord& r) {
      // Adding up the lengths gives the two text reads a result, which DoNotOptimize then keeps
      // from being dropped.
      chars += size_t(r.text(vo).size() + r.text(bk).size());
      sum += r.number(ost2);
      return true;
    });
    benchmark::DoNotOptimize(sum);
    benchmark::DoNotOptimize(chars);
  }
}
BENCHMARK(BM_PlainScanOfTheLedger)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
