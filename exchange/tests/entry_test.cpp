// The report entry: the report laid on its scheme, recomputed at every pass, the balance
// question, and the storing of the budget's whole report.
#include "exchange/entry.h"

#include <QProcess>
#include <QTimer>
#include <QToolButton>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/dbf/journal.h"
#include "platform/engine/cursor.h"
#include "platform/engine/tags.h"
#include <gtest/gtest.h>

#include "exchange/formotra.h"
#include "exchange/checktable.h"
#include "exchange/formvars.h"
#include "exchange/tests/fixture.h"
#include "output/gridexl.h"
#include "output/printbtn.h"
#include "output/printer.h"
#include "platform/report/printing.h"
#include "platform/ui/browse.h"
#include "platform/ui/events.h"
#include "platform/ui/mainwindow.h"
#include "shell/brwtoolbar.h"
#include "shell/commands.h"
#include "shell/layouts.h"
#include "shell/roles.h"

namespace orve::exchange {
namespace {

using test::click;
using test::dec;
using test::Row;

// The layout of a month's report table, shared by the entry tests and the storing test. `gm`, `tm`
// and `fm` are the amounts with two decimals, and `krn` has eight characters, so shorter budget
// codes are compared with their trailing blanks in mind.
const std::vector<DbfField> kMonth = {DbfField::C("krn", 8),    DbfField::N("u", 6),      DbfField::C("vo", 1),
                                      DbfField::C("kod", 30),   DbfField::N("gm", 16, 2), DbfField::N("tm", 16, 2),
                                      DbfField::N("fm", 16, 2), DbfField::C("im", 254)};
// A stored line with the fields the tests check; `u`, `tm` and `im` are left out of the row.
Row stored(const char* krn, const char* kod, const char* vo, const char* gm, const char* fm) {
  return {{"krn", krn}, {"kod", kod}, {"vo", vo}, {"gm", dec(gm)}, {"fm", dec(fm)}};
}

// Gives the live records as "krn|kod|gm|fm" in the order they lie in the file, so a comparison
// sees order as well as content. Records marked deleted are skipped, because a replaced row may
// still lie in the table.
QStringList rowsOf(const QString& path) {
  QStringList out;
  auto t = DbfTable::open(path, OpenMode::Shared);
  t->scan([&](const DbfRecord& r) {
    if (!r.deleted())
      out << rtrim(r.get(QStringLiteral("krn")).text()) + QLatin1Char('|') + rtrim(r.get(QStringLiteral("kod")).text()) +
                 QLatin1Char('|') + r.get(QStringLiteral("gm")).number().toString() + QLatin1Char('|') +
                 r.get(QStringLiteral("fm")).number().toString();
    return true;
  });
  return out;
}

// The print button's report writer: the form as a PDF, read back as text.
class PdfWriter : public output::PrintWriter {
 public:
  // Stands in for the printer: preview() renders the form to this path and keeps what can be read
  // back from it in `text`, and the table's file name in `table`. Both hold the last preview.
  explicit PdfWriter(QString pdf) : pdf_(std::move(pdf)) {}
  QString text, table;
  bool formExists(const QString& form) override { return output::ReportPrinter().formExists(form); }
  void pageSetup() override {}
  // A marker text: if the button fell back to a quick report, the checks on the printed form would
  // fail and show this.
  void createQuick(const QString&, DbfTable&) override { text = QStringLiteral("quick report"); }
  bool preview(const QString& form, DbfTable& t, const QString& clauses) override {
    report::RenderOptions o;
    o.vars[QStringLiteral("zag")] = Value(shell::zag.get());
    // The clauses come from the print button and may narrow the lines, so they have to be in the
    // options before rendering.
    report::applyClauses(clauses, o);
    report::printToPdf(output::ReportPrinter::load(form), t, o, pdf_);
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf_, QStringLiteral("-")});
    // The output is read after the program has ended; reading earlier could give a part of the
    // text.
    p.waitForFinished();
    text = QString::fromUtf8(p.readAllStandardOutput());
    // Lower case, so that the comparison does not depend on how the path was spelled.
    table = paths::fileName(t.path()).toLower();
    return true;
  }
  bool printCopy(const QString&, DbfTable&, const QString&) override { return true; }
  bool printerReady() override { return false; }

