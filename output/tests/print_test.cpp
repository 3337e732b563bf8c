// The print button: its dispatch by report name, report forms through a recording report
// writer (default names, quick reports, pages of columns, copies, the buttons held while it
// prints), and the statutory forms filled from templates and read back: per-account cards,
// slots, hand-over tables, the settings files they read, the merges of the transfers report,
// and every template of the build filling over a fixture of its rows.
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "output/exp_exl.h"
#include "output/printbtn.h"
#include "output/printer.h"
#include "output/statforms.h"
#include "output/templates.h"
#include "platform/core/paths.h"
#include "platform/dbf/dbf.h"
#include "platform/mem/memfile.h"
#include "platform/mem/varstore.h"
#include "platform/report/form.h"
#include "platform/testsupport/testsupport.h"
#include "platform/ui/interaction.h"
#include "platform/ui/mainwindow.h"
#include "platform/xlsx/io.h"
#include "platform/xlsx/workbook.h"
#include "shell/areas.h"
#include "shell/brwtoolbar.h"
#include "shell/state.h"
#include "shell/toolbar.h"

namespace orve::output {
namespace {

Value dec(const char* s) { return Value(*Decimal::parse(std::string_view(s))); }
Value txt(const char* s) { return Value(QString::fromUtf8(s)); }
void set(const char* name, const Value& v) { VarStore::global().set(QString::fromLatin1(name), v); }

// The report writer as the tests see it: every call written down, the answers scripted.
class Recorder : public PrintWriter {
 public:
  QStringList calls;
  QStringList tables;               // file name of the table each preview printed
  std::vector<bool> printedAnswers;  // per preview; true when the list runs out
  std::vector<int> sledptchAfter;    // what the "form" leaves in sledptch, per preview; last repeats
  bool ready = true;
  bool existing = true;
  std::function<void()> duringPreview;
  int previews = 0;

  bool formExists(const QString& f) override {
    calls << QStringLiteral("exists ") + f;
    return existing;
  }
  void pageSetup() override { calls << QStringLiteral("pageSetup"); }
  void createQuick(const QString& f, DbfTable& t) override {
    calls << QStringLiteral("quick ") + f + QLatin1Char(' ') + paths::fileName(t.path()).toLower();
  }
  bool preview(const QString& f, DbfTable& t, const QString& clauses) override {
    calls << QStringLiteral("preview ") + f + (clauses.isEmpty() ? QString() : QLatin1Char(' ') + clauses);
    tables << paths::fileName(t.path()).toLower();
    if (duringPreview) duringPreview();
    const int i = previews++;
    if (!sledptchAfter.empty()) shell::sledptch = sledptchAfter[std::min<size_t>(size_t(i), sledptchAfter.size() - 1)];
    return size_t(i) < printedAnswers.size() ? printedAnswers[size_t(i)] : true;
  }
  bool printCopy(const QString& f, DbfTable&, const QString&) override {
    calls << QStringLiteral("copy ") + f;
    return true;
  }
  bool printerReady() override { return ready; }
  int count(const QString& prefix) const {
    int n = 0;
    for (const QString& c : calls) n += c.startsWith(prefix);
    return n;
  }
};

class PrintTest : public ::testing::Test {
 protected:
  void SetUp() override {
    paths::setInstallRoot(tmp.path());
    for (const char* d : {"PROG/OT_EXL", "WS", "F2024/NVERS"}) QDir(tmp.path()).mkpath(QString::fromLatin1(d));
    VarStore::global().clear();
    shell::WorkAreas::session().closeAll();
    shell::dfoxus1 = QStringLiteral("C:\\PROG\\");
    shell::dfoxus = QStringLiteral("C:\\WS\\");
    shell::puth = QStringLiteral("C:\\F2024\\");
    shell::koekpt = 1;
    set("kdr", Value(QDate(2024, 3, 5)));
    set("vvvokpo", txt("12345678"));
    CExportTableToExcel::setClock([] { return QDate(2024, 3, 15); });
    scoped = std::make_unique<ui::ScopedInteraction>(ui);
    recorder = std::make_shared<Recorder>();
    setPrintWriter(recorder);
    setExportObserver([this](const QString& name, const QString& folder) { exports << name + QLatin1Char('@') + folder; });
    writeTemplates(tmp.file(QStringLiteral("PROG/OT_EXL")));
  }
  void TearDown() override {
    shell::WorkAreas::session().closeAll();
    CExportTableToExcel::setClock({});
    setPrintWriter(nullptr);
    setExportObserver({});
    scoped.reset();
  }

  QString ws(const QString& name) const { return tmp.file(QStringLiteral("WS/") + name); }

