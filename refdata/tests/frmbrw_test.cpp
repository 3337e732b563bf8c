// The F1 lookup of a row under correction: what each case writes, where its list stands, the
// budget operations, the names of the same tax number, and how a list that ends without a
// choice leaves the row.
#include "refdata/frmbrw.h"

#include <QFile>

#include "refdata/cascade.h"
#include "refdata/klasedit.h"
#include "refdata/picklist.h"
#include "refdata/tests/cycle_fixture.h"

using namespace orve;
using namespace orve::refdata;
using fixtures::Row;

namespace {

// Drives one F1 lookup at a time through the real correction cycle: lookup() opens a browse on the
// table, starts the correction, presses F1, notes the state the row is in and confirms. Tests
// change the tables with fill() beforehand and compare the first record afterwards, while the
// members keep what was visible only in between.
class LookupTest : public fixtures::CycleTest {
 protected:
  void SetUp() override {
    CycleTest::SetUp();
    // The rows are built for their edge cases. The second name has 230 letters and trailing
    // spaces, more than the 200 that reach the row; `iskl` "0" is expected to arrive as a blank
    // kind, "2" as "2". The last argument marks record 3 as deleted, so there is an account that
    // must not be chosen.
    fill(path(QStringLiteral("pbch")), {{{"bch", Value("120211510")}, {"im", Value("Поступление")}, {"iskl", Value("2")}},
                                        {{"bch", Value("130405000")}, {"im", Value(QString(230, u'Я') + QStringLiteral("  "))}, {"iskl", Value("0")}},
                                        {{"bch", Value("140101000")}, {"im", Value("Удалённый")}}},
         {3});
    fill(path(QStringLiteral("tsp15")), {{{"ist", Value("00001030100050000710")}}, {{"ist", Value("00001050205050000610")}},
                                         {{"ist", Value("00001050201050000510")}}});
    after.reset();
    fill(path(QStringLiteral("tsp4")), {{{"nd", Value("120211205")}, {"nk", Value("120211510")}, {"vo", Value("01,03")}, {"im", Value("x")}}});
  }
  // One lookup on `field` of the first row of `table`, the list driven by `choose`; returns the
  // row as it stands after the cycle was confirmed.
  DbfRecord lookup(const QString& table, const QString& key, const char* field, std::function<void(ui::BrowseWindow&)> choose) {
    // Called when the list opens inside the F1 press. The title, the name and the starting row are
    // noted before `choose` can move or end the list; a list left open by `choose` is ended with
    // Esc.
    edit::nestedOpened() = [this, choose](ui::BrowseWindow& list) {
      listTitle = list.title();
      listName = shell::mgrbrw.get();
      // An empty list has no current row, and then there is no record to read.
      if (const int r = list.currentRow(); r >= 0) startFirst = list.model().record(r).get(0).text().trimmed();
      choose(list);
      if (!list.ended()) list.end(ui::key::Esc);
    };
    browse(table, key, [&](ui::BrowseWindow& w, shell::bcbrwtoolbar& bar) {
      // When the field has no column the result is negative, and the cursor goes to column 0
      // instead.
      w.setCurrent(0, std::max(0, w.model().columnOfField(QString::fromLatin1(field))));
      // The first press starts the correction and the second, after the checks, confirms it. F1
      // has to come between the two.
      bar.press(QStringLiteral("bceditbutton1"));
      w.keys().trigger(QKeySequence(Qt::Key_F1));
      // Everything up to the second press is read while the row is still under correction, since
      // confirming ends that state.
      guard = shell::polerzap.get();
      cyan = w.model().colourAt(0, 1) == shell::colour::corrected;
      barAfter.clear();
      vixod = shell::vixod.get();
      last = ui::lastKey();
      // One digit per button in the order listed here, 1 for enabled. "111001" therefore means
      // return, delete, append and Ctrl+W are available, while filter and sort are not.
      for (const char* b : {"bcvosvratbutton1", "bcdelebutton1", "bcappebutton1", "bcfilterbutton1", "bcsortubutton1", "bcctrlwbutton1"})
        barAfter += bar.isEnabled(QString::fromLatin1(b)) ? u'1' : u'0';
      bar.press(QStringLiteral("bceditbutton1"));
    });
    // Browses are opened under upper-case names and the files are looked up by lower-case ones.
    // The fresh open reads what the confirmed cycle has written.
    after = DbfTable::open(path(table.toLower()), OpenMode::Shared);
    return after->read(1);
  }
  // `endKey` lets a test leave the chosen row with something other than Ctrl+W: Esc, or 0 for a
  // list closed without either key.
  static void pick(ui::BrowseWindow& list, const char* field, const QString& value, int endKey = ui::key::CtrlW) {
    const int row = rowOf(list, field, value);
    ASSERT_GE(row, 0) << value.toStdString();
    list.setCurrent(row, 0);
    list.end(endKey);
  }
  static QString text(const DbfRecord& r, const char* f) { return r.get(QString::fromLatin1(f)).text().trimmed(); }
  // Lays the budget department's table in the folder that `vvvput` is pointed at. Values go in by
  // field position; `pr`, position 4, stays blank. Operation 07 alone gets a "z" in `voko`, and it
  // is the one the list must leave out.
  void layBsp9() {
    shell::vvvput = QStringLiteral("C:\\BD\\");
    QDir().mkpath(dir + QStringLiteral("/BD"));
    auto t = DbfTable::create(dir + QStringLiteral("/BD/Bsp9.dbf"),
                              {DbfField::C("vo", 2), DbfField::C("imvo", 30), DbfField::C("planfakt", 4), DbfField::C("plan", 10),
                               DbfField::C("pr", 1), DbfField::C("voko", 1)});
    for (const char* vo : {"01", "03", "05", "07"}) {
      DbfRecord r = t->blank();
      r.set(0, Value(QString::fromLatin1(vo)));
      r.set(1, Value(QStringLiteral("Операция ") + QString::fromLatin1(vo)));
      r.set(2, Value(QStringLiteral("Факт")));
      r.set(3, Value(QStringLiteral("Деньги")));
      r.set(5, Value(QString::fromLatin1(vo) == u"07" ? QStringLiteral("z") : QString()));
      t->append(r);
    }
  }

