// The run of the description-driven import through "Импорт" of the form: its stops, the reading
// procedure's path, the cleaning, the working column list, the row terms and values, the
// selection into `q33` read back by python3-dbfread, a Word source converted first, the source
// preview ended by key, and a large sheet's total against the sum worked out here.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTimer>
#include <random>

#include "import/checks.h"
#include "import/completion.h"
#include "import/fields.h"
#include "import/registers.h"
#include "import/for_impv.h"
#include "import/keywords.h"
#include "import/lease.h"
#include "import/run.h"
#include "import/sources.h"
#include "import/tests/browsewatch.h"
#include "import/tests/documents.h"
#include "import/tests/fixture.h"
#include "platform/ui/browse.h"
#include "platform/ui/mainwindow.h"
#include "platform/ui/keys.h"
#include "shell/areas.h"
#include "shell/browsekit.h"
#include "shell/brwtoolbar.h"
#include "statement/editor.h"

namespace orve::import::test {
namespace {

using Cells = std::vector<std::tuple<int, int, Value>>;

// One row of the description table, ready to import as it stands: correspondence, period and kind
// are filled, the other fields empty. A test alters just the fields it is about and hands the
// result to description().
struct Setv {
  // Two nine-character accounts with one blank between them, debit first. The selection splits
  // them: the default comes back from `q33` as nd 140110000 and nk 110110000.
  QString ndnk = QStringLiteral("140110000 110110000");
  QString period = QStringLiteral("за дату");
  QString dproc, chet, kodbk, dkd, kodf;
  QString vid = QStringLiteral("Выписка");
};

// A station with the surroundings the import run reads. The `shell` variables and the registered
// run outlive a test, so the constructor gives them known values, and each case that needs a clean
// start makes its own object.
struct Importing : Station {
  ImportRun before;
  std::unique_ptr<ui::MainWindow> main;
  Importing() {
    // "kgf2" in this variable turns the run into the statement of balances, with other stops and
    // other row terms. It is emptied here so that a value set by an earlier test does not steer
    // the next one.
    shell::mgrbrw = QString();
    shell::vidbud = QStringLiteral("2");
    shell::puth01 = QString();
    shell::grparol = QString();
    shell::vvvkrn = QString();
    shell::rchet = kChet;
    shell::rnbank = QStringLiteral("001");
    // Comes back as `dv` of the selected rows when the sheet maps no date.
    shell::rdv = QDate(2024, 3, 5);
    // The target item is kept one character longer than this number: with 7, "0110012345" is
    // stored as "01100123". Tests with ten-character items raise it to 10.
    shell::kolscst = 7;
    ui::installKeyDispatcher();
    // setImportRun hands back the run that was registered before; the destructor needs it to undo
    // this.
    before = setImportRun(importByDescription);
    // The run stops at a chart of accounts without `rasdel`, so the default chart has one. An
    // account of the description counts as known if its characters 2 to 6 occur here: 120211000
    // and even 920211000 match 120211510 through "20211", while 130311000 does not.
    classifierTable(dir.path(), "pbch", {{{"bch", "120211510"}, {"rasdel", "1"}}});
  }
  ~Importing() { setImportRun(before); }
  void description(const Setv& d, int ident = 1) {
    // Removed first, so that a second call within a test leaves one description and not two.
    QFile::remove(table("xl_setv.dbf"));
    auto t = DbfTable::create(table("xl_setv.dbf"), xlSetvFields());
    DbfRecord r = t->blank();
    // `tipf` stays "Excel" even in the tests that import a .rtf or .docx; there the extension of
    // the path makes the difference.
    const std::pair<const char*, QString> values[] = {{"vid", d.vid},     {"tipf", QStringLiteral("Excel")}, {"kodf", d.kodf},
                                                      {"ndnk", d.ndnk},   {"kodbk", d.kodbk},              {"dkd", d.dkd},
                                                      {"chet", d.chet},   {"period", d.period},            {"dproc", d.dproc}};
    // The same number must stand in `nastr_id` of the form, which open() sets, and in `set_id` of
    // the column map, which map() fixes at 1. With another number the form, the description and
    // its columns do not meet.
    r.set(QStringLiteral("ident"), ident);
    for (const auto& [f, v] : values) r.set(QString::fromLatin1(f), v);
    t->append(r);
  }
  // The column map of description 1: (caption, column, field) in order.
  void map(const std::vector<std::tuple<QString, int, QString>>& rows) {
    // As with the description, a repeated call replaces the whole map. The cases of the stop test
    // rely on it: they start from a map with column 0 and put another in its place.
    QFile::remove(table("xl_compv.dbf"));
    auto t = DbfTable::create(table("xl_compv.dbf"), xlCompvFields());
    int n = 0;
    for (const auto& [caption, column, field] : rows) {
      DbfRecord r = t->blank();
      r.set(QStringLiteral("set_id"), 1);
      // Numbered from 1 in the order of the list, so the order in which a test writes its columns
      // is the order the run takes them in.
      r.set(QStringLiteral("f_num"), ++n);
      r.set(QStringLiteral("f_cap"), caption);
      r.set(QStringLiteral("col_num"), column);
      r.set(QStringLiteral("colbas"), field);
      t->append(r);
    }
  }
  // A workbook of text rows from row 1.
  QString sheet(const std::vector<QStringList>& rows, const char* name = "v.xlsx") {
    // All cells are written as text, amounts and dates too, so "1 234,50" or "05.03.2024" goes
    // through the run's own conversion. An empty string writes no cell at all, which is how a test
    // gets a gap in a row. The path of the workbook is returned.
    Cells cells;
    for (size_t r = 0; r < rows.size(); ++r)
      for (int c = 0; c < rows[r].size(); ++c)
        if (!rows[r][c].isEmpty()) cells.emplace_back(int(r) + 1, c + 1, Value(rows[r][c]));
    return book(*this, name, cells);
  }
  // The form shown with its description chosen but nothing started. Tests that need Check1
  // (preview of the source) or Check2 (preview of the result) take this one, set the box, type the
  // path and click themselves; the others use import().
  std::unique_ptr<ForImpv> open(int ident = 1) {
    auto f = std::make_unique<ForImpv>(QStringLiteral("path_vip"), QStringLiteral("q_vip"));
    f->show();
    f->nastr_id = ident;
    return f;
  }
  // "Импорт" over the path typed.
  std::unique_ptr<ForImpv> import(const QString& path, int ident = 1) {
    // The path has to be in the form before the click, since the whole run happens inside click().
    // The form is returned because released() is asked of it afterwards; a test that only reads
    // the tables may drop it.
    auto f = open(ident);
    typePath(*f, path);
    click(f->Command2);
    return f;
  }
  // The first entry of records() is not a data row and is cut off, so an expected list holds just
  // the selected rows, their fields joined by "|".
  QStringList q33(const char* fields) const { return records(ws("q33.dbf"), QString::fromLatin1(fields)).mid(1); }
  // Title and text joined by ": ". A box without a title therefore shows up as ": text", which
  // some expectations below begin with.
  QStringList messages() const {
    QStringList out;
    for (const ui::Shown& s : ui.questions()) out << s.title + QStringLiteral(": ") + s.text;
    return out;
  }
};


// Each case spoils one thing in a setup that is otherwise complete and names the message that must
// come last. The flag tells the early stops, after which the form stays for correction, from the
// later ones, which release it. No case may leave a `q11`.
TEST(ImportRun, StopsWithTheirMessagesAndTheFormState) {
  struct Case {
    const char* what;
    // Gets the station and the description still in memory, so it can change tables, files and
    // shared variables as well as the row about to be written.
    std::function<void(Importing&, Setv&)> setup;
    QString message;
    bool released;
  };
  // Title and separator as messages() joins them. Where the text itself begins with a blank, as
  // for the sheet whose rows fail the terms, the expectation has two blanks in a row.
  const QString stop = QStringLiteral("Прерывание: ");
  const Case cases[] = {
      {"no description", [](Importing&, Setv& d) { d.vid = QStringLiteral("-"); }, stop + "Не выбрана строка с описанием формы.", false},
      {"chart without sections",
       [](Importing& r, Setv&) { classifierTable(r.dir.path(), "pbch", {{{"bch", "120211510"}}}); },
       stop + "Выполните обновление плана счетов", false},
      {"no correspondence", [](Importing&, Setv& d) { d.ndnk.clear(); }, stop + "Не выбрана корреспонденция счетов.", false},
      {"no period", [](Importing&, Setv& d) { d.period.clear(); }, stop + "Не выбран период записи.", false},
      {"account unknown to the chart", [](Importing&, Setv& d) { d.chet = QStringLiteral("130311000"); },
       QStringLiteral("Возврат: Выполните обновление плана счетов"), false},
      {"account known by characters 2 to 6",
       [](Importing&, Setv& d) { d.chet = QStringLiteral("920211000"); }, stop + "Ошибка в описании формы.", true},
      {"no mapped column", [](Importing&, Setv&) {}, stop + "Ошибка в описании формы.", true},
      {"no row meets the terms",
       [](Importing& r, Setv&) { r.map({{QStringLiteral("Сумма(+)"), 1, QStringLiteral("sumst")}}); },
       stop + " Ошибка в описании формы.", true},
      {"statement of balances: a correspondence stops before the source is read",
       [](Importing& r, Setv& d) {
         // The default correspondence is left in the description, which is what this case must be
         // stopped for. Budget code 1032 and the kind "Аренда земли" would otherwise lead into the
         // land lease, so the step set below fails the test if the stop comes too late.
         shell::mgrbrw = QStringLiteral("kgf2");
         shell::vvvkrn = QStringLiteral("1032");
         d.vid = QStringLiteral("Аренда земли");
         r.map({{QStringLiteral("Сумма(+)"), 1, QStringLiteral("sumst")}});
         // Not even the land lease contract list is built.
         setLeaseSteps([](ForImpv&, const RunValues&) { return ADD_FAILURE(), false; }, {});
       },
       stop + "В описании для ведомости остатков не должна быть указана корреспонденция.", false},
      {"statement of balances: neither correspondence nor period asked for",
       [](Importing&, Setv& d) {
         // Both fields are empty here, yet neither of their two messages comes: the run gets as
         // far as the map, finds no usable column in it and ends with that message instead.
         shell::mgrbrw = QStringLiteral("kgf2");
         d.ndnk.clear();
         d.period.clear();
       },
       stop + "Ошибка в описании формы.", true},
      {"a workbook that cannot be read",
       [](Importing& r, Setv&) {
         // Opening for writing truncates the workbook that sheet() has just made, so the path is
         // valid and the content is not.
         QFile f(r.file("v.xlsx"));
         // ASSERT_TRUE leaves this lambda, not the test; the case would then go on with the file
         // unwritten.
         ASSERT_TRUE(f.open(QIODevice::WriteOnly));
         f.write("not a workbook");
       },
       stop + "Сбой при импорте.", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new station per case, so tables, files and shared variables changed by one setup do not
    // reach the next.
    Importing st;
    Setv d;
    // Column 0 means no column of the sheet. This is the map behind the cases that end at the
    // description of the form; a setup that needs a real column calls map() again.
    st.map({{QStringLiteral("Примечания"), 0, QStringLiteral("pri")}});
    st.sheet({{QStringLiteral("a")}});
    // Has to stand between the defaults and description(): it may overwrite the map and the
    // workbook made above, and its changes to `d` must still get into the table.
    c.setup(st, d);
    st.description(d);
    // A kind of "-" is the table's mark for "nothing chosen": the form then gets number 0, though
    // a description with number 1 is there.
    auto f = st.import(st.file("v.xlsx"), d.vid == QStringLiteral("-") ? 0 : 1);
    // Stops here when nothing was shown, because last() of an empty list is not allowed.
    ASSERT_FALSE(st.messages().isEmpty());
    EXPECT_EQ(st.messages().last(), c.message);
    EXPECT_EQ(f->released(), c.released);
    EXPECT_FALSE(QFileInfo::exists(st.ws("q11.dbf")));
    // The lease steps are shared by the whole process; the failing step of one case would still be
    // in place for the next.
    setLeaseSteps({}, {});
  }
}

// Adds a Word document with two payment orders and the classifiers to go with it. The default
// order is number 17 for the account of the run, the second is number 18 for a different one, so a
// reading that filters by account yields one row.
struct Orders : Importing {
  Orders() {
    // The account and bank of the run, the same pair that `rchet` and `rnbank` hold.
    classifierTable(dir.path(), "bchet", {{{"chet", kChet}, {"nomb", "001"}, {"vidbd", "1"}}});
    classifierTable(dir.path(), "bsporg1",
                    {{{"nrs", "03111111111"}, {"nomb", "002"}, {"korg", "МБОУ Школа"}, {"org", "Муниципальное бюджетное ОУ"}}});
    classifierTable(dir.path(), "tsp2n", {{{"rasd", kCode}, {"dkd", "0"}, {"im", "НДФЛ"}}});
    Order second;
    second.number = QStringLiteral("18");
    second.recipientAccount = QStringLiteral("40101810000000099999");  // another account: filtered out
    writeDocument(file("p.rtf"), {orderRows(Order{}), orderRows(second)});
  }
};

// With a procedure in `dproc` the rows come from the procedure, and the test lays no column map.
// The cases fix how the text is read: the letter case does not matter, the argument may be
// missing, while an unknown name, a letter as argument or anything after the bracket ends in one
// and the same message. The form is released either way.
TEST(ImportRun, AReadingProcedureHandsItsRowsOverInQ11) {
  const struct {
    const char* dproc;
    bool runs;
    // Only the second case gives another period, to see the mark G beside the M of a month.
    const char* period = "за месяц";
  } cases[] = {{"Plat_rtf(1)", true}, {"plat_rtf(1)", true, "с начала года"}, {"Plat_rtf", true},
               {"Foo(1)", false},     {"Plat_rtf(1)+x", false}, {"Plat_rtf(a)", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dproc);
    Orders st;
    Setv d;
    d.dproc = QString::fromLatin1(c.dproc);
    // The period is Cyrillic and needs UTF-8; the procedure text above is plain Latin.
    d.period = QString::fromUtf8(c.period);
    st.description(d);
    auto f = st.import(st.file("p.rtf"));
    EXPECT_TRUE(f->released());
    if (c.runs) {
      EXPECT_TRUE(st.messages().isEmpty()) << st.messages().join(QLatin1Char('\n')).toStdString();
      // Argument 1: the order to another account stays out; the accounts of the run are used.
      // The period's text stays whole, though the posting record keeps ten characters of it.
      const bool year = QString::fromUtf8(c.period) == QStringLiteral("с начала года");
      EXPECT_EQ(records(st.ws("q11.dbf"), QStringLiteral("nd0,nd,nk,z_v,period_z")).mid(1),
                QStringList{year ? QStringLiteral("17|140110000|110110110|G|с начала года") : QStringLiteral("17|140110000|110110110|M|за месяц")});
    } else {
      EXPECT_EQ(st.messages(),
                QStringList{QStringLiteral("Прерывание: Сбой при выполнении процедуры \nформирования результата импорта.")});
      EXPECT_FALSE(QFileInfo::exists(st.ws("q11.dbf")));
    }
  }
  // The procedure's source view left with Esc.
  Orders st;
  // The lists are shown in the main window, so a test that watches one makes the window before the
  // click.
  st.main = std::make_unique<ui::MainWindow>();
  Setv d;
  d.dproc = QStringLiteral("Plat_rtf(1)");
  st.description(d);
  auto f = st.open();
  // Check1 asks for the source to be shown before its rows are taken.
  f->Check1->setChecked(true);
  typePath(*f, st.file("p.rtf"));
  // Must exist before the click: the list is opened and left while click() is still running. What
  // it noted down is compared afterwards.
  BrowseWatch watch;
  click(f->Command2);
  EXPECT_EQ(watch.titles, QStringList{QStringLiteral("Esc -отказ от импорта.")});
  EXPECT_EQ(st.messages(), QStringList{QStringLiteral("Прерывание: Импорт не выполнен.")});
  EXPECT_TRUE(f->released());
  EXPECT_FALSE(QFileInfo::exists(st.ws("q11.dbf")));
}

// Control characters are taken out without leaving a blank behind, so "ООО", tab, "Ромашка"
// becomes one word. A fraction of two zeros goes when it ends the text and is its only point:
// "15.00" gives 15, while 12.005, a date and 1.00.00 stay. In " 3.00 " with a non-breaking space
// after it, the edge characters must go first, or ".00" would not be at the end.
TEST(ImportRun, CleaningRemovesControlCharactersAndATrailingZeroFraction) {
  // Both are built from their Windows-1251 bytes: A0 is the non-breaking space, and 98 (decimal
  // 152) is a position to which that code page assigns no character.
  const QString nbsp = fromCp1251("\xA0"), c152 = fromCp1251("\x98");
  const struct {
    QString in, out;
  } cases[] = {
      {QStringLiteral("15.00"), QStringLiteral("15")},
      {QStringLiteral("12.005"), QStringLiteral("12.005")},
      {QStringLiteral("01.02.2024"), QStringLiteral("01.02.2024")},
      {QStringLiteral("1.00.00"), QStringLiteral("1.00.00")},
      {QStringLiteral("  ООО\tРомашка") + nbsp + QStringLiteral("плюс  "), QStringLiteral("ОООРомашкаплюс")},
      {QString(QChar(1)) + QChar(10) + QChar(13) + QChar(28) + QChar(29) + QChar(30) + QChar(31) + QChar(127) + c152 +
           QStringLiteral(" 7 "),
       QStringLiteral("7")},
      {QStringLiteral(" 3.00 ") + nbsp, QStringLiteral("3")},
  };
  for (const auto& c : cases) EXPECT_EQ(cleanedText(c.in), c.out) << c.in.toStdString();
}

// Calls workingColumns() directly, without a form or an import, so a plain station is enough.
TEST(ImportRun, WorkingColumnListFromTheMapAndTheKeywordTable) {
  Station st;
  // Called before max_ar() below, which supplies the keyword table for the list.
  mas_bas();
  const auto row = [](int fNum, const char* cap, int col, const char* field) {
    MapRow m;
    m.setId = 1;
    m.fNum = fNum;
    m.fCap = QString::fromUtf8(cap);
    m.colNum = col;
    m.colbas = QString::fromLatin1(field);
    return m;
  };
  // The rows stand out of `f_num` order to show the sorting: 3, 1, 2 become "Код расходов", "ВР",
  // "Сумма(+)". Two rows name column 5; one source column may feed several fields, and both KOD
  // and RK come out with N5.
  const std::vector<MapRow> map{row(3, "Сумма(+)", 2, "sumst"), row(1, "Код расходов", 5, "kod"), row(2, "ВР", 0, "cstv"),
                                row(4, "Что-то", 3, "chet"),    row(5, "КОСГУ", 101, "st"),    row(6, "ППП", 5, "rk")};
  QStringList got;
  // One text per column: source, caption, field, width. The source is empty for a field that no
  // sheet column feeds, hence the entries that begin with "|". Field names come out in capitals
  // whatever the map has.
  for (const WorkColumn& c : workingColumns(map, max_ar(), 7))
    got << QStringLiteral("%1|%2|%3|%4").arg(c.sourceName(), c.caption, c.field, c.length);
  // In f_num order: the mapped rows (not the unknown field, not column 101), then the map's
  // rows of the fields the expense code names (ВР, and КОСГУ of column 101) without a column,
  // then the keyword fields still missing; ЦСР of kolscst + 1.
  EXPECT_EQ(got, (QStringList{"N5|Код расходов|KOD|30", "N2|Сумма(+)|SUMST|20", "N5|ППП|RK|3", "|ВР|CSTV|4", "|КОСГУ|ST|4",
                              "|Раздел,подраздел|RASDR|5", "|ЦСР|CST|8", "|Тип средств(ПВР)|PVID|6",
                              "|МБТ код дох. для выбытий|RASDDR|22", "|МБТ обл. код для выбытий|DKDR|50"}));
}

// A mapped field brings its own term, and a row that fails one is missing from `q33`. Each case
// therefore checks two things at once: which rows are left and how their values were converted.
// The comparison is of the whole list, so a surplus row fails as well as a lost one.
TEST(ImportRun, ValuesAndRowTerms) {
  using Map = std::vector<std::tuple<QString, int, QString>>;
  // Seventeen digits just pass the term "longer than 16"; the first sixteen of them just fail it.
  const QString k17 = QStringLiteral("90101021234567890"), k16 = k17.left(16);
  // `z17` is long enough but consists of zeros, so it separates the length term from the "not 0"
  // term. In the statement of balances it is kept, outside it is dropped.
  const QString k20 = QStringLiteral("18210102010011000110"), z17(17, QLatin1Char('0'));
  struct Case {
    const char* what;
    Map map;
    std::vector<QStringList> rows;
    const char* fields;
    QStringList want;
    // Runs the case as a statement of balances, which also means taking the correspondence out of
    // the description.
    bool balances = false;
  };
  // Some traced rows: "1 234,50" is read as 1234.5, with the blank dropped and the comma taken as
  // the point. "12,30" under "Сумма(-)" becomes -12.30 and is then added to an empty `sumst`, so
  // after the run `sumk` is 0.0 and `sumst` is -12.3. Section 1 with subsection 2 makes "0102";
  // section 1 with subsection 0 fails the term, but section 1 without a mapped subsection gives
  // "0100". "0110012345" with 211 is cut to "01100123"; the nine-character item and the code 200
  // are each one short.
  const Case cases[] = {
      {"dates and amounts; a row without an amount goes",
       {{"Дата документа", 1, "DD0"}, {"Сумма(+)", 2, "sumst"}, {"Примечания", 3, "pri"}},
       {{"05.03.2024", "1 234,50", "а"}, {"", "0,50", "б"}, {"", "0", "в"}, {"", "", "г"}},
       "dd0,sumst,pri",
       {"2024-03-05|1234.5|а", "|0.5|б"}},
      {"Сумма(-) alone: negative, sumst 0.00 until the totals take sumk into it",
       {{"Сумма(-)", 1, "sumk"}},
       {{"12,30"}, {"0"}},
       "sumk,sumst",
       {"0.0|-12.3"}},
      {"expense code: longer than 16 and not 0",
       {{"Код расходов", 1, "kod"}},
       {{k17}, {k16}, {"00000000000000000"}},
       "kod,rk,cst",
       {k17 + "||"}},
      // The description of balances names no correspondence; its rows keep their own codes
      // (the expense code is the description's there).
      {"in the statement of balances a code of 0 stays",
       {{"Код доходов", 1, "rasdd"}, {"Код ИФДБ", 2, "ist"}},
       {{k20, k20}, {k16, k20}, {z17, z17}},
       "rasdd,ist",
       {k20 + "|" + k20, z17 + "|" + z17},
       true},
      {"target item longer than 9, KOSGU above 200",
       {{"ЦСР", 1, "cst"}, {"КОСГУ", 2, "st"}},
       {{"0110012345", "211"}, {"011001234", "211"}, {"0110012345", "200"}},
       "cst,st",
       {"01100123|211"}},
      {"section and subsection above 10",
       {{"Раздел,подраздел", 1, "rasdr"}},
       {{"0102"}, {"10"}},
       "rasdr",
       {"0102"}},
      {"section with subsection gives rasdr",
       {{"Раздел", 1, "rasr"}, {"Подраздел", 2, "rasp"}},
       {{"1", "2"}, {"1", "0"}},
       "rasr,rasp,rasdr",
       {"1|2|0102"}},
      {"section alone gives rasdr with 00", {{"Раздел", 1, "rasr"}}, {{"1"}}, "rasdr", {"0100"}},
      {"a revenue code loses its blanks",
       {{"Код доходов", 1, "rasdd"}},
       {{"182 1010201001 1000110"}},
       "rasdd",
       {"18210102010011000110"}},
      {"a Latin E in column 4 of the expense code",
       {{"Код расходов", 4, "kod"}},
       {{"", "", "", "9010102E234567890"}},
       "kod",
       {"9010102E234567890"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Importing st;
    Setv d;
    if (c.balances) {
      shell::mgrbrw = QStringLiteral("kgf2");
      // Left in, the correspondence would stop the run before the sheet is read.
      d.ndnk.clear();
    }
    st.description(d);
    st.map(c.map);
    auto f = st.import(st.sheet(c.rows));
    EXPECT_TRUE(f->released());
    EXPECT_TRUE(st.messages().isEmpty()) << st.messages().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(st.q33(c.fields), c.want);
  }
}

// Three sources of the account fields in turn: the run's own values, the classifier of
// organisations, and the description. Each part has its own block, so one station puts back the
// registered run before the next one takes over.
TEST(ImportRun, SelectionTakesTheStatementsAccountsAndTheOrganisationsBanks) {
  {
    // No account mapped: the statement's account and bank; the run's accounts and date.
    Importing st;
    st.description({});
    st.map({{QStringLiteral("Сумма(+)"), 1, QStringLiteral("sumst")}});
    st.import(st.sheet({{QStringLiteral("5")}}));
    // Nothing but the amount is in the sheet. Account and bank come from `rchet` and `rnbank`, the
    // date from `rdv`, and debit and credit from the two halves of `ndnk`.
    EXPECT_EQ(st.q33("nrs,nomb,dv,chet,nbank,nd,nk,sumst"), QStringList{kChet + "|001|2024-03-05|" + kChet + "|001|140110000|110110000|5.0"});
  }
  {
    // A mapped account takes the banks of the organisation classifier: one row per bank.
    Importing st;
    classifierTable(st.dir.path(), "bsporg1",
                    {{{"nrs", "03111111111"}, {"nomb", "002"}}, {{"nrs", "03111111111"}, {"nomb", "005"}},
                     {{"nrs", "03222222222"}, {"nomb", "007"}}},
                    {false, false, true});
    st.description({});
    st.map({{QStringLiteral("Лицевой(расчетный) счет"), 1, QStringLiteral("nrs")},
            {QStringLiteral("Сумма(+)"), 2, QStringLiteral("sumst")},
            {QStringLiteral("ППП"), 3, QStringLiteral("rk")},
            {QStringLiteral("Код доходов"), 4, QStringLiteral("rasdd")}});
    st.import(st.sheet({{QStringLiteral("03111111111"), QStringLiteral("1"), QStringLiteral("182"), QStringLiteral("10102010011000110")},
                        {QStringLiteral("03222222222"), QStringLiteral("2"), QStringLiteral("18"), QStringLiteral("10102010011000110")}}));
    // The account with banks 002 and 005 yields two rows, each with the full amount 1.0, so the
    // amounts of `q33` may add up to more than the sheet. Bank 007 of the flagged third record is
    // not taken, yet the sheet row stays, with an empty `nomb`. A three-character "182" is put
    // before the 17-digit revenue code to make 20; the two-character "18" is not.
    EXPECT_EQ(st.q33("nrs,nomb,sumst,rasdd"),
              (QStringList{"03111111111|002|1.0|18210102010011000110", "03111111111|005|1.0|18210102010011000110",
                           "03222222222||2.0|10102010011000110"}));
  }
  {
    // Without a correspondence (statement of balances): the description's account and codes.
    Importing st;
    shell::mgrbrw = QStringLiteral("kgf2");
    Setv d;
    d.ndnk.clear();
    // Known to the chart through characters 2 to 6, which it shares with 120211510.
    d.chet = QStringLiteral("120211000");
    d.kodbk = kCode;
    d.dkd = QStringLiteral("001");
    st.description(d);
    // No amount term here: the KOSGU range keeps the header and blank rows out.
    st.map({{QStringLiteral("Сумма(+)"), 1, QStringLiteral("sumst")}, {QStringLiteral("КОСГУ"), 2, QStringLiteral("st")}});
    st.import(st.sheet({{QStringLiteral("0"), QStringLiteral("211")}}));
    // `kod` is the `kodbk` of the description and `dkd` its classification, while `nrs` is still
    // the account of the run. The amount 0 is kept, as the row passes by its KOSGU code 211.
    EXPECT_EQ(st.q33("chet,kod,dkd,nrs,sumst"), QStringList{"120211000|" + kCode + "|001|" + kChet + "|0.0"});
  }
}

// The same two rows must come out of each of the three kinds of Word file. The second half of the
// test needs no Word source: it shows the preview that stands between reading a workbook and
// selecting from it.
TEST(ImportRun, AWordSourceIsConvertedFirstAndThePreviewEndsTheRunByEsc) {
  for (const char* name : {"R1.DOC", "r1.rtf", "r1.docx"}) {
    SCOPED_TRACE(name);
    Importing st;
    st.description({});
    st.map({{QStringLiteral("Примечания"), 1, QStringLiteral("pri")}, {QStringLiteral("Сумма(+)"), 2, QStringLiteral("sumst")}});
    // The document is written under a lower-case .rtf or .docx name. "R1.DOC" is thus an RTF
    // document renamed afterwards, which also puts capitals in the extension to the test.
    const QString written = QString::fromLatin1(name).endsWith(QStringLiteral(".docx")) ? QStringLiteral("r1.docx") : QStringLiteral("r1.rtf");
    writeDocument(st.file(written.toLatin1().constData()), {{{QStringLiteral("аренда"), QStringLiteral("7,25")}, {QStringLiteral("пени"), QStringLiteral("1")}}});
    if (QString::fromLatin1(name) != written) QFile::rename(st.file(written.toLatin1().constData()), st.file(name));
    auto f = st.import(st.file(name));
    // The converted workbook lies beside the source under the same base name, with the extension
    // in capitals, and is still there after the run.
    EXPECT_TRUE(QFileInfo::exists(QFileInfo(st.file(name)).path() + QStringLiteral("/") + QFileInfo(st.file(name)).completeBaseName() +
                                  QStringLiteral(".XLS")));
    EXPECT_EQ(st.q33("pri,sumst"), (QStringList{"аренда|7.25", "пени|1.0"}));
    EXPECT_TRUE(f->released());
  }
  // The source preview: read only, mapped columns headed by name and caption, on the first
  // complete data row; Esc ends the run.
  Importing st;
  st.main = std::make_unique<ui::MainWindow>();
  st.description({});
  // Column 2 is left out of the map, so its heading must be the bare "N2" between two headings
  // with captions.
  st.map({{QStringLiteral("Примечания"), 1, QStringLiteral("pri")}, {QStringLiteral("Сумма(+)"), 3, QStringLiteral("sumst")}});
  // Row 1 and row 2 have text in column 1 but nothing in column 3; row 3 is the first with both
  // mapped columns filled, and that is where the list must stand.
  const QString path = st.sheet({{QStringLiteral("шапка")}, {QStringLiteral("а"), QString(), QString()}, {QStringLiteral("б"), QString(), QStringLiteral("4")}});
  auto f = st.open();
  f->Check1->setChecked(true);
  typePath(*f, path);
  BrowseWatch watch;
  click(f->Command2);
  EXPECT_EQ(watch.titles, QStringList{QStringLiteral("Esc -отказ от импорта.")});
  ASSERT_GE(watch.headers.size(), 3);
  EXPECT_EQ(watch.headers.mid(0, 3), (QStringList{"N1: Примечания", "N2", "N3: Сумма(+)"}));
  EXPECT_EQ(watch.row, 3);
  EXPECT_TRUE(f->released());
  // Leaving this preview ends the run before the selection, so neither table exists. Leaving the
  // preview of the result is different: there `q11` has already been written.
  EXPECT_FALSE(QFileInfo::exists(st.ws("q33.dbf")));
  EXPECT_FALSE(QFileInfo::exists(st.ws("q11.dbf")));
}

// Sums 1500 random amounts twice, once in whole kopecks while the sheet is made and once from
// `q33`, and requires equality to the kopeck.
TEST(ImportRun, TheTotalOfALargeSheetIsExact) {
  Importing st;
  st.description({});
  st.map({{QStringLiteral("Сумма(+)"), 1, QStringLiteral("sumst")}, {QStringLiteral("КОСГУ"), 2, QStringLiteral("st")}});
  // A fixed seed; the standard prescribes the sequence of this generator, so the sheet is the same
  // in every run.
  std::mt19937 random(88);
  std::vector<QStringList> rows;
  // Whole kopecks in 64 bits: 1500 amounts of up to 9,999,999 can reach about 15 billion, beyond a
  // 32-bit integer, and a floating sum could hide a small error.
  int64_t kopecks = 0;
  int passing = 0;
  for (int i = 0; i < 1500; ++i) {
    const int64_t k = int64_t(random() % 10000000);
    // About one row in five gets KOSGU 200, which is not above 200 and keeps the row out.
    const bool fails = random() % 5 == 0;
    // The remainder is padded to two digits: 1205 is written "12,05". Without the padding it would
    // read "12,5" and mean twelve and a half.
    const QString amount = QStringLiteral("%1,%2").arg(k / 100).arg(k % 100, 2, 10, QLatin1Char('0'));
    rows.push_back({amount, fails ? QStringLiteral("200") : QStringLiteral("211")});
    // Follows the terms of the import: besides the rows with 200, an amount of 0,00 is dropped
    // too, so it must not be counted here. The sum would not show the difference, the count would.
    if (!fails && k != 0) {
      kopecks += k;
      ++passing;
    }
  }
  st.import(st.sheet(rows));
  int64_t read = 0;
  int count = 0;
  auto t = DbfTable::open(st.ws("q33.dbf"), OpenMode::ReadOnly);
  t->scan([&](const DbfRecord& r) {
    const Decimal a = r.get(fieldOf(*t, "sumst")).number();
    // Multiplied by 100 as a decimal before it becomes an integer, so no binary fraction comes
    // into it.
    read += (a * Decimal::fromInt(100)).toInt64();
    ++count;
    return true;
  });
  // Checked apart from the sum, because lost or doubled zero rows leave the sum unchanged.
  EXPECT_EQ(count, passing);
  EXPECT_EQ(read, kopecks);
}

// ---- After the selection ----

// Puts hooks in place for a test and the earlier ones back afterwards.
struct Hooked {
  // The hooks found in place, as setRunHooks returns them when the new ones go in. Nested objects
  // undo themselves in reverse order, so the outermost brings back the first state.
  RunHooks before;
  explicit Hooked(RunHooks h) : before(setRunHooks(std::move(h))) {}
  ~Hooked() { setRunHooks(before); }
};

// The fields of a table as dbfread reads them: "name C(3,0)" each.
QStringList layoutOf(const QString& path) {
  // Names and types alternate in the first line of the output. A type such as "c(2,0)" has
  // brackets and a comma, does not match the pattern and falls out: "rk c(2,0) sumst n(16,2)"
  // leaves rk and sumst.
  return dbfread(path).section(QLatin1Char('\n'), 0, 0).toLower().split(QLatin1Char(' ')).filter(QRegularExpression(QStringLiteral("^[a-z_0-9]+$")));
}
QStringList typedLayoutOf(const QString& path) {
  const QStringList parts = dbfread(path).section(QLatin1Char('\n'), 0, 0).toLower().split(QLatin1Char(' '));
  QStringList out;
  // Takes the pieces two by two, name and type; the bound leaves out a last piece without a
  // partner.
  for (int i = 0; i + 1 < parts.size(); i += 2) out << parts[i] + QLatin1Char(' ') + parts[i + 1];
  return out;
}

// Drives the check hook with a classifier that lacks a code, first agreeing to go on without the
// rows concerned, then refusing. The totals of the first run are worked out here in kopecks and
// must appear in the title of the preview.
TEST(ImportRun, ChecksExcludeRowsAndTheTotalsCountThemExactly) {
  Importing st;
  st.main = std::make_unique<ui::MainWindow>();
  classifierTable(st.dir.path(), "bsprk", {{{"rk", "901"}}});
  // `it_str` marks 290 as a total row. Such a row counts 0 among the excluded amounts, though an
  // accepted one counts in full.
  classifierTable(st.dir.path(), "tsp14", {{{"st", "211"}, {"it_str", false}}, {{"st", "290"}, {"it_str", true}}});
  // The value returned decides whether the run goes on; proverka gives it according to the answer
  // to its question.
  const Hooked hooked({.classifierChecks = [](RunContext& c) {
    return proverka(c.q33, QStringLiteral("rk"), QStringLiteral("rk"), QStringLiteral("bsprk"),
                    QStringLiteral("распорядители бюджетных средств"));
  }});
  st.description({});
  st.map({{QStringLiteral("Сумма(+)"), 1, QStringLiteral("sumst")},
          {QStringLiteral("КОСГУ"), 2, QStringLiteral("st")},
          {QStringLiteral("ППП"), 3, QStringLiteral("rk")}});
  std::mt19937 random(89);
  std::vector<QStringList> rows;
  int64_t accepted = 0, excluded = 0;
  for (int i = 0; i < 1500; ++i) {
    // Starts at 1, since an amount of 0 would be dropped by the row terms and never get to the
    // check.
    const int64_t k = 1 + int64_t(random() % 10000000);
    // Both numbers are drawn for every row, so all four combinations turn up: known or unknown
    // code, ordinary or total row.
    const bool unknown = random() % 4 == 0, total = random() % 3 == 0;
    rows.push_back({QStringLiteral("%1,%2").arg(k / 100).arg(k % 100, 2, 10, QLatin1Char('0')), total ? "290" : "211",
                    unknown ? "902" : "901"});
    // A row 902 with 290 is added to neither sum. The amount passed on in the title is the two
    // sums together, so such a row is missing from it as well.
    if (!unknown)
      accepted += k;
    else if (!total)
      excluded += k;  // an excluded total row counts 0
  }
  const QString path = st.sheet(rows);
  // The title writes amounts with a point, the sheet above with a comma.
  const auto money = [](int64_t k) { return QStringLiteral("%1.%2").arg(k / 100).arg(k % 100, 2, 10, QLatin1Char('0')); };
  // The answer has to be laid ready beforehand, because the question comes up inside the click.
  st.ui.answer(ui::Answer::Yes);
  auto f = st.open();
  f->Check2->setChecked(true);
  typePath(*f, path);
  BrowseWatch watch;
  click(f->Command2);
  // One question, naming 902 once, however many rows carry it.
  ASSERT_EQ(st.messages().size(), 1);
  EXPECT_EQ(st.messages().front(), QStringLiteral("Продолжить?: В классификаторе распорядители бюджетных средств\nотсутствуют коды 902\nСуммы записаны не будут."));
  EXPECT_EQ(watch.titles, QStringList{"Передано " + money(accepted + excluded) + "; Принято " + money(accepted) + "; Не принято " +
                                      money(excluded) + " Esc -отказ от импорта."});
  // The preview was left with Esc: the caller refuses, q11 is there for it to see so.
  EXPECT_EQ(ui::lastKey(), ui::key::Esc);
  int64_t inQ11 = 0;
  int count = 0;
  {
    auto t = DbfTable::open(st.ws("q11.dbf"), OpenMode::ReadOnly);
    t->scan([&](const DbfRecord& r) {
      inQ11 += (r.get(fieldOf(*t, "sumst")).number() * Decimal::fromInt(100)).toInt64();
      // A character field is filled up with blanks to its width; they are cut before the
      // comparison.
      EXPECT_EQ(rtrim(r.text(fieldOf(*t, "rk"))), QStringLiteral("901"));
      ++count;
      return true;
    });
  }
  EXPECT_EQ(inQ11, accepted);

  // Answered No: the run ends without q11; a code added by an earlier check stays added.
  Importing no;
  classifierTable(no.dir.path(), "bsprk", {{{"rk", "901"}}});
  // An empty classifier of target items, so that the item of the sheet is unknown and the first
  // question comes up.
  classifierTable(no.dir.path(), "tsp12", {});
  // dobavl comes first and && goes on to proverka only if it agreed. Yes to the first question has
  // then already written the code to the classifier, and No to the second makes the hook return
  // false. This object is made while the first one still lives and gives way to it at the end of
  // the test.
  const Hooked both({.classifierChecks = [](RunContext& c) {
    return dobavl(c.q33, QStringLiteral("cst"), QStringLiteral("cst"), QStringLiteral("cst"), QStringLiteral("tsp12"),
                  QStringLiteral("ЦСР")) &&
           proverka(c.q33, QStringLiteral("rk"), QStringLiteral("rk"), QStringLiteral("bsprk"), QStringLiteral("x"));
  }});
  no.description({});
  no.map({{QStringLiteral("Сумма(+)"), 1, QStringLiteral("sumst")}, {QStringLiteral("ППП"), 2, QStringLiteral("rk")},
          {QStringLiteral("ЦСР"), 3, QStringLiteral("cst")}});
  // Used up in the order of the questions: Yes to adding the target item, No to leaving out the
  // rows with 902.
  no.ui.answer(ui::Answer::Yes).answer(ui::Answer::No);
  auto g = no.import(no.sheet({{"1", "902", "0110012345"}}));
  EXPECT_EQ(no.messages().size(), 2);
  EXPECT_TRUE(g->released());
  EXPECT_FALSE(QFileInfo::exists(no.ws("q11.dbf")));
  // The item is added in the shortened form the selection holds, eight of its ten characters.
  EXPECT_EQ(records(no.dir.file(QStringLiteral("tsp12.dbf")), QStringLiteral("cst")).mid(1), QStringList{"01100123"});
}

// With no account in the description the two amount columns are merged. In the first case 10,00
// and 2,50 give 7.50 for one row, the second adds 0.05, and the message says 7.55. The second case
// has only an outgoing 3, so passed and accepted are both -3.00.
TEST(ImportRun, TheMessageAndAmountsWithoutAccount) {
  const struct {
    const char* what;
    QString chet;
    std::vector<QStringList> rows;
    QString soob;
    QStringList q11;
  } cases[] = {
      {"sumk taken into sumst", {}, {{"10,00", "2,50"}, {"0,05", ""}}, "Передано 7.55; Принято 7.55", {"7.5", "0.05"}},
      {"negative total", {}, {{"", "3"}}, "Передано -3.00; Принято -3.00", {"-3.0"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Importing st;
    st.main = std::make_unique<ui::MainWindow>();
    Setv d;
    d.chet = c.chet;
    st.description(d);
    st.map({{QStringLiteral("Сумма(+)"), 1, QStringLiteral("sumst")}, {QStringLiteral("Сумма(-)"), 2, QStringLiteral("sumk")}});
    const QString path = st.sheet(c.rows);
    auto f = st.open();
    // Check2 shows the result before it is handed over; the message with the totals is read from
    // the title of that list.
    f->Check2->setChecked(true);
    typePath(*f, path);
    BrowseWatch watch;
    click(f->Command2);
    EXPECT_EQ(watch.titles, QStringList{c.soob + " Esc -отказ от импорта."});
    // Once merged, the column itself must be gone from the result, unlike in the statement of
    // balances with an account, where it stays.
    EXPECT_FALSE(layoutOf(st.ws("q11.dbf")).contains(QStringLiteral("sumk")));
    EXPECT_EQ(records(st.ws("q11.dbf"), QStringLiteral("sumst")).mid(1), c.q11);
  }
}

// A sheet with one text amount: that row is counted as not taken (after the totals, alone, or
// with the empty result), the others imported.
TEST(ImportRun, ARowWithATextAmountIsCountedAndTheOthersImported) {
  // In the first case 10,00 and 5 make 15.00, the row with words for an amount is counted, and the
  // heading row at the end is not counted as refused. In the last case the only row is refused, so
  // the count follows the message of the empty result.
  const struct {
    const char* what;
    bool preview;
    std::vector<QStringList> rows;
    QStringList titles, messages, q11;
  } cases[] = {
      {"after the totals", true, {{"10,00", "211"}, {"сто рублей", "211"}, {"5", "211"}, {"Сумма", "КОСГУ"}},
       {"Передано 15.00; Принято 15.00; не принято строк: 1 (сумма не число — 1) Esc -отказ от импорта."}, {}, {"10.0", "5.0"}},
      {"alone", false, {{"10,00", "211"}, {"сто рублей", "211"}}, {}, {": Не принято строк: 1 (сумма не число — 1)."}, {"10.0"}},
      {"with the empty result", false, {{"сто рублей", "211"}}, {},
       {"Прерывание:  Ошибка в описании формы. Не принято строк: 1 (сумма не число — 1)."}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Importing st;
    st.main = std::make_unique<ui::MainWindow>();
    st.description({});
    st.map({{QStringLiteral("Сумма(+)"), 1, QStringLiteral("sumst")}, {QStringLiteral("КОСГУ"), 2, QStringLiteral("st")}});
    const QString path = st.sheet(c.rows);
    auto f = st.open();
    // The preview decides where the count is told: in the title of the list when there is one,
    // otherwise in a message box of its own.
    f->Check2->setChecked(c.preview);
    typePath(*f, path);
    BrowseWatch watch;
    click(f->Command2);
    EXPECT_EQ(watch.titles, c.titles);
    EXPECT_EQ(st.messages(), c.messages);
    // The case with the empty result expects no rows, so there is nothing to read back.
    if (!c.q11.isEmpty()) {
      EXPECT_EQ(records(st.ws("q11.dbf"), QStringLiteral("sumst")).mid(1), c.q11);
    }
  }
}

// Where the code fields go depends on the correspondence. The plain names belong to the debit and
// those ending in 1 to the credit: 140110000 as credit against 120211510 gives rk1, rasdd1 and
// pvid1; as debit against 140110610 it gives the plain ones; 140110000 with 110110000 gives both
// sets.
TEST(ImportRun, CodeFieldsStandOnTheSidesOfTheAccounts) {
  const struct {
    const char* ndnk;
    QStringList fields;
  } cases[] = {
      {"120211510 140110000", {"rk1 c(2,0)", "rasdd1 c(20,0)", "pvid1 c(5,0)", "sumst n(16,2)"}},
      {"140110000 140110610", {"rk c(2,0)", "rasdd c(20,0)", "pvid c(5,0)", "sumst n(16,2)"}},
      {"140110000 110110000",
       {"rk c(2,0)", "rasdd c(20,0)", "pvid c(5,0)", "sumst n(16,2)", "rk1 c(2,0)", "rasdd1 c(20,0)", "pvid1 c(5,0)"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ndnk);
    Importing st;
    Setv d;
    d.ndnk = QString::fromLatin1(c.ndnk);
    st.description(d);
    st.map({{QStringLiteral("ППП"), 1, QStringLiteral("rk")},
            {QStringLiteral("Код доходов"), 2, QStringLiteral("rasdd")},
            {QStringLiteral("Тип средств(ПВР)"), 3, QStringLiteral("pvid")},
            {QStringLiteral("Сумма(+)"), 4, QStringLiteral("sumst")},
            {QStringLiteral("ИНН"), 5, QStringLiteral("inn")},
            {QStringLiteral("Раздел"), 6, QStringLiteral("rasr")}});
    st.import(st.sheet({{" 1", "18210102010011000110", "", "1", "7701", "01"}, {"22", "18210102010011000110", "", "2", "7702", "01"}}));
    QStringList got = typedLayoutOf(st.ws("q11.dbf"));
    // The code fields in their order, then the other fields up to the marks.
    got.removeIf([](const QString& f) {
      return !QRegularExpression(QStringLiteral("^(rk|rasdd|pvid|sumst|inn|rasr|rasp|org|kpp|sumk)1? ")).match(f).hasMatch();
    });
    EXPECT_EQ(got, c.fields);
    // The three marks must close the table; the order matters here, not just their presence.
    EXPECT_EQ(typedLayoutOf(st.ws("q11.dbf")).mid(typedLayoutOf(st.ws("q11.dbf")).size() - 3),
              (QStringList{"z_v c(1,0)", "period_z c(13,0)", "edizm n(10,0)"}));
  }
}

TEST(ImportRun, TheStatementOfBalancesKeepsItsOwnFieldsAndRunsNoCheck) {
  Importing st;
  shell::mgrbrw = QStringLiteral("kgf2");
  bool checked = false;
  // The assignment is also the value returned, so the run would go on as usual if the hook were
  // called; the flag alone tells.
  const Hooked hooked({.classifierChecks = [&](RunContext&) { return checked = true; }});
  Setv d;
  d.ndnk.clear();
  d.chet = QStringLiteral("120211000");
  st.description(d);
  st.map({{QStringLiteral("Наименование"), 1, QStringLiteral("org")},
          {QStringLiteral("ИНН"), 2, QStringLiteral("inn")},
          {QStringLiteral("КОСГУ"), 3, QStringLiteral("st")},
          {QStringLiteral("Сумма(-)"), 4, QStringLiteral("sumk")},
          {QStringLiteral("Код доходов"), 5, QStringLiteral("rasdd")}});
  // The 4 under "Сумма(-)" is turned into -4.0 as in any import, but `sumst` stays 0.0 because the
  // description names an account.
  st.import(st.sheet({{"ООО Аренда", "7701", "226", "4", "18210102010011000110"}}));
  EXPECT_FALSE(checked);
  const QStringList layout = layoutOf(st.ws("q11.dbf"));
  for (const char* kept : {"org", "sumk", "sumst", "chet"}) EXPECT_TRUE(layout.contains(QString::fromLatin1(kept))) << kept;
  // These were mapped and filled, or are the credit-side names of such fields, and still must not
  // reach the result.
  for (const char* gone : {"inn", "st", "st1", "rasdd", "rasdd1"}) EXPECT_FALSE(layout.contains(QString::fromLatin1(gone))) << gone;
  // With an account in the description sumk stays apart.
  EXPECT_EQ(records(st.ws("q11.dbf"), QStringLiteral("org,sumk,sumst")).mid(1), QStringList{"ООО Аренда|-4.0|0.0"});
}

// One sheet row for all cases, while description and budget code change. The period gives the mark
// G, M or D, and "за день" is stored as "за дату". Without a code in the description the mapped
// revenue code stays; with one, both sides take the description's. Under 1032 the document number
// 15 and its date move to the contract fields and leave their own empty.
TEST(ImportRun, PeriodMarksIncomeCodeAndContracts) {
  const QString code = QStringLiteral("00011105010040000120");
  const struct {
    const char* what;
    QString period, kodbk, dkd, vvvkrn;
    const char* fields;
    QString want;
  } cases[] = {
      {"from the start of the year", "с начала года", {}, {}, {}, "z_v,period_z,edizm,rasdd", "G|с начала года|1|18210102010011000110"},
      {"a month", "за месяц", {}, {}, {}, "z_v,period_z", "M|за месяц"},
      {"any other period", "за день", {}, {}, {}, "z_v,period_z", "D|за дату"},
      {"an income code replaces the mapped one, with its classification",
       "за дату", code, "001", {}, "rasdd,rasdd1,dkd,dkd1,nd0", code + "|" + code + "|001|001|15"},
      {"budget code 1032: the organisation stays and the contract moves",
       "за дату", code, "001", "1032", "org,nd0,dd0,ndog,ddog", "ООО Аренда|||15|2024-02-01"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Importing st;
    shell::vvvkrn = c.vvvkrn;
    Setv d;
    d.period = c.period;
    d.kodbk = c.kodbk;
    d.dkd = c.dkd;
    st.description(d);
    st.map({{QStringLiteral("Код доходов"), 1, QStringLiteral("rasdd")},
            {QStringLiteral("Сумма(+)"), 2, QStringLiteral("sumst")},
            {QStringLiteral("№ документа"), 3, QStringLiteral("nd0")},
            {QStringLiteral("Дата документа"), 4, QStringLiteral("dd0")},
            {QStringLiteral("Наименование"), 5, QStringLiteral("org")}});
    st.import(st.sheet({{"18210102010011000110", "5", "15", "01.02.2024", "ООО Аренда"}}));
    EXPECT_EQ(records(st.ws("q11.dbf"), QString::fromLatin1(c.fields)).mid(1), QStringList{c.want});
    // The name of the organisation is mapped each time but survives only under budget code 1032.
    EXPECT_EQ(layoutOf(st.ws("q11.dbf")).contains(QStringLiteral("org")), c.vvvkrn == QStringLiteral("1032"));
  }
}

// The parts of an expense code from separate columns are put together into one field for each side
// of the posting.
TEST(ImportRun, CompositeExpenseCodes) {
  Importing st;
  shell::kolscst = 10;
  statement::st_ = 3;
  st.description({});
  st.map({{QStringLiteral("ППП"), 1, QStringLiteral("rk")},
          {QStringLiteral("Раздел,подраздел"), 2, QStringLiteral("rasdr")},
          {QStringLiteral("ЦСР"), 3, QStringLiteral("cst")},
          {QStringLiteral("ВР"), 4, QStringLiteral("cstv")},
          {QStringLiteral("КОСГУ"), 5, QStringLiteral("st")},
          {QStringLiteral("Код доходов"), 6, QStringLiteral("rasdd")},
          {QStringLiteral("Сумма(+)"), 7, QStringLiteral("sumst")}});
  st.import(st.sheet({{"901", "0102", "1234567890", "244", "226", "00010102010011000110", "1"}}));
  // 3 + 4 characters of "9010102", 10 of the target item, 3 of the kind of expense, 5 blanks, as
  // wide as the empty `pvid`, and 3 of KOSGU: 28 in a field of 30.
  const QString rasd = QStringLiteral("9010102") + "1234567890" + "244" + "     " + "226";
  // The 20-digit revenue code began with 000; these three places are taken by 901 from the first
  // column. Both sides get the same codes.
  EXPECT_EQ(records(st.ws("q11.dbf"), QStringLiteral("rasd,rasd1,rasdd,rasdd1,pvid")).mid(1),
            QStringList{rasd + "|" + rasd + "|90110102010011000110|90110102010011000110|"});
  const QStringList layout = typedLayoutOf(st.ws("q11.dbf"));
  EXPECT_TRUE(layout.contains(QStringLiteral("rasd c(30,0)")) && layout.contains(QStringLiteral("rasd1 c(30,0)")) &&
              layout.contains(QStringLiteral("pvid c(5,0)")))
      << layout.join(QLatin1Char(' ')).toStdString();
}

// The program's completion in the run's hooks: the expense codes padded and checked, the
// excluded row counted, the expense code's revenue code taken; No leaves no q11.
TEST(ImportRun, TheCompletionAndChecksOfTheProgram) {
  for (const bool refuse : {false, true}) {
    SCOPED_TRACE(refuse);
    Importing st;
    shell::kolscst = 10;
    // Must come before registerCompletion(): it empties the hooks and remembers what was there, so
    // the program's own ones start from nothing and are taken out again when the case ends. Made
    // afterwards, it would remove them before the import.
    const Hooked plain({});
    registerCompletion();
    // Knows section 0102 but not 0103 of the second row. The classifiers below hold every other
    // code of the sheet, so exactly one question can come up.
    classifierTable(st.dir.path(), "tsp1n", {{{"rasd", "0102"}}});
    classifierTable(st.dir.path(), "bsprk", {{{"rk", "901"}}});
    classifierTable(st.dir.path(), "tsp12", {{{"cst", "1234567890"}}});
    classifierTable(st.dir.path(), "tsp13", {{{"cstv", "244"}}});
    classifierTable(st.dir.path(), "tsp14", {{{"st", "226"}}});
    classifierTable(st.dir.path(), "bsporg1", {{{"nrs", kChet}, {"nomb", "001"}}});
    classifierTable(st.dir.path(), "tsp4", {{{"nd", "140110000"}, {"nk", "110110000"}, {"prd", "2"}, {"prk", "2"}}});
    // Found by the four parts of the first row's expense code; its R20 and D7 must come back as
    // `rasddr` and `dkdr`.
    classifierTable(st.dir.path(), "borgkod",
                    {{{"rk", "901"}, {"rasd", "0102"}, {"cst", "1234567890"}, {"cstv", "244"}, {"rasdd", "R20"}, {"dkd", "D7"}}});
    st.description({});
    st.map({{QStringLiteral("ППП"), 1, QStringLiteral("rk")},
            {QStringLiteral("Раздел,подраздел"), 2, QStringLiteral("rasdr")},
            {QStringLiteral("ЦСР"), 3, QStringLiteral("cst")},
            {QStringLiteral("ВР"), 4, QStringLiteral("cstv")},
            {QStringLiteral("КОСГУ"), 5, QStringLiteral("st")},
            {QStringLiteral("Сумма(+)"), 6, QStringLiteral("sumst")}});
    st.ui.answer(refuse ? ui::Answer::No : ui::Answer::Yes);
    st.import(st.sheet({{"901", "102", "1234567890", "244", "226", "1,50"}, {"901", "0103", "1234567890", "244", "226", "2,00"}}));
    ASSERT_EQ(st.messages().size(), 1) << st.messages().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(st.messages().front(),
              QStringLiteral("Продолжить?: В классификаторе РПР расходов\nотсутствуют коды 0103\nСуммы записаны не будут."));
    if (refuse) {
      EXPECT_FALSE(QFileInfo::exists(st.ws("q11.dbf")));
      continue;
    }
    // "102" was padded to "0102" and so passed the check. The second row with 2,00 is left out
    // after Yes.
    EXPECT_EQ(records(st.ws("q11.dbf"), QStringLiteral("rk,rasdr,cst,cstv,st,rasddr,dkdr,sumst")).mid(1),
              QStringList{"901|0102|1234567890|244|226|R20|D7|1.5"});
  }
}

// With `it_str` in the classifier, a kind of expense stays if it is listed and no total: 244 does,
// while the total 240, the unknown 999 and the longer 2441 go. Without that field nothing is
// filtered, all four rows stay and a message asks for the structure to be corrected.
TEST(ImportRun, OnlyKindsOfExpensesOfTheClassifierStay) {
  for (const bool totals : {false, true}) {
    SCOPED_TRACE(totals ? "with it_str" : "without it_str");
    Importing st;
    if (totals)
      classifierTable(st.dir.path(), "tsp13", {{{"cstv", "244"}, {"it_str", false}}, {{"cstv", "240"}, {"it_str", true}}});
    else
      recreateTable(st.dir.file(QStringLiteral("tsp13.dbf")), {DbfField::C("cstv", 4), DbfField::C("im", 20)});
    st.description({});
    st.map({{QStringLiteral("ВР"), 1, QStringLiteral("cstv")}, {QStringLiteral("Сумма(+)"), 2, QStringLiteral("sumst")}});
    st.import(st.sheet({{"244", "1"}, {"240", "2"}, {"999", "3"}, {"2441", "4"}}));
    const QStringList kept = totals ? QStringList{"244"} : QStringList{"244", "240", "999", "2441"};
    const QStringList shown =
        totals ? QStringList{} : QStringList{": Выполните корректировку структуры и обновление классификатора видов расходов"};
    EXPECT_EQ(records(st.ws("q11.dbf"), QStringLiteral("cstv")).mid(1), kept);
    EXPECT_EQ(st.messages(), shown);
  }
}

// The mapped columns come first under their captions, followed by those the run fills in itself:
// account, date, budget account, debit, credit and the replacement mark.
TEST(ImportRun, ThePreviewOfTheResultHeadsItsColumns) {
  Importing st;
  st.main = std::make_unique<ui::MainWindow>();
  st.description({});
  st.map({{QStringLiteral("Примечания"), 1, QStringLiteral("pri")}, {QStringLiteral("Сумма(+)"), 2, QStringLiteral("sumst")}});
  const QString path = st.sheet({{QStringLiteral("аренда"), QStringLiteral("7,25")}});
  auto f = st.open();
  f->Check2->setChecked(true);
  typePath(*f, path);
  BrowseWatch watch;
  click(f->Command2);
  EXPECT_EQ(watch.titles, QStringList{"Передано 7.25; Принято 7.25 Esc -отказ от импорта."});
  EXPECT_EQ(watch.headers, (QStringList{"Примечания", "Сумма(+)", "Лицевой(расчетный) счет", "Дата записи", "Бюджетный счет", "Дебет", "Кредит",
                                        "Запись в базу данных с заменой инф."}));
  // The table stays after Esc, so the last key is what tells the caller that the result was
  // refused.
  EXPECT_EQ(ui::lastKey(), ui::key::Esc);
  EXPECT_TRUE(QFileInfo::exists(st.ws("q11.dbf")));
}

}  // namespace
}  // namespace orve::import::test

namespace orve::import::test {
namespace {

// The outside program's contract register beside the workbook: lessee 5 "ООО Луг", its
// contract 11 "Д-11" from 1 March 2017 to the end of 2020 at a rate of 1200.50.
void layLeaseRegister(const Importing& st) {
  {
    // Each table has its own block and is closed at the end of it, before the import opens the
    // file. The three hang together by numbers: 5 here is `arend_id` of the contract in es_8, and
    // the contract's 11 is `kod` in es_9.
    auto t = DbfTable::create(st.file("es_3.dbf"), {DbfField::N(QStringLiteral("ident"), 10), DbfField::C(QStringLiteral("org"), 60)});
    DbfRecord r = t->blank();
    r.set(0, 5);
    r.set(1, QStringLiteral("ООО Луг"));
    t->append(r);
}
{
  auto t = DbfTable::create(st.file("es_8.dbf"),
                            {DbfField::N(QStringLiteral("ident"), 10), DbfField::N(QStringLiteral("arend_id"), 10),
                             DbfField::C(QStringLiteral("num_dog"), 20), DbfField::D(QStringLiteral("date_dog")),
                             DbfField::D(QStringLiteral("beg_date")), DbfField::D(QStringLiteral("end_date")),
                             DbfField::D(QStringLiteral("rast_dat"))});
  // Values are set by field position in the order of the list above. Position 6, `rast_dat`, is
  // left blank: the contract has no early end.
  DbfRecord r = t->blank();
  r.set(0, 11);
  r.set(1, 5);
  r.set(2, QStringLiteral("Д-11"));
  r.set(3, QDate(2017, 2, 15));
  r.set(4, QDate(2017, 3, 1));
  r.set(5, QDate(2020, 12, 31));
  t->append(r);
}
{
  auto t = DbfTable::create(st.file("es_9.dbf"), {DbfField::N(QStringLiteral("kod"), 10), DbfField::N(QStringLiteral("GStavka"), 14, 2),
                                                  DbfField::D(QStringLiteral("d_end"))});
  DbfRecord r = t->blank();
  r.set(0, 11);
  // Parsed from text, so the rate is exactly 1200.50 and does not pass through a binary fraction.
  r.set(1, *Decimal::parse(std::string_view("1200.50")));
  r.set(2, QDate(2020, 12, 31));
  t->append(r);
}
}

// Land lease from the statement of balances through "Импорт": the contract list of the register
// beside the workbook, the accrual of a contract to its end and the statement files written.
TEST(ImportRun, LandLeaseIntoTheOpeningBalances) {
  Importing st;
  // Clears the hooks, so no completion or check of an earlier test works on the rows. The lease
  // steps are registered separately on the next line.
  const Hooked plain({});
  lease::registerLease();
  shell::mgrbrw = QStringLiteral("kgf2");
  shell::vvvkrn = QStringLiteral("1032");
  shell::grgod = QStringLiteral("2018");
  // The mask sets the blanks in the account as it is written to the statement files: 120211000
  // becomes "1 2021 1000".
  shell::f_ndnk = QStringLiteral("X XXXX XXXX");
  shell::ff_rasdd = QStringLiteral("XXX XXX XX XXX XX XXXX XXX");
  layLeaseRegister(st);
  Setv d;
  d.ndnk.clear();
  // The kind together with budget code 1032 leads the run into the land lease.
  d.vid = QStringLiteral("Аренда земли");
  d.chet = QStringLiteral("120211000");
  d.kodbk = QStringLiteral("00011105012040000120");
  d.dkd = QStringLiteral("01");
  st.description(d);
  st.map({{QStringLiteral("Наименование"), 1, QStringLiteral("org")},
          {QStringLiteral("№ документа"), 2, QStringLiteral("ND0")},
          {QStringLiteral("Дата документа"), 3, QStringLiteral("DD0")},
          {QStringLiteral("Идентификатор"), 4, QStringLiteral("ident")},
          {QStringLiteral("Сумма(+)"), 5, QStringLiteral("sumst")}});
  st.ui.answer(ui::Answer::No);
  // The accruals are shown in the program's window under their own shared title and report
  // name, which the statement's come back after.
  st.main = std::make_unique<ui::MainWindow>();
  shell::zag = QStringLiteral("Ведомость остатков");
  shell::rbasa = QStringLiteral("q14");
  // The statement's record tool bar acts on the list while it is shown; the accrual is typed
  // over in the list.
  QPointer<shell::bcbrwtoolbar> statementBar = new shell::bcbrwtoolbar(st.main.get());
  BrowseWatch watch;
  // Runs while the accrual list is open. It types 4000.25 over the computed amount of the first
  // row; Return commits the editor, and the pending events are worked off so that the value is
  // stored before the list is left.
  watch.act = [](ui::BrowseWindow& w) {
    const QModelIndex at = w.model().index(0, w.model().columnOfField(QStringLiteral("sumkor")));
    w.view().setCurrentIndex(at);
    w.view().edit(at);
    auto* editor = qobject_cast<QLineEdit*>(w.view().indexWidget(at));
    ASSERT_NE(editor, nullptr);
    editor->setText(QStringLiteral("4000.25"));
    ui::pressKey(editor, Qt::Key_Return);
    QApplication::processEvents();
  };
  st.import(st.sheet({{"ООО Луг", "Д-11", "15.02.2017", "11", "100,00"}}));
  // Takes the registered lease steps out again for the tests that follow.
  setLeaseSteps({}, {});
  EXPECT_EQ(watch.barSeen, statementBar.data());
  EXPECT_EQ(watch.area, QStringLiteral("q44"));
  ASSERT_FALSE(statementBar.isNull());
  EXPECT_EQ(shell::brotlbBar(), statementBar.data());
  // The title holds the computed amount, before the typing: three years at 1200.50, 2018 to 2020,
  // make 3601.50, and the opening 100,00 of the sheet brings it to 3701.50.
  EXPECT_EQ(watch.titles, QStringList{QStringLiteral("Всего по документу ") + QStringLiteral("3701.50").rightJustified(20, QLatin1Char(' '))});
  EXPECT_EQ(watch.headers, (QStringList{"Наименование", "№ дог", "Дата дог", "Год.ставка", "Дата окончания", "Дата расторжения",
                                        "Входящий ост", "Сумма"}));
  EXPECT_EQ(shell::zag.get(), QStringLiteral("Ведомость остатков"));
  EXPECT_EQ(shell::rbasa.get(), QStringLiteral("q14"));
  EXPECT_EQ(shell::mgrbrw.get(), QStringLiteral("kgf2"));
  EXPECT_EQ(records(st.ws("q23.dbf"), QStringLiteral("org,nd0,gstavka,ident")).mid(1), QStringList{"ООО Луг|Д-11|1200.5|11"});
  ASSERT_FALSE(st.ui.texts().isEmpty());
  // From here on the typed 4000.25 counts, in the message and in both statement files, not the
  // computed 3701.50.
  EXPECT_EQ(st.ui.texts().last(), QStringLiteral("Добавлены остатки по счету 120211000 по коду БК 00011105012040000120 01 на сумму ") +
                                      QStringLiteral("4000.25").rightJustified(22, QLatin1Char(' ')));
  for (const char* file : {"/ispol/ved00.dbf", "/ispol/ved00p.dbf"})
    EXPECT_EQ(records(st.dir.path() + QString::fromLatin1(file), QStringLiteral("vo,ndnk,ved,korg,ndog,ost0")).mid(1),
              QStringList{"1|1 2021 1000|000|ООО Луг|Д-11|4000.25"})
        << file;
}

// Case A outside the statement of balances: a contract of the register started in the
// description's range becomes a posting; its workbook row of type "1,4" and code 3 sets the
// debit's last digit and the income code.
TEST(ImportRun, LandLeaseContractsBecomePostings) {
  Importing st;
  const Hooked plain({});
  lease::registerLease();
  shell::vvvkrn = QStringLiteral("1032");
  shell::grgod = QStringLiteral("2018");
  layLeaseRegister(st);
  Setv d;
  d.ndnk = QStringLiteral("120511000 140149000");
  d.vid = QStringLiteral("Аренда земли");
  d.kodbk = QStringLiteral("00011105012040000120");
  d.dkd = QStringLiteral("01");
  st.description(d);
  {
    // description() does not fill the range of contract dates, so the one record is opened again
    // and completed. The contract begins on 1 March 2017, inside the range.
    auto t = DbfTable::open(st.table("xl_setv.dbf"), OpenMode::Exclusive);
    DbfRecord r = t->read(1);
    r.set(QStringLiteral("dat1"), QDate(2017, 1, 1));
    r.set(QStringLiteral("dat2"), QDate(2017, 12, 31));
    t->write(r);
  }
  st.map({{QStringLiteral("Идентификатор"), 1, QStringLiteral("ident")},
          {QStringLiteral("Тип учреждения"), 2, QStringLiteral("tip_u")},
          {QStringLiteral("Код доходов"), 3, QStringLiteral("rasdd")},
          {QStringLiteral("Сумма(+)"), 4, QStringLiteral("sumst")},
          {QStringLiteral("Дата начала действия договора"), 5, QStringLiteral("dat0")},
          {QStringLiteral("Дата окончания действия договора"), 6, QStringLiteral("dat1")}});
  // The lists are shown in the program's window and left with Esc: the postings, then the
  // additional accrual of the workbook's second row under its own title, which `zag` carries to
  // its Excel output.
  st.main = std::make_unique<ui::MainWindow>();
  BrowseWatch watch;
  // The first row refers to contract 11 of the register and brings type and code but no amount.
  // The second has number 20, which the register does not hold, and brings its own amount and
  // dates, so it becomes an additional accrual.
  st.import(st.sheet({{"11", "1,4", "3", "0"}, {"20", "2", "", "3650,00", "01.06.2017", "31.12.2017"}}));
  setLeaseSteps({}, {});
  // 1 March to 31 December 2017 is 306 of 365 days: 1200.50 * 306 / 365 gives 1006.45. The three
  // full years to the end of 2020 add 3601.50, together 4607.95.
  const QString first = QStringLiteral("Сумма по документу ") + QStringLiteral("4607.95").rightJustified(20, QLatin1Char(' ')) +
                        QStringLiteral(", 120511000 140149000");
  EXPECT_EQ(watch.titles, (QStringList{first, QStringLiteral("Доначисления по аренде земли")}));
  // The shared title is noted for each list while it is shown, and must be that list's own.
  EXPECT_EQ(watch.zags, watch.titles);
  // Both lists have the same columns, though the additional accrual has no contract.
  const QStringList columns{"Расч.счет",      "№ банка",          "№ дог",
                            "Дата дог",       "Код доходов",      "Дата начала",
                            "Дата окончания", "Дата расторжения", "Сумма аренд.платы год.",
                            "Сумма начисления"};
  EXPECT_EQ(watch.headersOfEach, (std::vector<QStringList>{columns, columns}));
  // Unlike in the statement of balances, where the earlier values come back, these two are left
  // set after the run.
  EXPECT_EQ(shell::mgrbrw.get(), QStringLiteral("u111"));
  EXPECT_EQ(shell::rbasa.get(), QStringLiteral("q11"));
  // Its own record tool bar at the bottom, with Excel and without the buttons that change or end
  // the list; the list's table current for Excel (the second list's here); the bar gone after.
  EXPECT_EQ(watch.bar, (QStringList{"bcgotopbutton1", "bcprevbutton1", "bcbottombutton1", "bcnextbutton1", "bcsortubutton1",
                                    "bcsortvbutton1", "bcfindbutton1", "bcexlbutton1", "Sp"}));
  EXPECT_TRUE(watch.barAtBottom);
  EXPECT_EQ(watch.area, QStringLiteral("q49"));
  EXPECT_EQ(shell::brotlbBar(), nullptr);
  // Type "1,4" turns the debit into 120511007, type 2 into 120511004. Code 3 alters the debit's
  // `rasdd`, while `rasdd1` keeps the code of the description. The row without code has the
  // description's code on both sides, and its 3650.00 is taken over as it stands.
  EXPECT_EQ(records(st.ws("q11.dbf"), QStringLiteral("nrs,nd,nk,rasdd,rasdd1,sumst,z_v,nd0")).mid(1),
            (QStringList{"ООО Луг|120511007|140149111|71011105312041000120|00011105012040000120|4607.95|D|",
                         kChet + "|120511004|140149111|00011105012040000120|00011105012040000120|3650.0|D|"}));
  ASSERT_FALSE(st.ui.shown().empty());
  EXPECT_EQ(st.ui.shown().back().kind, ui::Shown::Wait);
  EXPECT_EQ(st.ui.shown().back().text, QStringLiteral("Закройте форму"));
}

}  // namespace
}  // namespace orve::import::test