 private:
  QString pdf_;
};

// The rules without a window. carryAnnual() takes the annual assignment `gm` from earlier rows,
// layRows() puts stored rows on the scheme's lines, and entryTitle() builds the heading.
TEST(EntryRules, CarriedAnnualAssignments) {
  struct Case {
    int month, rub;
    bool right;
    // The earlier row holds 5. It is multiplied by 1000 for months 3 and 10 with `rub` 1 and the
    // left click; it stays 5 in month 11, with `rub` 1000, or with the right click. In month 1
    // nothing is carried and the line keeps its 9.
    const char* gm;
  } cases[] = {{2, 1000, false, "5.00"}, {10, 1, false, "5000.00"}, {3, 1, false, "5000.00"},
               {11, 1, false, "5.00"},   {3, 1, true, "5.00"},      {1, 1, false, "9.00"}};
  for (const Case& c : cases) {
    std::vector<Line> lines(2);
    lines[0].vo = QStringLiteral("1");
    // The trailing blank is deliberate: the code must still match "K1" of the earlier row.
    lines[0].kod = QStringLiteral("K1 ");
    lines[1].vo = QStringLiteral("1");
    lines[1].kod = QStringLiteral("K2");
    lines[0].a.gm = lines[1].a.gm = dec("9");
    // The K2 row belongs to `vo` 2 while the line has `vo` 1, so it finds no match. Its former 9
    // is then cleared to zero, except in month 1.
    carryAnnual(lines, {{"1001    ", 0, "1", "K1", "", {dec("5"), {}, {}}}, {"1001    ", 0, "2", "K2", "", {dec("7"), {}, {}}}}, c.month,
                c.rub, c.right);
    EXPECT_EQ(lines[0].a.gm, dec(c.gm)) << c.month << " " << c.rub << c.right;
    EXPECT_EQ(lines[1].a.gm, c.month == 1 ? dec("9") : Decimal()) << c.month;  // another section has none
  }
  std::vector<Line> lines(1);
  lines[0].kod = QStringLiteral("K1");
  QStringList missing;
  // The line has no `vo` and the row has "1", so this match rests on the code, with blanks on both
  // sides ignored. The row's three amounts are `gm`, `tm` and `fm` in that order. K9 has no line
  // and is reported as missing.
  layRows(lines, {{"", 0, "1", "  K1 ", "", {dec("1"), dec("2"), dec("3")}}, {"", 0, "1", "K9", "", {dec("1"), {}, {}}}}, &missing);
  EXPECT_EQ(lines[0].a.fm, dec("3"));
  EXPECT_EQ(missing, QStringList{"K9"});
  EXPECT_EQ(entryTitle(QStringLiteral("1001     Район  "), QDate(2024, 4, 1), false, 1000),
            QStringLiteral("1001     Район  Отчёт об исполнении бюджета на 01.04.2024 г. В тыс.руб. "));
}

