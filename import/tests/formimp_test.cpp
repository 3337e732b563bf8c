// The import base form through its window: the output table as python3-dbfread reads it, the
// begin and end of the data, findkey over a sheet, the cells of an .xlsx and of the .xls made of
// it, the failures, the description table's upgrades, the list and its filter, the variable file
// and a derived form's hook and positions.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <QApplication>
#include <QTimer>

#include "import/editors.h"
#include "import/formimp.h"
#include "platform/ui/mainwindow.h"
#include "import/tests/fixture.h"
#include "platform/mem/memfile.h"
#include "platform/ui/events.h"
#include "platform/xlsx/io.h"

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace orve::import::test {
namespace {

// A sheet whose column A says the row ("r1" … "r250") and column B holds the row's number.
QString rowsBook(const Station& st, const std::function<void(xlsx::Sheet&)>& more = {}) {
  xlsx::Workbook b;
  xlsx::Sheet& s = b.addSheet();
  // 250 rows reach past the default end of the data, so a row too many or too few shows up in the
  // label of the last record.
  for (int r = 1; r <= 250; ++r) {
    s.setValue(r, 1, QStringLiteral("r%1").arg(r));
    s.setValue(r, 2, r);
  }
  // Runs after the filling, so a test can overwrite ordinary cells with its own.
  if (more) more(s);
  const QString path = st.file("src.xlsx");
  xlsx::writeXlsx(b, path);
  return path;
}

int recordLength(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return 0;
  // A DBF header keeps the record length in bytes 10 and 11, low byte first. The casts stop a byte
  // above 127 from turning negative before the shift. For 23401 the bytes are 105 and 91: 91 * 256
  // + 105.
  const QByteArray h = f.read(12);
  return uint8_t(h[10]) | (uint8_t(h[11]) << 8);
}

std::unique_ptr<ForImp> opened() {
  // The two names become files in the workstation folder: otch.mem keeps the form's variables and
  // qotch.dbf receives the imported rows.
  auto f = std::make_unique<ForImp>(QStringLiteral("otch"), QStringLiteral("qotch"));
  f->resize(700, 220);
  f->show();
  return f;
}

TEST(FormImp, OutputHoldsTheHeaderRecordAndTheRowsFromBeginToEnd) {
  // Begin and end as the description gives them, then what must come out: how many rows and the
  // labels of the first and the last.
  struct Case {
    int begRow, endRow, count, first, last;
  };
  // The end row fixes a number of rows counted from the begin row, one less than its value: 10
  // gives 9 rows, from 3 to 11. An end row of 0 behaves like 200, hence 199 rows in the first
  // three cases, ending at 201, 199 or 200 depending on the begin.
  for (const Case c : {Case{3, 0, 199, 3, 201}, Case{1, 0, 199, 1, 199}, Case{2, 0, 199, 2, 200}, Case{3, 10, 9, 3, 11}}) {
    SCOPED_TRACE(testing::Message() << c.begRow << "/" << c.endRow);
    Station st;
    descriptions(st, {{5, QStringLiteral("Отчет"), c.begRow, 0, {}, c.endRow, 0, {}, QStringLiteral("Excel"), {}, QStringLiteral("Р")}});
    const QString src = rowsBook(st);
    auto form = opened();
    form->nastr_id = 5;
    typePath(*form, src);
    click(form->Command2);
    EXPECT_TRUE(form->released());
    const QString out = st.ws("qotch.dbf");
    const QStringList rows = records(out, QStringLiteral("n1,n2,n81,n82,n100"));
    ASSERT_EQ(rows.size(), c.count + 2);  // the field line, the header record, the rows
    QStringList fields;
    for (int k = 1; k <= 100; ++k) fields << QStringLiteral("N%1 C(234,0)").arg(k);
    EXPECT_EQ(rows[0], fields.join(QLatin1Char(' ')));
    // 100 fields of 234 bytes and one byte for the deletion mark.
    EXPECT_EQ(recordLength(out), 23401);
    // The header record names the columns up to n81; n82 and n100 exist in the table but stay
    // blank.
    EXPECT_EQ(rows[1], QStringLiteral("n1|n2|n81||"));
    // QString::arg() fills both places of %1 in one call, so for row 3 the line begins "r3|3.00".
    // Numbers come out with two decimals.
    EXPECT_EQ(rows[2], QStringLiteral("r%1|%1.00||").arg(c.first) + QStringLiteral("|"));
    EXPECT_EQ(rows.last(), QStringLiteral("r%1|%1.00||").arg(c.last) + QStringLiteral("|"));
    // The section letter of the description is handed on through the shell variable rrasd.
    EXPECT_EQ(shell::rrasd.get(), QStringLiteral("Р"));
  }
}

TEST(FormImp, TheFourSpecialDescriptionsStopARowBeforeTheEndKeyword) {
  // Number 7 is the control: an ordinary description, whose output includes the row with the end
  // keyword.
  for (const int ident : {2, 14, 32, 48, 7}) {
    SCOPED_TRACE(ident);
    Station st;
    descriptions(st, {{ident, QStringLiteral("Отчет"), 0, 0, {}, 0, 1, QStringLiteral("КОНЕЦ")}});
    // Row 49 of the source is row 50 once the header row stands above it.
    const QString src = rowsBook(st, [](xlsx::Sheet& s) { s.setValue(49, 1, QStringLiteral("КОНЕЦ отчета")); });
    auto form = opened();
    form->nastr_id = ident;
    typePath(*form, src);
    click(form->Command2);
    const QStringList rows = records(st.ws("qotch.dbf"), QStringLiteral("n1"));
    const bool special = ident != 7;
    // The counts include the field line and the header record: 50 lines for the four special
    // numbers, so r1 to r48, and 51 for number 7, whose last row is the keyword row itself.
    ASSERT_EQ(rows.size(), (special ? 49 : 50) + 1);
    EXPECT_EQ(rows.last(), special ? QStringLiteral("r48") : QStringLiteral("КОНЕЦ отчета"));
  }
}

TEST(FormImp, FindkeySearchesColumnAfterColumnFromAfterA1) {
  struct Case {
    const char* what;
    std::vector<std::pair<xlsx::CellRef, QString>> cells;
    QString keyword;
    int keyColumn, row, expected;
  };
  const QString key = QStringLiteral("Начало");
  const std::vector<Case> cases{
      {"an earlier column wins over the key column", {{{7, 1}, key}, {{4, 3}, key}}, key, 3, 0, 7},
      {"part of a cell, any letter case", {{{9, 2}, QStringLiteral("ВСЕГО ИТОГО:")}}, QStringLiteral("итого"), 2, 0, 9},
      {"A1 is met last", {{{1, 1}, key}, {{5, 2}, key}}, key, 1, 0, 5},
      {"only in A1", {{{1, 1}, key}}, key, 1, 0, 1},
      {"not found", {{{3, 3}, QStringLiteral("другое")}}, key, 1, 4, 0},
      {"no keyword, no key column: the row", {}, QString(), 0, 6, 6},
      {"no keyword with a key column: none", {}, QString(), 2, 6, 0},
  };
  for (const Case& c : cases) {
    // Names the failing case by its description. The key column does not limit the search; it
    // matters when there is no keyword, where a column of 0 returns the given row and a set column
    // returns 0.
    SCOPED_TRACE(c.what);
    xlsx::Workbook b;
    xlsx::Sheet& s = b.addSheet();
    for (const auto& [at, text] : c.cells) s.setValue(at.row, at.col, text);
    // The session takes the workbook over by move, so the sheet reference `s` must not be used
    // from here on.
    SheetSession session(std::move(b));
    // The search begins after A1 and comes round to it at the end: with the key in A1 and B5 it
    // gives 5, and with the key in A1 alone it gives 1. A keyword that is nowhere gives 0, even
    // when a row was passed.
    EXPECT_EQ(findkey(session, c.keyword, c.keyColumn, c.row), c.expected);
  }
}

TEST(FormImp, KeywordsNotFoundReadFromRowOneToTheDefaultEnd) {
  Station st;
  // Both keywords are missing from the sheet. The begin falls back to row 1 and the end to the
  // default, so the result has the field line, the header record and r1 to r199.
  descriptions(st, {{3, QStringLiteral("Отчет"), 0, 1, QStringLiteral("нет такого"), 0, 2, QStringLiteral("и такого")}});
  const QString src = rowsBook(st);
  auto form = opened();
  form->nastr_id = 3;
  typePath(*form, src);
  click(form->Command2);
  const QStringList rows = records(st.ws("qotch.dbf"), QStringLiteral("n1"));
  ASSERT_EQ(rows.size(), 201);
  EXPECT_EQ(rows[2], QStringLiteral("r1"));
  EXPECT_EQ(rows.last(), QStringLiteral("r199"));
}

// LibreOffice's .xls of an .xlsx, in a profile of its own; empty when it is not installed.
QString asXls(const Station& st, const QString& xlsx) {
  const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
  if (soffice.isEmpty()) return QString();
  QProcess p;
  // A profile inside the test folder keeps the conversion apart from a LibreOffice already running
  // under the user's own profile.
  p.start(soffice, {QStringLiteral("-env:UserInstallation=file://") + st.dir.path() + QStringLiteral("/lo"), QStringLiteral("--headless"),
                    QStringLiteral("--convert-to"), QStringLiteral("xls"), QStringLiteral("--outdir"), st.dir.path() + QStringLiteral("/xls"), xlsx});
  p.waitForFinished(120000);
  // The converter keeps the base name of its source, so this path holds for the src.xlsx that
  // rowsBook() writes. A conversion that fails or runs out of time leaves no file and gives the
  // same empty result as a missing program.
  const QString out = st.dir.path() + QStringLiteral("/xls/src.xls");
  return QFile::exists(out) ? out : QString();
}

TEST(FormImp, CellsBecomeTextsOfTheOutput) {
  Station st;
  // End row 3 without a begin row leaves two rows, 1 and 2, the ones changed below.
  descriptions(st, {{1, QStringLiteral("Отчет"), 0, 0, {}, 3}});
  const QString longText = QString(300, QChar(u'ж'));
  const QString src = rowsBook(st, [&](xlsx::Sheet& s) {
    s.setValue(1, 1, Decimal::parse(QStringLiteral("1234.5")).value());
    // The output writes a date as day/month/year with slashes, 05/03/2024, whatever the number
    // format of the cell says.
    s.setValue(1, 2, QDate(2024, 3, 5));
    s.setNumberFormat(xlsx::Range(1, 2, 1, 2), QStringLiteral("dd.mm.yyyy"));
    // 300 letters against a field of 234: the text is cut at the width of the field.
    s.setValue(1, 4, longText);
    // A text made of digits keeps its leading zeros and gets no decimals, unlike the number in
    // column 1.
    s.setValue(1, 5, QStringLiteral("0012"));
    // One column past the 81 that are read, so n82 has to stay empty.
    s.setValue(1, 82, QStringLiteral("за краем"));
    s.setValue(2, 1, QStringLiteral("общая"));
    // Covers B2, which rowsBook() filled with 2. The merged text comes out in n1 alone, and n2 and
    // n3 are empty.
    s.merge(xlsx::Range(2, 1, 2, 3));
  });
  const QString xls = asXls(st, src);
  for (const QString& path : {src, xls}) {
    // An empty path means that there is no .xls to read; the .xlsx pass is still made in full.
    if (path.isEmpty()) continue;
    SCOPED_TRACE(path.toStdString());
    shell::dfoxus = st.dir.path() + QStringLiteral("/ws/");
    auto form = opened();
    form->nastr_id = 1;
    typePath(*form, path);
    click(form->Command2);
    ASSERT_TRUE(form->released());
    // dbfread strips here; the width of the number is checked on the raw record below.
    const QStringList rows = records(st.ws("qotch.dbf"), QStringLiteral("n1,n2,n3,n4,n5,n81,n82"));
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows[2], QStringLiteral("1234.50|05/03/2024||") + longText.left(234) + QStringLiteral("|0012||"));
    EXPECT_EQ(rows[3], QStringLiteral("общая||||||"));
    auto t = DbfTable::open(st.ws("qotch.dbf"), OpenMode::ReadOnly);
    // Records are numbered from 1 and the first one is the header record, so number 2 is sheet row
    // 1. Its number is right-aligned in 20 characters.
    EXPECT_EQ(t->read(2).text(0).left(20), QStringLiteral("1234.50").rightJustified(20));
  }
  // GTEST_SKIP() leaves the test at once, so it stands after the loop, when the .xlsx has already
  // been checked.
  if (xls.isEmpty()) GTEST_SKIP() << "no LibreOffice: the .xls case was not run";
}

TEST(FormImp, FailuresImportNothingAndKeepTheFormOpen) {
  Station st;
  descriptions(st, {{1, QStringLiteral("Отчет"), 0, 0, {}, 0}});
  const QString doc = st.file("отчет.doc");
  // Creates an empty document, so the first path exists and is turned down for its type, while the
  // second one names a file that is not there.
  QFile(doc).open(QIODevice::WriteOnly);
  for (const QString& path : {doc, st.file("нет.xls")}) {
    SCOPED_TRACE(path.toStdString());
    st.ui.clear();
    // Stands for the user closing the file chooser without a choice, which must leave the path as
    // typed.
    st.ui.cancel();
    auto form = opened();
    typePath(*form, path);
    click(form->Command2);
    EXPECT_FALSE(form->released());
    EXPECT_FALSE(QFile::exists(st.ws("qotch.dbf")));
    // The order matters: first the waiting message, then the chooser that opens because the path
    // cannot be imported.
    ASSERT_GE(st.ui.shown().size(), 2u);
    EXPECT_EQ(st.ui.shown()[0].kind, ui::Shown::Wait);
    EXPECT_EQ(st.ui.shown()[0].text, QStringLiteral("Импорт файла Excel... "));
    EXPECT_TRUE(st.ui.shown()[0].nowait);
    EXPECT_EQ(st.ui.shown()[1].kind, ui::Shown::OpenFile);
    EXPECT_EQ(st.ui.shown()[1].title, QStringLiteral("Файлы казначейства"));
    EXPECT_EQ(form->path_txt->text(), path);  // a cancelled choice keeps it
  }

  // A damaged workbook: the message, and the output of an earlier run byte for byte.
  {
    // A good import first, so that there is an output table which the failing one could damage.
    auto earlier = opened();
    typePath(*earlier, rowsBook(st));
    click(earlier->Command2);
  }
  QFile q(st.ws("qotch.dbf"));
  ASSERT_TRUE(q.open(QIODevice::ReadOnly));
  const QByteArray before = q.readAll();
  q.close();
  const QString bad = st.file("битый.xlsx");
  {
    QFile f(bad);
    f.open(QIODevice::WriteOnly);
    // The signature of a zip archive, with which an .xlsx begins, followed by text that cannot be
    // unpacked: the file fails while being opened, not because of its name.
    f.write("PK\x03\x04 это не книга");
  }
  st.ui.clear();
  auto form = opened();
  typePath(*form, bad);
  click(form->Command2);
  EXPECT_FALSE(form->released());
  const std::vector<ui::Shown> asked = st.ui.questions();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].text, QStringLiteral("Ошибка при открытии файла"));
  EXPECT_TRUE(asked[0].title.isEmpty());
  EXPECT_EQ(asked[0].buttons, ui::Buttons::Ok);
  ASSERT_TRUE(q.open(QIODevice::ReadOnly));
  // The table is opened anew and compared whole. The old output surviving means that a book which
  // cannot be read stops the import before the output is touched.
  EXPECT_EQ(q.readAll(), before);
}

