// "Импорт dbf": the refusals, a real archive's rows with their totals, numbers and debt, the
// codes at the centre and at a branch, the checks of the sections and the review's loop, the
// storing (read back by python3-dbfread; the own book and other budgets kept; two workstations
// at once, one killed half-way), the securities, the texts of an 866-marked table and the
// earlier variant.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>
#include <QTreeWidget>
#include <unistd.h>

#include "debtbook/formkred.h"
#include "debtbook/formvars.h"
#include "debtbook/frame.h"
#include "debtbook/importdk.h"
#include "debtbook/klassd.h"
#include "debtbook/npa36.h"
#include "debtbook/order119.h"
#include "output/printbtn.h"
#include "output/printer.h"
#include "platform/report/printing.h"
#include "shell/brwtoolbar.h"
#include "debtbook/tests/fixture.h"
#include "platform/engine/container.h"
#include "platform/ui/browse.h"
#include "platform/ui/keys.h"
#include "platform/ui/events.h"
#include "platform/ui/mainwindow.h"
#include "shell/areas.h"
#include "shell/state.h"
#include "shell/commands.h"
#include "debtbook/dkreaders.h"

namespace orve::debtbook::test {
namespace {

// Rows of an exchange table: section, subsection, creditor, krn, amounts (sumdog ostkr prix rasx zadol).
struct Row {
  const char *rasd, *podrasd, *korgp, *krn;
  const char *sumdog = "0", *ostkr = "0", *prix = "0", *rasx = "0", *zadol = "0";
  std::vector<std::pair<const char*, const char*>> texts = {};
};

BookRow bookRow(const Row& r) {
  BookRow b;
  b.fil = QStringLiteral("2"), b.rasd = QString::fromLatin1(r.rasd), b.podrasd = QString::fromLatin1(r.podrasd);
  b.korgp = u8(r.korgp), b.krn = QString::fromLatin1(r.krn);
  b.sumdog = num(r.sumdog), b.ostkr = num(r.ostkr), b.prix = num(r.prix), b.rasx = num(r.rasx), b.zadol = num(r.zadol);
  b.dat = QDate(2016, 5, 31), b.edizm = 1;
  // Every field a check asks for, filled.
  b.ndog = QStringLiteral("1"), b.ddog = QStringLiteral("01.01.16"), b.orgp = u8("Район"), b.valuta = QStringLiteral("RUB");
  b.dv = QStringLiteral("01.02.16"), b.procst = QStringLiteral("12,5%"), b.dgash = QStringLiteral("01.01.17");
  b.gar = u8("Гарант"), b.dvst = QStringLiteral("01.01.16"), b.srokd = QStringLiteral("1 год"), b.srokp = QStringLiteral("10 дней");
  b.sroki = QStringLiteral("5 дней"), b.formo = u8("Вексель"), b.vidbud = u8("Бюджет субъекта");
  if (b.rasd == u"4") b.formo = u8("Бюджетный кредит");
  for (const auto& [f, v] : r.texts) {
    const QString n = QString::fromLatin1(f);
    QString* to = n == u"procst" ? &b.procst : n == u"formo" ? &b.formo : n == u"sroki" ? &b.sroki : n == u"nono" ? &b.nono : nullptr;
    if (to) *to = u8(v);
  }
  return b;
}

struct Imp : Installation {
  QString folder;  // the page's DBF folder
  QString month = ispol(QStringLiteral("dolg05.dbf"));
  int opened = 0;
  std::vector<QString> titles;

  std::unique_ptr<ui::MainWindow> main;
  std::unique_ptr<FormKred> form;

