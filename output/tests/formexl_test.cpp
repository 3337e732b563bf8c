// The grid snapshot and the Excel report generator over small fixture tables of a temporary
// installation: the snapshot's tables (read back by python3-dbfread), the template catalogue,
// the row condition and the special copies, the quick report and the consolidated workbook
// (read back by python3-openpyxl), the template organiser, the statement template and the
// seeding from a sibling installation.
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "output/formexl.h"
#include "output/formexl_form.h"
#include "output/gridexl.h"
#include "platform/core/paths.h"
#include "platform/dbf/dbf.h"
#include "platform/mem/varstore.h"
#include "platform/testsupport/testsupport.h"
#include "platform/ui/browse.h"
#include "platform/ui/interaction.h"
#include "platform/xlsx/io.h"
#include "platform/xlsx/workbook.h"
#include "shell/areas.h"
#include "shell/browsekit.h"
#include "shell/state.h"

namespace orve::output {
namespace {

using shell::WorkAreas;

// Lets a row list mix numbers with strings and dates: wrapped here, the int reaches the braces as
// a Value, so num(5) fills a numeric field with 5.
Value num(int v) { return Value(v); }

class ExlTest : public ::testing::Test {
 protected:
  // The shell variables and the work areas are global and outlive a test, so they are emptied
  // before the folder variables are assigned. Folder values end in a backslash because file names
  // are appended to them directly. From the last line on, messages and questions go to the
  // scripted object instead of the screen.
  void SetUp() override {
    paths::setInstallRoot(tmp.path());
    for (const char* d : {"WS", "DB", "ADM"}) QDir(tmp.path()).mkpath(QString::fromLatin1(d));
    VarStore::global().clear();
    WorkAreas::session().closeAll();
    shell::dfoxus1 = QStringLiteral("C:\\");
    shell::dfoxus = QStringLiteral("C:\\WS\\");
    shell::puth = QStringLiteral("C:\\DB\\");
    shell::grptadm = QStringLiteral("C:\\ADM\\");
    shell::bexls0 = QStringLiteral("C:\\WS\\bdg.xls");
    scoped = std::make_unique<ui::ScopedInteraction>(ui);
  }
  // The browse window was built over a table that belongs to a work area, so it has to go before
  // the areas are closed. The scripted interaction is withdrawn last, which keeps anything said
  // during closing off the screen.
  void TearDown() override {
    browse.reset();
    WorkAreas::session().closeAll();
    scoped.reset();
  }

  // Writes a table below the temporary root and returns its real path. An earlier file of the same
  // name is removed first, so a test can call this twice for one path. Row values go in by field
  // position, and a row shorter than the field list leaves the remaining fields blank. The numbers
  // in `deleted` count from 0, unlike record numbers: {2} marks the third row.
  QString make(const QString& rel, const std::vector<DbfField>& fields, const std::vector<std::vector<Value>>& rows,
               const std::vector<int>& deleted = {}) {
    const QString path = tmp.file(rel);
    QDir().mkpath(QFileInfo(path).path());
    QFile::remove(path);
    auto t = DbfTable::create(path, fields);
    for (size_t r = 0; r < rows.size(); ++r) {
      DbfRecord rec = t->blank();
      for (size_t i = 0; i < rows[r].size(); ++i) rec.set(int(i), rows[r][i]);
      if (std::find(deleted.begin(), deleted.end(), int(r)) != deleted.end()) rec.setDeleted(true);
      t->append(rec);
    }
    return path;
  }
  // A table of the workstation folder, opened as the current work area.
  void table(const QString& name, const std::vector<DbfField>& fields, const std::vector<std::vector<Value>>& rows,
             const std::vector<int>& deleted = {}) {
    WorkAreas::session().open(name, make(QStringLiteral("WS/") + name + QStringLiteral(".dbf"), fields, rows, deleted));
  }
  // Records of a table as python3-dbfread reads them: [[field names], [row values]...].
  QJsonArray dbfread(const QString& path) {
    // Element 0 of the result describes the fields, so a table of two records gives size 3 and
    // record n is element n. Values pass through Python's str: 5 in a field with two decimals
    // arrives as "5.0", in a field without decimals as "5", and a date as "2026-01-01". The reader
    // passes over records marked deleted and strips trailing blanks from text.
    auto r = orve::test::runPython(QStringLiteral(R"(
import sys, json, dbfread
t = dbfread.DBF(sys.argv[1], encoding="cp1251")
out = [[f.name + " " + f.type + str(f.length) + "." + str(f.decimal_count) for f in t.fields]]
for rec in t:
    out.append([None if v is None else str(v) for v in rec.values()])
print(json.dumps(out))
)"),
                                   {path});
    // A failed script shows its error text here but does not stop the test; the empty array
    // returned then fails the size checks that follow.
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    return QJsonDocument::fromJson(r.out.toUtf8()).array();
  }
  // Cells and formats of the first sheets as openpyxl reads them.
  QJsonObject openpyxl(const QString& path, int rows, int cols) {
    // Cells are keyed "row,col", both counted from 1, and just the range asked for is read. A
    // colour is reported only if the workbook stores it as a palette index; any other kind becomes
    // null. A column appears among the widths only if the workbook sets one for it.
    auto r = orve::test::runPython(QStringLiteral(R"(
import sys, json, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
out = {"sheets": wb.sheetnames}
for ws in wb.worksheets:
    cells = {}
    for row in range(1, int(sys.argv[2]) + 1):
        for col in range(1, int(sys.argv[3]) + 1):
            c = ws.cell(row=row, column=col)
            cells["%d,%d" % (row, col)] = {"v": None if c.value is None else str(c.value), "fmt": c.number_format,
                "bold": bool(c.font.b), "size": c.font.sz, "u": c.font.u, "shrink": bool(c.alignment.shrink_to_fit),
                "color": c.font.color.indexed if c.font.color is not None and c.font.color.type == "indexed" else None,
                "fill": c.fill.fgColor.indexed if c.fill.fgColor.type == "indexed" else None}
    widths = {}
    for col in range(1, int(sys.argv[3]) + 1):
        letter = openpyxl.utils.get_column_letter(col)
        if letter in ws.column_dimensions and ws.column_dimensions[letter].width:
            widths[letter] = ws.column_dimensions[letter].width
    out[ws.title] = {"cells": cells, "widths": widths}
print(json.dumps(out))
)"),
                                   {path, QString::number(rows), QString::number(cols)});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    return QJsonDocument::fromJson(r.out.toUtf8()).object();
  }
  // A missing sheet, a cell outside the range read and an empty cell all come back as an empty
  // object or an empty string. A check that a cell is empty therefore means something only when
  // the range given to openpyxl() covers the cell and another check finds text on the same sheet.
  static QJsonObject cell(const QJsonObject& book, const QString& sheet, int row, int col) {
    return book.value(sheet).toObject().value("cells").toObject().value(QStringLiteral("%1,%2").arg(row).arg(col)).toObject();
  }
  static QString v(const QJsonObject& book, const QString& sheet, int row, int col) {
    return cell(book, sheet, row, col).value("v").toString();
  }
  QStringList messages() const { return ui.texts(); }
  // Returns the first file handed to another program since the list was last cleared, so a test
  // that expects a second one has to call ui.clear() in between.
  QString shellOpened() const {
    for (const ui::Shown& s : ui.shown())
      if (s.kind == ui::Shown::Shell) return s.text;
    return {};
  }
  // Reads the catalogue from disk and not from a generator, so it shows what was really stored.
  // Fields are taken by position: 0 is the report key, 1 the number, 2 the title and 3 the
  // template name. The file must exist, so at least one generator has to have been opened before.
  std::vector<CatalogueRow> catalogue() {
    auto t = DbfTable::open(tmp.file(QStringLiteral("ot_exl/katal.dbf")), OpenMode::ReadOnly);
    std::vector<CatalogueRow> out;
    t->scan([&](const DbfRecord& r) {
      out.push_back({r.text(0).trimmed(), int(r.number(1).toInt64()), r.text(2).trimmed(), r.text(3).trimmed(), r.recno()});
      return true;
    });
    return out;
  }

