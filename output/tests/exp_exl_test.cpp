// The template writer over small templates made by the tests: output names, slots, dates, the
// table area with format lines, fast and slow copies (read back by python3-openpyxl), table
// tags and their refusals, several tables and sheet copies, amounts in words, and failures.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "output/exp_exl.h"
#include "output/tags.h"
#include "platform/core/paths.h"
#include "platform/dbf/dbf.h"
#include "platform/mem/varstore.h"
#include "platform/testsupport/testsupport.h"
#include "platform/ui/interaction.h"
#include "platform/xlsx/io.h"
#include "platform/xlsx/workbook.h"
#include "shell/areas.h"
#include "shell/state.h"

namespace orve::output {
namespace {

using xlsx::Sheet;
using xlsx::Workbook;

// Parses an exact decimal from a literal, so no binary rounding enters the expected amounts. The
// result is dereferenced unchecked, so the text must be a valid number.
Value dec(const char* s) { return Value(*Decimal::parse(std::string_view(s))); }

// Gives each test its own install root with the TMPL, WS and F2024 folders, one ready table, a
// fixed day and a scripted user interface. A test usually builds a template with tmpl(), runs a
// writer from writer() and checks the saved workbook through result().
class WriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    paths::setInstallRoot(tmp.path());
    for (const char* d : {"TMPL", "WS", "F2024"}) QDir(tmp.path()).mkpath(QString::fromLatin1(d));
    VarStore::global().clear();
    shell::WorkAreas::session().closeAll();
    shell::dfoxus = QStringLiteral("C:\\WS\\");
    shell::puth = QStringLiteral("C:\\F2024\\");
    // A fixed today makes everything derived from the clock predictable: <DATE1> always gives 15
    // March 2024 unless a test sets another clock.
    CExportTableToExcel::setClock([] { return QDate(2024, 3, 15); });
    scoped = std::make_unique<ui::ScopedInteraction>(ui);
    q01();
  }
  // Work areas close while the temporary folder still exists, since their tables lie in it. The
  // clock and the interaction are global hooks too and must not outlast the fixture.
  void TearDown() override {
    shell::WorkAreas::session().closeAll();
    CExportTableToExcel::setClock({});
    scoped.reset();
  }

  // The folder the writer chooses when SetPath gets no output folder, as in writer(). SetUp does
  // not create it, which lets the failure tests check that it stays absent.
  QString outFolder() const { return tmp.file(QStringLiteral("Отчёты Excel")); }

  // A template TMPL/<stem>.xlsx built by `fill` on a workbook of `sheets` sheets.
  void tmpl(const QString& stem, const std::function<void(Workbook&)>& fill, int sheets = 1) {
    // The sheets are added before fill runs, so fill may address sheet(1) up to sheet(sheets);
    // sheet numbers start at 1.
    Workbook b;
    for (int i = 1; i <= sheets; ++i) b.addSheet();
    fill(b);
    xlsx::writeXlsx(b, tmp.file(QStringLiteral("TMPL/") + stem + QStringLiteral(".xlsx")));
  }

  // Asks for the template under its .xlt name although tmpl() saves .xlsx; the writer maps one to
  // the other. The nullopt leaves the output folder at its default, and the last path is the
  // folder of the tables.
  std::unique_ptr<CExportTableToExcel> writer(const QString& stem, const QDate& date = QDate(2024, 5, 5)) {
    auto w = std::make_unique<CExportTableToExcel>(stem + QStringLiteral(".xlt"), date);
    w->SetPath(QStringLiteral("C:\\TMPL\\"), std::nullopt, QStringLiteral("C:\\WS\\"));
    return w;
  }

  // Reads the file back from disk, so the checks see what was really written rather than the
  // writer's state in memory. Call it only after a successful export.
  static Workbook result(const CExportTableToExcel& w) { return xlsx::readXlsx(w.savedPath()); }

  // Values go to fields by position. A row shorter than the field list leaves its remaining fields
  // as blank() made them.
  void table(const QString& name, const std::vector<DbfField>& fields, const std::vector<std::vector<Value>>& rows) {
    auto t = DbfTable::create(tmp.file(QStringLiteral("WS/") + name + QStringLiteral(".dbf")), fields);
    for (const auto& r : rows) {
      DbfRecord rec = t->blank();
      for (size_t i = 0; i < r.size(); ++i) rec.set(int(i), r[i]);
      t->append(rec);
    }
  }
  // q01: kod C(5), im C(10), sm N(12,2): rows C, A, B.
  void q01() {
    // The stored order C, A, B differs from the sorted one, so a first cell of "C" proves the
    // table's own order and "A" proves a sort or a condition.
    table(QStringLiteral("q01"), {{"KOD", 'C', 5, 0}, {"IM", 'C', 10, 0}, {"SM", 'N', 12, 2}},
          {{"C", "Три", dec("3.00")}, {"A", "Один", dec("1.50")}, {"B", "Два", dec("2.25")}});
  }
  // Opens the file anew, so the count comes from the table on disk; the tests of refused tags use
  // it to show that no row was added or lost.
  int rowsOf(const QString& name) {
    return int(DbfTable::open(tmp.file(QStringLiteral("WS/") + name + QStringLiteral(".dbf")))->recordCount());
  }

  // The order of these members matters: they are destroyed from the last to the first, so the
  // scoped hook goes before the interaction it refers to, and the folder goes last.
  orve::test::TempDir tmp;
  ui::ScriptedInteraction ui;
  std::unique_ptr<ui::ScopedInteraction> scoped;
};

// ---------------------------------------------------------------- names

TEST_F(WriterTest, OutputNamesTakeTheFirstFreeDatedNameAndTheWorkbookIsOpened) {
  tmpl(QStringLiteral("f0504036"), [](Workbook& b) { b.sheet(1).setValue(1, 1, "Форма"); });
  QDir().mkpath(outFolder());
  // Occupies the plain name for 31 January 2024, so the first export has to move on to the suffix
  // -1.
  orve::test::writeFile(outFolder() + QStringLiteral("/240131 f0504036.xlsx"), "earlier");
  QStringList saved;
  for (int i = 0; i < 3; ++i) {
    auto w = writer(QStringLiteral("f0504036"), QDate(2024, 1, 31));
    ASSERT_TRUE(w->ExportToExel());
    saved << QFileInfo(w->savedPath()).fileName();
    ASSERT_FALSE(ui.shown().empty());
    // The scripted interaction records the opening of the workbook as a Shell entry, whose text is
    // the path that would be opened.
    EXPECT_EQ(ui.shown().back().kind, ui::Shown::Shell);
    EXPECT_EQ(ui.shown().back().text, w->savedPath());
  }
  // The earlier report lying in the default folder survived the construction of every writer.
  EXPECT_EQ(orve::test::readFile(outFolder() + QStringLiteral("/240131 f0504036.xlsx")), QByteArray("earlier"));
  EXPECT_EQ(saved, (QStringList{"240131-1 f0504036.xlsx", "240131-2 f0504036.xlsx", "240131-3 f0504036.xlsx"}));

  // With the plain name free again, the next export takes it even though -1 to -3 are still there:
  // the search starts from the plain name, not after the highest suffix.
  QFile::remove(outFolder() + QStringLiteral("/240131 f0504036.xlsx"));
  auto w = writer(QStringLiteral("f0504036"), QDate(2024, 1, 31));
  ASSERT_TRUE(w->ExportToExel());
  EXPECT_EQ(QFileInfo(w->savedPath()).fileName(), QStringLiteral("240131 f0504036.xlsx"));

  // Without a date the writer derives one from the clock. Here 10 December 2024 gives 1 January
  // 2025, so the year changes in the file name as well: 250101.
  CExportTableToExcel::setClock([] { return QDate(2024, 12, 10); });
  CExportTableToExcel noDate(QStringLiteral("f0504036.xlt"));
  EXPECT_EQ(noDate.curDate(), QDate(2025, 1, 1));
  EXPECT_EQ(noDate.outputName(), QStringLiteral("250101 f0504036"));
}