  std::unique_ptr<DbfTable> after;  // the table the rows returned belong to
  QString listTitle, listName, guard, barAfter;
  QString startFirst;  // the first field of the row the list stood on when it opened
  int vixod = 0, last = 0;
  bool cyan = false;  // the row still painted as under correction after the lookup
};

// The key expression of TSP4 joins the account and kind fields, so choosing another account
// changes the row's key. That is why `guard` is compared with a key computed from the row after
// the lookup.
const QString kKey = QStringLiteral("nd+prd+nk+prk");

TEST_F(LookupTest, TheChartOfAccountsSetsTheAccountItsNameAndItsKind) {
  struct Case {
    const char* field;
    const char* chosen;
    const char* kindField;
    const char* kind;
  };
  // The kind goes to `prd` for `nd`, but to `prk` for `nk`, `nk1` and also `nd1`.
  const Case cases[] = {{"nd", "130405000", "prd", ""}, {"nd", "120211510", "prd", "2"}, {"nk", "120211510", "prk", "2"},
                        {"nd1", "130405000", "prk", ""}, {"nk1", "120211510", "prk", "2"}};
  for (const Case& c : cases) {
    // The table from the previous turn is released before fill() lays the same file again.
    after.reset();
    // Both kinds start as "1", so a kind that is cleared and one that is replaced by "2" both
    // differ from the starting value.
    fill(path(QStringLiteral("tsp4")), {{{"nd", Value("120211205")}, {"nk", Value("120211510")}, {"prd", Value("1")}, {"prk", Value("1")}}});
    const DbfRecord r = lookup(QStringLiteral("TSP4"), kKey, c.field, [&](ui::BrowseWindow& l) { pick(l, "bch", QString::fromLatin1(c.chosen)); });
    EXPECT_EQ(text(r, c.field), QString::fromLatin1(c.chosen)) << c.field;
    // The 230 letters laid in SetUp are cut to 200; the shorter name arrives whole.
    const QString name = QString::fromLatin1(c.chosen) == u"130405000" ? QString(200, u'Я') : QStringLiteral("Поступление");
    EXPECT_EQ(text(r, "im"), name) << c.field;
    EXPECT_EQ(text(r, c.kindField), QString::fromLatin1(c.kind)) << c.field;
    EXPECT_EQ(listTitle, QStringLiteral("Бухгалтерский счёт. Отказаться от выбора Esc."));
    EXPECT_EQ(listName, QStringLiteral("frm"));
    // The row stays under correction with its new key; the tool bar as the cycle has it.
    EXPECT_EQ(guard, edit::keyOf(*after, r));
    EXPECT_EQ(vixod, 1000);
    EXPECT_EQ(last, kAlt1);
    EXPECT_EQ(barAfter, QStringLiteral("111001"));
    EXPECT_TRUE(cyan);
  }
}

TEST_F(LookupTest, AnEmptySourceStandsOnTheFirstSourceOfTheAccountsAnalyticCode) {
  // The hook ends the list without moving, so what is written is the row the lookup chose. The
  // sources end in 710, 610 and 510 in file order, and it stands on the second, which simply
  // opening at the top would not give.
  const DbfRecord r = lookup(QStringLiteral("TSP4"), kKey, "istd", [](ui::BrowseWindow& l) { l.end(ui::key::CtrlW); });
  EXPECT_EQ(startFirst, QStringLiteral("00001050205050000610"));
  EXPECT_EQ(text(r, "istd"), QStringLiteral("00001050205050000610"));
  EXPECT_EQ(listTitle, QStringLiteral("ИФДБ. Отказаться от выбора Esc."));
}

TEST_F(LookupTest, BudgetOperationsAreAddedToTheListOnce) {
  layBsp9();
  struct Case {
    const char* before;
    const char* chosen;
    const char* after;
  };
  // A code is compared as a whole item. "03" is already in "01,03" and changes nothing, but "035"
  // merely begins with it, so "01,035" becomes "01,035,03". An empty list gets the code without a
  // leading comma.
  const Case cases[] = {{"01,03", "03", "01,03"}, {"01,03", "05", "01,03,05"}, {"", "05", "05"}, {"01,035", "03", "01,035,03"}};
  for (const Case& c : cases) {
    after.reset();
    fill(path(QStringLiteral("tsp4")), {{{"nd", Value("1")}, {"vo", Value(QString::fromLatin1(c.before))}}});
    // Starts as true, so the check below also fails when the list never opens.
    bool sevenShown = true;
    const DbfRecord r = lookup(QStringLiteral("TSP4"), kKey, "vo", [&](ui::BrowseWindow& l) {
      sevenShown = rowOf(l, "vo", QStringLiteral("07")) >= 0;
      pick(l, "vo", QString::fromLatin1(c.chosen));
    });
    EXPECT_EQ(text(r, "vo"), QString::fromLatin1(c.after)) << c.before << " + " << c.chosen;
    EXPECT_FALSE(sevenShown);
    EXPECT_EQ(listTitle, QStringLiteral("Бюджетные операции. Отказаться от выбора Esc."));
  }
  // The table behind the list is made in the station folder and is still there after the lookups.
  EXPECT_TRUE(QFile::exists(dir + QStringLiteral("/station/qB9.dbf")));
}

TEST_F(LookupTest, MessagesOfListsThatCannotBeShown) {
  // No budget department's table.
  shell::vvvput = QStringLiteral("C:\\NOWHERE\\");
  // No list can open, so the callback is there only to satisfy the call, and `vo` keeps the value
  // from SetUp.
  const DbfRecord r = lookup(QStringLiteral("TSP4"), kKey, "vo", [](ui::BrowseWindow& l) { l.end(ui::key::CtrlW); });
  EXPECT_TRUE(said(QStringLiteral("Не найдена база бюджетного отдела.")));
  EXPECT_EQ(text(r, "vo"), QStringLiteral("01,03"));
  // No other account of the same tax number.
  after.reset();
  // The two accounts differ in `inn`, 77 and 78, so the first has no other account to borrow a
  // name from.
  fill(path(QStringLiteral("bsporg1")), {{{"nrs", Value("1")}, {"nomb", Value("044")}, {"inn", Value("77")}, {"korg", Value("А")}},
                                         {{"nrs", Value("2")}, {"nomb", Value("044")}, {"inn", Value("78")}, {"korg", Value("Б")}}});
  bool listed = false;
  const DbfRecord o = lookup(QStringLiteral("BSPORG1"), QStringLiteral("nrs+nomb"), "korg", [&](ui::BrowseWindow& l) {
    listed = true;
    l.end(ui::key::CtrlW);
  });
  EXPECT_FALSE(listed);
  EXPECT_TRUE(said(QStringLiteral("Наименования не найдены")));
  EXPECT_EQ(text(o, "korg"), QStringLiteral("А"));
}

TEST_F(LookupTest, TheNamesOfTheSameTaxNumberAreOffered) {
  // Rows 2 and 3 share the full name "ООО Альфа" and are offered once, by the earlier row: "АЛЬФА"
  // can be picked, "АЛЬФА2" is not listed. Row 1 is the account being corrected and row 4 has
  // another `inn`.
  fill(path(QStringLiteral("bsporg1")), {{{"nrs", Value("1")}, {"nomb", Value("044")}, {"inn", Value("77")}, {"korg", Value("А")}, {"org", Value("ООО А")}},
                                         {{"nrs", Value("2")}, {"nomb", Value("044")}, {"inn", Value("77")}, {"korg", Value("АЛЬФА")}, {"org", Value("ООО Альфа")}},
                                         {{"nrs", Value("3")}, {"nomb", Value("044")}, {"inn", Value("77")}, {"korg", Value("АЛЬФА2")}, {"org", Value("ООО Альфа")}},
                                         {{"nrs", Value("4")}, {"nomb", Value("044")}, {"inn", Value("99")}, {"korg", Value("Я")}}});
  int rows = 0;
  const DbfRecord r = lookup(QStringLiteral("BSPORG1"), QStringLiteral("nrs+nomb"), "korg", [&](ui::BrowseWindow& l) {
    rows = l.model().rowCount();
    pick(l, "korg", QStringLiteral("АЛЬФА"));
  });
  EXPECT_EQ(rows, 1);  // one per full name, not the row's own account, not another tax number
  EXPECT_EQ(text(r, "korg"), QStringLiteral("АЛЬФА"));
  EXPECT_EQ(listTitle, QStringLiteral("ВЫБОР КРАТКОГО НАИМЕНОВАНИЯ ПО ИНН -77 Отказаться от выбора Esc."));
}

// F1 in the append browse writes into the new row of the copy, which then comes in.
TEST_F(LookupTest, InTheAppendBrowseTheLookupFillsTheNewRow) {
  after.reset();
  fill(path(QStringLiteral("bspbank")), {{{"nomb", Value("044")}}});
  fill(path(QStringLiteral("bsporg1")), {{{"nrs", Value("1")}, {"nomb", Value("044")}, {"inn", Value("77")}, {"korg", Value("А")}, {"org", Value("ООО А")}},
                                         {{"nrs", Value("2")}, {"nomb", Value("044")}, {"inn", Value("77")}, {"korg", Value("АЛЬФА")}, {"org", Value("ООО Альфа")}}});
  edit::nestedOpened() = [&](ui::BrowseWindow& w) {
    // Two windows reach this hook, the append browse and then the list opened from it by F1, so
    // the second call runs inside the first. The object name tells them apart.
    if (w.objectName() == u"klasap") {
      EXPECT_EQ(type(w, 0, "nrs", QStringLiteral("3")), QString());
      EXPECT_EQ(type(w, 0, "nomb", QStringLiteral("044")), QString());
      // The names are searched by `inn`, so it has to be typed before F1 is pressed on `korg`.
      EXPECT_EQ(type(w, 0, "inn", QStringLiteral("77")), QString());
      w.setCurrent(0, w.model().columnOfField(QStringLiteral("korg")));
      w.keys().trigger(QKeySequence(Qt::Key_F1));
      // After the nested list closes, the shell's current browse is the append browse again.
      EXPECT_EQ(shell::mgrbrw.get(), QStringLiteral("klasap"));
      w.end(ui::key::CtrlW);
    } else {
      listTitle = w.title();
      pick(w, "korg", QStringLiteral("АЛЬФА"));
    }
  };
  browse(QStringLiteral("BSPORG1"), QStringLiteral("nrs+nomb"), [&](ui::BrowseWindow& w, shell::bcbrwtoolbar& bar) {
    w.setCurrent(0, 0);
    bar.press(QStringLiteral("bceditbutton1"));
    // Appending is done from within a correction, so this press stands between the one that starts
    // it and the one that ends it.
    bar.press(QStringLiteral("bcappebutton1"));
    bar.press(QStringLiteral("bceditbutton1"));
  });
  EXPECT_EQ(listTitle, QStringLiteral("ВЫБОР КРАТКОГО НАИМЕНОВАНИЯ ПО ИНН -77 Отказаться от выбора Esc."));
  // The first two names are unchanged and "АЛЬФА" appears a third time, on account 3, so the
  // lookup wrote into the new row and not into the row the main browse stood on.
  EXPECT_EQ(column(path(QStringLiteral("bsporg1")), "korg"), (QStringList{"А", "АЛЬФА", "АЛЬФА"}));
  EXPECT_EQ(column(path(QStringLiteral("bsporg1")), "nrs"), (QStringList{"1", "2", "3"}));
}

// Esc and a row marked deleted leave the row; closing the list another way writes; a field
// without a case opens nothing.
TEST_F(LookupTest, HowTheListEndsDecidesWhetherTheRowIsWritten) {
  struct Case {
    const char* chosen;
    int endKey;
    const char* nk;
  };
  // The first and last cases choose the same account and differ in the ending alone: Esc keeps
  // 120211510, an end key of 0 writes 130405000. The middle one uses Ctrl+W on the account marked
  // deleted, which keeps the old value.
  const Case cases[] = {{"130405000", ui::key::Esc, "120211510"}, {"140101000", ui::key::CtrlW, "120211510"}, {"130405000", 0, "130405000"}};
  for (const Case& c : cases) {
    after.reset();
    fill(path(QStringLiteral("tsp4")), {{{"nd", Value("120211205")}, {"nk", Value("120211510")}}});
    const DbfRecord r = lookup(QStringLiteral("TSP4"), kKey, "nk", [&](ui::BrowseWindow& l) { pick(l, "bch", QString::fromLatin1(c.chosen), c.endKey); });
    EXPECT_EQ(text(r, "nk"), QString::fromLatin1(c.nk)) << c.chosen << " " << c.endKey;
  }
  // Cleared so that a name left by the earlier turns is not mistaken for a list opened by `f_009`.
  listName.clear();
  const DbfRecord r = lookup(QStringLiteral("TSP4"), kKey, "f_009", [](ui::BrowseWindow& l) { l.end(ui::key::CtrlW); });
  EXPECT_TRUE(listName.isEmpty());
  EXPECT_EQ(text(r, "nk"), QStringLiteral("130405000"));  // as the last list wrote it
  EXPECT_EQ(guard, edit::keyOf(*after, r));
}

TEST_F(LookupTest, TheCasesOfTheTable) {
  struct Case {
    const char* field;
    const char* table;
    const char* file;
    int number;
  };
  // Set before the table of cases because it takes part in the choice: `nd1` of TSP4 gives 11 with
  // "1" here and 2 with "2", as the last check shows.
  shell::vidbud = QStringLiteral("1");
  // 0 means the field has no lookup. The field name alone does not decide: `korg` of BSPORG gives
  // 3 when the file is "qe" and 0 when it is "bsporg", and `nomb` has a case in BCHET but none in
  // BSPBANK.
  const Case cases[] = {
      {"nrs1", "BSPORG1", "bsporg1", 1}, {"nd1", "TSP4", "tsp4", 11},     {"korg", "BSPORG1", "bsporg1", 3},
      {"korg", "BSPORG", "qe", 3},       {"korg", "BORGKOD", "qe", 0},    {"korg", "BSPORG", "bsporg", 0},
      {"istk", "TD01", "td01", 12},      {"kod", "TSP2N2", "tsp2n2", 13}, {"kod", "TSP15", "tsp15", 14},
      {"cst", "BORGKOD", "borgkod", 19}, {"cstv", "BORGKOD", "borgkod", 20}, {"rk", "BSPORG1", "bsporg1", 22},
      {"nomb", "BSPBANK", "bspbank", 0}, {"nomb", "BCHET", "bchet", 24}, {"krn", "BSPORG1", "bsporg1", 15},
      {"im", "TSP4", "tsp4", 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(lookupCase({QString::fromLatin1(c.field), QString::fromLatin1(c.table), QString::fromLatin1(c.file)}), c.number)
        << c.field << " " << c.table;
  shell::vidbud = QStringLiteral("2");
  EXPECT_EQ(lookupCase({QStringLiteral("nd1"), QStringLiteral("TSP4"), QStringLiteral("tsp4")}), 2);
}

}  // namespace
