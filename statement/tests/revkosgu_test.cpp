// The KOSGU of revenue codes in the accounts of transferred postings.
#include "statement/revkosgu.h"

#include <QApplication>
#include <QLineEdit>

#include "platform/ui/browse.h"
#include "platform/ui/events.h"
#include "platform/ui/mainwindow.h"
#include "shell/brwtoolbar.h"
#include "statement/tests/twobases.h"

namespace orve::statement::test {
namespace {

// These tests check how KOSGU values reach the revenue code table and the account fields nd and nk
// of transferred postings. The fixture creates tsp2n for the codes and pbch for the chart, and
// each test builds its postings in memory through work. The plain tests call the passes and runs
// directly with hand-made codes. The window tests read their codes from tsp2n, and a callback
// plays the user while a run has its choice window open. The runs change the records in place, so
// the tests compare accounts after a run and dump tsp2n where storing matters.
class RevenueKosgu : public TwoBases {
 protected:
  void SetUp() override {
    TwoBases::SetUp();
    create(own("tsp2n"), QStringLiteral("tsp2n"));
    create(own("pbch"), QStringLiteral("pbch"));
  }
  void TearDown() override {
    // The callbacks capture locals of a test by reference, so one left installed would reach into
    // a finished test.
    choiceWindowOpened() = nullptr;
    TwoBases::TearDown();
  }
  Transferred work{tmp.file(QStringLiteral("ST/qtrans.dbf"))};
  // Trailing blanks are cut from both fields, so an empty nk leaves the slash at the end, as in
  // "130306731/".
  static QString accounts(const DbfRecord& r) {
    return rtrim(r.get(QStringLiteral("nd")).text()) + "/" + rtrim(r.get(QStringLiteral("nk")).text());
  }
};

// Codes form a group when characters 4-13 and 18-20 agree; the first three characters and 14-17
// may differ. Rows 1, 2, 3 and 5 of the table share 1010201001 and 110, and row 2 is the first of
// them with a KOSGU. Its list replaces a sibling's list even where the sibling keeps its own
// KOSGU, as the row with 150 shows.
TEST_F(RevenueKosgu, SiblingsTakeTheFirstFilledCodeOfTheirGroup) {
  struct Row {
    const char* rasd;
    const char* kosgu;
    const char* kosgu1;
    bool deleted;
    const char* after;  // kosgu|kosgu1 afterwards
  } table[] = {
      {"18210102010011000110", "", "", false, "130|130,140"},           // before the source: still a sibling
      {"10010102010012000110", "130", "130,140", false, "130|130,140"},  // the source of its group
      {"04810102010013000110", "150", "", false, "150|130,140"},         // its own KOSGU stays
      {"04810102010013000120", "", "", false, "|"},                      // positions 18-20 differ
      {"90010102010019990110", "", "", true, "130|130,140"},             // deleted rows take part
      {"18211105010010000120", "120", "", false, "120|"},                // a source with no list ...
      {"18211105010012000120", "", "120,130", false, "120|"},            // ... empties its siblings' list
  };
  for (const Row& r : table) add(own("tsp2n"), {{"rasd", r.rasd}, {"kosgu", r.kosgu}, {"kosgu1", r.kosgu1}}, r.deleted);
  auto t = DbfTable::open(own("tsp2n"));
  // The four changed rows are 1, 3, 5 and 7. The two sources and the row ending in 120 without a
  // source are not counted.
  EXPECT_EQ(siblingFill(*t), 4);
  const QStringList after = dump(own("tsp2n"), {"kosgu", "kosgu1"});
  // The comparison relies on dump giving the rows in the order they were added, with "*" before a
  // deleted one.
  for (size_t i = 0; i < std::size(table); ++i)
    EXPECT_EQ(after[int(i)], QString::fromLatin1(table[i].deleted ? "*" : "") + QString::fromLatin1(table[i].after)) << table[i].rasd;
}

// Normally the KOSGU replaces characters 7-9: 121002510 with 130 becomes 121002130. For 205 and
// 209 its last two digits go to characters 5-6 instead, so 120511660 becomes 120530660. The year
// decides among the 401 accounts: in 2020 140140100 changes and 140141100 does not, in 2021 it is
// the other way round.
TEST_F(RevenueKosgu, AccountPassesPutTheKosguIntoTheAccounts) {
  const RevenueCode credit{"18210102010011000110", "", "01.00.00", "130", ""};
  struct Case {
    int year;
    const char* nd;
    const char* nk;
    const char* after;
  } cases[] = {
      {2018, "121002510", "140110100", "121002130/140110130"},
      {2018, "121002410", "140110171", "121002410/140110171"},  // "210024"; "4011017" at 2-8
      {2018, "120511660", "120911000", "120530660/120930000"},  // 205 and 209: characters 2-3 at 5-6
      {2018, "120571660", "1303", "120571660/1303"},  // "2057"
      {2020, "140140100", "140141100", "140140130/140141100"},
      {2021, "140140100", "140141100", "140140100/140141130"},
      {2021, "140149100", "130302000", "140149130/130302000"},
  };
  for (const Case& c : cases) {
    std::vector<DbfRecord> rows{work.row({{"nd", c.nd}, {"nk", c.nk}, {"rasdd1", credit.rasd.toLatin1().constData()},
                                          {"kim1", "01.00.00"}})};
    accountPass(rows, {credit}, KosguKey::CreditRevenue, c.year);
    EXPECT_EQ(accounts(rows[0]), QString::fromLatin1(c.after)) << c.year << " " << c.nd << " " << c.nk;
  }
  // A row without the code's key, or without a credit code at all, is left alone.
  std::vector<DbfRecord> other{work.row({{"nd", "121002510"}, {"rasdd1", "18210102010011000110"}, {"kim1", "02.00.00"}}),
                               work.row({{"nd", "121002510"}})};
  // The first row has the right code but kim1 02.00.00 instead of 01.00.00, so the code alone does
  // not make a match.
  EXPECT_EQ(accountPass(other, {credit}, KosguKey::CreditRevenue, 2018), 0);
}

TEST_F(RevenueKosgu, TheDebitSideWinsAndATransferCodeWinsInTheFirstRun) {
  KosguCodes codes;
  codes.withKosgu = {{"18210102010011000110", "", "01.00.00", "130", ""},
                     {"04811201010016000120", "", "01.00.00", "140", ""},
                     {"90111105010050000120", "Д", "01.23.45", "150", ""}};  // kim read as the sub-kind 12345
  // One row carries a credit, a debit and a transfer code with the KOSGU 130, 140 and 150, so the
  // ending of the accounts tells which code won. The transfer code is matched through dkdr and
  // pvid as well.
  auto row = [&] {
    return std::vector<DbfRecord>{work.row({{"nd", "121002510"}, {"nk", "140110100"}, {"rasdd1", "18210102010011000110"},
                                            {"kim1", "01.00.00"}, {"rasdd", "04811201010016000120"}, {"kim", "01.00.00"},
                                            {"rasddr", "90111105010050000120"}, {"dkdr", "Д"}, {"pvid", "12345"}})};
  };
  // Each run rewrites its records, so the second run needs a fresh row instead of accounts that
  // already hold 150.
  std::vector<DbfRecord> first = row(), second = row();
  ASSERT_TRUE(firstKosguRun(first, codes));
  EXPECT_EQ(accounts(first[0]), QStringLiteral("121002150/140110150"));
  ASSERT_TRUE(secondKosguRun(second, codes));
  EXPECT_EQ(accounts(second[0]), QStringLiteral("121002140/140110140"));
}

TEST_F(RevenueKosgu, In2019AnAccountMissingFromTheChartEndsInZero) {
  shell::grgod = QStringLiteral("2019");
  add(own("pbch"), {{"bch", "030305731"}});
  // A deleted chart row still counts as present, which is why 130306731 keeps its ending below.
  add(own("pbch"), {{"bch", "030306731"}}, true);
  KosguCodes codes;
  codes.withKosgu = {{"18210102010011000110", "", "01.00.00", "130", ""}};
  // These rows have no revenue code, so the change comes from the chart check alone. The chart
  // holds the accounts with 0 as first character: 130305731 is found as 030305731, while 130302731
  // has no counterpart and becomes 130302730.
  std::vector<DbfRecord> rows{work.row({{"nd", "130302731"}, {"nk", "130305731"}}),
                              work.row({{"nd", "130306731"}, {"nk", ""}})};
  ASSERT_TRUE(firstKosguRun(rows, codes));
  EXPECT_EQ(accounts(rows[0]), QStringLiteral("130302730/130305731"));
  EXPECT_EQ(accounts(rows[1]), QStringLiteral("130306731/"));
  // Without codes with KOSGU there is no correction.
  codes.withKosgu.clear();
  std::vector<DbfRecord> none{work.row({{"nd", "130302731"}})};
  ASSERT_TRUE(firstKosguRun(none, codes));
  EXPECT_EQ(accounts(none[0]), QStringLiteral("130302731/"));
}

// ---- The choice window ----

class ChoiceWindow : public RevenueKosgu {
 protected:
  // The base creates the tables, so it must run before the codes are added. The year matters too:
  // with 2018 no code is offered for choice.
  void SetUp() override {
    RevenueKosgu::SetUp();
    shell::grgod = QStringLiteral("2019");
    main = std::make_unique<ui::MainWindow>();
    main->show();
    add(own("tsp2n"), {{"rasd", kX}, {"kim", "01.00.00"}, {"kosgu1", "130,140"}});
    add(own("tsp2n"), {{"rasd", "00010102010012000110"}, {"kim", "01.00.00"}});  // the same storing key
    add(own("tsp2n"), {{"rasd", "04810102010013000110"}, {"kim", "01.00.00"}, {"kosgu", "150"}});
    // Characters 18-20 are 120 here, so a KOSGU stored for kX does not reach this row.
    add(own("tsp2n"), {{"rasd", "18210102010011000120"}, {"kim", "01.00.00"}});  // not used
  }
  void TearDown() override {
    main.reset();
    RevenueKosgu::TearDown();
  }
  std::vector<DbfRecord> transferred() const {
    return {work.row({{"nd", "121002510"}, {"nk", "140110100"}, {"rasdd1", kX}, {"kim1", "01.00.00"}})};
  }
  // Types `text` into a cell through the keyboard and leaves the cell with Enter.
  static void typeInto(ui::BrowseWindow& w, int row, const QString& field, const QString& text) {
    w.setCurrent(row, w.model().columnOfField(field));
    QApplication::processEvents();
    pressKey(&w.view(), Qt::Key_F2);
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    ui::typeText(editor, text);
    pressKey(editor, Qt::Key_Return);
  }
  static void pressKey(QWidget* w, int key) { ui::pressKey(w, key); }