TEST(FormImp, NoDescriptionReadsToTheDefaultEndAndLeavesTheSectionEmpty) {
  Station st;
  // This description would give r3 to r11 and the section "Д". Nothing of it may show when number
  // 0 or 9 is asked for: the data begin at r1 and the section is empty.
  descriptions(st, {{1, QStringLiteral("Отчет"), 3, 0, {}, 10, 0, {}, QStringLiteral("Excel"), {}, QStringLiteral("Д")}});
  const QString src = rowsBook(st);
  for (const int number : {0, 9}) {  // none chosen, one that no longer exists
    SCOPED_TRACE(number);
    auto form = opened();
    form->nastr_id = number;
    typePath(*form, src);
    click(form->Command2);
    const QStringList rows = records(st.ws("qotch.dbf"), QStringLiteral("n1"));
    // The field line, the header record and 199 rows.
    ASSERT_EQ(rows.size(), 201);
    EXPECT_EQ(rows[2], QStringLiteral("r1"));
    EXPECT_EQ(shell::rrasd.get(), QString());
  }
}

TEST(FormImp, DescriptionTableIsMadeAndUpgraded) {
  {
    Station st;
    auto form = opened();
    EXPECT_EQ(dbfread(st.table("xl_set.dbf")).section(QLatin1Char('\n'), 0, 0),
              QStringLiteral("IDENT N(10,0) VID C(254,0) BEGROW N(4,0) BEGCOL N(4,0) BEGKEY C(250,0) ENDROW N(4,0) "
                             "ENDCOL N(4,0) ENDKEY C(250,0) TIPF C(10,0) KODF C(10,0)"));
  }
  {
    // Eight fields: tipf and kodf added at opening, the rows kept.
    Station st;
    // The last argument cuts the table to its first eight fields, the shape without tipf and kodf.
    descriptions(st, {{1, QStringLiteral("Старое"), 2}}, 8);
    auto form = opened();
    const QStringList rows = records(st.table("xl_set.dbf"), QStringLiteral("ident,vid,BegRow,tipf,kodf"));
    EXPECT_TRUE(rows[0].endsWith(QStringLiteral("ENDKEY C(250,0) TIPF C(10,0) KODF C(10,0)")));
    EXPECT_EQ(rows.mid(1), QStringList{QStringLiteral("1|Старое|2||")});
  }
  {
    // Ten fields: the first import adds rasdel, "Д" everywhere, the deleted rows dropped.
    Station st;
    descriptions(st,
                 {{1, QStringLiteral("Первое")}, {2, QStringLiteral("Удалено"), 0, 0, {}, 0, 0, {}, {}, {}, {}, true},
                  {3, QStringLiteral("Третье")}},
                 10);
    const QString src = rowsBook(st);
    auto form = opened();
    form->nastr_id = 3;
    typePath(*form, src);
    click(form->Command2);
    // Opening the form brings a table up to ten fields, as in the block above; rasdel is added by
    // the import. The rewrite also drops record 2, which was marked deleted.
    const QStringList rows = records(st.table("xl_set.dbf"), QStringLiteral("ident,rasdel"));
    EXPECT_TRUE(rows[0].endsWith(QStringLiteral("KODF C(10,0) RASDEL C(1,0)")));
    EXPECT_EQ(rows.mid(1), (QStringList{QStringLiteral("1|Д"), QStringLiteral("3|Д")}));
    // The description is read after the upgrade, so the import already sees the "Д" that was just
    // filled in.
    EXPECT_EQ(shell::rrasd.get(), QStringLiteral("Д"));
  }
}