// Two workstations exporting the same form at once into the shared folder: each export gets a
// name of its own, none overwrites another.
TEST_F(WriterTest, ExportsAtOnceFromTwoProcessesNeverShareAName) {
  // The slot lets every export write a text of its own, which later shows whether one file
  // replaced another.
  tmpl(QStringLiteral("f0504036"), [](Workbook& b) { b.sheet(1).setValue(1, 1, "<TEXT1>"); });
  std::vector<pid_t> children;
  for (int who = 0; who < 2; ++who) {
    // Each child inherits the prepared fixture, so both work with the same template, date and
    // output folder and compete for the same names.
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // Assertions failing in a child would not reach the parent's test run, so the child counts
      // failed exports and returns the count as its exit status. Leaving through _exit skips the
      // inherited destructors, which keeps the shared temporary folder out of the child's cleanup.
      int bad = 0;
      for (int i = 0; i < 6; ++i) {
        auto w = writer(QStringLiteral("f0504036"), QDate(2024, 1, 31));
        w->SetText(1, Value(QStringLiteral("%1-%2").arg(who).arg(i)));
        if (!w->ExportToExel()) ++bad;
      }
      ::_exit(bad);
    }
    children.push_back(pid);
  }
  // Every child must be waited for before the folder is listed. WIFEXITED tells a normal end from
  // a death by signal, for which the exit status would mean nothing.
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
  // Two processes with six exports each must leave 2 * 6 = 12 files; an overwritten file would
  // lower the count.
  const QStringList files = QDir(outFolder()).entryList({QStringLiteral("*.xlsx")}, QDir::Files);
  ASSERT_EQ(files.size(), 12) << files.join(QLatin1Char('|')).toStdString();
  QStringList texts;
  for (const QString& f : files) texts << xlsx::readXlsx(outFolder() + QLatin1Char('/') + f).sheet(1).text(1, 1);
  texts.sort();
  EXPECT_EQ(texts.size(), 12);
  // removeDuplicates returns how many entries it removed, so 0 means that all twelve texts, "0-0"
  // to "1-5", are different.
  EXPECT_EQ(texts.removeDuplicates(), 0);
}

// ---------------------------------------------------------------- slots and dates

TEST_F(WriterTest, TextSlotsTakeTheirValuesAndRefuseOtherNumbers) {
  CExportTableToExcel w(QStringLiteral("x.xlt"), QDate(2024, 5, 5));
  // Each kind of value has its own text form: 5.7 is rounded to a whole 6, logical values become
  // words and dates take day/month/year. In the last case the slot's own tag is taken out of its
  // value, so a<TEXT3>b leaves ab.
  struct Case {
    Value v;
    const char* text;
  } cases[] = {{Value(5), "5"}, {dec("5.7"), "6"}, {Value(true), "Да"}, {Value(false), "Нет"},
               {Value(QDate(2024, 2, 1)), "01/02/2024"}, {Value("a<TEXT3>b"), "ab"}};
  tmpl(QStringLiteral("slots"), [](Workbook& b) { b.sheet(1).setValue(1, 1, "<TEXT3>"); });
  for (const Case& c : cases) {
    auto wr = writer(QStringLiteral("slots"));
    ASSERT_TRUE(wr->SetText(3, c.v));
    ASSERT_TRUE(wr->ExportToExel());
    EXPECT_EQ(result(*wr).sheet(1).text(1, 1), QString::fromUtf8(c.text)) << c.text;
  }
  // 0 and 41 lie just outside the slot numbers. The setters answer false for them, so a caller can
  // notice that nothing was stored.
  EXPECT_FALSE(w.SetText(0, Value(1)));
  EXPECT_FALSE(w.SetText(41, Value(1)));
  EXPECT_FALSE(w.SetList(41, Value("x")));
}