  explicit Imp(int vvvbud = 1, int vvvobf = 1) : Installation(2016, 5) {
    kind(vvvbud, vvvobf, vvvobf == 2 ? QStringLiteral("1001") : QString());
    openCreditsForm(main, form);
    ui.clear();
    folder = dir.path() + QStringLiteral("/dk");
    QDir().mkpath(folder);
    obzor1 = QStringLiteral("C:\\dk\\");
    dat2dk = QDate(2016, 5, 31);
    m2 = QStringLiteral("05");
    svf = QStringLiteral("999 999 999 999.99");
    grkrn = vvvobf == 2 ? QStringLiteral("1001") : QString();
    budgets();
    dkArchiver() = [] { return QStandardPaths::findExecutable(QStringLiteral("arj")); };
    dkExtract() = [](const QString& archive, const QString& to, const QString& member) {
      const auto r = orve::test::runProgram(QStringLiteral("arj"), {QStringLiteral("e"), archive, to + u'/', member, QStringLiteral("-y")});
      return DkExtracted{r.exitCode == 0, QString()};
    };
    // Each browse is closed as it opens (Ctrl+W) and counted.
    importOpened() = [this](ui::BrowseWindow& w) {
      ++opened;
      titles.push_back(w.windowTitle());
      w.end(ui::key::CtrlW);
    };
  }
  ~Imp() {
    if (form) form->close();
    importOpened() = {};
    dkArchiver() = {};
    dkExtract() = {};
    shell::WorkAreas::session().closeAll();
  }
  // The page's budgets (q07), as the budget-list work leaves them.
  void budgets() {
    writeLowerBudgets({{QStringLiteral("1001"), u8("Первый район"), QString()},
                       {QStringLiteral("1030"), u8("Тридцатый район"), QString()},
                       {QStringLiteral("1031"), u8("Город"), QString()},
                       {QStringLiteral("0005"), u8("Поселение"), QString()}});
  }
  // The report date typed into the form's field.
  void reportDate(const QDate& d) {
    auto* text = form->at<QLineEdit>(0, QStringLiteral("Text1"));
    text->setText(d.toString(QStringLiteral("dd/MM/yyyy")));
    form->reportDateLeft();
    budgets();
  }
  // "Импорт dbf" pressed with the mouse (the right button for the earlier variant).
  void press(Qt::MouseButton b = Qt::LeftButton) {
    form->pages()->setCurrentIndex(1);
    auto* button = form->at<QPushButton>(2, QStringLiteral("Command3"));
    ASSERT_TRUE(button);
    QTest::mouseClick(button, b);
  }
  // Marks the budget of q07 (rows 0 1001, 1 1030, 2 1031, 3 0005).
  void mark(int row) {
    auto* list = form->at<QTreeWidget>(2, QStringLiteral("Listr"));
    list->clear();
    auto q07 = DbfTable::open(station(QStringLiteral("q07.dbf")), OpenMode::Shared);
    q07->scan([&](const DbfRecord& r) {
      list->addTopLevelItem(new QTreeWidgetItem({rtrim(r.text(1)), r.text(0).trimmed(), QString()}));
      return true;
    });
    q07.reset();
    selectBudgets(*list, {row});
  }
  // The exchange table DK<code>05.dbf of the rows in `where` (the later layout).
  QString table(const QString& where, const QString& code, const std::vector<Row>& rows, uint8_t codePage = 0xC9) {
    std::vector<DbfField> f = bookFields();
    f.resize(35);
    const QString path = where + QStringLiteral("/DK") + code + QStringLiteral("05.dbf");
    QFile::remove(path);
    DbfCreateOptions o;
    o.codePage = codePage;
    auto t = DbfTable::create(path, f, o);
    t.reset();
    std::vector<BookRow> b;
    for (const Row& r : rows) b.push_back(bookRow(r));
    writeWorkTable(path, b, f);
    return path;
  }
  // The archive DK<code>05.arj of the page's folder holding the table (and `more` files).
  void archive(const QString& code, const std::vector<Row>& rows, const QStringList& more = {}) {
    const QString src = dir.path() + QStringLiteral("/src");
    QDir(src).removeRecursively();
    QDir().mkpath(src);
    table(src, code, rows);
    QStringList args{QStringLiteral("a"), folder + QStringLiteral("/DK") + code + QStringLiteral("05.arj"),
                     QStringLiteral("DK") + code + QStringLiteral("05.dbf")};
    for (const QString& m : more) {
      orve::test::writeFile(src + u'/' + m, "x");
      args << m;
    }
    QFile::remove(folder + QStringLiteral("/DK") + code + QStringLiteral("05.arj"));
    ASSERT_EQ(orve::test::runProgram(QStringLiteral("arj"), args, src).exitCode, 0);
  }
};

const std::vector<Row> kRows = {
    {"1", "1", "Банк А", "10010001", "100", "50", "30", "20", "999"},
    {"1", "1", "Банк Б", "10010002", "0", "0", "0", "0", "0"},
    {"1", "1", "Банк В", "10010003", "10", "5", "5", "0", "0"},
    {"1", "2", "Векселедержатель", "10010001", "7", "7", "0", "0", "7"},
    {"2", "", "Бенефициар", "10010001", "3", "3", "0", "1", "0"},
    {"3", "", "Держатель бумаг", "10010001", "4", "4", "0", "0", "4"},
    // Stale totals of the lower budget.
    {" ", "", " ИТОГО", "", "1", "1", "1", "1", "1"},
    {"1", "", " ИТОГО ПО РАЗДЕЛУ 1", "", "1", "1", "1", "1", "1"},
    {"1", "1", " ИТОГО ПО ПОДРАЗДЕЛУ 1.1", "", "1", "1", "1", "1", "1"},
};

TEST(ImportDbf, Refusals) {
  struct Case {
    const char* name;
    std::function<void(Imp&)> setup;
    const char* message;
  };
  const Case cases[] = {
      {"no budget marked", [](Imp&) {}, "Возврат|Не выбрана организация."},
      {"no archiver", [](Imp& i) { i.mark(0), dkArchiver() = [] { return QString(); }; }, "Возврат|Нет файла arj.exe в базе данных"},
      {"no archive", [](Imp& i) { i.mark(0); }, "Выход|Нет файла архива!"},
      {"no table in the archive",
       [](Imp& i) {
         i.mark(0);
         i.archive(QStringLiteral("1030"), kRows);
         QFile::rename(i.folder + QStringLiteral("/DK103005.arj"), i.folder + QStringLiteral("/DK100105.arj"));
       },
       "Возврат|Не удалось извлечь долговую книгу из архива"},
  };
  for (const Case& c : cases) {
    Imp i;
    c.setup(i);
    i.press();
    EXPECT_EQ(i.messages(), QStringList{u8(c.message)}) << c.name;
    EXPECT_EQ(i.opened, 0) << c.name;
    EXPECT_FALSE(QFile::exists(i.month)) << c.name;
  }
}

// A real archive at the centre: totals recomputed in exact kopecks, numbers per section, the
// debt, the recipients; No stores nothing.
TEST(ImportDbf, TotalsNumbersAndDebtOfARealArchive) {
  Imp i;
  i.mark(0);
  i.archive(QStringLiteral("1001"), kRows);
  {
    auto c = engine::Container::open(i.db + QStringLiteral("/budget.dbc"), OpenMode::Shared);
    auto t = DbfTable::open(c->tablePath(QStringLiteral("bsporg1")), OpenMode::Shared);
    DbfRecord r = t->blank();
    r.set(QStringLiteral("nrs"), Value(QStringLiteral("40204810000000000001")));
    r.set(QStringLiteral("korg"), Value(u8("Заречный район")));
    r.set(QStringLiteral("krn"), Value(QStringLiteral("10010001")));
    t->append(r);
  }
  i.ui.answer(ui::Answer::No);
  i.press();
  // Sections 1.1, 1.2 and 2 have rows; section 3 is not shown, section 4 has none.
  EXPECT_EQ(i.opened, 3);
  const QStringList q20 = dbfRows(i.station(QStringLiteral("q20.dbf")), QStringLiteral("rasd,podrasd,nono,korgp,sumdog,ostkr,prix,rasx,zadol"));
  // The stale totals take the sums of the rows; missing ones are appended; section 3 is
  // counted but not numbered.
  EXPECT_EQ(q20, (QStringList{u8("||| ИТОГО|124.0|69.0|35.0|21.0|83.0"), u8("1||| ИТОГО ПО РАЗДЕЛУ 1|117.0|62.0|35.0|20.0|77.0"),
                              u8("1|1|    3| ИТОГО ПО ПОДРАЗДЕЛУ 1.1|110.0|55.0|35.0|20.0|70.0"), u8("1|1|    1|Банк А|100.0|50.0|30.0|20.0|60.0"),
                              u8("1|1||Банк Б|0.0|0.0|0.0|0.0|0.0"), u8("1|1|    2|Банк В|10.0|5.0|5.0|0.0|10.0"),
                              u8("1|2|    1|Векселедержатель|7.0|7.0|0.0|0.0|7.0"), u8("2||    1|Бенефициар|3.0|3.0|0.0|1.0|2.0"),
                              u8("3|||Держатель бумаг|4.0|4.0|0.0|0.0|4.0"), u8("1|2|    2| ИТОГО ПО ПОДРАЗДЕЛУ 1.2|7.0|7.0|0.0|0.0|7.0"),
                              u8("2||    2| ИТОГО ПО РАЗДЕЛУ 2|3.0|3.0|0.0|1.0|2.0"), u8("3||| ИТОГО ПО РАЗДЕЛУ 3|4.0|4.0|0.0|0.0|4.0")}));
  // Recipients from the organisations' classifier where one has the code.
  EXPECT_EQ(dbfRows(i.station(QStringLiteral("q20.dbf")), QStringLiteral("korgp,orgp")).at(3), u8("Банк А|Заречный район"));
  EXPECT_EQ(i.messages(), QStringList{u8("|Выполнить запись в долговую книгу?")});
  EXPECT_FALSE(QFile::exists(i.month));
}

// After the Excel conversion (`poexl` 1) the converted table of the DBF folder is taken, no
// archive nor archiver asked for, and the flag is back to 0.
TEST(ImportDbf, TheTableJustConvertedFromExcel) {
  Imp i;
  i.mark(0);
  dkArchiver() = [] { return QString(); };
  i.table(i.folder, QStringLiteral("1001"), kRows);
  poexl = 1;
  i.ui.answer(ui::Answer::No);
  i.press();
  EXPECT_EQ(i.opened, 3);
  EXPECT_EQ(poexl.get(), 0);
  EXPECT_EQ(i.messages(), QStringList{u8("|Выполнить запись в долговую книгу?")});
}

TEST(ImportDbf, CodesAtTheCentreAndAtABranch) {
  struct Case {
    bool centre;
    const char* code;
    const char* fileKrn;
    const char* krn;
    const char* fil;
  };
  const Case cases[] = {{true, "1031", "10310007", "1031", "2"}, {true, "1030", "10300007", "10300007", "2"},
                        {true, "1030", "20000001", "1030", "2"}, {false, "0005", "00050001", "10010005", "1"}};
  for (const Case& c : cases) {
    std::vector<BookRow> rows = {bookRow({"1", "1", "Банк", c.fileKrn, "1", "1"})};
    prepareImport(rows, {QString::fromLatin1(c.code), QDate(2016, 5, 31), c.centre, QStringLiteral("1001")}, nullptr);
    for (const BookRow& r : rows) {
      if (importTotal(r)) {
        EXPECT_TRUE(r.krn.isEmpty()) << c.code;
      } else {
        EXPECT_EQ(r.krn, QString::fromLatin1(c.krn)) << c.code << " " << c.fileKrn;
      }
      EXPECT_EQ(r.fil, QString::fromLatin1(c.fil)) << c.code;
    }
  }
}

TEST(ImportDbf, ChecksOfTheSections) {
  Installation inst;
  auto names = [](const QString& f) {
    return f == u"kformo1.dbf" ? std::set<QString>{u8("Вексель")} : f == u"kformo.dbf" ? std::set<QString>{u8("Бюджетный кредит")}
                                                                                        : std::set<QString>{u8("Бюджет субъекта")};
  };
  const auto& s = importSections();
  struct Case {
    int section;
    std::vector<Row> rows;
    std::vector<const char*> messages;
  };
  const Case cases[] = {
      {0, {{"1", "1", "A", "1", "1"}}, {}},
      {0, {{"1", "1", "A", "1", "1", "0", "0", "0", "0", {{"procst", "%"}}}}, {"Заполните процентную ставку"}},
      {1, {{"1", "2", "A", "1", "1", "0", "0", "0", "0", {{"formo", "Заём"}}}}, {"Выберите Форму долговых обязательств из классификатора"}},
      {2, {{"2", "", "A", "1", "1", "0", "0", "0", "0", {{"sroki", ""}}}}, {"Заполните пустые поля."}},
      // Of two failing rows the later decides.
      {0, {{"1", "1", "A", "1", "1", "0", "0", "0", "0", {{"procst", "%"}}}, {"1", "1", "", "1", "1"}}, {"Заполните пустые поля"}},
      {3, {{"4", "", "A", "1", "1", "0", "0", "0", "0", {{"formo", "X"}}}}, {"Выберите Форму долговых обязательств из классификатора"}},
  };
  for (const Case& c : cases) {
    std::vector<BookRow> rows;
    for (const Row& r : c.rows) rows.push_back(bookRow(r));
    std::vector<QString> want;
    for (const char* m : c.messages) want.push_back(u8(m));
    EXPECT_EQ(sectionCheck(rows, s[size_t(c.section)], names), want) << c.section;
  }
  EXPECT_EQ(QString::fromUtf8(s[0].title),
            u8("По кредитным соглашениям и договорам, заключенным от имени субъекта Российской Федерации,") + QString(15, u' ') +
                u8("от имени его муниципальных образований как заемщиков"));
}

// Away from the centre a failing section is shown again; after one failure Esc accepts it.
TEST(ImportDbf, AFailingSectionIsShownAgainUntilEscAfterAFailure) {
  Imp i(1, 2);
  i.mark(3);
  i.archive(QStringLiteral("0005"), {{"1", "1", "Банк", "00050001", "5", "5", "0", "0", "0", {{"procst", "%"}}}});
  std::vector<int> keys = {ui::key::CtrlW, ui::key::Esc};
  importOpened() = [&](ui::BrowseWindow& w) {
    const int k = i.opened < int(keys.size()) ? keys[size_t(i.opened)] : ui::key::CtrlW;
    ++i.opened;
    w.end(k);
  };
  // A message box is dismissed with Enter, which the key register then shows.
  struct Dismissed : ui::ScriptedInteraction {
    ui::Answer ask(const ui::Question& q) override {
      ui::setLastKey(ui::key::Enter);
      return ScriptedInteraction::ask(q);
    }
  } boxes;
  ui::ScopedInteraction scope(boxes);
  boxes.answer(ui::Answer::Yes);
  i.press();
  EXPECT_EQ(i.opened, 2);
  QStringList shown;
  for (const auto& q : boxes.questions()) shown << q.title + u'|' + q.text;
  EXPECT_EQ(shown, (QStringList{u8("Возврат|Заполните процентную ставку"), u8("Возврат|Заполните процентную ставку"),
                                       u8("|Выполнить запись в долговую книгу?")}));
  EXPECT_EQ(dbfRows(i.month, QStringLiteral("fil,krn,korgp")), QStringList{u8("1|10010005|Банк")});
}

// Yes replaces the budget's rows of the date: other dates, the own book, other budgets and
// deleted rows as they should be; a file of another date is filed under the report date, and a
// second import leaves one set.
TEST(ImportDbf, StoringReplacesTheBudgetsRowsOfTheDate) {
  Imp i;
  i.mark(0);
  i.archive(QStringLiteral("1001"), kRows);
  // Before: the budget's row of another date, its row of this date, the own book's row, another budget's.
  std::vector<BookRow> before;
  auto row = [&](const char* fil, const char* krn, const char* korgp, QDate d) {
    BookRow b = bookRow({"1", "1", korgp, krn, "1"});
    b.fil = QString::fromLatin1(fil), b.dat = d;
    before.push_back(b);
  };
  row("2", "10010001", "Прежняя дата", QDate(2016, 5, 15));
  row("2", "10010001", "Прежняя", QDate(2016, 5, 31));
  row("1", "10010009", "Своя книга", QDate(2016, 5, 31));
  row("2", "10300001", "Другой район", QDate(2016, 5, 31));
  ASSERT_EQ(replaceRows(i.month, [](const DbfRecord&, const DbfTable&) { return false; }, before), Stored::Done);
  // The user deletes Банк В in the first section's browse.
  importOpened() = [&](ui::BrowseWindow& w) {
    if (i.opened++ == 0) {
      auto t = DbfTable::open(i.station(QStringLiteral("q21.dbf")), OpenMode::Shared);
      DbfRecord r = t->read(3);
      EXPECT_TRUE(r.text(t->fieldIndex(QStringLiteral("korgp"))).startsWith(u8("Банк В")));
      r = t->read(3);
      r.setDeleted(true);
      t->write(r);
    }
    w.end(ui::key::CtrlW);
  };
  for (int round = 0; round < 2; ++round) {
    i.opened = 0;
    i.ui.answer(ui::Answer::Yes);
    i.press();
  }
  QStringList rows = dbfRows(i.month, QStringLiteral("fil,krn,korgp,dat"));
  rows.sort();
  EXPECT_EQ(rows, (QStringList{u8("1|10010009|Своя книга|2016-05-31"), u8("2|10010001|Банк А|2016-05-31"),
                               u8("2|10010001|Бенефициар|2016-05-31"), u8("2|10010001|Векселедержатель|2016-05-31"),
                               u8("2|10010001|Прежняя дата|2016-05-15"), u8("2|10010002|Банк Б|2016-05-31"),
                               u8("2|10300001|Другой район|2016-05-31")}))
      << rows.join(u'\n').toStdString();
}

TEST(ImportDbf, AMonthFileMadeByTheImportHasTheBooksFields) {
  Imp i(1, 2);
  i.mark(3);
  i.archive(QStringLiteral("0005"), {{"1", "1", "Банк", "00050001", "5", "5"}});
  BookRow other = bookRow({"1", "1", "Соседи", "10020005", "1"});
  other.fil = QStringLiteral("1");
  ImportInputs in{QStringLiteral("0005"), QDate(2016, 5, 31), false, QStringLiteral("1001")};
  i.ui.answer(ui::Answer::Yes);
  i.press();
  EXPECT_EQ(dbfFields(i.month).size(), 37);
  ASSERT_EQ(replaceRows(i.month, [](const DbfRecord&, const DbfTable&) { return false; }, {other}), Stored::Done);
  ASSERT_EQ(storeImported(i.month, in, {bookRow({"1", "1", "Снова", "10010005", "2"})}), Stored::Done);
  QStringList rows = dbfRows(i.month, QStringLiteral("krn,korgp"));
  rows.sort();
  EXPECT_EQ(rows, (QStringList{u8("10010005|Снова"), u8("10020005|Соседи")}));
}

TEST(ImportDbf, TwoStoringAtOnceAndOneKilled) {
  Imp i;
  const ImportInputs a{QStringLiteral("1001"), QDate(2016, 5, 31), true, QString()};
  const ImportInputs b{QStringLiteral("1031"), QDate(2016, 5, 31), true, QString()};
  std::vector<BookRow> ra(400, bookRow({"1", "1", "A", "10010001", "1"})), rb(400, bookRow({"1", "1", "B", "1031", "1"}));
  ASSERT_EQ(storeImported(i.month, a, ra), Stored::Done);
  ASSERT_TRUE(orve::test::inProcesses(2, [&] {
    QFile mark(i.dir.path() + QStringLiteral("/mark"));
    const bool first = mark.open(QIODevice::NewOnly);
    for (int k = 0; k < 5; ++k)
      while (storeImported(i.month, first ? a : b, first ? ra : rb) == Stored::Busy) ::usleep(20000);
  }));
  QStringList rows = dbfRows(i.month, QStringLiteral("korgp"));
  EXPECT_EQ(rows.count(QStringLiteral("A")), 400);
  EXPECT_EQ(rows.count(QStringLiteral("B")), 400);
  // Killed half-way: the budget's former rows stay.
  std::vector<BookRow> fresh(30000, bookRow({"1", "1", "NEW", "10010001", "1"}));
  const pid_t pid = ::fork();
  if (pid == 0) {
    try {
      storeImported(i.month, a, fresh);
    } catch (...) {
    }
    ::_exit(0);
  }
  const bool killed = orve::test::killInsideTransaction(pid, i.db + QStringLiteral("/ispol"), 20);
  { auto t = DbfTable::open(i.month, OpenMode::Shared); }
  rows = dbfRows(i.month, QStringLiteral("korgp"));
  if (killed) {
    EXPECT_EQ(rows.count(QStringLiteral("A")), 400);
    EXPECT_EQ(rows.count(QStringLiteral("NEW")), 0);
  } else {
    EXPECT_EQ(rows.count(QStringLiteral("NEW")), 30000);
  }
  EXPECT_EQ(rows.count(QStringLiteral("B")), 400);
}

// The print button's report writer: the form printed to a PDF over the table it is given, with
// the program's variables, read back as text.
struct PdfPrint : output::ReportPrinter {
  QString pdf;
  QStringList forms, tables, texts;
  bool preview(const QString& form, DbfTable& t, const QString&) override {
    report::RenderOptions o;
    const VarStore& store = VarStore::global();
    for (const QString& n : store.names()) o.vars[n] = store.get(n);
    report::printToPdf(load(form), t, o, pdf);
    forms << form, tables << QFileInfo(t.path()).fileName();
    texts << orve::test::runProgram(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")}).out;
    return true;
  }
  bool printerReady() override { return false; }
};

TEST(ImportDbf, Securities) {
  Imp i;
  output::registerPrintButton();
  i.mark(0);
  i.archive(QStringLiteral("1001"), {{"1", "1", "Банк", "10010001", "1", "1"}});
  // The securities table as the Excel conversion writes it.
  const QString dc = i.folder + QStringLiteral("/DC100105.dbf");
  std::vector<Issue> issues;
  for (const char* s : {"1.50", "2.25"}) {
    Issue r;
    r.fil = QStringLiteral("2"), r.krn = QStringLiteral("1001");
    for (int n = 1; n <= 24; ++n) r.nom[size_t(n - 1)] = amountColumn(n) ? Value(num(s)) : Value(QString());
    r.nom[0] = Value(u8("Облигации"));
    r.nom[1] = Value(QStringLiteral("RU-") + QString::fromLatin1(s));
    r.nom[17] = Value(u8("Депозитарий Юг"));
    issues.push_back(std::move(r));
  }
  ASSERT_EQ(storeIssues(dc, {}, issues), Stored::Done);
  // Another budget's securities stay.
  ASSERT_EQ(storeSecurities(i.ispol(QStringLiteral("dolgcb05.dbf")), dc, QStringLiteral("1031")), Stored::Done);
  auto writer = std::make_shared<PdfPrint>();
  writer->pdf = i.dir.path() + QStringLiteral("/zaim.pdf");
  output::setPrintWriter(writer);
  QStringList cols;
  importOpened() = [&](ui::BrowseWindow& w) {
    i.titles.push_back(w.windowTitle());
    if (shell::mgrbrw.get() == u"zaima") {
      cols.clear();
      for (int c = 0; c < w.model().columnCount(); ++c) cols << w.model().headerOf(c);
      ui::pressKey(shell::brotlbBar()->button(QStringLiteral("bcprintbutton1")), Qt::Key_Space);
    }
    w.end(ui::key::CtrlW);
  };
  // The program holds no heading of another form's print.
  VarStore::global().remove(QStringLiteral("zag1"));
  for (int round = 0; round < 2; ++round) {
    i.titles.clear();
    i.ui.answer(ui::Answer::Yes);
    i.press();
  }
  output::setPrintWriter(nullptr);
  EXPECT_EQ(i.titles.back(), u8("По государственным займам субъекта РФ, осуществленным путем выпуска государственных ценных бумаг") +
                                 QString(11, u' ') + u8("субъекта РФ"));
  ASSERT_EQ(cols.size(), 24);
  EXPECT_EQ(cols.mid(0, 3), (QStringList{u8("1. № п."), u8("2. № выпуска"), u8("3. Вид ЦБ")}));
  EXPECT_EQ(cols.at(13), u8("14. % ставка"));
  EXPECT_EQ(cols.at(23), u8("24. Объем долга"));
  // The register's form, over the lower budget's securities table.
  EXPECT_TRUE(i.messages().filter(u8("Ошибка")).isEmpty()) << i.messages().join(u'\n').toStdString();
  ASSERT_EQ(writer->forms, (QStringList{QStringLiteral("zaim1.frx"), QStringLiteral("zaim1.frx")}));
  EXPECT_EQ(writer->tables.front(), QStringLiteral("DC100105.dbf"));
  const QString& pdf = writer->texts.front();
  for (const char* want : {"По государственным займам", "По филиалу: Первый район", "18. Регистратор", "RU-1.50", "RU-2.25", "Депозитарий", "Внешний"})
    EXPECT_TRUE(pdf.contains(u8(want))) << want << "\n" << pdf.toStdString();
  const QStringList shown = dbfRows(dc, QStringLiteral("nom1,nom10,nom24"));
  EXPECT_EQ(shown, (QStringList{u8("Облигации|1.5|1.5"), u8("Облигации|2.25|2.25"), u8("Внутренний долг ИТОГО|3.75|3.75"),
                                u8("Внешний долг ИТОГО|0.0|0.0"), u8("Всего|3.75|3.75")}));
  // The 1031 rows are the same table's rows under krn 1001 → both sets carry krn 1001 or 1031.
  const QStringList cb = dbfRows(i.ispol(QStringLiteral("dolgcb05.dbf")), QStringLiteral("krn,nom1"));
  EXPECT_EQ(cb.count(u8("1001|Всего")), 1) << cb.join(u'\n').toStdString();
  EXPECT_EQ(cb.count(u8("1001|Облигации")), 2);
}

TEST(ImportDbf, TextsOfATableMarked866) {
  Imp i;
  const QString path = i.table(i.dir.path(), QStringLiteral("1001"), {{"1", "1", "x", "10010001", "1", "1"}}, 0x65);
  {
    auto t = DbfTable::open(path, OpenMode::Shared);
    DbfRecord r = t->read(1);
    const int korgp = t->fieldIndex(QStringLiteral("korgp")), valuta = t->fieldIndex(QStringLiteral("valuta"));
    const QByteArray bytes = toCp1251(u8("Банк Восток")).leftJustified(t->field(korgp).width, ' ');
    r.setBytes(korgp, std::string_view(bytes.constData(), size_t(bytes.size())));
    r.set(valuta, Value(u8("РУБ")));  // written by the mark
    t->write(r);
  }
  auto t = DbfTable::open(path, OpenMode::Shared);
  const std::vector<BookRow> rows = readExchange(*t);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].korgp, u8("Банк Восток"));
  EXPECT_EQ(rows[0].valuta, u8("РУБ"));
}

TEST(ImportDbf, EarlierVariant) {
  {
    Imp i;  // July 2016: nothing
    i.reportDate(QDate(2016, 7, 31));
    i.mark(0);
    i.press(Qt::RightButton);
    EXPECT_TRUE(i.messages().isEmpty()) << i.messages().join(u'\n').toStdString();
  }
  Imp i;
  shell::grgod = QStringLiteral("2005");
  i.reportDate(QDate(2005, 3, 31));
  i.mark(0);
  i.press();
  EXPECT_EQ(i.messages(), QStringList{u8("Выход|Файла долговой книги по выбранной организации нет!")});
  i.ui.clear();
  {
    auto t = DbfTable::create(i.folder + QStringLiteral("/DK100103.dbf"), earlierBookFields());
    for (const char* k : {"Банк", " ИТОГО"}) {
      DbfRecord r = t->blank();
      r.set(QStringLiteral("fil"), Value(QStringLiteral("2")));
      r.set(QStringLiteral("rasd"), Value(QStringLiteral("1")));
      r.set(QStringLiteral("korg"), Value(u8(k)));
      r.set(QStringLiteral("org"), Value(u8("Район")));
      r.set(QStringLiteral("krn"), Value(QStringLiteral("10010001")));
      r.set(QStringLiteral("ostkr"), Value(num("5")));
      r.set(QStringLiteral("prix"), Value(num("2")));
      t->append(r);
    }
  }
  QString browseName;
  importOpened() = [&](ui::BrowseWindow& w) {
    browseName = w.objectName();
    w.end(ui::key::CtrlW);
  };
  i.ui.answer(ui::Answer::Yes);
  ASSERT_TRUE(QFile::exists(i.folder + QStringLiteral("/DK100103.dbf")));
  i.press();
  EXPECT_EQ(browseName, QStringLiteral("dolg6")) << i.messages().join(u'\n').toStdString();
  EXPECT_EQ(zagv.get(), u8("ГОСУДАРСТВЕННАЯ ДОЛГОВАЯ КНИГА DOROVEСКОЙ ОБЛАСТИ "));
  const QString month = i.ispol(QStringLiteral("dolg03.dbf"));
  EXPECT_EQ(dbfFields(month).size(), 20);
  EXPECT_EQ(dbfRows(month, QStringLiteral("korg,org,zadol")), QStringList{u8("Банк|Район|7.0")});
}

// ---- "Импорт Excel" and the page's other buttons ----
namespace xl {

struct Page : Imp {
  QString excel;  // the page's Excel folder
  explicit Page(int vvvbud = 1, int vvvobf = 1) : Imp(vvvbud, vvvobf) {
    excel = dir.path() + QStringLiteral("/xl");
    QDir().mkpath(excel);
    obzorim = QStringLiteral("C:\\xl\\");
    rkrn = QStringLiteral("1001");
    llk = 1;
  }
  // The layout rows: every sheet from row 3 to the row whose `B` holds "Итого".
  void layouts() {
    const QString path = db + QStringLiteral("/nvers/xl_set.dbf");
    QDir().mkpath(db + QStringLiteral("/nvers"));
    QFile::remove(path);
    auto t = DbfTable::create(path, {DbfField::N("ident", 10), DbfField::C("vid", 254), DbfField::N("begrow", 4), DbfField::N("begcol", 4),
                                     DbfField::C("begkey", 250), DbfField::N("endrow", 4), DbfField::N("endcol", 4), DbfField::C("endkey", 250)});
    int n = 0;
    for (const char* vid : {"ДК. Раздел 1.1.", "ДК. Раздел 1.2.", "ДК. Раздел 2.", "ДК. Раздел 3.", "ДК. Раздел 4."}) {
      DbfRecord r = t->blank();
      r.set("ident", ++n), r.set("vid", u8(vid)), r.set("begrow", 3), r.set("endcol", 2), r.set("endkey", u8("Итого"));
      t->append(r);
    }
  }
  // DK<code>05.xls of the Excel folder (an .xlsx inside, as the layer reads either).
  void workbook(const QString& code, const char* securitiesTotal = "1000") {
    const auto made = orve::test::runPython(
        u8("import sys, openpyxl\n"
           "wb = openpyxl.Workbook(); ws = [wb.active] + [wb.create_sheet() for _ in range(4)]\n"
           "ws[0]['B3'] = 1; ws[0]['V3'] = '01.02.05 12-к'; ws[0]['AP3'] = 'Банк'; ws[0]['BZ3'] = 'рублей'; ws[0]['ES3'] = 100\n"
           "ws[0]['B4'] = 'Итого'; ws[0]['ES4'] = 100\n"
           "for s, col in ((1, 'EL'), (2, 'ET'), (4, 'EM')): ws[s]['B3'] = 'Итого'; ws[s][col + '3'] = 0\n"
           "ws[3]['B3'] = 1; ws[3]['C3'] = 'RU-1'; ws[3]['X3'] = 1000\n"
           "ws[3]['B4'] = 'Итого'; ws[3]['X4'] = ws[3]['Y4'] = float(sys.argv[2])\n"
           "wb.save(sys.argv[1])\n"),
        {excel + QStringLiteral("/DK") + code + QStringLiteral("05.xls"), QString::fromLatin1(securitiesTotal)});
    ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
  }
  void click(const char* name, Qt::MouseButton b = Qt::LeftButton) {
    form->pages()->setCurrentIndex(1);
    auto* button = form->at<QPushButton>(2, QString::fromLatin1(name));
    ASSERT_TRUE(button);
    QTest::mouseClick(button, b);
  }
};

TEST(ImportExcel, Refusals) {
  struct Case {
    const char* name;
    std::function<void(Page&)> setup;
    const char* message;
  };
  const Case cases[] = {
      {"no layout table", [](Page& p) { p.workbook(QStringLiteral("1001")); QFile::remove(p.db + QStringLiteral("/nvers/xl_set.dbf")); },
       "Возврат|Нет файла с настройками Excel"},
      {"no workbook", [](Page& p) { p.layouts(); }, "Возврат|Нет таблицы Excel"},
  };
  for (const Case& c : cases) {
    Page p;
    c.setup(p);
    p.click("Command1");
    EXPECT_EQ(p.messages(), QStringList{u8(c.message)}) << c.name;
    EXPECT_EQ(poexl.get(), 0) << c.name;
    EXPECT_FALSE(QFile::exists(p.folder + QStringLiteral("/DK100105.dbf"))) << c.name;
  }
}

// The workbook becomes DK100105.dbf of the DBF folder (read with dbfread) and DC100105.dbf, the
// budget is marked "dbf" and "Импорт dbf" runs on the converted table; a zero securities total
// erases the DC table of an earlier conversion.
TEST(ImportExcel, ConvertsAndImports) {
  Page p;
  p.layouts();
  p.workbook(QStringLiteral("1001"));
  p.mark(0);
  p.ui.answer(ui::Answer::No);
  p.click("Command1");
  const QString dk = p.folder + QStringLiteral("/DK100105.dbf");
  ASSERT_TRUE(QFile::exists(dk)) << p.messages().join(u'\n').toStdString();
  const auto names = orve::test::runPython(
      QStringLiteral("import sys, dbfread\nprint(','.join(dbfread.DBF(sys.argv[1]).field_names))\n"), {dk});
  EXPECT_EQ(names.out.trimmed(), QStringLiteral("FIL,RASD,PODRASD,NONO,GAR,KORGP,ORGP,KRN,DV,NDOG,DDOG,DGASH,SUMDOG,OSTKR,PRIX,RASX,"
                                                "ZADOL,FOO,PRI,DAT,EDIZM,PROCST,VALUTA,SROKD,SROKP,SROKI,FORMO,VIDBUD,DVST,ID_1,ID_2,"
                                                "OKOPF,OKOPF2,YULOV,YULOV2"));
  EXPECT_EQ(dbfRows(dk, QStringLiteral("fil,rasd,podrasd,korgp,orgp,krn,ndog,ddog,valuta,zadol,edizm")),
            QStringList{u8("2|1|1|Банк|Первый район|1001|12-к|01.02.05|RUB|100.0|1")});
  EXPECT_EQ(dbfRows(p.folder + QStringLiteral("/DC100105.dbf"), QStringLiteral("fil,krn,nom2,nom23")).value(0), u8("2|1001|RU-1|1000.0"));
  EXPECT_GE(p.opened, 1);  // the review of "Импорт dbf" ran
  EXPECT_EQ(p.form->at<QTreeWidget>(2, QStringLiteral("Listr"))->topLevelItem(0)->text(2), QStringLiteral("dbf"));

  p.workbook(QStringLiteral("1001"), "0");
  p.ui.answer(ui::Answer::No);
  p.ui.clear();
  p.click("Command1");
  EXPECT_FALSE(QFile::exists(p.folder + QStringLiteral("/DC100105.dbf"))) << p.messages().join(u'\n').toStdString();
}

// "Просмотр Excel" opens the workbook with its program; "Настройка параметров " the layouts'
// import form; "Обзор 2" keeps the folder with its separator in asoskr.mem at once.
TEST(ImportExcel, ViewLayoutsAndFolders) {
  Page p;
  p.click("Command4");
  EXPECT_EQ(p.messages(), QStringList{u8("Возврат|Нет таблицы Excel")});
  p.workbook(QStringLiteral("1001"));
  p.ui.clear();
  p.click("Command4");
  ASSERT_FALSE(p.ui.shown().empty());
  EXPECT_EQ(p.ui.shown().back().kind, ui::Shown::Shell);
  EXPECT_TRUE(p.ui.shown().back().text.endsWith(QStringLiteral("DK100105.xls")) || p.ui.shown().back().reply.endsWith(QStringLiteral("DK100105.xls")));

  QStringList args;
  shell::Commands::instance().add(QStringLiteral("fot_imp"), [&](const shell::CommandArgs& a) {
    for (const Value& v : a) args << v.text();
  });
  p.click("Command2");
  shell::Commands::instance().remove(QStringLiteral("fot_imp"));
  EXPECT_EQ(args, (QStringList{QStringLiteral("path_vip"), QStringLiteral("q_vip")}));

  const QString chosen = p.dir.path() + QStringLiteral("/other");
  QDir().mkpath(chosen);
  p.ui.reply(chosen);
  p.click("Bcdobutton3");
  EXPECT_EQ(obzor1.get(), paths::withSlash(paths::toStored(chosen)));
  EXPECT_TRUE(obzor1.get().endsWith(u'\\'));
  EXPECT_EQ(asosob1.get(), obzor1.get());
  EXPECT_EQ(p.form->at<QLineEdit>(2, QStringLiteral("Text2"))->text(), paths::shown(obzor1.get()));
}

// The passes of "Обзор 1" and "Обзор 2": month 10 with an archive and a workbook, month 03 with
// only an archive.
TEST(ImportExcel, FolderMarks) {
  Page p;
  orve::test::writeFile(p.excel + QStringLiteral("/DK100110.xls"), "x");
  orve::test::writeFile(p.folder + QStringLiteral("/DK100110.arj"), "x");
  orve::test::writeFile(p.folder + QStringLiteral("/DK100103.arj"), "x");
  const QString x = obzorim.get(), a = obzor1.get();
  EXPECT_EQ(folderPassMark(QStringLiteral("1001"), QStringLiteral("10"), x, a, false), QStringLiteral("arj"));
  EXPECT_EQ(folderPassMark(QStringLiteral("1001"), QStringLiteral("10"), x, a, true), QStringLiteral("exl"));
  EXPECT_EQ(folderPassMark(QStringLiteral("1001"), QStringLiteral("03"), x, a, false), QString());
  EXPECT_EQ(folderPassMark(QStringLiteral("1001"), QStringLiteral("03"), x, a, true), QString());
}

// The right click: the fixed layout for every chosen budget; 1003 has no workbook, so 1001's
// table is made, "Нет таблицы Excel" shows and the earlier import does not run.
TEST(ImportExcel, FixedLayoutOfTheRightClick) {
  Page p;
  rkrn = QStringLiteral("1001,1003");
  const auto made = orve::test::runPython(
      u8("import sys, datetime, openpyxl\n"
         "wb = openpyxl.Workbook(); ws = wb.active\n"
         "for s in range(4): wb.create_sheet()\n"
         "ws['A6'] = 1; ws['B6'] = 'Банк'; ws['E6'] = 12; ws['G6'] = 'до 2007'; ws['L6'] = 100\n"
         "ws['A7'] = 2; ws['B7'] = 'Банк2'; ws['G7'] = datetime.datetime(2006, 1, 31); ws['G7'].number_format = 'DD.MM.YYYY'\n"
         "ws['B8'] = 'всего'\n"
         "wb.save(sys.argv[1])\n"),
      {p.excel + QStringLiteral("/DK100105.xls")});
  ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
  p.click("Command1", Qt::RightButton);
  EXPECT_EQ(p.messages(), QStringList{u8("Возврат|Нет таблицы Excel")});
  EXPECT_EQ(p.opened, 0);
  EXPECT_EQ(dbfRows(p.folder + QStringLiteral("/DK100105.dbf"), QStringLiteral("fil,rasd,podrasd,korg,ndog,dgash,zadol")),
            (QStringList{u8("2|1|1|Банк|12|до 2007|100.0"), u8("2|1|1|Банк2||31/01/2006|0.0")}));
}

// At a branch the rows carry the branch's code before the budget's; before June 2005 the click
// takes the fixed layout.
TEST(ImportExcel, BranchCodeAndEarlyDates) {
  Page p(1, 2);
  p.layouts();
  p.workbook(QStringLiteral("0005"));
  rkrn = QStringLiteral("0005");
  p.mark(3);
  // The review at a branch checks the sections and shows them again; the conversion alone here.
  QObject::disconnect(p.form->at<QPushButton>(2, QStringLiteral("Command3")), &QPushButton::clicked, nullptr, nullptr);
  p.click("Command1");
  EXPECT_EQ(dbfRows(p.folder + QStringLiteral("/DK000505.dbf"), QStringLiteral("krn,orgp")), QStringList{u8("10010005|Поселение")});

  Page early;
  early.layouts();
  early.workbook(QStringLiteral("1001"));
  shell::grgod = QStringLiteral("2005");
  dat2dk = QDate(2005, 5, 31);
  early.click("Command1");
  // The fixed layout reads from row 6 to the first "ВСЕГО": nothing on this workbook.
  EXPECT_EQ(dbfRows(early.folder + QStringLiteral("/DK100105.dbf"), QStringLiteral("rasd,korg")).size(), 0);
  EXPECT_EQ(poexl.get(), 0);
}

}  // namespace xl

}  // namespace
}  // namespace orve::debtbook::test
