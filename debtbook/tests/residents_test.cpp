// "Классификатор резидентов" of the credits form at a region's centre, driven through the form's
// button and the list's cells: the parties gathered by section, the checks of the flag and the
// code, F1 on the code, the write-back into the contracts, another workstation holding the
// classifier and a workstation killed inside the write-back.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <unistd.h>

#include "debtbook/contracts.h"
#include "debtbook/formkred.h"
#include "debtbook/formvars.h"
#include "debtbook/residents.h"
#include "debtbook/tests/fixture.h"
#include "platform/core/filelock.h"
#include "platform/dbf/journal.h"
#include "platform/report/form.h"
#include "platform/report/printing.h"
#include "platform/ui/browse.h"
#include "platform/ui/events.h"
#include "platform/ui/mainwindow.h"
#include "refdata/editstate.h"
#include "shell/areas.h"
#include "shell/brwtoolbar.h"
#include "shell/state.h"

namespace orve::debtbook::test {
namespace {

const QDate d(2016, 2, 1);

// One row of a contracts table with its two parties: `korg` with id_1, yulov and okopf, and `pri`
// with the fields ending in 2. An empty `pri` means there is no second party.
struct Contract {
  const char *vo, *rasd, *podrasd, *korg, *pri;
  int id_1 = 0, yulov = 0, okopf = 0, id_2 = 0, yulov2 = 0, okopf2 = 0;
};

// A database in which Command6 is available, with a small legal forms table of its own. The
// contracts are not written by the constructor; a test calls `write` for that, usually after
// `open()`.
struct Centre : OnForm {
  QString contracts = ispol(QStringLiteral("dogovor.dbf"));