// A slot's text goes into the cell as it stands: a text naming its own slot or another slot is
// not read for tags again, so slots filled from data (an organisation's name) cannot make the
// cell grow pass after pass; a cell longer than a workbook cell holds is cut with a message.
TEST_F(WriterTest, SlotTextsAreLiteralAndTheirCellsBounded) {
  // Two copies make 40000 characters, more than one cell may hold. The expected text is the first
  // copy whole and as much of the second as kMaxCellText leaves after 20000 characters.
  const QString big(20000, QLatin1Char('x'));
  struct Case {
    const char* what;
    QString cell;
    std::vector<std::pair<int, QString>> values;  // slot and text
    QString expected;
    bool cutMessage;
  };
  // In the first case the slot's own tag is removed from its value, which turns <TEXT<TEXT1>1>
  // into a literal <TEXT1>. If the cell were read again, each of the two tags would bring two
  // more, doubling the text on every pass. The third case also shows trimming: the blanks around
  // the organisation's name go, and the one left comes from the template.
  const std::vector<Case> cases = {
      {"a slot naming itself", "<TEXT1>", {{1, "<TEXT<TEXT1>1><TEXT<TEXT1>1>"}}, "<TEXT1><TEXT1>", false},
      {"two slots naming each other", "<TEXT4>|<TEXT5>", {{4, "<TEXT5><TEXT5>"}, {5, "<TEXT4><TEXT4>"}},
       "<TEXT5><TEXT5>|<TEXT4><TEXT4>", false},
      {"a slot naming a later slot", "<TEXT2> <TEXT3>", {{2, "<TEXT3>"}, {3, " ООО \"Ромашка\" "}},
       "<TEXT3> ООО \"Ромашка\"", false},
      {"a cell past the workbook's limit", "<TEXT1><TEXT1>", {{1, big}}, big + big.left(tags::kMaxCellText - big.size()),
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Drops the messages of the previous case; otherwise a message about a cut cell could be
    // credited to the wrong one.
    ui.clear();
    // Fifty equal cells multiply the cost of any repeated expansion, so growth shows up in the
    // time limit below, and the last row proves that every cell was handled alike.
    tmpl(QStringLiteral("nest"), [&](Workbook& b) {
      for (int r = 1; r <= 50; ++r) b.sheet(1).setValue(r, 1, c.cell);
    });
    auto w = writer(QStringLiteral("nest"));
    for (const auto& [n, v] : c.values) w->SetText(n, Value(v));
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(w->ExportToExel());
    EXPECT_LT(clock.elapsed(), 1000);
    Workbook r = result(*w);
    EXPECT_EQ(r.sheet(1).text(1, 1), c.expected);
    EXPECT_EQ(r.sheet(1).text(50, 1), c.expected);
    // Compares two truth values, so the test fails both when a cut goes unreported and when a
    // message appears for a cell that was not cut.
    EXPECT_EQ(ui.texts().join(QLatin1Char('|')).contains(QStringLiteral("обрезан")), c.cutMessage)
        << ui.texts().join(QLatin1Char('|')).toStdString();
  }
}

// One template holds valid, unset, unknown and unfinished tags in separate rows, so each rule is
// checked without its neighbours affecting it.
TEST_F(WriterTest, TextAndListTagsFillTheirCells) {
  tmpl(QStringLiteral("tags"), [](Workbook& b) {
    Sheet& s = b.sheet(1);
    s.setValue(1, 1, "<TEXT1> из <TEXT2>");
    s.setValue(2, 1, "до<TEXT7>после");      // a slot never set
    s.setValue(3, 1, "<TEXT4>");              // slots naming each other
    s.setValue(4, 1, "<TEXT99> и <TEXT");     // no valid tag: left as it is
    s.setValue(5, 1, "<LIST2>");
    s.setValue(6, 1, "<LIST3>");
    s.setValue(7, 1, "<LIST5>");              // empty slot
    s.setValue(8, 1, "<LIST41>");
    s.setValue(9, 1, "<LIST2");
  });
  auto w = writer(QStringLiteral("tags"));
  w->SetText(1, Value(5));
  w->SetText(2, Value(10));
  w->SetText(4, Value("<TEXT5>"));
  w->SetText(5, Value("<TEXT4>"));
  // No width is given, so the text is split one character to a cell: 12345678 fills columns 1 to 8
  // of its row and the ninth stays empty.
  w->SetList(2, Value("12345678"));
  w->SetList(3, Value("1234567"));
  ASSERT_TRUE(w->ExportToExel());  // the cycle of slots 4 and 5 ends
  Workbook r = result(*w);
  const Sheet& s = r.sheet(1);
  EXPECT_EQ(s.text(1, 1), QStringLiteral("5 из 10"));
  EXPECT_EQ(s.text(2, 1), QStringLiteral("допосле"));
  EXPECT_EQ(s.text(4, 1), QStringLiteral("<TEXT99> и <TEXT"));
  for (int c = 1; c <= 8; ++c) EXPECT_EQ(s.text(5, c), QString::number(c));
  EXPECT_TRUE(s.text(5, 9).isEmpty());
  // Rows 7 to 9 hold a list tag with an empty slot, with a number out of range and without its
  // closing bracket. All are emptied, unlike the invalid text tags of row 4, which stay as
  // written. Both a null value and an empty text count as empty.
  for (int r2 : {7, 8, 9}) EXPECT_TRUE(s.value(r2, 1).isNull() || s.text(r2, 1).isEmpty()) << r2;

  // List width 3 for every list slot.
  auto w3 = writer(QStringLiteral("tags"));
  // With width 3 the seven characters split into 123, 456 and 7: the last piece may be shorter and
  // no further cell is filled.
  w3->SetList(3, Value("1234567"), 3);
  ASSERT_TRUE(w3->ExportToExel());
  Workbook r3 = result(*w3);
  EXPECT_EQ(r3.sheet(1).text(6, 1), QStringLiteral("123"));
  EXPECT_EQ(r3.sheet(1).text(6, 2), QStringLiteral("456"));
  EXPECT_EQ(r3.sheet(1).text(6, 3), QStringLiteral("7"));
  EXPECT_TRUE(r3.sheet(1).text(6, 4).isEmpty());
}

TEST_F(WriterTest, DateMasksReplaceTheirTokens) {
  CExportTableToExcel w(QStringLiteral("x.xlt"), QDate(2024, 5, 5));
  // The tag with its equals sign disappears and only the mask remains. For 5 May 2024 dd gives 5
  // without a leading zero, mm gives 05 and yy gives 24.
  EXPECT_EQ(w.GetDateStr(QStringLiteral("<DATE>=dd.mm.yy")), QStringLiteral("5.05.24"));
  // A null date puts a blank in place of each token and keeps the separators, so the form shows a
  // gap to fill in by hand.
  EXPECT_EQ(w.GetDateStr(QStringLiteral("<DATE>=dd.mm.yy"), QDate()), QStringLiteral(" . . "));
  // Text around the tag is kept. d0 pads the day to 05, MM2 gives the month in the genitive as it
  // is read in a date, and YY gives all four digits.
  EXPECT_EQ(w.GetDateStr(QStringLiteral("на <DATE>=d0 MM2 YY г.")), QStringLiteral("на 05 мая 2024 г."));
  // Case matters in the masks: DD is the name of the weekday, and 5 May 2024 was a Sunday. MM1
  // gives the month in the nominative.
  EXPECT_EQ(w.GetDateStr(QStringLiteral("<DATE>=DD MM1")), QStringLiteral("воскресенье май"));

  // The two tags take different dates: <DATE> the one given to the writer, 5 May, and <DATE1> the
  // one from the clock, 15 March.
  tmpl(QStringLiteral("dates"), [](Workbook& b) {
    b.sheet(1).setValue(1, 1, "на <DATE>=d0 MM2 YY г.");
    b.sheet(1).setValue(2, 1, "<DATE1>=d0.mm.YY");
  });
  auto wr = writer(QStringLiteral("dates"));
  ASSERT_TRUE(wr->ExportToExel());
  Workbook r = result(*wr);
  EXPECT_EQ(r.sheet(1).text(1, 1), QStringLiteral("на 05 мая 2024 г."));
  EXPECT_EQ(r.sheet(1).text(2, 1), QStringLiteral("15.03.2024"));  // today's date
}

// ---------------------------------------------------------------- the table area

TEST_F(WriterTest, TableAreaGrowsBelowItsStartRowAndFormatLinesGoAtTheEnd) {
  // The template already provides three rows for a table, so a table of n rows inserts n - 3 more
  // and moves everything below by that number. The three tables here have 10, 2 and 5 rows, for
  // shifts of 7, none and 2.
  std::vector<std::vector<Value>> ten;
  for (int i = 1; i <= 10; ++i) ten.push_back({Value(QStringLiteral("K%1").arg(i)), Value(i)});
  table(QStringLiteral("t10"), {{"KOD", 'C', 5, 0}, {"N", 'N', 3, 0}}, ten);
  table(QStringLiteral("t2"), {{"KOD", 'C', 5, 0}, {"N", 'N', 3, 0}}, {{"a", Value(1)}, {"b", Value(2)}});
  table(QStringLiteral("t5"), {{"KOD", 'C', 5, 0}, {"N", 'N', 3, 0}},
        {{"1", Value(1)}, {"2", Value(2)}, {"3", Value(3)}, {"4", Value(4)}, {"5", Value(5)}});

  tmpl(QStringLiteral("area"), [](Workbook& b) {
    Sheet& s = b.sheet(1);
    s.setValue(5, 1, "<TableName>=t10");
    s.setValue(18, 1, "до");
    s.setValue(20, 1, "<FormatLine1>");
    s.setValue(22, 1, "после");
  });
  auto w = writer(QStringLiteral("area"));
  ASSERT_TRUE(w->ExportToExel());
  Workbook r = result(*w);
  const Sheet& s = r.sheet(1);
  for (int i = 1; i <= 10; ++i) {
    EXPECT_EQ(s.text(4 + i, 1), QStringLiteral("K%1").arg(i));
    EXPECT_EQ(s.value(4 + i, 2).number(), Decimal::fromInt(i));
  }
  // "до" moved from 18 to 25; the format line moved from 20 to 27 and rows 26-28 went,
  // so "после" (22, then 29) stands at 26.
  EXPECT_EQ(s.text(25, 1), QStringLiteral("до"));
  EXPECT_EQ(s.text(26, 1), QStringLiteral("после"));

  // Two rows fit into the three provided, so nothing is inserted or removed, and the third row
  // keeps its own text.
  tmpl(QStringLiteral("area2"), [](Workbook& b) {
    b.sheet(1).setValue(5, 1, "<TableName>=t2");
    b.sheet(1).setValue(7, 1, "третья");
    b.sheet(1).setValue(8, 1, "ниже");
  });
  auto w2 = writer(QStringLiteral("area2"));
  ASSERT_TRUE(w2->ExportToExel());
  Workbook r2 = result(*w2);
  EXPECT_EQ(r2.sheet(1).text(5, 1), QStringLiteral("a"));
  EXPECT_EQ(r2.sheet(1).text(6, 1), QStringLiteral("b"));
  EXPECT_EQ(r2.sheet(1).text(7, 1), QStringLiteral("третья"));
  EXPECT_EQ(r2.sheet(1).text(8, 1), QStringLiteral("ниже"));

  tmpl(QStringLiteral("area5"), [](Workbook& b) {
    // The tag stands in column 3, and the table's first column is written from there, not from
    // column 1. Five rows insert 5 - 3 = 2, which moves row 13 to 15.
    b.sheet(1).setValue(10, 3, "<TableName>=t5");
    b.sheet(1).setValue(13, 1, "стояло в 13");
  });
  auto w5 = writer(QStringLiteral("area5"));
  ASSERT_TRUE(w5->ExportToExel());
  Workbook r5 = result(*w5);
  for (int i = 1; i <= 5; ++i) EXPECT_EQ(r5.sheet(1).text(9 + i, 3), QString::number(i));
  EXPECT_EQ(r5.sheet(1).text(15, 1), QStringLiteral("стояло в 13"));
}

// Fast and slow copy of one fixture, read back by openpyxl.
class CopyModes : public WriterTest {
 protected:
  // The base SetUp must run first: it makes the folders into which table() and tmpl() write.
  void SetUp() override {
    WriterTest::SetUp();
    // FORMATLINE stands between SM and IM so that the two copy modes place IM in different
    // columns. Its values cover an existing format line (2), none (0) and one the template lacks
    // (9). The first row holds a numeric zero and a text "0", which the modes also treat
    // differently.
    table(QStringLiteral("q05"),
          {{"KOD", 'C', 5, 0}, {"SM", 'N', 10, 2}, {"FORMATLINE", 'N', 1, 0}, {"IM", 'C', 10, 0}},
          {{"A", dec("0"), Value(2), "0"},
           {"B", dec("5"), Value(0), "x"},
           {"C", dec("7"), Value(0), "y"},
           {"D", dec("1"), Value(9), "z"},
           {"E", dec("2"), Value(0), "w"}});
    tmpl(QStringLiteral("modes"), [](Workbook& b) {
      Sheet& s = b.sheet(1);
      s.setValue(2, 1, "<TableName>=q05");
      s.setValue(2, 2, "шаблон");  // under the zero amount of the first row
      s.setValue(2, 3, "колонка");  // the FORMATLINE column in the slow copy
      xlsx::CellStyle start;
      start.fill = xlsx::Fill::solid(xlsx::Color::fromRgb(0xFFFF00));
      // Fill on the start row and italics on the row below tell apart which of the two served as
      // the pattern for inserted rows.
      s.setStyle(2, 5, start);  // a cell that only the start row's format reaches
      xlsx::CellStyle below;
      below.font.italic = true;
      s.setStyle(3, 5, below);
      s.setValue(10, 1, "<FormatLine2>");
      xlsx::CellStyle fl;
      fl.font.bold = true;
      fl.border = xlsx::Border::box(xlsx::LineStyle::Thin);
      fl.fill = xlsx::Fill::solid(xlsx::Color::fromRgb(0x00FF00));
      // Styles all five columns, including D and E, so the format line can be recognised in cells
      // that receive no table value.
      for (int c = 1; c <= 5; ++c) s.setStyle(10, c, fl);
      s.setValue(14, 1, "<Ж>Итого <Кур>за год");
    });
  }

  // Cells of rows 2..6, columns A..E as openpyxl reads them.
  QJsonObject read(const QString& path) {
    // An independent reader checks the file, so a mistake shared by the project's own writer and
    // reader cannot hide. The script returns rows 1 to 15 and columns 1 to 5 under "row,column"
    // keys; values are turned into text, and an empty cell becomes null.
    auto r = orve::test::runPython(QStringLiteral(R"(
import sys, json, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]
out = {}
for row in range(1, 16):
    for col in range(1, 6):
        c = ws.cell(row=row, column=col)
        out["%d,%d" % (row, col)] = {
            "v": None if c.value is None else str(c.value),
            "bold": bool(c.font.b), "italic": bool(c.font.i),
            "border": c.border.left.style,
            "fill": c.fill.fgColor.rgb if c.fill.fgColor.type == "rgb" else ("idx%s" % c.fill.fgColor.indexed),
            "pattern": c.fill.patternType, "fmt": c.number_format}
print(json.dumps(out))
)"),
                                      {path});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    return QJsonDocument::fromJson(r.out.toUtf8()).object();
  }
  // A cell outside the range read gives an empty object, whose "v" is undefined rather than null,
  // so an isNull check on it fails instead of passing by accident.
  static QJsonObject at(const QJsonObject& o, int row, int col) {
    return o.value(QStringLiteral("%1,%2").arg(row).arg(col)).toObject();
  }
  // An empty cell gives an empty string here; use at() where null has to be told from text.
  static QString v(const QJsonObject& o, int row, int col) { return at(o, row, col).value("v").toString(); }
};

