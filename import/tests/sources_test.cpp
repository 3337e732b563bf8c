// The source readers of the description-driven import: the Excel reader run from the form's
// "Импорт" over workbooks written here, the Word-table reader over .docx and .rtf documents
// written here, and the rework of a Криста statement ("ВЫПИСКА1") over a small source table.
#include <gtest/gtest.h>

#include "import/for_impv.h"
#include "import/sources.h"
#include "import/tests/documents.h"
#include "import/tests/fixture.h"

namespace orve::import::test {
namespace {

// A station whose import step is replaced by readExcel(), so that a click on the button runs the
// Excel reader alone. The step found in place is kept in `before` and put back by the destructor.
// Otherwise later tests in the same process would run with this one.
struct Form : Station {
  ImportRun before;
  Form() {
    // These shell variables outlive a single test, so they get known values before any form is
    // built.
    shell::mgrbrw = QString();
    shell::vidbud = QStringLiteral("2");
    shell::puth01 = QString();
    ui::installKeyDispatcher();
    before = setImportRun([](ForImpv& f) { f.readExcel(); });
  }
  ~Form() { setImportRun(before); }
  // xl_setv.dbf with one description.
  void description(int ident, const QString& begKey = {}, int begCol = 0, const QString& endKey = {}, int endCol = 0) {
    // The earlier table goes first, so the new one holds exactly one description.
    QFile::remove(table("xl_setv.dbf"));
    auto t = DbfTable::create(table("xl_setv.dbf"), xlSetvFields());
    DbfRecord r = t->blank();
    r.set(QStringLiteral("ident"), ident);
    r.set(QStringLiteral("vid"), QStringLiteral("Выписка"));
    r.set(QStringLiteral("begkey"), begKey);
    r.set(QStringLiteral("begcol"), begCol);
    r.set(QStringLiteral("endkey"), endKey);
    r.set(QStringLiteral("endcol"), endCol);
    r.set(QStringLiteral("tipf"), QStringLiteral("Excel"));
    t->append(r);
  }
  // "Импорт" with description `ident` over the path typed.
  std::unique_ptr<ForImpv> import(int ident, const QString& path) {
    // The description is set by number, without going through the list, while the path is typed
    // and the button clicked as a user would. The form is handed back so that a test can ask
    // whether it was released or stayed open.
    auto f = std::make_unique<ForImpv>(QStringLiteral("path_vip"), QStringLiteral("q_vip"));
    f->show();
    f->nastr_id = ident;
    typePath(*f, path);
    click(f->Command2);
    return f;
  }
};

// The records of a table: the trailing blanks of each field cut.
std::vector<QStringList> rows(const QString& path) {
  // Leading blanks are kept on purpose: right-aligned amounts are compared with their padding.
  std::vector<QStringList> out;
  auto t = DbfTable::open(path, OpenMode::ReadOnly);
  t->scan([&](const DbfRecord& r) {
    QStringList cells;
    for (int k = 0; k < t->fieldCount(); ++k) cells << rtrim(r.text(k));
    out.push_back(cells);
    return true;
  });
  return out;
}

TEST(ExcelReader, ReadsFiftyColumnsFromTheBeginUpTo1600Rows) {
  struct Case {
    const char* what;
    int ident;
    QString begKey;
    // Counts the heading record n1, n2 and so on as well, so 1600 means 1599 rows of the sheet.
    // The workbook fills five rows, so nearly all of these records are blank.
    size_t records;
    QString secondFirst;  // n1 of record 2
  };
  const Case cases[] = {
      {"no begin, no end", 5, {}, 1600, QStringLiteral("шапка 1")},
      {"description 14 like any other", 14, {}, 1600, QStringLiteral("шапка 1")},
      {"begin keyword in row 4", 5, QStringLiteral("Дата"), 1600, QStringLiteral("Дата")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Form st;
    // The keyword stands in column 1 of the sheet; without a keyword the column stays 0.
    st.description(c.ident, c.begKey, c.begKey.isEmpty() ? 0 : 1);
    const QString path = book(st, "v.xlsx",
                              {{1, 1, Value("шапка 1")}, {2, 1, Value("шапка 2")}, {3, 1, Value("шапка 3")}, {4, 1, Value("Дата")},
                               {4, 2, Value(dec("12.5"))}, {4, 50, Value("последний")}, {4, 51, Value("лишний")},
                               {5, 1, Value(QDate(2024, 2, 1))}});
    auto f = st.import(c.ident, path);
    EXPECT_TRUE(f->released());
    const std::vector<QStringList> r = rows(st.ws("q_vip.dbf"));
    ASSERT_EQ(r.size(), c.records);
    // The table has 100 fields, but the reader names and fills the first 50. Indexes here start at
    // 0, so [49] is column 50 and [50] must stay blank.
    ASSERT_EQ(r[0].size(), 100);
    EXPECT_EQ(r[0][0], QStringLiteral("n1"));
    EXPECT_EQ(r[0][49], QStringLiteral("n50"));
    EXPECT_EQ(r[0][50], QString());
    EXPECT_EQ(r[1][0], c.secondFirst);
    // The row of the keyword: the amount right-aligned in 20, column 50 read, column 51 not.
    const QStringList& data = c.begKey.isEmpty() ? r[4] : r[1];
    EXPECT_EQ(data[1], QStringLiteral("               12.50"));
    EXPECT_EQ(data[49], QStringLiteral("последний"));
    EXPECT_EQ(data[50], QString());
    // The heading takes r[0], so without a keyword sheet row 5 is r[5]. With the keyword in row 4,
    // that row becomes r[1] and row 5 becomes r[2]. The date 2024-02-01 is written day first.
    EXPECT_EQ((c.begKey.isEmpty() ? r[5] : r[2])[0], QStringLiteral("01/02/2024"));
  }
}

TEST(ExcelReader, APathThatIsNoWorkbookOpensTheChooserAndGoesOnWithItsChoice) {
  Form st;
  st.description(5, {}, 0, QStringLiteral("Итого"), 1);
  const QString path = book(st, "v.xlsx", {{1, 1, Value("a")}, {2, 1, Value("Итого")}, {3, 1, Value("после")}});
  // The answer is queued before the import starts, because the chooser opens and is answered while
  // the click is still being handled.
  st.ui.reply(path);
  auto f = st.import(5, st.file("v.txt"));
  bool chooser = false;
  for (const ui::Shown& s : st.ui.shown()) chooser = chooser || s.kind == ui::Shown::OpenFile;
  EXPECT_TRUE(chooser);
  EXPECT_TRUE(f->released());
  const std::vector<QStringList> r = rows(st.ws("q_vip.dbf"));
  // The header, "a", and the end keyword's row (found after the header went in).
  ASSERT_EQ(r.size(), 3u);
  // With three records in all, "после", which stands below the end keyword, was not read: the end
  // row is the last one taken.
  EXPECT_EQ(r[2][0], QStringLiteral("Итого"));

  // A workbook that cannot be opened: the base form's message, and the form stays.
  {
    Form bad;
    bad.description(5);
    // The name has a workbook's ending and the content does not, so the failure comes from opening
    // the file and not from the check of the path.
    writeFile(bad.file("bad.xls"), "not a workbook");
    auto b = bad.import(5, bad.file("bad.xls"));
    EXPECT_EQ(bad.ui.last().text, QStringLiteral("Ошибка при открытии файла"));
    EXPECT_FALSE(b->released());
  }

  // An empty box after the chooser: nothing is read and the form stays.
  Form other;
  other.description(5);
  // The chooser is dismissed, so the path is still empty when it closes.
  other.ui.cancel();
  auto g = other.import(5, QString());
  EXPECT_FALSE(g->released());
  EXPECT_FALSE(QFileInfo::exists(other.ws("q_vip.dbf")));
}

TEST(WordReader, EveryTableButThoseOfFourRowsBecomesRecords) {
  // Builds n rows of two cells: rowsOf(3, "a") gives a1|x, a2|x, a3|x. The tag tells in the result
  // which table a record came from.
  const auto rowsOf = [](int n, const QString& tag) {
    DocRows t;
    for (int i = 1; i <= n; ++i) t.push_back({tag + QString::number(i), QStringLiteral("x")});
    return t;
  };
  // 101 cells, one more than the table has fields.
  QStringList wide;
  for (int i = 1; i <= 101; ++i) wide << QStringLiteral("c%1").arg(i);
  struct Case {
    const char* what;
    std::vector<DocRows> tables;
    std::vector<QStringList> expected;  // the first cells of each record
  };
  const Case cases[] = {
      {"four rows, then six: only the six", {rowsOf(4, "a"), rowsOf(6, "b")},
       {{"b1", "x"}, {"b2", "x"}, {"b3", "x"}, {"b4", "x"}, {"b5", "x"}, {"b6", "x"}}},
      {"three and five rows: both", {rowsOf(3, "a"), rowsOf(5, "b")},
       {{"a1", "x"}, {"a2", "x"}, {"a3", "x"}, {"b1", "x"}, {"b2", "x"}, {"b3", "x"}, {"b4", "x"}, {"b5", "x"}}},
      {"paragraph marks go", {{{QStringLiteral("12345\r"), QStringLiteral("a\rb")}}}, {{"12345", "ab"}}},
      {"a short row repeats the text before", {{{"1", "2", "3"}, {"4", "5"}}}, {{"1", "2", "3"}, {"4", "5", "5"}}},
  };
  // Both formats must give the same records, so each case is written and read once as .rtf and
  // once as .docx.
  for (const char* ending : {"rtf", "docx"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + " ." + ending);
      Station st;
      const QString doc = st.file((QStringLiteral("d.") + QString::fromLatin1(ending)).toUtf8().constData());
      writeDocument(doc, c.tables);
      ASSERT_TRUE(readWordTables(doc, st.ws("q_vip.dbf")));
      const std::vector<QStringList> r = rows(st.ws("q_vip.dbf"));
      ASSERT_EQ(r.size(), c.expected.size());
      // Records have more fields than the case lists, so the comparison stops at the number of
      // cells expected.
      for (size_t i = 0; i < r.size(); ++i) EXPECT_EQ(r[i].mid(0, c.expected[i].size()), c.expected[i]) << i;
      // The notice must come before anything else is shown. Each case has its own station, so
      // front() cannot be a message of an earlier case.
      EXPECT_EQ(st.ui.shown().front().text, QStringLiteral("Открытие документа..."));
      EXPECT_EQ(st.ui.shown().front().timeout, 20);
    }
    Station st;
    const QString doc = st.file((QStringLiteral("w.") + QString::fromLatin1(ending)).toUtf8().constData());
    // Three rows and not four, since a table of four rows would be skipped. The 101st cell must be
    // dropped without overwriting c100 in the last field.
    writeDocument(doc, {{wide, wide, wide}});
    ASSERT_TRUE(readWordTables(doc, st.ws("q_vip.dbf")));
    const std::vector<QStringList> r = rows(st.ws("q_vip.dbf"));
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[0][99], QStringLiteral("c100"));
  }
  // An end-of-cell mark and a carriage return as the word processor gives them.
  word::Document d;
  word::DocTable t;
  for (const QString& text : {QStringLiteral("12345\x07\r"), QStringLiteral("x"), QStringLiteral("y")}) {
    word::DocRow row;
    row.cells.push_back({text});
    t.rows.push_back(row);
  }
  d.tables.push_back(t);
  // wordRecords() is called on a document built in memory, so the marks reach it exactly as given.
  // The record has a single cell, as its row does: it is not filled up to the width of the table
  // here.
  EXPECT_EQ(wordRecords(d).front(), QStringList{QStringLiteral("12345")});
}

TEST(WordReader, ADocumentThatCannotBeOpenedLeavesTheTableEmpty) {
  Station st;
  // An old record is put in first, so an empty table afterwards shows that the failed reading
  // cleared it.
  writeVip(st.ws("q_vip.dbf"), {{QStringLiteral("старое")}});
  const QString doc = st.file("broken.docx");
  // The first four bytes are the signature of a ZIP archive, which a .docx is, so the file looks
  // right at its start and fails further in.
  writeFile(doc, "PK\x03\x04 not a document");
  EXPECT_FALSE(readWordTables(doc, st.ws("q_vip.dbf")));
  EXPECT_EQ(st.ui.last().text, QStringLiteral("Запрашиваемы документ используется \nдругими приложениями или поврежден!"));
  EXPECT_EQ(st.ui.last().title, QStringLiteral("Прерывание"));
  EXPECT_EQ(st.ui.last().buttons, ui::Buttons::Ok);
  EXPECT_TRUE(rows(st.ws("q_vip.dbf")).empty());
}

TEST(FormCode, Vypiska1WritesEachHeadingsAccountAndOrganisationIntoItsRows) {
  Station st;
  const QString vip = st.ws("q_vip.dbf");
  // The three headings differ on purpose: one blank or two after "по", a blank or none after "№",
  // and the last without "за".
  const std::vector<QStringList> source{
      {"Шапка", "x"},
      {"по лицевому счету № 40101810 за январь", "a"},
      {"", "b"},
      {"ООО Ромашка", "c"},
      {"строка", "d"},
      {"по  лицевому счету №02000 за февраль", "e"},
      {"ГУ Лес", "f"},
      {"по лицевому счету № 777", "g"},
      {"ИП Сидоров", "h"},
  };
  // Any other code must leave the table alone. Row 1 is a heading, whose first cell the rework
  // would replace by the account.
  for (const char* code : {"ВЫПИСКА2", ""}) {
    writeVip(vip, source);
    mproc(vip, QString::fromUtf8(code));
    EXPECT_EQ(rows(vip)[1][0], source[1][0]) << code;
  }
  writeVip(vip, source);
  // Blanks around the code do not matter.
  mproc(vip, QStringLiteral(" ВЫПИСКА1 "));
  const std::vector<QStringList> r = rows(vip);
  // The account is the text between "№" and "за", its leading blank kept: "№ 40101810 за" gives "
  // 40101810", "№02000 за" gives "02000". The organisation is the first filled cell below a
  // heading, so "строка", coming after "ООО Ромашка", does not replace it. Until a new one is
  // found the previous organisation goes on, which is why the heading of 02000 still carries "ООО
  // Ромашка". Rows above the first heading keep both cells.
  const std::vector<std::pair<QString, QString>> expected{
      {"Шапка", "x"},
      {" 40101810", ""},  // the heading: the previous heading's organisation (none)
      {" 40101810", ""},
      {" 40101810", "ООО Ромашка"},
      {" 40101810", "ООО Ромашка"},
      {"02000", "ООО Ромашка"},
      {"02000", "ГУ Лес"},
      {" 777", "ГУ Лес"},  // no "за": the whole rest after "№"
      {" 777", "ИП Сидоров"},
  };
  ASSERT_EQ(r.size(), expected.size());
  for (size_t i = 0; i < r.size(); ++i) {
    EXPECT_EQ(r[i][0], expected[i].first) << i;
    EXPECT_EQ(r[i][1], expected[i].second) << i;
  }
}

}  // namespace
}  // namespace orve::import::test
