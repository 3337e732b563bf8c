// The journal of limits and its card over a small database: the check of a chosen account, the
// rows and totals by organisation and code with the month column, the caption of `Command2`,
// and the card opened by F1 and the choice button over the journal, with the journal's state
// given back and the card's Excel form.
#include <QApplication>
#include <QTimer>
#include <gtest/gtest.h>

#include "books/journals/card.h"
#include "books/journals/chosen.h"
#include "books/journals/frame.h"
#include "books/journals/limits.h"
#include "books/journals/tests/fixture.h"
#include "books/ledger/selpanel.h"
#include "output/printbtn.h"
#include "output/templates.h"
#include "platform/core/paths.h"
#include "platform/report/form.h"
#include "platform/report/printing.h"
#include "platform/ui/mainwindow.h"
#include "shell/browsekit.h"
#include "shell/brwtoolbar.h"

namespace orve::books::journals {
namespace {

using test::d;
using test::day;
using test::Row;
using test::s;
using test::writeTable;

// A posting on the account of appropriations: code X (section 0102) or Y (0104).
Row limit(const char* sum, const char* dv, const char* nrs, const char* pri, bool y = false, const char* nd = "150311000") {
  return {{"nd", s(nd)},        {"nk", s("150211000")},   {"sumst", d(sum)},      {"dv", day(dv)},
          {"nrs", s(nrs)},      {"nomb", s("001")},       {"pri", s(pri)},        {"rk", s("905")},
          {"rasdr", s(y ? "0104" : "0102")}, {"cst", s("9900000001")}, {"cstv", s("121")},
          {"pvid", s("11111")}, {"st", s(y ? "212" : "211")}};
}

struct Limits : test::PageFixture {
  Limits() : test::PageFixture("2") {
    writeTable(db.file("pbch.dbf"), {DbfField::C("bch", 9), DbfField::C("pr", 1), DbfField::C("im", 60)},
               {{{"bch", s("050301000")}, {"im", s("Ассигнования получателей ")}}});
    writeTable(db.file("td01.dbf"), statement::td01Fields(),
               {limit("100.00", "20240305", "40101", "Лимит"), limit("30.00", "20240310", "40101", "Отзыв"),
                limit("7.00", "20240311", "40101", "Otzyv"), limit("50.00", "20240312", "40101", "Лимит", true),
                limit("40.00", "20240115", "40101", "Лимит"), limit("9.00", "20240313", "40202", "Суду"),
                limit("8.00", "20240313", "49999", "Неизвестно"), limit("6.00", "20240313", "40101", "Другой", false, "150312000"),
                limit("20.00", "20240314", "40404", "Школе"), limit("5.00", "20240314", "40105", "Второй счет"),
                limit("3.00", "20240314", "40606", "Юстиции")});
    open();
    page2();
    // Written after the form's opening, which adds unknown counterparties to the classifier.
    writeTable(db.file("bsporg1.dbf"),
               {DbfField::C("nrs", 20), DbfField::C("nomb", 3), DbfField::C("korg", 40), DbfField::C("org", 254),
                DbfField::C("korg1", 40)},
               {{{"nrs", s("40101")}, {"nomb", s("001")}, {"korg", s("Управление")}, {"org", s("Управление образования")}},
                {{"nrs", s("40105")}, {"nomb", s("001")}, {"korg", s("Управление")}, {"org", s("Управление образования")}},
                {{"nrs", s("40202")}, {"nomb", s("001")}, {"korg", s("Суд")}, {"korg1", s("-")}},
                {{"nrs", s("40606")}, {"nomb", s("001")}, {"korg", s("Управление")}, {"korg1", s("-")}},
                {{"nrs", s("40404")}, {"nomb", s("001")}, {"korg", s("Школа")}, {"org", s("Школа № 1")}}});
    m2 = QStringLiteral("03");
    ndr = QDate(2024, 1, 1);
    kdr = QDate(2024, 3, 31);
    mychet = QStringLiteral("150311000, 150111000");
    shell::rub = 1000;
    sp2 = 0;
    prub = QStringLiteral("(В тыс.руб.)");
  }
  ~Limits() {
    shell::rub = 1;
    sp2 = 2;
  }
  void tick(const char* name, bool on) { p->check(QString::fromLatin1(name))->setChecked(on); }
  // The rows of q32 as "nrs|rk|rasdr|st|pvid|sumst|summe".
  QStringList lines() {
    test::Rows r(station.file("q32.dbf"));
    QStringList out;
    for (size_t i = 0; i < r.size(); ++i)
      out << QStringList{r.text(i, "nrs"), r.text(i, "rk"), r.text(i, "rasdr"), r.text(i, "st"), r.text(i, "pvid"),
                         r.number(i, "sumst").toString(), r.number(i, "summe").toString()}
                 .join(QLatin1Char('|'));
    return out;
  }
};

TEST(JournalOfLimits, NoChosenAccountStopsTheJournalsThatNeedOne) {
  for (bool limits : {true, false}) {
    Limits x;
    mychet = QString();
    EXPECT_FALSE(limits ? journalOfLimits() : journalOfChosenAccounts());
    EXPECT_EQ(x.ui.last().text, "Выберите для расчета счет");
    EXPECT_EQ(x.ui.last().title, "Возврат");
    EXPECT_FALSE(QFile::exists(x.station.file(limits ? "q32.dbf" : "q21.dbf")));
  }
}

TEST(JournalOfLimits, RowsByOrganisationAndCodeInRoublesWithTheMonthColumn) {
  Limits x;
  x.tick("Check3", true);
  x.tick("Check4", true);
  x.tick("Check5", true);
  ASSERT_TRUE(journalOfLimits());
  // A note beginning with the Cyrillic "О" stays out of the month column, the Latin "O" not;
  // January is out of the month; justice, unknown counterparties and other accounts are out.
  EXPECT_EQ(x.lines(), QStringList({"ИТОГО|||||187.00|157.00", "40101|905|0102|211|11111|137.00|107.00",
                                    "40101|905|0104|212|11111|50.00|50.00", "ИТОГО|||||5.00|5.00",
                                    "40105|905|0102|211|11111|5.00|5.00", "ИТОГО|||||20.00|20.00",
                                    "40404|905|0102|211|11111|20.00|20.00", "ВСЕГО|||||212.00|182.00",
                                    "|905|0102|211|11111|162.00|132.00", "|905|0104|212|11111|50.00|50.00"}));
  {
    test::Rows r(x.station.file("q32.dbf"));
    EXPECT_EQ(r.text(0, "korg"), "Управление");
    EXPECT_EQ(r.text(0, "nomb"), "001");
  }
  EXPECT_EQ(shell::zag.get(), "Ассигнования получателей");
  EXPECT_EQ(shell::basa.get(), "q32.dbf");
  EXPECT_EQ(shell::rbasa.get(), "zhlbo.frx");
  EXPECT_EQ(shell::mgrbrw.get(), "zhlbo");
  EXPECT_EQ(itt1.get(), "ВСЕГО");
  EXPECT_EQ(journalContext().unit, "(В руб.)");

  // Without "с Адм.", "с ПВР" and the code totals.
  x.tick("Check3", false);
  x.tick("Check4", false);
  x.tick("Check5", false);
  ASSERT_TRUE(journalOfLimits());
  const QStringList l = x.lines();
  ASSERT_EQ(l.size(), 8);
  EXPECT_EQ(l[1], "40101|000|0102|211||137.00|107.00");
  EXPECT_EQ(l.last(), "ВСЕГО|||||212.00|182.00");
}

TEST(JournalOfLimits, Command2FollowsTheAccountListsCurrentRow) {
  Limits x;
  QPushButton* c2 = x.p->button(QStringLiteral("Command2"));
  EXPECT_EQ(c2->text(), "№ 5 - Расчетов с дебиторами по доходам");
  auto row = [&](const QString& account) {
    for (int i = 0; i < x.p->list1->topLevelItemCount(); ++i)
      if (x.p->list1->topLevelItem(i)->text(0).startsWith(account)) return x.p->list1->topLevelItem(i);
    ADD_FAILURE() << account.toStdString();
    return x.p->list1->topLevelItem(0);
  };
  x.p->list1->setCurrentItem(row(QStringLiteral("1 503 11")));
  EXPECT_EQ(c2->text(), "Журнал учета ассигнований");
  x.p->list1->setCurrentItem(row(QStringLiteral("1 502 11")));
  EXPECT_EQ(c2->text(), "Журнал учета ассигнований");
}

TEST(JournalOfLimits, CardKindByTheFirstChosenAccount) {
  const struct {
    const char* account;
    bool appropriations;
  } cases[] = {{"150311000", true}, {"150111000", false}, {"115030000", true}, {"120511000", false}};
  for (const auto& c : cases) {
    const CardKind k = cardKind(QString::fromLatin1(c.account));
    EXPECT_EQ(k.title, c.appropriations ? "Карточка учёта ассигнований " : "Карточка учёта лимитов бюджетных обязательств ")
        << c.account;
    EXPECT_EQ(k.words, c.appropriations ? "Ассигнования" : "Лимиты бюджетных обязательств") << c.account;
  }
}

// F1 on the journal's row of one of an organisation's codes: the card lists the organisation's
// postings under all its codes (by short name, both of its accounts) for the period, the month
// column with every March posting; in the card F1 does nothing, the Excel button writes a form
// per personal account, and the choice button closes it; the journal comes back as it was.
TEST(JournalOfLimits, CardOverTheJournalAndBack) {
  ui::MainWindow main;
  main.show();
  Limits x;
  orve::test::TempDir program;
  shell::dfoxus1 = program.path() + QStringLiteral("/");
  output::writeTemplates(program.file("OT_EXL"));
  output::registerPrintButton();
  x.p->optiongroup1->setValue(2);  // 1 January to 31 March
  QString journalTitle, cardTitle, inCard, after, again;
  QColor grey, white;
  QStringList cardRows, books;
  QTimer::singleShot(0, [&] {
    shell::Browse* j = shell::browseNamed(QStringLiteral("zhlbo"));
    if (!j) return;
    for (int i = 0; i < 5 && !j->window()->isOpened(); ++i) QApplication::processEvents();
    journalTitle = j->window()->title();
    j->window()->setCurrent(2, 3);  // Управление, code Y
    QTimer::singleShot(0, [&] {
      shell::Browse* c = shell::currentBrowse();
      cardTitle = c->window()->title();
      inCard = QStringList{shell::basa.get(), shell::rbasa.get(), shell::mgrbrw.get(), shell::otkrdoku.get(), rnd.get(),
                           shell::zagxl.get()}
                   .join(QLatin1Char('|'));
      const test::Rows r(x.station.file("q25.dbf"));
      for (size_t i = 0; i < r.size(); ++i)
        cardRows << r.text(i, "nrs") + QLatin1Char('|') + r.text(i, "rasdr") + QLatin1Char('|') + r.text(i, "lich") +
                        QLatin1Char('|') + r.number(i, "sumst").toString() + QLatin1Char('|') + r.number(i, "summe").toString();
      c->window()->keys().trigger(QKeySequence(Qt::Key_F1));  // nothing: one card at a time
      EXPECT_EQ(shell::currentBrowse(), c);
      const QString zag = shell::zag.get();
      shell::brotlbBar()->press(QStringLiteral("bcexlbutton1"));
      EXPECT_EQ(shell::rbasa.get(), "zhlbo1.frx");
      EXPECT_EQ(shell::zag.get(), zag);
      books = QDir(x.station.path()).entryList({QStringLiteral("* *.xlsx")}, QDir::Files, QDir::Name);
      shell::brotlbBar()->press(QStringLiteral("bcctrlwbutton1"));
    });
    j->window()->keys().trigger(QKeySequence(Qt::Key_F1));
    after = QStringList{shell::basa.get(), shell::rbasa.get(), shell::mgrbrw.get(), shell::otkrdoku.get(), rnd.get(),
                        QString::number(j->window()->currentRow()), QString::number(j->window()->currentColumn())}
                .join(QLatin1Char('|'));
    EXPECT_EQ(shell::currentBrowse(), j);
    grey = j->model().colourAt(0, 0);
    white = j->model().colourAt(1, 0);
    // The choice button opens a card again.
    QTimer::singleShot(0, [&] {
      again = shell::basa.get();
      shell::currentBrowse()->window()->end(ui::key::Esc);
    });
    shell::brotlbBar()->press(QStringLiteral("bcctrlwbutton1"));
    j->window()->end(ui::key::Esc);
  });
  ASSERT_TRUE(journalOfLimits());
  EXPECT_TRUE(journalTitle.endsWith("(В руб.)")) << journalTitle.toStdString();
  EXPECT_TRUE(journalTitle.startsWith("Ассигнования получателей")) << journalTitle.toStdString();
  EXPECT_EQ(grey, QColor(216, 208, 200));
  EXPECT_NE(white, grey);
  EXPECT_EQ(cardTitle, "Управление. Ассигнования получателей за период с 01/01/2024 по 31/03/2024. (В руб.)");
  EXPECT_EQ(inCard, "q25.dbf|zhlbo1.frx|zhlbo|ctrl+w|150311|Карточка учёта ассигнований ");
  // Both codes and both accounts of "Управление", not the justice organisation of that name;
  // March in the month column, "О" notes too.
  EXPECT_EQ(cardRows, QStringList({"|0102|40101|100.00|100.00", "|0102|40101|30.00|30.00", "|0102|40101|7.00|7.00",
                                   "|0104|40101|50.00|50.00", "|0102|40101|40.00|0.00", "|0102|40105|5.00|5.00",
                                   "ИТОГО||40105|232.00|192.00"}));
  EXPECT_EQ(books, QStringList({"240331 40101.xlsx", "240331 40105.xlsx"}));
  EXPECT_EQ(after, "q32.dbf|zhlbo.frx|zhlbo|F1||2|3");
  EXPECT_EQ(again, "q25.dbf");
  EXPECT_FALSE(cardOpen());
  EXPECT_TRUE(shell::zagxl.get().isEmpty());

  // The workbook as another reader sees it: the kind of card and the card's total, which goes
  // with the personal account of one of its rows.
  const orve::test::ProcessResult res = orve::test::runPython(QStringLiteral(R"(
import sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]
cells = [str(c.value) for row in ws.iter_rows() for c in row if c.value is not None]
print("Ассигнования" in cells, any("Карточка учёта ассигнований" in c for c in cells), any(c.startswith("ИТОГО") for c in cells))
)"), {x.station.file("240331 40105.xlsx")});
  ASSERT_EQ(res.exitCode, 0) << res.err.toStdString();
  EXPECT_EQ(res.out.trimmed(), "True True True");
}

}  // namespace
}  // namespace orve::books::journals

