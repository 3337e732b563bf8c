// The buttons "Остатки  на 1.01", "По 26 разрядам" and "По 9 разрядам" of page 1: what each
// browse shows, what the opening balances' browse stores, and what runs after the ledger by
// accounts. The browses run modal; a timer acts in them and ends them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "books/ledger/codesel.h"
#include "books/ledger/formot1.h"
#include "books/ledger/glkn_page.h"
#include "books/ledger/tests/ledger_fixture.h"
#include "books/ledger/vedost.h"
#include "platform/report/form.h"
#include "platform/report/printing.h"
#include "platform/ui/events.h"
#include "platform/ui/mainwindow.h"
#include "shell/browsekit.h"
#include "shell/brwtoolbar.h"
#include "shell/decorator.h"
#include "shell/recalc.h"
#include "shell/roles.h"
#include "shell/state.h"

namespace orve::books {
namespace {

using ledger::OpeningRow;
using ledger::OpeningSession;

// A database of 2024 with three months of postings and balances, an empty workstation folder.
struct Station {
  // The shell's variables are global and outlive the test, so each Station sets those it depends
  // on again. The postings are written and closed first, since the code under test opens the
  // tables itself.
  ledger::Fixture f;
  test::TempDir station;
  ui::MainWindow main;
  Station() {
    ledger::threeMonths(f);
    f.close();
    shell::puth = f.dir.path() + QLatin1Char('/');  // as stored: with its closing separator
    shell::dfoxus = station.path();
    shell::basebdg = QString();
    shell::grgod = QStringLiteral("2024");
    shell::grmes = QStringLiteral("03");
    shell::vidbud = QStringLiteral("2");
    shell::grparol = QString();
    shell::vvvbud = 0;
    shell::kolscst = 10;
    shell::f_rasdr = QStringLiteral("9999 9999999999 999 999 ");
    formDefaults();
    // Set after formDefaults, so this is the date the test starts with, whatever the defaults are.
    kdr = QDate(2024, 3, 31);
    shell::rdv = QDate(2024, 3, 31);
    shell::registerRecalc();
    shell::registerDecorator();
  }
  // The opening balances' browse leaves its name in mgrbrw; it is cleared here so that the next
  // test does not begin with it.
  ~Station() { shell::mgrbrw = QString(); }
  QString kg00() const { return f.dir.file("ispol/kg00.dbf"); }
};

// The balance rows of the file.
std::vector<OpeningRow> stored(const QString& path) {
  std::vector<OpeningRow> out;
  auto t = DbfTable::open(path, OpenMode::ReadOnly);
  t->scan([&](const DbfRecord& rec) {
    OpeningRow r;
    r.vo = rec.get("vo").text().trimmed();
    r.bk = rec.get("bk").text().trimmed();
    r.ndnk = rec.get("ndnk").text().trimmed();
    r.ost0 = rec.get("ost0").number();
    r.ost1 = rec.get("ost1").number();
    if (!rec.deleted()) out.push_back(r);
    return true;
  });
  return out;
}

QStringList fieldsOf(const shell::Browse& b) {
  QStringList out;
  for (const ui::BrowseColumn& c : b.window()->model().columns()) out << c.field;
  return out;
}

bool said(const ui::ScriptedInteraction& ui, const QString& text) {
  for (const auto& s : ui.shown())
    if (s.text == text) return true;
  return false;
}

// In a browse that is about to open: `act` runs once it shows, then the browse ends.
void inBrowse(const QString& name, const std::function<void(shell::Browse&)>& act, bool* seen) {
  QTimer::singleShot(0, [=] {
    shell::Browse* b = shell::browseNamed(name);
    // With no browse of that name `seen` stays false, which is how the caller learns that `act`
    // never ran.
    if (!b) return;
    *seen = true;
    shell::palit();  // as the browse's opening does on screen
    act(*b);
    // Ending the browse lets the blocked call go on; for the opening balances this is also the
    // moment the rows are stored.
    b->window()->end(ui::key::Esc);
  });
}

TEST(OpeningForm, EditsDeletesAndUnitSwitchAreStored) {
  Station s;
  // Both start at values the form must change: after the run rub is expected to be 1 and sp2 to be
  // 2.
  shell::rub = 1000;
  sp2 = 0;
  bool seen = false;
  inBrowse(QStringLiteral("kg"), [&](shell::Browse& b) {
    EXPECT_EQ(b.window()->title(), "DEL -удалить значение. Режим корректировки. Остатки по книге главной на 01.01.2024 г.");
    EXPECT_EQ(fieldsOf(b), QStringList({"vo", "ved", "bk", "ndnk", "ost0", "nbank", "chet"}));
    ui::BrowseModel& m = b.window()->model();
    EXPECT_TRUE(m.column(m.columnOfField("chet")).readOnly);
    EXPECT_EQ(m.column(m.columnOfField("ndnk")).picture, "9 999 9N 99N A");
    shell::bcbrwtoolbar* bar = shell::brotlbBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->isShown("bcctrlybutton1"));
    EXPECT_FALSE(bar->isShown("bcappebutton1"));
    EXPECT_TRUE(bar->isShown("bcimpbutton1"));
    EXPECT_EQ(bar->button("bcimpbutton1")->toolTip(), "Импорт остатков из остатков по ведомости");
    EXPECT_EQ(shell::rbasa.get(), "otsg");
    // Rows: the revenue balance, its account total, the grand total; codes shown through the masks.
    ASSERT_EQ(m.rowCount(), 3);
    EXPECT_EQ(m.displayText(0, m.columnOfField("ndnk")), "1 205 11 000 1");
    EXPECT_EQ(m.displayText(0, m.columnOfField("bk")), "1 01 02010 01 1000 110");
    // An empty string returned by edit means that the value was taken.
    EXPECT_EQ(m.edit(0, m.columnOfField("ost0"), QStringLiteral("123.45")), QString());
    const int added = m.appendRow(-1);
    m.edit(added, m.columnOfField("vo"), QStringLiteral("3"));
    m.edit(added, m.columnOfField("ndnk"), QStringLiteral("1 401 30 000"));
    m.edit(added, m.columnOfField("ost0"), QStringLiteral("-123.45"));
    m.setDeleted(1, true);  // the account total: never written anyway
    // An expense balance typed through the code mask.
    const int expense = m.appendRow(-1);
    m.edit(expense, m.columnOfField("vo"), QStringLiteral("2"));
    m.edit(expense, m.columnOfField("ved"), QStringLiteral("802"));
    // Typed with one blank before the last group and one after it. The form stores it as "0104
    // 0110100010 244  226", with two blanks inside, the way the postings spell it; only then can
    // the balance meet their row in the ledger.
    m.edit(expense, m.columnOfField("bk"), QStringLiteral("0104 0110100010 244 226 "));
    m.edit(expense, m.columnOfField("ndnk"), QStringLiteral("1 401 10 000 1"));
    m.edit(expense, m.columnOfField("ost0"), QStringLiteral("1.00"));
  }, &seen);
  // Blocks until the timer's action has ended the browse, so everything below looks at the state
  // after storing.
  EXPECT_EQ(openingBalances(nullptr), OpeningSession::Stored::Written);
  EXPECT_TRUE(seen);
  EXPECT_EQ(shell::rub.get(), 1);
  EXPECT_EQ(sp2.get(), 2);
  EXPECT_EQ(mmes.get(), "03");
  EXPECT_EQ(shell::mgrbrw.get(), "kg");
  EXPECT_TRUE(said(s.f.ui, "Выполните расчет книги главной на отчетную дату"));
  const auto rows = stored(s.kg00());
  // The edited balance and the two appended ones. The account total and the grand total that the
  // browse showed are not in the file.
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].ost0.toString(2), "123.45");
  // The form edits ost0 alone; ost1 is stored with the same amount.
  EXPECT_EQ(rows[0].ost1.toString(2), "123.45");
  // The rows are stored in the order they were added: kind "3" stands before kind "2".
  EXPECT_EQ(rows[1].ndnk, "1 401 30 000");
  EXPECT_EQ(rows[1].ost1.toString(2), "-123.45");
  EXPECT_EQ(rows[2].bk, "0104 0110100010 244  226");
  // The next ledger run puts the typed balance on the row of that code's postings.
  const auto run = ledger::compute(s.f.p);
  const ledger::Row* r = ledger::find(run.full, "802", "0104 0110100010 244  226", "1 401 10 000 1");
  ASSERT_NE(r, nullptr);
  // 1.00 is the balance typed above and 500.00 the turnover of the fixture's postings. Both on one
  // row show that the typed code matched; a different spelling would have given two rows.
  EXPECT_EQ(r->ost0.toString(2), "1.00");
  EXPECT_EQ(r->debg.toString(2), "500.00");
  // The browse's working conditions must not outlive it.
  EXPECT_TRUE(usl.get().isEmpty() && otkrdoku.get().isEmpty());
}

