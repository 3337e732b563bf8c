// The carry-over of a database into a new structure, on a database F2023 (C) and its structure
// folder F2023\N0000 (S) holding a database of the new structure.
#include <QApplication>
#include <QCryptographicHash>
#include <QTimer>
#include <QDirIterator>
#include <random>

#include "maintenance/service/carryover.h"
#include "maintenance/service/tests/service_fixture.h"
#include "platform/dbf/journal.h"
#include "platform/engine/cursor.h"
#include "platform/ui/browse.h"
#include "platform/ui/events.h"
#include "platform/ui/mainwindow.h"
#include "platform/ui/textpage.h"

namespace orve::service::test {
namespace {

QString u8(const char* s) { return QString::fromUtf8(s); }
using shell::test::dec;
using shell::test::jsonField;

std::map<QString, QByteArray> digests(const QString& dir) {
  std::map<QString, QByteArray> m;
  for (QDirIterator it(dir, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
    const QString f = it.next();
    if (f.contains(QStringLiteral("/N0000/"))) continue;
    m[f] = QCryptographicHash::hash(readFile(f), QCryptographicHash::Sha1);
  }
  return m;
}

// The values of one field, row by row, deleted rows marked with a leading '*'.
QStringList column(const QString& real, const char* field) {
  QStringList out;
  auto t = DbfTable::open(real, OpenMode::ReadOnly);
  const int f = t->requireField(QString::fromLatin1(field));
  t->scan([&](const DbfRecord& r) {
    out << (r.deleted() ? QStringLiteral("*") : QString()) + r.get(f).display().trimmed();
    return true;
  });
  return out;
}

class CarryTest : public ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    shell::dfoxus = QStringLiteral("C:\\WS\\");
    s = db + "/N0000";
    QDir().mkpath(s);
    f = {QStringLiteral("C:\\F2023\\"), QStringLiteral("C:\\F2023\\N0000\\"), QStringLiteral("N0000"), 2023, QStringLiteral("KOVRIDAN")};
    carryHooks().list = [this](DbfTable& t, const QString& title) {
      titles << title;
      if (markFree >= 0 && title == u8(kFreeListTitle)) t.setDeleted(static_cast<uint32_t>(markFree), true);
    };
    ui::textPage().clear();
  }
  void TearDown() override {
    carryHooks().list = nullptr;
    ServiceTest::TearDown();
  }
  // A container with `tables` in `dir`, each made by `fields` with `rows`.
  static void container(const QString& dir, const std::vector<std::pair<QString, std::vector<DbfField>>>& tables) {
    auto c = QFileInfo::exists(dir + "/budget.dbc") ? engine::Container::open(dir + "/budget.dbc", OpenMode::Exclusive)
                                                   : engine::Container::create(dir + "/budget.dbc");
    for (const auto& [name, fields] : tables) c->createTable(name, fields);
  }
  static void rows(const QString& real, const std::vector<std::vector<Value>>& values, const std::vector<int>& deleted = {}) {
    auto t = DbfTable::open(real, OpenMode::Exclusive);
    for (size_t r = 0; r < values.size(); ++r) {
      DbfRecord rec = t->blank();
      for (size_t i = 0; i < values[r].size(); ++i) rec.set(static_cast<int>(i), values[r][i]);
      if (std::find(deleted.begin(), deleted.end(), static_cast<int>(r)) != deleted.end()) rec.setDeleted(true);
      t->append(rec);
    }
  }
  bool pageHas(const QString& text) const {
    for (const QString& l : ui::textPage().lines())
      if (l.contains(text)) return true;
    return false;
  }

