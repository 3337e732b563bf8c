// The register import through its window: the order in which "Импорт" chooses what to do (the
// readers of the other branches replaced by recorders), the import for a reconciliation act, the
// column map with its recorded defaults and its failures, the register's number and date from
// its header row, the settings file shared with the other import form, and the form run from the
// command registry as its callers run it.
#include <gtest/gtest.h>

#include <QTimer>

#include "import/editors.h"
#include "import/fot_imp.h"
#include "import/tests/documents.h"
#include "import/tests/fixture.h"
#include "import/wd_xl.h"
#include "platform/core/codepage.h"
#include "platform/mem/memfile.h"
#include "platform/ui/mainwindow.h"
#include "platform/xlsx/io.h"
#include "shell/commands.h"

namespace orve::import::test {
namespace {

// The constructor of Recording walks this list, so a branch left out of it would keep its real
// reader during a test. The sequence here has no effect on which branch an import chooses.
const std::vector<Branch> kBranches{Branch::Xlsx,           Branch::TextIncomes,      Branch::TextExpenses,
                                    Branch::ByCode,         Branch::PaymentDocuments, Branch::PersonalAccounts,
                                    Branch::ByOrganisations, Branch::ExpenseReport};

// Every branch's reader replaced by one that notes the call and what the form held then.
struct Recording {
  struct Call {
    Branch branch;
    int ident;
    QString path;
    // Whether the layout handed to the reader was marked as found. The last test gets false here:
    // type TXT hides layout 5, yet the ident is still 5.
    bool found;
  };
  std::vector<Call> calls;
  // When set, this decides the outcome in place of the defaults and can examine the form while the
  // reader is running, before the import closes it.
  std::function<Outcome(FotImp&)> also;
  // The reader each branch had before, as returned by setRegisterReader; the destructor puts it
  // back, so one test's recorders do not leak into the next.
  std::map<Branch, RegisterReader> before;
  // The installed lambdas capture this object's address, so it has to stay in place for as long as
  // they are installed.
  Recording() {
    for (Branch b : kBranches)
      before[b] = setRegisterReader(b, [this, b](FotImp& f, const RegisterLayout& l) {
        // The call is noted before `also` runs, so inside `also` the current call is calls.back().
        calls.push_back({b, f.nastr_id, f.path_txt->text(), l.found});
        if (also) return also(f);
        // StayOpen from the Xlsx reader lets an import go on to a later branch, as layout 93 does
        // below; Close from the other readers ends the import and releases the form.
        return b == Branch::Xlsx ? Outcome::StayOpen : Outcome::Close;
      });
  }
  // Recordings that overlap must end in reverse order of creation, since each one restores what it
  // found. Scope order gives that for two locals in one test.
  ~Recording() {
    for (auto& [b, r] : before) setRegisterReader(b, r);
  }
  std::vector<Branch> branches() const {
    std::vector<Branch> out;
    for (const Call& c : calls) out.push_back(c.branch);
    return out;
  }
};

// Leaves a row that a remade table would not have. records() puts the structure line first, so an
// empty table gives size 1 and a table with this one row gives size 2.
void addRow(const QString& table) {
  auto t = DbfTable::open(table, OpenMode::Shared);
  DbfRecord r = t->blank();
  r.set(0, QStringLiteral("X"));
  t->append(r);
}


// One station and its files serve the whole table of cases, so q_vipis.dbf carries over from case
// to case. The test uses that to tell a table made anew from one left alone.
TEST(FotImp, ImportChoosesItsBranchInOrder) {
  Station st;
  Desc excel{0, QString()};
  std::vector<Desc> layouts;
  // These ten layouts share type Excel and section "Р", so the branch each one reaches depends on
  // the ident alone. The layouts from 90 to 93 vary the type and the section instead.
  for (int ident : {5, 24, 64, 21, 48, 22, 74, 28, 23, 30})
    layouts.push_back({ident, QStringLiteral("Реестр %1").arg(ident), 0, 0, {}, 0, 0, {}, QStringLiteral("Excel"), {}, QStringLiteral("Р")});
  layouts.push_back({90, QStringLiteral("Текст доходов"), 0, 0, {}, 0, 0, {}, QStringLiteral("TXT"), {}, QStringLiteral("Д")});
  layouts.push_back({91, QStringLiteral("Текст расходов"), 0, 0, {}, 0, 0, {}, QStringLiteral("TXT"), {}, QStringLiteral("Р")});
  layouts.push_back({92, QStringLiteral("Книга доходов"), 0, 0, {}, 0, 0, {}, QStringLiteral("xlsx"), {}, QStringLiteral("Д")});
  layouts.push_back({93, QStringLiteral("Книга источников"), 0, 0, {}, 0, 0, {}, QStringLiteral("xlsx"), {}, QStringLiteral("И")});
  descriptions(st, layouts);
  const QString xlsx = book(st, "реестр.xlsx", {{1, 1, QStringLiteral("r1")}});
  const QString rtf = st.file("R1.rtf");
  writeFile(rtf, "{\\rtf1\\ansi\\trowd\\cellx1500\\cellx3000\\pard\\intbl 0012\\cell 15.5\\cell\\row\\pard\\par}");
  // The same RTF bytes under an upper-case .DOC name, so this case covers an extension that
  // differs in both kind and letter case.
  const QString rtfUpper = st.file("R2.DOC");
  writeFile(rtfUpper, readFile(rtf));
  const QString docx = st.file("R3.docx");
  writeDocument(docx, {{{QStringLiteral("0012"), QStringLiteral("15.5")}}});

  struct Case {
    const char* what;
    // The position is an entry in the form's type list; entry 4 is TXT, as the settings test shows
    // by the value it saves.
    int ident, position;
    QString path;
    std::vector<Branch> branches;
    QString readPath;  // the path box as the reader saw it
    bool closed = true;
  };
  // Layouts 92 and 93 differ in section. With "Д" the import stops after the Xlsx reader and the
  // form stays open; with "И" it goes on to ExpenseReport, whose Close releases the form.
  const std::vector<Case> cases{
      {"by code", 5, 0, xlsx, {Branch::ByCode}, xlsx},
      {"by code", 24, 0, xlsx, {Branch::ByCode}, xlsx},
      {"by code", 64, 0, xlsx, {Branch::ByCode}, xlsx},
      {"payment documents", 21, 0, xlsx, {Branch::PaymentDocuments}, xlsx},
      {"payment documents", 48, 0, xlsx, {Branch::PaymentDocuments}, xlsx},
      {"personal accounts", 22, 0, xlsx, {Branch::PersonalAccounts}, xlsx},
      {"personal accounts", 74, 0, xlsx, {Branch::PersonalAccounts}, xlsx},
      {"organisations", 28, 0, xlsx, {Branch::ByOrganisations}, xlsx},
      {"expense report", 23, 0, xlsx, {Branch::ExpenseReport}, xlsx},
      {"expense report", 30, 0, xlsx, {Branch::ExpenseReport}, xlsx},
      {"text incomes", 90, 4, st.file("bd0101.txt"), {Branch::TextIncomes}, st.file("bd0101.txt")},
      {"text expenses", 91, 4, st.file("iv0101.txt"), {Branch::TextExpenses}, st.file("iv0101.txt")},
      {"xlsx of incomes ends there", 92, 5, xlsx, {Branch::Xlsx}, xlsx, false},
      {"xlsx of another section goes on", 93, 5, xlsx, {Branch::Xlsx, Branch::ExpenseReport}, xlsx},
      {"rtf converted", 5, 0, rtf, {Branch::ByCode}, st.file("R1.XLS")},
      {"DOC converted", 5, 0, rtfUpper, {Branch::ByCode}, st.file("R2.XLS")},
      {"docx converted", 5, 0, docx, {Branch::ByCode}, st.file("R3.XLS")},
  };
  // With "dohod" the import makes a register. The values "aktdox" and "aktras", used further down,
  // send the same button to the reconciliation act.
  shell::rbasa = QStringLiteral("dohod");
  bool first = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.what << " " << c.ident);
    Recording rec;
    bool read = false;
    QString firstCell;
    // The workbook is read inside the recorder because the form and its output are still there.
    // The result is checked for converted documents alone; the text paths name files that were
    // never written.
    rec.also = [&](FotImp& f) {
      if (rec.calls.back().branch == Branch::Xlsx) return Outcome::StayOpen;
      st.ui.clear();
      read = f.readWorkbook();
      // Index 0 is the structure line, so index 2 is the second record of the sheet's table.
      if (read) firstCell = records(f.outputPath(), QStringLiteral("n1,n2"))[2];
      return Outcome::Close;
    };
    // What an earlier import left goes whole.
    if (QFile::exists(st.ws("q_vipis.dbf"))) addRow(st.ws("q_vipis.dbf"));
    shell::rrasd = QStringLiteral("?");
    auto form = opened();
    pickPosition(*form, c.position);
    // The ident is set directly, so the case does not depend on what the list shows for the chosen
    // type.
    form->nastr_id = c.ident;
    typePath(*form, c.path);
    click(form->Command2);
    EXPECT_EQ(rec.branches(), c.branches);
    ASSERT_FALSE(rec.calls.empty());
    EXPECT_EQ(rec.calls.back().path, c.readPath);
    EXPECT_TRUE(rec.calls.back().found);
    EXPECT_EQ(form->released(), c.closed);
    if (!c.closed) {
      // The table of the earlier import is not made anew.
      EXPECT_EQ(records(st.ws("q_vipis.dbf"), QString()).size(), 2);
      continue;
    }
    const QStringList table = records(st.ws("q_vipis.dbf"), QString());
    if (first) {
      EXPECT_EQ(table[0], QStringLiteral("IDP C(6,0) NDP C(6,0) DDP D(8,0) KOD C(35,0) SUMPL N(16,2) RASD C(1,0) INN C(12,0) "
                                         "KPP C(15,0) NRS C(20,0) K_NAME C(100,0) TIPSR C(21,0) KODC C(22,0) PRI C(254,0)"));
    }
    first = false;
    // Size 1 is the structure line alone. From the second case on, the row added before the click
    // must have disappeared, which shows that the table was remade and not merely opened.
    EXPECT_EQ(table.size(), 1);
    // The comparison is case-sensitive: the converted files end in .XLS, while the plain workbook
    // ends in .xlsx and skips this check.
    if (c.readPath.endsWith(QStringLiteral(".XLS"))) {
      // The converted table read back, its no-break spaces gone.
      EXPECT_TRUE(read);
      // The code keeps its leading zeros, and 15.5 in the document comes back with a decimal
      // comma.
      EXPECT_EQ(firstCell, QStringLiteral("0012|15,5"));
    }
  }
}

