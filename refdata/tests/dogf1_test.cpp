// The F1 pick-lists of contract rows: the kinds refused, each field's list and what it writes,
// the change stamp, the credits form's sections for the forms of obligations, the tool bar
// afterwards in the contracts classifier and in the residents, and the binding in "klass_d".
#include "refdata/dogf1.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include "refdata/klasedit.h"
#include "refdata/klassif.h"
#include "refdata/mprdog.h"
#include "refdata/picklist.h"
#include "refdata/tests/cycle_fixture.h"
#include "shell/browsekit.h"
#include "shell/commands.h"

using namespace orve;
using namespace orve::refdata;
using fixtures::Row;

namespace {

// Holds one contracts row and a small copy of the classifiers its F1 lists read. A test lays the
// row with row(), presses F1 through f1(), and gets back record 1 as it then stands in the file.
// What the list looked like while it was open is kept in the list* members, because the lookup has
// put the shell's values back by the time f1() returns.
class ContractListTest : public fixtures::CycleTest {
 protected:
  void SetUp() override {
    // The base set-up has to come first: the paths and the `main` window used from here on belong
    // to the inherited fixture.
    CycleTest::SetUp();
    registerContracts();
    fill(path(QStringLiteral("bsporg1")), {{{"nrs", Value("40101")}, {"nomb", Value("044")}, {"korg", Value("УФК")}},
                                           {{"nrs", Value("40702")}, {"nomb", Value("045")}, {"korg", Value("Ромашка")}}});
    fill(path(QStringLiteral("tsp15")), {{{"ist", Value("00001050201050000510")}, {"im", Value("Увеличение")}},
                                         {{"ist", Value("00001050201050000610")}, {"im", Value("Уменьшение")}}});
    fill(path(QStringLiteral("pbch")), {{{"bch", Value("120211510")}, {"rasdel", Value("1")}, {"im", Value("Поступление")}},
                                        {{"bch", Value("130405000")}, {"rasdel", Value("1")}, {"im", Value("Расчёты")}}});
    // This table and the ones after it are created here with their own columns, through table(),
    // because the lists read columns by name: `kod` is what ends up in the row for a legal form,
    // while `kr_naim` is what the tests search by.
    table(db(QStringLiteral("klval.dbf")), {DbfField::C("valuta", 3), DbfField::C("naim", 40)},
          {{{"valuta", Value("RUB")}, {"naim", Value("Рубль")}}, {{"valuta", Value("USD")}, {"naim", Value("Доллар США")}}});
    table(db(QStringLiteral("ispol/kokopf.dbf")), {DbfField::C("kod", 5), DbfField::C("naim", 100), DbfField::C("kr_naim", 40)},
          {{{"kod", Value("75404")}, {"naim", Value("Муниципальные казённые учреждения")}, {"kr_naim", Value("МКУ")}},
           {{"kod", Value("12300")}, {"naim", Value("Общества с ограниченной ответственностью")}, {"kr_naim", Value("ООО")}}});
    table(db(QStringLiteral("kformo.dbf")), {DbfField::C("naim", 100)}, {{{"naim", Value("Кредит")}}, {{"naim", Value("Гарантия")}}});
    table(db(QStringLiteral("kformo1.dbf")), {DbfField::C("nom", 3), DbfField::C("naim", 100)}, {{{"nom", Value("1")}, {"naim", Value("Заём")}}});
    // The path is kept in a member so that a test can delete the file and see what F1 does without
    // it. A choice here joins four columns with spaces: rasd 0104, cst 9990000190, cstv 244 and st
    // 226 become "0104 9990000190 244 226".
    grid = paths::resolve(shell::dfoxus.get() + QStringLiteral("filsetka.dbf"));
    table(grid, {DbfField::C("rasd", 4), DbfField::C("cst", 10), DbfField::C("cstv", 3), DbfField::C("st", 3), DbfField::C("im", 60)},
          {{{"rasd", Value("0104")}, {"cst", Value("9990000190")}, {"cstv", Value("244")}, {"st", Value("226")}, {"im", Value("Услуги")}},
           {{"rasd", Value("0113")}, {"cst", Value("9990000590")}, {"cstv", Value("853")}, {"st", Value("291")}, {"im", Value("Налоги")}}});
    // The contracts classifier as the debt book extends it.
    std::vector<DbfField> f = dogovorFields();
    // F1 is pressed on several of these columns, so the table must have them before a browse can
    // stand on them. `okopf` and `okopf2` are five characters wide, like `kod` in kokopf, so a
    // chosen code fits whole.
    for (DbfField x : {DbfField::C("dvst", 100), DbfField::C("valuta", 3), DbfField::C("formo", 100), DbfField::N("id_1", 5),
                       DbfField::C("yulov", 1), DbfField::C("yulov2", 1), DbfField::C("okopf", 5), DbfField::C("okopf2", 5)})
      f.push_back(x);
    contracts = dogovorPath();
    // Created without rows; row() or the test itself supplies the one record.
    table(contracts, f, {});
    // These three are globals that one of the tests assigns. Clearing them here keeps its section
    // from deciding which list opens in a test that runs later in the same process.
    rasdsv = QString();
    purasd = QString();
    rasdss = QString();
  }
  QString db(const QString& name) { return paths::resolve(shell::puth.get() + name); }
  // Creates the table anew with the given rows, making its folder when needed. A field that a row
  // does not name keeps its blank value.
  static void table(const QString& file, const std::vector<DbfField>& fields, const std::vector<Row>& rows) {
    const QFileInfo i(file);
    QDir().mkpath(i.absolutePath());
    // The neighbours with the same base name go together with the .dbf, so that nothing belonging
    // to an earlier table is left beside the new one.
    for (const char* ext : {".dbf", ".otx", ".olg"}) QFile::remove(i.absolutePath() + u'/' + i.completeBaseName() + QLatin1String(ext));
    auto t = DbfTable::create(file, fields);
    for (const auto& r : rows) {
      DbfRecord rec = t->blank();
      for (const auto& [n, v] : r) rec.set(QString::fromLatin1(n), v);
      t->append(rec);
    }
  }
  // Replaces the contents of the contracts table with a single record, which is therefore number
  // 1, the one f1() reads back. `klient` starts as "old", so a stamped row can be told from an
  // untouched one by that field alone.
  void row(const Row& r) {
    // The table kept from the previous f1() is still open on the same file and would stand in the
    // way of the exclusive open below.
    after.reset();
    auto t = DbfTable::open(contracts, OpenMode::Exclusive);
    t->zap();
    DbfRecord rec = t->blank();
    rec.set(QStringLiteral("korg"), Value("Ромашка"));
    rec.set(QStringLiteral("klient"), Value("old"));
    // The caller's values are set after the defaults, so a case may override `korg` or `klient`.
    for (const auto& [f, v] : r) rec.set(QString::fromLatin1(f), v);
    t->append(rec);
  }
  // F1 on `field` of the row in a browse named `name`; the list (if any) driven by `choose`.
  DbfRecord f1(const char* name, const char* field, std::function<void(ui::BrowseWindow&)> choose = {},
               std::function<void(ui::BrowseWindow&, shell::bcbrwtoolbar&)> then = {}) {
    // Emptied before the key is pressed: a title still empty afterwards means that no list was
    // opened.
    listTitle.clear();
    listRows = listStart = -1;
    headers.clear();
    // Runs while the list is open, nested inside the key press below. The shell's globals have to
    // be copied here, since the lookup restores the owner's values when the list closes.
    edit::nestedOpened() = [this, choose](ui::BrowseWindow& list) {
      listTitle = list.title();
      listName = shell::mgrbrw.get();
      listOtkr = shell::otkrdoku.get();
      listBasa = shell::basa.get().toLower();
      listRows = list.model().rowCount();
      // Read before `choose` moves the cursor, so this is the row the lookup itself chose to stand
      // on.
      listStart = list.currentRow();
      for (const auto& c : list.spec().columns) headers << c.header;
      if (choose) choose(list);
      // A list that `choose` did not end is left with Esc, so calling f1() without `choose` means
      // opening the list and giving it up.
      if (!list.ended()) list.end(ui::key::Esc);
    };
    {
      // The window works on this cursor's table. The inner block destroys the window before the
      // area is closed below.
      engine::Cursor& c = shell::WorkAreas::session().open(QStringLiteral("dogovor"), contracts, OpenMode::Shared);
      ui::BrowseSpec spec;
      spec.name = QString::fromLatin1(name);
      spec.carry = {QStringLiteral("korg")};
      ui::BrowseWindow w(c.table(), spec);
      // The bar gets the main window as its parent and is not deleted here, so it outlives the
      // block.
      auto* bar = new shell::bcbrwtoolbar(main.get());
      shell::armBrowse(w, bar, &c);
      // The owner's state is planted with recognisable values, such as "f1" and 7, so that the
      // tests can see whether the lookup gives them back.
      shell::mgrbrw = QString::fromLatin1(name);
      shell::basa = QStringLiteral("dogovor.dbf");
      shell::otkrdoku = QStringLiteral("f1");
      shell::rzap = 7;
      w.keys().bind(QKeySequence(Qt::Key_F1), dogf1);
      w.keys().bind(QKeySequence(Qt::Key_Down), [] {});  // the edit cycle keeps the arrows to the row
      w.keys().bind(QKeySequence(Qt::Key_Up), [] {});
      w.setCurrent(0, w.model().columnOfField(QString::fromLatin1(field)));
      // Taken just before the key, as the reference for a lookup that must leave the bar alone.
      shownBefore = bar->visibleMembers();
      // The whole lookup happens inside this call, the list being opened, driven and ended by the
      // hook above. The lines that follow already see its result.
      w.keys().trigger(QKeySequence(Qt::Key_F1));
      carried = w.model().carry();
      // `then` gets the window and the bar while both still exist, for checks on what the owner
      // was left with.
      if (then) then(w, *bar);
    }
    // The area is closed and the file opened afresh, so the record returned shows what was really
    // written and not what the browse holds in memory.
    shell::WorkAreas::session().close(QStringLiteral("dogovor"));
    after = DbfTable::open(contracts, OpenMode::Shared);
    return after->read(1);
  }
  static void pick(ui::BrowseWindow& list, const char* field, const QString& value) {
    const int r = rowOf(list, field, value);
    // A failed ASSERT leaves just this function, not the test. The list is then still open, and
    // the hook in f1() ends it with Esc.
    ASSERT_GE(r, 0) << value.toStdString();
    list.setCurrent(r, 0);
    list.end(ui::key::CtrlW);
  }
  // Character fields come back padded to their width, so values are trimmed before they are
  // compared.
  static QString text(const DbfRecord& r, const char* f) { return r.get(QString::fromLatin1(f)).text().trimmed(); }

