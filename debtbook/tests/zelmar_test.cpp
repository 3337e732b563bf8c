// The text files of the outside reporting system: the forms of identifiers, dates and debts,
// the files of each budget kind written through the export button and read back byte for
// byte, the question on empty fields, the refusals, and the text-editor window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include "debtbook/dolg.h"
#include "debtbook/formkred.h"
#include "debtbook/formvars.h"
#include "debtbook/tests/fixture.h"
#include "debtbook/zelmar.h"
#include "platform/core/codepage.h"
#include "platform/ui/events.h"
#include "platform/ui/mainwindow.h"
#include "shell/areas.h"

namespace orve::debtbook::test {
namespace {

// Drives the export through the real form: book() lays the month's table, run() sets the variables
// the button reads and presses it, and file(), files() and windows() report the result. The form
// is declared after the main window, so it is destroyed before it.
struct Export : Installation {
  std::unique_ptr<ui::MainWindow> main;
  std::unique_ptr<FormKred> form;
  QString out = dir.path() + QStringLiteral("/OUT");

  // The demo starts in 2016: the report date is set to 31 January 2010 once the form is open.
  Export() : Installation(2016, 1) {
    kind(1, 1);
    QDir().mkpath(out);
  }
  // The form is closed first, while its work areas are still open. A test that never called
  // openForm() has no form to close.
  ~Export() {
    if (form) form->close();
    shell::WorkAreas::session().closeAll();
  }
  // The table name carries month 01, which has to agree with the date passed here and with the m2
  // and dat2dk that run() sets.
  void book(const std::vector<BookLine>& rows) { layBook(ispol(QStringLiteral("dolg01.dbf")), rows, QDate(2010, 1, 31), bookFields()); }
  void openForm() {
    // A second run() in the same test reuses the open form, so variables a test sets after
    // openForm() are not disturbed by another opening.
    if (form) return;
    main = std::make_unique<ui::MainWindow>();
    main->show();
    form = std::make_unique<FormKred>();
    form->open();
    ui::showActive(*form);
  }
  // Opens the form, sets the section, budget kind and folder, and presses the export button.
  void run(const char* rasd, const char* podrasd, int kindOfBudget, bool folder = true) {
    openForm();
    // Drops what was shown while opening or by an earlier run, so that messages() and windows()
    // describe this press only. Answers and edits queued before run() must survive it, as the
    // tests queue them first.
    ui.clear();
    dat2dk = QDate(2010, 1, 31);
    m2 = QStringLiteral("01");
    rasdsv = QString::fromLatin1(rasd);
    purasd = QString::fromLatin1(podrasd);
    // 1 exports the regional part, 2 the branches and 3 both. In the rows these are told apart by
    // fil: "1" is the regional part, "2" a branch.
    pfil = kindOfBudget;
    obzord = folder ? QStringLiteral("C:\\OUT\\") : QString();
    ui::pressKey(form->at(1, QStringLiteral("Command5")), Qt::Key_Space);
  }
  QString file(const char* name) const {
    QFile f(out + u'/' + QString::fromLatin1(name));
    // A missing file gives a marker, so it cannot be mistaken for an empty one. The file is opened
    // without text mode, which keeps the "\r\n" line ends for the comparisons.
    if (!f.open(QIODevice::ReadOnly)) return QStringLiteral("<none>");
    const QByteArray b = f.readAll();
    return fromCp1251(b.toStdString());
  }
  QStringList files() const { return QDir(out).entryList(QDir::Files, QDir::Name); }
  QStringList windows() const {
    QStringList t;
    // Questions and other dialogs are skipped, and the titles stay in the order in which the
    // windows appeared.
    for (const auto& s : ui.shown())
      if (s.kind == ui::Shown::TextEditor) t << s.title;
    return t;
  }
};

// A complete credit row that raises no question on empty fields. Tests vary it through with(),
// naming only the fields that matter to them.
const BookLine kCredit = {{"fil", "1"},        {"rasd", "1"},       {"podrasd", "1"},     {"nono", "    1"},
                          {"korgp", "Банк"},   {"ddog", "05.03.08."}, {"ndog", "12-к"},     {"id_1", "7"},
                          {"yulov", "1"},      {"okopf", "65"},     {"valuta", "RUB"},    {"dv", "05.03.08."},
                          {"procst", "12,5%"}, {"dgash", "05.03.11."}, {"zadol", "150"}};


TEST(ZelmarFormats, IdentifiersDatesAndDebts) {
  // The expected identifiers are the region code, three zeros and the number padded with zeros to
  // four digits: "51" and 1 give 51 000 0001. A five-digit number is not cut, so its identifier
  // has ten characters instead of nine.
  EXPECT_EQ(zelmarId(QStringLiteral("51"), QStringLiteral("    1")), QStringLiteral("510000001"));
  EXPECT_EQ(zelmarId(QStringLiteral("35"), QStringLiteral(" 1234")), QStringLiteral("350001234"));
  EXPECT_EQ(zelmarId(QStringLiteral("51"), QStringLiteral("12345")), QStringLiteral("5100012345"));
  // Point, slash and comma all separate. Day and month lose their leading zero and a two-digit
  // year gets its century: 99 becomes 1999, 05 becomes 2005. A blank date, an impossible one such
  // as 31 February and one with single digits give an empty string.
  const std::vector<std::pair<const char*, const char*>> dates = {
      {"15.12.99.", "15.12.1999 0:00:00"}, {"01.02.10.", "1.2.2010 0:00:00"}, {"01/10/1998", "1.10.1998 0:00:00"},
      {"01,10,05,", "1.10.2005 0:00:00"},  {"         ", ""},                 {"31.02.10.", ""},
      {"1.2.10", ""}};
  for (const auto& [in, want] : dates) EXPECT_EQ(zelmarDate(QString::fromLatin1(in)), QString::fromLatin1(want)) << in;
  // The balance is dated the day after the report date, so 30 April gives 1 May.
  EXPECT_EQ(zelmarBalanceDate(QDate(2009, 4, 30)), QStringLiteral("1.5.2009 0:00:00"));
  EXPECT_EQ(zelmarBalanceDate(QDate(2009, 9, 30)), QStringLiteral("1.10.2009 0:00:00"));
  EXPECT_EQ(zelmarBalanceDate(QDate(2010, 1, 31)), QStringLiteral("1.2.2010 0:00:00"));
  // Two decimals after a comma, no grouping of thousands, and halves rounded away from zero: 0.005
  // gives 0,01. Parsing into Decimal keeps 0.005 exact, which a binary fraction would not.
  const std::vector<std::pair<const char*, const char*>> debts = {
      {"-20.5", "-20,50р."}, {"0", "0,00р."}, {"123456789012.34", "123456789012,34р."}, {"0.005", "0,01р."}};
  for (const auto& [in, want] : debts) EXPECT_EQ(zelmarDebt(*Decimal::parse(QString::fromLatin1(in))), u8(want)) << in;
}

TEST(ZelmarFormats, RegionCodeFromTheStationFile) {
  Installation inst;
  EXPECT_EQ(zelmarRegion(), QStringLiteral("51"));
  VarStore s;
  s.set(QStringLiteral("tttist"), Value(QStringLiteral("35")));
  saveMem(paths::joinStored(shell::dfoxus.get(), QStringLiteral("usttel.mem")), QStringLiteral("tttist"), s);
  EXPECT_EQ(zelmarRegion(), QStringLiteral("35"));
  // A code that is not all digits falls back to 51, not to the 35 read just before. The changing
  // results also show that the file is read on each call.
  s.set(QStringLiteral("tttist"), Value(QStringLiteral("3a")));
  saveMem(paths::joinStored(shell::dfoxus.get(), QStringLiteral("usttel.mem")), QStringLiteral("tttist"), s);
  EXPECT_EQ(zelmarRegion(), QStringLiteral("51"));
}

TEST(ZelmarExport, CreditsOfTheWholeBudget) {
  Export e;
  // The rows are laid out of order on purpose, as the files must come out sorted. Rows 4 and 7
  // have dat filled and are left out, and row 8 belongs to another section.
  e.book({kCredit,
          with(kCredit, {{"nono", "    3"}, {"zadol", "2.5"}, {"edizm", "1000"}}),
          with(kCredit, {{"nono", "    2"}, {"korgp", "\"Банк\" ОАО"}}),
          with(kCredit, {{"nono", "    4"}, {"dat", "15/01/2010"}}),
          with(kCredit, {{"nono", "    9"}, {"id_1", "3"}, {"korgp", "Альфа"}, {"yulov", "0"}, {"okopf", "0"}}),
          with(kCredit, {{"fil", "2"}, {"nono", "    5"}, {"zadol", "10.25"}}),
          with(kCredit, {{"fil", "2"}, {"nono", "    6"}, {"zadol", "-0.25"}}),
          with(kCredit, {{"fil", "2"}, {"nono", "    7"}, {"zadol", "999"}, {"dat", "15/01/2010"}}),
          with(kCredit, {{"rasd", "2"}, {"podrasd", " "}, {"nono", "    8"}})});
  e.run("1", "1", 3);
  EXPECT_EQ(e.ui.questions().size(), 0u) << e.messages().join(u'\n').toStdString();
  const QString folder = e.out + u'/';
  EXPECT_EQ(e.windows(),
            (QStringList{u8("Классификатор резидентов по кредитам. ") + folder + "reziden1.txt",
                         u8("Информация по кредитным соглашениям и договорам.  ") + folder + "credit.txt",
                         u8("Задолженность по кредитным соглашениям и договорам.  ") + folder + "sumcred.txt",
                         u8("Информация по кредитным соглашениям и договорам. МО.  ") + folder + "creditmo.txt",
                         u8("Задолженность по кредитным соглашениям и договорам. МО. ") + folder + "sumcremo.txt"}));
  EXPECT_EQ(e.files(), (QStringList{"credit.txt", "creditmo.txt", "reziden1.txt", "sumcred.txt", "sumcremo.txt"}));
  // Rows 1 and 3 name the same resident and give one line. Row 2 has the same id_1 but another
  // name once its inner quotes are removed, so resident 7 appears twice.
  EXPECT_EQ(e.file("reziden1.txt"), u8("3;\"Альфа\";0;0;0;0\r\n7;\"Банк\";0;1;65;0\r\n7;\"Банк ОАО\";0;1;65;0\r\n"));
  // The part that the four credits share. ddog is written as a date, while dv stays quoted text
  // with its closing point. Credit 9 differs only in id_1, hence the replacement of ";7;", which
  // occurs once in the line.
  const QString line = u8(";51;5.3.2008 0:00:00;\"12-к\";7;\"RUB\";\"05.03.08.\";\"12,5%\";1;2;0;0;\"05.03.11.\";; \r\n");
  EXPECT_EQ(e.file("credit.txt"), "510000001" + line + "510000002" + line + "510000003" + line +
                                      QString("510000009" + line).replace(u8(";7;"), u8(";3;")));
  // Credit 3 holds 2.5 with edizm 1000, so its debt is written as 2500,00.
  EXPECT_EQ(e.file("sumcred.txt"), u8("510000001;1.2.2010 0:00:00;150,00р.\r\n510000002;1.2.2010 0:00:00;150,00р.\r\n"
                                      "510000003;1.2.2010 0:00:00;2500,00р.\r\n510000009;1.2.2010 0:00:00;150,00р.\r\n"));
  EXPECT_EQ(e.file("creditmo.txt"), u8("510000001;51;1;\"RUB\";2\r\n"));
  // The branches are summed into one line: 10.25 - 0.25 = 10.00. The 999 of row 7 is not in it.
  EXPECT_EQ(e.file("sumcremo.txt"), u8("510000001;1.2.2010 0:00:00;10,00р.\r\n"));

  // The bytes are cp1251 and a csv reader splits them into the fields.
  const auto r = orve::test::runPython(QStringLiteral("import csv, sys\n"
                                                      "rows = list(csv.reader(open(sys.argv[1], encoding='cp1251', newline=''), delimiter=';'))\n"
                                                      "print(len(rows), len(rows[0]), rows[0][3])\n"),
                                       {e.out + QStringLiteral("/credit.txt")});
  // Four credits of fifteen fields each. The comma in "12,5%" does not split a field, because the
  // delimiter is a semicolon.
  EXPECT_EQ(r.out.trimmed(), u8("4 15 12-к"));

  // The regional part alone: the first three files; the branches alone with none of theirs: a zero.
  QDir(e.out).removeRecursively();
  QDir().mkpath(e.out);
  e.run("1", "1", 1);
  EXPECT_EQ(e.files(), (QStringList{"credit.txt", "reziden1.txt", "sumcred.txt"}));
  e.book({kCredit});
  e.run("1", "1", 2);
  // Windows are counted here because the folder still holds the three files of the run before.
  EXPECT_EQ(e.windows().size(), 2);
  EXPECT_EQ(e.file("sumcremo.txt"), u8("510000001;1.2.2010 0:00:00;0,00р.\r\n"));
}

TEST(ZelmarExport, GuaranteesAndTheirResidents) {
  Export e;
  const BookLine g = {{"fil", "1"},      {"rasd", "2"},      {"nono", "    1"},        {"ndog", "Г-3"},       {"ddog", "01.10.98."},
                      {"id_2", "8"},     {"orgp", "ООО 'Свет'"}, {"yulov2", "1"},     {"okopf2", "12"},      {"id_1", "7"},
                      {"korgp", "Банк"}, {"yulov", "1"},     {"okopf", "65"},         {"valuta", "RUB"},     {"dvst", "01/10/1998"},
                      {"srokd", "01.10.05."}, {"srokp", "30 дней"}, {"sroki", "10 дней"}, {"zadol", "100"}};
  e.book({g, with(g, {{"nono", "    2"}, {"srokd", ""}}), with(g, {{"fil", "2"}, {"nono", "    3"}, {"zadol", "40"}})});
  e.openForm();
  // The guarantor comes from these variables and not from the book's rows. They are set after the
  // form is open and before run(), which leaves them alone.
  kid_3 = 5;
  kgarant = u8("Администрация \"области\"");
  kyulov3 = 0;
  kokopf3 = 65;
  e.ui.answer(ui::Answer::Yes);
  e.run("2", " ", 3);
  EXPECT_EQ(e.messages(), QStringList{u8("Продолжить ?|В 2 строке есть пустые поля")});
  // Each guarantee brings three residents: the guarantor 5, id_1 and id_2. Repeats are merged, the
  // lines are sorted by identifier, and both double and single quotes inside names are removed.
  EXPECT_EQ(e.file("reziden2.txt"), u8("5;\"Администрация области\";0;0;65;0\r\n7;\"Банк\";0;1;65;0\r\n"
                                       "8;\"ООО Свет\";0;1;12;0\r\n"));
  const QString rest = u8(";\"30 дней\";\"10 дней\";2;0;0;;\r\n");
  // After the date of the guarantee come the guarantor, id_2 and id_1, here 5;8;7. The second
  // guarantee has no srokd, so two semicolons meet where its date would stand.
  EXPECT_EQ(e.file("garant.txt"), u8("510000001;51;1;\"Г-3\";1.10.1998 0:00:00;5;8;7;\"RUB\";\"01.10.1998\";1.10.2005 0:00:00") +
                                      rest + u8("510000002;51;1;\"Г-3\";1.10.1998 0:00:00;5;8;7;\"RUB\";\"01.10.1998\";") + rest);
  EXPECT_EQ(e.file("sumgaran.txt"), u8("510000001;1.2.2010 0:00:00;100,00р.\r\n510000002;1.2.2010 0:00:00;100,00р.\r\n"));
  EXPECT_EQ(e.file("garantmo.txt"), u8("510000001;51;1;\"RUB\";2\r\n"));
  EXPECT_EQ(e.file("sumgarmo.txt"), u8("510000001;1.2.2010 0:00:00;40,00р.\r\n"));

  QDir(e.out).removeRecursively();
  QDir().mkpath(e.out);
  e.run("2", " ", 2);
  EXPECT_EQ(e.files(), (QStringList{"garantmo.txt", "sumgarmo.txt"}));
}

TEST(ZelmarExport, EmptyFieldsStopOnNo) {
  Export e;
  e.book({kCredit, with(kCredit, {{"nono", "    2"}}), with(kCredit, {{"nono", "    3"}, {"valuta", ""}}),
          with(kCredit, {{"nono", "    4"}, {"ddog", ""}}), with(kCredit, {{"nono", "    5"}})});
  {
    // An older file shows whether a refused export touches what is already there.
    QFile old(e.out + QStringLiteral("/credit.txt"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old\r\n");
  }
  e.ui.answer(ui::Answer::No);
  e.run("1", "1", 3);
  EXPECT_EQ(e.messages(), QStringList{u8("Продолжить ?|В 3 строке есть пустые поля")});
  // The residents are written before the credits are checked, so that file exists. After No the
  // old credits file is unchanged and sumcred.txt is not started.
  EXPECT_EQ(e.files(), (QStringList{"credit.txt", "reziden1.txt"}));
  EXPECT_EQ(e.file("credit.txt"), QStringLiteral("old\r\n"));

  // One answer for each incomplete row, since the question is asked again for row 4.
  e.ui.answer(ui::Answer::Yes).answer(ui::Answer::Yes);
  e.run("1", "1", 1);
  EXPECT_EQ(e.messages(), (QStringList{u8("Продолжить ?|В 3 строке есть пустые поля"), u8("Продолжить ?|В 4 строке есть пустые поля")}));
  const QStringList lines = e.file("credit.txt").split(QStringLiteral("\r\n"));
  // Five credits and the empty piece after the last line end. An empty valuta is written as three
  // blanks in quotes, while an empty ddog leaves nothing between its semicolons.
  ASSERT_EQ(lines.size(), 6);
  EXPECT_TRUE(lines[2].contains(u8(";7;\"   \";"))) << lines[2].toStdString();
  EXPECT_TRUE(lines[3].startsWith(u8("510000004;51;;\"12-к\""))) << lines[3].toStdString();
}

TEST(ZelmarExport, RefusalsWriteNothing) {
  struct Case {
    const char *rasd, *podrasd;
    bool book, folder;
    const char* message;  // "" for none
  };
  // The first three cases are refused with a message. The last three have a book and a folder but
  // a section for which nothing is exported, and end silently.
  const std::vector<Case> cases = {
      {"1", "1", false, true, "Возврат|Не сформирована долговая книга за 01 месяц"},
      {" ", " ", true, true, "Возврат|Не установлен раздел долговой книги!"},
      {"1", "1", true, false, "Возврат|Не установлен путь для передачи"},
      {"1", "2", true, true, ""},
      {"3", " ", true, true, ""},
      {"7", " ", true, true, ""},
  };
  for (const Case& c : cases) {
    // A new installation for each case, so no file or form setting carries over.
    Export e;
    if (c.book) e.book({kCredit});
    e.run(c.rasd, c.podrasd, 3, c.folder);
    EXPECT_EQ(e.messages(), *c.message ? QStringList{u8(c.message)} : QStringList{}) << c.rasd << c.podrasd;
    EXPECT_TRUE(e.files().isEmpty()) << c.rasd << c.podrasd;
    EXPECT_TRUE(e.windows().isEmpty());
    // Without a transfer folder the files must not land in the database folder instead.
    EXPECT_TRUE(QDir(e.db).entryList({QStringLiteral("*.txt")}, QDir::Files).isEmpty());
  }
}

TEST(ZelmarExport, ChangeSavedInTheWindowStaysCp1251) {
  Export e;
  e.book({kCredit});
  // The queued edit goes to the first window, that of the residents. It has bare "\n" and no final
  // line end; the saved file must have "\r\n" throughout and at the end.
  e.ui.editText(u8("7;\"Банк Ё\";0;1;65;0\n8;\"Б\";0;1;65;0"));
  e.run("1", "1", 1);
  EXPECT_EQ(e.windows().size(), 3);
  EXPECT_EQ(e.file("reziden1.txt"), u8("7;\"Банк Ё\";0;1;65;0\r\n8;\"Б\";0;1;65;0\r\n"));
  QFile f(e.out + QStringLiteral("/reziden1.txt"));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  // Compared as raw bytes, because file() decodes and would not by itself show how the letters are
  // stored.
  EXPECT_EQ(f.readAll(), toCp1251(u8("7;\"Банк Ё\";0;1;65;0\r\n8;\"Б\";0;1;65;0\r\n")));
  // The window showed each file as written, before the next one existed.
  EXPECT_EQ(e.ui.shown().back().text, u8("510000001;1.2.2010 0:00:00;150,00р.\n"));
}

// The real window: typed into, saved with its button, closed.
TEST(ZelmarExport, TextEditorWindowSavesThroughItsButton) {
  orve::test::TempDir dir;
  const QString path = dir.path() + QStringLiteral("/a.txt");
  {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(toCp1251(u8("один\r\nдва\r\n")));
  }
  ui::QtInteraction qt;
  QString title;
  // Queued before the call below, which blocks until the window is closed. The timer fires inside
  // the modal window's own event loop and acts as the user there.
  QTimer::singleShot(0, [&] {
    QWidget* w = QApplication::activeModalWidget();
    ASSERT_NE(w, nullptr);
    title = w->windowTitle();
    auto* edit = w->findChild<QPlainTextEdit*>(QStringLiteral("text"));
    EXPECT_EQ(edit->toPlainText(), u8("один\nдва\n"));
    // The text ends with a line break, so the typing starts a third line.
    edit->moveCursor(QTextCursor::End);
    // A letter the file's code page lacks is saved as "?".
    ui::pressKey(edit, Qt::Key_Ntilde, Qt::NoModifier, QString(QChar(0xF1)));
    for (QChar c : u8("три")) ui::pressKey(edit, Qt::Key_unknown, Qt::NoModifier, QString(c));
    ui::pressKey(w->findChild<QPushButton*>(QStringLiteral("save")), Qt::Key_Space);
    ui::pressKey(w->findChild<QPushButton*>(QStringLiteral("close")), Qt::Key_Space);
  });
  qt.editTextFile(QStringLiteral("T "), path);
  EXPECT_EQ(title, QStringLiteral("T "));
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  // The "?" stands for the letter cp1251 lacks: its code 0xF1 is a Cyrillic letter in that page,
  // so copying the number would have stored a different one. The typed line had no end and gets
  // "\r\n" on saving.
  EXPECT_EQ(f.readAll(), toCp1251(u8("один\r\nдва\r\n")) + "?" + toCp1251(u8("три\r\n")));
}

}  // namespace
}  // namespace orve::debtbook::test