TEST(FotImp, SectionGoesToRrasdAndABranchThatCannotRunKeepsTheFormOpen) {
  Station st;
  descriptions(st, {{5, QStringLiteral("Реестр"), 0, 0, {}, 0, 0, {}, QStringLiteral("Excel"), {}, QStringLiteral("К")}});
  Recording rec;
  shell::rbasa = QStringLiteral("dohod");
  auto form = opened();
  form->nastr_id = 5;
  typePath(*form, st.file("x.xlsx"));
  click(form->Command2);
  EXPECT_EQ(shell::rrasd.get(), QStringLiteral("К"));
  // A branch nobody has put in place says so, and the form stays open.
  setRegisterReader(Branch::ByCode, {});
  // The earlier form has closed, so a new one is opened. Clearing the reader does not disturb the
  // final clean-up, because `rec` still holds the reader it replaced.
  auto again = opened();
  again->nastr_id = 5;
  click(again->Command2);
  EXPECT_FALSE(again->released());
  EXPECT_EQ(st.ui.texts().back(), QStringLiteral("Чтение реестров этого вида не подключено."));

  // A document that cannot be read: its message, no register made, nothing read.
  Recording later;
  const QString bad = st.file("R9.rtf");
  writeFile(bad, "это не документ");
  // The first import left this table behind. Without the removal, the check below that no register
  // was made would fail whatever the third import did.
  QFile::remove(st.ws("q_vipis.dbf"));
  st.ui.clear();
  auto third = opened();
  third->nastr_id = 5;
  typePath(*third, bad);
  click(third->Command2);
  EXPECT_FALSE(third->released());
  EXPECT_TRUE(later.calls.empty());
  // The box still names the .rtf file; it changes to the .XLS name when a conversion succeeds.
  EXPECT_EQ(third->path_txt->text(), bad);
  EXPECT_EQ(st.ui.questions().size(), 1u);
  EXPECT_FALSE(QFile::exists(st.ws("q_vipis.dbf")));
  EXPECT_FALSE(QFile::exists(st.file("R9.XLS")));
}