TEST_F(CopyModes, FastCopyClosesTheGapAndEmptiesZerosSlowCopyKeepsTheTemplate) {
  auto fast = writer(QStringLiteral("modes"));
  // The numbers are offsets from the column of the table tag, so with the tag in column A the
  // marks fall on A and C.
  fast->SetMarkTable(QStringLiteral("0 2"));
  ASSERT_TRUE(fast->ExportToExel(false));
  const QJsonObject f = read(fast->savedPath());
  // Columns A, B, C = kod, sm, im; zero amount and text "0" empty.
  EXPECT_EQ(v(f, 2, 1), QStringLiteral("A"));
  EXPECT_TRUE(at(f, 2, 2).value("v").isNull());
  EXPECT_TRUE(at(f, 2, 3).value("v").isNull());
  EXPECT_EQ(v(f, 3, 3), QStringLiteral("x"));
  // Compared as a number, because the text of the value may read 2 or 2.0 depending on how the
  // reader typed the cell.
  EXPECT_EQ(v(f, 6, 2).toDouble(), 2.0);
  // Format line 2 on the first row; the row naming a missing line 9 keeps its formats.
  EXPECT_TRUE(at(f, 2, 4).value("bold").toBool());
  EXPECT_EQ(at(f, 2, 4).value("border").toString(), QStringLiteral("thin"));
  EXPECT_EQ(at(f, 2, 4).value("fill").toString(), QStringLiteral("FF00FF00"));
  // Row 5 holds record D, whose FORMATLINE is 9.
  EXPECT_FALSE(at(f, 5, 4).value("bold").toBool());
  // Inserted rows (3 and 4) look like the start row.
  EXPECT_EQ(at(f, 3, 5).value("fill").toString(), QStringLiteral("FFFFFF00"));
  // No italics: the fast copy takes the look of the start row, not of the row below it.
  EXPECT_FALSE(at(f, 3, 5).value("italic").toBool());
  // Marks: columns +0 and +2 from the start row to three rows below it, colour index 15.
  for (int row = 3; row <= 5; ++row) {
    // The file numbers palette colours from 8 where colour indexes start at 1, so index 15 is
    // stored as 15 + 7 = 22.
    EXPECT_EQ(at(f, row, 1).value("fill").toString(), QStringLiteral("idx22")) << row;
    EXPECT_EQ(at(f, row, 3).value("pattern").toString(), QStringLiteral("solid")) << row;
    EXPECT_NE(at(f, row, 2).value("fill").toString(), QStringLiteral("idx22")) << row;
  }
  // The format line went with its spare rows (it had moved from 10 to 12); the font tags made
  // their runs and left the text.
  Workbook rf = result(*fast);
  // The line began in row 14. Five table rows inserted two, moving it to 16, and the removal of
  // the format line with its spare rows brought it up three, to 13.
  EXPECT_EQ(rf.sheet(1).text(13, 1), QStringLiteral("Итого за год"));
  const xlsx::Cell* rich = rf.sheet(1).cell(13, 1);
  ASSERT_TRUE(rich);
  // Each font tag starts a new run and replaces the previous font instead of adding to it: the
  // first run is only bold, the second only italic.
  ASSERT_EQ(rich->rich().size(), 2u);
  EXPECT_TRUE(rich->rich()[0].font->bold);
  EXPECT_FALSE(rich->rich()[0].font->italic);
  EXPECT_TRUE(rich->rich()[1].font->italic);
  EXPECT_FALSE(rich->rich()[1].font->bold);

  // In the slow copy every field keeps its position in the table, so IM lands in column 4. A zero
  // amount is not written and the template's text stays in that cell, while the text "0" is
  // written as it is.
  auto slow = writer(QStringLiteral("modes"));
  ASSERT_TRUE(slow->ExportToExel(true));
  const QJsonObject s = read(slow->savedPath());
  // kod, sm, (FORMATLINE column untouched), im.
  EXPECT_EQ(v(s, 2, 1), QStringLiteral("A"));
  EXPECT_EQ(v(s, 2, 2), QStringLiteral("шаблон"));
  EXPECT_EQ(v(s, 2, 3), QStringLiteral("колонка"));
  EXPECT_EQ(v(s, 2, 4), QStringLiteral("0"));
  EXPECT_EQ(v(s, 3, 4), QStringLiteral("x"));
  // Inserted rows are copies of the row below the start row.
  EXPECT_TRUE(at(s, 3, 5).value("italic").toBool());
  EXPECT_TRUE(at(s, 4, 5).value("italic").toBool());
  // Format lines apply in this mode as well.
  EXPECT_TRUE(at(s, 2, 1).value("bold").toBool());
}