// Which fields each click shows, in which order, how they are headed and which may be edited.
TEST(EntryColumns, ShownHeadedAndLocked) {
  orve::test::TempDir dir;
  // The fields stand in another order than the expected columns, and several of them, such as
  // `krn`, `klient` and `c_m`, must not appear in any case below.
  auto work = DbfTable::create(dir.file("q11.dbf"),
                               {DbfField::C("krn", 8), DbfField::N("gm", 16, 2), DbfField::N("tm", 16, 2), DbfField::N("fm", 16, 2),
                                DbfField::N("u", 6), DbfField::C("vo", 1), DbfField::C("kod", 30), DbfField::C("im", 80),
                                DbfField::N("itog1", 9, 2), DbfField::C("klient", 10), DbfField::C("c_m", 1), DbfField::C("u2", 1),
                                DbfField::C("d", 1), DbfField::C("prim", 10)});
  ui::BrowseColumn sent;
  sent.header = QStringLiteral("Передано");
  // A column with `compute` has no field behind it; the loop below recognises the transferred sum
  // by that.
  sent.compute = [](const DbfRecord&) { return Value(Decimal()); };
  struct Case {
    bool right;
    int plan;
    bool observer;
    int vvvbrw, rub;
    bool sent;
    const char* headers;
    // One letter per column, in the order of `headers`: in "--R-RRR-" the third is the computed
    // sum, which is locked even where the amounts beside it can be edited.
    const char* locked;  // R: read-only
    const char* amountPicture;
    const char* sentPicture;
  } cases[] = {
      {false, 3, false, 1, 1, true, "gm|fm|Передано|u|Вид|Код|Наименование|prim", "--R-RRR-", "999 999 999 999 999.99",
       "999 999 999 999 999.9"},
      {false, 1, false, 2, 1000, true, "gm|fm|Передано|u|Вид|Код|Наименование|prim", "RRR-RRR-", "99 999 999 999", "99 999 999 999.9"},
      {false, 3, true, 1, 1, false, "gm|fm|u|Вид|Код|Наименование|prim", "RRRRRRR", "999 999 999 999 999.99", ""},
      {true, 1, false, 1, 1, true, "Вид|Код|gm|tm|fm|Передано|Наименование", "RR---RR", "99 999 999 999", ""},
      {true, 2, false, 1, 1000, false, "Вид|Код|fm|Наименование", "RR-R", "99 999 999 999", ""},
  };
  for (const Case& c : cases) {
    ColumnRules rules{c.right, c.plan, c.observer, c.vvvbrw, c.rub, [](const QString& f) -> std::optional<QString> {
                        static const std::map<QString, QString> dictionary{{"KOD", "Код"}, {"VO", "Вид"}, {"IM", "Наименование"}};
                        // The dictionary is keyed in upper case. A field it does not know is
                        // headed by its own name, which is why `gm`, `fm`, `u` and `prim` appear
                        // as they are.
                        auto it = dictionary.find(f.toUpper());
                        return it == dictionary.end() ? std::nullopt : std::optional<QString>(it->second);
                      }};
    // A null pointer leaves the transferred column out; the cases without it have one column
    // fewer.
    const auto columns = entryColumns(*work, rules, c.sent ? &sent : nullptr);
    QStringList headers;
    QString locked;
    for (const ui::BrowseColumn& col : columns) {
      headers << col.header;
      locked += col.readOnly ? u'R' : u'-';
      if (col.field == u"fm") {
        EXPECT_EQ(col.picture, QString::fromLatin1(c.amountPicture)) << c.headers;
      }
      if (col.compute) {
        EXPECT_EQ(col.picture, QString::fromLatin1(c.sentPicture));
        // The computed column has a fixed width that depends on the click: 15 for the right one,
        // 25 for the left one.
        EXPECT_EQ(col.width, c.right ? 15 : 25);
      }
    }
    EXPECT_EQ(headers.join(u'|'), QString::fromUtf8(c.headers));
    EXPECT_EQ(locked, QString::fromLatin1(c.locked)) << c.headers;
  }
}