// The act's figures: a code cell of at least 20 characters that reads as a number other than 0.
std::vector<std::tuple<int, int, Value>> actCells() {
  // Rows 2 and 5 survive. Row 3 has 19 characters, row 4 has 20 but reads as 0, and row 6 is long
  // enough but is text. The spaces around the code in row 2 are trimmed before it is stored.
  return {{1, 1, QStringLiteral("Код")},
          {1, 3, QStringLiteral("За месяц")},
          {2, 1, QStringLiteral("  18210102010011000110  ")},
          {2, 3, QStringLiteral("1 234,50")},
          {2, 7, QStringLiteral("2 000")},
          {3, 1, QStringLiteral("1821010201001100011")},
          {3, 3, QStringLiteral("5")},
          {4, 1, QStringLiteral("00000000000000000000")},
          {4, 3, QStringLiteral("6")},
          {5, 1, QStringLiteral(" 182.1.01.02010.01.1000.110.77 ")},
          {5, 3, dec("10.5")},
          {5, 7, QStringLiteral("-3,25")},
          {6, 1, QStringLiteral("Итого по кодам доходов бюджета")},
          {6, 3, QStringLiteral("7")}};
}

// Covers two things together: the command's second argument becomes the form's output alias, and
// an act import writes q_vipad.dbf while leaving the register table alone.
TEST(FotImp, ActImportRunsFromTheRegistryAsItsCallersRunIt) {
  struct Case {
    const char* what;
    int downs;  // the layout chosen in the list
    QString rbasa, after;
  };
  for (const Case& c : {Case{"a certificate of receipts", 1, QStringLiteral("aktdox"), QStringLiteral("aktsve")},
                       Case{"another layout", 2, QStringLiteral("aktdox"), QStringLiteral("aktdox")},
                       Case{"the act of expenses", 2, QStringLiteral("aktras"), QStringLiteral("aktras")}}) {
    SCOPED_TRACE(c.what);
    Station st;
    descriptions(st, {{7, QStringLiteral("Справка о поступлениях в бюджет")}, {8, QStringLiteral("Акт сверки")}});
    const QString src = book(st, "акт.xlsx", actCells());
    // These bytes are not a table at all, so finding them unchanged at the end shows that the act
    // import did not recreate the register.
    writeFile(st.ws("q_vipis.dbf"), "earlier");
    shell::rbasa = c.rbasa;
    registerCommands();
    ui::MainWindow main;
    bool driven = false;
    // The timer is queued before the command because run() does not return until the form is done.
    // The lambda fires from within that call and drives the form as a user would.
    QTimer::singleShot(0, [&] {
      FotImp* form = openWidget<FotImp>();
      // A failed assertion here leaves just the lambda. In that case `driven` stays false, and the
      // check after run() reports it too.
      ASSERT_TRUE(form);
      EXPECT_EQ(form->windowTitle(), QStringLiteral("Импорт данных из таблиц Excel/Word"));
      EXPECT_EQ(form->outalias, QStringLiteral("q_vip"));
      typePath(*form, src);
      form->vid->setFocus();
      for (int i = 0; i < c.downs; ++i) ui::pressKey(form->vid, Qt::Key_Down);
      click(form->Command2);
      driven = true;
    });
    EXPECT_TRUE(shell::Commands::instance().run(QStringLiteral("fot_imp"), {QStringLiteral("path_vip"), QStringLiteral("q_vip")}));
    EXPECT_TRUE(driven);
    EXPECT_EQ(shell::rbasa.get(), c.after);
    // The dots of the code in row 5 become spaces and its tail is cut: 24 characters remain,
    // ending in "1000 1". Amounts lose their group spaces and take a decimal point, so "1 234,50"
    // gives 1234.5.
    const QStringList rows = records(st.ws("q_vipad.dbf"), QString());
    EXPECT_EQ(rows, (QStringList{QStringLiteral("KOD C(35,0) SUMMES N(20,2) SUMGOD N(20,2)"),
                                 QStringLiteral("18210102010011000110|1234.5|2000.0"),
                                 QStringLiteral("182 1 01 02010 01 1000 1|10.5|-3.25")}));
    EXPECT_TRUE(QFile::exists(st.ws("q_vip.dbf")));
    EXPECT_EQ(readFile(st.ws("q_vipis.dbf")), QByteArray("earlier"));
    // The columns used are recorded for the layout editor.
    const int ident = c.downs == 1 ? 7 : 8;
    // No map was given for the layout, so these are the default columns 1, 3 and 7, written under
    // the ident of the layout picked in the list.
    EXPECT_EQ(records(st.table("xl_comp.dbf"), QStringLiteral("set_id,f_num,f_cap,col_num")).mid(1),
              (QStringList{QStringLiteral("%1|1|Код БК|1").arg(ident), QStringLiteral("%1|2|За месяц|3").arg(ident),
                           QStringLiteral("%1|3|С нач.года|7").arg(ident)}));
  }
}