  QString s;
  CarryFolders f;
  QStringList titles;
  int markFree = -1;
};

// The two lists: the container's tables and the free tables of C, PLATPOR and ISPOL, without
// the names each leaves out; a free row marked deleted in its window is left out.
TEST_F(CarryTest, ListsLeaveOutTheirNamesAndTakeTheRowsTheUserKeeps) {
  container(db, {{"dirk", {DbfField::C("a", 1)}}, {"tplat1", {DbfField::C("a", 1)}}, {"kbd", {DbfField::C("a", 1)}}});
  for (const char* n : {"tks.dbf", "fadm1.dbf", "fzp.dbf", "fstru.dbf", "thelp.dbf", "mydir.dbf", "obd.dbf", "tplat2.dbf",
                        "ISPOL/&tmp.dbf", "ISPOL/obd.dbf", "PLATPOR/pp1.dbf", "PLATPOR/fadm.dbf", "ISPOL/raifo01.dbf"})
    makeTable(db + "/" + n, {DbfField::C("a", 1)}, {});
  for (int year : {2023, 2008}) {
    f.year = year;
    titles.clear();
    CarryLists l = carryLists(f);
    ASSERT_TRUE(l.ok);
    EXPECT_EQ(titles, QStringList({u8(kContainerListTitle), u8(kFreeListTitle)}));
    QStringList container = {"C:\\F2023\\TD01.DBF"}, free = {"C:\\F2023\\BSPRK.DBF", "C:\\F2023\\PLATPOR\\PP1.DBF",
                                                               "C:\\F2023\\ISPOL\\KG00.DBF", "C:\\F2023\\ISPOL\\OBD.DBF", "C:\\F2023\\ISPOL\\RAIFO01.DBF"};
    if (year == 2023) {
      container << "C:\\F2023\\TPLAT1.DBF";
      free.insert(1, "C:\\F2023\\TPLAT2.DBF");
    }
    EXPECT_EQ(l.container, container) << year;
    EXPECT_EQ(l.free, free) << year;
    const QJsonObject dir1 = readByPython(tmp.file("WS/dir1.dbf"));
    EXPECT_EQ(dir1["fields"].toArray(), QJsonArray({QJsonArray({"FIEL", "C", 100, 0})}));
    EXPECT_EQ(dir1["records"].toArray().size(), free.size());
    EXPECT_EQ(jsonField(readByPython(tmp.file("WS/dir2.dbf"))["records"].toArray()[0].toObject(), "fiel"), "C:\\F2023\\TD01.DBF");
  }
  markFree = 1;
  EXPECT_EQ(carryLists(f).free.first(), "C:\\F2023\\PLATPOR\\PP1.DBF");
}

// Both lists come up in their windows on the main window; Ctrl+T there leaves a free table out.
TEST_F(CarryTest, CtrlTInTheFreeTablesWindowLeavesATableOut) {
  carryHooks().list = nullptr;
  makeTable(db + "/PLATPOR/pp1.dbf", {DbfField::C("a", 1)}, {});
  ui::MainWindow main;
  main.showMain(QStringLiteral("ОРВЕФИН"));
  QStringList shown;
  QTimer driver;
  QObject::connect(&driver, &QTimer::timeout, [&] {
    auto* list = qobject_cast<ui::BrowseWindow*>(main.currentWorkingArea());
    if (!list || shown.contains(list->title())) return;
    shown << list->title();
    if (list->title() == u8(kFreeListTitle)) {
      const int row = list->model().findRow([](const DbfRecord& r) { return r.text(0).contains("PP1.DBF"); });
      ASSERT_GE(row, 0);
      list->setCurrent(row, 0);
      ui::pressKey(&list->view(), Qt::Key_T, Qt::ControlModifier);
    }
    ui::pressKey(&list->view(), Qt::Key_Escape);
  });
  driver.start(20);
  const CarryLists l = carryLists(f);
  driver.stop();
  EXPECT_EQ(shown, QStringList({u8(kContainerListTitle), u8(kFreeListTitle)}));
  EXPECT_EQ(l.container, QStringList({"C:\\F2023\\TD01.DBF"}));
  EXPECT_TRUE(l.free.contains("C:\\F2023\\BSPRK.DBF"));
  EXPECT_FALSE(l.free.contains("C:\\F2023\\PLATPOR\\PP1.DBF"));
}

// Rows of an old table reach its namesake of the new structure by field name, each value
// converted to the new field; the target keeps its rows and its tags find the carried ones.
TEST_F(CarryTest, RowsArriveByFieldNameConvertedAndFoundByTheTags) {
  container(db, {{"konv", {DbfField::C("name", 10), DbfField::N("sum", 8, 2), DbfField::D("dat"), DbfField::L("flag"),
                           DbfField::M("memo"), DbfField::C("oldname", 5), DbfField::C("gone", 3), DbfField::C("code", 6),
                           DbfField::N("amount", 8, 2)}}});
  rows(db + "/konv.dbf", {{"Иванов Пётр", dec("12.50"), QDate(2023, 3, 7), true, "текст примечания", "было", "x", "12ab", dec("-3.10")},
                          {"удалённая", dec("1")},
                          {"Петров", dec("99999.99"), QDate(), false, "", "", "", "нет", dec("0")}},
       {1});
  container(s, {{"konv", {DbfField::C("name", 6), DbfField::N("sum", 10, 2), DbfField::C("dat", 10), DbfField::C("flag", 1),
                          DbfField::M("memo"), DbfField::C("newname", 5), DbfField::N("added", 5), DbfField::N("code", 6, 2),
                          DbfField::C("amount", 10)}}});
  engine::Container::open(s + "/budget.dbc", OpenMode::Exclusive)->addTag("konv", {"name", "name"});
  rows(s + "/konv.dbf", {{"Своя", dec("5")}});

  QStringList carried;
  ASSERT_TRUE(carryContainerTables(f, carried));
  EXPECT_EQ(carried, QStringList({"C:\\F2023\\KONV.DBF"}));
  const QString k = s + "/konv.dbf";
  struct Case {
    const char* field;
    QStringList values;
  } cases[] = {
      {"name", {"Своя", "Иванов", "Петров"}},      // cut at the new width
      {"sum", {"5.00", "12.50", "99999.99"}},      // N(8,2) into N(10,2)
      {"dat", {"", "07/03/2023", ""}},              // a date as text
      {"flag", {"", "T", "F"}},                     // a logical as text
      {"memo", {"", "текст примечания", ""}},       // memo texts arrive
      {"newname", {"", "", ""}},                    // renamed: empty
      {"added", {"0", "0", "0"}},                   // added: empty
      {"code", {"0.00", "12.00", "0.00"}},          // leading number of a text, 0 for none
      {"amount", {"", "-3.10", "0.00"}},            // a number as its digits, left-aligned
  };
  for (const Case& c : cases) EXPECT_EQ(column(k, c.field), c.values) << c.field;
  auto cur = engine::Cursor::open(k, OpenMode::Shared);
  cur->setOrder("name");
  EXPECT_TRUE(cur->seek(Value("Петров"), true));
  EXPECT_TRUE(cur->seek(Value("Иванов"), true));
  EXPECT_EQ(cur->current().recno(), 2u);
}

// A number the new field cannot hold fails the table's carry, naming it and the field, and the
// target keeps only its own rows; an old table whose rows are all deleted gives an empty table.
TEST_F(CarryTest, ANumberThatDoesNotFitFailsTheTableAndAllDeletedGivesNone) {
  container(db, {{"wide", {DbfField::N("sum", 8, 2)}}, {"dead", {DbfField::C("a", 3)}}});
  rows(db + "/wide.dbf", {{dec("1.00")}, {dec("12345.67")}});
  rows(db + "/dead.dbf", {{"x"}, {"y"}}, {0, 1});
  container(s, {{"wide", {DbfField::N("sum", 6, 2)}}, {"dead", {DbfField::C("a", 3)}}});
  rows(s + "/wide.dbf", {{dec("2.00")}});
  QStringList carried;
  EXPECT_FALSE(carryContainerTables(f, carried));
  EXPECT_EQ(column(s + "/wide.dbf", "sum"), QStringList({"2.00"}));
  EXPECT_TRUE(pageHas(paths::shown(s + "/wide.dbf")) && pageHas("SUM")) << ui::textPage().lines().join("\n").toStdString();
  EXPECT_EQ(column(s + "/dead.dbf", "a"), QStringList());
}

// Every table of the new container takes its namesake's rows; one without a namesake keeps the
// package's; an old table the new structure lacks is not carried; the page names new then old.
TEST_F(CarryTest, ContainerTablesTakeTheirNamesakesRows) {
  rows(db + "/td01.dbf", {{"20", "005"}, {"21", "006"}});
  container(db, {{"gone", {DbfField::C("a", 1)}}});
  container(s, {{"td01", {DbfField::C("chet", 20), DbfField::C("rk", 3), DbfField::C("novoe", 2)}}, {"newt", {DbfField::C("a", 1)}}});
  rows(s + "/newt.dbf", {{"p"}});
  QStringList carried;
  ASSERT_TRUE(carryContainerTables(f, carried));
  EXPECT_EQ(column(s + "/td01.dbf", "rk"), QStringList({"005", "006"}));
  EXPECT_EQ(column(s + "/newt.dbf", "a"), QStringList({"p"}));
  EXPECT_FALSE(QFileInfo::exists(s + "/gone.dbf"));
  const QStringList page = ui::textPage().lines();
  const qsizetype at = page.indexOf(paths::shown(s + "/td01.dbf"));
  ASSERT_GE(at, 0);
  EXPECT_EQ(page.value(at + 1), paths::shown(db + "/td01.dbf"));
}

// Free tables: carried into a counterpart, else copied whole without RABPOLE and index; a file
// that is no table is named in a box; one held by another workstation fails the carry-over.
TEST_F(CarryTest, FreeTablesAreCarriedOrCopiedWhole) {
  makeTable(db + "/ISPOL/extra.dbf", {DbfField::C("a", 2), DbfField::C("RABPOLE", 1)}, {{"k1", "r"}, {"k2", "r"}}, {1});
  writeFile(db + "/ISPOL/extra.otx", "tags");
  makeTable(s + "/bsprk.dbf", {DbfField::C("rk", 3), DbfField::C("name", 5)}, {{"001"}});
  writeFile(db + "/PLATPOR/broken.dbf", "no table at all");
  const QStringList free = {"C:\\F2023\\BSPRK.DBF", "C:\\F2023\\ISPOL\\EXTRA.DBF", "C:\\F2023\\PLATPOR\\BROKEN.DBF"};
  ASSERT_TRUE(carryFreeTables(f, free, {}));
  EXPECT_EQ(column(s + "/bsprk.dbf", "rk"), QStringList({"001", "005"}));
  const QJsonObject copy = readByPython(s + "/ISPOL/extra.dbf");
  EXPECT_EQ(copy["fields"].toArray(), QJsonArray({QJsonArray({"A", "C", 2, 0})}));
  EXPECT_EQ(copy["records"].toArray().size(), 1);
  EXPECT_FALSE(QFileInfo::exists(s + "/ISPOL/extra.otx"));
  EXPECT_EQ(DbfTable::open(db + "/ISPOL/extra.dbf", OpenMode::ReadOnly)->fieldCount(), 2);
  ASSERT_EQ(ui.questions().size(), 1u);
  EXPECT_EQ(ui.questions()[0].text, u8("Файл ") + paths::shown(s + "/PLATPOR/broken.dbf") + u8(" разрушен и должен быть удалён.  "));
  EXPECT_EQ(ui.questions()[0].icon, ui::Icon::None);

  // Another workstation holds a free table: the carry-over fails naming it.
  makeTable(db + "/held.dbf", {DbfField::C("a", 1)}, {{"h"}});
  HeldElsewhere other([&] { static auto t = DbfTable::open(db + "/held.dbf", OpenMode::Exclusive); });
  EXPECT_FALSE(carryFreeTables(f, {"C:\\F2023\\HELD.DBF"}, {}));
  EXPECT_TRUE(pageHas(paths::shown(db + "/held.dbf")));
  EXPECT_FALSE(QFileInfo::exists(s + "/held.dbf"));
}

// The tables are carried under a progress window; stopping it ends the step after the table in
// work and fails the carry-over, the tables after it untouched.
TEST_F(CarryTest, StoppingTheProgressEndsTheStepAfterTheTableInWork) {
  rows(db + "/td01.dbf", {{"20", "005"}});
  container(db, {{"tsp4", {DbfField::C("nd", 5)}}});
  rows(db + "/tsp4.dbf", {{"10"}});
  container(s, {{"td01", {DbfField::C("chet", 20), DbfField::C("rk", 3)}}, {"tsp4", {DbfField::C("nd", 5)}}});
  ui.cancelProgressAtStep(2);
  QStringList carried;
  EXPECT_FALSE(carryContainerTables(f, carried));
  EXPECT_EQ(column(s + "/td01.dbf", "rk"), QStringList({"005"}));
  EXPECT_EQ(column(s + "/tsp4.dbf", "nd"), QStringList());
  EXPECT_TRUE(pageHas(u8(kCarryStopped)));
  bool cancellable = false;
  for (const ui::Shown& sh : ui.shown()) cancellable |= sh.kind == ui::Shown::ProgressStart && sh.cancellable;
  EXPECT_TRUE(cancellable);
}

// A free table whose namesake is a table of the new container, and tgmem.dbf of C and S, end
// with their rows once.
TEST_F(CarryTest, TablesCarriedByTheContainerOrTheStationRecordAreCarriedOnce) {
  makeTable(db + "/foo.dbf", {DbfField::C("a", 1)}, {{"1"}, {"2"}});
  container(s, {{"foo", {DbfField::C("a", 1)}}});
  makeTable(db + "/tgmem.dbf", {DbfField::C("user", 8)}, {{"ivanov"}});
  makeTable(s + "/tgmem.dbf", {DbfField::C("user", 8), DbfField::C("arm", 2)}, {});
  CarryLists lists = carryLists(f);
  ASSERT_TRUE(lists.free.contains("C:\\F2023\\FOO.DBF") && lists.free.contains("C:\\F2023\\TGMEM.DBF"));
  ASSERT_TRUE(carryover(f));
  EXPECT_EQ(column(s + "/foo.dbf", "a"), QStringList({"1", "2"}));
  EXPECT_EQ(column(s + "/tgmem.dbf", "user"), QStringList({"ivanov"}));
  EXPECT_EQ(column(db + "/tgmem.dbf", "user"), QStringList({"ivanov"}));
  EXPECT_EQ(DbfTable::open(db + "/tgmem.dbf", OpenMode::ReadOnly)->fieldCount(), 2);
}

// The rebuild codes free the old tables from the container and erase its index files.
TEST_F(CarryTest, TheRebuildFreesTheOldTablesForItsCodesOnly) {
  struct Case {
    const char* code;
    bool rebuilds;
  } cases[] = {{"LOMVARSW12", true}, {"KOVRIDANSW", true}, {"DARNEKSW", true}, {"LOMVARSX", false}, {"DARNEKSW1", false}};
  for (const Case& c : cases) {
    QDir(db).removeRecursively();
    layDatabase(db);
    container(db, {{"tsp4", {DbfField::C("nd", 5)}}});
    {
      auto con = engine::Container::open(db + "/budget.dbc", OpenMode::Exclusive);
      con->addTag("td01", {"chet", "chet"});
      con->addTag("tsp4", {"nd", "nd"});
      con->addRelation({"tsp4", "nd", "td01", "chet"});
    }
    writeFile(db + "/budget.dcx", "x");
    writeFile(db + "/old.CDX", "x");
    writeFile(db + "/ISPOL/keep.cdx", "x");
    f.access = QString::fromLatin1(c.code);
    EXPECT_EQ(rebuildContainer(f, {}), c.rebuilds) << c.code;
    auto con = engine::Container::open(db + "/budget.dbc", OpenMode::ReadOnly);
    EXPECT_EQ(con->tables().isEmpty(), c.rebuilds) << c.code;
    EXPECT_EQ(con->relations().empty(), c.rebuilds) << c.code;
    EXPECT_EQ(QFileInfo::exists(db + "/old.CDX"), !c.rebuilds) << c.code;
    EXPECT_EQ(QFileInfo::exists(db + "/budget.dcx"), !c.rebuilds) << c.code;
    EXPECT_TRUE(QFileInfo::exists(db + "/ISPOL/keep.cdx"));
    EXPECT_TRUE(QFileInfo::exists(db + "/td01.dbf"));
    if (c.rebuilds) {
      EXPECT_EQ(readByPython(db + "/td01.dbf")["fields"].toArray().size(), 2);
      EXPECT_TRUE(DbfTable::open(db + "/td01.dbf", OpenMode::ReadOnly)->backlink().isEmpty());
    }
  }
}

// Loose files go from C into S.
TEST_F(CarryTest, LooseFilesGoAlong) {
  for (const char* n : {"protcop.txt", "N0000.zip", "ca.bat", "other.bat", "a.mem", "otchet.XLS"}) writeFile(db + "/" + n, "c");
  writeFile(s + "/ca.bat", "from the package");
  ASSERT_TRUE(carryLooseFiles(f));
  for (const char* n : {"protcop.txt", "N0000.zip", "other.bat", "a.mem", "stust.mem", "otchet.XLS", "f50.xls"})
    EXPECT_TRUE(QFileInfo::exists(s + "/" + n)) << n;
  EXPECT_EQ(readFile(db + "/ca.bat"), "from the package");
  EXPECT_EQ(readFile(s + "/ca.bat"), "from the package");
  QFile::remove(db + "/stust.mem");
  QFile::remove(s + "/a.mem");
  ASSERT_TRUE(carryLooseFiles(f));
  EXPECT_FALSE(QFileInfo::exists(s + "/a.mem"));
}

// After the write-back: monthly files take their pattern's structure and get their rows back.
TEST_F(CarryTest, MonthlyFilesTakeThePatternAndKeepTheirRows) {
  const QString ispol = db + "/ISPOL";
  makeTable(ispol + "/raif.dbf", {DbfField::C("kod", 5), DbfField::N("sum", 12, 2), DbfField::C("new", 1)}, {});
  makeTable(ispol + "/raifo03.dbf", {DbfField::C("kod", 3), DbfField::N("sum", 10, 2)}, {{"001", dec("1.50")}, {"002", dec("2")}});
  makeTable(ispol + "/raifo04.dbf", {DbfField::C("kod", 3)}, {});
  makeTable(ispol + "/f50.dbf", {DbfField::C("u", 3)}, {{"ptn"}});
  makeTable(ispol + "/f5001.dbf", {DbfField::C("u", 3), DbfField::C("old", 1)}, {{"a"}});
  makeTable(ispol + "/raifos05.dbf", {DbfField::C("kod", 3)}, {{"x"}});  // no pattern raifs: untouched
  const QByteArray raifos = readFile(ispol + "/raifos05.dbf");
  ASSERT_TRUE(reshapeMonthlyFiles(f.c));
  EXPECT_EQ(column(ispol + "/raifo03.dbf", "sum"), QStringList({"1.50", "2.00"}));
  EXPECT_EQ(DbfTable::open(ispol + "/raifo03.dbf", OpenMode::ReadOnly)->fieldCount(), 3);
  EXPECT_EQ(column(ispol + "/raifo04.dbf", "new"), QStringList());
  EXPECT_EQ(column(ispol + "/f5001.dbf", "u"), QStringList({"ptn", "a"}));
  EXPECT_FALSE(QFileInfo::exists(ispol + "/raifo01.dbf"));
  EXPECT_EQ(readFile(ispol + "/raifos05.dbf"), raifos);

  // Another workstation holds a monthly file: it is named and left as it was.
  const QByteArray before = readFile(ispol + "/raifo03.dbf");
  HeldElsewhere other([&] { static auto t = DbfTable::open(ispol + "/raifo03.dbf", OpenMode::Shared); });
  EXPECT_FALSE(reshapeMonthlyFiles(f.c));
  EXPECT_EQ(readFile(ispol + "/raifo03.dbf"), before);
  EXPECT_TRUE(pageHas(paths::shown(ispol + "/raifo03.dbf")));
}

class KindsTest : public CarryTest {
 protected:
  void SetUp() override {
    CarryTest::SetUp();
    QFile::remove(db + "/budget.dbc");
    QFile::remove(db + "/budget.fpt");
    QFile::remove(db + "/td01.dbf");
    container(db, {{"td01", {DbfField::C("nd", 5), DbfField::C("prd", 1), DbfField::C("nk", 5), DbfField::C("prk", 1)}},
                   {"tsp4", {DbfField::C("nd", 5), DbfField::C("prd", 1), DbfField::C("nk", 5), DbfField::C("prk", 1)}}});
    rows(db + "/tsp4.dbf", {{"10", "1", "20", "2"}, {"10", "3", "30", "3"}, {"40", "9", "40", "9"}}, {2});
  }
};

// Before 2016 the kinds of every posting follow the first correspondence of its accounts.
TEST_F(KindsTest, KindsOfPostingsFollowTheFirstCorrespondenceBefore2016) {
  rows(db + "/td01.dbf", {{"10", "", "30", "1"}, {"99", "5", "20", ""}, {"40", "7", "40", "7"}});
  const QByteArray before = readFile(db + "/td01.dbf");
  ASSERT_TRUE(refreshPostingKinds(f.c, 2016));
  EXPECT_EQ(readFile(db + "/td01.dbf"), before);
  ASSERT_TRUE(refreshPostingKinds(f.c, 2015));
  EXPECT_EQ(column(db + "/td01.dbf", "prd"), QStringList({"1", "5", "7"}));
  EXPECT_EQ(column(db + "/td01.dbf", "prk"), QStringList({"3", "2", "7"}));
}

// A kill inside the refresh leaves every posting as it was or every one refreshed.
TEST_F(KindsTest, AKilledRefreshLeavesAllOrNothing) {
  std::vector<std::vector<Value>> many;
  for (int i = 0; i < 20000; ++i) many.push_back({i % 2 ? "10" : "20", "", "20", ""});
  rows(db + "/td01.dbf", many);
  std::mt19937 rng(138);
  int inside = 0;
  const QByteArray original = readFile(db + "/td01.dbf");
  for (int round = 0; round < 4; ++round) {
    writeFile(db + "/td01.dbf", original);
    const pid_t pid = fork();
    if (pid == 0) {
      refreshPostingKinds(f.c, 2015);
      _exit(0);
    }
    inside += orve::test::killInsideTransaction(pid, db, static_cast<int>(rng() % 20));
    const QStringList prd = column(db + "/td01.dbf", "prd");
    ASSERT_EQ(prd.size(), 20000) << round;  // no posting lost, none doubled
    EXPECT_TRUE(prd.count("") == prd.size() || prd.count("1") == prd.size() / 2) << round;
  }
  EXPECT_GT(inside, 0);
}

// A carry-over killed at any moment leaves every file of C as it was.
TEST_F(CarryTest, AKilledCarryOverLeavesTheOldDatabaseWhole) {
  std::vector<std::vector<Value>> many;
  for (int i = 0; i < 20000; ++i) many.push_back({QString::number(i), "005"});
  rows(db + "/td01.dbf", many);
  makeTable(db + "/ISPOL/big.dbf", {DbfField::C("a", 20), DbfField::C("RABPOLE", 1)}, many);
  container(s, {{"td01", {DbfField::C("chet", 20), DbfField::C("rk", 3), DbfField::C("x", 1)}}});
  carryHooks().list = nullptr;
  const auto before = digests(db);
  std::mt19937 rng(1381);
  for (int round = 0; round < 5; ++round) {
    const pid_t pid = fork();
    if (pid == 0) _exit(carryover(f) ? 0 : 1);
    usleep(1000 * (rng() % 300));
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    EXPECT_EQ(digests(db), before) << round;
  }
  // A run to the end carries every row once, whatever the killed runs left in S before.
  QDir(s).removeRecursively();
  QDir().mkpath(s);
  container(s, {{"td01", {DbfField::C("chet", 20), DbfField::C("rk", 3), DbfField::C("x", 1)}}});
  ASSERT_TRUE(carryover(f));
  EXPECT_EQ(column(s + "/td01.dbf", "rk").size(), 20000);
  EXPECT_EQ(column(s + "/ISPOL/big.dbf", "a").size(), 20000);
}

// A text longer than its narrower field in the new structure is cut only after the user has
// been told which table, field and how many rows, and said Yes; No stops the carry-over.
TEST_F(CarryTest, ANarrowedFieldIsNamedWithItsRowsAndAskedAbout) {
  rows(db + "/td01.dbf", {{"1234567", "001"}, {"12", "002"}, {"ABCDEFGH", "003"}, {"7654321", "004"}}, {2});
  container(s, {{"td01", {DbfField::C("chet", 5), DbfField::C("rk", 3)}}});
  const QString line = u8("Таблица ") + paths::shown(s + "/td01.dbf") + u8(", поле CHET (C(20) → C(5)): обрезано значений: 2");
  // (the fixture's damaged ISPOL table is named in a message first)
  ui.answer(ui::Answer::Ok).answer(ui::Answer::No);
  EXPECT_FALSE(carryover(f));
  auto cutQuestions = [&] {
    std::vector<ui::Shown> out;
    for (const ui::Shown& q : ui.questions())
      if (q.text.startsWith(u8(kCarryCutQuestion))) out.push_back(q);
    return out;
  };
  ASSERT_EQ(cutQuestions().size(), 1u) << ui.texts().join("\n").toStdString();
  const ui::Shown q = cutQuestions()[0];
  EXPECT_EQ(q.text, u8(kCarryCutQuestion) + "\n" + line + "\n" + u8(kCarryCutGoOn));
  EXPECT_EQ(q.preselected, ui::Answer::No);
  EXPECT_TRUE(pageHas(line));
  EXPECT_EQ(column(db + "/td01.dbf", "chet").mid(0, 2), QStringList({"1234567", "12"}));

  // Yes: the carry-over goes on with the values cut.
  container(s, {});
  QFile::remove(s + "/td01.dbf");
  QFile::remove(s + "/budget.dbc");
  QFile::remove(s + "/budget.fpt");
  container(s, {{"td01", {DbfField::C("chet", 5), DbfField::C("rk", 3)}}});
  ui.clear();
  ui.answer(ui::Answer::Ok).answer(ui::Answer::Yes);
  EXPECT_TRUE(carryover(f));
  EXPECT_EQ(column(s + "/td01.dbf", "chet"), QStringList({"12345", "12", "76543"}));

  // Nothing cut: nothing asked.
  QFile::remove(s + "/td01.dbf");
  QFile::remove(s + "/budget.dbc");
  QFile::remove(s + "/budget.fpt");
  container(s, {{"td01", {DbfField::C("chet", 8), DbfField::C("rk", 3)}}});
  ui.clear();
  EXPECT_TRUE(carryover(f));
  EXPECT_TRUE(cutQuestions().empty());
}

}  // namespace
}  // namespace orve::service::test