  Centre() {
    kind(1, 1, QStringLiteral("0100"));
    // The table is replaced by three known rows, so the codes the checks accept do not depend on
    // what the base fixture supplies.
    QFile::remove(ispol(QStringLiteral("kokopf.dbf")));
    auto t = DbfTable::create(ispol(QStringLiteral("kokopf.dbf")), {DbfField::N(QStringLiteral("kod"), 5), DbfField::N(QStringLiteral("kodmf"), 5),
                                                                     DbfField::C(QStringLiteral("naim"), 100), DbfField::C(QStringLiteral("kr_naim"), 40)});
    // The first two rows have equal codes in both columns, the third has 65 and 12247. Only this
    // row can show that a value found in `kodmf` alone is accepted too.
    for (const auto& [kod, kodmf, name] : {std::tuple{12300, 12300, "ООО"}, {75404, 75404, "МКУ"}, {65, 12247, "ПАО"}}) {
      DbfRecord r = t->blank();
      r.set(QStringLiteral("kod"), Value(int64_t(kod)));
      r.set(QStringLiteral("kodmf"), Value(int64_t(kodmf)));
      r.set(QStringLiteral("naim"), Value(u8(name)));
      r.set(QStringLiteral("kr_naim"), Value(u8(name)));
      t->append(r);
    }
  }
  // Both hooks hold lambdas that refer to locals of the test, so they are emptied before another
  // test can open a list.
  ~Centre() {
    residentsOpened() = {};
    refdata::edit::nestedOpened() = {};
  }
  void write(const std::vector<Contract>& rows) {
    QFile::remove(contracts);
    // The index goes together with the table. One left over from earlier rows would point at
    // records of a table that no longer exists.
    QFile::remove(ispol(QStringLiteral("dogovor.otx")));
    auto t = DbfTable::create(contracts, debtContractFields());
    for (const Contract& x : rows) {
      DbfRecord r = t->blank();
      for (const auto& [f, v] : {std::pair{"vo", x.vo}, {"rasd", x.rasd}, {"podrasd", x.podrasd}, {"korg", x.korg}, {"pri", x.pri}})
        r.set(QString::fromLatin1(f), Value(QString::fromUtf8(v)));
      // Number and date are the same in each row, because the list is built from the parties and
      // their codes and these tests do not look at either field.
      r.set(QStringLiteral("ndog"), Value(QStringLiteral("1")));
      r.set(QStringLiteral("ddog"), Value(d));
      // Field names ending in "2" belong to the second party and are skipped when `pri` is empty.
      // The record keeps what `blank()` put there, and `codes()` reads it back as "||0|0|0".
      for (const auto& [f, v] : {std::pair{"id_1", x.id_1}, {"yulov", x.yulov}, {"okopf", x.okopf}, {"id_2", x.id_2}, {"yulov2", x.yulov2},
                                 {"okopf2", x.okopf2}})
        // A contract without a second party has no codes for it at all, as in an older table.
        if (*x.pri || QByteArray(f).back() != '2') r.set(QString::fromLatin1(f), Value(int64_t(v)));
      t->append(r);
    }
  }
  void press() { ui::pressKey(form->at(0, QStringLiteral("Command6")), Qt::Key_Space); }
  // The sections stand on page 1 of the form, the button on page 0. The choice has to be made
  // before the press, as the list is gathered by it.
  void section(int option) { ui::pressKey(form->at<ui::OptionGroup>(1, QStringLiteral("rasdel"))->option(option), Qt::Key_Space); }
  // Both parties of each contract in record order, so an expected list lines up with the order of
  // the rows given to `write`.
  QStringList codes() const { return dbfRows(contracts, QStringLiteral("korg,id_1,yulov,okopf,pri,id_2,yulov2,okopf2")); }
};

// One string for each row of the open list, such as "Банк|1|1|12300", in the order displayed.
QStringList shown(ui::BrowseWindow& w) {
  QStringList out;
  for (int i = 0; i < w.model().rowCount(); ++i) {
    QStringList cells;
    for (const char* f : {"korg", "id_1", "yulov", "okopf"})
      cells << w.model().displayText(i, w.model().columnOfField(QString::fromLatin1(f))).trimmed();
    out << cells.join(u'|');
  }
  return out;
}

void type(ui::BrowseWindow& w, int row, const char* field, const char* value) { typeInCell(w, row, field, value); }

// A party can stand in either place of a contract. Records 1 and 2 name Банк with the same codes
// and give one row; records 3 and 5 name Город as 4, 0, 0 and as 6, 1, 75404 and give two. The
// last record would add a Банк with number 9 if kind "2" were let in.
const std::vector<Contract> kBook = {
    {"3", "1", "1", "Банк", "", 1, 1, 12300},
    {"3", "2", "", "Гарант", "Банк", 2, 0, 0, 1, 1, 12300},  // Банк second here, the same codes
    {"3", "2", "", "Район", "Город", 3, 0, 0, 4, 0, 0},
    {"3", "1", "2", "Заём", "", 5, 1, 75404},                // section 1.2: never listed
    {"3", "1", "1", "Город", "", 6, 1, 75404},               // Город with other codes than in section 2
    {"2", "1", "", "Банк", "", 9, 0, 0},                     // issued loans: not listed
};

TEST(Residents, TheListBySectionDistinctAndOrdered) {
  struct Case {
    int option;  // of the debt-book page's sections; 0 none
    QStringList rows;
  };
  // Ordered by name and, for the same name, by number, so Город 4 stands before Город 6. This
  // order also decides which of its rows the write-back uses.
  const QStringList all{u8("Банк|1|1|12300"), u8("Гарант|2|0|0"), u8("Город|4|0|0"), u8("Город|6|1|75404"), u8("Район|3|0|0")};
  const Case cases[] = {
      {1, {u8("Банк|1|1|12300"), u8("Город|6|1|75404")}},
      {3, {u8("Банк|1|1|12300"), u8("Гарант|2|0|0"), u8("Город|4|0|0"), u8("Район|3|0|0")}},
      {0, all},
      {4, all},
  };
  // Option 1 takes section 1.1, which is records 1 and 5. Option 3 takes section 2, records 2 and
  // 3, where both parties count: Гарант with Банк, Район with Город. No option and option 4 give
  // the two sections together.
  for (const Case& k : cases) {
    Centre c;
    c.open();
    c.write(kBook);
    if (k.option) c.section(k.option);
    QStringList rows, headers;
    QString title;
    QStringList bar;
    residentsOpened() = [&](ui::BrowseWindow& w) {
      rows = shown(w);
      title = w.windowTitle();
      for (int i = 0; i < w.model().columnCount(); ++i) headers << w.model().headerOf(i);
      bar = shell::brotlbBar()->visibleMembers();
      w.end(ui::key::Esc);
    };
    // Queued before the press, because the question about replacing the codes comes after the list
    // is closed and before `press()` returns.
    c.ui.answer(ui::Answer::No);
    c.press();
    EXPECT_EQ(rows, k.rows) << k.option;
    EXPECT_EQ(title, u8("Классификатор резидентов"));
    EXPECT_EQ(headers, (QStringList{u8("Наименование"), u8("Пор.номер"), u8("ЮЛ/ОВ"), u8("ОКОПФ")}));
    for (const char* b : {"bcfilterbutton1", "bcprintbutton1", "bcaltsbutton1", "bcfindbutton1", "bcctrlwbutton1"})
      EXPECT_TRUE(bar.contains(QString::fromLatin1(b))) << b;
    for (const char* b : {"bcctrlybutton1", "bcappebutton1", "bcdelebutton1", "bceditbutton1", "bcvosvratbutton1"})
      EXPECT_FALSE(bar.contains(QString::fromLatin1(b))) << b;
  }
}

TEST(Residents, WithoutTheOkopfClassifierNothingOpens) {
  Centre c;
  c.open();
  c.write(kBook);
  // Removed only after the form is open, so the check is made at the press and not when the form
  // is built.
  QFile::remove(c.ispol(QStringLiteral("kokopf.dbf")));
  int opened = 0;
  residentsOpened() = [&](ui::BrowseWindow& w) {
    ++opened;
    w.end(ui::key::Esc);
  };
  c.ui.clear();
  c.press();
  EXPECT_EQ(opened, 0);
  EXPECT_EQ(c.messages(), QStringList{u8("Возврат|Нет классификатора в базе данных")});
}

TEST(Residents, TheCellsAreCheckedAsTheyAreLeft) {
  struct Case {
    const char* field;
    const char* typed;
    int yulov;            // of the row before typing
    const char* message;  // "title|text", "" none
    const char* stored;   // the cell afterwards
  } cases[] = {
      {"yulov", "2", 1, "Ошибка|1-юридическое лицо, 0-орган власти", "1"},
      {"yulov", "0", 1, "", "0"},
      {"okopf", "0", 1, "Ошибка|Кода ОКОПФ нет в классификаторе или Орган власти", "12300"},
      {"okopf", "99999", 1, "Ошибка|Кода ОКОПФ нет в классификаторе или Орган власти", "12300"},
      {"okopf", "75404", 1, "", "75404"},
      {"okopf", "12247", 1, "", "12247"},  // a code of the pick-list's column
      {"okopf", "0", 0, "", "0"},
      {"okopf", "12300", 0, "Ошибка|Кода ОКОПФ нет в классификаторе или Орган власти", "0"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.field) + " " + k.typed + " " + std::to_string(k.yulov));
    Centre c;
    c.open();
    // The starting code agrees with the flag, 12300 for 1 and 0 for 0, so a refused entry has a
    // valid value to return to. Case two turns the flag to 0 while 12300 stays: the flag's own
    // check does not look at the code.
    c.write({{"3", "1", "1", "Банк", "", 1, k.yulov, k.yulov ? 12300 : 0}});
    QString stored;
    residentsOpened() = [&](ui::BrowseWindow& w) {
      c.ui.clear();
      type(w, 0, k.field, k.typed);
      // Read from the record and not from the cell's display, so it tells what was really stored
      // after the cell was left.
      stored = w.model().record(0).get(QString::fromLatin1(k.field)).text().trimmed();
      // A refused value can leave its editor open on the cell. It is closed first, so that ending
      // the window does not meet the bad text again.
      w.view().closePersistentEditor(w.view().currentIndex());
      w.end(ui::key::Esc);
    };
    c.ui.answer(ui::Answer::No);
    c.press();
    const QStringList shown = c.messages();
    // The question asked on closing is recorded among the messages too. When it is the first one,
    // no complaint came before it, and the case counts as having no message.
    EXPECT_EQ(shown.value(0) == u8("|Выполнить замену кодов в классификаторе договоров?") ? QString() : shown.value(0), u8(k.message));
    EXPECT_EQ(stored, QString::fromLatin1(k.stored));
  }
}

TEST(Residents, F1OnTheCodeOpensTheLegalFormsAndTheChosenCodePasses) {
  Centre c;
  c.open();
  c.write({{"3", "1", "1", "Банк", "", 1, 1, 12300}});
  QString listTitle, after;
  QString reminder;
  residentsOpened() = [&](ui::BrowseWindow& w) {
    // The pick-list opens inside the F1 press, so its hook must be in place before the key is
    // sent.
    refdata::edit::nestedOpened() = [&](ui::BrowseWindow& list) {
      listTitle = list.title();
      for (int i = 0; i < list.model().rowCount(); ++i)
        if (list.model().record(i).get(QStringLiteral("kr_naim")).text().trimmed() == u8("МКУ")) list.setCurrent(i, 0);
      // Ctrl+W ends the list with the chosen row, which puts its code into the cell: МКУ brings
      // 75404 in place of 12300.
      list.end(ui::key::CtrlW);
    };
    w.setCurrent(0, w.model().columnOfField(QStringLiteral("okopf")));
    ui::pressKey(&w.view(), Qt::Key_F1);
    after = w.model().record(0).get(QStringLiteral("okopf")).text().trimmed();
    c.ui.clear();
    // On the flag's column F1 opens no choice but shows a reminder of the two values. The messages
    // are cleared just before, so the first one is the reminder.
    w.setCurrent(0, w.model().columnOfField(QStringLiteral("yulov")));
    ui::pressKey(&w.view(), Qt::Key_F1);
    reminder = c.messages().value(0);
    w.end(ui::key::Esc);
  };
  c.ui.answer(ui::Answer::Yes);
  c.press();
  EXPECT_EQ(listTitle, u8("Выбор кода ОКОПФ"));
  EXPECT_EQ(after, QStringLiteral("75404"));
  // The picked code goes through the same check as a typed one, here with the flag 1, so the
  // pick-list and the check have to agree on the codes.
  EXPECT_TRUE(okopfError(1, after.toInt(), okopfCodes(c.ispol(QStringLiteral("kokopf.dbf")))).isEmpty());
  EXPECT_TRUE(reminder.endsWith(u8("1 - юридическое лицо, 0 - орган власти"))) << reminder.toStdString();
  // The Yes given before the press carries the picked code into the contract. The empty second
  // party is left without codes.
  EXPECT_EQ(c.codes().value(0), u8("Банк|1|1|75404||0|0|0"));
}

TEST(Residents, YesWritesTheCodesIntoEveryContractOfTheNameNoLeavesThemByteForByte) {
  Centre c;
  c.open();
  c.write(kBook);
  const QByteArray before = orve::test::readFile(c.contracts);
  residentsOpened() = [&](ui::BrowseWindow& w) { w.end(ui::key::Esc); };
  c.ui.clear();
  // Two answers in the order of the dialogs: Ok for the notice about Город, then No for the
  // replacement. Swapped, they would answer the wrong dialogs.
  c.ui.answer(ui::Answer::Ok).answer(ui::Answer::No);
  c.press();
  // Город stands twice with other codes: named before the question.
  EXPECT_EQ(c.messages(), (QStringList{u8("|Разные коды у резидента: Город"), u8("|Выполнить замену кодов в классификаторе договоров?")}));
  EXPECT_EQ(orve::test::readFile(c.contracts), before);

  // The list changed: Банк gets number 7; Yes.
  residentsOpened() = [&](ui::BrowseWindow& w) {
    // Row 0 is Банк, the first by name. Only its number is changed; the flag and the code are
    // written back as they were.
    type(w, 0, "id_1", "7");
    w.end(ui::key::Esc);
  };
  c.ui.clear();
  c.ui.answer(ui::Answer::Ok).answer(ui::Answer::Yes);
  c.press();
  // The match is by name, in either place of a contract and beyond the listed sections and kind.
  // Банк gets 7 in three records, among them the loan that had 9. Город had 6, 1, 75404 in record
  // 5 and takes 4, 0, 0, so its two contracts agree afterwards.
  EXPECT_EQ(c.codes(), (QStringList{
                           u8("Банк|7|1|12300||0|0|0"),
                           u8("Гарант|2|0|0|Банк|7|1|12300"),
                           u8("Район|3|0|0|Город|4|0|0"),  // Город's first row (4, 0, 0)
                           u8("Заём|5|1|75404||0|0|0"),    // not listed: kept
                           u8("Город|4|0|0||0|0|0"),
                           u8("Банк|7|1|12300||0|0|0"),    // kind "2" too
                       }));
}

TEST(Residents, TheCreditsViewerGetsAReadOnlyListAndNoQuestion) {
  Centre c;
  // Set before `open()`, so the form and the list are both opened under this role.
  shell::grparol = shell::roles::creditsViewer();
  c.open();
  c.write(kBook);
  const QByteArray before = orve::test::readFile(c.contracts);
  bool readOnly = false;
  residentsOpened() = [&](ui::BrowseWindow& w) {
    readOnly = w.model().readOnly();
    w.end(ui::key::Esc);
  };
  c.ui.clear();
  c.press();
  EXPECT_TRUE(readOnly);
  // Not even the notice about Город's differing codes appears, although the same contracts bring
  // it up for other roles: the whole write-back step is left out.
  EXPECT_TRUE(c.messages().isEmpty());
  EXPECT_EQ(orve::test::readFile(c.contracts), before);
}

// Another workstation holding a row of the classifier: "Повторите попытку", nothing written.
TEST(Residents, AClassifierHeldElsewhereIsLeftAsItWas) {
  Centre c;
  c.open();
  c.write(kBook);
  const QByteArray before = orve::test::readFile(c.contracts);
  orve::test::HeldElsewhere other([&] {
    auto cur = engine::Cursor::open(c.contracts, OpenMode::Shared);
    // Record 3 holds Район and Город, not the edited Банк. The write-back covers every listed
    // name, so this one held row is enough to refuse it all.
    cur->rlock(3);
    cur.release();
  });
  residentsOpened() = [&](ui::BrowseWindow& w) {
    type(w, 0, "id_1", "7");
    w.end(ui::key::Esc);
  };
  c.ui.clear();
  c.ui.answer(ui::Answer::Ok).answer(ui::Answer::Yes);
  c.press();
  // The third message: the notice about Город and the question come before it.
  EXPECT_EQ(c.messages().value(2), u8("Файл занят.|Повторите попытку"));
  // Records 1 and 2 stand before the held one and would have changed to number 7, so equal bytes
  // show that no part of the write was kept.
  EXPECT_EQ(orve::test::readFile(c.contracts), before);
}

// Two workstations writing back at once, and one killed inside its write-back of many contracts:
// every contract carries one list's codes, never a mixture.
TEST(Residents, TwoWorkstationsAtOnceAndOneKilledLeaveAllOrNone) {
  Centre c;
  std::vector<Contract> many;
  // Many records make the write-back long enough to be interrupted midway. Each has both parties
  // filled, so six code fields change or stay together.
  for (int i = 0; i < 3000; ++i) many.push_back({"3", "1", "1", "Банк", "Гарант", 1, 1, 12300, 2, 0, 0});
  c.write(many);
  // True only if there are 3000 rows and all of them equal the given one. A lost record or a
  // single row with other codes makes it false.
  auto codesAre = [&](const QString& row) {
    const QStringList rows = c.codes();
    return rows.size() == 3000 && rows.count(row) == 3000;
  };
  // The two lists give different numbers to both parties, 7 and 8 against 9 and 10, so a row put
  // together from both could not pass for either.
  const std::vector<Resident> a{{u8("Банк"), 7, 1, 75404}, {u8("Гарант"), 8, 0, 0}};
  const std::vector<Resident> b{{u8("Банк"), 9, 1, 12300}, {u8("Гарант"), 10, 0, 0}};
  EXPECT_TRUE(orve::test::inProcesses(2, [&] {
    // The parity of the process number picks the list: odd writes `a`, even writes `b`. Either one
    // may be the last to write, so the check afterwards accepts both.
    const auto& mine = (::getpid() % 2) ? a : b;
    // A busy table is tried again after 20 ms, up to 500 times. Falling out of the loop throws,
    // which makes the child fail.
    for (int tries = 0; tries < 500; ++tries) {
      try {
        writeResidents(c.contracts, mine);
        return;
      } catch (const FileInUse&) {
        ::usleep(20000);
      }
    }
    throw Error(QStringLiteral("never written"));
  }));
  EXPECT_TRUE(codesAre(u8("Банк|7|1|75404|Гарант|8|0|0")) || codesAre(u8("Банк|9|1|12300|Гарант|10|0|0")));

  // Back to the first codes, 1 and 2, so that the outcome of the killed write can be told from
  // what the two processes left.
  c.write(many);
  const pid_t pid = ::fork();
  if (pid == 0) {
    try {
      writeResidents(c.contracts, a);
    } catch (...) {
    }
    ::_exit(0);
  }
  // The directory given is the one that holds the contracts table. The table is opened once right
  // after this, which undoes an unfinished write before the codes are read.
  orve::test::killInsideTransaction(pid, c.db + QStringLiteral("/ispol"), 5);
  { auto t = DbfTable::open(c.contracts, OpenMode::Shared); }
  // Either the codes from before the fork or the whole of list `a`. Values of `b` are not accepted
  // here, as it was overwritten by the fresh table.
  EXPECT_TRUE(codesAre(u8("Банк|1|1|12300|Гарант|2|0|0")) || codesAre(u8("Банк|7|1|75404|Гарант|8|0|0")));
}

// The list prints through "klrez.frx": every party with its codes, read back from the PDF.
TEST(Residents, TheListPrintsWithItsForm) {
  Centre c;
  c.open();
  c.write(kBook);
  QString report;
  residentsOpened() = [&](ui::BrowseWindow& w) {
    // Read while the list is open, because this is the form name that printing from the list would
    // use.
    report = shell::rbasa.get();
    w.end(ui::key::Esc);
  };
  c.ui.answer(ui::Answer::Ok).answer(ui::Answer::No);
  c.press();
  EXPECT_EQ(report, QStringLiteral("klrez.frx"));
  QFile form(QStringLiteral(":/forms/klrez.frx"));
  ASSERT_TRUE(form.open(QIODevice::ReadOnly));
  const report::ReportForm klrez = report::parseForm(QString::fromUtf8(form.readAll()), QStringLiteral("klrez.frx"));
  // The list's rows stay in q14 in the workstation's directory after the window is closed, so the
  // report can be printed from them without opening the list again.
  auto q14 = DbfTable::open(c.station(QStringLiteral("q14.dbf")), OpenMode::Shared);
  const QString pdf = c.station(QStringLiteral("klrez.pdf"));
  const report::PrintResult r = report::printToPdf(klrez, *q14, {}, pdf);
  // Five distinct parties, Город counted twice for its two sets of codes.
  EXPECT_EQ(r.rows, 5);
  // With `-layout` the cells of a table row stay on one line of text, and "-" sends the text to
  // the standard output, where it is picked up.
  const auto text = orve::test::runProgram(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
  QStringList lines;
  // Runs of spaces between the columns shrink to one, so the expected rows do not depend on the
  // widths of the form.
  for (const QString& l : text.out.split(u'\n')) lines << l.simplified();
  EXPECT_TRUE(lines.contains(u8("Классификатор резидентов")));
  // Exactly one line for each party: none means it was not printed, two that it was printed twice.
  for (const char* row : {"Банк 1 1 12300", "Гарант 2 0 0", "Город 4 0 0", "Город 6 1 75404", "Район 3 0 0"})
    EXPECT_TRUE(lines.filter(u8(row)).size() == 1) << row;
}

}  // namespace
}  // namespace orve::debtbook::test