// Codes the masks do not lay out are shown and stored as they stand: leaving the browse with
// Esc, after opening the editor on each code and leaving it unchanged, rewrites every code as
// it was.
TEST(OpeningForm, CodesOutsideTheMasksAreKeptAsStored) {
  Station s;
  // The first code fits the mask, the second is a word, the third has a four-digit group where the
  // mask has five, and the last contains a double blank.
  const char* const codes[] = {"1 01 02010 01 1000 110", "Всего", "1 01 0201 01 1000 110", "0104 0110100010 244  226"};
  s.f.kg00({{"1", "182", codes[0], "1 205 11 000 1", 500000},
            {"1", "182", codes[1], "1 205 11 000 1", 700},
            {"1", "182", codes[2], "1 205 21 000 1", 300},
            {"2", "802", codes[3], "1 401 10 000 1", -1000}});
  bool seen = false;
  QStringList shown;
  // inBrowse is not used because this test leaves the browse by a real Esc key press on the view,
  // after opening editors in it.
  QTimer::singleShot(0, [&] {
    shell::Browse* b = shell::browseNamed(QStringLiteral("kg"));
    if (!b) return;
    seen = true;
    shell::palit();
    ui::BrowseModel& m = b->window()->model();
    ui::BrowseView& v = b->window()->view();
    const int bk = m.columnOfField("bk");
    for (int row = 0; row < m.rowCount(); ++row) {
      // The totals the browse adds have no counterpart among the stored codes and would spoil the
      // comparison. The row "Всего" is stored on purpose and is not skipped.
      if (m.displayText(row, m.columnOfField("vo")) == "9" || m.displayText(row, bk).contains("ИТОГО")) continue;
      shown << m.displayText(row, bk);
      const QModelIndex at = m.index(row, bk);
      v.setCurrentIndex(at);
      v.edit(at);
      // The editor appears and closes through queued events, so they are processed both before it
      // is looked up and after Tab leaves it.
      QApplication::processEvents();
      if (QWidget* editor = v.indexWidget(at)) ui::pressKey(editor, Qt::Key_Tab);
      QApplication::processEvents();
    }
    ui::pressKey(&v, Qt::Key_Escape);
  });
  EXPECT_EQ(openingBalances(nullptr), OpeningSession::Stored::Written);
  ASSERT_TRUE(seen);
  // Both lists are sorted, as the browse need not show the rows in the order of the file.
  shown.sort();
  QStringList expected;
  // On screen the double blank is shown as a single one, so the expected texts are simplified. The
  // file is compared further down with the untouched codes, where a lost blank would count.
  for (const char* c : codes) expected << QString::fromUtf8(c).simplified();
  expected.sort();
  EXPECT_EQ(shown, expected);
  QStringList kept;
  for (const OpeningRow& r : stored(s.kg00())) kept << r.bk;
  kept.sort();
  QStringList original;
  for (const char* c : codes) original << QString::fromUtf8(c);
  original.sort();
  EXPECT_EQ(kept, original);
}