  std::unique_ptr<DbfTable> after;  // the table the rows returned belong to
  QString contracts, grid, listTitle, listName, listOtkr, listBasa;
  QStringList headers, carried, shownBefore;
  int listRows = -1, listStart = -1;
};

TEST_F(ContractListTest, KindsOtherThanExpenseAndSourceAreRefused) {
  // The blank kind is tried beside "1", so a row whose kind has not been filled in yet is refused
  // like a wrong one.
  for (const char* vo : {"1", ""}) {
    row({{"vo", Value(vo)}});
    talk.clear();
    QStringList shown;
    // The bar is read inside `then`, while the window is still alive, and compared below with the
    // snapshot taken before the key.
    const DbfRecord r = f1("klass_d", "korg", {}, [&](ui::BrowseWindow&, shell::bcbrwtoolbar& bar) { shown = bar.visibleMembers(); });
    EXPECT_TRUE(said(QStringLiteral("2 -расходы, 3 -ИФДБ"))) << vo;
    EXPECT_TRUE(listTitle.isEmpty());
    EXPECT_EQ(text(r, "klient"), QStringLiteral("old"));  // not even the stamp
    EXPECT_EQ(shell::rzap.get(), 7);
    EXPECT_EQ(shell::otkrdoku.get(), QStringLiteral("f1"));
    EXPECT_EQ(shown, shownBefore);  // the tool bar untouched
  }
}

// Every list of the contracts classifier: its title, where it stands, what Ctrl+W writes, and the
// stamp the row gets.
TEST_F(ContractListTest, EachFieldOpensItsClassifierAndWritesTheChosenValue) {
  // `start` counts from zero and follows from `value`: "Ромашка" is the second row of bsporg1, so
  // the list opens on 1, while "RUB" is the first currency and gives 0. The legal forms start from
  // an empty value and open on 0.
  struct Case {
    const char* field;
    const char* vo;
    const char* value;  // the row's value before
    const char* title;
    const char* pickField;
    const char* pickValue;
    int start;           // the row the list stood on
    const char* basa;    // `basa` while open ("" : unchanged)
    const char* written;
  } cases[] = {
      {"korg", "2", "Ромашка", "Выбор организации.", "korg", "УФК", 1, "bsporg1.dbf", "УФК"},
      {"bkn", "2", "0113 9990000590 853 291", "Выбор бюджетных кодов.", "im", "Услуги", 1, "dogovor.dbf", "0104 9990000190 244 226"},
      {"bkn", "3", "00001050201050000610", "Выбор ИФДБ.", "im", "Увеличение", 1, "tsp15.dbf", "00001050201050000510"},
      {"ndnk", "3", "120211510", "Выбор счета.", "im", "Расчёты", 0, "pbch.dbf", "130405000"},
      {"valuta", "2", "RUB", "Выбор вида валюты", "valuta", "USD", 0, "dogovor.dbf", "USD"},
      {"okopf", "2", "", "Выбор кода ОКОПФ", "kr_naim", "ООО", 0, "kokopf.dbf", "12300"},
      {"okopf2", "2", "", "Выбор кода ОКОПФ", "kr_naim", "МКУ", 0, "kokopf.dbf", "75404"},
  };
  for (const Case& c : cases) {
    // `vo` matters as much as the field: `bkn` opens the budget codes for kind 2 and the ИФДБ list
    // for kind 3.
    row({{"vo", Value(c.vo)}, {c.field, Value(c.value)}});
    const DbfRecord r = f1("klass_d", c.field, [&c](ui::BrowseWindow& l) { pick(l, c.pickField, QString::fromUtf8(c.pickValue)); });
    EXPECT_EQ(listTitle, QString::fromUtf8(c.title)) << c.field;
    EXPECT_EQ(listStart, c.start) << c.field;
    EXPECT_EQ(listName, QStringLiteral("obkla"));
    EXPECT_EQ(listOtkr, QStringLiteral("ctrl+w"));
    EXPECT_EQ(listBasa, QString::fromLatin1(c.basa)) << c.field;
    EXPECT_EQ(text(r, c.field), QString::fromUtf8(c.written)) << c.field;
    // The last 11 characters are the part shaped dd/dd/dd:dd (2+1+2+1+2+1+2). They are cut from
    // both sides, since the row's stamp and the one made here are taken at different moments; the
    // next check looks at the shape of that tail alone.
    EXPECT_EQ(text(r, "klient").left(text(r, "klient").size() - 11), klientStamp().left(klientStamp().size() - 11)) << c.field;
    EXPECT_TRUE(QRegularExpression(QStringLiteral("\\d\\d/\\d\\d/\\d\\d:\\d\\d$")).match(text(r, "klient")).hasMatch());
    EXPECT_EQ(shell::mgrbrw.get(), QStringLiteral("klass_d"));
    EXPECT_EQ(shell::basa.get(), QStringLiteral("dogovor.dbf"));
    EXPECT_EQ(shell::rzap.get(), 7);
    // The list was ended with Ctrl+W, yet the last key the owner finds is this one, so code after
    // the lookup must not expect the list's own key.
    EXPECT_EQ(ui::lastKey(), kAlt1);
    // The owner's list of carried fields comes through the lookup unchanged.
    EXPECT_EQ(carried, QStringList{QStringLiteral("korg")});
  }
  // The currencies, the legal forms and the forms stay open; the others were closed again.
  EXPECT_TRUE(shell::WorkAreas::session().isOpen(QStringLiteral("klval")));
  EXPECT_TRUE(shell::WorkAreas::session().isOpen(QStringLiteral("kokopf")));
  EXPECT_FALSE(shell::WorkAreas::session().isOpen(QStringLiteral("filsetka")));
}

// Esc still stamps the row; a missing grid copy or legal-form classifier opens nothing; the
// hint of the kind of party.
TEST_F(ContractListTest, EscAndTheMissingClassifiersStampTheRowAndWriteNothing) {
  row({{"vo", Value("3")}, {"ndnk", Value("120211510")}});
  // No `choose` is passed, so the hook ends the list with Esc.
  DbfRecord r = f1("klass_d", "ndnk");
  EXPECT_EQ(listTitle, QStringLiteral("Выбор счета."));
  EXPECT_EQ(text(r, "ndnk"), QStringLiteral("120211510"));
  EXPECT_NE(text(r, "klient"), QStringLiteral("old"));
  // SetUp lays both files again, so removing them affects this test alone.
  QFile::remove(grid);
  QFile::remove(db(QStringLiteral("ispol/kokopf.dbf")));
  // `bkn` and `okopf` have just lost their tables, while `yulov` and `yulov2` answer with a hint
  // and no list. All four leave the title empty and still stamp the row.
  for (const char* field : {"bkn", "okopf", "yulov", "yulov2"}) {
    row({{"vo", Value("2")}, {"bkn", Value("0104")}});
    talk.clear();
    r = f1("klass_d", field);
    EXPECT_TRUE(listTitle.isEmpty()) << field;
    EXPECT_EQ(text(r, "bkn"), QStringLiteral("0104"));
    EXPECT_NE(text(r, "klient"), QStringLiteral("old")) << field;
  }
  // The messages are cleared at the start of every turn, so this one was given by the last turn,
  // `yulov2`.
  EXPECT_TRUE(said(QStringLiteral("1 - юридическое лицо, 0 - орган власти")));
  row({{"vo", Value("2")}});
  // Cleared again, so the message about the missing classifier can come from this press alone.
  talk.clear();
  f1("klass_d", "okopf2");
  EXPECT_TRUE(said(QStringLiteral("Нет классификатора кодов ОКОПФ")));
}

// In the residents F1 on the organisation opens nothing and nothing is stamped; the tool bars
// the two owners are left with.
TEST_F(ContractListTest, TheResidentsAreNotStampedAndEachOwnerGetsItsToolBarBack) {
  // Laid once for the three lookups below. Each starts from what the previous one left, so
  // `klient` is still "old" when the residents have been tried twice.
  row({{"vo", Value("2")}});
  // The table and the row are the same as for the contracts classifier; the browse name is what
  // makes this owner the residents.
  DbfRecord r = f1("resident", "korg");
  EXPECT_TRUE(listTitle.isEmpty());
  EXPECT_EQ(text(r, "klient"), QStringLiteral("old"));
  QStringList shownAfter, enabledAfter;
  int column = -1, row = -1;
  // Shared by both owners, hence the clearing at the top: without it the second owner's buttons
  // would be added to the first's.
  auto look = [&](ui::BrowseWindow& w, shell::bcbrwtoolbar& bar) {
    shownAfter.clear();
    enabledAfter.clear();
    // Buttons are collected in the order probed here, and the expected lists below must follow
    // that order.
    for (const char* n : {"bcctrlybutton1", "bcappebutton1", "bcdelebutton1", "bcvosvratbutton1", "bceditbutton1", "bcctrlwbutton1",
                          "bcprintbutton1", "bcfilterbutton1", "bcaltsbutton1"})
      if (bar.isShown(QString::fromLatin1(n))) shownAfter << QString::fromLatin1(n);
    for (const char* n : {"bcfilterbutton1", "bcsortubutton1"})
      if (bar.isEnabled(QString::fromLatin1(n))) enabledAfter << QString::fromLatin1(n);
    w.keys().trigger(QKeySequence(Qt::Key_Down));  // End: the last column of the same row
    // Stored as the distance from the last column, so 0 means the cursor is on it, however many
    // columns the table has.
    column = w.currentColumn() - (w.model().columnCount() - 1);
    row = w.currentRow();
  };
  r = f1("resident", "valuta", [](ui::BrowseWindow& l) { pick(l, "valuta", QStringLiteral("USD")); }, look);
  EXPECT_EQ(text(r, "valuta"), QStringLiteral("USD"));
  EXPECT_EQ(text(r, "klient"), QStringLiteral("old"));
  EXPECT_EQ(shownAfter, QStringList({QStringLiteral("bcctrlwbutton1"), QStringLiteral("bcprintbutton1")}));
  r = f1("klass_d", "valuta", [](ui::BrowseWindow& l) { pick(l, "valuta", QStringLiteral("RUB")); }, look);
  EXPECT_EQ(text(r, "valuta"), QStringLiteral("RUB"));
  EXPECT_EQ(shownAfter, QStringList({QStringLiteral("bcctrlybutton1"), QStringLiteral("bcdelebutton1"), QStringLiteral("bcvosvratbutton1"),
                                     QStringLiteral("bceditbutton1"), QStringLiteral("bcctrlwbutton1"), QStringLiteral("bcprintbutton1")}));
  // Filled anew by each run of `look`, so this speaks of the contracts classifier, which ran last.
  EXPECT_TRUE(enabledAfter.isEmpty());
  EXPECT_EQ(column, 0);  // the owner kept the arrows to the row: down is End
  EXPECT_EQ(row, 0);
}

// The forms of obligations follow the section the credits form has chosen; the list of other
// obligations is editable and what is added there stays in its file.
TEST_F(ContractListTest, TheFormsOfObligationsFollowTheChosenSection) {
  // An empty `title` means that the chosen section opens no list. The expected `formo` is derived
  // from it: "Гарантия" when there is a list to pick from, blank otherwise.
  struct Case {
    const char* rasdsv;
    const char* purasd;
    const char* rasdss;
    const char* title;
  } cases[] = {{"4", "", "", "Классификатор форм бюджетных долговых обязательств"},
               {"2", "", "1", "Классификатор форм бюджетных долговых обязательств"},
               {"1", "1", "", ""}};
  for (const Case& c : cases) {
    rasdsv = QString::fromLatin1(c.rasdsv);
    purasd = QString::fromLatin1(c.purasd);
    rasdss = QString::fromLatin1(c.rasdss);
    row({{"vo", Value("2")}});
    const DbfRecord r = f1("klass_d", "formo", [](ui::BrowseWindow& l) { pick(l, "naim", QStringLiteral("Гарантия")); });
    EXPECT_EQ(listTitle, QString::fromUtf8(c.title)) << c.rasdsv << c.rasdss;
    EXPECT_EQ(text(r, "formo"), *c.title ? QStringLiteral("Гарантия") : QString());
  }
  // Section "1" depends on `purasd`: with "1" in the table above nothing opened, with "2" the list
  // of other obligations does.
  rasdsv = QStringLiteral("1");
  purasd = QStringLiteral("2");
  rasdss = QString();
  row({{"vo", Value("3")}});
  // Adds a row to the list and chooses it at once. The value written to the contract is the new
  // row's `naim`, "Вексель", and not its number "2".
  const DbfRecord r = f1("klass_d", "formo", [](ui::BrowseWindow& l) {
    EXPECT_FALSE(l.model().readOnly());
    l.appendRow();
    const int at = l.currentRow();
    EXPECT_EQ(type(l, at, "nom", QStringLiteral("2")), QString());
    EXPECT_EQ(type(l, at, "naim", QStringLiteral("Вексель")), QString());
    l.end(ui::key::CtrlW);
  });
  EXPECT_EQ(listTitle, QStringLiteral("Классификатор форм иных долговых обязательств"));
  EXPECT_EQ(headers, QStringList({QStringLiteral("№"), QStringLiteral("Наименование")}));
  EXPECT_EQ(text(r, "formo"), QStringLiteral("Вексель"));
  // The forms' table stays open after a choice, so the areas are closed before its file is read
  // back.
  shell::WorkAreas::session().closeAll();
  EXPECT_EQ(column(db(QStringLiteral("kformo1.dbf")), "naim"), QStringList({QStringLiteral("Заём"), QStringLiteral("Вексель")}));
}

// The contracts classifier binds the lookup to F1 and the right mouse while it is writable.
TEST_F(ContractListTest, TheContractsClassifierBindsTheLookupWhileWritable) {
  {
    // The row is laid by hand and not with row(), so `klient` starts blank and any text found
    // there at the end is the stamp. The block closes the exclusive table before the classifier
    // needs it.
    auto t = DbfTable::open(contracts, OpenMode::Exclusive);
    DbfRecord rec = t->blank();
    rec.set(QStringLiteral("vo"), Value("2"));
    rec.set(QStringLiteral("korg"), Value("Ромашка"));
    rec.set(QStringLiteral("ndog"), Value("5"));
    t->append(rec);
  }
  // Every flag starts at the opposite of what is expected below, so the test fails if the hook
  // never runs.
  bool boundOpen = false, boundReadOnly = true, boundAgain = false;
  QString afterF1;
  bool downBound = true;
  // Called with the classifier's window while mprdog() is still running; all the key presses of
  // this test happen in here.
  mprdogOpened() = [&](ui::BrowseWindow& w) {
    const QKeySequence f1(Qt::Key_F1);
    boundOpen = w.keys().isBound(f1);
    w.setCurrent(0, w.model().columnOfField(QStringLiteral("korg")));
    edit::nestedOpened() = [](ui::BrowseWindow& l) { pick(l, "korg", QStringLiteral("УФК")); };
    w.keys().trigger(f1);
    // Read at once, because the right click further down puts "Ромашка" back and the final table
    // no longer shows that F1 wrote anything.
    afterF1 = cell(w, 0, "korg");
    downBound = w.keys().isBound(QKeySequence(Qt::Key_Down));
    // The same command switches both ways: the first run leaves the browse without the F1 binding,
    // the second brings it back.
    shell::Commands::instance().run(QStringLiteral("bceditbutton"));
    boundReadOnly = w.keys().isBound(f1);
    shell::Commands::instance().run(QStringLiteral("bceditbutton"));
    boundAgain = w.keys().isBound(f1);
    // The lookup goes by the current column, so the cursor is put on `korg` again after the two
    // switches.
    w.setCurrent(0, w.model().columnOfField(QStringLiteral("korg")));
    edit::nestedOpened() = [](ui::BrowseWindow& l) { pick(l, "korg", QStringLiteral("Ромашка")); };
    // Without a handler nothing is picked, `korg` stays "УФК" and the check of the names below
    // fails.
    if (w.spec().onRightClick) w.spec().onRightClick(w, 0);
    if (!w.ended()) w.end(ui::key::Esc);
  };
  mprdog();
  // The hook refers to locals of this test by reference, so it must not remain set once they are
  // gone.
  mprdogOpened() = {};
  EXPECT_TRUE(boundOpen);
  EXPECT_FALSE(boundReadOnly);
  EXPECT_TRUE(boundAgain);
  // F1 chose "УФК", the right mouse "Ромашка" again: both written, the row stamped.
  EXPECT_EQ(afterF1, QStringLiteral("УФК"));
  EXPECT_FALSE(downBound);  // the classifier's arrows still move between rows
  const QStringList names = column(contracts, "korg");
  EXPECT_EQ(names, QStringList{QStringLiteral("Ромашка")});
  // value(0) gives an empty string when the table has no rows, so that case fails the check and
  // does not read past the end.
  EXPECT_FALSE(column(contracts, "klient").value(0).isEmpty());
}

}  // namespace