// An installation with a scheme of three lines and a month table, and a timer that plays the user.
// reportEntry() blocks in its browse; the timer finds the window, notes its title, runs `during`
// and sends the next key of `keys`. A test fills `keys` and the answers before the call, one key
// for each pass expected, and reads the results after it.
struct Entry : test::Installation {
  ui::MainWindow main;
  int browses = 0;
  QStringList titles;
  std::vector<std::pair<int, Qt::KeyboardModifiers>> keys;  // what each pass of the browse is left with
  std::function<void(ui::BrowseWindow&)> during;             // done in each pass before its key
  QTimer poll;
  Entry() : Installation(2024, 3) {
    main.show();
    m2 = QStringLiteral("03");
    fos = QStringLiteral("raifo03");
    rnode = QStringLiteral("1001     Район");
    impext = 0;
    shell::rub = 1;
    // The report of month 03 is dated the first day of the next month, and the title shows this
    // date.
    shell::rdv = QDate(2024, 4, 1);
    QFile::remove(file("tsp428.dbf"));
    // Revenues less expenses make the balance line.
    std::vector<DbfField> f{DbfField::N("u", 6), DbfField::C("vo", 1), DbfField::C("kod", 30), DbfField::C("im", 80),
                            DbfField::N("itog1", 9, 2), DbfField::C("c_m", 1)};
    // The codes K1, K2 and B are the whole scheme: B has no stored row and gets its amount from
    // the recomputation, 5 - 3 = 2 with the rows below.
    test::layTable(file("tsp428.dbf"), f,
                   {{{"u", 10}, {"vo", "1"}, {"kod", "K1"}, {"im", "Доходы"}, {"itog1", dec("90.00")}},
                    {{"u", 20}, {"vo", "2"}, {"kod", "K2"}, {"im", "Расходы"}, {"itog1", dec("-90.00")}},
                    {{"u", 90}, {"vo", "9"}, {"kod", "B"}, {"im", "Баланс"}}});
    // Budget 10010001 begins with the same digits as 1001 and must survive the storing of 1001. K9
    // is in the table but not in the scheme.
    test::layTable(monthFile(db, QStringLiteral("raifo"), QStringLiteral("03")), kMonth,
                   {stored("1001", "K1", "1", "0", "5"), stored("1001", "K2", "2", "0", "3"), stored("10010001", "K1", "1", "0", "7"),
                    stored("1001", "K9", "1", "0", "1")});
    QObject::connect(&poll, &QTimer::timeout, &main, [this] {
      auto* w = main.findChild<ui::BrowseWindow*>(QStringLiteral("otra"));
      // Once the keys are used up the browse is left alone, so a pass the test did not expect
      // would stay open instead of being ended silently.
      if (!w || !w->isOpened() || w->ended() || size_t(browses) >= keys.size()) return;
      titles << w->title();
      if (during) during(*w);
      // `browses` is both the count of passes and the index of the next key; a test that starts
      // `keys` afresh must set it back to 0.
      const auto [key, mods] = keys[size_t(browses++)];
      ui::pressKey(&w->view(), key, mods);
    });
    poll.start(10);
  }
  QString month() const { return monthFile(db, QStringLiteral("raifo"), QStringLiteral("03")); }
};

// "!" recomputes at once; Esc on the unbalanced report asks; the storing replaces the
// budget's own rows only, named codes the scheme lacks first.
TEST(ReportEntry, RecomputedAskedAndStored) {
  Entry e;
  // Ctrl+W ends the first pass, after which the report is recomputed and shown again; Escape ends
  // the second and leads to the questions.
  e.keys = {{Qt::Key_W, Qt::ControlModifier}, {Qt::Key_Escape, Qt::NoModifier}};
  // The answers are used in the order of the questions: do not go back to the unbalanced report,
  // acknowledge the lost code, store.
  e.ui.answer(ui::Answer::No).answer(ui::Answer::Ok).answer(ui::Answer::Yes);
  reportEntry(false, {2, 3, false});
  EXPECT_EQ(e.browses, 2);
  ASSERT_FALSE(e.titles.isEmpty());
  EXPECT_EQ(e.titles[0], QStringLiteral("1001     Район  Отчёт об исполнении бюджета на 01.04.2024 г. В рублях "));
  const auto asked = e.ui.questions();
  ASSERT_EQ(asked.size(), 3u);
  EXPECT_EQ(asked[0].text,
            QStringLiteral("Нарушен баланс. ИФДБ + ДОХОДЫ - РАСХОДЫ # 0.             Вернуться к просмотру и корректировке?"));
  EXPECT_EQ(asked[0].title, QStringLiteral("Внимание!"));
  EXPECT_EQ(asked[1].text, QStringLiteral("Коды, которых нет в схеме, не будут сохранены: K9"));
  EXPECT_EQ(asked[2].text, QStringLiteral("Сохранить отчёт об исполнении бюджета на сервер?"));
  EXPECT_EQ(asked[2].title, QStringLiteral("1001     Район"));
  // The other budget's row is kept and comes first; the rows of 1001 are written anew behind it,
  // with the balance line B now among them and K9 gone.
  EXPECT_EQ(rowsOf(e.month()), (QStringList{"10010001|K1|0.00|7.00", "1001|K1|0.00|5.00", "1001|K2|0.00|3.00", "1001|B|0.00|2.00"}));
}