  static constexpr const char* kX = "18210102010011000110";
  std::unique_ptr<ui::MainWindow> main;
};

TEST_F(ChoiceWindow, AMarkedKosguIsStoredWhereTheCodesHaveNone) {
  QString title;
  QStringList headers, buttons;
  int rowsShown = 0;
  // The callback runs inside firstKosguRun, so it must be installed before the run and must close
  // the window itself. What it sees is copied out, because the window and its toolbar are gone
  // when the run returns.
  choiceWindowOpened() = [&](ui::BrowseWindow& w) {
    title = w.title();
    for (int c = 0; c < w.model().columnCount(); ++c) headers << w.model().headerOf(c);
    rowsShown = w.model().rowCount();
    if (shell::bcbrwtoolbar* bar = shell::brotlbBar()) buttons = bar->visibleMembers();
    typeInto(w, 0, QStringLiteral("vib"), QStringLiteral("1"));
    typeInto(w, 0, QStringLiteral("kosgu"), QStringLiteral("130"));
    pressKey(&w.view(), Qt::Key_Escape);
  };
  KosguCodes codes = currentKosguCodes();
  // Three of the four codes have no KOSGU, but the window shows one row because the posting uses
  // only kX.
  ASSERT_EQ(codes.needChoice.size(), 3u);
  std::vector<DbfRecord> rows = transferred();
  ASSERT_TRUE(firstKosguRun(rows, codes));
  EXPECT_EQ(title, QStringLiteral("Поставьте нужный КОСГУ из таблицы соответствия по указанным кодам доxодов, \"1\" в колонку"
                                  "           \"Выбор\" для записи КОСГУ в классификатор доxодов"));
  EXPECT_EQ(headers, QStringList({"Выбор", "Код доxода", "ДопКлДоx", "Тип средств", "КОСГУ для кода счета", "КОСГУ из табл.соотв."}));
  EXPECT_EQ(rowsShown, 1);
  EXPECT_TRUE(buttons.contains(QStringLiteral("bcexlbutton1")));
  for (const char* hidden : {"bcappebutton1", "bcdelebutton1", "bcctrlybutton1", "bcexibutton1", "bcfilterbutton1",
                             "bcaltsbutton1", "bcprintbutton1", "bcsavebutton1"})
    EXPECT_FALSE(buttons.contains(QString::fromLatin1(hidden))) << hidden;
  EXPECT_EQ(shell::brotlbBar(), nullptr);  // released with the window
  EXPECT_EQ(accounts(rows[0]), QStringLiteral("121002130/140110130"));
  // The 130 also goes to the second row through the shared storing key, while the third keeps 150.
  EXPECT_EQ(dump(own("tsp2n"), {"kosgu"}), QStringList({"130", "130", "150", ""}));
  // What was stored needs no choice any more.
  EXPECT_EQ(codes.needChoice.size(), 1u);
}

TEST_F(ChoiceWindow, AnUnmarkedKosguChangesThisTransferOnly) {
  choiceWindowOpened() = [&](ui::BrowseWindow& w) {
    typeInto(w, 0, QStringLiteral("kosgu"), QStringLiteral("130"));
    pressKey(&w.view(), Qt::Key_Escape);
  };
  KosguCodes codes = currentKosguCodes();
  std::vector<DbfRecord> rows = transferred();
  ASSERT_TRUE(firstKosguRun(rows, codes));
  EXPECT_EQ(accounts(rows[0]), QStringLiteral("121002130/140110130"));
  // Without the mark in vib the entry changes the accounts but leaves tsp2n as it was.
  EXPECT_EQ(dump(own("tsp2n"), {"kosgu"}), QStringList({"", "", "150", ""}));

  // Closed without entries: nothing changes.
  choiceWindowOpened() = [&](ui::BrowseWindow& w) { pressKey(&w.view(), Qt::Key_Escape); };
  std::vector<DbfRecord> again = transferred();
  // The same codes are used again, and the accounts stay as they were, so the 130 typed earlier
  // was not kept in them.
  ASSERT_TRUE(firstKosguRun(again, codes));
  EXPECT_EQ(accounts(again[0]), QStringLiteral("121002510/140110100"));
}

TEST_F(ChoiceWindow, TheSecondRunHasItsOwnTitleAndNoWindowBefore2019) {
  QStringList titles;
  choiceWindowOpened() = [&](ui::BrowseWindow& w) {
    titles << w.title();
    pressKey(&w.view(), Qt::Key_Escape);
  };
  KosguCodes codes = currentKosguCodes();
  std::vector<DbfRecord> rows = transferred();
  ASSERT_TRUE(secondKosguRun(rows, codes));
  EXPECT_EQ(titles, QStringList({"Поставьте нужный КОСГУ из таблицы соответствия по указанным кодам доxодов, \"1\" в колонку "
                                 "\"Выбор\" для записи КОСГУ в          классификатор доxодов"}));
  shell::grgod = QStringLiteral("2018");
  // The codes depend on the year, so they must be read again after grgod changes.
  codes = currentKosguCodes();
  EXPECT_TRUE(codes.needChoice.empty());
  ASSERT_TRUE(firstKosguRun(rows, codes));
  ASSERT_TRUE(secondKosguRun(rows, codes));
  // The callback is still installed and would add a title for any further window, so a size of 1
  // shows that neither run opened one.
  EXPECT_EQ(titles.size(), 1);
}

}  // namespace
}  // namespace orve::statement::test