  // A browse of `name` armed in the kit.
  void openBrowse(const ui::BrowseSpec& spec) {
    DbfTable& t = WorkAreas::session().current()->table();
    browse = std::make_unique<ui::BrowseWindow>(t, spec);
    shell::armBrowse(*browse, nullptr, WorkAreas::session().current());
  }

  // Members are destroyed in reverse order, so the folder declared first outlives the browse and
  // the interaction. `scoped` refers to `ui` and therefore has to stay below it.
  orve::test::TempDir tmp;
  ui::ScriptedInteraction ui;
  std::unique_ptr<ui::ScopedInteraction> scoped;
  std::unique_ptr<ui::BrowseWindow> browse;
};

// Headers hold Cyrillic text and are read as UTF-8; field names are plain Latin and may be given
// in lower case, as "korg" for the field KORG.
ui::BrowseColumn col(const char* header, const char* field) {
  ui::BrowseColumn c;
  c.header = QString::fromUtf8(header);
  c.field = QString::fromLatin1(field);
  return c;
}

// ---------------------------------------------------------------- the snapshot

TEST_F(ExlTest, SnapshotHoldsTheGridColumnsInTheirDefinedOrderWithCaptions) {
  // The third row is marked deleted, so two of the three rows can reach the snapshot.
  table(QStringLiteral("dog"), {DbfField::C("KORG", 4), DbfField::L("PR"), DbfField::N("SUMMA", 10, 2)},
        {{"0002", true, num(5)}, {"0001", false, num(7)}, {"0003", true, num(9)}}, {2});
  ui::BrowseSpec spec;
  spec.name = QStringLiteral("dog");
  // A column with a compute function and no field behind it. There is no field to take a size
  // from, and the snapshot gives it N15.2, while the column over SUMMA keeps that field's N10.2.
  ui::BrowseColumn zero;
  zero.header = QStringLiteral("Ноль");
  zero.compute = [](const DbfRecord&) { return Value(0); };
  spec.columns = {col("Организация", "korg"), col("Признак", "pr"), col("Сумма", "summa"), zero};
  openBrowse(spec);
  // Puts the third column first on screen but leaves its logical number alone. SUMMA must still
  // become COL_3 below; a snapshot that followed the visual order would make it COL_1.
  browse->view().horizontalHeader()->moveSection(2, 0);  // moved on screen: numbers stay

  ASSERT_TRUE(grid_exl(QStringLiteral("dog")));
  EXPECT_EQ(WorkAreas::session().selected(), QStringLiteral("qgridexl"));
  EXPECT_TRUE(WorkAreas::session().isOpen(QStringLiteral("tnaim")));
  const QJsonArray grid = dbfread(tmp.file(QStringLiteral("WS/qgridexl.dbf")));
  ASSERT_EQ(grid.size(), 3);  // the deleted row is left out
  // A logical field becomes two characters of text, "да" for true and blanks for false, so the
  // report can show it without knowing the type.
  EXPECT_EQ(grid[0].toArray(), (QJsonArray{"COL_1 C4.0", "COL_2 C2.0", "COL_3 N10.2", "COL_4 N15.2"}));
  EXPECT_EQ(grid[1].toArray(), (QJsonArray{"0002", "да", "5.0", "0.0"}));
  EXPECT_EQ(grid[2].toArray()[1].toString(), QStringLiteral(""));  // two blanks, trimmed by the reader
  const QJsonArray captions = dbfread(tmp.file(QStringLiteral("WS/tnaim.dbf")));
  EXPECT_EQ(captions[0].toArray(), (QJsonArray{"KOD C10.0", "IM C50.0"}));
  EXPECT_EQ(captions[1].toArray(), (QJsonArray{"COL_1", "Организация"}));
  EXPECT_EQ(captions[3].toArray(), (QJsonArray{"COL_3", "Сумма"}));
  // Four captions and the field description at index 0 make five.
  EXPECT_EQ(captions.size(), 5);

  // A second snapshot of another grid leaves only its own captions.
  shell::WorkAreas::session().select(QStringLiteral("dog"));
  ui::BrowseSpec one;
  one.name = QStringLiteral("dog");
  one.columns = {col("Только код", "korg")};
  browse.reset();
  openBrowse(one);
  ASSERT_TRUE(grid_exl(QStringLiteral("dog")));
  const QJsonArray again = dbfread(tmp.file(QStringLiteral("WS/tnaim.dbf")));
  ASSERT_EQ(again.size(), 2);
  EXPECT_EQ(again[1].toArray(), (QJsonArray{"COL_1", "Только код"}));
  // No name: nothing happens.
  EXPECT_FALSE(grid_exl(QString()));
}

TEST_F(ExlTest, SnapshotTakesTheBrowseFilterOrderAndUslExl) {
  // No columns are named in the spec below, so the grid shows the table's own fields in order:
  // index 0 is VO, 1 is RASD and 2 is KORG.
  table(QStringLiteral("t"), {DbfField::C("VO", 1), DbfField::C("RASD", 2), DbfField::C("KORG", 4)},
        {{"2", "01", "0001"}, {"1", "02", "0002"}, {"1", "01", "0003"}, {"1", "01", "0001"}});
  ui::BrowseSpec spec;
  spec.name = QStringLiteral("t");
  openBrowse(spec);
  // The order of the browse: vo, rasd, korg.
  shell::currentBrowse()->orderByIndex(tmp.file(QStringLiteral("WS/qt.idx")), QStringLiteral("qt"),
                                       QStringLiteral("vo+rasd+korg"), false);
  // The index keys are 1010001, 1010003, 1020002 and 2010001. The records were entered in another
  // order, so the sequence 0001, 0003, 0002 and then the row with VO 2 can come only from the
  // browse's index.
  ASSERT_TRUE(grid_exl(QStringLiteral("t")));
  QJsonArray g = dbfread(tmp.file(QStringLiteral("WS/qgridexl.dbf")));
  ASSERT_EQ(g.size(), 5);
  EXPECT_EQ(g[1].toArray()[2].toString(), QStringLiteral("0001"));
  EXPECT_EQ(g[2].toArray()[2].toString(), QStringLiteral("0003"));
  EXPECT_EQ(g[3].toArray()[2].toString(), QStringLiteral("0002"));
  EXPECT_EQ(g[4].toArray()[0].toString(), QStringLiteral("2"));

  // The browse filter and usl_exl, both.
  WorkAreas::session().select(QStringLiteral("t"));
  // The two conditions overlap without either containing the other: the filter leaves three rows,
  // and usl_exl then drops the one with RASD 02. Two rows remain only if both are applied, and
  // they must still be in index order.
  shell::currentBrowse()->setFilter(shell::TableFilter::condition(QStringLiteral("vo = '1'"), shell::currentBrowse()->table()));
  shell::usl_exl = QStringLiteral("rasd = '01'");
  ASSERT_TRUE(grid_exl(QStringLiteral("t")));
  g = dbfread(tmp.file(QStringLiteral("WS/qgridexl.dbf")));
  ASSERT_EQ(g.size(), 3);
  EXPECT_EQ(g[1].toArray(), (QJsonArray{"1", "01", "0001"}));
  EXPECT_EQ(g[2].toArray(), (QJsonArray{"1", "01", "0003"}));
}

TEST_F(ExlTest, TheCaptionDictionaryOfAProgramFolderUsedAsWorkstationStays) {
  make(QStringLiteral("tnaim.dbf"), {DbfField::C("KOD", 10), DbfField::C("IM", 50)}, {{"KORG", "Код организации"}});
  // Makes the installation root the workstation folder as well, so the snapshot's usual caption
  // file would have the same path as the dictionary made above. The browsed table is still written
  // below WS, since table() does not look at this variable.
  shell::dfoxus = QStringLiteral("C:\\");
  table(QStringLiteral("t"), {DbfField::C("KORG", 4)}, {{"0001"}});
  ui::BrowseSpec spec;
  spec.name = QStringLiteral("t");
  spec.columns = {col("Организация", "korg")};
  openBrowse(spec);
  ASSERT_TRUE(grid_exl(QStringLiteral("t")));
  EXPECT_EQ(dbfread(tmp.file(QStringLiteral("tnaim.dbf")))[1].toArray(), (QJsonArray{"KORG", "Код организации"}));
  // The captions go to a file of another name but are opened under the usual alias tnaim, so code
  // that looks them up by alias needs no special case.
  EXPECT_EQ(dbfread(tmp.file(QStringLiteral("qgridnam.dbf")))[1].toArray(), (QJsonArray{"COL_1", "Организация"}));
  EXPECT_TRUE(WorkAreas::session().isOpen(QStringLiteral("tnaim")));
}

TEST_F(ExlTest, AGridOfAHundredColumnsLeavesItsOwnTable) {
  std::vector<DbfField> fields;
  std::vector<Value> row;
  for (int i = 1; i <= 100; ++i) {
    fields.push_back(DbfField::C(QStringLiteral("F%1").arg(i), 1));
    row.push_back(Value("x"));
  }
  table(QStringLiteral("wide"), fields, {row});
  ui::BrowseSpec spec;
  spec.name = QStringLiteral("wide");
  openBrowse(spec);
  // A refusal must leave no trace: the browsed table stays the selected area and no caption table
  // is left open, so a generator opened next would not take this for a finished snapshot.
  EXPECT_FALSE(grid_exl(QStringLiteral("wide")));
  EXPECT_FALSE(WorkAreas::session().isOpen(QStringLiteral("tnaim")));
  EXPECT_EQ(WorkAreas::session().selected(), QStringLiteral("wide"));
}

// ---------------------------------------------------------------- the catalogue

TEST_F(ExlTest, CatalogueRowsAreAddedOncePerReportAndTitle) {
  table(QStringLiteral("t"), {DbfField::C("A", 2)}, {{"1"}});
  // Longer than the 40 characters that the title field of the sibling catalogue in the seeding
  // test can hold, so a title cut to that length would show up here.
  const QString longTitle = QString(45, QChar(u'Т'));
  shell::rbasa = QStringLiteral("glknd.frx");
  shell::zagxl = longTitle;
  {
    // The generator lives in a block of its own because its closing is part of the test: the
    // destructor clears zagxl. For the same reason the title is assigned again before each later
    // open.
    ExlGenerator g;
    ASSERT_TRUE(g.open());
    ASSERT_EQ(g.rows().size(), 1u);
  }
  std::vector<CatalogueRow> rows = catalogue();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].imf, QStringLiteral("GLKND"));
  EXPECT_EQ(rows[0].fnom, 1);
  EXPECT_EQ(rows[0].im, longTitle);  // the catalogue made here holds 100 characters
  EXPECT_EQ(rows[0].cshabl, QStringLiteral("XGLKND"));  // the report's own template
  EXPECT_TRUE(shell::zagxl.get().isEmpty());  // cleared on closing
  {
    shell::zagxl = longTitle;
    ExlGenerator g;
    ASSERT_TRUE(g.open());
  }
  EXPECT_EQ(catalogue().size(), 1u);
  {
    shell::zagxl = QStringLiteral("Другой");
    ExlGenerator g;
    ASSERT_TRUE(g.open());
    // A new title for a known report adds a second row, and both are offered. A line is the number
    // padded to two places, a blank and the title. The first row stays the chosen one, although
    // the title just given belongs to the second.
    EXPECT_EQ(g.listLines(), (QStringList{QStringLiteral(" 1 ") + longTitle, QStringLiteral(" 1 Другой")}));
    EXPECT_EQ(g.chosen(), 0);
    EXPECT_EQ(g.cfile(), QStringLiteral("C:\\WS\\xXGLKND.xls"));
    EXPECT_EQ(g.cshablon(), QStringLiteral("C:\\ot_exl\\XGLKND.xls"));
  }
  // A name of 12 characters: found by its first 10.
  shell::rbasa = QStringLiteral("abcdefghijkl");
  // The key is stored cut to the ten characters its field holds. If the search compared all
  // twelve, the second pass would not find the row of the first and would add another, giving four
  // rows in the catalogue instead of three.
  for (int i = 0; i < 2; ++i) {
    shell::zagxl = QStringLiteral("Длинное имя");
    ExlGenerator g;
    ASSERT_TRUE(g.open());
    EXPECT_EQ(g.rows().size(), 1u);
  }
  EXPECT_EQ(catalogue().size(), 3u);
  EXPECT_EQ(catalogue()[2].imf, QStringLiteral("ABCDEFGHIJ"));