// The observer only looks; another month is corrected but not stored; the root is refused.
TEST(ReportEntry, ObserverOtherMonthAndRoot) {
  Entry e;
  const QStringList before = rowsOf(e.month());
  shell::grparol = shell::roles::observer();
  e.keys = {{Qt::Key_Escape, Qt::NoModifier}};
  reportEntry(false, {2, 3, false});
  EXPECT_EQ(e.browses, 1);
  EXPECT_TRUE(e.ui.questions().empty());
  EXPECT_EQ(rowsOf(e.month()), before);
  shell::grparol = QStringLiteral("KOVRIDAN");
  // The report is of month 03, so this makes it another month's: the balance is still asked about,
  // but no storing is offered.
  shell::grmes = QStringLiteral("04");
  // Appended and not replaced, because `browses` already stands at 1 and this is the key of the
  // second pass.
  e.keys.push_back({Qt::Key_Escape, Qt::NoModifier});
  e.ui.answer(ui::Answer::No);
  reportEntry(false, {2, 3, false});
  EXPECT_EQ(e.ui.questions().size(), 1u);  // the balance only
  EXPECT_EQ(rowsOf(e.month()), before);
  rnode = QStringLiteral("10000000 Бюджеты");
  // Refused before a browse opens: there is no key left for a third pass.
  reportEntry(false, {2, 3, false});
  EXPECT_EQ(e.ui.last().text, QStringLiteral("Не выбран бюджет."));
}

