// The reference table's entry: the totals by formula levels, the check against the report, the
// passes of the browse and the storing of the budget's table.
#include "exchange/receive/refentry.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QTimer>
#include <gtest/gtest.h>

#include "exchange/receive/tests/station.h"
#include "output/printer.h"
#include "platform/report/printing.h"
#include "platform/ui/browse.h"
#include "platform/ui/events.h"
#include "platform/ui/forms.h"
#include "platform/ui/mainwindow.h"
#include "shell/roles.h"

namespace orve::exchange::receive {
namespace {

using test::dec;
using test::Row;

RefLine line(int u, const char* fm, const char* ctr = "010", const char* kodsp = "0100", const char* kodso1 = "211") {
  RefLine l;
  l.u = u;
  l.vo = QStringLiteral("2");
  l.ctr = QString::fromLatin1(ctr);
  l.kodsp = QString::fromLatin1(kodsp);
  l.kodso1 = QString::fromLatin1(kodso1);
  l.fm = dec(fm);
  return l;
}
Formula formula(int uf, int nf, int u, const char* ukod, const char* nz = "", const char* zn = "", const char* gr = "fm") {
  Formula f;
  f.uf = uf;
  f.nf = nf;
  f.u = u;
  f.f5051 = QStringLiteral("51");
  f.ukod = QString::fromLatin1(ukod);
  f.nz = QString::fromLatin1(nz);
  f.zn = QString::fromLatin1(zn);
  f.gr = QString::fromLatin1(gr);
  return f;
}
// "u:fm:u2" of every line.
QString shown(const std::vector<RefLine>& lines) {
  QStringList out;
  for (const RefLine& l : lines) out << QStringLiteral("%1:%2:%3").arg(l.u).arg(l.fm.toString()).arg(l.u2);
  return out.join(u' ');
}

// Sum formulas: blocks, rows, levels, signs and columns; a typed sum is replaced; no active
// formula leaves every amount.
TEST(TableTotals, SumFormulas) {
  const std::vector<RefLine> base = {line(10000100, "5.00"), line(10000101, "7.00"), line(10000150, "999.00"),
                                     line(10000199, "11.00"), line(10000200, "100.00"), line(10000300, "1.00"),
                                     line(10000301, "0.00")};
  struct Case {
    const char* name;
    std::vector<Formula> formulas;
    const char* expected;
  } cases[] = {
      {"block of 100 but its own result, then a row of level 2 over it",
       {formula(1, 10000150, 10000100, "*"), formula(2, 10000300, 10000150, "")},
       "10000100:5.00: 10000101:7.00: 10000150:23.00:1 10000199:11.00: 10000200:100.00: 10000300:23.00:1 10000301:0.00:"},
      {"two formulas of one level do not see each other",
       {formula(1, 10000150, 10000100, "*"), formula(1, 10000301, 10000150, "")},
       "10000100:5.00: 10000101:7.00: 10000150:23.00:1 10000199:11.00: 10000200:100.00: 10000300:1.00: 10000301:0:1"},
      {"\"fc\" adds nothing, \"-\" subtracts",
       {formula(1, 10000301, 10000100, "", "", "-"), formula(1, 10000301, 10000101, "", "", "", "fc"),
        formula(1, 10000301, 10000200, "")},
       "10000100:5.00: 10000101:7.00: 10000150:999.00: 10000199:11.00: 10000200:100.00: 10000300:1.00: 10000301:95.00:1"},
      {"a typed sum row with nothing to sum becomes 0", {formula(1, 10000150, 10000500, "")},
       "10000100:5.00: 10000101:7.00: 10000150:0:1 10000199:11.00: 10000200:100.00: 10000300:1.00: 10000301:0.00:"},
  };
  for (const Case& c : cases) {
    std::vector<RefLine> lines = base;
    computeTotals(lines, c.formulas);
    EXPECT_EQ(shown(lines), QString::fromLatin1(c.expected)) << c.name;
  }
  // No active formula: another form, an exclusion mark, level 0.
  std::vector<Formula> idle = {formula(1, 10000150, 10000100, "*"), formula(1, 10000150, 10000100, "*"), formula(0, 10000150, 10000100, "*")};
  idle[0].f5051 = QStringLiteral("50");
  idle[1].isk = QStringLiteral("*");
  std::vector<RefLine> lines = base;
  computeTotals(lines, idle);
  EXPECT_EQ(shown(lines), shown(base));
}

// Control rows are raised to their sources, never lowered; a missing one takes the sum, a
// negative one too.
TEST(TableTotals, ControlRows) {
  struct Case {
    const char* entered;
    const char* source;
    const char* expected;
  } cases[] = {{"500.00", "700.00", "700.00"}, {"900.00", "700.00", "900.00"}, {"0.00", "700.00", "700.00"}, {"0.00", "-40.00", "-40.00"}};
  for (const Case& c : cases) {
    std::vector<RefLine> lines = {line(10000100, c.source), line(10000900, c.entered)};
    computeTotals(lines, {formula(1, 10000900, 10000100, "", ">")});
    EXPECT_EQ(lines[1].fm, dec(c.expected)) << c.entered << " " << c.source;
    EXPECT_EQ(lines[1].u2, QStringLiteral("2"));
  }
}

// A line formula adds offset k of the source block into offset k of the result block where that
// row has the result row's line and code 2 and the source's code 1; the result line's rows are
// cleared first, "00" in characters 3–4 of code 1 marking a sum row.
TEST(TableTotals, LineFormula) {
  std::vector<RefLine> lines = {line(10010001, "40.00", "020", "0101"), line(10010002, "8.00", "020", "0102"),
                                line(10020000, "0.00", "030", "0100"),  line(10020001, "3.00", "030", "0101"),
                                line(10020002, "6.00", "030", "0199"),  line(10020003, "9.00", "030", "0300")};
  Formula f = formula(1, 10020000, 10010000, "020*");
  f.nkod = QStringLiteral("030");
  computeTotals(lines, {f});
  EXPECT_EQ(shown(lines), QStringLiteral("10010001:40.00: 10010002:8.00: 10020000:0:1 10020001:40.00: 10020002:0: 10020003:0:1"));
}

// The report's amount by kind + characters 5–8 and 22–24 of its code; expense rows of line 16
// and below with a non-zero code 1 fail when they differ.
TEST(TableCheck, AgainstTheReport) {
  const ReportAmounts report = reportAmounts({{"1001", 1, "2", "000 0100 0000000 000 211", "", {{}, {}, dec("70.00")}},
                                              {"1001", 2, "2", "000 0100 0000000 000 211", "", {{}, {}, dec("1.00")}}});
  struct Case {
    const char* ctr;
    const char* kodsp;
    const char* fm;
    bool fails;
  } cases[] = {{"016", "0100", "60.00", true}, {"016", "0100", "70.00", false}, {"017", "0100", "60.00", false},
               {"010", "0000", "60.00", false}, {"010", "0200", "5.00", true}};
  for (const Case& c : cases) {
    const RefLine l = line(1, c.fm, c.ctr, c.kodsp);
    EXPECT_EQ(failsCheck(l, reportAmount(l, report)), c.fails) << c.ctr << " " << c.kodsp << " " << c.fm;
  }
  EXPECT_EQ(reportAmount(line(1, "0", "016", "0100"), report), dec("70.00"));
}

// The installation of the entry: the schema, the formulas, the report and the stored tables.
struct EntryStation : test::Station {
  ui::MainWindow main;
  QStringList titles;
  std::vector<std::function<void(ui::BrowseWindow&)>> passes;  // what each pass does, its key included
  int browses = 0;
  QTimer poll;
  const std::vector<DbfField> month = {DbfField::C("krn", 8),   DbfField::N("u", 8),      DbfField::C("vo", 1),
                                       DbfField::C("kodsp", 30), DbfField::C("kodso1", 3), DbfField::C("ctr", 3),
                                       DbfField::C("u1", 1),    DbfField::C("u2", 1),     DbfField::N("fm", 16, 2),
                                       DbfField::C("im", 60)};
  EntryStation() : Station(2, QStringLiteral("1001     Район")) {
    formotraHooks().presses.erase(QStringLiteral("2/Bcdobutton4"));
    registerReferenceEntry();
    shell::rub = 1;
    shell::rdv = QDate(2024, 4, 1);
    shell::vvvbrw = 1;
    QFile::remove(file("tsps.dbf"));
    auto s = [](int u, const char* vo, const char* kodsp, const char* kodso1, const char* ctr, const char* im) {
      return Row{{"u", u}, {"vo", vo}, {"kodsp", kodsp}, {"kodso1", kodso1}, {"ctr", ctr}, {"im", im}};
    };
    test::layTable(file("tsps.dbf"),
                   {DbfField::N("u", 8), DbfField::C("vo", 1), DbfField::C("kodsp", 30), DbfField::C("kodso1", 3), DbfField::C("ctr", 3),
                    DbfField::C("u1", 1), DbfField::C("u2", 1), DbfField::C("im", 60), DbfField::C("c_m", 1)},
                   {s(10000300, "2", "0900", "211", "016", "Итого"), s(10000101, "2", "0100", "211", "010", "Зарплата"),
                    s(10000100, "2", "0200", "211", "010", "Оборона"), s(10000001, "1", "0000", "", "001", "Доходы"),
                    s(10000400, "2", "0300", "211", "017", "Прочие")});
    layFormulas({{{"uf", 1}, {"nf", 10000300}, {"u", 10000100}, {"ukod", "*"}, {"f5051", "51"}}});
    test::layTable(monthPath(), {DbfField::C("krn", 8), DbfField::N("u", 6), DbfField::C("vo", 1), DbfField::C("kod", 30),
                                 DbfField::N("gm", 16, 2), DbfField::N("tm", 16, 2), DbfField::N("fm", 16, 2), DbfField::C("im", 254)},
                   {{{"krn", "1001"}, {"vo", "2"}, {"kod", "000 0100 0000000 000 211"}, {"fm", dec("12.00")}},
                    {{"krn", "1001"}, {"vo", "2"}, {"kod", "000 0200 0000000 000 211"}, {"fm", dec("30.00")}},
                    {{"krn", "1001"}, {"vo", "2"}, {"kod", "000 0900 0000000 000 211"}, {"fm", dec("42.00")}}});
    test::layTable(tablesPath(), month,
                   {{{"krn", "1001"}, {"u", 10000101}, {"vo", "2"}, {"kodsp", "0100"}, {"kodso1", "211"}, {"ctr", "010"}, {"fm", dec("10.00")}},
                    {{"krn", "1001"}, {"u", 10000100}, {"vo", "2"}, {"kodsp", "0200"}, {"kodso1", "211"}, {"ctr", "010"}, {"fm", dec("30.00")}},
                    {{"krn", "1002"}, {"u", 10000100}, {"vo", "2"}, {"kodsp", "0200"}, {"kodso1", "211"}, {"ctr", "010"}, {"fm", dec("4.00")}}});
    main.show();
    QObject::connect(&poll, &QTimer::timeout, &main, [this] {
      ui::BrowseWindow* w = main.findChild<ui::BrowseWindow*>(QStringLiteral("fsp"));
      if (!w) w = main.findChild<ui::BrowseWindow*>(QStringLiteral("fsp1"));
      if (!w || !w->isOpened() || w->ended() || size_t(browses) >= passes.size()) return;
      titles << w->title();
      passes[size_t(browses++)](*w);
    });
    poll.start(10);
  }
  void layFormulas(const std::vector<Row>& rows) {
    QFile::remove(file("contro51.dbf"));
    test::layTable(file("contro51.dbf"),
                   {DbfField::N("nom", 4), DbfField::C("vo", 1), DbfField::C("isk", 1), DbfField::C("f5051", 2), DbfField::N("uf", 2),
                    DbfField::C("nz", 1), DbfField::N("nf", 8), DbfField::C("nkod", 3), DbfField::N("u", 8), DbfField::C("ukod", 4),
                    DbfField::C("zn", 1), DbfField::C("gr", 2)},
                   rows);
  }
  QString tablesPath() const { return monthFile(db, QStringLiteral("raifos"), QStringLiteral("03")); }
  QStringList stored() const { return test::rowsWith(tablesPath(), {"krn", "u", "ctr", "kodsp", "fm", "u2"}); }
  QByteArray digest() const {
    QFile f(tablesPath());
    f.open(QIODevice::ReadOnly);
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha1);
  }
};

void key(ui::BrowseWindow& w, int k, Qt::KeyboardModifiers m = Qt::NoModifier) { ui::pressKey(&w.view(), k, m); }
const char* const kMdk = "МДК не выполнен. Расходы в справочной таблице не соответствуют отчёту.  Ctrl-R -замена суммы в справочной по "
                         "строке. После замены выполните пересчёт итогов.";

// The left click through the page: the stored table laid on the schema, its sum computed, the
// check's message on the failing row, Ctrl+R taking the report's amount, "!" recomputing, and
// Yes storing the budget's rows with an amount, the other budget's kept, and so the budget's own
// rows of kinds "1" and "5", which the entered table does not show.
TEST(TableEntry, CheckedCorrectedAndStored) {
  EntryStation e;
  {
    auto t = DbfTable::open(e.tablesPath(), OpenMode::Exclusive);
    for (const Row& row : {Row{{"krn", "1001"}, {"u", 10000050}, {"vo", "1"}, {"kodsp", "101"}, {"ctr", "001"}, {"fm", dec("7.00")}},
                           Row{{"krn", "1001"}, {"u", 10000500}, {"vo", "5"}, {"kodsp", "0105"}, {"ctr", "050"}, {"fm", dec("9.00")}}}) {
      DbfRecord r = t->blank();
      for (const auto& [k, v] : row) r.set(k, v);
      t->append(r);
    }
  }
  shell::vvvbud = 2;
  ui::Form form{QStringLiteral("formotra"), QString::fromUtf8(kFormCaption)};
  Frame f = buildFrame(form);
  openFrame(f);
  form.show();
  f.pages->setCurrentIndex(1);
  rnode = QStringLiteral("1001     Район");
  shell::rub = 1;  // March opens in thousands
  QString reportShown, failingRow;
  e.passes = {[&](ui::BrowseWindow& w) {
                // The row of 0100 differs from the report (10 against 12): the cursor is on it.
                const DbfRecord r = w.model().table().read(w.model().recnoAt(w.currentRow()));
                failingRow = rtrim(r.get(QStringLiteral("kodsp")).text());
                reportShown = w.model().data(w.model().index(w.currentRow(), 5), Qt::DisplayRole).toString();
                key(w, Qt::Key_R, Qt::ControlModifier);
                key(w, Qt::Key_W, Qt::ControlModifier);
              },
              [&](ui::BrowseWindow& w) { key(w, Qt::Key_Escape); }};
  e.ui.answer(ui::Answer::Ok).answer(ui::Answer::Yes);
  test::click(f.page[1]->findChild<QWidget*>(QStringLiteral("Bcdobutton4")));
  closeFrame(f);
  ASSERT_EQ(e.browses, 2);
  EXPECT_EQ(e.titles[0], QStringLiteral("Ctrl-R -замена суммы в справочной по строке. 1001     Район  Справочная таблица на 01.04.2024 г.  В рублях "));
  EXPECT_EQ(failingRow, QStringLiteral("0100"));
  EXPECT_EQ(reportShown.remove(u' '), QStringLiteral("12.00"));
  const auto asked = e.ui.questions();
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0].text, QString::fromUtf8(kMdk));
  EXPECT_EQ(asked[0].title, QStringLiteral("Ошибка!"));
  EXPECT_EQ(asked[1].text, QStringLiteral("Сохранить справочную таблицу к отчёту об исполнении бюджета на сервер?"));
  EXPECT_EQ(asked[1].title, QStringLiteral("1001     Район"));  // nothing fails after Ctrl+R
  EXPECT_EQ(asked[1].preselected, ui::Answer::Yes);
  EXPECT_EQ(e.stored(), (QStringList{"1002|10000100|010|0200|4.00|", "1001|10000050|001|101|7.00|",
                                     "1001|10000500|050|0105|9.00|", "1001|10000100|010|0200|30.00|",
                                     "1001|10000101|010|0100|12.00|", "1001|10000300|016|0900|42.00|1"}));
  // The print button's form over the working table, the rows with an amount.
  const QString pdf = e.dir.path() + QStringLiteral("/oaotsp1.pdf");
  report::RenderOptions o;
  o.vars[QStringLiteral("zag")] = Value(e.titles[0]);
  report::applyClauses(QStringLiteral("FOR fm <> 0"), o);
  auto q11 = DbfTable::open(e.station(QStringLiteral("q11.dbf")), OpenMode::ReadOnly);
  EXPECT_EQ(report::printToPdf(output::ReportPrinter::load(QStringLiteral("oaotsp1.frx")), *q11, o, pdf).rows, 3);
  const QString text = orve::test::runProgram(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")}).out;
  EXPECT_TRUE(text.contains(QStringLiteral("таблица на 01.04.2024"))) << text.toStdString();
  for (const char* row : {"2 +010 +0200 +211 +Оборона +30.00", "2 +010 +0100 +211 +Зарплата +12.00", "2 +016 +0900 +211 +Итого +42.00"})
    EXPECT_TRUE(text.contains(QRegularExpression(QString::fromUtf8(row)))) << row << text.toStdString();
  EXPECT_FALSE(text.contains(QStringLiteral("Прочие"))) << text.toStdString();
}

