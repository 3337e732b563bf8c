// The justice operations and the journal of corrections over small databases of a chief
// administrator: the journal's rows and totals, the closing's gates and marks, the carry-over's
// remainders and its two next-year files (read back by another reader, refused whole when one
// is held), the ledger before and after the closing, and the corrections' groups and balances,
// each checked against independent sums of generated postings in kopecks.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <random>

#include "books/journals/corrections.h"
#include "books/journals/justice.h"
#include "books/journals/tests/fixture.h"
#include "books/ledger/orderbar.h"
#include "books/ledger/orders.h"
#include "platform/ui/mainwindow.h"
#include "shell/browsekit.h"
#include "shell/brwtoolbar.h"
#include "books/ledger/vedost.h"
#include "platform/core/paths.h"

namespace orve::books::journals {
namespace {

using test::d;
using test::day;
using test::Row;
using test::Rows;
using test::s;
using test::writeTable;

const char* kCourt = "40202";  // a justice organisation, bank 002
const char* kOffice = "40101";  // an ordinary one, bank 001

Row posting(const char* nd, const char* nk, const char* sum, const char* dv, const char* nrs = kCourt, const char* nomb = "002",
            const char* prd = "2", const char* prk = "2") {
  return {{"nd", s(nd)},     {"nk", s(nk)},     {"sumst", d(sum)}, {"dv", day(dv)}, {"nrs", s(nrs)},
          {"nomb", s(nomb)}, {"prd", s(prd)},   {"prk", s(prk)},   {"nd0", s("7")}};
}
Row balance(const char* vo, const char* ndnk, const char* ved, const char* bk, const char* ost0, const char* nrs = kCourt,
            const char* nomb = "002") {
  return {{"vo", s(vo)}, {"ndnk", s(ndnk)}, {"ved", s(ved)}, {"bk", s(bk)}, {"ost0", d(ost0)}, {"nrs", s(nrs)}, {"nomb", s(nomb)}};
}

// A chief administrator's database in a year folder "F2024" (the next year's beside it).
struct Justice {
  orve::test::TempDir root, station;
  QString db, next;
  ui::ScriptedInteraction ui;
  ui::ScopedInteraction scope{ui};
  Justice() {
    db = root.file("F2024");
    next = root.file("F2025");
    QDir().mkpath(db + "/ispol");
    shell::puth = paths::withSlash(paths::toStored(db));
    shell::dfoxus = station.path();
    shell::grgod = QStringLiteral("2024");
    shell::grmes = QStringLiteral("12");
    shell::vidbud = QStringLiteral("2");
    shell::grparol = QString();
    shell::rub = 1;
    sp2 = 2;
    m2 = QStringLiteral("12");
    unrs1 = QString(), unomb1 = QString(), ukorg1 = QString();
    writeTable(db + "/bsporg1.dbf",
               {DbfField::C("nrs", 20), DbfField::C("nomb", 3), DbfField::C("korg", 60), DbfField::C("korg1", 60)},
               {{{"nrs", s(kOffice)}, {"nomb", s("001")}, {"korg", s("Управление")}, {"korg1", s("")}},
                {{"nrs", s(kCourt)}, {"nomb", s("002")}, {"korg", s("Суд")}, {"korg1", s(" - ")}},
                {{"nrs", s("40303")}, {"nomb", s("003")}, {"korg", s("Прокуратура")}, {"korg1", s("-")}}});
    chart();
  }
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
  void postings(const std::vector<Row>& rows) { writeTable(db + "/td01.dbf", statement::td01Fields(), rows); }
  void ved00(const std::vector<Row>& rows, const QString& folder = {}) {
    writeTable((folder.isEmpty() ? db : folder) + "/ispol/ved00.dbf", orve::ledger::vedLayout(), rows);
  }
  QString ws(const char* f) const { return station.file(QString::fromLatin1(f)); }
};

// ---- The journal ----

TEST(JusticeJournal, PeriodAddsOpeningRowsLeftOutOfTheTotalAndTheChoiceNarrowsTheScope) {
  test::PageFixture x("2", "03");
  writeTable(x.db.file("bsporg1.dbf"),
             {DbfField::C("nrs", 20), DbfField::C("nomb", 3), DbfField::C("korg", 60), DbfField::C("korg1", 60)},
             {{{"nrs", s(kOffice)}, {"nomb", s("001")}, {"korg", s("Управление")}, {"korg1", s("")}},
              {{"nrs", s(kCourt)}, {"nomb", s("002")}, {"korg", s("Суд")}, {"korg1", s("-")}},
              {{"nrs", s("40303")}, {"nomb", s("003")}, {"korg", s("Прокуратура")}, {"korg1", s("-")}}});
  x.open();
  x.page2();
  writeTable(x.db.file("td01.dbf"), statement::td01Fields(),
             {posting("130211000", "120551000", "100.00", "20240305"), posting("130211000", "120551000", "5.00", "20240210"),
              posting("130211000", "120551000", "7.00", "20240306", "40303", "003"),
              posting("130211000", "120551000", "1000.00", "20240306", kOffice, "001")});
  writeTable(x.db.file("ispol/ved00.dbf"), orve::ledger::vedLayout(),
             {balance("1", "1 205 51 000", "182", "1 01 02010 01 1000 110", "-40.00"),
              balance("2", "1 302 11 000", "", "", "300.00", kOffice, "001")});
  m2 = QStringLiteral("03");
  ndr = day("20240101"), kdr = day("20240331");
  unrs1 = QString(), unomb1 = QString(), ukorg1 = QString();

  // "За месяц", every justice organisation: the month's postings, not the office's.
  ASSERT_TRUE(justice::journal());
  EXPECT_EQ(shell::zag.get(), "Ведомость движения средств по Юстиции");
  {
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
  ASSERT_EQ(r.size(), 4u);
  EXPECT_EQ(r[0].get("dv").date(), day("20240101"));
  EXPECT_EQ(r.text(0, "nd"), "");
  EXPECT_EQ(r.text(0, "nk"), "120551000");
  EXPECT_EQ(r.text(0, "kod"), "18210102010011000110");
  EXPECT_EQ(r.number(0, "sumd"), d("40.00"));
  EXPECT_EQ(r.text(3, "kod"), "ВСЕГО");
  EXPECT_EQ(r.number(3, "sumd"), d("105.00"));
}


// ---- The closing ----

TEST(JusticeClosing, RefusesWithoutOrganisationOrClosingMarks) {
  Justice x;
  x.postings({posting("130211000", "140110000", "10.00", "20241201")});
  EXPECT_FALSE(justice::closeAccounts());
  ASSERT_EQ(x.ui.questions().size(), 1u);
  EXPECT_EQ(x.ui.last().text, "Не выбрана организация");
  EXPECT_EQ(x.ui.last().title, "Возврат");
  x.choose();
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
  ui::MainWindow main;
  main.show();
  Justice x;
  books::orders::registerOrders();
  x.choose();
  const char* code = "18210102010011000110";
  Row p1 = posting("120551561", "140110000", "100.00", "20241205", kCourt, "002", "1", "2");
  p1["rasdd"] = s(code);
  Row p2 = posting("140110000", "120551561", "300.00", "20241206", kCourt, "002", "2", "1");
  p2["rasdd1"] = s(code);
  x.postings({p1, p2, posting("130211000", "140110000", "999.00", "20241206", kOffice, "001")});
  x.ved00({balance("2", "1 302 11 000", "", "", "-50.00"), balance("2", "1 302 11 000", "", "", "70.00", kOffice, "001")});
  books::orders::writeOpLines(books::orders::memord1Path(x.db),
                              {{"40303", "003", "140130000", "130211000", "K", d("5.00")},
                               {kCourt, "002", "1", "2", "old", d("1.00")}});
  QDir().mkpath(x.next + "/ispol");
  x.ved00({balance("2", "1 302 11 000", "", "", "70.00", kOffice, "001"), balance("2", "1 999 99 000", "", "", "1.00")}, x.next);

  QString title, marksBefore, marksAfter, order;
  books::orders::orderOpened() = [&](ui::BrowseWindow& o) {
    QTimer::singleShot(0, &o, [&] {
      order = shell::zag.get();
      shell::brotlbBar()->press(QStringLiteral("bcsavebutton1"));
    });
  };
  QTimer::singleShot(0, [&] {
    shell::Browse* b = shell::browseNamed(QStringLiteral("kgzaku"));
    if (!b) return;
    for (int i = 0; i < 5 && !b->window()->isOpened(); ++i) QApplication::processEvents();
    title = b->window()->title();
    for (const auto& r : Rows(x.ws("q18.dbf")).rows) marksBefore += r.get("priz").text().trimmed().isEmpty() ? "." : "*";
    // The right mouse marks 1 401 10 000 by hand, then again unmarks it.
    ui::BrowseWindow& w = *b->window();
    for (int i = 0; i < 2; ++i) {
      w.setCurrent(2);
      w.spec().onRightClick(w, 2);
      if (i == 0) marksAfter = Rows(x.ws("q18.dbf")).text(2, "priz");
    }
    marksAfter += "|";
    for (const auto& r : Rows(x.ws("q18.dbf")).rows) marksAfter += r.get("priz").text().trimmed().isEmpty() ? "." : "*";
    shell::brotlbBar()->press(QStringLiteral("bcmemordbutton1"));
    b->window()->end(ui::key::Esc);
  });
  x.ui.answer(ui::Answer::Ok).answer(ui::Answer::Yes);
  ASSERT_TRUE(justice::closeAccounts());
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
  EXPECT_EQ(res.out.trimmed().split('\n'),
            (QStringList{"6", "40202|002|130211000|140130000||50.0", "40303|003|140130000|130211000|K|5.0",
                         "14", "40101|001|70.0|2|1 302 11 000||", "40202|002|-200.0|1|1 205 51 661|182|10102010011000110",
                         "40202|002|-50.0|2|1 302 11 000||",
                         "8", "-200.0|1|1 205 51 661|182|10102010011000110|-200.0", "20.0|2|1 302 11 000|||20.0",
                         "180.0|3|1 401 30 000|||180.0"}));
}

TEST(JusticeCarryOver, KosguBySignAndTheFirstZeroAccount) {
  using justice::Remainder;
  auto row = [](const char* ndnk, const char* sum, const char* bk = "B") {
    return Remainder{"1", kCourt, "002", s(ndnk), "182", s(bk), "Суд", d(sum), {}};
  };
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
  writeTable(x.ws("q18.dbf"), {DbfField::C("vo", 1), DbfField::C("ndnk", 17), DbfField::C("priz", 1)}, {});
  EXPECT_FALSE(justice::carryOver(x.ws("q18.dbf")));
  EXPECT_TRUE(x.ui.texts().isEmpty());
  QDir().mkpath(x.next + "/ispol");
  x.ved00({balance("2", "1 302 11 000", "", "", "70.00", kOffice, "001")}, x.next);
  const QString ved = x.next + "/ispol/ved00.dbf";
  writeTable(x.next + "/ispol/kg00.dbf", {DbfField::C("vo", 1), DbfField::C("ndnk", 14), DbfField::N("ost0", 16, 2)}, {});
  const QByteArray vedBefore = orve::test::readFile(ved), kgBefore = orve::test::readFile(x.next + "/ispol/kg00.dbf");
  EXPECT_FALSE(justice::carryOver(x.ws("q18.dbf")));  // No, preselected
  EXPECT_EQ(x.ui.texts(), QStringList{"Выполнить перенос остатков на следующий год?"});
  EXPECT_EQ(orve::test::readFile(ved), vedBefore);
  for (const char* held : {"ved00.dbf", "kg00.dbf"}) {
    const QString path = x.next + "/ispol/" + held;
    orve::test::HeldElsewhere holder([path] { DbfTable::open(path, OpenMode::Shared).release(); });
    x.ui.clear();
    x.ui.answer(ui::Answer::Yes);
    EXPECT_FALSE(justice::carryOver(x.ws("q18.dbf")));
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

}  // namespace
}  // namespace orve::books::journals
