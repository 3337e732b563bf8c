// The journals that round their amounts to the form's unit and decimals, run over one generated
// database in roubles and then in thousands with three decimals: every detail row in thousands
// is its exact sum in roubles (the postings' own kopecks) divided and rounded, and every total
// is the sum of the detail rows as they are shown.
#include <QDir>
#include <gtest/gtest.h>
#include <random>

#include "books/journals/chosen.h"
#include "books/journals/frame.h"
#include "books/journals/grbs.h"
#include "books/journals/operations.h"
#include "books/journals/sources.h"
#include "books/journals/tests/fixture.h"
#include "platform/core/paths.h"
#include "shell/commands.h"
#include "shell/expcodes.h"
#include "shell/state.h"

namespace orve::books::journals {
namespace {

using test::d;
using test::Row;
using test::s;
using test::writeTable;

const char* const kJ1 = "00020229999050000150";    // a subsidy received from the region
const char* const kSub = "90520229999040000150";   // a subsidy of the chief administrators
const char* const kSubv = "90520230024040000150";  // a subvention
const char* const kT1 = "00020202999050000151";    // the transfer code of the saved list

// The pairs in `more` are assigned after the defaults, so a key given there replaces the default.
// The defaults "40101" and "001" match the single row of bsporg1.dbf, so keep the two in step.
Row posting(const char* nd, const char* nk, const Decimal& sum, const QDate& dv,
            std::initializer_list<std::pair<const char*, const char*>> more) {
  Row r{{"nd", s(nd)}, {"nk", s(nk)}, {"sumst", sum}, {"dv", dv}, {"nrs", s("40101")}, {"nomb", s("001")},
        {"chet", s("40204")}, {"nbank", s("001")}, {"nd0", s("1")}};
  for (const auto& [k, v] : more) r[s(k)] = s(v);
  return r;
}

// Postings of every shape the journals count: receipts and disposals of transfers in both
// layouts, the chief administrators' receipts, refunds, disposals and cash, expenses of the saved
// transfer code, each with a target code, spread over the first quarter.
std::vector<Row> generated() {
  // The fixed seed makes each run see the same rows. Raw `gen() % n` is used because the output of
  // mt19937 is fixed by the standard, while that of the library distributions is not. One more
  // draw anywhere shifts all rows after it.
  std::mt19937 gen(77);
  const char* adms[] = {"905001", "906001"};
  const char* dkds[] = {"053-1", "053-2"};
  const char* targets[] = {"A1", "B2"};
  const char* kosgu[] = {"211", "226"};
  std::vector<Row> rows;
  for (int i = 0; i < 700; ++i) {
    // The draw is in kopecks: 1000 to 2000999 gives 10.00 to 20009.99, so the division by 100 is
    // exact at two decimals and has nothing to round.
    const Decimal sum = Decimal::fromInt(1000 + static_cast<int>(gen() % 2000000)).divide(Decimal::fromInt(100), 2);
    // Offsets run from 0 to 90. In the leap year 2024 that is 1 January to 31 March, exactly the
    // period set in `ndr` and `kdr`.
    const QDate dv = QDate(2024, 1, 1).addDays(static_cast<int>(gen() % 91));
    const char* adm = adms[gen() % 2];
    const char* dkd = dkds[gen() % 2];
    const char* dopkod = targets[gen() % 2];
    const char* st = kosgu[gen() % 2];
    switch (gen() % 7) {
      // Cases 0 and 1 are mirror images: the same two accounts swapped, with the codes in the
      // credit fields `rasdd1` and `dkd1` for the receipt and in `rasddr` and `dkdr` for the
      // disposal.
      case 0:
        rows.push_back(posting("120211510", "140110151", sum, dv, {{"rasdd1", kJ1}, {"dkd1", dkd}, {"dopkod", dopkod}}));
        break;
      case 1:
        rows.push_back(posting("140110151", "120211510", sum, dv,
                               {{"cstv", "001"}, {"rasddr", kJ1}, {"dkdr", dkd}, {"dopkod", dopkod}}));
        break;
      case 2:
        rows.push_back(posting("140120211", "130305000", sum, dv,
                               {{"rk", "905"}, {"rasdr", "0702"}, {"cst", "0110171000"}, {"cstv", "611"}, {"pvid", "00000"},
                                {"st", st}, {"rasddr", kSubv}, {"dkdr", adm}}));
        break;
      // The transfer code takes a draw of its own, so receipts fall under both the subsidy and the
      // subvention.
      case 3: rows.push_back(posting("120211151", "140110151", sum, dv, {{"rasdd1", gen() % 2 ? kSub : kSubv}, {"dkd1", adm}})); break;
      // This disposal carries its codes in `rasdd` and `dkd`, while the next case uses `rasddr`
      // and `dkdr`. Those are the two layouts, and dropping either case leaves one of them
      // untested.
      case 4: rows.push_back(posting("140110151", "120211151", sum, dv, {{"rasdd", kSub}, {"dkd", adm}})); break;
      case 5: rows.push_back(posting("140120241", "120211151", sum, dv, {{"rasddr", kSubv}, {"dkdr", adm}})); break;
      default:
        // `gen() % 3` is nonzero about two times in three, so most of these expenses carry the
        // saved transfer code and the rest do not.
        rows.push_back(posting("130211000", "140201900", sum, dv,
                               {{"rk", "905"}, {"rasdr", "0102"}, {"cst", "9900000001"}, {"cstv", "121"}, {"st", st},
                                {"rasddr", gen() % 3 ? kT1 : ""}, {"dkdr", "ДК1"}}));
    }
  }
  return rows;
}

struct Units : test::PageFixture {
  // The comma expression sets the install root before the base constructor starts, because its
  // argument is evaluated first. A call in the body would come after PageFixture is already built.
  Units() : test::PageFixture((paths::setInstallRoot(QString()), "1")) {
    writeTable(db.file("bsporg1.dbf"),
               {DbfField::C("nrs", 20), DbfField::C("nomb", 3), DbfField::C("korg", 40), DbfField::C("korg1", 40)},
               {{{"nrs", s("40101")}, {"nomb", s("001")}, {"korg", s("Школа")}}});
    // The `pr` values 2, 5 and 8 are the numbers that the operations cases are run with.
    writeTable(db.file("pbch.dbf"), {DbfField::C("bch", 9), DbfField::C("pr", 1), DbfField::C("im", 60)},
               {{{"bch", s("120211000")}, {"pr", s("2")}}, {{"bch", s("130305000")}, {"pr", s("5")}},
                {{"bch", s("130211000")}, {"pr", s("8")}}});
    // One of the two `dkd` codes is described here; postings under 053-2 have no row in this
    // table.
    writeTable(db.file("tsp17.dbf"), {DbfField::C("dkd", 50), DbfField::C("im", 100)}, {{{"dkd", s("053-1")}, {"im", s("Субсидия")}}});
    // The opening balance of A1 has kopecks on purpose useful to the check: 1234.56 roubles is
    // 1.23456 thousands, or 1.235 at three decimals.
    writeTable(db.file("sdopkod.dbf"), {DbfField::C("dopkod", 10), DbfField::C("im", 100), DbfField::N("ost0", 16, 2)},
               {{{"dopkod", s("A1")}, {"im", s("Цель А")}, {"ost0", d("1234.56")}}, {{"dopkod", s("B2")}, {"im", s("Цель Б")}}});
    writeTable(db.file("td01.dbf"), statement::td01Fields(), generated());
    open();
    page2();
    // These shared settings are assigned after open() and page2(), so whatever those calls leave
    // in them is replaced.
    ndr = QDate(2024, 1, 1);
    kdr = QDate(2024, 3, 31);
    m2 = QStringLiteral("03");
    myvfo = QString();
    mychet = QString();
    // Each entry is a 20-character code with its `dkd` joined on. The list covers the "ДК1"
    // expenses and the subvention for 905001, while 906001 is left out, so postings exist both
    // inside and outside it.
    zzzzzzzdoh = QString::fromLatin1(kT1) + QStringLiteral("ДК1, ") + QString::fromLatin1(kSubv) + QStringLiteral("905001");
    shell::vvvkar = 0;
    shell::vvvobf = 0;
    shell::vvvput = QString();
    shell::usl_ustic = QString();
    shell::chet_akk = QStringLiteral("140201900");
  }
  // The unit, decimals and caption are globals and the test ends in thousands. Restoring them here
  // also covers a failed ASSERT, which returns early but still destroys the fixture.
  ~Units() {
    shell::rub = 1;
    sp2 = 2;
    prub = QStringLiteral("(В руб.)");
  }
};

// Gives a menu command the bool() shape that Case::run needs. The result is true whatever the
// command does, so these journals are judged by the table they leave.
bool command(const char* name) {
  shell::Commands::instance().run(QString::fromLatin1(name));
  return true;
}

// Rows of kind `other`, such as headings, subtotals and balances, are skipped by both passes.
// Counting a subtotal as a detail would double its amounts in the expected total.
enum class Kind { other, detail, total };

struct Case {
  const char* name;
  std::function<bool()> run;
  const char* table;
  std::function<Kind(const test::Rows&, size_t)> kind;
  // The two lists may differ. `ost1` in journals 1 and 9 is in `sums` alone, so its total is
  // checked but not its division; `prix1` and `prix2` of journal 4 are in `raw` alone.
  std::vector<const char*> raw;   // a detail's amounts summed straight from the postings
  std::vector<const char*> sums;  // the total's amounts summed over the shown details
  // How a detail enters the total (the journals of operations net the sides); empty: as it is.
  std::function<Decimal(const test::Rows&, size_t, const char*)> part;
};

// Matches a part of the text, so a subtotal with words around "ИТОГО" is found as well as the bare
// word.
bool has(const test::Rows& r, size_t i, const char* field, const char* text) {
  return r.text(i, field).contains(QString::fromUtf8(text));
}

// A row's identity: every field that is not an amount.
QString keyOf(const test::Rows& r, size_t i) {
  // Numeric fields must stay out of the key, because amounts change with the unit and the same row
  // has to be found in both runs. Two details with equal keys would merge in the map of roubles,
  // which the row count at the end would reveal.
  QStringList k;
  for (int f = 0; f < r.t->fieldCount(); ++f)
    if (r.t->field(f).type != 'N') k << r[i].get(r.t->field(f).name).display().trimmed();
  return k.join(QLatin1Char('|'));
}

// Runs each journal twice over one database. The first run in roubles is remembered by row key,
// and the second in thousands is compared with it row by row and then against its own total.
TEST(JournalUnits, ThousandsWithThreeDecimalsAgreeWithTheRoublesOfThePostings) {
  const auto operations = [](int n) {
    // The name is left null here and filled in when the case is added to the list, before
    // SCOPED_TRACE reads it. `n` is captured by value because the case outlives this call.
    return Case{nullptr, [n] { return journalOfOperations(n); }, "q29.dbf",
                [](const test::Rows& r, size_t i) {
                  if (!r.number(i, "pr1").isZero()) return Kind::detail;
                  return r.text(i, "im") == "ИТОГО" ? Kind::total : Kind::other;
                },
                {"sumst", "sum99d", "sum99k"}, {"sumst", "sum99d", "sum99k"},
                [](const test::Rows& r, size_t i, const char* f) {
                  const Decimal v = r.number(i, f);
                  // A `sumst` of 5.000 with a negative `pr1` enters the total as -5.000. The two
                  // `sum99` fields are added as they stand. Comparing through std::string tests
                  // the text, not the pointer.
                  return std::string(f) == "sumst" && r.number(i, "pr1").sign() < 0 ? Decimal() - v : v;
                }};
  };
  std::vector<Case> cases = {
      {"journal 1", [] { return command("journal.Command6"); }, "q29.dbf",
       [](const test::Rows& r, size_t i) {
         const QString nn = r.text(i, "nn");
         if (nn == "10" && r.text(i, "rasdd") == "ИТОГО" && r.text(i, "dkd").isEmpty()) return Kind::total;
         return (nn == "01" || nn == "04" || nn == "07") && !has(r, i, "dkd", "ИТОГО") ? Kind::detail : Kind::other;
       },
       {"prix", "kas"}, {"prix", "kas", "ost1"}, {}},
      {"journal 2", journalOfDisposals, "q45.dbf",
       [](const test::Rows& r, size_t i) {
         const QString bk = r.text(i, "bk");
         if (bk == "ВСЕГО ВЫБЫТИЯ") return Kind::total;
         return !r.text(i, "adm").isEmpty() && bk != "ПОСТУПЛЕНИЯ" && bk != "ИТОГО" && bk != "ОСТАТОК" ? Kind::detail : Kind::other;
       },
       {"kas"}, {"kas"}, {}},
      {"journal 3", journalOfSubventions, "q29.dbf",
       [](const test::Rows& r, size_t i) {
         // The grand total of this journal is its first row, so position is part of the test; a
         // later "ИТОГО" is a subtotal and falls to `other`.
         if (i == 0 && r.text(i, "im") == "ИТОГО") return Kind::total;
         return r.number(i, "FormatLine").isZero() && !has(r, i, "im", "ИТОГО") ? Kind::detail : Kind::other;
       },
       {"kas"}, {"kas"}, {}},
      {"journal 4", journalOfFundsMovement, "q18.dbf",
       [](const test::Rows& r, size_t i) {
         // The exact match must come first: the grand total also contains "ИТОГО" and would
         // otherwise be taken for a subtotal.
         if (r.text(i, "rasddk") == "ИТОГО") return Kind::total;
         return has(r, i, "rasddk", "ИТОГО") ? Kind::other : Kind::detail;
       },
       {"prix0", "prix1", "prix2", "vozt0", "kas0", "ost10"}, {"prix0", "vozt0", "kas0", "ost10"}, {}},
      {"journal 5", sources::journal5, "q29.dbf",
       [](const test::Rows& r, size_t i) {
         if (r.text(i, "rasdr") == "ИТОГО") return Kind::total;
         const QString st = r.text(i, "st");
         // A detail has a three-digit `st` not ending in 0: 211 and 226 pass, 210 is a group line.
         // The size is tested before `st[2]` is read.
         return !r.text(i, "cstv").isEmpty() && st.size() == 3 && st[2] != u'0' ? Kind::detail : Kind::other;
       },
       {"kas", "kas1", "kas2"}, {"kas", "kas1", "kas2"}, {}},
      {"journal 6", sources::journal6, "q37.dbf",
       [](const test::Rows& r, size_t i) { return r.text(i, "korg") == "ИТОГО" ? Kind::total : Kind::detail; },
       {"kas", "kas1", "kas2"}, {"kas", "kas1", "kas2"}, {}},
      {"journal 9", [] { return command("journal.Command16"); }, "q29.dbf",
       [](const test::Rows& r, size_t i) { return r.text(i, "dkd") == "ИТОГО" ? Kind::total : Kind::detail; },
       {"ost0", "prix", "kas"}, {"ost0", "prix", "kas", "ost1"}, {}},
  };
  for (int n : {2, 5, 8}) {
    cases.push_back(operations(n));
    cases.back().name = n == 2 ? "operations 2" : n == 5 ? "operations 5" : "operations 8";
  }
  // Keep this case last: its run sets the shared `mychet`, and a case placed after it would start
  // with these two accounts instead of the empty selection.
  cases.push_back({"chosen accounts",
                   [] {
                     mychet = QStringLiteral("120211510, 130211000");
                     return journalOfChosenAccounts();
                   },
                   "q21.dbf",
                   [](const test::Rows& r, size_t i) {
                     if (r.text(i, "nk") == "ЗА ПЕРИОД") return Kind::total;
                     return r.rows[i].get(QStringLiteral("dv")).date().isValid() ? Kind::detail : Kind::other;
                   },
                   {"sumst"}, {"sumst"}, {}});

  Units x;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString table = x.station.file(QString::fromLatin1(c.table));
    // Roubles: the detail rows hold the sums of the postings' kopecks.
    shell::rub = 1;
    sp2 = 2;
    prub = QStringLiteral("(В руб.)");
    ASSERT_TRUE(c.run());
    std::map<QString, std::map<std::string, Decimal>> roubles;
    {
      // The braces end this reader before the second run produces the same table, and the sums are
      // copied out because that run replaces them.
      test::Rows r(table);
      for (size_t i = 0; i < r.size(); ++i)
        if (c.kind(r, i) == Kind::detail)
          for (const char* f : c.raw) roubles[keyOf(r, i)][f] = r.number(i, f);
    }
    // Without a detail row the comparisons below would have nothing to check against.
    ASSERT_FALSE(roubles.empty());

    // Divisor, decimals and caption describe one unit and are changed together.
    shell::rub = 1000;
    sp2 = 3;
    prub = QStringLiteral("(В тыс.руб.)");
    ASSERT_TRUE(c.run());
    test::Rows r(table);
    std::map<std::string, Decimal> shown;
    std::vector<size_t> totals;
    int details = 0, thirdDecimal = 0;
    for (size_t i = 0; i < r.size(); ++i) {
      const Kind k = c.kind(r, i);
      if (k == Kind::total) totals.push_back(i);
      if (k != Kind::detail) continue;
      ++details;
      // Sums the rounded values on purpose. Details of 1000.40 and 2000.40 roubles show as 1.000
      // and 2.000, so the total must be 3.000, although the exact 3000.80 would round to 3.001.
      for (const char* f : c.sums) shown[f] += c.part ? c.part(r, i, f) : r.number(i, f);
      auto it = roubles.find(keyOf(r, i));
      ASSERT_NE(it, roubles.end()) << keyOf(r, i).toStdString();
      for (const char* f : c.raw) {
        const Decimal v = r.number(i, f);
        // For example, 12345.67 roubles must appear as 12.346.
        EXPECT_EQ(v.toStdString(), amount(it->second[f], 1000, 3).toStdString()) << f << " of " << keyOf(r, i).toStdString();
        // 12.346 differs from its two-decimal rounding 12.35 and is counted; 12.340 is not.
        if (v.round(2) != v) ++thirdDecimal;
      }
    }
    // Guards `totals[0]` below and catches a classifier that takes a subtotal for the grand total.
    ASSERT_EQ(totals.size(), 1u);
    for (const char* f : c.sums) EXPECT_EQ(r.number(totals[0], f).toStdString(), shown[f].toStdString()) << "total " << f;
    // The lookup above finds rows that are new in thousands; this count finds details that
    // disappeared, or several that share one key.
    EXPECT_EQ(static_cast<size_t>(details), roubles.size());
    EXPECT_GT(thirdDecimal, 0);  // the fixture shows a third decimal
  }
}

}  // namespace
}  // namespace orve::books::journals
