// The card of disposals by target code over a report browse: which postings it lists and how,
// its title and columns, and, armed on a fixture report's browse, F1 opening it under the
// report's browse name with the choice button hidden, and the report given back still armed.
#include "books/drilldown/veddf1.h"

#include <QTimer>
#include <gtest/gtest.h>

#include "books/journals/card.h"
#include "books/journals/postings.h"
#include "books/journals/tests/fixture.h"
#include "platform/core/paths.h"
#include "platform/report/form.h"
#include "platform/report/printing.h"
#include "platform/ui/mainwindow.h"
#include "shell/browsekit.h"
#include "shell/brwtoolbar.h"
#include "shell/commands.h"

namespace orve::books::drilldown::veddf1 {
namespace {

namespace jr = journals;
using jr::test::d;
using jr::test::Row;
using jr::test::s;

// Points process-wide shell variables at two temporary directories: `puth` at the one with the
// classifier and the postings, `dfoxus` at the one where the work tables are looked for. The
// destructor puts back `vvvkar` alone, so a test that changes another one, such as `rub`, has to
// restore it itself.
struct Fx {
  orve::test::TempDir db, station;
  std::vector<Row> td;
  Fx() {
    paths::setInstallRoot(QString());
    shell::puth = db.path();
    shell::dfoxus = station.path();
    shell::vvvkar = 0;
    shell::chet_akk = QStringLiteral("120211510");
    // The "-" in `korg1` marks 40199 as an organisation the card must not count; 49999, used
    // further down, is absent from this table.
    jr::test::writeTable(db.file("bsporg1.dbf"),
                         {DbfField::C("nrs", 20), DbfField::C("nomb", 3), DbfField::C("korg", 40), DbfField::C("korg1", 1)},
                         {{{"nrs", s("40101")}, {"nomb", s("001")}, {"korg", s("Школа")}},
                          {{"nrs", s("40102")}, {"nomb", s("001")}, {"korg", s("Больница")}},
                          {{"nrs", s("40199")}, {"nomb", s("001")}, {"korg", s("Суд")}, {"korg1", s("-")}}});
  }
  ~Fx() { shell::vvvkar = 0; }
  // A disposal (debit side) of `code`; `r` overrides.
  void post(const char* code, const char* sum, Row r = {}) {
    const Row base{{"dv", QDate(2024, 2, 10)}, {"nd", s("140110151")}, {"nk", s("120211510")}, {"nrs", s("40101")}, {"nomb", s("001")},
                   {"chet", s("40201")}, {"nbank", s("001")}, {"rk", s("921")}, {"rasdr", s("0502")}, {"cst", s("0000012345")},
                   {"cstv", s("244")}, {"pvid", s("")}, {"st", s("226")}, {"nd0", s("17")}, {"dd0", QDate(2024, 2, 9)},
                   {"dopkod", s(code)}, {"sumst", d(sum)}};
    // emplace() does nothing for a field already in `r`, so an override wins even when it is
    // blank: an empty `st` stays empty and is not refilled with 226.
    for (const auto& [k, v] : base) r.emplace(k, v);
    td.push_back(r);
  }
  Report report(bool kodadm = false) {
    // The collected postings reach td01.dbf here, so each post() has to come before report(); one
    // added later would be missing from the table the Report names.
    jr::test::writeTable(db.file("td01.dbf"), statement::td01Fields(), td);
    return {QDate(2024, 1, 1), QDate(2024, 3, 31), db.file("td01.dbf"), kodadm};
  }
};

QStringList rows(const Sheet& sh) {
  QStringList out;
  for (const Line& l : sh.lines)
    out << (l.dv.isValid() ? l.dv.toString("dd.MM") : QString()) + "|" + l.korg + "|" + l.rk + "|" + l.rasdr + "|" + l.st + "|" +
               l.dopkod + "|" + l.kas.toString(2);
  return out;
}

TEST(Veddf1, ListsTheDisposalsOfTheRowsTargetCode) {
  Fx x;
  x.post("A1", "100.00");
  // Posted second but dated nine days earlier, so it must be listed first: the card goes by date
  // and not by the order in the table.
  x.post("B2", "7.00", {{"dv", QDate(2024, 2, 1)}, {"nrs", s("40102")}});
  // A return: the credit side's codes, amount negated.
  x.post("A1", "30.00", {{"rasdr", s("")}, {"st", s("")}, {"rk1", s("922")}, {"rasdr1", s("0503")}, {"st1", s("310")}});
  // Each of the five postings of 900.00 differs from a counted one in a single respect, so if one
  // slipped in, the total would be 977.00 instead of 77.00 (100.00 + 7.00 - 30.00).
  x.post("A1", "900.00", {{"st", s("")}});                                  // no KOSGU
  x.post("", "900.00");                                                     // no target code
  x.post("A1", "900.00", {{"nrs", s("40199")}});                            // an organisation not counted
  x.post("A1", "900.00", {{"nrs", s("49999")}});                            // not in the classifier
  x.post("A1", "900.00", {{"dv", QDate(2024, 4, 1)}});                      // after the period
  shell::rub = 1000;  // the report's unit is not the card's: amounts stay in roubles
  const Report r = x.report();
  const Sheet all = compute(r, QString());
  EXPECT_EQ(all.title, s("Карточка выбытий по кодам цели  за период с 01/01/2024 по 31/03/2024 . "));
  EXPECT_EQ(rows(all), (QStringList{"01.02| Больница||0502|226|B2|7.00", "10.02| Школа||0502|226|A1|100.00",
                                    "10.02| Школа||0503|310|A1|-30.00", "|||ИТОГО|||77.00"}));
  // The same table read with `kodadm` set and a code padded with blanks: the title shows the code
  // trimmed, and `rk` is now filled, 922 for the return because it comes from the credit side. The
  // total is 100.00 - 30.00 = 70.00.
  const Sheet a1 = compute(Report{r.from, r.to, r.td01, true}, s(" A1 "));
  EXPECT_EQ(a1.title, s("Карточка выбытий по коду цели A1 за период с 01/01/2024 по 31/03/2024 . "));
  EXPECT_EQ(rows(a1), (QStringList{"10.02| Школа|921|0502|226|A1|100.00", "10.02| Школа|922|0503|310|A1|-30.00",
                                   "|||ИТОГО|||70.00"}));
  EXPECT_EQ(a1.lines[0].nd0, s("17"));
  EXPECT_EQ(a1.lines[0].dd0, QDate(2024, 2, 9));
  EXPECT_EQ(a1.lines[0].chet, s("40201"));
  shell::rub = 1;
}

// Disposals by cash expenses: only payments out of the accumulation account to another
// account, with the sign reversed.
TEST(Veddf1, DisposalsByCashExpenses) {
  Fx x;
  x.post("A1", "100.00");
  x.post("A1", "900.00", {{"chet", s("40101")}});          // the organisation's own account
  x.post("A1", "900.00", {{"nk", s("120299510")}});        // not out of the accumulation account
  const Report r = x.report();
  shell::vvvkar = 1;
  EXPECT_EQ(rows(compute(r, s("A1"))), (QStringList{"10.02| Школа||0502|226|A1|-100.00", "|||ИТОГО|||-100.00"}));
  shell::vvvkar = 0;
  // With `vvvkar` back at 0 all three postings count: 100.00 + 900.00 + 900.00 = 1900.00, read
  // from the last line, which is the total.
  EXPECT_EQ(compute(r, s("A1")).lines.back().kas, d("1900.00"));
}

// Armed on a report's browse: F1 opens the card under the report's browse name with the choice
// button hidden, the administrator column only with `kodadm`; leaving gives the report back
// with F1 armed again.
TEST(Veddf1, ArmedOnAReportBrowse) {
  for (bool kodadm : {false, true}) {
    SCOPED_TRACE(kodadm);
    Fx x;
    x.post("A1", "100.00");
    x.post("B2", "7.00");
    const Report rep = x.report(kodadm);
    jr::test::writeTable(x.station.file("q98.dbf"), {DbfField::C("dopkod", 10), DbfField::N("kas", 16, 2)},
                         {{{"dopkod", s("A1")}, {"kas", d("100.00")}}, {{"dopkod", s("")}, {"kas", d("107.00")}}});
    ui::MainWindow main;
    main.show();
    auto* bar = new shell::bcbrwtoolbar(&main);
    bar->show(QStringLiteral("bcctrlwbutton1"));
    bar->dock();
    auto t = DbfTable::open(x.station.file("q98.dbf"), OpenMode::Shared);
    ui::BrowseSpec spec;
    spec.name = QStringLiteral("vedrep");
    spec.title = QStringLiteral("Отчет");
    spec.readOnly = true;
    ui::BrowseWindow report(*t, spec);
    shell::armBrowse(report, bar, nullptr, false);
    // `after` expects to find these three values again once the card is closed; while it is open,
    // `basa` and `rbasa` name the card's own table and form.
    shell::basa = QStringLiteral("q98.dbf");
    shell::rbasa = QStringLiteral("vedrep.frx");
    shell::mgrbrw = QStringLiteral("vedrep");
    arm(report, rep);
    struct Seen {
      QString mgrbrw, basa, rbasa, title;
      bool choice = true;
      QStringList headers, rasdr;
    };
    std::vector<Seen> seen;
    QStringList after;
    const auto look = [&] {
      shell::Browse* b = shell::currentBrowse();
      Seen v{shell::mgrbrw.get(), shell::basa.get(), shell::rbasa.get(), b ? b->window()->title() : QString(),
             bar->isShown(QStringLiteral("bcctrlwbutton1")), {}, {}};
      // If the current browse is still the report, nothing is read and no Esc is sent, so a card
      // that did not open shows up as empty headers in the checks instead of closing the report
      // early.
      if (b && b->window() != &report) {
        for (int c = 0; c < b->model().columnCount(); ++c) v.headers << b->model().column(c).header;
        for (int r = 0; r < b->model().rowCount(); ++r) v.rasdr << b->model().record(r).get(QStringLiteral("rasdr")).text().trimmed();
        b->window()->end(ui::key::Esc);
      }
      seen.push_back(v);
    };
    // Queued before runBrowse() so that it fires inside the browse's event loop; run directly, the
    // key presses would come before the browse is running.
    QTimer::singleShot(0, [&] {
      // The total row goes first: its blank code opens the card of all codes, which is seen[0],
      // and row 0 then gives the card of A1. The second F1 also shows that the first card left the
      // key armed.
      for (int row : {1, 0}) {
        report.setCurrent(row, 0);
        // `look` has to be queued before the key is triggered, since `after` is read right after
        // trigger() and expects the card to be closed by then. The inner timer puts it off by one
        // more pass of the event loop, to let the card come up.
        QTimer::singleShot(0, [&] { QTimer::singleShot(0, look); });
        report.keys().trigger(QKeySequence(Qt::Key_F1));
        after << shell::mgrbrw.get() + "|" + shell::basa.get() + "|" + shell::rbasa.get() + "|" + shell::otkrdoku.get() + "|" +
                     (bar->isShown(QStringLiteral("bcctrlwbutton1")) ? "choice" : "");
      }
      report.end(ui::key::Esc);
    });
    ui::runBrowse(main, report);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].mgrbrw, "vedrep");
    EXPECT_EQ(seen[0].basa, "q21.dbf");
    EXPECT_EQ(seen[0].rbasa, "veddop1.frx");
    EXPECT_FALSE(seen[0].choice);
    EXPECT_EQ(seen[0].title, s("Карточка выбытий по кодам цели  за период с 01/01/2024 по 31/03/2024 . "));
    EXPECT_EQ(seen[0].rasdr, (QStringList{"0502", "0502", "ИТОГО"}));
    QStringList headers{"Дата", "Наименование", "Раздел", "ЦСт", "Вид", "Подвид", "Эк.ст.", "Код цели", "Сумма", "№ док.", "Дата",
                        "Банк", "Бюджетный счет"};
    // The administrator's column stands third, between the name and the section.
    if (kodadm) headers.insert(2, "РБС");
    EXPECT_EQ(seen[0].headers, headers);
    EXPECT_TRUE(seen[1].title.startsWith(s("Карточка выбытий по коду цели A1 ")));
    EXPECT_EQ(seen[1].rasdr, (QStringList{"0502", "ИТОГО"}));
    EXPECT_EQ(after, (QStringList{"vedrep|q98.dbf|vedrep.frx|F1|choice", "vedrep|q98.dbf|vedrep.frx|F1|choice"}));
    EXPECT_FALSE(jr::cardOpen());
  }
}