// The import press of the browse refills it from the statement balances, which are stored
// when the browse is left: the file sums to zero.
TEST(OpeningForm, ImportOfTheStatementBalancesIsStoredOnLeaving) {
  Station s;
  auto ved = DbfTable::create(s.f.dir.file("ispol/ved00.dbf"), orve::ledger::vedLayout());
  // Three balances of one code that differ in nrs. 10.00 and 2.50 are expected to add up to 12.50,
  // while the 77.77 of the last nrs must not be carried over.
  for (auto [nrs, kop] : {std::pair{"40204810000000000001", 1000}, std::pair{"40204810000000000001", 250},
                          std::pair{"40204810000000000666", 7777}}) {
    DbfRecord r = ved->blank();
    r.set("vo", QStringLiteral("1")); r.set("ved", QStringLiteral("182")); r.set("bk", QStringLiteral("1 01 02010 01 1000 110"));
    r.set("ndnk", QStringLiteral("1 205 11 000 1")); r.set("nrs", QString::fromLatin1(nrs)); r.set("nomb", QStringLiteral("001"));
    r.set("ost0", Value(Decimal::fromInt(kop, 2)));
    ved->append(r);
  }
  // Closes the table before the form reads it.
  ved.reset();
  // The answer is queued beforehand, since the question comes up while the modal browse is
  // running.
  s.f.ui.answer(ui::Answer::Yes);
  bool seen = false;
  inBrowse(QStringLiteral("kg"), [&](shell::Browse&) { shell::brotlbBar()->press("bcimpbutton1"); }, &seen);
  EXPECT_EQ(openingBalances(nullptr), OpeningSession::Stored::Written);
  EXPECT_TRUE(seen);
  EXPECT_TRUE(said(s.f.ui, "Перенести остатки на начало года из остатков по ведомости?"));
  const auto rows = stored(s.kg00());
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].ost0.toString(2), "12.50");
  // The balancing row: -12.50 on the account "1 401 30 000" under kind "3" against the 12.50
  // imported.
  EXPECT_EQ(rows[1].vo, "3");
  EXPECT_EQ(rows[1].ndnk, "1 401 30 000");
  EXPECT_EQ(rows[1].ost0.toString(2), "-12.50");
}