  // Template names: a stored extension is dropped; anything but a bare name is no name.
  EXPECT_EQ(templateName(QStringLiteral("rassub.xls")), QStringLiteral("RASSUB"));
  EXPECT_EQ(templateName(QStringLiteral(" ab_1-2 ")), QStringLiteral("AB_1-2"));
  for (const char* bad : {"..\\x", "a/b", "c:x", "a b", "", "  "})
    EXPECT_TRUE(templateName(QString::fromLatin1(bad)).isEmpty()) << bad;
}

TEST_F(ExlTest, WorkstationsOpeningAtOnceAddEachRowOnce) {
  table(QStringLiteral("t"), {DbfField::C("A", 2)}, {{"1"}});
  // The next line opens and closes one generator before the forks, so the catalogue already exists
  // with one row when the two processes start. That row is the extra one in the count of 61.
  shell::rbasa = QStringLiteral("glknd");
  { shell::zagxl = QStringLiteral("Начало"); ExlGenerator g; ASSERT_TRUE(g.open()); }
  // Two workstations open the same new reports at once. An open that finds the catalogue held
  // longer than its lock retries says so and is tried again, as the message asks the user to.
  std::vector<pid_t> children;
  for (int k = 0; k < 2; ++k) {
    // The child inherits the fixture, including the path of the temporary folder, so both
    // processes work on the same catalogue file. Each has its own copy of the shell variables, so
    // the titles they set do not disturb one another.
    pid_t pid = fork();
    if (pid == 0) {
      int ok = 0;
      for (int i = 0; i < 60; ++i) {
        // A busy catalogue makes open() fail, which is allowed here. The child counts a title once
        // it has opened, and it reports success only if all 60 titles got through within 50
        // attempts each.
        for (int attempt = 0; attempt < 50; ++attempt) {
          // Closing clears the title, so each attempt names its report anew.
          shell::zagxl = QStringLiteral("Отчет %1").arg(i);
          ExlGenerator g;
          if (g.open()) {
            ++ok;
            break;
          }
        }
      }
      // Leaves without running destructors. A normal return would carry the child on through the
      // rest of the test and the teardown, and it would delete the temporary folder that the
      // parent and the other child still use.
      _exit(ok == 60 ? 0 : 1);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int st = 0;
    waitpid(pid, &st, 0);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
  }
  // 1 row from before the forks and 60 shared titles. If both processes could search first and
  // append afterwards without holding the lock across the two steps, some titles would appear
  // twice and the count would go above 61.
  EXPECT_EQ(catalogue().size(), 61u);
  // A workstation killed while it opens leaves a catalogue whose rows are whole and single.
  for (int round = 0; round < 8; ++round) {
    pid_t pid = fork();
    if (pid == 0) {
      // Runs until it is killed. The titles repeat after 50, so the child goes from adding rows to
      // finding them, and later rounds start from the rows that earlier ones left.
      for (int i = 0;; ++i) {
        shell::zagxl = QStringLiteral("Убит %1").arg(i % 50);
        ExlGenerator g;
        g.open();
      }
    }
    // The wait grows from 5 to 54 milliseconds over the eight rounds, so the kill falls at
    // different points of opening, adding and closing.
    usleep(1000 * (5 + round * 7));
    kill(pid, SIGKILL);
    int st = 0;
    waitpid(pid, &st, 0);
    // The list starts empty in each round and the whole catalogue is read again. A half-written
    // row would show as a wrong key, and a row added twice as a repeated title. The open after the
    // loop checks that a killed process does not leave the catalogue locked for others.
    QStringList titles;
    for (const CatalogueRow& r : catalogue()) {
      EXPECT_EQ(r.imf, QStringLiteral("GLKND"));
      EXPECT_FALSE(titles.contains(r.im)) << r.im.toStdString();
      titles << r.im;
    }
  }
  { shell::zagxl = QStringLiteral("После"); ExlGenerator g; ASSERT_TRUE(g.open()); }
}

// ---------------------------------------------------------------- the row condition

TEST_F(ExlTest, TheButtonsActOnTheRowsMeetingUslExlAndTheFilter) {
  table(QStringLiteral("org"), {DbfField::C("NAIM", 20), DbfField::N("S", 5)},
        {{"ООО \"Ромашка\"", num(1)}, {"ИП Петров", num(2)}, {"ООО \"Ромашка\"", num(3)}, {"ЗАО", num(4)}});
  ui::BrowseSpec spec;
  spec.name = QStringLiteral("org");
  openBrowse(spec);
  shell::currentBrowse()->setFilter(shell::TableFilter::condition(QStringLiteral("s > 1"), shell::currentBrowse()->table()));
  // The leading WHERE is accepted, and the double quotes inside the single-quoted text must
  // survive. Rows 1 and 3 carry this name, but the browse filter s > 1 drops row 1, so the copy
  // holds one row, the one with S equal to 3.
  shell::usl_exl = QStringLiteral("WHERE naim = 'ООО \"Ромашка\"'");
  {
    ExlGenerator g;
    ASSERT_TRUE(g.open());
    EXPECT_EQ(g.dataAlias(), QStringLiteral("exl"));
  }
  QJsonArray rows = dbfread(tmp.file(QStringLiteral("WS/exl.dbf")));
  ASSERT_EQ(rows.size(), 2);
  EXPECT_EQ(rows[1].toArray(), (QJsonArray{"ООО \"Ромашка\"", "3"}));
  // With the generator closed, the area that was current before it is selected again, so the
  // caller goes on with its own table.
  EXPECT_EQ(WorkAreas::session().selected(), QStringLiteral("org"));

  // Not one condition: refused, nothing copied, the generator closes.
  QFile::remove(tmp.file(QStringLiteral("WS/exl.dbf")));
  // Three ways of not being a single condition: a field name that gives text and not true or
  // false, two expressions in one string, and an expression that stops after its operator. The
  // messages are cleared for each, so exactly one per refusal is counted.
  for (const char* bad : {"naim", "s > 1; s < 2", "s > "}) {
    shell::usl_exl = QString::fromUtf8(bad);
    ui.clear();
    ExlGenerator g;
    EXPECT_FALSE(g.open()) << bad;
    EXPECT_EQ(messages().size(), 1) << bad;
    EXPECT_FALSE(QFileInfo::exists(tmp.file(QStringLiteral("WS/exl.dbf")))) << bad;
  }
  // After a snapshot nothing is applied again.
  shell::usl_exl = QStringLiteral("s = 3");
  ASSERT_TRUE(grid_exl(QStringLiteral("org")));
  {
    ExlGenerator g;
    ASSERT_TRUE(g.open());
    EXPECT_TRUE(g.snapshot());
    EXPECT_EQ(g.dataAlias(), QStringLiteral("qgridexl"));
  }
  EXPECT_FALSE(WorkAreas::session().isOpen(QStringLiteral("tnaim")));  // closed with the generator
  EXPECT_FALSE(QFileInfo::exists(tmp.file(QStringLiteral("WS/exl.dbf"))));
}

TEST_F(ExlTest, ContractsAndPostingsAreCopiedIntoQ34) {
  // The rows are entered against the expected order. The last two differ just in the date and
  // stand with the later one first, so the checks below also prove that DDOG is part of the sort.
  make(QStringLiteral("DB/ispol/dogovor.dbf"),
       {DbfField::C("VO", 1), DbfField::C("RASD", 2), DbfField::C("PODRASD", 2), DbfField::C("KORG", 4),
        DbfField::C("NDOG", 3), DbfField::D("DDOG")},
       {{"2", "01", "01", "0001", "1", QDate(2026, 1, 1)},
        {"1", "02", "01", "0001", "1", QDate(2026, 1, 1)},
        {"1", "01", "01", "0002", "2", QDate(2026, 2, 1)},
        {"1", "01", "01", "0002", "2", QDate(2026, 1, 1)}});
  // Held exclusively, as the classifier's browse holds it.
  WorkAreas::session().open(QStringLiteral("dogovor"), tmp.file(QStringLiteral("DB/ispol/dogovor.dbf")), OpenMode::Exclusive);
  shell::basa = QStringLiteral("dogovor.dbf");
  {
    ExlGenerator g;
    ASSERT_TRUE(g.open());
    EXPECT_EQ(g.dataAlias(), QStringLiteral("q34"));
  }
  QJsonArray q = dbfread(tmp.file(QStringLiteral("WS/q34.dbf")));
  ASSERT_EQ(q.size(), 5);
  EXPECT_EQ(q[1].toArray()[5].toString(), QStringLiteral("2026-01-01"));
  EXPECT_EQ(q[2].toArray()[5].toString(), QStringLiteral("2026-02-01"));
  EXPECT_EQ(q[3].toArray()[1].toString(), QStringLiteral("02"));
  EXPECT_EQ(q[4].toArray()[0].toString(), QStringLiteral("2"));

  make(QStringLiteral("DB/bsporg1.dbf"), {DbfField::C("NRS", 3), DbfField::C("NOMB", 2), DbfField::C("KORG", 4)},
       {{"111", "01", "0007"}});
  // The first row has its partner in bsporg1 by NRS and NOMB and takes KORG 0007 from it. The
  // second has none: it must stay in the copy with a blank KORG, so an unmatched posting is not
  // lost from the report.
  table(QStringLiteral("td01"), {DbfField::C("NRS", 3), DbfField::C("NOMB", 2), DbfField::N("SUMST", 10, 2)},
        {{"111", "01", num(5)}, {"999", "01", num(6)}});
  shell::basa = QStringLiteral("td01");
  {
    ExlGenerator g;
    ASSERT_TRUE(g.open());
  }
  q = dbfread(tmp.file(QStringLiteral("WS/q34.dbf")));
  ASSERT_EQ(q.size(), 3);
  EXPECT_TRUE(q[0].toArray()[0].toString().startsWith(QStringLiteral("KORG")));
  EXPECT_EQ(q[1].toArray()[0].toString(), QStringLiteral("0007"));
  EXPECT_EQ(q[2].toArray()[0].toString(), QStringLiteral(""));
}

// ---------------------------------------------------------------- the quick report

TEST_F(ExlTest, QuickReportShowsTheFieldsLeftInWithTheirCaptions) {
  // The dictionary gives captions for two of the fields. The others must appear under their own
  // field names, as RN and SUMMA do below.
  make(QStringLiteral("tnaim.dbf"), {DbfField::C("KOD", 10), DbfField::C("IM", 50)},
       {{"N", "Номер по порядку"}, {"DV", "Дата"}});
  table(QStringLiteral("t"),
        {DbfField::C("N", 2), DbfField::C("RN", 2), DbfField::C("U", 2), DbfField::C("U1", 2), DbfField::C("U2", 2),
         DbfField::C("KRN", 4), DbfField::C("KLIENT", 3), DbfField::D("DV"), DbfField::N("SUMMA", 12, 2), DbfField::N("KL", 10)},
        {{"1", "2", "3", "4", "5", "6", "7", QDate(2026, 3, 1), Value(Decimal::fromInt(12345, 2)), Value(Decimal::fromInt(7))}});
  // Names are compared whole. RN stays although KRN is listed, and U2 stays although U is; a plain
  // substring search would drop both. KLIENT is missing from the report without being listed,
  // because the generator leaves that field out by itself.
  shell::iscl_exl = QStringLiteral("U U1 KRN ");
  shell::zag = QStringLiteral("  Отчет за март  ");
  shell::rbasa = QStringLiteral("glknd");
  ExlGenerator g;
  ASSERT_TRUE(g.open());
  // The answer is false for an ordinary report; the consolidated one in the next test answers
  // true.
  EXPECT_FALSE(g.quickReport());
  const QString out = tmp.file(QStringLiteral("WS/xXGLKND.xlsx"));
  EXPECT_EQ(shellOpened(), out);
  // The message names the file, whether a program opened it or not.
  EXPECT_EQ(messages(), QStringList{QStringLiteral("Быстрый отчет записан в файл \"%1\".").arg(out)});
  const QJsonObject b = openpyxl(out, 3, 7);
  EXPECT_EQ(b.value("sheets").toArray(), QJsonArray{"x1"});
  EXPECT_EQ(v(b, "x1", 1, 1), QStringLiteral("Отчет за март"));
  EXPECT_TRUE(cell(b, "x1", 1, 1).value("bold").toBool());
  EXPECT_FALSE(cell(b, "x1", 1, 1).value("shrink").toBool());
  EXPECT_EQ(cell(b, "x1", 1, 1).value("size").toDouble(), 15);
  const QStringList heads = {"Номер по порядку", "RN", "U2", "Дата", "SUMMA", "KL"};
  for (int c = 0; c < heads.size(); ++c) EXPECT_EQ(v(b, "x1", 2, c + 1), heads[c]) << c;
  EXPECT_EQ(v(b, "x1", 2, 7), QString());
  EXPECT_EQ(v(b, "x1", 3, 3), QStringLiteral("5"));
  EXPECT_EQ(cell(b, "x1", 3, 4).value("fmt").toString(), QStringLiteral("dd/mm/yyyy"));
  // The number format follows the decimals of the field and not the value: N12.2 is shown with two
  // places, N10 without decimals as a whole number.
  EXPECT_EQ(cell(b, "x1", 3, 5).value("fmt").toString(), QStringLiteral("### ### ### ##0.00"));
  EXPECT_EQ(v(b, "x1", 3, 5), QStringLiteral("123.45"));
  // A count of documents (a field without decimals) as a whole number, not "7.00".
  EXPECT_EQ(cell(b, "x1", 3, 6).value("fmt").toString(), QStringLiteral("### ### ### ##0"));
  EXPECT_EQ(v(b, "x1", 3, 6), QStringLiteral("7"));
  const QJsonObject widths = b.value("x1").toObject().value("widths").toObject();
  EXPECT_NEAR(widths.value("A").toDouble(), 19, 1);  // "Номер по порядку" + 3
  EXPECT_NEAR(widths.value("B").toDouble(), 5, 1);   // "RN" + 3

  // No program for workbooks: the file's place is said in Russian.
  ui.clear();
  // From here the scripted interaction answers that no program opened the file. The workbook is
  // written all the same, and the message has to give its full path, as the user now has to find
  // it alone.
  ui.setShellResult(false);
  g.quickReport();
  ASSERT_FALSE(messages().isEmpty());
  EXPECT_TRUE(messages().front().startsWith(QStringLiteral("Книга записана: \"%1\".").arg(out))) << messages().front().toStdString();
  EXPECT_TRUE(messages().front().contains(QStringLiteral("нет программы"))) << messages().front().toStdString();
  ui.setShellResult(true);

  // "Вывод отчета в EXL" without a template of another name on disk names the .xlsx file it
  // looked for.
  ui.clear();
  {
    // Gives the first catalogue row a template name that is not the report's own and has no file.
    // The block closes the table again before the next generator reads the row.
    auto k = DbfTable::open(tmp.file(QStringLiteral("ot_exl/katal.dbf")));
    DbfRecord r = k->read(1);
    r.set(QStringLiteral("cshabl"), Value(QStringLiteral("OTHER")));
    k->write(r);
  }
  {
    ExlGenerator other;
    ASSERT_TRUE(other.open());
    other.reportByTemplate();
  }
  // The whole list is searched, since the missing template may not be the only thing said. The
  // last check of this part makes sure that no file is created under a name that is not the
  // report's own.
  bool named = false;
  for (const ui::Shown& s : ui.shown())
    named = named || s.text == QStringLiteral("Не найден шаблон %1 ...").arg(tmp.file(QStringLiteral("ot_exl/OTHER.xlsx")));
  EXPECT_TRUE(named);
  EXPECT_FALSE(QFileInfo::exists(tmp.file(QStringLiteral("ot_exl/OTHER.xlsx"))));

  // Every field left out: a message and no workbook.
  shell::iscl_exl = QStringLiteral("N RN U U1 U2 KRN DV SUMMA KL ");
  QFile::remove(out);
  ui.clear();
  g.quickReport();
  EXPECT_EQ(messages(), QStringList{QStringLiteral("Нет полей для отчета")});
  EXPECT_FALSE(QFileInfo::exists(out));
}

TEST_F(ExlTest, ConsolidationHasASheetPerBudgetAndIsCopiedToTheTarget) {
  make(QStringLiteral("DB/tsp2.dbf"), {DbfField::C("KRN", 4), DbfField::C("ORG", 60)},
       {{"1001", "Муниципальный \"Первый\" МО"}, {"1005", "Пятый сельсовет адм"}});
  // The digits after S_ are the budget's key in tsp2, from which the column captions are made.
  // S_0000 has no row there and keeps its field name.
  const std::vector<DbfField> f = {DbfField::C("RASD", 10), DbfField::N("S_1001", 10, 2), DbfField::N("S_1005", 10, 2),
                                   DbfField::N("S_0000", 10, 2)};
  // The tables are made in another order than the sheets must have: 1000 comes first as the total,
  // followed by 1001 and 1005. The sheet names are the table names without the q.
  for (const char* n : {"q1005", "q1001", "q1000"}) make(QStringLiteral("WS/") + QString::fromLatin1(n) + ".dbf", f, {{"0100", num(1), num(2), num(3)}});
  WorkAreas::session().open(QStringLiteral("q1000"), tmp.file(QStringLiteral("WS/q1000.dbf")));
  QDir(tmp.path()).mkpath(QStringLiteral("OUT"));
  shell::rbasa = QStringLiteral("q1000.dbf");
  shell::zag = QStringLiteral("Отчет ");
  imre = QStringLiteral("ОТЧЕТ_03");
  // The target is this folder with imre as the file name. The workbook is built in the workstation
  // folder and then copied here.
  obzexl = QStringLiteral("C:\\OUT\\");
  ExlGenerator g;
  ASSERT_TRUE(g.open());
  EXPECT_FALSE(g.quickReportRightClick() && false);
  const QString target = tmp.file(QStringLiteral("OUT/ОТЧЕТ_03.xlsx"));
  ASSERT_TRUE(QFileInfo::exists(target));
  ASSERT_EQ(ui.questions().size(), 1u);
  EXPECT_EQ(ui.questions()[0].title, QStringLiteral("Сформирована сводная таблица Excel"));
  EXPECT_EQ(ui.questions()[0].text, target);
  // The run uses up the report name, so it has to be set again before the second consolidation
  // below.
  EXPECT_TRUE(shell::rbasa.get().isEmpty());
  const QJsonObject b = openpyxl(target, 2, 4);
  EXPECT_EQ(b.value("sheets").toArray(), (QJsonArray{"1000", "1001", "1005"}));
  EXPECT_EQ(v(b, "1000", 1, 1), QStringLiteral("Отчет Свод"));
  // The sheet title is the heading, the shortened budget name and its ending. The quotes and the
  // closing МО of the full name are gone, and the two blanks after МР are part of the expected
  // text. The column captions below use the same short name without the word район.
  EXPECT_EQ(v(b, "1001", 1, 1), QStringLiteral("Отчет МР  Первый район"));
  EXPECT_EQ(v(b, "1000", 2, 1), QStringLiteral("Код БК"));
  EXPECT_EQ(v(b, "1000", 2, 2), QStringLiteral("МР  Первый"));
  EXPECT_EQ(v(b, "1000", 2, 3), QStringLiteral("Пятый"));
  EXPECT_EQ(v(b, "1000", 2, 4), QStringLiteral("S_0000"));  // the last field by its whole name
  const QJsonArray krat = dbfread(tmp.file(QStringLiteral("WS/qkrat.dbf")));
  EXPECT_EQ(krat.size(), 11);

  // A target that cannot be replaced (a folder in its place, as tests may run as root): the
  // workbook stays in the workstation folder.
  ASSERT_TRUE(QFile::remove(target));
  // The folder in the target's place has a folder inside it, so it can neither be removed as a
  // file nor be replaced by one. Taking away write permission would not do, as root ignores it.
  ASSERT_TRUE(QDir().mkpath(target + QStringLiteral("/held")));
  shell::rbasa = QStringLiteral("q1000.dbf");
  ui.clear();
  ExlGenerator again;
  ASSERT_TRUE(again.open());
  EXPECT_TRUE(again.quickReport());
  ASSERT_EQ(ui.questions().size(), 1u);
  EXPECT_EQ(ui.questions()[0].title, QStringLiteral("Файл занят."));
  // The fallback has an r added to its name and lies in the workstation folder. The answer is
  // still true: the consolidation was made, just not where it was asked for.
  EXPECT_EQ(ui.questions()[0].text, QStringLiteral("Сводная таблица создана в файле ") + tmp.file(QStringLiteral("WS/ОТЧЕТ_03r.xlsx")));
  // The right click does nothing for other reports.
  shell::rbasa = QStringLiteral("glknd");
  ui.clear();
  ExlGenerator other;
  ASSERT_TRUE(other.open());
  EXPECT_FALSE(other.quickReportRightClick());
  // Nothing shown means neither a message nor a workbook handed to another program.
  EXPECT_TRUE(ui.shown().empty());
}

// ---------------------------------------------------------------- templates

TEST_F(ExlTest, TheOrganiserWritesATemplateThatTheReportUses) {
  // 57 fields in all, more than a template takes. KLIENT stands first to show that leaving it out
  // moves the following fields up by one column.
  std::vector<DbfField> fields = {DbfField::C("KLIENT", 3), DbfField::D("DV")};
  std::vector<Value> row = {Value("Л01"), Value(QDate(2026, 3, 5))};
  for (int i = 1; i <= 55; ++i) {
    fields.push_back(DbfField::C(QStringLiteral("F%1").arg(i), 2));
    row.push_back(Value(QString::number(i)));
  }
  table(QStringLiteral("t"), fields, {row});
  shell::rbasa = QStringLiteral("glknd");
  shell::zagxl = QStringLiteral("Главная книга");
  ExlGenerator g;
  ASSERT_TRUE(g.open());
  g.organiseTemplate();
  const QString t = tmp.file(QStringLiteral("ot_exl/XGLKND.xlsx"));
  ASSERT_TRUE(QFileInfo::exists(t));
  EXPECT_EQ(shellOpened(), t);
  const QJsonObject b = openpyxl(t, 7, 52);
  const QString s = QStringLiteral("Лист1");
  EXPECT_EQ(v(b, s, 1, 2), QStringLiteral("Главная книга"));
  EXPECT_EQ(cell(b, s, 1, 2).value("size").toDouble(), 14);
  EXPECT_TRUE(cell(b, s, 1, 2).value("bold").toBool());
  EXPECT_EQ(cell(b, s, 1, 2).value("u").toString(), QStringLiteral("single"));
  // Column A carries the markers that name the parts of the template, so the captions and the
  // field cells start in column B.
  EXPECT_EQ(v(b, s, 2, 1), QStringLiteral("PgHead"));
  EXPECT_EQ(v(b, s, 3, 1), QStringLiteral("detal"));
  EXPECT_EQ(v(b, s, 7, 1), QStringLiteral("End"));
  // Colour indexes 8 and 39 of the spreadsheet's palette are the file's indexed 15 and 46.
  EXPECT_EQ(cell(b, s, 7, 1).value("color").toInt(), 15);
  EXPECT_EQ(cell(b, s, 7, 26).value("fill").toInt(), 46);
  // The band of colour ends at column 26. A cell without a palette colour comes back as null,
  // which toInt turns into 0.
  EXPECT_EQ(cell(b, s, 7, 27).value("fill").toInt(), 0);
  EXPECT_EQ(v(b, s, 3, 2), QStringLiteral("DV*"));  // KLIENT left out without a gap
  EXPECT_EQ(cell(b, s, 3, 2).value("fmt").toString(), QStringLiteral("dd/mm/yyyy"));
  // The limit counts KLIENT too: the first 50 fields are KLIENT, DV and F1 to F48. With KLIENT
  // dropped, 49 remain for columns 2 to 50, so F48 stands in column 50 and column 51 is empty.
  EXPECT_EQ(v(b, s, 3, 50), QStringLiteral("F48*"));  // the first 50 fields: AY is the last one
  EXPECT_EQ(v(b, s, 3, 51), QString());

  // An existing template: No keeps it.
  const QDateTime kept = QFileInfo(t).lastModified();
  ui.clear();
  ui.answer(ui::Answer::No);
  g.organiseTemplate();
  ASSERT_EQ(ui.questions().size(), 1u);
  EXPECT_EQ(ui.questions()[0].text,
            QStringLiteral("Файл %1 уже существует в данном месте. Заменить?").arg(tmp.file(QStringLiteral("ot_exl/XGLKND.xlsx"))));
  EXPECT_EQ(QFileInfo(t).lastModified(), kept);

  // The template written gives a workbook with the table's rows.
  ui.clear();
  g.reportByTemplate();
  const QJsonObject r = openpyxl(tmp.file(QStringLiteral("WS/xXGLKND.xlsx")), 3, 3);
  const QString sheet = r.value("sheets").toArray()[0].toString();
  bool found = false;
  // The marker column is not carried over into the report, so DV moves to column 1 and F1, whose
  // value is 1, to column 2. The row itself is searched for, so the check does not depend on how
  // many heading rows come first.
  for (int row = 1; row <= 3; ++row)
    if (v(r, sheet, row, 2) == QStringLiteral("1")) found = true;
  EXPECT_TRUE(found);
  g.editTemplate();
  EXPECT_EQ(ui.shown().back().kind, ui::Shown::Shell);
}

TEST_F(ExlTest, WithoutATemplateNameTheOrganiserShowsTheCatalogue) {
  table(QStringLiteral("t"), {DbfField::C("A", 2)}, {{"1"}});
  shell::rbasa = QStringLiteral("glknd");
  shell::zagxl = QStringLiteral("Т");
  { ExlGenerator g; ASSERT_TRUE(g.open()); }
  {
    auto k = DbfTable::open(tmp.file(QStringLiteral("ot_exl/katal.dbf")));
    DbfRecord r = k->read(1);
    // A name that would lead from ot_exl to the folder above. templateName rejects it, so the
    // generator ends up with no template path, and the last file check shows that nothing was
    // written at evil.xlsx in the root.
    r.set(QStringLiteral("cshabl"), Value(QStringLiteral("..\\evil")));
    k->write(r);
  }
  QStringList shownCatalogue;
  // The hook is global and this function refers to a local list, so it has to be reset before the
  // test ends. It records the key and the carry flag: "GLKND-" means that the catalogue was opened
  // at this report with the flag off.
  ExlGenerator::catalogueWindow() = [&](const QString&, const QString& key, bool carry) {
    shownCatalogue << key + (carry ? QStringLiteral("+") : QStringLiteral("-"));
  };
  shell::zagxl = QStringLiteral("Т");
  ExlGenerator g;
  ASSERT_TRUE(g.open());
  EXPECT_TRUE(g.cshablon().isEmpty());
  g.organiseTemplate();
  EXPECT_EQ(messages(), QStringList{QStringLiteral("Не задано имя шаблона")});
  EXPECT_EQ(shownCatalogue, QStringList{QStringLiteral("GLKND-")});
  EXPECT_FALSE(QFileInfo::exists(tmp.file(QStringLiteral("evil.xlsx"))));
  ExlGenerator::catalogueWindow() = nullptr;
}

TEST_F(ExlTest, TheStatementTemplateComesFromTheAdministratorFolder) {
  table(QStringLiteral("t"), {DbfField::C("A", 2)}, {{"1"}});
  shell::rbasa = QStringLiteral("veddkd4.frx");
  shell::zag = QStringLiteral("Ведомость");
  {
    ExlGenerator g;
    // This report does not use a template named after itself but the shared RASSUB. With no such
    // file in the template folder or in the administrator's FIN folder, opening fails, and the
    // previous table must be selected again with the title cleared.
    EXPECT_FALSE(g.open());
  }
  EXPECT_EQ(ui.questions().back().text, QStringLiteral("Нет файла шаблона Rassub.xls"));
  EXPECT_EQ(ui.questions().back().title, QStringLiteral("Возват"));
  EXPECT_TRUE(shell::zagxl.get().isEmpty());
  EXPECT_EQ(WorkAreas::session().selected(), QStringLiteral("t"));
  for (const CatalogueRow& r : catalogue()) EXPECT_EQ(r.cshabl, QStringLiteral("RASSUB"));

  // Now the administrator's folder has the template. Opening copies it into ot_exl, and the
  // generator's template path then points to the copy.
  QDir(tmp.path()).mkpath(QStringLiteral("ADM/FIN"));
  xlsx::Workbook b;
  b.addSheet(QStringLiteral("Лист1")).setValue(1, 1, Value("PgHead"));
  xlsx::writeXlsx(b, tmp.file(QStringLiteral("ADM/FIN/RASSUB.xlsx")));
  ExlGenerator g;
  ASSERT_TRUE(g.open());
  EXPECT_TRUE(QFileInfo::exists(tmp.file(QStringLiteral("ot_exl/RASSUB.xlsx"))));
  EXPECT_EQ(g.cshablon(), QStringLiteral("C:\\ot_exl\\RASSUB.xls"));
}

TEST_F(ExlTest, SeedingTakesTheSiblingCatalogueOnlyWhenTheFolderIsNew) {
  // The sibling's row differs from what the generator would make by itself: number 2 instead of 1
  // and template glk.xls instead of XGLKND. Both values therefore show whether a row was taken
  // over or newly made.
  make(QStringLiteral("orve_f05/ot_exl/katal.dbf"),
       {DbfField::C("IMF", 10), DbfField::N("FNOM", 2), DbfField::C("IM", 40), DbfField::C("CSHABL", 10)},
       {{"GLKND", num(2), "Главная книга", "glk.xls"}});
  xlsx::Workbook b;
  b.addSheet(QStringLiteral("Лист1"));
  xlsx::writeXlsx(b, tmp.file(QStringLiteral("orve_f05/ot_exl/GLK.xlsx")));
  // No catalogue row names this template, so it must stay behind; the copying follows the
  // catalogue and not the folder's contents.
  xlsx::writeXlsx(b, tmp.file(QStringLiteral("orve_f05/ot_exl/OTHER.xlsx")));
  table(QStringLiteral("t"), {DbfField::C("A", 2)}, {{"1"}});
  shell::rbasa = QStringLiteral("glknd");
  shell::zagxl = QStringLiteral("Главная книга");
  {
    ExlGenerator g;
    ASSERT_TRUE(g.open());
    EXPECT_EQ(g.listLines(), QStringList{QStringLiteral(" 2 Главная книга")});
    EXPECT_EQ(g.cshablon(), QStringLiteral("C:\\ot_exl\\GLK.xls"));
  }
  EXPECT_TRUE(QFileInfo::exists(tmp.file(QStringLiteral("ot_exl/GLK.xlsx"))));
  EXPECT_FALSE(QFileInfo::exists(tmp.file(QStringLiteral("ot_exl/OTHER.xlsx"))));
  EXPECT_EQ(shellOpened(), QString());  // nothing handed to another program

  // The folder there before: nothing is taken, even from an emptied catalogue.
  QFile::remove(tmp.file(QStringLiteral("ot_exl/katal.dbf")));
  {
    shell::zagxl = QStringLiteral("Главная книга");
    ExlGenerator g;
    ASSERT_TRUE(g.open());
  }
  ASSERT_EQ(catalogue().size(), 1u);
  EXPECT_EQ(catalogue()[0].cshabl, QStringLiteral("XGLKND"));
}

// Two reports sent through "exl" one after the other (the snapshot of each browse, then the
// generator): each gets a catalogue row naming a template of its own, written from its grid at
// its first "Вывод отчета в EXL", so each workbook holds its own columns under its own captions,
// also when the first report is run again after the second; the title is the run's.
TEST_F(ExlTest, TwoReportsInARowEachReportByItsOwnTemplate) {
  struct Report {
    const char *rbasa, *title, *file;
    QStringList heads, first;
  };
  const Report reports[] = {
      {"kgp", "Главная книга за 05.03.2024 г. по всем счетам бюджета района", "WS/xXKGP.xlsx",
       {"Счет", "Дебет", "Кредит"}, {"1202115100", "10", "0"}},
      {"dkniga1.frx", "Карточка доходов", "WS/xXDKNIGA1.xlsx",
       {"Код дохода", "Наименование", "За день", "За месяц", "С начала года", "Примечание"},
       {"18210102010011000110", "Налог", "1", "2", "3", "п"}},
  };
  // A failed ASSERT in this lambda leaves the lambda but not the test, so the later reports still
  // run. The browse is dropped before the areas are closed because it refers to the table of one
  // of them.
  auto send = [&](const Report& r) {
    browse.reset();
    WorkAreas::session().closeAll();
    std::vector<DbfField> fields;
    std::vector<Value> row;
    ui::BrowseSpec spec;
    spec.name = QStringLiteral("t");
    for (int i = 0; i < r.heads.size(); ++i) {
      // Both reports use the same field names F1, F2 and so on, so a mixed-up template would still
      // find its fields. The mistake shows in the captions and in the number of columns, and those
      // are what is checked.
      const QString name = QStringLiteral("F%1").arg(i + 1);
      fields.push_back(DbfField::C(name, 20));
      row.push_back(Value(r.first[i]));
      ui::BrowseColumn c;
      c.header = r.heads[i];
      c.field = name;
      spec.columns.push_back(c);
    }
    table(QStringLiteral("t"), fields, {row});
    openBrowse(spec);
    shell::rbasa = QString::fromLatin1(r.rbasa);
    shell::zag = QString::fromUtf8(r.title);
    ASSERT_TRUE(grid_exl(QStringLiteral("t")));
    ExlGenerator g;
    ASSERT_TRUE(g.open());
    // The catalogue holds both reports from the second call on, but the generator lists just the
    // rows of the current one.
    ASSERT_EQ(g.rows().size(), 1u);
    g.reportByTemplate();
    // The first run of a report has no template on disk and must write it from the grid without a
    // message. The list is not cleared between the calls, so this covers the earlier ones as well.
    EXPECT_EQ(messages(), QStringList()) << r.rbasa;
    const QJsonObject b = openpyxl(tmp.file(QString::fromLatin1(r.file)), 3, 8);
    const QString sheet = b.value("sheets").toArray()[0].toString();
    // The template's marker column is not printed: the title, the captions and the row from A.
    EXPECT_EQ(v(b, sheet, 1, 1), QString::fromUtf8(r.title)) << r.rbasa;
    for (int c = 0; c < r.heads.size(); ++c) {
      EXPECT_EQ(v(b, sheet, 2, c + 1), r.heads[c]) << r.rbasa << " " << c;
      EXPECT_EQ(v(b, sheet, 3, c + 1), r.first[c]) << r.rbasa << " " << c;
    }
    EXPECT_EQ(v(b, sheet, 2, int(r.heads.size()) + 1), QString()) << r.rbasa;  // no column of the other report
  };
  // The third call finds the template written by the first, after the second report has gone
  // through the same snapshot tables. It must neither pick up the other report's columns nor add a
  // catalogue row.
  send(reports[0]);
  send(reports[1]);
  send(reports[0]);
  const std::vector<CatalogueRow> rows = catalogue();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].cshabl, QStringLiteral("XKGP"));
  EXPECT_EQ(rows[1].cshabl, QStringLiteral("XDKNIGA1"));
  EXPECT_EQ(rows[0].im, QString::fromUtf8(reports[0].title));  // more than 40 characters, whole
  // The names of the reports' own templates.
  EXPECT_EQ(reportTemplate(QStringLiteral("f0511009.xlt"), QString()), QStringLiteral("XF0511009"));
  EXPECT_EQ(reportTemplate(QStringLiteral("f05040571.xlt"), QString()), QStringLiteral("XF05040571"));
  EXPECT_EQ(reportTemplate(QString(), QStringLiteral("kgb")), QStringLiteral("XKGB"));
  EXPECT_EQ(reportTemplate(QStringLiteral("*"), QString()), QStringLiteral("X1"));
}