TEST(FormImp, FileTypeFilterListsTheDescriptionsAndSetsTheMask) {
  Station st;
  // The types carry the traps: " Excel" has to match after trimming and "Excelx" must not. Numbers
  // 3 and 4 have the form code "Криста", one of them with a leading blank, and belong to position
  // 3 whatever their type.
  descriptions(st, {{1, QStringLiteral("Платежки"), 0, 0, {}, 0, 0, {}, QStringLiteral("Word")},
                    {2, QStringLiteral("Реестр"), 0, 0, {}, 0, 0, {}, QStringLiteral(" Excel")},
                    {3, QStringLiteral("Выписка К"), 0, 0, {}, 0, 0, {}, QStringLiteral("Excel"), QStringLiteral(" Криста")},
                    {4, QStringLiteral("Документ К"), 0, 0, {}, 0, 0, {}, QStringLiteral("MS Word"), QStringLiteral("Криста")},
                    {5, QStringLiteral("Текст"), 0, 0, {}, 0, 0, {}, QStringLiteral("TXT")},
                    {6, QStringLiteral("Книга"), 0, 0, {}, 0, 0, {}, QStringLiteral("Excelx")}});
  struct Case {
    int position;
    QStringList names;
    QString mask;
  };
  const std::vector<Case> cases{
      {1, {QStringLiteral("Платежки")}, QStringLiteral("rtf,doc,docx")},
      {2, {QStringLiteral("Реестр")}, QStringLiteral("xls,xlsx")},
      {3, {QStringLiteral("Выписка К"), QStringLiteral("Документ К")}, QStringLiteral("xls,xlsx,rtf,doc,docx,bd*,iv*")},
      {0,
       {QStringLiteral("Платежки"), QStringLiteral("Реестр"), QStringLiteral("Выписка К"), QStringLiteral("Документ К"),
        QStringLiteral("Текст"), QStringLiteral("Книга")},
       QStringLiteral("rtf,doc,docx,xls,xlsx,bd*,iv*,zip")},
  };
  auto form = opened();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.position);
    pickPosition(*form, c.position);
    // Positions count from 1 and the combo box from 0, so position 0 is an index of -1.
    EXPECT_EQ(form->Combo1->currentIndex() + 1, c.position);
    EXPECT_EQ(listed(*form), c.names);
    EXPECT_EQ(maskAt(form->Combo1->currentIndex() + 1), c.mask);
  }
}