  void table(const QString& file, const std::vector<DbfField>& fields, const std::vector<std::vector<Value>>& rows) {
    QFile::remove(file);
    auto t = DbfTable::create(file, fields);
    for (const auto& r : rows) {
      DbfRecord rec = t->blank();
      for (size_t i = 0; i < r.size(); ++i) rec.set(int(i), r[i]);
      t->append(rec);
    }
  }
  void work(const char* name, const std::vector<DbfField>& fields, const std::vector<std::vector<Value>>& rows) {
    table(ws(QString::fromLatin1(name) + QStringLiteral(".dbf")), fields, rows);
  }
  // The browse's table `name` open and current.
  void browse(const char* name) {
    shell::basa = QString::fromLatin1(name) + QStringLiteral(".dbf");
    shell::WorkAreas::session().open(QString::fromLatin1(name), ws(QString::fromLatin1(name) + QStringLiteral(".dbf")));
  }
  // The first cell (row, column) holding `text`, trimmed; (0, 0) when none does.
  static std::pair<int, int> cellOf(const xlsx::Sheet& sh, const QString& text) {
    std::pair<int, int> at{0, 0};
    sh.forEachCell([&](int r, int c, const xlsx::Cell& cell) {
      if (at.first == 0 && cell.value.display().trimmed() == text) at = {r, c};
    });
    return at;
  }
  // The first sheet of workbook `file` as LibreOffice reads it, one CSV line to a row.
  QStringList libreOfficeLines(const QString& file) {
    const QString out = tmp.file(QStringLiteral("csv-") + QString::number(++converted_));
    QDir().mkpath(out);
    const test::ProcessResult conv = test::runProgram(
        QStringLiteral("soffice"), {QStringLiteral("-env:UserInstallation=file://") + tmp.file(QStringLiteral("lo")), QStringLiteral("--headless"),
                                    QStringLiteral("--convert-to"), QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76"),
                                    QStringLiteral("--outdir"), out, file});
    EXPECT_EQ(conv.exitCode, 0) << conv.err.toStdString();
    QFile csv(QDir(out).filePath(QFileInfo(file).completeBaseName() + QStringLiteral(".csv")));
    if (!csv.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(csv.readAll()).split(QLatin1Char('\n'));
  }
  int converted_ = 0;
  // A template in OT_EXL with "<TEXTn>" in A1..A40 and its table from B1.
  void slotTemplate(const QString& stem) {
    xlsx::Workbook b;
    xlsx::Sheet& sh = b.addSheet();
    for (int n = 1; n <= 40; ++n) sh.setValue(n, 1, QStringLiteral("<TEXT%1>").arg(n));
    sh.setValue(1, 2, QStringLiteral("<TableName>="));
    xlsx::writeXlsx(b, tmp.file(QStringLiteral("PROG/OT_EXL/") + stem + QStringLiteral(".xlsx")));
  }
  // The workbooks written into the workstation folder.
  QStringList books() const {
    QStringList l = QDir(tmp.file(QStringLiteral("WS"))).entryList({QStringLiteral("* *.xlsx")}, QDir::Files, QDir::Name);
    return l;
  }
  xlsx::Workbook book(const QString& name) const { return xlsx::readXlsx(ws(name)); }
  static QString slot(const xlsx::Workbook& b, int n) { return b.sheet(1).value(n, 1).display().trimmed(); }
  QString onlyBook() const {
    const QStringList l = books();
    EXPECT_EQ(l.size(), 1) << l.join(QLatin1Char('|')).toStdString();
    return l.value(0);
  }
  void clearBooks() {
    for (const QString& f : books()) QFile::remove(ws(f));
  }
  void print(const char* rbasa) {
    shell::rbasa = QString::fromUtf8(rbasa);
    bcprintbutton();
  }

  test::TempDir tmp;
  ui::ScriptedInteraction ui;
  std::unique_ptr<ui::ScopedInteraction> scoped;
  std::shared_ptr<Recorder> recorder;
  QStringList exports;
};

// ---------------------------------------------------------------- dispatch

TEST(PrintDispatch, ReportNamesChooseTheirPaths) {
  struct Case {
    const char* rbasa;
    PrintPath path;
  } cases[] = {
      {"f0504062.xlt", PrintPath::PerAccount}, {"f05040571.xlt", PrintPath::PerAccount},
      {"f05040582.xlt", PrintPath::PerAccount}, {"f0511009.xlt", PrintPath::Register},
      {"sob_doh.xlt", PrintPath::Register},     {"f0504083.xlt", PrintPath::Inventory},
      {"veddkd4.frx", PrintPath::Journal},      {"veddkdp1", PrintPath::Journal},
      {"f0511015.xlt", PrintPath::Journal},     {"reepp6.xlt", PrintPath::Journal},
      {"dolg11.frx", PrintPath::Journal},       {"f_mbt10.xlt", PrintPath::Journal},
      {"f0504805.xlt", PrintPath::Journal},     {"zhurnal8.frx", PrintPath::Journal},
      {"glknd2", PrintPath::Journal},           {"f36npa.xlt", PrintPath::Journal},
      {"f0504833.xlt", PrintPath::Journal},     {"fispot.xlt", PrintPath::Journal},
      {"redohadb.xlt", PrintPath::Journal},     {"f0504036.xlt", PrintPath::Journal},
      {"glknd1", PrintPath::ReportForm},        {"veddkd4x.frx", PrintPath::ReportForm},
      {"f0504062.xls", PrintPath::ReportForm},  {"", PrintPath::ReportForm},
  };
  for (const Case& c : cases) EXPECT_EQ(printPath(QString::fromUtf8(c.rbasa)), c.path) << c.rbasa;
  EXPECT_EQ(templateNameOf(QStringLiteral("glknd2")), "glknd2.xlt");
  EXPECT_EQ(templateNameOf(QStringLiteral("zhurnal8.frx")), "zhurnal8.xlt");
  EXPECT_EQ(templateNameOf(QStringLiteral("f_mbt.xlt")), "f_mbt.xlt");
  EXPECT_EQ(workingName(QStringLiteral("AB 1.2/3 ")), "AB123.xlt");
  EXPECT_EQ(workingName(QStringLiteral("ООО \"Заря\"")), "");
  EXPECT_EQ(workingName(QStringLiteral("..\\x")), "");
}

// Only glknd1 reaches the report writer; the report form glknd2 fills glknd2.xlt.
TEST_F(PrintTest, OnlyReportFormsReachTheReportWriter) {
  work("q16", {DbfField::C("bk", 20), DbfField::N("ost0", 16, 2)}, {{txt("1"), dec("5")}});
  browse("q16");
  for (const QString& name : statutoryForms()) {
    shell::rbasa = name;
    try {
      bcprintbutton();
    } catch (const Error&) {
      // the work tables of the other forms are missing here
    }
  }
  EXPECT_EQ(recorder->count(QStringLiteral("preview")), 0) << recorder->calls.join(QLatin1Char('|')).toStdString();
  EXPECT_TRUE(exports.contains(QStringLiteral("glknd2.xlt@C:\\PROG\\OT_EXL\\")));
  exports.clear();
  print("glknd1");
  EXPECT_EQ(recorder->calls, QStringList({"exists glknd1", "preview glknd1"}));
  EXPECT_EQ(recorder->tables, QStringList({"q16.dbf"}));
  EXPECT_TRUE(exports.isEmpty());
}

// A template in the database folder's NVERS is taken before the program's own.
TEST_F(PrintTest, TemplatesOfTheDatabaseFolderComeFirst) {
  EXPECT_EQ(templatesFolder(QStringLiteral("f0504036.xlt")), "C:\\PROG\\OT_EXL\\");
  QFile::copy(tmp.file(QStringLiteral("PROG/OT_EXL/f0504036.xlsx")), tmp.file(QStringLiteral("F2024/NVERS/F0504036.XLSX")));
  EXPECT_EQ(templatesFolder(QStringLiteral("f0504036.xlt")), "C:\\F2024\\NVERS\\");
}

// ---------------------------------------------------------------- report forms

TEST_F(PrintTest, AnEmptyReportNameTakesTheTablesNameAndAMissingFormIsMade) {
  work("q25", {DbfField::C("a", 5)}, {{txt("x")}});
  work("other", {DbfField::C("b", 5)}, {{txt("y")}});
  shell::basa = QStringLiteral("q25.dbf");
  shell::rbasa = QString();
  shell::uslprint = QStringLiteral("FOR a = 'x'");
  shell::WorkAreas::session().open(QStringLiteral("other"), ws(QStringLiteral("other.dbf")));
  recorder->existing = false;
  bcprintbutton();
  EXPECT_EQ(recorder->calls, QStringList({"exists q25.frx", "pageSetup", "quick q25.frx q25.dbf",
                                          "preview q25.frx FOR a = 'x'"}));
  EXPECT_EQ(shell::rbasa.get(), "q25.frx");
  EXPECT_EQ(shell::WorkAreas::session().selected(), "other");  // the area current before the click
  EXPECT_FALSE(shell::WorkAreas::session().isOpen(QStringLiteral("q25")));

  // dkniga prints from the table its owner left current.
  recorder->calls.clear();
  recorder->tables.clear();
  print("dkniga.frx");
  EXPECT_EQ(recorder->tables, QStringList({"other.dbf"}));
}

TEST_F(PrintTest, ButtonsAreHeldWhileAFormPrints) {
  work("q25", {DbfField::C("a", 5)}, {{txt("x")}});
  shell::basa = QStringLiteral("q25.dbf");
  ui::MainWindow main;
  shell::budgetst top(main);
  shell::setOtlbo(&top);
  shell::bcbrwtoolbar bar(&main);
  bar.show(QStringLiteral("bcprintbutton1"));
  bool heldDuring = false;
  recorder->duringPreview = [&] {
    heldDuring = !bar.isEnabled(QStringLiteral("bcprintbutton1")) && !bar.isEnabled(QStringLiteral("bcexibutton1")) &&
                 !bar.isEnabled(QStringLiteral("bcnextbutton1")) &&
                 !top.actionOf(QStringLiteral("bcexitbutton1"))->isEnabled();
  };
  print("q25.frx");
  shell::setOtlbo(nullptr);
  EXPECT_TRUE(heldDuring);
  EXPECT_TRUE(bar.isEnabled(QStringLiteral("bcprintbutton1")));
  EXPECT_TRUE(bar.isEnabled(QStringLiteral("bcexibutton1")));
  EXPECT_TRUE(top.actionOf(QStringLiteral("bcexitbutton1"))->isEnabled());
}

// The program's report writer: forms of the workstation folder, then of the program folder; a
// quick report lands in the workstation folder under the form's name.
TEST_F(PrintTest, TheReportWriterFindsFormsAndKeepsQuickOnes) {
  work("q25", {DbfField::C("a", 5), DbfField::N("s", 10, 2)}, {{txt("x"), dec("1")}});
  auto t = DbfTable::open(ws(QStringLiteral("q25.dbf")));
  ReportPrinter p;
  EXPECT_FALSE(p.formExists(QStringLiteral("q25.frx")));
  p.createQuick(QStringLiteral("q25.frx"), *t);
  EXPECT_TRUE(QFile::exists(ws(QStringLiteral("q25.frx"))));
  EXPECT_TRUE(p.formExists(QStringLiteral("Q25")));
  EXPECT_EQ(ReportPrinter::load(QStringLiteral("q25.frx")).columns.size(), 2u);
  report::ReportForm own = report::quickReport(*t);
  own.name = QStringLiteral("prog");
  report::saveForm(own, tmp.file(QStringLiteral("PROG/prog.frx")));
  EXPECT_TRUE(p.formExists(QStringLiteral("prog.frx")));
  EXPECT_FALSE(p.formExists(QStringLiteral("..\\PROG\\prog.frx")));
  EXPECT_THROW(ReportPrinter::load(QStringLiteral("none.frx")), Error);
}

class PagingTest : public PrintTest {
 protected:
  void SetUp() override {
    PrintTest::SetUp();
    std::vector<DbfField> f;
    for (int i = 1; i <= 10; ++i) f.push_back(DbfField::C(QStringLiteral("fld%1").arg(i), 3));
    work("q25", f, {});
    shell::basa = QStringLiteral("q25.dbf");
    shell::rbasa = QStringLiteral("wide.frx");
  }
  QString question() const {
    return QStringLiteral(" Да -просмотр следующей страницы, начиная с <FLD4> колонки.  Нет -выйти из режима "
                          "просмотра печати.  Отмена -полная печать без сообщений.");
  }
};

TEST_F(PagingTest, YesPreviewsTheNextPageAndNoStops) {
  recorder->sledptchAfter = {4};
  ui.answer(ui::Answer::Yes).answer(ui::Answer::No);
  bcprintbutton();
  EXPECT_EQ(recorder->count(QStringLiteral("preview")), 2);
  ASSERT_EQ(ui.questions().size(), 2u);
  const ui::Shown q = ui.questions().front();
  EXPECT_EQ(q.title, "Продолжить предварительный просмотр печати?");
  EXPECT_EQ(q.text, question());
  EXPECT_EQ(q.buttons, ui::Buttons::YesNoCancel);
  EXPECT_EQ(q.icon, ui::Icon::Question);
  EXPECT_EQ(shell::sledptch.get(), 11);
  EXPECT_EQ(stateValue(QStringLiteral("ptch")).number(), Decimal::fromInt(11));
  EXPECT_EQ(recorder->count(QStringLiteral("copy")), 0);
}

TEST_F(PagingTest, CancelPreviewsTheRestUnasked) {
  recorder->sledptchAfter = {4, 5, 6, 0};
  ui.answer(ui::Answer::Cancel);
  bcprintbutton();
  EXPECT_EQ(recorder->count(QStringLiteral("preview")), 4);
  EXPECT_EQ(ui.questions().size(), 1u);
  EXPECT_EQ(ui.unscripted(), 0);
}

TEST_F(PagingTest, NoFurtherColumnsNoQuestion) {
  for (int left : {3, 0, 11}) {
    recorder->calls.clear();
    recorder->previews = 0;
    recorder->sledptchAfter = {left};
    ui.clear();
    bcprintbutton();
    EXPECT_EQ(recorder->count(QStringLiteral("preview")), 1) << left;
    EXPECT_TRUE(ui.questions().empty()) << left;
  }
}

TEST_F(PagingTest, CopiesFollowAPrintedPreviewOnAReadyPrinter) {
  shell::koekpt = 3;
  bcprintbutton();
  EXPECT_EQ(recorder->calls, QStringList({"exists wide.frx", "preview wide.frx", "copy wide.frx", "copy wide.frx"}));

  recorder->calls.clear();
  recorder->previews = 0;
  recorder->printedAnswers = {false};  // Esc in the preview
  bcprintbutton();
  EXPECT_EQ(recorder->count(QStringLiteral("copy")), 0);

  recorder->calls.clear();
  recorder->previews = 0;
  recorder->printedAnswers.clear();
  recorder->ready = false;
  bcprintbutton();
  EXPECT_EQ(recorder->count(QStringLiteral("copy")), 0);

  // zaim: its second form after each preview and once after the copies.
  recorder->calls.clear();
  recorder->previews = 0;
  recorder->ready = true;
  set("rbasa1", txt("zaim1.frx"));
  shell::rbasa = QStringLiteral("zaim.frx");
  bcprintbutton();
  EXPECT_EQ(recorder->calls, QStringList({"exists zaim.frx", "preview zaim.frx", "preview zaim1.frx", "copy zaim.frx",
                                          "copy zaim.frx", "copy zaim1.frx"}));
}

// ---------------------------------------------------------------- per-account forms

class CardTest : public PrintTest {
 protected:
  void card(const std::vector<std::vector<Value>>& rows) {
    work("q25",
         {DbfField::C("rk", 3), DbfField::C("rasdr", 4), DbfField::C("cst", 7), DbfField::C("cstv", 3),
          DbfField::C("st", 3), DbfField::C("org", 40), DbfField::C("korg", 6), DbfField::C("lich", 12),
          DbfField::C("pri", 5), DbfField::N("sumst", 15, 2), DbfField::N("summe", 15, 2)},
         rows);
    browse("q25");
  }
  static std::vector<Value> row(const char* rasdr, const char* org, const char* lich, const char* sum) {
    return {txt("901"), txt(rasdr), txt("0100001"), txt("244"), txt("226"), txt(org), txt("K1"), txt(lich), txt("p"),
            dec(sum), dec("1")};
  }
  // The rows the table area got (column A below the row of column numbers until an empty cell).
  static QStringList codes(const xlsx::Workbook& b) {
    QStringList out;
    int first = 8;
    for (int r = 1; r < 60; ++r)
      if (b.sheet(1).value(r, 1).display() == QLatin1String("1") && b.sheet(1).value(r, 2).display() == QLatin1String("2")) {
        first = r + 1;
        break;
      }
    for (int r = first; !b.sheet(1).value(r, 1).isNull() && !b.sheet(1).value(r, 1).display().trimmed().isEmpty(); ++r)
      out << b.sheet(1).value(r, 1).display().trimmed() + QLatin1Char('=') + b.sheet(1).value(r, 6).display();
    return out;
  }
};

TEST_F(CardTest, OneWorkbookPerAccountNamedByDateAndKey) {
  card({row("0102", "Школа", "AB 1.2/3", "10"), row("0102", "Школа", "AB 1.2/3", "5"), row("", "Школа", "AB 1.2/3", "15"),
        row("0104", "Больница", "CD45", "7")});
  const QByteArray master = test::readFile(tmp.file(QStringLiteral("PROG/OT_EXL/f0504062.xlsx")));
  set("rnd", txt("Р"));
  shell::rrasd = QStringLiteral("раздел");
  print("f0504062.xlt");
  EXPECT_EQ(books(), QStringList({"240305 AB123.xlsx", "240305 CD45.xlsx"}));
  EXPECT_TRUE(ui.texts().isEmpty()) << ui.texts().join(QLatin1Char('|')).toStdString();
  EXPECT_EQ(codes(book(QStringLiteral("240305 AB123.xlsx"))),
            QStringList({"901 01020100001244Р226=15", "ИТОГО=15"}));
  EXPECT_EQ(codes(book(QStringLiteral("240305 CD45.xlsx"))), QStringList({"901 01040100001244Р226=7"}));
  EXPECT_FALSE(QFile::exists(ws(QStringLiteral("AB123.xlsx"))));  // working copies erased
  EXPECT_FALSE(QFile::exists(ws(QStringLiteral("CD45.xlsx"))));
  EXPECT_EQ(test::readFile(tmp.file(QStringLiteral("PROG/OT_EXL/f0504062.xlsx"))), master);
  EXPECT_EQ(shell::rrasd.get(), "");
  EXPECT_EQ(shell::basa.get(), "q25.dbf");
  EXPECT_EQ(shell::WorkAreas::session().selected(), "q25");
}

TEST_F(CardTest, AKeyThatCannotNameAFileIsReportedAndTheNextFilled) {
  card({row("0102", "Школа", "\"Q\"", "10"), row("0104", "Больница", "ZZ1", "7")});
  print("f0504062.xlt");
  ASSERT_EQ(ui.questions().size(), 2u);  // the writer's two lines of a missing template
  EXPECT_TRUE(ui.questions().front().text.contains(QStringLiteral("Нет файла шаблона")));
  EXPECT_TRUE(ui.questions().front().text.contains(QStringLiteral("f0504062.xlsx")));  // as it would lie on disk
  EXPECT_EQ(books(), QStringList({"240305 ZZ1.xlsx"}));
}

TEST_F(CardTest, StateDebtCardsGoByContract) {
  slotTemplate(QStringLiteral("f05040581"));
  work("q17",
       {DbfField::C("k_name", 20), DbfField::C("nrs", 20), DbfField::C("org", 20), DbfField::C("ndog", 6),
        DbfField::D("ddog"), DbfField::C("nomsch", 20), DbfField::D("dv0"), DbfField::D("dgash")},
       {{txt("Кредит"), txt("40101810000000012345"), txt("Банк"), txt("7"), Value(QDate(2023, 2, 1)), txt("A-7"),
         Value(QDate(2023, 2, 1)), Value(QDate(2026, 2, 1))},
        {txt("ИТОГО"), txt(""), txt("Банк"), txt("7"), Value(QDate(2023, 2, 1)), txt("итог"), Value(), Value()},
        {txt("ВСЕГО"), txt(""), txt("Банк"), txt("9"), Value(QDate(2024, 1, 9)), txt("всего"), Value(), Value()},
        {txt("Кредит"), txt("40101810000000054321"), txt("Банк"), txt("8"), Value(QDate(2024, 1, 9)), txt("B-8"),
         Value(QDate(2024, 1, 9)), Value(QDate(2027, 1, 9))}});
  print("f05040581.xlt");
  ASSERT_EQ(books(), QStringList({"240305 Банк701022023.xlsx", "240305 Банк809012024.xlsx"}));
  const xlsx::Workbook a = book(books()[0]), b = book(books()[1]);
  EXPECT_EQ(slot(a, 4), "A-7");
  EXPECT_EQ(slot(a, 16), "01.02.2023");
  EXPECT_EQ(slot(a, 17), "01.02.2026");
  EXPECT_EQ(slot(b, 4), "B-8");
  EXPECT_EQ(slot(b, 16), "09.01.2024");
  EXPECT_EQ(slot(a, 3), "Банк");
  EXPECT_EQ(slot(a, 5), "Банк");
}

// ---------------------------------------------------------------- slots

TEST_F(CardTest, SignaturesAndTitlesOfTheCards) {
  for (const char* kind : {"P", "O"})
    for (int i = 1; i <= 3; ++i) {
      set(QStringLiteral("podp%1%2").arg(QLatin1String(kind)).arg(i).toLatin1().constData(),
          Value(QStringLiteral("должн%1%2").arg(QLatin1String(kind)).arg(i)));
      set(QStringLiteral("fio%1%2").arg(QLatin1String(kind)).arg(i).toLatin1().constData(),
          Value(QStringLiteral("фио%1%2").arg(QLatin1String(kind)).arg(i)));
    }
  struct Case {
    const char* grim;
    const char* budget;
  } titles[] = {{"Финуправление Ульдинского района", "Бюджет Ульдинского района"},
                {"Финуправление", "Бюджет муниципального района"}};
  slotTemplate(QStringLiteral("f0504062"));
  card({row("0102", "Школа", "L1", "10")});
  for (const Case& c : titles) {
    clearBooks();
    set("grim", txt(c.grim));
    print("f0504062.xlt");
    const xlsx::Workbook b = book(onlyBook());
    EXPECT_EQ(slot(b, 12), QString::fromUtf8(c.budget));
    EXPECT_EQ(slot(b, 15), "05.03.2024");
    QStringList sig;
    for (int n = 6; n <= 11; ++n) sig << slot(b, n);
    EXPECT_EQ(sig, QStringList({"должнP1", "должнP3", "должнP2", "фиоP1", "фиоP3", "фиоP2"}));
  }
  slotTemplate(QStringLiteral("f05040571"));
  work("q17", {DbfField::C("k_name", 10), DbfField::C("nrs", 20), DbfField::C("org", 10)},
       {{txt("x"), txt("40101810000000012345"), txt("Банк")}});
  clearBooks();
  print("f05040571.xlt");
  const xlsx::Workbook b = book(onlyBook());
  QStringList sig;
  for (int n = 6; n <= 11; ++n) sig << slot(b, n);
  EXPECT_EQ(sig, QStringList({"должнO1", "должнO2", "должнO3", "фиоO1", "фиоO2", "фиоO3"}));
  EXPECT_EQ(onlyBook(), "240305 12345.xlsx");
}

TEST_F(PrintTest, JournalSlots) {
  work("q29", {DbfField::C("kod_dop", 12), DbfField::N("s", 10, 2)},
       {{txt("1.02.003"), dec("1")}, {txt("4.5"), dec("2")}});
  browse("q29");
  set("m2", txt("12"));
  set("m3", txt("декабря"));
  set("grinn", txt("  7701234567  "));
  set("grgod", txt("2023"));
  for (const char* stem : {"veddkd4", "redohadb", "f_mbt"}) slotTemplate(QString::fromLatin1(stem));
  print("veddkd4.frx");
  xlsx::Workbook b = book(onlyBook());
  EXPECT_EQ(slot(b, 8), "01");
  EXPECT_EQ(slot(b, 2), "декабря");
  EXPECT_EQ(slot(b, 39), "7701234567");
  clearBooks();
  print("redohadb.xlt");
  b = book(onlyBook());
  EXPECT_EQ(slot(b, 5), "2024");
  EXPECT_EQ(slot(b, 6), "2025");
  clearBooks();
  print("f_mbt.xlt");
  b = book(onlyBook());
  EXPECT_EQ(slot(b, 13), "05.03.2024");
  auto q29 = DbfTable::open(ws(QStringLiteral("q29.dbf")));
  EXPECT_EQ(rtrim(q29->read(1).get(0).text()), "102003");
  EXPECT_EQ(rtrim(q29->read(2).get(0).text()), "45");
  EXPECT_EQ(nextMonth(QStringLiteral("ab")), "01");
  EXPECT_EQ(nextMonth(QStringLiteral("03")), "04");
}

// ---------------------------------------------------------------- the browse's own rows

// The Excel button leaves its grid snapshot `qgridexl` current (and a classifier may be current
// after a look-up): a journal form still fills from the browse's own table.
TEST_F(PrintTest, JournalFormsFillFromTheBrowsesTableWhateverIsCurrent) {
  auto ledgerSnapshot = [&] {
    work("qgridexl", {DbfField::C("col_1", 20), DbfField::C("col_2", 20), DbfField::N("col_3", 15, 2)},
         {{txt("ГЛАВНАЯ-КНИГА-1"), txt("1 302 11 000"), dec("194")}, {txt("ГЛАВНАЯ-КНИГА-2"), txt("Всего"), dec("11")}});
    shell::WorkAreas::session().open(QStringLiteral("qgridexl"), ws(QStringLiteral("qgridexl.dbf")));
  };
  auto texts = [&](const QString& file) {
    QStringList all;
    book(file).sheet(1).forEachCell([&](int, int, const xlsx::Cell& c) { all << c.value.display(); });
    return all.join(QLatin1Char('|'));
  };

  // Journal of operations No. 2 (the fields the journal writes): its dates and document numbers.
  work("q29", {DbfField::D("dv"), DbfField::C("nd0", 10), DbfField::D("dd0"), DbfField::C("pri", 60),
               DbfField::C("korg", 60), DbfField::C("nd", 17), DbfField::C("nk", 17), DbfField::C("kod", 40),
               DbfField::C("kod1", 40), DbfField::C("im", 120), DbfField::N("sumst", 18, 2), DbfField::N("ost0d", 18, 2),
               DbfField::N("ost0k", 18, 2), DbfField::N("ost2d", 18, 2), DbfField::N("ost2k", 18, 2)},
       {{Value(QDate(2024, 2, 3)), txt("ПП-17"), Value(QDate(2024, 2, 1)), txt("Оплата"), txt("Школа"), txt("1 302 11 000"),
         txt("1 201 11 000"), txt(""), txt(""), txt(""), dec("1250.50")},
        {Value(QDate(2024, 2, 9)), txt("ПП-21"), Value(QDate(2024, 2, 8)), txt("Возврат"), txt("Гимназия"),
         txt("1 201 11 000"), txt("1 302 11 000"), txt(""), txt(""), txt(""), dec("75")}});
  shell::basa = QStringLiteral("q29.dbf");
  set("nzhur", txt("2"));
  ledgerSnapshot();
  shell::WorkAreas::session().select(QStringLiteral("qgridexl"));
  print("zhurnal8.frx");
  {
    const QString all = texts(onlyBook());
    EXPECT_TRUE(all.contains(QStringLiteral("ПП-17")) && all.contains(QStringLiteral("ПП-21"))) << all.toStdString();
    // The document's date under "Документ, дата" (the posting's day is not the form's).
    EXPECT_TRUE(all.contains(QStringLiteral("01.02.2024")) && all.contains(QStringLiteral("08.02.2024"))) << all.toStdString();
    EXPECT_FALSE(all.contains(QStringLiteral("03.02.2024"))) << all.toStdString();
    EXPECT_FALSE(all.contains(QStringLiteral("ГЛАВНАЯ-КНИГА"))) << all.toStdString();
  }
  // The area current at the click is current again; the browse's table is closed again.
  EXPECT_EQ(shell::WorkAreas::session().selected(), "qgridexl");
  EXPECT_FALSE(shell::WorkAreas::session().find(QStringLiteral("q29")));

  // Every form of the journal path, each over its own table, with the snapshot current.
  struct Case {
    const char* rbasa;
    const char* table;
  };
  const Case cases[] = {{"f0504036.xlt", "q33"}, {"f0504805.xlt", "q47"}, {"glknd2.frx", "q16"},
                        {"redohad.xlt", "q25"},  {"f36npa.xlt", "q30"},   {"fispot.xlt", "q41"},
                        {"veddkd4.frx", "q29"}};
  for (const Case& k : cases) {
    clearBooks();
    ui.clear();
    // The fields the form's template takes (all text here), else a few of the table's own.
    std::vector<DbfField> fields;
    std::vector<Value> values;
    for (const QString& f : templateFields(QString::fromLatin1(k.rbasa))) fields.push_back(DbfField::C(f, 30));
    if (fields.empty()) fields = {DbfField::C("kod", 20), DbfField::C("im", 40), DbfField::N("sumst", 18, 2)};
    for (const DbfField& f : fields)
      values.push_back(f.type == 'N' ? dec("5") : f.name.compare(QLatin1String("im"), Qt::CaseInsensitive) == 0 ||
                                                          f.name.compare(QLatin1String("korg"), Qt::CaseInsensitive) == 0 ||
                                                          f.name.compare(QLatin1String("ndnk"), Qt::CaseInsensitive) == 0
                                                      ? Value(QStringLiteral("СТРОКА-") + QString::fromLatin1(k.table))
                                                      : txt("1"));
    work(k.table, fields, {values});
    shell::basa = QString::fromLatin1(k.table) + QStringLiteral(".dbf");
    shell::WorkAreas::session().select(QStringLiteral("qgridexl"));
    print(k.rbasa);
    const QString all = texts(onlyBook());
    EXPECT_TRUE(all.contains(QStringLiteral("СТРОКА-") + QString::fromLatin1(k.table))) << k.rbasa << ": " << all.toStdString();
    EXPECT_FALSE(all.contains(QStringLiteral("ГЛАВНАЯ-КНИГА"))) << k.rbasa;
  }

  // No table of the browse at all: a message and no workbook rather than someone else's rows.
  clearBooks();
  ui.clear();
  shell::basa = QStringLiteral("q99.dbf");
  shell::WorkAreas::session().select(QStringLiteral("qgridexl"));
  print("f0504036.xlt");
  EXPECT_TRUE(books().isEmpty());
  EXPECT_TRUE(ui.texts().join(QLatin1Char('|')).contains(QStringLiteral("Нет таблицы"))) << ui.texts().join(QLatin1Char('|')).toStdString();
}

// ---------------------------------------------------------------- hand-over tables

TEST_F(PrintTest, HandOverTablesOfTheRegistersAndTheDebtBook) {
  const std::vector<DbfField> f{DbfField::C("vo", 1), DbfField::C("im", 10)};
  work("q40", f, {{txt("1"), txt("a")}, {txt("2"), txt("b")}, {txt("1"), txt("c")}});
  set("rrrost00", dec("1234.5"));
  slotTemplate(QStringLiteral("f0511009"));
  print("f0511009.xlt");
  auto count = [&](const char* t) { return DbfTable::open(ws(QString::fromLatin1(t) + QStringLiteral(".dbf")))->recordCount(); };
  EXPECT_EQ(count("q01"), 2u);
  EXPECT_EQ(count("q28"), 1u);
  xlsx::Workbook b = book(onlyBook());
  EXPECT_EQ(slot(b, 3), "1234.50");
  EXPECT_EQ(b.sheet(1).value(1, 2).display().trimmed(), "1");  // q01 was current
  EXPECT_EQ(b.sheet(1).value(2, 3).display().trimmed(), "c");
  EXPECT_FALSE(QFile::exists(ws(QStringLiteral("f0511009.xlsx"))));

  // The inventory's table: the kind and a text, then the fields of its form.
  std::vector<DbfField> inventory = f;
  for (const QString& n : templateFields(QStringLiteral("f0504083.xlt"))) inventory.push_back(DbfField::C(n, 10));
  std::vector<Value> x{txt("2"), txt("x")}, y{txt("1"), txt("y")};
  x.resize(inventory.size(), txt(""));
  y.resize(inventory.size(), txt(""));
  work("q38", inventory, {x, y});
  clearBooks();
  print("f0504083.xlt");
  EXPECT_EQ(count("q44"), 1u);
  EXPECT_EQ(count("q23"), 1u);
  EXPECT_EQ(DbfTable::open(ws(QStringLiteral("q44.dbf")))->read(1).get(1).text().trimmed(), "y");

  // The book's work table: the three fields the hand-over reads first, then the others its
  // form shows.
  std::vector<DbfField> book{DbfField::C("ii1", 10), DbfField::N("zadol", 12, 2), DbfField::N("zadol0", 12, 2)};
  for (const char* n : {"nono", "sroki", "ndog", "ddog", "korgp", "orgp", "valuta", "dv", "procst", "dgash", "foo", "pri", "srokp"})
    book.push_back(DbfField::C(QString::fromLatin1(n), 10));
  for (const char* n : {"sumdog", "ostkr", "prix", "rasx"}) book.push_back(DbfField::N(QString::fromLatin1(n), 12, 2));
  auto row = [](const char* ii1, const char* zadol, const char* zadol0) {
    std::vector<Value> r{txt(ii1), dec(zadol), dec(zadol0)};
    for (int i = 0; i < 13; ++i) r.push_back(txt(""));
    for (int i = 0; i < 4; ++i) r.push_back(dec("0"));
    return r;
  };
  work("q39", book, {row("a", "1", "2"), row("ИТОГО", "3", "4"), row("b", "5", "6")});
  browse("q39");
  clearBooks();
  print("dolg11.frx");
  auto q10 = DbfTable::open(ws(QStringLiteral("q10.dbf")));
  ASSERT_EQ(q10->recordCount(), 4u);
  EXPECT_EQ(q10->read(4).get(0).text().trimmed(), "ВСЕГО");
  EXPECT_EQ(q10->read(4).get(1).number(), Decimal::fromInt(3));
  EXPECT_EQ(q10->read(4).get(2).number(), Decimal::fromInt(4));
  EXPECT_TRUE(ui.texts().isEmpty()) << ui.texts().join(QLatin1Char('|')).toStdString();
}

// The inventory 0504083 with lines of both kinds: kind 1 in the first section's table, kind 2 in
// the second's, each under its own caption and headings, read back from the saved workbook.
TEST_F(PrintTest, InventoryFillsBothSectionsFromLinesOfEachKind) {
  const std::vector<DbfField> q38{DbfField::C("nrs", 20),   DbfField::C("nomb", 3),    DbfField::D("ddog"),
                                  DbfField::C("ndog", 14),  DbfField::C("ndnk", 27),   DbfField::N("sum1", 16, 2),
                                  DbfField::N("sum2", 16, 2), DbfField::N("sum3", 16, 2), DbfField::N("sum4", 16, 2),
                                  DbfField::N("npp", 3),    DbfField::C("k_name", 60), DbfField::N("sum5", 16, 2),
                                  DbfField::C("vo", 1)};
  auto line = [](int npp, const char* name, const char* sum1, const char* vo) {
    return std::vector<Value>{txt("40101"), txt("001"), Value(QDate(2024, 2, npp)), txt("Д-1"), txt("1234 105000000"),
                              dec(sum1), dec("0"), dec("0"), dec("0"), Value(Decimal::fromInt(npp)), txt(name), dec(sum1), txt(vo)};
  };
  work("q38", q38,
       {line(1, "Первый заемщик", "100.00", "1"), line(2, "Второй заемщик", "250.50", "2"),
        line(3, "Третий заемщик", "7.25", "1"), line(4, "Четвертый заемщик", "40.00", "2")});
  print("f0504083.xlt");
  ASSERT_TRUE(ui.texts().isEmpty()) << ui.texts().join(QLatin1Char('|')).toStdString();
  const xlsx::Workbook b = book(onlyBook());
  const xlsx::Sheet& sh = b.sheet(1);
  const auto [r1, c1] = cellOf(sh, QStringLiteral("Раздел 1"));
  const auto [r2, c2] = cellOf(sh, QStringLiteral("Раздел 2"));
  ASSERT_GT(r1, 0);
  ASSERT_GT(r2, r1);
  // Under each caption: its headings, the column numbers, then its lines in the form's order.
  const int nameCol = cellOf(sh, QStringLiteral("Наименование заемщика")).second;
  ASSERT_EQ(nameCol, 2);
  auto namesBetween = [&](int from, int to) {
    QStringList names;
    for (int r = from; r < to; ++r)
      if (sh.value(r, 1).isNumber() && sh.text(r, 2).contains(QStringLiteral("заемщик"))) names << sh.text(r, 2).trimmed();
    return names;
  };
  EXPECT_EQ(namesBetween(r1, r2), QStringList({QStringLiteral("Первый заемщик"), QStringLiteral("Третий заемщик")}));
  EXPECT_EQ(namesBetween(r2, r2 + 20), QStringList({QStringLiteral("Второй заемщик"), QStringLiteral("Четвертый заемщик")}));
  const auto [sumRow, sumCol] = cellOf(sh, QStringLiteral("250.5"));
  EXPECT_GT(sumRow, r2);
  EXPECT_EQ(sh.text(sumRow, 2).trimmed(), QStringLiteral("Второй заемщик"));
  EXPECT_EQ(sh.value(sumRow, 3).date(), QDate(2024, 2, 2));
  EXPECT_EQ(cellOf(sh, QStringLiteral("Наименование заемщика")).first, r1 + 1);
  // No tag is left in the workbook.
  sh.forEachCell([&](int, int, const xlsx::Cell& c) { EXPECT_FALSE(c.value.display().contains(QLatin1Char('<'))); });
}

// ---------------------------------------------------------------- settings files

TEST_F(PrintTest, Form0504833ReadsTheSettingsAndTheReportingProductsOrganisations) {
  work("q19", {DbfField::C("a", 5)}, {{txt("x")}});
  browse("q19");
  slotTemplate(QStringLiteral("f0504833"));
  QDir(tmp.path()).mkpath(QStringLiteral("TARN"));
  table(tmp.file(QStringLiteral("TARN/org.dbf")), {DbfField::C("inn", 12), DbfField::C("inn_kontr", 12)},
        {{txt("111"), txt("999")}, {txt("7701"), txt("5501")}, {txt("7701"), txt("5502")}});
  set("grinn", txt("7701 "));
  VarStore scratch;
  scratch.set(QStringLiteral("lllllob4"), txt("C:\\tarn\\rexbase.dbc"));
  scratch.set(QStringLiteral("vvvokpo"), txt("bad"));  // only lllll values are taken from it
  saveMem(QStringLiteral("C:\\WS\\formot5.mem"), QStringLiteral("*"), scratch);
  VarStore st;
  st.set(QStringLiteral("vvvkpp"), txt("770101001"));
  st.set(QStringLiteral("vvvokpo"), txt(""));
  saveMem(QStringLiteral("C:\\F2024\\stust.mem"), QStringLiteral("vvv*"), st);
  set("vvvkpp", txt("in memory"));
  print("f0504833.xlt");
  ASSERT_GE(ui.texts().size(), 1);
  EXPECT_EQ(ui.texts().front(), "В Стандартных установках не заполнен ОКПО");
  const xlsx::Workbook b = book(onlyBook());
  EXPECT_EQ(slot(b, 13), "");
  EXPECT_EQ(slot(b, 17), "5501");
  EXPECT_EQ(slot(b, 20), "770101001");
  EXPECT_EQ(stateText(QStringLiteral("vvvokpo")), "");

  // No match, no file, no setting: an empty INN. Without stust.mem the KPP is empty.
  for (const char* inn : {"123", ""}) {
    set("grinn", txt(inn));
    if (!*inn) QFile::remove(tmp.file(QStringLiteral("TARN/org.dbf")));
    QFile::remove(tmp.file(QStringLiteral("F2024/stust.mem")));
    set("vvvkpp", txt("in memory"));
    clearBooks();
    ui.clear();
    print("f0504833.xlt");
    const xlsx::Workbook c = book(onlyBook());
    EXPECT_EQ(slot(c, 17), "") << inn;
    EXPECT_EQ(slot(c, 20), "") << inn;
  }
}

TEST_F(PrintTest, Notice0504805TakesTheRecipientFromTheOrganisations) {
  work("q47", {DbfField::C("a", 5)}, {{txt("x")}});
  browse("q47");
  slotTemplate(QStringLiteral("f0504805"));
  table(tmp.file(QStringLiteral("F2024/bsporg1.dbf")), {DbfField::C("korg", 6), DbfField::C("rk", 3), DbfField::C("okato", 11)},
        {{txt("A1"), txt("901"), txt("11111")}, {txt("B2"), txt("902"), txt("22222")}});
  set("unamwe", txt(" B2 "));
  print("f0504805.xlt");
  xlsx::Workbook b = book(onlyBook());
  EXPECT_EQ(slot(b, 19), "902");
  EXPECT_EQ(slot(b, 18), "22222");
  EXPECT_TRUE(ui.texts().isEmpty());
  set("unamwe", txt("C3"));
  clearBooks();
  print("f0504805.xlt");
  b = book(onlyBook());
  EXPECT_EQ(slot(b, 19), "");
  EXPECT_EQ(slot(b, 18), "");
}

// ---------------------------------------------------------------- the transfers report

// The transfers report over q37 in its fields' order from column B: the names of the totals in B
// (merged over B to E), the codes of the funds in F and the names of the transfers in H merged
// over each run of a fund's rows, below the headings and the row of column numbers.
TEST_F(PrintTest, TransfersReportMergesItsRuns) {
  std::vector<DbfField> f;
  for (const char* n : {"col1", "col2", "col3", "col4", "kod_dop", "kod_c", "im", "kodr", "kod", "dkd"})
    f.push_back(DbfField::C(QString::fromLatin1(n), 40));
  for (const char* n : {"sum1", "sum2", "sum3", "proc_"}) f.push_back(DbfField::N(QString::fromLatin1(n), 20, 2));
  f.push_back(DbfField::N("formatline", 1));
  auto r = [](const char* col1, const char* fund, const char* im, const char* sum1, int line) {
    return std::vector<Value>{txt(col1), txt(" "), txt(" "), txt(" "), txt(fund), txt("001"), txt(im), txt("90101"),
                              txt("90102"), txt("Д1"), dec(sum1), dec("0"), dec(sum1), dec("0"), Value(Decimal::fromInt(line))};
  };
  work("q37", f, {r("", "5.01", "Субвенция", "10", 0), r("", "5.01", "Субвенция", "20", 0), r("ИТОГО по 501", "", "", "30", 1),
                  r("", "ВСЕГО", "", "30", 0)});
  browse("q37");
  print("f_mbt.xlt");
  const QString path = ws(onlyBook());
  const xlsx::Workbook b = book(onlyBook());
  const xlsx::Sheet& sh = b.sheet(1);
  int numbers = 0;
  for (int row = 1; row < 40 && !numbers; ++row)
    if (sh.value(row, 2).display() == "1" && sh.value(row, 3).display() == "2") numbers = row;
  ASSERT_GT(numbers, 8);
  const int data = numbers + 1;
  EXPECT_EQ(sh.text(numbers - 1, 6), "Код целевых средств");
  EXPECT_EQ(sh.text(numbers - 1, 8), "Наименование МБТ");
  EXPECT_EQ(sh.text(numbers - 1, 12), "Сумма поступлений");
  EXPECT_EQ(sh.text(data, 6), "501");  // the full stops gone before the export
  EXPECT_EQ(sh.text(data + 1, 8), "Субвенция");
  EXPECT_EQ(sh.text(data + 2, 2), "ИТОГО по 501");
  EXPECT_EQ(sh.text(data + 3, 6), "ВСЕГО");
  EXPECT_EQ(sh.value(data + 2, 12).number(), *Decimal::parse(std::string_view("30")));
  EXPECT_TRUE(sh.style(data + 2, 12).font.bold);  // the totals' format line
  EXPECT_FALSE(sh.style(data, 12).font.bold);
  const test::ProcessResult res = test::runPython(QStringLiteral(R"(
import sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]
print(sorted(str(m) for m in ws.merged_cells.ranges if m.min_row > int(sys.argv[2])))
)"), {path, QString::number(numbers)});
  ASSERT_EQ(res.exitCode, 0) << res.err.toStdString();
  const QString d = QString::number(data), d1 = QString::number(data + 1), d2 = QString::number(data + 2);
  EXPECT_EQ(res.out.trimmed(), QStringLiteral("['B%1:E%1', 'F%2:F%3', 'H%2:H%3']").arg(d2, d, d1));
}

// The general ledger from each of its owners' tables, and the statements of journal 11: the
// form's headings over the fields, read back by LibreOffice.
TEST_F(PrintTest, LedgerAndTransferJournalsReadBackUnderTheirHeadings) {
  struct Case {
    const char* rbasa;
    const char* table;
    std::vector<const char*> fields;  // the table's own, in its order ('#' marks an amount)
    const char* heading;              // the heading over the text field `shown`
    const char* shown;
    const char* amountHeading;        // the heading over the amount field `amount`
    const char* amount;
    const char* browse = "";          // the journal's browse (`mgrbrw`)
    int amountOffset = 0;             // the amount's column right of its heading's first
  };
  const Case cases[] = {
      {"glknd2", "q07", {"npp#", "vo", "ndnk", "ost0#", "debg#", "kreg#", "ost1#", "debm#", "krem#", "debd#", "kred#", "ost2#",
                         "nz", "ost0d#", "ost0k#", "ost1d#", "ost1k#", "ost2d#", "ost2k#", "pr2#"},
       "Номер счета", "ndnk", "Обороты за месяц", "debm"},
      {"glknd2", "q48", {"npp#", "vo", "ndnk", "ost0d#", "ost0k#", "ost1d#", "ost1k#", "debm#", "krem#", "debg#", "kreg#",
                         "ost2d#", "ost2k#", "nz"},
       "Номер счета", "ndnk", "Обороты за месяц", "debm"},
      {"f_mbt11_.xlt", "q48", {"ngod", "chet", "rasdd", "dkd", "kim", "ost0#", "plan#", "korp#", "ost1#"}, "Код доходов", "rasdd",
       "Начислено", "plan"},
      {"f_mbt10_.xlt", "q04", {"rasdd", "dkd", "kim", "rasdd1", "dkd1", "kim1", "sumst#", "dv", "nd", "nk", "nd1", "nk1", "sum1#"},
       "Дебет", "rasdd", "Сумма", "sumst"},
      // The card of journal 7 in the field order of its spending kind.
      {"f_mbt1.xlt", "q29", {"kodr", "dkd", "kod_c", "sumst#", "dv", "nrs", "nomb", "nd", "nk", "chet", "nbank", "nd0", "dd0",
                             "sum00#", "kod", "korg"},
       "Наименование", "korg", "Сумма", "sumst"},
      // One form, two journals' tables: each through the layout of its own browse.
      {"f_mbt10.xlt", "q48", {"kosgu", "rasdd", "dkd", "kim", "ost0#", "plan#", "cpol#", "fact#", "nedop#", "korp#", "ost1#",
                              "zakr#", "chet"},
       "Тип средств", "kim", "Закрытие расчетов", "zakr", "veddkd9"},
      {"f_mbt10.xlt", "q12", {"kosgu", "rasdd", "dkd", "korg", "ndog", "ost0#", "plan#", "plan1#", "plan2#", "cpol#", "fact#",
                              "nedop#", "korp#", "ost1#"},
       "Организация", "korg", "Получено", "cpol", "zharpl"},
      {"f_mbt11.xlt", "q17", {"rasdd", "dkd", "kim", "rasdd1", "dkd1", "kim1", "sumst#", "dv", "nd", "nk", "nd1", "nk1", "sum1#"},
       "Кредит", "rasdd1", "Вторая проводка", "sum1", "veddkd10", 2},
      {"f_mbt11.xlt", "q17", {"rasdd", "dkd", "korg", "ndog", "ddog", "sumst#", "dv", "nd", "nk"}, "Организация", "korg",
       "Сумма", "sumst", "veddkd40"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.rbasa) + " " + k.table);
    std::vector<DbfField> fields;
    std::vector<Value> a, b;
    for (const char* n : k.fields) {
      QString name = QString::fromLatin1(n);
      const bool amount = name.endsWith(u'#');
      if (amount) name.chop(1);
      fields.push_back(amount ? DbfField::N(name, 18, 2) : name == QLatin1String("dv") ? DbfField::D(name) : DbfField::C(name, 40));
      const bool shown = name == QLatin1String(k.shown), sum = name == QLatin1String(k.amount);
      a.push_back(amount ? dec(sum ? "1250.50" : "1") : name == QLatin1String("dv") ? Value(QDate(2024, 3, 1)) : txt(shown ? "ПЕРВАЯ" : "x"));
      b.push_back(amount ? dec(sum ? "75" : "2") : name == QLatin1String("dv") ? Value(QDate(2024, 3, 2)) : txt(shown ? "ВТОРАЯ" : "y"));
    }
    work(k.table, fields, {a, b});
    browse(k.table);
    shell::basa = QString::fromLatin1(k.table) + QStringLiteral(".dbf");
    shell::mgrbrw = QString::fromLatin1(k.browse);
    clearBooks();
    ui.clear();
    print(k.rbasa);
    EXPECT_TRUE(ui.texts().isEmpty()) << ui.texts().join(QLatin1Char('|')).toStdString();
    const QString file = ws(onlyBook());
    const xlsx::Workbook w = book(QFileInfo(file).fileName());
    const xlsx::Sheet& sh = w.sheet(1);
    // The column of each heading and of each value, by our reader.
    auto at = [&](const QString& text) { return cellOf(sh, text); };
    const auto [hr, hc] = at(QString::fromUtf8(k.heading));
    auto [ar, ac] = at(QString::fromUtf8(k.amountHeading));
    ac += k.amountOffset;
    const auto [r1, c1] = at(QStringLiteral("ПЕРВАЯ"));
    const auto [r2, c2] = at(QStringLiteral("ВТОРАЯ"));
    ASSERT_GT(hr, 0);
    ASSERT_GT(ar, 0);
    ASSERT_GT(r1, hr);
    EXPECT_EQ(c1, hc);
    EXPECT_EQ(c2, hc);
    EXPECT_EQ(r2, r1 + 1);
    EXPECT_EQ(sh.value(r1, ac).number(), *Decimal::parse(std::string_view("1250.50")));
    EXPECT_EQ(sh.value(r2, ac).number(), *Decimal::parse(std::string_view("75")));
    EXPECT_EQ(sh.value(r1 - 1, 1).display(), "1");  // the row of column numbers above the rows
    // LibreOffice reads the same rows.
    const QStringList lines = libreOfficeLines(file);
    ASSERT_GT(lines.size(), r2);
    auto cells = [](const QString& line) {  // one CSV line, quoted cells kept whole
      QStringList out{QString()};
      bool quoted = false;
      for (QChar ch : line) {
        if (ch == u'"') quoted = !quoted;
        else if (ch == u',' && !quoted) out << QString();
        else out.last() += ch;
      }
      return out;
    };
    EXPECT_EQ(cells(lines[r1 - 1]).value(c1 - 1), "ПЕРВАЯ") << lines[r1 - 1].toStdString();
    EXPECT_EQ(cells(lines[r2 - 1]).value(ac - 1), "75.00") << lines[r2 - 1].toStdString();
    EXPECT_EQ(cells(lines[hr - 1]).value(hc - 1), QString::fromUtf8(k.heading)) << lines[hr - 1].toStdString();
  }

