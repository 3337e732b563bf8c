// The organisation pick-lists: the sets file made once with its five sets, where the list of sets
// stands, the edited sets and their 0/1 rule, the tax numbers and the consolidated accounts.
#include "refdata/vidot.h"

#include <QFile>
#include <QFileInfo>

#include "refdata/picklist.h"
#include "refdata/tests/cycle_fixture.h"
#include "shell/browsekit.h"

using namespace orve;
using namespace orve::refdata;
using fixtures::Row;

namespace {

// Drives vidot() as F1 does. f1() opens a browse over bsporg1 and fires the key, while the
// nestedOpened hook acts for the user inside the list. What the hook saw stays in the list fields,
// and the row is read again from the file. Each f1() call overwrites these fields, so check them
// before the next one.
class OrganisationListTest : public fixtures::CycleTest {
 protected:
  void SetUp() override {
    CycleTest::SetUp();
    // The first two rows share a tax number, and the second names the first one's account as its
    // consolidated account. The first and third name their own. The fourth has neither value, so a
    // write to it is easy to see.
    fill(path(QStringLiteral("bsporg1")),
         {{{"nrs", Value("40101810")}, {"nomb", Value("044")}, {"korg", Value("УФК")}, {"inn", Value("5902290001")},
           {"nrs1", Value("40101810")}, {"nomb1", Value("044")}},
          {{"nrs", Value("40204810")}, {"nomb", Value("044")}, {"korg", Value("Администрация")}, {"inn", Value("5902290001")},
           {"nrs1", Value("40101810")}, {"nomb1", Value("044")}},
          {{"nrs", Value("40702810")}, {"nomb", Value("045")}, {"korg", Value("Ромашка")}, {"inn", Value("5904000000")},
           {"nrs1", Value("40702810")}, {"nomb1", Value("045")}},
          {{"nrs", Value("03231643")}, {"nomb", Value("046")}, {"korg", Value("Школа")}}});
    vidotFile = paths::resolve(shell::puth.get() + QStringLiteral("vidot.DBF"));
    QFile::remove(vidotFile);
    shell::vnrs = QString();
  }
  // F1 on `field` of row `row` (0-based) of a browse of the organisations' accounts.
  DbfRecord f1(int row, const char* field, std::function<void(ui::BrowseWindow&)> choose = {}) {
    listTitle.clear();
    // -1 is no row index, so a list that failed to open cannot pass for one standing on row 0.
    listStart = -1;
    listRows.clear();
    // The list is read before `choose` acts, so listRows shows it as opened, without later edits.
    // A list that `choose` leaves running is ended with Esc.
    edit::nestedOpened() = [this, choose](ui::BrowseWindow& list) {
      listTitle = list.title();
      listStart = list.currentRow();
      listBasa = shell::basa.get();
      for (int r = 0; r < list.model().rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < list.model().columnCount(); ++c) cells << list.model().displayText(r, c).trimmed();
        listRows << cells.join(u'|');
      }
      if (choose) choose(list);
      if (!list.ended()) list.end(ui::key::Esc);
    };
    uint32_t recno = 0;
    {
      engine::Cursor& c = shell::WorkAreas::session().open(QStringLiteral("bsporg1"), path(QStringLiteral("bsporg1")), OpenMode::Shared);
      ui::BrowseSpec spec;
      spec.name = QStringLiteral("bsporg1");
      ui::BrowseWindow w(c.table(), spec);
      auto* bar = new shell::bcbrwtoolbar(main.get());
      shell::armBrowse(w, bar, &c);
      // vidot() has to leave mgrbrw alone and put basa back to this name, so both are set before
      // the key.
      shell::mgrbrw = QStringLiteral("klassif");
      shell::basa = QStringLiteral("bsporg1.dbf");
      w.keys().bind(QKeySequence(Qt::Key_F1), vidot);
      w.setCurrent(row, w.model().columnOfField(QString::fromLatin1(field)));
      recno = w.model().recnoAt(row);
      w.keys().trigger(QKeySequence(Qt::Key_F1));
      carried = w.model().carry();
      mgrbrwAfter = shell::mgrbrw.get();
    }
    shell::WorkAreas::session().close(QStringLiteral("bsporg1"));
    after = DbfTable::open(path(QStringLiteral("bsporg1")), OpenMode::Shared);
    return after->read(recno);
  }
  static QString text(const DbfRecord& r, const char* f) { return r.get(QString::fromLatin1(f)).text().trimmed(); }
  // `row` counts from 0 as in f1(), record numbers from 1: row 0 is record 1.
  void setRow(int row, const char* field, const QString& v) {
    auto t = DbfTable::open(path(QStringLiteral("bsporg1")), OpenMode::Shared);
    DbfRecord r = t->read(static_cast<uint32_t>(row + 1));
    r.set(QString::fromLatin1(field), Value(v));
    t->write(r);
  }