TEST(FormImp, ChoosingDeletingAndAddingDescriptions) {
  Station st;
  // Two descriptions share a name and the larger number comes first in the table, so the entry
  // picked in the list and the number it stands for can be told apart.
  descriptions(st, {{4, QStringLiteral("Реестр")}, {2, QStringLiteral("Реестр")}, {7, QStringLiteral("Другой")}});
  ensureTable(st.table("xl_comp.dbf"), xlCompFields());
  storeSetMap(st.table("xl_comp.dbf"), 2, {MapRow{2, 1, QStringLiteral("сумма"), 3, {}, {}}});
  auto form = opened();
  ASSERT_EQ(listed(*form), (QStringList{QStringLiteral("Реестр"), QStringLiteral("Реестр"), QStringLiteral("Другой")}));
  // The first entry is number 4: choosing it takes the smaller number of that name.
  form->vid->setFocus();
  ui::pressKey(form->vid, Qt::Key_Down);
  EXPECT_EQ(form->vid->currentIndex(), 0);
  EXPECT_EQ(form->nastr_id, 2);
  // A double click on the list takes the choice back: no number and no entry shown.
  doubleClick(form->vid);
  EXPECT_EQ(form->nastr_id, 0);
  EXPECT_EQ(form->vid->currentIndex(), -1);

  // Deleting: the question, the row marked deleted, its map kept.
  ui::pressKey(form->vid, Qt::Key_Down);
  ASSERT_EQ(form->nastr_id, 2);
  st.ui.answer(ui::Answer::Yes);
  click(form->del_but);
  ASSERT_EQ(st.ui.questions().size(), 1u);
  EXPECT_EQ(st.ui.questions()[0].text, QStringLiteral("Удалить настройки отчета 'Реестр'?"));
  EXPECT_EQ(st.ui.questions()[0].buttons, ui::Buttons::YesNo);
  EXPECT_EQ(form->nastr_id, 0);
  // One "Реестр" is left, and it is number 4, as the next line finds no description 2.
  EXPECT_EQ(listed(*form), (QStringList{QStringLiteral("Реестр"), QStringLiteral("Другой")}));
  EXPECT_FALSE(readDescription(st.table("xl_set.dbf"), 2));
  // The map row of number 2 outlives its description here; the description-driven form removes the
  // map together with the row.
  EXPECT_EQ(readMap(st.table("xl_comp.dbf"), 2).size(), 1u);
  // No: nothing changes.
  form->nastr_id = 7;
  st.ui.answer(ui::Answer::No);
  click(form->del_but);
  EXPECT_EQ(form->nastr_id, 7);
  EXPECT_TRUE(readDescription(st.table("xl_set.dbf"), 7));
}

