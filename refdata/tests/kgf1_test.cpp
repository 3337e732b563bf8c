// The F1 pick-lists of the report browses: the row kinds refused, what each field's list shows
// and writes in each browse, and what the lists leave behind.
#include "refdata/kgf1.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "refdata/picklist.h"
#include "refdata/mprdog.h"
#include "refdata/tests/cycle_fixture.h"
#include "shell/browsekit.h"
#include "shell/commands.h"

using namespace orve;
using namespace orve::refdata;
using fixtures::Row;

namespace {

// Opens a browse over a small work table, presses F1 on one field and checks both the list that
// appears and the row afterwards. row() leaves a single record in the work table; f1() then builds
// the browse, lets the nested-list hook record and drive the list, and returns record 1 read back
// from disk. What the hook and the browse showed stays in the members below until the next f1().
// The session variables are set by f1() to the owner's values, so that a test can see whether the
// lookup restored them.
class ReportListTest : public fixtures::CycleTest {
 protected:
  void SetUp() override {
    CycleTest::SetUp();
    registerLedgerLists();
    fill(path(QStringLiteral("bchet")), {{{"nomb", Value("01")}, {"chet", Value("40204810000000000001")}, {"im", Value("Основной")}},
                                         {{"nomb", Value("02")}, {"chet", Value("40101810000000000002")}, {"im", Value("Доходный")}}});
    // The codes have 20 digits: the first three are the administrator, the other 17 are what a row
    // keeps, with spaces, in bk.
    fill(path(QStringLiteral("tsp2n")), {{{"rasd", Value("18210102010011000110")}, {"kosgu", Value("110")}, {"im", Value("НДФЛ")}},
                                         {{"rasd", Value("00011105013050000120")}, {"kosgu", Value("120")}, {"im", Value("Аренда")}}});
    fill(path(QStringLiteral("tsp15")), {{{"ist", Value("00001050201050000510")}, {"im", Value("Увеличение")}},
                                         {{"ist", Value("00001050201050000610")}, {"im", Value("Уменьшение")}}});
    // The first two accounts differ only in the leading digit, so they are two kinds of the same
    // 202 11 510; the third is unrelated.
    fill(path(QStringLiteral("pbch")), {{{"bch", Value("120211510")}, {"rasdel", Value("1")}, {"im", Value("Поступление")}},
                                        {{"bch", Value("220211510")}, {"rasdel", Value("2")}, {"im", Value("Поступление 2")}},
                                        {{"bch", Value("130405000")}, {"rasdel", Value("1")}, {"im", Value("Расчёты")}}});
    // The mask for accounts: the nine characters 130405000 are written to a row as "1 304 05 000".
    shell::f_ndnk = QStringLiteral("9 999 9N 99N A");
    work = dir + QStringLiteral("/station/q16.dbf");
    // The opening balances' layout.
    DbfTable::create(work, {DbfField::C("vo", 1), DbfField::C("ved", 3), DbfField::C("bk", 30), DbfField::C("ndnk", 14),
                            DbfField::N("ost0", 16, 2), DbfField::C("nbank", 14), DbfField::C("chet", 20), DbfField::N("ost1", 16, 2)});
  }
  // The statement of balances on 1 January: its work table's layout instead.
  void statementLayout() {
    // Moving work is enough to switch a test to this layout, since row() and f1() both open
    // whatever work names.
    work = dir + QStringLiteral("/station/q52.dbf");
    DbfTable::create(work, {DbfField::C("vo", 1), DbfField::C("ndnk", 14), DbfField::C("bk", 30), DbfField::C("dkd", 50),
                            DbfField::C("ved", 3), DbfField::C("kim", 30), DbfField::C("nrs", 20), DbfField::C("nomb", 3),
                            DbfField::C("ndog", 14), DbfField::D("ddog"), DbfField::N("ost0", 16, 2), DbfField::C("korg", 254),
                            DbfField::C("pri", 100), DbfField::D("dv"), DbfField::C("fff", 3), DbfField::C("pr2", 1),
                            DbfField::C("pr6", 1), DbfField::C("pol1", 23), DbfField::C("pol2", 23)});
  }
  void row(const Row& r) {
    // The table kept from the last f1() is still open shared and would block the exclusive open
    // below.
    after.reset();
    auto t = DbfTable::open(work, OpenMode::Exclusive);
    // One row remains after this, so record 1 is the row under test. Fields the caller does not
    // name stay blank.
    t->zap();
    DbfRecord rec = t->blank();
    for (const auto& [f, v] : r) rec.set(QString::fromLatin1(f), v);
    t->append(rec);
  }
  // F1 on `field` of the row in a browse named `name`; the list (if any) driven by `choose`,
  // `then` run in the browse after the lookup.
  DbfRecord f1(const char* name, const char* field, std::function<void(ui::BrowseWindow&)> choose = {},
               std::function<void(ui::BrowseWindow&, shell::bcbrwtoolbar&)> then = {}) {
    // Cleared before the key is pressed: an empty title and -1 rows afterwards mean that no list
    // was opened.
    listTitle.clear();
    listName.clear();
    listRows = -1;
    // kgf2 has a command of its own; the other browse names run kgf1, which tells them apart by
    // the session's mgrbrw set below.
    const QString command = QString::fromLatin1(name) == u"kgf2" ? QStringLiteral("kgf2") : QStringLiteral("kgf1");
    // Called while the list is open, the only time its own session names and the hidden buttons
    // can be seen.
    edit::nestedOpened() = [this, choose](ui::BrowseWindow& list) {
      listTitle = list.title();
      listName = shell::mgrbrw.get();
      listOtkr = shell::otkrdoku.get();
      listBasa = shell::basa.get();
      listRows = list.model().rowCount();
      listStart = list.currentRow();
      hiddenDuring.clear();
      // hiddenDuring follows the order of this array, and the test of the organisation's account
      // compares it in that order.
      for (const char* n : {"bcprintbutton1", "bcaltsbutton1", "bcrachbutton1", "bcctrlybutton1", "bcdelebutton1"})
        if (!shell::brotlbBar()->isShown(QString::fromLatin1(n))) hiddenDuring << QString::fromLatin1(n);
      for (const auto& c : list.spec().columns) headers << c.header;
      if (choose) choose(list);
      // Closes a list the test did not end itself, including when choose is empty, so the F1 call
      // can return. Esc writes nothing to the row.
      if (!list.ended()) list.end(ui::key::Esc);
    };
    headers.clear();
    {
      // The inner block closes browse and table before the file is opened again, so the record
      // returned comes from disk and not from the window.
      auto t = DbfTable::open(work, OpenMode::Shared);
      ui::BrowseSpec spec;
      spec.name = QString::fromLatin1(name);
      // These two fields are copied into rows added from the browse; the last test relies on it.
      spec.carry = {QStringLiteral("vo"), QStringLiteral("ndnk")};
      ui::BrowseWindow w(*t, spec);
      auto* bar = new shell::bcbrwtoolbar(main.get());
      // Hidden beforehand on purpose: if the button is shown after F1, the lookup showed it, and
      // if not, the tool bar was left alone. The three buttons below start the other way round.
      bar->hide(QStringLiteral("bcctrlybutton1"));
      for (const char* n : {"bcprintbutton1", "bcaltsbutton1", "bcrachbutton1"}) bar->show(QString::fromLatin1(n));
      shell::armBrowse(w, bar);
      // The lookup overwrites these names while its list is open; they are given recognisable
      // values here so that their return can be checked.
      shell::mgrbrw = QString::fromLatin1(name);
      shell::basa = QFileInfo(work).fileName();
      shell::rbasa = QStringLiteral("glknd1");
      shell::otkrdoku = QStringLiteral("f1");
      w.keys().bind(QKeySequence(Qt::Key_F1), [command] { shell::Commands::instance().run(command); });
      // The current column decides which list F1 opens, so it is set before the key is triggered.
      w.setCurrent(0, w.model().columnOfField(QString::fromLatin1(field)));
      w.keys().trigger(QKeySequence(Qt::Key_F1));
      // Read before then runs, so these flags describe the browse just as the lookup left it.
      bound = w.keys().isBound(QKeySequence(Qt::Key_F1));
      ctrly = bar->isShown(QStringLiteral("bcctrlybutton1"));
      printShown = bar->isShown(QStringLiteral("bcprintbutton1")) && bar->isShown(QStringLiteral("bcaltsbutton1")) &&
                   bar->isShown(QStringLiteral("bcrachbutton1"));
      downBound = w.keys().isBound(QKeySequence(Qt::Key_Down));
      if (then) then(w, *bar);
    }
    after = DbfTable::open(work, OpenMode::Shared);
    return after->read(1);
  }
  static void pick(ui::BrowseWindow& list, const char* field, const QString& value, int key = ui::key::CtrlW) {
    const int r = rowOf(list, field, value);
    // A failed assertion returns from pick() only; the list is still open then, and the hook in
    // f1() ends it with Esc.
    ASSERT_GE(r, 0) << value.toStdString();
    list.setCurrent(r, 0);
    list.end(key);
  }
  static QString text(const DbfRecord& r, const char* f) { return r.get(QString::fromLatin1(f)).text().trimmed(); }