// The map starts without field 7, the year's amount. The first pass takes default column 7 and
// records it; the second must obey the edited column 8, so the amount changes from 700 to 800.
// "0000000000000000E001" reads as 0 and is dropped, and "end" is too short.
TEST(FotImp, Layout48ReadsItsOwnFieldsAndKeepsTheLatinE) {
  Station st;
  descriptions(st, {{48, QStringLiteral("Выписка")}});
  mapRows(st, {{48, 4, QStringLiteral("Код"), 4}, {48, 5, QStringLiteral("Месяц"), 5}, {48, 2, QStringLiteral("Номер"), 2}});
  const QString src = book(st, "48.xlsx", {{1, 4, QStringLiteral("1000000000000000E000")},
                                           {1, 5, QStringLiteral("100")},
                                           {1, 7, QStringLiteral("700")},
                                           {1, 8, QStringLiteral("800")},
                                           {2, 4, QStringLiteral("0000000000000000E001")},
                                           {2, 5, QStringLiteral("1")},
                                           {3, 4, QStringLiteral("end")}});
  shell::rbasa = QStringLiteral("aktras");
  for (const QString& year : {QStringLiteral("700"), QStringLiteral("800")}) {
    SCOPED_TRACE(year.toStdString());
    auto form = opened();
    form->nastr_id = 48;
    typePath(*form, src);
    click(form->Command2);
    EXPECT_TRUE(form->released());
    EXPECT_EQ(records(st.ws("q_vipad.dbf"), QString()).mid(1), QStringList{QStringLiteral("1000000000000000E000|100.0|") + year + QStringLiteral(".0")});
    const QStringList map = records(st.table("xl_comp.dbf"), QStringLiteral("set_id,f_num,f_cap,col_num"));
    // Structure line, three given rows and the recorded one. The second pass expects the same
    // size, so a field that is already mapped must not be added again.
    ASSERT_EQ(map.size(), 5);
    EXPECT_EQ(map[4], QStringLiteral("48|7|С нач.года|%1").arg(year == QStringLiteral("700") ? 7 : 8));
    // The user moves the field to column 8 in the editor.
    auto t = DbfTable::open(st.table("xl_comp.dbf"), OpenMode::Shared);
    // Record 4 is the row checked just above as map[4], since records() has the structure line at
    // index 0. Field index 3 is the column number.
    DbfRecord r = t->read(4);
    r.set(3, 8);
    t->write(r);
  }
}