TEST(FormImp, VariableFileKeepsPathDescriptionAndFilter) {
  Station st;
  descriptions(st, {{3, QStringLiteral("Отчет"), 0, 0, {}, 5}, {5, QStringLiteral("Справка")}});
  const QString src = rowsBook(st);
  // The variables are to be saved both when the form is closed without importing and when it
  // closes after an import.
  for (const bool import : {false, true}) {
    SCOPED_TRACE(import);
    // Each pass starts without the files of the one before, so neither old variables nor an old
    // output can satisfy the checks.
    QFile::remove(st.ws("otch.mem"));
    QFile::remove(st.ws("qotch.dbf"));
    {
      auto form = opened();
      pickPosition(*form, 2);
      // Blanks around the path are typed on purpose: the saved value and the reopened form show it
      // without them.
      typePath(*form, QStringLiteral("  ") + src + QStringLiteral("  "));
      form->vid->setFocus();
      ui::pressKey(form->vid, Qt::Key_Down);
      ASSERT_EQ(form->nastr_id, 3);
      if (import) click(form->Command2);
      else form->release();
    }
    EXPECT_EQ(QFile::exists(st.ws("qotch.dbf")), import);
    VarStore mem;
    ASSERT_TRUE(restoreMem(st.ws("otch.mem"), QStringLiteral("*"), mem));
    // The complete list of names, so a further variable written to the file would fail the test.
    EXPECT_EQ(mem.names(), (QStringList{QStringLiteral("memcombo1"), QStringLiteral("memnastrid"), QStringLiteral("mempath")}));
    EXPECT_EQ(mem.get(QStringLiteral("mempath")).text(), src);
    EXPECT_EQ(mem.get(QStringLiteral("memnastrid")).number().toInt64(), 3);
    EXPECT_EQ(mem.get(QStringLiteral("memcombo1")).number().toInt64(), 2);
    auto again = opened();
    EXPECT_EQ(again->path_txt->text(), src);
    EXPECT_EQ(again->nastr_id, 3);
    EXPECT_EQ(again->Combo1->currentText(), QStringLiteral("Excel"));
    EXPECT_EQ(again->vid->currentText(), QStringLiteral("Отчет"));
  }
  // A remembered description that no longer exists: none chosen, no entry shown.
  descriptions(st, {{5, QStringLiteral("Справка")}});
  auto form = opened();
  // otch.mem still names number 3, while the table now has just number 5. The stored number is
  // checked against the table at opening, not taken over blindly.
  EXPECT_EQ(form->nastr_id, 0);
  EXPECT_EQ(form->vid->currentIndex(), -1);
}