// The tool bar of the browse: the print button prints the working table through its report
// form, the lines with an amount only; Excel takes the columns as shown, "Передано" included;
// a line whose transferred sum differs is green; the correcting layout is kept and given back,
// and none is kept while the layout switch is off.
TEST(ReportEntry, PrintedExportedAndLaidOutAsShown) {
  Entry e;
  {
    // The table is opened exclusively, so it lives in a block of its own and is closed before
    // reportEntry() needs it. K3 gets no month row and serves as the line without an amount.
    auto scheme = DbfTable::open(e.file("tsp428.dbf"), OpenMode::Exclusive);
    DbfRecord r = scheme->blank();
    r.set(QStringLiteral("u"), 30);
    r.set(QStringLiteral("vo"), QStringLiteral("2"));
    r.set(QStringLiteral("kod"), QStringLiteral("K3"));
    r.set(QStringLiteral("im"), QStringLiteral("Прочие расходы"));
    scheme->append(r);
  }
  // K1 was transferred as 7.00 against 5.00 in the report, K2 as 3.40 against 3.00, and B not at
  // all.
  writeTransferred(e.station("qtabl.dbf"), {{"A", "1001", "K1", "1", dec("7.00")}, {"A", "1001", "K2", "2", dec("3.40")}});
  engine::Cursor& q = shell::WorkAreas::session().open(QStringLiteral("qtabl"), e.station("qtabl.dbf"), OpenMode::Shared);
  // The index file is opened here, not built, so the transferred table has to be written first.
  q.setIndex(engine::IndexFile::open(q.table(), e.station("qtab.idx")));
  output::registerPrintButton();
  auto writer = std::make_shared<PdfWriter>(e.station("print.pdf"));
  output::setPrintWriter(writer);
  QStringList exported, green;
  auto& commands = shell::Commands::instance();
  commands.add(QStringLiteral("grid_exl"), [](const shell::CommandArgs& a) { output::grid_exl(a.at(0).text()); });
  // A recorder in place of the Excel command: it reads the headings from one work table and the
  // cells from the other, the two files grid_exl leaves for it.
  commands.add(QStringLiteral("formexl"), [&exported, &e](const shell::CommandArgs&) {
    auto names = DbfTable::open(e.station("tnaim.dbf"), OpenMode::Shared);
    QStringList heads;
    names->scan([&](const DbfRecord& r) {
      heads << rtrim(r.get(QStringLiteral("im")).text());
      return true;
    });
    exported << heads.join(u'|');
    auto grid = DbfTable::open(e.station("qgridexl.dbf"), OpenMode::Shared);
    grid->scan([&](const DbfRecord& r) {
      QStringList cells;
      for (int i = 0; i < grid->fieldCount(); ++i) {
        const Value v = r.get(i);
        cells << (v.isNumber() ? v.number().toString() : rtrim(v.text()));
      }
      exported << cells.join(u'|');
      return true;
    });
  });
  int width = 0;
  bool first = true;
  e.during = [&](ui::BrowseWindow& w) {
    width = w.view().columnWidth(0);
    // The width is taken in each pass, since later passes check it; the buttons and the colours
    // are tried in the first one alone.
    if (!std::exchange(first, false)) return;
    for (int r = 0; r < w.model().rowCount(); ++r)
      if (w.model().data(w.model().index(r, 0), Qt::BackgroundRole).value<QColor>() == QColor(0, 255, 0))
        green << rtrim(w.model().table().read(w.model().recnoAt(r)).get(QStringLiteral("kod")).text());
    // "Передано" lines up on the right like the amounts beside it.
    const QVariant align = w.model().data(w.model().index(0, 2), Qt::TextAlignmentRole);
    EXPECT_TRUE(align.value<Qt::Alignment>() & Qt::AlignRight);
    click(shell::brotlbBar()->button(QStringLiteral("bcprintbutton1")));
    click(shell::brotlbBar()->button(QStringLiteral("bcexlbutton1")));
    // Changed after the buttons were clicked; this is the width the layout must keep when the
    // browse ends.
    w.view().setColumnWidth(0, 321);
  };
  e.keys = {{Qt::Key_Escape, Qt::NoModifier}};
  e.ui.answer(ui::Answer::No).answer(ui::Answer::No);
  reportEntry(false, {2, 3, false});
  // The commands and the writer are held by the session, while the recorder refers to variables of
  // this test; they are taken out before those go.
  commands.remove(QStringLiteral("grid_exl"));
  commands.remove(QStringLiteral("formexl"));
  output::setPrintWriter(nullptr);

  EXPECT_EQ(writer->table, QStringLiteral("q11.dbf"));
  for (const char* want : {"Отчёт об исполнении бюджета на 01.04.2024", "K1", "Доходы", "5.00", "3.00", "2.00"})
    EXPECT_TRUE(writer->text.contains(QString::fromUtf8(want))) << want << writer->text.toStdString();
  // K3 is a line of the scheme with no amount, so neither the print nor the export below may show
  // it.
  EXPECT_FALSE(writer->text.contains(QStringLiteral("K3"))) << writer->text.toStdString();
  EXPECT_EQ(exported, (QStringList{"gm|fm|Передано|u|Вид операции|Код|Наименование", "0.00|5.00|7.00|10|1|K1|Доходы",
                                   "0.00|3.00|3.40|20|2|K2|Расходы", "0.00|2.00|0.00|90|9|B|Баланс"}));
  // K1 differs by 2.00 and B by its whole 2.00. K2 differs by 0.40 and is not marked, so a small
  // gap passes as equal.
  EXPECT_EQ(green, (QStringList{"K1", "B"}));
  // The names the print button works from are cleared when the entry ends, so that another window
  // does not print this table.
  EXPECT_EQ(shell::basa.get(), QString());
  EXPECT_EQ(shell::uslprint.get(), QString());
  // Column 0 of the left click is `gm`, and the layout keeps widths under the field's name in
  // upper case.
  EXPECT_EQ(shell::storedLayout(QStringLiteral("rfcor"))[QStringLiteral("GM")], 321);

  // The kept layout opens the next correction; the observer keeps none while the switch is off.
  e.browses = 0;
  e.keys = {{Qt::Key_Escape, Qt::NoModifier}};
  e.ui.answer(ui::Answer::No).answer(ui::Answer::No);
  reportEntry(false, {2, 3, false});
  EXPECT_EQ(width, 321);
  // An empty `rlast` is the layout switch turned off. The observer's browse then neither takes the
  // width of the correcting layout nor stores one under its own name.
  shell::rlast = QString();
  shell::grparol = shell::roles::observer();
  e.browses = 0;
  e.keys = {{Qt::Key_Escape, Qt::NoModifier}};
  reportEntry(false, {2, 3, false});
  EXPECT_NE(width, 321);
  EXPECT_TRUE(shell::storedLayout(QStringLiteral("rfch")).empty());
}