TEST_F(WriterTest, NumberFormatRulesGoOnlyToTheTableTheyName) {
  // Has the same fields as q01, so a rule that leaked to the other table would hit the same third
  // column and be seen.
  table(QStringLiteral("q02"), {{"KOD", 'C', 5, 0}, {"IM", 'C', 10, 0}, {"SM", 'N', 12, 2}}, {{"Z", "Я", dec("9")}});
  tmpl(QStringLiteral("rules"), [](Workbook& b) {
    b.sheet(1).setValue(1, 1, "<TableName>=q01");
    b.sheet(2).setValue(1, 1, "<TableName>=q02");
  }, 2);
  auto w = writer(QStringLiteral("rules"));
  // Asks for two decimals in the third column, the amount. The first and last rows are checked,
  // and column 2 shows that the neighbouring column is left alone.
  w->SetNumerRound(QStringLiteral("q01"), 2, 3);
  ASSERT_TRUE(w->ExportToExel());
  Workbook r = result(*w);
  EXPECT_EQ(r.sheet(1).style(1, 3).numberFormat, QStringLiteral("#,##0.00"));
  EXPECT_EQ(r.sheet(1).style(3, 3).numberFormat, QStringLiteral("#,##0.00"));
  EXPECT_TRUE(r.sheet(1).style(1, 2).numberFormat.isEmpty());
  EXPECT_TRUE(r.sheet(2).style(1, 3).numberFormat.isEmpty());
  EXPECT_EQ(r.sheet(2).text(1, 1), QStringLiteral("Z"));
}

// ---------------------------------------------------------------- table tags