// While another workstation edits, this one only looks: nothing can change, nothing is written.
TEST(OpeningForm, ViewModeWhileAnotherWorkstationEdits) {
  Station s;
  shell::vidbud = QStringLiteral("1");
  const QByteArray before = test::readFile(s.kg00());
  // The session is opened in another process and deliberately not destroyed, so that the balances
  // stay held for as long as `editor` lives. It gets its own interaction, apart from the
  // fixture's.
  test::HeldElsewhere editor([&] {
    ui::ScriptedInteraction quiet;
    ui::ScopedInteraction sc{quiet};
    ledger::OpeningOptions o;
    o.year = 2024;
    OpeningSession::open(s.f.dir.path(), o).release();
  });
  bool seen = false;
  inBrowse(QStringLiteral("kg"), [&](shell::Browse& b) {
    EXPECT_EQ(b.window()->title(), "DEL -удалить значение. Режим просмотра. Остатки по книге главной на 01.01.2024 г.");
    ui::BrowseModel& m = b.window()->model();
    EXPECT_TRUE(m.readOnly());
    const Decimal was = m.record(0).get("ost0").number();
    // The result of edit is not looked at; what counts is that the record keeps its amount.
    m.edit(0, m.columnOfField("ost0"), QStringLiteral("1.00"));
    EXPECT_EQ(m.record(0).get("ost0").number(), was);
    EXPECT_FALSE(shell::brotlbBar()->isShown("bcctrlybutton1"));
    EXPECT_FALSE(shell::brotlbBar()->isShown("bcimpbutton1"));
  }, &seen);
  // Leaving the browse reports Skipped, and the comparison of the bytes confirms that the file was
  // not rewritten.
  EXPECT_EQ(openingBalances(nullptr), OpeningSession::Stored::Skipped);
  EXPECT_TRUE(seen);
  EXPECT_EQ(test::readFile(s.kg00()), before);
}

TEST(OpeningForm, ObserverFindsTheButtonDisabled) {
  Station s;
  ui::Form form(QStringLiteral("formot1"), QString::fromUtf8(kFormCaption));
  for (const bool watching : {false, true}) {
    // Set before the page is mounted, because the button's state is checked straight after
    // mounting. The first pass shows that the same button is enabled for other users.
    shell::grparol = watching ? shell::roles::observer() : QString();
    Frame f;
    f.form = &form;
    // The form owns both pages and the first one is still there on the second pass; searching
    // through f.page1 keeps its buttons from being found.
    f.page1 = new QWidget(&form);
    auto* l = new QVBoxLayout(f.page1);
    l->addWidget(new QWidget(f.page1));
    mountLedgerByAccounts(f, l);
    QPushButton* c2 = f.page1->findChild<QPushButton*>("Command2");
    ASSERT_NE(c2, nullptr);
    EXPECT_EQ(c2->text(), "Остатки  на 1.01");
    EXPECT_EQ(c2->isEnabled(), !watching);
    EXPECT_NE(f.page1->findChild<QPushButton*>("Command4"), nullptr);
    EXPECT_NE(f.page1->findChild<QPushButton*>("Command5"), nullptr);
  }
  shell::grparol = QString();
}