// A derived form as the register import builds one: positions 4 and 5, and a hook that reads
// a cell above the begin row.
class Derived : public FormImp {
 public:
  Derived() : FormImp(QStringLiteral("fixture"), QStringLiteral("Производная"), QStringLiteral("der"), QStringLiteral("qder"), QStringLiteral("file")) {
    // The two entries follow the three standard ones, which makes them positions 4 and 5. init()
    // runs in the body of this constructor, when the object is already a Derived and virtual calls
    // reach its overrides.
    offerPositions({QStringLiteral("Текст"), QStringLiteral("xlsx")});
    init();
  }
  int seenRow = 0, seenColumn = 0;
  QString above;
  // Called during the import, while the source is open in session(). Rows are numbered as in the
  // source sheet: a begin row of 7 reads "r6" above it. With a begin row of 1 there would be no
  // row above to read.
  void headfootvar(int beginRow, int beginKeyColumn) override {
    seenRow = beginRow;
    seenColumn = beginKeyColumn;
    above = session()->value(beginRow - 1, 1).text();
  }
};

TEST(FormImp, DerivedFormGetsTheHookAndItsPositions) {
  Station st;
  // The keyword stands in column A although the description names column 2. The search still finds
  // row 7, and the hook receives the 2 of the description, not the column of the match.
  descriptions(st, {{1, QStringLiteral("Реестр"), 0, 2, QStringLiteral("r7")},
                    {2, QStringLiteral("Текстовый"), 0, 0, {}, 0, 0, {}, QStringLiteral("TXT")},
                    {3, QStringLiteral("Книга"), 0, 0, {}, 0, 0, {}, QStringLiteral("xlsx")}});
  const QString src = rowsBook(st);
  Derived form;
  form.show();
  pickPosition(form, 4);
  EXPECT_EQ(listed(form), QStringList{QStringLiteral("Текстовый")});
  // A position named "Текст" brings its own mask, while one named "xlsx" uses that word as its
  // mask.
  EXPECT_EQ(maskAt(4), QStringLiteral("bd*,iv*,zip"));
  pickPosition(form, 5);
  EXPECT_EQ(listed(form), QStringList{QStringLiteral("Книга")});
  EXPECT_EQ(maskAt(5), QStringLiteral("xlsx"));
  form.nastr_id = 1;
  typePath(form, src);
  click(form.Command2);
  EXPECT_EQ(form.seenRow, 7);
  EXPECT_EQ(form.seenColumn, 2);
  EXPECT_EQ(form.above, QStringLiteral("r6"));
  EXPECT_EQ(records(st.ws("qder.dbf"), QStringLiteral("n1"))[2], QStringLiteral("r7"));
}