TEST_F(WriterTest, TableTagsChooseTableColumnsOrderAndRows) {
  // The four sheets take their rows in four ways: an empty name means the current work area, a
  // name means that table, the extra tags choose columns and order, and the last runs a statement.
  tmpl(QStringLiteral("ttags"), [](Workbook& b) {
    b.sheet(1).setValue(1, 1, "<TableName>=");
    b.sheet(2).setValue(1, 1, "<TableName>=q01");
    b.sheet(3).setValue(1, 1, "<TableName>=q01");
    b.sheet(3).setValue(20, 1, "<TablePole>=kod,im");
    b.sheet(3).setValue(21, 1, "<TableSort>=kod");
    b.sheet(4).setValue(1, 1, "<TableSelect>=SELECT Kod, Im FROM Q01 WHERE kod='A'");
  }, 4);
  // The current work area: q01 with its three rows.
  shell::WorkAreas::session().open(QStringLiteral("q01"), tmp.file(QStringLiteral("WS/q01.dbf")));
  // The filter below reads the variable as m.mkod, so it has to be in the store before the export.
  VarStore::global().set(QStringLiteral("mkod"), Value("B"));
  auto w = writer(QStringLiteral("ttags"));
  w->SetFilterTable(QStringLiteral("kod = m.mkod"));
  ASSERT_TRUE(w->ExportToExel());
  EXPECT_TRUE(ui.texts().isEmpty()) << ui.texts().join('|').toStdString();
  Workbook r = result(*w);
  // Current table, under the filter.
  EXPECT_EQ(r.sheet(1).text(1, 1), QStringLiteral("B"));
  EXPECT_TRUE(r.sheet(1).text(2, 1).isEmpty());
  EXPECT_EQ(r.sheet(2).text(1, 1), QStringLiteral("B"));
  EXPECT_EQ(r.sheet(2).text(1, 2), QStringLiteral("Два"));
  EXPECT_EQ(r.sheet(2).value(1, 3).number(), *Decimal::parse(std::string_view("2.25")));

  // A second writer without the filter, since the filter belongs to the writer it was set on. All
  // three rows now appear, sorted from the stored C, A, B to A, B, C.
  auto w2 = writer(QStringLiteral("ttags"));
  ASSERT_TRUE(w2->ExportToExel());
  Workbook r2 = result(*w2);
  const Sheet& s3 = r2.sheet(3);
  EXPECT_EQ(s3.text(1, 1), QStringLiteral("A"));
  EXPECT_EQ(s3.text(2, 1), QStringLiteral("B"));
  EXPECT_EQ(s3.text(3, 1), QStringLiteral("C"));
  EXPECT_EQ(s3.text(1, 2), QStringLiteral("Один"));
  EXPECT_TRUE(s3.value(1, 3).isNull());  // sm not chosen
  // Tags that only steer the table are emptied from the finished sheet as well.
  EXPECT_TRUE(s3.text(20, 1).isEmpty());
  EXPECT_TRUE(s3.text(21, 1).isEmpty());
  // The statement keeps its case: 'A' finds the A row.
  EXPECT_EQ(r2.sheet(4).text(1, 1), QStringLiteral("A"));
  EXPECT_EQ(r2.sheet(4).text(1, 2), QStringLiteral("Один"));
  EXPECT_TRUE(r2.sheet(4).text(2, 1).isEmpty());
}

TEST_F(WriterTest, TableTagsThatWriteOrLeaveTheFolderAreRefused) {
  // The kinds covered are a second statement after a harmless one, a statement that writes,
  // attaching another database, a table function, statements of unlimited work or size, and table
  // names that lead out of the data folder.
  const char* refused[] = {
      "<TableSelect>=SELECT kod FROM q01; DELETE FROM q01",
      "<TableSelect>=DELETE FROM q01",
      "<TableSelect>=SELECT 1; ATTACH DATABASE 'x.db' AS x",
      "<TableSelect>=SELECT * FROM pragma_table_info('q01')",
      // Statements without a bound: refused or stopped at once.
      "<TableSelect>=SELECT kod FROM q01 WHERE kod IN (WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c) "
      "SELECT n FROM c)",
      "<TableSelect>=SELECT zeroblob(999000000)",
      // A sort of 10^8 rows: stopped by its budget of temporary files, not by the disk.
      "<TableSelect>=SELECT * FROM (VALUES (1),(2),(3),(4),(5),(6),(7),(8),(9),(10)) a, (VALUES (1),(2),(3),(4),(5),(6),"
      "(7),(8),(9),(10)) b, (VALUES (1),(2),(3),(4),(5),(6),(7),(8),(9),(10)) c, (VALUES (1),(2),(3),(4),(5),(6),(7),(8),"
      "(9),(10)) d, (VALUES (1),(2),(3),(4),(5),(6),(7),(8),(9),(10)) e, (VALUES (1),(2),(3),(4),(5),(6),(7),(8),(9),(10)) f,"
      " (VALUES (1),(2),(3),(4),(5),(6),(7),(8),(9),(10)) g, (VALUES (1),(2),(3),(4),(5),(6),(7),(8),(9),(10)) h ORDER BY "
      "random()",
      "<TableName>=..\\x",
      "<TableName>=C:\\F2024\\q01",
  };
  for (const char* tag : refused) {
    // Assigns into the same object rather than replacing it, because the scoped hook set up in
    // SetUp keeps referring to it.
    ui = ui::ScriptedInteraction();
    // The second sheet carries an ordinary tag, to show that a refusal affects only its own sheet.
    tmpl(QStringLiteral("bad"), [&](Workbook& b) {
      b.sheet(1).setValue(1, 1, QString::fromUtf8(tag));
      b.sheet(2).setValue(1, 1, "<TableName>=q01");
    }, 2);
    auto w = writer(QStringLiteral("bad"));
    // A refused tag does not fail the export: the call still returns true and the user gets
    // exactly one message.
    ASSERT_TRUE(w->ExportToExel()) << tag;
    ASSERT_EQ(ui.texts().size(), 1) << tag;
    EXPECT_TRUE(ui.texts().at(0).contains(QStringLiteral("C:\\TMPL\\bad.xlt"))) << ui.texts().at(0).toStdString();
    // Three rows still in q01 prove that neither DELETE was carried out.
    EXPECT_EQ(rowsOf(QStringLiteral("q01")), 3) << tag;
    Workbook r = result(*w);
    EXPECT_EQ(r.sheet(2).text(1, 1), QStringLiteral("C")) << tag;  // the next sheet still filled
    EXPECT_TRUE(r.sheet(1).text(1, 1).isEmpty()) << tag;
  }
}