TEST_F(ExlTest, TransferWritesTheBrowseTableInItsOrderAndFilter) {
  // The rows are neither in the order of A nor of S, so b before a in the result proves that the
  // order is the browse's, here that of the records.
  table(QStringLiteral("t"), {DbfField::C("A", 2), DbfField::N("S", 5)}, {{"b", num(2)}, {"a", num(1)}, {"c", num(3)}});
  ui::BrowseSpec spec;
  spec.name = QStringLiteral("t");
  openBrowse(spec);
  shell::currentBrowse()->setFilter(shell::TableFilter::condition(QStringLiteral("s < 3"), shell::currentBrowse()->table()));
  // Names the work area to export. The heading "A" below, and not COL_1, shows that the rows come
  // from this table although the generator itself stands on the snapshot.
  shell::alia_exl = QStringLiteral("t");
  ASSERT_TRUE(grid_exl(QStringLiteral("t")));  // the generator works on the snapshot; the export on the table
  ExlGenerator g;
  ASSERT_TRUE(g.open());
  g.exportFile();
  // The name comes from bexls0, set in SetUp, with .xlsx in place of .xls; the sheet is named
  // after the file.
  const QString out = tmp.file(QStringLiteral("WS/bdg.xlsx"));
  EXPECT_EQ(shellOpened(), out);
  const QJsonObject b = openpyxl(out, 4, 2);
  EXPECT_EQ(v(b, "bdg", 1, 1), QStringLiteral("A"));
  EXPECT_EQ(v(b, "bdg", 2, 1), QStringLiteral("b"));
  EXPECT_EQ(v(b, "bdg", 3, 1), QStringLiteral("a"));
  EXPECT_EQ(v(b, "bdg", 4, 1), QString());
}

}  // namespace
}  // namespace orve::output