namespace orve::books::journals {
namespace {

// The report forms of the journal of limits, its card and the journal for chosen accounts print
// the tables those leave, every column bound to a field of its table.
TEST(JournalOfLimits, ReportFormsPrintTheirTables) {
  Limits x;
  ASSERT_TRUE(journalOfLimits());
  {
    // The card computed over the journal's second row without a main window.
    auto q32 = DbfTable::open(x.station.file("q32.dbf"));
    ui::BrowseSpec spec;
    spec.name = QStringLiteral("zhlbo");
    ui::BrowseWindow w(*q32, spec);
    shell::armBrowse(w);
    w.setCurrent(1);
    cardOfLimits();
    EXPECT_EQ(shell::basa.get(), "q32.dbf");  // given back
  }
  shell::rub = 1;  // in thousands with no decimals every row of this journal would be zero
  sp2 = 2;
  ASSERT_TRUE(journalOfChosenAccounts());
  for (const auto& [form, table] : {std::pair{"zhlbo", "q32.dbf"}, {"zhlbo1", "q25.dbf"}, {"zhurnal", "q21.dbf"}}) {
    const QString path = report::findForm(QStringLiteral(ORVE_JOURNALS_FORMS), QString::fromLatin1(form));
    ASSERT_FALSE(path.isEmpty()) << form;
    const report::ReportForm f = report::loadForm(path);
    auto t = DbfTable::open(x.station.file(table));
    ASSERT_GT(t->recordCount(), 1u) << table;
    for (const report::Column& c : f.columns) EXPECT_GE(t->fieldIndex(c.value), 0) << form << " " << c.value.toStdString();
    report::RenderOptions opt;
    opt.vars[QStringLiteral("zag")] = QStringLiteral("Заголовок");
    opt.vars[QStringLiteral("zag1")] = QStringLiteral(" за март 2024 г. ");
    opt.vars[QStringLiteral("zagsw")] = QStringLiteral("Карточка");
    opt.vars[QStringLiteral("prub")] = QStringLiteral("(В руб.)");
    const report::PrintResult r = report::printToPdf(f, *t, opt, x.station.file(QString::fromLatin1(form) + ".pdf"));
    EXPECT_TRUE(r.printed) << form;
    EXPECT_EQ(r.rows, static_cast<int>(t->recordCount())) << form;
    EXPECT_EQ(r.columnPages, 1) << form;  // one landscape sheet wide
  }
}

}  // namespace
}  // namespace orve::books::journals