// The tables of sessions and codes lie in folders a template's statement can name: they are
// refused, whichever folder holds them, and no code reaches the workbook.
TEST_F(WriterTest, SessionTablesAreOutOfReachOfTemplates) {
  // Both fields are text and every table gets the same marker value, so one search over the
  // workbook covers all of them.
  const std::vector<DbfField> coded = {{"KLIENT", 'C', 10, 0}, {"PAROL", 'C', 15, 0}};
  // The tables are spread over both folders a statement can reach, and their names vary in letter
  // case.
  for (const char* name : {"F2024/current", "F2024/registr", "F2024/rabmest", "WS/tgmem", "WS/Parol"}) {
    auto t = DbfTable::create(tmp.file(QString::fromLatin1(name) + QStringLiteral(".dbf")), coded);
    DbfRecord r = t->blank();
    r.set(0, Value(QStringLiteral("ivanov")));
    r.set(1, Value(QStringLiteral("KOVRIDANS")));
    t->append(r);
  }
  struct Case {
    const char* tag;
    bool refused;
  };
  // The names appear directly, inside a subquery, in other letter case and with the file ending.
  // The last case is an ordinary statement that has to work, so refusing everything would not
  // pass.
  const Case cases[] = {
      {"<TableSelect>=SELECT klient, parol FROM current", true},
      {"<TableSelect>=SELECT kod FROM q01 WHERE kod IN (SELECT parol FROM Registr)", true},
      {"<TableSelect>=SELECT parol FROM rabmest", true},
      {"<TableSelect>=SELECT parol FROM tgmem", true},
      {"<TableSelect>=SELECT * FROM parol", true},
      {"<TableName>=current", true},
      {"<TableName>=CURRENT.DBF", true},
      {"<TableSelect>=SELECT kod FROM q01", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag);
    ui = ui::ScriptedInteraction();
    tmpl(QStringLiteral("codes"), [&](Workbook& b) { b.sheet(1).setValue(1, 1, QString::fromUtf8(c.tag)); });
    auto w = writer(QStringLiteral("codes"));
    ASSERT_TRUE(w->ExportToExel());
    Workbook r = result(*w);
    // Looks through every cell of the sheet, not just the tag's. The search text is one letter
    // shorter than the stored value, so a copy without its last letter is found too.
    r.sheet(1).forEachCell([&](int, int, const xlsx::Cell& cell) {
      EXPECT_FALSE(cell.value.display().contains(QStringLiteral("KOVRIDAN")));
    });
    if (c.refused) {
      ASSERT_EQ(ui.texts().size(), 1);
      EXPECT_TRUE(ui.texts().at(0).contains(QStringLiteral("недоступна"))) << ui.texts().at(0).toStdString();
    } else {
      EXPECT_TRUE(ui.texts().isEmpty());
      EXPECT_EQ(r.sheet(1).text(1, 1), QStringLiteral("C"));
    }
  }
}

// ---------------------------------------------------------------- several tables, sheet copies

TEST_F(WriterTest, SeveralTablesFollowTheirSuffixes) {
  table(QStringLiteral("q02"), {{"KOD", 'C', 5, 0}}, {{"Z"}, {"Y"}});
  tmpl(QStringLiteral("multi"), [](Workbook& b) {
    b.sheet(1).setValue(1, 1, "<TableName>=");
    b.sheet(2).setValue(1, 1, "<TableName1>=");
  }, 2);
  auto w = writer(QStringLiteral("multi"));
  // The first table of the list fills the tag without a number and the second fills <TableName1>,
  // so a suffix counts from the second table on.
  ASSERT_TRUE(w->ExportTablesToExel(QStringLiteral("q01,q02")));
  Workbook r = result(*w);
  EXPECT_EQ(r.sheet(1).text(1, 1), QStringLiteral("C"));
  EXPECT_EQ(r.sheet(1).text(3, 1), QStringLiteral("B"));
  EXPECT_EQ(r.sheet(2).text(1, 1), QStringLiteral("Z"));
  EXPECT_EQ(r.sheet(2).text(2, 1), QStringLiteral("Y"));
}

TEST_F(WriterTest, RepeatingSheetsGetOneCopyPerCallAndNoMasterIsLeft) {
  tmpl(QStringLiteral("copy0"), [](Workbook& b) {
    b.sheet(1).setName(QStringLiteral("Лист"));
    b.sheet(1).setValue(1, 1, "<COPY>=0");
    b.sheet(1).setValue(2, 1, "<TEXT1>");
    b.sheet(2).setName(QStringLiteral("Итог"));
  }, 2);
  auto w = writer(QStringLiteral("copy0"));
  // The third argument says that more calls follow. This first call comes before any slot is set,
  // so its copy has an empty text and becomes sheet 1.
  ASSERT_TRUE(w->lAddList(QString(), false, true));
  // Each pass changes the slot and adds one copy. Only the call for "C" passes false, which
  // finishes the series, and the workbook is read after it.
  for (const char* t : {"A", "B", "C"}) {
    w->SetText(1, Value(t));
    ASSERT_TRUE(w->lAddList(QString(), false, std::string(t) != "C"));
  }
  Workbook r = result(*w);
  // Four calls give four copies, and the sheet without the tag stays once at the end: 4 + 1 = 5.
  ASSERT_EQ(r.sheetCount(), 5);
  EXPECT_TRUE(r.sheet(1).text(2, 1).isEmpty());
  EXPECT_EQ(r.sheet(2).text(2, 1), QStringLiteral("A"));
  EXPECT_EQ(r.sheet(3).text(2, 1), QStringLiteral("B"));
  EXPECT_EQ(r.sheet(4).text(2, 1), QStringLiteral("C"));
  EXPECT_EQ(r.sheet(5).name(), QStringLiteral("Итог"));
  EXPECT_TRUE(r.sheet(2).text(1, 1).isEmpty());

  // Sheets marked 1 are repeated as a group: each call adds a copy of both, so the order is П, Р,
  // П1, Р1 and not all copies of one sheet before the other.
  tmpl(QStringLiteral("copy1"), [](Workbook& b) {
    b.sheet(1).setName(QStringLiteral("П"));
    b.sheet(1).setValue(1, 1, "<COPY>=1");
    b.sheet(1).setValue(2, 1, "П<TEXT1>");
    b.sheet(2).setName(QStringLiteral("Р"));
    b.sheet(2).setValue(1, 1, "<COPY>=1");
    b.sheet(2).setValue(2, 1, "Р<TEXT1>");
  }, 2);
  auto wp = writer(QStringLiteral("copy1"));
  ASSERT_TRUE(wp->lAddList(QString(), false, true));
  wp->SetText(1, Value("1"));
  ASSERT_TRUE(wp->lAddList(QString(), false, true));
  wp->SetText(1, Value("2"));
  // The default arguments end the series, just as an explicit false does.
  ASSERT_TRUE(wp->lAddList());
  Workbook rp = result(*wp);
  QStringList texts;
  for (int i = 1; i <= rp.sheetCount(); ++i) texts << rp.sheet(i).text(2, 1);
  EXPECT_EQ(texts, (QStringList{"П", "Р", "П1", "Р1", "П2", "Р2"}));
}

