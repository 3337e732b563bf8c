// The transfer file of the debt book through the page's export button: the refusals, the
// layout and rows read back with python3-dbfread, the totals, the cleansing and numbering, the
// group checks in their browses, the archive read back with arj, the older table of the right
// click, two workstations at once and one killed inside the archiver.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QMouseEvent>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTimer>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

#include "debtbook/dkexport.h"
#include "debtbook/dolg.h"
#include "debtbook/formkred.h"
#include "debtbook/formvars.h"
#include "debtbook/tests/fixture.h"
#include "platform/ui/browse.h"
#include "platform/ui/events.h"
#include "platform/ui/mainwindow.h"
#include "shell/areas.h"
#include "shell/browsekit.h"
#include "shell/brwtoolbar.h"
#include "shell/state.h"

namespace orve::debtbook::test {
namespace {

// The archiver as the test runs it: `arj` of the PATH (spawned directly, so that forked
// workstations can run it too).
Packed packWithArj(const QString& archive, const QString& file) {
  const QString arj = QStandardPaths::findExecutable(QStringLiteral("arj"));
  // An archiver that cannot be found is reported apart from one that fails, because the export
  // shows a different message for each.
  if (arj.isEmpty() || !QFileInfo(arj).isAbsolute()) return Packed::Missing;
  // These arrays own the bytes that argv points to, so they have to live until posix_spawn has
  // returned.
  const QByteArray program = QFile::encodeName(arj), a = QFile::encodeName(archive), f = QFile::encodeName(file);
  // The command a adds to the archive, -e leaves the folder out of the stored name and -y answers
  // the questions. The archive is the fourth argument, which the stub script in
  // ArchiverMissingOrFailing relies on as $4. The casts are there because posix_spawn takes an
  // array of non-const pointers.
  char* argv[] = {const_cast<char*>(program.constData()), const_cast<char*>("a"), const_cast<char*>("-e"),
                  const_cast<char*>("-y"), const_cast<char*>(a.constData()), const_cast<char*>(f.constData()), nullptr};
  // Sends the archiver's standard output to /dev/null so that its progress does not mix with the
  // test log. Standard error is left as it is.
  posix_spawn_file_actions_t quiet;
  ::posix_spawn_file_actions_init(&quiet);
  ::posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int spawned = ::posix_spawn(&pid, program.constData(), &quiet, nullptr, argv, environ);
  ::posix_spawn_file_actions_destroy(&quiet);
  // posix_spawn returns an error number and does not set errno. On an error there is no child to
  // wait for.
  if (spawned != 0) return Packed::Failed;
  int status = 0;
  // A signal can interrupt the wait before the child has ended, in which case it is repeated.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // Death by a signal and a non-zero exit code both count as Failed.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? Packed::Done : Packed::Failed;
}

struct PathGuard {
  // A member's initialiser runs before the constructor's body, so the old value is saved before
  // PATH is overwritten.
  QByteArray old = qgetenv("PATH");
  // The folder replaces the whole PATH and is not put in front of it. With an empty folder no arj
  // is found at all, even if the machine has one.
  explicit PathGuard(const QString& path) { qputenv("PATH", QFile::encodeName(path)); }
  ~PathGuard() { qputenv("PATH", old); }
};

// Drives the export through the real form and records what each browse showed. The constructor
// installs hooks that point to this object and the destructor takes them out again, so a Dk must
// stay in place while it lives.
struct Dk : Installation {
  std::unique_ptr<ui::MainWindow> main;
  std::unique_ptr<FormKred> form;
  QString out = dir.path() + QStringLiteral("/OUT");
  QStringList titles;
  std::vector<int> columns;
  // Starts true and is combined with each browse by "and": one editable cell turns it false for
  // the rest of the object's life.
  bool readOnly = true;
  QStringList reports, bars;
  std::vector<QColor> lastColour, firstColour;