// "По 26 разрядам": the browse's columns and title, then the ledger by codes of the month run
// silently, except with a budget account, thousands, after closing, an earlier month or section 5
// only (the run is known by the report name it leaves).
TEST(AccountsForm, Kgp1ShowsItsColumnsThenRunsTheLedgerByCodes) {
  enum Kind { Plain, Account, Thousands, Closed, Earlier, Section5 };
  // Each pass after Plain changes one condition, so a ledger run that still happens points to that
  // condition. The new Station of each pass gives an empty folder, without a kg03.dbf from the
  // pass before.
  for (const Kind k : {Plain, Account, Thousands, Closed, Earlier, Section5}) {
    Station s;
    rchet1 = k == Account ? QStringLiteral("03231643706100006600") : QString();
    rnomb1 = k == Account ? QStringLiteral("001") : QString();
    shell::rub = k == Thousands ? 1000 : 1;
    zakr = k == Closed ? 2 : 1;
    if (k == Earlier) m2 = QStringLiteral("02");
    ucheck5 = k == Section5 ? codesel::section5Condition(3) : QString();
    // With no date set, the browse takes the date from ledger::today, fixed here at 20.03.2024;
    // the title and kdr are then expected to show it.
    kdr = QDate();
    ledger::today = [] { return QDate(2024, 3, 20); };
    bool seen = false;
    inBrowse(QStringLiteral("kgp1"), [&](shell::Browse& b) {
      // The layout is checked once. In the other passes the browse just has to open, and inBrowse
      // has already noted that.
      if (k != Plain) return;
      QStringList headers;
      for (const ui::BrowseColumn& c : b.window()->model().columns()) headers << c.header;
      EXPECT_EQ(headers, QStringList({"№ п/п.", "Номер счета", "Ост. НГ дебет", "Ост. НГ кредит", "Ост. НП дебет",
                                      "Ост. НП кредит", "Оборот дебет", "Оборот кредит", "Оборот НГ дебет",
                                      "Оборот НГ кредит", "Ост. КП дебет", "Ост. КП кредит", "Номер Ж.О"}));
      EXPECT_EQ(b.window()->model().column(1).width, 45);
      EXPECT_EQ(b.window()->model().column(2).width, 17);
      EXPECT_TRUE(b.window()->title().startsWith("Главная книга на 20/03/2024 г. "));
      EXPECT_TRUE(b.window()->model().readOnly());
      EXPECT_EQ(shell::rbasa.get(), "glknd2");
    }, &seen);
    const ledger::Accounts26 a = kgp1(false);
    ledger::today = [] { return QDate::currentDate(); };
    EXPECT_TRUE(seen) << k;
    // While the browse is shown rbasa is "glknd2"; the ledger by codes that follows leaves
    // "glknd1". Equality with k == Plain checks both ways: the run happens in the plain case and
    // in none of the others.
    EXPECT_EQ(shell::rbasa.get() == "glknd1", k == Plain) << k;
    EXPECT_EQ(QFile::exists(s.f.kg03()), k == Plain) << k;
    if (k == Plain) {
      EXPECT_EQ(kdr.get(), QDate(2024, 3, 20));
      // A chief administrator from 2016: the full-code form, as the right click gives.
      ASSERT_FALSE(a.rows.empty());
      EXPECT_TRUE(a.rows.front().ndnk.startsWith("1 01 02010 01 1000 110")) << a.rows.front().ndnk.toStdString();
      EXPECT_TRUE(shell::mgrbrw.get().isEmpty());
      EXPECT_EQ(mmes.get(), "03");
      EXPECT_EQ(op3.get(), 1);
    }
    // The variables are global, so each pass puts back what it changed before the next one starts.
    rchet1 = QString();
    rnomb1 = QString();
    ucheck5 = QString();
    zakr = 1;
    shell::rub = 1;
  }
}

