// The document registers: the rows of the date and the period register (also over a large
// generated archive against an independent reader), the choice by each of its three gestures,
// and a chief administrator's rows of the parent.
#include "statement/registers.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <random>
#include <set>

#include "platform/core/paths.h"
#include "platform/testsupport/testsupport.h"
#include "platform/ui/browse.h"
#include "platform/ui/events.h"
#include "platform/ui/keys.h"
#include "platform/ui/mainwindow.h"
#include "shell/areas.h"
#include "shell/brwtoolbar.h"
#include "shell/state.h"
#include "shell/toolbar.h"
#include "statement/editor.h"
#include "statement/formad.h"
#include "statement/opening.h"
#include "statement/posting.h"
#include "statement/tests/fixture.h"
#include "workstation/parent.h"

namespace orve::statement {
namespace {

// One posting for td01.dbf. The defaults make it count, with a nonzero amount and no deletion
// mark, so a test spells out only what should keep a row out.
struct Post {
  QDate dv;
  QString chet, nbank, nord;
  int sum = 1;
  bool deleted = false;
};

// Fixture with a started demo station, a main window and a td01.dbf of known postings.
// registerOpened() is the hook through which a test drives a register window while the register
// call is still running.
class Registers : public DemoSession {
 protected:
  // The base SetUp comes first, as the rows below need l.account and l.bank. The work areas are
  // closed before fill() opens td01.dbf for exclusive use.
  void SetUp() override {
    DemoSession::SetUp();
    startStation();
    shell::WorkAreas::session().closeAll();
    main = std::make_unique<ui::MainWindow>();
    main->show();
    // The demo's account is in bchet; "40299" is not.
    fill(l.databaseFolder + QStringLiteral("/td01.dbf"),
         {{QDate(2016, 3, 4), "40299", "009", "02"},
          {QDate(2016, 3, 4), l.account, l.bank, "01"},
          {QDate(2016, 3, 4), l.account, l.bank, "03"},
          {QDate(2016, 3, 4), l.account, l.bank, "03"},
          {QDate(2016, 3, 4), l.account, l.bank, "04", 0},
          {QDate(2016, 3, 4), l.account, l.bank, "05", 1, true},
          {QDate(2016, 2, 1), l.account, l.bank, "01"}});
    shell::rdv = QDate(2016, 3, 4);
    shell::rchet = l.account;
  }
  // The hook is cleared first because it holds references to locals of the finished test. The base
  // class is torn down last, after the work areas and the window.
  void TearDown() override {
    registers::registerOpened() = nullptr;
    shell::WorkAreas::session().closeAll();
    main.reset();
    DemoSession::TearDown();
  }
  // Replaces the whole content of the table: zap() empties it, then the rows are appended in the
  // given order with their deletion marks.
  static void fill(const QString& path, const std::vector<Post>& rows) {
    auto t = DbfTable::open(path, OpenMode::Exclusive);
    t->zap();
    for (const Post& p : rows) {
      DbfRecord r = t->blank();
      r.set(QStringLiteral("dv"), Value(p.dv));
      r.set(QStringLiteral("chet"), Value(p.chet));
      r.set(QStringLiteral("nbank"), Value(p.nbank));
      r.set(QStringLiteral("nord"), Value(p.nord));
      r.set(QStringLiteral("sumst"), Value(Decimal::fromInt(p.sum)));
      r.setDeleted(p.deleted);
      t->append(r);
    }
  }
  bool waited(const char* text) const {
    for (const auto& s : talk.shown())
      if (s.kind == ui::Shown::Wait && s.text == QString::fromUtf8(text)) return true;
    return false;
  }
  std::unique_ptr<ui::MainWindow> main;
};

TEST_F(Registers, DateRegisterRowsAndWindow) {
  QStringList headers, rows;
  QString title, current;
  // Runs inside dateRegister() once the window is open. It copies what the checks need into locals
  // and ends the window with Esc, which makes the call return false.
  registers::registerOpened() = [&](ui::BrowseWindow& w) {
    title = w.title();
    for (int c = 0; c < w.model().columnCount(); ++c) headers << w.model().headerOf(c);
    // Collects "number|account" of each row. Of the seven postings, 4 March keeps 01, 03 (once)
    // and 02; the one of 1 February has another date.
    for (int r = 0; r < w.model().rowCount(); ++r)
      rows << w.model().displayText(r, 0).trimmed() + u'|' + w.model().displayText(r, 2).trimmed();
    current = w.model().displayText(w.currentRow(), 2).trimmed();
    w.end(ui::key::Esc);
  };
  EXPECT_FALSE(registers::dateRegister());
  EXPECT_TRUE(waited(registers::kDateWait));
  EXPECT_EQ(title, QStringLiteral("Выбор Ctrl-W"));
  EXPECT_EQ(headers, (QStringList{"Список", "документов", "Расч.счет бюджета", "Банк", "Название"}));
  // Two order numbers of one account give two rows; zero and deleted postings give none.
  EXPECT_EQ(rows, (QStringList{QStringLiteral("01|") + l.account, QStringLiteral("03|") + l.account, QStringLiteral("02|40299")}));
  EXPECT_EQ(current, l.account);
  // Esc changed nothing.
  EXPECT_EQ(shell::rdv.get(), QDate(2016, 3, 4));
  EXPECT_EQ(shell::rchet.get(), l.account);

  // A date without postings: only the wait window.
  talk = ui::ScriptedInteraction();
  // Emptied so that a title found afterwards would prove that a window opened. talk is renewed for
  // a like reason: the first call's wait text would still be found in it.
  title.clear();
  shell::rdv = QDate(2016, 3, 20);
  EXPECT_FALSE(registers::dateRegister());
  EXPECT_TRUE(title.isEmpty());
  EXPECT_TRUE(waited(registers::kDateWait));
  EXPECT_TRUE(talk.texts().isEmpty());
}

// Right click, Ctrl-W, the toolbar button and Return must end in the same choice: date, number,
// account and bank of the current row go to the shared variables and the call returns true.
TEST_F(Registers, EveryGestureChoosesAlike) {
  const std::vector<std::function<void(ui::BrowseWindow&)>> gestures = {
      [](ui::BrowseWindow& w) { w.spec().onRightClick(w, w.currentRow()); },
      [](ui::BrowseWindow& w) { w.keys().trigger(QKeySequence(Qt::CTRL | Qt::Key_W)); },
      [](ui::BrowseWindow&) { shell::brotlbBar()->press(QStringLiteral("bcctrlwbutton1")); },
      [](ui::BrowseWindow& w) {
        w.view().setFocus();
        ui::pressKey(&w.view(), Qt::Key_Return);
      },
  };
  for (size_t g = 0; g < gestures.size(); ++g) {
    shell::rdv = QDate(2016, 3, 4);
    // The account is emptied before each gesture, so that "40299" below has to come from this
    // gesture and not from the previous one.
    shell::rchet = QString();
    registers::registerOpened() = [&](ui::BrowseWindow& w) {
      // Rows count from 0: 01, 03, then 02 of 40299.
      w.setCurrent(2, 0);  // the account bchet lacks
      gestures[g](w);
    };
    EXPECT_TRUE(registers::dateRegister()) << g;
    EXPECT_EQ(shell::rdv.get(), QDate(2016, 3, 4));
    EXPECT_EQ(rnord.get().trimmed(), QStringLiteral("02"));
    EXPECT_EQ(shell::rchet.get().trimmed(), QStringLiteral("40299"));
    EXPECT_EQ(rnbank.get().trimmed(), QStringLiteral("009"));
    // The bank, then 15 blanks and one for the missing name.
    EXPECT_TRUE(rimba.get().startsWith(rnbank.get() + QString(16, u' '))) << g;
    // Nothing but blanks follows the bank, as 40299 has no name to show.
    EXPECT_TRUE(rimba.get().trimmed() == rnbank.get().trimmed()) << g;
  }
  // Through the form: the header names the chosen statement, the date cyan with its weekday.
  shell::WorkAreas::session().open(QStringLiteral("bchet"), databaseTable(QStringLiteral("bchet")));
  Formad f;
  f.fill();
  registers::registerOpened() = [&](ui::BrowseWindow& w) {
    w.setCurrent(0, 0);
    w.keys().trigger(QKeySequence(Qt::CTRL | Qt::Key_W));
  };
  f.registerClick(1);
  EXPECT_EQ(f.dateField()->text(), QStringLiteral("04.03.2016"));
  EXPECT_EQ(f.dateField()->palette().color(QPalette::Base), QColor(128, 255, 255));
  EXPECT_EQ(f.dateField()->toolTip(), weekdayName(QDate(2016, 3, 4)));
  EXPECT_EQ(f.accountField()->currentData().toString(), shell::rchet.get());
  EXPECT_EQ(f.text1()->text(), rimba.get());
  EXPECT_FALSE(f.registerGroup()->option(1)->isChecked());
}

TEST_F(Registers, PeriodRegister) {
  int rows = -1;
  registers::registerOpened() = [&](ui::BrowseWindow& w) {
    rows = w.model().rowCount();
    w.end(ui::key::Esc);
  };
  // The month of the date, the header's account.
  registers::periodRegister();
  EXPECT_TRUE(waited(registers::kMonthWait));
  // 01 and 03 of 4 March; 40299, February, the zero and the deleted posting stay out.
  EXPECT_EQ(rows, 2);
  // No date and no account: every statement of the year.
  shell::rdv = QDate();
  shell::rchet = QString();
  registers::periodRegister();
  EXPECT_TRUE(waited(registers::kYearWait));
  // Without the account filter 02 of 40299 joins, and without the month 01 of 1 February: 2 + 1 +
  // 1.
  EXPECT_EQ(rows, 4);
}

// Compares ownRows() with dbfread, which skips deleted records on its own, so both sides must
// agree on which of the 20000 postings count.
TEST_F(Registers, LargeArchiveAgainstAnIndependentReader) {
  const QString path = tmp.file(QStringLiteral("big.dbf"));
  {
    auto t = DbfTable::create(path, td01Fields());
    // A fixed seed gives the same archive on each run. 120 days, 3 accounts, 3 banks and 4 numbers
    // make 4320 possible documents, so one document gathers between 4 and 5 postings on average,
    // some of them zero or deleted.
    std::mt19937 rnd(7);
    const char* accounts[] = {"40204810", "40101810", "40302810"};
    for (int i = 0; i < 20000; ++i) {
      DbfRecord r = t->blank();
      r.set(QStringLiteral("dv"), Value(QDate(2016, 1, 1).addDays(static_cast<int>(rnd() % 120))));
      r.set(QStringLiteral("chet"), Value(QString::fromLatin1(accounts[rnd() % 3])));
      r.set(QStringLiteral("nbank"), Value(QString::number(rnd() % 3 + 1).rightJustified(3, u'0')));
      r.set(QStringLiteral("nord"), Value(QString::number(rnd() % 4 + 1).rightJustified(2, u'0')));
      r.set(QStringLiteral("sumst"), Value(Decimal::fromInt(static_cast<int>(rnd() % 5))));
      r.setDeleted(rnd() % 10 == 0);
      t->append(r);
    }
  }
  std::set<QString> ours;
  // Empty arguments set no filter: no date, no period, no account. The key has the form the script
  // prints, with the date as yyyy-mm-dd, so the two sets can be compared as text.
  for (const registers::Row& r : registers::ownRows(path, QString(), QDate(), QDate(), QDate(), QString()))
    ours.insert(r.chet.trimmed() + u'|' + r.dv.toString(Qt::ISODate) + u'|' + r.nord.trimmed() + u'|' + r.nbank.trimmed());
  const auto py = orve::test::runPython(
      QStringLiteral("import sys, dbfread\n"
                     "s = set()\n"
                     "for r in dbfread.DBF(sys.argv[1], encoding='cp1251'):\n"
                     "    if r['SUMST'] != 0: s.add('|'.join([r['CHET'].strip(), str(r['DV']), r['NORD'].strip(), r['NBANK'].strip()]))\n"
                     "for x in sorted(s): print(x)\n"),
      {path});
  ASSERT_EQ(py.exitCode, 0) << py.err.toStdString();
  const QStringList theirs = py.out.split(u'\n', Qt::SkipEmptyParts);
  EXPECT_EQ(ours.size(), static_cast<size_t>(theirs.size()));
  EXPECT_EQ(ours, std::set<QString>(theirs.begin(), theirs.end()));
}

// ---- A chief administrator ----

class ChiefRegisters : public Registers {
 protected:
  // vidbud "2" makes the registers take in the parent's documents too. It is set after the base
  // SetUp, which starts the station.
  void SetUp() override {
    Registers::SetUp();
    shell::vidbud = QStringLiteral("2");
  }
  // Writes the list from which dateRegister() takes the parent's documents. Values are set by
  // position, so their order must match the field list passed to create().
  void list(const std::vector<registers::Row>& rows) {
    auto t = DbfTable::create(registers::parentListPath(), {DbfField::C("nord", 2), DbfField::D("dv"), DbfField::C("chet", 20),
                                                            DbfField::C("nbank", 3), DbfField::C("im", 30)});
    for (const auto& r : rows) {
      DbfRecord rec = t->blank();
      rec.set(0, Value(r.nord));
      rec.set(1, Value(r.dv));
      rec.set(2, Value(r.chet));
      rec.set(3, Value(r.nbank));
      rec.set(4, Value(r.im));
      t->append(rec);
    }
  }
};

// Neither call asks for the date of 08. On 4 March 09 falls out although its number differs from
// the own 01 and 03: the match goes by date, account and bank, not by number.
TEST_F(ChiefRegisters, DateRegisterWithTheParentsList) {
  list({{"07", QDate(2016, 3, 20), "40111", "001", "Родитель "}, {"08", QDate(2016, 3, 21), "40111", "001", "Другой день "},
        {"09", QDate(2016, 3, 4), l.account, l.bank, "Уже есть "}, {"10", QDate(2016, 3, 4), "40112", "001", "Новый "}});
  QString title;
  QStringList rows;
  registers::registerOpened() = [&](ui::BrowseWindow& w) {
    title = w.title();
    rows.clear();
    for (int r = 0; r < w.model().rowCount(); ++r) rows << w.model().displayText(r, 0).trimmed() + u'|' + w.model().displayText(r, 4).trimmed();
    w.end(ui::key::Esc);
  };
  // No own statement of the date: the parent's rows of the date, all marked.
  shell::rdv = QDate(2016, 3, 20);
  // In the plain register a date without own postings opens no window; here the parent's single
  // row is enough to open one.
  registers::dateRegister();
  EXPECT_EQ(title, QStringLiteral("* -база ЗКиРО. Выбор Ctrl-W"));
  EXPECT_EQ(rows, (QStringList{QStringLiteral("07|*Родитель")}));
  // Own rows first, then the parent's rows that match none of them.
  shell::rdv = QDate(2016, 3, 4);
  registers::dateRegister();
  // Three own rows (01, 03 and 02) and the parent's 10. ASSERT, because back() needs a row to
  // exist.
  ASSERT_EQ(rows.size(), 4);
  EXPECT_EQ(rows.back(), QStringLiteral("10|*Новый"));
  for (const QString& r : rows) EXPECT_FALSE(r.startsWith(QStringLiteral("09|")));
  // A database in "4_GRMR\" under "3_" reads qdok3.dbf.
  shell::puth01 = QStringLiteral("C:\\F2016\\3_MR\\");
  shell::grptbc = QStringLiteral("C:\\F2016\\3_MR\\4_GRMR\\budget.dbc");
  EXPECT_TRUE(registers::parentListPath().endsWith(QStringLiteral("/qdok3.dbf")));
  EXPECT_EQ(workstation::parentListName(QStringLiteral("C:\\F2016\\3_MR\\budget.dbc")), QStringLiteral("qdok3.dbf"));
}

// parentRows() works from td01.dbf and tsp4.dbf in the parent's folder. The nd, prd, nk and prk of
// a posting are matched against tsp4, which must supply both nd1 and nk1; a correspondence named
// in mbt is then dropped unless rasddr is filled.
TEST_F(ChiefRegisters, PeriodRegisterFromTheParentsPostings) {
  const QString parent = tmp.file(QStringLiteral("parent"));
  QDir().mkpath(parent);
  {
    auto td = DbfTable::create(parent + QStringLiteral("/td01.dbf"), td01Fields());
    auto add = [&](const QDate& dv, const QString& chet, const char* nord, const char* nd, const char* nk, const char* rasddr) {
      DbfRecord r = td->blank();
      r.set(QStringLiteral("dv"), Value(dv));
      r.set(QStringLiteral("chet"), Value(chet));
      r.set(QStringLiteral("nbank"), Value(l.bank));
      r.set(QStringLiteral("nord"), Value(QString::fromLatin1(nord)));
      r.set(QStringLiteral("nd"), Value(QString::fromLatin1(nd)));
      r.set(QStringLiteral("prd"), Value("1"));
      r.set(QStringLiteral("nk"), Value(QString::fromLatin1(nk)));
      r.set(QStringLiteral("prk"), Value("2"));
      r.set(QStringLiteral("rasddr"), Value(QString::fromLatin1(rasddr)));
      r.set(QStringLiteral("sumst"), Value(Decimal::fromInt(5)));
      td->append(r);
    };
    add(QDate(2016, 3, 4), l.account, "11", "1", "2", "");    // mapped, not a transfer: listed
    add(QDate(2016, 3, 6), l.account, "12", "3", "4", "");    // a transfer correspondence: left out
    add(QDate(2016, 3, 7), l.account, "13", "3", "4", "X");   // ... unless it carries a transfer code
    add(QDate(2016, 3, 8), l.account, "14", "5", "6", "");    // no second entry: left out
    auto ts = DbfTable::create(parent + QStringLiteral("/tsp4.dbf"),
                               {DbfField::C("nd", 9), DbfField::C("prd", 1), DbfField::C("nk", 9), DbfField::C("prk", 1),
                                DbfField::C("nd1", 9), DbfField::C("nk1", 9)});
    for (const char* p : {"1,2", "3,4"}) {
      DbfRecord r = ts->blank();
      r.set(0, Value(QString::fromLatin1(p).section(u',', 0, 0)));
      r.set(1, Value("1"));
      r.set(2, Value(QString::fromLatin1(p).section(u',', 1, 1)));
      r.set(3, Value("2"));
      r.set(4, Value("A"));
      r.set(5, Value("B"));
      ts->append(r);
    }
    // For 5 and 6 nk1 stays blank, which keeps document 14 out.
    DbfRecord r = ts->blank();
    r.set(0, Value("5"));
    r.set(1, Value("1"));
    r.set(2, Value("6"));
    r.set(3, Value("2"));
    r.set(4, Value("A"));
    ts->append(r);
  }
  auto td = DbfTable::open(parent + QStringLiteral("/td01.dbf"));
  // nd and nk are read back from the second record, document 12 (records count from 1), so that
  // mbt carries them just as the stored fields return them, padding included.
  const QString nd = td->read(2).get(QStringLiteral("nd")).text(), nk = td->read(2).get(QStringLiteral("nk")).text();
  const QString mbt = QStringLiteral(",") + nd + u'1' + nk + u'2';
  std::vector<registers::Row> rows =
      registers::parentRows(parent, QDate(2016, 3, 1), QDate(2016, 3, 31), QString(), mbt);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].nord.trimmed(), QStringLiteral("11"));
  EXPECT_EQ(rows[1].nord.trimmed(), QStringLiteral("13"));
  EXPECT_TRUE(rows[0].im.startsWith(u'*'));
  // A document the own database holds (date, account, bank) takes its name, without "*".
  const auto own = registers::ownRows(l.databaseFolder + QStringLiteral("/td01.dbf"), databaseTable(QStringLiteral("bchet")), QDate(),
                                      QDate(2016, 3, 1), QDate(2016, 3, 31), QString());
  // Document 11 of 4 March meets an own document of that date, account and bank, although the
  // numbers differ, and loses its "*"; 13 of 7 March meets none. The own row of 40299 is not
  // added, so two rows remain.
  const auto merged = registers::mergeOwn(rows, own);
  ASSERT_EQ(merged.size(), 2u);
  EXPECT_FALSE(merged[0].im.startsWith(u'*'));
  EXPECT_TRUE(merged[1].im.startsWith(u'*'));
}

}  // namespace
}  // namespace orve::statement