  std::unique_ptr<DbfTable> after;  // the table the rows returned belong to
  QString vidotFile, listTitle, listBasa, mgrbrwAfter;
  QStringList listRows, carried;
  int listStart = -1;
};

// Three workstations asking at once: one file, its five fields and five sets as another reader sees them.
TEST_F(OrganisationListTest, TheSetsFileIsMadeOnceWithItsFiveSets) {
  ASSERT_TRUE(test::inProcesses(3, [] { ensureVidot(); }));
  EXPECT_EQ(ensureVidot(), vidotFile);
  const auto out = test::runPython(QStringLiteral(R"(
import sys, dbfread
t = dbfread.DBF(sys.argv[1], load=True)
print(';'.join('%s%s%d,%d' % (f.name.lower(), f.type, f.length, f.decimal_count) for f in t.fields))
print(';'.join(','.join(str(int(r[k])) for k in r) for r in t.records))
)"), {vidotFile});
  // Each field prints as name, type, length and decimals. The records must keep the order of
  // kInitialSets, because the start rows in the next test rely on it.
  EXPECT_EQ(out.out.trimmed(),
            QStringLiteral("f1mmN1,0;pril18N1,0;f4N1,0;f1N1,0;f11N1,0\n0,0,0,0,0;1,0,0,0,0;1,0,0,1,0;0,0,1,0,1;0,1,1,0,1"))
      << out.err.toStdString();
  EXPECT_TRUE(QDir(QFileInfo(vidotFile).absolutePath()).entryList({QStringLiteral("*.new$")}).isEmpty());
}

TEST_F(OrganisationListTest, TheSetsListStandsOnTheRowsSetOrTheDefaultOne) {
  // Row 0 has account 40101810, so its head is 40101. With "03000,40101" in vnrs the default is
  // 1,0,0,1,0 at index 2; with vnrs empty no initial set fits and the first row is taken. A stored
  // 1,0,0,0,0 wins over vnrs, while "Бюджетное" equals no set and falls back to the default.
  struct Case {
    const char* korg1;
    const char* vnrs;
    int start;
  } cases[] = {{"", "", 0}, {"", "03000,40101", 2}, {"1,0,0,0,0", "40101", 1}, {"Бюджетное", "40101", 2}, {"Бюджетное", "", 0}};
  for (const Case& c : cases) {
    setRow(0, "korg1", QString::fromUtf8(c.korg1));
    shell::vnrs = QString::fromLatin1(c.vnrs);
    const DbfRecord r = f1(0, "korg1");
    EXPECT_EQ(listTitle, QStringLiteral("Формы отчетов. Включить - 1. Исключить - 0. "));
    EXPECT_EQ(listStart, c.start) << c.korg1 << " / " << c.vnrs;
    EXPECT_EQ(text(r, "korg1"), QString::fromUtf8(c.korg1));  // Esc
  }
  EXPECT_EQ(listBasa, QStringLiteral("vidot.dbf"));
  EXPECT_EQ(mgrbrwAfter, QStringLiteral("klassif"));  // the reduced protocol leaves the browse's name
  EXPECT_EQ(shell::basa.get(), QStringLiteral("bsporg1.dbf"));
  EXPECT_EQ(shell::otkrdoku.get(), QStringLiteral("f1"));
  EXPECT_EQ(carried, QStringList({QStringLiteral("nrs1"), QStringLiteral("nomb1"), QStringLiteral("inn"), QStringLiteral("korg1")}));
}

// Ctrl+W writes the set's digits; a digit other than 0 or 1 is refused; a set changed or added in
// the list stays in the file.
TEST_F(OrganisationListTest, EditedSetsStayAndOnlyZeroOrOneIsTaken) {
  // The refused 2 must not stop the 1 that follows. Row 2 is made current after the edits, so the
  // text written has to come from the row current at Ctrl+W, not from the one edited last.
  DbfRecord r = f1(1, "korg1", [this](ui::BrowseWindow& l) {
    EXPECT_EQ(type(l, 0, "f4", QStringLiteral("2")), QStringLiteral("Введите 0 или 1"));
    EXPECT_EQ(type(l, 0, "f4", QStringLiteral("1")), QString());
    l.appendRow();
    EXPECT_EQ(type(l, l.currentRow(), "f11", QStringLiteral("1")), QString());
    l.setCurrent(2, 0);
    l.end(ui::key::CtrlW);
  });
  const ui::Shown* refused = said(QStringLiteral("Введите 0 или 1"));
  ASSERT_NE(refused, nullptr);
  EXPECT_EQ(refused->title, QStringLiteral("Ошибка"));
  EXPECT_EQ(text(r, "korg1"), QStringLiteral("1,0,0,1,0"));
  shell::WorkAreas::session().closeAll();
  // Five initial values with the first f4 turned to 1, then the appended row, whose untouched f4
  // reads 0.
  EXPECT_EQ(column(vidotFile, "f4"), QStringList({"1", "0", "0", "1", "1", "0"}));
  EXPECT_EQ(column(vidotFile, "f11"), QStringList({"0", "0", "0", "1", "1", "1"}));
}

TEST_F(OrganisationListTest, TaxNumbersAreListedOnceAndTheConsolidatedAccountsAreTakenOnAnyKeyButEsc) {
  DbfRecord r = f1(3, "inn", [](ui::BrowseWindow& l) {
    l.setCurrent(1, 0);
    l.end(ui::key::CtrlW);
  });
  EXPECT_EQ(listTitle, QStringLiteral("Выбор ИНН. Отказ от выбора -Esc."));
  // Администрация repeats the first row's tax number and Школа has none, so two rows remain.
  EXPECT_EQ(listRows, QStringList({QStringLiteral("УФК|5902290001"), QStringLiteral("Ромашка|5904000000")}));
  EXPECT_EQ(listBasa, QStringLiteral("bqq.dbf"));
  EXPECT_EQ(text(r, "inn"), QStringLiteral("5904000000"));
  // Esc goes first because both passes use the same row: it must still be blank when the refusal
  // is checked, and key 0 then fills it.
  for (int key : {ui::key::Esc, 0}) {
    r = f1(3, "nomb1", [key](ui::BrowseWindow& l) {
      l.setCurrent(1, 0);
      l.end(key);
    });
    EXPECT_EQ(listTitle, QStringLiteral("Выбор сводного расчётного счёта. Отказ от выбора -Esc."));
    // Администрация points to another account and Школа to none, so neither is listed.
    EXPECT_EQ(listRows, QStringList({QStringLiteral("УФК|40101810 044"), QStringLiteral("Ромашка|40702810 045")}));
    EXPECT_EQ(text(r, "nrs1") + u'/' + text(r, "nomb1"), key == ui::key::Esc ? QStringLiteral("/") : QStringLiteral("40702810/045"));
  }
}

}  // namespace