// Column 120 for the code lies outside the sheet. The act table is still created, but it holds no
// rows, and the form closes after the message and the editor.
TEST(FotImp, AColumnMapOutsideTheSheetOpensTheEditorAndReadsNothing) {
  Station st;
  descriptions(st, {{8, QStringLiteral("Акт сверки")}});
  mapRows(st, {{8, 1, QStringLiteral("Код БК"), 120}, {8, 2, QStringLiteral("За месяц"), 3}});
  const QString src = book(st, "акт.xlsx", actCells());
  shell::rbasa = QStringLiteral("aktdox");
  ui::MainWindow main;
  EditorWatch editors;
  auto form = opened();
  form->nastr_id = 8;
  typePath(*form, src);
  click(form->Command2);
  const std::vector<ui::Shown> asked = st.ui.questions();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].text, QStringLiteral("проверьте настройки номеров столбцов"));
  EXPECT_TRUE(asked[0].title.isEmpty());
  EXPECT_EQ(asked[0].buttons, ui::Buttons::Ok);
  EXPECT_EQ(editors.seen, QStringList{QStringLiteral("Акт сверки")});
  EXPECT_EQ(records(st.ws("q_vipad.dbf"), QString()).size(), 1);
  EXPECT_TRUE(form->released());
}

TEST(FotImp, HeaderRowGivesTheRegistersNumberAndDate) {
  struct Case {
    const char* what;
    bool mapped;
    Value dateCell;
    QDate expected;
  };
  // The fallback date: it is what the import must give when the header cell holds a real date
  // value and not text.
  shell::rdv = QDate(2024, 6, 30);
  // Text is read day first, so "05/03/2015" is 5 March 2015. Without a column for the number, the
  // number stays an empty string and the date stays null, even though the date cell is filled.
  for (const Case& c : {Case{"a date written as text", true, QStringLiteral("05/03/2015"), QDate(2015, 3, 5)},
                        Case{"a date value", true, QDate(2015, 3, 5), QDate(2024, 6, 30)},
                        Case{"no column for the number", false, QStringLiteral("05/03/2015"), QDate()}}) {
    SCOPED_TRACE(c.what);
    Station st;
    descriptions(st, {{5, QStringLiteral("Реестр по кодам"), 3}});
    if (c.mapped) mapRows(st, {{5, 2, QStringLiteral("Номер"), 2}});
    // The layout names row 3 as its header row, so the number 15 in column 2 and the date in
    // column 5 stand there. The date has no row of its own in the map.
    const QString src = book(st, "реестр.xlsx", {{1, 1, QStringLiteral("шапка")}, {3, 2, 15}, {3, 5, c.dateCell}, {4, 1, QStringLiteral("строка")}});
    ui::MainWindow main;
    EditorWatch editors;
    Recording rec;
    Value number;
    QDate date;
    bool read = false;
    rec.also = [&](FotImp& f) {
      read = f.readWorkbook();
      number = f.num_plat;
      date = f.date_plat;
      return Outcome::Close;
    };
    shell::rbasa = QStringLiteral("dohod");
    auto form = opened();
    form->nastr_id = 5;
    typePath(*form, src);
    click(form->Command2);
    // The workbook counts as read even when the number's column is missing; that failure shows in
    // the message and the opened editor, not in this result.
    EXPECT_TRUE(read);
    EXPECT_EQ(records(form->outputPath(), QStringLiteral("n1"))[2], QString());
    if (c.mapped) {
      ASSERT_TRUE(number.isNumber());
      EXPECT_EQ(number.number().toInt64(), 15);
      EXPECT_EQ(date, c.expected);
      EXPECT_TRUE(editors.seen.isEmpty());
    } else {
      EXPECT_EQ(number, Value(QString()));
      EXPECT_EQ(st.ui.texts(), QStringList{QStringLiteral("проверьте настройки номеров столбцов")});
      EXPECT_EQ(editors.seen, QStringList{QStringLiteral("Реестр по кодам")});
    }
  }
}