  // A template of the database's own under the form's name is taken before a browse's layout.
  std::vector<std::string> seen;
  setExportObserver([&](const QString& name, const QString& folder) { seen.push_back((name + u'@' + folder).toStdString()); });
  QFile::copy(tmp.file(QStringLiteral("PROG/OT_EXL/f_mbt10.xlsx")), tmp.file(QStringLiteral("F2024/NVERS/f_mbt10.xlsx")));
  shell::mgrbrw = QStringLiteral("zharpl");
  print("f_mbt10.xlt");
  QFile::remove(tmp.file(QStringLiteral("F2024/NVERS/f_mbt10.xlsx")));
  print("f_mbt10.xlt");
  setExportObserver({});
  EXPECT_EQ(seen, (std::vector<std::string>{"f_mbt10.xlt@C:\\F2024\\NVERS\\", "f_mbt10-zharpl.xlt@C:\\PROG\\OT_EXL\\"}));
}

// The forms' own templates of journal 10 and its card, for a browse without a layout of its own,
// head the columns as the journal does; printed through the button, a row lands under them.
TEST_F(PrintTest, FallbackTransferJournalsHeadTheirColumns) {
  struct Case {
    const char* rbasa;
    const char* heading;
    const char* field;
  };
  for (const Case& k : {Case{"f_mbt10.xlt", "Закрытие расчетов", "zakr"}, Case{"f_mbt11.xlt", "Вторая проводка", "sum1"}}) {
    std::vector<DbfField> fields;
    std::vector<Value> row;
    for (const QString& n : templateFields(QString::fromLatin1(k.rbasa))) {
      const bool amount = n == QLatin1String(k.field);
      fields.push_back(amount ? DbfField::N(n, 16, 2) : DbfField::C(n, 20));
      row.push_back(amount ? dec("7") : txt("x"));
    }
    work("q25", fields, {row});
    browse("q25");
    shell::mgrbrw = QString();
    clearBooks();
    print(k.rbasa);
    EXPECT_TRUE(ui.texts().isEmpty()) << ui.texts().join(QLatin1Char('|')).toStdString();
    const xlsx::Workbook b = book(onlyBook());
    const xlsx::Sheet& sh = b.sheet(1);
    const auto [hr, hc] = cellOf(sh, QString::fromUtf8(k.heading));
    ASSERT_GT(hr, 0) << k.rbasa;
    // The amount below its heading (the last of the columns a heading over several spans).
    int r = 0, c = 0;
    sh.forEachCell([&](int row, int col, const xlsx::Cell& cell) {
      if (row > hr && cell.value.isNumber() && cell.value.number() == Decimal::fromInt(7)) r = row, c = col;
    });
    ASSERT_GT(r, hr) << k.rbasa;
    EXPECT_TRUE(c == hc || (c == hc + 2 && sh.text(hr + 1, c) == QStringLiteral("сумма"))) << k.rbasa << " " << c;
    EXPECT_EQ(sh.style(r, c).numberFormat, QStringLiteral("#,##0.00;-#,##0.00;")) << k.rbasa;
  }
}

// ---------------------------------------------------------------- every template

TEST_F(PrintTest, EveryTemplateFillsOverItsRows) {
  const std::vector<DbfField> f{DbfField::C("vo", 1), DbfField::C("k_name", 10), DbfField::C("nrs", 20),
                                DbfField::C("org", 10), DbfField::C("ndog", 5), DbfField::D("ddog"),
                                DbfField::C("lich", 10), DbfField::C("rasdr", 4), DbfField::C("ii1", 10),
                                DbfField::N("zadol", 10, 2), DbfField::N("zadol0", 10, 2), DbfField::C("kod_dop", 10),
                                DbfField::N("sumst", 10, 2)};
  const std::vector<std::vector<Value>> rows{
      {txt("1"), txt("a"), txt("40101810000000012345"), txt("Org"), txt("1"), Value(QDate(2024, 1, 1)), txt("L1"),
       txt("0102"), txt("ИТОГО"), dec("1"), dec("2"), txt("1.2"), dec("3")},
      {txt("2"), txt("b"), txt("40101810000000012346"), txt("Org"), txt("2"), Value(QDate(2024, 1, 2)), txt("L2"),
       txt(""), txt("b"), dec("4"), dec("5"), txt("3.4"), dec("6")}};
  for (const char* t : {"q17", "q38", "q39", "q40", "q01"}) work(t, f, rows);
  const QStringList names = statutoryForms();
  EXPECT_EQ(names.size(), 35);
  for (const QString& name : names) {
    // A form laid out over its own fields gets a browse table that has them.
    std::vector<DbfField> own;
    for (const QString& n : templateFields(name)) own.push_back(DbfField::C(n, 20));
    if (!own.empty() && printPath(name) == PrintPath::Register) {
      // The register's table by its own fields, one row of each section (the register 0511009
      // splits q40 by section; own revenues hand q01 over as it stands).
      std::vector<Value> first(own.size(), txt("Org")), second = first;
      first[0] = txt("1");
      second[0] = txt("2");
      const bool sections = own.front().name.compare(QLatin1String("vo"), Qt::CaseInsensitive) == 0;
      work(sections ? "q40" : "q01", own, {first, second});
      work("q25", f, rows);
    } else if (!own.empty() && printPath(name) == PrintPath::PerAccount && name != QLatin1String("f0504062.xlt")) {
      // The cards: q17 with the form's own fields beside the keys of the workbooks.
      std::vector<DbfField> q17{f[1], f[2], f[3], f[4], f[5]};
      for (const DbfField& o : own)
        if (std::none_of(q17.begin(), q17.end(), [&](const DbfField& k) { return k.name.compare(o.name, Qt::CaseInsensitive) == 0; }))
          q17.push_back(o);
      std::vector<std::vector<Value>> cards;
      for (const auto& r : rows) {
        std::vector<Value> v{r[1], r[2], r[3], r[4], r[5]};
        v.resize(q17.size(), txt("Org"));
        cards.push_back(std::move(v));
      }
      work("q17", q17, cards);
      work("q25", f, rows);
    } else if (!own.empty() && printPath(name) == PrintPath::Inventory) {
      // The inventory's q38: its kind, then the form's own fields.
      std::vector<DbfField> q38{f[0]};
      q38.insert(q38.end(), own.begin(), own.end());
      std::vector<Value> line(q38.size(), txt("Org"));
      line[0] = txt("1");
      work("q38", q38, {line, line});
      work("q25", f, rows);
    } else if (own.empty() || printPath(name) != PrintPath::Journal) {
      work("q25", f, rows);
    } else {
      std::vector<Value> row(own.size(), txt("x"));
      work("q25", own, {row, row});
    }
    browse("q25");
    clearBooks();
    ui.clear();
    shell::rbasa = name;
    bcprintbutton();
    EXPECT_TRUE(ui.texts().isEmpty()) << name.toStdString() << ": " << ui.texts().join(QLatin1Char('|')).toStdString();
    const int expected = printPath(name) == PrintPath::PerAccount ? 2 : 1;
    EXPECT_EQ(books().size(), expected) << name.toStdString();
    for (const QString& b : books()) {
      const xlsx::Workbook w = book(b);
      bool rows = false;
      w.sheet(1).forEachCell([&](int, int, const xlsx::Cell& c) {
        const QString t = c.value.display();
        EXPECT_FALSE(t.contains(QStringLiteral("<TEXT"))) << name.toStdString();
        EXPECT_FALSE(t.contains(QStringLiteral("<Table"))) << name.toStdString();
        rows = rows || t == QLatin1String("Org") || t == QLatin1String("x");
      });
      // The form's title in A1, the rows of the table handed over below it.
      EXPECT_FALSE(w.sheet(1).text(1, 1).isEmpty()) << name.toStdString();
      EXPECT_FALSE(w.sheet(1).text(1, 1).contains(QLatin1Char(':'))) << name.toStdString();  // not a slot
      EXPECT_TRUE(rows) << name.toStdString();
      EXPECT_TRUE(w.sheet(1).pageSetup().fitToPages) << name.toStdString();
      // The headings repeat on every page; a form of several pages across repeats its title too.
      const xlsx::PageSetup& page = w.sheet(1).pageSetup();
      EXPECT_TRUE(page.titleRowFirst > 1 || (page.titleRowFirst == 1 && page.titleColLast > 0)) << name.toStdString();
    }
    // Each template carries the slots its form fills.
    EXPECT_FALSE(templateSlots(name).isEmpty()) << name.toStdString();
  }
}

// ---------------------------------------------------------------- headers and code boxes

// Each statutory form with a form code, printed through the button from its browse's table: the
// code box beside the title holds the form's code and the codes the public form carries (the
// date, ОКПО, the chapter, ОКТМО to be written in, the taxpayer's numbers where the form has
// them), read back from the workbook; the heading prints no slot the public form has no place
// for, and no label twice.
TEST_F(PrintTest, CodeBoxesAndHeadingsOfTheStatutoryForms) {
  set("vvvrkr", txt("901"));
  set("grinn", txt("0212345678"));
  set("rdv", Value(QDate(2024, 3, 4)));
  set("zagp0", txt("4 марта 2024 г."));
  set("zagp", txt("за 4 марта 2024 г."));
  set("grgod", txt("2024"));
  set("m2", txt("03"));
  // The signatures' settings, each post and name telling its own.
  for (const char* kind : {"P", "O", "b", "I"})
    for (int i = 1; i <= 3; ++i) {
      VarStore::global().set(QStringLiteral("podp%1%2").arg(QLatin1String(kind)).arg(i), Value(QStringLiteral("Должность %1%2").arg(QLatin1String(kind)).arg(i)));
      VarStore::global().set(QStringLiteral("fio%1%2").arg(QLatin1String(kind)).arg(i), Value(QStringLiteral("Фамилия %1%2").arg(QLatin1String(kind)).arg(i)));
    }
  struct Form {
    const char* rbasa;
    std::vector<std::pair<const char*, const char*>> box;  // caption, value ("" left blank)
  };
  const Form forms[] = {
      {"zhurnal8.frx", {{"Форма по ОКУД", "0504071"}, {"Дата", "05.03.2024"}, {"по ОКПО", ""}, {"Глава по БК", ""},
                        {"по ОКТМО", ""}, {"ИНН", "0212345678"}}},
      {"f0504833.xlt", {{"Форма по ОКУД", "0504833"}, {"Дата", "04.03.2024"}, {"по ОКПО", "12345678"}, {"Глава по БК", ""},
                        {"по ОКТМО", ""}, {"ИНН", "0212345678"}, {"КПП", ""}}},  // no stust.mem: no KPP
      {"f0504805.xlt", {{"Форма по ОКУД", "0504805"}, {"Дата", "05.03.2024"}, {"по ОКПО", "12345678"},
                        {"Глава по БК", "901"}, {"по ОКТМО", ""}, {"ИНН", "0212345678"}}},
      {"f0511015.xlt", {{"Форма по ОКУД", "0511015"}, {"Дата", "05.03.2024"}, {"по ОКПО", ""}, {"Глава по БК", ""},
                        {"по ОКТМО", ""}, {"ИНН", "0212345678"}}},
      {"f0504036.xlt", {{"Форма по ОКУД", "0504036"}, {"Дата", "05.03.2024"}, {"по ОКПО", "12345678"}, {"Глава по БК", ""},
                        {"по ОКТМО", ""}, {"ИНН", "0212345678"}}},
  };
  for (const Form& form : forms) {
    const QString name = QString::fromLatin1(form.rbasa);
    std::vector<DbfField> own;
    for (const QString& n : templateFields(name)) own.push_back(DbfField::C(n, 20));
    work("q25", own, {std::vector<Value>(own.size(), txt("x"))});
    browse("q25");
    clearBooks();
    ui.clear();
    print(form.rbasa);
    const xlsx::Workbook b = book(onlyBook());
    const xlsx::Sheet& sh = b.sheet(1);
    const auto [top, col] = cellOf(sh, QStringLiteral("Коды"));
    ASSERT_EQ(top, 1) << form.rbasa;
    std::vector<std::pair<QString, QString>> box;
    for (int r = 2; !sh.text(r, col - 1).trimmed().isEmpty(); ++r) {
      const Value v = sh.value(r, col);
      box.push_back({sh.text(r, col - 1).trimmed(),
                     v.isDate() ? v.date().toString(QStringLiteral("dd.MM.yyyy")) : v.isNull() ? QString() : v.display().trimmed()});
    }
    std::vector<std::pair<QString, QString>> expected;
    for (const auto& [c, v] : form.box) expected.push_back({QString::fromUtf8(c), QString::fromUtf8(v)});
    EXPECT_EQ(box, expected) << form.rbasa;
    // The heading: no slot for the rules' own use, no label twice.
    QStringList labels;
    sh.forEachCell([&](int r, int c, const xlsx::Cell& cell) {
      const QString t = cell.value.display();
      EXPECT_FALSE(t.contains(QStringLiteral("следующий за отчетным"))) << form.rbasa;
      if (r > 1 && c < col - 1 && t.endsWith(QLatin1Char(':'))) labels << t;
    });
    EXPECT_EQ(labels.removeDuplicates(), 0) << form.rbasa << ": " << labels.join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(labels.contains(QStringLiteral("Год:"))) << form.rbasa;
    EXPECT_FALSE(labels.contains(QStringLiteral("Дата:"))) << form.rbasa;
    // The signatures: the post, the line with "(подпись)" under it, the name with
    // "(расшифровка подписи)" under it; the date line below the last.
    std::vector<int> lines;
    sh.forEachCell([&](int r, int c, const xlsx::Cell& cell) {
      if (c == 3 && cell.value.display() == QStringLiteral("_______________")) lines.push_back(r);
    });
    ASSERT_FALSE(lines.empty()) << form.rbasa;
    int named = 0;
    for (int r : lines) {
      // A post the form's rules give no name for (0504833's first two) stands over a bare line.
      EXPECT_TRUE(sh.text(r, 1).isEmpty() || sh.text(r, 1).startsWith(QStringLiteral("Должность "))) << form.rbasa << " " << r;
      EXPECT_TRUE(sh.text(r, 4).isEmpty() || sh.text(r, 4).startsWith(QStringLiteral("Фамилия "))) << form.rbasa;
      if (!sh.text(r, 4).isEmpty()) ++named;
      EXPECT_EQ(sh.text(r + 1, 3), QStringLiteral("(подпись)")) << form.rbasa;
      EXPECT_EQ(sh.text(r + 1, 4), QStringLiteral("(расшифровка подписи)")) << form.rbasa;
    }
    EXPECT_GE(named, 2) << form.rbasa;
    EXPECT_TRUE(sh.text(lines.back() + 3, 1).startsWith(QStringLiteral("«____»"))) << form.rbasa;
  }
  // The statement of unidentified receipts names the payer's ОКТМО as its browse does; the
  // statement by 36-НПА carries its own title.
  EXPECT_TRUE(templateSlots(QStringLiteral("f0511015.xlt")).contains(13));
  EXPECT_FALSE(templateSlots(QStringLiteral("f0511015.xlt")).contains(8));
  const xlsx::Workbook f15 = xlsx::readXlsx(tmp.file(QStringLiteral("PROG/OT_EXL/f0511015.xlsx")));
  EXPECT_GT(cellOf(f15.sheet(1), QStringLiteral("ОКТМО")).first, 0);
  EXPECT_EQ(cellOf(f15.sheet(1), QStringLiteral("ОКАТО")).first, 0);
  const xlsx::Workbook npa = xlsx::readXlsx(tmp.file(QStringLiteral("PROG/OT_EXL/f36npa.xlsx")));
  EXPECT_TRUE(npa.sheet(1).text(1, 1).startsWith(QStringLiteral("СВЕДЕНИЯ О ЗАДОЛЖЕННОСТИ МУНИЦИПАЛЬНОГО ОБРАЗОВАНИЯ")));
  EXPECT_GT(npa.sheet(1).rowHeight(1), npa.sheet(1).defaultRowHeight());  // wrapped over its lines
}

// ---------------------------------------------------------------- the turnover statement read back

// Form 0504036 filled from its browse's table: the public form's title, code box and headings in
// their cells (months over turnovers and balances over debit and credit), the column numbers,
// the rows of q33 under them in the form's column order with the browse's totals; landscape,
// fitted to the width, the headings repeated on every page. LibreOffice reads the same cells.
TEST_F(PrintTest, Form0504036ReadsBackAsThePublicForm) {
  std::vector<DbfField> fields{DbfField::N("npp", 4), DbfField::C("adm", 4), DbfField::C("kod", 18), DbfField::C("chet", 11),
                               DbfField::N("dost0", 20, 2), DbfField::N("kost0", 20, 2)};
  for (int m = 1; m <= 12; ++m)
    for (const char* stem : {"dsum", "ksum", "dost", "kost"}) fields.push_back(DbfField::N(QString::fromLatin1(stem) + QString::number(m), 20, 2));
  fields.push_back(DbfField::C("im", 254));
  auto line = [&](int npp, const char* adm, const char* kod, const char* chet, const char* dsum3, const char* im) {
    std::vector<Value> r{Value(Decimal::fromInt(npp)), txt(adm), txt(kod), txt(chet), dec("100.50"), dec("0")};
    for (int m = 1; m <= 12; ++m)
      for (int k = 0; k < 4; ++k) r.push_back(m == 3 && k == 0 ? dec(dsum3) : dec("0"));
    r.push_back(txt(im));
    return r;
  };
  work("q33", fields,
       {line(1, "901", "90101020100000000", "120211000", "1234567.89", "Администрация района"),
        line(2, "902", "90201020100000000", "120211000", "10.01", "Финансовое управление"),
        line(3, "999", "ИТОГО", "120211000", "1234577.90", "")});
  shell::basa = QStringLiteral("q33.dbf");
  set("m2", txt("03"));
  set("m3", txt("апреля"));
  set("grgod", txt("2024"));
  set("zagp", txt(" за март 2024 г."));
  set("grim", txt("Финансовое управление Заречного района"));
  print("f0504036.xlt");
  EXPECT_TRUE(ui.texts().isEmpty()) << ui.texts().join(QLatin1Char('|')).toStdString();
  const QString file = ws(onlyBook());
  const xlsx::Workbook b = book(QFileInfo(file).fileName());
  const xlsx::Sheet& sh = b.sheet(1);
  auto find = [&](const QString& text) { return cellOf(sh, text); };
  auto merged = [&](int r1, int c1, int r2, int c2) {
    for (const xlsx::Range& m : sh.merges())
      if (m == xlsx::Range(r1, c1, r2, c2)) return true;
    return false;
  };
  EXPECT_EQ(sh.text(1, 1), "ОБОРОТНАЯ ВЕДОМОСТЬ");
  EXPECT_EQ(sh.text(2, 1), "на 1 апреля 2024 г.");
  EXPECT_NE(find(QStringLiteral("Форма по ОКУД")).first, 0);
  EXPECT_NE(find(QStringLiteral("0504036")).first, 0);
  // Each slot in its own cell beside its label.
  const auto [grim, grimAt] = find(QStringLiteral("Финансовое управление Заречного района"));
  ASSERT_GT(grim, 0);
  EXPECT_EQ(sh.text(grim, 1), "Финансовый орган:");
  const auto [period, periodAt] = find(QStringLiteral("за март 2024 г."));
  ASSERT_GT(period, 0);
  EXPECT_EQ(sh.text(period, 1), "Период:");
  EXPECT_EQ(periodAt, grimAt);

  // Headings: three levels, the codes spanning them, then the column numbers; the months of the
  // report, January to March, and none after them.
  const auto [top, one] = find(QStringLiteral("Код строки"));
  ASSERT_GT(top, 0);
  EXPECT_EQ(one, 1);
  EXPECT_TRUE(merged(top, 1, top + 2, 1));
  EXPECT_EQ(sh.text(top, 6), "Остаток на 1 января");
  EXPECT_TRUE(merged(top, 6, top + 1, 7));  // over two heading rows, debit and credit below
  EXPECT_EQ(sh.text(top + 2, 6), "дебет");
  EXPECT_EQ(sh.text(top + 2, 7), "кредит");
  EXPECT_EQ(sh.text(top, 8), "Январь");
  EXPECT_TRUE(merged(top, 8, top, 11));
  EXPECT_EQ(sh.text(top + 1, 8), "Обороты");
  EXPECT_EQ(sh.text(top + 1, 10), "Остаток на 1 февраля");
  EXPECT_EQ(sh.text(top, 16), "Март");
  EXPECT_EQ(sh.text(top + 1, 18), "Остаток на 1 апреля");
  for (int c = 1; c <= 19; ++c) EXPECT_EQ(sh.value(top + 3, c).display(), QString::number(c)) << c;
  EXPECT_TRUE(sh.value(top + 3, 20).isNull());
  EXPECT_EQ(cellOf(sh, QStringLiteral("Апрель")).first, 0);

  // The rows of q33 in the form's columns: line, administrator, its name, code, account, amounts.
  const int data = top + 4;
  EXPECT_EQ(sh.value(data, 1).display(), "1");
  EXPECT_EQ(sh.text(data, 2), "901");
  EXPECT_EQ(sh.text(data, 3), "Администрация района");
  EXPECT_EQ(sh.text(data + 1, 4), "90201020100000000");
  EXPECT_EQ(sh.text(data + 2, 4), "ИТОГО");
  EXPECT_EQ(sh.value(data, 6).number(), *Decimal::parse(std::string_view("100.50")));
  const int march = 7 + 2 * 4 + 1;  // the debit turnover of March
  Decimal sum;
  for (int r = data; r < data + 2; ++r) sum = sum + sh.value(r, march).number();
  EXPECT_EQ(sum, sh.value(data + 2, march).number());
  EXPECT_EQ(sh.value(data + 2, march).number(), *Decimal::parse(std::string_view("1234577.90")));
  EXPECT_EQ(sh.style(data, march).numberFormat, QStringLiteral("#,##0.00;-#,##0.00;"));

  // Three months stand on one page across: the title spans the width, the headings repeat.
  const xlsx::PageSetup& page = sh.pageSetup();
  EXPECT_EQ(page.orientation, xlsx::PageSetup::Orientation::Landscape);
  EXPECT_TRUE(page.fitToPages);
  EXPECT_EQ(page.fitWidth, 1);
  EXPECT_EQ(page.fitHeight, 0);
  EXPECT_EQ(page.titleRowFirst, top);
  EXPECT_EQ(page.titleRowLast, top + 3);
  // The working template made for the period is gone from the workstation folder.
  EXPECT_FALSE(QFileInfo::exists(ws(QStringLiteral("f0504036.xlsx"))));

  // LibreOffice reads the same cells.
  const QStringList lines = libreOfficeLines(file);
  ASSERT_GT(lines.size(), data + 2);
  EXPECT_TRUE(lines[top - 1].startsWith(QStringLiteral("Код строки,Код главы по БК,Наименование главы по БК"))) << lines[top - 1].toStdString();
  EXPECT_TRUE(lines[top + 2].startsWith(QStringLiteral("1,2,3,4,5,6,7,8"))) << lines[top + 2].toStdString();
  EXPECT_TRUE(lines[data - 1].startsWith(QStringLiteral("1,901,Администрация района,90101020100000000,120211000"))) << lines[data - 1].toStdString();
  EXPECT_TRUE(lines[data + 1].contains(QStringLiteral("ИТОГО"))) << lines[data + 1].toStdString();
}

// The periods the statements write into their titles print their dates as the forms print
// dates, "01.10.2026"; a text that is no date keeps its slashes.
TEST_F(PrintTest, PeriodSlotsPrintTheirDatesWithPoints) {
  struct Case {
    const char* text;
    const char* printed;
  } cases[] = {
      {" за период с 01/10/2026 по 31/12/2026", " за период с 01.10.2026 по 31.12.2026"},
      {" за 15/01/2026", " за 15.01.2026"},
      {" за 31/02/2026 и 7/12/2026", " за 31/02/2026 и 7/12/2026"},  // no such day; not a date of two digits
      {"с начала года по ЯНВАРЬ месяц", "с начала года по ЯНВАРЬ месяц"},
  };
  for (const Case& c : cases) {
    set("zagp", txt(c.text));
    set("zagd", txt(c.text));
    EXPECT_EQ(journalSlots(QStringLiteral("f0504036.xlt"), QDate(2026, 12, 31), JournalLookups{}).at(16).text(), QString::fromUtf8(c.printed));
    EXPECT_EQ(registerSlots(QStringLiteral("f0511009.xlt"), QDate(2026, 12, 31)).at(2).text(), QString::fromUtf8(c.printed));
  }
}

// 0504036 over its period: the balance at the start of the period's first month, then the months
// from the first day's to the report date's, their numbers running on; a period of a few months
// stands on one page across, a longer one on pages of about three months, each repeating the
// line's codes. A first day of another year, or none, starts the statement in January.
TEST_F(PrintTest, Form0504036CoversTheMonthsOfItsPeriod) {
  std::vector<DbfField> fields{DbfField::N("npp", 4), DbfField::C("adm", 4), DbfField::C("kod", 18), DbfField::C("chet", 11),
                               DbfField::N("dost0", 20, 2), DbfField::N("kost0", 20, 2)};
  // Every amount field carries its own number: month m's four fields 100m + 1 … 100m + 4.
  std::vector<Value> row{Value(Decimal::fromInt(1)), txt("901"), txt("90101020100000000"), txt("120211000"), dec("1"), dec("2")};
  for (int m = 1; m <= 12; ++m) {
    int k = 0;
    for (const char* stem : {"dsum", "ksum", "dost", "kost"}) {
      fields.push_back(DbfField::N(QString::fromLatin1(stem) + QString::number(m), 20, 2));
      row.push_back(Value(Decimal::fromInt(100 * m + ++k)));
    }
  }
  fields.push_back(DbfField::C("im", 254));
  row.push_back(txt("Администрация района"));
  struct Case {
    QDate ndr, kdr;
    const char* opening;     // the heading over the balance at the start
    int openingDebit;        // the amount under it: dost of the month before the first
    const char* firstMonth;  // the first month's heading
    int months, pagesWide;
  } cases[] = {
      {QDate(2026, 12, 1), QDate(2026, 12, 31), "Остаток на 1 декабря", 1103, "Декабрь", 1, 1},
      {QDate(2026, 10, 15), QDate(2026, 12, 31), "Остаток на 1 октября", 903, "Октябрь", 3, 1},
      {QDate(2026, 1, 1), QDate(2026, 12, 31), "Остаток на 1 января", 1, "Январь", 12, 4},
      {QDate(2025, 12, 1), QDate(2026, 5, 31), "Остаток на 1 января", 1, "Январь", 5, 2},
      {QDate(), QDate(2026, 2, 28), "Остаток на 1 января", 1, "Январь", 2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.firstMonth + std::string(" ") + std::to_string(c.months));
    clearBooks();
    work("q33", fields, {row});
    shell::basa = QStringLiteral("q33.dbf");
    set("ndr", Value(c.ndr));
    set("kdr", Value(c.kdr));
    set("zagp", txt(" за период"));
    print("f0504036.xlt");
    const xlsx::Workbook b = book(QFileInfo(ws(onlyBook())).fileName());
    const xlsx::Sheet& sh = b.sheet(1);
    const auto [top, one] = cellOf(sh, QStringLiteral("Код строки"));
    ASSERT_GT(top, 0);
    EXPECT_EQ(sh.text(top, 6), QString::fromUtf8(c.opening));
    EXPECT_EQ(sh.text(top, 8), QString::fromUtf8(c.firstMonth));
    const int columns = 7 + 4 * c.months;
    EXPECT_EQ(sh.value(top + 3, columns).display(), QString::number(columns));
    EXPECT_TRUE(sh.value(top + 3, columns + 1).isNull());
    const int data = top + 4;
    EXPECT_EQ(sh.value(data, 6).number(), Decimal::fromInt(c.openingDebit));
    EXPECT_EQ(sh.value(data, 7).number(), Decimal::fromInt(c.openingDebit == 1 ? 2 : c.openingDebit + 1));
    // The first month's debit turnover, the last month's balance after it.
    const int first = c.ndr.isValid() && c.ndr.year() == c.kdr.year() ? c.ndr.month() : 1;
    EXPECT_EQ(sh.value(data, 8).number(), Decimal::fromInt(100 * first + 1));
    EXPECT_EQ(sh.value(data, columns - 1).number(), Decimal::fromInt(100 * c.kdr.month() + 3));
    EXPECT_EQ(sh.value(data, columns).number(), Decimal::fromInt(100 * c.kdr.month() + 4));
    const xlsx::PageSetup& page = sh.pageSetup();
    EXPECT_EQ(page.fitWidth, c.pagesWide);
    if (c.pagesWide > 1) {
      EXPECT_EQ(page.titleColLast, 5);
      EXPECT_EQ(page.titleRowFirst, 1);
    } else {
      EXPECT_EQ(page.titleColLast, 0);
    }
  }
}

// A December report is as of 1 January of the next year in 0504036, and of December in the
// journals of operations (journal 2, the statement of unidentified receipts); the
// journal's signatures stand with their posts and names; 0504036's title lies within the
// columns repeated on its side pages, with its rows, and codes of 23 digits have room.
TEST_F(PrintTest, DecemberTitlesAndSignatures) {
  set("m2", txt("12"));
  set("m3", txt("января"));
  set("grgod", txt("2026"));
  set("zagp", txt(" за период с 01.01.2026 по 31.12.2026"));
  set("ndr", Value(QDate(2026, 1, 1)));
  set("kdr", Value(QDate(2026, 12, 31)));
  set("podpP1", txt("Руководитель финансового органа"));
  set("fioP1", txt("Соколова Н.В."));
  set("podpP2", txt("Главный бухгалтер"));
  set("fioP2", txt("Петрова Е.А."));
  std::vector<DbfField> fields;
  std::vector<Value> values;
  for (const QString& f : templateFields(QStringLiteral("f0504036.xlt"))) {
    fields.push_back(DbfField::C(f, 30));
    values.push_back(txt("x"));
  }
  work("q33", fields, {values});
  shell::basa = QStringLiteral("q33.dbf");
  print("f0504036.xlt");
  {
    const xlsx::Workbook b = book(QFileInfo(ws(onlyBook())).fileName());
    const xlsx::Sheet& sh = b.sheet(1);
    EXPECT_EQ(sh.text(2, 1), "на 1 января 2027 г.");
    const xlsx::PageSetup& page = sh.pageSetup();
    EXPECT_EQ(page.titleRowFirst, 1);
    EXPECT_EQ(page.titleColLast, 5);
    for (const xlsx::Range& m : sh.merges())
      if (m.first.row <= 2 && m.first.col == 1) {
        EXPECT_LE(m.last.col, 5);
      }
  }
  clearBooks();
  fields.clear();
  values.clear();
  for (const QString& f : templateFields(QStringLiteral("zhurnal8.frx"))) {
    fields.push_back(DbfField::C(f, 40));
    values.push_back(txt(f == QLatin1String("kod") ? "80101040110100190244226" : f == QLatin1String("kod1") ? "80201050201050000610" : "x"));
  }
  work("q29", fields, {values});
  shell::basa = QStringLiteral("q29.dbf");
  set("nzhur", txt("2"));
  print("zhurnal8.frx");
  const xlsx::Workbook b = book(QFileInfo(ws(onlyBook())).fileName());
  const xlsx::Sheet& sh = b.sheet(1);
  EXPECT_EQ(sh.text(2, 1), "за декабрь 2026 г.");
  QStringList all;
  sh.forEachCell([&](int, int, const xlsx::Cell& c) { all << c.value.display(); });
  for (const char* t : {"Руководитель финансового органа", "Соколова Н.В.", "Главный бухгалтер", "Петрова Е.А."})
    EXPECT_TRUE(all.contains(QString::fromUtf8(t))) << t;
  const auto [row, column] = cellOf(sh, QStringLiteral("80101040110100190244226"));
  ASSERT_GT(row, 0) << all.join('|').toStdString();
  EXPECT_GE(sh.columnWidth(column), 23.0);

  clearBooks();
  fields.clear();
  values.clear();
  for (const QString& f : templateFields(QStringLiteral("f0511015.xlt"))) {
    fields.push_back(DbfField::C(f, 20));
    values.push_back(txt("x"));
  }
  work("q29", fields, {values});
  print("f0511015.xlt");
  EXPECT_EQ(book(QFileInfo(ws(onlyBook())).fileName()).sheet(1).text(2, 1), "за декабрь 2026 г.");
}

// The movement of subventions: a measure over its three parts, and the totals row bold through
// the template's format line, which is gone from the workbook.
// A long name wraps inside its column on whichever row it stands, and that row is as high as
// its lines (the program that opens the workbook keeps the heights); short rows keep theirs.
TEST_F(PrintTest, ALongNameWrapsOnAnyRowAndItsRowIsFitted) {
  std::vector<DbfField> f;
  for (const QString& n : templateFields(QStringLiteral("f_mbt1.xlt")))
    f.push_back(n == QLatin1String("sumst") ? DbfField::N(n, 18, 2) : DbfField::C(n, 200));
  const QString longName = QStringLiteral(
      "Муниципальное бюджетное общеобразовательное учреждение средняя общеобразовательная школа номер один");
  std::vector<std::vector<Value>> rows;
  for (int i = 0; i < 7; ++i) {
    std::vector<Value> r;
    for (const DbfField& x : f)
      r.push_back(x.type == 'N' ? dec("100") : x.name == QLatin1String("korg") ? Value(i == 6 ? longName : QStringLiteral("Школа %1").arg(i)) : txt("x"));
    rows.push_back(r);
  }
  work("q29", f, rows);
  browse("q29");
  shell::basa = QStringLiteral("q29.dbf");
  print("f_mbt1.xlt");
  const xlsx::Workbook b = book(onlyBook());
  const xlsx::Sheet& sh = b.sheet(1);
  int last = 0, first = 0, col = 0;
  sh.forEachCell([&](int r, int c, const xlsx::Cell& cell) {
    if (cell.value.display() == longName) last = r, col = c;
    if (cell.value.display() == QStringLiteral("Школа 0")) first = r;
  });
  ASSERT_EQ(last, first + 6);
  EXPECT_TRUE(sh.style(last, col).alignment.wrap);
  EXPECT_GE(sh.rowHeight(last), 3 * sh.defaultRowHeight());
  for (int r = first; r < last; ++r) EXPECT_LE(sh.rowHeight(r), sh.defaultRowHeight()) << r;
}

TEST_F(PrintTest, SubventionsMovementHeadsItsPartsAndMarksItsTotals) {
  std::vector<DbfField> fields;
  for (const QString& f : templateFields(QStringLiteral("veddkdp1.frx")))
    fields.push_back(f == QLatin1String("rasddk") || f == QLatin1String("grbs") ? DbfField::C(f, 40) : DbfField::N(f, 18, 2));
  ASSERT_EQ(fields.size(), 21u);
  auto line = [&](const char* code, const char* prix0, int format) {
    std::vector<Value> r{txt(code), txt("905")};
    for (size_t i = 2; i + 1 < fields.size(); ++i) r.push_back(i == 5 ? dec(prix0) : dec("0"));
    r.push_back(Value(Decimal::fromInt(format)));
    return r;
  };
  work("q18", fields, {line("00020230024050000150", "10", 0), line("00020235118050000150", "5", 0), line("ИТОГО ", "15", 1)});
  shell::basa = QStringLiteral("q18.dbf");
  print("veddkdp1.frx");
  EXPECT_TRUE(ui.texts().isEmpty()) << ui.texts().join(QLatin1Char('|')).toStdString();
  const xlsx::Workbook b = book(onlyBook());
  const xlsx::Sheet& sh = b.sheet(1);
  int top = 0;
  sh.forEachCell([&](int r, int c, const xlsx::Cell& cell) {
    if (!top && c == 1 && cell.value.display() == QStringLiteral("Код дохода")) top = r;
  });
  ASSERT_GT(top, 0);
  EXPECT_EQ(sh.text(top, 6), "Поступило");
  EXPECT_EQ(sh.text(top + 1, 6), "всего");
  EXPECT_EQ(sh.text(top + 1, 7), "областной бюджет");
  EXPECT_EQ(sh.text(top + 1, 8), "федеральный бюджет");
  const int data = top + 3;  // below the column numbers
  EXPECT_EQ(sh.text(data + 2, 1), "ИТОГО");
  EXPECT_EQ(sh.value(data + 2, 6).number(), Decimal::fromInt(15));
  EXPECT_EQ(sh.value(data, 6).number() + sh.value(data + 1, 6).number(), sh.value(data + 2, 6).number());
  EXPECT_TRUE(sh.style(data + 2, 1).font.bold);
  EXPECT_FALSE(sh.style(data, 1).font.bold);
  sh.forEachCell([&](int, int, const xlsx::Cell& c) { EXPECT_FALSE(c.value.display().contains(QStringLiteral("<FormatLine"))); });
}

// ---------------------------------------------------------------- two workstations, a killed print

// Two workstations printing the same card from the one templates folder each get their
// workbooks in their own folder; a print killed while it writes its work tables leaves each
// table whole.
TEST_F(CardTest, TwoWorkstationsAndAKilledPrint) {
  QDir(tmp.path()).mkpath(QStringLiteral("WS2"));
  std::vector<std::vector<Value>> rows;
  for (int i = 0; i < 40; ++i) rows.push_back(i % 2 ? row("0102", "Школа", "L1", "1") : row("0102", "Гимназия", "L2", "1"));
  card(rows);
  QFile::copy(ws(QStringLiteral("q25.dbf")), tmp.file(QStringLiteral("WS2/q25.dbf")));
  shell::WorkAreas::session().closeAll();
  std::vector<pid_t> children;
  for (const char* folder : {"C:\\WS\\", "C:\\WS2\\"}) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      shell::dfoxus = QString::fromLatin1(folder);
      shell::basa = QStringLiteral("q25.dbf");
      for (int i = 0; i < 3; ++i) print("f0504062.xlt");
      ::_exit(ui.texts().isEmpty() ? 0 : 1);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
  for (const char* folder : {"WS", "WS2"}) {
    const QStringList l = QDir(tmp.file(QString::fromLatin1(folder))).entryList({QStringLiteral("* *.xlsx")}, QDir::Files);
    EXPECT_EQ(l.size(), 6) << folder;
  }

  // Killed while printing over and over: q31 stays a whole table of one key's rows.
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    shell::basa = QStringLiteral("q25.dbf");
    for (;;) print("f0504062.xlt");
  }
  ::usleep(400 * 1000);
  ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
  auto q31 = DbfTable::open(ws(QStringLiteral("q31.dbf")));
  EXPECT_EQ(q31->recordCount(), 1u);
  EXPECT_EQ(q31->read(1).get(5).number(), Decimal::fromInt(20));
}

}  // namespace
}  // namespace orve::output
