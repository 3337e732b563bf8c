// The F1 pick-lists of the report browses: the row kinds refused, what each field's list shows
// and writes in each browse, and what the lists leave behind.
#include "refdata/kgf1.h"

#include "refdata/picklist.h"
#include "refdata/tests/cycle_fixture.h"
#include "shell/browsekit.h"
#include "shell/commands.h"

using namespace orve;
using namespace orve::refdata;
using fixtures::Row;

namespace {

class ReportListTest : public fixtures::CycleTest {
 protected:
  void SetUp() override {
    CycleTest::SetUp();
    registerLedgerLists();
    fill(path(QStringLiteral("bchet")), {{{"nomb", Value("01")}, {"chet", Value("40204810000000000001")}, {"im", Value("Основной")}},
                                         {{"nomb", Value("02")}, {"chet", Value("40101810000000000002")}, {"im", Value("Доходный")}}});
    fill(path(QStringLiteral("tsp2n")), {{{"rasd", Value("18210102010011000110")}, {"kosgu", Value("110")}, {"im", Value("НДФЛ")}},
                                         {{"rasd", Value("00011105013050000120")}, {"kosgu", Value("120")}, {"im", Value("Аренда")}}});
    fill(path(QStringLiteral("tsp15")), {{{"ist", Value("00001050201050000510")}, {"im", Value("Увеличение")}},
                                         {{"ist", Value("00001050201050000610")}, {"im", Value("Уменьшение")}}});
    fill(path(QStringLiteral("pbch")), {{{"bch", Value("120211510")}, {"rasdel", Value("1")}, {"im", Value("Поступление")}},
                                        {{"bch", Value("220211510")}, {"rasdel", Value("2")}, {"im", Value("Поступление 2")}},
                                        {{"bch", Value("130405000")}, {"rasdel", Value("1")}, {"im", Value("Расчёты")}}});
    shell::f_ndnk = QStringLiteral("9 999 9N 99N A");
    work = dir + QStringLiteral("/station/q16.dbf");
    DbfTable::create(work, {DbfField::C("vo", 1), DbfField::C("ved", 3), DbfField::C("bk", 30), DbfField::C("ndnk", 20),
                            DbfField::C("chet", 20), DbfField::C("nbank", 5)});
  }
  void row(const Row& r) {
    after.reset();
    auto t = DbfTable::open(work, OpenMode::Exclusive);
    t->zap();
    DbfRecord rec = t->blank();
    for (const auto& [f, v] : r) rec.set(QString::fromLatin1(f), v);
    t->append(rec);
  }
  // F1 on `field` of the row in a browse named `name`; the list (if any) driven by `choose`.
  DbfRecord f1(const char* name, const char* field, std::function<void(ui::BrowseWindow&)> choose = {}) {
    listTitle.clear();
    listName.clear();
    listRows = -1;
    edit::nestedOpened() = [this, choose](ui::BrowseWindow& list) {
      listTitle = list.title();
      listName = shell::mgrbrw.get();
      listOtkr = shell::otkrdoku.get();
      listRows = list.model().rowCount();
      for (const auto& c : list.spec().columns) headers << c.header;
      if (choose) choose(list);
      if (!list.ended()) list.end(ui::key::Esc);
    };
    headers.clear();
    {
      auto t = DbfTable::open(work, OpenMode::Shared);
      ui::BrowseSpec spec;
      spec.name = QString::fromLatin1(name);
      ui::BrowseWindow w(*t, spec);
      auto* bar = new shell::bcbrwtoolbar(main.get());
      bar->hide(QStringLiteral("bcctrlybutton1"));
      shell::armBrowse(w, bar);
      shell::mgrbrw = QString::fromLatin1(name);
      shell::basa = QStringLiteral("q16.dbf");
      shell::otkrdoku = QStringLiteral("f1");
      w.keys().bind(QKeySequence(Qt::Key_F1), [] { shell::Commands::instance().run(QStringLiteral("kgf1")); });
      w.setCurrent(0, w.model().columnOfField(QString::fromLatin1(field)));
      w.keys().trigger(QKeySequence(Qt::Key_F1));
      bound = w.keys().isBound(QKeySequence(Qt::Key_F1));
      ctrly = bar->isShown(QStringLiteral("bcctrlybutton1"));

    }
    after = DbfTable::open(work, OpenMode::Shared);
    return after->read(1);
  }
  static void pick(ui::BrowseWindow& list, const char* field, const QString& value, int key = ui::key::CtrlW) {
    const int r = rowOf(list, field, value);
    ASSERT_GE(r, 0) << value.toStdString();
    list.setCurrent(r, 0);
    list.end(key);
  }
  static QString text(const DbfRecord& r, const char* f) { return r.get(QString::fromLatin1(f)).text().trimmed(); }