  Dk() : Installation(2016, 1) {
    kind(2, 0, QStringLiteral("1003"));
    QDir().mkpath(out);
    setPackFile(packWithArj);
    // Called for each browse the export opens. It records the title, column count, report form and
    // toolbar at once, but leaves the colours and the closing to the timer below.
    exportOpened() = [this](ui::BrowseWindow& w) {
      titles << w.title();
      columns.push_back(w.model().columnCount());
      readOnly = readOnly && !(w.model().flags(w.model().index(0, 1)) & Qt::ItemIsEditable);
      reports << shell::rbasa.get();
      QStringList state;
      // Each button is noted with + when shown and - when hidden. Without a toolbar the entry is
      // an empty string, so bars still has one entry for each browse.
      if (shell::bcbrwtoolbar* bar = shell::brotlbBar())
        for (const char* n : {"bcexibutton1", "bcprintbutton1", "bcmemordbutton1", "bcctrlwbutton1", "bcappebutton1", "bcdelebutton1",
                              "bcsavebutton1"})
          state << QString::fromLatin1(n) + (bar->isShown(QString::fromLatin1(n)) ? QStringLiteral("+") : QStringLiteral("-"));
      bars << state.join(u' ');
      // The decorator paints the rows once the window has opened.
      QTimer::singleShot(0, &w, [this, &w] {
        lastColour.push_back(w.model().colourAt(w.model().rowCount() - 1, 0));
        firstColour.push_back(w.model().colourAt(0, 0));
        // Ends the browse as the Esc key would, so that the export goes on with nobody at the
        // keyboard.
        w.end(ui::key::Esc);
      });
    };
  }
  ~Dk() {
    // The hooks are global and hold a pointer to this object, so they are cleared first. The form
    // is closed next, and the work areas after it.
    exportOpened() = {};
    setPackFile({});
    if (form) form->close();
    shell::WorkAreas::session().closeAll();
  }
  QString month() const { return ispol(QStringLiteral("dolg01.dbf")); }
  void book(const std::vector<BookLine>& rows, std::vector<DbfField> fields = bookFields()) {
    layBook(month(), rows, QDate(2016, 1, 31), std::move(fields));
  }
  void openForm() {
    // A second call does nothing, which lets a test open the form, change a setting and then call
    // press without the form being opened anew.
    if (form) return;
    main = std::make_unique<ui::MainWindow>();
    main->show();
    form = std::make_unique<FormKred>();
    form->open();
    ui::showActive(*form);
  }
  QPushButton* button() { return form->at<QPushButton>(1, QStringLiteral("Command5")); }
  // Opens the form if needed, then sets the date, month and folder just before the button. Space
  // stands for the left click. Messages, titles, column counts and reports start afresh at each
  // press, while bars, colours and readOnly go on collecting over all presses of one Dk.
  void press(bool right = false, const QString& folder = QStringLiteral("C:\\OUT\\")) {
    openForm();
    ui.clear();
    titles.clear(), columns.clear(), reports.clear();
    dat2dk = QDate(2016, 1, 31);
    m2 = QStringLiteral("01");
    obzord = folder;
    if (right) {
      rightClick(button());
    } else
      ui::pressKey(button(), Qt::Key_Space);
  }
  // The name is made of DK, the budget code 1003 and the month 01. The table lies in the
  // workstation's folder, while the finished archive goes to the transfer folder.
  QString table() const { return station(QStringLiteral("DK100301.dbf")); }
  QString arjOut() const { return out + QStringLiteral("/DK100301.arj"); }
};

// A complete line of section 1.1 that passes the group check. Its dates are spelled with slashes,
// dots and commas, and the creditor's name has quotes, to give the cleansing something to do.
const BookLine kCredit = {{"fil", "1"},         {"rasd", "1"},          {"podrasd", "1"},     {"korgp", "ООО \"Банк\""},
                          {"orgp", "Город"},    {"krn", "1003"},        {"ndog", "12-к"},     {"ddog", "15/03/09"},
                          {"dv", "15.03.09."},  {"dgash", "15,03,12"},  {"procst", "12%"},    {"valuta", "RUB"},
                          {"sumdog", "1000"},   {"zadol", "150.25"},    {"okopf", "65"},      {"id_1", "7"}};
// A line of section 3, which has no subsection, so it forms a second group beside kCredit and
// gives a section total but no subsection total.
const BookLine kPaper = {{"fil", "2"},        {"rasd", "3"},       {"podrasd", " "},  {"korgp", "Займ"}, {"orgp", "Город"},
                         {"ndog", "Z-1"},     {"ddog", "15,03,09"}, {"dv", "01.02.09."}, {"dgash", "01.02.14."},
                         {"zadol", "300"},    {"prix", "20"}};


// Each refusal names itself and leaves the transfer folder and the earlier table as they were;
// at the regional centre the left click runs the text export.
TEST(DkExport, RefusalsChangeNothing) {
  struct Case {
    const char* name;
    const char* krn;
    bool folder, monthFile;
    const char* message;
  };
  // The code becomes part of a file name, which is why "10/3" and ".." are refused as well as an
  // empty one. In each case one thing is wrong, so the message can be tied to it.
  const std::vector<Case> cases = {
      {"blank code", "", true, true, "Возврат|В Стандартных установках нет кода бюджета"},
      {"separator", "10/3", true, true, "Возврат|Недопустимый код бюджета для имени файла."},
      {"dots", "..", true, true, "Возврат|Недопустимый код бюджета для имени файла."},
      {"no folder", "1003", false, true, "Возврат|Не установлен путь для передачи"},
      {"no month file", "1003", true, false, "Формирование файла долговой книги|Выполните расчет долговой книги!"},
  };
  for (const Case& c : cases) {
    Dk d;
    if (c.monthFile) d.book({kCredit});
    // Files with known contents stand where the export would write. Finding them unchanged shows
    // that a refusal comes before the first write.
    orve::test::writeFile(d.table(), "earlier table");
    orve::test::writeFile(d.arjOut(), "earlier archive");
    d.openForm();
    shell::vvvkrn = QString::fromLatin1(c.krn);
    d.press(false, c.folder ? QStringLiteral("C:\\OUT\\") : QString());
    EXPECT_EQ(d.messages(), QStringList{u8(c.message)}) << c.name;
    EXPECT_EQ(orve::test::readFile(d.table()), QByteArray("earlier table")) << c.name;
    EXPECT_EQ(QDir(d.out).entryList(QDir::Files), QStringList{QStringLiteral("DK100301.arj")}) << c.name;
    EXPECT_EQ(orve::test::readFile(d.arjOut()), QByteArray("earlier archive")) << c.name;
  }
  Dk d;
  d.kind(1, 1, QStringLiteral("1003"));
  d.book({kCredit});
  d.press();
  EXPECT_TRUE(d.titles.isEmpty());
  EXPECT_FALSE(QFile::exists(d.table()));
  // The regional centre's export has messages of its own, so the test asks for some message that
  // does not announce a finished transfer file.
  EXPECT_FALSE(d.messages().isEmpty());
  EXPECT_FALSE(d.messages().join(u'\n').contains(u8("готов для передачи")));
}

// The table's layout, its detail rows, totals, cleansing and numbering, read back as written.
TEST(DkExport, LayoutRowsTotalsAndNumbering) {
  Dk d;
  // Of the seven lines three are to be written: the two credits and the paper. The others are
  // dropped for a zero debt, a blank section, a total's mark in nono and a date other than the
  // export's.
  d.book({
      kCredit,
      with(kCredit, {{"fil", "2"}, {"korgp", "Альфа"}, {"ddog", "01.01.09."}, {"zadol", "10"}}),
      with(kCredit, {{"zadol", "0"}, {"korgp", "Погашен"}}),
      with(kCredit, {{"rasd", " "}, {"korgp", "Без раздела"}}),
      with(kCredit, {{"nono", "ИТОГО"}, {"korgp", "Строка итога"}}),
      with(kCredit, {{"dat", "15/01/2016"}, {"korgp", "Другая дата"}}),
      kPaper,
  });
  d.press();
  EXPECT_EQ(d.messages(), QStringList{u8("Формирование файла долговой книги|Файл C:\\OUT\\DK100301.ARJ готов для передачи.")});
  const QStringList fields = dbfFields(d.table());
  const QStringList month = dbfFields(d.month());
  const QStringList order = QStringLiteral("fil rasd podrasd nono korgp orgp krn dv ndog ddog dgash sumdog ostkr prix rasx zadol foo "
                                           "pri edizm dat procst valuta srokd srokp sroki dvst formo vidbud gar id_1 id_2 okopf "
                                           "okopf2 yulov yulov2")
                                .split(u' ');
  ASSERT_EQ(fields.size(), 35);
  for (int i = 0; i < 35; ++i) {
    EXPECT_EQ(fields[i].section(u' ', 0, 0), order[i]);
    // Apart from fil and nono, which have definitions of their own, each field must have exactly
    // the type and width it has in the month file.
    if (order[i] == u"fil") EXPECT_EQ(fields[i], QStringLiteral("fil C 1"));
    else if (order[i] == u"nono") EXPECT_EQ(fields[i], QStringLiteral("nono C 5"));
    else EXPECT_TRUE(month.contains(fields[i])) << fields[i].toStdString();
  }
  // Byte 29 of a DBF header is the code page mark, by which other programs choose how to read the
  // Cyrillic text.
  EXPECT_EQ(uint8_t(orve::test::readFile(d.table())[29]), 0xC9);
  const QStringList rows = dbfRows(d.table(), QStringLiteral("fil,rasd,podrasd,nono,korgp,ddog,dgash,zadol,prix,edizm,dat,krn,okopf,valuta"));
  // Rows keep the order of the month file, while nono gives the sorted place: Альфа is written
  // second but numbered 1. The quotes are gone and 15/03/09 has become 15.03.09. Subsection 1.1
  // totals 150.25 + 10 = 160.25, and the grand total adds the paper's 300 to make 460.25. Totals
  // have an empty nono and no date.
  EXPECT_EQ(rows, (QStringList{
                      u8("2|1|1|    2|ООО Банк|15.03.09|15.03.12|150.25|0.0|1|2016-01-31|1003|65|RUB"),
                      u8("2|1|1|    1|Альфа|01.01.09.|15.03.12|10.0|0.0|1|2016-01-31|1003|65|RUB"),
                      u8("2|3||    1|Займ|15.03.09|01.02.14.|300.0|20.0|1|2016-01-31||0|"),
                      u8("2|1|1|| ИТОГО ПО ПОДРАЗДЕЛУ 1.1|||160.25|0.0|1|None||0|"),
                      u8("2|1||| ИТОГО ПО РАЗДЕЛУ 1|||160.25|0.0|1|None||0|"),
                      u8("2|3||| ИТОГО ПО РАЗДЕЛУ 3|||300.0|20.0|1|None||0|"),
                      u8("2|||| ИТОГО|||460.25|20.0|1|None||0|"),
                  }));
  // Two groups shown, read-only, through their report forms.
  EXPECT_EQ(d.reports, (QStringList{QStringLiteral("dolg11.frx"), QStringLiteral("dolg.frx")}));
  // Stops the test here if a browse is missing, because the next check indexes the list.
  ASSERT_EQ(d.titles.size(), 2);
  EXPECT_EQ(d.titles[0], u8("По кредитным соглашениям и договорам, заключенным от имени субъекта Российской Федерации,") +
                             QString(14, u' ') + u8("от имени его муниципальных образований как заемщиков"));
  // Section 1.1 is shown with 16 columns and section 3 with 15.
  EXPECT_EQ(d.columns, (std::vector<int>{16, 15}));
  EXPECT_TRUE(d.readOnly);
  const QString bar = QStringLiteral("bcexibutton1+ bcprintbutton1+ bcmemordbutton1- bcctrlwbutton1- bcappebutton1- bcdelebutton1- "
                                     "bcsavebutton1-");
  EXPECT_EQ(d.bars, (QStringList{bar, bar}));
  // The last row of each browse is a total and is painted grey, while the first is a detail row
  // and must have another colour.
  EXPECT_EQ(d.lastColour, (std::vector<QColor>{QColor(216, 208, 200), QColor(216, 208, 200)}));
  EXPECT_NE(d.firstColour.at(0), QColor(216, 208, 200));
}

// Every total is the sum of amount × unit of the rows it covers, in kopecks, over a large book.
TEST(DkExport, TotalsOverALargeBook) {
  std::vector<BookRow> month;
  // The fixed seed gives the same book at every run, so a failure can be repeated.
  QRandomGenerator g(113);
  struct Want {
    // Whole kopecks leave nothing to rounding. At most 2000 rows of under 100,000,000 kopecks,
    // times a unit of 1000, stay below 2×10^14, which fits easily.
    long long k[5] = {};
  };
  std::map<QString, Want> want;
  const char* groups[][2] = {{"1", "1"}, {"1", "2"}, {"2", ""}, {"3", ""}, {"4", ""}};
  for (int i = 0; i < 2000; ++i) {
    BookRow r;
    const auto& gr = groups[g.bounded(5)];
    r.rasd = QString::fromLatin1(gr[0]), r.podrasd = QString::fromLatin1(gr[1]);
    r.dat = QDate(2016, 1, 31);
    r.edizm = g.bounded(2) ? 1 : 1000;
    r.korgp = QStringLiteral("K%1").arg(i);
    long long v[5];
    // Starts from 1 because a row with zero debt would be left out of the transfer and the count
    // of 2000 would no longer hold.
    for (long long& x : v) x = g.bounded(1, 100000000);
    Decimal* a[5] = {&r.sumdog, &r.ostkr, &r.prix, &r.rasx, &r.zadol};
    // Builds the amount from integers with no floating point on the way. The padding matters for
    // small remainders: 105 kopecks must give 1.05 and not 1.5.
    for (int j = 0; j < 5; ++j) *a[j] = *Decimal::parse(QStringLiteral("%1.%2").arg(v[j] / 100).arg(v[j] % 100, 2, 10, QLatin1Char('0')));
    // The expected sums are filed under the caption the total carries in korgp. A row counts
    // towards the grand total and its section, and in section 1 also towards its subsection. For
    // other sections the third key is empty and is skipped.
    for (const QString& key : {QStringLiteral(" ИТОГО"), QStringLiteral(" ИТОГО ПО РАЗДЕЛУ ") + r.rasd,
                               r.rasd == u"1" ? QStringLiteral(" ИТОГО ПО ПОДРАЗДЕЛУ 1.") + r.podrasd : QString()})
      if (!key.isEmpty())
        for (int j = 0; j < 5; ++j) want[key].k[j] += v[j] * r.edizm;
    month.push_back(r);
  }
  const std::vector<BookRow> rows = transferRows(month, QDate(2016, 1, 31));
  // Seven totals follow the details: two subsections of section 1, four sections and the grand
  // total.
  ASSERT_EQ(rows.size(), 2000u + 7u);
  for (size_t i = 2000; i < rows.size(); ++i) {
    const BookRow& t = rows[i];
    // Checked before the lookup below, since indexing the map with an unknown caption would
    // quietly insert zeros.
    ASSERT_TRUE(want.count(t.korgp)) << t.korgp.toStdString();
    const Decimal* a[5] = {&t.sumdog, &t.ostkr, &t.prix, &t.rasx, &t.zadol};
    for (int j = 0; j < 5; ++j)
      EXPECT_EQ((*a[j] * Decimal::fromInt(100)).withScale(0).toString().toLongLong(), want[t.korgp].k[j]) << t.korgp.toStdString();
    // The unit has already been multiplied into a total, so a total in thousands would be counted
    // a second time by a reader.
    EXPECT_EQ(t.edizm, 1);
  }
}

// The numbering within each group follows section, subsection, budget code, creditor, number, date.
TEST(DkExport, NumberingByGroupKey) {
  auto r = [](const char* rasd, const char* podrasd, const char* krn, const char* korgp, const char* ndog) {
    BookRow b;
    b.rasd = QString::fromLatin1(rasd), b.podrasd = QString::fromLatin1(podrasd), b.krn = QString::fromLatin1(krn);
    // The debt of 1 and the matching date are there to keep the row from being dropped, as they do
    // not affect the numbering.
    b.korgp = u8(korgp), b.ndog = QString::fromLatin1(ndog), b.zadol = Decimal::fromInt(1), b.dat = QDate(2016, 1, 31);
    return b;
  };
  const std::vector<BookRow> rows = transferRows({r("1", "2", "", "Б", "1"), r("1", "1", "2", "А", "1"), r("1", "1", "1", "Я", "2"),
                                                  r("1", "1", "1", "Я", "1"), r("4", "", "", "Б", "1"), r("1", "2", "", "А", "1")},
                                                 QDate(2016, 1, 31));
  QStringList nono;
  for (const BookRow& b : rows) nono << b.nono;
  // Within 1.1 the budget code ranks before the creditor: Я with code 1 takes 1 and 2, by contract
  // number, and А with code 2 comes third. In 1.2 А precedes Б, and section 4 starts again from 1.
  // The numbers are right-aligned in five characters.
  EXPECT_EQ(nono.mid(0, 6), (QStringList{"    2", "    3", "    2", "    1", "    1", "    1"}));
  for (int i = 6; i < nono.size(); ++i) EXPECT_EQ(nono[i], QString()) << i;
}

// A group with an empty required field stops before the archive; the earlier one stays.
TEST(DkExport, GroupChecksStopTheExport) {
  struct Case {
    BookLine line;
    const char* message;
  };
  // Complete except for srokd, which is enough to stop the export. The last part of the test adds
  // that field and expects success.
  const BookLine guarantee = {{"fil", "1"},      {"rasd", "2"},      {"podrasd", " "},   {"korgp", "Бенефициар"}, {"orgp", "Принципал"},
                              {"ndog", "G-1"},   {"ddog", "01.01.10."}, {"gar", "Область"}, {"valuta", "RUB"},     {"dvst", "01.01.10."},
                              {"srokp", "1 год"}, {"sroki", "10 дней"}, {"zadol", "5"}};
  // A rate of "%" with no number counts as empty, just as a blank currency does.
  const std::vector<Case> cases = {
      {with(kCredit, {{"procst", "%"}}), "В долговой книге по разделу 1.1 обнаружены пустые поля."},
      {with(kCredit, {{"valuta", " "}}), "В долговой книге по разделу 1.1 обнаружены пустые поля."},
      {guarantee, "В долговой книге по разделу 2 обнаружены пустые поля."},
  };
  for (const Case& c : cases) {
    Dk d;
    d.book({c.line});
    orve::test::writeFile(d.arjOut(), "earlier archive");
    d.press();
    EXPECT_EQ(d.messages(), QStringList{u8("Долговая книга не будет передана.|") + u8(c.message)});
    // The faulty group is still shown, and the table has been written by then. The stop comes
    // before packing, so the workstation gets no archive and the transfer folder is untouched.
    EXPECT_EQ(d.titles.size(), 1);
    EXPECT_TRUE(QFile::exists(d.table()));
    EXPECT_FALSE(QFile::exists(d.station(QStringLiteral("DK100301.arj"))));
    EXPECT_EQ(orve::test::readFile(d.arjOut()), QByteArray("earlier archive"));
    EXPECT_EQ(QDir(d.out).entryList(QDir::Files), QStringList{QStringLiteral("DK100301.arj")});
  }
  // The same guarantee with its term goes through.
  Dk d;
  d.book({with(guarantee, {{"srokd", "01.01.12."}})});
  d.press();
  EXPECT_EQ(d.messages(), QStringList{u8("Формирование файла долговой книги|Файл C:\\OUT\\DK100301.ARJ готов для передачи.")});
}

QString arjProgram() {
  // Looked up once and kept, so a PATH changed later in the same process does not alter the
  // answer.
  static const QString p = QStandardPaths::findExecutable(QStringLiteral("arj"));
  return p;
}

// arj lists `table` in `arch` without its path and unpacks it into `scratch` byte for byte.
void expectArchiveOf(const QString& arch, const QString& table, const QString& scratch) {
  const auto list = orve::test::runProgram(arjProgram(), {QStringLiteral("l"), arch});
  EXPECT_EQ(list.exitCode, 0);
  const QString name = QFileInfo(table).fileName();
  // The name must come straight after a line break, which it would not if the archive had stored a
  // folder in front of it.
  EXPECT_TRUE(list.out.contains(u'\n' + name + u' ')) << list.out.toStdString();
  QDir().mkpath(scratch);
  EXPECT_EQ(orve::test::runProgram(arjProgram(), {QStringLiteral("x"), QStringLiteral("-y"), arch}, scratch).exitCode, 0);
  EXPECT_EQ(orve::test::readFile(scratch + u'/' + name), orve::test::readFile(table));
}

// The archive holds the table without its path, byte for byte; a month of repaid contracts
// only is archived with the grand total alone.
TEST(DkExport, ArchiveReadBackWithArj) {
  ASSERT_FALSE(arjProgram().isEmpty());
  Dk d;
  // Both contracts have a zero debt, so no detail row is left and no group is there to be checked
  // or shown.
  d.book({with(kCredit, {{"zadol", "0"}}), with(kPaper, {{"zadol", "0"}})});
  orve::test::writeFile(d.arjOut(), "earlier archive");
  d.press();
  EXPECT_TRUE(d.titles.isEmpty());
  EXPECT_EQ(d.messages(), QStringList{u8("Формирование файла долговой книги|Файл C:\\OUT\\DK100301.ARJ готов для передачи.")});
  EXPECT_EQ(dbfRows(d.table(), QStringLiteral("korgp,zadol")), QStringList{u8(" ИТОГО|0.0")});
  const QString arch = d.station(QStringLiteral("DK100301.arj"));
  // The workstation keeps its own copy of the archive, equal to the one in the transfer folder.
  // The check for ~dk* below makes sure no working file is left beside it.
  EXPECT_EQ(orve::test::readFile(arch), orve::test::readFile(d.arjOut()));
  expectArchiveOf(arch, d.table(), d.dir.path() + QStringLiteral("/x"));
  EXPECT_EQ(QDir(d.dir.path() + QStringLiteral("/station")).entryList({QStringLiteral("~dk*")}, QDir::Files), QStringList());
  EXPECT_EQ(QDir(d.out).entryList(QDir::Files), QStringList{QStringLiteral("DK100301.arj")});
}

// Without an archiver, or with one that fails, both earlier archives stay as they were; an
// A transfer folder outside the installation (a removable disk's, say) chosen by "Обзор" is
// kept as the real path, read back from the workstation's options at the next start, and the
// archive is written there, readable by arj; a real path from anywhere else stays refused.
TEST(DkExport, ATransferFolderOutsideTheInstallation) {
  ASSERT_FALSE(arjProgram().isEmpty());
  // A temporary folder apart from the installation's own, which stands for the other disk.
  orve::test::TempDir disk;
  const QString transfer = disk.path() + QStringLiteral("/transfer");
  QDir().mkpath(transfer);
  Dk d;
  d.book({kCredit});
  d.openForm();
  // The answer is put in place before the key press, because the folder is asked for while the
  // button's action runs.
  d.ui.reply(transfer);
  ui::pressKey(d.form->at<QPushButton>(1, QStringLiteral("Bcdobutton5")), Qt::Key_Space);
  EXPECT_EQ(obzord.get(), transfer + u'/');
  EXPECT_EQ(d.form->at<ui::TextBox>(1, QStringLiteral("Text2"))->text(), transfer + u'/');
  // The next start: only the installation is let in until the options are read back.
  paths::setInstallRoot(d.dir.path());
  EXPECT_THROW(paths::resolve(obzord.get()), Error);
  // Cleared so that the values checked next can come from restoreOptions alone and not from the
  // choice made above.
  obzord = QString();
  asosd1 = QString();
  restoreOptions();
  EXPECT_EQ(obzord.get(), transfer + u'/');
  EXPECT_EQ(paths::resolve(obzord.get()), transfer + u'/');
  // Permission covers the chosen folder and not the disk around it: a neighbouring folder is still
  // refused.
  EXPECT_THROW(paths::resolve(disk.path() + QStringLiteral("/other/x.dbf")), Error);

  d.ui.clear();
  dat2dk = QDate(2016, 1, 31);
  m2 = QStringLiteral("01");
  ui::pressKey(d.button(), Qt::Key_Space);
  EXPECT_EQ(d.messages(), QStringList{u8("Формирование файла долговой книги|Файл ") + transfer + u8("/DK100301.ARJ готов для передачи.")});
  EXPECT_EQ(QDir(transfer).entryList(QDir::Files), QStringList{QStringLiteral("DK100301.arj")});
  const QString arch = transfer + QStringLiteral("/DK100301.arj");
  expectArchiveOf(arch, d.table(), d.dir.path() + QStringLiteral("/x"));
  // Nothing landed below the installation under the chosen folder's name.
  EXPECT_FALSE(QFileInfo::exists(d.dir.path() + transfer));
}

// arj.exe of the database folder is never run.
TEST(DkExport, ArchiverMissingOrFailing) {
  Dk d;
  d.book({kCredit});
  const QString bin = d.dir.path() + QStringLiteral("/bin");
  QDir().mkpath(bin);
  // The decoy would leave a file ending in .ran beside itself if it were started, which is what
  // the check below looks for.
  orve::test::writeFile(d.db + QStringLiteral("/arj.exe"), "#!/bin/sh\ntouch \"$0.ran\"\nexit 0\n");
  QFile(d.db + QStringLiteral("/arj.exe")).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  orve::test::writeFile(d.arjOut(), "earlier archive");
  orve::test::writeFile(d.station(QStringLiteral("DK100301.arj")), "earlier station archive");
  {
    // The folder is still empty, so the archiver is missing whatever the machine has installed.
    PathGuard path(bin);
    d.press();
  }
  EXPECT_EQ(d.messages(), QStringList{u8("Возврат|В папке ") + paths::shown(d.dir.path() + QStringLiteral("/station")) +
                                      u8(" нет файла arj.exe")});
  EXPECT_FALSE(QFile::exists(d.db + QStringLiteral("/arj.exe.ran")));
  EXPECT_FALSE(QFile::exists(d.station(QStringLiteral("arj.exe"))));
  // Spoils the file it is told to write and then fails. Both earlier archives must still be whole
  // afterwards, so the final names are not what the archiver may be given to write.
  orve::test::writeFile(bin + QStringLiteral("/arj"), "#!/bin/sh\necho broken > \"$4\"\nexit 2\n");
  QFile(bin + QStringLiteral("/arj")).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  {
    PathGuard path(bin);
    d.press();
  }
  EXPECT_EQ(d.messages(), QStringList{u8("Повторите попытку|Создание архива прервано")});
  EXPECT_EQ(orve::test::readFile(d.arjOut()), QByteArray("earlier archive"));
  EXPECT_EQ(orve::test::readFile(d.station(QStringLiteral("DK100301.arj"))), QByteArray("earlier station archive"));
  EXPECT_EQ(QDir(d.dir.path() + QStringLiteral("/station")).entryList({QStringLiteral("~dk*")}, QDir::Files), QStringList());
}

// The right click writes the older table straight into the transfer folder.
TEST(DkExport, OlderTableOfTheRightClick) {
  Dk d;
  // The trailing spaces must not reach the browse's title, where a single space follows the name.
  shell::grim = QStringLiteral("Администрация  ");
  d.book({with(kCredit, {{"ddog", "15.03.09."}}), kPaper});
  d.press(true);
  const QString older = d.out + QStringLiteral("/DK100301.dbf");
  EXPECT_EQ(d.messages(), QStringList{u8("Формирование файла долговой книги|Файл C:\\OUT\\DK100301.DBF готов для передачи.")});
  EXPECT_EQ(d.titles, QStringList{u8("Долговая книга по филиалу: Администрация на 31/01/2016 г. ")});
  EXPECT_EQ(d.reports, QStringList{QStringLiteral("dolg.frx")});
  // The grand total, the file's last row, is grey like every total.
  EXPECT_EQ(d.lastColour, std::vector<QColor>{QColor(216, 208, 200)});
  EXPECT_NE(d.firstColour.at(0), QColor(216, 208, 200));
  QStringList names;
  for (const QString& f : dbfFields(older)) names << f.section(u' ', 0, 0);
  EXPECT_EQ(names.join(u' '), QStringLiteral("fil rasd podrasd nono korg org krn dv ndog ddog dgash sumdog ostkr prix rasx zadol "
                                             "foo pri edizm dat"));
  EXPECT_TRUE(dbfFields(older).contains(QStringLiteral("ddog D 8")));
  // This table numbers totals and details in one sequence: grand total 1, section 1 gets 2,
  // subsection 1.1 gets 3 and its credit 4, section 3 gets 5 and its paper 6. The rows themselves
  // stay with the details first. Names keep their quotes, and ddog is a real date, empty for
  // totals.
  EXPECT_EQ(dbfRows(older, QStringLiteral("fil,nono,korg,org,ddog,zadol")),
            (QStringList{u8("2|    4|ООО \"Банк\"|Город|2009-03-15|150.25"), u8("2|    6|Займ|Город|2009-03-15|300.0"),
                         u8("2|    3| ИТОГО ПО ПОДРАЗДЕЛУ 1.1||None|150.25"), u8("2|    2| ИТОГО ПО РАЗДЕЛУ 1||None|150.25"),
                         u8("2|    5| ИТОГО ПО РАЗДЕЛУ 3||None|300.0"), u8("2|    1| ИТОГО||None|450.25")}));
  EXPECT_FALSE(QFile::exists(d.table()));
  // A 20-field month file gives its own creditor and recipient.
  Dk e;
  // Here the month file has korg and org in place of korgp and orgp, and a date with a four-digit
  // year.
  e.book({{{"fil", "1"}, {"rasd", "1"}, {"podrasd", "1"}, {"korg", "Старый банк"}, {"org", "Район"}, {"ddog", "01/02/2004"}, {"zadol", "7"}}},
         earlierBookFields());
  e.press(true);
  EXPECT_EQ(dbfRows(e.out + QStringLiteral("/DK100301.dbf"), QStringLiteral("korg,org,ddog")).value(0), u8("Старый банк|Район|2004-02-01"));
}

// In January to June 2005 the left click writes the older table as well.
TEST(DkExport, LeftClickIn2005WritesTheOlderTable) {
  Dk d;
  // The row's date must equal the export date set below, or the row would be left out.
  d.book({with(kCredit, {{"dat", "30/06/2005"}})});
  d.openForm();
  d.ui.clear();
  dat2dk = QDate(2005, 6, 30);
  m2 = QStringLiteral("06");
  // The book is always laid as dolg01.dbf, so it is renamed to match month 06. The button is
  // pressed directly because press would set January 2016 again.
  QFile::rename(d.month(), d.ispol(QStringLiteral("dolg06.dbf")));
  obzord = QStringLiteral("C:\\OUT\\");
  ui::pressKey(d.button(), Qt::Key_Space);
  EXPECT_EQ(d.messages(), QStringList{u8("Формирование файла долговой книги|Файл C:\\OUT\\DK100306.DBF готов для передачи.")});
  EXPECT_EQ(dbfFields(d.out + QStringLiteral("/DK100306.dbf")).size(), 20);
  EXPECT_FALSE(QFile::exists(d.station(QStringLiteral("DK100306.dbf"))));
}

// Drive A asks first; No ends. Other folders ask nothing.
TEST(DkExport, FloppyQuestionOnDriveAOnly) {
  Dk d;
  d.book({kCredit});
  d.press(true, QStringLiteral("A:\\"));
  // The run ends at this question: no browse opens and no folder on drive A is needed for the
  // test.
  ASSERT_EQ(d.ui.questions().size(), 1u);
  EXPECT_EQ(d.ui.questions()[0].text, u8("Вы вставили дискету в дисковод?"));
  EXPECT_EQ(d.ui.questions()[0].title, u8("Предупреждение"));
  EXPECT_EQ(d.ui.questions()[0].preselected, ui::Answer::No);
  EXPECT_TRUE(d.titles.isEmpty());
  QDir().mkpath(d.db + QStringLiteral("/Arhiv"));
  // A C: path whose folder starts with F and ends in Arhiv gets no question. The message shows it
  // in capitals, and the table is written to the existing folder of the database.
  d.press(true, QStringLiteral("C:\\F2016\\Arhiv\\"));
  EXPECT_EQ(d.messages(), QStringList{u8("Формирование файла долговой книги|Файл C:\\F2016\\ARHIV\\DK100301.DBF готов для передачи.")});
}

// Two workstations exporting into one transfer folder leave one whole archive; one killed
// inside the archiver leaves the earlier archives as they were.
TEST(DkExport, TwoAtOnceAndOneKilled) {
  ASSERT_FALSE(arjProgram().isEmpty());
  Dk d;
  std::vector<BookRow> month;
  for (int i = 0; i < 3000; ++i) {
    BookRow r;
    r.rasd = QStringLiteral("1"), r.podrasd = QStringLiteral("1"), r.korgp = QStringLiteral("K%1").arg(i);
    r.zadol = Decimal::fromInt(i + 1), r.dat = QDate(2016, 1, 31);
    month.push_back(r);
  }
  // Prepared once before the fork, so both workstations write the same 3003 rows: 3000 details
  // with a subsection, a section and a grand total.
  const std::vector<BookRow> rows = transferRows(month, QDate(2016, 1, 31));
  const std::vector<DbfField> fields = transferFields(bookFields());
  // Each workstation has its own folder; the transfer folder is shared.
  auto exportFrom = [&](const QString& station) {
    QDir().mkpath(station);
    const QString table = station + QStringLiteral("/DK100301.dbf");
    writeWorkTable(table, rows, fields);
    return placeArchive(table, station + QStringLiteral("/DK100301.arj"), d.arjOut());
  };
  ASSERT_TRUE(orve::test::inProcesses(2, [&] {
    // Throwing is how a workstation reports to the parent that its archive was not placed.
    if (exportFrom(d.dir.path() + QStringLiteral("/ws") + QString::number(::getpid())) != Packed::Done) throw std::runtime_error("not packed");
  }));
  const QString x = d.dir.path() + QStringLiteral("/x");
  QDir().mkpath(x);
  // Unpacking with a zero exit code, followed by the count of 3003 rows, shows that the archive is
  // one workstation's whole file and not a mixture of two.
  EXPECT_EQ(orve::test::runProgram(arjProgram(), {QStringLiteral("x"), QStringLiteral("-y"), d.arjOut()}, x).exitCode, 0);
  EXPECT_EQ(dbfRows(x + QStringLiteral("/DK100301.dbf"), QStringLiteral("rasd")).size(), 3003);
  EXPECT_EQ(QDir(d.out).entryList(QDir::Files), QStringList{QStringLiteral("DK100301.arj")});

  // A slow archiver killed with its workstation.
  const QString bin = d.dir.path() + QStringLiteral("/bin");
  // The marker tells the parent that the archiver is running, and the sleep leaves time to kill it
  // there. /bin/sleep has its full path because PATH will hold the stub's folder alone.
  orve::test::writeFile(bin + QStringLiteral("/arj"), ("#!/bin/sh\necho started > \"" + bin + "/started\"\n/bin/sleep 30\nexec " +
                                                       arjProgram() + " \"$@\"\n").toUtf8());
  QFile(bin + QStringLiteral("/arj")).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  const QByteArray before = orve::test::readFile(d.arjOut());
  const QString ws = d.dir.path() + QStringLiteral("/killed");
  orve::test::writeFile(ws + QStringLiteral("/DK100301.arj"), "earlier station archive");
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setpgid(0, 0);
    // Set in the child, so the parent keeps its own PATH. The child has just become leader of its
    // own process group, which the archiver it starts will share. The kill of -pid below therefore
    // ends the script and its sleep together with the workstation.
    qputenv("PATH", QFile::encodeName(bin));
    try {
      exportFrom(ws);
    } catch (...) {
    }
    ::_exit(0);
  }
  // Waits for the marker and not for a fixed time, so the kill lands inside the archiver even on a
  // slow machine. After 60 seconds the test fails instead of hanging.
  const QDeadlineTimer deadline(60000);
  while (!QFile::exists(bin + QStringLiteral("/started")) && !deadline.hasExpired()) ::usleep(20000);
  ASSERT_TRUE(QFile::exists(bin + QStringLiteral("/started")));
  ::kill(-pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  // The transfer folder still holds the archive of the first half, byte for byte, and the killed
  // workstation its own earlier one.
  EXPECT_EQ(orve::test::readFile(d.arjOut()), before);
  EXPECT_EQ(orve::test::readFile(ws + QStringLiteral("/DK100301.arj")), QByteArray("earlier station archive"));
  EXPECT_EQ(QDir(d.out).entryList(QDir::Files), QStringList{QStringLiteral("DK100301.arj")});
}

}  // namespace
}  // namespace orve::debtbook::test
namespace orve::debtbook::test {
namespace {

// The groups' browses have long titles: the program's window keeps its width while they are
// shown and after them.
TEST(DkExport, LongTitlesKeepTheWindowsWidth) {
  Dk d;
  d.book({kCredit, kPaper});
  d.openForm();
  d.main->resize(1200, 700);
  QApplication::processEvents();
  int widest = 0, opened = 0;
  // Replaces the hook that Dk installed, so titles and colours are not recorded here and this one
  // has to end the browse itself.
  exportOpened() = [&](ui::BrowseWindow& w) {
    // Lets pending layout requests take effect first, since a title that widens the window would
    // do so there and not at the moment of opening.
    QApplication::processEvents();
    ++opened;
    widest = std::max(widest, d.main->width());
    w.end(ui::key::Esc);
  };
  d.press();
  QApplication::processEvents();
  // Without this the width check could pass with no browse opened, as widest would still be 0.
  EXPECT_EQ(opened, 2);
  EXPECT_LE(widest, 1200);
  EXPECT_EQ(d.main->width(), 1200);
}

}  // namespace
}  // namespace orve::debtbook::test