TEST(FotImp, SettingsFileKeepsTheChoicesBesideTheOtherFormsValues) {
  Station st;
  descriptions(st, {{5, QStringLiteral("Реестр"), 0, 0, {}, 0, 0, {}, QStringLiteral("Excel")}});
  const QString mem = st.ws("for_impv.mem");
  {
    // What the description-driven import keeps in the same file.
    VarStore other;
    // A name this form has no use for. It must still be there after each save, so saving may not
    // simply replace the file with the form's own values.
    other.set(QStringLiteral("s_for_impv_zzz"), QStringLiteral("другая форма"));
    // This name is common to both forms: the path left by the other one appears in this form's
    // path box.
    other.set(QStringLiteral("s_for_impv_ttt"), QStringLiteral("C:\\old.xls"));
    saveMem(mem, QStringLiteral("s_for_impv_*"), other);
  }
  // Reads into a fresh store, so the result shows what is in the file and not what the running
  // program holds in its global variables.
  const auto saved = [&] {
    VarStore v;
    restoreMem(mem, QStringLiteral("*"), v);
    QStringList out;
    for (const QString& n : v.names()) out << n + QLatin1Char('=') + v.get(n).text();
    return out;
  };
  {
    auto form = opened();
    EXPECT_EQ(form->path_txt->text(), QStringLiteral("C:\\old.xls"));
    EXPECT_TRUE(form->Check1->isChecked());
    click(form->Command1);
    EXPECT_TRUE(form->released());
  }
  // The tick is saved as 1 although the file had no value for it, because the form opens ticked by
  // default. Leaving through Command1 saves the settings but makes neither table.
  EXPECT_EQ(saved(), (QStringList{QStringLiteral("s_for_impv_ch1=1"), QStringLiteral("s_for_impv_com="), QStringLiteral("s_for_impv_jjj=0"),
                                  QStringLiteral("s_for_impv_ttt=C:\\old.xls"), QStringLiteral("s_for_impv_zzz=другая форма")}));
  EXPECT_FALSE(QFile::exists(st.ws("q_vipis.dbf")));
  EXPECT_FALSE(QFile::exists(st.ws("q_vipad.dbf")));

  // The box unticked and the form left with Esc.
  ui::installKeyDispatcher();
  {
    auto form = opened();
    form->nastr_id = 5;
    form->Check1->setFocus();
    ui::pressKey(form->Check1, Qt::Key_Space);
    // The global variable follows the box at once, before the form is closed and the file written.
    EXPECT_EQ(VarStore::global().get(QStringLiteral("s_for_impv_ch1")).number().toInt64(), 0);
    pickPosition(*form, 4);
    // Cleared after the Space press, so that the Esc found below can come from nothing but the key
    // sent next.
    ui::setLastKey(0);
    ui::pressKey(form->path_txt, Qt::Key_Escape);
    EXPECT_TRUE(form->released());
    EXPECT_EQ(ui::lastKey(), ui::key::Esc);
  }
  EXPECT_EQ(saved(), (QStringList{QStringLiteral("s_for_impv_ch1=0"), QStringLiteral("s_for_impv_com=TXT"), QStringLiteral("s_for_impv_jjj=5"),
                                  QStringLiteral("s_for_impv_ttt=C:\\old.xls"), QStringLiteral("s_for_impv_zzz=другая форма")}));

  // The saved layout is hidden by the saved type: nothing listed, yet "Импорт" uses it.
  Recording rec;
  shell::rbasa = QStringLiteral("dohod");
  auto form = opened();
  EXPECT_EQ(form->Combo1->currentText(), QStringLiteral("TXT"));
  EXPECT_FALSE(form->Check1->isChecked());
  // Layout 5 has type Excel, so the restored type TXT filters it out of the list, while its saved
  // ident is kept.
  EXPECT_EQ(form->vid->count(), 0);
  EXPECT_EQ(form->nastr_id, 5);
  click(form->Command2);
  ASSERT_EQ(rec.calls.size(), 1u);
  // The ident alone leads to ByCode here, as it does in the first test, although the layout was
  // not found.
  EXPECT_EQ(rec.calls[0].branch, Branch::ByCode);
  EXPECT_EQ(rec.calls[0].ident, 5);
  EXPECT_FALSE(rec.calls[0].found);
}

}  // namespace
}  // namespace orve::import::test