  std::unique_ptr<DbfTable> after;  // the table the rows returned belong to
  QString work, listTitle, listName, listOtkr;
  QStringList headers;
  int listRows = -1;
  bool bound = false, ctrly = false;
};

const char* const kOwners[] = {"kgp", "kg", "kgk", "namn"};

TEST_F(ReportListTest, ARowOfAnotherKindIsRefusedAndNothingChanges) {
  for (const char* vo : {"", "5", "9"}) {
    row({{"vo", Value(QString::fromLatin1(vo))}, {"chet", Value("40204810000000000001")}});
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
    DbfRecord r = f1(owner, "bk", [](ui::BrowseWindow& l) { pick(l, "rasd", QStringLiteral("18210102010011000110")); });
    EXPECT_EQ(listTitle, QStringLiteral("Выбор раздела доходов.")) << owner;
    EXPECT_EQ(listRows, 2);  // the whole classifier before 2019
    EXPECT_EQ(headers, QStringList({QStringLiteral("Раздел(1,5,7,10,16,19,24 позиции)"), QStringLiteral("Наименование")}));
    EXPECT_EQ(text(r, "ved"), QStringLiteral("182"));
    EXPECT_EQ(text(r, "bk"), QStringLiteral("1 01 02010 01 1000 110"));
    // From 2019 a filled code narrows the list; Esc writes nothing.
    shell::grgod = QStringLiteral("2019");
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
    row({{"vo", Value("3")}, {"bk", Value("01 05 02 01 05 0000 610")}});
    int start = -1;
    DbfRecord r = f1(owner, "bk", [&start](ui::BrowseWindow& l) {
      start = l.currentRow();
      pick(l, "im", QStringLiteral("Увеличение"));
    });
    EXPECT_EQ(listTitle, kgp ? QString() : QStringLiteral("Выбор ИФДБ.")) << owner;
    EXPECT_EQ(text(r, "bk"), kgp ? QStringLiteral("01 05 02 01 05 0000 610") : QStringLiteral("01 05 02 01 05 0000 510"));
    if (!kgp) {
      EXPECT_EQ(start, 1);  // stood on the row's own source
    }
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
      if (const int i = rowOf(l, "im", QStringLiteral("Расчёты")); i >= 0) l.setCurrent(i, 0);
      l.end(ui::key::CtrlW);
    });
    if (kgp) {
      EXPECT_EQ(listRows, 2);  // the two kinds of 202 11 510, not 130405000
      EXPECT_EQ(headers.value(0), QStringLiteral("Раздел"));
      EXPECT_EQ(text(r, "ndnk"), QStringLiteral("1 202 11 510"));
    } else {
      EXPECT_EQ(listTitle, QStringLiteral("Выбор счета.")) << owner;
      EXPECT_EQ(listRows, 3);
      EXPECT_EQ(text(r, "ndnk"), QStringLiteral("1 304 05 000"));
    }
  }
}

// The browse's own table open in a work area of the session: the list opens beside it, and the
// work area keeps its order.
TEST_F(ReportListTest, AListTableTheSessionHasOpenIsOpenedBesideIt) {
  engine::Cursor& open = shell::WorkAreas::session().open(QStringLiteral("pbch"), path(QStringLiteral("pbch")), OpenMode::Shared);
  open.setOrder(QString());
  row({{"vo", Value("4")}, {"ndnk", Value("1 202 11 510")}});
  const DbfRecord r = f1("kg", "ndnk", [](ui::BrowseWindow& l) { pick(l, "im", QStringLiteral("Расчёты")); });
  EXPECT_EQ(text(r, "ndnk"), QStringLiteral("1 304 05 000"));
  EXPECT_EQ(open.order(), QString());
  EXPECT_EQ(shell::WorkAreas::session().find(QStringLiteral("pbch")), &open);
}

}  // namespace