// In 2005 the left click before October works as the right click, in the scheme `tsp3n` (here
// without its marks); with the digit-separator setting 2 its amounts cannot be edited, with 1
// they can.
TEST(ReportEntry, The2005LeftClickAndTheLockedAmounts) {
  Entry e;
  // The fixture's month is 03, which is before October, so the rule for 2005 applies although the
  // calls below pass the left click.
  shell::grgod = QStringLiteral("2005");
  test::layTable(e.file("tsp3n.dbf"),
                 {DbfField::N("u", 6), DbfField::C("vo", 1), DbfField::C("kod", 30), DbfField::C("im", 80)},
                 {{{"u", 10}, {"vo", "1"}, {"kod", "K1"}, {"im", "Доходы"}}, {{"u", 20}, {"vo", "2"}, {"kod", "K2"}, {"im", "Расходы"}}});
  QStringList seen;
  e.during = [&](ui::BrowseWindow& w) {
    QStringList heads;
    for (int c = 0; c < w.model().columnCount(); ++c) heads << w.model().headerOf(c);
    // Looked up by field, because the right click's columns put `fm` in another place than the
    // left click's.
    const int fm = w.model().columnOfField(QStringLiteral("fm"));
    const bool editable = w.model().flags(w.model().index(0, fm)) & Qt::ItemIsEditable;
    // A scheme without the marks `c_m`, `u2` still gets its colours.
    const bool coloured = w.model().data(w.model().index(0, 0), Qt::BackgroundRole).isValid();
    seen << heads.join(u'|') + (editable ? QStringLiteral(" editable") : QStringLiteral(" locked")) +
                (coloured ? QString() : QStringLiteral(" uncoloured"));
  };
  // The scheme and the rows are the same in both passes; the setting alone decides whether `fm` is
  // editable.
  for (int brw : {2, 1}) {
    shell::vvvbrw = brw;
    e.keys.push_back({Qt::Key_Escape, Qt::NoModifier});
    e.ui.answer(ui::Answer::No).answer(ui::Answer::No);
    reportEntry(false, {2, 3, false});
  }
  EXPECT_EQ(seen, (QStringList{"Вид операции|Код|fm|Наименование locked", "Вид операции|Код|fm|Наименование editable"}));
  ASSERT_EQ(e.titles.size(), 2);
  // The two blanks before the unit belong to the right click's title; the left click has one
  // there.
  EXPECT_TRUE(e.titles[0].endsWith(QStringLiteral(" г.  В рублях "))) << e.titles[0].toStdString();
}