TEST(Veddf1, ReportFormPrintsTheCard) {
  Fx x;
  x.post("A1", "100.00");
  x.post("B2", "7.00");
  const Sheet sh = compute(x.report(true), QString());
  write(sh);
  auto t = DbfTable::open(x.station.file("q21.dbf"));
  const report::ReportForm f = report::loadForm(report::findForm(QStringLiteral(ORVE_DRILLDOWN_FORMS), QStringLiteral("veddop1")));
  ASSERT_FALSE(f.columns.empty());
  // The form's column expressions must be plain field names of q21.dbf: a name the table lacks
  // gives a negative index, and the message shows which one.
  for (const report::Column& c : f.columns) EXPECT_GE(t->fieldIndex(c.value), 0) << c.value.toStdString();
  report::RenderOptions opt;
  opt.vars[QStringLiteral("zagsw")] = sh.title;
  const report::PrintResult printed = report::printToPdf(f, *t, opt, x.station.file("card.pdf"));
  EXPECT_TRUE(printed.printed);
  // Two disposals and the total, which is an ordinary record of the table with "ИТОГО" in `rasdr`.
  EXPECT_EQ(printed.rows, 3);
  EXPECT_EQ(jr::test::lines(x.station.file("q21.dbf"), {"rk", "rasdr", "dopkod", "kas"}),
            (QStringList{"921|0502|A1|100.00", "921|0502|B2|7.00", "|ИТОГО||107.00"}));
}

}  // namespace
}  // namespace orve::books::drilldown::veddf1