  std::unique_ptr<DbfTable> after;  // the table the rows returned belong to
  QString work, listTitle, listName, listOtkr, listBasa;
  QStringList headers, hiddenDuring;
  int listRows = -1, listStart = -1;
  bool bound = false, ctrly = false, printShown = false, downBound = false;
};

// The browse names that share kgf1. The tests below expect the same of them except for kgp, which
// has fewer lists and shows accounts without picking.
const char* const kOwners[] = {"kgp", "kg", "kgk", "namn"};

TEST_F(ReportListTest, ARowOfAnotherKindIsRefusedAndNothingChanges) {
  for (const char* vo : {"", "5", "9"}) {
    row({{"vo", Value(QString::fromLatin1(vo))}, {"chet", Value("40204810000000000001")}});
    // Drops the message of the previous round, which would otherwise satisfy the check for this
    // one.
    talk.clear();
    const DbfRecord r = f1("kg", "chet");
    EXPECT_TRUE(said(QStringLiteral("1 -доходы, 2 -расходы, 3 -ИФДБ"))) << vo;
    EXPECT_TRUE(listTitle.isEmpty());
    EXPECT_TRUE(bound);
    EXPECT_FALSE(ctrly);  // the tool bar untouched
    EXPECT_EQ(shell::otkrdoku.get(), QStringLiteral("f1"));
    EXPECT_EQ(text(r, "nbank"), QString());
  }
}

TEST_F(ReportListTest, TheBudgetAccountWritesTheAccountAndItsBank) {
  for (const char* owner : kOwners) {
    for (const char* field : {"chet", "nbank"}) {
      row({{"vo", Value("2")}, {"chet", Value("40204810000000000001")}, {"nbank", Value("01")}});
      const DbfRecord r = f1(owner, field, [](ui::BrowseWindow& l) { pick(l, "chet", QStringLiteral("40101810000000000002")); });
      // In kgp the bank field opens nothing, so the row must keep 40204810000000000001 and 01; the
      // other seven pairs of owner and field open the list.
      const bool opens = QString::fromLatin1(field) == u"chet" || QString::fromLatin1(owner) != u"kgp";
      EXPECT_EQ(listTitle, opens ? QStringLiteral("Выбор бюджетного счёта.") : QString()) << owner << field;
      EXPECT_EQ(text(r, "chet"), opens ? QStringLiteral("40101810000000000002") : QStringLiteral("40204810000000000001")) << owner;
      EXPECT_EQ(text(r, "nbank"), opens ? QStringLiteral("02") : QStringLiteral("01")) << owner;
      // Afterwards: the owner's names back, F1 bound, the choice button re-opening the lookup.
      EXPECT_EQ(shell::mgrbrw.get(), QString::fromLatin1(owner));
      EXPECT_EQ(shell::basa.get(), QStringLiteral("q16.dbf"));
      EXPECT_EQ(shell::otkrdoku.get(), QStringLiteral("f1"));
      EXPECT_TRUE(bound);
      if (opens) {
        EXPECT_EQ(listName, QStringLiteral("obkla"));
        EXPECT_EQ(listOtkr, QStringLiteral("ctrl+w"));
        EXPECT_EQ(ui::lastKey(), kAlt1);
      }
    }
  }
}

TEST_F(ReportListTest, RevenueCodesWriteTheAdministratorAndTheMaskedCode) {
  for (const char* owner : kOwners) {
    shell::grgod = QStringLiteral("2018");
    row({{"vo", Value("1")}, {"bk", Value("1 01")}});
    // Picking 18210102010011000110 splits it: 182 goes to ved and the remaining 10102010011000110
    // to bk as "1 01 02010 01 1000 110".
    DbfRecord r = f1(owner, "bk", [](ui::BrowseWindow& l) { pick(l, "rasd", QStringLiteral("18210102010011000110")); });
    EXPECT_EQ(listTitle, QStringLiteral("Выбор раздела доходов.")) << owner;
    EXPECT_EQ(listRows, 2);  // the whole classifier before 2019
    EXPECT_EQ(headers, QStringList({QStringLiteral("Раздел(1,5,7,10,16,19,24 позиции)"), QStringLiteral("Наименование")}));
    EXPECT_EQ(text(r, "ved"), QStringLiteral("182"));
    EXPECT_EQ(text(r, "bk"), QStringLiteral("1 01 02010 01 1000 110"));
    // From 2019 a filled code narrows the list; Esc writes nothing.
    shell::grgod = QStringLiteral("2019");
    // Without its spaces the code is 11105013, which occurs only in 00011105013050000120, hence
    // the single row expected.
    row({{"vo", Value("1")}, {"bk", Value("1 11 05013")}});
    r = f1(owner, "bk", [](ui::BrowseWindow& l) { l.end(ui::key::Esc); });
    EXPECT_EQ(listRows, 1) << owner;
    EXPECT_EQ(headers, QStringList({QStringLiteral("Раздел(1,5,7,10,16,19,24 позиции)"), QStringLiteral("КОСГУ для кода счета"),
                                    QStringLiteral("КОСГУ из таблицы соответствия"), QStringLiteral("Наименование")}));
    EXPECT_EQ(text(r, "bk"), QStringLiteral("1 11 05013"));
    EXPECT_EQ(text(r, "ved"), QString());
  }
}

TEST_F(ReportListTest, SourcesOpenOutsideTheLedgerByCodesAndExpensesOpenNothing) {
  for (const char* owner : kOwners) {
    const bool kgp = QString::fromLatin1(owner) == u"kgp";
    // Without spaces this is 01050201050000610, the last 17 digits of the second source, so the
    // list should open on row 1.
    row({{"vo", Value("3")}, {"bk", Value("01 05 02 01 05 0000 610")}});
    int start = -1;
    DbfRecord r = f1(owner, "bk", [&start](ui::BrowseWindow& l) {
      start = l.currentRow();
      pick(l, "im", QStringLiteral("Увеличение"));
    });
    EXPECT_EQ(listTitle, kgp ? QString() : QStringLiteral("Выбор ИФДБ.")) << owner;
    // The pick changes 610 to 510 and drops the leading 000 of the stored source; kgp opens no
    // list and keeps the row's code.
    EXPECT_EQ(text(r, "bk"), kgp ? QStringLiteral("01 05 02 01 05 0000 610") : QStringLiteral("01 05 02 01 05 0000 510"));
    if (!kgp) {
      EXPECT_EQ(start, 1);  // stood on the row's own source
    }
    // For expenses bk has no list in any of the four browses, yet F1 must stay bound.
    row({{"vo", Value("2")}, {"bk", Value("0104")}});
    r = f1(owner, "bk");
    EXPECT_TRUE(listTitle.isEmpty()) << owner;
    EXPECT_EQ(listRows, -1);
    EXPECT_TRUE(bound);
  }
}

TEST_F(ReportListTest, TheAccountShowsItsKindsInTheLedgerByCodesAndIsPickedElsewhere) {
  for (const char* owner : kOwners) {
    const bool kgp = QString::fromLatin1(owner) == u"kgp";
    row({{"vo", Value("4")}, {"ndnk", Value("1 202 11 510")}});
    // Ctrl+W on "Расчёты" where it is listed, on the current row where it is not.
    const DbfRecord r = f1(owner, "ndnk", [](ui::BrowseWindow& l) {
      // rowOf() gives a negative number when the text is not listed, as in kgp, where Ctrl+W then
      // falls on the row the list opened at.
      if (const int i = rowOf(l, "im", QStringLiteral("Расчёты")); i >= 0) l.setCurrent(i, 0);
      l.end(ui::key::CtrlW);
    });
    if (kgp) {
      EXPECT_EQ(listRows, 2);  // the two kinds of 202 11 510, not 130405000
      EXPECT_EQ(headers.value(0), QStringLiteral("Раздел"));
      // Even Ctrl+W leaves the account as it was here, while the other browses take the picked
      // one.
      EXPECT_EQ(text(r, "ndnk"), QStringLiteral("1 202 11 510"));
    } else {
      EXPECT_EQ(listTitle, QStringLiteral("Выбор счета.")) << owner;
      EXPECT_EQ(listRows, 3);
      EXPECT_EQ(text(r, "ndnk"), QStringLiteral("1 304 05 000"));
    }
  }
}

// The browse's own table open in a work area of the session: the list opens beside it, the work
// area keeps its order, and the list's own area stays open for the lists that follow.
TEST_F(ReportListTest, AListTableTheSessionHasOpenIsOpenedBesideIt) {
  engine::Cursor& open = shell::WorkAreas::session().open(QStringLiteral("pbch"), path(QStringLiteral("pbch")), OpenMode::Shared);
  // The order is emptied so that an index switched on by the lookup would show in the check after
  // it.
  open.setOrder(QString());
  row({{"vo", Value("4")}, {"ndnk", Value("1 202 11 510")}});
  DbfRecord r = f1("kg", "ndnk", [](ui::BrowseWindow& l) { pick(l, "im", QStringLiteral("Расчёты")); });
  EXPECT_EQ(text(r, "ndnk"), QStringLiteral("1 304 05 000"));
  EXPECT_EQ(open.order(), QString());
  EXPECT_EQ(shell::WorkAreas::session().find(QStringLiteral("pbch")), &open);
  engine::Cursor* beside = shell::WorkAreas::session().find(QStringLiteral("pbch_f1"));
  ASSERT_NE(beside, nullptr);
  EXPECT_NE(beside, &open);
  r = f1("kg", "ndnk", [](ui::BrowseWindow& l) { pick(l, "im", QStringLiteral("Поступление")); });
  EXPECT_EQ(text(r, "ndnk"), QStringLiteral("1 202 11 510"));
  // The second lookup must find the same cursor under pbch_f1 rather than open another one.
  EXPECT_EQ(shell::WorkAreas::session().find(QStringLiteral("pbch_f1")), beside);
}

// Another workstation holding the row: the pick is refused with the lock's message and the row
// stays; once that workstation is killed the same pick is written. A row written meanwhile by the
// other workstation keeps its value.
TEST_F(ReportListTest, ARowHeldByAnotherProcessIsNotWrittenUntilThatProcessDies) {
  {
    // row() can lay only one record, and this test needs two: one to be locked and one to be
    // changed elsewhere. The block closes the exclusive open before the other process starts.
    auto t = DbfTable::open(work, OpenMode::Exclusive);
    t->zap();
    for (const char* chet : {"40204810000000000001", "40204810000000000001"}) {
      DbfRecord rec = t->blank();
      rec.set(QStringLiteral("vo"), Value("2"));
      rec.set(QStringLiteral("chet"), Value(chet));
      rec.set(QStringLiteral("nbank"), Value("01"));
      t->append(rec);
    }
  }
  const QString file = work;
  // The child changes bank 01 to 77 in record 2 and frees it, then takes record 1 and keeps that
  // lock for as long as it lives.
  auto holder = std::make_unique<test::HeldElsewhere>([file] {
    auto c = engine::Cursor::open(file, OpenMode::Shared);
    DbfRecord r = c->table().read(2);
    r.set(QStringLiteral("nbank"), Value("77"));
    c->rlock(2);
    c->table().write(r);
    c->unlock(2);
    // Without the lock the child ends at once instead of posing as a holder.
    if (!c->rlock(1)) _exit(3);
    c.release();  // the lock stays with the process
  });
  auto choose = [](ui::BrowseWindow& l) { pick(l, "chet", QStringLiteral("40101810000000000002")); };
  DbfRecord r = f1("kg", "chet", choose);
  // Compared by its beginning, so whatever follows the first sentence of the message does not
  // matter.
  EXPECT_TRUE(std::any_of(talk.shown().begin(), talk.shown().end(),
                          [](const ui::Shown& s) { return s.text.startsWith(u"Запись занята другим пользователем."); }));
  EXPECT_EQ(text(r, "chet"), QStringLiteral("40204810000000000001"));
  holder.reset();  // killed
  r = f1("kg", "chet", choose);
  EXPECT_EQ(text(r, "chet"), QStringLiteral("40101810000000000002"));
  EXPECT_EQ(text(r, "nbank"), QStringLiteral("02"));
  // Writing the pick to record 1 must not bring back the old 01 in record 2.
  EXPECT_EQ(text(after->read(2), "nbank"), QStringLiteral("77"));
}

// ---- kgf2: the statement of balances on 1 January ----

class StatementListTest : public ReportListTest {
 protected:
  void SetUp() override {
    ReportListTest::SetUp();
    statementLayout();
    fill(path(QStringLiteral("bsporg1")),
         {{{"nrs", Value("40101")}, {"nomb", Value("044")}, {"korg", Value("УФК")}, {"org", Value("Управление")}},
          {{"nrs", Value("40702")}, {"nomb", Value("045")}, {"korg", Value("Ромашка")}, {"org", Value("ООО Ромашка")}}});
    // The first two rows have the same code and differ in dkd and kim, so only the additional
    // classification can tell which one a row means.
    fill(path(QStringLiteral("tsp2n")),
         {{{"rasd", Value("18210102010011000110")}, {"dkd", Value("")}, {"kim", Value("")}, {"im", Value("НДФЛ")}},
          {{"rasd", Value("18210102010011000110")}, {"dkd", Value("77")}, {"kim", Value("02")}, {"im", Value("НДФЛ цель")}},
          {{"rasd", Value("00011105013050000120")}, {"im", Value("Аренда")}}});
  }
  // Makes the folder but leaves no table in it, which serves both the test without contracts and a
  // clean start for contracts().
  static void noContracts() {
    const QFileInfo f(dogovorPath());
    QDir().mkpath(f.absolutePath());
    for (const char* ext : {".dbf", ".otx", ".olg"}) QFile::remove(f.absolutePath() + QStringLiteral("/dogovor") + QLatin1String(ext));
  }
  void contracts() {
    noContracts();
    const QString f = dogovorPath();
    auto t = DbfTable::create(f, dogovorFields());
    // Two contracts of one organisation with another's between them: a list by organisation must
    // show 1 and 3 and skip 2.
    const std::tuple<const char*, const char*, QDate> rows[] = {
        {"Ромашка", "1", QDate(2016, 1, 10)}, {"УФК", "2", QDate(2016, 2, 1)}, {"Ромашка", "3", QDate(2016, 3, 5)}};
    for (const auto& [korg, ndog, ddog] : rows) {
      DbfRecord r = t->blank();
      r.set(QStringLiteral("korg"), Value(korg));
      r.set(QStringLiteral("ndog"), Value(ndog));
      r.set(QStringLiteral("ddog"), Value(ddog));
      t->append(r);
    }
  }
};

TEST_F(StatementListTest, OnlyAKindOutsideOneToThreeWithALongAccountIsRefused) {
  struct Case {
    const char* vo;
    const char* ndnk;
    bool refused;
  } cases[] = {{"4", "1 202 11 510", true}, {"", "1202", false}, {"3", "1 202 11 510", false}};
  // Kind 4 with a full account is refused, a blank kind with the short 1202 is let through, and
  // kind 3 passes with a full account. In the kgf1 browses a blank kind is refused.
  for (const Case& c : cases) {
    row({{"vo", Value(c.vo)}, {"ndnk", Value(c.ndnk)}});
    talk.clear();
    const DbfRecord r = f1("kgf2", "ndnk", [](ui::BrowseWindow& l) { pick(l, "im", QStringLiteral("Расчёты")); });
    EXPECT_EQ(said(QStringLiteral("1 -доходы, 2 -расходы, 3 -ИФДБ")) != nullptr, c.refused) << c.vo << c.ndnk;
    EXPECT_EQ(listTitle, c.refused ? QString() : QStringLiteral("Выбор счета."));
    EXPECT_EQ(text(r, "ndnk"), c.refused ? QString::fromLatin1(c.ndnk) : QStringLiteral("1 304 05 000"));
    EXPECT_EQ(ctrly, !c.refused);  // untouched when refused, shown again after a list
    EXPECT_TRUE(printShown);
    // The down arrow is bound by the lookup itself, so a refused F1 leaves it unbound.
    EXPECT_EQ(downBound, !c.refused);
    EXPECT_TRUE(bound);
  }
}

TEST_F(StatementListTest, TheOrganisationsAccountWritesAccountBankAndName) {
  for (const char* field : {"nrs", "nomb", "korg"}) {
    // The row holds the second organisation, so the list has to open on row 1, and picking the
    // first changes account, bank and name whichever of the three fields F1 was pressed on.
    row({{"vo", Value("2")}, {"nrs", Value("40702")}, {"nomb", Value("045")}, {"korg", Value("Ромашка")}});
    const DbfRecord r = f1("kgf2", field, [](ui::BrowseWindow& l) { pick(l, "korg", QStringLiteral("УФК")); });
    EXPECT_EQ(listTitle, QStringLiteral("Выбор расчетного счёта.")) << field;
    EXPECT_EQ(listStart, 1);  // stood on the row's own account
    EXPECT_EQ(headers, QStringList({QStringLiteral("Расчетный счет"), QStringLiteral("№ банка"), QStringLiteral("Краткое наименование"),
                                    QStringLiteral("Полное наименование")}));
    EXPECT_EQ(text(r, "nrs") + u'/' + text(r, "nomb") + u'/' + text(r, "korg"), QStringLiteral("40101/044/УФК"));
    // While open print, sum and "!" are hidden with add and delete; afterwards all are back.
    EXPECT_EQ(hiddenDuring, QStringList({QStringLiteral("bcprintbutton1"), QStringLiteral("bcaltsbutton1"), QStringLiteral("bcrachbutton1"),
                                         QStringLiteral("bcctrlybutton1"), QStringLiteral("bcdelebutton1")}));
    EXPECT_TRUE(printShown);
    EXPECT_EQ(listName, QStringLiteral("obkla"));
    // Lower-cased because only the file's name matters here, not the case it is kept in.
    EXPECT_EQ(listBasa.toLower(), QStringLiteral("bsporg1.dbf"));
    EXPECT_EQ(shell::mgrbrw.get(), QStringLiteral("kgf2"));
    EXPECT_EQ(shell::basa.get(), QStringLiteral("q52.dbf"));
    EXPECT_EQ(shell::rbasa.get(), QStringLiteral("glknd1"));
    EXPECT_EQ(shell::otkrdoku.get(), QStringLiteral("f1"));
  }
}

TEST_F(StatementListTest, RevenueColumnsGrowWithTheYearAndTheCodeWritesItsClassification) {
  const QString rasd = QStringLiteral("Раздел(1,5,7,10,16,19,24 позиции)"), dkd = QStringLiteral("ДопКлДоx"),
                kim = QStringLiteral("Тип средств"), k1 = QStringLiteral("КОСГУ для кода счета"),
                k2 = QStringLiteral("КОСГУ из таблицы соответствия"), im = QStringLiteral("Наименование");
  // 2018 shows neither group of extra columns, 2020 adds the two КОСГУ columns, and 2021 also the
  // kind of funds.
  const std::pair<const char*, QStringList> years[] = {
      {"2018", {rasd, dkd, im}}, {"2020", {rasd, dkd, k1, k2, im}}, {"2021", {rasd, dkd, kim, k1, k2, im}}};
  for (const auto& [year, want] : years) {
    shell::grgod = QString::fromLatin1(year);
    row({{"vo", Value("1")}, {"bk", Value("1 01 02010")}, {"dkd", Value("77")}});
    // Ctrl+W without moving, so what is written comes from the row the list opened on.
    const DbfRecord r = f1("kgf2", "dkd", [](ui::BrowseWindow& l) { l.end(ui::key::CtrlW); });
    EXPECT_EQ(listTitle, QStringLiteral("Выбор раздела доходов.")) << year;
    EXPECT_EQ(headers, want) << year;
    // Row 2 although that record was filled second: the list runs by code, with 000111… first,
    // then 182101… with a blank dkd, then the one with 77.
    EXPECT_EQ(listStart, 2) << year;  // the code containing the row's with its additional classification
    EXPECT_EQ(text(r, "ved"), QStringLiteral("182"));
    EXPECT_EQ(text(r, "bk"), QStringLiteral("1 01 02010 01 1000 110"));
    EXPECT_EQ(text(r, "dkd") + u'/' + text(r, "kim"), QStringLiteral("77/02"));
  }
  // Another additional classification: the first code containing the row's; Esc writes nothing.
  row({{"vo", Value("1")}, {"bk", Value("1 11 05013")}, {"dkd", Value("99")}});
  // No choice is passed, so f1() ends the list with Esc. No record has classification 99, and the
  // start falls back to the code alone: 11105013 is in the first row.
  const DbfRecord r = f1("kgf2", "bk");
  EXPECT_EQ(listStart, 0);
  EXPECT_EQ(text(r, "ved"), QString());
}

TEST_F(StatementListTest, TheContractsAreThoseOfTheRowsOrganisation) {
  noContracts();
  // The trailing space checks that the name still matches the contracts' "Ромашка".
  row({{"vo", Value("2")}, {"korg", Value("Ромашка ")}});
  DbfRecord r = f1("kgf2", "ndog");
  EXPECT_TRUE(std::any_of(talk.shown().begin(), talk.shown().end(), [](const ui::Shown& s) { return s.title == u"Ошибка"; }));
  EXPECT_TRUE(listTitle.isEmpty());  // no contracts file: the error is shown, nothing written
  EXPECT_EQ(text(r, "ndog"), QString());
  // Laid only now, after the same F1 has been tried without a contracts file.
  contracts();
  for (const char* field : {"ndog", "ddog"}) {
    row({{"vo", Value("2")}, {"korg", Value("Ромашка ")}});
    r = f1("kgf2", field, [](ui::BrowseWindow& l) { pick(l, "ndog", QStringLiteral("3")); });
    EXPECT_EQ(listTitle, QStringLiteral("Выбор договора.")) << field;
    EXPECT_EQ(listRows, 2);
    EXPECT_EQ(headers, QStringList({QStringLiteral("Наименование"), QStringLiteral("№ дог."), QStringLiteral("Дата дог.")}));
    // One pick fills name, number and date together, whether F1 was pressed on the number or on
    // the date.
    EXPECT_EQ(text(r, "korg") + u'/' + text(r, "ndog"), QStringLiteral("Ромашка/3"));
    EXPECT_EQ(r.get(QStringLiteral("ddog")).date(), QDate(2016, 3, 5));
  }
}

// After the lookup the down arrow adds rows to the statement, each carrying the owner's fields.
TEST_F(StatementListTest, AfterAPickTheDownArrowAddsRows) {
  row({{"vo", Value("3")}, {"ndnk", Value("1 202 11 510")}});
  int rows = 0;
  const DbfRecord r = f1("kgf2", "bk", [](ui::BrowseWindow& l) { pick(l, "im", QStringLiteral("Уменьшение")); },
                         [&rows](ui::BrowseWindow& w, shell::bcbrwtoolbar&) {
                           // Pressed inside then, while the browse is still open. The cursor is on
                           // the only row, so two presses make three rows.
                           w.keys().trigger(QKeySequence(Qt::Key_Down));
                           w.keys().trigger(QKeySequence(Qt::Key_Down));
                           rows = w.model().rowCount();
                         });
  EXPECT_EQ(text(r, "bk"), QStringLiteral("01 05 02 01 05 0000 610"));
  EXPECT_EQ(rows, 3);
  // Counted again in the reopened file: the added rows must have reached the disk and not just the
  // window.
  ASSERT_EQ(after->recordCount(), 3u);
  for (uint32_t i = 2; i <= 3; ++i) {
    EXPECT_EQ(text(after->read(i), "vo") + u'/' + text(after->read(i), "ndnk"), QStringLiteral("3/1 202 11 510"));
    // bk is not among the carried fields, so the code just picked must not spread to the new rows.
    EXPECT_EQ(text(after->read(i), "bk"), QString());
  }
}

}  // namespace