// After the closing both buttons show the stored ledger, and nothing is computed or written.
TEST(AccountsForm, AfterClosingShowsTheStoredLedgerAndRunsNoLedgerByCodes) {
  Station s;
  // The stored closed ledger belongs to December, so both the working month and the form's month
  // are moved there from the Station's March.
  shell::grmes = QStringLiteral("12");
  m2 = QStringLiteral("12");
  zakr = 2;
  // One row is enough: the browses must show what kg13.dbf holds, and the postings of the fixture
  // would give other figures if the ledger were computed.
  std::vector<ledger::Row> rows(1);
  rows[0].ved = "182"; rows[0].vo = "1"; rows[0].bk = "1 01 02010 01 1000 110"; rows[0].ndnk = "1 205 11 000 1";
  rows[0].ost2 = rows[0].ost0 = Decimal::fromInt(500);
  ledger::writeWorkTable(s.f.dir.file("ispol/kg13.dbf"), rows);
  QString title26, title9;
  bool seen = false;
  inBrowse(QStringLiteral("kgp1"), [&](shell::Browse& b) { title26 = b.window()->title(); }, &seen);
  EXPECT_TRUE(kgp1(false).afterClosing);
  inBrowse(QStringLiteral("kgk"), [&](shell::Browse& b) { title9 = b.window()->title(); }, &seen);
  const ledger::Accounts9 nine = kgk(ledger::Levels9{});
  // kdr still holds the Station's 31.03.2024, so the date 31/12/2024 in both titles does not come
  // from it.
  EXPECT_TRUE(title26.startsWith("Главная книга после закрытия на 31/12/2024 г.")) << title26.toStdString();
  EXPECT_EQ(title9, "Главная книга после закрытия на 31/12/2024 г.");
  // The stored row and the "ИТОГО" row added to it.
  ASSERT_EQ(nine.rows.size(), 2u);
  EXPECT_EQ(nine.rows[1].ndnk, "ИТОГО");
  // A ledger computed for December would have left kg12.dbf in the folder.
  EXPECT_FALSE(QFile::exists(s.f.dir.file("ispol/kg12.dbf")));
  EXPECT_EQ(iscl_exl.get(), QString());
  zakr = 1;
}

// "По 9 разрядам": the browse of q16 and the report form glknd over it.
TEST(AccountsForm, KgkShowsQ16AndItsReportFormPrintsIt) {
  Station s;
  bool seen = false;
  inBrowse(QStringLiteral("kgk"), [&](shell::Browse& b) {
    EXPECT_EQ(fieldsOf(b), QStringList({"vo", "ndnk", "ost0", "debg", "kreg", "saldo", "ost1", "debm", "krem", "ost2"}));
    EXPECT_EQ(b.window()->title(), "Главная книга на 31/03/2024 г.");
    EXPECT_EQ(shell::rbasa.get(), "glknd");
    // Has a value while the browse is open and must be empty again once kgk returns.
    EXPECT_EQ(iscl_exl.get(), "BK ND");
  }, &seen);
  ledger::Levels9 l;
  l.v10 = true;
  const ledger::Accounts9 a = kgk(l);
  EXPECT_TRUE(seen);
  EXPECT_EQ(op3.get(), 2);
  EXPECT_TRUE(iscl_exl.get().isEmpty());
  // The rows returned by kgk are also left in q16.dbf of the workstation folder, and the report is
  // printed from that table.
  auto q16 = DbfTable::open(s.station.file("q16.dbf"));
  EXPECT_EQ(q16->recordCount(), a.rows.size());
  // A report column finds its value by field name, so each column of a form must name a field of
  // the table it is printed over: the opening balances' fields for otsg, those of q16 for glknd.
  for (const char* name : {"glknd", "otsg"}) {
    const QString path = report::findForm(QStringLiteral(ORVE_LEDGER_FORMS), QString::fromLatin1(name));
    ASSERT_FALSE(path.isEmpty()) << name;
    const report::ReportForm form = report::loadForm(path);
    const std::vector<DbfField> fields = QByteArray(name) == "otsg" ? openingWorkFields() : ledger::q16Fields9();
    for (const report::Column& c : form.columns)
      EXPECT_TRUE(std::any_of(fields.begin(), fields.end(), [&](const DbfField& f) { return f.name == c.value; }))
          << name << " " << c.value.toStdString();
  }
  report::RenderOptions opt;
  // The heading and the unit text are not fields of q16, so they are passed to the form as
  // variables.
  opt.vars[QStringLiteral("zag")] = ledger::title9(ledgerParams());
  opt.vars[QStringLiteral("prub")] = prub.get();
  const report::PrintResult r =
      report::printToPdf(report::loadForm(report::findForm(QStringLiteral(ORVE_LEDGER_FORMS), QStringLiteral("glknd"))), *q16,
                         opt, s.station.file("kgk.pdf"));
  EXPECT_TRUE(r.printed);
  EXPECT_EQ(r.rows, static_cast<int>(q16->recordCount()));
  EXPECT_EQ(r.columnPages, 1);
}

}  // namespace
}  // namespace orve::books
