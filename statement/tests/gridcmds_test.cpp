// The grid commands: the sums of a statement, the layout files and the Excel output.
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QRegularExpression>
#include <QRandomGenerator>
#include <gtest/gtest.h>

#include "platform/core/paths.h"
#include "platform/engine/cursor.h"
#include "platform/mem/varstore.h"
#include "platform/ui/browse.h"
#include "shell/areas.h"
#include "shell/commands.h"
#include "shell/formclasses.h"
#include "shell/state.h"
#include "statement/formad.h"
#include "statement/gridcmds.h"
#include "statement/pages.h"
#include "statement/posting.h"
#include "statement/templates.h"
#include "statement/tests/fixture.h"
#include "platform/report/form.h"
#include "platform/report/printing.h"
#include "shell/filttext.h"
#include "statement/gridfilter.h"

namespace orve::statement {
namespace {

const QString kUs510 = QStringLiteral("00001050201050000510");  // characters 18-20: "510"
// `kUs510` and `kUs610` differ only in their last three characters. The receipts below carry the
// same "510" at the end of `nd`, the disposals "610" at the end of `nk`.
const QString kUs610 = QStringLiteral("00001050201050000610");

// Amounts are kept in whole kopecks so that the expected sums are added up exactly, apart from the
// decimal arithmetic under test.
struct Row {
  QString nd, nk, pri, klient;
  int64_t kopecks = 0;
  bool deleted = false;
};

class SumsOf : public ::testing::Test {
 protected:
  // Turns the short rows into records shaped like the working copy. The records are only collected
  // in the result, not appended to the table, so the deletion mark is set on the record itself.
  std::vector<DbfRecord> rows(const std::vector<Row>& in) {
    // The number of tables made so far goes into the name, so a second call in one test gets
    // opinf1.dbf and leaves opinf0.dbf, which earlier records still belong to, alone.
    tables.push_back(DbfTable::create(tmp.file(QStringLiteral("opinf%1.dbf").arg(tables.size())), opinfFields()));
    DbfTable* table = tables.back().get();
    std::vector<DbfRecord> out;
    for (const Row& r : in) {
      DbfRecord d = table->blank();
      d.set(QStringLiteral("nd"), Value(r.nd));
      d.set(QStringLiteral("nk"), Value(r.nk));
      d.set(QStringLiteral("pri"), Value(r.pri));
      d.set(QStringLiteral("klient"), Value(r.klient));
      // The second argument is the scale: 1000 kopecks become 10.00.
      d.set(QStringLiteral("sumst"), Value(Decimal::fromInt(r.kopecks, 2)));
      d.setDeleted(r.deleted);
      out.push_back(d);
    }
    return out;
  }
  // The sign is written separately because integer division loses it for amounts under a rouble:
  // -50 / 100 is 0. The remainder is padded to two digits, so -250 gives "-2.50" and 5 gives
  // "0.05".
  static QString money(int64_t k) {
    return (k < 0 ? QStringLiteral("-") : QString()) + QString::number(std::abs(k) / 100) + QLatin1Char('.') +
           QStringLiteral("%1").arg(std::abs(k) % 100, 2, 10, QLatin1Char('0'));
  }
  orve::test::TempDir tmp;
  // Declared after `tmp`, so it is destroyed first and the tables are gone before the folder
  // object that holds their files.
  std::vector<std::unique_ptr<DbfTable>> tables;  // the records point at their table
};

// Over 2,000 rows with signed kopeck amounts, some deleted and some filtered out, the three
// figures are the integer-kopeck sums; the optional lines appear only under their conditions.
TEST_F(SumsOf, OrganisingBodyOverManyRows) {
  // A fixed seed gives the same 2,000 draws on every run, so a failure can be repeated.
  QRandomGenerator g(34);
  std::vector<Row> in;
  int64_t received = 0, passed = 0;
  for (int i = 0; i < 2000; ++i) {
    Row r;
    // Kind 0 is a receipt and kind 1 a disposal. Kinds 2 and 3 have neither ending, so about half
    // of the rows must add nothing to the figures.
    const int kind = static_cast<int>(g.bounded(4));
    r.nd = kind == 0 ? QStringLiteral("302000510") : QStringLiteral("302000340");
    r.nk = kind == 1 ? QStringLiteral("402000610") : QStringLiteral("402000120");
    // The range is -1000000 to 999999 kopecks, that is -10000.00 to 9999.99, so the sums have to
    // respect the sign.
    r.kopecks = static_cast<int64_t>(g.bounded(2000000)) - 1000000;
    r.deleted = g.bounded(10) == 0;
    const bool filtered = g.bounded(7) == 0;  // left out by the grid's filter
    if (filtered) continue;
    // A filtered row has already been dropped from both the input and the totals. A deleted one is
    // left out of the totals but still goes into the input, so `sumsText` has to skip it by
    // itself.
    if (!r.deleted && kind == 0) received += r.kopecks;
    if (!r.deleted && kind == 1) passed += r.kopecks;
    in.push_back(r);
  }
  SumInput s{QStringLiteral("1"), kUs510, kUs610};
  const QStringList lines = sumsText(rows(in), s).split('\n');
  EXPECT_EQ(lines, (QStringList{QStringLiteral("Всего        = ") + money(received - passed),
                                QStringLiteral("Получено = ") + money(received), QStringLiteral("Передано = ") + money(passed)}));

  // The optional lines.
  const std::vector<Row> extra{{QStringLiteral("150000510"), QString(), QString(), QString(), 1000},
                               {QStringLiteral("302000340"), QStringLiteral("402900120"), QStringLiteral("UF12"), QString(), -250},
                               {QStringLiteral("302000340"), QStringLiteral("402900120"), QString(), QString(), 700}};
  // The first extra row gives the plan line, 10.00. The second and third share `nk`, but the
  // "UF12" one goes to the notice line with -2.50 and not to the accumulation, which would
  // otherwise be 4.50 instead of 7.00. The first three lines are the usual figures, hence
  // `mid(3)`.
  s.accumulation = true;
  const QStringList more = sumsText(rows(extra), s).split('\n');
  EXPECT_EQ(more.mid(3), (QStringList{QStringLiteral("План,ЛБО = 10.00"), QStringLiteral("Уведом.  = -2.50"),
                                      QStringLiteral("Аккумуляция = 7.00")}));
  // The row that gave the accumulation line is passed alone with the flag off, so none of the
  // optional lines has grounds to appear and three remain.
  s.accumulation = false;
  EXPECT_EQ(sumsText(rows({extra[2]}), s).split('\n').size(), 3);
}

// With one row stamped "*" only that row counts; a chief administrator's five lines follow the
// current row's account heads.
TEST_F(SumsOf, StarredRowsAndTheChiefAdministrator) {
  // Both rows are receipts of the same kind, so without the star rule the figure would be 1.50 +
  // 9.90 = 11.40. The star is the first character of `klient`.
  const std::vector<Row> in{{QStringLiteral("302000510"), QString(), QString(), QStringLiteral("*HOST"), 150},
                            {QStringLiteral("302000510"), QString(), QString(), QStringLiteral("HOST"), 990}};
  SumInput s{QStringLiteral("1"), kUs510, kUs610};
  EXPECT_TRUE(sumsText(rows(in), s).startsWith(QStringLiteral("Всего        = 1.50\nПолучено = 1.50\n")));

  // The account heads are characters 2-6: "120211000" gives 20211. The third row has a debit head
  // that is neither of the two, so it counts only in the total and on the credit side of 30305:
  // 1.00 + 0.03 = 1.03. The total is 1.00 + 0.20 + 0.03 = 1.23.
  const std::vector<Row> chief{{QStringLiteral("120211000"), QStringLiteral("130305000"), QString(), QString(), 100},
                               {QStringLiteral("130305000"), QStringLiteral("120211000"), QString(), QString(), 20},
                               {QStringLiteral("140000000"), QStringLiteral("130305000"), QString(), QString(), 3}};
  SumInput c;
  c.vidbud = QStringLiteral("2");
  c.currentNd = QStringLiteral("120211000");
  c.currentNk = QStringLiteral("130305000");
  EXPECT_EQ(sumsText(rows(chief), c),
            QStringLiteral("Всего                           = 1.23\nПо дебету  сч. 20211 = 1.00\nПо кредиту сч.20211 = 0.20\n"
                           "По дебету  сч. 30305 = 0.20\nПо кредиту сч.30305 = 1.03"));
}

// Adds nothing of its own. The session, `l`, `talk` and `tmp` used in the tests below come from
// the base fixture.
class GridForm : public StartedSession {};

// The layout of page "Доходы" saved and applied at the next activation; erased with its name
// shown, and nothing shown for a missing file. Command8 shows the sums; Command13 runs the
// report generator with the working copy current.
TEST_F(GridForm, LayoutSumsAndExcel) {
  // The rows are cloned to the same date that `rdv` names as the statement date. The Excel caption
  // checked at the end prints that date too.
  cloneDay(td01(), QDate(2016, 3, 9), 2);
  shell::rdv = QDate(2016, 3, 9);
  Formad f;
  f.fill();
  ASSERT_TRUE(f.obrvypClick());
  // Drops what was said while the statement opened, so the checks on the last message see the
  // answer to the click.
  talk.clear();
  f.pageFrame()->setCurrentIndex(1);
  const std::vector<int> before = f.shownColumns();
  // The move below uses `before[0]` and `before[2]`, so at least three columns must be shown.
  ASSERT_GE(before.size(), 3u);
  QHeaderView* h = f.grid1()->horizontalHeader();
  // `shownColumns` numbers the columns from one and the header from zero, hence the -1.
  // `moveSection` takes visual positions, not logical ones, so both are converted first.
  h->moveSection(h->visualIndex(before[0] - 1), h->visualIndex(before[2] - 1));
  const std::vector<int> moved = f.shownColumns();
  ASSERT_NE(moved, before);
  f.command(11)->click();
  EXPECT_EQ(talk.shown().back().text, QString::fromUtf8(kLayoutSaved));
  // Page index 1 is the second page, and the layout file carries the page number counted from one.
  const QString file = l.root + QStringLiteral("/ST/sosvip2.mem");
  EXPECT_TRUE(QFileInfo::exists(file));
  // The page has to be left and entered again: setting the index that is already current is no
  // change, so the saved layout would not be applied.
  f.pageFrame()->setCurrentIndex(0);
  f.pageFrame()->setCurrentIndex(1);
  EXPECT_EQ(f.shownColumns(), moved);

  talk.clear();
  f.eraseLayoutClick();
  EXPECT_EQ(talk.shown().back().text, QStringLiteral(" Удалён файл ") + file);
  EXPECT_FALSE(QFileInfo::exists(file));
  talk.clear();
  f.eraseLayoutClick();
  EXPECT_TRUE(talk.shown().empty());

  f.pageFrame()->setCurrentIndex(0);
  talk.clear();
  f.command(8)->click();
  ASSERT_EQ(talk.questions().size(), 1u);
  EXPECT_EQ(talk.questions()[0].title, QString::fromUtf8(kSumTitle));
  EXPECT_TRUE(talk.questions()[0].text.startsWith(QStringLiteral("Всего        = ")));

  QString current;
  // Notes the selected area, `rbasa` and `basa` at the moment the command runs, since the area is
  // put back by the time the click returns. The lambda refers to a local of this test, so it is
  // removed again before that local goes.
  shell::Commands::instance().add(QStringLiteral("bcprintbutton"), [&](const shell::CommandArgs&) {
    current = shell::WorkAreas::session().selected() + QLatin1Char('|') + shell::rbasa.get() + QLatin1Char('|') +
              shell::basa.get();
  });
  // Another area is selected on purpose: the command must see `opinf` as current, and "bchet" must
  // be selected again afterwards.
  shell::WorkAreas::session().select(QStringLiteral("bchet"));
  f.command(9)->click();
  shell::Commands::instance().remove(QStringLiteral("bcprintbutton"));
  EXPECT_EQ(current, QStringLiteral("opinf|reestr|opinf.dbf"));
  EXPECT_EQ(shell::WorkAreas::session().selected(), QStringLiteral("bchet"));
  shell::Commands::instance().add(QStringLiteral("formexl"), [&](const shell::CommandArgs&) {
    current = shell::WorkAreas::session().selected() + QLatin1Char('|') + shell::zagxl.get();
  });
  shell::WorkAreas::session().select(QStringLiteral("bchet"));
  // The caption for Excel must be built from the account and the date. If the old `zag` were taken
  // over, the classifier's title would show up in the comparison below.
  shell::zag = QStringLiteral("Классификатор организаций");  // the caption a classifier left
  f.command(13)->click();
  shell::Commands::instance().remove(QStringLiteral("formexl"));
  EXPECT_EQ(current, QStringLiteral("opinf|Выписка по счету ") + shell::rchet.get().trimmed() +
                         QStringLiteral(" за 09.03.2016"));
}

// Command5 twice sorts, then cancels; a long text sorts by its first 100 characters; the
// header shows the sort and the index file carries the alias.
// Page 5 builds the short templates only when their file is missing or was written on another
// day; a file of today is read as it is.
TEST_F(GridForm, PageFiveRebuildsTheShortTemplatesOnlyWhenMissingOrOld) {
  cloneDay(td01(), QDate(2016, 3, 9), 2);
  shell::rdv = QDate(2016, 3, 9);
  // Today is taken from the system clock here, because the modification times the page compares it
  // with are stamped by that clock.
  setTodaySource([] { return QDate::currentDate(); });
  Formad f;
  f.fill();
  ASSERT_TRUE(f.obrvypClick());
  const QString qshab = paths::resolveIn(TemplateInput::fromState().databaseFolder, QStringLiteral("qshab.dbf"));
  // Going through the first page makes the change to index 4, the fifth page, a real activation
  // each time.
  auto visit = [&] {
    f.pageFrame()->setCurrentIndex(0);
    f.pageFrame()->setCurrentIndex(4);
  };
  // `setFileTime` works only on an open file, so the file is opened though nothing is written to
  // it.
  auto setTime = [&](const QDateTime& t) {
    QFile file(qshab);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(t, QFileDevice::FileModificationTime));
  };
  // Opening the statement may already have left the file, so it is removed first. Its presence
  // after the visit then shows that the visit built it.
  QFile::remove(qshab);
  visit();
  ASSERT_TRUE(QFileInfo::exists(qshab));  // missing: built
  // One second past midnight still belongs to today but differs from the time any rebuild would
  // stamp. An unchanged time therefore shows that the file was not written.
  const QDateTime early(QDate::currentDate(), QTime(0, 0, 1));
  setTime(early);
  visit();
  EXPECT_EQ(QFileInfo(qshab).lastModified(), early);  // of today: left as it is
  setTime(early.addDays(-1));
  visit();
  EXPECT_EQ(QFileInfo(qshab).lastModified().date(), QDate::currentDate());  // of yesterday: built again
  // Takes the source back so that it does not reach the tests that follow.
  setTodaySource({});
}

TEST_F(GridForm, SortAndCancel) {
  cloneDay(td01(), QDate(2016, 3, 9), 3);
  shell::rdv = QDate(2016, 3, 9);
  Formad f;
  f.fill();
  ASSERT_TRUE(f.obrvypClick());
  engine::Cursor& o = *shell::WorkAreas::session().find(QStringLiteral("opinf"));
  // Two of the values agree in their first 100 characters and differ only in the 101st, Z against
  // B. For a sort by 100 characters they are equal.
  const QString a(100, QLatin1Char('A'));
  const QString pri[] = {a + QLatin1Char('Z'), QStringLiteral("B"), a + QLatin1Char('B')};
  int i = 0;
  for (o.goTop(); !o.eof(); o.skip()) o.replace(QStringLiteral("pri"), Value(pri[i++ % 3]));
  auto* m = static_cast<ui::BrowseModel*>(f.grid1()->model());
  // The values were replaced through the cursor and not through the model, so the model is told to
  // read them afresh.
  m->invalidate();
  const int col = m->columnOfField(QStringLiteral("pri"));
  ASSERT_GE(col, 0);
  auto order = [&] {
    std::vector<uint32_t> v;
    for (int r = 0; r < m->rowCount(); ++r) v.push_back(m->recnoAt(r));
    return v;
  };
  auto back = [&] { return m->headerData(col, Qt::Horizontal, Qt::BackgroundRole).value<QColor>(); };
  const std::vector<uint32_t> natural = order();
  ASSERT_EQ(natural.size(), 3u);
  f.grid1()->setCurrentIndex(m->index(0, col));  // the active column
  // The model counts columns from zero, `acg1` from one; zero means that no column is active.
  EXPECT_EQ(acg1.get(), col + 1);
  f.command(5)->click();
  // The two long values tie and keep their record order, first before third. A sort by the whole
  // text would put the third first.
  EXPECT_EQ(order(), (std::vector<uint32_t>{natural[0], natural[2], natural[1]}));
  EXPECT_EQ(back(), QColor(128, 128, 192));
  EXPECT_TRUE(QFileInfo::exists(l.root + QStringLiteral("/ST/qvopinf.cdx")));
  f.command(5)->click();
  EXPECT_EQ(order(), natural);
  EXPECT_EQ(back(), QColor(212, 208, 200));
  f.command(6)->click();
  // Descending is the exact reverse of the ascending order, ties included: "B", then the third
  // record, then the first.
  EXPECT_EQ(order(), (std::vector<uint32_t>{natural[1], natural[2], natural[0]}));
  EXPECT_EQ(back(), QColor(0, 128, 192));
  EXPECT_TRUE(QFileInfo::exists(l.root + QStringLiteral("/ST/quopinf.cdx")));
  f.cancelSort();
  EXPECT_EQ(order(), natural);
  EXPECT_EQ(back(), QColor(212, 208, 200));
}

// Two filters narrow each other until the right button; a dialog closed empty leaves no filter;
// on page "ИФДБ" the filters work within the page's rows and the cancel keeps them.
TEST_F(GridForm, FiltersNarrowUntilCancelled) {
  cloneDay(td01(), QDate(2016, 3, 9), 4);
  shell::rdv = QDate(2016, 3, 9);
  Formad f;
  f.fill();
  ASSERT_TRUE(f.obrvypClick());
  engine::Cursor& o = *shell::WorkAreas::session().find(QStringLiteral("opinf"));
  const QString pri[] = {QStringLiteral("AB"), QStringLiteral("AC"), QStringLiteral("BC"), QStringLiteral("AC (2)")};
  int i = 0;
  for (o.goTop(); !o.eof(); o.skip()) {
    // All six code columns are emptied so that membership of page 4 depends on nothing but the
    // `rasd` given to the fourth row.
    for (const char* c : {"rasdd", "rasd", "ist", "rasdd1", "rasd1", "ist1"}) o.replace(QString::fromLatin1(c), Value(QString()));
    if (i == 3) o.replace(QStringLiteral("rasd"), Value(QStringLiteral("0104")));  // an expense row: not on page 4
    // The index has no modulo, so the loop relies on exactly four cloned rows.
    o.replace(QStringLiteral("pri"), Value(pri[i++]));
  }
  auto* m = static_cast<ui::BrowseModel*>(f.grid1()->model());
  m->invalidate();
  const int col = m->columnOfField(QStringLiteral("pri"));
  ASSERT_GE(col, 0);
  auto shown = [&] {
    QStringList v;
    for (int r = 0; r < m->rowCount(); ++r) v << m->record(r).get(QStringLiteral("pri")).text().trimmed();
    return v;
  };
  auto back = [&] { return m->headerData(col, Qt::Horizontal, Qt::BackgroundRole).value<QColor>(); };
  // Plays the user in the filter dialog: enters a value and confirms. The value is captured by
  // copy because the returned function runs after this call has ended.
  auto typing = [](const QString& value) {
    return [value](shell::Filttext& d) {
      d.setValue(value);
      d.command1();
    };
  };
  acg1 = 0;
  talk.clear();
  f.filterClick();
  EXPECT_EQ(talk.shown().back().text, QString::fromUtf8("Не выбрана колонка"));
  f.grid1()->setCurrentIndex(m->index(0, col));  // the active column
  ASSERT_EQ(acg1.get(), col + 1);
  filterDialog = typing(QStringLiteral("A"));
  f.command(7)->click();
  EXPECT_EQ(shown(), (QStringList{"AB", "AC", "AC (2)"}));
  EXPECT_EQ(back(), QColor(77, 179, 160));
  // "BC" contains the C as well but was already out after the A. Its absence shows that the second
  // filter works within the first.
  filterDialog = typing(QStringLiteral("C"));
  f.command(7)->click();
  EXPECT_EQ(shown(), (QStringList{"AC", "AC (2)"}));
  // Esc puts back the filter in force.
  filterDialog = [](shell::Filttext& d) {
    // Had this value been applied, no row would be left, since neither "AC" nor "AC (2)" contains
    // a B.
    d.setValue(QStringLiteral("B"));
    d.escape();
  };
  f.command(7)->click();
  EXPECT_EQ(shown(), (QStringList{"AC", "AC (2)"}));
  f.cancelFilter();
  EXPECT_EQ(shown().size(), 4);
  EXPECT_EQ(back(), QColor(212, 208, 200));
  // Closed with no value: no filter, the header neutral again.
  filterDialog = [](shell::Filttext& d) { d.command1(); };
  f.command(7)->click();
  EXPECT_EQ(shown().size(), 4);
  EXPECT_EQ(back(), QColor(212, 208, 200));

  f.pageFrame()->setCurrentIndex(3);
  EXPECT_EQ(shown(), (QStringList{"AB", "AC", "BC"}));
  f.grid1()->setCurrentIndex(m->index(0, col));
  filterDialog = typing(QStringLiteral("C"));
  f.command(7)->click();
  EXPECT_EQ(shown(), (QStringList{"AC", "BC"}));
  // The cancel returns to the three rows of the page, not to all four: "AC (2)" stays out as an
  // expense row.
  f.cancelFilter();
  EXPECT_EQ(shown(), (QStringList{"AB", "AC", "BC"}));
  // The hook outlives the form, so it is emptied for the next test.
  filterDialog = {};
}

// The register form the program carries, over a working copy: the live rows on one landscape
// page, accounts and codes through their masks, the note whole, receipts and disposals each
// with its own total.
TEST_F(GridForm, RegisterPrintsTheLiveRowsAndTheTotal) {
  const QString path = tmp.file(QStringLiteral("opinf.dbf"));
  auto t = DbfTable::create(path, opinfFields());
  // The last word occurs nowhere else, so finding it in the printed text proves that the note was
  // not cut short.
  const QString longNote = QStringLiteral("Оплата по договору поставки продуктов питания для школьных столовых района за "
                                          "первый квартал текущего года согласно счёту КОНЕЦПРИМЕЧАНИЯ");
  const struct {
    const char* nd0;
    const char* nd;
    const char* nk;
    const char* sum;
    bool deleted;
    bool longPri;
  } rows[] = {{"101", "120211510", "121002000", "1500.25", false, false},
              {"102", "130405000", "120211610", "200.10", false, true},
              {"777", "120211510", "121002000", "999.99", true, false},
              {"103", "120211510", "121002000", "0.05", false, false},
              {"104", "121002000", "120211610", "7.00", false, false}};  // a refund
  for (const auto& r : rows) {
    DbfRecord d = t->blank();
    d.set(QStringLiteral("dv"), Value(QDate(2016, 3, 9)));
    d.set(QStringLiteral("chet"), Value(l.account));
    d.set(QStringLiteral("nd"), Value(QString::fromLatin1(r.nd)));
    d.set(QStringLiteral("nk"), Value(QString::fromLatin1(r.nk)));
    d.set(QStringLiteral("nd0"), Value(QString::fromLatin1(r.nd0)));
    d.set(QStringLiteral("rasdd"), Value(QStringLiteral("00010102010010000110")));
    d.set(QStringLiteral("pri"), Value(r.longPri ? longNote : QStringLiteral("Поступление")));
    d.set(QStringLiteral("sumst"), Value(*Decimal::parse(QString::fromLatin1(r.sum))));
    t->append(d);
    // Record numbers start at one, so the row just appended is the one numbered `recordCount()`.
    if (r.deleted) t->setDeleted(t->recordCount(), true);
  }
  const report::ReportForm form = report::loadForm(QStringLiteral(":/forms/reestr.frx"));
  EXPECT_EQ(form.name, QStringLiteral("reestr"));
  const QString pdf = tmp.file(QStringLiteral("reestr.pdf"));
  report::RenderOptions opts;
  // Must come before the loop, which copies the masks from the global variables into the options
  // that the form is printed with.
  shell::codeMasks();  // the masks of the settings, as the start-up leaves them
  for (const char* v : {"f_ndnk", "f_rasdrp", "f_rasdd", "f_ist"}) {
    const QString n = QString::fromLatin1(v);
    opts.vars[n] = VarStore::global().get(n);
  }
  report::printToPdf(form, *t, opts, pdf);
  const test::ProcessResult info = test::runProgram(QStringLiteral("pdfinfo"), {pdf});
  // The line end in the pattern keeps a count such as 10 or 12 from passing as 1.
  EXPECT_TRUE(info.out.contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\n")))) << info.out.toStdString();
  // `-layout` keeps the columns side by side as printed, and the final dash sends the text to
  // standard output.
  const test::ProcessResult text = test::runProgram(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
  ASSERT_EQ(text.exitCode, 0);
  for (const char* s : {"РЕЕСТР ДОКУМЕНТОВ ВЫПИСКИ", "101", "102", "103", "1 202 11 510", "1 304 05 000",
                        "000 1 01 02010 01 0000 110", "Поступление", "Выбытие", "КОНЕЦПРИМЕЧАНИЯ", "ИТОГО"})
    EXPECT_TRUE(text.out.contains(QString::fromUtf8(s))) << s << "\n" << text.out.toStdString();
  // Receipts 1 500.25 + 0.05; disposals 200.10 + 7.00; never the two added together.
  const QString last = text.out.mid(text.out.indexOf(QStringLiteral("ИТОГО")));
  EXPECT_TRUE(last.contains(QStringLiteral("1 500.30"))) << last.toStdString();
  EXPECT_TRUE(last.contains(QStringLiteral("207.10"))) << last.toStdString();
  // This would be 1 500.30 + 207.10, the receipts and disposals in one figure.
  EXPECT_FALSE(text.out.contains(QStringLiteral("1 707.40")));
  EXPECT_FALSE(text.out.contains(QStringLiteral("777")));
  EXPECT_FALSE(text.out.contains(QStringLiteral("999.99")));
}

}  // namespace
}  // namespace orve::statement