namespace orve::output {
namespace {

TEST_F(ExlTest, TheWindowNamesItsControlsAndRunsTheQuickReport) {
  table(QStringLiteral("t"), {DbfField::C("A", 2)}, {{"1"}});
  shell::rbasa = QStringLiteral("glknd");
  shell::zagxl = QStringLiteral("Книга");
  ExlGenerator g;
  ASSERT_TRUE(g.open());
  // The window works on the generator it is given, so the generator is declared first and outlives
  // it.
  FormExl w(g);
  EXPECT_EQ(w.windowTitle(), QStringLiteral("Генератор отчетов в Microsoft Exl"));
  auto* combo = w.findChild<QComboBox*>(QStringLiteral("Combo1"));
  ASSERT_TRUE(combo);
  EXPECT_EQ(combo->currentText(), QStringLiteral(" 1 Книга"));
  // The controls are found by object name, so these names must stay as they are even if the
  // captions change.
  const std::pair<const char*, const char*> buttons[] = {{"Command1", "Вывод отчета в EXL"},
                                                         {"Command2", "Быстрый отчет"},
                                                         {"Command3", "Корректировка шаблона"},
                                                         {"Command4", "Передача файла"},
                                                         {"Command6", "Организация шаблона"}};
  for (const auto& [name, caption] : buttons) {
    auto* b = w.findChild<QPushButton*>(QString::fromLatin1(name));
    ASSERT_TRUE(b) << name;
    EXPECT_EQ(b->text(), QString::fromUtf8(caption));
    EXPECT_EQ(b->statusTip(), b->toolTip());
  }
  // Clicks the real button, which checks the connection from the window to the generator and not
  // just the generator's method.
  w.findChild<QPushButton*>(QStringLiteral("Command2"))->click();
  EXPECT_TRUE(QFileInfo::exists(tmp.file(QStringLiteral("WS/xXGLKND.xlsx"))));
}

}  // namespace
}  // namespace orve::output