// Another workstation holding a table open (shared) until the guard ends.
struct HeldElsewhere {
  pid_t pid = -1;
  explicit HeldElsewhere(const QString& table) {
    int ready[2];
    if (pipe(ready) != 0) return;
    pid = fork();
    if (pid == 0) {
      auto held = DbfTable::open(table, OpenMode::Shared);
      (void)!write(ready[1], "x", 1);
      // The child keeps the table open by doing nothing, and ends by itself after 30 seconds if it
      // is not stopped earlier.
      sleep(30);
      _exit(0);
    }
    // Waits for the child's byte, so the table is already held when the constructor returns and
    // the caller opens its form.
    char c;
    (void)!read(ready[0], &c, 1);
    close(ready[0]);
    close(ready[1]);
  }
  ~HeldElsewhere() {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
};

TEST(FormImp, ATableHeldElsewhereIsReadAsItIsAndUpgradedLater) {
  Station st;
  descriptions(st, {{1, QStringLiteral("Старое"), 2}}, 8);
  const QString src = rowsBook(st);
  {
    // Declared before the form, so the form is destroyed first: its whole life, the import
    // included, falls within the time the table is held.
    HeldElsewhere other(st.table("xl_set.dbf"));
    auto form = opened();
    ASSERT_EQ(st.ui.questions().size(), 1u);
    EXPECT_TRUE(st.ui.questions()[0].text.contains(QStringLiteral("занята другим пользователем")));
    // Each field of the first line is written as "NAME C(254,0)", so counting the opening brackets
    // counts the fields. Eight means that tipf and kodf were not added.
    EXPECT_EQ(records(st.table("xl_set.dbf"), QString())[0].count(QLatin1Char('(')), 8);
    EXPECT_EQ(listed(*form), QStringList{QStringLiteral("Старое")});
    // The import reads it as it is: no section, the begin row of the description.
    form->nastr_id = 1;
    typePath(*form, src);
    click(form->Command2);
    EXPECT_TRUE(form->released());
    EXPECT_EQ(records(st.ws("qotch.dbf"), QStringLiteral("n1"))[2], QStringLiteral("r2"));
    EXPECT_EQ(shell::rrasd.get(), QString());
    // Still eight after the import, which put off adding rasdel as well; it took begin row 2 from
    // the old table and left the section empty.
    EXPECT_EQ(records(st.table("xl_set.dbf"), QString())[0].count(QLatin1Char('(')), 8);
  }
  st.ui.clear();
  auto later = opened();
  EXPECT_TRUE(st.ui.questions().empty());
  // Ten and not eleven, because opening adds tipf and kodf while rasdel waits for an import.
  EXPECT_EQ(records(st.table("xl_set.dbf"), QString())[0].count(QLatin1Char('(')), 10);
}

// A form left in folder mode (no form of the system uses it).
class FolderForm : public FormImp {
 public:
  // Leaves out the last argument, which Derived gives as "file"; without it pathtype is "dir".
  FolderForm() : FormImp(QStringLiteral("fixture"), QStringLiteral("Папка"), QStringLiteral("dirm"), QStringLiteral("qdir")) { init(); }
};

TEST(FormImp, FolderModeChoosesAFolderAndImportsNothing) {
  Station st;
  FolderForm form;
  form.show();
  EXPECT_EQ(form.pathtype, QStringLiteral("dir"));
  const QString folder = st.dir.path();
  // The answer has to be ready before the click, which opens the chooser and returns once it is
  // closed.
  st.ui.reply(folder);
  click(form.imp_fil);
  ASSERT_EQ(st.ui.shown().back().kind, ui::Shown::Folder);
  EXPECT_EQ(st.ui.shown().back().title, QStringLiteral("Файлы казначейства"));
  EXPECT_EQ(form.path_txt->text(), folder);
  st.ui.clear();
  // With an existing folder in the path the import button neither closes the form nor writes an
  // output.
  click(form.Command2);
  EXPECT_FALSE(form.released());
  EXPECT_FALSE(QFile::exists(st.ws("qdir.dbf")));
  // A folder that does not exist: the folder chooser again.
  typePath(form, folder + QStringLiteral("/нет"));
  st.ui.clear();
  click(form.Command2);
  EXPECT_EQ(st.ui.shown().back().kind, ui::Shown::Folder);
}

TEST(FormImp, AddButtonMakesTheNewDescriptionTheChosenOne) {
  Station st;
  descriptions(st, {{1, QStringLiteral("Первое")}});
  ui::MainWindow main;
  ForImp form(QStringLiteral("otch"), QStringLiteral("qotch"));
  bool checked = false;
  // The zero timer fires once runForm() below has started the event loop, so the steps run while
  // the form is really in use.
  QTimer::singleShot(0, &form, [&] {
    // Queued before the click, because the click returns only after the editor has closed. This
    // inner step runs in the event loop of the editor, finds its window, types the name and
    // confirms.
    QTimer::singleShot(0, &form, [&] {
      XSet* editor = openWidget<XSet>();
      ASSERT_TRUE(editor);
      ui::typeText(editor->findChild<QLineEdit*>(QStringLiteral("vid")), QStringLiteral("Новое"));
      click(editor->findChild<QPushButton*>(QStringLiteral("ok_but")));
    });
    click(form.add_but);
    // The editor is closed by now: the new description got the number after 1, and the form has
    // read its list again and chosen the new entry.
    EXPECT_EQ(form.nastr_id, 2);
    EXPECT_EQ(form.vid->currentText(), QStringLiteral("Новое"));
    EXPECT_EQ(listed(form), (QStringList{QStringLiteral("Первое"), QStringLiteral("Новое")}));
    // Reached after the checks above and tested after the loop, so a timer that did not fire
    // cannot pass for success. The release that follows is what lets runForm() return.
    checked = true;
    form.release();
  });
  ui::runForm(main, form);
  EXPECT_TRUE(checked);
}

}  // namespace
}  // namespace orve::import::test