// Pending rows of an import are taken once instead of the month's table; a report of zeros
// stored leaves the budget without rows.
TEST(ReportEntry, PendingRowsAndAnEmptyReport) {
  Entry e;
  // Zero amounts for both codes, while the month's table holds 5 and 3 for the same budget, so the
  // two sources cannot be confused.
  writePending({{"", 0, "1", "K1", "", {}}, {"", 0, "2", "K2", "", {}}});
  EXPECT_EQ(impext.get(), 2);
  e.keys = {{Qt::Key_Escape, Qt::NoModifier}};
  e.ui.answer(ui::Answer::Yes);
  reportEntry(false, {2, 3, false});
  // The pending rows are used up: with `impext` at 0 a second entry would read the month's table
  // again.
  EXPECT_EQ(impext.get(), 0);
  // From the month's table the report would be unbalanced by 2, so the absence of that question
  // shows that the pending zeros were taken.
  EXPECT_EQ(e.ui.questions().size(), 1u);  // balanced: only the storing question
  EXPECT_EQ(rowsOf(e.month()), QStringList{"10010001|K1|0.00|7.00"});
}

// Two workstations store two budgets at once: both reports are there whole. A workstation
// killed while storing leaves the budget's former report or its whole new one.
TEST(ReportStoring, TwoWorkstationsAndAKilledOne) {
  orve::test::TempDir dir;
  const QString path = dir.file("raifo03.dbf");
  test::layTable(path, kMonth, {stored("1001", "K1", "1", "0", "5"), stored("1002", "K1", "1", "0", "6")});
  auto report = [](const char* krn, int n) {
    std::vector<ReportRow> rows;
    for (int i = 0; i < n; ++i) rows.push_back({QString::fromLatin1(krn), i, "1", QString::number(i), "", {{}, {}, dec("1")}});
    return rows;
  };
  // A workstation kept out by the other's lock tries again, as its user would.
  auto store = [&](const char* krn, int n) {
    for (int attempt = 0; attempt < 400; ++attempt) {
      try {
        replaceShared(path, [krn](const QString& k) { return compareText(k, QString::fromLatin1(krn)) == 0; }, report(krn, n));
        _exit(0);
      } catch (const FileInUse&) {
        usleep(20000);
      } catch (...) {
        _exit(2);
      }
    }
    _exit(1);
  };
  // Both children run at the same time; the parent waits for them only after the second has
  // started, otherwise the two would not compete.
  pid_t a = fork();
  if (a == 0) store("1001", 300);
  pid_t b = fork();
  if (b == 0) store("1002", 200);
  int status = 0;
  waitpid(a, &status, 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  waitpid(b, &status, 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  QStringList rows = rowsOf(path);
  // 300 + 200 rows: the two rows laid at the start were replaced, and neither child lost what the
  // other had written.
  EXPECT_EQ(rows.size(), 500);
  EXPECT_EQ(rows.filter(QStringLiteral("1001|")).size(), 300);
  const QStringList before = rows;
  int killed = 0;
  bool replaced = false;
  // The rounds end as soon as the new report is in place, because `before` is then no longer the
  // former state to compare with.
  for (int round = 0; round < 6 && !replaced; ++round) {
    const pid_t pid = fork();
    if (pid == 0) {
      try {
        // A report of 20000 rows makes the storing long enough to be interrupted in the middle.
        replaceShared(path, [](const QString& k) { return compareText(k, QStringLiteral("1001")) == 0; }, report("1001", 20000));
      } catch (...) {
        _exit(2);
      }
      _exit(0);
    }
    killed += orve::test::killInsideTransaction(pid, dir.path(), round * 2) ? 1 : 0;
    // Settles what the killed process left in the journal before the table is read; the check
    // below allows either the former rows or the whole new report, with the 200 rows of budget
    // 1002 intact.
    Transactions::recoverFolder(dir.path());
    rows = rowsOf(path);
    replaced = rows != before;
    EXPECT_TRUE(!replaced || (rows.filter(QStringLiteral("1001|")).size() == 20000 && rows.filter(QStringLiteral("1002|")).size() == 200))
        << round;
  }
  // If no child had been killed while storing, the rounds would have shown nothing about recovery.
  EXPECT_GT(killed, 0);
}

}  // namespace
}  // namespace orve::exchange