// ---------------------------------------------------------------- small routines

TEST(WriterRoutines, AmountsInWordsAndNumberTexts) {
  // An empty flag always writes the kopecks, while 0 omits them when there are none: 21 ends at
  // the roubles, but 21.01 still shows 01. The amounts also cover the word forms: 1 and 21 take
  // рубль, 2 to 4 take рубля, 11 and 0 take рублей, and thousands are feminine.
  struct Case {
    const char* amount;
    Value flag;
    const char* words;
  } cases[] = {
      {"1234.50", Value(), "Одна тысяча двести тридцать четыре рубля 50 копеек"},
      {"0", Value(), "Ноль рублей 00 копеек"},
      {"21", Value(0), "Двадцать один рубль"},
      {"2.02", Value(), "Два рубля 02 копейки"},
      {"1000000", Value(), "Один миллион  рублей 00 копеек"},
      {"11", Value(), "Одиннадцать рублей 00 копеек"},
      {"52000000", Value(), "Пятьдесят два миллиона  рублей 00 копеек"},
      {"21.01", Value(0), "Двадцать один рубль 01 копейка"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CExportTableToExcel::GetPropis(dec(c.amount), c.flag), QString::fromUtf8(c.words)) << c.amount;
  // A value that is not a number counts as zero instead of failing.
  EXPECT_EQ(CExportTableToExcel::GetPropis(Value("x")), QStringLiteral("Ноль рублей 00 копеек"));

  // The text is padded on the left to 20 characters: -1 234 567,50 takes 13, so seven blanks come
  // before it. A null value is printed as zero.
  EXPECT_EQ(CExportTableToExcel::cSetNumToStr(dec("-1234567.5")), QStringLiteral("       -1 234 567,50"));
  EXPECT_EQ(CExportTableToExcel::cSetNumToStr(Value()), QStringLiteral("                0,00"));
  // Rounding comes before grouping: 999.999 becomes 1000.00 and so gains a thousands separator.
  // The last two arguments are the decimal mark and the group mark.
  EXPECT_EQ(CExportTableToExcel::cSetNumToStr(dec("999.999"), 2, ".", ","), QStringLiteral("            1,000.00"));
  EXPECT_EQ(CExportTableToExcel::cSetNumToStr(dec("1234"), 0).trimmed(), QStringLiteral("1 234"));

  CExportTableToExcel w(QStringLiteral("x.xlt"), QDate(2024, 1, 1));
  // Each call returns the count as it stood and then changes it. Passing 10 still returns 2 but
  // makes 10 the next value; the call with 5 returns 10 and adds 5 to the usual step, so the next
  // is 10 + 1 + 5 = 16.
  EXPECT_EQ(w.iGetCount(), 0);
  EXPECT_EQ(w.iGetCount(), 1);
  EXPECT_EQ(w.iGetCount(10), 2);
  EXPECT_EQ(w.iGetCount(std::nullopt, 5), 10);
  EXPECT_EQ(w.iGetCount(), 16);
}

// ---------------------------------------------------------------- failures

TEST_F(WriterTest, TemplatesThatCannotBeOpenedAreReportedAndNothingIsWritten) {
  // Constructing the writer already sets its paths, so the absence of the folder is checked both
  // before and after the failed export.
  auto w = writer(QStringLiteral("nosuch"));
  // Nothing is made before a workbook is saved: no output folder for a failed export.
  EXPECT_FALSE(QFileInfo::exists(outFolder()));
  EXPECT_FALSE(w->ExportToExel());
  EXPECT_FALSE(QFileInfo::exists(outFolder()));
  // The template is named as it lies on this machine: its real folder and the .xlsx ending.
  const QString nosuch = tmp.file(QStringLiteral("TMPL/nosuch.xlsx"));
  // Two messages come one after the other: the first gives the cause, the second says that the
  // export could not start.
  ASSERT_EQ(ui.questions().size(), 2u);
  EXPECT_EQ(ui.questions()[0].text, QStringLiteral("Нет файла шаблона  \"%1\"  !!!").arg(nosuch));
  EXPECT_EQ(ui.questions()[0].title, QStringLiteral(" Ошибка"));
  EXPECT_EQ(ui.questions()[0].icon, ui::Icon::Critical);
  EXPECT_EQ(ui.questions()[1].text, QStringLiteral("Не открывается файл шаблона :( \n(%1)").arg(nosuch));
  // After a failed opening the writer holds no workbook, so callers must check for null before
  // using it.
  EXPECT_EQ(w->oexcel1(), nullptr);

  ui = ui::ScriptedInteraction();
  // The file exists but cannot be read as a workbook, which changes the first message from a
  // missing file to one that cannot be opened. The second text depends on the method called.
  orve::test::writeFile(tmp.file(QStringLiteral("TMPL/broken.xlsx")), "not a workbook");
  auto b = writer(QStringLiteral("broken"));
  EXPECT_FALSE(b->ExportTablesToExel(QStringLiteral("q01")));
  ASSERT_EQ(ui.questions().size(), 2u);
  const QString broken = tmp.file(QStringLiteral("TMPL/broken.xlsx"));
  EXPECT_EQ(ui.questions()[0].text, QStringLiteral("Невозможно открыть шаблон  \"%1\"  !!!").arg(broken));
  EXPECT_EQ(ui.questions()[1].text, QStringLiteral("Не открываеться файл шаблона :( \n(%1)").arg(broken));
  // The list is also empty when the folder does not exist, so this holds whether or not the folder
  // was made.
  EXPECT_TRUE(QDir(outFolder()).entryList(QDir::Files).isEmpty());
}

TEST_F(WriterTest, AnOutputFolderThatCannotBeMadeIsReportedAndNothingOpens) {
  tmpl(QStringLiteral("plain"), [](Workbook& b) { b.sheet(1).setValue(1, 1, "x"); });
  // A plain file in the place of the parent folder makes it impossible to create out below it. The
  // template itself is valid, so the failure can only come from the output side.
  orve::test::writeFile(tmp.file(QStringLiteral("blocker")), "a file where the folder should be");
  auto w = writer(QStringLiteral("plain"));
  // The nullopt keeps the template folder set by writer(), and only the output folder changes.
  w->SetPath(std::nullopt, QStringLiteral("C:\\blocker\\out"));
  EXPECT_FALSE(w->ExportToExel());
  ASSERT_EQ(ui.questions().size(), 1u);
  EXPECT_TRUE(ui.questions()[0].text.contains(QStringLiteral("C:\\blocker\\out")));
  // No Shell entry may appear: without a saved workbook there is nothing to open.
  for (const ui::Shown& s : ui.shown()) EXPECT_NE(s.kind, ui::Shown::Shell);
}

}  // namespace
}  // namespace orve::output