// The right click has no check; Esc still asks, No leaves the file byte-identical; the observer
// sees the table and stores nothing; old formulas, the root and a missing report refuse.
TEST(TableEntry, RefusalsAndNoStoring) {
  EntryStation e;
  const QByteArray before = e.digest();
  e.passes = {[&](ui::BrowseWindow& w) { key(w, Qt::Key_Escape); }};
  e.ui.answer(ui::Answer::No);
  {
    // The right click of the page's button.
    ui::Form form{QStringLiteral("formotra"), QString::fromUtf8(kFormCaption)};
    Frame f = buildFrame(form);
    openFrame(f);
    form.show();
    f.pages->setCurrentIndex(1);
    rnode = QStringLiteral("1001     Район");
    shell::rub = 1;
    QWidget* b = f.page[1]->findChild<QWidget*>(QStringLiteral("Bcdobutton4"));
    const QPointF at = QRectF(b->rect()).center();
    QMouseEvent press(QEvent::MouseButtonPress, at, b->mapToGlobal(at), Qt::RightButton, Qt::RightButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, b->mapToGlobal(at), Qt::RightButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(b, &press);
    QCoreApplication::sendEvent(b, &release);
    closeFrame(f);
  }
  ASSERT_EQ(e.browses, 1);
  EXPECT_EQ(e.titles[0], QStringLiteral("1001     Район  Справочная таблица на 01.04.2024 г. В рублях "));
  ASSERT_EQ(e.ui.questions().size(), 1u);
  EXPECT_EQ(e.ui.last().title, QStringLiteral("1001     Район"));
  EXPECT_EQ(e.digest(), before);

  shell::grparol = shell::roles::observer();
  e.passes.push_back([&](ui::BrowseWindow& w) {
    EXPECT_TRUE(w.spec().readOnly);
    key(w, Qt::Key_Escape);
  });
  e.ui.clear();
  e.ui.answer(ui::Answer::Ok);
  referenceEntry(true, 2);
  EXPECT_EQ(e.browses, 2);
  ASSERT_EQ(e.ui.questions().size(), 1u);  // the check's message only
  EXPECT_EQ(e.ui.questions()[0].text, QString::fromUtf8(kMdk));
  EXPECT_EQ(e.digest(), before);
  shell::grparol = QStringLiteral("KOVRIDAN");

  // Pending rows stay pending while the entry refuses.
  writeTablePending({TableRow{"1001", 0, "2", "0100", "211", "010", "", dec("5.00")}});
  struct Refusal {
    std::function<void()> set;
    const char* text;
  } refusals[] = {
      {[&] { e.layFormulas({{{"uf", 1}, {"nf", 10000300}, {"u", 500}, {"f5051", "51"}}}); },
       "Не установлен  новый файл контрольных соотношений для справочной таблицы"},
      {[&] { rnode = QStringLiteral("10000000 Бюджеты"); }, "Не выбран бюджет."},
      {[&] { rnode = QStringLiteral("1002     Другой"); },
       "Нет отчёта об исполнении бюджета? МДК -не может быть выполнен. Выполните формирование отчета и вернитесь к просмотру "
       "справочной таблице с учётом МДК."},
  };
  for (const Refusal& r : refusals) {
    e.layFormulas({{{"uf", 1}, {"nf", 10000300}, {"u", 10000000}, {"ukod", "*"}, {"f5051", "51"}}});
    rnode = QStringLiteral("1001     Район");
    r.set();
    e.ui.clear();
    e.ui.answer(ui::Answer::Yes);
    referenceEntry(true, 2);
    EXPECT_EQ(e.ui.last().text, QString::fromUtf8(r.text));
    EXPECT_EQ(e.browses, 2) << r.text;
    EXPECT_EQ(impext.get(), 1) << r.text;
  }
  EXPECT_EQ(e.ui.last().title, QStringLiteral("Внимание!"));
  EXPECT_EQ(e.ui.last().preselected, ui::Answer::No);
  EXPECT_EQ(e.digest(), before);
}

// Pending rows of an import are laid on, in thousands rounded to whole units; "По заполненным"
// with nothing stored shows every schema row; `vvvbrw` 2 locks the amount.
TEST(TableEntry, PendingThousandsAndEveryRow) {
  EntryStation e;
  shell::rub = 1000;
  shell::vvvbrw = 2;
  writeTablePending({TableRow{"1001", 0, "2", "0200", "211", "010", "", dec("12.60")}});
  int rows = 0;
  bool locked = false;
  e.passes = {[&](ui::BrowseWindow& w) {
    rows = w.model().rowCount();
    for (const ui::BrowseColumn& c : w.spec().columns)
      if (c.field == u"fm") locked = c.readOnly;
    key(w, Qt::Key_Escape);
  }};
  e.ui.answer(ui::Answer::Yes);
  referenceEntry(false, 2);
  EXPECT_EQ(rows, 2);  // the row laid on and its sum
  EXPECT_TRUE(locked);
  EXPECT_EQ(impext.get(), 0);
  EXPECT_EQ(e.stored(), (QStringList{"1002|10000100|010|0200|4.00|", "1001|10000100|010|0200|13.00|", "1001|10000300|016|0900|13.00|1"}));
  // Nothing stored nor pending for the budget: every row of the entered table.
  rnode = QStringLiteral("1003     Пустой");
  e.passes.push_back([&](ui::BrowseWindow& w) {
    rows = w.model().rowCount();
    key(w, Qt::Key_Escape);
  });
  e.ui.answer(ui::Answer::No);
  referenceEntry(false, 2);
  EXPECT_EQ(rows, 4);
}

// The schema's marks: the first formula of a result decides "1" or "2", a line sum formula
// marks its line's "00" rows and clears the others, rows no formula names keep their mark.
TEST(TableSchema, MarkedFromTheFormulas) {
  orve::test::TempDir dir;
  const QString path = dir.file("tsps.dbf");
  auto row = [](int u, const char* ctr, const char* kodsp, const char* u2) {
    return Row{{"u", u}, {"ctr", ctr}, {"kodsp", kodsp}, {"u2", u2}};
  };
  test::layTable(path, {DbfField::N("u", 8), DbfField::C("ctr", 3), DbfField::C("kodsp", 30), DbfField::C("u2", 1)},
                 {row(10000100, "010", "0100", ""), row(10000200, "010", "0200", "2"), row(10000300, "010", "0300", "1"),
                  row(10020000, "030", "0100", ""), row(10020001, "030", "0101", "2"), row(10000400, "040", "0400", "")});
  Formula line = formula(1, 10020000, 10010000, "020*");
  line.nkod = QStringLiteral("030");
  Formula control = formula(2, 10000200, 10000100, "", ">");
  control.f5051 = QStringLiteral("50");  // any form, exclusion mark or level
  control.isk = QStringLiteral("*");
  EXPECT_EQ(markSchema(path, {formula(1, 10000100, 10000300, ""), formula(1, 10000100, 10000300, "", ">"), control, line,
                              formula(0, 10000400, 10000100, "", ">")}),
            4);
  EXPECT_EQ(test::rowsWith(path, {"u", "u2"}), (QStringList{"10000100|1", "10000200|2", "10000300|1", "10020000|1", "10020001|",
                                                            "10000400|2"}));
}

// The page's two browses: the formulas titled with the result's name, read only but after
// Ctrl+Q, an old table refused; the schema marked and shown, an old schema named, a wrong
// exclusion mark refused; the observer's schema read only and unmarked.
TEST(TableSchema, BrowsesOfThePage) {
  EntryStation e;
  e.poll.stop();
  auto row = [](int u, const char* vo, const char* im) { return Row{{"u", u}, {"vo", vo}, {"kodsp", "0100"}, {"im", im}}; };
  QFile::remove(e.file("tsps.dbf"));
  test::layTable(e.file("tsps.dbf"),
                 {DbfField::N("u", 8), DbfField::C("vo", 1), DbfField::C("kodsp", 30), DbfField::C("kodso1", 3), DbfField::C("ctr", 3),
                  DbfField::C("u2", 1), DbfField::C("im", 60), DbfField::C("c_m", 1), DbfField::C("c_c", 1), DbfField::C("c_k", 1)},
                 {row(10000300, "2", "Итого"), row(10000100, "2", "Оборона")});
  ui::BrowseWindow* seen = nullptr;
  std::function<void(ui::BrowseWindow&)> look;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, &e.main, [&] {
    for (const char* n : {"cpr", "TSPRA"}) {
      auto* w = e.main.findChild<ui::BrowseWindow*>(QString::fromLatin1(n));
      if (w && w->isOpened() && !w->ended() && w != seen) {
        seen = w;
        look(*w);
        key(*w, Qt::Key_Escape);
      }
    }
  });
  poll.start(10);
  QStringList headers;
  bool readOnly = false;
  QString name;
  look = [&](ui::BrowseWindow& w) {
    headers.clear();
    for (const ui::BrowseColumn& c : w.spec().columns) headers << c.header;
    readOnly = w.spec().readOnly;
    name = w.title();
  };
  auto press = [&](const char* button) {
    seen = nullptr;
    formotraHooks().presses[QString::fromLatin1(button)].left();
  };
  press("2/Bcdobutton2");
  EXPECT_EQ(name, QStringLiteral("Формулы расчётов и контрольных соотношений."));
  EXPECT_EQ(headers.last(), QStringLiteral("Наименование результата"));
  EXPECT_TRUE(readOnly);
  ui::setLastKey(ui::key::CtrlQ);
  press("2/Bcdobutton2");
  EXPECT_FALSE(readOnly);
  ui::setLastKey(0);

  // The schema: the sum's result marked, the wrong mark refused.
  QString refused;
  look = [&](ui::BrowseWindow& w) {
    headers.clear();
    for (const ui::BrowseColumn& c : w.spec().columns) headers << c.header;
    readOnly = w.spec().readOnly;
    name = w.title();
    const int cc = int(headers.indexOf(QStringLiteral("БС")));
    w.model().setData(w.model().index(0, cc), QStringLiteral("y"), Qt::EditRole);
    refused = w.model().table().read(1).get(QStringLiteral("c_c")).text().trimmed();
  };
  press("2/Bcdobutton3");
  EXPECT_EQ(headers.join(u'|'), QStringLiteral("Р|№|Код1|Код2|Стр|МБ|БС|КБС|Наименование"));
  EXPECT_FALSE(readOnly);
  EXPECT_EQ(refused, QString());
  EXPECT_EQ(e.ui.last().text, QStringLiteral("Х не использовать для бюджета субъекта или ПУСТО"));
  EXPECT_EQ(e.ui.last().title, QStringLiteral("Ошибка!"));
  EXPECT_EQ(test::rowsWith(e.file("tsps.dbf"), {"u", "u2"}), (QStringList{"10000300|1", "10000100|"}));

  // The observer: read only, nothing marked.
  {
    auto t = DbfTable::open(e.file("tsps.dbf"), OpenMode::Exclusive);
    DbfRecord r = t->read(1);
    r.set(QStringLiteral("u2"), QString());
    t->write(r);
  }
  shell::grparol = shell::roles::observer();
  look = [&](ui::BrowseWindow& w) {
    readOnly = w.spec().readOnly;
    name = w.title();
  };
  press("2/Bcdobutton3");
  EXPECT_TRUE(readOnly);
  EXPECT_EQ(test::rowsWith(e.file("tsps.dbf"), {"u", "u2"}), (QStringList{"10000300|", "10000100|"}));
  shell::grparol = QStringLiteral("KOVRIDAN");

  // Old files: the formulas refused, the schema named and still shown.
  e.ui.clear();
  e.layFormulas({{{"uf", 1}, {"nf", 10000300}, {"u", 500}, {"f5051", "51"}}});
  name.clear();
  press("2/Bcdobutton2");
  EXPECT_EQ(name, QString());
  EXPECT_EQ(e.ui.last().text, QStringLiteral("Не установлен  новый файл контрольных соотношений для справочной таблицы"));
  e.layFormulas({{{"uf", 1}, {"nf", 10000300}, {"u", 10000000}, {"f5051", "51"}}});
  {
    auto t = DbfTable::open(e.file("tsps.dbf"), OpenMode::Exclusive);
    DbfRecord r = t->blank();
    r.set(QStringLiteral("u"), 500);
    t->append(r);
  }
  e.ui.clear();
  e.ui.answer(ui::Answer::Ok);
  name.clear();
  press("2/Bcdobutton3");
  EXPECT_EQ(e.ui.questions().at(0).text, QStringLiteral("Не установлена новая схема справочной таблицы"));
  EXPECT_EQ(name, QStringLiteral("Схема месячного отчёта."));
}

