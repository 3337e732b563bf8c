// The register import's readers through the form's window: treasury text registers (also in
// archives made by Python's zipfile), xlsx workbooks through the converter's text file read
// back by openpyxl, and the register workbooks by layout with their review browses.
#include <gtest/gtest.h>

#include <QDirIterator>
#include <QLineEdit>
#include <QTimer>

#include "import/readers.h"
#include "import/tests/documents.h"
#include "import/tests/fixture.h"
#include "platform/core/codepage.h"
#include "platform/core/datetext.h"
#include "platform/ui/browse.h"
#include "platform/ui/mainwindow.h"

namespace orve::import::test {
namespace {

// The program's readers in place for a test; the earlier ones back afterwards.
struct Readers {
  // setRegisterReader() hands back the reader it replaces, so this map holds what each branch had
  // before the test. An entry may be an empty reader if nothing was registered; it is put back
  // just the same.
  std::map<Branch, RegisterReader> before;
  // Every listed branch is emptied before registerReaders() runs, so a test can only pass on a
  // reader that call has put in place, not on one left from earlier. A branch that gains a reader
  // must be added to this list too, or its earlier reader is neither cleared nor restored.
  Readers() {
    for (Branch b : {Branch::Xlsx, Branch::TextIncomes, Branch::TextExpenses, Branch::ByCode, Branch::PaymentDocuments,
                     Branch::PersonalAccounts, Branch::ByOrganisations, Branch::ExpenseReport})
      before[b] = setRegisterReader(b, {});
    registerReaders();
  }
  // Runs at the end of each scope that declares a Readers, also when an ASSERT leaves the test
  // early, so the next case starts from the same registrations.
  ~Readers() {
    for (auto& [b, r] : before) setRegisterReader(b, r);
  }
};

// Watches for review browses: notes each title, types `typed` into field `field` of the first
// row when asked, and ends the browse (Ctrl+W keeps what was typed, else Esc).
struct ReviewWatch {
  // The browse opens while import() is still inside its click, so the test body cannot act on it;
  // the timer does. A watch therefore has to be created before import() is called.
  QTimer timer;
  // One entry for each tick that finds an open browse. A test that expects exactly one title thus
  // also checks that the first key press ended the browse, since a browse still open would be
  // noted again 5 ms later.
  QStringList titles;
  // Both are set by the test after construction and before the import. With `typed` empty the
  // browse is only noted and left by Esc, and `field` is not looked at.
  QString field, typed;
  ReviewWatch() {
    timer.setInterval(5);
    QObject::connect(&timer, &QTimer::timeout, [this] {
      for (QWidget* w : QApplication::allWidgets()) {
        auto* b = qobject_cast<ui::BrowseWindow*>(w);
        // An ended browse may still be among the application's widgets; without this test its
        // title would be noted a second time.
        if (!b || b->ended()) continue;
        titles << b->title();
        if (!typed.isEmpty()) {
          // Row 0 is the only row edited. The tests use this to see whether a correction typed in
          // the first row reaches the other rows as well.
          const QModelIndex at = b->model().index(0, b->model().columnOfField(field));
          b->view().setCurrentIndex(at);
          b->view().edit(at);
          // The view may not report its editor as the index widget, so the focused widget is tried
          // next. If neither is a line edit, nothing is typed and the code falls through to Esc;
          // the expected rows then show the missing correction.
          auto* editor = qobject_cast<QLineEdit*>(b->view().indexWidget(at));
          if (!editor) editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
          if (editor) {
            editor->setText(typed);
            // Return commits the text from the editor to the row, and only then does Ctrl+W close
            // the browse. In the other order the typed value could still be sitting in the editor.
            ui::pressKey(editor, Qt::Key_Return);
            ui::pressKey(&b->view(), Qt::Key_W, Qt::ControlModifier);
            return;
          }
        }
        ui::pressKey(&b->view(), Qt::Key_Escape);
        // One browse is handled per tick. Closing it may change the set of widgets, so the loop
        // over the list taken earlier is not continued.
        return;
      }
    });
    timer.start();
  }
};

// Builds a layout description whose name follows from its number: layout(93, ...) is called
// "Реестр 93", the text the EditorWatch checks look for. `begRow` is the first row to read; tests
// of sheets with a heading row above the data pass 2.
Desc layout(int ident, const QString& tipf, const QString& rasdel, const QString& kodf = QString(), int begRow = 1) {
  Desc d{ident, QStringLiteral("Реестр %1").arg(ident)};
  d.begRow = begRow;
  d.tipf = tipf;
  d.rasdel = rasdel;
  d.kodf = kodf;
  return d;
}

// A line of `n` fields, the fields given set.
QString line(int n, const std::map<int, QString>& set) {
  // Positions count from 1, as in the layouts. A field not given gets its own number as text, so
  // line(3, {{2, "a"}}) is "x1|a|x3". A reader that takes the wrong position then brings a
  // telltale "x3" into the result instead of an unnoticed blank.
  QStringList f;
  for (int i = 1; i <= n; ++i) f << (set.count(i) ? set.at(i) : QStringLiteral("x%1").arg(i));
  return f.join(QLatin1Char('|'));
}

// The lines end in CRLF, the last one included, and are written in cp1251. A test that needs
// another code page encodes the text itself and calls writeFile().
void writeLines(const QString& path, const QStringList& lines) { writeFile(path, toCp1251(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"))); }

// Creates the table afresh, dropping a file of that name first. Values go in by position, so a row
// shorter than the field list leaves its remaining fields blank, and the order of `fields` must
// match the order in each row.
void table(const QString& path, const std::vector<DbfField>& fields, const std::vector<std::vector<Value>>& rows) {
  QFile::remove(path);
  auto t = DbfTable::create(path, fields);
  for (const auto& row : rows) {
    DbfRecord r = t->blank();
    for (size_t i = 0; i < row.size(); ++i) r.set(int(i), row[i]);
    t->append(r);
  }
}

// Runs "Импорт" with layout `ident` at source-type position `position` over `path`.
std::unique_ptr<FotImp> import(int ident, int position, const QString& path) {
  // The whole import, with its messages and review browses, runs inside the click, so on return
  // the result table and the recorded messages can be checked. The form is returned because the
  // tests ask it whether it was released. Position 4 is used here for text registers, 5 for xlsx
  // workbooks and 0 for the register workbooks by layout.
  auto form = opened();
  pickPosition(*form, position);
  form->nastr_id = ident;
  typePath(*form, path);
  click(form->Command2);
  return form;
}

// records() puts a line describing the structure before the rows; mid(1) drops it, so a table
// without rows compares equal to an empty list. The fields come joined by "|" in the order asked
// for.
QStringList vipis(const Station& st, const char* fields) { return records(st.ws("q_vipis.dbf"), QString::fromLatin1(fields)).mid(1); }

// With -c, Python sees the first of `args` as sys.argv[1]. A failed assert or any other uncaught
// exception in the script gives a non-zero exit code, which is how the checks written in Python
// report to the test.
int python(const QString& script, const QStringList& args = {}) {
  QProcess p;
  p.start(QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral("-c"), script} + args);
  p.waitForFinished();
  return p.exitCode();
}

// Twenty characters, the length the text readers ask of a code. Tests make a bad one from it by
// cutting it to 19 characters or adding a digit to make 21.
const QString kCode = QStringLiteral("18210102010011000110");

// The three layout codes differ only in a full stop and an asterisk, yet "BD4" has its fields in
// other places than "BD4." and "BD4.*". Each case writes the same register at its own positions
// and expects the same rows, so a mix-up of the layouts shows at once.
TEST(TextRegisters, IncomesOfTheBd4LayoutsTakeTheirFieldsAndThePayersAccount) {
  struct Case {
    const char* kodf;
    int fields;
    // The key is the number of the value in the list, the value its position in the line: {7, 38}
    // means the code stands in field 38.
    std::map<int, int> at;  // ndp, ddp, sumpl, pri, inn, name, kod → position
  };
  const std::vector<Case> cases{{"BD4.", 45, {{1, 4}, {2, 5}, {3, 7}, {4, 10}, {5, 16}, {6, 18}, {7, 38}}},
                                {"BD4.*", 45, {{1, 4}, {2, 5}, {3, 7}, {4, 10}, {5, 16}, {6, 18}, {7, 38}}},
                                {"BD4", 50, {{1, 5}, {2, 6}, {3, 7}, {4, 31}, {5, 12}, {6, 14}, {7, 33}}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kodf);
    Station st;
    Readers readers;
    descriptions(st, {layout(90, QStringLiteral("TXT"), QStringLiteral("Д"), QString::fromLatin1(c.kodf))});
    // Two organisations share the short name: the first in the classifier's key order counts.
    table(st.dir.file(QStringLiteral("bsporg1.dbf")),
          {DbfField::C("inn", 12), DbfField::C("korg", 40), DbfField::C("nrs", 20), DbfField::C("nomb", 9)},
          {{QStringLiteral("5500000002"), QStringLiteral("ООО Ромашка"), QStringLiteral("40702810900000000009"), QStringLiteral("1")},
           {QStringLiteral("7701000001"), QStringLiteral("ИП Петров"), QStringLiteral("40702810100000000001"), QStringLiteral("1")},
           {QString(), QStringLiteral("ООО Ромашка"), QStringLiteral("40702810500000000005"), QStringLiteral("1")}});
    // Puts the four values that vary and three fixed ones at the positions of the current case.
    // The fixed date and amount come back as 2024-03-05 and 1500.5 in the result.
    const auto row = [&](const QString& ndp, const QString& inn, const QString& name, const QString& kod) {
      std::map<int, QString> f{{c.at.at(1), ndp}, {c.at.at(2), QStringLiteral("05.03.2024")}, {c.at.at(3), QStringLiteral("1500.50")},
                               {c.at.at(4), QStringLiteral("Налог за март")}, {c.at.at(5), inn}, {c.at.at(6), name}, {c.at.at(7), kod}};
      return line(c.fields, f);
    };
    const QString src = st.file("r1.bd4");
    // The heading line and the last line are dropped because their codes, "КБК" and a 21-character
    // one, are not 20 characters long. The four between them show the account's sources: by tax
    // number, by name when the number is "0", and otherwise the first 20 characters of the name,
    // as in "Неизвестный плательщ". The document number 1234567890 is cut to its first six
    // characters, 123456.
    writeLines(src, {row(QStringLiteral("Номер"), QStringLiteral("ИНН"), QStringLiteral("Плательщик"), QStringLiteral("КБК")),
                     row(QStringLiteral("1234567890"), QStringLiteral("7701000001"), QStringLiteral("Петров"), kCode),
                     row(QStringLiteral("22"), QStringLiteral("0"), QStringLiteral("ООО Ромашка"), kCode),
                     row(QStringLiteral("33"), QStringLiteral("0"), QStringLiteral("Неизвестный плательщик из района"), kCode),
                     row(QStringLiteral("44"), QString(), QStringLiteral("ИП Петров"), kCode),
                     row(QStringLiteral("55"), QStringLiteral("7701000001"), QStringLiteral("Петров"), kCode + QLatin1Char('1'))});
    shell::rbasa = QStringLiteral("dohod");
    auto form = import(90, 4, src);
    EXPECT_TRUE(form->released());
    // The section comes from the layout's description and is left in the shell's value by the
    // import.
    EXPECT_EQ(shell::rrasd.get(), QStringLiteral("Д"));
    EXPECT_EQ(vipis(st, "ndp,ddp,sumpl,pri,inn,k_name,kod,rasd,nrs"),
              (QStringList{QStringLiteral("123456|2024-03-05|1500.5|Налог за март|7701000001|Петров|%1|Д|40702810100000000001").arg(kCode),
                           QStringLiteral("22|2024-03-05|1500.5|Налог за март|0|ООО Ромашка|%1|Д|40702810500000000005").arg(kCode),
                           QStringLiteral("33|2024-03-05|1500.5|Налог за март|0|Неизвестный плательщик из района|%1|Д|Неизвестный плательщ").arg(kCode),
                           // An empty tax number matches no organisation.
                           QStringLiteral("44|2024-03-05|1500.5|Налог за март||ИП Петров|%1|Д|ИП Петров").arg(kCode)}));
  }
}

// Each case fixes where one kind of layout keeps its code and amount: incomes with "*" in fields 2
// and 7, other incomes in 5 and 6, expenses with "*" in 9 and 11 beside the tax numbers in 6 and
// 7, other expenses in 5 and 7.
TEST(TextRegisters, OtherLayoutsOfIncomesAndExpenses) {
  struct Case {
    const char* what;
    QString rasdel, kodf;
    QStringList lines;
    QStringList rows;  // kod|sumpl|rasd|inn|kpp
  };
  const QString c = kCode;
  // Edge cases travel with the layouts. Quotes around a field are taken off, so "5" in quotes
  // gives 5.0; a line of six fields has no field 7 and still gives a row with amount 0.0; "7,5" is
  // read as 7.5; a negative amount stays. A 19-character code and a heading line of two fields
  // give no row.
  const std::vector<Case> cases{
      {"incomes *", QStringLiteral("Д"), QStringLiteral("*"),
       {line(10, {{2, c}, {7, QStringLiteral("10.25")}}), line(12, {{2, QStringLiteral("\"") + c + QStringLiteral("\"")}, {7, QStringLiteral("\"5\"")}}),
        line(6, {{2, c}})},
       {c + QStringLiteral("|10.25|Д||"), c + QStringLiteral("|5.0|Д||"), c + QStringLiteral("|0.0|Д||")}},
      {"incomes other", QStringLiteral("Д"), QStringLiteral("R1"), {line(8, {{5, c}, {6, QStringLiteral("7,5")}}), line(8, {{5, c.left(19)}})},
       {c + QStringLiteral("|7.5|Д||")}},
      {"expenses *", QStringLiteral("Р"), QStringLiteral("*"),
       {line(12, {{6, QStringLiteral("7701000001")}, {7, QStringLiteral("7701010011")}, {9, c}, {11, QStringLiteral("300")}})},
       {c + QStringLiteral("|300.0|Р|7701000001|7701010011")}},
      {"expenses other", QStringLiteral("Р"), QString(), {line(8, {{5, c}, {7, QStringLiteral("-2.5")}}), QStringLiteral("Заголовок|реестра")},
       {c + QStringLiteral("|-2.5|Р||")}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Station st;
    Readers readers;
    descriptions(st, {layout(91, QStringLiteral("TXT"), k.rasdel, k.kodf)});
    const QString src = st.file("r.txt");
    writeLines(src, k.lines);
    // Watches only to prove that nothing opens: a text register reports through messages, not
    // through a review browse, so the list of titles must stay empty.
    ReviewWatch reviews;
    auto form = import(91, 4, src);
    EXPECT_TRUE(form->released());
    EXPECT_TRUE(reviews.titles.isEmpty());
    EXPECT_EQ(vipis(st, "kod,sumpl,rasd,inn,kpp"), k.rows);
  }
}

// The same register saved in cp866 and in cp1251: the same rows, the payer found by his name in
// both, and the protocol line naming the code page and how it was chosen; a layout naming its
// code page is read in it. Lines left out are counted with their reason.
TEST(TextRegisters, ACp866AndACp1251RegisterGiveTheSameRows) {
  struct Case {
    const char* what;
    // The code page the bytes are really written in. Together with `tipf` it separates the two
    // ways of choosing: "TXT" leaves the reader to judge by the bytes, "TXT866" names the page
    // itself.
    CodePage written;
    QString tipf;
    QString protocol;
  };
  // Of the five lines below, two are taken and two are counted as left out, one for each reason.
  // The heading line stands in neither count, although its amount and code are no better than
  // those of the bad lines.
  const QString counted = QStringLiteral(": принято строк: 2; не принято строк: 2 (сумма не число — 1, код не из 20 знаков — 1).");
  const std::vector<Case> cases{
      {"cp1251 told by the bytes", CodePage::Cp1251, QStringLiteral("TXT"), QStringLiteral("Реестр прочитан в кодировке cp1251 (по содержимому файла)") + counted},
      {"cp866 told by the bytes", CodePage::Cp866, QStringLiteral("TXT"), QStringLiteral("Реестр прочитан в кодировке cp866 (по содержимому файла)") + counted},
      {"cp866 named by the layout", CodePage::Cp866, QStringLiteral("TXT866"), QStringLiteral("Реестр прочитан в кодировке cp866 (по описанию)") + counted},
  };
  // The positions are those of the "BD4." layout, the same as in the previous test: 4, 5, 7, 10,
  // 16, 18 and 38.
  const auto row = [](const QString& inn, const QString& name, const QString& sum, const QString& kod) {
    return line(45, {{4, QStringLiteral("17")}, {5, QStringLiteral("05.03.2024")}, {7, sum}, {10, QStringLiteral("Налог на доходы физических лиц")},
                     {16, inn}, {18, name}, {38, kod}});
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Station st;
    Readers readers;
    descriptions(st, {layout(90, c.tipf, QStringLiteral("Д"), QStringLiteral("BD4."))});
    // The organisation has a name but no tax number, so its account can be found only if the name
    // was decoded properly. With the wrong code page the row would get the garbled name in place
    // of the account.
    table(st.dir.file(QStringLiteral("bsporg1.dbf")),
          {DbfField::C("inn", 12), DbfField::C("korg", 40), DbfField::C("nrs", 20), DbfField::C("nomb", 9)},
          {{QString(), QStringLiteral("ООО Ромашка"), QStringLiteral("40702810500000000005"), QStringLiteral("1")}});
    // "Щукин Ёжик Съеденович" carries letters that are easily lost between code pages: Ё lies
    // outside the main run of letters in both. His tax number is not in the classifier, so the
    // account field gets the first 20 of the name's 21 characters, "Щукин Ёжик Съеденови".
    const QStringList lines{row(QStringLiteral("ИНН"), QStringLiteral("Плательщик"), QStringLiteral("Сумма"), QStringLiteral("КБК")),
                            row(QStringLiteral("0"), QStringLiteral("ООО Ромашка"), QStringLiteral("1500.50"), kCode),
                            row(QStringLiteral("7701000001"), QStringLiteral("Щукин Ёжик Съеденович"), QStringLiteral("20"), kCode),
                            row(QStringLiteral("7701000001"), QStringLiteral("Щукин"), QStringLiteral("сто рублей"), kCode),
                            row(QStringLiteral("7701000001"), QStringLiteral("Щукин"), QStringLiteral("30"), kCode + QLatin1Char('1'))};
    const QString src = st.file("r1.bd4");
    writeFile(src, encode(c.written, lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")));
    auto form = import(90, 4, src);
    EXPECT_TRUE(form->released());
    EXPECT_EQ(vipis(st, "k_name,nrs,pri,sumpl"),
              (QStringList{QStringLiteral("ООО Ромашка|40702810500000000005|Налог на доходы физических лиц|1500.5"),
                           QStringLiteral("Щукин Ёжик Съеденович|Щукин Ёжик Съеденови|Налог на доходы физических лиц|20.0")}));
    // Compares the complete list of messages, so a second message about the same file would fail
    // the test too.
    EXPECT_EQ(st.ui.texts(), QStringList{c.protocol});
  }
  // An empty file says so.
  Station st;
  // A new Station and Readers, because those of the loop ended with its last case.
  Readers readers;
  descriptions(st, {layout(91, QStringLiteral("TXT"), QStringLiteral("Р"))});
  // With no bytes to judge by, the reader settles on cp1251 and the message still says "by the
  // contents". Zero rows are not taken for a failure: the message gives the reason instead.
  writeFile(st.file("r.txt"), QByteArray());
  auto form = import(91, 4, st.file("r.txt"));
  EXPECT_EQ(st.ui.texts(), QStringList{QStringLiteral("Реестр прочитан в кодировке cp1251 (по содержимому файла): принято строк: 0; строк нет: файл пуст.")});
  EXPECT_EQ(vipis(st, "kod"), QStringList());
}

// Both sections are tried because incomes and expenses of text registers have readers of their
// own. In each the form stays unreleased, so the user can choose another file.
TEST(TextRegisters, AnEmptyPathOrAMissingFileStopsWithAMessage) {
  for (const QString& rasdel : {QStringLiteral("Д"), QStringLiteral("Р")}) {
    SCOPED_TRACE(rasdel.toStdString());
    Station st;
    Readers readers;
    descriptions(st, {layout(91, QStringLiteral("TXT"), rasdel, QStringLiteral("BD4."))});
    auto form = import(91, 4, QString());
    EXPECT_FALSE(form->released());
    ASSERT_EQ(st.ui.questions().size(), 1u);
    EXPECT_EQ(st.ui.questions()[0].text, QStringLiteral("Не выбран файл импорта"));
    EXPECT_EQ(st.ui.questions()[0].title, QStringLiteral("Прерывание"));
    // The same station serves the second import. Without the clear the first message would still
    // be counted and the size check below would see two.
    st.ui.clear();
    auto again = import(91, 4, st.file("нет.bd4"));
    EXPECT_FALSE(again->released());
    ASSERT_EQ(st.ui.questions().size(), 1u);
    // Only the file's name is looked for; the rest of the wording is left open.
    EXPECT_TRUE(st.ui.questions()[0].text.contains(QStringLiteral("нет.bd4")));
  }
}

// Each case makes an archive with a short Python script, imports it, and then compares three
// things: the folder beside the archive, the places a badly named member could have reached, and
// the message shown or the rows taken.
TEST(TextRegisters, ArchivesAreUnpackedAsideAndTheirBd4FilesCopiedBesideThem) {
  const QString bd4 = line(45, {{4, QStringLiteral("77")}, {7, QStringLiteral("12")}, {38, kCode}});
  struct Case {
    const char* what;
    QString script;      // makes sys.argv[1] (the archive) beside sys.argv[2] (the bd4 text)
    QString message;     // the message, the archive's path replacing %1; empty: imported
  };
  // The register lies two levels deep: r1.bd4 inside in.zip inside the archive, with a readme.txt
  // next to in.zip. Only r1.bd4 may turn up beside the archive, so the inner archive and the other
  // file must be passed over.
  const QString inner = QStringLiteral(
      "import sys,zipfile,io\n"
      "b=io.BytesIO()\n"
      "with zipfile.ZipFile(b,'w') as z: z.writestr('r1.bd4', open(sys.argv[2],'rb').read())\n"
      "with zipfile.ZipFile(sys.argv[1],'w') as z: z.writestr('in.zip', b.getvalue()); z.writestr('readme.txt','x')\n");
  // The well-named r2.bd4 is written before the member with the bad name. The expected folder
  // holds the archive alone, so a bad name anywhere refuses the whole archive and r2.bd4 must not
  // be left behind. `name` is a Python literal with its quotes, hence the doubled escaping of the
  // drive path.
  const auto hostile = [](const char* name) {
    return QStringLiteral("import sys,zipfile\nwith zipfile.ZipFile(sys.argv[1],'w') as z:\n"
                          "  z.writestr('r2.bd4', open(sys.argv[2],'rb').read())\n"
                          "  i=zipfile.ZipInfo('dummy'); i.filename=%1; z.writestr(i, open(sys.argv[2],'rb').read())\n")
        .arg(QString::fromUtf8(name));
  };
  // The damaged archive is the nested one with bytes 60 to 199 set to zero. Exactly 140 bytes
  // replace 140, so the length and the position of everything after them stay the same.
  const std::vector<Case> cases{
      {"nested", inner, QString()},
      {"parent", hostile("'../x.bd4'"), QStringLiteral("Архив %1 содержит файл с недопустимым именем: ../x.bd4")},
      {"absolute", hostile("'/x.bd4'"), QStringLiteral("Архив %1 содержит файл с недопустимым именем: /x.bd4")},
      {"drive", hostile("'C:\\\\x.bd4'"), QStringLiteral("Архив %1 содержит файл с недопустимым именем: C:\\x.bd4")},
      {"no bd4", QStringLiteral("import sys,zipfile\nwith zipfile.ZipFile(sys.argv[1],'w') as z: z.writestr('a.txt','x')\n"),
       QStringLiteral("В файле %1 не обнаружено текстовых файлов")},
      {"damaged", inner + QStringLiteral("d=bytearray(open(sys.argv[1],'rb').read()); d[60:200]=bytes(140); open(sys.argv[1],'wb').write(d)\n"),
       QStringLiteral("damaged")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Station st;
    Readers readers;
    descriptions(st, {layout(90, QStringLiteral("TXT"), QStringLiteral("Д"), QStringLiteral("BD4."))});
    // The archive gets a folder of its own, so that listing it shows just what the import put
    // beside it. The source text stays one level up, where it cannot be mistaken for an unpacked
    // file.
    QDir().mkpath(st.file("in"));
    const QString text = st.file("bd4.src");
    writeLines(text, {bd4});
    const QString archive = st.file("in/REESTR.ZIP");
    // An ASSERT, since without the archive every later check of this case would speak of something
    // else.
    ASSERT_EQ(python(c.script, {archive, text}), 0);
    auto form = import(90, 4, archive);
    QStringList beside = QDir(st.file("in")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    // QStringList::sort() compares by character codes, so capitals come first: "REESTR.ZIP" before
    // "r1.bd4". The expected list relies on that order.
    beside.sort();
    // Nothing is left unpacked in the workstation folder, nothing written outside the folder.
    EXPECT_EQ(QDir(st.ws("")).entryList({QStringLiteral("zip-*")}, QDir::AllEntries), QStringList());
    // "../x.bd4" would land here if it were resolved from the archive's folder. The next line
    // covers the workstation folder, the parent of a zip-* folder there, and the one after it the
    // root, for the absolute name.
    EXPECT_FALSE(QFile::exists(st.file("x.bd4")));
    EXPECT_FALSE(QFile::exists(st.ws("x.bd4")));
    EXPECT_FALSE(QFile::exists(QStringLiteral("/x.bd4")));
    if (c.message.isEmpty()) {
      EXPECT_TRUE(form->released());
      EXPECT_EQ(beside, (QStringList{QStringLiteral("REESTR.ZIP"), QStringLiteral("r1.bd4")}));
      // The copy must be the same byte for byte, with no change of code page or line ends on the
      // way.
      EXPECT_EQ(readFile(st.file("in/r1.bd4")), readFile(text));
      EXPECT_EQ(vipis(st, "ndp,sumpl,kod"), QStringList{QStringLiteral("77|12.0|") + kCode});
      continue;
    }
    EXPECT_FALSE(form->released());
    EXPECT_EQ(beside, QStringList{QStringLiteral("REESTR.ZIP")});
    EXPECT_EQ(vipis(st, "kod"), QStringList());
    ASSERT_EQ(st.ui.questions().size(), 1u);
    const QString shown = st.ui.questions()[0].text;
    // "damaged" stands for a message whose wording is not fixed here: it only has to name the
    // archive. The other cases compare the full text with the path filled in.
    if (c.message == QStringLiteral("damaged")) EXPECT_TRUE(shown.contains(archive)) << shown.toStdString();
    else EXPECT_EQ(shown, c.message.arg(archive));
  }
}

// ---- xlsx workbooks ----

TEST(XlsxRegisters, IncomesReadTheConvertersTextOfTheActiveSheet) {
  Station st;
  Readers readers;
  ui::MainWindow main;
  descriptions(st, {layout(92, QStringLiteral("xlsx"), QStringLiteral("Д"))});
  // Field 2 is mapped twice, to column 7 and to column 5. The amounts below stand in column 5 and
  // column 7 is empty, so the expected rows show that the mapping to column 5 is the one used.
  mapRows(st, {{92, 1, QStringLiteral("Код"), 2}, {92, 2, QStringLiteral("Сумма"), 7}, {92, 2, QStringLiteral("Сумма"), 5}});
  xlsx::Workbook b;
  b.addSheet(QStringLiteral("Пусто")).setValue(1, 1, QStringLiteral("не этот лист"));
  xlsx::Sheet& s = b.addSheet(QStringLiteral("Реестр"));
  // Sheets count from 1 here, so 2 is "Реестр". Were the first sheet read instead, the result
  // would hold none of the rows expected below.
  b.setActiveSheet(2);
  // The cells are chosen for what they do to a text file split by "|": a bar and a line break
  // inside a text, a date, an amount written as text with a comma, and numbers. The code in row 3
  // differs from kCode only in its last digit, 1 instead of 0, and is counted as no code. The
  // total is 1234.56 - 0.5 = 1234.06.
  const std::vector<std::tuple<int, int, Value>> cells{
      {1, 1, QStringLiteral("Реестр | доходов")}, {1, 2, QStringLiteral("Код")},  {1, 5, QStringLiteral("Сумма")},
      {2, 1, QDate(2024, 3, 5)},                   {2, 2, kCode},                  {2, 5, QStringLiteral("1234,56")},
      {3, 2, QStringLiteral("18210102010011000111")}, {3, 5, Value(dec("10"))},
      {4, 2, kCode},                               {4, 5, Value(dec("-0.5"))},     {4, 6, QStringLiteral("две\nстроки")}};
  for (const auto& [r, c, v] : cells) s.setValue(r, c, v);
  const QString src = st.file("реестр.xlsx");
  xlsx::writeXlsx(b, src);
  ReviewWatch reviews;
  auto form = import(92, 5, src);
  // Unlike the imports of text registers, this one leaves the form open and asks the user to close
  // it.
  EXPECT_FALSE(form->released());
  EXPECT_EQ(st.ui.texts(), (QStringList{QStringLiteral("Выполняется импорт. Нажмите любую клавишу."), QStringLiteral("Закройте форму импорта")}));
  EXPECT_EQ(reviews.titles, QStringList{QStringLiteral("Доходы по реестру на сумму 1 234.06; не принято строк: 1 (нет кода — 1)")});
  EXPECT_EQ(vipis(st, "kod,sumpl,rasd"), (QStringList{kCode + QStringLiteral("|1234.56|Д"), kCode + QStringLiteral("|-0.5|Д")}));
  // The text holds the active sheet's cells as openpyxl reads them.
  const QString check = QStringLiteral(
      "import sys,openpyxl,datetime\n"
      "ws=openpyxl.load_workbook(sys.argv[1]).active\n"
      "lines=open(sys.argv[2],encoding='cp1251',newline='').read().split('\\r\\n')[:-1]\n"
      "assert len(lines)==ws.max_row,(len(lines),ws.max_row)\n"
      "for row,l in zip(ws.iter_rows(),lines):\n"
      "  f=l.split('|') if l else []\n"
      "  assert len(f)==max([c.column for c in row if c.value is not None],default=0),(l,)\n"
      "  for c,t in zip(row,f):\n"
      "    v=c.value\n"
      "    if v is None: assert t=='',(t,)\n"
      "    elif isinstance(v,datetime.datetime): assert t==v.strftime('%d.%m.%Y'),(t,v)\n"
      "    elif isinstance(v,(int,float)): assert float(t)==v,(t,v)\n"
      "    else: assert t==v.replace('|',' ').replace('\\n',' '),(t,v)\n");
  // The script opens the text with newline='' so that Python leaves CRLF alone, then walks both
  // side by side. Each line must have fields up to the row's last filled cell, an empty cell gives
  // an empty field, dates are written as dd.mm.yyyy, and bars and line breaks inside texts have
  // become spaces so that they cannot split a row.
  EXPECT_EQ(python(check, {src, st.ws("f_151_1.txt")}), 0);

  // A workbook that cannot be read: the earlier text goes and nothing is read.
  writeFile(st.ws("f_151_1.txt"), toCp1251(QStringLiteral("x|") + kCode + QStringLiteral("|||5\r\n")));
  // Removed beforehand so that its absence at the end proves the failed import did not create it.
  QFile::remove(st.ws("q_vipis.dbf"));
  const QString bad = st.file("плохая.xlsx");
  // Starts with the signature of a zip archive, as an xlsx file does, but nothing valid follows. A
  // look at the first bytes alone would take it for a workbook.
  writeFile(bad, "PK\x03\x04 не книга");
  st.ui.clear();
  auto again = import(92, 5, bad);
  EXPECT_FALSE(again->released());
  EXPECT_EQ(st.ui.texts(), QStringList{QStringLiteral("Ошибка при открытии файла")});
  EXPECT_FALSE(QFile::exists(st.ws("f_151_1.txt")));
  EXPECT_FALSE(QFile::exists(st.ws("q_vipis.dbf")));
}

// The code is put together from five columns in the order 4, 2, 3, 5, 6: 901 + 0104 + 9900000190 +
// 244 + 226 gives the 23 characters expected below.
TEST(XlsxRegisters, ExpensesBuildTheCodeFromItsParts) {
  Station st;
  Readers readers;
  ui::MainWindow main;
  descriptions(st, {layout(93, QStringLiteral("xlsx"), QStringLiteral("Р"))});
  std::vector<MapRow> map;
  // Field f is mapped to column f, so in this test the numbers of fields and columns can be read
  // as one.
  for (int f = 1; f <= 10; ++f) map.push_back({93, f, QStringLiteral("П%1").arg(f), f});
  mapRows(st, map);
  // Spaces around " 901 " and " 226 " are trimmed before joining. The second row lacks columns 4
  // and 6, so no complete code comes together, and its amount of 7 is left out of the total and
  // counted as having no code.
  const QString src = book(st, "расходы.xlsx",
                           {{1, 1, QStringLiteral("40204810000000000001")}, {1, 2, QStringLiteral("0104")}, {1, 3, QStringLiteral("9900000190")},
                            {1, 4, QStringLiteral(" 901 ")}, {1, 5, QStringLiteral("244")}, {1, 6, QStringLiteral(" 226 ")}, {1, 7, QStringLiteral("15")},
                            {1, 8, QStringLiteral("05.03.2024")}, {1, 9, QStringLiteral("1000,50")}, {1, 10, QStringLiteral("01")},
                            {2, 2, QStringLiteral("0104")}, {2, 3, QStringLiteral("9900001")}, {2, 5, QStringLiteral("244")}, {2, 9, QStringLiteral("7")}});
  ReviewWatch reviews;
  auto form = import(93, 5, src);
  EXPECT_FALSE(form->released());
  EXPECT_EQ(reviews.titles, QStringList{QStringLiteral("Расходы по реестру на сумму 1 000.50; не принято строк: 1 (нет кода — 1)")});
  EXPECT_EQ(vipis(st, "kod,sumpl,rasd,nrs,ndp,ddp,tipsr"),
            QStringList{QStringLiteral("90101049900000190244226|1000.5|Р|40204810000000000001|15|2024-03-05|01")});
  // Two fields on one column: the message and the layout editor.
  map[2].colNum = 2;
  mapRows(st, map);
  // Has to exist before the import, as the layout editor opens during it.
  EditorWatch editors;
  st.ui.clear();
  auto again = import(93, 5, src);
  // Here the form is released although nothing was imported, in contrast to the successful import
  // above.
  EXPECT_TRUE(again->released());
  EXPECT_EQ(st.ui.texts(), QStringList{QStringLiteral("проверьте настройки номеров столбцов")});
  EXPECT_EQ(editors.seen, QStringList{QStringLiteral("Реестр 93")});
}


// ---- register workbooks by layout ----

using Cells = std::vector<std::tuple<int, int, Value>>;

// The number in the header goes to every row as `ndp`, and the number corrected in the review to
// every row as `idp`. Without a correction both are the same.
TEST(WorkbookRegisters, ByCodeTakeTheRegistersNumberAndItsCorrection) {
  struct Case {
    const char* what;
    int ident;
    QString tipf;
    Value header;
    QString typed;
    QStringList rows;  // ndp|idp|ddp|sumpl|tipsr
  };
  // In the first case 777 is typed in the first row only, yet both rows carry it. Layout 5 pads
  // the kind of funds to six digits, 12 to 000012 and a blank to 000000. With no number in the
  // header the first row falls back on its own 9 from column 2, the second has none and stays
  // blank, and the date comes from shell::rdv instead of the header.
  const std::vector<Case> cases{
      {"corrected", 5, QStringLiteral("Excel"), QStringLiteral("123"), QStringLiteral("777"),
       {QStringLiteral("123|777|2024-03-05|1234.5|000012"), QStringLiteral("123|777|2024-03-05|30.0|000000")}},
      {"no correction", 5, QStringLiteral("Excel"), QStringLiteral("123"), QString(),
       {QStringLiteral("123|123|2024-03-05|1234.5|000012"), QStringLiteral("123|123|2024-03-05|30.0|000000")}},
      {"a number in the header", 5, QStringLiteral("Excel"), Value(dec("45")), QString(),
       {QStringLiteral("45|45|2024-03-05|1234.5|000012"), QStringLiteral("45|45|2024-03-05|30.0|000000")}},
      {"layout 16 keeps its kind of funds", 16, QStringLiteral("Excel"), QStringLiteral("123"), QString(),
       {QStringLiteral("123|123|2024-03-05|1234.5|12"), QStringLiteral("123|123|2024-03-05|30.0|")}},
      {"a Word layout has no numbers", 5, QStringLiteral("Word"), QStringLiteral("123"), QString(),
       {QStringLiteral("||2024-03-05|1234.5|000012"), QStringLiteral("||2024-03-05|30.0|000000")}},
      {"no number in the header", 5, QStringLiteral("Excel"), QString(), QString(),
       {QStringLiteral("9|9|2024-06-30|1234.5|000012"), QStringLiteral("||2024-06-30|30.0|000000")}},
  };
  // Set once for all the cases. A date other than the header's makes it visible which of the two a
  // row was given.
  shell::rdv = QDate(2024, 6, 30);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Station st;
    Readers readers;
    ui::MainWindow main;
    descriptions(st, {layout(c.ident, c.tipf, QStringLiteral("Р"))});
    // Field 5 is left out on purpose: the last check expects the import to add it.
    mapRows(st, {{c.ident, 1, QStringLiteral("Код БК"), 1}, {c.ident, 2, QStringLiteral("Сумма"), 5}, {c.ident, 3, QString(), 2},
                 {c.ident, 4, QString(), 4}, {c.ident, 6, QString(), 6}, {c.ident, 8, QString(), 9}});
    // The amount is column 5 less column 4. Row 2 gives "1 234,50" = 1234.5, row 3 gives 100 - 100
    // = 0 and is left out, row 4 gives 50 - 20 = 30, so the title shows 1 264.50 and one row with
    // amount 0.
    const QString src = book(st, "реестр.xlsx",
                             {{1, 5, c.header}, {1, 8, QStringLiteral("05.03.2024")},
                              {2, 1, kCode}, {2, 2, QStringLiteral("9")}, {2, 5, QStringLiteral("1 234,50")}, {2, 6, QStringLiteral("12")},
                              {3, 1, QStringLiteral("18210102010011000120")}, {3, 5, QStringLiteral("100")}, {3, 4, QStringLiteral("100")},
                              {4, 1, QStringLiteral("18210102010011000130")}, {4, 5, QStringLiteral("50")}, {4, 4, QStringLiteral("20")}});
    ReviewWatch reviews;
    reviews.field = QStringLiteral("idp");
    reviews.typed = c.typed;
    shell::rbasa = QStringLiteral("dohod");
    auto form = import(c.ident, 0, src);
    EXPECT_TRUE(form->released());
    EXPECT_EQ(reviews.titles, QStringList{QStringLiteral("Расходы по реестру на сумму 1 264.50; не принято строк: 1 (сумма 0 — 1)")});
    // mid(7) skips the structure line and the six rows written by mapRows(), leaving just what the
    // import added.
    EXPECT_EQ(vipis(st, "ndp,idp,ddp,sumpl,tipsr"), c.rows);
    // The recorded fields gained their rows for the layout editor.
    EXPECT_EQ(records(st.table("xl_comp.dbf"), QStringLiteral("set_id,f_num,f_cap,col_num")).mid(7),
              QStringList{QStringLiteral("%1|5|КОСГУ|5").arg(c.ident)});
  }
}

// These cases look at what happens to a code after it is read: whether its amount stands, which
// section it goes to and what is appended to it.
TEST(WorkbookRegisters, ByCodeOfIncomesFollowTheClassifiersAndTheLayoutsOwnRules) {
  struct Case {
    const char* what;
    int ident;
    QString rasdel;
    Cells cells;  // row 1 is the header
    QStringList rows;  // kod|sumpl|rasd
    QString total;
  };
  // In the first case 100 - 150 + 50 is 0. The code ending in 210, which tsp2n marks with "- ",
  // then gets 0.0, and the total becomes 150.00. The third code goes to section "Р" although the
  // layout says "Д". Layout 18 strips the full stops from its code, then adds five spaces and 226,
  // cut from "226.00".
  const std::vector<Case> cases{
      {"a zero total drops the marked code", 5, QStringLiteral("Д"),
       {{2, 1, kCode}, {2, 5, QStringLiteral("100")},
        {3, 1, QStringLiteral("18210102010011000210")}, {3, 5, QStringLiteral("-150")},
        {4, 1, QStringLiteral("10010102010011000130")}, {4, 5, QStringLiteral("50")}},
       {kCode + QStringLiteral("|100.0|Д"), QStringLiteral("18210102010011000210|0.0|Д"), QStringLiteral("10010102010011000130|50.0|Р")},
       QStringLiteral("150.00")},
      {"layout 18 appends its KOSGU", 18, QStringLiteral("Р"),
       {{2, 1, QStringLiteral("182.10102010.011000110")}, {2, 5, QStringLiteral("7")}, {2, 7, QStringLiteral("226.00")}},
       {kCode + QStringLiteral("     226|7.0|Р")}, QStringLiteral("7.00")},
      {"layout 64 keeps the Latin E", 64, QStringLiteral("Р"),
       {{2, 3, QStringLiteral("1821010201001100E110")}, {2, 5, QStringLiteral("7")}},
       {QStringLiteral("1821010201001100E110|7.0|Р")}, QStringLiteral("7.00")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Station st;
    Readers readers;
    ui::MainWindow main;
    descriptions(st, {layout(c.ident, QStringLiteral("Excel"), c.rasdel)});
    // Layout 64 has its code in column 3, the other two in column 1; the cells of each case follow
    // this.
    mapRows(st, {{c.ident, 1, QStringLiteral("Код БК"), c.ident == 64 ? 3 : 1}, {c.ident, 2, QStringLiteral("Сумма"), 5},
                 {c.ident, 3, QString(), 2}, {c.ident, 5, QStringLiteral("КОСГУ"), 7}});
    table(st.dir.file(QStringLiteral("tsp4.dbf")), {DbfField::C("nd", 20), DbfField::C("prd", 1), DbfField::C("nk", 20), DbfField::C("prk", 1)},
          {{QStringLiteral("110101140"), QStringLiteral("2"), QString(), QString()}, {QStringLiteral("120101130"), QStringLiteral("2"), QString(), QString()},
           {QStringLiteral("120101110"), QStringLiteral("1"), QString(), QString()}});
    // Two codes are marked, with the dash on either side of the space. Only the one ending in 210
    // is in the register.
    table(st.dir.file(QStringLiteral("tsp2n.dbf")), {DbfField::C("rasd", 20), DbfField::C("dkd", 4), DbfField::C("kim", 4), DbfField::C("vo", 2)},
          {{QStringLiteral("18210102010011000310"), QStringLiteral("1"), QString(), QStringLiteral(" -")},
           {QStringLiteral("18210102010011000210"), QStringLiteral("1"), QString(), QStringLiteral("- ")}});
    // A copy, because the cases are const; the header's number is the same for all of them.
    Cells cells = c.cells;
    cells.push_back({1, 5, QStringLiteral("1")});
    ReviewWatch reviews;
    shell::rbasa = QStringLiteral("dohod");
    auto form = import(c.ident, 0, book(st, "реестр.xlsx", cells));
    EXPECT_TRUE(form->released());
    EXPECT_EQ(vipis(st, "kod,sumpl,rasd"), c.rows);
    EXPECT_EQ(reviews.titles, QStringList{(c.rasdel == QStringLiteral("Д") ? QStringLiteral("Доходы") : QStringLiteral("Расходы")) +
                                          QStringLiteral(" по реестру на сумму ") + c.total});
  }
}

// No columns are mapped here, so the import works with the layout's own set and writes it down,
// which the last check reads back: document 3, tax numbers 4 and 5, code 6, amounts 13 and 15.
TEST(WorkbookRegisters, PaymentDocumentsCountTheSecondAmountNegative) {
  Station st;
  Readers readers;
  ui::MainWindow main;
  shell::rdv = QDate(2024, 6, 30);
  descriptions(st, {layout(21, QStringLiteral("Excel"), QStringLiteral("Р"), QString(), 2)});
  // Row 2 gives 0 - 150 = -150, and the Cyrillic И in its code becomes a Latin E. Row 3 loses
  // spaces and full stops from its code and is kept with amount 0. Row 4's number 15.00 becomes
  // "15" and "1 000" is read as 1000. Row 5 has a 19-character code and is left out. The total is
  // -150 + 0 + 1000 = 850.
  const QString src = book(st, "пп.xlsx",
                           {{2, 3, QStringLiteral("1")}, {2, 6, QStringLiteral("18210102010И11000110")}, {2, 13, QStringLiteral("0")}, {2, 15, QStringLiteral("150.00")},
                            {3, 3, QStringLiteral("2")}, {3, 4, QStringLiteral("7701000001")}, {3, 5, QStringLiteral("770101001")},
                            {3, 6, QStringLiteral(" 182.1.01.02010.01.1000.110 ")}, {3, 13, QStringLiteral("0")}, {3, 15, QStringLiteral("0")},
                            {4, 3, Value(dec("15.00"))}, {4, 6, kCode}, {4, 13, QStringLiteral("1 000")},
                            {5, 6, QStringLiteral("1821010201001100011")}, {5, 13, QStringLiteral("5")}});
  ReviewWatch reviews;
  auto form = import(21, 0, src);
  EXPECT_TRUE(form->released());
  // The sheet has no date, so every row gets shell::rdv.
  EXPECT_EQ(vipis(st, "ndp,ddp,kod,sumpl,inn,kpp,rasd"),
            (QStringList{QStringLiteral("1|2024-06-30|18210102010E11000110|-150.0|||Р"),
                         QStringLiteral("2|2024-06-30|18210102010011000110|0.0|7701000001|770101001|Р"),
                         QStringLiteral("15|2024-06-30|18210102010011000110|1000.0|||Р")}));
  EXPECT_EQ(reviews.titles, QStringList{QStringLiteral("Расходы по реестру на сумму 850.00; не принято строк: 1 (нет кода — 1)")});
  EXPECT_EQ(records(st.table("xl_comp.dbf"), QStringLiteral("f_num,f_cap,col_num")).mid(1),
            (QStringList{QStringLiteral("1|№ док.|3"), QStringLiteral("2|ИНН|4"), QStringLiteral("3|КПП|5"), QStringLiteral("4|Код БК|6"),
                         QStringLiteral("5|Сумма|13"), QStringLiteral("6|Сумма1|15")}));
}

// The code comes from columns 6, 4, 5, 7 and 8 in that order, each part padded with zeros on the
// left to its width, and the amount is column 23 less column 22.
TEST(WorkbookRegisters, PersonalAccountsBuildTheCodeAndTheAccount) {
  struct Case {
    const char* what;
    int ident;
    Cells cells;
    QStringList rows;  // ndp|ddp|kod|sumpl|nrs|k_name|tipsr|kodc
  };
  // One complete code. The second case repeats it in all five code columns, and the result must
  // hold it once, not joined five times.
  const QString whole = QStringLiteral("90101049900000190244226");
  std::vector<Case> cases{
      {"parts padded", 22,
       {{2, 2, QStringLiteral("ООО \"Альфа\"")}, {2, 3, QStringLiteral("12345")}, {2, 4, QStringLiteral("104")}, {2, 5, QStringLiteral("990019")},
        {2, 6, QStringLiteral("1")}, {2, 7, QStringLiteral("12")}, {2, 8, QStringLiteral("226")}, {2, 11, QStringLiteral("1")},
        {2, 12, QStringLiteral("1234")}, {2, 16, QStringLiteral("ПП №15")}, {2, 19, QStringLiteral("05.03.2024")}, {2, 22, QStringLiteral("100")},
        {2, 23, QStringLiteral("500")},
        {3, 3, QStringLiteral("0")}, {3, 23, QStringLiteral("7")}},
       {QStringLiteral("15|2024-03-05|00101040000990019012226|400.0|000012345|ООО Альфа|000001|1.234")}},
      {"headings name the account", 33,
       {{2, 3, QStringLiteral("Выписка по лицевому счету № 01.234.567.89")}, {3, 3, QStringLiteral("Учреждение Бета")},
        {4, 4, whole}, {4, 5, whole}, {4, 6, whole}, {4, 7, whole}, {4, 8, whole}, {4, 23, QStringLiteral("10")},
        {5, 4, whole}, {5, 5, whole}, {5, 6, whole}, {5, 7, whole}, {5, 8, whole}, {5, 23, QStringLiteral("20")},
        {6, 3, QStringLiteral("по лицевому счету № 98.765.432.10")}, {7, 3, QStringLiteral("Учреждение Гамма")},
        {8, 4, whole}, {8, 5, whole}, {8, 6, whole}, {8, 7, whole}, {8, 8, whole}, {8, 23, QStringLiteral("30")},
        {9, 6, QStringLiteral("9010104")}, {9, 23, QStringLiteral("40")}},
       {QStringLiteral("||") + whole + QStringLiteral("|10.0|012345678|Учреждение Бета|000000|"),
        QStringLiteral("||") + whole + QStringLiteral("|20.0|012345678|Учреждение Бета|000000|"),
        QStringLiteral("||") + whole + QStringLiteral("|30.0|987654321|Учреждение Гамма|000000|")}},
  };
  shell::kolscst = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Station st;
    Readers readers;
    ui::MainWindow main;
    descriptions(st, {layout(c.ident, QStringLiteral("Excel"), QStringLiteral("Р"), QString(), 2)});
    ReviewWatch reviews;
    auto form = import(c.ident, 0, book(st, "лс.xlsx", c.cells));
    EXPECT_TRUE(form->released());
    EXPECT_EQ(vipis(st, "ndp,ddp,kod,sumpl,nrs,k_name,tipsr,kodc"), c.rows);
    // Must be an ASSERT: the next line reads titles[0], which does not exist if no browse was
    // seen.
    ASSERT_EQ(reviews.titles.size(), 1);
    EXPECT_TRUE(reviews.titles[0].startsWith(QStringLiteral("Расходы по реестру на сумму ")));
  }
}

// The heading in row 2 has a name and an amount but no code. It gives no row of its own and is not
// counted as left out; its name goes to row 3.
TEST(WorkbookRegisters, OrganisationsTakeTheHeadingsNameAndTheCodesAccount) {
  Station st;
  Readers readers;
  ui::MainWindow main;
  descriptions(st, {layout(28, QStringLiteral("Excel"), QStringLiteral("Р"), QString(), 2)});
  const QString code = QStringLiteral("90101049900000190244");
  // Both records have the same code. The account expected is that of the record with "1" in dkd,
  // though it stands second, so the order of the records does not decide.
  table(st.dir.file(QStringLiteral("tsp2n.dbf")), {DbfField::C("rasd", 30), DbfField::C("dkd", 4), DbfField::C("kim", 4), DbfField::C("nrs_", 20)},
        {{code + QStringLiteral("226"), QStringLiteral("2"), QString(), QStringLiteral("40204810000000000002")},
         {code + QStringLiteral("226"), QStringLiteral("1"), QString(), QStringLiteral("40204810000000000001")}});
  // Row 3 takes "ООО Гамма" from the heading, while row 4 keeps its own "Связь" and has no
  // account, as its code with 221 is not in the table. "226.00" loses its decimals before it is
  // appended. Row 5 has amount 0 and is counted, leaving 500 + 20 = 520.
  const QString src = book(st, "орг.xlsx",
                           {{2, 1, QStringLiteral("ООО Гамма")}, {2, 10, QStringLiteral("500.00")},
                            {3, 1, QStringLiteral("Заработная плата")}, {3, 8, code}, {3, 9, QStringLiteral("226.00")}, {3, 10, QStringLiteral("500.00")},
                            {4, 1, QStringLiteral("Связь")}, {4, 8, code}, {4, 9, QStringLiteral("221")}, {4, 10, QStringLiteral("20")},
                            {5, 1, QStringLiteral("Пусто")}, {5, 8, code}, {5, 10, QStringLiteral("0")}});
  ReviewWatch reviews;
  auto form = import(28, 0, src);
  EXPECT_TRUE(form->released());
  EXPECT_EQ(vipis(st, "kod,sumpl,k_name,nrs,rasd"),
            (QStringList{code + QStringLiteral("226|500.0|ООО Гамма|40204810000000000001|"), code + QStringLiteral("221|20.0|Связь||")}));
  EXPECT_EQ(reviews.titles, QStringList{QStringLiteral("Расходы по реестру на сумму 520.00; не принято строк: 1 (сумма 0 — 1)")});
}

// One sheet read under two years: 2016 gives its row, 2015 gives none, while the form is released
// in both.
TEST(WorkbookRegisters, ExpenseReportsJoinTheCodesPartsAndKeepKnownKosgu) {
  struct Case {
    QString year;
    QStringList rows;  // kod|sumpl|rasd|period_z
  };
  for (const Case& c : {Case{QStringLiteral("2016"), {QStringLiteral("90101020000001234244226|90.0|Р|с начала года")}}, Case{QStringLiteral("2015"), {}}}) {
    SCOPED_TRACE(c.year.toStdString());
    Station st;
    Readers readers;
    ui::MainWindow main;
    shell::grgod = c.year;
    shell::kolscst = 10;
    descriptions(st, {layout(30, QStringLiteral("Excel"), QStringLiteral("Р"), QString(), 2)});
    // The classifier has 226 but not 999, which is why the sheet's second row, otherwise with the
    // same code parts, must vanish from the result.
    table(st.dir.file(QStringLiteral("tsp14.dbf")), {DbfField::C("st", 10), DbfField::L("it_str")},
          {{QStringLiteral("226"), false}, {QStringLiteral("244"), true}, {QStringLiteral("2441"), false}});
    // The parts in columns 10 to 15 are padded and joined: 901, 01, 02, 0000001234, 244, 226. The
    // amount is column 20 less column 30, 100 - 10 = 90.
    const QString src = book(st, "отчет.xlsx",
                             {{2, 10, QStringLiteral("901")}, {2, 11, QStringLiteral("1")}, {2, 12, QStringLiteral("2")}, {2, 13, QStringLiteral("1234")},
                              {2, 14, QStringLiteral("244")}, {2, 15, QStringLiteral("226")}, {2, 20, QStringLiteral("100")}, {2, 30, QStringLiteral("10")},
                              {3, 10, QStringLiteral("901")}, {3, 11, QStringLiteral("1")}, {3, 12, QStringLiteral("2")}, {3, 13, QStringLiteral("1234")},
                              {3, 14, QStringLiteral("244")}, {3, 15, QStringLiteral("999")}, {3, 20, QStringLiteral("5")}});
    ReviewWatch reviews;
    auto form = import(30, 0, src);
    EXPECT_TRUE(form->released());
    // Calls records() directly, as vipis() would drop the structure line that the next check
    // needs.
    const QStringList all = records(st.ws("q_vipis.dbf"), QStringLiteral("kod,sumpl,rasd,period_z"));
    // The last field must be 13 characters wide, just enough for "с начала года". It has to be
    // there even for 2015, when the table has no rows.
    EXPECT_TRUE(all[0].endsWith(QStringLiteral("PERIOD_Z C(13,0)")));
    EXPECT_EQ(all.mid(1), c.rows);
  }
}

TEST(WorkbookRegisters, AColumnOutsideTheSheetOpensTheEditorAndWritesNothing) {
  // One layout for each kind of workbook register tested above, since each kind checks its columns
  // in its own reader.
  for (int ident : {5, 21, 22, 28, 30}) {
    SCOPED_TRACE(ident);
    Station st;
    Readers readers;
    ui::MainWindow main;
    EditorWatch editors;
    descriptions(st, {layout(ident, QStringLiteral("Excel"), QStringLiteral("Р"))});
    // Column 101 lies far outside a sheet with five columns in use. The other field is mapped
    // sensibly, so one bad column is enough to stop the import.
    mapRows(st, {{ident, 1, QStringLiteral("Поле"), 101}, {ident, 2, QStringLiteral("Сумма"), 5}});
    auto form = import(ident, 0, book(st, "x.xlsx", {{1, 1, kCode}, {1, 5, QStringLiteral("1")}}));
    EXPECT_TRUE(form->released());
    // back() takes the last message, as others may come before it. Layout 5 ends its text with a
    // 2, the remaining layouts do not.
    EXPECT_EQ(st.ui.texts().back(), ident == 5 ? QStringLiteral("проверьте настройки номеров столбцов 2") : QStringLiteral("проверьте настройки номеров столбцов"));
    EXPECT_EQ(editors.seen, QStringList{QStringLiteral("Реестр %1").arg(ident)});
    EXPECT_EQ(vipis(st, "kod"), QStringList());
  }
}

// One register of personal accounts written as a workbook (dates as dates and as text), a Word
// document and an RTF file: the same rows, dates included, whatever the source made of the full
// stops.
TEST(WorkbookRegisters, TheSameRegisterFromAWorkbookAWordDocumentAndAnRtfFileGivesTheSameRows) {
  // The rows are kept apart from any file format, as column number to text, and each source is
  // made from them below. Row 1 is a heading, skipped because the layout begins at row 2.
  const std::vector<std::map<int, QString>> lines{
      {{2, QStringLiteral("Наименование")}, {3, QStringLiteral("Лицевой счет")}, {19, QStringLiteral("Дата")}},
      {{2, QStringLiteral("ООО \"Альфа\"")}, {3, QStringLiteral("12345")}, {4, QStringLiteral("104")}, {5, QStringLiteral("990019")},
       {6, QStringLiteral("1")}, {7, QStringLiteral("12")}, {8, QStringLiteral("226")}, {11, QStringLiteral("1")}, {16, QStringLiteral("ПП №15")},
       {19, QStringLiteral("05.03.2024")}, {23, QStringLiteral("1500.50")}},
      {{2, QStringLiteral("ИП Петров")}, {3, QStringLiteral("777")}, {4, QStringLiteral("113")}, {5, QStringLiteral("990019")},
       {6, QStringLiteral("1")}, {7, QStringLiteral("244")}, {8, QStringLiteral("310")}, {16, QStringLiteral("16")},
       {19, QStringLiteral("31/12/2023")}, {22, QStringLiteral("2.25")}, {23, QStringLiteral("10")}},
  };
  // The second line shows the less plain values: 10 - 2.25 = 7.75, the date 31/12/2023 with
  // slashes, account 777 padded to 000000777, and no kind of funds, giving 000000.
  const QStringList expected{QStringLiteral("15|2024-03-05|00101040000990019012226|1500.5|000012345|ООО Альфа|000001"),
                             QStringLiteral("16|2023-12-31|00101130000990019244310|7.75|000000777|ИП Петров|000000")};
  shell::kolscst = 10;
  // The layout says "Excel" for all four files, so the reader has to recognise the Word document
  // and the RTF file without help from the description.
  for (const char* name : {"лс.xlsx", "лс-даты.xlsx", "лс.docx", "лс.rtf"}) {
    SCOPED_TRACE(name);
    Station st;
    Readers readers;
    ui::MainWindow main;
    descriptions(st, {layout(22, QStringLiteral("Excel"), QStringLiteral("Р"), QString(), 2)});
    const QString file = QString::fromUtf8(name);
    QString path;
    if (file.endsWith(QStringLiteral(".xlsx"))) {
      const bool dates = file.contains(QStringLiteral("даты"));
      Cells cells;
      for (size_t r = 0; r < lines.size(); ++r)
        for (const auto& [c, text] : lines[r]) {
          // Column 19 of the heading row holds "Дата", which is no valid date and so stays a text
          // even in the workbook with real dates.
          const QDate d = dayMonthYear(text);
          cells.emplace_back(int(r) + 1, c, dates && c == 19 && d.isValid() ? Value(d) : Value(text));
        }
      path = book(st, name, cells);
    } else {
      DocRows rows;
      for (const auto& l : lines) {
        QStringList cells;
        // All 23 columns are written, the missing ones as empty cells. A document's table has no
        // column numbers of its own, so a skipped cell would shift everything to its right.
        for (int c = 1; c <= 23; ++c) cells << (l.count(c) ? l.at(c) : QString());
        rows.push_back(cells);
      }
      path = st.file(name);
      writeDocument(path, {rows});
    }
    ReviewWatch reviews;
    auto form = import(22, 0, path);
    EXPECT_TRUE(form->released());
    EXPECT_EQ(vipis(st, "ndp,ddp,kod,sumpl,nrs,k_name,tipsr"), expected);
  }
}

// A register whose rows hold a text amount, a zero amount and a total without a code: the other
// rows imported, each row left out counted with its reason in the review's title; an empty sheet
// and a sheet the layout's columns do not fit say why nothing was taken.
TEST(WorkbookRegisters, RowsLeftOutAreCountedInTheTitle) {
  struct Case {
    const char* what;
    Cells cells;
    QStringList rows;  // kod|sumpl
    QString title;
  };
  const QString other = QStringLiteral("18210102010011000120");
  // In the first case "сто рублей" is left out and 100 + 7.5 = 107.50 remains. In the second the
  // row "Итого" is refused for its missing code, not its amount of 100, so the total is not
  // counted twice. The last case has code and amount in columns 3 and 7, where this layout does
  // not look; the title then gives one overall reason in place of counts.
  const std::vector<Case> cases{
      {"one text amount", {{1, 5, QStringLiteral("12")}, {2, 1, kCode}, {2, 5, QStringLiteral("100")}, {3, 1, other}, {3, 5, QStringLiteral("сто рублей")},
                           {4, 1, other}, {4, 5, QStringLiteral("7,5")}},
       {kCode + QStringLiteral("|100.0"), other + QStringLiteral("|7.5")},
       QStringLiteral("Расходы по реестру на сумму 107.50; не принято строк: 1 (сумма не число — 1)")},
      {"a zero and a total", {{1, 5, QStringLiteral("12")}, {2, 1, kCode}, {2, 5, QStringLiteral("100")}, {3, 1, other}, {3, 5, QStringLiteral("0")},
                              {4, 1, QStringLiteral("Итого")}, {4, 5, QStringLiteral("100")}},
       {kCode + QStringLiteral("|100.0")},
       QStringLiteral("Расходы по реестру на сумму 100.00; не принято строк: 2 (сумма 0 — 1, нет кода — 1)")},
      {"an empty sheet", {}, {}, QStringLiteral("Расходы по реестру на сумму 0.00; строк нет: лист пуст")},
      {"columns that do not fit", {{1, 5, QStringLiteral("12")}, {2, 3, kCode}, {2, 7, QStringLiteral("100")}}, {},
       QStringLiteral("Расходы по реестру на сумму 0.00; строк нет: ни одна строка не подошла под описание — проверьте номера столбцов")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Station st;
    Readers readers;
    ui::MainWindow main;
    // No columns are mapped, so the import uses the layout's own: the cases that succeed have the
    // code in column 1 and the amount in column 5.
    descriptions(st, {layout(5, QStringLiteral("Excel"), QStringLiteral("Р"))});
    ReviewWatch reviews;
    shell::rbasa = QStringLiteral("dohod");
    auto form = import(5, 0, book(st, "реестр.xlsx", c.cells));
    EXPECT_TRUE(form->released());
    EXPECT_EQ(vipis(st, "kod,sumpl"), c.rows);
    EXPECT_EQ(reviews.titles, QStringList{c.title});
  }
}

// One small register for each of the workbook layouts with rules of their own: the rows each
// takes and the values it gives them, and what it leaves out in the review's title.
TEST(WorkbookRegisters, EachLayoutWithItsOwnRulesReadsItsRegister) {
  struct Case {
    int ident;
    Value header;      // the register's number in the header row
    // Also tells the two kinds of layout apart: 0 marks the registers of personal accounts, which
    // have neither a header number nor mapped columns in this test.
    int codeColumn;    // of the registers by code
    Cells cells;       // from row 2
    QStringList rows;  // ndp|kod|sumpl|tipsr|kodc|nrs|k_name
    QString title;     // after "Расходы по реестру на сумму "
  };
  const QString e = QStringLiteral("1821010201001100E110");
  // The code that expenses() leads to with KOSGU 226: 901, 0104, 0000990019, 244 and 226 joined.
  const QString parts = QStringLiteral("90101040000990019244226");
  // One data row, always row 4, so that up to two heading rows fit above it from row 2 on.
  const auto expenses = [](const QString& kosgu, const QString& amount) {
    return Cells{{4, 4, QStringLiteral("104")}, {4, 5, QStringLiteral("990019")}, {4, 6, QStringLiteral("901")},
                 {4, 7, QStringLiteral("244")}, {4, 8, kosgu}, {4, 23, amount}};
  };
  // The data row has "x" in column 3, where other layouts keep the account. The expected row has
  // 012345678 from the heading, so the row's own value must not win.
  Cells l35 = expenses(QStringLiteral("226"), QStringLiteral("10"));
  l35.insert(l35.end(), {{2, 3, QStringLiteral("Выписка по лицевому счету № 01.234.567.89")}, {3, 3, QStringLiteral("Учреждение Бета")},
                         {4, 3, QStringLiteral("x")}});
  // Rows 4 and 5 differ in their KOSGU: 226 is in the tsp14 table made below, 999 is not. Only the
  // first is taken, and its account 777 comes from its own column 3.
  Cells l55 = expenses(QStringLiteral("226"), QStringLiteral("15"));
  l55.insert(l55.end(), {{4, 3, QStringLiteral("777")}, {5, 4, QStringLiteral("104")}, {5, 5, QStringLiteral("990019")},
                         {5, 6, QStringLiteral("901")}, {5, 7, QStringLiteral("244")}, {5, 8, QStringLiteral("999")}, {5, 23, QStringLiteral("5")}});
  // For layout 53, 182 and the code without its spaces make 3 + 17 = 20 characters, the 5 in
  // column 4 is not subtracted from 40, and the kind of funds is cut to 16 characters. For layout
  // 2, "Итого" in the number's column does not pass as a document number, so that row is counted
  // along with the one that has none.
  const std::vector<Case> cases{
      // Layout 2 takes only rows with a document number; the others are counted.
      {2, QString(), 1, {{2, 2, QStringLiteral("5")}, {2, 1, kCode}, {2, 5, QStringLiteral("100")}, {3, 1, kCode}, {3, 5, QStringLiteral("7")},
                         {4, 2, QStringLiteral("Итого")}, {4, 5, QStringLiteral("107")}},
       {QStringLiteral("5|%1|100.0|000000|||").arg(kCode)}, QStringLiteral("100.00; не принято строк: 2 (нет номера документа — 2)")},
      // Layout 3: the row's own number, no kind of funds or purpose.
      {3, QStringLiteral("123"), 1, {{2, 2, QStringLiteral("9")}, {2, 1, kCode}, {2, 5, QStringLiteral("50")}, {2, 6, QStringLiteral("12")},
                                    {2, 9, QStringLiteral("777")}},
       {QStringLiteral("9|%1|50.0|000000|||").arg(kCode)}, QStringLiteral("50.00")},
      // Layouts 6 and 12: the code in column 10 keeps its Latin "E".
      {6, QStringLiteral("123"), 10, {{2, 2, QStringLiteral("4")}, {2, 10, e}, {2, 5, QStringLiteral("30")}},
       {QStringLiteral("4|%1|30.0|000000|||").arg(e)}, QStringLiteral("30.00")},
      {12, QStringLiteral("123"), 10, {{2, 2, QStringLiteral("4")}, {2, 10, e}, {2, 5, QStringLiteral("1 000,50")}},
       {QStringLiteral("4|%1|1000.5|000000|||").arg(e)}, QStringLiteral("1 000.50")},
      // Layout 20: no number at all.
      {20, QStringLiteral("123"), 1, {{2, 2, QStringLiteral("8")}, {2, 1, kCode}, {2, 5, QStringLiteral("20")}},
       {QStringLiteral("|%1|20.0|000000|||").arg(kCode)}, QStringLiteral("20.00")},
      // Layout 41: the code in column 1 keeps its "E"; the register's number, kind of funds and purpose.
      {41, QStringLiteral("77"), 1, {{2, 2, QStringLiteral("8")}, {2, 1, e}, {2, 5, QStringLiteral("20")}, {2, 6, QStringLiteral("3")},
                                     {2, 9, QStringLiteral("123")}},
       {QStringLiteral("77|%1|20.0|000003|123||").arg(e)}, QStringLiteral("20.00")},
      // Layout 46 keeps its kind of funds as written.
      {46, QStringLiteral("77"), 1, {{2, 1, kCode}, {2, 5, QStringLiteral("20")}, {2, 6, QStringLiteral("12")}},
       {QStringLiteral("77|%1|20.0|12|||").arg(kCode)}, QStringLiteral("20.00")},
      // Layout 53: the administrator before a 17-character code, no second amount, no number.
      {53, QStringLiteral("77"), 1, {{2, 7, QStringLiteral(" 182 ")}, {2, 1, QStringLiteral("101 02010 011000110")}, {2, 5, QStringLiteral("40")},
                                     {2, 4, QStringLiteral("5")}, {2, 6, QStringLiteral("01.02.03.04.05.06.07")}},
       {QStringLiteral("|%1|40.0|01.02.03.04.05.0|||").arg(kCode)}, QStringLiteral("40.00")},
      // Layout 35: a heading names the account of the rows below it, the row after it their name.
      {35, QString(), 0, l35, {QStringLiteral("|%1|10.0|000000||012345678|Учреждение Бета").arg(parts)}, QStringLiteral("10.00")},
      // Layout 55: rows without a name, of a KOSGU the classifier knows.
      {55, QString(), 0, l55, {QStringLiteral("|%1|15.0|000000||000000777|").arg(parts)},
       QStringLiteral("15.00; не принято строк: 1 (КОСГУ нет в классификаторе — 1)")},
  };
  shell::kolscst = 10;
  shell::rdv = QDate(2024, 6, 30);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ident);
    Station st;
    Readers readers;
    ui::MainWindow main;
    const bool byCode = c.codeColumn > 0;
    // Registers by code keep their header in row 1 and are read from there; the others start at
    // row 2.
    descriptions(st, {layout(c.ident, QStringLiteral("Excel"), QStringLiteral("Р"), QString(), byCode ? 1 : 2)});
    if (byCode)
      mapRows(st, {{c.ident, 1, QStringLiteral("Код БК"), c.codeColumn}, {c.ident, 2, QStringLiteral("Сумма"), 5}, {c.ident, 3, QString(), 2},
                   {c.ident, 4, QString(), 4}, {c.ident, 6, QString(), 6}, {c.ident, 7, QString(), 7}, {c.ident, 8, QString(), 9}});
    // Made for every case, though only layout 55 has a row that depends on it.
    table(st.dir.file(QStringLiteral("tsp14.dbf")), {DbfField::C("st", 10), DbfField::L("it_str")}, {{QStringLiteral("226"), false}});
    Cells cells = c.cells;
    // The header goes in column 5, the column mapped for the amount. It is added here so that
    // `cells` in the table of cases holds data rows alone.
    if (byCode) cells.push_back({1, 5, c.header});
    ReviewWatch reviews;
    shell::rbasa = QStringLiteral("dohod");
    auto form = import(c.ident, 0, book(st, "реестр.xlsx", cells));
    EXPECT_TRUE(form->released());
    EXPECT_EQ(vipis(st, "ndp,kod,sumpl,tipsr,kodc,nrs,k_name"), c.rows);
    EXPECT_EQ(reviews.titles, QStringList{QStringLiteral("Расходы по реестру на сумму ") + c.title});
  }
}

}  // namespace
}  // namespace orve::import::test
