// The justice operations and the journal of corrections over small databases of a chief
// administrator: the journal's rows and totals, the closing's gates and marks, the carry-over's
// remainders and its two next-year files (read back by another reader, refused whole when one
// is held), the ledger before and after the closing, and the corrections' groups and balances,
// each checked against independent sums of generated postings in kopecks.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <array>
#include <csignal>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

#include "books/journals/corrections.h"
#include "books/journals/frame.h"
#include "books/journals/justice.h"
#include "books/journals/postings.h"
#include "books/journals/tests/fixture.h"
#include "books/ledger/orderbar.h"
#include "books/ledger/orders.h"
#include "platform/ui/mainwindow.h"
#include "shell/browsekit.h"
#include "shell/brwtoolbar.h"
#include "books/ledger/vedost.h"
#include "output/printbtn.h"
#include "output/templates.h"
#include "platform/core/paths.h"
#include "shell/roles.h"

namespace orve::books::journals {
namespace {

using test::d;
using test::day;
using test::Row;
using test::Rows;
using test::s;
using test::writeTable;
using justice::vedAccount;

// Handle to the program variable of that name. The generated corrections test reads the period
// words from it after journalOfCorrections(), with the blanks around them.
Var<QString> zagp{"zagp"};

// Both constants must match rows of the bsporg1 table written by the fixtures, since that table
// decides which postings count as justice.
const char* kCourt = "40202";  // a justice organisation, bank 002
const char* kOffice = "40101";  // an ordinary one, bank 001

// Builds one row of td01: nd is the debit account and nk the credit one, nine digits without
// blanks. The budget code parts stay unset, so a test that needs a code adds rasdd, rasdd1 or the
// split parts to the returned row itself.
Row posting(const char* nd, const char* nk, const char* sum, const char* dv, const char* nrs = kCourt, const char* nomb = "002",
            const char* prd = "2", const char* prk = "2") {
  return {{"nd", s(nd)},     {"nk", s(nk)},     {"sumst", d(sum)}, {"dv", day(dv)}, {"nrs", s(nrs)},
          {"nomb", s(nomb)}, {"prd", s(prd)},   {"prk", s(prk)},   {"nd0", s("7")}};
}
// Builds one opening balance row. The account is in its spaced form ("1 302 11 000"), the code is
// split into ved (first three characters) and bk (the rest), and the sum is signed: a credit
// balance is negative.
Row balance(const char* vo, const char* ndnk, const char* ved, const char* bk, const char* ost0, const char* nrs = kCourt,
            const char* nomb = "002") {
  return {{"vo", s(vo)}, {"ndnk", s(ndnk)}, {"ved", s(ved)}, {"bk", s(bk)}, {"ost0", d(ost0)}, {"nrs", s(nrs)}, {"nomb", s(nomb)}};
}

// A chief administrator's database in a year folder "F2024" (the next year's beside it).
struct Justice {
  // root holds the year folders and station the working folder where the results (q13, q18, q20,
  // q48) appear. Both are temporary and separate, so a result is never looked up in the database.
  orve::test::TempDir root, station;
  QString db, next;
  ui::ScriptedInteraction ui;
  // Takes a reference to ui, so it must stay declared after it: members are destroyed in reverse
  // order, and ui then outlives its scope.
  ui::ScopedInteraction scope{ui};
  Justice() {
    db = root.file("F2024");
    next = root.file("F2025");
    QDir().mkpath(db + "/ispol");
    // These are globals of the process and survive from one test to the next, so the constructor
    // sets them all again. A test that changes one, such as rub or grmes, relies on the next
    // fixture to restore it.
    shell::puth = paths::withSlash(paths::toStored(db));
    shell::dfoxus = station.path();
    shell::grgod = QStringLiteral("2024");
    shell::grmes = QStringLiteral("12");
    shell::vidbud = QStringLiteral("2");
    shell::grparol = QString();
    shell::rub = 1;
    sp2 = 2;
    m2 = QStringLiteral("12");
    shell::ff_rasdd = QStringLiteral("9 99 99999 99 9999 999");  // as the program's start sets it
    // No organisation is chosen at the start. closeAccounts() refuses in this state, while the
    // ledger then covers the justice organisations together; choose() sets all three.
    unrs1 = QString(), unomb1 = QString(), ukorg1 = QString();
    // The dash in korg1 separates justice organisations from the ordinary office, whose korg1 is
    // empty. The court's dash has blanks around it here, so the comparison has to ignore them.
    writeTable(db + "/bsporg1.dbf",
               {DbfField::C("nrs", 20), DbfField::C("nomb", 3), DbfField::C("korg", 60), DbfField::C("korg1", 60)},
               {{{"nrs", s(kOffice)}, {"nomb", s("001")}, {"korg", s("Управление")}, {"korg1", s("")}},
                {{"nrs", s(kCourt)}, {"nomb", s("002")}, {"korg", s("Суд")}, {"korg1", s(" - ")}},
                {{"nrs", s("40303")}, {"nomb", s("003")}, {"korg", s("Прокуратура")}, {"korg1", s("-")}}});
    chart();
  }
  // Writes the chart of accounts with the closing mark zak. The row 120551000 carries a star as
  // well as 130211000, yet its pr is 5: the closing test expects no preset mark there. 140130000
  // has no star.
  void chart() {
    std::vector<DbfField> f{DbfField::C("bch", 9), DbfField::C("pr", 1), DbfField::C("rasdel", 1)};
    f.push_back(DbfField::C("zak", 1));
    writeTable(db + "/pbch.dbf", f,
               {{{"bch", s("130211000")}, {"pr", s("8")}, {"rasdel", s("2")}, {"zak", s("*")}},
                {{"bch", s("120551000")}, {"pr", s("5")}, {"rasdel", s("1")}, {"zak", s("*")}},
                {{"bch", s("140130000")}, {"pr", s("8")}, {"rasdel", s("2")}}});
  }
  void choose(const char* nrs = kCourt, const char* nomb = "002", const char* korg = "Суд") {
    unrs1 = s(nrs), unomb1 = s(nomb), ukorg1 = s(korg);
  }
  // Replaces the whole table, so a test passes all its postings in one call.
  void postings(const std::vector<Row>& rows) { writeTable(db + "/td01.dbf", statement::td01Fields(), rows); }
  // An empty folder means the current year's database. For the next year the caller makes the
  // folder's "ispol" first.
  void ved00(const std::vector<Row>& rows, const QString& folder = {}) {
    writeTable((folder.isEmpty() ? db : folder) + "/ispol/ved00.dbf", orve::ledger::vedLayout(), rows);
  }
  QString ws(const char* f) const { return station.file(QString::fromLatin1(f)); }
};

// ---- The journal ----

TEST(JusticeJournal, PeriodAddsOpeningRowsLeftOutOfTheTotalAndTheChoiceNarrowsTheScope) {
  // This test needs a page rather than the plain Justice database, because the choice between
  // month and period is read from optiongroup1 on the page.
  test::PageFixture x("2", "03");
  writeTable(x.db.file("bsporg1.dbf"),
             {DbfField::C("nrs", 20), DbfField::C("nomb", 3), DbfField::C("korg", 60), DbfField::C("korg1", 60)},
             {{{"nrs", s(kOffice)}, {"nomb", s("001")}, {"korg", s("Управление")}, {"korg1", s("")}},
              {{"nrs", s(kCourt)}, {"nomb", s("002")}, {"korg", s("Суд")}, {"korg1", s("-")}},
              {{"nrs", s("40303")}, {"nomb", s("003")}, {"korg", s("Прокуратура")}, {"korg1", s("-")}}});
  x.open();
  x.page2();
  // The amounts are chosen so that a total tells which rows got in: 100 + 7 = 107 for March over
  // justice organisations, 100 + 5 = 105 for the court's period. The office's 1000.00 would stand
  // out in either.
  writeTable(x.db.file("td01.dbf"), statement::td01Fields(),
             {posting("130211000", "120551000", "100.00", "20240305"), posting("130211000", "120551000", "5.00", "20240210"),
              posting("130211000", "120551000", "7.00", "20240306", "40303", "003"),
              posting("130211000", "120551000", "1000.00", "20240306", kOffice, "001")});
  // One credit balance of the court and one balance of the office; the second must not appear in
  // the court's journal.
  writeTable(x.db.file("ispol/ved00.dbf"), orve::ledger::vedLayout(),
             {balance("1", "1 205 51 000", "182", "1 01 02010 01 1000 110", "-40.00"),
              balance("2", "1 302 11 000", "", "", "300.00", kOffice, "001")});
  m2 = QStringLiteral("03");
  // The period starts before the February posting, so "За период" takes the 5.00 that "За месяц"
  // leaves out.
  ndr = day("20240101"), kdr = day("20240331");
  unrs1 = QString(), unomb1 = QString(), ukorg1 = QString();

  // "За месяц", every justice organisation: the month's postings, not the office's.
  ASSERT_TRUE(justice::journal());
  EXPECT_EQ(shell::zag.get(), "Ведомость движения средств по Юстиции");
  {
    // The inner block ends this reader before the second run fills q13.dbf again.
    Rows r(x.station.file("q13.dbf"));
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r.number(0, "sumd"), d("100.00"));
    EXPECT_EQ(r.text(1, "korg"), "Прокуратура");
    EXPECT_EQ(r.text(2, "kod"), "ВСЕГО");
    EXPECT_EQ(r.number(2, "sumd"), d("107.00"));
  }
  // "За период", the court only: its opening balance on the credit side dated 1 January, not summed.
  x.p->optiongroup1->setValue(2);
  unrs1 = s(kCourt), unomb1 = s("002"), ukorg1 = s("Суд");
  ASSERT_TRUE(justice::journal());
  EXPECT_EQ(shell::zag.get(), "Ведомость движения средств по Суд");
  Rows r(x.station.file("q13.dbf"));
  // Four rows: the opening balance, the postings of 5.00 and 100.00, and the total.
  ASSERT_EQ(r.size(), 4u);
  EXPECT_EQ(r[0].get("dv").date(), day("20240101"));
  // A negative opening balance goes to the credit side: nd stays empty, nk takes the account with
  // its blanks removed, and -40.00 is shown as 40.00. The code is ved and bk joined without
  // blanks.
  EXPECT_EQ(r.text(0, "nd"), "");
  EXPECT_EQ(r.text(0, "nk"), "120551000");
  EXPECT_EQ(r.text(0, "kod"), "18210102010011000110");
  EXPECT_EQ(r.number(0, "sumd"), d("40.00"));
  EXPECT_EQ(r.text(3, "kod"), "ВСЕГО");
  // 5.00 + 100.00; with the opening row it would have been 145.00.
  EXPECT_EQ(r.number(3, "sumd"), d("105.00"));
}


// ---- The closing ----

TEST(JusticeClosing, RefusesWithoutOrganisationOrClosingMarks) {
  Justice x;
  // The chart written by the fixture has its marks, so the missing organisation is the one reason
  // left for the first refusal.
  x.postings({posting("130211000", "140110000", "10.00", "20241201")});
  EXPECT_FALSE(justice::closeAccounts());
  ASSERT_EQ(x.ui.questions().size(), 1u);
  EXPECT_EQ(x.ui.last().text, "Не выбрана организация");
  EXPECT_EQ(x.ui.last().title, "Возврат");
  x.choose();
  // Two charts must give the same message: one without the field zak at all, and one that has the
  // field but no mark in it.
  for (bool field : {false, true}) {
    x.ui.clear();
    if (field) {
      writeTable(x.db + "/pbch.dbf", {DbfField::C("bch", 9), DbfField::C("zak", 1)}, {{{"bch", s("130211000")}}});
    } else {
      writeTable(x.db + "/pbch.dbf", {DbfField::C("bch", 9)}, {{{"bch", s("130211000")}}});
    }
    EXPECT_FALSE(justice::closeAccounts());
    EXPECT_EQ(x.ui.texts(), QStringList{"Выполните обновление Плана счетов бюджетного учета"});
    EXPECT_EQ(x.ui.last().title, "Возврат");
  }
}

// The whole closing in the program window: the marks preset (never for section 5), a mark by
// the right mouse, the order of an account with only a credit opening balance, its save beside
// another organisation's order, then the carry-over question and the next year's files.
TEST(JusticeClosing, MarksOrderSaveAndCarryOver) {
  // Declared before the database so that it outlives it; the browse windows and the toolbar
  // pressed below belong to the program window.
  ui::MainWindow main;
  main.show();
  Justice x;
  books::orders::registerOrders();
  x.choose();
  // The same code is given as the debit code of the first posting and the credit code of the
  // second. Both then fall on 1 205 51 561 under one code, with the balance 100.00 - 300.00 =
  // -200.00.
  const char* code = "18210102010011000110";
  Row p1 = posting("120551561", "140110000", "100.00", "20241205", kCourt, "002", "1", "2");
  p1["rasdd"] = s(code);
  Row p2 = posting("140110000", "120551561", "300.00", "20241206", kCourt, "002", "2", "1");
  p2["rasdd1"] = s(code);
  x.postings({p1, p2, posting("130211000", "140110000", "999.00", "20241206", kOffice, "001")});
  // The court's 1 302 11 000 has no posting of its own, so it reaches the closing through the
  // opening balance alone. The office's 70.00 on the same account must not be mixed in.
  x.ved00({balance("2", "1 302 11 000", "", "", "-50.00"), balance("2", "1 302 11 000", "", "", "70.00", kOffice, "001")});
  // Order lines stored earlier: the one of 40303 has to survive the save, while the court's own
  // "old" line has to be replaced by the new order.
  books::orders::writeOpLines(books::orders::memord1Path(x.db),
                              {{"40303", "003", "140130000", "130211000", "K", d("5.00")},
                               {kCourt, "002", "1", "2", "old", d("1.00")}});
  QDir().mkpath(x.next + "/ispol");
  // The next year already holds the office's 70.00, which must be kept, and a court row on 1 999
  // 99 000, which must give way to the new remainders.
  x.ved00({balance("2", "1 302 11 000", "", "", "70.00", kOffice, "001"), balance("2", "1 999 99 000", "", "", "1.00")}, x.next);

  QString title, marksBefore, marksAfter, order;
  // Called when the order's window opens. The press is put off with a zero timer so that it runs
  // from the event loop, after the opening has finished; the window is the timer's context, so the
  // press is dropped if the window is gone.
  books::orders::orderOpened() = [&](ui::BrowseWindow& o) {
    QTimer::singleShot(0, &o, [&] {
      order = shell::zag.get();
      shell::brotlbBar()->press(QStringLiteral("bcsavebutton1"));
    });
  };
  // closeAccounts() does not return while its window is open, so the steps of the user are queued
  // before the call and run inside its event loop.
  QTimer::singleShot(0, [&] {
    shell::Browse* b = shell::browseNamed(QStringLiteral("kgzaku"));
    if (!b) return;
    // The browse may be registered before its window is shown, so a few rounds of events are let
    // through, five at the most.
    for (int i = 0; i < 5 && !b->window()->isOpened(); ++i) QApplication::processEvents();
    title = b->window()->title();
    // One character per row: a dot for an empty mark, a star for any other.
    for (const auto& r : Rows(x.ws("q18.dbf")).rows) marksBefore += r.get("priz").text().trimmed().isEmpty() ? "." : "*";
    // The right mouse marks 1 401 10 000 by hand, then again unmarks it.
    ui::BrowseWindow& w = *b->window();
    for (int i = 0; i < 2; ++i) {
      // Rows count from zero, so 2 is the third account, 1 401 10 000. The first click puts "»"
      // there and the second clears it, which leaves the preset marks for the order.
      w.setCurrent(2);
      w.spec().onRightClick(w, 2);
      if (i == 0) marksAfter = Rows(x.ws("q18.dbf")).text(2, "priz");
    }
    marksAfter += "|";
    for (const auto& r : Rows(x.ws("q18.dbf")).rows) marksAfter += r.get("priz").text().trimmed().isEmpty() ? "." : "*";
    // The order is made for the account still marked, 1 302 11 000. Only after it is dealt with
    // does Esc end the list and let the closing go on to the carry-over question.
    shell::brotlbBar()->press(QStringLiteral("bcmemordbutton1"));
    b->window()->end(ui::key::Esc);
  });
  // Answers are taken in the order of the questions: Ok for the message about the saved order, Yes
  // for the carry-over.
  x.ui.answer(ui::Answer::Ok).answer(ui::Answer::Yes);
  ASSERT_TRUE(justice::closeAccounts());
  // The hook is global and its lambda refers to local variables, so it must be cleared before they
  // go out of scope.
  books::orders::orderOpened() = nullptr;
  EXPECT_EQ(title, "ПрКнМыши - отметить счет для закрытия");
  EXPECT_EQ(marksBefore, ".*.");  // 1 205 51 561 (section 5), 1 302 11 000, 1 401 10 000
  EXPECT_EQ(marksAfter, "»|.*.");
  EXPECT_EQ(order, "Мемориальный ордер по закрытию счетов по операциям Суд");
  const QStringList texts = x.ui.texts();
  ASSERT_EQ(texts.size(), 3) << texts.join("\n").toStdString();
  EXPECT_EQ(texts[0], "Выполена запись ордера");
  EXPECT_EQ(texts[1], "Выполнить перенос остатков на следующий год?");
  EXPECT_EQ(x.ui.questions()[1].title, "Главная книга");
  // The default is No, so a careless Enter does not rewrite the next year's balances.
  EXPECT_EQ(x.ui.questions()[1].preselected, ui::Answer::No);
  EXPECT_TRUE(texts[2].startsWith("Остатки по учреждениям юстиции добавлены в остатки по книге главной и по ведомости."));

  // Another reader: the order beside the other organisation's, the next year's two files.
  const orve::test::ProcessResult res = orve::test::runPython(QStringLiteral(R"(
import sys, dbfread
for f in sys.argv[1:]:
    t = dbfread.DBF(f, encoding='cp1251')
    print(len(t.field_names))
    for r in t:
        print('|'.join(str(r[k]).strip() for k in ('NRS', 'NOMB', 'ND', 'NK', 'BK1', 'OST0', 'VO', 'NDNK', 'VED', 'BK', 'OST1') if k in r))
)"), {books::orders::memord1Path(x.db), x.next + "/ispol/ved00.dbf", x.next + "/ispol/kg00.dbf"});
  ASSERT_EQ(res.exitCode, 0) << res.err.toStdString();
  // The first line of each group is the field count. The order closes the court's -50.00 with
  // 50.00 against 1 401 30 000. In ved00 the -200.00 moves from KOSGU 561 to 661 because it is
  // negative. kg00 adds the organisations up, 70.00 - 50.00 = 20.00 on 1 302 11 000, and balances
  // the file with -(-200.00 + 20.00) = 180.00 on 1 401 30 000.
  EXPECT_EQ(res.out.trimmed().split('\n'),
            (QStringList{"6", "40202|002|130211000|140130000||50.0", "40303|003|140130000|130211000|K|5.0",
                         "14", "40101|001|70.0|2|1 302 11 000||", "40202|002|-200.0|1|1 205 51 661|182|1 01 02010 01 1000 110",
                         "40202|002|-50.0|2|1 302 11 000||",
                         "8", "-200.0|1|1 205 51 661|182|1 01 02010 01 1000 110|-200.0", "20.0|2|1 302 11 000|||20.0",
                         "180.0|3|1 401 30 000|||180.0"}));
}

// The sign picks the ending: 1 205 51 keeps 561 for 10.00 and becomes 661 for -4.00; 1 303 05
// becomes 831 for 3.00 and keeps 731 for -3.00. 1 401 40 151 is carried as 1 401 40 001.
TEST(JusticeCarryOver, KosguBySignAndTheFirstZeroAccount) {
  using justice::Remainder;
  // The bk letter keeps apart rows of one account and lets the result show which input each came
  // from.
  auto row = [](const char* ndnk, const char* sum, const char* bk = "B") {
    return Remainder{"1", kCourt, "002", s(ndnk), "182", s(bk), "Суд", d(sum), {}};
  };
  // The input is deliberately out of order, as the result is expected by account and then by bk.
  const auto out = justice::carried({row("1 205 51 561", "10.00", "A"), row("1 205 51 561", "-4.00", "B"),
                                     row("1 303 05 731", "3.00"), row("1 303 05 731", "-3.00", "C"),
                                     row("1 401 40 151", "2.00"), row("1 205 21 000", "7.00"), row("1 205 21 561", "5.00", "Z")});
  QStringList got;
  for (const Remainder& r : out) got << r.ndnk + " " + r.bk + " " + r.ost0.toString();
  // 1 205 21 000 takes the KOSGU of its group's first row with one.
  EXPECT_EQ(got, (QStringList{"1 205 21 561 B 7.00", "1 205 21 561 Z 5.00", "1 205 51 561 A 10.00", "1 205 51 661 B -4.00",
                              "1 303 05 731 C -3.00", "1 303 05 831 B 3.00", "1 401 40 001 B 2.00"}));
}

TEST(JusticeCarryOver, NoQuestionWithoutNextYearAndNothingOnNoOrWhenHeld) {
  Justice x;
  x.choose();
  x.postings({});
  x.ved00({balance("2", "1 302 11 000", "", "", "-50.00")});
  // An empty table of marks is enough here: these cases end before any remainder is stored.
  writeTable(x.ws("q18.dbf"), {DbfField::C("vo", 1), DbfField::C("ndnk", 17), DbfField::C("priz", 1)}, {});
  // The folder F2025 does not exist yet, so the call returns false without asking.
  EXPECT_FALSE(justice::carryOver(x.ws("q18.dbf")));
  EXPECT_TRUE(x.ui.texts().isEmpty());
  QDir().mkpath(x.next + "/ispol");
  x.ved00({balance("2", "1 302 11 000", "", "", "70.00", kOffice, "001")}, x.next);
  const QString ved = x.next + "/ispol/ved00.dbf";
  writeTable(x.next + "/ispol/kg00.dbf", {DbfField::C("vo", 1), DbfField::C("ndnk", 14), DbfField::N("ost0", 16, 2)}, {});
  // The exact bytes are kept, so that even a rewrite with equal rows, which changes the file,
  // would be noticed.
  const QByteArray vedBefore = orve::test::readFile(ved), kgBefore = orve::test::readFile(x.next + "/ispol/kg00.dbf");
  EXPECT_FALSE(justice::carryOver(x.ws("q18.dbf")));  // No, preselected
  EXPECT_EQ(x.ui.texts(), QStringList{"Выполнить перенос остатков на следующий год?"});
  EXPECT_EQ(orve::test::readFile(ved), vedBefore);
  // Each file is held in turn. With kg00 held, ved00 must also stay as it was, so both files have
  // to be obtained before either is changed.
  for (const char* held : {"ved00.dbf", "kg00.dbf"}) {
    const QString path = x.next + "/ispol/" + held;
    // release() gives up the ownership of the opened table, so it is not closed at the end of the
    // lambda and stays held for the holder's lifetime.
    orve::test::HeldElsewhere holder([path] { DbfTable::open(path, OpenMode::Shared).release(); });
    x.ui.clear();
    x.ui.answer(ui::Answer::Yes);
    EXPECT_FALSE(justice::carryOver(x.ws("q18.dbf")));
    // The last text, because the question comes first: the refusal is met only after the answer
    // Yes.
    EXPECT_EQ(x.ui.texts().last(), "Файл занят. Повторите попытку.");
    EXPECT_EQ(orve::test::readFile(ved), vedBefore);
    EXPECT_EQ(orve::test::readFile(x.next + "/ispol/kg00.dbf"), kgBefore);
  }
  // A database folder without the year has no next year's folder: no question.
  shell::puth = paths::withSlash(paths::toStored(x.root.path() + "/base"));
  x.ui.clear();
  EXPECT_FALSE(justice::carryOver(x.ws("q18.dbf")));
  EXPECT_TRUE(x.ui.texts().isEmpty());
}


// ---- The ledger ----

struct LedgerRow {
  // Text fields come without outer blanks, so an account with no code is found as "1 302 11 000"
  // without its padding.
  QString vo, ndnk;
  // Balances are signed, debit less credit: ost0 at the start of the year, ost1 at the start of
  // the month, ost2 at the report date. debg and kreg are the year's turnovers, debm and krem the
  // month's.
  Decimal ost0, ost1, ost2, debg, kreg, debm, krem;
};
std::vector<LedgerRow> ledgerRows(const Justice& x) {
  std::vector<LedgerRow> out;
  Rows r(x.ws("q48.dbf"));
  for (size_t i = 0; i < r.size(); ++i)
    out.push_back({r.text(i, "vo"), r.text(i, "ndnk"), r.number(i, "ost0d") - r.number(i, "ost0k"),
                   r.number(i, "ost1d") - r.number(i, "ost1k"), r.number(i, "ost2d") - r.number(i, "ost2k"),
                   r.number(i, "debg"), r.number(i, "kreg"), r.number(i, "debm"), r.number(i, "krem")});
  return out;
}
// Gives the first match or null. The pointer looks into the caller's vector and is lost once that
// vector is assigned again, so the test below finishes with its pointers before it reloads rows.
const LedgerRow* find(const std::vector<LedgerRow>& rows, const QString& vo, const QString& ndnk) {
  for (const LedgerRow& r : rows)
    if (r.vo == vo && r.ndnk == ndnk) return &r;
  return nullptr;
}

// December after the order: the closed account's turnovers take the order's lines and
// 1 401 30 000 carries them; November shows no closing; thousands divide the order too.
TEST(JusticeLedger, AfterTheClosingInDecemberOnly) {
  Justice x;
  x.choose();
  // The posting's 20.00 and the order's 50.00 together close the court's -70.00. The office's
  // 999.00 and the 7.00 of 40303 would spoil that zero if they leaked in.
  x.postings({posting("130211000", "140110000", "20.00", "20241210"), posting("130211000", "140110000", "999.00", "20241210", kOffice, "001")});
  x.ved00({balance("2", "1 302 11 000", "", "", "-70.00"), balance("2", "1 302 11 000", "", "", "5.00", kOffice, "001")});
  books::orders::writeOpLines(books::orders::memord1Path(x.db), {{kCourt, "002", "130211000", "140130000", "", d("50.00")},
                                                                 {"40303", "003", "130211000", "140130000", "", d("7.00")}});
  kdr = day("20241231");
  ASSERT_TRUE(justice::ledger());
  EXPECT_EQ(shell::zag.get(), "Главная книга по Суд после закрытия на 31/12/2024 г.");
  auto rows = ledgerRows(x);
  // The name starts with a code padded to 17 characters. Without a code these are blanks, which
  // are trimmed again for the search.
  const QString closed = QString(17, ' ') + " 1 302 11 000", account = QString(17, ' ') + " 1 401 30 000";
  const LedgerRow* c = find(rows, "2", closed.trimmed());
  ASSERT_TRUE(c);
  EXPECT_EQ(c->ost0, d("-70.00"));
  EXPECT_EQ(c->debg, d("70.00"));  // the posting and the order
  EXPECT_EQ(c->debm, d("70.00"));
  EXPECT_EQ(c->ost2, d("0.00"));
  const LedgerRow* k = find(rows, "2", account.trimmed());
  ASSERT_TRUE(k);
  EXPECT_EQ(k->kreg, d("50.00"));
  // The row with an empty vo is the counterweight of the opening balances: 70.00 against the
  // court's -70.00. It is separate from the row of vo "2", which carries the order's 50.00.
  const LedgerRow* balancing = find(rows, "", account.trimmed());
  ASSERT_TRUE(balancing);
  EXPECT_EQ(balancing->ost0, d("70.00"));

  // Only the working month changes. The report date stays 31 December, and still the title loses
  // "после закрытия", the order's 50.00 drops out of the turnover and its row on 1 401 30 000
  // disappears.
  m2 = QStringLiteral("11");
  ASSERT_TRUE(justice::ledger());
  EXPECT_EQ(shell::zag.get(), "Главная книга по Суд на 31/12/2024 г.");
  rows = ledgerRows(x);
  EXPECT_EQ(find(rows, "2", closed.trimmed())->debg, d("20.00"));
  EXPECT_FALSE(find(rows, "2", account.trimmed()));

  m2 = QStringLiteral("12");
  shell::rub = 1000;
  ASSERT_TRUE(justice::ledger());
  rows = ledgerRows(x);
  // The order's 50.00 divided by 1000.
  EXPECT_EQ(find(rows, "2", account.trimmed())->kreg, d("0.05"));

  // An empty report date: the working date when the working month is not this month.
  shell::rub = 1;
  // Gives the month after the current one, which can never equal it: 5 gives "06", and 12 gives 12
  // % 12 + 1, that is "01". The test thus does not depend on the day it is run.
  shell::grmes = QString::number(QDate::currentDate().month() % 12 + 1).rightJustified(2, '0');
  shell::rdv = day("20241130");
  // ledger() has to fill the empty date itself, and the filled value is read back from the same
  // variable.
  kdr = QDate();
  ASSERT_TRUE(justice::ledger());
  EXPECT_EQ(kdr.get(), day("20241130"));
}

// Generated justice postings in kopecks: per account and code the year and month turnovers up
// to the report date, the balances they give, and each "Всего_ " row the sum of its codes.
TEST(JusticeLedger, TurnoversAndBalancesAgainstGeneratedPostings) {
  // choose() is not called, so the expected sums cover the court and 40303 together.
  Justice x;
  // The seed is fixed, so a failure repeats with the same postings.
  std::mt19937 rng(65);
  const char* accounts[] = {"130211000", "120551561", "140110000", "130305731"};
  const char* codes[] = {"00101020000000001111", "00101030000000002222"};  // one administrator: it is not shown
  struct Key {
    QString acc, code;
    bool operator<(const Key& o) const { return std::tie(acc, code) < std::tie(o.acc, o.code); }
  };
  // Sums are kept as whole kopecks in integers, independent of the Decimal arithmetic under test.
  std::map<Key, std::array<int64_t, 5>> want;  // ost0, debg, kreg, debm, krem
  std::vector<Row> rows;
  const QDate report = day("20240615");
  for (int i = 0; i < 300; ++i) {
    const char* nd = accounts[rng() % 4];
    const char* nk = accounts[rng() % 4];
    const char* kd = codes[rng() % 2];
    const char* kk = codes[rng() % 2];
    const int64_t kop = 1 + rng() % 100000;
    // 2024 is a leap year, so the offsets 0 to 365 reach from 1 January to 31 December.
    const QDate dv = QDate(2024, 1, 1).addDays(rng() % 366);
    // About a quarter of the postings belong to the office and must leave no trace in the ledger.
    const bool justice = rng() % 4 != 0;
    Row r = posting(nd, nk, "0", "20240101", justice ? (rng() % 2 ? kCourt : "40303") : kOffice, justice ? "002" : "001");
    // Number and bank must agree with the organisation table: 40303 goes with 003, not with the
    // court's 002.
    if (justice && r["nrs"].text() == "40303") r["nomb"] = s("003");
    r["dv"] = dv;
    r["sumst"] = Decimal::fromInt(kop, 2);
    // The 20 characters of the code are split 3 + 4 + 10 + 3: "00101020000000001111" gives 001,
    // 0102, 0000000001 and 111.
    r["rk"] = s(kd).left(3), r["rasdr"] = s(kd).mid(3, 4), r["cst"] = s(kd).mid(7, 10), r["cstv"] = s(kd).mid(17, 3);
    // The credit side's code: the same parts with the suffix 1 (the administrator `rk` is shared).
    r["rasdr1"] = s(kk).mid(3, 4), r["cst1"] = s(kk).mid(7, 10), r["cstv1"] = s(kk).mid(17, 3);
    const QString kc = s(kd).left(3) + s(kk).mid(3);
    rows.push_back(r);
    if (!justice) continue;
    // The year's turnover takes whole months through June, while the month's stops on the report
    // date. A posting of 20 June is thus expected in debg and kreg but not in debm and krem.
    const bool year = dv.month() <= report.month(), month = dv.month() == report.month() && dv <= report;
    // Indexing creates the entry even for a posting outside both ranges, so its account is still
    // expected, with zeros. If both sides have the same account and code, a and b are one entry
    // that takes the debit and the credit; adding b does not invalidate a, as std::map keeps
    // references.
    auto& a = want[{s(nd), s(kd)}];
    auto& b = want[{s(nk), kc}];
    if (year) a[1] += kop, b[2] += kop;
    if (month) a[3] += kop, b[4] += kop;
  }
  x.postings(rows);
  // The court's 12.34 opens the first code of 1 302 11 000, and the office's 99.00 must stay out.
  x.ved00({balance("2", "1 302 11 000", "001", "01020000000001111", "12.34"), balance("2", "1 302 11 000", "001", "01020000000001111", "99.00", kOffice, "001")});
  want[{"130211000", "00101020000000001111"}][0] += 1234;
  // The counterweight of the opening balance, 1 401 30 000 without a code, takes the opposite
  // sign: -12.34.
  want[{"140130000", ""}][0] -= 1234;
  kdr = report;
  m2 = QStringLiteral("06");
  shell::grmes = QStringLiteral("06");
  ASSERT_TRUE(justice::ledger());
  const auto got = ledgerRows(x);
  auto cents = [](int64_t v) { return Decimal::fromInt(v, 2); };
  std::map<QString, std::array<Decimal, 5>> perAccount, codeRows;
  for (const LedgerRow& r : got) {
    // The two identities tie the columns of a row together: the year's turnovers lead from ost0 to
    // ost2, and taking the month's back out of ost2 gives ost1.
    EXPECT_EQ(r.ost2, r.ost0 + r.debg - r.kreg) << r.ndnk.toStdString();
    EXPECT_EQ(r.ost1, r.ost2 - r.debm + r.krem) << r.ndnk.toStdString();
    if (r.ndnk.startsWith("Всего_ ")) {
      // "Всего_ " is 7 characters long, and what follows is the account. Its key must match the
      // one built below for the rows with codes.
      perAccount[r.vo + r.ndnk.mid(7)] = {r.ost0, r.debg, r.kreg, r.debm, r.krem};
      continue;
    }
    // A spaced account such as "1 302 11 000" takes the last 12 characters of the name; without
    // blanks it is the key of the total.
    const QString acc = journals::noBlanks(r.ndnk.right(12));
    auto& sum = codeRows[r.vo + acc];
    const std::array<Decimal, 5> v{r.ost0, r.debg, r.kreg, r.debm, r.krem};
    for (int i = 0; i < 5; ++i) sum[i] += v[i];
  }
  // Comparing whole maps also catches an account with no total row, or a total without rows.
  EXPECT_EQ(perAccount, codeRows);
  // Per account and code, against the generated sums (codes shown: characters 4-7, 8-17, 18-20).
  for (const auto& [k, v] : want) {
    const QString vo = k.acc == "140130000" && k.code.isEmpty() ? "" : "2";
    // The first three characters are not shown, so the code reads "0102 0000000001 111". That is
    // 19 characters, longer than the padding of 17, which therefore matters only for the empty
    // code.
    const QString code = k.code.isEmpty() ? QString() : k.code.mid(3, 4) + " " + k.code.mid(7, 10) + " " + k.code.mid(17, 3);
    const QString ndnk = (code.leftJustified(17, ' ') + " " + vedAccount(k.acc)).trimmed();
    const LedgerRow* r = find(got, vo, ndnk);
    ASSERT_TRUE(r) << ndnk.toStdString();
    EXPECT_EQ(r->ost0, cents(v[0])) << ndnk.toStdString();
    EXPECT_EQ(r->debg, cents(v[1])) << ndnk.toStdString();
    EXPECT_EQ(r->kreg, cents(v[2])) << ndnk.toStdString();
    EXPECT_EQ(r->debm, cents(v[3])) << ndnk.toStdString();
    EXPECT_EQ(r->krem, cents(v[4])) << ndnk.toStdString();
  }
}


// ---- The journal of corrections ----

struct CorrRow {
  // pri names the level of a total row and is empty on a posting's row. chet is the group, chet1
  // the key within it and nd the posting's debit account.
  QString chet, chet1, chet2, pri, nd;
  Decimal ost0, sumst, ost1;
};
std::vector<CorrRow> corrections(const Justice& x) {
  std::vector<CorrRow> out;
  Rows r(x.ws("q20.dbf"));
  for (size_t i = 0; i < r.size(); ++i)
    out.push_back({r.text(i, "chet"), r.text(i, "chet1"), r.text(i, "chet2"), r.text(i, "pri"), r.text(i, "nd"),
                   r.number(i, "ost0d") - r.number(i, "ost0k"), r.number(i, "sumst"), r.number(i, "ost1d") - r.number(i, "ost1k")});
  return out;
}

// March: a posting between two groups under both, KOSGU 731 and 831 under one key, another
// group's posting left out, a group with balances only.
TEST(CorrectionsJournal, GroupsKeysAndBalances) {
  Justice x;
  m2 = QStringLiteral("03");
  // The dates surround March: January and 29 February feed the opening balances, and 1 April must
  // not count. 55.00 has neither side in a group of corrections and appears nowhere.
  x.postings({posting("140118211", "130484731", "100.00", "20240310"), posting("130484831", "120511000", "30.00", "20240320"),
              posting("140110000", "120511000", "55.00", "20240311"), posting("140119000", "120511000", "20.00", "20240115"),
              posting("130484731", "140118211", "8.00", "20240229"), posting("130484731", "120511000", "1.00", "20240401")});
  ASSERT_TRUE(journalOfCorrections());
  EXPECT_EQ(shell::zag.get() + zag1.get(), "Журнал операций по исправлению ошибок прошлых лет  за март 2024 г. ");
  QStringList got;
  for (const CorrRow& r : corrections(x))
    got << QStringList{r.chet, r.chet1, r.pri, r.nd, r.ost0.toString(), r.sumst.toString(), r.ost1.toString()}.join('|');
  // For 30484 the debit of 8.00 in February opens at 8.00; March brings -100.00 + 30.00 = -70.00,
  // which leaves -62.00. For 40118 the same two postings from the other side give -8.00 + 100.00 =
  // 92.00. The key 130484*31 joins 731 and 831. 40119 has no March posting and keeps its 20.00.
  EXPECT_EQ(got, (QStringList{"30484||ИТОГО по счету||8.00|-70.00|-62.00", "30484|130484*31|ИТОГО по коду счета||8.00|-70.00|-62.00",
                              "30484|130484*31|ИТОГО по номеру счета||8.00|-70.00|-62.00",
                              "30484|130484*31||140118211|0.00|100.00|0.00", "30484|130484*31||130484831|0.00|30.00|0.00",
                              "40118||ИТОГО по счету||-8.00|100.00|92.00", "40118|140118211|ИТОГО по коду счета||-8.00|100.00|92.00",
                              "40118|140118211|ИТОГО по номеру счета||-8.00|100.00|92.00",
                              "40118|140118211||140118211|0.00|100.00|0.00",
                              "40119||ИТОГО по счету||20.00|0.00|20.00", "40119|140119000|ИТОГО по коду счета||20.00|0.00|20.00",
                              "40119|140119000|ИТОГО по номеру счета||20.00|0.00|20.00"}));
}

// Generated postings in kopecks, "За период": per group the closing less the opening is the
// period's amount, both the exact signed sums; a posting within one group nets to zero.
TEST(CorrectionsJournal, GroupTotalsAgainstGeneratedPostings) {
  Justice x;
  test::PageFixture page("2", "06");
  page.open();
  page.page2();
  page.p->optiongroup1->setValue(2);
  // The page fixture was made after the database, so both folders are pointed back at those of x
  // before anything is read.
  shell::puth = paths::withSlash(paths::toStored(x.db));
  shell::dfoxus = x.station.path();
  ndr = day("20240301"), kdr = day("20240615");
  std::mt19937 rng(115);
  // The list has pairs that share a group (140118211 with 140118225, 130484731 with 130484831), so
  // postings inside one group come up too.
  const char* accounts[] = {"140118211", "140118225", "130484731", "130484831", "140129000", "140110000", "120511000"};
  std::map<QString, std::array<int64_t, 3>> want;  // opening, period, closing
  std::vector<Row> rows;
  for (int i = 0; i < 400; ++i) {
    const char* nd = accounts[rng() % 7];
    const char* nk = accounts[rng() % 7];
    const int64_t kop = 1 + rng() % 100000;
    const QDate dv = QDate(2024, 1, 1).addDays(rng() % 366);
    Row r = posting(nd, nk, "0", "20240101");
    r["dv"] = dv;
    r["sumst"] = Decimal::fromInt(kop, 2);
    rows.push_back(r);
    // Debit adds and credit subtracts, so a posting within one group cancels itself out.
    // correctionGroup() comes from the program: the sums here are independent, but the choice of
    // the group is not.
    for (const auto& [acc, sign] : {std::pair{s(nd), 1}, std::pair{s(nk), -1}}) {
      QString g;
      if (!correctionGroup(acc, &g)) continue;
      auto& w = want[g];
      // Both ends of the period belong to it: 1 March is already in the period and no longer in
      // the opening, and 15 June still counts. Opening plus period therefore equals closing.
      if (dv < ndr.get()) w[0] += sign * kop;
      if (dv >= ndr.get() && dv <= kdr.get()) w[1] += sign * kop;
      if (dv <= kdr.get()) w[2] += sign * kop;
    }
  }
  // Both accounts fall in 40118, so the amount is left out of the expected sums: +777.77 and
  // -777.77 give nothing.
  rows.push_back(posting("140118211", "140118225", "777.77", "20240401"));
  x.postings(rows);
  ASSERT_TRUE(journalOfCorrections());
  std::map<QString, std::array<int64_t, 3>> got;
  for (const CorrRow& r : corrections(x)) {
    if (r.pri != "ИТОГО по счету") continue;
    EXPECT_EQ(r.ost1 - r.ost0, r.sumst) << r.chet.toStdString();
    // Turns roubles into whole kopecks, so that the comparison with the generated integers is
    // exact.
    auto kop = [](const Decimal& v) { return (v * Decimal::fromInt(100)).truncated().toString().toLongLong(); };
    got[r.chet] = {kop(r.ost0), kop(r.sumst), kop(r.ost1)};
  }
  // The maps must have the same groups, so a missing or an extra group fails as well as a wrong
  // sum.
  EXPECT_EQ(got, want);
  EXPECT_EQ(zagp.get(), " за период с 01/03/2024 по 15/06/2024. ");
}

// The print button fills the workbook of the journal with the period words and today's date.
TEST(CorrectionsJournal, PrintFillsTheWorkbook) {
  ui::MainWindow main;
  main.show();
  Justice x;
  // Stands in for the program's folder: dfoxus1 points here, and the workbook templates have to be
  // written to OT_EXL before the print button needs them.
  orve::test::TempDir program;
  shell::dfoxus1 = program.path() + QStringLiteral("/");
  output::writeTemplates(program.file("OT_EXL"));
  output::registerPrintButton();
  m2 = QStringLiteral("03");
  x.postings({posting("140118211", "130484731", "100.00", "20240310")});
  QStringList books;
  // journalOfCorrections() waits in its window, so the press is queued beforehand and runs inside
  // its event loop.
  QTimer::singleShot(0, [&] {
    shell::Browse* j = shell::browseNamed(QStringLiteral("ff_009"));
    if (!j) return;
    for (int i = 0; i < 5 && !j->window()->isOpened(); ++i) QApplication::processEvents();
    shell::brotlbBar()->press(QStringLiteral("bcprintbutton1"));
    // The workbooks are listed while the journal is still open; Esc afterwards lets the call
    // return.
    books = QDir(x.station.path()).entryList({QStringLiteral("*.xlsx")}, QDir::Files, QDir::Name);
    j->window()->end(ui::key::Esc);
  });
  ASSERT_TRUE(journalOfCorrections());
  ASSERT_EQ(books.size(), 1);
  const orve::test::ProcessResult res = orve::test::runPython(QStringLiteral(R"(
import sys, datetime, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]
cells = [c.value for row in ws.iter_rows() for c in row if c.value is not None]
today = datetime.date.today()
print(any(isinstance(c, str) and 'за март 2024 г.' in c for c in cells),
      any(c == today.strftime('%d.%m.%Y') for c in cells),
      any(isinstance(c, str) and c.startswith('ИТОГО по счету') for c in cells))
)"), {x.station.file(books.front())});
  ASSERT_EQ(res.exitCode, 0) << res.err.toStdString();
  EXPECT_EQ(res.out.trimmed(), "True True True") << res.err.toStdString();
}


TEST(JusticeCarryOver, ObserverIsRefused) {
  Justice x;
  // With an organisation chosen, the refusal can only be due to the observer's role.
  x.choose();
  x.postings({});
  shell::grparol = shell::roles::observer();
  EXPECT_FALSE(justice::closeAccounts());
  EXPECT_EQ(x.ui.texts(), QStringList{"Закрытие счетов недоступно в режиме просмотра"});
  // The refusal comes before any work, so not even the table of marks is made.
  EXPECT_FALSE(QFileInfo::exists(x.ws("q18.dbf")));
  shell::grparol = QString();
}

// A writer killed at any moment leaves both next-year files whole: each is the old or a new
// complete table, the other organisation's rows kept and one set of the court's.
TEST(JusticeCarryOver, KilledWriterLeavesWholeFiles) {
  Justice x;
  QDir().mkpath(x.next + "/ispol");
  x.ved00({balance("2", "1 302 11 000", "", "", "70.00", kOffice, "001")}, x.next);
  std::vector<justice::Remainder> rows;
  // Each row has its own bk, so the 400 rows stay distinct in the file and can be counted.
  for (int i = 0; i < 400; ++i)
    rows.push_back({"2", kCourt, "002", "1 302 11 000", "", QString::number(i), "Суд", d("1.00"), {}});
  // The files stay between the rounds, so a later round starts from what the killed writer left.
  // The court's rows must then be replaced, not doubled to 800.
  for (int delay : {5, 20, 60}) {
    const pid_t pid = fork();
    if (pid == 0) {
      // The child never leaves this loop and so never reaches the checks or the fixture's cleanup;
      // the signal ends it.
      for (;;) justice::storeRemainders(x.next, kCourt, "002", rows);
    }
    usleep(delay * 1000);
    ::kill(pid, SIGKILL);
    // Waiting makes sure that the writer is gone before the files are read, and leaves no zombie
    // process.
    waitpid(pid, nullptr, 0);
    Rows ved(x.next + "/ispol/ved00.dbf");
    int court = 0, office = 0;
    // The conditional picks which of the two counters is raised.
    for (size_t i = 0; i < ved.size(); ++i) (ved.text(i, "nrs") == kCourt ? court : office)++;
    EXPECT_EQ(office, 1);
    // 0 if the writer was killed before it first replaced the file, 400 afterwards; anything
    // between would be a half-written table.
    EXPECT_TRUE(court == 0 || court == 400) << court;
    // kg00 did not exist at the start, so its absence is valid when the writer died before
    // producing it.
    if (QFileInfo::exists(x.next + "/ispol/kg00.dbf")) {
      Rows kg(x.next + "/ispol/kg00.dbf");
      EXPECT_GE(kg.size(), 2u);
      // The balancing account is expected as the last row, so finding it there shows that the
      // table was written to its end.
      EXPECT_EQ(kg.text(kg.size() - 1, "ndnk"), "1 401 30 000");
    }
  }
}

}  // namespace
}  // namespace orve::books::journals