// Two workstations store their budgets' tables at once, and one killed while storing leaves
// the former rows or the whole new table.
TEST(TableStoring, TwoWorkstationsAndAKilledOne) {
  orve::test::TempDir dir;
  const QString path = dir.file("raifos03.dbf");
  const std::vector<DbfField> fields = {DbfField::C("krn", 8), DbfField::N("u", 8), DbfField::C("kodsp", 30), DbfField::N("fm", 16, 2)};
  test::layTable(path, fields, {{{"krn", "1001"}, {"u", 1}, {"fm", dec("1.00")}}, {{"krn", "1002"}, {"u", 1}, {"fm", dec("2.00")}}});
  auto table = [](const char* krn, int n) {
    std::vector<TableRow> rows;
    for (int i = 0; i < n; ++i) rows.push_back(TableRow{QString::fromLatin1(krn), i + 1, "2", QString::number(i), "", "", "", dec("1.00")});
    return rows;
  };
  auto store = [&](const char* krn, int n) {
    const std::vector<TableRow> rows = table(krn, n);
    replaceSharedWith(path, [krn](const QString& k) { return compareText(k, QString::fromLatin1(krn)) == 0; },
                      [&](DbfTable& t) { appendTables(t, rows); });
  };
  auto rowsOf = [](const QString& p) { return test::rowsWith(p, {"krn", "u", "fm"}); };
  auto retrying = [&](const char* krn, int n) {
    for (int attempt = 0; attempt < 2000; ++attempt) {
      try {
        store(krn, n);
        _exit(0);
      } catch (const FileInUse&) {
        usleep(20000);
      } catch (...) {
        _exit(2);
      }
    }
    _exit(1);
  };
  const pid_t a = fork();
  if (a == 0) retrying("1001", 300);
  const pid_t b = fork();
  if (b == 0) retrying("1002", 200);
  int status = 0;
  waitpid(a, &status, 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  waitpid(b, &status, 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  const QStringList both = rowsOf(path);
  EXPECT_EQ(both.filter(QStringLiteral("1001|")).size(), 300);
  EXPECT_EQ(both.filter(QStringLiteral("1002|")).size(), 200);
  // The killed one: the former rows or the whole new table, the other budget's rows kept.
  const int killed = test::killWhileStoring(
      path, [&] { store("1002", 20000); }, both,
      [](const QStringList& now) {
        return now.filter(QStringLiteral("1002|")).size() == 20000 && now.filter(QStringLiteral("1001|")).size() == 300;
      },
      rowsOf);
  EXPECT_GT(killed, 0);
}

}  // namespace
}  // namespace orve::exchange::receive
